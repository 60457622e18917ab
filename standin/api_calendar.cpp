// The school calendar, missed classes and their reasons, live classes and notifications.
#include "access.h"

#include <QDate>
#include <QDateTime>

namespace korvid::standin {

namespace {

// Serves the school calendar, missed classes and the reasons given for them, a learner's live
// classes and their notifications, as JSON handlers registered in addCalendarRoutes. The calendar
// merges school events, live classes, exams and assignments that fall in a date range into one
// list sorted by time. Outside school events, it keeps only classes the caller teaches or is
// enrolled in, unless they hold the dashboard right. Both missed-class routes find the absence
// through visibleAbsence, and absenceOpen decides whether a reason can still be sent. Times are
// whole seconds since the epoch; clockText shows one as local hours and minutes.
QString clockText(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("HH:mm"));
}

// Answers with the calendar entries of one school from "from" to "to", both days included. The
// caller must be a member, and the school's status must be "approved"; otherwise the request is
// refused as forbidden.
void calendar(Ctx &c)
{
    const QString slug = c.segment("slug");
    Institution &inst = knownSchool(c, slug);
    World &w = c.w;
    if (w.membership(*c.user, slug) == nullptr || inst.status != QLatin1String("approved")) {
        throw HttpError::forbidden(QStringLiteral("You are not a member of %1.").arg(inst.name));
    }
    // fromString gives an invalid date for a missing or malformed value, which the check below
    // rejects. A range whose daysTo is 92 passes; one of 93 days is refused, as is "from" after
    // "to".
    const QDate from = QDate::fromString(c.query("from"), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(c.query("to"), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid() || from > to || from.daysTo(to) > 92) {
        throw HttpError::badRequest(QStringLiteral("Give \"from\" and \"to\" as dates "
                                                   "(yyyy-mm-dd), at most three months apart."));
    }
    // The range is half-open, from the start of "from" up to the start of the day after "to", so
    // entries at any time on the "to" day are still included.
    const qint64 start = from.startOfDay().toSecsSinceEpoch();
    const qint64 end = to.addDays(1).startOfDay().toSecsSinceEpoch();
    // Staff with the dashboard right see every class of the school. Others see only classes they
    // teach or are enrolled in, and relevant holds those ids.
    const bool staff = w.instCan(*c.user, slug, QStringLiteral("inst.dashboard"));
    QList<int> relevant;
    for (const auto &[id, cls] : w.classes) {
        if (cls.slug == slug &&
            (staff || cls.teacherId == c.user->id || w.studentsOf(id).contains(c.user->id))) {
            relevant.append(id);
        }
    }
    // Keeps the time to sort by next to the finished JSON record, so rows from the four sources
    // can be merged.
    struct Row {
        qint64 at;
        QJsonObject rec;
    };
    QList<Row> rows;
    // Gives an empty name when the class id is not in w.classes.
    auto className = [&w](int id) {
        auto it = w.classes.find(id);
        return it == w.classes.end() ? QString() : it->second.name;
    };
    // School events are not limited to relevant classes, so every member sees them. An event is
    // kept if it overlaps the range: it starts before end and ends at or after start, where a
    // missing endsAt means it ends when it starts. An event that begins before "from" but runs
    // into the range is still shown, dated by its own start.
    for (const SchoolEvent &e : w.events) {
        if (e.slug != slug || e.at >= end || e.endsAt.value_or(e.at) < start) {
            continue;
        }
        QJsonObject rec{{QStringLiteral("date"), ymd(e.at)},
                        {QStringLiteral("cat"), e.cat},
                        {QStringLiteral("title"), e.title},
                        {QStringLiteral("label"), e.label}};
        if (!e.time.isEmpty()) {
            rec.insert(QStringLiteral("time"), e.time);
        }
        if (!e.endTime.isEmpty()) {
            rec.insert(QStringLiteral("endTime"), e.endTime);
        }
        if (e.endsAt) {
            rec.insert(QStringLiteral("end"), ymd(*e.endsAt));
        }
        if (!e.desc.isEmpty()) {
            rec.insert(QStringLiteral("desc"), e.desc);
        }
        rows.append({e.at, rec});
    }
    // Live classes are chosen by start time alone. Cancelled ones stay in the list with the label
    // "Cancelled". The end time is the start plus the duration, so a 10:00 start with 45 minutes
    // shows 10:45.
    for (const auto &[id, l] : w.live) {
        if (!relevant.contains(l.classId) || l.startsAt < start || l.startsAt >= end) {
            continue;
        }
        auto host = w.users.find(l.hostId);
        rows.append({l.startsAt,
                     {{QStringLiteral("date"), ymd(l.startsAt)},
                      {QStringLiteral("cat"), QStringLiteral("live")},
                      {QStringLiteral("title"), l.title},
                      {QStringLiteral("label"),
                       l.cancelled ? QStringLiteral("Cancelled") : QStringLiteral("Live class")},
                      {QStringLiteral("time"), clockText(l.startsAt)},
                      {QStringLiteral("endTime"), clockText(l.startsAt + l.durationMinutes * 60)},
                      {QStringLiteral("class"), className(l.classId)},
                      {QStringLiteral("desc"),
                       host == w.users.end() ? QString()
                                             : QStringLiteral("With %1").arg(host->second.name)}}});
    }
    // Exams are placed at their opening time, and cat carries the exam's kind. Any kind other than
    // "exam" is labelled "Test".
    for (const auto &[id, e] : w.exams) {
        if (!relevant.contains(e.classId) || e.opensAt < start || e.opensAt >= end) {
            continue;
        }
        QJsonObject rec{{QStringLiteral("date"), ymd(e.opensAt)},
                        {QStringLiteral("cat"), e.kind},
                        {QStringLiteral("title"), e.title},
                        {QStringLiteral("label"), e.kind == QLatin1String("exam")
                                                      ? QStringLiteral("Exam")
                                                      : QStringLiteral("Test")},
                        {QStringLiteral("time"), clockText(e.opensAt)},
                        {QStringLiteral("class"), className(e.classId)}};
        // An exam that closes on the day it opens gets an end time on that day; one that closes
        // later gets an end date.
        if (ymd(e.closesAt) == ymd(e.opensAt)) {
            rec.insert(QStringLiteral("endTime"), clockText(e.closesAt));
        } else {
            rec.insert(QStringLiteral("end"), ymd(e.closesAt));
        }
        rows.append({e.opensAt, rec});
    }
    for (const auto &[id, a] : w.assignments) {
        // Assignments with no due date never appear on the calendar.
        if (!relevant.contains(a.classId) || !a.dueAt || *a.dueAt < start || *a.dueAt >= end) {
            continue;
        }
        // An enrolled learner sees their own state from assignmentState as the label, while
        // teachers and staff see "Due".
        const bool learner = w.studentsOf(a.classId).contains(c.user->id);
        rows.append({*a.dueAt,
                     {{QStringLiteral("date"), ymd(*a.dueAt)},
                      {QStringLiteral("cat"), QStringLiteral("assignment")},
                      {QStringLiteral("title"), a.title},
                      {QStringLiteral("label"),
                       learner ? w.assignmentState(a, c.user->id).second : QStringLiteral("Due")},
                      {QStringLiteral("time"), clockText(*a.dueAt)},
                      {QStringLiteral("class"), className(a.classId)}}});
    }
    // The sort is stable, so rows with the same time stay in the order they were added: events,
    // then live classes, then exams, then assignments.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row &a, const Row &b) { return a.at < b.at; });
    QJsonArray out;
    for (const Row &r : rows) {
        out.append(r.rec);
    }
    c.ok(out);
}

// Finds the missed class named by the id segment and returns a reference into w.absences, so that
// giveReason can change it. Only the learner, or a guardian using a token whose openedBy is zero,
// may see it. Anyone else is refused, and an unknown id gives not-found.
Absence &visibleAbsence(Ctx &c)
{
    auto it = c.w.absences.find(c.id("id"));
    if (it == c.w.absences.end()) {
        throw HttpError::notFound(QStringLiteral("missed class"));
    }
    const bool guardian = c.token->openedBy == 0 && c.w.isGuardianOf(*c.user, it->second.userId);
    if (it->second.userId != c.user->id && !guardian) {
        throw HttpError::forbidden(QStringLiteral("This missed class belongs to someone else."));
    }
    return it->second;
}

bool absenceOpen(const Absence &a)
{
    // A missed class with no reply-by time stays open. Otherwise it stays open until replyBy, and
    // it is closed at that second.
    return !a.replyBy || nowSecs() < *a.replyBy;
}

// Builds the JSON for one missed class. The label shows the chosen reason's display text if one
// was sent. Without a reason, it asks for one while the absence is open and says none was given
// once it has closed. The reasons offered follow absenceReasonOrder, and reason is null until one
// is chosen.
QJsonObject absenceRecord(const World &w, const Absence &a)
{
    auto learner = w.users.find(a.userId);
    QString label;
    if (!a.reason.isEmpty()) {
        label = QStringLiteral("Reason sent: %1").arg(w.absenceReasons.value(a.reason));
    } else if (absenceOpen(a)) {
        label = QStringLiteral("Reason needed");
    } else {
        label = QStringLiteral("No reason given");
    }
    Members reasons;
    for (const QString &key : w.absenceReasonOrder) {
        reasons.append({key, w.absenceReasons.value(key)});
    }
    QJsonObject rec{
        {QStringLiteral("id"), a.id},
        {QStringLiteral("class_title"), a.classTitle},
        {QStringLiteral("student"), learner == w.users.end() ? QString() : learner->second.name},
        {QStringLiteral("missed_at"), iso(a.missedAt)},
        {QStringLiteral("label"), label},
        {QStringLiteral("open"), absenceOpen(a)},
        {QStringLiteral("reason"),
         a.reason.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(a.reason)},
        {QStringLiteral("note"), a.note},
        {QStringLiteral("reasons"), ordered(reasons)}};
    if (a.replyBy) {
        rec.insert(QStringLiteral("reply_by"), iso(*a.replyBy));
    }
    return rec;
}

void giveReason(Ctx &c)
{
    // The absence is found and checked before the body is read, so a caller who may not see it
    // gets that error first.
    Absence &a = visibleAbsence(c);
    const QJsonObject body = c.json();
    if (!absenceOpen(a)) {
        throw HttpError::refused(QStringLiteral("closed"),
                                 QStringLiteral("The time to give a reason has passed. Speak to "
                                                "the teacher."));
    }
    // Both values are trimmed, so a note of spaces counts as empty.
    const QString reason = c.field(body, "reason").trimmed();
    const QString note = c.field(body, "note").trimmed();
    QJsonObject fields;
    // All field problems are gathered and sent back together. The reason must be a key of
    // absenceReasons, and "other" needs a note of at least 5 characters. The length check comes
    // last and writes the same key, so "other" with a 1,001-character note reports only the length
    // message.
    if (!c.w.absenceReasons.contains(reason)) {
        fields.insert(QStringLiteral("reason"), QStringLiteral("Choose a reason."));
    }
    if (reason == QLatin1String("other") && note.size() < 5) {
        fields.insert(QStringLiteral("note"),
                      QStringLiteral("Tell the teacher what happened (at least 5 characters)."));
    }
    if (note.size() > 1000) {
        fields.insert(QStringLiteral("note"), QStringLiteral("Keep the detail under 1,000 "
                                                             "characters."));
    }
    if (!fields.isEmpty()) {
        throw HttpError::invalid(fields);
    }
    // While the absence is open, a new reason and note replace any sent before.
    a.reason = reason;
    a.note = note;
    c.w.record(QStringLiteral("Gave a reason for a missed class"), c.user,
               QStringLiteral("absence"), a.id, a.slug);
    c.ok(absenceRecord(c.w, a));
}

// Lists a learner's live classes in one school, limited to the classes that learnerClassesIn
// returns. A class counts as upcoming until its start plus its duration has passed, so one in
// progress is still upcoming. Upcoming classes are sorted soonest first. Recent ones are sorted
// newest first, and at most 10 are returned.
void liveClasses(Ctx &c)
{
    const QString slug = c.segment("slug");
    learningSchool(c, slug);
    World &w = c.w;
    const QList<int> mine = learnerClassesIn(c, slug);
    const qint64 now = nowSecs();
    QList<const LiveClass *> upcoming;
    QList<const LiveClass *> recent;
    for (const auto &[id, l] : w.live) {
        if (l.slug != slug || !mine.contains(l.classId)) {
            continue;
        }
        if (now < l.startsAt + l.durationMinutes * 60) {
            upcoming.append(&l);
        } else {
            recent.append(&l);
        }
    }
    std::sort(upcoming.begin(), upcoming.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt < b->startsAt; });
    std::sort(recent.begin(), recent.end(),
              [](const LiveClass *a, const LiveClass *b) { return a->startsAt > b->startsAt; });
    QJsonArray up;
    for (const LiveClass *l : upcoming) {
        up.append(w.liveRecord(*l, *c.user));
    }
    QJsonArray past;
    for (qsizetype i = 0; i < recent.size() && i < 10; ++i) {
        past.append(w.liveRecord(*recent[i], *c.user));
    }
    c.ok(QJsonObject{{QStringLiteral("upcoming"), up}, {QStringLiteral("recent"), past}});
}

// Number of notifications sent per page.
constexpr int kNotificationPage = 15;

// Pages the caller's notifications from the highest id down. With no "before", the maximum int
// lets the first page begin at the newest. next_before is the id of the last item sent, and
// passing it back as "before" gives the page after it. With ids 1 to 20, the first page is 20 down
// to 6 with next_before 6, and the next is 5 down to 1 with next_before null. unread counts all of
// the caller's notifications, not just this page.
void notifications(Ctx &c)
{
    int before = std::numeric_limits<int>::max();
    if (c.hasQuery("before")) {
        bool ok = false;
        before = c.query("before").toInt(&ok);
        if (!ok || before < 1) {
            throw HttpError::badRequest(QStringLiteral("\"before\" must be a notification id."));
        }
    }
    QList<const Notification *> mine;
    for (const auto &[id, n] : c.w.notifications) {
        if (n.userId == c.user->id && n.id < before) {
            mine.append(&n);
        }
    }
    std::sort(mine.begin(), mine.end(),
              [](const Notification *a, const Notification *b) { return a->id > b->id; });
    QJsonArray out;
    for (qsizetype i = 0; i < mine.size() && i < kNotificationPage; ++i) {
        out.append(c.w.notificationRecord(*mine[i]));
    }
    const bool more = mine.size() > kNotificationPage;
    c.okWith(out,
             {{QStringLiteral("next_before"),
               more ? QJsonValue(mine[kNotificationPage - 1]->id) : QJsonValue(QJsonValue::Null)},
              {QStringLiteral("unread"), c.w.unreadCount(c.user->id)}});
}

void markRead(Ctx &c)
{
    const QJsonObject body = c.json();
    QSet<int> ids;
    // A body without "ids" marks every notification of the caller as read. An empty list marks
    // none, and a repeated id counts once.
    const bool all = !body.contains(QStringLiteral("ids"));
    if (!all) {
        const QJsonValue list = body.value(QStringLiteral("ids"));
        if (!list.isArray()) {
            throw HttpError::badRequest(QStringLiteral("\"ids\" must be a list of numbers."));
        }
        for (const QJsonValue &v : list.toArray()) {
            if (!v.isDouble()) {
                throw HttpError::badRequest(QStringLiteral("\"ids\" must be a list of numbers."));
            }
            ids.insert(v.toInt());
        }
    }
    // Ids that are not the caller's, or do not exist, are passed over without an error.
    for (auto &[id, n] : c.w.notifications) {
        if (n.userId == c.user->id && (all || ids.contains(id))) {
            n.read = true;
        }
    }
    c.ok(QJsonObject{{QStringLiteral("unread"), c.w.unreadCount(c.user->id)}});
}

} // namespace

// Every route is added with Access::User. The GET route for one missed class reuses visibleAbsence
// and absenceRecord, so it shows the same record giveReason returns.
void addCalendarRoutes(Router &r)
{
    r.add("GET", "/schools/:slug/calendar", Access::User, calendar);
    r.add("GET", "/absences/:id", Access::User,
          [](Ctx &c) { c.ok(absenceRecord(c.w, visibleAbsence(c))); });
    r.add("POST", "/absences/:id/reason", Access::User, giveReason);
    r.add("GET", "/schools/:slug/live", Access::User, liveClasses);
    r.add("GET", "/notifications", Access::User, notifications);
    r.add("POST", "/notifications/read", Access::User, markRead);
}

} // namespace korvid::standin
