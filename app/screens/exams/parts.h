#pragma once
// Pieces shared by the exam pages: paths, the integer reader and small widgets.
#include "api.h"
#include "brand.h"

#include <QJsonValue>
#include <QLabel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

class QPushButton;

namespace korvid::exams {

// "/schools/<slug>/exams", the slug as one path segment (pathSegment throws ApiException for
// "", "." and "..": call it inside the load or the request's try).
QString examsPath(const QString &schoolSlug);
// "/schools/<slug>/exams/<id>"
QString examPath(const QString &schoolSlug, qint64 id);

// A value read as an integer: an integer as it is, anything else through its text (white
// space around it allowed); nothing when that text is not an integer.
std::optional<qint64> integerOf(const QJsonValue &value);

// A wrapping plain-text label whose text can be selected with the mouse and the keyboard.
QLabel *selectableText(const QString &text, Brand::Type role, QRgb color,
                       QWidget *parent = nullptr);

// A widget with an object name (for building lists of children in one expression).
template <typename T> T *named(T *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A button in one of the theme's kinds ("filled", "outlined", "text") with an optional icon.
QPushButton *themedButton(const QString &text, const char *kind, const QString &icon = {},
                          QRgb iconTint = Brand::white);

// Items top to bottom inside padding on every side.
QWidget *paddedColumn(const QList<QWidget *> &items, int padding, int gap);

} // namespace korvid::exams
