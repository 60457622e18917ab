// Administration, part one: the shared pieces (type words, activity rows, the pager), the
// overview, the registration lists and one registration with its decisions and documents,
// driven through their real widgets against a loopback server.
#include "screen_fixture.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "tst_admin_shared.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/navigation.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QAccessible>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSysInfo>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

class TestAdmin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test, so no widget, server handler or recorded navigation outlives the test
    // that made it.
    void init();
    // Runs after each test and tears down the whole fixture before the next init() builds another.
    void cleanup();

    // shared pieces
    void typeLabels_data();
    void typeLabels();
    void activityTiles_data();
    void activityTiles();
    void pager_data();
    void pager();
    void tabCounts_data();
    void tabCounts();

    // overview
    void overviewFiguresInTheServicesOrder();
    void overviewCardsFollowTheirCanRules_data();
    void overviewCardsFollowTheirCanRules();
    void overviewAttendance_data();
    void overviewAttendance();
    void overviewFeatureMeters();
    void overviewEmptyQueueAndNoRecent();
    void overviewQueueRowOpensRegistration();
    void overviewPeriodChipLoadsAndKeepsFigures();
    void overviewStaleReplyDropped();
    void overviewFirstFailureThenRetry();
    void overviewClosedWhileLoading();

    // registration list
    void listTabsShowCountsAndAllSum();
    void listTabsAreRadioButtons();
    void listRows();
    void listFiltersGoBackToPageOne();
    void listSearchWaitsForAPause();
    void listPagerAtTheEnds();
    void listErrorStaysAboveThePreviousList();
    void listStaleReplyDropped();
    void listRowOpensRegistrationAndReloadsOnClose();
    void listClosedWhileLoading();

    // one registration
    void registrationDetails();
    void registrationWithoutChoices();
    void decisionBodies_data();
    void decisionBodies();
    void decisionCancelledSendsNothing();
    void decisionRefusedShowsMessageOnly();
    void registrationFailureThenRetry();
    void registrationClosedWhileLoading();

    // documents
    void documentNamesStayInThePrivateFolder_data();
    void documentNamesStayInThePrivateFolder();
    void documentProgramSavedNotOpened();
    void documentShowsProgressAndCancel();
    void documentsNeverOverwrite();
    void documentsFolderIsOwnerOnlyAndRemoved();
    void leftoverDocumentFoldersRemovedAtStart();
    void documentDownloadFailureShowsMessage();

private:
    // Serves `record` for id 4 and opens a ReviewPage on it; it returns null if the page has no
    // record within five seconds, so callers wrap it in QVERIFY.
    ReviewPage *showRegistration(const QJsonObject &record);
    // The text of the notice that the window shows last, read through the shared `noticeIn`
    // helper.
    QString notice() const;

    // Owned here and replaced for every test; every widget a test shows lives in its window.
    std::unique_ptr<ScreenFixture> m_fx;
    std::mutex m_mutex; // replies changed by a test while the server's thread reads them
    // The body that the id-4 handler of showRegistration sends; it is written and read only under
    // m_mutex.
    QByteArray m_reply;
    // Keys handed to the overview's navigation callback, in click order; init() empties it.
    QStringList m_went;
};

void TestAdmin::init()
{
    // Every test signs in as the super administrator, so every admin screen and rule is open to it
    // unless a reply's own "can" object says otherwise.
    m_fx = std::make_unique<ScreenFixture>(Account::superAdmin);
    m_went.clear();
}

void TestAdmin::cleanup()
{
    // Destroying the fixture stops the server and closes the window before the next init().
    m_fx.reset();
}

QString TestAdmin::notice() const
{
    return noticeIn(m_fx->window.get());
}

// ---- shared pieces ---------------------------------------------------------------------

void TestAdmin::typeLabels_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");
    // Known type words map to fixed labels. An unknown word is shown with its underscores turned
    // to spaces and its case kept. Matching is case-sensitive, so "School" and "Guardian" pass
    // through unchanged, and an empty word gives an empty label.
    QTest::newRow("school") << u"school"_s << u"School"_s;
    QTest::newRow("cbt") << u"cbt_organisation"_s << u"CBT organisation"_s;
    QTest::newRow("learner") << u"learner"_s << u"Learner"_s;
    QTest::newRow("guardian") << u"guardian"_s << u"Parent or guardian"_s;
    QTest::newRow("professional") << u"professional"_s << u"Independent educator"_s;
    QTest::newRow("staff") << u"institution_staff"_s << u"School or organisation staff"_s;
    QTest::newRow("platform") << u"platform_staff"_s << u"KORVID staff"_s;
    QTest::newRow("child") << u"managed_child"_s << u"Child (parent-managed)"_s;
    QTest::newRow("unknown word") << u"home_school_group"_s << u"home school group"_s;
    QTest::newRow("case matters") << u"School"_s << u"School"_s;
    QTest::newRow("Guardian capital") << u"Guardian"_s << u"Guardian"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestAdmin::typeLabels()
{
    QFETCH(QString, type);
    QFETCH(QString, label);
    // typeLabel is a free function, so it is checked without any widget or server.
    QCOMPARE(admin::typeLabel(type), label);
}

void TestAdmin::activityTiles_data()
{
    // The subtitle is the actor, or "System" when the actor is absent or null. When target_type is
    // not empty, " · <type> #<id>" follows, with the type's underscores turned to spaces, whether
    // the id comes as a number or as text.
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("subtitle");
    // An empty target_type counts as no target, so only the actor part is left.
    QTest::newRow("system, no target")
        << QJsonObject{{u"label"_s, u"Nightly clean-up"_s}, {u"target_type"_s, u""_s}}
        << u"System"_s;
    QTest::newRow("null actor, target") << QJsonObject{{u"label"_s, u"x"_s},
                                                       {u"actor"_s, QJsonValue::Null},
                                                       {u"target_type"_s, u"user"_s},
                                                       {u"target_id"_s, 7}}
                                        << u"System · user #7"_s;
    QTest::newRow("actor, two-word target") << QJsonObject{{u"label"_s, u"Approved Bright Stars"_s},
                                                           {u"actor"_s, u"Amaka Obi"_s},
                                                           {u"target_type"_s, u"class_group"_s},
                                                           {u"target_id"_s, 12}}
                                            << u"Amaka Obi · class group #12"_s;
    QTest::newRow("actor, no target")
        << QJsonObject{{u"label"_s, u"Signed in"_s}, {u"actor"_s, u"Femi"_s}} << u"Femi"_s;
    QTest::newRow("target id as text") << QJsonObject{{u"actor"_s, u"Femi"_s},
                                                      {u"target_type"_s, u"institution"_s},
                                                      {u"target_id"_s, u"31"_s}}
                                       << u"Femi · institution #31"_s;
}

void TestAdmin::activityTiles()
{
    QFETCH(QJsonObject, entry);
    QFETCH(QString, subtitle);
    // Every row gets the same time, so one expected string covers them all: 15:05 on 4 March 2031
    // reads "Tue 4 Mar 2031, 3:05 pm".
    entry.insert(u"created_at"_s, u"2031-03-04T15:05:00"_s);
    admin::ActivityTile tile(entry);
    QCOMPARE(tile.title(), s(entry, "label"_L1));
    QCOMPARE(tile.subtitle(), subtitle);
    QCOMPARE(labelText(&tile, u"activity-time"_s), u"Tue 4 Mar 2031, 3:05 pm"_s);
    // Activity tiles are compact rows that only inform and do not react to clicks.
    QVERIFY(tile.isDense());
    QVERIFY(!tile.isClickable());
}

void TestAdmin::pager_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    // Previous is enabled only when page is above 1, and Next only while page is below pages.
    QTest::newRow("first of three") << 1 << 3 << false << true;
    QTest::newRow("middle") << 2 << 3 << true << true;
    QTest::newRow("last") << 3 << 3 << true << false;
    QTest::newRow("only page") << 1 << 1 << false << false;
}

void TestAdmin::pager()
{
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QList<qint64> asked;
    // The total of 57 only feeds the text; the callback records each page number that a button
    // asks for.
    admin::Pager pager(page, pages, 57, [&](qint64 n) { asked << n; });
    QCOMPARE(labelText(&pager, u"pager-text"_s),
             u"57 in all · page %1 of %2"_s.arg(page).arg(pages));
    auto *prev = pager.findChild<QToolButton *>(u"pager-previous"_s);
    auto *nextButton = pager.findChild<QToolButton *>(u"pager-next"_s);
    QCOMPARE(prev->isEnabled(), previous);
    QCOMPARE(nextButton->isEnabled(), next);
    QCOMPARE(prev->toolTip(), u"Previous page"_s);
    QCOMPARE(nextButton->toolTip(), u"Next page"_s);
    // Both buttons are clicked in every row, but click() does nothing on a disabled button, so
    // `asked` holds only the enabled moves. For example, page 2 of 3 gives [1, 3].
    prev->click();
    nextButton->click();
    QList<qint64> expected;
    if (previous)
        expected << page - 1;
    if (next)
        expected << page + 1;
    QCOMPARE(asked, expected);
}

