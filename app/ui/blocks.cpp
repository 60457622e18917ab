/*
 * Provides the building blocks of a page: a loading spinner, a bordered card, a scrolling page
 * body with pull-to-refresh, a title row, a titled section of rows, a change chip, an error panel
 * and a loader. A Loader starts its load coroutine on its first show, showing a spinner meanwhile.
 * It then shows the page that the returned factory builds, or an ErrorPanel whose retry loads
 * again. The factory receives reloader(), an action a PageBody can take as its refresh. Both sides
 * hold QPointers so a coroutine that resumes after its widget was deleted touches nothing. A
 * generation counter lets only the latest load show its result.
 */
#include "ui/blocks.h"

#include "api.h"
#include "brand.h"
#include "ui/accessible.h"
#include "ui/focus.h"
#include "ui/icon_view.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <numbers>

namespace korvid {

namespace {

// The page's scroll area. A style change makes a scroll area measure all of its content at
// once; a page built off screen gets one each time a part of it is put into a parent, which
// made building a large page measure it several times over. While the area is not shown, the
// change waits for the show, where it is answered once.
class PageScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

protected:
    // A StyleChange that arrives while hidden skips QScrollArea's handling (only QFrame's runs)
    // and is remembered. The first Show after that delivers a single StyleChange to QScrollArea
    // before the Show itself, so any number of hidden changes cost one measuring.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && !isVisible()) {
            m_styleChanged = true;
            return QFrame::event(event);
        }
        if (event->type() == QEvent::Show && m_styleChanged) {
            m_styleChanged = false;
            QEvent change(QEvent::StyleChange);
            QScrollArea::event(&change);
        }
        return QScrollArea::event(event);
    }

private:
    bool m_styleChanged = false;
};

// Spinner animation: one frame every 16 ms, the ring turning 6 degrees per frame while its arc
// breathes between a short and a long sweep.
constexpr int spinnerFrameMs = 16;
// At 6° per 16 ms frame, one turn takes 60 frames, about 0.96 s.
constexpr int spinnerStepDegrees = 6;

// Pull-to-refresh: a wheel notch pulls this far; a drag pulls half of the distance moved (the
// page resists); a wheel pull that is not continued within this time springs back.
constexpr qreal wheelNotchPull = 28;
// A 100 px drag pulls 50 px.
constexpr qreal dragResistance = 0.5;
constexpr int wheelIdleMs = 300;
constexpr int indicatorDiameter = 40;
// The pull indicator is 40 px across and rests 16 px below the page's top edge while it spins.
constexpr int indicatorRestY = 16;

constexpr int loaderPadding = 32;
constexpr int errorIconSize = 40;
constexpr int errorMessageMaxWidth = 440;
constexpr int sectionEmptyPadding = 16;
constexpr int subtitleGap = 4;
constexpr int chipArrowSize = 13;
constexpr int chipArrowGap = 2;

// A 1-pixel rule between two rows of a section.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("section-divider"));
        // A Separator with no name, the road accessible.h gives decorative pieces.
        setAccessibleRole(this, QAccessible::Separator);
        // Exactly 1 px tall, and expanding in width so it spans the card.
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Brand::color(Brand::rowDivider));
    }
};

} // namespace

// ---- Spinner ----------------------------------------------------------------------------

