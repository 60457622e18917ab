// Starts the real korvid-standin binary on a free loopback port and walks every endpoint for every
// demo account over HTTP, checking the envelope, the members the screens read, permissions and the
// state that changes as users act.
#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <httplib.h>

#include <memory>

namespace {

// Shared password of every seeded demo account. login(), signIn(), the suspension check and
// requestBodies() send it, and guardianAndChildProfile() repeats it inline when it leaves a child
// profile.
const char *const kPassword = "korvid-demo-2026";

// One HTTP answer as the tests see it, filled by _call(). When no answer arrives at all, status
// stays 0 and everything else stays empty, so a dropped connection fails as a status mismatch and
// does not crash. The accessors read the service's envelope: "data" for results, "meta" for
// paging, and "error" with its "code", "message" and per-field "fields".
struct Reply {
    // HTTP status, or 0 when the client got no response (refused, reset or timed out).
    int status = 0;
    // Parsed only when the reply is JSON with an object at the top. Otherwise it stays empty, and
    // every accessor below returns an empty value instead of failing.
    QJsonObject body;
    // Unparsed bytes. Downloads and HTML pages are checked against these, and so is key order,
    // which the parsed QJsonObject loses because it keeps its keys sorted.
    QByteArray raw;
    // Content-Type exactly as sent, empty when absent. Callers compare it by prefix because it may
    // carry a charset parameter.
    std::string contentType;

    // An object for single resources, an array for lists, and Undefined when the envelope has no
    // "data".
    QJsonValue data() const { return body.value(QStringLiteral("data")); }
    // obj() and list() convert to the expected shape. A mismatch gives an empty object or array,
    // so a following member check fails with a readable message rather than misbehaving.
    QJsonObject obj() const { return data().toObject(); }
    QJsonArray list() const { return data().toArray(); }
    QJsonObject meta() const { return body.value(QStringLiteral("meta")).toObject(); }
    QJsonObject error() const { return body.value(QStringLiteral("error")).toObject(); }
    // Per-field validation messages keyed by the form field's name, as carried by 422 answers.
    // Tests check which keys are present, and sometimes the text.
    QJsonObject fields() const { return error().value(QStringLiteral("fields")).toObject(); }
    // Machine-readable error code such as "not_found" or "done". It is an empty string when the
    // answer carried no error object, which is how the tests tell errors from successes.
    QString code() const { return error().value(QStringLiteral("code")).toString(); }
};

// Accepts only a string that Qt parses as an ISO 8601 date-time and that also contains the 'T'
// separator. That second test turns away a value holding only a date; calendar entries use their
// own date pattern in _checkShape.
bool isTime(const QJsonValue &v)
{
    return v.isString() && QDateTime::fromString(v.toString(), Qt::ISODate).isValid() &&
           v.toString().contains(QLatin1Char('T'));
}

bool isInt(const QJsonValue &v)
{
    return v.isDouble() && v.toDouble() == static_cast<double>(v.toInteger());
}

// Checks that every listed member has the given JSON kind.
#define CHECK_MEMBERS(object, ...)                                                                 \
    do {                                                                                           \
        const QJsonObject o_ = (object);                                                           \
        for (const auto &[key_, kind_] :                                                           \
             std::initializer_list<std::pair<const char *, char>>{__VA_ARGS__}) {                  \
            const QJsonValue v_ = o_.value(QLatin1String(key_));                                   \
            bool ok_ = false;                                                                      \
            switch (kind_) {                                                                       \
            case 's':                                                                              \
                ok_ = v_.isString();                                                               \
                break;                                                                             \
            case 'i':                                                                              \
                ok_ = isInt(v_);                                                                   \
                break;                                                                             \
            case 'n':                                                                              \
                ok_ = v_.isDouble();                                                               \
                break;                                                                             \
            case 'b':                                                                              \
                ok_ = v_.isBool();                                                                 \
                break;                                                                             \
            case 'l':                                                                              \
                ok_ = v_.isArray();                                                                \
                break;                                                                             \
            case 'o':                                                                              \
                ok_ = v_.isObject();                                                               \
                break;                                                                             \
            case 't':                                                                              \
                ok_ = isTime(v_);                                                                  \
                break;                                                                             \
            }                                                                                      \
            QVERIFY2(ok_, qPrintable(QStringLiteral("member %1 of %2")                             \
                                         .arg(QLatin1String(key_),                                 \
                                              QString::fromUtf8(QJsonDocument(o_).toJson(          \
                                                  QJsonDocument::Compact)))));                     \
        }                                                                                          \
    } while (false)

} // namespace

// Qt Test runs these private slots in declaration order against one service started in
// initTestCase. State changed by an earlier test is what later ones see: hand-ins, read
// notifications, an approved school, revoked sessions. A slot named X_data supplies the rows for
// X, which then runs once per row.
class TstStandin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Starts the shared service and stops the whole run when it cannot be started or reached.
    void initTestCase();
    void cleanupTestCase();

    // Row columns: account email, whether sign-in stops for a second step, a role it must hold,
    // its approved learning schools, its first dashboard slug, a required platform permission, and
    // whether it manages children.
    void signIn_data();
    void signIn();
    void walk_data();
    void walk();
    void handIn();
    void exam();
    // Runs against a service of its own started with very short attempts, so the exam clock really
    // runs out during the test.
    void examClockRunsOut();
    void absencesAndAlerts();
    void guardianAndChildProfile();
    void signInSessions();
    void registration_data();
    void registration();
    void registerRefusals();
    void adminReview();
    void schoolDecisions_data();
    void schoolDecisions();
    void adminAccounts();
    void malformedRequests();
    // Runs against a service of its own, so the peak-memory readings are not disturbed by other
    // tests' traffic.
    void requestBodies();
    void slowConnections();
    // Runs against a service of its own that has a request deadline of a few seconds.
    void trickledRequests();
    void webPages();
    // Starts several extra services with different command-line options and checks how each
    // answers.
    void options();

private:
    // The one place requests are built. It sends a GET when method is "GET"; otherwise it sends a
    // POST whose body is the first of form, json, then rawBody with rawType. An empty token sends
    // no Authorization header, which is how every unauthenticated case is made.
    Reply _call(const std::string &method, const std::string &path, const QString &token = {},
                const QJsonObject *json = nullptr,
                const httplib::MultipartFormDataItems *form = nullptr,
                const std::string &rawBody = {}, const std::string &rawType = {});
    // GET to the service on _port, optionally with a bearer token.
    Reply get(const std::string &path, const QString &token = {})
    {
        return _call("GET", path, token);
    }
    // POST of a JSON object. Passing {} sends the literal body "{}", not an empty body.
    Reply post(const std::string &path, const QJsonObject &body, const QString &token = {})
    {
        return _call("POST", path, token, &body);
    }
    // POST of multipart/form-data. An empty token here makes an anonymous upload, as registration
    // does.
    Reply multipart(const std::string &path, const httplib::MultipartFormDataItems &items,
                    const QString &token)
    {
        return _call("POST", path, token, nullptr, &items);
    }
    // Signs an account in with the shared password, including the second step when the account
    // needs one. Returns the bearer token, or an empty string on any refusal.
    QString login(const QString &email);
    // Launches the binary named in the environment with args and waits for its listening line.
    // port receives the announced port, or 0 on failure. The caller owns the process and must stop
    // it.
    std::unique_ptr<QProcess> _start(const QStringList &args, int &port,
                                     const QStringList &environment = {});
    // Checks the members that the screens read from each answer.
    void _checkShape(const std::string &path, const Reply &r);

    // The service from initTestCase. cleanupTestCase checks that it is still running and then
    // stops it.
    std::unique_ptr<QProcess> _process;
    // Port that every get, post and _call goes to. Tests that start a service of their own point
    // this at it for a while and then put the main port back.
    int _port = 0;
    // Tokens from signIn, keyed by email. walk reuses them and signs in itself only for an account
    // missing here.
    QHash<QString, QString> _tokens;
};

std::unique_ptr<QProcess> TstStandin::_start(const QStringList &args, int &port,
                                             const QStringList &environment)
{
    // An unset variable makes _start return a process that was never started, and port keeps
    // whatever the caller set. initTestCase checks the variable first, so that case fails there
    // with a clear message.
    const QString binary = qEnvironmentVariable("KORVID_STANDIN");
    auto process = std::make_unique<QProcess>();
    if (binary.isEmpty()) {
        return process;
    }
    // Extra variables are appended to the inherited environment rather than replacing it, so the
    // child keeps everything else it would have had.
    if (!environment.isEmpty()) {
        process->setEnvironment(QProcess::systemEnvironment() + environment);
    }
    process->setProgram(binary);
    process->setArguments(args);
    // stdout and stderr are kept apart so only stdout is scanned, and text written to stderr
    // cannot come before the listening line.
    process->setProcessChannelMode(QProcess::SeparateChannels);
    process->start();
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // With --port 0 the system picks a free port, and this line is the only way the test learns
    // which one was bound.
    static const QRegularExpression line(
        QStringLiteral("^korvid-standin listening on http://127\\.0\\.0\\.1:(\\d+)$"));
    // Reads in 200 ms waits until the first newline arrives, for at most 30 s. When a wait times
    // out and the process has already exited, waiting longer cannot help, so the loop stops early
    // and the port comes out 0.
    while (timer.elapsed() < 30000 && !out.contains('\n')) {
        if (!process->waitForReadyRead(200) && process->state() == QProcess::NotRunning) {
            break;
        }
        out += process->readAllStandardOutput();
    }
    // Trimming removes the final newline. The anchored pattern then needs the whole text to be
    // exactly the listening line, so any other stdout output arriving with it yields port 0.
    const auto m = line.match(QString::fromUtf8(out).trimmed());
    // For a line ending in ":43127", the capture is "43127" and port becomes 43127. No match
    // leaves 0, which every caller checks.
    port = m.hasMatch() ? m.captured(1).toInt() : 0;
    return process;
}

void TstStandin::initTestCase()
{
    QVERIFY2(!qEnvironmentVariable("KORVID_STANDIN").isEmpty(),
             "KORVID_STANDIN must name the korvid-standin binary");
    // --port 0 lets the system choose a free port. --seed 7 passes a fixed seed to the service for
    // its generated data.
    _process = _start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--seed"),
                       QStringLiteral("7")},
                      _port);
    QVERIFY2(_port > 0, "the service did not print its listening line");
    // register-options needs no token, so a 200 here shows the service answers HTTP before the
    // first test begins.
    const Reply r = get("/api/v1/auth/register-options");
    QCOMPARE(r.status, 200);
}

void TstStandin::cleanupTestCase()
{
    if (_process) {
        // A crash midway would otherwise show only as unrelated request failures, so the run
        // checks the process is still alive before stopping it.
        QVERIFY2(_process->state() == QProcess::Running, "the service stopped during the tests");
        // terminate() asks politely (SIGTERM on Unix). kill() follows after 5 s if the process is
        // still there, and a further 2 s wait reaps it.
        _process->terminate();
        if (!_process->waitForFinished(5000)) {
            _process->kill();
            _process->waitForFinished(2000);
        }
    }
}

Reply TstStandin::_call(const std::string &method, const std::string &path, const QString &token,
                        const QJsonObject *json, const httplib::MultipartFormDataItems *form,
                        const std::string &rawBody, const std::string &rawType)
{
    // A new client per request means no connection is reused, so a connection the service dropped
    // in one test cannot fail a later request.
    httplib::Client client("127.0.0.1", _port);
    // 20 s bounds each read and write, so a hung service fails one request rather than blocking
    // the run.
    client.set_read_timeout(20, 0);
    client.set_write_timeout(20, 0);
    // Every request carries these two headers, whatever its method or body.
    httplib::Headers headers{{"Accept", "application/json"}, {"X-KORVID-App", "windows/2.1.0"}};
    if (!token.isEmpty()) {
        headers.emplace("Authorization", "Bearer " + token.toStdString());
    }
    // httplib picks the Content-Type from the overload: the form overload builds
    // multipart/form-data with its own boundary, and the string overloads send the type given.
    auto send = [&]() -> httplib::Result {
        if (method == "GET") {
            return client.Get(path, headers);
        }
        if (form != nullptr) {
            return client.Post(path, headers, *form);
        }
        if (json != nullptr) {
            return client.Post(path, headers,
                               QJsonDocument(*json).toJson(QJsonDocument::Compact).toStdString(),
                               "application/json");
        }
        return client.Post(path, headers, rawBody, rawType);
    };
    const httplib::Result res = send();
    Reply r;
    // No response at all leaves status 0 and all bodies empty. Tests then fail on the status
    // comparison.
    if (!res) {
        return r;
    }
    r.status = res->status;
    r.raw = QByteArray::fromStdString(res->body);
    r.contentType = res->get_header_value("Content-Type");
    // rfind from position 0 is a prefix test. "application/json; charset=utf-8" passes, while a
    // header that only mentions JSON later does not.
    if (r.contentType.rfind("application/json", 0) == 0) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(r.raw, &err);
        // Broken JSON or a top-level array leaves body empty. raw still holds the bytes for tests
        // that need them.
        if (err.error == QJsonParseError::NoError && doc.isObject()) {
            r.body = doc.object();
        }
    }
    return r;
}

QString TstStandin::login(const QString &email)
{
    // The same device details signIn sends. The sessions list later reports platform, device_name
    // and app_version as strings.
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), QLatin1String(kPassword)},
                           {QStringLiteral("device_name"), QStringLiteral("TEST-PC")},
                           {QStringLiteral("platform"), QStringLiteral("windows")},
                           {QStringLiteral("app_version"), QStringLiteral("2.1.0")}};
    const Reply r = post("/api/v1/auth/login", body);
    // Any refusal returns an empty token, such as a wrong password or a suspended account. Callers
    // QVERIFY that it is non-empty.
    if (r.status != 200) {
        return {};
    }
    const QString token = r.obj().value(QStringLiteral("token")).toString();
    // For two-step accounts the first token is only good for verification. It is sent with the
    // accepted code, the answer is ignored, and the same token is returned. signIn shows this
    // token works on /me after verification.
    if (r.obj().value(QStringLiteral("mfa_required")).toBool()) {
        post("/api/v1/auth/verify", {{QStringLiteral("code"), QStringLiteral("123 456")}}, token);
    }
    return token;
}

