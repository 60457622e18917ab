#pragma once
// The frame of a dashboard page: the scrolling body (DashBody), the greeting header
// (DashHeader), titled panels (Panel) laid out side by side or stacked (Cols), and the note of
// an empty panel (EmptyNote), with their layout rules as free functions.
#include "ui/blocks.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace korvid {

namespace dash {
inline constexpr int colsGap = 16;          // between side-by-side or stacked panels
inline constexpr int colsBreakpoint = 1000; // every page passes this to Cols
inline constexpr int bodyMaxWidth = 1440;
inline constexpr int bodySpacing = 18;
inline constexpr int headerGap = 22; // space after a DashHeader
} // namespace dash

// Whether Cols places its children side by side (the width reaches the breakpoint).
bool colsSideBySide(qreal width, int breakpoint = dash::colsBreakpoint);
// Widths of `count` side-by-side children in `width`, 16 apart, shared in proportion to
// `flexes` (one each when empty or of another length; a flex below 1 counts as 1).
QList<qreal> colsWidths(qreal width, int count, const QList<int> &flexes = {});

// Whether DashHeader's actions move below the title block: the title block's natural width,
// a gap and the actions' row do not fit beside each other.
bool headerActionsWrap(int titleWidth, int actionsWidth, int available);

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

// A card with a header (the title in capitals, an optional subtitle, an optional action at the
// top right) and a body, padded or flush with the card's sides. The content is clipped to the
// card's rounded shape. Object names "panel-title", "panel-subtitle".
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

// The greeting title (28, extra bold) with a grey subtitle, and the actions at the right; on a
// window too narrow for both, the actions wrap below the title block. 22 pixels follow it.
// Object names "dash-title-block", "dash-title", "dash-subtitle", "dash-actions".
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

// For an empty panel: a light grey icon over the centred grey text, 26 pixels above and below.
// Object names "empty-icon", "empty-text".
class EmptyNote : public QWidget {
    Q_OBJECT
public:
    EmptyNote(const QString &text, const QString &icon, QWidget *parent = nullptr);
};

} // namespace korvid
