// The calendar (months asked for, days grouped and sorted, the rows' colours and subtitles, a
// month replaced while it loads) and the missed-class page (the school's reasons in the
// service's order, the send rules, refusals kept on the page, the thank-you and closing),
// against a loopback server.
#include "clock.h"
#include "screen_fixture.h"
#include "screens/calendar.h"
#include "tst_learning_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

const QDateTime fixedNow(QDate(2025, 1, 15), QTime(10, 0));
const char *const calendarPath = "/api/v1/schools/greenfield/calendar";
const char *const absencePath = "/api/v1/absences/5";
const char *const reasonPath = "/api/v1/absences/5/reason";

// Builds one calendar record with a date, a title and the default category "event". The members of
// extra are inserted afterwards, so they add to or replace the defaults. For example,
// calEvent("2025-01-16", "Quiz", {{"cat", "test"}}) yields cat "test".
QJsonObject calEvent(const QString &date, const QString &title, QJsonObject extra = {})
{
    QJsonObject record{{u"date"_s, date}, {u"title"_s, title}, {u"cat"_s, u"event"_s}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// Compact JSON array text. The calendar handler in init wraps it as {"data": ...}, so it must be a
// bare array.
QByteArray listJson(const QJsonArray &events)
{
    return QJsonDocument(events).toJson(QJsonDocument::Compact);
}

// An absence as the service writes it: the reasons in an order that is not alphabetical.
QByteArray absenceJson(bool open, const QString &reason = {}, bool replyBy = true)
{
    // %1 becomes a bare true or false. %2 becomes the quoted reason key, or JSON null when reason
    // is empty, which is how a test says no reason was given yet. With replyBy false the
    // "reply_by" member is left out entirely rather than sent empty.
    return (uR"({"data":{"id":5,"class_title":"Mathematics","student":"Ada Okafor",)"
            uR"("missed_at":"2025-01-14T09:00:00","label":"Reason needed",)"_s +
            (replyBy ? uR"("reply_by":"2025-01-21T17:00:00",)"_s : QString()) +
            uR"("open":%1,"reason":%2,"reasons":{"sick":"Ill or unwell",)"
            uR"("medical":"Medical appointment","family":"Family emergency",)"
            uR"("other":"Other","aaa":"Another reason"}}})"_s.arg(
                open ? u"true"_s : u"false"_s, reason.isEmpty() ? u"null"_s : u'"' + reason + u'"'))
        .toUtf8();
}

// Exact text match against every QLabel below root, at any depth, since findChildren searches
// recursively by default.
bool labelTextsContain(QWidget *root, const QString &text)
{
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text)
            return true;
    }
    return false;
}

// Titles of the event rows under root, in the order findChildren returns them; the grouping and
// sorting tests compare against that order.
QStringList titlesIn(QWidget *root)
{
    QStringList out;
    for (auto *row : root->findChildren<ListRow *>(u"calendar-event"_s))
        out << row->title();
    return out;
}

} // namespace

// Each private slot is one Qt Test case, and init and cleanup run around every one of them on the
// same object. The server handlers registered in init read the members below on the server's
// threads, so a test sets them before it shows a page.
class TestCalendar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void colours_data();
    void colours();
    void subtitles_data();
    void subtitles();
    void monthsAsked();
    void daysGroupedAndSorted();
    void rowLayouts();
    void emptyMonth();
    void newerMonthWins();
    void failedMonthShowsErrorPanel();
    void calendarClosedWhileLoading();

    void reasonsInServiceOrder();
    void givenReasonSendsAtOnce();
    void choosingEnablesSend();
    void reasonsAreRadioButtons();
    void closedAbsenceHasNoForm();
    void noteGrowsFromTwoToFiveLines();
    void refusalsStayOnPage_data();
    void refusalsStayOnPage();
    void sentReasonThanksAndCloses();
    void absenceClosedWhileLoading();
    void absenceClosedWhileSending();

    void gallery();

private:
    CalendarPage *showCalendar();
    AbsencePage *showAbsence(bool *closed = nullptr);

    // Rebuilt in init and destroyed in cleanup, so no page, session or server outlives its test.
    std::unique_ptr<ScreenFixture> m_fx;
    // Guards every member the handlers read, because the handlers run on the loopback server's
    // threads while the test thread writes the same members.
    std::mutex m_mutex;
    QMap<QString, QByteArray> m_months; // "from" -> answer body
    QByteArray m_absence;
    // Status for the reason POST; refusal tests set it to 422 or 503.
    int m_reasonStatus = 200;
    // Body for the reason POST, sent with m_reasonStatus whatever that status is.
    QByteArray m_reasonAnswer;
    QString m_heldMonth;        // this month's answer waits for the gate
    QByteArray m_calendarError; // when set, every month is refused with this error body
};

