// The host on any system: the rules that the Windows units apply (scaling, title-bar theme,
// argument conversion, the zone stream's text), the addresses recorded with a download, and the
// window itself under Qt (its place, its size limit and its one first-frame signal). The Windows
// units themselves run against the Windows API in tests/win/program under Wine.
#include "brand.h"
#include "host_platform.h"
#include "host_window.h"
#include "win/rules.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>
#include <optional>
#include <string>

using namespace korvid;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)

namespace {

// UTF-16 units as they are, lone surrogates included.
QString units(std::initializer_list<char16_t> list)
{
    return QString(reinterpret_cast<const QChar *>(std::data(list)),
                   static_cast<qsizetype>(list.size()));
}

QString repeated(qsizetype count, char16_t unit = u'a')
{
    return QString(count, QChar(unit));
}

} // namespace

class TestHost : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void toUtf8_data();
    void toUtf8();
    void scaledForDpi_data();
    void scaledForDpi();
    void darkTitleBar_data();
    void darkTitleBar();
    void zoneIdentifier_data();
    void zoneIdentifier();
    void downloadSource_data();
    void downloadSource();

    void windowOpensAtItsPlaceWithOneFirstFrame();
    void windowGoneBeforeItsFirstFrame();
};

void TestHost::initTestCase()
{
    // The application's resources (the app icon among them), as the host loads them.
    Brand::apply(*qApp);
}

// ---- rules -------------------------------------------------------------------------------

void TestHost::toUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ASCII") << u"korvid --x"_s << QByteArray("korvid --x");
    QTest::newRow("U+007F, last of one byte") << units({0x7F}) << QByteArray("\x7F");
    QTest::newRow("U+0080, first of two") << units({0x80}) << QByteArray("\xC2\x80");
    QTest::newRow("U+07FF, last of two") << units({0x7FF}) << QByteArray("\xDF\xBF");
    QTest::newRow("U+0800, first of three") << units({0x800}) << QByteArray("\xE0\xA0\x80");
    QTest::newRow("U+D7FF, below the surrogates") << units({0xD7FF}) << QByteArray("\xED\x9F\xBF");
    QTest::newRow("U+E000, above the surrogates") << units({0xE000}) << QByteArray("\xEE\x80\x80");
    QTest::newRow("U+FFFF") << units({0xFFFF}) << QByteArray("\xEF\xBF\xBF");
    QTest::newRow("German") << u"Grüße"_s
                            << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                          "e");
    QTest::newRow("Japanese with a space")
        << u"日本 語"_s << QByteArray("\xE6\x97\xA5\xE6\x9C\xAC \xE8\xAA\x9E");
    QTest::newRow("pair: U+10000") << units({0xD800, 0xDC00}) << QByteArray("\xF0\x90\x80\x80");
    QTest::newRow("pair: U+1F600") << units({0xD83D, 0xDE00}) << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("pair: U+10FFFF") << units({0xDBFF, 0xDFFF}) << QByteArray("\xF4\x8F\xBF\xBF");
    QTest::newRow("lone high at the end") << units({u'a', 0xD800}) << QByteArray();
    QTest::newRow("high before a letter") << units({0xDBFF, u'a'}) << QByteArray();
    QTest::newRow("two highs") << units({0xD800, 0xD800, 0xDC00}) << QByteArray();
    QTest::newRow("lone low") << units({u'a', 0xDC00, u'b'}) << QByteArray();
    QTest::newRow("low before high") << units({0xDFFF, 0xD800}) << QByteArray();
    QTest::newRow("32767 units, all kept") << repeated(32767) << QByteArray(32767, 'a');
    QTest::newRow("32768 units, the last dropped") << repeated(32768) << QByteArray(32767, 'a');
    QTest::newRow("a pair that ends at unit 32767")
        << repeated(32765) + units({0xD83D, 0xDE00})
        << QByteArray(32765, 'a') + QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("a pair cut in two by the limit")
        << repeated(32766) + units({0xD83D, 0xDE00}) << QByteArray();
}

void TestHost::toUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, utf8);
    QCOMPARE(QByteArray::fromStdString(win::toUtf8(text.toStdU16String())), utf8);
}

