// Live classes: the tile's trailing control and subtitle, joining in the browser through the
// URL opener (the address, its encoding and the failures), and the page against a loopback
// server.
#include "clock.h"
#include "screen_fixture.h"
#include "screens/live.h"
#include "tst_learning_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/pill.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// This is the fixed clock for every test, set in init: Tuesday 2 January 2024, 10:00. The class
// that liveClass builds starts three days and five hours and five minutes later.
const QDateTime fixedNow(QDate(2024, 1, 2), QTime(10, 0));

// Builds a scheduled class record with id 42 at school hill. Each key of extra then replaces or
// adds a member. A key with a null value stays in the record as null, which the no start and no
// host rows use.
QJsonObject liveClass(QJsonObject extra = {})
{
    QJsonObject record{{u"id"_s, 42},
                       {u"school_slug"_s, u"hill"_s},
                       {u"title"_s, u"Fractions"_s},
                       {u"starts_at"_s, u"2024-01-05T15:05:00"_s},
                       {u"duration_minutes"_s, 45},
                       {u"class"_s, u"JSS 3 Gold"_s},
                       {u"host"_s, u"Mr Bello"_s},
                       {u"status"_s, u"scheduled"_s},
                       {u"can_join"_s, false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Returns the compact JSON text of one record, so response bodies for the fake server can be
// pasted together as strings.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Checks liveTrailing and liveSubtitle against LiveTile's widgets, joining through the fixture's
// fake opener, and LivePage against routes on the fixture's fake server. Each test gets a fresh
// fixture and the fixed clock.
class TestLive : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void trailing_data();
    void trailing();
    void subtitle_data();
    void subtitle();
    void colours();
    void joinOpensTheClassPage_data();
    void joinOpensTheClassPage();
    void joinFailures_data();
    void joinFailures();

    void pageListsBothSections();
    void pageWithoutClasses();
    void failedPageShowsErrorPanel();
    void closedWhileLoading();
    void gallery();

private:
    // Registers the live route of greenfield on the fixture's server. Each request first passes
    // the gate, so a closed gate holds the reply until the gate is opened.
    void serve(int status, const QByteArray &body);
    // Rebuilt in init with a learner account and dropped in cleanup before the fixed time is
    // cleared.
    std::unique_ptr<ScreenFixture> m_fx;
};

void TestLive::init()
{
    // Countdowns, and the year shown in subtitles, are measured from this fixed time.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
}

void TestLive::cleanup()
{
    m_fx.reset();
    // Clears the fixed time after the fixture is gone, so it does not carry into the next test.
    clock::setNow(std::nullopt);
}

void TestLive::serve(int status, const QByteArray &body)
{
    m_fx->server.http().Get("/api/v1/schools/greenfield/live",
                            [gate = &m_fx->server.gate, status, body](const httplib::Request &,
                                                                      httplib::Response &res) {
                                // pass is called before the reply is written. closedWhileLoading
                                // relies on this to hold a request in flight.
                                gate->pass();
                                FakeServer::json(res, status, body);
                            });
}

void TestLive::trailing_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<LiveTrailing>("control");
    QTest::addColumn<QString>("text");

    // The rows pin this order. can_join true shows a button whatever the status, with Join now
    // only while live. Otherwise ended and cancelled show pills. Anything else, including live
    // without can_join, shows a countdown.
    QTest::newRow("running, may join")
        << QJsonObject{{u"status"_s, u"live"_s}, {u"can_join"_s, true}} << LiveTrailing::joinNow
        << u"Join now"_s;
    QTest::newRow("coming, may join already")
        << QJsonObject{{u"can_join"_s, true}} << LiveTrailing::join << u"Join"_s;
    QTest::newRow("ended, may join: the button wins")
        << QJsonObject{{u"status"_s, u"ended"_s}, {u"can_join"_s, true}} << LiveTrailing::join
        << u"Join"_s;
    QTest::newRow("cancelled, may join: the button wins")
        << QJsonObject{{u"status"_s, u"cancelled"_s}, {u"can_join"_s, true}} << LiveTrailing::join
        << u"Join"_s;
    QTest::newRow("ended") << QJsonObject{{u"status"_s, u"ended"_s}} << LiveTrailing::ended
                           << u"Ended"_s;
    QTest::newRow("cancelled, start ahead")
        << QJsonObject{{u"status"_s, u"cancelled"_s}} << LiveTrailing::cancelled << u"Cancelled"_s;
    // The base record starts at 2024-01-05 15:05, three days and five hours after the fixed now,
    // so the countdown reads in 3 days.
    QTest::newRow("not yet") << QJsonObject{} << LiveTrailing::countdown << u"in 3 days"_s;
    // This class is live but cannot be joined, and it starts at 12:00, two hours after the fixed
    // now. It still gets a countdown, which reads in 2 hours.
    QTest::newRow("running, may not join")
        << QJsonObject{{u"status"_s, u"live"_s}, {u"starts_at"_s, u"2024-01-02T12:00:00"_s}}
        << LiveTrailing::countdown << u"in 2 hours"_s;
    // can_join must be a JSON boolean. The string "true" counts as not joinable.
    QTest::newRow("can_join as text is not true")
        << QJsonObject{{u"can_join"_s, u"true"_s}} << LiveTrailing::countdown << u"in 3 days"_s;
    // Without a start the control is still a countdown, but its text is empty.
    QTest::newRow("no start") << QJsonObject{{u"starts_at"_s, QJsonValue::Null}}
                              << LiveTrailing::countdown << QString();
}

void TestLive::trailing()
{
    QFETCH(QJsonObject, members);
    QFETCH(LiveTrailing, control);
    QFETCH(QString, text);
    const Record record = liveClass(members);
    QCOMPARE(liveTrailing(record), control);

    auto *tile = new LiveTile(record);
    m_fx->show(tile, {760, 120});
    auto *join = tile->findChild<QPushButton *>(u"live-join"_s);
    auto *ended = tile->findChild<Pill *>(u"live-ended"_s);
    auto *cancelled = tile->findChild<Pill *>(u"live-cancelled"_s);
    auto *countdown = tile->findChild<QLabel *>(u"live-when"_s);
    // Exactly one control.
    QCOMPARE(int(bool(join)) + int(bool(ended)) + int(bool(cancelled)) + int(bool(countdown)), 1);
    switch (control) {
    case LiveTrailing::joinNow:
    case LiveTrailing::join:
        QVERIFY(join);
        QCOMPARE(join->text(), text);
        break;
    case LiveTrailing::ended:
        QVERIFY(ended);
        QCOMPARE(ended->label(), text);
        QCOMPARE(ended->tone(), PillTone::neutral);
        break;
    case LiveTrailing::cancelled:
        QVERIFY(cancelled);
        QCOMPARE(cancelled->label(), text);
        QCOMPARE(cancelled->tone(), PillTone::bad);
        break;
    case LiveTrailing::countdown:
        QVERIFY(countdown);
        QCOMPARE(countdown->text(), text);
        break;
    }
    // In every row the tile itself is not clickable; only its Join button acts.
    QVERIFY(!tile->isClickable());
}

void TestLive::subtitle_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("subtitle");
    // The parts are joined with a middle dot in the order start, length, class, host. A missing or
    // empty part is left out together with its separator.
    QTest::newRow("all") << QJsonObject{}
                         << u"Fri 5 Jan, 3:05 pm · 45 min · JSS 3 Gold · with Mr Bello"_s;
    QTest::newRow("no host") << QJsonObject{{u"host"_s, QJsonValue::Null}}
                             << u"Fri 5 Jan, 3:05 pm · 45 min · JSS 3 Gold"_s;
    QTest::newRow("empty host") << QJsonObject{{u"host"_s, u""_s}}
                                << u"Fri 5 Jan, 3:05 pm · 45 min · JSS 3 Gold"_s;
    QTest::newRow("no start") << QJsonObject{{u"starts_at"_s, QJsonValue::Null}}
                              << u"45 min · JSS 3 Gold · with Mr Bello"_s;
    QTest::newRow("no length") << QJsonObject{{u"duration_minutes"_s, QJsonValue::Null}}
                               << u"Fri 5 Jan, 3:05 pm · JSS 3 Gold · with Mr Bello"_s;
    // A start in a year other than the fixed now's shows the year. An empty class is left out as
    // well.
    QTest::newRow("another year") << QJsonObject{{u"starts_at"_s, u"2025-01-03T09:00:00"_s},
                                                 {u"class"_s, u""_s}}
                                  << u"Fri 3 Jan 2025, 9:00 am · 45 min · with Mr Bello"_s;
}

