// A guardian's children: the list with its "Open profile" rule, one child's overview (missed
// classes, live classes, work with its trailing rules, school fees) and the pages it opens,
// against a loopback server; then the child-profile road against the stand-in service: the PIN,
// the child's frame with its banner, back with the parent's password, a wrong PIN, and the
// child's sign-in ending while the profile is open.
#include "brand.h"
#include "clock.h"
#include "json_kit.h"
#include "main.h"
#include "screen_fixture.h"
#include "screens/account.h"
#include "screens/calendar.h"
#include "screens/children.h"
#include "screens/live.h"
#include "screens/shell/shell.h"
#include "settings.h"
#include "standin_process.h"
#include "tst_learning_kit.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "ui/pill.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// Every loopback test reads this clock, installed in init, so that due times resolve the same way
// on each run. For example, the workState rows due at 09:59 and 10:01 on the same day fall one
// minute either side of its 10:00. The StandinProcess tests clear it and use the real clock.
const QDateTime fixedNow(QDate(2025, 1, 15), QTime(10, 0));

// Builds one record as the children list returns it. childrenList passes an empty relationship and
// a null class_year in extra and expects only the level in the subtitle, so members in extra take
// the place of these defaults.
QJsonObject child(qint64 id, const QString &name, const QJsonObject &extra = {})
{
    return with({{u"id"_s, id},
                 {u"name"_s, name},
                 {u"relationship"_s, u"Son"_s},
                 {u"level"_s, u"Primary"_s},
                 {u"class_year"_s, u"Primary 4"_s}},
                extra);
}

// Builds one work item that is not handed in, not late, and has no score or due_at. With no extra
// members, workState_data's "no deadline" row shows it reads as "To do".
QJsonObject work(const QString &title, const QJsonObject &extra = {})
{
    return with({{u"title"_s, title},
                 {u"class"_s, u"Primary 4 Emerald"_s},
                 {u"school"_s, u"Greenfield Academy"_s},
                 {u"handed_in"_s, false},
                 {u"late"_s, false}},
                extra);
}

// A full child detail record with one missed class, one live class, two work items and one overdue
// fee. The second schools entry has an empty school, so childOverview expects "Chess Club" alone
// in the subtitle rather than "X at Y". The second work item has a score of 0, which still counts
// as a score.
QJsonObject overview()
{
    return {
        {u"name"_s, u"Tomi Okafor"_s},
        {u"level"_s, u"Primary"_s},
        {u"class_year"_s, u"Primary 4"_s},
        {u"schools"_s,
         QJsonArray{QJsonObject{{u"class"_s, u"Primary 4 Emerald"_s},
                                {u"school"_s, u"Greenfield Academy"_s}},
                    QJsonObject{{u"class"_s, u"Chess Club"_s}, {u"school"_s, u""_s}}}},
        {u"missed_classes"_s, QJsonArray{QJsonObject{{u"id"_s, 5},
                                                     {u"class_title"_s, u"Mathematics"_s},
                                                     {u"missed_at"_s, u"2025-01-14T09:00:00"_s}}}},
        {u"live"_s, QJsonArray{QJsonObject{{u"id"_s, 42},
                                           {u"school_slug"_s, u"greenfield"_s},
                                           {u"title"_s, u"Reading circle"_s},
                                           {u"starts_at"_s, u"2025-01-16T15:00:00"_s},
                                           {u"duration_minutes"_s, 40},
                                           {u"status"_s, u"scheduled"_s}}}},
        {u"work"_s,
         QJsonArray{work(u"Plant cells"_s, {{u"due_at"_s, u"2025-01-20T17:00:00"_s}}),
                    work(u"Spelling list"_s, {{u"score"_s, 0}, {u"handed_in"_s, true}})}},
        {u"fees"_s, QJsonArray{QJsonObject{{u"id"_s, 77},
                                           {u"number"_s, u"GFA-2526-1-0388"_s},
                                           {u"term"_s, u"First term"_s},
                                           {u"school"_s, u"Greenfield Academy"_s},
                                           {u"due_on"_s, u"2025-01-10"_s},
                                           {u"balance"_s, QJsonObject{{u"text"_s, u"₦45,000"_s}}},
                                           {u"total"_s, QJsonObject{{u"text"_s, u"₦120,000"_s}}},
                                           {u"status"_s, u"overdue"_s},
                                           {u"status_label"_s, u"Overdue"_s}}}},
    };
}

} // namespace

// Each test gets a fresh ScreenFixture from init. The fields below are the bodies and status the
// fixture server's handlers answer with. A test overwrites them before it builds the page, because
// a page requests its data as soon as it is shown.
class TestChildren : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void openProfileOffered_data();
    void openProfileOffered();
    void childrenList();
    void noChildren();
    void rowOpensTheChild();
    void profileDialog_data();
    void profileDialog();
    void openProfileWaitsForTheSwitch();

    void workState_data();
    void workState();
    void childOverview();
    void childWithoutAnything();
    void missedClassOpensAndReloads();
    void feeOpensTheInvoice();
    void closedWhileLoading_data();
    void closedWhileLoading();
    void gallery();

    void profileRoadOnTheStandin();
    void childSignInEndsOnTheStandin();
    void failedReloadAfterThePasswordOnTheStandin();

