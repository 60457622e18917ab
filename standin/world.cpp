/*
 * Answers lookup and permission questions over the World's in-memory maps, shapes records into the
 * JSON objects the client reads, and creates audit entries, notifications, stored files and
 * sign-in tokens. Access checks layer upward: membership finds a school, permissionsOf turns its
 * role words into permission words, and instCan adds the school's approval status; isTeacher,
 * classesOf and liveRecord build on instCan. Time-dependent states (live class status, assignment
 * state, expired exam attempts) are worked out against nowSecs when asked rather than stored.
 * settleAttempts is the one step that changes attempts, and runningAttempt runs it before
 * searching. Records created here all draw their ids from the single nextId counter.
 */
#include "world.h"

#include <algorithm>

namespace korvid::standin {

namespace {

// Known role words get fixed display labels; any other role word is passed to spaced instead.
QString roleLabel(const QString &role)
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("inst_student"), QStringLiteral("Student")},
        {QStringLiteral("teacher"), QStringLiteral("Teacher")},
        {QStringLiteral("inst_owner"), QStringLiteral("School owner")},
        {QStringLiteral("inst_admin"), QStringLiteral("School admin")},
        {QStringLiteral("inst_bursar"), QStringLiteral("Bursar")},
    };
    return labels.value(role, spaced(role));
}

// Builds a 48-character hex token from std::random_device rather than the seeded rng, so tokens do
// not repeat between runs that use the same seed. Since 16 divides the device's range, device() %
// 16 picks each digit evenly.
QString randomToken()
{
    static const char hex[] = "0123456789abcdef";
    std::random_device device;
    QString out;
    out.reserve(48);
    for (int i = 0; i < 48; ++i) {
        out.append(QLatin1Char(hex[device() % 16]));
    }
    return out;
}

} // namespace

// rng takes the same seed that is stored in seed, and _seed runs in the body after every member is
// initialised.
World::World(quint32 seed)
    : startedAt(nowSecs())
    , seed(seed)
    , rng(seed)
{
    _seed();
}

// Pre-increments, so with _nextId starting at 100 the first id handed out is 101.
int World::nextId()
{
    return ++_nextId;
}

// Returns the address of the map node itself, so callers edit the stored user; std::map keeps that
// address valid until the entry is erased.
User *World::user(int id)
{
    auto it = users.find(id);
    return it == users.end() ? nullptr : &it->second;
}

// Class names are unique only within a school, so both the slug and the name must match; the scan
// is linear over all classes.
int World::classIdOf(const QString &slug, const QString &name) const
{
    for (const auto &[id, c] : classes) {
        if (c.slug == slug && c.name == name) {
            return id;
        }
    }
    return 0;
}

User *World::userByEmail(const QString &email)
{
    const QString wanted = email.trimmed().toLower();
    if (wanted.isEmpty()) {
        return nullptr;
    }
    for (auto &[id, u] : users) {
        if (u.email.toLower() == wanted) {
            return &u;
        }
    }
    return nullptr;
}

// Linear scan by slug that returns the first match.
Institution *World::institution(const QString &slug)
{
    for (auto &[id, inst] : institutions) {
        if (inst.slug == slug) {
            return &inst;
        }
    }
    return nullptr;
}

Institution *World::institutionById(int id)
{
    auto it = institutions.find(id);
    return it == institutions.end() ? nullptr : &it->second;
}

SchoolClass *World::schoolClass(int id)
{
    auto it = classes.find(id);
    return it == classes.end() ? nullptr : &it->second;
}

// Returns a pointer into u.memberships, which is valid only while that list is unchanged; the
// first membership for the slug wins.
const Membership *World::membership(const User &u, const QString &slug) const
{
    for (const Membership &m : u.memberships) {
        if (m.slug == slug) {
            return &m;
        }
    }
    return nullptr;
}

