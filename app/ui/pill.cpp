/*
 * Maps each PillTone to a background and foreground colour and draws a Pill as a capsule with its
 * label. sizeHint measures the label in the pill font, adds the padding and caps the width at
 * maxWidth. paintEvent fills the capsule and elides the label to the space inside the padding.
 * setLabel changes the size and the accessible name; setTone only repaints.
 */
#include "ui/pill.h"

#include "brand.h"
#include "ui/accessible.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace korvid {

ToneColors pillColors(PillTone tone)
{
    switch (tone) {
    case PillTone::good:
        return {Brand::color(Brand::pillGoodBg), Brand::color(Brand::pillGoodFg)};
    case PillTone::warn:
        return {Brand::color(Brand::pillWarnBg), Brand::color(Brand::pillWarnFg)};
    case PillTone::bad:
        return {Brand::color(Brand::pillBadBg), Brand::color(Brand::pillBadFg)};
    case PillTone::info:
        return {Brand::color(Brand::pillInfoBg), Brand::color(Brand::pillInfoFg)};
    case PillTone::neutral:
        // Neutral leaves the switch and uses the fallback colours below, as does any value outside
        // the listed tones.
        break;
    }
    return {Brand::color(Brand::pillNeutralBg), Brand::color(Brand::pillNeutralFg)};
}

Pill::Pill(QString label, PillTone tone, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_tone(tone)
{
    setFont(Brand::font(Brand::Type::pill));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleRole(this, QAccessible::StaticText);
    // The accessible name holds the whole label even when the painted text is elided.
    setAccessibleName(m_label);
}

void Pill::setLabel(const QString &label)
{
    if (label == m_label)
        return;
    m_label = label;
    setAccessibleName(m_label);
    // The width depends on the label, so layouts must ask for the size again; the tone does not
    // change the size.
    updateGeometry();
    update();
}

void Pill::setTone(PillTone tone)
{
    if (tone == m_tone)
        return;
    m_tone = tone;
    update();
}

QSize Pill::sizeHint() const
{
    const QFontMetricsF fm(font());
    const qreal w = fm.horizontalAdvance(m_label) + 2 * padX;
    const qreal h = fm.height() + 2 * padY;
    // A label 50 px wide with a font 16 px high gives 70 x 22. A label 300 px wide gives 320,
    // capped to 240.
    return {std::min(maxWidth, int(std::ceil(w))), int(std::ceil(h))};
}

void Pill::paintEvent(QPaintEvent *)
{
    const ToneColors colors = pillColors(m_tone);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r = QRectF(rect());
    // A radius of half the height makes the ends fully round.
    const qreal radius = r.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(colors.background);
    p.drawRoundedRect(r, radius, radius);
    p.setPen(colors.foreground);
    p.setFont(font());
    const QRectF room = r.adjusted(padX, 0, -padX, 0);
    // Elided to the padded inner width, so a label in a capped pill ends in an ellipsis.
    p.drawText(room, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font()).elidedText(m_label, Qt::ElideRight, room.width()));
}

} // namespace korvid
