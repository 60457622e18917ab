// The signed-in frame as widgets over a real Api and Session against a loopback service: the
// sidebar's two modes, badges, the top bar, the child banner's way back, sign-out, the page
// stacks, the school picker, keyboard use and the root switch keeping the frame per account.
#include "brand.h"
#include "clock.h"
#include "fake_server.h"
#include "main.h"
#include "screens/shell/chrome.h"
#include "screens/shell/shell.h"
#include "testkit.h"
#include "ui/navigation.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <map>
#include <mutex>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;
using namespace Qt::StringLiterals;

namespace {

Record record(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

const QByteArray learnerJson =
    R"({"id":1,"name":"Ada Okafor","roles":["learner","inst_student"],"institutions":[
        {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
         "permissions":["inst.learning"]},
        {"type":"school","status":"approved","slug":"crestview","name":"Crestview College",
         "permissions":["inst.learning"]}]})";
const QByteArray guardianJson =
    R"({"id":3,"name":"Ngozi Okafor","roles":["guardian"],
        "personal_permissions":["guardian.children"]})";
const QByteArray childJson =
    R"({"id":4,"name":"Tomi Okafor","roles":["learner"],"acting_child_profile":true,
        "personal_permissions":["guardian.children"],"institutions":[
        {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
         "permissions":["inst.learning"]}]})";

std::string bearer(const httplib::Request &req)
{
    const std::string h = req.get_header_value("Authorization");
    return h.rfind("Bearer ", 0) == 0 ? h.substr(7) : std::string();
}

// A signed-in frame over a loopback service whose "/me" answers by token.
// The frame's pages in these tests: the test's own "assignments" page (below).
PageTable testPages();

struct Frame {
    FakePlatform platform;
    FakeServer server;
    std::mutex mutex;
    std::map<std::string, QByteArray> users; // token -> user JSON
    Api api{server.origin()};
    Session session{api};
    std::unique_ptr<Shell> shell;

    Frame()
    {
        auto &http = server.http();
        http.Get("/api/v1/me", [this](const httplib::Request &req, httplib::Response &res) {
            std::lock_guard lock(mutex);
            const auto it = users.find(bearer(req));
            if (it == users.end())
                return FakeServer::error(res, 401, QStringLiteral("unauthenticated"),
                                         QStringLiteral("Sign in."));
            FakeServer::data(res, it->second);
        });
        http.Post("/api/v1/profiles/return", [](const httplib::Request &req,
                                                httplib::Response &res) {
            const auto body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
            if (body.value(QStringLiteral("password")).toString() != QStringLiteral("pw"))
                return FakeServer::error(res, 422, QStringLiteral("invalid"),
                                         QStringLiteral("That password is not right."));
            FakeServer::data(res, "true");
        });
        http.Post("/api/v1/auth/logout", [](const httplib::Request &, httplib::Response &res) {
            FakeServer::data(res, "true");
        });
    }

    void signIn(const QByteArray &json, const QString &token = QStringLiteral("t-user"))
    {
        {
            std::lock_guard lock(mutex);
            users[token.toStdString()] = json;
        }
        await(session.adopt(token, record(json)));
    }

    Shell &open(int width = 1280)
    {
        shell = std::make_unique<Shell>(session, testPages());
        shell->resize(width, 820);
        shell->show();
        if (!QTest::qWaitForWindowExposed(shell.get()))
            qWarning("window not exposed");
        return *shell;
    }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        return shell->findChild<T *>(name);
    }
    shell::NavTile *tile(const QString &key) const
    {
        return find<shell::NavTile>(QStringLiteral("nav:") + key);
    }
    int requests(const std::string &path) const
    {
        int n = 0;
        for (const auto &seen : server.requests())
            n += seen.path == path ? 1 : 0;
        return n;
    }
};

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

} // namespace

class TestShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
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
    void signOutAsksFirst();
    void stackBehaviours();
    void schoolPicker();
    void goChildrenForNonGuardianLandsHome();
    void placeholderPage();
    void keyboardNavigation();
    void rebuiltOnlyWhenIdChanges();
};

