/*
 * Builds the shell's chrome: the top bar, the child-profile banner, the navigation sidebar with
 * its tiles, the school picker and the count badge drawn on icons. Badge geometry comes from
 * badgeRect alone, which IconButton's size hint and paint and NavTile's paint all use, so a
 * widget's size and its drawing agree. TopBar and ChildBanner take their texts from ShellState or
 * Session in sync(); their constructors call it once, and it has to be called again to show later
 * changes. Their sign-out and back actions are coroutines that await a dialog and then a Session
 * call. Sidebar rebuilds its tiles only when the groups or the compact mode change and otherwise
 * just moves the selection; it reports clicks through selected, and SchoolPicker reports the
 * chosen slug through picked.
 */
#include "screens/shell/chrome.h"

#include "async.h"
#include "brand.h"
#include "session.h"
#include "ui/accessible.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/keyboard.h"
#include "ui/layouts.h"
#include "ui/text.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <exception>

namespace korvid::shell {
namespace {

using namespace Qt::StringLiterals;

// The pen is 2 pixels wide and the rectangle is inset by 1, so a stroke centred on the inset edge
// stays inside the widget instead of being clipped. AccountChip and NavTile both use it.
void paintFocusRing(QPainter &p, const QRectF &rect, qreal radius)
{
    p.setPen(QPen(Brand::color(Brand::focusRing), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
}

// The account chip: a green pill with a shield-and-tick and the name; a click opens the
// account page.
class AccountChip : public PaintedButton {
public:
    // The Maximum horizontal policy lets the chip shrink below its size hint but never grow past
    // it; when it is shrunk, paintEvent elides the name.
    explicit AccountChip(QWidget *parent)
        : PaintedButton(parent)
    {
        setFont(Brand::font(Brand::Type::captionBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // For example, a text 100 pixels wide gives 12 + 16 + 6 + 100 + 12 + 2 = 148 pixels of
        // width; the height is always 32.
        return {padX + iconSize + gap + fontMetrics().horizontalAdvance(text()) + padX + 2, 32};
    }
    // At the minimum only the icon and its padding fit (40 pixels), so the text can be elided away
    // entirely.
    QSize minimumSizeHint() const override { return {padX * 2 + iconSize, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1-pixel border on pixel centres so it is not cut at the
        // edges, and a radius of half the height rounds the ends into a pill.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        p.setPen(QPen(Brand::color(Brand::accountChipBorder), 1));
        // Under the mouse the fill becomes the border colour lightened to 118%; otherwise it is
        // the fill colour, which lighter(100) leaves unchanged.
        p.setBrush(Brand::color(underMouse() ? Brand::accountChipBorder : Brand::accountChipFill)
                       .lighter(underMouse() ? 118 : 100));
        p.drawRoundedRect(box, radius, radius);
        // Passing the device pixel ratio renders the icon at the screen's real resolution.
        const qreal dpr = detail::paintRatio(p);
        const QPixmap icon =
            Brand::iconPixmap(u"verified_user"_s, iconSize, Brand::accountChipText, dpr);
        p.drawPixmap(QPointF(padX, (height() - iconSize) / 2.0), icon);
        const int textLeft = padX + iconSize + gap;
        p.setPen(Brand::color(Brand::accountChipText));
        p.drawText(QRect(textLeft, 0, width() - textLeft - padX, height()),
                   Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - textLeft - padX));
        if (showsFocusRing())
            paintFocusRing(p, rect(), radius);
    }
    bool event(QEvent *event) override
    {
        // The fill depends on underMouse() and this widget does not set WA_Hover, so entering or
        // leaving has to request the repaint here.
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
            update();
        return PaintedButton::event(event);
    }

private:
    static constexpr int padX = 12;
    static constexpr int iconSize = 16;
    static constexpr int gap = 6;
};

// A horizontal rule 18 pixels tall: the group title of the compact sidebar.
class Rule : public QWidget {
public:
    explicit Rule(QWidget *parent)
        : QWidget(parent)
    {
        // The Separator role lets assistive tools treat the rule as a divider rather than as
        // content.
        setAccessibleRole(this, QAccessible::Separator);
        setFixedHeight(navRuleHeight);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int y = height() / 2;
        // A 1-pixel line across the vertical middle, inset 10 pixels from each side.
        p.fillRect(QRect(10, y, width() - 20, 1), Brand::color(Brand::divider));
    }
};

QString upper(const QString &text)
{
    // A fixed English (US) locale keeps the uppercasing of group titles independent of the system
    // locale; in Turkish, for example, "i" would become a dotted capital.
    return QLocale(QLocale::English, QLocale::UnitedStates).toUpper(text);
}

} // namespace

// ---- badge --------------------------------------------------------------------------------

QString badgeText(qint64 count)
{
    // For example, 5 gives "5" and 1000 gives "999+", which keeps badges from growing without
    // bound.
    return count > 999 ? u"999+"_s : QString::number(count);
}

QRectF badgeRect(const QRectF &icon, qint64 count, const QRectF &bounds)
{
    // An empty rectangle means no badge; IconButton::sizeHint tests for it with isEmpty.
    if (count < 1)
        return {};
    const QFontMetricsF metrics(Brand::font(Brand::Type::badge));
    // Never narrower than badgeHeight, so a single digit makes a circle; longer text widens it by
    // its advance plus badgePadX on each side.
    const qreal width =
        std::max<qreal>(badgeHeight, metrics.horizontalAdvance(badgeText(count)) + 2 * badgePadX);
    // The badge sits on the icon's top right corner, leaning out of it …
    QRectF box(icon.right() - badgeHeight / 2 - 2, icon.top() - badgeHeight / 2 + 2, width,
               badgeHeight);
    // … unless that would cut it off: then it moves left, and up to the top edge so that it
    // covers as little of the icon as it can.
    if (box.right() > bounds.right()) {
        box.moveRight(bounds.right());
        // std::min stops this step from ever moving the badge down, and std::max stops it from
        // rising above the top of bounds.
        box.moveTop(std::max(bounds.top(), std::min(box.top(), icon.top() - badgeHeight + 4)));
    }
    // The left clamp runs last, so a badge wider than bounds stays on the left edge and overhangs
    // on the right.
    if (box.left() < bounds.left())
        box.moveLeft(bounds.left());
    return box;
}

void paintBadge(QPainter &p, const QRectF &icon, qint64 count, const QRectF &bounds)
{
    if (count < 1)
        return;
    const QString text = badgeText(count);
    const QFont font = Brand::font(Brand::Type::badge);
    const QRectF box = badgeRect(icon, count, bounds);
    const qreal height = box.height();
    // save and restore return the caller's pen, brush, font and render hints unchanged.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::badgeFill));
    // A corner radius of half the height turns the box into a pill, or a circle when it is square.
    p.drawRoundedRect(box, height / 2, height / 2);
    p.setFont(font);
    p.setPen(Brand::color(Brand::badgeText));
    p.drawText(box, Qt::AlignCenter, text);
    p.restore();
}

// ---- IconButton ---------------------------------------------------------------------------

IconButton::IconButton(const QString &icon, QRgb tint, const QString &toolTip, QWidget *parent)
    : PaintedButton(parent)
    , m_icon(icon)
    , m_tint(tint)
{
    setPlainToolTip(this, toolTip);
    // The tooltip text doubles as the accessible name, which gives the icon-only button a spoken
    // label.
    setAccessibleName(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // WA_Hover makes the widget repaint on hover enter and leave, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    // A fixed size that follows the badge; setBadge sets it again because the badge changes the
    // width.
    setFixedSize(sizeHint());
}

QRectF IconButton::iconRect() const
{
    // The icon is centred in the buttonSize square.
    return {(buttonSize - iconButtonIcon) / 2.0, (buttonSize - iconButtonIcon) / 2.0,
            qreal(iconButtonIcon), qreal(iconButtonIcon)};
}

QSize IconButton::sizeHint() const
{
    // Wide enough for the whole badge where it leans out of the icon.
    const QRectF badge = badgeRect(iconRect(), m_badge, QRectF(0, 0, QWIDGETSIZE_MAX, buttonSize));
    // The +1 matches the 1 pixel that paintEvent trims from the right of its bounds; for example,
    // a badge ending at 37.3 gives ceil 38 + 1 = 39.
    const int width = badge.isEmpty() ? buttonSize : int(std::ceil(badge.right())) + 1;
    return {std::max(buttonSize, width), buttonSize};
}

void IconButton::setBadge(qint64 count)
{
    // An unchanged count returns early, so there is no relayout or repaint.
    if (count == m_badge)
        return;
    m_badge = count;
    // The accessible description carries the count text, for example "999+", and is cleared at
    // zero.
    setAccessibleDescription(count > 0 ? badgeText(count) : QString());
    setFixedSize(sizeHint());
    update();
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc, inset 2 pixels, is shared by the hover background and the focus ring so the two
    // line up.
    const QRectF disc = QRectF(0, 0, buttonSize, buttonSize).adjusted(2, 2, -2, -2);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::iconButtonHover));
        p.drawEllipse(disc);
    }
    if (showsFocusRing()) {
        p.setPen(QPen(Brand::color(Brand::focusRing), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(disc);
    }
    const QRectF icon = iconRect();
    p.drawPixmap(icon.topLeft(),
                 Brand::iconPixmap(m_icon, iconButtonIcon, m_tint, detail::paintRatio(p)));
    // The bounds lose 1 pixel on the right, which the +1 in sizeHint makes room for.
    paintBadge(p, icon, m_badge, QRectF(rect()).adjusted(0, 0, -1, 0));
}

// ---- TopBar -------------------------------------------------------------------------------

TopBar::TopBar(ShellState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(u"top-bar"_s);
    setFixedHeight(topBarHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row off the 1-pixel border line that paintEvent draws.
    row->setContentsMargins(20, 0, 16, 1);
    row->setSpacing(8);

    auto *logo = new detail::Logo(u":/assets/logo.png"_s, logoHeight, false, this);
    row->addWidget(logo);
    row->addSpacing(8);

    m_console =
        new ElidedLabel({}, Brand::font(Brand::Type::consoleLabel), Brand::brandRed, 1, this);
    m_console->setObjectName(u"console-label"_s);
    // With stretch 1 the console label takes all the spare width between the logo and the controls
    // on the right.
    row->addWidget(m_console, 1);

    m_refreshed = textLabel({}, Brand::Type::caption, Brand::muted, this, Wrap::No);
    m_refreshed->setObjectName(u"refreshed-at"_s);
    row->addWidget(m_refreshed);

    auto *refresh = new IconButton(u"refresh"_s, Brand::navy, u"Refresh this page"_s, this);
    refresh->setObjectName(u"refresh"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { m_state.refresh(); });
    row->addWidget(refresh);

    m_alerts = new IconButton(u"notifications_outlined"_s, Brand::navy, u"Alerts"_s, this);
    m_alerts->setObjectName(u"alerts"_s);
    connect(m_alerts, &QAbstractButton::clicked, this, [this] { m_state.go(u"notifications"_s); });
    row->addWidget(m_alerts);
    row->addSpacing(4);

    m_chip = new AccountChip(this);
    m_chip->setObjectName(u"account-chip"_s);
    connect(m_chip, &QAbstractButton::clicked, this, [this] { m_state.go(u"account"_s); });
    row->addWidget(m_chip);

    m_signOut = new IconButton(u"lock_outlined"_s, Brand::brandRed, u"Sign out"_s, this);
    m_signOut->setObjectName(u"sign-out"_s);
    connect(m_signOut, &QAbstractButton::clicked, this, [this] { detach(_signOut()); });
    row->addWidget(m_signOut);

    // Fills the console text, time, badge, chip and sign-out visibility when the bar is built.
    sync();
}

QString TopBar::chipText(const Record &user, const QString &roleName)
{
    // Only the first two words of the name are kept: "Ana Maria Lopez" with the role "Teacher"
    // gives "Ana Maria · Teacher"; without a role, just "Ana Maria".
    const QStringList words = s(user, "name"_L1).split(u' ');
    QString text = words.mid(0, 2).join(u' ');
    if (!roleName.isEmpty())
        text += u" · "_s + roleName;
    return text;
}

void TopBar::sync()
{
    m_console->setText(m_state.consoleLabel());
    const QDateTime at = m_state.refreshedAt();
    // Shows the hour, minute and second of refreshedAt joined by colons after "Refreshed ".
    m_refreshed->setText(u"Refreshed "_s + two(at.time().hour()) + u':' + two(at.time().minute()) +
                         u':' + two(at.time().second()));
    // setBadge also resizes the alerts button, since the badge can change its width.
    m_alerts->setBadge(m_state.session().unread());
    const QString chip = chipText(m_state.me(), m_state.roleName());
    // Only a changed text is applied, so updateGeometry asks the layout to resize the chip only
    // when its size hint can have changed.
    if (chip != m_chip->text()) {
        m_chip->setText(chip);
        m_chip->setAccessibleName(chip);
        m_chip->updateGeometry();
    }
    // In a child profile the sign-out button is hidden; ChildBanner's back button is the way out.
    m_signOut->setVisible(!m_state.session().childProfile());
}

void TopBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::surface));
    // A 1-pixel border along the bottom edge, which the layout's bottom margin leaves clear.
    p.fillRect(QRect(0, height() - 1, width(), 1), Brand::color(Brand::cardBorder));
}

QCoro::Task<> TopBar::_signOut()
{
    // The frame goes away while signing out; only the Session is used after the dialog.
    Session *session = &m_state.session();
    const QString message = u"You will need your email and password to sign in again."_s;
    const QString title = u"Sign out?"_s;
    const QString action = u"Sign out"_s;
    // Cancelling the dialog ends the coroutine without touching the session.
    const bool confirmed = co_await confirm(this, message, title, action);
    if (!confirmed)
        co_return;
    co_await session->signOut();
}

// ---- ChildBanner --------------------------------------------------------------------------

ChildBanner::ChildBanner(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(u"child-banner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 10, 20, 10);
    row->setSpacing(12);
    row->addWidget(new IconView(u"child_care"_s, bannerIconSize, Brand::white, this));
    // The child's name comes from the service: plain text, whatever it holds.
    m_text = textLabel({}, Brand::Type::bodyStrong, Brand::white, this);
    m_text->setObjectName(u"child-banner-text"_s);
    row->addWidget(m_text, 1);
    m_button = new QPushButton(this);
    m_button->setObjectName(u"back-to-parent"_s);
    m_button->setCursor(Qt::PointingHandCursor);
    // In the stylesheet %1 is the corner radius, %2 the white text and border, %3 the hover
    // background and %4 the disabled colour; on focus the border grows by 1 and the padding
    // shrinks by 1, so the button keeps its size.
    m_button->setStyleSheet(
        u"QPushButton { background: transparent; color: %2; border: 1px "
        "solid %2; border-radius: %1px; padding: 7px 16px; }"
        "QPushButton:hover { background: %3; }"
        "QPushButton:focus { border: 2px solid %2; padding: 6px 15px; }"
        "QPushButton:disabled { color: %4; border-color: %4; }"_s.arg(Brand::buttonRadius)
            .arg(Brand::css(Brand::white), Brand::css(Brand::onDarkHover),
                 Brand::css(Brand::onDarkDisabled)));
    connect(m_button, &QPushButton::clicked, this, [this] { detach(_back()); });
    row->addWidget(m_button);
    sync();
}

QString ChildBanner::backLabel(const Record &user)
{
    const std::optional<QString> guardian = sn(user, "guardian_name"_L1);
    // A guardian named "Sam" gives "Back to Sam"; a missing or empty guardian_name gives "Back to
    // parent".
    return u"Back to "_s + (guardian && !guardian->isEmpty() ? *guardian : u"parent"_s);
}

void ChildBanner::sync()
{
    // Without a user an empty record is used, so both texts are still built.
    const Record user = m_session.user().value_or(Record());
    m_text->setText(u"You are using "_s + shownName(s(user, "name"_L1)) + u"'s profile."_s);
    m_button->setText(backLabel(user));
}

void ChildBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::plum));
}

QCoro::Task<> ChildBanner::_back()
{
    // The QPointer turns null if the banner is destroyed during an await; self is checked after
    // each await before any member is touched again.
    QPointer<ChildBanner> self(this);
    Session *session = &m_session;
    if (!session->hasParked()) {
        // The parent's sign-in is not held by this run (the program was restarted in the
        // profile): the profile ends and the parent signs in with their password.
        m_button->setEnabled(false);
        QString failure;
        try {
            co_await session->leaveChildProfile();
        } catch (const ApiException &e) {
            failure = e.message;
        }
        if (!self)
            co_return;
        m_button->setEnabled(true);
        // Only an ApiException's message is shown; an empty message shows no toast.
        if (!failure.isEmpty())
            toast(self, failure);
        co_return;
    }
    const QString message = u"A parent enters their KORVID password to leave this profile."_s;
    const QString label = u"Parent password"_s;
    const QString title = u"Back to the parent account"_s;
    // A cancelled dialog or an empty password ends the coroutine without calling returnToParent.
    const std::optional<QString> password = co_await askSecret(this, message, label, title);
    if (!self || !password || password->isEmpty())
        co_return;
    m_button->setEnabled(false);
    QString failure;
    try {
        co_await session->returnToParent(*password);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        // Any other std::exception is shown as the loader's generic error text instead of its own
        // message.
        failure = Loader::genericError;
    }
    // On success the frame is built anew for the guardian and this banner is gone.
    if (!self)
        co_return;
    m_button->setEnabled(true);
    if (!failure.isEmpty())
        toast(self, failure);
}

// ---- NavTile ------------------------------------------------------------------------------

NavTile::NavTile(const Item &item, bool selected, bool compact, QWidget *parent)
    : PaintedButton(parent)
    , m_item(item)
    , m_selected(selected)
    , m_compact(compact)
{
    // Each tile's object name is "nav:" followed by its key, so a tile can be found by name.
    setObjectName(u"nav:"_s + item.key);
    setText(item.label);
    setAccessibleName(item.label);
    setChosen(selected);
    // The badge count is announced only when it is positive.
    if (item.badge > 0)
        setAccessibleDescription(badgeText(item.badge));
    // A compact tile shows only its icon, so the tooltip carries the label.
    if (compact)
        setPlainToolTip(this, item.label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void NavTile::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    setChosen(selected);
    update();
}

QSize NavTile::sizeHint() const
{
    // A compact tile's preferred width is navTileHeight + 8; a wide tile prefers 200 but, being
    // Expanding, fills the sidebar.
    return {m_compact ? navTileHeight + 8 : 200, navTileHeight};
}

void NavTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 0.7 inset keeps the 1.4-pixel selected border inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.7, 0.7, -0.7, -0.7);
    constexpr qreal radius = 10;
    if (m_selected) {
        p.setPen(QPen(Brand::color(Brand::navSelectedBorder), 1.4));
        p.setBrush(Brand::color(Brand::navSelectedFill));
        p.drawRoundedRect(box, radius, radius);
    } else if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::navHover));
        p.drawRoundedRect(box, radius, radius);
    }
    if (showsFocusRing())
        paintFocusRing(p, rect(), radius);

    const QRgb colour = m_selected ? Brand::brandRed : Brand::navText;
    // A selected tile uses the filled icon and the others the "_outlined" variant; when no
    // outlined variant exists, the null pixmap falls back to the base icon.
    const QString iconName = m_selected ? m_item.icon : m_item.icon + u"_outlined"_s;
    const qreal ratio = detail::paintRatio(p);
    QPixmap pixmap = Brand::iconPixmap(iconName, navIconSize, colour, ratio);
    if (pixmap.isNull())
        pixmap = Brand::iconPixmap(m_item.icon, navIconSize, colour, ratio);
    constexpr int padX = 12;
    const qreal top = (height() - navIconSize) / 2.0;
    // In compact mode the icon is centred horizontally; otherwise it sits padX from the left.
    const QRectF icon(m_compact ? (width() - navIconSize) / 2.0 : padX, top, navIconSize,
                      navIconSize);
    p.drawPixmap(icon.topLeft(), pixmap);
    // The bounds are trimmed by 1 pixel on the right, as in IconButton, so the badge stays inside
    // the tile.
    paintBadge(p, icon, m_item.badge, QRectF(rect()).adjusted(0, 0, -1, 0));
    if (m_compact)
        return;
    QFont font = Brand::font(m_selected ? Brand::Type::bodyBold : Brand::Type::bodyStrong);
    const int left = padX + navIconSize + 12;
    const int room = width() - left - padX;
    // A label a little too long for the sidebar ("Schools and organisations") is set a little
    // smaller rather than cut; only a much longer one is elided.
    constexpr qreal smallest = 0.85;
    const qreal full = QFontMetricsF(font).horizontalAdvance(m_item.label);
    if (full > room && room > 0) {
        // For example, with 150 pixels of room and a label 170 pixels wide the scale is 0.882, so
        // a 15-pixel font becomes floor(13.2) = 13; below 0.85 the scale stays at 0.85 and the
        // rest is elided.
        const qreal scale = std::max(smallest, room / full);
        // A font has either a pixel size or a point size, and pixelSize() is -1 for a point-sized
        // font, so each kind is scaled its own way.
        if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
    }
    p.setFont(font);
    p.setPen(Brand::color(colour));
    // Elision uses the metrics of the possibly smaller font, so text cut at 0.85 loses only what
    // still does not fit.
    p.drawText(QRect(left, 0, room, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(font).elidedText(m_item.label, Qt::ElideRight, room));
}

