// The timed exam screen against a loopback server, with its real timers (the one-second tick
// and the 900 ms typing delay) and the clock seam for "now": where an attempt opens, the clock,
// when answers are sent, moving between questions, handing in by hand and when time runs out,
// the refused back action, the limits of the text answers, and a page closed mid-save.
#include "async.h"
#include "clock.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/exams.h"
#include "screens/exams/controls.h"
#include "ui/dialogs.h"
#include "ui/navigation.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;
using exams::AnswerEditor;
using exams::ChoiceRow;
using exams::ClockFace;
using exams::NumberButton;

namespace {

// Matches the school segment of the three paths below; every TakeExamPage::open call passes it, so
// the page's requests land on the handlers that init registers for those paths.
const QString slug = u"northfield"_s;
// Registered as exact paths in init, and answerBodies and submitBodies compare each recorded
// path's text against these, so they must agree with the URLs the page builds for school
// northfield and exam 9.
const char *const startPath = "/api/v1/schools/northfield/exams/9/start";
const char *const answerPath = "/api/v1/schools/northfield/exams/9/answer";
const char *const submitPath = "/api/v1/schools/northfield/exams/9/submit";
// Installed as the clock seam's "now" in init, so the time left on the page changes only when a
// test calls clock::setNow, never as wall time passes during a test.
const QDateTime fixedNow(QDate(2031, 3, 4), QTime(10, 0));

// The id 9 matches the /exams/9/ segment of the paths, and the title is what the app bar shows
// once an attempt runs (resumePositions); after a failed start the bar reads "Test" instead
// (failedStart).
Record examRecord()
{
    return {{u"id"_s, 9}, {u"title"_s, u"Fractions quiz"_s}, {u"kind"_s, u"test"_s}};
}

// Marks default to 2, so headings read "2 marks" unless a test passes another value; the prompt is
// "Prompt <id>", and a Null answer means nothing is saved for that question.
QJsonObject question(int id, const QString &type, QJsonValue answer = QJsonValue::Null,
                     QJsonArray options = {}, QJsonValue marks = 2)
{
    return {{u"id"_s, id},       {u"type"_s, type},       {u"prompt"_s, u"Prompt %1"_s.arg(id)},
            {u"marks"_s, marks}, {u"options"_s, options}, {u"answer"_s, answer}};
}

// Keeps the ids in the order given, so options({7, 3, 5}) is an unsorted list;
// multipleChoiceSendsSortedIds relies on that to show that the sent ids come out sorted.
QJsonArray options(std::initializer_list<int> ids)
{
    QJsonArray out;
    for (int id : ids)
        out.append(QJsonObject{{u"id"_s, id}, {u"label"_s, u"Option %1"_s.arg(id)}});
    return out;
}

// Builds the start reply's payload. free picks free navigation (panel, Previous, "Hand in now")
// over one question at a time, and secondsLeft defaults to an hour, matching the default save
// reply's seconds_left.
QJsonObject attempt(const QJsonArray &questions, bool free = true, qint64 secondsLeft = 3600)
{
    return {{u"attempt_id"_s, 77},
            {u"questions"_s, questions},
            {u"seconds_left"_s, secondsLeft},
            {u"free_navigation"_s, free}};
}

// Grabs the widget into an image and reads one pixel, so the colour checked is what the widget
// actually paints rather than what its palette holds.
QRgb pixelAt(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixel(at);
}

} // namespace

// Each slot gets a fresh fixture from init: a loopback server whose three handlers reply from the
// fields below and record every request in m_seen. Tests set those fields before acting, then read
// back what the page sent.
class TestExamsTake : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void resumePositions_data();
    void resumePositions();
    void clockFace_data();
    void clockFace();
    void clockTextTable_data();
    void clockTextTable();
    void headingMarks_data();
    void headingMarks();
    void questionPanelLooks();
    void failedStart();
    void noQuestions();

    void threeLettersOneSave();
    void nextWithinDelaySendsAndWaits();
    void movingBackWithinDelayDoesNotSend_data();
    void movingBackWithinDelayDoesNotSend();
    void multipleChoiceSendsSortedIds();
    void singleResumedSelects_data();
    void singleResumedSelects();
    void statusLineSavingThenSaved();
    void refusedSaveKeepsText();
    void doneOnSaveClosesPage();
    void repeatedNextStopsAtLast();
    void typingDelayStartsAgainOnEveryKey();
    void failedSaveShowsNotSavedAndIsSentAgain_data();
    void failedSaveShowsNotSavedAndIsSentAgain();
    void secondsLeftWithFraction_data();
    void secondsLeftWithFraction();

    void tickKeepsEditorState_data();
    void tickKeepsEditorState();
    void textLimits_data();
    void textLimits();

    void handInQuestion_data();
    void handInQuestion();
    void handInByHand();
    void handInRefusedKeepsClockStopped();
    void timeRunsOutFlushesThenHandsIn();
    void doneWhileFinishingCloses();
    void timeRunsOutWhileAsking_data();
    void timeRunsOutWhileAsking();
    void automaticHandInUnderOneSecond_data();
    void automaticHandInUnderOneSecond();
    void automaticHandInDoesNotWaitForHangingSave();
    void handInSendsUnsentAnswersFirst_data();
    void handInSendsUnsentAnswersFirst();
    void typeNextTypeHandInFreeNavigation();
    void typeHandInOneAtATime();

    void backIsRefused_data();
    void backIsRefused();
    void leaveFlushesAndCloses();
    void shutdownIsHeldAndTextSent();
    void closedWhileSaveHeld();

private:
    // Starts an attempt with `reply` as the start answer and waits until it runs.
    TakeExamPage *start(const QJsonObject &reply);
    // Filters m_seen by path under the lock and keeps the arrival order, which the tests use to
    // check the order of saves and resends.
    QList<QJsonObject> answerBodies();
    QList<QJsonObject> submitBodies();
    // Empty unless the toast widget is visible, so a notice that has already been hidden reads as
    // no notice at all.
    QString noticeText() const;
    // Returns the first visible modal card, or null; hidden cards still in the widget tree are
    // skipped, so a dismissed dialog counts as none.
    QWidget *dialogCard() const;
    // Clicks the OK or the Cancel button of the visible dialog, then waits until no card is
    // visible, so the caller's next step runs only once the dialog has gone.
    void answerDialog(bool yes);
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_fx->find<T>(name);
    }

    // Recreated in init and destroyed in cleanup, so no server, window, session or page carries
    // over from one test function to the next.
    std::unique_ptr<ScreenFixture> m_fx;
    // The server handlers lock this while they read the reply fields and append to m_seen; the
    // test side locks it to read m_seen or to replace m_start.
    std::mutex m_mutex;
    // The body for every start request; start() and several tests replace it before the page is
    // opened.
    QByteArray m_start;
    int m_startStatus = 200;
    QList<std::pair<int, QByteArray>> m_answerQueue; // replies given before the default
    QByteArray m_answerReply;
    int m_submitStatus = 200;
    QByteArray m_submitReply;
    // When set, each answer request waits at the fixture's gate before it replies. The tests close
    // the gate first, look at the page mid-save, and then open the gate to release the request.
    bool m_holdAnswers = false;
    bool m_holdSubmit = false;
    QList<std::pair<std::string, QJsonObject>> m_seen; // path and body, as they arrive
};

// Resets every reply field to a plain success, so a test only changes what it needs: one free
// short-text question, an hour left, answers saved, hand-in accepted.
void TestExamsTake::init()
{
    // Set before anything is built, so the page under test reads fixedNow from its very first
    // tick.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
    m_start = dataOf(attempt({question(1, u"short_text"_s)}));
    m_startStatus = 200;
    m_answerQueue.clear();
    // A save reply that repeats the start's 3600 seconds, so a save taken on its own leaves the
    // time left where it was.
    m_answerReply = R"({"data":{"saved":true,"seconds_left":3600}})";
    m_submitStatus = 200;
    m_submitReply = R"({"data":{"handed_in":true}})";
    m_holdAnswers = false;
    m_holdSubmit = false;
    m_seen.clear();
    auto &http = m_fx->server.http();
    // Records the path and the parsed body before any reply is given, so a request held at the
    // gate already shows in answerBodies or submitBodies while it waits; a body that is not a JSON
    // object is recorded as an empty object.
    auto seen = [this](const httplib::Request &req) {
        std::lock_guard lock(m_mutex);
        m_seen.append(
            {req.path, QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object()});
    };
    http.Post(startPath, [this, seen](const httplib::Request &req, httplib::Response &res) {
        seen(req);
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, m_startStatus, m_start);
    });
    // Answer requests take queued replies first, in order, and then the default; they can also be
    // held at the gate.
    http.Post(answerPath, [this, seen](const httplib::Request &req, httplib::Response &res) {
        seen(req);
        // The flag is read under the lock and the lock is released before the wait: holding
        // m_mutex across gate.pass() would block answerBodies on the test thread and every other
        // handler until the gate opened.
        bool hold = false;
        {
            std::lock_guard lock(m_mutex);
            hold = m_holdAnswers;
        }
        if (hold)
            m_fx->server.gate.pass();
        std::lock_guard lock(m_mutex);
        // Queued status and body pairs are used one per request; once the queue is empty, every
        // later save gets m_answerReply with status 200.
        if (!m_answerQueue.isEmpty()) {
            // Taken under the lock, so two saves that arrive side by side can never take the same
            // queued entry.
            const auto [status, body] = m_answerQueue.takeFirst();
            FakeServer::json(res, status, body);
        } else {
            FakeServer::json(res, 200, m_answerReply);
        }
    });
    // Every hand-in gets the same status and reply; handInRefusedKeepsClockStopped changes these
    // fields between its two presses to get a refusal first and an acceptance second.
    http.Post(submitPath, [this, seen](const httplib::Request &req, httplib::Response &res) {
        seen(req);
        bool hold = false;
        {
            std::lock_guard lock(m_mutex);
            hold = m_holdSubmit;
        }
        if (hold)
            m_fx->server.gate.pass();
        std::lock_guard lock(m_mutex);
        FakeServer::json(res, m_submitStatus, m_submitReply);
    });
}

