// Platform administration: the overview, registration review and decisions, accounts with
// suspension, and the audit log.
#include "access.h"

#include <QDateTime>
#include <cmath>

namespace korvid::standin {

namespace {

// Page sizes for the three paged lists: registrations, accounts and the audit log. Each list
// passes its size to both slice() and meta(), so the items sent and the page count reported agree.
constexpr int kReviewPage = 8;
constexpr int kUserPage = 20;
constexpr int kAuditPage = 25;

// Case-insensitive substring test used by every search filter. An empty q would match any text, so
// each caller checks q.isEmpty() before using it.
bool contains(const QString &text, const QString &q)
{
    return text.contains(q, Qt::CaseInsensitive);
}

// Paging metadata. pages rounds up and is never below 1, so an empty list still reports one page:
// total 0 gives 1, and total 17 at 8 per page gives (17 + 7) / 8 = 3. page is echoed as given and
// is not checked against pages.
QJsonObject meta(int page, int total, int perPage)
{
    const int pages = std::max(1, (total + perPage - 1) / perPage);
    return {{QStringLiteral("page"), page},
            {QStringLiteral("pages"), pages},
            {QStringLiteral("total"), total},
            {QStringLiteral("per_page"), perPage}};
}

// Returns one page, counting pages from 1. The cast to qsizetype comes before the multiplication,
// so a large page number cannot overflow int. Page 2 at 8 per page is mid(8, 8), items 8 to 15,
// and a page past the end gives an empty list.
template <typename T> QList<T> slice(const QList<T> &all, int page, int perPage)
{
    return all.mid(static_cast<qsizetype>(page - 1) * perPage, perPage);
}

// Learner count of a school: its extraStudents plus the classSize() of every class whose slug
// matches the school's. Each call walks all classes in the world.
int schoolStudents(const World &w, const Institution &inst)
{
    int n = inst.extraStudents;
    for (const auto &[id, cls] : w.classes) {
        if (cls.slug == inst.slug) {
            n += w.classSize(id);
        }
    }
    return n;
}

// Makes a repeatable change badge from the salt alone, not from data. pct = 3 + (salt * 7) % 19
// lies between 3 and 21, and the direction is down only when salt % 4 is 1. Salt 1 gives 3 + 7 =
// 10 and down, so "−10%". Salt 2 gives 3 + 14 = 17 and up, "+17%". Salt 5 gives 3 + 16 = 19 and
// down.
QJsonObject changeOf(int salt)
{
    const int pct = 3 + (salt * 7) % 19;
    const bool up = salt % 4 != 1;
    return {{QStringLiteral("dir"), up ? QStringLiteral("up") : QStringLiteral("down")},
            {QStringLiteral("text"), QStringLiteral("%1%2%").arg(up ? "+" : "−").arg(pct)}};
}

// Builds the admin dashboard for the range in ?range=, or 30d when it is absent. Counts of users,
// schools and educators come from the world. The headline totals add those counts to fixed
// baselines, the per-period figures are per-day rates times the range's days, and the sign-up
// chart comes from a random generator seeded by the world seed and the range.
void overview(Ctx &c)
{
    c.requirePlatform("admin.dashboard");
    World &w = c.w;
    const QString range = c.hasQuery("range") ? c.query("range") : QStringLiteral("30d");
    const Members ranges{{QStringLiteral("today"), QStringLiteral("Today")},
                         {QStringLiteral("7d"), QStringLiteral("7 days")},
                         {QStringLiteral("30d"), QStringLiteral("30 days")},
                         {QStringLiteral("90d"), QStringLiteral("90 days")},
                         {QStringLiteral("12m"), QStringLiteral("12 months")}};
    QString label;
    // Looks up the label for the requested key. Every label here is non-empty, so an empty label
    // after the loop means the key is unknown, and the request is refused.
    for (const auto &[key, value] : ranges) {
        if (key == range) {
            label = value.toString();
        }
    }
    if (label.isEmpty()) {
        throw HttpError::badRequest(QStringLiteral("Unknown range."));
    }
    // Day count of each range. 12m is the only key left for the last branch, so it gets 365.
    const int days = range == QLatin1String("today") ? 1
                     : range == QLatin1String("7d")  ? 7
                     : range == QLatin1String("30d") ? 30
                     : range == QLatin1String("90d") ? 90
                                                     : 365;
    QMap<QString, int> byType;
    int suspended = 0;
    // One pass over all users counts accounts per accountType and the suspended accounts. The kpis
    // and the mix below read byType with value(), so an absent type counts 0.
    for (const auto &[id, u] : w.users) {
        byType[u.accountType] += 1;
        suspended += u.status == QLatin1String("suspended") ? 1 : 0;
    }
    int approvedSchools = 0;
    int waitingInst = 0;
    for (const auto &[id, inst] : w.institutions) {
        approvedSchools += inst.status == QLatin1String("approved") ? 1 : 0;
        waitingInst += awaitingDecision(inst.status) ? 1 : 0;
    }
    int approvedPros = 0;
    int waitingPros = 0;
    for (const auto &[id, p] : w.professionals) {
        approvedPros += p.status == QLatin1String("approved") ? 1 : 0;
        waitingPros += awaitingDecision(p.status) ? 1 : 0;
    }
    // Per-day rate times the range's days, rounded to the nearest integer: 41.3 a day gives 1239
    // for 30d and 41 for today.
    auto scaled = [days](double perDay) {
        return static_cast<qint64>(std::llround(perDay * days));
    };
    // One headline card. total is inserted after construction so that an absent total becomes JSON
    // null rather than being dropped; the tests and live cards rely on that.
    auto card = [](const char *key, const char *label, std::optional<qint64> total, qint64 fresh,
                   int salt) {
        QJsonObject rec{{QStringLiteral("key"), QLatin1String(key)},
                        {QStringLiteral("label"), QLatin1String(label)},
                        {QStringLiteral("new"), fresh},
                        {QStringLiteral("change"), changeOf(salt)}};
        rec.insert(QStringLiteral("total"),
                   total ? QJsonValue(*total) : QJsonValue(QJsonValue::Null));
        return rec;
    };
    const QJsonArray kpis{
        card("students", "Learners", 12480 + byType.value(QStringLiteral("learner")), scaled(41.3),
             1),
        card("schools", "Schools", 310 + approvedSchools, scaled(0.9), 2),
        card("teachers", "Teachers", 2150 + byType.value(QStringLiteral("institution_staff")),
             scaled(6.2), 3),
        card("guardians", "Parents and guardians", 8870 + byType.value(QStringLiteral("guardian")),
             scaled(28.7), 4),
        card("professionals", "Independent educators", 140 + approvedPros, scaled(0.6), 5),
        card("cbt", "Tests taken", std::nullopt, scaled(130.4), 6),
        card("live", "Live classes held", std::nullopt, scaled(55.1), 7)};

    // Seeded with w.seed plus the hash of the range key, so the same seed and range give the same
    // chart on every request, and different ranges get different series.
    std::mt19937 rng(w.seed + static_cast<quint32>(qHash(range)));
    QJsonArray signups;
    const QDateTime now = QDateTime::currentDateTime();
    // Appends one chart point. Its n is low plus rng() modulo the width of [low, high], so it lies
    // between both bounds inclusive.
    auto point = [&rng, &signups](const QString &label, const QString &longLabel, int low,
                                  int high) {
        signups.append(
            QJsonObject{{QStringLiteral("label"), label},
                        {QStringLiteral("n"),
                         low + static_cast<int>(rng() % static_cast<quint32>(high - low + 1))},
                        {QStringLiteral("long"), longLabel}});
    };
    // The chart shape follows the range. Today gives 8 three-hour buckets labelled 00 to 21, the
    // last spanning "21:00 to 24:00". 7d and 30d give one point per day, ending with today. 90d
    // gives 13 weekly points reaching 12 weeks back. 12m gives 12 monthly points ending with this
    // month. Each loop counts down, so the points run oldest first.
    if (days == 1) {
        for (int h = 0; h < 24; h += 3) {
            point(QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0')),
                  QStringLiteral("%1:00 to %2:00")
                      .arg(h, 2, 10, QLatin1Char('0'))
                      .arg(h + 3, 2, 10, QLatin1Char('0')),
                  2, 14);
        }
    } else if (days <= 30) {
        for (int i = days - 1; i >= 0; --i) {
            const QDateTime d = now.addDays(-i);
            point(d.toString(QStringLiteral("d")), d.toString(QStringLiteral("ddd d MMM")), 18, 70);
        }
    } else if (days == 90) {
        for (int i = 12; i >= 0; --i) {
            const QDateTime d = now.addDays(-7 * i);
            point(d.toString(QStringLiteral("d MMM")),
                  QStringLiteral("Week of ") + d.toString(QStringLiteral("d MMM yyyy")), 150, 420);
        }
    } else {
        for (int i = 11; i >= 0; --i) {
            const QDateTime d = now.addMonths(-i);
            point(d.toString(QStringLiteral("MMM")), d.toString(QStringLiteral("MMMM yyyy")), 700,
                  1900);
        }
    }
    // Share of accounts by kind, using the same baselines as the kpi cards. Platform staff has no
    // baseline, so that entry shows real accounts only.
    const QJsonArray mix{
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Learners")},
                    {QStringLiteral("n"), 12480 + byType.value(QStringLiteral("learner"))}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Parents and guardians")},
                    {QStringLiteral("n"), 8870 + byType.value(QStringLiteral("guardian"))}},
        QJsonObject{
            {QStringLiteral("label"), QStringLiteral("School staff")},
            {QStringLiteral("n"), 2150 + byType.value(QStringLiteral("institution_staff"))}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Children (parent-managed)")},
                    {QStringLiteral("n"), 3120 + byType.value(QStringLiteral("managed_child"))}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("Independent educators")},
                    {QStringLiteral("n"), 140 + byType.value(QStringLiteral("professional"))}},
        QJsonObject{{QStringLiteral("label"), QStringLiteral("KORVID staff")},
                    {QStringLiteral("n"), byType.value(QStringLiteral("platform_staff"))}}};
    auto feature = [](const char *label, const char *note, bool isMoney, qint64 now,
                      const QString &text, int salt) {
        return QJsonObject{{QStringLiteral("label"), QLatin1String(label)},
                           {QStringLiteral("note"), QLatin1String(note)},
                           {QStringLiteral("money"), isMoney},
                           {QStringLiteral("now"), now},
                           {QStringLiteral("now_text"), text},
                           {QStringLiteral("change"), changeOf(salt)}};
    };
    // A fixed US English locale groups digits the same way on any host: for 30d, scaled(1420) =
    // 42600 is written "42,600".
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    auto count = [&english](qint64 n) { return english.toString(n); };
    // Each feature carries a numeric now and its text. The fees entry sets money to true and now
    // to 0, and takes its text from the "text" member of money()'s result for the scaled amount.
    const QJsonArray features{
        feature("Assignments handed in", "Work handed in by learners through KORVID.", false,
                scaled(1420), count(scaled(1420)), 11),
        feature("Tests taken", "Timed tests and exams finished by learners.", false, scaled(130),
                count(scaled(130)), 12),
        feature("Live classes held", "Live lessons that started on time.", false, scaled(55),
                count(scaled(55)), 13),
        feature("Attendance marked", "Class registers marked by teachers.", false, scaled(610),
                count(scaled(610)), 14),
        feature("AI drafts made", "Notes, quizzes and plans made with the assistant.", false,
                scaled(38), count(scaled(38)), 15),
        feature("Fees recorded", "School fees recorded as paid.", true, 0,
                money(scaled(1607000)).value(QStringLiteral("text")).toString(), 16)};

