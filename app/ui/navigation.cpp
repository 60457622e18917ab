#include "navigation.h"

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
    QObject::connect(back, &QToolButton::clicked, stack, &PageStack::pop);
    // The title may come from the service (a test's name): plain text.
    auto *label = textLabel(title, Brand::Type::appBarTitle, Brand::navy, bar, Wrap::No);
    label->setObjectName(QStringLiteral("app-bar-title"));
    row->addWidget(back);
    row->addWidget(label, 1);
    return bar;
}

} // namespace

PageStack::PageStack(QWidget *root, QWidget *parent)
    : QWidget(parent)
    , m_root(root)
    , m_stack(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("page-stack"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    m_stack->addWidget(root);
    // Alt+Left anywhere in the window, while there is a page to close (so that it does not
    // take the key from anything else on a root page).
    m_back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this);
    m_back->setContext(Qt::WindowShortcut);
    connect(m_back, &QShortcut::activated, this, &PageStack::pop);
    auto *find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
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
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(w))
            return stack;
    }
    return nullptr;
}

void PageStack::push(QWidget *page, const QString &title, std::function<void()> onClosed)
{
    Entry entry{nullptr, std::move(onClosed), nullptr, {}};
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
    page->setParent(frame);
    layout->addWidget(page, 1);
    entry.frame = frame;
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
    Entry entry = m_entries.takeLast();
    const bool hadFocus = focusInside(this);
    if (hadFocus)
        holdFocus(this, {});
    if (entry.frame) {
        m_stack->removeWidget(entry.frame);
        entry.frame->hide();
        entry.frame->deleteLater();
    }
    QWidget *below = m_stack->currentWidget();
    if (hadFocus && below) {
        QWidget *back = entry.returnTo;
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
    if (entry.onClosed)
        entry.onClosed();
}

void PageStack::popToRoot()
{
    while (!m_entries.isEmpty())
        pop();
}

int PageStack::depth() const
{
    return 1 + static_cast<int>(m_entries.size());
}

QWidget *PageStack::top() const
{
    return m_stack->currentWidget();
}

void PageStack::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && !m_entries.isEmpty()) {
        pop();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace korvid