private:
    // Rebuilt in init and dropped in cleanup, so no window, server route or request outlives a
    // test.
    std::unique_ptr<ScreenFixture> m_fx;
    // Guards m_children, m_child and m_openStatus, which the server's handlers read on their own
    // threads while the test thread writes them.
    std::mutex m_mutex;
    QByteArray m_children;
    QByteArray m_child;
    // 200 makes the profile-open route return a token. Any other value is sent back as that HTTP
    // status with the wrong_pin error.
    int m_openStatus = 200;
};

void TestChildren::init()
{
    // The clock is set before the fixture and pages exist, so dates are formatted against the
    // fixed time from the first load onward.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::guardian);
    // By default both children have a PIN, but the second also has its own login. Under the
    // openProfileOffered rules, only the first row therefore gets an "Open profile" button.
    m_children = compact(
        QJsonArray{child(11, u"Tomi Okafor"_s, {{u"has_pin"_s, true}}),
                   child(12, u"Ada Okafor"_s, {{u"has_pin"_s, true}, {u"own_login"_s, true}})});
    m_child = compact(overview());
    m_openStatus = 200;
    // Each handler that answers from a field passes the gate first. When a test closes the gate,
    // those requests are held before any data is sent, which closedWhileLoading and
    // openProfileWaitsForTheSwitch rely on.
    auto &http = m_fx->server.http();
    http.Get("/api/v1/children",
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 gate->pass();
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_children);
             });
    // cpp-httplib matches the pattern against the whole path, so ".../children/11/invoices/77"
    // reaches the invoice route below, not this one.
    http.Get(R"(/api/v1/children/(\d+))",
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 gate->pass();
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_child);
             });
    // The invoice and absence routes do not pass the gate, so a closed gate holds only the list,
    // detail and profile-open requests.
    http.Get(R"(/api/v1/children/(\d+)/invoices/(\d+))",
             [](const httplib::Request &, httplib::Response &res) {
                 FakeServer::data(res, R"({"number":"GFA-2526-1-0388"})");
             });
    http.Get("/api/v1/absences/5", [](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, R"({"class_title":"Mathematics","open":true,"reasons":{}})");
    });
    http.Post(R"(/api/v1/profiles/(\d+)/open)",
              [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                  gate->pass();
                  std::lock_guard lock(m_mutex);
                  if (m_openStatus == 200)
                      FakeServer::data(res, R"({"token":"child-token"})");
                  else
                      FakeServer::error(res, m_openStatus, u"wrong_pin"_s,
                                        u"That PIN is not right."_s);
              });
}

void TestChildren::cleanup()
{
    // The fixture is dropped first, while the fixed clock is still in place for anything its
    // teardown formats. The real clock is restored afterwards.
    m_fx.reset();
    clock::setNow(std::nullopt);
}

// ---- the list ------------------------------------------------------------------------------

void TestChildren::openProfileOffered_data()
{
    // The flags are QJsonValue so that an undefined value can mean "member absent". The rows
    // expect the button only when has_pin is the JSON boolean true and own_login is not true; the
    // text "true" or the number 1 does not count as a PIN.
    QTest::addColumn<QJsonValue>("hasPin");
    QTest::addColumn<QJsonValue>("ownLogin");
    QTest::addColumn<bool>("offered");
    QTest::newRow("pin, no own login") << QJsonValue(true) << QJsonValue(false) << true;
    QTest::newRow("pin, own login absent") << QJsonValue(true) << QJsonValue() << true;
    QTest::newRow("pin, own login as text") << QJsonValue(true) << QJsonValue(u"true"_s) << true;
    QTest::newRow("pin and own login") << QJsonValue(true) << QJsonValue(true) << false;
    QTest::newRow("no pin") << QJsonValue(false) << QJsonValue(false) << false;
    QTest::newRow("pin absent") << QJsonValue() << QJsonValue(false) << false;
    QTest::newRow("pin as text") << QJsonValue(u"true"_s) << QJsonValue(false) << false;
    QTest::newRow("pin as 1") << QJsonValue(1) << QJsonValue(false) << false;
}

// Checks offersProfile directly and then through a rendered row, so the rule and the list screen
// cannot disagree. The chevron is present whether or not the button is offered.
void TestChildren::openProfileOffered()
{
    QFETCH(QJsonValue, hasPin);
    QFETCH(QJsonValue, ownLogin);
    QFETCH(bool, offered);
    QJsonObject record = child(11, u"Tomi"_s);
    // An undefined value leaves the member out, which tests the absent case rather than a JSON
    // null.
    if (!hasPin.isUndefined())
        record.insert(u"has_pin"_s, hasPin);
    if (!ownLogin.isUndefined())
        record.insert(u"own_login"_s, ownLogin);
    QCOMPARE(offersProfile(record), offered);
    m_children = compact(QJsonArray{record});
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *row = m_fx->find<ListRow>(u"child-row"_s);
    QCOMPARE(row->findChild<QPushButton *>(u"open-profile"_s) != nullptr, offered);
    QVERIFY(row->hasChevron());
}