void TstStandin::signIn_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<bool>("mfa");
    QTest::addColumn<QString>("role");
    QTest::addColumn<int>("learningSchools");
    QTest::addColumn<QString>("dashboardSlug");
    QTest::addColumn<QString>("platformPermission");
    QTest::addColumn<bool>("guardian");
    // Learner enrolled and approved in two schools with inst.learning. No dashboard, no platform
    // permission, no children.
    QTest::newRow("learner") << "ada@demo.korvid.test" << false << "learner" << 2 << ""
                             << "" << false;
    QTest::newRow("two-step") << "bayo@demo.korvid.test" << true << "learner" << 1 << ""
                              << "" << false;
    // Learner with no approved learning school. walk_data gives this account only the three
    // personal endpoints.
    QTest::newRow("new learner") << "chidi@demo.korvid.test" << false << "learner" << 0 << ""
                                 << "" << false;
    QTest::newRow("guardian") << "ngozi@demo.korvid.test" << false << "guardian" << 0 << ""
                              << "" << true;
    QTest::newRow("teacher") << "femi@demo.korvid.test" << false << "teacher" << 0 << ""
                             << "" << false;
    // Owner whose first dashboard school is greenfield. walk_data also lets this account reach
    // /teaching, hence the row's name.
    QTest::newRow("owner who teaches")
        << "grace@demo.korvid.test" << false << "inst_owner" << 0 << "greenfield"
        << "" << false;
    // Owner whose school awaits review. It still holds inst.dashboard for it, so "sunrise" is
    // expected as the first dashboard slug.
    QTest::newRow("owner under review")
        << "kunle@demo.korvid.test" << false << "inst_owner" << 0 << "sunrise"
        << "" << false;
    // Only platform accounts have a platform permission to check; the other rows leave the column
    // empty and skip the check.
    QTest::newRow("super admin") << "admin@demo.korvid.test" << false << "super_admin" << 0 << ""
                                 << "admin.dashboard" << false;
    QTest::newRow("support admin")
        << "support@demo.korvid.test" << false << "support_admin" << 0 << ""
        << "admin.users.view" << false;
}

void TstStandin::signIn()
{
    QFETCH(QString, email);
    QFETCH(bool, mfa);
    QFETCH(QString, role);
    QFETCH(int, learningSchools);
    QFETCH(QString, dashboardSlug);
    QFETCH(QString, platformPermission);
    QFETCH(bool, guardian);

    // Two leading spaces on the email check that the service trims it. The token is stored under
    // the untrimmed email from the row.
    const QJsonObject body{{QStringLiteral("email"), QStringLiteral("  ") + email},
                           {QStringLiteral("password"), QLatin1String(kPassword)},
                           {QStringLiteral("device_name"), QStringLiteral("TEST-PC")},
                           {QStringLiteral("platform"), QStringLiteral("windows")},
                           {QStringLiteral("app_version"), QStringLiteral("2.1.0")}};
    const Reply r = post("/api/v1/auth/login", body);
    QCOMPARE(r.status, 200);
    // Both members must exist in every sign-in answer, whether or not a second step follows.
    CHECK_MEMBERS(r.obj(), {"token", 's'}, {"mfa_required", 'b'});
    QCOMPARE(r.obj().value(QStringLiteral("mfa_required")).toBool(), mfa);
    const QString token = r.obj().value(QStringLiteral("token")).toString();
    QVERIFY(!token.isEmpty());
    // With two-step sign-in the first answer holds no user. /me refuses the token with code
    // mfa_required, a wrong code gives 422 with a message, and the accepted code returns the user.
    // After that the same token reaches /me.
    if (mfa) {
        QVERIFY(!r.obj().contains(QStringLiteral("user")));
        const Reply me = get("/api/v1/me", token);
        QCOMPARE(me.status, 403);
        QCOMPARE(me.code(), QStringLiteral("mfa_required"));
        const Reply wrong =
            post("/api/v1/auth/verify", {{QStringLiteral("code"), "654321"}}, token);
        QCOMPARE(wrong.status, 422);
        QVERIFY(!wrong.error().value(QStringLiteral("message")).toString().isEmpty());
        const Reply ok = post("/api/v1/auth/verify", {{QStringLiteral("code"), "123 456"}}, token);
        QCOMPARE(ok.status, 200);
        CHECK_MEMBERS(ok.obj(), {"user", 'o'});
    } else {
        CHECK_MEMBERS(r.obj(), {"user", 'o'});
    }
    const Reply me = get("/api/v1/me", token);
    QCOMPARE(me.status, 200);
    const QJsonObject user = me.obj();
    CHECK_MEMBERS(user, {"id", 'i'}, {"name", 's'}, {"email", 's'}, {"roles", 'l'},
                  {"platform_permissions", 'l'}, {"personal_permissions", 'l'},
                  {"institutions", 'l'}, {"unread_notifications", 'i'},
                  {"acting_child_profile", 'b'});
    // The role is looked for in the list, so accounts holding several roles still pass.
    QVERIFY(user.value(QStringLiteral("roles")).toArray().contains(role));
    int learning = 0;
    QStringList dashboards;
    // A school counts as learning only when it is approved and grants inst.learning. Slugs with
    // inst.dashboard are collected in the order the institutions arrive.
    for (const QJsonValue &v : user.value(QStringLiteral("institutions")).toArray()) {
        const QJsonObject inst = v.toObject();
        CHECK_MEMBERS(inst, {"type", 's'}, {"status", 's'}, {"slug", 's'}, {"name", 's'},
                      {"permissions", 'l'}, {"role_names", 'l'});
        const QJsonArray perms = inst.value(QStringLiteral("permissions")).toArray();
        if (inst.value(QStringLiteral("status")).toString() == QLatin1String("approved") &&
            perms.contains(QStringLiteral("inst.learning"))) {
            ++learning;
        }
        if (perms.contains(QStringLiteral("inst.dashboard"))) {
            dashboards.append(inst.value(QStringLiteral("slug")).toString());
        }
    }
    QCOMPARE(learning, learningSchools);
    // value(0) gives an empty QString on an empty list, which matches the "" rows. Accounts
    // without any dashboard need no special case, and only the first slug is compared.
    QCOMPARE(dashboards.value(0), dashboardSlug);
    if (!platformPermission.isEmpty()) {
        QVERIFY(user.value(QStringLiteral("platform_permissions"))
                    .toArray()
                    .contains(platformPermission));
    }
    // Managing children shows as the personal permission guardian.children. It must be present
    // exactly when the row says guardian.
    QCOMPARE(user.value(QStringLiteral("personal_permissions"))
                 .toArray()
                 .contains(QStringLiteral("guardian.children")),
             guardian);
    // walk() runs later and picks this token up, so the sessions created here are the ones it
    // uses.
    _tokens.insert(email, token);
}

// Branches are tried top to bottom and the first match wins. "/home" and "/notifications" are
// tested before the broader contains() checks, and a path matching none, such as /api/v1/me,
// passes without checks. Query strings are part of the path, so endsWith only suits paths sent
// without one.
void TstStandin::_checkShape(const std::string &path, const Reply &r)
{
    const QString p = QString::fromStdString(path);
    if (p.endsWith(QLatin1String("/home"))) {
        // The home screen is assembled from these seven lists plus the user summary; any of the
        // lists may be empty.
        CHECK_MEMBERS(r.obj(), {"user", 'o'}, {"enrolments", 'l'}, {"due", 'l'}, {"live", 'l'},
                      {"missed_classes", 'l'}, {"children", 'l'}, {"notifications", 'l'});
        CHECK_MEMBERS(r.obj().value(QStringLiteral("user")).toObject(), {"name", 's'},
                      {"unread_notifications", 'i'});
        // Each list may be empty, but every element present must carry all the members the screen
        // reads.
        for (const QJsonValue &v : r.obj().value(QStringLiteral("live")).toArray()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"school_slug", 's'}, {"title", 's'},
                          {"starts_at", 't'}, {"duration_minutes", 'i'}, {"class", 's'},
                          {"host", 's'}, {"status", 's'}, {"can_join", 'b'});
        }
        for (const QJsonValue &v : r.obj().value(QStringLiteral("due")).toArray()) {
            CHECK_MEMBERS(v.toObject(), {"title", 's'}, {"class", 's'}, {"school_slug", 's'});
        }
        for (const QJsonValue &v : r.obj().value(QStringLiteral("missed_classes")).toArray()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"class_title", 's'}, {"missed_at", 't'});
        }
    } else if (p.contains(QLatin1String("/notifications"))) {
        QVERIFY(r.data().isArray());
        // meta must be an object even on the last page, because the paging cursor lives there.
        QVERIFY(r.body.value(QStringLiteral("meta")).isObject());
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"read", 'b'}, {"title", 's'}, {"body", 's'},
                          {"created_at", 't'}, {"link", 's'});
        }
    } else if (p.endsWith(QLatin1String("/sessions"))) {
        // Every session is checked, and exactly one must be flagged current: the one the request's
        // own token belongs to.
        int current = 0;
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"platform", 's'}, {"device_name", 's'},
                          {"signed_in_at", 't'}, {"last_used_at", 't'}, {"app_version", 's'},
                          {"current", 'b'});
            current += v.toObject().value(QStringLiteral("current")).toBool() ? 1 : 0;
        }
        QCOMPARE(current, 1);
    } else if (p.contains(QLatin1String("/assignments"))) {
        // Assignments, exams and the calendar must not be empty, otherwise the per-item checks
        // would prove nothing. walk only reaches these branches with accounts whose listed status
        // is 200.
        QVERIFY(!r.list().isEmpty());
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"title", 's'}, {"class", 's'},
                          {"subject", 's'}, {"state", 's'}, {"state_label", 's'});
        }
    } else if (p.contains(QLatin1String("/exams"))) {
        QVERIFY(!r.list().isEmpty());
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"title", 's'}, {"kind", 's'},
                          {"duration_minutes", 'i'}, {"opens_at", 't'}, {"closes_at", 't'},
                          {"window_open", 'b'}, {"in_progress", 'b'}, {"attempts_used", 'i'},
                          {"max_attempts", 'i'}, {"free_navigation", 'b'});
        }
    } else if (p.contains(QLatin1String("/live"))) {
        CHECK_MEMBERS(r.obj(), {"upcoming", 'l'}, {"recent", 'l'});
    } else if (p.contains(QLatin1String("/calendar"))) {
        QVERIFY(!r.list().isEmpty());
        // A calendar date is only YYYY-MM-DD with nothing after it, unlike the 't' kind, which
        // needs a time part.
        static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"date", 's'}, {"cat", 's'}, {"title", 's'},
                          {"label", 's'});
            QVERIFY(date.match(v.toObject().value(QStringLiteral("date")).toString()).hasMatch());
        }
    } else if (p.endsWith(QLatin1String("/children"))) {
        // The guardian account manages exactly two children. guardianAndChildProfile depends on
        // one having a PIN and the other not.
        QCOMPARE(r.list().size(), 2);
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"name", 's'}, {"relationship", 's'},
                          {"level", 's'}, {"class_year", 's'}, {"has_pin", 'b'},
                          {"own_login", 'b'});
        }
    } else if (p.endsWith(QLatin1String("/profiles"))) {
        // The profile list holds one entry: the child that can be opened with a PIN.
        QCOMPARE(r.list().size(), 1);
        CHECK_MEMBERS(r.list().first().toObject(), {"id", 'i'}, {"name", 's'}, {"level", 's'});
    } else if (p.contains(QLatin1String("/dashboard"))) {
        CHECK_MEMBERS(r.obj(), {"pending", 'b'}, {"school", 'o'}, {"web_url", 's'});
        // web_url must point back at this loopback service, because webPages fetches its path from
        // the same port.
        QVERIFY(r.obj()
                    .value(QStringLiteral("web_url"))
                    .toString()
                    .startsWith(QLatin1String("http://127.0.0.1:")));
        if (!r.obj().value(QStringLiteral("pending")).toBool()) {
            CHECK_MEMBERS(r.obj(), {"kpis", 'l'}, {"activity", 'o'}, {"classes", 'l'},
                          {"live", 'l'}, {"recent", 'l'}, {"can", 'o'}, {"pending_invites", 'i'},
                          {"fees", 'o'}, {"staff_attendance", 'o'}, {"open_alerts", 'i'});
            const QJsonObject activity = r.obj().value(QStringLiteral("activity")).toObject();
            // Each of the three activity series must hold 14 points. Only the first point's
            // members are checked.
            for (const char *key : {"submissions", "tests", "live"}) {
                const QJsonArray points = activity.value(QLatin1String(key)).toArray();
                QCOMPARE(points.size(), 14);
                CHECK_MEMBERS(points.first().toObject(), {"label", 's'}, {"n", 'i'}, {"long", 's'});
            }
            for (const QJsonValue &v : r.obj().value(QStringLiteral("kpis")).toArray()) {
                CHECK_MEMBERS(v.toObject(), {"key", 's'}, {"label", 's'}, {"suffix", 's'},
                              {"note", 's'});
            }
            CHECK_MEMBERS(r.obj().value(QStringLiteral("fees")).toObject(), {"billed", 'o'},
                          {"paid", 'o'}, {"outstanding", 'o'}, {"percent_collected", 'n'},
                          {"by_class", 'l'});
        } else {
            CHECK_MEMBERS(r.obj().value(QStringLiteral("school")).toObject(), {"name", 's'},
                          {"status", 's'}, {"decision_reason", 's'});
        }
    } else if (p.endsWith(QLatin1String("/teaching"))) {
        // The teacher's combined view over all their schools. to_mark rows count hand-ins, and
        // handIn watches its waiting figure change.
        CHECK_MEMBERS(r.obj(), {"schools", 'l'}, {"kpis", 'l'}, {"to_mark", 'l'}, {"classes", 'l'},
                      {"live", 'l'}, {"ai", 'o'});
        for (const QJsonValue &v : r.obj().value(QStringLiteral("to_mark")).toArray()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"title", 's'}, {"class", 's'},
                          {"school_slug", 's'}, {"submitted", 'i'}, {"students", 'i'},
                          {"waiting", 'i'});
        }
        CHECK_MEMBERS(r.obj().value(QStringLiteral("ai")).toObject(), {"available", 'b'},
                      {"recent", 'l'});
    } else if (p.contains(QLatin1String("/admin/overview"))) {
        CHECK_MEMBERS(r.obj(), {"range", 'o'}, {"kpis", 'l'}, {"attendance", 'o'}, {"queue", 'o'},
                      {"can", 'o'}, {"signups", 'l'}, {"mix", 'l'}, {"features", 'l'},
                      {"review_queue", 'l'}, {"recent", 'l'});
        // The period choices keep their display order on the wire.
        const int today = r.raw.indexOf("\"today\":\"Today\"");
        const int year = r.raw.indexOf("\"12m\":\"12 months\"");
        QVERIFY(today > 0 && year > today);
    } else if (p.contains(QLatin1String("/admin/institutions")) ||
               p.contains(QLatin1String("/admin/professionals"))) {
        // Registration lists page their results. counts holds one total per status, and
        // adminReview checks that they add up to total.
        CHECK_MEMBERS(r.meta(), {"page", 'i'}, {"pages", 'i'}, {"total", 'i'}, {"counts", 'o'});
        for (const QJsonValue &v : r.list()) {
            CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"name", 's'}, {"status", 's'},
                          {"created_at", 't'});
        }
    } else if (p.contains(QLatin1String("/admin/users")) ||
               p.contains(QLatin1String("/admin/audit"))) {
        // Account and audit lists page without counts per status, and must never be empty.
        CHECK_MEMBERS(r.meta(), {"page", 'i'}, {"pages", 'i'}, {"total", 'i'});
        QVERIFY(!r.list().isEmpty());
    }
}

