// AdminOverviewPage: the whole service at a glance for a chosen period.
#include "async.h"
#include "brand.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/navigation.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QPainter>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Builds the administration overview for one period: key-figure cards, a sign-ups bar chart, an
// accounts-by-type donut, feature-use meters, the registrations waiting for review and recent
// activity. _load fetches /admin/overview with the chosen range through getOrdered. View::read
// turns the reply into the record, its lists and the period chips in reply order. rebuild then
// shows that view, an error panel or a spinner. Choosing a period sets m_range and reloads, and a
// generation counter drops replies that a newer load has overtaken. Links go through the GoTo
// callback, while queue rows push a ReviewPage onto the page stack.
constexpr int busyRing = 18;
constexpr int chartHeight = 240;
constexpr int donutSize = 170;
constexpr int changeBox = 84; // the width of the change chip at a meter's end
// The most columns the KpiGrid is asked to lay the figure cards out in.
constexpr int kpiColumnsMax = 5;

// The icon name and tone that give a figure card its look, chosen by the figure's key.
struct KpiStyle {
    const char *icon;
    Tone tone;
};

KpiStyle kpiStyle(const QString &key)
{
    // Built once, on the first call.
    static const QHash<QString, KpiStyle> styles{
        {u"students"_s, {"school_outlined", Tone::blue}},
        {u"schools"_s, {"apartment_outlined", Tone::violet}},
        {u"teachers"_s, {"co_present_outlined", Tone::sky}},
        {u"guardians"_s, {"family_restroom_outlined", Tone::green}},
        {u"professionals"_s, {"workspace_premium_outlined", Tone::amber}},
        {u"cbt"_s, {"fact_check_outlined", Tone::orange}},
        {u"live"_s, {"videocam_outlined", Tone::red}},
    };
    // An unknown key still gets a card, with the "insights" icon in slate.
    return styles.value(key, {"insights", Tone::slate});
}

// True only when the key exists and is not null. A value of 0 or an empty string counts as
// present, so a total of 0 still shows as a total.
bool present(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    return !value.isUndefined() && !value.isNull();
}

// A change chip at a meter's end, in a box of `changeBox` (smaller when its text does not fit).
ChangeChip *meterChange(const Record &change)
{
    auto *chip = new ChangeChip(s(change, "dir"_L1), s(change, "text"_L1));
    chip->setObjectName(u"meter-change"_s);
    chip->setFixedWidth(changeBox);
    return chip;
}

} // namespace

// The overview as read once from a reply: the record and its lists, the periods in the order
// the service wrote them.
struct AdminOverviewPage::View {
    // The reply's data as a plain record; the lists below are read out of it.
    Record data;
    RangeChips::Ranges ranges;
    QList<Record> kpis, signups, mix, features, queue, recent;

    // Throws when a list is of the wrong type (the reply is then not shown).
    static std::shared_ptr<const View> read(const OrderedReply &reply)
    {
        auto view = std::make_shared<View>();
        view->data = asMap(reply.data());
        // The periods come from reply.members, not from data. A QJsonObject keeps its keys sorted,
        // which would lose the service's order.
        for (const auto &[key, label] : reply.members(u"/data/ranges"))
            view->ranges.append({key, textOf(label)});
        // list throws on a value of the wrong type. The throw leaves read, and _load's catch-all
        // then leaves view empty.
        view->kpis = list(view->data, "kpis"_L1);
        view->signups = list(view->data, "signups"_L1);
        view->mix = list(view->data, "mix"_L1);
        view->features = list(view->data, "features"_L1);
        view->queue = list(view->data, "review_queue"_L1);
        view->recent = list(view->data, "recent"_L1);
        return view;
    }
};

AdminOverviewPage::AdminOverviewPage(Session &session, GoTo go, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_go(std::move(go))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"admin-overview"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

void AdminOverviewPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; a new period or a refresh loads again.
    if (!m_started) {
        m_started = true;
        detach(_load());
    }
}

