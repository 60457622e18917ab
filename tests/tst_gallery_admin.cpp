// Renders the administration pages in their states, served by a loopback server, and saves PNGs
// into KORVID_GALLERY_DIR (skipped when it is not set): the overview wide and narrow, with and
// without the links its permissions give, the registration lists, a registration in each state
// with the decision dialog, the accounts list, an account with the suspend and reactivate
// dialogs, and the activity log. Run with QT_SCALE_FACTOR=1.5 to see them at 150 %.
#include "clock.h"
#include "screen_fixture.h"
#include "screens/admin.h"
#include "tst_admin_shared.h"
#include "ui/blocks.h"

#include <QJsonArray>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// A fixed moment far from the real date. The clock and every created_at value are measured from
// it, so relative times on the saved pages do not change between runs.
const QDateTime fixedNow(QDate(2031, 3, 6), QTime(10, 0));

// The ISO text of the moment `hours` before fixedNow. For example, ago(24 * 9) is 25 February 2031
// at 10:00. 3600LL keeps the product in 64 bits.
QString ago(int hours)
{
    return fixedNow.addSecs(-3600LL * hours).toString(Qt::ISODate);
}

// One activity entry. An empty actor leaves the member out, which is how entries with no person
// behind them are sent.
QJsonObject audit(const QString &label, const QString &actor, const QString &type, int id,
                  int hoursAgo)
{
    QJsonObject entry{{u"label"_s, label},
                      {u"target_type"_s, type},
                      {u"target_id"_s, id},
                      {u"created_at"_s, ago(hoursAgo)}};
    // Only named actors get the member, as with the nightly clean-up entry, which has none.
    if (!actor.isEmpty())
        entry.insert(u"actor"_s, actor);
    return entry;
}

// Six entries, from 2 to 52 hours before fixedNow, including one without an actor and two without
// a target type. The overview, the account history and the activity log all reuse them.
QJsonArray someActivity()
{
    return {
        audit(u"Approved Greenfield College"_s, u"Amaka Obi"_s, u"institution"_s, 1, 2),
        audit(u"Signed in"_s, u"Tunde Lawal"_s, u""_s, 0, 3),
        audit(u"Suspended the account of Bisi Ola"_s, u"Amaka Obi"_s, u"user"_s, 88, 20),
        audit(u"Asked Sunrise Montessori School for more information"_s, u"Amaka Obi"_s,
              u"institution"_s, 3, 30),
        audit(u"Nightly clean-up of expired sessions"_s, {}, u""_s, 0, 40),
        audit(u"Uploaded a registration document"_s, u"Kunle Bello"_s, u"institution"_s, 3, 52)};
}

// A total of std::nullopt is sent as JSON null, as for counts with no running total such as tests
// taken. The change text is read as UTF-8 because it may hold a minus sign.
QJsonObject kpi(const char *key, const char *label, std::optional<int> total, int fresh,
                const char *dir, const char *change)
{
    QJsonObject card{{u"key"_s, QLatin1StringView(key)},
                     {u"label"_s, QLatin1StringView(label)},
                     {u"new"_s, fresh},
                     {u"change"_s, QJsonObject{{u"dir"_s, QLatin1StringView(dir)},
                                               {u"text"_s, QString::fromUtf8(change)}}}};
    // null rather than a missing member, so the page sees the member present but empty.
    card.insert(u"total"_s, total ? QJsonValue(*total) : QJsonValue(QJsonValue::Null));
    return card;
}

// now_text is sent already formatted next to the raw number, and money marks the one feature given
// in currency.
QJsonObject feature(const char *label, const char *note, bool money, int now, const char *text,
                    const char *dir, const char *change)
{
    return {{u"label"_s, QLatin1StringView(label)},
            {u"note"_s, QLatin1StringView(note)},
            {u"money"_s, money},
            {u"now"_s, now},
            {u"now_text"_s, QString::fromUtf8(text)},
            {u"change"_s, QJsonObject{{u"dir"_s, QLatin1StringView(dir)},
                                      {u"text"_s, QString::fromUtf8(change)}}}};
}

