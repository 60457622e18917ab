/*
 * Builds the rows of a list: a painted button holding an optional leading part (icon, badge,
 * avatar or colour bar), a title and a subtitle as ElidedLabels of up to two lines, and trailing
 * parts ending in an optional chevron, all in one horizontal layout. Painting draws only the hover
 * or pressed fill and the focus ring, clipped to a surrounding Card. The first row constructed
 * installs an accessibility factory, so every ListRow is read through RowAccessible. That face
 * takes its role from isChoice and isClickable, and its description from the spoken text of the
 * trailing parts. A row that is not clickable passes mouse presses up to its parent and takes no
 * focus.
 */
#include "ui/list_row.h"

#include "ui/accessible.h"
#include "ui/blocks.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace korvid {

namespace {

// Applied by applyPadding as minimum heights; wrapping texts can still make a row taller.
constexpr int minHeight = 56;
constexpr int denseMinHeight = 48;
// The opacity of the effect that changeEvent puts on a disabled row.
constexpr qreal disabledOpacity = 0.5;
// The focus ring's pen width; paintEvent also insets the ring by half of it.
constexpr qreal focusRingWidth = 2;

// What a shown, non-interactive part of the row says: its own name, or else what its parts
// say. Controls (a "Join" button) are left out: they are reached and read on their own.
void collectSpoken(QAccessibleInterface *face, QStringList &out)
{
    // An invisible or focusable part is skipped with everything inside it. A named part ends the
    // descent, so its children are not read a second time.
    if (!face || face->state().invisible || face->state().focusable)
        return;
    const QString name = face->text(QAccessible::Name).trimmed();
    if (!name.isEmpty()) {
        out << name;
        return;
    }
    for (int n = 0; n < face->childCount(); ++n)
        collectSpoken(face->child(n), out);
}

// Hidden widgets add nothing, nested layouts are walked in turn, and spacers have neither a widget
// nor a layout, so they are passed over.
void collectSpoken(const QLayout *layout, QStringList &out)
{
    for (int n = 0; n < layout->count(); ++n) {
        QLayoutItem *item = layout->itemAt(n);
        if (QWidget *part = item->widget(); part && !part->isHidden())
            collectSpoken(QAccessible::queryAccessibleInterface(part), out);
        else if (const QLayout *inner = item->layout())
            collectSpoken(inner, out);
    }
}

// The accessible face of a row: a button while it can be clicked, a list item otherwise. Its
// description, unless one is set, is what the row's trailing parts show (a state pill, a score,
// a due time), so that the row is heard with its state.
class RowAccessible : public QAccessibleWidget {
public:
    // Built with the Button role, but role() decides the role on every query.
    explicit RowAccessible(ListRow *row)
        : QAccessibleWidget(row, QAccessible::Button)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // Only the description is replaced, and only while none is set on the row. For example,
        // trailing parts named "Live" and "3" give "Live, 3".
        if (t != QAccessible::Description || !row()->accessibleDescription().isEmpty())
            return QAccessibleWidget::text(t);
        return row()->trailingText();
    }

    QAccessible::Role role() const override
    {
        // A choice row is a radio button even when it is also clickable.
        if (row()->isChoice())
            return QAccessible::RadioButton; // one of a row of choices (setChosen)
        return row()->isClickable() ? QAccessible::Button : QAccessible::ListItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (row()->isChoice()) {
            s.checkable = true;
            s.checked = row()->isChosen();
        }
        return s;
    }
    QStringList actionNames() const override
    {
        // The press action is offered only while the row is clickable and enabled. doAction checks
        // both again, because they can change between listing the action and invoking it.
        return row()->isClickable() && row()->isEnabled() ? QStringList{pressAction()}
                                                          : QStringList{};
    }
    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction() && row()->isClickable() && row()->isEnabled())
            row()->click();
    }

private:
    ListRow *row() const { return static_cast<ListRow *>(widget()); }
};