// The second child has an empty name, an empty relationship and a null class_year. Its subtitle
// drops the empty parts and the " · " separators around them, keeping only the level, and its
// avatar falls back to "?".
void TestChildren::childrenList()
{
    m_children = compact(QJsonArray{
        child(11, u"Tomi Okafor"_s, {{u"has_pin"_s, true}}),
        child(12, u""_s, {{u"relationship"_s, u""_s}, {u"class_year"_s, QJsonValue::Null}}),
    });
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Your children"_s);
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Their classes, work, marks, missed classes and school fees."_s);
    QCOMPARE(m_fx->find(u"children-section"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Children"_s);
    const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"child-row"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->title(), u"Tomi Okafor"_s);
    QCOMPARE(rows[0]->subtitle(), u"Son · Primary · Primary 4"_s);
    QCOMPARE(rows[1]->subtitle(), u"Primary"_s);
    auto *avatar = qobject_cast<Avatar *>(rows[0]->leading());
    QVERIFY(avatar);
    QCOMPARE(avatar->letter(), u"T"_s);
    QCOMPARE(qobject_cast<Avatar *>(rows[1]->leading())->letter(), u"?"_s);
    QCOMPARE(rows[0]->findChild<QPushButton *>(u"open-profile"_s)->text(), u"Open profile"_s);
}

void TestChildren::noChildren()
{
    // An empty array still reaches the ready state and shows the section's empty text. That text
    // names the host the fixture server runs on.
    m_children = "[]";
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find(u"children-section"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No children linked yet. You can add a child on 127.0.0.1."_s);
}

// Clicking the row itself, not the button, pushes ChildPage for that row's id: row [1] has id 12
// and is fetched once. After the pop, the list keeps its data and is not fetched again, unlike the
// reload after the absence page in missedClassOpensAndReloads.
void TestChildren::rowOpensTheChild()
{
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTest::mouseClick(m_fx->findAll<ListRow>(u"child-row"_s)[1], Qt::LeftButton);
    QCOMPARE(m_fx->stack()->depth(), 2);
    auto *opened = m_fx->find<ChildPage>(u"child-page"_s);
    QVERIFY(opened);
    QTRY_COMPARE(opened->loader()->state(), Loader::State::ready);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children/12"), 1);
    QCOMPARE(m_fx->find(u"app-bar"_s)->findChild<QLabel *>(u"app-bar-title"_s)->text(), u"Child"_s);
    // Back on the list: nothing is asked again.
    m_fx->stack()->pop();
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children"), 1);
    QCOMPARE(page->loader()->state(), Loader::State::ready);
}

void TestChildren::profileDialog_data()
{
    // Three cases: Cancel, Continue with an empty field, and Continue with a PIN the server
    // refuses. Only the last one sends a request.
    QTest::addColumn<QString>("typed");  // what is typed into the PIN field
    QTest::addColumn<bool>("confirmed"); // "Continue" (else "Cancel")
    QTest::addColumn<int>("status");     // the service's answer to the PIN
    QTest::addColumn<bool>("sent");      // the PIN reached the service
    QTest::addColumn<QString>("notice");
    QTest::newRow("cancelled") << u"2468"_s << false << 200 << false << QString();
    QTest::newRow("confirmed empty") << QString() << true << 200 << false << QString();
    QTest::newRow("wrong PIN") << u"1111"_s << true << 422 << true << u"That PIN is not right."_s;
}

void TestChildren::profileDialog()
{
    QFETCH(QString, typed);
    QFETCH(bool, confirmed);
    QFETCH(int, status);
    QFETCH(bool, sent);
    QFETCH(QString, notice);
    // Set before the page is built; the handler reads it under the mutex when the open request
    // arrives.
    m_openStatus = status;
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTest::mouseClick(m_fx->find(u"open-profile"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"secret-field"_s));
    QCOMPARE(m_fx->find<QLabel>(u"dialog-title"_s)->text(), u"Open Tomi Okafor's profile"_s);
    QCOMPARE(m_fx->find<QLabel>(u"secret-message"_s)->text(),
             u"Enter Tomi Okafor's profile PIN. A parent's password is needed to come back."_s);
    QCOMPARE(m_fx->find<QLabel>(u"secret-label"_s)->text(), u"PIN"_s);
    auto *field = m_fx->find<QLineEdit>(u"secret-field"_s);
    // The PIN field asks for a numeric keyboard where the platform offers one.
    QVERIFY(field->inputMethodHints().testFlag(Qt::ImhPreferNumbers));
    QTest::keyClicks(field, typed);
    QTest::mouseClick(m_fx->find(confirmed ? u"secret-ok"_s : u"secret-cancel"_s), Qt::LeftButton);
    // Waits for the dialog's barrier to be gone or hidden, so the following checks see the state
    // after the dialog has closed.
    QTRY_VERIFY(!m_fx->find(u"modal-barrier"_s) || !m_fx->find(u"modal-barrier"_s)->isVisible());
    if (sent) {
        QTRY_COMPARE(requestCount(m_fx->server, "/api/v1/profiles/11/open"), 1);
        // The request body is exactly {"pin":"<typed>"}; for the wrong-PIN row that is
        // {"pin":"1111"}.
        QCOMPARE(m_fx->server.lastTo("/api/v1/profiles/11/open").body,
                 R"({"pin":")" + typed.toStdString() + "\"}");
    }
    QTRY_COMPARE(noticeText(*m_fx), notice);
    // Settling and counting again catches any late or repeated request: cancelling or confirming
    // an empty PIN must never post.
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles/11/open"), sent ? 1 : 0);
    // The guardian stays signed in as before.
    QCOMPARE(s(*m_fx->session.user(), "name"_L1), u"Ngozi Okafor"_s);
    QCOMPARE(m_fx->session.api().token, u"t-103"_s);
    QVERIFY(!m_fx->platform.store->has(m_fx->server.origin(), u"parent_token"_s));
}

// One switch at a time: while an open runs, no "Open profile" can start another, and the one
// pressed says what is under way.
void TestChildren::openProfileWaitsForTheSwitch()
{
    m_children = compact(QJsonArray{child(11, u"Tomi Okafor"_s, {{u"has_pin"_s, true}}),
                                    child(13, u"Bisi Okafor"_s, {{u"has_pin"_s, true}})});
    // A 422 makes the switch end in failure, so the test can check that the buttons recover
    // afterwards.
    m_openStatus = 422;
    auto *page = new ChildrenPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<QPushButton *> buttons = page->findChildren<QPushButton *>(u"open-profile"_s);
    QCOMPARE(buttons.size(), 2);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"secret-field"_s));
    QTest::keyClicks(m_fx->find(u"secret-field"_s), u"2468"_s);
    // The gate is closed after the PIN is typed and before OK is pressed, so the open request is
    // held at the server while the switch is under way. waitUntilHeld(1) confirms the request
    // arrived.
    m_fx->server.gate.close();
    QTest::mouseClick(m_fx->find(u"secret-ok"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(m_fx->session.switching(), Session::Switch::opening);
    // Both buttons are disabled during the switch, but only the one that was pressed changes its
    // text.
    QVERIFY(!buttons[0]->isEnabled());
    QVERIFY(!buttons[1]->isEnabled());
    QCOMPARE(buttons[0]->text(), u"Opening..."_s);
    QCOMPARE(buttons[1]->text(), u"Open profile"_s);
    // Releasing the gate lets the 422 through. The session returns to idle, both buttons are
    // enabled again and the pressed one gets its label back.
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->session.switching(), Session::Switch::idle);
    QTRY_VERIFY(buttons[0]->isEnabled());
    QVERIFY(buttons[1]->isEnabled());
    QCOMPARE(buttons[0]->text(), u"Open profile"_s);
    QTRY_COMPARE(noticeText(*m_fx), u"That PIN is not right."_s);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles/11/open"), 1);
    // A refused PIN leaves no child profile in the session.
    QVERIFY(!m_fx->session.childProfile());
}

