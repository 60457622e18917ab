// The frame's model as data: user records in, console label, role name, home kind, groups,
// entries and first pages out; the choice of the current entry, the school in effect and the
// stack key.
#include "clock.h"
#include "screen_fixture.h"
#include "screens/shell/shell_state.h"
#include "session.h"
#include "testkit.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using namespace korvid;
using korvid::test::Account;
using korvid::test::accountRecord;
using korvid::test::await;
using korvid::test::FakePlatform;

namespace {

// Turns an inline JSON literal into a Record for the fixtures below. Any parse error stops the
// whole run through qFatal with Qt's message, so a broken literal fails at once instead of quietly
// becoming an empty object that the tables would then treat as an account with no roles.
Record record(const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

// A real Session holding `user`, without a service behind it (adopt sends nothing).
struct Signed {
    // Members are built in declaration order, so the platform fake exists before api, session and
    // state and outlives them. Each later member is built from the one declared just before it, so
    // this order must not change.
    FakePlatform platform;
    Api api{QStringLiteral("http://127.0.0.1:9")};
    Session session{api};
    // All members are built before the constructor body runs, so the state already exists when
    // adopt runs. The assertions rely on it reflecting the adopted user afterwards.
    ShellState state{session};

    // await holds the constructor until adopt's result is ready, so every test starts with the
    // user already signed in.
    explicit Signed(const Record &user) { await(session.adopt(QStringLiteral("t"), user)); }
};

// "Title[key,key(badge)]|Title[]|…"
QString describe(const QList<detail::Group> &groups)
{
    QStringList parts;
    for (const detail::Group &group : groups) {
        QStringList keys;
        for (const detail::Item &entry : group.items) {
            // A zero badge is false here and prints the bare key. So "notifications" with no
            // parentheses means no unread count is shown.
            keys.append(entry.badge ? QStringLiteral("%1(%2)").arg(entry.key).arg(entry.badge)
                                    : entry.key);
        }
        parts.append(group.title + QLatin1Char('[') + keys.join(QLatin1Char(',')) +
                     QLatin1Char(']'));
    }
    return parts.join(QLatin1Char('|'));
}

// The kinds of account the screens are built for, as every screen test signs them in, and
// records of other shapes.
const Record learnerTwoSchools = accountRecord(Account::learner);
const Record guardian = accountRecord(Account::guardian);
const Record childProfile = accountRecord(Account::childProfile);
const Record teacher = accountRecord(Account::teacher);
const Record ownerWhoTeaches = accountRecord(Account::ownerWhoTeaches);
const Record superAdmin = accountRecord(Account::superAdmin);
const Record usersViewOnly = accountRecord(Account::supportViewer);
// One approved school without inst.learning and one pending school with it. The expected groups
// keep only calendar under Learning, so the other learning entries need an approved school that
// also grants inst.learning.
const Record learnerNoLearning = record(
    R"({"id":2,"name":"Chidi","roles":["learner"],"institutions":[
        {"type":"school","status":"approved","slug":"greenfield","permissions":[]},
        {"type":"school","status":"pending","slug":"sunrise","permissions":["inst.learning"]}]})");
// The organisation is pending, yet the table still expects a school:tutors entry. Home goes to the
// approved school, sunrise.
const Record ownerOfTwo = record(
    R"({"id":7,"name":"Kunle Bello","roles":["inst_owner"],"institutions":[
        {"type":"school","status":"approved","slug":"sunrise","name":"Sunrise",
         "permissions":["inst.dashboard"]},
        {"type":"organisation","status":"pending","slug":"tutors","name":"Tutors Ltd",
         "permissions":["inst.dashboard"]}]})");
// Holds a school-owner role plus platform permissions. The table expects the admin console and
// admin home to take precedence over the school, while the school still gets its own Schools
// group.
const Record adminWithSchool = record(
    R"({"id":8,"name":"Amaka Obi","roles":["inst_owner","support_admin"],
        "platform_permissions":["admin.dashboard","admin.users.view"],"institutions":[
        {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
         "permissions":["inst.dashboard"]}]})");
