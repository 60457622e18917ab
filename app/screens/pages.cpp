#include "screens/pages.h"

#include "screens/account.h"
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
    };
    return table;
}

const QStringList &pagesStillMissing()
{
    static const QStringList missing = {
        u"admin.overview"_s,      // still to build
        u"admin.institutions"_s,  // still to build
        u"admin.professionals"_s, // still to build
        u"admin.users"_s,         // still to build
        u"admin.audit"_s,         // still to build
    };
    return missing;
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
