// The teaching dashboard against a loopback server: the header and the assistant's page, the
// key figures, work to mark and the drafts with the web-site pages their rows open, the class
// meters, the empty notes, loading and failing; and the demo teacher's landing against the
// stand-in service.
#include "clock.h"
#include "screens/live.h"
#include "screens/school.h"
#include "screens/teaching.h"
#include "tst_school_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/pill.h"
#include "widgets/dash.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// A fixed 15:00 on 2 January 2024, so the greeting reads "afternoon" and draft times turn out
// stable. A draft made at 13:00 that day reads "2 hours ago", and one at 2023-12-31T15:00 reads "2
// days ago".
const QDateTime fixedNow(QDate(2024, 1, 2), QTime(15, 0));

// One assignment waiting to be marked, with `extra` merged over the defaults. The defaults give
// the subtitle "JSS 3 Gold · 18 of 25 handed in" and the pill "6 to mark". Its id 7 and slug
// "greenfield" give the page path /i/greenfield/assignments/7.
QJsonObject toMark(const QJsonObject &extra = {})
{
    return merged({{u"id"_s, 7},
                   {u"title"_s, u"Plant cells"_s},
                   {u"class"_s, u"JSS 3 Gold"_s},
                   {u"school_slug"_s, u"greenfield"_s},
                   {u"submitted"_s, 18},
                   {u"students"_s, 25},
                   {u"waiting"_s, 6}},
                  extra);
}

// One assistant draft, with `extra` merged over the defaults. Id 12 opens /teach/materials/12. The
// creation time, two hours before fixedNow, shows "2 hours ago". Reviewed being the boolean true
// gives a "Reviewed" pill in the good tone.
QJsonObject draft(const QJsonObject &extra = {})
{
    return merged({{u"id"_s, 12},
                   {u"title"_s, u"Photosynthesis quiz"_s},
                   {u"kind"_s, u"quiz"_s},
                   {u"created_at"_s, u"2024-01-02T13:00:00"_s},
                   {u"reviewed"_s, true}},
                  extra);
}

// A teacher at two schools with every section filled; `extra` replaces or adds members.
QJsonObject teaching(const QJsonObject &extra = {})
{
    // The five figures come in the order that headerAndFigures expects of the cards. The class
    // sizes 10 and 20 become meter fractions 0.5 and 1.0 against the largest class.
    return merged(
        {{u"schools"_s, QJsonArray{QJsonObject{{u"name"_s, u"Greenfield Academy"_s}},
                                   QJsonObject{{u"name"_s, u"Crestview College"_s}}}},
         {u"kpis"_s,
          QJsonArray{
              QJsonObject{{u"key"_s, u"classes"_s}, {u"value"_s, 3}, {u"label"_s, u"Classes"_s}},
              QJsonObject{{u"key"_s, u"students"_s}, {u"value"_s, 74}, {u"label"_s, u"Students"_s}},
              QJsonObject{{u"key"_s, u"to_mark"_s},
                          {u"value"_s, 6},
                          {u"label"_s, u"Waiting to be marked"_s}},
              QJsonObject{{u"key"_s, u"assignments"_s},
                          {u"value"_s, 4},
                          {u"label"_s, u"Assignments open"_s}},
              QJsonObject{{u"key"_s, u"live"_s},
                          {u"value"_s, 2},
                          {u"label"_s, u"Live classes"_s},
                          {u"note"_s, u"Coming up"_s}}}},
         {u"to_mark"_s, QJsonArray{toMark()}},
         {u"classes"_s, QJsonArray{QJsonObject{{u"name"_s, u"JSS 3 Gold"_s},
                                               {u"school"_s, u"Greenfield Academy"_s},
                                               {u"students"_s, 10}},
                                   QJsonObject{{u"name"_s, u"SS 1 Blue"_s},
                                               {u"school"_s, u"Crestview College"_s},
                                               {u"students"_s, 20}}}},
         {u"live"_s, QJsonArray{QJsonObject{{u"id"_s, 5},
                                            {u"school_slug"_s, u"greenfield"_s},
                                            {u"title"_s, u"Fractions"_s},
                                            {u"starts_at"_s, u"2024-01-03T09:00:00"_s},
                                            {u"can_join"_s, true}}}},
         {u"ai"_s, QJsonObject{{u"available"_s, true}, {u"recent"_s, QJsonArray{draft()}}}}},
        extra);
}

} // namespace

