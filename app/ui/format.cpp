/*
 * Turns date-time texts from the service into local QDateTime values, and formats those, counts,
 * sizes and names into fixed English forms. readWritten is the one parser: parseTime builds on it
 * for relative() and when(), while dayText takes its date as written with no zone conversion.
 * roundedDiv, nearest and grouped supply the rounding and digit grouping used by relative(),
 * fileSize() and compact(). shownName strips format characters and then hands the result to
 * capped(). Each comparison with "now" reads clock::now() at the moment of the call.
 */
#include "ui/format.h"

#include "clock.h"
#include "settings.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace korvid {

namespace {

// Indexed by QDate::dayOfWeek() - 1, which counts Monday as 1, so the array starts with Monday.
constexpr std::array<const char *, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char *, 12> monthsShort{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char *, 12> monthsLong{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

// A date-time text split into what it says, before any zone conversion.
struct Written {
    QDate date;
    QTime time;
    std::optional<int> offsetSeconds; // set when the text names an instant ("Z" or an offset)
};

// Gives std::nullopt unless the whole trimmed text matches the pattern and every field is in
// range; for example "2024-02-30" fails the date check.
std::optional<Written> readWritten(const QString &text)
{
    // date [(T|space) hh:mm[:ss[.fraction]] [Z|±hh[[:]mm]]]
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}))"
                       R"((?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)"
                       R"(\s*([Zz]|[+-]\d{2}(?::?\d{2})?)?)?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;

    Written written;
    written.date =
        QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!written.date.isValid())
        return std::nullopt;

    // A date alone has no group 4 and stands for midnight.
    if (match.capturedLength(4) == 0) {
        written.time = QTime(0, 0);
        return written;
    }
    const int hour = match.captured(4).toInt();
    const int minute = match.captured(5).toInt();
    int second = match.capturedLength(6) ? match.captured(6).toInt() : 0;
    int ms = 0;
    if (match.capturedLength(7)) // fraction: milliseconds are all a QDateTime keeps
        ms = match.captured(7).left(3).leftJustified(3, QLatin1Char('0')).toInt();
    if (second == 60) { // a leap second reads as the last moment of the minute before
        second = 59;
        ms = 999;
    }
    // QTime rejects hour 24 and minute 60, so "24:00" gives std::nullopt.
    written.time = QTime(hour, minute, second, ms);
    if (!written.time.isValid())
        return std::nullopt;

    const QString zone = match.captured(8);
    if (zone.compare(QLatin1String("z"), Qt::CaseInsensitive) == 0) {
        written.offsetSeconds = 0;
    } else if (!zone.isEmpty()) {
        // "+0530" and "+05:30" both become the digits "0530", which is 5 h 30 min or 19800 s;
        // "-01" has no minutes and gives -3600.
        const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        written.offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    return written;
}

// Whole-number division of a non-negative amount, halves away from zero.
qint64 roundedDiv(qint64 amount, qint64 by)
{
    // For example, 90 minutes in hours is (90 + 30) / 60 = 2, and 89 gives 1. The rounding only
    // goes away from zero when `amount` is not negative.
    return (amount + by / 2) / by;
}

// Nearest whole number, halves away from zero (std::round's rule).
double nearest(double x)
{
    const double r = std::round(x);
    // std::round(-0.4) is -0.0, which would print with a minus sign; -0.0 compares equal to 0, so
    // the comparison turns it into a plain 0.
    return r == 0 ? 0.0 : r; // no "-0"
}

QString grouped(qint64 value)
{
    const bool negative = value < 0;
    const QString digits = QString::number(negative ? -value : value);
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    for (qsizetype k = 0; k < digits.size(); ++k) {
        // A comma goes before digit k when the count of digits left from k is a multiple of 3: in
        // "1234567" that happens at k = 1 and k = 4, which gives "1,234,567".
        if (k > 0 && (digits.size() - k) % 3 == 0)
            out += QLatin1Char(',');
        out += digits.at(k);
    }
    return negative ? QLatin1Char('-') + out : out;
}

} // namespace