void TestAdmin::tabCounts_data()
{
    QTest::addColumn<QJsonObject>("counts");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("count");
    // The mix covers a plain number, a number sent as text, a status with no tab (draft), a
    // fraction, a whole number written as 4.0 and a null.
    const QJsonObject counts{{u"pending"_s, 3}, {u"approved"_s, u"7"_s},
                             {u"draft"_s, 2},   {u"half"_s, 2.5},
                             {u"whole"_s, 4.0}, {u"info_requested"_s, QJsonValue::Null}};
    QTest::newRow("as sent") << counts << u"pending"_s << u"3"_s;
    // A single tab shows its count as the service sent it, even when that count is text.
    QTest::newRow("text as sent") << counts << u"approved"_s << u"7"_s;
    // A status missing from the object reads "0", and so does a null one.
    QTest::newRow("absent") << counts << u"rejected"_s << u"0"_s;
    QTest::newRow("null") << counts << u"info_requested"_s << u"0"_s;
    // 3 + 2 (a status without a tab) + 4.0; a text and a fraction count 0.
    QTest::newRow("all") << counts << u"all"_s << u"9"_s;
    // With no counts at all, "all" sums to 0 and is not left empty.
    QTest::newRow("all of none") << QJsonObject{} << u"all"_s << u"0"_s;
}

void TestAdmin::tabCounts()
{
    QFETCH(QJsonObject, counts);
    QFETCH(QString, key);
    QFETCH(QString, count);
    // tabCount is static, so the counting rules are checked apart from the page.
    QCOMPARE(ReviewListPage::tabCount(counts, key), count);
}

// ---- overview --------------------------------------------------------------------------

void TestAdmin::overviewFiguresInTheServicesOrder()
{
    // Every request gets the default overview reply, whatever its range.
    m_fx->server.http().Get("/api/v1/admin/overview", [](const auto &, auto &res) {
        res.set_content(overviewText().toStdString(), "application/json");
    });
    // The empty callback means no navigation is watched in this test.
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    // QTRY_VERIFY polls while the event loop runs, until the reply has been parsed into the page's
    // data.
    QTRY_VERIFY(page->data());
    // With no period chosen yet, the first request asks for the 30-day range.
    QCOMPARE(param(m_fx->server.requests().first(), "range"), u"30d"_s);

    // The chips in the order the service wrote them.
    auto *chips = shown<RangeChips>(m_fx->window.get(), {});
    QVERIFY(chips);
    QStringList order;
    // The chips are read in layout order by object name, and that order must match the service's
    // list rather than any sorted order.
    for (int n = 0; n < chips->layout()->count(); ++n)
        order << chips->layout()->itemAt(n)->widget()->objectName();
    QCOMPARE(order, (QStringList{u"range-today"_s, u"range-90d"_s, u"range-30d"_s, u"range-7d"_s,
                                 u"range-12m"_s}));
    // The selected chip is the range that was requested, not the first chip shown.
    QCOMPARE(chips->selected(), u"30d"_s);
    QCOMPARE(shown<QAbstractButton>(chips, u"range-today"_s)->text(), u"Today"_s);
    QCOMPARE(shown<QAbstractButton>(chips, u"range-12m"_s)->text(), u"12M"_s);

    // The subtitle is built from the range, so it changes only when a new range's reply arrives.
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Here's what's happening on KORVID in the last 30 days."_s);
    QVERIFY(labelText(page, u"dash-title"_s).endsWith(u", Amaka"_s));

    // Key figures: the total, or "new" when there is no total.
    auto *students = shown(m_fx->window.get(), u"figure-students"_s);
    QCOMPARE(elidedText(students, u"kpi-value"_s), u"1,500"_s);
    QCOMPARE(noteTexts(students),
             (QStringList{u"+30 new in this period"_s, u"vs the period before"_s}));
    QVERIFY(students->findChild<ChangeChip *>());
    auto *cbt = shown(m_fx->window.get(), u"figure-cbt"_s);
    QCOMPARE(elidedText(cbt, u"kpi-value"_s), u"12"_s);
    QCOMPARE(noteTexts(cbt), (QStringList{u"In this period"_s, u"vs the period before"_s}));
    // Only a figure with a total shows a change chip; the CBT figure, with "new" only, has none.
    QVERIFY(!cbt->findChild<ChangeChip *>());
    QCOMPARE(elidedText(shown(m_fx->window.get(), u"figure-schools"_s), u"kpi-value"_s), u"42"_s);
    // A figure key the client does not know is still shown, with value 0 and the neutral slate
    // tone, instead of being dropped.
    auto *mystery = shown<KpiCard>(m_fx->window.get(), u"figure-mystery"_s);
    QCOMPARE(elidedText(mystery, u"kpi-value"_s), u"0"_s);
    QCOMPARE(mystery->tone(), Tone::slate);
    QCOMPARE(shown<KpiCard>(m_fx->window.get(), u"figure-cbt"_s)->tone(), Tone::orange);

    auto *attendance = shown(m_fx->window.get(), u"card-attendance"_s);
    // The default reply has "marked" but no "percent", so the value is a dash while the notes
    // still give the marked count.
    QCOMPARE(elidedText(attendance, u"kpi-value"_s), u"–"_s);
    QCOMPARE(noteTexts(attendance), (QStringList{u"1,234 places marked"_s, u"present or late"_s}));
    auto *waiting = shown(m_fx->window.get(), u"card-waiting"_s);
    QCOMPARE(elidedText(waiting, u"kpi-value"_s), u"5"_s);
    QCOMPARE(noteTexts(waiting), (QStringList{u"3 schools and organisations"_s, u"2 educators"_s}));
    auto *suspended = shown(m_fx->window.get(), u"card-suspended"_s);
    QCOMPARE(elidedText(suspended, u"kpi-value"_s), u"4"_s);
    QCOMPARE(noteTexts(suspended), QStringList{u"Signed out and blocked"_s});

    // Charts.
    auto *chart = m_fx->window->findChild<BarChart *>();
    QVERIFY(chart);
    QCOMPARE(chart->points().size(), 2);
    // The tooltip for point 1 joins the day and the count it has.
    QCOMPARE(chart->tooltipText(1), u"Tue 2 Mar: 9 new"_s);
    QCOMPARE(chart->color(), QColor(0xFF1D47B0));
    auto *donut = m_fx->window->findChild<Donut *>();
    QCOMPARE(donut->slices().size(), 2);
    QCOMPARE(donut->slices()[0].color, QColor(0xFF1D47B0));
    QCOMPARE(donut->slices()[1].color, QColor(0xFFE3121B));
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-signups"_s), u"panel-subtitle"_s),
             u"Are more people joining KORVID in the last 30 days?"_s);

    // The queue and the recent activity.
    const QList<ListRow *> rows = allShown<ListRow>(m_fx->window.get(), u"queue-row"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->title(), u"Bright Stars"_s);
    QVERIFY(rows[0]->subtitle().startsWith(u"CBT organisation · "_s));
    QVERIFY(rows[1]->subtitle().startsWith(u"Independent educator · "_s));
    // A pending request for more information shows its own status wording on the pill.
    QCOMPARE(rows[1]->findChild<Pill *>(u"status-pill"_s)->label(), u"More info asked"_s);
    QCOMPARE(allShown<admin::ActivityTile>(m_fx->window.get(), u"activity-tile"_s).size(), 1);
}

void TestAdmin::overviewCardsFollowTheirCanRules_data()
{
    QTest::addColumn<QString>("can");
    QTest::addColumn<QStringList>("went");
    QTest::addColumn<bool>("viewAll");
    // Each row gives the "can" object, the navigation keys expected after clicking, in order, the
    // waiting card, the suspended card, the queue's "view all" if present and the recent "view
    // all", and whether the queue's "view all" exists.
    QTest::newRow("both") << uR"({"institutions":true,"users":true})"_s
                          << QStringList{u"admin.institutions"_s, u"admin.users"_s,
                                         u"admin.institutions"_s, u"admin.audit"_s}
                          << true;
    QTest::newRow("institutions only")
        << uR"({"institutions":true,"users":false})"_s
        << QStringList{u"admin.institutions"_s, u"admin.institutions"_s, u"admin.audit"_s} << true;
    // "true" as text does not allow institutions; only a JSON true does, so this row loses the
    // waiting card and the queue link.
    QTest::newRow("users only, as text")
        << uR"({"institutions":"true","users":true})"_s
        << QStringList{u"admin.users"_s, u"admin.audit"_s} << false;
    // With "can" null, only the recent activity link navigates.
    QTest::newRow("no can") << u"null"_s << QStringList{u"admin.audit"_s} << false;
}

void TestAdmin::overviewCardsFollowTheirCanRules()
{
    QFETCH(QString, can);
    QFETCH(QStringList, went);
    QFETCH(bool, viewAll);
    // The reply uses the "today" range, whose subtitle has no "in the last" wording.
    const QByteArray reply = overviewText(u"today"_s, u"Today"_s, can);
    m_fx->server.http().Get("/api/v1/admin/overview", [&](const auto &, auto &res) {
        res.set_content(reply.toStdString(), "application/json");
    });
    auto *page =
        new AdminOverviewPage(m_fx->session, [this](const QString &key) { m_went << key; });
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QCOMPARE(labelText(page, u"dash-subtitle"_s), u"Here's what's happening on KORVID today."_s);
    // Both cards are clicked in every row; a card whose rule is off records nothing.
    QTest::mouseClick(shown(m_fx->window.get(), u"card-waiting"_s), Qt::LeftButton);
    QTest::mouseClick(shown(m_fx->window.get(), u"card-suspended"_s), Qt::LeftButton);
    // The queue's "view all" exists only when institutions are allowed.
    QCOMPARE(shown(m_fx->window.get(), u"queue-view-all"_s) != nullptr, viewAll);
    if (auto *button = shown<QAbstractButton>(m_fx->window.get(), u"queue-view-all"_s))
        button->click();
    shown<QAbstractButton>(m_fx->window.get(), u"recent-view-all"_s)->click();
    QCOMPARE(m_went, went);
    // Attendance is never clickable, whatever "can" holds.
    QCOMPARE(shown<KpiCard>(m_fx->window.get(), u"card-attendance"_s)->clickable(), false);
}

