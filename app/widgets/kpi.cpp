/*
 * Lays out and draws the key-figure cards of a dashboard. KpiGrid hands its cards to a private
 * KpiGridLayout, which uses kpiColumns and kpiCardWidth to place the visible cards row by row.
 * KpiCard builds its fixed stack of badge, value, label and notes once, in its constructor. It
 * then keeps three flags (pressed, hovered, keyboard focus) that paintEvent reads to draw a hover
 * border or a focus ring, and that the input handlers use to decide when to call the tap callback.
 */
#include "widgets/kpi.h"

#include "brand.h"
#include "ui/focus.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid {

// ---- layout rules ----------------------------------------------------------------------

int kpiColumns(qreal width, int maxColumns)
{
    // The floor counts whole minimum columns, and max(1, …) keeps at least one. With width 1000:
    // floor(1000 / 230) = 4 columns. With width 100: floor gives 0, which becomes 1.
    const int fit = std::max(1, int(std::floor(width / dash::kpiMinColumn)));
    // A maxColumns of zero or less counts as 1, so the result is never below 1. With width 1000
    // and maxColumns 3 the result is 3.
    return std::min(fit, std::max(1, maxColumns));
}

qreal kpiCardWidth(qreal width, int maxColumns)
{
    const int columns = kpiColumns(width, maxColumns);
    // With width 1000 and 4 columns: (1000 − 16·3) / 4 = 238. In a single column the card takes
    // the whole width, even when that is less than 230.
    return (width - dash::gridGap * (columns - 1)) / columns;
}
namespace {

// ---- KpiGrid layout --------------------------------------------------------------------

class KpiGridLayout : public ManualLayout {
public:
    KpiGridLayout(int maxColumns, QWidget *parent)
        : ManualLayout(parent)
        , m_maxColumns(maxColumns)
    {
    }

protected:
    int arrange(const QRect &area, bool apply) const override
    {
        // Hidden cards are left out, so they take no slot and the following cards move up to fill
        // it.
        const auto items = visibleItems();
        if (items.isEmpty())
            return 0;
        const int columns = kpiColumns(area.width(), m_maxColumns);
        const qreal cardWidth = kpiCardWidth(area.width(), m_maxColumns);
        // Fractional card widths are rounded per edge so the gaps stay 16 and the right
        // edge of a full row meets the grid's right edge.
        auto left = [&](int col) { return int(std::lround(col * (cardWidth + dash::gridGap))); };
        // With cardWidth 238, column 3 ends at 3·254 + 238 = 1000, the grid's right edge. When
        // cardWidth is fractional, neighbouring cards may differ by one pixel.
        auto right = [&](int col) {
            return int(std::lround(col * (cardWidth + dash::gridGap) + cardWidth));
        };
        int y = area.top();
        // Each pass handles one row of up to `columns` cards; the last row may hold fewer.
        for (int start = 0; start < items.size(); start += columns) {
            const int end = std::min<int>(int(items.size()), start + columns);
            int rowHeight = 0;
            for (int i = start; i < end; ++i) {
                const int col = i - start;
                // The row height is measured even when apply is false. A measuring call and a
                // placing call therefore return the same total height.
                rowHeight = std::max(rowHeight, itemHeight(items[i], right(col) - left(col)));
            }
            if (apply) {
                for (int i = start; i < end; ++i) {
                    const int col = i - start;
                    const int w = right(col) - left(col);
                    // Each card gets its own height for its width, not the row height. A shorter
                    // card keeps its height at the top of its row.
                    items[i]->setGeometry(
                        QRect(area.left() + left(col), y, w, itemHeight(items[i], w)));
                }
            }
            y += rowHeight;
            // The gap goes only between rows, never after the last one.
            if (end < items.size())
                y += dash::gridGap;
        }
        return y - area.top();
    }

