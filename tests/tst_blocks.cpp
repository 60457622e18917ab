// Page blocks: the layout rules of AuthFrame, Section and PageTitle, ChangeChip's direction
// rule, the Loader's states against a real loopback server, and pull-to-refresh on PageBody.
#include "api.h"
#include "brand.h"
#include "fake_server.h"
#include "testkit.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/pill.h"

#include <QApplication>
#include <QCoroTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakeServer;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// A request handler that holds its answer until the test lets it go, so the Loader can be seen
// while it waits.
struct Gate {
    // Written by the test thread and read inside the server's handler, which runs on another
    // thread while the test polls, so both fields are atomic.
    std::atomic<bool> open{false};
    // Counts handlers currently held in wait(); tests poll it until it reads 1 to know a request
    // has reached the server and is being held.
    std::atomic<int> waiting{0};
    void wait()
    {
        ++waiting;
        // The hold is bounded: at most 1000 rounds of 5 ms, about 5 seconds, after which the
        // handler answers even if the test never opened the gate.
        for (int n = 0; n < 1000 && !open; ++n)
            std::this_thread::sleep_for(5ms);
        // Dropped before the handler answers, so the count returns to 0 once the held request
        // moves on.
        --waiting;
    }
};

// The label has no parent; each test hands it straight to the block under test.
QLabel *label(const QString &text)
{
    return new QLabel(text);
}

// The load most screens use: get a path and read the answer as a record.
auto recordLoad(Api *api, QString path)
{
    // Each call of the returned lambda starts a fresh request, so the Loader can run it again on
    // every reload. The Api is captured by pointer and must outlive every load.
    return [api, path]() -> QCoro::Task<Record> {
        const QJsonValue reply = co_await api->get(path);
        co_return asMap(reply);
    };
}

// Builds a page showing the record's "title" and keeps the reload it was given.
auto titleBuild(std::shared_ptr<AsyncAction> keptReload = {})
{
    // keptReload is shared between the test and the lambda copy the Loader keeps, so the test can
    // later read the reload the Loader passed to build.
    return [keptReload](const Record &record, const AsyncAction &reload) -> QWidget * {
        // Null by default, since most tests never need the reload.
        if (keptReload)
            *keptReload = reload;
        // The page's text is the record's title, which pageText reads back.
        auto *page = new QLabel(s(record, "title"_L1));
        page->setObjectName(QStringLiteral("page"));
        return page;
    };
}

QString pageText(Loader &loader)
{
    // Null when no page exists yet or the page is not a QLabel; the helper then returns an empty
    // string.
    auto *page = qobject_cast<QLabel *>(loader.page());
    return page ? page->text() : QString();
}

bool spinnerShown(Loader &loader)
{
    // findChild searches all descendants, so a spinner nested anywhere under the Loader counts
    // here.
    auto *spinner = loader.findChild<Spinner *>(QStringLiteral("loader-spinner"));
    // isVisible is false both for a hidden spinner and for one under a hidden ancestor.
    return spinner && spinner->isVisible();
}

void wheel(QWidget *target, int angleY, Qt::ScrollPhase phase = Qt::NoScrollPhase,
           QPoint pixelDelta = {})
{
    // The event lands at the centre of the target, in its own coordinates.
    const QPointF pos(target->width() / 2.0, target->height() / 2.0);
    // A positive angleY scrolls up, toward the top of the page; 120 is one wheel notch in Qt's
    // eighths of a degree. pixelDelta stays empty unless a touchpad is being imitated.
    QWheelEvent event(pos, target->mapToGlobal(pos), pixelDelta, QPoint(0, angleY), Qt::NoButton,
                      Qt::NoModifier, phase, false);
    // sendEvent delivers synchronously, so the checks right after a call already see its effect.
    QApplication::sendEvent(target, &event);
}

void mouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Move events report no button of their own; press and release report the left one, and
    // buttons gives what is held.
    const Qt::MouseButton button =
        type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButton::LeftButton;
    QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

} // namespace