// Each test slot gets a fresh fixture and a fresh loopback reply from init, and cleanup tears them
// down, so no served body or opened URL carries over between tests.
class TestTeaching : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function: fixes the clock, builds a teacher fixture and serves the
    // full teaching() body.
    void init();
    // Runs after every test function, even a failed one, so the clock never stays fixed for the
    // next test.
    void cleanup();

    void subtitle_data();
    void subtitle();
    void headerAndFigures();
    void workToMark_data();
    void workToMark();
    void drafts_data();
    void drafts();
    void rowsOpenTheirPages_data();
    void rowsOpenTheirPages();
    void classMeters();
    void emptySections();

    void pullToRefreshReloads();
    void failedLoadShowsErrorPanel();
    void closedWhileLoading();
    void demoTeacherLands();
    void gallery();

private:
    // Changes what the teaching route answers. It only affects requests made afterwards, so call
    // it before showTeaching or a refresh.
    void serve(const QJsonObject &data);
    // Shows a new page and waits until its loader is ready, so callers can read widgets straight
    // away.
    TeachingPage *showTeaching(QSize size = {1280, 900});

    // Owns the session, window, loopback server and platform doubles that every test reads.
    std::unique_ptr<ScreenFixture> m_fx;
    // Built from *m_fx, so it must be destroyed before m_fx.
    std::unique_ptr<ServedReply> m_reply;
};

void TestTeaching::init()
{
    // Set before the fixture and page exist, so every time the page reads comes from fixedNow.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::teacher);
    // Every test starts from the full dashboard body; a test changes it only through serve.
    m_reply = std::make_unique<ServedReply>(*m_fx, "/api/v1/teaching", teaching());
}

void TestTeaching::cleanup()
{
    // The reply goes first because it was made from the fixture's server.
    m_reply.reset();
    m_fx.reset();
    // Clears the fixed time so later code reads the real clock again.
    clock::setNow(std::nullopt);
}

void TestTeaching::serve(const QJsonObject &data)
{
    m_reply->set(data);
}

TeachingPage *TestTeaching::showTeaching(QSize size)
{
    auto *page = new TeachingPage(m_fx->session);
    m_fx->show(page, size);
    // The QTRY macros return early on failure, which needs a function returning void. Wrapping the
    // wait in a lambda lets showTeaching still return the page.
    [&] { QTRY_COMPARE(page->loader()->state(), Loader::State::ready); }();
    return page;
}

void TestTeaching::subtitle_data()
{
    // The "schools" member to serve, or Undefined to leave it out.
    QTest::addColumn<QJsonValue>("schools");
    QTest::addColumn<QString>("subtitle");
    // Names are joined with ", " and closed with a full stop after "Your teaching at ".
    QTest::newRow("two schools") << QJsonValue(QJsonArray{
                                        QJsonObject{{u"name"_s, u"Greenfield Academy"_s}},
                                        QJsonObject{{u"name"_s, u"Crestview College"_s}}})
                                 << u"Your teaching at Greenfield Academy, Crestview College."_s;
    QTest::newRow("one school") << QJsonValue(QJsonArray{QJsonObject{{u"name"_s, u"Hill"_s}}})
                                << u"Your teaching at Hill."_s;
    // An empty list, a missing member or a value that is not a list all give the same fallback
    // sentence.
    QTest::newRow("no school") << QJsonValue(QJsonArray{}) << u"You do not teach a class yet."_s;
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined)
                            << u"You do not teach a class yet."_s;
    // A string is not treated as one school.
    QTest::newRow("not a list") << QJsonValue(u"Hill"_s) << u"You do not teach a class yet."_s;
}

