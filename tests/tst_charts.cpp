// Charts: the axis rule, grid labels, bar geometry, label stepping, hover and tooltip box, the
// donut's arcs and shares as tables; hover and repaint behaviour on the real widgets.
#include "brand.h"
#include "widgets/charts.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Paint events seen since the last reset; the repaint tests set it back to zero before each
    // step they measure.
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false only observes: the paint event still reaches the widget, so counting
        // does not change what is drawn.
        return false;
    }
};

// Builds `count` points labelled "1" to "count", with n rising by one from `n` and long labels
// "Day 1", "Day 2"…; for example days(3) gives n of 5, 6 and 7. Two calls with the same arguments
// give equal lists, which the repaint test relies on.
QList<ChartPoint> days(int count, qint64 n = 5)
{
    QList<ChartPoint> points;
    for (int i = 0; i < count; ++i)
        points << ChartPoint{QString::number(i + 1), n + i, u"Day %1"_s.arg(i + 1)};
    return points;
}

// Sends a button-less mouse move at a widget-local point. sendEvent delivers it at once, so
// hovered() already reflects it when this returns, even on a widget that was never shown.
void moveTo(QWidget *w, QPoint at)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

void leave(QWidget *w)
{
    // A bare Leave event, as when the pointer leaves the widget, so the chart can drop its hover.
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(w, &event);
}