    // A review item, with its creation time kept beside the JSON so the queue can be sorted by
    // number.
    struct Waiting {
        qint64 at;
        QJsonObject rec;
    };
    QList<Waiting> queue;
    for (const auto &[id, inst] : w.institutions) {
        if (awaitingDecision(inst.status)) {
            queue.append({inst.createdAt,
                          {{QStringLiteral("id"), id},
                           {QStringLiteral("kind"), QStringLiteral("institution")},
                           {QStringLiteral("name"), inst.name},
                           {QStringLiteral("sub"), inst.type},
                           {QStringLiteral("created_at"), iso(inst.createdAt)},
                           {QStringLiteral("status"), inst.status}}});
        }
    }
    for (const auto &[id, p] : w.professionals) {
        if (awaitingDecision(p.status)) {
            queue.append({p.createdAt,
                          {{QStringLiteral("id"), id},
                           {QStringLiteral("kind"), QStringLiteral("professional")},
                           {QStringLiteral("name"), p.name},
                           {QStringLiteral("sub"), QStringLiteral("professional")},
                           {QStringLiteral("created_at"), iso(p.createdAt)},
                           {QStringLiteral("status"), p.status}}});
        }
    }
    // Institutions and educators awaiting a decision are merged and sorted oldest first, and only
    // the first six are sent. std::sort is not stable, so items with equal createdAt may come in
    // either order.
    std::sort(queue.begin(), queue.end(),
              [](const Waiting &a, const Waiting &b) { return a.at < b.at; });
    QJsonArray reviewQueue;
    for (qsizetype i = 0; i < queue.size() && i < 6; ++i) {
        reviewQueue.append(queue[i].rec);
    }
    QJsonArray recent;
    // Walks w.audit from its end and stops after 8 records.
    for (qsizetype i = w.audit.size() - 1; i >= 0 && recent.size() < 8; --i) {
        recent.append(w.auditRecord(w.audit[i]));
    }
    // The "queue" counts cover all waiting items, not just the six in review_queue. "can" reports
    // whether the signed-in user holds the institution review and user view permissions.
    c.ok(QJsonObject{
        {QStringLiteral("range"),
         QJsonObject{{QStringLiteral("key"), range}, {QStringLiteral("label"), label}}},
        {QStringLiteral("ranges"), ordered(ranges)},
        {QStringLiteral("kpis"), kpis},
        {QStringLiteral("attendance"),
         QJsonObject{{QStringLiteral("percent"), 91.4}, {QStringLiteral("marked"), scaled(1830)}}},
        {QStringLiteral("queue"), QJsonObject{{QStringLiteral("institutions"), waitingInst},
                                              {QStringLiteral("professionals"), waitingPros},
                                              {QStringLiteral("suspended"), suspended}}},
        {QStringLiteral("can"),
         QJsonObject{{QStringLiteral("institutions"),
                      w.canPlatform(*c.user, QStringLiteral("admin.institutions.review"))},
                     {QStringLiteral("users"),
                      w.canPlatform(*c.user, QStringLiteral("admin.users.view"))}}},
        {QStringLiteral("signups"), signups},
        {QStringLiteral("mix"), mix},
        {QStringLiteral("features"), features},
        {QStringLiteral("review_queue"), reviewQueue},
        {QStringLiteral("recent"), recent}});
}

