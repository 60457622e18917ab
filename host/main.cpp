// korvid: opens the one window of the application and runs it until the window is closed.
#include "main.h"
#include "platform.h"

#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

// The top-level window: titled "KORVID", 1280 x 820 at (10, 10) in logical pixels, no
// smaller than 980 x 660.
class HostWindow : public QWidget {
public:
    HostWindow()
    {
        setWindowTitle(QStringLiteral("KORVID"));
        setMinimumSize(980, 660);
        setGeometry(10, 10, 1280, 820);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(korvid::startApplication(this));
    }

    // For the start-up benchmark: report and quit once the first frame has been painted.
    void quitAfterFirstFrame() { m_benchmark = true; }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (m_benchmark && !m_reported) {
            m_reported = true;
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
    }

private:
    bool m_benchmark = false;
    bool m_reported = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The command line is passed through and ignored by the application.
    korvid::initApplication();
    korvid::platform::setSecureStore(korvid::platform::makeKeychainStore());
    korvid::platform::setUrlOpener(korvid::platform::makeDesktopUrlOpener());
    korvid::platform::setFilePicker(korvid::platform::makeDialogFilePicker());
    korvid::platform::setFolders(korvid::platform::makeStandardFolders());

    HostWindow window;
    if (qEnvironmentVariableIsSet("KORVID_BENCH_FIRST_FRAME"))
        window.quitAfterFirstFrame();
    // Qt maps the window only once its first frame is ready to be shown.
    window.show();
    if (!window.isVisible())
        return 1;
    return app.exec() == 0 ? 0 : 1;
}
