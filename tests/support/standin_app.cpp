#include "standin_app.h"

#include "main.h"
#include "screens/shell/shell.h"
#include "settings.h"
#include "ui/blocks.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QtTest>

namespace korvid::test {

StandinApp::StandinApp(const StandinProcess &standin, QSize size)
    : m_api(std::make_unique<Api>(standin.origin()))
    , m_session(std::make_unique<Session>(*m_api))
    , m_window(std::make_unique<QWidget>())
{
    initApplication();
    settings::setServerOrigin(standin.origin());
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_window->resize(size);
}

StandinApp::~StandinApp()
{
    // The screens go first; every request still out is then answered before the client goes.
    m_window.reset();
    if (!QTest::qWaitFor([this] { return m_api->inFlight() == 0; }, 10000))
        qWarning("requests still in flight at the end of the test");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool StandinApp::fail(const QString &problem)
{
    m_problem = problem;
    return false;
}

bool StandinApp::start(const QString &email, bool enterCode)
{
    await(m_session->restore()); // nothing stored: ready, nobody signed in
    m_root = new KorvidApp(*m_session, m_window.get());
    m_window->layout()->addWidget(m_root);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return fail(QStringLiteral("the window was not exposed"));
    m_window->activateWindow();
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return fail(QStringLiteral("the window did not become active"));
    if (!email.isEmpty()) {
        try {
            await(m_session->signIn(email, StandinProcess::password));
            if (m_session->needsCode() && enterCode)
                await(m_session->verify(StandinProcess::code));
        } catch (const ApiException &e) {
            return fail(QStringLiteral("signing in %1 failed: %2").arg(email, e.message));
        }
    }
    return waitLoaded();
}

Shell *StandinApp::shell() const
{
    return m_root ? qobject_cast<Shell *>(m_root->current()) : nullptr;
}

QWidget *StandinApp::screen() const
{
    if (Shell *frame = shell())
        return frame->pageArea();
    return m_root ? m_root->current() : nullptr;
}

bool StandinApp::open(const QString &key)
{
    Shell *frame = shell();
    if (!frame)
        return fail(QStringLiteral("nobody is signed in to open %1").arg(key));
    frame->state().go(key);
    if (frame->state().pageKey() != key)
        return fail(QStringLiteral("the account has no entry %1").arg(key));
    return waitLoaded();
}

bool StandinApp::click(const QString &what)
{
    // "name" or "name|words": the first shown and enabled widget of that object name (whose
    // accessible name holds the words).
    const QString objectName = what.section(u'|', 0, 0);
    const QString words = what.section(u'|', 1);
    auto pick = [&](QWidget *within) -> QWidget * {
        if (!within)
            return nullptr;
        const QList<QWidget *> named = within->findChildren<QWidget *>(objectName);
        for (QWidget *w : named) {
            if (w->isVisible() && w->isEnabled() &&
                (words.isEmpty() || w->accessibleName().contains(words)))
                return w;
        }
        return nullptr;
    };
    QWidget *target = pick(screen());
    // A dialog shows over the whole window, outside the page area.
    if (!target)
        target = pick(m_window.get());
    if (!target)
        return fail(QStringLiteral("nothing named %1 to click").arg(what));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return waitLoaded();
}

bool StandinApp::visit(const ScreenVisit &visit)
{
    if (!start(visit.account, visit.enterCode))
        return false;
    if (!visit.entry.isEmpty() && !open(visit.entry))
        return false;
    for (const QString &what : visit.clicks) {
        if (!click(what))
            return false;
    }
    return true;
}

bool StandinApp::waitLoaded()
{
    auto loaded = [this] {
        QWidget *area = screen();
        if (!area || (m_root && m_root->screen() == RootScreen::Progress))
            return false;
        // Pages that load without a Loader (the alerts list) are done when nothing is asked.
        if (m_api && m_api->inFlight() > 0)
            return false;
        const QList<Loader *> loaders = area->findChildren<Loader *>();
        for (const Loader *loader : loaders) {
            if (loader->isVisible() && loader->state() == Loader::State::loading)
                return false;
        }
        const QList<Spinner *> spinners = area->findChildren<Spinner *>();
        for (const Spinner *spinner : spinners) {
            if (spinner->isVisible())
                return false;
        }
        return true;
    };
    // What a click starts may begin a moment later (a page pushed once a question is
    // answered): loaded means loaded, and still so a little later.
    if (!QTest::qWaitFor(loaded, 15000))
        return fail(QStringLiteral("the screen did not finish loading"));
    QTest::qWait(100);
    if (!QTest::qWaitFor(loaded, 15000))
        return fail(QStringLiteral("the screen did not finish loading"));
    // The offscreen platform lets the window go inactive when a drop-down makes its (hidden)
    // popup; a user's window stays active.
    if (!QApplication::activeWindow()) {
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            return fail(QStringLiteral("the window could not be made active again"));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}

} // namespace korvid::test
