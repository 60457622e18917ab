// The sign-in and code screens driven through their widgets against a loopback service: what
// goes out on the wire, when nothing goes out, the banners and the e-mail error line, the
// keyboard path, the eye toggle, the links, the way back from the code screen while the
// service cannot be reached, and pages that go while the service is still answering.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "screen_fixture.h"
#include "screens/sign_in.h"
#include "session.h"
#include "settings.h"
#include "testkit.h"
#include "ui/auth_frame.h"
#include "ui/navigation.h"

#include <QAction>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

using namespace korvid;
using korvid::test::await;
using namespace Qt::StringLiterals;
using korvid::test::FakeServer;
using korvid::test::ScreenFixture;

namespace {

// The message the service sends for every refused password; tests compare banners and labels
// against it, and the first row of emailFieldMessage reuses it as the field message.
const QString wrongCredentials = QStringLiteral("The email or password is incorrect.");
// The verify endpoint's message for any code other than "123456".
const QString wrongCode = QStringLiteral("That code is not valid.");

// Parses the recorded request body as JSON; a body that is not a JSON object gives an empty
// object, so later value() lookups yield empty strings instead of failing.
QJsonObject bodyOf(const FakeServer::Seen &seen)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(seen.body)).object();
}

// The service's sign-in endpoints on the fixture's server. Passwords decide the answer: "right"
// signs in (the account "mfa@school.test" then needs a code), "field" fails with a message for
// "email" as well, anything else fails with the plain message. Every answer passes the gate.
class SignInService {
public:
    // Each handler below runs on a server thread, not the test thread, which is why shared state
    // goes through a mutex or an atomic.
    explicit SignInService(ScreenFixture &fx)
        : m_server(fx.server)
    {
        // The handlers are registered on the fixture's server, so they answer the fixture's Api
        // from the moment the constructor returns.
        auto &http = m_server.http();
        FakeServer &server = m_server;
        // The state is captured as a copy of the shared_ptr and the server by reference, so each
        // handler keeps the state alive for as long as it is registered.
        http.Post("/api/v1/auth/login", [state = m_state, &server](const httplib::Request &req,
                                                                   httplib::Response &res) {
            // Passing the gate comes first, before the body is read. A test that closed the gate
            // holds the request here, and waitUntilHeld sees it there until the gate opens.
            server.gate.pass();
            const QJsonObject body =
                QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            const QString password = body.value(QStringLiteral("password")).toString();
            // "field" is checked before "right", so its answer never depends on the e-mail. The
            // message is read under the mutex because setFieldMessage writes it from the test
            // thread.
            if (password == QStringLiteral("field")) {
                std::lock_guard lock(state->mutex);
                // The field errors go out as the JSON object {"email": message}; the page reads
                // them back through fieldErrors().
                const QByteArray fields =
                    QJsonDocument(QJsonObject{{QStringLiteral("email"), state->fieldMessage}})
                        .toJson(QJsonDocument::Compact);
                return FakeServer::error(res, 422, QStringLiteral("invalid"), wrongCredentials,
                                         fields);
            }
            // Any other password, including an empty one, gets the plain 422 with no field errors.
            if (password != QStringLiteral("right"))
                return FakeServer::error(res, 422, QStringLiteral("invalid"), wrongCredentials);
            // Only "right" reaches here: the mfa account gets a token with no user, and any other
            // e-mail gets a token with a user at once.
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("mfa@school.test"))
                return FakeServer::data(res, R"({"token":"t-mfa","mfa_required":true})");
            FakeServer::data(res, R"({"token":"t-ann","user":{"id":1,"name":"Ann Lee"}})");
        });
        http.Post(
            "/api/v1/auth/verify", [&server](const httplib::Request &req, httplib::Response &res) {
                server.gate.pass();
                const QJsonObject body =
                    QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
                // An exact comparison. "123 456" would be refused here, so the code tests rely on
                // the client stripping spaces before it sends.
                if (body.value(QStringLiteral("code")).toString() != QStringLiteral("123456"))
                    return FakeServer::error(res, 422, QStringLiteral("invalid_code"), wrongCode);
                FakeServer::data(res, R"({"user":{"id":7,"name":"Mo Diaz"}})");
            });
        // The endpoint a session refresh reaches; after expire() it answers 401 to every request,
        // whatever token is sent.
        http.Get("/api/v1/me",
                 [state = m_state, &server](const httplib::Request &, httplib::Response &res) {
                     server.gate.pass();
                     // An atomic read, so no lock is needed, unlike fieldMessage.
                     if (state->meExpired)
                         return FakeServer::error(res, 401, QStringLiteral("unauthenticated"),
                                                  QStringLiteral("Sign in."));
                     FakeServer::data(res, R"({"id":1,"name":"Ann Lee"})");
                 });
        // Answers "true" whatever token the request carries.
        http.Post("/api/v1/auth/logout",
                  [&server](const httplib::Request &, httplib::Response &res) {
                      server.gate.pass();
                      FakeServer::data(res, "true");
                  });
    }

    // The "email" message of a "field" failure.
    void setFieldMessage(const QString &message)
    {
        // The same mutex the "field" handler holds while it reads the message.
        std::lock_guard lock(m_state->mutex);
        m_state->fieldMessage = message;
    }
    // From now on "/me" says the token has expired.
    void expire() { m_state->meExpired = true; }

    // Filters the server's whole request log by method and exact path, keeping the log's order;
    // tests use the count to prove that repeated Returns or clicks sent one request.
    QList<FakeServer::Seen> posts(const std::string &path) const
    {
        QList<FakeServer::Seen> out;
        for (const auto &seen : m_server.requests()) {
            if (seen.method == "POST" && seen.path == path)
                out.append(seen);
        }
        return out;
    }

