#include "ui/download.h"

#include "platform.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QSet>
#include <QWidget>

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

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

// Drops characters from the end of `text` until it fits `bytes` in UTF-8, never splitting a
// surrogate pair.
QString cutToBytes(QString text, qsizetype bytes)
{
    while (!text.isEmpty() && utf8Size(text) > bytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

QString shortened(const QString &name)
{
    if (utf8Size(name) <= maxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    QString extension;
    if (dot >= 1 && name.size() - dot <= maxKeptExtension)
        extension = name.mid(dot);
    const QString stem = extension.isEmpty() ? name : name.left(dot);
    return cutToBytes(stem, maxNameBytes - utf8Size(extension)) + extension;
}

bool taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink(); // a dangling link still holds the name
}

} // namespace

// ---- program and script types ------------------------------------------------------------

HostOs currentHostOs()
{
#if defined(Q_OS_WIN)
    return HostOs::windows;
#elif defined(Q_OS_MACOS)
    return HostOs::macos;
#else
    return HostOs::freedesktop;
#endif
}

const QStringList &programExtensions(HostOs os)
{
    // Types that the shell runs, installs, links to or mounts, and the script types of the
    // interpreters commonly installed. A type missing here would be opened with a double
    // click's effect; a type here too many is only left unopened.
    static const QStringList windows{
        // programs, libraries and installers
        u"exe"_s, u"com"_s, u"scr"_s, u"pif"_s, u"cpl"_s, u"dll"_s, u"ocx"_s, u"sys"_s, u"drv"_s,
        u"msi"_s, u"msp"_s, u"mst"_s, u"msix"_s, u"msixbundle"_s, u"appx"_s, u"appxbundle"_s,
        u"appinstaller"_s, u"application"_s, u"appref-ms"_s, u"xbap"_s, u"gadget"_s, u"jar"_s,
        u"xll"_s,
        // command and script files
        u"bat"_s, u"cmd"_s, u"vb"_s, u"vbs"_s, u"vbe"_s, u"js"_s, u"jse"_s, u"ws"_s, u"wsf"_s,
        u"wsc"_s, u"wsh"_s, u"ps1"_s, u"ps1xml"_s, u"ps2"_s, u"ps2xml"_s, u"psc1"_s, u"psc2"_s,
        u"psd1"_s, u"psm1"_s, u"msh"_s, u"msh1"_s, u"msh2"_s, u"mshxml"_s, u"msh1xml"_s,
        u"msh2xml"_s, u"hta"_s, u"msc"_s, u"reg"_s, u"inf"_s, u"ins"_s, u"isp"_s, u"job"_s, u"py"_s,
        u"pyw"_s, u"pyz"_s, u"pyzw"_s, u"pl"_s, u"rb"_s, u"chm"_s, u"hlp"_s,
        // shortcuts and shell links
        u"lnk"_s, u"url"_s, u"scf"_s, u"website"_s, u"settingcontent-ms"_s, u"library-ms"_s,
        u"search-ms"_s, u"searchconnector-ms"_s, u"diagcab"_s, u"diagcfg"_s, u"diagpkg"_s,
        // disk images that mount and hide their content from the download's marking
        u"iso"_s, u"img"_s, u"vhd"_s, u"vhdx"_s};
    static const QStringList macos{
        u"app"_s,     u"command"_s, u"tool"_s,        u"sh"_s,       u"bash"_s,   u"zsh"_s,
        u"csh"_s,     u"ksh"_s,     u"tcsh"_s,        u"pkg"_s,      u"mpkg"_s,   u"dmg"_s,
        u"scpt"_s,    u"scptd"_s,   u"applescript"_s, u"workflow"_s, u"action"_s, u"terminal"_s,
        u"inetloc"_s, u"fileloc"_s, u"webloc"_s,      u"jar"_s,      u"py"_s,     u"pl"_s,
        u"rb"_s,      u"dylib"_s,   u"kext"_s,        u"prefpane"_s, u"osax"_s,   u"plugin"_s,
        u"bundle"_s,  u"service"_s, u"exe"_s,         u"msi"_s,      u"bat"_s,    u"cmd"_s,
        u"com"_s,     u"lnk"_s};
    static const QStringList freedesktop{
        u"sh"_s,   u"bash"_s,    u"zsh"_s,        u"csh"_s,         u"ksh"_s, u"fish"_s,
        u"run"_s,  u"bin"_s,     u"appimage"_s,   u"desktop"_s,     u"deb"_s, u"rpm"_s,
        u"snap"_s, u"flatpak"_s, u"flatpakref"_s, u"flatpakrepo"_s, u"jar"_s, u"py"_s,
        u"pl"_s,   u"rb"_s,      u"so"_s,         u"out"_s,         u"elf"_s, u"exe"_s,
        u"msi"_s,  u"bat"_s,     u"cmd"_s,        u"com"_s,         u"lnk"_s};
    switch (os) {
    case HostOs::windows:
        return windows;
    case HostOs::macos:
        return macos;
    case HostOs::freedesktop:
        break;
    }
    return freedesktop;
}

bool isProgramOrScript(const QString &name, HostOs os)
{
    const QString plain = withoutTrailingDotsAndSpaces(name);
    const qsizetype dot = plain.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QString extension = plain.mid(dot + 1).toLower();
    return programExtensions(os).contains(extension);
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
    if (windowsDeviceName(out))
        out.prepend(u'_');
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

std::optional<QString> saveNew(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QDir dir(folder);
    if (!dir.exists() && !QDir().mkpath(folder))
        return std::nullopt;

    for (int n = 0; n < maxCollisionTries; ++n) {
        const QString path = dir.filePath(n == 0 ? name : collisionName(name, n));
        if (taken(path))
            continue;
        // Claim the name: the system creates the file only when nothing (not even a dangling
        // link) holds that name, so a file that appeared since the check is never touched.
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (taken(path))
                continue;
            return std::nullopt; // failed for another reason than the name
        }
        claim.close();
        // Then put the whole content in its place in one step.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return path;
        QFile::remove(path); // our own empty claim
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file)
{
    const QPointer<QWidget> page(context);
    QByteArray bytes;
    try {
        bytes = co_await api.download(s(file, "url"_L1));
    } catch (const ApiException &e) {
        if (page)
            toast(page, e.message);
        co_return;
    } catch (...) {
        if (page)
            toast(page, Loader::genericError);
        co_return;
    }

    Folders &folders = platform::folders();
    const std::optional<QString> downloads = folders.downloads();
    const QString folder = downloads ? *downloads : folders.temporary();
    const std::optional<QString> saved = saveNew(folder, safeFileName(s(file, "name"_L1)), bytes);
    if (!saved) {
        if (page)
            toast(page, saveFailedMessage);
        co_return;
    }
    if (page)
        toast(page, u"Saved to "_s + QDir::toNativeSeparators(*saved));
    // Marked as coming from the internet before anything can open it.
    const QString url = s(file, "url"_L1);
    platform::urlOpener().markDownloaded(*saved,
                                         api.uri(url.startsWith("/api/v1"_L1) ? url.mid(7) : url));
    // Programs and scripts stay saved and unopened: the notice is all the user sees.
    if (!isProgramOrScript(*saved))
        platform::urlOpener().openFile(*saved);
}

} // namespace korvid
