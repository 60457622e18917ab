// The signed-in frame as widgets over a real Api and Session against a loopback service: the
// sidebar's two modes, badges, the top bar, the child banner's way back, sign-out, the page
// stacks, the school picker, keyboard use and the root switch keeping the frame per account;
// and the frame's requests held back while the frame or its page goes.
#include "brand.h"
#include "clock.h"
#include "fake_server.h"
#include "json_kit.h"
#include "main.h"
#include "screen_fixture.h"
#include "screens/exams.h"
#include "screens/pages.h"
#include "screens/shell/chrome.h"
#include "screens/shell/shell.h"
#include "testkit.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <map>
#include <memory>
#include <mutex>

using namespace korvid;
using korvid::test::Account;
using korvid::test::accountRecord;
using korvid::test::accountToken;
using korvid::test::await;
using korvid::test::compact;
using korvid::test::FakeServer;
using korvid::test::ScreenFixture;
using namespace Qt::StringLiterals;

namespace {

std::string bearer(const httplib::Request &req)
{
    const std::string h = req.get_header_value("Authorization");
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

// What the frame asks of the service, on the fixture's server: "/me" answers by token (every
// kind of account under its fixture token, and what a test adds), "/profiles/return" takes the
// parent password "pw", "/auth/logout" always succeeds. Every answer passes the gate.
class FrameService {
public:
    explicit FrameService(ScreenFixture &fx)
        : m_fx(fx)
    {
        for (const Account account : test::allAccounts())
            m_users->byToken[accountToken(account).toStdString()] = compact(accountRecord(account));
        auto &http = fx.server.http();
        FakeServer &server = fx.server;
        http.Get("/api/v1/me",
                 [users = m_users, &server](const httplib::Request &req, httplib::Response &res) {
                     server.gate.pass();
                     std::lock_guard lock(users->mutex);
                     const auto it = users->byToken.find(bearer(req));
                     if (it == users->byToken.end())
                         return FakeServer::error(res, 401, u"unauthenticated"_s, u"Sign in."_s);
                     FakeServer::data(res, it->second);
                 });
        http.Post("/api/v1/profiles/return", [&server](const httplib::Request &req,
                                                       httplib::Response &res) {
            server.gate.pass();
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value("password"_L1).toString() != "pw"_L1)
                return FakeServer::error(res, 422, u"invalid"_s, u"That password is not right."_s);
            FakeServer::data(res, "true");
        });
        http.Post("/api/v1/auth/logout",
                  [&server](const httplib::Request &, httplib::Response &res) {
                      server.gate.pass();
                      FakeServer::data(res, "true");
                  });
    }

    // The guardian (signed in by the fixture) opens the child's profile with the PIN, so that
    // the guardian's sign-in is parked the way the program parks it.
    void openChildProfile()
    {
        const QString child = accountToken(Account::childProfile);
        m_fx.server.http().Post(R"(/api/v1/profiles/(\d+)/open)", [child](const httplib::Request &,
                                                                          httplib::Response &res) {
            FakeServer::data(res, u"{\"token\":\""_s.toUtf8() + child.toUtf8() + "\"}");
        });
        await(m_fx.session.openChild(1, u"2468"_s));
        QVERIFY(m_fx.session.childProfile());
        QVERIFY(m_fx.session.hasParked());
        m_fx.server.clearRequests();
    }
    // Signs `user` in under `token`; "/me" answers with it from then on.
    void signIn(const Record &user, const QString &token)
    {
        setUser(token, user);
        await(m_fx.session.adopt(token, user));
    }
    void setUser(const QString &token, const Record &user)
    {
        std::lock_guard lock(m_users->mutex);
        m_users->byToken[token.toStdString()] = compact(user);
    }
    int requests(const std::string &path) const
    {
        int n = 0;
        for (const auto &seen : m_fx.server.requests())
            n += seen.path == path ? 1 : 0;
        return n;
    }

private:
    struct Users {
        std::mutex mutex;
        std::map<std::string, QByteArray> byToken;
    };
    ScreenFixture &m_fx;
    std::shared_ptr<Users> m_users = std::make_shared<Users>();
};

// The frame's pages in these tests: the test's own "assignments" page (below).
PageTable testPages();

// Shows a frame for the account signed in, `width` wide.
Shell *openShell(ScreenFixture &fx, int width = 1280, PageTable pages = testPages())
{
    auto *shell = new Shell(fx.session, std::move(pages));
    fx.show(shell, {width, 820});
    return shell;
}

shell::NavTile *tile(const ScreenFixture &fx, const QString &key)
{
    return fx.find<shell::NavTile>(u"nav:"_s + key);
}

// The test's own "assignments" page: counts its builds, remembers its context and opens a
// detail page on top.
struct ListPage {
    static inline int builds = 0;
    static inline QString slug;
    static QWidget *build(const PageContext &context)
    {
        ++builds;
        slug = context.schoolSlug;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("test-list"));
        auto *open = new QPushButton(QStringLiteral("Open"), page);
        open->setObjectName(QStringLiteral("open-detail"));
        QObject::connect(open, &QPushButton::clicked, page, [page] {
            auto *detail = new QLabel(QStringLiteral("Essay"));
            detail->setObjectName(QStringLiteral("test-detail"));
            PageStack::of(page)->push(detail, QStringLiteral("Essay"));
        });
        return page;
    }
};

