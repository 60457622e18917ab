/*
 * Builds the frame widgets of a dashboard page and the free layout rules they share, so that the
 * same arithmetic both places the children and answers queries such as Cols::sideBySide and
 * DashHeader::actionsWrapped. ColsLayout and DashHeader::Layout derive from ManualLayout and do
 * all their work in arrange(area, apply), which returns the height used and sets child geometry
 * only when apply is true. Panel stacks a header and a body inside a Card, then keeps a PanelFrame
 * overlay above them and resizes it with the panel, so that the corners and border are painted
 * over the content. DashBody puts a margin-carrying column inside a PageBody, and EmptyNote stacks
 * an icon over a caption.
 */
#include "widgets/panels.h"

#include "brand.h"
#include "ui/accessible.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace korvid {

// ---- layout rules ----------------------------------------------------------------------

bool colsSideBySide(qreal width, int breakpoint)
{
    // The breakpoint itself counts as wide enough: with a breakpoint of 1000, a width of 1000
    // gives side by side and 999 gives stacked.
    return width >= breakpoint;
}

// Example: width 1000, count 3, flexes {2, 1, 1} gives free = 1000 - 16 * 2 = 968 and sum = 4, so
// the widths are 484, 242 and 242. The gaps are not part of the list; a count of 0 or less gives
// an empty list.
QList<qreal> colsWidths(qreal width, int count, const QList<int> &flexes)
{
    QList<qreal> widths;
    if (count <= 0)
        return widths;
    // A flex list of the wrong length is ignored as a whole, so every child gets one equal share
    // rather than only some children using their flexes.
    const bool useFlexes = flexes.size() == count;
    qreal sum = 0;
    for (int i = 0; i < count; ++i)
        sum += useFlexes ? std::max(1, flexes[i]) : 1;
    // The gaps are taken out before the space is shared; if they do not fit, free becomes 0 and
    // every width is 0 instead of negative.
    const qreal free = std::max<qreal>(0, width - dash::colsGap * (count - 1));
    for (int i = 0; i < count; ++i)
        widths << free * (useFlexes ? std::max(1, flexes[i]) : 1) / sum;
    return widths;
}

namespace {
constexpr int headerActionGap = 16; // least space between the title block and the actions
constexpr int headerActionSpacing = 8;
constexpr int headerWrapSpacing = 12;
} // namespace

bool headerActionsWrap(int titleWidth, int actionsWidth, int available)
{
    // Example: a title of 300 and actions of 200 need 516 in all; with 515 available they wrap,
    // and with 516 they stay side by side.
    return titleWidth + headerActionGap + actionsWidth > available;
}

namespace {

// ---- Cols layout -----------------------------------------------------------------------

class ColsLayout : public ManualLayout {
public:
    ColsLayout(QList<int> flexes, int breakpoint, QWidget *parent)
        : ManualLayout(parent)
        , m_flexes(std::move(flexes))
        , m_breakpoint(breakpoint)
    {
    }

protected:
    int arrange(const QRect &area, bool apply) const override
    {
        // Hidden children are left out entirely; with no visible child the layout takes no height.
        const auto items = visibleItems();
        if (items.isEmpty())
            return 0;
        // Flexes belong to the children in order; a hidden child takes its flex along.
        QList<int> flexes;
        // Flexes are used only when there is one for every child, hidden children included, so a
        // child's flex stays with it when a child before it is hidden; otherwise the list stays
        // empty and the visible children share the width equally.
        if (m_flexes.size() == count()) {
            for (int i = 0; i < count(); ++i)
                if (!itemAt(i)->isEmpty())
                    flexes << m_flexes[i];
        }
        // A single visible child is always stacked at full width, even when the area is wider than
        // the breakpoint.
        if (items.size() > 1 && colsSideBySide(area.width(), m_breakpoint)) {
            const QList<qreal> widths = colsWidths(area.width(), int(items.size()), flexes);
            qreal x = 0;
            int height = 0;
            for (int i = 0; i < items.size(); ++i) {
                // Both edges are rounded from the running real-valued x, so the rounding errors do
                // not add up along the row and the last column's right edge stays at the rounded
                // full width.
                const int l = int(std::lround(x));
                const int r = int(std::lround(x + widths[i]));
                // Each column is top-aligned at its own height-for-width; the row's height is the
                // tallest of them.
                const int h = itemHeight(items[i], r - l);
                if (apply)
                    items[i]->setGeometry(QRect(area.left() + l, area.top(), r - l, h));
                height = std::max(height, h);
                x += widths[i] + dash::colsGap;
            }
            return height;
        }
        // Stacked: each child spans the full width at its own height, with the gap only between
        // children. For example, heights 100 and 200 give 100 + 16 + 200 = 316.
        int y = area.top();
        for (int i = 0; i < items.size(); ++i) {
            const int h = itemHeight(items[i], area.width());
            if (apply)
                items[i]->setGeometry(QRect(area.left(), y, area.width(), h));
            y += h;
            if (i + 1 < items.size())
                y += dash::colsGap;
        }
        return y - area.top();
    }

