// The account page (schools, a guardian's children's profiles, the devices signed in with the
// remote sign-out on the wire, the "More" links through the URL opener, signing out of this
// PC) and one invoice of a child, against a loopback server.
#include "brand.h"
#include "clock.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/account.h"
#include "settings.h"
#include "tst_learning_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "ui/pill.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// The fixed now that init gives the clock, so relative texts stay stable: every default device was
// last used two hours before it, which the subtitles show as "Last used 2 hours ago".
const QDateTime fixedNow(QDate(2025, 1, 15), QTime(10, 0));

// Builds one session record as the sessions route serves it. QJsonObject::insert replaces a key
// that is already there, so keys in extra override the defaults; tests use this to set "current",
// change "platform" or blank "app_version".
QJsonObject device(qint64 id, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject record{{u"id"_s, id},
                       {u"platform"_s, u"windows"_s},
                       {u"device_name"_s, name},
                       {u"signed_in_at"_s, u"2025-01-13T08:00:00"_s},
                       {u"last_used_at"_s, u"2025-01-15T08:00:00"_s},
                       {u"app_version"_s, u"2.1.0"_s},
                       {u"current"_s, false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Wraps an amount that is already formatted in the object shape the invoice fields use; the tests
// compare the shown text against this same string.
QJsonObject money(const QString &text)
{
    return {{u"text"_s, text}};
}

// A part-paid invoice with two lines and two payments, the second one reversed. The figures agree:
// total 120,000 = 100,000 + 20,000, and balance 45,000 = 120,000 − 75,000, so the reversed 10,000
// is not counted as paid.
QJsonObject invoice()
{
    return {
        {u"number"_s, u"GFA-2526-1-0388"_s},
        {u"school"_s, u"Greenfield Academy"_s},
        {u"term"_s, u"First term"_s},
        {u"issued_on"_s, u"2024-09-01"_s},
        {u"due_on"_s, u"2025-01-10"_s},
        {u"status"_s, u"partial"_s},
        {u"status_label"_s, u"Part paid"_s},
        {u"lines"_s,
         QJsonArray{QJsonObject{{u"label"_s, u"Tuition"_s}, {u"amount"_s, money(u"₦100,000"_s)}},
                    QJsonObject{{u"label"_s, u"Books"_s}, {u"amount"_s, money(u"₦20,000"_s)}}}},
        {u"total"_s, money(u"₦120,000"_s)},
        {u"paid"_s, money(u"₦75,000"_s)},
        {u"balance"_s, money(u"₦45,000"_s)},
        {u"payments"_s, QJsonArray{QJsonObject{{u"receipt_no"_s, u"R-1001"_s},
                                               {u"paid_on"_s, u"2024-09-12"_s},
                                               {u"method"_s, u"bank_transfer"_s},
                                               {u"amount"_s, money(u"₦75,000"_s)},
                                               {u"reversed"_s, false}},
                                   QJsonObject{{u"receipt_no"_s, u"R-1002"_s},
                                               {u"paid_on"_s, u"2024-10-02"_s},
                                               {u"method"_s, u"card"_s},
                                               {u"amount"_s, money(u"₦10,000"_s)},
                                               {u"reversed"_s, true}}}},
    };
}

} // namespace

// init builds a new fixture before each test function and each data row, and cleanup destroys it.
// The fields below are what the fake server's handlers send back, and tests change them before or
// during a page load.
class TestAccount : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void schools_data();
    void schools();
    void noSchools();
    void byKindOfAccount_data();
    void byKindOfAccount();
    void profiles();
    void profilesLoadOnceAndFailInPlace();
    void devices();
    void remoteSignOut_data();
    void remoteSignOut();
    void moreLinks();
    void signOutOfThisPc();
    void closedWhileLoading_data();
    void closedWhileLoading();

    void invoiceTone_data();
    void invoiceTone();
    void invoicePage();
    void invoiceWithoutPayments();

    void gallery();

private:
    // Makes a new AccountPage on the fixture's session and shows it. Calling it again, as
    // profiles() and gallery() do, shows a second page in the same fixture, so request counts keep
    // adding up.
    AccountPage *showAccount();
    // Merges extra over the stored record for kind, so a key in extra replaces the record's own.
    // It then waits until the session has adopted that user.
    void become(Account kind, const QJsonObject &extra = {});

    // Recreated for every test function, so server routes, session and window never carry over
    // from one test to the next.
    std::unique_ptr<ScreenFixture> m_fx;
    // The handlers read the reply fields under this lock on httplib's worker threads, while the
    // test thread writes them.
    std::mutex m_mutex;
    QByteArray m_devices;
    QByteArray m_profiles;
    int m_profilesStatus = 200;
    // Atomic because the sessions handler reads it before taking m_mutex.
    std::atomic<bool> m_holdOnlyProfiles = false; // the gate holds "/profiles" alone
    // 200 answers that the session was revoked. Any other value sends an error with the code
    // "current_session" and the message the page shows as a notice.
    int m_revokeStatus = 200;
    QByteArray m_invoice;
};

void TestAccount::init()
{
    // Set before the fixture and any page exist, so every relative time is measured from fixedNow.
    clock::setNow(fixedNow);
    // Starts as a guardian, so the profiles section is requested unless a test calls become with
    // another kind.
    m_fx = std::make_unique<ScreenFixture>(Account::guardian);
    // Device 7 is the one in use. Device 8 is the other device, and the remote sign-out tests
    // expect a POST to /sessions/8/revoke.
    m_devices = compact(QJsonArray{device(7, u"KITCHEN-PC"_s, {{u"current"_s, true}}),
                                   device(8, u"Ngozi's phone"_s, {{u"platform"_s, u"android"_s}})});
    m_profiles = compact(QJsonArray{
        QJsonObject{{u"id"_s, 11}, {u"name"_s, u"Tomi Okafor"_s}, {u"level"_s, u"Primary 4"_s}}});
    // Every setting is reset here because tests change them and init runs again before each data
    // row.
    m_profilesStatus = 200;
    m_holdOnlyProfiles = false;
    m_revokeStatus = 200;
    m_invoice = compact(invoice());
    auto &http = m_fx->server.http();
    // Passes the gate unless only the profiles are to be held. In that case the device list comes
    // through while the profiles request waits at the gate.
    http.Get("/api/v1/sessions",
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 if (!m_holdOnlyProfiles)
                     gate->pass();
                 // The lock is taken only after the gate is passed, so a request held at the gate
                 // holds no lock.
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_devices);
             });
    http.Get("/api/v1/profiles", [this, gate = &m_fx->server.gate](const httplib::Request &,
                                                                   httplib::Response &res) {
        gate->pass();
        std::lock_guard lock(m_mutex);
        if (m_profilesStatus == 200)
            FakeServer::data(res, m_profiles);
        else
            FakeServer::error(res, m_profilesStatus, u"down"_s, u"Profiles are resting."_s);
    });
    // Matches any numeric session id. The handler ignores the id, and tests learn which id was
    // posted from the server's request log.
    http.Post(R"(/api/v1/sessions/(\d+)/revoke)",
              [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                  gate->pass();
                  std::lock_guard lock(m_mutex);
                  if (m_revokeStatus == 200)
                      FakeServer::data(res, R"({"revoked":true})");
                  else
                      FakeServer::error(res, m_revokeStatus, u"current_session"_s,
                                        u"This is the sign-in you are using now."_s);
              });
    // The logout route never passes the gate, so signing out does not wait on it; it answers with
    // an empty object.
    http.Post("/api/v1/auth/logout", [](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, "{}");
    });
    // Serves the same stored invoice for any child id and invoice id. Which ids were asked for
    // shows only in the request path.
    http.Get(R"(/api/v1/children/(\d+)/invoices/(\d+))",
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 gate->pass();
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_invoice);
             });
}