void TestShell::initTestCase()
{
    initApplication();
}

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
    Frame f;
    f.signIn(learnerJson);
    f.open(width);
    auto *sidebar = f.find<shell::Sidebar>(QStringLiteral("sidebar"));
    QVERIFY(sidebar);
    QCOMPARE(f.shell->isCompact(), compact);
    QCOMPARE(sidebar->width(), compact ? 76 : 256);
    auto *assignments = f.tile(QStringLiteral("assignments"));
    QVERIFY(assignments);
    QCOMPARE(assignments->isCompact(), compact);
    QCOMPARE(assignments->toolTip(), compact ? QStringLiteral("Assignments") : QString());
    auto *title = f.find<QLabel>(QStringLiteral("nav-group:Learning"));
    QCOMPARE(title != nullptr, !compact);
    if (title)
        QCOMPARE(title->text(), QStringLiteral("LEARNING"));
    QCOMPARE(f.shell->findChildren<QWidget *>(QStringLiteral("nav-rule")).size(),
             compact ? 3 : 0); // Overview, Learning, Account

    // Crossing the line switches the mode and keeps the page.
    QWidget *page = f.shell->pageArea();
    f.shell->resize(compact ? 980 : 979, 820);
    QTRY_COMPARE(f.shell->isCompact(), !compact);
    QTRY_COMPARE(sidebar->width(), compact ? 256 : 76);
    QCOMPARE(f.shell->pageArea(), page);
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
    Frame f;
    f.signIn(guardianJson);
    f.open();
    QWidget *page = f.shell->pageArea();
    f.session.setUnread(unread);
    auto *bell = f.find<shell::IconButton>(QStringLiteral("alerts"));
    QCOMPARE(bell->badge(), unread);
    QCOMPARE(f.tile(QStringLiteral("notifications"))->item().badge, unread);
    QCOMPARE(f.tile(QStringLiteral("home"))->item().badge, 0);
    QCOMPARE(f.shell->pageArea(), page); // a new count keeps the page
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
    Frame f;
    f.signIn(guardianJson);
    f.open(width);
    f.session.setUnread(unread);
    QWidget *host = f.find(place);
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
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("console");
    QTest::newRow("two words") << learnerJson << "Ada Okafor · Student"
                               << "LEARNING";
    QTest::newRow("one word, no roles") << QByteArray(R"({"id":2,"name":"Ada"})") << "Ada"
                                        << "LEARNING";
    QTest::newRow("three words")
        << QByteArray(R"({"id":2,"name":"Ada Chioma Okafor","roles":["guardian"],)"
                      R"("personal_permissions":["guardian.children"]})")
        << "Ada Chioma · Parent"
        << "PARENT";
}

void TestShell::topBarTexts()
{
    QFETCH(QByteArray, user);
    clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(9, 5, 3)));
    Frame f;
    f.signIn(user);
    f.open();
    QTEST(f.find<QAbstractButton>(QStringLiteral("account-chip"))->text(), "chip");
    QTEST(f.find(QStringLiteral("console-label"))->accessibleName(), "console");
    QCOMPARE(f.find<QLabel>(QStringLiteral("refreshed-at"))->text(),
             QStringLiteral("Refreshed 09:05:03"));

    // Refresh stamps the time; the chip opens the account page; the bell the alerts.
    clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(14, 0, 59)));
    QTest::mouseClick(f.find(QStringLiteral("refresh")), Qt::LeftButton);
    QCOMPARE(f.find<QLabel>(QStringLiteral("refreshed-at"))->text(),
             QStringLiteral("Refreshed 14:00:59"));
    QCOMPARE(f.shell->stackKey(), QStringLiteral("home::1"));
    QTest::mouseClick(f.find(QStringLiteral("account-chip")), Qt::LeftButton);
    QCOMPARE(f.shell->state().pageKey(), QStringLiteral("account"));
    QVERIFY(f.tile(QStringLiteral("account"))->isSelected());
    QTest::mouseClick(f.find(QStringLiteral("alerts")), Qt::LeftButton);
    QCOMPARE(f.shell->stackKey(), QStringLiteral("notifications::1"));
}

void TestShell::childProfileBanner_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QString>("button");
    QTest::newRow("no guardian_name") << childJson << "Back to parent";
    QTest::newRow("null guardian_name")
        << QByteArray(R"({"id":4,"name":"Tomi","acting_child_profile":true,)"
                      R"("guardian_name":null})")
        << "Back to parent";
    QTest::newRow("guardian_name")
        << QByteArray(R"({"id":4,"name":"Tomi","acting_child_profile":true,)"
                      R"("guardian_name":"Ngozi Okafor"})")
        << "Back to Ngozi Okafor";
}

