// The rules of the exam screens that do not need a widget: naming, the status pill, when an
// exam is closed or can be started, the clock text, and how answers are read.
#include "screens/exams.h"
#include "screens/exams/parts.h"
#include "ui/format.h"

#include <QJsonArray>
#include <algorithm>

namespace korvid {

using namespace Qt::StringLiterals;

QString examKind(const QString &kind)
{
    // Anything but exactly "exam", an empty kind included, is named a test.
    return kind == "exam"_L1 ? u"Exam"_s : u"Test"_s;
}

bool examClosed(const Record &exam, const QDateTime &now)
{
    // An exam with no closes_at, or one that parseTime cannot read, never counts as closed.
    const auto closes = parseTime(sn(exam, "closes_at"_L1));
    return closes && *closes < now;
}

StatusWord examStatus(const Record &exam, const QDateTime &now)
{
    // The checks run in order and the first match wins: a result's percent, then a result still
    // waiting, then in progress, then open with attempts left, then opening later. Anything else
    // is closed, so an open exam with all attempts used shows "Closed".
    if (const auto result = obj(exam, "result"_L1)) {
        if (const auto percent = sn(*result, "percent"_L1))
            return {*percent + u'%', PillTone::good};
        if (sn(*result, "waiting"_L1))
            return {u"Waiting for result"_s, PillTone::info};
    }
    if (b(exam, "in_progress"_L1))
        return {u"In progress"_s, PillTone::warn};
    if (b(exam, "window_open"_L1) && i(exam, "attempts_used"_L1) < i(exam, "max_attempts"_L1))
        return {u"Open now"_s, PillTone::warn};
    const auto opensText = sn(exam, "opens_at"_L1);
    const auto opens = parseTime(opensText);
    if (opens && *opens > now)
        return {u"Opens "_s + when(opensText), PillTone::neutral};
    return {u"Closed"_s, PillTone::neutral};
}

bool startable(const Record &exam)
{
    // Unlike the status, an attempt already in progress can go on even with no attempts left, but
    // only while the window is open.
    return b(exam, "window_open"_L1) &&
           (b(exam, "in_progress"_L1) || i(exam, "attempts_used"_L1) < i(exam, "max_attempts"_L1));
}

QString timeLeftText(qint64 seconds)
{
    // Negative seconds count as zero. For 3725 seconds the hours are 1, the minute part 2 and the
    // second part 5, each part given to two. Under an hour, the hours are left off.
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const QString minutesAndSeconds = two((seconds / 60) % 60) + u':' + two(seconds % 60);
    return hours >= 1 ? QString::number(hours) + u':' + minutesAndSeconds : minutesAndSeconds;
}

bool timeIsShort(qint64 milliseconds)
{
    // Below 120000 ms (two minutes) the time counts as short.
    return milliseconds < 120 * 1000;
}

bool hasAnswer(const QJsonValue &answer)
{
    // Missing or null is no answer, and so are an empty array and a string of only white space;
    // any number or boolean, 0 and false included, counts as an answer.
    if (answer.isUndefined() || answer.isNull())
        return false;
    if (answer.isArray())
        return !answer.toArray().isEmpty();
    if (answer.isString())
        return !answer.toString().trimmed().isEmpty();
    return true;
}

std::optional<qint64> selectedOption(const QJsonValue &answer)
{
    QJsonValue value = answer;
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        if (items.isEmpty())
            return std::nullopt;
        // For an array only the first item counts, so [4, 9] gives 4.
        value = items.first();
    }
    return exams::integerOf(value);
}

QList<qint64> chosenOptions(const QJsonValue &answer)
{
    QList<qint64> ids;
    if (!answer.isArray())
        return ids;
    for (const QJsonValue &item : answer.toArray())
        ids.append(exams::integerOf(item).value_or(0));
    return ids;
}

int resumeIndex(const QList<Record> &questions, const QSet<qint64> &answered, bool free)
{
    // With free navigation the attempt starts at the first question. Otherwise it starts at the
    // first question whose id is not answered, and at the last question when all are answered.
    if (free || questions.isEmpty())
        return 0;
    for (int n = 0; n < questions.size(); ++n) {
        if (!answered.contains(i(questions[n], "id"_L1)))
            return n;
    }
    return int(questions.size()) - 1;
}

QString handInQuestion(int unanswered)
{
    const QString last = u"You cannot change your answers after handing in."_s;
    if (unanswered == 0)
        return last;
    // For example, 2 gives "You have not answered 2 questions. " followed by the closing sentence;
    // 1 drops the "s".
    return u"You have not answered %1 question%2. "_s.arg(unanswered)
               .arg(unanswered == 1 ? QString() : u"s"_s) +
           last;
}

QString questionHeading(int index, int count, const Record &question)
{
    const QJsonValue marks = question.value("marks"_L1);
    // Only a numeric 1 takes the singular, so marks given as the text "1" still reads "marks".
    const bool one = marks.isDouble() && marks.toDouble() == 1;
    return u"Question %1 of %2 · "_s.arg(index + 1).arg(count) + s(question, "marks"_L1) +
           (one ? u" mark"_s : u" marks"_s);
}

} // namespace korvid
