// Everything from the keyboard: the Tab chain of every screen (one row per screen, against the
// stand-in service), the window's shortcuts, the focus kept across rebuilds, the arrow keys in
// rows of choices, the focus ring of Qt's own buttons, and the Tab walker itself.
#include "keyboard_a11y.h"
#include "main.h"
#include "screen_visits.h"
#include "screens/assignments.h"
#include "screens/shell/chrome.h"
#include "screens/shell/shell.h"
#include "standin_app.h"
#include "standin_process.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/focus.h"
#include "ui/keyboard.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "widgets/meters.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// A plain page of three buttons, for the Loader's focus.
QWidget *buttons(const QString &prefix, int count)
{
    auto *page = new QWidget;
    page->setObjectName(u"page"_s);
    auto *column = new QVBoxLayout(page);
    for (int n = 0; n < count; ++n) {
        auto *b = new QPushButton(prefix + QString::number(n));
        b->setObjectName(u"button"_s);
        column->addWidget(b);
    }
    return page;
}

void pressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

    std::unique_ptr<StandinProcess> m_standin;

    // The app against the stand-in, signed in as `email` on `entry`.
    std::unique_ptr<StandinApp> app(const QString &email, const QString &entry = {})
    {
        auto run = std::make_unique<StandinApp>(*m_standin);
        if (!run->start(email))
            qWarning("%s", qPrintable(run->problem()));
        if (!entry.isEmpty() && !run->open(entry))
            qWarning("%s", qPrintable(run->problem()));
        return run;
    }

private Q_SLOTS:
    void initTestCase()
    {
        initApplication();
        m_standin = std::make_unique<StandinProcess>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->problem()));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void tabChain_data();
    void tabChain();
    void sidebarShortcuts_data();
    void sidebarShortcuts();
    void refreshShortcuts_data();
    void refreshShortcuts();
    void backAndEscape();
    void noShortcutWhileDialogOpen();
    void focusSurvivesRefreshAndBack();
    void loaderGivesFocusBack();
    void searchField();
    void arrowKeys_data();
    void arrowKeys();
    void focusRingOfQtButtons();
    void enterPressesButtons_data();
    void enterPressesButtons();
    void passwordEyeByKeyboard();
    void walkerFindsFaults();
};

void TestKeyboard::tabChain_data()
{
    addScreenVisitRows();
}

void TestKeyboard::tabChain()
{
    QFETCH(int, index);
    const ScreenVisit &screen = screenVisits().at(index);
    StandinApp run(*m_standin);
    QVERIFY2(run.visit(screen), qPrintable(run.problem()));
    QWidget *scope = screen.wholeWindow ? run.window() : run.screen();
    const TabWalk walk = walkTabChain(scope);

    QVERIFY2(!walk.chain.isEmpty(),
             qPrintable(u"the screen has nothing to reach\n"_s + walk.report()));
    QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.report()));
}

void TestKeyboard::sidebarShortcuts_data()
{
    // The learner's entries: Dashboard, Alerts, Assignments, Tests and exams, Live classes,
    // Calendar, Account and devices.
    QTest::addColumn<int>("digit");
    QTest::addColumn<QString>("page");
    QTest::newRow("Ctrl+1 the first entry") << 1 << u"home"_s;
    QTest::newRow("Ctrl+2") << 2 << u"notifications"_s;
    QTest::newRow("Ctrl+5") << 5 << u"live"_s;
    QTest::newRow("Ctrl+7 the last entry") << 7 << u"account"_s;
    QTest::newRow("Ctrl+8 beyond the entries") << 8 << u"assignments"_s;
    QTest::newRow("Ctrl+9 beyond the entries") << 9 << u"assignments"_s;
}

void TestKeyboard::sidebarShortcuts()
{
    QFETCH(int, digit);
    QFETCH(QString, page);
    auto run = app(u"ada@demo.korvid.test"_s, u"assignments"_s);
    Shell *shell = run->shell();
    QVERIFY(shell);
    QCOMPARE(shell->findChildren<shell::NavTile *>().size(), 7);
    // From anywhere in the window: here the focus is in the page.
    QWidget *row = run->screen()->findChild<QWidget *>(u"assignment-row"_s);
    QVERIFY(row);
    row->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_0 + digit, Qt::ControlModifier);
    QCOMPARE(shell->state().pageKey(), page);
    QTRY_VERIFY(QApplication::focusWidget() != nullptr);
}