// Each role adds fixed permissions, and add skips duplicates. For example, roles {inst_owner,
// inst_bursar} give inst.dashboard, inst.members and inst.fees, with the dashboard listed once.
// Unknown roles add nothing.
QStringList World::permissionsOf(const Membership &m) const
{
    QStringList out;
    auto add = [&out](const QString &p) {
        if (!out.contains(p)) {
            out.append(p);
        }
    };
    for (const QString &role : m.roles) {
        if (role == QLatin1String("inst_student")) {
            add(QStringLiteral("inst.learning"));
        } else if (role == QLatin1String("teacher")) {
            add(QStringLiteral("inst.teaching"));
        } else if (role == QLatin1String("inst_owner") || role == QLatin1String("inst_admin")) {
            add(QStringLiteral("inst.dashboard"));
            add(QStringLiteral("inst.members"));
        } else if (role == QLatin1String("inst_bursar")) {
            add(QStringLiteral("inst.dashboard"));
            add(QStringLiteral("inst.fees"));
        }
    }
    return out;
}

// The permission must come from the account's membership at this school. inst.dashboard is then
// granted whatever the school's status is, so staff of a pending or rejected school still reach
// their dashboard. Every other permission also needs the school to be "approved", and a slug with
// no institution gives false.
bool World::instCan(const User &u, const QString &slug, const QString &permission) const
{
    const Membership *m = membership(u, slug);
    if (m == nullptr || !permissionsOf(*m).contains(permission)) {
        return false;
    }
    if (permission == QLatin1String("inst.dashboard")) {
        return true;
    }
    for (const auto &[id, inst] : institutions) {
        if (inst.slug == slug) {
            return inst.status == QLatin1String("approved");
        }
    }
    return false;
}

bool World::canPlatform(const User &u, const QString &permission) const
{
    return u.platformPermissions.contains(permission);
}

// Needs both the guardian permission and the child's id in the guardian's own children list.
bool World::isGuardianOf(const User &guardian, int childId) const
{
    return guardian.personalPermissions.contains(QStringLiteral("guardian.children")) &&
           guardian.children.contains(childId);
}

// True as soon as any membership grants inst.teaching at an approved school.
bool World::isTeacher(const User &u) const
{
    for (const Membership &m : u.memberships) {
        if (instCan(u, m.slug, QStringLiteral("inst.teaching"))) {
            return true;
        }
    }
    return false;
}

// A membership counts only if it names a class and grants inst.learning, which means the school is
// approved. Each class with that slug and name is then added.
QList<int> World::classesOf(const User &u) const
{
    QList<int> out;
    for (const Membership &m : u.memberships) {
        if (m.className.isEmpty() || !instCan(u, m.slug, QStringLiteral("inst.learning"))) {
            continue;
        }
        for (const auto &[id, c] : classes) {
            if (c.slug == m.slug && c.name == m.className) {
                out.append(id);
            }
        }
    }
    return out;
}

// Checks the inst_student role directly rather than through instCan, so the list does not depend
// on the school's approval. An unknown class id gives an empty list; every user is scanned.
QList<int> World::studentsOf(int classId) const
{
    QList<int> out;
    auto it = classes.find(classId);
    if (it == classes.end()) {
        return out;
    }
    for (const auto &[id, u] : users) {
        const Membership *m = membership(u, it->second.slug);
        if (m != nullptr && m->roles.contains(QStringLiteral("inst_student")) &&
            m->className == it->second.name) {
            out.append(id);
        }
    }
    return out;
}

// Adds the non-demo headcount to the demo students found by studentsOf. For example, extraStudents
// 28 plus 2 demo learners gives 30; an unknown class gives 0.
int World::classSize(int classId) const
{
    auto it = classes.find(classId);
    return it == classes.end()
               ? 0
               : it->second.extraStudents + static_cast<int>(studentsOf(classId).size());
}

