/*
 * Turns records into bar points and paints two charts from them: a bar chart and a donut with a
 * legend. The free functions in detail hold all the arithmetic (axis top, slot and bar widths,
 * label spacing, hit testing, tooltip placement, shares, arcs), and the paint and layout code only
 * calls them. In BarChart, mouse moves go through barAt to setHovered, which repaints and emits
 * hoveredChanged only when the bar under the pointer changes; paintEvent then dims every other bar
 * and draws the tooltip. Donut keeps the slices and hands them both to its private RingView, which
 * paints the arcs and total, and to _rebuildLegend, which builds one row per slice. DonutLayout
 * places the ring as item 0 and the legend as item 1.
 */
#include "widgets/charts.h"

#include "brand.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"
#include "ui/text.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace korvid {

// ---- data ------------------------------------------------------------------------------

ChartPoint ChartPoint::fromJson(const Record &record)
{
    // Braces follow the field order label, n, longLabel; longLabel comes from the "long" key.
    return {s(record, QLatin1StringView("label")), i(record, QLatin1StringView("n")),
            s(record, QLatin1StringView("long"))};
}

QList<ChartPoint> ChartPoint::listFromJson(const QList<Record> &records)
{
    QList<ChartPoint> points;
    points.reserve(records.size());
    for (const Record &record : records)
        points << fromJson(record);
    return points;
}

// ---- geometry --------------------------------------------------------------------------

