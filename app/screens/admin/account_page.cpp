// AccountDetailPage: one account with its facts, roles and history; suspend and reactivate.
#include "async.h"
#include "brand.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "widgets/dash.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Width in pixels of the suspend reason dialog.
constexpr int suspendDialogWidth = 440;
constexpr int cardPadding = 16;
// At most four figure cards are placed in one row of the grid, which holds exactly four.
constexpr int kpiColumnsMax = 4;

} // namespace

AccountDetailPage::AccountDetailPage(Session &session, qint64 id, QWidget *parent)
    : RecordPage(session, parent)
    , m_id(id)
{
    setObjectName(u"account-page"_s);
}

QString AccountDetailPage::path() const
{
    // The same address serves the fetch, and with "/status" added it serves the suspend and
    // reactivate requests.
    return u"/admin/users/"_s + pathSegment(m_id);
}

void AccountDetailPage::check(const Record &record) const
{
    (void)list(record, "roles"_L1);
    (void)list(record, "history"_L1);
}

QWidget *AccountDetailPage::build(const Record &record)
{
    const QPointer<AccountDetailPage> self(this);
    const QString status = s(record, "status"_L1);

    // Header: the status, and the action the service allows this administrator.
    QList<QWidget *> actions{statusPill(status)};
    // A button appears only when can_suspend is true. "active" offers Suspend and "suspended"
    // offers Reactivate; any other status shows only the pill.
    if (b(record, "can_suspend"_L1)) {
        QPushButton *action = nullptr;
        if (status == "active"_L1) {
            action = admin::actionButton(u"Suspend"_s, u"do_not_disturb_on"_s,
                                         Brand::decisionRefuse, false);
            action->setObjectName(u"account-suspend"_s);
        } else if (status == "suspended"_L1) {
            action = admin::actionButton(u"Reactivate"_s, u"restart_alt"_s,
                                         Brand::decisionReactivate, true);
            action->setObjectName(u"account-reactivate"_s);
        }
        if (action) {
            // The verb is the action string that _status sends in the request body.
            const QString verb = status == "active"_L1 ? u"suspend"_s : u"reactivate"_s;
            // The lambda keeps a copy of the record as it was when built. It is used for the name
            // in the dialog.
            connect(action, &QPushButton::clicked, this, [self, record, verb] {
                if (self)
                    detach(self->_status(record, verb));
            });
            actions << action;
        }
    }
    // The subtitle reads "<email> · <type label>".
    QList<QWidget *> children{new DashHeader(shownName(s(record, "name"_L1)),
                                             s(record, "email"_L1) + u" · "_s +
                                                 admin::typeLabel(s(record, "account_type"_L1)),
                                             actions)};

    // Key facts.
    const QString lastLogin = s(record, "last_login_at"_L1);
    // The helper makes one KpiCard and gives it the object name the tests look for.
    auto figure = [](const char *name, const QString &icon, Tone tone, const QString &value,
                     const QString &label, const QStringList &notes = {}) {
        auto *card = new KpiCard(icon, tone, value, label, notes);
        card->setObjectName(QLatin1StringView(name));
        return card;
    };
    children << new KpiGrid(
        {figure("figure-joined", u"event_outlined"_s, Tone::blue,
                when(s(record, "created_at"_L1), false), u"Joined"_s),
         figure("figure-last-sign-in", u"login"_s, Tone::green,
                lastLogin.isEmpty() ? u"Never"_s : relative(lastLogin), u"Last sign-in"_s),
         figure("figure-two-step", u"verified_user_outlined"_s, Tone::violet,
                b(record, "mfa"_L1) ? u"On"_s : u"Off"_s, u"Two-step sign-in"_s,
                {b(record, "email_verified"_L1) ? u"Email confirmed"_s : u"Email not confirmed"_s}),
         figure("figure-devices", u"devices_outlined"_s, Tone::sky,
                QString::number(i(record, "app_devices"_L1)), u"App devices signed in"_s)},
        kpiColumnsMax);

    // Why it is suspended.
    const QString reason = s(record, "suspended_reason"_L1);
    // The red card appears only when the service sends a non-empty suspended_reason.
    if (!reason.isEmpty()) {
        auto *card =
            textLabel(u"Suspended: "_s + reason, Brand::Type::bodyStrong, Brand::decisionRefuse);
        card->setObjectName(u"suspended-card"_s);
        card->setMargin(cardPadding);
        card->setStyleSheet(u"QLabel { background: %1; border-radius: %2px; }"_s.arg(
            Brand::css(Brand::suspendedCard), QString::number(Brand::cardRadius)));
        children << card;
    }

    // Roles and linked children.
    const QList<Record> roles = list(record, "roles"_L1);
    QWidget *rolesBody = nullptr;
    if (roles.isEmpty()) {
        rolesBody = new EmptyNote(u"No roles."_s, u"badge_outlined"_s);
    } else {
        QList<QWidget *> rows;
        for (const Record &role : roles) {
            const QString institution = s(role, "institution"_L1);
            auto *row =
                new ListRow(s(role, "name"_L1),
                            institution.isEmpty() ? s(role, "scope"_L1) + u" role"_s : institution);
            row->setObjectName(u"role-row"_s);
            row->setIcon(u"badge_outlined"_s, Brand::brandBlue);
            row->setClickable(false);
            rows << row;
        }
        // The children count row is added only when the record has a "children" key. A count of 0
        // then still shows "0 linked children".
        if (record.contains("children"_L1)) {
            auto *row =
                new ListRow(QString::number(i(record, "children"_L1)) + u" linked children"_s);
            row->setObjectName(u"children-row"_s);
            row->setIcon(u"child_care_outlined"_s, Brand::plum);
            row->setClickable(false);
            rows << row;
        }
        rolesBody = admin::column(rows, 0, admin::rowsGapAfter);
    }
    auto *rolesPanel = new Panel(u"Roles"_s, std::nullopt, rolesBody, nullptr, false);
    rolesPanel->setObjectName(u"panel-roles"_s);

    QWidget *history = admin::historyPanel(list(record, "history"_L1), u"No history."_s);
    // The roles panel and the history panel are placed side by side.
    children << new Cols({rolesPanel, history});

    return new DashBody(children);
}