// Qt calls this factory for each object with its class name. Returning nullptr leaves every other
// class to the other factories, and the name must match the namespaced meta-object name exactly.
QAccessibleInterface *rowAccessible(const QString &className, QObject *object)
{
    if (className == QLatin1String("korvid::ListRow") && object && object->isWidgetType())
        return new RowAccessible(static_cast<ListRow *>(object));
    return nullptr;
}

// The vertical colour bar of a calendar-like row.
class Bar : public QWidget {
public:
    Bar(QRgb color, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(ListRow::barWidth, ListRow::barHeight);
        // Clicks on the bar reach the row beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleRole(this, QAccessible::Graphic);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(m_color));
        p.drawRoundedRect(QRectF(rect()), ListRow::barRadius, ListRow::barRadius);
    }

private:
    QRgb m_color;
};

// The nearest Card around `widget`, if any.
const Card *cardAround(const QWidget *widget)
{
    // The walk stops at the first window, so a Card outside the row's own window is never used for
    // clipping.
    for (const QWidget *w = widget->parentWidget(); w; w = w->parentWidget()) {
        if (const auto *card = qobject_cast<const Card *>(w))
            return card;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace

// ---- Avatar ------------------------------------------------------------------------------

Avatar::Avatar(QString letter, Brand::TonePair tone, int size, QWidget *parent)
    : QWidget(parent)
    , m_letter(std::move(letter))
    , m_tone(tone)
{
    // The ellipsis painted below fills this whole square, so the badge is a circle.
    setFixedSize(size, size);
    setFont(Brand::font(Brand::Type::bodyBold));
    // As with Bar, clicks reach the row beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(m_letter);
}

void Avatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(m_tone.background));
    p.drawEllipse(QRectF(rect()));
    p.setPen(Brand::color(m_tone.foreground));
    p.setFont(font());
    p.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, m_letter);
}

QString initialOf(const QString &name)
{
    // Gives "?" for an empty or blank name. When the name starts with a high surrogate, two UTF-16
    // units are taken, so a character outside the Basic Multilingual Plane is not split.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    const int length = trimmed.at(0).isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length);
}

// ---- ListRow -----------------------------------------------------------------------------

ListRow::ListRow(const QString &title, const QString &subtitle, QWidget *parent)
    : PaintedButton(parent)
    , m_row(new QHBoxLayout(this))
    , m_texts(new QVBoxLayout)
    , m_trailing(new QHBoxLayout)
    , m_title(new ElidedLabel(title, Brand::font(Brand::Type::listTitle), Brand::bodyText, 2))
    , m_subtitle(new ElidedLabel(subtitle, Brand::font(Brand::Type::listSubtitle), Brand::muted, 2))
{
    // A function-local static, so the factory is installed once per process, when the first row is
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(rowAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);

    setObjectName(QStringLiteral("list-row"));
    setAttribute(Qt::WA_Hover);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the row's height follow its wrapped title and subtitle at the width it
    // gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_row->setSpacing(0);
    m_texts->setContentsMargins(0, 0, 0, 0);
    m_texts->setSpacing(textGap);
    m_title->setObjectName(QStringLiteral("row-title"));
    m_subtitle->setObjectName(QStringLiteral("row-subtitle"));
    m_texts->addWidget(m_title);
    m_texts->addWidget(m_subtitle);
    // A stretch of 1 gives the texts all the room the leading and trailing parts leave.
    m_row->addLayout(m_texts, 1);
    // Only once the layout has put it into the row: shown on its own, it would be made a
    // window of its own first.
    if (subtitle.isEmpty())
        m_subtitle->hide();
    // The left margin puts trailingGap between the texts and the first trailing part.
    m_trailing->setContentsMargins(trailingGap, 0, 0, 0);
    m_trailing->setSpacing(trailingGap);
    m_row->addLayout(m_trailing);

    // Every row starts out clickable, with the regular padding.
    applyPadding();
    setClickable(true);
    updateAccessibleName();
}

