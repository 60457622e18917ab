// The desktop's URL opener and file picker (platform.h), which need the widgets library. The
// host installs them; the core has no default that opens or picks anything.
#include "platform.h"
#include "settings.h"
#include "ui/dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

namespace korvid {
namespace {

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool openFile(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

// The chosen files are read off the UI thread; each file that cannot be sent (not a regular
// file, too large, unreadable) is left out and named in a notice.
class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(QWidget *parent) override
    {
        QPointer<QWidget> context(parent);
        const QStringList paths = QFileDialog::getOpenFileNames(parent);
        const QList<PickedFile> files = co_await read(context, paths);
        co_return files;
    }

    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent,
                                                    QStringList extensions) override
    {
        QPointer<QWidget> context(parent);
        QStringList patterns;
        for (const QString &ext : extensions)
            patterns << QStringLiteral("*.") + ext;
        const QString filter =
            QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')));
        const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        if (path.isEmpty())
            co_return std::nullopt;
        const QStringList paths{path};
        const QList<PickedFile> files = co_await read(context, paths);
        if (files.isEmpty())
            co_return std::nullopt;
        co_return files.first();
    }

private:
    static QCoro::Task<QList<PickedFile>> read(QPointer<QWidget> context, QStringList paths)
    {
        if (paths.isEmpty())
            co_return {};
        const qint64 limit = settings::uploadFileLimitBytes();
        PickOutcome outcome = co_await platform::readPickedFiles(paths, limit);
        for (const QString &problem : std::as_const(outcome.problems))
            toast(context, problem);
        co_return outcome.files;
    }
};

} // namespace

namespace platform {

std::unique_ptr<UrlOpener> makeDesktopUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}

std::unique_ptr<FilePicker> makeDialogFilePicker()
{
    return std::make_unique<DialogFilePicker>();
}

} // namespace platform
} // namespace korvid
