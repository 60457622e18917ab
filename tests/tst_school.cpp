// The school dashboard against a loopback server: the key figures read from the service's
// records, the application of a school under review, the header and its web button, the second
// grid's conditions, the charts side by side or stacked, the fees and their colours, the class
// meters, the lists and their empty notes, loading and failing; and the demo accounts' landing
// against the stand-in service.
#include "clock.h"
#include "screens/live.h"
#include "screens/school.h"
#include "screens/school/fees.h"
#include "tst_school_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// The instant init() gives the program's clock. The header test reads a greeting that depends on
// the time of day, so holding the clock at 10:00 keeps "Good morning" the same on every run.
const QDateTime fixedNow(QDate(2024, 1, 2), QTime(10, 0));
// The only path the served reply answers. The slug "greenfield" passed by showDashboard() must
// lead to this path, and header() checks that the first request went here.
const char *const dashboardPath = "/api/v1/schools/greenfield/dashboard";

// The tone pairs of the dashboards, as the design gives them (background, foreground).
const Tone blue{Brand::TonePair{0xFFE8EDFB, 0xFF1D47B0}};
// These pairs are compared whole against kpiLook(), card tones and ExtraFigure tones. Their
// foregrounds come back as plain colours elsewhere: blue's for the submissions chart, violet's for
// the tests chart and the class meters, and slate's, green's and orange's for the billed,
// collected and still-owed fee figures.
const Tone violet{Brand::TonePair{0xFFF2EBF7, 0xFF6B3B86}};
const Tone sky{Brand::TonePair{0xFFE3F2FA, 0xFF0E7FB8}};
const Tone green{Brand::TonePair{0xFFE6F4EE, 0xFF126245}};
const Tone amber{Brand::TonePair{0xFFFFF4DF, 0xFFA15C07}};
const Tone orange{Brand::TonePair{0xFFFEF0E7, 0xFFB9400A}};
const Tone red{Brand::TonePair{0xFFFDEBEC, 0xFFB42318}};
const Tone slate{Brand::TonePair{0xFFE9EAF3, 0xFF141B4D}};

} // namespace

// Tests the school dashboard page and the pure functions that read its reply. Each test gets a
// fresh fixture and served reply from init(). A test may call serve() to swap the reply and then
// showDashboard() to load a page that reads it.
class TestSchool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test slot. It holds the clock, builds the fixture for a school owner who
    // teaches, and serves approved() on the dashboard path.
    void init();
    // Runs after every test slot and undoes init() in reverse order.
    void cleanup();

    // A data-driven slot with a _data partner is run once per row that the partner adds.
    void kpiLooks_data();
    void kpiLooks();
    void kpiReading_data();
    void kpiReading();
    void kpiListReading();

    void pendingWording_data();
    void pendingWording();
    void pendingPage();
    void subtitle_data();
    void subtitle();
    void header();
    void webButton_data();
    void webButton();

    void secondGrid_data();
    void secondGrid();
    void secondGridOnThePage();

    void chartsSideBySideOrStacked_data();
    void chartsSideBySideOrStacked();

    void feeFigures_data();
    void feeFigures();
    void feesOnThePage();
    void feesAbsent();

    void classMeters_data();
    void classMeters();
    void emptySections();
    void recentActivity();

    // These three drive the page's loader through a reload, a failure with a retry, and a close
    // made while a request is held.
    void pullToRefreshReloads();
    void failedLoadShowsErrorPanel();
    void closedWhileLoading();

    void demoAccountsLand_data();
    void demoAccountsLand();

private:
    // Swaps the body of the served reply; only loads made after the call see it.
    void serve(const QJsonObject &data);
    // Builds a dashboard page for "greenfield", shows it at `size` and waits until its loader is
    // ready.
    SchoolDashboardPage *showDashboard(QSize size = {1280, 900});

    // Owns the session, the loopback server, the platform fakes and the window that pages are
    // shown in.
    std::unique_ptr<ScreenFixture> m_fx;
    // The reply the fixture's server gives on the dashboard path; serve() and answer() change it
    // for later loads.
    std::unique_ptr<ServedReply> m_reply;
};

void TestSchool::init()
{
    // The clock is set before the fixture exists, so nothing built during setup reads the real
    // time.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::ownerWhoTeaches);
    // The reply is built from the fixture and so depends on it; cleanup() releases it first for
    // that reason.
    m_reply = std::make_unique<ServedReply>(*m_fx, dashboardPath, approved());
}

void TestSchool::cleanup()
{
    // The reply goes before the fixture it was made from, then the clock is handed back to the
    // real time.
    m_reply.reset();
    m_fx.reset();
    clock::setNow(std::nullopt);
}

void TestSchool::serve(const QJsonObject &data)
{
    // A page already on screen keeps what it drew; the new data shows only after that page loads
    // again, or on a page built afterwards.
    m_reply->set(data);
}

SchoolDashboardPage *TestSchool::showDashboard(QSize size)
{
    // The slug must match the one in dashboardPath, or the server would have nothing to answer.
    auto *page = new SchoolDashboardPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page, size);
    // QTRY_COMPARE returns from the enclosing function when it fails, and a bare return does not
    // compile in a function that returns a pointer. The lambda takes that return instead. If the
    // wait times out, the test is already marked failed and the caller still gets the page.
    [&] { QTRY_COMPARE(page->loader()->state(), Loader::State::ready); }();
    return page;
}

// ---- key figures -----------------------------------------------------------------------

void TestSchool::kpiLooks_data()
{
    // Each row names a KPI key and the tone kpiLook() must give it.
    QTest::addColumn<QString>("key");
    QTest::addColumn<Tone>("tone");
    QTest::newRow("students") << u"students"_s << blue;
    QTest::newRow("teachers") << u"teachers"_s << sky;
    QTest::newRow("classes") << u"classes"_s << violet;
    QTest::newRow("live") << u"live"_s << red;
    QTest::newRow("attendance") << u"attendance"_s << green;
    QTest::newRow("assignments") << u"assignments"_s << amber;
    QTest::newRow("submissions") << u"submissions"_s << green;
    QTest::newRow("tests") << u"tests"_s << orange;
    QTest::newRow("to_mark") << u"to_mark"_s << amber;
    // A key with no look of its own falls back to slate; "revenue" is used below as the reference
    // for the fallback's icon.
    QTest::newRow("another key") << u"revenue"_s << slate;
    // Keys match by exact case, so "Students" does not get the blue of "students".
    QTest::newRow("case differs") << u"Students"_s << slate;
    QTest::newRow("no key") << QString() << slate;
}

void TestSchool::kpiLooks()
{
    QFETCH(QString, key);
    QFETCH(Tone, tone);
    // kpiLook() takes only the key, so one look can be checked without building a card.
    const KpiLook look = kpiLook(key);
    QCOMPARE(look.tone, tone);
    // Every icon named is one the program carries; a key without a look of its own gets the
    // fallback's icon, and no key of its own does.
    QVERIFY2(!Brand::icon(look.icon).isNull(), qPrintable(look.icon));
    // Slate marks the fallback in this table. For "students" the tone is blue, so its icon must
    // differ from the one "revenue" gets; for "Students" it must be the same.
    const bool fallback = tone == slate;
    QCOMPARE(look.icon == kpiLook(u"revenue"_s).icon, fallback);
}

