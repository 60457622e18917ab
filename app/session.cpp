#include "session.h"

#include "async.h"
#include "platform.h"
#include "settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <utility>

#ifdef Q_OS_WIN
// windows.h first: dpapi.h needs its types.
#include <windows.h>

#include <dpapi.h>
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

// Removes whatever is in the place of the fallback file when it is not a regular file (a link
// above all), so that writing there never follows it.
void clearWayTo(const QString &path)
{
    const QFileInfo info(path);
    if ((info.isSymLink() || (info.exists() && !info.isFile())) && !QFile::remove(path))
        throw std::runtime_error("Could not write the sign-in token.");
}

void writeFallback(const QString &path, const QString &value)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("Could not create the folder for the sign-in token.");
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    clearWayTo(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("Could not write the sign-in token.");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray content = protect(value.toUtf8());
    if (file.write(content) != content.size() || !file.commit())
        throw std::runtime_error("Could not write the sign-in token.");
}

// True when no fallback file holds a token any more: deleted, or emptied when it could not be.
bool forgetFallback(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (QFile::remove(path))
        return true;
    if (info.isSymLink() || !info.isFile())
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.flush();
}

// Sealed content is longer than the token it holds; the token itself is checked afterwards.
constexpr qint64 maxFallbackBytes = 4 * SecureTokenStore::maxTokenBytes;

std::optional<QString> readFallback(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > maxFallbackBytes)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray content = file.read(maxFallbackBytes + 1);
    if (content.size() > maxFallbackBytes)
        return std::nullopt;
    const auto plain = unprotect(content);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain).trimmed();
}

std::optional<QString> asToken(const std::optional<QString> &text)
{
    if (!text || !SecureTokenStore::isTokenText(*text))
        return std::nullopt;
    return text;
}

// ---- Waiting for the secure store within a time limit

std::chrono::milliseconds &answerLimit()
{
    static std::chrono::milliseconds limit = settings::secureStoreTimeLimit();
    return limit;
}

int &unanswered()
{
    static int count = 0;
    return count;
}

// One call to the secure store, shared by the caller that waits for it (until the limit) and
// the relay that waits for the store's answer (for as long as it takes). Whichever comes first
// settles it; the other finds it settled and leaves it alone.
template <typename T> struct Race {
    std::optional<T> value;
    bool settled = false;
    bool timedOut = false;
    std::coroutine_handle<> waiting;

    void wake()
    {
        if (const std::coroutine_handle<> h = std::exchange(waiting, {}))
            h.resume();
    }
    void giveUp()
    {
        settled = true;
        timedOut = true;
        ++unanswered();
    }
};

template <typename T> struct Settled {
    std::shared_ptr<Race<T>> race;
    bool await_ready() const noexcept { return race->settled; }
    void await_suspend(std::coroutine_handle<> h) noexcept { race->waiting = h; }
    void await_resume() const noexcept {}
};

template <typename T> QCoro::Task<void> relay(QCoro::Task<T> call, std::shared_ptr<Race<T>> race)
{
    std::optional<T> value;
    try {
        T answer = co_await std::move(call);
        value.emplace(std::move(answer));
    } catch (...) {
        value.emplace(); // a store that throws has failed: false, or a failed read
    }
    if (race->settled) {
        // Too late: the caller has gone on without it.
        if (race->timedOut)
            --unanswered();
        co_return;
    }
    race->value = std::move(value);
    race->settled = true;
    race->wake();
}

// The store's answer to `call`, or nothing when it did not come within the limit (at once while
// an earlier call is still unanswered).
template <typename T> QCoro::Task<std::optional<T>> answerOf(QCoro::Task<T> call)
{
    auto race = std::make_shared<Race<T>>();
    if (unanswered() > 0)
        race->giveUp();
    std::shared_ptr<Race<T>> shared = race;
    QCoro::Task<void> relaying = relay(std::move(call), std::move(shared));
    detach(std::move(relaying));
    if (!race->settled) {
        QTimer::singleShot(answerLimit(), [race] {
            if (race->settled)
                return;
            race->giveUp();
            race->wake();
        });
        Settled<T> settled{race};
        co_await std::move(settled);
    }
    if (race->timedOut)
        co_return std::nullopt;
    co_return std::move(race->value);
}

} // namespace

