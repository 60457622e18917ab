// The text forms of dates, times, counts and sizes. The whole suite runs once per time zone
// (see main): the expected texts are the same everywhere for local-time inputs, and instants
// ("Z" or an offset) are checked against their local reading in each zone.
#include "clock.h"
#include "ui/format.h"

#include <QJsonObject>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// The zones the suite runs under. Neither is UTC; Kolkata has a half-hour offset. The C
// runtime on Windows reads only the POSIX form of TZ (enough here: no daylight saving in
// January in either zone).
struct Zone {
    // The zone name written into TZ before the suite runs again; the Windows forms differ from the
    // others because that runtime reads only the POSIX spelling.
    const char *tz;
    int offsetInJanuary; // seconds east of UTC
};
#ifdef Q_OS_WIN
// Each offsetInJanuary is the value that zoneIsInEffect expects QDateTime to report once TZ is
// set: −18000 for the first zone and 19800 for the second.
constexpr Zone zones[] = {{"EST5EDT", -5 * 3600}, {"IST-5:30", 5 * 3600 + 1800}};
#else
constexpr Zone zones[] = {{"America/New_York", -5 * 3600}, {"Asia/Kolkata", 5 * 3600 + 1800}};
#endif
// Index into zones of the zone now in effect. useZone sets it and byZone and zoneIsInEffect read
// it. byZone treats any value other than 0 as the second zone, so the order of zones matters.
int zoneIndex = 0;