void TestTeaching::subtitle()
{
    QFETCH(QJsonValue, schools);
    QFETCH(QString, subtitle);
    // The member is removed first, so the "absent" row really has no "schools" key rather than an
    // undefined value.
    QJsonObject data = teaching();
    data.remove(u"schools"_s);
    if (!schools.isUndefined())
        data.insert(u"schools"_s, schools);
    // The helper is checked alone before the page, so a mismatch shows whether the helper or the
    // page wiring differs.
    QCOMPARE(teachingSubtitle(listOrEmpty(data, "schools"_L1)), subtitle);
    serve(data);
    showTeaching();
    QCOMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(), subtitle);
}

void TestTeaching::headerAndFigures()
{
    // A window 1400 wide, in which the test expects all five figures in one row.
    showTeaching({1400, 900});
    // "afternoon" follows from the fixed 15:00, and the name from the fixture's teacher account.
    QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Good afternoon, Femi"_s);
    auto *assistant = m_fx->find<QPushButton>(u"assistant"_s);
    QCOMPARE(assistant->text(), u"AI teaching assistant"_s);
    // The "kind" property chooses the outlined button style.
    QCOMPARE(assistant->property("kind").toString(), u"outlined"_s);

    // Five figures side by side in a grid of at most five columns.
    auto *grid = m_fx->find<KpiGrid>(u"kpi-grid"_s);
    QCOMPARE(grid->maxColumns(), 5);
    QCOMPARE(grid->columns(), 5);
    QStringList keys;
    // The cards are read in child order, which must match the order of the kpis array.
    for (KpiCard *card : grid->findChildren<KpiCard *>(u"kpi-card"_s))
        keys << card->property("kpiKey").toString();
    QCOMPARE(keys,
             (QStringList{u"classes"_s, u"students"_s, u"to_mark"_s, u"assignments"_s, u"live"_s}));

    // The assistant opens on the service's web site; nothing is asked of the service.
    QTest::mouseClick(assistant, Qt::LeftButton);
    // Exactly one URL is handed to the platform opener, built on the loopback server's origin.
    QCOMPARE(m_fx->platform.opener->urls.size(), 1);
    QCOMPARE(m_fx->platform.opener->urls.first().toString(), m_fx->server.origin() + u"/teach"_s);
    // Only the first page load reached the server, so the click made no request of its own.
    QCOMPARE(m_fx->server.count(), 1);
    QCOMPARE(m_fx->server.requests().first().path, std::string("/api/v1/teaching"));
}

void TestTeaching::workToMark_data()
{
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("pill");
    QTest::newRow("18 of 25, 6 waiting")
        << toMark() << u"JSS 3 Gold · 18 of 25 handed in"_s << u"6 to mark"_s;
    // Counts sent as strings are read as numbers; students keeps its default of 25.
    QTest::newRow("counts as text") << toMark({{u"submitted"_s, u"3"_s}, {u"waiting"_s, u"1"_s}})
                                    << u"JSS 3 Gold · 3 of 25 handed in"_s << u"1 to mark"_s;
    // With no counts at all, every count reads 0, including the waiting count on the pill.
    QTest::newRow("counts missing read 0")
        << QJsonObject{{u"title"_s, u"Essay"_s}, {u"class"_s, u"7B"_s}}
        << u"7B · 0 of 0 handed in"_s << u"0 to mark"_s;
    // A null class leaves nothing before the " · " separator, so the subtitle starts with a space.
    QTest::newRow("no class") << toMark({{u"class"_s, QJsonValue::Null}})
                              << u" · 18 of 25 handed in"_s << u"6 to mark"_s;
}