void TestCalendar::init()
{
    // Pinned before the fixture is built, so every page created in the test sees 15 Jan 2025 as
    // now.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learner);
    // The test object is reused for every case, so all per-test answers are reset here to an empty
    // calendar, an open absence with no reason, and a 200 reason reply.
    m_months.clear();
    m_absence = absenceJson(true);
    m_reasonStatus = 200;
    m_reasonAnswer = R"({"data":{}})";
    m_heldMonth.clear();
    m_calendarError.clear();
    auto &http = m_fx->server.http();
    // Answers by the "from" query parameter. Only the held month stops at the gate, and a month
    // with no entry in m_months answers an empty list.
    http.Get(calendarPath, [this, gate = &m_fx->server.gate](const httplib::Request &req,
                                                             httplib::Response &res) {
        const QString from = QString::fromStdString(req.get_param_value("from"));
        QString held;
        {
            std::lock_guard lock(m_mutex);
            held = m_heldMonth;
        }
        if (from == held)
            gate->pass();
        std::lock_guard lock(m_mutex);
        // A set error refuses every month with 403, regardless of which month was asked for.
        if (!m_calendarError.isEmpty())
            FakeServer::json(res, 403, m_calendarError);
        else
            FakeServer::json(res, 200, R"({"data":)" + m_months.value(from, "[]") + "}");
    });
    // Unlike the calendar handler, this one passes the gate on every call. Closing the gate before
    // showing the page therefore holds the absence load itself.
    http.Get(absencePath,
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 gate->pass();
                 std::lock_guard lock(m_mutex);
                 FakeServer::json(res, 200, m_absence);
             });
    // Also passes the gate on every call. That is why tests close the gate only after the page has
    // loaded when they want to hold just the POST.
    http.Post(reasonPath,
              [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                  gate->pass();
                  std::lock_guard lock(m_mutex);
                  FakeServer::json(res, m_reasonStatus, m_reasonAnswer);
              });
}

void TestCalendar::cleanup()
{
    // The fixture goes first, so its pages and server are torn down while the clock is still
    // pinned; only then is real time restored for the next case.
    m_fx.reset();
    clock::setNow(std::nullopt);
}

CalendarPage *TestCalendar::showCalendar()
{
    // The school id must match the "greenfield" segment of calendarPath, or the server has no
    // route for the request.
    auto *page = new CalendarPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    return page;
}

AbsencePage *TestCalendar::showAbsence(bool *closed)
{
    // A plain widget is shown first so the absence page is pushed on top of it. That gives a stack
    // depth of 2 while the page is open and 1 after it closes, which the send tests check.
    m_fx->show(new QWidget);
    auto *page = new AbsencePage(m_fx->session, 5);
    // The callback records that the stack closed the page. A null pointer means the caller does
    // not watch for closing.
    m_fx->stack()->push(page, AbsencePage::appBarTitle, [closed] {
        if (closed)
            *closed = true;
    });
    return page;
}

// ---- calendar ----------------------------------------------------------------------------

void TestCalendar::colours_data()
{
    // Categories are matched case-sensitively. "exam" and "test" share one colour, and "Live" and
    // the empty category both fall back to the same colour as "event".
    QTest::addColumn<QString>("cat");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("live") << u"live"_s << QRgb(0xFFE3121B);
    QTest::newRow("exam") << u"exam"_s << QRgb(0xFF6B3B86);
    QTest::newRow("test") << u"test"_s << QRgb(0xFF6B3B86);
    QTest::newRow("assignment") << u"assignment"_s << QRgb(0xFF1D47B0);
    QTest::newRow("holiday") << u"holiday"_s << QRgb(0xFF126245);
    QTest::newRow("term") << u"term"_s << QRgb(0xFF141B4D);
    QTest::newRow("event") << u"event"_s << QRgb(0xFFB9400A);
    QTest::newRow("case matters") << u"Live"_s << QRgb(0xFFB9400A);
    QTest::newRow("empty") << QString() << QRgb(0xFFB9400A);
}

void TestCalendar::colours()
{
    QFETCH(QString, cat);
    QFETCH(QRgb, colour);
    // catColour is called directly, without a page.
    QCOMPARE(catColour(cat), colour);
}

