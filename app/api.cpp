#include "api.h"

#include "settings.h"

#include <QCoroNetworkReply>
#include <QHostInfo>
#include <QHttpMultiPart>
#include <QIODevice>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <algorithm>

namespace korvid {

// ---- ApiException ----------------------------------------------------------------------

ApiException::ApiException(QString code_, QString message_, int status_, FieldMessages fields_)
    : code(std::move(code_))
    , message(std::move(message_))
    , status(status_)
    , fields(std::move(fields_))
{
}

FieldMessages ApiException::formMessages() const
{
    return fields.isEmpty() ? FieldMessages{{QStringLiteral("_"), message}} : fields;
}

const char *ApiException::what() const noexcept
{
    // Only the user-facing message; never anything that came with the request.
    if (m_what.isEmpty())
        m_what = message.toUtf8();
    return m_what.constData();
}

// ---- JSON reading helpers --------------------------------------------------------------

Record asMap(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : Record{};
}

QList<Record> asList(const QJsonValue &value)
{
    // A null list is an empty list, as an absent one is.
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw JsonTypeError();
    QList<Record> out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &item : array) {
        if (item.isObject())
            out.append(item.toObject());
    }
    return out;
}

QString textOf(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        const QVariant v = value.toVariant();
        if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
            return QString::number(v.toLongLong());
        // The shortest text that reads back as the same number: 7.3, not 7.2999999999999998.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QStringList textsOf(const QJsonValue &value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    const QJsonArray array = value.toArray();
    out.reserve(array.size());
    for (const QJsonValue &item : array)
        out.append(textOf(item));
    return out;
}

namespace {

bool isInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return false;
    const QVariant v = value.toVariant();
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}

} // namespace

QString s(const Record &record, QLatin1StringView key)
{
    return textOf(record.value(key));
}

std::optional<QString> sn(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    return textOf(value);
}

qint64 i(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    if (isInteger(value))
        return value.toInteger();
    if (!value.isString())
        return 0;
    bool ok = false;
    const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
    return ok ? parsed : 0;
}

bool b(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    return value.isBool() && value.toBool();
}

QList<Record> list(const Record &record, QLatin1StringView key)
{
    return asList(record.value(key));
}

QList<Record> listOrEmpty(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    return value.isArray() ? asList(value) : QList<Record>{};
}

