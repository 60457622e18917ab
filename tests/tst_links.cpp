// Links from the service and pages of the web site: what each link opens, and that no link can
// leave the service's host, use another scheme or reach the system's opener when refused.
#include "settings.h"
#include "testkit.h"
#include "ui/links.h"

#include <QtTest>

using namespace korvid;
using namespace Qt::StringLiterals;

class TestLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void address_data();
    void address();
    void opening_data();
    void opening();

private:
    std::unique_ptr<test::FakePlatform> m_platform;
};

void TestLinks::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    settings::setServerOrigin(u"https://korvid.test"_s);
}

void TestLinks::cleanup()
{
    m_platform.reset();
}

void TestLinks::address_data()
{
    QTest::addColumn<QString>("link");
    // Rows marked true pass MailLinks::allowed. Only those rows may yield a mailto address: the
    // same mailto link marked false is expected to be refused.
    QTest::addColumn<bool>("mail");
    QTest::addColumn<QString>("opens"); // "" when refused

    // Paths on the web site.
    QTest::newRow("path") << u"/i/hill/live/42"_s << false
                          << u"https://korvid.test/i/hill/live/42"_s;
    // The query and the fragment are kept as they are, after the path, when the link is joined to
    // the origin.
    QTest::newRow("path with query and fragment")
        << u"/i/hill/assignments/7?tab=work&x=1#top"_s << false
        << u"https://korvid.test/i/hill/assignments/7?tab=work&x=1#top"_s;
    QTest::newRow("path without its slash")
        << u"dashboard"_s << false << u"https://korvid.test/dashboard"_s;
    QTest::newRow("query alone") << u"?tab=fees"_s << false << u"https://korvid.test/?tab=fees"_s;
    QTest::newRow("white space around")
        << u"  /terms \n"_s << false << u"https://korvid.test/terms"_s;
    // %2F stays encoded and is not turned into a path separator. address compares FullyEncoded
    // strings, so a decoded slash would fail this row.
    QTest::newRow("encoded segment kept")
        << u"/i/a%2Fb/live/1"_s << false << u"https://korvid.test/i/a%2Fb/live/1"_s;
    // Absolute web addresses, taken as they are.
    QTest::newRow("https") << u"https://example.org/news?id=3"_s << false
                           << u"https://example.org/news?id=3"_s;
    QTest::newRow("http") << u"http://example.org/"_s << false << u"http://example.org/"_s;
    QTest::newRow("at sign in the path")
        << u"https://example.org/@team"_s << false << u"https://example.org/@team"_s;
    QTest::newRow("at sign in the query")
        << u"https://example.org/?to=a@b.test"_s << false << u"https://example.org/?to=a@b.test"_s;
    QTest::newRow("at sign in the fragment")
        << u"https://example.org/#a@b"_s << false << u"https://example.org/#a@b"_s;
    // User information makes an address read as another host's: never opened.
    QTest::newRow("user information") << u"https://korvid.app@evil.test/"_s << false << QString();
    QTest::newRow("user and password")
        << u"https://korvid.app:pw@evil.test/"_s << false << QString();
    QTest::newRow("empty user information") << u"https://@evil.test/"_s << false << QString();
    QTest::newRow("user information, no path") << u"http://a@evil.test"_s << false << QString();
    QTest::newRow("user information before a backslash")
        << u"https://korvid.app@evil.test\\x"_s << false << QString();
    // The %40 is still part of the user information, because the real @ after it decides the host.
    // The row is therefore refused and not read as a path.
    QTest::newRow("encoded at sign in the user part")
        << u"https://korvid.app%40x@evil.test/"_s << false << QString();
    // The scheme comes out in lower case, as the FullyEncoded string shows.
    QTest::newRow("scheme in capitals")
        << u"HTTPS://example.org/a"_s << false << u"https://example.org/a"_s;
    QTest::newRow("mailto asked for")
        << u"mailto:help@korvid.test"_s << true << u"mailto:help@korvid.test"_s;

    // Paths that try to name another host stay on the service's host.
    QTest::newRow("network path") << u"//evil.test/x"_s << false
                                  << u"https://korvid.test/evil.test/x"_s;
    // Leading slashes collapse into one, so the would-be host becomes the first path segment.
    QTest::newRow("three slashes")
        << u"///evil.test"_s << false << u"https://korvid.test/evil.test"_s;
    // Backslashes are read as slashes and then collapsed in the same way.
    QTest::newRow("backslashes") << u"\\\\evil.test\\share"_s << false
                                 << u"https://korvid.test/evil.test/share"_s;
    QTest::newRow("slash and backslash")
        << u"/\\evil.test/x"_s << false << u"https://korvid.test/evil.test/x"_s;
    QTest::newRow("user part") << u"@evil.test"_s << false << u"https://korvid.test/@evil.test"_s;
    QTest::newRow("host suffix") << u".evil.test/x"_s << false
                                 << u"https://korvid.test/.evil.test/x"_s;
    QTest::newRow("port") << u":8080/x"_s << false << u"https://korvid.test/:8080/x"_s;
    // Dot segments stop at the root, so climbing above it still yields /etc/passwd on the
    // service's host.
    QTest::newRow("dot segments") << u"/../../etc/passwd"_s << false
                                  << u"https://korvid.test/etc/passwd"_s;
    // Encoded slashes are not decoded into a network path.
    QTest::newRow("encoded slashes")
        << u"/%2F%2Fevil.test"_s << false << u"https://korvid.test/%2F%2Fevil.test"_s;

    // Never opened.
    QTest::newRow("javascript") << u"javascript:alert(1)"_s << false << QString();
    QTest::newRow("javascript in capitals") << u"JavaScript:alert(1)"_s << false << QString();
    // A tab inside the scheme name is refused as well.
    QTest::newRow("javascript with a tab") << u"java\tscript:alert(1)"_s << false << QString();
    QTest::newRow("file") << u"file:///C:/Windows/System32/calc.exe"_s << false << QString();
    QTest::newRow("data") << u"data:text/html,<script>alert(1)</script>"_s << false << QString();
    QTest::newRow("ftp") << u"ftp://example.org/x"_s << false << QString();
    // A Windows path with a drive letter is refused, not joined as a path.
    QTest::newRow("drive") << u"C:\\Windows\\notepad.exe"_s << false << QString();
    QTest::newRow("mailto not asked for") << u"mailto:help@korvid.test"_s << false << QString();
    QTest::newRow("mailto without address") << u"mailto:"_s << true << QString();
    // An http or https link with no // before the host, with one slash, or with no host at all is
    // refused rather than joined to the service's host.
    QTest::newRow("http without host") << u"https:evil.test"_s << false << QString();
    QTest::newRow("http with one slash") << u"http:/evil.test"_s << false << QString();
    QTest::newRow("http alone") << u"https://"_s << false << QString();
    // A CR LF anywhere in the link refuses the whole link.
    QTest::newRow("line break") << u"/x\r\nLocation: https://evil.test"_s << false << QString();
    // Empty input and whitespace-only input open nothing.
    QTest::newRow("empty") << QString() << false << QString();
    QTest::newRow("blank") << u"   "_s << false << QString();
}