void TestShell::childProfileBanner()
{
    QFETCH(QByteArray, user);
    Frame f;
    f.signIn(user);
    f.open();
    QVERIFY(f.find(QStringLiteral("child-banner"))->isVisible());
    QVERIFY(!f.find(QStringLiteral("sign-out"))->isVisible());
    QTEST(f.find<QPushButton>(QStringLiteral("back-to-parent"))->text(), "button");
    QVERIFY(f.find<QLabel>(QStringLiteral("child-banner-text"))
                ->text()
                .startsWith(QStringLiteral("You are using Tomi")));
    QVERIFY(f.find<QLabel>(QStringLiteral("child-banner-text"))
                ->text()
                .endsWith(QStringLiteral("'s profile.")));
    QCOMPARE(f.tile(QStringLiteral("children")), nullptr); // no family entries inside

    // A guardian sees no banner and can sign out.
    Frame g;
    g.signIn(guardianJson);
    g.open();
    QVERIFY(!g.find(QStringLiteral("child-banner"))->isVisible());
    QVERIFY(g.find(QStringLiteral("sign-out"))->isVisible());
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
    Frame f;
    f.platform.store->put(f.api.serverOrigin(), QStringLiteral("parent_token"),
                          QStringLiteral("t-parent"));
    f.signIn(childJson, QStringLiteral("t-child"));
    f.open();
    QTest::mouseClick(f.find(QStringLiteral("back-to-parent")), Qt::LeftButton);
    QLineEdit *field = nullptr;
    QTRY_VERIFY((field = f.find<QLineEdit>(QStringLiteral("secret-field"))));
    QCOMPARE(f.find<QLabel>(QStringLiteral("dialog-title"))->text(),
             QStringLiteral("Back to the parent account"));
    QCOMPARE(f.find<QLabel>(QStringLiteral("secret-label"))->text(),
             QStringLiteral("Parent password"));
    QCOMPARE(field->echoMode(), QLineEdit::Password);
    if (cancel)
        QTest::mouseClick(f.find(QStringLiteral("secret-cancel")), Qt::LeftButton);
    else
        QTest::keyClick(field, Qt::Key_Return);
    QTRY_VERIFY(!f.find(QStringLiteral("modal-card")));
    QTest::qWait(50);
    QCOMPARE(f.server.count(), 0);
    QVERIFY(f.session.childProfile());
    QCOMPARE(f.platform.store->get(f.api.serverOrigin(), QStringLiteral("parent_token")),
             QStringLiteral("t-parent"));
}

void TestShell::parentPasswordWrongThenRight()
{
    Frame f;
    {
        std::lock_guard lock(f.mutex);
        f.users["t-parent"] = guardianJson;
    }
    f.platform.store->put(f.api.serverOrigin(), QStringLiteral("parent_token"),
                          QStringLiteral("t-parent"));
    f.signIn(childJson, QStringLiteral("t-child"));
    f.open();

    auto answer = [&](const QString &password) {
        QTest::mouseClick(f.find(QStringLiteral("back-to-parent")), Qt::LeftButton);
        QLineEdit *field = nullptr;
        QTRY_VERIFY((field = f.find<QLineEdit>(QStringLiteral("secret-field"))));
        QTest::keyClicks(field, password);
        QTest::mouseClick(f.find(QStringLiteral("secret-ok")), Qt::LeftButton);
    };

    answer(QStringLiteral("nope"));
    QLabel *notice = nullptr;
    QTRY_VERIFY((notice = f.find<QLabel>(QStringLiteral("toast-text"))) && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("That password is not right."));
    QVERIFY(f.session.childProfile());
    QVERIFY(f.find(QStringLiteral("child-banner"))->isVisible());
    QTRY_VERIFY(f.find(QStringLiteral("back-to-parent"))->isEnabled());

    answer(QStringLiteral("pw"));
    QTRY_VERIFY(!f.session.childProfile());
    QCOMPARE(i(*f.session.user(), QLatin1StringView("id")), 3);
    QCOMPARE(f.requests("/api/v1/profiles/return"), 2);
}

void TestShell::signOutAsksFirst()
{
    Frame f;
    f.signIn(guardianJson);
    f.open();
    QTest::mouseClick(f.find(QStringLiteral("sign-out")), Qt::LeftButton);
    QTRY_VERIFY(f.find(QStringLiteral("confirm-ok")));
    QCOMPARE(f.find<QLabel>(QStringLiteral("dialog-title"))->text(), QStringLiteral("Sign out?"));
    QCOMPARE(f.find<QLabel>(QStringLiteral("confirm-message"))->text(),
             QStringLiteral("You will need your email and password to sign in again."));
    QCOMPARE(f.find<QPushButton>(QStringLiteral("confirm-ok"))->text(), QStringLiteral("Sign out"));
    QTest::mouseClick(f.find(QStringLiteral("confirm-cancel")), Qt::LeftButton);
    QTRY_VERIFY(!f.find(QStringLiteral("modal-card")));
    QTest::qWait(50);
    QCOMPARE(f.server.count(), 0);
    QVERIFY(f.session.user());

    QTest::mouseClick(f.find(QStringLiteral("sign-out")), Qt::LeftButton);
    QTRY_VERIFY(f.find(QStringLiteral("confirm-ok")));
    QTest::mouseClick(f.find(QStringLiteral("confirm-ok")), Qt::LeftButton);
    QTRY_VERIFY(!f.session.user());
    QCOMPARE(f.requests("/api/v1/auth/logout"), 1);
    QVERIFY(!f.platform.store->has(f.api.serverOrigin(), QStringLiteral("token")));
}

