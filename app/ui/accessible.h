#pragma once
// What a screen reader learns about the widgets that paint themselves.
//
// Qt describes its own widgets (labels, buttons, fields, drop-downs) to assistive technology.
// A widget that paints its content with QPainter is, to Qt, a blank "client" area: its text, its
// figure or its state are invisible to a screen reader unless the widget says them. Every
// painted widget therefore takes one of these two roads:
//
// 1. Text that is known when it changes: a role, and the name and description kept in sync.
//
//        setAccessibleRole(this, QAccessible::StaticText);   // once, in the constructor
//        setAccessibleName(m_text);                          // whenever the text changes
//
//    A decorative piece (an icon beside a label, a rule, a colour dot) takes
//    QAccessible::Graphic or QAccessible::Separator and no name.
//
// 2. A figure worked out from the widget's state, or a value in a range (a meter, a chart, a
//    clock): derive from AccessibleFigure as well as QWidget, answer accessibleFacts(), and call
//    accessibleChanged(this) when what it says has changed.
//
//        class ExamClock : public QWidget, public AccessibleFigure {
//            AccessibleFacts accessibleFacts() const override
//            {
//                return {.role = QAccessible::Clock, .name = u"Time left"_s,
//                        .value = clockText()};
//            }
//        };
//
// tests/support/keyboard_a11y.h checks every screen for both: an interactive element without a
// name, or a painted figure that says nothing, fails the accessibility test.
#include <QAccessible>
#include <QString>
#include <optional>

class QAbstractButton;
class QWidget;

namespace korvid {

// The role a plain QWidget (or a subclass Qt does not describe) shows to assistive technology.
// Its name and description are the widget's accessibleName() and accessibleDescription().
void setAccessibleRole(QWidget *widget, QAccessible::Role role);

// A checkable button that is one of a row of choices (a filter chip): a radio button to
// assistive technology, checked while it is checked. Its one action, "press", clicks it as the
// mouse does, so the owner selects it; Qt's "toggle" of a checkable button, which only flips
// its look, is not offered. Call it once, before the button is shown.
void setAccessibleChoice(QAbstractButton *button);

// What a painted figure says about itself.
struct AccessibleFacts {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString description;
    QString value; // the figure as read out ("120", "00:14:59")
    // A value in a range (a meter): offered through the value interface when `current` is set.
    std::optional<double> current;
    double minimum = 0;
    double maximum = 0;
    // The figure can be pressed (a key-figure card that opens a page): the "press" action.
    bool pressable = false;
};

// The mix-in of road 2 above. The class must also derive from QWidget.
class AccessibleFigure {
public:
    AccessibleFigure();
    virtual ~AccessibleFigure();
    AccessibleFigure(const AccessibleFigure &) = delete;
    AccessibleFigure &operator=(const AccessibleFigure &) = delete;

    virtual AccessibleFacts accessibleFacts() const = 0;
    // The "press" action of a pressable figure.
    virtual void accessiblePress() {}
};

// Tells assistive technology that what `widget` says has changed (its name, description and,
// for a figure with a value, the value).
void accessibleChanged(QWidget *widget);

// Asks a screen reader to read `widget`'s name out now (a notice, a message that appeared).
void announce(QWidget *widget);

// Installs the descriptions above (and those of PaintedButton, ui/focus.h). Brand::apply calls
// it once the application exists; the calls above make sure of it too.
void installAccessibleFactory();

} // namespace korvid