// What a widget draws, on white, at one device pixel per logical pixel.
QImage drawn(QWidget *w)
{
    // The white fill is what shows wherever the widget paints nothing, because only DrawChildren
    // is passed and the window background is not drawn.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(const QColor &a, const QColor &b, int tolerance = 30)
{
    // Sum of the per-channel differences over red, green and blue, alpha ignored; the default
    // allows 30 in total across the three channels.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <=
           tolerance;
}

// `c` at `opacity` over white.
QColor overWhite(const QColor &c, qreal opacity)
{
    // Source-over blend onto opaque white per channel; for example 0x1D at 0.45 gives 29 × 0.45 +
    // 255 × 0.55 = 153.3, rounded to 153.
    auto mix = [opacity](int v) { return qRound(v * opacity + 255 * (1 - opacity)); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace

// Pure rules in `detail` are checked against tables first; the widget tests then drive BarChart
// and Donut with synthetic events and inspect hover state, paint counts, child layout and rendered
// pixels.
class TestCharts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every test, so all widgets here are built after the brand has been applied
    // to the application.
    void initTestCase() { Brand::apply(*qApp); }

    // ---- the value axis ----

    void niceMax_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<double>("top");
        // Zero and negative values fall back to a top of 4. Any other value rises to the next step
        // within its power of ten, as the rows show: 26 goes to 50, 101 to 200, 0.3 to 0.5. Exact
        // steps such as 1, 5, 25 and 1000 stay as they are, and 1000 is the case where a
        // floating-point logarithm may land just under 3.
        QTest::newRow("0") << 0.0 << 4.0;
        QTest::newRow("negative") << -5.0 << 4.0;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("3") << 3.0 << 5.0;
        QTest::newRow("5") << 5.0 << 5.0;
        QTest::newRow("7") << 7.0 << 10.0;
        QTest::newRow("10") << 10.0 << 10.0;
        QTest::newRow("12") << 12.0 << 20.0;
        QTest::newRow("21") << 21.0 << 25.0;
        QTest::newRow("25") << 25.0 << 25.0;
        QTest::newRow("26") << 26.0 << 50.0;
        QTest::newRow("51") << 51.0 << 100.0;
        QTest::newRow("101") << 101.0 << 200.0;
        QTest::newRow("999") << 999.0 << 1000.0;
        QTest::newRow("1000 (log just under 3)") << 1000.0 << 1000.0;
        QTest::newRow("1001") << 1001.0 << 2000.0;
        QTest::newRow("fraction") << 0.3 << 0.5;
        QTest::newRow("large") << 2400000.0 << 2500000.0;
    }
    void niceMax()
    {
        QFETCH(double, v);
        QFETCH(double, top);
        // Relative tolerance scaled by the expected top, but never below 1e-9 absolute. On failure
        // it prints the value to 17 significant digits so tiny float drift is visible.
        QVERIFY2(qAbs(detail::niceMax(v) - top) < 1e-9 * std::max(1.0, top),
                 qPrintable(QString::number(detail::niceMax(v), 'g', 17)));
    }

    void gridLabels_data()
    {
        QTest::addColumn<double>("largest");
        QTest::addColumn<QStringList>("labels");
        // Five labels from 0 to the top in quarters. Largest 5 has top 5, so the quarters 1.25,
        // 2.5 and 3.75 become 1, 3 and 4, with 2.5 rounded away from zero. For 180000 the top is
        // 200000: 50,000 is printed in full with a separator, while 100,000 and above become "K".
        QTest::newRow("all zero") << 0.0 << QStringList{u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s};
        QTest::newRow("largest 5, halves away from zero")
            << 5.0 << QStringList{u"0"_s, u"1"_s, u"3"_s, u"4"_s, u"5"_s};
        QTest::newRow("largest 12")
            << 12.0 << QStringList{u"0"_s, u"5"_s, u"10"_s, u"15"_s, u"20"_s};
        QTest::newRow("largest 999")
            << 999.0 << QStringList{u"0"_s, u"250"_s, u"500"_s, u"750"_s, u"1,000"_s};
        QTest::newRow("largest 180000")
            << 180000.0 << QStringList{u"0"_s, u"50,000"_s, u"100K"_s, u"150K"_s, u"200K"_s};
    }
    void gridLabels()
    {
        QFETCH(double, largest);
        QFETCH(QStringList, labels);
        // Labels are fed through niceMax, so each row tests the pair as the chart uses them.
        QCOMPARE(detail::gridLabels(detail::niceMax(largest)), labels);
    }

    // ---- bars ----

    void barWidth_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<qreal>("bar");
        // Each slot is (width − 44) / count and the bar is 0.62 of it, floored at 3 and capped at
        // 46. For example 544 wide with 10 bars gives a slot of 50 and a bar of 31. At 1044 wide
        // with 2 bars the slot is 500, and 310 is cut to 46.
        QTest::newRow("0.62 of the slot") << 544.0 << 10 << 31.0;
        QTest::newRow("very narrow slot holds 3") << 144.0 << 60 << 3.0;
        QTest::newRow("very wide slot holds 46") << 1044.0 << 2 << 46.0;
        QTest::newRow("one bar on a wide chart") << 600.0 << 1 << 46.0;
    }
    void barWidth()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(qreal, bar);
        QVERIFY(qAbs(detail::barWidth(width, count) - bar) < 1e-9);
    }

    void labelSteps_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("step");
        QTest::addColumn<QList<int>>("labelled");
        // The first and last bars are always labelled, with every step-th index between. The last
        // index is added even when it is not a multiple of the step, such as 13 after 12 or 29
        // after 24. When the width is too narrow the step equals the count, so only the two ends
        // remain.
        QTest::newRow("14 on 400") << 400.0 << 14 << 3 << QList<int>{0, 3, 6, 9, 12, 13};
        QTest::newRow("7 on 492, all fit") << 492.0 << 7 << 1 << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("30 on 300") << 300.0 << 30 << 8 << QList<int>{0, 8, 16, 24, 29};
        QTest::newRow("too narrow for one slot") << 100.0 << 5 << 5 << QList<int>{0, 4};
        QTest::newRow("last is a multiple") << 400.0 << 13 << 3 << QList<int>{0, 3, 6, 9, 12};
        QTest::newRow("one bar") << 400.0 << 1 << 1 << QList<int>{0};
    }
    void labelSteps()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(int, step);
        QFETCH(QList<int>, labelled);
        QCOMPARE(detail::labelStep(width, count), step);
        QList<int> shown;
        // Collects the indices labelShown accepts, so that the whole pattern is compared rather
        // than the step alone.
        for (int i = 0; i < count; ++i)
            if (detail::labelShown(i, count, step))
                shown << i;
        QCOMPARE(shown, labelled);
    }

    void barAt_data()
    {
        QTest::addColumn<qreal>("x");
        QTest::addColumn<int>("bar"); // -1: none
        // A chart 444 wide with 4 bars: slots of 100 from x = 44.
        QTest::newRow("left of the plot") << 43.9 << -1;
        QTest::newRow("far left") << 0.0 << -1;
        // Slots are half-open, [44 + 100i, 144 + 100i): 44 is bar 0, 143.9 is still bar 0, 144 is
        // bar 1, and 444 is past the plot.
        QTest::newRow("plot's left edge") << 44.0 << 0;
        QTest::newRow("end of the first slot") << 143.9 << 0;
        QTest::newRow("start of the second") << 144.0 << 1;
        QTest::newRow("last slot") << 443.0 << 3;
        QTest::newRow("past the right edge") << 444.0 << -1;
    }
    void barAt()
    {
        QFETCH(qreal, x);
        QFETCH(int, bar);
        // Width 444 and 4 bars; an empty optional means no bar, mapped to -1 for the comparison.
        const auto got = detail::barAt(x, 444, 4);
        QCOMPARE(got.value_or(-1), bar);
    }

    void tooltipBox_data()
    {
        QTest::addColumn<qreal>("centre");
        QTest::addColumn<qreal>("textWidth");
        QTest::addColumn<qreal>("chartWidth");
        QTest::addColumn<QRectF>("box");
        // Text 14 high: the box is 24 high, 8 from the top.
        QTest::newRow("centred over the bar") << 200.0 << 84.0 << 400.0 << QRectF(150, 8, 100, 24);
        QTest::newRow("held at the left") << 30.0 << 84.0 << 400.0 << QRectF(0, 8, 100, 24);
        QTest::newRow("held at the right") << 390.0 << 84.0 << 400.0 << QRectF(300, 8, 100, 24);
        QTest::newRow("wider than the chart") << 150.0 << 384.0 << 300.0 << QRectF(0, 8, 400, 24);
    }
    void tooltipBox()
    {
        QFETCH(qreal, centre);
        QFETCH(qreal, textWidth);
        QFETCH(qreal, chartWidth);
        QFETCH(QRectF, box);
        QCOMPARE(detail::tooltipBox(centre, textWidth, 14, chartWidth), box);
    }

    void chartPointFromJson_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("label");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("longLabel");
        // Missing keys give an empty label, an empty long label and n of 0. An n stored as numeric
        // text such as "7" is parsed, and non-numeric text such as "many" becomes 0.
        QTest::newRow("complete") << QJsonObject{{u"label"_s, u"Mon"_s},
                                                 {u"n"_s, 12},
                                                 {u"long"_s, u"Monday 3 June"_s}}
                                  << u"Mon"_s << qint64(12) << u"Monday 3 June"_s;
        QTest::newRow("n as text") << QJsonObject{{u"label"_s, u"Tue"_s}, {u"n"_s, u"7"_s}}
                                   << u"Tue"_s << qint64(7) << QString();
        QTest::newRow("n not a number")
            << QJsonObject{{u"n"_s, u"many"_s}} << QString() << qint64(0) << QString();
        QTest::newRow("empty record") << QJsonObject{} << QString() << qint64(0) << QString();
    }
    void chartPointFromJson()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, label);
        QFETCH(qint64, n);
        QFETCH(QString, longLabel);
        const ChartPoint p = ChartPoint::fromJson(record);
        QCOMPARE(p.label, label);
        QCOMPARE(p.n, n);
        QCOMPARE(p.longLabel, longLabel);
    }

    // ---- donut ----

    void shareText_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // One decimal and a percent sign. A zero total gives "0%" with no decimal, while a zero
        // share of a non-zero total gives "0.0%".
        QTest::newRow("a third") << qint64(1) << qint64(3) << u"33.3%"_s;
        QTest::newRow("two thirds") << qint64(2) << qint64(3) << u"66.7%"_s;
        QTest::newRow("all") << qint64(4) << qint64(4) << u"100.0%"_s;
        QTest::newRow("none of some") << qint64(0) << qint64(4) << u"0.0%"_s;
        QTest::newRow("no total") << qint64(0) << qint64(0) << u"0%"_s;
        QTest::newRow("an eighth") << qint64(1) << qint64(8) << u"12.5%"_s;
    }
    void shareText()
    {
        QFETCH(qint64, n);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(detail::shareText(n, total), text);
    }

    void donutArcs()
    {
        // Angles are in radians, with −π/2 as the start of the first arc.
        constexpr double pi = std::numbers::pi;
        // One slice with a value: a full ring, no gap.
        auto arcs = detail::donutArcs({{u"a"_s, 0, Qt::red}, {u"b"_s, 9, Qt::blue}});
        QCOMPARE(arcs.size(), 1);
        QVERIFY(qAbs(arcs[0].start + pi / 2) < 1e-12);
        QVERIFY(qAbs(arcs[0].sweep - 2 * pi) < 1e-12);
        QCOMPARE(arcs[0].color, QColor(Qt::blue));

        // Two with a value, one empty between them: gaps of 0.03, the empty one skipped.
        arcs = detail::donutArcs(
            {{u"a"_s, 1, Qt::red}, {u"z"_s, 0, Qt::green}, {u"b"_s, 3, Qt::blue}});
        QCOMPARE(arcs.size(), 2);
        // The total is 4, so "a" owns π/2 starting at −π/2 and "b" owns 3π/2 starting at 0. Each
        // arc is trimmed by 0.015 at both ends, 0.03 in all, and the zero slice takes no angle at
        // all.
        QVERIFY(qAbs(arcs[0].start - (-pi / 2 + 0.015)) < 1e-12);
        QVERIFY(qAbs(arcs[0].sweep - (pi / 2 - 0.03)) < 1e-12);
        QVERIFY(qAbs(arcs[1].start - (0 + 0.015)) < 1e-12);
        QVERIFY(qAbs(arcs[1].sweep - (3 * pi / 2 - 0.03)) < 1e-12);

        // A tiny slice still gets a visible sweep.
        arcs = detail::donutArcs({{u"a"_s, 1, Qt::red}, {u"b"_s, 100000, Qt::blue}});
        QCOMPARE(arcs.size(), 2);
        // 1 / 100001 of 2π is about 6.3e-5, below the 0.03 gap, so the sweep is floored at 0.001
        // instead.
        QCOMPARE(arcs[0].sweep, 0.001);

        // Nothing to show: no arcs (the ring is drawn grey).
        QVERIFY(detail::donutArcs({{u"a"_s, 0, Qt::red}, {u"b"_s, 0, Qt::blue}}).isEmpty());
        QVERIFY(detail::donutArcs({}).isEmpty());
    }

    void donutSideBySide_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("side");
        // The layout switches at 420: anything narrower stacks the legend under the ring.
        QTest::newRow("419 stacks") << 419.0 << false;
        QTest::newRow("420 side by side") << 420.0 << true;
        QTest::newRow("800 side by side") << 800.0 << true;
    }
    void donutSideBySide()
    {
        QFETCH(qreal, width);
        QFETCH(bool, side);
        QCOMPARE(detail::donutSideBySide(width), side);
    }

    // ---- widgets ----

    void hoverFollowsTheMouse()
    {
        // Arguments: points, bar colour, fixed height and the suffix added after the number in the
        // tooltip.
        BarChart chart(days(4), Qt::blue, 240, u" handed in"_s);
        chart.resize(444, 240); // slots of 100 from x = 44
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // hoveredChanged fires only when the hovered index changes, including to or from none.
        QSignalSpy changed(&chart, &BarChart::hoveredChanged);

        moveTo(&chart, QPoint(150, 120));
        QCOMPARE(chart.hovered().value_or(-1), 1);
        moveTo(&chart, QPoint(190, 20)); // the same bar: no change
        QCOMPARE(changed.size(), 1);
        moveTo(&chart, QPoint(400, 200));
        QCOMPARE(chart.hovered().value_or(-1), 3);
        moveTo(&chart, QPoint(20, 120)); // the value axis: nothing
        QVERIFY(!chart.hovered());
        moveTo(&chart, QPoint(60, 120));
        QCOMPARE(chart.hovered().value_or(-1), 0);
        leave(&chart);
        QVERIFY(!chart.hovered());
        // Five changes: bar 1, bar 3, none over the axis, bar 0, and none on leaving; the repeat
        // on bar 1 adds nothing.
        QCOMPARE(changed.size(), 5);
    }

    void tooltipText()
    {
        BarChart chart({{u"3"_s, 1234, u"Mon 3 Jun"_s}}, Qt::blue, 240, u" handed in"_s);
        // The tooltip reads long label, ": ", n with group separators, then the suffix. An index
        // past the points gives an empty string.
        QCOMPARE(chart.tooltipText(0), u"Mon 3 Jun: 1,234 handed in"_s);
        QCOMPARE(chart.tooltipText(1), QString());
    }

    void repaintsOnlyOnChange()
    {
        BarChart chart(days(4), Qt::blue, 240, u" tests"_s);
        chart.resize(444, 240);
        PaintCounter counter;
        chart.installEventFilter(&counter);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        // Waits for the first paint, and the short wait lets any follow-up updates from showing
        // finish before counting starts.
        QTRY_VERIFY(counter.count > 0);
        QTest::qWait(20);

        // Two passes of the event loop give a posted update and the paint it triggers time to run.
        // The return value is the number of paints that change caused.
        auto settle = [&] {
            counter.count = 0;
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            return counter.count;
        };
        settle();

        moveTo(&chart, QPoint(150, 100));
        QVERIFY(settle() > 0); // hovered a bar
        moveTo(&chart, QPoint(160, 90));
        QCOMPARE(settle(), 0); // still the same bar
        // Equal points and an equal colour must not schedule a paint; only real changes may.
        chart.setPoints(days(4));
        QCOMPARE(settle(), 0); // equal points
        chart.setColor(Qt::blue);
        QCOMPARE(settle(), 0); // equal colour
        chart.setColor(Qt::red);
        QVERIFY(settle() > 0);
        chart.setPoints(days(5));
        QVERIFY(settle() > 0);
        leave(&chart);
        QVERIFY(settle() > 0); // the highlight goes
        // A second leave with nothing hovered changes nothing, so no paint follows.
        leave(&chart);
        QCOMPARE(settle(), 0);
    }

    void fewerPointsDropTheHover()
    {
        // The chart is never shown; resize and sent events are enough for hover to work.
        BarChart chart(days(6), Qt::blue);
        chart.resize(644, 240);
        // 644 wide with 6 bars gives slots of 100 from 44, so x = 600 falls in slot (600 − 44) /
        // 100 → 5.
        moveTo(&chart, QPoint(600, 100));
        QCOMPARE(chart.hovered().value_or(-1), 5);
        chart.setPoints(days(3));
        // Index 5 does not exist among 3 points, so setPoints clears the hover.
        QVERIFY(!chart.hovered());
    }

    void emptyChartKeepsItsHeight()
    {
        BarChart chart({}, Qt::blue, 120);
        // With no points both size hints keep the given height, so the empty-state text has room.
        QCOMPARE(chart.sizeHint().height(), 120);
        QCOMPARE(chart.minimumSizeHint().height(), 120);
        moveTo(&chart, QPoint(100, 50));
        QVERIFY(!chart.hovered());
        QCOMPARE(BarChart::emptyText, u"No data for this period."_s);
    }

    void donutLegend()
    {
        Donut donut({{u"Learners"_s, 1, Qt::blue},
                     {u"Guardians"_s, 2, Qt::green},
                     {u"Staff"_s, 0, Qt::red}},
                    u"accounts"_s);
        // heightForWidth gives the height the layout wants at 500. Invalidate and activate force
        // the unshown layout to place its children now.
        donut.resize(500, donut.heightForWidth(500));
        donut.layout()->invalidate();
        donut.layout()->activate();
        QVERIFY(donut.sideBySide());
        const auto shares = donut.findChildren<QLabel *>(u"legend-share"_s);
        QCOMPARE(shares.size(), 3);
        // The total is 3: 1/3, 2/3 and 0/3 give 33.3%, 66.7% and 0.0%.
        QCOMPARE(shares[0]->text(), u"33.3%"_s);
        QCOMPARE(shares[1]->text(), u"66.7%"_s);
        QCOMPARE(shares[2]->text(), u"0.0%"_s);
        QCOMPARE(shares[0]->width(), 58);
        auto *ring = donut.findChild<QWidget *>(u"donut-ring"_s);
        auto *legend = donut.findChild<QWidget *>(u"donut-legend"_s);
        QCOMPARE(ring->size(), QSize(170, 170));
        // Side by side: a 170 square ring, a gap of 28, then the legend takes the rest, 302 of
        // 500.
        QCOMPARE(legend->x(), 170 + 28);
        QCOMPARE(legend->width(), 500 - 170 - 28);

        donut.resize(419, donut.heightForWidth(419));
        donut.layout()->invalidate();
        donut.layout()->activate();
        QVERIFY(!donut.sideBySide());
        QCOMPARE(ring->y(), 0);
        QCOMPARE(legend->x(), 0);
        // Stacked: the ring at the top, the legend 16 below it at full width.
        QCOMPARE(legend->y(), 170 + 16);
        QCOMPARE(legend->width(), 419);
    }

    void donutAllZero()
    {
        Donut donut({{u"A"_s, 0, Qt::blue}, {u"B"_s, 0, Qt::green}}, u"accounts"_s);
        const auto shares = donut.findChildren<QLabel *>(u"legend-share"_s);
        QCOMPARE(shares.size(), 2);
        for (QLabel *share : shares)
            QCOMPARE(share->text(), u"0%"_s);
    }

    // ---- what is drawn -----------------------------------------------------------------

    // A chart 420 x 240 with 4 bars: the plot starts at x 44, the baseline is at 240 - 26 =
    // 214, the top line at 8; each slot is (420 - 44) / 4 = 94 wide and a bar 0.62 of it, but
    // no wider than 46. The axis top for a largest value of 5 is 5, so a bar of 5 reaches the
    // top line; a bar of n is n x 206 / 5 high.
    void barsStandOnTheBaseline()
    {
        const QColor blue(0x1D, 0x47, 0xB0);
        BarChart chart({{u"Mon"_s, 5, u"Monday"_s},
                        {u"Tue"_s, 2, u"Tuesday"_s},
                        {u"Wed"_s, 0, u"Wednesday"_s},
                        {u"Thu"_s, 1, u"Thursday"_s}},
                       blue);
        chart.resize(420, 240);
        const QImage image = drawn(&chart);
        auto at = [&](qreal x, int y) { return image.pixelColor(int(x), y); };
        // Slot 94, so bar i is centred at 44 + 94i + 47.
        const qreal slot = (420.0 - 44) / 4;
        auto centre = [&](int i) { return 44 + i * slot + slot / 2; };
        const QColor grid(0xE9, 0xEB, 0xF3);

        for (int i : {0, 1, 3}) {
            // Standing on the baseline: filled right above it, the grid line on it.
            QVERIFY2(near(at(centre(i), 213), blue), qPrintable(at(centre(i), 213).name()));
            // Row 214 is the baseline grid line, so a bar's last filled row is 213, and 216 is the
            // white margin below the plot.
            QVERIFY(near(at(centre(i), 214), grid, 12));
            QVERIFY(near(at(centre(i), 216), Qt::white, 6));
        }
        // Heights: 206, 82.4 and 41.2.
        QVERIFY(near(at(centre(0), 10), blue)); // reaches the top line at 8
        QVERIFY(!near(at(centre(0), 6), blue));
        // Checks two pixels either side of each bar's top, 82 and 41 from the baseline, so
        // antialiasing on the edge row does not matter.
        QVERIFY(near(at(centre(1), 214 - 82 + 2), blue));
        QVERIFY(!near(at(centre(1), 214 - 82 - 2), blue));
        QVERIFY(near(at(centre(3), 214 - 41 + 2), blue));
        QVERIFY(!near(at(centre(3), 214 - 41 - 2), blue));
        QVERIFY(!near(at(centre(2), 212), blue)); // 0: no bar
        // 46 wide (0.62 x 94 is more), centred in the slot.
        QVERIFY(near(at(centre(0) - 22, 120), blue));
        QVERIFY(near(at(centre(0) + 22, 120), blue));
        QVERIFY(!near(at(centre(0) - 24, 120), blue));
        QVERIFY(!near(at(centre(0) + 24, 120), blue));
        // Rounded top corners, square bottom ones.
        QVERIFY(!near(at(centre(0) - 22.5, 8), blue));
        QVERIFY(near(at(centre(0) - 22.5, 213), blue));
    }

    // Hovering a bar: the others fade to 45 %, the hovered one stays full; a navy box (corner
    // radius 7) 8 below the top, text width + 16 wide, centred over the bar, holds the white
    // text "long: n suffix" in Inter 12 semi-bold.
    void hoverLookAsGiven()
    {
        const QColor blue(0x1D, 0x47, 0xB0);
        const QColor navy(0x14, 0x1B, 0x4D);
        BarChart chart({{u"Mon"_s, 4, u"Monday 3 March"_s}, {u"Tue"_s, 4, u"Tuesday 4 March"_s}},
                       blue, 240, u" handed in"_s);
        chart.resize(420, 240);
        // Two bars give slots of 188; the second is centred at 44 + 188 + 94 = 326.
        const qreal slot = (420.0 - 44) / 2;
        const qreal second = 44 + slot + slot / 2;
        moveTo(&chart, QPoint(int(second), 150));
        QCOMPARE(chart.hovered().value_or(-1), 1);
        const QImage image = drawn(&chart);
        auto at = [&](qreal x, qreal y) { return image.pixelColor(int(x), int(y)); };

        QVERIFY(near(at(second, 200), blue));                             // hovered: full colour
        QVERIFY2(near(at(44 + slot / 2, 200), overWhite(blue, 0.45), 12), // the other: 45 %
                 qPrintable(at(44 + slot / 2, 200).name()));

        QFont font(u"Inter"_s);
        font.setPixelSize(12);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF fm(font);
        const QString text = u"Tuesday 4 March: 4 handed in"_s;
        QCOMPARE(chart.tooltipText(1), text);
        // The expected box is built from the same font's metrics: width + 16 and height + 10, as
        // in the tooltipBox rows.
        const qreal width = fm.horizontalAdvance(text) + 16;
        const qreal height = fm.height() + 10;
        // Same holding rule as tooltipBox, so a box near an edge is still expected in view.
        const qreal left = std::clamp(second - width / 2, 0.0, 420 - width);
        const qreal middle = 8 + height / 2;
        QVERIFY(near(at(left + 2, middle), navy, 12));
        QVERIFY(near(at(left + width - 3, middle), navy, 12));
        // The outside checks use a wide tolerance so they demand a colour clearly unlike navy, not
        // merely a near match.
        QVERIFY(!near(at(left - 2, middle), navy, 60));
        QVERIFY(!near(at(left + width + 2, middle), navy, 60));
        QVERIFY(near(at(second, 9), navy, 12)); // its top at 8
        QVERIFY(!near(at(second, 6), navy, 60));
        QVERIFY(near(at(second, 8 + height - 2), navy, 12));
        QVERIFY(!near(at(second, 8 + height + 2), navy, 60));
        // The box's top-left pixel falls outside its radius-7 corner.
        QVERIFY(!near(at(left, 8), navy, 12)); // a rounded corner
        // White text inside the box.
        int whiteInside = 0;
        // Scans the row through the text's middle (top 8, padding 5, half the ascent), keeping 8
        // clear of each side, for any near-white pixel.
        for (int x = int(left) + 8; x < int(left + width) - 8; ++x)
            whiteInside += near(at(x, 8 + 5 + fm.ascent() / 2), Qt::white, 60) ? 1 : 0;
        QVERIFY(whiteInside > 0);

        // Leaving the chart takes the look away.
        leave(&chart);
        // A fresh render after leaving must show the other bar at full colour again and no box.
        const QImage after = drawn(&chart);
        QVERIFY(near(after.pixelColor(int(44 + slot / 2), 200), blue));
        QVERIFY(!near(after.pixelColor(int(second), 9), navy, 60));
    }

    // The ring runs clockwise from 12 o'clock in list order: right of the top the first
    // slice, left of it the last.
    void donutClockwiseFromTop()
    {
        const QColor red(0xE0, 0x20, 0x20);
        const QColor green(0x20, 0xA0, 0x40);
        const QColor blue(0x20, 0x40, 0xE0);
        Donut donut({{u"A"_s, 1, red}, {u"B"_s, 1, green}, {u"C"_s, 2, blue}}, u"accounts"_s);
        donut.resize(500, donut.heightForWidth(500));
        donut.layout()->activate();
        auto *ring = donut.findChild<QWidget *>(u"donut-ring"_s);
        QCOMPARE(ring->size(), QSize(170, 170));
        const QImage image = drawn(ring);
        // The ring's middle line: inset by half the thickness (0.16 x 170).
        const qreal r = (170 - 0.16 * 170) / 2;
        // Measured clockwise from 12 o'clock: x grows with sin, and y falls with cos because image
        // rows grow downwards.
        auto onRing = [&](qreal clockwiseFromTop) {
            return image.pixelColor(int(85 + r * std::sin(clockwiseFromTop)),
                                    int(85 - r * std::cos(clockwiseFromTop)));
        };
        const double pi = std::numbers::pi;
        // ±0.08 stays clear of the 0.015 gap at the top. With a total of 4, A covers 0–π/2, B
        // π/2–π and C π–2π, so each later sample sits mid-slice.
        QVERIFY2(near(onRing(0.08), red), qPrintable(onRing(0.08).name()));    // right of 12
        QVERIFY2(near(onRing(-0.08), blue), qPrintable(onRing(-0.08).name())); // left of 12
        QVERIFY(near(onRing(pi / 4), red));                                    // 1/4 share
        QVERIFY(near(onRing(3 * pi / 4), green));                              // next 1/4
        QVERIFY(near(onRing(3 * pi / 2), blue));                               // last 1/2
        // (85, 32) lies 53 from the centre, inside the inner edge at 85 − 27.2 = 57.8.
        QVERIFY(near(image.pixelColor(85, 32), Qt::white, 6)); // the hole inside the ring
    }

    void donutWithoutTotalIsAGreyRing()
    {
        Donut donut({{u"A"_s, 0, Qt::red}}, u"accounts"_s);
        donut.resize(500, donut.heightForWidth(500));
        auto *ring = donut.findChild<QWidget *>(u"donut-ring"_s);
        const QImage image = drawn(ring);
        const qreal r = (170 - 0.16 * 170) / 2;
        const QColor grey(0xE9, 0xEB, 0xF3);
        // With no total there are no arcs, so every sampled angle must show the grey ring colour.
        for (const double a : {0.0, 1.0, 2.5, 4.0, 5.5})
            QVERIFY(near(image.pixelColor(int(85 + r * std::sin(a)), int(85 - r * std::cos(a))),
                         grey, 8));
    }

    void donutRepaintsOnlyOnChange()
    {
        const QList<Slice> slices = {{u"A"_s, 3, Qt::blue}, {u"B"_s, 1, Qt::green}};
        Donut donut(slices, u"accounts"_s);
        donut.resize(500, donut.heightForWidth(500));
        auto *ring = donut.findChild<QWidget *>(u"donut-ring"_s);
        PaintCounter counter;
        ring->installEventFilter(&counter);
        donut.show();
        QVERIFY(QTest::qWaitForWindowExposed(&donut));
        QTRY_VERIFY(counter.count > 0);
        QTest::qWait(20);
        counter.count = 0;
        // Pointers to the legend rows are kept so the next check can tell whether they were
        // rebuilt.
        const auto rows = donut.findChildren<QWidget *>(u"legend-row"_s);
        donut.setSlices(slices);
        QCoreApplication::processEvents();
        // Equal slices cause no ring paint and keep the same row widgets.
        QCOMPARE(counter.count, 0);
        QCOMPARE(donut.findChildren<QWidget *>(u"legend-row"_s), rows); // legend kept
        donut.setSlices({{u"A"_s, 3, Qt::blue}, {u"B"_s, 2, Qt::green}});
        // A changed value must lead to a repaint; the check retries because the paint arrives
        // through the event loop.
        QTRY_VERIFY(counter.count > 0);
    }
};

// Supplies main, which creates the application object and runs each private slot as a test. The
// moc include is needed because the Q_OBJECT class is defined in this file.
QTEST_MAIN(TestCharts)
#include "tst_charts.moc"