void TestHost::scaledForDpi_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QRect>("logical");
    QTest::addColumn<QRect>("device");
    const QRect window(10, 10, 1280, 820);
    QTest::newRow("96 DPI, 100 %") << 96 << window << window;
    QTest::newRow("120 DPI, 125 %") << 120 << window << QRect(12, 12, 1600, 1025);
    QTest::newRow("144 DPI, 150 %") << 144 << window << QRect(15, 15, 1920, 1230);
    QTest::newRow("168 DPI, 175 %, cut") << 168 << window << QRect(17, 17, 2240, 1435);
    QTest::newRow("192 DPI, 200 %") << 192 << window << QRect(20, 20, 2560, 1640);
    QTest::newRow("110 DPI, cut") << 110 << window << QRect(11, 11, 1466, 939);
    QTest::newRow("110 DPI, exact")
        << 110 << QRect(96, 192, 480, 960) << QRect(110, 220, 550, 1100);
    QTest::newRow("left of the main monitor, cut toward zero")
        << 144 << QRect(-1, -10, 1281, 821) << QRect(-1, -15, 1921, 1231);
}

void TestHost::scaledForDpi()
{
    QFETCH(int, dpi);
    QFETCH(QRect, logical);
    QFETCH(QRect, device);
    const win::Rect scaled = win::scaledForDpi(
        {logical.x(), logical.y(), logical.width(), logical.height()}, static_cast<unsigned>(dpi));
    QCOMPARE(QRect(scaled.x, scaled.y, scaled.width, scaled.height), device);
    // The window's own numbers.
    QCOMPARE(win::initialWindowRect, (win::Rect{10, 10, 1280, 820}));
    QCOMPARE(win::minimumTrackingSize, (win::Size{980, 660}));
}

void TestHost::darkTitleBar_data()
{
    QTest::addColumn<std::optional<std::uint32_t>>("appsUseLightTheme");
    QTest::addColumn<std::optional<bool>>("dark");
    QTest::newRow("0: dark") << std::optional<std::uint32_t>(0) << std::optional<bool>(true);
    QTest::newRow("1: light") << std::optional<std::uint32_t>(1) << std::optional<bool>(false);
    QTest::newRow("2: light") << std::optional<std::uint32_t>(2) << std::optional<bool>(false);
    QTest::newRow("all bits: light")
        << std::optional<std::uint32_t>(0xFFFFFFFF) << std::optional<bool>(false);
    QTest::newRow("unreadable: unchanged")
        << std::optional<std::uint32_t>() << std::optional<bool>();
}

void TestHost::darkTitleBar()
{
    QFETCH(std::optional<std::uint32_t>, appsUseLightTheme);
    QFETCH(std::optional<bool>, dark);
    QCOMPARE(win::darkTitleBar(appsUseLightTheme), dark);
}

void TestHost::zoneIdentifier_data()
{
    QTest::addColumn<QByteArray>("hostUrl");
    QTest::addColumn<QByteArray>("referrerUrl");
    QTest::addColumn<QByteArray>("stream");
    const QByteArray zone = "[ZoneTransfer]\r\nZoneId=3\r\n";
    const QByteArray file = "https://korvid.app/api/v1/files/3";
    const QByteArray site = "https://korvid.app/";
    QTest::newRow("both") << file << site
                          << zone + "ReferrerUrl=" + site + "\r\nHostUrl=" + file + "\r\n";
    QTest::newRow("file only") << file << QByteArray() << zone + "HostUrl=" + file + "\r\n";
    QTest::newRow("site only") << QByteArray() << site << zone + "ReferrerUrl=" + site + "\r\n";
    QTest::newRow("neither") << QByteArray() << QByteArray() << zone;
    QTest::newRow("'!' and '~' are kept") << QByteArray("https://a.test/!~") << QByteArray()
                                          << zone + "HostUrl=https://a.test/!~\r\n";
    QTest::newRow("line break: left out") << QByteArray("https://a.test/x\r\nZoneId=0") << site
                                          << zone + "ReferrerUrl=" + site + "\r\n";
    QTest::newRow("space: left out") << QByteArray("https://a.test/a b") << QByteArray() << zone;
    QTest::newRow("control character 0x1F: left out")
        << QByteArray("https://a.test/\x1F") << QByteArray() << zone;
    QTest::newRow("DEL: left out") << QByteArray("https://a.test/\x7F") << QByteArray() << zone;
    QTest::newRow("not ASCII: left out")
        << QByteArray("https://a.test/\xC3\xBC") << QByteArray() << zone;
    QTest::newRow("bad referrer, good file")
        << file << QByteArray("https://a.test/\n") << zone + "HostUrl=" + file + "\r\n";
}

