// ListRow, the row that lists are made of: its type, what activates it (mouse, Enter, Return,
// Space) and what does not (an information row, a disabled row), the focus ring for keyboard
// focus only, hover and press looks read from the drawn pixels, the accessible name and role,
// subtitles cut after their lines, the leading variants and the card's rounded corners.
#include "brand.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/pill.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

constexpr QRgb white = 0xFFFFFFFF;
constexpr QRgb focusBlue = 0xFF1D47B0; // brand blue: links, unread marks, focus

QImage drawn(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(white);
    // Without the window's background: what the widget and its children paint, on white.
    w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

bool near(QRgb a, QRgb b, int tolerance = 40)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b)) <=
           tolerance;
}

} // namespace

class TestListRow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { Brand::apply(*qApp); }

    // Making a row shows no window of its own, not even for a moment: a window shown would take
    // the keyboard from the program's window while a list is built.
    void makingARowShowsNoWindow()
    {
        QWidget window;
        window.show();
        struct Windows : QObject {
            int shown = 0;
            bool eventFilter(QObject *object, QEvent *event) override
            {
                if (event->type() == QEvent::Show && object->isWidgetType() &&
                    static_cast<QWidget *>(object)->isWindow())
                    ++shown;
                return false;
            }
        } windows;
        qApp->installEventFilter(&windows);
        auto *layout = new QVBoxLayout(&window);
        for (const QString &subtitle : {u"Primary 4 · Mrs Ada Obi"_s, QString()}) {
            auto *row = new ListRow(u"Fractions and decimals"_s, subtitle);
            layout->addWidget(row);
        }
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&windows);
        QCOMPARE(windows.shown, 0);
        const auto subtitles = window.findChildren<ElidedLabel *>(u"row-subtitle"_s);
        QCOMPARE(subtitles.size(), 2);
        QVERIFY(subtitles[0]->isVisible());
        QVERIFY(!subtitles[1]->isVisible());
    }
    void init();
    void cleanup();

    void type();
    void activation_data();
    void activation();
    void focusRingOnlyFromTheKeyboard();
    void hoverAndPressLooks();
    void accessibleNameAndRole();
    void subtitleCutAfterItsLines();
    void emptySubtitleTakesNoRoom();
    void leadingVariants();
    void trailingInOrderThenChevron();
    void buttonsInsideKeepTheirClicks();
    void hoverStaysInsideTheCardCorners();
    void initials_data();
    void initials();

private:
    // A window holding a line edit (to Tab from) and `row`.
    ListRow *place(ListRow *row, int width = 560);

    std::unique_ptr<QWidget> m_window;
    QLineEdit *m_before = nullptr;
};

void TestListRow::init()
{
    m_window = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(m_window.get());
    column->setContentsMargins(0, 0, 0, 0);
    m_before = new QLineEdit;
    column->addWidget(m_before);
}

void TestListRow::cleanup()
{
    m_window.reset();
}

ListRow *TestListRow::place(ListRow *row, int width)
{
    auto *column = static_cast<QVBoxLayout *>(m_window->layout());
    column->addWidget(row);
    column->addStretch(1);
    m_window->resize(width, 300);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        qWarning("window not exposed");
    return row;
}

void TestListRow::type()
{
    auto *row = place(new ListRow(u"Plant cells"_s, u"7B · Science"_s));
    const QFont title = row->titleLabel()->font();
    QCOMPARE(title.family(), u"Inter"_s);
    QCOMPARE(title.pointSizeF() / 0.75, 14.5); // 14.5 logical pixels
    QCOMPARE(title.weight(), QFont::Weight(600));
    QCOMPARE(row->titleLabel()->color(), QRgb(0xFF232838));
    const QFont subtitle = row->subtitleLabel()->font();
    QCOMPARE(subtitle.family(), u"Inter"_s);
    QCOMPARE(subtitle.pixelSize(), 13);
    QCOMPARE(subtitle.weight(), QFont::Weight(400));
    QCOMPARE(row->subtitleLabel()->color(), QRgb(0xFF5A6075));
}

