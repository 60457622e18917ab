#include "focus.h"

#include "brand.h"
#include "ui/accessible.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariant>
#include <utility>

namespace korvid {
namespace {

constexpr char heldProperty[] = "korvidHeldFocus";
constexpr char loadingProperty[] = "korvidLoading";
constexpr qreal ringWidth = 2;
constexpr qreal ringRadius = Brand::buttonRadius + 2;

// The ring around Qt's own controls: a frame that follows the control (Qt's QFocusFrame keeps
// it on the control's geometry, in the control's parent), drawn in the margin around it.
class FocusRing : public QFocusFrame {
public:
    explicit FocusRing(QWidget *parent)
        : QFocusFrame(parent)
    {
        setObjectName(QStringLiteral("focus-ring"));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleRole(this, QAccessible::Graphic); // decoration: nothing to read out
    }

    void follow(QWidget *widget)
    {
        setWidget(widget);
        unmask();
    }

protected:
    // Qt masks a focus frame to the square band between its edge and the control's rectangle,
    // which cuts the rounded corners out of this ring; it is see-through and lets the mouse
    // through, so it needs no mask. Qt sets the mask again whenever it places the frame.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool handled = QFocusFrame::eventFilter(watched, event);
        unmask();
        return handled;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Brand::color(Brand::focusRing), ringWidth));
        p.setBrush(Qt::NoBrush);
        const qreal inset = ringWidth / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), ringRadius,
                          ringRadius);
    }

private:
    void unmask()
    {
        if (!mask().isEmpty())
            clearMask();
    }
};

// Whether Qt's own drawing of `widget` shows no focus of its own, so the ring must: buttons
// that are not painted by the program, and labels with links. Text fields and drop-downs
// have their focus border; painted controls draw their own ring.
bool takesRing(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return !qobject_cast<const PaintedButton *>(button);
    return qobject_cast<const QLabel *>(widget) != nullptr;
}

// Enter and Return press a focused Qt push button as Space does: Qt lets them press only a
// dialog's default button. Held down, they press it once. The program's painted buttons answer
// these keys themselves.
bool pressesPushButton(QObject *watched, const QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    if (event->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier))
        return false;
    auto *button = qobject_cast<QPushButton *>(watched);
    if (!button || !button->hasFocus() || !button->isEnabled() || button->menu())
        return false;
    if (!event->isAutoRepeat())
        button->click();
    return true;
}

// Remembers whether the user's latest input came from the keyboard or a pointer, and which
// widget last got the focus from the keyboard.
class InputWatcher : public QObject {
public:
    bool keyboardLast = false;
    QPointer<QWidget> keyboardFocused;
    bool ringInstalled = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (watched->isWidgetType())
                focusIn(static_cast<QWidget *>(watched), static_cast<QFocusEvent *>(event));
            break;
        case QEvent::KeyPress:
            keyboardLast = true;
            if (pressesPushButton(watched, static_cast<QKeyEvent *>(event)))
                return true;
            break;
        case QEvent::ShortcutOverride:
            keyboardLast = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            // A press takes the ring away from the focused control (it is the mouse's now).
            keyboardLast = false;
            keyboardFocused = nullptr;
            if (m_ring)
                m_ring->setWidget(nullptr);
            break;
        case QEvent::Wheel:
            keyboardLast = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void focusIn(QWidget *widget, const QFocusEvent *event)
    {
        const bool keyboard =
            windowSwitch(event) ? keyboardFocused == widget : focusFromKeyboard(event);
        keyboardFocused = keyboard ? widget : nullptr;
        if (!ringInstalled)
            return;
        if (keyboard && takesRing(widget) && !widget->isWindow()) {
            if (!m_ring)
                m_ring = new FocusRing(widget->window());
            m_ring->follow(widget);
        } else if (m_ring) {
            m_ring->setWidget(nullptr);
        }
    }

    QPointer<FocusRing> m_ring;
};

