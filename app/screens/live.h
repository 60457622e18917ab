#pragma once
// Live classes: the row of one class (LiveTile), joining it in the browser (joinLive), and the
// learner's page of live classes of the selected school (LivePage, the "live" entry). Lessons
// are held on the service's web site; the program only lists them and opens them there.
//
// LiveTile and joinLive are for every screen that lists live classes (home, a child's page,
// the staff dashboards).
//
// Object names (stable handles for tests and the gallery):
//   tile:  "live-tile" (each LiveTile, property "liveId"), "live-join" (the join button),
//          "live-ended", "live-cancelled" (the pills), "live-when" (the time still to go)
//   page:  "live-page", "live-upcoming", "live-recent" (the two sections)
#include "api.h"
#include "ui/list_row.h"

#include <QString>
#include <QUrl>
#include <QWidget>

namespace korvid {

class Loader;
class Session;

// The control at the right of a live class's row, the first that applies: a join button while
// the user may join ("can_join" true; "Join now" in red while the class is running), "Ended",
// "Cancelled", or the time still to go.
enum class LiveTrailing { joinNow, join, ended, cancelled, countdown };
LiveTrailing liveTrailing(const Record &record);

// "Fri 5 Jan, 3:05 pm · 45 min · JSS 3 Gold · with Mr Bello": the start, the length, the class
// and the host, leaving out the empty ones.
QString liveSubtitle(const Record &record);

// One live class: broadcast icon in red while running, else a video camera in blue; title;
// liveSubtitle; the liveTrailing control. The row itself does nothing when clicked.
class LiveTile : public ListRow {
    Q_OBJECT
public:
    explicit LiveTile(const Record &record, QWidget *parent = nullptr);

    LiveTrailing trailing() const { return m_trailing; }

private:
    LiveTrailing m_trailing;
};

// The web page of a live class: <serverOrigin>/i/<school_slug>/live/<id>, the slug as one
// percent-encoded path segment. Throws ApiException ("bad_response") for a slug that cannot
// name a segment ("", ".", "..").
QUrl liveAddress(const Record &record);

// Opens the class's web page in the default browser (no request to the service). When the
// browser cannot be opened, or the record names no page, a notice says so over `context` as
// long as it still exists.
void joinLive(QWidget *context, const Record &record);

// The live classes of one school: "Coming up" and "Recent", each a LiveTile per class in the
// order received. Pulling the page down reloads it.
class LivePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;

    LivePage(Session &session, QString schoolSlug, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

} // namespace korvid
