// AssignmentPage: one assignment with its instructions, the learner's work and the form.
#include "async.h"
#include "brand.h"
#include "screens/assignments.h"
#include "screens/assignments/file_chips.h"
#include "screens/assignments/hand_in_form.h"
#include "screens/assignments/parts.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/layouts.h"

#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// contentPadding surrounds each section's content on all four sides. blockGap separates its items,
// and chipsGap separates the instructions from the attachment chips. The pill spacings are the
// horizontal and line gaps of the "handed in" row.
constexpr int contentPadding = 18;
constexpr int blockGap = 12;
constexpr int chipsGap = 14;
constexpr int pillSpacing = 8;
constexpr int pillRunSpacing = 6;

// A section's single content row: the widgets top to bottom with 18 pixels of padding.
QWidget *paddedColumn(const QList<QWidget *> &items, int gap = blockGap)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(contentPadding, contentPadding, contentPadding, contentPadding);
    column->setSpacing(gap);
    for (QWidget *item : items)
        column->addWidget(item);
    return content;
}

// Sets the object name and returns the same widget, so a named widget can be added inline with <<.
QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

bool canHandIn(const Record &assignment)
{
    // A closed assignment never takes work. An open one takes it when there is no submission yet,
    // or when the submission's "can_change" is true.
    if (!b(assignment, "open"_L1))
        return false;
    const auto submission = obj(assignment, "submission"_L1);
    return !submission || b(*submission, "can_change"_L1);
}

