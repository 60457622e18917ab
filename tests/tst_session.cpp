// The session's transitions against a fake service: restore, sign-in with and without a
// second factor, the child-profile switch and its fall-backs, expiry, and the token store
// with its fallback file.
#include "fake_server.h"
#include "session.h"
#include "testkit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>
#include <map>
#include <mutex>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;

namespace {

// The service origin that the token store tests keep their tokens for.
const QString origin = QStringLiteral("https://korvid.test");

// A small service: tokens map to user records; "/me" answers by token.
struct Service {
    FakeServer server;
    std::mutex mutex;
    std::map<std::string, QByteArray> users; // token -> user JSON
    std::string mfaToken;                    // a token still waiting for its code
    int meStatus = 0;                        // force "/me" to answer this status
    QByteArray meBody;

    Service()
    {
        auto &http = server.http();
        http.Get("/api/v1/me", [this](const httplib::Request &req, httplib::Response &res) {
            server.gate.pass(); // open unless a test holds the answers back
            std::lock_guard lock(mutex);
            if (meStatus) {
                res.status = meStatus;
                res.set_content(meBody.toStdString(), "text/html");
                return;
            }
            const std::string token = bearer(req);
            if (!mfaToken.empty() && token == mfaToken)
                return FakeServer::error(res, 403, QStringLiteral("mfa_required"),
                                         QStringLiteral("Enter your code."));
            const auto it = users.find(token);
            if (it == users.end())
                return FakeServer::error(res, 401, QStringLiteral("unauthenticated"),
                                         QStringLiteral("Sign in."));
            FakeServer::data(res, it->second);
        });
        http.Post("/api/v1/auth/login", [this](const httplib::Request &req,
                                               httplib::Response &res) {
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("password")).toString() != QStringLiteral("pw"))
                return FakeServer::error(res, 422, QString(), QStringLiteral("Wrong password."));
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("mfa@x")) {
                std::lock_guard lock(mutex);
                mfaToken = "t-mfa";
                return FakeServer::data(res, R"({"token":"t-mfa","mfa_required":true})");
            }
            FakeServer::data(res, R"({"token":"t-guardian","user":{"id":1,"name":"Gail"}})");
        });
        http.Post("/api/v1/auth/verify", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            mfaToken.clear();
            users["t-mfa"] = R"({"id":5,"name":"Mo"})";
            FakeServer::data(res, R"({"user":{"id":5,"name":"Mo"}})");
        });
        http.Post("/api/v1/auth/logout", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::error(res, 500, QString(), QString());
        });
        http.Post(R"(/api/v1/profiles/(\d+)/open)", [](const httplib::Request &req,
                                                       httplib::Response &res) {
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("pin")).toString() != QStringLiteral("2468"))
                return FakeServer::error(res, 422, QString(), QStringLiteral("Wrong PIN."));
            FakeServer::data(res, R"({"token":"t-child"})");
        });
        http.Post("/api/v1/profiles/return", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::data(res, "true");
        });
        users["t-guardian"] =
            R"({"id":1,"name":"Gail","personal_permissions":["guardian.children"],)"
            R"("unread_notifications":3,"institutions":[)"
            R"({"type":"school","status":"approved","slug":"a","permissions":["inst.learning"]},)"
            R"({"type":"school","status":"pending","slug":"b"},)"
            R"({"type":"organisation","status":"approved","slug":"c"},)"
            R"({"type":"school","status":"approved","slug":"d","permissions":[]}]})";
        users["t-child"] = R"({"id":2,"name":"Kid","acting_child_profile":true,)"
                           R"("personal_permissions":["guardian.children"]})";
    }

    static std::string bearer(const httplib::Request &req)
    {
        const std::string h = req.get_header_value("Authorization");
        return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
    }
    void drop(const std::string &token)
    {
        std::lock_guard lock(mutex);
        users.erase(token);
    }
};

qint64 userId(const Session &s)
{
    return s.user() ? i(*s.user(), QLatin1StringView("id")) : -1;
}

} // namespace

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstStartWithNothingStored();
    void restoreOutcomes_data();
    void restoreOutcomes();
    void unreachableThenRetry();
    void signInAndDerivedValues();
    void signInFailureChangesNothing();
    void secondFactor();
    void childProfileAndExpiry();
    void returnToParent();
    void returnWithoutParkedTokenSignsOut();
    void expiryWithoutParentSignsOut();
    void signOutWhileOfflineClearsLocally();
    void setUnread();
    void lateUnauthorizedForAnOldSession();
    void oneRestoreAtATime();
    void aSlowRestoreNeverOverwritesANewerSignIn();
    void tokensBelongToTheirOrigin();
    void storedTokenRules_data();
    void storedTokenRules();
    void writingReplacesALinkInsteadOfFollowingIt();
    void signOutLeavesNothingBehind_data();
    void signOutLeavesNothingBehind();
    void fallbackFileWhenStoreFails();
    void realKeychainWithFileFallback();
};

