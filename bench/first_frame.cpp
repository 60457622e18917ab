// The start-up benchmark's build of korvid: the same program, which prints its peak memory once
// its first frame has been drawn and then quits. The shipped program has no such hook.
#include "host.h"
#include "host_window.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

int main(int argc, char *argv[])
{
    return korvid::host::run(argc, argv, [](korvid::host::HostWindow &window) {
        QObject::connect(&window, &korvid::host::HostWindow::firstFrame, &window, [] {
            long maxRssKb = 0;
#ifdef Q_OS_UNIX
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            maxRssKb = usage.ru_maxrss;
#endif
            std::printf("first-frame maxrss_kb=%ld\n", maxRssKb);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        });
    });
}
