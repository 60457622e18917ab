#include "screens/assignments/parts.h"

#include "brand.h"
#include "widgets/dash.h"

#include <QPainter>
#include <QUrl>

namespace korvid::detail {

using namespace Qt::StringLiterals;

QString assignmentsPath(const QString &schoolSlug)
{
    return u"/schools/"_s + QString::fromLatin1(QUrl::toPercentEncoding(schoolSlug)) +
           u"/assignments"_s;
}

QString assignmentPath(const QString &schoolSlug, qint64 id)
{
    return assignmentsPath(schoolSlug) + u'/' + QString::number(id);
}

QLabel *textLabel(const QString &text, qreal size, int weight, QRgb color, bool wrap,
                  QWidget *parent)
{
    return korvid::textLabel(text, Brand::font(size, weight), color, parent,
                             wrap ? Wrap::Yes : Wrap::No);
}

QLabel *selectableText(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(text, Brand::bodySize, 400, Brand::bodyText, true, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

} // namespace korvid::detail
