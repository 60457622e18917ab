#include "brand.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QResource>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include "brand_scheme.h"
#include "ui/accessible.h"
#include "ui/focus.h"

#ifdef KORVID_HAS_ASSETS
static void initKorvidResources()
{
    Q_INIT_RESOURCE(korvid);
}
#else
static void initKorvidResources() {}
#endif

namespace korvid::Brand {

QString css(QRgb rgb)
{
    const QColor c = QColor::fromRgba(rgb);
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

QFont font(qreal pixelSize, int weight)
{
    QFont f(fontFamily);
    f.setPixelSize(qRound(pixelSize));
    if (pixelSize != qRound(pixelSize))
        f.setPointSizeF(pixelSize * 0.75); // fractional sizes (14.5, 12.5) keep their precision
    f.setWeight(static_cast<QFont::Weight>(weight));
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont displayFont(qreal pixelSize, int weight)
{
    QFont f = font(pixelSize, weight);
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
    return {Family::body, 14, 400};
}

QFont font(Type role)
{
    const TypeStyle style = typeStyle(role);
    QFont f = style.family == Family::display ? displayFont(style.size, style.weight)
                                              : font(style.size, style.weight);
    if (style.letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return f;
}

namespace {

// The SVG text of an icon by name (empty when there is none), read once.
QByteArray iconSource(const QString &name)
{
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
    TintedIconEngine(QString name, QRgb tint)
        : m_name(std::move(name))
        , m_tint(tint)
    {
    }

    // `size` in device pixels: QIcon asks for the logical size times the pixel ratio.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State) override
    {
        QPixmap pm = iconPixmap(m_name, std::min(size.width(), size.height()), m_tint, 1.0);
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
        const qreal ratio = device ? device->devicePixelRatioF() : 1.0;
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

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
    if (source.isEmpty())
        return {};
    const int px = qCeil(logicalSize * devicePixelRatio);
    // Painted over and over (every row of a list, every repaint): drawn once per size.
    const QString key = QStringLiteral("korvid-icon:%1:%2:%3:%4")
                            .arg(name, QString::number(tint, 16), QString::number(px),
                                 QString::number(devicePixelRatio));
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            QSvgRenderer renderer(source);
            renderer.render(&p, QRectF(0, 0, px, px));
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), QColor::fromRgba(tint));
        }
        pixmap = QPixmap::fromImage(image);
        pixmap.setDevicePixelRatio(devicePixelRatio);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}

QIcon icon(const QString &name, QRgb tint)
{
    if (iconSource(name).isEmpty())
        return {};
    return QIcon(new TintedIconEngine(name, tint));
}

namespace {
// `a` mixed with `b` by `amount` (0: all a, 1: all b), as a style-sheet colour: the hover and
// disabled states of the tonal scheme's state layers.
QString blend(QRgb a, QRgb b, qreal amount)
{
    auto mix = [amount](int x, int y) { return qRound(x + (y - x) * amount); };
    return css(qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
}
} // namespace

QString styleSheet()
{
    return QStringLiteral(R"(
QWidget#korvid-root { background: %1; }
QToolTip { background: %2; color: white; border: none; border-radius: 8px; padding: 6px 8px; font-size: 12.5px; }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox {
  background: white; color: %3; border: 1px solid %4; border-radius: 10px; padding: 10px 12px;
  selection-background-color: %5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %5; padding: 9px 11px; }
QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: %6; background: %1; }
QPushButton { border-radius: 10px; padding: 10px 18px; font-weight: 600; }
QPushButton[kind="filled"] { background: %5; color: white; border: none; }
QPushButton[kind="filled"]:hover { background: %7; }
QPushButton[kind="filled"]:disabled { background: %8; color: %9; }
QPushButton[kind="outlined"] { background: white; color: %2; border: 1px solid %4; }
QPushButton[kind="outlined"]:hover { background: %10; }
QPushButton[kind="tonal"] { background: %11; color: %12; border: none; }
QPushButton[kind="tonal"]:hover { background: %13; }
QPushButton[kind="text"] { background: transparent; color: %5; border: none; padding: 8px 10px; }
QPushButton[kind="text"]:hover { background: %10; }
QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; }
QToolButton:hover { background: %10; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %4; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:horizontal { background: %4; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:hover { background: %6; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)")
        .arg(css(pageBackground), css(navy), css(bodyText), css(inputBorder), css(brandBlue),
             css(muted), blend(brandBlue, white, 0.12), blend(scheme::onSurface, white, 0.88),
             blend(scheme::onSurface, white, 0.62))
        .arg(blend(brandBlue, white, 0.94), css(scheme::primaryContainer),
             css(scheme::onPrimaryContainer), blend(scheme::primaryContainer, brandBlue, 0.08));
}

void applyBase(QApplication &app)
{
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
    static bool fontsLoaded = false;
    if (!fontsLoaded) {
        fontsLoaded = true;
        QDirIterator it(QStringLiteral(":/assets/fonts"),
                        {QStringLiteral("*.ttf"), QStringLiteral("*.otf")});
        while (it.hasNext()) {
            // Registered from the resource's bytes in place: from its file name, Qt would read
            // a copy of the whole file, and one more for every face it draws with.
            const QResource resource(it.next());
            const QByteArray data =
                resource.compressionAlgorithm() == QResource::NoCompression
                    ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()),
                                              static_cast<qsizetype>(resource.size()))
                    : resource.uncompressedData();
            QFontDatabase::addApplicationFontFromData(data);
        }
    }
    app.setFont(font(bodySize));
    app.setStyleSheet(styleSheet());
}

void apply(QApplication &app)
{
    applyBase(app);
    applyText(app);
}

} // namespace korvid::Brand