// Every status a registration filter may name besides "all". registrations() also uses these as
// the keys of its counts, each starting at 0.
const QStringList kStatuses{QStringLiteral("pending"), QStringLiteral("info_requested"),
                            QStringLiteral("approved"), QStringLiteral("rejected"),
                            QStringLiteral("suspended")};

// Decisions allowed from a status. The awaitingDecision test runs first, so it wins over the two
// exact matches. A status that passes none of the three tests gets an empty list, and decide()
// then refuses every decision for it.
QStringList choicesFor(const QString &status)
{
    if (awaitingDecision(status)) {
        return {QStringLiteral("approve"), QStringLiteral("request_info"),
                QStringLiteral("reject")};
    }
    if (status == QLatin1String("approved")) {
        return {QStringLiteral("suspend")};
    }
    if (status == QLatin1String("suspended")) {
        return {QStringLiteral("reactivate")};
    }
    return {};
}

// Institutions and professionals need separate review permissions; every registration route calls
// this first.
void requireReview(Ctx &c, bool institutions)
{
    c.requirePlatform(institutions ? "admin.institutions.review" : "admin.professionals.review");
}

// Lists institution or professional registrations. The filters are checked before any work, and a
// bad one is a 400. status must be "all" or one of kStatuses, with pending as the default. type
// must be empty, school or cbt_organisation. The search text is trimmed and cut to 100 characters.
void registrations(Ctx &c, bool institutions)
{
    requireReview(c, institutions);
    World &w = c.w;
    const QString status = c.hasQuery("status") ? c.query("status") : QStringLiteral("pending");
    if (status != QLatin1String("all") && !kStatuses.contains(status)) {
        throw HttpError::badRequest(QStringLiteral("Unknown status."));
    }
    const QString type = c.query("type");
    if (!type.isEmpty() && type != QLatin1String("school") &&
        type != QLatin1String("cbt_organisation")) {
        throw HttpError::badRequest(QStringLiteral("Unknown type."));
    }
    const QString q = c.query("q").trimmed().left(100);
    const int page = c.page();
    struct Row {
        qint64 at;
        QString status;
        QJsonObject rec;
    };
    QList<Row> rows;
    if (institutions) {
        for (const auto &[id, inst] : w.institutions) {
            // type applies to institutions only. q matches name, state, representative or lga,
            // ignoring case.
            if ((!type.isEmpty() && inst.type != type) ||
                (!q.isEmpty() && !contains(inst.name, q) && !contains(inst.state, q) &&
                 !contains(inst.representative, q) && !contains(inst.lga, q))) {
                continue;
            }
            // Teachers are extraTeachers plus each user that instCan() grants inst.teaching at
            // this school. This checks every user for every institution listed.
            int teachers = inst.extraTeachers;
            for (const auto &[uid, u] : w.users) {
                teachers += w.instCan(u, inst.slug, QStringLiteral("inst.teaching")) ? 1 : 0;
            }
            rows.append({inst.createdAt,
                         inst.status,
                         {{QStringLiteral("id"), id},
                          {QStringLiteral("name"), inst.name},
                          {QStringLiteral("status"), inst.status},
                          {QStringLiteral("created_at"), iso(inst.createdAt)},
                          {QStringLiteral("type"), inst.type},
                          {QStringLiteral("state"), inst.state},
                          {QStringLiteral("representative"), inst.representative},
                          {QStringLiteral("students"), schoolStudents(w, inst)},
                          {QStringLiteral("teachers"), teachers}}});
        }
    } else {
        for (const auto &[id, p] : w.professionals) {
            if (!q.isEmpty() && !contains(p.name, q) && !contains(p.email, q) &&
                !contains(p.expertise, q)) {
                continue;
            }
            rows.append({p.createdAt,
                         p.status,
                         {{QStringLiteral("id"), id},
                          {QStringLiteral("name"), p.name},
                          {QStringLiteral("status"), p.status},
                          {QStringLiteral("created_at"), iso(p.createdAt)},
                          {QStringLiteral("email"), p.email},
                          {QStringLiteral("expertise"), p.expertise}}});
        }
    }
    // Counts are taken after the type and search filters but before the status filter, so they
    // show how many of each status the current search finds, whichever status is chosen. A status
    // outside kStatuses still gets its own key.
    QJsonObject counts;
    for (const QString &s : kStatuses) {
        counts.insert(s, 0);
    }
    for (const Row &r : rows) {
        counts.insert(r.status, counts.value(r.status).toInt() + 1);
    }
    QList<Row> shown;
    for (const Row &r : rows) {
        if (status == QLatin1String("all") || r.status == status) {
            shown.append(r);
        }
    }
    // Waiting statuses list the oldest first, so the longest-waiting come on top; every other
    // filter lists the newest first.
    const bool oldestFirst = awaitingDecision(status);
    std::sort(shown.begin(), shown.end(), [oldestFirst](const Row &a, const Row &b) {
        return oldestFirst ? a.at < b.at : a.at > b.at;
    });
    QJsonArray data;
    for (const Row &r : slice(shown, page, kReviewPage)) {
        data.append(r.rec);
    }
    // The total is the status-filtered list, not all rows, so paging matches data while counts
    // covers every status.
    QJsonObject m = meta(page, static_cast<int>(shown.size()), kReviewPage);
    m.insert(QStringLiteral("counts"), counts);
    c.okWith(data, m);
}

