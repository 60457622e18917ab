/*
 * Checks a screen's keyboard use and its accessibility tree. readingOrder() recurses through
 * visible children: it sorts each parent's children that hold tab stops into rows by their tops,
 * sorts each row by left edge, and collects tab stops depth-first. walkTabChain() compares that
 * expected list with what real Tab presses reach. It records problems instead of failing, so the
 * test decides from TabWalk::problems. accessibilityProblems() recurses through
 * QAccessibleInterface children, skipping invisible subtrees, and prefixes each problem with the
 * path of roles and names. describe() gives the demangled class, object name and visible text used
 * in every message.
 */
#include "keyboard_a11y.h"

#include "ui/focus.h"
#include "ui/list_row.h"
#include "widgets/kpi.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QtTest>
#include <algorithm>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace korvid::test {

namespace {

// The label's text, or the button's, or the accessible name: what the user sees of it.
QString textOf(const QWidget *w)
{
    // Order of preference: a button's text, a label's text, a line edit's placeholder, then the
    // accessible name; an empty text falls through to the next.
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return b->text();
    if (const auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty())
        return l->text();
    if (const auto *e = qobject_cast<const QLineEdit *>(w); e && !e->placeholderText().isEmpty())
        return e->placeholderText();
    return w->accessibleName();
}

bool hasLinks(const QWidget *w)
{
    const auto *label = qobject_cast<const QLabel *>(w);
    // Only labels whose links the keyboard can reach; any other widget, or a label without that
    // flag, gives false.
    return label && (label->textInteractionFlags() & Qt::LinksAccessibleByKeyboard);
}

// Whether the keyboard can reach anything in `child` (it or one of its descendants is a tab
// stop). Children that hold nothing take no part in the reading order: a decoration laid over
// a whole panel (its frame) would otherwise pull the panel's body into the row of its header.
bool holdsTabStops(const QWidget *child)
{
    // A child that is a tab stop itself is enough; otherwise any descendant counts, except
    // separate windows, which are not part of this scope's Tab chain.
    if (isTabStop(child))
        return true;
    const QList<QWidget *> inside = child->findChildren<QWidget *>();
    return std::any_of(inside.cbegin(), inside.cend(),
                       [](const QWidget *w) { return isTabStop(w) && !w->isWindow(); });
}

// Children of `parent` that are shown and hold tab stops, sorted into reading order: rows from
// the top (a child whose top lies above the middle of the first child of the current row
// belongs to that row), each row from the left.
QList<QWidget *> childrenInReadingOrder(const QWidget *parent)
{
    QList<QWidget *> shown;
    for (QObject *child : parent->children()) {
        if (child->isWidgetType() && static_cast<QWidget *>(child)->isVisible() &&
            !static_cast<QWidget *>(child)->isWindow())
            shown.append(static_cast<QWidget *>(child));
    }
    // Dropped before sorting, so a decoration that holds no tab stops cannot be the first of a row
    // and set its height.
    shown.removeIf([](const QWidget *w) { return !holdsTabStops(w); });
    // stable_sort keeps the children's creation order among equal tops.
    std::stable_sort(shown.begin(), shown.end(), [](const QWidget *a, const QWidget *b) {
        return a->geometry().top() < b->geometry().top();
    });
    QList<QWidget *> out;
    qsizetype start = 0;
    while (start < shown.size()) {
        const QRect first = shown.at(start)->geometry();
        // For a first child with top 10 and height 30, the middle is 25: children with tops from
        // 10 to 24 join its row, and a top of 25 starts the next row.
        const int middle = first.top() + first.height() / 2;
        qsizetype end = start + 1;
        // With a height of 0 or 1 the middle equals the top, so top + 1 still lets children at the
        // same top join the row.
        while (end < shown.size() &&
               shown.at(end)->geometry().top() < std::max(middle, first.top() + 1))
            ++end;
        QList<QWidget *> row = shown.mid(start, end - start);
        // Within a row, left to right; equal lefts go top first.
        std::stable_sort(row.begin(), row.end(), [](const QWidget *a, const QWidget *b) {
            const QRect ra = a->geometry(), rb = b->geometry();
            return ra.left() != rb.left() ? ra.left() < rb.left() : ra.top() < rb.top();
        });
        out += row;
        start = end;
    }
    return out;
}

void collect(QWidget *w, QList<QWidget *> &out)
{
    if (isTabStop(w))
        out.append(w);
    // Depth-first: all tab stops of one container come before those of its next sibling, so a
    // side-by-side column is read whole.
    for (QWidget *child : childrenInReadingOrder(w))
        collect(child, out);
}

// Whether the widget can be seen at all: some of it lies inside every scroll area and parent
// around it.
bool inSight(const QWidget *w)
{
    // Empty when clipped away by a scroll area or a parent, or when hidden.
    return !w->visibleRegion().isEmpty();
}

QString demangled(const std::type_info &type)
{
    int status = 0;
    // __cxa_demangle allocates with malloc, so std::free releases it; when demangling fails, the
    // mangled name is shown instead.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
}

QString roleName(QAccessible::Role role)
{
    const QMetaEnum roles = QMetaEnum::fromType<QAccessible::Role>();
    const char *key = roles.valueToKey(role);
    // A role that the enum cannot name is shown by its number.
    return key ? QString::fromLatin1(key) : QString::number(int(role));
}

bool interactiveRole(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
        return true;
    default:
        return false;
    }
}