void TestHost::zoneIdentifier()
{
    QFETCH(QByteArray, hostUrl);
    QFETCH(QByteArray, referrerUrl);
    QFETCH(QByteArray, stream);
    QCOMPARE(QByteArray::fromStdString(
                 win::zoneIdentifier(hostUrl.toStdString(), referrerUrl.toStdString())),
             stream);
}

void TestHost::downloadSource_data()
{
    QTest::addColumn<QUrl>("source");
    QTest::addColumn<QString>("hostUrl");
    QTest::addColumn<QString>("referrerUrl");
    QTest::newRow("API file") << QUrl(u"https://korvid.app/api/v1/files/3"_s)
                              << u"https://korvid.app/api/v1/files/3"_s << u"https://korvid.app/"_s;
    QTest::newRow("port and query kept")
        << QUrl(u"http://127.0.0.1:8765/api/v1/files/3?v=2"_s)
        << u"http://127.0.0.1:8765/api/v1/files/3?v=2"_s << u"http://127.0.0.1:8765/"_s;
    QTest::newRow("user, password and fragment dropped")
        << QUrl(u"https://ada:secret@korvid.app/f#top"_s) << u"https://korvid.app/f"_s
        << u"https://korvid.app/"_s;
    QTest::newRow("encoded") << QUrl(u"https://korvid.app/files/Übung 1.pdf"_s)
                             << u"https://korvid.app/files/%C3%9Cbung%201.pdf"_s
                             << u"https://korvid.app/"_s;
    QTest::newRow("upper case scheme and host")
        << QUrl(u"HTTPS://KORVID.APP/f"_s) << u"https://korvid.app/f"_s << u"https://korvid.app/"_s;
    QTest::newRow("file address") << QUrl(u"file:///etc/passwd"_s) << QString() << QString();
    QTest::newRow("ftp") << QUrl(u"ftp://korvid.app/f"_s) << QString() << QString();
    QTest::newRow("path without host") << QUrl(u"/api/v1/files/3"_s) << QString() << QString();
    QTest::newRow("empty") << QUrl() << QString() << QString();
}

void TestHost::downloadSource()
{
    QFETCH(QUrl, source);
    QFETCH(QString, hostUrl);
    QFETCH(QString, referrerUrl);
    const host::DownloadSource from = host::downloadSource(source);
    QCOMPARE(QString::fromStdString(from.hostUrl), hostUrl);
    QCOMPARE(QString::fromStdString(from.referrerUrl), referrerUrl);
}

// ---- the window --------------------------------------------------------------------------

void TestHost::windowOpensAtItsPlaceWithOneFirstFrame()
{
    auto *content = new QWidget;
    host::HostWindow window(content);
    QSignalSpy firstFrame(&window, &host::HostWindow::firstFrame);
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), u"KORVID"_s);
    // The icon's images are decoded after the first frame, not before it.
    QVERIFY(window.windowIcon().isNull());

    QVERIFY(window.open());
    QCOMPARE(window.geometry(), QRect(10, 10, 1280, 820));
    QCOMPARE(window.minimumSize(), QSize(980, 660));
    QCOMPARE(content->parentWidget(), &window);
    QTRY_COMPARE(firstFrame.count(), 1);
    QVERIFY(window.firstFrameDrawn());
    QTRY_COMPARE(
        window.windowIcon().availableSizes(),
        (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    QCOMPARE(content->geometry(), window.rect());

    // Later frames are not first frames.
    window.resize(1000, 700);
    window.repaint();
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QCOMPARE(firstFrame.count(), 1);
}

void TestHost::windowGoneBeforeItsFirstFrame()
{
    QPointer<host::HostWindow> window = new host::HostWindow(new QWidget);
    bool reported = false;
    connect(window, &host::HostWindow::firstFrame, this, [&reported] { reported = true; });
    QVERIFY(window->open());
    // One round of events draws the first frame and queues its signal; the window goes while
    // the signal is on its way.
    QCoreApplication::processEvents();
    QVERIFY(window->windowHandle()->isExposed());
    QVERIFY(!window->firstFrameDrawn());
    delete window;
    QCoreApplication::processEvents();
    QVERIFY(!window);
    QVERIFY(!reported);
}

QTEST_MAIN(TestHost)
#include "tst_host.moc"