void TestTeaching::workToMark()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, subtitle);
    QFETCH(QString, pill);
    // The helper is checked first, then the same text in the single row the page builds.
    QCOMPARE(toMarkSubtitle(record), subtitle);
    serve(teaching({{u"to_mark"_s, QJsonArray{record}}}));
    showTeaching();
    auto *panel = m_fx->find(u"to-mark-panel"_s);
    QCOMPARE(panelTitle(panel), u"WORK TO MARK"_s);
    QCOMPARE(panelSubtitle(panel), u"Assignments with work handed in and not yet marked."_s);
    const QList<ListRow *> rows = panel->findChildren<ListRow *>(u"to-mark-row"_s);
    // One row, because to_mark holds exactly the one record served.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first()->title(), s(record, "title"_L1));
    QCOMPARE(rows.first()->subtitle(), subtitle);
    // Rows are clickable because each one opens its assignment page.
    QVERIFY(rows.first()->isClickable());
    auto *tag = rows.first()->findChild<Pill *>(u"to-mark-pill"_s);
    QCOMPARE(tag->label(), pill);
    // The pill uses the warn tone in every case here, even "0 to mark".
    QCOMPARE(tag->tone(), PillTone::warn);
}

void TestTeaching::drafts_data()
{
    QTest::addColumn<QJsonObject>("ai");
    QTest::addColumn<QString>("subtitle");
    // Each entry is the row subtitle and the pill label joined by " | ".
    QTest::addColumn<QStringList>("rows"); // subtitle | pill
    QTest::addColumn<QList<PillTone>>("tones");
    const QString available = u"Notes, quizzes and lesson plans you made with the assistant."_s;
    const QString unavailable = u"The assistant is available to teachers with a class."_s;

    // The second draft shows the conversions. "lesson_plan" becomes "lesson plan", and
    // 2023-12-31T15:00 is exactly two days before the fixed time, so it reads "2 days ago".
    // Reviewed being false gives a warn "Not reviewed" pill.
    QTest::newRow("reviewed and not")
        << QJsonObject{{u"available"_s, true},
                       {u"recent"_s,
                        QJsonArray{draft(), draft({{u"id"_s, 13},
                                                   {u"kind"_s, u"lesson_plan"_s},
                                                   {u"created_at"_s, u"2023-12-31T15:00:00"_s},
                                                   {u"reviewed"_s, false}})}}}
        << available
        << QStringList{u"quiz · 2 hours ago | Reviewed"_s,
                       u"lesson plan · 2 days ago | Not reviewed"_s}
        << QList<PillTone>{PillTone::good, PillTone::warn};
    // Every underscore in the kind turns into a space. Only the boolean true counts as reviewed,
    // so null and the string "true" both read "Not reviewed".
    QTest::newRow("every underscore of the kind; reviewed absent or as text is not reviewed")
        << QJsonObject{{u"available"_s, true},
                       {u"recent"_s, QJsonArray{draft({{u"kind"_s, u"exit_ticket_set"_s},
                                                       {u"reviewed"_s, QJsonValue::Null}}),
                                                draft({{u"reviewed"_s, u"true"_s}})}}}
        << available
        << QStringList{u"exit ticket set · 2 hours ago | Not reviewed"_s,
                       u"quiz · 2 hours ago | Not reviewed"_s}
        << QList<PillTone>{PillTone::warn, PillTone::warn};
    // When the assistant is unavailable the subtitle changes and no rows are built.
    QTest::newRow("assistant not available")
        << QJsonObject{{u"available"_s, false}, {u"recent"_s, QJsonArray{}}} << unavailable
        << QStringList() << QList<PillTone>();
    // Only the boolean true counts as available, so the string "yes" does not.
    QTest::newRow("available as text is not available")
        << QJsonObject{{u"available"_s, u"yes"_s}} << unavailable << QStringList()
        << QList<PillTone>();
    // An empty assistant object also counts as unavailable.
    QTest::newRow("no assistant record")
        << QJsonObject() << unavailable << QStringList() << QList<PillTone>();
}