private:
    // State shared between the test thread and the handler threads: the mutex guards fieldMessage
    // only, and meExpired is atomic on its own.
    struct State {
        std::mutex mutex;
        QString fieldMessage;
        std::atomic<bool> meExpired{false};
    };
    FakeServer &m_server;
    // Made per service, so each test starts with no field message and an unexpired "/me".
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Searches the whole subtree by objectName; a missing widget or one of another type gives nullptr.
template <typename T> T *child(const QWidget *root, const char *name)
{
    return root->findChild<T *>(QLatin1String(name));
}

// Whether `w` is shown on screen within its window (all ancestors visible).
bool shown(const QWidget *w)
{
    // isVisibleTo checks only the ancestors up to the window, so the window's own visibility is
    // checked as well; null is never shown.
    return w && w->isVisibleTo(w->window()) && w->window()->isVisible();
}

// Visible labels anywhere under `root` whose text is `text`.
int visibleLabelsWith(const QWidget *root, const QString &text)
{
    // A count rather than a flag, so tests can prove that a message shows exactly once and is not
    // repeated under a field.
    int n = 0;
    for (const QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text() == text && shown(label))
            ++n;
    }
    return n;
}

QString focusName()
{
    // An empty name when nothing has focus, so QTRY_COMPARE can poll before focus arrives without
    // dereferencing null.
    QWidget *f = QApplication::focusWidget();
    return f ? f->objectName() : QString();
}

} // namespace

// Each test slot gets a fresh signed-out fixture and service from init(), so no server state,
// token or session carries over between slots or data rows.
class TestSignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void missingInputSendsNothing_data();
    void missingInputSendsNothing();
    void enterMovesOnThenSubmitsOnce();
    void passwordKeptAfterFailureEmptiedAfterSuccess();
    void emailFieldMessage_data();
    void emailFieldMessage();
    void offlineShowsTheServiceMessage();
    void expiryNoticeUntilAnAttemptFails_data();
    void expiryNoticeUntilAnAttemptFails();
    void eyeTogglesThePassword();
    void forgotPasswordOpensTheWebSite();
    void createAccountOpensOnTop();
    void tabFollowsTheScreen();
    void guardianEmailAfterAChildsProfile_data();
    void guardianEmailAfterAChildsProfile();
    void developmentOriginIsNamed_data();
    void developmentOriginIsNamed();
    void signInOutlivesThePage_data();
    void signInOutlivesThePage();

    void codeGoesOutWithoutSpaces_data();
    void codeGoesOutWithoutSpaces();
    void codeOutlivesThePage_data();
    void codeOutlivesThePage();
    void rootShowsCodeAndGoesBackWhileOffline();
    void unansweredStoreSignsInForThisRun_data();
    void unansweredStoreSignsInForThisRun();

private:
    // Shows `page` in the fixture's window, `size` large, and makes the window active.
    template <typename Page> Page *showAndActivate(Page *page, QSize size = {1280, 820});

    // The fixture owns the server, Api, session and window every test drives.
    std::unique_ptr<ScreenFixture> m_fx;
    // Built on m_fx's server, so it must be made after the fixture.
    std::unique_ptr<SignInService> m_service;
};

void TestSignIn::init()
{
    // Starts signed out, so each sign-in page opens empty unless a test signs in first.
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{});
    // The handlers are registered before any page exists, so a page's first request always has an
    // answer.
    m_service = std::make_unique<SignInService>(*m_fx);
}

void TestSignIn::cleanup()
{
    // The fixture is released before the service; the handlers already hold their own references
    // to the shared state.
    m_fx.reset();
    m_service.reset();
}

