#pragma once
// The application-wide signed-in state: who is signed in, a pending second factor, whether the
// service could be reached, the notice for the sign-in screen, and the guardian's switch into a
// child's profile. Emits changed() once after each change; the root switch rebuilds from it.
#include "api.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace korvid {

// Tokens by key ("token", "parent_token") in the platform's secure store, with a protected
// file as the fallback.
//
// A token belongs to the service origin it was issued by: it is kept under "<key>@<origin>" in
// the secure store and in a folder of that origin's own, so a build or run pointed at another
// origin never reads it, let alone sends it.
//
// Reading takes only what a bearer token can be: letters, digits and - . _ ~ + / with "=" at
// the end, at most maxTokenBytes; the fallback file only when it is a regular file (not a link).
// Anything else reads as no token. Writing replaces a link in the file's place instead of
// following it.
//
// Forgetting (writing no value) leaves nothing that could sign the user in again: what the
// secure store cannot delete is overwritten with nothing, and a file that cannot be deleted is
// emptied. When even that fails, write throws std::runtime_error: a failed delete is never
// reported as success.
class SecureTokenStore {
public:
    static constexpr qsizetype maxTokenBytes = 4096;

    static QCoro::Task<std::optional<QString>> read(QString origin, QString key);
    // An absent value deletes the key. Throws std::runtime_error when the token could not be
    // stored, or could not be forgotten.
    static QCoro::Task<void> write(QString origin, QString key, std::optional<QString> value);
    // The fallback file of a key: <application-support folder>/<origin folder>/<key>.dat, where
    // the origin folder is the origin with every character but letters, digits, "." and "-"
    // replaced by "_" ("https_korvid.app").
    static QString fallbackPath(const QString &origin, const QString &key);
    // The name of a key in the secure store: "<key>@<origin>".
    static QString storeKey(const QString &origin, const QString &key);
    // Whether `text` can be a bearer token (the characters above, 1 to maxTokenBytes long).
    static bool isTokenText(QStringView text);
};

class Session : public QObject {
    Q_OBJECT
public:
    static inline const QString expiredNotice =
        QStringLiteral("You have been signed out. Please sign in again.");
    // When this computer could not forget the sign-in after signing out.
    static inline const QString notForgottenNotice =
        QStringLiteral("You have been signed out, but KORVID could not remove the saved sign-in "
                       "from this PC. Sign in and out again to remove it.");

    explicit Session(Api &api, QObject *parent = nullptr);

    Api &api() const { return m_api; }
    const std::optional<Record> &user() const { return m_user; }
    bool ready() const { return m_ready; }
    bool needsCode() const { return m_needsCode; }
    bool unreachable() const { return m_unreachable; }
    const std::optional<QString> &notice() const { return m_notice; }
    // A restore is running (the unreachable panel's retry waits for it).
    bool restoring() const { return m_restoring; }

    bool childProfile() const;
    bool isParent() const;
    qint64 unread() const;
    QList<Record> schools() const;
    QList<Record> learningSchools() const;

    // Reads the stored token and asks the service who it belongs to. Only one restore runs at a
    // time: calling it while one runs does nothing. Its outcome is dropped when the signed-in
    // state changed while it waited (a sign-in, a sign-out, an expiry).
    QCoro::Task<void> restore();
    QCoro::Task<void> signIn(QString email, QString password);
    QCoro::Task<void> verify(QString code);
    QCoro::Task<void> adopt(QString token, Record user);
    QCoro::Task<void> signOut();
    QCoro::Task<void> refresh();
    QCoro::Task<void> openChild(qint64 profileId, QString pin);
    QCoro::Task<void> returnToParent(QString password);
    void setUnread(qint64 count);

Q_SIGNALS:
    void changed();

private:
    void notify() { Q_EMIT changed(); }
    QCoro::Task<void> _clear();
    void _expired();
    QCoro::Task<void> _fallBackToParent();
    QCoro::Task<bool> _switchTo(QString token);
    QCoro::Task<void> _store(QString key, std::optional<QString> value);
    QCoro::Task<std::optional<QString>> _stored(QString key);
    void _changed() { ++m_epoch; }

    Api &m_api;
    bool m_restoring = false;
    quint64 m_epoch = 0; // counts changes of who is signed in
    std::optional<Record> m_user;
    bool m_ready = false;
    bool m_needsCode = false;
    bool m_unreachable = false;
    std::optional<QString> m_notice;
};

} // namespace korvid
