// The start-up benchmark's build of korvid: the same program, which reports its peak memory once
// its first frame has been drawn and then quits. The shipped program has no such hook.
#include "first_frame_report.h"
#include "host.h"
#include "host_window.h"

int main(int argc, char *argv[])
{
    return korvid::host::run(argc, argv, [](korvid::host::HostWindow &window) {
        korvid::bench::watchMapped();
        QObject::connect(&window, &korvid::host::HostWindow::firstFrame, &window,
                         &korvid::bench::reportFirstFrameAndQuit);
    });
}
