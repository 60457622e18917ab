#pragma once
// The dashboard look shared by the home page, the school and teaching dashboards and the
// administration pages: key-figure cards in a responsive grid, titled panels in one or two
// columns, meters, period chips, empty notes, the greeting header and the scrolling body.
//
// Every block is built from its inputs and never changes them afterwards; the page that holds
// the blocks owns the data and builds them again when it changes. The layout rules (grid
// columns, column breakpoint, meter fraction, status labels …) are free functions so that
// they can be checked without a screen.
#include "api.h"
#include "brand.h"
#include "ui/blocks.h"
#include "ui/icon_view.h"
#include "ui/pill.h"

#include <QAbstractButton>
#include <QCoroTask>
#include <QLayout>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPainter;

namespace korvid {

// ---- Tone ------------------------------------------------------------------------------

// A pair of colours, background then foreground, for the icon badge of a key-figure card (and
// the avatars that borrow the dashboard's colours).
struct Tone {
    QRgb background = Brand::toneSlate.background;
    QRgb foreground = Brand::toneSlate.foreground;

    constexpr Tone() = default;
    constexpr Tone(Brand::TonePair pair) // NOLINT(google-explicit-constructor)
        : background(pair.background)
        , foreground(pair.foreground)
    {
    }

    QColor bg() const { return QColor::fromRgba(background); }
    QColor fg() const { return QColor::fromRgba(foreground); }

    // The dashboards' pairs by their plain names; `slate` is the fallback of a figure without
    // its own tone.
    static const Tone blue;
    static const Tone violet;
    static const Tone sky;
    static const Tone green;
    static const Tone amber;
    static const Tone orange;
    static const Tone red;
    static const Tone slate;

    // The pair of a plain name ("blue", "violet", "sky", "green", "amber", "orange", "red",
    // "slate"); any other name gives slate.
    static Tone named(const QString &name);

    friend constexpr bool operator==(const Tone &a, const Tone &b)
    {
        return a.background == b.background && a.foreground == b.foreground;
    }
};

inline constexpr Tone Tone::blue{Brand::toneBlue};
inline constexpr Tone Tone::violet{Brand::toneViolet};
inline constexpr Tone Tone::sky{Brand::toneSky};
inline constexpr Tone Tone::green{Brand::toneGreen};
inline constexpr Tone Tone::amber{Brand::toneAmber};
inline constexpr Tone Tone::orange{Brand::toneOrange};
inline constexpr Tone Tone::red{Brand::toneRed};
inline constexpr Tone Tone::slate{Brand::toneSlate};

// ---- sizes -----------------------------------------------------------------------------

namespace dash {
inline constexpr int gridGap = 16;          // between key-figure cards, and between columns
inline constexpr int kpiMinColumn = 230;    // a grid column is never narrower than this to fit
inline constexpr int colsBreakpoint = 1000; // every page passes this to Cols
inline constexpr int bodyMaxWidth = 1440;
inline constexpr int bodySpacing = 18;
inline constexpr int headerGap = 22; // space after a DashHeader
} // namespace dash

// ---- layout rules ----------------------------------------------------------------------

// Columns of a KpiGrid `width` wide: as many 230-pixel columns as fit (at least one), but no
// more than `maxColumns` (itself taken as at least one).
int kpiColumns(qreal width, int maxColumns);
// Width of every card of such a grid: the width less the gaps, shared by the columns.
qreal kpiCardWidth(qreal width, int maxColumns);

// Whether Cols places its children side by side (the width reaches the breakpoint).
bool colsSideBySide(qreal width, int breakpoint = dash::colsBreakpoint);
// Widths of `count` side-by-side children in `width`, 16 apart, shared in proportion to
// `flexes` (one each when empty or of another length; a flex below 1 counts as 1).
QList<qreal> colsWidths(qreal width, int count, const QList<int> &flexes = {});

// Filled part of a meter: value / max held between 0 and 1; 0 when max is 0 or less.
qreal meterFraction(qint64 value, qint64 max);

// The chip text of a range key: "Today" for "today", otherwise the key in capitals.
QString rangeChipText(const QString &key);

// The label and tone that statusPill gives a server status word.
QString statusLabel(const QString &status);
PillTone statusTone(const QString &status);

// Whether DashHeader's actions move below the title block: the title block's natural width,
// a gap and the actions' row do not fit beside each other.
bool headerActionsWrap(int titleWidth, int actionsWidth, int available);

// ---- layouts shared by the blocks ------------------------------------------------------

namespace detail {

// A layout that places its items by a rule of its own and always answers height-for-width.
// Subclasses implement arrange(), which either measures (apply false) or places the items.
class ManualLayout : public QLayout {
public:
    explicit ManualLayout(QWidget *parent = nullptr);
    ~ManualLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    // The height an item takes at a given width (its height-for-width when it has one).
    static int itemHeight(QLayoutItem *item, int width);

protected:
    // Places the visible items inside `area` when `apply` is set; returns the height used.
    virtual int arrange(const QRect &area, bool apply) const = 0;
    // The width the layout would like (before margins).
    virtual int preferredWidth() const = 0;
    virtual int minimumWidth() const { return 0; }
    QList<QLayoutItem *> visibleItems() const;

private:
    QList<QLayoutItem *> m_items;
};

// Left-to-right flow that wraps, `hGap` and `vGap` apart, items at their preferred size.
class FlowLayout : public ManualLayout {
public:
    FlowLayout(int hGap, int vGap, QWidget *parent = nullptr);

protected:
    int arrange(const QRect &area, bool apply) const override;
    int preferredWidth() const override;
    int minimumWidth() const override;

private:
    int m_hGap;
    int m_vGap;
};

// One line of text cut with an ellipsis when it does not fit; it can shrink to nothing.
class ElidedLabel : public QWidget {
public:
    ElidedLabel(QString text, const QFont &font, QRgb color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QRgb m_color;
};

} // namespace detail

// ---- KpiCard ---------------------------------------------------------------------------

// One key figure: icon badge in its tone, an optional change chip at the far right, the value
// in large type, its label and a few note lines. The whole card reacts to a click when `onTap`
// is given.
class KpiCard : public Card {
    Q_OBJECT
public:
    KpiCard(const QString &icon, Tone tone, const QString &value, const QString &label,
            const QStringList &notes = {}, const std::optional<Record> &change = std::nullopt,
            std::function<void()> onTap = {}, QWidget *parent = nullptr);

