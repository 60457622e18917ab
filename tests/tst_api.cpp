// The API client over real loopback HTTP: framing, headers, the error model row by row,
// multipart as the server sees it, the time and size limits, redirects, the token that a 401
// answers, TLS, path segments and the JSON reading helpers.
#include "api.h"
#include "fake_server.h"
#include "settings.h"
#include "testkit.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvid;
using namespace Qt::StringLiterals;
using korvid::test::await;
using korvid::test::FakeServer;

namespace {

// Awaits the task and returns the ApiException it throws. A task that succeeds yields a marker
// with code "none" and status -1, so the caller's comparisons fail instead of the test aborting.
// Other exception types pass through.
ApiException failureOf(QCoro::Task<QJsonValue> &&task)
{
    try {
        await(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return ApiException(QStringLiteral("none"), {}, -1);
}

} // namespace

// Each private slot is one Qt Test case, run in declaration order. Each *_data slot supplies the
// rows its namesake runs once per row.
class TestApi : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void uriMergesQuery();
    void headersAndBodies();
    void failureTable_data();
    void failureTable();
    void offlineWhenNothingListens();
    void unauthorizedReaction();
    void multipartAsTheServerSeesIt();
    void downloadDropsPrefixOnce();
    void stalledAnswerRunsIntoTheLimit();
    void selfSignedTlsIsOffline();
    void redirects();
    void fieldMessagesKeepTheServiceOrder();
    void lateUnauthorizedForAnOldToken();
    void oversizedAnswersAreCutOff_data();
    void oversizedAnswersAreCutOff();
    void fastSenderStaysBounded_data();
    void fastSenderStaysBounded();
    void transfersMayTakeLongWhileTheyMove();
    void downloadIntoADevice_data();
    void downloadIntoADevice();
    void pathSegments_data();
    void pathSegments();
    void deviceName();
    void readingHelpers_data();
    void readingHelpers();
    void asListRules();
    void numbersReadAsSent_data();
    void numbersReadAsSent();
};

void TestApi::uriMergesQuery()
{
    Api api(QStringLiteral("https://example.test"));
    // A parameter given separately replaces one of the same name in the path and goes after the
    // rest. Here page=2 is dropped, q=x stays first, and page=3 follows.
    QCOMPARE(api.uri(QStringLiteral("/admin/users?page=2&q=x"),
                     {{QStringLiteral("page"), QStringLiteral("3")}}),
             QUrl(QStringLiteral("https://example.test/api/v1/admin/users?q=x&page=3")));
    // With no extra parameters, the path's own query is kept as written.
    const QUrl untouched = api.uri(QStringLiteral("/admin/users?page=2"), {});
    QCOMPARE(untouched.toString(),
             QStringLiteral("https://example.test/api/v1/admin/users?page=2"));
    // A value cannot add parameters of its own.
    const QUrl hostile = api.uri(QStringLiteral("/admin/users"),
                                 {{QStringLiteral("q"), QStringLiteral("a&page=9#x")}});
    // Full decoding must give one item whose value still holds &, = and #. Pasted raw, the value
    // would split into q=a and page=9, and #x would become a fragment.
    QUrlQuery q(hostile);
    QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("a&page=9#x"));
    QVERIFY(hostile.fragment().isEmpty());
}

void TestApi::headersAndBodies()
{
    FakeServer server;
    // Each route answers through FakeServer::data with a body given as text. The four requests are
    // then checked in the order they were recorded.
    server.http().Get("/api/v1/me",
                      [](const auto &, auto &res) { FakeServer::data(res, R"({"id":7})"); });
    server.http().Post("/api/v1/auth/logout",
                       [](const auto &, auto &res) { FakeServer::data(res, "true"); });
    server.http().Post("/api/v1/auth/login",
                       [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    Api api(server.origin());

    // The value given to FakeServer::data comes back from get(); asMap reads this one as an object
    // with id 7.
    QCOMPARE(asMap(await(api.get(QStringLiteral("/me")))).value(QStringLiteral("id")).toInt(), 7);
    // The token is set only after the first request, so request 0 must carry no Authorization
    // header and requests 1 to 3 carry the bearer token.
    api.token = QStringLiteral("tok-1");
    // A post with no body still sends Content-Type application/json and the body {}, as the checks
    // on seen[1] show.
    QCOMPARE(await(api.post(QStringLiteral("/auth/logout"))), QJsonValue(true));
    await(api.post(QStringLiteral("/auth/login"),
                   QJsonObject{{QStringLiteral("email"), QStringLiteral("é@x")}}));
    // A form as JSON keeps its order and escapes its texts.
    await(api.post(QStringLiteral("/auth/login"),
                   FormFields{{QStringLiteral("z"), QStringLiteral("a\"b\n")},
                              {QStringLiteral("a"), QStringLiteral("é")}}));

    const auto seen = server.requests();
    QCOMPARE(seen.size(), 4);
    QCOMPARE(QByteArray::fromStdString(seen[3].body),
             QByteArray("{\"z\":\"a\\\"b\\n\",\"a\":\"é\"}"));
    QCOMPARE(seen[0].header("Accept"), std::string("application/json"));
    QCOMPARE(seen[0].header("X-KORVID-App"), std::string("windows/2.1.0"));
    // headers.count is used because header() alone cannot tell an absent header from an empty one.
    QVERIFY(!seen[0].headers.count("Authorization"));
    QCOMPARE(seen[1].header("Authorization"), std::string("Bearer tok-1"));
    QCOMPARE(seen[1].header("Content-Type"), std::string("application/json"));
    QCOMPARE(seen[1].body, std::string("{}"));
    // The body is parsed back rather than compared as bytes, so only the round trip of the
    // non-ASCII email is fixed.
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(seen[2].body))
                 .object()
                 .value(QStringLiteral("email"))
                 .toString(),
             QStringLiteral("é@x"));
}