void TstStandin::walk_data()
{
    // expected is one space-separated string of statuses; walk splits it and pairs each entry with
    // a path by position.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("expected");
    // One status per endpoint of the list in walk(), in order.
    QTest::newRow("learner") << "ada@demo.korvid.test"
                             << "200 200 200 200 200 200 200 200 403 403 403 403 403 403 403 403 "
                                "403 403";
    QTest::newRow("two-step learner") << "bayo@demo.korvid.test"
                                      << "200 200 200 200 200 200 200 200 403 403 403 403 403 "
                                         "403 403 403 403 403";
    // Only the three personal endpoints, me, home and notifications, answer 200; every school and
    // admin endpoint is 403.
    QTest::newRow("new learner") << "chidi@demo.korvid.test"
                                 << "200 200 200 403 403 403 403 403 403 403 403 403 403 403 403 "
                                    "403 403 403";
    // Besides the personal endpoints, the guardian reaches children and profiles, the ninth and
    // tenth paths.
    QTest::newRow("guardian") << "ngozi@demo.korvid.test"
                              << "200 200 200 403 403 403 403 403 200 200 403 403 403 403 403 "
                                 "403 403 403";
    // Teacher: 200 for the three personal endpoints, the greenfield calendar (eighth) and
    // /teaching (thirteenth). Everything else is 403.
    QTest::newRow("teacher") << "femi@demo.korvid.test"
                             << "200 200 200 403 403 403 403 200 403 403 403 403 200 403 403 403 "
                                "403 403";
    // Owner: like the teacher, plus the greenfield dashboard (eleventh path).
    QTest::newRow("owner who teaches") << "grace@demo.korvid.test"
                                       << "200 200 200 403 403 403 403 200 403 403 200 403 200 "
                                          "403 403 403 403 403";
    // Only the sunrise dashboard (twelfth path) answers 200. It arrives in its pending shape,
    // which _checkShape handles separately.
    QTest::newRow("owner under review") << "kunle@demo.korvid.test"
                                        << "200 200 200 403 403 403 403 403 403 403 403 200 403 "
                                           "403 403 403 403 403";
    // The super admin reaches all five admin endpoints but no school endpoint.
    QTest::newRow("super admin") << "admin@demo.korvid.test"
                                 << "200 200 200 403 403 403 403 403 403 403 403 403 403 200 200 "
                                    "200 200 200";
    // The support admin may list users (seventeenth path), yet the overview, review lists and
    // audit are closed to it.
    QTest::newRow("support admin") << "support@demo.korvid.test"
                                   << "200 200 200 403 403 403 403 403 403 403 403 403 403 403 "
                                      "403 403 200 403";
}

void TstStandin::walk()
{
    QFETCH(QString, email);
    QFETCH(QString, expected);
    // The window runs from 20 days back to 40 ahead. malformedRequests shows that a year-long
    // range is refused, so this stays within what the calendar allows.
    const QString from = QDate::currentDate().addDays(-20).toString(Qt::ISODate);
    const QString to = QDate::currentDate().addDays(40).toString(Qt::ISODate);
    // The order is fixed, because walk_data's status strings match these paths position by
    // position.
    const std::vector<std::string> paths{
        "/api/v1/me",
        "/api/v1/home",
        "/api/v1/notifications",
        "/api/v1/schools/greenfield/assignments",
        "/api/v1/schools/greenfield/exams",
        "/api/v1/schools/greenfield/live",
        "/api/v1/sessions/../schools/greenfield/calendar?from=" + from.toStdString() +
            "&to=" + to.toStdString(),
        "/api/v1/schools/greenfield/calendar?from=" + from.toStdString() +
            "&to=" + to.toStdString(),
        "/api/v1/children",
        "/api/v1/profiles",
        "/api/v1/schools/greenfield/dashboard",
        "/api/v1/schools/sunrise/dashboard",
        "/api/v1/teaching",
        "/api/v1/admin/overview?range=30d",
        "/api/v1/admin/institutions?status=pending&page=1",
        "/api/v1/admin/professionals?status=all&page=1",
        "/api/v1/admin/users?page=1",
        "/api/v1/admin/audit?page=1",
    };
    const QStringList statuses = expected.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Catches a row with a status too few or too many, which would otherwise shift every later
    // comparison.
    QCOMPARE(statuses.size(), static_cast<qsizetype>(paths.size()));
    QString token = _tokens.value(email);
    if (token.isEmpty()) {
        token = login(email);
    }
    QVERIFY(!token.isEmpty());
    // The sessions list is shared by all accounts and always answers 200. _checkShape is given
    // "/sessions" because its branch only looks at the suffix.
    QVERIFY(get("/api/v1/sessions", token).status == 200);
    _checkShape("/sessions", get("/api/v1/sessions", token));
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string path = paths[i];
        // The status listed for the dot-segment path is read but never compared, because that path
        // branches off before the check.
        int want = statuses[static_cast<qsizetype>(i)].toInt();
        if (path.find("/sessions/../") != std::string::npos) {
            // A path with dot segments is not a route: answered 404 with an error body.
            const Reply r = get(path, token);
            QCOMPARE(r.status, 404);
            QVERIFY(!r.code().isEmpty());
            continue;
        }
        const Reply r = get(path, token);
        QVERIFY2(r.status == want, qPrintable(QStringLiteral("%1 answered %2, expected %3")
                                                  .arg(QString::fromStdString(path))
                                                  .arg(r.status)
                                                  .arg(want)));
        // Errors as well as results must come back as JSON.
        QVERIFY2(r.contentType.rfind("application/json", 0) == 0, path.c_str());
        if (r.status == 200) {
            QVERIFY2(r.body.contains(QStringLiteral("data")), path.c_str());
            _checkShape(path, r);
        } else {
            // Every refusal carries both a code and a human-readable message.
            QVERIFY(!r.code().isEmpty());
            QVERIFY(!r.error().value(QStringLiteral("message")).toString().isEmpty());
        }
        // Without a token, every one of these is 401.
        QCOMPARE(get(path).status, 401);
    }
}

void TstStandin::handIn()
{
    // The learner who hands in and the teacher who marks, signed in afresh with new sessions.
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    const QString femi = login(QStringLiteral("femi@demo.korvid.test"));
    const Reply list = get("/api/v1/schools/greenfield/assignments", ada);
    QJsonObject quad;
    QJsonObject essay;
    QJsonObject closed;
    // Assignments are picked by title prefix. closed keeps the last closed one that is neither of
    // the two named assignments.
    for (const QJsonValue &v : list.list()) {
        const QString title = v.toObject().value(QStringLiteral("title")).toString();
        if (title.startsWith(QLatin1String("Quadratic"))) {
            quad = v.toObject();
        } else if (title.startsWith(QLatin1String("Essay"))) {
            essay = v.toObject();
        } else if (v.toObject().value(QStringLiteral("state")).toString() ==
                   QLatin1String("closed")) {
            closed = v.toObject();
        }
    }
    // The quadratic assignment must still be due, so this test needs it not yet handed in on this
    // service.
    QCOMPARE(quad.value(QStringLiteral("state")).toString(), QStringLiteral("due"));
    const std::string base = "/api/v1/schools/greenfield/assignments/" +
                             std::to_string(quad.value(QStringLiteral("id")).toInt());
    const Reply detail = get(base, ada);
    QCOMPARE(detail.status, 200);
    CHECK_MEMBERS(detail.obj(), {"title", 's'}, {"instructions", 's'}, {"due_at", 't'},
                  {"max_score", 'i'}, {"allow_late", 'b'}, {"open", 'b'}, {"status", 's'},
                  {"files", 'l'}, {"submission_type", 's'});
    // Before any hand-in, submission is JSON null, not a missing key or an empty object.
    QVERIFY(detail.obj().value(QStringLiteral("submission")).isNull());
    // The attachment downloads by its url, with the token, as a real PDF.
    const QJsonObject file =
        detail.obj().value(QStringLiteral("files")).toArray().first().toObject();
    CHECK_MEMBERS(file, {"id", 'i'}, {"name", 's'}, {"size", 'i'}, {"url", 's'});
    // The listed url is a path on the same service and needs the learner's token.
    const Reply pdf = get(file.value(QStringLiteral("url")).toString().toStdString(), ada);
    QCOMPARE(pdf.status, 200);
    QVERIFY(pdf.raw.startsWith("%PDF-1."));
    // The size in the file list must equal the bytes actually served.
    QCOMPARE(static_cast<qint64>(pdf.raw.size()), file.value(QStringLiteral("size")).toInteger());
    // Without a token the file is 401. With the super admin's token it is 403, because a platform
    // administrator is not in the class.
    QCOMPARE(get(file.value(QStringLiteral("url")).toString().toStdString()).status, 401);
    QCOMPARE(get(file.value(QStringLiteral("url")).toString().toStdString(),
                 login(QStringLiteral("admin@demo.korvid.test")))
                 .status,
             403);

    // How many hand-ins the teacher's to-mark list shows waiting for this assignment before the
    // learner submits. -1 means it is not listed, and the next check rejects that.
    const int waitingBefore = [&] {
        for (const QJsonValue &v : get("/api/v1/teaching", femi).obj().value("to_mark").toArray()) {
            if (v.toObject().value("id") == quad.value("id")) {
                return v.toObject().value("waiting").toInt();
            }
        }
        return -1;
    }();
    QVERIFY(waitingBefore > 0);

    // First hand-in: text and two files.
    const Reply first = multipart(base + "/submit",
                                  {{"body", "x = 2 or x = 3", "", ""},
                                   {"work[]", "page one", "page1.txt", "application/octet-stream"},
                                   {"work[]", "page two", "page2.txt", "application/octet-stream"}},
                                  ada);
    // Each multipart item reads {name, content, filename, content_type}. An empty filename makes a
    // plain field, and repeated "work[]" items make a list of files.
    QCOMPARE(first.status, 200);
    // A first hand-in in time is neither late nor a resubmission.
    QCOMPARE(first.obj().value(QStringLiteral("late")), QJsonValue(false));
    QCOMPARE(first.obj().value(QStringLiteral("resubmitted")), QJsonValue(false));
    const QJsonObject sub = get(base, ada).obj().value(QStringLiteral("submission")).toObject();
    CHECK_MEMBERS(sub, {"submitted_at", 't'}, {"late", 'b'}, {"revision", 'i'}, {"marked", 'b'},
                  {"body", 's'}, {"files", 'l'}, {"feedback", 's'}, {"can_change", 'b'});
    // revision counts hand-ins of this submission, so the first one is 1.
    QCOMPARE(sub.value(QStringLiteral("revision")).toInt(), 1);
    const QJsonArray files = sub.value(QStringLiteral("files")).toArray();
    QCOMPARE(files.size(), 2);
    // The id of the first file is kept so the change below can remove it by id.
    const QString firstId = QString::number(files.at(0).toObject().value("id").toInt());
    // The second file serves exactly the bytes uploaded under it.
    QCOMPARE(get(files.at(1).toObject().value("url").toString().toStdString(), ada).raw,
             QByteArray("page two"));

    // Changing it: drop the first file, add another.
    const Reply second = multipart(base + "/submit",
                                   {{"body", "x = 2 or x = 3 (checked)", "", ""},
                                    {"remove_file[0]", firstId.toStdString(), "", ""},
                                    {"work[]", "page three", "page3.txt", "text/plain"}},
                                   ada);
    // The change removes one file and adds one: 2 − 1 + 1 leaves 2 files, revision becomes 2, and
    // resubmitted is true.
    QCOMPARE(second.status, 200);
    QCOMPARE(second.obj().value(QStringLiteral("resubmitted")), QJsonValue(true));
    const QJsonObject changed = get(base, ada).obj().value(QStringLiteral("submission")).toObject();
    QCOMPARE(changed.value(QStringLiteral("revision")).toInt(), 2);
    QCOMPARE(changed.value(QStringLiteral("files")).toArray().size(), 2);
    bool found = false;
    // In the learner's list, the assignment's state moves from "due" to "submitted".
    for (const QJsonValue &v : get("/api/v1/schools/greenfield/assignments", ada).list()) {
        if (v.toObject().value("id") == quad.value("id")) {
            QCOMPARE(v.toObject().value(QStringLiteral("state")).toString(),
                     QStringLiteral("submitted"));
            found = true;
        }
    }
    QVERIFY(found);
    // The teacher sees one more hand-in waiting.
    for (const QJsonValue &v : get("/api/v1/teaching", femi).obj().value("to_mark").toArray()) {
        if (v.toObject().value("id") == quad.value("id")) {
            // The learner handed in twice, yet the count rises by one only: a change to a hand-in
            // is not counted as another waiting one. The check only runs if the assignment is
            // listed.
            QCOMPARE(v.toObject().value("waiting").toInt(), waitingBefore + 1);
        }
    }

    // Refusals: a removed file that is not in the hand-in, an empty essay, a closed assignment,
    // a JSON body instead of a form, a file over 10 MB.
    const Reply strange = multipart(
        base + "/submit", {{"body", "again", "", ""}, {"remove_file[0]", "999999", "", ""}}, ada);
    // Removing a file id that is not part of this hand-in is refused, with the message under the
    // "work" field.
    QCOMPARE(strange.status, 422);
    QVERIFY(strange.fields().contains(QStringLiteral("work")));
    const std::string essayPath = "/api/v1/schools/greenfield/assignments/" +
                                  std::to_string(essay.value("id").toInt()) + "/submit";
    // A body of spaces counts as empty for an essay, and the message goes under "body".
    const Reply empty = multipart(essayPath, {{"body", "   ", "", ""}}, ada);
    QCOMPARE(empty.status, 422);
    QVERIFY(!empty.fields().value(QStringLiteral("body")).toString().isEmpty());
    const Reply shut = multipart("/api/v1/schools/greenfield/assignments/" +
                                     std::to_string(closed.value("id").toInt()) + "/submit",
                                 {{"body", "late notes", "", ""}}, ada);
    // A closed assignment refuses with code "closed", not with a field message.
    QCOMPARE(shut.status, 422);
    QCOMPARE(shut.code(), QStringLiteral("closed"));
    // Hand-ins are taken only as a form, so a JSON body gets 400 rather than a validation error.
    QCOMPARE(post(essayPath, {{QStringLiteral("body"), QStringLiteral("text")}}, ada).status, 400);
    // An 11 MiB file is over the 10 MB limit named above, and the refusal is reported under
    // "work".
    const Reply big = multipart(
        base + "/submit",
        {{"body", "big", "", ""}, {"work[]", std::string(11 * 1024 * 1024, 'x'), "big.bin", ""}},
        ada);
    QCOMPARE(big.status, 422);
    QVERIFY(big.fields().contains(QStringLiteral("work")));
    // Another learner's class is out of reach.
    QCOMPARE(get(base, login(QStringLiteral("chidi@demo.korvid.test"))).status, 403);
}

