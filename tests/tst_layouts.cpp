// The shared layouts: FlowLayout's wrapping as a table of widths, ElidedLabel's lines,
// ellipsis, height and tooltip, and an editor growing with its text.
#include "brand.h"
#include "ui/layouts.h"
#include "ui/text.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <memory>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// A box of a fixed preferred size.
class Box : public QWidget {
public:
    explicit Box(QSize size)
        : m_size(size)
    {
    }
    // Returning a fixed size, whatever the style or font, lets the flow tables give exact pixel
    // positions.
    QSize sizeHint() const override { return m_size; }

private:
    // Set once in the constructor and never changed.
    QSize m_size;
};

} // namespace

class TestLayouts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so every test sees the application as Brand::apply leaves
    // it; the empty style sheet row of editorGrowsWithText relies on this as "the application's
    // style".
    void initTestCase() { Brand::apply(*qApp); }

    void flowWraps_data();
    void flowWraps();
    void flowSkipsHiddenItems();

    void elidedLines_data();
    void elidedLines();
    void elidedHeightAndTooltip();
    void elidedFollowsChanges_data();
    void elidedFollowsChanges();

    void editorGrowsWithText_data();
    void editorGrowsWithText();

    void figureShrinksToFit_data();
    void figureShrinksToFit();

    void wrapBreaksLongWords_data();
    void wrapBreaksLongWords();
    void selectableTextWraps_data();
    void selectableTextWraps();
};

// Each row gives a width, the geometry each box must get, and the height heightForWidth must
// report. All three boxes on one line take 100 + 8 + 80 + 8 + 120 = 316 px, and the line is as
// tall as its tallest box, 40.
void TestLayouts::flowWraps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("places");
    QTest::addColumn<int>("height");
    // Boxes 100 x 30, 80 x 20 and 120 x 40, 8 apart across and 6 down.
    QTest::newRow("all on one line")
        << 400 << QList<QRect>{{0, 0, 100, 30}, {108, 0, 80, 20}, {196, 0, 120, 40}} << 40;
    // At 316 px the third box ends exactly at the right edge (196 + 120), so it stays on the first
    // line.
    QTest::newRow("exactly fits") << 316
                                  << QList<QRect>{{0, 0, 100, 30},
                                                  {108, 0, 80, 20},
                                                  {196, 0, 120, 40}}
                                  << 40;
    // At 315 px, 196 + 120 is one pixel too many, so the third box starts a new line. That line
    // sits 30 (the first line's tallest box) + 6 down, at 36, and the total is 36 + 40 = 76.
    QTest::newRow("one short: the last wraps")
        << 315 << QList<QRect>{{0, 0, 100, 30}, {108, 0, 80, 20}, {0, 36, 120, 40}} << 76;
    // At 150 px, 100 + 8 + 80 = 188 does not fit, so each box gets its own line. The rows go 0, 30
    // + 6 = 36, then 36 + 20 + 6 = 62, for a total of 62 + 40 = 102.
    QTest::newRow("one per line") << 150
                                  << QList<QRect>{{0, 0, 100, 30},
                                                  {0, 36, 80, 20},
                                                  {0, 62, 120, 40}}
                                  << 102;
    // A box wider than the whole width keeps its height and is cut to 90 px. The 80 px box is left
    // as it is.
    QTest::newRow("narrower than a box: cut to the width")
        << 90 << QList<QRect>{{0, 0, 90, 30}, {0, 36, 80, 20}, {0, 62, 90, 40}} << 102;
}

// The layout is asked for its height first and then placed at that height. Each box's geometry
// must match the table row for row.
void TestLayouts::flowWraps()
{
    QFETCH(int, width);
    QFETCH(QList<QRect>, places);
    QFETCH(int, height);
    QWidget host;
    // The 8 and 6 are the across and down gaps that the table's numbers assume.
    auto *flow = new FlowLayout(8, 6, &host);
    // Made without a parent; adding them to a layout on host makes them children of host, which
    // deletes them.
    QList<QWidget *> boxes{new Box({100, 30}), new Box({80, 20}), new Box({120, 40})};
    for (QWidget *box : boxes)
        flow->addWidget(box);
    QCOMPARE(flow->heightForWidth(width), height);
    flow->setGeometry(QRect(0, 0, width, height));
    for (int i = 0; i < boxes.size(); ++i)
        QCOMPARE(boxes[i]->geometry(), places[i]);
    // The preferred size is always the one-line size, whatever width the layout was just given.
    QCOMPARE(flow->sizeHint(), QSize(316, 40)); // all on one line
}

