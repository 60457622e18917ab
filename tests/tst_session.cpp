// The session's transitions against a fake service: restore, sign-in with and without a
// second factor, the child-profile switch and its fall-backs, expiry, and the token store
// with its fallback file.
#include "fake_server.h"
#include "main.h"
#include "session.h"
#include "standin_process.h"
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
using namespace Qt::StringLiterals;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;

namespace {

// The service origin that the token store tests keep their tokens for.
const QString origin = QStringLiteral("https://korvid.test");

// A small service: tokens map to user records; "/me" answers by token.
struct Service {
    // Only the handler that calls a gate's pass() can be held by it. "/me" passes server.gate, the
    // profile and "/slow" routes pass their own gates, and login, verify and logout pass none, so
    // those always answer at once.
    korvid::test::Gate openGate;   // holds "/profiles/:id/open"
    korvid::test::Gate returnGate; // holds "/profiles/return"
    korvid::test::Gate oldGate;    // holds "/slow", which answers 401
    // Members are destroyed in reverse order, so the server stops before the gates and the mutex
    // go. The destructor body opens every gate first, so no handler is still waiting when it
    // stops.
    FakeServer server;
    // Guards the records below, which the handlers change on the server's thread while a test
    // reads or changes them on its own.
    std::mutex mutex;
    std::map<std::string, QByteArray> users; // token -> user JSON
    std::string mfaToken;                    // a token still waiting for its code
    // Any nonzero value here overrides every other rule of "/me", and meBody is sent with it as
    // text/html. That lets a test copy a gateway's HTML error page in place of a JSON error.
    int meStatus = 0;                        // force "/me" to answer this status
    QByteArray meBody;
    // The entry is erased when it is used, so only the next "/me" on that token fails. A status of
    // 401 gets the code "unauthenticated", any other status gets "unavailable", and both carry the
    // message "Not now.".
    std::map<std::string, int> meOnce; // token -> the status of its next "/me"
    std::vector<std::string> ended;    // tokens signed out, in order
    // Counts accepted opens and names the token each one gets: the first is "t-child", the second
    // "t-child-2", the third "t-child-3". Every open therefore has a token of its own.
    int opened = 0;

    // Registers every route and seeds two users, so a token stored for the guardian or the child
    // works without a sign-in.
    Service()
    {
        auto &http = server.http();
        // The checks run in this order: a forced status, a one-time failure for the token, a token
        // still waiting for its code (403 mfa_required), and then the record for the token or a
        // 401.
        http.Get("/api/v1/me", [this](const httplib::Request &req, httplib::Response &res) {
            server.gate.pass(); // open unless a test holds the answers back
            std::lock_guard lock(mutex);
            if (meStatus) {
                res.status = meStatus;
                res.set_content(meBody.toStdString(), "text/html");
                return;
            }
            // A request without a bearer header gives an empty token, which matches no user and
            // gets the 401 at the end.
            const std::string token = bearer(req);
            if (const auto once = meOnce.find(token); once != meOnce.end()) {
                const int status = once->second;
                meOnce.erase(once);
                return FakeServer::error(res, status,
                                         status == 401 ? QStringLiteral("unauthenticated")
                                                       : QStringLiteral("unavailable"),
                                         QStringLiteral("Not now."));
            }
            // The emptiness check keeps an empty bearer from matching mfaToken once verify has
            // cleared it to "".
            if (!mfaToken.empty() && token == mfaToken)
                return FakeServer::error(res, 403, QStringLiteral("mfa_required"),
                                         QStringLiteral("Enter your code."));
            const auto it = users.find(token);
            if (it == users.end())
                return FakeServer::error(res, 401, QStringLiteral("unauthenticated"),
                                         QStringLiteral("Sign in."));
            FakeServer::data(res, it->second);
        });
        // The password is checked before the e-mail, so a wrong one fails with 422 and no code
        // whatever the address. After that, one address starts a second factor, one adds a second
        // user with id 7, and every other address signs in the guardian.
        http.Post("/api/v1/auth/login", [this](const httplib::Request &req,
                                               httplib::Response &res) {
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("password")).toString() != QStringLiteral("pw"))
                return FakeServer::error(res, 422, QString(), QStringLiteral("Wrong password."));
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("mfa@x")) {
                std::lock_guard lock(mutex);
                // Until verify clears it, "/me" on this token answers 403 mfa_required, even
                // though the token is also sent back to the client.
                mfaToken = "t-mfa";
                return FakeServer::data(res, R"({"token":"t-mfa","mfa_required":true})");
            }
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("ada@x")) {
                std::lock_guard lock(mutex);
                users["t-ada"] = R"({"id":7,"name":"Ada"})";
                return FakeServer::data(res, R"({"token":"t-ada","user":{"id":7,"name":"Ada"}})");
            }
            std::lock_guard lock(mutex);
            // The guardian's record is added back only when it is missing. A shorter record that a
            // test put in, such as the one with only an id, is kept rather than overwritten.
            if (users.find("t-guardian") == users.end())
                users["t-guardian"] = guardianRecord;
            FakeServer::data(res, R"({"token":"t-guardian","user":{"id":1,"name":"Gail",)"
                                  R"("email":"gail@x"}})");
        });
        // Any code is accepted. The pending token becomes user 5, and the answer carries no token,
        // so the client goes on with the "t-mfa" it already holds.
        http.Post("/api/v1/auth/verify", [this](const httplib::Request &, httplib::Response &res) {
            std::lock_guard lock(mutex);
            mfaToken.clear();
            users["t-mfa"] = R"({"id":5,"name":"Mo"})";
            FakeServer::data(res, R"({"user":{"id":5,"name":"Mo"}})");
        });
        // The bearer is recorded even when it is empty or unknown, and then erased from the users.
        // endedTokens later leaves out the empty ones.
        http.Post("/api/v1/auth/logout",
                  [this](const httplib::Request &req, httplib::Response &res) {
                      std::lock_guard lock(mutex);
                      const std::string token = bearer(req);
                      ended.push_back(token);
                      users.erase(token);
                      FakeServer::data(res, "true");
                  });
        // The pattern takes any numeric profile id, and the handler never reads it. The gate comes
        // before the PIN check, so a held open is held even with a wrong PIN.
        http.Post(R"(/api/v1/profiles/(\d+)/open)", [this](const httplib::Request &req,
                                                           httplib::Response &res) {
            openGate.pass();
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            // A wrong PIN returns 422 before `opened` is counted up, so a later right PIN still
            // gets "t-child".
            if (body.value(QStringLiteral("pin")).toString() != QStringLiteral("2468"))
                return FakeServer::error(res, 422, QString(), QStringLiteral("Wrong PIN."));
            std::lock_guard lock(mutex);
            const std::string token =
                ++opened == 1 ? std::string("t-child") : "t-child-" + std::to_string(opened);
            // Every child token maps to the same record with id 2, which is what ownerOf relies on
            // for any token starting "t-child".
            users[token] = childRecord;
            FakeServer::data(res, QByteArray(R"({"token":")") + token.c_str() + "\"}");
        });
        // The child's own bearer is checked, and then the password. The answer is just true and
        // carries no token, so the guardian's token in use afterwards can only be the one the
        // client kept.
        http.Post("/api/v1/profiles/return", [this](const httplib::Request &req,
                                                    httplib::Response &res) {
            returnGate.pass();
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            std::lock_guard lock(mutex);
            const std::string token = bearer(req);
            // An unknown or dropped child token gets 401 before the password is looked at, so a
            // child whose token expired gets 401 even with the right password.
            if (users.find(token) == users.end())
                return FakeServer::error(res, 401, QString(), QStringLiteral("Sign in."));
            if (body.value(QStringLiteral("password")).toString() != QStringLiteral("pw"))
                return FakeServer::error(res, 422, QString(),
                                         QStringLiteral("That password is not right."));
            users.erase(token); // the child's sign-in ends here
            FakeServer::data(res, "true");
        });
        // Always answers 401 once its gate is passed. A test sends it on the token in use,
        // switches account while it is held, and then lets the late 401 arrive.
        http.Get("/api/v1/slow", [this](const httplib::Request &, httplib::Response &res) {
            oldGate.pass();
            FakeServer::error(res, 401, QString(), QStringLiteral("Sign in."));
        });
        users["t-guardian"] = guardianRecord;
        users["t-child"] = childRecord;
    }

    ~Service()
    {
        // Nothing stays held while the server stops.
        openGate.open();
        returnGate.open();
        oldGate.open();
    }
    // It holds four memberships: an approved school with a learning permission, a pending school,
    // an approved organisation, and an approved school with no permissions. The derived-values
    // test expects schools() to give the first and last of these, and learningSchools() only the
    // first.
    static inline const QByteArray guardianRecord =
        R"({"id":1,"name":"Gail","email":"gail@x","personal_permissions":["guardian.children"],)"
        R"("unread_notifications":3,"institutions":[)"
        R"({"type":"school","status":"approved","slug":"a","permissions":["inst.learning"]},)"
        R"({"type":"school","status":"pending","slug":"b"},)"
        R"({"type":"organisation","status":"approved","slug":"c"},)"
        R"({"type":"school","status":"approved","slug":"d","permissions":[]}]})";
    // acting_child_profile marks this record as a child's profile. The guardian's e-mail in it is
    // what the tests expect signInEmail() to offer once the profile has ended.
    static inline const QByteArray childRecord =
        R"({"id":2,"name":"Kid Okafor","acting_child_profile":true,"guardian_email":"gail@x",)"
        R"("personal_permissions":["guardian.children"]})";

    void failNextMe(const std::string &token, int status)
    {
        std::lock_guard lock(mutex);
        meOnce[token] = status;
    }
    // Copies the list under the lock and leaves out empty tokens, so a logout sent without a
    // bearer never shows up in an expected list.
    QStringList endedTokens()
    {
        std::lock_guard lock(mutex);
        QStringList out;
        for (const std::string &token : ended) {
            if (!token.empty())
                out << QString::fromStdString(token);
        }
        return out;
    }
    // The id of the user that `token` belongs to on the service, or -1.
    qint64 ownerOf(const std::optional<QString> &token)
    {
        // No token counts as -1, the same value userId gives for a signed-out session, so the
        // table's ownership check also holds when nobody is signed in.
        if (!token)
            return -1;
        std::lock_guard lock(mutex);
        if (*token == u"t-guardian")
            return 1; // known even after its sign-in ended
        // Every issued child token, even one already erased by a return, belongs to the child's id
        // 2.
        if (token->startsWith(u"t-child"))
            return 2;
        // Other tokens are looked up among the live users. An unknown token, or a record without
        // an id, gives -1 through the default of toInteger.
        const auto it = users.find(token->toStdString());
        return it == users.end()
                   ? -1
                   : QJsonDocument::fromJson(it->second).object().value(u"id").toInteger(-1);
    }

    // rfind at position 0 tests for the prefix, and substr(7) skips the seven characters of
    // "Bearer ". For example, "Bearer t-child" gives "t-child", while a lowercase "bearer x" gives
    // "".
    static std::string bearer(const httplib::Request &req)
    {
        const std::string h = req.get_header_value("Authorization");
        return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
    }
    // Makes the service reject a token from now on, which is how the tests make a sign-in expire.
    void drop(const std::string &token)
    {
        std::lock_guard lock(mutex);
        users.erase(token);
    }
};