void TestSession::firstStartWithNothingStored()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    QSignalSpy spy(&session, &Session::changed);
    await(session.restore());
    QCOMPARE(spy.count(), 1);
    QVERIFY(session.ready());
    QVERIFY(!session.user());
    QCOMPARE(service.server.count(), 0);
}

void TestSession::restoreOutcomes_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<int>("forcedStatus");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("needsCode");
    QTest::addColumn<bool>("unreachable");
    QTest::addColumn<bool>("tokenKept");

    QTest::newRow("valid") << "t-guardian" << 0 << true << false << false << true;
    QTest::newRow("expired 401") << "t-gone" << 0 << false << false << false << false;
    QTest::newRow("code pending") << "t-mfa" << 0 << false << true << false << true;
    QTest::newRow("502 html") << "t-guardian" << 502 << false << false << true << true;
    QTest::newRow("other failure") << "t-guardian" << 404 << false << false << false << true;
}

void TestSession::restoreOutcomes()
{
    QFETCH(QString, token);
    QFETCH(int, forcedStatus);
    FakePlatform platform;
    Service service;
    service.mfaToken = "t-mfa";
    service.meStatus = forcedStatus;
    service.meBody = "<html>Bad gateway</html>";
    platform.store->put(service.server.origin(), QStringLiteral("token"), token);
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());

    QFETCH(bool, signedIn);
    QFETCH(bool, needsCode);
    QFETCH(bool, unreachable);
    QFETCH(bool, tokenKept);
    QVERIFY(session.ready());
    QCOMPARE(session.user().has_value(), signedIn);
    QCOMPARE(session.needsCode(), needsCode);
    QCOMPARE(session.unreachable(), unreachable);
    QCOMPARE(platform.store->has(service.server.origin(), QStringLiteral("token")), tokenKept);
    if (unreachable)
        QCOMPARE(session.notice(), std::optional<QString>(messages::serverProblem));
    else
        QVERIFY(!session.notice()); // no banner after a plain 401 at start
}

void TestSession::unreachableThenRetry()
{
    FakePlatform platform;
    Service service;
    service.meStatus = 503;
    platform.store->put(service.server.origin(), QStringLiteral("token"),
                        QStringLiteral("t-guardian"));
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    QVERIFY(session.unreachable());
    service.meStatus = 0;
    await(session.restore());
    QVERIFY(!session.unreachable());
    QCOMPARE(userId(session), 1);
}

void TestSession::signInAndDerivedValues()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    QSignalSpy spy(&session, &Session::changed);
    await(session.signIn(QStringLiteral("  gail@x "), QStringLiteral("pw")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(userId(session), 1);
    QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-guardian")));
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-guardian"));

    const auto login = service.server.requests().last();
    const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(login.body)).object();
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("gail@x"));
    QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("windows"));
    QCOMPARE(body.value(QStringLiteral("app_version")).toString(), QStringLiteral("2.1.0"));
    QCOMPARE(body.value(QStringLiteral("device_name")).toString(), Api::deviceName());

    // The login answer's user is whatever the service sends; "/me" gives the full record.
    await(session.refresh());
    QVERIFY(session.isParent());
    QVERIFY(!session.childProfile());
    QCOMPARE(session.unread(), 3);
    QStringList slugs;
    for (const auto &sch : session.schools())
        slugs << s(sch, QLatin1StringView("slug"));
    QCOMPARE(slugs, QStringList({QStringLiteral("a"), QStringLiteral("d")}));
    QCOMPARE(session.learningSchools().size(), 1);
}

void TestSession::signInFailureChangesNothing()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    QSignalSpy spy(&session, &Session::changed);
    try {
        await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("nope")));
        QFAIL("expected a failure");
    } catch (const ApiException &e) {
        QCOMPARE(e.message, QStringLiteral("Wrong password."));
    }
    QCOMPARE(spy.count(), 0);
    QVERIFY(!session.user());
    QVERIFY(!api.token);
}

