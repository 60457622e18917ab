#pragma once
// Every screen of the program as a user reaches it, for the tests that look at each one the same
// way (the Tab chain in tests/tst_keyboard.cpp, the accessibility tree in
// tests/tst_accessibility.cpp). A new screen adds its row here: the demo account that sees it,
// its sidebar entry, and the clicks that open it (a detail page, a second step).
#include <QList>
#include <QString>
#include <QStringList>

namespace korvid::test {

struct ScreenVisit {
    const char *name;
    QString account;    // demo e-mail; empty: nobody is signed in
    bool enterCode;     // give the two-step code when asked
    QString entry;      // sidebar entry; empty: where the account starts
    QStringList clicks; // object names clicked in turn, each time the first one shown
    bool wholeWindow;   // the frame and the page, not the page alone
};

const QList<ScreenVisit> &screenVisits();

// One data row per visit (column "index", the visit's place in screenVisits()), for a test
// function that looks at every screen.
void addScreenVisitRows();

} // namespace korvid::test
