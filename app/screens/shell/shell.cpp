#include "screens/shell/shell.h"

#include "brand.h"
#include "screens/shell/chrome.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/focus.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace korvid {
namespace {

using namespace Qt::StringLiterals;

const QString notInSchoolText = u"You are not in a school class yet. When a school adds you to a "
                                "class, it will show here."_s;

// The page of an entry whose screen has no builder: its label as the title.
QWidget *placeholderPage(const QString &label)
{
    auto *page = new PageBody({new PageTitle(label)});
    page->setObjectName(u"placeholder"_s);
    return page;
}

} // namespace

Shell::Shell(Session &session, PageTable pages, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_pages(std::move(pages))
    , m_state(new ShellState(session, this))
{
    setObjectName(u"shell"_s);
    if (session.user())
        m_userId = s(*session.user(), "id"_L1);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new shell::TopBar(*m_state, this);
    column->addWidget(m_topBar);
    m_banner = new shell::ChildBanner(session, this);
    column->addWidget(m_banner);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addLayout(body, 1);
    m_sidebar = new shell::Sidebar(this);
    body->addWidget(m_sidebar);
    m_pageColumn = new QVBoxLayout;
    m_pageColumn->setContentsMargins(0, 0, 0, 0);
    m_pageColumn->setSpacing(0);
    body->addLayout(m_pageColumn, 1);
    m_picker = new shell::SchoolPicker(this);
    m_pageColumn->addWidget(m_picker);

    // Every way to another page asks the page on screen first (a timed test does).
    m_state->setLeaving([this](std::function<void()> change, std::function<void()> stay) {
        leaveThen(m_page, std::move(change), std::move(stay));
    });
    connect(m_sidebar, &shell::Sidebar::selected, m_state, &ShellState::select);
    connect(m_picker, &shell::SchoolPicker::picked, m_state, &ShellState::pickSchool);
    connect(m_state, &ShellState::changed, this, &Shell::rebuild);
    connect(m_state, &ShellState::reselected, this, [this] {
        if (PageStack *stack = pageStack())
            stack->popToRoot();
    });
    connect(&session, &Session::changed, this, &Shell::rebuild);

    // The window's shortcuts (ui/keyboard.h lists them all).
    auto shortcut = [this](const QKeySequence &keys, std::function<void()> action) {
        auto *s = new QShortcut(keys, this);
        s->setContext(Qt::WindowShortcut);
        connect(s, &QShortcut::activated, this, std::move(action));
    };
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)})
        shortcut(keys, [this] { m_state->refresh(); });
    for (int n = 0; n < 9; ++n) {
        shortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + n)), [this, n] {
            const QList<shell::NavTile *> tiles = m_sidebar->tiles();
            if (n < tiles.size())
                tiles.at(n)->click();
        });
    }

    m_compact = (parent ? parent->width() : width()) < shell::compactBelow;
    rebuild();
}

Shell::~Shell() = default;

PageStack *Shell::pageStack() const
{
    return qobject_cast<PageStack *>(m_page.data());
}

bool Shell::isCompact() const
{
    return m_compact;
}

void Shell::rebuild()
{
    // A page built here may switch entries at once; that rebuild runs after this one.
    if (m_rebuilding) {
        m_again = true;
        return;
    }
    // Nobody is signed in any more, or another account is: the root switch is about to
    // replace this frame, so nothing is built for it.
    if (!m_session.user() || s(*m_session.user(), "id"_L1) != m_userId)
        return;
    m_rebuilding = true;
    for (int round = 0; round < 4; ++round) {
        m_again = false;
        const ShellFrame frame = m_state->frame();
        m_topBar->sync();
        m_banner->setVisible(m_session.childProfile());
        m_banner->sync();
        m_sidebar->setGroups(frame.groups, frame.current.key, m_compact);
        m_picker->setVisible(!frame.pickerSchools.isEmpty());
        m_picker->setSchools(frame.pickerSchools, frame.slug.value_or(QString()));
        // Tab goes from the top bar and the banner through the entries to the picker.
        QWidget *previous = m_banner->findChild<QWidget *>(u"back-to-parent"_s);
        for (shell::NavTile *tile : m_sidebar->tiles()) {
            QWidget::setTabOrder(previous, tile);
            previous = tile;
        }
        QWidget::setTabOrder(previous, m_picker->combo());
        if (frame.stackKey != m_stackKey || !m_page) {
            m_stackKey = frame.stackKey;
            // The focus in the page that goes is held by the new one and comes back to the
            // same place, or its first control, once it has loaded (ui/focus.h).
            const bool hadFocus = focusInside(m_page);
            const QString path =
                hadFocus ? focusPath(m_page, QApplication::focusWidget()) : QString();
            QWidget *fresh = makePage(frame);
            m_pageColumn->addWidget(fresh, 1);
            fresh->show();
            if (hadFocus)
                holdFocus(fresh, path);
            if (m_page) {
                m_page->hide();
                m_page->deleteLater();
            }
            m_page = fresh;
            if (hadFocus)
                settleFocus(fresh);
        }
        if (!m_again)
            break;
    }
    m_rebuilding = false;
}

QWidget *Shell::makePage(const ShellFrame &frame)
{
    if (frame.notInSchool) {
        auto *panel = new ErrorPanel(notInSchoolText, {}, this);
        panel->setObjectName(u"not-in-school"_s);
        return panel;
    }
    const RootPage root = m_state->_root(frame.current.key, frame.slug);
    QWidget *page = nullptr;
    if (const auto it = m_pages.constFind(root.page); it != m_pages.constEnd()) {
        const PageContext context{m_session, *m_state,        frame.current.key,
                                  root.page, root.schoolSlug, frame.current.label};
        page = (*it)(context);
    }
    if (!page)
        page = placeholderPage(frame.current.label);
    return new PageStack(page, this);
}

void Shell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const bool compact = width() < shell::compactBelow;
    if (compact != m_compact) {
        m_compact = compact;
        rebuild();
    }
}

void Shell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::pageBackground));
}

} // namespace korvid