// Who decided, when and why. It returns an empty object when there is no decision, though both
// callers insert it only when one exists.
QJsonObject decisionRecord(const std::optional<Institution::Decision> &d)
{
    if (!d) {
        return {};
    }
    return {{QStringLiteral("by"), d->by},
            {QStringLiteral("at"), iso(d->at)},
            {QStringLiteral("reason"), d->reason}};
}

// Full record of one registration, used by the detail route and after each decision. Throws 404
// when the id is not in the chosen map. The applicant's name and e-mail are empty when createdBy
// names no user.
QJsonObject registrationRecord(World &w, bool institutions, int id)
{
    QList<int> docs;
    QString targetType;
    QJsonObject rec;
    if (institutions) {
        auto it = w.institutions.find(id);
        if (it == w.institutions.end()) {
            throw HttpError::notFound(QStringLiteral("registration"));
        }
        const Institution &i = it->second;
        const User *owner = w.user(i.createdBy);
        docs = i.documents;
        targetType = QStringLiteral("institution");
        rec = {{QStringLiteral("id"), i.id},
               {QStringLiteral("slug"), i.slug},
               {QStringLiteral("name"), i.name},
               {QStringLiteral("status"), i.status},
               {QStringLiteral("created_at"), iso(i.createdAt)},
               {QStringLiteral("type"), i.type},
               {QStringLiteral("category"), i.category},
               {QStringLiteral("address"), i.address},
               {QStringLiteral("lga"), i.lga},
               {QStringLiteral("state"), i.state},
               {QStringLiteral("contact_email"), i.contactEmail},
               {QStringLiteral("contact_phone"), i.contactPhone},
               {QStringLiteral("registration_number"), i.registrationNumber},
               {QStringLiteral("representative"), i.representative},
               {QStringLiteral("position"), i.position},
               {QStringLiteral("created_by"), owner != nullptr ? owner->name : QString()},
               {QStringLiteral("created_by_email"), owner != nullptr ? owner->email : QString()},
               {QStringLiteral("choices"), strings(choicesFor(i.status))}};
        if (i.decision) {
            rec.insert(QStringLiteral("decision"), decisionRecord(i.decision));
        }
    } else {
        auto it = w.professionals.find(id);
        if (it == w.professionals.end()) {
            throw HttpError::notFound(QStringLiteral("registration"));
        }
        const Professional &p = it->second;
        docs = p.documents;
        targetType = QStringLiteral("professional");
        rec = {{QStringLiteral("id"), p.id},
               {QStringLiteral("name"), p.name},
               {QStringLiteral("status"), p.status},
               {QStringLiteral("created_at"), iso(p.createdAt)},
               {QStringLiteral("email"), p.email},
               {QStringLiteral("headline"), p.headline},
               {QStringLiteral("expertise"), p.expertise},
               {QStringLiteral("bio"), p.bio},
               {QStringLiteral("phone"), p.phone},
               {QStringLiteral("joined_at"), iso(p.joinedAt)},
               {QStringLiteral("choices"), strings(choicesFor(p.status))}};
        if (p.decision) {
            rec.insert(QStringLiteral("decision"), decisionRecord(p.decision));
        }
    }
    // Document ids with no entry in w.files are skipped, so a missing file shortens the list
    // instead of failing the request.
    QJsonArray documents;
    for (int fileId : docs) {
        auto f = w.files.find(fileId);
        if (f == w.files.end()) {
            continue;
        }
        QJsonObject d = w.fileRecord(fileId);
        d.insert(QStringLiteral("type"), f->second.type);
        d.insert(QStringLiteral("uploaded_at"), iso(f->second.uploadedAt));
        documents.append(d);
    }
    QJsonArray history;
    // Every audit entry about this registration, matched by target type and id, newest first and
    // with no cap.
    for (qsizetype i = w.audit.size() - 1; i >= 0; --i) {
        const AuditEntry &e = w.audit[i];
        if (e.targetType == targetType && e.targetId == id) {
            history.append(w.auditRecord(e));
        }
    }
    rec.insert(QStringLiteral("documents"), documents);
    rec.insert(QStringLiteral("history"), history);
    return rec;
}

