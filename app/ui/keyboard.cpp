#include "ui/keyboard.h"

#include "ui/focus.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextDocumentFragment>
#include <QToolButton>
#include <QVariant>

namespace korvid {
namespace {

constexpr char searchProperty[] = "korvidSearchField";
constexpr char groupProperty[] = "korvidArrowKeys";

bool canTakeFocus(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// The arrow keys of one group of controls. Parented to the first member; each member is
// watched (a group made again for a member replaces the old one's watch).
class ArrowGroup : public QObject {
public:
    ArrowGroup(const QList<QWidget *> &members, Qt::Orientations orientations)
        : QObject(members.first())
        , m_orientations(orientations)
    {
        for (QWidget *w : members) {
            if (!w)
                continue;
            // One group per control: an older group lets go of it.
            if (auto *older = w->property(groupProperty).value<QObject *>())
                w->removeEventFilter(older);
            w->setProperty(groupProperty, QVariant::fromValue<QObject *>(this));
            m_members.append(w);
            w->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const qsizetype at = m_members.indexOf(static_cast<QWidget *>(watched));
        if (at < 0)
            return false;
        const bool horizontal = m_orientations & Qt::Horizontal;
        const bool vertical = m_orientations & Qt::Vertical;
        switch (key->key()) {
        case Qt::Key_Left:
            return horizontal && move(at, -1);
        case Qt::Key_Right:
            return horizontal && move(at, +1);
        case Qt::Key_Up:
            return vertical && move(at, -1);
        case Qt::Key_Down:
            return vertical && move(at, +1);
        case Qt::Key_Home:
            return move(-1, +1);
        case Qt::Key_End:
            return move(m_members.size(), -1);
        default:
            return false;
        }
    }

private:
    // Focuses the next member that can take the focus from `from` in direction `step`. The key
    // is used up also at the ends, so that it does not scroll the page instead.
    bool move(qsizetype from, int step)
    {
        for (qsizetype i = from + step; i >= 0 && i < m_members.size(); i += step) {
            QWidget *w = m_members.at(i);
            if (canTakeFocus(w)) {
                w->setFocus(Qt::TabFocusReason);
                ensureShown(w);
                break;
            }
        }
        return true;
    }

    QList<QPointer<QWidget>> m_members;
    Qt::Orientations m_orientations;
};

// Space and Enter press a field's action button; its name follows the action's tooltip.
class ActionButtonKeys : public QObject {
public:
    ActionButtonKeys(QAbstractButton *button, QAction *action)
        : QObject(button)
        , m_button(button)
        , m_action(action)
    {
        button->installEventFilter(this);
        connect(action, &QAction::changed, this, &ActionButtonKeys::rename);
        rename();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_button->click();
                return true;
            }
        }
        return false;
    }

private:
    void rename()
    {
        if (!m_action)
            return;
        QString name = m_action->toolTip();
        if (Qt::mightBeRichText(name)) // an escaped plain tooltip (ui/text.h)
            name = QTextDocumentFragment::fromHtml(name).toPlainText();
        m_button->setAccessibleName(name.isEmpty() ? m_action->text() : name);
    }

    QAbstractButton *m_button;
    QPointer<QAction> m_action;
};

} // namespace

void markSearchField(QLineEdit *field)
{
    if (!field)
        return;
    field->setProperty(searchProperty, true);
    if (field->accessibleName().isEmpty() && !field->placeholderText().isEmpty())
        field->setAccessibleName(field->placeholderText());
    // The buttons Qt shows inside the field (its clear button, an icon added as an action) are
    // for the mouse: the keyboard has the field's own keys. A screen reader still meets them, so
    // they have names, and the icon puts the focus in the field.
    const QList<QToolButton *> buttons = field->findChildren<QToolButton *>();
    for (QToolButton *button : buttons) {
        QAction *action = button->defaultAction();
        if (!action || !button->accessibleName().isEmpty())
            continue;
        if (action->objectName() == QLatin1String("_q_qlineeditclearaction")) {
            button->setAccessibleName(QStringLiteral("Clear the search"));
        } else {
            button->setAccessibleName(QStringLiteral("Search"));
            QObject::connect(action, &QAction::triggered, field, [field] {
                field->setFocus(Qt::MouseFocusReason);
                field->selectAll();
            });
        }
    }
}

QLineEdit *searchFieldOf(const QWidget *page)
{
    if (!page)
        return nullptr;
    const QList<QLineEdit *> fields = page->findChildren<QLineEdit *>();
    for (QLineEdit *field : fields) {
        if (field->property(searchProperty).toBool() && field->isVisible() && field->isEnabled())
            return field;
    }
    return nullptr;
}

void arrowKeys(const QList<QWidget *> &members, Qt::Orientations orientations)
{
    if (members.isEmpty() || !members.first())
        return;
    new ArrowGroup(members, orientations);
}

QAbstractButton *reachableFieldAction(QAction *action)
{
    if (!action)
        return nullptr;
    QAbstractButton *button = nullptr;
    QLineEdit *field = nullptr;
    for (QObject *object : action->associatedObjects()) {
        if (auto *b = qobject_cast<QAbstractButton *>(object))
            button = b;
        else if (auto *f = qobject_cast<QLineEdit *>(object))
            field = f;
    }
    if (!button || !field)
        return nullptr;
    button->setFocusPolicy(Qt::TabFocus);
    if (button->objectName().isEmpty())
        button->setObjectName(action->objectName()); // a handle for tests, as the action's
    QWidget::setTabOrder(field, button);
    if (!button->findChild<ActionButtonKeys *>(QString(), Qt::FindDirectChildrenOnly))
        new ActionButtonKeys(button, action);
    return button;
}

} // namespace korvid