QString nodeLabel(QAccessibleInterface *iface)
{
    QString label = roleName(iface->role());
    const QString name = iface->text(QAccessible::Name);
    // Names are cut to 40 characters; the object name is used only when there is no accessible
    // name.
    if (!name.isEmpty())
        label += QStringLiteral(" \"") + name.left(40) + u'"';
    else if (QObject *o = iface->object(); o && !o->objectName().isEmpty())
        label += QStringLiteral(" #") + o->objectName();
    return label;
}

void checkNode(QAccessibleInterface *iface, const QString &path, QStringList &problems)
{
    // Returning before the recursion below skips a whole invisible or invalid subtree.
    if (!iface || !iface->isValid())
        return;
    const QAccessible::State state = iface->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = iface->role();
    const QString name = iface->text(QAccessible::Name).trimmed();
    const QString description = iface->text(QAccessible::Description).trimmed();
    const QString here =
        path.isEmpty() ? nodeLabel(iface) : path + QStringLiteral(" > ") + nodeLabel(iface);
    QWidget *widget = qobject_cast<QWidget *>(iface->object());
    const QString what = widget ? describe(widget) : nodeLabel(iface);
    auto problem = [&](const QString &text) {
        problems.append(here + QStringLiteral(": ") + text);
    };

    // Any exposed action, such as press or toggle, makes the node usable whatever its role.
    const bool pressable =
        iface->actionInterface() && !iface->actionInterface()->actionNames().isEmpty();
    // A focusable, enabled node counts too, except Client and Grouping, which are containers that
    // can take the focus without being controls.
    const bool interactive = (interactiveRole(role) && !state.disabled) || pressable ||
                             (state.focusable && !state.disabled && role != QAccessible::Client &&
                              role != QAccessible::Grouping);
    if (interactive && name.isEmpty())
        problem(what + QStringLiteral(" can be used but has no name"));

    switch (role) {
    case QAccessible::Chart:
        if (name.isEmpty() || description.isEmpty())
            problem(what +
                    QStringLiteral(" is a chart without a name or a description of its points"));
        break;
    case QAccessible::ProgressBar:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::Indicator: {
        QAccessibleValueInterface *value = iface->valueInterface();
        if (!value || !value->currentValue().isValid() || !value->maximumValue().isValid())
            problem(what + QStringLiteral(" shows a value but does not give it and its maximum"));
        break;
    }
    case QAccessible::Clock:
        if (iface->text(QAccessible::Value).trimmed().isEmpty())
            problem(what + QStringLiteral(" is a clock that does not give its value"));
        break;
    case QAccessible::StaticText:
    case QAccessible::Animation:
    case QAccessible::Notification:
    case QAccessible::Dialog:
        // Qt's labels say their text (an empty one says nothing and shows nothing).
        if (name.isEmpty() && !qobject_cast<QLabel *>(widget))
            problem(what + QStringLiteral(" shows something but has no name"));
        break;
    case QAccessible::Client:
        // A leaf of the program's own that Qt only knows as an area: painted, yet silent.
        if (widget && iface->childCount() == 0 && name.isEmpty() && description.isEmpty() &&
            demangled(typeid(*widget)).startsWith(QStringLiteral("korvid::")) &&
            widget->width() > 2 && widget->height() > 2)
            problem(what + QStringLiteral(" paints something that a screen reader cannot read"));
        break;
    default:
        break;
    }

    const int count = iface->childCount();
    // Each child gets this node's path as its prefix, e.g. "Window \"Home\" > Grouping #nav >
    // Button".
    for (int n = 0; n < count; ++n)
        checkNode(iface->child(n), here, problems);
}

} // namespace

QString describe(const QWidget *widget)
{
    // "(nothing)" also appears in messages when there is no focus widget or a QPointer has gone
    // null.
    if (!widget)
        return QStringLiteral("(nothing)");
    // The real class (Qt knows only those with Q_OBJECT).
    QString out = demangled(typeid(*widget));
    if (!widget->objectName().isEmpty())
        out += QStringLiteral(" #") + widget->objectName();
    // simplified() collapses line breaks and runs of spaces before the text is cut to 48
    // characters.
    const QString text = textOf(widget).simplified();
    if (!text.isEmpty())
        out += QStringLiteral(" \"") + text.left(48) + u'"';
    return out;
}

