// The host on any system: the rules that the Windows units apply (scaling, title-bar theme,
// argument conversion, the zone stream's text, the start-up state, remembered places on the
// screens of now), the addresses recorded with a download, the palette, the window itself under
// Qt (its place and state before it shows, its size limit, its one first-frame signal, the
// remembered place, the unread count in the title) and one instance per user over a real local
// socket. The Windows units themselves run against the Windows API in tests/win/program under
// Wine.
#include "brand.h"
#include "host.h"
#include "host_platform.h"
#include "host_window.h"
#include "screen_fixture.h"
#include "single_instance.h"
#include "win/rules.h"

#include <QApplication>
#include <QLocalSocket>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <string>

using namespace korvid;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<bool>)
Q_DECLARE_METATYPE(std::optional<std::uint32_t>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QStringList>)
Q_DECLARE_METATYPE(win::ShowState)
Q_DECLARE_METATYPE(QList<QRect>)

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

win::Rect toRect(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// What a window was like when it was first shown.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QWidget *widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    std::optional<QRect> geometry;
    Qt::WindowStates state;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_widget && event->type() == QEvent::Show && !geometry) {
            geometry = m_widget->normalGeometry();
            state = m_widget->windowState();
        }
        return false;
    }

private:
    QWidget *m_widget;
};

// The settings of one test, in a file of their own.
struct TestSettings {
    QTemporaryDir folder;
    QSettings settings{folder.filePath(u"korvid.ini"_s), QSettings::IniFormat};
};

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
    void startupShowState_data();
    void startupShowState();
    void fitOnScreens_data();
    void fitOnScreens();
    void windowTitleFor_data();
    void windowTitleFor();
    void handOverMessage_data();
    void handOverMessage();

    void paletteIsLightWhateverThePlatforms();
    void windowOpensAtItsPlaceWithOneFirstFrame();
    void windowGoneBeforeItsFirstFrame();
    void windowPlacedBeforeItShows_data();
    void windowPlacedBeforeItShows();
    void placeRememberedAcrossRuns();
    void unreadCountFollowsTheBell();
    void secondStartHandsOverAndBringsForward();
    void secondProgramStartEndsAtOnce();
    void strangersBytesAreDropped();
    void staleSocketIsReplaced();
    void busyInstanceIsNotReplaced();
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

void TestHost::startupShowState_data()
{
    QTest::addColumn<std::optional<int>>("command");
    QTest::addColumn<bool>("remembered");
    QTest::addColumn<win::ShowState>("state");
    using S = win::ShowState;
    QTest::newRow("none, was normal") << std::optional<int>() << false << S::Normal;
    QTest::newRow("none, was maximised") << std::optional<int>() << true << S::Maximized;
    QTest::newRow("SW_SHOWNORMAL keeps normal") << std::optional<int>(1) << false << S::Normal;
    QTest::newRow("SW_SHOWNORMAL keeps maximised") << std::optional<int>(1) << true << S::Maximized;
    QTest::newRow("SW_SHOWDEFAULT keeps maximised")
        << std::optional<int>(10) << true << S::Maximized;
    QTest::newRow("SW_SHOWMAXIMIZED: shortcut Maximized")
        << std::optional<int>(3) << false << S::Maximized;
    QTest::newRow("SW_SHOWMINIMIZED") << std::optional<int>(2) << true << S::Minimized;
    QTest::newRow("SW_MINIMIZE") << std::optional<int>(6) << false << S::Minimized;
    QTest::newRow("SW_SHOWMINNOACTIVE: shortcut Minimized")
        << std::optional<int>(7) << false << S::Minimized;
    QTest::newRow("SW_FORCEMINIMIZE") << std::optional<int>(11) << false << S::Minimized;
    QTest::newRow("SW_RESTORE keeps normal") << std::optional<int>(9) << false << S::Normal;
    QTest::newRow("SW_HIDE is not obeyed") << std::optional<int>(0) << false << S::Normal;
}

void TestHost::startupShowState()
{
    QFETCH(std::optional<int>, command);
    QFETCH(bool, remembered);
    QFETCH(win::ShowState, state);
    QCOMPARE(win::startupShowState(command, remembered), state);
}