// ---- Sidebar ------------------------------------------------------------------------------

Sidebar::Sidebar(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
{
    setObjectName(u"sidebar"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0); // the right border
    layout->setSpacing(0);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFocusPolicy(Qt::NoFocus); // the entries are the stops
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The background is set only on these three object names, so it does not cascade into the
    // tiles' own painting.
    m_scroll->setStyleSheet(
        u"QScrollArea#sidebar-scroll, QWidget#sidebar-viewport, "
        "QWidget#sidebar-content { background: %1; }"_s.arg(Brand::css(Brand::surface)));
    m_scroll->setObjectName(u"sidebar-scroll"_s);
    m_scroll->viewport()->setObjectName(u"sidebar-viewport"_s);
    layout->addWidget(m_scroll);
    // The sidebar starts wide; rebuildTiles sets the width that matches compact mode.
    setFixedWidth(wideSidebarWidth);
}

void Sidebar::setGroups(const QList<Group> &groups, const QString &currentKey, bool compact)
{
    // When tiles already exist and neither the groups nor the compact mode changed, only the
    // selection moves; the tiles, focus and scroll position stay as they are.
    const bool same = m_built && groups == m_groups && compact == m_compact;
    m_groups = groups;
    m_currentKey = currentKey;
    m_compact = compact;
    if (same) {
        for (NavTile *t : tiles())
            t->setSelected(t->item().key == currentKey);
        return;
    }
    rebuildTiles();
}

void Sidebar::rebuildTiles()
{
    QString focused;
    // The focused key and the scroll position are saved before the tiles are replaced and are
    // restored afterwards.
    int scrolled = m_scroll->verticalScrollBar()->value();
    // Only a NavTile inside this sidebar counts; focus elsewhere in the window is left alone.
    if (auto *t = qobject_cast<NavTile *>(QApplication::focusWidget()); t && isAncestorOf(t))
        focused = t->item().key;

    setFixedWidth(m_compact ? compactSidebarWidth : wideSidebarWidth);
    auto *content = new QWidget;
    content->setObjectName(u"sidebar-content"_s);
    content->setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    NavTile *refocus = nullptr;
    for (const Group &group : std::as_const(m_groups)) {
        // In compact mode a rule stands in for each group title.
        if (m_compact) {
            auto *rule = new Rule(content);
            rule->setObjectName(u"nav-rule"_s);
            column->addWidget(rule);
        } else {
            auto *title = textLabel(upper(group.title), Brand::Type::groupTitle,
                                    Brand::navGroupTitle, content, Wrap::No);
            title->setObjectName(u"nav-group:"_s + group.title);
            title->setContentsMargins(12, 8, 12, 6);
            column->addWidget(title);
        }
        for (qsizetype n = 0; n < group.items.size(); ++n) {
            const Item &entry = group.items.at(n);
            if (n > 0)
                column->addSpacing(navTileGap);
            auto *tile = new NavTile(entry, entry.key == m_currentKey, m_compact, content);
            // The key is captured by value, so the lambda does not depend on the loop's entry
            // after the loop ends.
            connect(tile, &QAbstractButton::clicked, this,
                    [this, key = entry.key] { Q_EMIT selected(key); });
            column->addWidget(tile);
            if (entry.key == focused)
                refocus = tile;
        }
        // The group gap follows every group, the last one included, before the closing stretch.
        column->addSpacing(navGroupGap);
    }
    column->addStretch(1);

    // The old tiles may be in the middle of delivering the tap that led here.
    if (QWidget *old = m_scroll->takeWidget()) {
        // Hiding now and deleting later keeps the old tiles alive until the event that led here
        // has finished being delivered.
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
    m_content = content;
    m_built = true;
    // The saved scroll value is set again after the new content is in place; the scroll bar clamps
    // it to the new range.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    const QList<NavTile *> all = tiles();
    // Up and Down move between the entries; Home and End go to the first and the last.
    arrowKeys({all.cbegin(), all.cend()}, Qt::Vertical);
    // The focus stays on the same entry; when that entry is gone, on the current one.
    if (!focused.isEmpty() && !refocus)
        refocus = tile(m_currentKey) ? tile(m_currentKey) : (all.isEmpty() ? nullptr : all.first());
    if (refocus)
        refocus->setFocus(Qt::OtherFocusReason);
}

QList<NavTile *> Sidebar::tiles() const
{
    // Only direct children of the content are searched, which is where rebuildTiles puts the
    // tiles; before the first build the list is empty.
    return m_content ? m_content->findChildren<NavTile *>(Qt::FindDirectChildrenOnly)
                     : QList<NavTile *>();
}

NavTile *Sidebar::tile(const QString &key) const
{
    for (NavTile *t : tiles()) {
        if (t->item().key == key)
            return t;
    }
    return nullptr;
}

void Sidebar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::surface));
    // The 1-pixel right border fills the 1-pixel right margin of the layout.
    p.fillRect(QRect(width() - 1, 0, 1, height()), Brand::color(Brand::cardBorder));
}

