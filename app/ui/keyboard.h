#pragma once
// The keyboard: the program's shortcuts, and the one-line opt-ins a screen uses.
//
//   key                where it works      what it does
//   F5, Ctrl+R         Shell               start the page afresh, as the refresh button
//   Alt+Left           PageStack           back: close the page opened on top
//   Escape             dialogs, PageStack  close the dialog; else the page on top
//   Ctrl+1 … Ctrl+9    Shell               the sidebar's entries, in order
//   Ctrl+F             PageStack           the page's search field, when it has one
//   arrows, Home, End  arrowKeys           move within the sidebar, chips, choices
//   Enter, Space       PaintedButton, Qt   press the focused button, row, chip or card
//                      push buttons (focus.cpp gives Qt's push buttons Enter as well)
//   Tab, Shift+Tab     Qt                  every control in reading order
//
// While a dialog is open none of the window's shortcuts fires. After a rebuild the focus goes
// back to the same element or the page's first control (ui/focus.h).
//
// What a screen adds:
//   - its search field:          markSearchField(m_search);  (Ctrl+F then goes there)
//   - a row of painted choices:  arrowKeys(chips, Qt::Horizontal);
//   - a field's trailing action (an eye that shows a password):
//                                 reachableFieldAction(m_eye);
// Qt's own tab bars, radio buttons in one group and drop-downs move with the arrows already.
#include <QList>
#include <Qt>

class QAction;
class QAbstractButton;
class QLineEdit;
class QWidget;

namespace korvid {

// Makes `field` the search field of the page it is on: Ctrl+F focuses it and selects its text.
void markSearchField(QLineEdit *field);
// The search field of `page` that Ctrl+F reaches (visible, enabled), or nullptr.
QLineEdit *searchFieldOf(const QWidget *page);

// Lets the arrow keys move the focus among `members` (in this order): Left/Up to the previous,
// Right/Down to the next (only those of `orientations`), Home and End to the first and the
// last. Hidden and disabled members are stepped over; the page scrolls to the member focused.
// For buttons and other controls that do not use the arrows themselves. Calling it again for
// the same widgets replaces their group.
void arrowKeys(const QList<QWidget *> &members,
               Qt::Orientations orientations = Qt::Horizontal | Qt::Vertical);

// The button that QLineEdit::addAction made for `action` becomes a stop of the Tab order right
// after its field, is pressed with Space or Enter, and is named by the action's tooltip (kept
// in sync). Returns that button, or nullptr when the action is on no field.
QAbstractButton *reachableFieldAction(QAction *action);

} // namespace korvid