void TestCalendar::subtitles_data()
{
    // The expected rules: parts are joined with " · ", a start and end time form a range with an
    // en dash, and "until" plus the end date appears only when "end" differs from the event's day.
    // A description follows on a new line after the other parts.
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("subtitle");
    QTest::newRow("label and class")
        << QJsonObject{{u"label"_s, u"Test"_s}, {u"class"_s, u"JSS 3 Gold"_s}}
        << u"Test · JSS 3 Gold"_s;
    QTest::newRow("start and end")
        << QJsonObject{{u"time"_s, u"09:00"_s}, {u"endTime"_s, u"10:30"_s}}
        << u"09:00\u201310:30"_s;
    QTest::newRow("start alone") << QJsonObject{{u"time"_s, u"09:00"_s}} << u"09:00"_s;
    // An end time alone contributes nothing; only "time" starts the time part.
    QTest::newRow("end time without a start")
        << QJsonObject{{u"endTime"_s, u"10:30"_s}} << QString();
    QTest::newRow("until another day")
        << QJsonObject{{u"label"_s, u"Holiday"_s}, {u"end"_s, u"2025-01-24"_s}}
        << u"Holiday · until 24 Jan 2025"_s;
    QTest::newRow("end on the same day") << QJsonObject{{u"end"_s, u"2025-01-17"_s}} << QString();
    // "soon" does not parse as a date, so only the word "until " with its trailing space remains.
    QTest::newRow("end that does not parse") << QJsonObject{{u"end"_s, u"soon"_s}} << u"until "_s;
    QTest::newRow("all, with a description")
        << QJsonObject{{u"label"_s, u"Live class"_s},
                       {u"time"_s, u"09:00"_s},
                       {u"endTime"_s, u"10:30"_s},
                       {u"class"_s, u"JSS 3 Gold"_s},
                       {u"desc"_s, u"With Mr Bello"_s}}
        << u"Live class · 09:00\u201310:30 · JSS 3 Gold\nWith Mr Bello"_s;
    QTest::newRow("description alone")
        << QJsonObject{{u"desc"_s, u"Bring a pen"_s}} << u"Bring a pen"_s;
}

void TestCalendar::subtitles()
{
    QFETCH(QJsonObject, members);
    QFETCH(QString, subtitle);
    // Every row uses 17 Jan 2025 as the date, which is why an "end" of 2025-01-17 counts as the
    // same day and adds nothing.
    QCOMPARE(eventSubtitle(calEvent(u"2025-01-17"_s, u"x"_s, members)), subtitle);
}

void TestCalendar::monthsAsked()
{
    CalendarPage *page = showCalendar();
    // Waits for the newest load to be ready, then returns the last calendar request's from and to
    // parameters. "not loaded" turns a timeout into a readable QCOMPARE failure instead of a crash
    // on a null loader.
    auto asked = [&] {
        if (!QTest::qWaitFor(
                [&] { return page->loader() && page->loader()->state() == Loader::State::ready; }))
            return u"not loaded"_s;
        const FakeServer::Seen last = requestsTo(m_fx->server, calendarPath).last();
        return QString::fromStdString(last.params.find("from")->second + " " +
                                      last.params.find("to")->second);
    };
    auto title = [&] { return m_fx->find<QLabel>(u"page-title-text"_s)->text(); };
    // The first month comes from fixedNow, so 15 Jan 2025 asks for 2025-01-01 to 2025-01-31.
    QCOMPARE(asked(), u"2025-01-01 2025-01-31"_s);
    QCOMPARE(title(), u"January 2025"_s);

    // Going back from January crosses the year boundary into December 2024.
    QTest::mouseClick(m_fx->find(u"calendar-previous"_s), Qt::LeftButton);
    QCOMPARE(asked(), u"2024-12-01 2024-12-31"_s);
    QCOMPARE(title(), u"December 2024"_s);

    // A day in mid-month still asks for the whole month. 10 Feb 2024 gives 1 to 29 February
    // because 2024 is a leap year, and 1 Feb 2023 gives the 28th as the last day.
    page->showMonth(QDate(2024, 2, 10));
    QCOMPARE(asked(), u"2024-02-01 2024-02-29"_s);
    QCOMPARE(title(), u"February 2024"_s);
    page->showMonth(QDate(2023, 2, 1));
    QCOMPARE(asked(), u"2023-02-01 2023-02-28"_s);

    // Starting from the last day of December 2025, Next rolls over into January 2026.
    page->showMonth(QDate(2025, 12, 31));
    QTest::mouseClick(m_fx->find(u"calendar-next"_s), Qt::LeftButton);
    QCOMPARE(asked(), u"2026-01-01 2026-01-31"_s);
    QCOMPARE(title(), u"January 2026"_s);

    // "Today" returns to fixedNow's month, and month() reports it as the first of that month.
    QTest::mouseClick(m_fx->find(u"calendar-today"_s), Qt::LeftButton);
    QCOMPARE(asked(), u"2025-01-01 2025-01-31"_s);
    QCOMPARE(page->month(), QDate(2025, 1, 1));

    // The controls' tooltips and words.
    QCOMPARE(m_fx->find<QToolButton>(u"calendar-previous"_s)->toolTip(), u"Previous month"_s);
    QCOMPARE(m_fx->find<QToolButton>(u"calendar-next"_s)->toolTip(), u"Next month"_s);
    QCOMPARE(m_fx->find<QPushButton>(u"calendar-today"_s)->text(), u"Today"_s);
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(),
             u"School events, terms, live classes, tests and work due."_s);
}

