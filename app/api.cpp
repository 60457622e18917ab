#include "api.h"

#include "settings.h"

#include <QCoroNetworkReply>
#include <QHostInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QSysInfo>
#include <QTimer>
#include <QUrlQuery>

namespace korvid {

// ---- ApiException ----------------------------------------------------------------------

ApiException::ApiException(QString code_, QString message_, int status_,
                           QMap<QString, QString> fields_)
    : code(std::move(code_))
    , message(std::move(message_))
    , status(status_)
    , fields(std::move(fields_))
{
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
    if (value.isUndefined())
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

namespace {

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
        return QString::number(value.toDouble(), 'g', 17);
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

std::optional<Record> obj(const Record &record, QLatin1StringView key)
{
    const QJsonValue value = record.value(key);
    if (!value.isObject())
        return std::nullopt;
    return value.toObject();
}

// ---- Api -------------------------------------------------------------------------------

Api::Api(QString serverOrigin, std::chrono::milliseconds limit, QObject *parent)
    : QObject(parent)
    , m_origin(std::move(serverOrigin))
    , m_limit(limit)
    , m_client(new QNetworkAccessManager(this))
{
    while (m_origin.endsWith(u'/'))
        m_origin.chop(1);
    // Follow redirects only within the service's own origin; POSTs never follow (below).
    m_client->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_client->setAutoDeleteReplies(false);
}

Api::~Api() = default;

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
    QNetworkRequest req(url);
    req.setRawHeader("Accept", "application/json");
    req.setRawHeader("X-KORVID-App", QByteArray("windows/") + settings::appVersion);
    if (token)
        req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return req;
}

QCoro::Task<Api::Answer> Api::exchange(QNetworkReply *reply)
{
    // The limit covers the whole exchange: sending, waiting and reading the body.
    std::unique_ptr<QNetworkReply> owned(reply);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit.start(m_limit);
    if (!reply->isFinished())
        co_await qCoro(reply).waitForFinished();
    limit.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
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
    co_return Answer{statusAttr.toInt(), reply->readAll()};
}

namespace {

std::optional<QJsonObject> parseObject(const QByteArray &body)
{
    // Strict UTF-8: a body with invalid sequences is not understood.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

void Api::fail(const Answer &answer)
{
    QString code = QStringLiteral("error");
    QString message = QStringLiteral("Something went wrong (%1). Try again.").arg(answer.status);
    QMap<QString, QString> fields;

    bool readable = false;
    if (const auto top = parseObject(answer.body)) {
        const QJsonValue errorValue = top->value(QLatin1StringView("error"));
        if (errorValue.isObject()) {
            readable = true;
            const QJsonObject error = errorValue.toObject();
            if (const auto c = sn(error, QLatin1StringView("code")))
                code = *c;
            if (const auto m = sn(error, QLatin1StringView("message")))
                message = *m;
            if (const auto f = obj(error, QLatin1StringView("fields"))) {
                for (auto it = f->begin(); it != f->end(); ++it)
                    fields.insert(it.key(), textOf(it.value()));
            }
        }
    }
    if (!readable && answer.status >= 500)
        message = messages::serverProblem;

    if (answer.status == 401 && token && onUnauthorized) {
        // The reaction starts its own work; this request still fails with its own value.
        const auto reaction = onUnauthorized;
        reaction();
    }
    throw ApiException(code, message, answer.status, fields);
}

QJsonObject Api::envelope(const Answer &answer)
{
    if (answer.status >= 400)
        fail(answer);
    const auto object = parseObject(answer.body);
    if (!object)
        throw ApiException(QStringLiteral("bad_response"), messages::badResponse, answer.status);
    return *object;
}

QCoro::Task<QJsonValue> Api::get(QString path, Query query)
{
    const QJsonObject whole = co_await getFull(std::move(path), std::move(query));
    co_return whole.value(QLatin1StringView("data"));
}

QCoro::Task<QJsonObject> Api::getFull(QString path, Query query)
{
    QNetworkReply *reply = m_client->get(request(uri(path, query)));
    const Answer answer = co_await exchange(reply);
    co_return envelope(answer);
}

QCoro::Task<QJsonValue> Api::post(QString path, std::optional<QJsonObject> body)
{
    co_return co_await postJson(
        std::move(path),
        QJsonDocument(body.value_or(QJsonObject{})).toJson(QJsonDocument::Compact));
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
    co_return co_await postJson(std::move(path), payload);
}

QCoro::Task<QJsonValue> Api::postJson(QString path, QByteArray payload)
{
    QNetworkRequest req = request(uri(path));
    req.setRawHeader("Content-Type", "application/json");
    // A POST is never re-sent elsewhere or turned into a GET by a redirect.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_client->post(req, payload);
    const Answer answer = co_await exchange(reply);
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
                                       QList<UploadFile> files)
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
    const Answer answer = co_await exchange(reply);
    co_return envelope(answer).value(QLatin1StringView("data"));
}

QCoro::Task<QByteArray> Api::download(QString path)
{
    static const QString prefix = QStringLiteral("/api/v1");
    if (path.startsWith(prefix))
        path = path.mid(prefix.size());
    QNetworkReply *reply = m_client->get(request(uri(path)));
    const Answer answer = co_await exchange(reply);
    if (answer.status >= 400)
        fail(answer);
    co_return answer.body;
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
