// LiveTile, joinLive and the page of the "live" entry.
#include "screens/live.h"

#include "brand.h"
#include "platform.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/links.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// The notice used when the opener reports failure; joinLive sends it and any ApiException message
// to the same toast.
const QString browserFailed = u"Could not open your web browser."_s;
constexpr int joinIconSize = 18;

// Builds the relative path /i/<slug>/live/<id>, each part through pathSegment; liveAddress turns
// it into a full address with linkAddress.
QString livePath(const Record &record)
{
    return u"/i/"_s + pathSegment(s(record, "school_slug"_L1)) + u"/live/"_s +
           pathSegment(i(record, "id"_L1));
}

// The label and colour follow `running`: "Join now" on brand red (error red on hover), otherwise a
// plain filled "Join". The click is connected with `context` as receiver, so the connection goes
// away with it, and the record is captured by value so the lambda still has it when clicked later.
QPushButton *joinButton(const Record &record, bool running, QWidget *context)
{
    auto *button = new QPushButton(running ? u"Join now"_s : u"Join"_s);
    button->setObjectName(u"live-join"_s);
    button->setProperty("kind", u"filled"_s);
    button->setIcon(Brand::icon(u"open_in_new"_s, Brand::white));
    button->setIconSize(QSize(joinIconSize, joinIconSize));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the button from turning into the default button that Enter presses inside a dialog.
    button->setAutoDefault(false);
    if (running) {
        button->setStyleSheet(
            u"QPushButton { background: %1; } QPushButton:hover { background: %2; }"_s.arg(
                Brand::css(Brand::brandRed), Brand::css(Brand::error)));
    }
    QObject::connect(button, &QPushButton::clicked, context,
                     [context, record] { joinLive(context, record); });
    return button;
}

} // namespace

// can_join is tested first, so a class that may be joined gets a button whatever its status;
// status "ended" with can_join true yields join. Only status "live" makes it joinNow. Any other
// status, empty or unknown included, falls through to countdown.
LiveTrailing liveTrailing(const Record &record)
{
    const QString status = s(record, "status"_L1);
    if (b(record, "can_join"_L1))
        return status == "live"_L1 ? LiveTrailing::joinNow : LiveTrailing::join;
    if (status == "ended"_L1)
        return LiveTrailing::ended;
    if (status == "cancelled"_L1)
        return LiveTrailing::cancelled;
    return LiveTrailing::countdown;
}

QString liveSubtitle(const Record &record)
{
    // A class without a planned length shows none (rather than "0 min").
    const QJsonValue minutes = record.value("duration_minutes"_L1);
    // Only a missing key or a JSON null counts as no length; an explicit 0 still reads "0 min".
    const bool hasLength = !minutes.isUndefined() && !minutes.isNull();
    const QString host = s(record, "host"_L1);
    // Each missing part is passed as an empty string, so no host gives nothing rather than a bare
    // "with ".
    return joinFacts(
        {when(s(record, "starts_at"_L1)),
         hasLength ? QString::number(i(record, "duration_minutes"_L1)) + u" min"_s : QString(),
         s(record, "class"_L1), host.isEmpty() ? QString() : u"with "_s + host});
}

