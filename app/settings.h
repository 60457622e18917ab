#pragma once
// Build-time settings, compiled in (CMake cache variables of the same names).
//
// KORVID_SERVER_ORIGIN in the environment overrides the service origin at start-up, for
// development and the demo. It is taken only when it is https, or http to this computer
// (127.0.0.0/8, localhost, [::1]); anything else is refused with one line on standard error and
// the built-in origin stays. The web site name follows the origin's host.
#include <QString>
#include <QtGlobal>
#include <chrono>

namespace korvid::settings {

// The application's version ("2.1.0"), set once for the whole build in cmake/Version.cmake.
inline constexpr auto appVersion = KORVID_VERSION;

// Scheme and host of the service, without a trailing slash.
QString serverOrigin();
// The origin compiled into this build.
QString builtInOrigin();
// The bare host name, as shown in messages.
QString webSiteName();
QString supportEmail();

// Size limits. A JSON answer larger than replyLimitBytes, or a downloaded file larger than
// downloadLimitBytes, is cut off as it arrives. A file picked for upload must not be larger
// than uploadFileLimitBytes, and all files of one upload together not larger than
// uploadRequestLimitBytes (the service refuses larger ones).
qint64 replyLimitBytes();
qint64 downloadLimitBytes();
qint64 uploadFileLimitBytes();
qint64 uploadRequestLimitBytes();

// The longest an upload or a download may take as a whole, however steadily it moves (it also
// fails after a minute without progress).
std::chrono::milliseconds transferTimeLimit();

// The longest the token store waits for one answer of the platform's secure store (a keychain
// behind an unlock prompt that nobody answers); then it goes on without that answer.
std::chrono::milliseconds secureStoreTimeLimit();

// The longest text from the service that a label lays out: a title, a name or a label
// (titleLimitChars), anything longer such as a message or a description (bodyLimitChars).
// Longer ones are cut with an ellipsis before they reach the screen.
qsizetype titleLimitChars();
qsizetype bodyLimitChars();

// Whether `origin` may serve as the development override: https, or http to a loopback host.
bool acceptableOverride(const QString &origin);

// Reads KORVID_SERVER_ORIGIN once; called by the entry before anything asks for the origin.
void loadFromEnvironment();
// Tests point the application at their fake server.
void setServerOrigin(const QString &origin);

} // namespace korvid::settings
