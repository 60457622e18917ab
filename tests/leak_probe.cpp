// Run by CTest to show that leak checking catches what it must: work that is started and never
// finishes keeps its memory (here a coroutine waiting for a signal that never comes). The test
// passes only when LeakSanitizer reports it at exit (see tests/CMakeLists.txt). Widgets are
// counted by the screen fixture instead (ScreenFixture::leftoverWidgets): Qt keeps a registry of
// every widget, which LeakSanitizer sees as a live reference.
#include "async.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QTimer>

namespace {

QCoro::Task<void> neverEnds()
{
    QTimer idle;
    co_await qCoro(&idle, &QTimer::timeout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    korvid::detach(neverEnds());
    return 0;
}
