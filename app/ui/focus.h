#pragma once
// When a focus ring is drawn: only when the focus arrived by the keyboard (Tab, Shift+Tab, a
// shortcut, arrow keys moving through a list, code moving it in answer to a key). Qt also reports
// "Tab" when it moves the focus on its own because the focused widget was hidden, disabled or
// deleted, for example after a click on a button that starts a request; that must not light up some
// other control.
#include <QString>

class QApplication;
class QFocusEvent;
class QWidget;

namespace korvid {

// Whether a widget that just received `event` should show its focus ring.
bool focusFromKeyboard(const QFocusEvent *event);
// Whether `event` only says that the window went inactive or came back: the ring stays as it
// was (a user who switches to another program and back still sees where the keyboard is).
bool windowSwitch(const QFocusEvent *event);
// Whether `widget` has the focus and it came from the keyboard (by the rule above). Kept for
// every widget of the application: Qt's own buttons, check boxes and links get their focus
// ring from installFocusRing() by it.
bool hasKeyboardFocus(const QWidget *widget);

// The focus ring of Qt's own widgets: buttons, tool buttons, check boxes, radio buttons and
// links in labels get a 2-pixel brand-blue ring when they have keyboard focus (never after a
// click). Text fields and drop-downs show their focus border instead; painted controls
// (PaintedButton) draw their own ring. Called once by initApplication().
void installFocusRing(QApplication &app);

// ---- keeping the focus across a rebuild -------------------------------------------------
//
// When content that holds the keyboard focus is replaced (a Loader shows a new page, the frame
// starts a page afresh, a page on top closes), the focus must not go to nothing, nor jump to
// whatever Qt finds next. The container that replaces the content holds the focus meanwhile
// (holdFocus), and gives it back once the new content is there (settleFocus): to the widget at
// the same place in the new content (same object names, same position among equals), else to
// the first control of the new content. While a Loader inside is still loading, it waits; with
// nothing focusable at all, the container keeps it.
//
// Loader, PageStack and the Shell do this; a page that rebuilds a part of itself by hand does
//
//     const QString path = focusInside(part) ? focusPath(part, QApplication::focusWidget()) : "";
//     ... rebuild part ...
//     if (!path.isNull()) { holdFocus(part, path); settleFocus(part); }

// Whether the focus is `container` or inside it.
bool focusInside(const QWidget *container);
// Where `widget` sits below `root`: object names (class names for unnamed widgets) with their
// position among siblings of the same name, "page-body#0/section#1/list-row#3".
QString focusPath(const QWidget *root, const QWidget *widget);
// The widget at `path` below `root`, or nullptr.
QWidget *widgetAtPath(QWidget *root, const QString &path);
// The first widget below `root` that Tab would stop at (focus chain order), or nullptr.
QWidget *firstFocusable(QWidget *root);
// Puts what `container` holds into the Tab order where the container sits among its window's
// widgets (their order as children, which is the order they were laid out in). Content that
// arrives after its page was built (a Loader's) would otherwise come last in the window's
// Tab order, after the sidebar and the app bar.
void placeInTabOrder(QWidget *container);
// Moves the focus onto `holder` (which need not accept focus itself) until settleFocus finds
// where it goes; `path` is where it was, relative to `holder`.
void holdFocus(QWidget *holder, const QString &path);
// When the focus is held by `changed` or by a container around it: gives it to the widget at
// the held path, or the first focusable widget, as described above.
void settleFocus(QWidget *changed);
// Scrolls the nearest scroll area around `widget` so that the widget shows.
void ensureShown(QWidget *widget);

} // namespace korvid

#include <QAbstractButton>

namespace korvid {

// A button that paints itself: Enter and Return press it as Space does, and it knows whether
// its focus ring should show (showsFocusRing()) by the rule above. To assistive technology it
// is a button named by its accessibleName (else its text()), with the "press" action.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

    // One of a row of choices of which one is chosen (the current sidebar entry, the selected
    // period): a radio button to assistive technology, checked when chosen. A click does not
    // change it; the owner calls setChosen.
    void setChosen(bool chosen);
    bool isChoice() const { return m_choice; }
    bool isChosen() const { return m_chosen; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
    bool m_choice = false;
    bool m_chosen = false;
};

} // namespace korvid
