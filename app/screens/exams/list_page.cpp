// ExamsPage: the tests and exams of one school, open ones first.
#include "async.h"
#include "brand.h"
#include "clock.h"
#include "screens/exams.h"
#include "screens/exams/parts.h"
#include "session.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace exams {
namespace {

// One exam in the list: a cap for an exam, a quiz sheet for a test; the title and the facts;
// the status pill at the right.
ListRow *examRow(const Record &exam, const QDateTime &now)
{
    const QString kind = s(exam, "kind"_L1);
    const auto minutes = sn(exam, "duration_minutes"_L1);
    auto *row = new ListRow(s(exam, "title"_L1),
                            joinFacts({examKind(kind), s(exam, "class"_L1), s(exam, "subject"_L1),
                                       minutes ? *minutes + u" min"_s : QString()}));
    row->setObjectName(u"exam-row"_s);
    row->setProperty("examId", i(exam, "id"_L1));
    row->setIcon(kind == "exam"_L1 ? u"school_outlined"_s : u"quiz_outlined"_s, Brand::brandBlue);
    const StatusWord status = examStatus(exam, now);
    auto *pill = new Pill(status.label, status.tone);
    pill->setObjectName(u"exam-status"_s);
    row->addTrailing(pill);
    // The row is read by its title and facts; the pill's word goes with them.
    row->setAccessibleDescription(status.label);
    return row;
}

} // namespace
} // namespace exams

ExamsPage::ExamsPage(Session &session, QString schoolSlug, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
{
    setObjectName(u"exams-page"_s);
    Api *api = &m_session.api();
    QPointer<ExamsPage> self(this);
    m_loader = new Loader(
        [api, slug = m_schoolSlug]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting = api->get(exams::examsPath(slug));
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [self](const QList<Record> &records, const AsyncAction &reload) -> QWidget * {
            const QDateTime now = clock::now(); // once per build
            QList<QWidget *> open;
            QList<QWidget *> closed;
            for (const Record &record : records) {
                const qint64 id = i(record, "id"_L1);
                ListRow *row = exams::examRow(record, now);
                QObject::connect(row, &ListRow::clicked, row, [self, id] {
                    if (self)
                        self->open(id);
                });
                (examClosed(record, now) ? closed : open).append(row);
            }
            return new PageBody(
                {new PageTitle(u"Tests and exams"_s, u"Take tests on time and see your results."_s),
                 exams::named(new Section(u"Open and coming up"_s, open, u"No tests coming up."_s),
                              u"exams-open"_s),
                 exams::named(new Section(u"Closed"_s, closed, u"Nothing yet."_s),
                              u"exams-closed"_s)},
                reload, maxWidth);
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

void ExamsPage::open(qint64 id)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    // Back on the list: an attempt may have changed the exam's state.
    stack->push(new ExamPage(m_session, m_schoolSlug, id), ExamPage::appBarTitle,
                [loader = QPointer<Loader>(m_loader)] {
                    if (loader)
                        detach(loader->reload());
                });
}

} // namespace korvid
