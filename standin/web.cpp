// Plain HTML pages for the web links the desktop program opens in the browser.
#include "server.h"

#include <QRegularExpression>

namespace korvid::standin {

namespace {

// Qt escapes &, <, > and quotes, so a title or instruction that contains < or & shows as text
// rather than as markup.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Page bodies are built by joining these paragraphs. HTML added outside p(), such as the reset
// form, goes into the page unescaped.
QString p(const QString &text)
{
    return QStringLiteral("<p>") + esc(text) + QStringLiteral("</p>");
}

} // namespace

// Only GET requests are answered, for a fixed set of paths and for pages of drafts, live classes,
// assignments and institutions found in the world. Every false return comes before anything is
// written to res.
bool serveWebPage(const httplib::Request &req, httplib::Response &res, World &w)
{
    if (req.method != "GET") {
        return false;
    }
    // The context has no params, token or user, because these pages need no sign-in; only html()
    // is called on it.
    Ctx c{req, res, w, {}, nullptr, nullptr};
    // Fixed pages match the path exactly, so "/help/" falls through to the patterns below and,
    // matching none of them, gives false.
    const QString path = qs(req.path);
    if (path == QLatin1String("/")) {
        c.html(200, QStringLiteral("KORVID stand-in service"),
               p(QStringLiteral("The API answers under /api/v1. Sign in from the KORVID program "
                                "with one of the demo accounts listed in the README.")));
        return true;
    }
    if (path == QLatin1String("/forgot-password")) {
        c.html(200, QStringLiteral("Reset your password"),
               p(QStringLiteral("Enter your email address and we will send you a link to choose "
                                "a new password.")) +
                   QStringLiteral("<form><input type=\"email\" placeholder=\"Email\"> <button "
                                  "type=\"button\">Send link</button></form>") +
                   p(QStringLiteral("(The demo accounts all use the password "
                                    "korvid-demo-2026.)")));
        return true;
    }
    if (path == QLatin1String("/terms")) {
        c.html(200, QStringLiteral("Terms of use"),
               p(QStringLiteral("KORVID connects learners, parents, schools and educators. Use it "
                                "kindly and lawfully, keep your password to yourself, and only "
                                "upload work and documents that you may share.")) +
                   p(QStringLiteral("Schools and educators are checked before they go live; "
                                    "KORVID may suspend accounts that break these terms.")));
        return true;
    }
    if (path == QLatin1String("/privacy")) {
        c.html(200, QStringLiteral("Privacy notice"),
               p(QStringLiteral("We keep the information your school and you give us to run "
                                "your classes: names, classes, work, marks, attendance and fees. "
                                "Children's profiles are managed by their parents.")) +
                   p(QStringLiteral("We never sell personal data. Ask support@korvid.app to see "
                                    "or delete what we hold about you.")));
        return true;
    }
    if (path == QLatin1String("/dashboard")) {
        c.html(200, QStringLiteral("Your KORVID dashboard"),
               p(QStringLiteral("On the website you can change your profile, add a child, set "
                                "profile PINs and manage notifications.")));
        return true;
    }
    if (path == QLatin1String("/help")) {
        c.html(200, QStringLiteral("Help and support"),
               p(QStringLiteral("Write to support@korvid.app and we will answer within a "
                                "working day.")));
        return true;
    }
    if (path == QLatin1String("/teach")) {
        c.html(200, QStringLiteral("AI teaching assistant"),
               p(QStringLiteral("Describe a lesson, and the assistant drafts notes, a quiz or a "
                                "lesson plan for you to check before you share it.")));
        return true;
    }
    // Compiled once. Ids are limited to nine digits, so toInt() stays within an int (at most
    // 999,999,999). Slugs are lower-case letters, digits and hyphens, up to 60 characters.
    static const QRegularExpression material(QStringLiteral("^/teach/materials/(\\d{1,9})$"));
    static const QRegularExpression live(QStringLiteral("^/i/([a-z0-9-]{1,60})/live/(\\d{1,9})$"));
    static const QRegularExpression work(
        QStringLiteral("^/i/([a-z0-9-]{1,60})/assignments/(\\d{1,9})$"));
    // Matches "/i/slug", "/i/slug/", "/i/slug/manage" and "/i/slug/manage/", but nothing deeper.
    static const QRegularExpression manage(QStringLiteral("^/i/([a-z0-9-]{1,60})(/manage)?/?$"));
    if (auto m = material.match(path); m.hasMatch()) {
        const int id = m.captured(1).toInt();
        // This is a linear search through the drafts. An id that is not found gives false, so it
        // is treated the same as an unknown path.
        for (const AiDraft &d : w.drafts) {
            if (d.id == id) {
                c.html(200, d.title,
                       p(QStringLiteral("A %1 drafted with the teaching assistant. %2")
                             .arg(spaced(d.kind),
                                  d.reviewed ? QStringLiteral("You have reviewed it.")
                                             : QStringLiteral("Check it before you share it."))));
                return true;
            }
        }
        return false;
    }
    if (auto m = live.match(path); m.hasMatch()) {
        auto it = w.live.find(m.captured(2).toInt());
        // The id and the slug must both agree: a live class reached under a slug that is not its
        // own gives false.
        if (it == w.live.end() || it->second.slug != m.captured(1)) {
            return false;
        }
        // "live" and "scheduled" each get their own sentence; any other status word goes, escaped,
        // into the last sentence as it stands.
        const QString status = w.liveStatus(it->second);
        c.html(200, it->second.title,
               p(status == QLatin1String("live")
                     ? QStringLiteral("The class is running. The video room would open here.")
                 : status == QLatin1String("scheduled")
                     ? QStringLiteral("The class has not started yet. This page opens the room "
                                      "when the teacher starts it.")
                     : QStringLiteral("This class is %1.").arg(status)));
        return true;
    }
    if (auto m = work.match(path); m.hasMatch()) {
        auto it = w.assignments.find(m.captured(2).toInt());
        if (it == w.assignments.end() || it->second.slug != m.captured(1)) {
            return false;
        }
        const Assignment &a = it->second;
        c.html(200, a.title,
               p(a.subject) + p(a.instructions) +
                   p(QStringLiteral("%1 hand-ins so far. Marking happens on this page.")
                         .arg(a.baseHandedIn + static_cast<int>(a.submissions.size()))));
        return true;
    }
    if (auto m = manage.match(path); m.hasMatch()) {
        const Institution *inst = w.institution(m.captured(1));
        if (inst == nullptr) {
            return false;
        }
        c.html(200, inst->name,
               p(QStringLiteral("Manage classes, members, fees and timetables of %1 here.")
                     .arg(inst->name)) +
                   p(QStringLiteral("Registration status: %1.").arg(spaced(inst->status))));
        return true;
    }
    return false;
}

} // namespace korvid::standin
