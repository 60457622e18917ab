// The memory benchmark's build of korvid: the same program, which signs in the demo account
// named by KORVID_BENCH_EMAIL once its first frame is drawn, waits until the account's start
// page has loaded and been painted, reports "signed-in rss_kb=<n> ms=<t>" and quits. The
// shipped program has no such hook. Run by bench/run-all against the stand-in service.
#include "bench_kit.h"
#include "host.h"
#include "host_window.h"

#include <QElapsedTimer>
#include <QTimer>

int main(int argc, char *argv[])
{
    const QString email = qEnvironmentVariable("KORVID_BENCH_EMAIL");
    return korvid::host::run(argc, argv, [email](korvid::host::HostWindow &window) {
        QObject::connect(&window, &korvid::host::HostWindow::firstFrame, &window, [&window, email] {
            // After the first frame has been handed over, from the event loop.
            QTimer::singleShot(0, &window, [&window, email] {
                using namespace korvid;
                QElapsedTimer timer;
                timer.start();
                auto *root = window.findChild<KorvidApp *>();
                if (!root || !bench::signIn(root->session(), email) || !bench::waitFor([root] {
                        return root->screen() == RootScreen::Shell && bench::loaded(root);
                    })) {
                    std::fprintf(stderr, "bench: signing in %s failed\n", qPrintable(email));
                    QCoreApplication::exit(1);
                    return;
                }
                window.repaint(); // the start page, painted
                std::printf("signed-in rss_kb=%ld ms=%lld\n", bench::residentKb(),
                            static_cast<long long>(timer.elapsed()));
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QApplication::quit);
            });
        });
    });
}