void TestApi::failureTable_data()
{
    // Columns: the answer's status and body, then the code, message and email field message the
    // ApiException must carry. The email column is empty when no field messages are expected.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("emailField");

    const QString badResponse =
        QStringLiteral("KORVID sent an answer this app does not understand. Try again shortly.");
    const QString problem =
        QStringLiteral("KORVID is having a problem right now. Try again in a few minutes.");
    // A success status still fails when the body is not a readable JSON object. A list, no body,
    // invalid UTF-8 and HTML all give bad_response with the same text.
    QTest::newRow("200 list") << 200 << QByteArray("[1,2]") << "bad_response" << badResponse << "";
    QTest::newRow("204 empty") << 204 << QByteArray() << "bad_response" << badResponse << "";
    QTest::newRow("200 not utf-8")
        << 200 << QByteArray("{\"data\":\"\xff\xfe\"}") << "bad_response" << badResponse << "";
    QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << "bad_response" << badResponse
                              << "";
    // For error statuses the code comes from error.code, defaulting to "error", and the message
    // from error.message. The fields object fills e.fields.
    QTest::newRow("422 fields")
        << 422
        << QByteArray(R"({"error":{"message":"Check the form.","fields":{"email":"Taken."}}})")
        << "error"
        << "Check the form."
        << "Taken.";
    QTest::newRow("403 code") << 403
                              << QByteArray(R"({"error":{"code":"forbidden","message":"No."}})")
                              << "forbidden"
                              << "No."
                              << "";
    // Without error.message, the text falls back to a generic one carrying the status; 409 gives
    // "Something went wrong (409). Try again.". A code that is present is still used.
    QTest::newRow("409 no message")
        << 409 << QByteArray(R"({"error":{"code":"conflict"}})") << "conflict"
        << "Something went wrong (409). Try again."
        << "";
    QTest::newRow("404 html") << 404 << QByteArray("<html>nope</html>") << "error"
                              << "Something went wrong (404). Try again."
                              << "";
    // A top-level "message" outside an error object is ignored.
    QTest::newRow("400 no error object") << 400 << QByteArray(R"({"message":"x"})") << "error"
                                         << "Something went wrong (400). Try again."
                                         << "";
    // A 503 with an unreadable body gets the "having a problem" text. A 500 with a readable
    // message uses that message, and a 502 lacking one gets the generic status text.
    QTest::newRow("503 html") << 503 << QByteArray("<html>down</html>") << "error" << problem << "";
    QTest::newRow("500 readable") << 500
                                  << QByteArray(R"({"error":{"code":"boom","message":"Broken."}})")
                                  << "boom"
                                  << "Broken."
                                  << "";
    QTest::newRow("502 error without message")
        << 502 << QByteArray(R"({"error":{"code":"gw"}})") << "gw"
        << "Something went wrong (502). Try again."
        << "";
}

void TestApi::failureTable()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(QString, emailField);

    FakeServer server;
    // The lambda captures the row's values by reference. They outlive the server, which is
    // declared after them and destroyed first.
    server.http().Get("/api/v1/x", [&](const auto &, auto &res) {
        res.status = status;
        // An empty body row sends no content at all, as the 204 row needs.
        if (!body.isEmpty())
            res.set_content(body.toStdString(), "application/json");
    });
    Api api(server.origin());
    const ApiException e = failureOf(api.get(QStringLiteral("/x")));
    QCOMPARE(e.code, code);
    QCOMPARE(e.message, message);
    QCOMPARE(e.status, status);
    QCOMPARE(e.fields.value(QStringLiteral("email")), emailField);
    // fields must hold exactly the email entry when one is expected, and nothing otherwise.
    QCOMPARE(e.fields.size(), emailField.isEmpty() ? 0 : 1);
}

void TestApi::offlineWhenNothingListens()
{
    int port = 0;
    {
        // Destroying the server right after binding leaves a local port with no listener, so the
        // connection attempt is refused.
        FakeServer gone;
        port = gone.port();
    }
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const ApiException e = failureOf(api.get(QStringLiteral("/me")));
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(
        e.message,
        QStringLiteral("Could not reach KORVID. Check your internet connection and try again."));
    // Status 0 marks a failure without any HTTP answer.
    QCOMPARE(e.status, 0);
    QVERIFY(e.fields.isEmpty());
}

void TestApi::unauthorizedReaction()
{
    FakeServer server;
    server.http().Get("/api/v1/me", [](const auto &, auto &res) {
        FakeServer::error(res, 401, QStringLiteral("unauthenticated"), QStringLiteral("Sign in."));
    });
    Api api(server.origin());
    int runs = 0;
    // The client runs onUnauthorized on a 401; counting the runs shows when it fires.
    api.onUnauthorized = [&] { ++runs; };

    // Without a token a 401 is only an error, and the callback does not run.
    ApiException e = failureOf(api.get(QStringLiteral("/me")));
    QCOMPARE(e.status, 401);
    QCOMPARE(runs, 0); // no token held

    api.token = QStringLiteral("t");
    // With a token held, the same 401 fires the callback once and still throws with the server's
    // message.
    e = failureOf(api.get(QStringLiteral("/me")));
    QCOMPARE(e.status, 401);
    QCOMPARE(e.message, QStringLiteral("Sign in."));
    QCOMPARE(runs, 1);
}