void TestSchool::kpiReading_data()
{
    // Each row is one KPI record, followed by the value text, label and note lines that are
    // expected from it.
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("notes");

    // A whole number is followed by its suffix: 87 and "%" give "87%".
    QTest::newRow("whole number and suffix")
        << QJsonObject{{u"key"_s, u"attendance"_s},
                       {u"value"_s, 87},
                       {u"suffix"_s, u"%"_s},
                       {u"label"_s, u"Attendance"_s},
                       {u"note"_s, u"Average this week"_s}}
        << u"87%"_s << u"Attendance"_s << QStringList{u"Average this week"_s};
    // A fraction is rounded to a whole number before the suffix, so 92.4 becomes "92%".
    QTest::newRow("fraction taken to a whole number")
        << QJsonObject{{u"value"_s, 92.4}, {u"suffix"_s, u"%"_s}} << u"92%"_s << QString()
        << QStringList();
    // Large numbers are shortened: 250000 shows as "250K".
    QTest::newRow("large number compacted")
        << QJsonObject{{u"value"_s, 250000}, {u"label"_s, u"Naira"_s}} << u"250K"_s << u"Naira"_s
        << QStringList();
    // Smaller numbers keep every digit with grouping: 1234 shows as "1,234".
    QTest::newRow("thousands grouped")
        << QJsonObject{{u"value"_s, 1234}} << u"1,234"_s << QString() << QStringList();
    // Zero counts as a value and gets its suffix; it does not turn into the dash.
    QTest::newRow("zero is a value") << QJsonObject{{u"value"_s, 0}, {u"suffix"_s, u"%"_s}}
                                     << u"0%"_s << QString() << QStringList();
    // Text values are shown unchanged, and the suffix is added straight after: "A+" and " avg"
    // give "A+ avg".
    QTest::newRow("text as it is") << QJsonObject{{u"value"_s, u"A+"_s}, {u"suffix"_s, u" avg"_s}}
                                   << u"A+ avg"_s << QString() << QStringList();
    // Compacting and grouping apply to JSON numbers only; a numeric string is shown as sent.
    QTest::newRow("numeric text not compacted")
        << QJsonObject{{u"value"_s, u"1234567"_s}} << u"1234567"_s << QString() << QStringList();
    // With no value the card shows a dash and leaves out the suffix; the label is still read.
    QTest::newRow("no value: dash without suffix")
        << QJsonObject{{u"suffix"_s, u"%"_s}, {u"label"_s, u"Attendance"_s}} << u"–"_s
        << u"Attendance"_s << QStringList();
    // A null value is treated the same as a missing one.
    QTest::newRow("null value: dash")
        << QJsonObject{{u"value"_s, QJsonValue::Null}, {u"suffix"_s, u"%"_s}} << u"–"_s << QString()
        << QStringList();
    // An empty note adds no note line at all.
    QTest::newRow("empty note: no note line")
        << QJsonObject{{u"value"_s, 5}, {u"note"_s, u""_s}} << u"5"_s << QString() << QStringList();
    // Label and note that are not strings are shown as text: 7 becomes "7" and true becomes
    // "true".
    QTest::newRow("mistyped label and note read as text")
        << QJsonObject{{u"value"_s, 5}, {u"label"_s, 7}, {u"note"_s, true}} << u"5"_s << u"7"_s
        << QStringList{u"true"_s};
    // A suffix that is a number is also turned into text and appended, so 5 with suffix 0 reads
    // "50".
    QTest::newRow("mistyped suffix read as text")
        << QJsonObject{{u"value"_s, 5}, {u"suffix"_s, 0}} << u"50"_s << QString() << QStringList();
}

void TestSchool::kpiReading()
{
    QFETCH(QJsonObject, record);
    QFETCH(QString, value);
    QFETCH(QString, label);
    QFETCH(QStringList, notes);
    // The formatter is checked on its own first, then the card built from the same record must
    // show the same text.
    QCOMPARE(kpiValueText(record), value);

    KpiCard *card = kpiCard(record);
    m_fx->show(card, {260, 200});
    // The value sits in a FitLabel named "kpi-value"; the label and the notes are ElidedLabels.
    QCOMPARE(card->findChild<FitLabel *>(u"kpi-value"_s)->text(), value);
    QCOMPARE(card->findChild<ElidedLabel *>(u"kpi-label"_s)->text(), label);
    QStringList shown;
    // Each note is its own "kpi-note" label, so a record without a note yields an empty list.
    for (const ElidedLabel *note : card->findChildren<ElidedLabel *>(u"kpi-note"_s))
        shown << note->text();
    QCOMPARE(shown, notes);
    // The card's tone follows its key, read as a string; rows without a key get the fallback.
    QCOMPARE(card->tone(), kpiLook(s(record, "key"_L1)).tone);
    // Cards built from records cannot be clicked and carry no change chip, because these records
    // have no change member.
    QVERIFY(!card->clickable());
    QVERIFY(!card->findChild<ChangeChip *>());
}

void TestSchool::kpiListReading()
{
    // Figures in the service's order; items that are not records are passed over; a "kpis"
    // that is not a list gives an empty grid, not an error.
    const QJsonArray kpis{QJsonObject{{u"key"_s, u"tests"_s}, {u"value"_s, 3}}, 7,
                          QJsonObject{{u"key"_s, u"live"_s}}};
    // Cards keep the order the service sent. The 7 in the middle is not a record and is skipped,
    // which leaves 2 cards.
    const QList<QWidget *> cards = kpiCards(QJsonObject{{u"kpis"_s, kpis}});
    QCOMPARE(cards.size(), 2);
    // Each card keeps its key in the "kpiKey" property, which is how the order is checked.
    QCOMPARE(cards[0]->property("kpiKey").toString(), u"tests"_s);
    QCOMPARE(cards[1]->property("kpiKey").toString(), u"live"_s);
    // The cards were never given a parent here, so the test deletes them itself.
    qDeleteAll(cards);
    // A "kpis" that is a string, an object or missing gives no cards, and no error.
    QVERIFY(kpiCards(QJsonObject{{u"kpis"_s, u"none"_s}}).isEmpty());
    QVERIFY(kpiCards(QJsonObject{{u"kpis"_s, QJsonObject{}}}).isEmpty());
    QVERIFY(kpiCards(QJsonObject{}).isEmpty());

    // On the page, a "kpis" of 12 still builds the grid, but the grid holds no cards.
    serve(approved({{u"kpis"_s, 12}}));
    showDashboard();
    auto *grid = m_fx->find(u"kpi-grid"_s);
    QVERIFY(grid);
    QVERIFY(grid->findChildren<KpiCard *>().isEmpty());
}

// ---- a school under review -------------------------------------------------------------

void TestSchool::pendingWording_data()
{
    // Rows give a school record and the subtitle and next-steps text expected for a school under
    // review.
    QTest::addColumn<QJsonObject>("school");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("text");
    // The text shown for every status except info_requested.
    const QString checking = u"KORVID is checking your documents. We will email you as soon as "
                             "there is a decision."_s;
    // The subtitle puts the status into the sentence as it is sent.
    QTest::newRow("pending") << QJsonObject{{u"status"_s, u"pending"_s}}
                             << u"Your application is pending."_s << checking;
    // Only info_requested brings in the decision reason. The text has two lines, split by "\n".
    QTest::newRow("info requested")
        << QJsonObject{{u"status"_s, u"info_requested"_s},
                       {u"decision_reason"_s, u"Send the fire safety certificate."_s}}
        << u"Your application is info requested."_s
        << u"KORVID asked for more information: Send the fire safety certificate.\nAdd it on "
           "127.0.0.1 and we will review again."_s;
    // Without a reason the colon is followed by nothing, and the second line still follows.
    QTest::newRow("info requested, no reason")
        << QJsonObject{{u"status"_s, u"info_requested"_s}}
        << u"Your application is info requested."_s
        << u"KORVID asked for more information: \nAdd it on 127.0.0.1 and we will review "
           "again."_s;
    // Every underscore becomes a space, not just the first: under_second_review reads "under
    // second review".
    QTest::newRow("every underscore") << QJsonObject{{u"status"_s, u"under_second_review"_s}}
                                      << u"Your application is under second review."_s << checking;
    // A reason sent with any other status is left out, and the standard text is shown.
    QTest::newRow("reason without info requested is not shown")
        << QJsonObject{{u"status"_s, u"pending"_s}, {u"decision_reason"_s, u"Old reason"_s}}
        << u"Your application is pending."_s << checking;
    // A missing status leaves a gap before the full stop, and the standard text is shown.
    QTest::newRow("no status") << QJsonObject{} << u"Your application is ."_s << checking;
}

