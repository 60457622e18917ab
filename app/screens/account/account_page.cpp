// AccountPage: who is signed in, schools, profiles, devices, links and signing out.
#include "async.h"
#include "brand.h"
#include "screens/account.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/links.h"
#include "ui/list_row.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Width and height in pixels of the logout icon on the "Sign out of this PC" button. Both sides of
// the QSize use it, so the icon is square.
constexpr int signOutIconSize = 18;

// "role_names": a list joined with ", ", or the text itself.
QString roleNames(const Record &institution)
{
    // "role_names" may arrive as a single string, which is returned unchanged, or as an array.
    const QJsonValue names = institution.value("role_names"_L1);
    if (names.isString())
        return names.toString();
    // Any value that is not a string gives an empty array here, and so an empty result. Array
    // entries that are not strings are skipped, so ["Teacher", 3, "Parent"] gives "Teacher,
    // Parent".
    QStringList out;
    for (const QJsonValue &name : names.toArray()) {
        if (name.isString())
            out << name.toString();
    }
    return out.join(u", "_s);
}

// Builds one school row that cannot be clicked. The school name is the title and the joined roles
// are the subtitle.
ListRow *schoolRow(const Record &institution)
{
    auto *row = new ListRow(s(institution, "name"_L1), roleNames(institution));
    row->setObjectName(u"school-row"_s);
    row->setIcon(u"apartment"_s, Brand::navy);
    row->setClickable(false);
    const QString status = s(institution, "status"_L1);
    // A pill is added only when the status is present and is not "approved", so approved schools
    // show no status at all.
    if (!status.isEmpty() && status != "approved"_L1) {
        // The const status is copied before replace so that it can be changed. An underscore
        // becomes a space, so "pending_review" shows as "pending review".
        auto *pill = new Pill(QString(status).replace(u'_', u' '), PillTone::neutral);
        pill->setObjectName(u"school-status"_s);
        row->addTrailing(pill);
    }
    return row;
}

QString deviceSubtitle(const Record &device)
{
    const QString version = s(device, "app_version"_L1);
    // The subtitle reads "Signed in <date> · Last used <relative time>", followed by " · App
    // <version>" only when app_version is not empty.
    return u"Signed in "_s + when(s(device, "signed_in_at"_L1), false) + u" · Last used "_s +
           relative(s(device, "last_used_at"_L1)) +
           (version.isEmpty() ? QString() : u" · App "_s + version);
}

// With an empty link the row is shown but cannot be clicked. Otherwise a click passes the link and
// the mail setting unchanged to openLink.
ListRow *moreRow(const QString &icon, const QString &title, const QString &subtitle,
                 const QString &name, const QString &link, MailLinks mail)
{
    auto *row = new ListRow(title, subtitle);
    row->setObjectName(name);
    row->setIcon(icon, Brand::navy);
    if (link.isEmpty()) {
        row->setClickable(false);
    } else {
        // Whether the browser or the mail program opened is not checked here.
        QObject::connect(row, &ListRow::clicked, row, [link, mail] { openLink(link, mail); });
    }
    return row;
}

} // namespace