LiveTile::LiveTile(const Record &record, QWidget *parent)
    : ListRow(s(record, "title"_L1), liveSubtitle(record), parent)
    , m_trailing(liveTrailing(record))
{
    setObjectName(u"live-tile"_s);
    setProperty("liveId", i(record, "id"_L1));
    // Only the join button acts; a click on the rest of the row is ignored.
    setClickable(false);
    // The icon follows the status itself, not m_trailing, so a running class that cannot be joined
    // still gets the red broadcast icon.
    if (s(record, "status"_L1) == "live"_L1)
        setIcon(u"sensors"_s, Brand::brandRed);
    else
        setIcon(u"videocam"_s, Brand::brandBlue);

    switch (m_trailing) {
    case LiveTrailing::joinNow:
    case LiveTrailing::join:
        // The tile is the context, so a failure notice appears over the tile while it still
        // exists.
        addTrailing(joinButton(record, m_trailing == LiveTrailing::joinNow, this));
        break;
    case LiveTrailing::ended: {
        auto *pill = new Pill(u"Ended"_s, PillTone::neutral);
        pill->setObjectName(u"live-ended"_s);
        addTrailing(pill);
        break;
    }
    case LiveTrailing::cancelled: {
        auto *pill = new Pill(u"Cancelled"_s, PillTone::bad);
        pill->setObjectName(u"live-cancelled"_s);
        addTrailing(pill);
        break;
    }
    case LiveTrailing::countdown: {
        // Shows the relative time until starts_at, muted and unwrapped; it also appears for any
        // unknown status that is not joinable.
        auto *label = textLabel(relative(s(record, "starts_at"_L1)), Brand::Type::listSubtitle,
                                Brand::muted, nullptr, Wrap::No);
        label->setObjectName(u"live-when"_s);
        addTrailing(label);
        break;
    }
    }
}

QUrl liveAddress(const Record &record)
{
    const std::optional<QUrl> address = linkAddress(livePath(record));
    // An address that cannot be formed becomes an ApiException with the bad_response code and
    // message, which joinLive catches and shows as a notice.
    if (!address)
        throw ApiException(u"bad_response"_s, messages::badResponse, 0);
    return *address;
}

void joinLive(QWidget *context, const Record &record)
{
    // The guard turns null if `context` is deleted before the notice is due, so the toast is then
    // skipped; a null context skips it too.
    QPointer<QWidget> guard(context);
    QString problem;
    // Only ApiException is caught; a false return from openUrl is the other way to fail.
    try {
        if (!platform::urlOpener().openUrl(liveAddress(record)))
            problem = browserFailed;
    } catch (const ApiException &e) {
        problem = e.message;
    }
    if (!problem.isEmpty() && guard)
        toast(guard, problem);
}

LivePage::LivePage(Session &session, QString schoolSlug, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"live-page"_s);
    Api *api = &session.api();
    // The fetch captures the Api by raw pointer, so the session must outlive this loader; the slug
    // is moved into the lambda.
    m_loader = new Loader(
        [api, slug = std::move(schoolSlug)]() -> QCoro::Task<Record> {
            QCoro::Task<QJsonValue> getting =
                api->get(u"/schools/"_s + pathSegment(slug) + u"/live"_s);
            const QJsonValue reply = co_await std::move(getting);
            // The reply is read as an object whose "upcoming" and "recent" lists feed the two
            // sections.
            co_return asMap(reply);
        },
        [](const Record &live, const AsyncAction &reload) -> QWidget * {
            // One LiveTile per record of the list under `key`, in the order received; the tiles
            // get no parent here and are handed to a Section.
            auto tiles = [&live](QLatin1StringView key) {
                QList<QWidget *> rows;
                for (const Record &record : list(live, key))
                    rows << new LiveTile(record);
                return rows;
            };
            auto *upcoming =
                new Section(u"Coming up"_s, tiles("upcoming"_L1), u"No live classes booked."_s);
            upcoming->setObjectName(u"live-upcoming"_s);
            auto *recent = new Section(u"Recent"_s, tiles("recent"_L1), u"No past classes yet."_s);
            recent->setObjectName(u"live-recent"_s);
            // `reload` goes to PageBody, which is what lets pulling the page down fetch again.
            return new PageBody({new PageTitle(u"Live classes"_s, u"Joining opens the class on "_s +
                                                                      settings::webSiteName() +
                                                                      u" in your browser."_s),
                                 upcoming, recent},
                                reload, maxWidth);
        },
        this);
    auto *column = new QVBoxLayout(this);
    // With zero margins the loader, and later the page it builds, fills the whole widget.
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

} // namespace korvid
