/*
 * Layouts and text widgets that size themselves by height for width. ManualLayout owns its items
 * and routes sizeHint, heightForWidth and setGeometry through one arrange(area, apply) call: a dry
 * run returns the height, a real run also places the items; FlowLayout fills rows left to right
 * with that. ElidedLabel wraps and cuts its text to a maximum number of lines and keeps a few
 * layouts per width until the text, font or mode changes. FitLabel shrinks its font in steps
 * before eliding one line, WrapLabel breaks words longer than its width, and SelectableText is a
 * frameless read-only editor measured in a scratch document. growWithText fixes an editor's height
 * to its line count within bounds.
 */
#include "ui/layouts.h"

#include "settings.h"
#include "ui/accessible.h"
#include "ui/format.h"
#include "ui/text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace korvid {

// ---- ManualLayout ------------------------------------------------------------------------

ManualLayout::ManualLayout(QWidget *parent)
    : QLayout(parent)
{
    // No margins by default; every size below adds whatever margins are set later.
    setContentsMargins(0, 0, 0, 0);
}

ManualLayout::~ManualLayout()
{
    // The layout owns the items it still holds; an item handed out by takeAt belongs to the
    // caller.
    while (!m_items.isEmpty())
        delete m_items.takeLast();
}

void ManualLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ManualLayout::itemAt(int index) const
{
    // Out of range gives nullptr, which is how QLayout finds the end of the items.
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem *ManualLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    // Invalidate so the cached sizes are computed again without the item.
    invalidate();
    return item;
}

QList<QLayoutItem *> ManualLayout::visibleItems() const
{
    QList<QLayoutItem *> items;
    // Empty items, such as hidden widgets, take neither room nor a gap anywhere below.
    for (QLayoutItem *item : m_items)
        if (!item->isEmpty())
            items << item;
    return items;
}

int ManualLayout::itemHeight(QLayoutItem *item, int width)
{
    // A negative height for width, or none, falls back to the hint; the result is clamped to the
    // minimum and maximum, the upper bound raised to the minimum so the clamp's bounds stay
    // ordered. Hint 50, minimum 20, maximum 40 gives 40.
    int h = item->hasHeightForWidth() ? item->heightForWidth(width) : -1;
    if (h < 0)
        h = item->sizeHint().height();
    return std::clamp(h, item->minimumSize().height(),
                      std::max(item->minimumSize().height(), item->maximumSize().height()));
}

QSize ManualLayout::sizeHint() const
{
    const QMargins m = contentsMargins();
    const int w = preferredWidth();
    // The preferred size is all items in one row; its height comes from a dry run of arrange at
    // that width.
    const int h = arrange(QRect(0, 0, w, 0), false);
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

QSize ManualLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    const int w = minimumWidth();
    // Height 0: the real height comes from heightForWidth at the width given.
    return {w + m.left() + m.right(), 0};
}

int ManualLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    // The inner width never goes below 0, however narrow the width asked for.
    const int inner = std::max(0, width - m.left() - m.right());
    return arrange(QRect(0, 0, inner, 0), false) + m.top() + m.bottom();
}

void ManualLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    // QLayout stores the rectangle first; arrange then places the items inside the margins.
    arrange(rect.marginsRemoved(contentsMargins()), true);
}

// ---- FlowLayout --------------------------------------------------------------------------

FlowLayout::FlowLayout(int hGap, int vGap, QWidget *parent)
    : ManualLayout(parent)
    , m_hGap(hGap)
    , m_vGap(vGap)
{
}

