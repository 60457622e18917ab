// The assignment list, the assignment page and the hand-in form, driven through their real
// widgets against a loopback server: the split into sections, pills and facts, the closed and
// deadline wording, the multipart request on the wire, the notices and the field errors, and
// pages that go while their request is held back.
#include "api.h"
#include "fake_server.h"
#include "screen_fixture.h"
#include "screens/assignments.h"
#include "screens/assignments/file_chips.h"
#include "screens/assignments/hand_in_form.h"
#include "session.h"
#include "standin_process.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/navigation.h"
#include "ui/pill.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace korvid;
using korvid::test::FakeServer;
using namespace Qt::StringLiterals;

namespace {

const char *const listPath = "/api/v1/schools/greenfield/assignments";
const char *const detailPath = "/api/v1/schools/greenfield/assignments/7";
const char *const submitPath = "/api/v1/schools/greenfield/assignments/7/submit";

// Serializes without whitespace. Arrays go through their own branch; every other value goes
// through toObject(), so a null, string or number becomes an empty object and serializes as "{}".
QByteArray json(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// What the service answers at one address.
struct Answer {
    // A default-built Answer is a 200 with an empty body. The tests always set a body before a
    // route can use one.
    int status = 200;
    QByteArray body;
};

// Wraps a payload in the service's success envelope. For example, ok(QJsonArray{}) gives status
// 200 with the body {"data":[]}, which is the empty list that init() sets up.
Answer ok(const QJsonValue &data)
{
    return {200, "{\"data\":" + json(data) + "}"};
}

// Builds one list row titled "Task <id>", so listed(3, ...) is "Task 3". The members of `extra`
// are inserted last and replace keys of the same name, which is how row 5 in
// listSplitsAndShowsRows gets a null class.
QJsonObject listed(int id, const QString &state, const QString &label, QJsonObject extra = {})
{
    QJsonObject record{{u"id"_s, id},         {u"title"_s, u"Task %1"_s.arg(id)},
                       {u"class"_s, u"7B"_s}, {u"subject"_s, u"Science"_s},
                       {u"state"_s, state},   {u"state_label"_s, label}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// The url points at the /api/v1/files/<id> route in serve(), which answers with the text "file
// <id>". For id 1 that is the "file 1" checked after a download.
QJsonObject fileJson(int id, const QString &name, int size)
{
    return {{u"id"_s, id},
            {u"name"_s, name},
            {u"size"_s, size},
            {u"url"_s, u"/api/v1/files/%1"_s.arg(id)}};
}

// An open assignment without a hand-in; `extra` members replace or add to it.
QJsonObject assignment(QJsonObject extra = {})
{
    // The defaults give the texts the tests expect. The due date shows as "Due Fri 10 Jan 2031,
    // 9:00 am". The one attachment of 38298 bytes shows as "37 KB", since 38298 / 1024 is about
    // 37.4.
    QJsonObject record{{u"id"_s, 7},
                       {u"title"_s, u"Plant cells"_s},
                       {u"instructions"_s, u"Label the parts of the cell."_s},
                       {u"due_at"_s, u"2031-01-10T09:00:00"_s},
                       {u"max_score"_s, 20},
                       {u"allow_late"_s, false},
                       {u"open"_s, true},
                       {u"status"_s, u"published"_s},
                       {u"files"_s, QJsonArray{fileJson(1, u"cell.pdf"_s, 38298)}},
                       {u"submission_type"_s, u"both"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

QJsonObject submission(QJsonObject extra = {})
{
    // The defaults are a first, on-time, unmarked hand-in with no feedback that can still be
    // changed. In yourWork these values show no pills at all.
    QJsonObject record{{u"submitted_at"_s, u"2031-01-08T15:05:00"_s},
                       {u"late"_s, false},
                       {u"revision"_s, 1},
                       {u"marked"_s, false},
                       {u"body"_s, u"My first answer"_s},
                       {u"files"_s, QJsonArray{}},
                       {u"feedback"_s, u""_s},
                       {u"can_change"_s, true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Gathers the texts of labels in findChildren order. Visibility is judged against the window, not
// the screen, so labels in hidden sections are left out even before the window is exposed.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    }
    return texts;
}

// The text parts and the file parts of a multipart request, in the order received per name.
struct Multipart {
    // Keyed by part name in a QMap, so a repeated name keeps only one value and comparisons ignore
    // the order the text parts were sent in. The order of removals is carried by the
    // remove_file[i] indexes instead.
    QMap<QString, QString> fields;
    QList<std::pair<QString, QByteArray>> work; // file name, bytes
};

Multipart multipart(const FakeServer::Seen &seen)
{
    Multipart out;
    // Only parts named "work[]" count as uploaded files. Every other part is read as a text field
    // whose value is the part's content.
    for (const auto &[name, part] : seen.files) {
        if (name == "work[]")
            out.work.append(
                {QString::fromStdString(part.filename), QByteArray::fromStdString(part.content)});
        else
            out.fields.insert(QString::fromStdString(name), QString::fromStdString(part.content));
    }
    return out;
}

} // namespace

// Drives the real pages through a fresh ScreenFixture per test function and data row. Its server
// handlers answer from m_list, m_detail and m_submit, which a test sets before acting or swaps
// under m_mutex while the server is running.
class TestAssignments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void tones_data();
    void tones();

    void listSplitsAndShowsRows();
    void emptyListShowsBothEmptyTexts();
    void failedListShowsErrorPanel();
    void rowOpensDetailAndListReloadsOnClose();
    void listClosedWhileLoading();

    void facts_data();
    void facts();
    void yourWork_data();
    void yourWork();
    void closedOrDeadlineWording_data();
    void closedOrDeadlineWording();
    void attachmentChipDownloadsAndOpens();
    void focusLookOnlyFromTheKeyboard();
    void detailClosedWhileLoading_data();
    void detailClosedWhileLoading();
    void downloadOutlivesThePage();

    void handInSendsTextAndFiles();
    void removeKeepRemoveOrder();
    void fileTypeStillSendsBody();
    void textTypeHasNoFiles();
    void answerFieldIs6To18LinesHigh();
    void notices_data();
    void notices();
    void fieldErrorsShownOnce();
    void errorWithoutFieldsKeepsEverything();
    void handInClosedWhileSending();
    void handInShowsItsUploadProgress();

    void demoRoadEndToEnd();

private:
    // Serves the list and the detail (both may be replaced by a test) and records hand-ins.
    // Every answer passes the server's gate.
    void serve();
    // Builds the list for school "greenfield", shows it at 1000 by 900 and returns only once its
    // loader is ready.
    AssignmentsPage *showList();
    AssignmentPage *showDetail();
    HandInForm *form();
    QString noticeText() const;
    // Looks a widget up by object name anywhere in the fixture's window. It returns the fixture's
    // result, null included, unchanged.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_fx->find<T>(name);
    }

    // Owns the session, the loopback server, the window and the platform seams. Resetting it tears
    // all of these down, which is why cleanup() and demoRoadEndToEnd reset it.
    std::unique_ptr<test::ScreenFixture> m_fx;

    std::mutex m_mutex; // the answers are read on the server's thread
    // Read by the server thread on each request. Tests that change an answer after a request may
    // already be on its way take m_mutex first.
    Answer m_list;
    Answer m_detail;
    Answer m_submit;
};

// QtTest calls this before each test function and each data row, so every case starts with an
// empty list, the open assignment and a first-time, on-time hand-in answer. It also gets a freshly
// built server.
void TestAssignments::init()
{
    m_fx = std::make_unique<test::ScreenFixture>(test::Account::learner);
    m_list = ok(QJsonArray{});
    m_detail = ok(assignment());
    // With late and resubmitted both false, the hand-in notice is "Handed in. Well done.", as
    // notices_data lists.
    m_submit = {200, R"({"data":{"late":false,"resubmitted":false}})"};
    serve();
}

void TestAssignments::cleanup()
{
    // Destroying the fixture here stops its server and closes its windows before the next case
    // builds new ones. fileTypeStillSendsBody calls cleanup() and init() itself to start over in
    // the middle of a test.
    m_fx.reset();
}

void TestAssignments::serve()
{
    FakeServer &server = m_fx->server;
    // Passes the gate before taking the lock. A request held at a closed gate therefore never
    // keeps m_mutex locked, so the test thread can still change answers while a request is held.
    auto answer = [this, &server](const Answer &of, httplib::Response &res) {
        server.gate.pass();
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, of.status, of.body);
    };
    // The handlers capture `this` and the fixture's server by reference. They are only valid while
    // the current fixture lives, so they are registered again by each init().
    server.http().Get(listPath, [this, answer](const httplib::Request &, httplib::Response &res) {
        answer(m_list, res);
    });
    server.http().Get(detailPath, [this, answer](const httplib::Request &, httplib::Response &res) {
        answer(m_detail, res);
    });
    server.http().Post(submitPath,
                       [this, answer](const httplib::Request &, httplib::Response &res) {
                           answer(m_submit, res);
                       });
    // The digits captured from the path become the body, for example "file 1" for /api/v1/files/1.
    // This route also passes the gate, so a download can be held like any other request.
    server.http().Get(R"(/api/v1/files/(\d+))",
                      [&server](const httplib::Request &req, httplib::Response &res) {
                          server.gate.pass();
                          res.set_content("file " + req.matches[1].str(), "application/pdf");
                      });
}

AssignmentsPage *TestAssignments::showList()
{
    auto *page = new AssignmentsPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, {1000, 900});
    // The QTRY macros return from the enclosing function when they fail. Wrapping the check in a
    // lambda that returns nothing lets this function, which returns a pointer, still use it.
    [&] { QTRY_COMPARE(page->loader()->state(), Loader::State::ready); }();
    return page;
}

AssignmentPage *TestAssignments::showDetail()
{
    // Opening from the list means the server sees the list request first and the detail request
    // second. The counts in several tests rely on that order.
    AssignmentsPage *list = showList();
    list->open(7);
    auto *page = find<AssignmentPage>(u"assignment-page"_s);
    // The list may not have pushed a page, for example if open() refuses. In that case callers get
    // null rather than a crash in the wait below.
    if (!page)
        return nullptr;
    [&] { QTRY_COMPARE(page->loader()->state(), Loader::State::ready); }();
    return page;
}

HandInForm *TestAssignments::form()
{
    // A form that exists but is hidden counts as absent. This lets tests compare form() != nullptr
    // with whether the hand-in form should be offered.
    auto *found = find<HandInForm>(u"hand-in-form"_s);
    return found && found->isVisibleTo(m_fx->window.get()) ? found : nullptr;
}

QString TestAssignments::noticeText() const
{
    // Gives an empty string whenever the toast or its text label is missing or the toast is
    // hidden. The tests read "no notice" as an empty string.
    auto *notice = find(u"toast"_s);
    auto *text = find<QLabel>(u"toast-text"_s);
    return notice && text && notice->isVisible() ? text->text() : QString();
}

// ---- list --------------------------------------------------------------------------------

void TestAssignments::tones_data()
{
    // The match is on the exact state text. "Graded" with a capital letter, an unknown state and
    // an empty state all give the neutral tone, while "submitted" and "late" share the info tone.
    QTest::addColumn<QString>("state");
    QTest::addColumn<PillTone>("tone");
    QTest::newRow("graded") << u"graded"_s << PillTone::good;
    QTest::newRow("submitted") << u"submitted"_s << PillTone::info;
    QTest::newRow("late") << u"late"_s << PillTone::info;
    QTest::newRow("missing") << u"missing"_s << PillTone::bad;
    QTest::newRow("due") << u"due"_s << PillTone::warn;
    QTest::newRow("unknown") << u"excused"_s << PillTone::neutral;
    QTest::newRow("case matters") << u"Graded"_s << PillTone::neutral;
    QTest::newRow("empty") << QString() << PillTone::neutral;
}

void TestAssignments::tones()
{
    QFETCH(QString, state);
    QFETCH(PillTone, tone);
    QCOMPARE(stateTone(state), tone);
}

void TestAssignments::listSplitsAndShowsRows()
{
    // Rows 3, 4 and 6 share the state "missing", but only row 4, labelled "Overdue", lands in To
    // do. Rows labelled "Missing" or a lowercase "overdue" go to the past section, so the split
    // depends on the label and not on the state alone.
    m_list = ok(QJsonArray{
        listed(1, u"graded"_s, u"Marked"_s, {{u"score"_s, u"18/20"_s}}),
        listed(2, u"due"_s, u"Due"_s, {{u"due_at"_s, u"2031-01-10T09:00:00"_s}}),
        listed(3, u"missing"_s, u"Missing"_s),
        listed(4, u"missing"_s, u"Overdue"_s),
        listed(5, u"excused"_s, u"Excused"_s, {{u"class"_s, QJsonValue::Null}}),
        listed(6, u"missing"_s, u"overdue"_s),
        listed(7, u"due"_s, u"Due"_s),
    });
    showList();
    auto ids = [&](const QString &section) {
        QList<qint64> out;
        for (QWidget *row : find(section)->findChildren<QWidget *>(u"assignment-row"_s))
            out << row->property("assignmentId").toLongLong();
        return out;
    };
    // Rows keep the order the service sent them in within each section.
    QCOMPARE(ids(u"assignments-todo"_s), (QList<qint64>{2, 4, 7}));
    QCOMPARE(ids(u"assignments-past"_s), (QList<qint64>{1, 3, 5, 6}));

    QMap<qint64, QWidget *> rows;
    for (QWidget *row : m_fx->window->findChildren<QWidget *>(u"assignment-row"_s))
        rows.insert(row->property("assignmentId").toLongLong(), row);
    // Rows are indexed by their assignmentId property, so each pill check reaches the row of that
    // id whichever section holds it.
    auto pill = [&](qint64 id) { return rows[id]->findChild<Pill *>(u"row-pill"_s); };
    QCOMPARE(pill(1)->label(), u"Marked"_s);
    QCOMPARE(pill(1)->tone(), PillTone::good);
    // Row 4 sits under To do but its pill is bad. The tone follows the state, not the section.
    QCOMPARE(pill(4)->tone(), PillTone::bad);
    QCOMPARE(pill(5)->label(), u"Excused"_s);
    QCOMPARE(pill(5)->tone(), PillTone::neutral);
    QCOMPARE(pill(2)->tone(), PillTone::warn);

    // Score only where the member is present.
    QCOMPARE(rows[1]->findChild<QLabel *>(u"row-score"_s)->text(), u"18/20"_s);
    // With no score member, no score label is created at all, not just an empty one.
    QVERIFY(!rows[2]->findChild<QLabel *>(u"row-score"_s));
    // Subtitle: the facts present, joined with " · ".
    QCOMPARE(rows[2]->findChild<ElidedLabel *>(u"row-subtitle"_s)->text(),
             u"7B · Science · Due Fri 10 Jan 2031, 9:00 am"_s);
    // Row 5 has a null class and no due date, so only the subject is left and no separator
    // appears.
    QCOMPARE(rows[5]->findChild<ElidedLabel *>(u"row-subtitle"_s)->text(), u"Science"_s);

    const QStringList texts = labelTexts(m_fx->window.get());
    QVERIFY(texts.contains(u"Assignments"_s));
    QVERIFY(texts.contains(u"Work set by your teachers."_s));
    QVERIFY(texts.contains(u"To do"_s));
    QVERIFY(texts.contains(u"Handed in and past"_s));
}

void TestAssignments::emptyListShowsBothEmptyTexts()
{
    showList();
    QCOMPARE(find(u"assignments-todo"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"Nothing to do right now."_s);
    QCOMPARE(find(u"assignments-past"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"Nothing yet."_s);
    // This checks that the list's only request went to the school's assignments path.
    QCOMPARE(m_fx->server.requests().first().path, std::string(listPath));
}

void TestAssignments::failedListShowsErrorPanel()
{
    // The loader's error message is expected to be the error.message text from the envelope,
    // whatever the status code.
    m_list = {403, R"({"error":{"code":"forbidden","message":"You are not in this school."}})"};
    auto *page = new AssignmentsPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    QCOMPARE(page->loader()->errorMessage(), u"You are not in this school."_s);
}

void TestAssignments::rowOpensDetailAndListReloadsOnClose()
{
    m_list = ok(QJsonArray{listed(7, u"due"_s, u"Due"_s)});
    showList();
    // Waits for the list request so that the click below is measured against a count of one.
    QTRY_COMPARE(m_fx->server.count(), 1);
    auto *row = find(u"assignment-row"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    // Clicking a row pushes the assignment page onto the stack, so the depth becomes 2.
    QCOMPARE(m_fx->stack()->depth(), 2);
    auto *page = find<AssignmentPage>(u"assignment-page"_s);
    QVERIFY(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTRY_COMPARE(m_fx->server.count(), 2);
    QCOMPARE(m_fx->server.requests()[1].path, std::string(detailPath));
    auto *bar = find(u"app-bar"_s);
    // The app bar shows the page title "Assignment", not the assignment's own title.
    QVERIFY(labelTexts(bar).contains(u"Assignment"_s));

    // The hand-in moved it: back on the list it is under "Handed in and past".
    {
        // The lock is needed because the detail page is loaded and the server may read m_list at
        // any time from its own thread.
        std::lock_guard lock(m_mutex);
        m_list = ok(QJsonArray{listed(7, u"submitted"_s, u"Handed in"_s)});
    }
    // Popping back to the list makes it fetch again. That fetch is the third request, and it now
    // finds row 7 handed in.
    m_fx->stack()->pop();
    QTRY_COMPARE(m_fx->server.count(), 3);
    QCOMPARE(m_fx->server.requests()[2].path, std::string(listPath));
    // find() is checked for null first because the sections may be rebuilt while the reload is
    // still under way.
    QTRY_VERIFY(find(u"assignments-past"_s) &&
                find(u"assignments-past"_s)->findChild<QWidget *>(u"assignment-row"_s));
}

// The page goes while its list is on the way: the answer comes for nobody.
void TestAssignments::listClosedWhileLoading()
{
    m_list = ok(QJsonArray{listed(7, u"due"_s, u"Due"_s)});
    // With the gate closed, the list request reaches the server and waits there. waitUntilHeld(1)
    // confirms it has arrived before the page is closed.
    m_fx->server.gate.close();
    auto *page = new AssignmentsPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(page->loader()->state(), Loader::State::loading);
    m_fx->closePage();
    m_fx->server.gate.open();
    // A zero in-flight count means the held answer has come back to the client. settle() then lets
    // any queued work run before the checks.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QVERIFY(!find(u"assignment-row"_s));
    // A single request shows that the closed page neither retried nor asked again.
    QCOMPARE(m_fx->server.count(), 1);
}

// ---- detail ------------------------------------------------------------------------------

void TestAssignments::facts_data()
{
    // Facts join with " · ". For max_score, 0 still shows "Out of 0" while null drops the fact,
    // and the string "15" is accepted like a number. A null due_at gives "No deadline", and "Late
    // work accepted" appears only when allow_late is true.
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("all") << QJsonObject{{u"allow_late"_s, true}}
                         << u"Due Fri 10 Jan 2031, 9:00 am · Out of 20 · Late work accepted"_s;
    QTest::newRow("max score 0") << QJsonObject{{u"max_score"_s, 0}}
                                 << u"Due Fri 10 Jan 2031, 9:00 am · Out of 0"_s;
    QTest::newRow("max score null")
        << QJsonObject{{u"max_score"_s, QJsonValue::Null}} << u"Due Fri 10 Jan 2031, 9:00 am"_s;
    QTest::newRow("no deadline") << QJsonObject{{u"due_at"_s, QJsonValue::Null},
                                                {u"max_score"_s, u"15"_s}}
                                 << u"No deadline · Out of 15"_s;
}

void TestAssignments::facts()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, subtitle);
    // This is set before any request is made, so no lock is taken. The same holds in the other
    // data-driven detail tests.
    m_detail = ok(assignment(members));
    showDetail();
    const QStringList texts = labelTexts(find(u"assignment-title"_s));
    // The title block holds exactly two visible labels, the title and the facts line, in that
    // order.
    QCOMPARE(texts, (QStringList{u"Plant cells"_s, subtitle}));
}

void TestAssignments::yourWork_data()
{
    QTest::addColumn<QJsonObject>("sub");
    // A version pill appears only from revision 2 on, and the late pill comes before it. A marked
    // hand-in with a null score shows the marked pill and the pending line instead of a mark line.
    QTest::addColumn<QStringList>("pills"); // object names of the pills shown
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("mark"); // "" when no mark line
    QTest::addColumn<bool>("pending"); // the marked-but-unreleased line
    QTest::newRow("first hand-in")
        << submission() << QStringList{} << QString() << QString() << false;
    QTest::newRow("revision 3, late")
        << submission({{u"revision"_s, 3}, {u"late"_s, true}})
        << QStringList{u"pill-late"_s, u"pill-version"_s} << u"Version 3"_s << QString() << false;
    QTest::newRow("revision 2, marked with score")
        << submission({{u"revision"_s, 2},
                       {u"marked"_s, true},
                       {u"score"_s, u"18/20"_s},
                       {u"feedback"_s, u"Well labelled."_s}})
        << QStringList{u"pill-version"_s, u"pill-marked"_s} << u"Version 2"_s << u"Mark: 18/20"_s
        << false;
    QTest::newRow("marked, not released")
        << submission({{u"marked"_s, true}, {u"score"_s, QJsonValue::Null}})
        << QStringList{u"pill-marked"_s} << QString() << QString() << true;
}

void TestAssignments::yourWork()
{
    QFETCH(QJsonObject, sub);
    QFETCH(QStringList, pills);
    QFETCH(QString, version);
    QFETCH(QString, mark);
    QFETCH(bool, pending);
    m_detail = ok(assignment({{u"submission"_s, sub}}));
    showDetail();
    QWidget *work = find(u"your-work"_s);
    QVERIFY(work);
    QStringList shown;
    // findChildren returns pills in creation order, so this compares their order as well as which
    // ones are shown.
    for (const Pill *pill : work->findChildren<Pill *>())
        shown << pill->objectName();
    QCOMPARE(shown, pills);
    if (!version.isEmpty()) {
        auto *pill = work->findChild<Pill *>(u"pill-version"_s);
        QCOMPARE(pill->label(), version);
        QCOMPARE(pill->tone(), PillTone::neutral);
    }
    const QStringList texts = labelTexts(work);
    // The submitted_at value 2031-01-08T15:05:00 is expected as "Wed 8 Jan 2031, 3:05 pm".
    QVERIFY(texts.contains(u"Handed in Wed 8 Jan 2031, 3:05 pm"_s));
    QVERIFY(texts.contains(u"My first answer"_s));
    auto *markLabel = work->findChild<QLabel *>(u"mark"_s);
    // A missing mark label compares as an empty string, which matches the rows that have no mark
    // line.
    QCOMPARE(markLabel ? markLabel->text() : QString(), mark);
    QCOMPARE(work->findChild<QLabel *>(u"mark-pending"_s) != nullptr, pending);
    if (pending) {
        QCOMPARE(work->findChild<QLabel *>(u"mark-pending"_s)->text(),
                 u"Your teacher has marked this. The mark will show when it is released."_s);
    }
    QCOMPARE(texts.contains(u"Teacher feedback"_s), !s(sub, "feedback"_L1).isEmpty());
    // Open and changeable: the form follows, titled for a change.
    QVERIFY(form());
    QVERIFY(labelTexts(form()).contains(u"Change your work"_s));
    // An existing hand-in changes the button to "Hand in changes". Without one it reads "Hand in",
    // as handInSendsTextAndFiles shows.
    QCOMPARE(find<QPushButton>(u"hand-in"_s)->text(), u"Hand in changes"_s);
}

void TestAssignments::closedOrDeadlineWording_data()
{
    // With open false, the status decides the wording: "closed" blames the teacher and anything
    // else blames the deadline. A hand-in that can no longer change hides both the note and the
    // form, even while the assignment is open.
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("note"); // "" when there is no "Hand in" section
    QTest::addColumn<bool>("hasForm");
    QTest::newRow("closed by the teacher")
        << QJsonObject{{u"open"_s, false}, {u"status"_s, u"closed"_s}}
        << u"Your teacher has closed this assignment."_s << false;
    QTest::newRow("deadline passed")
        << QJsonObject{{u"open"_s, false}}
        << u"The deadline has passed and late work is not accepted."_s << false;
    QTest::newRow("handed in, cannot change")
        << QJsonObject{{u"open"_s, false},
                       {u"status"_s, u"closed"_s},
                       {u"submission"_s, submission({{u"can_change"_s, false}})}}
        << QString() << false;
    QTest::newRow("open but locked")
        << QJsonObject{{u"submission"_s, submission({{u"can_change"_s, false}})}} << QString()
        << false;
    QTest::newRow("open") << QJsonObject{} << QString() << true;
}

void TestAssignments::closedOrDeadlineWording()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, note);
    QFETCH(bool, hasForm);
    m_detail = ok(assignment(members));
    showDetail();
    auto *noteLabel = find<QLabel>(u"closed-note"_s);
    QCOMPARE(noteLabel ? noteLabel->text() : QString(), note);
    if (!note.isEmpty())
        QVERIFY(labelTexts(find(u"hand-in"_s)).contains(u"Hand in"_s));
    // form() treats a hidden form as absent, so this covers both a form never built and one kept
    // hidden.
    QCOMPARE(form() != nullptr, hasForm);
    if (hasForm)
        QVERIFY(labelTexts(form()).contains(u"Hand in your work"_s));
}

void TestAssignments::attachmentChipDownloadsAndOpens()
{
    showDetail();
    auto *chips = find(u"instructions"_s)->findChild<FileChips *>();
    QVERIFY(chips);
    QCOMPARE(chips->chips().size(), 1);
    assignments::Chip *chip = chips->chips().first();
    // 38298 bytes is shown as 37 KB. The chip's delete control is hidden because instruction files
    // cannot be removed.
    QCOMPARE(chip->label(), u"cell.pdf (37 KB)"_s);
    QVERIFY(!chip->deleteControl()->isVisible()); // read-only
    QTest::mouseClick(chip, Qt::LeftButton);
    const QString saved = m_fx->platform.dir.path() + u"/Downloads/cell.pdf"_s;
    QTRY_COMPARE(m_fx->platform.opener->files, QStringList{saved});
    // The notice shows the path with the platform's native separators.
    QTRY_COMPARE(noticeText(), u"Saved to "_s + QDir::toNativeSeparators(saved));
}

// The list's rows and the page's attachment chips: a mouse press gives them the focus without
// the focus ring; Tab gives the ring (brand blue, the focus colour).
void TestAssignments::focusLookOnlyFromTheKeyboard()
{
    // Renders the widget off-screen over white and samples its four leftmost pixels at mid-height.
    // It counts the ring as shown when the red, green and blue distances from the focus colour add
    // up to less than 60.
    auto ringShown = [](QWidget *w) {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor blue = QColor::fromRgba(0xFF1D47B0);
        for (int x = 0; x < 4; ++x) { // the ring's left side
            const QColor c = image.pixelColor(x, w->height() / 2);
            if (qAbs(c.red() - blue.red()) + qAbs(c.green() - blue.green()) +
                    qAbs(c.blue() - blue.blue()) <
                60)
                return true;
        }
        return false;
    };
    // Only presses. The focus must come from the press itself, before any release.
    auto pressAndLeave = [](QWidget *w) {
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(10, w->height() / 2));
        QVERIFY(w->hasFocus());
    };
    auto releaseOutside = [](QWidget *w) {
        // Releasing away from the widget means no click fires, so no page opens and no download
        // starts. That is why the depth stays 1 and the opener stays empty.
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(-20, -20)); // no click
    };

    m_list = ok(QJsonArray{listed(7, u"due"_s, u"Due"_s), listed(8, u"due"_s, u"Due"_s)});
    m_detail = ok(assignment({{u"files"_s, QJsonArray{fileJson(1, u"cell.pdf"_s, 38298),
                                                      fileJson(2, u"leaf.pdf"_s, 1200)}}}));
    showList();
    m_fx->window->activateWindow();
    // Key events and focus need an active window, so the test waits until the window manager has
    // activated it.
    QVERIFY(QTest::qWaitForWindowActive(m_fx->window.get()));
    const auto rows = m_fx->window->findChildren<QWidget *>(u"assignment-row"_s);
    QCOMPARE(rows.size(), 2);
    pressAndLeave(rows[0]);
    QVERIFY(!ringShown(rows[0]));
    releaseOutside(rows[0]);
    QVERIFY(!ringShown(rows[0]));
    QCOMPARE(m_fx->stack()->depth(), 1);
    // Tab moves the focus from the first row to the second. The ring must then show on the second
    // row and leave the first.
    QTest::keyClick(rows[0], Qt::Key_Tab);
    QTRY_VERIFY(rows[1]->hasFocus());
    QVERIFY(ringShown(rows[1]));
    QVERIFY(!ringShown(rows[0]));

    // The root of the stack is the list page. It opens assignment 7 directly, so no earlier mouse
    // click is involved.
    static_cast<AssignmentsPage *>(m_fx->stack()->root())->open(7);
    auto *page = find<AssignmentPage>(u"assignment-page"_s);
    QVERIFY(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const auto chips = find(u"instructions"_s)->findChild<FileChips *>()->chips();
    QCOMPARE(chips.size(), 2);
    // The chips are laid out after the page loads, so the test waits until they can receive the
    // press.
    QTRY_VERIFY(chips[0]->isVisible());
    pressAndLeave(chips[0]);
    QVERIFY(!ringShown(chips[0]));
    releaseOutside(chips[0]);
    QVERIFY(!ringShown(chips[0]));
    QTest::keyClick(chips[0], Qt::Key_Tab);
    QTRY_VERIFY(chips[1]->hasFocus());
    QVERIFY(ringShown(chips[1]));
    QVERIFY(!ringShown(chips[0]));
    QVERIFY(m_fx->platform.opener->files.isEmpty()); // nothing was downloaded
}

void TestAssignments::detailClosedWhileLoading_data()
{
    QTest::addColumn<bool>("back"); // back to the list, or the whole stack goes
    QTest::newRow("back to the list") << true;
    QTest::newRow("stack closed") << false;
}

// The assignment goes while its record is on the way. Back on the list, the list reloads as
// always; with the whole stack gone, nothing does.
void TestAssignments::detailClosedWhileLoading()
{
    // In the back case the order of held requests is the detail first and then the list's reload.
    // Both stay held until the gate opens.
    QFETCH(bool, back);
    m_list = ok(QJsonArray{listed(7, u"due"_s, u"Due"_s)});
    AssignmentsPage *list = showList();
    m_fx->server.gate.close();
    list->open(7);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // A QPointer turns null once the page has been deleted. The later check on it proves the page
    // is gone in both cases.
    QPointer<AssignmentPage> page = find<AssignmentPage>(u"assignment-page"_s);
    QVERIFY(page);
    QCOMPARE(page->loader()->state(), Loader::State::loading);
    if (back) {
        m_fx->stack()->pop();
        QCOMPARE(m_fx->stack()->depth(), 1);
        QVERIFY(m_fx->server.gate.waitUntilHeld(2)); // the list's reload
    } else {
        m_fx->closePage();
    }
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QVERIFY(!page);
    QVERIFY(!find(u"your-work"_s) && !find(u"hand-in-form"_s));
    // The count is three with the back step (list, detail, list reload) and two when the whole
    // stack closed (list, detail).
    QCOMPARE(m_fx->server.count(), back ? 3 : 2);
    if (back) {
        QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
        // After the reload the list shows its single row again and holds no leftover of the closed
        // page.
        QCOMPARE(m_fx->findAll(u"assignment-row"_s).size(), 1);
    }
}

// A download started from an attachment goes on when its page is closed: the file is saved
// and opened, and no notice shows, as there is no page left to show it over.
void TestAssignments::downloadOutlivesThePage()
{
    showDetail();
    auto *chips = find(u"instructions"_s)->findChild<FileChips *>();
    QVERIFY(chips);
    m_fx->server.gate.close();
    // The click starts the download, and the closed gate holds the file request at the server
    // while the page is closed.
    QTest::mouseClick(chips->chips().first(), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    const QString saved = m_fx->platform.dir.path() + u"/Downloads/cell.pdf"_s;
    QTRY_COMPARE(m_fx->platform.opener->files, QStringList{saved});
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The saved bytes are the route's body for file id 1.
    QCOMPARE(file.readAll(), QByteArray("file 1"));
    m_fx->settle();
    QVERIFY(noticeText().isEmpty());
    QVERIFY(!find(u"toast"_s));
}

// ---- hand-in -----------------------------------------------------------------------------

void TestAssignments::handInSendsTextAndFiles()
{
    // The picker hands out these two files on the next pick. The first comes with a full path, and
    // the form is expected to keep only its base name.
    m_fx->platform.picker->many.append({PickedFile{u"/home/x/essay.docx"_s, "essay bytes"},
                                        PickedFile{u"photo.jpg"_s, QByteArray(2048, 'p')}});
    AssignmentPage *page = showDetail();
    HandInForm *f = form();
    QVERIFY(f);
    QCOMPARE(find<QPushButton>(u"hand-in"_s)->text(), u"Hand in"_s);
    auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
    // The editor is given the focus first because keyClicks goes to the widget with the focus.
    editor->setFocus();
    QTest::keyClicks(editor, u"Mitochondria and a nucleus."_s);

    QTest::mouseClick(find(u"add-files"_s), Qt::LeftButton);
    // QTRY is used because the picked files may be added after the click returns.
    QTRY_COMPARE(f->picked().size(), 2);
    QCOMPARE(f->picked().first().name, u"essay.docx"_s);
    QStringList chips;
    for (auto *chip : find(u"picked-files"_s)->findChildren<assignments::Chip *>(u"picked-file"_s))
        chips << chip->label();
    // 11 bytes of "essay bytes" show as "11 B", and 2048 bytes show as "2 KB".
    QCOMPARE(chips, (QStringList{u"essay.docx (11 B)"_s, u"photo.jpg (2 KB)"_s}));

    // The detail answers with the hand-in from now on.
    {
        // The detail answer is switched before sending, so the reload that follows the hand-in
        // returns the new submission.
        std::lock_guard lock(m_mutex);
        m_detail = ok(assignment(
            {{u"submission"_s, submission({{u"body"_s, u"Mitochondria and a nucleus."_s}})}}));
    }
    // The request count is noted here so the hand-in can be found at index `before` in the request
    // log.
    const int before = m_fx->server.count();
    auto *send = find<QPushButton>(u"hand-in"_s);
    QTest::mouseClick(send, Qt::LeftButton);
    // These are read straight after the click, with no wait. The form must go busy synchronously,
    // disabling both sending and adding files.
    QCOMPARE(send->text(), u"Sending..."_s);
    QVERIFY(!send->isEnabled());
    QVERIFY(!find<QPushButton>(u"add-files"_s)->isEnabled());

    QTRY_COMPARE(noticeText(), u"Handed in. Well done."_s);
    QTRY_VERIFY(m_fx->server.count() >= before + 2); // the hand-in and the reload
    const auto seen = m_fx->server.requests();
    const FakeServer::Seen &post = seen[before];
    QCOMPARE(post.method, std::string("POST"));
    QCOMPARE(post.path, std::string(submitPath));
    const Multipart parts = multipart(post);
    // Only the body is sent as a text field. No remove_file entries appear because nothing was
    // removed.
    QCOMPARE(parts.fields, (QMap<QString, QString>{{u"body"_s, u"Mitochondria and a nucleus."_s}}));
    QCOMPARE(parts.work.size(), 2);
    QCOMPARE(parts.work[0].first, u"essay.docx"_s);
    QCOMPARE(parts.work[0].second, QByteArray("essay bytes"));
    QCOMPARE(parts.work[1].first, u"photo.jpg"_s);
    QCOMPARE(seen[before + 1].path, std::string(detailPath));

    // Reloaded: the same form, now for a change, with the text kept and the files forgotten.
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The reloaded page keeps the same form object. That is why the typed text survives while the
    // picked files are cleared.
    QTRY_VERIFY(form() == f);
    QTRY_COMPARE(send->text(), u"Hand in changes"_s);
    QVERIFY(send->isEnabled());
    QCOMPARE(editor->toPlainText(), u"Mitochondria and a nucleus."_s);
    QVERIFY(f->picked().isEmpty());
    QVERIFY(labelTexts(f).contains(u"Change your work"_s));
    QVERIFY(find(u"your-work"_s));
}

void TestAssignments::removeKeepRemoveOrder()
{
    m_detail = ok(assignment(
        {{u"submission"_s, submission({{u"files"_s, QJsonArray{fileJson(11, u"a.pdf"_s, 10),
                                                               fileJson(12, u"b.pdf"_s, 20)}}})}}));
    // resubmitted true gives the notice "Your changes have been handed in.".
    m_submit = {200, R"({"data":{"late":false,"resubmitted":true}})"};
    showDetail();
    QVERIFY(labelTexts(form()).contains(u"Files already handed in"_s));
    auto *handed = find<FileChips>(u"handed-in-files"_s);
    QVERIFY(handed);
    // Looks the chip up afresh on each call rather than holding a pointer, matching chips by their
    // fileId property.
    auto chipFor = [&](qint64 id) -> assignments::Chip * {
        for (assignments::Chip *chip : find<FileChips>(u"handed-in-files"_s)->chips()) {
            if (chip->property("fileId").toLongLong() == id)
                return chip;
        }
        return nullptr;
    };
    auto toggle = [&](qint64 id) {
        QTest::mouseClick(chipFor(id)->deleteControl(), Qt::LeftButton);
    };
    // Each click on the delete control flips the chip between struck and kept, and flips its
    // tooltip with it.
    QCOMPARE(chipFor(11)->deleteControl()->toolTip(), u"Remove this file"_s);
    toggle(11);
    QVERIFY(chipFor(11)->struck());
    QCOMPARE(chipFor(11)->deleteControl()->toolTip(), u"Keep this file"_s);
    toggle(12);
    toggle(11); // keep it after all
    QVERIFY(!chipFor(11)->struck());
    QCOMPARE(chipFor(11)->deleteControl()->toolTip(), u"Remove this file"_s);
    toggle(11); // and remove it again: now after 12
    // 11 is removed, then 12, then 11 is kept, which drops it, then 11 is removed again, which
    // appends it. That leaves {12, 11}.
    QCOMPARE(form()->removed(), (QList<qint64>{12, 11}));

    const int before = m_fx->server.count();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_COMPARE(noticeText(), u"Your changes have been handed in."_s);
    QTRY_VERIFY(m_fx->server.count() > before);
    const Multipart parts = multipart(m_fx->server.requests()[before]);
    // The body is the old answer still in the editor. The remove_file[i] indexes follow the order
    // of removal.
    QCOMPARE(parts.fields, (QMap<QString, QString>{{u"body"_s, u"My first answer"_s},
                                                   {u"remove_file[0]"_s, u"12"_s},
                                                   {u"remove_file[1]"_s, u"11"_s}}));
    QVERIFY(parts.work.isEmpty());
    // After the successful hand-in and reload, no removals are left pending.
    QTRY_VERIFY(form() && form()->removed().isEmpty());
}

void TestAssignments::fileTypeStillSendsBody()
{
    // With submission_type "file", the text field is hidden but the earlier answer "Old text" is
    // still sent as the body.
    m_detail = ok(assignment({{u"submission_type"_s, u"file"_s},
                              {u"submission"_s, submission({{u"body"_s, u"Old text"_s}})}}));
    m_fx->platform.picker->many.append({PickedFile{u"diagram.png"_s, "png"}});
    showDetail();
    QVERIFY(form());
    QVERIFY(!find(u"hand-in-body"_s)->isVisibleTo(m_fx->window.get()));
    QVERIFY(find(u"add-files"_s)->isVisibleTo(m_fx->window.get()));
    QTest::mouseClick(find(u"add-files"_s), Qt::LeftButton);
    QTRY_COMPARE(form()->picked().size(), 1);
    const int before = m_fx->server.count();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fx->server.count() > before);
    const Multipart parts = multipart(m_fx->server.requests()[before]);
    QCOMPARE(parts.fields, (QMap<QString, QString>{{u"body"_s, u"Old text"_s}}));
    QCOMPARE(parts.work.size(), 1);
    QCOMPARE(parts.work[0].first, u"diagram.png"_s);

    // Without a hand-in yet, "body" goes empty.
    cleanup();
    init();
    m_detail = ok(assignment({{u"submission_type"_s, u"file"_s}}));
    showDetail();
    const int first = m_fx->server.count();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_VERIFY(m_fx->server.count() > first);
    // The body field is sent even with no text and no files, and its value is empty.
    QCOMPARE(multipart(m_fx->server.requests()[first]).fields,
             (QMap<QString, QString>{{u"body"_s, QString()}}));
}

void TestAssignments::textTypeHasNoFiles()
{
    // The existing hand-in has a file, yet with submission_type "text" neither the file picker nor
    // the handed-in files are offered.
    m_detail = ok(assignment(
        {{u"submission_type"_s, u"text"_s},
         {u"submission"_s, submission({{u"files"_s, QJsonArray{fileJson(11, u"a.pdf"_s, 10)}}})}}));
    showDetail();
    QVERIFY(form());
    QVERIFY(find(u"hand-in-body"_s)->isVisibleTo(m_fx->window.get()));
    QVERIFY(!find(u"add-files"_s)->isVisibleTo(m_fx->window.get()));
    QVERIFY(!labelTexts(form()).contains(u"Files already handed in"_s));
    QVERIFY(!find(u"handed-in-files"_s) ||
            !find(u"handed-in-files"_s)->isVisibleTo(m_fx->window.get()));
    // The editor starts filled with the existing hand-in's body.
    QCOMPARE(find<QPlainTextEdit>(u"hand-in-body"_s)->toPlainText(), u"My first answer"_s);
}

void TestAssignments::answerFieldIs6To18LinesHigh()
{
    showDetail();
    auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
    QTRY_VERIFY(editor->isVisible());
    m_fx->settle();
    const int line = editor->fontMetrics().lineSpacing();
    const int margins = int(2 * editor->document()->documentMargin());
    // Integer division counts whole lines. For example, a viewport of 6 line spacings plus the two
    // document margins gives 6.
    auto linesShown = [&] { return (editor->viewport()->height() - margins) / line; };
    // The style sheet's border and padding count once: exactly 6, then 10, then 18 lines.
    QTRY_COMPARE(linesShown(), 6);
    editor->setPlainText(QStringList(10, u"line"_s).join(u'\n'));
    QTRY_COMPARE(linesShown(), 10);
    editor->setPlainText(QStringList(40, u"line"_s).join(u'\n'));
    QTRY_COMPARE(linesShown(), 18);
    QVERIFY(editor->verticalScrollBar()->maximum() > 0); // the rest scrolls
}

void TestAssignments::notices_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("notice");
    // A late hand-in wins over a resubmission. The string "true" is not read as true, and a null
    // data record gives the first-time notice.
    QTest::newRow("first") << QByteArray(R"({"data":{"late":false,"resubmitted":false}})")
                           << u"Handed in. Well done."_s;
    QTest::newRow("late") << QByteArray(R"({"data":{"late":true,"resubmitted":false}})")
                          << u"Handed in (late)."_s;
    QTest::newRow("changed") << QByteArray(R"({"data":{"late":false,"resubmitted":true}})")
                             << u"Your changes have been handed in."_s;
    QTest::newRow("late wins") << QByteArray(R"({"data":{"late":true,"resubmitted":true}})")
                               << u"Handed in (late)."_s;
    QTest::newRow("true as text") << QByteArray(R"({"data":{"late":"true"}})")
                                  << u"Handed in. Well done."_s;
    QTest::newRow("no record") << QByteArray(R"({"data":null})") << u"Handed in. Well done."_s;
}

void TestAssignments::notices()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, notice);
    m_submit = {200, answer};
    showDetail();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_COMPARE(noticeText(), notice);
}