void TestCalendar::daysGroupedAndSorted()
{
    // The records arrive unsorted and include one with no date, to show both the ordering of days
    // and the order kept within each day.
    m_months[u"2025-01-01"_s] = listJson({
        calEvent(u"2025-01-20"_s, u"B1"_s),
        calEvent(u"2025-01-15"_s, u"T1"_s),
        calEvent(u"2025-01-20"_s, u"B2"_s),
        QJsonObject{{u"title"_s, u"Undated"_s}},
        calEvent(u"2025-01-03"_s, u"A1"_s),
        calEvent(u"2025-01-15"_s, u"T2"_s),
    });
    CalendarPage *page = showCalendar();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QStringList dates;
    QStringList headings;
    QList<QStringList> rows;
    for (QWidget *day : m_fx->findAll(u"calendar-day"_s)) {
        dates << day->property("date").toString();
        headings << day->findChild<QLabel *>(u"section-title"_s)->text();
        rows << titlesIn(day);
    }
    // The undated group comes first, with an empty date and an empty heading, followed by the days
    // in ascending order.
    QCOMPARE(dates, (QStringList{QString(), u"2025-01-03"_s, u"2025-01-15"_s, u"2025-01-20"_s}));
    // The 15th equals fixedNow's date, so its heading gains "(today)" after two spaces.
    QCOMPARE(headings,
             (QStringList{QString(), u"Fri 3 Jan"_s, u"Wed 15 Jan  (today)"_s, u"Mon 20 Jan"_s}));
    // Within a day, rows keep the service's order: B1 before B2 and T1 before T2.
    QCOMPARE(rows, (QList<QStringList>{
                       {u"Undated"_s}, {u"A1"_s}, {u"T1"_s, u"T2"_s}, {u"B1"_s, u"B2"_s}}));
    // A December 2024 day, outside the pinned month and year, shows its year, while the January
    // 2025 headings above do not.
    QCOMPARE(dayHeading(u"2024-12-30"_s), u"Mon 30 Dec 2024"_s);
}

void TestCalendar::rowLayouts()
{
    // The first event has no description. The second has one long enough to wrap past three lines
    // at width 300.
    m_months[u"2025-01-01"_s] = listJson(
        {calEvent(u"2025-01-16"_s, u"Quiz"_s, {{u"cat"_s, u"test"_s}}),
         calEvent(u"2025-01-16"_s, u"Assembly"_s,
                  {{u"desc"_s, u"All years in the hall. Bring your reading book and a pen, "
                               "and wear the full uniform, please; the visitors will see "
                               "every class. Parents are welcome at the back."_s}})});
    CalendarPage *page = showCalendar();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"calendar-event"_s);
    QCOMPARE(rows.size(), 2);
    for (ListRow *row : rows)
        QVERIFY(!row->isClickable());
    QVERIFY(rows[0]->isDense());  // no description: the compact layout
    QVERIFY(!rows[1]->isDense()); // a description: three lines
    QCOMPARE(rows[1]->subtitleLabel()->maxLines(), 3);
    // lines(300) wraps the subtitle at a width of 300, and the result must stay within the
    // three-line cap.
    QVERIFY(rows[1]->subtitleLabel()->lines(300).size() <= 3);
    // The bar: 6 by 36 in the category's colour.
    QWidget *bar = rows[0]->leading();
    QCOMPARE(bar->size(), QSize(6, 36));
    const QImage image = bar->grab().toImage();
    // The centre pixel avoids any edge rounding. The expected value is the "test" row of the
    // colours table.
    QCOMPARE(QColor(image.pixel(image.width() / 2, image.height() / 2)).rgba(), 0xFF6B3B86);
}

void TestCalendar::emptyMonth()
{
    // No month is set in m_months, so the handler answers "[]".
    CalendarPage *page = showCalendar();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(m_fx->findAll(u"calendar-day"_s).isEmpty());
    QWidget *empty = m_fx->find(u"calendar-empty"_s);
    QVERIFY(empty);
    QCOMPARE(empty->findChild<QLabel *>(u"section-title"_s)->text(), u"This month"_s);
    QCOMPARE(empty->findChild<QLabel *>(u"section-empty"_s)->text(),
             u"Nothing on the calendar this month."_s);
}