// The overview as the service sends it, with the periods in the service's order.
QByteArray overview(bool can)
{
    // Thirty days ending on fixedNow's date: day 0 is 29 days back. The counts 20 + (day × 37) mod
    // 45 stay between 20 and 64 and jump about, e.g. 20, 57, 49 for days 0, 1, 2.
    QJsonArray signups;
    for (int day = 0; day < 30; ++day) {
        const QDate date = fixedNow.date().addDays(day - 29);
        signups.append(QJsonObject{{u"label"_s, QString::number(date.day())},
                                   {u"n"_s, 20 + (day * 37) % 45},
                                   {u"long"_s, date.toString(u"ddd d MMM"_s)}});
    }
    // Five queue entries with ids 3 to 7, created 9 down to 5 days ago. Odd positions are
    // professionals, position 1 is waiting for information, and position 2 is a CBT organisation.
    QJsonArray queue;
    const char *names[] = {"Sunrise Montessori School", "Adaeze Nnamdi", "Harbour View CBT Centre",
                           "Kemi Adeyemi", "Golden Gate College"};
    for (int n = 0; n < 5; ++n) {
        const bool professional = n % 2 == 1;
        queue.append(QJsonObject{{u"id"_s, n + 3},
                                 {u"kind"_s, professional ? u"professional"_s : u"institution"_s},
                                 {u"name"_s, QLatin1StringView(names[n])},
                                 {u"sub"_s, n == 2 ? u"cbt_organisation"_s : u"school"_s},
                                 {u"created_at"_s, ago(24 * (9 - n))},
                                 {u"status"_s, n == 1 ? u"info_requested"_s : u"pending"_s}});
    }
    // The payload under "data". `can` sets both permission flags together, so one pass shows every
    // link and the other shows none.
    const QJsonObject data{
        {u"range"_s, QJsonObject{{u"key"_s, u"30d"_s}, {u"label"_s, u"30 days"_s}}},
        {u"kpis"_s,
         QJsonArray{kpi("students", "Learners", 12532, 1239, "up", "+8%"),
                    kpi("schools", "Schools", 313, 27, "up", "+3%"),
                    kpi("teachers", "Teachers", 2161, 186, "down", "−2%"),
                    kpi("guardians", "Parents and guardians", 8901, 861, "up", "+5%"),
                    kpi("professionals", "Independent educators", 152, 18, "up", "+12%"),
                    kpi("cbt", "Tests taken", std::nullopt, 3912, "up", "+21%"),
                    kpi("live", "Live classes held", std::nullopt, 1653, "down", "−4%")}},
        {u"attendance"_s, QJsonObject{{u"percent"_s, 91.4}, {u"marked"_s, 54900}}},
        {u"queue"_s,
         QJsonObject{{u"institutions"_s, 4}, {u"professionals"_s, 3}, {u"suspended"_s, 2}}},
        {u"can"_s, QJsonObject{{u"institutions"_s, can}, {u"users"_s, can}}},
        {u"signups"_s, signups},
        {u"mix"_s,
         QJsonArray{QJsonObject{{u"label"_s, u"Learners"_s}, {u"n"_s, 12532}},
                    QJsonObject{{u"label"_s, u"Parents and guardians"_s}, {u"n"_s, 8901}},
                    QJsonObject{{u"label"_s, u"School staff"_s}, {u"n"_s, 2161}},
                    QJsonObject{{u"label"_s, u"Children (parent-managed)"_s}, {u"n"_s, 3130}},
                    QJsonObject{{u"label"_s, u"Independent educators"_s}, {u"n"_s, 152}},
                    QJsonObject{{u"label"_s, u"KORVID staff"_s}, {u"n"_s, 12}}}},
        {u"features"_s,
         QJsonArray{feature("Assignments handed in", "Work handed in by learners through KORVID.",
                            false, 42600, "42,600", "up", "+9%"),
                    feature("Tests taken", "Timed tests and exams finished by learners.", false,
                            3900, "3,900", "up", "+21%"),
                    feature("Live classes held", "Live lessons that started on time.", false, 1650,
                            "1,650", "down", "−4%"),
                    feature("Attendance marked", "Class registers marked by teachers.", false,
                            18300, "18,300", "up", "+2%"),
                    feature("Fees recorded", "School fees recorded as paid.", true, 0, "₦48.2M",
                            "up", "+14%")}},
        {u"review_queue"_s, queue},
        {u"recent"_s, someActivity()}};
    // "ranges" written by hand: an object built here would be sorted by key.
    QByteArray text = compactJson({{u"data"_s, data}});
    // This works only if the compact text starts exactly with {"data":{. The single-key object
    // gives that, and "ranges" then comes first in the order written.
    text.replace(
        R"({"data":{)",
        R"({"data":{"ranges":{"today":"Today","7d":"7 days","30d":"30 days","90d":"90 days","12m":"12 months"},)");
    return text;
}

