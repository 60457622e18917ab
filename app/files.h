#pragma once
// Files from the service on this computer: the plain file name made from a name the service
// sent, the collision rule, writing a file whole without ever replacing another, the folder that
// downloads go to, and which types may be opened with their default program. No widgets: the
// download with its notices is ui/download.h.
//
// Safety:
//   - the service's name is reduced to a plain file name (safeFileName) before anything is
//     written, so it cannot leave the folder, hit a device name or be cut by the file system;
//     the rules run in one pass, whatever the length of the name;
//   - the bytes are written into a private temporary file in the folder first, then linked or
//     moved to the chosen name in one step that never replaces anything: an existing file, one
//     created meanwhile, a dangling link, or a link planted in the name's place is never
//     written through; the next collision name is taken instead;
//   - without a Downloads folder, files go into a private folder of this program (owner-only),
//     never into the shared temporary folder;
//   - only the types of opensDirectly are handed to their default program.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <optional>

namespace korvid {

// Whether a saved file of this name may be opened with its default program: only when its
// extension (compared without case, after trailing dots and spaces are dropped, as Windows does)
// is on the allow-list of types that open in a viewer: PDF, pictures, plain text, sound, video,
// and office documents that cannot hold macros.
bool opensDirectly(const QString &name);
const QStringList &directlyOpenedExtensions();

// A plain file name made from a name that the service sent:
//   - each of < > : " / \ | ? * and every control character becomes "_";
//   - trailing dots and spaces are dropped;
//   - an empty result (also a name of dots only) becomes "download";
//   - a Windows device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an
//     extension, any case) gets a leading "_";
//   - a name longer than maxNameBytes (UTF-8) is shortened in its stem, keeping a short
//     extension, so that the collision suffix " (n)" still fits every file system.
QString safeFileName(const QString &name);
inline constexpr int maxNameBytes = 200;

// The n-th try of the collision rule for `name` (n from 1): "report (1).pdf" when the last
// dot of the name is at position 1 or later, otherwise "name (n)" (".env (1)", "README (1)").
QString collisionName(const QString &name, int n);

// Writes `bytes` into `folder` under `name` or, when anything holds that name, under the first
// free name of the collision rule. Returns the path written, or nothing when the file could not
// be written (nothing is left behind then). The folder is created when missing.
//
// The content goes into a private temporary file in `folder`, which is then given its name
// without ever replacing what is there (a hard link, or a move that refuses to replace).
std::optional<QString> saveNew(const QString &folder, const QString &name, const QByteArray &bytes);

// A file being written into a folder before it has its name: a private temporary file
// (".korvid-XXXXXX.part") that is written piece by piece, then takes its name with place(),
// never replacing anything, as saveNew does. Removed when it is destroyed unless placed.
class PartFile {
public:
    // Creates the folder when missing and opens the part; check isOpen().
    explicit PartFile(const QString &folder);
    ~PartFile();
    PartFile(const PartFile &) = delete;
    PartFile &operator=(const PartFile &) = delete;

    bool isOpen() const { return m_file.isOpen(); }
    QIODevice &device() { return m_file; }
    QString partPath() const { return m_path; }
    // Writes what is buffered to the file (before anything else looks at it).
    bool flush() { return m_file.flush(); }
    // Gives the written part `name` or the first free name of the collision rule. Returns the
    // path, or nothing when that failed (the part is removed then).
    std::optional<QString> place(const QString &name);
    // Closes and removes the part.
    void discard();

private:
    QString m_folder;
    QString m_path;
    QTemporaryFile m_file;
    bool m_placed = false;
};

// The folder downloads go to: the user's Downloads folder, or else the private folder
// "Downloads" in the application-support folder, created owner-only.
std::optional<QString> downloadFolder();

} // namespace korvid