void TestSchool::pendingWording()
{
    QFETCH(QJsonObject, school);
    QFETCH(QString, subtitle);
    QFETCH(QString, text);
    QCOMPARE(pendingSubtitle(school), subtitle);
    QCOMPARE(pendingText(school), text);
}

void TestSchool::pendingPage()
{
    // With "pending" true, the page shows the review panel even though approved KPI records are
    // also in the reply.
    serve({{u"pending"_s, true},
           {u"school"_s, QJsonObject{{u"name"_s, u"Sunrise Montessori School"_s},
                                     {u"status"_s, u"info_requested"_s},
                                     {u"decision_reason"_s, u"Send the fire certificate."_s}}},
           {u"web_url"_s, u"https://web.korvid.test/i/sunrise/manage"_s},
           // An approved school's members beside "pending" change nothing.
           {u"kpis"_s, approved().value(u"kpis"_s)}});
    showDashboard();
    // Under review, the title is the school's name rather than a greeting.
    QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Sunrise Montessori School"_s);
    QCOMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(),
             u"Your application is info requested."_s);
    // No actions row is shown, so there is no web button, even though web_url is sent.
    QVERIFY(!m_fx->find(u"dash-actions"_s));
    auto *panel = m_fx->find(u"pending-panel"_s);
    QCOMPARE(panelTitle(panel), u"WHAT HAPPENS NEXT"_s);
    // The two lines of the info_requested text are checked separately after splitting on the
    // newline.
    const QStringList lines = m_fx->find<QLabel>(u"pending-text"_s)->text().split(u'\n');
    QCOMPARE(lines, (QStringList{u"KORVID asked for more information: Send the fire certificate."_s,
                                 u"Add it on 127.0.0.1 and we will review again."_s}));
    // No KPI grid is shown while the school is under review.
    QVERIFY(!m_fx->find(u"kpi-grid"_s));

    // No pull-to-refresh: asking the body to refresh sends nothing.
    const int before = m_fx->server.count();
    // The page inside the dash body is asked for a refresh directly, as a pull would.
    auto *body = m_fx->window->findChild<DashBody *>();
    // Under review, the refresh finishes without a request, so the server count stays the same.
    await(body->page()->refresh());
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), before);
}

// ---- header ----------------------------------------------------------------------------

void TestSchool::subtitle_data()
{
    // Rows give a school record and the subtitle schoolSubtitle() must build from it.
    QTest::addColumn<QJsonObject>("school");
    QTest::addColumn<QString>("subtitle");
    // Session and term go in parentheses, joined by " · ".
    QTest::newRow("session and term") << QJsonObject{{u"name"_s, u"Greenfield"_s},
                                                     {u"session"_s, u"2024/2025"_s},
                                                     {u"term"_s, u"Term 1"_s}}
                                      << u"Here's how Greenfield is doing (2024/2025 · Term 1)."_s;
    QTest::newRow("session only") << QJsonObject{{u"name"_s, u"Greenfield"_s},
                                                 {u"session"_s, u"2024/2025"_s}}
                                  << u"Here's how Greenfield is doing (2024/2025)."_s;
    // An empty session counts as missing, so only the term is left in the parentheses.
    QTest::newRow("term only") << QJsonObject{{u"name"_s, u"Greenfield"_s},
                                              {u"session"_s, u""_s},
                                              {u"term"_s, u"Term 2"_s}}
                               << u"Here's how Greenfield is doing (Term 2)."_s;
    QTest::newRow("neither") << QJsonObject{{u"name"_s, u"Greenfield"_s}}
                             << u"Here's how Greenfield is doing."_s;
    // When both are empty the parentheses are left out completely.
    QTest::newRow("both empty") << QJsonObject{{u"name"_s, u"Greenfield"_s},
                                               {u"session"_s, u""_s},
                                               {u"term"_s, u""_s}}
                                << u"Here's how Greenfield is doing."_s;
}

void TestSchool::subtitle()
{
    QFETCH(QJsonObject, school);
    QFETCH(QString, subtitle);
    QCOMPARE(schoolSubtitle(school), subtitle);
}

void TestSchool::header()
{
    // Loads approved() as it is served in init().
    showDashboard();
    // The title greets the signed-in user; with the clock held at 10:00 it reads "Good morning".
    QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Good morning, Grace"_s);
    QCOMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(),
             u"Here's how Greenfield Academy is doing (2024/2025 · Term 1)."_s);
    auto *button = m_fx->find<QPushButton>(u"manage-web"_s);
    QCOMPARE(button->text(), u"Manage on the website"_s);
    // The button's look is picked through its "kind" property.
    QCOMPARE(button->property("kind").toString(), u"outlined"_s);
    QVERIFY(!button->icon().isNull());
    // The first request the server saw must be the dashboard path itself, which shows that no
    // other request came first.
    QCOMPARE(m_fx->server.requests().first().path, std::string(dashboardPath));
}

void TestSchool::webButton_data()
{
    // Each row gives the web_url, whether the browser opener succeeds, the URL handed to the
    // opener, and any notice shown.
    QTest::addColumn<QString>("webUrl");
    QTest::addColumn<bool>("browserWorks");
    QTest::addColumn<QString>("opened"); // empty: nothing asked of the system
    QTest::addColumn<QString>("notice");
    // The notice shown whenever an address is refused.
    const QString refused = u"This link cannot be opened."_s;
    QTest::newRow("https") << u"https://web.korvid.test/i/greenfield/manage"_s << true
                           << u"https://web.korvid.test/i/greenfield/manage"_s << QString();
    QTest::newRow("http") << u"http://web.korvid.test/manage"_s << true
                          << u"http://web.korvid.test/manage"_s << QString();
    // A bare path is resolved against the service's origin. The "<origin>" placeholder is replaced
    // with the server's origin at compare time.
    QTest::newRow("a path stays on the service")
        << u"/i/greenfield/manage"_s << true << u"<origin>/i/greenfield/manage"_s << QString();
    // When the opener fails, the URL has still been handed over, and no notice follows.
    QTest::newRow("browser does not open: no message")
        << u"https://web.korvid.test/manage"_s << false << u"https://web.korvid.test/manage"_s
        << QString();
    // Only http and https are opened. Every other scheme, and an empty address, gives the notice
    // and opens nothing.
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << true << QString() << refused;
    QTest::newRow("file") << u"file:///etc/passwd"_s << true << QString() << refused;
    QTest::newRow("ftp") << u"ftp://web.korvid.test/x"_s << true << QString() << refused;
    QTest::newRow("mailto") << u"mailto:owner@korvid.test"_s << true << QString() << refused;
    QTest::newRow("no address") << QString() << true << QString() << refused;
}

