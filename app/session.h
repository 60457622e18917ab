#pragma once
// The application-wide signed-in state: who is signed in, a pending second factor, whether the
// service could be reached, the notice for the sign-in screen, and the guardian's switch into a
// child's profile. Emits changed() once after each change; the root switch rebuilds from it.
#include "api.h"

#include <QCoroTask>
#include <QObject>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace korvid {

// Tokens by key ("token") in the platform's secure store, with a protected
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
//
// A secure store that does not answer (a keychain behind an unlock prompt that nobody answers)
// holds nothing up: each call waits at most answerTimeLimit(). A read that was not answered
// reads the fallback file, as a failed read does; a write that was not answered throws
// TokenNotSaved, and the fallback file is not written (the token is kept for this run only);
// a delete that was not answered counts as not forgotten. While a call that ran out of time is
// still unanswered, the store counts as not answering: further calls are still made (so that
// they take effect in order once it answers) but not waited for. An answer that comes after
// its time is dropped.
class SecureTokenStore {
public:
    static constexpr qsizetype maxTokenBytes = 4096;

    // Thrown by write when the secure store did not answer in time.
    class TokenNotSaved : public std::runtime_error {
    public:
        TokenNotSaved()
            : std::runtime_error("The sign-in could not be saved on this PC.")
        {
        }
    };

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

    // settings::secureStoreTimeLimit() unless changed (tests shorten it).
    static std::chrono::milliseconds answerTimeLimit();
    static void setAnswerTimeLimit(std::chrono::milliseconds limit);
    // Calls that ran out of time and have not been answered yet.
    static int unansweredCalls();
};

// The guardian's switch into a child's profile and back is one operation at a time (`Switch`):
// an open or a return asked for while one runs is refused with `switchBusyMessage`. The token
// in use, the parked guardian token and `user` always belong to the same person: a switch
// loads the other person's "/me" with that person's token first, and only then changes the
// token and the user together (or changes nothing).
//
// The guardian's token is parked in memory only, for as long as the child's profile lasts; it
// is never stored, since a child at the keyboard shares the computer account and could copy a
// stored one into the place of the child's token. Whenever the profile ends without the
// guardian coming back (sign-out, expiry, another sign-in), the service is told to end the
// parked sign-in. A "parent_token" stored by earlier versions is deleted at start-up.
//
// A child's token that expires ends the profile: the sign-in screen shows
// profileEndedNotice(name) with the guardian's e-mail filled in. The guardian's account comes
// back only through the guardian's password.
class Session : public QObject {
    Q_OBJECT
public:
    static inline const QString expiredNotice =
        QStringLiteral("You have been signed out. Please sign in again.");
    // When this computer could not forget the sign-in after signing out.
    static inline const QString notForgottenNotice =
        QStringLiteral("You have been signed out, but KORVID could not remove the saved sign-in "
                       "from this PC. Sign in and out again to remove it.");
    // When the secure store did not answer in time at a sign-in: signed in for this run only.
    static inline const QString notSavedNotice =
        QStringLiteral("You are signed in, but KORVID could not save the sign-in on this PC. "
                       "You will need to sign in again next time.");
    static inline const QString switchBusyMessage =
        QStringLiteral("A profile is being opened or closed. Wait a moment and try again.");
    static inline const QString notChildMessage =
        QStringLiteral("You are not using a child's profile.");
    static inline const QString profileNotOpenedMessage =
        QStringLiteral("The profile could not be opened. Try again.");
    static inline const QString parentNotLoadedMessage =
        QStringLiteral("The parent account could not be loaded. Sign in again.");
    // "Tomi's profile has ended. A parent signs in again." for a child named "Tomi Okafor".
    static QString profileEndedNotice(const QString &childName);

    enum class Switch { idle, opening, returning };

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

    // The switch under way, if any; switchChanged() tells when it starts and ends.
    Switch switching() const { return m_switch; }
    // The guardian's own sign-in is held for this child's profile (never after a restart).
    bool hasParked() const { return m_parked.has_value(); }
    // The e-mail the sign-in screen starts with: the guardian's, once a child's profile ended.
    const std::optional<QString> &signInEmail() const { return m_signInEmail; }
    // The e-mail of the guardian who opened this child's profile, when known.
    std::optional<QString> guardianEmail() const;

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
    // With the guardian's sign-in parked: back to it. Without (after a restart): the child's
    // profile ends and the sign-in screen shows with the guardian's e-mail filled in.
    QCoro::Task<void> returnToParent(QString password);
    // Ends the child's profile for the guardian's sign-in screen (the way back after a
    // restart, where no guardian sign-in is parked).
    QCoro::Task<void> leaveChildProfile();
    // The program ends: a guardian's sign-in parked behind a child's profile is ended on the
    // service, since no one could come back to it. The child's profile stays for the next start.
    QCoro::Task<void> endParkedSignIn();
    void setUnread(qint64 count);

Q_SIGNALS:
    void changed();
    void switchChanged();
    // A sign-in went on without being saved on this PC (notSavedNotice); the window shows it.
    void notSaved(const QString &message);

private:
    void notify() { Q_EMIT changed(); }
    QCoro::Task<void> _clear();
    void _expired();
    QCoro::Task<void> _endChildProfile(std::optional<QString> notice);
    QCoro::Task<void> _forgetParked();
    QCoro::Task<void> _forgetEarlierParent();
    QCoro::Task<void> _logout(QString token);
    QCoro::Task<bool> _tryStore(QString key, std::optional<QString> value);
    QCoro::Task<void> _store(QString key, std::optional<QString> value);
    // Stores the token of a new sign-in; one that could not be saved in time is kept for this
    // run only, and notSaved tells so.
    QCoro::Task<void> _storeSignIn(QString token);
    QCoro::Task<std::optional<QString>> _stored(QString key);
    void _changed() { ++m_epoch; }
    void _setSwitch(Switch to);

    Api &m_api;
    bool m_restoring = false;
    bool m_earlierParentChecked = false;
    quint64 m_epoch = 0; // counts changes of who is signed in
    std::optional<Record> m_user;
    bool m_ready = false;
    bool m_needsCode = false;
    bool m_unreachable = false;
    std::optional<QString> m_notice;
    Switch m_switch = Switch::idle;
    bool m_returnAccepted =
        false; // the service took the guardian's password; the child's token ends
    std::optional<QString> m_parked;      // the guardian's token, in memory only
    std::optional<QString> m_parkedEmail; // that guardian's e-mail
    std::optional<QString> m_signInEmail;
};

} // namespace korvid