// Gives -1 when nobody is signed in, so the tables can use -1 for "no user".
qint64 userId(const Session &s)
{
    return s.user() ? i(*s.user(), QLatin1StringView("id")) : -1;
}

// One run of the program against the fake service, with a restart that keeps what is stored.
struct Bench {
    // It is declared first, so it is constructed before every other member and destroyed after all
    // of them.
    FakePlatform platform;
    Service service;
    std::unique_ptr<Api> api;
    std::unique_ptr<Session> session;
    // Keeps a switch's coroutine alive while the test's event runs, so the switch can end after
    // that event. release() awaits it.
    std::optional<QCoro::Task<void>> held; // a switch started and not yet answered

    Bench() { start(); }
    // release() opens the gates and finishes the held task before the members are destroyed.
    // Without it a held handler or coroutine would outlive the session it belongs to.
    ~Bench() { release(); }
    // The old session is reset before the Api is replaced, so no session is left next to an Api
    // other than the one it was built with.
    void start()
    {
        session.reset();
        api = std::make_unique<Api>(service.server.origin());
        session = std::make_unique<Session>(*api);
    }
    // The new Api and Session start with no token in memory. The platform's store is kept, so
    // restore() finds only what was stored, and never a token that was held in memory only.
    void restart()
    {
        release();
        start();
        await(session->restore());
    }
    // Lets what is held answer and waits for it; its failure is the test's to look at.
    std::optional<QString> release()
    {
        // All three gates are opened before the await; a held switch whose request is still
        // waiting would otherwise never finish.
        service.openGate.open();
        service.returnGate.open();
        service.oldGate.open();
        std::optional<QString> failure;
        if (held) {
            try {
                // A failure of the held switch is kept as its message for the table's heldError
                // column, instead of ending the test.
                await(std::move(*held));
            } catch (const ApiException &e) {
                failure = e.message;
            }
            // Resetting the task means the release() in the destructor does not await it a second
            // time.
            held.reset();
        }
        settle();
        return failure;
    }
    void settle()
    {
        // The expiry reaction and the logouts run on their own: wait until all are answered.
        for (int round = 0; round < 3; ++round) {
            // Each round waits up to ten seconds for nothing to be in flight and then runs queued
            // events, which may send more requests, such as a logout after an expiry. The next
            // round waits for those.
            QTRY_COMPARE_WITH_TIMEOUT(api->inFlight(), 0, 10000);
            QCoreApplication::processEvents();
        }
    }
    // Reads through SecureTokenStore, so it sees the secure store or the fallback file, whichever
    // one holds the key. An absent key gives "".
    QString stored(const QString &key)
    {
        return await(SecureTokenStore::read(service.server.origin(), key)).value_or(QString());
    }
};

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
    void storeThatDoesNotAnswer_data();
    void storeThatDoesNotAnswer();
    void switchTable_data();
    void switchTable();
    void startWithStoredPair_data();
    void startWithStoredPair();
    void childExpiryEndsTheProfile();
    void roadsOnTheStandin_data();
    void roadsOnTheStandin();
};

// With nothing stored, restore() must send nothing, emit changed once, and leave the session ready
// and signed out.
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

// A forcedStatus of 0 leaves "/me" to its own rules. An unknown token loses its stored copy, a
// pending code or a 502 keeps it, a 502 alone counts as unreachable, and a 404 neither signs in
// nor marks the service unreachable.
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
    // Every row marks "t-mfa" as waiting for its code, but only the row that stores that token
    // ever meets the rule.
    service.mfaToken = "t-mfa";
    service.meStatus = forcedStatus;
    // meBody is only sent in rows whose forcedStatus is nonzero.
    service.meBody = "<html>Bad gateway</html>";
    // The token is put straight into the fake store under the server's origin, which is where
    // restore() looks.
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

// A restore after an unreachable service may be run again; once "/me" answers, the same stored
// token signs the guardian in.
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
    // Clearing the forced status lets the next "/me" answer by token again.
    service.meStatus = 0;
    await(session.restore());
    QVERIFY(!session.unreachable());
    QCOMPARE(userId(session), 1);
}

// The e-mail is sent trimmed, and the login body carries the platform, version and device name.
// The session emits changed once for the sign-in.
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

    // The last request is taken to be the login, which holds only while signIn sends nothing after
    // it.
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
    // The unread count of 3 comes from the guardian's full record, not from the login answer.
    QCOMPARE(session.unread(), 3);
    QStringList slugs;
    for (const auto &sch : session.schools())
        slugs << s(sch, QLatin1StringView("slug"));
    // The pending school and the organisation are left out, leaving the two approved schools in
    // their stored order.
    QCOMPARE(slugs, QStringList({QStringLiteral("a"), QStringLiteral("d")}));
    QCOMPARE(session.learningSchools().size(), 1);
}

// A 422 must surface its message and leave everything as it was: no changed signal, no user, no
// token.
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

// The token is stored even while the code is still pending, so a new Api and Session started on
// the same store find it. Their "/me" answers 403, which means a code is still needed.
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

    // The code is typed with a space and must be sent with the spaces taken out.
    await(restarted.verify(QStringLiteral("123 456")));
    QVERIFY(!restarted.needsCode());
    QCOMPARE(userId(restarted), 5);
    const auto verify = service.server.requests().last();
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(verify.body))
                 .object()
                 .value(QStringLiteral("code"))
                 .toString(),
             QStringLiteral("123456"));
    // Verify's answer carries no token, so the session keeps the pending one, which is now
    // accepted.
    QCOMPARE(api2.token, std::optional<QString>(QStringLiteral("t-mfa")));
}

// Opening the child's profile swaps the stored token for the child's and keeps the guardian's
// token in memory only. The open is sent to the profile's own path.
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
    QVERIFY(session.hasParked());
    // The guardian's token is held in memory only.
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("parent_token")));
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-child"));
    const auto seen = service.server.requests();
    QVERIFY(std::any_of(seen.cbegin(), seen.cend(),
                        [](const auto &r) { return r.path == "/api/v1/profiles/2/open"; }));

    // The child's token expires: the profile ends, and the guardian signs in with a password.
    service.drop("t-child");
    try {
        await(session.refresh());
        QFAIL("expected a 401");
    } catch (const ApiException &e) {
        QCOMPARE(e.status, 401);
    }
    // QTRY is used because the reaction to the 401 runs after the exception reaches the test.
    QTRY_VERIFY(!session.user());
    QCOMPARE(session.notice(),
             std::optional<QString>(u"Kid's profile has ended. A parent signs in again."_s));
    QCOMPARE(session.signInEmail(), std::optional<QString>(u"gail@x"_s));
    QVERIFY(!session.hasParked());
    QVERIFY(!api.token);
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("token")));
    // The guardian's sign-in is ended on the service too.
    QTRY_COMPARE(service.endedTokens(), QStringList{u"t-guardian"_s});
}

// A wrong PIN must park nothing. After a right PIN, the return is sent on the child's bearer, and
// the guardian's token comes back into use.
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
    // A restart inside the child's profile: no guardian's token is on hand.
    FakePlatform platform;
    Service service;
    platform.store->put(service.server.origin(), QStringLiteral("token"),
                        QStringLiteral("t-child"));
    Api api(service.server.origin());
    Session session(api);
    await(session.restore());
    QVERIFY(session.childProfile());
    QVERIFY(!session.hasParked());
    // With nothing parked, the return signs out instead: the child's token is logged out and the
    // guardian's e-mail from the child's record is offered.
    await(session.returnToParent(QStringLiteral("pw")));
    QVERIFY(!session.user());
    QVERIFY(!api.token);
    QVERIFY(!platform.store->has(service.server.origin(), QStringLiteral("token")));
    QCOMPARE(session.signInEmail(), std::optional<QString>(u"gail@x"_s));
    QCOMPARE(service.endedTokens(), QStringList{u"t-child"_s});
}

// A 401 with no parked guardian signs out with the expired notice and removes the stored token.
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

// The FakeServer built and destroyed in the block leaves a port that had a listener a moment ago.
// Sign-out has no server to reach there, yet must still clear the token and both stored keys.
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
    // The whole fake store is empty, so the parent_token put in above was removed too.
    QVERIFY(platform.store->values.isEmpty());
}

// setUnread emits nothing while signed out. Once signed in it replaces the user record, so the
// copy taken before keeps its old count.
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
    // Only "/me" passes server.gate, so while the refresh is held the logout, login and verify
    // below still go through.
    service.server.gate.close();
    auto old = session.refresh();
    QVERIFY(service.server.gate.waitUntilHeld(1));
    service.drop("t-guardian"); // that session ends on the service
    await(session.signOut());
    await(session.signIn(QStringLiteral("mfa@x"), QStringLiteral("pw")));
    await(session.verify(QStringLiteral("123456")));
    QCOMPARE(userId(session), 5);
    service.server.gate.open();
    // The old refresh finally gets its 401. Events are then run so that any reaction to it would
    // take place before the checks.
    QVERIFY_THROWS_EXCEPTION(ApiException, await(std::move(old)));
    QCoreApplication::processEvents();
    // Nothing changed for the account signed in now.
    QCOMPARE(userId(session), 5);
    QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-mfa")));
    QVERIFY(!session.notice());
    QCOMPARE(platform.store->get(service.server.origin(), QStringLiteral("token")),
             QStringLiteral("t-mfa"));
}

// A second restore while one is running must end at once and send nothing; only the first one's
// request is ever made.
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