void TestCalendar::newerMonthWins()
{
    m_months[u"2025-01-01"_s] = listJson({calEvent(u"2025-01-20"_s, u"January event"_s)});
    m_months[u"2025-02-01"_s] = listJson({calEvent(u"2025-02-03"_s, u"February event"_s)});
    // January's answer is held at the gate, while February has no hold and answers at once.
    m_heldMonth = u"2025-01-01"_s;
    m_fx->server.gate.close();
    CalendarPage *page = showCalendar();
    // Makes sure January's request has reached the server before Next is pressed. Otherwise the
    // test would not prove that the later month wins.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QTest::mouseClick(m_fx->find(u"calendar-next"_s), Qt::LeftButton);
    // This waits on the page's current loader, which after Next is February's.
    QTRY_VERIFY(page->loader()->state() == Loader::State::ready);
    QCOMPARE(titlesIn(m_fx->window.get()), QStringList{u"February event"_s});

    // January's answer arrives late and is dropped with its loader.
    m_fx->server.gate.open();
    // Opening the gate lets January's answer through. Waiting for zero requests in flight and then
    // settling lets any queued handling of that late answer run before the page is checked again.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QCOMPARE(titlesIn(m_fx->window.get()), QStringList{u"February event"_s});
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"February 2025"_s);
}

void TestCalendar::failedMonthShowsErrorPanel()
{
    // Every month is refused with 403, and the loader takes its message from error.message in this
    // body.
    m_calendarError =
        R"({"error":{"code":"forbidden","message":"You are not a member of Greenfield."}})";
    CalendarPage *page = showCalendar();
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    QCOMPARE(page->loader()->errorMessage(), u"You are not a member of Greenfield."_s);
    // The month can still be changed, and "Try again" asks for the same month again.
    QVERIFY(m_fx->find(u"calendar-next"_s)->isVisible());
    // The error is cleared before "Try again", so the second request succeeds. Both requests ask
    // for January, because a failed load does not move the month.
    m_calendarError.clear();
    QTest::mouseClick(m_fx->find(u"retry"_s), Qt::LeftButton);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<FakeServer::Seen> asked = requestsTo(m_fx->server, calendarPath);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.last().params.find("from")->second, "2025-01-01");
}

// Has no assertions of its own. The case passes if the held answer arriving after the page closed
// causes no crash or stray handling.
void TestCalendar::calendarClosedWhileLoading()
{
    m_heldMonth = u"2025-01-01"_s;
    m_fx->server.gate.close();
    showCalendar();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

// ---- absence -----------------------------------------------------------------------------

void TestCalendar::reasonsInServiceOrder()
{
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QStringList keys;
    QStringList labels;
    for (auto *row : m_fx->findAll<ListRow>(u"absence-reason"_s)) {
        keys << row->property("reasonKey").toString();
        labels << row->title();
        QVERIFY(!row->isChecked());
    }
    // The keys and labels follow absenceJson's member order. "aaa" comes last, so neither the keys
    // nor the labels are sorted alphabetically, and no row is checked while the reason is null.
    QCOMPARE(keys, (QStringList{u"sick"_s, u"medical"_s, u"family"_s, u"other"_s, u"aaa"_s}));
    QCOMPARE(labels, (QStringList{u"Ill or unwell"_s, u"Medical appointment"_s,
                                  u"Family emergency"_s, u"Other"_s, u"Another reason"_s}));

    // Title, facts, status and the form's words.
    QCOMPARE(m_fx->find<QLabel>(u"page-title-text"_s)->text(), u"Mathematics"_s);
    // The student and missed_at from absenceJson, formatted as a short day, date and 12-hour time.
    QCOMPARE(m_fx->find<QLabel>(u"page-subtitle"_s)->text(), u"Ada Okafor · Tue 14 Jan, 9:00 am"_s);
    auto *status = m_fx->find(u"absence-status"_s)->findChild<ListRow *>();
    QCOMPARE(status->title(), u"Reason needed"_s);
    // Taken from "reply_by". Send stays disabled because no reason is chosen, and the error area
    // stays hidden until a refusal.
    QCOMPARE(status->subtitle(), u"Give a reason by Tue 21 Jan, 5:00 pm"_s);
    QCOMPARE(m_fx->find(u"absence-form"_s)->findChild<QLabel *>(u"section-title"_s)->text(),
             u"Why was the class missed?"_s);
    QVERIFY(
        labelTextsContain(m_fx->find(u"absence-form"_s), u"More detail (needed for \"Other\")"_s));
    auto *send = m_fx->find<QPushButton>(u"absence-send"_s);
    QCOMPARE(send->text(), u"Send reason"_s);
    QVERIFY(!send->isEnabled());
    QVERIFY(!m_fx->find(u"absence-errors"_s)->isVisible());
    // The bar title is AbsencePage::appBarTitle as passed to the stack in showAbsence.
    QCOMPARE(m_fx->find(u"app-bar"_s)->findChild<QLabel *>(u"app-bar-title"_s)->text(),
             u"Missed class"_s);
}

void TestCalendar::givenReasonSendsAtOnce()
{
    // The service already holds "medical", so that row starts checked and Send is enabled without
    // any click.
    m_absence = absenceJson(true, u"medical"_s);
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    for (auto *row : m_fx->findAll<ListRow>(u"absence-reason"_s))
        QCOMPARE(row->isChecked(), row->property("reasonKey").toString() == u"medical"_s);
    auto *note = m_fx->find<QPlainTextEdit>(u"absence-note"_s);
    QCOMPARE(note->toPlainText(), QString()); // starts empty all the same
    auto *send = m_fx->find<QPushButton>(u"absence-send"_s);
    QVERIFY(send->isEnabled());
    note->setFocus();
    QTest::keyClicks(note, u"Dentist at 9"_s);
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE(requestsTo(m_fx->server, reasonPath).size(), 1);
    // The body carries the preset key and the note typed after loading.
    QCOMPARE(QString::fromStdString(requestsTo(m_fx->server, reasonPath).first().body),
             uR"({"reason":"medical","note":"Dentist at 9"})"_s);
}

void TestCalendar::choosingEnablesSend()
{
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *send = m_fx->find<QPushButton>(u"absence-send"_s);
    QVERIFY(!send->isEnabled());
    const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"absence-reason"_s);
    // Index 3 is "other" in the service's order.
    QTest::mouseClick(rows[3], Qt::LeftButton);
    QVERIFY(send->isEnabled());
    QCOMPARE(page->reason(), u"other"_s);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    // A chosen reason is not toggled off by clicking it again.
    QTest::mouseClick(rows[0], Qt::LeftButton); // a second click keeps it chosen
    QCOMPARE(page->reasonToSend(), u"sick"_s);
    QStringList checked;
    for (ListRow *row : rows) {
        if (row->isChecked())
            checked << row->property("reasonKey").toString();
    }
    QCOMPARE(checked, QStringList{u"sick"_s});
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE(requestsTo(m_fx->server, reasonPath).size(), 1);
    // With nothing typed, the note is sent as an empty string, not left out.
    QCOMPARE(QString::fromStdString(requestsTo(m_fx->server, reasonPath).first().body),
             uR"({"reason":"sick","note":""})"_s);
}

