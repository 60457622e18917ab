#pragma once
// Pieces shared by the assignment pages and the hand-in form.
#include <QLabel>
#include <QString>
#include <QWidget>

namespace korvid::assignments {

// "/schools/<slug>/assignments", the slug as one path segment (pathSegment: throws
// ApiException for "", "." and "..", so call it inside the load or the request's try).
QString assignmentsPath(const QString &schoolSlug);
// "/schools/<slug>/assignments/<id>"
QString assignmentPath(const QString &schoolSlug, qint64 id);

// A wrapping plain-text label in body type whose text can be selected with the mouse and the
// keyboard.
QLabel *selectableText(const QString &text, QWidget *parent = nullptr);

} // namespace korvid::assignments