    // The widest visible child's hint is used in both modes; side-by-side widths are not added up
    // here.
    int preferredWidth() const override
    {
        int w = 0;
        for (QLayoutItem *item : visibleItems())
            w = std::max(w, item->sizeHint().width());
        return w;
    }

    int minimumWidth() const override
    {
        int w = 0;
        for (QLayoutItem *item : visibleItems())
            w = std::max(w, item->minimumSize().width());
        return w;
    }

private:
    QList<int> m_flexes;
    int m_breakpoint;
};

// ---- Panel frame -----------------------------------------------------------------------

// Drawn above a panel's content: covers what lies outside the rounded corners with the colour
// behind the panel and draws the border, so rows that paint their own background stay inside
// the card's shape.
class PanelFrame : public QWidget {
public:
    explicit PanelFrame(QWidget *panel)
        : QWidget(panel)
    {
        // The overlay covers the whole panel, so it has to let clicks and focus pass to the
        // content beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setAccessibleRole(this, QAccessible::Graphic); // the card's outline only
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the 1-pixel border on whole pixels inside the widget, so
        // none of it is clipped at the edges.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath card;
        card.addRoundedRect(r, Brand::cardRadius, Brand::cardRadius);
        // The whole rectangle minus the rounded card leaves only the four corner slivers, which
        // are filled with the surrounding colour to hide any content that spills past the curve.
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        outside = outside.subtracted(card);
        p.fillPath(outside, behind());
        p.setPen(QPen(Brand::color(Brand::cardBorder), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(card);
    }

private:
    // Walks up from the panel's parent to the first ancestor that fills its own background or is a
    // window, and takes that ancestor's background-role colour. If no such ancestor exists, the
    // page background colour is used.
    QColor behind() const
    {
        const QWidget *panel = parentWidget();
        for (const QWidget *w = panel ? panel->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (w->autoFillBackground() || w->isWindow())
                return w->palette().color(w->backgroundRole());
        }
        return Brand::color(Brand::pageBackground);
    }
};

} // namespace

// ---- Cols ------------------------------------------------------------------------------

Cols::Cols(const QList<QWidget *> &children, const QList<int> &flexes, int breakpoint,
           QWidget *parent)
    : QWidget(parent)
    , m_breakpoint(breakpoint)
{
    auto *layout = new ColsLayout(flexes, breakpoint, this);
    for (QWidget *child : children)
        layout->addWidget(child);
    // Height depends on width, because a narrow Cols stacks its children and grows taller, so
    // enclosing layouts must ask for heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool Cols::sideBySide() const
{
    return colsSideBySide(width(), m_breakpoint);
}

// ---- Panel -----------------------------------------------------------------------------

Panel::Panel(const QString &title, const std::optional<QString> &subtitle, QWidget *body,
             QWidget *action, bool padded, QWidget *parent)
    : Card(parent)
    , m_body(body)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(22, 20, 18, 0);
    header->setSpacing(12);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    // Only the visible title is put in capitals; the accessible name set at the end keeps the
    // title as given.
    auto *titleLabel = textLabel(title.toUpper(), Brand::Type::panelTitle, Brand::navy);
    titleLabel->setObjectName(QStringLiteral("panel-title"));
    titles->addWidget(titleLabel);
    if (subtitle && !subtitle->isEmpty()) {
        auto *sub = textLabel(*subtitle, Brand::Type::caption, Brand::muted);
        sub->setObjectName(QStringLiteral("panel-subtitle"));
        titles->addWidget(sub);
    }
    // The stretch on the title block pushes the optional action to the right edge.
    header->addLayout(titles, 1);
    if (action)
        header->addWidget(action, 0, Qt::AlignTop | Qt::AlignRight);
    layout->addLayout(header);

    auto *bodyBox = new QVBoxLayout;
    // Padded bodies share the header's 22-pixel left inset; unpadded bodies run flush to the
    // card's sides, with only 10 pixels of space under the header.
    if (padded)
        bodyBox->setContentsMargins(22, 16, 22, 20);
    else
        bodyBox->setContentsMargins(0, 10, 0, 0);
    bodyBox->setSpacing(0);
    if (body)
        bodyBox->addWidget(body);
    layout->addLayout(bodyBox);

    // Created after the header and body and raised, so it stacks above every child; it gets its
    // size only in resizeEvent.
    m_frame = new PanelFrame(this);
    m_frame->raise();
    setAccessibleName(title);
}

QAbstractButton *Panel::textAction(const QString &text, std::function<void()> onClick,
                                   QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Brand::font(Brand::Type::action));
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: transparent; border: none;"
                       " padding: 4px 8px; border-radius: 8px; }"
                       "QPushButton:hover { background: %2; }")
            .arg(Brand::css(Brand::brandBlue), Brand::css(Brand::toneBlue.background)));
    if (onClick)
        QObject::connect(button, &QPushButton::clicked, button, [onClick] { onClick(); });
    return button;
}

