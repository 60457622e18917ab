// AssignmentsPage, the state tones and the registration of the "assignments" entry.
#include "screens/assignments.h"

#include "async.h"
#include "brand.h"
#include "screens/assignments/parts.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/navigation.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

constexpr int rowPadX = 16;
constexpr int rowPadY = 12;
constexpr int rowIconSize = 22;
constexpr int rowGap = 14;
constexpr int rowTrailingGap = 10;
constexpr int rowTextGap = 2;
constexpr QRgb rowHover = 0xFFF6F7FB;

const QString sectionToDo = u"To do"_s;
const QString sectionPast = u"Handed in and past"_s;

// One assignment in the list: icon, title and facts on the left; score and state on the right.
// A click, Enter or Space opens it.
class AssignmentRow : public QWidget {
public:
    AssignmentRow(const Record &record, std::function<void()> onOpen)
        : m_onOpen(std::move(onOpen))
    {
        setObjectName(u"assignment-row"_s);
        setProperty("assignmentId", i(record, "id"_L1));
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);

        const QString title = s(record, "title"_L1);
        const QString due = s(record, "due_at"_L1);
        const QString subtitle = joinFacts({s(record, "class"_L1), s(record, "subject"_L1),
                                            due.isEmpty() ? QString() : u"Due "_s + when(due)});
        setAccessibleName(title);

        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(rowPadX, rowPadY, rowPadX, rowPadY);
        row->setSpacing(rowGap);
        row->addWidget(new IconView(u"assignment_outlined"_s, rowIconSize, Brand::brandBlue, this),
                       0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(rowTextGap);
        auto *titleLabel =
            detail::textLabel(title, Brand::listTitleSize, 600, Brand::navy, true, this);
        titleLabel->setObjectName(u"row-title"_s);
        texts->addWidget(titleLabel);
        if (!subtitle.isEmpty()) {
            auto *sub =
                detail::textLabel(subtitle, Brand::listSubtitleSize, 400, Brand::muted, true, this);
            sub->setObjectName(u"row-subtitle"_s);
            texts->addWidget(sub);
        }
        row->addLayout(texts, 1);

        auto *trailing = new QHBoxLayout;
        trailing->setSpacing(rowTrailingGap);
        if (const auto score = sn(record, "score"_L1)) {
            auto *scoreLabel =
                detail::textLabel(*score, Brand::bodySize, 600, Brand::navy, false, this);
            scoreLabel->setObjectName(u"row-score"_s);
            trailing->addWidget(scoreLabel, 0, Qt::AlignVCenter);
        }
        auto *pill = new Pill(s(record, "state_label"_L1), stateTone(s(record, "state"_L1)), this);
        pill->setObjectName(u"row-pill"_s);
        trailing->addWidget(pill, 0, Qt::AlignVCenter);
        row->addLayout(trailing);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse() && !hasFocus())
            return;
        QPainter p(this);
        p.fillRect(rect(), Brand::color(rowHover));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            open();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            open();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    void open()
    {
        const auto onOpen = m_onOpen; // the list may be rebuilt by what it does
        onOpen();
    }

    std::function<void()> m_onOpen;
};

} // namespace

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
    Api *api = &m_session.api();
    const QString path = detail::assignmentsPath(m_schoolSlug);
    QPointer<AssignmentsPage> self(this);
    m_loader = new Loader(
        [api, path]() -> QCoro::Task<QList<Record>> { co_return asList(co_await api->get(path)); },
        [self](const QList<Record> &records, const AsyncAction &reload) -> QWidget * {
            QList<QWidget *> toDo;
            QList<QWidget *> past;
            for (const Record &record : records) {
                const qint64 id = i(record, "id"_L1);
                auto *row = new AssignmentRow(record, [self, id] {
                    if (self)
                        self->open(id);
                });
                (isToDo(record) ? toDo : past).append(row);
            }
            auto *todoSection = new Section(sectionToDo, toDo, u"Nothing to do right now."_s);
            todoSection->setObjectName(u"assignments-todo"_s);
            auto *pastSection = new Section(sectionPast, past, u"Nothing yet."_s);
            pastSection->setObjectName(u"assignments-past"_s);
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
