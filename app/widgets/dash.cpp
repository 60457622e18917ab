/*
 * Builds the dashboard's widgets: pure layout rules (KPI column count, column widths, header
 * wrapping, status wording), hand-written QLayout subclasses, and painted pieces such as chips,
 * meters, KPI cards and framed panels. ManualLayout holds the layout items and sends sizeHint,
 * heightForWidth and setGeometry through one arrange(area, apply) pass, so measuring and placing
 * use the same arithmetic. FlowLayout, KpiGridLayout, ColsLayout and DashHeader::Layout each
 * supply that pass. Accessors such as KpiGrid::columns, Cols::sideBySide and
 * DashHeader::actionsWrapped call the same free functions the layouts use. Widgets with these
 * layouts set the heightForWidth size policy, so their parents ask for a height at a given width
 * rather than a fixed one.
 */
#include "widgets/dash.h"

#include "ui/focus.h"
#include "ui/format.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid {

// ---- Tone ------------------------------------------------------------------------------

Tone Tone::named(const QString &name)
{
    // Matches are exact and case-sensitive, checked one by one; any other name, including an empty
    // one, falls through to slate.
    if (name == QLatin1String("blue"))
        return blue;
    if (name == QLatin1String("violet"))
        return violet;
    if (name == QLatin1String("sky"))
        return sky;
    if (name == QLatin1String("green"))
        return green;
    if (name == QLatin1String("amber"))
        return amber;
    if (name == QLatin1String("orange"))
        return orange;
    if (name == QLatin1String("red"))
        return red;
    return slate;
}

// ---- layout rules ----------------------------------------------------------------------

int kpiColumns(qreal width, int maxColumns)
{
    // Counts whole minimum-width columns that fit, never fewer than one even for zero or negative
    // width, then caps by maxColumns, which is itself raised to 1 when zero or negative. For a
    // width of 3.5 minimum columns, floor gives 3; with maxColumns 2 the result is 2.
    const int fit = std::max(1, int(std::floor(width / dash::kpiMinColumn)));
    return std::min(fit, std::max(1, maxColumns));
}

qreal kpiCardWidth(qreal width, int maxColumns)
{
    // Uses the same column count as the grid layout, so card width and column count always agree.
    const int columns = kpiColumns(width, maxColumns);
    // The gaps sit only between columns: with 3 columns, two gridGaps are taken off the width and
    // the rest is split three ways.
    return (width - dash::gridGap * (columns - 1)) / columns;
}

bool colsSideBySide(qreal width, int breakpoint)
{
    // A width exactly at the breakpoint counts as side by side.
    return width >= breakpoint;
}

QList<qreal> colsWidths(qreal width, int count, const QList<int> &flexes)
{
    QList<qreal> widths;
    if (count <= 0)
        return widths;
    // Flexes are used only when there is exactly one per column; any other list size gives every
    // column an equal share of 1.
    const bool useFlexes = flexes.size() == count;
    qreal sum = 0;
    // Each flex below 1 counts as 1, so the sum is at least count and the division below never
    // divides by zero.
    for (int i = 0; i < count; ++i)
        sum += useFlexes ? std::max(1, flexes[i]) : 1;
    // Free space is clamped at zero, so a width narrower than the gaps yields zero widths instead
    // of negative ones. Example: width 1000, flexes {2, 1}: free is 1000 minus one gridGap, split
    // two thirds and one third.
    const qreal free = std::max<qreal>(0, width - dash::gridGap * (count - 1));
    for (int i = 0; i < count; ++i)
        widths << free * (useFlexes ? std::max(1, flexes[i]) : 1) / sum;
    return widths;
}

qreal meterFraction(qint64 value, qint64 max)
{
    // A zero or negative maximum yields an empty meter instead of dividing by zero.
    if (max <= 0)
        return 0;
    // Values over max fill the bar and negative values empty it; value 30 of max 120 gives 0.25.
    return std::clamp(qreal(value) / qreal(max), qreal(0), qreal(1));
}

QString rangeChipText(const QString &key)
{
    // Only the exact key "today" gets its own wording; any other key is shown uppercased, so a key
    // such as 30d reads 30D.
    if (key == QLatin1String("today"))
        return QStringLiteral("Today");
    return key.toUpper();
}

