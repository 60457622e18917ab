// ChildPage: one child's classes, missed classes, live classes, work and school fees.
#include "async.h"
#include "brand.h"
#include "clock.h"
#include "screens/account.h"
#include "screens/calendar.h"
#include "screens/children.h"
#include "screens/live.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Starts with the level and class year, then adds one fact per school: "class at school" when both
// are known.
QString childSubtitle(const Record &child)
{
    QStringList facts{s(child, "level"_L1), s(child, "class_year"_L1)};
    for (const Record &school : list(child, "schools"_L1)) {
        const QString cls = s(school, "class"_L1);
        const QString name = s(school, "school"_L1);
        // When either part is empty, the concatenation keeps the other one, or gives an empty text
        // when both are missing.
        if (cls.isEmpty() || name.isEmpty())
            facts << cls + name; // whichever of the two there is
        else
            facts << cls + u" at "_s + name;
    }
    return joinFacts(facts);
}

// Turns workState into the widget shown at the right of a work row: a bold green score label, or a
// pill whose tone follows the state.
QWidget *workTrailing(const Record &work)
{
    switch (workState(work)) {
    case WorkState::score: {
        QLabel *score = textLabel(s(work, "score"_L1), Brand::Type::bodyBold, Brand::pillGoodFg,
                                  nullptr, Wrap::No);
        score->setObjectName(u"work-score"_s);
        return score;
    }
    case WorkState::handedInLate:
        return new Pill(u"Handed in late"_s, PillTone::info);
    case WorkState::handedIn:
        return new Pill(u"Handed in"_s, PillTone::info);
    case WorkState::notHandedIn:
        return new Pill(u"Not handed in"_s, PillTone::bad);
    // To do leaves the switch and falls to the return below it, which also covers any value
    // outside the enum.
    case WorkState::toDo:
        break;
    }
    return new Pill(u"To do"_s, PillTone::warn);
}

// The subtitle joins class, school and "Due …" formatted by when(). A missing "due_at" leaves the
// due part out.
ListRow *workRow(const Record &work)
{
    const QString due = s(work, "due_at"_L1);
    auto *row = new ListRow(s(work, "title"_L1),
                            joinFacts({s(work, "class"_L1), s(work, "school"_L1),
                                       due.isEmpty() ? QString() : u"Due "_s + when(due)}));
    row->setObjectName(u"work-row"_s);
    row->setIcon(u"assignment_outlined"_s, Brand::brandBlue);
    row->setClickable(false);
    QWidget *trailing = workTrailing(work);
    // Only the score label is named already; the pills are named "work-pill", so each trailing
    // widget carries one of the two names.
    if (trailing->objectName().isEmpty())
        trailing->setObjectName(u"work-pill"_s);
    row->addTrailing(trailing);
    return row;
}

// The title is the invoice number, with " · term" added when a term is set. The subtitle has the
// school, the due day and the balance. The total and a status pill follow; the pill's tone is
// taken from the "status" code, not from its label.
ListRow *feeRow(const Record &fee)
{
    const QString term = s(fee, "term"_L1);
    const QString due = s(fee, "due_on"_L1);
    const QString balance = moneyText(fee, "balance"_L1);
    auto *row = new ListRow(
        s(fee, "number"_L1) + (term.isEmpty() ? QString() : u" · "_s + term),
        joinFacts({s(fee, "school"_L1), due.isEmpty() ? QString() : u"Due "_s + dayText(due),
                   balance.isEmpty() ? QString() : u"Balance "_s + balance}));
    row->setObjectName(u"fee-row"_s);
    row->setProperty("invoiceId", i(fee, "id"_L1));
    row->setIcon(u"receipt_long"_s, Brand::brandBlue);
    QLabel *total = textLabel(moneyText(fee, "total"_L1), Brand::Type::bodyStrong, Brand::navy,
                              nullptr, Wrap::No);
    total->setObjectName(u"fee-total"_s);
    row->addTrailing(total);
    auto *status = new Pill(s(fee, "status_label"_L1), invoiceTone(s(fee, "status"_L1)));
    status->setObjectName(u"fee-status"_s);
    row->addTrailing(status);
    return row;
}