int FlowLayout::arrange(const QRect &area, bool apply) const
{
    int x = area.left();
    int y = area.top();
    int rowHeight = 0;
    bool rowEmpty = true;
    for (QLayoutItem *item : visibleItems()) {
        // An item is never wider than the area, at least 1, so an overlong item fills a row of its
        // own instead of running past it; heights are not capped.
        QSize size = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
        // A row breaks only once it holds an item, so each row takes at least one. Width 100, gap
        // 10, items 40 wide: at x 0 and 50, then 100 + 40 > 100 starts the next row.
        if (!rowEmpty && x + size.width() > area.left() + area.width()) {
            x = area.left();
            y += rowHeight + m_vGap;
            rowHeight = 0;
            rowEmpty = true;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + m_hGap;
        rowHeight = std::max(rowHeight, size.height());
        rowEmpty = false;
    }
    // The height from the area's top to the last row's bottom, with no gap after it; 0 with no
    // visible item.
    return rowEmpty ? 0 : y + rowHeight - area.top();
}

int FlowLayout::preferredWidth() const
{
    int w = 0;
    const auto items = visibleItems();
    for (QLayoutItem *item : items)
        w += item->sizeHint().width();
    // n items have n - 1 gaps; none for zero or one item.
    return w + m_hGap * std::max(0, int(items.size()) - 1);
}

int FlowLayout::minimumWidth() const
{
    int w = 0;
    for (QLayoutItem *item : visibleItems())
        w = std::max(w, item->minimumSize().width());
    return w;
}

// ---- ElidedLabel -------------------------------------------------------------------------

namespace {

// What a label keeps of a text: up to three lines is a title's length at most (more cannot show
// in them), more lines a body's.
QString limitedText(const QString &text, int maxLines)
{
    return capped(text, maxLines <= 3 ? settings::titleLimitChars() : settings::bodyLimitChars());
}

} // namespace

// The line count is clamped to at least 1 before it picks the cap, so 0 or negative means one
// line.
ElidedLabel::ElidedLabel(QString text, const QFont &font, QRgb color, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(limitedText(text, std::max(1, maxLines)))
    , m_color(color)
    , m_maxLines(std::max(1, maxLines))
{
    setFont(font);
    // Ignored width: the label takes whatever width its row gives and gets its height from
    // heightForWidth.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(m_text);
}

void ElidedLabel::setText(const QString &text)
{
    const QString shown = limitedText(text, m_maxLines);
    // Nothing changes when the capped text is the same, even for a different text cut to the same
    // length.
    if (shown == m_text)
        return;
    m_text = shown;
    setAccessibleName(shown);
    textChanged();
}

void ElidedLabel::setColor(QRgb color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void ElidedLabel::setMaxLines(int maxLines)
{
    maxLines = std::max(1, maxLines);
    if (maxLines == m_maxLines)
        return;
    m_maxLines = maxLines;
    textChanged();
}

void ElidedLabel::setElideMode(Qt::TextElideMode mode)
{
    if (mode == m_elide)
        return;
    m_elide = mode;
    textChanged();
}

void ElidedLabel::textChanged()
{
    // The caches go first: updateToolTip asks isElided, which lays the text out again.
    m_fits = {};
    m_naturalWidth = -1;
    updateGeometry();
    updateToolTip();
    update();
}

QStringList ElidedLabel::lines(int width) const
{
    return fit(width).lines;
}

const ElidedLabel::Fit &ElidedLabel::fit(int width) const
{
    // A few fits kept by exact width; a miss overwrites the slots in turn. The reference points
    // into the cache, so a later miss or a reset may overwrite it.
    for (const Fit &kept : m_fits) {
        if (kept.width == width)
            return kept;
    }
    Fit &slot = m_fits[std::size_t(m_nextFit)];
    m_nextFit = (m_nextFit + 1) % keptFits;
    slot = layoutLines(width);
    return slot;
}

ElidedLabel::Fit ElidedLabel::layoutLines(int width) const
{
    Fit result;
    result.width = width;
    QStringList &out = result.lines;
    // Empty text: no lines and not elided. No room: no lines but elided, so the tooltip shows the
    // text.
    if (m_text.isEmpty())
        return result;
    if (width <= 0) {
        result.elided = true;
        return result;
    }
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    // The quick way needs both the widest line to fit and no more paragraphs than lines; one line
    // joins the paragraphs with spaces, as naturalWidth measures it.
    if (naturalWidth() <= width && (m_maxLines == 1 || paragraphs.size() <= m_maxLines)) {
        // Every line of the text fits as it is: no need to lay it out.
        if (m_maxLines == 1) {
            out << paragraphs.join(QLatin1Char(' '));
        } else {
            for (const QString &paragraph : paragraphs)
                out << paragraph.trimmed();
        }
        return result;
    }
    const QFontMetricsF fm(font());
    // Any change made by elidedText marks the fit as elided.
    auto cut = [&](const QString &rest) {
        const QString shown = fm.elidedText(rest, m_elide, width);
        if (shown != rest)
            result.elided = true;
        return shown;
    };
    if (m_maxLines == 1) {
        QString line = m_text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out << cut(line);
        return result;
    }
    QString text = m_text;
    // Line separators make QTextLayout start a new line there within one layout.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // After m_maxLines - 1 laid out lines the last one takes the rest: with three lines, two
        // come from the layout, the third is cut.
        if (out.size() == m_maxLines - 1) {
            // The last line that shows: the rest of the text, cut where it runs out of room, or
            // at a line break that starts lines it has no room for.
            const QString rest = text.mid(line.textStart());
            const qsizetype lineBreak = rest.indexOf(QChar::LineSeparator);
            if (lineBreak < 0) {
                out << cut(rest.trimmed());
                break;
            }
            const QString ellipsis(QChar(0x2026));
            // There is more below this paragraph, so it always gets an ellipsis, room for it kept:
            // "a\nb\nc" on two lines shows "a" then "b…".
            QString shown = fm.elidedText(rest.left(lineBreak).trimmed(), m_elide,
                                          width - fm.horizontalAdvance(ellipsis));
            if (!shown.endsWith(ellipsis))
                shown += ellipsis;
            out << shown;
            result.elided = true;
            break;
        }
        QString shown = text.mid(line.textStart(), line.textLength());
        // A line ending at a break holds the separator itself.
        shown.remove(QChar::LineSeparator);
        out << shown.trimmed();
    }
    layout.endLayout();
    return result;
}

qreal ElidedLabel::naturalWidth() const
{
    // Cached; -1 means not measured since the last change.
    if (m_naturalWidth >= 0)
        return m_naturalWidth;
    const QFontMetricsF fm(font());
    // One line measures the text as shown, breaks turned to spaces; more lines measure the widest
    // paragraph.
    if (m_maxLines == 1) {
        QString line = m_text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_naturalWidth = fm.horizontalAdvance(line);
        return m_naturalWidth;
    }
    qreal widest = 0;
    for (const QString &line : m_text.split(QLatin1Char('\n')))
        widest = std::max(widest, fm.horizontalAdvance(line));
    m_naturalWidth = widest;
    return m_naturalWidth;
}

bool ElidedLabel::isElided() const
{
    // The contents width, as paintEvent uses, so both share one cached fit.
    return fit(contentsRect().width()).elided;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetricsF fm(font());
    const QMargins m = contentsMargins();
    // The widest of the text's own lines (one line without a line break: the whole text).
    qreal widest = 0;
    // With one line and breaks in the text, the hint is the widest paragraph, not the joined line.
    if (m_maxLines > 1 || !m_text.contains(QLatin1Char('\n'))) {
        widest = naturalWidth();
    } else {
        for (const QString &line : m_text.split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
    }
    const int w = int(std::ceil(widest)) + m.left() + m.right();
    // Paragraphs counted, at most m_maxLines: "a\nb\nc" with two lines asks for two line spacings.
    const int lineCount = m_maxLines == 1 ? 1 : int(m_text.count(QLatin1Char('\n'))) + 1;
    const int h =
        int(std::ceil(std::min(lineCount, m_maxLines) * fm.lineSpacing())) + m.top() + m.bottom();
    // Empty text asks only for its margins in height.
    return {w, m_text.isEmpty() ? m.top() + m.bottom() : h};
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QMargins m = contentsMargins();
    const int line = int(std::ceil(QFontMetricsF(font()).lineSpacing()));
    // No width is needed, since the text elides to any width; one line tall unless empty.
    return {0, (m_text.isEmpty() ? 0 : line) + m.top() + m.bottom()};
}

int ElidedLabel::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    if (m_text.isEmpty())
        return m.top() + m.bottom();
    const int inner = width - m.left() - m.right();
    // At least one line, even when a width of 0 or less lays out none.
    const int n = std::max<int>(1, int(lines(inner).size()));
    return int(std::ceil(n * QFontMetricsF(font()).lineSpacing())) + m.top() + m.bottom();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(QColor::fromRgba(m_color));
    p.setFont(font());
    const QFontMetricsF fm(font());
    const QRect box = contentsRect();
    const QStringList shown = lines(box.width());
    // A single line sits in the middle of whatever height it is given.
    qreal y = shown.size() == 1 ? box.top() + (box.height() - fm.lineSpacing()) / 2 : box.top();
    for (const QString &line : shown) {
        p.drawText(QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width can change whether the text is cut, and so the tooltip.
    updateToolTip();
}

void ElidedLabel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // A new font invalidates every measurement, as a new text does.
        m_fits = {};
        m_naturalWidth = -1;
        updateGeometry();
        updateToolTip();
    }
}

void ElidedLabel::updateToolTip()
{
    // The full text as tooltip only while it is cut; an empty one clears it.
    setPlainToolTip(this, isElided() ? m_text : QString());
}

// ---- growWithText -------------------------------------------------------------------------

namespace {

// Fits its editor again when the editor's font or style changes (the text's own changes come
// from the document layout's size signal).
class LineFitter : public QObject {
public:
    // Parented to the editor and gone with it; a maximum below the minimum is raised to it, so 3
    // and 1 give 3 lines.
    LineFitter(QPlainTextEdit *editor, int minLines, int maxLines)
        : QObject(editor)
        , m_editor(editor)
        , m_min(minLines)
        , m_max(std::max(minLines, maxLines))
    {
        editor->installEventFilter(this);
        // Any change to the text that alters the document's size fits again.
        connect(editor->document()->documentLayout(),
                &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_editor &&
            (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
             event->type() == QEvent::Polish))
            fit();
        // Never consumes the event: the editor still handles its own font and style changes.
        return false;
    }

    void fit()
    {
        // Polish first so the style sheet's margins and font are in place before measuring.
        m_editor->ensurePolished();
        // A plain-text document measures its height in lines.
        const qreal textLines = m_editor->document()->documentLayout()->documentSize().height();
        // 2.3 lines of text give 3, then kept within the bounds.
        const int lines = std::clamp(int(std::ceil(textLines)), m_min, m_max);
        // The contents margins already hold the frame (border and padding of the style sheet
        // included). The editor scrolls as soon as its text reaches the last pixel row: one
        // pixel more keeps the lines it shows clear of the scroll bar.
        const QMargins margins = m_editor->contentsMargins();
        // Margins 4 and 4, a document margin of 4, three lines of 16: 8 + 8 + 48 + 1 = 65.
        const int height = margins.top() + margins.bottom() +
                           int(std::ceil(2 * m_editor->document()->documentMargin())) +
                           lines * QFontMetrics(m_editor->font()).lineSpacing() + 1;
        // Setting only a height that differs spares a layout pass, which could change the document
        // size and call fit again.
        if (m_editor->minimumHeight() != height || m_editor->maximumHeight() != height)
            m_editor->setFixedHeight(height);
    }

private:
    QPlainTextEdit *m_editor;
    int m_min;
    int m_max;
};

} // namespace

void growWithText(QPlainTextEdit *editor, int minLines, int maxLines)
{
    // The fitter needs no keeping: the editor owns it.
    new LineFitter(editor, minLines, maxLines);
}

} // namespace korvid

namespace korvid {

// ---- FitLabel ----------------------------------------------------------------------------

namespace {

// `font` at `scale` of its size, whether that size is set in pixels or in points.
QFont scaledFont(const QFont &font, qreal scale)
{
    QFont out = font;
    // A pixel size is floored, at least 1: 15 px at 0.9 gives 13. A point size scales unrounded.
    if (font.pixelSize() > 0)
        out.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * scale))));
    else
        out.setPointSizeF(font.pointSizeF() * scale);
    return out;
}

} // namespace

