#include "win/zone.h"

#include "win/rules.h"

#include <windows.h>

#include <string>

namespace korvid::win {

bool markFromInternet(std::wstring_view path, std::string_view hostUrl,
                      std::string_view referrerUrl)
{
    // Only an existing file gets a stream: opening "name:stream" would create "name" too.
    const std::wstring file(path);
    const DWORD attributes = GetFileAttributesW(file.c_str());
    if (path.empty() || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::wstring stream = file + L":Zone.Identifier";
    const std::string content = zoneIdentifier(hostUrl, referrerUrl);
    const HANDLE handle = CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool whole =
        WriteFile(handle, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    const bool closed = CloseHandle(handle) != 0;
    if (!whole)
        DeleteFileW(stream.c_str()); // no half-written zone: an empty one would mean no zone
    return whole && closed;
}

} // namespace korvid::win
