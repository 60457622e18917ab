#include "screens/pages.h"

#include "screens/admin.h"
#include "screens/assignments.h"
#include "screens/live.h"
#include "screens/school.h"
#include "screens/shell/shell.h"
#include "screens/shell/shell_state.h"
#include "screens/sign_in.h"
#include "screens/sign_up.h"
#include "screens/teaching.h"
#include "ui/navigation.h"

namespace korvid {

using namespace Qt::StringLiterals;

const PageTable &screenPages()
{
    static const PageTable table = {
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
        {u"assignments"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new AssignmentsPage(ctx.session, ctx.schoolSlug);
         }},
        {u"live"_s,
         [](const PageContext &ctx) -> QWidget * {
             return new LivePage(ctx.session, ctx.schoolSlug);
         }},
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
        u"home"_s, u"exams"_s, u"calendar"_s, u"notifications"_s, u"children"_s, u"account"_s,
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