// TZ alone is not enough while the process runs. tzset makes the C runtime read it again, and
// zoneIsInEffect then checks that Qt's local time follows the new zone.
void useZone(int index)
{
    zoneIndex = index;
    qputenv("TZ", zones[index].tz);
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

// The expected text for the current zone.
QString byZone(const char *newYork, const char *kolkata)
{
    // Index 0 picks the first text and any other index picks the second, matching the order of the
    // zones array.
    return QString::fromUtf8(zoneIndex == 0 ? newYork : kolkata);
}

// Built in Qt::LocalTime, so the same wall-clock reading stands for a different instant in each
// zone. The instant is what parseTime and relative are compared on.
QDateTime local(int y, int mo, int d, int h, int mi, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// The same local moment written three ways: as local text, as UTC with "Z", and with a
// numeric offset of +02:00.
QStringList spellings(const QDateTime &t)
{
    // For 14:00 local in the first zone the three texts are "…T14:00:00", "…T19:00:00Z" and "…
    // 21:00:00+02:00". In the second zone they are "…T14:00:00", "…T08:30:00Z" and "…
    // 10:30:00+02:00".
    const QDateTime utc = t.toUTC();
    return {t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
            utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
            utc.toOffsetFromUtc(7200).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                QStringLiteral("+02:00")};
}

} // namespace

// Qt Test calls init before every test function, and main runs this same object once per zone.
// Every relative and greeting check therefore starts from 14:00 local on 10 January 2024 in
// whichever zone is set.
class TestFormat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // This is a local wall-clock time, so relative rows written with local() are the same distance
    // from now in both zones.
    void init() { clock::setNow(local(2024, 1, 10, 14, 0)); }
    // Runs after the last test of each per-zone run. init sets the time again before every test,
    // so clearing it here does not disturb the second run.
    void cleanupTestCase() { clock::setNow(std::nullopt); }

    // If TZ was not picked up, the offset reported is the machine's own and this row fails.
    // Instant-based rows further down could otherwise pass in a UTC environment for the wrong
    // reason.
    void zoneIsInEffect()
    {
        // Guards the rest of the suite: local time really is the non-UTC zone.
        QCOMPARE(local(2024, 1, 10, 14, 0).offsetFromUtc(), zones[zoneIndex].offsetInJanuary);
    }

    // An invalid expected QDateTime means the text must be rejected. Rows built with local()
    // expect a local wall-clock reading, and rows built with utc expect a fixed instant whatever
    // the zone.
    void parseTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: absent
        const QDateTime none;
        // Takes milliseconds as well so the fraction rows can state the exact instant.
        const auto utc = [](int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
            return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
        };
        QTest::newRow("date alone") << "2024-01-05" << local(2024, 1, 5, 0, 0);
        QTest::newRow("T, no seconds") << "2024-01-05T15:05" << local(2024, 1, 5, 15, 5);
        QTest::newRow("space, seconds") << "2024-01-05 15:05:09" << local(2024, 1, 5, 15, 5, 9);
        // Digits past milliseconds are dropped, so ".123456" gives 123 ms.
        QTest::newRow("fraction") << "2024-01-05T15:05:09.123456"
                                  << QDateTime(QDate(2024, 1, 5), QTime(15, 5, 9, 123),
                                               Qt::LocalTime);
        QTest::newRow("Z") << "2024-01-05T15:05:00Z" << utc(2024, 1, 5, 15, 5);
        QTest::newRow("Z with fraction")
            << "2024-01-05T15:05:00.5Z" << utc(2024, 1, 5, 15, 5, 0, 500);
        // A space separates date and time, and the offset moves the instant: 15:05 at +01:00 is
        // 14:05 UTC.
        QTest::newRow("+01:00, space") << "2024-01-05 15:05:00+01:00" << utc(2024, 1, 5, 14, 5);
        // An offset without a colon works too: 15:05 at −05:30 is 15:05 + 5:30 = 20:35 UTC.
        QTest::newRow("-0530") << "2024-01-05T15:05:00-0530" << utc(2024, 1, 5, 20, 35);
        // An hours-only offset is accepted.
        QTest::newRow("+00") << "2024-01-05T15:05:00+00" << utc(2024, 1, 5, 15, 5);
        QTest::newRow("lower-case t and z") << "2024-01-05t15:05:00z" << utc(2024, 1, 5, 15, 5);
        QTest::newRow("empty") << "" << none;
        QTest::newRow("words") << "tomorrow" << none;
        QTest::newRow("month 13") << "2024-13-05" << none;
        // 2024 is a leap year, but February still ends on the 29th, so the date itself is invalid.
        QTest::newRow("30 February") << "2024-02-30T10:00:00" << none;
        QTest::newRow("hour 25") << "2024-01-05T25:00:00" << none;
        QTest::newRow("minute 60") << "2024-01-05T10:60:00" << none;
        // A well-formed offset outside the range of real offsets is rejected instead of being
        // applied.
        QTest::newRow("offset +25:00") << "2024-01-05T10:00:00+25:00" << none;
        QTest::newRow("trailing junk") << "2024-01-05T10:00:00Zx" << none;
        // A year and month without a day are not read as the first of the month.
        QTest::newRow("no day") << "2024-01" << none;
    }
    // Instants are compared as milliseconds since the epoch. A local expectation and a UTC one can
    // then both be checked against a result that is handed out in local time.
    void parseTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = korvid::parseTime(text);
        if (!expected.isValid()) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->timeSpec(), Qt::LocalTime); // always handed out as local time
        // For "Z" rows the local reading differs between the zones, but the instant must not.
        QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // parseTime takes an optional, and an absent value gives an absent result.
    void parseTimeAbsent() { QVERIFY(!korvid::parseTime(std::nullopt)); }

    // Now is 14:00 on 10 January, set by init. The rows pin the thresholds. Minutes are cut down
    // (90 s → 1 minute, 3599 s → 59 minutes). Hours round half up (90 min → 2, 89 min → 1).
    // Anything under 1440 minutes stays in hours. Days round the same way (36 h → 2, 35:59 → 1).
    void relative_data()
    {
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<QString>("expected");
        QTest::newRow("30 s past") << local(2024, 1, 10, 13, 59, 30) << "just now";
        // Zero difference counts as the future side: "now", not "just now".
        QTest::newRow("exactly now") << local(2024, 1, 10, 14, 0) << "now";
        QTest::newRow("30 s ahead") << local(2024, 1, 10, 14, 0, 30) << "now";
        QTest::newRow("90 s past") << local(2024, 1, 10, 13, 58, 30) << "1 minute ago";
        QTest::newRow("90 s ahead") << local(2024, 1, 10, 14, 1, 30) << "in 1 minute";
        QTest::newRow("45 min past") << local(2024, 1, 10, 13, 15) << "45 minutes ago";
        QTest::newRow("59:59 ahead") << local(2024, 1, 10, 14, 59, 59) << "in 59 minutes";
        QTest::newRow("60 min past") << local(2024, 1, 10, 13, 0) << "1 hour ago";
        QTest::newRow("90 min past") << local(2024, 1, 10, 12, 30) << "2 hours ago";
        QTest::newRow("89 min ahead") << local(2024, 1, 10, 15, 29) << "in 1 hour";
        QTest::newRow("150 min ahead") << local(2024, 1, 10, 16, 30) << "in 3 hours";
        // 1430 minutes is about 23.8 hours, shown rounded as 24 hours while still under a full
        // day.
        QTest::newRow("1430 min past") << local(2024, 1, 9, 14, 10) << "24 hours ago";
        QTest::newRow("1439 min past") << local(2024, 1, 9, 14, 1) << "24 hours ago";
        QTest::newRow("1440 min past") << local(2024, 1, 9, 14, 0) << "1 day ago";
        QTest::newRow("36 h past") << local(2024, 1, 9, 2, 0) << "2 days ago";
        QTest::newRow("35:59 past") << local(2024, 1, 9, 2, 1) << "1 day ago";
        QTest::newRow("10 days ahead") << local(2024, 1, 20, 14, 0) << "in 10 days";
        // 6 December 2022 to 10 January 2024 is 365 + 35 = 400 days. No switch to months or years
        // happens.
        QTest::newRow("400 days past") << local(2022, 12, 6, 14, 0) << "400 days ago";
    }
    // Each row must read the same whether the moment is written as local text, with "Z" or with
    // +02:00, in both zones.
    void relative()
    {
        QFETCH(QDateTime, at);
        QFETCH(QString, expected);
        for (const QString &text : spellings(at))
            QCOMPARE(korvid::relative(text), expected);
    }

    // Empty and unparsable texts must both give an empty string, not a parse error message.
    void relativeOfNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("unparsable") << QStringLiteral("yesterday");
    }
    void relativeOfNothing()
    {
        QFETCH(QString, text);
        QCOMPARE(korvid::relative(text), QString());
        // The absent form is checked with every row even though it does not depend on the row.
        QCOMPARE(korvid::relative(std::nullopt), QString());
    }

    // The year is left out for 2024, the year of the fixed now, and shown otherwise. Times use a
    // 12-hour clock with lower-case am and pm. "Z" rows are read in local time, so they move by −5
    // h or +5:30.
    void when_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("local") << "2024-01-05T15:05:00" << true << "Fri 5 Jan, 3:05 pm";
        QTest::newRow("no time") << "2024-01-05T15:05:00" << false << "Fri 5 Jan";
        QTest::newRow("date alone") << "2024-01-05" << true << "Fri 5 Jan, 12:00 am";
        QTest::newRow("other year") << "2023-12-31T00:07:00" << true << "Sun 31 Dec 2023, 12:07 am";
        QTest::newRow("other year, no time") << "2025-03-02 09:30" << false << "Sun 2 Mar 2025";
        QTest::newRow("Z shifts") << "2024-01-05T15:05:00Z" << true
                                  << byZone("Fri 5 Jan, 10:05 am", "Fri 5 Jan, 8:35 pm");
        // 23:30Z plus 5:30 is 05:00 on the 6th, so the weekday and day change in the second zone
        // only.
        QTest::newRow("Z crosses midnight")
            << "2024-01-05T23:30:00Z" << true << byZone("Fri 5 Jan, 6:30 pm", "Sat 6 Jan, 5:00 am");
        // In the first zone 02:00Z on 1 January is 21:00 on 31 December 2023. Because that is not
        // the fixed year, the year appears.
        QTest::newRow("Z crosses the year")
            << "2024-01-01T02:00:00Z" << true
            << byZone("Sun 31 Dec 2023, 9:00 pm", "Mon 1 Jan, 7:30 am");
        // 15:05+01:00 is 14:05Z, which is 09:05 or 19:35 local. Both fall on Friday 5 January, so
        // the date alone matches.
        QTest::newRow("offset") << "2024-01-05 15:05:00+01:00" << false
                                << byZone("Fri 5 Jan", "Fri 5 Jan");
        QTest::newRow("unparsable") << "soon" << true << "";
        QTest::newRow("empty") << "" << true << "";
    }
    // The date and time rows are also checked through the default argument, so the default must
    // stay "with time".
    void when()
    {
        QFETCH(QString, text);
        QFETCH(bool, time);
        QFETCH(QString, expected);
        QCOMPARE(korvid::when(text, time), expected);
        if (time)
            QCOMPARE(korvid::when(text), expected); // time is the default
    }

    // Hour 0 reads as 12 am and hour 12 as 12 pm. The hour has no leading zero, and minutes always
    // have two digits.
    void clockText_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("expected");
        QTest::newRow("00:07") << QTime(0, 7) << "12:07 am";
        QTest::newRow("09:30") << QTime(9, 30) << "9:30 am";
        QTest::newRow("11:59") << QTime(11, 59) << "11:59 am";
        QTest::newRow("12:00") << QTime(12, 0) << "12:00 pm";
        QTest::newRow("15:05") << QTime(15, 5) << "3:05 pm";
        QTest::newRow("23:59") << QTime(23, 59) << "11:59 pm";
    }
    // The QTime and QDateTime overloads must agree. The date given to the second is arbitrary.
    void clockText()
    {
        QFETCH(QTime, time);
        QFETCH(QString, expected);
        QCOMPARE(korvid::clockText(time), expected);
        QCOMPARE(korvid::clockText(QDateTime(QDate(2024, 1, 5), time, Qt::LocalTime)), expected);
    }

    // Pads to at least two digits and never cuts longer numbers.
    void two_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "00";
        QTest::newRow("7") << qint64(7) << "07";
        QTest::newRow("12") << qint64(12) << "12";
        QTest::newRow("123") << qint64(123) << "123";
    }
    void two()
    {
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        QCOMPARE(korvid::two(n), expected);
    }

    // The day is taken as written, not as the local reading. 23:30Z on the 5th would be the 6th in
    // the second zone, and 00:30Z would be the 4th in the first zone, yet both stay 5 Jan. Unlike
    // when, the year is always shown.
    void dayText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("date") << "2024-01-05"
                              << "5 Jan 2024";
        QTest::newRow("late Z stays") << "2024-01-05T23:30:00Z"
                                      << "5 Jan 2024";
        QTest::newRow("early Z stays") << "2024-01-05T00:30:00Z"
                                       << "5 Jan 2024";
        // 23:00 at −08:00 is already 1 January in UTC, but the written date wins.
        QTest::newRow("offset stays") << "2024-12-31T23:00:00-08:00"
                                      << "31 Dec 2024";
        QTest::newRow("local") << "2023-11-20 08:00"
                               << "20 Nov 2023";
        // The day/month/year form with slashes is not accepted.
        QTest::newRow("unparsable") << "20/11/2023"
                                    << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dayText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(korvid::dayText(text), expected);
        QCOMPARE(korvid::dayText(std::nullopt), QString());
    }

    // Months are numbered from 1, and numbers outside 1–12 give an empty string.
    void monthName()
    {
        const QStringList names{"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
        for (int m = 1; m <= 12; ++m)
            QCOMPARE(korvid::monthName(m), names.at(m - 1));
        QCOMPARE(korvid::monthName(0), QString());
        QCOMPARE(korvid::monthName(13), QString());
    }

    // Units step by 1024. Below 1024 bytes the count is shown as is. Kilobytes round to whole
    // numbers, so 1535/1024 = 1.499 → 1 and 38298/1024 ≈ 37.4 → 37. Megabytes keep one decimal.
    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("512") << qint64(512) << "512 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1535 (1.499 KB)") << qint64(1535) << "1 KB";
        QTest::newRow("1536 (1.5 KB)") << qint64(1536) << "2 KB";
        QTest::newRow("38298") << qint64(38298) << "37 KB";
        // 1048575 bytes is 1023.999 KB. It rounds to 1024 but stays in KB, because the unit is
        // chosen before rounding.
        QTest::newRow("1048575") << qint64(1048575) << "1024 KB";
        QTest::newRow("1048576") << qint64(1048576) << "1.0 MB";
        QTest::newRow("2516582") << qint64(2516582) << "2.4 MB";
        // 1310720 bytes is exactly 1.25 MB, and the half rounds up.
        QTest::newRow("1.25 MB rounds up") << qint64(1310720) << "1.3 MB";
        QTest::newRow("just under 1.25 MB") << qint64(1310719) << "1.2 MB";
        // There is no unit above MB, so 10 GiB is shown as 10240.0 MB.
        QTest::newRow("10 GB, no GB step") << qint64(10737418240) << "10240.0 MB";
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(korvid::fileSize(bytes), expected);
    }

    // Below 100,000 the value rounds to a whole number with thousands separators, and halves go
    // away from zero. From 100,000 it is shown in whole K. From a million it is M with one
    // decimal, and from ten million whole M. NaN gives an empty string.
    void compact_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << 0.0 << "0";
        QTest::newRow("12") << 12.0 << "12";
        QTest::newRow("0.6") << 0.6 << "1";
        QTest::newRow("0.5") << 0.5 << "1";
        // −0.4 rounds to zero and shows as "0", not "-0".
        QTest::newRow("-0.4") << -0.4 << "0";
        QTest::newRow("-0.5") << -0.5 << "-1";
        QTest::newRow("999") << 999.0 << "999";
        QTest::newRow("1234") << 1234.0 << "1,234";
        QTest::newRow("1234.5") << 1234.5 << "1,235";
        QTest::newRow("-4500") << -4500.0 << "-4,500";
        QTest::newRow("99999") << 99999.0 << "99,999";
        QTest::newRow("99999.4") << 99999.4 << "99,999";
        QTest::newRow("100000") << 100000.0 << "100K";
        QTest::newRow("250000") << 250000.0 << "250K";
        QTest::newRow("999499") << 999499.0 << "999K";
        // 999.5 thousand rounds to 1000K. The unit is picked from the unrounded value, which is
        // below a million.
        QTest::newRow("999500") << 999500.0 << "1000K";
        QTest::newRow("-250500") << -250500.0 << "-251K";
        QTest::newRow("1000000") << 1000000.0 << "1.0M";
        // 1.05 M shows as 1.1M: the half rounds up here as well.
        QTest::newRow("1050000") << 1050000.0 << "1.1M";
        QTest::newRow("1500000") << 1500000.0 << "1.5M";
        QTest::newRow("-2500000") << -2500000.0 << "-2.5M";
        QTest::newRow("9940000") << 9940000.0 << "9.9M";
        QTest::newRow("10000000") << 10000000.0 << "10M";
        QTest::newRow("12345678") << 12345678.0 << "12M";
        // 12.5 M rounds up to 13M in the whole-M range.
        QTest::newRow("12500000") << 12500000.0 << "13M";
        QTest::newRow("NaN") << qQNaN() << "";
    }
    void compact()
    {
        QFETCH(double, x);
        QFETCH(QString, expected);
        QCOMPARE(korvid::compact(x), expected);
    }

    // The first name is the text before the first space. A number is read as its text. A leading
    // space gives an empty first word, hence an empty result.
    void firstName_data()
    {
        QTest::addColumn<QJsonValue>("name"); // undefined: member missing
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << QJsonValue(QStringLiteral("Ada Lovelace")) << "Ada";
        QTest::newRow("one word") << QJsonValue(QStringLiteral("Ada")) << "Ada";
        QTest::newRow("three words") << QJsonValue(QStringLiteral("Mary Ann Evans")) << "Mary";
        QTest::newRow("empty") << QJsonValue(QString()) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("number reads as text") << QJsonValue(42) << "42";
        QTest::newRow("leading space") << QJsonValue(QStringLiteral(" Ada")) << "";
    }
    void firstName()
    {
        QFETCH(QJsonValue, name);
        QFETCH(QString, expected);
        // The name member is left out entirely for the "missing" row, while "null" stores an
        // explicit JSON null.
        QJsonObject user{{QStringLiteral("id"), 1}};
        if (!name.isUndefined())
            user.insert(QStringLiteral("name"), name);
        QCOMPARE(korvid::firstName(user), expected);
        QCOMPARE(korvid::firstName(std::nullopt), QString());
    }

    // Morning runs until 12:00, afternoon until 17:00, and evening until midnight.
    void greeting_data()
    {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QString>("expected");
        QTest::newRow("00:00") << QTime(0, 0) << "Good morning";
        QTest::newRow("11:59") << QTime(11, 59) << "Good morning";
        QTest::newRow("12:00") << QTime(12, 0) << "Good afternoon";
        QTest::newRow("16:59") << QTime(16, 59) << "Good afternoon";
        QTest::newRow("17:00") << QTime(17, 0) << "Good evening";
        QTest::newRow("23:59") << QTime(23, 59) << "Good evening";
    }
    // The same moment is given once as local time and once as UTC. The matching result shows the
    // greeting uses the local hour in both zones.
    void greeting()
    {
        QFETCH(QTime, at);
        QFETCH(QString, expected);
        clock::setNow(QDateTime(QDate(2024, 1, 10), at, Qt::LocalTime));
        QCOMPARE(korvid::greeting(), expected);
        // The local hour counts, not the UTC one.
        clock::setNow(QDateTime(QDate(2024, 1, 10), at, Qt::LocalTime).toUTC());
        QCOMPARE(korvid::greeting(), expected);
    }

    // Non-empty facts are joined with " · ", and empty ones are dropped without leaving doubled
    // separators.
    void joinFacts_data()
    {
        QTest::addColumn<QStringList>("facts");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all") << QStringList{"JSS 3", "Maths", "Due Fri"}
                             << "JSS 3 · Maths · Due Fri";
        QTest::newRow("empty ones left out")
            << QStringList{"", "Maths", "", "Due Fri", ""} << "Maths · Due Fri";
        QTest::newRow("none") << QStringList{"", ""} << "";
    }
    void joinFacts()
    {
        QFETCH(QStringList, facts);
        QFETCH(QString, expected);
        QCOMPARE(korvid::joinFacts(facts), expected);
    }

    // Direction controls, marks, zero-width spaces, the byte order mark, soft hyphens and other
    // invisible format characters are removed. Joiners and real right-to-left letters stay. The
    // result is then capped at 1000 UTF-16 units with an ellipsis.
    void shownNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        // The ellipsis added after a cut.
        const QString e = QString(QChar(0x2026));
        QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
        // Without removal, U+202E would make the name read right to left after it, so its end
        // would look different from the real one.
        QTest::newRow("right-to-left override") << u"report\u202Efdp.exe"_s << u"reportfdp.exe"_s;
        QTest::newRow("left-to-right override") << u"a\u202Db"_s << u"ab"_s;
        QTest::newRow("embeddings and pop") << u"\u202Aa\u202Bb\u202C"_s << u"ab"_s;
        QTest::newRow("left-to-right isolate") << u"x\u2066y"_s << u"xy"_s;
        QTest::newRow("right-to-left isolate") << u"x\u2067y"_s << u"xy"_s;
        QTest::newRow("first strong isolate") << u"x\u2068y"_s << u"xy"_s;
        QTest::newRow("pop isolate") << u"x\u2069y"_s << u"xy"_s;
        QTest::newRow("right-to-left mark") << u"Ada\u200F Obi"_s << u"Ada Obi"_s;
        QTest::newRow("left-to-right mark") << u"Ada\u200E"_s << u"Ada"_s;
        QTest::newRow("zero-width space and byte order mark")
            << u"\uFEFFAda\u200BObi"_s << u"AdaObi"_s;
        QTest::newRow("soft hyphen") << u"Ober\u00ADschule"_s << u"Oberschule"_s;
        QTest::newRow("format character beyond the first plane") << u"a\U000E0001b"_s << u"ab"_s;
        // The joiners some scripts and emoji need stay.
        QTest::newRow("zero-width joiner kept")
            << u"\U0001F469\u200D\U0001F4BB"_s << u"\U0001F469\u200D\U0001F4BB"_s;
        QTest::newRow("zero-width non-joiner kept")
            << u"\u0645\u200C\u06CC"_s << u"\u0645\u200C\u06CC"_s;
        QTest::newRow("right-to-left text kept")
            << u"\u05E9\u05DC\u05D5\u05DD"_s << u"\u05E9\u05DC\u05D5\u05DD"_s;
        QTest::newRow("at the limit") << QString(1000, u'a') << QString(1000, u'a');
        QTest::newRow("past the limit") << QString(1001, u'a') << QString(1000, u'a') + e;
        // A very long input still gives at most 1000 units plus the ellipsis.
        QTest::newRow("five million characters")
            << QString(5000000, u'b') << QString(1000, u'b') + e;
        // The limit is counted after removal: 2000 controls plus "ab" leaves just "ab", uncut.
        QTest::newRow("controls do not count") << QString(2000, QChar(0x202E)) + u"ab"_s << u"ab"_s;
        // 999 letters plus two emoji is 1003 units. The cut at 1000 would fall inside the first
        // surrogate pair, so the whole pair is dropped and 999 letters remain.
        QTest::newRow("pair at the cut kept whole")
            << QString(999, u'a') + u"\U0001F600\U0001F600"_s << QString(999, u'a') + e;
    }

    void shownNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(korvid::shownName(name), shown);
    }

    // The same cutting rule applied with a chosen limit. "abc😀" is five units, and cutting at four
    // would split the pair, so only "abc" is kept.
    void cappedTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("shown");
        const QString e = QString(QChar(0x2026));
        QTest::newRow("shorter") << u"abc"_s << 4 << u"abc"_s;
        QTest::newRow("at the limit") << u"abcd"_s << 4 << u"abcd"_s;
        QTest::newRow("one past") << u"abcde"_s << 4 << u"abcd"_s + e;
        QTest::newRow("pair not split") << u"abc\U0001F600"_s << 4 << u"abc"_s + e;
        QTest::newRow("empty") << QString() << 4 << QString();
    }

    void cappedTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, shown);
        QCOMPARE(korvid::capped(text, limit), shown);
    }
};

// The same test object runs once per zone. qExec returns the number of failed tests, so the sum is
// zero only when both runs pass.
int main(int argc, char **argv)
{
    // Qt Test needs an application object before qExec runs.
    QCoreApplication app(argc, argv);
    TestFormat test;
    int failures = 0;
    // std::size gives the array's element count, cast to int for the loop.
    for (int zone = 0; zone < static_cast<int>(std::size(zones)); ++zone) {
        useZone(zone);
        failures += QTest::qExec(&test, argc, argv);
    }
    return failures;
}

#include "tst_format.moc"