// Memberships whose school is not in institutions are left out. The inner loop does not stop at a
// match, so the last institution with the slug is used. Roles appear three ways: raw words,
// display labels and derived permissions.
QJsonObject World::userRecord(const User &u, const Token *token) const
{
    QJsonArray insts;
    for (const Membership &m : u.memberships) {
        const Institution *inst = nullptr;
        for (const auto &[id, i] : institutions) {
            if (i.slug == m.slug) {
                inst = &i;
            }
        }
        if (inst == nullptr) {
            continue;
        }
        QStringList roleNames;
        for (const QString &r : m.roles) {
            roleNames.append(roleLabel(r));
        }
        QJsonObject rec{{QStringLiteral("id"), inst->id},
                        {QStringLiteral("type"), inst->type},
                        {QStringLiteral("status"), inst->status},
                        {QStringLiteral("slug"), inst->slug},
                        {QStringLiteral("name"), inst->name},
                        {QStringLiteral("roles"), strings(m.roles)},
                        {QStringLiteral("role_names"), strings(roleNames)},
                        {QStringLiteral("permissions"), strings(permissionsOf(m))}};
        if (!m.className.isEmpty()) {
            rec.insert(QStringLiteral("class"), m.className);
        }
        insts.append(rec);
    }
    // Only a token opened on a child profile by a guardian has openedBy set, so acting marks a
    // guardian viewing as the child.
    const bool acting = token != nullptr && token->openedBy != 0;
    QJsonObject rec{{QStringLiteral("id"), u.id},
                    {QStringLiteral("name"), u.name},
                    {QStringLiteral("email"), u.email},
                    {QStringLiteral("account_type"), u.accountType},
                    {QStringLiteral("roles"), strings(u.roles)},
                    {QStringLiteral("platform_permissions"), strings(u.platformPermissions)},
                    {QStringLiteral("personal_permissions"), strings(u.personalPermissions)},
                    {QStringLiteral("institutions"), insts},
                    {QStringLiteral("unread_notifications"), unreadCount(u.id)},
                    {QStringLiteral("acting_child_profile"), acting},
                    {QStringLiteral("mfa_enabled"), u.mfa},
                    {QStringLiteral("email_verified"), u.emailVerified},
                    {QStringLiteral("created_at"), iso(u.createdAt)}};
    // The guardian fields are added only when acting, and are JSON null if the guardian's id is no
    // longer in users.
    if (acting) {
        auto g = users.find(token->openedBy);
        rec.insert(QStringLiteral("guardian_name"),
                   g == users.end() ? QJsonValue() : QJsonValue(g->second.name));
        rec.insert(QStringLiteral("guardian_email"),
                   g == users.end() ? QJsonValue() : QJsonValue(g->second.email));
    }
    return rec;
}

// cancelled overrides the clock. With startsAt 1000 and 45 minutes, the class is scheduled before
// 1000, live from 1000 through 3699, and ended from 3700.
QString World::liveStatus(const LiveClass &l) const
{
    if (l.cancelled) {
        return QStringLiteral("cancelled");
    }
    const qint64 now = nowSecs();
    if (now < l.startsAt) {
        return QStringLiteral("scheduled");
    }
    if (now < l.startsAt + l.durationMinutes * 60) {
        return QStringLiteral("live");
    }
    return QStringLiteral("ended");
}

// The host is always a member. Others count only when the class exists, either as a student of it
// or as holder of inst.dashboard at the school. Joining is allowed while live, or while scheduled
// with at most 900 seconds to go: a start 600 s away allows it, 1200 s away does not.
QJsonObject World::liveRecord(const LiveClass &l, const User &viewer) const
{
    const QString status = liveStatus(l);
    auto cls = classes.find(l.classId);
    auto host = users.find(l.hostId);
    bool member = l.hostId == viewer.id;
    if (!member && cls != classes.end()) {
        member = studentsOf(l.classId).contains(viewer.id) ||
                 instCan(viewer, l.slug, QStringLiteral("inst.dashboard"));
    }
    const bool soon = status == QLatin1String("scheduled") && l.startsAt - nowSecs() <= 15 * 60;
    const bool canJoin = member && (status == QLatin1String("live") || soon);
    return {{QStringLiteral("id"), l.id},
            {QStringLiteral("school_slug"), l.slug},
            {QStringLiteral("title"), l.title},
            {QStringLiteral("starts_at"), iso(l.startsAt)},
            {QStringLiteral("duration_minutes"), l.durationMinutes},
            {QStringLiteral("class"), cls == classes.end() ? QString() : cls->second.name},
            {QStringLiteral("host"), host == users.end() ? QString() : host->second.name},
            {QStringLiteral("status"), status},
            {QStringLiteral("can_join"), canJoin}};
}