// QtTest runs the slots in declaration order, and each _data slot feeds rows to the test of the
// same name.
class TestBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void authFrameLayout_data();
    void authFrameLayout();
    void bannerTone_data();
    void bannerTone();
    void sectionRows_data();
    void sectionRows();
    void pageTitleSubtitle_data();
    void pageTitleSubtitle();
    void changeChipDirection_data();
    void changeChipDirection();
    void pillKeepsCase();
    void pageBodyCentresColumn();

    void loaderSpinnerThenPage();
    void loaderShowsApiMessage();
    void loaderOfflineMessage();
    void loaderOtherErrorThenTryAgain();
    void loaderReloadNeverThrows();
    void loaderFailingBuildShowsPanel();
    void loaderDestroyedWhileLoading();
    void loaderNewerReloadWins();

    void pullWithWheelRefreshes();
    void pullWithDragRefreshes();
    void noPullWhenScrolledDownOrWithoutRefresh();
    void pullReloadsLoaderFromServer();
};

void TestBlocks::initTestCase()
{
    // Applied once to the application before any test, so every block below is built and painted
    // under the brand's settings.
    Brand::apply(*qApp);
}

// ---- pure rules -------------------------------------------------------------------------

void TestBlocks::authFrameLayout_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("phone") << 360 << false;
    // The rows straddle the breakpoint: 899 stays narrow and 900 is already wide, so the rule is
    // width >= 900.
    QTest::newRow("just below") << 899 << false;
    QTest::newRow("exactly 900") << 900 << true;
    QTest::newRow("just above") << 901 << true;
    QTest::newRow("main window") << 1280 << true;
}

void TestBlocks::authFrameLayout()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    // The static rule is checked first, then the same answer through a real, shown frame.
    QCOMPARE(AuthFrame::isWide(width), wide);

    // One form widget and a maxWidth of 420.
    AuthFrame frame({label(QStringLiteral("form"))}, 420);
    frame.resize(width, 700);
    frame.show();
    // Waiting for exposure lets the layout run, so sizes and isVisible reflect the laid-out frame.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCOMPARE(frame.wide(), wide);
    QCOMPARE(frame.brandPanel()->isVisible(), wide);
    auto *logo = frame.findChild<QWidget *>(QStringLiteral("auth-logo"));
    QVERIFY(logo);
    // The small logo shows only in the narrow layout, where the brand panel is hidden.
    QCOMPARE(logo->isVisible(), !wide);
    if (wide) {
        // Brand panel and form pane share the width 9 : 11.
        auto *pane = frame.findChild<QWidget *>(QStringLiteral("auth-pane"));
        // 9 : 11 gives the panel 9/20 = 0.45 of the width; at 1280 that is about 576 px for the
        // panel and 704 for the pane.
        const qreal share = qreal(frame.brandPanel()->width()) / width;
        QVERIFY2(qAbs(share - 0.45) < 0.01, qPrintable(QString::number(share)));
        // Panel and pane together fill the width exactly, with no gap or overlap.
        QCOMPARE(frame.brandPanel()->width() + pane->width(), width);
    }
    // The form column is never wider than maxWidth.
    auto *column = frame.findChild<QWidget *>(QStringLiteral("auth-column"));
    // This holds for every row, including 360 wide, where the column is narrower still.
    QVERIFY(column->width() <= 420);

    // Crossing the breakpoint switches the layout in place.
    frame.resize(wide ? 899 : 900, 700);
    // Checked at once, with no wait, so the switch happens while the resize is handled.
    QCOMPARE(frame.wide(), !wide);
    QCOMPARE(frame.brandPanel()->isVisible(), !wide);
    QCOMPARE(logo->isVisible(), wide);
}

void TestBlocks::bannerTone_data()
{
    QTest::addColumn<PillTone>("tone");
    QTest::addColumn<PillTone>("shownAs");
    // Only bad keeps its own colour; every other tone is drawn as info, so the banner has just two
    // looks.
    QTest::newRow("bad is red") << PillTone::bad << PillTone::bad;
    QTest::newRow("info is blue") << PillTone::info << PillTone::info;
    QTest::newRow("good is blue") << PillTone::good << PillTone::info;
    QTest::newRow("warn is blue") << PillTone::warn << PillTone::info;
    QTest::newRow("neutral is blue") << PillTone::neutral << PillTone::info;
}

void TestBlocks::bannerTone()
{
    QFETCH(PillTone, tone);
    QFETCH(PillTone, shownAs);
    detail::Banner banner(QStringLiteral("You have been signed out. Please sign in again."), tone);
    // The banner is never shown; grab() renders it offscreen at this size.
    banner.resize(400, 60);
    // Paint it and read the colour of its middle-left inside: the box is one of two colours.
    const QImage image = banner.grab().toImage();
    // x = 4 sits just inside the box's left edge, at half its height.
    const QColor inside = image.pixelColor(4, image.height() / 2);
    // An exact colour match against the pill palette for the tone it should show.
    QCOMPARE(inside, pillColors(shownAs).background);
    auto *text = banner.findChild<QLabel *>(QStringLiteral("banner-text"));
    // The text colour follows the same tone as the background.
    QCOMPARE(text->palette().color(QPalette::WindowText), pillColors(shownAs).foreground);
}