template <typename Page> Page *TestSignIn::showAndActivate(Page *page, QSize size)
{
    // Focus and keyboard tests need an active window: without activation, focusWidget() stays null
    // and key clicks go nowhere.
    m_fx->show(page, size);
    m_fx->window->activateWindow();
    // Failure only warns, so the test goes on and the focus checks that follow report what went
    // wrong.
    if (!QTest::qWaitForWindowActive(m_fx->window.get()))
        qWarning("the window did not become active");
    return page;
}

void TestSignIn::guardianEmailAfterAChildsProfile_data()
{
    // The focus column is where the cursor starts: the password field when an e-mail is already
    // filled in, the e-mail field otherwise.
    QTest::addColumn<bool>("childProfile"); // a child's profile ended before the screen
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("focus");
    QTest::newRow("after a child's profile") << true << u"ngozi@x.test"_s << u"password"_s;
    QTest::newRow("first start") << false << QString() << u"email"_s;
}

void TestSignIn::guardianEmailAfterAChildsProfile()
{
    QFETCH(bool, childProfile);
    if (childProfile) {
        const QJsonObject child{{u"id"_s, 105},
                                {u"name"_s, u"Tomi Okafor"_s},
                                {u"acting_child_profile"_s, true},
                                {u"guardian_email"_s, u"ngozi@x.test"_s}};
        // Adopting a user marked as a child profile and then leaving it signs the session out; the
        // guardian's e-mail is what the page fills in.
        await(m_fx->session.adopt(u"t-child"_s, child));
        await(m_fx->session.leaveChildProfile());
        QVERIFY(!m_fx->session.user());
    }
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTEST(child<QLineEdit>(page, "email")->text(), "email");
    // QTRY because focus is set after the window's activation events run, not while the page is
    // built.
    QTRY_VERIFY(QApplication::focusWidget());
    QTEST(QApplication::focusWidget()->objectName(), "focus");
}

void TestSignIn::developmentOriginIsNamed_data()
{
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("built-in service") << true;
    QTest::newRow("another service") << false;
}

// A service other than the built-in one is named on the page, in one line.
void TestSignIn::developmentOriginIsNamed()
{
    QFETCH(bool, builtIn);
    // A second Api bound to the built-in origin; the fixture's own Api points at the loopback
    // server, which is never the built-in origin.
    Api builtInApi(settings::builtInOrigin());
    Session builtInSession(builtInApi);
    Session &session = builtIn ? builtInSession : m_fx->session;
    // The page goes before the session it was made with.
    const std::unique_ptr<SignInPage> page(showAndActivate(new SignInPage(session)));
    auto *line = page->findChild<QLabel *>(QStringLiteral("development-origin"));
    if (builtIn) {
        // The label is absent altogether, not just hidden.
        QVERIFY(!line);
        return;
    }
    QVERIFY(shown(line));
    // The origin is the fixture server's own, shown with the "(development)" suffix.
    QCOMPARE(line->text(), QStringLiteral("Connected to ") + m_fx->server.origin() +
                               QStringLiteral(" (development)"));
}

void TestSignIn::missingInputSendsNothing_data()
{
    // Rows: an e-mail of spaces counts as missing even with a good password (one row with a tab as
    // well), a missing password, and both fields empty.
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("e-mail of spaces") << QStringLiteral("    ") << QStringLiteral("right") << true;
    QTest::newRow("e-mail of spaces, button")
        << QStringLiteral(" \t ") << QStringLiteral("right") << false;
    QTest::newRow("no password") << QStringLiteral("ann@school.test") << QString() << true;
    QTest::newRow("nothing") << QString() << QString() << false;
}

void TestSignIn::missingInputSendsNothing()
{
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(bool, byEnter);
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTest::keyClicks(child<QLineEdit>(page, "email"), email);
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(pw, password);
    if (byEnter)
        QTest::keyClick(pw, Qt::Key_Return);
    else
        QTest::mouseClick(child<QPushButton>(page, "sign-in"), Qt::LeftButton);

    // Checked at once after the key or click with no event loop run, so the refusal happens
    // synchronously on the page.
    QVERIFY(!page->busy());
    QCOMPARE(page->error(), SignInPage::missingInput);
    auto *banner = child<detail::Banner>(page, "error-banner");
    QVERIFY(shown(banner));
    QCOMPARE(banner->message(), QStringLiteral("Enter your email and password."));
    QCOMPARE(banner->tone(), PillTone::bad);
    QCOMPARE(m_fx->api.inFlight(), 0); // a request, had one been made, would be out now
    // Settling lets any late queued request reach the server before the count is taken.
    m_fx->settle();
    QCOMPARE(m_fx->server.count(), 0);
}