InputWatcher *watcher()
{
    static InputWatcher *instance = [] {
        auto *w = new InputWatcher;
        if (auto *app = QCoreApplication::instance()) {
            w->setParent(app);
            app->installEventFilter(w);
        }
        return w;
    }();
    return instance;
}

// Watching from the start, so the very first key press of the session counts.
void startWatching()
{
    watcher();
}
Q_COREAPP_STARTUP_FUNCTION(startWatching)

} // namespace

bool focusFromKeyboard(const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    const bool keyboardReason = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                reason == Qt::ShortcutFocusReason ||
                                reason == Qt::OtherFocusReason; // moved by code after a key

    return keyboardReason && watcher()->keyboardLast;
}

bool windowSwitch(const QFocusEvent *event)
{
    return event->reason() == Qt::ActiveWindowFocusReason;
}

bool hasKeyboardFocus(const QWidget *widget)
{
    return widget && widget->hasFocus() && watcher()->keyboardFocused == widget;
}

void installFocusRing(QApplication &)
{
    watcher()->ringInstalled = true;
}

// ---- keeping the focus across a rebuild ---------------------------------------------------

namespace {

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
           !w->focusProxy();
}

QString segmentName(const QObject *object)
{
    return object->objectName().isEmpty() ? QString::fromLatin1(object->metaObject()->className())
                                          : object->objectName();
}

// The widget children of `parent` that count for a path: not explicitly hidden (content that
// is being replaced is hidden before it goes).
QList<QWidget *> pathChildren(const QWidget *parent, const QString &name)
{
    QList<QWidget *> out;
    for (QObject *child : parent->children()) {
        if (!child->isWidgetType())
            continue;
        auto *w = static_cast<QWidget *>(child);
        if (!w->isHidden() && segmentName(w) == name)
            out.append(w);
    }
    return out;
}

bool loadingInside(const QWidget *root)
{
    if (root->property(loadingProperty).toBool())
        return true;
    const QList<QWidget *> all = root->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        if (w->property(loadingProperty).toBool() && w->isVisible())
            return true;
    }
    return false;
}

} // namespace

bool focusInside(const QWidget *container)
{
    const QWidget *focus = QApplication::focusWidget();
    return container && focus && (focus == container || container->isAncestorOf(focus));
}

QString focusPath(const QWidget *root, const QWidget *widget)
{
    QStringList segments;
    for (const QWidget *w = widget; w && w != root; w = w->parentWidget()) {
        const QWidget *parent = w->parentWidget();
        if (!parent)
            return {};
        const QString name = segmentName(w);
        const qsizetype index = pathChildren(parent, name).indexOf(const_cast<QWidget *>(w));
        segments.prepend(name + u'#' + QString::number(std::max<qsizetype>(0, index)));
    }
    return segments.join(u'/');
}

QWidget *widgetAtPath(QWidget *root, const QString &path)
{
    if (!root || path.isEmpty())
        return nullptr;
    QWidget *w = root;
    for (const QString &segment : path.split(u'/')) {
        const qsizetype hash = segment.lastIndexOf(u'#');
        if (hash < 0)
            return nullptr;
        const QList<QWidget *> candidates = pathChildren(w, segment.left(hash));
        const int index = segment.mid(hash + 1).toInt();
        if (index < 0 || index >= candidates.size())
            return nullptr;
        w = candidates.at(index);
    }
    return w;
}

QWidget *firstFocusable(QWidget *root)
{
    if (!root)
        return nullptr;
    // The focus chain is one ring per window; the first widget of `root` met going round it
    // from `root` is the first Tab reaches.
    for (QWidget *w = root->nextInFocusChain(); w && w != root; w = w->nextInFocusChain()) {
        if (root->isAncestorOf(w) && canTakeFocus(w))
            return w;
    }
    return nullptr;
}

