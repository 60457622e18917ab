#pragma once
// What the Windows host does to its process before the window opens: the console, COM and the
// command line. No Qt here.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace korvid::win {

// Gives this windowed program a console for its output: the console of the process that started
// it (a command prompt), or, when there is none and a debugger is attached, a new one. Standard
// output and error are then opened on "CONOUT$" (error falls back to output's descriptor when
// that fails), unless they already lead to a file or pipe, and the C++ streams are synchronised
// with them. Without a console and a debugger nothing happens and output is lost. Returns true
// when a console is connected. Call it first, before anything writes: Qt decides on its first
// message whether a console is there.
bool connectConsole();

// Closes the program in order when its console asks it to end: Ctrl+C, Ctrl+Break, or the console
// window closed while KORVID runs from a terminal (without a handler the system ends the process
// on the spot). `close` runs on the system's own thread for console events: it may only ask the
// window's thread to close (a queued call). For a closed console the system ends the process
// once the handler returns (five seconds at the most), so the handler then waits, at most
// consoleCloseWait milliseconds, until consoleClosed() says the program has closed. Installing
// again replaces `close`; an empty one stops the handling.
void installConsoleCloseHandler(std::function<void()> close);

// Said by the program after it has closed in order (its event loop has ended).
void consoleClosed();

inline constexpr DWORD consoleCloseWait = 4000;

// The handler that installConsoleCloseHandler registers, as the system calls it: TRUE when the
// event was handled here.
BOOL WINAPI consoleControl(DWORD event);

// COM for the calling thread as a single-threaded apartment (the window's thread), released when
// the object goes away, and only when it was initialised here.
class ComApartment {
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;

    bool initialised() const { return m_initialised; }

private:
    bool m_initialised = false;
};

// The process's command-line arguments after the program's name, split as Windows splits them
// and converted to UTF-8 with toUtf8 (an argument that does not convert is "").
std::vector<std::string> commandLineArguments();

} // namespace korvid::win
