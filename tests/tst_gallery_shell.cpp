// Renders the signed-in frame for each kind of account, wide (1280 x 820) and compact
// (900 x 820), plus a detail page opened on top, and saves PNGs into $KORVID_GALLERY_DIR
// (nothing is saved when it is unset). Pages of screens that are not registered show their
// plain stand-in page.
#include "clock.h"
#include "main.h"
#include "screen_fixture.h"
#include "screens/pages.h"
#include "screens/shell/shell.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/navigation.h"

#include <QLabel>
#include <QtTest>

using namespace korvid;
using korvid::test::Account;
using korvid::test::ScreenFixture;

namespace {

// Each kind of account under its picture name, with the entry to show.
struct Shot {
    Account account;
    const char *name;
    const char *pageKey;
    int unread; // the count of unread notices shown, -1 for the account's own
};

const QList<Shot> &shots()
{
    static const QList<Shot> list{
        {Account::learner, "learner", "assignments", -1},
        {Account::newLearner, "new-learner", "home", -1},
        {Account::guardian, "guardian", "home", 12},
        // The longest badge, "999+", on the bell and the entry.
        {Account::guardian, "guardian-many-alerts", "home", 1000},
        {Account::learnerGuardian, "learner-guardian", "children", -1},
        {Account::childProfile, "child", "home", -1},
        {Account::teacher, "teacher", "calendar", -1},
        {Account::ownerWhoTeaches, "owner", "home", 1},
        {Account::pendingOwner, "pending-owner", "home", -1},
        {Account::superAdmin, "super-admin", "admin.institutions", -1},
        {Account::supportViewer, "support", "admin.users", -1},
    };
    return list;
}

// Shows the frame with every page of the program in the fixture's window, `width` wide.
Shell *openShell(ScreenFixture &fx, int width)
{
    auto *shell = new Shell(fx.session, screenPages());
    fx.show(shell, {width, 820});
    return shell;
}

} // namespace

class TestGalleryShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(9, 5, 3))); }
    void cleanupTestCase() { clock::setNow(std::nullopt); }

    void frame_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("width");
        for (int n = 0; n < shots().size(); ++n) {
            const QString name = QString::fromLatin1(shots().at(n).name);
            QTest::newRow(qPrintable(name + QStringLiteral("-wide"))) << n << 1280;
            QTest::newRow(qPrintable(name + QStringLiteral("-compact"))) << n << 900;
        }
    }

    void frame()
    {
        QFETCH(int, index);
        QFETCH(int, width);
        const Shot &shot = shots().at(index);
        ScreenFixture fx(shot.account);
        if (shot.unread >= 0)
            fx.session.setUnread(shot.unread);
        Shell *shell = openShell(fx, width);
        shell->state().go(QString::fromLatin1(shot.pageKey));
        fx.settle();
        QCOMPARE(fx.window->size(), QSize(width, 820));
        QVERIFY(test::saveGallery(fx.window.get(), QStringLiteral("shell-%1-%2")
                                                       .arg(QString::fromLatin1(shot.name),
                                                            width < 980 ? QStringLiteral("compact")
                                                                        : QStringLiteral("wide"))));
    }

    // A page opened on top of the learner's assignments, with the keyboard on a sidebar entry.
    void detailOnTop()
    {
        ScreenFixture fx(Account::learner);
        Shell *shell = openShell(fx, 1280);
        shell->state().go(QStringLiteral("assignments"), QStringLiteral("crestview"));
        auto *detail = new PageBody({new PageTitle(QStringLiteral("Essay: The water cycle"),
                                                   QStringLiteral("Geography · Due Fri 10 May"))},
                                    {}, 820);
        shell->pageStack()->push(detail, QStringLiteral("Assignment"));
        fx.find(QStringLiteral("nav:exams"))->setFocus(Qt::TabFocusReason);
        fx.settle();
        QCOMPARE(fx.window->size(), QSize(1280, 820));
        QVERIFY(test::saveGallery(fx.window.get(), QStringLiteral("shell-learner-detail")));
    }
};

QTEST_MAIN(TestGalleryShell)
#include "tst_gallery_shell.moc"
