#pragma once
// Tests and exams of the selected school: the list (ExamsPage), one exam with its rules and the
// learner's result (ExamPage), the marked answers of a finished attempt (ExamReviewPage) and the
// timed screen on which an attempt is taken (TakeExamPage). The list is the page of the "exams"
// entry (screens/pages.cpp); the others open on top of it.
//
// The marked-answers page is called ExamReviewPage here: the registration review of the admin
// screens is a different page called ReviewPage.
//
// Object names (stable handles for tests and the gallery):
//   list:    "exams-page", "exams-open", "exams-closed" (the two sections), "exam-row" (each
//            row, property "examId"), "exam-status" (the pill of a row)
//   detail:  "exam-page", "exam-title", "exam-about" (the facts section; each row "fact" with
//            the label "fact-label" and the value "fact-value"), "exam-instructions",
//            "exam-result", "result-waiting", "result-score", "see-answers", "start-exam"
//   review:  "exam-review-page", "review-card" (property "number"), "review-marks",
//            "review-pill", "review-prompt", "review-option" (property "optionId", with
//            "option-icon" (property "state": "right", "wrong" or "other") and "option-label"),
//            "review-your-answer", "review-accepted", "review-feedback", "review-explanation"
//   taking:  "take-exam-page", "exam-clock" (in the app bar), "start-error", "no-questions",
//            "question-panel", "question-number" (each button, property "index"),
//            "question-heading", "question-prompt", "answer-<id>" (the text field of question
//            <id>), "answer-counter", "choice-<optionId>" (a choice row), "choice-note",
//            "save-status", "previous-question", "next-question", "finish-exam",
//            "hand-in-now"
#include "api.h"
#include "ui/blocks.h"
#include "ui/navigation.h"
#include "ui/pill.h"

#include <QDateTime>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace korvid {

class Loader;
class PageStack;
class Session;

// ---- rules ------------------------------------------------------------------------------

// "Exam" when `kind` is "exam", otherwise "Test".
QString examKind(const QString &kind);

// Whether an exam's "closes_at" parses and lies before `now`. An exam without a date that
// parses is never closed.
bool examClosed(const Record &exam, const QDateTime &now);

// The pill of an exam in the list: the first rule that applies, in this order: a released
// percentage (good), a result still waiting (info), "In progress" (warn), "Open now" while the
// window is open and attempts are left (warn), "Opens …" when the opening time lies ahead
// (neutral), else "Closed" (neutral).
struct StatusWord {
    QString label;
    PillTone tone = PillTone::neutral;
    bool operator==(const StatusWord &) const = default;
};
StatusWord examStatus(const Record &exam, const QDateTime &now);

// Whether an attempt can be started or resumed: the window is open and either an attempt is
// running or attempts are left.
bool startable(const Record &exam);

// The time left on the exam clock from whole seconds: "1:02:05" from an hour on, otherwise
// "09:30"; nothing below "00:00".
QString timeLeftText(qint64 seconds);
// Whether the clock shows in red: under two minutes left.
bool timeIsShort(qint64 milliseconds);

// Whether an answer counts as given: present, not null, not an empty list, and not a text that
// is empty after trimming white space (a number, 0 included, counts).
bool hasAnswer(const QJsonValue &answer);
// The option a one-choice answer selects: a list gives its first element; an integer is
// itself; anything else is read through its text. Nothing when absent or not an integer.
std::optional<qint64> selectedOption(const QJsonValue &answer);
// The options a many-choice answer has ticked: each element of the list read as an integer
// (through its text when it is not one; 0 when that fails). Not a list: none.
QList<qint64> chosenOptions(const QJsonValue &answer);

// Where a started or resumed attempt opens. With free navigation on the first question;
// otherwise on the first question without a saved answer, or on the last when all have one
// (0 when there are no questions). `answered` holds the ids that have an entry.
int resumeIndex(const QList<Record> &questions, const QSet<qint64> &answered, bool free);

// The message of the hand-in question for `unanswered` questions without an answer.
QString handInQuestion(int unanswered);

// "Question 2 of 5 · 3 marks" ("mark" when "marks" is the number 1).
QString questionHeading(int index, int count, const Record &question);

// ---- ExamsPage --------------------------------------------------------------------------

// The tests and exams of one school in two sections: "Open and coming up" and "Closed" (by
// "closes_at" against the time of the build), each in the server's order. A row opens the exam
// on top; when that closes, the list reloads. Pulling the page down reloads it too.
class ExamsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;

    ExamsPage(Session &session, QString schoolSlug, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }
    // Opens the exam `id` on top of the page stack this page lives in.
    void open(qint64 id);