// The fixture goes first, so the page and its timers are destroyed before the clock seam goes back
// to real time with nullopt.
void TestExamsTake::cleanup()
{
    m_fx.reset();
    clock::setNow(std::nullopt);
}

// Returns null when the page never reaches the running phase within qWaitFor's default timeout;
// every caller turns that into a failure with QVERIFY(page).
TakeExamPage *TestExamsTake::start(const QJsonObject &reply)
{
    {
        std::lock_guard lock(m_mutex);
        // Swapped under the lock because the start handler reads m_start on the server's side.
        m_start = dataOf(reply);
    }
    m_fx->show(new QWidget);
    m_fx->window->activateWindow();
    // A failed activation only warns; the focus checks made later, such as hasFocus on the first
    // editor, then fail on their own.
    if (!QTest::qWaitForWindowActive(m_fx->window.get()))
        qWarning("the window did not become active");
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord());
    if (!QTest::qWaitFor([page] { return page->phase() == TakeExamPage::Phase::running; }))
        return nullptr;
    // Lets pending layout and events finish, so sizes, positions and focus are final before the
    // test looks at them.
    m_fx->settle();
    return page;
}

QList<QJsonObject> TestExamsTake::answerBodies()
{
    std::lock_guard lock(m_mutex);
    QList<QJsonObject> out;
    for (const auto &[path, body] : m_seen) {
        if (path == answerPath)
            out << body;
    }
    return out;
}

QList<QJsonObject> TestExamsTake::submitBodies()
{
    std::lock_guard lock(m_mutex);
    QList<QJsonObject> out;
    for (const auto &[path, body] : m_seen) {
        if (path == submitPath)
            out << body;
    }
    return out;
}

QString TestExamsTake::noticeText() const
{
    // Looks the notice up by object name each time, because it is created within the window rather
    // than by the page.
    auto *notice = m_fx->window->findChild<QWidget *>(u"toast"_s);
    auto *text = m_fx->window->findChild<QLabel *>(u"toast-text"_s);
    return notice && text && notice->isVisible() ? text->text() : QString();
}

QWidget *TestExamsTake::dialogCard() const
{
    for (QWidget *card : m_fx->window->findChildren<QWidget *>(u"modal-card"_s)) {
        if (card->isVisible())
            return card;
    }
    return nullptr;
}

void TestExamsTake::answerDialog(bool yes)
{
    QWidget *card = dialogCard();
    // QVERIFY in a void helper returns only from the helper: the failure is recorded and the
    // calling test carries on.
    QVERIFY(card);
    QTest::mouseClick(card->findChild<QPushButton *>(yes ? u"confirm-ok"_s : u"confirm-cancel"_s),
                      Qt::LeftButton);
    QTRY_VERIFY(!dialogCard());
}

// ---- opening, clock, layout --------------------------------------------------------------

void TestExamsTake::resumePositions_data()
{
    // The expected current question follows one rule in these rows: one at a time opens at the
    // first question with no saved entry, or at the last when all have one; free navigation always
    // opens at 0.
    QTest::addColumn<bool>("free");
    QTest::addColumn<QJsonArray>("answers"); // one per question; null: none saved
    QTest::addColumn<int>("current");
    const QJsonValue none = QJsonValue::Null;
    const QJsonArray firstTwo{7, u"3/8"_s, none};
    // Answers 7 and "3/8" are saved and the third is null, so one at a time opens at index 2.
    QTest::newRow("1 and 2 saved, one at a time") << false << firstTwo << 2;
    QTest::newRow("1 and 2 saved, free") << true << firstTwo << 0;
    QTest::newRow("all saved, one at a time") << false << QJsonArray{7, u"3/8"_s, u"x"_s} << 2;
    QTest::newRow("all saved, free") << true << QJsonArray{7, u"3/8"_s, u"x"_s} << 0;
    // With nothing saved the first question is the first unanswered one, so both modes open at 0.
    QTest::newRow("none saved") << false << QJsonArray{none, none, none} << 0;
    // Only the second is saved, but the first is still empty, so one at a time opens at 0, not
    // past the saved one.
    QTest::newRow("only the second") << false << QJsonArray{none, u"3/8"_s, none} << 0;
    // An empty text saved on the server is an entry all the same.
    QTest::newRow("empty text is an entry") << false << QJsonArray{7, u""_s, none} << 2;
}

void TestExamsTake::resumePositions()
{
    QFETCH(bool, free);
    QFETCH(QJsonArray, answers);
    QFETCH(int, current);
    // Three questions, one of each editor kind: a single choice with options 7 and 8, a short text
    // and an essay.
    TakeExamPage *page = start(
        attempt({question(1, u"single"_s, answers[0], options({7, 8})),
                 question(2, u"short_text"_s, answers[1]), question(3, u"essay"_s, answers[2])},
                free));
    QVERIFY(page);
    QCOMPARE(page->current(), current);
    QCOMPARE(page->isFree(), free);
    // Every text question has its editor from the start, holding the saved text.
    QCOMPARE(find<QLineEdit>(u"answer-2"_s)->text(), answers[1].toString());
    QCOMPARE(find<QPlainTextEdit>(u"answer-3"_s)->toPlainText(), answers[2].toString());
    // The panel and "Previous" come with free navigation only; "Hand in now" before the last.
    QCOMPARE(find(u"question-panel"_s) != nullptr, free);
    QCOMPARE(find(u"previous-question"_s) != nullptr, free && current > 0);
    QCOMPARE(find(u"hand-in-now"_s) != nullptr, free && current < 2);
    // On the last question, index 2, "Next" gives way to finish-exam in both modes, and in
    // one-at-a-time mode there is never a "Previous" or a "Hand in now".
    QCOMPARE(find(u"next-question"_s) != nullptr, current < 2);
    QCOMPARE(find(u"finish-exam"_s) != nullptr, current == 2);
    QCOMPARE(find<QLabel>(u"app-bar-title"_s)->text(), u"Fractions quiz"_s);
    QCOMPARE(m_fx->server.count(), 1); // the start alone: nothing was sent on opening
}

void TestExamsTake::clockFace_data()
{
    QTest::addColumn<int>("secondsLeft");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRgb>("color");
    QTest::addColumn<QString>("nextText"); // a second later
    // Over an hour the face shows h:mm:ss; under an hour it shows mm:ss. The rows sit on both
    // sides of 120 s, where the colour and the spoken note change.
    QTest::newRow("over an hour") << 3725 << u"1:02:05"_s << QRgb(0xFF141B4D) << u"1:02:04"_s;
    // 119 s has the short-time colour at once, and a tick later 118 s still has it.
    QTest::newRow("119 s") << 119 << u"01:59"_s << QRgb(0xFFB42318) << u"01:58"_s;
    // At exactly 120 s the face keeps the normal colour; a tick later it shows 01:59, under two
    // minutes, and the Description check below looks at secondsLeft - 1.
    QTest::newRow("120 s") << 120 << u"02:00"_s << QRgb(0xFF141B4D) << u"01:59"_s;
}

void TestExamsTake::clockFace()
{
    QFETCH(int, secondsLeft);
    QFETCH(QString, text);
    QFETCH(QRgb, color);
    QFETCH(QString, nextText);
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}, true, secondsLeft));
    QVERIFY(page);
    auto *face = find<ClockFace>(u"exam-clock"_s);
    QVERIFY(face && face->isVisible());
    QCOMPARE(face->text(), text);
    QCOMPARE(face->color(), color);
    // The clock sits at the right end of the app bar.
    QWidget *bar = find(u"app-bar"_s);
    // Within 40 px of the bar's right edge counts as the right end.
    QVERIFY(face->geometry().right() > bar->width() - 40);
    // Figures of equal width: every digit's cell is as wide as every other.
    const QList<qreal> starts = face->cellStarts();
    QList<qreal> digitWidths;
    for (qsizetype n = 0; n < text.size(); ++n) {
        if (text[n].isDigit())
            digitWidths << starts[n + 1] - starts[n];
    }
    QVERIFY(std::all_of(digitWidths.cbegin(), digitWidths.cend(),
                        [&](qreal w) { return qFuzzyCompare(w, digitWidths.first()); }));
    // A screen reader reads the time left from the clock's name, and the red as words.
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(face);
    const QString shortNote = u"Less than two minutes left"_s;
    QCOMPARE(spoken->role(), QAccessible::StaticText);
    QCOMPARE(spoken->text(QAccessible::Name), u"Time left: "_s + text);
    QCOMPARE(spoken->text(QAccessible::Value), text);
    QCOMPARE(spoken->text(QAccessible::Description), secondsLeft < 120 ? shortNote : QString());
    // The tick keeps it: the clock is fixed here.
    int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    QCOMPARE(face->text(), text);
    // A second later the next tick moves the face and the name with it.
    clock::setNow(fixedNow.addSecs(1));
    ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    QCOMPARE(face->text(), nextText);
    QCOMPARE(spoken->text(QAccessible::Name), u"Time left: "_s + nextText);
    QCOMPARE(spoken->text(QAccessible::Description), secondsLeft - 1 < 120 ? shortNote : QString());
    // Put back so the colour scan below runs on the starting text; QTRY is needed because the face
    // changes only at the next tick.
    clock::setNow(fixedNow);
    QTRY_COMPARE(face->text(), text);
    // The drawn figures are in that colour.
    const QImage shot = face->grab().toImage();
    bool found = false;
    for (int y = 0; y < shot.height() && !found; ++y) {
        // The scan starts at x = iconSize + iconGap, past the clock icon, so only the drawn
        // figures can match the row's colour; one exact pixel is enough.
        for (int x = ClockFace::iconSize + ClockFace::iconGap; x < shot.width() && !found; ++x)
            found = shot.pixel(x, y) == color;
    }
    QVERIFY(found);
}

