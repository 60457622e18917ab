// The API client over real loopback HTTP: framing, headers, the error model row by row,
// multipart as the server sees it, the time limit, TLS and the JSON reading helpers.
#include "api.h"
#include "fake_server.h"
#include "testkit.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakeServer;

namespace {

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
    void postDoesNotFollowRedirects();
    void deviceName();
    void readingHelpers_data();
    void readingHelpers();
    void asListRules();
};

void TestApi::uriMergesQuery()
{
    Api api(QStringLiteral("https://example.test"));
    QCOMPARE(api.uri(QStringLiteral("/admin/users?page=2&q=x"),
                     {{QStringLiteral("page"), QStringLiteral("3")}}),
             QUrl(QStringLiteral("https://example.test/api/v1/admin/users?q=x&page=3")));
    const QUrl untouched = api.uri(QStringLiteral("/admin/users?page=2"), {});
    QCOMPARE(untouched.toString(),
             QStringLiteral("https://example.test/api/v1/admin/users?page=2"));
    // A value cannot add parameters of its own.
    const QUrl hostile = api.uri(QStringLiteral("/admin/users"),
                                 {{QStringLiteral("q"), QStringLiteral("a&page=9#x")}});
    QUrlQuery q(hostile);
    QCOMPARE(q.queryItems(QUrl::FullyDecoded).size(), 1);
    QCOMPARE(q.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded),
             QStringLiteral("a&page=9#x"));
    QVERIFY(hostile.fragment().isEmpty());
}

void TestApi::headersAndBodies()
{
    FakeServer server;
    server.http().Get("/api/v1/me",
                      [](const auto &, auto &res) { FakeServer::data(res, R"({"id":7})"); });
    server.http().Post("/api/v1/auth/logout",
                       [](const auto &, auto &res) { FakeServer::data(res, "true"); });
    server.http().Post("/api/v1/auth/login",
                       [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    Api api(server.origin());

    QCOMPARE(asMap(await(api.get(QStringLiteral("/me")))).value(QStringLiteral("id")).toInt(), 7);
    api.token = QStringLiteral("tok-1");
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
    QVERIFY(!seen[0].headers.count("Authorization"));
    QCOMPARE(seen[1].header("Authorization"), std::string("Bearer tok-1"));
    QCOMPARE(seen[1].header("Content-Type"), std::string("application/json"));
    QCOMPARE(seen[1].body, std::string("{}"));
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(seen[2].body))
                 .object()
                 .value(QStringLiteral("email"))
                 .toString(),
             QStringLiteral("é@x"));
}

void TestApi::failureTable_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("emailField");

    const QString badResponse = messages::badResponse;
    const QString problem = messages::serverProblem;
    QTest::newRow("200 list") << 200 << QByteArray("[1,2]") << "bad_response" << badResponse << "";
    QTest::newRow("204 empty") << 204 << QByteArray() << "bad_response" << badResponse << "";
    QTest::newRow("200 not utf-8")
        << 200 << QByteArray("{\"data\":\"\xff\xfe\"}") << "bad_response" << badResponse << "";
    QTest::newRow("200 html") << 200 << QByteArray("<html></html>") << "bad_response" << badResponse
                              << "";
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
    QTest::newRow("409 no message")
        << 409 << QByteArray(R"({"error":{"code":"conflict"}})") << "conflict"
        << "Something went wrong (409). Try again."
        << "";
    QTest::newRow("404 html") << 404 << QByteArray("<html>nope</html>") << "error"
                              << "Something went wrong (404). Try again."
                              << "";
    QTest::newRow("400 no error object") << 400 << QByteArray(R"({"message":"x"})") << "error"
                                         << "Something went wrong (400). Try again."
                                         << "";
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
    server.http().Get("/api/v1/x", [&](const auto &, auto &res) {
        res.status = status;
        if (!body.isEmpty())
            res.set_content(body.toStdString(), "application/json");
    });
    Api api(server.origin());
    const ApiException e = failureOf(api.get(QStringLiteral("/x")));
    QCOMPARE(e.code, code);
    QCOMPARE(e.message, message);
    QCOMPARE(e.status, status);
    QCOMPARE(e.fields.value(QStringLiteral("email")), emailField);
    QCOMPARE(e.fields.size(), emailField.isEmpty() ? 0 : 1);
}