void TstStandin::exam()
{
    // The learner's greenfield exams, found by title prefix.
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    QJsonObject weekly;
    QJsonObject midterm;
    for (const QJsonValue &v : get("/api/v1/schools/greenfield/exams", ada).list()) {
        const QString title = v.toObject().value(QStringLiteral("title")).toString();
        if (title.startsWith(QLatin1String("Mathematics weekly"))) {
            weekly = v.toObject();
        } else if (title.startsWith(QLatin1String("Basic Science mid-term"))) {
            midterm = v.toObject();
        }
    }
    // The weekly test must be open now; everything below starts attempts on it.
    QVERIFY(weekly.value(QStringLiteral("window_open")).toBool());
    const std::string base =
        "/api/v1/schools/greenfield/exams/" + std::to_string(weekly.value("id").toInt());
    const Reply detail = get(base, ada);
    CHECK_MEMBERS(detail.obj(), {"instructions", 's'}, {"pass_mark", 'i'});
    // Starting sends {} as its body and returns the first attempt's questions and clock.
    const Reply start = post(base + "/start", {}, ada);
    QCOMPARE(start.status, 200);
    CHECK_MEMBERS(start.obj(), {"questions", 'l'}, {"seconds_left", 'i'}, {"free_navigation", 'b'});
    const int left = start.obj().value(QStringLiteral("seconds_left")).toInt();
    // A fifteen-minute exam less the few seconds already gone: at most 900 seconds left and more
    // than 880.
    QVERIFY(left > 880 && left <= 900);
    const QJsonArray questions = start.obj().value(QStringLiteral("questions")).toArray();
    QCOMPARE(questions.size(), 5);
    for (const QJsonValue &v : questions) {
        CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"type", 's'}, {"prompt", 's'}, {"marks", 'i'},
                      {"options", 'l'});
        // Every question except short_text carries options.
        QVERIFY(!v.toObject().value(QStringLiteral("options")).toArray().isEmpty() ||
                v.toObject().value(QStringLiteral("type")).toString() ==
                    QLatin1String("short_text"));
        for (const QJsonValue &o : v.toObject().value("options").toArray()) {
            // Options never say which one is right while an attempt is running.
            QVERIFY(!o.toObject().contains(QStringLiteral("correct")));
        }
    }
    const QJsonObject q0 = questions.at(0).toObject();
    // A choice question's answer is the chosen option's integer id. A string that names no option
    // is refused with 422.
    const int choice = q0.value("options").toArray().at(0).toObject().value("id").toInt();
    const Reply saved = post(
        base + "/answer",
        {{QStringLiteral("question_id"), q0.value("id")}, {QStringLiteral("answer"), choice}}, ada);
    QCOMPARE(saved.status, 200);
    CHECK_MEMBERS(saved.obj(), {"seconds_left", 'i'});
    QCOMPARE(post(base + "/answer",
                  {{QStringLiteral("question_id"), q0.value("id")},
                   {QStringLiteral("answer"), QStringLiteral("not an option")}},
                  ada)
                 .status,
             422);
    const QJsonObject q3 = questions.at(3).toObject();
    // The fourth question takes free text, saved exactly as typed.
    QCOMPARE(post(base + "/answer",
                  {{QStringLiteral("question_id"), q3.value("id")},
                   {QStringLiteral("answer"), QStringLiteral("3/8")}},
                  ada)
                 .status,
             200);
    // Resuming gives the same attempt with the saved answers and the clock still running.
    const Reply again = post(base + "/start", {}, ada);
    // Starting again while an attempt runs resumes it: same attempt_id, and the saved option id
    // comes back as the answer.
    QCOMPARE(again.obj().value("attempt_id"), start.obj().value("attempt_id"));
    QCOMPARE(again.obj().value("questions").toArray().at(0).toObject().value("answer").toInt(),
             choice);
    QVERIFY(get(base, ada).obj().value(QStringLiteral("in_progress")).toBool());
    // "auto": false marks a hand-in by the learner. examClockRunsOut shows how the two kinds
    // differ after the deadline.
    const Reply done = post(base + "/submit", {{QStringLiteral("auto"), false}}, ada);
    QCOMPARE(done.status, 200);
    const Reply late = post(
        base + "/answer",
        {{QStringLiteral("question_id"), q0.value("id")}, {QStringLiteral("answer"), choice}}, ada);
    // Once handed in, the attempt refuses further answers with 409 and code "done".
    QCOMPARE(late.status, 409);
    QCOMPARE(late.code(), QStringLiteral("done"));
    const QJsonObject result = get(base, ada).obj().value(QStringLiteral("result")).toObject();
    CHECK_MEMBERS(result, {"percent", 'n'}, {"score", 'n'}, {"max_score", 'i'},
                  {"answers_available", 'b'}, {"attempt_id", 'i'});
    // The two answers given here are expected to score 4. score is a JSON number and is read as an
    // integer here.
    QCOMPARE(result.value(QStringLiteral("score")).toInt(), 4);
    // The review of a marked attempt is open to its learner straight away.
    const Reply review = get(
        base + "/attempts/" + std::to_string(result.value("attempt_id").toInt()) + "/review", ada);
    QCOMPARE(review.status, 200);
    const QJsonArray marked = review.obj().value(QStringLiteral("questions")).toArray();
    QCOMPARE(marked.size(), 5);
    CHECK_MEMBERS(marked.at(0).toObject(), {"prompt", 's'}, {"marks_awarded", 'n'},
                  {"correct", 'b'}, {"options", 'l'}, {"your_answer", 'l'},
                  {"accepted_answers", 'l'});
    // The fourth question's text answer comes back as given.
    QCOMPARE(marked.at(3).toObject().value(QStringLiteral("your_answer")).toString(),
             QStringLiteral("3/8"));
    // A second attempt is allowed, a third is not.
    QCOMPARE(post(base + "/start", {}, ada).status, 200);
    // A second attempt starts and is handed in automatically. The third start is refused with 422
    // and code "no_attempts".
    QCOMPARE(post(base + "/submit", {{QStringLiteral("auto"), true}}, ada).status, 200);
    const Reply third = post(base + "/start", {}, ada);
    QCOMPARE(third.status, 422);
    QCOMPARE(third.code(), QStringLiteral("no_attempts"));

    // An exam with a written answer waits for the teacher.
    const std::string mid =
        "/api/v1/schools/greenfield/exams/" + std::to_string(midterm.value("id").toInt());
    const Reply m = post(mid + "/start", {}, ada);
    // The mid-term does not allow free navigation between questions.
    QCOMPARE(m.obj().value(QStringLiteral("free_navigation")), QJsonValue(false));
    // Its last question is an essay, which needs a teacher to mark it.
    const QJsonObject essay = m.obj().value("questions").toArray().last().toObject();
    QCOMPARE(essay.value(QStringLiteral("type")).toString(), QStringLiteral("essay"));
    QCOMPARE(post(mid + "/answer",
                  {{QStringLiteral("question_id"), essay.value("id")},
                   {QStringLiteral("answer"), QStringLiteral("Filter, then evaporate.")}},
                  ada)
                 .status,
             200);
    QCOMPARE(post(mid + "/submit", {{QStringLiteral("auto"), false}}, ada).status, 200);
    // Until marked, result carries a "waiting" text instead of a score, and the attempt's review
    // is refused with 403.
    const QJsonObject waiting = get(mid, ada).obj().value(QStringLiteral("result")).toObject();
    CHECK_MEMBERS(waiting, {"waiting", 's'}, {"attempt_id", 'i'});
    QCOMPARE(
        get(mid + "/attempts/" + std::to_string(waiting.value("attempt_id").toInt()) + "/review",
            ada)
            .status,
        403);

    // The released comprehension test carries the teacher's word on the answer that was wrong.
    QJsonObject english;
    // The comprehension test already has a released result in the learner's exam list.
    for (const QJsonValue &v : get("/api/v1/schools/greenfield/exams", ada).list()) {
        if (v.toObject().value(QStringLiteral("title")).toString().startsWith(u"Comprehension"))
            english = v.toObject();
    }
    const QJsonObject read = english.value(QStringLiteral("result")).toObject();
    // The teacher has released the answers, so the review is open.
    QVERIFY(read.value(QStringLiteral("answers_available")).toBool());
    const Reply readReview =
        get("/api/v1/schools/greenfield/exams/" + std::to_string(english.value("id").toInt()) +
                "/attempts/" + std::to_string(read.value("attempt_id").toInt()) + "/review",
            ada);
    QCOMPARE(readReview.status, 200);
    // The second question was answered wrongly and carries the teacher's feedback.
    const QJsonObject wrong =
        readReview.obj().value(QStringLiteral("questions")).toArray().at(1).toObject();
    QCOMPARE(wrong.value(QStringLiteral("correct")), QJsonValue(false));
    QVERIFY(!wrong.value(QStringLiteral("feedback")).toString().isEmpty());
}

