// High-density screens: icons and logos are drawn from their vector sources at the size and
// pixel ratio they are shown at, never a bitmap scaled up or down. (The galleries run again at
// 150 % and 200 % through Qt's own scaling: tests/CMakeLists.txt.)
#include "brand.h"
#include "main.h"
#include "ui/auth_frame.h"
#include "ui/icon_view.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtTest>
#include <cmath>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// `image` as its colours: images of different ratios compare equal only pixel for pixel.
QImage plain(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The SVG file drawn at `height` device pixels, keeping its shape.
QImage drawn(const QString &svg, int height)
{
    QSvgRenderer renderer(svg);
    const QSize natural = renderer.defaultSize();
    QImage image(qRound(qreal(natural.width()) * height / natural.height()), height,
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p);
    return image;
}

} // namespace

class TestHighDpi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initApplication(); }
    void iconsAtEveryRatio_data();
    void iconsAtEveryRatio();
    void iconsUnknownAndDisabled();
    void logoFromItsVectorSource_data();
    void logoFromItsVectorSource();
};

void TestHighDpi::iconsAtEveryRatio_data()
{
    // Sizes that are and are not among the usual icon sizes, at 100 %, 150 % and 200 %.
    QTest::addColumn<int>("size");
    QTest::addColumn<qreal>("ratio");
    for (const int size : {16, 21, 22, 24, 40}) {
        for (const qreal ratio : {1.0, 1.5, 2.0})
            QTest::addRow("%d at %.1f", size, ratio) << size << ratio;
    }
}

void TestHighDpi::iconsAtEveryRatio()
{
    QFETCH(int, size);
    QFETCH(qreal, ratio);
    const QIcon icon = Brand::icon(u"notifications_outlined"_s, Brand::navy);
    const QPixmap shown = icon.pixmap(QSize(size, size), ratio);
    const int px = qCeil(size * ratio);
    QCOMPARE(shown.size(), QSize(px, px)); // as many device pixels as the screen has
    QCOMPARE(shown.devicePixelRatio(), ratio);
    // Exactly the vector drawing at that size, not a larger or smaller one scaled.
    const QPixmap direct = Brand::iconPixmap(u"notifications_outlined"_s, size, Brand::navy, ratio);
    QCOMPARE(plain(shown.toImage()), plain(direct.toImage()));
    const QImage scaled = Brand::iconPixmap(u"notifications_outlined"_s, 48, Brand::navy, 1.0)
                              .toImage()
                              .scaled(px, px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (px != 48)
        QVERIFY(plain(shown.toImage()) != plain(scaled));
}

void TestHighDpi::iconsUnknownAndDisabled()
{
    QVERIFY(Brand::icon(u"no_such_icon"_s).isNull());
    const QIcon icon = Brand::icon(u"refresh"_s, Brand::brandBlue);
    const QImage normal = icon.pixmap(QSize(24, 24), 2.0).toImage();
    const QImage disabled = icon.pixmap(QSize(24, 24), 2.0, QIcon::Disabled).toImage();
    QCOMPARE(disabled.size(), QSize(48, 48));
    QVERIFY(plain(disabled) != plain(normal)); // greyed as the style greys icons
}

void TestHighDpi::logoFromItsVectorSource_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("height");
    QTest::addColumn<qreal>("ratio");
    for (const qreal ratio : {1.0, 1.5, 2.0}) {
        QTest::addRow("top bar at %.1f", ratio) << u":/assets/logo.png"_s << 30 << ratio;
        QTest::addRow("brand panel at %.1f", ratio) << u":/assets/logo-white.png"_s << 64 << ratio;
    }
}

void TestHighDpi::logoFromItsVectorSource()
{
    QFETCH(QString, path);
    QFETCH(int, height);
    QFETCH(qreal, ratio);
    detail::Logo logo(path, height, path.contains(u"white"_s));
    logo.resize(logo.sizeHint());
    QPixmap target(logo.size() * ratio);
    target.setDevicePixelRatio(ratio);
    target.fill(Qt::transparent);
    logo.render(&target, {}, {},
                QWidget::DrawChildren); // the logo alone, not a window's background

    QString svg = path;
    svg.replace(u".png"_s, u".svg"_s);
    const QImage expected = drawn(svg, qRound(height * ratio));
    QImage got = plain(target.toImage());
    got.setDevicePixelRatio(1); // compared pixel for pixel
    // The logo sits centred in its box, on whole device pixels; it is the vector drawing,
    // pixel for pixel.
    const int x = int(std::round((logo.width() - expected.width() / ratio) / 2 * ratio));
    QVERIFY(x >= 0);
    QCOMPARE(got.copy(x, 0, expected.width(), expected.height()), plain(expected));
}

QTEST_MAIN(TestHighDpi)
#include "tst_high_dpi.moc"
