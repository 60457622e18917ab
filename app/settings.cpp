/*
 * Keeps the service origin and site name in function-local statics seeded from build-time macros,
 * so the environment override or tests can replace them at run time. The limit getters scale
 * build-time numbers into bytes and durations. setServerOrigin trims the new origin and makes the
 * site name follow its host, and loadFromEnvironment applies the variable only after
 * acceptableOverride passes it.
 */
#include "settings.h"

#include <QHostAddress>
#include <QUrl>
#include <cstdio>

namespace korvid::settings {
namespace {
QString &origin()
{
    static QString value = QStringLiteral(KORVID_SERVER_ORIGIN);
    return value;
}
QString &siteName()
{
    static QString value = QStringLiteral(KORVID_WEB_SITE_NAME);
    return value;
}
QString trimmedOrigin(QString text)
{
    text = text.trimmed();
    while (text.endsWith(u'/'))
        text.chop(1);
    return text;
}
constexpr qint64 mebibyte = 1024 * 1024;
} // namespace

QString serverOrigin()
{
    return origin();
}
QString builtInOrigin()
{
    return trimmedOrigin(QStringLiteral(KORVID_SERVER_ORIGIN));
}
QString webSiteName()
{
    return siteName();
}
QString supportEmail()
{
    return QStringLiteral(KORVID_SUPPORT_EMAIL);
}

qint64 replyLimitBytes()
{
    // The cast to qint64 comes before multiplying so large megabyte settings do not overflow int;
    // a setting of 8 gives 8 × 1048576 = 8388608 bytes.
    return qint64(KORVID_REPLY_LIMIT_MB) * mebibyte;
}
qint64 downloadLimitBytes()
{
    return qint64(KORVID_DOWNLOAD_LIMIT_MB) * mebibyte;
}
qint64 uploadFileLimitBytes()
{
    return qint64(KORVID_UPLOAD_FILE_LIMIT_MB) * mebibyte;
}
qint64 uploadRequestLimitBytes()
{
    return qint64(KORVID_UPLOAD_REQUEST_LIMIT_MB) * mebibyte;
}
qsizetype titleLimitChars()
{
    return KORVID_TITLE_LIMIT_CHARS;
}
qsizetype bodyLimitChars()
{
    return KORVID_BODY_LIMIT_CHARS;
}
std::chrono::milliseconds transferTimeLimit()
{
    return std::chrono::minutes(KORVID_TRANSFER_LIMIT_MIN);
}
std::chrono::milliseconds secureStoreTimeLimit()
{
    return std::chrono::seconds(KORVID_KEYCHAIN_LIMIT_S);
}

void setServerOrigin(const QString &value)
{
    origin() = trimmedOrigin(value);
    const QString host = QUrl(origin()).host();
    // An origin without a host keeps the previous site name.
    if (!host.isEmpty())
        siteName() = host;
}

bool acceptableOverride(const QString &text)
{
    const QUrl url(trimmedOrigin(text), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        !url.path().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    if (scheme != u"http")
        return false;
    const QString host = url.host().toLower();
    if (host == u"localhost")
        return true;
    // A host name other than localhost parses as a null address and is refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

void loadFromEnvironment()
{
    const QString fromEnv = qEnvironmentVariable("KORVID_SERVER_ORIGIN");
    if (fromEnv.trimmed().isEmpty())
        return;
    if (!acceptableOverride(fromEnv)) {
        std::fprintf(stderr, "KORVID_SERVER_ORIGIN is ignored: it must be https, or http to this "
                             "computer (127.0.0.1, localhost, [::1]).\n");
        return;
    }
    setServerOrigin(fromEnv);
}

} // namespace korvid::settings