PageTable testPages()
{
    return {{QStringLiteral("assignments"), &ListPage::build}};
}

// The child profile's record with its "guardian_name" replaced (or removed when undefined).
Record childWithGuardian(const QJsonValue &name)
{
    Record child = accountRecord(Account::childProfile);
    child.remove("guardian_name"_L1);
    if (!name.isUndefined())
        child.insert("guardian_name"_L1, name);
    return child;
}

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void compactBelow980_data();
    void compactBelow980();
    void badge_data();
    void badge();
    void badgeShowsItsWholeNumber_data();
    void badgeShowsItsWholeNumber();
    void topBarTexts_data();
    void topBarTexts();
    void childProfileBanner_data();
    void childProfileBanner();
    void parentPasswordNotGiven_data();
    void parentPasswordNotGiven();
    void parentPasswordWrongThenRight();
    void backWithoutParkedSignInLeadsToSignIn();
    void signOutAsksFirst();
    void stackBehaviours();
    void schoolPicker();
    void goChildrenForNonGuardianLandsHome();
    void placeholderPage();
    void keyboardNavigation();
    void rebuiltOnlyWhenIdChanges();
    void leavingATestAsks_data();
    void leavingATestAsks();

    void pageClosedWhileLoading_data();
    void pageClosedWhileLoading();
    void signOutOutlivesTheFrame();
    void backToParentOutlivesTheFrame_data();
    void backToParentOutlivesTheFrame();
};

void TestShell::cleanup()
{
    clock::setNow(std::nullopt);
    QCoreApplication::processEvents();
}

void TestShell::compactBelow980_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("compact");
    QTest::newRow("979") << 979 << true;
    QTest::newRow("980") << 980 << false;
}

void TestShell::compactBelow980()
{
    QFETCH(int, width);
    QFETCH(bool, compact);
    ScreenFixture fx(Account::learner);
    Shell *shell = openShell(fx, width);
    auto *sidebar = fx.find<shell::Sidebar>(QStringLiteral("sidebar"));
    QVERIFY(sidebar);
    QCOMPARE(shell->width(), width);
    QCOMPARE(shell->isCompact(), compact);
    QCOMPARE(sidebar->width(), compact ? 76 : 256);
    auto *assignments = tile(fx, QStringLiteral("assignments"));
    QVERIFY(assignments);
    QCOMPARE(assignments->isCompact(), compact);
    QCOMPARE(assignments->toolTip(), compact ? QStringLiteral("Assignments") : QString());
    auto *title = fx.find<QLabel>(QStringLiteral("nav-group:Learning"));
    QCOMPARE(title != nullptr, !compact);
    if (title)
        QCOMPARE(title->text(), QStringLiteral("LEARNING"));
    QCOMPARE(fx.findAll(QStringLiteral("nav-rule")).size(),
             compact ? 3 : 0); // Overview, Learning, Account

    // Crossing the line switches the mode and keeps the page.
    QWidget *page = shell->pageArea();
    fx.window->resize(compact ? 980 : 979, 820);
    QTRY_COMPARE(shell->isCompact(), !compact);
    QTRY_COMPARE(sidebar->width(), compact ? 256 : 76);
    QCOMPARE(shell->pageArea(), page);
}

void TestShell::badge_data()
{
    QTest::addColumn<int>("unread");
    QTest::newRow("0") << 0;
    QTest::newRow("1") << 1;
}

void TestShell::badge()
{
    QFETCH(int, unread);
    ScreenFixture fx(Account::guardian);
    Shell *shell = openShell(fx);
    QWidget *page = shell->pageArea();
    fx.session.setUnread(unread);
    auto *bell = fx.find<shell::IconButton>(QStringLiteral("alerts"));
    QCOMPARE(bell->badge(), unread);
    QCOMPARE(tile(fx, QStringLiteral("notifications"))->item().badge, unread);
    QCOMPARE(tile(fx, QStringLiteral("home"))->item().badge, 0);
    QCOMPARE(shell->pageArea(), page); // a new count keeps the page
}

void TestShell::badgeShowsItsWholeNumber_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("text");
    const QList<std::tuple<QString, QString, int>> places = {
        {u"bell"_s, u"alerts"_s, 1280},
        {u"wide sidebar"_s, u"nav:notifications"_s, 1280},
        {u"compact sidebar"_s, u"nav:notifications"_s, 900}};
    for (const auto &[where, place, width] : places) {
        QTest::newRow(qPrintable(where + u" 100"_s)) << width << place << 100 << u"100"_s;
        QTest::newRow(qPrintable(where + u" 999"_s)) << width << place << 999 << u"999"_s;
        QTest::newRow(qPrintable(where + u" 1000"_s)) << width << place << 1000 << u"999+"_s;
    }
}