void TestAccount::cleanup()
{
    // Drops the fixture, then puts the clock back to real time so later tests are not pinned to
    // fixedNow.
    m_fx.reset();
    clock::setNow(std::nullopt);
}

AccountPage *TestAccount::showAccount()
{
    auto *page = new AccountPage(m_fx->session);
    m_fx->show(page);
    return page;
}

void TestAccount::become(Account kind, const QJsonObject &extra)
{
    QJsonObject user = accountRecord(kind);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        user.insert(it.key(), it.value());
    // The token is "t-" followed by the user's id. await blocks until adopt has finished.
    await(m_fx->session.adopt(u"t-"_s + s(user, "id"_L1), user));
}

// ---- the account page ----------------------------------------------------------------------

void TestAccount::schools_data()
{
    // A default QJsonValue is Null, not Undefined, so schools() still inserts "role_names" or
    // "status" as null. Across the rows, the roles come as null, an empty array, a single string
    // or a list.
    QTest::addColumn<QJsonValue>("roles");
    QTest::addColumn<QJsonValue>("status");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("pill"); // "" when none
    // A list of roles is joined with ", ". An "approved" status shows no pill.
    QTest::newRow("roles as a list, approved")
        << QJsonValue(QJsonArray{u"Owner"_s, u"Teacher"_s}) << QJsonValue(u"approved"_s)
        << u"Owner, Teacher"_s << QString();
    QTest::newRow("roles as a text, pending")
        << QJsonValue(u"Bursar"_s) << QJsonValue(u"pending"_s) << u"Bursar"_s << u"pending"_s;
    // Underscores in a status become spaces: "info_requested" becomes "info requested".
    QTest::newRow("no roles, information asked for")
        << QJsonValue() << QJsonValue(u"info_requested"_s) << QString() << u"info requested"_s;
    // Every underscore is replaced, leading and trailing ones too, so "_on_hold_" becomes " on
    // hold ".
    QTest::newRow("underscores everywhere")
        << QJsonValue(QJsonArray{}) << QJsonValue(u"_on_hold_"_s) << QString() << u" on hold "_s;
    // Only the lowercase "approved" hides the pill. "Approved" is shown as it stands.
    QTest::newRow("approved in capitals is another status")
        << QJsonValue() << QJsonValue(u"Approved"_s) << QString() << u"Approved"_s;
}