FitLabel::FitLabel(const QString &text, const QFont &font, QRgb color, QWidget *parent)
    : QLabel(parent)
    , m_full(font)
{
    // Plain, unwrapped text, so its width is one advance of the whole text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    setPalette(palette);
    // Fixed height: the height is the full font's, whatever size fit picks.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setText(text);
}

void FitLabel::setText(const QString &text)
{
    QString line = text;
    // Line breaks become spaces: the label shows one line.
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QLabel::setText(line);
    updateGeometry();
    // Fit at once, so the font matches the current width without waiting for a resize.
    fit();
}

int FitLabel::textWidth(const QFont &font) const
{
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text())));
}

void FitLabel::measure() const
{
    // Measured again only for a new text; the 0 check keeps an empty measure from counting as
    // done.
    if (m_measuredText == text() && m_fullWidth > 0)
        return;
    m_measuredText = text();
    m_fullWidth = textWidth(m_full);
    m_smallestWidth = textWidth(scaledFont(m_full, minScale));
}

QSize FitLabel::sizeHint() const
{
    measure();
    const QMargins m = contentsMargins();
    // The full-size width is asked for; fit shrinks only when the layout gives less.
    return {m_fullWidth + m.left() + m.right(),
            QFontMetrics(m_full).height() + m.top() + m.bottom()};
}