QString statusLabel(const QString &status)
{
    // One status has its own wording; every other status is turned into words by the steps below.
    if (status == QLatin1String("info_requested"))
        return QStringLiteral("More info asked");
    QString label = status;
    // Underscores become spaces and only the first character is capitalised, so "on_hold" reads
    // "On hold".
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    // An empty status stays empty, which statusPill relies on to hide the pill.
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

PillTone statusTone(const QString &status)
{
    // The lists are function-local statics, built once on first call; membership is exact and
    // case-sensitive.
    static const QStringList good = {QStringLiteral("approved"), QStringLiteral("active"),
                                     QStringLiteral("paid"), QStringLiteral("completed"),
                                     QStringLiteral("graded")};
    static const QStringList warn = {QStringLiteral("pending"), QStringLiteral("info_requested"),
                                     QStringLiteral("scheduled"), QStringLiteral("unpaid")};
    static const QStringList bad = {QStringLiteral("rejected"), QStringLiteral("suspended"),
                                    QStringLiteral("cancelled"), QStringLiteral("overdue")};
    // The lists are checked in order good, warn, bad; "live" alone maps to info, and any other or
    // empty status is neutral.
    if (good.contains(status, Qt::CaseSensitive))
        return PillTone::good;
    if (warn.contains(status, Qt::CaseSensitive))
        return PillTone::warn;
    if (bad.contains(status, Qt::CaseSensitive))
        return PillTone::bad;
    if (status == QLatin1String("live"))
        return PillTone::info;
    return PillTone::neutral;
}

namespace {
constexpr int headerActionGap = 16; // least space between the title block and the actions
// Spacing between the action widgets in the header's actions row.
constexpr int headerActionSpacing = 8;
// Vertical space between the title block and the actions once they wrap below it.
constexpr int headerWrapSpacing = 12;
} // namespace

bool headerActionsWrap(int titleWidth, int actionsWidth, int available)
{
    // Equality still fits; wrapping starts only when title, gap and actions together exceed the
    // width.
    return titleWidth + headerActionGap + actionsWidth > available;
}

// ---- ManualLayout ----------------------------------------------------------------------

namespace detail {

ManualLayout::ManualLayout(QWidget *parent)
    : QLayout(parent)
{
    // Starts with no margins, so arrange works on the widget's full rect unless a caller sets
    // margins, as DashHeader does.
    setContentsMargins(0, 0, 0, 0);
}

ManualLayout::~ManualLayout()
{
    // The layout owns its QLayoutItems; deleting a QWidgetItem leaves its widget, which belongs to
    // the parent widget, in place.
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void ManualLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ManualLayout::itemAt(int index) const
{
    // Returning nullptr past the end is what lets QLayout and the subclasses iterate items and
    // probe optional slots.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *ManualLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    // Invalidating drops cached sizes so the parent re-measures without the removed item.
    invalidate();
    return item;
}

// isEmpty is true for hidden widgets, so every layout here gives hidden children no space and no
// gap.
QList<QLayoutItem *> ManualLayout::visibleItems() const
{
    QList<QLayoutItem *> items;
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            items << item;
    return items;
}

int ManualLayout::itemHeight(QLayoutItem *item, int width)
{
    // Prefers the item's height for this width; items without that, or reporting a negative
    // height, fall back to their sizeHint height.
    int h = item->hasHeightForWidth() ? item->heightForWidth(width) : -1;
    if (h < 0)
        h = item->sizeHint().height();
    // Clamps into the item's min and max height; the inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    return std::clamp(h, item->minimumSize().height(),
                      std::max(item->minimumSize().height(), item->maximumSize().height()));
}

QSize ManualLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = preferredWidth();
    // A measuring pass at the preferred width: apply is false, and arrange only reads the rect's
    // width and top, so its zero height does no harm.
    const int h = arrange(QRect(0, 0, w, 0), false);
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize ManualLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    const int w = minimumWidth();
    // Height is left at 0 because the real height comes from heightForWidth for the width actually
    // given.
    return {w + m.left() + m.right(), 0};
}

int ManualLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // Margins are removed before arranging and added back after; a width smaller than the margins
    // arranges into zero width.
    const int inner = std::max(0, width - m.left() - m.right());
    return arrange(QRect(0, 0, inner, 0), false) + m.top() + m.bottom();
}

