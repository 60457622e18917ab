// Renders the sign-in and code screens offscreen, wide (1280 x 820) and narrow (700 x 820), at
// rest and in their message states, and saves PNGs into $KORVID_GALLERY_DIR (nothing is saved
// when it is not set). The states are reached through the widgets against a loopback service.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "screen_fixture.h"
#include "screens/sign_in.h"
#include "session.h"
#include "testkit.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakeServer;
using korvid::test::ScreenFixture;

namespace {

const QSize wide{1280, 820};
const QSize narrow{700, 820};

// The sign-in endpoints on the fixture's server: every sign-in fails with a field message
// except for "mfa@school.test", which then needs a code; every code is refused; "/me" says the
// token has expired. Every answer passes the gate.
void serveSignIn(FakeServer &server)
{
    auto &http = server.http();
    http.Post("/api/v1/auth/login", [&server](const httplib::Request &req, httplib::Response &res) {
        server.gate.pass();
        const QJsonObject body =
            QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        if (body.value(QStringLiteral("email")).toString() == QStringLiteral("mfa@school.test"))
            return FakeServer::data(res, R"({"token":"t-mfa","mfa_required":true})");
        FakeServer::error(res, 422, QStringLiteral("invalid"),
                          QStringLiteral("The email or password is incorrect."),
                          R"({"email":"No account uses this email address."})");
    });
    http.Post("/api/v1/auth/verify", [&server](const httplib::Request &, httplib::Response &res) {
        server.gate.pass();
        FakeServer::error(res, 422, QStringLiteral("invalid_code"),
                          QStringLiteral("That code is not valid or has expired."));
    });
    http.Get("/api/v1/me", [&server](const httplib::Request &, httplib::Response &res) {
        server.gate.pass();
        FakeServer::error(res, 401, QStringLiteral("unauthenticated"), QString());
    });
}

} // namespace

class TestGallerySignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void signInAtRest();
    void signInFailed();
    void signInExpired();
    void signInBusy();
    void codeAtRest();
    void codeFailed();

private:
    // Shows `page` in the fixture's window at `size` and makes the window active.
    template <typename Page> Page *show(Page *page, QSize size);
    // Saves the window at `size` as "sign_in_" + `name`.
    void save(QSize size, const QString &name);

    std::unique_ptr<ScreenFixture> m_fx;
};

void TestGallerySignIn::init()
{
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{});
    serveSignIn(m_fx->server);
}

void TestGallerySignIn::cleanup()
{
    m_fx.reset();
}

template <typename Page> Page *TestGallerySignIn::show(Page *page, QSize size)
{
    m_fx->show(page, size);
    m_fx->window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_fx->window.get()))
        qWarning("window not active");
    return page;
}

void TestGallerySignIn::save(QSize size, const QString &name)
{
    m_fx->window->resize(size);
    m_fx->settle();
    QCOMPARE(m_fx->window->size(), size);
    QVERIFY(test::saveGallery(m_fx->window.get(), QStringLiteral("sign_in_") + name));
}

void TestGallerySignIn::signInAtRest()
{
    for (const auto &[size, name] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        show(new SignInPage(m_fx->session), size);
        save(size, name);
    }
}

void TestGallerySignIn::signInFailed()
{
    auto *page = show(new SignInPage(m_fx->session), wide);
    QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("email")),
                     QStringLiteral("ann.lee@northfield.school"));
    auto *pw = page->findChild<QLineEdit *>(QStringLiteral("password"));
    QTest::keyClicks(pw, QStringLiteral("not-my-password"));
    QTest::keyClick(pw, Qt::Key_Return);
    QTRY_VERIFY(page->error().has_value());
    save(wide, QStringLiteral("failed_wide"));
    save(narrow, QStringLiteral("failed_narrow"));
    // The password in clear, with the struck eye.
    pw->findChild<QAction *>(QStringLiteral("password-visibility"))->trigger();
    save(narrow, QStringLiteral("failed_password_shown_narrow"));
}

void TestGallerySignIn::signInExpired()
{
    // A signed-in session whose token the service no longer accepts.
    await(m_fx->session.adopt(QStringLiteral("t-old"), Record{{QStringLiteral("id"), 1}}));
    try {
        await(m_fx->session.refresh());
    } catch (const ApiException &) {
    }
    QTRY_VERIFY(!m_fx->session.user());
    show(new SignInPage(m_fx->session), wide);
    save(wide, QStringLiteral("expired_wide"));
    save(narrow, QStringLiteral("expired_narrow"));
}

void TestGallerySignIn::signInBusy()
{
    auto *page = show(new SignInPage(m_fx->session), wide);
    QTest::keyClicks(page->findChild<QLineEdit *>(QStringLiteral("email")),
                     QStringLiteral("ann.lee@northfield.school"));
    auto *pw = page->findChild<QLineEdit *>(QStringLiteral("password"));
    QTest::keyClicks(pw, QStringLiteral("correct horse"));
    m_fx->server.gate.close(); // busy until the answer is let through
    QTest::keyClick(pw, Qt::Key_Return);
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QVERIFY(page->busy());
    save(wide, QStringLiteral("busy_wide"));
    m_fx->server.gate.open();
    QTRY_VERIFY(!page->busy());
}

void TestGallerySignIn::codeAtRest()
{
    await(m_fx->session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("pw")));
    for (const auto &[size, name] : {std::pair{wide, QStringLiteral("code_wide")},
                                     std::pair{narrow, QStringLiteral("code_narrow")}}) {
        show(new CodePage(m_fx->session), size);
        save(size, name);
    }
}

void TestGallerySignIn::codeFailed()
{
    await(m_fx->session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("pw")));
    auto *page = show(new CodePage(m_fx->session), wide);
    auto *code = page->findChild<QLineEdit *>(QStringLiteral("code"));
    QTest::keyClicks(code, QStringLiteral("482 913"));
    QTest::keyClick(code, Qt::Key_Return);
    QTRY_VERIFY(page->error().has_value());
    save(wide, QStringLiteral("code_failed_wide"));
    save(narrow, QStringLiteral("code_failed_narrow"));
}

QTEST_MAIN(TestGallerySignIn)
#include "tst_gallery_sign_in.moc"
