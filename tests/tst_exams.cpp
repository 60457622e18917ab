// The tests and exams list, the exam page and the marked answers, against a loopback server:
// the rules as tables (naming, the status pill in its order, closed, startable, answers), the
// sections and rows, the facts and the result, the start question, the pages opened on top and
// the reloads after them, the review cards; and whole attempts against the stand-in service,
// one handed in and read back marked, one whose time runs out.
#include "async.h"
#include "clock.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/exams.h"
#include "screens/exams/controls.h"
#include "standin_process.h"
#include "ui/format.h"
#include "ui/layouts.h"
#include "ui/list_row.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// School slug used in every request path below; pages built with it reach the handlers that
// serve() registers, while any other slug reaches a path with no handler.
const QString slug = u"northfield"_s;
const char *const listPath = "/api/v1/schools/northfield/exams";
// Exam id 9 matches the id in exam() and the id passed to ExamsPage::open in showExam(), so
// opening that exam fetches this path.
const char *const detailPath = "/api/v1/schools/northfield/exams/9";
// Attempt 77 matches the attempt_id the tests put in released results, so the marked-answers
// button and ExamReviewPage(…, 9, 77) both request this path.
const char *const reviewPath = "/api/v1/schools/northfield/exams/9/attempts/77/review";
// The clock the rule tables and pages read, installed in init(). The status and closed rows are
// set relative to it: a moment equal to it counts as neither later nor past, so "opens now
// exactly" is Closed and "now" is not closed.
const QDateTime fixedNow(QDate(2031, 3, 4), QTime(10, 0));

// An exam open now with one attempt of one left; `extra` members replace or add.
QJsonObject exam(const QJsonObject &extra = {})
{
    // `with` lays `extra` over these members. The defaults give a startable, not-closed record:
    // window_open is true, no attempts used of one allowed, not in progress, and closes_at falls
    // after fixedNow.
    return with({{u"id"_s, 9},
                 {u"title"_s, u"Fractions quiz"_s},
                 {u"class"_s, u"7B"_s},
                 {u"subject"_s, u"Mathematics"_s},
                 {u"kind"_s, u"test"_s},
                 {u"duration_minutes"_s, 20},
                 {u"opens_at"_s, u"2031-03-04T08:00:00"_s},
                 {u"closes_at"_s, u"2031-03-06T17:00:00"_s},
                 {u"window_open"_s, true},
                 {u"in_progress"_s, false},
                 {u"attempts_used"_s, 0},
                 {u"max_attempts"_s, 1},
                 {u"pass_mark"_s, 50},
                 {u"free_navigation"_s, true},
                 {u"instructions"_s, u"Answer every question."_s}},
                extra);
}

// The texts of every label under `root` that would be visible once the window is shown. Checking
// against the window, not the label alone, lets tests read pages whose window is not mapped, and
// leaves out labels under hidden parents.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root->window()))
            texts << label->text();
    }
    return texts;
}

// The controls under `root` that the keyboard or assistive technology can reach but that
// carry no accessible name (class and object name, for the failure message). The page
// stack's back button and the page body's scroll area belong to the shared blocks, which
// name their own.
QStringList unnamedControls(const QWidget *root)
{
    QStringList out;
    // Only shown widgets count, and the two named blocks are skipped because they name themselves.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisible() || w->objectName() == u"back"_s || w->objectName() == u"page-scroll"_s)
            continue;
        // A control is any button, line or text editor, or any widget that takes Tab focus, even
        // if it is of another class.
        const bool control = qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
                             qobject_cast<QPlainTextEdit *>(w) || (w->focusPolicy() & Qt::TabFocus);
        if (!control)
            continue;
        // A control with no accessible interface, or a name that is blank after trimming, counts
        // as unnamed.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(w);
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
            out << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
    }
    return out;
}

} // namespace

namespace {

// A loopback relay in front of the stand-in that drops the learner's connection once, after the
// stand-in has done a request whose first line holds `dropOn` and before any byte of its answer
// has come back: the network layer then sees a kept-alive connection close and sends the
// request again by itself. Each request goes to the stand-in on a connection of its own.
class DroppingRelay : public QObject {
public:
    // `upstream` is the port of the service on the local host. `dropOn` is matched against the
    // request line only, not headers or body.
    DroppingRelay(quint16 upstream, QByteArray dropOn)
        : m_upstream(upstream)
        , m_dropOn(std::move(dropOn))
    {
        // Port 0 lets the system pick a free port; origin() reads back the one chosen.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several queued clients, so the loop drains
            // them all.
            while (QTcpSocket *client = m_server.nextPendingConnection())
                serve(client);
        });
    }
    // The base address the fixture is pointed at, so the learner's every request passes through
    // this relay.
    QString origin() const { return u"http://127.0.0.1:%1"_s.arg(m_server.serverPort()); }
    // The Idempotency-Key of every request that held `dropOn`, as it reached the stand-in.
    QList<QByteArray> keys() const { return m_keys; }
    // Set after the single drop has happened; at most one request is ever dropped.
    bool dropped() const { return m_dropped; }

private:
    // The length of a whole message at the start of `bytes` (head and body), or -1 while
    // it has not all come.
    static qsizetype messageLength(const QByteArray &bytes)
    {
        // Until the blank line that ends the head has arrived, the size is unknown.
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        if (end < 0)
            return -1;
        qsizetype length = 0;
        // The header name is matched without regard to case. mid(15) skips the 15 characters of
        // "content-length:". With no such header the body counts as empty. For example, a head
        // ending at offset 100 with a length of 20 needs 124 bytes, and then 124 is returned.
        for (const QByteArray &line : bytes.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // Returns the head, the 4-byte separator and the body together, so a caller can cut
        // exactly one message off the front of its buffer.
        return bytes.size() >= end + 4 + length ? end + 4 + length : -1;
    }
    static QByteArray header(const QByteArray &message, const QByteArray &name)
    {
        // Lines are split on '\n' alone; the '\r' left at each line end is removed by trimmed(). A
        // missing header gives an empty array.
        for (const QByteArray &line : message.left(message.indexOf("\r\n\r\n")).split('\n')) {
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        }
        return {};
    }

    // Each learner connection gets its own buffer. The shared pointer is held by the lambda, so
    // bytes kept from one readyRead are still there on the next.
    void serve(QTcpSocket *client)
    {
        auto waiting = std::make_shared<QByteArray>();
        // The client socket is deleted once the learner side closes.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, client, [this, client, waiting] {
            *waiting += client->readAll();
            const qsizetype length = messageLength(*waiting);
            // A partial request waits for more bytes before anything is sent on.
            if (length < 0)
                return;
            // One whole request is cut off the front of the buffer. Any bytes after it stay for a
            // later readyRead.
            const QByteArray request = waiting->left(length);
            waiting->remove(0, length);
            // Only the request line is checked. With "/submit " and its trailing space, the submit
            // request line matches, and other lines with "/submit" followed by a different
            // character do not.
            const bool marked = request.left(request.indexOf('\n')).contains(m_dropOn);
            // Every marked request records its key, the resend included, which is how the test
            // sees two keys.
            if (marked)
                m_keys << header(request, "Idempotency-Key");
            // Decided when the request arrives: only the first marked request is dropped, and
            // every later one is passed on.
            const bool drop = marked && !m_dropped;
            // Guards against the learner's socket being deleted while the upstream answer is still
            // on its way.
            QPointer<QTcpSocket> to(client);
            // Every request opens a fresh upstream connection, so nothing done upstream depends on
            // the learner's kept-alive connection.
            auto *up = new QTcpSocket(this);
            auto answer = std::make_shared<QByteArray>();
            // The request is written only once the upstream connection is up; writing earlier
            // would have nowhere to go.
            connect(up, &QTcpSocket::connected, up, [up, request] { up->write(request); });
            connect(up, &QTcpSocket::readyRead, up, [this, up, answer, to, drop] {
                *answer += up->readAll();
                if (messageLength(*answer) < 0)
                    return;
                // All signals of the upstream socket are cut before it is deleted, so later
                // readyRead or disconnect signals cannot run this handler again.
                up->disconnect();
                up->deleteLater();
                if (!to)
                    return;
                // On a drop, the service has already acted on the request. Aborting the learner's
                // connection without sending any of the answer makes the client see a closed
                // connection.
                if (drop) {
                    m_dropped = true;
                    to->abort(); // done by the stand-in, and not a byte of it came back
                } else {
                    to->write(*answer);
                }
            });
            up->connectToHost(QHostAddress::LocalHost, m_upstream);
        });
    }

    QTcpServer m_server;
    quint16 m_upstream;
    QByteArray m_dropOn;
    // Keys in the order the requests reached the relay.
    QList<QByteArray> m_keys;
    bool m_dropped = false;
};

} // namespace