void TestHost::fitOnScreens_data()
{
    QTest::addColumn<QRect>("remembered");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("fitted");
    const QRect main(0, 0, 1920, 1040);
    const QRect right(1920, 0, 2560, 1400);
    const QRect fallback(10, 10, 1280, 820);
    const QList<QRect> both{main, right};
    QTest::newRow("wholly on the main screen")
        << QRect(100, 100, 1280, 820) << QList<QRect>{main} << QRect(100, 100, 1280, 820);
    QTest::newRow("on the second screen")
        << QRect(2000, 100, 1280, 820) << both << QRect(2000, 100, 1280, 820);
    QTest::newRow("across both, title on both: kept")
        << QRect(1500, 50, 1280, 820) << both << QRect(1500, 50, 1280, 820);
    QTest::newRow("second screen gone: pulled onto the main one")
        << QRect(2000, 100, 1280, 820) << QList<QRect>{main} << QRect(640, 100, 1280, 820);
    QTest::newRow("120 x 40 of the title on screen: kept")
        << QRect(1800, 1000, 1280, 820) << QList<QRect>{main} << QRect(1800, 1000, 1280, 820);
    QTest::newRow("119 wide on screen: pulled back")
        << QRect(1801, 100, 1280, 820) << QList<QRect>{main} << QRect(640, 100, 1280, 820);
    QTest::newRow("39 high on screen: pulled back")
        << QRect(100, 1001, 1280, 820) << QList<QRect>{main} << QRect(100, 220, 1280, 820);
    QTest::newRow("title above the screen: pulled down")
        << QRect(100, -30, 1280, 820) << QList<QRect>{main} << QRect(100, 0, 1280, 820);
    QTest::newRow("left of every screen, no overlap: main screen")
        << QRect(-3000, 200, 1280, 820) << both << QRect(0, 200, 1280, 820);
    QTest::newRow("larger than the screen: shrunk")
        << QRect(-50, -50, 2500, 1500) << QList<QRect>{main} << QRect(0, 0, 1920, 1040);
    QTest::newRow("overlaps the second screen most")
        << QRect(1900, -500, 1280, 820) << both << QRect(1920, 0, 1280, 820);
    QTest::newRow("small window kept when all of it is visible")
        << QRect(1850, 1010, 60, 20) << QList<QRect>{main} << QRect(1850, 1010, 60, 20);
    QTest::newRow("empty rectangle: first place")
        << QRect(100, 100, 0, 820) << QList<QRect>{main} << fallback;
    QTest::newRow("no screens: first place")
        << QRect(100, 100, 1280, 820) << QList<QRect>{} << fallback;
    QTest::newRow("far away, 32-bit edges") << QRect(2147480000, 2147480000, 1280, 820)
                                            << QList<QRect>{main} << QRect(640, 220, 1280, 820);
}

void TestHost::fitOnScreens()
{
    QFETCH(QRect, remembered);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, fitted);
    std::vector<win::Rect> areas;
    for (const QRect &screen : screens)
        areas.push_back(toRect(screen));
    const win::Rect got =
        win::fitOnScreens(toRect(remembered), areas, win::Rect{10, 10, 1280, 820});
    QCOMPARE(QRect(got.x, got.y, got.width, got.height), fitted);
}

void TestHost::windowTitleFor_data()
{
    QTest::addColumn<qint64>("unread");
    QTest::addColumn<QString>("title");
    QTest::newRow("none") << qint64(0) << u"KORVID"_s;
    QTest::newRow("below none") << qint64(-1) << u"KORVID"_s;
    QTest::newRow("one") << qint64(1) << u"KORVID (1)"_s;
    QTest::newRow("999") << qint64(999) << u"KORVID (999)"_s;
    QTest::newRow("1000, as the bell shows it") << qint64(1000) << u"KORVID (999+)"_s;
}

void TestHost::windowTitleFor()
{
    QFETCH(qint64, unread);
    QFETCH(QString, title);
    QCOMPARE(host::windowTitleFor(unread), title);
}

void TestHost::handOverMessage_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<std::optional<QStringList>>("arguments");
    using Args = std::optional<QStringList>;
    QTest::newRow("none") << QByteArray("[]\n") << Args(QStringList{});
    QTest::newRow("two, one not ASCII") << QByteArray("[\"--open\",\"Gr\xC3\xBC\xC3\x9F"
                                                      "e\"]\n")
                                        << Args(QStringList{u"--open"_s, u"Grüße"_s});
    QTest::newRow("an empty argument") << QByteArray("[\"\"]\n") << Args(QStringList{u""_s});
    QTest::newRow("no line feed") << QByteArray("[\"a\"]") << Args();
    QTest::newRow("not JSON") << QByteArray("hello\n") << Args();
    QTest::newRow("an object") << QByteArray("{\"a\":1}\n") << Args();
    QTest::newRow("a number in the list") << QByteArray("[\"a\",1]\n") << Args();
    QTest::newRow("null in the list") << QByteArray("[null]\n") << Args();
    QTest::newRow("at the limit")
        << QByteArray("[\"") + QByteArray(host::SingleInstance::maxMessageBytes - 5, 'a') +
               QByteArray("\"]\n")
        << Args(QStringList{QString(host::SingleInstance::maxMessageBytes - 5, u'a')});
    QTest::newRow("one byte over the limit")
        << QByteArray("[\"") + QByteArray(host::SingleInstance::maxMessageBytes - 4, 'a') +
               QByteArray("\"]\n")
        << Args();
}