void TestApi::multipartAsTheServerSeesIt()
{
    FakeServer server;
    server.http().Post("/api/v1/submit",
                       [](const auto &, auto &res) { FakeServer::data(res, R"({"ok":true})"); });
    Api api(server.origin());
    api.token = QStringLiteral("t");
    // Eight bytes, including a NUL, 0xff, CRLF and a boundary-like "--x". The explicit length
    // keeps the NUL from ending the literal.
    const QByteArray binary("\x00\x01\xff\r\n--x", 8);
    // httplib records every multipart part, text fields included, in req.files keyed by part name.
    // All uploads share the field name work[].
    const QJsonValue answer =
        await(api.postFiles(QStringLiteral("/submit"),
                            {{QStringLiteral("body"), QStringLiteral("My answer ✓")},
                             {QStringLiteral("remove_file[0]"), QStringLiteral("12")}},
                            QStringLiteral("work[]"),
                            {UploadFile{QStringLiteral("a.pdf"), QByteArray("%PDF-1.4")},
                             UploadFile{QStringLiteral("evil\"\r\nX-Injected: 1.bin"), binary}}));
    QVERIFY(b(asMap(answer), QLatin1StringView("ok")));

    const auto seen = server.requests();
    QCOMPARE(seen.size(), 1);
    const auto &req = seen[0];
    // rfind(..., 0) == 0 is a starts-with test; the boundary value itself is not checked.
    QVERIFY(req.header("Content-Type").rfind("multipart/form-data; boundary=", 0) == 0);
    QCOMPARE(req.header("Authorization"), std::string("Bearer t"));
    QCOMPARE(req.header("X-KORVID-App"), std::string("windows/2.1.0"));
    QCOMPARE(req.files.find("body")->second.content, std::string("My answer ✓"));
    QCOMPARE(req.files.find("remove_file[0]")->second.content, std::string("12"));
    QCOMPARE(req.files.count("work[]"), size_t(2));
    // Parts with the same name keep the order they were sent in, so the first work[] entry is
    // a.pdf.
    auto it = req.files.find("work[]");
    QCOMPARE(it->second.filename, std::string("a.pdf"));
    // Uploads are expected to carry the generic octet-stream type whatever their file name
    // suggests.
    QCOMPARE(it->second.content_type, std::string("application/octet-stream"));
    QCOMPARE(it->second.content, std::string("%PDF-1.4"));
    ++it;
    QCOMPARE(QByteArray::fromStdString(it->second.content), binary);
    // The hostile name stayed inside its own header value.
    QVERIFY(it->second.filename.find('\n') == std::string::npos);
    QVERIFY(it->second.filename.find("X-Injected") != std::string::npos);
    // No part named X-Injected appeared, so the CRLF in the file name did not open a new header or
    // part.
    QCOMPARE(req.files.count("X-Injected"), size_t(0));
}

void TestApi::downloadDropsPrefixOnce()
{
    FakeServer server;
    server.http().Get("/api/v1/files/1", [](const auto &, auto &res) {
        res.set_content(std::string("\x00raw", 4), "application/pdf");
    });
    server.http().Get("/api/v1/files/2", [](const auto &, auto &res) {
        FakeServer::error(res, 403, QStringLiteral("forbidden"), QStringLiteral("Not yours."));
    });
    Api api(server.origin());
    // download() takes the path with or without the /api/v1 prefix. It returns the raw bytes,
    // leading NUL included, not a parsed payload.
    QCOMPARE(await(api.download(QStringLiteral("/api/v1/files/1"))), QByteArray("\x00raw", 4));
    QCOMPARE(await(api.download(QStringLiteral("/files/1"))), QByteArray("\x00raw", 4));
    // A download's error answer is read like any other: status 403 and the service's message.
    try {
        await(api.download(QStringLiteral("/api/v1/files/2")));
        QFAIL("expected a failure");
    } catch (const ApiException &e) {
        QCOMPARE(e.status, 403);
        QCOMPARE(e.message, QStringLiteral("Not yours."));
    }
    // Every recorded path starts with /api/v1/files/. A doubled prefix would start with
    // /api/v1/api/v1/ and fail this check.
    for (const auto &seen : server.requests())
        QVERIFY(seen.path.rfind("/api/v1/files/", 0) == 0);
}