// A list row. The student and teacher counts are the same for every row.
QJsonObject institutionRow(int id, const QString &name, const QString &type, const QString &state,
                           const QString &representative, const QString &status, int daysAgo)
{
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"status"_s, status},
            {u"created_at"_s, ago(24 * daysAgo)},
            {u"type"_s, type},
            {u"state"_s, state},
            {u"representative"_s, representative},
            {u"students"_s, 420},
            {u"teachers"_s, 31}};
}

// Every document was uploaded nine days before fixedNow and points at the same file URL.
QJsonObject documentOf(const QString &name, const QString &type, int size)
{
    return {{u"name"_s, name},
            {u"type"_s, type},
            {u"size"_s, size},
            {u"uploaded_at"_s, ago(24 * 9)},
            {u"url"_s, u"/api/v1/files/1"_s}};
}

// A school's registration in `status`, with what goes with that state.
QJsonObject schoolIn(const QString &status)
{
    // Pending and info-requested registrations offer the three decisions, approved ones suspend,
    // and suspended ones reactivate. Rejected ones get an empty list.
    QJsonArray choices;
    if (status == "pending"_L1 || status == "info_requested"_L1)
        choices = {u"approve"_s, u"request_info"_s, u"reject"_s};
    else if (status == "approved"_L1)
        choices = {u"suspend"_s};
    else if (status == "suspended"_L1)
        choices = {u"reactivate"_s};
    // The state-specific fields are passed through registration from the shared test helpers.
    QJsonObject record = registration({
        {u"name"_s, u"Sunrise Montessori School"_s},
        {u"status"_s, status},
        {u"created_at"_s, ago(24 * 9)},
        {u"lga"_s, u"Gwagwalada"_s},
        {u"state"_s, u"FCT"_s},
        {u"address"_s, u"14 Airport Road"_s},
        {u"contact_phone"_s, u"+234 803 555 0142"_s},
        {u"registration_number"_s, u"RC 1840221"_s},
        {u"representative"_s, u"Kunle Bello"_s},
        {u"position"_s, u"Proprietor"_s},
        {u"created_by"_s, u"Kunle Bello"_s},
        {u"created_by_email"_s, u"kunle@demo.korvid.test"_s},
        {u"contact_email"_s, u"office@sunrise.test"_s},
        {u"category"_s, u"nursery_and_primary"_s},
        {u"choices"_s, choices},
        {u"documents"_s,
         QJsonArray{documentOf(u"Sunrise CAC certificate.pdf"_s, u"cac_certificate"_s, 384298),
                    documentOf(u"FCT education approval.pdf"_s, u"ministry_approval"_s, 1516582)}},
        {u"history"_s, QJsonArray{audit(u"Uploaded a registration document"_s, u"Kunle Bello"_s,
                                        u"institution"_s, 3, 24 * 9)}},
    });
    // Every state except pending gets a decision. Approval carries no reason, a request for
    // information asks for a document, and the remaining states (rejected, suspended) give the
    // mismatch reason.
    if (status != "pending"_L1) {
        const QString reason = status == "approved"_L1 ? QString()
                               : status == "info_requested"_L1
                                   ? u"Send the FCT approval letter with its stamp visible."_s
                                   : u"The registration number does not match the CAC record."_s;
        record.insert(
            u"decision"_s,
            QJsonObject{{u"by"_s, u"Amaka Obi"_s}, {u"at"_s, ago(5)}, {u"reason"_s, reason}});
    }
    return record;
}