void TestExamsTake::clockTextTable_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    // 3725 s is 1 h, 2 min and 5 s: the hours are not padded, while the minutes and seconds always
    // have two digits.
    QTest::newRow("3725") << qint64(3725) << u"1:02:05"_s;
    QTest::newRow("an hour") << qint64(3600) << u"1:00:00"_s;
    QTest::newRow("just under an hour") << qint64(3599) << u"59:59"_s;
    QTest::newRow("ten hours") << qint64(36000) << u"10:00:00"_s;
    // Under an hour the hours field goes and the minutes are padded, so 570 s shows 09:30.
    QTest::newRow("9:30") << qint64(570) << u"09:30"_s;
    QTest::newRow("59 s") << qint64(59) << u"00:59"_s;
    QTest::newRow("nothing") << qint64(0) << u"00:00"_s;
    // Negative time left is shown as 00:00, the same as zero.
    QTest::newRow("past") << qint64(-5) << u"00:00"_s;
}

void TestExamsTake::clockTextTable()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    QCOMPARE(timeLeftText(seconds), text);
    // timeIsShort takes milliseconds, hence seconds * 1000; it is false at exactly 120 s and true
    // for 0 and for -5.
    QCOMPARE(timeIsShort(seconds * 1000), seconds < 120);
}

void TestExamsTake::headingMarks_data()
{
    QTest::addColumn<QJsonValue>("marks");
    QTest::addColumn<QString>("heading");
    // Both 1 and 1.0 are the JSON number one and get the singular "mark".
    QTest::newRow("one") << QJsonValue(1) << u"Question 1 of 2 · 1 mark"_s;
    QTest::newRow("one as 1.0") << QJsonValue(1.0) << u"Question 1 of 2 · 1 mark"_s;
    QTest::newRow("two") << QJsonValue(2) << u"Question 1 of 2 · 2 marks"_s;
    QTest::newRow("half") << QJsonValue(1.5) << u"Question 1 of 2 · 1.5 marks"_s;
    QTest::newRow("zero") << QJsonValue(0) << u"Question 1 of 2 · 0 marks"_s;
    // A marks value given as the string "1" prints as 1 but is expected with "marks", so only a
    // JSON number equal to one takes the singular.
    QTest::newRow("one as text") << QJsonValue(u"1"_s) << u"Question 1 of 2 · 1 marks"_s;
}

void TestExamsTake::headingMarks()
{
    QFETCH(QJsonValue, marks);
    QFETCH(QString, heading);
    // The second question is there only to make the heading read "of 2".
    QVERIFY(start(attempt({question(1, u"short_text"_s, QJsonValue::Null, {}, marks),
                           question(2, u"short_text"_s)})));
    QCOMPARE(find<QLabel>(u"question-heading"_s)->text(), heading);
    QCOMPARE(find<QLabel>(u"question-prompt"_s)->text(), u"Prompt 1"_s);
}

void TestExamsTake::questionPanelLooks()
{
    // Four questions cover each look: an empty one, "yes", a text of only spaces, and a single
    // choice with option 8 saved.
    TakeExamPage *page = start(attempt(
        {question(1, u"short_text"_s), question(2, u"short_text"_s, u"yes"_s),
         question(3, u"short_text"_s, u"   "_s), question(4, u"single"_s, 8, options({7, 8}))}));
    QVERIFY(page);
    const QList<NumberButton *> numbers = m_fx->findAll<NumberButton>(u"question-number"_s);
    QCOMPARE(numbers.size(), 4);
    // The panel is 200 wide; the buttons are 40×40 and 46 px apart from left edge to left edge, a
    // 6 px gap.
    QCOMPARE(find(u"question-panel"_s)->width(), 200);
    QCOMPARE(numbers[0]->size(), QSize(40, 40));
    QCOMPARE(numbers[1]->x() - numbers[0]->x(), 46); // 6 apart
    // Sampled at (20, 5), near the top centre of each button and above the 12..27 square where the
    // number is searched for below, so the pixel shows the fill.
    auto fillOf = [&](int n) { return pixelAt(numbers[n], {20, 5}); };
    QCOMPARE(fillOf(0), QRgb(0xFF1D47B0)); // shown
    QCOMPARE(fillOf(1), QRgb(0xFFE8EDFB)); // answered
    QCOMPARE(fillOf(2), QRgb(0xFFFFFFFF)); // only spaces: not answered
    QCOMPARE(fillOf(3), QRgb(0xFFE8EDFB)); // a choice
    // The number of the question shown is white.
    const QImage current = numbers[0]->grab().toImage();
    bool white = false;
    for (int x = 12; x < 28 && !white; ++x) {
        for (int y = 12; y < 28 && !white; ++y)
            white = current.pixel(x, y) == 0xFFFFFFFF;
    }
    QVERIFY(white);

    // Read out, each is "Question n" with its look in words.
    QStringList spoken;
    // Each entry joins the accessible Name and Description, giving for example "Question 2,
    // Answered".
    for (NumberButton *number : numbers) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(number);
        spoken << face->text(QAccessible::Name) + u", "_s + face->text(QAccessible::Description);
    }
    QCOMPARE(spoken, (QStringList{u"Question 1, Shown now"_s, u"Question 2, Answered"_s,
                                  u"Question 3, Not answered"_s, u"Question 4, Answered"_s}));

    // A number shows its question at once; the looks follow at the next tick.
    QTest::mouseClick(numbers[2], Qt::LeftButton);
    QCOMPARE(page->current(), 2);
    QCOMPARE(numbers[2]->look(), NumberButton::Look::current);
    // Once the click has moved on, question 1 is no longer current and, being empty, is read as
    // open and "Not answered".
    QCOMPARE(numbers[0]->look(), NumberButton::Look::open);
    QCOMPARE(numbers[0]->accessibleDescription(), u"Not answered"_s);
}

void TestExamsTake::failedStart()
{
    // A 422 whose error.message is what the page shows, both as startError() and in the
    // error-message label.
    m_startStatus = 422;
    // No activation wait here, unlike start(), since this test checks no focus.
    m_fx->show(new QWidget);
    {
        std::lock_guard lock(m_mutex);
        m_start = R"({"error":{"code":"closed","message":"This test is not open now."}})";
    }
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord());
    // QTRY because the start reply comes back asynchronously from the loopback server.
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::failed);
    QCOMPARE(page->startError(), u"This test is not open now."_s);
    QCOMPARE(find<QLabel>(u"error-message"_s)->text(), u"This test is not open now."_s);
    // This failure offers no retry button.
    QVERIFY(!find(u"retry"_s));
    QVERIFY(find(u"app-bar"_s)->isVisible());
    QCOMPARE(find<QLabel>(u"app-bar-title"_s)->text(), u"Test"_s);
    // The clock is hidden and the ticker never starts when there is no attempt to count down.
    QVERIFY(!find(u"exam-clock"_s)->isVisible());
    QVERIFY(!page->tickerRunning());
    QVERIFY(leaveBlockReason(m_fx->window.get()).isEmpty()); // nothing to hold a shutdown for
    // This state closes as any page: no question.
    QTest::mouseClick(find(u"back"_s), Qt::LeftButton);
    // A depth of 1 means the page has come off the stack, leaving only the root widget that show()
    // put there.
    QCOMPARE(m_fx->stack()->depth(), 1);
    QVERIFY(!dialogCard());
}

void TestExamsTake::noQuestions()
{
    // An empty question list still reaches the running phase: the page shows an ErrorPanel with no
    // retry while the clock stays on.
    TakeExamPage *page = start(attempt({}));
    QVERIFY(page);
    QCOMPARE(find<ErrorPanel>(u"no-questions"_s)->message(), u"This test has no questions."_s);
    QVERIFY(!find(u"no-questions"_s)->findChild<QWidget *>(u"retry"_s));
    QVERIFY(find(u"exam-clock"_s)->isVisible());
}

// ---- answers --------------------------------------------------------------------------

void TestExamsTake::threeLettersOneSave()
{
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}));
    QVERIFY(page);
    auto *field = find<QLineEdit>(u"answer-1"_s);
    // The first question's editor takes focus on opening, so the key clicks go straight into it.
    QVERIFY(field->hasFocus());
    QTest::keyClicks(field, u"abc"_s);
    // Started right after the last key, so an elapsed time of 900 ms or more when the save arrives
    // proves that the delay ran from that key.
    QElapsedTimer sinceLastKey;
    sinceLastKey.start();
    QCOMPARE(page->answers().value(1), QJsonValue(u"abc"_s)); // known here at once
    // Right after typing nothing has gone out: the delay is still running.
    QVERIFY(answerBodies().isEmpty());
    QTRY_COMPARE(answerBodies().size(), 1);
    QVERIFY2(sinceLastKey.elapsed() >= 900, qPrintable(QString::number(sinceLastKey.elapsed())));
    QCOMPARE(answerBodies()[0], (QJsonObject{{u"question_id"_s, 1}, {u"answer"_s, u"abc"_s}}));
    // And nothing more after it.
    const int ticks = page->ticks();
    // Strictly more than ticks + 1 means at least two more ticks, about two seconds, and still
    // only one save.
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), 1);
}

void TestExamsTake::nextWithinDelaySendsAndWaits()
{
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s)}, false));
    QVERIFY(page);
    // The save is held at the gate so the test can see the page while the save is in flight.
    m_holdAnswers = true;
    m_fx->server.gate.close();
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"half"_s);
    QElapsedTimer sinceClick;
    QTest::mouseClick(find(u"next-question"_s), Qt::LeftButton);
    // Started as soon as the click returns, so the bound below measures how quickly the pending
    // text was sent.
    sinceClick.start();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Under 900 ms shows that "Next" sent the pending text at once instead of leaving it to the
    // typing delay.
    QVERIFY2(sinceClick.elapsed() < 900, "sent at once, not after the delay");
    QCOMPARE(answerBodies(),
             (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"half"_s}}}));
    QCOMPARE(page->current(), 0); // moves only after the reply
    QCOMPARE(find<QLabel>(u"save-status"_s)->text(), u"Saving..."_s);
    // Releasing the save lets the page move on to the second question.
    m_fx->server.gate.open();
    QTRY_COMPARE(page->current(), 1);
    QCOMPARE(find<QLabel>(u"question-heading"_s)->text(), u"Question 2 of 2 · 2 marks"_s);
    // Focus follows to the new question's editor.
    QVERIFY(find<QLineEdit>(u"answer-2"_s)->hasFocus());
    // The delay was cancelled: nothing is sent a second time.
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), 1);
}

