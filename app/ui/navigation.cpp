/*
 * Holds the checks that ask a page before it is left, and the stack that each sidebar entry uses
 * to open pages on top of each other. leaveGuardIn looks for a LeaveGuard with a non-empty reason
 * in a scope. leaveThen either runs `go` at once or starts askThenLeave, which awaits
 * confirmLeaving and then runs `go` or `stay`. CloseGuard sends a window's Close event through the
 * same path and closes the window again after a yes. PageStack puts each pushed page in a frame
 * under an app bar and keeps an Entry per frame with where the focus should go back to. Its back
 * button, Escape and Alt+Left all go through back(), which asks before it calls pop().
 */
#include "navigation.h"

#include "async.h"
#include "brand.h"
#include "ui/focus.h"
#include "ui/keyboard.h"
#include "ui/text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvid {
namespace {

// The app bar of a page opened on top: back button and title, white, navy text.
QWidget *appBar(const QString &title, PageStack *stack, QWidget *parent)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("app-bar"));
    // Without WA_StyledBackground a plain QWidget does not paint the style sheet's background or
    // border.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("QWidget#app-bar { background: %1; border-bottom: 1px solid %2; }")
            .arg(Brand::css(Brand::surface), Brand::css(Brand::divider)));
    bar->setFixedHeight(56);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 0, 16, 0);
    row->setSpacing(8);
    auto *back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("back"));
    back->setIcon(Brand::icon(QStringLiteral("arrow_back"), Brand::navy));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    setPlainToolTip(back, QStringLiteral("Back"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(40, 40);
    back->setAccessibleName(QStringLiteral("Back"));
    // Wired to back() and not pop(), so a page that guards leaving is asked first.
    QObject::connect(back, &QToolButton::clicked, stack, &PageStack::back);
    // The title may come from the service (a test's name): plain text.
    auto *label = textLabel(title, Brand::Type::appBarTitle, Brand::navy, bar, Wrap::No);
    label->setObjectName(QStringLiteral("app-bar-title"));
    row->addWidget(back);
    row->addWidget(label, 1);
    return bar;
}

QCoro::Task<> askThenLeave(QPointer<QWidget> scope, LeaveGuard *guard, std::function<void()> go,
                           std::function<void()> stay)
{
    QCoro::Task<bool> asking = guard->confirmLeaving(); // `guard` may be gone after the await
    const bool yes = co_await std::move(asking);
    // The scope may have been destroyed while the question was open; then neither callback runs.
    if (!scope)
        co_return;
    // Either callback may be empty: a yes without `go` or a no without `stay` does nothing.
    if (yes && go)
        go();
    else if (!yes && stay)
        stay();
}

// Holds a window's close while a page inside it asks before it is left.
class CloseGuard : public QObject {
public:
    explicit CloseGuard(QWidget *window)
        : QObject(window)
    {
        setObjectName(QStringLiteral("close-guard"));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The close that the guard sends itself after a yes (m_passing) goes through untouched, as
        // do other events.
        if (event->type() != QEvent::Close || m_passing || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!leaveGuardIn(window))
            return false;
        // The window stays open and the event is consumed while the question is open.
        event->ignore();
        QPointer<QWidget> target(window);
        QPointer<CloseGuard> self(this);
        // Both pointers are checked because the window or this guard may be destroyed before the
        // answer comes. m_passing lets the second close() through the filter. `self` is checked
        // again because the guard may be gone after close().
        leaveThen(window, [target, self] {
            if (!target || !self)
                return;
            self->m_passing = true;
            target->close();
            if (self)
                self->m_passing = false;
        });
        return true;
    }

private:
    bool m_passing = false;
};

LeaveGuard *guardOf(const QWidget *widget)
{
    // dynamic_cast, because LeaveGuard is not a QObject. A guard whose reason is empty counts as
    // no guard.
    auto *guard = dynamic_cast<LeaveGuard *>(const_cast<QWidget *>(widget));
    return guard && !guard->leaveBlockReason().isEmpty() ? guard : nullptr;
}

} // namespace

LeaveGuard *leaveGuardIn(const QWidget *scope)
{
    if (!scope)
        return nullptr;
    if (LeaveGuard *guard = guardOf(scope))
        return guard;
    // findChildren searches every level below the scope. Only the first guard that is asking now
    // is returned.
    for (const QWidget *widget : scope->findChildren<QWidget *>()) {
        if (LeaveGuard *guard = guardOf(widget))
            return guard;
    }
    return nullptr;
}

QString leaveBlockReason(const QWidget *window)
{
    const LeaveGuard *guard = leaveGuardIn(window);
    return guard ? guard->leaveBlockReason() : QString();
}

void flushBeforeLeaving(QWidget *window)
{
    if (!window)
        return;
    // The window is put first so that it is flushed too. Unlike leaveGuardIn, this flushes every
    // guard that is asking, not only the first one.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *widget : std::as_const(widgets)) {
        if (LeaveGuard *guard = guardOf(widget))
            guard->flushBeforeLeaving();
    }
}

void leaveThen(QWidget *scope, std::function<void()> go, std::function<void()> stay)
{
    LeaveGuard *guard = leaveGuardIn(scope);
    if (!guard) {
        if (go)
            go();
        return;
    }
    // Lets askThenLeave tell whether the scope was destroyed while it waited for the answer.
    QPointer<QWidget> kept(scope);
    detach(askThenLeave(kept, guard, std::move(go), std::move(stay)));
}

void guardWindowClose(QWidget *window)
{
    // A direct child named close-guard means this window is already guarded, so a second call adds
    // nothing.
    if (!window ||
        window->findChild<CloseGuard *>(QStringLiteral("close-guard"), Qt::FindDirectChildrenOnly))
        return;
    // Parented to the window, so the guard lives and dies with it.
    new CloseGuard(window);
}

