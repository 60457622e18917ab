// Administration, part two: the accounts list, one account with suspension and reactivation,
// and the activity log, driven through their real widgets against a loopback server; then the
// administrators' road end to end against the stand-in service.
#include "clock.h"
#include "screen_fixture.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "standin_process.h"
#include "tst_admin_shared.h"
#include "ui/blocks.h"
#include "ui/navigation.h"
#include "widgets/dash.h"

#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// "Now" for these tests: a sign-in two days before reads "2 days ago".
const QDateTime fixedNow(QDate(2031, 3, 6), QTime(9, 0));

// Builds one activity-log record. Its creation time is two days before fixedNow, so any relative
// time shown for it reads as two days ago. The actor, target type and target id together produce
// the "actor · user #31" subtitle checked in activitySearchAndPaging.
QJsonObject auditEntry(const QString &label)
{
    return {{u"label"_s, label},
            {u"actor"_s, u"Amaka Obi"_s},
            {u"target_type"_s, u"user"_s},
            {u"target_id"_s, 31},
            {u"created_at"_s, u"2031-03-04T09:00:00"_s}};
}

// Parses the body the fake server recorded for a request. QJsonDocument::fromJson gives a null
// document when the text is not JSON, so a body that is not a JSON object compares as an empty
// QJsonObject, not as a failure.
QJsonObject bodyOf(const FakeServer::Seen &seen)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(seen.body)).object();
}

} // namespace

// Qt Test runs each private slot as one test, in the order declared, with init before it and
// cleanup after it. A slot ending in _data supplies the rows for the slot of the same name, which
// then runs once per row. Every test gets a fresh ScreenFixture signed in as a super
// administrator, except the last two, which replace it with one connected to a running
// StandinProcess.
class TestAdminAccounts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the clock before the fixture and its pages exist, so every relative time a page renders
    // is measured from fixedNow.
    void init();
    // Undoes init in reverse order: first the fixture with its window and server, then the pinned
    // clock.
    void cleanup();

    // accounts list
    void accountsRows();
    // Picking a filter or typing a search while on page 3 must send page 1, and each filter stays
    // set while the others change.
    void accountsFiltersAndSearchGoBackToPageOne();
    // An older unfiltered reply that arrives after the filtered one must not replace the rows on
    // screen.
    void accountsStaleReplyDropped();
    void accountsRowOpensAccountAndReloadsOnClose();

    // one account
    void accountFacts();
    void accountRolesAndHistoryEmpty();
    void accountActionsFollowStatusAndPermission_data();
    // Runs once per row of the _data slot. The suspend and reactivate buttons appear only when
    // can_suspend is the JSON boolean true and the status matches the action.
    void accountActionsFollowStatusAndPermission();
    void suspendSendsTheReasonAsTyped();
    void reactivateAfterConfirmation();
    void cancelledActionsSendNothing();
    void refusedActionShowsMessageOnly();
    void accountFailureThenRetry();
    void accountClosedWhileLoading();

    // activity log
    void activitySearchAndPaging();
    void activityPagerHidden_data();
    void activityPagerHidden();
    // An error panel from a failed reload stays above the old list while the next load waits, and
    // goes once that load succeeds.
    void activityErrorStaysUntilTheNextReply();
    void activityStaleReplyDropped();
    void listsClosedWhileLoading_data();
    // Runs for both list pages. A reply that arrives after the page has closed, and a search timer
    // still running, must send and change nothing.
    void listsClosedWhileLoading();

    // against the stand-in service
    void administratorRoadEndToEnd();
    void supportAccountOnlyViews();

private:
    // Serves `record` for account 31, opens its page, and waits up to five seconds for the record
    // to load. Returns nullptr on timeout, so callers wrap the call in QVERIFY.
    AccountDetailPage *showAccount(const QJsonObject &record);
    // Puts a fixture against the stand-in service in place of the loopback one and signs the
    // demo account `email` in. False when that could not be done.
    bool signInToStandin(const StandinProcess &standin, const QString &email);
    // The notice text currently shown in the fixture's window, read through noticeIn.
    QString notice() const { return noticeIn(m_fx->window.get()); }
    QWidget *window() const { return m_fx->window.get(); }

    // Rebuilt by init for every test and replaced by signInToStandin. Only one fixture exists at a
    // time.
    std::unique_ptr<ScreenFixture> m_fx;
    std::mutex m_mutex; // replies changed by a test while the server's thread reads them
    // JSON body served by the account-detail route that showAccount registers. It is written on
    // the test thread and read on the server's thread, so both sides hold m_mutex.
    QByteArray m_reply;
};

// Sets the test clock to fixedNow, then creates the fixture as a super administrator.
void TestAdminAccounts::init()
{
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::superAdmin);
}

// Destroys the fixture, then clears the pinned time so the next test starts from real time.
void TestAdminAccounts::cleanup()
{
    m_fx.reset();
    clock::setNow(std::nullopt);
}

// Returns the real clock, then drops the loopback fixture before building a signed-out one aimed
// at the service's origin. The password comes from StandinProcess, and the code step runs only if
// the session asks for it. The result reports only whether a user ended up signed in.
bool TestAdminAccounts::signInToStandin(const StandinProcess &standin, const QString &email)
{
    clock::setNow(std::nullopt); // the stand-in dates its records by the real clock
    m_fx.reset();                // one fixture at a time: it installs the platform seams
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{}, standin.origin());
    // await blocks this test until the sign-in call finishes, so needsCode reflects the service's
    // answer.
    await(m_fx->session.signIn(email, StandinProcess::password));
    if (m_fx->session.needsCode())
        await(m_fx->session.verify(StandinProcess::code));
    // False covers both a wrong password and a code step that did not complete.
    return m_fx->session.user().has_value();
}

// ---- accounts list ---------------------------------------------------------------------

void TestAdminAccounts::accountsRows()
{
    // A request carrying any "q" gets an empty list, so the search at the end of the test reaches
    // the empty state. Every other request gets two rows: a complete account, and a managed child
    // with no name, no email, no sign-in time and a suspended status.
    m_fx->server.http().Get("/api/v1/admin/users", [](const auto &req, auto &res) {
        if (req.has_param("q")) {
            FakeServer::json(res, 200, listReply({}));
            return;
        }
        FakeServer::json(
            res, 200,
            listReply({accountRow(31, u"chidi Nwosu"_s, u"chidi@mail.test"_s, u"guardian"_s,
                                  u"active"_s, u"2031-03-04T09:00:00"_s),
                       accountRow(32, u""_s, u""_s, u"managed_child"_s, u"suspended"_s)}));
    });
    // The fixture shows the page. The test keeps only a raw pointer to it.
    auto *page = new AccountsPage(m_fx->session);
    m_fx->show(page);
    // data() becomes set once the first list reply has been applied. Until then, no rows are
    // available to inspect.
    QTRY_VERIFY(page->data());
    QCOMPARE(labelText(page, u"dash-title"_s), u"Accounts"_s);
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Find anyone on KORVID, see their roles and sign-in history, and suspend or "
             "reactivate."_s);
    auto *search = shown<QLineEdit>(window(), u"search-field"_s);
    QCOMPARE(search->placeholderText(), u"Search by name or email"_s);
    QCOMPARE(search->width(), 320);

    // The filters, in their order, with the words of the type table.
    auto *kinds = shown<QComboBox>(window(), u"type-filter"_s);
    // Collects every entry of the type filter in order, so the count and the wording are checked
    // together.
    QStringList kindLabels;
    for (int n = 0; n < kinds->count(); ++n)
        kindLabels << kinds->itemText(n);
    QCOMPARE(kindLabels, (QStringList{u"All kinds"_s, u"Learner"_s, u"Parent or guardian"_s,
                                      u"Independent educator"_s, u"School or organisation staff"_s,
                                      u"Child (parent-managed)"_s, u"KORVID staff"_s}));
    // The entry at index 5 sends "managed_child". The test below picks index 5 for that reason.
    QCOMPARE(kinds->itemData(5).toString(), u"managed_child"_s);
    auto *statuses = shown<QComboBox>(window(), u"status-filter"_s);
    // The three status entries are "Any status", one status in the middle, and "Suspended" at
    // index 2.
    QCOMPARE(statuses->count(), 3);
    QCOMPARE(statuses->itemText(0), u"Any status"_s);
    QCOMPARE(statuses->itemText(2), u"Suspended"_s);

    const QList<ListRow *> rows = allShown<ListRow>(window(), u"account-row"_s);
    QCOMPARE(rows.size(), 2);
    // The title keeps the name exactly as sent, lowercase first letter included. Only the avatar
    // letter is upper-cased.
    QCOMPARE(rows[0]->title(), u"chidi Nwosu"_s);
    QCOMPARE(rows[0]->subtitle(), u"chidi@mail.test · Parent or guardian"_s);
    // The row's sign-in time is two days before fixedNow, which gives "2 days ago".
    QCOMPARE(labelText(rows[0], u"account-last-sign-in"_s), u"Signed in 2 days ago"_s);
    QCOMPARE(rows[0]->findChild<Pill *>(u"status-pill"_s)->label(), u"Active"_s);
    auto *avatar = qobject_cast<Avatar *>(rows[0]->leading());
    QCOMPARE(avatar->letter(), u"C"_s);
    // Only the background of the tone pair is compared with the blue brand tone.
    QCOMPARE(avatar->tone().background, Brand::TonePair(Tone::blue).background);
    QVERIFY(rows[0]->hasChevron());
    // A missing email is replaced by a note, still followed by the kind label.
    QCOMPARE(rows[1]->subtitle(), u"No email (child profile) · Child (parent-managed)"_s);
    QCOMPARE(labelText(rows[1], u"account-last-sign-in"_s), u"Never signed in"_s);
    // With no name to take a letter from, the avatar shows "?".
    QCOMPARE(qobject_cast<Avatar *>(rows[1]->leading())->letter(), u"?"_s);
    // Two rows get one divider, because dividers go only between rows.
    QCOMPARE(allShown<QWidget>(window(), u"row-divider"_s).size(), 1);

    // Nothing found: the note, and no pager.
    QTest::keyClicks(search, u"nobody"_s);
    QTRY_COMPARE(labelText(shown(window(), u"list-card"_s), u"empty-text"_s),
                 u"No accounts match."_s);
    // An empty result has no pager at all, not even one showing a single page.
    QVERIFY(!shown(window(), u"pager"_s));
}

// The route puts the requested page number in the row id and always reports 4 pages and 70
// accounts. The pager text therefore shows which page the screen believes it is on.
void TestAdminAccounts::accountsFiltersAndSearchGoBackToPageOne()
{
    m_fx->server.http().Get("/api/v1/admin/users", [](const auto &req, auto &res) {
        // Every request in this test is expected to carry "page". The first load sends "1".
        const int page = std::stoi(req.get_param_value("page"));
        FakeServer::json(
            res, 200,
            listReply({accountRow(page, u"Ada"_s, u"ada@mail.test"_s, u"learner"_s, u"active"_s)},
                      page, 4, 70));
    });
    auto *page = new AccountsPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    // Copy of the page's first request. Unlike later ones, it carries no filters.
    const FakeServer::Seen first = m_fx->server.requests().first();
    QCOMPARE(param(first, "page"), u"1"_s);
    // The opening load sends no search, type or status parameter, only the page.
    QVERIFY(!param(first, "q") && !param(first, "type") && !param(first, "status"));

    // Reads the pager label fresh on each call, because the pager is rebuilt after each reply.
    auto pagerText = [&] { return labelText(shown(window(), u"pager"_s), u"pager-text"_s); };
    // Starts from page 1 and clicks "next" twice. Each click waits for exactly one more request
    // and for the pager to report that page, so the test ends on page 3 of 4.
    auto toPageThree = [&] {
        for (int n = 2; n <= 3; ++n) {
            const int before = m_fx->server.count();
            shown<QToolButton>(window(), u"pager-next"_s)->click();
            QTRY_COMPARE(m_fx->server.count(), before + 1);
            QTRY_COMPARE(pagerText(), u"70 in all · page %1 of 4"_s.arg(n));
        }
    };
    // setCurrentIndex alone does not emit QComboBox::activated, which Qt reserves for user
    // choices. Emitting it here reproduces what a click on an entry sends.
    auto pick = [&](const QString &name, int index) {
        auto *box = shown<QComboBox>(window(), name);
        box->setCurrentIndex(index);
        Q_EMIT box->activated(index);
    };

    toPageThree();
    // Index 5 is "Child (parent-managed)". The page must leave page 3 and ask for page 1 with
    // type=managed_child.
    pick(u"type-filter"_s, 5);
    QTRY_COMPARE(pagerText(), u"70 in all · page 1 of 4"_s);
    FakeServer::Seen last = m_fx->server.requests().last();
    QCOMPARE(param(last, "page"), u"1"_s);
    QCOMPARE(param(last, "type"), u"managed_child"_s);

    toPageThree();
    // Index 2 is "Suspended". The type filter picked earlier must still be sent next to it.
    pick(u"status-filter"_s, 2);
    QTRY_COMPARE(pagerText(), u"70 in all · page 1 of 4"_s);
    last = m_fx->server.requests().last();
    QCOMPARE(param(last, "status"), u"suspended"_s);
    QCOMPARE(param(last, "type"), u"managed_child"_s);

    // Search words: one request after the pause, for page 1, the words trimmed.
    toPageThree();
    const int before = m_fx->server.count();
    auto *search = shown<QLineEdit>(window(), u"search-field"_s);
    // Each letter restarts the pause, so no request goes out while typing. The spaces around the
    // word must not reach the server.
    QTest::keyClicks(search, u" okafor "_s);
    // The pause lasts 400 ms and is still running right after the last letter, which is why the
    // request count has not moved yet.
    QCOMPARE(page->searchTimer()->interval(), 400);
    QVERIFY(page->searchTimer()->isActive());
    QCOMPARE(m_fx->server.count(), before);
    QTRY_COMPARE(m_fx->server.count(), before + 1);
    QTRY_COMPARE(pagerText(), u"70 in all · page 1 of 4"_s);
    // After settling, the count is still one above `before`, so the whole word caused exactly one
    // request.
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), before + 1);
    last = m_fx->server.requests().last();
    // " okafor " arrives as "okafor" because the page trims the words before sending them.
    QCOMPARE(param(last, "q"), u"okafor"_s);
    QCOMPARE(param(last, "page"), u"1"_s);
    QCOMPARE(param(last, "status"), u"suspended"_s);

    // Back to "All kinds": the filter is not sent at all.
    pick(u"type-filter"_s, 0);
    QTRY_VERIFY(!param(m_fx->server.requests().last(), "type"));
}

