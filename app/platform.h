#pragma once
// The seams that the host fills in: secure store, URL opener, file picker and folders.
// The application reaches the computer only through these; tests install fakes that record
// what was asked. When nothing is installed, the keychain store and the standard folders serve;
// opening and picking need the desktop (the UI library's makeDesktopUrlOpener and
// makeDialogFilePicker, installed by the host) and until then report that they could not.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class QWidget;

namespace korvid {

// Result of reading the secure store: `ok` false when the store itself failed.
struct SecureRead {
    bool ok = false;
    std::optional<QString> value;
};

class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<SecureRead> read(QString key) = 0;
    // Both give true when the store did what was asked (deleting a missing key succeeds).
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Opens an address in the default browser or mail program; false when it could not.
    virtual bool openUrl(const QUrl &url) = 0;
    // Opens a local file with its default program; false when it could not.
    virtual bool openFile(const QString &path) = 0;
    // Tells the system that the file at `path` was just saved from `source` on the internet, so
    // that it warns before running it (the Mark of the Web on Windows). False when the mark
    // could not be written; nothing to do (true) by default.
    virtual bool markDownloaded(const QString & /*path*/, const QUrl & /*source*/) { return true; }
};

// One file chosen by the user, read whole into memory.
struct PickedFile {
    QString name;
    QByteArray bytes;
};

// Files read for an upload, and a message for each chosen file that was left out.
struct PickOutcome {
    QList<PickedFile> files;
    QStringList problems;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Several files of any type; empty when the user cancels.
    virtual QCoro::Task<QList<PickedFile>> pickFiles(QWidget *parent) = 0;
    // One file whose extension (lower case, without the dot) is one of `extensions`.
    virtual QCoro::Task<std::optional<PickedFile>> pickFile(QWidget *parent,
                                                            QStringList extensions) = 0;
};

class Folders {
public:
    virtual ~Folders() = default;
    virtual QString applicationSupport() = 0;
    // The user's Downloads folder, or nothing when the computer has none.
    virtual std::optional<QString> downloads() = 0;
    virtual QString temporary() = 0;
};

namespace platform {
SecureStore &secureStore();
UrlOpener &urlOpener();
FilePicker &filePicker();
Folders &folders();

// Replace a seam (host at start-up, tests in their fixtures). Passing nullptr brings back the
// real implementation.
void setSecureStore(std::unique_ptr<SecureStore> store);
void setUrlOpener(std::unique_ptr<UrlOpener> opener);
void setFilePicker(std::unique_ptr<FilePicker> picker);
void setFolders(std::unique_ptr<Folders> folders);

// The real implementations: QtKeychain and QStandardPaths here in the core; QDesktopServices
// and QFileDialog in the UI library (ui/desktop.cpp).
std::unique_ptr<SecureStore> makeKeychainStore();
std::unique_ptr<UrlOpener> makeDesktopUrlOpener();
std::unique_ptr<FilePicker> makeDialogFilePicker();
std::unique_ptr<Folders> makeStandardFolders();

// Reads the files at `paths` for an upload, off the UI thread, so that a slow disk or a large
// file never freezes the window. Only regular files (a link to one counts) of at most `maxBytes`
// are read; a folder, device, pipe or socket, a larger file or one that cannot be read is left
// out with a message naming it. The names are the files' own names without their folders.
QCoro::Task<PickOutcome> readPickedFiles(QStringList paths, qint64 maxBytes);
// The check and read of one file, as readPickedFiles does it (synchronous).
std::optional<PickedFile> readPickedFile(const QString &path, qint64 maxBytes, QString *problem);
} // namespace platform

} // namespace korvid