// Unknown ids give an empty object. size is the stored byte count, and the url path uses the file
// name as passed through safeFileName.
QJsonObject World::fileRecord(int fileId) const
{
    auto it = files.find(fileId);
    if (it == files.end()) {
        return {};
    }
    const StoredFile &f = it->second;
    return {{QStringLiteral("id"), f.id},
            {QStringLiteral("name"), f.name},
            {QStringLiteral("size"), static_cast<qint64>(f.bytes.size())},
            {QStringLiteral("url"),
             QStringLiteral("/api/v1/files/%1/%2").arg(f.id).arg(safeFileName(f.name))}};
}

// Entries written by record with no actor have actorId 0 and an empty name, so they carry no
// "actor" key at all.
QJsonObject World::auditRecord(const AuditEntry &e) const
{
    QJsonObject rec{{QStringLiteral("id"), e.id},
                    {QStringLiteral("label"), e.label},
                    {QStringLiteral("target_type"), e.targetType},
                    {QStringLiteral("target_id"), e.targetId},
                    {QStringLiteral("created_at"), iso(e.createdAt)}};
    if (e.actorId != 0 || !e.actor.isEmpty()) {
        rec.insert(QStringLiteral("actor"), e.actor);
    }
    return rec;
}

QJsonObject World::notificationRecord(const Notification &n) const
{
    return {{QStringLiteral("id"), n.id},
            {QStringLiteral("title"), n.title},
            {QStringLiteral("body"), n.body},
            {QStringLiteral("read"), n.read},
            {QStringLiteral("created_at"), iso(n.createdAt)},
            {QStringLiteral("link"), n.link}};
}

// Linear count over every notification of every user.
int World::unreadCount(int userId) const
{
    int n = 0;
    for (const auto &[id, note] : notifications) {
        if (note.userId == userId && !note.read) {
            ++n;
        }
    }
    return n;
}

// A closed assignment is never open. Otherwise it is open when it has no due date, the time is not
// past the due date, or late work is allowed.
bool World::assignmentOpen(const Assignment &a) const
{
    if (a.closed) {
        return false;
    }
    return !a.dueAt || nowSecs() <= *a.dueAt || a.allowLate;
}

// A hand-in outranks every deadline state. "graded" needs both the marked flag and a score, so a
// marked hand-in without a score still shows as handed in (or late). Without a hand-in, a closed
// assignment reads "missing" only once it is past due. Being past due while open gives "missing"
// either way, labelled "Overdue" when late work is allowed and "Missed" otherwise.
std::pair<QString, QString> World::assignmentState(const Assignment &a, int learnerId) const
{
    auto sub = a.submissions.find(learnerId);
    if (sub != a.submissions.end()) {
        if (sub->second.marked && sub->second.score) {
            return {QStringLiteral("graded"), QStringLiteral("Marked")};
        }
        if (sub->second.late) {
            return {QStringLiteral("late"), QStringLiteral("Handed in late")};
        }
        return {QStringLiteral("submitted"), QStringLiteral("Handed in")};
    }
    const bool past = a.dueAt && nowSecs() > *a.dueAt;
    if (a.closed) {
        return past ? std::pair{QStringLiteral("missing"), QStringLiteral("Missed")}
                    : std::pair{QStringLiteral("closed"), QStringLiteral("Closed")};
    }
    if (past) {
        return a.allowLate ? std::pair{QStringLiteral("missing"), QStringLiteral("Overdue")}
                           : std::pair{QStringLiteral("missing"), QStringLiteral("Missed")};
    }
    return {QStringLiteral("due"), QStringLiteral("To do")};
}

