// ExamPage: one exam's facts, instructions and result, and the way into an attempt.
#include "async.h"
#include "brand.h"
#include "screens/exams.h"
#include "screens/exams/parts.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace exams {
namespace {

constexpr int contentPadding = 18;
constexpr int blockGap = 12;
constexpr int factGap = 16;

// One fact of the exam: a grey label, the value in semi-bold at the right.
QWidget *factRow(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    row->setObjectName(u"fact"_s);
    auto *line = new QHBoxLayout(row);
    // Uses the ListRow paddings for the fact row's margins.
    line->setContentsMargins(ListRow::padX, ListRow::padY, ListRow::padX, ListRow::padY);
    line->setSpacing(factGap);
    auto *name = textLabel(label, Brand::Type::body, Brand::muted, row, Wrap::No);
    name->setObjectName(u"fact-label"_s);
    auto *shown = textLabel(value, Brand::Type::bodyStrong, Brand::navy, row);
    shown->setObjectName(u"fact-value"_s);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label keeps one line and stays at the top, and the value takes the spare width (stretch
    // 1), so a long value wraps while the label stays level with its first line.
    line->addWidget(name, 0, Qt::AlignTop);
    line->addWidget(shown, 1);
    return row;
}

// Fixed order: time, opens, closes and attempts, then pass mark only when the record has one, then
// the navigation rule worded from free_navigation.
QList<QWidget *> facts(const Record &exam)
{
    QList<QWidget *> rows{
        factRow(u"Time allowed"_s, QString::number(i(exam, "duration_minutes"_L1)) + u" minutes"_s),
        factRow(u"Opens"_s, when(sn(exam, "opens_at"_L1))),
        factRow(u"Closes"_s, when(sn(exam, "closes_at"_L1))),
        factRow(u"Attempts"_s, QString::number(i(exam, "attempts_used"_L1)) + u" of "_s +
                                   QString::number(i(exam, "max_attempts"_L1)) + u" used"_s)};
    if (const auto passMark = sn(exam, "pass_mark"_L1))
        rows << factRow(u"Pass mark"_s, *passMark + u'%');
    rows << factRow(u"Moving between questions"_s,
                    b(exam, "free_navigation"_L1) ? u"You can go back and change answers"_s
                                                  : u"One question at a time, no going back"_s);
    return rows;
}

} // namespace
} // namespace exams

ExamPage::ExamPage(Session &session, QString schoolSlug, qint64 examId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
    , m_examId(examId)
{
    setObjectName(u"exam-page"_s);
    Api *api = &m_session.api();
    // The builder may run after the page is gone; it checks self and returns an empty widget
    // instead of calling build.
    QPointer<ExamPage> self(this);
    m_loader = new Loader(
        [api, slug = m_schoolSlug, id = m_examId]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting = api->get(exams::examPath(slug, id));
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [self](const Record &exam, const AsyncAction &reload) -> QWidget * {
            return self ? self->build(exam, reload) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

QWidget *ExamPage::build(const Record &exam, const AsyncAction &reload)
{
    using exams::named;
    const QString kind = examKind(s(exam, "kind"_L1));
    QList<QWidget *> children;
    children << named(new PageTitle(s(exam, "title"_L1),
                                    joinFacts({kind, s(exam, "class"_L1), s(exam, "subject"_L1)})),
                      u"exam-title"_s);
    children << named(new Section(u"About this "_s + kind.toLower(), exams::facts(exam)),
                      u"exam-about"_s);

    const QString instructions = s(exam, "instructions"_L1);
    if (!instructions.isEmpty()) {
        QLabel *text = exams::selectableText(instructions, Brand::Type::body, Brand::bodyText);
        children << named(
            new Section(u"Instructions"_s,
                        {exams::paddedColumn({text}, exams::contentPadding, exams::blockGap)}),
            u"exam-instructions"_s);
    }

    // The result section shows either the waiting message or the score line, and the button to the
    // marked answers only when answers_available is set.
    if (const auto result = obj(exam, "result"_L1)) {
        QList<QWidget *> items;
        if (const auto waiting = sn(*result, "waiting"_L1)) {
            items << named(textLabel(*waiting, Brand::Type::body, Brand::bodyText),
                           u"result-waiting"_s);
        } else {
            items << named(textLabel(s(*result, "score"_L1) + u" out of "_s +
                                         s(*result, "max_score"_L1) + u" ("_s +
                                         s(*result, "percent"_L1) + u"%)"_s,
                                     Brand::Type::mark, Brand::success),
                           u"result-score"_s);
            if (b(*result, "answers_available"_L1)) {
                QPushButton *see = exams::themedButton(u"See the marked answers"_s, "outlined");
                see->setObjectName(u"see-answers"_s);
                // The attempt id is read when the page is built and captured by value in the click
                // handler.
                const qint64 attemptId = i(*result, "attempt_id"_L1);
                QObject::connect(see, &QPushButton::clicked, this,
                                 [this, attemptId] { openReview(attemptId); });
                items << see;
            }
        }
        auto *column = exams::paddedColumn(items, exams::contentPadding, exams::blockGap);
        children << named(new Section(u"Your result"_s, {column}), u"exam-result"_s);
    }

    if (startable(exam)) {
        QPushButton *start = exams::themedButton(
            b(exam, "in_progress"_L1) ? u"Carry on"_s : u"Start now"_s, "filled", u"play_arrow"_s);
        start->setObjectName(u"start-exam"_s);
        QObject::connect(start, &QPushButton::clicked, this,
                         [this, exam] { detach(_start(exam)); });
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(start);
        line->addStretch(1);
        children << row;
    }
    return new PageBody(children, reload, maxWidth);
}

QCoro::Task<> ExamPage::_start(Record exam)
{
    // Ignores a second start while the confirmation is still open.
    if (m_starting)
        co_return;
    QPointer<ExamPage> self(this);
    // An attempt already in progress skips the confirmation, since its timer is already running.
    if (!b(exam, "in_progress"_L1)) {
        m_starting = true;
        const QString message =
            u"The timer starts now and keeps running even if you close the app. You have "_s +
            QString::number(i(exam, "duration_minutes"_L1)) + u" minutes."_s;
        const QString title = u"Start the "_s + examKind(s(exam, "kind"_L1)).toLower() + u'?';
        const QString action = u"Start"_s;
        const bool go = co_await confirm(this, message, title, action);
        // The page may have been destroyed while the dialog was open, so no member is touched
        // before this check.
        if (!self)
            co_return;
        m_starting = false;
        if (!go)
            co_return;
    }
    PageStack *stack = PageStack::of(this);
    // Nothing opens if there is no page stack or the page is no longer visible after the dialog.
    if (!stack || !isVisible())
        co_return;
    // When the attempt page finishes, it asks the loader to reload this page; the QPointer skips
    // the reload if the loader is gone.
    TakeExamPage::open(stack, m_session, m_schoolSlug, exam, [loader = QPointer<Loader>(m_loader)] {
        if (loader)
            detach(loader->reload());
    });
}

void ExamPage::openReview(qint64 attemptId)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    stack->push(new ExamReviewPage(m_session, m_schoolSlug, m_examId, attemptId),
                ExamReviewPage::appBarTitle);
}

} // namespace korvid