// Applies a review decision. The order of checks matters: permission, then existence, then the
// body, then whether the decision fits the current status, then the reason. Nothing is changed,
// recorded or notified until all of them pass.
void decide(Ctx &c, bool institutions)
{
    requireReview(c, institutions);
    const int id = c.id("id");
    World &w = c.w;
    // Called only for its 404, so the at() lookups below cannot throw for a missing id.
    registrationRecord(w, institutions, id); // 404 when unknown
    const QJsonObject body = c.json();
    const QString decision = c.field(body, "decision").trimmed();
    const QString reason = c.field(body, "reason").trimmed();
    // status and slot point into the map entry, so one path serves both kinds. Nothing is inserted
    // into either map while they are in use, so they stay valid. slug stays empty for
    // professionals.
    QString *status = nullptr;
    std::optional<Institution::Decision> *slot = nullptr;
    QString name;
    int applicant = 0;
    QString slug;
    if (institutions) {
        Institution &i = w.institutions.at(id);
        status = &i.status;
        slot = &i.decision;
        name = i.name;
        applicant = i.createdBy;
        slug = i.slug;
    } else {
        Professional &p = w.professionals.at(id);
        status = &p.status;
        slot = &p.decision;
        name = p.name;
        applicant = p.userId;
    }
    // This also catches unknown or empty decisions, which get a refusal rather than a field error.
    if (!choicesFor(*status).contains(decision)) {
        throw HttpError::refused(QStringLiteral("not_allowed"),
                                 QStringLiteral("That decision does not apply to this application "
                                                "now."));
    }
    // request_info, reject and suspend need a reason of at least 10 characters after trimming;
    // approve and reactivate may have none. The 2000-character limit applies to every decision.
    const bool needsReason =
        decision != QLatin1String("approve") && decision != QLatin1String("reactivate");
    if (needsReason && reason.size() < 10) {
        throw HttpError::invalid({{QStringLiteral("reason"),
                                   QStringLiteral("Write a reason of at least 10 characters.")}},
                                 QStringLiteral("Write a reason of at least 10 characters."));
    }
    if (reason.size() > 2000) {
        throw HttpError::invalid({{QStringLiteral("reason"),
                                   QStringLiteral("Keep the reason under 2,000 characters.")}});
    }
    // Keyed by the five decisions that choicesFor() can offer, so value() finds an entry once the
    // check above has passed. reactivate leads back to approved.
    static const QMap<QString, QString> next{
        {QStringLiteral("approve"), QStringLiteral("approved")},
        {QStringLiteral("request_info"), QStringLiteral("info_requested")},
        {QStringLiteral("reject"), QStringLiteral("rejected")},
        {QStringLiteral("suspend"), QStringLiteral("suspended")},
        {QStringLiteral("reactivate"), QStringLiteral("approved")}};
    static const QMap<QString, QString> verbs{
        {QStringLiteral("approve"), QStringLiteral("Approved %1")},
        {QStringLiteral("request_info"), QStringLiteral("Asked %1 for more information")},
        {QStringLiteral("reject"), QStringLiteral("Rejected %1")},
        {QStringLiteral("suspend"), QStringLiteral("Suspended %1")},
        {QStringLiteral("reactivate"), QStringLiteral("Reactivated %1")}};
    static const QMap<QString, QString> told{
        {QStringLiteral("approve"), QStringLiteral("Your application has been approved")},
        {QStringLiteral("request_info"), QStringLiteral("KORVID needs more information")},
        {QStringLiteral("reject"), QStringLiteral("Your application was not approved")},
        {QStringLiteral("suspend"), QStringLiteral("Your registration has been suspended")},
        {QStringLiteral("reactivate"), QStringLiteral("Your registration is active again")}};
    *status = next.value(decision);
    *slot = Institution::Decision{c.user->name, nowSecs(), reason};
    // The audit label puts the applicant's name after the verb. The notification body is the
    // reason, or the name when no reason was given. It links professionals to /dashboard and
    // institutions to their manage page.
    w.record(verbs.value(decision).arg(name), c.user,
             institutions ? QStringLiteral("institution") : QStringLiteral("professional"), id,
             slug);
    w.notify(applicant, told.value(decision), reason.isEmpty() ? name : reason,
             institutions ? QStringLiteral("/i/%1/manage").arg(slug)
                          : QStringLiteral("/dashboard"));
    // Returns the record rebuilt after the change, so status, choices, decision and history are
    // current.
    c.ok(registrationRecord(w, institutions, id));
}