// Each slot runs between init() and cleanup() on a fresh fixture. The slots set the four response
// bodies before opening pages, and the handlers answer with whatever is set when each request
// arrives.
class TestExams : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void kinds_data();
    void kinds();
    void status_data();
    void status();
    void closed_data();
    void closed();
    void startableRule_data();
    void startableRule();
    void answerRules_data();
    void answerRules();
    void handInWording();

    void listSectionsAndRows();
    void listEmptyAndFailed();
    void rowOpensExamAndListReloads();
    void listClosedWhileLoading();

    void facts_data();
    void facts();
    void result_data();
    void result();
    void startButton_data();
    void startButton();
    void startAsksThenOpensAndReloads();
    void carryOnSkipsTheQuestion();
    void reviewOpensWithoutReload();
    void examClosedWhileLoading();

    void reviewCards();
    void reviewCardParts_data();
    void reviewCardParts();
    void reviewClosedWhileLoading();

    void controlsAreNamed_data();
    void controlsAreNamed();

    void wholeAttemptAgainstStandin();
    void timeRunsOutAgainstStandin();
    void handInOnceOverDroppedConnection();

private:
    // Registers the handlers on the fixture's server; it has to be called after the fixture
    // exists.
    void serve();
    // Both helpers return nullptr when the page's loader does not reach ready in time, so callers
    // should wrap them in QVERIFY.
    ExamsPage *showList();
    ExamPage *showExam();
    bool signInAtStandin(const StandinProcess &standin);
    QWidget *dialogCard() const;
    QString noticeText() const;
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_fx->find<T>(name);
    }

    std::unique_ptr<ScreenFixture> m_fx;
    // The handlers take this lock before reading the bodies below.
    std::mutex m_mutex;
    QByteArray m_list;
    QByteArray m_detail;
    QByteArray m_review;
    // The answer to start, answer and submit alike.
    QByteArray m_start;
};

void TestExams::init()
{
    // The clock is fixed before the fixture and any page exist, so every rule the pages apply sees
    // the same moment as the tables.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
    // Defaults: no exams in the list, the standard exam, an empty review, and a start with no
    // questions and 600 seconds left.
    m_list = dataOf(QJsonArray{});
    m_detail = dataOf(exam());
    m_review = dataOf(QJsonObject{});
    m_start = dataOf(QJsonObject{{u"questions"_s, QJsonArray{}}, {u"seconds_left"_s, 600}});
    serve();
}

void TestExams::cleanup()
{
    // The fixture, with any page still alive, goes before the real clock is put back.
    m_fx.reset();
    clock::setNow(std::nullopt);
}

void TestExams::serve()
{
    auto &http = m_fx->server.http();
    http.Get(listPath, [this](const httplib::Request &, httplib::Response &res) {
        // Tests that close the gate hold the list, detail and review handlers here; waitUntilHeld
        // counts those holds. The POST handler never passes the gate, so start, answer and submit
        // are never held.
        m_fx->server.gate.pass();
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, 200, m_list);
    });
    http.Get(detailPath, [this](const httplib::Request &, httplib::Response &res) {
        m_fx->server.gate.pass();
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, 200, m_detail);
    });
    http.Get(reviewPath, [this](const httplib::Request &, httplib::Response &res) {
        m_fx->server.gate.pass();
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, 200, m_review);
    });
    // One regular expression covers all three POSTs, and all get m_start.
    http.Post(R"(/api/v1/schools/northfield/exams/9/(start|answer|submit))",
              [this](const httplib::Request &, httplib::Response &res) {
                  std::lock_guard lock(m_mutex);
                  FakeServer::json(res, 200, m_start);
              });
}

ExamsPage *TestExams::showList()
{
    auto *page = new ExamsPage(m_fx->session, slug);
    m_fx->show(page);
    // A page whose load fails or hangs gives nullptr here instead of failing inside the helper.
    if (!QTest::qWaitFor([page] { return page->loader()->state() == Loader::State::ready; }))
        return nullptr;
    return page;
}

// The exam page is reached through the list, so it sits at depth 2 on the stack as it would for a
// learner.
ExamPage *TestExams::showExam()
{
    ExamsPage *list = showList();
    if (!list)
        return nullptr;
    list->open(9);
    // Found by object name after open() has pushed it.
    auto *page = find<ExamPage>(u"exam-page"_s);
    if (!page ||
        !QTest::qWaitFor([page] { return page->loader()->state() == Loader::State::ready; }))
        return nullptr;
    return page;
}

// Signs the demo learner in against `standin`, in a fixture of its own on the real clock.
bool TestExams::signInAtStandin(const StandinProcess &standin)
{
    m_fx.reset(); // one fixture at a time: it installs the platform seams
    // Back on the real clock, since the service sets attempt times by the real time.
    clock::setNow(std::nullopt);
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{}, standin.origin());
    await(m_fx->session.signIn(u"ada@demo.korvid.test"_s, StandinProcess::password));
    // Signed in exactly when the session ends up holding a user.
    return m_fx->session.user().has_value();
}

// The first shown modal card, or nullptr. Polled with QTRY_VERIFY, it lets tests wait for a dialog
// to appear or to go away.
QWidget *TestExams::dialogCard() const
{
    for (QWidget *card : m_fx->window->findChildren<QWidget *>(u"modal-card"_s)) {
        if (card->isVisible())
            return card;
    }
    return nullptr;
}

QString TestExams::noticeText() const
{
    auto *notice = m_fx->window->findChild<QWidget *>(u"toast"_s);
    auto *text = m_fx->window->findChild<QLabel *>(u"toast-text"_s);
    // Empty unless the toast is shown, so a comparison polls until the notice appears.
    return notice && text && notice->isVisible() ? text->text() : QString();
}

// ---- rules ------------------------------------------------------------------------------

void TestExams::kinds_data()
{
    // The exact lowercase "exam" is the only kind named Exam. Any other text, a capitalised "Exam"
    // or an empty kind gives Test.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("exam") << u"exam"_s << u"Exam"_s;
    QTest::newRow("test") << u"test"_s << u"Test"_s;
    QTest::newRow("other") << u"quiz"_s << u"Test"_s;
    QTest::newRow("case matters") << u"Exam"_s << u"Test"_s;
    QTest::newRow("empty") << QString() << u"Test"_s;
}

void TestExams::kinds()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // A null QString from the "empty" row goes straight into examKind.
    QCOMPARE(examKind(kind), name);
}

