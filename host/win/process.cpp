/*
 * Readies the Windows process: a console for the standard streams, an orderly close on console
 * events, a COM apartment and UTF-8 arguments. installConsoleCloseHandler stores a close function
 * and an event in one shared state, consoleControl calls that function on the system's thread and
 * may wait on the event, and consoleClosed sets the event once the program has closed.
 */
#include "win/process.h"

#include "win/rules.h"

#include <windows.h>

#include <io.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string_view>

namespace korvid::win {

namespace {

// Whether `stream` already has a file, pipe or console behind it (a windowed program that was
// started without one has none).
bool leadsSomewhere(FILE *stream)
{
    const int descriptor = _fileno(stream);
    // A negative descriptor or handle means nothing is behind the stream.
    return descriptor >= 0 && _get_osfhandle(descriptor) >= 0;
}

void openStreamsOnConsole()
{
    FILE *reopened = nullptr;
    if (!leadsSomewhere(stdout))
        freopen_s(&reopened, "CONOUT$", "w", stdout);
    // If error cannot be reopened, descriptor 2 becomes a copy of output's, so errors still reach
    // the console.
    if (!leadsSomewhere(stderr) && freopen_s(&reopened, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

struct ConsoleClose {
    std::mutex mutex;
    std::function<void()> close;
    HANDLE closed = nullptr; // manual-reset event, set by consoleClosed()
    bool registered = false;
};

ConsoleClose &consoleClose()
{
    static ConsoleClose state;
    return state;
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

BOOL WINAPI consoleControl(DWORD event)
{
    ConsoleClose &state = consoleClose();
    bool wait = false;
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        break;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        wait = true;
        break;
    default:
        return FALSE;
    }
    HANDLE closed = nullptr;
    {
        const std::lock_guard lock(state.mutex);
        // With no close function, FALSE leaves the event to the next handler, which by default
        // ends the process.
        if (!state.close)
            return FALSE;
        state.close();
        closed = state.closed;
    }
    // The wait happens outside the lock because consoleClosed takes that lock to set the event.
    if (wait && closed)
        WaitForSingleObject(closed, consoleCloseWait);
    return TRUE;
}

void installConsoleCloseHandler(std::function<void()> close)
{
    ConsoleClose &state = consoleClose();
    const std::lock_guard lock(state.mutex);
    state.close = std::move(close);
    // Reset on each install so that an event set by an earlier close does not end the next wait at
    // once.
    if (!state.closed)
        state.closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    else
        ResetEvent(state.closed);
    // Registered once; after a failed registration the next install tries again.
    if (!state.registered)
        state.registered = SetConsoleCtrlHandler(&consoleControl, TRUE) != 0;
}

void consoleClosed()
{
    ConsoleClose &state = consoleClose();
    const std::lock_guard lock(state.mutex);
    if (state.closed)
        SetEvent(state.closed);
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
    // Index 0 is the program's name; the array from CommandLineToArgvW is freed with LocalFree.
    for (int i = 1; i < count; ++i)
        arguments.push_back(argumentToUtf8(split[i]));
    LocalFree(split);
    return arguments;
}

} // namespace korvid::win