void TestSchool::webButton()
{
    QFETCH(QString, webUrl);
    QFETCH(bool, browserWorks);
    QFETCH(QString, opened);
    QFETCH(QString, notice);
    // Decides whether the fake opener reports success for this row.
    m_fx->platform.opener->succeed = browserWorks;
    serve({{u"web_url"_s, webUrl}}); // the rest of the page empty: only the button counts here
    showDashboard();
    QTest::mouseClick(m_fx->find(u"manage-web"_s), Qt::LeftButton);
    // An empty expectation means the opener must not have been called at all.
    if (opened.isEmpty()) {
        QVERIFY(m_fx->platform.opener->urls.isEmpty());
    } else {
        QCOMPARE(m_fx->platform.opener->urls.size(), 1);
        QCOMPARE(m_fx->platform.opener->urls.first().toString(),
                 QString(opened).replace(u"<origin>"_s, m_fx->server.origin()));
    }
    // When no notice is expected, events are settled first so that a late one would still be
    // caught. An expected notice is waited for with QTRY.
    if (notice.isEmpty()) {
        m_fx->settle();
        QCOMPARE(noticeText(*m_fx), QString());
    } else {
        QTRY_COMPARE(noticeText(*m_fx), notice);
    }
    // Only the dashboard load reached the server; opening the link sends nothing to the service.
    QCOMPARE(m_fx->server.count(), 1); // opening asks nothing of the service
}

// ---- the second grid -------------------------------------------------------------------

void TestSchool::secondGrid_data()
{
    // Each row gives reply members, whether extraFigures() returns a grid at all, and the figures
    // it must hold, in order.
    QTest::addColumn<QJsonObject>("members");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QList<ExtraFigure>>("figures");

    // Whether members may be managed comes from a boolean "members" inside the "can" record.
    const QJsonObject members{{u"members"_s, true}};
    const QJsonObject noMembers{{u"members"_s, false}};
    // The staff figure shows clocked_in_today over total, as "21 / 24".
    const ExtraFigure staff{u"kpi-staff"_s,
                            QString(), // icons are checked to exist, not by name
                            sky,
                            u"21 / 24"_s,
                            u"Staff clocked in today"_s,
                            u"Server time"_s};
    // The alerts figure is green when there are 0 alerts and red when there are 1 or more.
    auto alerts = [](const QString &value, Tone tone) {
        return ExtraFigure{u"kpi-alerts"_s,
                           QString(),
                           tone,
                           value,
                           u"Lesson alerts to follow up"_s,
                           u"From curriculum monitoring"_s};
    };
    // The invitations figure has no note line.
    auto invites = [](const QString &value) {
        return ExtraFigure{
            u"kpi-invites"_s, QString(), violet, value, u"Invitations not yet accepted"_s,
            QString()};
    };

    // With no optional members and 0 invitations, extraFigures() returns nothing, so no grid is
    // shown.
    QTest::newRow("nothing optional, no invitations")
        << QJsonObject{{u"pending_invites"_s, 0}, {u"can"_s, members}} << false
        << QList<ExtraFigure>{};
    // Waiting invitations turn the grid on even when members cannot be managed, but the
    // invitations figure is left out, so the grid is empty.
    QTest::newRow("invitations waiting, may not manage members: empty grid")
        << QJsonObject{{u"pending_invites"_s, 5}, {u"can"_s, noMembers}} << true
        << QList<ExtraFigure>{};
    QTest::newRow("invitations waiting, may manage members")
        << QJsonObject{{u"pending_invites"_s, 5}, {u"can"_s, members}} << true
        << QList<ExtraFigure>{invites(u"5"_s)};
    QTest::newRow("one invitation") << QJsonObject{{u"pending_invites"_s, 1}, {u"can"_s, members}}
                                    << true << QList<ExtraFigure>{invites(u"1"_s)};
    // A count sent as the text "4" is read as the number 4.
    QTest::newRow("invitations as text")
        << QJsonObject{{u"pending_invites"_s, u"4"_s}, {u"can"_s, members}} << true
        << QList<ExtraFigure>{invites(u"4"_s)};
    // A negative count is treated like none, and the grid is not shown.
    QTest::newRow("negative invitations: no grid")
        << QJsonObject{{u"pending_invites"_s, -2}, {u"can"_s, members}} << false
        << QList<ExtraFigure>{};
    QTest::newRow("no alerts: green")
        << QJsonObject{{u"open_alerts"_s, 0}} << true << QList<ExtraFigure>{alerts(u"0"_s, green)};
    QTest::newRow("one alert: red")
        << QJsonObject{{u"open_alerts"_s, 1}} << true << QList<ExtraFigure>{alerts(u"1"_s, red)};
    QTest::newRow("three alerts: red")
        << QJsonObject{{u"open_alerts"_s, 3}} << true << QList<ExtraFigure>{alerts(u"3"_s, red)};
    QTest::newRow("alerts as text") << QJsonObject{{u"open_alerts"_s, u"2"_s}} << true
                                    << QList<ExtraFigure>{alerts(u"2"_s, red)};
    // Alerts that are null, non-numeric text or a fraction such as 2.5 are treated as absent, not
    // as 0.
    QTest::newRow("alerts null: absent")
        << QJsonObject{{u"open_alerts"_s, QJsonValue::Null}} << false << QList<ExtraFigure>{};
    QTest::newRow("alerts not a number: absent")
        << QJsonObject{{u"open_alerts"_s, u"many"_s}} << false << QList<ExtraFigure>{};
    QTest::newRow("alerts a fraction: absent")
        << QJsonObject{{u"open_alerts"_s, 2.5}} << false << QList<ExtraFigure>{};
    QTest::newRow("staff attendance")
        << QJsonObject{{u"staff_attendance"_s,
                        QJsonObject{{u"clocked_in_today"_s, 21}, {u"total"_s, 24}}}}
        << true << QList<ExtraFigure>{staff};
    // An empty staff record still shows the figure, with both counts read as 0: "0 / 0".
    QTest::newRow("staff attendance without figures")
        << QJsonObject{{u"staff_attendance"_s, QJsonObject{}}} << true
        << QList<ExtraFigure>{
               ExtraFigure{staff.name, QString(), sky, u"0 / 0"_s, staff.label, staff.note}};
    // A staff member that is not a record is treated as absent.
    QTest::newRow("staff attendance not a record: absent")
        << QJsonObject{{u"staff_attendance"_s, 21}} << false << QList<ExtraFigure>{};
    // The figures always appear in this order: staff, alerts, invitations.
    QTest::newRow("all three, in order")
        << QJsonObject{{u"staff_attendance"_s,
                        QJsonObject{{u"clocked_in_today"_s, 21}, {u"total"_s, 24}}},
                       {u"open_alerts"_s, 0},
                       {u"pending_invites"_s, 2},
                       {u"can"_s, members}}
        << true << QList<ExtraFigure>{staff, alerts(u"0"_s, green), invites(u"2"_s)};
    // Once alerts turn the grid on, members who may be managed also get the invitations figure, at
    // 0.
    QTest::newRow("alerts shown, no invitations, may manage members: invitations 0")
        << QJsonObject{{u"open_alerts"_s, 3}, {u"can"_s, members}} << true
        << QList<ExtraFigure>{alerts(u"3"_s, red), invites(u"0"_s)};
    // Only JSON true allows members; the string "true" does not. The grid is still shown because 5
    // invitations are waiting.
    QTest::newRow("members as text is not true")
        << QJsonObject{{u"pending_invites"_s, 5},
                       {u"can"_s, QJsonObject{{u"members"_s, u"true"_s}}}}
        << true << QList<ExtraFigure>{};
    // A "can" that is not a record is read as not allowing members.
    QTest::newRow("can not a record")
        << QJsonObject{{u"pending_invites"_s, 5}, {u"can"_s, true}} << true << QList<ExtraFigure>{};
}