void TestCalendar::reasonsAreRadioButtons()
{
    // To a screen reader the reasons are radio buttons, the chosen one checked; pressing one
    // chooses it as a click does.
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<ListRow *> rows = m_fx->findAll<ListRow>(u"absence-reason"_s);
    QVERIFY(rows.size() >= 2);
    // The interface is queried again on every call, so each state read reflects the row as it is
    // now.
    auto said = [](QWidget *row) { return QAccessible::queryAccessibleInterface(row); };
    for (ListRow *row : rows) {
        QCOMPARE(said(row)->role(), QAccessible::RadioButton);
        QVERIFY(said(row)->state().checkable);
        QVERIFY(!said(row)->state().checked);
    }
    // Index 1 is pressed through the accessibility action alone, with no mouse event.
    said(rows[1])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(page->reasonToSend(), rows[1]->property("reasonKey").toString());
    QVERIFY(said(rows[1])->state().checked);
    QVERIFY(!said(rows[0])->state().checked);
    QVERIFY(m_fx->find<QPushButton>(u"absence-send"_s)->isEnabled());
}

void TestCalendar::closedAbsenceHasNoForm()
{
    // A closed absence that already has "sick" and no "reply_by".
    m_absence = absenceJson(false, u"sick"_s, false);
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(!m_fx->find(u"absence-form"_s));
    QVERIFY(!m_fx->find(u"absence-send"_s));
    QVERIFY(m_fx->findAll(u"absence-reason"_s).isEmpty());
    QCOMPARE(m_fx->find<QLabel>(u"absence-closed"_s)->text(),
             u"This can no longer be changed here. Speak to the teacher if something is wrong."_s);
    auto *status = m_fx->find(u"absence-status"_s)->findChild<ListRow *>();
    QCOMPARE(status->title(), u"Reason needed"_s);
    // With no "reply_by" there is no deadline line, even though the label is unchanged.
    QCOMPARE(status->subtitle(), QString()); // no "reply_by"
}