PageStack::PageStack(QWidget *root, QWidget *parent)
    : QWidget(parent)
    , m_root(root)
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("page-stack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    // The root is the stack's first widget and never gets an Entry, so it has no app bar.
    m_stack->addWidget(root);
    // Alt+Left anywhere in the window, while there is a page to close (so that it does not
    // take the key from anything else on a root page).
    m_back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    // WindowShortcut fires anywhere in the window. updateShortcuts keeps it off while only the
    // root is shown.
    m_back->setContext(Qt::WindowShortcut);
    connect(m_back, &QShortcut::activated, this, &PageStack::back);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        // top() is the frame of the top page (or the root), so the search field is looked up from
        // there.
        if (QLineEdit *field = searchFieldOf(top())) {
            field->setFocus(Qt::ShortcutFocusReason);
            field->selectAll();
            ensureShown(field);
        }
    });
    updateShortcuts();
}

void PageStack::updateShortcuts()
{
    m_back->setEnabled(!m_entries.isEmpty());
}

PageStack *PageStack::of(const QWidget *widget)
{
    // The search starts at the parent, so a PageStack passed in finds the stack around it, not
    // itself.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

void PageStack::push(QWidget *page, const QString &title, std::function<void()> onClosed)
{
    Entry entry{nullptr, std::move(onClosed), nullptr, {}};
    // The focus is remembered only when it was inside the page below. returnPath is also kept for
    // the case where that page is rebuilt.
    if (QWidget *below = m_stack->currentWidget(); focusInside(below)) {
        entry.returnTo = QApplication::focusWidget();
        entry.returnPath = focusPath(below, entry.returnTo);
    }
    // Held here while the page below goes out of sight, so that Qt does not pass it on.
    holdFocus(this, {});
    auto *frame = new QWidget(m_stack);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(appBar(title, this, frame));
    // Reparented into the frame, so the page is deleted together with the frame when it is popped.
    page->setParent(frame);
    layout->addWidget(page, 1);
    entry.frame = frame;
    // Appended before updateShortcuts so that Alt+Left is turned on for the new page.
    m_entries.append(entry);
    m_stack->addWidget(frame);
    m_stack->setCurrentWidget(frame);
    updateShortcuts();
    // Into the new page: its first control, once its content is there.
    holdFocus(page, {});
    settleFocus(page);
    Q_EMIT depthChanged(depth());
}

void PageStack::pop()
{
    if (m_entries.isEmpty())
        return;
    // Removed first, so depth() and the shortcuts already count the new top when depthChanged is
    // sent.
    Entry entry = m_entries.takeLast();
    const bool hadFocus = focusInside(this);
    // The focus is parked on the stack only if it was inside it, so removing the frame does not
    // send it elsewhere in the window.
    if (hadFocus)
        holdFocus(this, {});
    if (entry.frame) {
        m_stack->removeWidget(entry.frame);
        entry.frame->hide();
        // Deleted later: pop can run from a click of the back button, which lives inside this
        // frame.
        entry.frame->deleteLater();
    }
    QWidget *below = m_stack->currentWidget();
    if (hadFocus && below) {
        QWidget *back = entry.returnTo;
        // The saved widget is used only if it is still shown, enabled and inside the page below.
        // Otherwise the saved focus path is followed.
        if (back && back->isVisible() && back->isEnabled() && below->isAncestorOf(back)) {
            back->setFocus(Qt::OtherFocusReason);
            ensureShown(back);
        } else {
            holdFocus(below, entry.returnPath);
            settleFocus(below);
        }
    }
    updateShortcuts();
    Q_EMIT depthChanged(depth());
    // Runs last, after the focus is restored and depthChanged is sent.
    if (entry.onClosed)
        entry.onClosed();
}

void PageStack::back()
{
    if (m_entries.isEmpty())
        return;
    // The top frame at the time of asking is captured. The callback pops only if that same frame
    // is still on top.
    QPointer<QWidget> frame = m_entries.last().frame;
    QPointer<PageStack> self(this);
    leaveThen(frame, [self, frame] {
        // Only the page that was asked: it may have closed by itself meanwhile.
        if (self && frame && !self->m_entries.isEmpty() && self->m_entries.last().frame == frame)
            self->pop();
    });
}

QWidget *PageStack::appBarOf(const QWidget *page) const
{
    // The root has no Entry, so it gets nullptr. A page matches its own frame or any widget inside
    // that frame.
    for (const Entry &entry : m_entries) {
        if (entry.frame && (entry.frame == page || entry.frame->isAncestorOf(page)))
            return entry.frame->findChild<QWidget *>(QStringLiteral("app-bar"),
                                                     Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

QLabel *PageStack::appBarTitleOf(const QWidget *page) const
{
    QWidget *bar = appBarOf(page);
    return bar ? bar->findChild<QLabel *>(QStringLiteral("app-bar-title")) : nullptr;
}

void PageStack::popToRoot()
{
    // Pops one page at a time without asking any LeaveGuard; each onClosed runs in turn.
    while (!m_entries.isEmpty())
        pop();
}

int PageStack::depth() const
{
    // The root counts as one; two pushed pages give 3.
    return 1 + static_cast<int>(m_entries.size());
}

QWidget *PageStack::top() const
{
    return m_stack->currentWidget();
}

void PageStack::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is removed so that Alt with the keypad's Left arrow also counts as the
    // back key.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    // Alt+Left lands here when a field inside took the shortcut but not the key.
    const bool backKey =
        event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && mods == Qt::AltModifier);
    // On the root, Escape and Alt+Left go on to QWidget's own handling.
    if (backKey && !m_entries.isEmpty()) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvid
