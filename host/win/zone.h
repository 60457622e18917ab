#pragma once
// The Mark of the Web: a file saved from the service gets a "Zone.Identifier" stream that puts it
// in the internet zone, so that Windows (SmartScreen, Office's Protected View) warns before
// running or editing what came from outside. No Qt here.
#include <string_view>

namespace korvid::win {

// Writes `path`'s "Zone.Identifier" stream with zoneIdentifier(hostUrl, referrerUrl), replacing
// any older one. False when it could not be written (for instance on a FAT volume, which has no
// streams); the file itself is never touched.
bool markFromInternet(std::wstring_view path, std::string_view hostUrl,
                      std::string_view referrerUrl);

} // namespace korvid::win