    Tone tone() const { return m_tone; }
    bool clickable() const { return bool(m_onTap); }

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
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_keyboardFocus = false; // the focus ring shows only for keyboard focus
};

// ---- KpiGrid ---------------------------------------------------------------------------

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

// ---- Cols ------------------------------------------------------------------------------

// Panels side by side (top-aligned, 16 apart, widths in proportion to `flexes`) from
// `breakpoint` wide, stacked full-width and 16 apart below it.
class Cols : public QWidget {
    Q_OBJECT
public:
    explicit Cols(const QList<QWidget *> &children, const QList<int> &flexes = {},
                  int breakpoint = dash::colsBreakpoint, QWidget *parent = nullptr);

    bool sideBySide() const;

private:
    int m_breakpoint;
};

// ---- Panel -----------------------------------------------------------------------------

// A card with a header (the title in capitals, an optional subtitle, an optional action at the
// top right) and a body, padded or flush with the card's sides. The content is clipped to the
// card's rounded shape.
class Panel : public Card {
    Q_OBJECT
public:
    Panel(const QString &title, const std::optional<QString> &subtitle, QWidget *body,
          QWidget *action = nullptr, bool padded = true, QWidget *parent = nullptr);

    QWidget *body() const { return m_body; }

    // A flat text button for a panel's `action`.
    static QAbstractButton *textAction(const QString &text, std::function<void()> onClick,
                                       QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_body = nullptr;
    QPointer<QWidget> m_frame; // drawn above the content: the rounded clip and the border
};

// ---- RangeChips ------------------------------------------------------------------------

// One chip per period key in the given order, 6 apart and wrapping; the selected key is filled
// red. A click on any chip, the selected one included, calls `onSelect` with its key.
class RangeChips : public QWidget {
    Q_OBJECT
public:
    using Ranges = QList<QPair<QString, QString>>; // key, label (the label is not shown)

    RangeChips(const Ranges &ranges, const QString &selected,
               std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }

private:
    QString m_selected;
};

// ---- MeterRow --------------------------------------------------------------------------

// A label with its figure at the right (and an optional trailing piece), over a 7-pixel bar
// filled to meterFraction. The figure is never clamped.
class MeterRow : public QWidget {
    Q_OBJECT
public:
    MeterRow(const QString &label, qint64 value, qint64 max,
             const std::optional<QString> &valueText, const QColor &color,
             QWidget *trailing = nullptr, QWidget *parent = nullptr);

    qreal fraction() const { return m_fraction; }
    QString figure() const;

private:
    qreal m_fraction;
    QLabel *m_figure;
};

// ---- DashHeader ------------------------------------------------------------------------

// The greeting title (28, extra bold) with a grey subtitle, and the actions at the right; on a
// window too narrow for both, the actions wrap below the title block. 22 pixels follow it.
class DashHeader : public QWidget {
    Q_OBJECT
public:
    DashHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions = {},
               QWidget *parent = nullptr);

    bool actionsWrapped() const;

private:
    class Layout;
    Layout *m_layout;
};

// ---- DashBody --------------------------------------------------------------------------

// The scrolling body of a dashboard: the children top to bottom, stretched to a centred
// column at most 1440 wide, 18 apart, with margins 32/28/32/48. With `onRefresh` it offers the
// same pull-to-refresh as PageBody (it is a PageBody with the dashboard's measures).
class DashBody : public QWidget {
    Q_OBJECT
public:
    explicit DashBody(const QList<QWidget *> &children, AsyncAction onRefresh = {},
                      QWidget *parent = nullptr);

    PageBody *page() const { return m_page; }
    // The widget that holds the children (its width is the content width).
    QWidget *column() const { return m_column; }

private:
    PageBody *m_page;
    QWidget *m_column;
};

// ---- EmptyNote -------------------------------------------------------------------------

// For an empty panel: a light grey icon over the centred grey text, 26 pixels above and below.
class EmptyNote : public QWidget {
    Q_OBJECT
public:
    EmptyNote(const QString &text, const QString &icon, QWidget *parent = nullptr);
};

// ---- statusPill ------------------------------------------------------------------------

// A Pill for a server status word (statusLabel and statusTone).
Pill *statusPill(const QString &status, QWidget *parent = nullptr);

} // namespace korvid