// A hidden item takes neither room nor a gap, so the third box moves into the second box's place
// at 100 + 8 = 108.
void TestLayouts::flowSkipsHiddenItems()
{
    QWidget host;
    auto *flow = new FlowLayout(8, 6, &host);
    auto *a = new Box({100, 30});
    auto *hidden = new Box({80, 20});
    auto *c = new Box({120, 40});
    flow->addWidget(a);
    flow->addWidget(hidden);
    flow->addWidget(c);
    // Hidden after it was added, so the layout must leave it out when it runs, not only when items
    // are added.
    hidden->hide();
    host.resize(400, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // QTRY because the layout is applied through the event loop after the window is shown.
    QTRY_COMPARE(c->geometry(), QRect(108, 0, 120, 40));
}

// The width is counted in widths of "x" so the rows hold whatever the body font measures. words is
// forty "word " joined, less the trailing space.
void TestLayouts::elidedLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxLines");
    QTest::addColumn<int>("widthInChars"); // the width, in widths of "x"
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("elided");
    const QString words = QString(u"word "_s).repeated(40).trimmed(); // 199 characters
    QTest::newRow("short, one line") << u"Essay"_s << 1 << 40 << 1 << false;
    QTest::newRow("long, one line") << words << 1 << 40 << 1 << true;
    // With one line, the break counts as a space and "First Second" fits, so there is no ellipsis.
    QTest::newRow("break read as a space on one line")
        << u"First\nSecond"_s << 1 << 40 << 1 << false;
    QTest::newRow("long, two lines") << words << 2 << 40 << 2 << true;
    QTest::newRow("long, enough lines") << words << 20 << 60 << 4 << false;
    QTest::newRow("break starts a line") << u"First\nSecond"_s << 3 << 40 << 2 << false;
    // Four lines of text but only three allowed: the third line is the last one shown and carries
    // the ellipsis.
    QTest::newRow("breaks beyond the lines") << u"a\nb\nc\nd"_s << 3 << 40 << 3 << true;
    // Empty text shows no lines at all, and is not counted as elided.
    QTest::newRow("empty") << QString() << 2 << 40 << 0 << false;
}

// Checks how many lines are shown, whether the label reports itself elided, that each line fits
// the width, and that an ellipsis ends the last line exactly when the label is elided.
void TestLayouts::elidedLines()
{
    QFETCH(QString, text);
    QFETCH(int, maxLines);
    QFETCH(int, widthInChars);
    QFETCH(int, lines);
    QFETCH(bool, elided);
    // The arguments are the text, font, colour and the most lines to show.
    ElidedLabel label(text, Brand::font(Brand::Type::body), Brand::bodyText, maxLines);
    const int width = QFontMetrics(label.font()).horizontalAdvance(u'x') * widthInChars;
    // The label is sized to the height it asks for at this width, as a layout would do.
    label.resize(width, label.heightForWidth(width));
    const QStringList shown = label.lines(width);
    QCOMPARE(shown.size(), lines);
    QCOMPARE(label.isElided(), elided);
    for (const QString &line : shown)
        QVERIFY(QFontMetrics(label.font()).horizontalAdvance(line) <= width);
    if (!shown.isEmpty())
        QCOMPARE(shown.last().endsWith(u"…"_s), elided);
}

