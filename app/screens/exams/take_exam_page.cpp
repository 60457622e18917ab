// TakeExamPage: the timed screen of one attempt.
#include "async.h"
#include "brand.h"
#include "clock.h"
#include "screens/exams.h"
#include "screens/exams/controls.h"
#include "screens/exams/parts.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/layouts.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvid {

using namespace Qt::StringLiterals;

namespace exams {

// Shared count of answer requests under way, and the coroutines waiting for the count to reach
// zero. The page, each UnderWay and each AllSaved hold it through a shared_ptr, so it lives on
// after the page while requests end.
struct SavesUnderWay {
    int count = 0;
    std::vector<std::coroutine_handle<>> waiters;
};

namespace {

constexpr int blockGap = 16;
constexpr int panelPadding = 16;
constexpr int panelHeadingGap = 12;
constexpr int cardPadding = 6;
constexpr int noteGap = 8;

const QString timeUpNotice = u"Time is up. Your answers have been handed in."_s;
const QString handedInNotice = u"Handed in."_s;
const QString notHandedInNotice =
    u"Some answers could not be sent, so the test was not handed in. Try again in a moment."_s;

// Holds one answer request as under way for as long as it lives (in the request's coroutine,
// so it ends when the request ends, whether or not the page is still there).
class UnderWay {
public:
    explicit UnderWay(std::shared_ptr<SavesUnderWay> saves)
        : m_saves(std::move(saves))
    {
        ++m_saves->count;
    }
    ~UnderWay()
    {
        // Only the request that brings the count to zero while waiters are pending schedules a
        // wake-up.
        if (--m_saves->count > 0 || m_saves->waiters.empty())
            return;
        // Wake the waiters from the event loop, not from inside the ending request.
        QTimer::singleShot(0, qApp, [saves = m_saves] {
            if (saves->count > 0)
                return; // another one started: they wait for that too
            // std::exchange empties the list before any waiter resumes, so a waiter that suspends
            // again joins a fresh list, not the one being walked.
            for (std::coroutine_handle<> waiter : std::exchange(saves->waiters, {}))
                waiter.resume();
        });
    }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;

private:
    std::shared_ptr<SavesUnderWay> m_saves;
};

// co_await AllSaved{saves}: goes on once no answer request is under way, or once `limitMs`
// have passed (when it is not negative) whatever is still under way.
struct AllSaved {
    std::shared_ptr<SavesUnderWay> saves;
    int limitMs = -1;
    // With nothing under way, the awaiting coroutine does not suspend at all.
    bool await_ready() const noexcept { return saves->count == 0; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        saves->waiters.push_back(waiter);
        // With no limit, only the wake-up scheduled by the last UnderWay resumes the waiter.
        if (limitMs < 0)
            return;
        // Resumes the waiter only if the last request has not done so already.
        QTimer::singleShot(limitMs, qApp, [saves = saves, waiter] {
            auto &waiters = saves->waiters;
            // The handle is found only while it is still waiting. Both the destructor's wake-up
            // and this timer take it out of the list before resuming it, so no waiter is resumed
            // twice.
            const auto at = std::find(waiters.begin(), waiters.end(), waiter);
            if (at == waiters.end())
                return;
            waiters.erase(at);
            waiter.resume();
        });
    }
    void await_resume() const noexcept {}
};

// A failure worth sending the same answer again for: no answer from the service, or one that
// says it cannot take requests for now. A refusal of the answer itself is not retried.
bool isPassing(const ApiException &e)
{
    // Status 0 (no reply), any 5xx, 408 and 429 are retried; any other status, such as 422, is
    // not.
    return e.status == 0 || e.status >= 500 || e.status == 408 || e.status == 429;
}

// "seconds_left" as milliseconds: a number (a fraction included) or a number in text;
// anything else, and what is below zero, is no time left.
qint64 millisecondsLeft(const Record &record)
{
    const QJsonValue value = record.value("seconds_left"_L1);
    double seconds = 0;
    if (value.isDouble()) {
        // For example, 90.4 gives 90400 ms and the text " 30 " gives 30000. A NaN, an infinity,
        // zero and any negative give 0.
        seconds = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        seconds = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            seconds = 0;
    }
    if (!std::isfinite(seconds) || seconds <= 0)
        return 0;
    // Ten years at most: beyond that the count would not fit a date.
    return qint64(std::llround(std::min(seconds, 315360000.0) * 1000));
}

bool isChoice(const QString &type)
{
    // These three types get choice rows; every other type is answered in an AnswerEditor.
    return type == "single"_L1 || type == "true_false"_L1 || type == "multiple"_L1;
}

// The card on top of the window's open dialogs, if any.
QWidget *topDialogCard(QWidget *window)
{
    detail::Overlay *top = nullptr;
    // Only direct children of the window are looked at; the overlay with the greatest sequence is
    // taken as the top one.
    for (auto *overlay : window->findChildren<detail::Overlay *>(Qt::FindDirectChildrenOnly)) {
        if (!top || overlay->sequence() > top->sequence())
            top = overlay;
    }
    return top ? top->card() : nullptr;
}

// The green filled button that hands the attempt in.
void paintGreen(QPushButton *button)
{
    QColor faded = Brand::color(Brand::success);
    // The disabled background is the success colour at half opacity and the hover background is
    // darker(115) of it, so the button fades while it is disabled.
    faded.setAlphaF(0.5);
    button->setStyleSheet(u"QPushButton { background: %1; color: %2; border: none; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:disabled { background: %4; color: %2; }"_s.arg(
                              Brand::css(Brand::success), Brand::css(Brand::white),
                              Brand::css(Brand::color(Brand::success).darker(115).rgba()),
                              Brand::css(faded.rgba())));
}

} // namespace
} // namespace exams