void TestTeaching::drafts()
{
    QFETCH(QJsonObject, ai);
    QFETCH(QString, subtitle);
    QFETCH(QStringList, rows);
    QFETCH(QList<PillTone>, tones);
    // The ai member is replaced as a whole, so recent drafts come only from the row's data.
    serve(teaching({{u"ai"_s, ai}}));
    showTeaching();
    auto *panel = m_fx->find(u"drafts-panel"_s);
    QCOMPARE(panelTitle(panel), u"AI DRAFTS"_s);
    QCOMPARE(panelSubtitle(panel), subtitle);
    QStringList shown;
    QList<PillTone> shownTones;
    for (ListRow *row : panel->findChildren<ListRow *>(u"draft-row"_s)) {
        auto *pill = row->findChild<Pill *>(u"draft-pill"_s);
        shown << row->subtitle() + u" | "_s + pill->label();
        shownTones << pill->tone();
        // Every row keeps the default title, because the data rows change only other members.
        QCOMPARE(row->title(), u"Photosynthesis quiz"_s);
    }
    QCOMPARE(shown, rows);
    QCOMPARE(shownTones, tones);
    // The "No drafts yet." note appears exactly when no draft rows are shown.
    QCOMPARE(emptyTexts(panel), rows.isEmpty() ? QStringList{u"No drafts yet."_s} : QStringList());
}

void TestTeaching::rowsOpenTheirPages_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<QString>("path"); // empty: nothing opened
    // Empty means no notice is expected.
    QTest::addColumn<QString>("notice");
    QTest::newRow("work to mark") << u"to-mark-row"_s << QJsonObject{}
                                  << u"/i/greenfield/assignments/7"_s << QString();
    // The slug is percent-encoded as a single path segment. Space becomes %20, "/" becomes %2F and
    // "?" becomes %3F, so it cannot add segments or a query.
    QTest::newRow("slug encoded as one segment")
        << u"to-mark-row"_s << QJsonObject{{u"school_slug"_s, u"a b/c?d"_s}}
        << u"/i/a%20b%2Fc%3Fd/assignments/7"_s << QString();
    // "@" is encoded as %40, so the slug cannot change the host; the URL stays on the loopback
    // server.
    QTest::newRow("host-like slug stays on the service")
        << u"to-mark-row"_s << QJsonObject{{u"school_slug"_s, u"@evil.test"_s}}
        << u"/i/%40evil.test/assignments/7"_s << QString();
    // The slug ".." builds no URL; the bad-response notice appears instead.
    QTest::newRow("slug .. opens nothing")
        << u"to-mark-row"_s << QJsonObject{{u"school_slug"_s, u".."_s}} << QString()
        << messages::badResponse;
    // A missing slug likewise opens nothing and shows the bad-response notice.
    QTest::newRow("no slug opens nothing")
        << u"to-mark-row"_s << QJsonObject{{u"school_slug"_s, QJsonValue::Null}} << QString()
        << messages::badResponse;
    QTest::newRow("draft") << u"draft-row"_s << QJsonObject{} << u"/teach/materials/12"_s
                           << QString();
    // A draft id sent as a string is still used in the path.
    QTest::newRow("draft id as text") << u"draft-row"_s << QJsonObject{{u"id"_s, u"31"_s}}
                                      << u"/teach/materials/31"_s << QString();
}