void TestAssignments::fieldErrorsShownOnce()
{
    // "body" and "work" carry the same message and "zfile" has its own. The expected list shows
    // each message once, in that order.
    m_submit = {422, R"({"error":{"code":"invalid","message":"Check your work.","fields":{
        "body":"Write an answer or add a file.","work":"Write an answer or add a file.",
        "zfile":"That file is too large."}}})"};
    showDetail();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_VERIFY(!form()->busy());
    auto *errors = find<QLabel>(u"hand-in-errors"_s);
    QVERIFY(errors->isVisibleTo(m_fx->window.get()));
    QCOMPARE(errors->text(), u"Write an answer or add a file.\nThat file is too large."_s);
    auto *bodyError = find<QLabel>(u"hand-in-body-error"_s);
    // The body's message also shows under the answer field itself.
    QVERIFY(bodyError->isVisibleTo(m_fx->window.get()));
    QCOMPARE(bodyError->text(), u"Write an answer or add a file."_s);
    QVERIFY(noticeText().isEmpty());
    // After the refusal the form is no longer busy and its button reads "Hand in" again.
    QCOMPARE(find<QPushButton>(u"hand-in"_s)->text(), u"Hand in"_s);

    // The next try starts clean.
    {
        std::lock_guard lock(m_mutex);
        // An empty data record raises no flags, so the first-time notice is expected.
        m_submit = {200, R"({"data":{}})"};
    }
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_COMPARE(noticeText(), u"Handed in. Well done."_s);
    QTRY_VERIFY(form() && !form()->busy());
    // A successful send clears the previous field errors and hides their label.
    QVERIFY(form()->fieldErrors().isEmpty());
    QVERIFY(!find(u"hand-in-errors"_s)->isVisibleTo(m_fx->window.get()));
}

