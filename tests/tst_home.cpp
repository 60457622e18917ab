// The home dashboard against a loopback server: the counting rules (work due soon, live classes
// today), the layouts of a learner, a guardian, both and a brand-new account, every card and
// panel with the page it leads to, the pages opened on top and the reload after a missed class
// is explained, pull-to-refresh with the session's refresh; then a learner explaining a missed
// class from home against the stand-in service.
#include "brand.h"
#include "clock.h"
#include "json_kit.h"
#include "screen_fixture.h"
#include "screens/calendar.h"
#include "screens/children.h"
#include "screens/home.h"
#include "screens/live.h"
#include "screens/shell/shell_state.h"
#include "settings.h"
#include "standin_process.h"
#include "tst_learning_kit.h"
#include "ui/blocks.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "ui/pill.h"
#include "widgets/dash.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>
#include <mutex>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

// Wednesday 15 January 2025, 10:00 local time.
const QDateTime fixedNow(QDate(2025, 1, 15), QTime(10, 0));

// ISO text of the fixed clock moved by the given seconds; negative values lie in the past, so
// at(-24 * 3600) is one day before the fixed now.
QString at(qint64 secondsFromNow)
{
    return fixedNow.addSecs(secondsFromNow).toString(Qt::ISODate);
}

// Builds an array by calling make with 0 to n - 1; n of zero or less gives an empty array.
QJsonArray records(int n, const std::function<QJsonObject(int)> &make)
{
    QJsonArray out;
    for (int k = 0; k < n; ++k)
        out.append(make(k));
    return out;
}

// A scheduled 45-minute live class with the given id and start.
QJsonObject liveClass(int id, const QString &startsAt)
{
    return {{u"id"_s, id},
            {u"school_slug"_s, u"greenfield"_s},
            {u"title"_s, u"Live %1"_s.arg(id)},
            {u"starts_at"_s, startsAt},
            {u"duration_minutes"_s, 45},
            {u"class"_s, u"JSS 3 Gold"_s},
            {u"status"_s, u"scheduled"_s}};
}

// The learner's share of the home body. The first and third enrolments are the same class, so the
// classes card counts 3 while the subtitle names two. Of the three due records, one is a day past,
// one is three days ahead and one has no deadline, so the work card shows 3 with 1 due soon. Of
// the seven live classes only the first starts on the fixed day, giving 7 with 1 today.
QJsonObject learnerPart()
{
    return {
        {u"enrolments"_s,
         QJsonArray{
             QJsonObject{{u"class"_s, u"JSS 3 Gold"_s}, {u"school"_s, u"Greenfield Academy"_s}},
             QJsonObject{{u"class"_s, u"Saturday Maths Club"_s},
                         {u"school"_s, u"Crestview College"_s}},
             QJsonObject{{u"class"_s, u"JSS 3 Gold"_s}, {u"school"_s, u"Greenfield Academy"_s}}}},
        {u"due"_s, QJsonArray{QJsonObject{{u"title"_s, u"Plant cells"_s},
                                          {u"class"_s, u"JSS 3 Gold"_s},
                                          {u"due_at"_s, at(-24 * 3600)},
                                          {u"school_slug"_s, u"greenfield"_s}},
                              QJsonObject{{u"title"_s, u"Fractions"_s},
                                          {u"class"_s, u"Saturday Maths Club"_s},
                                          {u"due_at"_s, at(3 * 24 * 3600)},
                                          {u"school_slug"_s, u"crestview"_s}},
                              QJsonObject{{u"title"_s, u"Reading log"_s},
                                          {u"class"_s, u"JSS 3 Gold"_s},
                                          {u"school_slug"_s, u"greenfield"_s}}}},
        {u"live"_s, records(7,
                            [](int k) {
                                // The first tonight at 23:30, the others on later days.
                                return liveClass(k + 1, k == 0 ? u"2025-01-15T23:30:00"_s
                                                               : at((k + 1) * 24 * 3600));
                            })},
    };
}

// The second child has an empty name and no class year, which the children test expects as a "?"
// avatar and a subtitle of the level alone.
QJsonObject guardianPart()
{
    return {
        {u"children"_s,
         QJsonArray{QJsonObject{{u"id"_s, 11},
                                {u"name"_s, u"Tomi Okafor"_s},
                                {u"level"_s, u"Primary"_s},
                                {u"class_year"_s, u"Primary 4"_s}},
                    QJsonObject{{u"id"_s, 12}, {u"name"_s, u""_s}, {u"level"_s, u"Secondary"_s}}}}};
}