void TestExams::status_data()
{
    // `none` alone gives Closed: the window is shut, the single attempt is used, and it opened
    // three days before fixedNow. The rows then add members to show which case wins. The order is
    // a result percent, then waiting, then in progress, then open with attempts left, then opening
    // later, else Closed.
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("label");
    QTest::addColumn<PillTone>("tone");
    const QJsonObject none{{u"window_open"_s, false},
                           {u"attempts_used"_s, 1},
                           {u"max_attempts"_s, 1},
                           {u"opens_at"_s, u"2031-03-01T08:00:00"_s}};
    // A percent wins even when waiting text is present, and keeps its decimal: 66.7 gives "66.7%".
    QTest::newRow("percent") << with(none, {{u"result"_s, QJsonObject{{u"percent"_s, 66.7}}}})
                             << u"66.7%"_s << PillTone::good;
    QTest::newRow("percent and waiting")
        << with(none, {{u"result"_s, QJsonObject{{u"percent"_s, 80}, {u"waiting"_s, u"Soon"_s}}}})
        << u"80%"_s << PillTone::good;
    // A null percent is not a percent, so the waiting text decides, with the info tone.
    QTest::newRow("percent null, waiting")
        << with(none, {{u"result"_s,
                        QJsonObject{{u"percent"_s, QJsonValue::Null}, {u"waiting"_s, u"Soon"_s}}}})
        << u"Waiting for result"_s << PillTone::info;
    // A result with neither a percent nor waiting text falls through to the next case.
    QTest::newRow("result without either, in progress")
        << with(none, {{u"result"_s, QJsonObject{{u"waiting"_s, QJsonValue::Null}}},
                       {u"in_progress"_s, true}})
        << u"In progress"_s << PillTone::warn;
    QTest::newRow("in progress beats open")
        << with(none, {{u"in_progress"_s, true}, {u"window_open"_s, true}, {u"attempts_used"_s, 0}})
        << u"In progress"_s << PillTone::warn;
    // Only JSON true counts as running. The text "true" leaves the shut, used-up record Closed.
    QTest::newRow("in progress as text")
        << with(none, {{u"in_progress"_s, u"true"_s}}) << u"Closed"_s << PillTone::neutral;
    QTest::newRow("open with attempts left")
        << with(none, {{u"window_open"_s, true}, {u"attempts_used"_s, 1}, {u"max_attempts"_s, 2}})
        << u"Open now"_s << PillTone::warn;
    // An open window with no attempts left is not "Open now"; an opening time one day after
    // fixedNow then decides.
    QTest::newRow("open, all used, opens later")
        << with(none, {{u"window_open"_s, true}, {u"opens_at"_s, u"2031-03-05T09:00:00"_s}})
        << u"Opens Wed 5 Mar, 9:00 am"_s << PillTone::neutral;
    QTest::newRow("open, all used, opened before")
        << with(none, {{u"window_open"_s, true}}) << u"Closed"_s << PillTone::neutral;
    QTest::newRow("opens later") << with(none, {{u"opens_at"_s, u"2031-03-05T09:00:00"_s}})
                                 << u"Opens Wed 5 Mar, 9:00 am"_s << PillTone::neutral;
    QTest::newRow("opens now exactly") << with(none, {{u"opens_at"_s, u"2031-03-04T10:00:00"_s}})
                                       << u"Closed"_s << PillTone::neutral;
    QTest::newRow("opened in the past, window shut") << none << u"Closed"_s << PillTone::neutral;
    // An opening time that does not parse is never later, so the record is Closed.
    QTest::newRow("opening unparsable")
        << with(none, {{u"opens_at"_s, u"soon"_s}}) << u"Closed"_s << PillTone::neutral;
}

void TestExams::status()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, label);
    QFETCH(PillTone, tone);
    // StatusWord is compared as a whole, so label and tone must both match.
    QCOMPARE(examStatus(record, fixedNow), (StatusWord{label, tone}));
}

void TestExams::closed_data()
{
    // Closed only when closes_at is strictly before now. One second before is closed; equal to now
    // is not. Absent, null or unparsable values never close an exam.
    QTest::addColumn<QJsonValue>("closesAt");
    QTest::addColumn<bool>("isClosed");
    QTest::newRow("yesterday") << QJsonValue(u"2031-03-03T10:00:00"_s) << true;
    QTest::newRow("a second ago") << QJsonValue(u"2031-03-04T09:59:59"_s) << true;
    QTest::newRow("now") << QJsonValue(u"2031-03-04T10:00:00"_s) << false;
    QTest::newRow("tomorrow") << QJsonValue(u"2031-03-05T10:00:00"_s) << false;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("unparsable") << QJsonValue(u"next week"_s) << false;
}

void TestExams::closed()
{
    QFETCH(QJsonValue, closesAt);
    QFETCH(bool, isClosed);
    // The record holds only an id, so closes_at alone decides.
    QJsonObject record{{u"id"_s, 1}};
    // The absent row is marked with Undefined. Inserting Undefined into a QJsonObject removes the
    // key, and the guard makes that explicit.
    if (!closesAt.isUndefined())
        record.insert(u"closes_at"_s, closesAt);
    QCOMPARE(examClosed(record, fixedNow), isClosed);
}

void TestExams::startableRule_data()
{
    // Startable needs window_open to be JSON true, and then either a running attempt or an attempt
    // left. A running attempt with all used can still be carried on; a shut window blocks even a
    // running attempt.
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<bool>("can");
    QTest::newRow("open, attempts left") << exam() << true;
    QTest::newRow("open, running, all used")
        << exam({{u"in_progress"_s, true}, {u"attempts_used"_s, 1}}) << true;
    QTest::newRow("open, all used") << exam({{u"attempts_used"_s, 1}}) << false;
    QTest::newRow("shut, running")
        << exam({{u"window_open"_s, false}, {u"in_progress"_s, true}}) << false;
    QTest::newRow("shut, attempts left") << exam({{u"window_open"_s, false}}) << false;
    QTest::newRow("open as text") << exam({{u"window_open"_s, u"true"_s}}) << false;
}

void TestExams::startableRule()
{
    QFETCH(QJsonObject, record);
    QFETCH(bool, can);
    QCOMPARE(startable(record), can);
}

void TestExams::answerRules_data()
{
    // hasAnswer treats absent, null, an empty list and blank text as no answer, while 0 and false
    // are answers. chosenOptions reads only lists. In the list row, 5 and "3" become 5 and 3, and
    // 2.5 and true both become 0; any value that is not a list gives nothing.
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<bool>("given");
    QTest::addColumn<QList<qint64>>("ticked");
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << false << QList<qint64>{};
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false << QList<qint64>{};
    QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << false << QList<qint64>{};
    QTest::newRow("list") << QJsonValue(QJsonArray{5, u"3"_s, 2.5, true}) << true
                          << QList<qint64>{5, 3, 0, 0};
    QTest::newRow("zero") << QJsonValue(0) << true << QList<qint64>{};
    QTest::newRow("empty text") << QJsonValue(u""_s) << false << QList<qint64>{};
    QTest::newRow("spaces") << QJsonValue(u" \t\n "_s) << false << QList<qint64>{};
    QTest::newRow("text") << QJsonValue(u" 3/8 "_s) << true << QList<qint64>{};
    QTest::newRow("false") << QJsonValue(false) << true << QList<qint64>{};
}

void TestExams::answerRules()
{
    QFETCH(QJsonValue, answer);
    QFETCH(bool, given);
    QFETCH(QList<qint64>, ticked);
    QCOMPARE(hasAnswer(answer), given);
    QCOMPARE(chosenOptions(answer), ticked);
}

void TestExams::handInWording()
{
    const QString tail = u"You cannot change your answers after handing in."_s;
    // With nothing unanswered only the closing sentence shows. Then 1 takes "question" and 2 takes
    // "questions".
    QCOMPARE(handInQuestion(0), tail);
    QCOMPARE(handInQuestion(1), u"You have not answered 1 question. "_s + tail);
    QCOMPARE(handInQuestion(2), u"You have not answered 2 questions. "_s + tail);
    // A one-element list and numeric text both give the option id; null gives none.
    QCOMPARE(selectedOption(QJsonArray{4}), std::optional<qint64>(4));
    QCOMPARE(selectedOption(u"4"_s), std::optional<qint64>(4));
    QCOMPARE(selectedOption(QJsonValue::Null), std::nullopt);
}

// ---- list -------------------------------------------------------------------------------