QSize FitLabel::minimumSizeHint() const
{
    measure();
    const QMargins m = contentsMargins();
    // The least width is the text at the smallest scale, but never more than maxMinimumWidth;
    // below it the text is elided.
    return {std::min(maxMinimumWidth, m_smallestWidth) + m.left() + m.right(), sizeHint().height()};
}

void FitLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    fit();
}

void FitLabel::fit()
{
    const int room = contentsRect().width();
    QFont font = m_full;
    measure();
    const int full = m_fullWidth;
    // No room yet, or room enough, keeps the full font.
    if (room > 0 && full > room) {
        // Shrink in steps of a twentieth of the size until the text fits, starting near the
        // size at which it would (the width follows the size closely).
        const qreal guess = std::floor(qreal(room) / full * 20) / 20 + 0.05;
        for (qreal scale = std::min(0.95, guess); scale >= lastScale - 1e-9; scale -= 0.05) {
            font = scaledFont(m_full, scale);
            if (textWidth(font) <= room)
                break;
        }
    }
    if (font != this->font())
        setFont(font);
    // Elided when even the font chosen is too wide for the room.
    const bool elided = room > 0 && textWidth(font) > room;
    // Tooltip and repaint only when the elided state flips.
    if (elided != m_elided) {
        m_elided = elided;
        setPlainToolTip(this, elided ? text() : QString());
        update();
    }
}

