// Dashboard blocks: the layout rules (grid columns and widths, the column breakpoint, the meter
// fraction, chip texts, status labels and tones, the header wrap) as tables, and the real
// widgets laid out at given widths.
#include "brand.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/pill.h"
#include "widgets/dash.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// A plain widget of a given preferred height, standing in for a card or a panel.
QWidget *box(int height, QWidget *parent = nullptr)
{
    // The height is fixed so no layout can stretch or shrink it, while the width stays preferred;
    // the layout under test alone sets the width, and each box's height can be checked exactly in
    // the row and stack sums below.
    auto *w = new QWidget(parent);
    w->setMinimumHeight(height);
    w->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    w->setFixedHeight(height);
    return w;
}

// Lays `w` out at `width` (its own height for that width) without showing it.
void layOut(QWidget *w, int width)
{
    // A widget whose height depends on its width (a wrapping grid, columns, a header) is asked for
    // its height at this width; any other widget falls back to its size hint.
    const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
    // max(1, h) keeps the height at least 1 if the hint comes back zero or negative, as an invalid
    // size hint's height is -1.
    w->resize(width, std::max(1, h));
    // Without a show no layout request is delivered, so the layout is invalidated and activated
    // here to place the children at once; a widget without a layout gets only the resize.
    if (w->layout()) {
        w->layout()->invalidate();
        w->layout()->activate();
    }
}

} // namespace