namespace detail {

double niceMax(double v)
{
    // Written as !(v > 0) so that a NaN also gets the default top of 4, not only zero and negative
    // values.
    if (!(v > 0))
        return 4;
    // Computed as ln v / ln 10 on purpose: for 1000 this gives just under 3, and the
    // multiplier 10 step then still answers 1000.
    const double e = std::floor(std::log(v) / std::log(10.0));
    // Example: v = 37 gives e = 1 and base 10; 10 and 20 and 25 fall short, so 50 is returned.
    const double base = std::pow(10.0, e);
    for (const double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (m * base >= v)
            return m * base;
    }
    // Reached only when even 10 × base stays below v.
    return 10 * base;
}

QList<double> gridValues(double top)
{
    // Example: top 50 gives 0, 12.5, 25, 37.5, 50.
    QList<double> values;
    for (int i = 0; i <= 4; ++i)
        values << top * i / 4;
    return values;
}

QStringList gridLabels(double top)
{
    QStringList labels;
    for (const double v : gridValues(top))
        labels << compact(v);
    return labels;
}

qreal slotWidth(qreal width, int count)
{
    // Zero bars give 0 rather than a division by zero, and a chart narrower than plotLeft gives 0
    // rather than a negative slot. Example: 480 wide with 7 bars gives (480 − 44) / 7 ≈ 62.3.
    return count > 0 ? std::max<qreal>(0, width - plotLeft) / count : 0;
}

qreal barWidth(qreal width, int count)
{
    // Example: a 62.3 slot gives a bar of about 38.6. With 200 bars in 480 the slot is 2.18, and
    // the bar is clamped up to 3.
    return std::clamp(0.62 * slotWidth(width, count), minBarWidth, maxBarWidth);
}

int labelStep(qreal width, int count)
{
    // How many 64-wide labels fit; at least 1, also when the chart is narrower than plotLeft.
    const int fit = std::max(1, int(std::floor((width - plotLeft) / labelSlot)));
    // Example: 480 wide gives fit 6, and 30 bars give a step of ceil(30 / 6) = 5.
    return std::max(1, int(std::ceil(double(count) / fit)));
}

bool labelShown(int index, int count, int step)
{
    // With step 5 and 30 bars, labels go on 0, 5, …, 25 and on 29. max(1, step) keeps a step of 0
    // from becoming a modulo by zero.
    return index % std::max(1, step) == 0 || index == count - 1;
}

std::optional<int> barAt(qreal x, qreal width, int count)
{
    const qreal d = slotWidth(width, count);
    if (count <= 0 || d <= 0)
        return std::nullopt;
    // floor rather than a cast to int: a cast would turn −0.16 (just left of the plot) into 0 and
    // select the first bar. The whole slot counts as the bar, gaps included. Example: x = 100 with
    // a 62.3 slot gives index 0.
    const double index = std::floor((x - plotLeft) / d);
    if (index < 0 || index >= count)
        return std::nullopt;
    return int(index);
}

QRectF tooltipBox(qreal barCentre, qreal textWidth, qreal textHeight, qreal chartWidth)
{
    const qreal w = textWidth + 2 * tooltipPadX;
    const qreal h = textHeight + 2 * tooltipPadY;
    qreal left = barCentre - w / 2;
    // Held inside the chart; a box wider than the chart starts at its left edge.
    left = std::min(left, chartWidth - w);
    left = std::max<qreal>(left, 0);
    // Example: a bar centre of 470, a text 60 wide and a chart 480 wide give w = 76. The centred
    // left edge of 432 is then pulled back to 404.
    return {left, plotTop, w, h};
}

QString shareText(qint64 n, qint64 total)
{
    // No total means no division, and the result is written "0%" with no decimal.
    if (total == 0)
        return QStringLiteral("0%");
    // Example: 800 of 1200 gives "66.7%".
    return QString::number(double(n) * 100.0 / double(total), 'f', 1) + QLatin1Char('%');
}

qint64 donutTotal(const QList<Slice> &slices)
{
    // Adds every slice's n as given.
    qint64 total = 0;
    for (const Slice &slice : slices)
        total += slice.n;
    return total;
}

QList<Arc> donutArcs(const QList<Slice> &slices)
{
    QList<Arc> arcs;
    const qint64 total = donutTotal(slices);
    if (total <= 0)
        return arcs;
    const auto withValue =
        std::count_if(slices.begin(), slices.end(), [](const Slice &s) { return s.n > 0; });
    // A single slice with a value draws a closed ring, so it gets no gap.
    const double gap = withValue >= 2 ? 0.03 : 0;
    // −π/2 is twelve o'clock in these clockwise angles.
    double angle = -std::numbers::pi / 2;
    for (const Slice &slice : slices) {
        if (slice.n <= 0)
            continue;
        const double share = double(slice.n) * 2 * std::numbers::pi / double(total);
        // Each arc starts half a gap into its share and is a whole gap shorter, which leaves 0.03
        // rad between neighbours. The 0.001 floor keeps a tiny slice visible. Example: 800 and 400
        // give a first arc at −1.556 with a sweep of 4.159, and a second arc at 2.633 with a sweep
        // of 2.064.
        arcs << Arc{angle + gap / 2, std::max(share - gap, 0.001), slice.color};
        // The angle advances by the full share, not the shortened sweep, so each slice keeps its
        // place on the circle.
        angle += share;
    }
    return arcs;
}

bool donutSideBySide(qreal width)
{
    return width >= donutSideBySideFrom;
}

} // namespace detail

// ---- BarChart --------------------------------------------------------------------------

namespace {
QFont chartFont()
{
    return Brand::font(Brand::Type::chart);
}

// A horizontal 1-pixel line sits on a pixel row rather than between two.
qreal crisp(qreal y, qreal dpr)
{
    // Example: with dpr 1, y = 100 becomes 100.5.
    return (std::floor(y * dpr) + 0.5) / dpr;
}
} // namespace

const QString BarChart::emptyText = QStringLiteral("No data for this period.");

