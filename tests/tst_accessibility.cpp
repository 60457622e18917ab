// What a screen reader is told: the accessibility tree of every screen (one row per screen,
// against the stand-in service) has no silent control and no silent painted figure; what each
// painted widget of the shared UI says (role, name, description, value); notices and dialogs;
// and the tree checker itself.
#include "keyboard_a11y.h"
#include "main.h"
#include "screen_visits.h"
#include "screens/shell/chrome.h"
#include "standin_app.h"
#include "standin_process.h"
#include "testkit.h"
#include "ui/accessible.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/pill.h"
#include "widgets/charts.h"
#include "widgets/kpi.h"
#include "widgets/meters.h"

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace korvid {
// A painted widget that took neither road of ui/accessible.h: what the checker must find.
class SilentGauge : public QWidget {
public:
    using QWidget::QWidget;
    // The size hint gives the gauge a visible area inside a layout, so there is something painted
    // for the checker to find.
    QSize sizeHint() const override { return {80, 20}; }

protected:
    // Paints a filled rectangle and gives no role and no name.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::darkBlue); }
};

// A meter that forgot its value.
class HalfFigure : public QWidget, public AccessibleFigure {
public:
    using QWidget::QWidget;
    // While complete is false, accessibleFacts leaves current and maximum unset, which the checker
    // reports as a value that is not given. Setting it to true adds 3 of 10.
    bool complete = false;
    AccessibleFacts accessibleFacts() const override
    {
        AccessibleFacts facts;
        facts.role = QAccessible::ProgressBar;
        facts.name = u"Storage"_s;
        if (complete) {
            facts.current = 3;
            facts.maximum = 10;
        }
        return facts;
    }
};
} // namespace korvid