// The unread count of 4 is given here as a number, apart from the notifications list, which holds
// one unread and one read alert (the read one with an empty body). With missed true, two missed
// classes are added; only the first has a reply-by time.
QJsonObject commonPart(bool missed)
{
    QJsonObject out{
        {u"user"_s, QJsonObject{{u"name"_s, u"Ada Okafor"_s}, {u"unread_notifications"_s, 4}}},
        {u"notifications"_s, QJsonArray{QJsonObject{{u"title"_s, u"New mark"_s},
                                                    {u"body"_s, u"Your work was marked."_s},
                                                    {u"read"_s, false},
                                                    {u"created_at"_s, at(-2 * 3600)}},
                                        QJsonObject{{u"title"_s, u"Welcome"_s},
                                                    {u"body"_s, u""_s},
                                                    {u"read"_s, true},
                                                    {u"created_at"_s, at(-3 * 24 * 3600)}}}}};
    if (missed) {
        out.insert(u"missed_classes"_s,
                   QJsonArray{QJsonObject{{u"id"_s, 5},
                                          {u"class_title"_s, u"Mathematics"_s},
                                          {u"missed_at"_s, u"2025-01-14T09:00:00"_s},
                                          {u"reply_by"_s, u"2025-01-21T17:00:00"_s}},
                              QJsonObject{{u"id"_s, 6},
                                          {u"class_title"_s, u"Biology"_s},
                                          {u"missed_at"_s, u"2025-01-13T11:00:00"_s}}});
    }
    return out;
}

// Top-level keys of later parts replace those of earlier ones whole, with no deep merge; layouts
// relies on this when adding learner or guardian parts to the common part.
QJsonObject merged(std::initializer_list<QJsonObject> parts)
{
    QJsonObject out;
    for (const QJsonObject &part : parts) {
        for (auto it = part.begin(); it != part.end(); ++it)
            out.insert(it.key(), it.value());
    }
    return out;
}

} // namespace

// init fixes the clock, builds a fresh fixture and shell state, and registers the loopback routes;
// most tests then set m_home, call showHome, wait for the loader to be ready and inspect the
// widgets by object name, and cleanup puts the real clock back.
class TestHome : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void countingRules_data();
    void countingRules();
    void layouts_data();
    void layouts();
    void learnerCards();
    void cardsLeadOn();
    void missedClasses();
    void workAndLive();
    void columns();
    void children();
    void alerts();
    void missingMembers();
    void pullToRefresh();
    void closedWhileLoading();
    void gallery();

    void explainMissedClassOnTheStandin();

private:
    HomePage *showHome(QSize size = {1280, 820});
    QStringList cardNames() const;
    QString cardText(const QString &card, const QString &part) const;

    std::unique_ptr<ScreenFixture> m_fx;
    std::unique_ptr<ShellState> m_state;
    // The route handlers run on the server's threads and read m_home and m_meStatus under this
    // lock.
    std::mutex m_mutex;
    // Body served by /api/v1/home; tests change it and then reload or reopen the page.
    QByteArray m_home;
    // Status for /api/v1/me; any value other than 200 gives an error answer.
    int m_meStatus = 200;
};

void TestHome::init()
{
    // A fixed mid-morning clock, so greetings and relative times such as "Due 1 day ago" do not
    // change from run to run.
    clock::setNow(fixedNow);
    m_fx = std::make_unique<ScreenFixture>(Account::learnerGuardian);
    m_state = std::make_unique<ShellState>(m_fx->session);
    // By default every part is present, including missed classes.
    m_home = compact(merged({learnerPart(), guardianPart(), commonPart(true)}));
    m_meStatus = 200;
    auto &http = m_fx->server.http();
    http.Get("/api/v1/home",
             [this, gate = &m_fx->server.gate](const httplib::Request &, httplib::Response &res) {
                 // Passes through the server's gate first, so closedWhileLoading can hold a home
                 // request by closing the gate.
                 gate->pass();
                 std::lock_guard lock(m_mutex);
                 FakeServer::data(res, m_home);
             });
    http.Get("/api/v1/me", [this](const httplib::Request &, httplib::Response &res) {
        std::lock_guard lock(m_mutex);
        if (m_meStatus == 200)
            FakeServer::data(res, compact(accountRecord(Account::learnerGuardian)));
        else
            FakeServer::error(res, m_meStatus, u"down"_s, u"Not now."_s);
    });
    // Id 5 is the first missed class in commonPart, which missedClasses opens.
    http.Get("/api/v1/absences/5", [](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, R"({"class_title":"Mathematics","open":true,"reasons":{}})");
    });
    // Any child id answers with the same record; children checks that id 11 was asked for.
    http.Get(R"(/api/v1/children/(\d+))", [](const httplib::Request &, httplib::Response &res) {
        FakeServer::data(res, R"({"name":"Tomi Okafor"})");
    });
}

