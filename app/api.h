#pragma once
// The one road to the service: request framing, the time and size limits, the JSON envelope,
// the error model, and the tolerant JSON reading helpers every screen uses.
//
// Limits: an ordinary request must be answered whole within 60 seconds; an upload or a download
// may take as long as it needs while it moves, up to settings::transferTimeLimit, and fails
// after 60 seconds without progress. Every answer is read as it arrives through a small read
// buffer (the network stops reading while it is full), so memory never holds more than what
// has been taken: a JSON answer larger than settings::replyLimitBytes, or a download larger
// than settings::downloadLimitBytes, is cut off as soon as it passes the limit (the announced
// length is checked first), whatever the sender's speed. A download into a device is written
// there piece by piece and never held whole.
//
// Tokens: every request remembers the token it was sent with. A 401 runs the expiry reaction
// only when that token is still the one in use, so a late answer to an old token (one from
// before a sign-out, a child's revoked token) changes nothing.
#include "json_order.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QIODevice;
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
    ApiException(QString code, QString message, int status, FieldMessages fields = {});

    QString code;
    QString message;
    int status = 0;
    FieldMessages fields; // in the order the service wrote them

    // What a form shows: the field messages, or the one message under "_" (no field's name)
    // when the service named no field.
    FieldMessages formMessages() const;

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
inline const QString tooLarge =
    QStringLiteral("KORVID sent an answer that is too large for this app. Try again shortly.");
inline const QString fileTooLarge = QStringLiteral("This file is too large to download.");
inline const QString transferTooLong =
    QStringLiteral("The transfer took too long and was stopped. Try again later.");
inline const QString transferCancelled = QStringLiteral("The transfer was cancelled.");
inline const QString cannotWrite = QStringLiteral("Could not write the file on this PC.");
} // namespace messages

// Follows one upload or download while it runs: how far it has come, and a way to stop it.
// The Api reports into it; a screen shows it (a progress bar, "Cancel").
class TransferWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Bytes moved so far, and the whole size (-1 while unknown).
    qint64 done() const { return m_done; }
    qint64 total() const { return m_total; }
    bool isCancelled() const { return m_cancelled; }

    // Stops the transfer: the Api's call fails with the code "cancelled".
    void cancel();
    // Called by the Api.
    void report(qint64 done, qint64 total);

Q_SIGNALS:
    void progressed(qint64 done, qint64 total);
    // The whole percent of a transfer of known size (0 to 100), each time it changes.
    void percentChanged(int percent);
    void cancelRequested();

private:
    qint64 m_done = 0;
    qint64 m_total = -1;
    int m_percent = -1;
    bool m_cancelled = false;
};

// ---- answers without the network ---------------------------------------------------------

// The whole JSON object of an answer with a success status (200 to 299). Throws the error value
// for any other status (a redirect that was not followed is no success either), and
// "bad_response" when the body is not strict UTF-8 JSON with an object at the top.
QJsonObject readAnswer(int status, const QByteArray &body);

// The error value of an answer that is not a success: the body's "error" object where it can
// be read ("code", "message", "fields" in the service's order), the fallbacks otherwise.
ApiException errorOf(int status, const QByteArray &body);

// One path segment made from a value that the service sent (a slug, an id): percent-encoded
// whole, so that it can never add a segment, a query or a fragment. "", "." and ".." are
// refused with the "bad_response" error: no record is named that way, and they would move
// the path.
QString pathSegment(const QString &value);
QString pathSegment(qint64 id);

// ---- JSON reading helpers --------------------------------------------------------------

Record asMap(const QJsonValue &value);
// Absent (undefined) and null give an empty list; a list gives its object items; anything else
// throws JsonTypeError.
QList<Record> asList(const QJsonValue &value);

