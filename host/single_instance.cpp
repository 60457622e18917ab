#include "single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvid::host {

namespace {

constexpr int connectTimeoutMs = 1000;
constexpr int answerTimeoutMs = 3000;
// How long a connection may take to send its message.
constexpr int readTimeoutMs = 5000;

} // namespace

std::optional<QStringList> readHandOver(const QByteArray &message)
{
    if (message.size() > SingleInstance::maxMessageBytes || !message.endsWith('\n'))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(message.chopped(1), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QStringList arguments;
    for (const QJsonValue &value : document.array()) {
        if (!value.isString())
            return std::nullopt;
        arguments.append(value.toString());
    }
    return arguments;
}

QByteArray writeHandOver(const QStringList &arguments)
{
    return QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) +
           '\n';
}

SingleInstance::SingleInstance(QString key, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverNameFor(const QString &user, const QString &settingsFolder)
{
    const QByteArray id = QCryptographicHash::hash((user + u'\n' + settingsFolder).toUtf8(),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(24);
    return QStringLiteral("korvid-") + QString::fromLatin1(id);
}

QString SingleInstance::serverNameForThisUser()
{
    const QString settings = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
#ifdef _WIN32
    const QString user =
        qEnvironmentVariable("USERDOMAIN") + u'\\' + qEnvironmentVariable("USERNAME");
    return serverNameFor(user, settings);
#else
    const QString name = serverNameFor(qEnvironmentVariable("USER"), settings);
    // In the user's own runtime folder (0700), not the shared temporary folder: no other user
    // can take the name first.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = settings;
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
#endif
}

bool SingleInstance::claim(const QStringList &arguments)
{
    if (handOver(arguments) != HandOver::NobodyThere)
        return false;
    // Nobody answered: listen, under the lock so that a start at the same moment either finds
    // this one listening or listens itself, never both.
    const QString lockPath = QDir::isAbsolutePath(m_key)
                                 ? m_key + QStringLiteral(".lock")
                                 : QDir(QDir::tempPath()).filePath(m_key + QStringLiteral(".lock"));
    QLockFile lock(lockPath);
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(5000))
        return true; // no lock to be had: run alone rather than not at all
    if (handOver(arguments) != HandOver::NobodyThere)
        return false;
    if (!m_server.listen(m_key)) {
        // A socket left behind by an instance that ended without closing it (nobody accepted
        // a connection on it just now).
        QLocalServer::removeServer(m_key);
        m_server.listen(m_key);
    }
    return true;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(m_key);
    if (!socket.waitForConnected(connectTimeoutMs))
        return HandOver::NobodyThere;
#ifdef _WIN32
    // The running instance may bring its window to the front: this start had the user's click.
    AllowSetForegroundWindow(ASFW_ANY);
#endif
    // Connected: an instance runs. Should it be too busy to answer in time, this start still
    // ends rather than become a second one.
    socket.write(writeHandOver(arguments));
    if (!socket.waitForBytesWritten(answerTimeoutMs))
        return HandOver::NoAnswer;
    QByteArray answer;
    while (!answer.contains('\n') && socket.waitForReadyRead(answerTimeoutMs))
        answer += socket.readAll();
    return answer == "ok\n" ? HandOver::Taken : HandOver::NoAnswer;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(readTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            const QByteArray &pending = socket->peek(maxMessageBytes + 1);
            const qsizetype end = pending.indexOf('\n');
            if (end < 0) {
                if (pending.size() > maxMessageBytes)
                    socket->abort();
                return;
            }
            const QByteArray message = socket->read(end + 1);
            const std::optional<QStringList> arguments = readHandOver(message);
            if (!arguments) {
                socket->abort();
                return;
            }
            socket->write("ok\n");
            socket->disconnectFromServer();
            Q_EMIT activated(*arguments);
        });
    }
}

} // namespace korvid::host
