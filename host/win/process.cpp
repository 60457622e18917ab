#include "win/process.h"

#include "win/rules.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <string_view>

namespace korvid::win {

namespace {

// Whether `stream` already has a file, pipe or console behind it (a windowed program that was
// started without one has none).
bool leadsSomewhere(FILE *stream)
{
    const int descriptor = _fileno(stream);
    return descriptor >= 0 && _get_osfhandle(descriptor) >= 0;
}

void openStreamsOnConsole()
{
    FILE *reopened = nullptr;
    if (!leadsSomewhere(stdout))
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    if (!leadsSomewhere(stderr) && freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

std::string argumentToUtf8(std::wstring_view wide)
{
    // wchar_t is a UTF-16 unit on Windows.
    return toUtf8(std::u16string(wide.begin(), wide.end()));
}

} // namespace

bool connectConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!IsDebuggerPresent() || !AllocConsole())
            return false;
    }
    openStreamsOnConsole();
    return true;
}

ComApartment::ComApartment()
    : m_initialised(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_initialised)
        CoUninitialize();
}

std::vector<std::string> commandLineArguments()
{
    int count = 0;
    LPWSTR *split = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!split)
        return {};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(argumentToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace korvid::win