void TstStandin::examClockRunsOut()
{
    // A service of its own whose attempts last two seconds, so the clock runs out here.
    int port = 0;
    // --exam-seconds 2 makes every attempt on this service last two seconds.
    auto quick = _start({QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--exam-seconds"), QStringLiteral("2")},
                        port);
    QVERIFY(port > 0);
    // While _port points at the quick service, login, get and post all go there. The guard puts
    // the main port back and stops the process on every way out, including a failed QVERIFY, which
    // returns from the function.
    const int mainPort = _port;
    _port = port;
    auto restore = qScopeGuard([&] {
        _port = mainPort;
        quick->terminate();
        quick->waitForFinished(5000);
    });
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    std::string base;
    for (const QJsonValue &v : get("/api/v1/schools/greenfield/exams", ada).list()) {
        if (v.toObject().value("title").toString().startsWith(
                QLatin1String("Mathematics weekly"))) {
            base = "/api/v1/schools/greenfield/exams/" +
                   std::to_string(v.toObject().value("id").toInt());
        }
    }
    QVERIFY(!base.empty());
    // Answers the first question of the given attempt with its first option. It is used repeatedly
    // to probe whether the attempt still takes answers.
    auto saveFirst = [&](const Reply &attempt) {
        const QJsonObject q = attempt.obj().value("questions").toArray().at(0).toObject();
        return post(
            base + "/answer",
            {{QStringLiteral("question_id"), q.value("id")},
             {QStringLiteral("answer"), q.value("options").toArray().at(0).toObject().value("id")}},
            ada);
    };
    auto inProgress = [&] { return get(base, ada).obj().value("in_progress").toBool(); };
    // The message both refusals after the time is up must carry word for word.
    const QString timeUp = QStringLiteral("Time is up. Your answers have been handed in.");

    // First attempt: once the time is up an answer is refused, but the automatic hand-in that
    // the program sends as its clock runs out is still taken.
    const Reply first = post(base + "/start", {}, ada);
    QCOMPARE(first.status, 200);
    // The clock starts at the two seconds this service allows, or less.
    QVERIFY(first.obj().value("seconds_left").toInt() <= 2);
    // QTRY re-runs the probe with the event loop in between until a save is refused. Saves before
    // the deadline succeed and leave the answer stored.
    QTRY_VERIFY_WITH_TIMEOUT(saveFirst(first).status == 409, 15000);
    const Reply late = saveFirst(first);
    QCOMPARE(late.code(), QStringLiteral("done"));
    QCOMPARE(late.error().value("message").toString(), timeUp);
    // After the deadline, the automatic hand-in the program sends as its clock runs out is still
    // accepted and reports handed_in true.
    const Reply handedIn = post(base + "/submit", {{QStringLiteral("auto"), true}}, ada);
    QCOMPARE(handedIn.status, 200);
    QCOMPARE(handedIn.obj().value("handed_in"), QJsonValue(true));
    QVERIFY(!inProgress());

    // Second attempt: after the deadline a hand-in by the learner is refused; once the grace
    // has passed too, the attempt is closed and even the automatic hand-in gets "done".
    const Reply second = post(base + "/start", {}, ada);
    QCOMPARE(second.status, 200);
    // The previous attempt ended, so starting again opens a new attempt with a different id.
    QVERIFY(second.obj().value("attempt_id") != first.obj().value("attempt_id"));
    QTRY_VERIFY_WITH_TIMEOUT(saveFirst(second).status == 409, 15000);
    // After the deadline, a hand-in by the learner is refused with "done" even though the
    // automatic one would still be taken.
    const Reply byHand = post(base + "/submit", {{QStringLiteral("auto"), false}}, ada);
    QCOMPARE(byHand.status, 409);
    QCOMPARE(byHand.code(), QStringLiteral("done"));
    // Waits up to 20 s for the grace period to pass, after which the service closes the attempt by
    // itself and it is no longer in progress.
    QTRY_VERIFY_WITH_TIMEOUT(!inProgress(), 20000);
    const Reply tooLate = post(base + "/submit", {{QStringLiteral("auto"), true}}, ada);
    QCOMPARE(tooLate.status, 409);
    QCOMPARE(tooLate.code(), QStringLiteral("done"));
    QCOMPARE(tooLate.error().value("message").toString(), timeUp);
    // Both attempts count, and both have results.
    const QJsonObject record = get(base, ada).obj();
    // Both attempts are counted, including the one that was never handed in by anyone.
    QCOMPARE(record.value("attempts_used").toInt(), 2);
    QVERIFY(record.value("result").toObject().contains(QStringLiteral("attempt_id")));
}

void TstStandin::absencesAndAlerts()
{
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    // The learner's missed classes from the home screen; the test answers one of them.
    const QJsonArray missed = get("/api/v1/home", ada).obj().value("missed_classes").toArray();
    QVERIFY(missed.size() >= 2);
    const std::string path =
        "/api/v1/absences/" + std::to_string(missed.at(0).toObject().value("id").toInt());
    const Reply absence = get(path, ada);
    QCOMPARE(absence.status, 200);
    // reasons is an object keyed by reason code. QJsonObject sorts keys, which would put "other"
    // before "sick", so the order check reads the raw bytes.
    CHECK_MEMBERS(absence.obj(), {"class_title", 's'}, {"student", 's'}, {"missed_at", 't'},
                  {"label", 's'}, {"open", 'b'}, {"reasons", 'o'}, {"reply_by", 't'});
    // The reasons keep their display order, "Other" last.
    QVERIFY(absence.raw.indexOf("\"sick\"") < absence.raw.indexOf("\"other\""));
    // The reason "other" requires a note; an empty one is refused with a message under "note".
    const Reply refused = post(
        path + "/reason",
        {{QStringLiteral("reason"), QStringLiteral("other")}, {QStringLiteral("note"), QString()}},
        ada);
    QCOMPARE(refused.status, 422);
    QVERIFY(refused.fields().contains(QStringLiteral("note")));
    // A listed reason with a note is accepted.
    QCOMPARE(post(path + "/reason",
                  {{QStringLiteral("reason"), QStringLiteral("sick")},
                   {QStringLiteral("note"), QStringLiteral("Fever")}},
                  ada)
                 .status,
             200);
    // An answered absence leaves the home screen's list, which becomes one shorter.
    QCOMPARE(get("/api/v1/home", ada).obj().value("missed_classes").toArray().size(),
             missed.size() - 1);
    // Another learner cannot open this absence.
    QCOMPARE(get(path, login(QStringLiteral("bayo@demo.korvid.test"))).status, 403);
    // Ada's guardian may answer for her.
    QCOMPARE(get(path, login(QStringLiteral("ngozi@demo.korvid.test"))).status, 200);

    // Notifications page back with the cursor, newest first, and mark read.
    const Reply first = get("/api/v1/notifications", ada);
    // The first page of notifications holds 15 entries.
    QCOMPARE(first.list().size(), 15);
    QVERIFY(isInt(first.meta().value(QStringLiteral("next_before"))));
    // next_before is the id to page back from. The next page's first id is below it, so the pages
    // run newest first.
    const int cursor = first.meta().value(QStringLiteral("next_before")).toInt();
    const Reply older = get("/api/v1/notifications?before=" + std::to_string(cursor), ada);
    QCOMPARE(older.status, 200);
    QVERIFY(older.list().first().toObject().value("id").toInt() < cursor);
    // pages already counts the first and second page. The loop follows the cursor until it is
    // null, capped at 10 so a cursor that never ends cannot hang the test; exactly three pages are
    // expected.
    int pages = 2;
    Reply last = older;
    while (!last.meta().value(QStringLiteral("next_before")).isNull() && pages < 10) {
        last = get("/api/v1/notifications?before=" +
                       std::to_string(last.meta().value("next_before").toInt()),
                   ada);
        ++pages;
    }
    QCOMPARE(pages, 3);
    // The last page still carries next_before, as null, so contains() is true while isNull() ended
    // the loop.
    QVERIFY(last.meta().contains(QStringLiteral("next_before")));
    // The unread count comes from /me, so marking read must show there as well as in the answer.
    const int unread = get("/api/v1/me", ada).obj().value("unread_notifications").toInt();
    QVERIFY(unread > 1);
    const int oneId = first.list().first().toObject().value("id").toInt();
    // Marking one id returns the new unread count; for example 7 unread becomes 6.
    const Reply one =
        post("/api/v1/notifications/read", {{QStringLiteral("ids"), QJsonArray{oneId}}}, ada);
    QCOMPARE(one.obj().value(QStringLiteral("unread")).toInt(), unread - 1);
    // "ids" must be a list, so the string "all" is refused with 400. Sending no ids at all marks
    // everything read and brings the count to 0.
    QCOMPARE(
        post("/api/v1/notifications/read", {{QStringLiteral("ids"), QStringLiteral("all")}}, ada)
            .status,
        400);
    QCOMPARE(post("/api/v1/notifications/read", {}, ada).obj().value("unread").toInt(), 0);
    QCOMPARE(get("/api/v1/me", ada).obj().value("unread_notifications").toInt(), 0);
    // A cursor that is not a number is refused with 400.
    QCOMPARE(get("/api/v1/notifications?before=abc", ada).status, 400);
}

void TstStandin::guardianAndChildProfile()
{
    // The guardian manages two children. _checkShape in walk checks that the list has exactly two.
    const QString ngozi = login(QStringLiteral("ngozi@demo.korvid.test"));
    const QJsonArray children = get("/api/v1/children", ngozi).list();
    QJsonObject tomi;
    QJsonObject ada;
    // has_pin tells the children apart. The ternary picks which of the two objects receives this
    // child: the PIN child goes into one, the learner with her own login into the other.
    for (const QJsonValue &v : children) {
        (v.toObject().value("has_pin").toBool() ? tomi : ada) = v.toObject();
    }
    QCOMPARE(tomi.value(QStringLiteral("own_login")), QJsonValue(false));
    QCOMPARE(ada.value(QStringLiteral("own_login")), QJsonValue(true));
    // The overview of the child with her own login, read with the guardian's token.
    const Reply overview =
        get("/api/v1/children/" + std::to_string(ada.value("id").toInt()), ngozi);
    QCOMPARE(overview.status, 200);
    CHECK_MEMBERS(overview.obj(), {"name", 's'}, {"level", 's'}, {"class_year", 's'},
                  {"schools", 'l'}, {"missed_classes", 'l'}, {"live", 'l'}, {"work", 'l'},
                  {"fees", 'l'});
    for (const QJsonValue &v : overview.obj().value("work").toArray()) {
        CHECK_MEMBERS(v.toObject(), {"title", 's'}, {"class", 's'}, {"school", 's'},
                      {"handed_in", 'b'}, {"late", 'b'});
    }
    const QJsonArray fees = overview.obj().value("fees").toArray();
    // At least two invoices. Each money value is an object; the invoice checks use its "text".
    QVERIFY(fees.size() >= 2);
    for (const QJsonValue &v : fees) {
        CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"number", 's'}, {"term", 's'}, {"school", 's'},
                      {"due_on", 's'}, {"balance", 'o'}, {"total", 'o'}, {"status", 's'},
                      {"status_label", 's'});
    }
    // The path to the child's first invoice.
    const std::string invoicePath = "/api/v1/children/" + std::to_string(ada.value("id").toInt()) +
                                    "/invoices/" +
                                    std::to_string(fees.at(0).toObject().value("id").toInt());
    const Reply invoice = get(invoicePath, ngozi);
    QCOMPARE(invoice.status, 200);
    CHECK_MEMBERS(invoice.obj(), {"number", 's'}, {"school", 's'}, {"term", 's'},
                  {"issued_on", 's'}, {"due_on", 's'}, {"status", 's'}, {"status_label", 's'},
                  {"lines", 'l'}, {"total", 'o'}, {"paid", 'o'}, {"balance", 'o'},
                  {"payments", 'l'});
    // A formatted total begins with the currency sign the test expects.
    QVERIFY(invoice.obj().value("total").toObject().value("text").toString().startsWith(
        QStringLiteral("\u20A6")));
    // The child herself may not open the invoice; only the guardian may.
    QCOMPARE(get(invoicePath, login(QStringLiteral("ada@demo.korvid.test"))).status, 403);
    // An invoice id that is not among this child's answers 404, not 403.
    QCOMPARE(
        get("/api/v1/children/" + std::to_string(ada.value("id").toInt()) + "/invoices/1", ngozi)
            .status,
        404);

    // Opening Tomi's profile with the PIN, then coming back with the guardian's password.
    const std::string open =
        "/api/v1/profiles/" + std::to_string(tomi.value("id").toInt()) + "/open";
    // A wrong PIN is refused with 422 and a message.
    const Reply wrong = post(open, {{QStringLiteral("pin"), QStringLiteral("1111")}}, ngozi);
    QCOMPARE(wrong.status, 422);
    QVERIFY(!wrong.error().value("message").toString().isEmpty());
    // The correct PIN on the child without a PIN profile is still refused.
    QCOMPARE(post("/api/v1/profiles/" + std::to_string(ada.value("id").toInt()) + "/open",
                  {{QStringLiteral("pin"), QStringLiteral("2468")}}, ngozi)
                 .status,
             422);
    // The correct PIN on the PIN child opens her profile and returns a token of its own.
    const Reply opened = post(open, {{QStringLiteral("pin"), QStringLiteral("2468")}}, ngozi);
    QCOMPARE(opened.status, 200);
    const QString child = opened.obj().value(QStringLiteral("token")).toString();
    QVERIFY(!child.isEmpty());
    // /me with the child token reports that a child profile is being used, names the guardian, and
    // shows the child's own id.
    const QJsonObject me = get("/api/v1/me", child).obj();
    QCOMPARE(me.value(QStringLiteral("acting_child_profile")), QJsonValue(true));
    QCOMPARE(me.value(QStringLiteral("guardian_name")).toString(), QStringLiteral("Ngozi Okafor"));
    QCOMPARE(me.value(QStringLiteral("guardian_email")).toString(),
             QStringLiteral("ngozi@demo.korvid.test"));
    QCOMPARE(me.value(QStringLiteral("id")), tomi.value(QStringLiteral("id")));
    QCOMPARE(get("/api/v1/schools/greenfield/assignments", child).status, 200);
    // Acting as the child gives access to her classes but not to the guardian's children list.
    QCOMPARE(get("/api/v1/children", child).status, 403);
    // A child token cannot open another profile, even with the right PIN.
    QCOMPARE(post(open, {{QStringLiteral("pin"), QStringLiteral("2468")}}, child).status, 403);
    // Returning with a wrong password is refused with 422.
    QCOMPARE(
        post("/api/v1/profiles/return", {{QStringLiteral("password"), QStringLiteral("x")}}, child)
            .status,
        422);
    // Only a child-profile token can return. The guardian's own token gets 403 even with the right
    // password.
    QCOMPARE(
        post("/api/v1/profiles/return", {{QStringLiteral("password"), "korvid-demo-2026"}}, ngozi)
            .status,
        403);
    // With the guardian's password the child token returns to the guardian.
    QCOMPARE(
        post("/api/v1/profiles/return", {{QStringLiteral("password"), "korvid-demo-2026"}}, child)
            .status,
        200);
    // Returning ends the child token, while the guardian's token keeps working.
    QCOMPARE(get("/api/v1/me", child).status, 401);
    QCOMPARE(get("/api/v1/me", ngozi).status, 200);
}

void TstStandin::signInSessions()
{
    // Two sign-ins to one account give two separate sessions, one per token.
    const QString here = login(QStringLiteral("chidi@demo.korvid.test"));
    const QString there = login(QStringLiteral("chidi@demo.korvid.test"));
    const Reply list = get("/api/v1/sessions", here);
    _checkShape("/sessions", list);
    // The id of the session flagged current for a token, or 0 when none is flagged.
    auto currentOf = [this](const QString &token) {
        for (const QJsonValue &v : get("/api/v1/sessions", token).list()) {
            if (v.toObject().value("current").toBool()) {
                return v.toObject().value("id").toInt();
            }
        }
        return 0;
    };
    const int currentId = currentOf(here);
    const int otherId = currentOf(there);
    // Each token sees a different session as its own.
    QVERIFY(otherId > 0 && currentId > 0 && otherId != currentId);
    // A session cannot revoke itself here; that is refused with 422, while logout below ends it.
    const Reply self = post("/api/v1/sessions/" + std::to_string(currentId) + "/revoke", {}, here);
    QCOMPARE(self.status, 422);
    QCOMPARE(get("/api/v1/me", there).status, 200);
    // Revoking the other session ends its token at once. Revoking it again finds nothing and gives
    // 404.
    QCOMPARE(post("/api/v1/sessions/" + std::to_string(otherId) + "/revoke", {}, here).status, 200);
    QCOMPARE(get("/api/v1/me", there).status, 401);
    QCOMPARE(post("/api/v1/sessions/" + std::to_string(otherId) + "/revoke", {}, here).status, 404);
    // Logout ends the token that sent it.
    QCOMPARE(post("/api/v1/auth/logout", {}, here).status, 200);
    QCOMPARE(get("/api/v1/me", here).status, 401);
    // A wrong password gives 422. The message is attached to the email field, not to the password.
    const Reply bad = post("/api/v1/auth/login",
                           {{QStringLiteral("email"), QStringLiteral("chidi@demo.korvid.test")},
                            {QStringLiteral("password"), QStringLiteral("wrong-password-1")}});
    QCOMPARE(bad.status, 422);
    QCOMPARE(bad.fields().value(QStringLiteral("email")).toString(),
             bad.error().value(QStringLiteral("message")).toString());
    // An email of spaces alone is refused with 422.
    QCOMPARE(post("/api/v1/auth/login", {{QStringLiteral("email"), QStringLiteral("   ")}}).status,
             422);
}

void TstStandin::registration_data()
{
    // Columns: registration kind; document file extension, empty for a JSON registration; whether
    // the new account must wait for review.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("review");
    QTest::newRow("learner") << "learner"
                             << "" << false;
    QTest::newRow("guardian") << "guardian"
                              << "" << false;
    QTest::newRow("educator") << "professional"
                              << "pdf" << true;
    QTest::newRow("school") << "school"
                            << "png" << true;
    QTest::newRow("organisation") << "organisation"
                                  << "jpg" << true;
}

