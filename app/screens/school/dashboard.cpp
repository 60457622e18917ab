// SchoolDashboardPage: the pending school's application, or the approved school's dashboard.
#include "screens/school.h"

#include "brand.h"
#include "screens/live.h"
#include "screens/school/fees.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/links.h"
#include "ui/list_row.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace korvid {

using namespace Qt::StringLiterals;

namespace school {

namespace {

constexpr int gridColumns = 4;
constexpr int mainChartHeight = 240;
constexpr int smallChartHeight = 120;
constexpr int smallChartGap = 14;
constexpr int listEndGap = 8; // below the last row of a flush panel
const QList<int> wideNarrow{3, 2};

const QString linkRefused = u"This link cannot be opened."_s;

// A column of widgets with nothing around them and `bottom` below the last.
QWidget *column(const QList<QWidget *> &children, int bottom = 0, int spacing = 0)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, bottom);
    layout->setSpacing(spacing);
    for (QWidget *child : children)
        layout->addWidget(child);
    return box;
}

QWidget *named(QWidget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// ---- pending ---------------------------------------------------------------------------

QWidget *pendingPage(const Record &data)
{
    const Record school = asMap(data.value("school"_L1));
    auto *text = textLabel(pendingText(school), Brand::Type::body, Brand::bodyText);
    text->setObjectName(u"pending-text"_s);
    auto *panel = new Panel(u"What happens next"_s, std::nullopt, text);
    panel->setObjectName(u"pending-panel"_s);
    return new DashBody(
        {new DashHeader(shownName(s(school, "name"_L1)), pendingSubtitle(school)), panel});
}

// ---- approved --------------------------------------------------------------------------

QWidget *extraGrid(const QList<ExtraFigure> &figures)
{
    QList<QWidget *> cards;
    for (const ExtraFigure &figure : figures) {
        auto *card = new KpiCard(figure.icon, figure.tone, figure.value, figure.label,
                                 figure.note.isEmpty() ? QStringList() : QStringList{figure.note});
        card->setObjectName(figure.name);
        cards << card;
    }
    return named(new KpiGrid(cards, gridColumns), u"kpi-grid-more"_s);
}

QWidget *charts(const Record &data)
{
    const Record activity = asMap(data.value("activity"_L1));
    auto points = [&activity](QLatin1StringView key) {
        return ChartPoint::listFromJson(listOrEmpty(activity, key));
    };
    auto *submissions = new BarChart(points("submissions"_L1), Brand::color(Brand::brandBlue),
                                     mainChartHeight, u" handed in"_s);
    submissions->setObjectName(u"chart-submissions"_s);
    auto *tests =
        new BarChart(points("tests"_L1), Brand::color(Brand::plum), smallChartHeight, u" tests"_s);
    tests->setObjectName(u"chart-tests"_s);
    auto *live = new BarChart(points("live"_L1), Brand::color(Brand::brandRed), smallChartHeight,
                              u" live classes"_s);
    live->setObjectName(u"chart-live"_s);

    auto *handedIn = new Panel(u"Work handed in"_s,
                               u"Assignments handed in each day, the last 14 days."_s, submissions);
    auto *testsAndLive = new Panel(u"Tests and live classes"_s,
                                   u"Tests taken and live classes held, the last 14 days."_s,
                                   column({tests, live}, 0, smallChartGap));
    return named(new Cols({handedIn, testsAndLive}, wideNarrow), u"charts"_s);
}

QWidget *classesPanel(const QList<Record> &classes)
{
    return named(new Panel(u"Classes"_s, u"Students in each class this session."_s,
                           classMeters(classes, classMeterLabel, Brand::plum,
                                       u"No classes yet. Add classes on the website."_s)),
                 u"classes-panel"_s);
}

QWidget *moneyAndClasses(const Record &data)
{
    QList<QWidget *> panels;
    if (const std::optional<Record> fees = obj(data, "fees"_L1)) {
        panels << named(new Panel(u"School fees"_s,
                                  s(*fees, "term"_L1) + u": how much has been collected?"_s,
                                  new Fees(*fees)),
                        u"fees-panel"_s);
    }
    panels << classesPanel(listOrEmpty(data, "classes"_L1));
    return new Cols(panels);
}

QWidget *recentRow(const Record &record)
{
    const QString actor = s(record, "actor"_L1);
    auto *row = new ListRow(s(record, "label"_L1), actor.isEmpty() ? u"System"_s : actor);
    row->setObjectName(u"recent-row"_s);
    row->setClickable(false);
    row->setDense(true);
    row->setIcon(u"history"_s, Brand::faintText);
    auto *at = textLabel(relative(s(record, "created_at"_L1)), Brand::Type::caption, Brand::muted,
                         nullptr, Wrap::No);
    at->setObjectName(u"recent-when"_s);
    row->addTrailing(at);
    return row;
}

QWidget *liveAndActivity(const Record &data)
{
    QList<QWidget *> rows;
    for (const Record &record : listOrEmpty(data, "recent"_L1))
        rows << recentRow(record);
    auto *recent =
        named(new Panel(u"Recent activity"_s, std::nullopt,
                        panelRows(rows, u"Nothing yet."_s, u"inbox_outlined"_s), nullptr, false),
              u"recent-panel"_s);
    return new Cols({livePanel(u"Upcoming live classes"_s, listOrEmpty(data, "live"_L1)), recent});
}

QWidget *approvedPage(const Record &data, const std::optional<Record> &user,
                      const AsyncAction &reload)
{
    const Record school = asMap(data.value("school"_L1));
    QList<QWidget *> children{
        new DashHeader(
            greeting() + u", "_s + firstName(user), schoolSubtitle(school),
            {named(webButton(u"open_in_new"_s, u"Manage on the website"_s, s(data, "web_url"_L1)),
                   u"manage-web"_s)}),
        named(new KpiGrid(kpiCards(data), gridColumns), u"kpi-grid"_s)};
    if (const auto extra = extraFigures(data))
        children << extraGrid(*extra);
    children << charts(data) << moneyAndClasses(data) << liveAndActivity(data);
    return new DashBody(children, reload);
}

// An integer member that may be absent: a whole number, or a text that reads as one.
std::optional<qint64> optionalInteger(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    if (value.isDouble() && value.toDouble() == double(i(record, key)))
        return i(record, key);
    if (value.isString()) {
        bool ok = false;
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return parsed;
    }
    return std::nullopt;
}

} // namespace

} // namespace school