void TestSchool::secondGrid()
{
    QFETCH(QJsonObject, members);
    QFETCH(bool, shown);
    QFETCH(QList<ExtraFigure>, figures);
    // An empty optional means no second grid; an empty list means a grid with no cards.
    const std::optional<QList<ExtraFigure>> got = extraFigures(members);
    QCOMPARE(got.has_value(), shown);
    if (!got)
        return;
    // Fields are compared one by one. The expected icon is left empty, so icons are only checked
    // to exist.
    QCOMPARE(got->size(), figures.size());
    for (qsizetype n = 0; n < figures.size(); ++n) {
        const ExtraFigure &a = (*got)[n];
        const ExtraFigure &e = figures[n];
        QCOMPARE(a.name, e.name);
        QCOMPARE(a.tone, e.tone);
        QCOMPARE(a.value, e.value);
        QCOMPARE(a.label, e.label);
        QCOMPARE(a.note, e.note);
        QVERIFY2(!Brand::icon(a.icon).isNull(), qPrintable(a.icon));
    }
}

void TestSchool::secondGridOnThePage()
{
    // The figures of approved() show as cards of the second grid, each with its note.
    showDashboard();
    // The second grid has its own name, so it is found apart from the main "kpi-grid".
    auto *grid = m_fx->find<KpiGrid>(u"kpi-grid-more"_s);
    QVERIFY(grid);
    QCOMPARE(grid->maxColumns(), 4);
    QStringList values;
    QStringList notes;
    // Each card is found by its figure name, so the test does not depend on layout order.
    for (const char *name : {"kpi-staff", "kpi-alerts", "kpi-invites"}) {
        auto *card = grid->findChild<KpiCard *>(QString::fromLatin1(name));
        QVERIFY2(card, name);
        values << card->findChild<FitLabel *>(u"kpi-value"_s)->text();
        const auto lines = card->findChildren<ElidedLabel *>(u"kpi-note"_s);
        // A figure without a note contributes an empty string, which keeps the three lists in
        // line.
        notes << (lines.isEmpty() ? QString() : lines.first()->text());
    }
    // These are the values from approved(): 21 of 24 staff in, 3 alerts and 2 invitations.
    QCOMPARE(values, (QStringList{u"21 / 24"_s, u"3"_s, u"2"_s}));
    QCOMPARE(notes, (QStringList{u"Server time"_s, u"From curriculum monitoring"_s, QString()}));
    // With 3 alerts, the red rule applies on the page as well.
    QCOMPARE(grid->findChild<KpiCard *>(u"kpi-alerts"_s)->tone(), red);
    QCOMPARE(m_fx->find<KpiGrid>(u"kpi-grid"_s)->maxColumns(), 4);

    // No grid at all when none of its figures is there.
    serve(approved({{u"staff_attendance"_s, QJsonValue::Null},
                    {u"open_alerts"_s, QJsonValue::Null},
                    {u"pending_invites"_s, 0}}));
    // A second page is loaded from the new reply, in which none of the second grid's figures are
    // present.
    showDashboard();
    QVERIFY(!m_fx->find(u"kpi-grid-more"_s));
    QVERIFY(m_fx->find(u"kpi-grid"_s));
}

// ---- charts ----------------------------------------------------------------------------

void TestSchool::chartsSideBySideOrStacked_data()
{
    // The window width decides whether the chart panels sit side by side.
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("sideBySide");
    // At 1280 the columns are at least 1000 px wide; at 990 they can be at most 926 px, so the
    // panels stack.
    QTest::newRow("wide") << 1280 << true;
    QTest::newRow("narrow") << 990 << false;
}

void TestSchool::chartsSideBySideOrStacked()
{
    QFETCH(int, windowWidth);
    QFETCH(bool, sideBySide);
    showDashboard({windowWidth, 900});
    auto *submissions = m_fx->find<BarChart>(u"chart-submissions"_s);
    auto *tests = m_fx->find<BarChart>(u"chart-tests"_s);
    auto *live = m_fx->find<BarChart>(u"chart-live"_s);
    // Submissions are drawn in blue's foreground and tests in violet's; live classes use a colour
    // that is not one of the tone pairs.
    QCOMPARE(submissions->color(), QColor(0xFF1D47B0));
    QCOMPARE(tests->color(), QColor(0xFF6B3B86));
    QCOMPARE(live->color(), QColor(0xFFE3121B));
    // The submissions chart fills its panel at 240 px; tests and live share the other panel at 120
    // px each.
    QCOMPARE(submissions->height(), 240);
    QCOMPARE(tests->height(), 120);
    QCOMPARE(live->height(), 120);
    QCOMPARE(submissions->suffix(), u" handed in"_s);
    QCOMPARE(tests->suffix(), u" tests"_s);
    QCOMPARE(live->suffix(), u" live classes"_s);
    // There is one point per day for the last 14 days; the first point is checked exactly as
    // served.
    QCOMPARE(submissions->points().size(), 14);
    QCOMPARE(submissions->points().first(), (ChartPoint{u"1"_s, 20, u"Day 1"_s}));
    // Live sits straight under tests: 120 px of chart plus a 14 px gap puts its top 134 px lower.
    QCOMPARE(live->mapTo(m_fx->window.get(), QPoint()).y() -
                 tests->mapTo(m_fx->window.get(), QPoint()).y(),
             120 + 14);

    auto *cols = m_fx->find<Cols>(u"charts"_s);
    // The charts row is always at least 64 px narrower than the window.
    QVERIFY(cols->width() <= windowWidth - 64);
    QCOMPARE(cols->sideBySide(), sideBySide);
    // Side by side exactly when the row is at least 1000 px wide. With the 990 window it is at
    // most 990 - 64 = 926 px, so the panels stack.
    QCOMPARE(cols->width() >= 1000, sideBySide);
    // Only direct children count, so panels nested deeper inside are not picked up.
    const QList<Panel *> panels = cols->findChildren<Panel *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 2);
    const QRect a = panels[0]->geometry();
    const QRect b = panels[1]->geometry();
    QCOMPARE(panelTitle(panels[0]), u"WORK HANDED IN"_s);
    QCOMPARE(panelSubtitle(panels[0]), u"Assignments handed in each day, the last 14 days."_s);
    QCOMPARE(panelTitle(panels[1]), u"TESTS AND LIVE CLASSES"_s);
    QCOMPARE(panelSubtitle(panels[1]), u"Tests taken and live classes held, the last 14 days."_s);
    if (sideBySide) {
        QCOMPARE(a.top(), b.top());
        // geometry().right() is inclusive, hence the -1; the gap between the panels is 16 px.
        QCOMPARE(b.left() - a.right() - 1, 16);
        // A 3 : 2 split means a*2 equals b*3, for example 600 and 400 both give 1200. Up to 5 px
        // of rounding is allowed.
        QVERIFY(qAbs(a.width() * 2 - b.width() * 3) <= 5); // 3 : 2
    } else {
        // When stacked, both panels take the full row width with a 16 px gap between them.
        QCOMPARE(a.width(), cols->width());
        QCOMPARE(b.width(), cols->width());
        QCOMPARE(b.top() - a.bottom() - 1, 16);
    }
    // The other rows follow the same rule with equal widths.
    auto *classes = m_fx->find(u"classes-panel"_s);
    auto *fees = m_fx->find(u"fees-panel"_s);
    // The classes and fees row follows the same switch. Side by side, the two panels get equal
    // widths, within 1 px.
    QCOMPARE(fees->y() == classes->y(), sideBySide);
    if (sideBySide)
        QVERIFY(qAbs(fees->width() - classes->width()) <= 1);
}

// ---- fees ------------------------------------------------------------------------------