// Only the spinner phase is built here; the running page is built once the start request answers.
// The ticker drives refresh and the automatic hand-in. The retry timer resends unsent answers and
// stops itself once none that can still be resent are left.
TakeExamPage::TakeExamPage(Session &session, QString schoolSlug, Record exam, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
    , m_exam(std::move(exam))
    , m_underWay(std::make_shared<exams::SavesUnderWay>())
{
    setObjectName(u"take-exam-page"_s);
    setFocusPolicy(Qt::ClickFocus);
    setAccessibleName(s(m_exam, "title"_L1));
    m_phases = new QStackedLayout(this);
    m_spinnerPage = new QWidget(this);
    auto *centre = new QVBoxLayout(m_spinnerPage);
    centre->addWidget(new Spinner(Spinner::defaultDiameter, m_spinnerPage), 0, Qt::AlignCenter);
    m_phases->addWidget(m_spinnerPage);

    m_ticker = new QTimer(this);
    m_ticker->setInterval(tickMs);
    connect(m_ticker, &QTimer::timeout, this, &TakeExamPage::tick);
    m_retry = new QTimer(this);
    m_retry->setInterval(retryMs);
    connect(m_retry, &QTimer::timeout, this, [this] {
        if (unsentCount() == 0)
            m_retry->stop();
        else
            detach(_resend());
    });
}

TakeExamPage::~TakeExamPage()
{
    m_closed = true;
    // A question still open about this page has nothing left to decide.
    if (m_question)
        closeModal(m_question, std::nullopt);
    // The clock is parented to the app bar, not to this page, so it is deleted here. m_clock is a
    // guarded pointer and is null if the bar has already gone, which makes the delete do nothing.
    delete m_clock.data();
}

TakeExamPage *TakeExamPage::open(PageStack *stack, Session &session, const QString &schoolSlug,
                                 const Record &exam, std::function<void()> onClosed)
{
    // takeAppBar runs after the push so that PageStack::of and appBarOf can find this page.
    // m_barTaken then makes the later call from showEvent do nothing.
    auto *page = new TakeExamPage(session, schoolSlug, exam);
    stack->push(page, s(exam, "title"_L1), std::move(onClosed));
    page->takeAppBar();
    return page;
}

QString TakeExamPage::base() const
{
    return exams::examPath(m_schoolSlug, i(m_exam, "id"_L1));
}

bool TakeExamPage::isFree() const
{
    return b(m_attempt, "free_navigation"_L1);
}

qint64 TakeExamPage::leftMs() const
{
    if (!m_deadline)
        return 0;
    // No deadline yet gives 0, and a deadline that has passed also gives 0, never a negative.
    return std::max<qint64>(0, clock::now().msecsTo(*m_deadline));
}

bool TakeExamPage::tickerRunning() const
{
    return m_ticker->isActive();
}

void TakeExamPage::setDeadline(const Record &reply)
{
    // The deadline is kept as a point in time: now plus the reply's seconds_left. A reply without
    // seconds_left sets it to now.
    m_deadline = clock::now().addMSecs(exams::millisecondsLeft(reply));
}

// ---- the app bar and the back action ----------------------------------------------------

void TakeExamPage::takeAppBar()
{
    // Runs once. m_stack is kept even when it is null, and the clock is made only when the stack
    // gives an app bar.
    if (m_barTaken)
        return;
    m_barTaken = true;
    PageStack *pages = PageStack::of(this);
    m_stack = pages;
    if (!pages)
        return;
    // The clock sits at the right end of this page's app bar.
    m_appBar = pages->appBarOf(this);
    m_appBarTitle = pages->appBarTitleOf(this);
    if (m_appBar) {
        m_clock = new exams::ClockFace(m_appBar);
        m_clock->setObjectName(u"exam-clock"_s);
        m_clock->hide();
        // The clock joins the bar's layout only when that layout is a box layout; otherwise it
        // stays a child of the bar but outside its layout.
        if (auto *row = qobject_cast<QBoxLayout *>(m_appBar->layout()))
            row->addWidget(m_clock);
    }
}

PageStack *TakeExamPage::stack() const
{
    return qobject_cast<PageStack *>(m_stack.data());
}

QString TakeExamPage::leaveBlockReason() const
{
    // Leaving is held back only after the attempt has started and while refusesBack says so; an
    // empty reason lets the page go.
    return m_started && refusesBack() ? u"A test is in progress"_s : QString();
}

QCoro::Task<bool> TakeExamPage::confirmLeaving()
{
    // m_leaving stops a second question from opening while one is open. It is cleared after the
    // answer comes and before the flush.
    if (m_leaving)
        co_return false; // the question is open already
    QPointer<TakeExamPage> self(this);
    m_leaving = true;
    const QString question = u"Your answers are saved, and the timer keeps running. You can "
                             "carry on before the time runs out."_s;
    const QString title = QStringLiteral("Leave the test?");
    const QString action = QStringLiteral("Leave");
    const bool go = co_await ask(question, title, action);
    if (!self)
        co_return false;
    m_leaving = false;
    // A no, or a page no longer shown, keeps the attempt. Otherwise typed text still waiting for
    // its delay is saved before the page goes.
    if (!go || !shown())
        co_return false;
    QCoro::Task<> flushing = _flush();
    co_await std::move(flushing);
    if (!self || !shown())
        co_return false;
    m_closed = true; // going: nothing more is sent from here
    m_ticker->stop();
    m_retry->stop();
    co_return true;
}

void TakeExamPage::flushBeforeLeaving()
{
    if (shown())
        sendTypedAtOnce();
}

void TakeExamPage::sendTypedAtOnce()
{
    // Everything at once: there may be no time to wait for one answer before the next.
    const QList<qint64> typed = m_typedOrder;
    // A copy of the order is walked. Each typed answer whose delay is still running has its timer
    // stopped and is sent with the editor's current text, with no wait for any reply.
    for (const qint64 id : typed) {
        QTimer *timer = m_textTimers.value(id);
        if (!timer || !timer->isActive())
            continue;
        timer->stop();
        QJsonValue value = m_answers.value(id);
        if (exams::AnswerEditor *editor = m_editors.value(id))
            value = editor->text();
        detach(_save(id, value));
    }
}

void TakeExamPage::closePage()
{
    // Runs at most once. The page pops itself only when its parent widget is the stack's top, so a
    // page that is covered or already removed is not popped.
    if (m_closed)
        return;
    m_closed = true;
    if (m_question)
        closeModal(m_question, std::nullopt);
    if (PageStack *pages = stack(); pages && pages->top() == parentWidget())
        pages->pop();
}

QCoro::Task<bool> TakeExamPage::ask(QString message, QString title, QString action)
{
    QPointer<TakeExamPage> self(this);
    QCoro::Task<bool> asking =
        confirm(this, std::move(message), std::move(title), std::move(action));
    // The card is taken after confirm is called and before it is awaited, so the top card is this
    // question's. m_question lets the destructor and closePage close it.
    QPointer<QWidget> card = exams::topDialogCard(window());
    m_question = card;
    const bool yes = co_await std::move(asking);
    // Cleared only when no newer question has taken its place.
    if (self && m_question == card)
        m_question = nullptr;
    co_return yes;
}

// ---- building ---------------------------------------------------------------------------

void TakeExamPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // guardWindowClose runs on every show; the start request runs only on the first show.
    guardWindowClose(window());
    if (m_started)
        return;
    m_started = true;
    takeAppBar();
    showPhase();
    detach(_start());
}