void TestExams::listSectionsAndRows()
{
    // Ids 2 and 5 close before fixedNow. Id 3 has a null closing time and id 4 an unparsable one,
    // so both stay in the open section even though id 3's window is shut. The sections split on
    // examClosed, not on window_open.
    m_list = dataOf(QJsonArray{
        exam({{u"id"_s, 1}, {u"kind"_s, u"exam"_s}, {u"title"_s, u"Mid-term"_s}}),
        exam({{u"id"_s, 2}, {u"closes_at"_s, u"2031-03-01T10:00:00"_s}, {u"window_open"_s, false}}),
        exam({{u"id"_s, 3},
              {u"closes_at"_s, QJsonValue::Null},
              {u"class"_s, QJsonValue::Null},
              {u"window_open"_s, false}}),
        exam({{u"id"_s, 4},
              {u"closes_at"_s, u"whenever"_s},
              {u"duration_minutes"_s, QJsonValue::Null}}),
        exam({{u"id"_s, 5},
              {u"closes_at"_s, u"2031-02-01T10:00:00"_s},
              {u"window_open"_s, false},
              {u"result"_s, QJsonObject{{u"percent"_s, 75}}}}),
    });
    // The return value is ignored; a failed load shows up as a null section in find() below.
    showList();
    auto ids = [&](const QString &section) {
        QList<qint64> out;
        // Each row carries its exam id as the "examId" property, read here in child order.
        for (QWidget *row : find(section)->findChildren<QWidget *>(u"exam-row"_s))
            out << row->property("examId").toLongLong();
        return out;
    };
    // Closed by the time of the build; the rest, in the server's order, are open or coming up.
    QCOMPARE(ids(u"exams-open"_s), (QList<qint64>{1, 3, 4}));
    QCOMPARE(ids(u"exams-closed"_s), (QList<qint64>{2, 5}));

    QMap<qint64, ListRow *> rows;
    for (ListRow *row : m_fx->findAll<ListRow>(u"exam-row"_s))
        rows.insert(row->property("examId").toLongLong(), row);
    QCOMPARE(rows[1]->title(), u"Mid-term"_s);
    // The subtitle joins kind name, class, subject and duration with " · ". Row 3's null class
    // drops its part, and row 4's null duration drops "20 min".
    QCOMPARE(rows[1]->subtitle(), u"Exam · 7B · Mathematics · 20 min"_s);
    QCOMPARE(rows[3]->subtitle(), u"Test · Mathematics · 20 min"_s);
    QCOMPARE(rows[4]->subtitle(), u"Test · 7B · Mathematics"_s);
    auto pill = [&](qint64 id) { return rows[id]->findChild<Pill *>(u"exam-status"_s); };
    // Id 1 is fresh and open, so "Open now" in the warn tone. Id 2 is shut with its opening in the
    // past, so "Closed". Id 5's result percent of 75 gives "75%" in the good tone.
    QCOMPARE(pill(1)->label(), u"Open now"_s);
    QCOMPARE(pill(1)->tone(), PillTone::warn);
    QCOMPARE(pill(2)->label(), u"Closed"_s);
    QCOMPARE(pill(5)->label(), u"75%"_s);
    QCOMPARE(pill(5)->tone(), PillTone::good);

    const QStringList texts = labelTexts(m_fx->window.get());
    for (const QString &text : {u"Tests and exams"_s, u"Take tests on time and see your results."_s,
                                u"Open and coming up"_s, u"Closed"_s})
        QVERIFY2(texts.contains(text), qPrintable(text));
}

