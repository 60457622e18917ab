// School staff: the school dashboard (approved or under review) and the teaching dashboard.
#include "access.h"

#include <QDateTime>

namespace korvid::standin {

namespace {

// Builds one KPI record for the dashboards. The value is left out entirely when it is null or
// undefined, so the attendance figure of a school with no classes reaches the client as a record
// with label, note and suffix but no "value" key.
QJsonObject kpi(const char *key, const QJsonValue &value, const QString &label,
                const QString &note = {}, const QString &suffix = {})
{
    QJsonObject rec{{QStringLiteral("key"), QLatin1String(key)},
                    {QStringLiteral("label"), label},
                    {QStringLiteral("note"), note},
                    {QStringLiteral("suffix"), suffix}};
    if (!value.isNull() && !value.isUndefined()) {
        rec.insert(QStringLiteral("value"), value);
    }
    return rec;
}

// 14 daily figures that stay the same for one seed and school.
QJsonArray series(const World &w, const QString &slug, int salt, int low, int high)
{
    // The generator is seeded from the world seed, the hash of the slug and the salt, so the three
    // activity series of one school (salts 1, 2 and 3) differ from one another.
    std::mt19937 rng(w.seed + static_cast<quint32>(qHash(slug)) + static_cast<quint32>(salt));
    QJsonArray out;
    const qint64 today = dayStart(nowSecs());
    // Counting i down from 13 to 0 puts the oldest day first and today last, always 14 entries.
    for (int i = 13; i >= 0; --i) {
        // Each day is read at midday rather than at its start, so a small offset between
        // dayStart's day and local time cannot move the weekday or the labels onto the day before.
        const QDateTime day = QDateTime::fromSecsSinceEpoch(today - i * kDay + 12 * 3600);
        const bool weekend = day.date().dayOfWeek() >= 6;
        // Draws a figure in the closed range low to high. For the submissions series (20, 140) the
        // modulus is 121, giving 20 to 140.
        int n = low + static_cast<int>(rng() % static_cast<quint32>(high - low + 1));
        if (weekend) {
            // A weekend day keeps a quarter of its draw by integer division, so 101 becomes 25 and
            // 3 becomes 0.
            n /= 4;
        }
        out.append(
            QJsonObject{{QStringLiteral("label"), day.toString(QStringLiteral("d"))},
                        {QStringLiteral("n"), n},
                        {QStringLiteral("long"), day.toString(QStringLiteral("ddd d MMM"))}});
    }
    return out;
}

// Hand-ins are the assignment's base count plus one per entry in its submissions map.
int handedIn(const Assignment &a)
{
    return a.baseHandedIn + static_cast<int>(a.submissions.size());
}

// Marked work is the base count plus each submission whose marked flag is set; both dashboards
// subtract this from handedIn to get what waits for marking.
int marked(const Assignment &a)
{
    int n = a.baseMarked;
    for (const auto &[id, s] : a.submissions) {
        n += s.marked ? 1 : 0;
    }
    return n;
}

// Answers in three stages: permission, then registration status, and only for an approved school
// the figures gathered from the world's classes, users, live classes, assignments, exams and audit
// log.
void dashboard(Ctx &c)
{
    const QString slug = c.segment("slug");
    Institution &inst = knownSchool(c, slug);
    World &w = c.w;
    // The permission check comes first, so a user without inst.dashboard is refused before either
    // status branch below can answer.
    if (!w.instCan(*c.user, slug, QStringLiteral("inst.dashboard"))) {
        throw HttpError::forbidden(QStringLiteral("Only the staff who run %1 can see its "
                                                  "dashboard.")
                                       .arg(inst.name));
    }
    const QString webUrl = w.origin + QStringLiteral("/i/") + slug + QStringLiteral("/manage");
    QJsonObject school{
        {QStringLiteral("name"), inst.name},
        {QStringLiteral("slug"), inst.slug},
        {QStringLiteral("status"), inst.status},
        {QStringLiteral("decision_reason"), inst.decision ? inst.decision->reason : QString()},
        {QStringLiteral("session"), inst.session},
        {QStringLiteral("term"), inst.term}};
    // Only a registration that still waits for a decision is "pending"; a rejected or
    // suspended school has had its decision and no dashboard to show.
    if (awaitingDecision(inst.status)) {
        c.ok(QJsonObject{{QStringLiteral("pending"), true},
                         {QStringLiteral("school"), school},
                         {QStringLiteral("web_url"), webUrl}});
        return;
    }
    // Any status that is neither approved nor still awaiting a decision ends in a 403. The message
    // names the school and appends the decision's reason when there is one, e.g. "X is suspended:
    // <reason>" or, with no reason, "The registration of X was not approved."
    if (inst.status != QLatin1String("approved")) {
        const QString reason = inst.decision ? inst.decision->reason : QString();
        const QString what =
            inst.status == QLatin1String("suspended")
                ? QStringLiteral("%1 is suspended").arg(inst.name)
                : QStringLiteral("The registration of %1 was not approved").arg(inst.name);
        throw HttpError::forbidden(reason.isEmpty() ? what + QLatin1Char('.')
                                                    : what + QStringLiteral(": ") + reason);
    }
    const qint64 now = nowSecs();
    // Students start from the school's extra count and add the size of every class with this slug.
    // The same loop keeps those classes for the class list and the fee breakdown below.
    int students = inst.extraStudents;
    int classCount = 0;
    QList<const SchoolClass *> classList;
    for (const auto &[id, cls] : w.classes) {
        if (cls.slug == slug) {
            classList.append(&cls);
            students += w.classSize(id);
            ++classCount;
        }
    }
    // Teachers are every user holding inst.teaching at this school, gathered by id in a set, plus
    // the school's extra teachers.
    QSet<int> teacherIds;
    for (const auto &[id, u] : w.users) {
        if (w.instCan(u, slug, QStringLiteral("inst.teaching"))) {
            teacherIds.insert(id);
        }
    }
    const int teachers = inst.extraTeachers + static_cast<int>(teacherIds.size());
    int liveWeek = 0;
    QList<const LiveClass *> upcoming;
    for (const auto &[id, l] : w.live) {
        if (l.slug != slug) {
            continue;
        }
        // A class counts as held this week when it is not cancelled and started within the last
        // seven days, up to now; one still running counts too.
        if (l.startsAt >= now - 7 * kDay && l.startsAt <= now && !l.cancelled) {
            ++liveWeek;
        }
        // Upcoming means not cancelled and not yet over, so a class that has started but not run
        // its duration is still listed. For example, one that started 30 minutes ago for 45
        // minutes stays.
        if (!l.cancelled && now < l.startsAt + l.durationMinutes * 60) {
            upcoming.append(&l);
        }
    }
    // Sorting by start time makes the first six taken below the soonest ones.
    std::sort(upcoming.begin(), upcoming.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt < b->startsAt; });
    int openWork = 0;
    int submissions = 0;
    int toMark = 0;
    // Per school assignment, waiting work is handedIn minus marked, summed over the school. Open
    // work counts only assignments that assignmentOpen accepts.
    for (const auto &[id, a] : w.assignments) {
        if (a.slug == slug) {
            openWork += w.assignmentOpen(a) ? 1 : 0;
            submissions += handedIn(a);
            toMark += handedIn(a) - marked(a);
        }
    }
    int tests = 0;
    for (const auto &[id, e] : w.exams) {
        tests += e.slug == slug ? 1 : 0;
    }
    QJsonArray kpis{
        kpi("students", students, QStringLiteral("Students"),
            QStringLiteral("%1 classes").arg(classCount)),
        kpi("teachers", teachers, QStringLiteral("Teachers")),
        kpi("classes", classCount, QStringLiteral("Classes")),
        kpi("attendance", classCount > 0 ? QJsonValue(92.4) : QJsonValue(),
            QStringLiteral("Attendance"), QStringLiteral("Average this week"), QStringLiteral("%")),
        kpi("live", liveWeek, QStringLiteral("Live classes held"), QStringLiteral("Last 7 days")),
        kpi("assignments", openWork, QStringLiteral("Assignments open")),
        kpi("submissions", submissions, QStringLiteral("Work handed in"),
            QStringLiteral("This term")),
        kpi("to_mark", toMark, QStringLiteral("Waiting to be marked")),
        kpi("tests", tests, QStringLiteral("Tests and exams"), QStringLiteral("This term"))};
    QJsonArray classes;
    for (const SchoolClass *cls : classList) {
        classes.append(QJsonObject{{QStringLiteral("name"), cls->name},
                                   {QStringLiteral("class_teacher"), cls->classTeacher},
                                   {QStringLiteral("students"), w.classSize(cls->id)}});
    }
    QJsonArray live;
    // At most six upcoming live classes are sent, each rendered by liveRecord for the requesting
    // user.
    for (qsizetype i = 0; i < upcoming.size() && i < 6; ++i) {
        live.append(w.liveRecord(*upcoming[i], *c.user));
    }
    QJsonArray recent;
    int n = 0;
    // Walks the audit log from its last entry backwards and stops after eight entries of this
    // school. The actor key appears only when an actor is recorded.
    for (qsizetype i = w.audit.size() - 1; i >= 0 && n < 8; --i) {
        const AuditEntry &e = w.audit[i];
        if (e.slug != slug) {
            continue;
        }
        QJsonObject rec{{QStringLiteral("label"), e.label},
                        {QStringLiteral("created_at"), iso(e.createdAt)}};
        if (!e.actor.isEmpty()) {
            rec.insert(QStringLiteral("actor"), e.actor);
        }
        recent.append(rec);
        ++n;
    }
    // The "can" object tells the client whether this user also holds inst.members at the school.
    // The three activity series use salts 1, 2 and 3 with their own ranges.
    QJsonObject data{{QStringLiteral("pending"), false},
                     {QStringLiteral("school"), school},
                     {QStringLiteral("web_url"), webUrl},
                     {QStringLiteral("kpis"), kpis},
                     {QStringLiteral("pending_invites"), classCount > 0 ? 2 : 0},
                     {QStringLiteral("can"),
                      QJsonObject{{QStringLiteral("members"),
                                   w.instCan(*c.user, slug, QStringLiteral("inst.members"))}}},
                     {QStringLiteral("activity"),
                      QJsonObject{{QStringLiteral("submissions"), series(w, slug, 1, 20, 140)},
                                  {QStringLiteral("tests"), series(w, slug, 2, 0, 12)},
                                  {QStringLiteral("live"), series(w, slug, 3, 0, 9)}}},
                     {QStringLiteral("classes"), classes},
                     {QStringLiteral("live"), live},
                     {QStringLiteral("recent"), recent}};
    // Staff attendance, alerts and fees are added only when the school has at least one class;
    // without classes these keys are absent from the answer.
    if (classCount > 0) {
        data.insert(QStringLiteral("staff_attendance"),
                    QJsonObject{{QStringLiteral("clocked_in_today"), teachers - 3},
                                {QStringLiteral("total"), teachers}});
        data.insert(QStringLiteral("open_alerts"), 3);
        QJsonArray byClass;
        qint64 billed = 0;
        qint64 paid = 0;
        for (const SchoolClass *cls : classList) {
            const int size = w.classSize(cls->id);
            // Empty classes are left out of the fee breakdown and add nothing to the totals.
            if (size == 0) {
                continue;
            }
            // Worked example for a class of 20 with id 7: billed is 20 × 185000 = 3700000, paid is
            // 3700000 × 67 / 100 = 2479000, and owing is 20 × 33 / 100 = 6 by integer division.
            // Since id % 35 runs from 0 to 34, the paid share runs from 60 to 94 percent.
            const qint64 b = static_cast<qint64>(size) * 185000;
            const qint64 p = b * (60 + (cls->id % 35)) / 100;
            billed += b;
            paid += p;
            byClass.append(
                QJsonObject{{QStringLiteral("class"), cls->name},
                            {QStringLiteral("paid"), money(p)},
                            {QStringLiteral("billed"), money(b)},
                            {QStringLiteral("owing"), size * (40 - cls->id % 35) / 100}});
        }
        // Students counted only through extraStudents are billed at the same rate and taken as 71
        // percent paid; 10 of them give 1850000 billed and 1313500 paid.
        const qint64 rest = static_cast<qint64>(inst.extraStudents) * 185000;
        billed += rest;
        paid += rest * 71 / 100;
        // percent_collected computes paid × 1000 / billed in integers and then divides by 10.0,
        // keeping one decimal that is cut rather than rounded: 667 paid of 1000 gives 66.7, and
        // nothing billed gives 0. Invoices equal the student count; 250 students give 155 paid in
        // full and 22 overdue.
        data.insert(QStringLiteral("fees"),
                    QJsonObject{{QStringLiteral("term"), inst.term},
                                {QStringLiteral("billed"), money(billed)},
                                {QStringLiteral("paid"), money(paid)},
                                {QStringLiteral("outstanding"), money(billed - paid)},
                                {QStringLiteral("percent_collected"),
                                 num(billed > 0 ? paid * 1000 / billed / 10.0 : 0.0)},
                                {QStringLiteral("invoices"), students},
                                {QStringLiteral("paid_in_full"), students * 62 / 100},
                                {QStringLiteral("overdue"), students * 9 / 100},
                                {QStringLiteral("by_class"), byClass}});
    }
    c.ok(data);
}

// Serves the teaching dashboard of the signed-in teacher across the schools where they hold
// inst.teaching.
void teaching(Ctx &c)
{
    World &w = c.w;
    if (!w.isTeacher(*c.user)) {
        throw HttpError::forbidden(QStringLiteral("Only teachers have a teaching dashboard."));
    }
    const qint64 now = nowSecs();
    QStringList slugs;
    QJsonArray schools;
    // Only memberships that still grant inst.teaching add a slug. Classes and assignments below
    // count only within these schools, so work at a school where the role was withdrawn drops out.
    for (const Membership &m : c.user->memberships) {
        if (w.instCan(*c.user, m.slug, QStringLiteral("inst.teaching"))) {
            slugs.append(m.slug);
            const Institution *inst = w.institution(m.slug);
            schools.append(QJsonObject{{QStringLiteral("name"), inst->name},
                                       {QStringLiteral("slug"), inst->slug}});
        }
    }
    QJsonArray classes;
    int students = 0;
    QSet<int> taught;
    for (const auto &[id, cls] : w.classes) {
        // A class counts when this user is its teacher, and students sums the sizes of those
        // classes.
        if (cls.teacherId == c.user->id && slugs.contains(cls.slug)) {
            taught.insert(id);
            students += w.classSize(id);
            classes.append(QJsonObject{{QStringLiteral("name"), cls.name},
                                       {QStringLiteral("school"), w.institution(cls.slug)->name},
                                       {QStringLiteral("students"), w.classSize(id)}});
        }
    }
    QJsonArray toMark;
    int waitingTotal = 0;
    int open = 0;
    for (const auto &[id, a] : w.assignments) {
        if (a.teacherId != c.user->id || !slugs.contains(a.slug)) {
            continue;
        }
        open += w.assignmentOpen(a) ? 1 : 0;
        const int waiting = handedIn(a) - marked(a);
        // Assignments with nothing waiting are left out of the list but still count as open above.
        if (waiting <= 0) {
            continue;
        }
        waitingTotal += waiting;
        toMark.append(QJsonObject{{QStringLiteral("id"), a.id},
                                  {QStringLiteral("title"), a.title},
                                  {QStringLiteral("class"), w.classes.at(a.classId).name},
                                  {QStringLiteral("school_slug"), a.slug},
                                  {QStringLiteral("submitted"), handedIn(a)},
                                  {QStringLiteral("students"), w.classSize(a.classId)},
                                  {QStringLiteral("waiting"), waiting}});
    }
    QList<const LiveClass *> hosted;
    for (const auto &[id, l] : w.live) {
        // Hosted classes are chosen by host alone, with no check against slugs. They follow the
        // same not-yet-over rule as the school dashboard, and every one is sent, not just six.
        if (l.hostId == c.user->id && !l.cancelled && now < l.startsAt + l.durationMinutes * 60) {
            hosted.append(&l);
        }
    }
    std::sort(hosted.begin(), hosted.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt < b->startsAt; });
    QJsonArray live;
    for (const LiveClass *l : hosted) {
        live.append(w.liveRecord(*l, *c.user));
    }
    QList<const AiDraft *> mine;
    for (const AiDraft &d : w.drafts) {
        if (d.teacherId == c.user->id) {
            mine.append(&d);
        }
    }
    // Drafts are sorted newest first by creation time, and all of this teacher's drafts are sent.
    std::sort(mine.begin(), mine.end(),
              [](const AiDraft *a, const AiDraft *b) { return a->createdAt > b->createdAt; });
    QJsonArray recent;
    for (const AiDraft *d : mine) {
        recent.append(QJsonObject{{QStringLiteral("id"), d->id},
                                  {QStringLiteral("title"), d->title},
                                  {QStringLiteral("kind"), d->kind},
                                  {QStringLiteral("created_at"), iso(d->createdAt)},
                                  {QStringLiteral("reviewed"), d->reviewed}});
    }
    QJsonArray kpis{kpi("classes", static_cast<int>(taught.size()), QStringLiteral("Classes")),
                    kpi("students", students, QStringLiteral("Students")),
                    kpi("to_mark", waitingTotal, QStringLiteral("Waiting to be marked")),
                    kpi("assignments", open, QStringLiteral("Assignments open")),
                    kpi("live", static_cast<int>(hosted.size()), QStringLiteral("Live classes"),
                        QStringLiteral("Coming up"))};
    // AI help is marked available only when the teacher has at least one class in the counted
    // schools.
    c.ok(QJsonObject{
        {QStringLiteral("schools"), schools},
        {QStringLiteral("kpis"), kpis},
        {QStringLiteral("to_mark"), toMark},
        {QStringLiteral("classes"), classes},
        {QStringLiteral("live"), live},
        {QStringLiteral("ai"), QJsonObject{{QStringLiteral("available"), !taught.isEmpty()},
                                           {QStringLiteral("recent"), recent}}}});
}

} // namespace

// Registers the two staff routes, both GET. The dashboard route reads its school from the :slug
// segment.
void addStaffRoutes(Router &r)
{
    r.add("GET", "/schools/:slug/dashboard", Access::User, dashboard);
    r.add("GET", "/teaching", Access::User, teaching);
}

} // namespace korvid::standin