void TestShell::stackBehaviours()
{
    Frame f;
    f.signIn(learnerJson);
    f.open();
    const int builds = ListPage::builds;
    QTest::mouseClick(f.tile(QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 1);
    QCOMPARE(f.shell->stackKey(), QStringLiteral("assignments:greenfield:0"));
    PageStack *stack = f.shell->pageStack();
    QVERIFY(stack);
    QCOMPARE(stack->depth(), 1);

    // Open on top: an app bar with a back button; back returns.
    QTest::mouseClick(f.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    QVERIFY(f.find(QStringLiteral("test-detail"))->isVisible());
    QCOMPARE(f.find<QLabel>(QStringLiteral("app-bar-title"))->text(), QStringLiteral("Essay"));
    QTest::mouseClick(f.find(QStringLiteral("back")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 1);
    QTest::mouseClick(f.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QTest::keyClick(f.find(QStringLiteral("test-detail")), Qt::Key_Escape);
    QCOMPARE(stack->depth(), 1);

    // A rebuild with the same stack key (a new unread count) keeps the detail open.
    QTest::mouseClick(f.find(QStringLiteral("open-detail")), Qt::LeftButton);
    f.session.setUnread(4);
    QCOMPARE(f.shell->pageStack(), stack);
    QCOMPARE(stack->depth(), 2);

    // Selecting the current entry again returns to its first page, without building it anew.
    QTest::mouseClick(f.tile(QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(f.shell->pageStack(), stack);
    QCOMPARE(stack->depth(), 1);
    QCOMPARE(ListPage::builds, builds + 1);

    // Refresh starts the page afresh and closes the detail.
    QTest::mouseClick(f.find(QStringLiteral("open-detail")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    QPointer<PageStack> old(stack);
    QTest::mouseClick(f.find(QStringLiteral("refresh")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 2);
    QVERIFY(f.shell->pageStack() != stack);
    QCOMPARE(f.shell->pageStack()->depth(), 1);
    QCOMPARE(f.shell->stackKey(), QStringLiteral("assignments:greenfield:1"));
    QTRY_VERIFY(!old); // the old stack and its pages are gone

    // Another entry and back: a fresh page again.
    QTest::mouseClick(f.tile(QStringLiteral("home")), Qt::LeftButton);
    QCOMPARE(f.shell->stackKey(), QStringLiteral("home::1"));
    QTest::mouseClick(f.tile(QStringLiteral("assignments")), Qt::LeftButton);
    QCOMPARE(ListPage::builds, builds + 3);
}

void TestShell::schoolPicker()
{
    Frame f;
    f.signIn(learnerJson);
    f.open();
    auto *picker = f.find(QStringLiteral("school-picker"));
    QVERIFY(!picker->isVisible()); // home is not school-bound
    f.shell->state().go(QStringLiteral("assignments"));
    QVERIFY(picker->isVisible());
    auto *combo = f.find<QComboBox>(QStringLiteral("school-combo"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Greenfield Academy"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("greenfield"));
    QCOMPARE(ListPage::slug, QStringLiteral("greenfield"));

    // Choosing another school starts the page afresh for it.
    PageStack *before = f.shell->pageStack();
    Q_EMIT combo->activated(1);
    QCOMPARE(f.shell->stackKey(), QStringLiteral("assignments:crestview:0"));
    QVERIFY(f.shell->pageStack() != before);
    QCOMPARE(ListPage::slug, QStringLiteral("crestview"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("crestview"));

    // A page switching entry with a school: the one way through ShellState.go.
    f.shell->state().go(QStringLiteral("exams"), QStringLiteral("greenfield"));
    QCOMPARE(f.shell->stackKey(), QStringLiteral("exams:greenfield:0"));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("greenfield"));

    // One learning school: no picker.
    Frame g;
    g.signIn(childJson);
    g.open();
    g.shell->state().go(QStringLiteral("assignments"));
    QVERIFY(!g.find(QStringLiteral("school-picker"))->isVisible());
}

void TestShell::goChildrenForNonGuardianLandsHome()
{
    Frame f;
    f.signIn(learnerJson);
    f.open();
    f.shell->state().go(QStringLiteral("live"));
    f.shell->state().go(QStringLiteral("children"));
    QCOMPARE(f.shell->state().pageKey(), QStringLiteral("home"));
    QCOMPARE(f.shell->stackKey(), QStringLiteral("home::0"));
    QVERIFY(f.tile(QStringLiteral("home"))->isSelected());
    QVERIFY(!f.tile(QStringLiteral("live"))->isSelected());
    QCOMPARE(f.find<QLabel>(QStringLiteral("page-title-text"))->text(),
             QStringLiteral("Dashboard"));
}

void TestShell::placeholderPage()
{
    Frame f;
    f.signIn(guardianJson);
    f.open();
    QTest::mouseClick(f.tile(QStringLiteral("children")), Qt::LeftButton);
    QVERIFY(f.shell->pageStack());
    QVERIFY(f.shell->pageStack()->root()->objectName() == QStringLiteral("placeholder"));
    QVERIFY(f.shell->pageStack()->root()->findChild<QLabel *>(QStringLiteral("page-title-text")));
    QCOMPARE(f.shell->pageStack()
                 ->root()
                 ->findChild<QLabel *>(QStringLiteral("page-title-text"))
                 ->text(),
             QStringLiteral("Children"));
}

void TestShell::keyboardNavigation()
{
    Frame f;
    f.signIn(guardianJson);
    f.open();
    f.shell->activateWindow();
    auto *home = f.tile(QStringLiteral("home"));
    home->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(home->hasFocus());
    QTest::keyClick(home, Qt::Key_Down);
    auto *alerts = f.tile(QStringLiteral("notifications"));
    QVERIFY(alerts->hasFocus());
    QTest::keyClick(alerts, Qt::Key_Down);
    auto *children = f.tile(QStringLiteral("children"));
    QVERIFY(children->hasFocus());
    QTest::keyClick(children, Qt::Key_Return);
    QCOMPARE(f.shell->state().pageKey(), QStringLiteral("children"));
    QVERIFY(children->isSelected());
    QVERIFY(children->hasFocus()); // the selection moved, the tiles stayed
    QTest::keyClick(children, Qt::Key_Up);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(f.shell->state().pageKey(), QStringLiteral("notifications"));

    // Tab walks from the top bar through the entries in order.
    f.find(QStringLiteral("sign-out"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // the banner is hidden
    QCOMPARE(QApplication::focusWidget(), f.tile(QStringLiteral("home")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), f.tile(QStringLiteral("notifications")));
}

void TestShell::rebuiltOnlyWhenIdChanges()
{
    Frame f;
    KorvidApp app(f.session);
    await(f.session.restore()); // nothing stored: signed out
    QCOMPARE(app.screen(), RootScreen::SignIn);
    f.signIn(learnerJson);
    QCOMPARE(app.screen(), RootScreen::Shell);
    QPointer<Shell> shell = qobject_cast<Shell *>(app.current());
    QVERIFY(shell);
    shell->pageStack()->push(new QLabel(QStringLiteral("Essay")), QStringLiteral("Essay"));
    QCOMPARE(shell->pageStack()->depth(), 2);

    // Same "id": the frame and its open pages stay; new facts show.
    f.session.setUnread(2);
    {
        std::lock_guard lock(f.mutex);
        f.users["t-user"] = QByteArray(learnerJson)
                                .replace("Ada Okafor", "Ada Eze")
                                .replace("\"id\":1,", "\"id\":1,\"unread_notifications\":2,");
    }
    await(f.session.refresh());
    QCOMPARE(app.current(), shell.data());
    QCOMPARE(shell->pageStack()->depth(), 2);
    QCOMPARE(shell->findChild<QAbstractButton *>(QStringLiteral("account-chip"))->text(),
             QStringLiteral("Ada Eze · Student"));

    // Another "id" (a child profile): a fresh frame at home.
    f.signIn(childJson, QStringLiteral("t-child"));
    QTRY_VERIFY(!shell);
    auto *fresh = qobject_cast<Shell *>(app.current());
    QVERIFY(fresh);
    QCOMPARE(fresh->state().pageKey(), QStringLiteral("home"));
    QCOMPARE(fresh->stackKey(), QStringLiteral("home::0"));
}

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