void openWebPage(QWidget *context, const QString &link)
{
    QPointer<QWidget> guard(context);
    // A browser that does not open says nothing; an address that is not ours to open does.
    if (openLink(link) == LinkOutcome::refused && guard)
        toast(guard, school::linkRefused);
}

QWidget *panelRows(const QList<QWidget *> &rows, const QString &emptyText, const QString &emptyIcon)
{
    if (rows.isEmpty())
        return new EmptyNote(emptyText, emptyIcon);
    return school::column(rows, school::listEndGap);
}

QWidget *livePanel(const QString &title, const QList<Record> &records)
{
    QList<QWidget *> tiles;
    for (const Record &record : records)
        tiles << new LiveTile(record);
    return school::named(
        new Panel(title, std::nullopt,
                  panelRows(tiles, u"No live classes booked."_s, u"videocam_off_outlined"_s),
                  nullptr, false),
        u"live-panel"_s);
}

QWidget *classMeters(const QList<Record> &classes, QString (*label)(const Record &), QRgb color,
                     const QString &emptyText)
{
    if (classes.isEmpty())
        return new EmptyNote(emptyText, u"inbox_outlined"_s);
    const qint64 max = largestClass(classes);
    QList<QWidget *> meters;
    for (const Record &schoolClass : classes) {
        meters << school::named(new MeterRow(label(schoolClass), i(schoolClass, "students"_L1), max,
                                             std::nullopt, Brand::color(color)),
                                u"class-meter"_s);
    }
    return school::column(meters);
}

