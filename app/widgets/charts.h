#pragma once
// Two small charts painted directly: a bar chart of daily counts with a rounded-up value axis,
// hover highlight and tooltip, and a ring ("donut") with the total in its middle and a legend
// with shares. Every figure is written with compact().
//
// Both repaint only when what they show changes: the setters ignore equal input, and the bar
// chart schedules a repaint on hover only when the hovered bar itself changes. The geometry
// is in free functions in namespace detail so it can be checked without painting.
#include "api.h"
#include "ui/accessible.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace korvid {

// ---- data ------------------------------------------------------------------------------

// One bar: the short label under it, its value, and the longer text of the tooltip.
struct ChartPoint {
    QString label;
    qint64 n = 0;
    QString longLabel; // the record's "long"

    // "label" and "long" as text ("" when absent), "n" by the integer reading rule.
    static ChartPoint fromJson(const Record &record);
    static QList<ChartPoint> listFromJson(const QList<Record> &records);

    friend bool operator==(const ChartPoint &, const ChartPoint &) = default;
};

// One segment of a donut.
struct Slice {
    QString label;
    qint64 n = 0;
    QColor color;

    friend bool operator==(const Slice &a, const Slice &b)
    {
        return a.label == b.label && a.n == b.n && a.color == b.color;
    }
};

// ---- geometry --------------------------------------------------------------------------

namespace detail {

inline constexpr qreal plotLeft = 44;      // the value labels sit left of this
inline constexpr qreal axisTextRight = 36; // value labels end here
inline constexpr qreal plotTop = 8;
inline constexpr qreal plotBottomSpace = 26; // below the baseline: the bar labels
inline constexpr qreal labelSlot = 64;       // a bar label needs about this much width
inline constexpr qreal minBarWidth = 3;
inline constexpr qreal maxBarWidth = 46;
inline constexpr qreal barRadius = 4;
inline constexpr qreal dimmedOpacity = 0.45;
inline constexpr qreal chartTextMaxWidth = 200;
inline constexpr qreal tooltipPadX = 8;
inline constexpr qreal tooltipPadY = 5;
inline constexpr qreal tooltipRadius = 7;

inline constexpr qreal donutSideBySideFrom = 420;
inline constexpr int donutGap = 28;      // ring to legend, side by side
inline constexpr int donutStackGap = 16; // ring to legend, stacked
inline constexpr int legendShareWidth = 58;

// The top of the value axis for a largest value v: 4 for v <= 0, otherwise the first of
// 1, 2, 2.5, 5, 10 times the power of ten below v that reaches v.
double niceMax(double v);

// The five grid values from the baseline up (top × i / 4), and their labels (compact).
QList<double> gridValues(double top);
QStringList gridLabels(double top);

// Width of one bar's slot and of the bar itself, for a chart `width` wide with `count` bars.
qreal slotWidth(qreal width, int count);
qreal barWidth(qreal width, int count);

// Every how many bars a label is written (always also the last bar).
int labelStep(qreal width, int count);
bool labelShown(int index, int count, int step);

// The bar under the mouse at x, if any.
std::optional<int> barAt(qreal x, qreal width, int count);

// The tooltip box: centred over the bar, held inside the chart (left edge 0 when it is wider
// than the chart), 8 below the top, text plus 16 wide and text plus 10 high.
QRectF tooltipBox(qreal barCentre, qreal textWidth, qreal textHeight, qreal chartWidth);

// The share of one slice as written in the legend: one decimal and "%"; "0%" for no total.
QString shareText(qint64 n, qint64 total);

// One drawn arc of a donut, angles in radians, 0 at three o'clock, growing clockwise.
struct Arc {
    double start = 0;
    double sweep = 0;
    QColor color;
};
// The arcs of the slices: from the top, clockwise, skipping empty slices, with a 0.03 gap
// between arcs when at least two slices have a value. Empty when the total is 0 or less.
QList<Arc> donutArcs(const QList<Slice> &slices);
qint64 donutTotal(const QList<Slice> &slices);
// Whether the legend goes beside the ring (from 420 wide) rather than below it.
bool donutSideBySide(qreal width);

} // namespace detail

// ---- BarChart --------------------------------------------------------------------------

// Daily counts as bars on a rounded-up axis with five grid lines. The mouse highlights the
// bar under it (the others fade) and shows a tooltip with the long label, the figure and
// `suffix`. Without points: "No data for this period." in the middle of the box.
// To assistive technology it is a chart (named by its accessibleName, "Bar chart" when it has
// none) whose description lists every bar as its tooltip reads, "Mon 6 May: 3 handed in; …".
class BarChart : public QWidget, public AccessibleFigure {
    Q_OBJECT
public:
    static const QString emptyText;

    BarChart(QList<ChartPoint> points, QColor color, int height = 240, QString suffix = {},
             QWidget *parent = nullptr);

    const QList<ChartPoint> &points() const { return m_points; }
    QColor color() const { return m_color; }
    QString suffix() const { return m_suffix; }
    std::optional<int> hovered() const { return m_hovered; }

    void setPoints(const QList<ChartPoint> &points);
    void setColor(const QColor &color);
    void setSuffix(const QString &suffix);

    // The tooltip text of a bar: long label, ": ", compact(n) and the suffix.
    QString tooltipText(int index) const;

    AccessibleFacts accessibleFacts() const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void hoveredChanged(std::optional<int> index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(std::optional<int> index);

    QList<ChartPoint> m_points;
    QColor m_color;
    int m_height;
    QString m_suffix;
    std::optional<int> m_hovered;
};

// ---- Donut -----------------------------------------------------------------------------

// A ring of the slices with the total and a caption in its middle, and a legend (dot, label,
// figure, share) beside it from 420 wide or below it when narrower. To assistive technology
// the ring is a chart named by the total and the caption ("1.2K accounts") whose description
// lists the slices ("Learners: 800, 66.7%; …"); the legend is read as text.
class Donut : public QWidget {
    Q_OBJECT
public:
    Donut(QList<Slice> slices, QString caption, int size = 170, QWidget *parent = nullptr);

    const QList<Slice> &slices() const { return m_slices; }
    void setSlices(const QList<Slice> &slices);
    bool sideBySide() const;

private:
    void _rebuildLegend();

    QList<Slice> m_slices;
    QString m_caption;
    int m_size;
    QWidget *m_ring;
    QWidget *m_legend;
};

} // namespace korvid