void TestKeyboard::refreshShortcuts_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+R") << int(Qt::Key_R) << int(Qt::ControlModifier);
}

void TestKeyboard::refreshShortcuts()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto run = app(u"ada@demo.korvid.test"_s, u"assignments"_s);
    Shell *shell = run->shell();
    QVERIFY2(run->click(u"assignment-row"_s), qPrintable(run->problem()));
    QCOMPARE(shell->pageStack()->depth(), 2);
    const int before = shell->state().refreshCount();
    // Like the top bar's button: the page starts afresh (the detail on top closes).
    shell->findChild<QWidget *>(u"nav:calendar"_s)->setFocus(Qt::TabFocusReason);
    pressKey(key, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(shell->state().refreshCount(), before + 1);
    QCOMPARE(shell->state().pageKey(), u"assignments"_s);
    QCOMPARE(shell->pageStack()->depth(), 1);
    QVERIFY(run->waitLoaded());
}

void TestKeyboard::backAndEscape()
{
    auto run = app(u"ada@demo.korvid.test"_s, u"assignments"_s);
    Shell *shell = run->shell();
    QVERIFY2(run->click(u"assignment-row"_s), qPrintable(run->problem()));
    QCOMPARE(shell->pageStack()->depth(), 2);

    // Alt+Left from the sidebar: anywhere in the window.
    auto *tile = shell->findChild<QWidget *>(u"nav:live"_s);
    tile->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(shell->pageStack()->depth(), 1);
    QCOMPARE(QApplication::focusWidget(), tile); // the focus was not in the page: it stays
    // On the first page there is nothing to close, and nothing happens.
    pressKey(Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(shell->pageStack()->depth(), 1);
    QCOMPARE(shell->state().pageKey(), u"assignments"_s);

    // Escape with the focus in the page on top.
    QVERIFY(run->waitLoaded());
    QVERIFY2(run->click(u"assignment-row"_s), qPrintable(run->problem()));
    QCOMPARE(shell->pageStack()->depth(), 2);
    QVERIFY(shell->pageStack()->top()->isAncestorOf(QApplication::focusWidget()));
    pressKey(Qt::Key_Escape);
    QCOMPARE(shell->pageStack()->depth(), 1);
}

void TestKeyboard::noShortcutWhileDialogOpen()
{
    auto run = app(u"ada@demo.korvid.test"_s, u"assignments"_s);
    Shell *shell = run->shell();
    QVERIFY2(run->click(u"assignment-row"_s), qPrintable(run->problem()));
    // The sign-out question, opened from the keyboard.
    auto *signOut = shell->findChild<QWidget *>(u"sign-out"_s);
    signOut->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Space);
    QTRY_VERIFY(shell->window()->findChild<QWidget *>(u"modal-card"_s));
    QWidget *card = shell->window()->findChild<QWidget *>(u"modal-card"_s);
    QTRY_VERIFY(card->isAncestorOf(QApplication::focusWidget()));
    const int refreshes = shell->state().refreshCount();
    for (const QKeyCombination keys :
         {QKeyCombination(Qt::Key_F5), QKeyCombination(Qt::CTRL, Qt::Key_R),
          QKeyCombination(Qt::CTRL, Qt::Key_1), QKeyCombination(Qt::ALT, Qt::Key_Left),
          QKeyCombination(Qt::CTRL, Qt::Key_F)})
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    QCOMPARE(shell->state().refreshCount(), refreshes);
    QCOMPARE(shell->state().pageKey(), u"assignments"_s);
    QCOMPARE(shell->pageStack()->depth(), 2);
    // Escape closes the dialog only; the focus goes back to the button that opened it.
    pressKey(Qt::Key_Escape);
    QTRY_VERIFY(!card->isVisible());
    QCOMPARE(shell->pageStack()->depth(), 2);
    QCOMPARE(QApplication::focusWidget(), signOut);
    QVERIFY(static_cast<PaintedButton *>(signOut)->showsFocusRing());
    QVERIFY(run->root()->session().user()); // still signed in
}

