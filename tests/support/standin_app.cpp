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

bool StandinApp::click(const QString &objectName)
{
    QWidget *area = screen();
    QWidget *target = nullptr;
    const QList<QWidget *> named =
        area ? area->findChildren<QWidget *>(objectName) : QList<QWidget *>();
    for (QWidget *w : named) {
        if (w->isVisible() && w->isEnabled()) {
            target = w;
            break;
        }
    }
    if (!target)
        return fail(QStringLiteral("nothing named %1 to click").arg(objectName));
    QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    return waitLoaded();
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
            if (spinner->isVisible() && spinner->isSpinning())
                return false;
        }
        return true;
    };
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
