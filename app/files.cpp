#include "files.h"

#include "platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#endif

namespace korvid {

namespace {

using namespace Qt::StringLiterals;

// How many collision tries before giving up (a folder holding "x (1)" … "x (9999)").
constexpr int maxCollisionTries = 10000;
// An extension longer than this is not kept whole when a long name is shortened.
constexpr int maxKeptExtension = 16;

const QString fallbackName = u"download"_s;

// Characters that no Windows file name may hold; they become "_".
bool forbidden(QChar c)
{
    switch (c.unicode()) {
    case u'<':
    case u'>':
    case u':':
    case u'"':
    case u'/':
    case u'\\':
    case u'|':
    case u'?':
    case u'*':
        return true;
    default:
        break;
    }
    if (c.category() == QChar::Other_Control)
        return true;
    // Direction controls can make "report\u202Efdp.exe" read as "reportexe.pdf".
    const char16_t u = c.unicode();
    return u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
           (u >= 0x2066 && u <= 0x2069);
}

QString withoutTrailingDotsAndSpaces(QString name)
{
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == u'.' || name[end - 1] == u' '))
        --end;
    name.truncate(end);
    return name;
}

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (also with the superscript digits Windows accepts),
// CONIN$ and CONOUT$, compared without case, before the first dot and trailing spaces.
bool windowsDeviceName(const QString &name)
{
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QSet<QString> plain{u"CON"_s, u"PRN"_s,    u"AUX"_s,
                                     u"NUL"_s, u"CONIN$"_s, u"CONOUT$"_s};
    if (plain.contains(base))
        return true;
    if (base.size() == 4 && (base.startsWith(u"COM"_s) || base.startsWith(u"LPT"_s))) {
        const QChar last = base[3];
        return (last >= u'0' && last <= u'9') || last == QChar(0x00B9) || last == QChar(0x00B2) ||
               last == QChar(0x00B3);
    }
    return false;
}

// UTF-8 length of one UTF-16 unit (a surrogate pair's two units count 4 together).
int utf8Bytes(char16_t unit)
{
    if (unit < 0x80)
        return 1;
    if (unit < 0x800)
        return 2;
    if (QChar::isSurrogate(unit))
        return 2;
    return 3;
}

qsizetype utf8Size(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text)
        bytes += utf8Bytes(c.unicode());
    return bytes;
}

// The longest start of `text` that fits `bytes` in UTF-8, never splitting a surrogate pair.
// One pass over the text.
QString cutToBytes(QStringView text, qsizetype bytes)
{
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype step = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        qsizetype size = 0;
        for (qsizetype k = 0; k < step; ++k)
            size += utf8Bytes(text[end + k].unicode());
        if (used + size > bytes)
            break;
        used += size;
        end += step;
    }
    return text.left(end).toString();
}

QString shortened(const QString &name)
{
    if (utf8Size(name) <= maxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    if (dot >= 1 && name.size() - dot <= maxKeptExtension)
        extension = name.mid(dot);
    const QStringView stem = extension.isEmpty() ? QStringView(name) : QStringView(name).left(dot);
    return cutToBytes(stem, maxNameBytes - utf8Size(extension)) + extension;
}

} // namespace

// ---- what opens directly ------------------------------------------------------------------

const QStringList &directlyOpenedExtensions()
{
    // Types that open in a viewer and run nothing: documents, pictures, plain text, sound and
    // video, and the office formats that cannot carry macros. Everything else (programs,
    // scripts, shortcuts, archives, disk images, web pages, office files that may hold macros,
    // and any type not known here) is shown in its folder instead.
    static const QStringList allowed{// documents and text
                                     u"pdf"_s, u"txt"_s, u"docx"_s, u"xlsx"_s, u"pptx"_s,
                                     // pictures
                                     u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"bmp"_s, u"webp"_s,
                                     u"tif"_s, u"tiff"_s, u"heic"_s, u"heif"_s,
                                     // sound
                                     u"mp3"_s, u"wav"_s, u"m4a"_s, u"aac"_s, u"ogg"_s, u"oga"_s,
                                     u"opus"_s, u"flac"_s, u"wma"_s,
                                     // video
                                     u"mp4"_s, u"m4v"_s, u"mov"_s, u"avi"_s, u"mkv"_s, u"webm"_s,
                                     u"wmv"_s, u"mpg"_s, u"mpeg"_s, u"3gp"_s, u"ogv"_s};
    return allowed;
}