QWidget *webButton(const QString &icon, const QString &text, const QString &link)
{
    auto *button = new QPushButton(Brand::icon(icon, Brand::navy), text);
    button->setProperty("kind", u"outlined"_s);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    QObject::connect(button, &QPushButton::clicked, button,
                     [button, link] { openWebPage(button, link); });
    return button;
}

QString pendingSubtitle(const Record &school)
{
    QString status = s(school, "status"_L1);
    status.replace(u'_', u' ');
    return u"Your application is "_s + status + u"."_s;
}

QString pendingText(const Record &school)
{
    if (s(school, "status"_L1) == "info_requested"_L1) {
        return u"KORVID asked for more information: "_s + s(school, "decision_reason"_L1) +
               u"\nAdd it on "_s + settings::webSiteName() + u" and we will review again."_s;
    }
    return u"KORVID is checking your documents. We will email you as soon as there is a "
           "decision."_s;
}

QString schoolSubtitle(const Record &school)
{
    const QString period = joinFacts({s(school, "session"_L1), s(school, "term"_L1)});
    return u"Here's how "_s + s(school, "name"_L1) + u" is doing"_s +
           (period.isEmpty() ? QString() : u" ("_s + period + u")"_s) + u"."_s;
}

std::optional<QList<ExtraFigure>> extraFigures(const Record &data)
{
    const std::optional<Record> staff = obj(data, "staff_attendance"_L1);
    const std::optional<qint64> alerts = school::optionalInteger(data, "open_alerts"_L1);
    const qint64 invites = i(data, "pending_invites"_L1);
    if (!staff && !alerts && invites <= 0)
        return std::nullopt;
    QList<ExtraFigure> figures;
    if (staff) {
        figures << ExtraFigure{u"kpi-staff"_s,
                               u"badge_outlined"_s,
                               Tone::sky,
                               QString::number(i(*staff, "clocked_in_today"_L1)) + u" / "_s +
                                   QString::number(i(*staff, "total"_L1)),
                               u"Staff clocked in today"_s,
                               u"Server time"_s};
    }
    if (alerts) {
        figures << ExtraFigure{u"kpi-alerts"_s,
                               u"outlined_flag"_s,
                               *alerts < 1 ? Tone::green : Tone::red,
                               QString::number(*alerts),
                               u"Lesson alerts to follow up"_s,
                               u"From curriculum monitoring"_s};
    }
    if (b(asMap(data.value("can"_L1)), "members"_L1)) {
        figures << ExtraFigure{
            u"kpi-invites"_s,         u"mark_email_unread_outlined"_s,   Tone::violet,
            QString::number(invites), u"Invitations not yet accepted"_s, QString()};
    }
    return figures;
}

QString classMeterLabel(const Record &schoolClass)
{
    const QString teacher = s(schoolClass, "class_teacher"_L1);
    const QString name = s(schoolClass, "name"_L1);
    return teacher.isEmpty() ? name : name + u"  ·  "_s + teacher;
}

qint64 largestClass(const QList<Record> &classes)
{
    qint64 largest = 1;
    for (const Record &schoolClass : classes)
        largest = std::max(largest, i(schoolClass, "students"_L1));
    return largest;
}

QWidget *schoolDashboard(const Record &data, const std::optional<Record> &user,
                         const AsyncAction &reload)
{
    if (b(data, "pending"_L1))
        return school::pendingPage(data);
    return school::approvedPage(data, user, reload);
}

SchoolDashboardPage::SchoolDashboardPage(Session &session, QString schoolSlug, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"school-dashboard"_s);
    Api *api = &session.api();
    Session *signedIn = &session; // outlives every page of the frame
    m_loader = new Loader(
        [api, slug = std::move(schoolSlug)]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting =
                api->get(u"/schools/"_s + pathSegment(slug) + u"/dashboard"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [signedIn](const Record &data, const AsyncAction &reload) -> QWidget * {
            return schoolDashboard(data, signedIn->user(), reload);
        },
        this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loader);
}

} // namespace korvid
