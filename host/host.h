#pragma once
// The program: prepares the process, opens the one window with the application inside and runs
// until the window is closed.
#include <functional>

namespace korvid::host {

class HostWindow;

// Start-up, in this order. On Windows: a console for the output (win/process.h), COM for this
// thread as a single-threaded apartment, the command line read as UTF-16 and handed on as UTF-8
// (the application ignores it). Then Qt, the application (beginApplication, completed at the
// window's first frame), the platform seams, and the window. `prepare` sees the window before it
// opens (the start-up benchmark hooks its first frame there). Gives the exit code: 0 after the
// window was closed, 1 when it could not be opened.
int run(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare = {});

} // namespace korvid::host