void TestApi::stalledAnswerRunsIntoTheLimit()
{
    FakeServer server;
    server.http().Get("/api/v1/slow", [](const auto &, auto &res) {
        // Headers go out, then the body stalls.
        res.set_chunked_content_provider(
            "application/json", [](size_t offset, httplib::DataSink &sink) {
                // The first call sends the start of a body at once. The next call holds the
                // connection for 1.5 s before ending it.
                if (offset == 0) {
                    sink.write("{\"data\":", 8);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sink.done();
                return true;
            });
    });
    // A 300 ms limit against a 1.5 s stall: the request must fail well before the stall ends.
    Api api(server.origin(), std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    const ApiException e = failureOf(api.get(QStringLiteral("/slow")));
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.status, 0);
    // Finishing under 1400 ms shows the limit ended the wait, not the stall's end at about 1500
    // ms. The limit counts from the start, not from the last byte received.
    QVERIFY2(timer.elapsed() < 1400, "the limit covers the whole exchange");
}

void TestApi::selfSignedTlsIsOffline()
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    const int rc = QProcess::execute(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
         QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    QCOMPARE(rc, 0);
    httplib::SSLServer tls(cert.toLocal8Bit().constData(), key.toLocal8Bit().constData());
    QVERIFY(tls.is_valid());
    tls.Get("/api/v1/me", [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    // Binds to any free port first, listens on a thread, and spins until the server runs, so the
    // request cannot race the listener.
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Api api(QStringLiteral("https://127.0.0.1:%1").arg(port));
    const ApiException e = failureOf(api.get(QStringLiteral("/me")));
    // Stopping and joining before the checks means a failing QCOMPARE, which returns early, never
    // leaves a joinable thread behind.
    tls.stop();
    thread.join();
    // A certificate that is not trusted counts as not reaching the service at all: offline, status
    // 0.
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.status, 0);
}

void TestApi::redirects()
{
    FakeServer server;
    FakeServer other;
    const std::string elsewhere = other.origin().toStdString();
    server.http().Post("/api/v1/auth/login", [&](const auto &, auto &res) {
        // A POST redirected with 307 to another origin.
        res.set_redirect(elsewhere + "/api/v1/auth/login", 307);
    });
    // A redirect that carries an envelope is still no success.
    server.http().Post("/api/v1/moved", [](const auto &, auto &res) {
        res.status = 302;
        res.set_header("Location", "/api/v1/here");
        res.set_content(R"({"data":{"ok":true}})", "application/json");
    });
    server.http().Get("/api/v1/go", [&](const auto &, auto &res) {
        res.set_redirect(elsewhere + "/api/v1/me", 302);
    });
    server.http().Get("/api/v1/old",
                      [](const auto &, auto &res) { res.set_redirect("/api/v1/new", 301); });
    server.http().Get("/api/v1/new",
                      [](const auto &, auto &res) { FakeServer::data(res, R"({"at":"new"})"); });
    other.http().Post("/api/v1/auth/login",
                      [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    other.http().Get("/api/v1/me", [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    Api api(server.origin());
    api.token = QStringLiteral("secret");

    // POST redirects are not followed: 307 and 302 both end as generic errors carrying their
    // status.
    ApiException e = failureOf(api.post(QStringLiteral("/auth/login")));
    QCOMPARE(e.code, QStringLiteral("error"));
    QCOMPARE(e.status, 307);
    QCOMPARE(e.message, QStringLiteral("Something went wrong (307). Try again."));
    e = failureOf(api.post(QStringLiteral("/moved")));
    QCOMPARE(e.status, 302);
    QCOMPARE(e.message, QStringLiteral("Something went wrong (302). Try again."));
    // A GET follows a redirect within the service only; one to elsewhere is a failure.
    e = failureOf(api.get(QStringLiteral("/go")));
    // A cross-origin GET redirect surfaces as offline with status 0, not as an HTTP error.
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.status, 0);
    // A 301 on the same origin is followed, and the answer of /api/v1/new comes back.
    QCOMPARE(asMap(await(api.get(QStringLiteral("/old")))).value(QStringLiteral("at")),
             QJsonValue(QStringLiteral("new")));
    QCOMPARE(other.count(), 0); // the token never went to another origin
}

void TestApi::fieldMessagesKeepTheServiceOrder()
{
    FakeServer server;
    server.http().Post("/api/v1/form", [](const auto &, auto &res) {
        // The fields object lists zeta before alpha, and zeta and mid share one message.
        FakeServer::json(res, 422,
                         R"({"error":{"message":"Check.","fields":)"
                         R"({"zeta":"Z first","alpha":"A second","mid":"Z first"}}})");
    });
    Api api(server.origin());
    const ApiException e = failureOf(api.post(QStringLiteral("/form")));
    // fields() keeps the answer's order, not alphabetical order.
    QCOMPARE(e.fields.fields(),
             (QStringList{QStringLiteral("zeta"), QStringLiteral("alpha"), QStringLiteral("mid")}));
    QCOMPARE(e.fields.value(QStringLiteral("alpha")), QStringLiteral("A second"));
    // distinctMessages drops the repeated "Z first" and keeps first appearances in order, giving
    // two texts for three fields.
    QCOMPARE(e.fields.distinctMessages(),
             (QStringList{QStringLiteral("Z first"), QStringLiteral("A second")}));
}

void TestApi::lateUnauthorizedForAnOldToken()
{
    FakeServer server;
    server.http().Get("/api/v1/me", [&](const auto &req, auto &res) {
        // While the gate is closed, pass() holds the handler. This lets the test swap the token
        // while the request is in flight.
        server.gate.pass();
        // Only the old token is refused; any other token gets an empty success.
        if (req.get_header_value("Authorization") == "Bearer old")
            FakeServer::error(res, 401, QStringLiteral("unauthenticated"), QStringLiteral("No."));
        else
            FakeServer::data(res, "{}");
    });
    Api api(server.origin());
    int runs = 0;
    api.onUnauthorized = [&] { ++runs; };

    // Sent with the old token; by the time the 401 arrives another token is in use.
    api.token = QStringLiteral("old");
    server.gate.close();
    auto late = api.get(QStringLiteral("/me"));
    // Waiting until the handler is held ensures the request left with the old token before the
    // change.
    QVERIFY(server.gate.waitUntilHeld(1));
    api.token = QStringLiteral("new");
    server.gate.open();
    QCOMPARE(failureOf(std::move(late)).status, 401);
    // The 401 still reaches the caller. The callback stays quiet because the token it answers is
    // no longer the one held.
    QCOMPARE(runs, 0);

    // Signed out meanwhile: no token at all now.
    api.token = QStringLiteral("old");
    server.gate.close();
    auto afterSignOut = api.get(QStringLiteral("/me"));
    QVERIFY(server.gate.waitUntilHeld(1));
    // reset() shows token is an optional. With no token at all, the late 401 is ignored in the
    // same way.
    api.token.reset();
    server.gate.open();
    QCOMPARE(failureOf(std::move(afterSignOut)).status, 401);
    QCOMPARE(runs, 0);

    // The token still in use: the reaction runs.
    api.token = QStringLiteral("old");
    // The gate stays open and nothing changes in between, so this 401 fires the callback, for the
    // first and only time in this test.
    QCOMPARE(failureOf(api.get(QStringLiteral("/me"))).status, 401);
    QCOMPARE(runs, 1);
}

void TestApi::oversizedAnswersAreCutOff_data()
{
    QTest::addColumn<bool>("announced"); // with a Content-Length, else streamed in chunks
    QTest::addColumn<bool>("download");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("accepted");
    // JSON answers: limit 4 KiB; downloads: limit 16 KiB.
    QTest::newRow("json at the limit, announced") << true << false << 4096 << true;
    QTest::newRow("json past the limit, announced") << true << false << 4097 << false;
    QTest::newRow("json past the limit, streamed") << false << false << 4097 << false;
    // -1 means endless, so only the size limit can stop the answer.
    QTest::newRow("endless json stream") << false << false << -1 << false;
    // Downloads have their own, larger limit, so 8 KiB passes where a JSON answer would fail.
    QTest::newRow("download above the json limit") << true << true << 8192 << true;
    QTest::newRow("download at its limit, streamed") << false << true << 16384 << true;
    QTest::newRow("download past its limit, announced") << true << true << 16385 << false;
    QTest::newRow("endless download") << false << true << -1 << false;
}

void TestApi::oversizedAnswersAreCutOff()
{
    QFETCH(bool, announced);
    QFETCH(bool, download);
    QFETCH(int, bytes);
    QFETCH(bool, accepted);

    // A JSON object of exactly `bytes` bytes: {"data":"xxxx…"}
    auto body = [](int size) {
        // 11 is the length of the wrapper {"data":""}, so body(4096) holds 4085 x's and is exactly
        // 4096 bytes.
        return "{\"data\":\"" + std::string(size_t(size - 11), 'x') + "\"}";
    };
    FakeServer server;
    server.http().Get("/api/v1/big", [&](const auto &, auto &res) {
        if (announced) {
            res.set_content(body(bytes), "application/json");
            return;
        }
        // Chunks of 1 KiB without a length; an endless one runs until the client hangs up.
        auto sent = std::make_shared<int>(0);
        const std::string whole = bytes < 0 ? std::string() : body(bytes);
        res.set_chunked_content_provider("application/json", [=](size_t, httplib::DataSink &sink) {
            if (bytes < 0) {
                const std::string chunk(1024, ' ');
                // write() returns false once the client has closed the connection, and that return
                // ends the endless stream.
                return sink.write(chunk.data(), chunk.size());
            }
            const int left = int(whole.size()) - *sent;
            if (left <= 0) {
                sink.done();
                return true;
            }
            // For example, 4097 bytes go out as four 1024-byte chunks and one of 1.
            const int n = std::min(left, 1024);
            const bool ok = sink.write(whole.data() + *sent, size_t(n));
            *sent += n;
            return ok;
        });
    });
    // The time limit is far away: only the size can end an endless answer in time.
    Api api(server.origin(), std::chrono::seconds(120));
    // Lowers the limits to 4096 bytes for JSON and 16384 for downloads, so each row stays small.
    api.setSizeLimits(4096, 16384);
    try {
        if (download)
            QCOMPARE(await(api.download(QStringLiteral("/big"))).size(), bytes);
        else
            await(api.get(QStringLiteral("/big")));
        // Reached only when nothing was thrown, so a row marked not accepted fails here.
        QVERIFY2(accepted, "an answer past the limit was taken");
    } catch (const ApiException &e) {
        // An unexpected failure reports its own message.
        QVERIFY2(!accepted, qPrintable(e.message));
        QCOMPARE(e.code, QStringLiteral("too_large"));
        QCOMPARE(e.message, download ? QStringLiteral("This file is too large to download.")
                                     : QStringLiteral("KORVID sent an answer that is too large "
                                                      "for this app. Try again shortly."));
    }
}

namespace {

// One request through api_probe, a process of its own: the error code (or "ok") and the
// process's peak resident memory in bytes (-1 when it grew past the probe's cap).
struct ProbeRun {
    // "ok", the error code the probe reported, or "hung" when it did not finish in time.
    QString code;
    // The byte count the probe reported next to its code.
    qint64 bytes = 0;
    // Stays -1 when no peak line is read or the line does not parse.
    qint64 peak = -1;
};

// Runs the program whose path the environment gives, with origin, path, mode and a fourth
// argument. It then reads the code from the first word after its "code=" prefix, the byte count
// from the second word after a six-character label, and the peak from a "peak=" line.
ProbeRun probe(const QString &origin, const QString &path, bool download)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A small quarantine keeps the address sanitizer from holding freed memory back.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               QStringLiteral("detect_leaks=0:quarantine_size_mb=8"));
    process.setProcessEnvironment(env);
    // The probe's stderr goes straight to the test's own, so its diagnostics appear in the log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(qEnvironmentVariable("KORVID_API_PROBE"),
                  {origin, path, download ? QStringLiteral("download") : QStringLiteral("json"),
                   QStringLiteral("1536")});
    ProbeRun run;
    // Waits without blocking the server's own threads.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.code = QStringLiteral("hung");
        return run;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("code=")) {
            const QList<QByteArray> parts = line.split(' ');
            run.code = QString::fromUtf8(parts.value(0).mid(5));
            run.bytes = parts.value(1).mid(6).toLongLong();
        } else if (line.startsWith("peak=")) {
            bool ok = false;
            const qint64 peak = line.mid(5).toLongLong(&ok);
            run.peak = ok ? peak : -1;
        }
    }
    return run;
}

} // namespace

