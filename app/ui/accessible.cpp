#include "ui/accessible.h"

#include "ui/focus.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace korvid {
namespace {

constexpr char roleProperty[] = "korvidAccessibleRole";
constexpr char choiceProperty[] = "korvidAccessibleChoice";

// A button as assistive technology sees it: named by its text unless it has a name of its own,
// pressed through its one action as a click would press it.
template <typename Button> class PressableAccessible : public QAccessibleWidget {
public:
    PressableAccessible(Button *button, QAccessible::Role role)
        : QAccessibleWidget(button, role)
    {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->text();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override
    {
        return button()->isEnabled() ? QStringList{pressAction()} : QStringList{};
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && button()->isEnabled())
            button()->click();
    }

protected:
    Button *button() const { return static_cast<Button *>(widget()); }
};

// A checkable button of a row of choices (setAccessibleChoice).
class ChoiceButtonAccessible : public PressableAccessible<QAbstractButton> {
public:
    explicit ChoiceButtonAccessible(QAbstractButton *button)
        : PressableAccessible(button, QAccessible::RadioButton)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
};

// A painted figure as assistive technology sees it: everything from its accessibleFacts().
// The figure is looked up on every call: while its widget is being destroyed (when Qt still
// reports it) the mix-in is already gone and the defaults answer.
class FigureAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit FigureAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::StaticText)
    {
    }

    QAccessible::Role role() const override { return facts().role; }

    QString text(QAccessible::Text t) const override
    {
        const AccessibleFacts facts = this->facts();
        switch (t) {
        case QAccessible::Name:
            return facts.name.isEmpty() ? widget()->accessibleName() : facts.name;
        case QAccessible::Description:
            return facts.description.isEmpty() ? widget()->accessibleDescription()
                                               : facts.description;
        case QAccessible::Value:
            return facts.value;
        default:
            return QAccessibleWidget::text(t);
        }
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface && facts().current)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QStringList actionNames() const override
    {
        if (facts().pressable && widget()->isEnabled())
            return {pressAction()};
        return {};
    }

    void doAction(const QString &actionName) override
    {
        AccessibleFigure *f = figure();
        if (f && actionName == pressAction() && f->accessibleFacts().pressable &&
            widget()->isEnabled())
            f->accessiblePress();
    }

    // ---- value interface ----
    QVariant currentValue() const override
    {
        const auto current = facts().current;
        return current ? QVariant(*current) : QVariant();
    }
    void setCurrentValue(const QVariant &) override {} // read only
    QVariant maximumValue() const override { return facts().maximum; }
    QVariant minimumValue() const override { return facts().minimum; }
    QVariant minimumStepSize() const override { return 0; }

private:
    AccessibleFigure *figure() const { return dynamic_cast<AccessibleFigure *>(object()); }
    AccessibleFacts facts() const
    {
        if (const AccessibleFigure *f = figure())
            return f->accessibleFacts();
        AccessibleFacts gone;
        gone.role = QAccessible::Client;
        return gone;
    }
};

// A button that paints itself (ui/focus.h): a button, or a radio button when it is one of a
// row of choices; named by its accessible name or its text; pressed by the "press" action.
class PaintedButtonAccessible : public PressableAccessible<PaintedButton> {
public:
    explicit PaintedButtonAccessible(PaintedButton *button)
        : PressableAccessible(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        const QVariant role = widget()->property(roleProperty);
        if (role.isValid())
            return static_cast<QAccessible::Role>(role.toInt());
        return button()->isChoice() ? QAccessible::RadioButton : QAccessible::Button;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->isChoice()) {
            s.checkable = true;
            s.checked = button()->isChosen();
        }
        return s;
    }
};

QAccessibleInterface *korvidAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("korvid::PaintedButton"))
        return new PaintedButtonAccessible(static_cast<PaintedButton *>(widget));
    if (dynamic_cast<AccessibleFigure *>(object))
        return new FigureAccessible(widget);
    if (object->property(choiceProperty).toBool()) {
        if (auto *button = qobject_cast<QAbstractButton *>(object))
            return new ChoiceButtonAccessible(button);
    }
    // A painted button with a role of its own gets it at its own class (above).
    const QVariant role = object->property(roleProperty);
    if (role.isValid() && !qobject_cast<PaintedButton *>(object))
        return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
    return nullptr;
}

} // namespace

void installAccessibleFactory()
{
    // Qt asks the factory installed last first. Installed once the application exists (it is
    // called from widgets' constructors and Brand::apply), it comes after Qt's own, which knows
    // every widget without a class of its own (no Q_OBJECT) as a blank "QWidget".
    static const bool installed = [] {
        QAccessible::installFactory(korvidAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

void setAccessibleRole(QWidget *widget, QAccessible::Role role)
{
    installAccessibleFactory();
    widget->setProperty(roleProperty, int(role));
}

void setAccessibleChoice(QAbstractButton *button)
{
    installAccessibleFactory();
    button->setProperty(choiceProperty, true);
}

AccessibleFigure::AccessibleFigure()
{
    installAccessibleFactory();
}

AccessibleFigure::~AccessibleFigure() = default;

void accessibleChanged(QWidget *widget)
{
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent name(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent description(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    if (auto *figure = dynamic_cast<AccessibleFigure *>(widget)) {
        if (const auto current = figure->accessibleFacts().current) {
            QAccessibleValueChangeEvent value(widget, *current);
            QAccessible::updateAccessibility(&value);
        }
    }
}

void announce(QWidget *widget)
{
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent name(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent alert(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

} // namespace korvid
