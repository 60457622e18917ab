#pragma once
// When a focus ring is drawn: only when the focus arrived by the keyboard (Tab, Shift+Tab, a
// shortcut, arrow keys moving through a list, code moving it in answer to a key). Qt also reports
// "Tab" when it moves the focus on its own because the focused widget was hidden, disabled or
// deleted, for example after a click on a button that starts a request; that must not light up some
// other control.
class QFocusEvent;

namespace korvid {

// Whether a widget that just received `event` should show its focus ring.
bool focusFromKeyboard(const QFocusEvent *event);

} // namespace korvid

#include <QAbstractButton>

namespace korvid {

// A button that paints itself: Enter and Return press it as Space does, and it knows whether
// its focus ring should show (showsFocusRing()) by the rule above.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;

    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_keyboardFocus = false;
};

} // namespace korvid