// Display name of a role; roles missing from the table fall back to spaced(role).
QString roleName(const QString &role)
{
    static const QMap<QString, QString> names{
        {QStringLiteral("super_admin"), QStringLiteral("Super administrator")},
        {QStringLiteral("support_admin"), QStringLiteral("Support")},
        {QStringLiteral("verification_officer"), QStringLiteral("Verification officer")},
        {QStringLiteral("inst_owner"), QStringLiteral("School owner")},
        {QStringLiteral("inst_admin"), QStringLiteral("School admin")},
        {QStringLiteral("inst_bursar"), QStringLiteral("Bursar")},
        {QStringLiteral("inst_student"), QStringLiteral("Student")},
        {QStringLiteral("teacher"), QStringLiteral("Teacher")},
        {QStringLiteral("guardian"), QStringLiteral("Parent")},
        {QStringLiteral("learner"), QStringLiteral("Learner")},
        {QStringLiteral("professional"), QStringLiteral("Independent educator")}};
    return names.value(role, spaced(role));
}

// Account types the users list may be filtered by; any other type is a 400.
const QStringList kAccountTypes{
    QStringLiteral("learner"),       QStringLiteral("guardian"),
    QStringLiteral("professional"),  QStringLiteral("institution_staff"),
    QStringLiteral("managed_child"), QStringLiteral("platform_staff")};

