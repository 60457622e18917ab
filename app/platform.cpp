/*
 * Supplies the default platform seams: a secure store over QtKeychain, an opener and a picker that
 * refuse everything, and standard folders, plus the file checks and reads used for uploads. Each
 * seam lives in a Slot that builds its default on first use and that a setter can replace. The
 * keychain store runs each request as a job awaited by a coroutine through JobDone and JobHandle.
 * readPickedFiles runs readPickedFile on a worker thread for each path and collects the files read
 * and a message for each file left out.
 */
#include "platform.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <coroutine>
#include <qt6keychain/keychain.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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
        // The job starts only after the connection exists, so a job that finishes at once still
        // resumes the coroutine.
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
        // With auto-delete off, the job outlives its finished signal, so the coroutine can still
        // read error() and textData() afterwards; the handle's destructor deletes it.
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
        // A missing entry is a successful read with no value; only other errors mark the store
        // itself as failed.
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
        // A missing entry counts as removed, so removing the same key twice gives true both times.
        co_return h.job->error() == QKeychain::NoError ||
            h.job->error() == QKeychain::EntryNotFound;
    }
};

// Until the host installs the desktop's opener and picker: nothing opens, nothing is picked.
class NoUrlOpener final : public UrlOpener {
public:
    // Both give false, so callers report that nothing could be opened.
    bool openUrl(const QUrl &) override { return false; }
    bool openFile(const QString &) override { return false; }
};

class NoFilePicker final : public FilePicker {
public:
    QCoro::Task<QList<PickedFile>> pickFiles(QWidget *) override { co_return {}; }
    QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *, QStringList) override
    {
        co_return std::nullopt;
    }
};

std::unique_ptr<UrlOpener> makeNoUrlOpener()
{
    return std::make_unique<NoUrlOpener>();
}
std::unique_ptr<FilePicker> makeNoFilePicker()
{
    return std::make_unique<NoFilePicker>();
}

class StandardFolders final : public Folders {
public:
    // The local, not roaming, application data: a sign-in token stays on this computer.
    QString applicationSupport() override
    {
        return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    }
    std::optional<QString> downloads() override
    {
        const QString path = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // An empty location or a path that is not a directory gives nothing rather than a folder
        // to save into.
        if (path.isEmpty() || !QFileInfo(path).isDir())
            return std::nullopt;
        return path;
    }
    QString temporary() override { return QDir::tempPath(); }
};

// Holds an installed seam and the factory for its default; `installed` stays empty until get() or
// a setter fills it.
template <typename T> struct Slot {
    std::unique_ptr<T> installed;
    std::unique_ptr<T> (*make)();
    T &get()
    {
        // Builds the default lazily: on first use, and again after a setter has put nullptr here.
        if (!installed)
            installed = make();
        return *installed;
    }
};

Slot<SecureStore> &storeSlot()
{
    // A function-local static is built on the first call, so no seam depends on the order in which
    // globals are initialised.
    static Slot<SecureStore> slot{nullptr, &platform::makeKeychainStore};
    return slot;
}
Slot<UrlOpener> &openerSlot()
{
    static Slot<UrlOpener> slot{nullptr, &makeNoUrlOpener};
    return slot;
}
Slot<FilePicker> &pickerSlot()
{
    static Slot<FilePicker> slot{nullptr, &makeNoFilePicker};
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
    // The previous seam is destroyed here, so a reference taken earlier from secureStore() must
    // not be used after a replacement.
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
std::unique_ptr<Folders> makeStandardFolders()
{
    return std::make_unique<StandardFolders>();
}

std::optional<PickedFile> readPickedFile(const QString &path, qint64 maxBytes, QString *problem)
{
    const QString name = QFileInfo(path).fileName();
    auto refuse = [&](const QString &message) -> std::optional<PickedFile> {
        if (problem)
            *problem = message;
        return std::nullopt;
    };
    const QString notAFile =
        QStringLiteral("\u201c%1\u201d is not a file that can be sent, so it was not added.")
            .arg(name);
    // The limit is shown in whole MiB by integer division: 10485760 bytes reads "10 MB", while
    // 1500000 reads "1 MB".
    const QString tooLarge =
        QStringLiteral("\u201c%1\u201d is larger than %2 MB, so it was not added.")
            .arg(name)
            .arg(maxBytes / (1024 * 1024));
    const QString unreadable =
        QStringLiteral("Could not read \u201c%1\u201d, so it was not added.").arg(name);
#ifdef Q_OS_UNIX
    // Opened without waiting (a pipe would block), then checked on the open file itself, so a
    // file swapped after a check cannot slip through.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return refuse(unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return refuse(unreadable);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(notAFile);
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        return refuse(tooLarge);
    }
    QFile file;
    // The QFile takes over the descriptor and closes it when the file is destroyed.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return refuse(unreadable);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return refuse(unreadable);
    if (!info.isFile())
        return refuse(notAFile);
    if (info.size() > maxBytes)
        return refuse(tooLarge);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(unreadable);
#endif
    // Read at most one byte past the limit: a file that grew meanwhile is still refused.
    QByteArray bytes = file.read(maxBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(unreadable);
    // With maxBytes 100 and a file that grew to 150 bytes, read returns 101 bytes and the file is
    // refused.
    if (bytes.size() > maxBytes)
        return refuse(tooLarge);
    return PickedFile{name, std::move(bytes)};
}

QCoro::Task<PickOutcome> readPickedFiles(QStringList paths, qint64 maxBytes)
{
    // The lambda captures its own copies of the paths and the limit because it runs on a
    // thread-pool thread.
    QFuture<PickOutcome> work = QtConcurrent::run([paths, maxBytes] {
        PickOutcome out;
        // Files and problems keep the order of `paths`, and each path adds exactly one entry to
        // one of the two lists.
        for (const QString &path : paths) {
            QString problem;
            if (auto picked = readPickedFile(path, maxBytes, &problem))
                out.files.append(std::move(*picked));
            else
                out.problems.append(problem);
        }
        return out;
    });
    co_return co_await work;
}

} // namespace platform
} // namespace korvid
