#pragma once
// The signed-in frame: top bar, child-profile banner, sidebar, school picker and the page area
// holding the current entry's page stack. The root switch (main.h) makes one Shell per signed-in
// account ("id"); installShell() hands it the maker.
//
// Pages
// -----
// Each sidebar entry's first page comes from a builder registered under a page key. A screen
// unit registers its builders from its own install function, called once from
// initApplication() (a static initialiser in a static library would be dropped by the linker):
//
//     void installAssignments()
//     {
//         registerPage(QStringLiteral("assignments"), [](const PageContext &ctx) -> QWidget * {
//             return new AssignmentsPage(ctx.session, ctx.schoolSlug);
//         });
//     }
//
// Page keys: the entry keys "notifications", "admin.institutions", "admin.professionals",
// "admin.users", "admin.audit", "teaching", "assignments", "exams", "live", "calendar",
// "children", "account"; and
//   "home"           the learner's home page (also for a key without a page of its own),
//   "admin.overview" the home of an administrator,
//   "school"         a school dashboard (the home of school staff, and the "school:" + slug
//                    entries); PageContext::schoolSlug names the school.
// An entry whose page key has no builder shows a plain page titled with the entry's label.
//
// The page lives in a PageStack (ui/navigation.h): it opens detail pages on top with
// PageStack::of(this)->push(...). The stack, and every page in it, is thrown away when the
// entry, the school or the refresh counter changes; rebuilds that keep all three keep it.
// To switch entries a page calls ctx.state.go(key, schoolSlug); it may keep a reference to the
// ShellState, which outlives every page of the frame.
#include "screens/shell/shell_state.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace korvid {

class PageStack;
class Session;

namespace shell {
class ChildBanner;
class SchoolPicker;
class Sidebar;
class TopBar;
} // namespace shell

// What a page builder is given.
struct PageContext {
    Session &session;
    ShellState &state;  // for go(key, schoolSlug)
    QString entryKey;   // the sidebar entry: "home", "assignments", "school:greenfield", …
    QString page;       // the page key the builder was registered under
    QString schoolSlug; // school-scoped entries and "school": the school; else ""
    QString label;      // the entry's label, e.g. "Assignments"
};

using PageBuilder = std::function<QWidget *(const PageContext &)>;

// Registers (or, with an empty builder, removes) the builder of a page key. Later
// registrations replace earlier ones. Takes effect for pages built from then on.
void registerPage(const QString &page, PageBuilder builder);

// Installs the Shell as the root switch's signed-in screen (KorvidApp::setShellMaker).
void installShell();

class Shell : public QWidget {
    Q_OBJECT
public:
    explicit Shell(Session &session, QWidget *parent = nullptr);
    ~Shell() override;

    ShellState &state() const { return *m_state; }
    // The current entry's page stack; nullptr while the "not in a school class" panel shows.
    PageStack *pageStack() const;
    // The page-area widget: the page stack or the panel.
    QWidget *pageArea() const { return m_page; }
    QString stackKey() const { return m_stackKey; }
    bool isCompact() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    QWidget *makePage(const ShellFrame &frame);

    Session &m_session;
    ShellState *m_state;
    shell::TopBar *m_topBar;
    shell::ChildBanner *m_banner;
    shell::Sidebar *m_sidebar;
    shell::SchoolPicker *m_picker;
    QVBoxLayout *m_pageColumn;
    QPointer<QWidget> m_page;
    QString m_stackKey;
    QString m_userId; // the account this frame was made for
    bool m_compact = false;
    bool m_rebuilding = false;
    bool m_again = false;
};

} // namespace korvid