void TestListRow::activation_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("clickable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("clicks");
    for (const QString &how : {u"mouse"_s, u"enter"_s, u"return"_s, u"space"_s}) {
        QTest::newRow(qPrintable(how)) << how << true << true << 1;
        QTest::newRow(qPrintable(how + u" on an information row"_s)) << how << false << true << 0;
        QTest::newRow(qPrintable(how + u" on a disabled row"_s)) << how << true << false << 0;
    }
}

void TestListRow::activation()
{
    QFETCH(QString, how);
    QFETCH(bool, clickable);
    QFETCH(bool, enabled);
    QFETCH(int, clicks);
    auto *row = place(new ListRow(u"Essay"_s, u"English"_s));
    row->setClickable(clickable);
    row->setEnabled(enabled);
    QSignalSpy clicked(row, &ListRow::clicked);
    if (how == u"mouse"_s) {
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    } else {
        m_before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(m_before, Qt::Key_Tab);
        // Only a row that can be clicked takes the focus.
        QCOMPARE(row->hasFocus(), clickable && enabled);
        const Qt::Key key = how == u"enter"_s    ? Qt::Key_Enter
                            : how == u"return"_s ? Qt::Key_Return
                                                 : Qt::Key_Space;
        QTest::keyClick(row, key);
    }
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(row->focusPolicy() != Qt::NoFocus, clickable);
}

void TestListRow::focusRingOnlyFromTheKeyboard()
{
    auto *row = place(new ListRow(u"Essay"_s, u"English"_s));
    const QPoint ring(2, row->height() / 2); // on the ring's left side
    QVERIFY(!near(drawn(row).pixel(ring), focusBlue));

    // A click gives the focus and no ring.
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QVERIFY(row->hasFocus());
    QVERIFY(!row->showsFocusRing());
    QVERIFY(!near(drawn(row).pixel(ring), focusBlue));
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QVERIFY(!near(drawn(row).pixel(ring), focusBlue));

    // Tab from the field before it: the ring.
    m_before->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(m_before, Qt::Key_Tab);
    QTRY_VERIFY(row->hasFocus());
    QVERIFY(row->showsFocusRing());
    QVERIFY2(near(drawn(row).pixel(ring), focusBlue),
             qPrintable(QColor::fromRgba(drawn(row).pixel(ring)).name()));

    // Clicking it again takes the ring away.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    m_before->setFocus(Qt::MouseFocusReason);
    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QVERIFY(!row->showsFocusRing());
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
}

void TestListRow::hoverAndPressLooks()
{
    auto *row = place(new ListRow(u"Essay"_s, u"English"_s));
    const QPoint spot(6, 4); // background only, away from texts and the ring
    QCOMPARE(drawn(row).pixel(spot), white);

    QTest::mouseMove(row, QPoint(40, row->height() / 2));
    QTRY_VERIFY(row->showsHover());
    const QRgb hover = drawn(row).pixel(spot);
    QVERIFY(hover != white);

    QTest::mousePress(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QVERIFY(row->showsPressed());
    const QRgb pressed = drawn(row).pixel(spot);
    QVERIFY(pressed != white);
    QVERIFY(pressed != hover);
    QTest::mouseRelease(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));

    // An information row has neither look.
    row->setClickable(false);
    QVERIFY(!row->showsHover());
    QCOMPARE(drawn(row).pixel(spot), white);
}