QString ListRow::title() const
{
    return m_title->text();
}

QString ListRow::subtitle() const
{
    return m_subtitle->text();
}

void ListRow::setTitle(const QString &title)
{
    m_title->setText(title);
    updateAccessibleName();
}

void ListRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    // An empty subtitle hides its label, so textGap is not left under the title.
    m_subtitle->setVisible(!subtitle.isEmpty());
    updateAccessibleName();
}

void ListRow::setTitleRole(Brand::Type role)
{
    QFont font = Brand::font(role);
    // Carries over the strike-out that setTitleStruck set, since the role's font has none of its
    // own.
    font.setStrikeOut(m_title->font().strikeOut());
    m_title->setFont(font);
}

void ListRow::setTitleColor(QRgb color)
{
    m_title->setColor(color);
}

void ListRow::setTitleStruck(bool struck)
{
    QFont font = m_title->font();
    font.setStrikeOut(struck);
    m_title->setFont(font);
}

void ListRow::setTitleLines(int lines)
{
    m_title->setMaxLines(lines);
}

void ListRow::setSubtitleLines(int lines)
{
    m_subtitle->setMaxLines(lines);
}

void ListRow::setLeading(QWidget *widget)
{
    if (m_leading) {
        m_row->removeWidget(m_leading);
        // Once the leading widget is removed, its spacing is the item at index 0. It was inserted
        // first, with the widget then placed before it.
        delete m_row->takeAt(0); // the gap after it
        delete m_leading;
        m_leading = nullptr;
    }
    if (!widget)
        return;
    m_leading = widget;
    // The row owns the leading widget and deletes it when it is replaced.
    widget->setParent(this);
    widget->setObjectName(widget->objectName().isEmpty() ? QStringLiteral("row-leading")
                                                         : widget->objectName());
    // The order matters: the spacing goes in at 0 and then the widget at 0, so the widget comes
    // first and the gap follows it.
    m_row->insertSpacing(0, leadingGap);
    m_row->insertWidget(0, widget, 0, Qt::AlignVCenter);
}

void ListRow::setIcon(const QString &name, QRgb tint)
{
    setLeading(new IconView(name, iconSize, tint));
}

void ListRow::setIcon(const QString &name, Brand::TonePair tone, Badge shape)
{
    // With a round badge the radius is half the badge size, which makes a circle; otherwise the
    // corners use badgeRadius.
    const int radius = shape == Badge::round ? badgeSize / 2 : badgeRadius;
    setLeading(
        new IconView(name, badgeIconSize, tone.foreground, badgeSize, tone.background, radius));
}

void ListRow::setAvatar(const QString &letter, Brand::TonePair tone)
{
    setLeading(new Avatar(letter, tone, badgeSize));
}

void ListRow::setBar(QRgb color)
{
    setLeading(new Bar(color));
}

void ListRow::addTrailing(QWidget *widget)
{
    if (!widget)
        return;
    widget->setParent(this);
    // New parts are inserted before the chevron, so the chevron stays last.
    const int at = m_chevron ? m_trailing->count() - 1 : m_trailing->count();
    m_trailing->insertWidget(at, widget, 0, Qt::AlignVCenter);
}