void TestHome::cleanup()
{
    m_fx.reset();
    m_state.reset();
    // Back to the real clock, so later test functions are not pinned to the fixed time.
    clock::setNow(std::nullopt);
}

HomePage *TestHome::showHome(QSize size)
{
    // A new page for each call, shown in the fixture's window at the given size.
    auto *page = new HomePage(m_fx->session, *m_state);
    m_fx->show(page, size);
    return page;
}

QStringList TestHome::cardNames() const
{
    QStringList out;
    for (auto *card : m_fx->find(u"home-kpis"_s)->findChildren<KpiCard *>())
        out << card->objectName().mid(4);
    return out;
}

QString TestHome::cardText(const QString &card, const QString &part) const
{
    QWidget *w = m_fx->find(u"kpi:"_s + card);
    // A readable marker, so a missing card fails the comparison with a clear value instead of
    // dereferencing null.
    if (!w)
        return u"(no card)"_s;
    if (part == u"kpi-value"_s)
        return w->findChild<FitLabel *>(part)->text();
    QStringList texts;
    // Every label of that name is joined with " | "; with none the result is empty, which compares
    // equal to the QString() notes in learnerCards.
    for (auto *label : w->findChildren<ElidedLabel *>(part))
        texts << label->text();
    return texts.join(u" | "_s);
}

// ---- rules -------------------------------------------------------------------------------

void TestHome::countingRules_data()
{
    // Work due soon: a deadline less than 48 whole hours ahead, or already past. Live classes
    // today: a start on today's date.
    QTest::addColumn<QString>("member"); // "due_at" (dueSoon) or "starts_at" (liveToday)
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<bool>("counted");
    const QString due = u"due_at"_s;
    const QString live = u"starts_at"_s;
    QTest::newRow("due in 47 h 59 min") << due << QJsonValue(at(48 * 3600 - 60)) << true;
    // The boundary itself is not counted: the deadline must be strictly less than 48 hours ahead.
    QTest::newRow("due in exactly 48 h") << due << QJsonValue(at(48 * 3600)) << false;
    QTest::newRow("due in 48 h 30 min") << due << QJsonValue(at(48 * 3600 + 1800)) << false;
    QTest::newRow("due 24 h ago exactly") << due << QJsonValue(at(-24 * 3600)) << true;
    QTest::newRow("due a year ago") << due << QJsonValue(at(-365 * 24 * 3600)) << true;
    QTest::newRow("due now") << due << QJsonValue(at(0)) << true;
    // An undefined value means the record gets no due_at member at all (see countingRules), unlike
    // the explicit null in the next row.
    QTest::newRow("no deadline") << due << QJsonValue() << false;
    QTest::newRow("deadline null") << due << QJsonValue(QJsonValue::Null) << false;
    QTest::newRow("deadline that does not parse") << due << QJsonValue(u"next week"_s) << false;
    QTest::newRow("live at 23:30 tonight") << live << QJsonValue(u"2025-01-15T23:30:00"_s) << true;
    QTest::newRow("live at 00:00 today") << live << QJsonValue(u"2025-01-15T00:00:00"_s) << true;
    QTest::newRow("live at 00:30 tomorrow")
        << live << QJsonValue(u"2025-01-16T00:30:00"_s) << false;
    QTest::newRow("live at 23:59 yesterday")
        << live << QJsonValue(u"2025-01-14T23:59:00"_s) << false;
    // Same month, day and hour a year later: the whole date must match today's, not only the day.
    QTest::newRow("live on the same day a year on")
        << live << QJsonValue(u"2026-01-15T10:00:00"_s) << false;
    QTest::newRow("live without a start") << live << QJsonValue() << false;
    QTest::newRow("live start that does not parse") << live << QJsonValue(u"tonight"_s) << false;
}

void TestHome::countingRules()
{
    QFETCH(QString, member);
    QFETCH(QJsonValue, value);
    QFETCH(bool, counted);
    QJsonObject record{{u"title"_s, u"x"_s}};
    // Keeps "member missing" apart from "member null".
    if (!value.isUndefined())
        record.insert(member, value);
    // Each rule gets a one-record list, so the count can only be 0 or 1.
    const int count = member == u"due_at"_s ? dueSoon({record}) : liveToday({record});
    QCOMPARE(count, counted ? 1 : 0);
}

// ---- layouts -----------------------------------------------------------------------------