void TestSignIn::enterMovesOnThenSubmitsOnce()
{
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    // Initial focus lands on the e-mail field after the window becomes active, hence the polling
    // compare.
    QTRY_COMPARE(focusName(), QStringLiteral("email"));

    // Leading and trailing spaces; the body check further down expects the e-mail trimmed.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("  ann@school.test "));
    // Return in the e-mail field moves focus to the password field instead of submitting.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("password"));
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("right"));
    QCOMPARE(pw->text(), QStringLiteral("right"));
    QCOMPARE(m_fx->server.count(), 0); // Enter in the e-mail field sent nothing

    m_fx->server.gate.close(); // the answer waits while the page is busy
    // Two Returns while the answer is held: the second must find the page busy and send nothing.
    QTest::keyClick(pw, Qt::Key_Return);
    QTest::keyClick(pw, Qt::Key_Return);
    auto *button = child<QPushButton>(page, "sign-in");
    QVERIFY(page->busy());
    QCOMPARE(button->text(), QStringLiteral("Signing in..."));
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton); // disabled: no third request either
    // One request waits at the gate; inFlight of 1 shows that neither the second Return nor the
    // disabled button added another.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(m_fx->api.inFlight(), 1);
    m_fx->server.gate.open();

    // Opening the gate lets the answer through; busy clears only once it has been handled.
    QTRY_VERIFY(!page->busy());
    QCOMPARE(button->text(), QStringLiteral("Sign in"));
    QVERIFY(button->isEnabled());
    const auto logins = m_service->posts("/api/v1/auth/login");
    QCOMPARE(logins.size(), 1);
    // The one login carries the trimmed e-mail and the password exactly as typed.
    const QJsonObject body = bodyOf(logins.first());
    QCOMPARE(body.value(QStringLiteral("email")).toString(), QStringLiteral("ann@school.test"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("right"));
    QVERIFY(m_fx->session.user().has_value());
}

void TestSignIn::passwordKeptAfterFailureEmptiedAfterSuccess()
{
    // A narrower window than the default 1280 wide.
    auto *page = showAndActivate(new SignInPage(m_fx->session), {700, 820});
    auto *email = child<QLineEdit>(page, "email");
    auto *pw = child<QLineEdit>(page, "password");
    auto *banner = child<detail::Banner>(page, "error-banner");
    QTest::keyClicks(email, QStringLiteral("ann@school.test"));
    QTest::keyClicks(pw, QStringLiteral("wrong"));
    QTest::keyClick(pw, Qt::Key_Return);
    // The refusal arrives asynchronously, hence QTRY.
    QTRY_VERIFY(page->error().has_value());
    QVERIFY(!page->busy());
    QCOMPARE(pw->text(), QStringLiteral("wrong"));
    QCOMPARE(email->text(), QStringLiteral("ann@school.test"));
    QVERIFY(shown(banner));
    QCOMPARE(banner->message(), wrongCredentials);
    QVERIFY(!m_fx->session.user());

    // Selecting all makes the typed text replace "wrong" instead of appending to it.
    pw->selectAll();
    QTest::keyClicks(pw, QStringLiteral("right"));
    QTest::keyClick(pw, Qt::Key_Return);
    // Checked straight after Return, before any answer can arrive.
    QVERIFY(!shown(banner)); // the old error goes as the new attempt starts
    QTRY_VERIFY(m_fx->session.user().has_value());
    QTRY_VERIFY(!page->busy());
    // After success the password field is emptied, the error cleared and the token saved in the
    // store under the server's origin.
    QCOMPARE(pw->text(), QString());
    QVERIFY(!page->error());
    QCOMPARE(m_fx->platform.store->get(m_fx->api.serverOrigin(), QStringLiteral("token")),
             QStringLiteral("t-ann"));
}

void TestSignIn::emailFieldMessage_data()
{
    QTest::addColumn<QString>("fieldMessage");
    QTest::addColumn<bool>("lineShown");
    // When the field message equals the banner's, no separate line shows, so the same text never
    // appears twice; a message of its own gets the line.
    QTest::newRow("same as the banner") << wrongCredentials << false;
    QTest::newRow("its own message")
        << QStringLiteral("This account is locked. Try again in 15 minutes.") << true;
}

void TestSignIn::emailFieldMessage()
{
    QFETCH(QString, fieldMessage);
    QFETCH(bool, lineShown);
    m_service->setFieldMessage(fieldMessage);
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTest::keyClicks(child<QLineEdit>(page, "email"), QStringLiteral("ann@school.test"));
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(pw, QStringLiteral("field"));
    QTest::keyClick(pw, Qt::Key_Return);
    QTRY_VERIFY(page->error().has_value());
    // The map comes from the fields object the service sent, keyed by field name.
    QCOMPARE(page->fieldErrors().value(QStringLiteral("email")), fieldMessage);

    auto *line = child<QLabel>(page, "email-error");
    QCOMPARE(shown(line), lineShown);
    // Once, even in the first row where the field message is the same text.
    QCOMPARE(visibleLabelsWith(page, wrongCredentials), 1); // the banner, once
    if (lineShown) {
        QCOMPARE(line->text(), fieldMessage);
        QCOMPARE(visibleLabelsWith(page, fieldMessage), 1);
    }

    // A later local error keeps the field message of the attempt under the field.
    pw->clear();
    // An empty password fails locally with missingInput and no request, yet the field line from
    // the earlier answer stays.
    QTest::keyClick(pw, Qt::Key_Return);
    QCOMPARE(page->error(), SignInPage::missingInput);
    QVERIFY(shown(line));
    QCOMPARE(line->text(), fieldMessage);
}