bool opensDirectly(const QString &name)
{
    const QString plain = withoutTrailingDotsAndSpaces(name);
    const qsizetype dot = plain.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return directlyOpenedExtensions().contains(plain.mid(dot + 1).toLower());
}

// ---- names -------------------------------------------------------------------------------

QString safeFileName(const QString &name)
{
    QString out = name;
    for (QChar &c : out) {
        if (forbidden(c))
            c = u'_';
    }
    out = withoutTrailingDotsAndSpaces(out);
    out = withoutTrailingDotsAndSpaces(shortened(out));
    if (out.isEmpty())
        return fallbackName;
    // Shortened again with the "_" in front, so that it still fits.
    if (windowsDeviceName(out))
        out = withoutTrailingDotsAndSpaces(shortened(u'_' + out));
    return out;
}

QString collisionName(const QString &name, int n)
{
    const QString number = u" ("_s + QString::number(n) + u')';
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 1)
        return name.left(dot) + number + name.mid(dot);
    return name + number;
}

// ---- writing -----------------------------------------------------------------------------

namespace {

enum class Placed { done, nameTaken, failed };

// Gives the finished file at `from` the name `to` without replacing anything that holds it.
Placed placeWithoutReplacing(const QString &from, const QString &to)
{
#ifdef Q_OS_WIN
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything holds the name.
    if (MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(from).utf16()),
                    reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(to).utf16()),
                    MOVEFILE_WRITE_THROUGH))
        return Placed::done;
    const DWORD error = GetLastError();
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Placed::nameTaken
                                                                       : Placed::failed;
#else
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // A hard link fails when the name is held, a dangling or planted link included.
    if (::link(source.constData(), target.constData()) == 0) {
        ::unlink(source.constData());
        return Placed::done;
    }
    if (errno == EEXIST)
        return Placed::nameTaken;
#ifdef Q_OS_LINUX
    // File systems without hard links: a move that refuses to replace.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return Placed::done;
    if (errno == EEXIST)
        return Placed::nameTaken;
#endif
    return Placed::failed;
#endif
}

} // namespace

PartFile::PartFile(const QString &folder)
    : m_folder(folder)
{
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return;
    // A file of our own that nobody else can have opened.
    m_file.setFileTemplate(dir.filePath(u".korvid-XXXXXX.part"_s));
    m_file.setAutoRemove(false);
    if (m_file.open())
        m_path = m_file.fileName();
}

PartFile::~PartFile()
{
    if (!m_placed)
        discard();
}

void PartFile::discard()
{
    m_file.close();
    if (!m_path.isEmpty() && !m_placed)
        QFile::remove(m_path);
}

std::optional<QString> PartFile::place(const QString &name)
{
    if (m_path.isEmpty() || m_placed)
        return std::nullopt;
    const bool written =
        m_file.flush() && m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther);
    m_file.close();
    if (!written) {
        discard();
        return std::nullopt;
    }
    const QDir dir(m_folder);
    for (int n = 0; n < maxCollisionTries; ++n) {
        const QString path = dir.filePath(n == 0 ? name : collisionName(name, n));
        switch (placeWithoutReplacing(m_path, path)) {
        case Placed::done:
            m_placed = true;
            return path;
        case Placed::nameTaken:
            continue;
        case Placed::failed:
            break;
        }
        break;
    }
    discard();
    return std::nullopt;
}

std::optional<QString> saveNew(const QString &folder, const QString &name, const QByteArray &bytes)
{
    PartFile part(folder);
    if (!part.isOpen() || part.device().write(bytes) != bytes.size())
        return std::nullopt;
    return part.place(name);
}

std::optional<QString> downloadFolder()
{
    Folders &folders = platform::folders();
    if (const std::optional<QString> downloads = folders.downloads())
        return downloads;
    // No Downloads folder: a folder of this program's that only its owner can open.
    const QString own = QDir(folders.applicationSupport()).filePath(u"Downloads"_s);
    if (!QDir().mkpath(own))
        return std::nullopt;
    const QFileInfo info(own);
    if (info.isSymLink() || !info.isDir())
        return std::nullopt;
    if (!QFile::setPermissions(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ExeOwner))
        return std::nullopt;
    return own;
}

} // namespace korvid