void TestExams::listEmptyAndFailed()
{
    // The default m_list is an empty array, so each section shows its own empty text.
    showList();
    QCOMPARE(find(u"exams-open"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"No tests coming up."_s);
    QCOMPARE(find(u"exams-closed"_s)->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"Nothing yet."_s);
    QCOMPARE(m_fx->server.requests().first().path, std::string(listPath));

    // The second page uses another school slug, so its list path has no handler registered in
    // serve(). m_list is also set to an error body. Only the failed state and a non-empty message
    // are checked.
    m_list = R"({"error":{"code":"forbidden","message":"You are not in this school."}})";
    auto *page = new ExamsPage(m_fx->session, u"elsewhere"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    QVERIFY(!page->loader()->errorMessage().isEmpty());
}

void TestExams::rowOpensExamAndListReloads()
{
    m_list = dataOf(QJsonArray{exam()});
    showList();
    // One request, the list, is made before the click.
    QTRY_COMPARE(m_fx->server.count(), 1);
    QTest::mouseClick(find(u"exam-row"_s), Qt::LeftButton);
    // The click pushes the exam page, titled with the kind name.
    QCOMPARE(m_fx->stack()->depth(), 2);
    QCOMPARE(find<QLabel>(u"app-bar-title"_s)->text(), u"Test"_s);
    auto *page = find<ExamPage>(u"exam-page"_s);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->server.requests()[1].path, std::string(detailPath));
    m_fx->stack()->pop();
    // Popping the exam page makes the list load again, a third request.
    QTRY_COMPARE(m_fx->server.count(), 3);
    QCOMPARE(m_fx->server.requests()[2].path, std::string(listPath));
}

void TestExams::listClosedWhileLoading()
{
    // With the gate closed, the list request is held in its handler. The page is closed while it
    // waits, and the answer then arrives with no page left. The test passes when nothing in flight
    // remains and settling does not crash.
    m_fx->server.gate.close();
    m_fx->show(new ExamsPage(m_fx->session, slug));
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- exam page ----------------------------------------------------------------------------

void TestExams::facts_data()
{
    // Each fact is written "label|value". The first row is the standard exam. In the second, a
    // null pass mark drops its row, free_navigation false gives the one-way text, and kind "exam"
    // renames the section. In the third, a pass mark of 0 is still shown as "0%", and the text
    // "true" does not count as free navigation.
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("about");
    QTest::newRow("test, free") << QJsonObject{}
                                << QStringList{u"Time allowed|20 minutes"_s,
                                               u"Opens|Tue 4 Mar, 8:00 am"_s,
                                               u"Closes|Thu 6 Mar, 5:00 pm"_s,
                                               u"Attempts|0 of 1 used"_s,
                                               u"Pass mark|50%"_s,
                                               u"Moving between questions|You can go back and "
                                               "change answers"_s}
                                << u"About this test"_s;
    QTest::newRow("exam, one way, no pass mark")
        << QJsonObject{{u"kind"_s, u"exam"_s},
                       {u"pass_mark"_s, QJsonValue::Null},
                       {u"free_navigation"_s, false},
                       {u"attempts_used"_s, 2},
                       {u"max_attempts"_s, 3}}
        << QStringList{u"Time allowed|20 minutes"_s, u"Opens|Tue 4 Mar, 8:00 am"_s,
                       u"Closes|Thu 6 Mar, 5:00 pm"_s, u"Attempts|2 of 3 used"_s,
                       u"Moving between questions|One question at a time, no going back"_s}
        << u"About this exam"_s;
    QTest::newRow("pass mark 0, navigation as text")
        << QJsonObject{{u"pass_mark"_s, 0}, {u"free_navigation"_s, u"true"_s}}
        << QStringList{u"Time allowed|20 minutes"_s,
                       u"Opens|Tue 4 Mar, 8:00 am"_s,
                       u"Closes|Thu 6 Mar, 5:00 pm"_s,
                       u"Attempts|0 of 1 used"_s,
                       u"Pass mark|0%"_s,
                       u"Moving between questions|One question at a time, no going back"_s}
        << u"About this test"_s;
}

void TestExams::facts()
{
    QFETCH(QJsonObject, members);
    QFETCH(QStringList, rows);
    QFETCH(QString, about);
    m_detail = dataOf(exam(members));
    QVERIFY(showExam());
    QStringList shown;
    // Facts are read in child order, which has to match the order on screen for the list
    // comparison to hold.
    for (QWidget *row : find(u"exam-about"_s)->findChildren<QWidget *>(u"fact"_s)) {
        shown << row->findChild<QLabel *>(u"fact-label"_s)->text() + u'|' +
                     row->findChild<QLabel *>(u"fact-value"_s)->text();
    }
    QCOMPARE(shown, rows);
    QCOMPARE(find(u"exam-about"_s)->findChild<QLabel *>(u"section-title"_s)->text(), about);
    const QStringList texts = labelTexts(find(u"exam-title"_s));
    QVERIFY(texts.contains(u"Fractions quiz"_s));
    // An absent kind reads as an empty string, which examKind names Test. The title block leaves
    // out the duration that list rows carry.
    QVERIFY(
        texts.contains(examKind(members.value(u"kind"_s).toString()) + u" · 7B · Mathematics"_s));
    QCOMPARE(find(u"exam-instructions"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Instructions"_s);
}

void TestExams::result_data()
{
    // `released` has attempt_id 77, so its review button leads to reviewPath. A score of 7.5 out
    // of 10 at 75 percent gives "7.5 out of 10 (75%)". The button appears only when
    // answers_available is JSON true and the result is not waiting; the waiting row has true and
    // still gets none.
    QTest::addColumn<QJsonValue>("result");
    QTest::addColumn<QString>("shown"); // the waiting text or the score line; "" for no section
    QTest::addColumn<bool>("reviewButton");
    const QJsonObject released{
        {u"score"_s, 7.5}, {u"max_score"_s, 10}, {u"percent"_s, 75}, {u"attempt_id"_s, 77}};
    QTest::newRow("no result") << QJsonValue(QJsonValue::Undefined) << QString() << false;
    QTest::newRow("waiting") << QJsonValue(
                                    QJsonObject{{u"waiting"_s, u"Your teacher is marking."_s},
                                                {u"answers_available"_s, true}})
                             << u"Your teacher is marking."_s << false;
    QTest::newRow("answers available")
        << QJsonValue(with(released, {{u"answers_available"_s, true}})) << u"7.5 out of 10 (75%)"_s
        << true;
    QTest::newRow("answers not available")
        << QJsonValue(with(released, {{u"answers_available"_s, false}})) << u"7.5 out of 10 (75%)"_s
        << false;
    QTest::newRow("available as 1") << QJsonValue(with(released, {{u"answers_available"_s, 1}}))
                                    << u"7.5 out of 10 (75%)"_s << false;
    QTest::newRow("available absent") << QJsonValue(released) << u"7.5 out of 10 (75%)"_s << false;
}

void TestExams::result()
{
    QFETCH(QJsonValue, result);
    QFETCH(QString, shown);
    QFETCH(bool, reviewButton);
    // Empty instructions, so this record also shows that the instructions section is left out.
    QJsonObject record = exam({{u"instructions"_s, u""_s}});
    if (!result.isUndefined())
        record.insert(u"result"_s, result);
    m_detail = dataOf(record);
    QVERIFY(showExam());
    QVERIFY(!find(u"exam-instructions"_s)); // only when there are some
    QWidget *section = find(u"exam-result"_s);
    // The result section exists exactly when the row gives a text.
    QCOMPARE(section != nullptr, !shown.isEmpty());
    if (!section)
        return;
    QCOMPARE(section->findChild<QLabel *>(u"section-title"_s)->text(), u"Your result"_s);
    // A waiting result shows its text instead of a score, never both.
    if (auto *waiting = section->findChild<QLabel *>(u"result-waiting"_s)) {
        QCOMPARE(waiting->text(), shown);
        QVERIFY(!section->findChild<QLabel *>(u"result-score"_s));
    } else {
        auto *score = section->findChild<QLabel *>(u"result-score"_s);
        QCOMPARE(score->text(), shown);
        // The score label's colour and bold weight are checked as well as its text.
        QCOMPARE(score->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF126245));
        QVERIFY(score->font().bold());
    }
    auto *see = section->findChild<QPushButton *>(u"see-answers"_s);
    QCOMPARE(see != nullptr, reviewButton);
    if (see)
        QCOMPARE(see->text(), u"See the marked answers"_s);
}

void TestExams::startButton_data()
{
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("label"); // "" for no button
    // "Start now" for a fresh attempt and "Carry on" for a running one. No button when startable()
    // is false, matching startableRule's rows.
    QTest::newRow("fresh") << QJsonObject{} << u"Start now"_s;
    QTest::newRow("running") << QJsonObject{{u"in_progress"_s, true}, {u"attempts_used"_s, 1}}
                             << u"Carry on"_s;
    QTest::newRow("all used") << QJsonObject{{u"attempts_used"_s, 1}} << QString();
    QTest::newRow("window shut") << QJsonObject{{u"window_open"_s, false}} << QString();
}

void TestExams::startButton()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, label);
    m_detail = dataOf(exam(members));
    QVERIFY(showExam());
    auto *start = find<QPushButton>(u"start-exam"_s);
    QCOMPARE(start != nullptr, !label.isEmpty());
    if (start) {
        QCOMPARE(start->text(), label);
        QVERIFY(!start->icon().isNull());
    }
}

void TestExams::startAsksThenOpensAndReloads()
{
    // The 40-minute duration has to appear in the confirm message. Cancelling makes no request.
    // Confirming posts start, answered with m_start, and pushes the taking page.
    m_detail = dataOf(exam({{u"kind"_s, u"exam"_s}, {u"duration_minutes"_s, 40}}));
    QVERIFY(showExam());
    // Requests so far, to show that cancelling sends none.
    const int before = m_fx->server.count();
    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"dialog-title"_s)->text(), u"Start the exam?"_s);
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(),
             u"The timer starts now and keeps running even if you close the app. You have 40 "
             "minutes."_s);
    QCOMPARE(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s)->text(), u"Start"_s);
    // Declining changes nothing.
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-cancel"_s), Qt::LeftButton);
    QTRY_VERIFY(!dialogCard());
    m_fx->settle();
    QCOMPARE(m_fx->stack()->depth(), 2);
    QCOMPARE(m_fx->server.count(), before);

    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QTRY_COMPARE(m_fx->stack()->depth(), 3);
    auto *taking = find<TakeExamPage>(u"take-exam-page"_s);
    QVERIFY(taking);
    QTRY_COMPARE(taking->phase(), TakeExamPage::Phase::running);
    // The start POST is the last request once the taking page runs.
    QCOMPARE(m_fx->server.requests().constLast().path,
             std::string("/api/v1/schools/northfield/exams/9/start"));

    // Closing the attempt's page reloads the exam.
    const int loads = m_fx->server.count();
    // _done is called directly with the notice text, standing for a finished attempt. It pops the
    // page and the exam reloads once.
    taking->_done(u"Handed in."_s);
    QTRY_COMPARE(m_fx->stack()->depth(), 2);
    QTRY_COMPARE(m_fx->server.count(), loads + 1);
    QCOMPARE(m_fx->server.requests().constLast().path, std::string(detailPath));
}

void TestExams::carryOnSkipsTheQuestion()
{
    // A running attempt starts without the question: the click pushes the taking page directly.
    m_detail = dataOf(exam({{u"in_progress"_s, true}}));
    QVERIFY(showExam());
    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_COMPARE(m_fx->stack()->depth(), 3);
    QVERIFY(!dialogCard());
}

void TestExams::reviewOpensWithoutReload()
{
    // attempt_id 77 with answers_available true, so the button opens reviewPath.
    m_detail = dataOf(exam({{u"result"_s, QJsonObject{{u"score"_s, 3},
                                                      {u"max_score"_s, 4},
                                                      {u"percent"_s, 75},
                                                      {u"answers_available"_s, true},
                                                      {u"attempt_id"_s, 77}}}}));
    QVERIFY(showExam());
    QTest::mouseClick(find(u"see-answers"_s), Qt::LeftButton);
    QCOMPARE(m_fx->stack()->depth(), 3);
    QCOMPARE(m_fx->findAll<QLabel>(u"app-bar-title"_s).constLast()->text(), u"Marked answers"_s);
    auto *review = find<ExamReviewPage>(u"exam-review-page"_s);
    // m_review is an empty object here, so the test only waits until the load has finished, ready
    // or not.
    QTRY_VERIFY(review->loader()->state() != Loader::State::loading);
    QCOMPARE(m_fx->server.requests().constLast().path, std::string(reviewPath));
    const int count = m_fx->server.count();
    // Unlike closing the taking page, closing the review sends no new request.
    m_fx->stack()->pop();
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), count);
}