void TestAssignments::errorWithoutFieldsKeepsEverything()
{
    // A refusal without field errors is stored under the key "_" and shown in the general error
    // label only.
    m_submit = {409, R"({"error":{"code":"closed","message":"This assignment is closed."}})"};
    m_detail = ok(assignment(
        {{u"submission"_s, submission({{u"files"_s, QJsonArray{fileJson(11, u"a.pdf"_s, 10)}}})}}));
    m_fx->platform.picker->many.append({PickedFile{u"new.pdf"_s, "new"}});
    showDetail();
    auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
    // Selecting all first means the typed text replaces the prefilled "My first answer".
    editor->selectAll();
    QTest::keyClicks(editor, u"Second answer"_s);
    QTest::mouseClick(find(u"add-files"_s), Qt::LeftButton);
    QTRY_COMPARE(form()->picked().size(), 1);
    QTest::mouseClick(find<FileChips>(u"handed-in-files"_s)->chips().first()->deleteControl(),
                      Qt::LeftButton);
    const int before = m_fx->server.count();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QTRY_VERIFY(!form()->busy());
    // After a refusal no reload follows, so everything the learner entered is kept. That includes
    // the text, the picked file, the struck chip with its removal of 11, and a re-enabled button.
    QCOMPARE(m_fx->server.count(), before + 1); // no reload after a refusal
    QCOMPARE(find<QLabel>(u"hand-in-errors"_s)->text(), u"This assignment is closed."_s);
    QVERIFY(!find(u"hand-in-body-error"_s)->isVisibleTo(m_fx->window.get()));
    QCOMPARE(form()->fieldErrors(), (FieldMessages{{u"_"_s, u"This assignment is closed."_s}}));
    QCOMPARE(editor->toPlainText(), u"Second answer"_s);
    QCOMPARE(form()->picked().size(), 1);
    QCOMPARE(form()->removed(), QList<qint64>{11});
    QVERIFY(find<FileChips>(u"handed-in-files"_s)->chips().first()->struck());
    QCOMPARE(find<QPushButton>(u"hand-in"_s)->text(), u"Hand in changes"_s);
    QVERIFY(find<QPushButton>(u"hand-in"_s)->isEnabled());
}

