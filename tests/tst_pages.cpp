// Every page that the navigation can ask for has a page: for each kind of account, each entry of
// its sidebar and its home page resolve to a page key, and that key is in the table of pages;
// every page of the table is reachable.
#include "screen_fixture.h"
#include "screens/pages.h"
#include "screens/shell/shell_state.h"

#include <QSet>
#include <QtTest>

using namespace korvid;
using namespace korvid::test;

class TestPages : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyEntryHasAPage();
};

void TestPages::everyEntryHasAPage()
{
    QSet<QString> asked;
    for (const Account account : allAccounts()) {
        ScreenFixture fx(account);
        ShellState state(fx.session);
        QStringList keys{QStringLiteral("home")};
        for (const detail::Group &group : state._groups()) {
            for (const detail::Item &item : group.items)
                keys.append(item.key);
        }
        for (const QString &key : std::as_const(keys)) {
            // Each school the entry can work on; a school-free entry once.
            state.go(key);
            const ShellFrame frame = state.frame();
            const RootPage root = state._root(frame.current.key, frame.slug);
            asked.insert(root.page);
            QVERIFY2(screenPages().contains(root.page),
                     qPrintable(accountName(account) + QStringLiteral(": ") + key +
                                QStringLiteral(" -> ") + root.page +
                                QStringLiteral(" has no page")));
        }
    }
    // Every page of the table is reachable too.
    for (auto it = screenPages().cbegin(); it != screenPages().cend(); ++it)
        QVERIFY2(asked.contains(it.key()), qPrintable(it.key() + QStringLiteral(" is unused")));
}

QTEST_MAIN(TestPages)
#include "tst_pages.moc"