// Both "pending" and "info_requested" still wait for a decision; any other status does not.
bool awaitingDecision(const QString &status)
{
    return status == QLatin1String("pending") || status == QLatin1String("info_requested");
}

// An unsubmitted attempt is closed once kHandInGraceSecs have passed its deadline, and its
// submittedAt is set to the deadline, not the settling time. With deadline 1000 it auto-submits
// from 1005, recording 1000.
void World::settleAttempts()
{
    const qint64 now = nowSecs();
    for (auto &[id, at] : attempts) {
        if (!at.submitted && now >= at.deadline + kHandInGraceSecs) {
            at.submitted = true;
            at.autoSubmitted = true;
            at.submittedAt = at.deadline;
        }
    }
}

// Settles first so that an attempt past its deadline and grace is never returned as running; the
// first unsubmitted attempt for the exam and user wins.
Attempt *World::runningAttempt(int examId, int userId)
{
    settleAttempts();
    for (auto &[id, at] : attempts) {
        if (at.examId == examId && at.userId == userId && !at.submitted) {
            return &at;
        }
    }
    return nullptr;
}

// Being const, this does not settle, so attempts reflect the last settle; running and finished
// attempts are both included, ordered by attempt id.
QList<const Attempt *> World::attemptsOf(int examId, int userId) const
{
    QList<const Attempt *> out;
    for (const auto &[id, at] : attempts) {
        if (at.examId == examId && at.userId == userId) {
            out.append(&at);
        }
    }
    return out;
}

int World::examMaxScore(const Exam &e) const
{
    int total = 0;
    for (const Question &q : e.questions) {
        total += q.marks;
    }
    return total;
}

// Written answers add the teacher's essayMarks once essayMarked is set, and a question with no
// mark counts 0. Before marking, only a non-blank answer sets waiting. Multiple choice scores only
// on an exact set match: with correct {1,3}, choosing {1} earns nothing. Single and true/false
// answers must be JSON numbers. Other types match trimmed text against the accepted answers
// ignoring case, counting once; blank text never scores.
double World::attemptScore(const Attempt &at, const Exam &e, bool *waiting) const
{
    double score = 0;
    bool pending = false;
    for (const Question &q : e.questions) {
        const QJsonValue a = at.answers.value(q.id);
        if (q.type == QLatin1String("essay")) {
            if (at.essayMarked) {
                score += at.essayMarks.value(q.id);
            } else if (!a.toString().trimmed().isEmpty()) {
                pending = true;
            }
            continue;
        }
        if (q.type == QLatin1String("multiple")) {
            QSet<int> chosen;
            for (const QJsonValue &v : a.toArray()) {
                chosen.insert(v.toInt());
            }
            if (!chosen.isEmpty() && chosen == q.correct) {
                score += q.marks;
            }
        } else if (q.type == QLatin1String("single") || q.type == QLatin1String("true_false")) {
            if (a.isDouble() && q.correct.contains(a.toInt())) {
                score += q.marks;
            }
        } else {
            const QString given = a.toString().trimmed();
            for (const QString &acc : q.accepted) {
                if (!given.isEmpty() && given.compare(acc, Qt::CaseInsensitive) == 0) {
                    score += q.marks;
                    break;
                }
            }
        }
    }
    if (waiting != nullptr) {
        *waiting = pending;
    }
    return score;
}