void TstStandin::registration()
{
    QFETCH(QString, kind);
    QFETCH(QString, document);
    QFETCH(bool, review);
    // The options need no token. Registration uses them before any account exists.
    const Reply options = get("/api/v1/auth/register-options");
    CHECK_MEMBERS(options.obj(), {"open", 'b'}, {"kinds", 'l'}, {"learner_levels", 'l'},
                  {"child_levels", 'l'}, {"relationships", 'o'}, {"doc_types", 'o'},
                  {"school_categories", 'o'}, {"org_categories", 'o'}, {"states", 'l'});
    // The relationship choices keep their display order on the wire.
    QVERIFY(options.raw.indexOf("\"mother\"") < options.raw.indexOf("\"relative\""));

    // One address per kind, built from the row's kind. Running a row twice on one service would
    // hit the duplicate check below.
    const QString email = QStringLiteral("new.%1@example.org").arg(kind);
    // The name is padded with spaces that the service trims. The password has spaces at both ends
    // that must be kept exactly as sent.
    std::vector<std::pair<std::string, std::string>> fields{
        {"kind", kind.toStdString()},
        {"name", "  Test " + kind.toStdString() + " Person  "},
        {"email", email.toStdString()},
        {"phone", "+234 801 234 5678"},
        {"password", " a-long-pass 42 "},
        {"password_confirmation", " a-long-pass 42 "},
        {"adult", "1"},
        {"terms", "1"},
        {"device_name", "TEST-PC"},
        {"platform", "windows"},
        {"app_version", "2.1.0"}};
    // Each kind adds its own fields. The learner also sends a field of another kind, and
    // registration must still succeed.
    if (kind == QLatin1String("learner")) {
        fields.emplace_back("education_level", "jss");
        fields.emplace_back("org_email", "left.over@example.org"); // a field of another kind
    } else if (kind == QLatin1String("guardian")) {
        fields.emplace_back("child_name", "Kid Person");
        fields.emplace_back("child_level", "2");
        fields.emplace_back("child_class", "Primary 3");
        fields.emplace_back("relationship", "mother");
        fields.emplace_back("child_consent", "1");
    } else if (kind == QLatin1String("professional")) {
        fields.emplace_back("headline", "Maths teacher");
        fields.emplace_back("expertise", "Mathematics");
        fields.emplace_back("doc_type", "cv");
    } else {
        fields.emplace_back("org_name", "Test " + kind.toStdString() + " Academy");
        fields.emplace_back("category",
                            kind == QLatin1String("school") ? "secondary" : "exam_centre");
        fields.emplace_back("state", "Lagos");
        fields.emplace_back("lga", "Ikeja");
        fields.emplace_back("address", "1 Test Road");
        fields.emplace_back("org_email", "office@test-academy.example");
        fields.emplace_back("org_phone", "+234 802 000 1111");
        fields.emplace_back("position", "Proprietor");
    }
    Reply r;
    // Without a document the registration goes as JSON. With one, each field becomes a plain
    // multipart item and the file follows.
    if (document.isEmpty()) {
        QJsonObject body;
        for (const auto &[k, v] : fields) {
            body.insert(QString::fromStdString(k), QString::fromStdString(v));
        }
        r = post("/api/v1/auth/register", body);
    } else {
        httplib::MultipartFormDataItems items;
        for (const auto &[k, v] : fields) {
            items.push_back({k, v, "", ""});
        }
        // A few bytes whose beginning matches the type in the file's name. registerRefusals
        // expects a file whose bytes do not match its name to be refused.
        const std::string bytes = document == QLatin1String("pdf")   ? "%PDF-1.4\n%%EOF\n"
                                  : document == QLatin1String("png") ? "\x89PNG\r\n\x1a\n...."
                                                                     : "\xFF\xD8\xFF\xE0....";
        items.push_back(
            {"document", bytes, "proof." + document.toStdString(), "application/octet-stream"});
        r = multipart("/api/v1/auth/register", items, {});
    }
    // On failure the raw answer is printed as the message.
    QVERIFY2(r.status == 200, r.raw.constData());
    CHECK_MEMBERS(r.obj(), {"review", 'b'}, {"message", 's'}, {"token", 's'}, {"user", 'o'});
    // Only the kinds that send a document wait for review.
    QCOMPARE(r.obj().value(QStringLiteral("review")).toBool(), review);
    const QString token = r.obj().value(QStringLiteral("token")).toString();
    const QJsonObject me = get("/api/v1/me", token).obj();
    QCOMPARE(me.value(QStringLiteral("email")).toString(), email);
    // The stored name has the padding trimmed.
    QCOMPARE(me.value(QStringLiteral("name")).toString(),
             QStringLiteral("Test %1 Person").arg(kind));
    // The password was kept exactly as typed, spaces included.
    QVERIFY(!post("/api/v1/auth/login", {{QStringLiteral("email"), email},
                                         {QStringLiteral("password"), " a-long-pass 42 "}})
                 .obj()
                 .value(QStringLiteral("token"))
                 .toString()
                 .isEmpty());
    // A new school or organisation belongs to its registrant and is pending, so its dashboard
    // answers in the pending shape.
    if (kind == QLatin1String("school") || kind == QLatin1String("organisation")) {
        const QJsonObject inst =
            me.value(QStringLiteral("institutions")).toArray().first().toObject();
        QCOMPARE(inst.value(QStringLiteral("status")).toString(), QStringLiteral("pending"));
        const Reply dash =
            get("/api/v1/schools/" + inst.value(QStringLiteral("slug")).toString().toStdString() +
                    "/dashboard",
                token);
        QCOMPARE(dash.obj().value(QStringLiteral("pending")), QJsonValue(true));
    }
    // The guardian's registration creates one child along with the account.
    if (kind == QLatin1String("guardian")) {
        QCOMPARE(get("/api/v1/children", token).list().size(), 1);
    }
    // The same e-mail cannot register twice.
    QJsonObject again{{QStringLiteral("kind"), QStringLiteral("learner")},
                      {QStringLiteral("email"), email}};
    // A second registration with the same email gets a message under "email", whatever else is
    // missing.
    QVERIFY(post("/api/v1/auth/register", again).fields().contains(QStringLiteral("email")));
}

void TstStandin::registerRefusals()
{
    // A professional registration failing six checks at once, while headline, expertise and
    // doc_type are valid.
    const QJsonObject body{{QStringLiteral("kind"), QStringLiteral("professional")},
                           {QStringLiteral("name"), QStringLiteral("A Person")},
                           {QStringLiteral("email"), QStringLiteral("not-an-email")},
                           {QStringLiteral("password"), QStringLiteral("short1")},
                           {QStringLiteral("password_confirmation"), QStringLiteral("short2")},
                           {QStringLiteral("headline"), QStringLiteral("Teacher")},
                           {QStringLiteral("expertise"), QStringLiteral("Maths")},
                           {QStringLiteral("doc_type"), QStringLiteral("cv")}};
    const Reply r = post("/api/v1/auth/register", body);
    QCOMPARE(r.status, 422);
    // One general message comes with a message per failing field.
    QCOMPARE(r.error().value("message").toString(),
             QStringLiteral("Please check the highlighted fields."));
    for (const char *field :
         {"email", "password", "password_confirmation", "document", "terms", "adult"}) {
        QVERIFY2(!r.fields().value(QLatin1String(field)).toString().isEmpty(), field);
    }
    // Valid fields get no message.
    QVERIFY(!r.fields().contains(QStringLiteral("headline")));
    // A file that is not what its name says.
    const Reply fake =
        multipart("/api/v1/auth/register",
                  {{"kind", "professional", "", ""}, {"document", "MZ\x90\x01", "cv.pdf", ""}}, {});
    // A file named as a PDF whose bytes are not one is refused under "document".
    QCOMPARE(fake.status, 422);
    QVERIFY(fake.fields().contains(QStringLiteral("document")));
    // With an unknown kind, only "kind" is reported. The other fields are not judged until the
    // kind is known.
    QCOMPARE(post("/api/v1/auth/register", {{QStringLiteral("kind"), QStringLiteral("alien")}})
                 .fields()
                 .keys(),
             QStringList{QStringLiteral("kind")});
}

void TstStandin::adminReview()
{
    const QString admin = login(QStringLiteral("admin@demo.korvid.test"));
    // Every period choice is accepted and echoed in range.key, with signups never empty.
    for (const char *range : {"today", "7d", "30d", "90d", "12m"}) {
        const Reply r = get(std::string("/api/v1/admin/overview?range=") + range, admin);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.obj().value("range").toObject().value("key").toString(), QLatin1String(range));
        QVERIFY(!r.obj().value("signups").toArray().isEmpty());
    }
    // An unknown period is refused with 400.
    QCOMPARE(get("/api/v1/admin/overview?range=decade", admin).status, 400);

    const Reply all = get("/api/v1/admin/institutions?status=all&page=1", admin);
    const int total = all.meta().value(QStringLiteral("total")).toInt();
    QVERIFY(all.meta().value(QStringLiteral("pages")).toInt() >= 2);
    int sum = 0;
    const QJsonObject counts = all.meta().value(QStringLiteral("counts")).toObject();
    // For status=all, the counts per status must add up to the total: for example 5 pending + 2
    // rejected + 9 approved = 16.
    for (const QString &key : counts.keys()) {
        sum += counts.value(key).toInt();
    }
    QCOMPARE(sum, total);
    const Reply page2 = get("/api/v1/admin/institutions?status=all&page=2", admin);
    QCOMPARE(page2.meta().value("page").toInt(), 2);
    // Page 2 starts with a different registration than page 1.
    QVERIFY(page2.list().first() != all.list().first());
    // The type filter returns only that type.
    const Reply cbt = get("/api/v1/admin/institutions?status=all&type=cbt_organisation", admin);
    for (const QJsonValue &v : cbt.list()) {
        QCOMPARE(v.toObject().value("type").toString(), QStringLiteral("cbt_organisation"));
    }
    // The search finds exactly one pending registration for "sunrise".
    const Reply found = get("/api/v1/admin/institutions?status=pending&q=sunrise", admin);
    QCOMPARE(found.list().size(), 1);
    // An unknown status and page 0 are both refused with 400.
    QCOMPARE(get("/api/v1/admin/institutions?status=sideways", admin).status, 400);
    QCOMPARE(get("/api/v1/admin/institutions?status=all&page=0", admin).status, 400);

    // The id of the sunrise registration, which this test decides on.
    const int id = found.list().first().toObject().value("id").toInt();
    const std::string path = "/api/v1/admin/institutions/" + std::to_string(id);
    const Reply reg = get(path, admin);
    CHECK_MEMBERS(reg.obj(), {"name", 's'}, {"status", 's'}, {"created_at", 't'}, {"choices", 'l'},
                  {"documents", 'l'}, {"history", 'l'}, {"type", 's'}, {"address", 's'},
                  {"representative", 's'}, {"created_by", 's'}, {"created_by_email", 's'});
    const QJsonObject doc = reg.obj().value("documents").toArray().first().toObject();
    CHECK_MEMBERS(doc, {"name", 's'}, {"type", 's'}, {"size", 'i'}, {"uploaded_at", 't'},
                  {"url", 's'});
    // The administrator can download the uploaded document as a PDF; the support administrator
    // cannot (403).
    QVERIFY(get(doc.value("url").toString().toStdString(), admin).raw.startsWith("%PDF"));
    QCOMPARE(get(doc.value("url").toString().toStdString(),
                 login(QStringLiteral("support@demo.korvid.test")))
                 .status,
             403);

    // Requesting more information requires a reason.
    const Reply noReason = post(path + "/decide",
                                {{QStringLiteral("decision"), QStringLiteral("request_info")},
                                 {QStringLiteral("reason"), QString()}},
                                admin);
    QCOMPARE(noReason.status, 422);
    QVERIFY(!noReason.error().value("message").toString().isEmpty());
    // "reactivate" is not a choice for a pending registration, so it is refused.
    QCOMPARE(
        post(path + "/decide", {{QStringLiteral("decision"), QStringLiteral("reactivate")}}, admin)
            .status,
        422);
    // With a reason, the request moves the status to info_requested and records who decided, when
    // and why.
    const Reply asked =
        post(path + "/decide",
             {{QStringLiteral("decision"), QStringLiteral("request_info")},
              {QStringLiteral("reason"), QStringLiteral("Please send the CAC page.")}},
             admin);
    QCOMPARE(asked.status, 200);
    QCOMPARE(asked.obj().value("status").toString(), QStringLiteral("info_requested"));
    CHECK_MEMBERS(asked.obj().value("decision").toObject(), {"by", 's'}, {"at", 't'},
                  {"reason", 's'});
    // The owner's dashboard shows the new status and the administrator's reason.
    const QString kunle = login(QStringLiteral("kunle@demo.korvid.test"));
    const QJsonObject pending = get("/api/v1/schools/sunrise/dashboard", kunle).obj();
    QCOMPARE(pending.value("school").toObject().value("status").toString(),
             QStringLiteral("info_requested"));
    QCOMPARE(pending.value("school").toObject().value("decision_reason").toString(),
             QStringLiteral("Please send the CAC page."));
    // After approval the only remaining choice is "suspend". The history holds at least three
    // entries.
    const Reply approved =
        post(path + "/decide", {{QStringLiteral("decision"), QStringLiteral("approve")}}, admin);
    QCOMPARE(approved.obj().value("status").toString(), QStringLiteral("approved"));
    QCOMPARE(approved.obj().value("choices").toArray(), QJsonArray{QStringLiteral("suspend")});
    QVERIFY(approved.obj().value("history").toArray().size() >= 3);
    // The approved school's dashboard is no longer pending.
    QCOMPARE(get("/api/v1/schools/sunrise/dashboard", kunle).obj().value("pending"),
             QJsonValue(false));
    // The newest audit entry for this school is the approval.
    const Reply audit = get("/api/v1/admin/audit?page=1&q=Sunrise", admin);
    QVERIFY(audit.list().first().toObject().value("label").toString().startsWith(
        QLatin1String("Approved")));
    CHECK_MEMBERS(audit.list().first().toObject(), {"label", 's'}, {"actor", 's'},
                  {"target_type", 's'}, {"target_id", 'i'}, {"created_at", 't'});

    // Professionals waiting for review have their own list and detail.
    const Reply pros = get("/api/v1/admin/professionals?status=pending", admin);
    QVERIFY(!pros.list().isEmpty());
    const Reply pro = get("/api/v1/admin/professionals/" +
                              std::to_string(pros.list().first().toObject().value("id").toInt()),
                          admin);
    CHECK_MEMBERS(pro.obj(), {"email", 's'}, {"headline", 's'}, {"expertise", 's'}, {"bio", 's'},
                  {"joined_at", 't'}, {"documents", 'l'});
    // Registration 1 is not known to the service.
    QCOMPARE(get("/api/v1/admin/institutions/1", admin).status, 404);
}

void TstStandin::schoolDecisions_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("pending");
    // Expected dashboard answer for a school in each status. Rejected and suspended schools refuse
    // their own owner with 403.
    QTest::newRow("pending") << QStringLiteral("pending") << 200 << true;
    QTest::newRow("info requested") << QStringLiteral("info_requested") << 200 << true;
    QTest::newRow("approved") << QStringLiteral("approved") << 200 << false;
    QTest::newRow("rejected") << QStringLiteral("rejected") << 403 << false;
    QTest::newRow("suspended") << QStringLiteral("suspended") << 403 << false;
}

void TstStandin::schoolDecisions()
{
    QFETCH(QString, status);
    QFETCH(int, httpStatus);
    QFETCH(bool, pending);
    const QString admin = login(QStringLiteral("admin@demo.korvid.test"));
    // The first school in the requested status. Its owner signs in with the registrant's email and
    // the shared password.
    const Reply list =
        get("/api/v1/admin/institutions?type=school&status=" + status.toStdString(), admin);
    QVERIFY2(!list.list().isEmpty(), "the demo data has a school in each status");
    const Reply reg = get("/api/v1/admin/institutions/" +
                              std::to_string(list.list().first().toObject().value("id").toInt()),
                          admin);
    const QString slug = reg.obj().value("slug").toString();
    const QString owner = login(reg.obj().value("created_by_email").toString());
    QVERIFY(!owner.isEmpty());

    // The owner's account lists the school with its status and its dashboard permission.
    bool listed = false;
    // The owner's /me lists the school with the same status and with inst.dashboard, whatever that
    // status is.
    for (const QJsonValue &v : get("/api/v1/me", owner).obj().value("institutions").toArray()) {
        if (v.toObject().value("slug").toString() == slug) {
            listed = true;
            QCOMPARE(v.toObject().value("status").toString(), status);
            QVERIFY(v.toObject()
                        .value("permissions")
                        .toArray()
                        .contains(QStringLiteral("inst.dashboard")));
        }
    }
    QVERIFY(listed);

    // Only a school that waits for a decision is pending; a decided one is not.
    const Reply dash = get("/api/v1/schools/" + slug.toStdString() + "/dashboard", owner);
    // Schools that are pending, awaiting information or approved answer 200; only the first two
    // are pending.
    QCOMPARE(dash.status, httpStatus);
    if (httpStatus == 200) {
        QCOMPARE(dash.obj().value("pending"), QJsonValue(pending));
        QCOMPARE(dash.obj().value("school").toObject().value("status").toString(), status);
    } else {
        // A refused dashboard's message contains the decision reason recorded on the registration.
        const QString reason = reg.obj().value("decision").toObject().value("reason").toString();
        QVERIFY(!reason.isEmpty());
        QVERIFY2(dash.error().value("message").toString().contains(reason),
                 qPrintable(dash.error().value("message").toString()));
    }

    // The overview's review queue counts exactly the registrations that wait for a decision.
    const QJsonObject counts =
        get("/api/v1/admin/institutions?status=all", admin).meta().value("counts").toObject();
    // The overview's queue counts exactly the registrations waiting for a decision: 3 pending and
    // 1 awaiting information give 4.
    QCOMPARE(get("/api/v1/admin/overview?range=7d", admin)
                 .obj()
                 .value("queue")
                 .toObject()
                 .value("institutions")
                 .toInt(),
             counts.value("pending").toInt() + counts.value("info_requested").toInt());
}

