#include "ui/text.h"

#include "settings.h"
#include "ui/format.h"
#include "ui/layouts.h"

#include <QAction>
#include <QLabel>
#include <QPalette>
#include <QTextDocument>

namespace korvid {

QLabel *textLabel(const QString &text, const QFont &font, QRgb color, QWidget *parent, Wrap wrap)
{
    // A wrapping label also breaks a word too long for it (ui/layouts.h).
    auto *label = new WrapLabel(parent);
    label->setTextFormat(Qt::PlainText); // before the text: it is never parsed as markup
    // Cut before layout: a label is never handed more than a body's length.
    label->setText(capped(text, settings::bodyLimitChars()));
    label->setFont(font);
    label->setWordWrap(wrap == Wrap::Yes);
    setTextColor(label, color);
    return label;
}

void setTextColor(QLabel *label, QRgb color)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Brand::color(color));
    pal.setColor(QPalette::Text, Brand::color(color));
    label->setPalette(pal);
}

QLabel *textLabel(const QString &text, Brand::Type role, QRgb color, QWidget *parent, Wrap wrap)
{
    return textLabel(text, Brand::font(role), color, parent, wrap);
}

QString plainToolTip(const QString &text)
{
    // A tooltip that looks like HTML is rendered as HTML; one that does not is shown as it is.
    // Text that would be taken for HTML goes escaped inside a paragraph: rich text whose only
    // content is the text itself ("<", "&" and tags show as they are, line breaks and runs of
    // spaces are kept).
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space: pre-wrap; margin: 0\">%1</p>")
        .arg(text.toHtmlEscaped());
}

void setPlainToolTip(QWidget *widget, const QString &text)
{
    if (widget)
        widget->setToolTip(plainToolTip(text));
}

void setPlainToolTip(QAction *action, const QString &text)
{
    if (action)
        action->setToolTip(plainToolTip(text));
}

} // namespace korvid