// The badge, as drawn: a red capsule wide enough for its whole text and not cut off at the
// edge of the bell or the sidebar entry it sits on.
void TestShell::badgeShowsItsWholeNumber()
{
    QFETCH(int, width);
    QFETCH(QString, place);
    QFETCH(int, unread);
    QFETCH(QString, text);
    ScreenFixture fx(Account::guardian);
    openShell(fx, width);
    fx.session.setUnread(unread);
    QWidget *host = fx.find(place);
    QVERIFY(host);
    QCOMPARE(host->accessibleDescription(), text);
    QTRY_VERIFY(host->isVisible());

    QImage image(host->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    host->render(&image);
    // The widest run of the badge's red along a pixel row is the capsule's middle.
    const QColor red = Brand::color(Brand::badgeFill);
    auto isRed = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return qAbs(c.red() - red.red()) < 24 && qAbs(c.green() - red.green()) < 24 &&
               qAbs(c.blue() - red.blue()) < 24;
    };
    int bestLeft = -1;
    int bestRight = -1;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1;
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (!isRed(x, y))
                continue;
            if (left < 0)
                left = x;
            right = x;
        }
        if (left >= 0 && right - left > bestRight - bestLeft) {
            bestLeft = left;
            bestRight = right;
        }
    }
    QVERIFY2(bestLeft >= 0, "no badge drawn");
    // Not cut off: the capsule ends inside the widget on both sides …
    QVERIFY2(
        bestLeft > 0 && bestRight < image.width() - 1,
        qPrintable(u"badge from %1 to %2 in %3"_s.arg(bestLeft).arg(bestRight).arg(image.width())));
    // … and it is wider than its text (the text sits inside it with room to spare).
    const qreal textWidth = QFontMetricsF(Brand::font(Brand::Type::badge)).horizontalAdvance(text);
    QVERIFY2(bestRight - bestLeft + 1 > textWidth + 4,
             qPrintable(
                 u"badge %1 wide for text %2 wide"_s.arg(bestRight - bestLeft + 1).arg(textWidth)));
}

void TestShell::topBarTexts_data()
{
    QTest::addColumn<Record>("user");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("console");
    QTest::newRow("two words") << accountRecord(Account::learner) << "Ada Okafor · Student"
                               << "LEARNING";
    QTest::newRow("one word, no roles") << Record{{"id"_L1, 2}, {"name"_L1, "Ada"_L1}} << "Ada"
                                        << "LEARNING";
    Record threeWords = accountRecord(Account::guardian);
    threeWords.insert("name"_L1, "Ada Chioma Okafor"_L1);
    QTest::newRow("three words") << threeWords << "Ada Chioma · Parent"
                                 << "PARENT";
}

void TestShell::topBarTexts()
{
    QFETCH(Record, user);
    clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(9, 5, 3)));
    ScreenFixture fx{ScreenFixture::SignedOut{}};
    FrameService service(fx);
    service.signIn(user, u"t-row"_s);
    Shell *shell = openShell(fx);
    QTEST(fx.find<QAbstractButton>(QStringLiteral("account-chip"))->text(), "chip");
    QTEST(fx.find(QStringLiteral("console-label"))->accessibleName(), "console");
    QCOMPARE(fx.find<QLabel>(QStringLiteral("refreshed-at"))->text(),
             QStringLiteral("Refreshed 09:05:03"));

    // Refresh stamps the time; the chip opens the account page; the bell the alerts.
    clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(14, 0, 59)));
    QTest::mouseClick(fx.find(QStringLiteral("refresh")), Qt::LeftButton);
    QCOMPARE(fx.find<QLabel>(QStringLiteral("refreshed-at"))->text(),
             QStringLiteral("Refreshed 14:00:59"));
    QCOMPARE(shell->stackKey(), QStringLiteral("home::1"));
    QTest::mouseClick(fx.find(QStringLiteral("account-chip")), Qt::LeftButton);
    QCOMPARE(shell->state().pageKey(), QStringLiteral("account"));
    QVERIFY(tile(fx, QStringLiteral("account"))->isSelected());
    QTest::mouseClick(fx.find(QStringLiteral("alerts")), Qt::LeftButton);
    QCOMPARE(shell->stackKey(), QStringLiteral("notifications::1"));
}

void TestShell::childProfileBanner_data()
{
    QTest::addColumn<Record>("user");
    QTest::addColumn<QString>("button");
    QTest::newRow("no guardian_name") << childWithGuardian({}) << "Back to parent";
    QTest::newRow("null guardian_name") << childWithGuardian(QJsonValue::Null) << "Back to parent";
    QTest::newRow("guardian_name") << accountRecord(Account::childProfile) << "Back to Ngozi";
    QTest::newRow("guardian_name of two words")
        << childWithGuardian("Ngozi Okafor"_L1) << "Back to Ngozi Okafor";
}