std::optional<QDateTime> parseTime(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const auto written = readWritten(*text);
    if (!written)
        return std::nullopt;
    QDateTime result;
    // An offset or "Z" names an instant, which is then shown in local time; without one, the
    // fields are read as local time. The validity check below turns an invalid result into
    // std::nullopt.
    if (written->offsetSeconds)
        result = QDateTime(written->date, written->time, QTimeZone(*written->offsetSeconds))
                     .toLocalTime();
    else
        result = QDateTime(written->date, written->time, Qt::LocalTime);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

QString relative(const std::optional<QString> &text)
{
    const auto t = parseTime(text);
    if (!t)
        return {};
    const qint64 d = clock::now().msecsTo(*t); // t minus now
    const bool past = d < 0;
    // The milliseconds are truncated before rounding, so -59999 ms is 0 minutes ("just now") and
    // -150000 ms is 2 minutes ("2 minutes ago").
    const qint64 minutes = std::llabs(d / 60000); // truncated towards zero, then made positive
    if (minutes == 0)
        return past ? QStringLiteral("just now") : QStringLiteral("now");

    qint64 number = minutes;
    QString unit = QStringLiteral(" minute");
    // The units are rounded, so 1439 minutes gives roundedDiv(1439, 60) = 24, shown as "24 hours"
    // rather than a day, and 2160 minutes gives "2 days".
    if (minutes >= 1440) {
        number = roundedDiv(minutes, 1440);
        unit = QStringLiteral(" day");
    } else if (minutes >= 60) {
        number = roundedDiv(minutes, 60);
        unit = QStringLiteral(" hour");
    }
    QString amount = QString::number(number) + unit;
    if (number != 1)
        amount += QLatin1Char('s');
    return past ? amount + QStringLiteral(" ago") : QStringLiteral("in ") + amount;
}

QString when(const std::optional<QString> &text, bool time)
{
    const auto t = parseTime(text);
    if (!t)
        return {};
    const QDate date = t->date();
    QString out = QLatin1String(weekdays.at(date.dayOfWeek() - 1)) + QLatin1Char(' ') +
                  QString::number(date.day()) + QLatin1Char(' ') +
                  QLatin1String(monthsShort.at(date.month() - 1));
    // The year is shown only when it differs from the current year on clock::now().
    if (date.year() != clock::now().date().year())
        out += QLatin1Char(' ') + QString::number(date.year());
    if (time)
        out += QStringLiteral(", ") + clockText(*t);
    return out;
}

QString clockText(QTime time)
{
    const int hour = time.hour();
    // Hour 0 shows as "12 am", hour 12 as "12 pm" and hour 13 as "1 pm".
    const int dial = hour % 12 == 0 ? 12 : hour % 12;
    return QString::number(dial) + QLatin1Char(':') + two(time.minute()) + QLatin1Char(' ') +
           (hour >= 12 ? QStringLiteral("pm") : QStringLiteral("am"));
}

QString clockText(const QDateTime &time)
{
    return clockText(time.time());
}

QString two(qint64 n)
{
    return QString::number(n).rightJustified(2, QLatin1Char('0'));
}

QString dayText(const std::optional<QString> &text)
{
    if (!text)
        return {};
    // The date comes straight from readWritten, so "2024-01-05T23:30-05:00" shows 5 Jan even where
    // local time has already reached 6 Jan.
    const auto written = readWritten(*text);
    if (!written)
        return {};
    const QDate date = written->date;
    return QString::number(date.day()) + QLatin1Char(' ') +
           QLatin1String(monthsShort.at(date.month() - 1)) + QLatin1Char(' ') +
           QString::number(date.year());
}

QString monthName(int month)
{
    if (month < 1 || month > 12)
        return {};
    return QLatin1String(monthsLong.at(month - 1));
}

QString fileSize(qint64 bytes)
{
    constexpr qint64 kb = 1024;
    constexpr qint64 mb = 1024 * 1024;
    if (bytes < kb)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < mb)
        return QString::number(roundedDiv(bytes, kb)) + QStringLiteral(" KB");
    // Tenths of a megabyte, rounded halves up, without overflowing on huge counts.
    const qint64 tenths = bytes / mb * 10 + roundedDiv(bytes % mb * 10, mb);
    return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) +
           QStringLiteral(" MB");
}

QString compact(double x)
{
    if (!std::isfinite(x))
        return {};
    const double size = std::fabs(x);
    if (size >= 1'000'000) {
        // 1250000 gives nearest(12.5) = 13, shown as "1.3M"; 9960000 rounds to 100 tenths and
        // shows as "10.0M".
        if (size < 10'000'000) // one decimal: count in tenths of a million
            return QString::number(nearest(x / 100'000) / 10, 'f', 1) + QLatin1Char('M');
        return QString::number(nearest(x / 1'000'000), 'f', 0) + QLatin1Char('M');
    }
    // 123456 gives "123K"; 999600 rounds to "1000K", because the choice of branch uses the
    // unrounded size.
    if (size >= 100'000)
        return QString::number(nearest(x / 1000), 'f', 0) + QLatin1Char('K');
    // Below 100000 the value is rounded, then grouped: 1234.5 gives 1235, shown as "1,235".
    return grouped(static_cast<qint64>(nearest(x)));
}

QString firstName(const std::optional<Record> &user)
{
    if (!user)
        return {};
    const QString name = s(*user, QLatin1StringView("name"));
    // The name is split at its first space only, so a name that starts with a space gives "".
    const qsizetype space = name.indexOf(QLatin1Char(' '));
    return space < 0 ? name : name.left(space);
}

QString greeting()
{
    const int hour = clock::now().time().hour();
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

QString joinFacts(const QStringList &facts)
{
    QStringList kept;
    for (const QString &fact : facts) {
        if (!fact.isEmpty())
            kept << fact;
    }
    return kept.join(QStringLiteral(" \u00B7 "));
}

QString capped(const QString &text, qsizetype limit)
{
    if (limit < 0 || text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // The cut steps back so a surrogate pair is never split: with limit 3 and "ab" followed by an
    // emoji, unit 2 is the high surrogate, so the result is "ab…".
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

QString shownName(const QString &name)
{
    // Only the part that can show is looked at: a name of millions of characters costs no
    // more than a long one.
    const qsizetype limit = settings::titleLimitChars();
    QString out;
    out.reserve(std::min(name.size(), limit + 1));
    qsizetype kept = 0;
    // `kept` counts a surrogate pair as one character. The loop stops after limit + 1 kept
    // characters, which is enough for capped() to see that the text is longer than the limit and
    // add "…".
    for (qsizetype n = 0; n < name.size() && kept <= limit; ++n) {
        char32_t u = name.at(n).unicode();
        const bool pair =
            QChar::isHighSurrogate(u) && n + 1 < name.size() && name.at(n + 1).isLowSurrogate();
        if (pair)
            u = QChar::surrogateToUcs4(name.at(n), name.at(n + 1));
        const bool joiner = u == 0x200C || u == 0x200D;
        // Other_Format is the category of the invisible marks that are removed; the two joiners
        // are kept even though they are in it.
        if (joiner || QChar::category(u) != QChar::Other_Format) {
            out += name.at(n);
            if (pair)
                out += name.at(n + 1);
            ++kept;
        }
        // The low surrogate was already copied with its pair, so it is skipped here.
        if (pair)
            ++n;
    }
    return capped(out, limit);
}

} // namespace korvid