void TestHost::handOverMessage()
{
    QFETCH(QByteArray, message);
    QFETCH(std::optional<QStringList>, arguments);
    QCOMPARE(host::readHandOver(message), arguments);
    if (arguments)
        QCOMPARE(host::readHandOver(host::writeHandOver(*arguments)), arguments);
}

// ---- palette -----------------------------------------------------------------------------

void TestHost::paletteIsLightWhateverThePlatforms()
{
    // A dark platform palette (a dark-mode desktop) before the theme is applied ...
    QPalette dark(QColor(0x20, 0x20, 0x20), QColor(0x10, 0x10, 0x10));
    dark.setColor(QPalette::Text, Qt::white);
    qApp->setPalette(dark);
    Brand::apply(*qApp);
    const QPalette fromDark = qApp->palette();
    // ... and a light one give the same palette, role by role, in every group.
    qApp->setPalette(QPalette(Qt::white, Qt::white));
    Brand::apply(*qApp);
    const QPalette fromLight = qApp->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            QVERIFY2(fromDark.color(group, r) == fromLight.color(group, r),
                     qPrintable(u"group %1 role %2"_s.arg(group).arg(role)));
        }
    }
    // Light: the roles the brand does not name are derived from its light colours.
    QCOMPARE(fromDark.color(QPalette::Window).rgba(), Brand::pageBackground);
    QVERIFY(fromDark.color(QPalette::Light).lightness() > 200);
    QVERIFY(fromDark.color(QPalette::Midlight).lightness() > 200);
    QVERIFY(fromDark.color(QPalette::Mid).lightness() > 100);
    QVERIFY(fromDark.color(QPalette::Disabled, QPalette::Button).lightness() > 200);
}

// ---- the window --------------------------------------------------------------------------

