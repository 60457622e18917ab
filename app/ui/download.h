#pragma once
// Saving an attachment from the service onto the computer and opening it.
//
// downloadFile fetches a file record's "url" through the Api, picks a name in the Downloads
// folder (the temporary folder when there is none) that does not exist yet, writes the bytes
// there whole, tells the user where, and hands the file to its default program unless it is a
// program or script.
//
// Safety:
//   - the service's name is reduced to a plain file name (safeFileName) before anything is
//     written, so it cannot leave the folder, hit a device name or be cut by the file system;
//   - the chosen name is claimed by creating the file exclusively (it fails when anything holds
//     the name, a dangling link included), so an existing file is never overwritten, not even
//     one created after the check; the content then replaces the empty claim in one step
//     (QSaveFile), so the file never holds part of the download;
//   - nothing is written when the download fails;
//   - programs and scripts (isProgramOrScript, one list per platform) are saved but never
//     opened.
#include "api.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace korvid {

// The notice shown when the file could not be written (also when the temporary folder was
// the destination).
inline const QString saveFailedMessage =
    QStringLiteral("Could not save the file to your Downloads folder.");

// Operating systems with their own list of program and script types.
// freedesktop: Linux and the other Unix desktops.
enum class HostOs { windows, macos, freedesktop };
HostOs currentHostOs();

// The file types (lower-case extensions without the dot) that `os` runs as programs or
// scripts, or that hand their content to something that does (installers, shortcuts, disk
// images that mount). This is the one list per platform.
const QStringList &programExtensions(HostOs os);

// Whether the file `name` is of a type that `os` would run as a program or script. The
// extension is compared without regard to case, after trailing dots and spaces are dropped
// (Windows drops them too: "setup.EXE. " runs as "setup.exe").
bool isProgramOrScript(const QString &name, HostOs os = currentHostOs());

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

// Writes `bytes` into `folder` under `name` or, when a file of that name exists, under the
// first free name of the collision rule. Returns the path written, or nothing when the file
// could not be written (nothing is left behind then).
std::optional<QString> saveNew(const QString &folder, const QString &name, const QByteArray &bytes);

// Downloads the file record `file` ("name", "url") through `api` and saves it as above. While
// `context` (the page that asked) still exists, shows "Saved to <path>" or the failure as a
// notice. Then asks the platform to open the file, unless it is a program or script. Never
// throws; completes when all that is done.
QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file);

} // namespace korvid