void TestExamsTake::movingBackWithinDelayDoesNotSend_data()
{
    QTest::addColumn<bool>("byNumber");
    QTest::newRow("Previous") << false;
    QTest::newRow("question number") << true;
}

void TestExamsTake::movingBackWithinDelayDoesNotSend()
{
    QFETCH(bool, byNumber);
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s)}, true));
    QVERIFY(page);
    // goTo moves to the second question directly, without going through "Next".
    page->goTo(1);
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"y"_s);
    if (byNumber)
        QTest::mouseClick(m_fx->findAll<NumberButton>(u"question-number"_s)[0], Qt::LeftButton);
    else
        QTest::mouseClick(find(u"previous-question"_s), Qt::LeftButton);
    QCOMPARE(page->current(), 0); // at once
    // Unlike "Next", moving back sends nothing at once and leaves the pending text to its delay.
    QVERIFY(answerBodies().isEmpty());
    // The delay still runs and sends it.
    QTRY_COMPARE(answerBodies().size(), 1);
    QCOMPARE(answerBodies()[0], (QJsonObject{{u"question_id"_s, 2}, {u"answer"_s, u"y"_s}}));
    // The save that arrives later does not move the page back to question 2.
    QCOMPARE(page->current(), 0);
}

void TestExamsTake::multipleChoiceSendsSortedIds()
{
    TakeExamPage *page =
        start(attempt({question(1, u"multiple"_s, QJsonValue::Null, options({7, 3, 5}))}));
    QVERIFY(page);
    QCOMPARE(find<QLabel>(u"choice-note"_s)->text(), u"Pick all that are right."_s);
    auto *five = find<ChoiceRow>(u"choice-5"_s);
    auto *three = find<ChoiceRow>(u"choice-3"_s);
    QCOMPARE(five->label(), u"Option 5"_s);
    // To a screen reader each row is a check box of that name.
    QAccessibleInterface *spokenFive = QAccessible::queryAccessibleInterface(five);
    QCOMPARE(spokenFive->role(), QAccessible::CheckBox);
    QCOMPARE(spokenFive->text(QAccessible::Name), u"Option 5"_s);
    QVERIFY(spokenFive->state().checkable && !spokenFive->state().checked);
    // Ticking 5 first sends [5].
    QTest::mouseClick(five, Qt::LeftButton);
    QTRY_COMPARE(answerBodies().size(), 1);
    QVERIFY(spokenFive->state().checked);
    // Its toggle action ticks the box as a click does.
    QAccessibleInterface *spokenThree = QAccessible::queryAccessibleInterface(three);
    // Ticking 3 after 5 through the accessibility action sends [3, 5], sorted by id rather than in
    // the order of ticking.
    spokenThree->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QTRY_COMPARE(answerBodies().size(), 2);
    // Unticking 5 sends [3], the full current set each time rather than a change.
    QTest::mouseClick(five, Qt::LeftButton);
    QTRY_COMPARE(answerBodies().size(), 3);
    QList<QJsonValue> sent;
    for (const QJsonObject &body : answerBodies())
        sent << body.value(u"answer"_s);
    QCOMPARE(sent, (QList<QJsonValue>{QJsonArray{5}, QJsonArray{3, 5}, QJsonArray{3}}));
    QCOMPARE(page->answers().value(1), QJsonValue(QJsonArray{3}));
    QVERIFY(three->isChecked() && !five->isChecked());
}

void TestExamsTake::singleResumedSelects_data()
{
    QTest::addColumn<QJsonValue>("saved");
    QTest::addColumn<int>("selected"); // 0: none
    // A saved list selects its first element, so ["6", 4] picks 6; a numeric string or a whole
    // number is read as an option id.
    QTest::newRow("list [4]") << QJsonValue(QJsonArray{4}) << 4;
    QTest::newRow("text 4") << QJsonValue(u"4"_s) << 4;
    QTest::newRow("number 4") << QJsonValue(4) << 4;
    QTest::newRow("list of text") << QJsonValue(QJsonArray{u"6"_s, 4}) << 6;
    // An empty list, text that is not a number, and 4.5 all leave both rows unticked.
    QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << 0;
    QTest::newRow("not a number") << QJsonValue(u"four"_s) << 0;
    QTest::newRow("4.5") << QJsonValue(4.5) << 0;
}

void TestExamsTake::singleResumedSelects()
{
    QFETCH(QJsonValue, saved);
    QFETCH(int, selected);
    // Options 4 and 6, so a selected value of 0 in the data matches no row.
    TakeExamPage *page = start(attempt({question(1, u"single"_s, saved, options({4, 6}))}));
    QVERIFY(page);
    QCOMPARE(find<ChoiceRow>(u"choice-4"_s)->isChecked(), selected == 4);
    QCOMPARE(find<ChoiceRow>(u"choice-6"_s)->isChecked(), selected == 6);
    QCOMPARE(find<ChoiceRow>(u"choice-4"_s)->kind(), ChoiceRow::Kind::radio);
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(find(u"choice-4"_s));
    QCOMPARE(spoken->role(), QAccessible::RadioButton);
    QCOMPARE(spoken->state().checked, selected == 4);
    // Resuming with a saved choice sends nothing.
    QVERIFY(answerBodies().isEmpty());
    // Choosing sends the option's id at once; the other row lets go.
    auto *other = find<ChoiceRow>(selected == 4 ? u"choice-6"_s : u"choice-4"_s);
    QTest::mouseClick(other, Qt::LeftButton);
    QTRY_COMPARE(answerBodies().size(), 1);
    // A single choice sends a bare id, not a list as a multiple choice does.
    QCOMPARE(answerBodies()[0].value(u"answer"_s), QJsonValue(selected == 4 ? 6 : 4));
    QVERIFY(!find<ChoiceRow>(selected == 4 ? u"choice-4"_s : u"choice-6"_s)->isChecked());
}

void TestExamsTake::statusLineSavingThenSaved()
{
    // A true_false question with options 1 and 2 is answered through choice rows, which send at
    // once, so no typing delay comes into it.
    TakeExamPage *page =
        start(attempt({question(1, u"true_false"_s, QJsonValue::Null, options({1, 2}))}));
    QVERIFY(page);
    auto *status = find<QLabel>(u"save-status"_s);
    // Empty before any save, yet the line already has its height, which is compared at the end.
    QCOMPARE(status->text(), QString());
    const int height = status->height();
    m_holdAnswers = true;
    m_fx->server.gate.close();
    QTest::mouseClick(find(u"choice-2"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(status->text(), u"Saving..."_s);
    QCOMPARE(status->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF5A6075));
    // isSaving is keyed by question id, here 1, not by position.
    QVERIFY(page->isSaving(1));
    m_fx->server.gate.open();
    QTRY_COMPARE(status->text(), u"Saved"_s);
    QCOMPARE(status->palette().color(QPalette::WindowText).rgba(), QRgb(0xFF126245));
    QCOMPARE(status->height(), height); // a line of fixed height
}

void TestExamsTake::refusedSaveKeepsText()
{
    // One 422 is queued, so the single save this test makes gets the refusal.
    m_answerQueue.append({422, R"({"error":{"code":"invalid_answer",
        "message":"That answer does not fit this question."}})"});
    TakeExamPage *page = start(attempt({question(1, u"essay"_s)}));
    QVERIFY(page);
    auto *area = find<QPlainTextEdit>(u"answer-1"_s);
    QTest::keyClicks(area, u"Sand, then salt"_s);
    // The notice puts "Not saved: " in front of the service's own message.
    QTRY_COMPARE(noticeText(), u"Not saved: That answer does not fit this question."_s);
    QCOMPARE(area->toPlainText(), u"Sand, then salt"_s);
    QCOMPARE(page->answers().value(1), QJsonValue(u"Sand, then salt"_s));
    // QTRY because the status line may change after the notice appears.
    QTRY_COMPARE(find<QLabel>(u"save-status"_s)->text(), u"Not saved"_s);
    QVERIFY(page->isUnsaved(1));
    QCOMPARE(page->unsentCount(), 0); // refused as it is: sending it again would not help
    // Not sent again by itself.
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), 1);
    // A refused save keeps the page open, unlike the 409 "done" in doneOnSaveClosesPage.
    QCOMPARE(m_fx->stack()->depth(), 2);
}

void TestExamsTake::doneOnSaveClosesPage()
{
    // A 409 with code "done" means the attempt is over on the service's side.
    m_answerQueue.append({409, R"({"error":{"code":"done",
        "message":"This attempt has already been handed in."}})"});
    bool closed = false;
    {
        // Set directly rather than through start(), because this test must pass a close callback
        // to open.
        std::lock_guard lock(m_mutex);
        m_start = dataOf(attempt({question(1, u"single"_s, QJsonValue::Null, options({1, 2}))}));
    }
    m_fx->show(new QWidget);
    // The fifth argument is called when the page closes; the flag lets the test wait for that.
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord(),
                                    [&closed] { closed = true; });
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    QTest::mouseClick(find(u"choice-1"_s), Qt::LeftButton);
    QTRY_VERIFY(closed);
    QCOMPARE(m_fx->stack()->depth(), 1);
    QTRY_COMPARE(noticeText(), u"This attempt has already been handed in."_s);
    // The page closes without trying to hand in an attempt that is already over.
    QVERIFY(submitBodies().isEmpty());
}