void TestExams::examClosedWhileLoading()
{
    // The list loads with the gate open. Only the detail request is held, and the exam page is
    // closed while it waits.
    showList();
    m_fx->server.gate.close();
    find<ExamsPage>(u"exams-page"_s)->open(9);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- review -----------------------------------------------------------------------------

void TestExams::reviewCards()
{
    // Score 5.5 of 8 at 68.8 percent gives "5.5 out of 8 (68.8%)". Cards are numbered from 1 in
    // question order.
    m_review =
        dataOf(QJsonObject{{u"score"_s, 5.5},
                           {u"max_score"_s, 8},
                           {u"percent"_s, 68.8},
                           {u"questions"_s, QJsonArray{QJsonObject{{u"prompt"_s, u"First"_s}},
                                                       QJsonObject{{u"prompt"_s, u"Second"_s}}}}});
    // An empty first page gives the stack something for the review page to sit on.
    m_fx->show(new QWidget);
    m_fx->stack()->push(new ExamReviewPage(m_fx->session, slug, 9, 77), u"Marked answers"_s);
    auto *page = find<ExamReviewPage>(u"exam-review-page"_s);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(labelTexts(page).contains(u"5.5 out of 8 (68.8%)"_s));
    const QList<QWidget *> cards = m_fx->findAll(u"review-card"_s);
    QCOMPARE(cards.size(), 2);
    QCOMPARE(cards[0]->property("number").toInt(), 1);
    QCOMPARE(cards[1]->property("number").toInt(), 2);
    QVERIFY(labelTexts(cards[1]).contains(u"Question 2"_s));
    QCOMPARE(cards[1]->findChild<QLabel *>(u"review-prompt"_s)->text(), u"Second"_s);
    // No pull-to-refresh on this page.
    auto *body = page->findChild<PageBody *>();
    QVERIFY(body);
    // The body's maxWidth is part of the check.
    QCOMPARE(body->maxWidth(), 820);
    const int count = m_fx->server.count();
    // refresh() is called straight on the body and its task dropped. Since no request follows, the
    // review page offers no refresh.
    detach(body->refresh());
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), count);
}

void TestExams::reviewCardParts_data()
{
    // An empty string in a column means the widget is absent. Options are "label|icon state".
    QTest::addColumn<QJsonObject>("question");
    QTest::addColumn<QString>("marks");       // "" for none
    QTest::addColumn<QString>("pill");        // "" for none
    QTest::addColumn<QStringList>("options"); // label|state
    QTest::addColumn<QString>("yourAnswer");  // "" for no block
    QTest::addColumn<QString>("accepted");    // "" for none
    QTest::addColumn<QString>("feedback");    // "" for none
    // Options 1 and 3 are correct, 2 and 4 are not.
    const QJsonArray choices{
        QJsonObject{{u"id"_s, 1}, {u"label"_s, u"Heat"_s}, {u"correct"_s, true}},
        QJsonObject{{u"id"_s, 2}, {u"label"_s, u"Mass"_s}, {u"correct"_s, false}},
        QJsonObject{{u"id"_s, 3}, {u"label"_s, u"Light"_s}, {u"correct"_s, true}},
        QJsonObject{{u"id"_s, 4}, {u"label"_s, u"Rock"_s}, {u"correct"_s, false}}};
    // The answer [1, "2"] chooses ids 1 and 2, since chosenOptions reads "2" as 2. Chosen and
    // correct gives right with the suffix. Chosen and wrong gives wrong. Unchosen correct gives
    // right without the suffix, and unchosen wrong gives other. 1 awarded of 2 gives "1 / 2", and
    // correct false gives "Not right".
    QTest::newRow("choices, some wrong")
        << QJsonObject{{u"prompt"_s, u"Forms of energy?"_s},
                       {u"marks"_s, 2},
                       {u"marks_awarded"_s, 1},
                       {u"correct"_s, false},
                       {u"options"_s, choices},
                       {u"your_answer"_s, QJsonArray{1, u"2"_s}}}
        << u"1 / 2"_s << u"Not right"_s
        << QStringList{u"Heat  (your answer)|right"_s, u"Mass  (your answer)|wrong"_s,
                       u"Light|right"_s, u"Rock|other"_s}
        << QString() << QString() << QString();
    // A null awarded mark drops the marks label, and correct true gives "Right".
    QTest::newRow("right, marks null")
        << QJsonObject{{u"prompt"_s, u"Forms of energy?"_s},
                       {u"marks"_s, 2},
                       {u"marks_awarded"_s, QJsonValue::Null},
                       {u"correct"_s, true},
                       {u"options"_s, choices},
                       {u"your_answer"_s, QJsonArray{1, 3}}}
        << QString() << u"Right"_s
        << QStringList{u"Heat  (your answer)|right"_s, u"Mass|other"_s,
                       u"Light  (your answer)|right"_s, u"Rock|other"_s}
        << QString() << QString() << QString();
    // With no correct member there is no pill. Empty text shows "(no answer)", and feedback is
    // prefixed with "Teacher: ". An explanation member makes its label appear. 6.5 of 8 gives "6.5
    // / 8".
    QTest::newRow("text answer, empty, no pill")
        << QJsonObject{{u"prompt"_s, u"Describe it."_s},
                       {u"marks"_s, 8},
                       {u"marks_awarded"_s, 6.5},
                       {u"options"_s, QJsonArray{}},
                       {u"your_answer"_s, u""_s},
                       {u"feedback"_s, u"Name each step."_s},
                       {u"explanation"_s, u"Use a magnet."_s}}
        << u"6.5 / 8"_s << QString() << QStringList{} << u"(no answer)"_s << QString()
        << u"Teacher: Name each step."_s;
    // A null correct gives no pill. Zero awarded is still shown as "0 / 1", and accepted answers
    // are joined with ", " after "Accepted: ".
    QTest::newRow("short text with accepted answers")
        << QJsonObject{{u"prompt"_s, u"Symbol for iron?"_s},
                       {u"marks"_s, 1},
                       {u"marks_awarded"_s, 0},
                       {u"correct"_s, QJsonValue::Null},
                       {u"your_answer"_s, u"Ir"_s},
                       {u"accepted_answers"_s, QJsonArray{u"Fe"_s, u"fe"_s}}}
        << u"0 / 1"_s << QString() << QStringList{} << u"Ir"_s << u"Accepted: Fe, fe"_s
        << QString();
    // A numeric answer with no options gives no answer block. An empty accepted list gives no
    // label, and no marks member gives no marks label.
    QTest::newRow("accepted empty, your answer a number")
        << QJsonObject{{u"prompt"_s, u"?"_s},
                       {u"your_answer"_s, 5},
                       {u"accepted_answers"_s, QJsonArray{}}}
        << QString() << QString() << QStringList{} << QString() << QString() << QString();
}

void TestExams::reviewCardParts()
{
    QFETCH(QJsonObject, question);
    QFETCH(QString, marks);
    QFETCH(QString, pill);
    QFETCH(QStringList, options);
    QFETCH(QString, yourAnswer);
    QFETCH(QString, accepted);
    QFETCH(QString, feedback);
    // The card is built with number 3 and no parent, so the unique_ptr owns and deletes it.
    std::unique_ptr<QWidget> card(reviewCard(3, question));
    auto *marksLabel = card->findChild<QLabel *>(u"review-marks"_s);
    QCOMPARE(marksLabel ? marksLabel->text() : QString(), marks);
    auto *pillWidget = card->findChild<Pill *>(u"review-pill"_s);
    QCOMPARE(pillWidget ? pillWidget->label() : QString(), pill);
    if (pillWidget)
        QCOMPARE(pillWidget->tone(), pill == u"Right"_s ? PillTone::good : PillTone::bad);
    QStringList shown;
    for (QWidget *line : card->findChildren<QWidget *>(u"review-option"_s)) {
        shown << line->findChild<QLabel *>(u"option-label"_s)->text() + u'|' +
                     line->findChild<QWidget *>(u"option-icon"_s)->property("state").toString();
    }
    QCOMPARE(shown, options);
    auto *answer = card->findChild<QLabel *>(u"review-your-answer"_s);
    QCOMPARE(answer ? answer->text() : QString(), yourAnswer);
    auto *acceptedLabel = card->findChild<QLabel *>(u"review-accepted"_s);
    QCOMPARE(acceptedLabel ? acceptedLabel->text() : QString(), accepted);
    if (acceptedLabel)
        QCOMPARE(acceptedLabel->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF126245));
    auto *feedbackLabel = card->findChild<QLabel *>(u"review-feedback"_s);
    QCOMPARE(feedbackLabel ? feedbackLabel->text() : QString(), feedback);
    auto *explanation = card->findChild<QLabel *>(u"review-explanation"_s);
    // The explanation label exists exactly when the question has an explanation member.
    QCOMPARE(explanation != nullptr, question.contains(u"explanation"_s));
    if (explanation)
        QCOMPARE(explanation->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF5A6075));
    QCOMPARE(card->findChild<QLabel *>(u"review-prompt"_s)->text(), s(question, "prompt"_L1));

    // The icons in their colours: green check, red cross, light grey circle.
    card->resize(600, 400);
    for (QWidget *icon : card->findChildren<QWidget *>(u"option-icon"_s)) {
        const QImage image = icon->grab().toImage();
        const QString state = icon->property("state").toString();
        // Each icon state is paired with one exact colour. The scan stops at the first pixel of
        // that colour, and an icon passes if one is found anywhere.
        const QRgb expected = state == u"right"_s   ? 0xFF126245
                              : state == u"wrong"_s ? 0xFFB42318
                                                    : 0xFFDCE0EC;
        bool found = false;
        for (int y = 0; y < image.height() && !found; ++y) {
            for (int x = 0; x < image.width() && !found; ++x)
                found = image.pixel(x, y) == expected;
        }
        QVERIFY2(found, qPrintable(state));
    }
}

