#pragma once
// A guardian's children: the list (ChildrenPage, the "children" entry) and one child's overview
// (ChildPage: classes, missed classes waiting for a reason, live classes, work and school
// fees). A child with a profile PIN on this account can be opened on this PC from the list
// (openChildProfile, screens/account.h).
//
// Object names (stable handles for tests and the gallery):
//   list:   "children-page", "children-section", "child-row" (property "childId"),
//           "open-profile" (a row's button)
//   child:  "child-page", "child-missed" (section, absent without missed classes),
//           "missed-row" (property "absenceId"), "child-live", "child-work", "work-row",
//           "work-score", "work-pill", "child-fees", "fee-row" (property "invoiceId"),
//           "fee-total", "fee-status"
#include "api.h"
#include "ui/blocks.h"

#include <QString>
#include <QWidget>

namespace korvid {

class Loader;
class Session;

// Whether a child's row offers "Open profile": a profile PIN on this account ("has_pin" true)
// and no login of the child's own ("own_login" not true).
bool offersProfile(const Record &child);

// The control at the right of a work row, the first that applies: the score (bold green) when
// "score" is present and not null; "Handed in late" or "Handed in" (info) when handed in;
// "Not handed in" (bad) once a parsable "due_at" lies before now; else "To do" (warn).
enum class WorkState { score, handedInLate, handedIn, notHandedIn, toDo };
WorkState workState(const Record &work);

class ChildrenPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;

    explicit ChildrenPage(Session &session, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }
    // Opens the child `childId` on top of the page stack this page lives in.
    void open(qint64 childId);

private:
    Session &m_session;
    Loader *m_loader;
};

class ChildPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;
    static inline const QString appBarTitle = QStringLiteral("Child");

    ChildPage(Session &session, qint64 childId, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    QWidget *build(const Record &child, const AsyncAction &reload);
    void openAbsence(qint64 absenceId);
    void openInvoice(qint64 invoiceId);

    Session &m_session;
    qint64 m_childId;
    Loader *m_loader;
};

} // namespace korvid