void TestBlocks::sectionRows_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("emptyText");
    QTest::addColumn<QString>("shownEmpty"); // the grey line, or empty when rows show
    // A null emptyText falls back to "Nothing here yet.".
    QTest::newRow("no rows, default text") << 0 << QString() << QStringLiteral("Nothing here yet.");
    QTest::newRow("no rows, own text")
        << 0 << QStringLiteral("No classes today.") << QStringLiteral("No classes today.");
    QTest::newRow("one row") << 1 << QString() << QString();
    // Own empty text is ignored once there are rows: no empty line exists.
    QTest::newRow("two rows") << 2 << QStringLiteral("unused") << QString();
    QTest::newRow("five rows") << 5 << QString() << QString();
}

void TestBlocks::sectionRows()
{
    QFETCH(int, rows);
    QFETCH(QString, emptyText);
    QFETCH(QString, shownEmpty);
    QList<QWidget *> widgets;
    for (int n = 0; n < rows; ++n)
        widgets << label(QStringLiteral("row %1").arg(n));
    Section section(QStringLiteral("Today"), widgets, emptyText);

    auto *empty = section.findChild<QLabel *>(QStringLiteral("section-empty"));
    // findChild gives null when no empty label was made, which then compares as an empty string.
    QCOMPARE(empty ? empty->text() : QString(), shownEmpty);

    // The card holds row, divider, row, … : dividers only between consecutive rows.
    QLayout *layout = section.card()->layout();
    QStringList order;
    // Each layout item is classed as divider, empty line or row, in order.
    for (int n = 0; n < layout->count(); ++n) {
        QWidget *w = layout->itemAt(n)->widget();
        order << (w->objectName() == QLatin1String("section-divider") ? QStringLiteral("|")
                  : w == empty                                        ? QStringLiteral("empty")
                                                                      : QStringLiteral("row"));
    }
    QStringList expected;
    for (int n = 0; n < rows; ++n)
        expected << (n ? QStringList{QStringLiteral("|"), QStringLiteral("row")}
                       : QStringList{QStringLiteral("row")});
    // Only with no rows does the card hold the empty line, and nothing else.
    if (rows == 0)
        expected << QStringLiteral("empty");
    QCOMPARE(order, expected);
}

void TestBlocks::pageTitleSubtitle_data()
{
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("shown");
    QTest::newRow("absent") << QString() << false;
    // A null and an empty subtitle are both treated as absent.
    QTest::newRow("empty") << QStringLiteral("") << false;
    QTest::newRow("present") << QStringLiteral("3 to do · 1 late") << true;
}

void TestBlocks::pageTitleSubtitle()
{
    QFETCH(QString, subtitle);
    QFETCH(bool, shown);
    // The button has no parent; PageTitle gets it as the trailing widget.
    auto *button = new QPushButton(QStringLiteral("Report absence"));
    PageTitle title(QStringLiteral("Calendar"), subtitle, button);
    title.resize(700, 120);
    title.show();
    QVERIFY(QTest::qWaitForWindowExposed(&title));
    auto *sub = title.findChild<QLabel *>(QStringLiteral("page-subtitle"));
    // The subtitle label exists only for a non-empty subtitle.
    QCOMPARE(sub != nullptr, shown);
    auto *text = title.findChild<QLabel *>(QStringLiteral("page-title-text"));
    // No subtitle leaves no gap for it: the block is the title line and the 20 after it.
    if (!shown)
        QCOMPARE(title.sizeHint().height(),
                 std::max(text->sizeHint().height(), button->sizeHint().height()) +
                     PageTitle::gapAfter);
    // The trailing widget sits on the right, at the top.
    QCOMPARE(button->geometry().right(), title.width() - 1);
    // y 0 puts the button at the top; the line above checks right alignment, where QRect's right()
    // is inclusive, hence width - 1.
    QCOMPARE(button->y(), 0);
}