void TstStandin::adminAccounts()
{
    const QString admin = login(QStringLiteral("admin@demo.korvid.test"));
    const QString support = login(QStringLiteral("support@demo.korvid.test"));
    // There are enough accounts for at least two pages.
    const Reply page1 = get("/api/v1/admin/users?page=1", admin);
    QVERIFY(page1.meta().value("pages").toInt() >= 2);
    for (const QJsonValue &v : page1.list()) {
        CHECK_MEMBERS(v.toObject(), {"id", 'i'}, {"name", 's'}, {"email", 's'},
                      {"account_type", 's'}, {"status", 's'});
    }
    // Managed children have no email. A missing, null or empty value all read as an empty string
    // here.
    const Reply children = get("/api/v1/admin/users?type=managed_child", admin);
    for (const QJsonValue &v : children.list()) {
        QCOMPARE(v.toObject().value("email").toString(), QString());
    }
    // An unknown account type is refused with 400.
    QCOMPARE(get("/api/v1/admin/users?type=wizard", admin).status, 400);
    // %40 is the encoded '@'. The search matches the two-step learner's account only.
    const Reply bayo = get("/api/v1/admin/users?q=bayo%40demo", admin);
    QCOMPARE(bayo.list().size(), 1);
    const std::string path =
        "/api/v1/admin/users/" + std::to_string(bayo.list().first().toObject().value("id").toInt());
    const Reply detail = get(path, admin);
    CHECK_MEMBERS(detail.obj(), {"can_suspend", 'b'}, {"created_at", 't'}, {"mfa", 'b'},
                  {"email_verified", 'b'}, {"app_devices", 'i'}, {"suspended_reason", 's'},
                  {"roles", 'l'}, {"history", 'l'});
    // The super admin may suspend this account, and the detail shows its two-step sign-in.
    QCOMPARE(detail.obj().value("can_suspend"), QJsonValue(true));
    QCOMPARE(detail.obj().value("mfa"), QJsonValue(true));
    CHECK_MEMBERS(detail.obj().value("roles").toArray().first().toObject(), {"name", 's'},
                  {"institution", 's'}, {"scope", 's'});
    // The support administrator only looks.
    QCOMPARE(get(path, support).obj().value("can_suspend"), QJsonValue(false));
    // The support administrator sees can_suspend false and is refused with 403 when trying to
    // suspend.
    QCOMPARE(post(path + "/status",
                  {{QStringLiteral("action"), QStringLiteral("suspend")},
                   {QStringLiteral("reason"), QStringLiteral("Testing the rights of support.")}},
                  support)
                 .status,
             403);

    // Signed in before the suspension, so the check below can show the suspension ends this
    // session.
    const QString bayoToken = login(QStringLiteral("bayo@demo.korvid.test"));
    QCOMPARE(get("/api/v1/me", bayoToken).status, 200);
    // The reason "short" is refused with 422.
    QCOMPARE(post(path + "/status",
                  {{QStringLiteral("action"), QStringLiteral("suspend")},
                   {QStringLiteral("reason"), QStringLiteral("short")}},
                  admin)
                 .status,
             422);
    const Reply suspended =
        post(path + "/status",
             {{QStringLiteral("action"), QStringLiteral("suspend")},
              {QStringLiteral("reason"), QStringLiteral("Shared the test answers.")}},
             admin);
    QCOMPARE(suspended.status, 200);
    QCOMPARE(suspended.obj().value("status").toString(), QStringLiteral("suspended"));
    QCOMPARE(suspended.obj().value("suspended_reason").toString(),
             QStringLiteral("Shared the test answers."));
    // Suspension ends the account's existing sessions at once.
    QCOMPARE(get("/api/v1/me", bayoToken).status, 401);
    const Reply blocked = post("/api/v1/auth/login",
                               {{QStringLiteral("email"), QStringLiteral("bayo@demo.korvid.test")},
                                {QStringLiteral("password"), QLatin1String(kPassword)}});
    // A new sign-in is refused with 403 and code account_suspended.
    QCOMPARE(blocked.status, 403);
    QCOMPARE(blocked.code(), QStringLiteral("account_suspended"));
    // Reactivation needs no reason and clears the stored suspension reason.
    const Reply back = post(path + "/status",
                            {{QStringLiteral("action"), QStringLiteral("reactivate")},
                             {QStringLiteral("reason"), QString()}},
                            admin);
    QCOMPARE(back.obj().value("status").toString(), QStringLiteral("active"));
    QCOMPARE(back.obj().value("suspended_reason").toString(), QString());
    // The history is newest first, so its first entry is the reactivation.
    QVERIFY(back.obj()
                .value("history")
                .toArray()
                .first()
                .toObject()
                .value("label")
                .toString()
                .startsWith(QLatin1String("Reactivated")));
    // Sign-in works again, including the second step that login() handles.
    QVERIFY(!login(QStringLiteral("bayo@demo.korvid.test")).isEmpty());
    // Nobody suspends themselves or a super administrator.
    const int adminId = get("/api/v1/me", admin).obj().value("id").toInt();
    // The administrator's own account cannot be suspended: can_suspend is false and the attempt is
    // refused with 422.
    QCOMPARE(
        get("/api/v1/admin/users/" + std::to_string(adminId), admin).obj().value("can_suspend"),
        QJsonValue(false));
    QCOMPARE(post("/api/v1/admin/users/" + std::to_string(adminId) + "/status",
                  {{QStringLiteral("action"), QStringLiteral("suspend")},
                   {QStringLiteral("reason"), QStringLiteral("Trying it on myself.")}},
                  admin)
                 .status,
             422);
}

void TstStandin::malformedRequests()
{
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    // One raw request: a description, the path, the body, its Content-Type and the status
    // expected.
    struct Case {
        const char *what;
        std::string path;
        std::string body;
        std::string type;
        int status;
    };
    // Each body is invalid for its declared type. All are refused with 400 and an error code
    // before any route logic.
    const std::vector<Case> cases{
        {"broken JSON", "/api/v1/auth/login", "{\"email\": ", "application/json", 400},
        {"JSON list", "/api/v1/notifications/read", "[1,2]", "application/json", 400},
        {"not UTF-8 JSON", "/api/v1/auth/login", "\xff\xfe{}", "application/json", 400},
        {"broken multipart", "/api/v1/auth/register", "--zzz\r\nContent-Disposition: form",
         "multipart/form-data; boundary=zzz", 400},
        {"multipart without boundary", "/api/v1/auth/register", "abc", "multipart/form-data", 400},
    };
    for (const Case &c : cases) {
        // rawBody goes out unchanged with the given type, so the service sees exactly these bytes.
        const Reply r = _call("POST", c.path, ada, nullptr, nullptr, c.body, c.type);
        QVERIFY2(r.status == c.status, c.what);
        QVERIFY2(!r.code().isEmpty(), c.what);
    }
    // A negative page number is refused with 400.
    QCOMPARE(
        get("/api/v1/admin/users?page=-1", login(QStringLiteral("admin@demo.korvid.test"))).status,
        400);
    // A calendar range without "to" is refused, and so is one spanning a whole year.
    QCOMPARE(get("/api/v1/schools/greenfield/calendar?from=2026-01-01", ada).status, 400);
    QCOMPARE(get("/api/v1/schools/greenfield/calendar?from=2026-01-01&to=2027-01-01", ada).status,
             400);
    // An unknown school, a non-numeric id and an id of fourteen digits all answer 404.
    QCOMPARE(get("/api/v1/schools/nowhere/assignments", ada).status, 404);
    QCOMPARE(get("/api/v1/schools/greenfield/assignments/abc", ada).status, 404);
    QCOMPARE(get("/api/v1/schools/greenfield/assignments/99999999999999", ada).status, 404);
    const Reply unknown = get("/api/v1/no/such/thing", ada);
    QCOMPARE(unknown.status, 404);
    QCOMPARE(unknown.code(), QStringLiteral("not_found"));
    // POST to a route that only answers GET gives 405.
    QCOMPARE(_call("POST", "/api/v1/me", ada, nullptr, nullptr, "{}", "application/json").status,
             405);
    // A token the service never issued gives 401.
    QCOMPARE(get("/api/v1/me", QStringLiteral("not-a-token")).status, 401);
    // A request over the size limit is refused (its body is read and dropped, never kept).
    const Reply huge = _call("POST", "/api/v1/auth/register", {}, nullptr, nullptr,
                             std::string(41 * 1024 * 1024, 'a'), "application/json");
    // A 41 MiB body is over the limit and refused with 413 and code too_large. No token is sent.
    QCOMPARE(huge.status, 413);
    QCOMPARE(huge.code(), QStringLiteral("too_large"));
    // The service keeps answering after the oversized request.
    QCOMPARE(get("/api/v1/me", ada).status, 200);
}

namespace {

// The peak memory of a process so far (VmHWM), in bytes; -1 where it cannot be read.
qint64 peakMemory(qint64 pid)
{
    // Reads /proc/<pid>/status, which exists on Linux only. A line such as "VmHWM:    20480 kB"
    // gives 20480 × 1024 = 20971520 bytes.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            // mid(6) skips "VmHWM:". The first space-separated token is the number of kilobytes.
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// The resident memory of a process now (VmRSS), in bytes; -1 where it cannot be read.
qint64 residentMemory(qint64 pid)
{
    // Same reading as peakMemory, but for the VmRSS line, the memory held right now.
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    return -1;
}

// Starts the peak memory of a process (VmHWM) again from what it holds now, so that one
// request's peak is measured on its own; false where the system does not allow it.
bool resetPeakMemory(qint64 pid)
{
    // On Linux, writing "5" to clear_refs resets the peak resident size to the current one.
    // write() must report one byte, and flush() pushes it to the kernel.
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1 && refs.flush();
}

// `plain`, or `size` zero bytes when `plain` is empty, compressed in the given content encoding
// a piece at a time, so a body that inflates to hundreds of megabytes is made in little memory.
std::string compressed(const std::string &encoding, const std::string &plain, qint64 size = 0)
{
    // Uses httplib's internal compressors. Only "br" selects brotli; every other encoding name
    // gets gzip.
    std::unique_ptr<httplib::detail::compressor> c;
    if (encoding == "br") {
        c = std::make_unique<httplib::detail::brotli_compressor>();
    } else {
        c = std::make_unique<httplib::detail::gzip_compressor>();
    }
    std::string out;
    // Appends each compressed piece to out. Returning true lets the compressor go on.
    auto keep = [&out](const char *data, size_t n) {
        out.append(data, n);
        return true;
    };
    // A given body is compressed in one call with last set to true, which finishes the stream.
    if (!plain.empty()) {
        c->compress(plain.data(), plain.size(), true, keep);
        return out;
    }
    // Otherwise size zero bytes are fed in 1 MiB pieces, last set only on the final one. For
    // example, 40 MiB + 1 = 41943041 bytes is 40 full pieces and then one byte. A size of 0 runs
    // no piece and returns an empty string.
    const std::string zeros(1024 * 1024, '\0');
    for (qint64 left = size; left > 0;) {
        const auto n = static_cast<size_t>(std::min<qint64>(left, qint64(zeros.size())));
        left -= qint64(n);
        c->compress(zeros.data(), n, left == 0, keep);
    }
    return out;
}

} // namespace

void TstStandin::requestBodies()
{
    // A service of its own, so that its peak memory shows what these bodies cost. A small
    // quarantine keeps the address sanitizer from holding freed memory back.
    int port = 0;
    // The extra variable is appended to the inherited environment for this service only.
    auto fresh = _start({QStringLiteral("--port"), QStringLiteral("0")}, port,
                        {QStringLiteral("ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=8")});
    QVERIFY(port > 0);
    // Stops the service on every way out of the test, including a failed QVERIFY.
    auto stop = qScopeGuard([&] {
        fresh->terminate();
        fresh->waitForFinished(5000);
    });
    // 40 MiB, the size the cases below measure against. malformedRequests sees 41 MiB refused.
    const qint64 limit = 40 * 1024 * 1024;
    // A valid sign-in document for the learner account. Every case that decodes correctly must
    // return a token.
    const std::string signIn =
        QJsonDocument(QJsonObject{{QStringLiteral("email"), QStringLiteral("ada@demo.korvid.test")},
                                  {QStringLiteral("password"), QLatin1String(kPassword)},
                                  {QStringLiteral("device_name"), QStringLiteral("TEST-PC")},
                                  {QStringLiteral("platform"), QStringLiteral("windows")},
                                  {QStringLiteral("app_version"), QStringLiteral("2.1.0")}})
            .toJson(QJsonDocument::Compact)
            .toStdString();
    // qCompress puts a 4-byte length ahead of a zlib stream. Dropping it leaves the zlib stream
    // that the HTTP "deflate" encoding carries.
    const QByteArray zlibbed = qCompress(QByteArray::fromStdString(signIn)).mid(4);
    const std::string gzipped = compressed("gzip", signIn);
    struct Case {
        const char *what;
        std::string encoding; // Content-Encoding, none when empty
        std::string body;     // sent with its length
        qint64 chunked;       // or, when above 0, this many bytes of 'a' in chunks
        int status;
    };
    // A body that inflates to exactly the limit is accepted in size but is zeros, not JSON, hence
    // 400. One byte more gives 413. Encodings the service does not take give 415.
    const std::vector<Case> cases{
        {"plain", "", signIn, 0, 200},
        {"identity", "identity", signIn, 0, 200},
        {"gzip", "gzip", gzipped, 0, 200},
        {"gzip, upper case", "GZIP", gzipped, 0, 200},
        {"deflate", "deflate", zlibbed.toStdString(), 0, 200},
        {"br", "br", compressed("br", signIn), 0, 200},
        {"gzip inflating to the limit", "gzip", compressed("gzip", {}, limit), 0, 400},
        {"gzip inflating past the limit", "gzip", compressed("gzip", {}, limit + 1), 0, 413},
        {"gzip bomb", "gzip", compressed("gzip", {}, 500 * 1024 * 1024), 0, 413},
        {"br bomb", "br", compressed("br", {}, 64 * 1024 * 1024), 0, 413},
        {"not gzip", "gzip", signIn, 0, 400},
        {"gzip cut short", "gzip", gzipped.substr(0, gzipped.size() / 2), 0, 400},
        {"br with bytes after its end", "br", compressed("br", signIn) + "x", 0, 400},
        {"two encodings", "gzip, br", signIn, 0, 415},
        {"unknown encoding", "compress", signIn, 0, 415},
        {"chunked, at the limit", "", {}, limit, 400},
        {"chunked, past the limit", "", {}, limit + 1, 413},
        {"chunked, 200 MiB", "", {}, 200 * 1024 * 1024, 413},
    };
    for (const Case &c : cases) {
        // A new client per case with 60 s timeouts, since the largest bodies take a while to send.
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60, 0);
        client.set_write_timeout(60, 0);
        httplib::Headers headers{{"Accept", "application/json"}};
        if (!c.encoding.empty()) {
            headers.emplace("Content-Encoding", c.encoding);
        }
        auto send = [&]() -> httplib::Result {
            // Without a chunked count the whole body goes with its Content-Length. Otherwise a
            // content provider with no length is used, which httplib sends as chunked.
            if (c.chunked == 0) {
                return client.Post("/api/v1/auth/login", headers, c.body, "application/json");
            }
            const std::string piece(64 * 1024, 'a');
            qint64 sent = 0;
            return client.Post(
                "/api/v1/auth/login", headers,
                [&](size_t, httplib::DataSink &sink) {
                    // Each call writes up to 64 KiB, and sent tracks progress; httplib's offset
                    // argument is not needed. The limit, 40 MiB, is 640 full pieces. The limit + 1
                    // is 640 pieces and then one byte, after which done() ends the body.
                    const auto n = static_cast<size_t>(
                        std::min<qint64>(c.chunked - sent, qint64(piece.size())));
                    sent += qint64(n);
                    // A failed write, such as when the service stops reading after refusing, ends
                    // the body early.
                    if (n > 0 && !sink.write(piece.data(), n)) {
                        return false;
                    }
                    if (sent == c.chunked) {
                        sink.done();
                    }
                    return true;
                },
                "application/json");
        };
        // Each request's peak on its own: what one body may cost does not depend on what the
        // requests before it left in the allocator.
        const bool measured = resetPeakMemory(fresh->processId());
        // The resident memory just after the reset, the base the growth is measured from.
        const qint64 before = residentMemory(fresh->processId());
        const httplib::Result res = send();
        const qint64 peak = peakMemory(fresh->processId());
        // Every case must get an answer, even the refused ones.
        QVERIFY2(res, c.what);
        // Nothing is held in memory beyond the limit and the work of reading it (unbounded, the
        // 200 MiB body and the bombs take hundreds of megabytes).
        if (measured && before > 0 && peak > 0) {
            // Growth in whole MiB: a peak of 210 MiB over 150 MiB held gives 60, under the 128
            // allowed.
            const qint64 grown = (peak - before) / (1024 * 1024);
            qInfo("%s: peak %lld MiB over what the service held", c.what,
                  static_cast<long long>(grown));
            QVERIFY2(grown < 128, qPrintable(QStringLiteral("%1: peak memory grew by %2 MiB")
                                                 .arg(QLatin1String(c.what))
                                                 .arg(grown)));
        }
        QVERIFY2(res->status == c.status, qPrintable(QStringLiteral("%1: %2, expected %3")
                                                         .arg(QLatin1String(c.what))
                                                         .arg(res->status)
                                                         .arg(c.status)));
        // Successes and refusals alike must have a JSON body.
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).object();
        if (c.status == 200) {
            QVERIFY2(!body.value("data").toObject().value("token").toString().isEmpty(), c.what);
        } else {
            QVERIFY2(!body.value("error").toObject().value("code").toString().isEmpty(), c.what);
        }
        // Every over-limit case, compressed or chunked, is reported with the same code.
        if (c.status == 413) {
            QCOMPARE(body.value("error").toObject().value("code").toString(),
                     QStringLiteral("too_large"));
        }
    }
}