// An account as GET /admin/users/<id> gives it, with a longer history.
QJsonObject person(const QString &status, const QString &reason = {})
{
    // The reason defaults to empty, for accounts that are not suspended.
    return accountDetail({{u"name"_s, u"Bisi Ola"_s},
                          {u"email"_s, u"bisi.ola@mail.test"_s},
                          {u"status"_s, status},
                          {u"last_login_at"_s, ago(30)},
                          {u"email_verified"_s, true},
                          {u"suspended_reason"_s, reason},
                          {u"children"_s, 2},
                          {u"history"_s, someActivity()}});
}

} // namespace

// init gives each test function a fresh fixture and server. serve lets one path return a different
// body in each turn of a loop without registering a second handler.
class TestGalleryAdmin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Skipping here skips every test function, so nothing is rendered without a place to save it.
    void initTestCase();
    void init();
    void cleanup();

    void overviewWideAndNarrow();
    void reviewLists();
    void registrationStates();
    void decisionDialog();
    void accountsList();
    void accountWithDialogs();
    void activityLog();

private:
    // Serves `body` (a whole reply) for GET `path` from now on.
    void serve(const std::string &path, const QByteArray &body);
    // Sets the window size, lets the layout settle, then writes the PNG under `name`.
    void save(const QString &name, QSize size);

    // Rebuilt in init and destroyed in cleanup, so no handler outlives the test that added it.
    std::unique_ptr<ScreenFixture> m_fx;
    std::mutex m_mutex; // the replies, read by the server's thread
    // Keyed by request path. Each handler that serve registers reads its body here at request
    // time.
    std::map<std::string, QByteArray> m_bodies;
};

void TestGalleryAdmin::initTestCase()
{
    if (galleryDir().isEmpty())
        QSKIP("KORVID_GALLERY_DIR is not set");
}

// The clock is fixed before the fixture and its pages exist, so nothing reads the real time first.
void TestGalleryAdmin::init()
{
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::superAdmin);
}

// The fixture, which holds the server whose handlers read m_bodies, is destroyed before the map is
// cleared.
void TestGalleryAdmin::cleanup()
{
    m_fx.reset();
    m_bodies.clear();
    clock::setNow(std::nullopt);
}

// The first call for a path registers a handler. Later calls only swap the body under the lock,
// and the next request picks it up. A second Get for the same path would be a separate
// registration.
void TestGalleryAdmin::serve(const std::string &path, const QByteArray &body)
{
    std::lock_guard lock(m_mutex);
    const bool known = m_bodies.count(path) > 0;
    m_bodies[path] = body;
    if (known)
        return;
    // The path is captured by value, and the body is looked up on each request rather than
    // captured, so later serve calls take effect.
    m_fx->server.http().Get(path, [this, path](const auto &, auto &res) {
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, 200, m_bodies[path]);
    });
}

// QVERIFY2 names the image in the failure message, so a failed save shows which picture it was.
void TestGalleryAdmin::save(const QString &name, QSize size)
{
    m_fx->window->resize(size);
    m_fx->settle();
    QVERIFY2(saveGallery(m_fx->window.get(), name, size), qPrintable(name));
}

