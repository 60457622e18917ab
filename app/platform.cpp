#include "platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>
#include <coroutine>
#include <qt6keychain/keychain.h>

namespace korvid {
namespace {

// The service name under which tokens live in the platform's credential store.
const QString keychainService = QStringLiteral("KORVID for Windows");

// Resumes the awaiting coroutine once a keychain job has finished. The job is started here
// and resumption is queued, so the job is never deleted from inside its own signal.
struct JobDone {
    QKeychain::Job *job;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        QObject::connect(
            job, &QKeychain::Job::finished, job, [waiting] { waiting.resume(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        job->start();
    }
    void await_resume() const noexcept {}
};

// A keychain job that deletes itself safely once the caller is done with it.
template <typename Job> struct JobHandle {
    Job *job;
    explicit JobHandle(const QString &key)
        : job(new Job(keychainService))
    {
        job->setAutoDelete(false);
        job->setInsecureFallback(false); // never a plain-text store of the library's own
        job->setKey(key);
    }
    ~JobHandle() { job->deleteLater(); }
    JobHandle(const JobHandle &) = delete;
    JobHandle &operator=(const JobHandle &) = delete;
};

class KeychainStore final : public SecureStore {
public:
    QCoro::Task<SecureRead> read(QString key) override
    {
        JobHandle<QKeychain::ReadPasswordJob> h(key);
        co_await JobDone{h.job};
        if (h.job->error() == QKeychain::EntryNotFound)
            co_return SecureRead{true, std::nullopt};
        if (h.job->error() != QKeychain::NoError)
            co_return SecureRead{false, std::nullopt};
        co_return SecureRead{true, h.job->textData()};
    }

    QCoro::Task<bool> write(QString key, QString value) override
    {
        JobHandle<QKeychain::WritePasswordJob> h(key);
        h.job->setTextData(value);
        co_await JobDone{h.job};
        co_return h.job->error() == QKeychain::NoError;
    }

    QCoro::Task<bool> remove(QString key) override
    {
        JobHandle<QKeychain::DeletePasswordJob> h(key);
        co_await JobDone{h.job};
        co_return h.job->error() == QKeychain::NoError ||
            h.job->error() == QKeychain::EntryNotFound;
    }
};

class DesktopUrlOpener final : public UrlOpener {
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool openFile(const QString &path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

std::optional<PickedFile> readPicked(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PickedFile{QFileInfo(path).fileName(), file.readAll()};
}

class DialogFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(QWidget *parent) override
    {
        const QStringList paths = QFileDialog::getOpenFileNames(parent);
        QList<PickedFile> out;
        for (const QString &path : paths) {
            if (auto picked = readPicked(path))
                out.append(std::move(*picked));
        }
        co_return out;
    }

    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent,
                                                    QStringList extensions) override
    {
        QStringList patterns;
        for (const QString &ext : extensions)
            patterns << QStringLiteral("*.") + ext;
        const QString filter =
            QStringLiteral("Documents (%1)").arg(patterns.join(QLatin1Char(' ')));
        const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
        if (path.isEmpty())
            co_return std::nullopt;
        co_return readPicked(path);
    }
};

class StandardFolders final : public Folders {
public:
    QString applicationSupport() override
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    std::optional<QString> downloads() override
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return std::nullopt;
        return path;
    }
    QString temporary() override { return QDir::tempPath(); }
};

template <typename T> struct Slot {
    std::unique_ptr<T> installed;
    std::unique_ptr<T> (*make)();
    T &get()
    {
        if (!installed)
            installed = make();
        return *installed;
    }
};

Slot<SecureStore> &storeSlot()
{
    static Slot<SecureStore> slot{nullptr, &platform::makeKeychainStore};
    return slot;
}
Slot<UrlOpener> &openerSlot()
{
    static Slot<UrlOpener> slot{nullptr, &platform::makeDesktopUrlOpener};
    return slot;
}
Slot<FilePicker> &pickerSlot()
{
    static Slot<FilePicker> slot{nullptr, &platform::makeDialogFilePicker};
    return slot;
}
Slot<Folders> &foldersSlot()
{
    static Slot<Folders> slot{nullptr, &platform::makeStandardFolders};
    return slot;
}

} // namespace

namespace platform {

SecureStore &secureStore()
{
    return storeSlot().get();
}
UrlOpener &urlOpener()
{
    return openerSlot().get();
}
FilePicker &filePicker()
{
    return pickerSlot().get();
}
Folders &folders()
{
    return foldersSlot().get();
}

void setSecureStore(std::unique_ptr<SecureStore> store)
{
    storeSlot().installed = std::move(store);
}
void setUrlOpener(std::unique_ptr<UrlOpener> opener)
{
    openerSlot().installed = std::move(opener);
}
void setFilePicker(std::unique_ptr<FilePicker> picker)
{
    pickerSlot().installed = std::move(picker);
}
void setFolders(std::unique_ptr<Folders> f)
{
    foldersSlot().installed = std::move(f);
}

std::unique_ptr<SecureStore> makeKeychainStore()
{
    return std::make_unique<KeychainStore>();
}
std::unique_ptr<UrlOpener> makeDesktopUrlOpener()
{
    return std::make_unique<DesktopUrlOpener>();
}
std::unique_ptr<FilePicker> makeDialogFilePicker()
{
    return std::make_unique<DialogFilePicker>();
}
std::unique_ptr<Folders> makeStandardFolders()
{
    return std::make_unique<StandardFolders>();
}

} // namespace platform
} // namespace korvid
