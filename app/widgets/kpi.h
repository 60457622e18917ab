#pragma once
// Key figures: the card of one figure (KpiCard) and the grid of equal-width columns that holds
// them (KpiGrid), with the grid's column rule as free functions.
#include "api.h"
#include "ui/accessible.h"
#include "ui/blocks.h"
#include "widgets/tone.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace korvid {

namespace dash {
inline constexpr int gridGap = 16;       // between key-figure cards, both ways
inline constexpr int kpiMinColumn = 230; // a grid column is never narrower than this to fit
} // namespace dash

// Columns of a KpiGrid `width` wide: as many 230-pixel columns as fit (at least one), but no
// more than `maxColumns` (itself taken as at least one).
int kpiColumns(qreal width, int maxColumns);
// Width of every card of such a grid: the width less the gaps, shared by the columns.
qreal kpiCardWidth(qreal width, int maxColumns);

// One key figure: icon badge in its tone, an optional change chip at the far right, the value
// in large type, its label and a few note lines. The whole card reacts to a click when `onTap`
// is given (hover border, Enter and Space, a focus ring for keyboard focus only). To assistive
// technology it is named "value label", with the change and the notes as its description; a
// button with the "press" action when it reacts to a click.
class KpiCard : public Card, public AccessibleFigure {
    Q_OBJECT
public:
    KpiCard(const QString &icon, Tone tone, const QString &value, const QString &label,
            const QStringList &notes = {}, const std::optional<Record> &change = std::nullopt,
            std::function<void()> onTap = {}, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    bool clickable() const { return bool(m_onTap); }
    // Whether the focus ring shows (keyboard focus only).
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus(); }

    AccessibleFacts accessibleFacts() const override;
    void accessiblePress() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Tone m_tone;
    std::function<void()> m_onTap;
    QString m_description;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // the focus ring shows only for keyboard focus
};

// Cards in rows of equal-width columns (kpiColumns), flowing left to right, 16 apart both
// ways. Every card has the same width; a row is as high as its tallest card; a short last row
// stays short (cards do not stretch to fill it).
class KpiGrid : public QWidget {
    Q_OBJECT
public:
    explicit KpiGrid(const QList<QWidget *> &cards, int maxColumns = 5, QWidget *parent = nullptr);

    int maxColumns() const { return m_maxColumns; }
    int columns() const;

private:
    int m_maxColumns;
};

} // namespace korvid