// The height follows the lines actually used, up to the maximum. The tooltip carries the whole
// text only while it is cut. The accessible name always holds the whole text.
void TestLayouts::elidedHeightAndTooltip()
{
    const QString words = QString(u"Fractions and decimals "_s).repeated(12).trimmed();
    ElidedLabel label(words, Brand::font(Brand::Type::listSubtitle), Brand::muted, 2);
    const int line = QFontMetrics(label.font()).lineSpacing();
    // At 4000 px the text fits on one line, so the label asks for one line, not its two-line
    // maximum.
    QCOMPARE(label.heightForWidth(4000), line); // fits on one line
    QCOMPARE(label.heightForWidth(200), 2 * line);
    label.resize(4000, line);
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));
    QTRY_VERIFY(label.toolTip().isEmpty());
    label.resize(200, 2 * line);
    QTRY_COMPARE(label.toolTip(), words); // cut: the whole text in the tooltip
    QCOMPARE(label.accessibleName(), words);
    label.setText(u"Short"_s);
    // "Short" fits at 200 px, and setText clears the tooltip at once, without waiting.
    QVERIFY(label.toolTip().isEmpty());
    QCOMPARE(label.accessibleName(), u"Short"_s);
    // The text is also readable as the Qt property "text".
    QCOMPARE(label.property("text").toString(), u"Short"_s);
}

// The lines of a width are kept between calls: every change that moves them must show at once,
// at the same width.
void TestLayouts::elidedFollowsChanges_data()
{
    // Each number picks a case in the switch of elidedFollowsChanges.
    QTest::addColumn<int>("change");
    QTest::newRow("text") << 0;
    QTest::newRow("more lines") << 1;
    QTest::newRow("cut in the middle") << 2;
    QTest::newRow("larger font") << 3;
}

// lines(width) is called once before the change so the label holds the lines for this width. A
// fresh label given the same change has nothing held, so the two must agree afterwards.
void TestLayouts::elidedFollowsChanges()
{
    QFETCH(int, change);
    const QString text = u"alpha beta gamma delta epsilon zeta eta theta"_s;
    ElidedLabel label(text, Brand::font(Brand::Type::body), Brand::bodyText, 1);
    // Only "alpha beta gamma" fits across, so the one allowed line must be cut.
    const int width = QFontMetrics(label.font()).horizontalAdvance(u"alpha beta gamma"_s);
    const QStringList before = label.lines(width);
    QCOMPARE(before.size(), 1);
    // 0x2026 is the Unicode horizontal ellipsis.
    QVERIFY(before.first().endsWith(QChar(0x2026)));
    // What a fresh label with the same settings shows: the kept lines must match it.
    ElidedLabel fresh(text, Brand::font(Brand::Type::body), Brand::bodyText, 1);
    switch (change) {
    case 0:
        label.setText(u"three"_s);
        fresh.setText(u"three"_s);
        break;
    case 1:
        label.setMaxLines(3);
        fresh.setMaxLines(3);
        break;
    case 2:
        label.setElideMode(Qt::ElideMiddle);
        fresh.setElideMode(Qt::ElideMiddle);
        break;
    case 3: {
        QFont larger = label.font();
        // A font is set either in pixels or in points, and pixelSize() is -1 for a point-sized
        // font, so whichever is set gets doubled.
        if (larger.pixelSize() > 0)
            larger.setPixelSize(larger.pixelSize() * 2);
        else
            larger.setPointSizeF(larger.pointSizeF() * 2);
        label.setFont(larger);
        fresh.setFont(larger);
        break;
    }
    }
    const QStringList after = label.lines(width);
    QCOMPARE(after, fresh.lines(width));
    // The change must really move the lines; otherwise stale lines would still match the fresh
    // label.
    QVERIFY(after != before);
}

void TestLayouts::editorGrowsWithText_data()
{
    QTest::addColumn<QString>("styleSheet");
    QTest::newRow("the application's style") << QString();
    // The border and padding take height away from the text, and the editor's growth must still
    // leave room for its lines.
    QTest::newRow("a thick border and padding")
        << u"QPlainTextEdit { border: 3px solid red; padding: 7px; }"_s;
}

