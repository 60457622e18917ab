// The root switch: which screen fills the window for each state of the session, and when a
// screen is kept rather than rebuilt.
#include "brand.h"
#include "fake_server.h"
#include "main.h"
#include "settings.h"
#include "testkit.h"

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>
#include <atomic>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;

class TestApp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initApplication(); }
    void progressThenSignIn();
    void unreachablePanelAndRetry();
    void unreachableWinsOverCode();
    void retryWaitsForTheRestoreItStarted();
    void shellKeyedById();
    void serviceOriginFromTheEnvironment_data();
    void serviceOriginFromTheEnvironment();
    void startPaintsBeforeRestoring_data();
    void startPaintsBeforeRestoring();
};

void TestApp::progressThenSignIn()
{
    FakePlatform platform;
    FakeServer server;
    Api api(server.origin());
    Session session(api);
    KorvidApp app(session);
    QCOMPARE(app.screen(), RootScreen::Progress);
    QVERIFY(app.current()->objectName() == QStringLiteral("root-progress"));
    await(session.restore());
    QCOMPARE(app.screen(), RootScreen::SignIn);

    // A notification that keeps the row keeps the screen, and what was typed in it.
    QPointer<QWidget> before = app.current();
    auto *typed = new QLineEdit(before);
    typed->setText(QStringLiteral("half-typed"));
    session.setUnread(1); // signed out: no change, no notification
    Q_EMIT session.changed();
    QCOMPARE(app.current(), before.data());
    QCOMPARE(typed->text(), QStringLiteral("half-typed"));
}

void TestApp::unreachablePanelAndRetry()
{
    FakePlatform platform;
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    platform.store->put(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("token"),
                        QStringLiteral("t"));
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
    Session session(api);
    KorvidApp app(session);
    app.resize(1280, 820);
    app.show();
    await(session.restore());
    QCOMPARE(app.screen(), RootScreen::Unreachable);
    auto hasMessage = [&] {
        for (auto *label : app.current()->findChildren<QLabel *>()) {
            if (label->text() == QStringLiteral("Could not reach KORVID. Check your internet "
                                                "connection and try again."))
                return true;
        }
        return false;
    };
    QVERIFY(hasMessage());

    // "Try again" while the service is still down shows the panel again with the same text.
    QAbstractButton *retry = nullptr;
    for (auto *button : app.current()->findChildren<QAbstractButton *>()) {
        if (button->text() == QStringLiteral("Try again"))
            retry = button;
    }
    QVERIFY(retry);
    QPointer<QWidget> first = app.current();
    retry->click();
    QTRY_VERIFY(first.isNull() || app.current() != first.data());
    QCOMPARE(app.screen(), RootScreen::Unreachable);
    QVERIFY(hasMessage());
    QVERIFY(platform.store->has(QStringLiteral("http://127.0.0.1:%1").arg(port),
                                QStringLiteral("token")));
}

void TestApp::unreachableWinsOverCode()
{
    FakePlatform platform;
    FakeServer server;
    int status = 403;
    server.http().Get("/api/v1/me", [&](const auto &, auto &res) {
        if (status == 403)
            FakeServer::error(res, 403, QStringLiteral("mfa_required"), QStringLiteral("Code."));
        else
            res.status = status;
    });
    platform.store->put(server.origin(), QStringLiteral("token"), QStringLiteral("t"));
    Api api(server.origin());
    Session session(api);
    KorvidApp app(session);
    await(session.restore());
    QCOMPARE(app.screen(), RootScreen::Code);
    status = 503;
    await(session.restore());
    QVERIFY(session.needsCode());
    QCOMPARE(app.screen(), RootScreen::Unreachable);
}

void TestApp::shellKeyedById()
{
    FakePlatform platform;
    FakeServer server;
    QByteArray me = R"({"id":1,"name":"Ada"})";
    server.http().Get("/api/v1/me", [&](const auto &, auto &res) { FakeServer::data(res, me); });
    platform.store->put(server.origin(), QStringLiteral("token"), QStringLiteral("t"));
    Api api(server.origin());
    Session session(api);
    KorvidApp app(session);
    await(session.restore());
    QCOMPARE(app.screen(), RootScreen::Shell);
    QPointer<QWidget> shell = app.current();

    session.setUnread(5); // same "id": the frame and its pages stay
    await(session.refresh());
    QCOMPARE(app.current(), shell.data());

    me = R"({"id":2,"name":"Kid","acting_child_profile":true})";
    await(session.refresh()); // another account: a fresh frame
    QVERIFY(app.current() != shell.data());
    QTRY_VERIFY(shell.isNull());
    QTRY_COMPARE(api.inFlight(), 0); // the new frame's home page has its answer
}

void TestApp::retryWaitsForTheRestoreItStarted()
{
    FakePlatform platform;
    FakeServer server;
    bool up = false;
    std::atomic<int> restores = 0;
    server.http().Get("/api/v1/me", [&](const auto &, auto &res) {
        ++restores;
        server.gate.pass();
        if (up)
            FakeServer::data(res, R"({"id":1,"name":"Ada"})");
        else
            FakeServer::json(res, 503, "<html>down</html>");
    });
    Api api(server.origin());
    platform.store->put(api.serverOrigin(), QStringLiteral("token"), QStringLiteral("t"));
    Session session(api);
    KorvidApp app(session);
    app.show();
    await(session.restore());
    QCOMPARE(app.screen(), RootScreen::Unreachable);

    up = true;
    server.gate.close();
    auto *retry = app.current()->findChild<QAbstractButton *>(QStringLiteral("retry"));
    QVERIFY(retry);
    retry->click();
    QVERIFY(server.gate.waitUntilHeld(1));
    // While that restore runs, the button cannot start another one.
    QVERIFY(!retry->isEnabled());
    retry->click();
    QCOMPARE(app.screen(), RootScreen::Unreachable);
    server.gate.open();
    QTRY_COMPARE(app.screen(), RootScreen::Shell);
    QCOMPARE(restores.load(), 2);    // the first restore and one retry (the home page asks too)
    QTRY_COMPARE(api.inFlight(), 0); // the home page has its answer
}

