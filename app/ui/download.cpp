#include "ui/download.h"

#include "platform.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace korvid {

using namespace Qt::StringLiterals;

QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file)
{
    const QPointer<QWidget> page(context);
    QByteArray bytes;
    try {
        const QString url = s(file, "url"_L1);
        bytes = co_await api.download(url);
    } catch (const ApiException &e) {
        if (page)
            toast(page, e.message);
        co_return;
    } catch (...) {
        if (page)
            toast(page, Loader::genericError);
        co_return;
    }

    const std::optional<QString> folder = downloadFolder();
    const std::optional<QString> saved =
        folder ? saveNew(*folder, safeFileName(s(file, "name"_L1)), bytes) : std::nullopt;
    if (!saved) {
        if (page)
            toast(page, saveFailedMessage);
        co_return;
    }
    if (page)
        toast(page, u"Saved to "_s + QDir::toNativeSeparators(*saved));
    // Marked as coming from the internet before anything can open it.
    platform::urlOpener().markDownloaded(*saved, api.downloadUri(s(file, "url"_L1)));
    // A viewer's type opens; anything else is only shown where it was saved.
    if (opensDirectly(*saved))
        platform::urlOpener().openFile(*saved);
    else
        platform::urlOpener().openFile(QFileInfo(*saved).absolutePath());
}

} // namespace korvid