void TestLive::subtitle()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, subtitle);
    QCOMPARE(liveSubtitle(liveClass(members)), subtitle);
    // The tile shows the same subtitle as liveSubtitle, with the record's title as its title.
    LiveTile tile(liveClass(members));
    QCOMPARE(tile.title(), u"Fractions"_s);
    QCOMPARE(tile.subtitle(), subtitle);
}

void TestLive::colours()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    auto *running = new LiveTile(liveClass({{u"status"_s, u"live"_s}, {u"can_join"_s, true}}));
    auto *coming = new LiveTile(liveClass({{u"can_join"_s, true}}));
    column->addWidget(running);
    column->addWidget(coming);
    m_fx->show(box, {760, 240});
    // A broadcast icon in the accent red and a red "Join now" while running; a blue camera and
    // the default blue "Join" otherwise.
    QVERIFY(shareOf(running->leading(), 0xFFE3121B) > 0.05);
    // The running tile's leading icon must be more than 5% accent red, 0xFFE3121B, and have no
    // brand blue, 0xFF1D47B0. The coming tile is the other way round.
    QCOMPARE(shareOf(running->leading(), 0xFF1D47B0), 0.0);
    QVERIFY(shareOf(coming->leading(), 0xFF1D47B0) > 0.05);
    QCOMPARE(shareOf(coming->leading(), 0xFFE3121B), 0.0);
    // More than half of each button's pixels must be its fill colour, so this reads the button's
    // background rather than its text.
    QVERIFY(shareOf(running->findChild<QPushButton *>(u"live-join"_s), 0xFFE3121B) > 0.5);
    QVERIFY(shareOf(coming->findChild<QPushButton *>(u"live-join"_s), 0xFF1D47B0) > 0.5);
}