// ---- one child -----------------------------------------------------------------------------

void TestChildren::workState_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<WorkState>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<PillTone>("tone");
    QTest::addColumn<QString>("subtitle");
    // Every subtitle starts with class · school. When due_at is present, " · Due " and the
    // formatted time are added; a due_at that does not parse leaves just "Due ".
    const QString facts = u"Primary 4 Emerald · Greenfield Academy"_s;
    // The order the rows expect: any score, even 0 or text like "17/20", wins over handed_in and
    // late. A null score counts as no score. Then handed in with late, then handed in without late
    // (even past its deadline). Otherwise, a due_at before now means "Not handed in" and anything
    // else means "To do".
    QTest::newRow("score 0") << QJsonObject{{u"score"_s, 0}} << WorkState::score << u"0"_s
                             << PillTone::good << facts;
    QTest::newRow("score as text, handed in late")
        << QJsonObject{{u"score"_s, u"17/20"_s}, {u"handed_in"_s, true}, {u"late"_s, true}}
        << WorkState::score << u"17/20"_s << PillTone::good << facts;
    QTest::newRow("score null, handed in")
        << QJsonObject{{u"score"_s, QJsonValue::Null}, {u"handed_in"_s, true}}
        << WorkState::handedIn << u"Handed in"_s << PillTone::info << facts;
    QTest::newRow("handed in late")
        << QJsonObject{{u"handed_in"_s, true}, {u"late"_s, true}} << WorkState::handedInLate
        << u"Handed in late"_s << PillTone::info << facts;
    QTest::newRow("handed in after the deadline, not late")
        << QJsonObject{{u"handed_in"_s, true}, {u"due_at"_s, u"2025-01-10T17:00:00"_s}}
        << WorkState::handedIn << u"Handed in"_s << PillTone::info
        << facts + u" · Due Fri 10 Jan, 5:00 pm"_s;
    QTest::newRow("deadline passed a minute ago")
        << QJsonObject{{u"due_at"_s, u"2025-01-15T09:59:00"_s}} << WorkState::notHandedIn
        << u"Not handed in"_s << PillTone::bad << facts + u" · Due Wed 15 Jan, 9:59 am"_s;
    QTest::newRow("deadline in a minute")
        << QJsonObject{{u"due_at"_s, u"2025-01-15T10:01:00"_s}} << WorkState::toDo << u"To do"_s
        << PillTone::warn << facts + u" · Due Wed 15 Jan, 10:01 am"_s;
    QTest::newRow("no deadline") << QJsonObject{} << WorkState::toDo << u"To do"_s << PillTone::warn
                                 << facts;
    QTest::newRow("deadline that does not parse")
        << QJsonObject{{u"due_at"_s, u"soon"_s}} << WorkState::toDo << u"To do"_s << PillTone::warn
        << facts + u" · Due "_s;
}