void TestExams::reviewClosedWhileLoading()
{
    // Same pattern as the other closed-while-loading tests, for the review request pushed on an
    // empty first page.
    m_fx->show(new QWidget);
    m_fx->server.gate.close();
    m_fx->stack()->push(new ExamReviewPage(m_fx->session, slug, 9, 77), u"Marked answers"_s);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- accessibility ----------------------------------------------------------------------

void TestExams::controlsAreNamed_data()
{
    // Each row builds a different page; "taking" also steps through every question.
    QTest::addColumn<QString>("page");
    QTest::newRow("list") << u"list"_s;
    QTest::newRow("exam with a result") << u"detail"_s;
    QTest::newRow("marked answers") << u"review"_s;
    QTest::newRow("taking, every kind of question") << u"taking"_s;
}

// Every control of the exam pages that a keyboard or a screen reader reaches has a name.
void TestExams::controlsAreNamed()
{
    QFETCH(QString, page);
    // Shared by list row 10 and the detail record, so the list shows a result pill and the exam
    // page shows both buttons.
    const QJsonObject released{{u"percent"_s, 70},
                               {u"score"_s, 7},
                               {u"max_score"_s, 10},
                               {u"answers_available"_s, true},
                               {u"attempt_id"_s, 77}};
    m_list = dataOf(QJsonArray{exam(), exam({{u"id"_s, 10}, {u"result"_s, released}})});
    // Two attempts allowed with none used keep the start button next to the marked-answers button.
    m_detail = dataOf(exam({{u"result"_s, released}, {u"max_attempts"_s, 2}}));
    const QJsonArray options{QJsonObject{{u"id"_s, 1}, {u"label"_s, u"Yes"_s}},
                             QJsonObject{{u"id"_s, 2}, {u"label"_s, u"No"_s}}};
    m_review = dataOf(
        QJsonObject{{u"score"_s, 1},
                    {u"max_score"_s, 2},
                    {u"percent"_s, 50},
                    {u"questions"_s, QJsonArray{QJsonObject{{u"prompt"_s, u"Pick one"_s},
                                                            {u"correct"_s, true},
                                                            {u"options"_s, options},
                                                            {u"your_answer"_s, QJsonArray{1}},
                                                            {u"explanation"_s, u"Because."_s}},
                                                QJsonObject{{u"prompt"_s, u"Say why"_s},
                                                            {u"your_answer"_s, u"So"_s},
                                                            {u"feedback"_s, u"Good."_s}}}}});
    // One question of each type, ids 1 to 5. The first three, single, multiple and true_false, get
    // the two options; short_text and essay get none.
    QJsonArray questions;
    int id = 0;
    for (const QString &type :
         {u"single"_s, u"multiple"_s, u"true_false"_s, u"short_text"_s, u"essay"_s}) {
        ++id;
        questions.append(QJsonObject{{u"id"_s, id},
                                     {u"type"_s, type},
                                     {u"prompt"_s, u"Question "_s + type},
                                     {u"marks"_s, 1},
                                     {u"options"_s, id <= 3 ? options : QJsonArray{}}});
    }
    m_start = dataOf(QJsonObject{
        {u"questions"_s, questions}, {u"seconds_left"_s, 600}, {u"free_navigation"_s, true}});

    if (page == u"list"_s) {
        QVERIFY(showList());
        const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"exam-row"_s);
        QCOMPARE(rows.size(), 2);
        // A row is read with its status word.
        QAccessibleInterface *row = QAccessible::queryAccessibleInterface(rows[1]);
        QCOMPARE(row->text(QAccessible::Name),
                 u"Fractions quiz, Test · 7B · Mathematics · 20 min"_s);
        QCOMPARE(row->text(QAccessible::Description), u"70%"_s);
    } else if (page == u"detail"_s) {
        QVERIFY(showExam());
        QVERIFY(find(u"see-answers"_s) && find(u"start-exam"_s));
    } else if (page == u"review"_s) {
        m_fx->show(new QWidget);
        m_fx->stack()->push(new ExamReviewPage(m_fx->session, slug, 9, 77), u"Marked answers"_s);
        auto *review = find<ExamReviewPage>(u"exam-review-page"_s);
        QTRY_COMPARE(review->loader()->state(), Loader::State::ready);
        QCOMPARE(m_fx->findAll(u"review-card"_s).size(), 2);
    }
    // The three non-taking pages are checked once on the whole window.
    if (page != u"taking"_s) {
        QCOMPARE(unnamedControls(m_fx->window.get()), QStringList());
        return;
    }
    m_fx->show(new QWidget);
    // The taking page is opened directly on the stack with exam(), which posts start and receives
    // the five questions.
    auto *taking = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, exam());
    QTRY_COMPARE(taking->phase(), TakeExamPage::Phase::running);
    for (int n = 0; n < taking->questionCount(); ++n) {
        // The check runs on every question, since each type builds its own controls.
        taking->goTo(n);
        QCOMPARE(taking->current(), n);
        const QStringList unnamed = unnamedControls(m_fx->window.get());
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(u"question %1: "_s.arg(n + 1) + unnamed.join(u", "_s)));
    }
}

// ---- against the stand-in ----------------------------------------------------------------

namespace {

// The row of the exam titled `title` in the list.
ListRow *rowTitled(QWidget *window, const QString &title)
{
    // First row whose title matches exactly, or nullptr when none does.
    for (ListRow *row : window->findChildren<ListRow *>(u"exam-row"_s)) {
        if (row->title() == title)
            return row;
    }
    return nullptr;
}

} // namespace