void TestTeaching::rowsOpenTheirPages()
{
    QFETCH(QString, row);
    QFETCH(QJsonObject, members);
    QFETCH(QString, path);
    QFETCH(QString, notice);
    // To-mark rows get the members merged into the assignment. Draft rows get them merged into the
    // one draft of an available assistant.
    if (row == u"to-mark-row"_s)
        serve(teaching({{u"to_mark"_s, QJsonArray{toMark(members)}}}));
    else
        serve(teaching({{u"ai"_s, QJsonObject{{u"available"_s, true},
                                              {u"recent"_s, QJsonArray{draft(members)}}}}}));
    showTeaching();
    QTest::mouseClick(m_fx->find(row), Qt::LeftButton);
    if (path.isEmpty()) {
        QVERIFY(m_fx->platform.opener->urls.isEmpty());
    } else {
        QCOMPARE(m_fx->platform.opener->urls.size(), 1);
        const QUrl opened = m_fx->platform.opener->urls.first();
        // FullyEncoded keeps the percent escapes, so %2F and %3F are compared as sent rather than
        // decoded.
        QCOMPARE(opened.toString(QUrl::FullyEncoded), m_fx->server.origin() + path);
        // The host stays the loopback address, whatever the slug holds.
        QCOMPARE(opened.host(), u"127.0.0.1"_s);
    }
    if (notice.isEmpty()) {
        // Settling first gives a late notice a chance to appear before its absence is checked;
        // when a notice is expected, QTRY waits for it instead.
        m_fx->settle();
        QCOMPARE(noticeText(*m_fx), QString());
    } else {
        QTRY_COMPARE(noticeText(*m_fx), notice);
    }
    // Opening pages never asks the server anything; the one request is the first load.
    QCOMPARE(m_fx->server.count(), 1);

    // A browser that cannot be opened gives no message.
    if (!path.isEmpty()) {
        // The opener is made to fail. The click still hands it a URL, so the count reaches 2, but
        // no notice may appear.
        m_fx->platform.opener->succeed = false;
        QTest::mouseClick(m_fx->find(row), Qt::LeftButton);
        QCOMPARE(m_fx->platform.opener->urls.size(), 2);
        m_fx->settle();
        QCOMPARE(noticeText(*m_fx), QString());
    }
}

void TestTeaching::classMeters()
{
    // The second class has no school and the third has no students, which covers the blank school
    // and the zero-length meter.
    serve(teaching(
        {{u"classes"_s, QJsonArray{QJsonObject{{u"name"_s, u"JSS 3 Gold"_s},
                                               {u"school"_s, u"Greenfield Academy"_s},
                                               {u"students"_s, 10}},
                                   QJsonObject{{u"name"_s, u"SS 1 Blue"_s}, {u"students"_s, 20}},
                                   QJsonObject{{u"name"_s, u"Club"_s}, {u"students"_s, 0}}}}}));
    showTeaching();
    auto *panel = m_fx->find(u"classes-panel"_s);
    QCOMPARE(panelTitle(panel), u"YOUR CLASSES"_s);
    QCOMPARE(panelSubtitle(panel), u"Students in each class."_s);
    QStringList labels;
    QList<qreal> fractions;
    for (MeterRow *meter : panel->findChildren<MeterRow *>(u"class-meter"_s)) {
        labels << meter->findChild<ElidedLabel *>(u"meter-label"_s)->text() + u" | "_s +
                      meter->figure();
        fractions << meter->fraction();
        // Every class meter uses the same bar colour.
        QCOMPARE(meter->findChild<MeterBar *>()->color(), QColor(0xFF0E7FB8));
    }
    // A missing school leaves nothing after " · ", hence the double space before " | ".
    QCOMPARE(labels, (QStringList{u"JSS 3 Gold · Greenfield Academy | 10"_s, u"SS 1 Blue ·  | 20"_s,
                                  u"Club ·  | 0"_s}));
    // Fractions are taken against the largest class, 20: 10/20 = 0.5, 20/20 = 1.0 and 0/20 = 0.
    QCOMPARE(fractions, (QList<qreal>{0.5, 1.0, 0.0}));

    // Work to mark and the classes share a row 3 : 2; live classes and drafts one of halves.
    auto *work = m_fx->find(u"to-mark-panel"_s);
    QCOMPARE(work->y(), panel->y());
    // A 3 : 2 split means twice the work panel's width equals three times the class panel's, for
    // example 600 and 400; up to 5 pixels of rounding is allowed.
    QVERIFY(qAbs(work->width() * 2 - panel->width() * 3) <= 5);
    auto *live = m_fx->find(u"live-panel"_s);
    auto *drafts = m_fx->find(u"drafts-panel"_s);
    QCOMPARE(live->y(), drafts->y());
    // Halves may differ by one pixel when the width is odd.
    QVERIFY(qAbs(live->width() - drafts->width()) <= 1);
    QCOMPARE(panelTitle(live), u"YOUR UPCOMING LIVE CLASSES"_s);
    // One tile, for the single live class served.
    QCOMPARE(live->findChildren<LiveTile *>().size(), 1);
}