void TestAccount::schools()
{
    QFETCH(QJsonValue, roles);
    QFETCH(QJsonValue, status);
    QFETCH(QString, subtitle);
    QFETCH(QString, pill);
    QJsonObject school{{u"name"_s, u"Greenfield Academy"_s}};
    if (!roles.isUndefined())
        school.insert(u"role_names"_s, roles);
    if (!status.isUndefined())
        school.insert(u"status"_s, status);
    become(Account::guardian, {{u"institutions"_s, QJsonArray{school}}});
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *row = m_fx->find<ListRow>(u"school-row"_s);
    QCOMPARE(row->title(), u"Greenfield Academy"_s);
    QCOMPARE(row->subtitle(), subtitle);
    auto *statusPill = row->findChild<Pill *>(u"school-status"_s);
    // A pill exists exactly when the expected label is not empty, and any pill is neutral whatever
    // its status.
    QCOMPARE(statusPill != nullptr, !pill.isEmpty());
    if (statusPill) {
        QCOMPARE(statusPill->label(), pill);
        QCOMPARE(statusPill->tone(), PillTone::neutral);
    }
}

void TestAccount::noSchools()
{
    // No call to become, so the page shows the user the fixture started with, including the empty
    // text for schools.
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Ngozi Okafor"_s);
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(), u"ngozi@demo.korvid.test"_s);
    auto *section = m_fx->find(u"account-schools"_s);
    QCOMPARE(section->findChild<QLabel *>(u"section-title"_s)->text(), u"Your schools"_s);
    QCOMPARE(section->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"You are not part of a school yet."_s);
}

void TestAccount::byKindOfAccount_data()
{
    QTest::addColumn<Account>("kind");
    QTest::addColumn<bool>("profiles");
    QTest::addColumn<bool>("signOut");
    QTest::addColumn<bool>("deviceSignOut"); // another device's row offers "Sign out"
    // Per kind: whether profiles are fetched and shown, whether "Sign out of this PC" appears, and
    // whether the other device's row can be signed out.
    QTest::newRow("guardian") << Account::guardian << true << true << true;
    QTest::newRow("learner") << Account::learner << false << true << true;
    QTest::newRow("learner and guardian") << Account::learnerGuardian << true << true << true;
    // A child's profile signs nothing out: not this PC, where the guardian's sign-in may wait.
    QTest::newRow("inside a child's profile") << Account::childProfile << false << false << false;
}