// Checks korvid::workState on its own and then the row ChildPage renders from the same record.
// Work rows are never clickable.
void TestChildren::workState()
{
    QFETCH(QJsonObject, members);
    QFETCH(WorkState, state);
    QFETCH(QString, text);
    QFETCH(PillTone, tone);
    QFETCH(QString, subtitle);
    const QJsonObject record = work(u"Plant cells"_s, members);
    // The qualified name is needed because this slot shadows the free function of the same name.
    QCOMPARE(korvid::workState(record), state);

    QJsonObject data = overview();
    data.insert(u"work"_s, QJsonArray{record});
    m_child = compact(data);
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *row = m_fx->find<ListRow>(u"work-row"_s);
    QCOMPARE(row->title(), u"Plant cells"_s);
    QCOMPARE(row->subtitle(), subtitle);
    QVERIFY(!row->isClickable());
    // A score is shown as a bold label instead of a pill. The other states use a pill whose label
    // and tone come from the row data.
    if (state == WorkState::score) {
        auto *score = row->findChild<QLabel *>(u"work-score"_s);
        QVERIFY(score);
        QCOMPARE(score->text(), text);
        QCOMPARE(score->font().weight(), QFont::Bold);
        QCOMPARE(score->palette().color(QPalette::WindowText).rgba(),
                 QRgb(0xFF126245)); // the green of the theme
        QVERIFY(!row->findChild<Pill *>());
    } else {
        auto *pill = row->findChild<Pill *>(u"work-pill"_s);
        QVERIFY(pill);
        QCOMPARE(pill->label(), text);
        QCOMPARE(pill->tone(), tone);
    }
}

void TestChildren::childOverview()
{
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The page fetches the detail by the id it was given; the last request must be /children/11.
    QCOMPARE(m_fx->server.requests().last().path, "/api/v1/children/11");
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Tomi Okafor"_s);
    // The subtitle joins level, class_year, then each schools entry as "class at school", or the
    // class alone when the school is empty, all with " · ".
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Primary · Primary 4 · Primary 4 Emerald at Greenfield Academy · Chess Club"_s);
    auto title = [&](const QString &section) {
        return m_fx->find(section)->findChild<QLabel *>(u"section-title"_s)->text();
    };
    QCOMPARE(title(u"child-missed"_s), u"Missed classes"_s);
    QCOMPARE(title(u"child-live"_s), u"Upcoming live classes"_s);
    QCOMPARE(title(u"child-work"_s), u"Work"_s);
    QCOMPARE(title(u"child-fees"_s), u"School fees"_s);

    auto *missed = m_fx->find<ListRow>(u"missed-row"_s);
    QCOMPARE(missed->title(), u"Mathematics"_s);
    // The missed class time is formatted against the fixed clock's locale rules as weekday, day,
    // month and time.
    QCOMPARE(missed->subtitle(), u"Tue 14 Jan, 9:00 am"_s);
    auto *reason = missed->findChild<Pill *>();
    QCOMPARE(reason->label(), u"Give a reason"_s);
    QCOMPARE(reason->tone(), PillTone::warn);

    const QList<LiveTile *> tiles = m_fx->find(u"child-live"_s)->findChildren<LiveTile *>();
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles.first()->title(), u"Reading circle"_s);

    auto *fee = m_fx->find<ListRow>(u"fee-row"_s);
    // The fee title is number · term. The subtitle is school · "Due" with the date · "Balance"
    // with balance.text. total.text is shown in its own label, and the status "overdue" maps to
    // the bad tone.
    QCOMPARE(fee->title(), u"GFA-2526-1-0388 · First term"_s);
    QCOMPARE(fee->subtitle(), u"Greenfield Academy · Due 10 Jan 2025 · Balance ₦45,000"_s);
    QCOMPARE(fee->findChild<QLabel *>(u"fee-total"_s)->text(), u"₦120,000"_s);
    QCOMPARE(fee->findChild<QLabel *>(u"fee-total"_s)->font().weight(), QFont::DemiBold);
    auto *status = fee->findChild<Pill *>(u"fee-status"_s);
    QCOMPARE(status->label(), u"Overdue"_s);
    QCOMPARE(status->tone(), PillTone::bad);
}

