// TeachingPage: a teacher's dashboard.
#include "screens/teaching.h"

#include "brand.h"
#include "screens/school.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/pill.h"
#include "widgets/dash.h"

#include <QPointer>
#include <QStringList>
#include <QVBoxLayout>
#include <functional>

namespace korvid {

using namespace Qt::StringLiterals;

namespace teaching {

namespace {

// The key figures sit five to a row in the grid.
constexpr int gridColumns = 5;
// Shares of width for the first pair of columns: the work-to-mark panel takes three parts and the
// classes panel two.
const QList<int> wideNarrow{3, 2};

// Opens the web-site page of a row. A record that names no page (a slug that cannot be a path
// segment) gets the reason as a notice instead.
void openRowPage(QWidget *row, const std::function<QString()> &path)
{
    QString link;
    // The path is built only when the row is clicked, so a record with a slug that cannot be a
    // segment still gets a row; its ApiException becomes a notice on the row and no browser page
    // opens.
    try {
        link = path();
    } catch (const ApiException &e) {
        toast(row, e.message);
        return;
    }
    openWebPage(row, link);
}

QWidget *toMarkRow(const Record &record)
{
    auto *row = new ListRow(s(record, "title"_L1), toMarkSubtitle(record));
    row->setObjectName(u"to-mark-row"_s);
    row->setProperty("assignmentId", i(record, "id"_L1));
    row->setIcon(u"rate_review_outlined"_s, Tone::amber);
    // The pill shows the assignment's "waiting" count, for example 4 gives "4 to mark".
    auto *pill = new Pill(QString::number(i(record, "waiting"_L1)) + u" to mark"_s, PillTone::warn);
    pill->setObjectName(u"to-mark-pill"_s);
    row->addTrailing(pill);
    // The record is copied into the click handler, which lives with the row; the inner lambda
    // borrows that copy only for the synchronous call to openRowPage.
    QObject::connect(row, &ListRow::clicked, row,
                     [row, record] { openRowPage(row, [&record] { return toMarkPath(record); }); });
    return row;
}

QWidget *draftRow(const Record &record)
{
    auto *row = new ListRow(s(record, "title"_L1), draftSubtitle(record));
    row->setObjectName(u"draft-row"_s);
    row->setProperty("draftId", i(record, "id"_L1));
    row->setIcon(u"auto_awesome"_s, Tone::violet.foreground);
    // One flag picks both the pill's text and its tone, so "Reviewed" is always good and "Not
    // reviewed" always a warning.
    const bool reviewed = b(record, "reviewed"_L1);
    auto *pill = new Pill(reviewed ? u"Reviewed"_s : u"Not reviewed"_s,
                          reviewed ? PillTone::good : PillTone::warn);
    pill->setObjectName(u"draft-pill"_s);
    row->addTrailing(pill);
    QObject::connect(row, &ListRow::clicked, row,
                     [row, record] { openRowPage(row, [&record] { return draftPath(record); }); });
    return row;
}

// Builds one row per record with makeRow, in the records' order; panelRows takes the empty text
// and icon for when the list has no records.
QWidget *rowsPanel(const QString &name, const QString &title, const QString &subtitle,
                   const QList<Record> &records, QWidget *(*makeRow)(const Record &),
                   const QString &emptyText, const QString &emptyIcon)
{
    QList<QWidget *> rows;
    for (const Record &record : records)
        rows << makeRow(record);
    auto *panel = new Panel(title, subtitle, panelRows(rows, emptyText, emptyIcon), nullptr, false);
    panel->setObjectName(name);
    return panel;
}

} // namespace

} // namespace teaching

// Two schools named North and South give "Your teaching at North, South.".
QString teachingSubtitle(const QList<Record> &schools)
{
    if (schools.isEmpty())
        return u"You do not teach a class yet."_s;
    QStringList names;
    for (const Record &school : schools)
        names << s(school, "name"_L1);
    return u"Your teaching at "_s + names.join(u", "_s) + u"."_s;
}

QString toMarkSubtitle(const Record &assignment)
{
    return s(assignment, "class"_L1) + u" · "_s + QString::number(i(assignment, "submitted"_L1)) +
           u" of "_s + QString::number(i(assignment, "students"_L1)) + u" handed in"_s;
}

QString draftSubtitle(const Record &draft)
{
    QString kind = s(draft, "kind"_L1);
    // Every underscore becomes a space, so a kind of "lesson_plan" reads "lesson plan".
    kind.replace(u'_', u' ');
    return kind + u" · "_s + relative(s(draft, "created_at"_L1));
}

QString teachingClassLabel(const Record &schoolClass)
{
    // A class with no school still gets the separator, as "Year 7 · ".
    return s(schoolClass, "name"_L1) + u" · "_s + s(schoolClass, "school"_L1);
}

QString toMarkPath(const Record &assignment)
{
    // Both parts go through pathSegment, which throws for a slug of "", "." or ".."; slug "north"
    // with id 42 gives "/i/north/assignments/42".
    return u"/i/"_s + pathSegment(s(assignment, "school_slug"_L1)) + u"/assignments/"_s +
           pathSegment(i(assignment, "id"_L1));
}

QString draftPath(const Record &draft)
{
    return u"/teach/materials/"_s + pathSegment(i(draft, "id"_L1));
}

QWidget *teachingDashboard(const Record &data, const std::optional<Record> &user,
                           const AsyncAction &reload)
{
    // The header's button opens the assistant's page on the web site.
    auto *assistant = webButton(u"auto_awesome"_s, u"AI teaching assistant"_s, assistantPath);
    assistant->setObjectName(u"assistant"_s);
    auto *header = new DashHeader(greeting() + u", "_s + firstName(user),
                                  teachingSubtitle(listOrEmpty(data, "schools"_L1)), {assistant});
    // The key figures come from the school dashboard's kpiCards, read from the same reply.
    auto *grid = new KpiGrid(kpiCards(data), teaching::gridColumns);
    grid->setObjectName(u"kpi-grid"_s);

    auto *toMark = teaching::rowsPanel(
        u"to-mark-panel"_s, u"Work to mark"_s,
        u"Assignments with work handed in and not yet marked."_s, listOrEmpty(data, "to_mark"_L1),
        teaching::toMarkRow, u"All caught up. Nothing waiting to be marked."_s, u"task_alt"_s);
    auto *classes = new Panel(u"Your classes"_s, u"Students in each class."_s,
                              classMeters(listOrEmpty(data, "classes"_L1), teachingClassLabel,
                                          Brand::toneSky.foreground, u"No classes yet."_s));
    classes->setObjectName(u"classes-panel"_s);

    // The "ai" section supplies the drafts panel's rows from "recent", and its "available" flag
    // chooses the panel's subtitle.
    const Record ai = asMap(data.value("ai"_L1));
    auto *drafts = teaching::rowsPanel(
        u"drafts-panel"_s, u"AI drafts"_s,
        b(ai, "available"_L1) ? u"Notes, quizzes and lesson plans you made with the assistant."_s
                              : u"The assistant is available to teachers with a class."_s,
        listOrEmpty(ai, "recent"_L1), teaching::draftRow, u"No drafts yet."_s,
        u"auto_awesome_outlined"_s);

    // The header and grid come first, then two rows of two panels; only the first row uses the
    // three-to-two widths, and `reload` becomes the pull-to-refresh.
    return new DashBody(
        {header, grid, new Cols({toMark, classes}, teaching::wideNarrow),
         new Cols(
             {livePanel(u"Your upcoming live classes"_s, listOrEmpty(data, "live"_L1)), drafts})},
        reload);
}

TeachingPage::TeachingPage(Session &session, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"teaching-page"_s);
    Api *api = &session.api();
    // Raw pointers are captured because the Loader's callbacks run after the constructor returns.
    Session *signedIn = &session; // outlives every page of the frame
    m_loader = new Loader(
        [api]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting = api->get(u"/teaching"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asMap(reply);
        },
        [signedIn](const Record &data, const AsyncAction &reload) -> QWidget * {
            // The user is read each time the page is built, so a reload shows the name of whoever
            // is signed in then.
            return teachingDashboard(data, signedIn->user(), reload);
        },
        this);
    auto *layout = new QVBoxLayout(this);
    // With no margins the Loader fills the whole page.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_loader);
}

} // namespace korvid