void TestHome::layouts_data()
{
    QTest::addColumn<bool>("learner");
    QTest::addColumn<bool>("guardian");
    QTest::addColumn<QStringList>("cards");
    QTest::addColumn<QStringList>("panels"); // top to bottom
    QTest::addColumn<QString>("subtitle");
    // The subtitle lists each class once, though learnerPart has three enrolments with a
    // duplicate.
    const QString enrolled = u"JSS 3 Gold · Greenfield Academy   Saturday Maths Club · "
                             "Crestview College"_s;
    QTest::newRow("learner") << true << false
                             << QStringList{u"work"_s, u"live"_s, u"classes"_s, u"missed"_s,
                                            u"alerts"_s}
                             << QStringList{u"home-missed"_s, u"home-work"_s, u"home-alerts"_s}
                             << enrolled;
    QTest::newRow("guardian") << false << true
                              << QStringList{u"missed"_s, u"children"_s, u"alerts"_s}
                              << QStringList{u"home-missed"_s, u"home-children"_s, u"home-alerts"_s}
                              << u"Here is how your children are doing."_s;
    QTest::newRow("learner and guardian")
        << true << true
        << QStringList{u"work"_s, u"live"_s, u"classes"_s, u"missed"_s, u"children"_s, u"alerts"_s}
        << QStringList{u"home-missed"_s, u"home-work"_s, u"home-children"_s, u"home-alerts"_s}
        << enrolled;
    // With no learner or guardian part the page falls back to the missed and alerts cards and the
    // getting-started panel.
    QTest::newRow("brand new") << false << false << QStringList{u"missed"_s, u"alerts"_s}
                               << QStringList{u"home-start"_s, u"home-alerts"_s}
                               << u"Welcome to KORVID."_s;
}

void TestHome::layouts()
{
    QFETCH(bool, learner);
    QFETCH(bool, guardian);
    QFETCH(QStringList, cards);
    QFETCH(QStringList, panels);
    QFETCH(QString, subtitle);
    // Everyone but the brand-new account has classes to explain.
    QJsonObject data = commonPart(learner || guardian);
    if (learner)
        data = merged({data, learnerPart()});
    if (guardian)
        data = merged({data, guardianPart()});
    m_home = compact(data);
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(cardNames(), cards);
    // The greeting follows the fixed mid-morning clock and uses only the first word of the user's
    // name.
    QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Good morning, Ada"_s);
    QCOMPARE(m_fx->find<QLabel>(u"dash-subtitle"_s)->text(), subtitle);

    // Every panel that might appear, in the order they are expected from top to bottom.
    const QStringList all{u"home-missed"_s,   u"home-work"_s,  u"home-live"_s,
                          u"home-children"_s, u"home-start"_s, u"home-alerts"_s};
    QStringList shown;
    QList<int> tops;
    for (const QString &name : all) {
        if (QWidget *panel = m_fx->find(name)) {
            // The live panel shares a row with the work panel, so it is left out of the order
            // check.
            if (name == u"home-live"_s) {
                // Beside the work due, never without it.
                QVERIFY(m_fx->find(u"home-work"_s));
                continue;
            }
            shown << name;
            // Tops in window coordinates, so panels in different parents can be compared.
            tops << panel->mapTo(m_fx->window.get(), QPoint(0, 0)).y();
        }
    }
    QCOMPARE(shown, panels);
    // Equal tops pass, since std::is_sorted accepts ties.
    QVERIFY(std::is_sorted(tops.cbegin(), tops.cend()));
    if (!learner && !guardian) {
        // No missed classes: green, "All explained".
        auto *card = m_fx->find<KpiCard>(u"kpi:missed"_s);
        QCOMPARE(card->tone(), Tone::green);
        QCOMPARE(cardText(u"missed"_s, u"kpi-value"_s), u"0"_s);
        QCOMPARE(cardText(u"missed"_s, u"kpi-note"_s), u"All explained"_s);
        QCOMPARE(m_fx->find(u"home-start"_s)->findChild<QLabel *>(u"panel-title"_s)->text(),
                 u"GETTING STARTED"_s);
        QStringList texts;
        for (auto *label : m_fx->find(u"home-start"_s)->findChildren<QLabel *>())
            texts << label->text();
        QVERIFY2(texts.contains(u"When a school adds you to a class, your classes, work and tests "
                                "will show here. Parents can add a child on 127.0.0.1."_s),
                 qPrintable(texts.join(u" | "_s)));
    }
}