void TestLive::joinOpensTheClassPage_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("path");
    QTest::newRow("id 42 of hill") << QJsonObject{} << u"/i/hill/live/42"_s;
    // The slug is percent-encoded as a single path segment: a b/c?d becomes a%20b%2Fc%3Fd. A
    // slash, a space or a question mark cannot split the path.
    QTest::newRow("slug encoded as one segment")
        << QJsonObject{{u"school_slug"_s, u"a b/c?d"_s}, {u"id"_s, 7}}
        << u"/i/a%20b%2Fc%3Fd/live/7"_s;
    QTest::newRow("host-like slug")
        << QJsonObject{{u"school_slug"_s, u"@evil.test"_s}} << u"/i/%40evil.test/live/42"_s;
}

void TestLive::joinOpensTheClassPage()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, path);
    // An empty members row becomes can_join true, so the tile has a Join button to click. A row
    // with members has no button and is joined by calling joinLive directly.
    auto *tile =
        new LiveTile(liveClass(members.isEmpty() ? QJsonObject{{u"can_join"_s, true}} : members));
    m_fx->show(tile, {760, 120});
    if (auto *join = tile->findChild<QPushButton *>(u"live-join"_s))
        QTest::mouseClick(join, Qt::LeftButton);
    else
        joinLive(tile, liveClass(members));
    QCOMPARE(m_fx->platform.opener->urls.size(), 1);
    const QUrl opened = m_fx->platform.opener->urls.first();
    QCOMPARE(opened.toString(QUrl::FullyEncoded), m_fx->server.origin() + path);
    QCOMPARE(opened.host(), u"127.0.0.1"_s);
    // Joining only hands the address to the opener. Nothing is sent to the service and no notice
    // appears.
    QCOMPARE(m_fx->server.count(), 0); // no request to the service
    QCOMPARE(noticeText(*m_fx), QString());
}

void TestLive::joinFailures_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<bool>("browserWorks");
    QTest::addColumn<int>("asked");
    QTest::addColumn<QString>("notice");
    // A failing opener is still asked once, and the notice says the browser could not be opened. A
    // slug that is missing or .. never reaches the opener and shows messages::badResponse.
    QTest::newRow("browser does not open")
        << QJsonObject{} << false << 1 << u"Could not open your web browser."_s;
    QTest::newRow("no slug") << QJsonObject{{u"school_slug"_s, QJsonValue::Null}} << true << 0
                             << messages::badResponse;
    QTest::newRow("slug ..") << QJsonObject{{u"school_slug"_s, u".."_s}} << true << 0
                             << messages::badResponse;
}

void TestLive::joinFailures()
{
    QFETCH(QJsonObject, members);
    QFETCH(bool, browserWorks);
    QFETCH(int, asked);
    QFETCH(QString, notice);
    m_fx->platform.opener->succeed = browserWorks;
    // can_join is forced to true so every row has a Join button to click.
    members.insert(u"can_join"_s, true);
    auto *tile = new LiveTile(liveClass(members));
    m_fx->show(tile, {760, 120});
    QTest::mouseClick(tile->findChild<QPushButton *>(u"live-join"_s), Qt::LeftButton);
    QCOMPARE(m_fx->platform.opener->urls.size(), asked);
    QTRY_COMPARE(noticeText(*m_fx), notice);

    // Without a screen to show it on there is no notice, and nothing breaks.
    joinLive(nullptr, liveClass(members));
    // Calling joinLive with no tile asks the opener again for a good slug, which doubles the
    // count. For a bad slug the count stays at zero.
    QCOMPARE(m_fx->platform.opener->urls.size(), 2 * asked);
}

void TestLive::pageListsBothSections()
{
    // Upcoming holds ids 1 and 2 and recent holds id 3, all wrapped in a data object. Each section
    // must list its tiles in that order.
    serve(200, R"({"data":{"upcoming":[)" + json(liveClass({{u"id"_s, 1}, {u"can_join"_s, true}})) +
                   "," + json(liveClass({{u"id"_s, 2}})) + R"(],"recent":[)" +
                   json(liveClass({{u"id"_s, 3}, {u"status"_s, u"ended"_s}})) + "]}}");
    auto *page = new LivePage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // On load the page requests the live path of the greenfield school.
    QCOMPARE(m_fx->server.requests().first().path, std::string("/api/v1/schools/greenfield/live"));

    auto ids = [&](const QString &section) {
        QList<qint64> out;
        for (auto *tile : m_fx->find(section)->findChildren<LiveTile *>(u"live-tile"_s))
            out << tile->property("liveId").toLongLong();
        return out;
    };
    QCOMPARE(ids(u"live-upcoming"_s), (QList<qint64>{1, 2}));
    QCOMPARE(ids(u"live-recent"_s), (QList<qint64>{3}));
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Live classes"_s);
    // The subtitle names the host the class pages open on, which here is the loopback fake server.
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Joining opens the class on 127.0.0.1 in your browser."_s);
    QCOMPARE(m_fx->find(u"live-upcoming"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Coming up"_s);
    QCOMPARE(m_fx->find(u"live-recent"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Recent"_s);
}

void TestLive::pageWithoutClasses()
{
    // upcoming is null and recent is absent. The page still reaches ready, and each section shows
    // its own empty text.
    serve(200, R"({"data":{"upcoming":null}})");
    auto *page = new LivePage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find(u"live-upcoming"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No live classes booked."_s);
    QCOMPARE(m_fx->find(u"live-recent"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No past classes yet."_s);
}

void TestLive::failedPageShowsErrorPanel()
{
    // This route is registered directly instead of through serve, so the 403 error reply does not
    // pass the gate.
    m_fx->server.http().Get(
        "/api/v1/schools/greenfield/live", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::error(res, 403, u"forbidden"_s, u"You are not a member of Greenfield."_s);
        });
    auto *page = new LivePage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    // The error panel shows the server's message and a retry control.
    QCOMPARE(page->loader()->errorMessage(), u"You are not a member of Greenfield."_s);
    QVERIFY(m_fx->find(u"retry"_s));
}

void TestLive::closedWhileLoading()
{
    serve(200, R"({"data":{"upcoming":[],"recent":[]}})");
    // Closing the gate before the page is shown makes its request wait inside the handler.
    m_fx->server.gate.close();
    m_fx->show(new LivePage(m_fx->session, u"greenfield"_s));
    // Waits until one request is held, so the page is closed while its request is in flight.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    // Opening the gate lets the reply arrive after the page is gone. The test then needs no
    // request left in flight, and settling must get through without failing.
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

void TestLive::gallery()
{
    // Five classes cover each control: a live joinable one, a joinable one coming up, one with an
    // empty host, a cancelled one, and an ended one in the recent list.
    serve(
        200,
        R"({"data":{"upcoming":[)" +
            json(liveClass({{u"id"_s, 1},
                            {u"title"_s, u"Algebra revision"_s},
                            {u"status"_s, u"live"_s},
                            {u"can_join"_s, true},
                            {u"starts_at"_s, u"2024-01-02T09:50:00"_s}})) +
            "," + json(liveClass({{u"id"_s, 2}, {u"can_join"_s, true}})) + "," +
            json(liveClass({{u"id"_s, 3}, {u"title"_s, u"Poetry reading"_s}, {u"host"_s, u""_s}})) +
            "," +
            json(liveClass(
                {{u"id"_s, 4}, {u"title"_s, u"Chemistry lab"_s}, {u"status"_s, u"cancelled"_s}})) +
            R"(],"recent":[)" +
            json(liveClass({{u"id"_s, 5},
                            {u"title"_s, u"Essay clinic"_s},
                            {u"status"_s, u"ended"_s},
                            {u"starts_at"_s, u"2023-12-28T14:00:00"_s}})) +
            "]}}");
    auto *page = new LivePage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, {1000, 760});
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The window is saved at the shown 1000 by 760 size, and again at 560 by 900 for the narrow
    // layout.
    QVERIFY(saveGallery(m_fx->window.get(), u"live-page"_s));
    QVERIFY(saveGallery(m_fx->window.get(), u"live-page-narrow"_s, {560, 900}));
}

QTEST_MAIN(TestLive)
#include "tst_live.moc"