void TestSchool::feeFigures_data()
{
    // Each row gives a fees record, the three display amounts, the fraction for the bar, and the
    // summary line.
    QTest::addColumn<QJsonObject>("fees");
    QTest::addColumn<QStringList>("figures"); // billed, collected, still owed
    QTest::addColumn<double>("fraction");
    QTest::addColumn<QString>("line");

    // The amounts feesRecord() sends, shown exactly as formatted by the service.
    const QStringList amounts{u"₦9,250,000"_s, u"₦8,093,750"_s, u"₦1,156,250"_s};
    // 87.5 percent gives a bar at 0.875, and the line repeats the percentage with the invoice
    // counts.
    QTest::newRow("part collected")
        << feesRecord() << amounts << 0.875
        << u"87.5% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    QTest::newRow("a whole percentage as sent")
        << feesRecord({{u"percent_collected"_s, 90}}) << amounts << 0.9
        << u"90% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    QTest::newRow("nothing collected")
        << feesRecord({{u"percent_collected"_s, 0}}) << amounts << 0.0
        << u"0% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    QTest::newRow("all collected")
        << feesRecord({{u"percent_collected"_s, 100}}) << amounts << 1.0
        << u"100% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    // Above 100 the bar stops at 1.0, while the line shows 104.2 as sent.
    QTest::newRow("above 100: the bar is full, the figure as sent")
        << feesRecord({{u"percent_collected"_s, 104.2}}) << amounts << 1.0
        << u"104.2% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    // Below 0 the bar stops at 0.0, while the line keeps "-3%".
    QTest::newRow("below 0: the bar is empty")
        << feesRecord({{u"percent_collected"_s, -3}}) << amounts << 0.0
        << u"-3% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    // A percentage sent as text is read as a number: "62.5" gives 0.625.
    QTest::newRow("percentage as text")
        << feesRecord({{u"percent_collected"_s, u"62.5"_s}}) << amounts << 0.625
        << u"62.5% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
    // A null or non-numeric percentage gives an empty bar, and the line changes to the no-invoices
    // sentence.
    QTest::newRow("no percentage") << feesRecord({{u"percent_collected"_s, QJsonValue::Null}})
                                   << amounts << 0.0 << u"No invoices yet this term."_s;
    QTest::newRow("percentage not a number") << feesRecord({{u"percent_collected"_s, u"most"_s}})
                                             << amounts << 0.0 << u"No invoices yet this term."_s;
    // Missing counts read as 0, and missing amounts show as empty figures.
    QTest::newRow("counts missing read as 0")
        << QJsonObject{{u"percent_collected"_s, 50}} << QStringList{QString(), QString(), QString()}
        << 0.5 << u"50% collected · 0 of 0 invoices paid in full · 0 overdue"_s;
    // Amounts are read only from records of the expected shape. Text, a plain number, or a record
    // with only a "value" member all show empty.
    QTest::newRow("amounts that are not records show empty")
        << feesRecord({{u"billed"_s, u"₦9,250,000"_s},
                       {u"paid"_s, 8093750},
                       {u"outstanding"_s, QJsonObject{{u"value"_s, 1}}}})
        << QStringList{QString(), QString(), QString()} << 0.875
        << u"87.5% collected · 31 of 50 invoices paid in full · 4 overdue"_s;
}

void TestSchool::feeFigures()
{
    QFETCH(QJsonObject, fees);
    QFETCH(QStringList, figures);
    QFETCH(double, fraction);
    QFETCH(QString, line);
    // Both pure functions are checked before the widget; the fraction is compared exactly.
    QCOMPARE(school::feesLine(fees), line);
    QCOMPARE(school::collectedFraction(fees), fraction);

    // The fees body is shown on its own, without the rest of the page.
    auto *body = new school::Fees(fees);
    m_fx->show(body, {600, 300});
    // The three figures, each with its object name, caption and colour: slate, green and orange
    // foregrounds, in order.
    const struct {
        const char *name;
        QString caption;
        QRgb color;
    } expected[] = {{"fee-billed", u"Billed"_s, 0xFF141B4D},
                    {"fee-paid", u"Collected"_s, 0xFF126245},
                    {"fee-outstanding", u"Still owed"_s, 0xFFB9400A}};
    for (int n = 0; n < 3; ++n) {
        auto *fig = body->findChild<school::Fig *>(QString::fromLatin1(expected[n].name));
        QVERIFY2(fig, expected[n].name);
        QCOMPARE(fig->caption(), expected[n].caption);
        QCOMPARE(fig->value(), figures[n]);
        QCOMPARE(fig->color(), QColor::fromRgba(expected[n].color));
    }
    // Three equal columns.
    auto *billed = body->findChild<QWidget *>(u"fee-billed"_s);
    auto *owed = body->findChild<QWidget *>(u"fee-outstanding"_s);
    // The three figure columns share the width, within 1 px.
    QVERIFY(qAbs(billed->width() - owed->width()) <= 1);
    auto *bar = body->findChild<MeterBar *>(u"fees-bar"_s);
    // The bar is 10 px high and always green's foreground, whatever the fraction.
    QCOMPARE(bar->height(), 10);
    QCOMPARE(bar->fraction(), fraction);
    QCOMPARE(bar->color(), QColor(0xFF126245));
    QCOMPARE(body->findChild<QLabel *>(u"fees-line"_s)->text(), line);
}

void TestSchool::feesOnThePage()
{
    // The second item of by_class is not a record and is skipped. The second class sends "paid" as
    // text, which shows empty, and has no "owing".
    serve(approved(
        {{u"fees"_s,
          feesRecord(
              {{u"by_class"_s, QJsonArray{QJsonObject{{u"class"_s, u"JSS 1 Gold"_s},
                                                      {u"paid"_s, amount(u"₦2,000,000"_s)},
                                                      {u"billed"_s, amount(u"₦2,500,000"_s)},
                                                      {u"owing"_s, 3}},
                                          u"not a record"_s,
                                          QJsonObject{{u"class"_s, u"JSS 2 Blue"_s},
                                                      {u"paid"_s, u"₦1"_s},
                                                      {u"billed"_s, amount(u"₦900,000"_s)}}}}})}}));
    showDashboard();
    auto *panel = m_fx->find(u"fees-panel"_s);
    QCOMPARE(panelTitle(panel), u"SCHOOL FEES"_s);
    QCOMPARE(panelSubtitle(panel), u"Term 1: how much has been collected?"_s);
    QStringList rows;
    // Class rows are read in layout order as name | amounts | owing.
    for (QWidget *row : panel->findChildren<QWidget *>(u"fees-class"_s)) {
        rows << row->findChild<ElidedLabel *>(u"fees-class-name"_s)->text() + u" | "_s +
                    row->findChild<QLabel *>(u"fees-class-amounts"_s)->text() + u" | "_s +
                    row->findChild<QLabel *>(u"fees-class-owing"_s)->text();
        auto *owing = row->findChild<QLabel *>(u"fees-class-owing"_s);
        // The owing column is a fixed 90 px, aligned right and flush with the row's right edge,
        // which is width - 1 because right() is inclusive.
        QCOMPARE(owing->width(), 90);
        QVERIFY(owing->alignment() & Qt::AlignRight);
        QCOMPARE(owing->geometry().right(), row->width() - 1);
    }
    // The empty paid amount leaves a leading space before "of", and the missing owing reads 0.
    QCOMPARE(rows, (QStringList{u"JSS 1 Gold | ₦2,000,000 of ₦2,500,000 | 3 owing"_s,
                                u"JSS 2 Blue |  of ₦900,000 | 0 owing"_s}));

    // No by_class lines for an empty list or one that is not a list.
    for (const QJsonValue &byClass : {QJsonValue(QJsonArray{}), QJsonValue(u"none"_s)}) {
        // An empty list and a string both give no class rows, but the summary line stays.
        serve(approved({{u"fees"_s, feesRecord({{u"by_class"_s, byClass}})}}));
        showDashboard();
        QVERIFY(m_fx->find(u"fees-line"_s));
        QVERIFY(!m_fx->find(u"fees-class"_s));
    }
}

