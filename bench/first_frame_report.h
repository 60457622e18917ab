#pragma once
// What both start-up benchmark programs do once their first frame has been drawn: print the
// process's peak memory as "first-frame maxrss_kb=<n>" (bench/startup reads it) and quit.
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
    std::printf("first-frame maxrss_kb=%ld\n", maxRssKb);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QApplication::quit);
}

} // namespace korvid::bench
