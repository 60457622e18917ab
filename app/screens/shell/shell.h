#pragma once
// The signed-in frame: top bar, child-profile banner, sidebar, school picker and the page area
// holding the current entry's page stack. The root switch (main.h) makes one Shell per signed-in
// account ("id").
//
// Pages
// -----
// Each sidebar entry's first page comes from the table of pages the frame is made with
// (screens/pages.h gives the program's; tests give their own), under the page key that
// ShellState::_root gives for the entry (see screens/page_context.h). An entry whose page key
// has no builder shows a plain page titled with the entry's label.
//
// The page lives in a PageStack (ui/navigation.h): it opens detail pages on top with
// PageStack::of(this)->push(...). The stack, and every page in it, is thrown away when the
// entry, the school or the refresh counter changes; rebuilds that keep all three keep it.
// To switch entries a page calls ctx.state.go(key, schoolSlug); it may keep a reference to the
// ShellState, which outlives every page of the frame.
#include "screens/page_context.h"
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

class Shell : public QWidget {
    Q_OBJECT
public:
    Shell(Session &session, PageTable pages, QWidget *parent = nullptr);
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
    PageTable m_pages;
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