    int preferredWidth() const override
    {
        // The preferred width is that of one full row at the minimum column width. For 3 cards and
        // maxColumns 5: 3·230 + 2·16 = 722. With no visible cards it is 0.
        const int n = std::min<int>(int(visibleItems().size()), std::max(1, m_maxColumns));
        return n * dash::kpiMinColumn + dash::gridGap * std::max(0, n - 1);
    }

private:
    int m_maxColumns;
};

} // namespace

// ---- KpiCard ---------------------------------------------------------------------------

namespace {
constexpr int kpiBadge = 40;
constexpr int kpiBadgeRadius = 10;
constexpr int kpiIcon = 21;
constexpr int kpiTextLines = 3; // at most, for the label and for each note
} // namespace

KpiCard::KpiCard(const QString &icon, Tone tone, const QString &value, const QString &label,
                 const QStringList &notes, const std::optional<Record> &change,
                 std::function<void()> onTap, QWidget *parent)
    : Card(parent)
    , m_tone(tone)
    , m_onTap(std::move(onTap))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    auto *badge =
        new IconView(icon, kpiIcon, tone.foreground, kpiBadge, tone.background, kpiBadgeRadius);
    badge->setObjectName(QStringLiteral("kpi-badge"));
    top->addWidget(badge, 0, Qt::AlignTop);
    top->addStretch(1);
    QStringList description;
    if (change) {
        // The change record is read through its "dir" and "text" entries, both turned into
        // strings.
        const QString dir = change->value(QLatin1String("dir")).toVariant().toString();
        const QString text = change->value(QLatin1String("text")).toVariant().toString();
        auto *chip = new ChangeChip(dir, text);
        chip->setObjectName(QStringLiteral("kpi-change"));
        // The description starts with the chip's own accessible description followed by its text,
        // or with the text alone when the chip has no description.
        description << (chip->accessibleDescription().isEmpty()
                            ? text
                            : chip->accessibleDescription() + QLatin1Char(' ') + text);
        // Drawn smaller (and then elided) when the card is too narrow for the badge and the
        // whole chip.
        top->addWidget(chip, 0, Qt::AlignTop | Qt::AlignRight);
    }
    layout->addLayout(top);
    layout->addSpacing(16);

    auto *valueLabel = new FitLabel(value, Brand::font(Brand::Type::figure), Brand::navy);
    valueLabel->setObjectName(QStringLiteral("kpi-value"));
    layout->addWidget(valueLabel);
    layout->addSpacing(4);

    // The label and the notes are ElidedLabels: they wrap as a label does, and a text too long
    // for three lines ends with "…" (all of it in the tooltip) instead of making its card and
    // its row of cards as tall as itself. They are also measured once for their width, where a
    // wrapping QLabel shapes its text several times over for its size hints.
    auto *labelLabel =
        new ElidedLabel(label, Brand::font(Brand::Type::label), Brand::muted, kpiTextLines);
    labelLabel->setObjectName(QStringLiteral("kpi-label"));
    layout->addWidget(labelLabel);
    for (const QString &note : notes) {
        layout->addSpacing(3);
        auto *noteLabel =
            new ElidedLabel(note, Brand::font(Brand::Type::note), Brand::faintText, kpiTextLines);
        noteLabel->setObjectName(QStringLiteral("kpi-note"));
        layout->addWidget(noteLabel);
    }

    // Assistive technology reads the value followed by its label, for example a figure then what
    // it counts.
    setAccessibleName(value + QLatin1Char(' ') + label);
    description << notes;
    // Empty entries are dropped first, so an empty change text or note leaves no stray ", " in the
    // joined description.
    description.removeAll(QString());
    m_description = description.join(QStringLiteral(", "));
    // Only a card with a callback takes focus and shows the pointing cursor. A card without one
    // cannot be tabbed to.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