private:
    Session &m_session;
    QString m_schoolSlug;
    Loader *m_loader;
};

// ---- ExamPage ---------------------------------------------------------------------------

// One exam: its facts, the instructions, the learner's result, and the button that starts or
// resumes an attempt. Opened on top with the app bar "Test"; reloads when the attempt's page
// closes.
class ExamPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 760;
    static inline const QString appBarTitle = QStringLiteral("Test");

    ExamPage(Session &session, QString schoolSlug, qint64 examId, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

    // The start button: asks first unless an attempt is running, then opens the attempt's page
    // with `exam` as loaded.
    QCoro::Task<> _start(Record exam);
    // Opens the marked answers of `attemptId`.
    void openReview(qint64 attemptId);

private:
    QWidget *build(const Record &exam, const AsyncAction &reload);

    Session &m_session;
    QString m_schoolSlug;
    qint64 m_examId;
    Loader *m_loader;
    bool m_starting = false;
};

// ---- ExamReviewPage ---------------------------------------------------------------------

// The marked answers of one attempt: the score as the title, then one card per question.
// Opened on top with the app bar "Marked answers"; no pull-to-refresh.
class ExamReviewPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 820;
    static inline const QString appBarTitle = QStringLiteral("Marked answers");

    ExamReviewPage(Session &session, QString schoolSlug, qint64 examId, qint64 attemptId,
                   QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

// One marked question: header with marks and the Right / Not right pill, the prompt, the
// options with their marks, the text answer, the accepted answers, the teacher's feedback and
// the explanation.
QWidget *reviewCard(int number, const Record &question);

// ---- TakeExamPage -----------------------------------------------------------------------

namespace exams {
class ClockFace;
class NumberButton;
class AnswerEditor;
// Counts the answer requests under way and wakes whoever waits for none to be left.
struct SavesUnderWay;
} // namespace exams

// The timed screen of one attempt. The server owns the attempt and its clock: the page starts
// (or resumes) it when first shown, counts down to the deadline the server's "seconds_left"
// gives (set again by every saved answer), saves each answer as it is given (a choice at once,
// typed text after 900 ms without typing), and hands the attempt in when the learner asks or
// when less than a second is left. A request refused with the code "done" ends the page.
//
// The one-second tick updates the clock, the status line and the question buttons in place;
// widgets are built again only when another question is shown. The text editors live as long
// as the page, so the one being typed in keeps its focus, cursor, selection and undo history.
//
// While an attempt may be running the page guards leaving (LeaveGuard, ui/navigation.h):
// every way off it (back, Escape, Alt+Left, another sidebar entry, school, the bell, the
// account chip, a refresh, closing the window) asks "Leave the test?" first, and on yes sends
// the typed text still inside its delay before the page goes. After a failed start it closes
// as any page. When the page goes away its timers go with it: nothing is retried afterwards.
//
// A save that does not reach the service shows "Not saved" on the question's number and in
// the status line; it is sent again, in the order given, with the next request that gets
// through or every few seconds, and "Hand in" sends it first.
//
// Opened on top of ExamPage through open(); it brings its own title and clock into the app
// bar of the page stack.
class TakeExamPage : public QWidget, public LeaveGuard {
    Q_OBJECT
public:
    static constexpr int maxWidth = 760;
    static constexpr int panelWidth = 200;
    static constexpr int numberSize = 40;
    static constexpr int numberGap = 6;
    static constexpr int tickMs = 1000;
    static constexpr int typingDelayMs = 900;
    // How often answers the service missed are sent again while the page is open.
    static constexpr int retryMs = 5000;
    // How long the automatic hand-in waits for answers still on their way.
    static constexpr int autoHandInWaitMs = 1000;
    static constexpr int essayLimit = 20000;
    static constexpr int shortLimit = 300;
    static constexpr int essayMinLines = 8;
    static constexpr int essayMaxLines = 24;

    enum class Phase { starting, failed, running };

    TakeExamPage(Session &session, QString schoolSlug, Record exam, QWidget *parent = nullptr);
    ~TakeExamPage() override;

    // Pushes a TakeExamPage for `exam` on `stack`; `onClosed` runs when it has closed.
    static TakeExamPage *open(PageStack *stack, Session &session, const QString &schoolSlug,
                              const Record &exam, std::function<void()> onClosed = {});

    Phase phase() const { return m_phase; }
    int current() const { return m_current; }
    int questionCount() const { return int(m_questions.size()); }
    bool finishing() const { return m_finishing; }
    bool isFree() const;
    std::optional<QString> startError() const { return m_startError; }
    // The answers known on this computer, by question id.
    const QHash<qint64, QJsonValue> &answers() const { return m_answers; }
    bool isSaving(qint64 questionId) const { return m_saving.contains(questionId); }
    // Whether the last save of a question did not reach the service (shown as "Not saved").
    bool isUnsaved(qint64 questionId) const { return m_unsent.contains(questionId); }
    // Answers not saved that are sent again (those the service refused are not).
    int unsentCount() const;
    // Milliseconds left to the deadline (0 without one or once it has passed).
    qint64 leftMs() const;
    bool tickerRunning() const;
    // Ticks run so far (a test waits for the next one).
    int ticks() const { return m_ticks; }

    // The one-second tick: refreshes the clock, the status line and the question buttons, and
    // hands the attempt in when less than a second is left.
    void tick();

    // Shows another question: Next flushes pending text first and moves after it; Previous
    // and the question numbers move at once.
    QCoro::Task<> next();
    void previous();
    void goTo(int index);

    QCoro::Task<> _start();
    void _saveTextLater(qint64 id, const QString &text);
    QCoro::Task<> _save(qint64 id, QJsonValue value);
    QCoro::Task<> _flush();
    // Sends the answers the service missed again, one after another in the order given.
    QCoro::Task<> _resend();
    // Every answer still waiting for its typing delay, sent now without waiting for the others.
    void sendTypedAtOnce();
    QCoro::Task<> _finish(bool automatic = false);
    void _done(const QString &message);
    // LeaveGuard: "A test is in progress" while an attempt may be running.
    QString leaveBlockReason() const override;
    // Asks "Leave the test?"; on yes sends the text still waiting and gives true.
    QCoro::Task<bool> confirmLeaving() override;
    void flushBeforeLeaving() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString base() const;
    bool shown() const { return !m_closed; }
    bool refusesBack() const { return m_phase != Phase::failed && !m_closed; }
    void takeAppBar();
    PageStack *stack() const;
    // Asks with confirm and remembers the open question, so that a page that closes meanwhile
    // can dismiss it.
    QCoro::Task<bool> ask(QString message, QString title, QString action);
    void showPhase();
    void buildRunning();
    void showQuestion();
    QWidget *answerControl(const Record &question, QWidget *content);
    void refresh();
    // From a reply's "seconds_left".
    void setDeadline(const Record &reply);
    void closePage();

    Session &m_session;
    QString m_schoolSlug;
    Record m_exam;

    // State.
    Record m_attempt;
    QList<Record> m_questions;
    QHash<qint64, QJsonValue> m_answers;
    QHash<qint64, exams::AnswerEditor *> m_editors;
    QHash<qint64, QTimer *> m_textTimers;
    QList<qint64> m_typedOrder; // question ids in the order first typed in
    QSet<qint64> m_saving;
    QList<qint64> m_unsent;           // not saved, in the order given
    QSet<qint64> m_refused;           // of those, the ones the service refused as they are
    QHash<qint64, int> m_saveSerials; // saves begun, by question
    QTimer *m_retry = nullptr;
    bool m_resending = false;
    int m_current = 0;
    std::optional<QDateTime> m_deadline;
    QTimer *m_ticker = nullptr;
    std::optional<QString> m_startError;
    bool m_finishing = false;
    Phase m_phase = Phase::starting;
    bool m_started = false;
    bool m_closed = false;
    bool m_moving = false;  // a Next waits for its flush
    bool m_leaving = false; // the leave question is open
    bool m_barTaken = false;
    int m_ticks = 0;
    std::shared_ptr<exams::SavesUnderWay> m_underWay;

    // Widgets.
    QStackedLayout *m_phases;
    QWidget *m_spinnerPage;
    QWidget *m_failedPage = nullptr;
    QWidget *m_runningPage = nullptr;
    QPointer<QWidget> m_appBar;
    QPointer<QLabel> m_appBarTitle;
    QPointer<exams::ClockFace> m_clock;
    // The stack this page lives in, as a plain widget: it may be part way through its own
    // destruction (stack() gives the PageStack while it is one).
    QPointer<QWidget> m_stack;
    QPointer<QWidget> m_question; // the card of an open question of this page
    QList<exams::NumberButton *> m_numbers;
    QVBoxLayout *m_questionLayout = nullptr;
    PageBody *m_body = nullptr;
    QWidget *m_questionContent = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_finish = nullptr;
    QPushButton *m_handInNow = nullptr;
};

} // namespace korvid
