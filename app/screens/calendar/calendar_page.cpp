// CalendarPage and the rules of its rows and days.
#include "brand.h"
#include "clock.h"
#include "screens/calendar.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Width and height, in pixels, of the icon on each month arrow button.
constexpr int controlIconSize = 22;
// Spacing between the previous arrow, the Today button and the next arrow.
constexpr int controlGap = 4;

// Builds one arrow button with a navy icon. The tip text is used as both the tooltip and the
// accessible name, so the button is announced by its tip. The object name is the handle tests use,
// for example "calendar-previous".
QToolButton *monthButton(const QString &icon, const QString &tip, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setIcon(Brand::icon(icon, Brand::navy));
    button->setIconSize(QSize(controlIconSize, controlIconSize));
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(tip);
    setPlainToolTip(button, tip);
    return button;
}

// Only the month and year of `month` are used; the day is ignored. For a date in March 2025 this
// gives monthName(3) followed by " 2025".
QString monthTitle(QDate month)
{
    return monthName(month.month()) + u' ' + QString::number(month.year());
}

// One row per event: the title over eventSubtitle, a colour bar chosen by catColour from "cat",
// and up to three subtitle lines. The row does not react to clicks.
ListRow *eventRow(const Record &event)
{
    auto *row = new ListRow(s(event, "title"_L1), eventSubtitle(event));
    row->setObjectName(u"calendar-event"_s);
    row->setBar(catColour(s(event, "cat"_L1)));
    row->setSubtitleLines(3);
    // An event without a description is shown as a compact row.
    row->setDense(s(event, "desc"_L1).isEmpty());
    row->setClickable(false);
    return row;
}

} // namespace

// Matches the category text exactly and is case sensitive. "exam" and "test" share plum, and any
// other category, an empty one included, gets the warning foreground colour.
QRgb catColour(const QString &cat)
{
    if (cat == "live"_L1)
        return Brand::brandRed;
    if (cat == "exam"_L1 || cat == "test"_L1)
        return Brand::plum;
    if (cat == "assignment"_L1)
        return Brand::brandBlue;
    if (cat == "holiday"_L1)
        return Brand::pillGoodFg;
    if (cat == "term"_L1)
        return Brand::navy;
    return Brand::pillWarnFg;
}

// Year, month and day joined by hyphens, with month and day passed through two(). This text is
// sent as the "from" and "to" of the query and compared with event dates in dayHeading.
QString ymd(QDate date)
{
    return QString::number(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day());
}

QList<std::pair<QString, QList<Record>>> eventsByDay(const QList<Record> &events)
{
    QMap<QString, QList<Record>> days; // ordered by the date text
    // Events are appended, so within one day they keep the order of `events`. Events without a
    // "date" are grouped under the empty key, which the map sorts before any other date.
    for (const Record &event : events)
        days[s(event, "date"_L1)].append(event);
    // The map is copied out into pairs so that callers can unpack each day with a structured
    // binding.
    QList<std::pair<QString, QList<Record>>> out;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        out.append({it.key(), it.value()});
    return out;
}

// The first line holds the facts (label, time span, multi-day end, class) and the description
// follows on the next line.
QString eventSubtitle(const Record &event)
{
    const QString date = s(event, "date"_L1);
    const QString time = s(event, "time"_L1);
    const QString endTime = s(event, "endTime"_L1);
    const QString end = s(event, "end"_L1);
    QString span;
    // A start time alone gives just that time; with an end time the two are joined by an en dash,
    // as in "09:00–10:30". An end time without a start time is not shown.
    if (!time.isEmpty())
        span = endTime.isEmpty() ? time : time + u'\u2013' + endTime;
    // "until …" appears only when "end" is set and differs from "date", so an event whose end
    // equals its start shows no end.
    const QString facts =
        joinFacts({s(event, "label"_L1), span,
                   !end.isEmpty() && end != date ? u"until "_s + dayText(end) : QString(),
                   s(event, "class"_L1)});
    const QString desc = s(event, "desc"_L1);
    if (desc.isEmpty())
        return facts;
    // No empty first line when the event has nothing but its description.
    return facts.isEmpty() ? desc : facts + u'\n' + desc;
}

// Gives an empty heading for an empty date. Otherwise the date is passed to when() as a midday
// time. " (today)" is added only when the text equals ymd of the clock's current date.
QString dayHeading(const QString &date)
{
    if (date.isEmpty())
        return {};
    const QString heading = when(date + u"T12:00:00"_s, false);
    return date == ymd(clock::now().date()) ? heading + u"  (today)"_s : heading;
}

