#pragma once
// The one road to the service: request framing, the time limit, the JSON envelope, the
// error model, and the tolerant JSON reading helpers every screen uses.
#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace korvid {

// A JSON record as decoded from the API. Implicitly shared: copies are cheap and independent.
using Record = QJsonObject;
using Query = QMap<QString, QString>;
// Text parts of a multipart form, sent in this order.
using FormFields = QList<std::pair<QString, QString>>;

// The single failure value of every Api operation.
class ApiException : public std::exception {
public:
    ApiException() = default;
    ApiException(QString code, QString message, int status, QMap<QString, QString> fields = {});

    QString code;
    QString message;
    int status = 0;
    QMap<QString, QString> fields;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

// Thrown by asList/list when a value is neither a list nor absent.
class JsonTypeError : public std::exception {
public:
    const char *what() const noexcept override { return "JSON value is not a list"; }
};

// One file for postFiles.
struct UploadFile {
    QString name;
    QByteArray bytes;
};

// Messages of the error model, worded for the user.
namespace messages {
inline const QString offline =
    QStringLiteral("Could not reach KORVID. Check your internet connection and try again.");
inline const QString badResponse =
    QStringLiteral("KORVID sent an answer this app does not understand. Try again shortly.");
inline const QString serverProblem =
    QStringLiteral("KORVID is having a problem right now. Try again in a few minutes.");
} // namespace messages

// ---- JSON reading helpers --------------------------------------------------------------

Record asMap(const QJsonValue &value);
// Absent (undefined) gives an empty list; a list gives its object items; anything else throws
// JsonTypeError.
QList<Record> asList(const QJsonValue &value);

QString s(const Record &record, QLatin1StringView key);
std::optional<QString> sn(const Record &record, QLatin1StringView key);
// An integer (a whole number such as 7.0 included: the JSON reader does not keep the ".0") as
// it is; a text parsed as an integer (surrounding white space allowed); 0 for anything else.
qint64 i(const Record &record, QLatin1StringView key);
bool b(const Record &record, QLatin1StringView key);
QList<Record> list(const Record &record, QLatin1StringView key);
std::optional<Record> obj(const Record &record, QLatin1StringView key);

// ---- Api -------------------------------------------------------------------------------

class Api : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultLimit{60000};

    explicit Api(QString serverOrigin, std::chrono::milliseconds limit = defaultLimit,
                 QObject *parent = nullptr);
    ~Api() override;

    QString serverOrigin() const { return m_origin; }

    // The bearer token sent with every request; written only by the Session.
    std::optional<QString> token;
    // Run when a request is answered 401 while a token is held.
    std::function<void()> onUnauthorized;

    QUrl uri(const QString &path, const Query &query = {}) const;

    QCoro::Task<QJsonValue> get(QString path, Query query = {});
    QCoro::Task<QJsonObject> getFull(QString path, Query query = {});
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonObject> body = std::nullopt);
    // A JSON object of text members in the order given (a QJsonObject would sort them).
    QCoro::Task<QJsonValue> post(QString path, FormFields fields);
    QCoro::Task<QJsonValue> postFiles(QString path, FormFields fields, QString fileField,
                                      QList<UploadFile> files);
    QCoro::Task<QByteArray> download(QString path);

    static QString deviceName();
    // The rule behind deviceName, for a given host name.
    static QString deviceNameFrom(const QString &hostName);

private:
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    QNetworkRequest request(const QUrl &url) const;
    QCoro::Task<QJsonValue> postJson(QString path, QByteArray payload);
    QCoro::Task<Answer> exchange(QNetworkReply *reply);
    QJsonObject envelope(const Answer &answer);
    [[noreturn]] void fail(const Answer &answer);

    QString m_origin;
    std::chrono::milliseconds m_limit;
    QNetworkAccessManager *m_client;
};

} // namespace korvid