// The page goes while the hand-in is on the way: the service takes it, yet nothing is shown
// and the page is not reloaded for nobody.
// While files go out, the button says how far the upload has come.
void TestAssignments::handInShowsItsUploadProgress()
{
    // A 1 MiB file makes the upload large enough for progress to be reported.
    m_fx->platform.picker->many.append({PickedFile{u"scan.pdf"_s, QByteArray(1024 * 1024, 's')}});
    showDetail();
    HandInForm *f = form();
    QVERIFY(f);
    QTest::mouseClick(find(u"add-files"_s), Qt::LeftButton);
    QTRY_COMPARE(f->picked().size(), 1);
    m_fx->server.gate.close();
    auto *send = find<QPushButton>(u"hand-in"_s);
    QTest::mouseClick(send, Qt::LeftButton);
    // The server has the whole upload and holds its answer back.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Once the server holds the answer, the whole upload has gone out, so the button shows 100 %.
    // It stays disabled until the answer comes.
    QTRY_COMPARE(send->text(), u"Sending... 100 %"_s);
    QVERIFY(!send->isEnabled());
    m_fx->server.gate.open();
    QTRY_COMPARE(noticeText(), u"Handed in. Well done."_s);
    QTRY_VERIFY(!f->busy());
    // Once the send has finished, the percentage is gone from the button text.
    QVERIFY(!send->text().contains(u'%'));
}

