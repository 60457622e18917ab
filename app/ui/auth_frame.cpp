/*
 * Builds the two-pane frame of the sign-in, code and sign-up screens and the small widgets it is
 * made of. AuthFrame puts a BrandPanel and a form pane side by side. The pane holds an optional
 * top widget over a scroll area, whose centred, width-capped column stacks a narrow Logo and the
 * caller's widgets between two equal stretches. Each resize runs applyLayout, which uses the width
 * alone to show either the brand panel (with its own white Logo) or the narrow logo, and never
 * both. Logo draws from an SVG beside the asset when there is one, else from the raster file, else
 * the name as text, and caches what it renders in QPixmapCache. Banner keeps its label colour and
 * its painted box in step with one tone.
 */
#include "ui/auth_frame.h"

#include "brand.h"
#include "ui/accessible.h"
#include "ui/blocks.h"
#include "ui/icon_view.h"

#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <cmath>

namespace korvid {

namespace {

// Form pane.
constexpr int paneMarginX = 40;
constexpr int paneMarginY = 32;
constexpr int narrowLogoHeight = 56;
constexpr int narrowLogoGap = 28;
// Stretch factors of the wide row: about 9 and 11 twentieths of the width, so a 1000 px frame
// gives roughly 450 to the brand panel and 550 to the form pane.
constexpr int widePanelShare = 9;
constexpr int widePaneShare = 11;

// Brand panel.
constexpr int panelMarginX = 56;
constexpr int panelMarginTop = 48;
constexpr int panelMarginBottom = 40;
constexpr int panelLogoHeight = 64;
constexpr int headlineGap = 32;
constexpr int pointGap = 22;
constexpr int pointBoxSize = 40;
constexpr int pointIconSize = 22;
constexpr int pointBoxRadius = 10;

// One of the brand panel's points: a boxed icon pinned to the top of the row, beside a title over
// a wrapped line of text. The text column takes all the width left over (stretch 1). The row has
// no parent until the caller adds it to a layout.
QWidget *point(const QString &icon, const QString &title, const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("brand-point"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(14);
    // A white icon on a rounded square of white at 10 % opacity.
    h->addWidget(new IconView(icon, pointIconSize, Brand::white, pointBoxSize,
                              Brand::brandPanelPointBox, pointBoxRadius),
                 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(textLabel(title, Brand::Type::cardTitle, Brand::white));
    texts->addWidget(textLabel(text, Brand::Type::small, Brand::brandPanelText));
    h->addLayout(texts, 1);
    return row;
}

} // namespace

namespace detail {

// ---- Logo -------------------------------------------------------------------------------

Logo::Logo(QString path, int height, bool white, QWidget *parent)
    : QWidget(parent)
    , m_path(std::move(path))
    , m_height(height)
    , m_white(white)
{
    setObjectName(QStringLiteral("logo"));
    // A fixed size policy makes layouts use sizeHint() as it stands, so the logo is never
    // stretched or squeezed.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A Graphic with a name, so a screen reader announces the brand even though the widget only
    // paints.
    setAccessibleRole(this, QAccessible::Graphic);
    setAccessibleName(QStringLiteral("KORVID"));
}

QSize Logo::sizeHint() const
{
    // Loads the image only to read its proportions. The width keeps the aspect ratio at m_height,
    // so a 300×100 image at height 56 gives 168×56. A missing or zero-height image gets a 3:1 box,
    // which is also 168×56 at that height.
    const QImage image(m_path);
    if (image.isNull() || image.height() == 0)
        return {m_height * 3, m_height};
    return {qRound(qreal(image.width()) * m_height / image.height()), m_height};
}

void Logo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // ratio converts logical sizes to device pixels for the renders below.
    const qreal ratio = paintRatio(p);
    // Drawn from the vector source beside the image at the size on screen (sharp at any pixel
    // ratio); without it, from the 2x file wherever the screen is denser than 1x.
    QString svg = m_path;
    // Swaps the extension, so ":/assets/logo.png" is looked up as ":/assets/logo.svg".
    svg.replace(svg.lastIndexOf(u'.'), svg.size(), QStringLiteral(".svg"));
    // Target height in device pixels: 56 at ratio 2 gives 112.
    const int px = qRound(m_height * ratio);
    QPixmap pm;
    if (QFile::exists(svg)) {
        // The key holds the file, the pixel height and the ratio, so each screen density keeps its
        // own render.
        const QString key = QStringLiteral("korvid-logo:%1:%2:%3").arg(svg).arg(px).arg(ratio);
        if (!QPixmapCache::find(key, &pm)) {
            QSvgRenderer renderer(svg);
            const QSize natural = renderer.defaultSize();
            // An unreadable SVG, or one with no height, leaves pm null and falls through to the
            // raster path below.
            if (renderer.isValid() && natural.height() > 0) {
                // The width keeps the SVG's aspect ratio: a 300×100 default size at px 112 gives a
                // 336×112 image.
                QImage image(qRound(qreal(natural.width()) * px / natural.height()), px,
                             QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                renderer.render(&painter);
                painter.end();
                pm = QPixmap::fromImage(image);
                // Tagging the ratio makes the pixmap's logical size px / ratio, which is the
                // height the widget asked for.
                pm.setDevicePixelRatio(ratio);
                QPixmapCache::insert(key, pm);
            }
        }
        if (!pm.isNull()) {
            // One image pixel on one screen pixel: placed on whole device pixels, unscaled.
            const QSizeF logical = pm.deviceIndependentSize();
            // The centring offset is rounded to whole device pixels so the pixmap is never
            // resampled. For example, 32.5 spare logical pixels at ratio 2 give an offset of
            // 16.25, which snaps to 16.5.
            const QPointF at(std::round((width() - logical.width()) / 2 * ratio) / ratio,
                             std::round((height() - logical.height()) / 2 * ratio) / ratio);
            p.drawPixmap(at, pm);
            return;
        }
    }
    // Reached only when no vector pixmap was drawn above.
    if (pm.isNull()) {
        QString path = m_path;
        if (ratio > 1.0) {
            QString twice = m_path;
            twice.insert(twice.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x"));
            if (QFile::exists(twice))
                path = twice;
        }
        // Raster pixmaps are cached under their path alone, so the 1x and 2x files keep separate
        // entries.
        if (!QPixmapCache::find(path, &pm)) {
            pm = QPixmap(path);
            if (!pm.isNull())
                QPixmapCache::insert(path, pm);
        }
    }
    // Neither asset could be loaded: the name is set in display type at 60 % of the height, white
    // on the brand panel and navy elsewhere.
    if (pm.isNull()) {
        p.setPen(Brand::color(m_white ? Brand::white : Brand::navy));
        p.setFont(Brand::displayFont(m_height * 0.6, 800));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("KORVID"));
        return;
    }
    // The raster is scaled to m_height logical pixels, keeping its aspect ratio, and centred. A
    // 336×112 2x file at height 56 is drawn 168 wide.
    const qreal w = qreal(pm.width()) * m_height / pm.height();
    const QRectF target((width() - w) / 2, (height() - m_height) / 2.0, w, m_height);
    p.drawPixmap(target, pm, QRectF(pm.rect()));
}

// ---- BrandPanel -------------------------------------------------------------------------

const QString BrandPanel::headline =
    QStringLiteral("Learning, teaching and running a school, in one place.");
const QString BrandPanel::footer = QStringLiteral("KORVID for desktop \u00B7 Brindlecove");

BrandPanel::BrandPanel(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brand-panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(panelMarginX, panelMarginTop, panelMarginX, panelMarginBottom);
    column->setSpacing(0);
    // The white logo sits left-aligned at the top. The two stretches, one above the headline and
    // one below the last point, split the free height, which keeps the text block in the middle
    // and the footer at the bottom.
    column->addWidget(
        new Logo(QStringLiteral(":/assets/logo-white.png"), panelLogoHeight, true, this), 0,
        Qt::AlignLeft);
    column->addStretch(1);
    auto *head = textLabel(headline, Brand::Type::headline, Brand::white);
    head->setObjectName(QStringLiteral("brand-headline"));
    column->addWidget(head);
    column->addSpacing(headlineGap);
    column->addWidget(point(QStringLiteral("assignment_turned_in"),
                            QStringLiteral("Classes and work"),
                            QStringLiteral("Assignments, tests and marks, with reminders before "
                                           "things are due.")));
    column->addSpacing(pointGap);
    column->addWidget(point(QStringLiteral("videocam"), QStringLiteral("Live lessons"),
                            QStringLiteral("See what is on today and join on time.")));
    column->addSpacing(pointGap);
    column->addWidget(point(QStringLiteral("family_restroom"), QStringLiteral("For parents"),
                            QStringLiteral("Follow each child's work, marks, attendance and "
                                           "school fees.")));
    column->addStretch(1);
    auto *foot = textLabel(footer, Brand::Type::note, Brand::brandPanelFooter);
    foot->setObjectName(QStringLiteral("brand-footer"));
    column->addWidget(foot);
}

void BrandPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs from the top-left corner to the bottom-right, so the middle colour falls
    // on the panel's centre.
    QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
    gradient.setColorAt(0, Brand::color(Brand::brandPanelStart));
    gradient.setColorAt(0.5, Brand::color(Brand::brandPanelMiddle));
    gradient.setColorAt(1, Brand::color(Brand::brandPanelEnd));
    p.fillRect(rect(), gradient);
}

// ---- Banner -----------------------------------------------------------------------------

Banner::Banner(QString message, PillTone tone, QWidget *parent)
    : QWidget(parent)
    , m_label(textLabel(message, Brand::Type::label, Brand::pillInfoFg, this))
    , m_tone(tone)
{
    setObjectName(QStringLiteral("banner"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(padding, padding, padding, padding);
    m_label->setObjectName(QStringLiteral("banner-text"));
    // Lets the user select and copy the message with the mouse.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->addWidget(m_label);
    // Needed here as well as in setTone: the label is created with the info colour whatever the
    // tone, so a bad tone must recolour it at once.
    applyColors();
}

QString Banner::message() const
{
    return m_label->text();
}

void Banner::setMessage(const QString &message)
{
    // Only the text changes; the tone and colours stay as they were.
    m_label->setText(message);
}

void Banner::setTone(PillTone tone)
{
    // Same tone: nothing to recolour or repaint.
    if (tone == m_tone)
        return;
    m_tone = tone;
    applyColors();
    // paintEvent reads m_tone for the box colour, so the box needs a repaint to match the
    // recoloured label.
    update();
}

void Banner::applyColors()
{
    setTextColor(m_label, m_tone == PillTone::bad ? Brand::pillBadFg : Brand::pillInfoFg);
}

void Banner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(m_tone == PillTone::bad ? Brand::pillBadBg : Brand::pillInfoBg));
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

} // namespace detail

// ---- AuthFrame --------------------------------------------------------------------------

AuthFrame::AuthFrame(QList<QWidget *> children, int maxWidth, QWidget *top, QWidget *parent)
    : QWidget(parent)
    , m_brand(new detail::BrandPanel(this))
    , m_pane(new QWidget(this))
    , m_logo(new QWidget)
{
    setObjectName(QStringLiteral("auth-frame"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // These stretch factors give the 9 : 11 split. While the brand panel is hidden, the pane takes
    // the whole row.
    row->addWidget(m_brand, widePanelShare);
    row->addWidget(m_pane, widePaneShare);

    m_pane->setObjectName(QStringLiteral("auth-pane"));
    // The pane fills itself with the surface colour. The scroll viewport and inner widget do not
    // fill, so that colour shows through them.
    m_pane->setAutoFillBackground(true);
    QPalette pal = m_pane->palette();
    pal.setColor(QPalette::Window, Brand::color(Brand::surface));
    m_pane->setPalette(pal);
    auto *pane = new QVBoxLayout(m_pane);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    if (top)
        pane->addWidget(top);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("auth-scroll"));
    scroll->setFocusPolicy(Qt::NoFocus); // the form's controls are the stops
    scroll->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, so only vertical scrolling remains and the
    // column can wrap its text.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    pane->addWidget(scroll, 1);

    auto *inner = new QWidget;
    auto *grid = new QHBoxLayout(inner);
    grid->setContentsMargins(paneMarginX, paneMarginY, paneMarginX, paneMarginY);
    grid->setSpacing(0);
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("auth-column"));
    column->setMaximumWidth(maxWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    grid->addStretch(1);
    // The column's stretch of 4096, against 1 on each side, gives it nearly all the spare width
    // until maxWidth stops it. The rest splits evenly, which centres it. For example, in a 700 px
    // row less 80 px of margins, maxWidth 420 leaves 100 px on each side.
    grid->addWidget(column, 1 << 12);
    grid->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // the white pane shows through

    // Centred vertically as well: equal stretch above and below the form.
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addStretch(1);
    m_logo->setObjectName(QStringLiteral("auth-logo"));
    auto *logoBox = new QVBoxLayout(m_logo);
    // Only a bottom margin: this is the gap between the logo and the first form widget.
    logoBox->setContentsMargins(0, 0, 0, narrowLogoGap);
    logoBox->addWidget(
        new detail::Logo(QStringLiteral(":/assets/logo.png"), narrowLogoHeight, false, m_logo), 0,
        Qt::AlignHCenter);
    // m_logo was created without a parent. Adding it to the column's layout makes the column its
    // parent.
    stack->addWidget(m_logo);
    // Null entries are skipped, so callers can pass optional widgets as they are.
    for (QWidget *child : children) {
        if (child)
            stack->addWidget(child);
    }
    stack->addStretch(1);
    // Sets visibility for the starting width. resizeEvent keeps it right afterwards.
    applyLayout();
}

void AuthFrame::resizeEvent(QResizeEvent *event)
{
    // The base handler runs first, then the visibility is recomputed for the new width.
    QWidget::resizeEvent(event);
    applyLayout();
}

void AuthFrame::applyLayout()
{
    // Depends on the frame's own width: at 899 the form pane shows alone with its logo, at 900 the
    // brand panel shows and the pane's logo is hidden.
    m_wide = isWide(width());
    m_brand->setVisible(m_wide);
    m_logo->setVisible(!m_wide);
}

} // namespace korvid
