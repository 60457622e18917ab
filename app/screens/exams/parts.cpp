/*
 * Builds the request paths for a school's exams and for one exam, reads JSON values as integers,
 * and makes the small widgets the exam pages share: a selectable label, a themed button and a
 * padded column. Each helper stands alone and returns a new object, which a layout or parent then
 * takes.
 */
#include "screens/exams/parts.h"

#include "ui/text.h"

#include <QJsonArray>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid::exams {

using namespace Qt::StringLiterals;

QString examsPath(const QString &schoolSlug)
{
    return u"/schools/"_s + pathSegment(schoolSlug) + u"/exams"_s;
}

QString examPath(const QString &schoolSlug, qint64 id)
{
    // The id also goes through pathSegment, after the exams path of the slug; for slug north and
    // id 7 this is /schools/north/exams/7 when pathSegment leaves both as they are.
    return examsPath(schoolSlug) + u'/' + pathSegment(id);
}

std::optional<qint64> integerOf(const QJsonValue &value)
{
    bool ok = false;
    // Everything goes through textOf and toLongLong, so " 12 " gives 12, while "12.5", "" or a
    // number beyond the qint64 range leave ok false and give nothing.
    const qint64 n = textOf(value).trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QLabel *selectableText(const QString &text, Brand::Type role, QRgb color, QWidget *parent)
{
    QLabel *label = textLabel(text, role, color, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

QPushButton *themedButton(const QString &text, const char *kind, const QString &icon, QRgb iconTint)
{
    auto *button = new QPushButton(text);
    // The kind is a dynamic property, which a style sheet can select on; it is copied from Latin-1
    // into a QString.
    button->setProperty("kind", QString::fromLatin1(kind));
    if (!icon.isEmpty()) {
        button->setIcon(Brand::icon(icon, iconTint));
        button->setIconSize(QSize(18, 18));
    }
    button->setCursor(Qt::PointingHandCursor);
    // Fixed both ways, so the button keeps its size hint and does not stretch in a row.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return button;
}

QWidget *paddedColumn(const QList<QWidget *> &items, int padding, int gap)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(gap);
    for (QWidget *item : items)
        column->addWidget(item);
    return content;
}

} // namespace korvid::exams