void TestLayouts::editorGrowsWithText()
{
    QFETCH(QString, styleSheet);
    QPlainTextEdit editor;
    editor.setStyleSheet(styleSheet);
    editor.resize(300, 100);
    // The 2 and 5 are the fewest and most lines the editor shows, as the cases below trace.
    growWithText(&editor, 2, 5);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int line = QFontMetrics(editor.font()).lineSpacing();
    // Lines typed -> lines shown: never fewer than two, never a scroll bar below five.
    const QList<std::pair<int, int>> cases{{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {6, 5}, {9, 5}};
    for (const auto &[typed, shown] : cases) {
        QStringList lines;
        for (int n = 0; n < typed; ++n)
            lines << u"line %1"_s.arg(n + 1);
        editor.setPlainText(lines.join(u'\n'));
        const QString row = u"%1 lines typed"_s.arg(typed);
        // The height left for lines is the viewport minus the document margin above and below.
        const auto room = [&] {
            return editor.viewport()->height() - 2 * int(editor.document()->documentMargin());
        };
        // For example, with 3 lines typed the room must be at least 3 lines and less than 4.
        QTRY_VERIFY2(room() >= shown * line && room() < (shown + 1) * line, qPrintable(row));
        // The scroll bar has a range only once more than five lines are typed.
        QTRY_VERIFY2((editor.verticalScrollBar()->maximum() > 0) == (typed > 5), qPrintable(row));
    }
    // A larger font is followed.
    editor.setPlainText({});
    QFont big = editor.font();
    big.setPointSize(big.pointSize() * 2);
    editor.setFont(big);
    const int bigLine = QFontMetrics(big).lineSpacing();
    // Empty text still needs two lines, now at the doubled font.
    QTRY_VERIFY(editor.viewport()->height() >= 2 * bigLine);
}

void TestLayouts::figureShrinksToFit_data()
{
    QTest::addColumn<QString>("text");
    // For example, 120 gives 1.2 times the text's full width and 50 gives half of it.
    QTest::addColumn<int>("room"); // the width the layout gives, as a share of the full width
    QTest::addColumn<bool>("smaller");
    QTest::newRow("room to spare") << u"₦96,570,000.00"_s << 120 << false;
    QTest::newRow("just fits") << u"₦96,570,000.00"_s << 100 << false;
    QTest::newRow("a pixel short") << u"₦96,570,000.00"_s << 99 << true;
    QTest::newRow("13 digits in half") << u"₦9,876,543,210,987.00"_s << 50 << true;
    QTest::newRow("line break") << u"Sun 30 Nov\n2025"_s << 100 << false;
}

// FitLabel's preferred width is the text at its full font, and its minimum is at least half of
// that. The test checks it at a given share of the full width, then gives it room again.
void TestLayouts::figureShrinksToFit()
{
    QFETCH(QString, text);
    QFETCH(int, room);
    QFETCH(bool, smaller);
    const QFont font = Brand::font(Brand::Type::figure);
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new FitLabel(text, font, Brand::navy);
    layout->addWidget(label);
    // On one line: a line break reads as a space.
    QVERIFY(!label->text().contains(u'\n'));
    const int full = label->sizeHint().width();
    // The preferred width is the text's fractional advance rounded up.
    QCOMPARE(full, int(std::ceil(QFontMetricsF(font).horizontalAdvance(label->text()))));
    // The smallest it may be: the whole text at the smallest type, never less.
    QVERIFY(label->minimumSizeHint().width() < full);
    QVERIFY(label->minimumSizeHint().width() >= full / 2);
    // The room is full * room / 100, in whole pixels, but never less than the label's minimum. The
    // 13-digit row at 50 can therefore end up wider than half.
    window.resize(std::max(label->minimumSizeHint().width(), full * room / 100), 60);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With no margins, the label takes the whole window width once the layout has run.
    QTRY_VERIFY(label->width() == window.width());
    const int shown = QFontMetrics(label->font()).horizontalAdvance(label->text());
    QVERIFY2(shown <= label->width(), qPrintable(u"%1 px in %2"_s.arg(shown).arg(label->width())));
    // The font differs from fullFont exactly when the row expects the text to shrink.
    QCOMPARE(label->font() != label->fullFont(), smaller);
    // Given the room back, it shows at its full size again.
    window.resize(full + 40, 60);
    QTRY_COMPARE(label->font(), label->fullFont());
}

// Line counts are at 120 px. An unbroken word is split when the text is not selectable.
void TestLayouts::wrapBreaksLongWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("selectable");
    QTest::addColumn<int>("lines"); // at 120 px
    QTest::newRow("fits") << u"Short"_s << false << 1;
    QTest::newRow("words wrap") << u"one two three four five six seven"_s << false << 3;
    QTest::newRow("line break") << u"one\ntwo"_s << false << 2;
    QTest::newRow("unbroken word") << u"Oluwadamilarechukwuemekaoghenekaro"_s << false << 3;
    // Qt's own text control: wraps at word boundaries only.
    QTest::newRow("selectable") << u"Oluwadamilarechukwuemekaoghenekaro"_s << true << 1;
}