void TestHome::learnerCards()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    struct Card {
        QString name, value, label, note;
        Tone tone;
        bool clickable;
    };
    // Values follow from the default body: work 3 of which 1 is soon; live 7 with 1 today; classes
    // 3 with the duplicate enrolment kept, noted with the first school; missed 2; children 2;
    // alerts 4 taken from unread_notifications, not from the one unread entry in the list. The
    // classes and missed cards are the only ones not clickable.
    const QList<Card> expected{
        {u"work"_s, u"3"_s, u"Work due"_s, u"1 due in the next 2 days"_s, Tone::amber, true},
        {u"live"_s, u"7"_s, u"Live classes coming up"_s, u"1 today"_s, Tone::red, true},
        {u"classes"_s, u"3"_s, u"Classes"_s, u"Greenfield Academy"_s, Tone::violet, false},
        {u"missed"_s, u"2"_s, u"Missed classes to explain"_s,
         u"Give a reason before the deadline"_s, Tone::orange, false},
        {u"children"_s, u"2"_s, u"Children"_s, QString(), Tone::green, true},
        {u"alerts"_s, u"4"_s, u"Unread alerts"_s, QString(), Tone::blue, true},
    };
    for (const Card &card : expected) {
        QCOMPARE(cardText(card.name, u"kpi-value"_s), card.value);
        QCOMPARE(cardText(card.name, u"kpi-label"_s), card.label);
        QCOMPARE(cardText(card.name, u"kpi-note"_s), card.note);
        auto *widget = m_fx->find<KpiCard>(u"kpi:"_s + card.name);
        QVERIFY2(widget->tone() == card.tone, qPrintable(card.name));
        QCOMPARE(widget->clickable(), card.clickable);
    }
    // The grid allows at most five columns although six cards are shown.
    QCOMPARE(m_fx->find<KpiGrid>(u"home-kpis"_s)->maxColumns(), 5);

    // One of each: "Class" and "Child".
    QJsonObject data = merged({learnerPart(), guardianPart(), commonPart(true)});
    // Only the first enrolment and the first child are kept, so the labels switch to their
    // singular forms.
    data.insert(u"enrolments"_s, QJsonArray{data.value(u"enrolments"_s).toArray().first()});
    data.insert(u"children"_s, QJsonArray{data.value(u"children"_s).toArray().first()});
    m_home = compact(data);
    // Waits for the reload to finish, then settles so the new values are painted before being
    // read.
    await(page->loader()->reload());
    m_fx->settle();
    QCOMPARE(cardText(u"classes"_s, u"kpi-label"_s), u"Class"_s);
    QCOMPARE(cardText(u"classes"_s, u"kpi-value"_s), u"1"_s);
    QCOMPARE(cardText(u"children"_s, u"kpi-label"_s), u"Child"_s);
}

void TestHome::cardsLeadOn()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<std::pair<QString, QString>> leads{
        {u"kpi:work"_s, u"assignments"_s},
        {u"kpi:live"_s, u"live"_s},
        {u"kpi:children"_s, u"children"_s},
        {u"kpi:alerts"_s, u"notifications"_s},
    };
    for (const auto &[card, key] : leads) {
        // Every click starts from home, so each key read comes from that click alone.
        m_state->go(u"home"_s);
        QTest::mouseClick(m_fx->find(card), Qt::LeftButton);
        QCOMPARE(m_state->pageKey(), key);
    }
    // The panels' actions.
    struct Action {
        QString panel, text, key;
    };
    const QList<Action> actions{
        {u"home-work"_s, u"View all"_s, u"assignments"_s},
        {u"home-live"_s, u"View all"_s, u"live"_s},
        {u"home-children"_s, u"Open"_s, u"children"_s},
        {u"home-alerts"_s, u"All alerts"_s, u"notifications"_s},
    };
    for (const Action &action : actions) {
        m_state->go(u"home"_s);
        QAbstractButton *button = nullptr;
        // The button is matched by its text; if two share a text the last one found is used.
        for (auto *b : m_fx->find(action.panel)->findChildren<QAbstractButton *>()) {
            if (b->text() == action.text)
                button = b;
        }
        QVERIFY2(button, qPrintable(action.panel));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(m_state->pageKey(), action.key);
    }
}

void TestHome::missedClasses()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *panel = m_fx->find(u"home-missed"_s);
    QCOMPARE(panel->findChild<QLabel *>(u"panel-title"_s)->text(), u"MISSED CLASSES"_s);
    QCOMPARE(panel->findChild<QLabel *>(u"panel-subtitle"_s)->text(),
             u"Tell the teacher why each class was missed."_s);
    const QList<ListRow *> rows = panel->findChildren<ListRow *>(u"missed-row"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->title(), u"Mathematics"_s);
    // The first row shows its reply-by time; the second, which has none, shows only when it was
    // missed.
    QCOMPARE(rows[0]->subtitle(), u"Tue 14 Jan, 9:00 am · reply by Tue 21 Jan, 5:00 pm"_s);
    QCOMPARE(rows[1]->subtitle(), u"Mon 13 Jan, 11:00 am"_s);
    auto *pill = rows[0]->findChild<Pill *>();
    QCOMPARE(pill->label(), u"Reason needed"_s);
    QCOMPARE(pill->tone(), PillTone::warn);

    QTest::mouseClick(rows[0], Qt::LeftButton);
    auto *absence = m_fx->find<AbsencePage>(u"absence-page"_s);
    QVERIFY(absence);
    // The absence page is pushed on top of home, not swapped in.
    QCOMPARE(m_fx->stack()->depth(), 2);
    QTRY_COMPARE(absence->loader()->state(), Loader::State::ready);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/home"), 1);
    // The explained class leaves the list when the page closes.
    m_home = compact(merged({learnerPart(), guardianPart(), commonPart(false)}));
    m_fx->stack()->pop();
    // Closing the absence page is what triggers the second home request.
    QTRY_COMPARE(requestCount(m_fx->server, "/api/v1/home"), 2);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    m_fx->settle();
    QVERIFY(!m_fx->find(u"home-missed"_s));
    QCOMPARE(cardText(u"missed"_s, u"kpi-value"_s), u"0"_s);
}

