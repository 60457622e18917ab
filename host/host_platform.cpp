#include "host_platform.h"

#include "platform.h"

#ifdef _WIN32
#include "win/zone.h"

#include <QDir>
#endif

namespace korvid::host {

namespace {

#ifdef _WIN32
// The desktop opener, and the Mark of the Web on every file saved from the service.
class MarkingUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return m_desktop->openUrl(url); }
    bool openFile(const QString &path) override { return m_desktop->openFile(path); }
    bool markDownloaded(const QString &path, const QUrl &source) override
    {
        // A volume without streams (FAT) cannot hold the mark; the file stays saved, and is
        // shown in its folder rather than opened.
        const DownloadSource from = downloadSource(source);
        return win::markFromInternet(QDir::toNativeSeparators(path).toStdWString(), from.hostUrl,
                                     from.referrerUrl);
    }

private:
    std::unique_ptr<UrlOpener> m_desktop = platform::makeDesktopUrlOpener();
};
#endif

} // namespace

void installPlatform()
{
    platform::setSecureStore(platform::makeKeychainStore());
#ifdef _WIN32
    platform::setUrlOpener(std::make_unique<MarkingUrlOpener>());
#else
    platform::setUrlOpener(platform::makeDesktopUrlOpener());
#endif
    platform::setFilePicker(platform::makeDialogFilePicker());
    platform::setFolders(platform::makeStandardFolders());
}

DownloadSource downloadSource(const QUrl &source)
{
    const QString scheme = source.scheme().toLower();
    if (!source.isValid() || source.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    const QUrl file = source.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment);
    const QUrl site =
        file.adjusted(QUrl::RemovePath | QUrl::RemoveQuery).resolved(QUrl(QStringLiteral("/")));
    return {file.toString(QUrl::FullyEncoded).toStdString(),
            site.toString(QUrl::FullyEncoded).toStdString()};
}

} // namespace korvid::host
