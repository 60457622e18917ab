/*
 * Builds, once, the table of screen visits that the keyboard and accessibility tests share, and
 * turns it into QtTest data rows. screenVisits() fills a function-local static list on its first
 * call and returns a reference to it, so each row keeps the same index for the whole run.
 * addScreenVisitRows() gives each row its name as the data tag and its index as the only column; a
 * test function reads the row back with screenVisits().at(index).
 */
#include "screen_visits.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace korvid::test {

const QList<ScreenVisit> &screenVisits()
{
    // The account strings are built on every call, but they are read only on the first one, when
    // the static list below is initialised.
    const QString ada = u"ada@demo.korvid.test"_s;         // learner
    const QString ngozi = u"ngozi@demo.korvid.test"_s;     // guardian
    const QString grace = u"grace@demo.korvid.test"_s;     // school owner
    const QString femi = u"femi@demo.korvid.test"_s;       // teacher
    const QString kunle = u"kunle@demo.korvid.test"_s;     // school still under review
    const QString admin = u"admin@demo.korvid.test"_s;     // platform administrator
    const QString support = u"support@demo.korvid.test"_s; // platform staff, view only
    // Fields in order: name, account, enterCode, entry, clicks, wholeWindow. Rows with an empty
    // account stay on the sign-in side. "code" signs in with enterCode false, so the session is
    // left at its two-step prompt when the account asks for one. A click written "name|words"
    // picks the first widget of that object name whose accessible name holds the words.
    static const QList<ScreenVisit> list{
        {"sign-in", {}, true, {}, {}, false},
        {"sign-up kinds", {}, true, {}, {u"go-sign-up"_s}, false},
        {"sign-up learner form", {}, true, {}, {u"go-sign-up"_s, u"kind-learner"_s}, false},
        {"sign-up school form", {}, true, {}, {u"go-sign-up"_s, u"kind-school"_s}, false},
        {"code", u"bayo@demo.korvid.test"_s, false, {}, {}, false},
        {"frame learner", ada, true, u"assignments"_s, {}, true},
        {"frame guardian", ngozi, true, {}, {}, true},
        {"frame super admin", admin, true, {}, {}, true},
        {"home learner", ada, true, u"home"_s, {}, false},
        {"home guardian", ngozi, true, u"home"_s, {}, false},
        {"assignments", ada, true, u"assignments"_s, {}, false},
        {"assignment", ada, true, u"assignments"_s, {u"assignment-row"_s}, false},
        {"tests", ada, true, u"exams"_s, {}, false},
        {"test", ada, true, u"exams"_s, {u"exam-row"_s}, false},
        {"calendar", ada, true, u"calendar"_s, {}, false},
        {"absence", ada, true, u"home"_s, {u"missed-row"_s}, false},
        {"live classes", ada, true, u"live"_s, {}, false},
        {"alerts", ada, true, u"notifications"_s, {}, false},
        {"account learner", ada, true, u"account"_s, {}, false},
        {"children", ngozi, true, u"children"_s, {}, false},
        {"child", ngozi, true, u"children"_s, {u"child-row"_s}, false},
        {"invoice", ngozi, true, u"children"_s, {u"child-row"_s, u"fee-row"_s}, false},
        {"account guardian", ngozi, true, u"account"_s, {}, false},
        {"school dashboard", grace, true, {}, {}, false},
        {"school under review", kunle, true, {}, {}, true},
        {"teaching dashboard", femi, true, {}, {}, false},
        {"administration overview", admin, true, {}, {}, false},
        {"registrations", admin, true, u"admin.institutions"_s, {}, false},
        {"registration", admin, true, u"admin.institutions"_s, {u"registration-row"_s}, false},
        {"accounts", admin, true, u"admin.users"_s, {}, false},
        {"account", admin, true, u"admin.users"_s, {u"account-row"_s}, false},
        {"activity log", admin, true, u"admin.audit"_s, {}, false},
        {"accounts view only", support, true, u"admin.users"_s, {}, false},
        // Last: starting an attempt changes what the learner's tests show.
        {"taking a test",
         ada,
         true,
         u"exams"_s,
         {u"exam-row|Mathematics weekly test 6"_s, u"start-exam"_s, u"confirm-ok"_s},
         false},
    };
    // The reference points at the static list, which lives until the program ends.
    return list;
}

void addScreenVisitRows()
{
    // Only the index goes into the row, which keeps the visit itself out of QtTest's data table.
    QTest::addColumn<int>("index");
    // Each row's name becomes its data tag, so names should stay distinct to tell the rows apart
    // in the output.
    for (int n = 0; n < screenVisits().size(); ++n)
        QTest::newRow(screenVisits().at(n).name) << n;
}

} // namespace korvid::test