void TestChildren::childWithoutAnything()
{
    // A record with only a name and one pending fee: no missed_classes, live, work or level facts.
    m_child = R"({"name":"Tomi Okafor","fees":[{"id":3,"number":"INV-1","status":"pending",)"
              R"("status_label":"Pending","school":"Greenfield Academy","due_on":"2025-02-01"}]})";
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // With no missed classes the whole section is left out, while live and work keep their
    // sections and show empty texts.
    QVERIFY(!m_fx->find(u"child-missed"_s));
    auto empty = [&](const QString &section) {
        return m_fx->find(section)->findChild<QLabel *>(u"section-empty"_s)->text();
    };
    QCOMPARE(empty(u"child-live"_s), u"None booked."_s);
    QCOMPARE(empty(u"child-work"_s), u"No work set yet."_s);
    QVERIFY(!m_fx->find(u"page-subtitle"_s)); // no facts, no subtitle
    // An invoice in any other state is waiting on the guardian; without a term there is none.
    auto *fee = m_fx->find<ListRow>(u"fee-row"_s);
    QCOMPARE(fee->title(), u"INV-1"_s);
    QCOMPARE(fee->findChild<Pill *>(u"fee-status"_s)->tone(), PillTone::warn);

    m_child = R"({"name":"Tomi Okafor"})";
    // Reloading with no fees at all checks the fees section's own empty text. The new body is set
    // before the reload because the handler reads m_child on each request.
    await(page->loader()->reload());
    m_fx->settle(); // the page before goes
    QCOMPARE(m_fx->find(u"child-fees"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No invoices."_s);
}

// Opening a missed class pushes the absence page. Popping back reloads the child, so its count
// rises from 1 to 2 and the page returns to ready.
void TestChildren::missedClassOpensAndReloads()
{
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTest::mouseClick(m_fx->find(u"missed-row"_s), Qt::LeftButton);
    auto *absence = m_fx->find<AbsencePage>(u"absence-page"_s);
    QVERIFY(absence);
    QTRY_COMPARE(absence->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find(u"app-bar"_s)->findChild<QLabel *>(u"app-bar-title"_s)->text(),
             u"Missed class"_s);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children/11"), 1);
    m_fx->stack()->pop();
    QTRY_COMPARE(requestCount(m_fx->server, "/api/v1/children/11"), 2);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
}

// The invoice request path combines the child's id with the fee's id: child 11, fee 77. Unlike the
// absence page, popping back does not reload the child.
void TestChildren::feeOpensTheInvoice()
{
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTest::mouseClick(m_fx->find(u"fee-row"_s), Qt::LeftButton);
    auto *invoice = m_fx->find<InvoicePage>(u"invoice-page"_s);
    QVERIFY(invoice);
    QTRY_COMPARE(invoice->loader()->state(), Loader::State::ready);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children/11/invoices/77"), 1);
    QCOMPARE(m_fx->find(u"app-bar"_s)->findChild<QLabel *>(u"app-bar-title"_s)->text(),
             u"Invoice"_s);
    m_fx->stack()->pop();
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children/11"), 1); // no reload
}

void TestChildren::closedWhileLoading_data()
{
    QTest::addColumn<bool>("list");
    QTest::newRow("children") << true;
    QTest::newRow("child") << false;
}

// The gate holds the page's first request, the page is closed while that request is held, and then
// the request is released. The test requires the in-flight count to drop to zero and the remaining
// events to settle after the page is gone.
void TestChildren::closedWhileLoading()
{
    QFETCH(bool, list);
    m_fx->server.gate.close();
    if (list)
        m_fx->show(new ChildrenPage(m_fx->session));
    else
        m_fx->show(new ChildPage(m_fx->session, 11));
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// Saves screenshots of the list (a child with and one without the button) and of a busy detail
// page at fixed sizes. The detail adds a late handed-in item, an overdue not-handed-in item and a
// paid fee to the overview.
void TestChildren::gallery()
{
    m_children = compact(QJsonArray{
        child(11, u"Tomi Okafor"_s, {{u"has_pin"_s, true}}),
        child(12, u"Ada Okafor"_s,
              {{u"has_pin"_s, true},
               {u"own_login"_s, true},
               {u"relationship"_s, u"Daughter"_s},
               {u"level"_s, u"Secondary"_s},
               {u"class_year"_s, u"JSS 3"_s}}),
    });
    auto *list = new ChildrenPage(m_fx->session);
    m_fx->show(list, {1000, 520});
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"children"_s));

    QJsonObject data = overview();
    QJsonArray works = data.value(u"work"_s).toArray();
    works.append(
        work(u"Times tables"_s,
             {{u"handed_in"_s, true}, {u"late"_s, true}, {u"due_at"_s, u"2025-01-13T17:00:00"_s}}));
    works.append(work(u"Story map"_s, {{u"due_at"_s, u"2025-01-12T17:00:00"_s}}));
    data.insert(u"work"_s, works);
    QJsonArray fees = data.value(u"fees"_s).toArray();
    fees.append(QJsonObject{{u"id"_s, 78},
                            {u"number"_s, u"GFA-2425-3-0102"_s},
                            {u"term"_s, u"Third term"_s},
                            {u"school"_s, u"Greenfield Academy"_s},
                            {u"due_on"_s, u"2024-07-01"_s},
                            {u"balance"_s, QJsonObject{{u"text"_s, u"₦0"_s}}},
                            {u"total"_s, QJsonObject{{u"text"_s, u"₦110,000"_s}}},
                            {u"status"_s, u"paid"_s},
                            {u"status_label"_s, u"Paid"_s}});
    data.insert(u"fees"_s, fees);
    m_child = compact(data);
    auto *page = new ChildPage(m_fx->session, 11);
    m_fx->show(page, {1000, 1200});
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"child"_s));
}