// Fields shared by the list and the detail record. last_login_at is omitted, not null, for an
// account that never signed in.
QJsonObject accountSummary(const User &u)
{
    QJsonObject rec{{QStringLiteral("id"), u.id},
                    {QStringLiteral("name"), u.name},
                    {QStringLiteral("email"), u.email},
                    {QStringLiteral("account_type"), u.accountType},
                    {QStringLiteral("status"), u.status}};
    if (u.lastLoginAt) {
        rec.insert(QStringLiteral("last_login_at"), iso(*u.lastLoginAt));
    }
    return rec;
}

// Searches accounts by type, by status (active or suspended only) and by text in the name or
// e-mail, then pages 20 at a time. found holds pointers into c.w.users, which nothing changes
// before the response is built.
void users(Ctx &c)
{
    c.requirePlatform("admin.users.view");
    const QString q = c.query("q").trimmed().left(100);
    const QString type = c.query("type");
    const QString status = c.query("status");
    if (!type.isEmpty() && !kAccountTypes.contains(type)) {
        throw HttpError::badRequest(QStringLiteral("Unknown account type."));
    }
    if (!status.isEmpty() && status != QLatin1String("active") &&
        status != QLatin1String("suspended")) {
        throw HttpError::badRequest(QStringLiteral("Unknown status."));
    }
    const int page = c.page();
    QList<const User *> found;
    for (const auto &[id, u] : c.w.users) {
        if ((!type.isEmpty() && u.accountType != type) ||
            (!status.isEmpty() && u.status != status) ||
            (!q.isEmpty() && !contains(u.name, q) && !contains(u.email, q))) {
            continue;
        }
        found.append(&u);
    }
    QJsonArray data;
    for (const User *u : slice(found, page, kUserPage)) {
        data.append(accountSummary(*u));
    }
    c.okWith(data, meta(page, static_cast<int>(found.size()), kUserPage));
}

QJsonObject accountRecord(World &w, const User &viewer, const User &u)
{
    QJsonObject rec = accountSummary(u);
    int devices = 0;
    for (const auto &[id, s] : w.signIns) {
        // app_devices counts this user's sign-ins whose platform is anything other than web.
        devices += s.userId == u.id && s.platform != QLatin1String("web") ? 1 : 0;
    }
    QJsonArray roles;
    // Account-wide roles are listed with no institution. The four institution roles are skipped
    // here because each membership lists its own. scope is platform for platform_staff accounts
    // and personal otherwise.
    for (const QString &role : u.roles) {
        if (role == QLatin1String("inst_student") || role == QLatin1String("inst_owner") ||
            role == QLatin1String("teacher") || role == QLatin1String("inst_bursar")) {
            continue; // listed with their institution below
        }
        const bool platform = u.accountType == QLatin1String("platform_staff");
        roles.append(QJsonObject{{QStringLiteral("name"), roleName(role)},
                                 {QStringLiteral("institution"), QString()},
                                 {QStringLiteral("scope"), platform ? QStringLiteral("platform")
                                                                    : QStringLiteral("personal")}});
    }
    for (const Membership &m : u.memberships) {
        // When the membership's school is not found, its slug stands in for the name.
        const Institution *inst = w.institution(m.slug);
        for (const QString &role : m.roles) {
            roles.append(
                QJsonObject{{QStringLiteral("name"), roleName(role)},
                            {QStringLiteral("institution"), inst != nullptr ? inst->name : m.slug},
                            {QStringLiteral("scope"), QStringLiteral("institution")}});
        }
    }
    QJsonArray history;
    // Up to 30 audit entries, newest first, where the user either acted or was the target.
    for (qsizetype i = w.audit.size() - 1; i >= 0 && history.size() < 30; --i) {
        const AuditEntry &e = w.audit[i];
        if (e.actorId == u.id || (e.targetType == QLatin1String("user") && e.targetId == u.id)) {
            history.append(w.auditRecord(e));
        }
    }
    // Mirrors setStatus()'s refusals: it needs the suspend permission, and the account must not be
    // the viewer's own or a super administrator's. It does not depend on the current status, so it
    // also covers reactivating.
    const bool canSuspend = w.canPlatform(viewer, QStringLiteral("admin.users.suspend")) &&
                            viewer.id != u.id && !u.roles.contains(QStringLiteral("super_admin"));
    rec.insert(QStringLiteral("can_suspend"), canSuspend);
    rec.insert(QStringLiteral("created_at"), iso(u.createdAt));
    rec.insert(QStringLiteral("mfa"), u.mfa);
    rec.insert(QStringLiteral("email_verified"), u.emailVerified);
    rec.insert(QStringLiteral("app_devices"), devices);
    rec.insert(QStringLiteral("suspended_reason"), u.suspendedReason);
    rec.insert(QStringLiteral("roles"), roles);
    rec.insert(QStringLiteral("history"), history);
    // children is sent only for accounts that hold the guardian.children permission.
    if (u.personalPermissions.contains(QStringLiteral("guardian.children"))) {
        rec.insert(QStringLiteral("children"), static_cast<int>(u.children.size()));
    }
    return rec;
}

