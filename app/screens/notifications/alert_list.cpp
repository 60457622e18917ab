// The alerts list: model, delegate and view.
#include "screens/notifications/alert_list.h"

#include "brand.h"
#include "screens/notifications.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/focus.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/list_row.h"
#include "ui/text.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolTip>
#include <QWheelEvent>
#include <cmath>

namespace korvid::notifications {

using namespace Qt::StringLiterals;

namespace {

// The side of the link icon in pixels; place reserves it plus ListRow::trailingGap at the row's
// right end.
constexpr int linkIconSize = 18;
constexpr int minHeight = 56; // as a list row
// The focus ring's pen width; paint insets the ring by half of it plus 1 so the stroke stays
// inside the row.
constexpr qreal focusRingWidth = 2;

// Line spacing rounded up to whole pixels. place and rowHeight both use it, so the painted lines
// fit exactly in the height the row reserves.
int lineHeight(Brand::Type role)
{
    return int(std::ceil(QFontMetricsF(Brand::font(role)).lineSpacing()));
}

bool isRead(const Record &item)
{
    return b(item, "read"_L1);
}

// The rows' parts, placed in a row's rect (the divider above it excluded).
struct Parts {
    QRect icon;
    QRect title;
    QList<QRect> lines; // one per subtitle line
    QRect link;         // empty without a link
};

// Icon and text block are centred vertically. QRect::center() rounds down over an inclusive
// bottom, hence the +1. For a row at top 0 and height 56, center().y() is 27, so a 40-pixel text
// block starts at 27 - 20 + 1 = 8, leaving 8 pixels above and 8 below.
Parts place(const QRect &row, const QModelIndex &index)
{
    Parts parts;
    const int left = row.left() + ListRow::padX;
    parts.icon = QRect(left, row.center().y() - ListRow::iconSize / 2 + 1, ListRow::iconSize,
                       ListRow::iconSize);
    // right() is inclusive, so the link rect starts at right - size + 1, and the text width below
    // adds 1 back.
    int right = row.right() - ListRow::padX;
    if (!index.data(alertLinkRole).toString().isEmpty()) {
        parts.link = QRect(right - linkIconSize + 1, row.center().y() - linkIconSize / 2 + 1,
                           linkIconSize, linkIconSize);
        right -= linkIconSize + ListRow::trailingGap;
    }
    const int textLeft = left + ListRow::iconSize + ListRow::leadingGap;
    // Clamped to zero so a very narrow row yields empty rects rather than negative widths.
    const int width = std::max(0, right - textLeft + 1);
    const int titleHeight = lineHeight(Brand::Type::listTitle);
    const int lineStep = lineHeight(Brand::Type::listSubtitle);
    const QStringList lines = index.data(alertSubtitleRole).toString().split(u'\n');
    // Splitting an empty subtitle gives one empty string; that case counts as no subtitle, so the
    // title alone is centred and no gap is added.
    const bool empty = lines.size() == 1 && lines.first().isEmpty();
    const int textHeight =
        titleHeight + (empty ? 0 : ListRow::textGap + int(lines.size()) * lineStep);
    int y = row.center().y() - textHeight / 2 + 1;
    parts.title = QRect(textLeft, y, width, titleHeight);
    y += titleHeight + ListRow::textGap;
    if (!empty) {
        // One rect per subtitle line; rowHeight reserves two subtitle lines for a row with a body
        // and one without.
        for (qsizetype n = 0; n < lines.size(); ++n, y += lineStep)
            parts.lines << QRect(textLeft, y, width, lineStep);
    }
    return parts;
}

// The nearest Card around `widget`, if any: a fill stays inside its rounded corners.
const Card *cardAround(const QWidget *widget)
{
    // Walks up from the parent and stops at the first window, so a card outside the widget's own
    // window is never used.
    for (const QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (const auto *card = qobject_cast<const Card *>(w))
            return card;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

// An icon rendered once per name, tint and pixel ratio.
QPixmap cachedIcon(const QString &name, int size, QRgb tint, qreal ratio)
{
    // Shared by all rows and never emptied; the pixel ratio is in the key so screens of different
    // density get their own pixmaps.
    static QHash<QString, QPixmap> made;
    const QString key = u"%1/%2/%3/%4"_s.arg(name).arg(size).arg(tint).arg(ratio);
    auto it = made.constFind(key);
    if (it == made.cend())
        it = made.insert(key, Brand::iconPixmap(name, size, tint, ratio));
    return *it;
}

void drawIcon(QPainter *p, const QString &name, QRgb tint, const QRect &where)
{
    // Icon rects are square, so the width serves as the size.
    const QPixmap pm = cachedIcon(name, where.width(), tint, detail::paintRatio(*p));
    // A pixmap that could not be made is simply not drawn.
    if (!pm.isNull())
        p->drawPixmap(QRectF(where), pm, QRectF(pm.rect()));
}

} // namespace

// ---- AlertModel ----------------------------------------------------------------------------

void AlertModel::reset(const QList<Record> &items)
{
    // A reset replaces every row; AlertList answers modelReset by refitting its height.
    beginResetModel();
    m_items = items;
    endResetModel();
}

void AlertModel::append(const QList<Record> &items)
{
    // Skipped when empty: beginInsertRows would otherwise get a last row before its first.
    if (items.isEmpty())
        return;
    // With 20 rows, appending 10 announces rows 20 to 29.
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items.append(items);
    endInsertRows();
}

// Rows already read are skipped before the predicate is called, so dataChanged fires only for rows
// that really change, one signal per row, and only those rows repaint.
void AlertModel::markRead(const std::function<bool(const Record &)> &which)
{
    for (qsizetype n = 0; n < m_items.size(); ++n) {
        if (isRead(m_items[n]) || !which(m_items[n]))
            continue;
        // After this, isRead sees true, the font role turns plain and the bell icon turns muted.
        m_items[n].insert(u"read"_s, true);
        const QModelIndex changed = index(int(n));
        Q_EMIT dataChanged(changed, changed);
    }
}

int AlertModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant AlertModel::data(const QModelIndex &index, int role) const
{
    // Indexes past the end (after a reset, say) give an empty value rather than reading out of
    // range.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Record &item = m_items[index.row()];
    switch (role) {
    // Cut before they are painted: a title of millions of characters costs what a long one does.
    case Qt::DisplayRole:
        return capped(s(item, "title"_L1), settings::titleLimitChars());
    case Qt::FontRole:
        return Brand::font(isRead(item) ? Brand::Type::listTitlePlain : Brand::Type::listTitle);
    case Qt::AccessibleTextRole: {
        const QString title = capped(s(item, "title"_L1), settings::titleLimitChars());
        const QString sub = capped(alertSubtitle(item), settings::bodyLimitChars());
        // Line breaks become spaces so a screen reader gets one line; the subtitle is capped by
        // the body limit, the title by the title limit.
        return sub.isEmpty() ? title : title + u", "_s + QString(sub).replace(u'\n', u' ');
    }
    case alertSubtitleRole:
        return capped(alertSubtitle(item), settings::bodyLimitChars());
    case alertLinkRole:
        return s(item, "link"_L1);
    case alertIdRole:
        return i(item, "id"_L1);
    case alertReadRole:
        return isRead(item);
    case alertHasBodyRole:
        // Tested on the uncapped body; this alone decides whether the row is given room for two
        // subtitle lines.
        return !s(item, "body"_L1).isEmpty();
    default:
        return {};
    }
}

// ---- AlertDelegate -------------------------------------------------------------------------

int AlertDelegate::rowHeight(bool hasBody)
{
    // Padding above and below, the title, the gap, then one or two subtitle lines, never less than
    // minHeight. fitHeight uses the same function, so the list's fixed height matches the heights
    // the rows are painted with.
    const int lines = hasBody ? 2 : 1;
    return std::max(minHeight, 2 * ListRow::padY + lineHeight(Brand::Type::listTitle) +
                                   ListRow::textGap +
                                   lines * lineHeight(Brand::Type::listSubtitle));
}

QSize AlertDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // From the second row on, one extra pixel holds the divider; three rows without a body of
    // height h therefore need 3h + 2, which is what fitHeight adds up.
    const int divider = index.row() > 0 ? 1 : 0;
    return {option.rect.width(), divider + rowHeight(index.data(alertHasBodyRole).toBool())};
}

void AlertDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    QRect row = option.rect;
    if (index.row() > 0) {
        // The 1-pixel rule between two rows, as a section draws it.
        p->fillRect(QRect(row.left(), row.top(), row.width(), 1), Brand::color(Brand::rowDivider));
        row.setTop(row.top() + 1);
    }

