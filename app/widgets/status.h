#pragma once
// Status words from the service as pills: the label and tone rules and the pill itself, shared
// by the dashboards and the administration screens.
#include "ui/pill.h"

#include <QString>

namespace korvid {

// The label of a status word: "info_requested" reads "More info asked"; any other word has
// every "_" replaced by a space and its first character in capitals ("in_review": "In review").
QString statusLabel(const QString &status);
// The tone of a status word (exact, case-sensitive): approved, active, paid, completed, graded
// good; pending, info_requested, scheduled, unpaid warn; rejected, suspended, cancelled,
// overdue bad; live info; anything else neutral.
PillTone statusTone(const QString &status);

// A Pill for a server status word (statusLabel and statusTone); hidden for an empty word.
// Object name "status-pill".
Pill *statusPill(const QString &status, QWidget *parent = nullptr);

} // namespace korvid
