// Renders every dashboard block and both charts in representative states (empty, normal, long
// texts, narrow and wide, hovered) offscreen and saves PNGs into the folder named by
// KORVID_GALLERY_DIR (skipped when it is not set). A few are also rendered at 150 % and 200 %
// to check that painted pieces stay crisp.
#include "brand.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/pill.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// Long enough to wrap or be cut at every width used below; the cards, meters, panels, headers,
// empty notes, donut and bar tooltip all reuse it for their long-text cases.
const QString longText =
    u"A much longer text than usual, to see how the block wraps and whether anything is cut "
    "off: the science department's quarterly figures for every class and every subject"_s;

// A null dir leaves the "dir" key out, so change(QString(), ...) gives an object with only "text";
// an empty but non-null string would still add the key.
QJsonObject change(const QString &dir, const QString &text)
{
    QJsonObject o{{u"text"_s, text}};
    if (!dir.isNull())
        o.insert(u"dir"_s, dir);
    return o;
}

// The button has no parent until a layout takes it; the "kind" property is the only thing that
// marks it as outlined.
QPushButton *outlined(const QString &text, const QString &icon)
{
    auto *b = new QPushButton(Brand::icon(icon, Brand::navy), text);
    b->setProperty("kind", u"outlined"_s);
    return b;
}

// A list row that paints its own background (like a hovered row), to check the panel's
// rounded clipping at its bottom corners.
QWidget *listRow(const QString &title, const QString &subtitle, const QString &status, bool shaded)
{
    // Each call builds a fresh row, because a widget can sit in only one layout and every host in
    // save deletes its content.
    auto *row = new ListRow(title, subtitle);
    row->setIcon(u"apartment_outlined"_s, Brand::toneViolet);
    row->addTrailing(statusPill(status));
    if (shaded) {
        // Without auto-fill the Window colour set below would never be painted, and the row would
        // not reach the panel's corners as a solid block.
        row->setAutoFillBackground(true);
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, Brand::color(Brand::toneBlue.background));
        row->setPalette(pal);
    }
    return row;
}

// Rows touch with no spacing and an 8 px bottom margin; the clipped-corners case clears that
// margin so the shaded last row meets the card's bottom edge.
QWidget *rows(const QList<QWidget *> &items)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);
    for (QWidget *item : items)
        v->addWidget(item);
    return w;
}

// Zero margins so the gallery margin in save is the only outer gap; meters() passes spacing 0 to
// pack its rows.
QWidget *stack(const QList<QWidget *> &items, int spacing = 16)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *item : items)
        v->addWidget(item);
    return w;
}

// Values follow a fixed pattern so every image is the same from run to run; labels are day names
// only for a week or less, otherwise the day number.
QList<ChartPoint> week(int days, qint64 scale = 10)
{
    QList<ChartPoint> points;
    static const QStringList names = {u"Mon"_s, u"Tue"_s, u"Wed"_s, u"Thu"_s,
                                      u"Fri"_s, u"Sat"_s, u"Sun"_s};
    for (int i = 0; i < days; ++i) {
        // (i * 37) % 11 plus 4 on every third day; for example i = 0 gives 4, i = 1 gives 4 + 1 =
        // 5, i = 2 gives 8 + 1 = 9; scale 10 keeps the value, scale 1000 multiplies it by 100.
        const qint64 n = (i * 37 % 11 + (i % 3 == 0 ? 4 : 1)) * scale / 10;
        points << ChartPoint{i < 7 && days <= 7 ? names[i] : QString::number(i + 1), n,
                             u"%1 %2 June"_s.arg(names[i % 7]).arg(i + 1)};
    }
    return points;
}

// Five slices totalling 3252, with a zero-sized last one to show how an empty slice is drawn.
QList<Slice> accounts()
{
    return {{u"Learners"_s, 1840, Brand::color(Brand::brandBlue)},
            {u"Guardians"_s, 1210, Brand::color(Brand::plum)},
            {u"Teachers"_s, 164, Brand::color(Brand::toneSky.foreground)},
            {u"School staff"_s, 38, Brand::color(Brand::toneAmber.foreground)},
            {u"Platform staff"_s, 0, Brand::color(Brand::toneRed.foreground)}};
}