    // Selection is off, so the pressed look comes from the row AlertList tracks between press and
    // release.
    const auto *list = qobject_cast<const AlertList *>(option.widget);
    const bool pressed = list && list->pressedRow() == index.row();
    const bool hover = option.state.testFlag(QStyle::State_MouseOver);
    // The ring shows only when AlertList reports keyboard focus, not after a mouse click.
    const bool ring =
        list && list->showsFocusRing() && option.state.testFlag(QStyle::State_HasFocus);
    if (pressed || hover || ring) {
        p->save();
        // The fill and ring are clipped to the card's rounded inner rect so they never paint over
        // its corners; the path is built in card coordinates and moved into viewport coordinates.
        if (const Card *card = cardAround(list)) {
            QPainterPath shape;
            const QRectF inner = QRectF(card->rect()).adjusted(1, 1, -1, -1);
            shape.addRoundedRect(inner, Brand::cardRadius - 1, Brand::cardRadius - 1);
            p->setClipPath(shape.translated(list->viewport()->mapFrom(card, QPoint(0, 0))));
        }
        if (pressed || hover)
            p->fillRect(row, Brand::color(pressed ? Brand::rowPressed : Brand::rowHover));
        if (ring) {
            p->setPen(QPen(Brand::color(Brand::focusRing), focusRingWidth));
            p->setBrush(Qt::NoBrush);
            // With a width of 2 the inset is 2 pixels, keeping the whole stroke inside the row.
            const qreal inset = focusRingWidth / 2 + 1;
            p->drawRoundedRect(QRectF(row).adjusted(inset, inset, -inset, -inset),
                               ListRow::focusRadius, ListRow::focusRadius);
        }
        p->restore();
    }