void TestAccount::byKindOfAccount()
{
    QFETCH(Account, kind);
    QFETCH(bool, profiles);
    QFETCH(bool, signOut);
    QFETCH(bool, deviceSignOut);
    // Both devices have the same name, so whether a row offers sign-out can depend only on the
    // "current" flag.
    m_devices = compact(QJsonArray{device(7, u"KITCHEN-PC"_s, {{u"current"_s, true}}),
                                   device(8, u"KITCHEN-PC"_s, {})});
    become(kind);
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // Profiles arrive after the page is ready, so the test waits for the section before counting
    // requests.
    if (profiles)
        QTRY_VERIFY(m_fx->find(u"profiles"_s));
    // Settling lets late requests arrive, so a count of zero means the request was never sent, not
    // that it was still on its way.
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles"), profiles ? 1 : 0);
    QCOMPARE(m_fx->find(u"profiles"_s) != nullptr, profiles);
    auto *button = m_fx->find<QPushButton>(u"sign-out"_s);
    QCOMPARE(button != nullptr, signOut);
    if (button) {
        QCOMPARE(button->text(), u"Sign out of this PC"_s);
        QVERIFY(button->isVisible());
    }
    const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"device-row"_s);
    QCOMPARE(rows.size(), 2);
    // The current device's row never offers a sign-out, for any kind of account.
    QVERIFY(!rows[0]->findChild<QPushButton *>(u"device-sign-out"_s));
    QCOMPARE(rows[1]->findChild<QPushButton *>(u"device-sign-out"_s) != nullptr, deviceSignOut);
}

void TestAccount::profiles()
{
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTRY_VERIFY(m_fx->find(u"profiles"_s));
    auto *section = m_fx->find(u"profiles"_s);
    QCOMPARE(section->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Children's profiles on this PC"_s);
    auto *row = section->findChild<ListRow *>(u"profile-row"_s);
    QCOMPARE(row->title(), u"Tomi Okafor"_s);
    QCOMPARE(row->subtitle(), u"Primary 4"_s);
    QCOMPARE(row->findChild<QPushButton *>(u"open-profile"_s)->text(), u"Open profile"_s);
    // The section sits between the schools and the devices.
    auto y = [&](const QString &name) {
        QWidget *w = m_fx->find(name);
        return w->mapTo(m_fx->window.get(), QPoint(0, 0)).y();
    };
    QVERIFY(y(u"account-schools"_s) < y(u"profiles"_s));
    QVERIFY(y(u"profiles"_s) < y(u"account-devices"_s));

    // No profiles: the section takes no room at all.
    m_profiles = "[]";
    AccountPage *other = showAccount();
    QTRY_COMPARE(other->loader()->state(), Loader::State::ready);
    // The box still exists when there are no profiles. It shows nothing and has height zero; it is
    // not removed.
    auto *box = m_fx->find<Profiles>(u"profiles-box"_s);
    QTRY_COMPARE(box->loader()->state(), Loader::State::ready);
    m_fx->settle();
    // Two requests in total: one from the first page and one from the second.
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles"), 2);
    QVERIFY(!m_fx->find(u"profiles"_s));
    QCOMPARE(box->height(), 0);
}

void TestAccount::profilesLoadOnceAndFailInPlace()
{
    // A status other than 200 makes the handler send an error, and the error panel shows its
    // message.
    m_profilesStatus = 503;
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *box = m_fx->find(u"profiles-box"_s);
    QTRY_VERIFY(box->findChild<QWidget *>(u"loader-error"_s));
    auto *panel = box->findChild<ErrorPanel *>(u"loader-error"_s);
    QCOMPARE(panel->message(), u"Profiles are resting."_s);
    // The rest of the page is there.
    QVERIFY(m_fx->find(u"account-devices"_s)->isVisible());

    // Pulling the page down reloads the devices only; the section keeps what it has.
    m_profilesStatus = 200;
    // Refreshing the page body fetches the sessions a second time but not the profiles. The same
    // box pointer afterwards shows the section was not rebuilt.
    await(m_fx->find<PageBody>(u"page-body"_s)->refresh());
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/sessions"), 2);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles"), 1);
    QCOMPARE(m_fx->find(u"profiles-box"_s), box);
    QVERIFY(box->isVisible());
    // Its own "Try again" asks again.
    QTest::mouseClick(panel->findChild<QWidget *>(u"retry"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"profiles"_s));
    QCOMPARE(requestCount(m_fx->server, "/api/v1/profiles"), 2);
}