void TakeExamPage::showPhase()
{
    // The app bar is hidden while starting, and the clock shows only while running.
    if (m_appBar)
        m_appBar->setVisible(m_phase != Phase::starting);
    if (m_clock)
        m_clock->setVisible(m_phase == Phase::running);
    switch (m_phase) {
    case Phase::starting:
        m_phases->setCurrentWidget(m_spinnerPage);
        break;
    case Phase::failed:
        // The error panel is made once, from the start message or an empty text.
        if (!m_failedPage) {
            m_failedPage =
                exams::named(new ErrorPanel(m_startError.value_or(QString())), u"start-error"_s);
            m_phases->addWidget(m_failedPage);
        }
        m_phases->setCurrentWidget(m_failedPage);
        if (m_appBarTitle)
            m_appBarTitle->setText(ExamPage::appBarTitle);
        break;
    case Phase::running:
        m_phases->setCurrentWidget(m_runningPage);
        if (m_appBarTitle)
            m_appBarTitle->setText(s(m_exam, "title"_L1));
        break;
    }
}

void TakeExamPage::buildRunning()
{
    m_runningPage = new QWidget(this);
    m_phases->addWidget(m_runningPage);
    // With no questions, the running page is only an error panel and m_questionLayout stays unset,
    // so showQuestion returns at once.
    if (m_questions.isEmpty()) {
        auto *column = new QVBoxLayout(m_runningPage);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            exams::named(new ErrorPanel(u"This test has no questions."_s), u"no-questions"_s));
        return;
    }
    auto *row = new QHBoxLayout(m_runningPage);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The numbers panel exists only with free navigation; each number button jumps to its index
    // through goTo.
    if (isFree()) {
        auto *panel = new QWidget(m_runningPage);
        panel->setObjectName(u"question-panel"_s);
        panel->setFixedWidth(panelWidth);
        panel->setAttribute(Qt::WA_StyledBackground);
        panel->setStyleSheet(u"QWidget#question-panel { background: %1; border-right: 1px solid "
                             "%2; }"_s.arg(Brand::css(Brand::surface), Brand::css(Brand::divider)));
        auto *column = new QVBoxLayout(panel);
        column->setContentsMargins(exams::panelPadding, exams::panelPadding + 4,
                                   exams::panelPadding, exams::panelPadding);
        column->setSpacing(exams::panelHeadingGap);
        column->addWidget(textLabel(u"Questions"_s, Brand::Type::heading, Brand::navy, panel));
        auto *numbers = new QWidget(panel);
        auto *flow = new FlowLayout(numberGap, numberGap, numbers);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int n = 0; n < m_questions.size(); ++n) {
            auto *number = new exams::NumberButton(n, numbers);
            number->setObjectName(u"question-number"_s);
            connect(number, &exams::NumberButton::clicked, this, [this, n] { goTo(n); });
            flow->addWidget(number);
            m_numbers.append(number);
        }
        column->addWidget(numbers);
        column->addStretch(1);
        row->addWidget(panel);
    }
    // Questions go into a host inside the page body, so showQuestion can swap content in
    // m_questionLayout while the body and its scroll area stay.
    m_body = new PageBody({}, {}, maxWidth, m_runningPage);
    auto *host = new QWidget;
    m_questionLayout = new QVBoxLayout(host);
    m_questionLayout->setContentsMargins(0, 0, 0, 0);
    m_body->add(host);
    row->addWidget(m_body, 1);
}