// admin.dashboard alone is expected to give the admin console and admin home, but an empty KORVID
// admin group.
const Record dashboardOnly = record(
    R"({"id":11,"name":"Zainab","roles":["verification_officer"],
        "platform_permissions":["admin.dashboard"]})");
// Role codes the shell does not know. The expected role name is the first code with underscores
// turned into spaces, and no extra groups appear.
const Record unknownRoles =
    record(R"({"id":12,"name":"Pat","roles":["head_of_year","exam_board_liaison"]})");
// No roles key at all. The role name is expected to be empty and only the Overview and Account
// groups remain.
const Record noRoles = record(R"({"id":13,"name":"Nobody"})");
const Record learnerAndGuardian = record(
    R"({"id":14,"name":"Both","roles":["learner","guardian"],
        "personal_permissions":["guardian.children"]})");
// Every list has the wrong JSON type. The expected result matches the no-roles case, so each
// mistyped field counts as absent rather than failing.
const Record mistyped = record(
    R"({"id":15,"name":"Odd","roles":"learner","platform_permissions":{"a":1},
        "institutions":"greenfield","personal_permissions":7})");
// Lists mixing numbers, booleans and strings. The role 7 is skipped so "teacher" names the role,
// the numeric slug does not prevent the learning entries, and the home kind stays learner.
const Record numericItems = record(R"({"id":16,"roles":[7,"teacher"],"institutions":[
        {"type":"school","status":"approved","slug":42,"permissions":[true,"inst.learning"]}]})");

} // namespace

// Each slot builds its own Signed, so no session or state is shared between tests. Only the clock
// override in refreshAndStackKey reaches outside one test, and it is reset at that test's end.
class TestShellState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tables_data();
    void tables();
    void roots_data();
    void roots();
    void unknownKeyFallsBackToHome();
    void schoolInEffectAndPicker();
    void calendarUsesEverySchool();
    void refreshAndStackKey();
    void selectCurrentEntryReturnsToFirstPage();
    void badgeFollowsUnread();
};

