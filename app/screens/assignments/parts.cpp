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
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Brand::font(size, weight));
    label->setWordWrap(wrap);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, Brand::color(color));
    label->setPalette(pal);
    return label;
}

QLabel *selectableText(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(text, Brand::bodySize, 400, Brand::bodyText, true, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

IconView::IconView(QString name, int size, QRgb tint, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_size(size)
    , m_tint(tint)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = Brand::iconPixmap(m_name, m_size, m_tint, paintRatio(p));
    if (!pm.isNull())
        p.drawPixmap(QPointF(0, 0), pm);
}

} // namespace korvid::detail