// The move is delivered straight to the chart with no buttons held, at a fixed y of 100, which
// lies inside the 240-high charts below.
void hover(QWidget *chart, int x)
{
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), chart->mapToGlobal(QPointF(x, 100)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(chart, &move);
}

} // namespace

// Each slot renders one family of widgets; initTestCase skips the whole case when no folder is
// given, so no slot runs without a target directory.
class GalleryDash : public QObject {
    Q_OBJECT

    QDir m_dir;

    // A page-coloured window `width` wide holding `content` with a margin, as high as the
    // content wants at that width (or `height` when given).
    void save(const QString &name, QWidget *content, int width, int height = -1,
              const QList<qreal> &ratios = {1.0}, const std::function<void()> &before = {})
    {
        // The host owns content once it is added to the layout, so deleting the host at the end
        // also frees everything built for this image.
        auto *host = new QWidget;
        host->setAutoFillBackground(true);
        QPalette pal = host->palette();
        pal.setColor(QPalette::Window, Brand::color(Brand::pageBackground));
        host->setPalette(pal);
        auto *v = new QVBoxLayout(host);
        // The 24 px margin applies only to auto height, so width 1248 leaves 1200 px of content,
        // matching names like dash_kpi_grid_1200; a fixed height fills the window edge to edge.
        const int margin = height < 0 ? 24 : 0;
        v->setContentsMargins(margin, margin, margin, margin);
        v->addWidget(content);
        if (height < 0) {
            // Asking the host rather than the content includes the margins, so wrapped text gets
            // the height it needs at exactly this width.
            height =
                host->hasHeightForWidth() ? host->heightForWidth(width) : host->sizeHint().height();
        }
        host->resize(width, height);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        // Lets layout and polish settle before the optional step, and the second pass after it
        // lets a hover repaint before rendering.
        QCoreApplication::processEvents();
        if (before)
            before();
        QCoreApplication::processEvents();
        for (const qreal ratio : ratios) {
            // Pixmap size is in device pixels, so 648 x h at 1.5 becomes 972 wide; the ratio set
            // next keeps render() working in logical coordinates.
            QPixmap pixmap(QSize(int(width * ratio), int(height * ratio)));
            pixmap.setDevicePixelRatio(ratio);
            // A new QPixmap holds undefined pixels, so it is filled first in case the host leaves
            // any area unpainted.
            pixmap.fill(Brand::color(Brand::pageBackground));
            host->render(&pixmap);
            QString file = name;
            if (ratio != 1.0)
                file += u"@%1x"_s.arg(ratio);
            QVERIFY(pixmap.save(m_dir.filePath(file + u".png"_s)));
        }
        delete host;
    }

    // Returns new cards on every call; together they cover one to two notes, up, down and
    // no-direction changes, and cards with and without a click handler.
    QList<QWidget *> fiveCards()
    {
        return {
            new KpiCard(u"school_outlined"_s, Tone::blue, u"1,840"_s, u"Learners"_s,
                        {u"32 joined this term"_s}, change(u"up"_s, u"+4.2%"_s), [] {}),
            new KpiCard(u"family_restroom_outlined"_s, Tone::violet, u"1,210"_s, u"Guardians"_s,
                        {u"88% have signed in"_s}),
            new KpiCard(u"co_present_outlined"_s, Tone::sky, u"164"_s, u"Teachers"_s, {},
                        change(u"down"_s, u"-2"_s)),
            new KpiCard(u"how_to_reg_outlined"_s, Tone::green, u"92%"_s, u"Live class attendance"_s,
                        {u"12,480 places marked"_s, u"present or late"_s}),
            new KpiCard(u"pending_actions_outlined"_s, Tone::amber, u"7"_s, u"Waiting for review"_s,
                        {u"5 schools and organisations"_s, u"2 educators"_s},
                        change(QString(), u"same as last week"_s), [] {}),
        };
    }