// Resolves the :id account. The view permission is checked before the lookup, so a caller without
// it cannot learn whether an id exists.
User &targetUser(Ctx &c)
{
    c.requirePlatform("admin.users.view");
    User *u = c.w.user(c.id("id"));
    if (u == nullptr) {
        throw HttpError::notFound(QStringLiteral("account"));
    }
    return *u;
}

// Suspends or reactivates an account. Both permissions are checked: view through targetUser(),
// then suspend. An attempt on one's own account or on a super administrator is refused before the
// action is read.
void setStatus(Ctx &c)
{
    User &u = targetUser(c);
    c.requirePlatform("admin.users.suspend");
    const QJsonObject body = c.json();
    const QString action = c.field(body, "action").trimmed();
    const QString reason = c.field(body, "reason").trimmed();
    if (u.id == c.user->id) {
        throw HttpError::refused(QStringLiteral("not_allowed"),
                                 QStringLiteral("You cannot change the status of your own "
                                                "account."));
    }
    if (u.roles.contains(QStringLiteral("super_admin"))) {
        throw HttpError::forbidden(QStringLiteral("A super administrator cannot be suspended."));
    }
    if (action == QLatin1String("suspend")) {
        if (u.status == QLatin1String("suspended")) {
            throw HttpError::refused(QStringLiteral("not_allowed"),
                                     QStringLiteral("This account is already suspended."));
        }
        // A suspension needs a reason of at least 10 characters. Longer reasons are cut to 2000
        // characters rather than refused, unlike in decide().
        if (reason.size() < 10) {
            throw HttpError::invalid(
                {{QStringLiteral("reason"), QStringLiteral("Write a reason of at least 10 "
                                                           "characters.")}},
                QStringLiteral("Write a reason of at least 10 characters."));
        }
        u.status = QStringLiteral("suspended");
        u.suspendedReason = reason.left(2000);
        c.w.revokeUser(u.id);
        c.w.record(QStringLiteral("Suspended the account of %1").arg(u.name), c.user,
                   QStringLiteral("user"), u.id);
    } else if (action == QLatin1String("reactivate")) {
        if (u.status != QLatin1String("suspended")) {
            throw HttpError::refused(QStringLiteral("not_allowed"),
                                     QStringLiteral("This account is not suspended."));
        }
        // Reactivating needs no reason and clears the stored one; only suspension calls
        // revokeUser().
        u.status = QStringLiteral("active");
        u.suspendedReason.clear();
        c.w.record(QStringLiteral("Reactivated the account of %1").arg(u.name), c.user,
                   QStringLiteral("user"), u.id);
    } else {
        // Any other action, including an empty one, is a field error on action.
        throw HttpError::invalid(
            {{QStringLiteral("action"), QStringLiteral("Choose suspend or reactivate.")}});
    }
    c.ok(accountRecord(c.w, *c.user, u));
}

// Searches the whole audit log, newest first, by label, actor or spaced target type, 25 per page.
void auditLog(Ctx &c)
{
    c.requirePlatform("admin.audit.view");
    const QString q = c.query("q").trimmed().left(100);
    const int page = c.page();
    QList<const AuditEntry *> found;
    for (qsizetype i = c.w.audit.size() - 1; i >= 0; --i) {
        const AuditEntry &e = c.w.audit[i];
        if (q.isEmpty() || contains(e.label, q) || contains(e.actor, q) ||
            contains(spaced(e.targetType), q)) {
            found.append(&e);
        }
    }
    QJsonArray data;
    for (const AuditEntry *e : slice(found, page, kAuditPage)) {
        data.append(c.w.auditRecord(*e));
    }
    c.okWith(data, meta(page, static_cast<int>(found.size()), kAuditPage));
}

} // namespace

// Every route is registered with Access::User only; each handler checks its own platform
// permission. The loop adds the list, detail and decide routes once for institutions and once for
// professionals, and each lambda keeps its own copy of inst.
void addAdminRoutes(Router &r)
{
    r.add("GET", "/admin/overview", Access::User, overview);
    for (const bool inst : {true, false}) {
        const char *list = inst ? "/admin/institutions" : "/admin/professionals";
        const char *one = inst ? "/admin/institutions/:id" : "/admin/professionals/:id";
        const char *dec =
            inst ? "/admin/institutions/:id/decide" : "/admin/professionals/:id/decide";
        r.add("GET", list, Access::User, [inst](Ctx &c) { registrations(c, inst); });
        r.add("GET", one, Access::User, [inst](Ctx &c) {
            requireReview(c, inst);
            c.ok(registrationRecord(c.w, inst, c.id("id")));
        });
        r.add("POST", dec, Access::User, [inst](Ctx &c) { decide(c, inst); });
    }
    r.add("GET", "/admin/users", Access::User, users);
    r.add("GET", "/admin/users/:id", Access::User, [](Ctx &c) {
        const User &u = targetUser(c);
        c.ok(accountRecord(c.w, *c.user, u));
    });
    r.add("POST", "/admin/users/:id/status", Access::User, setStatus);
    r.add("GET", "/admin/audit", Access::User, auditLog);
}

} // namespace korvid::standin