void TestAccount::devices()
{
    // Device 9 has "current" as the string "true", not a boolean, and is treated as not current:
    // it gets a sign-out button and no pill. Device 8 has an empty "app_version".
    m_devices = compact(QJsonArray{
        device(7, u"KITCHEN-PC"_s, {{u"current"_s, true}}),
        device(8, u"Ngozi's phone"_s, {{u"platform"_s, u"android"_s}, {u"app_version"_s, u""_s}}),
        device(9, u"Office laptop"_s, {{u"current"_s, u"true"_s}}),
    });
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *section = m_fx->find(u"account-devices"_s);
    QCOMPARE(section->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Signed in on these devices"_s);
    const QList<ListRow *> rows = section->findChildren<ListRow *>(u"device-row"_s);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]->title(), u"KITCHEN-PC"_s);
    // The subtitle joins the sign-in day, the last use relative to fixedNow and the app version
    // with " · ". An empty version leaves out the last part, as row 1 shows.
    QCOMPARE(rows[0]->subtitle(), u"Signed in Mon 13 Jan · Last used 2 hours ago · App 2.1.0"_s);
    QCOMPARE(rows[1]->subtitle(), u"Signed in Mon 13 Jan · Last used 2 hours ago"_s);
    // The computer in use: "This PC", and no way to sign it out from the list.
    auto *thisPc = rows[0]->findChild<Pill *>(u"device-this-pc"_s);
    QVERIFY(thisPc);
    QCOMPARE(thisPc->label(), u"This PC"_s);
    QCOMPARE(thisPc->tone(), PillTone::info);
    QVERIFY(!rows[0]->findChild<QPushButton *>(u"device-sign-out"_s));
    for (ListRow *row : {rows[1], rows[2]}) {
        QVERIFY(!row->findChild<Pill *>(u"device-this-pc"_s));
        QCOMPARE(row->findChild<QPushButton *>(u"device-sign-out"_s)->text(), u"Sign out"_s);
    }

    m_devices = "[]";
    // Reloading with an empty list swaps the rows for the empty-section text.
    await(page->loader()->reload());
    m_fx->settle();
    QCOMPARE(m_fx->find(u"account-devices"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No app sign-ins."_s);
}

void TestAccount::remoteSignOut_data()
{
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("posted");
    QTest::addColumn<int>("loads"); // GET /sessions in all
    QTest::addColumn<QString>("notice");
    // Confirming sends one POST and reloads the list, so there are two GETs. Cancelling sends
    // nothing. A refused POST, status 422, reloads nothing and shows the server's message as a
    // notice.
    QTest::newRow("confirmed") << true << 200 << 1 << 2 << QString();
    QTest::newRow("cancelled") << false << 200 << 0 << 1 << QString();
    QTest::newRow("refused") << true << 422 << 1 << 1
                             << u"This is the sign-in you are using now."_s;
}

void TestAccount::remoteSignOut()
{
    QFETCH(bool, confirmed);
    QFETCH(int, status);
    QFETCH(int, posted);
    QFETCH(int, loads);
    QFETCH(QString, notice);
    m_revokeStatus = status;
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // find returns the first sign-out button, which belongs to device 8, since the current
    // device's row has none.
    QTest::mouseClick(m_fx->find(u"device-sign-out"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"confirm-ok"_s));
    QCOMPARE(m_fx->find<QLabel>(u"dialog-title"_s)->text(), u"Sign out that device?"_s);
    QCOMPARE(m_fx->find<QLabel>(u"confirm-message"_s)->text(),
             u"Ngozi's phone will need to sign in again."_s);
    QCOMPARE(m_fx->find<QPushButton>(u"confirm-ok"_s)->text(), u"Sign out"_s);
    QTest::mouseClick(m_fx->find(confirmed ? u"confirm-ok"_s : u"confirm-cancel"_s),
                      Qt::LeftButton);
    QTRY_COMPARE(requestCount(m_fx->server, "/api/v1/sessions/8/revoke"), posted);
    if (posted) // the list reloads right after, so the sign-out is not always the last request
        QCOMPARE(m_fx->server.lastTo("/api/v1/sessions/8/revoke").body, "{}");
    QTRY_COMPARE(noticeText(*m_fx), notice);
    QTRY_COMPARE(requestCount(m_fx->server, "/api/v1/sessions"), loads);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // Settling and then counting again shows that no further reload of the list arrives later.
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/sessions"), loads);
}

void TestAccount::moreLinks()
{
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *web = m_fx->find<ListRow>(u"more-web"_s);
    auto *help = m_fx->find<ListRow>(u"more-help"_s);
    auto *about = m_fx->find<ListRow>(u"more-about"_s);
    QCOMPARE(m_fx->find(u"account-more"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"More"_s);
    // The title names the host of the fake server's origin, here the loopback address.
    QCOMPARE(web->title(), u"Open 127.0.0.1"_s);
    QCOMPARE(web->subtitle(), u"For things the app does not do yet"_s);
    QCOMPARE(help->title(), u"Help and support"_s);
    QCOMPARE(help->subtitle(), settings::supportEmail());
    QCOMPARE(about->title(), u"About this app"_s);
    QCOMPARE(about->subtitle(), u"KORVID for Windows 2.1.0 · Brindlecove"_s);
    // The about row cannot be clicked, so the third click below opens nothing.
    QVERIFY(!about->isClickable());

    m_fx->platform.opener->succeed = false; // failures are not reported
    QTest::mouseClick(web, Qt::LeftButton);
    QTest::mouseClick(help, Qt::LeftButton);
    QTest::mouseClick(about, Qt::LeftButton);
    const QList<QUrl> urls = m_fx->platform.opener->urls;
    // Only the web and help rows reach the opener.
    QCOMPARE(urls.size(), 2);
    // The web row opens the origin plus "/dashboard". The help row opens a mailto link to the
    // support email from settings.
    QCOMPARE(urls[0].toString(), m_fx->server.origin() + u"/dashboard"_s);
    QCOMPARE(urls[1].toString(), u"mailto:"_s + settings::supportEmail());
    m_fx->settle();
    // The opener fails, yet no notice appears.
    QCOMPARE(noticeText(*m_fx), QString());
}

void TestAccount::signOutOfThisPc()
{
    AccountPage *page = showAccount();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *button = m_fx->find<QPushButton>(u"sign-out"_s);
    // Outlined in red.
    QVERIFY(shareOf(button, 0xFFE3121B) > 0.01);

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"confirm-ok"_s));
    QCOMPARE(m_fx->find<QLabel>(u"dialog-title"_s)->text(), u"Sign out?"_s);
    QCOMPARE(m_fx->find<QLabel>(u"confirm-message"_s)->text(),
             u"You will need your email and password to sign in again."_s);
    // Cancelling leaves the user signed in and sends no logout.
    QTest::mouseClick(m_fx->find(u"confirm-cancel"_s), Qt::LeftButton);
    m_fx->settle();
    QVERIFY(m_fx->session.user().has_value());

    QTest::mouseClick(button, Qt::LeftButton);
    QTRY_VERIFY(m_fx->find(u"confirm-ok"_s) && m_fx->find(u"confirm-ok"_s)->isVisible());
    QTest::mouseClick(m_fx->find(u"confirm-ok"_s), Qt::LeftButton);
    // Confirming clears the session's user, and the logout request is sent exactly once.
    QTRY_VERIFY(!m_fx->session.user().has_value());
    QCOMPARE(requestCount(m_fx->server, "/api/v1/auth/logout"), 1);
}