void TestApi::offlineWhenNothingListens()
{
    int port = 0;
    {
        FakeServer gone;
        port = gone.port();
    }
    Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const ApiException e = failureOf(api.get(QStringLiteral("/me")));
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.message, messages::offline);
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
    api.onUnauthorized = [&] { ++runs; };

    ApiException e = failureOf(api.get(QStringLiteral("/me")));
    QCOMPARE(e.status, 401);
    QCOMPARE(runs, 0); // no token held

    api.token = QStringLiteral("t");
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
    const QByteArray binary("\x00\x01\xff\r\n--x", 8);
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
    QVERIFY(req.header("Content-Type").rfind("multipart/form-data; boundary=", 0) == 0);
    QCOMPARE(req.header("Authorization"), std::string("Bearer t"));
    QCOMPARE(req.header("X-KORVID-App"), std::string("windows/2.1.0"));
    QCOMPARE(req.files.find("body")->second.content, std::string("My answer ✓"));
    QCOMPARE(req.files.find("remove_file[0]")->second.content, std::string("12"));
    QCOMPARE(req.files.count("work[]"), size_t(2));
    auto it = req.files.find("work[]");
    QCOMPARE(it->second.filename, std::string("a.pdf"));
    QCOMPARE(it->second.content_type, std::string("application/octet-stream"));
    QCOMPARE(it->second.content, std::string("%PDF-1.4"));
    ++it;
    QCOMPARE(QByteArray::fromStdString(it->second.content), binary);
    // The hostile name stayed inside its own header value.
    QVERIFY(it->second.filename.find('\n') == std::string::npos);
    QVERIFY(it->second.filename.find("X-Injected") != std::string::npos);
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
    QCOMPARE(await(api.download(QStringLiteral("/api/v1/files/1"))), QByteArray("\x00raw", 4));
    QCOMPARE(await(api.download(QStringLiteral("/files/1"))), QByteArray("\x00raw", 4));
    try {
        await(api.download(QStringLiteral("/api/v1/files/2")));
        QFAIL("expected a failure");
    } catch (const ApiException &e) {
        QCOMPARE(e.status, 403);
        QCOMPARE(e.message, QStringLiteral("Not yours."));
    }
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
                if (offset == 0) {
                    sink.write("{\"data\":", 8);
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sink.done();
                return true;
            });
    });
    Api api(server.origin(), std::chrono::milliseconds(300));
    QElapsedTimer timer;
    timer.start();
    const ApiException e = failureOf(api.get(QStringLiteral("/slow")));
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.status, 0);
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
    const int port = tls.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { tls.listen_after_bind(); });
    while (!tls.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    Api api(QStringLiteral("https://127.0.0.1:%1").arg(port));
    const ApiException e = failureOf(api.get(QStringLiteral("/me")));
    tls.stop();
    thread.join();
    QCOMPARE(e.code, QStringLiteral("offline"));
    QCOMPARE(e.status, 0);
}

void TestApi::postDoesNotFollowRedirects()
{
    FakeServer server;
    FakeServer other;
    server.http().Post("/api/v1/auth/login", [&](const auto &, auto &res) {
        res.set_redirect((other.origin() + QStringLiteral("/api/v1/auth/login")).toStdString(),
                         307);
    });
    server.http().Get("/api/v1/go", [&](const auto &, auto &res) {
        res.set_redirect((other.origin() + QStringLiteral("/api/v1/me")).toStdString(), 302);
    });
    other.http().Post("/api/v1/auth/login",
                      [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    other.http().Get("/api/v1/me", [](const auto &, auto &res) { FakeServer::data(res, "{}"); });
    Api api(server.origin());
    api.token = QStringLiteral("secret");
    QCOMPARE(failureOf(api.post(QStringLiteral("/auth/login"))).code,
             QStringLiteral("bad_response"));
    QVERIFY(failureOf(api.get(QStringLiteral("/go"))).code != QStringLiteral("none"));
    QCOMPARE(other.count(), 0); // the token never went to another origin
}

void TestApi::deviceName()
{
    QCOMPARE(Api::deviceNameFrom(QStringLiteral("   ")), QStringLiteral("Windows PC"));
    QCOMPARE(Api::deviceNameFrom(QString()), QStringLiteral("Windows PC"));
    QCOMPARE(Api::deviceNameFrom(QStringLiteral(" study-pc \n")), QStringLiteral("study-pc"));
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

    QTest::newRow("integer 7") << QByteArray("7") << "7" << true << qint64(7) << false << false;
    QTest::newRow("text 7") << QByteArray("\" 7 \"") << " 7 " << true << qint64(7) << false
                            << false;
    // A whole number written as 7.0 is still 7 (the JSON reader keeps no trace of the ".0").
    QTest::newRow("real 7.0") << QByteArray("7.0") << "7" << true << qint64(7) << false << false;
    QTest::newRow("real 2.5") << QByteArray("2.5") << "2.5" << true << qint64(0) << false << false;
    QTest::newRow("null") << QByteArray("null") << "" << false << qint64(0) << false << false;
    QTest::newRow("missing") << QByteArray("missing") << "" << false << qint64(0) << false << false;
    QTest::newRow("true") << QByteArray("true") << "true" << true << qint64(0) << true << false;
    QTest::newRow("text true") << QByteArray("\"true\"") << "true" << true << qint64(0) << false
                               << false;
    QTest::newRow("number 1") << QByteArray("1") << "1" << true << qint64(1) << false << false;
    QTest::newRow("abc") << QByteArray("\"abc\"") << "abc" << true << qint64(0) << false << false;
    QTest::newRow("object") << QByteArray("{\"a\":1}") << "{\"a\":1}" << true << qint64(0) << false
                            << true;
    QTest::newRow("list") << QByteArray("[1]") << "[1]" << true << qint64(0) << false << false;
    QTest::newRow("large id") << QByteArray("9007199254740") << "9007199254740" << true
                              << qint64(9007199254740) << false << false;
}

void TestApi::readingHelpers()
{
    QFETCH(QByteArray, value);
    const QLatin1StringView k("k");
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
    const QList<Record> items = list(doc, QLatin1StringView("l"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(i(items[0], QLatin1StringView("a")), 1);
    QCOMPARE(i(items[1], QLatin1StringView("a")), 2);
    QVERIFY(list(doc, QLatin1StringView("missing")).isEmpty());
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, list(doc, QLatin1StringView("n")));
    QVERIFY_THROWS_EXCEPTION(JsonTypeError, list(doc, QLatin1StringView("o")));
    QVERIFY(asMap(QJsonValue(3)).isEmpty());
    QCOMPARE(asMap(doc.value(QStringLiteral("o"))), QJsonObject());
}

QTEST_MAIN(TestApi)
#include "tst_api.moc"
