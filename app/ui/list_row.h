#pragma once
// ListRow: the row that lists are made of (a Section's card, a Panel's body).
//
//   [leading]  title                                    [trailing …] [>]
//              subtitle
//
// - Leading, one of: a tinted icon (setIcon), the icon on a round or rounded tone badge
//   (setIcon with a Brand::TonePair), a round avatar with a letter (setAvatar), a vertical
//   colour bar (setBar, 6 x 36, radius 3), or any widget (setLeading). None by default.
// - Title: list-title type (Inter 14.5, weight 600, 0xFF232838), at most two lines, then an
//   ellipsis. Subtitle: list-subtitle type (Inter 13, 0xFF5A6075), plain text, wrapped and cut
//   after two lines (setSubtitleLines for more, e.g. 3); a "\n" in it starts a new line. Cut
//   texts show whole in their tooltip. An empty subtitle takes no room.
// - Trailing: widgets added with addTrailing (pills, a score, buttons), 10 apart, vertically
//   centred, in the order added; then the chevron when setChevron(true).
// - Clickable (the default): hover and press fills, a pointing-hand cursor, clicked() on a
//   click, Enter, Return or Space; a focus ring only when the focus came from the keyboard
//   (ui/focus.h), never after a mouse click. Buttons inside the row keep their own clicks.
//   setClickable(false) gives an information row: no hover, no focus, no clicked().
// - Accessible: the name is the title and the subtitle ("title, subtitle"); the description is
//   what the row's end shows (trailingText) unless one is set; the role is a button while
//   clickable (it does something) and a list item otherwise.
// - Disabled: drawn faded, no clicks, no focus.
// - Density: normal rows have 16 px of space left and right and 12 above and below; dense rows
//   (setDense) 8 above and below.
//
//     auto *row = new ListRow(s(a, "title"_L1), joinFacts({s(a, "class"_L1), due}));
//     row->setIcon(u"assignment_outlined"_s, Brand::brandBlue);
//     row->addTrailing(new Pill(s(a, "state_label"_L1), stateTone(s(a, "state"_L1))));
//     QObject::connect(row, &ListRow::clicked, page, [page, id] { page->open(id); });
//
// Variants without a subclass: an alert that has been read takes
// setTitleRole(Brand::Type::listTitlePlain) and another icon; a reversed payment
// setTitleStruck(true); a calendar event setBar(colour) with setSubtitleLines(3) and
// setClickable(false). A screen that needs more (a second trailing line, a progress ring)
// subclasses ListRow and adds to the layouts it exposes (textColumn(), trailingLayout()).
//
// A row inside a Card (a Section or a Panel) keeps its hover fill inside the card's rounded
// corners.
#include "brand.h"
#include "ui/focus.h"

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

namespace korvid {

class ElidedLabel;

// A round disc in a tone's background with a letter in its foreground (bold), `size` across.
class Avatar : public QWidget {
    Q_OBJECT
public:
    static constexpr int defaultSize = 40;

    Avatar(QString letter, Brand::TonePair tone, int size = defaultSize, QWidget *parent = nullptr);

    QString letter() const { return m_letter; }
    Brand::TonePair tone() const { return m_tone; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_letter;
    Brand::TonePair m_tone;
};

// The first character of `name` (a whole character, also beyond the basic plane), or "?" when
// the name is empty or starts with white space only.
QString initialOf(const QString &name);

class ListRow : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int padX = 16;
    static constexpr int padY = 12;
    static constexpr int densePadY = 8;
    static constexpr int leadingGap = 16;  // leading piece to the texts
    static constexpr int trailingGap = 10; // texts to the trailing pieces, and between them
    static constexpr int textGap = 2;      // title to subtitle
    static constexpr int iconSize = 22;    // a bare leading icon
    static constexpr int badgeSize = 40;   // a tone badge or an avatar
    static constexpr int badgeIconSize = 20;
    static constexpr int badgeRadius = 10; // a rounded (not round) badge
    static constexpr int chevronSize = 20;
    static constexpr int barWidth = 6;
    static constexpr int barHeight = 36;
    static constexpr int barRadius = 3;
    static constexpr int focusRadius = 8;

    enum class Badge { round, rounded };

    explicit ListRow(const QString &title, const QString &subtitle = {}, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    // The type role of the title (list title by default; listTitlePlain for a read alert).
    void setTitleRole(Brand::Type role);
    void setTitleColor(QRgb color);
    void setTitleStruck(bool struck);
    void setTitleLines(int lines);
    void setSubtitleLines(int lines);
    ElidedLabel *titleLabel() const { return m_title; }
    ElidedLabel *subtitleLabel() const { return m_subtitle; }

    // The leading piece; each call replaces the previous one.
    void setIcon(const QString &name, QRgb tint);
    void setIcon(const QString &name, Brand::TonePair tone, Badge shape = Badge::round);
    void setAvatar(const QString &letter, Brand::TonePair tone);
    void setBar(QRgb color);
    void setLeading(QWidget *widget);
    QWidget *leading() const { return m_leading; }

    // Adds a widget at the right end (before the chevron); the row owns it.
    void addTrailing(QWidget *widget);
    void setChevron(bool shown);
    bool hasChevron() const { return m_chevron != nullptr; }

    void setClickable(bool clickable);
    bool isClickable() const { return m_clickable; }
    void setDense(bool dense);
    bool isDense() const { return m_dense; }

    // What the shown, non-interactive parts at the row's end say, in order (a state pill, a
    // score, a due time): the row's accessible description unless the screen sets one.
    QString trailingText() const;

    // What the row looks like now, for its painting and its tests.
    bool showsHover() const;
    bool showsPressed() const;

protected:
    QVBoxLayout *textColumn() const { return m_texts; }
    QHBoxLayout *trailingLayout() const { return m_trailing; }

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void updateAccessibleName();
    void applyPadding();

    QHBoxLayout *m_row;
    QVBoxLayout *m_texts;
    QHBoxLayout *m_trailing;
    QWidget *m_leading = nullptr;
    QWidget *m_chevron = nullptr;
    ElidedLabel *m_title;
    ElidedLabel *m_subtitle;
    bool m_clickable = true;
    bool m_dense = false;
};

} // namespace korvid
