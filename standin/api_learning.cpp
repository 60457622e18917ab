// The learner's home page, assignments and hand-ins, and attachment downloads.
#include "access.h"

#include <algorithm>

namespace korvid::standin {

// Not-found comes before any permission check, so an unknown slug and a school the user cannot
// learn at give different errors.
Institution &knownSchool(Ctx &c, const QString &slug)
{
    Institution *inst = c.w.institution(slug);
    if (inst == nullptr) {
        throw HttpError::notFound(QStringLiteral("school"));
    }
    return *inst;
}

// Needs the "inst.learning" permission at that school; the institution is returned so callers can
// use its name, though some call it only for the throw.
Institution &learningSchool(Ctx &c, const QString &slug)
{
    Institution &inst = knownSchool(c, slug);
    if (!c.w.instCan(*c.user, slug, QStringLiteral("inst.learning"))) {
        throw HttpError::forbidden(QStringLiteral("You are not a learner at %1.").arg(inst.name));
    }
    return inst;
}

// Narrows the user's classes to those belonging to one school. Uses classes.at, so every id
// returned by classesOf must exist in the classes map.
QList<int> learnerClassesIn(Ctx &c, const QString &slug)
{
    QList<int> out;
    for (int id : c.w.classesOf(*c.user)) {
        if (c.w.classes.at(id).slug == slug) {
            out.append(id);
        }
    }
    return out;
}

namespace {

// Assembles one learner's hand-in for the response. can_change follows the same two conditions
// under which submit refuses a change: the assignment must be open and the work unmarked.
QJsonObject submissionRecord(const World &w, const Assignment &a, const Submission &s)
{
    QJsonArray files;
    for (int id : s.files) {
        files.append(w.fileRecord(id));
    }
    QJsonObject rec{{QStringLiteral("submitted_at"), iso(s.submittedAt)},
                    {QStringLiteral("late"), s.late},
                    {QStringLiteral("revision"), s.revision},
                    {QStringLiteral("marked"), s.marked},
                    {QStringLiteral("body"), s.body},
                    {QStringLiteral("files"), files},
                    {QStringLiteral("feedback"), s.feedback},
                    {QStringLiteral("can_change"), w.assignmentOpen(a) && !s.marked}};
    if (s.marked && s.score) {
        rec.insert(QStringLiteral("score"), *s.score);
    }
    return rec;
}

// Builds the list-level view of an assignment for one learner. The state and label come from
// World::assignmentState, and max_score is sent as JSON null when the assignment has none. A
// missing class gives an empty name rather than an error.
QJsonObject assignmentSummary(const World &w, const Assignment &a, int learnerId)
{
    const auto [state, label] = w.assignmentState(a, learnerId);
    auto cls = w.classes.find(a.classId);
    QJsonObject rec{
        {QStringLiteral("id"), a.id},
        {QStringLiteral("title"), a.title},
        {QStringLiteral("class"), cls == w.classes.end() ? QString() : cls->second.name},
        {QStringLiteral("subject"), a.subject},
        {QStringLiteral("state"), state},
        {QStringLiteral("state_label"), label},
        {QStringLiteral("max_score"),
         a.maxScore ? QJsonValue(*a.maxScore) : QJsonValue(QJsonValue::Null)}};
    if (a.dueAt) {
        rec.insert(QStringLiteral("due_at"), iso(*a.dueAt));
    }
    auto sub = a.submissions.find(learnerId);
    if (sub != a.submissions.end() && sub->second.marked && sub->second.score) {
        rec.insert(QStringLiteral("score"), *sub->second.score);
    }
    return rec;
}

// Resolves the assignment in the path for the current learner. A missing id, an assignment at
// another school and one in a class the learner is not in all give the same not-found.
Assignment &learnerAssignment(Ctx &c)
{
    const QString slug = c.segment("slug");
    // Called only for its checks; the institution it returns is not needed here.
    learningSchool(c, slug);
    auto it = c.w.assignments.find(c.id("id"));
    if (it == c.w.assignments.end() || it->second.slug != slug ||
        !learnerClassesIn(c, slug).contains(it->second.classId)) {
        throw HttpError::notFound(QStringLiteral("assignment"));
    }
    return it->second;
}

void assignments(Ctx &c)
{
    const QString slug = c.segment("slug");
    learningSchool(c, slug);
    const QList<int> mine = learnerClassesIn(c, slug);
    QList<const Assignment *> list;
    for (const auto &[id, a] : c.w.assignments) {
        if (a.slug == slug && mine.contains(a.classId)) {
            list.append(&a);
        }
    }
    const qint64 far = std::numeric_limits<qint64>::max();
    // Work in state "due" comes before everything else. Among due work, the earliest deadline
    // comes first and undated work comes last. Everything else is ordered by latest deadline
    // first, with undated work first. The comparator calls assignmentState twice on every
    // comparison.
    std::sort(list.begin(), list.end(), [&](const Assignment *a, const Assignment *b) {
        const bool todoA = c.w.assignmentState(*a, c.user->id).first == QLatin1String("due");
        const bool todoB = c.w.assignmentState(*b, c.user->id).first == QLatin1String("due");
        if (todoA != todoB) {
            return todoA;
        }
        const qint64 da = a->dueAt.value_or(far);
        const qint64 db = b->dueAt.value_or(far);
        return todoA ? da < db : da > db;
    });
    QJsonArray out;
    for (const Assignment *a : list) {
        out.append(assignmentSummary(c.w, *a, c.user->id));
    }
    c.ok(out);
}

// Extends the summary with the fields shown on the assignment's own page. "status" reflects only
// the closed flag, while "open" comes from assignmentOpen, so the two can differ, for example open
// status but past the deadline.
QJsonObject assignmentDetail(const World &w, const Assignment &a, int learnerId)
{
    QJsonObject rec = assignmentSummary(w, a, learnerId);
    QJsonArray files;
    for (int id : a.files) {
        files.append(w.fileRecord(id));
    }
    auto teacher = w.users.find(a.teacherId);
    auto sub = a.submissions.find(learnerId);
    rec.insert(QStringLiteral("instructions"), a.instructions);
    rec.insert(QStringLiteral("allow_late"), a.allowLate);
    rec.insert(QStringLiteral("open"), w.assignmentOpen(a));
    rec.insert(QStringLiteral("status"),
               a.closed ? QStringLiteral("closed") : QStringLiteral("open"));
    rec.insert(QStringLiteral("files"), files);
    rec.insert(QStringLiteral("submission_type"), a.submissionType);
    rec.insert(QStringLiteral("teacher"),
               teacher == w.users.end() ? QString() : teacher->second.name);
    // JSON null means the learner has not handed anything in yet.
    rec.insert(QStringLiteral("submission"), sub == a.submissions.end()
                                                 ? QJsonValue(QJsonValue::Null)
                                                 : QJsonValue(submissionRecord(w, a, sub->second)));
    return rec;
}

// Handles a first hand-in or a change to an existing one. The order of checks is: access and
// assignment lookup, multipart form, assignment still open, work not yet marked. Field problems
// are then gathered into one object and thrown together, and nothing is stored or changed unless
// all of them pass.
void submit(Ctx &c)
{
    Assignment &a = learnerAssignment(c);
    if (!c.req.is_multipart_form_data()) {
        throw HttpError::badRequest(QStringLiteral("Hand-ins are sent as a multipart form."));
    }
    World &w = c.w;
    if (!w.assignmentOpen(a)) {
        throw HttpError::refused(QStringLiteral("closed"),
                                 a.closed ? QStringLiteral("Your teacher has closed this "
                                                           "assignment.")
                                          : QStringLiteral("The deadline has passed and late "
                                                           "work is not accepted."));
    }
    auto existing = a.submissions.find(c.user->id);
    const bool resubmitted = existing != a.submissions.end();
    if (resubmitted && existing->second.marked) {
        throw HttpError::refused(QStringLiteral("marked"),
                                 QStringLiteral("Your teacher has already marked this work, so it "
                                                "cannot be changed."));
    }
    const QString body = c.field({}, "body");
    QJsonObject fields;
    // QString size counts UTF-16 code units, so characters outside the basic plane count twice
    // toward the 20,000 limit.
    if (body.size() > 20000) {
        fields.insert(QStringLiteral("body"),
                      QStringLiteral("Keep your answer under 20,000 characters."));
    }
    QList<int> kept = resubmitted ? existing->second.files : QList<int>();
    // Reads remove_file[0], remove_file[1] and so on, and stops at the first missing index: with
    // parts 0 and 2 only, part 2 is never read. A value that is not an integer, or not among the
    // files still kept, records an error and stops the loop.
    for (int k = 0;; ++k) {
        const std::string key = "remove_file[" + std::to_string(k) + "]";
        auto part = c.req.files.find(key);
        if (part == c.req.files.end()) {
            break;
        }
        bool ok = false;
        const int id = qs(part->second.content).trimmed().toInt(&ok);
        if (!ok || !kept.contains(id)) {
            fields.insert(QStringLiteral("work"),
                          QStringLiteral("One of the files to remove is not part of your "
                                         "hand-in."));
            break;
        }
        kept.removeAll(id);
    }
    QList<std::pair<QString, QByteArray>> added;
    const auto range = c.req.files.equal_range("work[]");
    for (auto it = range.first; it != range.second; ++it) {
        // Keeps only the last path component after either separator, trimmed and cut to 120
        // characters: "C:\docs\essay.pdf" becomes "essay.pdf".
        const QString name = qs(it->second.filename)
                                 .section(QLatin1Char('/'), -1)
                                 .section(QLatin1Char('\\'), -1)
                                 .trimmed()
                                 .left(120);
        if (name.isEmpty()) {
            fields.insert(QStringLiteral("work"), QStringLiteral("Every file needs a name."));
        } else if (it->second.content.size() > static_cast<size_t>(kMaxUploadBytes)) {
            fields.insert(QStringLiteral("work"),
                          QStringLiteral("%1 is larger than 10 MB.").arg(name));
        } else {
            added.append({name, QByteArray::fromStdString(it->second.content)});
        }
    }
    // The limit of ten counts kept and new files together, so a hand-in that already has eight
    // files can take at most two more.
    if (kept.size() + added.size() > 10) {
        fields.insert(QStringLiteral("work"), QStringLiteral("Hand in at most 10 files."));
    }
    const bool hasText = !body.trimmed().isEmpty();
    const bool hasFiles = !kept.isEmpty() || !added.isEmpty();
    // A "text" hand-in needs text and a "file" hand-in needs a file. Because the chain falls
    // through, every type, including these two, still needs at least one of the two.
    if (a.submissionType == QLatin1String("text") && !hasText) {
        fields.insert(QStringLiteral("body"),
                      QStringLiteral("Write your answer before handing in."));
    } else if (a.submissionType == QLatin1String("file") && !hasFiles) {
        fields.insert(QStringLiteral("work"), QStringLiteral("Add at least one file."));
    } else if (!hasText && !hasFiles) {
        fields.insert(QStringLiteral("body"), QStringLiteral("Write an answer or add a file."));
    }
    if (!fields.isEmpty()) {
        throw HttpError::invalid(fields);
    }
    const qint64 now = nowSecs();
    // Starts from the existing submission so any fields not reset below carry over. A change
    // resets the marking, score and feedback and raises the revision: 1 for the first hand-in,
    // then 2, 3 and so on.
    Submission s = resubmitted ? existing->second : Submission{};
    s.revision = resubmitted ? s.revision + 1 : 1;
    s.submittedAt = now;
    // Lateness is judged at this moment, so a change made after the deadline marks the whole
    // hand-in late even if the first version was on time.
    s.late = a.dueAt && now > *a.dueAt;
    s.body = body;
    s.marked = false;
    s.score.reset();
    s.feedback.clear();
    // Removed ids are only dropped from this list; this handler does not delete them from World
    // files.
    s.files = kept;
    for (const auto &[name, bytes] : added) {
        // The extension is the text after the last dot, lowercased. A name without a dot yields
        // the whole name as the extension, so "README" falls through to the octet-stream type.
        const QString ext = name.section(QLatin1Char('.'), -1).toLower();
        const QString type = ext == QLatin1String("pdf") ? QStringLiteral("application/pdf")
                             : ext == QLatin1String("txt")
                                 ? QStringLiteral("text/plain")
                                 : QStringLiteral("application/octet-stream");
        const int id = w.storeFile(name, type, bytes, now);
        // These readers are what let the learner, the guardian and the teacher open the file
        // through downloadFile.
        w.files[id].readers = {c.user->id, c.user->guardianId, a.teacherId};
        s.files.append(id);
    }
    a.submissions[c.user->id] = s;
    w.record(resubmitted ? QStringLiteral("Changed the hand-in of %1").arg(a.title)
                         : QStringLiteral("Handed in %1").arg(a.title),
             c.user, QStringLiteral("assignment"), a.id, a.slug);
    w.notify(a.teacherId, QStringLiteral("New hand-in: %1").arg(a.title),
             QStringLiteral("%1 handed in work%2.")
                 .arg(c.user->name, s.late ? QStringLiteral(" late") : QString()),
             QStringLiteral("/i/%1/assignments/%2").arg(a.slug).arg(a.id));
    c.ok(QJsonObject{{QStringLiteral("late"), s.late},
                     {QStringLiteral("resubmitted"), resubmitted},
                     {QStringLiteral("submission"), submissionRecord(w, a, s)}});
}

// Gathers the signed-in user's dashboard in one response, with a separate pass over each World
// collection.
void home(Ctx &c)
{
    World &w = c.w;
    const User &u = *c.user;
    const qint64 now = nowSecs();
    QJsonArray enrolments;
    for (const Membership &m : u.memberships) {
        const Institution *inst = w.institution(m.slug);
        // Only memberships at a known school, with a class name, where the user may learn are
        // shown as enrolments.
        if (inst != nullptr && !m.className.isEmpty() &&
            w.instCan(u, m.slug, QStringLiteral("inst.learning"))) {
            enrolments.append(QJsonObject{{QStringLiteral("class"), m.className},
                                          {QStringLiteral("school"), inst->name},
                                          {QStringLiteral("school_slug"), m.slug}});
        }
    }
    const QList<int> mine = w.classesOf(u);
    QList<const Assignment *> due;
    for (const auto &[id, a] : w.assignments) {
        if (!mine.contains(a.classId)) {
            continue;
        }
        const auto [state, label] = w.assignmentState(a, u.id);
        // "missing" work is still listed while assignmentOpen allows a late hand-in.
        if (state == QLatin1String("due") ||
            (state == QLatin1String("missing") && w.assignmentOpen(a))) {
            due.append(&a);
        }
    }
    const qint64 far = std::numeric_limits<qint64>::max();
    std::sort(due.begin(), due.end(), [far](const Assignment *a, const Assignment *b) {
        // Earliest deadline first; undated work sorts last.
        return a->dueAt.value_or(far) < b->dueAt.value_or(far);
    });
    QJsonArray dueOut;
    for (const Assignment *a : due) {
        QJsonObject rec{{QStringLiteral("id"), a->id},
                        {QStringLiteral("title"), a->title},
                        {QStringLiteral("class"), w.classes.at(a->classId).name},
                        {QStringLiteral("school_slug"), a->slug}};
        if (a->dueAt) {
            rec.insert(QStringLiteral("due_at"), iso(*a->dueAt));
        }
        dueOut.append(rec);
    }
    QList<const LiveClass *> upcoming;
    for (const auto &[id, l] : w.live) {
        if (mine.contains(l.classId) && !l.cancelled && now < l.startsAt + l.durationMinutes * 60) {
            upcoming.append(&l);
        }
    }
    std::sort(upcoming.begin(), upcoming.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt < b->startsAt; });
    QJsonArray liveOut;
    for (const LiveClass *l : upcoming) {
        liveOut.append(w.liveRecord(*l, u));
    }
    QJsonArray missed;
    for (const auto &[id, a] : w.absences) {
        if (a.userId == u.id && a.reason.isEmpty() && (!a.replyBy || now < *a.replyBy)) {
            QJsonObject rec{{QStringLiteral("id"), a.id},
                            {QStringLiteral("class_title"), a.classTitle},
                            {QStringLiteral("missed_at"), iso(a.missedAt)}};
            if (a.replyBy) {
                rec.insert(QStringLiteral("reply_by"), iso(*a.replyBy));
            }
            missed.append(rec);
        }
    }
    QJsonArray children;
    // Same guardian rule as the children route, so a token with a non-zero openedBy sees an empty
    // list rather than an error.
    if (c.token->openedBy == 0 &&
        u.personalPermissions.contains(QStringLiteral("guardian.children"))) {
        for (int id : u.children) {
            const User *child = w.user(id);
            if (child != nullptr) {
                children.append(QJsonObject{{QStringLiteral("id"), child->id},
                                            {QStringLiteral("name"), child->name},
                                            {QStringLiteral("level"), child->level},
                                            {QStringLiteral("class_year"), child->classYear}});
            }
        }
    }
    QList<const Notification *> notes;
    for (const auto &[id, n] : w.notifications) {
        if (n.userId == u.id) {
            notes.append(&n);
        }
    }
    // Highest ids first, and the loop below keeps at most five.
    std::sort(notes.begin(), notes.end(),
              [](const Notification *a, const Notification *b) { return a->id > b->id; });
    QJsonArray notesOut;
    for (qsizetype i = 0; i < notes.size() && i < 5; ++i) {
        notesOut.append(w.notificationRecord(*notes[i]));
    }
    c.ok(QJsonObject{{QStringLiteral("user"),
                      QJsonObject{{QStringLiteral("id"), u.id},
                                  {QStringLiteral("name"), u.name},
                                  {QStringLiteral("unread_notifications"), w.unreadCount(u.id)}}},
                     {QStringLiteral("enrolments"), enrolments},
                     {QStringLiteral("due"), dueOut},
                     {QStringLiteral("live"), liveOut},
                     {QStringLiteral("missed_classes"), missed},
                     {QStringLiteral("children"), children},
                     {QStringLiteral("notifications"), notesOut}});
}

// Serves a stored file's bytes under its stored type and name.
void downloadFile(Ctx &c)
{
    auto it = c.w.files.find(c.id("id"));
    if (it == c.w.files.end()) {
        throw HttpError::notFound(QStringLiteral("file"));
    }
    const StoredFile &f = it->second;
    // Any one grant is enough: being a listed reader, holding the file's platform permission, or
    // having any membership at the file's school. An empty permission or slug turns that grant
    // off.
    const bool allowed =
        f.readers.contains(c.user->id) ||
        (!f.platformPermission.isEmpty() && c.w.canPlatform(*c.user, f.platformPermission)) ||
        (!f.schoolSlug.isEmpty() && c.w.membership(*c.user, f.schoolSlug) != nullptr);
    if (!allowed) {
        throw HttpError::forbidden(QStringLiteral("You cannot open this file."));
    }
    c.bytes(f.bytes, f.contentType, f.name);
}

} // namespace

void addLearningRoutes(Router &r)
{
    r.add("GET", "/home", Access::User, home);
    r.add("GET", "/schools/:slug/assignments", Access::User, assignments);
    r.add("GET", "/schools/:slug/assignments/:id", Access::User, [](Ctx &c) {
        const Assignment &a = learnerAssignment(c);
        c.ok(assignmentDetail(c.w, a, c.user->id));
    });
    r.add("POST", "/schools/:slug/assignments/:id/submit", Access::User, submit);
}

void addFileRoutes(Router &r)
{
    // The name segment is not read by the handler; both routes look the file up by id alone.
    r.add("GET", "/files/:id/:name", Access::User, downloadFile);
    r.add("GET", "/files/:id", Access::User, downloadFile);
}

} // namespace korvid::standin