// Login does not pass server.gate, so the sign-in completes while restore's "/me" for user 9 is
// held. The late answer must not replace user 1 or the guardian's token.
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

// A token stored for another origin, whether in the secure store or the fallback file, is never
// read or sent for this server.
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

    // The store is emptied and made to fail, so this write can only land in the fallback file for
    // that other origin.
    platform.store->values.clear();
    platform.store->failing = true;
    await(SecureTokenStore::write(real, QStringLiteral("token"), QStringLiteral("t-guardian")));
    QVERIFY(QFile::exists(SecureTokenStore::fallbackPath(real, QStringLiteral("token"))));
    await(session.restore());
    QVERIFY(!session.user());
    QCOMPARE(service.server.count(), 0);
    // The fallback path depends on the origin, so the two origins never share a file.
    QVERIFY(SecureTokenStore::fallbackPath(real, QStringLiteral("token")) !=
            SecureTokenStore::fallbackPath(service.server.origin(), QStringLiteral("token")));
}

// Covers bearer characters, white space around and inside, an embedded "=", non-ASCII bytes, the
// empty value, and the length limit at 4096 versus 4097 characters and a megabyte.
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
    // The fallback folder may not exist yet in a fresh platform directory.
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
    // From the secure store a value must also already be trimmed. The "surrounding white space"
    // row is taken from the file but refused from the store.
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))).has_value(),
             taken && content == content.trimmed());

    // A link in the file's place is never read, whatever it points to.
    platform.store->failing = true;
    const QString target = platform.dir.filePath(QStringLiteral("elsewhere.dat"));
    QFile elsewhere(target);
    QVERIFY(elsewhere.open(QIODevice::WriteOnly));
    elsewhere.write("goodtoken");
    elsewhere.close();
    // The link points at a file holding an acceptable token, so a nullopt read shows the link
    // itself is refused, not its target's content.
    QVERIFY(QFile::link(target, path));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))), std::nullopt);
}

// A write over a link must leave the linked file as it was and put a regular file holding the new
// token in the link's place.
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

// Three cases: removal works; removal fails but the overwrite with nothing works, leaving nothing
// readable; or both fail, leaving the token readable and a notice shown.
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
    // The failures are switched on only after the sign-in, so the sign-in itself was saved
    // normally.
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
    // The folder is named after the origin, with the scheme's "://" turned into "_", and the file
    // is "token.dat".
    QVERIFY(path.endsWith(QStringLiteral("/support/https_korvid.test/token.dat")));
    QFile file(path);
    QVERIFY(file.exists());
    // Group and others may not read the file, and others may not write it.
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

    // Writing nullopt deletes the file, and a read then finds nothing.
    await(SecureTokenStore::write(origin, QStringLiteral("token"), std::nullopt));
    QVERIFY(!QFile::exists(path));
    QCOMPARE(await(SecureTokenStore::read(origin, QStringLiteral("token"))), std::nullopt);

    // A working store takes over; the file is removed on delete.
    await(SecureTokenStore::write(origin, QStringLiteral("token"), QStringLiteral("old")));
    // The file written while the store failed still holds "old" when the store starts working. The
    // read gives "new" from the store, and the delete below must also remove the leftover file.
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
    // The process id keeps the key of parallel test runs apart in a shared keychain.
    const QString key = QStringLiteral("test_token_%1").arg(QCoreApplication::applicationPid());
    await(SecureTokenStore::write(origin, key, QStringLiteral("real-abc")));
    QCOMPARE(await(SecureTokenStore::read(origin, key)),
             std::optional<QString>(QStringLiteral("real-abc")));
    await(SecureTokenStore::write(origin, key, std::nullopt));
    QCOMPARE(await(SecureTokenStore::read(origin, key)), std::nullopt);
    // Deleting must also leave no fallback file behind, whichever place the real store ended up
    // using.
    QVERIFY(!QFile::exists(SecureTokenStore::fallbackPath(origin, key)));
}

// For each event and store behaviour, these rows give the expected sign-in state, whether a
// not-saved signal is sent, which notice shows, and whether the fallback file is left. A hanging
// store on sign-in still signs in but is reported, and a hanging one on sign-out shows the
// not-forgotten notice.
void TestSession::storeThatDoesNotAnswer_data()
{
    QTest::addColumn<QString>("event");   // "sign in", "restore" or "sign out"
    QTest::addColumn<bool>("hanging");    // the secure store never answers
    QTest::addColumn<QString>("inStore"); // "token" in the secure store before
    QTest::addColumn<QString>("inFile");  // "token" in the fallback file before
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("notSaved"); // the window is told that the sign-in was not saved
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("fileLeft");
    const QString g = QStringLiteral("t-guardian");
    const QString none;
    const QString kept = Session::notForgottenNotice;
    // clang-format off
    QTest::newRow("sign in, store answers") << u"sign in"_s << false << none << none << true << false << none << false;
    QTest::newRow("sign in, store hangs") << u"sign in"_s << true << none << none << true << true << none << false;
    QTest::newRow("sign in, store hangs, older file") << u"sign in"_s << true << none << u"t-old"_s << true << true << none << false;
    QTest::newRow("restore, store answers") << u"restore"_s << false << g << none << true << false << none << false;
    QTest::newRow("restore, store hangs, token in file") << u"restore"_s << true << g << g << true << false << none << true;
    QTest::newRow("restore, store hangs, nothing in file") << u"restore"_s << true << g << none << false << false << none << false;
    QTest::newRow("sign out, store answers") << u"sign out"_s << false << g << none << false << false << none << false;
    QTest::newRow("sign out, store hangs") << u"sign out"_s << true << g << none << false << false << kept << false;
    // clang-format on
}

void TestSession::storeThatDoesNotAnswer()
{
    // A keychain behind an unlock prompt that nobody answers: every road goes on after the
    // limit, and the answers that come late change nothing that was decided without them.
    QFETCH(QString, event);
    QFETCH(bool, hanging);
    QFETCH(QString, inStore);
    QFETCH(QString, inFile);
    QFETCH(bool, signedIn);
    QFETCH(bool, notSaved);
    QFETCH(QString, notice);
    QFETCH(bool, fileLeft);
    const auto limit = SecureTokenStore::answerTimeLimit();
    // The default limit is checked to be ten seconds, then cut to 300 ms so the hanging rows stay
    // short. The Restore guard puts the default back even when a QVERIFY leaves the function
    // early.
    QCOMPARE(limit, std::chrono::milliseconds(10000));
    SecureTokenStore::setAnswerTimeLimit(std::chrono::milliseconds(300));
    struct Restore {
        std::chrono::milliseconds limit;
        ~Restore() { SecureTokenStore::setAnswerTimeLimit(limit); }
    } restoreLimit{limit};

    FakePlatform platform;
    Service service;
    const QString at = service.server.origin();
    if (!inStore.isEmpty())
        platform.store->put(at, QStringLiteral("token"), inStore);
    const QString path = SecureTokenStore::fallbackPath(at, QStringLiteral("token"));
    if (!inFile.isEmpty()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(inFile.toUtf8());
    }
    Api api(at);
    Session session(api);
    QSignalSpy saved(&session, &Session::notSaved);
    // For the sign-in and sign-out events the first restore runs while the store still answers, so
    // the hang only affects the event itself.
    if (event != u"restore")
        await(session.restore());
    if (event == u"sign out") {
        QVERIFY(session.user());
        platform.store->hanging = hanging;
        await(session.signOut());
    } else if (event == u"sign in") {
        platform.store->hanging = hanging;
        await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    } else {
        platform.store->hanging = hanging;
        await(session.restore());
    }
    QVERIFY(session.ready());
    QCOMPARE(bool(session.user()), signedIn);
    QCOMPARE(session.notice().value_or(QString()), notice);
    QCOMPARE(saved.count(), notSaved ? 1 : 0);
    if (notSaved) {
        // The signal's argument is the not-saved notice. The token stays in memory for this run
        // but is not in the store.
        QCOMPARE(saved.first().first().toString(), Session::notSavedNotice);
        // Kept for this run: the requests go on with it.
        QCOMPARE(api.token, std::optional<QString>(QStringLiteral("t-guardian")));
        QVERIFY(!platform.store->has(at, QStringLiteral("token")));
    }
    QCOMPARE(QFile::exists(path), fileLeft);
    // Each road waits once: what comes after a call that ran out of time does not wait again.
    QCOMPARE(int(platform.store->held.size()), SecureTokenStore::unansweredCalls());
    QVERIFY(hanging ? SecureTokenStore::unansweredCalls() > 0
                    : SecureTokenStore::unansweredCalls() == 0);

    // The store answers at last: the late answers are dropped, and nothing waits any more.
    const std::optional<Record> user = session.user();
    platform.store->hanging = false;
    // The late answers are delivered now; none of them may change the user or send the signal
    // again.
    platform.store->answerHeld();
    QCOMPARE(SecureTokenStore::unansweredCalls(), 0);
    QCOMPARE(session.user(), user);
    QCOMPARE(saved.count(), notSaved ? 1 : 0);
    // The store is waited for again once it answers.
    await(SecureTokenStore::write(at, QStringLiteral("token"), QStringLiteral("t-next")));
    QCOMPARE(platform.store->get(at, QStringLiteral("token")), QStringLiteral("t-next"));
}

namespace {
const QString busy = Session::switchBusyMessage;
const QString notParent = QStringLiteral("Only a parent account can do this.");
// This is the notice expected when the child's profile ends.
const QString kidEnded = QStringLiteral("Kid's profile has ended. A parent signs in again.");
} // namespace

// The start states include "guardian, opening" and "child, returning", where a switch is held at
// its gate while the event runs, and "child after restart", where the child's token was restored
// with nothing parked.
void TestSession::switchTable_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("error");     // the event's own failure
    QTest::addColumn<QString>("heldError"); // the failure of the switch held at the start
    QTest::addColumn<QString>("token");     // in use afterwards
    QTest::addColumn<bool>("parked");       // the guardian's token held in memory
    QTest::addColumn<QString>("stored");    // "token" in the store
    QTest::addColumn<int>("user");          // the user shown
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("email");     // the sign-in screen's e-mail
    QTest::addColumn<QStringList>("ended"); // sign-ins the service was told to end
    const QString g = QStringLiteral("t-guardian");
    const QString c = QStringLiteral("t-child");
    const QString e = Session::expiredNotice;
    const QString mail = QStringLiteral("gail@x");
    const QString notNow = QStringLiteral("Not now.");
    const QString signIn = QStringLiteral("Sign in.");
    // Names each row "start / event" and fills the first two columns; the remaining columns follow
    // in the order declared above.
    auto row = [](const char *start, const char *event) -> QTestData & {
        return QTest::addRow("%s / %s", start, event)
               << QString::fromLatin1(start) << QString::fromLatin1(event);
    };
    // clang-format off
    row("signed out", "sign in") << QString() << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    // Signed out, an open is refused as not a parent and a return as not a child, and nothing is
    // sent to end.
    row("signed out", "open") << notParent << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList();
    row("signed out", "return") << Session::notChildMessage << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList();
    row("signed out", "sign out") << QString() << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList();

    row("guardian", "open") << QString() << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    row("guardian", "open, wrong PIN") << u"Wrong PIN."_s << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    // The open succeeds on the service, but the next "/me" on the new child token fails. The
    // session keeps the guardian and ends the child's token, and the same goes for a 401.
    row("guardian", "open, /me 503") << notNow << QString() << g << false << g << 1 << QString() << QString() << QStringList{c};
    row("guardian", "open, /me 401") << notNow << QString() << g << false << g << 1 << QString() << QString() << QStringList{c};
    row("guardian", "return") << Session::notChildMessage << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    // The rejected guardian's token is not logged out, so `ended` stays empty, and the expired
    // notice shows.
    row("guardian", "401 on the token in use") << QString() << QString() << QString() << false << QString() << -1 << e << QString() << QStringList();
    // The late 401 on "/slow" was sent on the guardian's token and arrives after the open, so it
    // must not touch the child's profile now in use.
    row("guardian", "401 on an old token") << QString() << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    row("guardian", "sign out") << QString() << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList{g};
    row("guardian", "sign in as another") << QString() << QString() << u"t-ada"_s << false << u"t-ada"_s << 7 << QString() << QString() << QStringList();
    // The adopted token and record become the session directly, with nothing parked and nothing
    // ended.
    row("guardian", "adopt") << QString() << QString() << u"t-new"_s << false << u"t-new"_s << 8 << QString() << QString() << QStringList();
    row("guardian", "restart") << QString() << QString() << g << false << g << 1 << QString() << QString() << QStringList();

    // While the held open runs, a second open fails as busy. Once released, the held open still
    // completes into the child's profile.
    row("guardian, opening", "open") << busy << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    row("guardian, opening", "return") << busy << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    // The held open completes after the guardian was signed out, and its child token is ended
    // rather than used.
    row("guardian, opening", "401 on the token in use") << QString() << QString() << QString() << false << QString() << -1 << e << QString() << QStringList{c};
    // The guardian is ended at sign-out, and the child token from the open that finished
    // afterwards is ended next.
    row("guardian, opening", "sign out") << QString() << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList{g, c};

    row("child", "return") << QString() << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    row("child", "return, wrong password") << u"That password is not right."_s << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    // The return succeeds on the service, but the guardian's "/me" fails. The session signs out
    // with that message as the notice, offers the e-mail, and ends the guardian's token.
    row("child", "return, /me 503") << notNow << QString() << QString() << false << QString() << -1 << notNow << mail << QStringList{g};
    row("child", "return, /me 401") << QString() << QString() << QString() << false << QString() << -1 << e << mail << QStringList{g};
    row("child", "open") << notParent << QString() << c << true << c << 2 << QString() << QString() << QStringList();
    row("child", "401 on the token in use") << QString() << QString() << QString() << false << QString() << -1 << kidEnded << mail << QStringList{g};
    // The late 401 was sent on the child's token before the return, so the guardian stays signed
    // in.
    row("child", "401 on an old token") << QString() << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    // Sign-out ends the child's token first and then the parked guardian's.
    row("child", "sign out") << QString() << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList{c, g};
    // Signing in as another account from the child's profile also ends the parked guardian's
    // token.
    row("child", "sign in as another") << QString() << QString() << u"t-ada"_s << false << u"t-ada"_s << 7 << QString() << QString() << QStringList{g};
    row("child", "adopt") << QString() << QString() << u"t-new"_s << false << u"t-new"_s << 8 << QString() << QString() << QStringList{g};
    // After a restart the child's token is restored, but the guardian's, held only in memory, is
    // gone. Nothing is parked and nothing is ended.
    row("child", "restart") << QString() << QString() << c << false << c << 2 << QString() << QString() << QStringList();

    // With nothing parked, the return signs out: the child's token is ended and the e-mail is
    // offered.
    row("child after restart", "return") << QString() << QString() << QString() << false << QString() << -1 << QString() << mail << QStringList{c};
    row("child after restart", "401 on the token in use") << QString() << QString() << QString() << false << QString() << -1 << kidEnded << mail << QStringList();
    row("child after restart", "sign out") << QString() << QString() << QString() << false << QString() << -1 << QString() << QString() << QStringList{c};
    row("child after restart", "restart") << QString() << QString() << c << false << c << 2 << QString() << QString() << QStringList();

    // The held return completes into the guardian, while the event fails as busy.
    row("child, returning", "return") << busy << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    row("child, returning", "open") << busy << QString() << g << false << g << 1 << QString() << QString() << QStringList();
    // The dropped child token makes the held return fail with "Sign in." when it is released, and
    // the guardian's token is ended.
    row("child, returning", "401 on the token in use") << QString() << signIn << QString() << false << QString() << -1 << kidEnded << mail << QStringList{g};
    row("child, returning", "sign out") << QString() << signIn << QString() << false << QString() << -1 << QString() << QString() << QStringList{c, g};
    // clang-format on
}