void TestKeyboard::focusSurvivesRefreshAndBack()
{
    auto run = app(u"ada@demo.korvid.test"_s, u"assignments"_s);
    Shell *shell = run->shell();
    auto rows = [&] { return run->screen()->findChildren<ListRow *>(u"assignment-row"_s); };
    QVERIFY(rows().size() >= 3);
    const qint64 second = rows().at(1)->property("assignmentId").toLongLong();

    // F5 with the second row focused: once the list is back, the same row has the focus.
    QTest::keyClick(run->window(), Qt::Key_Shift);
    rows().at(1)->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_F5);
    QVERIFY(QApplication::focusWidget()); // held meanwhile, never nothing
    QVERIFY(run->waitLoaded());
    auto *focused = qobject_cast<ListRow *>(QApplication::focusWidget());
    QVERIFY2(focused, qPrintable(describe(QApplication::focusWidget())));
    QCOMPARE(focused->property("assignmentId").toLongLong(), second);
    QVERIFY(focused->showsFocusRing());

    // Enter opens it; the focus moves into the page on top, to its first control.
    pressKey(Qt::Key_Return);
    QCOMPARE(shell->pageStack()->depth(), 2);
    QVERIFY(run->waitLoaded());
    auto *detail = shell->pageStack()->top()->findChild<AssignmentPage *>();
    QVERIFY(detail);
    QVERIFY(firstFocusable(detail));
    QCOMPARE(QApplication::focusWidget(), firstFocusable(detail));

    // Escape closes it; the list reloads and the row that opened it has the focus again.
    pressKey(Qt::Key_Escape);
    QVERIFY(run->waitLoaded());
    focused = qobject_cast<ListRow *>(QApplication::focusWidget());
    QVERIFY2(focused, qPrintable(describe(QApplication::focusWidget())));
    QCOMPARE(focused->property("assignmentId").toLongLong(), second);

    // Another entry by its shortcut: the new page's first control once it has loaded.
    pressKey(Qt::Key_5, Qt::ControlModifier);
    QVERIFY(run->waitLoaded());
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget(), firstFocusable(shell->pageArea()));
}

void TestKeyboard::loaderGivesFocusBack()
{
    FakePlatform platform;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    int loads = 0;
    bool failNext = false;
    int buttonCount = 3;
    auto *loader = new Loader(
        [&]() -> QCoro::Task<int> {
            ++loads;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // a short trip away
            if (std::exchange(failNext, false))
                throw std::runtime_error("no");
            co_return buttonCount;
        },
        [](const int &count, const AsyncAction &) -> QWidget * { return buttons(u"b"_s, count); });
    layout->addWidget(loader);
    window.resize(400, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QTRY_COMPARE(loader->state(), Loader::State::ready);

    // The second button has the keyboard focus; the page is loaded again.
    auto second = [&] { return loader->page()->findChildren<QPushButton *>().at(1); };
    QTest::keyClick(&window, Qt::Key_Shift);
    QPointer<QPushButton> old = second();
    old->setFocus(Qt::TabFocusReason);
    auto reload = loader->reload();
    QCOMPARE(QApplication::focusWidget(), loader); // held while loading
    QTRY_COMPARE(loader->state(), Loader::State::ready);
    QVERIFY(second() != old.data());
    QCOMPARE(QApplication::focusWidget(), second());
    QVERIFY(showsFocus(second()));

    // A failed load: the focus goes to "Try again"; it loads a page with one button only,
    // which is where the focus goes then.
    failNext = true;
    reload = loader->reload();
    QTRY_COMPARE(loader->state(), Loader::State::failed);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"retry"_s);
    buttonCount = 1;
    pressKey(Qt::Key_Space);
    QTRY_COMPARE(loader->state(), Loader::State::ready);
    QCOMPARE(QApplication::focusWidget(), loader->page()->findChild<QPushButton *>());
    QCOMPARE(loads, 4);
}

