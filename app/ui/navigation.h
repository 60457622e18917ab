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
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QShortcut;
class QStackedWidget;
class QToolButton;

namespace korvid {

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
    // Closes every page above the root.
    void popToRoot();

    int depth() const; // 1 when only the root is shown
    QWidget *top() const;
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