void TestAdminAccounts::accountsStaleReplyDropped()
{
    // Only the unfiltered request passes through the gate and is held there while the gate is
    // closed. The request filtered to "suspended" is answered at once with a different row, so the
    // rows on screen show which reply was applied last.
    m_fx->server.http().Get("/api/v1/admin/users", [this](const auto &req, auto &res) {
        const bool suspended = req.get_param_value("status") == "suspended";
        if (!suspended)
            m_fx->server.gate.pass();
        FakeServer::json(
            res, 200,
            listReply({accountRow(1, suspended ? u"Suspended one"_s : u"Anyone"_s, u"x@mail.test"_s,
                                  u"learner"_s, suspended ? u"suspended"_s : u"active"_s)}));
    });
    m_fx->server.gate.close();
    auto *page = new AccountsPage(m_fx->session);
    m_fx->show(page);
    // Waits until the first load is actually held on the server, so the status change below is
    // sure to start a second request while the first is still open.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    page->selectStatus(u"suspended"_s);
    // data() is set by the suspended reply, the only one that has returned at this point.
    QTRY_VERIFY(page->data());
    m_fx->server.gate.open();
    // Waiting for zero requests in flight makes sure the held, older reply has come back before
    // the rows are checked.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // One row, the suspended one: the late unfiltered reply was dropped.
    const QList<ListRow *> rows = allShown<ListRow>(window(), u"account-row"_s);
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]->title(), u"Suspended one"_s);
}

void TestAdminAccounts::accountsRowOpensAccountAndReloadsOnClose()
{
    // The list reports 2 pages of 21 and echoes the requested page. The detail route serves the
    // default record for account 31.
    m_fx->server.http().Get("/api/v1/admin/users", [](const auto &req, auto &res) {
        const int page = std::stoi(req.get_param_value("page"));
        FakeServer::json(res, 200,
                         listReply({accountRow(31, u"Chidi Nwosu"_s, u"chidi@mail.test"_s,
                                               u"guardian"_s, u"active"_s)},
                                   page, 2, 21));
    });
    m_fx->server.http().Get("/api/v1/admin/users/31", [](const auto &, auto &res) {
        FakeServer::data(res, compactJson(accountDetail()));
    });
    auto *page = new AccountsPage(m_fx->session);
    m_fx->show(page);
    // The "next" button exists only once the first reply has built the pager.
    QTRY_VERIFY(shown(window(), u"pager-next"_s));
    shown<QToolButton>(window(), u"pager-next"_s)->click();
    QTRY_COMPARE(page->page(), 2);
    QTRY_COMPARE(labelText(shown(window(), u"pager"_s), u"pager-text"_s),
                 u"21 in all · page 2 of 2"_s);
    // Opening the row pushes the account page onto the stack, making it two pages deep, titled
    // "Account".
    QTest::mouseClick(shown(window(), u"account-row"_s), Qt::LeftButton);
    QCOMPARE(m_fx->stack()->depth(), 2);
    QCOMPARE(labelText(shown(window(), u"app-bar"_s), u"app-bar-title"_s), u"Account"_s);
    QTRY_VERIFY(shown<AccountDetailPage>(window(), u"account-page"_s)->record());
    const int before = m_fx->server.count();
    // Popping the account page must make the list reload once, still on page 2.
    m_fx->stack()->pop();
    QTRY_COMPARE(m_fx->server.count(), before + 1);
    const FakeServer::Seen reload = m_fx->server.requests().last();
    QCOMPARE(reload.path, "/api/v1/admin/users");
    QCOMPARE(param(reload, "page"), u"2"_s);
}

// ---- one account -----------------------------------------------------------------------

AccountDetailPage *TestAdminAccounts::showAccount(const QJsonObject &record)
{
    {
        // The route can run on the server's thread at any time, so m_reply is replaced under the
        // lock.
        std::lock_guard lock(m_mutex);
        m_reply = compactJson(record);
    }
    // Each handler registered here reads the current m_reply. A second call in the same test
    // therefore serves the new record, whichever of the registered handlers the server chooses.
    m_fx->server.http().Get("/api/v1/admin/users/31", [this](const auto &, auto &res) {
        std::lock_guard lock(m_mutex);
        FakeServer::data(res, m_reply);
    });
    // Always opens account 31, the only id the route above answers.
    auto *page = new AccountDetailPage(m_fx->session, 31);
    m_fx->show(page);
    // record() gets a value once the detail reply has been applied. A five-second wait that fails
    // yields nullptr instead of a hanging test.
    if (!QTest::qWaitFor([&] { return page->record().has_value(); }, 5000))
        return nullptr;
    return page;
}