void TestAccount::closedWhileLoading_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("account") << u"account"_s;
    QTest::newRow("profiles") << u"profiles"_s;
    QTest::newRow("invoice") << u"invoice"_s;
}

void TestAccount::closedWhileLoading()
{
    QFETCH(QString, page);
    // For "profiles" the devices come and the profiles are held.
    m_holdOnlyProfiles = page == u"profiles"_s;
    // Once closed, the gate holds every request that calls pass() until it is opened again.
    m_fx->server.gate.close();
    if (page == u"invoice"_s)
        m_fx->show(new InvoicePage(m_fx->session, 11, 77));
    else
        showAccount();
    // Waits until one request is held, so the page closes while that request is still in flight.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // In the "profiles" case the device list passes the gate and the devices section appears, so
    // the request being held is the profiles one.
    if (m_holdOnlyProfiles)
        QTRY_VERIFY(m_fx->find(u"account-devices"_s));
    // The page closes before the gate opens. The held reply then arrives after the close, and the
    // test waits until no request is in flight and everything has settled.
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- the invoice -------------------------------------------------------------------------

void TestAccount::invoiceTone_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<PillTone>("tone");
    // Each known status maps to its own tone. "pending", an empty status and one in the wrong
    // case, such as "Paid", all give warn.
    QTest::newRow("paid") << u"paid"_s << PillTone::good;
    QTest::newRow("partial") << u"partial"_s << PillTone::info;
    QTest::newRow("overdue") << u"overdue"_s << PillTone::bad;
    QTest::newRow("pending") << u"pending"_s << PillTone::warn;
    QTest::newRow("none") << QString() << PillTone::warn;
    QTest::newRow("Paid in capitals") << u"Paid"_s << PillTone::warn;
}