void TestKeyboard::searchField()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto makePage = [](const QString &name, bool withSearch) {
        auto *page = new QWidget;
        page->setObjectName(name);
        auto *column = new QVBoxLayout(page);
        auto *other = new QLineEdit;
        other->setObjectName(name + u"-other"_s);
        column->addWidget(other);
        if (withSearch) {
            auto *search = new QLineEdit(u"maths"_s);
            search->setObjectName(name + u"-search"_s);
            markSearchField(search);
            column->addWidget(search);
        }
        return page;
    };
    auto *stack = new PageStack(makePage(u"list"_s, true));
    layout->addWidget(stack);
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    auto *other = window.findChild<QLineEdit *>(u"list-other"_s);
    auto *search = window.findChild<QLineEdit *>(u"list-search"_s);
    other->setFocus();
    pressKey(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), search);
    QCOMPARE(search->selectedText(), u"maths"_s); // typing replaces the old search

    // A page on top without a search field: Ctrl+F leaves the focus where it is (the field of
    // the page below is out of sight).
    stack->push(makePage(u"detail"_s, false), u"Detail"_s);
    auto *detailField = window.findChild<QLineEdit *>(u"detail-other"_s);
    detailField->setFocus();
    pressKey(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), detailField);
    // A page on top with its own: that one.
    stack->push(makePage(u"inner"_s, true), u"Inner"_s);
    pressKey(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), window.findChild<QLineEdit *>(u"inner-search"_s));
}

void TestKeyboard::arrowKeys_data()
{
    // Five controls; the third is hidden and the fourth disabled in the vertical group.
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("to");
    QTest::newRow("right to the next") << true << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("left to the previous") << true << 2 << int(Qt::Key_Left) << 1;
    QTest::newRow("right at the last stays") << true << 4 << int(Qt::Key_Right) << 4;
    QTest::newRow("left at the first stays") << true << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("home to the first") << true << 3 << int(Qt::Key_Home) << 0;
    QTest::newRow("end to the last") << true << 1 << int(Qt::Key_End) << 4;
    QTest::newRow("down steps over hidden and disabled") << false << 1 << int(Qt::Key_Down) << 4;
    QTest::newRow("up steps over them back") << false << 4 << int(Qt::Key_Up) << 1;
}

void TestKeyboard::arrowKeys()
{
    QFETCH(bool, horizontal);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, to);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QList<QWidget *> members;
    for (int n = 0; n < 5; ++n) {
        auto *b = new QPushButton(QString::number(n));
        layout->addWidget(b);
        members << b;
    }
    if (!horizontal) {
        members.at(2)->hide();
        members.at(3)->setEnabled(false);
    }
    korvid::arrowKeys(members, horizontal ? Qt::Horizontal : Qt::Vertical);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    members.at(from)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(members.at(from), Qt::Key(key));
    QCOMPARE(QApplication::focusWidget(), members.at(to));
}

void TestKeyboard::focusRingOfQtButtons()
{
    QWidget window;
    window.setStyleSheet(u"background: white;"_s);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *first = new QLineEdit;
    auto *button = new QPushButton(u"Hand in"_s);
    button->setProperty("kind", u"outlined"_s);
    layout->addWidget(first);
    layout->addWidget(button);
    window.resize(300, 160);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // The brand blue of the ring: in the margin just outside the middle of each of the button's
    // edges, and at each rounded corner, where it curves inside the button's rectangle (outside
    // its rounded background).
    auto ringPixels = [&] {
        QCoreApplication::processEvents();
        const QImage shot = window.grab().toImage();
        const QRect r = button->geometry();
        const QPoint probes[] = {{r.center().x(), r.top() - 1},  {r.center().x(), r.bottom() + 1},
                                 {r.left() - 1, r.center().y()}, {r.right() + 1, r.center().y()},
                                 {r.left() + 2, r.top() + 2},    {r.right() - 2, r.top() + 2},
                                 {r.left() + 2, r.bottom() - 2}, {r.right() - 2, r.bottom() - 2}};
        int blue = 0;
        for (const QPoint &p : probes) {
            const QColor c = shot.pixelColor(p * shot.devicePixelRatio());
            blue += c.blue() > 150 && c.red() < 90 ? 1 : 0;
        }
        return blue;
    };
    first->setFocus();
    QCOMPARE(ringPixels(), 0);
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), button);
    QCOMPARE(ringPixels(), 8);
    // It follows the button when the button moves, corners and all.
    layout->setContentsMargins(40, 30, 20, 20);
    QCoreApplication::processEvents();
    QCOMPARE(ringPixels(), 8);
    // A click gives the focus too, but no ring.
    first->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), button);
    QCOMPARE(ringPixels(), 0);
}