void TestSession::secondFactor()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    await(session.signIn(QStringLiteral("mfa@x"), QStringLiteral("pw")));
    QVERIFY(session.needsCode());
    QVERIFY(!session.user());
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-mfa"));

    // A restart asks "/me", which still wants the code.
    Api api2(service.server.origin());
    Session restarted(api2);
    await(restarted.restore());
    QVERIFY(restarted.needsCode());

    await(restarted.verify(QStringLiteral("123 456")));
    QVERIFY(!restarted.needsCode());
    QCOMPARE(userId(restarted), 5);
    const auto verify = service.server.requests().last();
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(verify.body))
                 .object()
                 .value(QStringLiteral("code"))
                 .toString(),
             QStringLiteral("123456"));
    QCOMPARE(api2.token, std::optional<QString>(QStringLiteral("t-mfa")));
}

void TestSession::childProfileAndExpiry()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    await(session.openChild(2, QStringLiteral("2468")));
    QCOMPARE(userId(session), 2);
    QVERIFY(session.childProfile());
    QVERIFY(!session.isParent());
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("parent_token")),
             QStringLiteral("t-guardian"));
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-child"));
    const auto seen = service.server.requests();
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(),
                        [](const auto &r) { return r.path == "/api/v1/profiles/2/open"; }));

    // The child's token expires: the guardian comes back with the parked token, no notice.
    service.drop("t-child");
    try {
        await(session.refresh());
        QFAIL("expected a 401");
    } catch (const ApiException &e) {
        QCOMPARE(e.status, 401);
    }
    QTRY_COMPARE(userId(session), 1);
    QVERIFY(!session.notice());
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("parent_token")));
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-guardian"));
}

void TestSession::returnToParent()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    try {
        await(session.openChild(2, QStringLiteral("0000")));
        QFAIL("expected a wrong PIN");
    } catch (const ApiException &e) {
        QCOMPARE(e.message, QStringLiteral("Wrong PIN."));
    }
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("parent_token")));
    await(session.openChild(2, QStringLiteral("2468")));
    await(session.returnToParent(QStringLiteral("pw")));
    QCOMPARE(userId(session), 1);
    QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-guardian")));
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("parent_token")));
    bool sawReturn = false;
    for (const auto &seen : service.server.requests()) {
        if (seen.path == "/api/v1/profiles/return") {
            sawReturn = true;
            QCOMPARE(seen.header("Authorization"), std::string("Bearer t-child"));
        }
    }
    QVERIFY(sawReturn);
}

void TestSession::returnWithoutParkedTokenSignsOut()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    await(session.returnToParent(QStringLiteral("pw")));
    QVERIFY(!session.user());
    QVERIFY(!api.token);
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("token")));
}

void TestSession::expiryWithoutParentSignsOut()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    service.drop("t-guardian");
    QVERIFY_THROWS_EXCEPTION(ApiException, await(session.refresh()));
    QTRY_VERIFY(!session.user());
    QCOMPARE(session.notice(), std::optional<QString>(Session::expiredNotice));
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("token")));
    // The notice survives until the next successful sign-in.
    service.users["t-guardian"] = R"({"id":1})";
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    QVERIFY(!session.notice());
}

void TestSession::signOutWhileOfflineClearsLocally()
{
    FakePlatform platform;
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    platform.store->put(QStringLiteral("http://127.0.0.1:%1").arg(port), QStringLiteral("token"),
                        QStringLiteral("t"));
    platform.store->put(QStringLiteral("http://127.0.0.1:%1").arg(port),
                        QStringLiteral("parent_token"), QStringLiteral("p"));
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
    api.token = QStringLiteral("t");
    Session session(api);
    await(session.signOut());
    QVERIFY(!api.token);
    QVERIFY(platform.store->values.isEmpty());
}

void TestSession::setUnread()
{
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    QSignalSpy spy(&session, &Session::changed);
    session.setUnread(4);
    QCOMPARE(spy.count(), 0);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    await(session.refresh()); // the full record: 3 unread
    const Record before = *session.user();
    QCOMPARE(i(before, QLatin1StringView("unread_notifications")), 3);
    session.setUnread(4);
    QCOMPARE(session.unread(), 4);
    QCOMPARE(i(before, QLatin1StringView("unread_notifications")), 3); // replaced, not edited
}

void TestSession::lateUnauthorizedForAnOldSession()
{
    // A request of the first account is answered 401 only after another account signed in.
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    service.server.gate.close();
    auto old = session.refresh();
    QVERIFY(service.server.gate.waitUntilHeld(1));
    service.drop("t-guardian"); // that session ends on the service
    await(session.signOut());
    await(session.signIn(QStringLiteral("mfa@x"), QStringLiteral("pw")));
    await(session.verify(QStringLiteral("123456")));
    QCOMPARE(userId(session), 5);
    service.server.gate.open();
    QVERIFY_THROWS_EXCEPTION(ApiException, await(std::move(old)));
    QCoreApplication::processEvents();
    // Nothing changed for the account signed in now.
    QCOMPARE(userId(session), 5);
    QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-mfa")));
    QVERIFY(!session.notice());
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-mfa"));
}