// A whole attempt at the demo's weekly test: started from its page, every question answered
// with each kind of control, handed in, and the marked answers read back.
void TestExams::wholeAttemptAgainstStandin()
{
    // Skipped unless the environment variable is set.
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    StandinProcess standin;
    // problem() explains why the service did not start.
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    QVERIFY(signInAtStandin(standin));

    auto *list = new ExamsPage(m_fx->session, u"greenfield"_s);
    // The window is given an explicit size of 1200 by 900.
    PageStack *stack = m_fx->show(list, {1200, 900});
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    ListRow *row = rowTitled(m_fx->window.get(), u"Mathematics weekly test 6"_s);
    QVERIFY(row);
    QCOMPARE(row->findChild<Pill *>(u"exam-status"_s)->label(), u"Open now"_s);
    QTest::mouseClick(row, Qt::LeftButton);
    auto *examPage = find<ExamPage>(u"exam-page"_s);
    QVERIFY(examPage);
    QTRY_COMPARE(examPage->loader()->state(), Loader::State::ready);
    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QTRY_COMPARE(stack->depth(), 3);
    auto *page = find<TakeExamPage>(u"take-exam-page"_s);
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    QCOMPARE(page->questionCount(), 5);
    QVERIFY(page->isFree());
    // More than 14 minutes, 840,000 ms, left just after starting.
    QVERIFY(page->leftMs() > 14 * 60 * 1000);

    // Answer each question, the first option of a choice (two of them for the multiple one),
    // and the fraction in words.
    for (int n = 0; n < page->questionCount(); ++n) {
        QCOMPARE(page->current(), n);
        // Only the current question's choice rows are visible, so hidden rows from other questions
        // are set aside.
        const QList<exams::ChoiceRow *> choices = m_fx->window->findChildren<exams::ChoiceRow *>();
        QList<exams::ChoiceRow *> visible;
        for (exams::ChoiceRow *choice : choices) {
            if (choice->isVisible())
                visible << choice;
        }
        // The answer count must grow, which shows that the click or typing was recorded.
        const int before = int(page->answers().size());
        if (visible.isEmpty()) {
            auto *field = m_fx->window->findChild<QLineEdit *>();
            QVERIFY(field && field->isVisible());
            QTest::keyClicks(field, u"3/8"_s);
        } else {
            QTest::mouseClick(visible[0], Qt::LeftButton);
            // A box-kind row, the multiple-answer question, gets its second option ticked too.
            if (visible[0]->kind() == exams::ChoiceRow::Kind::box)
                QTest::mouseClick(visible[1], Qt::LeftButton);
        }
        QTRY_VERIFY(page->answers().size() > before);
        // Moving on is skipped after the last question.
        if (n + 1 < page->questionCount()) {
            QTest::mouseClick(find(u"next-question"_s), Qt::LeftButton);
            QTRY_COMPARE(page->current(), n + 1);
        }
    }
    QTest::mouseClick(find(u"finish-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    // The bare sentence means no question was left unanswered, as handInQuestion(0) gives.
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(),
             u"You cannot change your answers after handing in."_s);
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QTRY_COMPARE(stack->depth(), 2);
    QTRY_COMPARE(noticeText(), u"Handed in."_s);

    // Back on the exam page, reloaded: the result, and the way to the marked answers.
    QTRY_COMPARE(examPage->loader()->state(), Loader::State::ready);
    QTRY_VERIFY(find(u"exam-result"_s));
    auto *score = find<QLabel>(u"result-score"_s);
    QVERIFY(score);
    // Only the form of the score line is checked: it must contain " out of 10 (".
    QVERIFY2(score->text().contains(u" out of 10 ("_s), qPrintable(score->text()));
    QTRY_VERIFY(find(u"see-answers"_s));
    QTest::mouseClick(find(u"see-answers"_s), Qt::LeftButton);
    auto *review = find<ExamReviewPage>(u"exam-review-page"_s);
    QVERIFY(review);
    QTRY_COMPARE(review->loader()->state(), Loader::State::ready);
    const QList<QWidget *> cards = review->findChildren<QWidget *>(u"review-card"_s);
    QCOMPARE(cards.size(), 5);
    // Card 3 is the fourth question, the one answered by typing "3/8"; its accepted answer matches
    // and it is marked Right.
    QCOMPARE(cards[3]->findChild<QLabel *>(u"review-your-answer"_s)->text(), u"3/8"_s);
    QCOMPARE(cards[3]->findChild<QLabel *>(u"review-accepted"_s)->text(), u"Accepted: 3/8"_s);
    QCOMPARE(cards[3]->findChild<Pill *>(u"review-pill"_s)->label(), u"Right"_s);
    // The first option of question 1 was clicked, so its label carries the suffix.
    QVERIFY(cards[0]
                ->findChild<QWidget *>(u"review-option"_s)
                ->findChild<QLabel *>()
                ->text()
                .endsWith(u"  (your answer)"_s));
}

// An attempt whose time runs out (the stand-in lets attempts last a few seconds): the page
// hands in by itself, the service takes it, and the exam page shows the attempt used.
void TestExams::timeRunsOutAgainstStandin()
{
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    // Attempts last four seconds here.
    StandinProcess standin({u"--exam-seconds"_s, u"4"_s});
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    QVERIFY(signInAtStandin(standin));

    auto *list = new ExamsPage(m_fx->session, u"crestview"_s);
    PageStack *stack = m_fx->show(list, {1200, 900});
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    ListRow *row = rowTitled(m_fx->window.get(), u"Olympiad practice quiz"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    auto *examPage = find<ExamPage>(u"exam-page"_s);
    QTRY_COMPARE(examPage->loader()->state(), Loader::State::ready);
    QCOMPARE(find<QPushButton>(u"start-exam"_s)->text(), u"Start now"_s);
    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QTRY_COMPARE(stack->depth(), 3);
    auto *page = find<TakeExamPage>(u"take-exam-page"_s);
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    // At most 4000 ms left, and the clock face takes the colour checked below.
    QVERIFY(page->leftMs() <= 4000);
    QCOMPARE(find<exams::ClockFace>(u"exam-clock"_s)->color(), QRgb(0xFFB42318));
    // Typed just before the end: flushed with the hand-in.
    QLineEdit *answer = nullptr;
    // The last visible line edit on the current question takes the typing.
    for (QLineEdit *each : m_fx->window->findChildren<QLineEdit *>()) {
        if (each->isVisible())
            answer = each;
    }
    QVERIFY(answer);
    QTest::keyClicks(answer, u"25"_s);

    // Up to 15 seconds for the page to hand in on its own and pop back to the exam.
    QTRY_VERIFY_WITH_TIMEOUT(stack->depth() == 2, 15000);
    QTRY_COMPARE(noticeText(), u"Time is up. Your answers have been handed in."_s);
    QTRY_COMPARE(examPage->loader()->state(), Loader::State::ready);
    QTRY_VERIFY(find(u"exam-about"_s));
    QStringList facts;
    for (QWidget *fact : find(u"exam-about"_s)->findChildren<QWidget *>(u"fact"_s))
        facts << fact->findChild<QLabel *>(u"fact-value"_s)->text();
    // The timed-out attempt counts as one of three used.
    QVERIFY2(facts.contains(u"1 of 3 used"_s), qPrintable(facts.join(u", "_s)));
    // Its result is there (the written answer waits for the teacher).
    QVERIFY(find(u"exam-result"_s));
    // Attempts remain and none is running, so the button reads "Start now" again.
    QCOMPARE(find<QPushButton>(u"start-exam"_s)->text(), u"Start now"_s);
}

// The hand-in's connection drops after the stand-in took it and before its answer came back:
// the network layer sends it again by itself, with the same key, and the stand-in answers as
// it did the first time. The attempt is handed in once and the learner sees "Handed in.".
void TestExams::handInOnceOverDroppedConnection()
{
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    StandinProcess standin;
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    // The relay's upstream port is read from the service's origin. "/submit " with its trailing
    // space matches the submit request line.
    DroppingRelay relay(quint16(QUrl(standin.origin()).port()), "/submit ");
    // The fixture is rebuilt on the real clock, pointing at the relay's origin, so every request
    // passes through the relay.
    m_fx.reset();
    clock::setNow(std::nullopt);
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{}, relay.origin());
    await(m_fx->session.signIn(u"ada@demo.korvid.test"_s, StandinProcess::password));
    QVERIFY(m_fx->session.user());

    auto *list = new ExamsPage(m_fx->session, u"greenfield"_s);
    PageStack *stack = m_fx->show(list, {1200, 900});
    QTRY_COMPARE(list->loader()->state(), Loader::State::ready);
    ListRow *row = rowTitled(m_fx->window.get(), u"Mathematics weekly test 6"_s);
    QVERIFY(row);
    QTest::mouseClick(row, Qt::LeftButton);
    auto *examPage = find<ExamPage>(u"exam-page"_s);
    QTRY_COMPARE(examPage->loader()->state(), Loader::State::ready);
    QTest::mouseClick(find(u"start-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    QTRY_COMPARE(stack->depth(), 3);
    auto *page = find<TakeExamPage>(u"take-exam-page"_s);
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    // Hands in at once, skipping the questions.
    QTest::mouseClick(find(u"hand-in-now"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QTest::mouseClick(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s), Qt::LeftButton);
    // Up to ten seconds for the resend and the pop back.
    QTRY_VERIFY_WITH_TIMEOUT(stack->depth() == 2, 10000);
    QTRY_COMPARE(noticeText(), u"Handed in."_s);
    QVERIFY(relay.dropped());
    const QList<QByteArray> keys = relay.keys();
    // Two recorded keys: the dropped request and the one sent again.
    QVERIFY2(keys.size() == 2, "the network layer sent the hand-in again");
    QVERIFY(!keys[0].isEmpty());
    // Both carry the same non-empty key, which the service sees twice while the attempt is handed
    // in once.
    QCOMPARE(keys[1], keys[0]);
}

// Builds the test application's main function, which runs every private slot of TestExams.
QTEST_MAIN(TestExams)
#include "tst_exams.moc"