BarChart::BarChart(QList<ChartPoint> points, QColor color, int height, QString suffix,
                   QWidget *parent)
    : QWidget(parent)
    , m_points(std::move(points))
    , m_color(std::move(color))
    , m_height(height)
    , m_suffix(std::move(suffix))
{
    // Without tracking, move events arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // paintEvent draws no background of its own, so the parent's background shows through.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

QSize BarChart::sizeHint() const
{
    return {480, m_height};
}
QSize BarChart::minimumSizeHint() const
{
    // Room for the value labels plus a little plot.
    return {int(detail::plotLeft) + 20, m_height};
}

void BarChart::setPoints(const QList<ChartPoint> &points)
{
    // Equal points cause no repaint and no accessibility update.
    if (points == m_points)
        return;
    m_points = points;
    // A hovered index that no longer exists after a shrink is cleared directly, without
    // hoveredChanged.
    if (m_hovered && *m_hovered >= m_points.size())
        m_hovered.reset();
    update();
    accessibleChanged(this);
}

void BarChart::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void BarChart::setSuffix(const QString &suffix)
{
    if (suffix == m_suffix)
        return;
    m_suffix = suffix;
    // The suffix appears on screen only in the hover tooltip, but the accessible description
    // always includes it.
    if (m_hovered)
        update(); // only the tooltip shows it
    accessibleChanged(this);
}

QString BarChart::tooltipText(int index) const
{
    // An index out of range gives an empty string.
    if (index < 0 || index >= m_points.size())
        return {};
    const ChartPoint &p = m_points[index];
    return p.longLabel + QStringLiteral(": ") + compact(double(p.n)) + m_suffix;
}

AccessibleFacts BarChart::accessibleFacts() const
{
    AccessibleFacts facts;
    facts.role = QAccessible::Chart;
    facts.name = accessibleName().isEmpty() ? QStringLiteral("Bar chart") : accessibleName();
    QStringList bars;
    for (int i = 0; i < m_points.size(); ++i)
        bars << tooltipText(i);
    // Same wording as the message painted when there are no points.
    facts.description = bars.isEmpty() ? emptyText : bars.join(QStringLiteral("; "));
    return facts;
}

void BarChart::setHovered(std::optional<int> index)
{
    // Moves within one bar change nothing, so they cost no repaint and no signal.
    if (index == m_hovered)
        return;
    m_hovered = index;
    update();
    Q_EMIT hoveredChanged(index);
}

void BarChart::mouseMoveEvent(QMouseEvent *event)
{
    // Every x position maps to a bar or to none; a position left of the plot or past the last slot
    // clears the hover.
    setHovered(detail::barAt(event->position().x(), width(), int(m_points.size())));
    QWidget::mouseMoveEvent(event);
}

void BarChart::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QWidget::leaveEvent(event);
}