void TestAdmin::overviewAttendance_data()
{
    QTest::addColumn<QByteArray>("attendance");
    QTest::addColumn<QString>("value");
    // The attendance value is a dash unless "percent" is a number, and null counts as missing.
    QTest::newRow("no percent") << QByteArray(R"({"marked":1234})") << u"–"_s;
    QTest::newRow("null percent") << QByteArray(R"({"percent":null})") << u"–"_s;
    // Zero is still a number and shows "0%", not a dash.
    QTest::newRow("zero") << QByteArray(R"({"percent":0,"marked":0})") << u"0%"_s;
    // The percent is printed with its decimals as sent and not rounded.
    QTest::newRow("fraction keeps its decimals")
        << QByteArray(R"({"percent":91.45})") << u"91.45%"_s;
    QTest::newRow("whole") << QByteArray(R"({"percent":87})") << u"87%"_s;
}

void TestAdmin::overviewAttendance()
{
    QFETCH(QByteArray, attendance);
    QFETCH(QString, value);
    // Only the attendance object in the default reply is swapped, so every other figure stays as
    // in the first overview test.
    const QByteArray reply =
        overviewText().replace(R"("attendance":{"marked":1234})", "\"attendance\":" + attendance);
    m_fx->server.http().Get("/api/v1/admin/overview", [&](const auto &, auto &res) {
        res.set_content(reply.toStdString(), "application/json");
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    auto *card = shown<KpiCard>(m_fx->window.get(), u"card-attendance"_s);
    QCOMPARE(elidedText(card, u"kpi-value"_s), value);
    // The card keeps its green tone whatever the value shows.
    QCOMPARE(card->tone(), Tone::green);
}

void TestAdmin::overviewFeatureMeters()
{
    m_fx->server.http().Get("/api/v1/admin/overview", [](const auto &, auto &res) {
        res.set_content(overviewText().toStdString(), "application/json");
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    const QList<MeterRow *> meters = allShown<MeterRow>(m_fx->window.get(), u"feature-meter"_s);
    // The reply carries three features, and each becomes one meter row in the reply's order.
    QCOMPARE(meters.size(), 3);
    // The scale is the largest count that is not money (40): money shows its text, no bar.
    QCOMPARE(meters[0]->fraction(), 1.0);
    QCOMPARE(meters[0]->figure(), u"40"_s);
    QCOMPARE(meters[1]->fraction(), 0.0);
    QCOMPARE(meters[1]->figure(), u"₦1.2M"_s);
    // The third feature counts 10 against the scale of 40, so its bar is a quarter full.
    QCOMPARE(meters[2]->fraction(), 0.25);
    QCOMPARE(meters[2]->figure(), QString()); // no "now_text": the count is not shown instead
    QCOMPARE(meters[0]->toolTip(), u"Classes held"_s);
    // The tooltip comes from the feature's own text; the third feature has none, so it gets an
    // empty tooltip.
    QCOMPARE(meters[2]->toolTip(), QString());
    auto *change = meters[0]->findChild<ChangeChip *>(u"meter-change"_s);
    // A fall shows as a down chip with a signed percent and a fixed width of 84.
    QCOMPARE(change->dir(), ChangeChip::Direction::down);
    QCOMPARE(change->text(), u"-3%"_s);
    QCOMPARE(change->width(), 84);
}

void TestAdmin::overviewEmptyQueueAndNoRecent()
{
    // Every feature is money: the scale stays 1 and no bar fills.
    QByteArray reply = overviewText(u"7d"_s, u"7 Days"_s, u"{}"_s, u"[]"_s, u"[]"_s);
    // Both counted features are marked as money, so none of them counts toward the scale.
    reply.replace(R"("now":40)", R"("money":true,"now":40)")
        .replace(R"("now":10})", R"("money":true,"now":10})");
    // No periods to choose from.
    const qsizetype ranges = reply.indexOf(R"("ranges":)");
    // The cut runs from the key to the first closing brace after it, plus one more byte, so the
    // field goes with the separator after it.
    reply.remove(ranges, reply.indexOf('}', ranges) - ranges + 2);
    m_fx->server.http().Get("/api/v1/admin/overview", [&](const auto &, auto &res) {
        res.set_content(reply.toStdString(), "application/json");
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-queue"_s), u"empty-text"_s),
             u"Nothing is waiting. Every application has a decision."_s);
    // An empty recent list removes its panel entirely, while an empty queue keeps its panel with a
    // message.
    QVERIFY(!shown(m_fx->window.get(), u"panel-recent"_s));
    // Without a ranges list there is nothing to choose, so no chips are shown.
    QVERIFY(!shown<RangeChips>(m_fx->window.get(), {}));
    QVERIFY(labelText(page, u"dash-title"_s).endsWith(u", Amaka"_s));
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Here's what's happening on KORVID in the last 7 days."_s);
    for (MeterRow *meter : allShown<MeterRow>(m_fx->window.get(), u"feature-meter"_s))
        QCOMPARE(meter->fraction(), 0.0);
}

void TestAdmin::overviewQueueRowOpensRegistration()
{
    m_fx->server.http().Get("/api/v1/admin/overview", [](const auto &, auto &res) {
        // "{}" gives no rules, so the queue's "view all" is hidden, yet the rows below must still
        // open.
        res.set_content(overviewText(u"30d"_s, u"30 days"_s, u"{}"_s).toStdString(),
                        "application/json");
    });
    // A record with just a name is enough for the registration page to count as loaded.
    m_fx->server.http().Get("/api/v1/admin/professionals/9", [](const auto &, auto &res) {
        FakeServer::data(res, compactJson({{u"name"_s, u"Kemi Ade"_s}}));
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    // Without "can", the rows still open the registration.
    QTest::mouseClick(allShown<ListRow>(m_fx->window.get(), u"queue-row"_s)[1], Qt::LeftButton);
    // The registration is pushed onto the stack above the overview, without replacing it.
    QCOMPARE(m_fx->stack()->depth(), 2);
    QTRY_COMPARE(requestsTo(m_fx->server, "/api/v1/admin/professionals/9").size(), 1);
    QTRY_VERIFY(shown<ReviewPage>(m_fx->window.get(), u"review-page"_s)->record());
    // The app bar takes the registration's type label as its title.
    QCOMPARE(labelText(shown(m_fx->window.get(), u"app-bar"_s), u"app-bar-title"_s),
             u"Independent educator"_s);
    // Back on the overview: nothing is fetched again.
    const int before = m_fx->server.count();
    m_fx->stack()->pop();
    m_fx->settle();
    // Popping back does not reload the overview, unlike the registration list, which reloads when
    // its registration closes.
    QCOMPARE(m_fx->server.count(), before);
}

void TestAdmin::overviewPeriodChipLoadsAndKeepsFigures()
{
    m_fx->server.http().Get("/api/v1/admin/overview", [this](const auto &req, auto &res) {
        // Only the 90-day request calls pass(), so with the gate closed only that request is held
        // and the first load is never blocked.
        const std::string range = req.get_param_value("range");
        if (range == "90d")
            m_fx->server.gate.pass();
        const QString label = range == "90d" ? u"90 days"_s : u"30 days"_s;
        res.set_content(overviewText(QString::fromStdString(range), label).toStdString(),
                        "application/json");
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QVERIFY(!shown(m_fx->window.get(), u"overview-busy"_s));
    // The gate is closed only after the first load, so only the period change is caught.
    m_fx->server.gate.close();
    QTest::mouseClick(shown(m_fx->window.get(), u"range-90d"_s), Qt::LeftButton);
    // Waiting until the server holds the request ensures the page is truly mid-load when the busy
    // state is checked.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The chosen range is set at once, before its reply arrives.
    QCOMPARE(page->range(), u"90d"_s);
    // While the new period loads, the old figures stay and the small ring turns.
    QTRY_VERIFY(shown(m_fx->window.get(), u"overview-busy"_s));
    QVERIFY(shown(m_fx->window.get(), u"figure-students"_s));
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Here's what's happening on KORVID in the last 30 days."_s);
    // Opening the gate releases the held 90-day reply, which then replaces the figures and hides
    // the ring.
    m_fx->server.gate.open();
    QTRY_COMPARE(labelText(page, u"dash-subtitle"_s),
                 u"Here's what's happening on KORVID in the last 90 days."_s);
    QVERIFY(!shown(m_fx->window.get(), u"overview-busy"_s));
    QCOMPARE(param(m_fx->server.requests().last(), "range"), u"90d"_s);
}

void TestAdmin::overviewStaleReplyDropped()
{
    // The first period's answer is held back and arrives after the second one's.
    m_fx->server.http().Get("/api/v1/admin/overview", [this](const auto &req, auto &res) {
        const std::string range = req.get_param_value("range");
        // Only the 30-day request is held, so the later 7-day request overtakes it.
        if (range == "30d")
            m_fx->server.gate.pass();
        const QString label = range == "30d" ? u"30 days"_s : u"7 days"_s;
        res.set_content(overviewText(QString::fromStdString(range), label).toStdString(),
                        "application/json");
    });
    // Closing the gate before the page is shown catches the page's own first 30-day request.
    m_fx->server.gate.close();
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The 7-day load starts while the 30-day one is held, and its reply arrives first.
    page->selectRange(u"7d"_s);
    QTRY_VERIFY(page->data());
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Here's what's happening on KORVID in the last 7 days."_s);
    m_fx->server.gate.open();
    // Waiting for no request in flight ensures the late 30-day reply has arrived and been handled
    // before the checks.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // The data still describe the 7-day range, so the late 30-day reply was not applied.
    QCOMPARE(s(obj(*page->data(), "range"_L1).value(), "key"_L1), u"7d"_s);
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Here's what's happening on KORVID in the last 7 days."_s);
    // Dropping the stale reply must not leave the page marked busy.
    QVERIFY(!page->busy());
}

void TestAdmin::overviewFirstFailureThenRetry()
{
    // The count is changed on the server's thread under m_mutex: the first call gets 503, the
    // second succeeds and any later call gets 500.
    int calls = 0;
    m_fx->server.http().Get("/api/v1/admin/overview", [&](const auto &, auto &res) {
        std::lock_guard lock(m_mutex);
        ++calls;
        if (calls == 1)
            FakeServer::error(res, 503, u"down"_s, u"KORVID is resting."_s);
        else if (calls == 2)
            res.set_content(overviewText().toStdString(), "application/json");
        else
            FakeServer::error(res, 500, u"down"_s, u"Later failure."_s);
    });
    auto *page = new AdminOverviewPage(m_fx->session, {});
    m_fx->show(page);
    // With nothing to show yet, a failure fills the page with an error panel that carries the
    // service's message.
    QTRY_VERIFY(shown<ErrorPanel>(m_fx->window.get(), u"overview-error"_s));
    QCOMPARE(shown<ErrorPanel>(m_fx->window.get(), u"overview-error"_s)->message(),
             u"KORVID is resting."_s);
    // Retry sends the second request, which succeeds.
    shown<QPushButton>(m_fx->window.get(), u"retry"_s)->click();
    QTRY_VERIFY(page->data());
    QVERIFY(shown(m_fx->window.get(), u"figure-students"_s));
    // A later failure keeps the figures and says nothing.
    await(page->_load());
    m_fx->settle();
    QVERIFY(shown(m_fx->window.get(), u"figure-students"_s));
    QVERIFY(!shown(m_fx->window.get(), u"overview-error"_s));
    // The failed reload must also clear the busy state.
    QVERIFY(!page->busy());
}

void TestAdmin::overviewClosedWhileLoading()
{
    m_fx->server.http().Get("/api/v1/admin/overview", [this](const auto &, auto &res) {
        // Every request is held, so the page is always closed before any reply can reach it.
        m_fx->server.gate.pass();
        res.set_content(overviewText().toStdString(), "application/json");
    });
    m_fx->server.gate.close();
    m_fx->show(new AdminOverviewPage(m_fx->session, {}));
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The page goes while its request is still held. The test passes when the late reply is
    // absorbed and the event loop settles without failure.
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- registration list -----------------------------------------------------------------

void TestAdmin::listTabsAreRadioButtons()
{
    // To a screen reader the status chips are radio buttons, the selected one checked; its
    // press selects a chip and loads it, as a click does (Qt's "toggle" only flipped the look).
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &, auto &res) {
        // The list reply has no rows, one page of one, a total of 0 and a pending count of 3.
        FakeServer::json(res, 200, listReply({}, 1, 1, 0, {{u"pending"_s, 3}}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    // The accessible interface of a status chip, found by its key after the "tab-" prefix.
    auto said = [&](const char *key) {
        return QAccessible::queryAccessibleInterface(
            shown<QPushButton>(m_fx->window.get(), u"tab-"_s + QLatin1StringView(key)));
    };
    struct Row {
        const char *key;
        bool checked;
    };
    // Pending is the selected chip at first, and All is not.
    for (const Row &row : {Row{"pending", true}, Row{"all", false}}) {
        QAccessibleInterface *iface = said(row.key);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), row.checked);
        // Press is the only action offered, so a screen reader cannot just flip the look.
        QCOMPARE(iface->actionInterface()->actionNames(),
                 QStringList{QAccessibleActionInterface::pressAction()});
    }
    // The press through accessibility must load the list as a click would: one more request, with
    // status "all".
    said("all")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(m_fx->server.count(), 2);
    QCOMPARE(param(m_fx->server.requests().last(), "status"), u"all"_s);
    QVERIFY(said("all")->state().checked);
    QVERIFY(!said("pending")->state().checked);
    // Pressed again, the selected chip stays selected.
    said("all")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // A second press on the selected chip leaves it checked instead of clearing it.
    QVERIFY(said("all")->state().checked);
}

void TestAdmin::listTabsShowCountsAndAllSum()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &, auto &res) {
        FakeServer::json(res, 200,
                         listReply({}, 1, 1, 0,
                                   {{u"pending"_s, 3},
                                    {u"info_requested"_s, 1},
                                    {u"approved"_s, 12},
                                    {u"suspended"_s, 0},
                                    {u"draft"_s, 2}}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    auto tab = [&](const char *key) {
        return shown<QPushButton>(m_fx->window.get(), u"tab-"_s + QLatin1StringView(key));
    };
    // A chip's text is its label, two spaces and its count.
    QCOMPARE(tab("pending")->text(), u"Waiting  3"_s);
    QCOMPARE(tab("info_requested")->text(), u"More info asked  1"_s);
    QCOMPARE(tab("approved")->text(), u"Approved  12"_s);
    // Rejected is missing from the counts, so it shows 0.
    QCOMPARE(tab("rejected")->text(), u"Rejected  0"_s);
    QCOMPARE(tab("suspended")->text(), u"Suspended  0"_s);
    // All sums every numeric status, draft included though it has no chip: 3 + 1 + 12 + 0 + 2 =
    // 18.
    QCOMPARE(tab("all")->text(), u"All  18"_s);
    QVERIFY(tab("pending")->isChecked());
    QVERIFY(!tab("all")->isChecked());
    // No rows gives the list card's empty text.
    QCOMPARE(labelText(shown(m_fx->window.get(), u"list-card"_s), u"empty-text"_s),
             u"Nothing here."_s);
    QCOMPARE(labelText(page, u"dash-title"_s), u"Schools and organisations"_s);
    QCOMPARE(shown<QLineEdit>(m_fx->window.get(), u"search-field"_s)->placeholderText(),
             u"Search name, state or representative"_s);
    // 280 wide, or as wide as the whole hint needs beside the search icon.
    auto *field = shown<QLineEdit>(m_fx->window.get(), u"search-field"_s);
    QVERIFY(field->width() >= 280);
    // The upper bound keeps the field from growing beyond what the placeholder text needs.
    QVERIFY(field->width() <
            280 + QFontMetrics(field->font())
                      .horizontalAdvance(u"Search name, state or representative"_s));
    // The first request is for pending on page 1; no type or search is sent until one is chosen.
    const FakeServer::Seen first = m_fx->server.requests().first();
    QCOMPARE(param(first, "status"), u"pending"_s);
    QCOMPARE(param(first, "page"), u"1"_s);
    QVERIFY(!param(first, "type"));
    QVERIFY(!param(first, "q"));

    // Selecting "All" asks for status "all" too.
    tab("all")->click();
    QTRY_COMPARE(m_fx->server.count(), 2);
    QCOMPARE(param(m_fx->server.requests().last(), "status"), u"all"_s);
    QTRY_VERIFY(tab("all")->isChecked());
    QVERIFY(!tab("pending")->isChecked());
}

void TestAdmin::listRows()
{
    // A pending copy of the school row with no representative and an empty name, to check the
    // fallbacks in a row.
    QJsonObject noRep = schoolRow;
    noRep.remove(u"representative"_s);
    noRep.insert(u"status"_s, u"pending"_s);
    noRep.insert(u"name"_s, QString());
    m_fx->server.http().Get("/api/v1/admin/institutions", [&](const auto &, auto &res) {
        FakeServer::json(res, 200, listReply({schoolRow, noRep}));
    });
    m_fx->server.http().Get("/api/v1/admin/professionals", [](const auto &, auto &res) {
        FakeServer::json(res, 200,
                         listReply({QJsonObject{{u"id"_s, 9},
                                                {u"name"_s, u"Kemi Ade"_s},
                                                {u"status"_s, u"rejected"_s},
                                                {u"email"_s, u"kemi@mail.test"_s},
                                                {u"expertise"_s, u""_s}}}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QList<ListRow *> rows = allShown<ListRow>(m_fx->window.get(), u"registration-row"_s);
    QCOMPARE(rows.size(), 2);
    // A row's subtitle joins type, state, "by" with the representative, and the student and
    // teacher counts with " · ".
    QCOMPARE(rows[0]->subtitle(), u"School · Lagos · by Bola Ade · 420 students · 31 teachers"_s);
    QCOMPARE(rows[1]->subtitle(), u"School · Lagos · by "_s);
    auto *avatar = qobject_cast<Avatar *>(rows[0]->leading());
    // The avatar takes the first letter of the name; an empty name gives "?".
    QCOMPARE(avatar->letter(), u"B"_s);
    // Institution avatars are violet, and educator avatars amber.
    QCOMPARE(avatar->tone().background, Brand::TonePair(Tone::violet).background);
    QCOMPARE(qobject_cast<Avatar *>(rows[1]->leading())->letter(), u"?"_s);
    QCOMPARE(rows[0]->findChild<Pill *>(u"status-pill"_s)->label(), u"Approved"_s);
    QVERIFY(rows[0]->hasChevron());
    // Dividers go only between rows, so two rows have one.
    QCOMPARE(allShown<QWidget>(m_fx->window.get(), u"row-divider"_s).size(), 1);
    // The type filter exists only on the institutions list.
    QVERIFY(shown<QComboBox>(m_fx->window.get(), u"type-filter"_s));

    // The educators list is pushed in the same fixture, and allShown then sees only its rows.
    auto *educators = new ReviewListPage(m_fx->session, u"professionals"_s);
    m_fx->show(educators);
    QTRY_VERIFY(educators->data());
    rows = allShown<ListRow>(m_fx->window.get(), u"registration-row"_s);
    QCOMPARE(rows.size(), 1);
    // An educator row shows the email alone; the empty expertise adds nothing.
    QCOMPARE(rows[0]->subtitle(), u"kemi@mail.test"_s);
    QCOMPARE(qobject_cast<Avatar *>(rows[0]->leading())->tone().background,
             Brand::TonePair(Tone::amber).background);
    QVERIFY(!shown<QComboBox>(m_fx->window.get(), u"type-filter"_s));
    QCOMPARE(labelText(educators, u"dash-title"_s), u"Independent educators"_s);
    QCOMPARE(shown<QLineEdit>(m_fx->window.get(), u"search-field"_s)->placeholderText(),
             u"Search name, email or subject"_s);
}

void TestAdmin::listFiltersGoBackToPageOne()
{
    // The reply echoes the requested page and always claims 5 pages and 40 in all, so the pager
    // text follows the page asked for.
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &req, auto &res) {
        const int page = std::stoi(req.get_param_value("page"));
        FakeServer::json(res, 200, listReply({schoolRow}, page, 5, 40));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    // Each step waits for its request and for the pager text, so the next click starts from a
    // loaded page.
    auto toPageThree = [&] {
        for (int n = 0; n < 2; ++n) {
            const int before = m_fx->server.count();
            shown<QToolButton>(m_fx->window.get(), u"pager-next"_s)->click();
            QTRY_COMPARE(m_fx->server.count(), before + 1);
            QTRY_COMPARE(labelText(shown(m_fx->window.get(), u"pager"_s), u"pager-text"_s),
                         u"40 in all · page %1 of 5"_s.arg(n + 2));
        }
        QCOMPARE(page->page(), 3);
    };

    toPageThree();
    // Changing the status goes back to page 1.
    shown<QPushButton>(m_fx->window.get(), u"tab-rejected"_s)->click();
    QTRY_COMPARE(param(m_fx->server.requests().last(), "page"), u"1"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "status"), u"rejected"_s);
    QTRY_COMPARE(labelText(shown(m_fx->window.get(), u"pager"_s), u"pager-text"_s),
                 u"40 in all · page 1 of 5"_s);

    toPageThree();
    auto *types = shown<QComboBox>(m_fx->window.get(), u"type-filter"_s);
    // Three types are offered, and the third is CBT organisations.
    QCOMPARE(types->count(), 3);
    QCOMPARE(types->itemText(2), u"CBT organisations"_s);
    // QComboBox emits activated only on a user's choice, not on setCurrentIndex, so the test emits
    // it to stand in for the pick.
    types->setCurrentIndex(2);
    Q_EMIT types->activated(2);
    QTRY_COMPARE(param(m_fx->server.requests().last(), "page"), u"1"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "type"), u"cbt_organisation"_s);
    // A type change keeps the chosen status.
    QCOMPARE(param(m_fx->server.requests().last(), "status"), u"rejected"_s);
    QCOMPARE(page->page(), 1);
    QTRY_COMPARE(labelText(shown(m_fx->window.get(), u"pager"_s), u"pager-text"_s),
                 u"40 in all · page 1 of 5"_s);

    toPageThree();
    const int before = m_fx->server.count();
    // Typed text goes out trimmed as "q", keeps the chosen type and also goes back to page 1.
    QTest::keyClicks(shown(m_fx->window.get(), u"search-field"_s), u"  lagos "_s);
    QTRY_COMPARE(m_fx->server.count(), before + 1);
    QCOMPARE(param(m_fx->server.requests().last(), "page"), u"1"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "q"), u"lagos"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "type"), u"cbt_organisation"_s);
}

void TestAdmin::listSearchWaitsForAPause()
{
    m_fx->server.http().Get("/api/v1/admin/professionals", [](const auto &, auto &res) {
        FakeServer::json(res, 200, listReply({}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"professionals"_s);
    m_fx->show(page);
    QTRY_COMPARE(m_fx->server.count(), 1);
    // The search waits 400 ms after the last key.
    QCOMPARE(page->searchTimer()->interval(), 400);
    auto *field = shown<QLineEdit>(m_fx->window.get(), u"search-field"_s);
    QTest::keyClicks(field, u"maths"_s);
    QVERIFY(page->searchTimer()->isActive());
    QCOMPARE(m_fx->server.count(), 1); // nothing before the pause
    // The request goes out only once the timer has stopped.
    QTRY_VERIFY(!page->searchTimer()->isActive());
    QTRY_COMPARE(m_fx->server.count(), 2);
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), 2); // one request for all five letters
    QCOMPARE(param(m_fx->server.requests().last(), "q"), u"maths"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "page"), u"1"_s);

    // Words made of spaces send no "q".
    field->setText(u"   "_s);
    QTRY_COMPARE(m_fx->server.count(), 3);
    QVERIFY(!param(m_fx->server.requests().last(), "q"));
}

void TestAdmin::listPagerAtTheEnds()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &req, auto &res) {
        const std::string status = req.get_param_value("status");
        // Approved claims 1 page and rejected 0, and any other status claims 2.
        const int pages = status == "approved" ? 1 : status == "rejected" ? 0 : 2;
        const int page = std::stoi(req.get_param_value("page"));
        FakeServer::json(res, 200, listReply({schoolRow}, page, pages, 9));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    // With page 1 of 2, the pager is shown and only Next is enabled.
    QTRY_VERIFY(shown(m_fx->window.get(), u"pager"_s));
    QVERIFY(!shown<QToolButton>(m_fx->window.get(), u"pager-previous"_s)->isEnabled());
    QVERIFY(shown<QToolButton>(m_fx->window.get(), u"pager-next"_s)->isEnabled());
    shown<QToolButton>(m_fx->window.get(), u"pager-next"_s)->click();
    QTRY_COMPARE(labelText(shown(m_fx->window.get(), u"pager"_s), u"pager-text"_s),
                 u"9 in all · page 2 of 2"_s);
    QVERIFY(shown<QToolButton>(m_fx->window.get(), u"pager-previous"_s)->isEnabled());
    QVERIFY(!shown<QToolButton>(m_fx->window.get(), u"pager-next"_s)->isEnabled());
    // With 1 or 0 pages, the pager is hidden.
    for (const char *status : {"approved", "rejected"}) {
        const int before = m_fx->server.count();
        page->selectStatus(QString::fromLatin1(status));
        QTRY_COMPARE(m_fx->server.count(), before + 1);
        QTRY_VERIFY(!shown(m_fx->window.get(), u"pager"_s));
    }
}

void TestAdmin::listErrorStaysAboveThePreviousList()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &req, auto &res) {
        // Only the rejected list fails, so the first list loads and the second breaks.
        if (req.get_param_value("status") == "rejected")
            FakeServer::error(res, 500, u"boom"_s, u"The list is resting."_s);
        else
            FakeServer::json(res, 200, listReply({schoolRow}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    page->selectStatus(u"rejected"_s);
    QTRY_VERIFY(shown<ErrorPanel>(m_fx->window.get(), u"list-error"_s));
    QCOMPARE(shown<ErrorPanel>(m_fx->window.get(), u"list-error"_s)->message(),
             u"The list is resting."_s);
    // The rows of the list before stay beneath the error.
    QCOMPARE(allShown<ListRow>(m_fx->window.get(), u"registration-row"_s).size(), 1);
    // The next load clears the error when it starts.
    page->selectStatus(u"approved"_s);
    // The panel counts as cleared whether it is removed or only hidden.
    QTRY_VERIFY(!shown<ErrorPanel>(m_fx->window.get(), u"list-error"_s) ||
                !shown<ErrorPanel>(m_fx->window.get(), u"list-error"_s)->isVisible());
    QTRY_VERIFY(!page->error());
}

void TestAdmin::listStaleReplyDropped()
{
    QJsonObject other = schoolRow;
    // The held pending reply brings this distinct row, so a late answer that got through would
    // show up in the title.
    other.insert(u"name"_s, u"Waiting School"_s);
    m_fx->server.http().Get("/api/v1/admin/institutions", [&, this](const auto &req, auto &res) {
        if (req.get_param_value("status") == "pending") {
            m_fx->server.gate.pass();
            FakeServer::json(res, 200, listReply({other}));
        } else {
            FakeServer::json(res, 200, listReply({schoolRow}));
        }
    });
    // The gate holds the page's own first pending request.
    m_fx->server.gate.close();
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The approved load overtakes the held pending one.
    page->selectStatus(u"approved"_s);
    QTRY_VERIFY(page->data());
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    const QList<ListRow *> rows = allShown<ListRow>(m_fx->window.get(), u"registration-row"_s);
    QCOMPARE(rows.size(), 1);
    // The single row is the approved list's school row, not the held list's "Waiting School".
    QCOMPARE(rows[0]->title(), u"bright stars academy"_s);
}

void TestAdmin::listRowOpensRegistrationAndReloadsOnClose()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &req, auto &res) {
        const int page = std::stoi(req.get_param_value("page"));
        // Three pages, so Next is enabled and the page kept on return can be checked.
        FakeServer::json(res, 200, listReply({schoolRow}, page, 3, 20));
    });
    m_fx->server.http().Get("/api/v1/admin/institutions/4", [](const auto &, auto &res) {
        FakeServer::data(res, compactJson(registration()));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    page->selectStatus(u"approved"_s);
    // Two requests: the first pending load and the approved one.
    QTRY_COMPARE(m_fx->server.count(), 2);
    shown<QToolButton>(m_fx->window.get(), u"pager-next"_s)->click();
    QTRY_COMPARE(m_fx->server.count(), 3);
    QTRY_COMPARE(page->page(), 2);
    QTRY_VERIFY(shown(m_fx->window.get(), u"registration-row"_s));
    QTest::mouseClick(shown(m_fx->window.get(), u"registration-row"_s), Qt::LeftButton);
    // The row pushes the registration over the list.
    QCOMPARE(m_fx->stack()->depth(), 2);
    QTRY_VERIFY(shown<ReviewPage>(m_fx->window.get(), u"review-page"_s)->record());
    QCOMPARE(m_fx->server.requests().last().path, "/api/v1/admin/institutions/4");
    m_fx->stack()->pop();
    // Five requests in all: pending, approved, page 2, the registration and the reload that
    // popping the registration triggers.
    QTRY_COMPARE(m_fx->server.count(), 5);
    const FakeServer::Seen reload = m_fx->server.requests().last();
    QCOMPARE(reload.path, "/api/v1/admin/institutions");
    QCOMPARE(param(reload, "status"), u"approved"_s);
    // The reload keeps both the status and the page, so the list returns to where it was.
    QCOMPARE(param(reload, "page"), u"2"_s);
}

void TestAdmin::listClosedWhileLoading()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [this](const auto &, auto &res) {
        m_fx->server.gate.pass();
        FakeServer::json(res, 200, listReply({schoolRow}));
    });
    m_fx->server.gate.close();
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // One key starts the search timer while the first load is still held.
    QTest::keyClicks(shown(m_fx->window.get(), u"search-field"_s), u"x"_s);
    QVERIFY(page->searchTimer()->isActive());
    m_fx->closePage(); // its search timer goes with it
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // Only the first request was ever sent, so the timer that was pending never fired after the
    // page closed.
    QCOMPARE(m_fx->server.count(), 1);
}

// ---- one registration ------------------------------------------------------------------

ReviewPage *TestAdmin::showRegistration(const QJsonObject &record)
{
    {
        // The lock is needed because the server's thread reads m_reply inside the handler.
        std::lock_guard lock(m_mutex);
        m_reply = compactJson(record);
    }
    // The pattern covers id 4 of either kind. Every handler added here reads the shared m_reply,
    // so calling this twice in one test serves the newest record whichever handler answers.
    m_fx->server.http().Get(R"(/api/v1/admin/(institutions|professionals)/4)",
                            [this](const auto &, auto &res) {
                                std::lock_guard lock(m_mutex);
                                FakeServer::data(res, m_reply);
                            });
    // Only educator records carry "headline", which picks the kind of page and the endpoint.
    const bool inst = !record.contains(u"headline"_s);
    auto *page = new ReviewPage(m_fx->session, inst ? u"institutions"_s : u"professionals"_s, 4);
    m_fx->show(page);
    // qWaitFor runs the event loop until the record arrives or five seconds pass.
    if (!QTest::qWaitFor([&] { return page->record().has_value(); }, 5000))
        return nullptr;
    return page;
}

void TestAdmin::registrationDetails()
{
    ReviewPage *page = showRegistration(registration(
        {{u"decision"_s, QJsonObject{{u"by"_s, u"Amaka Obi"_s},
                                     {u"at"_s, u"2031-03-03T10:00:00"_s},
                                     {u"reason"_s, u"Send the licence."_s}}},
         {u"history"_s, QJsonArray{QJsonObject{{u"label"_s, u"Asked for more information"_s},
                                               {u"actor"_s, u"Amaka Obi"_s}}}}}));
    QVERIFY(page);
    QStringList labels;
    QMap<QString, QString> facts;
    // Each fact row carries its label as a property and its value in selectable text.
    for (QWidget *row : allShown(m_fx->window.get(), u"fact-row"_s)) {
        labels << row->property("label").toString();
        facts.insert(labels.last(), row->findChild<SelectableText *>(u"fact-value"_s)->text());
    }
    // The facts appear in this fixed order for an institution.
    QCOMPARE(labels, (QStringList{u"Type"_s, u"Category"_s, u"Address"_s, u"Official email"_s,
                                  u"Representative"_s, u"Account"_s}));
    QCOMPARE(facts[u"Category"_s], u"private secondary"_s);
    QCOMPARE(facts[u"Address"_s], u"12 Allen Avenue, Lagos"_s);
    QCOMPARE(facts[u"Representative"_s], u"Bola Ade (Proprietor)"_s);
    // The account fact joins the name and the email with " · ".
    QCOMPARE(facts[u"Account"_s], u"Bola Ade · bola@brightstars.test"_s);
    QVERIFY(shown<SelectableText>(m_fx->window.get(), u"fact-value"_s)->textInteractionFlags() &
            Qt::TextSelectableByMouse);
    // The subtitle joins the type label and the application time.
    QCOMPARE(labelText(page, u"dash-subtitle"_s), u"School · applied Sun 2 Mar 2031, 10:00 am"_s);
    // Only the first 25 characters are compared, exactly "Last decided by Amaka Obi", so the date
    // part that follows does not matter.
    QCOMPARE(shown(m_fx->window.get(), u"panel-decision"_s)
                 ->findChild<QLabel *>(u"panel-subtitle"_s)
                 ->text()
                 .left(25),
             u"Last decided by Amaka Obi"_s);
    // The reason is shown inside curly quotes.
    QCOMPARE(labelText(page, u"decision-reason"_s), u"“Send the licence.”"_s);
    // Each decision button is named "decide-" plus its choice word.
    const QStringList buttons{u"decide-approve"_s, u"decide-request_info"_s, u"decide-reject"_s};
    for (const QString &name : buttons)
        QVERIFY2(shown<QPushButton>(m_fx->window.get(), name), qPrintable(name));
    QCOMPARE(shown<QPushButton>(m_fx->window.get(), u"decide-request_info"_s)->text(),
             u"Ask for more information"_s);
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-documents"_s), u"empty-text"_s),
             u"No documents uploaded."_s);
    QCOMPARE(allShown<admin::ActivityTile>(m_fx->window.get(), u"activity-tile"_s).size(), 1);

    // An educator: a missing "joined_at" gives no row.
    auto *educator = showRegistration(registration({{u"headline"_s, u"Maths tutor"_s},
                                                    {u"email"_s, u"kemi@mail.test"_s},
                                                    {u"bio"_s, u"Ten years."_s}}));
    QVERIFY(educator);
    labels.clear();
    for (QWidget *row : allShown(m_fx->window.get(), u"fact-row"_s))
        labels << row->property("label").toString();
    // Only Headline and About become facts; the email moves to the subtitle.
    QCOMPARE(labels, (QStringList{u"Headline"_s, u"About"_s}));
    QCOMPARE(labelText(educator, u"dash-subtitle"_s),
             u"kemi@mail.test · applied Sun 2 Mar 2031, 10:00 am"_s);
    // With no history array, the history panel shows its empty text.
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-history"_s), u"empty-text"_s),
             u"No history yet."_s);
}

void TestAdmin::registrationWithoutChoices()
{
    QJsonObject record = registration();
    record.remove(u"choices"_s);
    QVERIFY(showRegistration(record));
    // Without "choices" the decision panel offers no buttons and says that no decision applies.
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-decision"_s), u"no-decisions"_s),
             u"No decisions apply in this state."_s);
    QVERIFY(
        shown(m_fx->window.get(), u"panel-decision"_s)->findChildren<QPushButton *>().isEmpty());
    // With no "decision" object, the subtitle says that none has been made.
    QCOMPARE(labelText(shown(m_fx->window.get(), u"panel-decision"_s), u"panel-subtitle"_s),
             u"No decision yet."_s);
}

void TestAdmin::decisionBodies_data()
{
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("fieldLabel");
    QTest::addColumn<int>("minLines");
    // Approve and reactivate take an optional note in a two-line field, while reject and suspend
    // need a reason of at least 10 characters in three lines.
    QTest::newRow("approve, no note")
        << u"approve"_s << QString() << u"Approve: Bright Stars Academy"_s << u"Note (optional)"_s
        << 2;
    QTest::newRow("reject, reason as typed")
        << u"reject"_s << u"  Licence expired.  "_s << u"Reject: Bright Stars Academy"_s
        << u"Reason (at least 10 characters)"_s << 3;
    QTest::newRow("suspend") << u"suspend"_s << u"Complaints under review"_s
                             << u"Suspend: Bright Stars Academy"_s
                             << u"Reason (at least 10 characters)"_s << 3;
    QTest::newRow("reactivate, with a note")
        << u"reactivate"_s << u"ok"_s << u"Reactivate: Bright Stars Academy"_s
        << u"Note (optional)"_s << 2;
}

void TestAdmin::decisionBodies()
{
    QFETCH(QString, choice);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, fieldLabel);
    QFETCH(int, minLines);
    // The decision reply is the record as approved, offering only suspend, so the page must redraw
    // from the reply.
    m_fx->server.http().Post(R"(/api/v1/admin/institutions/4/decide)", [](const auto &, auto &res) {
        FakeServer::data(res,
                         compactJson(registration({{u"status"_s, u"approved"_s},
                                                   {u"choices"_s, QJsonArray{u"suspend"_s}}})));
    });
    QVERIFY(showRegistration(registration(
        {{u"choices"_s, QJsonArray{u"approve"_s, u"reject"_s, u"suspend"_s, u"reactivate"_s}}})));
    // The number of GETs before deciding, so that any refetch afterwards would show.
    const int gets = int(requestsTo(m_fx->server, "/api/v1/admin/institutions/4").size());
    shown<QPushButton>(m_fx->window.get(), u"decide-"_s + choice)->click();
    QTRY_VERIFY(shown(m_fx->window.get(), u"modal-card"_s));
    QCOMPARE(labelText(shown(m_fx->window.get(), u"modal-card"_s), u"dialog-title"_s), title);
    QCOMPARE(labelText(shown(m_fx->window.get(), u"modal-card"_s), u"reason-label"_s), fieldLabel);
    // The dialog card is always 460 wide.
    QCOMPARE(shown(m_fx->window.get(), u"modal-card"_s)->width(), 460);
    auto *field = shown<QPlainTextEdit>(m_fx->window.get(), u"reason-field"_s);
    const int line = field->fontMetrics().lineSpacing();
    // The height runs from minLines whole lines to one line plus 30 pixels more; for example, with
    // 16-pixel lines and 3 lines, from 48 up to, but not including, 94.
    QVERIFY(field->height() >= minLines * line && field->height() < (minLines + 1) * line + 30);
    // The empty field shows its lines whole, with nothing to scroll.
    QTRY_VERIFY(field->viewport()->height() >= minLines * line);
    QCOMPARE(field->verticalScrollBar()->maximum(), 0);
    // Focus goes to the field only in the dialogs where a reason is required.
    if (minLines == 3)
        QTRY_VERIFY(field->hasFocus());
    QTest::keyClicks(field, typed);
    shown<QPushButton>(m_fx->window.get(), u"dialog-ok"_s)->click();
    QTRY_COMPARE(requestsTo(m_fx->server, "/api/v1/admin/institutions/4/decide").size(), 1);
    const QJsonObject body =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(
                requestsTo(m_fx->server, "/api/v1/admin/institutions/4/decide").first().body))
            .object();
    // The body holds only the decision and the reason as typed, untrimmed and empty when nothing
    // was typed.
    QCOMPARE(body, (QJsonObject{{u"decision"_s, choice}, {u"reason"_s, typed}}));
    // The answer is shown at once, without fetching again.
    QTRY_VERIFY(shown<QPushButton>(m_fx->window.get(), u"decide-suspend"_s) &&
                !shown<QPushButton>(m_fx->window.get(), u"decide-approve"_s));
    QTRY_COMPARE(notice(), u"Decision saved. Bright Stars Academy has been told."_s);
    // The GET count is unchanged, so the reply itself was shown.
    QCOMPARE(requestsTo(m_fx->server, "/api/v1/admin/institutions/4").size(), gets);
}

void TestAdmin::decisionCancelledSendsNothing()
{
    QVERIFY(showRegistration(registration()));
    // The dialog is closed once with its Cancel button and once with Escape in the field.
    for (const char *how : {"cancel", "escape"}) {
        shown<QPushButton>(m_fx->window.get(), u"decide-reject"_s)->click();
        QTRY_VERIFY(shown(m_fx->window.get(), u"reason-field"_s));
        QTest::keyClicks(shown(m_fx->window.get(), u"reason-field"_s), u"Not a school at all"_s);
        if (qstrcmp(how, "cancel") == 0)
            shown<QPushButton>(m_fx->window.get(), u"dialog-cancel"_s)->click();
        else
            QTest::keyClick(shown(m_fx->window.get(), u"reason-field"_s), Qt::Key_Escape);
        QTRY_VERIFY(!shown(m_fx->window.get(), u"modal-card"_s));
    }
    m_fx->settle();
    // Neither way of closing sends a decision.
    QCOMPARE(requestsTo(m_fx->server, "/api/v1/admin/institutions/4/decide").size(), 0);
}

void TestAdmin::decisionRefusedShowsMessageOnly()
{
    m_fx->server.http().Post(R"(/api/v1/admin/institutions/4/decide)", [](const auto &, auto &res) {
        // A 422 refusal with a field error for "reason".
        FakeServer::error(res, 422, u"invalid"_s, u"Write a reason of at least 10 characters."_s,
                          R"({"reason":"Write a reason of at least 10 characters."})");
    });
    QVERIFY(showRegistration(registration()));
    // An empty reason is sent all the same: the service decides.
    shown<QPushButton>(m_fx->window.get(), u"decide-request_info"_s)->click();
    QTRY_VERIFY(shown(m_fx->window.get(), u"dialog-ok"_s));
    shown<QPushButton>(m_fx->window.get(), u"dialog-ok"_s)->click();
    // The refusal's message shows as a notice.
    QTRY_COMPARE(notice(), u"Write a reason of at least 10 characters."_s);
    const auto sent = requestsTo(m_fx->server, "/api/v1/admin/institutions/4/decide");
    QCOMPARE(sent.size(), 1);
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(sent.first().body)).object(),
             (QJsonObject{{u"decision"_s, u"request_info"_s}, {u"reason"_s, u""_s}}));
    // Nothing else changes and the dialog does not come back.
    QVERIFY(!shown(m_fx->window.get(), u"modal-card"_s));
    QVERIFY(shown<QPushButton>(m_fx->window.get(), u"decide-approve"_s));
    // One status pill, so the page did not redraw.
    QCOMPARE(allShown<QWidget>(m_fx->window.get(), u"status-pill"_s).size(), 1);
}

void TestAdmin::registrationFailureThenRetry()
{
    // The first call answers 404, and the next gives documents as a string instead of an array.
    int calls = 0;
    m_fx->server.http().Get("/api/v1/admin/institutions/4", [&](const auto &, auto &res) {
        std::lock_guard lock(m_mutex);
        if (++calls == 1)
            FakeServer::error(res, 404, u"not_found"_s, u"That registration is gone."_s);
        else
            FakeServer::data(res, compactJson(registration({{u"documents"_s, u"oops"_s}})));
    });
    auto *page = new ReviewPage(m_fx->session, u"institutions"_s, 4);
    m_fx->show(page);
    QTRY_VERIFY(shown<ErrorPanel>(m_fx->window.get(), u"record-error"_s));
    QCOMPARE(shown<ErrorPanel>(m_fx->window.get(), u"record-error"_s)->message(),
             u"That registration is gone."_s);
    shown<QPushButton>(m_fx->window.get(), u"retry"_s)->click();
    // A record of the wrong shape is not shown; the page says so rather than spinning.
    QTRY_COMPARE(calls, 2);
    // The page takes the generic error message rather than the service's own.
    QTRY_VERIFY(shown<ErrorPanel>(m_fx->window.get(), u"record-error"_s) &&
                shown<ErrorPanel>(m_fx->window.get(), u"record-error"_s)->message() ==
                    Loader::genericError);
    // The record of the wrong shape is not kept.
    QVERIFY(!page->record());
}

void TestAdmin::registrationClosedWhileLoading()
{
    m_fx->server.http().Get("/api/v1/admin/institutions/4", [this](const auto &, auto &res) {
        // Held like the other "closed while loading" tests: the page is gone before its reply
        // returns.
        m_fx->server.gate.pass();
        FakeServer::data(res, compactJson(registration()));
    });
    m_fx->server.gate.close();
    m_fx->show(new ReviewPage(m_fx->session, u"institutions"_s, 4));
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- documents -------------------------------------------------------------------------

namespace {

// A document entry with a fixed type, size and date; the url's id lets the file handler tell
// documents apart. 38,298 bytes divided by 1024 is about 37.4, so the row shows "37 KB".
QJsonObject document(const QString &name, int id = 1)
{
    return {{u"name"_s, name},
            {u"type"_s, u"cac_certificate"_s},
            {u"size"_s, 38298},
            {u"uploaded_at"_s, u"2031-03-02T10:00:00"_s},
            {u"url"_s, u"/api/v1/files/%1"_s.arg(id)}};
}

} // namespace

void TestAdmin::documentNamesStayInThePrivateFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("opened");
    // Slashes become underscores, so "../x" saves as ".._x" inside the folder. When opened is
    // false, the opener is given the folder instead of the file.
    QTest::newRow("climbs out") << u"../x"_s << u".._x"_s << false;
    // A reserved device name gets a leading underscore.
    QTest::newRow("device name") << u"CON"_s << u"_CON"_s << false;
    // The colon and the slash each become an underscore, and spaces stay.
    QTest::newRow("colon and slash")
        << u"licence: 2031/2032.pdf"_s << u"licence_ 2031_2032.pdf"_s << true;
    // A 300-character name is cut to 200, keeping its ".pdf": 296 + 4 becomes 196 + 4.
    QTest::newRow("300 characters")
        << QString(296, u'a') + u".pdf"_s << QString(196, u'a') + u".pdf"_s << true;
}

void TestAdmin::documentNamesStayInThePrivateFolder()
{
    QFETCH(QString, name);
    QFETCH(QString, saved);
    QFETCH(bool, opened);
    // Every file id gets the same PDF bytes.
    m_fx->server.http().Get(R"(/api/v1/files/(\d+))", [](const auto &, auto &res) {
        res.set_content("%PDF-1.4 certificate", "application/pdf");
    });
    QVERIFY(showRegistration(registration({{u"documents"_s, QJsonArray{document(name)}}})));
    auto *row = shown<ListRow>(m_fx->window.get(), u"document-row"_s);
    QCOMPARE(row->subtitle(), u"cac certificate · 37 KB · Sun 2 Mar 2031"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    // The platform opener records each path it is asked to open instead of opening it.
    QTRY_COMPARE(m_fx->platform.opener->files.size(), 1);
    const std::optional<QString> folder = admin::documentsFolder();
    QVERIFY(folder);
    const QString expected = QDir(*folder).filePath(saved);
    QVERIFY2(QFileInfo::exists(expected), qPrintable(expected));
    // The file sits directly in the folder, not in any folder below it.
    QCOMPARE(QFileInfo(expected).absolutePath(), QFileInfo(*folder).absoluteFilePath());
    // It is the only file there, hidden files included, so no part file or second copy remains.
    QCOMPARE(QDir(*folder).entryList(QDir::Files | QDir::Hidden), QStringList{saved});
    QCOMPARE(m_fx->platform.opener->files.first(), opened ? expected : *folder);
    // Inside this program's own folder of the temporary folder, not in the shared one.
    QCOMPARE(QFileInfo(*folder).absolutePath(),
             QFileInfo(m_fx->platform.folders->root + u"/tmp"_s).absoluteFilePath());
}

void TestAdmin::documentProgramSavedNotOpened()
{
    m_fx->server.http().Get(R"(/api/v1/files/(\d+))", [](const auto &, auto &res) {
        res.set_content("MZ program", "application/octet-stream");
    });
    QVERIFY(
        showRegistration(registration({{u"documents"_s, QJsonArray{document(u"licence.pdf.exe"_s),
                                                                   document(u"run.cmd "_s, 2)}}})));
    const QList<ListRow *> rows = allShown<ListRow>(m_fx->window.get(), u"document-row"_s);
    QCOMPARE(rows.size(), 2);
    for (ListRow *row : rows)
        QTest::mouseClick(row, Qt::LeftButton);
    QTRY_COMPARE(m_fx->platform.opener->files.size(), 2);
    const QString folder = *admin::documentsFolder();
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(u"licence.pdf.exe"_s)));
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(u"run.cmd"_s)));
    // The opener gets the folder both times and never the program file itself.
    QCOMPARE(m_fx->platform.opener->files, (QStringList{folder, folder}));
}