// Each row sets up a start state, runs one event, releases any held switch, and then checks the
// columns and the invariants that hold after every row.
void TestSession::switchTable()
{
    QFETCH(QString, start);
    QFETCH(QString, event);
    Bench bench;
    Service &service = bench.service;
    // A lambda is used because restart() replaces bench.session; a reference taken once would
    // point at the destroyed session.
    auto session = [&bench]() -> Session & { return *bench.session; };

    // The start.
    if (start != u"signed out" && start != u"child after restart")
        await(session().signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    if (start.startsWith(u"child") && start != u"child after restart")
        await(session().openChild(2, QStringLiteral("2468")));
    // The child's token is put in the store and restored directly, so no guardian token was ever
    // parked in this run.
    if (start == u"child after restart") {
        bench.platform.store->put(service.server.origin(), QStringLiteral("token"),
                                  QStringLiteral("t-child"));
        await(session().restore());
        QVERIFY(session().childProfile());
    } else if (start == u"signed out") {
        await(session().restore());
    } else if (start == u"guardian, opening") {
        service.openGate.close();
        // The open is started but not awaited. Its task stays in bench.held, waiting at the gate,
        // while the event runs.
        bench.held = session().openChild(2, QStringLiteral("2468"));
        QVERIFY(service.openGate.waitUntilHeld(1));
    } else if (start == u"child, returning") {
        service.returnGate.close();
        bench.held = session().returnToParent(QStringLiteral("pw"));
        QVERIFY(service.returnGate.waitUntilHeld(1));
    }
    // A switch counts as running exactly when a task is held.
    QCOMPARE(session().switching() != Session::Switch::idle, bench.held.has_value());

    // The event.
    QString error;
    try {
        if (event == u"sign in") {
            await(session().signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
        } else if (event == u"sign in as another") {
            await(session().signIn(QStringLiteral("ada@x"), QStringLiteral("pw")));
        } else if (event == u"adopt") {
            await(session().adopt(QStringLiteral("t-new"), QJsonObject{{u"id"_s, 8}}));
            // The service learns the adopted token only afterwards, so that ownerOf can match it
            // to id 8.
            service.users["t-new"] = R"({"id":8})";
        } else if (event.startsWith(u"open")) {
            // The first open of the run gets "t-child", so this one-time failure hits the "/me"
            // that follows the open.
            if (event.endsWith(u"503"))
                service.failNextMe("t-child", 503);
            if (event.endsWith(u"401"))
                service.failNextMe("t-child", 401);
            const QString pin = event.contains(u"wrong") ? u"1111"_s : u"2468"_s;
            await(session().openChild(2, pin));
        } else if (event.startsWith(u"return")) {
            // This failure hits the guardian's "/me" that follows a successful return.
            if (event.endsWith(u"503"))
                service.failNextMe("t-guardian", 503);
            if (event.endsWith(u"401"))
                service.failNextMe("t-guardian", 401);
            const QString password = event.contains(u"wrong") ? u"nope"_s : u"pw"_s;
            await(session().returnToParent(password));
        } else if (event == u"401 on the token in use") {
            // Drops whatever token is in use and swallows the refresh's failure, since the row
            // checks the session's reaction, not the exception.
            service.drop(bench.api->token->toStdString());
            try {
                await(session().refresh());
            } catch (const ApiException &) {
            }
        } else if (event == u"401 on an old token") {
            // "/slow" is sent on the token in use and held, so its 401 arrives only after the
            // switch below.
            service.oldGate.close();
            auto old = bench.api->get(QStringLiteral("/slow"));
            QVERIFY(service.oldGate.waitUntilHeld(1));
            if (session().childProfile())
                await(session().returnToParent(QStringLiteral("pw")));
            else
                await(session().openChild(2, QStringLiteral("2468")));
            service.oldGate.open();
            QVERIFY_THROWS_EXCEPTION(ApiException, await(std::move(old)));
        } else if (event == u"sign out") {
            await(session().signOut());
        } else if (event == u"restart") {
            bench.restart();
        } else {
            QFAIL("unknown event");
        }
    } catch (const ApiException &e) {
        error = e.message;
    }
    QTEST(error, "error");
    // Releasing before the checks lets the held switch finish, and its failure is compared with
    // the heldError column.
    const std::optional<QString> heldError = bench.release();
    QTEST(heldError.value_or(QString()), "heldError");
    QCOMPARE(session().switching(), Session::Switch::idle);

    QTEST(bench.api->token.value_or(QString()), "token");
    QTEST(session().hasParked(), "parked");
    QTEST(bench.stored(QStringLiteral("token")), "stored");
    QTEST(int(userId(session())), "user");
    QTEST(session().notice().value_or(QString()), "notice");
    QTEST(session().signInEmail().value_or(QString()), "email");
    QTEST(service.endedTokens(), "ended");
    // Always: no guardian's token is stored, and the token in use is the user's own.
    QCOMPARE(bench.stored(QStringLiteral("parent_token")), QString());
    QVERIFY(!bench.platform.store->has(service.server.origin(), QStringLiteral("parent_token")));
    // The token in use must belong to the user shown, and both are -1 when signed out.
    QCOMPARE(service.ownerOf(bench.api->token), userId(session()));
    QCOMPARE(session().childProfile(), userId(session()) == 2);
    // A guardian's token can be parked only while a child's profile is in use.
    if (session().hasParked())
        QVERIFY(session().childProfile());
}

void TestSession::startWithStoredPair_data()
{
    // What earlier versions may have left: "token" and "parent_token".
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<int>("user");
    QTest::addColumn<QStringList>("ended");
    const QString g = QStringLiteral("t-guardian");
    const QString c = QStringLiteral("t-child");
    QTest::newRow("nothing") << ""
                             << "" << -1 << QStringList();
    // A parent token stored alone does not sign anyone in, but it is ended on the service and
    // removed.
    QTest::newRow("a parent token alone") << "" << g << -1 << QStringList{g};
    QTest::newRow("the guardian") << g << "" << 1 << QStringList();
    QTest::newRow("a child, no parent token") << c << "" << 2 << QStringList();
    // The child is restored, and the stored parent token is ended and removed instead of being
    // parked.
    QTest::newRow("a child and the parent token") << c << g << 2 << QStringList{g};
    QTest::newRow("an expired child and the parent token") << "t-gone" << g << -1 << QStringList{g};
    // The same token under both keys is the one in use, so it is kept and not ended.
    QTest::newRow("the guardian under both keys") << g << g << 1 << QStringList();
}

void TestSession::startWithStoredPair()
{
    QFETCH(QString, token);
    QFETCH(QString, parent);
    Bench bench;
    const QString at = bench.service.server.origin();
    if (!token.isEmpty())
        bench.platform.store->put(at, QStringLiteral("token"), token);
    if (!parent.isEmpty())
        bench.platform.store->put(at, QStringLiteral("parent_token"), parent);
    await(bench.session->restore());
    // Logouts of stored parent tokens run on their own, so they are waited for before `ended` is
    // checked.
    bench.settle();
    QTEST(int(userId(*bench.session)), "user");
    QVERIFY(!bench.session->hasParked());
    QVERIFY(!bench.platform.store->has(at, QStringLiteral("parent_token")));
    QCOMPARE(bench.stored(QStringLiteral("parent_token")), QString());
    QTEST(bench.service.endedTokens(), "ended");
    // Nothing brings the guardian back without a password: not even a 401 on the child's.
    if (bench.session->childProfile()) {
        // Dropping the child's token and refreshing must sign out with the profile-ended notice,
        // never bring back a guardian.
        bench.service.drop("t-child");
        QVERIFY_THROWS_EXCEPTION(ApiException, await(bench.session->refresh()));
        bench.settle();
        QVERIFY(!bench.session->user());
        QCOMPARE(bench.session->notice(), std::optional<QString>(kidEnded));
        QCOMPARE(bench.session->signInEmail(), std::optional<QString>(u"gail@x"_s));
    }
}

void TestSession::childExpiryEndsTheProfile()
{
    // The child's profile ends on a 401 from several requests at once, once.
    Bench bench;
    Session &session = *bench.session;
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    await(session.openChild(2, QStringLiteral("2468")));
    QSignalSpy spy(&session, &Session::changed);
    bench.service.drop("t-child");
    // Both refreshes are started before either is awaited, so two 401s arrive for the same
    // profile.
    auto one = session.refresh();
    auto two = session.refresh();
    QVERIFY_THROWS_EXCEPTION(ApiException, await(std::move(one)));
    QVERIFY_THROWS_EXCEPTION(ApiException, await(std::move(two)));
    bench.settle();
    QVERIFY(!session.user());
    QCOMPARE(session.notice(), std::optional<QString>(kidEnded));
    // The profile ends once: the guardian's token is ended a single time despite the two 401s.
    QCOMPARE(bench.service.endedTokens(), QStringList{u"t-guardian"_s});
    // Signing in clears the notice and the e-mail.
    await(session.signIn(QStringLiteral("gail@x"), QStringLiteral("pw")));
    QCOMPARE(userId(session), 1);
    QVERIFY(!session.notice());
    QVERIFY(!session.signInEmail());
    // Changed fires at least for the profile's end and for the new sign-in.
    QVERIFY(spy.count() >= 2);
}

namespace {

// Makes the stand-in (started with --test-control) answer the next request to `path` with
// `status`, once.
bool failNext(const QString &origin, const char *path, int status)
{
    // Only the origin's host and port are used; the control request always goes over plain HTTP.
    const QUrl url(origin);
    httplib::Client client(url.host().toStdString(), url.port());
    // The path is put into the query as given. For example, "/me" and 401 give
    // "/standin/fail-next?path=/me&status=401".
    const std::string target =
        std::string("/standin/fail-next?path=") + path + "&status=" + std::to_string(status);
    const auto answer = client.Post(target);
    // Gives false when no answer arrived or the status was not 200, so the caller's QVERIFY fails
    // early.
    return answer && answer->status == 200;
}

struct Family {
    QString origin;
    std::unique_ptr<Api> api;
    std::unique_ptr<Session> session;
    QString guardianToken;
    qint64 guardianId = -1;
    qint64 tomi = -1; // Tomi's profile id

    explicit Family(const QString &at)
        : origin(at)
    {
        start();
    }
    // The old session is reset before the Api it was built with is replaced, the same order as in
    // Bench::start.
    void start()
    {
        session.reset();
        api = std::make_unique<Api>(origin);
        session = std::make_unique<Session>(*api);
    }
    // Waits in three rounds, since an answer may start more requests, such as the logout after an
    // expiry.
    void settle()
    {
        for (int round = 0; round < 3; ++round) {
            QTRY_COMPARE_WITH_TIMEOUT(api->inFlight(), 0, 10000);
            QCoreApplication::processEvents();
        }
    }
    // The guardian's token and id are kept for later checks, and the profile id is the first whose
    // name starts with the given text. It stays -1 when none matches, which the test checks.
    void signInGuardian()
    {
        await(session->signIn(u"ngozi@demo.korvid.test"_s, korvid::test::StandinProcess::password));
        guardianToken = api->token.value_or(QString());
        guardianId = userId(*session);
        for (const Record &profile : asList(await(api->get(u"/profiles"_s)))) {
            if (s(profile, QLatin1StringView("name")).startsWith(u"Tomi"))
                tomi = i(profile, QLatin1StringView("id"));
        }
    }
    // Whether the service still takes the guardian's token.
    bool guardianAlive()
    {
        // The request is sent on the kept guardian's token, not the token in use, so it tests that
        // token even while the child's profile is active.
        try {
            await(api->getWith(guardianToken, u"/me"_s));
            return true;
        } catch (const ApiException &) {
            return false;
        }
    }
    // No guardian's token anywhere a child at this PC could copy it from.
    bool parkedNowhere()
    {
        // Checks both places a parked token could be: the store under parent_token, and its
        // fallback file on disk.
        const QString file = SecureTokenStore::fallbackPath(origin, u"parent_token"_s);
        const auto stored = await(SecureTokenStore::read(origin, u"parent_token"_s));
        return !stored && !QFileInfo::exists(file);
    }
};

} // namespace

// Each road runs once with each of the three stores, making fifteen rows.
void TestSession::roadsOnTheStandin_data()
{
    QTest::addColumn<QString>("road");
    QTest::addColumn<QString>("store");
    const QStringList roads{u"restart, then another account"_s,
                            u"reload fails after the password"_s, u"two opens at once"_s,
                            u"the child's token expires"_s, u"the program quits in the profile"_s};
    const QStringList stores{u"keychain"_s, u"file fallback"_s, u"real keychain"_s};
    for (const QString &road : roads) {
        for (const QString &store : stores)
            QTest::addRow("%s, %s", qPrintable(road), qPrintable(store)) << road << store;
    }
}

void TestSession::roadsOnTheStandin()
{
    QFETCH(QString, road);
    QFETCH(QString, store);
    // The control option enables the fail-next route used by failNext.
    korvid::test::StandinProcess standin({u"--test-control"_s});
    if (!standin.isRunning())
        QSKIP(qPrintable(standin.problem()));
    FakePlatform platform;
    if (store == u"file fallback")
        platform.store->failing = true;
    if (store == u"real keychain")
        platform::setSecureStore(platform::makeKeychainStore());
    Family family(standin.origin());
    const QString ngozi = u"ngozi@demo.korvid.test"_s;
    const QString password = korvid::test::StandinProcess::password;
    // Every road starts inside the child's profile, with the guardian's token parked in memory
    // only.
    family.signInGuardian();
    QVERIFY(family.tomi > 0);
    await(family.session->openChild(family.tomi, u"2468"_s));
    QVERIFY(family.session->childProfile());
    QVERIFY(family.parkedNowhere());
    QVERIFY(!platform.store->has(standin.origin(), u"parent_token"_s));

    if (road == u"restart, then another account") {
        // Replaces the Api and Session as a restart would, keeping the platform store.
        family.start(); // the program quits and starts again
        // The restored child's token is refused, so the stored token must be removed.
        QVERIFY(failNext(standin.origin(), "/me", 401));
        await(family.session->restore());
        QVERIFY(!family.session->user());
        QCOMPARE(await(SecureTokenStore::read(standin.origin(), u"token"_s)), std::nullopt);
        await(family.session->signIn(u"ada@demo.korvid.test"_s, password));
        const qint64 ada = userId(*family.session);
        QVERIFY(ada != family.guardianId);
        // A 401 for the second account must only sign it out; no guardian token is left to fall
        // back on.
        QVERIFY(failNext(standin.origin(), "/me", 401));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(family.session->refresh()));
        family.settle();
        QVERIFY(!family.session->user()); // signed out, not turned into the guardian
        QVERIFY(!family.api->token);
        QCOMPARE(family.session->notice(), std::optional<QString>(Session::expiredNotice));
    } else if (road == u"reload fails after the password") {
        // The return's password is accepted, but the guardian's reload fails. The session signs
        // out, offers the e-mail, and ends the guardian's token.
        QVERIFY(failNext(standin.origin(), "/me", 503));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(family.session->returnToParent(password)));
        family.settle();
        // Neither the child's frame on the guardian's token nor the guardian without a reload:
        // the guardian signs in again.
        QVERIFY(!family.session->user());
        QVERIFY(!family.api->token);
        QCOMPARE(family.session->signInEmail(), std::optional<QString>(ngozi));
        QVERIFY(family.session->notice());
        QVERIFY(!family.guardianAlive());
        await(family.session->signIn(ngozi, password));
        QCOMPARE(userId(*family.session), family.guardianId);
        QVERIFY(!family.session->childProfile());
    } else if (road == u"two opens at once") {
        // Back to the guardian first, then two opens.
        await(family.session->returnToParent(password));
        QCOMPARE(userId(*family.session), family.guardianId);
        family.guardianToken = family.api->token.value_or(QString());
        // The first open is started but not awaited, so the second one finds a switch running and
        // fails at once as busy.
        auto first = family.session->openChild(family.tomi, u"2468"_s);
        try {
            await(family.session->openChild(family.tomi, u"2468"_s));
            QFAIL("a second open went ahead");
        } catch (const ApiException &e) {
            QCOMPARE(e.message, Session::switchBusyMessage);
        }
        await(std::move(first));
        QVERIFY(family.session->childProfile());
        await(family.session->returnToParent(password));
        QCOMPARE(userId(*family.session), family.guardianId);
        QCOMPARE(family.api->token, std::optional<QString>(family.guardianToken));
        QVERIFY(!family.session->childProfile());
        await(family.session->signOut());
        QVERIFY(!family.guardianAlive());
    } else if (road == u"the child's token expires") {
        // A 401 on the child's token ends the profile, and the guardian's sign-in is ended on the
        // service too.
        QVERIFY(failNext(standin.origin(), "/me", 401));
        QVERIFY_THROWS_EXCEPTION(ApiException, await(family.session->refresh()));
        family.settle();
        QVERIFY(!family.session->user());
        QCOMPARE(family.session->notice(),
                 std::optional<QString>(u"Tomi's profile has ended. A parent signs in again."_s));
        QCOMPARE(family.session->signInEmail(), std::optional<QString>(ngozi));
        QVERIFY(!family.guardianAlive());
    } else if (road == u"the program quits in the profile") {
        // The window has closed: the guardian's sign-in ends with the program, the child's
        // profile is what the next start finds.
        const QString childToken = family.api->token.value_or(QString());
        // Ending the program while in the profile ends the parked guardian's sign-in; the stored
        // child's token remains for the next start.
        finishApplication(*family.session);
        QVERIFY(!family.session->hasParked());
        QVERIFY(!family.guardianAlive());
        family.start();
        await(family.session->restore());
        QVERIFY(family.session->childProfile());
        QCOMPARE(family.api->token, std::optional<QString>(childToken));
        QVERIFY(!family.session->hasParked());
        // Nothing to end when nothing is parked: returns at once.
        finishApplication(*family.session);
        QVERIFY(family.session->childProfile());
    }
    // Every road ends with nothing parked on disk or in the store.
    family.settle();
    QVERIFY(family.parkedNowhere());
    QVERIFY(!platform.store->has(standin.origin(), u"parent_token"_s));
    // Clean up whatever the real keychain holds for this origin.
    await(SecureTokenStore::write(standin.origin(), u"token"_s, std::nullopt));
}

// Runs the test class's private slots in declaration order.
QTEST_MAIN(TestSession)
#include "tst_session.moc"