void TestExamsTake::repeatedNextStopsAtLast()
{
    TakeExamPage *page = start(attempt(
        {question(1, u"short_text"_s), question(2, u"short_text"_s), question(3, u"short_text"_s)},
        false));
    QVERIFY(page);
    QTest::mouseClick(find(u"next-question"_s), Qt::LeftButton); // nothing pending: at once
    QCOMPARE(page->current(), 1);
    // From here the save is held, so the repeated moves below all happen while it is in flight.
    m_holdAnswers = true;
    m_fx->server.gate.close();
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"z"_s);
    auto *next = find<QPushButton>(u"next-question"_s);
    // Three clicks, a manual tick and a direct next() while the save is held must together make
    // one request and one step only.
    for (int n = 0; n < 3; ++n)
        QTest::mouseClick(next, Qt::LeftButton);
    page->tick();
    detach(page->next());
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Still on question 2 while the save is held.
    QCOMPARE(page->current(), 1);
    m_fx->server.gate.open();
    QTRY_COMPARE(page->current(), 2);
    // After settling the page is still at 2: the extra clicks queued no further steps.
    m_fx->settle();
    QCOMPARE(page->current(), 2);
    QVERIFY(!find(u"next-question"_s));
    QVERIFY(find(u"finish-exam"_s));
    // next() on the last question leaves the page where it is and sends nothing.
    detach(page->next());
    QCOMPARE(page->current(), 2);
    QCOMPARE(answerBodies().size(), 1);
}

// Keys come every 400 ms for longer than the delay: one save, 900 ms after the last key.
void TestExamsTake::typingDelayStartsAgainOnEveryKey()
{
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}));
    QVERIFY(page);
    auto *field = find<QLineEdit>(u"answer-1"_s);
    // Keys come at about 400, 800, 1200 and 1600 ms after the timer starts; each gap is under 900
    // ms, so the delay starts again before it can run out.
    QTimer typing;
    typing.setInterval(400);
    int keys = 0;
    QElapsedTimer sinceLastKey;
    // The first timeout after the fourth key stops the timer, so exactly four keys are typed.
    connect(&typing, &QTimer::timeout, field, [&] {
        if (keys == 4) {
            typing.stop();
            return;
        }
        // Types 'a' to 'd' in turn, giving "abcd".
        QTest::keyClicks(field, QString(QChar(u'a' + keys)));
        sinceLastKey.start();
        ++keys;
    });
    typing.start();
    QTRY_COMPARE(keys, 4);
    QVERIFY(answerBodies().isEmpty()); // typed for 1.2 s: no delay ran out meanwhile
    QTRY_COMPARE(answerBodies().size(), 1);
    QVERIFY2(sinceLastKey.elapsed() >= 900, qPrintable(QString::number(sinceLastKey.elapsed())));
    QCOMPARE(answerBodies()[0], (QJsonObject{{u"question_id"_s, 1}, {u"answer"_s, u"abcd"_s}}));
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), 1);
}

// A save that does not reach the service (503, no answer) is shown as not saved on its number
// and in the status line, keeps the text, and goes again by itself: after a few seconds, or
// with the next request that gets through, in the order the answers were given.
void TestExamsTake::failedSaveShowsNotSavedAndIsSentAgain_data()
{
    QTest::addColumn<bool>("byNextRequest");
    QTest::newRow("retry") << false;
    QTest::newRow("next request") << true;
}

void TestExamsTake::failedSaveShowsNotSavedAndIsSentAgain()
{
    QFETCH(bool, byNextRequest);
    const QByteArray unavailable =
        R"({"error":{"code":"unavailable","message":"Try again in a moment."}})";
    // Two 503s are queued, one for the first save of each of the two text questions; every later
    // save gets the default success.
    m_answerQueue.append({503, unavailable});
    m_answerQueue.append({503, unavailable});
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s),
                       question(3, u"single"_s, QJsonValue::Null, options({4, 5}))}));
    QVERIFY(page);
    // The first save gets the first 503.
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"first"_s);
    QTRY_COMPARE(find<QLabel>(u"save-status"_s)->text(), u"Not saved"_s);
    QTRY_COMPARE(noticeText(), u"Not saved: Try again in a moment."_s);
    // The status line uses the same colour value as the clock's short-time colour.
    QCOMPARE(find<QLabel>(u"save-status"_s)->palette().color(QPalette::WindowText).rgba(),
             QRgb(0xFFB42318));
    page->goTo(1);
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"second"_s);
    // The second question's save takes the second 503, so two requests have failed.
    QTRY_COMPARE(answerBodies().size(), 2);
    QTRY_VERIFY(page->isUnsaved(2));
    // Unlike the 422 in refusedSaveKeepsText, a 503 leaves the answer counted as unsent, so it
    // will be sent again.
    QCOMPARE(page->unsentCount(), 2);
    QList<NumberButton *> numbers = m_fx->findAll<NumberButton>(u"question-number"_s);
    QCOMPARE(numbers[0]->look(), NumberButton::Look::unsaved);
    QCOMPARE(numbers[0]->accessibleDescription(), u"Not saved"_s);
    QCOMPARE(find<QLineEdit>(u"answer-2"_s)->text(), u"second"_s);
    // The page keeps the first answer, keyed by question id 1, though the service never saved it.
    QCOMPARE(page->answers().value(1), QJsonValue(u"first"_s));

    if (byNextRequest) {
        page->goTo(2);
        QTest::mouseClick(find(u"choice-5"_s), Qt::LeftButton);
        // Five in all: the two failures, the choice itself, and one resend each for questions 1
        // and 2.
        QTRY_COMPARE(answerBodies().size(), 5);
    } else {
        // Four in all: the two failures and the two resends, allowed retryMs plus three seconds to
        // appear.
        QTRY_COMPARE_WITH_TIMEOUT(answerBodies().size(), 4, TakeExamPage::retryMs + 3000);
    }
    QTRY_COMPARE(page->unsentCount(), 0);
    QList<QJsonValue> order;
    for (const QJsonObject &body : answerBodies())
        order << body.value(u"question_id"_s);
    const QList<QJsonValue> resent{1, 2};
    // The resends come last, question 1 and then question 2, in the order the answers were given.
    QCOMPARE(order.mid(order.size() - 2), resent);
    QCOMPARE(answerBodies().last().value(u"answer"_s), QJsonValue(u"second"_s));
    QCOMPARE(numbers[0]->look(), NumberButton::Look::answered);
    QVERIFY(!page->isUnsaved(1) && !page->isUnsaved(2));
    // Nothing more once everything is in.
    const int sent = int(answerBodies().size());
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), sent);
}

// "seconds_left" is read as the seconds it gives, a fraction included; the clock shows them
// rounded to the nearest second.
void TestExamsTake::secondsLeftWithFraction_data()
{
    QTest::addColumn<QByteArray>("secondsLeft"); // as the service writes it
    QTest::addColumn<qint64>("leftMs");
    QTest::addColumn<QString>("clock");
    // leftMs is seconds_left times 1000 with the fraction kept; the face rounds half up, so 44.4
    // shows 00:44 and 44.5 shows 00:45.
    QTest::newRow("44") << QByteArray("44") << qint64(44000) << u"00:44"_s;
    QTest::newRow("44.0") << QByteArray("44.0") << qint64(44000) << u"00:44"_s;
    QTest::newRow("44.4") << QByteArray("44.4") << qint64(44400) << u"00:44"_s;
    QTest::newRow("44.5") << QByteArray("44.5") << qint64(44500) << u"00:45"_s;
    QTest::newRow("4.45e1") << QByteArray("4.45e1") << qint64(44500) << u"00:45"_s;
    // A string with a leading space is read as the number it holds.
    QTest::newRow("text 44.5") << QByteArray("\" 44.5\"") << qint64(44500) << u"00:45"_s;
    // 1.5 s is 1500 ms and shows 00:02; being over 1000 ms, it hands nothing in at the next tick.
    QTest::newRow("1.5") << QByteArray("1.5") << qint64(1500) << u"00:02"_s;
}

void TestExamsTake::secondsLeftWithFraction()
{
    QFETCH(QByteArray, secondsLeft);
    QFETCH(qint64, leftMs);
    QFETCH(QString, clock);
    {
        std::lock_guard lock(m_mutex);
        // Built with an exact 3600 and then edited as text, so that forms such as 44.0 or 4.45e1
        // reach the page exactly as written, which QJsonDocument would not produce itself.
        m_start = dataOf(attempt({question(1, u"short_text"_s)}, true, 3600));
        // Makes sure the text to replace is there, so the replace below cannot silently do
        // nothing.
        QVERIFY(m_start.contains("\"seconds_left\":3600"));
        m_start.replace("\"seconds_left\":3600", "\"seconds_left\":" + secondsLeft);
    }
    m_fx->show(new QWidget);
    // Opened directly rather than through start(), since the test needs no activation or settling
    // before it looks at leftMs.
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord());
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    QCOMPARE(page->leftMs(), leftMs);
    QCOMPARE(find<ClockFace>(u"exam-clock"_s)->text(), clock);
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    QVERIFY(submitBodies().isEmpty()); // more than a second is left: nothing is handed in
    QCOMPARE(m_fx->stack()->depth(), 2);
}

// ---- editors --------------------------------------------------------------------------

void TestExamsTake::tickKeepsEditorState_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("short text") << u"short_text"_s;
    QTest::newRow("essay") << u"essay"_s;
}

