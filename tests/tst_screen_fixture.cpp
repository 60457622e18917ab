// The fixture that every screen test stands on: the account kinds it signs in, that it finds a
// page that was never freed, and that a page closed while its answer is held back is left alone
// when the answer comes.
#include "screen_fixture.h"
#include "ui/blocks.h"

#include <QLabel>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;

// The fixture owns a page once it is shown, so only the page that was never shown or given a
// parent is reported, by class and object name, until it is deleted.
class TestScreenFixture : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signsInEveryKind();
    void findsAPageNeverFreed();
    void pageClosedWhileItsAnswerIsHeld();
};

// A fresh fixture for each account kind must come up signed in without sending any request, with
// childProfile, isParent and learningSchools matching that kind.
void TestScreenFixture::signsInEveryKind()
{
    QSet<qint64> ids;
    for (const Account account : allAccounts()) {
        ScreenFixture fx(account);
        QVERIFY(fx.session.user());
        ids.insert(i(*fx.session.user(), QLatin1StringView("id")));
        QCOMPARE(fx.session.childProfile(), account == Account::childProfile);
        QCOMPARE(fx.session.isParent(),
                 account == Account::guardian || account == Account::learnerGuardian);
        QCOMPARE(fx.session.learningSchools().isEmpty(), account != Account::learner &&
                                                             account != Account::learnerGuardian &&
                                                             account != Account::childProfile);
        QCOMPARE(fx.server.count(), 0); // signing in sent nothing
    }
    // The set holds each kind's user id once, so its size equals the number of kinds only when no
    // two kinds share a user.
    QCOMPARE(ids.size(), allAccounts().size());
}

void TestScreenFixture::findsAPageNeverFreed()
{
    ScreenFixture fx;
    fx.show(new PageBody({new PageTitle(QStringLiteral("Shown"))}));
    QVERIFY(fx.leftoverWidgets().isEmpty());
    auto *lost = new PageBody({new PageTitle(QStringLiteral("Lost"))});
    lost->setObjectName(QStringLiteral("lost-page"));
    QCOMPARE(fx.leftoverWidgets(), QStringList{QStringLiteral("korvid::PageBody \"lost-page\"")});
    delete lost;
    QVERIFY(fx.leftoverWidgets().isEmpty());
}

// The gate is closed before the loader is shown, so its request waits on the server's thread; the
// page is then closed and the gate opened, letting the answer arrive with no page left to build
// for.
void TestScreenFixture::pageClosedWhileItsAnswerIsHeld()
{
    ScreenFixture fx;
    fx.server.http().Get("/api/v1/home", [&](const auto &, auto &res) {
        fx.server.gate.pass();
        FakeServer::data(res, R"({"title":"Home"})");
    });
    fx.server.gate.close();
    // The coroutine captures a plain pointer to the fixture's Api and the builder captures `built`
    // by reference; both outlive the loader because the fixture and the counter live for the whole
    // test.
    Api *api = &fx.api;
    int built = 0;
    auto *loader = new Loader(
        [api]() -> QCoro::Task<Record> {
            const QString path = QStringLiteral("/home");
            const QJsonValue reply = co_await api->get(path);
            co_return asMap(reply);
        },
        [&built](const Record &, const AsyncAction &) -> QWidget * {
            ++built;
            return new QLabel(QStringLiteral("built"));
        });
    fx.show(loader);
    // Waiting until one request is held shows the fetch had started before the page closed;
    // without it the test could pass only because nothing was ever sent.
    QVERIFY(fx.server.gate.waitUntilHeld(1));
    QCOMPARE(fx.api.inFlight(), 1);
    fx.closePage();
    fx.server.gate.open();
    // A count of zero means the held request has finished; settle then runs what is queued, so a
    // late build would already have raised `built`.
    QTRY_COMPARE(fx.api.inFlight(), 0);
    fx.settle();
    QCOMPARE(built, 0); // the answer came for nobody
}

QTEST_MAIN(TestScreenFixture)
#include "tst_screen_fixture.moc"