void TestAccount::invoiceTone()
{
    QFETCH(QString, status);
    QFETCH(PillTone, tone);
    QCOMPARE(korvid::invoiceTone(status), tone);
}

void TestAccount::invoicePage()
{
    auto *page = new InvoicePage(m_fx->session, 11, 77);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The path carries the constructor's arguments in order: child 11, then invoice 77.
    QCOMPARE(m_fx->server.requests().last().path, "/api/v1/children/11/invoices/77");
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Invoice GFA-2526-1-0388"_s);
    // The subtitle joins school, term, the issued date and the due date with " · ".
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Greenfield Academy · First term · Issued 1 Sep 2024 · Due 10 Jan 2025"_s);
    auto *status = m_fx->find<Pill>(u"invoice-status"_s);
    QCOMPARE(status->label(), u"Part paid"_s);
    QCOMPARE(status->tone(), PillTone::info);

    auto *lines = m_fx->find(u"invoice-lines"_s);
    QCOMPARE(lines->findChild<QLabel *>(u"section-title"_s)->text(), u"What it is for"_s);
    QStringList rows;
    // Each row's first QLabel child is read as its figure. The expected list puts the invoice
    // lines first, then total, paid and balance.
    for (auto *row : lines->findChildren<ListRow *>()) {
        const auto *figure = row->findChild<QLabel *>();
        rows << row->title() + u" = "_s + figure->text();
    }
    QCOMPARE(rows,
             (QStringList{u"Tuition = ₦100,000"_s, u"Books = ₦20,000"_s, u"Total = ₦120,000"_s,
                          u"Paid = ₦75,000"_s, u"Still to pay = ₦45,000"_s}));
    auto *total = m_fx->find<ListRow>(u"invoice-total"_s);
    // Total and balance are bold, both title and figure; paid is demibold.
    QCOMPARE(total->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(total->findChild<QLabel *>()->font().weight(), QFont::Bold);
    QCOMPARE(m_fx->find<ListRow>(u"invoice-paid"_s)->titleLabel()->font().weight(),
             QFont::DemiBold);
    auto *balance = m_fx->find<ListRow>(u"invoice-balance"_s);
    QCOMPARE(balance->titleLabel()->font().weight(), QFont::Bold);
    QLabel *still = balance->findChild<QLabel *>();
    QCOMPARE(still->font().weight(), QFont::Bold);
    QCOMPARE(still->palette().color(QPalette::WindowText).rgba(), QRgb(0xFFB9400A));

    auto *payments = m_fx->find(u"invoice-payments"_s);
    QCOMPARE(payments->findChild<QLabel *>(u"section-title"_s)->text(), u"Payments received"_s);
    const QList<ListRow *> paid = payments->findChildren<ListRow *>(u"payment-row"_s);
    QCOMPARE(paid.size(), 2);
    QCOMPARE(paid[0]->title(), u"Receipt R-1001"_s);
    // The method's underscore becomes a space, so "bank_transfer" is shown as "bank transfer".
    QCOMPARE(paid[0]->subtitle(), u"12 Sep 2024 · bank transfer"_s);
    QVERIFY(!paid[0]->titleLabel()->font().strikeOut());
    QCOMPARE(paid[0]->findChild<QLabel *>()->text(), u"₦75,000"_s);
    QVERIFY(shareOf(paid[0]->leading(), 0xFF126245) > 0.01); // a green tick
    // Reversed: the grey undo icon, struck through, and said so.
    QCOMPARE(paid[1]->title(), u"Receipt R-1002"_s);
    // A reversed payment gets "Reversed by the school" added to its subtitle and a struck-through
    // title.
    QCOMPARE(paid[1]->subtitle(), u"2 Oct 2024 · card · Reversed by the school"_s);
    QVERIFY(paid[1]->titleLabel()->font().strikeOut());
    QVERIFY(shareOf(paid[1]->leading(), 0xFF5A6075) > 0.01);
    // A share of exactly zero shows that the reversed row has none of the first row's tick colour.
    QCOMPARE(shareOf(paid[1]->leading(), 0xFF126245), 0.0);

    QCOMPARE(m_fx->find<QLabel>(u"invoice-note"_s)->text(),
             u"Payments are recorded by the school. Ask the school office about how to pay."_s);
}

void TestAccount::invoiceWithoutPayments()
{
    QJsonObject data = invoice();
    // Without "issued_on" the subtitle leaves out the Issued part. Without "payments" the empty
    // text appears. The status "overdue" gives the bad tone.
    data.remove(u"issued_on"_s);
    data.remove(u"payments"_s);
    data.insert(u"status"_s, u"overdue"_s);
    m_invoice = compact(data);
    auto *page = new InvoicePage(m_fx->session, 11, 77);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"Greenfield Academy · First term · Due 10 Jan 2025"_s);
    QCOMPARE(m_fx->find<Pill>(u"invoice-status"_s)->tone(), PillTone::bad);
    QCOMPARE(m_fx->find(u"invoice-payments"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No payments recorded yet."_s);
    // The note about payments is shown even when there are no payments.
    QVERIFY(m_fx->find(u"invoice-note"_s)->isVisible());
}

// ---- gallery -----------------------------------------------------------------------------

void TestAccount::gallery()
{
    // Two schools cover both shapes of roles, a list and a string, and two statuses, one hidden
    // and one shown as a pill.
    become(Account::guardian,
           {{u"institutions"_s, QJsonArray{QJsonObject{{u"name"_s, u"Greenfield Academy"_s},
                                                       {u"role_names"_s, QJsonArray{u"Parent"_s}},
                                                       {u"status"_s, u"approved"_s}},
                                           QJsonObject{{u"name"_s, u"Sunrise Montessori School"_s},
                                                       {u"role_names"_s, u"Owner"_s},
                                                       {u"status"_s, u"info_requested"_s}}}}});
    AccountPage *page = showAccount();
    // The window is resized before the capture so the whole page fits. saveGallery must return
    // true, or the test fails.
    m_fx->window->resize(1000, 1150);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTRY_VERIFY(m_fx->find(u"profiles"_s));
    QVERIFY(saveGallery(m_fx->window.get(), u"account-guardian"_s));

    // A child's profile shows no profiles section and no "Sign out of this PC" button, and this
    // capture records that look.
    become(Account::childProfile);
    AccountPage *child = showAccount();
    m_fx->window->resize(1000, 900);
    QTRY_COMPARE(child->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"account-child-profile"_s));

    auto *bill = new InvoicePage(m_fx->session, 11, 77);
    // This show call sets the window size directly, not through a resize afterwards.
    m_fx->show(bill, {1000, 1000});
    QTRY_COMPARE(bill->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"invoice"_s));
}

QTEST_MAIN(TestAccount)
#include "tst_account.moc"