bool SecureTokenStore::isTokenText(QStringView text)
{
    if (text.isEmpty() || text.size() > maxTokenBytes)
        return false;
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == u'=')
        --end;
    if (end == 0)
        return false;
    for (qsizetype k = 0; k < end; ++k) {
        const char16_t c = text[k].unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'_' ||
                        c == u'~' || c == u'+' || c == u'/';
        if (!ok)
            return false;
    }
    return true;
}

QString SecureTokenStore::storeKey(const QString &origin, const QString &key)
{
    return key + u'@' + origin;
}

QString SecureTokenStore::fallbackPath(const QString &origin, const QString &key)
{
    QString folder = origin;
    folder.replace(QStringLiteral("://"), QStringLiteral("_"));
    for (QChar &c : folder) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                          (u >= u'0' && u <= u'9') || u == u'.' || u == u'-';
        if (!keep)
            c = u'_';
    }
    if (folder.isEmpty() || folder.startsWith(u'.'))
        folder.prepend(u'_');
    const QDir base(platform::folders().applicationSupport());
    return base.filePath(folder + u'/' + key + QStringLiteral(".dat"));
}

std::chrono::milliseconds SecureTokenStore::answerTimeLimit()
{
    return answerLimit();
}

void SecureTokenStore::setAnswerTimeLimit(std::chrono::milliseconds limit)
{
    answerLimit() = limit;
}

int SecureTokenStore::unansweredCalls()
{
    return unanswered();
}

QCoro::Task<std::optional<QString>> SecureTokenStore::read(QString origin, QString key)
{
    const QString name = storeKey(origin, key);
    QCoro::Task<SecureRead> call = platform::secureStore().read(name);
    const std::optional<SecureRead> stored = co_await answerOf(std::move(call));
    if (stored && stored->ok && stored->value && !stored->value->isEmpty())
        co_return asToken(stored->value);
    std::optional<QString> kept;
    try {
        kept = asToken(readFallback(fallbackPath(origin, key)));
    } catch (...) {
        kept.reset();
    }
    co_return kept;
}

