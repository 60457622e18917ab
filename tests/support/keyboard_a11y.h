#pragma once
// Checks that a screen works from the keyboard and is described to a screen reader.
//
// Tab chain: walkTabChain(scope) focuses the first control of `scope` in reading order and
// presses Tab until the focus leaves the scope or comes round again, then compares what Tab
// reached with what it must reach:
//   - every control a keyboard user needs (visible, enabled, takes the focus by Tab), once,
//   - in reading order: top to bottom, then left to right, row by row (widgets whose tops lie
//     above the middle of the first one of a row are in that row), container by container, so
//     that a side-by-side column is read whole before the next one;
//   - nothing the mouse can use that Tab cannot reach;
//   - each stop shows a focus ring and is scrolled into sight; the focus is never lost and
//     never stuck (a text box that takes Tab as a character traps the keyboard).
//
//     const TabWalk walk = walkTabChain(page);
//     QVERIFY2(walk.problems.isEmpty(), qPrintable(walk.report()));
//
// Accessibility tree: accessibilityProblems(window) walks what Qt offers assistive technology,
// from the window down (QAccessible::queryAccessibleInterface and its children), and lists:
//   - an interactive element (button, field, drop-down, check box, link, tab, a clickable row
//     or card, anything focusable) without a name;
//   - a painted figure that says nothing: a chart without a name or a description of its
//     points, a meter or another range without its value and maximum, a clock without its
//     value, a text, animation or notice of the program without a name, and any leaf of the
//     program's own classes that Qt only knows as a blank area (a painted widget that took
//     neither road of ui/accessible.h).
//
//     const QStringList problems = accessibilityProblems(window);
//     QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QAccessibleInterface;

namespace korvid::test {

// "QPushButton "sign-in" "Sign in"": the class, object name and text of a widget, for messages.
QString describe(const QWidget *widget);

// Whether Tab stops at `widget`: visible, enabled, takes the focus by Tab, and not passing it
// on to a focus proxy.
bool isTabStop(const QWidget *widget);
// Whether the user can operate `widget` (a button, a field, a drop-down, a slider, a clickable
// row or card): what the keyboard must be able to reach.
bool isInteractive(const QWidget *widget);
// Whether `widget`, holding the keyboard focus, shows it: its own ring (painted controls), the
// ring that follows Qt's buttons and links, or the focus border of a field.
bool showsFocus(const QWidget *widget);

// The tab stops inside `scope` (itself included) in reading order.
QList<QWidget *> readingOrder(QWidget *scope);

struct TabWalk {
    QList<QPointer<QWidget>> chain;    // what Tab reached, in order (a label's links count once)
    QList<QPointer<QWidget>> expected; // readingOrder(scope)
    QStringList problems;              // empty when all is well

    // The problems, then both lists, for a failure message.
    QString report() const;
};

// Walks the Tab chain inside `scope` from its first control (see above). At most `maxSteps`
// presses of Tab.
TabWalk walkTabChain(QWidget *scope, int maxSteps = 400);

// The problems of the accessibility tree below `root` (see above), each as
// "path: what is wrong", the path made of the roles and names from `root` down.
QStringList accessibilityProblems(QWidget *root);
// The same for one interface and its subtree.
QStringList accessibilityProblems(QAccessibleInterface *root);

// The interface of the first widget of that object name below `root` (nullptr when none):
// for tests that read what one element says.
QAccessibleInterface *accessibleOf(QWidget *root, const QString &objectName);

} // namespace korvid::test