// One row per account shape. The user goes in; console label, role name, home kind and the group
// layout (in describe's format) come out.
void TestShellState::tables_data()
{
    QTest::addColumn<Record>("user");
    QTest::addColumn<QString>("console");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("homeKind");
    QTest::addColumn<QString>("groups");

    QTest::newRow("learner in two schools, 3 unread")
        << learnerTwoSchools << "LEARNING"
        << "Student"
        << "learner"
        << "Overview[home,notifications(3)]|Learning[assignments,exams,live,calendar]|"
           "Account[account]";
    QTest::newRow("learner without inst.learning")
        << learnerNoLearning << "LEARNING"
        << "Learner"
        << "learner"
        << "Overview[home,notifications]|Learning[calendar]|Account[account]";
    QTest::newRow("guardian")
        << guardian << "PARENT"
        << "Parent"
        << "learner"
        << "Overview[home,notifications(2)]|Family[children]|Account[account]";
    // A child profile is expected to see the learner console and Learning group rather than the
    // parent view, and its notifications carry no badge.
    QTest::newRow("guardian inside a child profile")
        << childProfile << "LEARNING"
        << "Student"
        << "learner"
        << "Overview[home,notifications]|Learning[assignments,exams,live,calendar]|"
           "Account[account]";
    // A teacher gets the teaching home kind but no Teaching group. In this table only the owner
    // who teaches gets Teaching[teaching].
    QTest::newRow("teacher") << teacher << "TEACHER"
                             << "Teacher"
                             << "teaching"
                             << "Overview[home,notifications]|Learning[calendar]|Account[account]";
    QTest::newRow("school owner who teaches")
        << ownerWhoTeaches << "SCHOOL CONSOLE"
        << "School owner"
        << "school:greenfield"
        << "Overview[home,notifications]|Teaching[teaching]|Learning[calendar]|Account[account]";
    QTest::newRow("owner of a school and an organisation")
        << ownerOfTwo << "SCHOOL CONSOLE"
        << "School owner"
        << "school:sunrise"
        << "Overview[home,notifications]|Schools[school:tutors]|Learning[calendar]|"
           "Account[account]";
    QTest::newRow("admin who also runs a school")
        << adminWithSchool << "ADMIN CONSOLE"
        << "Support"
        << "admin"
        << "Overview[home,notifications]|KORVID admin[admin.users]|Schools[school:greenfield]|"
           "Learning[calendar]|Account[account]";
    QTest::newRow("super admin") << superAdmin << "SUPER ADMIN CONSOLE"
                                 << "Super Admin"
                                 << "admin"
                                 << "Overview[home,notifications]|KORVID admin[admin.institutions,"
                                    "admin.professionals,admin.users,admin.audit]|Account[account]";
    // admin.users.view without admin.dashboard adds the admin group with Users, but the console
    // label and home kind stay those of a learner.
    QTest::newRow("admin.users.view only")
        << usersViewOnly << "LEARNING"
        << "Support"
        << "learner"
        << "Overview[home,notifications]|KORVID admin[admin.users]|Account[account]";
    QTest::newRow("admin.dashboard only")
        << dashboardOnly << "ADMIN CONSOLE"
        << "Verification"
        << "admin"
        << "Overview[home,notifications]|KORVID admin[]|Account[account]";
    QTest::newRow("unknown role codes") << unknownRoles << "LEARNING"
                                        << "head of year"
                                        << "learner"
                                        << "Overview[home,notifications]|Account[account]";
    QTest::newRow("no roles") << noRoles << "LEARNING"
                              << ""
                              << "learner"
                              << "Overview[home,notifications]|Account[account]";
    // With both roles, the guardian side is expected to win: parent console, Family group, and no
    // Learning group.
    QTest::newRow("learner and guardian")
        << learnerAndGuardian << "PARENT"
        << "Parent"
        << "learner"
        << "Overview[home,notifications]|Family[children]|Account[account]";
    QTest::newRow("mistyped lists") << mistyped << "LEARNING"
                                    << ""
                                    << "learner"
                                    << "Overview[home,notifications]|Account[account]";
    QTest::newRow("numbers and flags in lists")
        << numericItems << "LEARNING"
        << "Teacher"
        << "learner"
        << "Overview[home,notifications]|Learning[assignments,exams,live,calendar]|"
           "Account[account]";
}

// QTEST compares each value against the named column of the current row. _homeKind and _groups are
// the underscore accessors the shell exposes for these checks.
void TestShellState::tables()
{
    QFETCH(Record, user);
    Signed signedIn(user);
    const ShellState &state = signedIn.state;
    QTEST(state.consoleLabel(), "console");
    QTEST(state.roleName(), "role");
    QTEST(state._homeKind(), "homeKind");
    QTEST(describe(state._groups()), "groups");
}

// Each row gives an entry key and an optional slug; the root page and its school slug come out. A
// default QString in the slug column stands for no slug at all.
void TestShellState::roots_data()
{
    QTest::addColumn<Record>("user");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("slug");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("pageSlug");

    // The home key resolves by home kind: admin to admin.overview, a school home to school with
    // the owner's slug, teaching to teaching, and a learner to home.
    QTest::newRow("admin home") << superAdmin << "home" << QString() << "admin.overview"
                                << QString();
    QTest::newRow("school home") << ownerWhoTeaches << "home" << QString() << "school"
                                 << "greenfield";
    QTest::newRow("teaching home") << teacher << "home" << QString() << "teaching" << QString();
    QTest::newRow("learner home") << guardian << "home" << QString() << "home" << QString();
    QTest::newRow("school entry") << adminWithSchool << "school:greenfield" << QString() << "school"
                                  << "greenfield";
    QTest::newRow("teaching") << ownerWhoTeaches << "teaching" << QString() << "teaching"
                              << QString();
    QTest::newRow("institutions") << superAdmin << "admin.institutions" << QString()
                                  << "admin.institutions" << QString();
    QTest::newRow("professionals")
        << superAdmin << "admin.professionals" << QString() << "admin.professionals" << QString();
    QTest::newRow("users") << superAdmin << "admin.users" << QString() << "admin.users"
                           << QString();
    QTest::newRow("audit") << superAdmin << "admin.audit" << QString() << "admin.audit"
                           << QString();
    QTest::newRow("notifications")
        << guardian << "notifications" << QString() << "notifications" << QString();
    // School-scoped entries carry the given slug through to the root page unchanged.
    QTest::newRow("assignments") << learnerTwoSchools << "assignments"
                                 << "crestview"
                                 << "assignments"
                                 << "crestview";
    QTest::newRow("exams") << learnerTwoSchools << "exams"
                           << "greenfield"
                           << "exams"
                           << "greenfield";
    QTest::newRow("live") << learnerTwoSchools << "live"
                          << "greenfield"
                          << "live"
                          << "greenfield";
    QTest::newRow("calendar") << learnerTwoSchools << "calendar"
                              << "greenfield"
                              << "calendar"
                              << "greenfield";
    QTest::newRow("children") << guardian << "children" << QString() << "children" << QString();
    QTest::newRow("account") << guardian << "account" << QString() << "account" << QString();
    // Any key the table does not know resolves to the learner home page.
    QTest::newRow("any other") << superAdmin << "nonsense" << QString() << "home" << QString();
}