void TestShell::childProfileBanner()
{
    QFETCH(Record, user);
    ScreenFixture fx{ScreenFixture::SignedOut{}};
    FrameService service(fx);
    service.signIn(user, accountToken(Account::childProfile));
    openShell(fx);
    QVERIFY(fx.find(QStringLiteral("child-banner"))->isVisible());
    QVERIFY(!fx.find(QStringLiteral("sign-out"))->isVisible());
    QTEST(fx.find<QPushButton>(QStringLiteral("back-to-parent"))->text(), "button");
    QVERIFY(fx.find<QLabel>(QStringLiteral("child-banner-text"))
                ->text()
                .startsWith(QStringLiteral("You are using Tomi")));
    QVERIFY(fx.find<QLabel>(QStringLiteral("child-banner-text"))
                ->text()
                .endsWith(QStringLiteral("'s profile.")));
    QCOMPARE(tile(fx, QStringLiteral("children")), nullptr); // no family entries inside

    // A guardian sees no banner and can sign out.
    service.signIn(accountRecord(Account::guardian), accountToken(Account::guardian));
    openShell(fx);
    QVERIFY(!fx.find(QStringLiteral("child-banner"))->isVisible());
    QVERIFY(fx.find(QStringLiteral("sign-out"))->isVisible());
}

void TestShell::parentPasswordNotGiven_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("cancelled") << true;
    QTest::newRow("empty") << false;
}

void TestShell::parentPasswordNotGiven()
{
    QFETCH(bool, cancel);
    ScreenFixture fx(Account::guardian);
    FrameService service(fx);
    service.openChildProfile();
    openShell(fx);
    QTest::mouseClick(fx.find(QStringLiteral("back-to-parent")), Qt::LeftButton);
    QLineEdit *field = nullptr;
    QTRY_VERIFY((field = fx.find<QLineEdit>(QStringLiteral("secret-field"))));
    QCOMPARE(fx.find<QLabel>(QStringLiteral("dialog-title"))->text(),
             QStringLiteral("Back to the parent account"));
    QCOMPARE(fx.find<QLabel>(QStringLiteral("secret-label"))->text(),
             QStringLiteral("Parent password"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    if (cancel)
        QTest::mouseClick(fx.find(QStringLiteral("secret-cancel")), Qt::LeftButton);
    else
        QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!fx.find(QStringLiteral("modal-card")));
    fx.settle(); // a request, had one been started, would be out by now
    QCOMPARE(fx.api.inFlight(), 0);
    QCOMPARE(fx.server.count(), 0);
    QVERIFY(fx.session.childProfile());
    QVERIFY(fx.session.hasParked());
    QVERIFY(!fx.platform.store->has(fx.api.serverOrigin(), QStringLiteral("parent_token")));
}

void TestShell::parentPasswordWrongThenRight()
{
    ScreenFixture fx(Account::guardian);
    FrameService service(fx);
    service.openChildProfile();
    openShell(fx);

    auto answer = [&](const QString &password) {
        QTest::mouseClick(fx.find(QStringLiteral("back-to-parent")), Qt::LeftButton);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = fx.find<QLineEdit>(QStringLiteral("secret-field"))));
        QTest::keyClicks(field, password);
        QTest::mouseClick(fx.find(QStringLiteral("secret-ok")), Qt::LeftButton);
    };

    answer(QStringLiteral("nope"));
    QLabel *notice = nullptr;
    QTRY_VERIFY((notice = fx.find<QLabel>(QStringLiteral("toast-text"))) && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("That password is not right."));
    QVERIFY(fx.session.childProfile());
    QVERIFY(fx.find(QStringLiteral("child-banner"))->isVisible());
    QTRY_VERIFY(fx.find(QStringLiteral("back-to-parent"))->isEnabled());

    answer(QStringLiteral("pw"));
    QTRY_VERIFY(!fx.session.childProfile());
    QCOMPARE(i(*fx.session.user(), "id"_L1), i(accountRecord(Account::guardian), "id"_L1));
    QCOMPARE(service.requests("/api/v1/profiles/return"), 2);
}

// After a restart inside a child's profile no guardian's sign-in is held: "Back to …" ends the
// profile at once and the guardian signs in with a password, the e-mail filled in.
void TestShell::backWithoutParkedSignInLeadsToSignIn()
{
    ScreenFixture fx{ScreenFixture::SignedOut{}};
    FrameService service(fx);
    Record child = accountRecord(Account::childProfile);
    child.insert(u"guardian_email"_s, u"ngozi@x.test"_s);
    service.signIn(child, accountToken(Account::childProfile));
    QVERIFY(!fx.session.hasParked());
    openShell(fx);
    QTest::mouseClick(fx.find(QStringLiteral("back-to-parent")), Qt::LeftButton);
    QTRY_VERIFY(!fx.session.user());
    QVERIFY(!fx.find(QStringLiteral("secret-field")));
    QCOMPARE(fx.session.signInEmail(), std::optional<QString>(u"ngozi@x.test"_s));
    QVERIFY(!fx.api.token);
    QCOMPARE(service.requests("/api/v1/auth/logout"), 1);
    QCOMPARE(fx.server.lastTo("/api/v1/auth/logout").header("Authorization"),
             "Bearer " + accountToken(Account::childProfile).toStdString());
    QCOMPARE(service.requests("/api/v1/profiles/return"), 0);
}