void ListRow::setChevron(bool shown)
{
    // Does nothing when the chevron is already in the requested state.
    if (shown == (m_chevron != nullptr))
        return;
    if (!shown) {
        m_trailing->removeWidget(m_chevron);
        delete m_chevron;
        m_chevron = nullptr;
        return;
    }
    m_chevron = new IconView(QStringLiteral("chevron_right"), chevronSize, Brand::muted, this);
    m_chevron->setObjectName(QStringLiteral("row-chevron"));
    m_trailing->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

void ListRow::setClickable(bool clickable)
{
    m_clickable = clickable;
    setFocusPolicy(clickable ? Qt::StrongFocus : Qt::NoFocus);
    if (clickable)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Taking away the focus policy does not move focus that is already held, so it is cleared
    // here.
    if (!clickable && hasFocus())
        clearFocus();
    update();
}

void ListRow::setDense(bool dense)
{
    m_dense = dense;
    applyPadding();
}

void ListRow::applyPadding()
{
    const int y = m_dense ? densePadY : padY;
    m_row->setContentsMargins(padX, y, padX, y);
    // The minimum height follows density together with the padding.
    setMinimumHeight(m_dense ? denseMinHeight : minHeight);
}

QString ListRow::trailingText() const
{
    QStringList spoken;
    collectSpoken(m_trailing, spoken);
    return spoken.join(QStringLiteral(", "));
}

void ListRow::updateAccessibleName()
{
    const QString sub = subtitle();
    // Read as "Title, Subtitle", or only the title when the subtitle is empty.
    setAccessibleName(sub.isEmpty() ? title() : title() + QStringLiteral(", ") + sub);
}

bool ListRow::showsHover() const
{
    return m_clickable && isEnabled() && underMouse();
}

bool ListRow::showsPressed() const
{
    return m_clickable && isEnabled() && isDown();
}

void ListRow::paintEvent(QPaintEvent *)
{
    const bool pressed = showsPressed();
    const bool hover = showsHover();
    // Only a clickable row shows a focus ring.
    const bool ring = m_clickable && showsFocusRing();
    // The row has no background of its own, so in its resting state nothing is painted and the
    // card shows through.
    if (!pressed && !hover && !ring)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (const Card *card = cardAround(this)) {
        // Inside the card's border and rounded corners.
        QPainterPath shape;
        // Inset by 1 pixel, with a radius 1 less, so the fill stays inside the card's border. The
        // path is then moved into the row's coordinates.
        const QRectF inner = QRectF(card->rect()).adjusted(1, 1, -1, -1);
        shape.addRoundedRect(inner, Brand::cardRadius - 1, Brand::cardRadius - 1);
        p.setClipPath(shape.translated(mapFrom(card, QPoint(0, 0))));
    }
    if (pressed || hover)
        p.fillRect(rect(), Brand::color(pressed ? Brand::rowPressed : Brand::rowHover));
    if (ring) {
        p.setPen(QPen(Brand::color(Brand::focusRing), focusRingWidth));
        p.setBrush(Qt::NoBrush);
        // With a width of 2 the inset is 2, so the stroke centred on the inset rect lies wholly
        // inside the row, with 1 pixel to spare.
        const qreal inset = focusRingWidth / 2 + 1;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), focusRadius,
                          focusRadius);
    }
}

void ListRow::mousePressEvent(QMouseEvent *event)
{
    // An ignored press goes on to the parent widget, so a row inside something clickable passes
    // clicks through.
    if (!m_clickable) {
        event->ignore();
        return;
    }
    PaintedButton::mousePressEvent(event);
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_clickable) {
        event->ignore();
        return;
    }
    PaintedButton::mouseReleaseEvent(event);
}

void ListRow::keyPressEvent(QKeyEvent *event)
{
    if (!m_clickable) {
        // Skipping PaintedButton's key handling keeps Space and the other button keys from
        // pressing the row.
        QWidget::keyPressEvent(event);
        return;
    }
    PaintedButton::keyPressEvent(event);
}

bool ListRow::hitButton(const QPoint &pos) const
{
    // A point that does not hit the button makes no click, even when a press gets through.
    return m_clickable && PaintedButton::hitButton(pos);
}

void ListRow::changeEvent(QEvent *event)
{
    PaintedButton::changeEvent(event);
    // Only a change of the enabled state touches the effect.
    if (event->type() != QEvent::EnabledChange)
        return;
    if (isEnabled()) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto *fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(disabledOpacity);
        setGraphicsEffect(fade);
    }
}

} // namespace korvid