// With no actor, actorId is 0 and the name is empty, which marks a system entry. The returned
// reference points into audit and holds only until that list next changes.
AuditEntry &World::record(const QString &label, const User *actor, const QString &targetType,
                          int targetId, const QString &slug)
{
    AuditEntry e;
    e.id = nextId();
    e.label = label;
    e.actorId = actor != nullptr ? actor->id : 0;
    e.actor = actor != nullptr ? actor->name : QString();
    e.targetType = targetType;
    e.targetId = targetId;
    e.slug = slug;
    e.createdAt = nowSecs();
    audit.append(e);
    return audit.last();
}

// The notification starts unread, so it counts in unreadCount until something sets read.
void World::notify(int userId, const QString &title, const QString &body, const QString &link)
{
    Notification n;
    n.id = nextId();
    n.userId = userId;
    n.title = title;
    n.body = body;
    n.link = link;
    n.createdAt = nowSecs();
    notifications[n.id] = n;
}

// Only the name, content type, bytes and time are set here; type, readers, schoolSlug and
// platformPermission stay at their defaults until the caller fills them in through files[id].
int World::storeFile(const QString &name, const QString &contentType, const QByteArray &bytes,
                     qint64 uploadedAt)
{
    StoredFile f;
    f.id = nextId();
    f.name = name;
    f.contentType = contentType;
    f.bytes = bytes;
    f.uploadedAt = uploadedAt;
    files[f.id] = f;
    return f.id;
}

// Builds a one-page PDF by hand. escape backslash-escapes parentheses and backslashes and turns
// every non-ASCII character into '?'. The title is set at 18 pt at y 760, and each line at 11 pt
// starting from y 730, 16 points lower each time, with no wrapping.
QByteArray World::makePdf(const QString &title, const QStringList &lines)
{
    auto escape = [](const QString &text) {
        QByteArray out;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == '(' || u == ')' || u == '\\') {
                out.append('\\');
            }
            out.append(u < 128 ? static_cast<char>(u) : '?');
        }
        return out;
    };
    QByteArray stream = "BT /F1 18 Tf 72 760 Td (" + escape(title) + ") Tj ET\n";
    int y = 730;
    for (const QString &line : lines) {
        stream += "BT /F1 11 Tf 72 " + QByteArray::number(y) + " Td (" + escape(line) + ") Tj ET\n";
        y -= 16;
    }
    // Objects are numbered 1 to 5 by their position in this list, and the "2 0 R", "4 0 R" and "5
    // 0 R" references rely on that order. /Length is the stream's byte count.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream + "endstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    // Each object's byte offset is recorded just before it is written, because the xref table must
    // point to exactly where each "N 0 obj" begins.
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        offsets.append(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the required free entry, so /Size is the object count plus one (6). Each entry is
    // a 10-digit zero-padded offset and comes to the fixed 20 bytes per line.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype off : offsets) {
        pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Each token gets its own SignIn record, linked by signInId, with signed-in and last-used times
// both set to now. The returned reference lives in the tokens map and stays valid until that token
// is erased.
Token &World::issueToken(int userId, const QString &platform, const QString &device,
                         const QString &appVersion, bool mfaPending)
{
    SignIn s;
    s.id = nextId();
    s.userId = userId;
    s.platform = platform;
    s.deviceName = device;
    s.appVersion = appVersion;
    s.signedInAt = nowSecs();
    s.lastUsedAt = s.signedInAt;
    signIns[s.id] = s;
    Token t;
    t.value = randomToken();
    t.userId = userId;
    t.signInId = s.id;
    t.mfaPending = mfaPending;
    tokens[t.value] = t;
    return tokens[t.value];
}

// Removes the user's own tokens and also any child-profile tokens they opened as guardian. erase
// returns the next iterator, which keeps the loop valid. Sign-ins are matched by userId only.
void World::revokeUser(int userId)
{
    for (auto it = tokens.begin(); it != tokens.end();) {
        if (it->second.userId == userId || it->second.openedBy == userId) {
            it = tokens.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = signIns.begin(); it != signIns.end();) {
        if (it->second.userId == userId) {
            it = signIns.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace korvid::standin