void TestListRow::accessibleNameAndRole()
{
    auto *row = place(new ListRow(u"Essay"_s, u"English · Due Fri"_s));
    QCOMPARE(row->accessibleName(), u"Essay, English · Due Fri"_s);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(row);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::Button);
    QCOMPARE(face->text(QAccessible::Name), u"Essay, English · Due Fri"_s);
    row->setClickable(false);
    QCOMPARE(face->role(), QAccessible::ListItem);
    row->setSubtitle({});
    QCOMPARE(row->accessibleName(), u"Essay"_s);
    QCOMPARE(face->text(QAccessible::Description), QString()); // nothing at its end

    // The row is heard with what its end shows, in order: a pill, and the label inside a
    // widget that says nothing itself; not a button (reached on its own), a hidden label, or
    // the chevron.
    row->addTrailing(new Pill(u"Reason needed"_s, PillTone::warn));
    row->addTrailing(new QPushButton(u"Join"_s));
    auto *hidden = new QLabel(u"Saved"_s);
    row->addTrailing(hidden);
    hidden->hide();
    auto *score = new QWidget;
    (new QVBoxLayout(score))->addWidget(new QLabel(u"70%"_s));
    row->addTrailing(score);
    row->setChevron(true);
    QTRY_COMPARE(face->text(QAccessible::Description), u"Reason needed, 70%"_s);
    hidden->show();
    QCOMPARE(face->text(QAccessible::Description), u"Reason needed, Saved, 70%"_s);
    // A description set by the screen wins.
    row->setAccessibleDescription(u"Marked"_s);
    QCOMPARE(face->text(QAccessible::Description), u"Marked"_s);
}

void TestListRow::subtitleCutAfterItsLines()
{
    const QString words = QString(u"Fractions and decimals "_s).repeated(30).trimmed();
    auto *row = place(new ListRow(u"Maths"_s, words), 420);
    ElidedLabel *sub = row->subtitleLabel();
    const int line = QFontMetrics(sub->font()).lineSpacing();
    QTRY_COMPARE(sub->lines(sub->width()).size(), 2);
    QVERIFY(sub->lines(sub->width()).last().endsWith(u"…"_s));
    QVERIFY(sub->isElided());
    QCOMPARE(sub->height(), 2 * line);
    // The whole text is the tooltip.
    QCOMPARE(sub->toolTip(), words);

    row->setSubtitleLines(3);
    QTRY_COMPARE(sub->height(), 3 * line);
    QCOMPARE(sub->lines(sub->width()).size(), 3);

    // A line break starts a new line; short lines are not cut.
    row->setSubtitle(u"First line\nSecond line"_s);
    QTRY_COMPARE(sub->lines(sub->width()), (QStringList{u"First line"_s, u"Second line"_s}));
    QVERIFY(!sub->isElided());
    QVERIFY(sub->toolTip().isEmpty());
}

void TestListRow::emptySubtitleTakesNoRoom()
{
    auto *with = new ListRow(u"Essay"_s, u"English"_s);
    auto *without = new ListRow(u"Essay"_s);
    static_cast<QVBoxLayout *>(m_window->layout())->addWidget(with);
    place(without);
    QVERIFY(!without->subtitleLabel()->isVisible());
    QVERIFY(without->height() < with->height());
    // The title sits in the middle of a row without subtitle.
    const QRect title = without->titleLabel()->geometry();
    QVERIFY(qAbs(title.center().y() - without->height() / 2) <= 1);
}

void TestListRow::leadingVariants()
{
    auto *row = place(new ListRow(u"Ada Obi"_s, u"Year 7"_s));
    constexpr QRgb lightBlue = 0xFFE8EDFB;
    constexpr QRgb blue = 0xFF1D47B0;
    row->setAvatar(initialOf(u"Ada Obi"_s), {lightBlue, blue});
    auto *avatar = qobject_cast<Avatar *>(row->leading());
    QVERIFY(avatar);
    QCOMPARE(avatar->letter(), u"A"_s);
    QCOMPARE(avatar->size(), QSize(40, 40));
    QTRY_VERIFY(avatar->isVisible());
    const QImage image = drawn(row);
    const QPoint inside = avatar->geometry().topLeft() + QPoint(6, 20); // disc, left of the letter
    QVERIFY(near(image.pixel(inside), lightBlue, 12));
    // Round: its bounding square's corner shows what is behind the row.
    QCOMPARE(image.pixel(avatar->geometry().topLeft()), image.pixel(6, 4));

    // A calendar event's bar: 6 by 36, in its colour.
    constexpr QRgb plum = 0xFF6B3B86;
    row->setBar(plum);
    QWidget *bar = row->leading();
    QCOMPARE(bar->size(), QSize(6, 36));
    QTRY_VERIFY(bar->isVisible());
    QVERIFY(near(drawn(row).pixel(bar->geometry().center()), plum, 12));
    QCOMPARE(row->findChildren<Avatar *>().size(), 0); // replaced, not added

    // An icon on a round tone badge; a bare icon.
    row->setIcon(u"school"_s, {lightBlue, blue}, ListRow::Badge::round);
    QCOMPARE(row->leading()->size(), QSize(40, 40));
    row->setIcon(u"assignment_outlined"_s, blue);
    QCOMPARE(row->leading()->size(), QSize(22, 22));
    // The texts keep their place after the leading piece.
    QTRY_COMPARE(row->titleLabel()->x(), 16 + 22 + 16);
}