// The controls are built first and handed to the title. The body gets a pull-to-refresh action,
// and showMonth runs last because it needs m_body.
CalendarPage::CalendarPage(Session &session, QString schoolSlug, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_schoolSlug(std::move(schoolSlug))
{
    setObjectName(u"calendar-page"_s);

    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(controlGap);
    QToolButton *previous =
        monthButton(u"chevron_left"_s, u"Previous month"_s, u"calendar-previous"_s);
    auto *today = new QPushButton(u"Today"_s);
    today->setObjectName(u"calendar-today"_s);
    today->setProperty("kind", u"text"_s);
    today->setCursor(Qt::PointingHandCursor);
    today->setAutoDefault(false);
    QToolButton *next = monthButton(u"chevron_right"_s, u"Next month"_s, u"calendar-next"_s);
    row->addWidget(previous);
    row->addWidget(today);
    row->addWidget(next);
    connect(previous, &QToolButton::clicked, this, &CalendarPage::previousMonth);
    connect(today, &QPushButton::clicked, this, &CalendarPage::thisMonth);
    connect(next, &QToolButton::clicked, this, &CalendarPage::nextMonth);

    // The title starts on the current month; showMonth sets the title again right after.
    auto *title =
        new PageTitle(monthTitle(clock::now().date()),
                      u"School events, terms, live classes, tests and work due."_s, controls);
    // The label is found by its object name inside PageTitle. When it is not found, m_title stays
    // null and showMonth leaves the title text unchanged.
    m_title = title->findChild<QLabel *>(u"page-title-text"_s);
    // The action holds a weak pointer. It does nothing once the page is gone or has no loader, and
    // it reloads whichever loader is current when it runs.
    const AsyncAction refresh = [self = QPointer<CalendarPage>(this)]() -> QCoro::Task<> {
        if (self && self->m_loader)
            co_await self->m_loader->reload();
    };
    m_body = new PageBody({title}, refresh, maxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body);

    showMonth(clock::now().date());
}

// Moves to the first day of the month, then replaces the loader with one for that month. For
// example, 2024-02-17 gives a "from" of 2024-02-01 and a "to" of 2024-03-01 minus one day, which
// is 2024-02-29.
void CalendarPage::showMonth(QDate day)
{
    m_month = QDate(day.year(), day.month(), 1);
    if (m_title)
        m_title->setText(monthTitle(m_month));

    // The month that was loading goes with its loader: its answer is never shown.
    if (m_loader) {
        // Hiding removes the old loader at once. deleteLater defers its deletion until control
        // returns to the event loop.
        m_loader->hide();
        m_loader->deleteLater();
    }
    // The fetch captures only the API pointer, a copy of the slug and the query, never the page
    // itself.
    Api *api = &m_session.api();
    const Query query{{u"from"_s, ymd(m_month)}, {u"to"_s, ymd(m_month.addMonths(1).addDays(-1))}};
    QPointer<CalendarPage> self(this);
    m_loader = new Loader(
        [api, slug = m_schoolSlug, query]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting =
                api->get(u"/schools/"_s + pathSegment(slug) + u"/calendar"_s, query);
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [self](const QList<Record> &events, const AsyncAction &) -> QWidget * {
            return self ? self->build(events) : new QWidget;
        });
    // Tags the loader with the month it shows, in ymd form.
    m_loader->setProperty("month", ymd(m_month));
    m_body->add(m_loader);
}

// m_month is always day 1, so moving by whole months never clips the day.
void CalendarPage::previousMonth()
{
    showMonth(m_month.addMonths(-1));
}

void CalendarPage::nextMonth()
{
    showMonth(m_month.addMonths(1));
}

void CalendarPage::thisMonth()
{
    showMonth(clock::now().date());
}

// Builds one content column. It holds a single "This month" section when there are no events;
// otherwise it holds one section per date, in eventsByDay order.
QWidget *CalendarPage::build(const QList<Record> &events) const
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (events.isEmpty()) {
        auto *section = new Section(u"This month"_s, {}, u"Nothing on the calendar this month."_s);
        section->setObjectName(u"calendar-empty"_s);
        column->addWidget(section);
        return content;
    }
    for (const auto &[date, dayEvents] : eventsByDay(events)) {
        QList<QWidget *> rows;
        for (const Record &event : dayEvents)
            rows << eventRow(event);
        auto *section = new Section(dayHeading(date), rows);
        section->setObjectName(u"calendar-day"_s);
        // The raw date text is kept on the section as its "date" property.
        section->setProperty("date", date);
        column->addWidget(section);
    }
    return content;
}

} // namespace korvid