void TestHome::workAndLive()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *work = m_fx->find(u"home-work"_s);
    QCOMPARE(work->findChild<QLabel *>(u"panel-subtitle"_s)->text(),
             u"Hand it in before the deadline."_s);
    const QList<ListRow *> rows = work->findChildren<ListRow *>(u"due-row"_s);
    QStringList seen;
    for (ListRow *row : rows)
        seen << row->title() + u" / "_s + row->subtitle() + u" / "_s +
                    row->findChild<QLabel *>(u"due-when"_s)->text();
    // Rows keep the order of the body, with wording worked out from the fixed clock; a record
    // without due_at says "No deadline".
    QCOMPARE(seen, (QStringList{u"Plant cells / JSS 3 Gold / Due 1 day ago"_s,
                                u"Fractions / Saturday Maths Club / Due in 3 days"_s,
                                u"Reading log / JSS 3 Gold / No deadline"_s}));
    // The overdue entry's time is drawn heavier than the others.
    QCOMPARE(rows[0]->findChild<QLabel *>(u"due-when"_s)->font().weight(), QFont::DemiBold);
    // A row leads to that school's assignments.
    QTest::mouseClick(rows[1], Qt::LeftButton);
    QCOMPARE(m_state->pageKey(), u"assignments"_s);
    // The row takes the school slug from its record, so the assignments page opens on that school.
    QCOMPARE(m_state->chosenSlug().value_or(QString()), u"crestview"_s);

    // Seven coming up: six listed, seven counted.
    auto *live = m_fx->find(u"home-live"_s);
    QCOMPARE(live->findChild<QLabel *>(u"panel-title"_s)->text(), u"UPCOMING LIVE CLASSES"_s);
    QVERIFY(!live->findChild<QLabel *>(u"panel-subtitle"_s));
    QList<qint64> ids;
    for (auto *tile : live->findChildren<LiveTile *>())
        ids << tile->property("liveId").toLongLong();
    // Seven classes come up but only six tiles are listed, with ids 1 to 6; the card still counts
    // all seven.
    QCOMPARE(ids, (QList<qint64>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(cardText(u"live"_s, u"kpi-value"_s), u"7"_s);

    // Nothing due and nothing booked: the empty notes.
    QJsonObject data = merged({learnerPart(), commonPart(false)});
    data.insert(u"due"_s, QJsonArray{});
    // An empty array and a null both have to produce the empty notes.
    data.insert(u"live"_s, QJsonValue::Null);
    m_home = compact(data);
    await(page->loader()->reload());
    m_fx->settle();
    QCOMPARE(m_fx->find(u"home-work"_s)->findChild<QLabel *>(u"empty-text"_s)->text(),
             u"Nothing due. Well done."_s);
    QCOMPARE(m_fx->find(u"home-live"_s)->findChild<QLabel *>(u"empty-text"_s)->text(),
             u"No live classes booked yet."_s);
    // The notes still appear, with a count of zero.
    QCOMPARE(cardText(u"work"_s, u"kpi-note"_s), u"0 due in the next 2 days"_s);
    QCOMPARE(cardText(u"live"_s, u"kpi-note"_s), u"0 today"_s);
}

void TestHome::columns()
{
    HomePage *page = showHome({1280, 820});
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The work and live panels share a Cols parent that chooses between side by side and stacked.
    auto *cols = qobject_cast<Cols *>(m_fx->find(u"home-work"_s)->parentWidget());
    QVERIFY(cols);
    QVERIFY(cols->sideBySide());
    const int workTop = m_fx->find(u"home-work"_s)->y();
    QCOMPARE(m_fx->find(u"home-live"_s)->y(), workTop);
    // A window whose content is narrower than 1000: stacked.
    m_fx->window->resize(900, 820);
    // Retried, since the layout changes only after the resize event has been handled.
    QTRY_VERIFY(!cols->sideBySide());
    QTRY_VERIFY(m_fx->find(u"home-live"_s)->y() > m_fx->find(u"home-work"_s)->y());
}

void TestHome::children()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    auto *panel = m_fx->find(u"home-children"_s);
    QCOMPARE(panel->findChild<QLabel *>(u"panel-title"_s)->text(), u"YOUR CHILDREN"_s);
    const QList<ListRow *> rows = panel->findChildren<ListRow *>(u"home-child-row"_s);
    QCOMPARE(rows.size(), 2);
    // Level and class year joined with " · "; the second child has only a level.
    QCOMPARE(rows[0]->subtitle(), u"Primary · Primary 4"_s);
    QCOMPARE(rows[1]->subtitle(), u"Secondary"_s);
    QCOMPARE(qobject_cast<Avatar *>(rows[0]->leading())->letter(), u"T"_s);
    // An empty name gives "?" on a green avatar.
    QCOMPARE(qobject_cast<Avatar *>(rows[1]->leading())->letter(), u"?"_s);
    QCOMPARE(qobject_cast<Avatar *>(rows[1]->leading())->tone().background,
             Tone(Tone::green).background);
    QVERIFY(rows[0]->hasChevron());

    QTest::mouseClick(rows[0], Qt::LeftButton);
    auto *child = m_fx->find<ChildPage>(u"child-page"_s);
    QVERIFY(child);
    QTRY_COMPARE(child->loader()->state(), Loader::State::ready);
    // The child page asks for the id of the clicked row, 11.
    QCOMPARE(requestCount(m_fx->server, "/api/v1/children/11"), 1);
    m_fx->stack()->pop();
    m_fx->settle();
    QCOMPARE(requestCount(m_fx->server, "/api/v1/home"), 1); // no reload after a child's page
}

