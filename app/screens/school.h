#pragma once
// The school dashboard (SchoolDashboardPage): how one school is doing, for the staff who run
// it. Read-only: everything that changes the school's data is done on the web site, which the
// header's button opens. While the school's registration still waits for a decision the page
// shows the state of the application instead. It is the page of the "school:" + slug entries
// and the home of school staff (screens/pages.cpp, key "school").
//
// The reading of a key-figure record into a KpiCard (kpiCard and its rules) is shared with the
// teaching dashboard (screens/teaching.h), which includes this header; this unit includes no
// other screen than live (LiveTile).
//
// Object names (stable handles for tests and the gallery):
//   page:      "school-dashboard"
//   pending:   "pending-panel", "pending-text"
//   approved:  "manage-web" (the header's button), "kpi-grid", "kpi-grid-more" (the second
//              grid), "kpi-card" (each figure of a record, property "kpiKey"), "kpi-staff",
//              "kpi-alerts", "kpi-invites" (the second grid's cards), "chart-submissions",
//              "chart-tests", "chart-live", "charts", "fees-panel", "classes-panel",
//              "class-meter", "live-panel", "recent-panel", "recent-row", "recent-when"
//   fees:      "fee-billed", "fee-paid", "fee-outstanding" (the figures), "fees-bar",
//              "fees-line", "fees-class" (a row of "by_class"), "fees-class-name",
//              "fees-class-amounts", "fees-class-owing"
#include "api.h"
#include "brand.h"
#include "widgets/kpi.h"
#include "widgets/tone.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace korvid {

class Loader;
class Session;

// ---- key figures (shared with the teaching dashboard) ----------------------------------

// The icon and tone of a key figure by its "key"; slate and a chart with a sparkle for a key
// without its own.
struct KpiLook {
    QString icon;
    Tone tone;
};
KpiLook kpiLook(const QString &key);

// The figure of a key-figure record: an en dash when "value" is absent (or null); a number
// written with compact(), anything else as its text; then the "suffix" (only after a value).
QString kpiValueText(const Record &record);

// The card of a key-figure record: icon and tone by kpiLook, kpiValueText, "label", and the
// "note" as the one note line when it is not empty. No change chip, not clickable.
KpiCard *kpiCard(const Record &record);

// The "kpis" list of a reply as cards, in order (a member that is not a list gives none).
QList<QWidget *> kpiCards(const Record &data);

// Opens a web address that the service gave ("web_url"), or a page of the web site given as a
// path ("/teach"), in the browser through openLink (ui/links.h): only http and https, a path
// always on the service's host. An address that may not be opened gets the notice "This link
// cannot be opened." over `context` (while it exists); a browser that cannot be opened gets
// no message.
void openWebPage(QWidget *context, const QString &link);

// Pieces both staff dashboards are built from:
//
// The body of a flush panel (rows with their own inner space): the rows top to bottom and a gap
// of 8 after the last, or, without rows, an EmptyNote of `emptyText` and `emptyIcon`.
QWidget *panelRows(const QList<QWidget *> &rows, const QString &emptyText,
                   const QString &emptyIcon);
// A flush panel of upcoming live classes, a LiveTile each; empty: "No live classes booked.".
// Object name "live-panel".
QWidget *livePanel(const QString &title, const QList<Record> &records);
// One MeterRow per class ("class-meter"): `label` of the class, its "students", against the
// largest class (at least 1), in `color`; empty: an EmptyNote of `emptyText` with an inbox.
QWidget *classMeters(const QList<Record> &classes, QString (*label)(const Record &), QRgb color,
                     const QString &emptyText);
// An outlined header button with an icon that opens `link` with openWebPage.
QWidget *webButton(const QString &icon, const QString &text, const QString &link);

// ---- the school dashboard's rules ------------------------------------------------------

// The pending school's subtitle: "Your application is " + the status with "_" as spaces + ".".
QString pendingSubtitle(const Record &school);
// The text of "What happens next": the reason asked for and where to add it when the status is
// "info_requested", otherwise that the documents are being checked.
QString pendingText(const Record &school);

// "Here's how <name> is doing (<session · term>)." — the period left out when both are empty.
QString schoolSubtitle(const Record &school);

// One card of the second grid, as it is shown.
struct ExtraFigure {
    QString name; // object name: "kpi-staff", "kpi-alerts", "kpi-invites"
    QString icon;
    Tone tone;
    QString value;
    QString label;
    QString note; // "" for none
    friend bool operator==(const ExtraFigure &, const ExtraFigure &) = default;
};

// The second grid: std::nullopt when it is not shown at all (no "open_alerts", no
// "staff_attendance" and no invitations waiting); otherwise its cards, each only when its own
// condition holds (so the grid may be there with no card).
std::optional<QList<ExtraFigure>> extraFigures(const Record &data);

// The label of a class's meter: its name, then "  ·  " and the class teacher when there is one.
QString classMeterLabel(const Record &schoolClass);

// The largest "students" among the classes, at least 1 (the meters' common maximum).
qint64 largestClass(const QList<Record> &classes);

// ---- the page --------------------------------------------------------------------------

// One school's dashboard, loaded from "/schools/<slug>/dashboard" when first shown. A school
// under review shows its application's state; an approved school its figures, charts, fees,
// classes, live classes and recent activity, and pulling the page down reloads it.
class SchoolDashboardPage : public QWidget {
    Q_OBJECT
public:
    SchoolDashboardPage(Session &session, QString schoolSlug, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

// The page of one dashboard reply ("data" read as a record), as the Loader shows it: the
// pending school's application, or the approved school's dashboard with `reload` as its
// pull-to-refresh. `user` gives the greeting's first name.
QWidget *schoolDashboard(const Record &data, const std::optional<Record> &user,
                         const AsyncAction &reload);

} // namespace korvid