AssignmentPage::AssignmentPage(Session &session, QString schoolSlug, qint64 assignmentId,
                               QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
    , m_assignmentId(assignmentId)
{
    setObjectName(u"assignment-page"_s);
    Api *api = &m_session.api();
    QPointer<AssignmentPage> self(this);
    // The fetch lambda holds the Api pointer, the slug and the id by value rather than this. The
    // build lambda checks the guarded page and returns an empty widget if the page is gone.
    m_loader = new Loader(
        [api, slug = m_schoolSlug, id = m_assignmentId]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting = api->get(assignments::assignmentPath(slug, id));
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [self](const Record &assignment, const AsyncAction &) -> QWidget * {
            return self ? self->build(assignment) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

QCoro::Task<> AssignmentPage::reload()
{
    // The form lives on across the reload: take it out of the content that is thrown away.
    if (m_form) {
        // The form stays hidden until build puts it into the new content and shows it again.
        m_form->hide();
        m_form->setParent(this);
    }
    return m_loader->reload();
}

QWidget *AssignmentPage::build(const Record &assignment)
{
    // One reload action serves both the page body's pull-to-refresh and the form's reload after a
    // hand-in. Through the guarded pointer, it does nothing once the page is gone.
    const AsyncAction reloadPage = [self = QPointer<AssignmentPage>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->reload();
    };
    QList<QWidget *> children;

    // Title and facts.
    const QString due = s(assignment, "due_at"_L1);
    const QJsonValue maxScore = assignment.value("max_score"_L1);
    // "Out of" shows only when max_score is present and not null, so a maximum of 0 still shows as
    // "Out of 0".
    const bool hasMaxScore = !maxScore.isUndefined() && !maxScore.isNull();
    const QString facts = joinFacts(
        {due.isEmpty() ? u"No deadline"_s : u"Due "_s + when(due),
         hasMaxScore ? u"Out of "_s + QString::number(i(assignment, "max_score"_L1)) : QString(),
         b(assignment, "allow_late"_L1) ? u"Late work accepted"_s : QString()});
    children << named(new PageTitle(s(assignment, "title"_L1), facts), u"assignment-title"_s);

    // Instructions and the teacher's attachments.
    const QString instructions = s(assignment, "instructions"_L1);
    QList<QWidget *> instructionItems;
    if (instructions.isEmpty()) {
        instructionItems << textLabel(u"No written instructions."_s, Brand::Type::body,
                                      Brand::muted);
    } else {
        instructionItems << assignments::selectableText(instructions);
    }
    // Whichever item came first, the "No written instructions." note or the text itself, gets the
    // name tests look for.
    instructionItems.first()->setObjectName(u"instructions-text"_s);
    const QList<Record> files = list(assignment, "files"_L1);
    if (!files.isEmpty()) {
        auto *chips = new FileChips(m_session.api(), files);
        // Downloads started from these chips run with this page as their context instead of the
        // chip row.
        chips->setNoticeContext(this);
        instructionItems << chips;
    }
    children << named(new Section(u"Instructions"_s, {paddedColumn(instructionItems, chipsGap)}),
                      u"instructions"_s);

    // The learner's work.
    const std::optional<Record> submission = obj(assignment, "submission"_L1);
    if (submission) {
        const Record &sub = *submission;
        QList<QWidget *> items;

        auto *handedIn = new QWidget;
        handedIn->setObjectName(u"handed-in"_s);
        auto *flow = new FlowLayout(pillSpacing, pillRunSpacing, handedIn);
        flow->setContentsMargins(0, 0, 0, 0);
        auto *handedInText = textLabel(u"Handed in "_s + when(s(sub, "submitted_at"_L1)),
                                       Brand::Type::bodyStrong, Brand::navy, nullptr, Wrap::No);
        // As high as the pills beside it, so the words and the pills share a middle line.
        handedInText->setMinimumHeight(Pill(u"Late"_s).sizeHint().height());
        handedInText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        flow->addWidget(handedInText);
        if (b(sub, "late"_L1))
            flow->addWidget(named(new Pill(u"Late"_s, PillTone::warn), u"pill-late"_s));
        const qint64 revision = i(sub, "revision"_L1);
        // A first hand-in shows no version pill; revision 3 shows "Version 3".
        if (revision > 1) {
            flow->addWidget(
                named(new Pill(u"Version "_s + QString::number(revision)), u"pill-version"_s));
        }
        if (b(sub, "marked"_L1))
            flow->addWidget(named(new Pill(u"Marked"_s, PillTone::good), u"pill-marked"_s));
        items << handedIn;

        const QString body = s(sub, "body"_L1);
        if (!body.isEmpty())
            items << named(assignments::selectableText(body), u"work-body"_s);
        const QList<Record> workFiles = list(sub, "files"_L1);
        if (!workFiles.isEmpty()) {
            auto *chips = new FileChips(m_session.api(), workFiles);
            chips->setNoticeContext(this);
            items << chips;
        }
        const std::optional<QString> score = sn(sub, "score"_L1);
        if (score) {
            items << named(textLabel(u"Mark: "_s + *score, Brand::Type::mark, Brand::pillGoodFg),
                           u"mark"_s);
        }
        const QString feedback = s(sub, "feedback"_L1);
        if (!feedback.isEmpty()) {
            items << textLabel(u"Teacher feedback"_s, Brand::Type::heading, Brand::navy);
            items << named(assignments::selectableText(feedback), u"feedback"_s);
        }
        // When the work is marked but no score has been released, the learner is told the mark is
        // pending instead of seeing nothing.
        if (b(sub, "marked"_L1) && !score) {
            items << named(textLabel(u"Your teacher has marked this. The mark will show when it "
                                     "is released."_s,
                                     Brand::Type::body, Brand::muted),
                           u"mark-pending"_s);
        }
        children << named(new Section(u"Your work"_s, {paddedColumn(items)}), u"your-work"_s);
    }

    // Then the form, or why there is none.
    if (canHandIn(assignment)) {
        // An existing form is given the reloaded record and keeps what was typed; only the first
        // build makes a new one.
        if (m_form)
            m_form->setAssignment(assignment);
        else
            m_form = new HandInForm(m_session, m_schoolSlug, assignment, reloadPage);
        children << m_form;
    } else {
        if (m_form) {
            m_form->deleteLater(); // its hand-in may be what runs this reload
            m_form = nullptr;
        }
        // When earlier work exists, the section above says enough. Without any, the note explains
        // why no form is shown: a "closed" status, or otherwise a passed deadline with no late
        // work accepted.
        if (!submission) {
            const QString why = s(assignment, "status"_L1) == "closed"_L1
                                    ? u"Your teacher has closed this assignment."_s
                                    : u"The deadline has passed and late work is not accepted."_s;
            auto *note = textLabel(why, Brand::Type::body, Brand::muted);
            note->setObjectName(u"closed-note"_s);
            children << named(new Section(u"Hand in"_s, {paddedColumn({note})}), u"hand-in"_s);
        }
    }

    auto *body = new PageBody(children, reloadPage, maxWidth);
    // Shown only now, once the form is placed in the new body, because reload hid it.
    if (m_form)
        m_form->show();
    return body;
}

} // namespace korvid