void TestKeyboard::passwordEyeByKeyboard()
{
    StandinApp run(*m_standin);
    QVERIFY2(run.start(), qPrintable(run.problem()));
    auto *password = run.window()->findChild<QLineEdit *>(u"password"_s);
    QVERIFY(password);
    password->setFocus(Qt::TabFocusReason);
    pressKey(Qt::Key_Tab);
    auto *eye = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    QVERIFY2(eye && eye->parentWidget() == password, qPrintable(describe(eye)));
    QCOMPARE(eye->accessibleName(), u"Show password"_s);
    QVERIFY(showsFocus(eye));
    pressKey(Qt::Key_Space);
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->accessibleName(), u"Hide password"_s);
    pressKey(Qt::Key_Return);
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->accessibleName(), u"Show password"_s);
    pressKey(Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), u"sign-in"_s);
}

void TestKeyboard::walkerFindsFaults()
{
    // A form with the faults the walker is for: a button only the mouse reaches, two fields
    // whose Tab order runs against the reading order, and a text box that swallows Tab.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *top = new QLineEdit;
    top->setObjectName(u"top"_s);
    auto *bottom = new QLineEdit;
    bottom->setObjectName(u"bottom"_s);
    auto *mouseOnly = new QPushButton(u"Only by mouse"_s);
    mouseOnly->setFocusPolicy(Qt::NoFocus);
    auto *trap = new QPlainTextEdit;
    trap->setObjectName(u"trap"_s);
    layout->addWidget(top);
    layout->addWidget(bottom);
    layout->addWidget(mouseOnly);
    layout->addWidget(trap);
    QWidget::setTabOrder(bottom, top);
    QWidget::setTabOrder(top, trap);
    window.resize(300, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    const TabWalk walk = walkTabChain(&window);
    const QString report = walk.report();
    QVERIFY2(report.contains(u"\"Only by mouse\" can be used with the mouse only"_s),
             qPrintable(report));
    QVERIFY2(report.contains(u"Tab does not leave QPlainTextEdit #trap"_s), qPrintable(report));
    QVERIFY2(report.contains(u"#bottom is never reached by Tab"_s), qPrintable(report));

    // Mended, the same walk finds nothing.
    mouseOnly->setFocusPolicy(Qt::StrongFocus);
    trap->setTabChangesFocus(true);
    QWidget::setTabOrder(top, bottom);
    QWidget::setTabOrder(bottom, mouseOnly);
    QWidget::setTabOrder(mouseOnly, trap);
    const TabWalk mended = walkTabChain(&window);
    QVERIFY2(mended.problems.isEmpty(), qPrintable(mended.report()));
    QCOMPARE(mended.chain.size(), 4);
}

void TestKeyboard::enterPressesButtons_data()
{
    QTest::addColumn<QString>("focused"); // push, painted or field
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("presses");
    QTest::newRow("Return on a push button") << u"push"_s << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("keypad Enter on a push button")
        << u"push"_s << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 1;
    QTest::newRow("Space on a push button") << u"push"_s << int(Qt::Key_Space) << 0 << 1;
    QTest::newRow("Shift+Return on a push button")
        << u"push"_s << int(Qt::Key_Return) << int(Qt::ShiftModifier) << 0;
    QTest::newRow("Return on a painted button") << u"painted"_s << int(Qt::Key_Return) << 0 << 1;
    QTest::newRow("Return in a field") << u"field"_s << int(Qt::Key_Return) << 0 << 0;
}

namespace {
// The smallest painted button: it paints nothing.
class BlankButton final : public PaintedButton {
public:
    using PaintedButton::PaintedButton;

protected:
    void paintEvent(QPaintEvent *) override {}
};
} // namespace

// Enter presses the focused button, whichever kind it is, once.
void TestKeyboard::enterPressesButtons()
{
    QFETCH(QString, focused);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, presses);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    auto *push = new QPushButton(u"Start now"_s);
    auto *painted = new BlankButton;
    painted->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(field);
    layout->addWidget(push);
    layout->addWidget(painted);
    int clicks = 0;
    connect(push, &QPushButton::clicked, &window, [&clicks] { ++clicks; });
    connect(painted, &PaintedButton::clicked, &window, [&clicks] { ++clicks; });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    QWidget *target = focused == u"push"      ? static_cast<QWidget *>(push)
                      : focused == u"painted" ? static_cast<QWidget *>(painted)
                                              : static_cast<QWidget *>(field);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCoreApplication::processEvents();
    QCOMPARE(clicks, presses);
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
