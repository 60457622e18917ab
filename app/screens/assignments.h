#pragma once
// Assignments of the selected school: the list (AssignmentsPage), one assignment with its
// instructions, attachments and the learner's work (AssignmentPage), and the hand-in form
// (HandInForm, screens/assignments/hand_in_form.h). The list is the page of the "assignments"
// entry (screens/pages.cpp).
//
// Object names (stable handles for tests and the gallery):
//   list:   "assignments-todo", "assignments-past" (the two sections), "assignment-row"
//           (each row, property "assignmentId"), "row-score", "row-pill"
//   detail: "assignment-title", "instructions", "instructions-text", "your-work",
//           "handed-in", "work-body", "mark", "feedback", "mark-pending", "closed-note",
//           "pill-late", "pill-version", "pill-marked", "hand-in-form"
#include "api.h"
#include "screens/assignments/hand_in_form.h"
#include "ui/pill.h"

#include <QPointer>
#include <QString>
#include <QWidget>

namespace korvid {

class Loader;
class Session;

// The tone of an assignment's state word: "graded" good, "submitted" and "late" info,
// "missing" bad, "due" warn, anything else neutral.
PillTone stateTone(const QString &state);

// Whether a listed assignment belongs under "To do": its state is "due", or "missing" with the
// label exactly "Overdue" (still accepted). Everything else is handed in or past.
bool isToDo(const Record &assignment);

// The assignments of one school in two sections, "To do" and "Handed in and past", in the
// server's order. A row opens the assignment on top; when that closes, the list reloads.
// Pulling the page down reloads it too.
class AssignmentsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;

    AssignmentsPage(Session &session, QString schoolSlug, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }
    // Opens the assignment `id` on top of the page stack this page lives in.
    void open(qint64 id);

private:
    Session &m_session;
    QString m_schoolSlug;
    Loader *m_loader;
};

// One assignment: its title and facts, the instructions with their attachments, the
// learner's work with mark and feedback, and the hand-in form while the assignment accepts
// work (or why it does not). Opened on top with the app bar "Assignment".
//
// The form outlives the page's reloads (pull-to-refresh, and the reload after a hand-in): it
// keeps the text typed and is shown again with the reloaded record as long as the assignment
// still accepts work from this learner.
class AssignmentPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 820;
    static inline const QString appBarTitle = QStringLiteral("Assignment");

    AssignmentPage(Session &session, QString schoolSlug, qint64 assignmentId,
                   QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }
    HandInForm *form() const { return m_form; }
    // Reloads the record, keeping the form.
    QCoro::Task<> reload();

private:
    QWidget *build(const Record &assignment);

    Session &m_session;
    QString m_schoolSlug;
    qint64 m_assignmentId;
    Loader *m_loader;
    QPointer<HandInForm> m_form;
};

// Whether the learner may hand in or change work: the assignment is open and there is no
// submission or the submission can still be changed.
bool canHandIn(const Record &assignment);

} // namespace korvid