// Text of a value: a text as it is, an integer in decimal, a real number in the shortest form
// that reads back as the same number (7.3 → "7.3", 66.7 → "66.7"), true/false, a list or an
// object as compact JSON; "" for null and a missing key.
QString s(const Record &record, QLatin1StringView key);
// One value's text by the same rule.
QString textOf(const QJsonValue &value);
// The items of a list value, each by textOf; empty when the value is not a list.
QStringList textsOf(const QJsonValue &value);
std::optional<QString> sn(const Record &record, QLatin1StringView key);
// An integer (a whole number such as 7.0 included: the JSON reader does not keep the ".0") as
// it is; a text parsed as an integer (surrounding white space allowed); 0 for anything else.
qint64 i(const Record &record, QLatin1StringView key);
bool b(const Record &record, QLatin1StringView key);
QList<Record> list(const Record &record, QLatin1StringView key);
// list() read tolerantly: a member that is not a list reads as an empty list.
QList<Record> listOrEmpty(const Record &record, QLatin1StringView key);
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
    // The whole answer with the member order of its text, for objects whose order the user
    // sees (json_order.h).
    QCoro::Task<OrderedReply> getOrdered(QString path, Query query = {});
    QCoro::Task<QJsonValue> post(QString path, std::optional<QJsonObject> body = std::nullopt);
    // A JSON object of text members in the order given (a QJsonObject would sort them).
    QCoro::Task<QJsonValue> post(QString path, FormFields fields);
    // An upload; `watch`, when given, follows its progress and may cancel it.
    QCoro::Task<QJsonValue> postFiles(QString path, FormFields fields, QString fileField,
                                      QList<UploadFile> files, TransferWatch *watch = nullptr);
    // The file's bytes (held in memory: for small files).
    QCoro::Task<QByteArray> download(QString path);
    // Sent with `bearer` instead of the token in use (the Session loads a user before it
    // switches to that user's token). A 401 answer to them never runs the expiry reaction.
    QCoro::Task<QJsonValue> getWith(QString bearer, QString path);
    QCoro::Task<QJsonValue> postWith(QString bearer, QString path);
    // The file written into `sink` as it arrives; the number of bytes written. On failure the
    // sink holds a part of the file, which the caller throws away. Fails with "too_large",
    // "offline", "transfer_too_long", "cancelled" (through `watch`) or "write_failed".
    QCoro::Task<qint64> download(QString path, QIODevice &sink, TransferWatch *watch = nullptr);
    // The address that download(path) asks: a path that starts with "/api/v1" is taken without
    // those seven characters, so the prefix is never doubled.
    QUrl downloadUri(QString path) const;

    // Requests sent and not yet answered (tests wait for none before they tear down).
    int inFlight() const { return m_inFlight; }

    // The size limits (tests make them small; the program uses the settings).
    void setSizeLimits(qint64 replyBytes, qint64 downloadBytes);
    // The overall limit of an upload or a download (tests make it short).
    void setTransferTimeLimit(std::chrono::milliseconds limit) { m_transferLimit = limit; }

    // The most an answer's reading holds at once beyond what has been taken from it.
    static constexpr qint64 readBufferBytes = 256 * 1024;

    static QString deviceName();
    // The rule behind deviceName, for a given host name.
    static QString deviceNameFrom(const QString &hostName);

private:
    // What a request moves: an ordinary request runs under the total time limit; uploads and
    // downloads under the inactivity limit; downloads may be larger.
    enum class Transfer { request, upload, download };
    struct Answer {
        int status = 0;
        QByteArray body;    // the whole answer, or an error's answer when a sink took the rest
        qint64 written = 0; // bytes written into the sink
        std::optional<QString> sentToken; // the token the request carried
    };
    QNetworkRequest request(const QUrl &url) const;
    QNetworkRequest request(const QUrl &url, const std::optional<QString> &bearer) const;
    QCoro::Task<QJsonValue> postJson(QString path, QByteArray payload);
    // `ownToken` false: the request carried another token than the one in use.
    QCoro::Task<Answer> exchange(QNetworkReply *reply, Transfer kind, QIODevice *sink = nullptr,
                                 TransferWatch *watch = nullptr, bool ownToken = true);
    QCoro::Task<Answer> fetch(QString path, Query query, Transfer kind);
    QJsonObject envelope(const Answer &answer);
    [[noreturn]] void fail(const Answer &answer);

    QString m_origin;
    std::chrono::milliseconds m_limit;
    qint64 m_replyLimit;
    qint64 m_downloadLimit;
    std::chrono::milliseconds m_transferLimit;
    int m_inFlight = 0;
    QNetworkAccessManager *m_client;
};

} // namespace korvid
