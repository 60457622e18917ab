#pragma once
// The chrome around every signed-in page: the top bar, the child-profile banner, the sidebar
// with its entries and the school picker. It keeps no state of its own: it shows the
// ShellState and the Session and calls their operations. The Shell (shell.h) lays it out.
//
// Object names (stable handles for tests and the gallery)
//   top bar:   "top-bar", "logo", "console-label", "refreshed-at", "refresh", "alerts",
//              "account-chip", "sign-out"
//   banner:    "child-banner", "child-banner-text", "back-to-parent"
//   sidebar:   "sidebar", "nav-group:<title>" (wide) or "nav-rule" (compact), "nav:<key>"
//   picker:    "school-picker", "school-combo"
#include "screens/shell/shell_state.h"

#include "ui/focus.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace korvid {

class ElidedLabel;
class Session;

namespace shell {

// The navigation model's entries and groups (screens/shell/shell_state.h).
using detail::Group;
using detail::Item;

// Sizes of the frame, in logical pixels.
inline constexpr int topBarHeight = 64;
inline constexpr int logoHeight = 30;
inline constexpr int wideSidebarWidth = 256;
inline constexpr int compactSidebarWidth = 76;
inline constexpr int compactBelow = 980; // the sidebar is compact in narrower windows
inline constexpr int navIconSize = 21;
inline constexpr int navTileHeight = 44;
inline constexpr int navTileGap = 3;  // between tiles
inline constexpr int navGroupGap = 6; // after each group
inline constexpr int navRuleHeight = 18;
inline constexpr int buttonSize = 40;     // a top-bar icon button (wider with a long badge)
inline constexpr int iconButtonIcon = 22; // the icon inside it
inline constexpr qreal badgeHeight = 16;
inline constexpr qreal badgePadX = 4; // space left and right of a badge's number
inline constexpr int bannerIconSize = 22;

// The text of a number badge: the count, or "999+" above 999.
QString badgeText(qint64 count);
// Where the number badge of `count` (1 or more) goes: on the top right corner of `icon`,
// leaning out of it, as wide as its whole text needs; moved left as far as needed to stay
// inside `bounds` (the widget it is painted on). Empty for a count below 1.
QRectF badgeRect(const QRectF &icon, qint64 count, const QRectF &bounds);
// Paints that badge: its text in white on a red capsule.
void paintBadge(QPainter &painter, const QRectF &icon, qint64 count, const QRectF &bounds);

// A round icon button (40 x 40) with a hover disc, an optional number badge and a focus ring
// when reached with the keyboard. A badge too wide for the button widens it to the right, so
// the whole number shows beside the icon.
class IconButton : public PaintedButton {
    Q_OBJECT
public:
    IconButton(const QString &icon, QRgb tint, const QString &toolTip, QWidget *parent = nullptr);

    void setBadge(qint64 count);
    qint64 badge() const { return m_badge; }
    QSize sizeHint() const override;
    // The icon's square inside the button.
    QRectF iconRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    QRgb m_tint;
    qint64 m_badge = 0;
};

// Console label, refresh time, refresh, alerts with the unread badge, the account chip and
// sign-out (absent inside a child profile). sync() reads the state again.
class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(ShellState &state, QWidget *parent = nullptr);

    void sync();
    // "Ada Okafor · Student": the first two words of the name, and the role name when any.
    static QString chipText(const Record &user, const QString &roleName);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _signOut();

    ShellState &m_state;
    ElidedLabel *m_console;
    QLabel *m_refreshed;
    IconButton *m_alerts;
    QAbstractButton *m_chip;
    IconButton *m_signOut;
};

// The plum strip shown while a guardian is inside a child's profile, with the way back.
class ChildBanner : public QWidget {
    Q_OBJECT
public:
    explicit ChildBanner(Session &session, QWidget *parent = nullptr);

    void sync();
    // "Back to " + "guardian_name", or "Back to parent" when it is missing, null or empty.
    static QString backLabel(const Record &user);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Asks for the parent's password and returns to the parent's account.
    QCoro::Task<> _back();

    Session &m_session;
    QLabel *m_text;
    QPushButton *m_button;
};

// One sidebar entry: icon (with its badge) and label when wide, the icon alone with the label
// as tooltip when compact. Focusable with Tab; Enter or Space taps it, Up and Down (Home,
// End) move between entries. To assistive technology: a button named by its label, checked
// while it is the current entry, with the badge's count as its description.
class NavTile : public PaintedButton {
    Q_OBJECT
public:
    NavTile(const Item &item, bool selected, bool compact, QWidget *parent = nullptr);

    const Item &item() const { return m_item; }
    bool isSelected() const { return m_selected; }
    bool isCompact() const { return m_compact; }
    void setSelected(bool selected);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Item m_item;
    bool m_selected;
    bool m_compact;
};

// The navigation groups, white with a right border, scrolling when taller than the window.
// Tapping an entry emits selected(key).
class Sidebar : public QWidget {
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);

    // Shows `groups` with `currentKey` selected. The tiles are made anew only when the groups
    // or the mode change; otherwise only the selection moves (keyboard focus stays put).
    void setGroups(const QList<Group> &groups, const QString &currentKey, bool compact);
    bool isCompact() const { return m_compact; }
    QList<NavTile *> tiles() const;
    NavTile *tile(const QString &key) const;

Q_SIGNALS:
    void selected(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildTiles();

    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    QList<Group> m_groups;
    QString m_currentKey;
    bool m_compact = false;
    bool m_built = false;
};

// "School:" and a drop-down of schools above a school-bound page. Choosing an item emits
// picked(slug).
class SchoolPicker : public QWidget {
    Q_OBJECT
public:
    explicit SchoolPicker(QWidget *parent = nullptr);

    void setSchools(const QList<Record> &schools, const QString &slugInEffect);
    QComboBox *combo() const { return m_combo; }

Q_SIGNALS:
    void picked(const QString &slug);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QComboBox *m_combo;
};

} // namespace shell

} // namespace korvid