void TestLayouts::wrapBreaksLongWords()
{
    QFETCH(QString, text);
    QFETCH(bool, selectable);
    QFETCH(int, lines);
    const QFont font = Brand::font(Brand::Type::body);
    // textLabel is expected to return a WrapLabel for wrapping text, and the cast checks that.
    auto *label = qobject_cast<WrapLabel *>(textLabel(text, font, Brand::bodyText));
    QVERIFY(label); // every wrapping label made by textLabel
    // The label has no parent, so the unique_ptr deletes it.
    std::unique_ptr<QLabel> owner(label);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Turning on mouse selection turns off splitting of long words.
    QCOMPARE(label->breaksLongWords(), !selectable);
    const QFontMetricsF fm(font);
    const int width = 120;
    const int high = label->heightForWidth(width);
    // The allowance is one pixel per line plus one, so 3 lines may be off by up to 4 px from 3 ×
    // height.
    QVERIFY2(qAbs(high - lines * fm.height()) <= lines + 1,
             qPrintable(u"%1 px for %2 lines of %3"_s.arg(high).arg(lines).arg(fm.height())));
    // A word wider than the room does not make the label ask for the word's width (Qt's own
    // wrapping, with selectable text, still does).
    const qreal whole = fm.horizontalAdvance(text);
    // Only a single unbroken word that wraps shows whether its full width is asked for.
    if (lines > 1 && !text.contains(u' ') && !text.contains(u'\n'))
        QVERIFY(label->minimumSizeHint().width() < whole);
    // One pixel is allowed for rounding the fractional advance.
    if (selectable)
        QVERIFY(label->minimumSizeHint().width() >= whole - 1);
    // Shown at that width, it paints within itself.
    label->resize(width, high);
    // Rendered into a transparent image the size of the label.
    QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label->render(&image);
}

// Unlike a selectable WrapLabel, SelectableText splits the unbroken word into 3 lines at 120 px.
void TestLayouts::selectableTextWraps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // at 120 px
    QTest::newRow("fits") << u"Short"_s << 1;
    QTest::newRow("words wrap") << u"one two three four five six seven"_s << 3;
    QTest::newRow("line break") << u"one\ntwo"_s << 2;
    QTest::newRow("unbroken word") << u"Oluwadamilarechukwuemekaoghenekaro"_s << 3;
}

// Lays the view out at 120 px, checks that its height and document fit, then checks that it stays
// read-only and that select-all and copy give back the text as given.
void TestLayouts::selectableTextWraps()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    const QFont font = Brand::font(Brand::Type::body);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new SelectableText(text, font, Brand::bodyText);
    layout->addWidget(view);
    // The stretch takes the spare height, so the view gets exactly the height it asks for, not the
    // window's 200.
    layout->addStretch(1);
    const int width = 120;
    const QFontMetricsF fm(font);
    const int high = view->heightForWidth(width);
    // Measured in line spacing, where the WrapLabel test used font height.
    QVERIFY2(qAbs(high - lines * fm.lineSpacing()) <= lines + 1,
             qPrintable(u"%1 px for %2 lines of %3"_s.arg(high).arg(lines).arg(fm.lineSpacing())));
    // A word wider than the room does not make it ask for the word's width.
    QVERIFY(view->minimumSizeHint().width() <= width);
    window.resize(width, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(view->width(), width);
    QTRY_COMPARE(view->height(), high);
    // Every line shows: nothing is scrolled out of sight, nothing runs past the right edge.
    QVERIFY(view->document()->size().height() <= view->viewport()->height() + 0.5);
    QVERIFY(view->document()->size().width() <= view->viewport()->width() + 0.5);
    QCOMPARE(view->text(), text);
    // Selected and copied with the keyboard, it is the text as given.
    view->setFocus();
    QTRY_VERIFY(view->hasFocus());
    QTest::keySequence(view, QKeySequence::SelectAll);
    QTest::keySequence(view, QKeySequence::Copy);
    // The copied text must come back unchanged, line break included.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), text);
    QVERIFY(view->isReadOnly());
}

QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