Spinner::Spinner(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_timer(new QTimer(this))
{
    setFixedSize(diameter, diameter);
    // Translucent, so only the disc and ring paint over what lies below.
    setAttribute(Qt::WA_TranslucentBackground);
    m_timer->setInterval(spinnerFrameMs);
    connect(m_timer, &QTimer::timeout, this, &Spinner::tick);
    setAccessibleRole(this, QAccessible::Animation);
    setAccessibleName(QStringLiteral("Loading"));
}

void Spinner::setProgress(qreal progress)
{
    // A negative value means indeterminate: it is stored as -1 and the spinner turns. A value
    // above 1 is capped, so 1.4 draws as a full arc. The timer runs only while the spinner is both
    // indeterminate and visible.
    m_progress = progress < 0 ? -1 : std::min<qreal>(progress, 1);
    if (isSpinning() && isVisible())
        m_timer->start();
    else
        m_timer->stop();
    update();
}

void Spinner::setDisc(bool disc)
{
    m_disc = disc;
    update();
}

bool Spinner::isSpinning() const
{
    return m_progress < 0;
}

void Spinner::tick()
{
    // Stays within 0–354 in steps of 6°.
    m_angle = (m_angle + spinnerStepDegrees) % 360;
    update();
}

void Spinner::showEvent(QShowEvent *)
{
    // A show resumes turning only for an indeterminate spinner. hideEvent always stops the timer,
    // so a hidden spinner costs no frames.
    if (isSpinning())
        m_timer->start();
}

void Spinner::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF box = QRectF(rect());
    if (m_disc) {
        // A white disc with a thin border, so the ring reads over any content below it.
        p.setPen(QPen(Brand::color(Brand::cardBorder), 1));
        p.setBrush(Brand::color(Brand::surface));
        p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
        // The ring is inset by a fifth of the diameter on each side, so a 40 px disc holds a 24 px
        // ring box.
        box =
            box.adjusted(m_diameter / 5.0, m_diameter / 5.0, -m_diameter / 5.0, -m_diameter / 5.0);
    }
    // The stroke is one eleventh of the ring box, at least 2.5 px. A 24 px box gives 2.18, so the
    // stroke is 2.5.
    const qreal stroke = std::max<qreal>(2.5, box.width() / 11.0);
    // Inset by half the stroke so the whole stroke stays inside the box.
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QPen pen(Brand::color(Brand::brandBlue), stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (!isSpinning()) {
        // Determinate mode draws an arc from 12 o'clock, clockwise (negative span), in Qt's 1/16°
        // units, up to 300° at full progress. A progress of 0.5 gives 150° at alpha 0.675, so the
        // ring firms up as it fills.
        const int span = qRound(m_progress * 300 * 16);
        QColor c = Brand::color(Brand::brandBlue);
        c.setAlphaF(0.35 + 0.65 * m_progress);
        pen.setColor(c);
        p.setPen(pen);
        p.drawArc(ring, 90 * 16, -span);
        return;
    }
    // The ring turns while its sweep grows and shrinks once per turn.
    const qreal phase = (m_angle % 360) / 360.0;
    // The sweep goes from 40° at angle 0 to 260° at angle 180 and back. The arc starts at −m_angle
    // − sweep/2 and runs clockwise, so it moves clockwise as the angle grows.
    const qreal sweep = 40 + 220 * (0.5 - 0.5 * std::cos(phase * 2 * std::numbers::pi));
    const qreal start = -m_angle * 1.0 - sweep / 2;
    p.drawArc(ring, qRound(start * 16), qRound(-sweep * 16));
}

// ---- Card -------------------------------------------------------------------------------

Card::Card(QWidget *parent)
    : QWidget(parent)
{
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Brand::color(Brand::cardBorder), 1));
    p.setBrush(Brand::color(Brand::surface));
    // The half-pixel inset puts the 1 px border on pixel centres, so it draws crisp and stays
    // inside rect().
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, Brand::cardRadius, Brand::cardRadius);
}

// ---- PageBody ---------------------------------------------------------------------------

