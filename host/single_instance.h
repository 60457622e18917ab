#pragma once
// One KORVID per user. The first start listens on a local socket (a named pipe on Windows) whose
// name is made from the user and the program's settings folder (on Linux in the user's own
// runtime folder, so that no other user can take it first); a later start of the same user
// connects to it, hands over its command-line arguments and ends, and the first one brings its
// window forward. Two users on one computer each have their own (the name differs, and the
// socket admits only its owner), so two instances never share one token store.
//
// A message is one JSON array of strings followed by a line feed, at most maxMessageBytes; the
// running instance answers "ok\n" once it has taken it. Anything else is dropped and its
// connection closed: a stranger's bytes never become arguments. A socket left behind by an
// instance that crashed is replaced. Two starts at the same moment are settled by a lock file
// next to the socket (or in the temporary folder for a bare name): exactly one of them listens.
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace korvid::host {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 maxMessageBytes = 64 * 1024;

    // `key` names the socket (serverNameFor() for the program; tests pass their own).
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running instance, or hands `arguments` to the one that runs already. True when
    // this start is the running one now; false after the arguments were handed over (this start
    // ends then). When neither works (no socket can be made) it runs alone: true.
    bool claim(const QStringList &arguments);

    bool listening() const { return m_server.isListening(); }
    QString serverName() const { return m_server.fullServerName(); }

    // The socket's name for a user and settings folder.
    static QString serverNameFor(const QString &user, const QString &settingsFolder);
    // The socket for this process's user and settings: that name, on Linux as a path in the
    // user's runtime folder (XDG_RUNTIME_DIR).
    static QString serverNameForThisUser();

Q_SIGNALS:
    // Another start handed over its arguments (without the program's name).
    void activated(const QStringList &arguments);

private:
    enum class HandOver { Taken, NoAnswer, NobodyThere };
    HandOver handOver(const QStringList &arguments);
    void accept();

    QString m_key;
    QLocalServer m_server;
};

// The arguments of one message: the strings of a JSON array ended by a line feed, or nothing
// for anything else (not an array, a member that is no string, no line feed, too long).
std::optional<QStringList> readHandOver(const QByteArray &message);
QByteArray writeHandOver(const QStringList &arguments);

} // namespace korvid::host