bool isTabStop(const QWidget *widget)
{
    // A widget with a focus proxy is not a stop itself: Tab lands on the proxy.
    return widget && widget->isVisible() && widget->isEnabled() &&
           (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy();
}

bool isInteractive(const QWidget *widget)
{
    if (!widget || !widget->isVisible() || !widget->isEnabled())
        return false;
    // A ListRow or KpiCard answers by its own clickable flag, checked first so that no later rule
    // decides for it.
    if (const auto *row = qobject_cast<const ListRow *>(widget))
        return row->isClickable();
    if (const auto *card = qobject_cast<const KpiCard *>(widget))
        return card->clickable();
    // Scroll bars are for the mouse: the keyboard scrolls with the focus and Page Up/Down.
    if (qobject_cast<const QScrollBar *>(widget))
        return false;
    // A QTextEdit counts only when editable; a read-only one is display text. A QPlainTextEdit
    // counts whether or not it is read-only.
    return qobject_cast<const QAbstractButton *>(widget) ||
           qobject_cast<const QComboBox *>(widget) || qobject_cast<const QLineEdit *>(widget) ||
           qobject_cast<const QPlainTextEdit *>(widget) ||
           (qobject_cast<const QTextEdit *>(widget) &&
            !static_cast<const QTextEdit *>(widget)->isReadOnly()) ||
           qobject_cast<const QAbstractSlider *>(widget) ||
           qobject_cast<const QAbstractSpinBox *>(widget) ||
           qobject_cast<const QTabBar *>(widget) || hasLinks(widget);
}

bool showsFocus(const QWidget *widget)
{
    if (!widget || !widget->hasFocus())
        return false;
    // PaintedButton and KpiCard report whether they paint their own ring.
    if (const auto *painted = qobject_cast<const PaintedButton *>(widget))
        return painted->showsFocusRing();
    if (const auto *card = qobject_cast<const KpiCard *>(widget))
        return card->showsFocusRing();
    // Fields, drop-downs, lists and tab bars show their focus in their own drawing.
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QComboBox *>(widget) ||
        qobject_cast<const QAbstractScrollArea *>(widget) ||
        qobject_cast<const QAbstractSpinBox *>(widget) || qobject_cast<const QTabBar *>(widget))
        return true;
    // Qt's buttons and links: the ring that follows them (ui/focus.h).
    const QList<QFocusFrame *> rings = widget->window()->findChildren<QFocusFrame *>();
    for (const QFocusFrame *ring : rings) {
        if (ring->widget() == widget && ring->isVisible())
            return true;
    }
    return false;
}

QList<QWidget *> readingOrder(QWidget *scope)
{
    QList<QWidget *> out;
    // A null or hidden scope gives an empty list.
    if (scope && scope->isVisible())
        collect(scope, out);
    return out;
}

QString TabWalk::report() const
{
    auto list = [](const QList<QPointer<QWidget>> &widgets) {
        QStringList lines;
        for (qsizetype n = 0; n < widgets.size(); ++n)
            lines << QStringLiteral("  %1. %2").arg(n + 1).arg(describe(widgets.at(n)));
        return lines.join(u'\n');
    };
    return problems.join(u'\n') + QStringLiteral("\nTab reached:\n") + list(chain) +
           QStringLiteral("\nin reading order:\n") + list(expected);
}

