#pragma once
// The dashboard look shared by the home page, the school and teaching dashboards and the
// administration pages, in one include:
//
//   widgets/tone.h    Tone, the colour pairs of badges and avatars
//   widgets/kpi.h     KpiCard and KpiGrid (key figures)
//   widgets/panels.h  DashBody, DashHeader, Cols, Panel, EmptyNote (the page frame)
//   widgets/meters.h  RangeChips and MeterRow
//   widgets/status.h  statusPill and its label and tone rules
//   widgets/charts.h  BarChart and Donut (included on their own)
//
// Every block is built from its inputs and never changes them afterwards; the page that holds
// the blocks owns the data and builds them again when it changes. The layout rules (grid
// columns, column breakpoint, meter fraction, status labels …) are free functions so that
// they can be checked without a screen.
#include "widgets/kpi.h"
#include "widgets/meters.h"
#include "widgets/panels.h"
#include "widgets/status.h"
#include "widgets/tone.h"