void TestHome::alerts()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<ListRow *> rows =
        m_fx->find(u"home-alerts"_s)->findChildren<ListRow *>(u"home-alert-row"_s);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0]->title(), u"New mark"_s);
    // Unread alerts are bold, read ones medium.
    QCOMPARE(rows[0]->titleLabel()->font().weight(), QFont::Bold);
    QCOMPARE(rows[1]->titleLabel()->font().weight(), QFont::Medium);
    QCOMPARE(rows[0]->subtitle(), u"Your work was marked."_s);
    QCOMPARE(rows[0]->subtitleLabel()->maxLines(), 2);
    QVERIFY(!rows[1]->subtitleLabel()->isVisible()); // no body, no line
    // Relative times come from the fixed clock: one alert two hours old, the other three days old.
    QCOMPARE(rows[0]->findChild<QLabel *>(u"alert-when"_s)->text(), u"2 hours ago"_s);
    QCOMPARE(rows[1]->findChild<QLabel *>(u"alert-when"_s)->text(), u"3 days ago"_s);
    for (ListRow *row : rows)
        QVERIFY(!row->isClickable());

    // An empty notifications list gives the empty note.
    m_home = compact(merged({learnerPart(), QJsonObject{{u"notifications"_s, QJsonArray{}}}}));
    await(page->loader()->reload());
    m_fx->settle();
    QCOMPARE(m_fx->find(u"home-alerts"_s)->findChild<QLabel *>(u"empty-text"_s)->text(),
             u"No alerts yet."_s);
}

void TestHome::missingMembers()
{
    // A user that is not an object and a null notifications list must still give a ready page with
    // just the missed and alerts cards and a blank name.
    m_home = R"({"user":"not a record","notifications":null})";
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    QCOMPARE(m_fx->find<QLabel>(u"dash-title"_s)->text(), u"Good morning, "_s);
    QCOMPARE(cardNames(), (QStringList{u"missed"_s, u"alerts"_s}));
    QCOMPARE(cardText(u"alerts"_s, u"kpi-value"_s), u"0"_s);
}

void TestHome::pullToRefresh()
{
    HomePage *page = showHome();
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The session's refresh of /me will fail; the home page must stay ready and keep the user it
    // had.
    m_meStatus = 503; // the session's refresh fails: ignored
    auto *body = m_fx->find<PageBody>(u"page-body"_s);
    // A pull refreshes the home body and the session, so home is fetched twice and /me once.
    await(body->refresh());
    QCOMPARE(requestCount(m_fx->server, "/api/v1/home"), 2);
    QCOMPARE(requestCount(m_fx->server, "/api/v1/me"), 1);
    QCOMPARE(page->loader()->state(), Loader::State::ready);
    QVERIFY(m_fx->session.user().has_value());
    // The /me answer came after the new page: the order is home, then me.
    const QList<FakeServer::Seen> requests = m_fx->server.requests();
    // The last request seen is /me, so home was fetched before it.
    QCOMPARE(requests.last().path, "/api/v1/me");
}