QWidget *TakeExamPage::answerControl(const Record &question, QWidget *content)
{
    const qint64 id = i(question, "id"_L1);
    const QString type = s(question, "type"_L1);
    const QList<Record> options = listOrEmpty(question, "options"_L1);
    const QJsonValue answer = m_answers.value(id);

    if (type == "multiple"_L1 || type == "single"_L1 || type == "true_false"_L1) {
        const bool many = type == "multiple"_L1;
        auto *block = new QWidget(content);
        auto *column = new QVBoxLayout(block);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(exams::noteGap);
        auto *card = new Card(block);
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(exams::cardPadding, exams::cardPadding, exams::cardPadding,
                                 exams::cardPadding);
        rows->setSpacing(2);
        // Both readings of the stored answer are taken: the ticked list for boxes and the selected
        // id for radios.
        const QList<qint64> ticked = chosenOptions(answer);
        const std::optional<qint64> selected = selectedOption(answer);
        for (const Record &option : options) {
            const qint64 optionId = i(option, "id"_L1);
            auto *choice = new exams::ChoiceRow(many ? exams::ChoiceRow::Kind::box
                                                     : exams::ChoiceRow::Kind::radio,
                                                s(option, "label"_L1), card);
            choice->setObjectName(u"choice-"_s + QString::number(optionId));
            choice->setProperty("optionId", optionId);
            if (many) {
                choice->setChecked(ticked.contains(optionId));
                connect(choice, &exams::ChoiceRow::clicked, this, [this, id, optionId](bool on) {
                    // The new list is built from the stored answer, not from the boxes, and then
                    // sorted. For example, [2, 5] with 3 ticked gives [2, 3, 5], and unticking 5
                    // then gives [2, 3].
                    QList<qint64> ids = chosenOptions(m_answers.value(id));
                    ids.removeAll(optionId);
                    if (on)
                        ids.append(optionId);
                    std::sort(ids.begin(), ids.end());
                    QJsonArray value;
                    for (const qint64 each : std::as_const(ids))
                        value.append(each);
                    detach(_save(id, value));
                });
            } else {
                choice->setChecked(selected == optionId);
                // Only the radio that turns on saves; the one turning off sends nothing.
                connect(choice, &exams::ChoiceRow::toggled, this, [this, id, optionId](bool on) {
                    if (on)
                        detach(_save(id, optionId));
                });
            }
            rows->addWidget(choice);
        }
        column->addWidget(card);
        if (many) {
            column->addWidget(
                exams::named(textLabel(u"Pick all that are right."_s, Brand::Type::listSubtitle,
                                       Brand::muted, block),
                             u"choice-note"_s));
        }
        return block;
    }

    exams::AnswerEditor *editor = m_editors.value(id);
    if (!editor) {
        // Every text question got its editor at the start; this one came without an id.
        editor = new exams::AnswerEditor(id, type == "essay"_L1, {}, this);
        m_editors.insert(id, editor);
        connect(editor, &exams::AnswerEditor::edited, this,
                [this, id](const QString &text) { _saveTextLater(id, text); });
    }
    // The editor is lent to this question's content. showQuestion takes it back before that
    // content is deleted, so its text survives moving between questions.
    editor->setParent(content);
    editor->show();
    return editor;
}