void TestCalendar::noteGrowsFromTwoToFiveLines()
{
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *note = m_fx->find<QPlainTextEdit>(u"absence-note"_s);
    // One line's height in the note's font, the unit for the room checks below.
    const int line = QFontMetrics(note->font()).lineSpacing();
    // Lines typed -> lines shown; the text never hides behind a scroll bar below five.
    const QList<std::pair<int, int>> cases{{0, 2}, {1, 2}, {2, 2}, {3, 3}, {5, 5}, {6, 5}, {9, 5}};
    for (const auto &[typed, shown] : cases) {
        QStringList lines;
        for (int n = 0; n < typed; ++n)
            lines << u"line %1"_s.arg(n + 1);
        note->setPlainText(lines.join(u'\n'));
        // Lets the resize from the new text take effect before measuring.
        m_fx->settle();
        const QString row = u"%1 lines typed"_s.arg(typed);
        // Room is the viewport height minus the document margin at top and bottom. It must fit the
        // expected lines without a further full line; for 3 typed lines it must lie in [3×line,
        // 4×line).
        const int room = note->viewport()->height() - 2 * int(note->document()->documentMargin());
        QVERIFY2(room >= shown * line && room < (shown + 1) * line, qPrintable(row));
        // A scroll range appears only once more than five lines are typed.
        QVERIFY2((note->verticalScrollBar()->maximum() > 0) == (typed > 5), qPrintable(row));
    }
}

void TestCalendar::refusalsStayOnPage_data()
{
    // Columns are the reply status, its body, the expected text of the error area, and the
    // expected note error.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<QString>("noteError");
    // The field messages are joined with newlines and the duplicate for "note" and "other" appears
    // once. "Check the form." is not shown when fields are given, and the note's own message also
    // goes under the note.
    QTest::newRow("field messages")
        << 422
        << QByteArray(R"({"error":{"code":"invalid","message":"Check the form.","fields":{)"
                      R"("note":"Tell the teacher what happened.","reason":"Choose a reason.",)"
                      R"("other":"Tell the teacher what happened."}}})")
        << u"Tell the teacher what happened.\nChoose a reason."_s
        << u"Tell the teacher what happened."_s;
    QTest::newRow("message alone")
        << 422
        << QByteArray(
               R"({"error":{"code":"closed","message":"The time to give a reason has passed."}})")
        << u"The time to give a reason has passed."_s << QString();
    // A non-JSON 503 body falls back to the shared server-problem text.
    QTest::newRow("service down") << 503 << QByteArray("oops") << messages::serverProblem
                                  << QString();
}

void TestCalendar::refusalsStayOnPage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, errors);
    QFETCH(QString, noteError);
    m_reasonStatus = status;
    m_reasonAnswer = answer;
    bool closed = false;
    AbsencePage *page = showAbsence(&closed);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // Index 3 is "other", with "Bus" typed as its note.
    QTest::mouseClick(m_fx->findAll<ListRow>(u"absence-reason"_s)[3], Qt::LeftButton);
    auto *note = m_fx->find<QPlainTextEdit>(u"absence-note"_s);
    note->setFocus();
    QTest::keyClicks(note, u"Bus"_s);
    QTest::mouseClick(m_fx->find(u"absence-send"_s), Qt::LeftButton);
    // Every row, including those with no "fields" member, must leave fieldErrors non-empty for
    // this wait to end.
    QTRY_VERIFY(!page->busy() && !page->fieldErrors().isEmpty());

    QCOMPARE(m_fx->find<QLabel>(u"absence-errors"_s)->text(), errors);
    QVERIFY(m_fx->find(u"absence-errors"_s)->isVisible());
    auto *noteLabel = m_fx->find<QLabel>(u"absence-note-error"_s);
    QCOMPARE(noteLabel->isVisible(), !noteError.isEmpty());
    QCOMPARE(noteLabel->text(), noteError);
    // Everything chosen and typed stays; the page stays open and can send again.
    QCOMPARE(note->toPlainText(), u"Bus"_s);
    QCOMPARE(page->reason(), u"other"_s);
    QVERIFY(!closed);
    // Depth 2 is the plain widget plus the still-open absence page.
    QCOMPARE(m_fx->stack()->depth(), 2);
    auto *send = m_fx->find<QPushButton>(u"absence-send"_s);
    QVERIFY(send->isEnabled());
    QCOMPARE(send->text(), u"Send reason"_s);
}

