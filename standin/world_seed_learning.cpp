// Demo data of the learning side: assignments, hand-ins, exams, live classes, absences, school
// events, teaching-assistant drafts.
#include "world.h"

namespace korvid::standin {

// Fills the World's in-memory stores with demo learning data: _seedLearning builds assignments
// with attached files and sample hand-ins, live classes, absences, calendar events and assistant
// drafts, and _seedExams builds exams with their questions and two finished attempts by one
// learner. Every timestamp is an offset from startedAt, so the data keeps the same shape relative
// to whenever the world started; for example, a due time of t0 + 20 * kHour always lies twenty
// hours ahead. Both methods look up classes by school slug and class name, and users by email.
// They dereference the users they find, so those schools, classes and users must be seeded before
// either method runs. Each new record takes its id from nextId() and is written into its
// container: assignments, files, live, absences, events, drafts, exams or attempts.
void World::_seedLearning()
{
    // All times below are built from this one base, so "overdue", "due soon" and "running now" are
    // fixed relative to startedAt rather than to a calendar date.
    const qint64 t0 = startedAt;
    // Class ids are resolved by school slug plus class name, so the same class name under another
    // slug would give a different id.
    const int jss3 = classIdOf(QStringLiteral("greenfield"), QStringLiteral("JSS 3 Gold"));
    const int jss2 = classIdOf(QStringLiteral("greenfield"), QStringLiteral("JSS 2 Blue"));
    const int ss1 = classIdOf(QStringLiteral("greenfield"), QStringLiteral("SS 1 Science"));
    const int p4 = classIdOf(QStringLiteral("greenfield"), QStringLiteral("Primary 4 Emerald"));
    const int club = classIdOf(QStringLiteral("crestview"), QStringLiteral("Saturday Maths Club"));
    // These pointers are dereferenced with -> and * throughout the method, so each email must
    // match a seeded user.
    User *ada = userByEmail(QStringLiteral("ada@demo.korvid.test"));
    User *bayo = userByEmail(QStringLiteral("bayo@demo.korvid.test"));
    User *femi = userByEmail(QStringLiteral("femi@demo.korvid.test"));
    User *grace = userByEmail(QStringLiteral("grace@demo.korvid.test"));
    User *funke = userByEmail(QStringLiteral("funke.adebayo@example.com"));
    User *segun = userByEmail(QStringLiteral("segun.olatunji@example.com"));
    // Tomi is found by display name rather than email. If no user has that name, tomiId stays 0;
    // if several do, the last one visited wins.
    int tomiId = 0;
    for (const auto &[id, u] : users) {
        if (u.name == QLatin1String("Tomi Okafor")) {
            tomiId = id;
        }
    }

    // Stores a teacher-supplied attachment dated three days before startedAt and tags it with the
    // owning school's slug. It returns the new file id so it can go straight into an assignment's
    // files list.
    auto attach = [this](const QString &slug, const QString &name, const QByteArray &bytes,
                         const QString &type) {
        const int id = storeFile(name, type, bytes, startedAt - 3 * kDay);
        files[id].schoolSlug = slug;
        return id;
    };
    // Short aliases for the two school slugs and the two MIME types that recur in the calls below.
    const QString gf = QStringLiteral("greenfield");
    const QString cv = QStringLiteral("crestview");
    const QString pdf = QStringLiteral("application/pdf");
    const QString txt = QStringLiteral("text/plain; charset=utf-8");

    // Creates an assignment with a fresh id and stores it in assignments. It returns a reference
    // to the stored element, not to the local copy, so the field edits made after each call land
    // in the map.
    auto add = [this](const QString &slug, int cls, int teacher, const QString &subject,
                      const QString &title, std::optional<qint64> due) -> Assignment & {
        Assignment a;
        a.id = nextId();
        a.slug = slug;
        a.classId = cls;
        a.teacherId = teacher;
        a.subject = subject;
        a.title = title;
        a.dueAt = due;
        // Defaults that the callers below override per assignment: 20 marks, and "both" as the
        // submission type.
        a.maxScore = 20;
        a.submissionType = QStringLiteral("both");
        assignments[a.id] = a;
        return assignments[a.id];
    };
    // Records one learner's hand-in on an assignment. Each uploaded piece of work becomes a stored
    // file, and the returned reference lets the caller add marking fields afterwards.
    auto handIn = [this](Assignment &a, const User &learner, qint64 at, const QString &body,
                         const QList<std::pair<QString, QByteArray>> &work) -> Submission & {
        Submission s;
        s.submittedAt = at;
        s.body = body;
        // The late flag is only set when the assignment has a due time and the hand-in comes
        // strictly after it. An assignment with no due date never yields a late hand-in.
        s.late = a.dueAt && at > *a.dueAt;
        for (const auto &[name, bytes] : work) {
            // The MIME type is chosen only from the ".pdf" suffix (case-sensitive); every other
            // name is stored as UTF-8 plain text. The file carries the hand-in time as its
            // timestamp.
            const int id = storeFile(name,
                                     name.endsWith(QLatin1String(".pdf"))
                                         ? QStringLiteral("application/pdf")
                                         : QStringLiteral("text/plain; charset=utf-8"),
                                     bytes, at);
            // Read access is limited to the learner, that learner's guardian and the assignment's
            // teacher.
            files[id].readers = {learner.id, learner.guardianId, a.teacherId};
            s.files.append(id);
        }
        // Submissions are keyed by learner id, so a second hand-in by the same learner on the same
        // assignment replaces the first.
        a.submissions[learner.id] = s;
        return a.submissions[learner.id];
    };

    // Due 20 hours after t0 and open to late work, so it shows as pending rather than overdue.
    Assignment &quad = add(gf, jss3, femi->id, QStringLiteral("Mathematics"),
                           QStringLiteral("Quadratic equations: practice set 4"), t0 + 20 * kHour);
    quad.instructions = QStringLiteral(
        "Solve questions 1 to 12 on the worksheet. Show every step of your working; a right "
        "answer without working gets half the marks.\n\nYou may type your answers below or upload "
        "a clear photo or scan of your exercise book.");
    quad.allowLate = true;
    quad.files = {attach(
        gf, QStringLiteral("Practice set 4.pdf"),
        makePdf(QStringLiteral("Quadratic equations - practice set 4"),
                {QStringLiteral("1. x^2 - 5x + 6 = 0"), QStringLiteral("2. x^2 + 7x + 12 = 0"),
                 QStringLiteral("3. 2x^2 - 3x - 2 = 0"), QStringLiteral("4. x^2 - 9 = 0"),
                 QStringLiteral("5. Use the formula: 3x^2 + x - 4 = 0"),
                 QStringLiteral("... questions 6 to 12 continue overleaf.")}),
        pdf)};
    // Fixed counts stored on the assignment itself, separate from the submissions map that handIn
    // fills.
    quad.baseHandedIn = 11;
    quad.baseMarked = 2;

    Assignment &essay = add(gf, jss3, funke->id, QStringLiteral("English Language"),
                            QStringLiteral("Essay: A day at the market"), t0 + 3 * kDay);
    essay.instructions = QStringLiteral(
        "Write a narrative essay of 350 to 450 words about a day at a busy market. Use at least "
        "three of this week's new words and one simile.");
    // Overrides the default 20 marks. With "text" as the type, the essay is typed in rather than
    // uploaded.
    essay.maxScore = 30;
    essay.submissionType = QStringLiteral("text");
    essay.baseHandedIn = 4;

    // Due only six hours after t0. This is the nearest upcoming deadline among the JSS 3
    // assignments.
    Assignment &lab = add(gf, jss3, grace->id, QStringLiteral("Basic Science"),
                          QStringLiteral("Lab report: separating mixtures"), t0 + 6 * kHour);
    lab.instructions = QStringLiteral(
        "Write up Tuesday's practical using the report template. Include your table of "
        "results from the readings file and answer the two questions at the end.");
    lab.maxScore = 25;
    lab.submissionType = QStringLiteral("file");
    // Two attachments: a generated PDF template and a small CSV-style readings table stored as
    // plain text.
    lab.files = {attach(gf, QStringLiteral("Lab report template.pdf"),
                        makePdf(QStringLiteral("Lab report template"),
                                {QStringLiteral("Aim:"), QStringLiteral("Apparatus:"),
                                 QStringLiteral("Method:"), QStringLiteral("Results table:"),
                                 QStringLiteral("Conclusion:")}),
                        pdf),
                 attach(gf, QStringLiteral("class readings.txt"),
                        QByteArrayLiteral("Mixture,Method,Mass before (g),Mass after (g)\n"
                                          "Sand and water,Filtration,50.0,31.2\n"
                                          "Salt and water,Evaporation,40.0,6.1\n"
                                          "Iron filings and sulphur,Magnet,20.0,11.4\n"),
                        txt)};
    lab.baseHandedIn = 19;
    lab.baseMarked = 0;

    // Its due time is two days before t0, but allowLate keeps it open for hand-ins.
    Assignment &civic =
        add(gf, jss3, segun->id, QStringLiteral("Civic Education"),
            QStringLiteral("Reflection: rights and duties of a citizen"), t0 - 2 * kDay);
    civic.instructions = QStringLiteral("In one page, describe three rights and three duties of "
                                        "a Nigerian citizen, with an example of each.");
    civic.allowLate = true;
    civic.maxScore = 10;
    civic.baseHandedIn = 25;
    civic.baseMarked = 20;

    // This one and the fractions revision have equal handed-in and marked counts, so every counted
    // hand-in is already marked.
    Assignment &reading =
        add(gf, jss3, funke->id, QStringLiteral("Literature"),
            QStringLiteral("Reading log: Things Fall Apart, chapters 1 to 3"), t0 - 5 * kDay);
    reading.instructions = QStringLiteral("Summarise each chapter in five sentences.");
    reading.submissionType = QStringLiteral("text");
    reading.baseHandedIn = 27;
    reading.baseMarked = 27;

    Assignment &fractions = add(gf, jss3, femi->id, QStringLiteral("Mathematics"),
                                QStringLiteral("Fractions and decimals revision"), t0 - 9 * kDay);
    fractions.instructions = QStringLiteral("Answer all 20 questions in the revision booklet.");
    fractions.baseHandedIn = 29;
    fractions.baseMarked = 29;
    {
        // Ada hands in at t0 − 10 days against a due time of t0 − 9 days, so the late check gives
        // false.
        Submission &s =
            handIn(fractions, *ada, t0 - 10 * kDay,
                   QStringLiteral("My answers are in the attached file. Question 14 was tricky!"),
                   {{QStringLiteral("Fractions revision - Ada.pdf"),
                     makePdf(QStringLiteral("Fractions and decimals - Ada Okafor"),
                             {QStringLiteral("1. 3/4 = 0.75"), QStringLiteral("2. 2/5 = 0.4"),
                              QStringLiteral("3. 0.125 = 1/8")})}});
        // The score is kept as display text whose denominator matches the assignment's default
        // maxScore of 20.
        s.marked = true;
        s.score = QStringLiteral("17/20");
        s.feedback = QStringLiteral("Good, careful work, Ada. Check how you converted recurring "
                                    "decimals in questions 14 and 18.");
        // An empty work list stores no files, so Bayo's hand-in is the typed body alone, two hours
        // before the due time.
        Submission &b = handIn(fractions, *bayo, t0 - 9 * kDay - 2 * kHour,
                               QStringLiteral("Answers 1-20 below.\n1. 0.75\n2. 0.4\n..."), {});
        b.marked = true;
        b.score = QStringLiteral("14/20");
        b.feedback = QStringLiteral("Show your working for the long division questions.");
    }

    // Due three days before t0 and still accepting late work.
    Assignment &poster = add(gf, jss3, segun->id, QStringLiteral("Social Studies"),
                             QStringLiteral("Poster: our local government"), t0 - 3 * kDay);
    poster.instructions = QStringLiteral("Make an A3 poster about the work of your local "
                                         "government. Photograph it and upload the picture.");
    poster.allowLate = true;
    poster.submissionType = QStringLiteral("file");
    poster.baseHandedIn = 22;
    poster.baseMarked = 5;
    {
        // Worked case of the late rule: the hand-in at t0 − 53 hours comes after the due time of
        // t0 − 72 hours, so late is set to true.
        Submission &s = handIn(poster, *ada, t0 - 2 * kDay - 5 * kHour, QString(),
                               {{QStringLiteral("poster notes.txt"),
                                 QByteArrayLiteral("Ikeja Local Government\n- Primary health "
                                                   "centres\n- Markets and motor parks\n")}});
        // The hand-in is left unmarked with its revision counter set to 2.
        s.revision = 2;
    }

    Assignment &computer = add(gf, jss3, femi->id, QStringLiteral("Computer Studies"),
                               QStringLiteral("Parts of a computer"), t0 + 10 * kDay);
    computer.instructions = QStringLiteral("Label the diagram and write one sentence about "
                                           "what each part does.");
    // maxScore is optional; reset() clears the 20 that add assigned, leaving this assignment with
    // no maximum score.
    computer.maxScore.reset();
    computer.baseHandedIn = 6;
    // The returned reference is not needed here because nothing is marked. Due in ten days, this
    // hand-in is not late.
    handIn(computer, *ada, t0 - 20 * kHour,
           QStringLiteral("Monitor: shows the output.\nKeyboard: types letters and numbers.\n"
                          "System unit: holds the processor and memory.\nMouse: points and "
                          "clicks."),
           {});

    // With no due time, no hand-in to this assignment could ever be late. closed is set separately
    // below.
    Assignment &agric = add(gf, jss3, segun->id, QStringLiteral("Agricultural Science"),
                            QStringLiteral("Field notes: the school farm"), std::nullopt);
    agric.instructions = QStringLiteral("Your teacher closed this after the farm visit was "
                                        "cancelled because of rain.");
    agric.closed = true;
    agric.baseHandedIn = 3;

    Assignment &drawing = add(gf, jss3, grace->id, QStringLiteral("Basic Technology"),
                              QStringLiteral("Isometric drawing of a cube"), t0 - 6 * kDay);
    drawing.instructions = QStringLiteral("Draw the cube on isometric paper, 4 cm each side.");
    drawing.submissionType = QStringLiteral("file");
    drawing.baseHandedIn = 28;
    drawing.baseMarked = 28;
    {
        Submission &s = handIn(drawing, *ada, t0 - 7 * kDay, QString(),
                               {{QStringLiteral("cube drawing.pdf"),
                                 makePdf(QStringLiteral("Isometric cube"),
                                         {QStringLiteral("(drawing scanned at 300 dpi)")})}});
        s.marked = true;
    }

    // Belongs to the crestview club rather than greenfield, so attach and add are given the cv
    // slug.
    Assignment &puzzle = add(cv, club, femi->id, QStringLiteral("Mathematics"),
                             QStringLiteral("Puzzle of the week: the missing digit"), std::nullopt);
    puzzle.instructions = QStringLiteral("Find the missing digit in 3_8 so that the number is "
                                         "divisible by 9, and explain how you know.");
    puzzle.maxScore.reset();
    puzzle.submissionType = QStringLiteral("text");
    puzzle.baseHandedIn = 5;

    Assignment &patterns = add(cv, club, femi->id, QStringLiteral("Mathematics"),
                               QStringLiteral("Number patterns worksheet"), t0 + 2 * kDay);
    patterns.instructions = QStringLiteral("Complete the worksheet and upload it.");
    patterns.submissionType = QStringLiteral("file");
    patterns.files = {attach(
        cv, QStringLiteral("Number patterns.pdf"),
        makePdf(QStringLiteral("Number patterns"),
                {QStringLiteral("1. 2, 5, 10, 17, __"), QStringLiteral("2. 1, 1, 2, 3, 5, 8, __"),
                 QStringLiteral("3. 3, 9, 27, __")}),
        pdf)};
    patterns.baseHandedIn = 7;

    // This and the next two assignments spread the demo over the other greenfield classes looked
    // up at the top.
    Assignment &angles = add(gf, jss2, femi->id, QStringLiteral("Mathematics"),
                             QStringLiteral("Angles on a straight line"), t0 + 1 * kDay);
    angles.instructions = QStringLiteral("Exercise 7b, questions 1 to 15.");
    angles.baseHandedIn = 21;
    angles.baseMarked = 3;

    Assignment &cells = add(gf, ss1, grace->id, QStringLiteral("Biology"),
                            QStringLiteral("The cell: labelled diagram"), t0 - kDay);
    cells.instructions = QStringLiteral("Draw and label a plant cell and an animal cell.");
    cells.allowLate = true;
    cells.baseHandedIn = 24;
    cells.baseMarked = 10;

    Assignment &phonics = add(gf, p4, funke->id, QStringLiteral("English"),
                              QStringLiteral("Spelling list 6"), t0 + 2 * kDay);
    phonics.instructions = QStringLiteral("Write each word three times and use five of them in "
                                          "sentences.");
    phonics.submissionType = QStringLiteral("text");
    phonics.maxScore = 10;
    phonics.baseHandedIn = 9;

    // Live classes: one running now, one about to start, more later and past ones.
    auto liveAt = [this](const QString &slug, int cls, int host, const QString &title, qint64 start,
                         int minutes) -> LiveClass & {
        // Builds a live session with a fresh id, stores it in live and returns the stored element
        // so flags such as cancelled can be chained on.
        LiveClass l;
        l.id = nextId();
        l.slug = slug;
        l.classId = cls;
        l.hostId = host;
        l.title = title;
        l.startsAt = start;
        l.durationMinutes = minutes;
        live[l.id] = l;
        return live[l.id];
    };
    // Starts 10 minutes before t0 and lasts 50 minutes, so it runs from t0 − 10 min to t0 + 40 min
    // and is in progress at t0.
    liveAt(gf, jss3, femi->id, QStringLiteral("Quadratic equations: live revision"),
           t0 - 10 * kMinute, 50);
    // Starts 10 minutes after t0: the "about to start" case.
    liveAt(gf, jss3, funke->id, QStringLiteral("Debate practice: school uniforms"),
           t0 + 10 * kMinute, 40);
    liveAt(gf, jss3, grace->id, QStringLiteral("Separating mixtures: virtual lab"), t0 + 3 * kHour,
           45);
    // From here on, sessions are placed with atClock, given t0, a day offset (negative for past
    // days) and an hour and minute.
    liveAt(gf, jss3, femi->id, QStringLiteral("Maths clinic: your questions"),
           atClock(t0, 1, 16, 0), 45);
    // The cancelled flag is set through the reference that liveAt returns.
    liveAt(gf, jss3, segun->id, QStringLiteral("Civic education: questions and answers"),
           atClock(t0, 2, 11, 0), 40)
        .cancelled = true;
    liveAt(gf, jss3, funke->id, QStringLiteral("Reading circle: Things Fall Apart"),
           atClock(t0, 3, 15, 30), 60);
    liveAt(gf, jss3, femi->id, QStringLiteral("Simultaneous equations"), atClock(t0, -1, 10, 0),
           45);
    liveAt(gf, jss3, grace->id, QStringLiteral("Energy and its forms"), atClock(t0, -3, 12, 0), 45);
    liveAt(gf, jss3, funke->id, QStringLiteral("Comprehension skills"), atClock(t0, -4, 9, 30), 40);
    liveAt(cv, club, femi->id, QStringLiteral("Olympiad problem solving"), atClock(t0, 4, 10, 0),
           90);
    liveAt(cv, club, femi->id, QStringLiteral("Divisibility tricks"), atClock(t0, -3, 10, 0), 90);
    liveAt(gf, jss2, femi->id, QStringLiteral("JSS 2 Maths: angles"), t0 + 5 * kHour, 40);
    liveAt(gf, ss1, grace->id, QStringLiteral("SS 1 Biology: cell structure"), t0 + 26 * kHour, 45);
    liveAt(gf, p4, funke->id, QStringLiteral("Phonics and reading aloud"), atClock(t0, 1, 9, 0),
           30);
    liveAt(gf, p4, funke->id, QStringLiteral("Times tables challenge"), atClock(t0, -2, 9, 0), 30);

    // Missed classes.
    auto absent = [this](int userId, const QString &slug, const QString &title, qint64 missed,
                         std::optional<qint64> replyBy, const QString &reason) {
        // Each absence gets its own id and is stored in absences. An empty reason and an optional
        // reply-by time let the callers below mix answered, unanswered and expired cases.
        Absence a;
        a.id = nextId();
        a.userId = userId;
        a.slug = slug;
        a.classTitle = title;
        a.missedAt = missed;
        a.replyBy = replyBy;
        a.reason = reason;
        absences[a.id] = a;
    };
    // Missed yesterday, with the reply window open until two days after t0 and no reason given
    // yet.
    absent(ada->id, gf, QStringLiteral("Mathematics · JSS 3 Gold"), atClock(t0, -1, 9, 0),
           t0 + 2 * kDay, {});
    absent(ada->id, gf, QStringLiteral("English Language · JSS 3 Gold"), atClock(t0, -3, 11, 0),
           t0 + 5 * kHour, {});
    // The only absence with a reason, and its reply-by time (t0 − 1 day) has already passed.
    absent(ada->id, gf, QStringLiteral("Basic Science · JSS 3 Gold"), atClock(t0, -6, 10, 0),
           t0 - kDay, QStringLiteral("sick"));
    absent(ada->id, cv, QStringLiteral("Saturday Maths Club"), atClock(t0, -10, 10, 0),
           t0 - 5 * kDay, {});
    absent(bayo->id, gf, QStringLiteral("Civic Education · JSS 3 Gold"), atClock(t0, -2, 13, 0),
           t0 + 3 * kDay, {});
    // Uses the id found by the name scan at the top, which is 0 if no "Tomi Okafor" user exists.
    absent(tomiId, gf, QStringLiteral("Mathematics · Primary 4 Emerald"), atClock(t0, -2, 8, 30),
           t0 + 3 * kDay, {});

    // School events for the calendar.
    auto event = [this](const QString &slug, qint64 at, const QString &cat, const QString &title,
                        const QString &label) -> SchoolEvent & {
        // Events carry no id. Each is appended to events, and the reference to the just-appended
        // last element lets callers set optional fields such as desc, endsAt and time.
        SchoolEvent e;
        e.slug = slug;
        e.at = at;
        e.cat = cat;
        e.title = title;
        e.label = label;
        events.append(e);
        return events.last();
    };
    // Both schools get the same four term and holiday entries, so the loop adds eight events in
    // all.
    for (const QString &slug : {gf, cv}) {
        event(slug, atClock(t0, -35, 8, 0), QStringLiteral("term"),
              QStringLiteral("First term begins"), QStringLiteral("Term"));
        event(slug, atClock(t0, 49, 8, 0), QStringLiteral("term"),
              QStringLiteral("First term ends"), QStringLiteral("Term"))
            .desc = QStringLiteral("Reports are sent home on the last day.");
        SchoolEvent &brk = event(slug, atClock(t0, 14, 8, 0), QStringLiteral("holiday"),
                                 QStringLiteral("Mid-term break"), QStringLiteral("Holiday"));
        // A two-day span: it starts at day 14 and ends at day 16, both at 08:00.
        brk.endsAt = atClock(t0, 16, 8, 0);
        event(slug, atClock(t0, 12, 8, 0), QStringLiteral("holiday"),
              QStringLiteral("Public holiday"), QStringLiteral("No school"));
    }
    SchoolEvent &pta = event(gf, atClock(t0, 9, 16, 0), QStringLiteral("event"),
                             QStringLiteral("Parent-teacher meeting"), QStringLiteral("Meeting"));
    // The clock times are also stored as display text next to the numeric at time, and the end
    // time exists only as text.
    pta.time = QStringLiteral("16:00");
    pta.endTime = QStringLiteral("17:30");
    pta.desc = QStringLiteral("In the main hall. Parents of JSS 3 meet the subject teachers.");
    SchoolEvent &sports = event(gf, atClock(t0, 27, 9, 0), QStringLiteral("event"),
                                QStringLiteral("Inter-house sports"), QStringLiteral("Sports"));
    sports.time = QStringLiteral("09:00");
    sports.endTime = QStringLiteral("15:00");
    sports.desc = QStringLiteral("Wear your house colours. Parents are welcome.");
    // The time field is set on the event's returned reference in the same statement.
    event(gf, atClock(t0, -8, 10, 0), QStringLiteral("event"), QStringLiteral("Careers day"),
          QStringLiteral("Event"))
        .time = QStringLiteral("10:00");
    event(cv, atClock(t0, 5, 12, 0), QStringLiteral("event"),
          QStringLiteral("Maths Olympiad registration closes"), QStringLiteral("Deadline"));

    // Teaching-assistant drafts.
    auto draft = [this](int teacher, const QString &title, const QString &kind, qint64 at,
                        bool reviewed) {
        // Positional brace initialisation, so the argument order must match the field order of the
        // draft type.
        drafts.append({nextId(), teacher, title, kind, at, reviewed});
    };
    draft(femi->id, QStringLiteral("Quadratic equations: 10-question quiz"), QStringLiteral("quiz"),
          t0 - 5 * kHour, false);
    draft(femi->id, QStringLiteral("Lesson plan: completing the square"),
          QStringLiteral("lesson_plan"), t0 - 2 * kDay, true);
    draft(femi->id, QStringLiteral("Notes: angles on parallel lines"), QStringLiteral("notes"),
          t0 - 6 * kDay, true);
    draft(femi->id, QStringLiteral("Olympiad warm-up worksheet"), QStringLiteral("worksheet"),
          t0 - 9 * kDay, false);
    draft(grace->id, QStringLiteral("Lesson plan: separating mixtures"),
          QStringLiteral("lesson_plan"), t0 - 3 * kDay, false);
}

// Seeds exams for the JSS 3 class and the crestview club. Each exam gets questions whose correct
// choices are stored as option ids, and Ada gets two submitted attempts built from those ids.
void World::_seedExams()
{
    const qint64 t0 = startedAt;
    const QString gf = QStringLiteral("greenfield");
    const int jss3 = classIdOf(gf, QStringLiteral("JSS 3 Gold"));
    const int club = classIdOf(QStringLiteral("crestview"), QStringLiteral("Saturday Maths Club"));
    User *ada = userByEmail(QStringLiteral("ada@demo.korvid.test"));

    // Creates an exam with a fresh id, an open–close window and a duration in minutes, stores it
    // in exams and returns the stored element for further settings.
    auto exam = [this](const QString &slug, int cls, const QString &kind, const QString &subject,
                       const QString &title, qint64 opens, qint64 closes, int minutes) -> Exam & {
        Exam e;
        e.id = nextId();
        e.slug = slug;
        e.classId = cls;
        e.kind = kind;
        e.subject = subject;
        e.title = title;
        e.opensAt = opens;
        e.closesAt = closes;
        e.durationMinutes = minutes;
        exams[e.id] = e;
        return exams[e.id];
    };
    // Appends a question to the exam. The option texts become id-bearing options, and the correct
    // answers are given as positions within that options list.
    auto q = [this](Exam &e, const QString &type, const QString &prompt, int marks,
                    const QStringList &options, const QList<int> &correctIndexes,
                    const QStringList &accepted = {}, const QString &explanation = {}) {
        Question qu;
        qu.id = nextId();
        qu.type = type;
        qu.prompt = prompt;
        qu.marks = marks;
        // Each option takes its own nextId(), so option ids share the same counter as exams,
        // questions and attempts.
        for (int i = 0; i < options.size(); ++i) {
            const int optionId = nextId();
            qu.options.append({optionId, options[i]});
            // Positions are turned into option ids here; a position outside the options list
            // simply never matches.
            if (correctIndexes.contains(i)) {
                qu.correct.insert(optionId);
            }
        }
        // Text questions pass no options, so their correct set stays empty and only the accepted
        // strings describe the right answer.
        qu.accepted = accepted;
        qu.explanation = explanation;
        e.questions.append(qu);
    };
    const QString single = QStringLiteral("single");
    const QString multiple = QStringLiteral("multiple");
    const QString tf = QStringLiteral("true_false");
    const QString shortText = QStringLiteral("short_text");
    const QString essayType = QStringLiteral("essay");
    // Shared choices for true/false questions: position 0 is True and position 1 is False.
    const QStringList trueFalse{QStringLiteral("True"), QStringLiteral("False")};

    // Opened a day before t0 and closes two days after, so it is open now, with two attempts
    // allowed.
    Exam &weekly = exam(gf, jss3, QStringLiteral("test"), QStringLiteral("Mathematics"),
                        QStringLiteral("Mathematics weekly test 6"), t0 - kDay, t0 + 2 * kDay, 15);
    weekly.maxAttempts = 2;
    weekly.passMark = 50;
    weekly.instructions = QStringLiteral("Answer all five questions. You may use a calculator. "
                                         "You can go back and change your answers until you "
                                         "hand in.");
    // Position 0 marks "2 and 3" as correct. The explanation text follows the empty accepted list.
    q(weekly, single, QStringLiteral("What are the roots of x² − 5x + 6 = 0?"), 2,
      {QStringLiteral("2 and 3"), QStringLiteral("−2 and −3"), QStringLiteral("1 and 6"),
       QStringLiteral("−1 and 6")},
      {0}, {}, QStringLiteral("(x − 2)(x − 3) = 0, so x = 2 or x = 3."));
    // Positions 1 and 3 select the options "23" and "29" as the correct set.
    q(weekly, multiple, QStringLiteral("Which of these are prime numbers?"), 2,
      {QStringLiteral("21"), QStringLiteral("23"), QStringLiteral("27"), QStringLiteral("29")},
      {1, 3});
    q(weekly, tf, QStringLiteral("The sum of the angles in a triangle is 180°."), 1, trueFalse,
      {0});
    // No options or correct positions; "3/8" is the one accepted answer.
    q(weekly, shortText, QStringLiteral("Write 0.375 as a fraction in its lowest terms."), 2, {},
      {}, {QStringLiteral("3/8")}, QStringLiteral("0.375 = 375/1000 = 3/8."));
    q(weekly, single, QStringLiteral("Simplify 3(2x − 4) − 2(x − 5)."), 3,
      {QStringLiteral("4x − 2"), QStringLiteral("4x + 2"), QStringLiteral("8x − 22"),
       QStringLiteral("4x − 22")},
      {0});

    // Its window runs from t0 − 2 hours to t0 + 30 hours, so it is open at t0.
    Exam &midterm = exam(gf, jss3, QStringLiteral("exam"), QStringLiteral("Basic Science"),
                         QStringLiteral("Basic Science mid-term examination"), t0 - 2 * kHour,
                         t0 + 30 * kHour, 40);
    midterm.passMark = 45;
    // Together with the instructions, this switches the exam to one question at a time with no
    // going back.
    midterm.freeNavigation = false;
    midterm.instructions = QStringLiteral(
        "This examination has six questions, shown one at a time. You cannot go back to a "
        "question once you move on. The written answer is marked by your teacher.");
    q(midterm, single, QStringLiteral("Which method separates salt from salt water?"), 2,
      {QStringLiteral("Filtration"), QStringLiteral("Evaporation"), QStringLiteral("Magnetism"),
       QStringLiteral("Sieving")},
      {1});
    q(midterm, tf, QStringLiteral("Air is a mixture of gases."), 1, trueFalse, {0});
    q(midterm, multiple, QStringLiteral("Which of these are forms of energy?"), 2,
      {QStringLiteral("Heat"), QStringLiteral("Light"), QStringLiteral("Mass"),
       QStringLiteral("Sound")},
      {0, 1, 3});
    q(midterm, shortText, QStringLiteral("What is the chemical symbol for iron?"), 1, {}, {},
      {QStringLiteral("Fe")});
    q(midterm, single, QStringLiteral("Which organ pumps blood around the body?"), 1,
      {QStringLiteral("Lungs"), QStringLiteral("Liver"), QStringLiteral("Heart"),
       QStringLiteral("Kidney")},
      {2});
    // An essay question has neither options nor accepted answers, so nothing is stored for
    // automatic checking.
    q(midterm, essayType,
      QStringLiteral("Describe how you would separate a mixture of sand, salt and iron filings. "
                     "Name the method used at each step."),
      8, {}, {});

    Exam &english = exam(gf, jss3, QStringLiteral("test"), QStringLiteral("English Language"),
                         QStringLiteral("Comprehension test: The Drummer Boy"), t0 - 9 * kDay,
                         t0 - 5 * kDay, 20);
    english.passMark = 50;
    english.instructions = QStringLiteral("Read the passage, then answer the questions.");
    q(english, single, QStringLiteral("Why did the boy drum every evening?"), 2,
      {QStringLiteral("To call the fishermen home"), QStringLiteral("To earn money"),
       QStringLiteral("To annoy his sister")},
      {0}, {}, QStringLiteral("Paragraph 2: the drum told the fishermen it was time to return."));
    // Correct position 1 selects False from the shared list, and an explanation is attached.
    q(english, tf, QStringLiteral("The story takes place in a desert town."), 1, trueFalse, {1}, {},
      QStringLiteral("The story is set in a fishing village by a lagoon."));
    q(english, shortText, QStringLiteral("Give one word from the passage that means 'happy'."), 2,
      {}, {}, {QStringLiteral("joyful"), QStringLiteral("glad"), QStringLiteral("cheerful")});
    q(english, multiple, QStringLiteral("Which of these characters appear in the story?"), 2,
      {QStringLiteral("The boy"), QStringLiteral("The chief"), QStringLiteral("A lion"),
       QStringLiteral("The fishermen")},
      {0, 1, 3});

    Exam &civic =
        exam(gf, jss3, QStringLiteral("test"), QStringLiteral("Civic Education"),
             QStringLiteral("Civic education test 2"), t0 - 12 * kDay, t0 - 10 * kDay, 25);
    civic.instructions = QStringLiteral("Two questions. The written answer is marked by hand.");
    // Position 1 selects "36".
    q(civic, single, QStringLiteral("How many states does Nigeria have?"), 1,
      {QStringLiteral("30"), QStringLiteral("36"), QStringLiteral("37")}, {1});
    q(civic, essayType, QStringLiteral("Explain two duties of a good citizen."), 6, {}, {});

    // Opens and closes on the same day six days ahead, from 09:00 to 12:00, with a 60-minute time
    // limit.
    Exam &termExam = exam(gf, jss3, QStringLiteral("exam"), QStringLiteral("Mathematics"),
                          QStringLiteral("First term examination: Mathematics"),
                          atClock(t0, 6, 9, 0), atClock(t0, 6, 12, 0), 60);
    termExam.passMark = 40;
    termExam.freeNavigation = false;
    termExam.instructions = QStringLiteral("Bring a calculator and a ruler. Do not open the "
                                           "examination before the invigilator tells you to.");
    q(termExam, single, QStringLiteral("Evaluate 2³ × 2²."), 2,
      {QStringLiteral("32"), QStringLiteral("64"), QStringLiteral("10")}, {0});

    // Its window closed 18 days before t0, and this method seeds no attempt for it.
    Exam &missed =
        exam(gf, jss3, QStringLiteral("test"), QStringLiteral("Social Studies"),
             QStringLiteral("Social studies quiz 3"), t0 - 20 * kDay, t0 - 18 * kDay, 15);
    q(missed, tf, QStringLiteral("The family is the smallest unit of society."), 1, trueFalse, {0});

    // Allows up to three attempts, and answersAvailable is turned off below.
    Exam &olympiad = exam(QStringLiteral("crestview"), club, QStringLiteral("test"),
                          QStringLiteral("Mathematics"), QStringLiteral("Olympiad practice quiz"),
                          t0 - 3 * kDay, t0 + 4 * kDay, 10);
    olympiad.maxAttempts = 3;
    olympiad.instructions = QStringLiteral("Three quick problems. Try it as often as you like, "
                                           "up to three times.");
    q(olympiad, shortText, QStringLiteral("What is the next number: 1, 4, 9, 16, ...?"), 1, {}, {},
      {QStringLiteral("25")});
    q(olympiad, single, QStringLiteral("Which number is divisible by 9?"), 1,
      {QStringLiteral("348"), QStringLiteral("378"), QStringLiteral("388")}, {1});
    q(olympiad, essayType, QStringLiteral("Explain your method for question 2."), 3, {}, {});
    olympiad.answersAvailable = false;

    // Ada's past attempts: one released with answers, one waiting for marking.
    auto pastAttempt = [this](const Exam &e, int userId, qint64 started,
                              const QMap<int, QJsonValue> &answers) -> Attempt & {
        // Builds an already submitted attempt from the exam's duration. The answers map takes
        // question ids to JSON values: one option id, an array of ids, or text.
        Attempt at;
        at.id = nextId();
        at.examId = e.id;
        at.userId = userId;
        at.startedAt = started;
        // The duration is in minutes and the timestamps are in seconds. For the 20-minute
        // comprehension test, the deadline is started + 1200.
        at.deadline = started + e.durationMinutes * 60;
        at.submitted = true;
        // Hand-in is placed four minutes before the time limit. For the 20-minute test that is
        // started + 960, before the deadline at started + 1200.
        at.submittedAt = started + (e.durationMinutes - 4) * 60;
        at.answers = answers;
        attempts[at.id] = at;
        return attempts[at.id];
    };
    // Answers refer to the ids that q generated, reached through the stored questions in their
    // insertion order.
    const QList<Question> &eq = english.questions;
    // Started at t0 − 6 days, inside the window from t0 − 9 to t0 − 5 days. Ada picks the correct
    // first option for question 0 and True for question 1, whose correct answer is False. She
    // answers "joyful" for question 2, and for question 3 picks options 0 and 3 of the three
    // correct ones (0, 1, 3).
    Attempt &read =
        pastAttempt(english, ada->id, t0 - 6 * kDay,
                    {{eq[0].id, eq[0].options[0].first},
                     {eq[1].id, eq[1].options[0].first},
                     {eq[2].id, QStringLiteral("joyful")},
                     {eq[3].id, QJsonArray{eq[3].options[0].first, eq[3].options[3].first}}});
    // Feedback is keyed by question id and attached to question 1, the true/false item Ada
    // answered True.
    read.feedback.insert(eq[1].id, QStringLiteral("Read the first line of the story again: "
                                                  "where do the fishermen live?"));
    const QList<Question> &cq = civic.questions;
    // Started at t0 − 11 days, inside the window from t0 − 12 to t0 − 10 days. Option 1 is the
    // correct "36", and the essay answer is free text with no feedback added.
    pastAttempt(civic, ada->id, t0 - 11 * kDay,
                {{cq[0].id, cq[0].options[1].first},
                 {cq[1].id, QStringLiteral("A good citizen obeys the law and pays taxes. "
                                           "They also vote in elections.")}});
}

} // namespace korvid::standin