void TestSession::oneRestoreAtATime()
{
    FakePlatform platform;
    Service service;
    platform.store->put(service.server.origin(), QStringLiteral("token"),
                        QStringLiteral("t-guardian"));
    Api api(service.server.origin());
    Session session(api);
    service.server.gate.close();
    auto first = session.restore();
    QVERIFY(service.server.gate.waitUntilHeld(1));
    QVERIFY(session.restoring());
    auto second = session.restore(); // ends at once: one is running
    await(std::move(second));
    QCOMPARE(service.server.gate.held(), 1);
    service.server.gate.open();
    await(std::move(first));
    QVERIFY(!session.restoring());
    QCOMPARE(userId(session), 1);
    QCOMPARE(service.server.count(), 1);
}

void TestSession::aSlowRestoreNeverOverwritesANewerSignIn()
{
    FakePlatform platform;
    Service service;
    {
        std::lock_guard lock(service.mutex);
        service.users["t-stored"] = R"({"id":9,"name":"Stored"})";
    }
    platform.store->put(service.server.origin(), QStringLiteral("token"),
                        QStringLiteral("t-stored"));
    Api api(service.server.origin());
    Session session(api);
    service.server.gate.close();
    auto restore = session.restore();
    QVERIFY(service.server.gate.waitUntilHeld(1));
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    QCOMPARE(userId(session), 1);
    service.server.gate.open();
    await(std::move(restore));
    QCOMPARE(userId(session), 1);
    QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-guardian")));
    QVERIFY(session.ready());
}

void TestSession::tokensBelongToTheirOrigin()
{
    FakePlatform platform;
    Service service;
    // A token kept for the real service, in the secure store and in the fallback file.
    const QString real = QStringLiteral("https://korvid.app");
    platform.store->put(real, QStringLiteral("token"), QStringLiteral("t-guardian"));
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    QVERIFY(!session.user());
    QCOMPARE(service.server.count(), 0); // nothing was sent anywhere

    platform.store->values.clear();
    platform.store->failing = true;
    await(SecureTokenStore::write(real, QStringLiteral("token"), QStringLiteral("t-guardian")));
    QVERIFY(QFile::exists(SecureTokenStore::fallbackPath(real, QStringLiteral("token"))));
    await(session.restore());
    QVERIFY(!session.user());
    QCOMPARE(service.server.count(), 0);
    QVERIFY(SecureTokenStore::fallbackPath(real, QStringLiteral("token")) !=
            SecureTokenStore::fallbackPath(service.server.origin(), QStringLiteral("token")));
}

void TestSession::storedTokenRules_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("taken");
    QTest::newRow("bearer characters") << QByteArray("aZ09-._~+/==") << true;
    QTest::newRow("surrounding white space") << QByteArray(" \n abc \r\n") << true;
    QTest::newRow("space inside") << QByteArray("abc def") << false;
    QTest::newRow("line break inside") << QByteArray("abc\r\nX-Injected: 1") << false;
    QTest::newRow("equals inside") << QByteArray("ab=c") << false;
    QTest::newRow("equals only") << QByteArray("==") << false;
    QTest::newRow("not ascii") << QByteArray("abc\xc3\xa9") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("4096 characters") << QByteArray(4096, 'a') << true;
    QTest::newRow("4097 characters") << QByteArray(4097, 'a') << false;
    QTest::newRow("a megabyte") << QByteArray(1 << 20, 'a') << false;
}

void TestSession::storedTokenRules()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, taken);
    FakePlatform platform;
    platform.store->failing = true; // the fallback file is what is read
    const QString path = SecureTokenStore::fallbackPath(origin, QStringLiteral("token"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    const auto read = await(SecureTokenStore::read(origin, QStringLiteral("token")));
    QCOMPARE(read.has_value(), taken);
    if (taken)
        QCOMPARE(*read, QString::fromLatin1(content.trimmed()));
    // The same rule for what the secure store holds.
    platform.store->failing = false;
    QFile::remove(path);
    platform.store->put(origin, QStringLiteral("token"), QString::fromUtf8(content));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))).has_value(),
             taken && content == content.trimmed());

    // A link in the file's place is never read, whatever it points to.
    platform.store->failing = true;
    const QString target = platform.dir.filePath(QStringLiteral("elsewhere.dat"));
    QFile elsewhere(target);
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("goodtoken");
    elsewhere.close();
    QVERIFY(QFile::link(target, path));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))), std::nullopt);
}