// Two passes over one route: first with every permission, then view-only. The second pass replaces
// the body through serve and adds a "-view-only" suffix to the file names.
void TestGalleryAdmin::overviewWideAndNarrow()
{
    for (const bool can : {true, false}) {
        serve("/api/v1/admin/overview", overview(can));
        auto *page = new AdminOverviewPage(m_fx->session, {});
        m_fx->show(page);
        // Waits until the reply has loaded before the window is resized and saved.
        QTRY_VERIFY(page->data());
        const QString suffix = can ? QString() : u"-view-only"_s;
        save(u"admin-overview-wide"_s + suffix, {1440, 1560});
        save(u"admin-overview-narrow"_s + suffix, {820, 2900});
    }
}

// This route is registered directly instead of through serve, because its reply depends on the
// status query parameter: "rejected" gets no rows.
void TestGalleryAdmin::reviewLists()
{
    m_fx->server.http().Get("/api/v1/admin/institutions", [](const auto &req, auto &res) {
        const bool empty = req.get_param_value("status") == "rejected";
        const QJsonArray rows =
            empty
                ? QJsonArray{}
                : QJsonArray{institutionRow(3, u"Sunrise Montessori School"_s, u"school"_s,
                                            u"FCT"_s, u"Kunle Bello"_s, u"pending"_s, 9),
                             institutionRow(7, u"Harbour View CBT Centre"_s, u"cbt_organisation"_s,
                                            u"Rivers"_s, u"Ebi Harry"_s, u"info_requested"_s, 7),
                             institutionRow(1, u"Greenfield College"_s, u"school"_s, u"Lagos"_s,
                                            u"Femi Balogun"_s, u"approved"_s, 120),
                             institutionRow(9, u"Golden Gate College"_s, u"school"_s, u"Anambra"_s,
                                            QString(), u"suspended"_s, 60)};
        FakeServer::json(res, 200,
                         listReply(rows, 2, 3, 21,
                                   {{u"pending"_s, 3},
                                    {u"info_requested"_s, 1},
                                    {u"approved"_s, 14},
                                    {u"rejected"_s, 0},
                                    {u"suspended"_s, 3}}));
    });
    auto *page = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    save(u"admin-review-institutions"_s, {1280, 820});
    // Changing the filter sends a new request, which the handler answers with no rows. Waiting for
    // the empty text keeps the saved picture from showing the old list.
    page->selectStatus(u"rejected"_s);
    QTRY_VERIFY(shown(m_fx->window.get(), u"empty-text"_s));
    save(u"admin-review-institutions-empty"_s, {1280, 820});

    // Two rows, one with an empty expertise text, so the narrow list shows a row without that
    // line.
    serve("/api/v1/admin/professionals",
          listReply({QJsonObject{{u"id"_s, 4},
                                 {u"name"_s, u"Adaeze Nnamdi"_s},
                                 {u"status"_s, u"pending"_s},
                                 {u"created_at"_s, ago(24 * 8)},
                                 {u"email"_s, u"adaeze@mail.test"_s},
                                 {u"expertise"_s, u"Mathematics, Further Mathematics"_s}},
                     QJsonObject{{u"id"_s, 5},
                                 {u"name"_s, u"Kemi Adeyemi"_s},
                                 {u"status"_s, u"info_requested"_s},
                                 {u"created_at"_s, ago(24 * 6)},
                                 {u"email"_s, u"kemi@mail.test"_s},
                                 {u"expertise"_s, u""_s}}},
                    1, 1, 2, {{u"pending"_s, 1}, {u"info_requested"_s, 1}}));
    auto *educators = new ReviewListPage(m_fx->session, u"professionals"_s);
    m_fx->show(educators);
    QTRY_VERIFY(educators->data());
    save(u"admin-review-professionals-narrow"_s, {820, 820});
}

