#pragma once
// Pieces shared by the assignment pages and the hand-in form.
#include "ui/icon_view.h"

#include <QLabel>
#include <QRgb>
#include <QString>
#include <QWidget>

namespace korvid::detail {

// "/schools/<slug>/assignments", the slug percent-encoded so that it fills one path segment.
QString assignmentsPath(const QString &schoolSlug);
// "/schools/<slug>/assignments/<id>"
QString assignmentPath(const QString &schoolSlug, qint64 id);

// A plain-text label in the body family; wraps unless `wrap` is false.
QLabel *textLabel(const QString &text, qreal size, int weight, QRgb color, bool wrap = true,
                  QWidget *parent = nullptr);
// A wrapping label whose text can be selected with the mouse and the keyboard.
QLabel *selectableText(const QString &text, QWidget *parent = nullptr);

} // namespace korvid::detail
