#include "settings.h"

#include <QUrl>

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
} // namespace

QString serverOrigin()
{
    return origin();
}
QString webSiteName()
{
    return siteName();
}
QString supportEmail()
{
    return QStringLiteral(KORVID_SUPPORT_EMAIL);
}

void setServerOrigin(const QString &value)
{
    origin() = trimmedOrigin(value);
    const QString host = QUrl(origin()).host();
    if (!host.isEmpty())
        siteName() = host;
}

void loadFromEnvironment()
{
    const QString fromEnv = qEnvironmentVariable("KORVID_SERVER_ORIGIN");
    if (!fromEnv.trimmed().isEmpty())
        setServerOrigin(fromEnv);
}

} // namespace korvid::settings