void TestBlocks::changeChipDirection_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<ChangeChip::Direction>("expected");
    QTest::newRow("up") << QStringLiteral("up") << ChangeChip::Direction::up;
    // Only the exact lower-case words count: no trimming and no case folding, as the last rows
    // show.
    QTest::newRow("down") << QStringLiteral("down") << ChangeChip::Direction::down;
    QTest::newRow("empty") << QString() << ChangeChip::Direction::none;
    QTest::newRow("other word") << QStringLiteral("flat") << ChangeChip::Direction::none;
    QTest::newRow("case matters") << QStringLiteral("Up") << ChangeChip::Direction::none;
    QTest::newRow("padded") << QStringLiteral(" down") << ChangeChip::Direction::none;
}

void TestBlocks::changeChipDirection()
{
    QFETCH(QString, dir);
    QFETCH(ChangeChip::Direction, expected);
    // Both chips carry the same text, so any difference in width comes from the arrow alone.
    ChangeChip chip(dir, QStringLiteral("+12%"));
    QCOMPARE(chip.dir(), expected);
    // The chip takes only the width it needs: wider by the arrow when there is one.
    ChangeChip plain(QString(), QStringLiteral("+12%"));
    // Positive only when the chip draws an arrow that the plain chip lacks.
    const int arrow = chip.sizeHint().width() - plain.sizeHint().width();
    QCOMPARE(arrow > 0, expected != ChangeChip::Direction::none);
}

void TestBlocks::pillKeepsCase()
{
    Pill pill(QStringLiteral("in review"), PillTone::warn);
    Pill upper(QStringLiteral("IN REVIEW"), PillTone::warn);
    // The label is stored as given, not upper-cased.
    QCOMPARE(pill.label(), QStringLiteral("in review"));
    // Lower-case text is narrower than the same words in capitals, so a narrower hint shows the
    // pill also draws it unchanged.
    QVERIFY(pill.sizeHint().width() < upper.sizeHint().width());
}

void TestBlocks::pageBodyCentresColumn()
{
    auto *child = label(QStringLiteral("content"));
    // One child, no refresh action, and a column capped at 760.
    PageBody body({child}, {}, 760);
    body.resize(1400, 600);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    // QTRY because the scroll area may settle its layout after further events.
    QTRY_COMPARE(child->width(), 760);
    const QPoint left = child->mapTo(&body, QPoint(0, 0));
    // The right margin is measured inside the viewport, which is what the column is centred in.
    const int right = body.scrollArea()->viewport()->width() - (left.x() + child->width());
    // Up to 1 px of difference is allowed for an odd leftover width.
    QVERIFY2(qAbs(left.x() - right) <= 1,
             qPrintable(QStringLiteral("%1 vs %2").arg(left.x()).arg(right)));
    // The column starts the brand's top margin below the top.
    QCOMPARE(left.y(), Brand::pageMarginTop);

    // Narrower than maxWidth: the column fills the width inside the margins.
    body.resize(600, 600);
    // At 600 wide the column is the viewport width minus both side margins, since that is below
    // 760.
    QTRY_COMPARE(child->width(), body.scrollArea()->viewport()->width() - Brand::pageMarginLeft -
                                     Brand::pageMarginRight);
    QCOMPARE(child->mapTo(&body, QPoint(0, 0)).x(), Brand::pageMarginLeft);
}

// ---- Loader -----------------------------------------------------------------------------

void TestBlocks::loaderSpinnerThenPage()
{
    // Declared before the server, so it is destroyed after it, as locals go in reverse order.
    Gate gate; // outlives the server's handlers
    FakeServer server;
    // The handler runs on the server's thread, so blocking it here leaves the GUI thread free.
    server.http().Get("/api/v1/home", [&](const httplib::Request &, httplib::Response &res) {
        gate.wait();
        FakeServer::data(res, R"({"title":"Good morning"})");
    });
    Api api(server.origin());
    Loader loader(recordLoad(&api, QStringLiteral("/home")), titleBuild());
    // Constructing the Loader does not load: it stays idle and the server sees no request.
    QCOMPARE(loader.state(), Loader::State::idle);
    QCOMPARE(server.count(), 0); // nothing before it is shown
    loader.resize(600, 400);
    loader.show();
    // show() starts the load synchronously, so the state is loading right away.
    QCOMPARE(loader.state(), Loader::State::loading);
    QVERIFY(spinnerShown(loader));
    // The request has reached the server and is held; the spinner must still be up.
    QTRY_COMPARE(gate.waiting.load(), 1);
    QVERIFY(spinnerShown(loader));
    // No page exists while the data is outstanding.
    QVERIFY(!loader.page());
    gate.open = true;
    QTRY_COMPARE(loader.state(), Loader::State::ready);
    QCOMPARE(pageText(loader), QStringLiteral("Good morning"));
    QVERIFY(loader.page()->isVisible());
    QVERIFY(
        !loader.findChild<Spinner *>(QStringLiteral("loader-spinner"), Qt::FindDirectChildrenOnly));
    // QTRY because the spinner may disappear only after later events.
    QTRY_VERIFY(!spinnerShown(loader));
    QCOMPARE(server.count(), 1);
    // Showing again does not load again.
    loader.hide();
    loader.show();
    // 50 ms gives a stray second request time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(server.count(), 1);
}