void TestApi::fastSenderStaysBounded_data()
{
    QTest::addColumn<bool>("download");
    QTest::addColumn<qint64>("bytes"); // -1: endless
    QTest::addColumn<QString>("code");
    QTest::addColumn<qint64>("growthMiB"); // the most the process may grow over a tiny answer
    // replyLimitBytes in whole MiB. The endless JSON row may grow by that plus 24 MiB.
    const qint64 reply = settings::replyLimitBytes() / (1024 * 1024);
    // A JSON answer is held whole until it is read, so it may take its limit and some slack.
    QTest::newRow("endless json") << false << qint64(-1) << u"too_large"_s << reply + 24;
    // A file goes to disk as it arrives: memory stays small whatever its size.
    QTest::newRow("endless download") << true << qint64(-1) << u"too_large"_s << qint64(16);
    // One byte under the download limit must arrive whole, with code ok.
    QTest::newRow("large download within its limit")
        << true << settings::downloadLimitBytes() - 1 << u"ok"_s << qint64(16);
}

void TestApi::fastSenderStaysBounded()
{
    QFETCH(bool, download);
    QFETCH(qint64, bytes);
    QFETCH(QString, code);
    QFETCH(qint64, growthMiB);

    // Chunked, without a length, as fast as the loopback takes it: 256 KiB pieces written
    // back to back until the client hangs up (or `bytes` are sent).
    FakeServer server;
    server.http().Get("/api/v1/tiny", [](const auto &, auto &res) {
        // A tiny answer gives the baseline peak against which the flood's growth is measured.
        res.set_content("{\"data\":\"x\"}", "application/octet-stream");
    });
    server.http().Get("/api/v1/flood", [bytes](const auto &, auto &res) {
        auto sent = std::make_shared<qint64>(0);
        res.set_chunked_content_provider(
            "application/octet-stream", [bytes, sent](size_t, httplib::DataSink &sink) {
                // Built once and shared by every call: 256 KiB starting with a JSON opening and
                // padded with x, never closed.
                static const std::string piece = [] {
                    std::string text = "{\"data\":\"";
                    text.resize(256 * 1024, 'x');
                    return text;
                }();
                // A bounded row stops exactly at `bytes`, so its final write carries only the
                // remainder left after the whole pieces.
                if (bytes >= 0 && *sent >= bytes) {
                    sink.done();
                    return true;
                }
                const qint64 n = bytes < 0 ? qint64(piece.size())
                                           : std::min<qint64>(piece.size(), bytes - *sent);
                *sent += n;
                return sink.write(piece.data(), size_t(n));
            });
    });

    // Each probe is a fresh process, so each peak covers one request only.
    const ProbeRun base = probe(server.origin(), QStringLiteral("/tiny"), download);
    QCOMPARE(base.code, u"ok"_s);
    QVERIFY(base.peak > 0);
    const ProbeRun flood = probe(server.origin(), QStringLiteral("/flood"), download);
    QCOMPARE(flood.code, code);
    // Only a successful run is checked for its exact byte count.
    if (code == u"ok")
        QCOMPARE(flood.bytes, bytes);
    QVERIFY2(flood.peak > 0, "the process grew past the probe's cap");
    // Growth is in whole MiB, and integer division drops any part of a MiB.
    const qint64 growth = (flood.peak - base.peak) / (1024 * 1024);
    qInfo("%s: peak %lld MiB, %lld MiB over a tiny answer", QTest::currentDataTag(),
          static_cast<long long>(flood.peak / (1024 * 1024)), static_cast<long long>(growth));
    QVERIFY2(growth <= growthMiB,
             qPrintable(u"grew by %1 MiB, at most %2 allowed"_s.arg(growth).arg(growthMiB)));
}