void TestHost::windowOpensAtItsPlaceWithOneFirstFrame()
{
    auto *content = new QWidget;
    TestSettings settings;
    host::HostWindow window(content, &settings.settings);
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
    TestSettings settings;
    QPointer<host::HostWindow> window = new host::HostWindow(new QWidget, &settings.settings);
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

void TestHost::windowPlacedBeforeItShows_data()
{
    QTest::addColumn<QVariant>("normal");
    QTest::addColumn<QVariant>("maximized");
    QTest::addColumn<QRect>("placed");
    QTest::addColumn<bool>("shownMaximized");
    // The offscreen screen is 800 x 800 at (0, 0), narrower than the window's minimum width:
    // a window pulled onto it is shrunk to 800 and then held at 980 by the minimum.
    QTest::newRow("first run") << QVariant() << QVariant() << QRect(10, 10, 1280, 820) << false;
    QTest::newRow("remembered, normal") << QVariant(QRect(40, 30, 1000, 700)) << QVariant(false)
                                        << QRect(40, 30, 1000, 700) << false;
    QTest::newRow("remembered, maximised")
        << QVariant(QRect(40, 30, 1000, 700)) << QVariant(true) << QRect(40, 30, 1000, 700) << true;
    QTest::newRow("remembered, maximised as text")
        << QVariant(QRect(40, 30, 1000, 700)) << QVariant(u"true"_s) << QRect(40, 30, 1000, 700)
        << true;
    QTest::newRow("remembered off-screen: pulled back")
        << QVariant(QRect(-5000, 3000, 1000, 700)) << QVariant(false) << QRect(0, 100, 980, 700)
        << false;
    QTest::newRow("not a rectangle, nor a flag: first place, normal")
        << QVariant(u"garbage"_s) << QVariant(u"yes"_s) << QRect(10, 10, 1280, 820) << false;
}

void TestHost::windowPlacedBeforeItShows()
{
    QFETCH(QVariant, normal);
    QFETCH(QVariant, maximized);
    QFETCH(QRect, placed);
    QFETCH(bool, shownMaximized);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(screen, QRect(0, 0, 800, 800));
    TestSettings settings;
    if (normal.isValid())
        settings.settings.setValue(u"window/normal"_s, normal);
    if (maximized.isValid())
        settings.settings.setValue(u"window/maximized"_s, maximized);
    host::HostWindow window(new QWidget, &settings.settings);
    ShowWatcher watcher(&window);
    QVERIFY(window.open());
    // Placed and in its state when it first shows, not moved after.
    QVERIFY(watcher.geometry);
    QCOMPARE(*watcher.geometry, placed);
    QCOMPARE(watcher.state.testFlag(Qt::WindowMaximized), shownMaximized);
    QCOMPARE(window.isMaximized(), shownMaximized);
    QCOMPARE(window.normalGeometry(), placed);
}

void TestHost::placeRememberedAcrossRuns()
{
    TestSettings settings;
    {
        host::HostWindow window(new QWidget, &settings.settings);
        QVERIFY(window.open());
        window.setGeometry(50, 60, 1000, 700);
        window.close(); // the user closes it: the place is kept
    }
    QCOMPARE(settings.settings.value(u"window/normal"_s).toRect(), QRect(50, 60, 1000, 700));
    QCOMPARE(settings.settings.value(u"window/maximized"_s).toBool(), false);
    {
        host::HostWindow window(new QWidget, &settings.settings);
        QVERIFY(window.open());
        QCOMPARE(window.geometry(), QRect(50, 60, 1000, 700));
        window.showMaximized();
        QTRY_VERIFY(window.isMaximized());
        window.close();
    }
    // Maximised: the normal place stays the one it restores to.
    QCOMPARE(settings.settings.value(u"window/normal"_s).toRect(), QRect(50, 60, 1000, 700));
    QCOMPARE(settings.settings.value(u"window/maximized"_s).toBool(), true);
    host::HostWindow window(new QWidget, &settings.settings);
    QVERIFY(window.open());
    QVERIFY(window.isMaximized());
    window.showNormal();
    QTRY_COMPARE(window.geometry(), QRect(50, 60, 1000, 700));
}

void TestHost::unreadCountFollowsTheBell()
{
    test::ScreenFixture fx(test::Account::learner);
    TestSettings settings;
    host::HostWindow window(new QWidget, &settings.settings);
    fx.session.setUnread(3);
    host::followUnreadCount(window, fx.session);
    QCOMPARE(window.unreadCount(), 3);
    QCOMPARE(window.windowTitle(), u"KORVID (3)"_s);
    fx.session.setUnread(0);
    QCOMPARE(window.unreadCount(), 0);
    QCOMPARE(window.windowTitle(), u"KORVID"_s);
    fx.session.setUnread(1200);
    QCOMPARE(window.windowTitle(), u"KORVID (999+)"_s);
}

void TestHost::secondStartHandsOverAndBringsForward()
{
    const QString key = u"korvid-test-%1"_s.arg(QCoreApplication::applicationPid());
    host::SingleInstance first(key);
    QVERIFY(first.claim({}));
    QVERIFY(first.listening());
    TestSettings settings;
    host::HostWindow window(new QWidget, &settings.settings);
    QVERIFY(window.open());
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    connect(&first, &host::SingleInstance::activated, &window, &host::HostWindow::bringForward);
    QSignalSpy activated(&first, &host::SingleInstance::activated);

    // The second start blocks while it hands over, as a real second process would: it runs on
    // a thread of its own so that the first can answer.
    bool secondRuns = true;
    std::unique_ptr<QThread> second(QThread::create([&] {
        host::SingleInstance again(key);
        secondRuns = again.claim({u"--open"_s, u"Grüße"_s, u""_s});
    }));
    second->start();
    QTRY_COMPARE(activated.count(), 1);
    QVERIFY(second->wait(10000));
    QVERIFY(!secondRuns);
    QCOMPARE(activated.at(0).at(0).toStringList(), (QStringList{u"--open"_s, u"Grüße"_s, u""_s}));
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());

#ifndef Q_OS_WIN
    // The socket is the user's alone (on Windows the pipe's access list says so).
    const QFileInfo socket(first.serverName());
    QVERIFY(socket.exists());
    QCOMPARE(socket.permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
#endif

    // Another user, or another settings folder, has another socket.
    QVERIFY(host::SingleInstance::serverNameFor(u"ada"_s, u"/home/ada/.config/KORVID"_s) !=
            host::SingleInstance::serverNameFor(u"bayo"_s, u"/home/ada/.config/KORVID"_s));
    QVERIFY(host::SingleInstance::serverNameFor(u"ada"_s, u"/home/ada/.config/KORVID"_s) !=
            host::SingleInstance::serverNameFor(u"ada"_s, u"/tmp/demo"_s));
}

void TestHost::secondProgramStartEndsAtOnce()
{
#ifdef Q_OS_WIN
    QSKIP("runs korvid with a private home folder, which is how Linux finds the settings");
#else
    // korvid itself, twice, with a settings folder of its own and a service where nothing
    // listens: the first runs on, the second hands over and ends with 0.
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u".config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, home.filePath(u".local/share"_s));
    const QString runtime = home.filePath(u"runtime"_s);
    QVERIFY(QDir().mkpath(runtime));
    QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"KORVID_SERVER_ORIGIN"_s, u"http://127.0.0.1:9"_s);
    environment.insert(u"ASAN_OPTIONS"_s, u"detect_leaks=0"_s);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QStringLiteral(KORVID_PROGRAM), {});
    QVERIFY(first.waitForStarted());
    const QString name = QDir(runtime).filePath(host::SingleInstance::serverNameFor(
        qEnvironmentVariable("USER"), home.filePath(u".config/KORVID/KORVID"_s)));
    QTRY_VERIFY_WITH_TIMEOUT(
        [&name] {
            QLocalSocket probe;
            probe.connectToServer(name);
            const bool up = probe.waitForConnected(200);
            probe.abort();
            return up;
        }(),
        30000);

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(KORVID_PROGRAM), {u"--open"_s, u"Grüße"_s});
    QVERIFY(second.waitForFinished(30000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
    first.terminate();
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(10000);
    }
#endif
}

