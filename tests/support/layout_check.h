#pragma once
// What a user sees cut or pushed aside on a screen at its present size: the layout check of
// tests/tst_layout.cpp. One line per fault, naming the widget (its object name or class, under
// its nearest named ancestors) and the text it shows:
//
//   - a label, button or field hint whose text is wider than its room and is not elided (a
//     QLabel cuts without an ellipsis; an ElidedLabel only cuts lines below its height; a combo
//     box and a painted button elide by themselves);
//   - a wrapped label with a word wider than the label, or with more lines than its height;
//   - a widget outside its parent (the parent clips it), and a scrolled page wider than its
//     viewport (the page body overflows sideways);
//   - two widgets of one layout that overlap.
//
// Inside item views, text fields, spin boxes and combo boxes the widgets are Qt's own parts
// and are not looked at.
#include <QString>
#include <QStringList>

class QWidget;

namespace korvid::test {

QStringList layoutProblems(QWidget *root);

// Lets posted layout requests and resize-driven rearrangements run until the widgets stand
// still (a few rounds of the event loop, no fixed sleep).
void settleLayout(QWidget *root);

} // namespace korvid::test
