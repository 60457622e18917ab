#pragma once
// The application's entry and its root: KorvidApp decides which of five screens fills the
// window from the Session's fields, and keeps a screen whose row has not changed. The screens
// come from screens/pages.h; no screen knows the root.
#include "session.h"

#include <QPointer>
#include <QWidget>

namespace korvid {

// The screens of the root switch, in the order the switch tests them.
enum class RootScreen { Progress, Unreachable, Code, SignIn, Shell };

// The row of the root switch for a session (first match wins).
RootScreen rootScreenFor(const Session &session);

class KorvidApp : public QWidget {
    Q_OBJECT
public:
    explicit KorvidApp(Session &session, QWidget *parent = nullptr);

    Session &session() const { return m_session; }
    RootScreen screen() const { return m_screen; }
    // The widget that fills the root now.
    QWidget *current() const { return m_current; }
    // The second step of the program's start (completeApplication); only the first call acts.
    void completeStart();

private:
    void rebuild();
    QWidget *make(RootScreen screen);

    Session &m_session;
    RootScreen m_screen = RootScreen::Progress;
    QString m_shellKey;
    QPointer<QWidget> m_current;
    bool m_startCompleted = false;
};

// Runs the whole application inside a process that already has a QApplication: creates the
// one Api and Session, starts restoring without waiting and gives back the root widget.
KorvidApp *startApplication(QWidget *parent = nullptr);

// The application's and organisation's names (which name its settings and folders) and the
// locale. The first thing a start does; safe to call again.
void setApplicationNames();

// Loads fonts and resources and applies the theme. Called once by tests and tools.
void initApplication();

// The program's start, in two steps around the window's first frame, which shows the progress
// page (a spinner on the page background: no text, no icon). beginApplication() sets the
// application's names, the locale and the palette and gives the root widget, with the restore
// not started; completeApplication() is called once the first frame is drawn: it registers the
// fonts, applies the default font and the theme, and starts the restore, whose keychain
// read and request then run while the progress page shows. Should no frame be drawn (a window
// that is never exposed), the root completes by itself after `completeAtTheLatestMs`; a second
// call does nothing.
inline constexpr int completeAtTheLatestMs = 1000;
KorvidApp *beginApplication(QWidget *parent = nullptr);
void completeApplication(KorvidApp &root);

// After the window has closed: ends what must not outlive the program on the service (a
// guardian's sign-in parked behind a child's profile), waiting at most `waitAtMostMs` for the
// service. Returns at once when there is nothing to end.
void finishApplication(Session &session, int waitAtMostMs = 3000);

} // namespace korvid