void AdminOverviewPage::selectRange(const QString &key)
{
    m_range = key;
    detach(_load()); // the figures on screen stay until the new reply arrives
}

QCoro::Task<> AdminOverviewPage::_load()
{
    const quint64 generation = ++m_generation;
    // With busy set, this draw puts the small ring over any figures already shown.
    m_busy = true;
    m_error.reset();
    rebuild();

    QPointer<AdminOverviewPage> self(this);
    std::shared_ptr<const View> view;
    std::optional<QString> failure;
    try {
        const QString address = u"/admin/overview"_s;
        // The chosen range key is sent as the range parameter.
        const Query query{{u"range"_s, m_range}};
        const OrderedReply reply = co_await m_session.api().getOrdered(address, query);
        view = View::read(reply);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (...) {
    }
    // Gone, or a newer period or refresh was asked for: this answer is not shown.
    if (!self || generation != m_generation)
        co_return;
    // Only the newest load clears busy; an overtaken load returns above without touching it.
    m_busy = false;
    if (view) {
        m_view = view;
        m_data = view->data;
    } else if (failure) {
        m_error = failure; // shown only while there are no figures yet
    } else if (!m_data) {
        // An unexpected failure with nothing shown yet gets the generic message; with figures
        // already shown, they simply stay.
        m_error = Loader::genericError;
    }
    rebuild();
}

void AdminOverviewPage::rebuild()
{
    QWidget *content = nullptr;
    // A view takes priority over an error, so a failed refresh keeps the old figures on screen.
    if (m_view) {
        content = build(*m_view);
    } else if (m_error) {
        auto *panel = new ErrorPanel(*m_error, [self = QPointer<AdminOverviewPage>(this)] {
            if (self)
                detach(self->_load());
        });
        panel->setObjectName(u"overview-error"_s);
        content = panel;
    } else {
        content = admin::centredSpinner(u"overview-spinner"_s);
    }
    admin::replaceContent(m_layout, m_shown, content);
}

void AdminOverviewPage::openRegistration(const QString &kind, qint64 id)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    // The overview stays as it is when the registration closes.
    stack->push(new ReviewPage(m_session, kind, id), ReviewPage::appBarTitle(kind));
}

