#include "screens/pages.h"

#include "screens/account.h"
#include "screens/admin.h"
#include "screens/assignments.h"
#include "screens/calendar.h"
#include "screens/children.h"
#include "screens/exams.h"
#include "screens/home.h"
#include "screens/live.h"
#include "screens/notifications.h"
#include "screens/school.h"
#include "screens/shell/shell.h"
#include "screens/sign_in.h"
#include "screens/sign_up.h"
#include "screens/teaching.h"
#include "ui/navigation.h"

namespace korvid {

using namespace Qt::StringLiterals;

const PageTable &screenPages()
{
    static const PageTable table = {
        {u"home"_s,
         [](const PageContext &ctx) -> QWidget * { return new HomePage(ctx.session, ctx.state); }},
        {u"assignments"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new AssignmentsPage(ctx.session, ctx.schoolSlug);
         }},
        {u"exams"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new ExamsPage(ctx.session, ctx.schoolSlug);
         }},
        {u"calendar"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new CalendarPage(ctx.session, ctx.schoolSlug);
         }},
        {u"live"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new LivePage(ctx.session, ctx.schoolSlug);
         }},
        {u"notifications"_s,
         [](const PageContext &ctx) -> QWidget * { return new NotificationsPage(ctx.session); }},
        {u"children"_s,
         [](const PageContext &ctx) -> QWidget * { return new ChildrenPage(ctx.session); }},
        {u"account"_s,
         [](const PageContext &ctx) -> QWidget * { return new AccountPage(ctx.session); }},
        {u"school"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new SchoolDashboardPage(ctx.session, ctx.schoolSlug);
         }},
        {u"teaching"_s,
         [](const PageContext &ctx) -> QWidget * { return new TeachingPage(ctx.session); }},
        {u"admin.overview"_s,
         [](const PageContext &ctx) -> QWidget * {
             ShellState *state = &ctx.state;
             return new AdminOverviewPage(ctx.session,
                                          [state](const QString &key) { state->go(key); });
         }},
        {u"admin.institutions"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new ReviewListPage(ctx.session, u"institutions"_s);
         }},
        {u"admin.professionals"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new ReviewListPage(ctx.session, u"professionals"_s);
         }},
        {u"admin.users"_s,
         [](const PageContext &ctx) -> QWidget * { return new AccountsPage(ctx.session); }},
        {u"admin.audit"_s,
         [](const PageContext &ctx) -> QWidget * { return new ActivityPage(ctx.session); }},
    };
    return table;
}

QWidget *signInScreen(Session &session, QWidget *parent)
{
    auto makeSignUp = [](Session &s, QWidget *p) -> QWidget * { return new SignUpPage(s, p); };
    return new PageStack(new SignInPage(session, makeSignUp), parent);
}

QWidget *codeScreen(Session &session, QWidget *parent)
{
    return new CodePage(session, parent);
}

QWidget *signedInScreen(Session &session, QWidget *parent)
{
    return new Shell(session, screenPages(), parent);
}

} // namespace korvid