PageBody::PageBody(QList<QWidget *> children, AsyncAction onRefresh, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_onRefresh(std::move(onRefresh))
    , m_maxWidth(maxWidth)
    , m_scroll(new PageScrollArea(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_indicator(new Spinner(indicatorDiameter, this))
    , m_wheelIdle(new QTimer(this))
{
    setObjectName(QStringLiteral("page-body"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);

    m_scroll->setObjectName(QStringLiteral("page-scroll"));
    // Not a stop of the Tab order: the controls inside are. The page scrolls to the one that
    // has the focus, and Page Up/Down, Home and End reach it from them.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so only vertical scrolling remains.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);

    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(Brand::pageMarginLeft, Brand::pageMarginTop, Brand::pageMarginRight,
                            Brand::pageMarginBottom);
    row->setSpacing(0);
    // The column takes all the width up to maxWidth; what is left goes equally to both sides.
    m_column->setMaximumWidth(maxWidth);
    m_column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addStretch(1);
    // A stretch of 4096 against 1 on each side: the column gets all spare width until maxWidth,
    // and any remainder centres it.
    row->addWidget(m_column, 1 << 12);
    row->addStretch(1);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    // The column starts with only its trailing stretch; add() inserts every child in front of it.
    m_columnLayout->addStretch(1);
    m_scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // the window's page background shows through

    for (QWidget *child : children)
        add(child);

    m_indicator->setObjectName(QStringLiteral("refresh-spinner"));
    // A disc behind the ring keeps the indicator readable over the page content it floats above.
    m_indicator->setDisc(true);
    m_indicator->hide();
    m_wheelIdle->setSingleShot(true);
    m_wheelIdle->setInterval(wheelIdleMs);
    connect(m_wheelIdle, &QTimer::timeout, this, &PageBody::releasePull);
    // Wheel and mouse events delivered to the viewport pass through eventFilter first.
    m_scroll->viewport()->installEventFilter(this);
}

void PageBody::add(QWidget *child)
{
    if (!child)
        return;
    // Before the trailing stretch, which keeps short pages at the top.
    m_columnLayout->insertWidget(m_columnLayout->count() - 1, child);
}

bool PageBody::atTop() const
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // At the top when the scroll bar sits at its minimum. This includes a page too short to
    // scroll, where the range is 0 to 0.
    return bar->value() <= bar->minimum();
}

void PageBody::setPull(qreal pixels)
{
    // Negative pulls clamp to 0. During a refresh the pull is only recorded, and the indicator
    // keeps showing the refresh spinner.
    m_pull = std::max<qreal>(0, pixels);
    if (m_refreshing)
        return;
    if (m_pull <= 0) {
        m_indicator->hide();
        return;
    }
    // Progress is the pull over pullThreshold, capped at 1, so the ring fills as the pull nears
    // the threshold.
    m_indicator->setProgress(std::min<qreal>(1, m_pull / pullThreshold));
    placeIndicator();
    m_indicator->show();
    // Raised above the scroll area so the indicator floats over the page.
    m_indicator->raise();
}

void PageBody::releasePull()
{
    // Called on the wheel idle timeout, on ScrollEnd and on mouse release. At or past the
    // threshold it refreshes; short of it, the pull springs back to 0 and the indicator hides.
    if (m_pull >= pullThreshold)
        startRefresh();
    else
        setPull(0);
}

void PageBody::placeIndicator()
{
    // Centred horizontally on the page body's current width.
    const int x = (width() - indicatorDiameter) / 2;
    int y = indicatorRestY;
    if (!m_refreshing) {
        // Slides in from above as the pull grows, resting where the refresh spinner sits.
        const qreal f = std::min<qreal>(1, m_pull / pullThreshold);
        // f = 0 puts the indicator at −40, fully above the page, and f = 1 puts it at 16. A pull
        // of half the threshold gives −40 + 0.5 × 56 = −12.
        y = qRound(-indicatorDiameter + f * (indicatorDiameter + indicatorRestY));
    }
    m_indicator->move(x, y);
}

void PageBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Keeps the indicator centred when the width changes.
    placeIndicator();
}

void PageBody::startRefresh()
{
    // Detached: the coroutine finishes on its own and catches everything it awaits.
    auto task = refresh();
    Q_UNUSED(task);
}

QCoro::Task<> PageBody::refresh()
{
    // With no action, or a refresh already running, a further pull does nothing.
    if (!m_onRefresh || m_refreshing)
        co_return;
    QPointer<PageBody> self(this);
    // Clears the pull gesture that triggered the refresh: no pending spring-back, no ongoing drag,
    // no recorded pull.
    m_wheelIdle->stop();
    m_dragging = false;
    m_pull = 0;
    m_refreshing = true;
    // Indeterminate spinning at the rest position, 16 px down.
    m_indicator->setProgress(-1);
    placeIndicator();
    m_indicator->show();
    m_indicator->raise();
    // A copy that lives in this frame: the page may go away while the action runs.
    const AsyncAction action = m_onRefresh;
    try {
        co_await action();
    } catch (...) {
        // The action shows its own failure (a Loader shows its error panel).
    }
    // The page was deleted while the action ran, so no member is touched.
    if (!self)
        co_return;
    m_refreshing = false;
    m_indicator->hide();
    // Emitted whether the action finished or threw.
    Q_EMIT refreshFinished();
}

bool PageBody::eventFilter(QObject *watched, QEvent *event)
{
    // Other objects, or a page with no refresh action, get default handling and the event is left
    // as it is.
    if (watched != m_scroll->viewport() || !m_onRefresh)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // During a refresh the wheel passes through and the page scrolls as usual.
        if (m_refreshing)
            return false;
        // Momentum after the fingers left the touchpad does not pull.
        if (wheel->phase() == Qt::ScrollMomentum)
            return m_pull > 0;
        // Lifting the fingers off the touchpad releases a showing pull.
        if (wheel->phase() == Qt::ScrollEnd) {
            if (m_pull > 0)
                releasePull();
            return false;
        }
        qreal dy = wheel->pixelDelta().y();
        // Touchpads give pixel deltas. A mouse notch of 120 angle units pulls 28 px, and half a
        // notch pulls 14.
        if (wheel->pixelDelta().isNull())
            dy = wheel->angleDelta().y() / 120.0 * wheelNotchPull;
        // After this flip, a positive dy always means scrolling toward the top, whatever the
        // system's scroll direction.
        if (wheel->inverted())
            dy = -dy;
        // Scrolling up at the top grows the pull. Reaching the threshold refreshes at once.
        // Otherwise the 300 ms idle timer restarts, and a pause that long releases the pull. The
        // event is consumed so the page does not also scroll.
        if (dy > 0 && atTop()) {
            setPull(m_pull + dy);
            if (m_pull >= pullThreshold)
                startRefresh();
            else
                m_wheelIdle->start();
            return true;
        }
        // Scrolling back down while pulled shrinks the pull first. It is consumed so the page
        // starts scrolling only once the pull is gone.
        if (dy < 0 && m_pull > 0) {
            setPull(m_pull + dy);
            m_wheelIdle->start();
            return true;
        }
        return false;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A drag arms only with the left button, at the top and with no refresh running. The press
        // itself passes on, so clicks still reach the page's controls.
        if (mouse->button() == Qt::LeftButton && !m_refreshing && atTop()) {
            m_dragging = true;
            m_dragStartY = mouse->globalPosition().y();
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_dragging || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // The pull comes from the total distance since the press, halved: a 100 px drag down gives
        // 50. Moving up gives a negative value, which setPull clamps to 0.
        const qreal dy = mouse->globalPosition().y() - m_dragStartY;
        setPull(dy * dragResistance);
        // Consumed only while a pull shows, so ordinary moves reach the page.
        return m_pull > 0;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_dragging)
            return false;
        m_dragging = false;
        const bool pulled = m_pull > 0;
        releasePull();
        // The release is consumed only if a pull was showing; a plain click's release passes on.
        return pulled;
    }
    default:
        return false;
    }
}