void TestBlocks::loaderShowsApiMessage()
{
    FakeServer server;
    server.http().Get("/api/v1/schools/north/assignments",
                      [&](const httplib::Request &, httplib::Response &res) {
                          // A 403 carrying a code and a readable message.
                          FakeServer::error(res, 403, QStringLiteral("forbidden"),
                                            QStringLiteral("You are not a member of this school."));
                      });
    Api api(server.origin());
    Loader loader(recordLoad(&api, QStringLiteral("/schools/north/assignments")), titleBuild());
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::failed);
    auto *panel = loader.findChild<ErrorPanel *>(QStringLiteral("loader-error"));
    QVERIFY(panel);
    // The panel shows the API's message verbatim, both in message() and on its label.
    QCOMPARE(panel->message(), QStringLiteral("You are not a member of this school."));
    auto *message = panel->findChild<QLabel *>(QStringLiteral("error-message"));
    QCOMPARE(message->text(), QStringLiteral("You are not a member of this school."));
    auto *retry = panel->findChild<QPushButton *>(QStringLiteral("retry"));
    QVERIFY(retry);
    QCOMPARE(retry->text(), QStringLiteral("Try again"));
}

void TestBlocks::loaderOfflineMessage()
{
    int port = 0;
    {
        FakeServer gone; // a port that nothing listens on any more
        port = gone.port();
    }
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
    Loader loader(recordLoad(&api, QStringLiteral("/home")), titleBuild());
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::failed);
    // A failure to connect maps to messages::offline, not to the generic text.
    QCOMPARE(loader.errorMessage(), messages::offline);
}

void TestBlocks::loaderOtherErrorThenTryAgain()
{
    Gate gate; // outlives the server's handlers
    // Atomic because the handler runs on the server's thread.
    std::atomic<int> calls{0};
    FakeServer server;
    server.http().Get(
        "/api/v1/notifications", [&](const httplib::Request &, httplib::Response &res) {
            // First a payload of the wrong shape (a text where a list belongs), then a good one
            // that the test holds until it has seen the spinner.
            if (calls++ == 0) {
                // A JSON string where a list belongs, so asList fails inside the load.
                FakeServer::data(res, R"("not a list")");
                return;
            }
            gate.wait();
            FakeServer::data(res, R"([{"title":"Marks are out"},{"title":"Trip on Friday"}])");
        });
    Api api(server.origin());
    // The path is a local of the coroutine, so it lives in the coroutine frame across the
    // co_await.
    auto load = [&api]() -> QCoro::Task<QList<Record>> {
        const QString path = QStringLiteral("/notifications");
        const QJsonValue reply = co_await api.get(path);
        co_return asList(reply);
    };
    auto build = [](const QList<Record> &items, const AsyncAction &) -> QWidget * {
        return new QLabel(QStringLiteral("%1 notifications").arg(items.size()));
    };
    Loader loader(load, build);
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::failed);
    // A failure that carries no API message shows the generic text.
    QCOMPARE(loader.errorMessage(), QStringLiteral("Something went wrong. Try again."));

    auto *retry = loader.findChild<QPushButton *>(QStringLiteral("retry"));
    QVERIFY(retry);
    // The click starts the reload synchronously: loading at once, with the spinner up.
    QTest::mouseClick(retry, Qt::LeftButton);
    QCOMPARE(loader.state(), Loader::State::loading);
    QVERIFY(spinnerShown(loader));
    QTRY_COMPARE(gate.waiting.load(), 1);
    // Nothing of the error panel remains on screen while loading.
    QTRY_VERIFY(!loader.findChild<ErrorPanel *>());
    gate.open = true;
    QTRY_COMPARE(loader.state(), Loader::State::ready);
    QCOMPARE(pageText(loader), QStringLiteral("2 notifications"));
    // Success clears the earlier error message.
    QVERIFY(loader.errorMessage().isEmpty());
}

