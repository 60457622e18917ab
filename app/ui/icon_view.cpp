/*
 * Paints a named, tinted icon centred in a fixed square widget, optionally over a filled rounded
 * rectangle. The pixmap is requested from Brand at the pixel ratio of the device actually painted
 * on, so it stays sharp on the screen and in pixmap renders alike. The widget ignores the mouse
 * and is as large as the larger of icon and badge.
 */
#include "icon_view.h"

#include "brand.h"
#include "ui/accessible.h"

#include <QPaintEngine>
#include <QPainter>
#include <algorithm>

namespace korvid {

qreal detail::paintRatio(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    // The engine's device is preferred, then the painter's own device; with neither, the ratio is
    // 1.0.
    const QPaintDevice *device = engine ? engine->paintDevice() : painter.device();
    return device ? device->devicePixelRatioF() : 1.0;
}

IconView::IconView(QString name, int iconSize, QRgb tint, QWidget *parent)
    : IconView(std::move(name), iconSize, tint, 0, 0, 0, parent)
{
}

IconView::IconView(QString name, int iconSize, QRgb tint, int badgeSize, QRgb badge,
                   int badgeRadius, QWidget *parent)
    : QWidget(parent)
    , m_name(std::move(name))
    , m_iconSize(iconSize)
    , m_tint(tint)
    , m_badgeSize(badgeSize)
    , m_badge(badge)
    , m_badgeRadius(badgeRadius)
{
    // The square takes the larger of the two sizes, e.g. icon 24 on badge 40 gives a 40 by 40
    // widget.
    const int side = std::max(iconSize, badgeSize);
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // An icon beside a text that says the same: nothing for a screen reader to read.
    setAccessibleRole(this, QAccessible::Graphic);
}

void IconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_badgeSize > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_badge));
        p.drawRoundedRect(QRectF(rect()), m_badgeRadius, m_badgeRadius);
    }
    const QPixmap pm = Brand::iconPixmap(m_name, m_iconSize, m_tint, detail::paintRatio(p));
    // With no pixmap only the badge, if any, is painted.
    if (pm.isNull())
        return;
    // Centred in whatever size the widget has: a 40 wide widget and a 24 icon put it at (8, 8).
    const QPointF at((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0);
    p.drawPixmap(QRectF(at, QSizeF(m_iconSize, m_iconSize)), pm, QRectF(pm.rect()));
}

} // namespace korvid