// ---- against the stand-in ------------------------------------------------------------------

namespace {

// The demo guardian signed in against a stand-in, with the whole program's root in a window.
struct StandinRoot {
    // api is declared before session, so it is built first and session is constructed on it. The
    // settings origin is pointed at the StandinProcess server for screens that read it.
    explicit StandinRoot(const StandinProcess &standin)
        : api(standin.origin())
        , session(api)
    {
        settings::setServerOrigin(standin.origin());
    }
    // The window goes first so that no widget is left to start new requests. The destructor then
    // waits up to 10 s for requests in flight and flushes deferred deletes before session and api
    // are destroyed.
    ~StandinRoot()
    {
        window.reset();
        if (!QTest::qWaitFor([this] { return api.inFlight() == 0; }, 10000))
            qWarning("requests to the stand-in still in flight");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The restore and the sign-in are both awaited before KorvidApp is built, so the root starts
    // on a signed-in session. Returns whether the window was exposed.
    bool start()
    {
        await(session.restore());
        await(session.signIn(u"ngozi@demo.korvid.test"_s, StandinProcess::password));
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        root = new KorvidApp(session);
        column->addWidget(root);
        window->resize(1280, 820);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }
    // Null whenever the root is showing something other than a Shell, such as the sign-in screen.
    Shell *shell() const { return qobject_cast<Shell *>(root->current()); }
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return window->findChild<T *>(name);
    }
    // Opens Tomi's profile from the children's page with `pin`.
    void openTomi(const QString &pin)
    {
        // Navigates through the shell's state and waits until the children page exists and has
        // loaded before looking for rows.
        shell()->state().go(u"children"_s);
        QTRY_VERIFY(find<ChildrenPage>(u"children-page"_s) &&
                    find<ChildrenPage>(u"children-page"_s)->loader()->state() ==
                        Loader::State::ready);
        QPushButton *open = nullptr;
        // The row is chosen by its title prefix, not its position, because the order comes from
        // the server.
        for (auto *row : window->findChildren<ListRow *>(u"child-row"_s)) {
            if (row->title().startsWith(u"Tomi"_s))
                open = row->findChild<QPushButton *>(u"open-profile"_s);
        }
        QVERIFY(open);
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_VERIFY(find(u"secret-field"_s));
        QTest::keyClicks(find(u"secret-field"_s), pin);
        // This only presses OK. Callers wait for the outcome themselves, since a wrong and a right
        // PIN end differently.
        QTest::mouseClick(find(u"secret-ok"_s), Qt::LeftButton);
    }

    Api api;
    Session session;
    std::unique_ptr<QWidget> window;
    KorvidApp *root = nullptr;
};

} // namespace

// Skipped when the server process cannot start. The real clock is used because the server answers
// in real time.
void TestChildren::profileRoadOnTheStandin()
{
    StandinProcess standin;
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    clock::setNow(std::nullopt);
    StandinRoot app(standin);
    QVERIFY(app.start());
    QTRY_VERIFY(app.shell());
    // The guardian's id is kept so the test can later prove the same guardian came back.
    const QString guardianId = s(*app.session.user(), "id"_L1);

    // A wrong PIN: a notice, and the guardian's frame stays.
    Shell *guardianFrame = app.shell();
    app.openTomi(u"1111"_s);
    QTRY_VERIFY(app.find(u"toast"_s) && app.find(u"toast"_s)->isVisible());
    QCOMPARE(app.find<QLabel>(u"toast-text"_s)->text(), u"That PIN is not right."_s);
    // After a wrong PIN the same Shell instance is still shown, so the guardian's frame was never
    // rebuilt.
    QCOMPARE(app.shell(), guardianFrame);
    QVERIFY(!app.session.childProfile());

    // The right PIN: the child's own frame with the banner.
    app.openTomi(u"2468"_s);
    QTRY_VERIFY(app.session.childProfile());
    // The right PIN replaces the Shell with a new one for the child, and the child banner is
    // shown.
    QTRY_VERIFY(app.shell() && app.shell() != guardianFrame);
    QCOMPARE(s(*app.session.user(), "name"_L1), u"Tomi Okafor"_s);
    auto *banner = app.find(u"child-banner"_s);
    QTRY_VERIFY(banner && banner->isVisible());
    // The guardian's sign-in is held in memory, never stored.
    QVERIFY(app.session.hasParked());
    QVERIFY(!m_fx->platform.store->has(standin.origin(), u"parent_token"_s));

    // Back with the parent's password.
    QTest::mouseClick(app.find(u"back-to-parent"_s), Qt::LeftButton);
    QTRY_VERIFY(app.find(u"secret-field"_s));
    QTest::keyClicks(app.find(u"secret-field"_s), StandinProcess::password);
    QTest::mouseClick(app.find(u"secret-ok"_s), Qt::LeftButton);
    QTRY_VERIFY(!app.session.childProfile());
    QCOMPARE(s(*app.session.user(), "id"_L1), guardianId);
    // After the parent's password, the child profile ends and the user id matches the guardian
    // again. A Shell without a visible banner is shown.
    QTRY_VERIFY(app.shell() && !app.find(u"child-banner"_s)->isVisible());
    QVERIFY(!m_fx->platform.store->has(standin.origin(), u"parent_token"_s));
}