// Each state is served on the same path in turn, and a new page is opened each time so nothing is
// kept from the previous state.
void TestGalleryAdmin::registrationStates()
{
    for (const QString &status :
         {u"pending"_s, u"info_requested"_s, u"approved"_s, u"rejected"_s, u"suspended"_s}) {
        serve("/api/v1/admin/institutions/3", compactJson({{u"data"_s, schoolIn(status)}}));
        auto *page = new ReviewPage(m_fx->session, u"institutions"_s, 3);
        m_fx->show(page);
        QTRY_VERIFY(page->record());
        save(u"admin-registration-"_s + status, {1280, 1000});
    }
    // An educator, narrow, with an unknown choice from the service.
    serve("/api/v1/admin/professionals/4",
          compactJson(
              {{u"data"_s, QJsonObject{{u"name"_s, u"Adaeze Nnamdi"_s},
                                       {u"status"_s, u"pending"_s},
                                       {u"created_at"_s, ago(24 * 8)},
                                       {u"email"_s, u"adaeze@mail.test"_s},
                                       {u"headline"_s, u"WAEC mathematics tutor"_s},
                                       {u"expertise"_s, u"Mathematics, Further Mathematics"_s},
                                       {u"bio"_s, u"Eleven years of teaching secondary mathematics "
                                                  "in Enugu, now tutoring online."_s},
                                       {u"phone"_s, u"+234 809 555 0199"_s},
                                       {u"joined_at"_s, ago(24 * 40)},
                                       {u"choices"_s, QJsonArray{u"approve"_s, u"request_info"_s,
                                                                 u"reject"_s, u"escalate"_s}},
                                       {u"documents"_s, QJsonArray{}},
                                       {u"history"_s, QJsonArray{}}}}}));
    // The reply includes the choice "escalate" alongside the known ones, and the page is shown
    // narrow.
    auto *educator = new ReviewPage(m_fx->session, u"professionals"_s, 4);
    m_fx->show(educator);
    QTRY_VERIFY(educator->record());
    save(u"admin-registration-professional-narrow"_s, {820, 1500});

    // A registration that could not be loaded.
    m_fx->server.http().Get("/api/v1/admin/institutions/99", [](const auto &, auto &res) {
        FakeServer::error(res, 404, u"not_found"_s, u"That registration could not be found."_s);
    });
    m_fx->show(new ReviewPage(m_fx->session, u"institutions"_s, 99));
    QTRY_VERIFY(shown(m_fx->window.get(), u"record-error"_s));
    save(u"admin-registration-error"_s, {1280, 600});
}

// Rejection is saved with a typed reason and approval with an empty field. Each dialog is
// cancelled and must be gone before the next button is clicked.
void TestGalleryAdmin::decisionDialog()
{
    serve("/api/v1/admin/institutions/3", compactJson({{u"data"_s, schoolIn(u"pending"_s)}}));
    auto *page = new ReviewPage(m_fx->session, u"institutions"_s, 3);
    m_fx->show(page);
    QTRY_VERIFY(page->record());
    for (const char *choice : {"reject", "approve"}) {
        shown<QPushButton>(m_fx->window.get(), u"decide-"_s + QLatin1StringView(choice))->click();
        QTRY_VERIFY(shown(m_fx->window.get(), u"reason-field"_s));
        // Only the rejection has text typed in, so the two pictures differ in more than the title.
        if (qstrcmp(choice, "reject") == 0) {
            QTest::keyClicks(shown(m_fx->window.get(), u"reason-field"_s),
                             u"The registration number does not match the CAC record."_s);
        }
        save(u"admin-decision-"_s + QLatin1StringView(choice), {1280, 820});
        shown<QPushButton>(m_fx->window.get(), u"dialog-cancel"_s)->click();
        QTRY_VERIFY(!shown(m_fx->window.get(), u"modal-card"_s));
    }
}

