// Tests and exams: the list, one exam, timed attempts with the clock kept here, and the review
// of marked answers.
#include "access.h"

namespace korvid::standin {

namespace {

// Lets a learner list the tests and exams of their classes, open one, start a timed attempt, save
// answers one at a time, hand it in and review the marked result. Every route for a single exam
// goes through learnerExam, which checks that the exam belongs to the school and to one of the
// learner's classes, then calls settleAttempts before the handler reads any attempt. An attempt's
// deadline is fixed when it starts. answer and finish compare the current time with it in
// milliseconds, and secondsLeft gives the client a clock that stays inside it. While attemptScore
// reports written answers still being marked, results show only the kWaiting text.
const QString kWaiting = QStringLiteral("Your teacher is marking the written answers. The result "
                                        "will show here when it is released.");

bool windowOpen(const Exam &e)
{
    const qint64 now = nowSecs();
    // The window is half-open: an exam can be started at opensAt itself but not at closesAt.
    return now >= e.opensAt && now < e.closesAt;
}

// Whole seconds left, rounded down from the exact time left, so that a clock set from it never
// runs past the deadline kept here.
qint64 secondsLeft(const Attempt &at)
{
    // With a deadline of 1,000 seconds and a time of 998,400 ms, this gives (1,000,000 − 998,400)
    // / 1000 = 1, not 1.6. Once the deadline has passed, the difference is negative and the result
    // is held at 0.
    return std::max<qint64>(0, (at.deadline * 1000 - nowMsecs()) / 1000);
}

bool timeIsUp(const Attempt &at)
{
    // Compared in milliseconds, so the time is up from the very start of the deadline second, the
    // moment secondsLeft first reaches 0.
    return nowMsecs() >= at.deadline * 1000;
}

// Shared 409 refusal with the code "done". answer and finish use it, and attemptOver uses it when
// the last attempt was handed in automatically.
HttpError timeUp()
{
    return {409,
            QStringLiteral("done"),
            QStringLiteral("Time is up. Your answers have been handed in."),
            {}};
}

// When attemptScore sets waiting, only the waiting text and the attempt id are returned, with no
// score. Otherwise the percent comes from the score and examMaxScore, so 7.5 of 10 gives 75. A
// maximum of 0 gives 0 rather than dividing by zero.
QJsonObject resultRecord(const World &w, const Exam &e, const Attempt &at)
{
    bool waiting = false;
    const double score = w.attemptScore(at, e, &waiting);
    if (waiting) {
        return {{QStringLiteral("waiting"), kWaiting}, {QStringLiteral("attempt_id"), at.id}};
    }
    const int max = w.examMaxScore(e);
    return {{QStringLiteral("score"), num(score)},
            {QStringLiteral("max_score"), max},
            {QStringLiteral("percent"), num(max > 0 ? score * 100.0 / max : 0.0)},
            {QStringLiteral("answers_available"), e.answersAvailable},
            {QStringLiteral("attempt_id"), at.id}};
}

// latest is the handed-in attempt with the newest submittedAt, and its result is attached. running
// is set if any attempt is not yet handed in. attempts_used counts every attempt, including a
// running one. detail adds the instructions for the single-exam route.
QJsonObject examRecord(World &w, const Exam &e, int userId, bool detail)
{
    const QList<const Attempt *> mine = w.attemptsOf(e.id, userId);
    const Attempt *latest = nullptr;
    bool running = false;
    for (const Attempt *at : mine) {
        if (!at->submitted) {
            running = true;
        } else if (latest == nullptr || at->submittedAt > latest->submittedAt) {
            latest = at;
        }
    }
    auto cls = w.classes.find(e.classId);
    QJsonObject rec{
        {QStringLiteral("id"), e.id},
        {QStringLiteral("title"), e.title},
        {QStringLiteral("class"), cls == w.classes.end() ? QString() : cls->second.name},
        {QStringLiteral("subject"), e.subject},
        {QStringLiteral("kind"), e.kind},
        {QStringLiteral("duration_minutes"), e.durationMinutes},
        {QStringLiteral("opens_at"), iso(e.opensAt)},
        {QStringLiteral("closes_at"), iso(e.closesAt)},
        {QStringLiteral("window_open"), windowOpen(e)},
        {QStringLiteral("in_progress"), running},
        {QStringLiteral("attempts_used"), static_cast<int>(mine.size())},
        {QStringLiteral("max_attempts"), e.maxAttempts},
        {QStringLiteral("pass_mark"),
         e.passMark ? QJsonValue(*e.passMark) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("free_navigation"), e.freeNavigation},
        {QStringLiteral("question_count"), static_cast<int>(e.questions.size())}};
    if (latest != nullptr) {
        rec.insert(QStringLiteral("result"), resultRecord(w, e, *latest));
    }
    if (detail) {
        rec.insert(QStringLiteral("instructions"), e.instructions);
    }
    return rec;
}

// An exam that does not exist, belongs to another school or to a class the learner is not in gives
// the same not-found error. settleAttempts runs before the exam is returned, so every handler sees
// attempts after that step. The reference points into w.exams.
Exam &learnerExam(Ctx &c)
{
    const QString slug = c.segment("slug");
    learningSchool(c, slug);
    auto it = c.w.exams.find(c.id("id"));
    if (it == c.w.exams.end() || it->second.slug != slug ||
        !learnerClassesIn(c, slug).contains(it->second.classId)) {
        throw HttpError::notFound(QStringLiteral("test"));
    }
    c.w.settleAttempts();
    return it->second;
}

// Explains why no attempt is running. The deciding attempt is the one with the highest id, the one
// started last. If it was handed in automatically, the time-up message is used. Otherwise,
// including when there are no attempts at all, the answer is that it was already handed in.
HttpError attemptOver(World &w, const Exam &e, int userId)
{
    const Attempt *last = nullptr;
    for (const Attempt *at : w.attemptsOf(e.id, userId)) {
        if (last == nullptr || at->id > last->id) {
            last = at;
        }
    }
    if (last != nullptr && last->autoSubmitted) {
        return timeUp();
    }
    return {409,
            QStringLiteral("done"),
            QStringLiteral("This attempt has already been handed in."),
            {}};
}

// Lists the exams of the learner's classes in one school, the latest closing time first. Attempts
// are settled first, so in_progress and results reflect that step.
void exams(Ctx &c)
{
    const QString slug = c.segment("slug");
    learningSchool(c, slug);
    c.w.settleAttempts();
    const QList<int> mine = learnerClassesIn(c, slug);
    QList<const Exam *> list;
    for (const auto &[id, e] : c.w.exams) {
        if (e.slug == slug && mine.contains(e.classId)) {
            list.append(&e);
        }
    }
    std::sort(list.begin(), list.end(),
              [](const Exam *a, const Exam *b) { return a->closesAt > b->closesAt; });
    QJsonArray out;
    for (const Exam *e : list) {
        out.append(examRecord(c.w, *e, c.user->id, false));
    }
    c.ok(out);
}

void start(Ctx &c)
{
    Exam &e = learnerExam(c);
    World &w = c.w;
    // A running attempt is resumed as it is, even if the window has since closed. The window and
    // attempt-count checks apply only to a new attempt.
    Attempt *at = w.runningAttempt(e.id, c.user->id);
    if (at == nullptr) {
        if (!windowOpen(e)) {
            throw HttpError::refused(QStringLiteral("closed"),
                                     QStringLiteral("This %1 is not open now.").arg(e.kind));
        }
        if (w.attemptsOf(e.id, c.user->id).size() >= e.maxAttempts) {
            throw HttpError::refused(
                QStringLiteral("no_attempts"),
                QStringLiteral("You have used all your attempts at this %1.").arg(e.kind));
        }
        Attempt fresh;
        fresh.id = w.nextId();
        fresh.examId = e.id;
        fresh.userId = c.user->id;
        fresh.startedAt = nowSecs();
        // The length is the exam's duration, cut to attemptSecondsCap when that is positive, and
        // the deadline never falls after closesAt. A 60-minute exam with a cap of 1,800 gives
        // 1,800 seconds. Started 20 minutes before closing, the deadline becomes closesAt.
        const qint64 length = w.attemptSecondsCap > 0
                                  ? std::min<qint64>(e.durationMinutes * 60, w.attemptSecondsCap)
                                  : e.durationMinutes * 60;
        fresh.deadline = std::min<qint64>(fresh.startedAt + length, e.closesAt);
        w.attempts[fresh.id] = fresh;
        at = &w.attempts[fresh.id];
        w.record(QStringLiteral("Started %1").arg(e.title), c.user, QStringLiteral("exam"), e.id,
                 e.slug);
    }
    // Questions are sent without their correct options or accepted answers. Each carries the
    // answer saved so far, or null, so a resumed attempt shows earlier answers.
    QJsonArray questions;
    for (const Question &q : e.questions) {
        QJsonArray options;
        for (const auto &[id, label] : q.options) {
            options.append(
                QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("label"), label}});
        }
        questions.append(
            QJsonObject{{QStringLiteral("id"), q.id},
                        {QStringLiteral("type"), q.type},
                        {QStringLiteral("prompt"), q.prompt},
                        {QStringLiteral("marks"), q.marks},
                        {QStringLiteral("options"), options},
                        {QStringLiteral("answer"), at->answers.value(q.id, QJsonValue::Null)}});
    }
    // seconds_left comes from the stored deadline, so a resumed attempt continues the same clock
    // rather than restarting it.
    c.ok(QJsonObject{{QStringLiteral("attempt_id"), at->id},
                     {QStringLiteral("title"), e.title},
                     {QStringLiteral("questions"), questions},
                     {QStringLiteral("seconds_left"), secondsLeft(*at)},
                     {QStringLiteral("free_navigation"), e.freeNavigation}});
}