void TestAssignments::handInClosedWhileSending()
{
    showDetail();
    auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
    editor->setFocus();
    QTest::keyClicks(editor, u"Sent as the page closed."_s);
    const int before = m_fx->server.count();
    m_fx->server.gate.close();
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The form stays busy while the server holds the answer back.
    QVERIFY(form()->busy());
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // Only the hand-in reaches the server. The closed page asks for no reload when the answer
    // comes back.
    QCOMPARE(m_fx->server.count(), before + 1); // the hand-in, and no reload after it
    const FakeServer::Seen post = m_fx->server.requests().last();
    QCOMPARE(post.path, std::string(submitPath));
    // The service still received the typed text as the body, even though the page had already
    // closed.
    QCOMPARE(multipart(post).fields,
             (QMap<QString, QString>{{u"body"_s, u"Sent as the page closed."_s}}));
    QVERIFY(noticeText().isEmpty());
    QVERIFY(!find(u"toast"_s));
}

// The whole road against the stand-in service: a demo learner signs in, opens an assignment
// from "To do", hands in, goes back, and finds it under "Handed in and past".
void TestAssignments::demoRoadEndToEnd()
{
    // This runs only when KORVID_STANDIN is set, and is skipped otherwise.
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    test::StandinProcess standin;
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    m_fx.reset(); // one fixture at a time: it installs the platform seams
    m_fx =
        std::make_unique<test::ScreenFixture>(test::ScreenFixture::SignedOut{}, standin.origin());
    Session &session = m_fx->session;
    test::await(session.signIn(u"ada@demo.korvid.test"_s, test::StandinProcess::password));
    QVERIFY(session.user().has_value());
    // The first school the learner studies at supplies the slug for the list.
    const QList<Record> schools = session.learningSchools();
    QVERIFY(!schools.isEmpty());
    const QString slug = s(schools.first(), "slug"_L1);

    auto *list = new AssignmentsPage(session, slug);
    m_fx->show(list, {1000, 900});
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    auto *row = find(u"assignments-todo"_s)->findChild<QWidget *>(u"assignment-row"_s);
    QVERIFY2(row, "the demo learner has something to do");
    // The id is remembered so the row can be found again under "Handed in and past" after the
    // hand-in.
    const qint64 id = row->property("assignmentId").toLongLong();
    QTest::mouseClick(row, Qt::LeftButton);
    auto *page = find<AssignmentPage>(u"assignment-page"_s);
    QVERIFY(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(form());

    // Which inputs are shown depends on the assignment's submission type. The test fills whichever
    // are visible, so the hand-in carries some work.
    if (find(u"hand-in-body"_s)->isVisibleTo(m_fx->window.get())) {
        auto *editor = find<QPlainTextEdit>(u"hand-in-body"_s);
        editor->setFocus();
        QTest::keyClicks(editor, u"My answer, handed in from the desktop."_s);
    }
    if (find(u"add-files"_s)->isVisibleTo(m_fx->window.get())) {
        m_fx->platform.picker->many.append({PickedFile{u"answer.txt"_s, "Handed in as a file."}});
        QTest::mouseClick(find(u"add-files"_s), Qt::LeftButton);
        QTRY_COMPARE(form()->picked().size(), 1);
    }
    QTest::mouseClick(find(u"hand-in"_s), Qt::LeftButton);
    // Either notice is accepted, because whether the hand-in is late depends on the service's
    // data.
    QTRY_VERIFY(noticeText() == u"Handed in. Well done."_s ||
                noticeText() == u"Handed in (late)."_s);
    QTRY_VERIFY(find(u"your-work"_s) && find(u"your-work"_s)->isVisibleTo(m_fx->window.get()));
    QTRY_VERIFY(!form() || !form()->busy());

    // Going back reloads the list, and the moved row is then awaited in the past section.
    m_fx->stack()->pop();
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    // The lambda is called again on each retry, so the sections are looked up afresh after every
    // rebuild.
    QTRY_VERIFY([&] {
        QWidget *past = find(u"assignments-past"_s);
        if (!past || !past->isVisibleTo(m_fx->window.get()))
            return false;
        for (QWidget *r : past->findChildren<QWidget *>(u"assignment-row"_s)) {
            if (r->property("assignmentId").toLongLong() == id)
                return true;
        }
        return false;
    }());
    m_fx.reset(); // every request answered while the service is still there
}

// This builds the application object and runs each private slot as a test. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAssignments)
#include "tst_assignments.moc"