AccountPage::AccountPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_user(session.user().value_or(Record{}))
{
    setObjectName(u"account-page"_s);
    Api *api = &m_session.api();
    // The build callback may run after the page is destroyed. The QPointer lets it notice that and
    // return a blank widget instead of touching a dead page.
    QPointer<AccountPage> self(this);
    // The fetch lambda captures only the Api pointer, not the page. It loads the app sign-ins from
    // /sessions and hands the list to build on every load and reload.
    m_loader = new Loader(
        [api]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting = api->get(u"/sessions"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [self](const QList<Record> &devices, const AsyncAction &) -> QWidget * {
            return self ? self->build(devices) : new QWidget;
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

// build runs on every load. It combines the user record fixed at construction with the device list
// just fetched.
QWidget *AccountPage::build(const QList<Record> &devices)
{
    QList<QWidget *> children;
    children << new PageTitle(s(m_user, "name"_L1), s(m_user, "email"_L1));

    QList<QWidget *> schools;
    for (const Record &institution : list(m_user, "institutions"_L1))
        schools << schoolRow(institution);
    auto *schoolSection =
        new Section(u"Your schools"_s, schools, u"You are not part of a school yet."_s);
    schoolSection->setObjectName(u"account-schools"_s);
    children << schoolSection;

    if (m_session.isParent()) {
        // The Profiles widget is created on the first build only and reused afterwards. reload()
        // takes it out of the old content before that content is thrown away, so this same
        // instance is added again here.
        if (!m_profiles)
            m_profiles = new Profiles(m_session);
        children << m_profiles;
    }

    QList<QWidget *> deviceRows;
    for (const Record &device : devices) {
        // The id is stored as the row's "sessionId" property, and it is copied into the sign-out
        // lambda.
        const qint64 id = i(device, "id"_L1);
        const QString name = s(device, "device_name"_L1);
        auto *row = new ListRow(name, deviceSubtitle(device));
        row->setObjectName(u"device-row"_s);
        row->setProperty("sessionId", id);
        // A platform of "windows" gets the Windows desktop icon. Any other value, empty included,
        // gets the generic devices icon.
        row->setIcon(s(device, "platform"_L1) == "windows"_L1 ? u"desktop_windows"_s : u"devices"_s,
                     Brand::navy);
        row->setClickable(false);
        // The current sign-in gets a "This PC" pill and no per-row button. Signing out of this PC
        // is done by the separate button further down.
        if (b(device, "current"_L1)) {
            auto *pill = new Pill(u"This PC"_s, PillTone::info);
            pill->setObjectName(u"device-this-pc"_s);
            row->addTrailing(pill);
        } else if (!m_session.childProfile()) {
            // A child's profile signs nothing out: not this PC, where the parent's sign-in
            // may be waiting, and not another device.
            auto *signOut = new QPushButton(u"Sign out"_s);
            signOut->setObjectName(u"device-sign-out"_s);
            signOut->setProperty("kind", u"text"_s);
            signOut->setCursor(Qt::PointingHandCursor);
            signOut->setAutoDefault(false);
            // id and name are captured by value, so the click still works after the loop ends.
            // detach starts the revoke coroutine without waiting for it.
            connect(signOut, &QPushButton::clicked, this,
                    [this, id, name] { detach(_revoke(id, name)); });
            row->addTrailing(signOut);
        }
        deviceRows << row;
    }
    auto *deviceSection =
        new Section(u"Signed in on these devices"_s, deviceRows, u"No app sign-ins."_s);
    deviceSection->setObjectName(u"account-devices"_s);
    children << deviceSection;

    // The support address is read once and used twice: as the subtitle of the help row and as its
    // mailto: target.
    const QString support = settings::supportEmail();
    // The website row opens "/dashboard" with mail links refused. The help row opens a mailto:
    // link with mail allowed. The about row has an empty link, so it cannot be clicked.
    auto *more = new Section(
        u"More"_s, {moreRow(u"language"_s, u"Open "_s + settings::webSiteName(),
                            u"For things the app does not do yet"_s, u"more-web"_s, u"/dashboard"_s,
                            MailLinks::refused),
                    moreRow(u"help_outline"_s, u"Help and support"_s, support, u"more-help"_s,
                            u"mailto:"_s + support, MailLinks::allowed),
                    moreRow(u"info_outlined"_s, u"About this app"_s,
                            u"KORVID for Windows "_s + QString::fromLatin1(settings::appVersion) +
                                u" · Brindlecove"_s,
                            u"more-about"_s, {}, MailLinks::refused)});
    more->setObjectName(u"account-more"_s);
    children << more;

    // The whole-PC sign-out is offered only when no child profile is open.
    if (!m_session.childProfile()) {
        auto *signOut = new QPushButton(u"Sign out of this PC"_s);
        signOut->setObjectName(u"sign-out"_s);
        signOut->setProperty("kind", u"outlined"_s);
        signOut->setIcon(Brand::icon(u"logout"_s, Brand::brandRed));
        signOut->setIconSize(QSize(signOutIconSize, signOutIconSize));
        signOut->setCursor(Qt::PointingHandCursor);
        signOut->setAutoDefault(false);
        signOut->setStyleSheet(
            u"QPushButton { color: %1; border-color: %1; }"_s.arg(Brand::css(Brand::brandRed)));
        connect(signOut, &QPushButton::clicked, this, [this] { detach(_signOut()); });
        // The button sits in a row that ends in a stretch, so it keeps its natural width at the
        // left instead of spanning the column.
        auto *box = new QWidget;
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(signOut);
        row->addStretch(1);
        children << box;
    }

    // The refresh action holds only a QPointer. A pull-to-refresh after the page is gone therefore
    // does nothing.
    const AsyncAction reload = [self = QPointer<AccountPage>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->reload();
    };
    auto *body = new PageBody(children, reload, maxWidth);
    // Profiles was hidden by reload(). It is shown again only now, once it has been placed in the
    // new body.
    if (m_profiles)
        m_profiles->show();
    return body;
}

// The dialog comes first. The request is sent only if the user confirms and the page still exists,
// and the list is then loaded again.
QCoro::Task<> AccountPage::_revoke(qint64 sessionId, QString deviceName)
{
    QPointer<AccountPage> self(this);
    const QString message = deviceName + u" will need to sign in again."_s;
    const QString title = u"Sign out that device?"_s;
    const QString action = u"Sign out"_s;
    const bool sure = co_await confirm(this, message, title, action);
    if (!self || !sure)
        co_return;
    // The session outlives every page: safe to hold across the await.
    Api &api = m_session.api();
    try {
        // The request is a POST to /sessions/<id>/revoke with an empty JSON object as its body.
        const QString path = u"/sessions/"_s + pathSegment(sessionId) + u"/revoke"_s;
        const QJsonObject body;
        co_await api.post(path, body);
    } catch (const ApiException &e) {
        // When the service refuses, its message is shown as a toast and the list is not reloaded.
        if (self)
            toast(this, e.message);
        co_return;
    }
    if (self)
        co_await reload();
}

QCoro::Task<> AccountPage::reload()
{
    // The profiles section outlives the page's reloads (it loads once per page): it is taken
    // out of the content that the reload throws away.
    if (m_profiles) {
        m_profiles->hide();
        m_profiles->setParent(this);
    }
    // The loader's reload fetches /sessions again and calls build once more, which places the kept
    // Profiles widget back in the page.
    return m_loader->reload();
}

QCoro::Task<> AccountPage::_signOut()
{
    QPointer<AccountPage> self(this);
    // The session is taken as a reference before the await. The sign-out after it runs only if the
    // user confirmed and the page still existed when the dialog closed.
    Session &session = m_session;
    const QString message = u"You will need your email and password to sign in again."_s;
    const QString title = u"Sign out?"_s;
    const QString action = u"Sign out"_s;
    const bool sure = co_await confirm(this, message, title, action);
    if (!self || !sure)
        co_return;
    co_await session.signOut();
}

} // namespace korvid
