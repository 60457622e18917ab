// A sidebar switch, from the click on an entry to its page painted with the stand-in's data:
// signs in the learner, then goes round the entries whose page loads data (a Loader), timing
// each switch until the page has its data and has been painted. Target: a median under 50 ms.
#include "bench_kit.h"
#include "host_platform.h"
#include "screens/shell/chrome.h"
#include "screens/shell/shell.h"
#include "settings.h"

#include <QVBoxLayout>

int main(int argc, char *argv[])
{
    using namespace korvid;
    QApplication app(argc, argv);
    initApplication();
    host::installPlatform();
    qputenv("KORVID_SERVER_ORIGIN", bench::standinOrigin().toUtf8());
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    KorvidApp *root = startApplication(&window);
    layout->addWidget(root);
    window.resize(1280, 820);
    window.show();

    if (!bench::signIn(root->session(), QStringLiteral("ada@demo.korvid.test")) ||
        !bench::waitFor([root] { return qobject_cast<Shell *>(root->current()); })) {
        std::fprintf(stderr, "bench: could not sign in to %s\n",
                     qPrintable(bench::standinOrigin()));
        return 1;
    }
    auto *shell = qobject_cast<Shell *>(root->current());
    const QList<shell::NavTile *> tiles = shell->findChildren<shell::NavTile *>();
    QStringList keys;
    for (const shell::NavTile *tile : tiles)
        keys << tile->item().key;

    // One switch: click, data in, painted. Gives the milliseconds, or -1 for a page without
    // data of its own (a screen still to come shows a plain page).
    auto switchTo = [&](const QString &key) -> double {
        auto *tile = shell->findChild<shell::NavTile *>(QStringLiteral("nav:") + key);
        if (!tile)
            return -1;
        QElapsedTimer timer;
        timer.start();
        tile->click();
        if (!bench::waitFor([&] { return bench::loaded(shell->pageArea()); }))
            return -1;
        window.repaint();
        const double ms = timer.nsecsElapsed() / 1e6;
        return shell->pageArea()->findChild<Loader *>() ? ms : -1;
    };

    for (const QString &key : keys) // once round, to warm up
        switchTo(key);
    const int rounds = qEnvironmentVariableIntValue("KORVID_BENCH_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("KORVID_BENCH_ROUNDS")
                           : 10;
    QList<double> samples;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &key : keys) {
            const double ms = switchTo(key);
            if (ms >= 0)
                samples << ms;
        }
    }
    bench::report("sidebar_switch", samples, 50);
    return samples.isEmpty() ? 1 : 0;
}
