#include "host.h"

#include "host_platform.h"
#include "host_window.h"
#include "main.h"

#include <QApplication>
#include <string>
#include <vector>

#ifdef _WIN32
#include "win/process.h"
#endif

namespace korvid::host {

namespace {

int runApplication(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare)
{
    QApplication app(argc, argv);
    // The first frame (the progress page) is painted before the fonts, the style sheet and the
    // restore, which start from the event loop once it is drawn.
    KorvidApp *root = beginApplication();
    installPlatform();
    HostWindow window(root);
    QObject::connect(&window, &HostWindow::firstFrame, root, &KorvidApp::completeStart,
                     Qt::QueuedConnection);
    if (prepare)
        prepare(window);
    if (!window.open())
        return 1;
    return app.exec() == 0 ? 0 : 1;
}

} // namespace

int run(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare)
{
#ifdef _WIN32
    win::connectConsole();
    const win::ComApartment com;
    // Qt's entry on Windows hands main() the arguments in the ANSI code page, which loses
    // characters; the command line itself is UTF-16.
    std::vector<std::string> arguments = win::commandLineArguments();
    arguments.insert(arguments.begin(), argc > 0 ? std::string(argv[0]) : std::string("korvid"));
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    int count = static_cast<int>(arguments.size());
    return runApplication(count, pointers.data(), prepare);
#else
    return runApplication(argc, argv, prepare);
#endif
}

} // namespace korvid::host