// Saves one answer to the running attempt. The checks come in this order: an attempt is running,
// its time is not up, the question belongs to the exam, and the answer fits the question's type.
void answer(Ctx &c)
{
    Exam &e = learnerExam(c);
    const QJsonObject body = c.json();
    Attempt *at = c.w.runningAttempt(e.id, c.user->id);
    if (at == nullptr) {
        throw attemptOver(c.w, e, c.user->id);
    }
    // Past the deadline the attempt only waits for its hand-in; answers are no longer taken.
    if (timeIsUp(*at)) {
        throw timeUp();
    }
    // question_id must be a JSON number equal to a question's id; a string such as "3" matches
    // nothing.
    const QJsonValue qid = body.value(QStringLiteral("question_id"));
    const Question *q = nullptr;
    for (const Question &each : e.questions) {
        if (qid.isDouble() && qid.toDouble() == each.id) {
            q = &each;
        }
    }
    if (q == nullptr) {
        throw HttpError::refused(
            QStringLiteral("unknown_question"),
            QStringLiteral("That question is not part of this %1.").arg(e.kind));
    }
    const QJsonValue value = body.value(QStringLiteral("answer"));
    auto isOption = [q](const QJsonValue &v) {
        if (!v.isDouble()) {
            return false;
        }
        for (const auto &[id, label] : q->options) {
            if (v.toDouble() == id) {
                return true;
            }
        }
        return false;
    };
    // Null is accepted for single, true_false and text questions, and stores a null answer. For
    // "multiple", valid is reset to whether the value is an array, so null is refused while an
    // empty array is accepted. Every array element must be one of the options. Other types take a
    // string of at most 20,000 characters for "essay" and 300 for any other type.
    bool valid = value.isNull();
    if (q->type == QLatin1String("single") || q->type == QLatin1String("true_false")) {
        valid = valid || isOption(value);
    } else if (q->type == QLatin1String("multiple")) {
        valid = value.isArray();
        for (const QJsonValue &v : value.toArray()) {
            valid = valid && isOption(v);
        }
    } else {
        const int limit = q->type == QLatin1String("essay") ? 20000 : 300;
        valid = valid || (value.isString() && value.toString().size() <= limit);
    }
    if (!valid) {
        throw HttpError::refused(QStringLiteral("invalid_answer"),
                                 QStringLiteral("That answer does not fit this question."));
    }
    // Saving again replaces the earlier answer for that question.
    at->answers.insert(q->id, value);
    c.ok(QJsonObject{{QStringLiteral("saved"), true},
                     {QStringLiteral("seconds_left"), secondsLeft(*at)}});
}