// A document that downloads shows how far it has come on its row and offers "Cancel", which
// stops it and leaves nothing in the private folder; a press meanwhile starts no other.
void TestAdmin::documentShowsProgressAndCancel()
{
    // 256 KiB sent in 64 KiB pieces. The first piece, at offset 0, passes freely, and the next one
    // waits at the gate, so the row stops at 64 of 256 KiB, which is 25 %.
    constexpr std::size_t whole = 256 * 1024;
    m_fx->server.http().Get(R"(/api/v1/files/(\d+))", [this](const auto &, auto &res) {
        res.set_content_provider(whole, "application/pdf",
                                 [this](std::size_t offset, std::size_t, httplib::DataSink &sink) {
                                     if (offset > 0)
                                         m_fx->server.gate.pass();
                                     const std::string piece(64 * 1024, 'd');
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
    QVERIFY(showRegistration(registration({{u"documents"_s, QJsonArray{document(u"cac.pdf"_s)}}})));
    auto *row = shown<ListRow>(m_fx->window.get(), u"document-row"_s);
    auto *cancel = row->findChild<QToolButton *>(u"document-cancel"_s);
    QVERIFY(cancel);
    // Cancel stays hidden until a download starts.
    QVERIFY(!cancel->isVisible());
    const QString named = row->accessibleName();
    // The accessible name joins the title and the subtitle with ", ", and the download adds its
    // progress to it.
    QCOMPARE(named, row->title() + u", "_s + row->subtitle());

    m_fx->server.gate.close();
    QTest::mouseClick(row, Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QTRY_VERIFY(cancel->isVisible());
    QTRY_VERIFY2(row->accessibleName() == named + u", downloading 25 % of 256 KB"_s,
                 qPrintable(row->accessibleName()));
    const int asked = int(m_fx->server.requests().size());
    // A second click during the download must not send another request.
    QTest::mouseClick(row, Qt::LeftButton);
    QCOMPARE(int(m_fx->server.requests().size()), asked);

    // Cancel hides the button and restores the name before the gate is opened.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QTRY_VERIFY(!cancel->isVisible());
    QTRY_COMPARE(row->accessibleName(), named);
    // Opening the gate lets the server thread finish, which must not leave a file behind.
    m_fx->server.gate.open();
    const QString folder = *admin::documentsFolder();
    QTRY_COMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    // A cancelled document is never handed to the opener.
    QVERIFY(m_fx->platform.opener->files.isEmpty());
}

void TestAdmin::documentsNeverOverwrite()
{
    m_fx->server.http().Get(R"(/api/v1/files/(\d+))", [](const auto &req, auto &res) {
        // The body names the file id, so the test can tell which download landed in which file.
        res.set_content("file " + req.matches[1].str(), "application/pdf");
    });
    QVERIFY(showRegistration(registration(
        {{u"documents"_s, QJsonArray{document(u"id.pdf"_s, 1), document(u"id.pdf"_s, 2)}}})));
    const QList<ListRow *> rows = allShown<ListRow>(m_fx->window.get(), u"document-row"_s);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    QTRY_COMPARE(m_fx->platform.opener->files.size(), 1);
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QTRY_COMPARE(m_fx->platform.opener->files.size(), 2);
    const QString folder = *admin::documentsFolder();
    auto read = [&](const QString &name) {
        QFile file(QDir(folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(read(u"id.pdf"_s), QByteArray("file 1"));
    // The second document with the same name gets " (1)" before its extension, and the first file
    // keeps its bytes.
    QCOMPARE(read(u"id (1).pdf"_s), QByteArray("file 2"));
}

void TestAdmin::documentsFolderIsOwnerOnlyAndRemoved()
{
    const std::optional<QString> folder = admin::documentsFolder();
    QVERIFY(folder);
    // Repeated calls within one run return the same folder.
    QCOMPARE(admin::documentsFolder(), folder); // one folder for the run
    const QFileDevice::Permissions permissions = QFileInfo(*folder).permissions();
    QVERIFY(permissions & QFileDevice::ReadOwner);
    QVERIFY(permissions & QFileDevice::WriteOwner);
    QVERIFY(permissions & QFileDevice::ExeOwner);
    // No group or other permission bits are set on the folder.
    QCOMPARE(permissions &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(QFileInfo(*folder).fileName().startsWith(u"korvid-review-"_s));
    // A file is saved first, so the removal has a full folder to clear.
    QVERIFY(admin::saveDocument(u"a.pdf"_s, "x"));
    // At the end of the program the folder goes with what is in it.
    admin::removeDocumentsFolder();
    QVERIFY(!QFileInfo::exists(*folder));
    // The next document gets a fresh folder.
    const std::optional<QString> next = admin::documentsFolder();
    QVERIFY(next && *next != *folder);
}

// Folders that a killed program left go at the next start; those of a program still running,
// this run's own, and anything not of that name stay.
void TestAdmin::leftoverDocumentFoldersRemovedAtStart()
{
    // The fixture's temporary folder, which is the parent of the documents folder.
    const QString root = m_fx->platform.folders->root + u"/tmp"_s;
    // Each folder gets an empty id.pdf, so the checks below can tell a kept folder from an emptied
    // one.
    auto makeFolder = [&root](const QString &name) {
        const QString path = root + u'/' + name;
        QDir().mkpath(path);
        QFile file(path + u"/id.pdf"_s);
        file.open(QIODevice::WriteOnly);
        return path;
    };
    const QString own = *admin::documentsFolder();
    const QString killed = makeFolder(u"korvid-review-killed"_s);
    // A stale lock: written by a process that is gone.
    const QString killedLocked = makeFolder(u"korvid-review-stale"_s);
    {
        QFile stale(killedLocked + u".lock"_s);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        // Process id, application name and host name, in the layout QLockFile writes, with a
        // process id that this host does not run.
        stale.write("999999999\nkorvid\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    }
    const QString running = makeFolder(u"korvid-review-running"_s);
    // This process holds the lock, so the folder counts as belonging to a program still running.
    QLockFile runningLock(running + u".lock"_s);
    QVERIFY(runningLock.tryLock(0));
    const QString other = makeFolder(u"someone-else"_s);
    const QString linkTarget = makeFolder(u"target"_s);
    // Making the link can fail on some systems, so its check runs only when the link was made.
    const bool linked = QFile::link(linkTarget, root + u"/korvid-review-link"_s);

    // Only the two folders left by gone programs, the one with no lock and the one with a stale
    // lock, are removed and counted.
    QCOMPARE(admin::removeLeftoverDocumentFolders(), 2);
    QVERIFY(!QFileInfo::exists(killed));
    QVERIFY(!QFileInfo::exists(killedLocked));
    QVERIFY(!QFileInfo::exists(killed + u".lock"_s));
    // The run's own folder stays, and appending "/." checks the folder itself rather than any file
    // in it.
    QVERIFY(QFileInfo::exists(own + u"/."_s));
    QVERIFY(QFileInfo::exists(running + u"/id.pdf"_s));
    QVERIFY(QFileInfo::exists(other + u"/id.pdf"_s));
    // A link with the folder prefix is not followed, so its target's contents stay.
    if (linked)
        QVERIFY(QFileInfo::exists(linkTarget + u"/id.pdf"_s));
}

void TestAdmin::documentDownloadFailureShowsMessage()
{
    m_fx->server.http().Get(R"(/api/v1/files/(\d+))", [](const auto &, auto &res) {
        // Every document request is refused with 403.
        FakeServer::error(res, 403, u"forbidden"_s, u"You may not open this document."_s);
    });
    QVERIFY(showRegistration(registration({{u"documents"_s, QJsonArray{document(u"a.pdf"_s)}}})));
    QTest::mouseClick(shown(m_fx->window.get(), u"document-row"_s), Qt::LeftButton);
    // The service's message becomes the notice, and nothing is opened.
    QTRY_COMPARE(notice(), u"You may not open this document."_s);
    QVERIFY(m_fx->platform.opener->files.isEmpty());
}

// QTEST_MAIN provides main(), which builds the application object and runs every test slot in
// order.
QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