void TestExamsTake::tickKeepsEditorState()
{
    QFETCH(QString, type);
    TakeExamPage *page = start(attempt({question(1, type)}));
    QVERIFY(page);
    QWidget *field = find(u"answer-1"_s);
    QVERIFY(field->hasFocus());
    // These three lambdas read the same state from either editor type, so one body of checks
    // serves both rows.
    auto text = [&] {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->text();
        return qobject_cast<QPlainTextEdit *>(field)->toPlainText();
    };
    auto cursor = [&] {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->cursorPosition();
        return qobject_cast<QPlainTextEdit *>(field)->textCursor().position();
    };
    auto selected = [&] {
        if (auto *line = qobject_cast<QLineEdit *>(field))
            return line->selectedText();
        return qobject_cast<QPlainTextEdit *>(field)->textCursor().selectedText();
    };

    QTest::keyClicks(field, u"abc"_s);
    int ticks = page->ticks();
    // Each wait makes sure a tick ran between the typing steps.
    QTRY_VERIFY(page->ticks() > ticks);
    QTest::keyClicks(field, u"def"_s);
    ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    QCOMPARE(find(u"answer-1"_s), field); // the same editor
    QVERIFY(field->hasFocus());
    QCOMPARE(text(), u"abcdef"_s);
    // The cursor is still at the end, after the six characters.
    QCOMPARE(cursor(), 6);

    // A selection lives through a tick, and so does the undo history.
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(field, Qt::Key_Left, Qt::ShiftModifier);
    ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    QCOMPARE(selected(), u"ef"_s);
    // Typing over the selection replaces it, giving "abcdX".
    QTest::keyClicks(field, u"X"_s);
    QCOMPARE(text(), u"abcdX"_s);
    ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks);
    // One undo brings "abcdef" back, so the undo history survived the tick in between.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(text(), u"abcdef"_s);
}

void TestExamsTake::textLimits_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("label");
    // Any type other than an essay, "number" here, gets the single-line editor with the 300 limit
    // and the short-phrase label.
    QTest::newRow("short text") << u"short_text"_s << 300
                                << u"Your answer (a word or short phrase)"_s;
    QTest::newRow("other type") << u"number"_s << 300 << u"Your answer (a word or short phrase)"_s;
    QTest::newRow("essay") << u"essay"_s << 20000 << u"Your answer"_s;
}

void TestExamsTake::textLimits()
{
    QFETCH(QString, type);
    QFETCH(int, limit);
    QFETCH(QString, label);
    TakeExamPage *page = start(attempt({question(1, type)}));
    QVERIFY(page);
    QWidget *field = find(u"answer-1"_s);
    // The editor's parent is the AnswerEditor, whose first QLabel child is the field's label.
    auto *owner = qobject_cast<AnswerEditor *>(field->parentWidget());
    QVERIFY(owner);
    QCOMPARE(owner->findChildren<QLabel *>().first()->text(), label);
    auto *counter = find<QLabel>(u"answer-counter"_s);
    QCOMPARE(counter->text(), u"0/%1"_s.arg(limit));
    auto *essay = qobject_cast<QPlainTextEdit *>(field);
    const int restHeight = field->height();
    if (essay) {
        // Eight lines show at rest, and the first key does not change that.
        const int lines =
            (essay->viewport()->height() - 2 * int(essay->document()->documentMargin())) /
            essay->fontMetrics().lineSpacing();
        QCOMPARE(lines, 8);
        QTest::keyClicks(field, u"a"_s);
        m_fx->settle();
        QCOMPARE(field->height(), restHeight);
        // Backspace empties the field again, so the limit check below starts from nothing.
        QTest::keyClick(field, Qt::Key_Backspace);
    }

    // Up to two short of the limit, then five more typed: three are refused.
    const QString start = QString(limit - 2, u'a');
    if (auto *line = qobject_cast<QLineEdit *>(field)) {
        // Only an essay gets a multi-line editor.
        QVERIFY(type != u"essay"_s);
        line->insert(start);
    } else {
        qobject_cast<QPlainTextEdit *>(field)->insertPlainText(start);
    }
    QTest::keyClicks(field, u"bcdef"_s);
    QCOMPARE(owner->text().size(), limit);
    // The last three characters are the final 'a' of the start followed by 'b' and 'c'.
    QCOMPARE(owner->text().right(3), u"abc"_s);
    QCOMPARE(counter->text(), u"%1/%1"_s.arg(limit));
    QAccessibleInterface *spoken = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(spoken->text(QAccessible::Name), label);
    QCOMPARE(spoken->text(QAccessible::Description), u"%1 of %1 characters"_s.arg(limit));
    // The counter sits under the field, never over it.
    QTRY_VERIFY(counter->geometry().top() > field->geometry().bottom());

    if (auto *area = qobject_cast<QPlainTextEdit *>(field)) {
        // Pasting a long text keeps what fits; one undo takes the whole paste back.
        area->setFocus();
        // Selects everything, so the long insert replaces the whole text.
        QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
        // 500 characters over the limit: only the first `limit` of them stay.
        area->insertPlainText(QString(limit + 500, u'p'));
        QCOMPARE(area->toPlainText(), QString(limit, u'p'));
        // A single undo brings back the text from before the paste, which still ends in "abc".
        area->undo();
        QCOMPARE(area->toPlainText().size(), limit);
        QCOMPARE(area->toPlainText().right(3), u"abc"_s);
        // 8 lines high at rest, 24 at most.
        area->setPlainText({});
        const int lineHeight = area->fontMetrics().lineSpacing();
        const int rest = area->height();
        // Forty lines are more than the 24-line maximum, so the growth stops at 24 - 8 = 16 line
        // heights; QTRY because the resize comes after the text change.
        area->setPlainText(QStringList(40, u"line"_s).join(u'\n'));
        QTRY_COMPARE(area->height() - rest, 16 * lineHeight);
    }
    // The typed text is what gets sent.
    QTRY_VERIFY(!answerBodies().isEmpty());
    // The last body sent is never longer than the limit.
    QVERIFY(answerBodies().constLast().value(u"answer"_s).toString().size() <= limit);
    Q_UNUSED(page);
}

// ---- handing in -----------------------------------------------------------------------

void TestExamsTake::handInQuestion_data()
{
    QTest::addColumn<QJsonArray>("answers");
    QTest::addColumn<QString>("message");
    const QString tail = u"You cannot change your answers after handing in."_s;
    // One answer per question: a short text, a single choice with options 0 and 3, and a multiple
    // choice with options 1 and 2.
    QTest::newRow("none missing") << QJsonArray{u"a"_s, 3, QJsonArray{1}} << tail;
    // An empty list for the multiple choice counts as not answered.
    QTest::newRow("one missing") << QJsonArray{u"a"_s, 3, QJsonArray{}}
                                 << u"You have not answered 1 question. "_s + tail;
    // Spaces only and null are both missing, while 0 for the single choice is a real option id and
    // counts as answered.
    QTest::newRow("two missing, one of spaces") << QJsonArray{u"   "_s, 0, QJsonValue::Null}
                                                << u"You have not answered 2 questions. "_s + tail;
}

void TestExamsTake::handInQuestion()
{
    QFETCH(QJsonArray, answers);
    QFETCH(QString, message);
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s, answers[0]),
                                        question(2, u"single"_s, answers[1], options({0, 3})),
                                        question(3, u"multiple"_s, answers[2], options({1, 2}))}));
    QVERIFY(page);
    // "Hand in now" is there because the attempt uses free navigation and the page opened at 0,
    // before the last question.
    QTest::mouseClick(find(u"hand-in-now"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"dialog-title"_s)->text(), u"Hand in now?"_s);
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(), message);
    QCOMPARE(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s)->text(), u"Hand in"_s);
    // Cancelling hands nothing in and leaves the clock running.
    answerDialog(false);
    QVERIFY(!page->finishing());
    QVERIFY(page->tickerRunning());
    QVERIFY(submitBodies().isEmpty());
    QCOMPARE(m_fx->stack()->depth(), 2);
}

void TestExamsTake::handInByHand()
{
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        // One question with a saved answer in one-at-a-time mode: index 0 is also the last, so
        // finish-exam shows from the start.
        m_start = dataOf(attempt({question(1, u"short_text"_s, u"3/8"_s)}, false));
    }
    m_fx->show(new QWidget);
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord(),
                                    [&closed] { closed = true; });
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    auto *finish = find<QPushButton>(u"finish-exam"_s);
    QCOMPARE(finish->text(), u"Hand in"_s);
    // The hand-in is held, so the page can be seen while it waits.
    m_holdSubmit = true;
    m_fx->server.gate.close();
    QTest::mouseClick(finish, Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    answerDialog(true);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(finish->text(), u"Handing in..."_s);
    // While the hand-in is held the button shows "Handing in...", cannot be pressed and the ticker
    // is stopped.
    QVERIFY(!finish->isEnabled());
    QVERIFY(page->finishing());
    QVERIFY(!page->tickerRunning());
    // A hand-in by hand sends auto false.
    QCOMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, false}}}));
    m_fx->server.gate.open();
    QTRY_VERIFY(closed);
    QTRY_COMPARE(noticeText(), u"Handed in."_s);
    QVERIFY(answerBodies().isEmpty()); // nothing was pending
}