void Panel::paintEvent(QPaintEvent *event)
{
    Card::paintEvent(event);
}

void Panel::resizeEvent(QResizeEvent *event)
{
    Card::resizeEvent(event);
    // m_frame is a QPointer, so a frame that has been deleted is skipped. Raising it again keeps
    // it above any children added since construction.
    if (m_frame) {
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
}

// ---- DashHeader ------------------------------------------------------------------------

// The title block on the left and the actions at the right, vertically centred on it; when
// the title block's natural width and the actions do not fit side by side, the actions go
// below it, 12 apart.
class DashHeader::Layout : public ManualLayout {
public:
    Layout(int titleNatural, QWidget *parent)
        : ManualLayout(parent)
        , m_titleNatural(titleNatural)
    {
    }

    // Without a visible actions item the header never wraps. The title side uses the natural text
    // width measured at construction, not the title item's current size.
    bool wraps(int width) const
    {
        QLayoutItem *actions = itemAt(1);
        if (!actions || actions->isEmpty())
            return false;
        return headerActionsWrap(m_titleNatural, actions->sizeHint().width(), width);
    }

protected:
    int arrange(const QRect &area, bool apply) const override
    {
        QLayoutItem *title = itemAt(0);
        QLayoutItem *actions = itemAt(1);
        if (!title)
            return 0;
        // With no actions, the title block takes the full width.
        if (!actions || actions->isEmpty()) {
            const int h = itemHeight(title, area.width());
            if (apply)
                title->setGeometry(QRect(area.left(), area.top(), area.width(), h));
            return h;
        }
        const QSize actionsSize = actions->sizeHint();
        if (wraps(area.width())) {
            const int h = itemHeight(title, area.width());
            // Wrapped actions keep their preferred width, capped at the area width, and sit
            // left-aligned 12 pixels below the title block.
            const int aw = std::min(area.width(), actionsSize.width());
            const int ah = itemHeight(actions, aw);
            if (apply) {
                title->setGeometry(QRect(area.left(), area.top(), area.width(), h));
                actions->setGeometry(
                    QRect(area.left(), area.top() + h + headerWrapSpacing, aw, ah));
            }
            return h + headerWrapSpacing + ah;
        }
        // Side by side, the title gets what remains after the gap and the actions, and both are
        // centred in the taller of the two. Example: a title of 60 and actions of 36 give a height
        // of 60, and the actions sit 12 pixels down.
        const int tw = area.width() - headerActionGap - actionsSize.width();
        const int th = itemHeight(title, tw);
        const int height = std::max(th, actionsSize.height());
        if (apply) {
            title->setGeometry(QRect(area.left(), area.top() + (height - th) / 2, tw, th));
            actions->setGeometry(QRect(area.left() + area.width() - actionsSize.width(),
                                       area.top() + (height - actionsSize.height()) / 2,
                                       actionsSize.width(), actionsSize.height()));
        }
        return height;
    }

    int preferredWidth() const override
    {
        QLayoutItem *actions = itemAt(1);
        // The preferred width is what the header needs to keep the actions on the title's line.
        return m_titleNatural +
               (actions && !actions->isEmpty() ? headerActionGap + actions->sizeHint().width() : 0);
    }

private:
    int m_titleNatural;
};

DashHeader::DashHeader(const QString &title, const QString &subtitle,
                       const QList<QWidget *> &actions, QWidget *parent)
    : QWidget(parent)
{
    const QFont titleFont = Brand::font(Brand::Type::dashTitle);
    const QFont subtitleFont = Brand::font(Brand::Type::body);

    auto *titleBlock = new QWidget(this);
    titleBlock->setObjectName(QStringLiteral("dash-title-block"));
    auto *titles = new QVBoxLayout(titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto *titleLabel = textLabel(title, titleFont, Brand::navy);
    titleLabel->setObjectName(QStringLiteral("dash-title"));
    titles->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(subtitle, subtitleFont, Brand::muted);
        sub->setObjectName(QStringLiteral("dash-subtitle"));
        titles->addWidget(sub);
    }

    // The natural width is the wider of the title and the subtitle, each measured in its own font
    // and rounded up. An empty subtitle measures 0, so the title alone decides.
    const int natural =
        int(std::ceil(std::max(QFontMetricsF(titleFont).horizontalAdvance(title),
                               QFontMetricsF(subtitleFont).horizontalAdvance(subtitle))));
    m_layout = new Layout(natural, this);
    // The bottom margin supplies the headerGap of space that follows the header.
    m_layout->setContentsMargins(0, 0, 0, dash::headerGap);
    m_layout->addWidget(titleBlock);
    // Without actions the layout holds only the title block, so itemAt(1) is null and the header
    // never wraps.
    if (!actions.isEmpty()) {
        auto *row = new QWidget(this);
        row->setObjectName(QStringLiteral("dash-actions"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(headerActionSpacing);
        for (QWidget *action : actions)
            rowLayout->addWidget(action, 0, Qt::AlignVCenter);
        m_layout->addWidget(row);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

bool DashHeader::actionsWrapped() const
{
    return m_layout->wraps(contentsRect().width());
}

// ---- DashBody --------------------------------------------------------------------------

namespace {
constexpr int bodyMarginLeft = 32;
constexpr int bodyMarginTop = 28;
constexpr int bodyMarginRight = 32;
constexpr int bodyMarginBottom = 48;
} // namespace

DashBody::DashBody(const QList<QWidget *> &children, AsyncAction onRefresh, QWidget *parent)
    : QWidget(parent)
{
    // The dashboard's measures on top of PageBody's: the column carries the difference in
    // margins, so the page keeps one pull-to-refresh for both kinds of body.
    const int extraLeft = bodyMarginLeft - Brand::pageMarginLeft;
    // The width limit handed to PageBody is widened by the same extra side margins that the column
    // adds, so those margins do not eat into bodyMaxWidth.
    const int extraRight = bodyMarginRight - Brand::pageMarginRight;
    // Built from the top down: the page and its column are in place before the children go
    // into it, so each child is put into a parent once (putting a part into a parent hands the
    // style and the font down the whole part again).
    m_page =
        new PageBody({}, std::move(onRefresh), dash::bodyMaxWidth + extraLeft + extraRight, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_page);
    m_column = new QWidget;
    m_column->setObjectName(QStringLiteral("dash-column"));
    auto *layout = new QVBoxLayout(m_column);
    // The top and bottom are likewise only the difference from the page's own margins, so the sum
    // of the two gives the dashboard's 28 and 48.
    layout->setContentsMargins(extraLeft, bodyMarginTop - Brand::pageMarginTop, extraRight,
                               bodyMarginBottom - Brand::pageMarginBottom);
    layout->setSpacing(dash::bodySpacing);
    m_page->add(m_column);
    for (QWidget *child : children)
        layout->addWidget(child);
}

// ---- EmptyNote -------------------------------------------------------------------------

namespace {
constexpr int emptyIconSize = 30;
} // namespace

EmptyNote::EmptyNote(const QString &text, const QString &icon, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 26, 16, 26);
    layout->setSpacing(0);
    // The icon is centred on its own line, and the label below it centres its text across the full
    // width.
    auto *iconView = new IconView(icon, emptyIconSize, Brand::emptyIcon);
    iconView->setObjectName(QStringLiteral("empty-icon"));
    layout->addWidget(iconView, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    auto *label = textLabel(text, Brand::Type::small, Brand::muted);
    label->setObjectName(QStringLiteral("empty-text"));
    label->setAlignment(Qt::AlignHCenter);
    layout->addWidget(label);
}

} // namespace korvid