void TestSchool::feesAbsent()
{
    // Without fees the classes panel has the row to itself, at full width.
    for (const QJsonValue &fees : {QJsonValue(QJsonValue::Null), QJsonValue(u"n/a"_s)}) {
        // Fees that are null or text remove the fees panel completely.
        serve(approved({{u"fees"_s, fees}}));
        showDashboard();
        QVERIFY(!m_fx->find(u"fees-panel"_s));
        auto *classes = m_fx->find(u"classes-panel"_s);
        // The classes panel then fills the whole row, as wide as the charts row.
        QCOMPARE(classes->width(), m_fx->find<Cols>(u"charts"_s)->width());
    }
}

// ---- classes ---------------------------------------------------------------------------

void TestSchool::classMeters_data()
{
    // Each row gives the classes sent and the label, figure and bar fraction expected for each
    // meter.
    QTest::addColumn<QJsonArray>("classes");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("figures");
    QTest::addColumn<QList<qreal>>("fractions");

    // Leaving out the teacher leaves out the class_teacher member entirely.
    auto sized = [](const QString &name, const QJsonValue &students,
                    const QJsonValue &teacher = QJsonValue::Undefined) {
        QJsonObject o{{u"name"_s, name}, {u"students"_s, students}};
        if (!teacher.isUndefined())
            o.insert(u"class_teacher"_s, teacher);
        return o;
    };
    // The fullest class sets the scale, here 30: 12/30 = 0.4, 30/30 = 1.0 and 0/30 = 0.0. A
    // teacher is joined to the name by a spaced dot.
    QTest::newRow("12, 30 and 0 of 30")
        << QJsonArray{sized(u"A"_s, 12, u"Mrs Ade"_s), sized(u"B"_s, 30), sized(u"C"_s, 0)}
        << QStringList{u"A  ·  Mrs Ade"_s, u"B"_s, u"C"_s} << QStringList{u"12"_s, u"30"_s, u"0"_s}
        << QList<qreal>{0.4, 1.0, 0.0};
    // The scale is never below 1, so all-empty classes give 0/1 = 0 instead of a division by zero.
    QTest::newRow("every class empty: the maximum is at least 1")
        << QJsonArray{sized(u"A"_s, 0), sized(u"B"_s, 0)} << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"0"_s, u"0"_s} << QList<qreal>{0.0, 0.0};
    QTest::newRow("a single class fills its meter")
        << QJsonArray{sized(u"A"_s, 1)} << QStringList{u"A"_s} << QStringList{u"1"_s}
        << QList<qreal>{1.0};
    // A size below zero is shown as sent, its bar is clamped to empty, and 10 sets the scale.
    QTest::newRow("a size below zero shows as sent, the bar empty")
        << QJsonArray{sized(u"A"_s, -5), sized(u"B"_s, 10)} << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"-5"_s, u"10"_s} << QList<qreal>{0.0, 1.0};
    // "20" is read as 20 and sets the scale, so B gets 10/20 = 0.5; "many" reads as 0.
    QTest::newRow("size as text; mistyped size reads 0")
        << QJsonArray{sized(u"A"_s, u"20"_s), sized(u"B"_s, 10), sized(u"C"_s, u"many"_s)}
        << QStringList{u"A"_s, u"B"_s, u"C"_s} << QStringList{u"20"_s, u"10"_s, u"0"_s}
        << QList<qreal>{1.0, 0.5, 0.0};
    // 1500 is grouped and 150000 is shortened; the bar for 1500 is 1500/150000 = 0.01.
    QTest::newRow("large class compacted")
        << QJsonArray{sized(u"A"_s, 1500), sized(u"B"_s, 150000)} << QStringList{u"A"_s, u"B"_s}
        << QStringList{u"1,500"_s, u"150K"_s} << QList<qreal>{0.01, 1.0};
    // An empty teacher name adds no dot.
    QTest::newRow("empty teacher: no dot")
        << QJsonArray{sized(u"A"_s, 5, u""_s)} << QStringList{u"A"_s} << QStringList{u"5"_s}
        << QList<qreal>{1.0};
}

void TestSchool::classMeters()
{
    QFETCH(QJsonArray, classes);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, figures);
    QFETCH(QList<qreal>, fractions);
    // The reply holds nothing but the classes.
    serve({{u"classes"_s, classes}}); // nothing else: only the meters count here
    showDashboard();
    auto *panel = m_fx->find(u"classes-panel"_s);
    QCOMPARE(panelTitle(panel), u"CLASSES"_s);
    QCOMPARE(panelSubtitle(panel), u"Students in each class this session."_s);
    // Meters are read in layout order; every bar must use violet's foreground.
    const QList<MeterRow *> meters = panel->findChildren<MeterRow *>(u"class-meter"_s);
    QStringList shownLabels;
    QStringList shownFigures;
    QList<qreal> shownFractions;
    for (MeterRow *meter : meters) {
        shownLabels << meter->findChild<ElidedLabel *>(u"meter-label"_s)->text();
        shownFigures << meter->figure();
        shownFractions << meter->fraction();
        QCOMPARE(meter->findChild<MeterBar *>()->color(), QColor(0xFF6B3B86));
    }
    QCOMPARE(shownLabels, labels);
    QCOMPARE(shownFigures, figures);
    QCOMPARE(shownFractions.size(), fractions.size());
    for (qsizetype n = 0; n < fractions.size(); ++n)
        QVERIFY2(qFuzzyCompare(1 + shownFractions[n], 1 + fractions[n]), qPrintable(labels[n]));
}

void TestSchool::emptySections()
{
    // Absent, null or mistyped lists all read as empty and show their notes.
    QJsonObject absent = approved();
    // The first reply removes all four lists entirely.
    for (const QString &key : {u"classes"_s, u"live"_s, u"recent"_s, u"activity"_s})
        absent.remove(key);
    // Three ways to send no data: members missing, members null or empty, and members of the wrong
    // type, including chart series that are not lists.
    const QList<QJsonObject> replies{
        absent,
        approved({{u"classes"_s, QJsonValue::Null},
                  {u"live"_s, QJsonArray{}},
                  {u"recent"_s, QJsonValue::Null},
                  {u"activity"_s, QJsonValue::Null}}),
        approved({{u"classes"_s, u"none"_s},
                  {u"live"_s, 0},
                  {u"recent"_s, QJsonObject{}},
                  {u"activity"_s, QJsonObject{{u"submissions"_s, u"x"_s},
                                              {u"tests"_s, QJsonArray{}},
                                              {u"live"_s, QJsonValue::Null}}}}),
    };
    // Each reply is loaded on a fresh page, and every panel must show its own empty note.
    for (const QJsonObject &reply : replies) {
        serve(reply);
        showDashboard();
        QCOMPARE(emptyTexts(m_fx->find(u"classes-panel"_s)),
                 QStringList{u"No classes yet. Add classes on the website."_s});
        QCOMPARE(emptyTexts(m_fx->find(u"live-panel"_s)),
                 QStringList{u"No live classes booked."_s});
        QCOMPARE(emptyTexts(m_fx->find(u"recent-panel"_s)), QStringList{u"Nothing yet."_s});
        // All three charts end up with no points, so each draws BarChart's shared empty text.
        for (const char *chart : {"chart-submissions", "chart-tests", "chart-live"})
            QVERIFY(m_fx->find<BarChart>(QString::fromLatin1(chart))->points().isEmpty());
        // The empty text is a static member, the same for every chart.
        QCOMPARE(BarChart::emptyText, u"No data for this period."_s);
        QVERIFY(m_fx->find(u"live-panel"_s)->findChildren<LiveTile *>().isEmpty());
        QVERIFY(m_fx->find(u"recent-panel"_s)->findChildren<ListRow *>().isEmpty());
    }
}