void FitLabel::paintEvent(QPaintEvent *event)
{
    // Text that fits is painted by QLabel; cut text is drawn here, cut at the right, with the
    // label's alignment and palette.
    if (!m_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const QRect room = contentsRect();
    painter.drawText(room, int(alignment()) | Qt::TextSingleLine,
                     QFontMetrics(font()).elidedText(text(), Qt::ElideRight, room.width()));
}

} // namespace korvid

namespace korvid {

// ---- WrapLabel ---------------------------------------------------------------------------

namespace {

// The room a word gets at least, in average character widths: below that, a label rather
// breaks inside a word than take more of its row.
constexpr int minimumWordChars = 12;

} // namespace

bool WrapLabel::breaksLongWords() const
{
    // Only plain, wrapping, non-empty text that cannot be selected or edited is laid out here;
    // anything else keeps QLabel's own sizing and painting.
    return wordWrap() && textFormat() == Qt::PlainText && !text().isEmpty() &&
           !(textInteractionFlags() &
             (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable));
}

QRect WrapLabel::textRect() const
{
    const int m = margin();
    // QLabel's margin, inside the contents rectangle on every side.
    return contentsRect().adjusted(m, m, -m, -m);
}

// With no painter it only measures, so the height asked for and the lines painted always come from
// one layout.
int WrapLabel::layoutText(int width, QPainter *painter, QPointF origin) const
{
    QTextLayout layout(text(), font());
    QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // A line break in the text starts a new line, as in a QLabel.
    QString shown = text();
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(shown);
    const QFontMetricsF metrics(font());
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // At least 1 wide, so a width of 0 or less still lays out.
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, y));
        // Each line steps by the font's height: three lines at 17 measure 51.
        y += metrics.height();
    }
    layout.endLayout();
    if (painter)
        layout.draw(painter, origin);
    return int(std::ceil(y));
}

int WrapLabel::measuredHeight(int width) const
{
    // Keyed by width, text and font, so no change needs to clear it; a miss overwrites the slots
    // in turn.
    for (const Measured &kept : m_measured) {
        if (kept.width == width && kept.text == text() && kept.font == font())
            return kept.height;
    }
    Measured &slot = m_measured[std::size_t(m_nextMeasure)];
    m_nextMeasure = (m_nextMeasure + 1) % keptMeasures;
    slot = {text(), font(), width, layoutText(width)};
    return slot.height;
}

int WrapLabel::heightForWidth(int width) const
{
    if (!breaksLongWords())
        return QLabel::heightForWidth(width);
    const QMargins c = contentsMargins();
    const int m = margin();
    // Both the contents margins and QLabel's margin come off each side and are added back to the
    // height.
    const int room = width - c.left() - c.right() - 2 * m;
    return measuredHeight(room) + c.top() + c.bottom() + 2 * m;
}

QSize WrapLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    if (!breaksLongWords())
        return hint;
    // QLabel's width, with the height of the lines laid out here at that width.
    return {hint.width(), heightForWidth(hint.width())};
}

QSize WrapLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    if (!breaksLongWords())
        return hint;
    const QMargins c = contentsMargins();
    // Twelve average characters plus margins, no wider than QLabel's own minimum: 7 px a character
    // gives 84 px and the margins.
    const int room =
        fontMetrics().averageCharWidth() * minimumWordChars + c.left() + c.right() + 2 * margin();
    // As a QLabel's: the height of one line (the real height comes from heightForWidth at
    // the width given; the height at this narrowest width would make its row far too tall).
    return {std::min(hint.width(), room), hint.height()};
}

