#pragma once
// What both start-up benchmark programs do once their first frame has been drawn: print when
// the window was first exposed and the process's peak and present memory as
// "first-frame mapped_ns=<t> maxrss_kb=<n> rss_kb=<m>" (bench/startup and bench/run-all read it)
// and quit. <t> is the wall clock in nanoseconds since 1970 (as `date +%s%N`) at the first Expose
// event of a window that the window system reports as exposed (mapped and visible), 0 when
// watchMapped was not called.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace korvid::bench {

inline long long &mappedAtNs()
{
    static long long ns = 0;
    return ns;
}

// Notes the wall clock at the first exposure of any window of the application.
class MappedWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && mappedAtNs() == 0) {
            if (auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed()) {
                mappedAtNs() = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count();
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Call once the QApplication exists and before the window is shown.
inline void watchMapped()
{
    qApp->installEventFilter(new MappedWatch(qApp));
}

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
    std::printf("first-frame mapped_ns=%lld maxrss_kb=%ld rss_kb=%ld\n", mappedAtNs(), maxRssKb,
                rssKb);
    std::fflush(stdout);
    QTimer::singleShot(0, qApp, &QApplication::quit);
}

} // namespace korvid::bench