void TestAdminAccounts::accountFacts()
{
    AccountDetailPage *page = showAccount(accountDetail());
    QVERIFY(page);
    QCOMPARE(labelText(page, u"dash-title"_s), u"Chidi Nwosu"_s);
    QCOMPARE(labelText(page, u"dash-subtitle"_s), u"chidi@mail.test · Parent or guardian"_s);
    QCOMPARE(shown<Pill>(window(), u"status-pill"_s)->label(), u"Active"_s);

    // The expected content of one figure card, matched by object name.
    struct Figure {
        const char *name;
        QString value;
        QString label;
        QStringList notes;
        Tone tone;
    };
    // The four figures for the default record, in grid order. Joined shows the record's join date,
    // and the last sign-in reads relative to fixedNow. Two-step shows the setting, with the email
    // confirmation as a note.
    const Figure figures[] = {
        {"figure-joined", u"Sun 1 Sep 2030"_s, u"Joined"_s, {}, Tone::blue},
        {"figure-last-sign-in", u"2 days ago"_s, u"Last sign-in"_s, {}, Tone::green},
        {"figure-two-step",
         u"On"_s,
         u"Two-step sign-in"_s,
         {u"Email not confirmed"_s},
         Tone::violet},
        {"figure-devices", u"2"_s, u"App devices signed in"_s, {}, Tone::sky},
    };
    // Checks each card's value, label, notes and tone. None of these figures is clickable or shows
    // a change chip.
    for (const Figure &figure : figures) {
        auto *card = shown<KpiCard>(window(), QLatin1StringView(figure.name));
        QVERIFY2(card, figure.name);
        QCOMPARE(elidedText(card, u"kpi-value"_s), figure.value);
        QCOMPARE(elidedText(card, u"kpi-label"_s), figure.label);
        QCOMPARE(noteTexts(card), figure.notes);
        QCOMPARE(card->tone(), figure.tone);
        QVERIFY(!card->clickable());
        QVERIFY(!card->findChild<ChangeChip *>());
    }
    // An empty name matches the grid whatever its object name. The grid holds at most four
    // columns, so all four figures can sit on one line.
    QCOMPARE(shown<KpiGrid>(window(), {})->maxColumns(), 4);
    // An active account shows no suspension card.
    QVERIFY(!shown(window(), u"suspended-card"_s));

    // Roles: the institution, or the scope and " role"; the children, 0 included.
    const QList<ListRow *> roles = allShown<ListRow>(window(), u"role-row"_s);
    QCOMPARE(roles.size(), 2);
    QCOMPARE(roles[0]->title(), u"Parent"_s);
    QCOMPARE(roles[0]->subtitle(), u"personal role"_s);
    QCOMPARE(roles[1]->subtitle(), u"Greenfield College"_s);
    QCOMPARE(shown<ListRow>(window(), u"children-row"_s)->title(), u"0 linked children"_s);
    // The default record's history holds one entry, shown as one tile.
    QCOMPARE(allShown(window(), u"activity-tile"_s).size(), 1);

    // Never signed in, two-step off, e-mail confirmed, no children member.
    QJsonObject other = accountDetail({{u"mfa"_s, u"true"_s}, {u"email_verified"_s, true}});
    // With no last sign-in time, the figure reads "Never" instead of a relative time.
    other.remove(u"last_login_at"_s);
    // With no children member, the children row is left out. This differs from a count of 0, which
    // still shows "0 linked children".
    other.remove(u"children"_s);
    // A second showAccount opens a new page for the changed record. The checks below read whatever
    // page is currently shown.
    QVERIFY(showAccount(other));
    QCOMPARE(elidedText(shown(window(), u"figure-last-sign-in"_s), u"kpi-value"_s), u"Never"_s);
    QCOMPARE(elidedText(shown(window(), u"figure-two-step"_s), u"kpi-value"_s), u"Off"_s);
    QCOMPARE(noteTexts(shown(window(), u"figure-two-step"_s)), QStringList{u"Email confirmed"_s});
    QVERIFY(!shown(window(), u"children-row"_s));
}

void TestAdminAccounts::accountRolesAndHistoryEmpty()
{
    // One suspended record with empty roles and history. Children is set to 2, so the children row
    // is missing only because there are no roles.
    QVERIFY(showAccount(accountDetail({{u"roles"_s, QJsonArray{}},
                                       {u"children"_s, 2},
                                       {u"history"_s, QJsonArray{}},
                                       {u"status"_s, u"suspended"_s},
                                       {u"suspended_reason"_s, u"Spam messages to learners"_s}})));
    QCOMPARE(labelText(shown(window(), u"panel-roles"_s), u"empty-text"_s), u"No roles."_s);
    QVERIFY(!shown(window(), u"children-row"_s)); // no roles: no children row either
    QCOMPARE(labelText(shown(window(), u"panel-history"_s), u"empty-text"_s), u"No history."_s);
    // The card joins "Suspended: " with the reason exactly as it was stored.
    QCOMPARE(labelText(window(), u"suspended-card"_s), u"Suspended: Spam messages to learners"_s);
}

void TestAdminAccounts::accountActionsFollowStatusAndPermission_data()
{
    // Columns: the can_suspend value as sent (Undefined means the member is absent), the status,
    // then whether each button should appear.
    QTest::addColumn<QJsonValue>("canSuspend");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("suspend");
    QTest::addColumn<bool>("reactivate");
    QTest::newRow("active, allowed") << QJsonValue(true) << u"active"_s << true << false;
    QTest::newRow("suspended, allowed") << QJsonValue(true) << u"suspended"_s << false << true;
    // A status other than active or suspended offers neither action, even when allowed.
    QTest::newRow("other status, allowed") << QJsonValue(true) << u"pending"_s << false << false;
    QTest::newRow("active, not allowed") << QJsonValue(false) << u"active"_s << false << false;
    QTest::newRow("suspended, not allowed")
        << QJsonValue(false) << u"suspended"_s << false << false;
    // The text "true" is not the boolean true, so nothing is offered.
    QTest::newRow("allowed as text") << QJsonValue(u"true"_s) << u"active"_s << false << false;
    QTest::newRow("allowed missing")
        << QJsonValue(QJsonValue::Undefined) << u"suspended"_s << false << false;
}

void TestAdminAccounts::accountActionsFollowStatusAndPermission()
{
    QFETCH(QJsonValue, canSuspend);
    QFETCH(QString, status);
    QFETCH(bool, suspend);
    QFETCH(bool, reactivate);
    // The member is removed first, so the "allowed missing" row really sends a record without
    // can_suspend.
    QJsonObject record = accountDetail({{u"status"_s, status}});
    record.remove(u"can_suspend"_s);
    if (!canSuspend.isUndefined())
        record.insert(u"can_suspend"_s, canSuspend);
    QVERIFY(showAccount(record));
    auto *suspendButton = shown<QPushButton>(window(), u"account-suspend"_s);
    auto *reactivateButton = shown<QPushButton>(window(), u"account-reactivate"_s);
    // Presence only. The button wording is checked just for the buttons that exist.
    QCOMPARE(suspendButton != nullptr, suspend);
    QCOMPARE(reactivateButton != nullptr, reactivate);
    if (suspendButton)
        QCOMPARE(suspendButton->text(), u"Suspend"_s);
    if (reactivateButton)
        QCOMPARE(reactivateButton->text(), u"Reactivate"_s);
}