void TestBlocks::loaderReloadNeverThrows()
{
    std::atomic<int> calls{0};
    FakeServer server;
    server.http().Get("/api/v1/me", [&](const httplib::Request &, httplib::Response &res) {
        // Request 0 and 2 succeed with "Load n"; request 1 fails with a 500 and its message.
        const int n = calls++;
        if (n == 1)
            FakeServer::error(res, 500, QStringLiteral("boom"), QStringLiteral("Down for now."));
        else
            FakeServer::data(res, QStringLiteral(R"({"title":"Load %1"})").arg(n).toUtf8());
    });
    Api api(server.origin());
    // Shared so the build lambda can store the reload where the test reads it.
    auto keptReload = std::make_shared<AsyncAction>();
    Loader loader(recordLoad(&api, QStringLiteral("/me")), titleBuild(keptReload));
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::ready);
    QCOMPARE(pageText(loader), QStringLiteral("Load 0"));
    // build received a non-empty reload.
    QVERIFY(*keptReload);

    // The reload handed to the page completes after the new load, and a failure does not throw.
    const AsyncAction reload = *keptReload;
    // await runs the event loop until the task ends; the failed load ends it normally, leaving the
    // error in the state rather than throwing.
    await(reload());
    QCOMPARE(loader.state(), Loader::State::failed);
    QCOMPARE(loader.errorMessage(), QStringLiteral("Down for now."));

    // Loader::reload itself behaves the same way and gets request 2.
    await(loader.reload());
    QCOMPARE(loader.state(), Loader::State::ready);
    QCOMPARE(pageText(loader), QStringLiteral("Load 2"));
    // Three requests: the first load and two reloads.
    QCOMPARE(calls.load(), 3);
}

void TestBlocks::loaderFailingBuildShowsPanel()
{
    FakeServer server;
    server.http().Get("/api/v1/home", [&](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, R"({"items":{"not":"a list"}})");
    });
    Api api(server.origin());
    // build throws while reading items, which is an object, not a list; the Loader turns that into
    // the failed state.
    auto build = [](const Record &home, const AsyncAction &) -> QWidget * {
        return new QLabel(QString::number(list(home, "items"_L1).size())); // throws
    };
    Loader loader(recordLoad(&api, QStringLiteral("/home")), build);
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::failed);
    // A throwing build shows Loader::genericError.
    QCOMPARE(loader.errorMessage(), Loader::genericError);
}

void TestBlocks::loaderDestroyedWhileLoading()
{
    Gate gate; // outlives the server's handlers
    FakeServer server;
    server.http().Get("/api/v1/home", [&](const httplib::Request &, httplib::Response &res) {
        gate.wait();
        FakeServer::data(res, R"({"title":"late"})");
    });
    Api api(server.origin());
    bool built = false;
    int markerSeen = 0;
    auto *loader = new Loader(
        [&api, &markerSeen, marker = std::make_shared<int>(7)]() -> QCoro::Task<Record> {
            const QString path = QStringLiteral("/home");
            const QJsonValue reply = co_await api.get(path);
            const Record r = asMap(reply);
            // The captures must still be alive here, after the Loader is gone.
            markerSeen = *marker;
            co_return r;
        },
        [&built](const Record &, const AsyncAction &) -> QWidget * {
            built = true;
            return new QWidget;
        });
    loader->show();
    QTRY_COMPARE(gate.waiting.load(), 1);
    // Deleted while its request is held at the server.
    delete loader;
    // Only now does the server answer the request the deleted Loader made.
    gate.open = true;
    QTRY_COMPARE(server.count(), 1);
    QTRY_COMPARE(markerSeen, 7); // the load ran to its end on live captures
    QTest::qWait(50);
    // 50 ms of grace, and build was never called for a Loader that no longer exists.
    QVERIFY(!built);
}