void finish(Ctx &c)
{
    Exam &e = learnerExam(c);
    const QJsonObject body = c.json();
    // With no running attempt, attemptOver decides which of the two "done" messages is returned.
    Attempt *at = c.w.runningAttempt(e.id, c.user->id);
    if (at == nullptr) {
        throw attemptOver(c.w, e, c.user->id);
    }
    // The automatic hand-in that the program sends as its clock runs out is taken for a few
    // seconds past the deadline (it may still be on its way when the time is up); a hand-in by
    // the learner after the deadline is not.
    const bool automatic = body.value(QStringLiteral("auto")).toBool();
    if (timeIsUp(*at) && !automatic) {
        throw timeUp();
    }
    // autoSubmitted is what attemptOver later checks to choose the time-up message. submittedAt
    // decides which attempt examRecord treats as the latest.
    at->submitted = true;
    at->autoSubmitted = automatic;
    at->submittedAt = nowSecs();
    c.w.record(QStringLiteral("Handed in %1").arg(e.title), c.user, QStringLiteral("exam"), e.id,
               e.slug);
    c.ok(QJsonObject{{QStringLiteral("handed_in"), true},
                     {QStringLiteral("result"), resultRecord(c.w, e, *at)}});
}

// Shows a handed-in attempt question by question. The attempt must belong to this exam and to the
// caller, and it is refused until it is handed in, fully marked and the exam's answers are
// released.
void review(Ctx &c)
{
    Exam &e = learnerExam(c);
    auto it = c.w.attempts.find(c.id("attempt"));
    if (it == c.w.attempts.end() || it->second.examId != e.id || it->second.userId != c.user->id) {
        throw HttpError::notFound(QStringLiteral("attempt"));
    }
    const Attempt &at = it->second;
    bool waiting = false;
    const double score = c.w.attemptScore(at, e, &waiting);
    if (!at.submitted || waiting || !e.answersAvailable) {
        throw HttpError::forbidden(QStringLiteral("The marked answers are not available yet."));
    }
    QJsonArray questions;
    for (const Question &q : e.questions) {
        const QJsonValue given = at.answers.value(q.id, QJsonValue::Null);
        QJsonArray options;
        for (const auto &[id, label] : q.options) {
            options.append(QJsonObject{{QStringLiteral("id"), id},
                                       {QStringLiteral("label"), label},
                                       {QStringLiteral("correct"), q.correct.contains(id)}});
        }
        // Each question's marks come from scoring an attempt that holds only this answer against a
        // copy of the exam that holds only this question. The marks per question therefore follow
        // the same rules attemptScore uses for the total.
        Attempt one;
        one.answers.insert(q.id, given);
        Exam only = e;
        only.questions = {q};
        double awarded = c.w.attemptScore(one, only);
        QJsonObject rec{{QStringLiteral("id"), q.id},
                        {QStringLiteral("type"), q.type},
                        {QStringLiteral("prompt"), q.prompt},
                        {QStringLiteral("marks"), q.marks},
                        {QStringLiteral("options"), options},
                        {QStringLiteral("accepted_answers"), strings(q.accepted)},
                        {QStringLiteral("feedback"), at.feedback.value(q.id)},
                        {QStringLiteral("explanation"), q.explanation}};
        // Essay marks come from essayMarks, and essays get no "correct" flag. Other questions
        // count as correct only when they earn full marks.
        if (q.type == QLatin1String("essay")) {
            awarded = at.essayMarks.value(q.id);
            rec.insert(QStringLiteral("your_answer"),
                       given.isString() ? given.toString() : QString());
            rec.insert(QStringLiteral("marks_awarded"), num(awarded));
        } else if (q.options.isEmpty()) {
            rec.insert(QStringLiteral("your_answer"),
                       given.isString() ? given.toString() : QString());
            rec.insert(QStringLiteral("marks_awarded"), num(awarded));
            rec.insert(QStringLiteral("correct"), awarded >= q.marks);
        } else {
            // your_answer is always a list for questions with options, so a single chosen option 3
            // is sent as [3].
            QJsonArray chosen = given.isArray() ? given.toArray() : QJsonArray();
            if (given.isDouble()) {
                chosen.append(given);
            }
            rec.insert(QStringLiteral("your_answer"), chosen);
            rec.insert(QStringLiteral("marks_awarded"), num(awarded));
            rec.insert(QStringLiteral("correct"), awarded >= q.marks);
        }
        questions.append(rec);
    }
    // The percent is worked out as in resultRecord, with 0 when the maximum is 0.
    const int max = c.w.examMaxScore(e);
    c.ok(QJsonObject{{QStringLiteral("title"), e.title},
                     {QStringLiteral("score"), num(score)},
                     {QStringLiteral("max_score"), max},
                     {QStringLiteral("percent"), num(max > 0 ? score * 100.0 / max : 0.0)},
                     {QStringLiteral("questions"), questions}});
}

} // namespace

// Every route is added with Access::User. The single-exam route uses examRecord with detail, so it
// adds the instructions.
void addExamRoutes(Router &r)
{
    r.add("GET", "/schools/:slug/exams", Access::User, exams);
    r.add("GET", "/schools/:slug/exams/:id", Access::User, [](Ctx &c) {
        const Exam &e = learnerExam(c);
        c.ok(examRecord(c.w, e, c.user->id, true));
    });
    r.add("POST", "/schools/:slug/exams/:id/start", Access::User, start);
    r.add("POST", "/schools/:slug/exams/:id/answer", Access::User, answer);
    r.add("POST", "/schools/:slug/exams/:id/submit", Access::User, finish);
    r.add("GET", "/schools/:slug/exams/:id/attempts/:attempt/review", Access::User, review);
}

} // namespace korvid::standin