    const Parts parts = place(row, index);
    const bool read = index.data(alertReadRole).toBool();
    drawIcon(p, read ? u"notifications_none"_s : u"notifications_active"_s,
             read ? Brand::muted : Brand::brandBlue, parts.icon);
    if (!parts.link.isEmpty())
        drawIcon(p, u"open_in_new"_s, Brand::muted, parts.link);

    const QFont titleFont = index.data(Qt::FontRole).value<QFont>();
    p->setFont(titleFont);
    p->setPen(Brand::color(Brand::bodyText));
    const QString title = index.data(Qt::DisplayRole).toString();
    // The title is elided to its rect so a long one ends in an ellipsis instead of running under
    // the link icon.
    p->drawText(parts.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                QFontMetrics(titleFont).elidedText(title, Qt::ElideRight, parts.title.width()));
    const QFont subFont = Brand::font(Brand::Type::listSubtitle);
    p->setFont(subFont);
    p->setPen(Brand::color(Brand::muted));
    const QStringList lines = index.data(alertSubtitleRole).toString().split(u'\n');
    const QFontMetrics subMetrics(subFont);
    // Draws only lines that have both text and a placed rect.
    for (qsizetype n = 0; n < parts.lines.size() && n < lines.size(); ++n) {
        p->drawText(parts.lines[n], Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    subMetrics.elidedText(lines[n], Qt::ElideRight, parts.lines[n].width()));
    }
    p->restore();
}

bool AlertDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                              const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Every event except a tooltip over a row goes to the base class.
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // A text cut short shows whole in the tooltip, as plain text.
    QRect row = option.rect;
    // The same divider adjustment as paint, so the rects measured here match the ones painted.
    if (index.row() > 0)
        row.setTop(row.top() + 1);
    const Parts parts = place(row, index);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString subtitle = index.data(alertSubtitleRole).toString();
    // Cut means the title or any subtitle line is wider than its rect. The tooltip shows the
    // model's texts, which are already capped.
    bool cut = QFontMetrics(index.data(Qt::FontRole).value<QFont>()).horizontalAdvance(title) >
               parts.title.width();
    const QFontMetrics subMetrics(Brand::font(Brand::Type::listSubtitle));
    const QStringList lines = subtitle.split(u'\n');
    for (qsizetype n = 0; n < lines.size() && n < parts.lines.size(); ++n)
        cut = cut || subMetrics.horizontalAdvance(lines[n]) > parts.lines[n].width();
    if (cut)
        QToolTip::showText(event->globalPos(),
                           plainToolTip(subtitle.isEmpty() ? title : title + u'\n' + subtitle),
                           view->viewport(), row);
    else
        QToolTip::hideText();
    // Returns true in both branches: the tooltip event is handled here.
    return true;
}