void TestSignIn::offlineShowsTheServiceMessage()
{
    // The request fails to connect and gets no HTTP answer, so there are no field errors and the
    // page shows its own connection message.
    m_fx->server.stop(); // nobody listens on the port any more
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTest::keyClicks(child<QLineEdit>(page, "email"), QStringLiteral("ann@school.test"));
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(pw, QStringLiteral("right"));
    QTest::keyClick(pw, Qt::Key_Return);
    QTRY_VERIFY(page->error().has_value());
    QCOMPARE(*page->error(),
             QStringLiteral("Could not reach KORVID. Check your internet connection and try "
                            "again."));
    // The password is kept after this failure too.
    QCOMPARE(pw->text(), QStringLiteral("right"));
    QVERIFY(!shown(child<QLabel>(page, "email-error")));
}

void TestSignIn::expiryNoticeUntilAnAttemptFails_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("error");
    // Rows: a refusal from the service and a local missing-input error; either one removes the
    // expiry notice.
    QTest::newRow("refused by the service") << QStringLiteral("wrong") << wrongCredentials;
    QTest::newRow("nothing typed") << QString() << SignInPage::missingInput;
}

void TestSignIn::expiryNoticeUntilAnAttemptFails()
{
    QFETCH(QString, password);
    QFETCH(QString, error);
    // Signed in, then the token expires on the next request.
    await(m_fx->session.signIn(QStringLiteral("ann@school.test"), QStringLiteral("right")));
    m_service->expire();
    // If refresh throws, it must be the 401 from "/me"; either way the session has to lose its
    // user and set the expired notice.
    try {
        await(m_fx->session.refresh());
    } catch (const ApiException &e) {
        QCOMPARE(e.status, 401);
    }
    QTRY_VERIFY(!m_fx->session.user());
    QCOMPARE(m_fx->session.notice(), Session::expiredNotice);

    // The page reads the session's notice when it is made, showing it in the info banner rather
    // than the error banner.
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    auto *notice = child<detail::Banner>(page, "notice-banner");
    auto *banner = child<detail::Banner>(page, "error-banner");
    QVERIFY(shown(notice));
    QCOMPARE(notice->tone(), PillTone::info);
    QCOMPARE(notice->message(), QStringLiteral("You have been signed out. Please sign in again."));
    QVERIFY(!shown(banner));

    QTest::keyClicks(child<QLineEdit>(page, "email"), QStringLiteral("ann@school.test"));
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(pw, password);
    QTest::keyClick(pw, Qt::Key_Return);
    // In the refused row the request is in flight, so busy is true and the notice still shows; in
    // the empty row the error is immediate, busy is false and the notice is already gone.
    QVERIFY(shown(notice) == page->busy()); // still there while the attempt runs
    QTRY_COMPARE(page->error(), error);
    QVERIFY(!shown(notice));
    QVERIFY(shown(banner));
    QCOMPARE(banner->tone(), PillTone::bad);
    QCOMPARE(banner->message(), error);
    // The expiry text is on no visible label, banner or otherwise.
    QCOMPARE(visibleLabelsWith(page, Session::expiredNotice), 0);
}