void TestApi::transfersMayTakeLongWhileTheyMove()
{
    // An answer that trickles in for about a second, a piece every 100 ms (not a compressible
    // type: the server would gather a compressed answer and send it at the end).
    FakeServer server;
    auto trickle = [](const auto &, auto &res) {
        res.set_chunked_content_provider(
            "application/octet-stream", [](size_t offset, httplib::DataSink &sink) {
                // offset counts the bytes already sent: 8 after the opening, then one space per
                // call every 100 ms. At offset 18, after ten spaces, "1}" ends the body.
                if (offset == 0)
                    return sink.write("{\"data\":", 8);
                if (offset >= 18) {
                    sink.write("1}", 2);
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return sink.write(" ", 1);
            });
    };
    // The same provider serves GET and POST, so the upload's answer is the trickled envelope whose
    // data is 1.
    server.http().Get("/api/v1/trickle", trickle);
    server.http().Post("/api/v1/trickle", trickle);
    // A 400 ms limit against about one second of trickle.
    Api api(server.origin(), std::chrono::milliseconds(400));

    // An ordinary request must be whole within the limit.
    QCOMPARE(failureOf(api.get(QStringLiteral("/trickle"))).code, QStringLiteral("offline"));
    // A download and an upload only need to keep moving.
    try {
        // A download's answer is the raw bytes, spaces and all, not the parsed data.
        QCOMPARE(await(api.download(QStringLiteral("/trickle"))),
                 QByteArray("{\"data\":          1}"));
    } catch (const ApiException &e) {
        QFAIL(qPrintable(e.code + u' ' + e.message));
    }
    // A 64 KiB upload whose answer also trickles for about a second is still accepted, and the
    // envelope's data 1 comes back.
    const QJsonValue answer =
        await(api.postFiles(QStringLiteral("/trickle"), {}, QStringLiteral("work[]"),
                            {UploadFile{QStringLiteral("a.txt"), QByteArray(64 * 1024, 'a')}}));
    QCOMPARE(answer.toInt(), 1);
}

void TestApi::downloadIntoADevice_data()
{
    QTest::addColumn<QString>("answer"); // whole, endless (a piece every 20 ms), error
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("cancelEarly"); // cancel once 4 KiB have arrived
    QTest::addColumn<int>("transferLimitMs");
    QTest::addColumn<QString>("code"); // "ok" when the whole file is written
    QTest::newRow("whole file") << u"whole"_s << true << false << 60000 << u"ok"_s;
    QTest::newRow("cancelled while it moves")
        << u"endless"_s << true << true << 60000 << u"cancelled"_s;
    QTest::newRow("moving past the overall limit")
        << u"endless"_s << true << false << 600 << u"transfer_too_long"_s;
    // The 404 JSON error gives code not_found and its message, and none of it reaches the file.
    QTest::newRow("error answer") << u"error"_s << true << false << 60000 << u"not_found"_s;
    // The file is opened read-only, so the first write fails and the download ends with
    // write_failed.
    QTest::newRow("device refuses to write")
        << u"whole"_s << false << false << 60000 << u"write_failed"_s;
}

void TestApi::downloadIntoADevice()
{
    QFETCH(QString, answer);
    QFETCH(bool, writable);
    QFETCH(bool, cancelEarly);
    QFETCH(int, transferLimitMs);
    QFETCH(QString, code);

    // 1 MiB of a pattern, sent in 1 KiB chunks.
    QByteArray whole;
    // Decimal numbers separated by spaces, cut to exactly 1 MiB, so a misplaced or missing chunk
    // changes the content.
    for (int n = 0; whole.size() < 1024 * 1024; ++n)
        whole += QByteArray::number(n) + ' ';
    whole.truncate(1024 * 1024);
    FakeServer server;
    server.http().Get("/api/v1/file", [&](const auto &, auto &res) {
        if (answer == u"error") {
            res.status = 404;
            res.set_content(R"({"error":{"code":"not_found","message":"No such file."}})",
                            "application/json");
            return;
        }
        res.set_chunked_content_provider(
            "application/octet-stream", [&](size_t offset, httplib::DataSink &sink) {
                if (answer == u"endless") {
                    // Endless: the first KiB again every 20 ms, until a write fails because the
                    // client hung up.
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return sink.write(whole.constData(), 1024);
                }
                if (offset >= size_t(whole.size())) {
                    sink.done();
                    return true;
                }
                return sink.write(whole.constData() + offset, 1024);
            });
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(u"part"_s);
    {
        QFile create(path);
        QVERIFY(create.open(QIODevice::WriteOnly));
    }
    QFile file(path);
    QVERIFY(file.open(writable ? QIODevice::WriteOnly : QIODevice::ReadOnly));

    Api api(server.origin());
    // 600 ms lets the endless answer run past the overall limit. 60 s is far beyond what the other
    // rows need.
    api.setTransferTimeLimit(std::chrono::milliseconds(transferLimitMs));
    TransferWatch watch;
    if (cancelEarly) {
        // Cancels from inside the progress signal once 4 KiB have arrived. The watch is the
        // connection's context, so the connection goes when the watch does.
        connect(&watch, &TransferWatch::progressed, &watch, [&watch](qint64 done) {
            if (done >= 4096)
                watch.cancel();
        });
    }
    QString got = u"ok"_s;
    qint64 written = -1;
    try {
        // Downloading into a device returns the number of bytes written.
        written = await(api.download(u"/file"_s, file, &watch));
    } catch (const ApiException &e) {
        got = e.code;
        if (code == u"not_found")
            QCOMPARE(e.message, u"No such file."_s);
    }
    QCOMPARE(got, code);
    file.close();
    if (code == u"ok") {
        QCOMPARE(written, qint64(whole.size()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == whole);
        // On success, the watch's done count matches the full size.
        QCOMPARE(watch.done(), qint64(whole.size()));
    } else if (code == u"not_found") {
        QCOMPARE(QFileInfo(path).size(), 0); // an error's answer is not the file
    }
    // QTRY_COMPARE spins the event loop until this client has no request left running. A cancelled
    // or failed transfer must also finish winding down.
    QTRY_COMPARE(api.inFlight(), 0);
}

void TestApi::pathSegments_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("segment"); // "" when refused
    QTest::newRow("slug") << QStringLiteral("greenfield-high") << QStringLiteral("greenfield-high");
    // Characters that would split the path, start a query or fragment, or read as escapes are
    // percent-encoded.
    QTest::newRow("slash") << QStringLiteral("a/b") << QStringLiteral("a%2Fb");
    QTest::newRow("query and fragment") << QStringLiteral("x?y#z") << QStringLiteral("x%3Fy%23z");
    QTest::newRow("space and percent") << QStringLiteral("a b%") << QStringLiteral("a%20b%25");
    QTest::newRow("three dots") << QStringLiteral("...") << QStringLiteral("...");
    QTest::newRow("dot inside") << QStringLiteral(".hidden") << QStringLiteral(".hidden");
    // "." and ".." would be taken as path navigation, and an empty value leaves an empty segment,
    // so all three are refused.
    QTest::newRow("dot") << QStringLiteral(".") << QString();
    QTest::newRow("two dots") << QStringLiteral("..") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestApi::pathSegments()
{
    QFETCH(QString, value);
    QFETCH(QString, segment);
    // Refusal is an ApiException with code bad_response.
    if (segment.isEmpty()) {
        try {
            pathSegment(value);
            QFAIL("the segment was not refused");
        } catch (const ApiException &e) {
            QCOMPARE(e.code, QStringLiteral("bad_response"));
        }
        return;
    }
    QCOMPARE(pathSegment(value), segment);
    // On the wire it stays one segment of the path.
    FakeServer server;
    // The route is a pattern matching any segment. The raw target is compared, so the encoding is
    // checked as sent.
    server.http().Get(R"(/api/v1/schools/.*)",
                      [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    Api api(server.origin());
    await(api.get(QStringLiteral("/schools/") + pathSegment(value) + QStringLiteral("/x")));
    // For example, a/b must arrive as /api/v1/schools/a%2Fb/x.
    QCOMPARE(QString::fromStdString(server.requests().first().target),
             QStringLiteral("/api/v1/schools/") + segment + QStringLiteral("/x"));
}

void TestApi::deviceName()
{
    // A blank or null host name falls back to a fixed name; other names are trimmed of surrounding
    // white space.
    QCOMPARE(Api::deviceNameFrom(QStringLiteral("   ")), QStringLiteral("Windows PC"));
    QCOMPARE(Api::deviceNameFrom(QString()), QStringLiteral("Windows PC"));
    QCOMPARE(Api::deviceNameFrom(QStringLiteral(" study-pc \n")), QStringLiteral("study-pc"));
    // deviceName() reads the real machine, so only a non-empty result is checked.
    QVERIFY(!Api::deviceName().isEmpty());
}

void TestApi::readingHelpers_data()
{
    QTest::addColumn<QByteArray>("value"); // the JSON of member "k", or "missing"
    QTest::addColumn<QString>("s");
    QTest::addColumn<bool>("snPresent");
    QTest::addColumn<qint64>("i");
    QTest::addColumn<bool>("b");
    QTest::addColumn<bool>("objPresent");

    // The columns after value are the s() text, whether sn() gives a value, the i() number, the
    // b() truth, and whether obj() gives an object.
    QTest::newRow("integer 7") << QByteArray("7") << "7" << true << qint64(7) << false << false;
    // Text holding a number with spaces around it reads as 7 from i(), while s() keeps the spaces.
    QTest::newRow("text 7") << QByteArray("\" 7 \"") << " 7 " << true << qint64(7) << false
                            << false;
    // A whole number written as 7.0 is still 7 (the JSON reader keeps no trace of the ".0").
    QTest::newRow("real 7.0") << QByteArray("7.0") << "7" << true << qint64(7) << false << false;
    // A fractional number gives 0 from i() rather than a rounded value.
    QTest::newRow("real 2.5") << QByteArray("2.5") << "2.5" << true << qint64(0) << false << false;
    // null and a missing member both give an empty text and no value from sn().
    QTest::newRow("null") << QByteArray("null") << "" << false << qint64(0) << false << false;
    QTest::newRow("missing") << QByteArray("missing") << "" << false << qint64(0) << false << false;
    QTest::newRow("true") << QByteArray("true") << "true" << true << qint64(0) << true << false;
    // b() is true only for a JSON true; the text "true" and the number 1 both read as false.
    QTest::newRow("text true") << QByteArray("\"true\"") << "true" << true << qint64(0) << false
                               << false;
    QTest::newRow("number 1") << QByteArray("1") << "1" << true << qint64(1) << false << false;
    QTest::newRow("abc") << QByteArray("\"abc\"") << "abc" << true << qint64(0) << false << false;
    // s() of an object or list is its compact JSON text.
    QTest::newRow("object") << QByteArray("{\"a\":1}") << "{\"a\":1}" << true << qint64(0) << false
                            << true;
    QTest::newRow("list") << QByteArray("[1]") << "[1]" << true << qint64(0) << false << false;
    // Beyond 32-bit range but exactly representable as a double, so i() returns it whole.
    QTest::newRow("large id") << QByteArray("9007199254740") << "9007199254740" << true
                              << qint64(9007199254740) << false << false;
}

void TestApi::readingHelpers()
{
    QFETCH(QByteArray, value);
    const QLatin1StringView k("k");
    // The missing row uses an empty object; every other row wraps the value as member k.
    const Record rec =
        value == "missing" ? Record{} : QJsonDocument::fromJson("{\"k\":" + value + "}").object();
    QFETCH(QString, s);
    QFETCH(bool, snPresent);
    QFETCH(qint64, i);
    QFETCH(bool, b);
    QFETCH(bool, objPresent);
    QCOMPARE(korvid::s(rec, k), s);
    QCOMPARE(korvid::sn(rec, k).has_value(), snPresent);
    QCOMPARE(korvid::i(rec, k), i);
    QCOMPARE(korvid::b(rec, k), b);
    QCOMPARE(korvid::obj(rec, k).has_value(), objPresent);
}

void TestApi::asListRules()
{
    const auto doc =
        QJsonDocument::fromJson(R"({"l":[{"a":1},2,"x",{"a":2}],"n":3,"o":{}})").object();
    // list() keeps only the object items, so [{a:1},2,"x",{a:2}] gives two records, with a equal
    // to 1 and 2.
    const QList<Record> items = list(doc, QLatin1StringView("l"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(i(items[0], QLatin1StringView("a")), 1);
    QCOMPARE(i(items[1], QLatin1StringView("a")), 2);
    QVERIFY(list(doc, QLatin1StringView("missing")).isEmpty());
    // null reads as an empty list, as a missing member does
    QVERIFY(
        list(QJsonDocument::fromJson(R"({"l":null})").object(), QLatin1StringView("l")).isEmpty());
    // A member that is present but neither a list nor null throws JsonTypeError.
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, list(doc, QLatin1StringView("n")));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, list(doc, QLatin1StringView("o")));
    // The tolerant reader: the same items, and an empty list where list() throws.
    QCOMPARE(listOrEmpty(doc, QLatin1StringView("l")), items);
    QVERIFY(listOrEmpty(doc, QLatin1StringView("n")).isEmpty());
    QVERIFY(listOrEmpty(doc, QLatin1StringView("o")).isEmpty());
    QVERIFY(listOrEmpty(doc, QLatin1StringView("missing")).isEmpty());
    // Plain values of a list as texts, by the rule of s(); no list reads as none.
    QCOMPARE(textsOf(QJsonDocument::fromJson(R"([1,"b",true,null,2.5])").array()),
             (QStringList{QStringLiteral("1"), QStringLiteral("b"), QStringLiteral("true"),
                          QString(), QStringLiteral("2.5")}));
    // textsOf() of a value that is not a list is empty.
    QVERIFY(textsOf(doc.value(QStringLiteral("n"))).isEmpty());
    // asMap() of a value that is not an object gives an empty object.
    QVERIFY(asMap(QJsonValue(3)).isEmpty());
    QCOMPARE(asMap(doc.value(QStringLiteral("o"))), QJsonObject());
}

void TestApi::numbersReadAsSent_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("text");
    // Values with no exact binary form, such as 0.1, must still read back as the short text that
    // was sent.
    QTest::newRow("7.3") << QByteArray("7.3") << QStringLiteral("7.3");
    QTest::newRow("91.4") << QByteArray("91.4") << QStringLiteral("91.4");
    QTest::newRow("66.7") << QByteArray("66.7") << QStringLiteral("66.7");
    QTest::newRow("0.1") << QByteArray("0.1") << QStringLiteral("0.1");
    QTest::newRow("-2.25") << QByteArray("-2.25") << QStringLiteral("-2.25");
    // A whole real drops its ".0", as in readingHelpers.
    QTest::newRow("whole real") << QByteArray("12.0") << QStringLiteral("12");
    QTest::newRow("integer") << QByteArray("1234567") << QStringLiteral("1234567");
}

void TestApi::numbersReadAsSent()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, text);
    const Record rec = QJsonDocument::fromJson("{\"k\":" + json + "}").object();
    QCOMPARE(s(rec, QLatin1StringView("k")), text);
}

QTEST_MAIN(TestApi)
#include "tst_api.moc"
