#pragma once
// Build-time settings, compiled in. KORVID_SERVER_ORIGIN in the environment overrides the
// service origin at start-up (development and the demo); the web site name follows its host.
#include <QString>

namespace korvid::settings {

// The application's version ("2.1.0"), set once for the whole build in cmake/Version.cmake.
inline constexpr auto appVersion = KORVID_VERSION;

// Scheme and host of the service, without a trailing slash.
QString serverOrigin();
// The bare host name, as shown in messages.
QString webSiteName();
QString supportEmail();

// Reads KORVID_SERVER_ORIGIN once; called by the entry before anything asks for the origin.
void loadFromEnvironment();
// Tests point the application at their fake server.
void setServerOrigin(const QString &origin);

} // namespace korvid::settings
