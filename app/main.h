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

private:
    void rebuild();
    QWidget *make(RootScreen screen);

    Session &m_session;
    RootScreen m_screen = RootScreen::Progress;
    QString m_shellKey;
    QPointer<QWidget> m_current;
};

// Runs the whole application inside a process that already has a QApplication: creates the
// one Api and Session, starts restoring without waiting and gives back the root widget.
KorvidApp *startApplication(QWidget *parent = nullptr);

// Loads fonts and resources and applies the theme. Called once by the host and by tests.
void initApplication();

} // namespace korvid