// ---- SchoolPicker -------------------------------------------------------------------------

SchoolPicker::SchoolPicker(QWidget *parent)
    : QWidget(parent)
    , m_combo(new QComboBox(this))
{
    setObjectName(u"school-picker"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Brand::pageMarginLeft, 10, Brand::pageMarginRight, 11);
    row->setSpacing(10);
    auto *label = textLabel(u"School:"_s, Brand::Type::body, Brand::muted, this, Wrap::No);
    row->addWidget(label);
    m_combo->setObjectName(u"school-combo"_s);
    m_combo->setAccessibleName(u"School"_s);
    m_combo->setMinimumWidth(260);
    // AdjustToContents widens the combo to its longest school name, never below 260 pixels.
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_combo->setCursor(Qt::PointingHandCursor);
    m_combo->setStyleSheet(
        u"QComboBox { padding-right: 36px; }"
        "QComboBox::drop-down { subcontrol-origin: padding; "
        "subcontrol-position: center right; width: 32px; border: none; }"
        "QComboBox::down-arrow { image: url(:/assets/icons/arrow_drop_down.svg); "
        "width: 22px; height: 22px; }"_s);
    label->setBuddy(m_combo);
    row->addWidget(m_combo);
    row->addStretch(1);
    // activated fires only on a user's choice, and the slug stored as the item's data is what is
    // emitted.
    connect(m_combo, &QComboBox::activated, this,
            [this](int index) { Q_EMIT picked(m_combo->itemData(index).toString()); });
}

void SchoolPicker::setSchools(const QList<Record> &schools, const QString &slugInEffect)
{
    // Signals from the combo are blocked while it is cleared and refilled, so the index changes
    // made by the refill are not reported.
    const QSignalBlocker block(m_combo);
    m_combo->clear();
    for (const Record &school : schools)
        m_combo->addItem(shownName(s(school, "name"_L1)), s(school, "slug"_L1));
    // findData returns -1 for a slug that is not listed, which leaves the combo with no current
    // school.
    m_combo->setCurrentIndex(m_combo->findData(slugInEffect));
}

void SchoolPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::surface));
    p.fillRect(QRect(0, height() - 1, width(), 1), Brand::color(Brand::cardBorder));
}

} // namespace korvid::shell
