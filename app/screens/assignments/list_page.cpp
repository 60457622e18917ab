// AssignmentsPage, the state tones and the registration of the "assignments" entry.
#include "screens/assignments.h"

#include "async.h"
#include "brand.h"
#include "screens/assignments/parts.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace assignments {

namespace {

// isToDo decides which of these two sections a row goes into.
const QString sectionToDo = u"To do"_s;
const QString sectionPast = u"Handed in and past"_s;

// One assignment in the list: icon, title and facts; score and state at the right. A click,
// Enter or Space opens it.
ListRow *assignmentRow(const Record &record)
{
    // An empty "due_at" gives an empty fact instead of "Due " with no date.
    const QString due = s(record, "due_at"_L1);
    auto *row = new ListRow(s(record, "title"_L1),
                            joinFacts({s(record, "class"_L1), s(record, "subject"_L1),
                                       due.isEmpty() ? QString() : u"Due "_s + when(due)}));
    row->setObjectName(u"assignment-row"_s);
    row->setProperty("assignmentId", i(record, "id"_L1));
    row->setIcon(u"assignment_outlined"_s, Brand::brandBlue);
    // The score appears only when sn yields a value for "score".
    if (const auto score = sn(record, "score"_L1)) {
        auto *scoreLabel =
            textLabel(*score, Brand::Type::bodyStrong, Brand::navy, nullptr, Wrap::No);
        scoreLabel->setObjectName(u"row-score"_s);
        row->addTrailing(scoreLabel);
    }
    auto *pill = new Pill(s(record, "state_label"_L1), stateTone(s(record, "state"_L1)));
    pill->setObjectName(u"row-pill"_s);
    row->addTrailing(pill);
    return row;
}

} // namespace

} // namespace assignments

// "late" shares the info tone with "submitted"; any unlisted state, "" included, is neutral.
PillTone stateTone(const QString &state)
{
    if (state == "graded"_L1)
        return PillTone::good;
    if (state == "submitted"_L1 || state == "late"_L1)
        return PillTone::info;
    if (state == "missing"_L1)
        return PillTone::bad;
    if (state == "due"_L1)
        return PillTone::warn;
    return PillTone::neutral;
}

// "due" is always to do. "missing" counts only when its label is exactly "Overdue", so a missing
// assignment with another label goes to the past section.
bool isToDo(const Record &assignment)
{
    const QString state = s(assignment, "state"_L1);
    return state == "due"_L1 ||
           (state == "missing"_L1 && s(assignment, "state_label"_L1) == "Overdue"_L1);
}

AssignmentsPage::AssignmentsPage(Session &session, QString schoolSlug, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
{
    setObjectName(u"assignments-page"_s);
    // The load captures the Api pointer and a copy of the slug rather than the page, so the
    // running request does not read the page's members.
    Api *api = &m_session.api();
    QPointer<AssignmentsPage> self(this);
    m_loader = new Loader(
        [api, slug = m_schoolSlug]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting = api->get(assignments::assignmentsPath(slug));
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [self](const QList<Record> &records, const AsyncAction &reload) -> QWidget * {
            QList<QWidget *> toDo;
            QList<QWidget *> past;
            for (const Record &record : records) {
                const qint64 id = i(record, "id"_L1);
                ListRow *row = assignments::assignmentRow(record);
                // Each row is the connection's context, so the connection ends with the row; self
                // guards against the page being gone.
                QObject::connect(row, &ListRow::clicked, row, [self, id] {
                    if (self)
                        self->open(id);
                });
                (isToDo(record) ? toDo : past).append(row);
            }
            auto *todoSection =
                new Section(assignments::sectionToDo, toDo, u"Nothing to do right now."_s);
            todoSection->setObjectName(u"assignments-todo"_s);
            auto *pastSection = new Section(assignments::sectionPast, past, u"Nothing yet."_s);
            pastSection->setObjectName(u"assignments-past"_s);
            // The reload action is handed on to the page body together with both sections.
            return new PageBody({new PageTitle(u"Assignments"_s, u"Work set by your teachers."_s),
                                 todoSection, pastSection},
                                reload, maxWidth);
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

void AssignmentsPage::open(qint64 id)
{
    // Outside a page stack nothing opens.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    auto *page = new AssignmentPage(m_session, m_schoolSlug, id);
    // Back on the list: a hand-in may have moved the assignment to another section.
    stack->push(page, AssignmentPage::appBarTitle, [loader = QPointer<Loader>(m_loader)] {
        if (loader)
            detach(loader->reload());
    });
}

} // namespace korvid
