#include "host.h"

#include "host_platform.h"
#include "host_window.h"
#include "main.h"
#include "single_instance.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QPointer>
#include <utility>

#ifdef _WIN32
#include "win/process.h"
#endif

namespace korvid::host {

namespace {

SessionEndHold &sessionEndHold()
{
    // By default a page that guards leaving (a timed test) holds the end of the session and is
    // asked to send what was typed (ui/navigation.h).
    static SessionEndHold hold{
        [](const QWidget *window) { return leaveBlockReason(window); },
        [](QWidget *window) { flushBeforeLeaving(window); },
    };
    return hold;
}

int runApplication(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare)
{
    QApplication app(argc, argv);
    // Names first: they name the settings folder, which names the instance socket.
    setApplicationNames();
    SingleInstance instance(SingleInstance::serverNameForThisUser());
    if (!instance.claim(QCoreApplication::arguments().mid(1)))
        return 0;
    // The first frame (the progress page) is painted before the fonts, the style sheet and the
    // restore, which start from the event loop once it is drawn.
    KorvidApp *root = beginApplication();
    installPlatform();
    HostWindow window(root);
    QObject::connect(&window, &HostWindow::firstFrame, root, &KorvidApp::completeStart,
                     Qt::QueuedConnection);
    followUnreadCount(window, root->session());
    QObject::connect(&instance, &SingleInstance::activated, &window, &HostWindow::bringForward);
    const SessionEndHold &hold = sessionEndHold();
    if (hold.reason) {
        QPointer<HostWindow> self(&window);
        window.setSessionEndHold(
            [self, reason = hold.reason] { return self ? reason(self) : QString(); },
            [self, send = hold.sendAnswers] {
                if (self && send)
                    send(self);
            });
    }
#ifdef _WIN32
    // The console that started KORVID closes, or Ctrl+C: the window closes as if the user had
    // closed it (its place is kept, the event loop ends), then the process ends.
    win::installConsoleCloseHandler([] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QApplication::closeAllWindows,
                                  Qt::QueuedConnection);
    });
#endif
    if (prepare)
        prepare(window);
    if (!window.open())
        return 1;
    const int code = app.exec();
    finishApplication(root->session());
#ifdef _WIN32
    win::installConsoleCloseHandler({});
    win::consoleClosed();
#endif
    return code == 0 ? 0 : 1;
}

} // namespace

void setSessionEndHold(SessionEndHold hold)
{
    sessionEndHold() = std::move(hold);
}

void followUnreadCount(HostWindow &window, Session &session)
{
    auto follow = [w = &window, s = &session] { w->setUnreadCount(s->unread()); };
    QObject::connect(&session, &Session::changed, &window, follow);
    follow();
}

int run(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare)
{
#ifdef _WIN32
    win::connectConsole();
    const win::ComApartment com;
#endif
    // Qt is handed main()'s own arguments: on Windows it then reads the UTF-16 command line
    // itself (and the manifest makes main()'s arguments UTF-8 as well).
    return runApplication(argc, argv, prepare);
}

} // namespace korvid::host