void TestAdminAccounts::suspendSendsTheReasonAsTyped()
{
    // The reply to the status change is a suspended record with a reason and two history entries.
    // The page must show that answer directly, without fetching the account again.
    m_fx->server.http().Post("/api/v1/admin/users/31/status", [](const auto &, auto &res) {
        FakeServer::data(res, compactJson(accountDetail(
                                  {{u"status"_s, u"suspended"_s},
                                   {u"suspended_reason"_s, u"Spam messages to learners"_s},
                                   {u"history"_s, QJsonArray{auditEntry(u"Suspended"_s),
                                                             auditEntry(u"Signed in"_s)}}})));
    });
    QVERIFY(showAccount(accountDetail()));
    window()->activateWindow(); // the dialog's focus is seen only in the active window
    QVERIFY(QTest::qWaitForWindowActive(window()));
    // Counts the detail fetches made so far. The final check shows that the suspension caused
    // none.
    const int gets = int(requestsTo(m_fx->server, "/api/v1/admin/users/31").size());
    shown<QPushButton>(window(), u"account-suspend"_s)->click();
    QTRY_VERIFY(shown(window(), u"modal-card"_s));
    auto *card = shown(window(), u"modal-card"_s);
    QCOMPARE(labelText(card, u"dialog-title"_s), u"Suspend Chidi Nwosu?"_s);
    QCOMPARE(labelText(card, u"dialog-text"_s),
             u"They will be signed out everywhere, on the website and in the apps, and cannot "
             "sign in until reactivated."_s);
    QCOMPARE(labelText(card, u"reason-label"_s), u"Reason (at least 10 characters)"_s);
    // The reason dialog is 440 px wide.
    QCOMPARE(card->width(), 440);
    QCOMPARE(shown<QPushButton>(card, u"dialog-ok"_s)->text(), u"Suspend"_s);
    auto *field = shown<QPlainTextEdit>(window(), u"reason-field"_s);
    // The reason field holds at least two lines and stays under three lines plus 30 px for frame
    // and margins.
    const int line = field->fontMetrics().lineSpacing();
    QVERIFY(field->height() >= 2 * line && field->height() < 3 * line + 30);
    // The empty field shows its lines whole, with nothing to scroll.
    QTRY_VERIFY(field->viewport()->height() >= 2 * line);
    // A maximum of 0 on the vertical scroll bar means the empty field has nothing to scroll.
    QCOMPARE(field->verticalScrollBar()->maximum(), 0);
    // The reason field takes focus when the dialog opens. The keys below land in it for that
    // reason.
    QTRY_VERIFY(field->hasFocus());
    // The surrounding spaces are kept: unlike the list search, the reason is sent untrimmed.
    QTest::keyClicks(field, u" Spam messages to learners "_s);
    shown<QPushButton>(card, u"dialog-ok"_s)->click();
    QTRY_COMPARE(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").size(), 1);
    // The body is exactly an action and a reason, with the reason byte for byte as typed.
    QCOMPARE(bodyOf(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").first()),
             (QJsonObject{{u"action"_s, u"suspend"_s},
                          {u"reason"_s, u" Spam messages to learners "_s}}));
    QTRY_COMPARE(notice(), u"Account suspended. They have been signed out."_s);
    // The record of the answer, at once: status, button, card and history.
    QTRY_VERIFY(shown(window(), u"account-reactivate"_s));
    QVERIFY(!shown(window(), u"account-suspend"_s));
    QCOMPARE(shown<Pill>(window(), u"status-pill"_s)->label(), u"Suspended"_s);
    QCOMPARE(labelText(window(), u"suspended-card"_s), u"Suspended: Spam messages to learners"_s);
    QCOMPARE(allShown(window(), u"activity-tile"_s).size(), 2);
    // The same number of detail fetches as before the click.
    QCOMPARE(requestsTo(m_fx->server, "/api/v1/admin/users/31").size(), gets);
}

void TestAdminAccounts::reactivateAfterConfirmation()
{
    // Answers the reactivation with the default, active record.
    m_fx->server.http().Post("/api/v1/admin/users/31/status", [](const auto &, auto &res) {
        FakeServer::data(res, compactJson(accountDetail()));
    });
    QVERIFY(showAccount(accountDetail(
        {{u"status"_s, u"suspended"_s}, {u"suspended_reason"_s, u"Spam messages to learners"_s}})));
    QVERIFY(shown(window(), u"suspended-card"_s));
    shown<QPushButton>(window(), u"account-reactivate"_s)->click();
    // Reactivation uses a plain confirmation dialog (confirm-ok), not the reason dialog that
    // suspension uses.
    QTRY_VERIFY(shown(window(), u"confirm-ok"_s));
    QCOMPARE(labelText(window(), u"dialog-title"_s), u"Reactivate Chidi Nwosu?"_s);
    QCOMPARE(labelText(window(), u"confirm-message"_s), u"They will be able to sign in again."_s);
    QCOMPARE(shown<QPushButton>(window(), u"confirm-ok"_s)->text(), u"Reactivate"_s);
    shown<QPushButton>(window(), u"confirm-ok"_s)->click();
    QTRY_COMPARE(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").size(), 1);
    // Reactivation still sends a reason member, as an empty string.
    QCOMPARE(bodyOf(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").first()),
             (QJsonObject{{u"action"_s, u"reactivate"_s}, {u"reason"_s, u""_s}}));
    QTRY_COMPARE(notice(), u"Account reactivated."_s);
    QTRY_VERIFY(shown(window(), u"account-suspend"_s));
    // The suspension card goes once the active record is applied.
    QVERIFY(!shown(window(), u"suspended-card"_s));
}

void TestAdminAccounts::cancelledActionsSendNothing()
{
    QVERIFY(showAccount(accountDetail()));
    // Closes the reason dialog once with its cancel button and once with Escape pressed in the
    // field, each time after typing a valid reason.
    for (const char *how : {"cancel", "escape"}) {
        shown<QPushButton>(window(), u"account-suspend"_s)->click();
        QTRY_VERIFY(shown(window(), u"reason-field"_s));
        QTest::keyClicks(shown(window(), u"reason-field"_s), u"Spam messages to learners"_s);
        if (qstrcmp(how, "cancel") == 0)
            shown<QPushButton>(window(), u"dialog-cancel"_s)->click();
        else
            QTest::keyClick(shown(window(), u"reason-field"_s), Qt::Key_Escape);
        QTRY_VERIFY(!shown(window(), u"modal-card"_s));
    }
    // Opens a suspended record so the reactivation confirmation can also be refused.
    QVERIFY(showAccount(accountDetail({{u"status"_s, u"suspended"_s}})));
    shown<QPushButton>(window(), u"account-reactivate"_s)->click();
    QTRY_VERIFY(shown(window(), u"confirm-cancel"_s));
    shown<QPushButton>(window(), u"confirm-cancel"_s)->click();
    QTRY_VERIFY(!shown(window(), u"modal-card"_s));
    // Settling first means a status request started by any of the three dialogs would already have
    // reached the server.
    m_fx->settle();
    QVERIFY(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").isEmpty());
}

void TestAdminAccounts::refusedActionShowsMessageOnly()
{
    // Refuses every status change with 422 and a message for the reason field.
    m_fx->server.http().Post("/api/v1/admin/users/31/status", [](const auto &, auto &res) {
        FakeServer::error(res, 422, u"invalid"_s, u"Write a reason of at least 10 characters."_s,
                          R"({"reason":"Write a reason of at least 10 characters."})");
    });
    QVERIFY(showAccount(accountDetail()));
    shown<QPushButton>(window(), u"account-suspend"_s)->click();
    QTRY_VERIFY(shown(window(), u"reason-field"_s));
    // "short" is under the ten characters the label asks for. The page sends it anyway and leaves
    // the check to the server.
    QTest::keyClicks(shown(window(), u"reason-field"_s), u"short"_s);
    shown<QPushButton>(window(), u"dialog-ok"_s)->click();
    // The server's message is shown as the notice.
    QTRY_COMPARE(notice(), u"Write a reason of at least 10 characters."_s);
    QCOMPARE(bodyOf(requestsTo(m_fx->server, "/api/v1/admin/users/31/status").first()),
             (QJsonObject{{u"action"_s, u"suspend"_s}, {u"reason"_s, u"short"_s}}));
    // After a refusal, the dialog is closed and the page still shows the active account with its
    // suspend button.
    QVERIFY(!shown(window(), u"modal-card"_s));
    QVERIFY(shown(window(), u"account-suspend"_s));
    QCOMPARE(shown<Pill>(window(), u"status-pill"_s)->label(), u"Active"_s);
    QVERIFY(!shown(window(), u"suspended-card"_s));
}

void TestAdminAccounts::accountFailureThenRetry()
{
    // Counted under the lock because the handler runs on the server's thread. The first fetch
    // fails with 404 and every later one returns the record.
    int calls = 0;
    m_fx->server.http().Get("/api/v1/admin/users/31", [&](const auto &, auto &res) {
        std::lock_guard lock(m_mutex);
        if (++calls == 1)
            FakeServer::error(res, 404, u"not_found"_s, u"That account is gone."_s);
        else
            FakeServer::data(res, compactJson(accountDetail()));
    });
    auto *page = new AccountDetailPage(m_fx->session, 31);
    m_fx->show(page);
    // A failed first load shows an error panel carrying the server's message instead of the
    // figures.
    QTRY_VERIFY(shown<ErrorPanel>(window(), u"record-error"_s));
    QCOMPARE(shown<ErrorPanel>(window(), u"record-error"_s)->message(), u"That account is gone."_s);
    // Retry fetches again, and this time gets the record.
    shown<QPushButton>(window(), u"retry"_s)->click();
    QTRY_VERIFY(page->record());
    QTRY_VERIFY(shown(window(), u"figure-joined"_s));
    // Once the record loads, the error panel is gone and the figures are shown.
    QVERIFY(!shown(window(), u"record-error"_s));
}

void TestAdminAccounts::accountClosedWhileLoading()
{
    // The single detail request is held at the gate until the page has been closed.
    m_fx->server.http().Get("/api/v1/admin/users/31", [this](const auto &, auto &res) {
        m_fx->server.gate.pass();
        FakeServer::data(res, compactJson(accountDetail()));
    });
    m_fx->server.gate.close();
    m_fx->show(new AccountDetailPage(m_fx->session, 31));
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Closes the page while its only request is still open.
    m_fx->closePage();
    m_fx->server.gate.open();
    // The test's outcome is that the late reply, and anything settle then runs, causes no failure
    // after the page is gone.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- activity log ----------------------------------------------------------------------

void TestAdminAccounts::activitySearchAndPaging()
{
    // Every page holds two entries: one with actor and target, and one with only a label and a
    // time. The reply reports 3 pages and 60 entries in all.
    m_fx->server.http().Get("/api/v1/admin/audit", [](const auto &req, auto &res) {
        const int page = std::stoi(req.get_param_value("page"));
        FakeServer::json(res, 200,
                         listReply({auditEntry(u"Suspended the account of Chidi"_s),
                                    QJsonObject{{u"label"_s, u"Nightly clean-up"_s},
                                                {u"created_at"_s, u"2031-03-04T02:00:00"_s}}},
                                   page, 3, 60));
    });
    auto *page = new ActivityPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QCOMPARE(labelText(page, u"dash-title"_s), u"Activity log"_s);
    QCOMPARE(labelText(page, u"dash-subtitle"_s),
             u"Every sign-in, decision and change on KORVID, newest first. It cannot be "
             "edited."_s);
    auto *search = shown<QLineEdit>(window(), u"search-field"_s);
    QCOMPARE(search->placeholderText(), u"Search action or person"_s);
    // The activity search field is 280 px wide, narrower than the accounts field.
    QCOMPARE(search->width(), 280);
    const QList<admin::ActivityTile *> tiles =
        allShown<admin::ActivityTile>(window(), u"activity-tile"_s);
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0]->subtitle(), u"Amaka Obi · user #31"_s);
    // An entry with no actor reads "System".
    QCOMPARE(tiles[1]->subtitle(), u"System"_s);
    // The activity list draws no dividers between tiles, unlike the accounts list.
    QVERIFY(allShown(window(), u"row-divider"_s).isEmpty());
    QCOMPARE(param(m_fx->server.requests().first(), "page"), u"1"_s);
    QVERIFY(!param(m_fx->server.requests().first(), "q"));

    // Moves to page 2 so the search below can be seen resetting the page to 1.
    shown<QToolButton>(window(), u"pager-next"_s)->click();
    QTRY_COMPARE(labelText(shown(window(), u"pager"_s), u"pager-text"_s),
                 u"60 in all · page 2 of 3"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "page"), u"2"_s);

    // Several letters within the pause: one request, for page 1, after the last letter.
    const int before = m_fx->server.count();
    // Five letters typed inside one pause produce no request until the pause ends.
    QTest::keyClicks(search, u"chidi"_s);
    QCOMPARE(m_fx->server.count(), before);
    QTRY_COMPARE(m_fx->server.count(), before + 1);
    m_fx->settle();
    // Still exactly one more request after settling.
    QCOMPARE(m_fx->server.count(), before + 1);
    QCOMPARE(param(m_fx->server.requests().last(), "q"), u"chidi"_s);
    QCOMPARE(param(m_fx->server.requests().last(), "page"), u"1"_s);

    // Words made of spaces send no "q".
    search->setText(u"   "_s);
    QTRY_COMPARE(m_fx->server.count(), before + 2);
    QVERIFY(!param(m_fx->server.requests().last(), "q"));
}

void TestAdminAccounts::activityPagerHidden_data()
{
    // Columns: the raw reply body, and whether the pager should be shown.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("pager");
    const QJsonArray one{auditEntry(u"Signed in"_s)};
    // Only a reply reporting more than one page shows a pager.
    QTest::newRow("two pages") << listReply(one, 1, 2, 30) << true;
    QTest::newRow("one page") << listReply(one, 1, 1, 1) << false;
    QTest::newRow("no pages") << listReply(one, 1, 0, 0) << false;
    // A reply with a data array and no paging information shows no pager.
    QTest::newRow("no meta") << compactJson({{u"data"_s, one}}) << false;
    // An empty list still shows a card.
    QTest::newRow("empty list") << listReply({}, 1, 1, 0) << false;
}

void TestAdminAccounts::activityPagerHidden()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, pager);
    m_fx->server.http().Get("/api/v1/admin/audit",
                            [&](const auto &, auto &res) { FakeServer::json(res, 200, reply); });
    auto *page = new ActivityPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    QCOMPARE(shown(window(), u"pager"_s) != nullptr, pager);
    // An empty list is an empty card, without a note.
    QVERIFY(shown(window(), u"list-card"_s));
    // The activity log writes no empty note, unlike the accounts list's "No accounts match."
    QVERIFY(!shown(window(), u"empty-text"_s));
}

void TestAdminAccounts::activityErrorStaysUntilTheNextReply()
{
    int calls = 0;
    // Call 1 returns "First", call 2 fails with 500, and call 3 is held at the gate and then
    // returns "Later".
    m_fx->server.http().Get("/api/v1/admin/audit", [&](const auto &, auto &res) {
        int call = 0;
        {
            std::lock_guard lock(m_mutex);
            // The count is taken under the lock. The test then works from that number, outside the
            // lock.
            call = ++calls;
        }
        if (call == 2)
            FakeServer::error(res, 500, u"boom"_s, u"The log is resting."_s);
        else if (call == 3) {
            m_fx->server.gate.pass();
            FakeServer::json(res, 200, listReply({auditEntry(u"Later"_s)}));
        } else {
            FakeServer::json(res, 200, listReply({auditEntry(u"First"_s)}));
        }
    });
    auto *page = new ActivityPage(m_fx->session);
    m_fx->show(page);
    QTRY_VERIFY(page->data());
    // Forces a second load directly. That load gets the 500 answer.
    await(page->_load());
    // The error above the previous list.
    QTRY_VERIFY(shown<ErrorPanel>(window(), u"list-error"_s));
    QCOMPARE(shown<ErrorPanel>(window(), u"list-error"_s)->message(), u"The log is resting."_s);
    // The failed load leaves the earlier list on screen, under the error.
    QCOMPARE(shown<admin::ActivityTile>(window(), u"activity-tile"_s)->title(), u"First"_s);
    // A new load leaves it on screen while it waits for its answer.
    m_fx->server.gate.close();
    shown<QPushButton>(window(), u"retry"_s)->click();
    // The retry is now held on the server, so the page is mid-load.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->settle();
    // The error is still visible while the retry waits for its answer.
    QVERIFY(shown(window(), u"list-error"_s));
    m_fx->server.gate.open();
    QTRY_VERIFY(!shown(window(), u"list-error"_s));
    // The successful reply removes the error and replaces the tiles.
    QTRY_COMPARE(shown<admin::ActivityTile>(window(), u"activity-tile"_s)->title(), u"Later"_s);
    // The page's own error state is cleared as well, not just the panel.
    QVERIFY(!page->error());
}

void TestAdminAccounts::activityStaleReplyDropped()
{
    // The first load (no search words) is held back and answers after the search's load.
    m_fx->server.http().Get("/api/v1/admin/audit", [this](const auto &req, auto &res) {
        // Any request carrying "q" is answered at once with "Found". Only the unsearched first
        // load waits at the gate.
        const bool searched = req.has_param("q");
        if (!searched)
            m_fx->server.gate.pass();
        FakeServer::json(res, 200,
                         listReply({auditEntry(searched ? u"Found"_s : u"Everything"_s)}));
    });
    m_fx->server.gate.close();
    auto *page = new ActivityPage(m_fx->session);
    m_fx->show(page);
    // The first load is held before the search is typed. The search's reply is therefore sure to
    // come back first.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QTest::keyClicks(shown(window(), u"search-field"_s), u"found"_s);
    // data() is set by the search's reply, while the first load is still held.
    QTRY_VERIFY(page->data());
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    const QList<admin::ActivityTile *> tiles =
        allShown<admin::ActivityTile>(window(), u"activity-tile"_s);
    // One tile, "Found": the older unsearched reply came back last and was dropped.
    QCOMPARE(tiles.size(), 1);
    QCOMPARE(tiles[0]->title(), u"Found"_s);
}

// Both lists closed while their first answer is held and a search is pending: the answer and
// the timer touch nothing, and no search is sent.
void TestAdminAccounts::listsClosedWhileLoading_data()
{
    // Column: which list page to open, "accounts" or "activity".
    QTest::addColumn<QString>("list");
    QTest::newRow("accounts") << u"accounts"_s;
    QTest::newRow("activity log") << u"activity"_s;
}

void TestAdminAccounts::listsClosedWhileLoading()
{
    QFETCH(QString, list);
    // Picks both the route and the page class.
    const bool accounts = list == "accounts"_L1;
    // Whichever list is used, every request is held at the gate and then answered with an empty
    // list.
    m_fx->server.http().Get(accounts ? "/api/v1/admin/users" : "/api/v1/admin/audit",
                            [this](const auto &, auto &res) {
                                m_fx->server.gate.pass();
                                FakeServer::json(res, 200, listReply({}));
                            });
    m_fx->server.gate.close();
    // The conditional operator needs one common type, so the accounts page is cast to
    // admin::ListPage, which both page classes derive from.
    admin::ListPage *page = accounts
                                ? static_cast<admin::ListPage *>(new AccountsPage(m_fx->session))
                                : new ActivityPage(m_fx->session);
    m_fx->show(page);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Typing starts the search pause while the first load is still held.
    QTest::keyClicks(shown(window(), u"search-field"_s), u"ada"_s);
    QVERIFY(page->searchTimer()->isActive());
    m_fx->closePage(); // the pending search goes with the page
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // Only the first load reached the server. The search timer never fired after the close.
    QCOMPARE(m_fx->server.count(), 1);
}

// ---- against the stand-in service ------------------------------------------------------

namespace {

// The row of `name` among the rows called `rowName` on screen, or nullptr.
ListRow *rowTitled(QWidget *window, const QString &rowName, const QString &title)
{
    // Returns the first shown row whose title matches exactly. Later rows with the same title are
    // ignored.
    for (ListRow *row : allShown<ListRow>(window, rowName)) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

} // namespace

// An administrator of the demo: the overview, a registration decided end to end, a document
// opened from the private folder, an account suspended and reactivated, the log searched.
void TestAdminAccounts::administratorRoadEndToEnd()
{
    // The test needs the external service named by KORVID_STANDIN and is skipped when that
    // variable is empty.
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    StandinProcess standin;
    // On failure, the process's own description of what went wrong is printed.
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    QVERIFY(signInToStandin(standin, u"admin@demo.korvid.test"_s));
    QWidget *w = window();

    // The overview, its periods in the service's order.
    QStringList went;
    // The callback records each navigation key the overview asks for, so the card click can be
    // checked without leaving the page.
    auto *overview =
        new AdminOverviewPage(m_fx->session, [&went](const QString &key) { went << key; });
    m_fx->show(overview);
    // Real-service steps wait up to ten seconds instead of the default QTRY timeout.
    QTRY_VERIFY_WITH_TIMEOUT(overview->data(), 10000);
    auto *chips = shown<RangeChips>(w, {});
    QStringList order;
    // Reads the chips in layout order, which is the order they are shown.
    for (int n = 0; n < chips->layout()->count(); ++n)
        order << chips->layout()->itemAt(n)->widget()->objectName();
    QCOMPARE(order, (QStringList{u"range-today"_s, u"range-7d"_s, u"range-30d"_s, u"range-90d"_s,
                                 u"range-12m"_s}));
    QTest::mouseClick(shown(w, u"card-waiting"_s), Qt::LeftButton);
    // The waiting card asks for exactly one destination, the schools list.
    QCOMPARE(went, QStringList{u"admin.institutions"_s});

    // The oldest waiting school, approved.
    ListRow *waiting = nullptr;
    // Takes the first queue row whose "kind" property is "institutions".
    for (ListRow *row : allShown<ListRow>(w, u"queue-row"_s)) {
        if (row->property("kind").toString() == "institutions"_L1) {
            waiting = row;
            break;
        }
    }
    QVERIFY2(waiting, "a school is waiting in the demo");
    // The name is kept for the notice, the activity entry and the approved list checked later.
    const QString name = waiting->title();
    QTest::mouseClick(waiting, Qt::LeftButton);
    ReviewPage *review = nullptr;
    // The assignment inside QTRY_VERIFY is repeated on every retry until the review page is shown
    // with its record.
    QTRY_VERIFY((review = shown<ReviewPage>(w, u"review-page"_s)) && review->record());
    QVERIFY(shown(review, u"decide-approve"_s)); // waiting: approve, ask, reject

    // Its first document, saved into the private folder and opened there.
    if (auto *document = shown<ListRow>(review, u"document-row"_s)) {
        QTest::mouseClick(document, Qt::LeftButton);
        // The fixture's platform opener records every file it is asked to open. Exactly one is
        // expected.
        QTRY_COMPARE(m_fx->platform.opener->files.size(), 1);
        const QString opened = m_fx->platform.opener->files.first();
        // The file sits in admin::documentsFolder(), dereferenced here as a set value, and is a
        // PDF.
        QCOMPARE(QFileInfo(opened).absolutePath(), *admin::documentsFolder());
        QVERIFY(opened.endsWith(u".pdf"_s));
    }

    shown<QPushButton>(review, u"decide-approve"_s)->click();
    QTRY_VERIFY(shown(w, u"dialog-ok"_s));
    // The approval dialog is confirmed without entering any text.
    shown<QPushButton>(w, u"dialog-ok"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(noticeIn(w), u"Decision saved. "_s + name + u" has been told."_s,
                              10000);
    QTRY_COMPARE(shown<Pill>(review, u"status-pill"_s)->label(), u"Approved"_s);
    // After approval, the review page offers suspension instead of approval.
    QVERIFY(shown(review, u"decide-suspend"_s));
    QVERIFY(!shown(review, u"decide-approve"_s));
    // The decision appears in the review's activity as "Approved " followed by the name.
    QVERIFY(rowTitled(review, u"activity-tile"_s, u"Approved "_s + name));
    m_fx->stack()->pop();

    // Under "Approved" in the list of schools and organisations.
    auto *list = new ReviewListPage(m_fx->session, u"institutions"_s);
    m_fx->show(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->data(), 10000);
    // Switches to the approved filter, then waits until both the filter and the school's row are
    // shown.
    list->selectStatus(u"approved"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        list->status() == "approved"_L1 && rowTitled(w, u"registration-row"_s, name), 10000);

    // An account suspended with a reason, then reactivated.
    auto *accounts = new AccountsPage(m_fx->session);
    m_fx->show(accounts);
    QTRY_VERIFY_WITH_TIMEOUT(accounts->data(), 10000);
    // Searches, then opens that person's account from the results.
    QTest::keyClicks(shown(w, u"search-field"_s), u"chidi"_s);
    QTRY_VERIFY_WITH_TIMEOUT(rowTitled(w, u"account-row"_s, u"Chidi Nwosu"_s), 10000);
    QTest::mouseClick(rowTitled(w, u"account-row"_s, u"Chidi Nwosu"_s), Qt::LeftButton);
    AccountDetailPage *person = nullptr;
    QTRY_VERIFY((person = shown<AccountDetailPage>(w, u"account-page"_s)) && person->record());
    shown<QPushButton>(person, u"account-suspend"_s)->click();
    QTRY_VERIFY(shown(w, u"reason-field"_s));
    // This reason is longer than ten characters, so the service accepts it.
    QTest::keyClicks(shown(w, u"reason-field"_s), u"Shared a test paper during an exam."_s);
    shown<QPushButton>(w, u"dialog-ok"_s)->click();
    QTRY_COMPARE_WITH_TIMEOUT(noticeIn(w), u"Account suspended. They have been signed out."_s,
                              10000);
    QTRY_VERIFY(shown(person, u"account-reactivate"_s));
    QCOMPARE(labelText(person, u"suspended-card"_s),
             u"Suspended: Shared a test paper during an exam."_s);
    shown<QPushButton>(person, u"account-reactivate"_s)->click();
    QTRY_VERIFY(shown(w, u"confirm-ok"_s));
    shown<QPushButton>(w, u"confirm-ok"_s)->click();
    // The suspend button returning shows the reactivation went through.
    QTRY_VERIFY_WITH_TIMEOUT(shown(person, u"account-suspend"_s), 10000);
    QVERIFY(!shown(person, u"suspended-card"_s));
    m_fx->stack()->pop();

    // Both changes in the activity log.
    auto *log = new ActivityPage(m_fx->session);
    m_fx->show(log);
    QTRY_VERIFY_WITH_TIMEOUT(log->data(), 10000);
    // One search matches both entries, so both tiles must appear in the same result.
    QTest::keyClicks(shown(w, u"search-field"_s), u"account of Chidi"_s);
    QTRY_VERIFY_WITH_TIMEOUT(
        rowTitled(w, u"activity-tile"_s, u"Suspended the account of Chidi Nwosu"_s) &&
            rowTitled(w, u"activity-tile"_s, u"Reactivated the account of Chidi Nwosu"_s),
        10000);
}

// The demo's support account may look accounts up but change nothing.
void TestAdminAccounts::supportAccountOnlyViews()
{
    // Same skip as the administrator test when KORVID_STANDIN is empty.
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    StandinProcess standin;
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    // The demo's support account can look accounts up but has no right to change them.
    QVERIFY(signInToStandin(standin, u"support@demo.korvid.test"_s));
    QWidget *w = window();
    auto *accounts = new AccountsPage(m_fx->session);
    m_fx->show(accounts);
    QTRY_VERIFY_WITH_TIMEOUT(accounts->data(), 10000);
    // An active account and a suspended one: neither offers an action.
    for (const QString &status : {u"active"_s, u"suspended"_s}) {
        // Filters to one status, then waits until the first row's pill, lower-cased, equals that
        // status.
        accounts->selectStatus(status);
        QTRY_VERIFY_WITH_TIMEOUT(accounts->status() == status && shown(w, u"account-row"_s) &&
                                     shown<ListRow>(w, u"account-row"_s)
                                             ->findChild<Pill *>(u"status-pill"_s)
                                             ->label()
                                             .toLower() == status,
                                 10000);
        // Opens the first listed account of that status.
        QTest::mouseClick(shown(w, u"account-row"_s), Qt::LeftButton);
        AccountDetailPage *person = nullptr;
        QTRY_VERIFY((person = shown<AccountDetailPage>(w, u"account-page"_s)) && person->record());
        QVERIFY(shown(person, u"figure-joined"_s));
        // Neither action is offered, whatever the account's status.
        QVERIFY(!shown(person, u"account-suspend"_s));
        QVERIFY(!shown(person, u"account-reactivate"_s));
        m_fx->stack()->pop();
        // Waits for the account page to leave the screen before the next status is tried, so the
        // next lookup cannot find the old page.
        QTRY_VERIFY(!shown(w, u"account-page"_s));
    }
}

// Provides main(): it creates the application object and runs every test slot of
// TestAdminAccounts.
QTEST_MAIN(TestAdminAccounts)
#include "tst_admin_accounts.moc"
