#pragma once
// The teaching dashboard (TeachingPage): a teacher's schools, key figures, the assignments with
// work waiting to be marked, their classes, their upcoming live classes and the drafts they made
// with the web site's teaching assistant. Read-only: marking, materials and the assistant live
// on the web site, which the rows and the header's button open in the browser. It is the page
// of the "teaching" entry and the home of a teacher (screens/pages.cpp, key "teaching").
//
// It reads its key figures with the school dashboard's kpiCard (screens/school.h).
//
// Object names (stable handles for tests and the gallery):
//   "teaching-page", "assistant" (the header's button), "kpi-grid", "kpi-card" (property
//   "kpiKey"), "to-mark-panel", "to-mark-row" (property "assignmentId"), "to-mark-pill",
//   "classes-panel", "class-meter", "live-panel", "drafts-panel", "draft-row" (property
//   "draftId"), "draft-pill"
#include "api.h"
#include "ui/blocks.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

namespace korvid {

class Loader;
class Session;

// "Your teaching at <names joined by ", ">." or, with no school, "You do not teach a class
// yet.".
QString teachingSubtitle(const QList<Record> &schools);

// The subtitle of a row of work to mark: "<class> · <submitted> of <students> handed in".
QString toMarkSubtitle(const Record &assignment);

// The subtitle of a draft: the kind with "_" as spaces, " · ", and how long ago it was made.
QString draftSubtitle(const Record &draft);

// The label of a class's meter: "<name> · <school>" (nothing after the dot without a school).
QString teachingClassLabel(const Record &schoolClass);

// The web-site pages of a row (paths on the service's site; slug and id each one
// percent-encoded segment). Throw ApiException ("bad_response") for a slug that cannot name a
// segment ("", ".", "..").
QString toMarkPath(const Record &assignment); // "/i/<school_slug>/assignments/<id>"
QString draftPath(const Record &draft);       // "/teach/materials/<id>"
inline const QString assistantPath = QStringLiteral("/teach");

// The teacher's dashboard, loaded from "/teaching" when first shown; pulling the page down
// reloads it.
class TeachingPage : public QWidget {
    Q_OBJECT
public:
    explicit TeachingPage(Session &session, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

// The page of one "/teaching" reply ("data" read as a record), as the Loader shows it, with
// `reload` as its pull-to-refresh. `user` gives the greeting's first name.
QWidget *teachingDashboard(const Record &data, const std::optional<Record> &user,
                           const AsyncAction &reload);

} // namespace korvid