namespace {

// What one painted widget must say.
struct Said {
    QAccessible::Role role;
    QString name;
    QString description;
    QString value;                 // text(Value); empty: not checked
    std::optional<double> current; // the value interface; nullopt: there is none
    // Checked only when current is set. In every such case the minimum is expected to be 0.
    double maximum = 0;
};

struct Figure {
    const char *name;
    // make builds a new widget with no parent for each run. figures() adds it to a layout, and the
    // window then deletes it.
    std::function<QWidget *()> make;
    Said said;
};

// Parses JSON text into the object that a key-figure card takes as its change. For text that does
// not parse, QJsonDocument yields an empty object.
Record change(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

const QList<Figure> &figureCases()
{
    // The meter cases pin down the edges. A value above its maximum stays as given ("120 of 100").
    // A maximum of 0 is reported as is ("5 of 0"). A figure of the meter's own ("92%") replaces
    // the number in the description and in the Value text, while the value interface still gives
    // 92.
    static const QList<Figure> list{
        {"pill",
         [] { return new Pill(u"Handed in"_s, PillTone::good); },
         {QAccessible::StaticText, u"Handed in"_s, {}, {}, {}}},
        {"change up",
         [] { return new ChangeChip(u"up"_s, u"12%"_s); },
         {QAccessible::StaticText, u"12%"_s, u"Up"_s, {}, {}}},
        {"change down",
         [] { return new ChangeChip(u"down"_s, u"4"_s); },
         {QAccessible::StaticText, u"4"_s, u"Down"_s, {}, {}}},
        {"change without a direction",
         [] { return new ChangeChip(u"flat"_s, u"same"_s); },
         {QAccessible::StaticText, u"same"_s, {}, {}, {}}},
        {"meter",
         [] { return new MeterRow(u"Attendance"_s, 45, 60, {}, Qt::blue); },
         {QAccessible::ProgressBar, u"Attendance"_s, u"45 of 60"_s, u"45"_s, 45, 60}},
        {"meter above its maximum",
         [] { return new MeterRow(u"Seats"_s, 120, 100, {}, Qt::blue); },
         {QAccessible::ProgressBar, u"Seats"_s, u"120 of 100"_s, u"120"_s, 120, 100}},
        {"meter without a maximum",
         [] { return new MeterRow(u"Storage"_s, 5, 0, {}, Qt::blue); },
         {QAccessible::ProgressBar, u"Storage"_s, u"5 of 0"_s, u"5"_s, 5, 0}},
        {"meter with its own figure",
         [] { return new MeterRow(u"Pass rate"_s, 92, 100, u"92%"_s, Qt::blue); },
         {QAccessible::ProgressBar, u"Pass rate"_s, u"92% of 100"_s, u"92%"_s, 92, 100}},
        {"bar chart",
         [] {
             // The description joins each bar's long label, its value and the suffix, with "; "
             // between bars. Thousands are grouped, so 1200 is read as 1,200.
             return new BarChart({{u"Mon"_s, 3, u"Mon 6 May"_s}, {u"Tue"_s, 1200, u"Tue 7 May"_s}},
                                 Qt::blue, 120, u" handed in"_s);
         },
         {QAccessible::Chart,
          u"Bar chart"_s,
          u"Mon 6 May: 3 handed in; Tue 7 May: 1,200 handed in"_s,
          {},
          {}}},
        {"bar chart with a name",
         [] {
             // An accessible name set by the caller is expected to replace the default "Bar
             // chart".
             auto *chart =
                 new BarChart({{u"Mon"_s, 0, u"Mon 6 May"_s}}, Qt::blue, 120, u" tests"_s);
             chart->setAccessibleName(u"Tests this week"_s);
             return chart;
         },
         {QAccessible::Chart, u"Tests this week"_s, u"Mon 6 May: 0 tests"_s, {}, {}}},
        {"empty bar chart",
         [] { return new BarChart({}, Qt::blue, 120); },
         {QAccessible::Chart, u"Bar chart"_s, u"No data for this period."_s, {}, {}}},
        {"key figure",
         [] {
             // The expected name is the value, then the label ("12 Assignments due"). The
             // description puts the change first with its direction capitalised, then the notes:
             // "Up 3 this week, 2 late".
             return new KpiCard(u"assignment"_s, Tone::blue, u"12"_s, u"Assignments due"_s,
                                {u"2 late"_s}, change(R"({"dir":"up","text":"3 this week"})"));
         },
         {QAccessible::Grouping, u"12 Assignments due"_s, u"Up 3 this week, 2 late"_s, {}, {}}},
        {"key figure that opens a page",
         [] {
             // Given an action as its last argument, the card is expected to be a Button. With no
             // notes and no change, its description is empty.
             return new KpiCard(u"people"_s, Tone::green, u"1.2K"_s, u"Learners"_s, {}, {}, [] {});
         },
         {QAccessible::Button, u"1.2K Learners"_s, {}, {}, {}}},
        {"spinner", [] { return new Spinner; }, {QAccessible::Animation, u"Loading"_s, {}, {}, {}}},
        {"bell with a badge",
         [] {
             auto *bell =
                 new shell::IconButton(u"notifications_outlined"_s, 0xFF141B4D, u"Alerts"_s);
             // A badge of 1000 is expected to be described as "999+".
             bell->setBadge(1000);
             return bell;
         },
         {QAccessible::Button, u"Alerts"_s, u"999+"_s, {}, {}}},
    };
    return list;
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    std::unique_ptr<StandinProcess> m_standin;

private Q_SLOTS:
    void initTestCase()
    {
        initApplication();
        m_standin = std::make_unique<StandinProcess>();
        QVERIFY2(m_standin->isRunning(), qPrintable(m_standin->problem()));
    }
    void cleanupTestCase() { m_standin.reset(); }

    void tree_data();
    void tree();
    void figures_data();
    void figures();
    void donut();
    void choicesAreChecked();
    void pressActions();
    void noticesAndDialogs();
    void checkerFindsSilence();
};

void TestAccessibility::tree_data()
{
    addScreenVisitRows();
}

// Each row gets a fresh StandinApp, so every screen starts in a new window and signs in again. The
// service process is shared, though, so data one row changes is seen by the rows after it.
void TestAccessibility::tree()
{
    QFETCH(int, index);
    const ScreenVisit &screen = screenVisits().at(index);
    StandinApp run(*m_standin);
    QVERIFY2(run.visit(screen), qPrintable(run.problem()));
    // The whole window is checked, not only run.screen(), so dialogs shown over the page are
    // included.
    const QStringList problems = accessibilityProblems(run.window());
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestAccessibility::figures_data()
{
    QTest::addColumn<int>("index");
    for (int n = 0; n < figureCases().size(); ++n)
        QTest::newRow(figureCases().at(n).name) << n;
}

void TestAccessibility::figures()
{
    QFETCH(int, index);
    const Figure &figure = figureCases().at(index);
    // A bare window with a layout, 520 by 300, holds the widget under test.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QWidget *widget = figure.make();
    layout->addWidget(widget);
    window.resize(520, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The meter speaks through its bar, the painted part.
    QWidget *speaker = widget->findChild<QWidget *>(u"meter-bar"_s);
    // When there is no "meter-bar" child, the widget itself is asked.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(speaker ? speaker : widget);
    QVERIFY(iface);
    const Said &said = figure.said;
    QCOMPARE(iface->role(), said.role);
    QCOMPARE(iface->text(QAccessible::Name), said.name);
    QCOMPARE(iface->text(QAccessible::Description), said.description);
    // An empty expected value skips the check of the Value text.
    if (!said.value.isEmpty())
        QCOMPARE(iface->text(QAccessible::Value), said.value);
    QAccessibleValueInterface *value = iface->valueInterface();
    // A value interface must exist exactly when the case gives a current value.
    QCOMPARE(value != nullptr, said.current.has_value());
    if (value) {
        QCOMPARE(value->currentValue().toDouble(), *said.current);
        QCOMPARE(value->maximumValue().toDouble(), said.maximum);
        // For the meter without a maximum, this expects a maximum of 0.
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
    }
    const QStringList problems = accessibilityProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestAccessibility::donut()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The expected name is the total with the donut's unit: 2 + 1 = 3 accounts. Each slice's share
    // is its count over the total, to one decimal: 2/3 is 66.7% and 1/3 is 33.3%.
    auto *donut =
        new Donut({{u"Learners"_s, 2, Qt::blue}, {u"Teachers"_s, 1, Qt::red}}, u"accounts"_s);
    layout->addWidget(donut);
    window.resize(520, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The ring is found by its object name under the window.
    QAccessibleInterface *ring = accessibleOf(&window, u"donut-ring"_s);
    QVERIFY(ring);
    QCOMPARE(ring->role(), QAccessible::Chart);
    QCOMPARE(ring->text(QAccessible::Name), u"3 accounts"_s);
    QCOMPARE(ring->text(QAccessible::Description), u"Learners: 2, 66.7%; Teachers: 1, 33.3%"_s);
    // New slices: the ring says the new ones.
    donut->setSlices({{u"Learners"_s, 0, Qt::blue}});
    // The interface obtained before the change is asked again, so the ring must report the new
    // slices through the interface it has already handed out.
    QCOMPARE(ring->text(QAccessible::Name), u"0 accounts"_s);
    QCOMPARE(ring->text(QAccessible::Description), u"Learners: 0, 0%"_s);
    const QStringList problems = accessibilityProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

void TestAccessibility::choicesAreChecked()
{
    // The current sidebar entry and the selected period: radio buttons, the chosen one checked.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The alerts item carries 3 as its last field, and the tile is expected to give that count as
    // its description.
    shell::Item alerts{u"notifications"_s, u"Alerts"_s, u"notifications"_s, false, 3};
    shell::Item home{u"home"_s, u"Dashboard"_s, u"dashboard"_s, false, 0};
    auto *current = new shell::NavTile(home, true, false);
    auto *other = new shell::NavTile(alerts, false, false);
    QString picked;
    // The chips start with "7d" chosen, and the callback records the key that is picked.
    auto *ranges = new RangeChips({{u"today"_s, u"Today"_s}, {u"7d"_s, u"7 days"_s}}, u"7d"_s,
                                  [&](const QString &key) { picked = key; });
    layout->addWidget(current);
    layout->addWidget(other);
    layout->addWidget(ranges);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    struct Row {
        QWidget *widget;
        QString name;
        QString description;
        bool checked;
    };
    // The "7d" chip is expected to be named "7D", not its label "7 days".
    const QList<Row> rows{
        {current, u"Dashboard"_s, {}, true},
        {other, u"Alerts"_s, u"3"_s, false}, // the badge's count
        {window.findChild<QWidget *>(u"range-today"_s), u"Today"_s, {}, false},
        {window.findChild<QWidget *>(u"range-7d"_s), u"7D"_s, {}, true},
    };
    // All four are expected to be checkable radio buttons, with only the chosen one checked.
    for (const Row &row : rows) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(row.widget);
        QCOMPARE(iface->role(), QAccessible::RadioButton);
        QCOMPARE(iface->text(QAccessible::Name), row.name);
        QCOMPARE(iface->text(QAccessible::Description), row.description);
        QVERIFY(iface->state().checkable);
        QCOMPARE(bool(iface->state().checked), row.checked);
    }
    // A click does not toggle the state; the owner moves it.
    QTest::mouseClick(other, Qt::LeftButton);
    QVERIFY(!QAccessible::queryAccessibleInterface(other)->state().checked);
    // The new tile is selected before the old one is cleared. Each tile then reports only its own
    // state.
    other->setSelected(true);
    current->setSelected(false);
    QVERIFY(QAccessible::queryAccessibleInterface(other)->state().checked);
    QVERIFY(!QAccessible::queryAccessibleInterface(current)->state().checked);
    // The "press" action picks a period as a click does.
    QAccessible::queryAccessibleInterface(window.findChild<QWidget *>(u"range-today"_s))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The callback received the chip's key, not its label.
    QCOMPARE(picked, u"today"_s);
}

void TestAccessibility::pressActions()
{
    // A key-figure card that opens a page is pressed from assistive technology as by a click;
    // one that does not offers no action.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    int taps = 0;
    // taps counts how many times the card's action runs.
    auto *tappable =
        new KpiCard(u"people"_s, Tone::green, u"4"_s, u"Learners"_s, {}, {}, [&] { ++taps; });
    auto *still = new KpiCard(u"people"_s, Tone::green, u"4"_s, u"Learners"_s);
    layout->addWidget(tappable);
    layout->addWidget(still);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QAccessibleActionInterface *actions =
        QAccessible::queryAccessibleInterface(tappable)->actionInterface();
    QVERIFY(actions);
    // The card offers exactly one action, press.
    QCOMPARE(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(taps, 1);
    QAccessibleActionInterface *none =
        QAccessible::queryAccessibleInterface(still)->actionInterface();
    // The card without an action may have no action interface at all, or one with no action names;
    // either passes.
    QVERIFY(!none || none->actionNames().isEmpty());
}

void TestAccessibility::noticesAndDialogs()
{
    QWidget window;
    window.resize(800, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The notice is found by its object name, "toast", under the window.
    toast(&window, u"Your work was handed in."_s);
    QAccessibleInterface *notice = accessibleOf(&window, u"toast"_s);
    QVERIFY(notice);
    QCOMPARE(notice->role(), QAccessible::Notification);
    QCOMPARE(notice->text(QAccessible::Name), u"Your work was handed in."_s);

    // The task that confirm returns is not awaited yet, so the dialog stays open while its tree is
    // checked.
    auto answer = confirm(&window, u"You will need your email and password to sign in again."_s,
                          u"Sign out?"_s, u"Sign out"_s);
    QAccessibleInterface *dialog = accessibleOf(&window, u"modal-card"_s);
    QVERIFY(dialog);
    QCOMPARE(dialog->role(), QAccessible::Dialog);
    QCOMPARE(dialog->text(QAccessible::Name), u"Sign out?"_s);
    const QStringList problems = accessibilityProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    // Escape goes to the focused widget, which is expected to be in the dialog. It cancels, so
    // awaiting the answer gives false.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!await(std::move(answer)));
}

void TestAccessibility::checkerFindsSilence()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *iconOnly = new QToolButton;
    iconOnly->setIcon(QIcon::fromTheme(u"edit-delete"_s));
    auto *gauge = new SilentGauge;
    auto *half = new HalfFigure;
    half->setFixedSize(80, 8);
    // A bar chart has a default name and description, so it adds no problem of its own; that is
    // why exactly three are expected.
    auto *chart = new BarChart({{u"Mon"_s, 2, u"Mon"_s}}, Qt::blue, 80);
    layout->addWidget(iconOnly);
    layout->addWidget(gauge);
    layout->addWidget(half);
    layout->addWidget(chart);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QString found = accessibilityProblems(&window).join(u'\n');
    QVERIFY2(found.contains(u"QToolButton can be used but has no name"_s), qPrintable(found));
    QVERIFY2(found.contains(u"korvid::SilentGauge paints something that a screen reader cannot "
                            "read"_s),
             qPrintable(found));
    QVERIFY2(found.contains(u"korvid::HalfFigure shows a value but does not give it"_s),
             qPrintable(found));
    // The three problems are the nameless button, the silent gauge and the half figure, and no
    // others.
    QCOMPARE(accessibilityProblems(&window).size(), 3);

    // Each mended the way ui/accessible.h says (a role is given in the constructor, before
    // anything asks): the checker is content.
    iconOnly->setAccessibleName(u"Delete"_s);
    // Deleting the gauge removes it from the layout and the window, so only the replacement, which
    // has a role, is checked.
    delete gauge;
    auto *named = new SilentGauge;
    // The role is set before the widget joins the window, so it is in place before anything asks
    // for its interface.
    setAccessibleRole(named, QAccessible::Graphic);
    layout->addWidget(named);
    // With complete set, the half figure now gives 3 of 10, which satisfies the checker.
    half->complete = true;
    const QStringList problems = accessibilityProblems(&window);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