void TestExamsTake::handInRefusedKeepsClockStopped()
{
    // A 503 on every hand-in until the test changes these two fields.
    m_submitStatus = 503;
    m_submitReply = R"({"error":{"code":"unavailable","message":"Try again in a moment."}})";
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}, false));
    QVERIFY(page);
    QTest::mouseClick(find(u"finish-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    answerDialog(true);
    // A refused hand-in shows the service's message with no "Not saved" prefix.
    QTRY_COMPARE(noticeText(), u"Try again in a moment."_s);
    auto *finish = find<QPushButton>(u"finish-exam"_s);
    // The button comes back with its usual text so the learner can try again.
    QTRY_VERIFY(finish->isEnabled());
    QCOMPARE(finish->text(), u"Hand in"_s);
    QVERIFY(!page->finishing());
    QVERIFY(!page->tickerRunning()); // the clock no longer moves
    QCOMPARE(m_fx->stack()->depth(), 2);

    // Pressing again hands in.
    m_submitStatus = 200;
    // An empty data object is enough for the hand-in to count as done and close the page.
    m_submitReply = R"({"data":{}})";
    QTest::mouseClick(finish, Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    answerDialog(true);
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    // Two hand-ins in all: the refused one and the accepted one.
    QCOMPARE(submitBodies().size(), 2);
}

void TestExamsTake::timeRunsOutFlushesThenHandsIn()
{
    bool closed = false;
    {
        std::lock_guard lock(m_mutex);
        // An essay with 600 seconds left, so moving the clock forward by 600 s reaches the
        // deadline.
        m_start = dataOf(attempt({question(1, u"essay"_s)}, true, 600));
    }
    m_fx->show(new QWidget);
    auto *page = TakeExamPage::open(m_fx->stack(), m_fx->session, slug, examRecord(),
                                    [&closed] { closed = true; });
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    auto *area = find<QPlainTextEdit>(u"answer-1"_s);
    // The learner keeps typing while the time runs out, so text is always waiting.
    QTimer typing;
    // 150 ms between keys is well under the 900 ms delay, so the delay never runs out by itself
    // and only the deadline sends the text.
    typing.setInterval(150);
    connect(&typing, &QTimer::timeout, area, [area] { QTest::keyClicks(area, u"w"_s); });
    typing.start();
    // At least two characters are typed before the deadline, so the sent text has to start with
    // "ww".
    QTRY_VERIFY(area->toPlainText().size() >= 2);
    m_holdSubmit = true; // held: the page is read again while the hand-in waits
    m_fx->server.gate.close();
    // The next tick sees no time left and starts the automatic hand-in.
    clock::setNow(fixedNow.addSecs(600)); // the deadline
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    typing.stop();
    QVERIFY(!closed);
    // Typing went on until the timer stopped, so the sent text is a prefix of what the page and
    // the editor now hold.
    const QString sent = answerBodies().value(0).value(u"answer"_s).toString();
    QVERIFY(sent.startsWith(u"ww"_s));
    QVERIFY(page->answers().value(1).toString().startsWith(sent));
    QVERIFY(area->toPlainText().startsWith(sent));
    QVERIFY(page->finishing());
    m_fx->server.gate.open();
    QTRY_VERIFY(closed);
    // An automatic hand-in sends auto true.
    QCOMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, true}}}));
    QTRY_COMPARE(noticeText(), u"Time is up. Your answers have been handed in."_s);
    // The waiting text went first, whole, in one request.
    std::lock_guard lock(m_mutex);
    // Three requests in all: the start, one answer and the hand-in.
    QCOMPARE(m_seen.size(), 3);
    QCOMPARE(m_seen[1].first, std::string(answerPath));
    QVERIFY(m_seen[1].second.value(u"answer"_s).toString().startsWith(u"ww"_s));
    QCOMPARE(m_seen[2].first, std::string(submitPath));
}

void TestExamsTake::doneWhileFinishingCloses()
{
    // The flush that "Hand in" makes gets a 409 with code "done".
    m_answerQueue.append({409, R"({"error":{"code":"done",
        "message":"Time is up. Your answers have been handed in."}})"});
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}, false));
    QVERIFY(page);
    // "Hand in" comes right after typing, while the text is still within its delay, so the hand-in
    // has to send it first.
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"late"_s);
    QTest::mouseClick(find(u"finish-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    answerDialog(true);
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    QTRY_COMPARE(noticeText(), u"Time is up. Your answers have been handed in."_s);
    QCOMPARE(answerBodies().size(), 1);
    // The single answer request is the flushed "late", which got the 409.
    QVERIFY(submitBodies().isEmpty()); // the attempt was over: no hand-in after it
}

// The clock reaches the deadline while the learner is being asked something: the question
// goes, the answers are handed in once as automatic, and the page closes.
void TestExamsTake::timeRunsOutWhileAsking_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("title");
    QTest::newRow("leaving") << u"back"_s << u"Leave the test?"_s;
    QTest::newRow("handing in") << u"hand-in-now"_s << u"Hand in now?"_s;
}

void TestExamsTake::timeRunsOutWhileAsking()
{
    QFETCH(QString, button);
    QFETCH(QString, title);
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s)}, true, 600));
    QVERIFY(page);
    QTest::mouseClick(find(button), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"dialog-title"_s)->text(), title);
    // The deadline arrives while the dialog is still open.
    clock::setNow(fixedNow.addSecs(600));
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    QTRY_VERIFY(!dialogCard());
    QTRY_COMPARE(noticeText(), u"Time is up. Your answers have been handed in."_s);
    // Settling first makes sure no second hand-in follows the first.
    m_fx->settle();
    QCOMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, true}}}));
}

// The clock hands in once less than a second is left, not at zero.
void TestExamsTake::automaticHandInUnderOneSecond_data()
{
    QTest::addColumn<int>("leftMs");
    QTest::addColumn<bool>("handsIn");
    // 1001 and 1000 ms left hand nothing in; 999 and 300 do, so the cut-off is strictly under 1000
    // ms.
    QTest::newRow("1001 ms left") << 1001 << false;
    QTest::newRow("1000 ms left") << 1000 << false;
    QTest::newRow("999 ms left") << 999 << true;
    QTest::newRow("300 ms left") << 300 << true;
}

void TestExamsTake::automaticHandInUnderOneSecond()
{
    QFETCH(int, leftMs);
    QFETCH(bool, handsIn);
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}, true, 600));
    QVERIFY(page);
    // Now is the start plus 600 000 ms minus leftMs, so exactly leftMs remain; with 999 that is
    // 599 001 ms after the start.
    clock::setNow(fixedNow.addMSecs(600 * 1000 - leftMs));
    const int ticks = page->ticks();
    QPointer<TakeExamPage> kept(page); // a hand-in closes it
    // Either the page is gone because a hand-in closed it, and the QPointer is null, or a tick has
    // run.
    QTRY_VERIFY(!kept || kept->ticks() > ticks);
    if (handsIn) {
        QTRY_COMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, true}}}));
        QTRY_COMPARE(m_fx->stack()->depth(), 1);
    } else {
        m_fx->settle();
        QVERIFY(submitBodies().isEmpty());
        QVERIFY(!page->finishing());
    }
}

// An answer request that hangs does not keep the attempt open past its time: the hand-in goes
// within a second, the text typed meanwhile sent beside it.
void TestExamsTake::automaticHandInDoesNotWaitForHangingSave()
{
    TakeExamPage *page = start(attempt(
        {question(1, u"single"_s, QJsonValue::Null, options({4, 5})), question(2, u"short_text"_s)},
        true, 600));
    QVERIFY(page);
    m_holdAnswers = true;
    m_fx->server.gate.close();
    // The choice's save is held from here until the end of the test.
    QTest::mouseClick(find(u"choice-4"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    page->goTo(1);
    // This text is still within its delay when the deadline comes.
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"late"_s);
    QElapsedTimer sinceDeadline;
    clock::setNow(fixedNow.addSecs(600));
    sinceDeadline.start();
    QTRY_VERIFY_WITH_TIMEOUT(!submitBodies().isEmpty(), 3000);
    // The bound allows one tick for the page to notice, the page's wait cap for saves in flight,
    // and 500 ms of margin.
    QVERIFY2(sinceDeadline.elapsed() < TakeExamPage::tickMs + TakeExamPage::autoHandInWaitMs + 500,
             qPrintable(QString::number(sinceDeadline.elapsed())));
    // The automatic hand-in went while the first save was still held at the gate.
    QCOMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, true}}}));
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    // After the release every request has finished, so the count below is final.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    const QList<QJsonObject> answers = answerBodies();
    // The held choice comes first and the text flushed at the deadline second.
    QCOMPARE(answers.size(), 2);
    QCOMPARE(answers[1], (QJsonObject{{u"question_id"_s, 2}, {u"answer"_s, u"late"_s}}));
}

// "Hand in" first sends what the service missed; when it still cannot, it says so and hands
// nothing in.
void TestExamsTake::handInSendsUnsentAnswersFirst_data()
{
    QTest::addColumn<bool>("serviceBack");
    QTest::newRow("service answers again") << true;
    QTest::newRow("service still away") << false;
}

void TestExamsTake::handInSendsUnsentAnswersFirst()
{
    QFETCH(bool, serviceBack);
    const QByteArray unavailable =
        R"({"error":{"code":"unavailable","message":"Try again in a moment."}})";
    // The first save always fails; when the service stays away, the resend that "Hand in" makes
    // fails as well.
    m_answerQueue.append({503, unavailable});
    if (!serviceBack)
        m_answerQueue.append({503, unavailable});
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}, false));
    QVERIFY(page);
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"kept"_s);
    // The failure is in place before "Hand in" is pressed.
    QTRY_COMPARE(find<QLabel>(u"save-status"_s)->text(), u"Not saved"_s);
    QTest::mouseClick(find(u"finish-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    answerDialog(true);
    if (serviceBack) {
        QTRY_COMPARE(m_fx->stack()->depth(), 1);
        std::lock_guard lock(m_mutex);
        QCOMPARE(m_seen.size(), 4); // start, the failed save, the same again, the hand-in
        // The third request is the resend of "kept", and the hand-in comes only after it.
        QCOMPARE(m_seen[2].first, std::string(answerPath));
        QCOMPARE(m_seen[2].second.value(u"answer"_s), QJsonValue(u"kept"_s));
        QCOMPARE(m_seen[3].first, std::string(submitPath));
        return;
    }
    // A longer timeout than the default allows for the resend and its failure before the notice
    // appears.
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(),
                              u"Some answers could not be sent, so the test was not handed in. "
                              "Try again in a moment."_s,
                              10000);
    QVERIFY(submitBodies().isEmpty());
    QVERIFY(answerBodies().size() >= 2); // sent again before the hand-in
    QVERIFY(!page->finishing());
    QVERIFY(page->tickerRunning()); // the time still counts down and hands in at the end
    QCOMPARE(find<QPushButton>(u"finish-exam"_s)->text(), u"Hand in"_s);
    // The text stays in the editor though the hand-in did not happen.
    QCOMPARE(find<QLineEdit>(u"answer-1"_s)->text(), u"kept"_s);
    QCOMPARE(m_fx->stack()->depth(), 2);
}