std::optional<Record> obj(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// ---- answers without the network ---------------------------------------------------------

namespace {

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    // Strict UTF-8: a body with invalid sequences is not understood. Parsed from the bytes as
    // they are, without a decoded copy.
    if (!QByteArrayView(body).isValidUtf8())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

bool isSuccess(int status)
{
    return status >= 200 && status < 300;
}

} // namespace

ApiException errorOf(int status, const QByteArray &body)
{
    QString code = QStringLiteral("error");
    QString message = QStringLiteral("Something went wrong (%1). Try again.").arg(status);
    FieldMessages fields;

    bool readable = false;
    if (const auto top = parseObject(body)) {
        const QJsonValue errorValue = top->value(QLatin1StringView("error"));
        if (errorValue.isObject()) {
            readable = true;
            const QJsonObject error = errorValue.toObject();
            if (const auto c = sn(error, QLatin1StringView("code")))
                code = *c;
            // An empty message would show nothing: the fallback says something.
            if (const auto m = sn(error, QLatin1StringView("message"));
                m && !m->trimmed().isEmpty())
                message = *m;
            if (const auto f = obj(error, QLatin1StringView("fields")); f && !f->isEmpty()) {
                const QStringList order = KeyOrder::of(body).keys(u"/error/fields");
                for (const auto &[name, value] : orderedMembers(*f, order))
                    fields.insert(name, textOf(value));
            }
        }
    }
    if (!readable && status >= 500)
        message = messages::serverProblem;
    return ApiException(code, message, status, fields);
}

QJsonObject readAnswer(int status, const QByteArray &body)
{
    if (!isSuccess(status))
        throw errorOf(status, body);
    const auto object = parseObject(body);
    if (!object)
        throw ApiException(QStringLiteral("bad_response"), messages::badResponse, status);
    return *object;
}

QString pathSegment(const QString &value)
{
    if (value.isEmpty() || value == u"." || value == u"..")
        throw ApiException(QStringLiteral("bad_response"), messages::badResponse, 0);
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString pathSegment(qint64 id)
{
    return QString::number(id);
}

// ---- TransferWatch ---------------------------------------------------------------------

void TransferWatch::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    Q_EMIT cancelRequested();
}

void TransferWatch::report(qint64 done, qint64 total)
{
    m_done = done;
    m_total = total;
    Q_EMIT progressed(done, total);
    if (total <= 0)
        return;
    const int percent = int(std::clamp<qint64>(done * 100 / total, 0, 100));
    if (percent == m_percent)
        return;
    m_percent = percent;
    Q_EMIT percentChanged(percent);
}

// ---- Api -------------------------------------------------------------------------------

Api::Api(QString serverOrigin, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_origin(std::move(serverOrigin))
    , m_limit(limit)
    , m_replyLimit(settings::replyLimitBytes())
    , m_downloadLimit(settings::downloadLimitBytes())
    , m_transferLimit(settings::transferTimeLimit())
    , m_client(new QNetworkAccessManager(this))
{
    while (m_origin.endsWith(u'/'))
        m_origin.chop(1);
    // Follow redirects only within the service's own origin; POSTs never follow (below).
    m_client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_client->setAutoDeleteReplies(false);
}

Api::~Api() = default;

void Api::setSizeLimits(qint64 replyBytes, qint64 downloadBytes)
{
    m_replyLimit = replyBytes;
    m_downloadLimit = downloadBytes;
}

QUrl Api::uri(const QString &path, const Query &query) const
{
    QUrl url(m_origin + QStringLiteral("/api/v1") + path);
    if (query.isEmpty())
        return url;
    QUrlQuery merged(url);
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        merged.removeAllQueryItems(it.key());
        merged.addQueryItem(it.key(), it.value());
    }
    // Values are percent-encoded whole: "&", "=", "+" and "#" cannot add parameters.
    QString encoded;
    const auto items = merged.queryItems(QUrl::FullyDecoded);
    for (const auto &[key, value] : items) {
        if (!encoded.isEmpty())
            encoded += u'&';
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' +
                   QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    url.setQuery(encoded, QUrl::StrictMode);
    return url;
}

QNetworkRequest Api::request(const QUrl &url) const
{
    return request(url, token);
}

QNetworkRequest Api::request(const QUrl &url, const std::optional<QString> &bearer) const
{
    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-KORVID-App", QByteArray("windows/") + settings::appVersion);
    if (bearer)
        req.setRawHeader("Authorization", "Bearer " + bearer->toUtf8());
    return req;
}

QCoro::Task<Api::Answer> Api::exchange(QNetworkReply *reply, Transfer kind, QIODevice *sink,
                                       TransferWatch *watch, bool ownToken)
{
    std::unique_ptr<QNetworkReply> owned(reply);
    // The network reads no further ahead than this: what arrives waits in the socket (and the
    // sender waits) until the answer below has taken what was read.
    reply->setReadBufferSize(readBufferBytes);
    struct Counted {
        int &count;
        explicit Counted(int &c)
            : count(++c)
        {
        }
        ~Counted() { --count; }
    } counted(m_inFlight);
    Answer answer;
    if (ownToken)
        answer.sentToken = token; // the request was made with this token just now

    // An ordinary request must finish within the limit: sending, waiting and reading the body.
    // An upload or download fails once the limit passes without any progress, or once it has
    // taken longer than the overall transfer limit.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(m_limit);
    QTimer overall;
    overall.setSingleShot(true);
    bool tooLong = false;
    if (kind != Transfer::request) {
        auto moved = [&limit, this] { limit.start(m_limit); };
        QObject::connect(reply, &QNetworkReply::uploadProgress, &limit, moved);
        QObject::connect(reply, &QNetworkReply::downloadProgress, &limit, moved);
        QObject::connect(&overall, &QTimer::timeout, reply, [reply, &tooLong] {
            tooLong = true;
            reply->abort();
        });
        overall.start(m_transferLimit);
    }
    bool cancelled = false;
    if (watch) {
        const bool upload = kind == Transfer::upload;
        auto report = [watch](qint64 done, qint64 total) {
            watch->report(done, total > 0 ? total : -1);
        };
        // A download reports as it is taken (below): Qt holds progress signals back.
        if (upload)
            QObject::connect(reply, &QNetworkReply::uploadProgress, watch, report);
        QObject::connect(watch, &TransferWatch::cancelRequested, reply, [reply, &cancelled] {
            cancelled = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
        cancelled = watch->isCancelled();
    }

    // Cut an answer off as soon as it is known to be too large: by its announced length, else
    // by what has arrived. The abort is queued: the reply must not finish inside its own signal.
    const qint64 maxBytes = kind == Transfer::download ? m_downloadLimit : m_replyLimit;
    // Beside a sink, what is kept in memory is an error's answer: JSON, under the JSON limit.
    const qint64 keptMaxBytes = sink ? std::min(maxBytes, m_replyLimit) : maxBytes;
    bool tooLarge = false;
    bool writeFailed = false;
    auto stop = [reply](bool &why) {
        if (why)
            return;
        why = true;
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &limit, [&, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            stop(tooLarge);
    });
    // Takes what has arrived: into the sink when there is one and the answer is a success,
    // else into the body. Nothing is taken once the answer is being stopped.
    qint64 received = 0;
    auto take = [&, reply] {
        while (!tooLarge && !writeFailed && !cancelled && reply->bytesAvailable() > 0) {
            const QByteArray piece = reply->read(readBufferBytes);
            if (piece.isEmpty())
                break;
            received += piece.size();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const bool toSink = sink && isSuccess(status);
            if (received > (toSink ? maxBytes : keptMaxBytes)) {
                stop(tooLarge);
                break;
            }
            if (!toSink) {
                answer.body += piece;
            } else if (sink->write(piece) != piece.size()) {
                stop(writeFailed);
                break;
            } else {
                answer.written += piece.size();
                if (watch) {
                    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
                    watch->report(answer.written, length.isValid() ? length.toLongLong() : -1);
                }
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &limit, take);

    if (!reply->isFinished() && !cancelled) {
        auto watched = qCoro(reply);
        co_await watched.waitForFinished();
    }
    limit.stop();
    overall.stop();
    take(); // what came with the end

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (cancelled)
        throw ApiException(QStringLiteral("cancelled"), messages::transferCancelled, 0);
    if (tooLarge) {
        throw ApiException(QStringLiteral("too_large"),
                           kind == Transfer::download ? messages::fileTooLarge : messages::tooLarge,
                           statusAttr.toInt());
    }
    if (writeFailed)
        throw ApiException(QStringLiteral("write_failed"), messages::cannotWrite, 0);
    if (tooLong)
        throw ApiException(QStringLiteral("transfer_too_long"), messages::transferTooLong, 0);
    if (!statusAttr.isValid()) {
        // No HTTP answer at all: connection, name lookup, TLS, the limit, a broken stream.
        throw ApiException(QStringLiteral("offline"), messages::offline, 0);
    }
    const QNetworkReply::NetworkError err = reply->error();
    // Errors that mean the answer was cut off, not that the server answered with a status.
    if (err == QNetworkReply::OperationCanceledError || err == QNetworkReply::TimeoutError ||
        err == QNetworkReply::RemoteHostClosedError ||
        err == QNetworkReply::SslHandshakeFailedError ||
        err == QNetworkReply::TooManyRedirectsError ||
        err == QNetworkReply::InsecureRedirectError ||
        err == QNetworkReply::NetworkSessionFailedError ||
        err == QNetworkReply::TemporaryNetworkFailureError ||
        err == QNetworkReply::UnknownNetworkError || err == QNetworkReply::ProtocolFailure ||
        err == QNetworkReply::ConnectionRefusedError || err == QNetworkReply::HostNotFoundError ||
        err == QNetworkReply::ProxyConnectionRefusedError ||
        err == QNetworkReply::ProxyNotFoundError || err == QNetworkReply::ProxyTimeoutError) {
        throw ApiException(QStringLiteral("offline"), messages::offline, 0);
    }
    answer.status = statusAttr.toInt();
    co_return answer;
}

void Api::fail(const Answer &answer)
{
    ApiException error = errorOf(answer.status, answer.body);
    // Only an answer to the token still in use says that this token has expired.
    if (answer.status == 401 && answer.sentToken && token == answer.sentToken && onUnauthorized) {
        // The reaction starts its own work; this request still fails with its own value.
        const auto reaction = onUnauthorized;
        reaction();
    }
    throw error;
}

QJsonObject Api::envelope(const Answer &answer)
{
    if (answer.status < 200 || answer.status >= 300)
        fail(answer);
    return readAnswer(answer.status, answer.body);
}

QCoro::Task<Api::Answer> Api::fetch(QString path, Query query, Transfer kind)
{
    QNetworkReply *reply = m_client->get(request(uri(path, query)));
    Answer answer = co_await exchange(reply, kind);
    co_return answer;
}

QCoro::Task<QJsonValue> Api::get(QString path, Query query)
{
    const QJsonObject whole = co_await getFull(std::move(path), std::move(query));
    co_return whole.value(QLatin1StringView("data"));
}

QCoro::Task<QJsonObject> Api::getFull(QString path, Query query)
{
    const Answer answer = co_await fetch(std::move(path), std::move(query), Transfer::request);
    co_return envelope(answer);
}

QCoro::Task<OrderedReply> Api::getOrdered(QString path, Query query)
{
    const Answer answer = co_await fetch(std::move(path), std::move(query), Transfer::request);
    QJsonObject whole = envelope(answer);
    co_return OrderedReply{std::move(whole), KeyOrder::of(answer.body)};
}

QCoro::Task<QJsonValue> Api::post(QString path, std::optional<QJsonObject> body)
{
    const QJsonObject object = body.value_or(QJsonObject{});
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QJsonValue data = co_await postJson(std::move(path), payload);
    co_return data;
}

QCoro::Task<QJsonValue> Api::getWith(QString bearer, QString path)
{
    const std::optional<QString> sent(std::move(bearer));
    QNetworkReply *reply = m_client->get(request(uri(path), sent));
    const Answer answer = co_await exchange(reply, Transfer::request, nullptr, nullptr, false);
    co_return envelope(answer).value(QLatin1StringView("data"));
}

QCoro::Task<QJsonValue> Api::postWith(QString bearer, QString path)
{
    const std::optional<QString> sent(std::move(bearer));
    QNetworkRequest req = request(uri(path), sent);
    req.setRawHeader("Content-Type", "application/json");
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_client->post(req, QByteArrayLiteral("{}"));
    const Answer answer = co_await exchange(reply, Transfer::request, nullptr, nullptr, false);
    co_return envelope(answer).value(QLatin1StringView("data"));
}

namespace {

// One JSON string literal, quoted and escaped.
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2); // without the "[" and "]" around it
}

} // namespace

QCoro::Task<QJsonValue> Api::post(QString path, FormFields fields)
{
    // Written member by member: a QJsonObject would sort them, and forms go out in order.
    QByteArray payload = "{";
    for (const auto &[name, value] : fields) {
        if (payload.size() > 1)
            payload += ',';
        payload += jsonString(name) + ':' + jsonString(value);
    }
    payload += '}';
    const QJsonValue data = co_await postJson(std::move(path), payload);
    co_return data;
}

QCoro::Task<QJsonValue> Api::postJson(QString path, QByteArray payload)
{
    QNetworkRequest req = request(uri(path));
    req.setRawHeader("Content-Type", "application/json");
    // Qt sends a request again by itself when a kept-alive connection drops before the answer;
    // the key lets the service do the request once (an answer saved, a test handed in once).
    req.setRawHeader("Idempotency-Key", QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    // A POST is never re-sent elsewhere or turned into a GET by a redirect.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_client->post(req, payload);
    const Answer answer = co_await exchange(reply, Transfer::request);
    co_return envelope(answer).value(QLatin1StringView("data"));
}

namespace {

// A quoted-string parameter of a Content-Disposition header that cannot break out of the
// header: quotes and backslashes are escaped, line breaks and other controls are dropped.
QByteArray dispositionValue(const QString &text)
{
    QByteArray out;
    const QByteArray utf8 = text.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            continue;
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace

QCoro::Task<QJsonValue> Api::postFiles(QString path, FormFields fields, QString fileField,
                                       QList<UploadFile> files, TransferWatch *watch)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &[name, value] : fields) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"" + dispositionValue(name) + "\"");
        part.setBody(value.toUtf8());
        multi->append(part);
    }
    for (const UploadFile &file : files) {
        QHttpPart part;
        part.setRawHeader("Content-Disposition",
                          "form-data; name=\"" + dispositionValue(fileField) + "\"; filename=\"" +
                              dispositionValue(file.name) + "\"");
        part.setRawHeader("Content-Type", "application/octet-stream");
        part.setBody(file.bytes);
        multi->append(part);
    }
    QNetworkRequest req = request(uri(path));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_client->post(req, multi);
    multi->setParent(reply);
    const Answer answer = co_await exchange(reply, Transfer::upload, nullptr, watch);
    co_return envelope(answer).value(QLatin1StringView("data"));
}

QUrl Api::downloadUri(QString path) const
{
    static const QString prefix = QStringLiteral("/api/v1");
    if (path.startsWith(prefix))
        path = path.mid(prefix.size());
    return uri(path);
}

QCoro::Task<QByteArray> Api::download(QString path)
{
    QNetworkReply *reply = m_client->get(request(downloadUri(std::move(path))));
    const Answer answer = co_await exchange(reply, Transfer::download);
    if (answer.status < 200 || answer.status >= 300)
        fail(answer);
    co_return answer.body;
}

QCoro::Task<qint64> Api::download(QString path, QIODevice &sink, TransferWatch *watch)
{
    QNetworkReply *reply = m_client->get(request(downloadUri(std::move(path))));
    const Answer answer = co_await exchange(reply, Transfer::download, &sink, watch);
    if (answer.status < 200 || answer.status >= 300)
        fail(answer);
    co_return answer.written;
}

QString Api::deviceNameFrom(const QString &hostName)
{
    const QString trimmed = hostName.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("Windows PC") : trimmed;
}

QString Api::deviceName()
{
    return deviceNameFrom(QSysInfo::machineHostName());
}

} // namespace korvid
