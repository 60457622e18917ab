#pragma once
// How a page opens another page on top of itself and learns when it closes. The signed-in
// frame gives every sidebar entry its own PageStack; a page finds the stack it lives in with
// PageStack::of(this). Pages never hold on to the stack: it may be replaced (another entry,
// school or a refresh) and takes its pages with it.
//
// Keyboard: Escape (with the focus in the stack) and Alt+Left (anywhere in the window) close
// the page on top; Ctrl+F focuses the search field of the page on top (ui/keyboard.h). Opening
// a page moves the focus to its first control once it is there; closing one gives the focus
// back to the control that had it below (or the same place when the page below was rebuilt).
//
// Leaving a page: a page that must not be left unasked (a timed test under way) implements
// LeaveGuard. Every way off such a page asks it first through leaveThen(): the stack's back
// button, Escape and Alt+Left, the frame's entries, school picker, bell, account chip and
// refresh (screens/shell), and closing the window (guardWindowClose).
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace korvid {

// Implemented by a page that asks before it is left.
class LeaveGuard {
public:
    virtual ~LeaveGuard() = default;
    // Why leaving needs asking now ("A test is in progress"); empty when the page may go.
    virtual QString leaveBlockReason() const = 0;
    // Asks whether to leave; on yes sends what is still waiting to be sent and gives true.
    // Gives false at once while the question is already open.
    virtual QCoro::Task<bool> confirmLeaving() = 0;
    // Sends what was typed at once, without asking (the program is about to end).
    virtual void flushBeforeLeaving() = 0;
};

// The page inside `scope` (the widget itself included) that asks before it is left now, if
// any.
LeaveGuard *leaveGuardIn(const QWidget *scope);
// For the window (or any widget): why leaving needs asking now; empty when nothing asks.
QString leaveBlockReason(const QWidget *window);
// Asks every page inside `window` that guards leaving to send what was typed now.
void flushBeforeLeaving(QWidget *window);
// Runs `go` at once when nothing inside `scope` asks before it is left; otherwise asks, and
// runs `go` on yes or `stay` on no, either only while `scope` is still there.
void leaveThen(QWidget *scope, std::function<void()> go, std::function<void()> stay = {});
// Makes closing `window` ask first while a page inside it guards leaving. Once per window.
void guardWindowClose(QWidget *window);

class PageStack : public QWidget {
    Q_OBJECT
public:
    // `root` is the entry's first page; it has no app bar of its own.
    explicit PageStack(QWidget *root, QWidget *parent = nullptr);

    // The stack that holds `widget`, or nullptr when it is not inside one.
    static PageStack *of(const QWidget *widget);

    // Opens `page` on top with an app bar titled `title` and a back button. `onClosed` runs
    // after the page has been closed (by back, Escape, Alt+Left or close()), while the page
    // below is on screen again.
    void push(QWidget *page, const QString &title, std::function<void()> onClosed = {});
    // Closes the top page (nothing happens on the root page).
    void pop();
    // The learner's back (the back button, Escape, Alt+Left): closes the top page once it
    // agrees to be left (LeaveGuard).
    void back();
    // Closes every page above the root.
    void popToRoot();

    int depth() const; // 1 when only the root is shown
    QWidget *top() const;
    // The app bar of `page` (a page opened on top, or its frame): a row with the back button
    // and the title; a page may add its own widgets at the end of it. nullptr for the root.
    QWidget *appBarOf(const QWidget *page) const;
    QLabel *appBarTitleOf(const QWidget *page) const;
    QWidget *root() const { return m_root; }

Q_SIGNALS:
    void depthChanged(int depth);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Entry {
        QPointer<QWidget> frame; // app bar + page
        std::function<void()> onClosed;
        QPointer<QWidget> returnTo; // what had the focus below when the page was opened
        QString returnPath;         // and where it was (ui/focus.h)
    };
    void updateShortcuts();

    QPointer<QWidget> m_root;
    QStackedWidget *m_stack;
    QList<Entry> m_entries;
    QShortcut *m_back;
};

} // namespace korvid
