#pragma once
// What both start-up benchmark programs do once their first frame has been drawn: print the
// process's peak and present memory as "first-frame maxrss_kb=<n> rss_kb=<m>" (bench/startup
// and bench/run-all read it) and quit.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace korvid::bench {

inline void reportFirstFrameAndQuit()
{
    long maxRssKb = 0;
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    maxRssKb = usage.ru_maxrss;
#endif
    long rssKb = 0;
    if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmRSS: %ld", &rssKb) == 1)
                break;
        }
        std::fclose(status);
    }
    std::printf("first-frame maxrss_kb=%ld rss_kb=%ld\n", maxRssKb, rssKb);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QApplication::quit);
}

} // namespace korvid::bench
