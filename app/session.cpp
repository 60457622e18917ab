#include "session.h"

#include "async.h"
#include "platform.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <dpapi.h>
#include <windows.h>
#endif

namespace korvid {

// ---- SecureTokenStore ------------------------------------------------------------------

namespace {

// Marks fallback content that the operating system's per-user protection has sealed.
const QByteArray protectedMarker = QByteArrayLiteral("KORVID-DPAPI:");

QByteArray protect(const QByteArray &plain)
{
#ifdef Q_OS_WIN
    DATA_BLOB in{static_cast<DWORD>(plain.size()),
                 reinterpret_cast<BYTE *>(const_cast<char *>(plain.constData()))};
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"KORVID", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        throw std::runtime_error("Could not protect the sign-in token.");
    const QByteArray sealed(reinterpret_cast<const char *>(out.pbData),
                            static_cast<qsizetype>(out.cbData));
    LocalFree(out.pbData);
    return protectedMarker + sealed.toBase64();
#else
    // Elsewhere the file itself is private to its owner (0600 in a 0700 folder).
    return plain;
#endif
}

std::optional<QByteArray> unprotect(const QByteArray &content)
{
    if (!content.startsWith(protectedMarker))
        return content; // a plain-text token file is read as it is
#ifdef Q_OS_WIN
    const QByteArray sealed = QByteArray::fromBase64(content.mid(protectedMarker.size()));
    DATA_BLOB in{static_cast<DWORD>(sealed.size()),
                 reinterpret_cast<BYTE *>(const_cast<char *>(sealed.constData()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    QByteArray plain(reinterpret_cast<const char *>(out.pbData),
                     static_cast<qsizetype>(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return plain;
#else
    return std::nullopt;
#endif
}

void writeFallback(const QString &key, const QString &value)
{
    const QString path = SecureTokenStore::fallbackPath(key);
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not create the folder for the sign-in token.");
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Could not write the sign-in token.");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = protect(value.toUtf8());
    if (file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("Could not write the sign-in token.");
}

void removeFallback(const QString &key)
{
    QFile file(SecureTokenStore::fallbackPath(key));
    if (file.exists() && !file.remove())
        throw std::runtime_error("Could not delete the sign-in token.");
}

} // namespace

QString SecureTokenStore::fallbackPath(const QString &key)
{
    return QDir(platform::folders().applicationSupport()).filePath(key + QStringLiteral(".dat"));
}

QCoro::Task<std::optional<QString>> SecureTokenStore::read(QString key)
{
    const SecureRead stored = co_await platform::secureStore().read(key);
    if (stored.ok && stored.value)
        co_return stored.value;
    try {
        QFile file(fallbackPath(key));
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            co_return std::nullopt;
        const auto plain = unprotect(file.readAll());
        if (!plain)
            co_return std::nullopt;
        co_return QString::fromUtf8(*plain).trimmed();
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> SecureTokenStore::write(QString key, std::optional<QString> value)
{
    if (value) {
        const bool stored = co_await platform::secureStore().write(key, *value);
        if (!stored)
            writeFallback(key, *value);
        co_return;
    }
    const bool removed = co_await platform::secureStore().remove(key);
    if (!removed) {
        removeFallback(key);
        co_return;
    }
    try {
        removeFallback(key);
    } catch (...) {
        // The secure store no longer holds the key and reading prefers it; a stale file
        // that could not be deleted is tried again at the next sign-out.
    }
}

// ---- Session ---------------------------------------------------------------------------

namespace {
const QString tokenKey = QStringLiteral("token");
const QString parentKey = QStringLiteral("parent_token");
const QLatin1StringView kUser("user");
} // namespace

Session::Session(Api &api, QObject *parent)
    : QObject(parent)
    , m_api(api)
{
    m_api.onUnauthorized = [this] { _expired(); };
}

bool Session::childProfile() const
{
    return m_user && b(*m_user, QLatin1StringView("acting_child_profile"));
}

bool Session::isParent() const
{
    if (!m_user || childProfile())
        return false;
    const QJsonValue perms = m_user->value(QLatin1StringView("personal_permissions"));
    return perms.isArray() && perms.toArray().contains(QStringLiteral("guardian.children"));
}

qint64 Session::unread() const
{
    return m_user ? i(*m_user, QLatin1StringView("unread_notifications")) : 0;
}

QList<Record> Session::schools() const
{
    QList<Record> out;
    if (!m_user)
        return out;
    QList<Record> all;
    try {
        all = list(*m_user, QLatin1StringView("institutions"));
    } catch (const JsonTypeError &) {
        return out;
    }
    for (const Record &inst : all) {
        if (s(inst, QLatin1StringView("type")) == u"school" &&
            s(inst, QLatin1StringView("status")) == u"approved")
            out.append(inst);
    }
    return out;
}

QList<Record> Session::learningSchools() const
{
    QList<Record> out;
    for (const Record &school : schools()) {
        const QJsonValue perms = school.value(QLatin1StringView("permissions"));
        if (perms.isArray() && perms.toArray().contains(QStringLiteral("inst.learning")))
            out.append(school);
    }
    return out;
}

QCoro::Task<void> Session::restore()
{
    m_unreachable = false;
    const std::optional<QString> stored = co_await SecureTokenStore::read(tokenKey);
    if (!stored) {
        m_ready = true;
        notify();
        co_return;
    }
    m_api.token = *stored;
    std::optional<ApiException> failure;
    try {
        const QJsonValue me = co_await m_api.get(QStringLiteral("/me"));
        m_user = asMap(me);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (failure) {
        if (failure->code == u"mfa_required") {
            m_needsCode = true;
        } else if (failure->status == 401) {
            co_await _clear();
        } else if (failure->code == u"offline" || failure->status >= 500) {
            m_unreachable = true;
            m_notice = failure->message;
        }
    }
    m_ready = true;
    notify();
}

QCoro::Task<void> Session::signIn(QString email, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("device_name"), Api::deviceName());
    body.insert(QStringLiteral("platform"), QStringLiteral("windows"));
    body.insert(QStringLiteral("app_version"), QString::fromLatin1(settings::appVersion));
    const Record answer = asMap(co_await m_api.post(QStringLiteral("/auth/login"), body));
    const QString token = s(answer, QLatin1StringView("token"));
    m_api.token = token;
    co_await SecureTokenStore::write(tokenKey, token);
    m_needsCode = b(answer, QLatin1StringView("mfa_required"));
    m_user = m_needsCode ? std::nullopt : obj(answer, kUser);
    m_notice.reset();
    notify();
}

QCoro::Task<void> Session::verify(QString code)
{
    QString digits;
    for (const QChar c : code) {
        if (!c.isSpace())
            digits += c;
    }
    QJsonObject body;
    body.insert(QStringLiteral("code"), digits);
    const Record answer = asMap(co_await m_api.post(QStringLiteral("/auth/verify"), body));
    m_user = obj(answer, kUser);
    m_needsCode = false;
    notify();
}

QCoro::Task<void> Session::adopt(QString token, Record user)
{
    m_api.token = token;
    co_await SecureTokenStore::write(tokenKey, token);
    m_needsCode = false;
    m_user = std::move(user);
    m_notice.reset();
    notify();
}

QCoro::Task<void> Session::signOut()
{
    try {
        co_await m_api.post(QStringLiteral("/auth/logout"));
    } catch (const ApiException &) {
        // Signing out always succeeds locally.
    }
    const std::optional<QString> parked = co_await SecureTokenStore::read(parentKey);
    if (parked) {
        try {
            co_await SecureTokenStore::write(parentKey, std::nullopt);
        } catch (const std::exception &) {
        }
    }
    co_await _clear();
}

QCoro::Task<void> Session::refresh()
{
    m_user = asMap(co_await m_api.get(QStringLiteral("/me")));
    notify();
}

QCoro::Task<bool> Session::_switchTo(QString token)
{
    m_api.token = token;
    co_await SecureTokenStore::write(tokenKey, token);
    try {
        m_user = asMap(co_await m_api.get(QStringLiteral("/me")));
    } catch (const ApiException &e) {
        if (e.status == 401)
            co_return false; // the expiry reaction has already taken over
        throw;
    }
    notify();
    co_return true;
}

QCoro::Task<void> Session::openChild(qint64 profileId, QString pin)
{
    QJsonObject body;
    body.insert(QStringLiteral("pin"), pin);
    const Record answer =
        asMap(co_await m_api.post(QStringLiteral("/profiles/%1/open").arg(profileId), body));
    // Park the guardian's token first, so that any failure after the switch can fall back.
    co_await SecureTokenStore::write(parentKey, m_api.token.value_or(QString()));
    co_await _switchTo(s(answer, QLatin1StringView("token")));
}

QCoro::Task<void> Session::returnToParent(QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    co_await m_api.post(QStringLiteral("/profiles/return"), body);
    const std::optional<QString> parent = co_await SecureTokenStore::read(parentKey);
    co_await SecureTokenStore::write(parentKey, std::nullopt);
    if (!parent) {
        co_await _clear();
        co_return;
    }
    co_await _switchTo(*parent);
}

void Session::setUnread(qint64 count)
{
    if (!m_user)
        return;
    Record copy = *m_user;
    copy.insert(QStringLiteral("unread_notifications"), count);
    m_user = std::move(copy);
    notify();
}

void Session::_expired()
{
    if (!m_user && !m_needsCode)
        return;
    m_notice = expiredNotice;
    // Runs on its own; the request that saw the 401 still fails with its own value.
    detach(_fallBackToParent());
}

QCoro::Task<void> Session::_fallBackToParent()
{
    const std::optional<QString> parent = co_await SecureTokenStore::read(parentKey);
    if (!parent) {
        co_await _clear();
        co_return;
    }
    bool fellBack = false;
    try {
        co_await SecureTokenStore::write(parentKey, std::nullopt);
        m_api.token = *parent;
        co_await SecureTokenStore::write(tokenKey, *parent);
        m_user = asMap(co_await m_api.get(QStringLiteral("/me")));
        m_notice.reset();
        fellBack = true;
    } catch (const std::exception &) {
    }
    if (fellBack)
        notify();
    else
        co_await _clear();
}

QCoro::Task<void> Session::_clear()
{
    m_api.token.reset();
    m_user.reset();
    m_needsCode = false;
    try {
        co_await SecureTokenStore::write(tokenKey, std::nullopt);
    } catch (const std::exception &) {
        // Signed out locally all the same; the stale file is tried again next time.
    }
    notify();
}

} // namespace korvid