// ---- PageTitle --------------------------------------------------------------------------

PageTitle::PageTitle(QString title, QString subtitle, QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("page-title"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, gapAfter);
    // The title texts take the free width; trailing sits top-right. The layout's bottom margin,
    // gapAfter, spaces the title from what follows.
    row->setSpacing(16);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(subtitleGap);
    auto *titleLabel = textLabel(title, Brand::Type::pageTitle, Brand::navy, this);
    titleLabel->setObjectName(QStringLiteral("page-title-text"));
    texts->addWidget(titleLabel);
    // A subtitle label is added only when the subtitle is not empty.
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(subtitle, Brand::Type::body, Brand::muted, this);
        sub->setObjectName(QStringLiteral("page-subtitle"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignTop | Qt::AlignRight);
}

// ---- Section ----------------------------------------------------------------------------

const QString Section::defaultEmptyText = QStringLiteral("Nothing here yet.");

Section::Section(QString title, QList<QWidget *> rows, QString emptyText, QWidget *parent)
    : QWidget(parent)
    , m_card(new Card)
{
    setObjectName(QStringLiteral("section"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, gapAfter);
    column->setSpacing(gapAfterTitle);
    auto *titleLabel = textLabel(title, Brand::Type::sectionTitle, Brand::navy, this);
    titleLabel->setObjectName(QStringLiteral("section-title"));
    column->addWidget(titleLabel);
    column->addWidget(m_card);

    m_card->setObjectName(QStringLiteral("section-card"));
    auto *cardLayout = new QVBoxLayout(m_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    // Null rows are dropped before the empty check, so a list holding only nulls shows the empty
    // text.
    rows.removeAll(nullptr);
    if (rows.isEmpty()) {
        // An empty emptyText falls back to defaultEmptyText.
        auto *empty = textLabel(emptyText.isEmpty() ? defaultEmptyText : emptyText,
                                Brand::Type::body, Brand::muted);
        empty->setObjectName(QStringLiteral("section-empty"));
        empty->setContentsMargins(sectionEmptyPadding, sectionEmptyPadding, sectionEmptyPadding,
                                  sectionEmptyPadding);
        cardLayout->addWidget(empty);
        return;
    }
    // Dividers go only between rows: three rows get two dividers.
    for (qsizetype n = 0; n < rows.size(); ++n) {
        if (n > 0)
            cardLayout->addWidget(new Divider);
        cardLayout->addWidget(rows[n]);
    }
}

// ---- ChangeChip -------------------------------------------------------------------------

ChangeChip::Direction ChangeChip::direction(const QString &dir)
{
    // Any other string, including an empty one, gives Direction::none.
    if (dir == QLatin1String("up"))
        return Direction::up;
    if (dir == QLatin1String("down"))
        return Direction::down;
    return Direction::none;
}

ChangeChip::ChangeChip(QString dir, QString text, QWidget *parent)
    : QWidget(parent)
    , m_dir(direction(dir))
    , m_text(std::move(text))
{
    setObjectName(QStringLiteral("change-chip"));
    setFont(Brand::font(Brand::Type::captionBold));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The arrow says which way the figure went: said in words as the description.
    setAccessibleRole(this, QAccessible::StaticText);
    setAccessibleName(m_text);
    if (m_dir != Direction::none)
        setAccessibleDescription(m_dir == Direction::up ? QStringLiteral("Up")
                                                        : QStringLiteral("Down"));
}

qreal ChangeChip::arrowWidth() const
{
    // 15 px (13 for the arrow, 2 for the gap) when there is an arrow, else 0.
    return m_dir == Direction::none ? 0 : chipArrowSize + chipArrowGap;
}

ChangeChip::Fit ChangeChip::fit(int width) const
{
    const QFontMetricsF fm(font());
    // Tries three steps. Full size if it fits. Otherwise a uniform shrink, no smaller than
    // minScale. Otherwise the text is elided at minScale. The returned width is always unscaled.
    // For example, 100 px of content in 80 px shrinks to 0.8 when minScale allows it.
    const qreal full = arrowWidth() + fm.horizontalAdvance(m_text);
    if (full <= width)
        return {1, m_text, full};
    const qreal scale = std::max(minScale, width / full);
    if (full * scale <= width)
        return {scale, m_text, full};
    // The room is in unscaled units because painting multiplies by minScale. Only the text is
    // elided; the arrow keeps its place.
    const qreal room = std::max<qreal>(0, width / minScale - arrowWidth());
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, room);
    return {minScale, shown, arrowWidth() + fm.horizontalAdvance(shown)};
}

QSize ChangeChip::sizeHint() const
{
    const QFontMetricsF fm(font());
    const qreal w = arrowWidth() + fm.horizontalAdvance(m_text);
    const qreal h = std::max<qreal>(chipArrowSize, fm.height());
    // Rounded up so the whole text and arrow fit at full scale.
    return {int(std::ceil(w)), int(std::ceil(h))};
}

QSize ChangeChip::minimumSizeHint() const
{
    // The arrow and "…", at the smallest size.
    const QSize natural = sizeHint();
    const qreal least =
        (arrowWidth() + QFontMetricsF(font()).horizontalAdvance(QStringLiteral("\u2026"))) *
        minScale;
    // Capped at the natural width, so a text shorter than the ellipsis never asks for more than
    // its own size.
    return {std::min(natural.width(), int(std::ceil(least))), natural.height()};
}

void ChangeChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A tooltip carries the full text only while the shown text is elided.
    setPlainToolTip(this, fit(width()).text == m_text ? QString() : m_text);
}

void ChangeChip::paintEvent(QPaintEvent *)
{
    const Fit shown = fit(width());
    const qreal natural = sizeHint().height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // At full size on whole pixels, as text is drawn elsewhere.
    const qreal left =
        shown.scale < 1 ? width() - shown.width * shown.scale : width() - std::ceil(shown.width);
    // Centres the scaled content height vertically within the widget.
    p.translate(left, (height() - natural * shown.scale) / 2);
    p.scale(shown.scale, shown.scale);
    QRgb color = Brand::muted;
    QString icon;
    if (m_dir == Direction::up) {
        color = Brand::pillGoodFg;
        icon = QStringLiteral("north_east");
    } else if (m_dir == Direction::down) {
        color = Brand::pillBadFg;
        icon = QStringLiteral("south_east");
    }
    qreal x = 0;
    if (!icon.isEmpty()) {
        const QPixmap pm =
            Brand::iconPixmap(icon, chipArrowSize, color, detail::paintRatio(p) * shown.scale);
        p.drawPixmap(QRectF(0, (natural - chipArrowSize) / 2.0, chipArrowSize, chipArrowSize), pm,
                     QRectF(pm.rect()));
        x = arrowWidth();
    }
    p.setPen(Brand::color(color));
    p.setFont(font());
    // The text starts after the arrow, in the arrow's colour: green up, red down, muted with no
    // arrow.
    p.drawText(QRectF(x, 0, shown.width - x, natural), Qt::AlignLeft | Qt::AlignVCenter,
               shown.text);
}

// ---- ErrorPanel -------------------------------------------------------------------------

ErrorPanel::ErrorPanel(QString message, std::function<void()> onRetry, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("error-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new IconView(QStringLiteral("cloud_off"), errorIconSize, Brand::muted), 0,
                      Qt::AlignHCenter);
    column->addSpacing(12);
    auto *text = textLabel(m_message, Brand::Type::body, Brand::bodyText, this);
    text->setObjectName(QStringLiteral("error-message"));
    text->setAlignment(Qt::AlignHCenter);
    text->setMaximumWidth(errorMessageMaxWidth);
    // Centred by equal stretch on both sides (a layout alignment would cost the label its
    // height-for-width and cut wrapped lines).
    auto *line = new QHBoxLayout;
    line->addStretch(1);
    line->addWidget(text, 1 << 12);
    line->addStretch(1);
    column->addLayout(line);
    // A "Try again" button appears only when a retry callback is given; the callback moves into
    // the click handler.
    if (onRetry) {
        column->addSpacing(16);
        auto *retry = new QPushButton(QStringLiteral("Try again"), this);
        retry->setObjectName(QStringLiteral("retry"));
        retry->setProperty("kind", QStringLiteral("tonal"));
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] { onRetry(); });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

// ---- Loader -----------------------------------------------------------------------------

const QString Loader::genericError = QStringLiteral("Something went wrong. Try again.");

Loader::Loader(ErasedLoad load, QWidget *parent)
    : QWidget(parent)
    , m_load(std::make_shared<ErasedLoad>(std::move(load)))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("loader"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

Loader::~Loader() = default;

void Loader::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show, while idle, starts a load. Later shows keep what is already there.
    if (m_state == State::idle) {
        auto task = reload();
        Q_UNUSED(task);
    }
}

AsyncAction Loader::reloader()
{
    // The action holds a QPointer. Once the Loader is gone, it returns an already finished task
    // instead of touching the Loader.
    return [self = QPointer<Loader>(this)]() -> QCoro::Task<> {
        if (self)
            return self->reload();
        return []() -> QCoro::Task<> { co_return; }();
    };
}

void Loader::_present(QWidget *widget, State state)
{
    // Loading shows in a property that ui/focus.h reads: a held focus waits for the content.
    setProperty("korvidLoading", state == State::loading);
    if (m_current) {
        // The focus inside the old content is held by the Loader and comes back to the same
        // place in the new content, or its first control (ui/focus.h), never to nothing.
        if (focusInside(m_current))
            holdFocus(this, focusPath(this, QApplication::focusWidget()));
        // Hidden now, deleted later: the old content may be what called us (its "Try again").
        m_current->hide();
        m_layout->removeWidget(m_current);
        m_current->deleteLater();
    }
    m_current = widget;
    m_layout->addWidget(widget);
    placeInTabOrder(widget);
    // A widget its builder hid on purpose stays hidden; any other widget is shown.
    const bool explicitlyHidden =
        widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->isHidden();
    if (!explicitlyHidden)
        widget->show();
    m_state = state;
    // Runs after the new content is in place, so a held focus can land inside it.
    settleFocus(this);
    Q_EMIT stateChanged(state);
}

QCoro::Task<> Loader::reload()
{
    QPointer<Loader> self(this);
    // Each call takes a new generation, and a load that finishes after a newer one started is
    // ignored. For example, if Try again is pressed while load 1 runs, load 1 returns, sees
    // generation 2 and leaves the screen alone.
    const quint64 generation = ++m_generation;
    // Cleared at the start of every load.
    m_error.clear();

    auto *waiting = new QWidget;
    auto *box = new QVBoxLayout(waiting);
    box->setContentsMargins(loaderPadding, loaderPadding, loaderPadding, loaderPadding);
    auto *spinner = new Spinner;
    spinner->setObjectName(QStringLiteral("loader-spinner"));
    box->addWidget(spinner, 0, Qt::AlignCenter);
    // The spinner replaces the previous content at once.
    _present(waiting, State::loading);

    // Held by this frame so the load's captures outlive a Loader destroyed mid-load.
    const std::shared_ptr<ErasedLoad> load = m_load;
    PageFactory factory;
    bool loaded = false;
    QString error;
    try {
        factory = co_await (*load)();
        loaded = true;
    } catch (const ApiException &e) {
        // An API failure shows its own message; any other exception shows genericError.
        error = e.message;
    } catch (...) {
        error = genericError;
    }
    if (!self || generation != m_generation)
        co_return;

    if (loaded) {
        try {
            // The page builder receives reloader(). An empty factory or a null page yields a blank
            // widget, still in the ready state.
            QWidget *page = factory ? factory(reloader()) : nullptr;
            if (!page)
                page = new QWidget;
            _present(page, State::ready);
            co_return;
        } catch (const ApiException &e) {
            error = e.message;
        } catch (...) {
            error = genericError;
        }
    }
    m_error = error;
    // The retry holds only a QPointer, so pressing it after the Loader is gone does nothing.
    auto *panel = new ErrorPanel(error, [self] {
        if (self) {
            auto task = self->reload();
            Q_UNUSED(task);
        }
    });
    panel->setObjectName(QStringLiteral("loader-error"));
    _present(panel, State::failed);
}

} // namespace korvid