void WrapLabel::paintEvent(QPaintEvent *event)
{
    if (!breaksLongWords()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect room = textRect();
    const int high = measuredHeight(room.width());
    qreal top = room.top();
    // Vertical alignment within the text rectangle; without it the text starts at the top.
    if (alignment() & Qt::AlignVCenter)
        top += (room.height() - high) / 2.0;
    else if (alignment() & Qt::AlignBottom)
        top += room.height() - high;
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setFont(font());
    layoutText(room.width(), &painter, QPointF(room.left(), top));
}

} // namespace korvid

namespace korvid {

// ---- SelectableText ----------------------------------------------------------------------

namespace {

// The wrapping of a selectable text, for the widget and for its measurements alike.
QTextOption selectableOption()
{
    // The shown document and the scratch one for heights break lines alike.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// The room a selectable text asks for at most before it wraps, in average character widths.
constexpr int selectableHintChars = 60;

} // namespace

SelectableText::SelectableText(const QString &text, const QFont &font, QRgb color, QWidget *parent)
    : QTextEdit(parent)
{
    // Its own sheet: the application's frames and pads every text editor; this one is text.
    setStyleSheet(
        QStringLiteral("QTextEdit { background: transparent; border: none; padding: 0; color: %1; "
                       "} QTextEdit:focus { border: none; padding: 0; }")
            .arg(Brand::css(color)));
    setFrameShape(QFrame::NoFrame);
    setFont(font);
    document()->setDefaultFont(font);
    // No document margin, so the text starts at the widget's edge as a label's does.
    document()->setDocumentMargin(0);
    document()->setDefaultTextOption(selectableOption());
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    // Tab moves the focus on rather than typing a tab into the read-only text.
    setTabChangesFocus(true);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // No scroll bars: the height follows the text through heightForWidth.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void SelectableText::setText(const QString &text)
{
    m_text = text;
    // -1 drops the cached height, so the next measure lays out the new text.
    m_measuredWidth = -1;
    setPlainText(text);
    updateGeometry();
}

int SelectableText::measuredHeight(int width) const
{
    // One cached height, for the last width asked; setText resets it.
    if (width == m_measuredWidth)
        return m_measuredHeight;
    const QMargins c = contentsMargins();
    const int room = std::max(1, width - c.left() - c.right());
    // A scratch document laid out as the shown one measures any width without reflowing the text
    // on screen.
    QTextDocument measure;
    measure.setDefaultFont(document()->defaultFont());
    measure.setDocumentMargin(0);
    measure.setDefaultTextOption(selectableOption());
    measure.setPlainText(m_text);
    measure.setTextWidth(room);
    m_measuredWidth = width;
    m_measuredHeight = int(std::ceil(measure.size().height())) + c.top() + c.bottom();
    return m_measuredHeight;
}

int SelectableText::heightForWidth(int width) const
{
    return measuredHeight(width);
}

QSize SelectableText::sizeHint() const
{
    const QMargins c = contentsMargins();
    QTextDocument measure;
    measure.setDefaultFont(document()->defaultFont());
    measure.setDocumentMargin(0);
    measure.setPlainText(m_text);
    // Ideal width is the longest line unwrapped, capped at 60 average characters (420 px at 7 px a
    // character), plus 1 px.
    const int widest = QFontMetrics(font()).averageCharWidth() * selectableHintChars;
    const int width =
        std::min(int(std::ceil(measure.idealWidth())), widest) + c.left() + c.right() + 1;
    // The height that width needs, through the same cache as heightForWidth.
    return {width, measuredHeight(width)};
}

QSize SelectableText::minimumSizeHint() const
{
    const QMargins c = contentsMargins();
    const QFontMetrics metrics(font());
    // Twelve average characters plus margins, or less when the text asks less.
    const int room = metrics.averageCharWidth() * minimumWordChars + c.left() + c.right();
    // One line, as a wrapping label: the real height comes from heightForWidth.
    return {std::min(sizeHint().width(), room), metrics.height() + c.top() + c.bottom()};
}

void SelectableText::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    // The lines are as many as the width allows: the height follows a new width.
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
    // Back to the first line: with no scroll bar a resize could leave the text scrolled.
    verticalScrollBar()->setValue(0);
}

void SelectableText::wheelEvent(QWheelEvent *event)
{
    // Nothing to scroll here: the page around it takes the wheel.
    event->ignore();
}

} // namespace korvid
