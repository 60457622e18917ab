// korvid: opens the one window of the application and runs it until the window is closed.
#include "main.h"
#include "platform.h"

#include <QApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The top-level window: titled "KORVID", 1280 x 820 at (10, 10) in logical pixels, no
// smaller than 980 x 660. Shown once the application's first frame is ready.
class HostWindow : public QWidget {
public:
    HostWindow() {
        setWindowTitle(QStringLiteral("KORVID"));
        setMinimumSize(980, 660);
        setGeometry(10, 10, 1280, 820);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(korvid::startApplication(this));
    }
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    // The command line is passed through and ignored by the application.
    korvid::initApplication();
    korvid::platform::setSecureStore(korvid::platform::makeKeychainStore());
    korvid::platform::setUrlOpener(korvid::platform::makeDesktopUrlOpener());
    korvid::platform::setFilePicker(korvid::platform::makeDialogFilePicker());
    korvid::platform::setFolders(korvid::platform::makeStandardFolders());

    HostWindow window;
    // Lay out and render the first frame before the window appears.
    window.ensurePolished();
    window.grab();
    window.show();
    if (!window.isVisible())
        return 1;
    return app.exec() == 0 ? 0 : 1;
}
