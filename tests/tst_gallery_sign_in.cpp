// Renders the sign-in and code screens offscreen, wide (1280 x 820) and narrow (700 x 820), at
// rest and in their message states, and saves PNGs into $KORVID_GALLERY_DIR (skipped when it
// is not set). The states are reached through the widgets against a loopback service.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "screens/sign_in.h"
#include "session.h"
#include "settings.h"
#include "testkit.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;

namespace {

const QSize wide{1280, 820};
const QSize narrow{700, 820};

struct World {
    FakePlatform platform;
    FakeServer server;
    std::atomic<int> delayMs{0};
    Api api{server.origin()};
    Session session{api};

    World()
    {
        settings::setServerOrigin(server.origin());
        auto &http = server.http();
        http.Post("/api/v1/auth/login", [this](const httplib::Request &req,
                                               httplib::Response &res) {
            if (const int ms = delayMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            const QJsonObject body =
                QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("email")).toString() == QStringLiteral("mfa@school.test"))
                return FakeServer::data(res, R"({"token":"t-mfa","mfa_required":true})");
            FakeServer::error(res, 422, QStringLiteral("invalid"),
                              QStringLiteral("The email or password is incorrect."),
                              R"({"email":"No account uses this email address."})");
        });
        http.Post("/api/v1/auth/verify", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::error(res, 422, QStringLiteral("invalid_code"),
                              QStringLiteral("That code is not valid or has expired."));
        });
        http.Get("/api/v1/me", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::error(res, 401, QStringLiteral("unauthenticated"), QString());
        });
    }
};

} // namespace

class TestGallerySignIn : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void signInAtRest();
    void signInFailed();
    void signInExpired();
    void signInBusy();
    void codeAtRest();
    void codeFailed();

private:
    void save(QWidget *widget, QSize size, const QString &name);
    QWidget *show(QWidget *widget, QSize size);
    QDir m_dir;
};

void TestGallerySignIn::initTestCase()
{
    const QString dir = korvid::test::galleryDir();
    if (dir.isEmpty())
        QSKIP("KORVID_GALLERY_DIR is not set");
    m_dir = QDir(dir);
    initApplication();
}

QWidget *TestGallerySignIn::show(QWidget *widget, QSize size)
{
    widget->resize(size);
    widget->show();
    widget->activateWindow();
    if (!QTest::qWaitForWindowActive(widget))
        qWarning("window not active");
    return widget;
}

void TestGallerySignIn::save(QWidget *widget, QSize size, const QString &name)
{
    widget->resize(size);
    if (!widget->isVisible())
        show(widget, size);
    QTest::qWait(40); // queued layout requests and first paints
    const QPixmap shot = widget->grab();
    QVERIFY(!shot.isNull());
    const QString path = m_dir.filePath(QStringLiteral("sign_in_%1.png").arg(name));
    QVERIFY2(shot.save(path), qPrintable(path));
}

void TestGallerySignIn::signInAtRest()
{
    World world;
    for (const auto &[size, name] :
         {std::pair{wide, QStringLiteral("wide")}, std::pair{narrow, QStringLiteral("narrow")}}) {
        SignInPage page(world.session);
        save(&page, size, name);
    }
}

void TestGallerySignIn::signInFailed()
{
    World world;
    SignInPage page(world.session);
    show(&page, wide);
    QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("email")),
                     QStringLiteral("ann.lee@northfield.school"));
    auto *pw = page.findChild<QLineEdit *>(QStringLiteral("password"));
    QTest::keyClicks(pw, QStringLiteral("not-my-password"));
    QTest::keyClick(pw, Qt::Key_Return);
    QTRY_VERIFY(page.error().has_value());
    save(&page, wide, QStringLiteral("failed_wide"));
    save(&page, narrow, QStringLiteral("failed_narrow"));
    // The password in clear, with the struck eye.
    pw->findChild<QAction *>(QStringLiteral("password-visibility"))->trigger();
    save(&page, narrow, QStringLiteral("failed_password_shown_narrow"));
}

void TestGallerySignIn::signInExpired()
{
    World world;
    world.api.token = QStringLiteral("t-old");
    // A signed-in session whose token the service no longer accepts.
    await(world.session.adopt(QStringLiteral("t-old"), Record{{QStringLiteral("id"), 1}}));
    try {
        await(world.session.refresh());
    } catch (const ApiException &) {
    }
    QTRY_VERIFY(!world.session.user());
    SignInPage page(world.session);
    save(&page, wide, QStringLiteral("expired_wide"));
    save(&page, narrow, QStringLiteral("expired_narrow"));
}

void TestGallerySignIn::signInBusy()
{
    World world;
    world.delayMs = 1500;
    SignInPage page(world.session);
    show(&page, wide);
    QTest::keyClicks(page.findChild<QLineEdit *>(QStringLiteral("email")),
                     QStringLiteral("ann.lee@northfield.school"));
    auto *pw = page.findChild<QLineEdit *>(QStringLiteral("password"));
    QTest::keyClicks(pw, QStringLiteral("correct horse"));
    QTest::keyClick(pw, Qt::Key_Return);
    QVERIFY(page.busy());
    save(&page, wide, QStringLiteral("busy_wide"));
    QTRY_VERIFY_WITH_TIMEOUT(!page.busy(), 10000);
}

void TestGallerySignIn::codeAtRest()
{
    World world;
    await(world.session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("pw")));
    for (const auto &[size, name] : {std::pair{wide, QStringLiteral("code_wide")},
                                     std::pair{narrow, QStringLiteral("code_narrow")}}) {
        CodePage page(world.session);
        save(&page, size, name);
    }
}

void TestGallerySignIn::codeFailed()
{
    World world;
    await(world.session.signIn(QStringLiteral("mfa@school.test"), QStringLiteral("pw")));
    CodePage page(world.session);
    show(&page, wide);
    auto *code = page.findChild<QLineEdit *>(QStringLiteral("code"));
    QTest::keyClicks(code, QStringLiteral("482 913"));
    QTest::keyClick(code, Qt::Key_Return);
    QTRY_VERIFY(page.error().has_value());
    save(&page, wide, QStringLiteral("code_failed_wide"));
    save(&page, narrow, QStringLiteral("code_failed_narrow"));
}

QTEST_MAIN(TestGallerySignIn)
#include "tst_gallery_sign_in.moc"