// Free navigation: type, "Next" at once, two ticks, type, "Hand in now" at once. Both answers
// reach the service whole and are still the page's own afterwards.
void TestExamsTake::typeNextTypeHandInFreeNavigation()
{
    TakeExamPage *page = start(attempt(
        {question(1, u"short_text"_s), question(2, u"essay"_s), question(3, u"short_text"_s)},
        true));
    QVERIFY(page);
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"seven eighths"_s);
    // "Next" right after typing sends the pending text at once, before moving on.
    QTest::mouseClick(find(u"next-question"_s), Qt::LeftButton);
    QTRY_COMPARE(page->current(), 1);
    QCOMPARE(answerBodies(),
             (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"seven eighths"_s}}}));
    const int ticks = page->ticks();
    // Two ticks pass with the first answer already saved.
    QTRY_VERIFY(page->ticks() >= ticks + 2);
    QList<NumberButton *> numbers = m_fx->findAll<NumberButton>(u"question-number"_s);
    QCOMPARE(numbers[0]->look(), NumberButton::Look::answered);
    QCOMPARE(page->answers().value(1), QJsonValue(u"seven eighths"_s));
    // The essay is typed and handed in at once, while its text is still within the delay.
    QTest::keyClicks(find<QPlainTextEdit>(u"answer-2"_s), u"a half"_s);
    QTest::mouseClick(find(u"hand-in-now"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    // Only question 3 counts as missing: question 2's text counts as an answer though it has not
    // been sent yet.
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(),
             u"You have not answered 1 question. You cannot change your answers after "
             "handing in."_s);
    m_holdSubmit = true; // the page stays while the hand-in is held: read it again
    m_fx->server.gate.close();
    answerDialog(true);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The essay's text went out before the hand-in, and the first answer was not sent a second
    // time.
    QCOMPARE(answerBodies(),
             (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"seven eighths"_s}},
                                 {{u"question_id"_s, 2}, {u"answer"_s, u"a half"_s}}}));
    QCOMPARE(page->answers().value(1), QJsonValue(u"seven eighths"_s));
    QCOMPARE(page->answers().value(2), QJsonValue(u"a half"_s));
    QCOMPARE(numbers[0]->look(), NumberButton::Look::answered);
    // Question 3, never answered, still reads as open.
    QCOMPARE(numbers[2]->look(), NumberButton::Look::open);
    QCOMPARE(find<QPlainTextEdit>(u"answer-2"_s)->toPlainText(), u"a half"_s);
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    QTRY_COMPARE(noticeText(), u"Handed in."_s);
}

// One at a time: type on the last question and "Hand in" at once.
void TestExamsTake::typeHandInOneAtATime()
{
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s)}, false));
    QVERIFY(page);
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"one"_s);
    // "Next" sends "one" at once and then moves on.
    QTest::mouseClick(find(u"next-question"_s), Qt::LeftButton);
    QTRY_COMPARE(page->current(), 1);
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"two"_s);
    // "Hand in" on the last question comes within the delay of "two".
    QTest::mouseClick(find(u"finish-exam"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    // Both questions have text, so the message has no "not answered" part.
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(),
             u"You cannot change your answers after handing in."_s);
    m_holdSubmit = true;
    m_fx->server.gate.close();
    answerDialog(true);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(answerBodies(),
             (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"one"_s}},
                                 {{u"question_id"_s, 2}, {u"answer"_s, u"two"_s}}}));
    QCOMPARE(page->answers().value(1), QJsonValue(u"one"_s));
    QCOMPARE(page->answers().value(2), QJsonValue(u"two"_s));
    QCOMPARE(find<QLineEdit>(u"answer-2"_s)->text(), u"two"_s);
    // Handing in with the finish button sends auto false.
    QCOMPARE(submitBodies(), (QList<QJsonObject>{{{u"auto"_s, false}}}));
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
}

// ---- leaving --------------------------------------------------------------------------

void TestExamsTake::backIsRefused_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("back button") << u"button"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("Alt+Left") << u"alt-left"_s;
}

void TestExamsTake::backIsRefused()
{
    QFETCH(QString, how);
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}));
    QVERIFY(page);
    QWidget *field = find(u"answer-1"_s);
    // The keys go to the focused editor, so Escape and Alt+Left are tried from where the learner
    // would press them.
    if (how == u"button"_s)
        QTest::mouseClick(find(u"back"_s), Qt::LeftButton);
    else if (how == u"escape"_s)
        QTest::keyClick(field, Qt::Key_Escape);
    else
        QTest::keyClick(field, Qt::Key_Left, Qt::AltModifier);
    QTRY_VERIFY(dialogCard());
    // Still at depth 2: the page asks before leaving.
    QCOMPARE(m_fx->stack()->depth(), 2);
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"dialog-title"_s)->text(), u"Leave the test?"_s);
    QCOMPARE(dialogCard()->findChild<QLabel *>(u"confirm-message"_s)->text(),
             u"Your answers are saved, and the timer keeps running. You can carry on before "
             "the time runs out."_s);
    QCOMPARE(dialogCard()->findChild<QPushButton *>(u"confirm-ok"_s)->text(), u"Leave"_s);
    // Cancelling keeps the page open and the clock running.
    answerDialog(false);
    QCOMPARE(m_fx->stack()->depth(), 2);
    QVERIFY(page->tickerRunning());
}

void TestExamsTake::leaveFlushesAndCloses()
{
    TakeExamPage *page = start(attempt({question(1, u"short_text"_s)}));
    QVERIFY(page);
    // "Fe" is still within its delay when the back button is pressed.
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"Fe"_s);
    QTest::mouseClick(find(u"back"_s), Qt::LeftButton);
    QTRY_VERIFY(dialogCard());
    // Asking to leave sends nothing yet.
    QVERIFY(answerBodies().isEmpty());
    // Choosing Leave sends the pending text and then closes the page.
    answerDialog(true);
    QTRY_COMPARE(m_fx->stack()->depth(), 1);
    QCOMPARE(answerBodies(), (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"Fe"_s}}}));
    QVERIFY(submitBodies().isEmpty()); // left, not handed in
}

// What the host asks when the computer shuts down: a running test holds it, and the text still
// inside its delay goes at once, every question's.
void TestExamsTake::shutdownIsHeldAndTextSent()
{
    TakeExamPage *page =
        start(attempt({question(1, u"short_text"_s), question(2, u"short_text"_s)}, true));
    QVERIFY(page);
    // A running test gives a reason to hold the shutdown; after a failed start the reason is empty
    // (failedStart).
    QCOMPARE(leaveBlockReason(m_fx->window.get()), u"A test is in progress"_s);
    QTest::keyClicks(find<QLineEdit>(u"answer-1"_s), u"first"_s);
    page->goTo(1);
    // Both questions now have text within its delay.
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"second"_s);
    QElapsedTimer sinceFlush;
    sinceFlush.start();
    // The host's flush before leaving sends every pending text at once.
    flushBeforeLeaving(m_fx->window.get());
    QTRY_COMPARE(answerBodies().size(), 2);
    // Both arriving sooner than typingDelayMs shows that the flush sent them, not their delays.
    QVERIFY2(sinceFlush.elapsed() < TakeExamPage::typingDelayMs,
             qPrintable(QString::number(sinceFlush.elapsed())));
    // Sent side by side, so they may arrive in either order.
    QList<QJsonObject> sent = answerBodies();
    std::sort(sent.begin(), sent.end(), [](const QJsonObject &a, const QJsonObject &b) {
        return a.value(u"question_id"_s).toInt() < b.value(u"question_id"_s).toInt();
    });
    QCOMPARE(sent, (QList<QJsonObject>{{{u"question_id"_s, 1}, {u"answer"_s, u"first"_s}},
                                       {{u"question_id"_s, 2}, {u"answer"_s, u"second"_s}}}));
    // Sent once: the delays were stopped.
    const int ticks = page->ticks();
    QTRY_VERIFY(page->ticks() > ticks + 1);
    QCOMPARE(answerBodies().size(), 2);
}

// The page goes while an answer is held back and more text waits for its delay: nothing
// touches the page when the answer comes, and nothing is sent afterwards.
void TestExamsTake::closedWhileSaveHeld()
{
    TakeExamPage *page = start(attempt({question(1, u"single"_s, QJsonValue::Null, options({1, 2})),
                                        question(2, u"short_text"_s)}));
    QVERIFY(page);
    m_holdAnswers = true;
    m_fx->server.gate.close();
    // The choice's save is held, so a reply is still due when the page closes.
    QTest::mouseClick(find(u"choice-2"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    page->goTo(1);
    // "pending" is still within its delay when the page closes.
    QTest::keyClicks(find<QLineEdit>(u"answer-2"_s), u"pending"_s);
    // QPointer lets the test see whether each timer was destroyed with the page.
    QList<QPointer<QTimer>> timers;
    for (QTimer *timer : page->findChildren<QTimer *>())
        timers << timer;
    QVERIFY(timers.size() >= 2); // the tick and the typing delay
    // The page closes while one save is held and another text is waiting for its delay.
    m_fx->closePage();
    for (const QPointer<QTimer> &timer : std::as_const(timers))
        QVERIFY(!timer); // gone with the page: nothing can fire later
    // Releasing the held save lets its reply arrive after the page is gone.
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // Only the held choice was ever sent; the pending text never went out.
    QCOMPARE(answerBodies().size(), 1);
    QVERIFY(submitBodies().isEmpty());
    // The late reply raises no notice.
    QVERIFY(noticeText().isEmpty());
}

// With QApplication included this runs the tests under a QApplication, which the widgets, grabs
// and accessibility queries need.
QTEST_MAIN(TestExamsTake)
#include "tst_exams_take.moc"
