/*
 * Builds the application's look from the colour and type constants of brand.h. Type roles become
 * fonts, and icons are SVGs read from resources, tinted and cached as pixmaps by size and pixel
 * ratio. Qt's own controls get style-sheet rules chosen by their class. apply runs applyBase
 * (palette, focus ring, accessible factory) and then applyText (registers the resource fonts once,
 * then sets the default font and installs the theme). Icon sources and theme colours are kept in
 * function-local statics, so the first call fixes them for the rest of the process.
 */
#include "brand.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTextEdit>
#include <QToolButton>

#include "brand_scheme.h"
#include "ui/accessible.h"
#include "ui/focus.h"
#include "ui/theme.h"

#ifdef KORVID_HAS_ASSETS
// Registers the compiled-in resource bundle named korvid, so the ":/assets" paths used below
// resolve.
static void initKorvidResources()
{
    Q_INIT_RESOURCE(korvid);
}
#else
// Without the asset bundle nothing is registered: icon lookups find no file and give empty icons,
// and the font directory yields nothing to register.
static void initKorvidResources() {}
#endif

namespace korvid::Brand {

using namespace Qt::StringLiterals;

QString css(QRgb rgb)
{
    const QColor c = QColor::fromRgba(rgb);
    // An opaque colour gives the short form, while any lower alpha keeps it. For example,
    // brandPanelPointBox 0x1AFFFFFF gives "#1affffff".
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QFont font(qreal pixelSize, int weight)
{
    QFont f(fontFamily);
    f.setPixelSize(qRound(pixelSize));
    // For a fractional size, the point size at 0.75 pt per pixel replaces the rounded pixel size.
    // For example, 14.5 first becomes pixel size 15 (qRound), then point size 10.875.
    if (pixelSize != qRound(pixelSize))
        f.setPointSizeF(pixelSize * 0.75); // fractional sizes (14.5, 12.5) keep their precision
    // Qt 6's QFont::Weight uses the same 100 to 900 scale, so the CSS-like number casts directly
    // (800 is ExtraBold).
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont displayFont(qreal pixelSize, int weight)
{
    QFont f = font(pixelSize, weight);
    // Display family first, with the body family as the fallback for a missing family or glyph.
    f.setFamilies({displayFamily, fontFamily});
    return f;
}

TypeStyle typeStyle(Type role)
{
    switch (role) {
    case Type::headline:
        return {Family::display, 30, 700};
    case Type::dashTitle:
        return {Family::display, 28, 800, -0.6};
    case Type::authTitle:
        return {Family::display, 28, 700};
    case Type::pageTitle:
        return {Family::display, 26, 800};
    case Type::figure:
        return {Family::display, 26, 800};
    case Type::figureSmall:
        return {Family::display, 24, 800};
    case Type::dialogTitle:
        return {Family::display, 22, 700};
    case Type::appBarTitle:
        return {Family::display, 18, 700};
    case Type::panelTitle:
        return {Family::display, 13.5, 800, 0.6};
    case Type::mark:
        return {Family::body, 20, 800};
    case Type::prompt:
        return {Family::body, 18, 600};
    case Type::examClock:
        return {Family::body, 17, 700};
    case Type::code:
        return {Family::body, 24, 600};
    case Type::sectionTitle:
        return {Family::body, 16.5, 700};
    case Type::formHeading:
        return {Family::body, 16, 700};
    case Type::cardTitle:
        return {Family::body, 15, 600};
    case Type::listTitle:
        return {Family::body, 14.5, 600};
    case Type::listTitlePlain:
        return {Family::body, 14.5, 400};
    case Type::heading:
        return {Family::body, 14.5, 700};
    case Type::lead:
        return {Family::body, 14.5, 400};
    case Type::body:
        return {Family::body, 14, 400};
    case Type::bodyMedium:
        return {Family::body, 14, 500};
    case Type::bodyStrong:
        return {Family::body, 14, 600};
    case Type::bodyBold:
        return {Family::body, 14, 700};
    case Type::listSubtitle:
        return {Family::body, 13, 400};
    case Type::action:
        return {Family::body, 13, 600};
    case Type::chip:
        return {Family::body, 13, 700};
    case Type::label:
        return {Family::body, 13.5, 500};
    case Type::labelStrong:
        return {Family::body, 13.5, 700};
    case Type::small:
        return {Family::body, 13.5, 400};
    case Type::caption:
        return {Family::body, 12.5, 400};
    case Type::fieldLabel:
        return {Family::body, 12.5, 500};
    case Type::pill:
        return {Family::body, 12.5, 600};
    case Type::captionBold:
        return {Family::body, 12.5, 700};
    case Type::consoleLabel:
        return {Family::body, 12.5, 800, 0.8};
    case Type::note:
        return {Family::body, 12, 400};
    case Type::chartTooltip:
        return {Family::body, 12, 600};
    case Type::groupTitle:
        return {Family::body, 11.5, 700, 0.9};
    case Type::badge:
        return {Family::body, 11, 700};
    case Type::chart:
        return {Family::body, 11, 500};
    case Type::overline:
        return {Family::body, 10.5, 600, 0.5};
    }
    // The switch names every enumerator and has no default, so this return only serves a value
    // cast from outside the enum. It matches the body role.
    return {Family::body, 14, 400};
}

QFont font(Type role)
{
    const TypeStyle style = typeStyle(role);
    QFont f = style.family == Family::display ? displayFont(style.size, style.weight)
                                              : font(style.size, style.weight);
    // Zero leaves the font's own spacing. Otherwise the pixels are added per character, and a
    // negative value (dashTitle's -0.6) tightens the text.
    if (style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

namespace {

// The SVG text of an icon by name (empty when there is none), read once.
QByteArray iconSource(const QString &name)
{
    // Never evicted. A missing icon is stored as an empty array, so each name goes to the resource
    // file system only once.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(QStringLiteral(":/assets/icons/%1.svg").arg(name));
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return *it;
}

// An icon drawn from its SVG at whatever size and pixel ratio it is asked for, so that it is
// never a bitmap scaled up or down (sharp at 100 %, 150 % and 200 %). Disabled, it is greyed
// as the style greys any icon.
class TintedIconEngine : public QIconEngine {
public:
    // Keeps only the name and tint. Every pixmap is asked of iconPixmap, which does the drawing
    // and caching.
    TintedIconEngine(QString name, QRgb tint)
        : m_name(std::move(name))
        , m_tint(tint)
    {
    }

    // `size` in device pixels: QIcon asks for the logical size times the pixel ratio.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        // A square of the shorter side at ratio 1, because `size` is already in device pixels. A
        // 48x40 request gives a 40x40 pixmap. The icon state is ignored.
        QPixmap pm = iconPixmap(m_name, std::min(size.width(), size.height()), m_tint, 1.0);
        // A null pixmap (unknown icon) is returned as it is. Otherwise the style greys it using
        // the application palette.
        if (mode == QIcon::Disabled && !pm.isNull()) {
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            pm = QApplication::style()->generatedIconPixmap(mode, pm, &option);
        }
        return pm;
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const QPaintDevice *device = painter->device();
        // A painter without a device paints at ratio 1.
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        // A 24x24 rect on a ratio-2 device asks for 48x48 device pixels. Tagging the pixmap with
        // ratio 2 makes drawPixmap fit it back into the 24 logical pixels.
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        // The same square that pixmap returns, so layouts reserve what is actually drawn.
        return {side, side};
    }

    // A copy carries the same name and tint, so a detached QIcon draws identically.
    QIconEngine *clone() const override { return new TintedIconEngine(m_name, m_tint); }
    QString key() const override { return QStringLiteral("korvid-tinted-svg"); }

private:
    QString m_name;
    QRgb m_tint;
};

} // namespace

QPixmap iconPixmap(const QString &name, int logicalSize, QRgb tint, qreal devicePixelRatio)
{
    const QByteArray source = iconSource(name);
    // An unknown name gives a null pixmap, and nothing is cached for it.
    if (source.isEmpty())
        return {};
    // Rounded up so no fractional pixel is cut off. For example, 24 at 1.25 gives 30, and 13 at
    // 1.5 gives 20.
    const int px = qCeil(logicalSize * devicePixelRatio);
    // Painted over and over (every row of a list, every repaint): drawn once per size.
    const QString key = QStringLiteral("korvid-icon:%1:%2:%3:%4")
                            .arg(name, QString::number(tint, 16), QString::number(px),
                                 QString::number(devicePixelRatio));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before the SVG is drawn onto it.
        image.fill(Qt::transparent);
        {
            // Scoped so the painter finishes before fromImage reads the image.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer renderer(source);
            renderer.render(&p, QRectF(0, 0, px, px));
            // SourceIn keeps each pixel's coverage from the SVG and replaces its colour with the
            // tint, so the SVG's own colours never show. A translucent tint multiplies the
            // coverage by its alpha.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), QColor::fromRgba(tint));
        }
        pixmap = QPixmap::fromImage(image);
        // With the ratio set, the pixmap lays out at px / ratio logical pixels.
        pixmap.setDevicePixelRatio(devicePixelRatio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon icon(const QString &name, QRgb tint)
{
    // Checked first so an unknown name gives a null QIcon, not an engine that draws nothing.
    if (iconSource(name).isEmpty())
        return {};
    return QIcon(new TintedIconEngine(name, tint));
}

namespace {
// `a` mixed with `b` by `amount` (0: all a, 1: all b), as a style-sheet colour: the hover and
// disabled states of the tonal scheme's state layers.
QString blend(QRgb a, QRgb b, qreal amount)
{
    // Channels are mixed linearly and alpha is dropped (qRgb is opaque). For filledHover's red
    // channel: 29 + (255 - 29) * 0.12 = 56.12, which rounds to 56.
    auto mix = [amount](int x, int y) { return qRound(x + (y - x) * amount); };
    return css(qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
}
} // namespace

namespace {

// The theme's colours, as style-sheet colours.
struct ThemeColors {
    QString page = css(pageBackground);
    QString navyText = css(navy);
    QString body = css(bodyText);
    QString border = css(inputBorder);
    QString blue = css(brandBlue);
    QString mutedText = css(muted);
    QString filledHover = blend(brandBlue, white, 0.12);
    // The disabled fill and text are both onSurface moved toward white, the fill 88 % of the way
    // and the text 62 %.
    QString filledDisabled = blend(scheme::onSurface, white, 0.88);
    QString filledDisabledText = blend(scheme::onSurface, white, 0.62);
    QString lightHover = blend(brandBlue, white, 0.94);
    QString tonal = css(scheme::primaryContainer);
    QString tonalText = css(scheme::onPrimaryContainer);
    QString tonalHover = blend(scheme::primaryContainer, brandBlue, 0.08);
};

const ThemeColors &colors()
{
    // All the strings are built together on the first call and shared by every rule builder
    // afterwards.
    static const ThemeColors made;
    return made;
}

using Rules = QList<ThemeRule>;

// A push button: the shape of every one, and the colours of its kind. A kind is written out
// as plain rules (not as an attribute selector), so that a button's own rules, which the
// theme style puts after them, take over the properties they name.
Rules buttonRules(const QString &kind)
{
    const ThemeColors &c = colors();
    const QString type = QStringLiteral("QPushButton");
    Rules rules{{type,
                 {{u"border-radius"_s, u"10px"_s},
                  {u"padding-top"_s, u"10px"_s},
                  {u"padding-right"_s, u"18px"_s},
                  {u"padding-bottom"_s, u"10px"_s},
                  {u"padding-left"_s, u"18px"_s},
                  {u"font-weight"_s, u"600"_s}}}};
    // An empty or unknown kind (including a button without the property) gets only the shape rule,
    // and its colours come from the palette.
    if (kind == "filled"_L1) {
        rules << ThemeRule{type,
                           {{u"background"_s, c.blue},
                            {u"color"_s, u"white"_s},
                            {u"border"_s, u"none"_s}}}
              << ThemeRule{type + u":hover"_s, {{u"background"_s, c.filledHover}}}
              << ThemeRule{
                     type + u":disabled"_s,
                     {{u"background"_s, c.filledDisabled}, {u"color"_s, c.filledDisabledText}}};
    } else if (kind == "outlined"_L1) {
        rules << ThemeRule{type,
                           {{u"background"_s, u"white"_s},
                            {u"color"_s, c.navyText},
                            {u"border"_s, u"1px solid "_s + c.border}}}
              << ThemeRule{type + u":hover"_s, {{u"background"_s, c.lightHover}}};
    } else if (kind == "tonal"_L1) {
        rules << ThemeRule{type,
                           {{u"background"_s, c.tonal},
                            {u"color"_s, c.tonalText},
                            {u"border"_s, u"none"_s}}}
              << ThemeRule{type + u":hover"_s, {{u"background"_s, c.tonalHover}}};
    } else if (kind == "text"_L1) {
        // The text kind repeats the base selector with smaller padding. Being later with the same
        // specificity, it wins: 8/10 px instead of 10/18.
        rules << ThemeRule{type,
                           {{u"background"_s, u"transparent"_s},
                            {u"color"_s, c.blue},
                            {u"border"_s, u"none"_s},
                            {u"padding-top"_s, u"8px"_s},
                            {u"padding-right"_s, u"10px"_s},
                            {u"padding-bottom"_s, u"8px"_s},
                            {u"padding-left"_s, u"10px"_s}}}
              << ThemeRule{type + u":hover"_s, {{u"background"_s, c.lightHover}}};
    }
    return rules;
}

// A text field, text area or drop-down (`type` is its class in the sheet).
Rules fieldRules(const QString &type, bool disabledLook)
{
    const ThemeColors &c = colors();
    // On focus the border grows by 1 px and the padding shrinks by 1 px on each side, so the text
    // does not move: 1 + 10 = 2 + 9 = 11.
    Rules rules{{type,
                 {{u"background"_s, u"white"_s},
                  {u"color"_s, c.body},
                  {u"border"_s, u"1px solid "_s + c.border},
                  {u"border-radius"_s, u"10px"_s},
                  {u"padding-top"_s, u"10px"_s},
                  {u"padding-right"_s, u"12px"_s},
                  {u"padding-bottom"_s, u"10px"_s},
                  {u"padding-left"_s, u"12px"_s},
                  {u"selection-background-color"_s, c.blue}}},
                {type + u":focus"_s,
                 {{u"border"_s, u"2px solid "_s + c.blue},
                  {u"padding-top"_s, u"9px"_s},
                  {u"padding-right"_s, u"11px"_s},
                  {u"padding-bottom"_s, u"9px"_s},
                  {u"padding-left"_s, u"11px"_s}}}};
    if (disabledLook)
        rules << ThemeRule{type + u":disabled"_s,
                           {{u"color"_s, c.mutedText}, {u"background"_s, c.page}}};
    return rules;
}

Rules toolButtonRules()
{
    const QString type = QStringLiteral("QToolButton");
    // No box at rest, only a light fill under the mouse.
    return {{type,
             {{u"background"_s, u"transparent"_s},
              {u"border"_s, u"none"_s},
              {u"border-radius"_s, u"8px"_s},
              {u"padding"_s, u"4px"_s}}},
            {type + u":hover"_s, {{u"background"_s, colors().lightHover}}}};
}

Rules scrollBarRules()
{
    const ThemeColors &c = colors();
    const QString type = QStringLiteral("QScrollBar");
    // The arrow buttons collapse to zero size and the track is transparent. The handle keeps a 32
    // px minimum length, so it does not shrink to a sliver on long content.
    return {
        {type + u":vertical"_s,
         {{u"background"_s, u"transparent"_s}, {u"width"_s, u"10px"_s}, {u"margin"_s, u"2px"_s}}},
        {type + u":horizontal"_s,
         {{u"background"_s, u"transparent"_s}, {u"height"_s, u"10px"_s}, {u"margin"_s, u"2px"_s}}},
        {type + u"::handle:vertical"_s,
         {{u"background"_s, c.border},
          {u"border-radius"_s, u"3px"_s},
          {u"min-height"_s, u"32px"_s}}},
        {type + u"::handle:horizontal"_s,
         {{u"background"_s, c.border},
          {u"border-radius"_s, u"3px"_s},
          {u"min-width"_s, u"32px"_s}}},
        {type + u"::handle:hover"_s, {{u"background"_s, c.mutedText}}},
        {type + u"::add-line, "_s + type + u"::sub-line"_s,
         {{u"width"_s, u"0"_s}, {u"height"_s, u"0"_s}}},
        {type + u"::add-page, "_s + type + u"::sub-page"_s, {{u"background"_s, u"transparent"_s}}}};
}

Rules toolTipRules()
{
    // The same navy and white as the palette's ToolTipBase and ToolTipText, with a 12.5 px text
    // size.
    return {{QStringLiteral("QToolTip"),
             {{u"background"_s, colors().navyText},
              {u"color"_s, u"white"_s},
              {u"border"_s, u"none"_s},
              {u"border-radius"_s, u"8px"_s},
              {u"padding-top"_s, u"6px"_s},
              {u"padding-right"_s, u"8px"_s},
              {u"padding-bottom"_s, u"6px"_s},
              {u"padding-left"_s, u"8px"_s},
              {u"font-size"_s, u"12.5px"_s}}}};
}

} // namespace

QList<ThemeRule> themeRules(const QWidget *widget)
{
    // A null widget gets no rules.
    if (!widget)
        return {};
    // The kind is read on every call, so a button polished again after its property changes gets
    // the new colours.
    if (qobject_cast<const QPushButton *>(widget))
        return buttonRules(widget->property("kind").toString());
    if (qobject_cast<const QLineEdit *>(widget))
        return fieldRules(QStringLiteral("QLineEdit"), true);
    if (qobject_cast<const QTextEdit *>(widget))
        return fieldRules(QStringLiteral("QTextEdit"), true);
    // A plain text area passes false, so when disabled it keeps its enabled colours.
    if (qobject_cast<const QPlainTextEdit *>(widget))
        return fieldRules(QStringLiteral("QPlainTextEdit"), false);
    if (qobject_cast<const QComboBox *>(widget))
        return fieldRules(QStringLiteral("QComboBox"), true);
    if (qobject_cast<const QToolButton *>(widget))
        return toolButtonRules();
    if (qobject_cast<const QScrollBar *>(widget))
        return scrollBarRules();
    // The tooltip's class is matched by name through inherits, because there is no public type to
    // cast to.
    if (widget->inherits("QTipLabel"))
        return toolTipRules();
    return {};
}

void applyBase(QApplication &app)
{
    // Each half registers the resources itself, so either half can run first or alone.
    initKorvidResources();
    // A light palette of the brand's own, whatever the platform's is (dark on a dark-mode
    // desktop): every role the brand does not name (shadows, mid tones, bright text, the
    // disabled group) is derived from its button and window colours, not taken from the system.
    app.setPalette(palette());
    installFocusRing(app);
    installAccessibleFactory();
}

QPalette palette()
{
    // The constructor derives shadows, mid tones and the disabled group from the button and window
    // colours. setColor without a group then sets each named role in every colour group, the
    // disabled one included.
    QPalette pal(color(surface), color(pageBackground));
    pal.setColor(QPalette::Window, color(pageBackground));
    pal.setColor(QPalette::WindowText, color(bodyText));
    pal.setColor(QPalette::Base, color(surface));
    pal.setColor(QPalette::AlternateBase, color(pageBackground));
    pal.setColor(QPalette::Text, color(bodyText));
    pal.setColor(QPalette::Button, color(surface));
    pal.setColor(QPalette::ButtonText, color(navy));
    pal.setColor(QPalette::Highlight, color(brandBlue));
    pal.setColor(QPalette::HighlightedText, color(white));
    pal.setColor(QPalette::Link, color(brandBlue));
    pal.setColor(QPalette::ToolTipBase, color(navy));
    pal.setColor(QPalette::ToolTipText, color(white));
    pal.setColor(QPalette::PlaceholderText, color(muted));
    return pal;
}

void applyText(QApplication &app)
{
    initKorvidResources();
    // A function-local flag, so a second call skips registration and only sets the default font
    // and the theme again.
    static bool fontsLoaded = false;
    if (!fontsLoaded) {
        fontsLoaded = true;
        QDirIterator it(QStringLiteral(":/assets/fonts"),
                        {QStringLiteral("*.ttf"), QStringLiteral("*.otf")});
        while (it.hasNext()) {
            // Registered from the resource's bytes in place: from its file name, Qt would read
            // a copy of the whole file, and one more for every face it draws with.
            const QResource resource(it.next());
            // An uncompressed resource is wrapped in place without copying. A compressed one has
            // to be inflated into a new array first.
            const QByteArray data =
                resource.compressionAlgorithm() == QResource::NoCompression
                    ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                              static_cast<qsizetype>(resource.size()))
                    : resource.uncompressedData();
            // The returned id is not checked, so a file that fails to load is skipped silently.
            QFontDatabase::addApplicationFontFromData(data);
        }
    }
    // Set after registration so the body family can resolve to the registered font. The size is 14
    // and the weight 400, as in the body role.
    app.setFont(font(bodySize));
    installTheme(app);
}

void apply(QApplication &app)
{
    // The palette and focus ring come first, then fonts and theme. A repeat call sets them all
    // again, but registers the fonts only once.
    applyBase(app);
    applyText(app);
}

} // namespace korvid::Brand