AccessibleFacts KpiCard::accessibleFacts() const
{
    AccessibleFacts facts;
    // A clickable card is reported as a button that can be pressed; any other card is reported as
    // a grouping.
    facts.role = m_onTap ? QAccessible::Button : QAccessible::Grouping;
    facts.name = accessibleName();
    facts.description = m_description;
    facts.pressable = bool(m_onTap);
    return facts;
}

void KpiCard::accessiblePress()
{
    if (m_onTap) {
        const auto tap = m_onTap; // the tap may replace the page that holds this card
        tap();
    }
}

void KpiCard::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
    // The ring needs both conditions: focus that came from the keyboard, and focus the card still
    // holds.
    const bool ring = m_keyboardFocus && hasFocus();
    // A card that cannot be clicked, or one neither hovered nor showing the ring, is drawn as a
    // plain Card.
    if (!m_onTap || !(m_hovered || ring))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the stroke on whole pixels, so the edge of the border stays
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // When the ring shows it wins over the hover border: a blue stroke 1.6 wide instead of the
    // input border colour at 1.
    p.setPen(QPen(ring ? Brand::color(Brand::brandBlue) : Brand::color(Brand::inputBorder),
                  ring ? 1.6 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, Brand::cardRadius, Brand::cardRadius);
}

void KpiCard::mousePressEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton) {
        // The press is recorded so that a release only counts when the press also began on this
        // card.
        m_pressed = true;
        m_keyboardFocus = false; // pressed with the mouse: no ring
        update();
        event->accept();
        return;
    }
    Card::mousePressEvent(event);
}

void KpiCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed flag is cleared on every release, whether or not that release leads to a tap.
    const bool wasPressed = std::exchange(m_pressed, false);
    // A release outside the card cancels the tap, which lets the user drag off the card to change
    // their mind.
    if (m_onTap && wasPressed && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint())) {
        event->accept();
        const auto tap = m_onTap; // the tap may replace the page that holds this card
        tap();
        return;
    }
    Card::mouseReleaseEvent(event);
}

void KpiCard::keyPressEvent(QKeyEvent *event)
{
    // Return, keypad Enter and Space activate the card, just as a click does.
    if (m_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                    event->key() == Qt::Key_Space)) {
        event->accept();
        const auto tap = m_onTap;
        tap();
        return;
    }
    Card::keyPressEvent(event);
}

void KpiCard::focusInEvent(QFocusEvent *event)
{
    // For a focus change that windowSwitch reports, the flag keeps its value. A ring shown before
    // the switch therefore comes back with the window.
    if (!windowSwitch(event))
        m_keyboardFocus = focusFromKeyboard(event);
    update();
    Card::focusInEvent(event);
}

void KpiCard::focusOutEvent(QFocusEvent *event)
{
    if (!windowSwitch(event))
        m_keyboardFocus = false;
    update();
    Card::focusOutEvent(event);
}

void KpiCard::enterEvent(QEnterEvent *event)
{
    // The hover flag is kept for every card, but only a clickable card repaints for it, because
    // paintEvent ignores hover otherwise.
    m_hovered = true;
    if (m_onTap)
        update();
    Card::enterEvent(event);
}

void KpiCard::leaveEvent(QEvent *event)
{
    m_hovered = false;
    if (m_onTap)
        update();
    Card::leaveEvent(event);
}

// ---- KpiGrid ---------------------------------------------------------------------------

KpiGrid::KpiGrid(const QList<QWidget *> &cards, int maxColumns, QWidget *parent)
    : QWidget(parent)
    , m_maxColumns(maxColumns)
{
    // The layout is installed on this widget and receives the cards in the order they are given.
    // That order is their reading order in the grid.
    auto *layout = new KpiGridLayout(maxColumns, this);
    for (QWidget *card : cards)
        layout->addWidget(card);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets the grid grow taller as it narrows and its cards wrap into more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int KpiGrid::columns() const
{
    // This count uses the grid's contents width, the same rule the layout uses when it places the
    // cards.
    return kpiColumns(contentsRect().width(), m_maxColumns);
}

} // namespace korvid
