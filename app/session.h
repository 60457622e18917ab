#pragma once
// The application-wide signed-in state: who is signed in, a pending second factor, whether the
// service could be reached, the notice for the sign-in screen, and the guardian's switch into a
// child's profile. Emits changed() once after each change; the root switch rebuilds from it.
#include "api.h"

#include <QCoroTask>
#include <QObject>
#include <optional>

namespace korvid {

// Tokens by key in the platform's secure store, with a protected file as the fallback.
class SecureTokenStore {
public:
    static QCoro::Task<std::optional<QString>> read(QString key);
    // An absent value deletes the key. Throws std::runtime_error when the fallback file cannot
    // be written or deleted.
    static QCoro::Task<void> write(QString key, std::optional<QString> value);
    // The fallback file of a key: <application-support folder>/<key>.dat
    static QString fallbackPath(const QString &key);
};

class Session : public QObject {
    Q_OBJECT
public:
    static inline const QString expiredNotice =
        QStringLiteral("You have been signed out. Please sign in again.");

    explicit Session(Api &api, QObject *parent = nullptr);

    Api &api() const { return m_api; }
    const std::optional<Record> &user() const { return m_user; }
    bool ready() const { return m_ready; }
    bool needsCode() const { return m_needsCode; }
    bool unreachable() const { return m_unreachable; }
    const std::optional<QString> &notice() const { return m_notice; }

    bool childProfile() const;
    bool isParent() const;
    qint64 unread() const;
    QList<Record> schools() const;
    QList<Record> learningSchools() const;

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

    Api &m_api;
    std::optional<Record> m_user;
    bool m_ready = false;
    bool m_needsCode = false;
    bool m_unreachable = false;
    std::optional<QString> m_notice;
};

} // namespace korvid