void TakeExamPage::showQuestion()
{
    if (m_questions.isEmpty() || !m_questionLayout)
        return;
    // Keeps m_current in range, from 0 to the last index.
    m_current = std::clamp(m_current, 0, int(m_questions.size()) - 1);
    // The editors live on: take them out of the content that goes.
    for (exams::AnswerEditor *editor : std::as_const(m_editors)) {
        if (editor->parentWidget() != this) {
            editor->hide();
            editor->setParent(this);
        }
    }
    if (m_questionContent) {
        m_questionContent->hide();
        m_questionContent->deleteLater(); // its button may be what runs this
    }
    // These buttons belong to the old content; clearing them keeps refresh away from widgets that
    // are about to be deleted.
    m_previous = m_next = m_finish = m_handInNow = nullptr;

    const Record &question = m_questions[m_current];
    const int count = int(m_questions.size());
    const bool last = m_current == count - 1;
    auto *content = new QWidget;
    content->setObjectName(u"question-content"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(exams::blockGap);
    column->addWidget(exams::named(textLabel(questionHeading(m_current, count, question),
                                             Brand::Type::body, Brand::muted, content),
                                   u"question-heading"_s));
    column->addWidget(exams::named(
        exams::selectableText(s(question, "prompt"_L1), Brand::Type::prompt, Brand::navy, content),
        u"question-prompt"_s));
    QWidget *control = answerControl(question, content);
    column->addWidget(control);

    m_status = textLabel({}, Brand::Type::bodyStrong, Brand::muted, content, Wrap::No);
    m_status->setObjectName(u"save-status"_s);
    // A fixed height of one line keeps the layout from jumping as the status text comes and goes.
    m_status->setFixedHeight(m_status->fontMetrics().lineSpacing());
    column->addWidget(m_status);

    auto *nav = new QHBoxLayout;
    nav->setContentsMargins(0, 0, 0, 0);
    // Previous appears only with free navigation and past the first question; without free
    // navigation there is no way back.
    if (isFree() && m_current > 0) {
        m_previous = exams::themedButton(u"Previous"_s, "outlined", u"arrow_back"_s, Brand::navy);
        m_previous->setObjectName(u"previous-question"_s);
        connect(m_previous, &QPushButton::clicked, this, &TakeExamPage::previous);
        nav->addWidget(m_previous);
    }
    nav->addStretch(1);
    if (!last) {
        m_next = exams::themedButton(u"Next"_s, "filled", u"arrow_forward"_s);
        m_next->setObjectName(u"next-question"_s);
        m_next->setLayoutDirection(Qt::RightToLeft); // the arrow after the word
        // next() saves any waiting typed text before it moves.
        connect(m_next, &QPushButton::clicked, this, [this] { detach(next()); });
        nav->addWidget(m_next);
    } else {
        m_finish = exams::themedButton(u"Hand in"_s, "filled", u"check"_s);
        m_finish->setObjectName(u"finish-exam"_s);
        exams::paintGreen(m_finish);
        connect(m_finish, &QPushButton::clicked, this, [this] { detach(_finish(false)); });
        nav->addWidget(m_finish);
    }
    column->addLayout(nav);

    if (isFree() && !last) {
        m_handInNow = exams::themedButton(u"Hand in now"_s, "text");
        m_handInNow->setObjectName(u"hand-in-now"_s);
        connect(m_handInNow, &QPushButton::clicked, this, [this] { detach(_finish(false)); });
        column->addWidget(m_handInNow, 0, Qt::AlignRight);
    }

    m_questionLayout->addWidget(content);
    content->show();
    placeInTabOrder(content); // made after the page: in Tab order where it shows
    m_questionContent = content;
    // Each new question starts scrolled to the top.
    m_body->scrollArea()->verticalScrollBar()->setValue(0);
    refresh();
    // A text question puts focus in its field; otherwise the page takes focus while it is visible.
    if (auto *editor = qobject_cast<exams::AnswerEditor *>(control))
        editor->field()->setFocus(Qt::OtherFocusReason);
    else if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TakeExamPage::refresh()
{
    if (m_clock && m_phase == Phase::running) {
        const qint64 left = leftMs();
        // For example, 89600 ms left gives (89600 + 500) / 1000 = 90 seconds. The short colour is
        // used below two minutes.
        m_clock->setTime(timeLeftText((left + 500) / 1000), // to the nearest second
                         timeIsShort(left) ? Brand::clockShort : Brand::clockText);
    }
    if (m_questions.isEmpty() || !m_questionContent)
        return;
    for (exams::NumberButton *number : std::as_const(m_numbers)) {
        const int n = number->index();
        const qint64 questionId = i(m_questions[n], "id"_L1);
        exams::NumberButton::Look look = exams::NumberButton::Look::open;
        // The order of the looks is current, then unsaved, then answered, and otherwise open.
        if (n == m_current)
            look = exams::NumberButton::Look::current;
        else if (m_unsent.contains(questionId))
            look = exams::NumberButton::Look::unsaved;
        else if (hasAnswer(m_answers.value(questionId)))
            look = exams::NumberButton::Look::answered;
        number->setLook(look);
    }
    const qint64 id = i(m_questions[m_current], "id"_L1);
    QString status;
    QRgb color = Brand::muted;
    // "Saving..." comes before "Not saved", which comes before "Saved"; a question with no answer
    // gets an empty status.
    if (m_saving.contains(id)) {
        status = u"Saving..."_s;
    } else if (m_unsent.contains(id)) {
        status = u"Not saved"_s;
        color = Brand::error;
    } else if (hasAnswer(m_answers.value(id))) {
        status = u"Saved"_s;
        color = Brand::success;
    }
    // The text and the colour are set only when they change, as refresh runs on every tick.
    if (m_status->text() != status)
        m_status->setText(status);
    if (m_status->property("color").toUInt() != color) {
        m_status->setProperty("color", color);
        setTextColor(m_status, color);
    }
    if (m_finish) {
        const QString label = m_finishing ? u"Handing in..."_s : u"Hand in"_s;
        if (m_finish->text() != label)
            m_finish->setText(label);
        m_finish->setEnabled(!m_finishing);
    }
    if (m_handInNow)
        m_handInNow->setEnabled(!m_finishing);
}

// ---- the attempt ------------------------------------------------------------------------

QCoro::Task<> TakeExamPage::_start()
{
    QPointer<TakeExamPage> self(this);
    Api &api = m_session.api(); // the session outlives every page
    try {
        const QString path = base() + QStringLiteral("/start");
        const QJsonObject body;
        const QJsonValue reply = co_await api.post(path, body);
        if (!self)
            co_return;
        const Record attempt = asMap(reply);
        const QList<Record> questions = list(attempt, "questions"_L1);
        m_attempt = attempt;
        m_questions = questions;
        for (const Record &question : questions) {
            const qint64 id = i(question, "id"_L1);
            const QJsonValue answer = question.value("answer"_L1);
            // Only answers with a value are kept, so missing and null both leave a question
            // unanswered for hasAnswer and resumeIndex.
            if (!answer.isUndefined() && !answer.isNull())
                m_answers.insert(id, answer);
            const QString type = s(question, "type"_L1);
            // Editors are made now, hidden and owned by the page, so typed text has a home before
            // its question is shown. Choice questions, and ids that already have an editor, are
            // skipped.
            if (exams::isChoice(type) || m_editors.contains(id))
                continue;
            auto *editor = new exams::AnswerEditor(
                id, type == "essay"_L1, answer.isString() ? answer.toString() : QString(), this);
            editor->hide();
            m_editors.insert(id, editor);
            connect(editor, &exams::AnswerEditor::edited, this,
                    [this, id](const QString &text) { _saveTextLater(id, text); });
        }
        setDeadline(attempt);
        QSet<qint64> answered;
        for (auto it = m_answers.cbegin(); it != m_answers.cend(); ++it)
            answered.insert(it.key());
        m_current = resumeIndex(m_questions, answered, isFree());
        m_phase = Phase::running;
        buildRunning();
        showPhase();
        showQuestion();
        refresh();
        // The ticker starts only after the running page and the first question are up.
        m_ticker->start();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_startError = e.message;
    } catch (const JsonTypeError &) {
        if (!self)
            co_return;
        m_startError = messages::badResponse;
    } catch (...) {
        if (!self)
            co_return;
        m_startError = Loader::genericError;
    }
    // A failure moves the page to the failed phase only while it is still starting.
    if (m_startError && m_phase == Phase::starting) {
        m_phase = Phase::failed;
        showPhase();
    }
}

void TakeExamPage::tick()
{
    if (!shown())
        return;
    ++m_ticks;
    refresh();
    // Under a second left starts the automatic hand-in. m_finishing keeps the hand-in from
    // starting again on later ticks.
    if (leftMs() < 1000 && !m_finishing)
        detach(_finish(true));
}

void TakeExamPage::_saveTextLater(qint64 id, const QString &text)
{
    m_answers.insert(id, text); // the next tick shows it
    if (!m_typedOrder.contains(id))
        m_typedOrder.append(id);
    // The reference into the map lets the first edit create the timer in place. Each later edit
    // restarts it, so the text is saved typingDelayMs after the last edit.
    QTimer *&timer = m_textTimers[id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(typingDelayMs);
        connect(timer, &QTimer::timeout, this, [this, id] {
            // On timeout, the editor's text at that moment is sent.
            if (exams::AnswerEditor *editor = m_editors.value(id))
                detach(_save(id, editor->text()));
        });
    }
    timer->start(); // a pending delay starts again
}

QCoro::Task<> TakeExamPage::_save(qint64 id, QJsonValue value)
{
    if (!shown())
        co_return;
    QPointer<TakeExamPage> self(this);
    // underWay lasts until this coroutine ends, early returns included, so AllSaved counts this
    // request until it is over.
    exams::UnderWay underWay(m_underWay);
    m_answers.insert(id, value);
    m_saving.insert(id);
    m_refused.remove(id); // a new answer may fit where the last did not
    // Only the latest save of a question says whether it is saved: an older one may come back
    // after it.
    const int serial = ++m_saveSerials[id];
    refresh();
    Api &api = m_session.api();
    QJsonObject body;
    body.insert(QStringLiteral("question_id"), id);
    body.insert(QStringLiteral("answer"), value);
    bool saved = false;
    bool passing = false;
    std::optional<QString> failure;
    try {
        const QString path = base() + QStringLiteral("/answer");
        const QJsonValue answer = co_await api.post(path, body);
        if (!self)
            co_return;
        const Record reply = asMap(answer);
        setDeadline(reply); // none: the next tick hands in
        saved = true;
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // The code "done" means the attempt is over; the page closes with the message it came
        // with.
        if (e.code == "done"_L1) {
            _done(e.message);
            co_return;
        }
        passing = exams::isPassing(e);
        failure = e.message;
    } catch (const JsonTypeError &) {
        if (!self)
            co_return;
        failure = messages::badResponse;
    } catch (...) {
        if (!self)
            co_return;
        // An unknown failure is treated as passing and retried.
        passing = true;
        failure = Loader::genericError;
    }
    // A reply to an older save, or one that comes once the page is no longer shown, changes
    // nothing. m_saving and m_unsent follow the latest save of each question only.
    if (!shown() || m_saveSerials.value(id) != serial)
        co_return;
    m_saving.remove(id);
    if (saved) {
        m_unsent.removeAll(id);
        // The service answers again: what it missed goes now, in the order it was given.
        if (!m_unsent.isEmpty())
            detach(_resend());
    } else {
        // Said once per answer, not on every retry; the question shows it until it is sent.
        if (!m_unsent.contains(id)) {
            m_unsent.append(id);
            toast(this, QStringLiteral("Not saved: ") + failure.value_or(Loader::genericError));
        }
        // A passing failure starts the retry timer. A refusal goes into m_refused and is not
        // resent until a new answer for that question is saved.
        if (passing)
            m_retry->start();
        else
            m_refused.insert(id);
    }
    refresh();
}

QCoro::Task<> TakeExamPage::_resend()
{
    // m_resending allows one resend loop at a time.
    if (m_resending || !shown())
        co_return;
    QPointer<TakeExamPage> self(this);
    m_resending = true;
    // Walks a copy of the list, in the order the answers first failed, and stops at the first one
    // that still fails, so later answers never overtake it.
    const QList<qint64> ids = m_unsent;
    for (const qint64 id : ids) {
        if (!m_unsent.contains(id) || m_refused.contains(id) || m_saving.contains(id))
            continue;
        if (QTimer *timer = m_textTimers.value(id); timer && timer->isActive())
            continue; // newer text is on its way after its delay
        const QJsonValue value = m_answers.value(id);
        QCoro::Task<> saving = _save(id, value);
        co_await std::move(saving);
        if (!self || !shown())
            co_return;
        if (m_unsent.contains(id))
            break; // still not through: the next retry goes on from here
    }
    m_resending = false;
}

int TakeExamPage::unsentCount() const
{
    // Refused answers are left out: only answers that can still be resent count.
    int count = 0;
    for (const qint64 id : m_unsent) {
        if (!m_refused.contains(id))
            ++count;
    }
    return count;
}

QCoro::Task<> TakeExamPage::_flush()
{
    QPointer<TakeExamPage> self(this);
    QList<qint64> pending;
    // Only text answers whose delay is still running are collected, in the order they were first
    // typed; they are then saved one after another.
    for (const qint64 id : std::as_const(m_typedOrder)) {
        if (QTimer *timer = m_textTimers.value(id); timer && timer->isActive())
            pending.append(id);
    }
    for (const qint64 id : std::as_const(pending)) {
        if (!self || !shown())
            co_return;
        QTimer *timer = m_textTimers.value(id);
        if (!timer || !timer->isActive())
            continue; // its own delay ran out meanwhile and sent it
        timer->stop();
        // The value is made before the awaited call, and the call before the await (async.h).
        QJsonValue value = m_answers.value(id);
        if (exams::AnswerEditor *editor = m_editors.value(id))
            value = editor->text();
        QCoro::Task<> saving = _save(id, value);
        co_await std::move(saving);
    }
}

QCoro::Task<> TakeExamPage::next()
{
    // m_moving keeps a second press from moving twice while waiting text is saved.
    if (m_moving || m_questions.isEmpty() || m_current >= m_questions.size() - 1)
        co_return;
    QPointer<TakeExamPage> self(this);
    const int from = m_current;
    m_moving = true;
    QCoro::Task<> flushing = _flush();
    co_await std::move(flushing);
    if (!self)
        co_return;
    m_moving = false;
    // Moved by a question number meanwhile: that is where the learner is now.
    if (!shown() || m_current != from)
        co_return;
    m_current = std::min(from + 1, int(m_questions.size()) - 1);
    showQuestion();
}

void TakeExamPage::previous()
{
    // Without free navigation there is no going back.
    if (!isFree() || m_current <= 0)
        return;
    --m_current;
    showQuestion();
}

void TakeExamPage::goTo(int index)
{
    if (!isFree() || index < 0 || index >= m_questions.size() || index == m_current)
        return;
    m_current = index;
    showQuestion();
}

QCoro::Task<> TakeExamPage::_finish(bool automatic)
{
    if (m_finishing || !shown())
        co_return;
    QPointer<TakeExamPage> self(this);
    if (!automatic) {
        // Counts the questions whose stored answer hasAnswer rejects, such as blank text.
        int unanswered = 0;
        for (const Record &question : std::as_const(m_questions)) {
            if (!hasAnswer(m_answers.value(i(question, "id"_L1))))
                ++unanswered;
        }
        const QString question = handInQuestion(unanswered);
        const QString title = QStringLiteral("Hand in now?");
        const QString action = QStringLiteral("Hand in");
        const bool go = co_await ask(question, title, action);
        // The clock may have handed in while the question was open.
        if (!self || !go || m_finishing || !shown())
            co_return;
    }
    m_finishing = true;
    refresh();
    m_ticker->stop();
    m_retry->stop();
    if (automatic) {
        // The time is up: every waiting answer goes at once, and the hand-in follows within
        // a second whatever is still on its way (the service takes answers a little after the
        // deadline, and a hanging request must not keep the attempt open).
        sendTypedAtOnce();
        // Unsent answers that are neither refused nor already saving are sent again, all at once.
        const QList<qint64> unsent = m_unsent;
        for (const qint64 id : unsent) {
            if (!m_refused.contains(id) && !m_saving.contains(id)) {
                const QJsonValue value = m_answers.value(id);
                detach(_save(id, value));
            }
        }
        if (!self || !shown())
            co_return;
        // Waits at most autoHandInWaitMs for requests under way.
        exams::AllSaved allSaved{m_underWay, autoHandInWaitMs};
        co_await allSaved;
        if (!self || !shown())
            co_return;
    } else {
        QCoro::Task<> flushing = _flush();
        co_await std::move(flushing);
        if (!self || !shown())
            co_return;
        // Answers still on their way go first: a hand-in that overtook them would leave them
        // out.
        exams::AllSaved allSaved{m_underWay};
        co_await allSaved;
        if (!self || !shown())
            co_return;
        // Then what the service missed before, in order; the hand-in waits until it is in.
        if (unsentCount() > 0) {
            QCoro::Task<> resending = _resend();
            co_await std::move(resending);
            if (!self || !shown())
                co_return;
            exams::AllSaved resent{m_underWay};
            co_await resent;
            if (!self || !shown())
                co_return;
        }
        // Any answer still unsent that could be resent stops the hand-in; the clock and the
        // retries start again.
        if (unsentCount() > 0) {
            m_finishing = false;
            m_ticker->start();
            m_retry->start();
            toast(this, exams::notHandedInNotice);
            refresh();
            co_return;
        }
    }
    Api &api = m_session.api();
    std::optional<QString> failure;
    QJsonObject body;
    // The body carries whether this hand-in was started by the clock.
    body.insert(QStringLiteral("auto"), automatic);
    try {
        const QString path = base() + QStringLiteral("/submit");
        co_await api.post(path, body);
    } catch (const ApiException &e) {
        // A "done" code closes the page with its message, in the same way as a successful hand-in.
        if (self && e.code == "done"_L1) {
            _done(e.message); // the attempt is over already
            co_return;
        }
        failure = e.message;
    } catch (...) {
        failure = Loader::genericError;
    }
    if (!self || !shown())
        co_return;
    if (failure) {
        // The clock stays stopped; "Hand in" can be pressed again.
        m_finishing = false;
        toast(this, *failure);
        refresh();
        co_return;
    }
    _done(automatic ? exams::timeUpNotice : exams::handedInNotice);
}

void TakeExamPage::_done(const QString &message)
{
    // The timers stop even when the page is no longer shown; the toast and the close happen only
    // while it is shown.
    m_ticker->stop();
    m_retry->stop();
    // The attempt is over: typed text still waiting has nowhere to go.
    for (QTimer *timer : std::as_const(m_textTimers))
        timer->stop();
    if (!shown())
        return;
    toast(this, message);
    closePage();
}

} // namespace korvid