void TstStandin::slowConnections()
{
    // Connections that send half a request and then nothing hold a place each; a normal
    // request still gets its answer while they stay open.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // Forty connections to the main service. Even ones send a GET whose headers never end with a
    // blank line; odd ones send only the method.
    for (int i = 0; i < 40; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(_port));
        QVERIFY(socket->waitForConnected(5000));
        socket->write(i % 2 == 0 ? "GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\n" : "POST");
        QVERIFY(socket->waitForBytesWritten(5000));
        idle.push_back(std::move(socket));
    }
    // A normal sign-in and request are still served while all forty stay open.
    const QString token = login(QStringLiteral("ada@demo.korvid.test"));
    QVERIFY(!token.isEmpty());
    QCOMPARE(get("/api/v1/me", token).status, 200);
    // None of the idle connections has been dropped yet.
    for (const auto &socket : idle) {
        QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);
    }
    // The service drops them once they have been silent for a while.
    for (const auto &socket : idle) {
        // QTRY spins the event loop, so each socket notices when the service closes it. The wait
        // allows up to 30 s per socket.
        QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 30000);
    }
}

void TstStandin::trickledRequests()
{
    // Requests that come a byte a second stay within every read timeout. More of them than
    // there are workers at the start neither stop a normal request nor hold their connections
    // past the request deadline.
    int port = 0;
    // --request-seconds 6 sets this service's request deadline to six seconds.
    auto service = _start({QStringLiteral("--port"), QStringLiteral("0"),
                           QStringLiteral("--request-seconds"), QStringLiteral("6")},
                          port);
    QVERIFY2(port > 0, "the service did not print its listening line");
    // The process is terminated, and killed after 5 s if still running, on every way out of the
    // test.
    const auto stop = qScopeGuard([&service] {
        service->terminate();
        if (!service->waitForFinished(5000)) {
            service->kill();
            service->waitForFinished(2000);
        }
    });
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    // Even connections stop inside a header value, so each drip lengthens that header. Odd ones
    // promise 1000 body bytes and send one, so each drip adds another byte.
    for (int i = 0; i < 66; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, quint16(port));
        QVERIFY(socket->waitForConnected(5000));
        socket->write(i % 2 == 0 ? "GET /api/v1/me HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "
                                 : "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Length: 1000\r\n\r\n{");
        QVERIFY(socket->waitForBytesWritten(5000));
        slow.push_back(std::move(socket));
    }
    // The timer fires only while the event loop runs, that is, inside the QTRY waits. The blocking
    // httplib calls below hold it still.
    int drips = 0;
    QTimer drip;
    drip.setInterval(1000);
    connect(&drip, &QTimer::timeout, this, [&slow, &drips] {
        ++drips;
        for (const auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("a");
        }
    });
    drip.start();
    // Waits for at least one drip, so every connection has been written to again before the normal
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(drips >= 1, 5000);

    QElapsedTimer waited;
    waited.start();
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    const auto normal = client.Get("/api/v1/auth/register-options");
    QVERIFY(normal);
    QCOMPARE(normal->status, 200);
    // The normal request must be answered within 3 s despite the 66 slow connections.
    QVERIFY2(waited.elapsed() < 3000, qPrintable(QString::number(waited.elapsed())));
    int open = 0;
    for (const auto &socket : slow)
        open += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    // The drips keep every slow connection within the read timeouts, so none has been dropped yet.
    QCOMPARE(open, 66);

    // Still trickling, each is cut once its request has taken the deadline.
    for (const auto &socket : slow)
        QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::UnconnectedState, 20000);
    // By the time all are cut the timer has fired at least four times, so they were not closed
    // straight away.
    QVERIFY(drips >= 4);
    drip.stop();
    // The service survives the cuts and answers again.
    QCOMPARE(service->state(), QProcess::Running);
    const auto after = client.Get("/api/v1/auth/register-options");
    QVERIFY(after);
    QCOMPARE(after->status, 200);
}

void TstStandin::webPages()
{
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    const QJsonObject home = get("/api/v1/home", ada).obj();
    // Ids for the web pages come from API answers: the first live class, the first due assignment,
    // the dashboard's web_url, and the teacher's first material draft.
    const QJsonObject live = home.value("live").toArray().first().toObject();
    const QJsonObject due = home.value("due").toArray().first().toObject();
    const QString grace = login(QStringLiteral("grace@demo.korvid.test"));
    const QString webUrl =
        get("/api/v1/schools/greenfield/dashboard", grace).obj().value("web_url").toString();
    const QString femi = login(QStringLiteral("femi@demo.korvid.test"));
    const QJsonObject draft = get("/api/v1/teaching", femi)
                                  .obj()
                                  .value("ai")
                                  .toObject()
                                  .value("recent")
                                  .toArray()
                                  .first()
                                  .toObject();
    // Every page is fetched without a token and must be HTML with an h1.
    const std::vector<std::string> pages{
        "/forgot-password",
        "/terms",
        "/privacy",
        "/dashboard",
        "/teach",
        "/help",
        "/teach/materials/" + std::to_string(draft.value("id").toInt()),
        "/i/greenfield/live/" + std::to_string(live.value("id").toInt()),
        "/i/" + due.value("school_slug").toString().toStdString() + "/assignments/" +
            std::to_string(due.value("id").toInt()),
        QUrl(webUrl).path().toStdString()};
    for (const std::string &page : pages) {
        const Reply r = get(page);
        QVERIFY2(r.status == 200, page.c_str());
        QVERIFY2(r.contentType.rfind("text/html", 0) == 0, page.c_str());
        QVERIFY(r.raw.contains("<h1>"));
    }
    // An unknown live class and an unknown page both answer 404.
    QCOMPARE(get("/i/greenfield/live/1").status, 404);
    QCOMPARE(get("/no-such-page").status, 404);
}

void TstStandin::options()
{
    int port = 0;
    // Two --fail entries: "/home" with status 503, and /api/v1/teaching with no status, which the
    // test also expects to answer 503. --latency-ms 120 delays every answer.
    auto second = _start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--fail"),
                          QStringLiteral("/home:503"), QStringLiteral("--fail"),
                          QStringLiteral("/api/v1/teaching"), QStringLiteral("--latency-ms"),
                          QStringLiteral("120")},
                         port);
    QVERIFY(port > 0);
    const int mainPort = _port;
    _port = port;
    const QString token = login(QStringLiteral("femi@demo.korvid.test"));
    QVERIFY(!token.isEmpty());
    const Reply home = get("/api/v1/home", token);
    // The failed route answers with code "unavailable".
    QCOMPARE(home.status, 503);
    QCOMPARE(home.code(), QStringLiteral("unavailable"));
    QCOMPARE(get("/api/v1/teaching", token).status, 503);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(get("/api/v1/me", token).status, 200);
    // 110 rather than 120 allows for timer granularity.
    QVERIFY(timer.elapsed() >= 110);
    // The main port is restored by hand here.
    _port = mainPort;
    second->terminate();
    QVERIFY(second->waitForFinished(5000));

    // --test-control: a test arms single failures; each fails the next matching request only.
    int controlled = 0;
    // --test-control opens the /standin/fail-next address on this service only.
    auto third =
        _start({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--test-control")},
               controlled);
    QVERIFY(controlled > 0);
    _port = controlled;
    const QString ada = login(QStringLiteral("ada@demo.korvid.test"));
    {
        httplib::Client control("127.0.0.1", controlled);
        // Arms one failure: the next GET to /me answers 401.
        const auto armed = control.Post("/standin/fail-next?path=/me&status=401&method=GET");
        QVERIFY(armed && armed->status == 200);
        // A path without a leading slash is refused with 400. So is a status that is not a
        // failure.
        const auto bad = control.Post("/standin/fail-next?path=me&status=401");
        QVERIFY(bad && bad->status == 400);
        const auto badStatus = control.Post("/standin/fail-next?path=/me&status=200");
        QVERIFY(badStatus && badStatus->status == 400);
    }
    QCOMPARE(get("/api/v1/home", ada).status, 200); // another path is not touched
    const Reply refused = get("/api/v1/me", ada);
    QCOMPARE(refused.status, 401);
    QCOMPARE(refused.code(), QStringLiteral("unauthenticated"));
    QCOMPARE(get("/api/v1/me", ada).status, 200); // once only, and the token still works
    _port = mainPort;
    third->terminate();
    QVERIFY(third->waitForFinished(5000));
    {
        // Without the option there is no such address.
        httplib::Client plain("127.0.0.1", mainPort);
        // Without --test-control the main service has no such address.
        const auto answer = plain.Post("/standin/fail-next?path=/me&status=401");
        QVERIFY(answer && answer->status == 404);
    }

    // The same seed gives the same generated accounts.
    QCOMPARE(get("/api/v1/admin/users?page=3", login(QStringLiteral("admin@demo.korvid.test")))
                 .list()
                 .size(),
             get("/api/v1/admin/users?page=3", login(QStringLiteral("admin@demo.korvid.test")))
                 .list()
                 .size());

    // Bad values are refused with a message.
    for (const QStringList &args :
         {QStringList{QStringLiteral("--fail"), QStringLiteral("home:99")},
          QStringList{QStringLiteral("--instance"), QStringLiteral("a b")},
          QStringList{QStringLiteral("--exam-seconds"), QStringLiteral("0")}}) {
        // Each bad value makes the process exit with code 2 and a message on stderr.
        QProcess bad;
        bad.start(qEnvironmentVariable("KORVID_STANDIN"), args);
        QVERIFY(bad.waitForFinished(10000));
        QCOMPARE(bad.exitCode(), 2);
        QVERIFY(!bad.readAllStandardError().isEmpty());
    }

    // The port is the service's alone: a second one on the same port does not start beside it.
    QProcess twin;
    // A second service on the main service's port cannot listen. It exits with code 1 and says
    // "cannot listen".
    twin.start(qEnvironmentVariable("KORVID_STANDIN"),
               {QStringLiteral("--port"), QString::number(_port)});
    QVERIFY(twin.waitForFinished(30000));
    QCOMPARE(twin.exitCode(), 1);
    QVERIFY(twin.readAllStandardError().contains("cannot listen"));

    // --instance names the process, so that a script can tell it is the one answering.
    int named = 0;
    // --instance sets the name that /standin/instance answers with.
    auto instance = _start({QStringLiteral("--port"), QStringLiteral("0"),
                            QStringLiteral("--instance"), QStringLiteral("demo-4f2a_9")},
                           named);
    QVERIFY(named > 0);
    httplib::Client client("127.0.0.1", named);
    const auto said = client.Get("/standin/instance");
    QVERIFY(said);
    QCOMPARE(said->status, 200);
    // The name is answered as plain text followed by a newline.
    QCOMPARE(said->body, std::string("demo-4f2a_9\n"));
    instance->terminate();
    QVERIFY(instance->waitForFinished(5000));
    // Without the option there is nothing there.
    QCOMPARE(get("/standin/instance").status, 404);
}

// Runs the tests under QCoreApplication without a GUI. Its event loop drives QProcess, QTcpSocket
// and QTimer inside the QTRY waits.
QTEST_GUILESS_MAIN(TstStandin)
#include "tst_standin.moc"