void TestSession::writingReplacesALinkInsteadOfFollowingIt()
{
    FakePlatform platform;
    platform.store->failing = true;
    const QString path = SecureTokenStore::fallbackPath(origin, QStringLiteral("token"));
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString target = platform.dir.filePath(QStringLiteral("victim.txt"));
    QFile victim(target);
    QVERIFY(victim.open(QIODevice::WriteOnly));
    victim.write("keep me");
    victim.close();
    QVERIFY(QFile::link(target, path));
    await(SecureTokenStore::write(origin, QStringLiteral("token"), QStringLiteral("abc")));
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep me"));
    QVERIFY(!QFileInfo(path).isSymLink());
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))),
             std::optional<QString>(QStringLiteral("abc")));
}

void TestSession::signOutLeavesNothingBehind_data()
{
    QTest::addColumn<bool>("removeFails");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<bool>("said"); // the sign-in screen says the PC still holds it
    QTest::newRow("deleted") << false << false << false;
    QTest::newRow("not deleted, overwritten with nothing") << true << false << false;
    QTest::newRow("neither deleted nor overwritten") << true << true << true;
}

void TestSession::signOutLeavesNothingBehind()
{
    QFETCH(bool, removeFails);
    QFETCH(bool, writeFails);
    QFETCH(bool, said);
    FakePlatform platform;
    Service service;
    Api api(service.server.origin());
    Session session(api);
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    platform.store->failingRemove = removeFails;
    platform.store->failingWrite = writeFails;
    await(session.signOut());
    QVERIFY(!session.user());
    QCOMPARE(session.notice().has_value(), said);
    if (said)
        QCOMPARE(*session.notice(),
                 QStringLiteral("You have been signed out, but KORVID could not remove the saved "
                                "sign-in from this PC. Sign in and out again to remove it."));
    // What a restart would find.
    const auto left =
        await(SecureTokenStore::read(service.server.origin(), QStringLiteral("token")));
    QCOMPARE(left.has_value(), said);
}

void TestSession::fallbackFileWhenStoreFails()
{
    FakePlatform platform;
    platform.store->failing = true;
    await(SecureTokenStore::write(origin, QStringLiteral("token"), QStringLiteral("abc")));
    const QString path = SecureTokenStore::fallbackPath(origin, QStringLiteral("token"));
    QVERIFY(path.endsWith(QStringLiteral("/support/https_korvid.test/token.dat")));
    QFile file(path);
    QVERIFY(file.exists());
    QCOMPARE(file.permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))),
             std::optional<QString>(QStringLiteral("abc")));

    // A plain-text file from before is read too, trimmed.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("  xyz \n");
    file.close();
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))),
             std::optional<QString>(QStringLiteral("xyz")));

    await(SecureTokenStore::write(origin, QStringLiteral("token"), std::nullopt));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))), std::nullopt);

    // A working store takes over; the file is removed on delete.
    await(SecureTokenStore::write(origin, QStringLiteral("token"), QStringLiteral("old")));
    platform.store->failing = false;
    await(SecureTokenStore::write(origin, QStringLiteral("token"), QStringLiteral("new")));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))),
             std::optional<QString>(QStringLiteral("new")));
    await(SecureTokenStore::write(origin, QStringLiteral("token"), std::nullopt));
    QVERIFY(!QFile::exists(path));
}

void TestSession::realKeychainWithFileFallback()
{
    // The real platform store: where no credential service runs (as on a build machine), the
    // token lands in the protected file and comes back on the next read.
    FakePlatform platform;
    platform::setSecureStore(platform::makeKeychainStore());
    const QString key = QStringLiteral("test_token_%1").arg(QCoreApplication::applicationPid());
    await(SecureTokenStore::write(origin, key, QStringLiteral("real-abc")));
    QCOMPARE(await(SecureTokenStore::read(origin, key)),
             std::optional<QString>(QStringLiteral("real-abc")));
    await(SecureTokenStore::write(origin, key, std::nullopt));
    QCOMPARE(await(SecureTokenStore::read(origin, key)), std::nullopt);
    QVERIFY(!QFile::exists(SecureTokenStore::fallbackPath(origin, key)));
}

QTEST_MAIN(TestSession)
#include "tst_session.moc"
