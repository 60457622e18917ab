#pragma once
// The whole program as a user meets it, against the stand-in service: the root switch
// (KorvidApp) in a window, signed in as one of the demo accounts, on the page of one sidebar
// entry, after clicking through to the screen under test. For tests that look at every screen
// the same way (tests/tst_keyboard.cpp, tests/tst_accessibility.cpp).
//
//     StandinProcess standin;
//     StandinApp app(standin);
//     QVERIFY2(app.start(u"ada@demo.korvid.test"_s), qPrintable(app.problem()));
//     QVERIFY2(app.open(u"assignments"_s), qPrintable(app.problem()));
//     QVERIFY2(app.click(u"assignment-row"_s), qPrintable(app.problem()));
//     walkTabChain(app.screen());
#include "api.h"
#include "screen_visits.h"
#include "session.h"
#include "standin_process.h"
#include "testkit.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>

namespace korvid {
class KorvidApp;
class Shell;
} // namespace korvid

namespace korvid::test {

class StandinApp {
public:
    // Nothing runs until start(); `standin` must be running and outlive this object.
    explicit StandinApp(const StandinProcess &standin, QSize size = {1280, 820});
    ~StandinApp();
    StandinApp(const StandinApp &) = delete;
    StandinApp &operator=(const StandinApp &) = delete;

    // Shows the root in its window and, with an e-mail, signs that demo account in (with the
    // two-step code when `enterCode` and the account asks for one). Without an e-mail the
    // sign-in screen stays.
    bool start(const QString &email = {}, bool enterCode = true);
    // Selects the sidebar entry `key` and waits until its page has loaded.
    bool open(const QString &key);
    // Clicks the first visible widget of that object name on the current screen (or, for a
    // dialog, in the window) and waits until what it opened has loaded. "name|words" picks the
    // first whose accessible name holds the words.
    bool click(const QString &what);
    // Reaches a screen as its row of the shared table says: signs in, opens the entry and
    // clicks through.
    bool visit(const ScreenVisit &visit);
    // Waits until no Loader and no spinner on the current screen is still loading.
    bool waitLoaded();

    QWidget *window() const { return m_window.get(); }
    KorvidApp *root() const { return m_root; }
    // The signed-in frame, or nullptr while another root screen shows.
    Shell *shell() const;
    // What the screen under test is: the page area of the signed-in frame (the page on top
    // with its app bar), or the root screen when nobody is signed in.
    QWidget *screen() const;
    QString problem() const { return m_problem; }

private:
    bool fail(const QString &problem);

    FakePlatform m_platform;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<QWidget> m_window;
    QPointer<KorvidApp> m_root;
    QString m_problem;
};

} // namespace korvid::test