void TestShellState::roots()
{
    QFETCH(Record, user);
    QFETCH(QString, key);
    QFETCH(QString, slug);
    Signed signedIn(user);
    // Only a null QString becomes nullopt; an empty but non-null string would be passed on as a
    // real slug.
    const RootPage root =
        signedIn.state._root(key, slug.isNull() ? std::nullopt : std::optional<QString>(slug));
    QTEST(root.page, "page");
    QTEST(root.schoolSlug, "pageSlug");
}

// go stores the key as given and emits changed once. Building the frame then finds the teacher has
// no children entry, falls back to home, and rewrites pageKey without signalling again.
void TestShellState::unknownKeyFallsBackToHome()
{
    Signed signedIn(teacher);
    ShellState &state = signedIn.state;
    QSignalSpy changed(&state, &ShellState::changed);
    state.go(QStringLiteral("children"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.pageKey(), QStringLiteral("children")); // until the next build
    // The fallback happens inside frame(), which is why pageKey still reads children just before
    // this call.
    const ShellFrame frame = state.frame();
    QCOMPARE(frame.current.key, QStringLiteral("home"));
    QCOMPARE(state.pageKey(), QStringLiteral("home"));
    // The stack key joins the entry key, the slug in effect (empty here) and the refresh count:
    // "home" + "" + 0 gives "home::0".
    QCOMPARE(frame.stackKey, QStringLiteral("home::0"));
    QCOMPARE(changed.count(), 1); // silently: no further rebuild
}

void TestShellState::schoolInEffectAndPicker()
{
    Signed signedIn(learnerTwoSchools);
    ShellState &state = signedIn.state;

    ShellFrame frame = state.frame();
    QCOMPARE(frame.current.key, QStringLiteral("home"));
    // Home is not scoped to a school, so no slug is in effect and no picker is offered.
    QVERIFY(!frame.slug); // not school-scoped
    QVERIFY(frame.pickerSchools.isEmpty());

    state.go(QStringLiteral("assignments"));
    frame = state.frame();
    // With no slug chosen, assignments default to the first learning school, and the picker lists
    // both learning schools.
    QCOMPARE(frame.slug, std::optional<QString>(QStringLiteral("greenfield")));
    QCOMPARE(frame.stackKey, QStringLiteral("assignments:greenfield:0"));
    QCOMPARE(frame.pickerSchools.size(), 2);
    QVERIFY(!frame.notInSchool);

    state.pickSchool(QStringLiteral("crestview"));
    frame = state.frame();
    QCOMPARE(frame.stackKey, QStringLiteral("assignments:crestview:0"));

    // A slug no learning school has falls back to the first one.
    state.go(QStringLiteral("exams"), QStringLiteral("elsewhere"));
    frame = state.frame();
    QCOMPARE(state.chosenSlug(), std::optional<QString>(QStringLiteral("elsewhere")));
    QCOMPARE(frame.slug, std::optional<QString>(QStringLiteral("greenfield")));

    // One school: no picker.
    Signed child(childProfile);
    child.state.go(QStringLiteral("live"));
    frame = child.state.frame();
    QCOMPARE(frame.slug, std::optional<QString>(QStringLiteral("greenfield")));
    QVERIFY(frame.pickerSchools.isEmpty());
}

// The calendar counts approved schools with or without learning, which gives two here; the pending
// school is left out.
void TestShellState::calendarUsesEverySchool()
{
    // Greenfield has learning, Crestview is approved without it.
    Signed signedIn(record(R"({"id":1,"institutions":[
        {"type":"school","status":"approved","slug":"greenfield","permissions":["inst.learning"]},
        {"type":"school","status":"approved","slug":"crestview","permissions":[]},
        {"type":"school","status":"pending","slug":"sunrise","permissions":["inst.learning"]}]})"));
    ShellState &state = signedIn.state;
    state.go(QStringLiteral("calendar"), QStringLiteral("crestview"));
    ShellFrame frame = state.frame();
    QCOMPARE(frame.slug, std::optional<QString>(QStringLiteral("crestview")));
    QCOMPARE(frame.pickerSchools.size(), 2);

    // The calendar's choice is no learning school: assignments use the first learning one.
    state.go(QStringLiteral("assignments"));
    frame = state.frame();
    QCOMPARE(frame.slug, std::optional<QString>(QStringLiteral("greenfield")));
    QVERIFY(frame.pickerSchools.isEmpty());
    QCOMPARE(state.slug(), std::optional<QString>(QStringLiteral("greenfield")));
}