void TestBlocks::loaderNewerReloadWins()
{
    Gate gate; // outlives the server's handlers
    std::atomic<int> calls{0};
    FakeServer server;
    server.http().Get("/api/v1/home", [&](const httplib::Request &, httplib::Response &res) {
        const int n = calls++;
        // Request 0 is held; request 1 answers at once, so the older load finishes last.
        if (n == 0)
            gate.wait(); // the first load answers last
        FakeServer::data(res, QStringLiteral(R"({"title":"Load %1"})").arg(n).toUtf8());
    });
    Api api(server.origin());
    Loader loader(recordLoad(&api, QStringLiteral("/home")), titleBuild());
    loader.show();
    QTRY_COMPARE(gate.waiting.load(), 1);
    // A second load started while the first is held; it completes with "Load 1".
    await(loader.reload());
    QCOMPARE(pageText(loader), QStringLiteral("Load 1"));
    // Releasing the first load delivers "Load 0", which must not replace the newer page.
    gate.open = true;
    QTRY_COMPARE(server.count(), 2);
    // 100 ms for the late answer to be handled before checking.
    QTest::qWait(100);
    QCOMPARE(pageText(loader), QStringLiteral("Load 1"));
}

// ---- pull-to-refresh --------------------------------------------------------------------

namespace {

// An onRefresh that counts its runs and takes 150 ms of real timer time.
AsyncAction slowRefresh(std::shared_ptr<int> runs)
{
    return [runs]() -> QCoro::Task<> {
        // Counted before the first suspension, so a check right after the triggering event sees
        // it.
        ++*runs;
        // The timer lives in the coroutine frame; co_await on it resumes the coroutine when it
        // fires, 150 ms on.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(150ms);
        co_await timer;
    };
}

QList<QWidget *> tallContent()
{
    QList<QWidget *> rows;
    // 40 rows at least 40 px high give at least 1600 px, taller than the 500 px views, so the page
    // can scroll.
    for (int n = 0; n < 40; ++n) {
        auto *row = new QLabel(QStringLiteral("Row %1").arg(n));
        row->setMinimumHeight(40);
        rows << row;
    }
    return rows;
}

} // namespace

void TestBlocks::pullWithWheelRefreshes()
{
    auto runs = std::make_shared<int>(0);
    PageBody body(tallContent(), slowRefresh(runs), 980);
    body.resize(800, 500);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    QWidget *viewport = body.scrollArea()->viewport();
    auto *indicator = body.findChild<Spinner *>(QStringLiteral("refresh-spinner"));
    QVERIFY(indicator);

    // One notch at the top pulls a little: the indicator shows partly, nothing runs yet.
    wheel(viewport, 120);
    QVERIFY(indicator->isVisible());
    QVERIFY(!indicator->isSpinning());
    QCOMPARE(*runs, 0);
    // Let go: it springs back.
    QTRY_VERIFY(!indicator->isVisible());
    QCOMPARE(*runs, 0);

    // Keep scrolling up past the top: the spinner runs until onRefresh completes.
    QSignalSpy finished(&body, &PageBody::refreshFinished);
    // Four notches in a row pass the threshold that one notch alone did not.
    for (int n = 0; n < 4; ++n)
        wheel(viewport, 120);
    // onRefresh starts while the wheel events are handled, with no wait.
    QCOMPARE(*runs, 1);
    QVERIFY(body.isRefreshing());
    QVERIFY(indicator->isVisible());
    QVERIFY(indicator->isSpinning());
    wheel(viewport, 120); // a refresh is running: no second one
    QCOMPARE(*runs, 1);
    // Waits up to 2 s for a refresh that takes about 150 ms.
    QVERIFY(finished.wait(2000));
    QVERIFY(!body.isRefreshing());
    QVERIFY(!indicator->isVisible());

    // A touchpad pulls with pixel deltas; its momentum does not.
    wheel(viewport, 0, Qt::ScrollBegin, {});
    for (int n = 0; n < 3; ++n)
        wheel(viewport, 30, Qt::ScrollMomentum, QPoint(0, 40));
    QCOMPARE(*runs, 1);
    for (int n = 0; n < 3; ++n)
        wheel(viewport, 30, Qt::ScrollUpdate, QPoint(0, 30));
    QCOMPARE(*runs, 2);
    QVERIFY(finished.wait(2000));
}