// Sets the object name and returns the same widget, so sections can be named inline while they are
// added.
QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

} // namespace

// The rules are checked in order. Any score that is present and not null wins, so 0 counts too.
// Next comes handed in, where "late" picks between the two handed-in states. A missing or
// unparsable "due_at" gives To do.
WorkState workState(const Record &work)
{
    const QJsonValue score = work.value("score"_L1);
    if (!score.isUndefined() && !score.isNull())
        return WorkState::score;
    if (b(work, "handed_in"_L1))
        return b(work, "late"_L1) ? WorkState::handedInLate : WorkState::handedIn;
    const std::optional<QDateTime> due = parseTime(s(work, "due_at"_L1));
    // For example, work not handed in whose due time lies before the clock's now is Not handed in.
    if (due && *due < clock::now())
        return WorkState::notHandedIn;
    return WorkState::toDo;
}

// The loader is a child of this page. It fetches /children/<id>, expects an object and builds the
// page from it.
ChildPage::ChildPage(Session &session, qint64 childId, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_childId(childId)
{
    setObjectName(u"child-page"_s);
    Api *api = &m_session.api();
    QPointer<ChildPage> self(this);
    m_loader = new Loader(
        [api, childId]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting = api->get(u"/children/"_s + pathSegment(childId));
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [self](const Record &child, const AsyncAction &reload) -> QWidget * {
            // The weak pointer guards against a reply that arrives after the page is gone.
            return self ? self->build(child, reload) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

// Sections come in a fixed order: title, missed classes, live classes, work, then fees. Only the
// missed-classes section is left out when it is empty; the others show their empty text.
QWidget *ChildPage::build(const Record &child, const AsyncAction &reload)
{
    QList<QWidget *> children;
    children << new PageTitle(s(child, "name"_L1), childSubtitle(child));

    const QList<Record> missed = list(child, "missed_classes"_L1);
    if (!missed.isEmpty()) {
        QList<QWidget *> rows;
        for (const Record &absence : missed) {
            auto *row = new ListRow(s(absence, "class_title"_L1), when(s(absence, "missed_at"_L1)));
            const qint64 id = i(absence, "id"_L1);
            row->setObjectName(u"missed-row"_s);
            row->setProperty("absenceId", id);
            row->setIcon(u"event_busy"_s, Brand::pillWarnFg);
            row->addTrailing(new Pill(u"Give a reason"_s, PillTone::warn));
            // The absence id is captured by value, so the click opens the absence this row was
            // built from.
            connect(row, &ListRow::clicked, this, [this, id] { openAbsence(id); });
            rows << row;
        }
        children << named(new Section(u"Missed classes"_s, rows), u"child-missed"_s);
    }

    QList<QWidget *> live;
    for (const Record &record : list(child, "live"_L1))
        live << new LiveTile(record);
    children << named(new Section(u"Upcoming live classes"_s, live, u"None booked."_s),
                      u"child-live"_s);

    QList<QWidget *> work;
    for (const Record &record : list(child, "work"_L1))
        work << workRow(record);
    children << named(new Section(u"Work"_s, work, u"No work set yet."_s), u"child-work"_s);

    QList<QWidget *> fees;
    for (const Record &fee : list(child, "fees"_L1)) {
        ListRow *row = feeRow(fee);
        const qint64 id = i(fee, "id"_L1);
        // A fee row opens its invoice by the same id that feeRow stored as "invoiceId".
        connect(row, &ListRow::clicked, this, [this, id] { openInvoice(id); });
        fees << row;
    }
    children << named(new Section(u"School fees"_s, fees, u"No invoices."_s), u"child-fees"_s);

    return new PageBody(children, reload, maxWidth);
}

void ChildPage::openAbsence(qint64 absenceId)
{
    // Back here: the explained class leaves the list.
    openAbsencePage(this, m_session, absenceId, m_loader);
}

// Does nothing when the page is not inside a PageStack.
void ChildPage::openInvoice(qint64 invoiceId)
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new InvoicePage(m_session, m_childId, invoiceId), InvoicePage::appBarTitle);
}

} // namespace korvid