void BarChart::paintEvent(QPaintEvent *)
{
    using namespace detail;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal W = width();
    const qreal H = height();
    const qreal dpr = detail::paintRatio(p);

    if (m_points.isEmpty()) {
        p.setFont(Brand::font(Brand::Type::small));
        p.setPen(Brand::color(Brand::muted));
        p.drawText(QRectF(0, 0, W, H), Qt::AlignCenter | Qt::TextWordWrap, emptyText);
        return;
    }

    const int k = int(m_points.size());
    // Starting from 0 means negative values never lower the axis top.
    qint64 largest = 0;
    for (const ChartPoint &point : m_points)
        largest = std::max(largest, point.n);
    // Example: a largest value of 37 gives a top of 50.
    const double top = niceMax(double(largest));
    const qreal baseline = H - plotBottomSpace;
    // Plot height. Example: H = 240 gives a baseline of 214 and a height of 206.
    const qreal a = H - plotBottomSpace - plotTop;

    // Grid and value axis.
    const QFont font = chartFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    const QStringList labels = gridLabels(top);
    for (int i = 0; i <= 4; ++i) {
        // i = 0 is the baseline and i = 4 is plotTop. With H = 240 the lines sit at 214, 162.5,
        // 111, 59.5 and 8.
        const qreal y = baseline - a * i / 4;
        const qreal ly = crisp(y, dpr);
        p.setPen(QPen(Brand::color(Brand::divider), 1));
        p.drawLine(QPointF(plotLeft, ly), QPointF(W, ly));
        p.setPen(Brand::color(Brand::faintText));
        const QString text = fm.elidedText(labels[i], Qt::ElideRight, chartTextMaxWidth);
        // A box 200 wide ending at x = 36, right-aligned and vertically centred on the grid line.
        p.drawText(QRectF(axisTextRight - chartTextMaxWidth, y - fm.height() / 2, chartTextMaxWidth,
                          fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    // Bars.
    const qreal d = slotWidth(W, k);
    const qreal bw = barWidth(W, k);
    QColor dimmed = m_color;
    dimmed.setAlphaF(m_color.alphaF() * dimmedOpacity);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < k; ++i) {
        // Example: n = 37, top 50 and a height of 206 give a bar 152.4 tall. Zero and negative
        // values draw nothing.
        const qreal h = top > 0 ? double(std::max<qint64>(0, m_points[i].n)) * a / top : 0;
        if (h <= 0)
            continue;
        const qreal cx = plotLeft + i * d + d / 2;
        const QRectF bar(cx - bw / 2, baseline - h, bw, h);
        // The radius never exceeds the bar's height or half its width, so short or thin bars still
        // get valid arcs.
        const qreal r = std::min({barRadius, h, bw / 2});
        // Only the two top corners are rounded; the bottom sits square on the baseline.
        QPainterPath path;
        path.moveTo(bar.bottomLeft());
        path.lineTo(bar.left(), bar.top() + r);
        path.arcTo(QRectF(bar.left(), bar.top(), 2 * r, 2 * r), 180, -90);
        path.lineTo(bar.right() - r, bar.top());
        path.arcTo(QRectF(bar.right() - 2 * r, bar.top(), 2 * r, 2 * r), 90, -90);
        path.lineTo(bar.bottomRight());
        path.closeSubpath();
        // With no hover, every bar keeps the full colour.
        p.fillPath(path, (m_hovered && *m_hovered != i) ? dimmed : m_color);
    }

    // Bar labels, every `step` bars and always the last.
    const int step = labelStep(W, k);
    p.setPen(Brand::color(Brand::faintText));
    for (int i = 0; i < k; ++i) {
        if (!labelShown(i, k, step))
            continue;
        const qreal cx = plotLeft + i * d + d / 2;
        const QString text = fm.elidedText(m_points[i].label, Qt::ElideRight, chartTextMaxWidth);
        const qreal tw = std::min(fm.horizontalAdvance(text), chartTextMaxWidth);
        p.drawText(QRectF(cx - tw / 2 - 1, H - 11 - fm.height() / 2, tw + 2, fm.height()),
                   Qt::AlignCenter | Qt::TextSingleLine, text);
    }

    // Tooltip of the hovered bar.
    if (m_hovered && *m_hovered >= 0 && *m_hovered < k) {
        const QFont tipFont = Brand::font(Brand::Type::chartTooltip);
        const QFontMetricsF tfm(tipFont);
        const QString text = tooltipText(*m_hovered);
        const qreal tw = tfm.horizontalAdvance(text);
        const qreal cx = plotLeft + *m_hovered * d + d / 2;
        const QRectF box = tooltipBox(cx, tw, tfm.height(), W);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::chartTooltip));
        p.drawRoundedRect(box, tooltipRadius, tooltipRadius);
        p.setFont(tipFont);
        p.setPen(Brand::color(Brand::white));
        p.drawText(QRectF(box.left() + tooltipPadX, box.top() + tooltipPadY, tw + 1, tfm.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
}

// ---- Donut -----------------------------------------------------------------------------

namespace {

// Example: a 170 ring is 27.2 thick.
constexpr qreal ringThicknessShare = 0.16;
constexpr int dotSize = 10;

// The ring with the total and the caption in its middle.
class RingView : public QWidget, public AccessibleFigure {
public:
    RingView(int size, QString caption, QWidget *parent)
        : QWidget(parent)
        , m_caption(std::move(caption))
    {
        setFixedSize(size, size);
    }

    void setSlices(const QList<Slice> &slices)
    {
        // Arcs, total and accessible texts are recomputed together from the same slices.
        m_arcs = detail::donutArcs(slices);
        m_total = detail::donutTotal(slices);
        m_slices.clear();
        for (const Slice &slice : slices) {
            // Example: "Learners: 800, 66.7%".
            m_slices << slice.label + QStringLiteral(": ") + compact(double(slice.n)) +
                            QStringLiteral(", ") + detail::shareText(slice.n, m_total);
        }
        update();
        accessibleChanged(this);
    }

    AccessibleFacts accessibleFacts() const override
    {
        AccessibleFacts facts;
        facts.role = QAccessible::Chart;
        facts.name = compact(double(m_total)) + QLatin1Char(' ') + m_caption;
        facts.description = m_slices.join(QStringLiteral("; "));
        return facts;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal S = std::min(width(), height());
        const qreal t = ringThicknessShare * S;
        // The pen is centred on the path, so the ellipse is inset by half the thickness. Its outer
        // edge then touches the widget's edge. Example: S = 170 gives a rect from 13.6 to 156.4.
        const QRectF ring = QRectF(0, 0, S, S).adjusted(t / 2, t / 2, -t / 2, -t / 2);
        // With no positive total, a full ring in the empty colour is drawn.
        if (m_total <= 0) {
            p.setPen(QPen(Brand::color(Brand::donutEmpty), t));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring);
        } else {
            for (const detail::Arc &arc : m_arcs) {
                QPen pen(arc.color, t);
                // QPen's default square cap would reach half the thickness past each end, into the
                // gaps.
                pen.setCapStyle(Qt::FlatCap);
                p.setPen(pen);
                // Qt's angles grow counter-clockwise in degrees; the arcs grow clockwise.
                const double start = -arc.start * 180 / std::numbers::pi;
                const double sweep = -arc.sweep * 180 / std::numbers::pi;
                QPainterPath path;
                // Moves to the arc's start first, so that no straight line is drawn from the
                // path's origin.
                path.arcMoveTo(ring, start);
                path.arcTo(ring, start, sweep);
                p.drawPath(path);
            }
        }

        const QFont totalFont = Brand::font(Brand::Type::figureSmall);
        const QFont captionFont = Brand::font(Brand::Type::overline);
        const QFontMetricsF tfm(totalFont);
        const QFontMetricsF cfm(captionFont);
        // Width of the hole less a margin. Example: 170 − 54.4 − 8 = 107.6.
        const qreal inner = S - 2 * t - 8;
        const qreal blockHeight = tfm.height() + cfm.height();
        // Centres the total and the caption together as one block.
        const qreal y = (S - blockHeight) / 2;
        p.setPen(Brand::color(Brand::navy));
        p.setFont(totalFont);
        p.drawText(QRectF((S - inner) / 2, y, inner, tfm.height()),
                   Qt::AlignCenter | Qt::TextSingleLine,
                   tfm.elidedText(compact(double(m_total)), Qt::ElideRight, inner));
        p.setPen(Brand::color(Brand::muted));
        p.setFont(captionFont);
        p.drawText(QRectF((S - inner) / 2, y + tfm.height(), inner, cfm.height()),
                   Qt::AlignCenter | Qt::TextSingleLine,
                   cfm.elidedText(m_caption.toUpper(), Qt::ElideRight, inner));
    }

private:
    QString m_caption;
    QList<detail::Arc> m_arcs;
    qint64 m_total = 0;
    QStringList m_slices;
};

class Dot : public QWidget {
public:
    Dot(QColor color, QWidget *parent)
        : QWidget(parent)
        , m_color(std::move(color))
    {
        setFixedSize(dotSize, dotSize);
        setAccessibleRole(this, QAccessible::Graphic); // the legend's label names it
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// Ring and legend side by side from 420 wide (legend vertically centred beside the ring),
// otherwise the ring centred on top and the legend below it.
class DonutLayout : public ManualLayout {
public:
    using ManualLayout::ManualLayout;

protected:
    // With apply false this only measures; the height it returns is the same either way.
    int arrange(const QRect &area, bool apply) const override
    {
        QLayoutItem *ring = itemAt(0);
        QLayoutItem *legend = itemAt(1);
        if (!ring || !legend)
            return 0;
        const QSize rs = ring->sizeHint();
        if (detail::donutSideBySide(area.width())) {
            // Example: area 600 with a 170 ring leaves a legend 402 wide.
            const int lw = std::max(0, area.width() - rs.width() - detail::donutGap);
            const int lh = itemHeight(legend, lw);
            // The row is as tall as the taller of the two, and the shorter one is centred in it.
            const int h = std::max(rs.height(), lh);
            if (apply) {
                ring->setGeometry(
                    QRect(QPoint(area.left(), area.top() + (h - rs.height()) / 2), rs));
                legend->setGeometry(QRect(area.left() + rs.width() + detail::donutGap,
                                          area.top() + (h - lh) / 2, lw, lh));
            }
            return h;
        }
        // Stacked, the legend spans the full width and the ring is centred above it.
        const int lh = itemHeight(legend, area.width());
        if (apply) {
            ring->setGeometry(
                QRect(QPoint(area.left() + (area.width() - rs.width()) / 2, area.top()), rs));
            legend->setGeometry(QRect(area.left(), area.top() + rs.height() + detail::donutStackGap,
                                      area.width(), lh));
        }
        return rs.height() + detail::donutStackGap + lh;
    }

    // Preferring 420 lets the layout ask for the side-by-side arrangement when there is room.
    int preferredWidth() const override { return int(detail::donutSideBySideFrom); }
    int minimumWidth() const override
    {
        QLayoutItem *ring = itemAt(0);
        return ring ? ring->sizeHint().width() : 0;
    }
};

} // namespace

Donut::Donut(QList<Slice> slices, QString caption, int size, QWidget *parent)
    : QWidget(parent)
    , m_caption(std::move(caption))
    , m_size(size)
{
    auto *layout = new DonutLayout(this);
    m_ring = new RingView(size, m_caption, this);
    m_ring->setObjectName(QStringLiteral("donut-ring"));
    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("donut-legend"));
    auto *legendLayout = new QVBoxLayout(m_legend);
    legendLayout->setContentsMargins(0, 0, 0, 0);
    legendLayout->setSpacing(0);
    // The order matters: DonutLayout reads the ring as item 0 and the legend as item 1.
    layout->addWidget(m_ring);
    layout->addWidget(m_legend);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height depends on width, because the stacked arrangement is taller than the side-by-side
    // one.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_slices = std::move(slices);
    // The cast holds because m_ring is always created as a RingView.
    static_cast<RingView *>(m_ring)->setSlices(m_slices);
    _rebuildLegend();
}

void Donut::setSlices(const QList<Slice> &slices)
{
    // Equal slices leave the ring and the legend untouched.
    if (slices == m_slices)
        return;
    m_slices = slices;
    static_cast<RingView *>(m_ring)->setSlices(m_slices);
    _rebuildLegend();
}

bool Donut::sideBySide() const
{
    return detail::donutSideBySide(contentsRect().width());
}

void Donut::_rebuildLegend()
{
    auto *legendLayout = static_cast<QVBoxLayout *>(m_legend->layout());
    // Empties the legend; deleting a row widget also deletes its dot and labels.
    while (QLayoutItem *item = legendLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The total is computed once, so every row's share uses the same divisor.
    const qint64 total = detail::donutTotal(m_slices);
    for (const Slice &slice : m_slices) {
        auto *row = new QWidget(m_legend);
        row->setObjectName(QStringLiteral("legend-row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        line->setSpacing(0);
        line->addWidget(new Dot(slice.color, row), 0, Qt::AlignVCenter);
        line->addSpacing(10);
        auto *label =
            new ElidedLabel(slice.label, Brand::font(Brand::Type::small), Brand::bodyText, 1, row);
        label->setObjectName(QStringLiteral("legend-label"));
        // Stretch 1 gives the name all leftover width, so a long name elides while the figure and
        // share keep their size.
        line->addWidget(label, 1);
        line->addSpacing(8);
        auto *figure = textLabel(compact(double(slice.n)), Brand::Type::labelStrong, Brand::navy,
                                 row, Wrap::No);
        figure->setObjectName(QStringLiteral("legend-figure"));
        line->addWidget(figure);
        auto *share = textLabel(detail::shareText(slice.n, total), Brand::Type::listSubtitle,
                                Brand::muted, row, Wrap::No);
        share->setObjectName(QStringLiteral("legend-share"));
        // A fixed width keeps the share column aligned across rows.
        share->setFixedWidth(detail::legendShareWidth);
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(share);
        legendLayout->addWidget(row);
    }
    // The legend's height changed, so the layout must ask for heights again.
    m_legend->updateGeometry();
    updateGeometry();
}

} // namespace korvid