QCoro::Task<void> SecureTokenStore::write(QString origin, QString key, std::optional<QString> value)
{
    const QString name = storeKey(origin, key);
    const QString path = fallbackPath(origin, key);
    SecureStore &store = platform::secureStore();
    if (value) {
        QCoro::Task<bool> call = store.write(name, *value);
        const std::optional<bool> stored = co_await answerOf(std::move(call));
        if (!stored) {
            // Not answered: nothing is written here, and an older file (perhaps someone
            // else's sign-in) does not stay to sign in at the next start.
            forgetFallback(path);
            throw TokenNotSaved();
        }
        if (!*stored)
            writeFallback(path, *value);
        co_return;
    }
    // Forget: the secure store first, by deleting, else by overwriting with nothing. A store
    // that cannot even be read holds nothing that a restore could find. A store that does not
    // answer may still hold it.
    QCoro::Task<bool> removing = store.remove(name);
    const std::optional<bool> removed = co_await answerOf(std::move(removing));
    bool forgotten = removed.value_or(false);
    if (!forgotten && removed) {
        const QString nothing;
        QCoro::Task<bool> blanking = store.write(name, nothing);
        const std::optional<bool> blanked = co_await answerOf(std::move(blanking));
        forgotten = blanked.value_or(false);
        if (!forgotten && blanked) {
            QCoro::Task<SecureRead> reading = store.read(name);
            const std::optional<SecureRead> left = co_await answerOf(std::move(reading));
            forgotten = left && (!left->ok || !left->value || left->value->isEmpty());
        }
    }
    const bool fileGone = forgetFallback(path);
    if (!forgotten || !fileGone)
        throw std::runtime_error("Could not remove the sign-in token.");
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
    for (const Record &inst : listOrEmpty(*m_user, QLatin1StringView("institutions"))) {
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

QCoro::Task<std::optional<QString>> Session::_stored(QString key)
{
    const QString origin = m_api.serverOrigin();
    const std::optional<QString> stored = co_await SecureTokenStore::read(origin, key);
    co_return stored;
}

QCoro::Task<void> Session::_store(QString key, std::optional<QString> value)
{
    const QString origin = m_api.serverOrigin();
    co_await SecureTokenStore::write(origin, key, std::move(value));
}

QCoro::Task<void> Session::_storeSignIn(QString token)
{
    QPointer<Session> self(this);
    bool saved = true;
    try {
        std::optional<QString> value(std::move(token));
        co_await _store(tokenKey, std::move(value));
    } catch (const SecureTokenStore::TokenNotSaved &) {
        saved = false;
    }
    if (self && !saved)
        Q_EMIT notSaved(notSavedNotice);
}

QString Session::profileEndedNotice(const QString &childName)
{
    const QString first = childName.trimmed().section(u' ', 0, 0, QString::SectionSkipEmpty);
    const QString whose = first.isEmpty() ? QStringLiteral("The child") : first;
    return whose + QStringLiteral("'s profile has ended. A parent signs in again.");
}

std::optional<QString> Session::guardianEmail() const
{
    if (m_parkedEmail)
        return m_parkedEmail;
    if (childProfile()) {
        const QString email = s(*m_user, QLatin1StringView("guardian_email")).trimmed();
        if (!email.isEmpty())
            return email;
    }
    return std::nullopt;
}

void Session::_setSwitch(Switch to)
{
    if (m_switch == to)
        return;
    m_switch = to;
    if (to == Switch::idle)
        m_returnAccepted = false;
    Q_EMIT switchChanged();
}

QCoro::Task<bool> Session::_tryStore(QString key, std::optional<QString> value)
{
    try {
        co_await _store(std::move(key), std::move(value));
    } catch (const std::exception &) {
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> Session::_logout(QString token)
{
    // Tells the service to end that sign-in; nothing here depends on the answer.
    try {
        const QString path = QStringLiteral("/auth/logout");
        co_await m_api.postWith(std::move(token), path);
    } catch (const ApiException &) {
    }
}

QCoro::Task<void> Session::_forgetParked()
{
    m_parkedEmail.reset();
    if (!m_parked)
        co_return;
    const QString parked = *m_parked;
    m_parked.reset();
    co_await _logout(parked);
}

QCoro::Task<void> Session::endParkedSignIn()
{
    co_await _forgetParked();
}

QCoro::Task<void> Session::_forgetEarlierParent()
{
    // Earlier versions stored the guardian's token beside the child's. It is ended on the
    // service and deleted here, once per run.
    if (m_earlierParentChecked)
        co_return;
    const std::optional<QString> earlier = co_await _stored(parentKey);
    if (!earlier) {
        m_earlierParentChecked = true;
        co_return;
    }
    const bool gone = co_await _tryStore(parentKey, std::nullopt);
    m_earlierParentChecked = gone;
    // Unless it is the token in use as well (an earlier fall-back to the guardian).
    const std::optional<QString> inUse = co_await _stored(tokenKey);
    if (inUse != earlier)
        co_await _logout(*earlier);
}

QCoro::Task<void> Session::restore()
{
    if (m_restoring)
        co_return;
    m_restoring = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_restoring};
    const quint64 epoch = m_epoch;
    // Ends the restore; `apply` runs only when nobody signed in or out meanwhile.
    auto finish = [this, epoch](auto apply) {
        if (m_epoch == epoch)
            apply();
        m_ready = true;
        notify();
    };

    m_unreachable = false;
    co_await _forgetEarlierParent();
    const std::optional<QString> stored = co_await _stored(tokenKey);
    if (!stored || m_epoch != epoch) {
        finish([] {});
        co_return;
    }
    m_api.token = *stored;
    std::optional<ApiException> failure;
    std::optional<Record> user;
    try {
        const QString path = QStringLiteral("/me");
        const QJsonValue reply = co_await m_api.get(path);
        user = asMap(reply);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (m_epoch != epoch) {
        finish([] {});
        co_return;
    }
    if (!failure) {
        finish([&] { m_user = std::move(user); });
    } else if (failure->code == u"mfa_required") {
        finish([this] { m_needsCode = true; });
    } else if (failure->status == 401) {
        co_await _clear();
        m_ready = true;
        notify();
    } else if (failure->code == u"offline" || failure->status >= 500) {
        finish([&] {
            m_unreachable = true;
            m_notice = failure->message;
        });
    } else {
        finish([] {});
    }
}

QCoro::Task<void> Session::signIn(QString email, QString password)
{
    QJsonObject body;
    body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("password"), password);
    body.insert(QStringLiteral("device_name"), Api::deviceName());
    body.insert(QStringLiteral("platform"), QStringLiteral("windows"));
    body.insert(QStringLiteral("app_version"), QString::fromLatin1(settings::appVersion));
    const QString path = QStringLiteral("/auth/login");
    const QJsonValue reply = co_await m_api.post(path, body);
    const Record answer = asMap(reply);
    const QString token = s(answer, QLatin1StringView("token"));
    _changed();
    // Another account now: no guardian's sign-in stays parked behind it.
    co_await _forgetParked();
    m_api.token = token;
    co_await _storeSignIn(token);
    m_needsCode = b(answer, QLatin1StringView("mfa_required"));
    m_user = m_needsCode ? std::nullopt : obj(answer, kUser);
    m_notice.reset();
    m_signInEmail.reset();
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
    const QString path = QStringLiteral("/auth/verify");
    const QJsonValue reply = co_await m_api.post(path, body);
    const Record answer = asMap(reply);
    _changed();
    m_user = obj(answer, kUser);
    m_needsCode = false;
    notify();
}

QCoro::Task<void> Session::adopt(QString token, Record user)
{
    _changed();
    co_await _forgetParked();
    m_api.token = token;
    co_await _storeSignIn(token);
    m_needsCode = false;
    m_user = std::move(user);
    m_notice.reset();
    m_signInEmail.reset();
    notify();
}

QCoro::Task<void> Session::signOut()
{
    try {
        const QString path = QStringLiteral("/auth/logout");
        co_await m_api.post(path);
    } catch (const ApiException &) {
        // Signing out always succeeds locally.
    }
    co_await _forgetParked();
    bool forgotten = true;
    const std::optional<QString> earlier = co_await _stored(parentKey);
    if (earlier)
        forgotten = co_await _tryStore(parentKey, std::nullopt);
    co_await _clear();
    if (!forgotten && m_notice != notForgottenNotice) {
        m_notice = notForgottenNotice;
        notify();
    }
}

QCoro::Task<void> Session::refresh()
{
    const quint64 epoch = m_epoch;
    const QString path = QStringLiteral("/me");
    const QJsonValue reply = co_await m_api.get(path);
    Record user = asMap(reply);
    // An answer about an account that is no longer the one signed in changes nothing.
    if (m_epoch != epoch)
        co_return;
    m_user = std::move(user);
    notify();
}

QCoro::Task<void> Session::openChild(qint64 profileId, QString pin)
{
    if (m_switch != Switch::idle)
        throw ApiException(QStringLiteral("busy"), switchBusyMessage, 0);
    if (!m_user || childProfile() || !m_api.token)
        throw ApiException(QStringLiteral("not_guardian"),
                           QStringLiteral("Only a parent account can do this."), 0);
    _setSwitch(Switch::opening);
    struct Idle {
        Session *session;
        ~Idle() { session->_setSwitch(Switch::idle); }
    } idle{this};
    const quint64 epoch = m_epoch;
    const QString guardianToken = *m_api.token;
    const QString guardianEmail = s(*m_user, QLatin1StringView("email"));

    QJsonObject body;
    body.insert(QStringLiteral("pin"), pin);
    const QString path =
        QStringLiteral("/profiles/") + pathSegment(profileId) + QStringLiteral("/open");
    const Record answer = asMap(co_await m_api.post(path, body));
    const QString childToken = s(answer, QLatin1StringView("token"));
    if (!SecureTokenStore::isTokenText(childToken))
        throw ApiException(QStringLiteral("bad_answer"), profileNotOpenedMessage, 0);

    // The child's record, with the child's token, before anything switches.
    std::optional<ApiException> failure;
    Record child;
    try {
        const QString me = QStringLiteral("/me");
        const QJsonValue reply = co_await m_api.getWith(childToken, me);
        child = asMap(reply);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (!failure && !b(child, QLatin1StringView("acting_child_profile")))
        failure = ApiException(QStringLiteral("bad_answer"), profileNotOpenedMessage, 0);
    if (failure || m_epoch != epoch) {
        // The guardian stays as before (or whoever came meanwhile); the child's sign-in ends.
        co_await _logout(childToken);
        if (failure)
            throw *failure;
        co_return;
    }
    // Where a restart finds it: when it cannot be kept, the profile is not opened.
    const bool stored = co_await _tryStore(tokenKey, childToken);
    if (!stored || m_epoch != epoch) {
        if (m_epoch != epoch) {
            // Someone else is signed in now (or nobody): keep what they keep.
            const std::optional<QString> current = m_api.token;
            co_await _tryStore(tokenKey, current);
        }
        co_await _logout(childToken);
        if (!stored)
            throw ApiException(QStringLiteral("not_stored"), profileNotOpenedMessage, 0);
        co_return;
    }
    _changed();
    m_parked = guardianToken;
    m_parkedEmail = guardianEmail.isEmpty() ? std::nullopt : std::optional<QString>(guardianEmail);
    m_api.token = childToken;
    m_user = std::move(child);
    m_needsCode = false;
    notify();
}

QCoro::Task<void> Session::returnToParent(QString password)
{
    if (m_switch != Switch::idle)
        throw ApiException(QStringLiteral("busy"), switchBusyMessage, 0);
    if (!childProfile())
        throw ApiException(QStringLiteral("not_child"), notChildMessage, 0);
    if (!m_parked) {
        // No guardian's sign-in on hand (a restart in the profile): the guardian signs in.
        co_await leaveChildProfile();
        co_return;
    }
    _setSwitch(Switch::returning);
    struct Idle {
        Session *session;
        ~Idle() { session->_setSwitch(Switch::idle); }
    } idle{this};
    const quint64 epoch = m_epoch;

    QJsonObject body;
    body.insert(QStringLiteral("password"), password);
    const QString path = QStringLiteral("/profiles/return");
    co_await m_api.post(path, body);
    if (m_epoch != epoch || !m_parked)
        co_return; // the profile ended meanwhile
    // The password is right; the child's sign-in is over on the service.
    m_returnAccepted = true;
    const QString parked = *m_parked;

    std::optional<ApiException> failure;
    Record guardian;
    try {
        const QString me = QStringLiteral("/me");
        const QJsonValue reply = co_await m_api.getWith(parked, me);
        guardian = asMap(reply);
    } catch (const ApiException &e) {
        failure = e;
    }
    if (m_epoch != epoch)
        co_return;
    if (!failure && b(guardian, QLatin1StringView("acting_child_profile")))
        failure = ApiException(QStringLiteral("bad_answer"), parentNotLoadedMessage, 0);
    if (failure) {
        // The guardian cannot be loaded: the child's profile ends all the same, and the
        // guardian signs in again (the e-mail filled in).
        std::optional<QString> notice = failure->status == 401
                                            ? std::optional<QString>(expiredNotice)
                                            : std::optional<QString>(failure->message);
        co_await _endChildProfile(notice);
        if (failure->status != 401)
            throw *failure;
        co_return;
    }
    const bool stored = co_await _tryStore(tokenKey, parked);
    if (m_epoch != epoch)
        co_return;
    _changed();
    m_parked.reset();
    m_parkedEmail.reset();
    m_api.token = parked;
    m_user = std::move(guardian);
    m_needsCode = false;
    m_notice.reset();
    if (!stored)
        m_notice = notForgottenNotice;
    notify();
}

QCoro::Task<void> Session::leaveChildProfile()
{
    if (m_switch != Switch::idle)
        throw ApiException(QStringLiteral("busy"), switchBusyMessage, 0);
    if (!childProfile())
        co_return;
    const std::optional<QString> child = m_api.token;
    const quint64 epoch = m_epoch;
    if (child)
        co_await _logout(*child);
    if (m_epoch != epoch)
        co_return;
    const std::optional<QString> none;
    co_await _endChildProfile(none);
}

QCoro::Task<void> Session::_endChildProfile(std::optional<QString> notice)
{
    const std::optional<QString> email = guardianEmail();
    m_signInEmail = email;
    m_notice = std::move(notice);
    co_await _clear();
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
    // The return was accepted, which ends the child's token: that return finishes the change.
    if (m_switch == Switch::returning && m_returnAccepted)
        return;
    // Runs on its own; the request that saw the 401 still fails with its own value.
    if (childProfile()) {
        const std::optional<QString> notice =
            profileEndedNotice(s(*m_user, QLatin1StringView("name")));
        detach(_endChildProfile(notice));
        return;
    }
    m_notice = expiredNotice;
    detach(_clear());
}

QCoro::Task<void> Session::_clear()
{
    _changed();
    const std::optional<QString> parked = m_parked;
    m_parked.reset();
    m_parkedEmail.reset();
    m_api.token.reset();
    m_user.reset();
    m_needsCode = false;
    // The guardian's sign-in does not stay alive unseen: the service hears of it at once.
    std::optional<QCoro::Task<void>> ending;
    if (parked)
        ending.emplace(_logout(*parked));
    try {
        co_await _store(tokenKey, std::nullopt);
    } catch (const std::exception &) {
        // Signed out here all the same; the user learns that this PC still holds the sign-in.
        m_notice = notForgottenNotice;
    }
    notify();
    if (ending)
        co_await std::move(*ending);
}

} // namespace korvid