    // Covers a nearly full class, a value over its maximum, a zero maximum, an explicit "92%" text
    // in place of std::nullopt, a trailing pill and very large numbers under a long label.
    QWidget *meters()
    {
        auto *trailing = new Pill(u"Full"_s, PillTone::warn);
        // A fixed width gives the trailing pill the same footprint in every rendering.
        trailing->setFixedWidth(56);
        return stack(
            {new MeterRow(u"Grade 7 Blue"_s, 28, 30, std::nullopt, Brand::color(Brand::brandBlue)),
             new MeterRow(u"Grade 8 Red"_s, 12, 30, std::nullopt, Brand::color(Brand::plum)),
             new MeterRow(u"Over capacity (120 of 100)"_s, 120, 100, std::nullopt,
                          Brand::color(Brand::toneOrange.foreground), trailing),
             new MeterRow(u"No places yet (max 0)"_s, 5, 0, std::nullopt,
                          Brand::color(Brand::toneGreen.foreground)),
             new MeterRow(u"Attendance"_s, 92, 100, u"92%"_s,
                          Brand::color(Brand::toneGreen.foreground)),
             new MeterRow(longText, 250000, 300000, std::nullopt, Brand::color(Brand::brandBlue))},
            0);
    }

    // A whole dashboard body built from the same blocks tested one by one below, with the chart
    // and donut split 3 to 2 and the list and empty panel side by side.
    QWidget *dashboard()
    {
        auto *header = new DashHeader(
            u"Good morning, Ada"_s, u"Here's how Hillside Academy is doing (2024/2025 · Term 1)."_s,
            {outlined(u"Manage on the website"_s, u"open_in_new"_s)});
        auto *grid = new KpiGrid(fiveCards(), 5);
        auto *chart =
            new Panel(u"Work handed in"_s, u"Last 14 days"_s,
                      new BarChart(week(14), Brand::color(Brand::brandBlue), 240, u" handed in"_s));
        auto *donut = new Panel(u"Accounts"_s, std::nullopt, new Donut(accounts(), u"accounts"_s));
        auto *list = new Panel(
            u"Waiting for review"_s, u"Newest first"_s,
            rows({listRow(u"Hillside Academy"_s, u"School · 2 hours ago"_s, u"pending"_s, false),
                  listRow(u"Ada Mensah"_s, u"Independent educator · 1 day ago"_s,
                          u"info_requested"_s, false),
                  listRow(u"Riverside CBT Centre"_s, u"CBT organisation · 3 days ago"_s,
                          u"approved"_s, true)}),
            Panel::textAction(u"View all"_s, {}), false);
        auto *empty = new Panel(
            u"Work to mark"_s, u"Assignments with work handed in and not yet marked."_s,
            new EmptyNote(u"All caught up. Nothing waiting to be marked."_s, u"task_alt"_s),
            nullptr, false);
        // The last argument is a coroutine that finishes at once, so the body can be built without
        // any data loading.
        return new DashBody({header, grid, new Cols({chart, donut}, {3, 2}),
                             new Cols({list, empty}),
                             new Panel(u"Classes"_s, u"Learners per class"_s, meters())},
                            []() -> QCoro::Task<> { co_return; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Applied before any widget is created so every block picks up the brand styling.
        Brand::apply(*qApp);
        const QString dir = test::galleryDir();
        if (dir.isEmpty())
            QSKIP("KORVID_GALLERY_DIR is not set");
        m_dir = QDir(dir);
    }

    void kpiCards()
    {
        // Window widths are the grid widths in the names plus the two 24 px margins.
        save(u"dash_kpi_grid_1200"_s, new KpiGrid(fiveCards(), 5), 1248);
        save(u"dash_kpi_grid_700"_s, new KpiGrid(fiveCards(), 5), 748);
        save(u"dash_kpi_grid_200"_s, new KpiGrid(fiveCards(), 5), 248);
        const QList<QWidget *> five = fiveCards();
        // Only the first three cards go into a five-column grid, to show how a short row fills its
        // width.
        const QList<QWidget *> three = five.mid(0, 3);
        // The last two cards were never added to a layout, so nothing else would delete them.
        qDeleteAll(five.mid(3)); // the two not shown
        save(u"dash_kpi_grid_1400_three"_s, new KpiGrid(three, 5), 1448);
        // All eight tones, max 4 columns.
        QList<QWidget *> tones;
        const QList<std::pair<QString, Tone>> all = {
            {u"blue"_s, Tone::blue},   {u"violet"_s, Tone::violet}, {u"sky"_s, Tone::sky},
            {u"green"_s, Tone::green}, {u"amber"_s, Tone::amber},   {u"orange"_s, Tone::orange},
            {u"red"_s, Tone::red},     {u"slate"_s, Tone::slate}};
        // Every card shows the same compacted value so only the tone differs between them.
        for (const auto &[name, tone] : all)
            tones << new KpiCard(u"insights_outlined"_s, tone, compact(1234.0), name, {});
        save(u"dash_kpi_tones"_s, new KpiGrid(tones, 4), 1048, -1, {1.0, 1.5});
        // Long texts in a narrow card: the value is cut with an ellipsis, the label and the
        // notes wrap, the change chip gives way.
        save(u"dash_kpi_long"_s,
             new KpiGrid({new KpiCard(u"payments_outlined"_s, Tone::green,
                                      u"NGN 12,345,678,901.00 collected"_s, longText,
                                      {longText, u"short note"_s},
                                      change(u"up"_s, u"+1,234,567 since last term"_s)),
                          new KpiCard(u"block_outlined"_s, Tone::red, u"0"_s,
                                      u"Suspended accounts"_s, {u"Signed out and blocked"_s})},
                         5),
             548);
    }

    void panelsAndCols()
    {
        // Built fresh for each save because each host deletes the panels it showed.
        auto makePanels = [this] {
            auto *meterPanel = new Panel(u"Learners by class"_s, u"Largest class first"_s, meters(),
                                         Panel::textAction(u"View all"_s, {}));
            auto *listPanel =
                new Panel(u"Recent registrations"_s, std::nullopt,
                          rows({listRow(u"Hillside Academy"_s, u"School · 2 hours ago"_s,
                                        u"pending"_s, false),
                                listRow(u"Riverside CBT Centre"_s,
                                        u"CBT organisation · 3 days ago"_s, u"suspended"_s, true)}),
                          nullptr, false);
            return QList<QWidget *>{meterPanel, listPanel};
        };
        save(u"dash_cols_1200_3_2"_s, new Cols(makePanels(), {3, 2}), 1248);
        // 1047 leaves 999 px of content, the width at which the name says the columns stack.
        save(u"dash_cols_999_stacked"_s, new Cols(makePanels(), {3, 2}), 1047);
        save(u"dash_cols_halves"_s, new Cols(makePanels()), 1248, -1, {1.0, 2.0});
        // Rows that paint their own background down to the card's bottom edge stay inside
        // its rounded corners.
        auto *edge =
            rows({listRow(u"Hillside Academy"_s, u"School · 2 hours ago"_s, u"live"_s, false),
                  listRow(u"Riverside CBT Centre"_s, u"CBT organisation"_s, u"overdue"_s, true)});
        // Removes the 8 px bottom margin from rows() so the shaded row is painted right up to the
        // rounded bottom corners.
        edge->layout()->setContentsMargins(0, 0, 0, 0);
        save(u"dash_panel_clipped_corners"_s,
             new Panel(u"Live now"_s, std::nullopt, edge, nullptr, false), 448, -1, {1.0, 2.0});
        save(u"dash_panel_empty"_s,
             new Panel(u"AI drafts"_s, u"The assistant is available to teachers with a class."_s,
                       new EmptyNote(u"No drafts yet."_s, u"auto_awesome_outlined"_s), nullptr,
                       false),
             448);
        save(u"dash_panel_long"_s,
             new Panel(longText, longText, new EmptyNote(longText, u"inbox_outlined"_s),
                       Panel::textAction(u"Open the website"_s, {}), true),
             448);
    }

    void meterRows() { save(u"dash_meters"_s, meters(), 548, -1, {1.0, 2.0}); }

    void rangeChips()
    {
        const RangeChips::Ranges ranges = {{u"today"_s, u"Today"_s},
                                           {u"7d"_s, u"Last 7 days"_s},
                                           {u"30d"_s, u"Last 30 days"_s},
                                           {u"90d"_s, u"Last 90 days"_s},
                                           {u"12m"_s, u"Last 12 months"_s}};
        // "7d" is the key marked as selected; the narrow case below selects "today" in 172 px of
        // content.
        save(u"dash_range_chips"_s, new RangeChips(ranges, u"7d"_s, {}), 600, -1, {1.0, 2.0});
        save(u"dash_range_chips_narrow"_s, new RangeChips(ranges, u"today"_s, {}), 220);
    }

    void headers()
    {
        // A lambda so each header gets its own buttons; widgets cannot be shared between two
        // hosts.
        auto actions = [] {
            return QList<QWidget *>{outlined(u"AI teaching assistant"_s, u"auto_awesome"_s),
                                    outlined(u"Manage on the website"_s, u"open_in_new"_s)};
        };
        save(u"dash_header_wide"_s,
             new DashHeader(u"Good afternoon, Ada"_s,
                            u"Your teaching at Hillside Academy, Riverside College."_s, actions()),
             1248);
        save(u"dash_header_narrow"_s,
             new DashHeader(u"Good afternoon, Ada"_s,
                            u"Your teaching at Hillside Academy, Riverside College."_s, actions()),
             560);
        save(u"dash_header_long"_s,
             new DashHeader(longText, longText, {outlined(u"Manage"_s, u"open_in_new"_s)}), 900);
        // Leaves out the actions argument, so the header is shown with no buttons.
        save(u"dash_header_plain"_s,
             new DashHeader(u"Schools and organisations"_s,
                            u"Approve new schools and CBT organisations, ask for more "
                            u"information, or suspend."_s),
             900);
    }

    void statusPills()
    {
        auto *w = new QWidget;
        auto *flow = new FlowLayout(8, 8, w);
        // Includes a capitalised "Approved" and a null string to show pills for values outside the
        // lower-case list.
        for (const QString &status :
             {u"approved"_s, u"active"_s, u"paid"_s, u"completed"_s, u"graded"_s, u"pending"_s,
              u"info_requested"_s, u"scheduled"_s, u"unpaid"_s, u"rejected"_s, u"suspended"_s,
              u"cancelled"_s, u"overdue"_s, u"live"_s, u"in_review"_s, u"Approved"_s, QString()})
            flow->addWidget(statusPill(status));
        save(u"dash_status_pills"_s, w, 600, -1, {1.0, 2.0});
    }

    void emptyNotes()
    {
        save(u"dash_empty_note"_s,
             stack({new EmptyNote(u"Nothing here yet."_s, u"inbox_outlined"_s),
                    new EmptyNote(longText, u"event_busy_outlined"_s)}),
             360);
    }

    // Fixed heights, so save uses no margin and does not ask for a height for width.
    void dashBodies()
    {
        save(u"dash_body_1280"_s, dashboard(), 1280, 1500);
        save(u"dash_body_2000"_s, dashboard(), 2000, 1300);
        save(u"dash_body_700"_s, dashboard(), 700, 2600);
    }

    void barCharts()
    {
        const QColor blue = Brand::color(Brand::brandBlue);
        save(u"chart_bar_week"_s, new BarChart(week(7), blue, 240, u" handed in"_s), 648);
        save(u"chart_bar_14_on_400"_s, new BarChart(week(14), blue, 240, u" tests"_s), 448);
        save(u"chart_bar_30_wide"_s,
             new BarChart(week(30, 1000), Brand::color(Brand::plum), 240, u" live classes"_s), 1048,
             -1, {1.0, 1.5, 2.0});
        // 60 bars in 300 px of content gives each bar a 5 px slot.
        save(u"chart_bar_60_narrow_slots"_s, new BarChart(week(60), blue, 120), 348);
        save(u"chart_bar_small_120"_s, new BarChart(week(7), blue, 120), 448);
        save(u"chart_bar_empty"_s, new BarChart({}, blue, 240), 648);
        QList<ChartPoint> zeros = week(7);
        for (ChartPoint &p : zeros)
            p.n = 0;
        save(u"chart_bar_all_zero"_s, new BarChart(zeros, blue, 240), 648);
        QList<ChartPoint> five = week(5);
        // After the loop the values are 0, 1, 5, 3, 4, so the middle bar is the largest and the
        // first is zero.
        five[2].n = 5;
        for (int i : {0, 1, 3, 4})
            five[i].n = i;
        save(u"chart_bar_largest_5"_s, new BarChart(five, blue, 240), 648);

        // Hovered: the middle bar, the first (tooltip held at the left) and the last (held
        // at the right).
        for (const auto &[name, x] : QList<std::pair<QString, int>>{
                 {u"middle"_s, 300}, {u"first"_s, 50}, {u"last"_s, 595}}) {
            auto *chart = new BarChart(week(7), blue, 240, u" handed in"_s);
            // The hover runs inside save after the window is shown, because the chart has to be
            // laid out before a position maps to a bar; the captured pointer is only used before
            // save deletes the host.
            save(u"chart_bar_hover_"_s + name, chart, 600, 240, {1.0, 2.0},
                 [chart, x] { hover(chart, x); });
        }
        // A tooltip wider than the chart starts at the left edge.
        QList<ChartPoint> longPoint = {{u"1"_s, 123456, longText}};
        auto *narrow = new BarChart(longPoint, blue, 240, u" handed in"_s);
        save(u"chart_bar_tooltip_wider"_s, narrow, 320, 240, {1.0},
             [narrow] { hover(narrow, 200); });
    }

    void donuts()
    {
        save(u"chart_donut_wide"_s, new Donut(accounts(), u"accounts"_s), 648, -1, {1.0, 1.5, 2.0});
        // 420 and 419 px are adjacent widths, chosen to show the side-by-side and stacked
        // arrangements.
        save(u"chart_donut_420"_s, new Donut(accounts(), u"accounts"_s), 420, 260);
        save(u"chart_donut_419_stacked"_s, new Donut(accounts(), u"accounts"_s), 419, 420);
        // All slices zero, then one non-zero slice, to show the empty and full-ring cases.
        save(u"chart_donut_zero"_s,
             new Donut({{u"Learners"_s, 0, Brand::color(Brand::brandBlue)},
                        {u"Guardians"_s, 0, Brand::color(Brand::plum)}},
                       u"accounts"_s),
             648);
        save(u"chart_donut_single"_s,
             new Donut({{u"Learners"_s, 12, Brand::color(Brand::brandBlue)},
                        {u"Guardians"_s, 0, Brand::color(Brand::plum)}},
                       u"accounts"_s),
             648);
        save(u"chart_donut_big_long"_s,
             new Donut({{longText, 2500000, Brand::color(Brand::brandBlue)},
                        {u"Guardians"_s, 1, Brand::color(Brand::plum)},
                        {u"Teachers"_s, 64000, Brand::color(Brand::toneSky.foreground)}},
                       u"accounts and everything else"_s),
             648);
    }
};

// Creates the QApplication and runs the slots in order.
QTEST_MAIN(GalleryDash)
#include "tst_gallery_dash.moc"
