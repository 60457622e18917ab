#pragma once
// The program: prepares the process, opens the one window with the application inside and runs
// until the window is closed.
#include <QString>
#include <functional>

class QWidget;

namespace korvid {
class Session;
}

namespace korvid::host {

class HostWindow;

// Start-up, in this order. On Windows: a console for the output (win/process.h) and COM for
// this thread as a single-threaded apartment. Then Qt with main()'s own arguments, the
// application's names, one instance per user (single_instance.h: a second start hands its
// arguments over, brings the first window forward and ends with 0), the application
// (beginApplication: names, locale and palette), the platform seams and the window, whose
// taskbar count follows the bell and which holds a shutdown as the session-end hold says. The
// fonts, the style sheet and the restore follow once the window's first frame is drawn
// (KorvidApp::completeStart). On Windows a console that closes closes the window in order.
// `prepare` sees the window before it opens (the start-up benchmark hooks its first frame
// there). Gives the exit code: 0 after the window was closed (or the arguments handed over), 1
// when it could not be opened.
int run(int argc, char *argv[], const std::function<void(HostWindow &)> &prepare = {});

// What the application says when the system wants to end the user's session (shut down, sign
// out): `reason` gives the text to hold it with ("A test is in progress" while a timed test
// runs) or "" to let it go; `sendAnswers` sends what was typed meanwhile. The test itself is
// handed in only by the learner or its clock. Set before run(); by default the pages that guard
// leaving answer (leaveBlockReason and flushBeforeLeaving of ui/navigation.h).
struct SessionEndHold {
    std::function<QString(const QWidget *window)> reason;
    std::function<void(QWidget *window)> sendAnswers;
};
void setSessionEndHold(SessionEndHold hold);

// Keeps `window`'s unread count on the bell's: now and at every change of `session`.
void followUnreadCount(HostWindow &window, Session &session);

} // namespace korvid::host
