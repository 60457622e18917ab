// HomePage: the learner's and guardian's dashboard.
#include "screens/home.h"

#include "async.h"
#include "brand.h"
#include "clock.h"
#include "screens/calendar.h"
#include "screens/children.h"
#include "screens/live.h"
#include "screens/shell/shell_state.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "widgets/dash.h"

#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Bottom gap of every list body made by rowsBody, so the last row of each panel sits the same
// distance from the panel's edge.
constexpr int listEndGap = 8;

// Returns the same pointer it was given, so a freshly created widget can be named inline inside a
// list append; these names are the stable handles that tests look up.
QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// The rows of a panel, flush with its sides, and a gap of 8 after the last.
QWidget *rowsBody(const QList<QWidget *> &rows)
{
    // Zero margins and zero spacing put the rows flush against each other and the panel's sides,
    // so any padding must come from the rows themselves; an empty list still yields a body holding
    // just the end gap.
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *row : rows)
        column->addWidget(row);
    column->addSpacing(listEndGap);
    return body;
}

// Wrap::No keeps a trailing time or deadline on one line beside the row title; the object name
// lets tests find "due-when" and "alert-when" in any row.
QLabel *trailingText(const QString &text, Brand::Type role, QRgb colour, const QString &name)
{
    QLabel *label = textLabel(text, role, colour, nullptr, Wrap::No);
    label->setObjectName(name);
    return label;
}

// Only a count of exactly 1 takes the singular form, so 0 classes reads "Classes".
QString plural(qsizetype count, const QString &one, const QString &many)
{
    return count == 1 ? one : many;
}

// Alert rows are display only: clicking does nothing, and the "All alerts" action is the way on.
// An unread alert gets the active icon in brand blue and a heading-weight title, a read one a
// muted icon and medium title, so the two are told apart at a glance.
ListRow *alertRow(const Record &alert)
{
    auto *row = new ListRow(s(alert, "title"_L1), s(alert, "body"_L1));
    row->setObjectName(u"home-alert-row"_s);
    row->setClickable(false);
    if (b(alert, "read"_L1)) {
        row->setIcon(u"notifications_none"_s, Brand::muted);
        row->setTitleRole(Brand::Type::bodyMedium);
    } else {
        row->setIcon(u"notifications_active"_s, Brand::brandBlue);
        row->setTitleRole(Brand::Type::heading);
    }
    row->addTrailing(trailingText(relative(s(alert, "created_at"_L1)), Brand::Type::caption,
                                  Brand::muted, u"alert-when"_s));
    return row;
}

} // namespace

// The integer division truncates towards zero. Due in 47 h 59 min gives 172740 / 3600 = 47 and
// counts; due in exactly 48 h gives 48 and does not; three hours overdue gives -3 and counts.
// Records whose due_at does not parse are skipped.
int dueSoon(const QList<Record> &due)
{
    const QDateTime now = clock::now();
    int count = 0;
    for (const Record &record : due) {
        const std::optional<QDateTime> at = parseTime(s(record, "due_at"_L1));
        if (at && now.secsTo(*at) / 3600 < 48)
            ++count;
    }
    return count;
}

// Only calendar dates are compared, so the time of day does not matter: a class at 23:30 today
// counts, one at 00:10 tomorrow does not. Unparseable start times are skipped.
int liveToday(const QList<Record> &live)
{
    const QDate today = clock::now().date();
    int count = 0;
    for (const Record &record : live) {
        const std::optional<QDateTime> at = parseTime(s(record, "starts_at"_L1));
        if (at && at->date() == today)
            ++count;
    }
    return count;
}

// Duplicates are checked on the whole joined line, so two enrolments in the same class at the same
// school give one entry, while the same class at two schools gives two. An enrolment with neither
// class nor school adds nothing, and an empty list gives an empty string.
QString enrolmentLine(const QList<Record> &enrolments)
{
    QStringList lines;
    for (const Record &enrolment : enrolments) {
        const QString line = joinFacts({s(enrolment, "class"_L1), s(enrolment, "school"_L1)});
        if (!line.isEmpty() && !lines.contains(line))
            lines << line;
    }
    return lines.join(u"   "_s);
}

