#pragma once
// The real platform seams, installed by the host at start-up: the keychain store, the URL opener
// (on Windows one that also gives every download the Mark of the Web), the file picker and the
// folders.
#include <QUrl>
#include <string>

namespace korvid::host {

void installPlatform();

// The addresses recorded with a downloaded file: the file's own address and the site it came
// from (scheme, host and port, ending in "/"). Both are fully encoded and carry neither user
// name, password nor fragment; both are empty for anything but an http or https address.
struct DownloadSource {
    std::string hostUrl;
    std::string referrerUrl;
};
DownloadSource downloadSource(const QUrl &source);

} // namespace korvid::host
