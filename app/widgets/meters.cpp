/*
 * Provides the period chips and the proportional meters of the dashboard panels. RangeChips puts
 * one painted chip for each range key into a wrapping FlowLayout and calls onSelect with the key
 * of the chip that was clicked. A chip's selected look is fixed when it is built, so changing the
 * selection means building the row again. MeterRow turns a value and its max into a fraction with
 * meterFraction. It shows the label and figure above a MeterBar and gives that bar accessible
 * facts that replace its default percentage.
 */
#include "widgets/meters.h"

#include "brand.h"
#include "ui/accessible.h"
#include "ui/blocks.h"
#include "ui/focus.h"
#include "ui/format.h"
#include "ui/keyboard.h"
#include "ui/layouts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid {

// ---- layout rules ----------------------------------------------------------------------

qreal meterFraction(qint64 value, qint64 max)
{
    // A max of zero or less gives an empty meter, and no division by zero takes place.
    if (max <= 0)
        return 0;
    // 30 of 120 gives 0.25. 150 of 120 is clamped to 1, and −5 of 120 is clamped to 0.
    return std::clamp(qreal(value) / qreal(max), qreal(0), qreal(1));
}

QString rangeChipText(const QString &key)
{
    // "today" is the one key written as a word. Every other key is shown upper-cased, so "7d"
    // shows as "7D".
    if (key == QLatin1String("today"))
        return QStringLiteral("Today");
    return key.toUpper();
}
namespace {

// ---- RangeChip -------------------------------------------------------------------------

class RangeChip : public PaintedButton {
public:
    static constexpr int padX = 14;
    static constexpr int padY = 9;
    static constexpr qreal radius = 9;

    RangeChip(const QString &text, bool selected, QWidget *parent)
        : PaintedButton(parent)
        , m_selected(selected)
    {
        setText(text);
        setFont(Brand::font(Brand::Type::chip));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // setChosen marks the chip as checked, so assistive technology can tell which period is
        // selected.
        setChosen(selected); // one of the periods, the selected one checked
    }