// Suspend collects a reason in a dialog; reactivate asks only for a confirmation. Both then post
// to the same status address.
QCoro::Task<> AccountDetailPage::_status(Record record, QString action)
{
    QPointer<AccountDetailPage> self(this);
    const QString name = shownName(s(record, "name"_L1));
    const bool suspend = action == "suspend"_L1;
    QString reason;
    if (suspend) {
        const admin::ReasonDialog dialog = admin::reasonDialog(
            u"Suspend "_s + name + u'?', suspendDialogWidth,
            u"They will be signed out everywhere, on the website and in the apps, and cannot "
            "sign in until reactivated."_s,
            u"Reason (at least 10 characters)"_s, 2, 4, u"Suspend"_s, Brand::decisionRefuse, true);
        // The field is held through a QPointer because the dialog may be destroyed by the time the
        // modal returns. An empty reason is then read.
        const QPointer<QPlainTextEdit> reasonEdit(dialog.field);
        const std::optional<int> answer = co_await showModal(this, dialog.card);
        // Only the answer 1 goes on. Closing or cancelling the dialog, or a page that is gone,
        // ends here.
        if (!self || answer != 1)
            co_return;
        reason = reasonEdit ? reasonEdit->toPlainText() : QString();
    } else {
        // The texts are made before the await: g++ 12 fails on literals in an await's
        // expression.
        const QString message = u"They will be able to sign in again."_s;
        const QString title = u"Reactivate "_s + name + u'?';
        const QString verb = u"Reactivate"_s;
        const bool confirmed = co_await confirm(this, message, title, verb);
        if (!self || !confirmed)
            co_return;
    }

    const QString address = path() + u"/status"_s;
    // Reactivate sends an empty reason alongside the action.
    const QJsonObject body{{u"action"_s, action}, {u"reason"_s, reason}};
    const QString done =
        suspend ? u"Account suspended. They have been signed out."_s : u"Account reactivated."_s;
    // postAction shows done and then the record the service returns. A refusal shows the service's
    // message and leaves the page unchanged.
    co_await postAction(address, body, done);
}

} // namespace korvid
