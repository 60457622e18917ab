#pragma once
// The fixture of every screen test: a signed-in account of a given kind against a real loopback
// server, the page put into a window inside a PageStack as the signed-in frame does, finding
// widgets by object name, holding answers back, and one way to save a gallery picture.
//
//     void TestCalendar::init() { m_fx = std::make_unique<ScreenFixture>(Account::learner); }
//     void TestCalendar::cleanup() { m_fx.reset(); }
//
//     void TestCalendar::closedWhileLoading()
//     {
//         m_fx->server.http().Get(R"(/api/v1/schools/.*/calendar)", [&](const auto &, auto &res) {
//             m_fx->server.gate.pass();
//             FakeServer::data(res, "[]");
//         });
//         m_fx->server.gate.close();
//         m_fx->show(new CalendarPage(m_fx->session, u"greenfield"_s));
//         QVERIFY(m_fx->server.gate.waitUntilHeld(1));
//         m_fx->closePage();          // the page goes while its request is held
//         m_fx->server.gate.open();   // the answer arrives for nobody
//         m_fx->settle();             // and nothing may touch the page (the sanitizers watch)
//     }
#include "api.h"
#include "fake_server.h"
#include "session.h"
#include "testkit.h"
#include "ui/navigation.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QtTest>
#include <memory>
#include <optional>

namespace korvid::test {

// The kinds of account that the screens are built for, as the service describes them.
enum class Account {
    learner,         // a learner in two schools ("greenfield", "crestview")
    newLearner,      // a learner in no school yet
    guardian,        // a parent of two children
    learnerGuardian, // a learner who is also a guardian
    childProfile,    // a child's profile opened by a guardian on this computer
    teacher,         // teaches in two schools
    ownerWhoTeaches, // runs "greenfield" and teaches there
    pendingOwner,    // runs a school still under review
    superAdmin,      // every platform permission
    supportViewer,   // may only view accounts
};

// Every kind, in the order above.
const QList<Account> &allAccounts();
QString accountName(Account account);
// The user record of "/me" for the kind (its "id" differs between kinds).
Record accountRecord(Account account);
// The token the fixture signs the kind in with ("t-" and the record's "id"), so that a test's
// "/me" can answer by token.
QString accountToken(Account account);

class ScreenFixture {
public:
    // Nobody signed in: for the screens in front of the signed-in frame (sign-in, code,
    // registration) and for the root switch.
    struct SignedOut {};

    explicit ScreenFixture(Account account = Account::learner);
    explicit ScreenFixture(SignedOut);
    // Nobody signed in, against another service at `origin` (the stand-in, StandinProcess)
    // instead of `server`, which then stays unused.
    ScreenFixture(SignedOut, const QString &origin);
    ~ScreenFixture();
    ScreenFixture(const ScreenFixture &) = delete;
    ScreenFixture &operator=(const ScreenFixture &) = delete;

    FakePlatform platform;
    FakeServer server;
    Api api;
    Session session;
    std::unique_ptr<QWidget> window;

    // Puts `page` into the window as the root of a PageStack, resizes the window to `size`,
    // shows it and waits until it is exposed. Returns the stack.
    PageStack *show(QWidget *page, QSize size = {1280, 820});
    PageStack *stack() const { return m_stack; }
    // Deletes the page stack with every page in it, as leaving an entry does.
    void closePage();
    // Lets queued work run (answers, deferred deletes, timers due now).
    void settle();

    // Windows (widgets without a parent) made since the fixture was, still alive: after the
    // fixture's own window is gone this must be empty, or a page was never freed. The fixture
    // fails the test when it is not.
    QStringList leftoverWidgets() const;

    // The visible-or-not widget of that object name inside the window; nullptr when none.
    template <typename T = QWidget> T *find(const QString &objectName) const
    {
        return window->findChild<T *>(objectName);
    }
    // Every widget of that object name inside the window, in creation order.
    template <typename T = QWidget> QList<T *> findAll(const QString &objectName) const
    {
        return window->findChildren<T *>(objectName);
    }

private:
    ScreenFixture(std::optional<Account> account, const QString &origin);

    QPointer<PageStack> m_stack;
    QSet<QWidget *> m_before;
};

// Renders `widget` at `size` (its current size when empty) into the gallery folder as
// `name` + ".png" (nothing happens when KORVID_GALLERY_DIR is unset). Returns false when the
// picture could not be written.
bool saveGallery(QWidget *widget, const QString &name, QSize size = {});

} // namespace korvid::test
