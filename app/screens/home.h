#pragma once
// The home dashboard of learners and guardians (HomePage, the "home" entry): from one request,
// the key figures, the missed classes to explain, the work due and the live classes, the
// children and the latest alerts. Every card and panel leads to the page where the matter is
// handled: another entry (ShellState::go) or a page on top (AbsencePage, ChildPage).
//
// Object names (stable handles for tests and the gallery):
//   "home-page", "home-kpis" (the grid; each card "kpi:<name>" with name work, live, classes,
//   missed, children, alerts), "home-missed" (panel), "missed-row" (property "absenceId"),
//   "home-work", "due-row", "due-when", "home-live", "home-children", "home-child-row"
//   (property "childId"), "home-start", "home-alerts", "home-alert-row", "alert-when"
#include "api.h"
#include "ui/blocks.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace korvid {

class Loader;
class Session;
class ShellState;

// Work due within 48 whole hours: the "due" records whose "due_at" parses and lies less than
// 48 hours from now, the hours counted as due time minus now truncated towards zero (so work
// past its deadline counts too).
int dueSoon(const QList<Record> &due);
// Live classes today: the records whose "starts_at" parses and falls on today's local date.
int liveToday(const QList<Record> &live);
// The header line of a learner: "class · school" of each enrolment, each once (first place
// kept), joined with three spaces.
QString enrolmentLine(const QList<Record> &enrolments);

class HomePage : public QWidget {
    Q_OBJECT
public:
    // At most this many live classes are listed (the card counts them all).
    static constexpr int liveListed = 6;

    HomePage(Session &session, ShellState &state, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    QWidget *build(const Record &home, const AsyncAction &reload);
    void openAbsence(qint64 absenceId);
    void openChild(qint64 childId);

    Session &m_session;
    ShellState &m_state;
    Loader *m_loader;
};

} // namespace korvid