void TestListRow::trailingInOrderThenChevron()
{
    auto *row = new ListRow(u"Essay"_s, u"English"_s);
    row->setChevron(true);
    auto *score = new QLabel(u"18/20"_s);
    auto *pill = new Pill(u"Marked"_s, PillTone::good);
    row->addTrailing(score);
    row->addTrailing(pill);
    place(row);
    QWidget *chevron = row->findChild<QWidget *>(u"row-chevron"_s);
    QVERIFY(chevron);
    QTRY_VERIFY(chevron->isVisible());
    QVERIFY(score->x() < pill->x());
    QVERIFY(pill->geometry().right() < chevron->x());
    QCOMPARE(chevron->geometry().right(), row->width() - 1 - 16); // 16 from the right edge
    QVERIFY(row->titleLabel()->geometry().right() < score->x());
    row->setChevron(false);
    QVERIFY(!row->findChild<QWidget *>(u"row-chevron"_s));
}

void TestListRow::buttonsInsideKeepTheirClicks()
{
    auto *row = new ListRow(u"Ada"_s, u"Year 7"_s);
    auto *open = new QPushButton(u"Open profile"_s);
    row->addTrailing(open);
    place(row);
    QSignalSpy rowClicks(row, &ListRow::clicked);
    QSignalSpy buttonClicks(open, &QPushButton::clicked);
    QTRY_VERIFY(open->isVisible());
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(buttonClicks.count(), 1);
    QCOMPARE(rowClicks.count(), 0);
}

void TestListRow::hoverStaysInsideTheCardCorners()
{
    auto *first = new ListRow(u"Essay"_s, u"English"_s);
    auto *section = new Section(u"To do"_s, {first, new ListRow(u"Quiz"_s)});
    static_cast<QVBoxLayout *>(m_window->layout())->addWidget(section);
    m_window->resize(560, 400);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QTest::mouseMove(first, QPoint(60, first->height() / 2));
    QTRY_VERIFY(first->showsHover());
    Card *card = section->card();
    const QImage image = drawn(card);
    const QRgb hover = drawn(first).pixel(8, first->height() / 2);
    QVERIFY(hover != white);
    // The card's rounded corner: outside it nothing is filled, inside the row is.
    QCOMPARE(image.pixel(1, 1), white);
    QVERIFY(near(image.pixel(20, 6), hover, 6));
}

void TestListRow::initials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initial");
    QTest::newRow("name") << u"Ada Obi"_s << u"A"_s;
    QTest::newRow("lower case kept") << u"ada"_s << u"a"_s;
    QTest::newRow("leading spaces") << u"  Tomi"_s << u"T"_s;
    QTest::newRow("empty") << QString() << u"?"_s;
    QTest::newRow("spaces only") << u"   "_s << u"?"_s;
    QTest::newRow("beyond the basic plane") << u"\U0001D400lpha"_s << u"\U0001D400"_s;
}

void TestListRow::initials()
{
    QFETCH(QString, name);
    QFETCH(QString, initial);
    QCOMPARE(initialOf(name), initial);
}

QTEST_MAIN(TestListRow)
#include "tst_list_row.moc"
