#include "ui/links.h"

#include "platform.h"
#include "settings.h"

#include <QRegularExpression>

namespace korvid {

namespace {

using namespace Qt::StringLiterals;

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
            return true;
    }
    return false;
}

// "scheme:" at the start, as RFC 3986 spells a scheme.
bool startsWithScheme(const QString &text, QString *scheme)
{
    static const QRegularExpression pattern(u"^([A-Za-z][A-Za-z0-9+.\\-]*):"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    *scheme = match.captured(1).toLower();
    return true;
}

// A path on the service's web site: the query and fragment split off as written, the path with
// its backslashes read as slashes and every run of leading slashes made one, so that nothing in
// it can be read as a host.
std::optional<QUrl> onService(const QString &text)
{
    QString rest = text;
    QString fragment;
    QString query;
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    const bool hasQuery = question >= 0;
    if (hasQuery) {
        query = rest.mid(question + 1);
        rest.truncate(question);
    }
    rest.replace(u'\\', u'/');
    qsizetype start = 0;
    while (start < rest.size() && rest.at(start) == u'/')
        ++start;
    const QString path = u'/' + rest.mid(start);

    const QUrl origin(settings::serverOrigin());
    QUrl url = origin;
    url.setPath(path, QUrl::TolerantMode);
    if (hasQuery)
        url.setQuery(query, QUrl::TolerantMode);
    if (!fragment.isEmpty())
        url.setFragment(fragment, QUrl::TolerantMode);
    url = url.adjusted(QUrl::NormalizePathSegments);
    // Whatever the path held, the address must still be the service's.
    const QUrl::FormattingOptions place =
        QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash;
    if (!url.isValid() || url.adjusted(place) != origin.adjusted(place))
        return std::nullopt;
    return url;
}

// Whether the authority of an absolute address ("scheme://authority/...") holds user
// information: "https://korvid.app@evil.test/" reads as the service's and goes elsewhere.
// Backslashes end the authority as slashes do, as browsers read them.
bool hasUserInformation(const QString &text, const QUrl &url)
{
    if (!url.userInfo().isEmpty())
        return true;
    const qsizetype start = text.indexOf(u"//"_s);
    if (start < 0)
        return false;
    qsizetype end = start + 2;
    while (end < text.size() && !QStringView(u"/\\?#").contains(text.at(end)))
        ++end;
    return QStringView(text).sliced(start + 2, end - start - 2).contains(u'@');
}

} // namespace

std::optional<QUrl> linkAddress(const QString &link, MailLinks mail)
{
    const QString text = link.trimmed();
    if (text.isEmpty() || hasControlCharacter(text))
        return std::nullopt;
    QString scheme;
    if (!startsWithScheme(text, &scheme))
        return onService(text);
    if (scheme == u"http" || scheme == u"https") {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.host().isEmpty() || hasUserInformation(text, url))
            return std::nullopt;
        return url;
    }
    if (scheme == u"mailto" && mail == MailLinks::allowed) {
        const QUrl url(text, QUrl::TolerantMode);
        if (!url.isValid() || url.path().isEmpty())
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

LinkOutcome openLink(const QString &link, MailLinks mail)
{
    const std::optional<QUrl> address = linkAddress(link, mail);
    if (!address)
        return LinkOutcome::refused;
    return platform::urlOpener().openUrl(*address) ? LinkOutcome::opened : LinkOutcome::failed;
}

} // namespace korvid
