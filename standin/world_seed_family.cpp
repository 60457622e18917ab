// Demo data of families and accounts: invoices, sign-ins on other devices, the audit history and
// the notifications.
#include "world.h"

namespace korvid::standin {

// Creates fee invoices with their payments for the guardian's two children and device sign-ins for
// several demo accounts.
void World::_seedFamily()
{
    const qint64 t0 = startedAt;
    User *ada = userByEmail(QStringLiteral("ada@demo.korvid.test"));
    // The managed child has no email, so it is found by scanning users for its name. tomiId stays
    // 0 if no account has that name.
    int tomiId = 0;
    for (const auto &[id, u] : users) {
        if (u.name == QLatin1String("Tomi Okafor")) {
            tomiId = id;
        }
    }
    // Stores an invoice for one child at one institution slug. lines holds (label, amount) pairs,
    // and the caller sets payments afterwards through the returned reference.
    auto invoice = [this](int child, const QString &slug, const QString &number,
                          const QString &term, qint64 issued, qint64 due,
                          const QList<std::pair<QString, qint64>> &lines) -> Invoice & {
        Invoice i;
        i.id = nextId();
        i.childId = child;
        i.slug = slug;
        i.number = number;
        i.term = term;
        i.issuedOn = issued;
        i.dueOn = due;
        i.lines = lines;
        invoices[i.id] = i;
        return invoices[i.id];
    };
    const QString gf = QStringLiteral("greenfield");
    // Line total 185000 + 15000 + 12500 + 45000 = 257500. After the single 150000 payment, 107500
    // remains, which is the figure quoted in the fee reminder written by _seedNotifications. The
    // invoice is due 12 days after start.
    Invoice &adaNow =
        invoice(ada->id, gf, QStringLiteral("GFA-2526-1-0142"),
                QStringLiteral("First term 2025/2026"), t0 - 40 * kDay, t0 + 12 * kDay,
                {{QStringLiteral("Tuition"), 185000},
                 {QStringLiteral("Development levy"), 15000},
                 {QStringLiteral("ICT and computer lab"), 12500},
                 {QStringLiteral("Lunch (term)"), 45000}});
    adaNow.payments = {{QStringLiteral("GFA-R-22817"), t0 - 30 * kDay,
                        QStringLiteral("bank_transfer"), 150000, false}};
    Invoice &adaOld =
        invoice(ada->id, gf, QStringLiteral("GFA-2425-3-0142"),
                QStringLiteral("Third term 2024/2025"), t0 - 160 * kDay, t0 - 130 * kDay,
                {{QStringLiteral("Tuition"), 175000},
                 {QStringLiteral("Examination fee"), 8000},
                 {QStringLiteral("Lunch (term)"), 42000}});
    adaOld.payments = {
        {QStringLiteral("GFA-R-19004"), t0 - 150 * kDay, QStringLiteral("card"), 100000, true},
        {QStringLiteral("GFA-R-19010"), t0 - 149 * kDay, QStringLiteral("bank_transfer"), 100000,
         false},
        {QStringLiteral("GFA-R-19388"), t0 - 135 * kDay, QStringLiteral("cash"), 125000, false}};
    // A second institution's invoice, 35000 + 5000 = 40000, with no payments recorded. It is the
    // only one of the five invoices not returned to a variable.
    invoice(ada->id, QStringLiteral("crestview"), QStringLiteral("CVC-SMC-0031"),
            QStringLiteral("Saturday Maths Club, first term"), t0 - 5 * kDay, t0 + 10 * kDay,
            {{QStringLiteral("Club fee"), 35000}, {QStringLiteral("Olympiad entry"), 5000}});
    // Due 5 days before start with only 50000 paid against 188000, so it is already past due. The
    // guardian's "Invoice overdue" notification names this invoice number.
    Invoice &tomiNow =
        invoice(tomiId, gf, QStringLiteral("GFA-2526-1-0388"),
                QStringLiteral("First term 2025/2026"), t0 - 40 * kDay, t0 - 5 * kDay,
                {{QStringLiteral("Tuition"), 140000},
                 {QStringLiteral("Books and materials"), 18000},
                 {QStringLiteral("School bus"), 30000}});
    tomiNow.payments = {
        {QStringLiteral("GFA-R-22910"), t0 - 25 * kDay, QStringLiteral("pos"), 50000, false}};
    // A single-line old invoice, paid in full by one 130000 transfer.
    Invoice &tomiOld = invoice(tomiId, gf, QStringLiteral("GFA-2425-3-0388"),
                               QStringLiteral("Third term 2024/2025"), t0 - 160 * kDay,
                               t0 - 130 * kDay, {{QStringLiteral("Tuition"), 130000}});
    tomiOld.payments = {{QStringLiteral("GFA-R-19120"), t0 - 140 * kDay,
                         QStringLiteral("bank_transfer"), 130000, false}};

    // Sign-ins on other devices, so "Signed in on these devices" has rows to revoke.
    auto device = [this](const User *u, const QString &platform, const QString &name,
                         const QString &version, qint64 since, qint64 used) {
        if (u == nullptr) {
            return;
        }
        SignIn s;
        s.id = nextId();
        s.userId = u->id;
        s.platform = platform;
        s.deviceName = name;
        s.appVersion = version;
        s.signedInAt = since;
        s.lastUsedAt = used;
        signIns[s.id] = s;
    };
    const QString ios = QStringLiteral("ios");
    const QString android = QStringLiteral("android");
    const QString windows = QStringLiteral("windows");
    device(ada, ios, QStringLiteral("Ada's iPhone"), QStringLiteral("2.1.0"), t0 - 60 * kDay,
           t0 - 3 * kHour);
    device(ada, android, QStringLiteral("Samsung Galaxy Tab A8"), QStringLiteral("2.0.4"),
           t0 - 120 * kDay, t0 - 9 * kDay);
    // Each address must match an account from _seedPeople; an address that matches nothing yields
    // a null user and no rows.
    const QStringList others{
        QStringLiteral("bayo@demo.korvid.test"),  QStringLiteral("ngozi@demo.korvid.test"),
        QStringLiteral("femi@demo.korvid.test"),  QStringLiteral("grace@demo.korvid.test"),
        QStringLiteral("admin@demo.korvid.test"), QStringLiteral("support@demo.korvid.test"),
        QStringLiteral("kunle@demo.korvid.test")};
    // For n from 0 to 6, even n gives an Android phone and odd n an iPhone. Sign-in is 20 + n days
    // ago and last use is n + 1 hours ago. Index 0, 3 and 6 also get a Windows PC named
    // OFFICE-PC-1, -4 and -7.
    int n = 0;
    for (const QString &email : others) {
        User *u = userByEmail(email);
        device(u, n % 2 == 0 ? android : ios,
               n % 2 == 0 ? QStringLiteral("Tecno Camon 20") : QStringLiteral("iPhone 13"),
               QStringLiteral("2.1.0"), t0 - (20 + n) * kDay, t0 - (n + 1) * kHour);
        if (n % 3 == 0) {
            device(u, windows, QStringLiteral("OFFICE-PC-%1").arg(n + 1), QStringLiteral("2.0.3"),
                   t0 - 90 * kDay, t0 - 14 * kDay);
        }
        ++n;
    }
    // A browser sign-in with an empty app version, added on top of that account's phone row from
    // the loop.
    device(userByEmail(QStringLiteral("ngozi@demo.korvid.test")), QStringLiteral("web"),
           QStringLiteral("Chrome on Windows"), QString(), t0 - 7 * kDay, t0 - 2 * kDay);
}

// Writes the audit log: registration and decision history, random sign-in activity over 30 days,
// suspensions, system jobs and assignment hand-ins. At the end it sorts the whole log by time.
void World::_seedAdmin()
{
    const qint64 t0 = startedAt;
    User *amaka = userByEmail(QStringLiteral("admin@demo.korvid.test"));
    User *zainab = userByEmail(QStringLiteral("zainab.abubakar@korvid.example"));
    // Appends one entry with a fresh id. A null actor produces actor id 0 and an empty actor name,
    // and the system-job entries below use that case.
    auto past = [this](const QString &label, const User *actor, const QString &type, int id,
                       qint64 at, const QString &slug = {}) {
        AuditEntry e;
        e.id = nextId();
        e.label = label;
        e.actorId = actor != nullptr ? actor->id : 0;
        e.actor = actor != nullptr ? actor->name : QString();
        e.targetType = type;
        e.targetId = id;
        e.slug = slug;
        e.createdAt = at;
        audit.append(e);
    };
    // Registration and decision history.
    for (const auto &[id, inst] : institutions) {
        const User *owner = user(inst.createdBy);
        past(QStringLiteral("Registered %1").arg(inst.name), owner, QStringLiteral("institution"),
             id, inst.createdAt, inst.slug);
        past(QStringLiteral("Uploaded a registration document"), owner,
             QStringLiteral("institution"), id, inst.createdAt + 600, inst.slug);
        // Only institutions with a decision get a third entry, so pending ones have two. The verb
        // is chosen from the current status, and any status missing from the map falls back to
        // "Decided on".
        if (inst.decision) {
            static const QMap<QString, QString> verbs{
                {QStringLiteral("approved"), QStringLiteral("Approved")},
                {QStringLiteral("info_requested"),
                 QStringLiteral("Asked for more information from")},
                {QStringLiteral("rejected"), QStringLiteral("Rejected")},
                {QStringLiteral("suspended"), QStringLiteral("Suspended")}};
            past(verbs.value(inst.status, QStringLiteral("Decided on")) + QLatin1Char(' ') +
                     inst.name,
                 amaka, QStringLiteral("institution"), id, inst.decision->at, inst.slug);
        }
    }
    // Applications are logged under the applicant's user account, and decisions under the admin
    // account, whatever the outcome.
    for (const auto &[id, pro] : professionals) {
        past(QStringLiteral("Applied as an independent educator"), user(pro.userId),
             QStringLiteral("professional"), id, pro.createdAt);
        if (pro.decision) {
            past(QStringLiteral("Decided on the application of %1").arg(pro.name), amaka,
                 QStringLiteral("professional"), id, pro.decision->at);
        }
    }
    // Everyday activity over the last month.
    QList<const User *> people;
    for (const auto &[id, u] : users) {
        if (!u.email.isEmpty()) {
            people.append(&u);
        }
    }
    const QStringList platforms{QStringLiteral("Windows"), QStringLiteral("Android"),
                                QStringLiteral("iPhone"), QStringLiteral("the website")};
    // There are 140 random entries. A draw of 0–5 on rng() % 10 is a sign-in (six in ten), 6–7 is
    // a password change, and 8–9 turns on two-step sign-in. Each entry's time is spread evenly
    // over the 30 days before start.
    for (int i = 0; i < 140; ++i) {
        const User *u = people.at(static_cast<qsizetype>(rng() % people.size()));
        const qint64 at = t0 - static_cast<qint64>(rng() % (30 * kDay));
        const int what = static_cast<int>(rng() % 10);
        if (what < 6) {
            past(QStringLiteral("Signed in on %1")
                     .arg(platforms.at(static_cast<qsizetype>(rng() % platforms.size()))),
                 u, QStringLiteral("user"), u->id, at);
        } else if (what < 8) {
            past(QStringLiteral("Changed their password"), u, QStringLiteral("user"), u->id, at);
        } else {
            past(QStringLiteral("Turned on two-step sign-in"), u, QStringLiteral("user"), u->id,
                 at);
        }
    }
    // One entry for each account marked suspended, including the crowd accounts from _seedPeople,
    // all dated 6 days ago.
    for (const auto &[id, u] : users) {
        if (u.status == QLatin1String("suspended")) {
            past(QStringLiteral("Suspended the account of %1").arg(u.name), amaka,
                 QStringLiteral("user"), id, t0 - 6 * kDay);
        }
    }
    past(QStringLiteral("Exported the monthly usage report"), zainab, QString(), 0,
         t0 - 26 * kHour);
    past(QStringLiteral("Nightly backup finished"), nullptr, QString(), 0, t0 - 7 * kHour);
    // A system entry with no actor, tied to the main school's slug so it shows in that school's
    // activity.
    past(QStringLiteral("Fee reminders sent to 412 parents"), nullptr, QString(), 0,
         t0 - 30 * kMinute, QStringLiteral("greenfield"));
    // Hand-ins of the demo school, for its dashboard's recent activity.
    for (const auto &[id, a] : assignments) {
        for (const auto &[learner, sub] : a.submissions) {
            past(QStringLiteral("Handed in %1").arg(a.title), user(learner),
                 QStringLiteral("assignment"), id, sub.submittedAt, a.slug);
        }
    }
    // Entries were appended group by group, so this puts them in time order. Ids were assigned at
    // append time and do not follow that order, and std::sort may reorder entries that share a
    // timestamp.
    std::sort(audit.begin(), audit.end(),
              [](const AuditEntry &a, const AuditEntry &b) { return a.createdAt < b.createdAt; });
}

// Builds every notification in a local list, sorts it by time and only then assigns ids, so
// notification ids rise with createdAt.
void World::_seedNotifications()
{
    const qint64 t0 = startedAt;
    QList<Notification> pending;
    // Captures only the local list. A null user, for example from a failed email lookup, adds
    // nothing.
    auto note = [&pending](const User *u, const QString &title, const QString &body, qint64 at,
                           bool read, const QString &link) {
        if (u == nullptr) {
            return;
        }
        Notification n;
        n.userId = u->id;
        n.title = title;
        n.body = body;
        n.createdAt = at;
        n.read = read;
        n.link = link;
        pending.append(n);
    };
    // Returns the link of the first assignment with this exact title in iteration order, or an
    // empty string when none matches. The notification is still added, just without a link.
    auto firstAssignment = [this](const QString &title) {
        for (const auto &[id, a] : assignments) {
            if (a.title == title) {
                return QStringLiteral("/i/%1/assignments/%2").arg(a.slug).arg(id);
            }
        }
        return QString();
    };
    // Same lookup as firstAssignment, but over the live sessions.
    auto firstLive = [this](const QString &title) {
        for (const auto &[id, l] : live) {
            if (l.title == title) {
                return QStringLiteral("/i/%1/live/%2").arg(l.slug).arg(id);
            }
        }
        return QString();
    };
    const User *ada = userByEmail(QStringLiteral("ada@demo.korvid.test"));
    note(ada, QStringLiteral("Live class starting now"),
         QStringLiteral("Quadratic equations: live revision with Femi Balogun has started."),
         t0 - 9 * kMinute, false, firstLive(QStringLiteral("Quadratic equations: live revision")));
    note(ada, QStringLiteral("New assignment: Lab report: separating mixtures"),
         QStringLiteral("Basic Science · due today. Use the report template."), t0 - 2 * kHour,
         false, firstAssignment(QStringLiteral("Lab report: separating mixtures")));
    note(ada, QStringLiteral("Test open: Basic Science mid-term examination"),
         QStringLiteral("You have 40 minutes once you start. It closes tomorrow."),
         t0 - 2 * kHour - 5 * kMinute, false, {});
    // The body shows the date three days before start, formatted by ymd, and the notification is
    // created four hours after that moment.
    note(ada, QStringLiteral("Reason needed for a missed class"),
         QStringLiteral("You missed English Language on %1. Tell the teacher why.")
             .arg(ymd(t0 - 3 * kDay)),
         t0 - 3 * kDay + 4 * kHour, false, {});
    note(ada, QStringLiteral("New assignment: Quadratic equations: practice set 4"),
         QStringLiteral("Mathematics · due tomorrow."), t0 - 26 * kHour, false,
         firstAssignment(QStringLiteral("Quadratic equations: practice set 4")));
    note(ada, QStringLiteral("Marked: Fractions and decimals revision"),
         QStringLiteral("You scored 17/20. Read your teacher's feedback."), t0 - 8 * kDay, true,
         firstAssignment(QStringLiteral("Fractions and decimals revision")));
    note(ada, QStringLiteral("Result released: Comprehension test"),
         QStringLiteral("You can now see your marked answers."), t0 - 4 * kDay, true, {});
    // 107,500.00 is the balance of the current main-school invoice from _seedFamily (257500
    // billed, 150000 paid). It is fixed text, so changing those invoice amounts does not update
    // it.
    note(ada, QStringLiteral("School fees reminder"),
         QStringLiteral("Greenfield Academy: \u20A6107,500.00 is still to pay for the first term."),
         t0 - 30 * kMinute - 3 * kDay, true, {});
    note(ada, QStringLiteral("Welcome to KORVID"),
         QStringLiteral("Your classes, work and tests from your schools will show here."),
         t0 - 400 * kDay, true, QStringLiteral("/help"));
    const QStringList news{QStringLiteral("Inter-house sports: house colours"),
                           QStringLiteral("Library week"),
                           QStringLiteral("New reading books in the library"),
                           QStringLiteral("Uniform reminder"),
                           QStringLiteral("Science fair entries open"),
                           QStringLiteral("Debate club trials"),
                           QStringLiteral("Exam timetable published"),
                           QStringLiteral("Careers day speakers")};
    // Titles cycle through the eight entries of news. Every third one (i = 0, 3, 6 …) has an empty
    // body. Each is (5 + i) days back minus (i * 37 % 600) minutes; for example, i = 2 gives 7
    // days and 74 minutes. Only i = 0 and 1 stay unread.
    for (int i = 0; i < 26; ++i) {
        note(ada, news.at(i % news.size()),
             i % 3 == 0 ? QString()
                        : QStringLiteral("A message from Greenfield Academy. Read the full notice "
                                         "on the school page."),
             t0 - (5 + i) * kDay - (i * 37 % 600) * kMinute, i > 1, {});
    }
    const User *bayo = userByEmail(QStringLiteral("bayo@demo.korvid.test"));
    note(bayo, QStringLiteral("New assignment: Quadratic equations: practice set 4"),
         QStringLiteral("Mathematics · due tomorrow."), t0 - 26 * kHour, false,
         firstAssignment(QStringLiteral("Quadratic equations: practice set 4")));
    note(bayo, QStringLiteral("Two-step sign-in is on"),
         QStringLiteral("You will be asked for a code from your authenticator app."),
         t0 - 30 * kDay, true, {});
    const User *chidi = userByEmail(QStringLiteral("chidi@demo.korvid.test"));
    note(chidi, QStringLiteral("Welcome to KORVID"),
         QStringLiteral("When a school adds you to a class, it will show here."), t0 - 2 * kDay,
         false, QStringLiteral("/help"));
    const User *ngozi = userByEmail(QStringLiteral("ngozi@demo.korvid.test"));
    note(ngozi, QStringLiteral("Tomi missed a class"),
         QStringLiteral("Mathematics · Primary 4 Emerald. Please give a reason."), t0 - 2 * kDay,
         false, {});
    note(ngozi, QStringLiteral("Invoice overdue"),
         QStringLiteral("Tomi's first-term invoice GFA-2526-1-0388 is overdue."), t0 - 4 * kDay,
         false, {});
    note(ngozi, QStringLiteral("Ada's work was marked"),
         QStringLiteral("Fractions and decimals revision: 17/20."), t0 - 8 * kDay, true, {});
    note(ngozi, QStringLiteral("Parent-teacher meeting"),
         QStringLiteral("Greenfield Academy invites JSS 3 parents to meet the teachers."),
         t0 - 6 * kDay, true, {});
    const User *femi = userByEmail(QStringLiteral("femi@demo.korvid.test"));
    // The count of 11 is fixed text and is not derived from the assignment's submissions.
    note(femi, QStringLiteral("11 hand-ins waiting"),
         QStringLiteral("Quadratic equations: practice set 4 has work to mark."), t0 - 3 * kHour,
         false, firstAssignment(QStringLiteral("Quadratic equations: practice set 4")));
    note(femi, QStringLiteral("Your live class starts soon"),
         QStringLiteral("Quadratic equations: live revision."), t0 - 25 * kMinute, true,
         firstLive(QStringLiteral("Quadratic equations: live revision")));
    const User *grace = userByEmail(QStringLiteral("grace@demo.korvid.test"));
    note(grace, QStringLiteral("Fee collection update"),
         QStringLiteral("71% of first-term fees have been collected."), t0 - 20 * kHour, false,
         QStringLiteral("/i/greenfield/manage"));
    note(grace, QStringLiteral("Two staff invitations not accepted"),
         QStringLiteral("Resend them from the members page."), t0 - 3 * kDay, true,
         QStringLiteral("/i/greenfield/manage"));
    const User *kunle = userByEmail(QStringLiteral("kunle@demo.korvid.test"));
    note(kunle, QStringLiteral("We received your application"),
         QStringLiteral("KORVID is checking the documents of Sunrise Montessori School."),
         t0 - 2 * kDay, false, {});
    const User *amaka = userByEmail(QStringLiteral("admin@demo.korvid.test"));
    note(amaka, QStringLiteral("New registration waiting"),
         QStringLiteral("Sunrise Montessori School applied to join KORVID."), t0 - 2 * kDay, false,
         {});
    note(amaka, QStringLiteral("Weekly summary"),
         QStringLiteral("1,240 new accounts and 38 new schools this week."), t0 - 5 * kDay, true,
         {});
    const User *tunde = userByEmail(QStringLiteral("support@demo.korvid.test"));
    note(tunde, QStringLiteral("Support rota"),
         QStringLiteral("You are on the support rota this week."), t0 - kDay, false, {});
    // The managed child has no email, so it is found by name, as in _seedFamily.
    for (const auto &[id, u] : users) {
        if (u.name == QLatin1String("Tomi Okafor")) {
            note(&u, QStringLiteral("Spelling list 6 is ready"),
                 QStringLiteral("Write each word three times."), t0 - 20 * kHour, false, {});
        }
    }
    // Sorting before id assignment is what ties id order to time order. Ties keep no guaranteed
    // order.
    std::sort(pending.begin(), pending.end(), [](const Notification &a, const Notification &b) {
        return a.createdAt < b.createdAt;
    });
    for (Notification &n : pending) {
        n.id = nextId();
        notifications[n.id] = n;
    }
}

} // namespace korvid::standin
