// Children's profiles on this PC and the way into one.
#include "async.h"
#include "brand.h"
#include "screens/account.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/list_row.h"

#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

QString moneyText(const Record &record, QLatin1StringView key)
{
    // The value under key must be an object, and its "text" is shown. An empty string is returned
    // when that object is absent.
    const std::optional<Record> money = obj(record, key);
    return money ? s(*money, "text"_L1) : QString();
}

// "paid" maps to good, "partial" to info and "overdue" to bad. Any other status, empty included,
// maps to warn.
PillTone invoiceTone(const QString &status)
{
    if (status == "paid"_L1)
        return PillTone::good;
    if (status == "partial"_L1)
        return PillTone::info;
    if (status == "overdue"_L1)
        return PillTone::bad;
    return PillTone::warn;
}

QCoro::Task<> openChildProfile(QWidget *context, Session &session, Record record)
{
    // A successful switch may destroy the context widget. The guard lets the error paths check
    // that before showing a toast.
    QPointer<QWidget> guard(context);
    const QString name = s(record, "name"_L1);
    const QString message =
        u"Enter "_s + name + u"'s profile PIN. A parent's password is needed to come back."_s;
    const QString label = u"PIN"_s;
    const QString title = u"Open "_s + name + u"'s profile"_s;
    const std::optional<QString> pin = co_await askSecret(context, message, label, title, true);
    // A cancelled dialog or an empty PIN ends the call without a request.
    if (!pin || pin->isEmpty())
        co_return;
    try {
        // On success the whole program turns to the child: the calling page goes with it.
        const qint64 profileId = i(record, "id"_L1);
        co_await session.openChild(profileId, *pin);
    } catch (const ApiException &e) {
        if (guard)
            toast(guard, e.message);
    } catch (const std::exception &) {
        if (guard)
            toast(guard, Loader::genericError);
    }
}

namespace {

const QString openLabel = u"Open profile"_s;
const QString openingLabel = u"Opening..."_s;

// One switch at a time: every "Open profile" waits while one runs; the one pressed says so.
void syncOpenButton(QPushButton *button, const Session &session)
{
    // idle and not pressed gives an enabled "Open profile". Pressed while a switch runs gives a
    // disabled "Opening...". Any other button is disabled while a switch runs. A pressed button
    // that is idle again is disabled until openFromButton clears its flag.
    const bool idle = session.switching() == Session::Switch::idle;
    const bool pressed = button->property("opening").toBool();
    button->setEnabled(idle && !pressed);
    button->setText(pressed && !idle ? openingLabel : openLabel);
}

QCoro::Task<> openFromButton(QPointer<QWidget> guard, Session *session, Record record,
                             QPointer<QPushButton> button)
{
    // The flag is set before the await, so the switchChanged update shows "Opening..." on this
    // button alone.
    button->setProperty("opening", true);
    QWidget *context = guard;
    co_await openChildProfile(context, *session, record);
    // The button may have been destroyed with its page during the switch. In that case nothing is
    // reset.
    if (!button)
        co_return;
    button->setProperty("opening", false);
    syncOpenButton(button, *session);
}

} // namespace

QPushButton *openProfileButton(QWidget *context, Session &session, const Record &record)
{
    auto *open = new QPushButton(openLabel);
    open->setObjectName(u"open-profile"_s);
    open->setProperty("kind", u"outlined"_s);
    open->setCursor(Qt::PointingHandCursor);
    open->setAutoDefault(false);
    QPointer<QWidget> guard(context);
    Session *sessionPtr = &session;
    // Both connections use the button as their context, so they end when the button is destroyed.
    // Each change of session.switching() calls syncOpenButton again.
    QObject::connect(&session, &Session::switchChanged, open,
                     [open, sessionPtr] { syncOpenButton(open, *sessionPtr); });
    QObject::connect(open, &QPushButton::clicked, open, [guard, sessionPtr, record, open] {
        // The "opening" flag ignores repeat clicks while this button's attempt runs. The guard
        // skips clicks once the context is gone.
        if (guard && !open->property("opening").toBool())
            detach(openFromButton(guard, sessionPtr, record, open));
    });
    // The first sync makes a new button match a switch that is already under way.
    syncOpenButton(open, session);
    return open;
}

Profiles::Profiles(Session &session, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"profiles-box"_s);
    Session *sessionPtr = &session;
    QPointer<Profiles> self(this);
    m_loader = new Loader(
        [sessionPtr]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting = sessionPtr->api().get(u"/profiles"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [sessionPtr, self](const QList<Record> &profiles, const AsyncAction &) -> QWidget * {
            // No profiles, or a page already gone, gives an empty widget, so the section takes no
            // room.
            if (profiles.isEmpty() || !self)
                return new QWidget; // takes no room
            QList<QWidget *> rows;
            for (const Record &profile : profiles) {
                auto *row = new ListRow(shownName(s(profile, "name"_L1)), s(profile, "level"_L1));
                row->setObjectName(u"profile-row"_s);
                row->setIcon(u"child_care"_s, Brand::brandBlue);
                row->setClickable(false);
                // Each row's button uses the Profiles widget as its context for toasts.
                row->addTrailing(openProfileButton(self, *sessionPtr, profile));
                rows << row;
            }
            auto *section = new Section(u"Children's profiles on this PC"_s, rows);
            section->setObjectName(u"profiles"_s);
            return section;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

} // namespace korvid