// Each private slot is a test run by QTEST_MAIN; a slot ending in _data fills the table that the
// slot of the same name reads row by row through QFETCH. The first half checks the free layout
// functions on numbers alone, and the second builds the widgets and reads their geometry.
class TestDash : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so every widget below is built and measured after
    // Brand::apply has run on the application.
    void initTestCase() { Brand::apply(*qApp); }

    // ---- pure rules ----

    void kpiGrid_data()
    {
        // The rows fit a gap of 16 between cards and one more column for each further 230 of
        // width, capped by maxColumns. At 1200 there are 5 columns of (1200 − 4·16)/5 = 227.2, and
        // 460 is the first width with 2 columns, each (460 − 16)/2 = 222.
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<int>("columns");
        QTest::addColumn<qreal>("cardWidth");
        QTest::newRow("1200 max 5") << 1200.0 << 5 << 5 << 227.2;
        QTest::newRow("700 fits 3") << 700.0 << 5 << 3 << (700.0 - 32) / 3;
        QTest::newRow("200 one column") << 200.0 << 5 << 1 << 200.0;
        QTest::newRow("1400 capped at 5") << 1400.0 << 5 << 5 << 267.2;
        QTest::newRow("1400 capped at 4") << 1400.0 << 4 << 4 << 338.0;
        QTest::newRow("exactly 230") << 230.0 << 5 << 1 << 230.0;
        QTest::newRow("just under 460") << 459.0 << 5 << 1 << 459.0;
        QTest::newRow("exactly 460") << 460.0 << 5 << 2 << 222.0;
        // Zero width and a maxColumns of 0 still give one column, and a single column is as wide
        // as the whole width.
        QTest::newRow("zero width") << 0.0 << 5 << 1 << 0.0;
        QTest::newRow("max 0 counts as 1") << 1200.0 << 0 << 1 << 1200.0;
    }
    void kpiGrid()
    {
        QFETCH(qreal, width);
        QFETCH(int, maxColumns);
        QFETCH(int, columns);
        QFETCH(qreal, cardWidth);
        QCOMPARE(kpiColumns(width, maxColumns), columns);
        // The card width is a quotient, so it is compared within 1e-9 rather than exactly; on
        // failure the message prints the width that was returned.
        QVERIFY2(qAbs(kpiCardWidth(width, maxColumns) - cardWidth) < 1e-9,
                 qPrintable(QString::number(kpiCardWidth(width, maxColumns))));
    }

    void colsBreakpoint_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<bool>("sideBySide");
        // The switch to side by side happens at 1000 exactly, with no rounding: 999.5 still
        // stacks.
        QTest::newRow("999 stacks") << 999.0 << false;
        QTest::newRow("999.5 stacks") << 999.5 << false;
        QTest::newRow("1000 side by side") << 1000.0 << true;
        QTest::newRow("1600 side by side") << 1600.0 << true;
        QTest::newRow("300 stacks") << 300.0 << false;
    }
    void colsBreakpoint()
    {
        QFETCH(qreal, width);
        QFETCH(bool, sideBySide);
        QCOMPARE(colsSideBySide(width), sideBySide);
    }

    void colsWidths_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("flexes");
        QTest::addColumn<QList<qreal>>("widths");
        // Both flex rows share the width less 16 for each gap: 3:2 of 1016 − 16 = 1000 gives 600
        // and 400, and three equal columns of 1032 − 32 = 1000 give 333.33 each.
        QTest::newRow("3:2") << 1016.0 << 2 << QList<int>{3, 2} << QList<qreal>{600, 400};
        QTest::newRow("halves") << 1016.0 << 2 << QList<int>{} << QList<qreal>{500, 500};
        QTest::newRow("three equal")
            << 1032.0 << 3 << QList<int>{} << QList<qreal>{333.3333, 333.3333, 333.3333};
        // A flex list whose length differs from count is treated like no list at all, and the
        // width is shared equally.
        QTest::newRow("flexes of another length are ignored")
            << 1016.0 << 2 << QList<int>{3} << QList<qreal>{500, 500};
        QTest::newRow("single child takes all")
            << 1200.0 << 1 << QList<int>{} << QList<qreal>{1200};
    }
    void colsWidths()
    {
        QFETCH(qreal, width);
        QFETCH(int, count);
        QFETCH(QList<int>, flexes);
        QFETCH(QList<qreal>, widths);
        const QList<qreal> got = korvid::colsWidths(width, count, flexes);
        // The sizes are checked first, so the loop never reads past either list; widths match
        // within 1e-3 because thirds do not divide evenly.
        QCOMPARE(got.size(), widths.size());
        for (int i = 0; i < got.size(); ++i)
            QVERIFY2(qAbs(got[i] - widths[i]) < 1e-3, qPrintable(QString::number(got[i])));
    }

    void meterFraction_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<qint64>("max");
        QTest::addColumn<qreal>("fraction");
        // The fraction is value over max, held within 0..1: 12 of 30 is 0.4, and 120 of 100 is
        // held at 1. A max of 0 or below, or a negative value, gives 0.
        QTest::newRow("half") << qint64(5) << qint64(10) << 0.5;
        QTest::newRow("12 of 30") << qint64(12) << qint64(30) << 0.4;
        QTest::newRow("over the max is full") << qint64(120) << qint64(100) << 1.0;
        QTest::newRow("max 0 is empty") << qint64(5) << qint64(0) << 0.0;
        QTest::newRow("negative max is empty") << qint64(5) << qint64(-3) << 0.0;
        QTest::newRow("negative value is empty") << qint64(-3) << qint64(10) << 0.0;
        QTest::newRow("nothing") << qint64(0) << qint64(10) << 0.0;
        QTest::newRow("full") << qint64(30) << qint64(30) << 1.0;
    }
    void meterFraction()
    {
        QFETCH(qint64, value);
        QFETCH(qint64, max);
        QFETCH(qreal, fraction);
        QVERIFY(qAbs(korvid::meterFraction(value, max) - fraction) < 1e-12);
    }

    void rangeChipText_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // Only the exact key "today" becomes "Today"; every other key, "Today" included, is
        // upper-cased, so "7d" shows as "7D". An empty key gives an empty text.
        QTest::newRow("today") << u"today"_s << u"Today"_s;
        QTest::newRow("7d") << u"7d"_s << u"7D"_s;
        QTest::newRow("30d") << u"30d"_s << u"30D"_s;
        QTest::newRow("12m") << u"12m"_s << u"12M"_s;
        QTest::newRow("Today is not today") << u"Today"_s << u"TODAY"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void rangeChipText()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(korvid::rangeChipText(key), text);
    }

    void status_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<PillTone>("tone");
        // Exact lower-case words map to a fixed label and tone. Any other word keeps the neutral
        // tone and has every underscore turned into a space and its first letter capitalised, with
        // the rest unchanged: "draft_OK" becomes "Draft OK", and "_x" becomes " x". Matching is
        // case-sensitive, so "Approved" and "LIVE" stay neutral.
        QTest::newRow("approved") << u"approved"_s << u"Approved"_s << PillTone::good;
        QTest::newRow("active") << u"active"_s << u"Active"_s << PillTone::good;
        QTest::newRow("paid") << u"paid"_s << u"Paid"_s << PillTone::good;
        QTest::newRow("completed") << u"completed"_s << u"Completed"_s << PillTone::good;
        QTest::newRow("graded") << u"graded"_s << u"Graded"_s << PillTone::good;
        QTest::newRow("pending") << u"pending"_s << u"Pending"_s << PillTone::warn;
        QTest::newRow("info_requested")
            << u"info_requested"_s << u"More info asked"_s << PillTone::warn;
        QTest::newRow("scheduled") << u"scheduled"_s << u"Scheduled"_s << PillTone::warn;
        QTest::newRow("unpaid") << u"unpaid"_s << u"Unpaid"_s << PillTone::warn;
        QTest::newRow("rejected") << u"rejected"_s << u"Rejected"_s << PillTone::bad;
        QTest::newRow("suspended") << u"suspended"_s << u"Suspended"_s << PillTone::bad;
        QTest::newRow("cancelled") << u"cancelled"_s << u"Cancelled"_s << PillTone::bad;
        QTest::newRow("overdue") << u"overdue"_s << u"Overdue"_s << PillTone::bad;
        QTest::newRow("live") << u"live"_s << u"Live"_s << PillTone::info;
        QTest::newRow("in_review") << u"in_review"_s << u"In review"_s << PillTone::neutral;
        QTest::newRow("every underscore")
            << u"waiting_for_the_school"_s << u"Waiting for the school"_s << PillTone::neutral;
        QTest::newRow("rest left as it is") << u"draft_OK"_s << u"Draft OK"_s << PillTone::neutral;
        QTest::newRow("capital A is not approved")
            << u"Approved"_s << u"Approved"_s << PillTone::neutral;
        QTest::newRow("LIVE is not live") << u"LIVE"_s << u"LIVE"_s << PillTone::neutral;
        QTest::newRow("leading underscore") << u"_x"_s << u" x"_s << PillTone::neutral;
        QTest::newRow("empty") << QString() << QString() << PillTone::neutral;
    }
    void status()
    {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QFETCH(PillTone, tone);
        QCOMPARE(statusLabel(status), label);
        QCOMPARE(statusTone(status), tone);

        // The pill is made a child of a local row so its parent and its visibility relative to
        // that row can be checked; the row deletes it when the test ends.
        QWidget row;
        Pill *pill = statusPill(status, &row);
        QCOMPARE(pill->parentWidget(), &row);
        QCOMPARE(pill->label(), label);
        QCOMPARE(pill->tone(), tone);
        // An empty status word shows nothing at all, not an empty capsule.
        QCOMPARE(pill->isVisibleTo(&row), !label.isEmpty());
    }

    void headerWrap_data()
    {
        QTest::addColumn<int>("title");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("available");
        QTest::addColumn<bool>("wraps");
        // The actions wrap when title + actions + a gap of 16 exceed the room: 300 + 200 + 16 =
        // 516 fits in 516 but not in 515.
        QTest::newRow("room to spare") << 300 << 200 << 900 << false;
        QTest::newRow("exactly fits with the gap") << 300 << 200 << 516 << false;
        QTest::newRow("one pixel short") << 300 << 200 << 515 << true;
        QTest::newRow("narrow window") << 420 << 220 << 500 << true;
    }
    void headerWrap()
    {
        QFETCH(int, title);
        QFETCH(int, actions);
        QFETCH(int, available);
        QFETCH(bool, wraps);
        QCOMPARE(headerActionsWrap(title, actions, available), wraps);
    }

    void toneNames()
    {
        // Names are matched case-sensitively, and any unknown name such as "teal" or "Green" falls
        // back to slate, which is also the default tone.
        QCOMPARE(Tone::named(u"green"_s), Tone::green);
        QCOMPARE(Tone::named(u"violet"_s), Tone::violet);
        QCOMPARE(Tone::named(u"teal"_s), Tone::slate);
        QCOMPARE(Tone::named(u"Green"_s), Tone::slate);
        QCOMPARE(Tone(), Tone::slate);
    }

    // ---- widgets ----

    void kpiGridWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("maxColumns");
        QTest::addColumn<int>("cards");
        QTest::addColumn<int>("columns");
        // These are the widths and caps of the numeric table, now with real boxes. The column
        // count comes from kpiColumns, not from the number of cards, so 3 cards at 1400 still give
        // 5 columns and leave a short row.
        QTest::newRow("1200, 5 cards") << 1200 << 5 << 5 << 5;
        QTest::newRow("700, 5 cards") << 700 << 5 << 5 << 3;
        QTest::newRow("200, 3 cards") << 200 << 5 << 3 << 1;
        QTest::newRow("1400, 3 cards, max 5") << 1400 << 5 << 3 << 5;
        QTest::newRow("1400, 6 cards, max 4") << 1400 << 4 << 6 << 4;
    }
    void kpiGridWidths()
    {
        QFETCH(int, width);
        QFETCH(int, maxColumns);
        QFETCH(int, cards);
        QFETCH(int, columns);
        QList<QWidget *> boxes;
        // Each box is 10 taller than the one before (60, 70, …), so a row's height is set by its
        // last and tallest card, and the row tracking below must take the maximum.
        for (int i = 0; i < cards; ++i)
            boxes << box(60 + 10 * i);
        KpiGrid grid(boxes, maxColumns);
        layOut(&grid, width);
        QCOMPARE(grid.columns(), columns);

        const qreal expected = kpiCardWidth(width, maxColumns);
        // rowTop and rowHeight track the expected rows: a new row starts when the column returns
        // to 0, 16 below the tallest card of the row before. With 6 cards in 4 columns, the first
        // row is 90 high and the second starts at 106.
        int rowTop = 0;
        int rowHeight = 0;
        for (int i = 0; i < cards; ++i) {
            const QRect g = boxes[i]->geometry();
            const int col = i % columns;
            // Every card has the grid's card width, within the rounding of its edges.
            QVERIFY2(qAbs(g.width() - expected) <= 1.0,
                     qPrintable(u"card %1 is %2 wide"_s.arg(i).arg(g.width())));
            // Card i in column c starts at c·(card width + 16); at 700 with 3 columns that gives
            // 0, 238.67 and 477.33, and 1 pixel is allowed for rounding to whole pixels.
            QVERIFY2(qAbs(g.x() - col * (expected + 16)) <= 1.0,
                     qPrintable(u"card %1 at x %2"_s.arg(i).arg(g.x())));
            if (col == 0 && i > 0) {
                rowTop += rowHeight + 16;
                rowHeight = 0;
            }
            QCOMPARE(g.y(), rowTop);
            rowHeight = std::max(rowHeight, g.height());
        }
        // A full row ends exactly at the grid's right edge; a short row is left short.
        if (cards >= columns)
            QCOMPARE(boxes[columns - 1]->geometry().right(), width - 1);
        else
            QVERIFY(boxes[cards - 1]->geometry().right() < width - 100);
        // The grid is exactly as tall as its rows plus the gaps between them, with no margin under
        // the last row.
        QCOMPARE(grid.height(), rowTop + rowHeight);
    }

    void kpiGridWithRealCards()
    {
        QList<QWidget *> cards;
        for (int i = 0; i < 5; ++i)
            cards << new KpiCard(u"school_outlined"_s, Tone::blue, u"1,234"_s, u"Learners"_s,
                                 {u"12 new this week"_s});
        KpiGrid grid(cards, 5);
        // Five real cards at 1200 must get the same 227.2 width the plain boxes get, so a card's
        // own content does not widen its column.
        layOut(&grid, 1200);
        for (QWidget *card : cards) {
            QVERIFY(qAbs(card->width() - 227.2) <= 1.0);
            // The height floor is the sum 18 + 40 + 16 + 26 + 18 = 118; the check accepts taller
            // cards and fails any shorter one.
            QVERIFY(card->height() >= 18 + 40 + 16 + 26 + 18);
        }
    }

    void colsLayout()
    {
        QWidget *a = box(120);
        QWidget *b = box(80);
        Cols cols({a, b}, {3, 2});
        // At 999, one short of the breakpoint, the children stack at full width with a gap of 16:
        // b starts at 120 + 16 = 136, and the whole is 136 + 80 = 216 tall.
        layOut(&cols, 999);
        QVERIFY(!cols.sideBySide());
        QCOMPARE(a->geometry(), QRect(0, 0, 999, 120));
        QCOMPARE(b->geometry(), QRect(0, 136, 999, 80));
        QCOMPARE(cols.height(), 216);

        layOut(&cols, 1000);
        QVERIFY(cols.sideBySide());
        // (1000 - 16) shared 3 : 2 is 590.4 and 393.6; top-aligned, each at its own height.
        QCOMPARE(a->geometry(), QRect(0, 0, 590, 120));
        // b starts after a's 590 plus the gap of 16 and takes the remaining 394, so the two
        // rounded widths still end at the right edge; the height of 120 is that of the taller
        // child.
        QCOMPARE(b->geometry(), QRect(606, 0, 394, 80));
        QCOMPARE(cols.height(), 120);
    }

    void colsSingleChildTakesFullWidth()
    {
        QWidget *a = box(50);
        Cols cols({a});
        // With one child there is no gap to take off, so it gets the whole 1200.
        layOut(&cols, 1200);
        QCOMPARE(a->geometry(), QRect(0, 0, 1200, 50));
    }

    void kpiCardTap()
    {
        int taps = 0;
        // The seventh argument is the tap callback; the sixth, the change, is left out with
        // std::nullopt.
        KpiCard card(u"group_outlined"_s, Tone::green, u"42"_s, u"Teachers"_s, {}, std::nullopt,
                     [&] { ++taps; });
        // The card is never shown, so it is sized by hand to its height at a width of 240 before
        // the click lands inside it.
        card.resize(240, card.heightForWidth(240));
        QVERIFY(card.clickable());
        // A left click and Return on the focused card each count as one tap.
        QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(120, 40));
        QCOMPARE(taps, 1);
        card.setFocus();
        QTest::keyClick(&card, Qt::Key_Return);
        QCOMPARE(taps, 2);

        // Without a callback the card reports itself as not clickable and keeps the arrow cursor.
        KpiCard still(u"group_outlined"_s, Tone::green, u"42"_s, u"Teachers"_s);
        QVERIFY(!still.clickable());
        QCOMPARE(still.cursor().shape(), Qt::ArrowCursor);
    }

    void kpiCardChange_data()
    {
        QTest::addColumn<QJsonObject>("change");
        QTest::addColumn<ChangeChip::Direction>("dir");
        QTest::addColumn<QString>("text");
        // The change object's "dir" picks the arrow and its "text" the words. A missing dir gives
        // no arrow, and a number in "text" is shown as its decimal digits.
        QTest::newRow("up") << QJsonObject{{u"dir"_s, u"up"_s}, {u"text"_s, u"+12%"_s}}
                            << ChangeChip::Direction::up << u"+12%"_s;
        QTest::newRow("down") << QJsonObject{{u"dir"_s, u"down"_s}, {u"text"_s, u"-3"_s}}
                              << ChangeChip::Direction::down << u"-3"_s;
        QTest::newRow("dir missing") << QJsonObject{{u"text"_s, u"same as last week"_s}}
                                     << ChangeChip::Direction::none << u"same as last week"_s;
        QTest::newRow("number as text") << QJsonObject{{u"dir"_s, u"up"_s}, {u"text"_s, 5}}
                                        << ChangeChip::Direction::up << u"5"_s;
    }
    void kpiCardChange()
    {
        QFETCH(QJsonObject, change);
        QFETCH(ChangeChip::Direction, dir);
        QFETCH(QString, text);
        KpiCard card(u"insights_outlined"_s, Tone::slate, u"7"_s, u"Label"_s, {}, change);
        // The chip is found by its object name, so renaming it inside the card breaks this lookup.
        auto *chip = card.findChild<ChangeChip *>(u"kpi-change"_s);
        QVERIFY(chip);
        QCOMPARE(chip->dir(), dir);
        QCOMPARE(chip->text(), text);

        KpiCard none(u"insights_outlined"_s, Tone::slate, u"7"_s, u"Label"_s);
        // Without a change object the card creates no chip at all, not an empty one.
        QVERIFY(!none.findChild<ChangeChip *>());
    }

    // A label too long for three lines of its card ends with "…": the card keeps the height of
    // its neighbours, and the whole label is its tooltip and in the card's name.
    void kpiCardLongLabel()
    {
        const QString label = u"Students who handed in every assignment of the term on time, "
                              "in every class and every subject of the school"_s;
        // The card sits in a shown window so its label is laid out at a real width (260 less the
        // layout's margins) before its lines are counted.
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new KpiCard(u"insights_outlined"_s, Tone::amber, u"3"_s, label);
        layout->addWidget(card);
        window.resize(260, 400);
        window.show();
        // processEvents lets the layout and resize events queued by show run, so the label has its
        // final contents rect.
        QCoreApplication::processEvents();
        auto *shown = card->findChild<ElidedLabel *>(u"kpi-label"_s);
        QVERIFY(shown);
        QCOMPARE(shown->text(), label);
        // lines() breaks the full text at the label's current width. Three lines with a trailing
        // "…" mean the text was cut, while text() still returns the whole label.
        const QStringList lines = shown->lines(shown->contentsRect().width());
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(shown->isElided());
        QCOMPARE(shown->toolTip(), label);
        QVERIFY(card->accessibleName().endsWith(label));
    }

    // A change chip given less room than its text needs is drawn smaller, never below
    // ChangeChip::minScale, and then ends its text with "…" (all of it in the tooltip); given
    // more, it stands against its right edge. Whatever the room, it paints inside itself, in
    // type that can be read.
    void changeChipFits_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("share"); // of its own width that it is given
        QTest::addColumn<bool>("smaller");
        QTest::addColumn<bool>("elided");
        // lengthy fits in a little less than its natural width by shrinking alone; endless, five
        // copies of a long phrase, cannot fit in a tenth of its width at any scale.
        const QString lengthy = u"+1,234,567 since last term"_s;
        const QString endless = QString(u"Oluwadamilarechukwuemeka and a long tail "_s).repeated(5);
        QTest::newRow("its own width") << u"up"_s << u"+12%"_s << 1.0 << false << false;
        QTest::newRow("twice its width") << u"down"_s << u"-4%"_s << 2.0 << false << false;
        QTest::newRow("a little short") << u"up"_s << lengthy << 0.9 << true << false;
        // The 0.81 and 0.79 rows sit on either side of the point where shrinking stops being
        // enough and the text must also be cut.
        QTest::newRow("just within the smallest") << u"up"_s << lengthy << 0.81 << true << false;
        QTest::newRow("just past the smallest") << u"up"_s << lengthy << 0.79 << true << true;
        QTest::newRow("far too short") << u"down"_s << endless << 0.1 << true << true;
        QTest::newRow("no arrow, far too short") << u""_s << endless << 0.1 << true << true;
    }
    void changeChipFits()
    {
        QFETCH(QString, dir);
        QFETCH(QString, text);
        QFETCH(qreal, share);
        QFETCH(bool, smaller);
        QFETCH(bool, elided);

        QWidget window;
        // A white window background makes every non-white pixel in the grab part of a chip, which
        // the ink scan below depends on.
        window.setAutoFillBackground(true);
        QPalette white = window.palette();
        white.setColor(QPalette::Window, Qt::white);
        window.setPalette(white);
        auto *chip = new ChangeChip(dir, text, &window);
        const QSize natural = chip->sizeHint();
        // The width is never below the chip's minimum size hint, so a share of 0.1 can still give
        // more than a tenth of the natural width.
        const int width =
            std::max(chip->minimumSizeHint().width(), qRound(natural.width() * share));
        chip->setGeometry(20, 20, width, natural.height());
        // What it shows, at full size, for the height of the type.
        auto *full = new ChangeChip(dir, chip->shownText(), &window);
        // The second chip sits 40 below the first chip's row, so the two scans below never mix
        // their pixels.
        full->setGeometry(20, natural.height() + 60, full->sizeHint().width(), natural.height());
        window.resize(std::max(width, full->width()) + 40, 2 * natural.height() + 80);
        window.show();
        // Waiting for the window to be exposed makes sure it has painted before the chip's shown
        // scale and text are read and the window is grabbed.
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(chip->shownScale() < 1, smaller);
        QVERIFY(chip->shownScale() >= ChangeChip::minScale);
        QCOMPARE(chip->shownText() != text, elided);
        QCOMPARE(chip->shownText().endsWith(u'…'), elided);
        QCOMPARE(chip->toolTip(), elided ? text : QString());
        QCOMPARE(chip->text(), text);

        // What is painted: inside the chip, against its right edge, in type at least as large
        // as the smallest scale makes it.
        const QImage shot = window.grab().toImage();
        const qreal ratio = shot.devicePixelRatio();
        // Scans the device-pixel rows between top and bottom, given in logical pixels, and returns
        // the bounding rect of every non-white pixel; ratio converts to the grab's pixel grid on
        // high-density screens.
        auto painted = [&](int top, int bottom) {
            QRect ink;
            for (int y = int(top * ratio); y < int(bottom * ratio); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    if (shot.pixel(x, y) != qRgb(255, 255, 255))
                        ink |= QRect(x, y, 1, 1);
                }
            }
            return ink;
        };
        // The first band holds the tested chip, drawn from 20. The second runs from 40 below that
        // chip's height to the bottom, where the reference chip is.
        const QRect ink = painted(0, natural.height() + 40);
        const QRect fullInk = painted(natural.height() + 40, window.height());
        // The chip's rect is scaled to device pixels, the same grid the ink is measured in.
        const QRect box(chip->geometry().topLeft() * ratio, chip->size() * ratio);
        QVERIFY2(box.contains(ink), qPrintable(u"painted %1,%2 %3x%4"_s.arg(ink.x())
                                                   .arg(ink.y())
                                                   .arg(ink.width())
                                                   .arg(ink.height())));
        // Ink that reaches within 2 logical pixels of the right edge means the text is
        // right-aligned; with a share above 1 the ink must also start past the first third, so the
        // text is not drawn from the left.
        QVERIFY(ink.right() >= box.right() - 2 * ratio);
        if (share > 1)
            QVERIFY(ink.left() > box.left() + box.width() / 3);
        // The painted height may fall 0.1 below minScale times the full-size height, which leaves
        // room for glyph edges being rounded to pixels.
        QVERIFY2(ink.height() >= (ChangeChip::minScale - 0.1) * fullInk.height(),
                 qPrintable(u"%1 against %2"_s.arg(ink.height()).arg(fullInk.height())));
    }

    // In a card too narrow for its badge and the whole chip, the chip takes the room that is
    // left, no more.
    void kpiCardLongChange()
    {
        // The text is far longer than the room a card 200 wide leaves beside its badge.
        const QJsonObject change{{u"dir"_s, u"up"_s},
                                 {u"text"_s, u"+1,239 new in this period and a long tail"_s}};
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *card = new KpiCard(u"insights_outlined"_s, Tone::green, u"12,497"_s, u"Learners"_s,
                                 {}, change);
        layout->addWidget(card);
        window.resize(200, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *chip = card->findChild<ChangeChip *>(u"kpi-change"_s);
        QVERIFY(chip && chip->isVisible());
        auto *badge = card->findChild<QWidget *>(u"kpi-badge"_s);
        QVERIFY(badge);
        // The chip starts right of the badge and ends within the card's contents; it is elided,
        // with the full text as its tooltip.
        QVERIFY(chip->x() > badge->geometry().right());
        QVERIFY(chip->geometry().right() <= card->contentsRect().right());
        QVERIFY(chip->shownText().endsWith(u'…'));
        QCOMPARE(chip->toolTip(), change.value(u"text"_s).toString());
    }

    void kpiCardNotes()
    {
        KpiCard card(u"insights_outlined"_s, Tone::amber, u"3"_s, u"Waiting for review"_s,
                     {u"2 schools and organisations"_s, u"1 educators"_s});
        // The notes share one object name, and findChildren returns them in creation order, which
        // matches the order in which they were given.
        const auto notes = card.findChildren<ElidedLabel *>(u"kpi-note"_s);
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0]->text(), u"2 schools and organisations"_s);
        QCOMPARE(notes[1]->text(), u"1 educators"_s);
    }

    void meterRow()
    {
        MeterRow over(u"Grade 7"_s, 120, 100, std::nullopt, Qt::blue);
        // The fraction follows meterFraction, but the figure shows the raw value: 120 of 100 is
        // full and still reads 120.
        QCOMPARE(over.fraction(), 1.0);
        QCOMPARE(over.figure(), u"120"_s); // the figure is never clamped

        MeterRow empty(u"Grade 8"_s, 5, 0, std::nullopt, Qt::blue);
        QCOMPARE(empty.fraction(), 0.0);
        QCOMPARE(empty.figure(), u"5"_s);

        MeterRow big(u"All"_s, 250000, 300000, std::nullopt, Qt::blue);
        // Large values are abbreviated, so 250000 shows as 250K.
        QCOMPARE(big.figure(), u"250K"_s);

        MeterRow given(u"Attendance"_s, 92, 100, u"92%"_s, Qt::blue, new QLabel(u"x"_s));
        // A figure text passed in replaces the computed one.
        QCOMPARE(given.figure(), u"92%"_s);
    }

    void rangeChips()
    {
        QStringList picked;
        // The second string of each pair is not what a chip shows: the buttons read rangeChipText
        // of the key, so "Last 7 days" appears as "7D".
        const RangeChips::Ranges ranges = {
            {u"today"_s, u"Today"_s}, {u"7d"_s, u"Last 7 days"_s}, {u"30d"_s, u"Last 30 days"_s}};
        // The callback gets the key of each clicked chip, in the order of the clicks.
        RangeChips chips(ranges, u"7d"_s, [&](const QString &key) { picked << key; });
        layOut(&chips, 600);
        const auto buttons = chips.findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(buttons[0]->text(), u"Today"_s);
        QCOMPARE(buttons[1]->text(), u"7D"_s);
        QCOMPARE(buttons[2]->text(), u"30D"_s);
        // In map order, left to right, 6 apart.
        QCOMPARE(buttons[1]->x(), buttons[0]->geometry().right() + 1 + 6);
        QCOMPARE(buttons[2]->x(), buttons[1]->geometry().right() + 1 + 6);

        QTest::mouseClick(buttons[2], Qt::LeftButton);
        QTest::mouseClick(buttons[1], Qt::LeftButton); // the selected chip calls too
        QCOMPARE(picked, (QStringList{u"30d"_s, u"7d"_s}));

        // Too narrow for one row: the chips wrap, 6 apart vertically.
        layOut(&chips, buttons[0]->width() + 10);
        // At the width of the first chip plus 10 there is no room for a second chip beside the
        // first, so the second starts a new row at x 0.
        QCOMPARE(buttons[1]->x(), 0);
        QCOMPARE(buttons[1]->y(), buttons[0]->geometry().bottom() + 1 + 6);
    }

    void panel()
    {
        // A panel with a subtitle pads its body by 22 on the left and right and by 20 below; at
        // 500 the body is 456 wide, and the panel ends 20 under it.
        auto *body = box(40);
        Panel padded(u"Learners by class"_s, u"Largest first"_s, body);
        layOut(&padded, 500);
        auto *title = padded.findChild<QLabel *>(u"panel-title"_s);
        QVERIFY(title);
        // The title is shown upper-cased.
        QCOMPARE(title->text(), u"LEARNERS BY CLASS"_s);
        QVERIFY(padded.findChild<QLabel *>(u"panel-subtitle"_s));
        QCOMPARE(body->x(), 22);
        QCOMPARE(body->width(), 500 - 44);
        QCOMPARE(padded.height(), body->geometry().bottom() + 1 + 20);

        auto *rows = box(40);
        // The fifth argument, false, makes the body flush, with no side or bottom padding; the
        // subtitle is left out with std::nullopt.
        Panel flush(u"Work to mark"_s, std::nullopt, rows, nullptr, false);
        layOut(&flush, 500);
        QVERIFY(!flush.findChild<QLabel *>(u"panel-subtitle"_s));
        QCOMPARE(rows->x(), 0);
        QCOMPARE(rows->width(), 500);
        QCOMPARE(flush.height(), rows->geometry().bottom() + 1);
        // Padded bodies start 16 below the header, flush ones 10.
        auto *sub = padded.findChild<QLabel *>(u"panel-subtitle"_s);
        QCOMPARE(body->y(), sub->geometry().bottom() + 1 + 16);
        auto *flushTitle = flush.findChild<QLabel *>(u"panel-title"_s);
        // The header keeps its left inset of 22 and top inset of 20 even when the body is flush.
        QCOMPARE(flushTitle->y(), 20);
        QCOMPARE(flushTitle->x(), 22);
        QCOMPARE(rows->y(), flushTitle->geometry().bottom() + 1 + 10);
    }

    void panelAction()
    {
        int clicks = 0;
        // textAction builds a widget whose clicks call the given function; it is passed as the
        // panel's fourth argument.
        auto *action = Panel::textAction(u"View all"_s, [&] { ++clicks; });
        Panel panel(u"Latest"_s, std::nullopt, box(30), action);
        layOut(&panel, 600);
        // The action's right edge is 18 in from the panel's right, at the same top of 20 as the
        // title.
        QCOMPARE(action->geometry().right(), 600 - 18 - 1);
        QCOMPARE(action->y(), 20);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(clicks, 1);
    }

    void dashHeaderWraps()
    {
        auto *button = new QPushButton(u"Manage on the website"_s);
        DashHeader header(u"Good morning, Ada"_s, u"Here's how Hillside is doing."_s, {button});
        layOut(&header, 1200);
        // At 1200 the title block and one button fit side by side, so the actions stay at the
        // right edge; 1199 is the last pixel of 1200.
        QVERIFY(!header.actionsWrapped());
        auto *block = header.findChild<QWidget *>(u"dash-title-block"_s);
        auto *actions = header.findChild<QWidget *>(u"dash-actions"_s);
        QVERIFY(block && actions);
        QCOMPARE(actions->geometry().right(), 1199);
        // The actions are centred in the header's height less its bottom padding of 22.
        QCOMPARE(actions->y(), (header.height() - 22 - actions->height()) / 2);

        // At 360 the same header wraps: the actions move under the title block at x 0, 12 below
        // it, and the header ends 22 below them.
        layOut(&header, 360);
        QVERIFY(header.actionsWrapped());
        QCOMPARE(actions->x(), 0);
        QCOMPARE(actions->y(), block->geometry().bottom() + 1 + 12);
        QCOMPARE(header.height(), actions->geometry().bottom() + 1 + 22);
    }

    void dashHeaderWithoutActions()
    {
        // Without actions the header creates no actions row, so nothing wraps, even at 300.
        DashHeader header(u"Schools and organisations"_s, u"Approve new schools."_s);
        layOut(&header, 300);
        QVERIFY(!header.actionsWrapped());
        QVERIFY(!header.findChild<QWidget *>(u"dash-actions"_s));
        QCOMPARE(header.findChild<QLabel *>(u"dash-title"_s)->text(),
                 u"Schools and organisations"_s);
    }

    void dashBodyColumn()
    {
        auto *child = box(100);
        DashBody body({child});
        body.resize(2000, 900);
        // The body is shown and waited on because its layout runs through events after the show;
        // QTRY_COMPARE retries until that layout has run.
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        // The content column is at most 1440 wide and centred; the child fills it.
        QTRY_COMPARE(child->width(), 1440);
        const QPoint at = child->mapTo(&body, QPoint(0, 0));
        // The child may be up to 8 off the exact centre, (2000 − 1440)/2 = 280.
        QVERIFY2(qAbs(at.x() - (2000 - 1440) / 2) <= 8, qPrintable(QString::number(at.x())));
        // The column starts 28 below the top of the body.
        QCOMPARE(at.y(), 28);

        body.resize(800, 600);
        // At 800 the column is narrower than 1440, so the side margin of 32 applies; the child may
        // be up to 20 narrower than 800 − 64 = 736.
        QTRY_COMPARE(child->mapTo(&body, QPoint(0, 0)).x(), 32);
        QVERIFY(child->width() <= 800 - 64);
        QVERIFY(child->width() >= 800 - 64 - 20); // a scroll bar may take its share
    }

    void dashBodySpacing()
    {
        auto *a = box(50);
        auto *b = box(50);
        DashBody body({a, b});
        body.resize(900, 700);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        // Children are spaced 18 apart: b's top is 18 past a's last row of pixels.
        QTRY_COMPARE(b->y() - a->geometry().bottom() - 1, 18);
    }

    void dashBodyRefresh()
    {
        int runs = 0;
        // The refresh callback is a QCoro coroutine that counts its runs and finishes at once.
        DashBody body({box(50)}, [&]() -> QCoro::Task<> {
            ++runs;
            co_return;
        });
        body.resize(900, 700);
        body.show();
        QVERIFY(QTest::qWaitForWindowExposed(&body));
        // The spy is set up before refresh so it catches the single refreshFinished emission.
        QSignalSpy finished(body.page(), &PageBody::refreshFinished);
        // waitFor runs the event loop until the refresh task completes, so the checks below see
        // its end.
        QCoro::waitFor(body.page()->refresh());
        QCOMPARE(runs, 1);
        QCOMPARE(finished.size(), 1);
    }

    void emptyNote()
    {
        EmptyNote note(u"All caught up. Nothing waiting to be marked."_s, u"task_alt"_s);
        // The icon sits 26 from the top and is 30 by 30; the text starts 8 below it, and the note
        // ends 26 under the text.
        layOut(&note, 400);
        auto *text = note.findChild<QLabel *>(u"empty-text"_s);
        auto *icon = note.findChild<QWidget *>(u"empty-icon"_s);
        QVERIFY(text && icon);
        QCOMPARE(text->text(), u"All caught up. Nothing waiting to be marked."_s);
        QCOMPARE(icon->y(), 26);
        QCOMPARE(icon->size(), QSize(30, 30));
        QCOMPARE(text->y(), 26 + 30 + 8);
        QCOMPARE(note.height(), text->geometry().bottom() + 1 + 26);
    }
};

QTEST_MAIN(TestDash)
#include "tst_dash.moc"
