#pragma once
// What a page of the signed-in frame is given, and the type of the table of pages.
//
// Adding a page
// -------------
// Every page that a sidebar entry starts with is one line in the table of screens/pages.cpp,
// under its page key (ShellState's RootPage::page):
//
//     {u"calendar"_s, [](const PageContext &ctx) -> QWidget * {
//          return new CalendarPage(ctx.session, ctx.schoolSlug);
//      }},
//
// tests/tst_pages.cpp walks every page key that the navigation model gives for every kind of
// account and fails when one has no line in the table.
//
// Screens that use each other
// ---------------------------
// A screen unit's public header (screens/<unit>.h) offers what other screens may open or show:
// its pages (AbsencePage, InvoicePage, a registration's ReviewPage), tiles (LiveTile) and
// helpers (joinLive). Another screen includes that header and opens the page on top of its own
// stack with PageStack::of(this)->push(...). The includes run one way only, from the screens that
// gather to the screens they gather from, so there is never a cycle:
//
//     home      → calendar (AbsencePage), live (LiveTile), children (ChildPage)
//     children  → calendar (AbsencePage), live (LiveTile), account (InvoicePage)
//     school_dash, teaching → live (LiveTile)
//     admin (overview → registration review, accounts → activity) within its own unit
//
// A unit never includes a screen that (directly or not) includes it, nor screens/pages.h: only
// the root (main.cpp) and the tests include the table. Units lower down (ui/, widgets/) know no
// screen at all.
#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace korvid {

class Session;
class ShellState;

// What a page builder is given.
struct PageContext {
    Session &session;
    ShellState &state;  // for go(key, schoolSlug); outlives every page of the frame
    QString entryKey;   // the sidebar entry: "home", "assignments", "school:greenfield", …
    QString page;       // the page key the builder is listed under
    QString schoolSlug; // school-scoped entries and "school": the school; else ""
    QString label;      // the entry's label, e.g. "Assignments"
};

using PageBuilder = std::function<QWidget *(const PageContext &)>;

// Page key -> builder of the entry's first page.
using PageTable = QHash<QString, PageBuilder>;

} // namespace korvid