void TestTeaching::emptySections()
{
    // The first reply leaves the five list sections out entirely.
    QJsonObject absent = teaching();
    for (const QString &key : {u"to_mark"_s, u"classes"_s, u"live"_s, u"ai"_s, u"kpis"_s})
        absent.remove(key);
    // The second reply sends each section in the wrong shape: an empty list, null, a string,
    // recent as a number, and kpis as an object. Both replies must give the same empty notes.
    const QList<QJsonObject> replies{
        absent,
        teaching({{u"to_mark"_s, QJsonArray{}},
                  {u"classes"_s, QJsonValue::Null},
                  {u"live"_s, u"none"_s},
                  {u"ai"_s, QJsonObject{{u"available"_s, true}, {u"recent"_s, 3}}},
                  {u"kpis"_s, QJsonObject{}}}),
    };
    // Each reply is shown on a new page, so this test loads twice.
    for (const QJsonObject &reply : replies) {
        serve(reply);
        showTeaching();
        QCOMPARE(emptyTexts(m_fx->find(u"to-mark-panel"_s)),
                 QStringList{u"All caught up. Nothing waiting to be marked."_s});
        QCOMPARE(emptyTexts(m_fx->find(u"classes-panel"_s)), QStringList{u"No classes yet."_s});
        QCOMPARE(emptyTexts(m_fx->find(u"live-panel"_s)),
                 QStringList{u"No live classes booked."_s});
        QCOMPARE(emptyTexts(m_fx->find(u"drafts-panel"_s)), QStringList{u"No drafts yet."_s});
        // The figures have no empty note; the grid simply holds no cards.
        QVERIFY(m_fx->find(u"kpi-grid"_s)->findChildren<KpiCard *>().isEmpty());
    }
}

void TestTeaching::pullToRefreshReloads()
{
    showTeaching();
    // Served after the first load, so only the refresh sees a teacher with no schools.
    serve(teaching({{u"schools"_s, QJsonArray{}}}));
    // The refresh is reached through the DashBody in the window, as a pull gesture would reach it.
    await(m_fx->window->findChild<DashBody *>()->page()->refresh());
    // Two requests: the first load and the refresh.
    QCOMPARE(m_fx->server.count(), 2);
    // QTRY, because the label may update after the refresh result arrives.
    QTRY_COMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(),
                 u"You do not teach a class yet."_s);
}

void TestTeaching::failedLoadShowsErrorPanel()
{
    // A 403 with a JSON error body; the loader's message is taken from error.message.
    m_reply->answer(
        403,
        R"({"error":{"code":"forbidden","message":"Only teachers have a teaching dashboard."}})");
    auto *page = new TeachingPage(m_fx->session);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    QCOMPARE(page->loader()->errorMessage(), u"Only teachers have a teaching dashboard."_s);
    // The failed state offers a retry control.
    QVERIFY(m_fx->find(u"retry"_s));
}

void TestTeaching::closedWhileLoading()
{
    // The gate holds requests open, so the page can be closed while its load is still in flight.
    m_fx->server.gate.close();
    m_fx->show(new TeachingPage(m_fx->session));
    // Waits until the single load is actually held at the server before closing the page.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    // Once the gate opens, the held request has to finish, and nothing may be left in flight after
    // the page is gone.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    // Lets deferred events run, so any late delivery to the closed page would happen within this
    // test.
    m_fx->settle();
}