void TestSchool::recentActivity()
{
    showDashboard();
    auto *panel = m_fx->find(u"recent-panel"_s);
    QCOMPARE(panelTitle(panel), u"RECENT ACTIVITY"_s);
    QStringList rows;
    // Rows come from approved() in the order served, read as title | subtitle | when.
    for (ListRow *row : panel->findChildren<ListRow *>(u"recent-row"_s)) {
        rows << row->title() + u" | "_s + row->subtitle() + u" | "_s +
                    row->findChild<QLabel *>(u"recent-when"_s)->text();
        // Recent rows do not open anything and use the dense row layout.
        QVERIFY(!row->isClickable());
        QVERIFY(row->isDense());
    }
    QCOMPARE(rows, (QStringList{u"Ada handed in Plant cells | Ada Okafor | 2 hours ago"_s,
                                u"Term 1 invoices sent | System | 1 day ago"_s}));
    // The live class of the reply is a LiveTile of its own.
    const QList<LiveTile *> tiles = m_fx->find(u"live-panel"_s)->findChildren<LiveTile *>();
    QCOMPARE(tiles.size(), 1);
    // The tile keeps the live class's id in the "liveId" property.
    QCOMPARE(tiles.first()->property("liveId").toLongLong(), 42);
    QCOMPARE(panelTitle(m_fx->find(u"live-panel"_s)), u"UPCOMING LIVE CLASSES"_s);
}

// ---- loading ---------------------------------------------------------------------------

void TestSchool::pullToRefreshReloads()
{
    // The first load on its own is one request.
    showDashboard();
    QCOMPARE(m_fx->server.count(), 1);
    // The next reply renames the school and sends no session or term.
    serve(approved({{u"school"_s, QJsonObject{{u"name"_s, u"Greenfield College"_s}}}}));
    auto *body = m_fx->window->findChild<DashBody *>();
    // The refresh makes a second request. The page rebuilds from its reply, so the new subtitle is
    // waited for with QTRY.
    await(body->page()->refresh());
    QCOMPARE(m_fx->server.count(), 2);
    // With no session or term, the subtitle has no parentheses, as in the "neither" row of
    // subtitle_data.
    QTRY_COMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(),
                 u"Here's how Greenfield College is doing."_s);
}

void TestSchool::failedLoadShowsErrorPanel()
{
    // A 403 whose body carries an error message; the loader must show that message as its error.
    m_reply->answer(
        403, R"({"error":{"code":"forbidden","message":"Greenfield Academy is suspended."}})");
    auto *page = new SchoolDashboardPage(m_fx->session, u"greenfield"_s);
    m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::failed);
    QCOMPARE(page->loader()->errorMessage(), u"Greenfield Academy is suspended."_s);
    // Once the reply is good again, Retry reloads the page and the loader reaches ready.
    serve(approved());
    QTest::mouseClick(m_fx->find(u"retry"_s), Qt::LeftButton);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);

    // A slug that cannot be a path segment fails before anything is sent.
    const int before = m_fx->server.count();
    // ".." cannot be a path segment, so the loader fails without the server seeing a request.
    auto *bad = new SchoolDashboardPage(m_fx->session, u".."_s);
    m_fx->show(bad);
    QTRY_COMPARE(bad->loader()->state(), Loader::State::failed);
    QCOMPARE(m_fx->server.count(), before);
}

void TestSchool::closedWhileLoading()
{
    // Closing the gate holds requests at the server, leaving the load in flight.
    m_fx->server.gate.close();
    m_fx->show(new SchoolDashboardPage(m_fx->session, u"greenfield"_s));
    // Waits until exactly one request is held, so the close below really happens mid-load.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // The page is closed while its request is still unanswered.
    m_fx->closePage();
    m_fx->server.gate.open();
    // After the gate opens, the answer arrives for a page that is gone; the API must end with
    // nothing in flight.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    // Settling lets any late handling of that answer run while the test is still going.
    m_fx->settle();
}

// ---- the demo accounts -----------------------------------------------------------------

void TestSchool::demoAccountsLand_data()
{
    // Each demo account is paired with whether its school is under review.
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("pending");
    QTest::newRow("school owner who teaches") << u"grace@demo.korvid.test"_s << false;
    QTest::newRow("school under review") << u"kunle@demo.korvid.test"_s << true;
}

// Signs in to the stand-in service and builds the signed-in frame with the real table of
// pages: the account's home is its school's dashboard, filled from the service.
void TestSchool::demoAccountsLand()
{
    QFETCH(QString, email);
    QFETCH(bool, pending);
    // The demo service is used with the real clock. That is why only ", Grace" is checked in the
    // title and not the greeting.
    clock::setNow(std::nullopt);
    // Signs in and builds the signed-in frame against the demo service.
    DemoFrame demo(*m_fx, email);
    // The test is skipped, not failed, when the demo service is not running.
    if (!demo.running())
        QSKIP(qPrintable(demo.problem()));
    QVERIFY(demo.signedIn());
    // The dashboard is the account's home, so it appears without any navigation.
    QTRY_VERIFY(m_fx->window->findChild<SchoolDashboardPage *>());
    auto *page = m_fx->window->findChild<SchoolDashboardPage *>();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    if (pending) {
        QVERIFY(m_fx->find(u"pending-panel"_s));
        QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Sunrise Montessori School"_s);
        QVERIFY(
            m_fx->find<QLabel>(u"dash-subtitle"_s)->text().startsWith(u"Your application is "_s));
        QVERIFY(!m_fx->find(u"kpi-grid"_s));
    } else {
        QVERIFY(m_fx->find<QLabel>(u"dash-title"_s)->text().endsWith(u", Grace"_s));
        QVERIFY(m_fx->find<QLabel>(u"dash-subtitle"_s)
                    ->text()
                    .startsWith(u"Here's how Greenfield Academy is doing"_s));
        // The main grid must hold at least 4 cards named "kpi-card".
        QVERIFY(m_fx->find(u"kpi-grid"_s)->findChildren<KpiCard *>(u"kpi-card"_s).size() >= 4);
        QVERIFY(m_fx->find(u"kpi-grid-more"_s));
        QVERIFY(m_fx->find(u"fees-panel"_s));
        QVERIFY(!m_fx->findAll(u"class-meter"_s).isEmpty());
        // The submissions chart covers 14 days here as well.
        QCOMPARE(m_fx->find<BarChart>(u"chart-submissions"_s)->points().size(), 14);

        // The web button lands on a page the service answers.
        QTest::mouseClick(m_fx->find(u"manage-web"_s), Qt::LeftButton);
        QCOMPARE(m_fx->platform.opener->urls.size(), 1);
        const QUrl opened = m_fx->platform.opener->urls.first();
        // The opened URL must be on the demo service's origin, and the service must answer it with
        // 200.
        QVERIFY(opened.toString().startsWith(demo.origin()));
        QCOMPARE(DemoFrame::statusOf(opened), 200);
    }
}

// Creates the application, runs every private slot of TestSchool in declaration order, and returns
// the result.
QTEST_MAIN(TestSchool)
#include "tst_school.moc"