// ---- AlertList -----------------------------------------------------------------------------

AlertList::AlertList(AlertModel *model, QWidget *parent)
    : QListView(parent)
{
    setObjectName(u"alerts-list"_s);
    setModel(model);
    setItemDelegate(new AlertDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // No scroll bars of its own: fitHeight sizes the list to all its rows and the page's scroll
    // area does the scrolling.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height with and without a body.
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // Without WA_Hover the delegate never gets State_MouseOver and the hover fill would not show.
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"All alerts"_s);

    // Height is refitted only on reset, insert and remove; marking a row read leaves its height
    // unchanged.
    connect(model, &QAbstractItemModel::modelReset, this, &AlertList::fitHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &AlertList::fitHeight);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &AlertList::fitHeight);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // The page scrolls, not the list: bring the row the keyboard moved to into view.
                if (!current.isValid())
                    return;
                // Uses the nearest enclosing QScrollArea that has a widget.
                for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
                    if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
                        const QRect row = visualRect(current);
                        const QPoint centre = viewport()->mapTo(area->widget(), row.center());
                        // The margin of half a row plus 8 pixels around its centre brings the
                        // whole row, and a little space, into view.
                        area->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
                        break;
                    }
                }
            });
    fitHeight();
}

// Sums the row heights the same way sizeHint gives them, dividers included.
void AlertList::fitHeight()
{
    int height = 0;
    const int rows = model()->rowCount();
    const int withBody = AlertDelegate::rowHeight(true);
    const int withoutBody = AlertDelegate::rowHeight(false);
    for (int r = 0; r < rows; ++r) {
        height += (r > 0 ? 1 : 0) +
                  (model()->index(r, 0).data(alertHasBodyRole).toBool() ? withBody : withoutBody);
    }
    setFixedHeight(height);
}

void AlertList::keyPressEvent(QKeyEvent *event)
{
    // Any key press switches the list to keyboard mode, so the focus ring shows.
    m_keyboardFocus = true;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Return, Enter and Space open the current row only without modifiers; with modifiers they
        // go to QListView.
        if (currentIndex().isValid() && event->modifiers() == Qt::NoModifier) {
            Q_EMIT opened(currentIndex().row());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
    viewport()->update();
}

void AlertList::focusInEvent(QFocusEvent *event)
{
    // On keyboard focus with no current row, the first row becomes current so Enter works at once.
    m_keyboardFocus = focusFromKeyboard(event);
    QListView::focusInEvent(event);
    if (m_keyboardFocus && !currentIndex().isValid() && model()->rowCount() > 0)
        setCurrentIndex(model()->index(0, 0));
}

void AlertList::mousePressEvent(QMouseEvent *event)
{
    m_keyboardFocus = false;
    // -1 for buttons other than left and for presses below the last row, where indexAt yields an
    // invalid index.
    m_pressedRow =
        event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()).row() : -1;
    QListView::mousePressEvent(event);
    viewport()->update();
}

void AlertList::mouseReleaseEvent(QMouseEvent *event)
{
    const int pressed = m_pressedRow;
    m_pressedRow = -1;
    QListView::mouseReleaseEvent(event);
    viewport()->update();
    const int row = indexAt(event->position().toPoint()).row();
    // Opens only when the left button is released over the row it pressed: pressing row 2 and
    // releasing on row 3 opens nothing.
    if (event->button() == Qt::LeftButton && row >= 0 && row == pressed)
        Q_EMIT opened(row);
}

void AlertList::wheelEvent(QWheelEvent *event)
{
    // Nothing to scroll here: the page around the list takes the wheel.
    event->ignore();
}

} // namespace korvid::notifications