// Refused rows expect no URL, and on failure they print what came back. The other rows compare the
// fully encoded URL. For links that start with neither http nor mailto, they also check that the
// host stays korvid.test.
void TestLinks::address()
{
    QFETCH(QString, link);
    QFETCH(bool, mail);
    QFETCH(QString, opens);
    const std::optional<QUrl> url =
        linkAddress(link, mail ? MailLinks::allowed : MailLinks::refused);
    if (opens.isEmpty()) {
        QVERIFY2(!url, qPrintable(url ? url->toString() : QString()));
        return;
    }
    QVERIFY(url);
    QCOMPARE(url->toString(QUrl::FullyEncoded), opens);
    // The trim lets the white-space row pass this check. Links that begin with http are checked by
    // their full string only, because they may name other hosts.
    if (!link.trimmed().startsWith(u"http"_s, Qt::CaseInsensitive) && !link.startsWith(u"mailto"_s))
        QCOMPARE(url->host(), u"korvid.test"_s);
}

// asked is the number of URLs the fake opener received. A refused link never reaches the opener,
// even when the opener would succeed.
void TestLinks::opening_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<LinkOutcome>("outcome");
    QTest::addColumn<int>("asked");
    QTest::newRow("opened") << u"/dashboard"_s << true << LinkOutcome::opened << 1;
    QTest::newRow("browser failed") << u"/dashboard"_s << false << LinkOutcome::failed << 1;
    QTest::newRow("refused") << u"javascript:alert(1)"_s << true << LinkOutcome::refused << 0;
}

void TestLinks::opening()
{
    QFETCH(QString, link);
    QFETCH(bool, succeeds);
    QFETCH(LinkOutcome, outcome);
    QFETCH(int, asked);
    // This is set before openLink, so on the browser failed row the opener reports failure and the
    // result becomes LinkOutcome::failed.
    m_platform->opener->succeed = succeeds;
    QCOMPARE(openLink(link), outcome);
    QCOMPARE(m_platform->opener->urls.size(), asked);
    // Both rows that reach the opener use /dashboard, so the one URL passed must be that path
    // joined to the origin set in init.
    if (asked)
        QCOMPARE(m_platform->opener->urls.first(), QUrl(u"https://korvid.test/dashboard"_s));
}

QTEST_MAIN(TestLinks)
#include "tst_links.moc"