void TestChildren::childSignInEndsOnTheStandin()
{
    // Only the child's learning pages ask for this; the guardian's never do.
    StandinProcess standin({u"--fail"_s, u"/schools/greenfield/calendar:401"_s});
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    clock::setNow(std::nullopt);
    StandinRoot app(standin);
    QVERIFY(app.start());
    QTRY_VERIFY(app.shell());
    const QString guardianId = s(*app.session.user(), "id"_L1);
    app.openTomi(u"2468"_s);
    QTRY_VERIFY(app.session.childProfile());
    // Waits until the shell's own user record is the child, so the calendar request below is made
    // with the child's sign-in.
    QTRY_VERIFY(app.shell() && s(app.shell()->state().me(), "name"_L1) == u"Tomi Okafor"_s);

    // The child's sign-in is refused: the profile ends, and only the guardian's password
    // brings the guardian back.
    app.shell()->state().go(u"calendar"_s);
    // A 401 on the child's request clears the user and the parked guardian sign-in, and returns
    // the root to sign-in. The notice names the child and the email field holds the guardian's
    // address.
    QTRY_VERIFY(!app.session.user());
    QTRY_COMPARE(app.root->screen(), RootScreen::SignIn);
    QVERIFY(!app.session.hasParked());
    auto *notice = app.find<detail::Banner>(u"notice-banner"_s);
    QTRY_VERIFY(notice && notice->isVisible());
    QCOMPARE(notice->message(), u"Tomi's profile has ended. A parent signs in again."_s);
    auto *email = app.find<QLineEdit>(u"email"_s);
    QCOMPARE(email->text(), u"ngozi@demo.korvid.test"_s);
    QVERIFY(!m_fx->platform.store->has(standin.origin(), u"parent_token"_s));
    // Only the guardian's own password brings the guardian back, with the same id as before.
    QTest::keyClicks(app.find(u"password"_s), StandinProcess::password);
    QTest::mouseClick(app.find(u"sign-in"_s), Qt::LeftButton);
    QTRY_VERIFY(app.shell() && s(app.shell()->state().me(), "id"_L1) == guardianId);
    QVERIFY(!app.session.childProfile());
}

// The right password, but the guardian's "/me" that follows fails: neither the child's frame
// on the guardian's token nor the guardian unloaded; the guardian signs in again.
void TestChildren::failedReloadAfterThePasswordOnTheStandin()
{
    // The control option lets the test arm a one-off failure on the running server over HTTP.
    StandinProcess standin({u"--test-control"_s});
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    clock::setNow(std::nullopt);
    StandinRoot app(standin);
    QVERIFY(app.start());
    QTRY_VERIFY(app.shell());
    const QString guardianId = s(*app.session.user(), "id"_L1);
    app.openTomi(u"2468"_s);
    QTRY_VERIFY(app.session.childProfile());
    // The test waits for the back-to-parent control so the child's frame is in place before the
    // failure is armed.
    QTRY_VERIFY(app.shell() && app.find(u"back-to-parent"_s));

    const QUrl at(standin.origin());
    // A separate cpp-httplib client talks to the same host and port as the app's Api.
    httplib::Client control(at.host().toStdString(), at.port());
    // Only the next /me answers 503. The sign-in after that succeeds normally.
    const auto armed = control.Post("/standin/fail-next?path=/me&status=503");
    QVERIFY(armed && armed->status == 200);
    QTest::mouseClick(app.find(u"back-to-parent"_s), Qt::LeftButton);
    QTRY_VERIFY(app.find(u"secret-field"_s));
    QTest::keyClicks(app.find(u"secret-field"_s), StandinProcess::password);
    QTest::mouseClick(app.find(u"secret-ok"_s), Qt::LeftButton);
    // When the guardian's reload fails after the right password, the root goes to sign-in. No user
    // and no token remain, and nothing is stored under either key.
    QTRY_COMPARE(app.root->screen(), RootScreen::SignIn);
    QVERIFY(!app.session.user());
    QVERIFY(!app.session.api().token);
    auto *notice = app.find<detail::Banner>(u"notice-banner"_s);
    QTRY_VERIFY(notice && notice->isVisible());
    // A 503 is reported with the general "not available" text rather than a sign-in message.
    QCOMPARE(notice->message(),
             u"KORVID is not available right now. Try again in a few minutes."_s);
    QCOMPARE(app.find<QLineEdit>(u"email"_s)->text(), u"ngozi@demo.korvid.test"_s);
    QVERIFY(!m_fx->platform.store->has(standin.origin(), u"parent_token"_s));
    QVERIFY(!m_fx->platform.store->has(standin.origin(), u"token"_s));

    // Signing in again by hand brings back the same guardian id.
    QTest::keyClicks(app.find(u"password"_s), StandinProcess::password);
    QTest::mouseClick(app.find(u"sign-in"_s), Qt::LeftButton);
    QTRY_VERIFY(app.shell() && s(app.shell()->state().me(), "id"_L1) == guardianId);
}

QTEST_MAIN(TestChildren)
#include "tst_children.moc"