void TestHome::closedWhileLoading()
{
    // A closed gate holds every home request until it is opened.
    m_fx->server.gate.close();
    showHome();
    // Waits until the page's request is held, so the page is closed while its answer is
    // outstanding.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    m_fx->closePage();
    m_fx->server.gate.open();
    // Once the gate opens the held request completes, with nothing left in flight, and the late
    // answer must arrive at a page that is gone without harm.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
}

void TestHome::gallery()
{
    struct Shot {
        QString name;
        QJsonObject data;
    };
    // The guardian shot has its own user, with two unread alerts.
    QJsonObject guardianData = merged({guardianPart(), commonPart(true)});
    guardianData.insert(
        u"user"_s, QJsonObject{{u"name"_s, u"Ngozi Okafor"_s}, {u"unread_notifications"_s, 2}});
    // The new account shot has no missed classes, no unread count and no alerts.
    QJsonObject brandNew = commonPart(false);
    brandNew.insert(u"user"_s, QJsonObject{{u"name"_s, u"Chidi Nwosu"_s}});
    brandNew.insert(u"notifications"_s, QJsonArray{});
    const QList<Shot> shots{
        {u"home-learner"_s, merged({learnerPart(), commonPart(true)})},
        {u"home-guardian"_s, guardianData},
        {u"home-learner-guardian"_s, merged({learnerPart(), guardianPart(), commonPart(true)})},
        {u"home-new"_s, brandNew},
    };
    for (const Shot &shot : shots) {
        m_home = compact(shot.data);
        // A tall window, so the whole dashboard fits in the wide shot.
        HomePage *page = showHome({1280, 1400});
        QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
        QVERIFY(saveGallery(m_fx->window.get(), shot.name + u"-wide"_s));
        // The narrow shot passes a size of 900 by 2000; 900 is below the width at which the work
        // and live panels stack, as columns shows.
        QVERIFY(saveGallery(m_fx->window.get(), shot.name + u"-narrow"_s, {900, 2000}));
    }
}

// ---- against the stand-in ----------------------------------------------------------------

// The demo learner opens a missed class from home, gives a reason, and finds it gone from home.
void TestHome::explainMissedClassOnTheStandin()
{
    StandinProcess standin;
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    clock::setNow(std::nullopt);
    StandinClient client(standin.origin());
    QVERIFY(client.signIn(u"ada@demo.korvid.test"_s));
    Api &api = client.api;
    Session &session = client.session;
    ShellState state(session);
    auto *page = new HomePage(session, state);
    PageStack *stack = m_fx->show(page);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    const QList<ListRow *> missed = m_fx->findAll<ListRow>(u"missed-row"_s);
    QVERIFY2(!missed.isEmpty(), "the demo learner has missed classes to explain");
    // The count before explaining, used to check that exactly one class leaves the list.
    const int before = missed.size();
    QCOMPARE(cardText(u"missed"_s, u"kpi-value"_s), QString::number(before));
    QTest::mouseClick(missed.first(), Qt::LeftButton);

    auto *absence = m_fx->find<AbsencePage>(u"absence-page"_s);
    QVERIFY(absence);
    QTRY_COMPARE(absence->loader()->state(), Loader::State::ready);
    const QList<ListRow *> reasons = m_fx->findAll<ListRow>(u"absence-reason"_s);
    // More than one reason must be offered; the first is picked.
    QVERIFY(reasons.size() > 1);
    QTest::mouseClick(reasons.first(), Qt::LeftButton);
    auto *note = m_fx->find<QPlainTextEdit>(u"absence-note"_s);
    note->setFocus();
    QTest::keyClicks(note, u"Down with a fever."_s);
    QTest::mouseClick(m_fx->find(u"absence-send"_s), Qt::LeftButton);

    // The page closes, home reloads, and the class is no longer waiting for a reason.
    QTRY_COMPARE(stack->depth(), 1);
    QTRY_COMPARE(page->loader()->state(), Loader::State::ready);
    // The reload after the page closes is asynchronous, so the card is polled until it drops by
    // one.
    QTRY_COMPARE(cardText(u"missed"_s, u"kpi-value"_s), QString::number(before - 1));
    m_fx->settle();
    QCOMPARE(m_fx->findAll<ListRow>(u"missed-row"_s).size(), before - 1);

    m_fx->closePage();
    // Waits for the client's requests to finish before it goes out of scope.
    QTRY_COMPARE(api.inFlight(), 0);
}

QTEST_MAIN(TestHome)
#include "tst_home.moc"