void TestApp::serviceOriginFromTheEnvironment_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("taken");
    QTest::newRow("https") << QStringLiteral("https://staging.korvid.test") << true;
    QTest::newRow("https with port and slash") << QStringLiteral("https://k.test:8443/") << true;
    QTest::newRow("http to 127.0.0.1") << QStringLiteral("http://127.0.0.1:8765") << true;
    QTest::newRow("http to 127.9.9.9") << QStringLiteral("http://127.9.9.9") << true;
    QTest::newRow("http to localhost") << QStringLiteral("http://localhost:8765") << true;
    QTest::newRow("http to [::1]") << QStringLiteral("http://[::1]:8765") << true;
    QTest::newRow("http elsewhere") << QStringLiteral("http://korvid.test") << false;
    QTest::newRow("http to 128.0.0.1") << QStringLiteral("http://128.0.0.1") << false;
    QTest::newRow("loopback-looking host name")
        << QStringLiteral("http://127.0.0.1.evil.test") << false;
    QTest::newRow("localhost-looking host name")
        << QStringLiteral("http://localhost.evil.test") << false;
    QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1") << false;
    QTest::newRow("user in it") << QStringLiteral("https://me@korvid.test") << false;
    QTest::newRow("a path") << QStringLiteral("https://korvid.test/api") << false;
    QTest::newRow("not an address") << QStringLiteral("korvid") << false;
}

void TestApp::serviceOriginFromTheEnvironment()
{
    QFETCH(QString, value);
    QFETCH(bool, taken);
    QCOMPARE(settings::acceptableOverride(value), taken);
    settings::setServerOrigin(settings::builtInOrigin());
    qputenv("KORVID_SERVER_ORIGIN", value.toUtf8());
    settings::loadFromEnvironment();
    qunsetenv("KORVID_SERVER_ORIGIN");
    QString expected = value;
    while (expected.endsWith(u'/'))
        expected.chop(1);
    QCOMPARE(settings::serverOrigin(), taken ? expected : settings::builtInOrigin());
    settings::setServerOrigin(settings::builtInOrigin());
}

void TestApp::startPaintsBeforeRestoring_data()
{
    QTest::addColumn<bool>("frameDrawn");
    QTest::newRow("completed at the first frame") << true;
    QTest::newRow("no frame: completes by itself") << false;
}

// The program's start: the root shows the progress page without touching the keychain or the
// service, and restores once completed (at the first frame, or by itself when none comes).
void TestApp::startPaintsBeforeRestoring()
{
    QFETCH(bool, frameDrawn);
    FakePlatform platform;
    FakeServer server;
    server.http().Get("/api/v1/me", [&](const auto &, auto &res) {
        FakeServer::data(res, R"({"id":1,"name":"Ada"})");
    });
    platform.store->put(server.origin(), QStringLiteral("token"), QStringLiteral("t"));
    qputenv("KORVID_SERVER_ORIGIN", server.origin().toUtf8());
    std::unique_ptr<KorvidApp> root(beginApplication());
    qunsetenv("KORVID_SERVER_ORIGIN");
    QCoreApplication::processEvents();
    QCOMPARE(root->screen(), RootScreen::Progress);
    QCOMPARE(platform.store->calls, 0);
    QCOMPARE(server.count(), 0);

    if (frameDrawn)
        completeApplication(*root);
    QTRY_COMPARE_WITH_TIMEOUT(root->screen(), RootScreen::Shell, 5 * completeAtTheLatestMs);
    auto restores = [&server] {
        int n = 0;
        for (const FakeServer::Seen &seen : server.requests())
            n += seen.path == "/api/v1/me" ? 1 : 0;
        return n;
    };
    QCOMPARE(restores(), 1);
    // One restore reads the token (and clears what an earlier version may have left beside it).
    const int storeCallsOfOneRestore = platform.store->calls;
    QVERIFY(storeCallsOfOneRestore >= 1);
    completeApplication(*root); // once only: no second restore
    QCoreApplication::processEvents();
    QCOMPARE(restores(), 1);
    QCOMPARE(platform.store->calls, storeCallsOfOneRestore);

    // The brand fonts, registered from the resource's bytes, are the ones text is set in.
    QCOMPARE(QFontInfo(Brand::font(Brand::Type::body)).family(), Brand::fontFamily);
    QCOMPARE(QFontInfo(Brand::font(Brand::Type::pageTitle)).family(), Brand::displayFamily);
    settings::setServerOrigin(settings::builtInOrigin());
    QTRY_COMPARE(root->session().api().inFlight(), 0); // the home page has its answer

    // The process's Session and Api belong to the application; this test's go with it, and so
    // does their connection to the server.
    Session *session = &root->session();
    Api *api = &session->api();
    root.reset();
    delete session;
    delete api;
}

QTEST_MAIN(TestApp)
#include "tst_app.moc"