void TestShellState::refreshAndStackKey()
{
    const QDateTime t0(QDate(2024, 3, 4), QTime(9, 5, 3));
    // clock::setNow pins the time the shell reads, so refreshedAt can be compared exactly.
    clock::setNow(t0);
    Signed signedIn(learnerTwoSchools);
    ShellState &state = signedIn.state;
    QCOMPARE(state.refreshedAt(), t0);
    QCOMPARE(state.refreshCount(), 0);

    // Seventy seconds later; refresh must take this new time, not keep the sign-in time.
    clock::setNow(t0.addSecs(70));
    QSignalSpy changed(&state, &ShellState::changed);
    state.refresh();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.refreshCount(), 1);
    QCOMPARE(state.refreshedAt(), t0.addSecs(70));
    // The refresh count ends the stack key, so each refresh gives the page stack a new key:
    // "home::1".
    QCOMPARE(state.frame().stackKey, QStringLiteral("home::1"));
    // Passing nullopt clears the override so later tests read the real clock.
    clock::setNow(std::nullopt);
}

void TestShellState::selectCurrentEntryReturnsToFirstPage()
{
    Signed signedIn(guardian);
    ShellState &state = signedIn.state;
    QSignalSpy changed(&state, &ShellState::changed);
    QSignalSpy reselected(&state, &ShellState::reselected);
    // Selecting the entry already shown emits reselected only, which is how the shell returns to
    // that entry's first page without a rebuild.
    state.select(QStringLiteral("home"));
    QCOMPARE(reselected.count(), 1);
    QCOMPARE(changed.count(), 0);
    // Selecting a different entry emits changed instead, and the frame's current entry then
    // carries that entry's label.
    state.select(QStringLiteral("children"));
    QCOMPARE(reselected.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(state.frame().current.label, QStringLiteral("Children"));
}

void TestShellState::badgeFollowsUnread()
{
    Signed signedIn(guardian);
    signedIn.session.setUnread(0);
    // Twenty-eight characters is exactly "Overview[home,notifications]", so this checks that an
    // unread count of zero leaves notifications without a badge.
    QCOMPARE(describe(signedIn.state._groups()).left(28),
             QStringLiteral("Overview[home,notifications]"));
    signedIn.session.setUnread(1);
    // The second item of the first group is notifications. Its badge follows the session's unread
    // count with no explicit refresh.
    QCOMPARE(signedIn.state._groups().first().items.at(1).badge, 1);
}

// Runs every private slot under a Qt application. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestShellState)
#include "tst_shell_state.moc"