    bool selected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // The size is the text's advance and line height plus the padding on both sides, rounded
        // up to whole pixels.
        return {int(std::ceil(fm.horizontalAdvance(text()) + 2 * padX)),
                int(std::ceil(fm.height() + 2 * padY))};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor red = Brand::color(Brand::brandRed);
        QColor fill = m_selected ? red : Brand::color(Brand::white);
        // Hover and press shade only an unselected chip; the selected chip stays filled red.
        if (!m_selected && (underMouse() || isDown()))
            fill = Brand::color(Brand::pageBackground);
        p.setPen(QPen(m_selected ? red : Brand::color(Brand::chipBorder), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
        p.setPen(m_selected ? Brand::color(Brand::white) : Brand::color(Brand::bodyText));
        p.setFont(font());
        p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, text());
        if (showsFocusRing()) {
            p.setPen(QPen(Brand::color(Brand::brandBlue), 1.6));
            p.setBrush(Qt::NoBrush);
            // The ring sits one pixel inside the border, with a radius one smaller, so the two
            // strokes do not overlap.
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
    }

private:
    bool m_selected;
};

} // namespace

// ---- RangeChips ------------------------------------------------------------------------

namespace {
// The same gap is used between chips on a line and between wrapped lines.
constexpr int chipGap = 6;
}

RangeChips::RangeChips(const Ranges &ranges, const QString &selected,
                       std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    auto *layout = new FlowLayout(chipGap, chipGap, this);
    QList<QWidget *> chips;
    for (const auto &[key, label] : ranges) {
        // The chip's text comes from its key through rangeChipText; the label from the range is
        // not shown.
        Q_UNUSED(label)
        auto *chip = new RangeChip(rangeChipText(key), key == selected, this);
        chip->setObjectName(QStringLiteral("range-") + key);
        // The key is captured by value for each chip. With an empty onSelect, a click does
        // nothing.
        connect(chip, &QAbstractButton::clicked, this, [onSelect, key = key] {
            if (onSelect)
                onSelect(key);
        });
        layout->addWidget(chip);
        chips.append(chip);
    }
    // Arrow-key movement follows the order the ranges are given in.
    arrowKeys(chips, Qt::Horizontal); // Left and Right move between the periods
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- MeterBar --------------------------------------------------------------------------

MeterBar::MeterBar(qreal fraction, QColor color, int height, QWidget *parent)
    : QWidget(parent)
    , m_fraction(std::clamp(fraction, qreal(0), qreal(1)))
    , m_color(std::move(color))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MeterBar::setAccessibleFacts(AccessibleFacts facts)
{
    m_facts = std::move(facts);
    // The bar announces the change, so assistive technology reads the new facts.
    accessibleChanged(this);
}

AccessibleFacts MeterBar::accessibleFacts() const
{
    // Facts given through setAccessibleFacts replace the default percentage entirely.
    if (m_facts)
        return *m_facts;
    // A bar on its own says its share.
    AccessibleFacts facts;
    facts.role = QAccessible::ProgressBar;
    facts.name = accessibleName();
    // A fraction of 0.256 gives current 26 and the value "26%".
    facts.current = std::round(m_fraction * 100);
    facts.maximum = 100;
    facts.value = QString::number(int(*facts.current)) + QStringLiteral("%");
    return facts;
}

void MeterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    // A radius of half the height gives the track round ends.
    const qreal radius = track.height() / 2;
    QPainterPath path;
    path.addRoundedRect(track, radius, radius);
    p.fillPath(path, Brand::color(Brand::meterTrack));
    // At zero only the empty track is drawn.
    if (m_fraction <= 0)
        return;
    // Clipping to the track keeps a very short fill inside the track's rounded left end.
    p.setClipPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    // For a track 200 wide and a fraction of 0.25, the fill is 50 wide.
    const QRectF fill(track.left(), track.top(), track.width() * m_fraction, track.height());
    p.drawRoundedRect(fill, radius, radius);
}

// ---- MeterRow --------------------------------------------------------------------------

MeterRow::MeterRow(const QString &label, qint64 value, qint64 max,
                   const std::optional<QString> &valueText, const QColor &color, QWidget *trailing,
                   QWidget *parent)
    : QWidget(parent)
    , m_fraction(meterFraction(value, max))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);

    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    auto *labelView = new ElidedLabel(label, Brand::font(Brand::Type::label), Brand::bodyText);
    labelView->setObjectName(QStringLiteral("meter-label"));
    // The label takes all the spare width and is elided when the line is too narrow, so the figure
    // and the trailing widget keep their full size.
    line->addWidget(labelView, 1);
    line->addSpacing(10);
    // A figure is never cut: where the row is narrow it shows in a smaller type.
    m_figure = new FitLabel(valueText ? *valueText : compact(double(value)),
                            Brand::font(Brand::Type::labelStrong), Brand::navy);
    // Given valueText replaces the compact form of the value, and the accessible facts below read
    // this same text.
    m_figure->setObjectName(QStringLiteral("meter-figure"));
    line->addWidget(m_figure, 0, Qt::AlignVCenter);
    if (trailing) {
        line->addSpacing(10);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    layout->addLayout(line);
    layout->addSpacing(6);
    AccessibleFacts facts;
    facts.role = QAccessible::ProgressBar;
    facts.name = label;
    facts.value = m_figure->text();
    // The raw value and max are reported as they are, even when max ≤ 0 and the bar shows an empty
    // meter.
    facts.current = double(value);
    facts.maximum = double(max);
    // The description is the shown figure, then " of ", then the compact form of max.
    facts.description = m_figure->text() + QStringLiteral(" of ") + compact(double(max));
    auto *bar = new MeterBar(m_fraction, color, MeterBar::rowHeight, this);
    // The bar announces these row facts instead of its own percentage.
    bar->setAccessibleFacts(facts);
    bar->setObjectName(QStringLiteral("meter-bar"));
    layout->addWidget(bar);
}

QString MeterRow::figure() const
{
    // This returns the text as displayed, which is valueText when one was given.
    return m_figure->text();
}

} // namespace korvid