QWidget *AdminOverviewPage::build(const View &view)
{
    const Record &data = view.data;
    const QPointer<AdminOverviewPage> self(this);
    // Each call makes a fresh click handler for one destination. The handler does nothing if the
    // page is gone or no GoTo was given.
    auto goTo = [self](const QString &key) {
        return [self, key] {
            if (self && self->m_go)
                self->m_go(key);
        };
    };

    const Record range = obj(data, "range"_L1).value_or(Record{});
    // For key "today" the text is "today"; for a label "30 Days" it becomes "in the last 30 days".
    const QString periodText = s(range, "key"_L1) == "today"_L1
                                   ? u"today"_s
                                   : u"in the last "_s + s(range, "label"_L1).toLower();
    // Missing permission flags read as false: those cards then get no click action, and the queue
    // gets no "View all" link.
    const Record can = obj(data, "can"_L1).value_or(Record{});
    const bool canInstitutions = b(can, "institutions"_L1);
    const bool canUsers = b(can, "users"_L1);

    // Header: greeting, period, the small ring while loading, the period chips.
    QList<QWidget *> actions;
    if (busy()) {
        auto *ring = new Spinner(busyRing);
        ring->setObjectName(u"overview-busy"_s);
        actions << ring;
    }
    if (!view.ranges.isEmpty()) {
        actions << new RangeChips(view.ranges, m_range, [self](const QString &key) {
            if (self)
                self->selectRange(key);
        });
    }
    QList<QWidget *> children{
        new DashHeader(greeting() + u", "_s + firstName(m_session.user()),
                       u"Here's what's happening on KORVID "_s + periodText + u'.', actions)};

    // Key figures.
    QList<QWidget *> cards;
    for (const Record &kpi : view.kpis) {
        const QString key = s(kpi, "key"_L1);
        const KpiStyle style = kpiStyle(key);
        // With a total, the headline is the compacted total and the first line reads "+N new in
        // this period". Without one, the headline is the new count itself.
        const bool hasTotal = present(kpi, "total"_L1);
        const QString fresh = compact(double(i(kpi, "new"_L1)));
        auto *card = new KpiCard(
            QString::fromLatin1(style.icon), style.tone,
            compact(double(i(kpi, hasTotal ? "total"_L1 : "new"_L1))), s(kpi, "label"_L1),
            {hasTotal ? u"+"_s + fresh + u" new in this period"_s : u"In this period"_s,
             u"vs the period before"_s},
            obj(kpi, "change"_L1));
        card->setObjectName(u"figure-"_s + key);
        cards << card;
    }
    const Record attendance = obj(data, "attendance"_L1).value_or(Record{});
    auto *attendanceCard = new KpiCard(
        u"how_to_reg_outlined"_s, Tone::green,
        present(attendance, "percent"_L1) ? s(attendance, "percent"_L1) + u'%' : u"–"_s,
        u"Live class attendance"_s,
        {compact(double(i(attendance, "marked"_L1))) + u" places marked"_s, u"present or late"_s});
    attendanceCard->setObjectName(u"card-attendance"_s);
    const Record queue = obj(data, "queue"_L1).value_or(Record{});
    const qint64 waitingInstitutions = i(queue, "institutions"_L1);
    const qint64 waitingProfessionals = i(queue, "professionals"_L1);
    // The headline is the sum of both queues, for example 3 + 4 = 7, and the two lines below give
    // each part.
    auto *waitingCard = new KpiCard(
        u"pending_actions_outlined"_s, Tone::amber,
        compact(double(waitingInstitutions + waitingProfessionals)), u"Waiting for review"_s,
        {QString::number(waitingInstitutions) + u" schools and organisations"_s,
         QString::number(waitingProfessionals) + u" educators"_s},
        std::nullopt, canInstitutions ? goTo(u"admin.institutions"_s) : std::function<void()>());
    waitingCard->setObjectName(u"card-waiting"_s);
    auto *suspendedCard = new KpiCard(
        u"do_not_disturb_on_outlined"_s, Tone::red, compact(double(i(queue, "suspended"_L1))),
        u"Suspended accounts"_s, {u"Signed out and blocked"_s}, std::nullopt,
        canUsers ? goTo(u"admin.users"_s) : std::function<void()>());
    suspendedCard->setObjectName(u"card-suspended"_s);
    cards << attendanceCard << waitingCard << suspendedCard;
    children << new KpiGrid(cards, kpiColumnsMax);

    // New accounts and the accounts mix.
    auto *signups = new Panel(
        u"New accounts over time"_s, u"Are more people joining KORVID "_s + periodText + u'?',
        new BarChart(ChartPoint::listFromJson(view.signups), Brand::color(Brand::signupBars),
                     chartHeight, u" new"_s));
    signups->setObjectName(u"panel-signups"_s);
    QList<Slice> slices;
    for (qsizetype n = 0; n < view.mix.size(); ++n) {
        const Record &entry = view.mix[n];
        // Colours cycle through mixPalette by position. With four colours, the fifth slice reuses
        // the first one.
        slices << Slice{s(entry, "label"_L1), i(entry, "n"_L1),
                        Brand::color(Brand::mixPalette[n % std::size(Brand::mixPalette)])};
    }
    auto *mix = new Panel(u"Accounts by type"_s, u"Who uses KORVID today (active accounts)."_s,
                          new Donut(slices, u"accounts"_s, donutSize));
    mix->setObjectName(u"panel-mix"_s);
    children << new Cols({signups, mix}, {3, 2});

    // Feature use: money figures have no bar of their own; the others share the largest count.
    qint64 scale = 1;
    for (const Record &feature : view.features) {
        if (!b(feature, "money"_L1))
            scale = std::max(scale, i(feature, "now"_L1));
    }
    QList<QWidget *> meters;
    for (const Record &feature : view.features) {
        const bool money = b(feature, "money"_L1);
        const Record change = obj(feature, "change"_L1).value_or(Record{});
        auto *meter =
            new MeterRow(s(feature, "label"_L1), money ? 0 : i(feature, "now"_L1), scale,
                         s(feature, "now_text"_L1),
                         Brand::color(money ? Brand::featureMeterMoney : Brand::featureMeter),
                         meterChange(change));
        meter->setObjectName(u"feature-meter"_s);
        setPlainToolTip(meter, s(feature, "note"_L1));
        meters << meter;
    }
    auto *features = new Panel(u"Feature use"_s,
                               u"How much schools actually use KORVID "_s + periodText +
                                   u", against the period before."_s,
                               admin::column(meters));
    features->setObjectName(u"panel-features"_s);

    // The registrations waiting for a decision.
    QWidget *queueBody = nullptr;
    // An empty queue shows a note in place of rows.
    if (view.queue.isEmpty()) {
        queueBody = new EmptyNote(u"Nothing is waiting. Every application has a decision."_s,
                                  u"task_alt"_s);
    } else {
        QList<QWidget *> rows;
        for (const Record &entry : view.queue) {
            // Any kind other than "professional" is handled as an institution registration.
            const bool professional = s(entry, "kind"_L1) == "professional"_L1;
            auto *row = new ListRow(
                s(entry, "name"_L1),
                (professional ? u"Independent educator"_s : admin::typeLabel(s(entry, "sub"_L1))) +
                    u" · "_s + relative(s(entry, "created_at"_L1)));
            row->setObjectName(u"queue-row"_s);
            row->setIcon(professional ? u"workspace_premium_outlined"_s : u"apartment_outlined"_s,
                         professional ? Brand::toneAmber : Brand::toneViolet);
            row->addTrailing(statusPill(s(entry, "status"_L1)));
            // The same kind string goes into the row property and chooses which ReviewPage opens.
            const QString kind = professional ? u"professionals"_s : u"institutions"_s;
            const qint64 id = i(entry, "id"_L1);
            row->setProperty("registrationId", id);
            row->setProperty("kind", kind);
            connect(row, &ListRow::clicked, this, [self, kind, id] {
                if (self)
                    self->openRegistration(kind, id);
            });
            rows << row;
        }
        queueBody = admin::column(rows, 0, admin::rowsGapAfter);
    }
    QWidget *viewAll = nullptr;
    if (canInstitutions) {
        viewAll = Panel::textAction(u"View all"_s, goTo(u"admin.institutions"_s));
        viewAll->setObjectName(u"queue-view-all"_s);
    }
    auto *waiting = new Panel(u"Waiting for review"_s, u"Oldest applications first."_s, queueBody,
                              viewAll, false);
    waiting->setObjectName(u"panel-queue"_s);
    children << new Cols({features, waiting}, {3, 2});

    // The latest audited actions.
    if (!view.recent.isEmpty()) {
        QList<QWidget *> tiles;
        for (const Record &entry : view.recent)
            tiles << new admin::ActivityTile(entry);
        auto *recentAll = Panel::textAction(u"View all"_s, goTo(u"admin.audit"_s));
        recentAll->setObjectName(u"recent-view-all"_s);
        auto *recent =
            new Panel(u"Recent activity"_s, u"The latest actions across KORVID, newest first."_s,
                      admin::column(tiles, 0, admin::rowsGapAfter), recentAll, false);
        recent->setObjectName(u"panel-recent"_s);
        children << recent;
    }

    // DashBody's callback reloads the overview if the page still exists.
    return new DashBody(children, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->_load();
    });
}

} // namespace korvid
