#pragma once
// Links that come from the service (an alert's "link", a dashboard's "web_url") and pages of the
// service's web site that the program opens in the browser. One road for all of them, so that a
// link can never take the user anywhere the program did not mean to:
//
//   - an absolute http or https address (with a host) is opened as it is, unless its authority
//     holds user information ("https://korvid.app@evil.test/" reads as the service's own and
//     goes elsewhere): that is never opened;
//   - a link that is a path ("/i/hill/live/42", "dashboard?tab=fees#top") is a page of the
//     service's own web site: it is joined onto settings::serverOrigin() as a path, whatever it
//     holds, so it can never change the scheme, the host, the port or the user part of the
//     address ("//evil.test/x", "\\evil.test", "@evil.test" and ".evil.test" all stay on the
//     service's host; backslashes count as slashes);
//   - anything else is never opened: other schemes (javascript:, file:, data:, ftp:, a Windows
//     drive "C:\…"), "http:" without a host, text with control characters, and "mailto:"
//     unless the caller asks for mail addresses (the account page's support address does).
//
//     if (openLink(s(alert, "link"_L1)) == LinkOutcome::refused)
//         toast(this, u"This link cannot be opened."_s);
//
// Opening goes through platform::urlOpener(), never QDesktopServices directly.
#include <QString>
#include <QUrl>
#include <optional>

namespace korvid {

// Whether a "mailto:" link may be opened (in the default mail program).
enum class MailLinks { refused, allowed };

// The address `link` opens, or std::nullopt when it must not be opened (see above). Leading
// and trailing white space is ignored; an empty link gives std::nullopt.
std::optional<QUrl> linkAddress(const QString &link, MailLinks mail = MailLinks::refused);

enum class LinkOutcome {
    opened,  // the browser (or mail program) took it
    refused, // the link is not one the program opens; nothing was asked of the system
    failed,  // the system could not open it
};

// Opens `link` as linkAddress gives it, through the platform's URL opener.
LinkOutcome openLink(const QString &link, MailLinks mail = MailLinks::refused);

} // namespace korvid