void TestSignIn::eyeTogglesThePassword()
{
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    auto *pw = child<QLineEdit>(page, "password");
    // The eye is a QAction inside the line edit, found among the field's children by name.
    auto *eye = pw->findChild<QAction *>(QStringLiteral("password-visibility"));
    QVERIFY(eye);
    QVERIFY(!page->showPassword());
    QCOMPARE(pw->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
    QTest::keyClicks(pw, QStringLiteral("s3cret"));

    // Triggering flips echo mode and tooltip together; the typed text is untouched.
    eye->trigger();
    QVERIFY(page->showPassword());
    QCOMPARE(pw->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QStringLiteral("Hide password"));
    QCOMPARE(pw->text(), QStringLiteral("s3cret"));

    eye->trigger();
    QVERIFY(!page->showPassword());
    QCOMPARE(pw->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
    // Hidden with "•", whatever the platform style would pick.
    QVERIFY(pw->styleSheet().contains(QStringLiteral("lineedit-password-character: 8226")));
}

void TestSignIn::forgotPasswordOpensTheWebSite()
{
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTest::mouseClick(child<QPushButton>(page, "forgot-password"), Qt::LeftButton);
    // The opener records each URL instead of launching a browser: exactly one, the server origin
    // plus "/forgot-password", and no request goes to the service.
    QCOMPARE(m_fx->platform.opener->urls.size(), 1);
    QCOMPARE(m_fx->platform.opener->urls.first(),
             QUrl(m_fx->server.origin() + QStringLiteral("/forgot-password")));
    QCOMPARE(m_fx->server.count(), 0);
}

void TestSignIn::createAccountOpensOnTop()
{
    showAndActivate(new SignInPage(m_fx->session));
    // The fixture wraps the page in a stack; the create-account button is found through the stack.
    PageStack *stack = m_fx->stack();
    auto *go = child<QPushButton>(stack, "go-sign-up");
    QCOMPARE(go->text(), QStringLiteral("Create an account"));

    // Before the registration page is plugged in: a plain page under the stack's app bar.
    QTest::mouseClick(go, Qt::LeftButton);
    // The plain page is pushed on top of the sign-in page, giving depth 2.
    QCOMPARE(stack->depth(), 2);
    auto *plain = child<QWidget>(stack, "sign-up-plain");
    QVERIFY(shown(plain));
    // The app bar is a sibling of the plain page, under the same parent.
    QVERIFY(shown(plain->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar"))));
    stack->pop();
    QCOMPARE(stack->depth(), 1);
    // Back on the button that opened the page.
    QTRY_COMPARE(focusName(), QStringLiteral("go-sign-up"));

    // The registration page from the maker the screen was made with: the same session, and
    // its own way back.
    Session *given = nullptr;
    // Records which session the maker was given, so the test can check it is the fixture's own
    // rather than a copy.
    auto maker = [&given](Session &session, QWidget *parent) -> QWidget * {
        given = &session;
        auto *page = new QLabel(QStringLiteral("registration"), parent);
        page->setObjectName(QStringLiteral("test-sign-up"));
        return page;
    };
    // A second page, with the maker, replaces the first in the fixture.
    showAndActivate(new SignInPage(m_fx->session, maker));
    PageStack *made = m_fx->stack();
    QTest::mouseClick(child<QPushButton>(made, "go-sign-up"), Qt::LeftButton);
    QCOMPARE(made->depth(), 2);
    QCOMPARE(given, &m_fx->session);
    auto *page = child<QWidget>(made, "test-sign-up");
    QVERIFY(shown(page));
    // The made page brings its own way back, so no app bar shows above it.
    QVERIFY(!shown(page->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar"))));
    made->pop();
    QCOMPARE(made->depth(), 1);
    // After the pop the sign-in page is visible again under the stack.
    QVERIFY(shown(child<QWidget>(made, "sign-in-page")));
}

void TestSignIn::tabFollowsTheScreen()
{
    showAndActivate(new SignInPage(m_fx->session));
    QTRY_COMPARE(focusName(), QStringLiteral("email"));
    // The eye that shows the password is a stop of its own, right after the field.
    const QStringList order{QStringLiteral("password"), QStringLiteral("password-visibility"),
                            QStringLiteral("sign-in"), QStringLiteral("forgot-password"),
                            QStringLiteral("go-sign-up")};
    // Each Tab goes from whatever has focus now, and the name is compared at every step, so the
    // first wrong stop is where the check fails.
    for (const QString &next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(focusName(), next);
    }
}

void TestSignIn::signInOutlivesThePage_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("accepted") << QStringLiteral("right") << true;
    QTest::newRow("refused") << QStringLiteral("wrong") << false;
}

// The page goes while the service checks the password: the session signs in all the same when
// the service accepts (the root switch, not the page, shows what follows), and stays signed out
// when it refuses. Nothing touches the page.
void TestSignIn::signInOutlivesThePage()
{
    QFETCH(QString, password);
    QFETCH(bool, signedIn);
    auto *page = showAndActivate(new SignInPage(m_fx->session));
    QTest::keyClicks(child<QLineEdit>(page, "email"), QStringLiteral("ann@school.test"));
    auto *pw = child<QLineEdit>(page, "password");
    QTest::keyClicks(pw, password);
    // Closing the gate keeps the answer back until the page has gone.
    m_fx->server.gate.close();
    QTest::keyClick(pw, Qt::Key_Return);
    // Held means the request reached the server before the page was closed.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QVERIFY(page->busy());
    // The page is destroyed while its request is still unanswered.
    m_fx->closePage();
    m_fx->server.gate.open();
    // inFlight falls to 0 only once the answer has been handled, so the session state below is
    // final.
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QCOMPARE(m_service->posts("/api/v1/auth/login").size(), 1);
    QCOMPARE(m_fx->session.user().has_value(), signedIn);
    // Only an accepted password sets the token "t-ann" and stores it; a refusal leaves no token in
    // the Api or the store.
    QCOMPARE(m_fx->api.token,
             signedIn ? std::optional<QString>(QStringLiteral("t-ann")) : std::nullopt);
    QCOMPARE(m_fx->platform.store->has(m_fx->api.serverOrigin(), QStringLiteral("token")),
             signedIn);
}

void TestSignIn::codeGoesOutWithoutSpaces_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inField");
    QTest::addColumn<QString>("sent");
    QTest::addColumn<bool>("accepted");
    // The field accepts 7 characters, so "123 4567" is cut to "123 456"; spaces are stripped
    // before sending. Short and empty codes are not checked locally: "12 34" goes out as "1234"
    // and the service refuses it.
    QTest::newRow("space in the middle") << QStringLiteral("123 456") << QStringLiteral("123 456")
                                         << QStringLiteral("123456") << true;
    QTest::newRow("cut at seven") << QStringLiteral("123 4567") << QStringLiteral("123 456")
                                  << QStringLiteral("123456") << true;
    QTest::newRow("short code goes to the service")
        << QStringLiteral("12 34") << QStringLiteral("12 34") << QStringLiteral("1234") << false;
    QTest::newRow("empty code goes to the service") << QString() << QString() << QString() << false;
}

void TestSignIn::codeGoesOutWithoutSpaces()
{
    QFETCH(QString, typed);
    QFETCH(QString, inField);
    QFETCH(QString, sent);
    QFETCH(bool, accepted);
    // The mfa account signs in with token "t-mfa" and no user, leaving the session waiting for a
    // code.
    await(m_fx->session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("right")));
    QVERIFY(m_fx->session.needsCode());
    // Drops the login from the server's log so only the code page's requests remain.
    m_fx->server.clearRequests();

    auto *page = showAndActivate(new CodePage(m_fx->session), {700, 820});
    QTRY_COMPARE(focusName(), QStringLiteral("code"));
    auto *code = child<QLineEdit>(page, "code");
    // Seven allows six digits plus one space.
    QCOMPARE(code->maxLength(), 7);
    QCOMPARE(code->placeholderText(), QStringLiteral("000000"));
    QTest::keyClicks(code, typed);
    QCOMPARE(code->text(), inField);
    m_fx->server.gate.close(); // the answer waits while the page is busy
    // Two Returns while the answer is held, and posts() then proves only one verify went out.
    QTest::keyClick(code, Qt::Key_Return);
    QTest::keyClick(code, Qt::Key_Return);
    auto *button = child<QPushButton>(page, "continue");
    QVERIFY(page->busy());
    QCOMPARE(button->text(), QStringLiteral("Checking..."));
    QVERIFY(!button->isEnabled());
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(m_fx->api.inFlight(), 1);
    m_fx->server.gate.open();

    QTRY_VERIFY(!page->busy());
    QCOMPARE(button->text(), QStringLiteral("Continue"));
    const auto verifies = m_service->posts("/api/v1/auth/verify");
    QCOMPARE(verifies.size(), 1);
    QCOMPARE(bodyOf(verifies.first()).value(QStringLiteral("code")).toString(), sent);
    auto *banner = child<detail::Banner>(page, "error-banner");
    if (accepted) {
        QVERIFY(!m_fx->session.needsCode());
        QVERIFY(m_fx->session.user().has_value());
        QVERIFY(!shown(banner));
    } else {
        QVERIFY(m_fx->session.needsCode());
        QVERIFY(shown(banner));
        QCOMPARE(banner->tone(), PillTone::bad);
        QCOMPARE(banner->message(), wrongCode);
        // The field keeps the typed text, space included.
        QCOMPARE(code->text(), inField); // the code stays for correcting
    }
}

void TestSignIn::codeOutlivesThePage_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("accepted") << QStringLiteral("123 456") << true;
    QTest::newRow("refused") << QStringLiteral("654 321") << false;
}

// The code page goes while the service checks the code: an accepted code signs the account in
// all the same, a refused one leaves the session waiting for a code. Nothing touches the page.
void TestSignIn::codeOutlivesThePage()
{
    QFETCH(QString, code);
    QFETCH(bool, accepted);
    // Same starting state as in codeGoesOutWithoutSpaces: a token and no user.
    await(m_fx->session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("right")));
    QVERIFY(m_fx->session.needsCode());
    auto *page = showAndActivate(new CodePage(m_fx->session));
    auto *field = child<QLineEdit>(page, "code");
    QTest::keyClicks(field, code);
    m_fx->server.gate.close();
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QVERIFY(page->busy());
    m_fx->closePage();
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QCOMPARE(m_service->posts("/api/v1/auth/verify").size(), 1);
    QCOMPARE(m_fx->session.needsCode(), !accepted);
    QCOMPARE(m_fx->session.user().has_value(), accepted);
    if (accepted)
        QCOMPARE(s(*m_fx->session.user(), QLatin1StringView("name")), QStringLiteral("Mo Diaz"));
    // The verify answer carries no token, so "t-mfa" stays whether the code was accepted or not.
    QCOMPARE(m_fx->api.token, std::optional<QString>(QStringLiteral("t-mfa")));
}

void TestSignIn::rootShowsCodeAndGoesBackWhileOffline()
{
    // The root switches screens on session state; restore() with nothing stored leaves it on the
    // sign-in screen inside a page stack.
    auto *app = showAndActivate(new KorvidApp(m_fx->session));
    await(m_fx->session.restore());
    QCOMPARE(app->screen(), RootScreen::SignIn);
    QVERIFY(qobject_cast<PageStack *>(app->current()));
    QTRY_COMPARE(focusName(), QStringLiteral("email"));

    // The whole path by keyboard: e-mail, Return to the password, password, Return to submit.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("mfa@school.test"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("right"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // The mfa answer moves the root to the code screen and saves the token before any code is
    // sent.
    QTRY_COMPARE(app->screen(), RootScreen::Code);
    QCOMPARE(app->current()->objectName(), QStringLiteral("code-page"));
    QTRY_COMPARE(focusName(), QStringLiteral("code"));
    QCOMPARE(m_fx->platform.store->get(m_fx->api.serverOrigin(), QStringLiteral("token")),
             QStringLiteral("t-mfa"));

    // With the server gone, going back must work locally: the session drops the pending code, the
    // Api's token and the stored token.
    m_fx->server.stop(); // the service cannot be reached from here on
    QTest::mouseClick(child<QPushButton>(app->current(), "other-account"), Qt::LeftButton);
    QTRY_COMPARE(app->screen(), RootScreen::SignIn);
    QVERIFY(!m_fx->session.needsCode());
    QVERIFY(!m_fx->api.token);
    QVERIFY(!m_fx->platform.store->has(m_fx->api.serverOrigin(), QStringLiteral("token")));
    QTRY_COMPARE(focusName(), QStringLiteral("email"));
}

void TestSignIn::unansweredStoreSignsInForThisRun_data()
{
    QTest::addColumn<bool>("hanging");
    QTest::newRow("store answers") << false;
    QTest::newRow("store does not answer") << true;
}

// A keychain behind an unlock prompt that nobody answers: after the limit the shell shows,
// signed in for this run, and the window says that the sign-in was not saved.
void TestSignIn::unansweredStoreSignsInForThisRun()
{
    QFETCH(bool, hanging);
    // The limit is saved and put back by the RAII struct, because a failing QCOMPARE returns early
    // and would otherwise leave 300 ms for later tests.
    const auto limit = SecureTokenStore::answerTimeLimit();
    SecureTokenStore::setAnswerTimeLimit(std::chrono::milliseconds(300));
    struct Restore {
        std::chrono::milliseconds limit;
        ~Restore() { SecureTokenStore::setAnswerTimeLimit(limit); }
    } restoreLimit{limit};

    auto *app = showAndActivate(new KorvidApp(m_fx->session));
    await(m_fx->session.restore());
    QCOMPARE(app->screen(), RootScreen::SignIn);
    // Set only after restore() so the store answered that read; only the save after signing in
    // hangs.
    m_fx->platform.store->hanging = hanging;
    QTRY_COMPARE(focusName(), QStringLiteral("email"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ann@school.test"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("right"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // In both rows the shell appears; in the hanging row only after the time limit runs out.
    QTRY_COMPARE(app->screen(), RootScreen::Shell);
    QCOMPARE(m_fx->api.token, std::optional<QString>(QStringLiteral("t-ann")));
    // Saved only when the store answers; the Api holds the token for this run either way.
    QCOMPARE(m_fx->platform.store->has(m_fx->api.serverOrigin(), QStringLiteral("token")),
             !hanging);
    auto *notice = app->window()->findChild<QLabel *>(QStringLiteral("toast-text"));
    if (!hanging) {
        // With a store that answers, no toast exists or it is hidden.
        QVERIFY(!notice || !notice->isVisible());
        return;
    }
    // The toast may be made only after the limit, so it is looked up again until it exists.
    QTRY_VERIFY((notice = app->window()->findChild<QLabel *>(QStringLiteral("toast-text"))));
    QTRY_VERIFY(notice->isVisible());
    QCOMPARE(notice->text(), Session::notSavedNotice);
}

QTEST_MAIN(TestSignIn)
#include "tst_sign_in.moc"