HomePage::HomePage(Session &session, ShellState &state, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_state(state)
{
    setObjectName(u"home-page"_s);
    Api *api = &m_session.api();
    // The build callback holds a guarded pointer instead of this, so if the page is gone when the
    // reply arrives it returns a bare widget rather than calling build on a destroyed object.
    QPointer<HomePage> self(this);
    m_loader = new Loader(
        [api]() -> QCoro::Task<Record> {
            // The whole dashboard comes from this one GET; asMap turns the reply into the Record
            // that build reads every section from.
            QCoro::Task<QJsonValue> getting = api->get(u"/home"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [self](const Record &home, const AsyncAction &reload) -> QWidget * {
            return self ? self->build(home, reload) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The loader fills the page edge to edge; whatever build returns is shown inside it.
    column->addWidget(m_loader);
}

QWidget *HomePage::build(const Record &home, const AsyncAction &reload)
{
    // A missing "user" object becomes an empty record, so the build goes on and the greeting and
    // unread count come from an empty user.
    const Record user = obj(home, "user"_L1).value_or(Record{});
    const QList<Record> enrolments = list(home, "enrolments"_L1);
    const QList<Record> due = list(home, "due"_L1);
    const QList<Record> live = list(home, "live"_L1);
    const QList<Record> missed = list(home, "missed_classes"_L1);
    const QList<Record> children = list(home, "children"_L1);
    const QList<Record> alerts = list(home, "notifications"_L1);
    // Both roles can hold at once: a learner who is also a guardian gets the enrolment line as
    // subtitle and six cards (three learner cards, missed, children, alerts). A learner alone gets
    // five cards, a guardian alone three, and someone with neither gets two plus the Getting
    // started panel.
    const bool learner = !enrolments.isEmpty();
    const bool guardian = !children.isEmpty();
    ShellState *state = &m_state; // outlives every page of the frame
    // go builds a click handler that captures the shell state and the entry key by value, so
    // handlers stay valid after build returns.
    auto go = [state](const QString &key) { return [state, key] { state->go(key); }; };

    QList<QWidget *> blocks;

    // 1. Greeting.
    QString subtitle = u"Welcome to KORVID."_s;
    if (learner)
        subtitle = enrolmentLine(enrolments);
    else if (guardian)
        subtitle = u"Here is how your children are doing."_s;
    blocks << new DashHeader(greeting() + u", "_s + firstName(user), subtitle);

    // 2. Key figures.
    QList<QWidget *> cards;
    if (learner) {
        cards << named(new KpiCard(u"assignment"_s, Tone::amber, QString::number(due.size()),
                                   u"Work due"_s,
                                   {QString::number(dueSoon(due)) + u" due in the next 2 days"_s},
                                   std::nullopt, go(u"assignments"_s)),
                       u"kpi:work"_s);
        cards << named(new KpiCard(u"videocam"_s, Tone::red, QString::number(live.size()),
                                   u"Live classes coming up"_s,
                                   {QString::number(liveToday(live)) + u" today"_s}, std::nullopt,
                                   go(u"live"_s)),
                       u"kpi:live"_s);
        // enrolments.first() relies on learner meaning the list is non-empty. Only the first
        // enrolment's school is shown, even when the learner attends several.
        const QString school = s(enrolments.first(), "school"_L1);
        cards << named(new KpiCard(u"meeting_room"_s, Tone::violet,
                                   QString::number(enrolments.size()),
                                   plural(enrolments.size(), u"Class"_s, u"Classes"_s),
                                   school.isEmpty() ? QStringList() : QStringList{school}),
                       u"kpi:classes"_s);
    }
    // The missed card is green with "All explained" when the list is empty, otherwise orange. It
    // gets no action; the rows of the Missed classes panel below open each absence.
    cards << named(new KpiCard(u"event_busy"_s, missed.isEmpty() ? Tone::green : Tone::orange,
                               QString::number(missed.size()), u"Missed classes to explain"_s,
                               {missed.isEmpty() ? u"All explained"_s
                                                 : u"Give a reason before the deadline"_s}),
                   u"kpi:missed"_s);
    if (guardian) {
        cards << named(new KpiCard(u"family_restroom"_s, Tone::green,
                                   QString::number(children.size()),
                                   plural(children.size(), u"Child"_s, u"Children"_s), {},
                                   std::nullopt, go(u"children"_s)),
                       u"kpi:children"_s);
    }
    // The unread figure comes from the user record, not from the notifications list, so it can
    // differ from the alerts listed below.
    cards << named(new KpiCard(u"notifications"_s, Tone::blue,
                               QString::number(i(user, "unread_notifications"_L1)),
                               u"Unread alerts"_s, {}, std::nullopt, go(u"notifications"_s)),
                   u"kpi:alerts"_s);
    blocks << named(new KpiGrid(cards, 5), u"home-kpis"_s);

    // 3. Missed classes.
    if (!missed.isEmpty()) {
        QList<QWidget *> rows;
        for (const Record &absence : missed) {
            // reply_by is optional: with it the subtitle reads "<missed time> · reply by
            // <deadline>", without it only the missed time.
            const QString replyBy = s(absence, "reply_by"_L1);
            auto *row = new ListRow(
                s(absence, "class_title"_L1),
                when(s(absence, "missed_at"_L1)) +
                    (replyBy.isEmpty() ? QString() : u" · reply by "_s + when(replyBy)));
            const qint64 id = i(absence, "id"_L1);
            row->setObjectName(u"missed-row"_s);
            // The absence id is kept as a property so tests can find the row for a given absence.
            row->setProperty("absenceId", id);
            row->setIcon(u"event_busy"_s, Tone::orange);
            row->addTrailing(new Pill(u"Reason needed"_s, PillTone::warn));
            // Only the id is captured, and this is the connection context, so the handler is
            // dropped together with the page.
            connect(row, &ListRow::clicked, this, [this, id] { openAbsence(id); });
            rows << row;
        }
        blocks << named(new Panel(u"Missed classes"_s,
                                  u"Tell the teacher why each class was missed."_s, rowsBody(rows),
                                  nullptr, false),
                        u"home-missed"_s);
    }

    // 4. Work due and live classes.
    if (learner) {
        QWidget *workBody = nullptr;
        if (due.isEmpty()) {
            workBody = new EmptyNote(u"Nothing due. Well done."_s, u"task_alt"_s);
        } else {
            QList<QWidget *> rows;
            for (const Record &work : due) {
                auto *row = new ListRow(s(work, "title"_L1), s(work, "class"_L1));
                row->setObjectName(u"due-row"_s);
                row->setIcon(u"assignment"_s, Tone::amber);
                const QString dueAt = s(work, "due_at"_L1);
                row->addTrailing(
                    trailingText(dueAt.isEmpty() ? u"No deadline"_s : u"Due "_s + relative(dueAt),
                                 Brand::Type::bodyStrong, Brand::navy, u"due-when"_s));
                // An empty slug is passed on as no value, so the assignments entry opens without a
                // school chosen.
                const QString slug = s(work, "school_slug"_L1);
                // Captures the shell state rather than the page, like the handlers built by go.
                connect(row, &ListRow::clicked, this, [state, slug] {
                    state->go(u"assignments"_s,
                              slug.isEmpty() ? std::nullopt : std::optional<QString>(slug));
                });
                rows << row;
            }
            workBody = rowsBody(rows);
        }
        auto *workPanel = new Panel(u"Work due"_s, u"Hand it in before the deadline."_s, workBody,
                                    Panel::textAction(u"View all"_s, go(u"assignments"_s)), false);
        workPanel->setObjectName(u"home-work"_s);

        QWidget *liveBody = nullptr;
        if (live.isEmpty()) {
            liveBody = new EmptyNote(u"No live classes booked yet."_s, u"videocam_off"_s);
        } else {
            QList<QWidget *> tiles;
            // At most liveListed tiles are shown while the card counts every record: with 9 live
            // classes the card shows 9 and the panel 6.
            for (const Record &record : live.mid(0, liveListed))
                tiles << new LiveTile(record);
            liveBody = rowsBody(tiles);
        }
        auto *livePanel = new Panel(u"Upcoming live classes"_s, std::nullopt, liveBody,
                                    Panel::textAction(u"View all"_s, go(u"live"_s)), false);
        livePanel->setObjectName(u"home-live"_s);
        // Work due and live classes are placed side by side in one Cols block.
        blocks << new Cols({workPanel, livePanel});
    }

    // 5. Children.
    if (guardian) {
        QList<QWidget *> rows;
        for (const Record &child : children) {
            const QString name = s(child, "name"_L1);
            auto *row =
                new ListRow(name, joinFacts({s(child, "level"_L1), s(child, "class_year"_L1)}));
            const qint64 id = i(child, "id"_L1);
            row->setObjectName(u"home-child-row"_s);
            row->setProperty("childId", id);
            row->setAvatar(initialOf(name), Tone::green);
            row->setChevron(true);
            connect(row, &ListRow::clicked, this, [this, id] { openChild(id); });
            rows << row;
        }
        blocks << named(new Panel(u"Your children"_s, std::nullopt, rowsBody(rows),
                                  Panel::textAction(u"Open"_s, go(u"children"_s)), false),
                        u"home-children"_s);
    }

    // 6. Getting started.
    if (!learner && !guardian) {
        // The site name is read from settings each time the page is built.
        QLabel *text = textLabel(u"When a school adds you to a class, your classes, work and tests "
                                 "will show here. Parents can add a child on "_s +
                                     settings::webSiteName() + u'.',
                                 Brand::Type::body, Brand::bodyText);
        blocks << named(new Panel(u"Getting started"_s, std::nullopt, text), u"home-start"_s);
    }

    // 7. Latest alerts.
    QWidget *alertBody = nullptr;
    if (alerts.isEmpty()) {
        alertBody = new EmptyNote(u"No alerts yet."_s, u"notifications_none"_s);
    } else {
        QList<QWidget *> rows;
        // Alerts are listed in the order the reply gives them, with no limit or sorting here.
        for (const Record &alert : alerts)
            rows << alertRow(alert);
        alertBody = rowsBody(rows);
    }
    blocks << named(new Panel(u"Latest alerts"_s, std::nullopt, alertBody,
                              Panel::textAction(u"All alerts"_s, go(u"notifications"_s)), false),
                    u"home-alerts"_s);

    // Pulling down reloads the page, then the signed-in user (names, schools, the unread count);
    // a failure of the latter is not shown.
    Session *session = &m_session; // outlives every page
    // The page reloads first, then the user is refreshed. An error from reload is not caught and
    // reaches the pull-to-refresh caller; any error from the session refresh is swallowed so the
    // pull still ends normally.
    const AsyncAction refresh = [reload, session]() -> QCoro::Task<> {
        co_await reload();
        try {
            co_await session->refresh();
        } catch (...) {
        }
    };
    return new DashBody(blocks, refresh);
}

// m_loader goes along with the id taken from the clicked row.
void HomePage::openAbsence(qint64 absenceId)
{
    // Back here: the explained class leaves the list and the count drops.
    openAbsencePage(this, m_session, absenceId, m_loader);
}

void HomePage::openChild(qint64 childId)
{
    // When the page is not inside a page stack, PageStack::of gives null and the click does
    // nothing.
    if (PageStack *stack = PageStack::of(this))
        stack->push(new ChildPage(m_session, childId), ChildPage::appBarTitle);
}

} // namespace korvid