TabWalk walkTabChain(QWidget *scope, int maxSteps)
{
    TabWalk walk;
    if (!scope)
        return walk;
    // Taken before any key press, so focus changes cannot change what is expected.
    const QList<QWidget *> expected = readingOrder(scope);
    for (QWidget *w : expected)
        walk.expected.append(w);

    // What the mouse can use must be reachable by Tab.
    const QList<QWidget *> all = scope->findChildren<QWidget *>();
    for (QWidget *w : all) {
        if (!isInteractive(w) || isTabStop(w))
            continue;
        // A widget whose proxy is a tab stop is reachable through it.
        if (w->focusProxy() && isTabStop(w->focusProxy()))
            continue;
        // A text field's own buttons (Qt's clear button): the field's keys do what they do.
        if (qobject_cast<QLineEdit *>(w->parentWidget()) && isTabStop(w->parentWidget()))
            continue;
        walk.problems << describe(w) + QStringLiteral(" can be used with the mouse only");
    }
    if (expected.isEmpty())
        return walk;

    // From the first control, as Tab would arrive there.
    QWidget *first = expected.first();
    QTest::keyClick(first->window(), Qt::Key_Shift);
    if (first->hasFocus())
        first->clearFocus(); // so that it gets the focus anew, by "Tab"
    first->setFocus(Qt::TabFocusReason);
    // setFocus can fail, for example in an inactive window, so the focus and active window are
    // reported and the walk stops.
    if (QApplication::focusWidget() != first) {
        walk.problems << QStringLiteral("the first control, %1, does not take the focus (the "
                                        "focus is on %2, the active window is %3)")
                             .arg(describe(first), describe(QApplication::focusWidget()),
                                  describe(QApplication::activeWindow()));
        return walk;
    }
    auto arrived = [&](QWidget *w) {
        walk.chain.append(w);
        if (!showsFocus(w))
            walk.problems << describe(w) + QStringLiteral(" has the focus but shows no focus ring");
        if (!inSight(w))
            walk.problems << describe(w) + QStringLiteral(" has the focus out of sight");
    };
    arrived(first);
    int sameLabel = 0;
    for (int step = 0; step < maxSteps; ++step) {
        QWidget *before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        if (!now) {
            walk.problems << QStringLiteral("Tab from %1 lost the focus").arg(describe(before));
            break;
        }
        if (now == before) {
            // Tab moves between the links of one label.
            if (hasLinks(now) && ++sameLabel < 20)
                continue;
            walk.problems << QStringLiteral("Tab does not leave %1").arg(describe(now));
            break;
        }
        sameLabel = 0;
        // Leaving the scope is the normal end of the walk.
        if (now != scope && !scope->isAncestorOf(now))
            break; // out of the scope: the walk is done
        if (now == first)
            break; // round again
        // A widget met a second time without first passing the first control means Tab loops
        // inside the scope.
        if (walk.chain.contains(now)) {
            walk.problems << QStringLiteral("Tab reaches %1 twice").arg(describe(now));
            break;
        }
        arrived(now);
    }

    // Radio buttons of one group: Tab stops at one of them, the arrow keys move within.
    auto reachedThroughGroup = [&walk](const QWidget *w) {
        // A grouped radio button counts as reached when a reached auto-exclusive button shares its
        // parent.
        const auto *button = qobject_cast<const QAbstractButton *>(w);
        if (!button || !button->autoExclusive() || !button->parentWidget())
            return false;
        return std::any_of(walk.chain.cbegin(), walk.chain.cend(),
                           [button](const QPointer<QWidget> &reached) {
                               const auto *other = qobject_cast<QAbstractButton *>(reached.data());
                               return other && other->autoExclusive() &&
                                      other->parentWidget() == button->parentWidget();
                           });
    };
    for (QWidget *w : expected) {
        if (!walk.chain.contains(w) && !reachedThroughGroup(w))
            walk.problems << describe(w) + QStringLiteral(" is never reached by Tab");
    }
    // The chain is split into the expected stops it reached and extras that are reported.
    QList<QWidget *> reachedExpected;
    for (const QPointer<QWidget> &w : std::as_const(walk.chain)) {
        if (!expected.contains(w.data()))
            walk.problems << describe(w) +
                                 QStringLiteral(" is reached but is not a control in view");
        else
            reachedExpected.append(w);
    }
    // The order of what was reached, against reading order.
    QList<QWidget *> inOrder;
    // inOrder holds the reached stops re-sorted into reading order: with expected A, B, C and
    // reached C, A, it is A, C, and n = 0 compares C with A and reports "Tab goes to C where
    // reading order has A".
    for (QWidget *w : expected) {
        if (reachedExpected.contains(w))
            inOrder.append(w);
    }
    for (qsizetype n = 0; n < inOrder.size(); ++n) {
        if (inOrder.at(n) != reachedExpected.at(n)) {
            walk.problems << QStringLiteral("Tab goes to %1 where reading order has %2")
                                 .arg(describe(reachedExpected.at(n)), describe(inOrder.at(n)));
            // Only the first divergence is reported; later ones follow from it.
            break;
        }
    }
    return walk;
}

QStringList accessibilityProblems(QAccessibleInterface *root)
{
    QStringList problems;
    // The root gets an empty path, so its own label starts every line.
    checkNode(root, {}, problems);
    return problems;
}

QStringList accessibilityProblems(QWidget *root)
{
    // When Qt gives no interface, checkNode returns at once and the list stays empty.
    return accessibilityProblems(QAccessible::queryAccessibleInterface(root));
}

QAccessibleInterface *accessibleOf(QWidget *root, const QString &objectName)
{
    // findChild searches all descendants and returns the first match; a null root or no match
    // gives nullptr.
    QWidget *w = root ? root->findChild<QWidget *>(objectName) : nullptr;
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

} // namespace korvid::test
