#pragma once
// Text on screen is text, never markup.
//
// Whatever the service sends (a name, a title, a message, a file name) may contain "<", "&"
// or whole tags, and must show exactly as sent. A QLabel on its default Qt::AutoText, and every
// tooltip, guesses: text that looks like HTML is rendered as HTML, and an <img src="..."> in a
// school's or a file's name then makes the program open that path (on Windows a network share,
// which hands the user's credentials to whoever runs it). So, everywhere in the program:
//
//   - labels are made with textLabel() (Qt::PlainText), or are an ElidedLabel (ui/layouts.h),
//     or a painted widget that draws the string with QPainter::drawText; a QLabel made by hand
//     gets setTextFormat(Qt::PlainText) before its text;
//   - tooltips are set with setPlainToolTip(), never with QWidget::setToolTip or
//     QAction::setToolTip directly, also for fixed texts of our own (one road, no exceptions);
//   - nothing is left on Qt::AutoText. Rich text is only for fixed texts written in the code
//     (a link in a sentence of our own), never with service data inside.
//
// Window titles, button texts, combo-box items and accessible names are always plain in Qt.
#include "brand.h"

#include <QColor>
#include <QFont>
#include <QString>

class QAction;
class QLabel;
class QWidget;

namespace korvid {

// Whether a text label may break its text over several lines.
enum class Wrap { Yes, No };

// A plain-text label in `font` (or a type role) and `color`. Its text stays plain also when
// set again with setText.
QLabel *textLabel(const QString &text, const QFont &font, QRgb color, QWidget *parent = nullptr,
                  Wrap wrap = Wrap::Yes);
QLabel *textLabel(const QString &text, Brand::Type role, QRgb color, QWidget *parent = nullptr,
                  Wrap wrap = Wrap::Yes);

// Recolours a label made by textLabel.
void setTextColor(QLabel *label, QRgb color);

// `text` as a tooltip that shows it literally (escaped, white space kept). An empty text
// removes the tooltip.
void setPlainToolTip(QWidget *widget, const QString &text);
void setPlainToolTip(QAction *action, const QString &text);
// The tooltip string setPlainToolTip sets: `text` itself when Qt would show it as it is,
// otherwise rich text whose only content is `text`, escaped.
QString plainToolTip(const QString &text);

} // namespace korvid