void ManualLayout::setGeometry(const QRect &rect)
{
    // The base call records the rect; the apply pass then places each item inside the rect minus
    // margins.
    QLayout::setGeometry(rect);
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

FlowLayout::FlowLayout(int hGap, int vGap, QWidget *parent)
    : ManualLayout(parent)
    , m_hGap(hGap)
    , m_vGap(vGap)
{
}

// Places items left to right, wrapping before an item that would pass the right edge, unless the
// row is still empty, so an item wider than the area still gets a row of its own. Example: width
// 100, hGap 6, items 60, 30, 50: 60 at x 0, 30 at x 66 (ends at 96), then 50 would end at 152 and
// starts a new row.
int FlowLayout::arrange(const QRect &area, bool apply) const
{
    int x = area.left();
    int y = area.top();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (QLayoutItem *item : visibleItems()) {
        // Each item is capped to the area width, at least 1 pixel, so a single wide item cannot
        // push past the right edge.
        QSize size = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
        if (!rowEmpty && x + size.width() > area.left() + area.width()) {
            x = area.left();
            y += rowHeight + m_vGap;
            rowHeight = 0;
            rowEmpty = true;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_hGap;
        rowHeight = std::max(rowHeight, size.height());
        rowEmpty = false;
    }
    // rowEmpty is still true here only when there were no items; otherwise the height runs to the
    // bottom of the last row.
    return rowEmpty ? 0 : y + rowHeight - area.top();
}

int FlowLayout::preferredWidth() const
{
    int w = 0;
    const auto items = visibleItems();
    for (QLayoutItem *item : items)
        w += item->sizeHint().width();
    // The preferred width lays every item on one row with gaps between them.
    return w + m_hGap * std::max(0, int(items.size()) - 1);
}

int FlowLayout::minimumWidth() const
{
    int w = 0;
    for (QLayoutItem *item : visibleItems())
        w = std::max(w, item->minimumSize().width());
    return w;
}

ElidedLabel::ElidedLabel(QString text, const QFont &font, QRgb color, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_color(color)
{
    setFont(font);
    // Ignored width lets the layout give the label any width, however narrow; the text is elided
    // at paint time instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The accessible name keeps the full text even when the painted text is elided.
    setAccessibleName(m_text);
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Natural size is the full text advance and line height, rounded up so nothing is cut by
    // truncation.
    return {int(std::ceil(fm.horizontalAdvance(m_text))), int(std::ceil(fm.height()))};
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Width may shrink to zero; the height stays the text line height.
    return {0, sizeHint().height()};
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor::fromRgba(m_color));
    const QFontMetricsF fm(font());
    // Elides to the current width on every paint, so a resize needs no extra bookkeeping.
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, width());
    p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

// The pixel ratio of what a painter really paints on (the screen's backing store, or the
// pixmap a widget is rendered into).

} // namespace detail

namespace {

// ---- small painted pieces --------------------------------------------------------------

QFont spaced(QFont font, qreal spacing)
{
    // Absolute spacing is in pixels; a negative value, as the header title uses, tightens the
    // letters.
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Shows another widget at its natural size, or scaled down (keeping its proportions, right-
// aligned and vertically centred) when given less width than it needs.
class ShrinkToFit : public QWidget {
public:
    explicit ShrinkToFit(QWidget *inner, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_inner(inner)
    {
        // The inner widget is reparented and hidden; it is never shown itself, only rendered
        // through render() below.
        inner->setParent(this);
        inner->hide(); // painted by this widget, at its scale
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // Mouse events pass to whatever lies beneath, since the scaled copy is only a picture.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Reports the inner widget's natural size, while the minimum width of 0 lets a layout squeeze
    // it.
    QSize sizeHint() const override { return m_inner->sizeHint(); }
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize natural = m_inner->sizeHint();
        if (natural.isEmpty() || width() <= 0)
            return;
        // Resizing the hidden widget to its natural size first makes render() draw it unclipped
        // before scaling.
        m_inner->resize(natural);
        // Scale never exceeds 1, so it only shrinks. Example: width 60, natural width 80 gives
        // 0.75, and the right edge of the scaled copy lands at 60.
        const qreal scale = std::min<qreal>(1, qreal(width()) / natural.width());
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(width() - natural.width() * scale, (height() - natural.height() * scale) / 2);
        p.scale(scale, scale);
        // Only DrawChildren is passed, so the inner widget's window background is not drawn over
        // this widget.
        m_inner->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    QWidget *m_inner;
};

// ---- KpiGrid layout --------------------------------------------------------------------

class KpiGridLayout : public detail::ManualLayout {
public:
    KpiGridLayout(int maxColumns, QWidget *parent)
        : ManualLayout(parent)
        , m_maxColumns(maxColumns)
    {
    }

protected:
    // Fills rows of `columns` cards; each row advances by its tallest card, while each card keeps
    // its own height at the row's top, and gridGap is added only between rows.
    int arrange(const QRect &area, bool apply) const override
    {
        const auto items = visibleItems();
        if (items.isEmpty())
            return 0;
        const int columns = kpiColumns(area.width(), m_maxColumns);
        const qreal cardWidth = kpiCardWidth(area.width(), m_maxColumns);
        // Fractional card widths are rounded per edge so the gaps stay 16 and the right
        // edge of a full row meets the grid's right edge.
        auto left = [&](int col) { return int(std::lround(col * (cardWidth + dash::gridGap))); };
        // Example: card width 200.5 and gap 16: column 0 ends at round(200.5) = 201, column 1
        // starts at round(216.5) = 217, a gap of 16, and column widths may differ by a pixel.
        auto right = [&](int col) {
            return int(std::lround(col * (cardWidth + dash::gridGap) + cardWidth));
        };
        int y = area.top();
        for (int start = 0; start < items.size(); start += columns) {
            const int end = std::min<int>(int(items.size()), start + columns);
            int rowHeight = 0;
            for (int i = start; i < end; ++i) {
                const int col = i - start;
                rowHeight = std::max(rowHeight, itemHeight(items[i], right(col) - left(col)));
            }
            if (apply) {
                for (int i = start; i < end; ++i) {
                    const int col = i - start;
                    const int w = right(col) - left(col);
                    items[i]->setGeometry(
                        QRect(area.left() + left(col), y, w, itemHeight(items[i], w)));
                }
            }
            y += rowHeight;
            if (end < items.size())
                y += dash::gridGap;
        }
        return y - area.top();
    }

    int preferredWidth() const override
    {
        // Up to maxColumns visible cards at the minimum column width, plus gaps; with no visible
        // cards this is 0.
        const int n = std::min<int>(int(visibleItems().size()), std::max(1, m_maxColumns));
        return n * dash::kpiMinColumn + dash::gridGap * std::max(0, n - 1);
    }

private:
    int m_maxColumns;
};

// ---- Cols layout -----------------------------------------------------------------------

class ColsLayout : public detail::ManualLayout {
public:
    ColsLayout(QList<int> flexes, int breakpoint, QWidget *parent)
        : ManualLayout(parent)
        , m_flexes(std::move(flexes))
        , m_breakpoint(breakpoint)
    {
    }

protected:
    int arrange(const QRect &area, bool apply) const override
    {
        const auto items = visibleItems();
        if (items.isEmpty())
            return 0;
        // Flexes belong to the children in order; a hidden child takes its flex along.
        QList<int> flexes;
        // count() includes hidden items, so flexes are filtered only when there is one per child;
        // otherwise the list stays empty and colsWidths splits equally. Example: flexes {2, 1, 1}
        // with the middle child hidden become {2, 1}.
        if (m_flexes.size() == count()) {
            for (int i = 0; i < count(); ++i)
                if (!itemAt(i)->isEmpty())
                    flexes << m_flexes[i];
        }
        // Side by side needs at least two visible children and enough width; a single child always
        // takes the full width.
        if (items.size() > 1 && colsSideBySide(area.width(), m_breakpoint)) {
            const QList<qreal> widths = colsWidths(area.width(), int(items.size()), flexes);
            qreal x = 0;
            int height = 0;
            for (int i = 0; i < items.size(); ++i) {
                // x accumulates unrounded and only each edge is rounded, so rounding errors do not
                // build up and neighbouring columns share exact edges.
                const int l = int(std::lround(x));
                const int r = int(std::lround(x + widths[i]));
                const int h = itemHeight(items[i], r - l);
                if (apply)
                    items[i]->setGeometry(QRect(area.left() + l, area.top(), r - l, h));
                height = std::max(height, h);
                x += widths[i] + dash::gridGap;
            }
            // Columns are top-aligned at their own heights; the row is as tall as the tallest.
            return height;
        }
        // Stacked: every child takes the full width, with gridGap only between children.
        int y = area.top();
        for (int i = 0; i < items.size(); ++i) {
            const int h = itemHeight(items[i], area.width());
            if (apply)
                items[i]->setGeometry(QRect(area.left(), y, area.width(), h));
            y += h;
            if (i + 1 < items.size())
                y += dash::gridGap;
        }
        return y - area.top();
    }

    int preferredWidth() const override
    {
        int w = 0;
        for (QLayoutItem *item : visibleItems())
            w = std::max(w, item->sizeHint().width());
        return w;
    }

    int minimumWidth() const override
    {
        int w = 0;
        for (QLayoutItem *item : visibleItems())
            w = std::max(w, item->minimumSize().width());
        return w;
    }

private:
    QList<int> m_flexes;
    int m_breakpoint;
};

// ---- Panel frame -----------------------------------------------------------------------

// Drawn above a panel's content: covers what lies outside the rounded corners with the colour
// behind the panel and draws the border, so rows that paint their own background stay inside
// the card's shape.
class PanelFrame : public QWidget {
public:
    explicit PanelFrame(QWidget *panel)
        : QWidget(panel)
    {
        // The frame lies on top of the panel's content, so it must neither take clicks nor focus
        // from the content.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half-pixel inset puts the 1-pixel border on whole pixels instead of blurring across two.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath card;
        card.addRoundedRect(r, Brand::cardRadius, Brand::cardRadius);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        // What remains is the corner area outside the rounded card but inside the widget, painted
        // in the backdrop colour to hide content there.
        outside = outside.subtracted(card);
        p.fillPath(outside, behind());
        p.setPen(QPen(Brand::color(Brand::cardBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(card);
    }

private:
    QColor behind() const
    {
        const QWidget *panel = parentWidget();
        // Starts above the panel, whose own background lies inside the card; the first ancestor
        // that fills its background, or the window, supplies the colour.
        for (const QWidget *w = panel ? panel->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (w->autoFillBackground() || w->isWindow())
                return w->palette().color(w->backgroundRole());
        }
        // With no such ancestor, the page background colour is assumed.
        return Brand::color(Brand::pageBackground);
    }
};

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
        setFont(Brand::font(13, 700));
        setCursor(Qt::PointingHandCursor);
        // The selected look is fixed at construction in m_selected; a click only reports the key,
        // it does not toggle this chip.
        setCheckable(false);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool selected() const { return m_selected; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(font());
        // Text advance plus horizontal and vertical padding on each side, rounded up.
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
        // Selected chips are red with white text; unselected ones are white, turning
        // page-background coloured while hovered or pressed.
        QColor fill = m_selected ? red : Brand::color(Brand::white);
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
            // The focus ring is inset one pixel inside the border, with its radius reduced by one
            // so the curves stay concentric.
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
        }
    }

private:
    bool m_selected;
};

// ---- MeterBar --------------------------------------------------------------------------

class MeterBar : public QWidget {
public:
    static constexpr int barHeight = 7;

    MeterBar(qreal fraction, QColor color, QWidget *parent)
        : QWidget(parent)
        , m_fraction(fraction)
        , m_color(std::move(color))
    {
        // Fixed height with a radius of half that height gives fully rounded ends.
        setFixedHeight(barHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        const qreal radius = track.height() / 2;
        QPainterPath path;
        path.addRoundedRect(track, radius, radius);
        p.fillPath(path, Brand::color(Brand::meterTrack));
        // The track is always drawn; a zero fraction adds nothing on top.
        if (m_fraction <= 0)
            return;
        // Clipping to the track keeps the fill's rounded end inside the track shape when the fill
        // is short. Example: fraction 0.25 on a 200-pixel bar fills 50 pixels.
        p.setClipPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        const QRectF fill(track.left(), track.top(), track.width() * m_fraction, track.height());
        p.drawRoundedRect(fill, radius, radius);
    }

private:
    qreal m_fraction;
    QColor m_color;
};

} // namespace

// ---- KpiCard ---------------------------------------------------------------------------

namespace {
constexpr int kpiBadge = 40;
constexpr int kpiBadgeRadius = 10;
constexpr int kpiIcon = 21;
constexpr qreal kpiValueSize = 26;
constexpr qreal kpiLabelSize = 13.5;
constexpr qreal kpiNoteSize = 12;
} // namespace

KpiCard::KpiCard(const QString &icon, Tone tone, const QString &value, const QString &label,
                 const QStringList &notes, const std::optional<Record> &change,
                 std::function<void()> onTap, QWidget *parent)
    : Card(parent)
    , m_tone(tone)
    , m_onTap(std::move(onTap))
{
    // Column order: badge row, 16 below it the value, 4 below that the label, then each note 3
    // below the previous line.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    auto *badge =
        new IconView(icon, kpiIcon, tone.foreground, kpiBadge, tone.background, kpiBadgeRadius);
    badge->setObjectName(QStringLiteral("kpi-badge"));
    top->addWidget(badge, 0, Qt::AlignTop);
    top->addStretch(1);
    if (change) {
        // The change record gives a direction and a text, each read as a string, and both go to
        // the change chip.
        const QString dir = change->value(QLatin1String("dir")).toVariant().toString();
        const QString text = change->value(QLatin1String("text")).toVariant().toString();
        auto *chip = new ChangeChip(dir, text);
        chip->setObjectName(QStringLiteral("kpi-change"));
        // Shrunk to fit when the card is too narrow for the badge and the whole chip.
        top->addWidget(new ShrinkToFit(chip), 0, Qt::AlignTop | Qt::AlignRight);
    }
    layout->addLayout(top);
    layout->addSpacing(16);

    auto *valueLabel =
        new detail::ElidedLabel(value, Brand::displayFont(kpiValueSize, 800), Brand::navy);
    valueLabel->setObjectName(QStringLiteral("kpi-value"));
    layout->addWidget(valueLabel);
    layout->addSpacing(4);

    auto *labelLabel = textLabel(label, Brand::font(kpiLabelSize, 500), Brand::muted);
    labelLabel->setObjectName(QStringLiteral("kpi-label"));
    layout->addWidget(labelLabel);
    for (const QString &note : notes) {
        layout->addSpacing(3);
        auto *noteLabel = textLabel(note, Brand::font(kpiNoteSize), Brand::faintText);
        noteLabel->setObjectName(QStringLiteral("kpi-note"));
        layout->addWidget(noteLabel);
    }

    // Screen readers get value and label as one phrase.
    setAccessibleName(value + QLatin1Char(' ') + label);
    // Only cards with a tap action show a pointer and accept keyboard focus.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void KpiCard::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    // The focus ring is drawn only when focus came from the keyboard, not from a click.
    const bool ring = m_keyboardFocus && hasFocus();
    // Untappable cards never draw the overlay; when hovered and keyboard-focused, the ring's
    // colour and width win.
    if (!m_onTap || !(m_hovered || ring))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(ring ? Brand::color(Brand::brandBlue) : Brand::color(Brand::inputBorder),
                  ring ? 1.6 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, Brand::cardRadius, Brand::cardRadius);
}

void KpiCard::mousePressEvent(QMouseEvent *event)
{
    // A left press on a tappable card is recorded and accepted, so the matching release also comes
    // to this card.
    if (m_onTap && event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    Card::mousePressEvent(event);
}

void KpiCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The flag is cleared on every release; a tap fires only for a press that began here and a
    // release inside the card, so dragging off cancels it.
    const bool wasPressed = std::exchange(m_pressed, false);
    if (m_onTap && wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        const auto tap = m_onTap; // the tap may replace the page that holds this card
        tap();
        return;
    }
    Card::mouseReleaseEvent(event);
}

void KpiCard::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and Space activate a focused tappable card like a click.
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                    event->key() == Qt::Key_Space)) {
        event->accept();
        // Copied before calling for the same reason as in mouseReleaseEvent.
        const auto tap = m_onTap;
        tap();
        return;
    }
    Card::keyPressEvent(event);
}

void KpiCard::focusInEvent(QFocusEvent *event)
{
    // Records whether this focus came from the keyboard, which decides if paintEvent shows the
    // ring.
    m_keyboardFocus = focusFromKeyboard(event);
    update();
    Card::focusInEvent(event);
}

void KpiCard::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    Card::focusOutEvent(event);
}

void KpiCard::enterEvent(QEnterEvent *event)
{
    // Hover is tracked for every card, but only tappable cards repaint, since only they draw a
    // hover border.
    m_hovered = true;
    if (m_onTap)
        update();
    Card::enterEvent(event);
}

void KpiCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    if (m_onTap)
        update();
    Card::leaveEvent(event);
}

// ---- KpiGrid ---------------------------------------------------------------------------

KpiGrid::KpiGrid(const QList<QWidget *> &cards, int maxColumns, QWidget *parent)
    : QWidget(parent)
    , m_maxColumns(maxColumns)
{
    // The layout is installed on this widget and the cards are added in order, which is the order
    // they fill rows.
    auto *layout = new KpiGridLayout(maxColumns, this);
    for (QWidget *card : cards)
        layout->addWidget(card);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int KpiGrid::columns() const
{
    // Applies the same column rule as the grid layout to the contents width.
    return kpiColumns(contentsRect().width(), m_maxColumns);
}

// ---- Cols ------------------------------------------------------------------------------

Cols::Cols(const QList<QWidget *> &children, const QList<int> &flexes, int breakpoint,
           QWidget *parent)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
{
    // Children are added in order, and the flexes list is matched to them by position.
    auto *layout = new ColsLayout(flexes, breakpoint, this);
    for (QWidget *child : children)
        layout->addWidget(child);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool Cols::sideBySide() const
{
    // Compares the widget's width with the breakpoint by the same rule the layout applies.
    return colsSideBySide(width(), m_breakpoint);
}

// ---- Panel -----------------------------------------------------------------------------

namespace {
constexpr qreal panelTitleSize = 13.5;
constexpr qreal panelTitleSpacing = 0.6;
constexpr qreal panelSubtitleSize = 12.5;
} // namespace

Panel::Panel(const QString &title, const std::optional<QString> &subtitle, QWidget *body,
             QWidget *action, bool padded, QWidget *parent)
    : Card(parent)
    , m_body(body)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    // The header sits 22 from the left, 18 from the right and 20 from the top, with no bottom
    // margin; the body box supplies the space below it.
    header->setContentsMargins(22, 20, 18, 0);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    auto *titleLabel =
        textLabel(title.toUpper(),
                  spaced(Brand::displayFont(panelTitleSize, 800), panelTitleSpacing), Brand::navy);
    titleLabel->setObjectName(QStringLiteral("panel-title"));
    titles->addWidget(titleLabel);
    // A subtitle that is absent or empty adds no label and no 3-pixel gap.
    if (subtitle && !subtitle->isEmpty()) {
        auto *sub = textLabel(*subtitle, Brand::font(panelSubtitleSize), Brand::muted);
        sub->setObjectName(QStringLiteral("panel-subtitle"));
        titles->addWidget(sub);
    }
    // The title column takes the stretch, so the action keeps its size at the top right.
    header->addLayout(titles, 1);
    if (action)
        header->addWidget(action, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(header);

    auto *bodyBox = new QVBoxLayout;
    if (padded)
        bodyBox->setContentsMargins(22, 16, 22, 20);
    else
        bodyBox->setContentsMargins(0, 10, 0, 0);
    bodyBox->setSpacing(0);
    if (body)
        bodyBox->addWidget(body);
    layout->addLayout(bodyBox);

    m_frame = new PanelFrame(this);
    // Created after the body and raised so it paints above all content.
    m_frame->raise();
    setAccessibleName(title);
}

QAbstractButton *Panel::textAction(const QString &text, std::function<void()> onClick,
                                   QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Brand::font(13, 600));
    // The button's colours come from a style sheet: brand blue text, no border, and a light blue
    // background on hover.
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 4px 8px; border-radius: 8px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(Brand::css(Brand::brandBlue), Brand::css(Brand::toneBlue.background)));
    if (onClick)
        QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

void Panel::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
}

void Panel::resizeEvent(QResizeEvent *event)
{
    Card::resizeEvent(event);
    if (m_frame) {
        // The frame follows the panel's full rect and is raised again, so it stays above children
        // added or raised since construction.
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
}

// ---- RangeChips ------------------------------------------------------------------------

namespace {
constexpr int chipGap = 6;
}

RangeChips::RangeChips(const Ranges &ranges, const QString &selected,
                       std::function<void(const QString &)> onSelect, QWidget *parent)
    : QWidget(parent)
    , m_selected(selected)
{
    // A flow layout lets the chips wrap onto more rows when the width runs short.
    auto *layout = new detail::FlowLayout(chipGap, chipGap, this);
    for (const auto &[key, label] : ranges) {
        // The text shown comes from the key through rangeChipText; the range's label is not used.
        Q_UNUSED(label)
        auto *chip = new RangeChip(rangeChipText(key), key == selected, this);
        chip->setObjectName(QStringLiteral("range-") + key);
        // The key is copied by init-capture because structured bindings cannot be captured
        // directly before C++20; a null onSelect makes clicks do nothing.
        connect(chip, &QAbstractButton::clicked, this, [onSelect, key = key] {
            if (onSelect)
                onSelect(key);
        });
        layout->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// ---- MeterRow --------------------------------------------------------------------------

namespace {
constexpr qreal meterTextSize = 13.5;
}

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
    auto *labelView =
        new detail::ElidedLabel(label, Brand::font(meterTextSize, 500), Brand::bodyText);
    labelView->setObjectName(QStringLiteral("meter-label"));
    // The label takes all width left after the figure and trailing widget and elides when short of
    // space.
    line->addWidget(labelView, 1);
    line->addSpacing(10);
    // An explicit value text wins; otherwise the raw value is shown in compact form.
    m_figure = textLabel(valueText ? *valueText : compact(double(value)),
                         Brand::font(meterTextSize, 700), Brand::navy, nullptr, Wrap::No);
    m_figure->setObjectName(QStringLiteral("meter-figure"));
    line->addWidget(m_figure, 0, Qt::AlignVCenter);
    if (trailing) {
        line->addSpacing(10);
        line->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    layout->addLayout(line);
    layout->addSpacing(6);
    // The bar gets the fraction computed once at construction, so it reflects value and max as
    // given then.
    auto *bar = new MeterBar(m_fraction, color, this);
    bar->setObjectName(QStringLiteral("meter-bar"));
    layout->addWidget(bar);
}

QString MeterRow::figure() const
{
    // Returns the figure exactly as shown, whether it came from valueText or the compact value.
    return m_figure->text();
}

// ---- DashHeader ------------------------------------------------------------------------

namespace {
constexpr qreal headerTitleSize = 28;
constexpr qreal headerTitleSpacing = -0.6;
constexpr qreal headerSubtitleSize = 14;
} // namespace

// The title block on the left and the actions at the right, vertically centred on it; when
// the title block's natural width and the actions do not fit side by side, the actions go
// below it, 12 apart.
class DashHeader::Layout : public detail::ManualLayout {
public:
    // Item 0 is the title block and item 1, when present, the actions row; the title's natural
    // width is fixed at construction.
    Layout(int titleNatural, QWidget *parent)
        : ManualLayout(parent)
        , m_titleNatural(titleNatural)
    {
    }

    bool wraps(int width) const
    {
        // Without an actions row, or with it hidden, there is nothing to wrap.
        QLayoutItem *actions = itemAt(1);
        if (!actions || actions->isEmpty())
            return false;
        return headerActionsWrap(m_titleNatural, actions->sizeHint().width(), width);
    }

protected:
    int arrange(const QRect &area, bool apply) const override
    {
        QLayoutItem *title = itemAt(0);
        QLayoutItem *actions = itemAt(1);
        if (!title)
            return 0;
        // With no actions the title block gets the full width.
        if (!actions || actions->isEmpty()) {
            const int h = itemHeight(title, area.width());
            if (apply)
                title->setGeometry(QRect(area.left(), area.top(), area.width(), h));
            return h;
        }
        const QSize actionsSize = actions->sizeHint();
        // Example: width 600, title natural 400, actions 220: 400 + 16 + 220 = 636 exceeds 600, so
        // the actions go below the title, left-aligned, 12 apart.
        if (wraps(area.width())) {
            const int h = itemHeight(title, area.width());
            // The actions are capped to the area width so a very wide actions row cannot overflow.
            const int aw = std::min(area.width(), actionsSize.width());
            const int ah = itemHeight(actions, aw);
            if (apply) {
                title->setGeometry(QRect(area.left(), area.top(), area.width(), h));
                actions->setGeometry(
                    QRect(area.left(), area.top() + h + headerWrapSpacing, aw, ah));
            }
            return h + headerWrapSpacing + ah;
        }
        // Side by side the title gets all width left after the gap and actions, which can be more
        // than its natural width. At 700 wide with actions 220 that is 464.
        const int tw = area.width() - headerActionGap - actionsSize.width();
        const int th = itemHeight(title, tw);
        const int height = std::max(th, actionsSize.height());
        if (apply) {
            // Both title and actions are centred vertically on the taller of the two.
            title->setGeometry(QRect(area.left(), area.top() + (height - th) / 2, tw, th));
            actions->setGeometry(QRect(area.left() + area.width() - actionsSize.width(),
                                       area.top() + (height - actionsSize.height()) / 2,
                                       actionsSize.width(), actionsSize.height()));
        }
        return height;
    }

    int preferredWidth() const override
    {
        QLayoutItem *actions = itemAt(1);
        // Title natural width, plus the gap and the actions only when they are visible.
        return m_titleNatural +
               (actions && !actions->isEmpty() ? headerActionGap + actions->sizeHint().width() : 0);
    }

private:
    int m_titleNatural;
};

DashHeader::DashHeader(const QString &title, const QString &subtitle,
                       const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
{
    const QFont titleFont = spaced(Brand::displayFont(headerTitleSize, 800), headerTitleSpacing);
    const QFont subtitleFont = Brand::font(headerSubtitleSize);

    auto *titleBlock = new QWidget(this);
    titleBlock->setObjectName(QStringLiteral("dash-title-block"));
    auto *titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto *titleLabel = textLabel(title, titleFont, Brand::navy);
    titleLabel->setObjectName(QStringLiteral("dash-title"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(subtitle, subtitleFont, Brand::muted);
        sub->setObjectName(QStringLiteral("dash-subtitle"));
        titles->addWidget(sub);
    }

    // The wrap test uses the wider of title and subtitle in their own fonts, rounded up; an empty
    // subtitle measures 0.
    const int natural =
        int(std::ceil(std::max(QFontMetricsF(titleFont).horizontalAdvance(title),
                               QFontMetricsF(subtitleFont).horizontalAdvance(subtitle))));
    m_layout = new Layout(natural, this);
    // The bottom margin leaves headerGap below the whole header in both arrangements.
    m_layout->setContentsMargins(0, 0, 0, dash::headerGap);
    m_layout->addWidget(titleBlock);
    // The actions are grouped into one row widget so the layout sees a single second item; with no
    // actions there is no second item at all.
    if (!actions.isEmpty()) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("dash-actions"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(headerActionSpacing);
        for (QWidget *action : actions)
            rowLayout->addWidget(action, 0, Qt::AlignVCenter);
        m_layout->addWidget(row);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool DashHeader::actionsWrapped() const
{
    // Uses the contents width, which matches what the layout arranges while it keeps the zero side
    // margins set above.
    return m_layout->wraps(contentsRect().width());
}

// ---- DashBody --------------------------------------------------------------------------

namespace {
constexpr int bodyMarginLeft = 32;
constexpr int bodyMarginTop = 28;
constexpr int bodyMarginRight = 32;
constexpr int bodyMarginBottom = 48;
} // namespace

DashBody::DashBody(const QList<QWidget *> &children, AsyncAction onRefresh, QWidget *parent)
    : QWidget(parent)
{
    // The dashboard's measures on top of PageBody's: the column carries the difference in
    // margins, so the page keeps one pull-to-refresh for both kinds of body.
    const int extraLeft = bodyMarginLeft - Brand::pageMarginLeft;
    // The extra side margins are the dashboard margins minus PageBody's, so the two together give
    // the dashboard's measure.
    const int extraRight = bodyMarginRight - Brand::pageMarginRight;
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("dash-column"));
    auto *layout = new QVBoxLayout(m_column);
    // Top and bottom carry the same difference, so the column ends up 28 from the top and 48 from
    // the bottom overall.
    layout->setContentsMargins(extraLeft, bodyMarginTop - Brand::pageMarginTop, extraRight,
                               bodyMarginBottom - Brand::pageMarginBottom);
    layout->setSpacing(dash::bodySpacing);
    for (QWidget *child : children)
        layout->addWidget(child);

    // The page's maximum width is raised by the extra margins, so the content inside the column
    // can still reach bodyMaxWidth.
    m_page = new PageBody({m_column}, std::move(onRefresh),
                          dash::bodyMaxWidth + extraLeft + extraRight, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_page);
}

// ---- EmptyNote -------------------------------------------------------------------------

namespace {
constexpr int emptyIconSize = 30;
constexpr qreal emptyTextSize = 13.5;
} // namespace

EmptyNote::EmptyNote(const QString &text, const QString &icon, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The icon sits centred above the message, 8 pixels apart, with 26 pixels of padding above and
    // below.
    layout->setContentsMargins(16, 26, 16, 26);
    layout->setSpacing(0);
    auto *iconView = new IconView(icon, emptyIconSize, Brand::emptyIcon);
    iconView->setObjectName(QStringLiteral("empty-icon"));
    layout->addWidget(iconView, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto *label = textLabel(text, Brand::font(emptyTextSize), Brand::muted);
    label->setObjectName(QStringLiteral("empty-text"));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
}

// ---- statusPill ------------------------------------------------------------------------

Pill *statusPill(const QString &status, QWidget *parent)
{
    // Label and tone come from the same status word, so "info_requested" reads "More info asked"
    // in the warn tone.
    auto *pill = new Pill(statusLabel(status), statusTone(status), parent);
    pill->setObjectName(QStringLiteral("status-pill"));
    // An empty status word has nothing to show: no empty capsule.
    if (pill->label().isEmpty())
        pill->setVisible(false);
    return pill;
}

} // namespace korvid