void TestCalendar::sentReasonThanksAndCloses()
{
    bool closed = false;
    AbsencePage *page = showAbsence(&closed);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // Index 1 is "medical". The gate closes only after loading, so only the POST is held.
    QTest::mouseClick(m_fx->findAll<ListRow>(u"absence-reason"_s)[1], Qt::LeftButton);
    m_fx->server.gate.close();
    auto *send = m_fx->find<QPushButton>(u"absence-send"_s);
    QTest::mouseClick(send, Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // While it is sent: busy, and a second press sends nothing more.
    QCOMPARE(send->text(), u"Sending..."_s);
    QVERIFY(!send->isEnabled());
    // Awaited while the gate is still closed, so this second send must finish without a request
    // reaching the server; the count of one afterwards confirms it.
    test::await(page->_send(u"medical"_s));
    m_fx->server.gate.open();
    // The thank-you closes the page, which runs the stack callback and drops the depth back to 1.
    QTRY_VERIFY(closed);
    QCOMPARE(requestsTo(m_fx->server, reasonPath).size(), 1);
    QCOMPARE(noticeText(*m_fx), u"Thank you. The teacher will see your reason."_s);
    QCOMPARE(m_fx->stack()->depth(), 1);
}

void TestCalendar::absenceClosedWhileLoading()
{
    // Closed before the page exists, so the absence load itself is held.
    m_fx->server.gate.close();
    showAbsence();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

void TestCalendar::absenceClosedWhileSending()
{
    AbsencePage *page = showAbsence();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QTest::mouseClick(m_fx->findAll<ListRow>(u"absence-reason"_s)[0], Qt::LeftButton);
    m_fx->server.gate.close();
    QTest::mouseClick(m_fx->find(u"absence-send"_s), Qt::LeftButton);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    // A page closed before its send was answered posts no thank-you notice.
    QCOMPARE(noticeText(*m_fx), QString());
}

// ---- gallery -----------------------------------------------------------------------------

void TestCalendar::gallery()
{
    // One month with a record of each main category, a range, a long subtitle and a description,
    // so the saved image shows every row style.
    m_months[u"2025-01-01"_s] = listJson({
        calEvent(u"2025-01-06"_s, u"Spring term"_s,
                 {{u"cat"_s, u"term"_s}, {u"label"_s, u"Term"_s}, {u"end"_s, u"2025-04-04"_s}}),
        calEvent(u"2025-01-15"_s, u"Fractions"_s,
                 {{u"cat"_s, u"live"_s},
                  {u"label"_s, u"Live class"_s},
                  {u"time"_s, u"09:00"_s},
                  {u"endTime"_s, u"10:30"_s},
                  {u"class"_s, u"JSS 3 Gold"_s},
                  {u"desc"_s, u"With Mr Bello"_s}}),
        calEvent(u"2025-01-15"_s, u"Plant cells"_s,
                 {{u"cat"_s, u"assignment"_s},
                  {u"label"_s, u"Due"_s},
                  {u"time"_s, u"17:00"_s},
                  {u"class"_s, u"JSS 3 Gold"_s}}),
        calEvent(u"2025-01-22"_s, u"Algebra test"_s,
                 {{u"cat"_s, u"test"_s},
                  {u"label"_s, u"Test"_s},
                  {u"time"_s, u"10:00"_s},
                  {u"endTime"_s, u"11:00"_s},
                  {u"class"_s, u"JSS 3 Gold"_s}}),
        calEvent(
            u"2025-01-27"_s, u"Mid-term break"_s,
            {{u"cat"_s, u"holiday"_s}, {u"label"_s, u"Holiday"_s}, {u"end"_s, u"2025-01-31"_s}}),
        calEvent(u"2025-01-29"_s, u"Sports day"_s,
                 {{u"label"_s, u"School event"_s},
                  {u"desc"_s, u"Parents are welcome. Bring water and a hat."_s}}),
    });
    CalendarPage *page = showCalendar();
    // Resized before the load finishes, so the rows are laid out at the saved size.
    m_fx->window->resize(1000, 1100);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"calendar-month"_s, {1000, 1100}));
    // February has no entry in m_months, which gives the empty-month image.
    QTest::mouseClick(m_fx->find(u"calendar-next"_s), Qt::LeftButton);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"calendar-empty"_s, {1000, 500}));

    m_absence = absenceJson(true, u"sick"_s);
    m_reasonStatus = 422;
    // This refusal names only the note, after "other" is chosen with nothing typed.
    m_reasonAnswer = R"({"error":{"code":"invalid","message":"Check the form.","fields":{)"
                     R"("note":"Tell the teacher what happened (at least 5 characters)."}}})";
    AbsencePage *absence = showAbsence();
    QTRY_COMPARE(absence->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"absence-open"_s, {900, 900}));
    QTest::mouseClick(m_fx->findAll<ListRow>(u"absence-reason"_s)[3], Qt::LeftButton);
    QTest::mouseClick(m_fx->find(u"absence-send"_s), Qt::LeftButton);
    QTRY_VERIFY(!absence->busy() && !absence->fieldErrors().isEmpty());
    QVERIFY(saveGallery(m_fx->window.get(), u"absence-refused"_s, {900, 1000}));

    // Closed, with no reason and no deadline, for the closed-page image.
    m_absence = absenceJson(false, QString(), false);
    AbsencePage *closed = showAbsence();
    QTRY_COMPARE(closed->loader()->state(), Loader::State::ready);
    QVERIFY(saveGallery(m_fx->window.get(), u"absence-closed"_s, {900, 520}));
}

// QTEST_MAIN creates the application and runs every slot in turn. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestCalendar)
#include "tst_calendar.moc"