// One reply saved at two widths. One row has no email or last sign-in time, and one account is
// suspended.
void TestGalleryAdmin::accountsList()
{
    serve("/api/v1/admin/users",
          listReply({accountRow(31, u"Bisi Ola"_s, u"bisi.ola@mail.test"_s, u"guardian"_s,
                                u"active"_s, ago(30)),
                     accountRow(32, u"Tobi Ola"_s, u""_s, u"managed_child"_s, u"active"_s),
                     accountRow(33, u"Chidi Nwosu"_s, u"chidi@demo.korvid.test"_s, u"learner"_s,
                                u"suspended"_s, ago(200)),
                     accountRow(34, u"Funke Adebayo"_s, u"funke.adebayo@example.com"_s,
                                u"institution_staff"_s, u"active"_s, ago(1))},
                    1, 4, 72));
    auto *page = new AccountsPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    save(u"admin-accounts"_s, {1280, 820});
    save(u"admin-accounts-narrow"_s, {820, 900});
}

// The active account is saved, then its suspend dialog with a reason typed in. The suspended
// account is saved narrow, then its reactivate confirmation. Each dialog is cancelled so no
// request is made.
void TestGalleryAdmin::accountWithDialogs()
{
    serve("/api/v1/admin/users/31", compactJson({{u"data"_s, person(u"active"_s)}}));
    auto *page = new AccountDetailPage(m_fx->session, 31);
    m_fx->show(page);
    QTRY_VERIFY(page->record());
    save(u"admin-account-active"_s, {1280, 1000});
    shown<QPushButton>(m_fx->window.get(), u"account-suspend"_s)->click();
    QTRY_VERIFY(shown(m_fx->window.get(), u"reason-field"_s));
    QTest::keyClicks(shown(m_fx->window.get(), u"reason-field"_s),
                     u"Repeated abusive messages to teachers."_s);
    save(u"admin-account-suspend-dialog"_s, {1280, 820});
    shown<QPushButton>(m_fx->window.get(), u"dialog-cancel"_s)->click();
    QTRY_VERIFY(!shown(m_fx->window.get(), u"modal-card"_s));

    // Account 32 needs its own path, so a new route is registered rather than the body of 31 being
    // swapped.
    serve("/api/v1/admin/users/32",
          compactJson(
              {{u"data"_s, person(u"suspended"_s, u"Repeated abusive messages to teachers."_s)}}));
    auto *suspended = new AccountDetailPage(m_fx->session, 32);
    m_fx->show(suspended);
    QTRY_VERIFY(suspended->record());
    save(u"admin-account-suspended-narrow"_s, {820, 1500});
    shown<QPushButton>(m_fx->window.get(), u"account-reactivate"_s)->click();
    QTRY_VERIFY(shown(m_fx->window.get(), u"confirm-ok"_s));
    save(u"admin-account-reactivate-dialog"_s, {820, 820});
    shown<QPushButton>(m_fx->window.get(), u"confirm-cancel"_s)->click();
    QTRY_VERIFY(!shown(m_fx->window.get(), u"modal-card"_s));
}

// The counter is atomic because the handler runs on the server's thread. The second request fails
// with 503, so the first load fills the page and the reload shows the error.
void TestGalleryAdmin::activityLog()
{
    std::atomic<int> calls = 0;
    m_fx->server.http().Get("/api/v1/admin/audit", [&calls](const auto &, auto &res) {
        if (++calls == 2) {
            FakeServer::error(res, 503, u"down"_s,
                              u"KORVID is having a problem right now. Try again in a few "
                              "minutes."_s);
            return;
        }
        FakeServer::json(res, 200, listReply(someActivity(), 1, 12, 287));
    });
    auto *page = new ActivityPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    save(u"admin-activity"_s, {1280, 820});
    // Reloads the same page so the failing second reply is what gets rendered.
    await(page->_load());
    QTRY_VERIFY(shown(m_fx->window.get(), u"list-error"_s));
    save(u"admin-activity-error"_s, {1280, 820});
}

// Standard Qt Test entry point. This suite runs once, with no per-zone loop.
QTEST_MAIN(TestGalleryAdmin)
#include "tst_gallery_admin.moc"