void TestShell::signOutAsksFirst()
{
    ScreenFixture fx(Account::guardian);
    FrameService service(fx);
    openShell(fx);
    QTest::mouseClick(fx.find(QStringLiteral("sign-out")), Qt::LeftButton);
    QTRY_VERIFY(fx.find(QStringLiteral("confirm-ok")));
    QCOMPARE(fx.find<QLabel>(QStringLiteral("dialog-title"))->text(), QStringLiteral("Sign out?"));
    QCOMPARE(fx.find<QLabel>(QStringLiteral("confirm-message"))->text(),
             QStringLiteral("You will need your email and password to sign in again."));
    QCOMPARE(fx.find<QPushButton>(QStringLiteral("confirm-ok"))->text(),
             QStringLiteral("Sign out"));
    QTest::mouseClick(fx.find(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    QTRY_VERIFY(!fx.find(QStringLiteral("modal-card")));
    fx.settle(); // a request, had one been started, would be out by now
    QCOMPARE(fx.api.inFlight(), 0);
    QCOMPARE(fx.server.count(), 0);
    QVERIFY(fx.session.user());

    QTest::mouseClick(fx.find(QStringLiteral("sign-out")), Qt::LeftButton);
    QTRY_VERIFY(fx.find(QStringLiteral("confirm-ok")));
    QTest::mouseClick(fx.find(QStringLiteral("confirm-ok")), Qt::LeftButton);
    QTRY_VERIFY(!fx.session.user());
    QCOMPARE(service.requests("/api/v1/auth/logout"), 1);
    QVERIFY(!fx.platform.store->has(fx.api.serverOrigin(), QStringLiteral("token")));
}

void TestShell::stackBehaviours()
{
    ScreenFixture fx(Account::learner);
    Shell *shell = openShell(fx);
    const int builds = ListPage::builds;
    QTest::mouseClick(tile(fx, QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 1);
    QCOMPARE(shell->stackKey(), QStringLiteral("assignments:greenfield:0"));
    PageStack *stack = shell->pageStack();
    QVERIFY(stack);
    QCOMPARE(stack->depth(), 1);

    // Open on top: an app bar with a back button; back returns.
    QTest::mouseClick(fx.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    QVERIFY(fx.find(QStringLiteral("test-detail"))->isVisible());
    QCOMPARE(fx.find<QLabel>(QStringLiteral("app-bar-title"))->text(), QStringLiteral("Essay"));
    QTest::mouseClick(fx.find(QStringLiteral("back")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 1);
    QTest::mouseClick(fx.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QTest::keyClick(fx.find(QStringLiteral("test-detail")), Qt::Key_Escape);
    QCOMPARE(stack->depth(), 1);

    // A rebuild with the same stack key (a new unread count) keeps the detail open.
    QTest::mouseClick(fx.find(QStringLiteral("open-detail")), Qt::LeftButton);
    fx.session.setUnread(4);
    QCOMPARE(shell->pageStack(), stack);
    QCOMPARE(stack->depth(), 2);

    // Selecting the current entry again returns to its first page, without building it anew.
    QTest::mouseClick(tile(fx, QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(shell->pageStack(), stack);
    QCOMPARE(stack->depth(), 1);
    QCOMPARE(ListPage::builds, builds + 1);

    // Refresh starts the page afresh and closes the detail.
    QTest::mouseClick(fx.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    QPointer<PageStack> old(stack);
    QTest::mouseClick(fx.find(QStringLiteral("refresh")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 2);
    QVERIFY(shell->pageStack() != stack);
    QCOMPARE(shell->pageStack()->depth(), 1);
    QCOMPARE(shell->stackKey(), QStringLiteral("assignments:greenfield:1"));
    QTRY_VERIFY(!old); // the old stack and its pages are gone

    // Another entry and back: a fresh page again.
    QTest::mouseClick(tile(fx, QStringLiteral("home")), Qt::LeftButton);
    QCOMPARE(shell->stackKey(), QStringLiteral("home::1"));
    QTest::mouseClick(tile(fx, QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 3);
}

void TestShell::schoolPicker()
{
    ScreenFixture fx(Account::learner);
    FrameService service(fx);
    Shell *shell = openShell(fx);
    auto *picker = fx.find(QStringLiteral("school-picker"));
    QVERIFY(!picker->isVisible()); // home is not school-bound
    shell->state().go(QStringLiteral("assignments"));
    QVERIFY(picker->isVisible());
    auto *combo = fx.find<QComboBox>(QStringLiteral("school-combo"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Greenfield Academy"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("greenfield"));
    QCOMPARE(ListPage::slug, QStringLiteral("greenfield"));

    // Choosing another school starts the page afresh for it.
    PageStack *before = shell->pageStack();
    Q_EMIT combo->activated(1);
    QCOMPARE(shell->stackKey(), QStringLiteral("assignments:crestview:0"));
    QVERIFY(shell->pageStack() != before);
    QCOMPARE(ListPage::slug, QStringLiteral("crestview"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("crestview"));

    // A page switching entry with a school: the one way through ShellState.go.
    shell->state().go(QStringLiteral("exams"), QStringLiteral("greenfield"));
    QCOMPARE(shell->stackKey(), QStringLiteral("exams:greenfield:0"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("greenfield"));

    // One learning school: no picker.
    service.signIn(accountRecord(Account::childProfile), accountToken(Account::childProfile));
    Shell *child = openShell(fx);
    child->state().go(QStringLiteral("assignments"));
    QVERIFY(!fx.find(QStringLiteral("school-picker"))->isVisible());
}

void TestShell::goChildrenForNonGuardianLandsHome()
{
    ScreenFixture fx(Account::learner);
    Shell *shell = openShell(fx);
    shell->state().go(QStringLiteral("live"));
    shell->state().go(QStringLiteral("children"));
    QCOMPARE(shell->state().pageKey(), QStringLiteral("home"));
    QCOMPARE(shell->stackKey(), QStringLiteral("home::0"));
    QVERIFY(tile(fx, QStringLiteral("home"))->isSelected());
    QVERIFY(!tile(fx, QStringLiteral("live"))->isSelected());
    QCOMPARE(fx.find<QLabel>(QStringLiteral("page-title-text"))->text(),
             QStringLiteral("Dashboard"));
}

void TestShell::placeholderPage()
{
    ScreenFixture fx(Account::guardian);
    Shell *shell = openShell(fx);
    QTest::mouseClick(tile(fx, QStringLiteral("children")), Qt::LeftButton);
    QVERIFY(shell->pageStack());
    QVERIFY(shell->pageStack()->root()->objectName() == QStringLiteral("placeholder"));
    QVERIFY(shell->pageStack()->root()->findChild<QLabel *>(QStringLiteral("page-title-text")));
    QCOMPARE(
        shell->pageStack()->root()->findChild<QLabel *>(QStringLiteral("page-title-text"))->text(),
        QStringLiteral("Children"));
}

void TestShell::keyboardNavigation()
{
    ScreenFixture fx(Account::guardian);
    Shell *shell = openShell(fx);
    fx.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
    auto *home = tile(fx, QStringLiteral("home"));
    home->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(home->hasFocus());
    QTest::keyClick(home, Qt::Key_Down);
    auto *alerts = tile(fx, QStringLiteral("notifications"));
    QVERIFY(alerts->hasFocus());
    QTest::keyClick(alerts, Qt::Key_Down);
    auto *children = tile(fx, QStringLiteral("children"));
    QVERIFY(children->hasFocus());
    QTest::keyClick(children, Qt::Key_Return);
    QCOMPARE(shell->state().pageKey(), QStringLiteral("children"));
    QVERIFY(children->isSelected());
    QVERIFY(children->hasFocus()); // the selection moved, the tiles stayed
    QTest::keyClick(children, Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(shell->state().pageKey(), QStringLiteral("notifications"));

    // Tab walks from the top bar through the entries in order.
    fx.find(QStringLiteral("sign-out"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the banner is hidden
    QCOMPARE(QApplication::focusWidget(), tile(fx, QStringLiteral("home")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tile(fx, QStringLiteral("notifications")));
}

// A timed test open in the frame: every way to another page, and closing the window, asks
// "Leave the test?" first; staying keeps the test where it was, leaving does what was asked.
void TestShell::leavingATestAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("leave");
    for (const bool leave : {false, true}) {
        const char *const suffix = leave ? ", leave" : ", stay";
        for (const char *how :
             {"sidebar entry", "Ctrl+1", "school picker", "bell", "account chip", "refresh", "F5",
              "Ctrl+R", "Alt+Left in the sidebar", "window close"}) {
            QTest::newRow((QByteArray(how) + suffix).constData())
                << QString::fromLatin1(how) << leave;
        }
    }
}

void TestShell::leavingATestAsks()
{
    QFETCH(QString, how);
    QFETCH(bool, leave);
    ScreenFixture fx(Account::learner);
    FrameService service(fx);
    fx.server.http().Post("/api/v1/schools/greenfield/exams/9/start",
                          [](const httplib::Request &, httplib::Response &res) {
                              FakeServer::data(res, R"({"attempt_id":1,"seconds_left":600,
                                  "free_navigation":true,"questions":[{"id":1,
                                  "type":"short_text","prompt":"Why?","marks":1}]})");
                          });
    Shell *shell = openShell(fx);
    fx.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(fx.window.get()));
    shell->state().go(QStringLiteral("exams"), QStringLiteral("greenfield"));
    const QString key = shell->stackKey();
    const Record exam{{u"id"_s, 9}, {u"title"_s, u"Fractions quiz"_s}};
    auto *page = TakeExamPage::open(shell->pageStack(), fx.session, u"greenfield"_s, exam);
    QTRY_COMPARE(page->phase(), TakeExamPage::Phase::running);
    QCOMPARE(leaveBlockReason(fx.window.get()), u"A test is in progress"_s);
    QPointer<TakeExamPage> kept(page);

    auto *combo = fx.find<QComboBox>(QStringLiteral("school-combo"));
    if (how == u"sidebar entry"_s) {
        QTest::mouseClick(tile(fx, QStringLiteral("home")), Qt::LeftButton);
    } else if (how == u"Ctrl+1"_s) {
        QTest::keyClick(fx.window.get(), Qt::Key_1, Qt::ControlModifier);
    } else if (how == u"school picker"_s) {
        QCOMPARE(combo->currentData().toString(), u"greenfield"_s);
        combo->setCurrentIndex(1); // as the list does when the learner picks
        Q_EMIT combo->activated(1);
    } else if (how == u"bell"_s) {
        QTest::mouseClick(fx.find(QStringLiteral("alerts")), Qt::LeftButton);
    } else if (how == u"account chip"_s) {
        QTest::mouseClick(fx.find(QStringLiteral("account-chip")), Qt::LeftButton);
    } else if (how == u"refresh"_s) {
        QTest::mouseClick(fx.find(QStringLiteral("refresh")), Qt::LeftButton);
    } else if (how == u"F5"_s) {
        QTest::keyClick(fx.window.get(), Qt::Key_F5);
    } else if (how == u"Ctrl+R"_s) {
        QTest::keyClick(fx.window.get(), Qt::Key_R, Qt::ControlModifier);
    } else if (how == u"Alt+Left in the sidebar"_s) {
        tile(fx, QStringLiteral("home"))->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tile(fx, QStringLiteral("home"))->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
    } else {
        QVERIFY(!fx.window->close()); // held while the question is open
    }
    QWidget *card = nullptr;
    QTRY_VERIFY((card = fx.find(QStringLiteral("modal-card"))) && card->isVisible());
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("dialog-title"))->text(),
             u"Leave the test?"_s);
    fx.settle();
    QVERIFY(card->isVisible()); // the key that asked does not also answer
    QVERIFY(kept);
    QCOMPARE(shell->stackKey(), key);
    QCOMPARE(shell->pageStack()->depth(), 2);
    QVERIFY(fx.window->isVisible());

    QTest::mouseClick(card->findChild<QPushButton *>(leave ? u"confirm-ok"_s : u"confirm-cancel"_s),
                      Qt::LeftButton);
    if (!leave) {
        QTRY_VERIFY(!card->isVisible());
        fx.settle();
        QVERIFY(kept);
        QCOMPARE(shell->stackKey(), key);
        QCOMPARE(shell->pageStack()->depth(), 2);
        QVERIFY(fx.window->isVisible());
        QCOMPARE(combo->currentData().toString(), u"greenfield"_s);
        QVERIFY(page->tickerRunning());
        return;
    }
    if (how == u"window close"_s) {
        QTRY_VERIFY(!fx.window->isVisible());
        return;
    }
    QTRY_VERIFY(!kept);
    QVERIFY(leaveBlockReason(fx.window.get()).isEmpty());
    if (how == u"Alt+Left in the sidebar"_s)
        QCOMPARE(shell->pageStack()->depth(), 1);
    else if (how == u"sidebar entry"_s || how == u"Ctrl+1"_s)
        QCOMPARE(shell->state().pageKey(), u"home"_s);
    else if (how == u"school picker"_s)
        QCOMPARE(shell->stackKey(), u"exams:crestview:0"_s);
    else if (how == u"bell"_s)
        QCOMPARE(shell->state().pageKey(), u"notifications"_s);
    else if (how == u"account chip"_s)
        QCOMPARE(shell->state().pageKey(), u"account"_s);
    else
        QCOMPARE(shell->stackKey(), u"exams:greenfield:1"_s);
}

void TestShell::rebuiltOnlyWhenIdChanges()
{
    ScreenFixture fx{ScreenFixture::SignedOut{}};
    FrameService service(fx);
    auto *app = new KorvidApp(fx.session);
    fx.show(app);
    await(fx.session.restore()); // nothing stored: signed out
    QCOMPARE(app->screen(), RootScreen::SignIn);
    const QString token = accountToken(Account::learner);
    service.signIn(accountRecord(Account::learner), token);
    QCOMPARE(app->screen(), RootScreen::Shell);
    QPointer<Shell> shell = qobject_cast<Shell *>(app->current());
    QVERIFY(shell);
    shell->pageStack()->push(new QLabel(QStringLiteral("Essay")), QStringLiteral("Essay"));
    QCOMPARE(shell->pageStack()->depth(), 2);

    // Same "id": the frame and its open pages stay; new facts show.
    fx.session.setUnread(2);
    Record renamed = accountRecord(Account::learner);
    renamed.insert("name"_L1, "Ada Eze"_L1);
    renamed.insert("unread_notifications"_L1, 2);
    service.setUser(token, renamed);
    await(fx.session.refresh());
    QCOMPARE(app->current(), shell.data());
    QCOMPARE(shell->pageStack()->depth(), 2);
    QCOMPARE(shell->findChild<QAbstractButton *>(QStringLiteral("account-chip"))->text(),
             QStringLiteral("Ada Eze · Student"));

    // Another "id" (a child profile): a fresh frame at home.
    service.signIn(accountRecord(Account::childProfile), accountToken(Account::childProfile));
    QTRY_VERIFY(!shell);
    auto *fresh = qobject_cast<Shell *>(app->current());
    QVERIFY(fresh);
    QCOMPARE(fresh->state().pageKey(), QStringLiteral("home"));
    QCOMPARE(fresh->stackKey(), QStringLiteral("home::0"));
}

// ---- closed while a request is held --------------------------------------------------------

void TestShell::pageClosedWhileLoading_data()
{
    QTest::addColumn<bool>("frameClosed"); // or another entry chosen
    QTest::newRow("frame closed") << true;
    QTest::newRow("another entry chosen") << false;
}

// The page of the entry goes while its first load is held back: with the whole frame, or
// because another entry was chosen. The answer comes for nobody; the frame that stays shows
// the entry chosen.
void TestShell::pageClosedWhileLoading()
{
    QFETCH(bool, frameClosed);
    ScreenFixture fx(Account::learner);
    fx.server.http().Get("/api/v1/schools/greenfield/assignments",
                         [&fx](const httplib::Request &, httplib::Response &res) {
                             fx.server.gate.pass();
                             FakeServer::data(res, "[]");
                         });
    fx.server.gate.close();
    // The program's own assignments page, and the test's stand-ins for the rest.
    PageTable pages{{u"assignments"_s, screenPages().value(u"assignments"_s)}};
    Shell *shell = openShell(fx, 1280, pages);
    shell->state().go(u"assignments"_s);
    QVERIFY(fx.server.gate.waitUntilHeld(1));
    QPointer<QWidget> page = fx.find(u"assignments-page"_s);
    QVERIFY(page);
    if (frameClosed) {
        fx.closePage();
    } else {
        shell->state().go(u"notifications"_s);
        QCOMPARE(shell->stackKey(), u"notifications::0"_s);
    }
    fx.server.gate.open();
    QTRY_COMPARE(fx.api.inFlight(), 0);
    fx.settle();
    QVERIFY(!page);
    QCOMPARE(fx.server.count(), 1);
    if (!frameClosed) {
        QCOMPARE(shell->stackKey(), u"notifications::0"_s);
        QVERIFY(tile(fx, u"notifications"_s)->isSelected());
        QVERIFY(!fx.find(u"assignment-row"_s) && !fx.find(u"assignments-todo"_s));
    }
}

// Signing out goes on when the frame is closed while the service is told: the account is
// signed out and its token forgotten, and nothing touches the frame.
void TestShell::signOutOutlivesTheFrame()
{
    ScreenFixture fx(Account::guardian);
    FrameService service(fx);
    openShell(fx);
    QTest::mouseClick(fx.find(u"sign-out"_s), Qt::LeftButton);
    QTRY_VERIFY(fx.find(u"confirm-ok"_s));
    fx.server.gate.close();
    QTest::mouseClick(fx.find(u"confirm-ok"_s), Qt::LeftButton);
    QVERIFY(fx.server.gate.waitUntilHeld(1));
    QVERIFY(fx.session.user());
    fx.closePage();
    fx.server.gate.open();
    QTRY_VERIFY(!fx.session.user());
    QTRY_COMPARE(fx.api.inFlight(), 0);
    fx.settle();
    QCOMPARE(service.requests("/api/v1/auth/logout"), 1);
    QVERIFY(!fx.api.token);
    QVERIFY(!fx.platform.store->has(fx.api.serverOrigin(), u"token"_s));
}

void TestShell::backToParentOutlivesTheFrame_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("returned");
    QTest::newRow("right password") << u"pw"_s << true;
    QTest::newRow("wrong password") << u"nope"_s << false;
}

// The way back to the parent goes on when the frame is closed while the service checks the
// password: a right one switches the session to the guardian, a wrong one leaves the child
// signed in; no notice shows either way, as the banner that would show it is gone.
void TestShell::backToParentOutlivesTheFrame()
{
    QFETCH(QString, password);
    QFETCH(bool, returned);
    ScreenFixture fx(Account::guardian);
    FrameService service(fx);
    service.openChildProfile();
    openShell(fx);
    QTest::mouseClick(fx.find(u"back-to-parent"_s), Qt::LeftButton);
    QLineEdit *field = nullptr;
    QTRY_VERIFY((field = fx.find<QLineEdit>(u"secret-field"_s)));
    QTest::keyClicks(field, password);
    fx.server.gate.close();
    QTest::mouseClick(fx.find(u"secret-ok"_s), Qt::LeftButton);
    QVERIFY(fx.server.gate.waitUntilHeld(1));
    fx.closePage();
    fx.server.gate.open();
    QTRY_COMPARE(fx.api.inFlight(), 0);
    QTRY_COMPARE(fx.session.childProfile(), !returned);
    fx.settle();
    QCOMPARE(i(*fx.session.user(), "id"_L1),
             i(accountRecord(returned ? Account::guardian : Account::childProfile), "id"_L1));
    QCOMPARE(fx.api.token, std::optional<QString>(
                               accountToken(returned ? Account::guardian : Account::childProfile)));
    QVERIFY(!fx.find(u"toast"_s));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