void TestHost::strangersBytesAreDropped()
{
    const QString key = u"korvid-test-junk-%1"_s.arg(QCoreApplication::applicationPid());
    host::SingleInstance first(key);
    QVERIFY(first.claim({}));
    QSignalSpy activated(&first, &host::SingleInstance::activated);
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not JSON", "GET / HTTP/1.1\r\n\r\n"},
        {"a list of numbers", "[1,2]\n"},
        {"too long without a line feed",
         QByteArray(host::SingleInstance::maxMessageBytes + 10, 'x')},
    };
    for (const Case &c : cases) {
        QLocalSocket socket;
        socket.connectToServer(key);
        QVERIFY2(socket.waitForConnected(5000), c.name);
        socket.write(c.bytes);
        // Dropped: the connection is closed without an answer.
        QTRY_VERIFY2(socket.state() == QLocalSocket::UnconnectedState, c.name);
        QVERIFY2(!socket.readAll().contains("ok"), c.name);
    }
    QCOMPARE(activated.count(), 0);
    // Still listening: a proper start is taken afterwards.
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(socket.waitForConnected(5000));
    socket.write(host::writeHandOver({u"x"_s}));
    QTRY_COMPARE(activated.count(), 1);
    QTRY_VERIFY(socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState);
}

void TestHost::staleSocketIsReplaced()
{
    const QString key = u"korvid-test-stale-%1"_s.arg(QCoreApplication::applicationPid());
    // A socket file left behind by an instance that crashed: nobody answers on it.
    QString path;
    {
        QLocalServer crashed;
        QVERIFY(crashed.listen(key));
        path = crashed.fullServerName();
    }
    QFile leftover(path);
    QVERIFY(leftover.open(QIODevice::WriteOnly)); // a plain file where the socket was
    leftover.close();
    host::SingleInstance next(key);
    QVERIFY(next.claim({}));
    QVERIFY(next.listening());
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(socket.waitForConnected(5000));
}

void TestHost::busyInstanceIsNotReplaced()
{
    // An instance that takes connections but is too busy to answer (its event loop is held):
    // a new start ends rather than take over its socket and run as a second one.
    const QString key = u"korvid-test-busy-%1"_s.arg(QCoreApplication::applicationPid());
    QLocalServer busy;
    QVERIFY(busy.listen(key));
    host::SingleInstance next(key);
    QVERIFY(!next.claim({u"x"_s}));
    QVERIFY(!next.listening());
    QVERIFY(busy.isListening());
    QLocalSocket socket;
    socket.connectToServer(key);
    QVERIFY(socket.waitForConnected(5000));
    QVERIFY(busy.waitForNewConnection(5000));
}

QTEST_MAIN(TestHost)
#include "tst_host.moc"