// The demo teacher signs in to the stand-in service; the signed-in frame with the real table
// of pages shows the teaching dashboard as home, and a row of work to mark opens a page that
// the service's web site answers.
void TestTeaching::demoTeacherLands()
{
    // The demo uses the real clock rather than fixedNow.
    clock::setNow(std::nullopt);
    DemoFrame demo(*m_fx, u"femi@demo.korvid.test"_s);
    if (!demo.running())
        QSKIP(qPrintable(demo.problem()));
    QVERIFY(demo.signedIn());
    QTRY_VERIFY(m_fx->window->findChild<TeachingPage *>());
    auto *page = m_fx->window->findChild<TeachingPage *>();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(m_fx->find<QLabel>(u"dash-title"_s)->text().endsWith(u", Femi"_s));
    QVERIFY(m_fx->find<QLabel>(u"dash-subtitle"_s)->text().startsWith(u"Your teaching at "_s));
    // The demo teacher's dashboard shows five figures.
    QCOMPARE(m_fx->find(u"kpi-grid"_s)->findChildren<KpiCard *>(u"kpi-card"_s).size(), 5);
    QVERIFY(!m_fx->findAll(u"class-meter"_s).isEmpty());

    // Each of the three controls must open exactly one new URL, on the demo's origin, that the
    // service answers with 200.
    for (const QString &name : {u"to-mark-row"_s, u"draft-row"_s, u"assistant"_s}) {
        QWidget *control = m_fx->find(name);
        QVERIFY2(control, qPrintable(name));
        const qsizetype before = m_fx->platform.opener->urls.size();
        QTest::mouseClick(control, Qt::LeftButton);
        QCOMPARE(m_fx->platform.opener->urls.size(), before + 1);
        const QUrl opened = m_fx->platform.opener->urls.last();
        QVERIFY2(opened.toString().startsWith(demo.origin()), qPrintable(opened.toString()));
        QCOMPARE(DemoFrame::statusOf(opened), 200);
    }
}

// The dashboard wide and narrow with a few rows in every list, and a teacher with nothing yet.
void TestTeaching::gallery()
{
    // Two assignments and two drafts, so every list shows more than one row in the saved pictures.
    serve(teaching(
        {{u"to_mark"_s,
          QJsonArray{toMark(), toMark({{u"id"_s, 8},
                                       {u"title"_s, u"Persuasive essay: school uniforms"_s},
                                       {u"class"_s, u"SS 1 Blue"_s},
                                       {u"submitted"_s, 30},
                                       {u"students"_s, 31},
                                       {u"waiting"_s, 12}})}},
         {u"ai"_s,
          QJsonObject{
              {u"available"_s, true},
              {u"recent"_s, QJsonArray{draft(), draft({{u"id"_s, 13},
                                                       {u"title"_s, u"Fractions lesson plan"_s},
                                                       {u"kind"_s, u"lesson_plan"_s},
                                                       {u"created_at"_s, u"2023-12-30T09:00:00"_s},
                                                       {u"reviewed"_s, false}})}}}}}));
    showTeaching({1280, 820});
    // The same page is saved wide and narrow, to picture both arrangements of the panels.
    QVERIFY(saveGallery(m_fx->window.get(), u"teaching-dashboard"_s, {1280, 1000}));
    QVERIFY(saveGallery(m_fx->window.get(), u"teaching-dashboard-narrow"_s, {900, 1900}));

    // A minimal body: no schools, the assistant unavailable and every other section absent, so
    // each panel shows its empty note.
    serve({{u"schools"_s, QJsonArray{}}, {u"ai"_s, QJsonObject{{u"available"_s, false}}}});
    showTeaching({1280, 820});
    QVERIFY(saveGallery(m_fx->window.get(), u"teaching-dashboard-empty"_s));
}

// Creates the application and runs every private slot in order, with init and cleanup around each.
QTEST_MAIN(TestTeaching)
#include "tst_teaching.moc"