namespace {

bool tabStop(const QWidget *w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !w->isWindow();
}

// The tab stops of `root` and below, depth first in the order of the children.
void tabStopsInTree(QWidget *root, QList<QWidget *> &out)
{
    if (tabStop(root))
        out.append(root);
    for (QObject *child : root->children()) {
        if (child->isWidgetType() && !static_cast<QWidget *>(child)->isWindow())
            tabStopsInTree(static_cast<QWidget *>(child), out);
    }
}

// The last tab stop before `widget` in its window, in the order of the children.
QWidget *tabStopBefore(QWidget *widget)
{
    for (QWidget *w = widget; w && !w->isWindow(); w = w->parentWidget()) {
        const QObjectList siblings = w->parentWidget()->children();
        for (qsizetype n = siblings.indexOf(w) - 1; n >= 0; --n) {
            if (!siblings.at(n)->isWidgetType())
                continue;
            auto *sibling = static_cast<QWidget *>(siblings.at(n));
            if (sibling->isWindow())
                continue;
            QList<QWidget *> stops;
            tabStopsInTree(sibling, stops);
            if (!stops.isEmpty())
                return stops.last();
        }
        if (tabStop(w->parentWidget()))
            return w->parentWidget();
    }
    return nullptr;
}

} // namespace

void placeInTabOrder(QWidget *container)
{
    if (!container || container->isWindow())
        return;
    QList<QWidget *> stops;
    tabStopsInTree(container, stops);
    if (stops.isEmpty())
        return;
    QWidget *previous = tabStopBefore(container);
    for (QWidget *stop : std::as_const(stops)) {
        if (previous)
            QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

void holdFocus(QWidget *holder, const QString &path)
{
    if (!holder)
        return;
    holder->setProperty(heldProperty, path.isNull() ? QStringLiteral("") : path);
    holder->setFocus(Qt::OtherFocusReason);
}

void settleFocus(QWidget *changed)
{
    QWidget *holder = QApplication::focusWidget();
    if (!holder || !changed)
        return;
    const QVariant held = holder->property(heldProperty);
    if (!held.isValid() || (holder != changed && !holder->isAncestorOf(changed)))
        return;
    QWidget *target = widgetAtPath(holder, held.toString());
    if (!canTakeFocus(target)) {
        if (loadingInside(holder))
            return; // the content is still on its way
        target = firstFocusable(holder);
    }
    if (!target) {
        // Nothing to operate: a page that is only read. Its scroll area takes the focus, so
        // that the arrows and Page Up/Down scroll it; else the holder keeps it.
        const QList<QAbstractScrollArea *> areas = holder->findChildren<QAbstractScrollArea *>();
        for (QAbstractScrollArea *area : areas) {
            if (area->isVisible()) {
                target = area;
                break;
            }
        }
    }
    if (!target)
        return;
    holder->setProperty(heldProperty, QVariant());
    target->setFocus(Qt::OtherFocusReason);
    ensureShown(target);
}

void ensureShown(QWidget *widget)
{
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            if (area->widget() && area->widget()->isAncestorOf(widget))
                area->ensureWidgetVisible(widget);
            return;
        }
        if (w->isWindow())
            return;
    }
}

} // namespace korvid

namespace korvid {

void PaintedButton::setChosen(bool chosen)
{
    const bool changed = !m_choice || chosen != m_chosen;
    m_choice = true;
    m_chosen = chosen;
    if (changed && QAccessible::isActive()) {
        QAccessible::State state;
        state.checked = true;
        QAccessibleStateChangeEvent event(this, state);
        QAccessible::updateAccessibility(&event);
    }
    update();
}

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaintedButton::mousePressEvent(QMouseEvent *event)
{
    // Pressed with the mouse: the focus it has is the mouse's now, without a ring.
    if (std::exchange(m_keyboardFocus, false))
        update();
    QAbstractButton::mousePressEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent *event)
{
    if (!windowSwitch(event))
        m_keyboardFocus = focusFromKeyboard(event);
    update();
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent *event)
{
    if (!windowSwitch(event))
        m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace korvid
