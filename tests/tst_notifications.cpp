// The alerts page against a loopback server: pages and the cursor, read and unread rows,
// marking read one by one and all at once with the service's count, links (and links that are
// never opened), failures as the page shows them, and the page closed while it waits. Then the
// whole road against the stand-in service inside the signed-in frame: the bell follows.
#include "brand.h"
#include "clock.h"
#include "screen_fixture.h"
#include "screens/notifications.h"
#include "screens/pages.h"
#include "screens/shell/chrome.h"
#include "screens/shell/shell.h"
#include "settings.h"
#include "standin_process.h"
#include "tst_learning_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// Drives the alerts page against a loopback HTTP server whose handlers, installed by init, answer
// the list endpoint from per-test maps keyed by the "before" cursor and answer the read endpoint
// with a per-test status and body. Each test fills those maps, shows a NotificationsPage through
// the ScreenFixture and waits for loading to end. It then checks widgets found by object name, the
// list model's roles, pixels grabbed from painted rows, and the requests the server recorded.
// Closing the server's gate holds requests open, so a test can watch the page mid-request or close
// it meanwhile. The last test instead signs in to a StandinProcess and follows the unread count
// through the Shell's bell.
const QDateTime fixedNow(QDate(2025, 1, 15), QTime(10, 0));
// The two endpoints the handlers serve. requestsTo matches recorded requests by path, so a target
// such as "/api/v1/notifications?before=21" still counts under listPath.
const char *const listPath = "/api/v1/notifications";
const char *const readPath = "/api/v1/notifications/read";

// Builds one alert whose title and body are derived from the id ("Alert 7", "Body of alert 7")
// with a fixed creation time. Keys in extra overwrite those defaults or add new ones, so alert(2,
// true, {{"body", ""}}) gives a read alert with an empty body.
QJsonObject alert(qint64 id, bool read = false, QJsonObject extra = {})
{
    QJsonObject record{{u"id"_s, id},
                       {u"read"_s, read},
                       {u"title"_s, u"Alert %1"_s.arg(id)},
                       {u"body"_s, u"Body of alert %1"_s.arg(id)},
                       {u"created_at"_s, u"2025-01-14T09:30:00"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// An answer of GET /notifications: the alerts and the "meta" member as given (none when empty).
QByteArray answer(const QJsonArray &alerts, const QByteArray &meta = {})
{
    const QByteArray data = QJsonDocument(alerts).toJson(QJsonDocument::Compact);
    // meta is spliced in as raw bytes, not parsed, which lets tests send malformed members such as
    // "[40]" or 40.5. For example, answer(alerts(2, 1), R"({"next_before":1})") gives
    // {"data":[...],"meta":{"next_before":1}}.
    return "{\"data\":" + data + (meta.isEmpty() ? QByteArray() : ",\"meta\":" + meta) + "}";
}

// Counts down from `from` to `to` inclusive, newest first, as pages arrive. alerts(30, 21) gives
// ten alerts, 30 down to 21, and a `from` below `to` gives an empty array.
QJsonArray alerts(qint64 from, qint64 to, bool read = false)
{
    QJsonArray out;
    for (qint64 id = from; id >= to; --id)
        out.append(alert(id, read));
    return out;
}

} // namespace

// QtTest runs init before and cleanup after each slot and reuses this one object throughout, so
// the fixture, server routes and answer maps are rebuilt for every test and every data row.
class TestNotifications : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void olderOffered_data();
    void olderOffered();
    void rows();
    void emptyAndLoading();
    void longListScrollsWithThePage();
    void olderPagesAppend();
    void olderPageFailsQuietly();
    void firstLoadFails();
    void refreshStartsAgain();
    void markAll();
    void markAllRefused();
    void tapping_data();
    void tapping();
    void tappingReadItemSendsNothing();
    void closedWhileLoading();
    void closedWhileMarking();
    void gallery();

    void standinRoadWithTheBell();

private:
    NotificationsPage *showPage();
    QListView *list() const;
    // The rows of the list as shown: their titles, in order ("" for none shown).
    QStringList titlesShown() const;
    void clickRow(int row);
    // A part of a row as painted: the leading icon, or the link icon at the right end.
    QImage rowPart(int row, bool leading) const;

    // Rebuilt in init and dropped in cleanup; it holds the window, session, API client, platform
    // opener and loopback server that the tests reach through it.
    std::unique_ptr<ScreenFixture> m_fx;
    // Taken by the server handlers while they read m_pages, m_pageStatus, m_readStatus and
    // m_readAnswer.
    std::mutex m_mutex;
    QMap<std::string, QByteArray> m_pages; // "before" ("" for the newest) -> answer
    QMap<std::string, int> m_pageStatus;   // "before" -> status, when not 200
    // Status the read endpoint answers with, whatever the request asks for; 200 unless a test sets
    // otherwise.
    int m_readStatus = 200;
    // Body sent by the read endpoint with m_readStatus; the page takes the session's unread count
    // from it.
    QByteArray m_readAnswer;
};

void TestNotifications::init()
{
    // Pins the app clock so that times shown relative to now render the same text on every run;
    // cleanup unpins it.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
    // Cleared here because the object outlives each test: a data row would otherwise see pages or
    // statuses left by the row before it.
    m_pages.clear();
    m_pageStatus.clear();
    m_readStatus = 200;
    m_readAnswer = R"({"data":{"unread":0}})";
    auto &http = m_fx->server.http();
    http.Get(listPath, [this, gate = &m_fx->server.gate](const httplib::Request &req,
                                                         httplib::Response &res) {
        // The gate is passed before any answer is built. While a test holds the gate closed,
        // waitUntilHeld can see the request arrive even though no answer has been sent.
        gate->pass();
        // The newest page is asked for without a cursor and is keyed by the empty string;
        // "?before=21" is keyed "21".
        const std::string before = req.has_param("before") ? req.get_param_value("before") : "";
        std::lock_guard lock(m_mutex);
        // A non-200 status stored for this cursor wins over any page stored for it and answers
        // with an error carrying "Alerts are resting.". A cursor with neither gives an empty list.
        if (const int status = m_pageStatus.value(before, 200); status != 200)
            FakeServer::error(res, status, u"unavailable"_s, u"Alerts are resting."_s);
        else
            FakeServer::json(res, 200, m_pages.value(before, R"({"data":[]})"));
    });
    // Every read request, for one id or for all, gets the same answer whatever its payload; tests
    // check the payload through the recorded requests instead.
    http.Post(readPath,
              [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                  gate->pass();
                  std::lock_guard lock(m_mutex);
                  FakeServer::json(res, m_readStatus, m_readAnswer);
              });
}

void TestNotifications::cleanup()
{
    // The fixture, with its page and server, is torn down while the pinned clock still holds; only
    // then is the real clock restored.
    m_fx.reset();
    clock::setNow(std::nullopt);
}

NotificationsPage *TestNotifications::showPage()
{
    // The page is built on the fixture's session and shown at once. Tests therefore set the
    // server's answers and gate before calling this.
    auto *page = new NotificationsPage(m_fx->session);
    m_fx->show(page);
    return page;
}

QListView *TestNotifications::list() const
{
    return m_fx->find<QListView>(u"alerts-list"_s);
}

QStringList TestNotifications::titlesShown() const
{
    // Settles pending events first so the model reflects any answer just handled. A missing or
    // hidden list yields an empty result rather than stale rows.
    m_fx->settle();
    QStringList out;
    QListView *view = list();
    if (!view || !view->isVisibleTo(m_fx->window.get()))
        return out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}

void TestNotifications::clickRow(int row)
{
    QListView *view = list();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QVERIFY(!rect.isEmpty());
    // The page scrolls, not the list: bring the row into view first.
    auto *area = m_fx->find<QScrollArea>(u"page-scroll"_s);
    // ensureVisible takes coordinates in the scroll area's content widget, so the row's centre is
    // mapped there. The vertical margin of one row height brings the whole row on screen.
    const QPoint centre = view->viewport()->mapTo(area->widget(), rect.center());
    area->ensureVisible(centre.x(), centre.y(), 0, rect.height());
    // visualRect is in viewport coordinates, so the same centre still hits the row after the page
    // has scrolled.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

QImage TestNotifications::rowPart(int row, bool leading) const
{
    QListView *view = list();
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    // The strip is the row's padding plus one icon plus four spare pixels wide. It starts at the
    // row's left edge for the leading icon and ends near the right edge for the link icon.
    const int width = ListRow::padX + ListRow::iconSize + 4;
    const QRect part(leading ? rect.left() : rect.right() - width, rect.top(), width,
                     rect.height());
    // Grabs only that strip of the painted viewport; shareOf then measures how much of it is in a
    // given colour.
    return view->viewport()->grab(part).toImage();
}

// ---- pages -------------------------------------------------------------------------------

void TestNotifications::olderOffered_data()
{
    // Only a next_before that is a JSON number with an integral value offers older alerts. Text,
    // null, fractions or a meta that is not an object offer none, while 40.0 counts as the integer
    // 40.
    QTest::addColumn<QByteArray>("meta");
    QTest::addColumn<bool>("offered");
    QTest::newRow("no meta") << QByteArray() << false;
    QTest::newRow("meta not an object") << QByteArray("[40]") << false;
    QTest::newRow("no next_before") << QByteArray(R"({"unread":3})") << false;
    QTest::newRow("next_before null") << QByteArray(R"({"next_before":null})") << false;
    QTest::newRow("next_before as text") << QByteArray(R"({"next_before":"40"})") << false;
    QTest::newRow("next_before a fraction") << QByteArray(R"({"next_before":40.5})") << false;
    QTest::newRow("next_before an integer") << QByteArray(R"({"next_before":40})") << true;
    QTest::newRow("next_before written as a real") << QByteArray(R"({"next_before":40.0})") << true;
}

void TestNotifications::olderOffered()
{
    QFETCH(QByteArray, meta);
    QFETCH(bool, offered);
    m_pages[""] = answer(alerts(42, 41), meta);
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    QCOMPARE(titlesShown().size(), 2);
    // nextBefore is empty whenever the button is hidden, and it holds 40 when the meta gives 40 or
    // 40.0.
    QCOMPARE(page->nextBefore().has_value(), offered);
    if (offered)
        QCOMPARE(*page->nextBefore(), 40);
    auto *older = m_fx->find<QPushButton>(u"alerts-older"_s);
    QCOMPARE(older->isVisibleTo(m_fx->window.get()), offered);
    // The first load asks without a cursor.
    QCOMPARE(requestsTo(m_fx->server, listPath).size(), 1);
    // params is a multimap, so count gives zero when the first request carried no cursor at all.
    QCOMPARE(requestsTo(m_fx->server, listPath).first().params.count("before"), size_t(0));
}

void TestNotifications::rows()
{
    // Alert 2 is read and has an empty body. Alert 1 has a link, a created_at that does not parse,
    // and a body with line breaks, a doubled space and trailing blank lines.
    m_pages[""] = answer({alert(3), alert(2, true, {{u"body"_s, u""_s}}),
                          alert(1, false,
                                {{u"link"_s, u"/x"_s},
                                 {u"created_at"_s, u"soon"_s},
                                 {u"body"_s, u"Body of\nalert  1\n\n"_s}})});
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    QCOMPARE(titlesShown(), (QStringList{u"Alert 3"_s, u"Alert 2"_s, u"Alert 1"_s}));
    QAbstractItemModel *model = list()->model();
    auto row = [model](int r) { return model->index(r, 0); };
    // Unread rows use the heavier weight and read rows the normal one; the model reports this
    // through FontRole, so no painting is needed to check it.
    QCOMPARE(row(0).data(Qt::FontRole).value<QFont>().weight(), QFont::DemiBold); // 600
    QCOMPARE(row(1).data(Qt::FontRole).value<QFont>().weight(), QFont::Normal);   // 400
    // The body and the time on lines of their own; either left out when empty. The row has
    // one line for the body: its line breaks read as spaces.
    QCOMPARE(row(0).data(alertSubtitleRole).toString(), u"Body of alert 3\nTue 14 Jan, 9:30 am"_s);
    QCOMPARE(row(1).data(alertSubtitleRole).toString(), u"Tue 14 Jan, 9:30 am"_s);
    // Alert 1 shows no time because "soon" does not parse. Its body "Body of\nalert  1\n\n"
    // becomes "Body of alert 1": breaks read as spaces, the doubled space collapses and the
    // trailing breaks are dropped.
    QCOMPARE(row(2).data(alertSubtitleRole).toString(), u"Body of alert 1"_s);
    // The accessible text is the title, a comma, then the subtitle with its line break read as a
    // space.
    QCOMPARE(row(0).data(Qt::AccessibleTextRole).toString(),
             u"Alert 3, Body of alert 3 Tue 14 Jan, 9:30 am"_s);
    // Three lines tall with a body, two without (the rule between rows aside).
    const int withBody = list()->visualRect(row(0)).height();
    // Rows after the first carry a one-pixel rule, hence the subtraction here and for row 2 below.
    // The comparison then allows one pixel for rounding.
    const int withoutBody = list()->visualRect(row(1)).height() - 1;
    const int subtitleLine = QFontMetrics(Brand::font(Brand::Type::listSubtitle)).lineSpacing();
    QVERIFY(qAbs(withBody - withoutBody - subtitleLine) <= 1);
    QCOMPARE(list()->visualRect(row(2)).height() - 1, withBody);
    // The list is exactly as tall as its rows: the page scrolls, not the list.
    QCOMPARE(list()->height(), list()->visualRect(row(2)).bottom() + 1);
    // A ringing bell in brand blue while unread, a plain one in muted grey once read.
    QVERIFY(shareOf(rowPart(0, true), 0xFF1D47B0) > 0.01);
    QCOMPARE(shareOf(rowPart(0, true), 0xFF5A6075), 0.0);
    QVERIFY(shareOf(rowPart(1, true), 0xFF5A6075) > 0.01);
    QCOMPARE(shareOf(rowPart(1, true), 0xFF1D47B0), 0.0);
    // The link icon, in muted grey, only where there is a link.
    QCOMPARE(shareOf(rowPart(0, false), 0xFF5A6075), 0.0);
    QVERIFY(shareOf(rowPart(2, false), 0xFF5A6075) > 0.001);

    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Alerts"_s);
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Messages from your schools and KORVID."_s);
    QCOMPARE(m_fx->find(u"alerts-section"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"All alerts"_s);
    auto *markAll = m_fx->find<QPushButton>(u"alerts-mark-all"_s);
    QCOMPARE(markAll->text(), u"Mark all as read"_s);
    QVERIFY(markAll->isVisible());
}

void TestNotifications::emptyAndLoading()
{
    // Holding the list request keeps the page loading, so the placeholder can be read before any
    // answer arrives.
    m_fx->server.gate.close();
    NotificationsPage *page = showPage();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    auto *empty = m_fx->find(u"alerts-section"_s)->findChild<QLabel *>(u"section-empty"_s);
    QCOMPARE(empty->text(), u"Loading..."_s);
    QVERIFY(empty->isVisible());
    m_fx->server.gate.open();
    // No page is stored, so the handler answers {"data":[]} and the page moves to its empty state.
    QTRY_VERIFY(!page->loading());
    QCOMPARE(empty->text(), u"No alerts yet."_s);
    QVERIFY(empty->isVisible());
    QVERIFY(!list()->isVisible());
    QVERIFY(!m_fx->find(u"alerts-mark-all"_s)->isVisible());
    QVERIFY(!m_fx->find(u"alerts-older"_s)->isVisible());
}

void TestNotifications::longListScrollsWithThePage()
{
    // Sixty rows make the list taller than the window, so only the page's scroll area can scroll.
    // The cursor 1 keeps the older button at the end.
    m_pages[""] = answer(alerts(60, 1), R"({"next_before":1})");
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    auto *area = m_fx->find<QScrollArea>(u"page-scroll"_s);
    QCOMPARE(area->verticalScrollBar()->value(), 0);
    // The wheel over the list is left to the page around it (the list has nothing to scroll).
    QWheelEvent wheel(QPointF(100, 100), list()->viewport()->mapToGlobal(QPointF(100, 100)),
                      QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(list()->viewport(), &wheel);
    // The list leaves the wheel event unaccepted, which lets it propagate to the scroll area
    // around it.
    QVERIFY(!wheel.isAccepted());
    // The keyboard moves through the rows and the page follows; Enter opens the row.
    auto rowInView = [&](int row) {
        const QRect rect = list()->visualRect(list()->model()->index(row, 0));
        const QRect inArea(list()->viewport()->mapTo(area->viewport(), rect.topLeft()),
                           rect.size());
        return area->viewport()->rect().contains(inArea);
    };
    m_fx->settle(); // the page has taken the list's height
    list()->setFocus(Qt::TabFocusReason);
    // End moves to the last row, 59; the page must scroll until that row lies inside the area's
    // viewport.
    QTest::keyClick(list(), Qt::Key_End);
    QTRY_VERIFY(rowInView(59));
    QTest::keyClick(list(), Qt::Key_Home);
    QTRY_VERIFY(rowInView(0));
    QVERIFY(!rowInView(59));
    // Home then Down lands on row 1, which holds alert 59 because alerts(60, 1) counts down.
    // Return opens it, and since it is unread its id goes to the read endpoint.
    QTest::keyClick(list(), Qt::Key_Down);
    QTest::keyClick(list(), Qt::Key_Return);
    QTRY_COMPARE(requestsTo(m_fx->server, readPath).size(), 1);
    QCOMPARE(requestsTo(m_fx->server, readPath).first().body, R"({"ids":[59]})");
}

void TestNotifications::olderPagesAppend()
{
    // Three pages chained by cursor: each next_before names the id to ask before, and the last
    // page's null ends the chain.
    m_pages[""] = answer(alerts(30, 21), R"({"next_before":21})");
    m_pages["21"] = answer(alerts(20, 11), R"({"next_before":11})");
    m_pages["11"] = answer(alerts(10, 1), R"({"next_before":null})");
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    auto *older = m_fx->find<QPushButton>(u"alerts-older"_s);
    QCOMPARE(older->text(), u"Show older alerts"_s);

    // The gate is held so the button can be seen in its busy state, disabled and reading
    // "Loading...".
    m_fx->server.gate.close();
    QTest::mouseClick(older, Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(older->text(), u"Loading..."_s);
    QVERIFY(!older->isEnabled());
    m_fx->server.gate.open();
    QTRY_VERIFY(!page->loading());
    QCOMPARE(older->text(), u"Show older alerts"_s);
    QVERIFY(older->isEnabled());

    // The second click fetches the page under "11"; its null cursor hides the button.
    QTest::mouseClick(older, Qt::LeftButton);
    QTRY_VERIFY(!page->loading());
    QVERIFY(!older->isVisibleTo(m_fx->window.get()));
    QStringList asked;
    for (const FakeServer::Seen &request : requestsTo(m_fx->server, listPath))
        asked << QString::fromStdString(request.target);
    QCOMPARE(asked, (QStringList{u"/api/v1/notifications"_s, u"/api/v1/notifications?before=21"_s,
                                 u"/api/v1/notifications?before=11"_s}));
    const QStringList titles = titlesShown();
    QCOMPARE(titles.size(), 30);
    QCOMPARE(titles.first(), u"Alert 30"_s);
    QCOMPARE(titles.last(), u"Alert 1"_s);
    QCOMPARE(page->items().size(), 30);
}

void TestNotifications::olderPageFailsQuietly()
{
    m_pages[""] = answer(alerts(30, 21), R"({"next_before":21})");
    // The page stored for cursor 21 is served only once the 503 is removed, which the second click
    // relies on.
    m_pageStatus["21"] = 503;
    m_pages["21"] = answer(alerts(20, 11));
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    auto *older = m_fx->find<QPushButton>(u"alerts-older"_s);
    QTest::mouseClick(older, Qt::LeftButton);
    QTRY_VERIFY(!page->loading());
    // The list stays, nothing is shown, and the same page can be asked for again.
    QCOMPARE(titlesShown().size(), 10);
    QVERIFY(!m_fx->find(u"alerts-error"_s));
    QCOMPARE(noticeText(*m_fx), QString());
    // A failed older page keeps the cursor it asked with, so the same request can be made again.
    QCOMPARE(page->nextBefore(), 21);
    QVERIFY(older->isVisible() && older->isEnabled());
    m_pageStatus.remove("21");
    QTest::mouseClick(older, Qt::LeftButton);
    QTRY_COMPARE(titlesShown().size(), 20);
}

void TestNotifications::firstLoadFails()
{
    // As for older pages, the stored alerts are only served after the status is removed before
    // retrying.
    m_pageStatus[""] = 503;
    m_pages[""] = answer(alerts(2, 1));
    NotificationsPage *page = showPage();
    QTRY_VERIFY(m_fx->find(u"alerts-error"_s));
    auto *panel = m_fx->find<ErrorPanel>(u"alerts-error"_s);
    QCOMPARE(panel->message(), u"Alerts are resting."_s);
    QVERIFY(panel->isVisible());
    QCOMPARE(page->error(), u"Alerts are resting."_s);

    m_pageStatus.remove("");
    // The error panel's retry child repeats the first load; on success the panel goes away and the
    // list is shown.
    QTest::mouseClick(panel->findChild<QWidget *>(u"retry"_s), Qt::LeftButton);
    QTRY_COMPARE(titlesShown().size(), 2);
    QTRY_VERIFY(!m_fx->find(u"alerts-error"_s));
    QVERIFY(list()->isVisible());
}

void TestNotifications::refreshStartsAgain()
{
    m_pages[""] = answer(alerts(30, 21), R"({"next_before":21})");
    m_pages["21"] = answer(alerts(20, 11), R"({"next_before":11})");
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    QTest::mouseClick(m_fx->find(u"alerts-older"_s), Qt::LeftButton);
    QTRY_COMPARE(titlesShown().size(), 20);

    // A refresh that fails keeps what is shown.
    m_pageStatus[""] = 503;
    // The refresh result is awaited so the checks run after the reload has finished or failed.
    await(m_fx->find<PageBody>(u"page-body"_s)->refresh());
    QCOMPARE(titlesShown().size(), 20);
    QVERIFY(!m_fx->find(u"alerts-error"_s));
    // The cursor from the second page, 11, is kept along with the twenty rows.
    QCOMPARE(page->nextBefore(), 11);

    // One that works starts again from the newest page.
    m_pageStatus.remove("");
    // The newer first page, 31 down to 22, replaces all twenty rows rather than merging with them,
    // and resets the cursor to 22.
    m_pages[""] = answer(alerts(31, 22), R"({"next_before":22})");
    await(m_fx->find<PageBody>(u"page-body"_s)->refresh());
    QCOMPARE(titlesShown().size(), 10);
    QCOMPARE(titlesShown().first(), u"Alert 31"_s);
    QCOMPARE(page->nextBefore(), 22);
}

// ---- marking read ------------------------------------------------------------------------

void TestNotifications::markAll()
{
    // Two unread alerts and a cursor, so more alerts may lie on pages not yet loaded.
    m_pages[""] = answer({alert(3), alert(2, true), alert(1)}, R"({"next_before":1})");
    m_readAnswer = R"({"data":{"unread":4}})"; // older unread alerts are not loaded
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    auto *markAll = m_fx->find<QPushButton>(u"alerts-mark-all"_s);
    QVERIFY(markAll->isVisible());
    QTest::mouseClick(markAll, Qt::LeftButton);
    QTRY_VERIFY(!markAll->isVisible());
    // The session's count comes from the service's answer, 4, not from the two unread rows loaded.
    QCOMPARE(m_fx->session.unread(), 4);
    QCOMPARE(requestsTo(m_fx->server, readPath).size(), 1);
    // Marking all sends an empty object, while a single alert sends its id, as in {"ids":[9]}.
    QCOMPARE(requestsTo(m_fx->server, readPath).first().body, "{}");
    for (const Record &item : page->items())
        QVERIFY(b(item, "read"_L1));
    for (int r = 0; r < list()->model()->rowCount(); ++r)
        QCOMPARE(list()->model()->index(r, 0).data(Qt::FontRole).value<QFont>().weight(),
                 QFont::Normal);

    // Every loaded alert read from the start: no button.
    m_pages[""] = answer(alerts(2, 1, true));
    await(m_fx->find<PageBody>(u"page-body"_s)->refresh());
    QVERIFY(!markAll->isVisible());
}

void TestNotifications::markAllRefused()
{
    m_pages[""] = answer({alert(2), alert(1)});
    // A count set beforehand shows that a refused request leaves it untouched.
    m_fx->session.setUnread(7);
    m_readStatus = 503;
    // The error's message is what the page shows as a notice.
    m_readAnswer = R"({"error":{"code":"down","message":"Could not mark your alerts."}})";
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    QTest::mouseClick(m_fx->find(u"alerts-mark-all"_s), Qt::LeftButton);
    QTRY_COMPARE(noticeText(*m_fx), u"Could not mark your alerts."_s);
    QCOMPARE(m_fx->session.unread(), 7);
    for (const Record &item : page->items())
        QVERIFY(!b(item, "read"_L1));
    QVERIFY(m_fx->find(u"alerts-mark-all"_s)->isVisible());
}

void TestNotifications::tapping_data()
{
    QTest::addColumn<QJsonValue>("link");
    QTest::addColumn<QString>("opened"); // "" when nothing is opened; "origin" stands for it
    QTest::addColumn<QString>("notice");
    QTest::newRow("no link") << QJsonValue() << QString() << QString();
    QTest::newRow("empty link") << QJsonValue(u""_s) << QString() << QString();
    QTest::newRow("path") << QJsonValue(u"/i/greenfield/assignments/7"_s)
                          << u"origin/i/greenfield/assignments/7"_s << QString();
    QTest::newRow("https") << QJsonValue(u"https://example.org/news?id=3"_s)
                           << u"https://example.org/news?id=3"_s << QString();
    QTest::newRow("http") << QJsonValue(u"http://example.org/a"_s) << u"http://example.org/a"_s
                          << QString();
    // Links that could name another host are kept on the server's origin: a doubled slash, an "@"
    // user part and backslashes all become paths under it.
    QTest::newRow("another host by two slashes")
        << QJsonValue(u"//evil.test/x"_s) << u"origin/evil.test/x"_s << QString();
    QTest::newRow("another host by a user part")
        << QJsonValue(u"@evil.test"_s) << u"origin/@evil.test"_s << QString();
    QTest::newRow("backslashes") << QJsonValue(u"\\\\evil.test\\x"_s) << u"origin/evil.test/x"_s
                                 << QString();
    // Schemes other than http and https are refused with a notice, including one that merely
    // begins with the letters http.
    QTest::newRow("javascript") << QJsonValue(u"javascript:alert(1)"_s) << QString()
                                << u"This link cannot be opened."_s;
    QTest::newRow("file") << QJsonValue(u"file:///etc/passwd"_s) << QString()
                          << u"This link cannot be opened."_s;
    QTest::newRow("mail") << QJsonValue(u"mailto:someone@evil.test"_s) << QString()
                          << u"This link cannot be opened."_s;
    QTest::newRow("http prefix, another scheme")
        << QJsonValue(u"httpx://evil.test"_s) << QString() << u"This link cannot be opened."_s;
}

void TestNotifications::tapping()
{
    QFETCH(QJsonValue, link);
    QFETCH(QString, opened);
    QFETCH(QString, notice);
    m_pages[""] = answer(
        {alert(9, false, link.isUndefined() ? QJsonObject{} : QJsonObject{{u"link"_s, link}})});
    m_readAnswer = R"({"data":{"unread":5}})";
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    clickRow(0);

    // Marked read whatever the link, and the count is the service's.
    QTRY_VERIFY(b(page->items().first(), "read"_L1));
    QCOMPARE(requestsTo(m_fx->server, readPath).size(), 1);
    QCOMPARE(requestsTo(m_fx->server, readPath).first().body, R"({"ids":[9]})");
    QCOMPARE(m_fx->session.unread(), 5);
    QCOMPARE(list()->model()->index(0, 0).data(Qt::FontRole).value<QFont>().weight(),
             QFont::Normal);
    // The only loaded alert is now read, so nothing is left for marking all.
    QVERIFY(!m_fx->find(u"alerts-mark-all"_s)->isVisible());

    const QList<QUrl> urls = m_fx->platform.opener->urls;
    if (opened.isEmpty()) {
        QVERIFY(urls.isEmpty());
    } else {
        QCOMPARE(urls.size(), 1);
        // "origin" is six letters, so mid(6) keeps the path. "origin/evil.test/x" expects the
        // server's origin followed by "/evil.test/x".
        const QString expected =
            opened.startsWith(u"origin"_s) ? m_fx->server.origin() + opened.mid(6) : opened;
        QCOMPARE(urls.first().toString(QUrl::FullyEncoded), expected);
        // For paths under the origin, the host opened stays the loopback server's.
        if (opened.startsWith(u"origin"_s))
            QCOMPARE(urls.first().host(), u"127.0.0.1"_s);
    }
    // Retried because a notice may appear after the read answer; rows with no notice expect an
    // empty text.
    QTRY_COMPARE(noticeText(*m_fx), notice);
}

void TestNotifications::tappingReadItemSendsNothing()
{
    m_pages[""] = answer({alert(4, true, {{u"link"_s, u"https://example.org/"_s}})});
    // The opener still records the URL but reports failure, so the page must show its notice.
    m_fx->platform.opener->succeed = false;
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    clickRow(0);
    m_fx->settle();
    // Settling first gives any read request the chance to be sent; a row already read sends none.
    QCOMPARE(requestsTo(m_fx->server, readPath).size(), 0);
    // The link still opens; a browser that cannot be opened is said so.
    QCOMPARE(m_fx->platform.opener->urls.size(), 1);
    QTRY_COMPARE(noticeText(*m_fx), u"Could not open your web browser."_s);
}

// ---- the page going away -------------------------------------------------------------------

void TestNotifications::closedWhileLoading()
{
    m_pages[""] = answer(alerts(2, 1));
    // The first list request is held while the page is closed; once released, the late answer must
    // reach no page, and the API must end with nothing in flight.
    m_fx->server.gate.close();
    showPage();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

void TestNotifications::closedWhileMarking()
{
    m_pages[""] = answer(alerts(2, 1));
    m_readAnswer = R"({"data":{"unread":1}})";
    NotificationsPage *page = showPage();
    QTRY_VERIFY(!page->loading());
    // The gate is closed only after loading, so the request held is the read request the click
    // sends.
    m_fx->server.gate.close();
    clickRow(0);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // The count is the account's, not the page's: it still follows the answer.
    QCOMPARE(m_fx->session.unread(), 1);
}

void TestNotifications::gallery()
{
    m_pages[""] = answer(
        {alert(5, false,
               {{u"title"_s, u"New mark in Mathematics"_s},
                {u"body"_s, u"Your work \"Fractions and decimals\" has been marked: 17/20."_s},
                {u"link"_s, u"/i/greenfield/assignments/7"_s}}),
         alert(4, false,
               {{u"title"_s, u"Live class starts in 10 minutes"_s},
                {u"body"_s, u"Algebra revision with Mr Bello."_s},
                {u"created_at"_s, u"2025-01-15T09:50:00"_s}}),
         alert(3, true,
               {{u"title"_s, u"Term dates published"_s},
                {u"body"_s, u""_s},
                {u"created_at"_s, u"2025-01-10T08:00:00"_s}}),
         alert(2, true,
               {{u"title"_s, u"Welcome to KORVID"_s},
                {u"body"_s, u"Your account is ready. Your schools' messages will show here."_s},
                {u"created_at"_s, u"2024-12-20T12:00:00"_s}})},
        R"({"next_before":2})");
    NotificationsPage *page = showPage();
    // Sized before loading finishes, so the first capture shows the list at this width.
    m_fx->window->resize(1000, 760);
    QTRY_VERIFY(!page->loading());
    QVERIFY(saveGallery(m_fx->window.get(), u"alerts-page"_s));
    QVERIFY(saveGallery(m_fx->window.get(), u"alerts-page-narrow"_s, {560, 900}));

    // Each later showPage builds a new page against the changed answers, and the capture then
    // shows its empty or error state.
    m_pages[""] = answer({});
    auto *empty = showPage();
    QTRY_VERIFY(!empty->loading());
    QVERIFY(saveGallery(m_fx->window.get(), u"alerts-empty"_s, {1000, 420}));

    m_pageStatus[""] = 503;
    auto *failed = showPage();
    QTRY_VERIFY(!failed->loading());
    QVERIFY(saveGallery(m_fx->window.get(), u"alerts-error"_s, {1000, 520}));
}

// ---- end to end --------------------------------------------------------------------------

// The demo learner in the signed-in frame: the bell's alerts page, older alerts, one tapped and
// all marked read; the bell and the "Alerts" entry follow the service's count and the page
// keeps its list through the frame's rebuilds.
void TestNotifications::standinRoadWithTheBell()
{
    StandinProcess standin;
    // Skipped, with the process's stated problem, when the StandinProcess could not be started.
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    clock::setNow(std::nullopt);
    StandinClient client(standin.origin());
    QVERIFY(client.signIn(u"ada@demo.korvid.test"_s));
    Api &api = client.api;
    Session &session = client.session;
    const qint64 unreadAtStart = session.unread();
    // At least two unread alerts, so the single tap leaves a count above zero and marking all then
    // visibly drops it to zero.
    QVERIFY(unreadAtStart > 1);

    // The Shell goes into the fixture's window and is deleted before the end, so its requests can
    // drain before cleanup.
    auto *shell = new Shell(session, screenPages());
    m_fx->window->layout()->addWidget(shell);
    m_fx->window->resize(1280, 820);
    m_fx->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_fx->window.get()));
    auto *bell = shell->findChild<shell::IconButton *>(u"alerts"_s);
    QCOMPARE(bell->badge(), unreadAtStart);
    QTest::mouseClick(bell, Qt::LeftButton);
    // Clicking the bell is what creates the page, found by its object name inside the shell.
    auto *page = shell->findChild<NotificationsPage *>(u"notifications-page"_s);
    QVERIFY(page);
    QTRY_VERIFY(!page->loading() && !page->items().isEmpty());
    const qsizetype firstPage = page->items().size();
    QVERIFY(page->nextBefore().has_value());
    QTest::mouseClick(shell->findChild<QPushButton *>(u"alerts-older"_s), Qt::LeftButton);
    QTRY_VERIFY(!page->loading() && page->items().size() > firstPage);

    // One unread alert tapped: the count drops by one at once, the page stays as it was.
    int unreadRow = -1;
    // Looks for the first unread row among all loaded rows, older pages included.
    for (int r = 0; r < page->items().size() && unreadRow < 0; ++r) {
        if (!b(page->items()[r], "read"_L1))
            unreadRow = r;
    }
    QVERIFY(unreadRow >= 0);
    const qsizetype loaded = page->items().size();
    clickRow(unreadRow);
    QTRY_COMPARE(session.unread(), unreadAtStart - 1);
    QTRY_COMPARE(bell->badge(), unreadAtStart - 1);
    // The shell may rebuild as the count changes; the same page object, with the same rows, must
    // survive.
    QCOMPARE(shell->findChild<NotificationsPage *>(u"notifications-page"_s), page);
    QCOMPARE(page->items().size(), loaded);
    QVERIFY(b(page->items()[unreadRow], "read"_L1));

    QTest::mouseClick(shell->findChild<QPushButton *>(u"alerts-mark-all"_s), Qt::LeftButton);
    QTRY_COMPARE(session.unread(), 0);
    QTRY_COMPARE(bell->badge(), 0);
    QCOMPARE(shell->findChild<NotificationsPage *>(u"notifications-page"_s), page);

    // Deleting the shell first, then waiting for the API's in-flight count to reach zero, lets
    // late answers arrive with no page to reach.
    delete shell;
    QTRY_COMPARE(api.inFlight(), 0);
    m_fx->settle();
}

// Creates the QApplication the widgets need and runs every private slot in declaration order.
QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