void TestBlocks::pullWithDragRefreshes()
{
    auto runs = std::make_shared<int>(0);
    PageBody body(tallContent(), slowRefresh(runs), 980);
    body.resize(800, 500);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    QWidget *viewport = body.scrollArea()->viewport();
    auto *indicator = body.findChild<Spinner *>(QStringLiteral("refresh-spinner"));

    // A short drag springs back on release.
    mouse(viewport, QEvent::MouseButtonPress, QPoint(400, 100), Qt::LeftButton);
    mouse(viewport, QEvent::MouseMove, QPoint(400, 160), Qt::LeftButton);
    QVERIFY(indicator->isVisible());
    mouse(viewport, QEvent::MouseButtonRelease, QPoint(400, 160), Qt::NoButton);
    // On release the short pull hides at once, with no wait.
    QVERIFY(!indicator->isVisible());
    QCOMPARE(*runs, 0);

    // A long one refreshes when released.
    QSignalSpy finished(&body, &PageBody::refreshFinished);
    mouse(viewport, QEvent::MouseButtonPress, QPoint(400, 100), Qt::LeftButton);
    // A 200 px drag in two moves; nothing runs while the button is held.
    mouse(viewport, QEvent::MouseMove, QPoint(400, 200), Qt::LeftButton);
    mouse(viewport, QEvent::MouseMove, QPoint(400, 300), Qt::LeftButton);
    QCOMPARE(*runs, 0);
    mouse(viewport, QEvent::MouseButtonRelease, QPoint(400, 300), Qt::NoButton);
    // The refresh starts on release and the spinner runs until it ends.
    QCOMPARE(*runs, 1);
    QVERIFY(indicator->isSpinning() && indicator->isVisible());
    QVERIFY(finished.wait(2000));
    QVERIFY(!indicator->isVisible());
}

void TestBlocks::noPullWhenScrolledDownOrWithoutRefresh()
{
    auto runs = std::make_shared<int>(0);
    PageBody body(tallContent(), slowRefresh(runs), 980);
    body.resize(800, 500);
    body.show();
    QVERIFY(QTest::qWaitForWindowExposed(&body));
    QWidget *viewport = body.scrollArea()->viewport();
    QScrollBar *bar = body.scrollArea()->verticalScrollBar();
    // The content is taller than the view, so there is room to scroll.
    QVERIFY(bar->maximum() > 0);
    // Away from the top, wheeling up scrolls normally.
    bar->setValue(300);
    for (int n = 0; n < 2; ++n)
        wheel(viewport, 120); // scrolls the page up, does not pull
    QVERIFY(bar->value() < 300);
    QCOMPARE(*runs, 0);
    // Scrolling down at the top never pulls.
    bar->setValue(0);
    // At the top, scrolling down scrolls the page rather than pulling.
    for (int n = 0; n < 6; ++n)
        wheel(viewport, -120);
    QCOMPARE(*runs, 0);

    // Without onRefresh, scrolling past the top does nothing.
    PageBody plain(tallContent(), {}, 980);
    // No onRefresh here; the spinner still exists but must never show.
    plain.resize(800, 500);
    plain.show();
    for (int n = 0; n < 6; ++n)
        wheel(plain.scrollArea()->viewport(), 120);
    QVERIFY(!plain.findChild<Spinner *>(QStringLiteral("refresh-spinner"))->isVisible());
    QVERIFY(!plain.isRefreshing());
}

void TestBlocks::pullReloadsLoaderFromServer()
{
    std::atomic<int> calls{0};
    FakeServer server;
    server.http().Get("/api/v1/live", [&](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, QStringLiteral(R"({"title":"Visit %1"})").arg(calls++).toUtf8());
    });
    Api api(server.origin());
    Loader loader(recordLoad(&api, QStringLiteral("/live")),
                  [](const Record &record, const AsyncAction &reload) -> QWidget * {
                      auto *title = new PageTitle(s(record, "title"_L1));
                      // The Loader's reload becomes the body's onRefresh, so a pull reloads the
                      // Loader.
                      return new PageBody({title}, reload, 980);
                  });
    loader.resize(800, 500);
    loader.show();
    QTRY_COMPARE(loader.state(), Loader::State::ready);
    auto *body = qobject_cast<PageBody *>(loader.page());
    QVERIFY(body);
    // Four notches at the top pull far enough to refresh.
    for (int n = 0; n < 4; ++n)
        wheel(body->scrollArea()->viewport(), 120);
    // The reload replaces the page (the spinner shows in its place), then the new page shows.
    QTRY_COMPARE(calls.load(), 2);
    QTRY_COMPARE(loader.state(), Loader::State::ready);
    // The new page's title is found among its descendants.
    auto *title = loader.page()->findChild<QLabel *>(QStringLiteral("page-title-text"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Visit 1"));
}

// QTEST_MAIN creates the QApplication and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBlocks)
#include "tst_blocks.moc"
