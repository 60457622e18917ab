#include "main.h"

#include "async.h"
#include "brand.h"
#include "screens/admin/parts.h"
#include "screens/pages.h"
#include "settings.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "ui/blocks.h"

namespace korvid {
namespace {

QWidget *progressPage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("root-progress"));
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    layout->addWidget(new Spinner(Spinner::defaultDiameter, page), 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

} // namespace

RootScreen rootScreenFor(const Session &session)
{
    if (!session.ready())
        return RootScreen::Progress;
    if (session.unreachable())
        return RootScreen::Unreachable;
    if (session.needsCode())
        return RootScreen::Code;
    if (!session.user())
        return RootScreen::SignIn;
    return RootScreen::Shell;
}

KorvidApp::KorvidApp(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("korvid-root"));
    setAutoFillBackground(true); // the palette's window colour: the page background
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_screen = rootScreenFor(session);
    m_current = make(m_screen);
    layout->addWidget(m_current);
    connect(&session, &Session::changed, this, &KorvidApp::rebuild);
    // The notice goes to the window, so that it outlives the screen that is replaced.
    connect(&session, &Session::notSaved, this,
            [this](const QString &message) { toast(this, message); });
}

QWidget *KorvidApp::make(RootScreen screen)
{
    switch (screen) {
    case RootScreen::Progress:
        return progressPage(this);
    case RootScreen::Unreachable: {
        const QString message =
            m_session.notice().value_or(QStringLiteral("Could not reach KORVID."));
        auto *page = new QWidget(this);
        QPointer<QWidget> panelPage(page);
        // One restore at a time: the button waits, disabled, until the panel is replaced.
        auto retry = [s = &m_session, panelPage] {
            if (panelPage) {
                if (auto *button = panelPage->findChild<QWidget *>(QStringLiteral("retry")))
                    button->setEnabled(false);
            }
            detach(s->restore());
        };
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new ErrorPanel(message, retry, page));
        page->setObjectName(QStringLiteral("root-unreachable"));
        return page;
    }
    case RootScreen::Code:
        return codeScreen(m_session, this);
    case RootScreen::SignIn:
        return signInScreen(m_session, this);
    case RootScreen::Shell:
        return signedInScreen(m_session, this);
    }
    return progressPage(this);
}

void KorvidApp::rebuild()
{
    const RootScreen next = rootScreenFor(m_session);
    const QString key =
        next == RootScreen::Shell ? s(*m_session.user(), QLatin1StringView("id")) : QString();
    // The unreachable panel is rebuilt so that it shows the latest message.
    const bool same = next == m_screen && next != RootScreen::Unreachable &&
                      (next != RootScreen::Shell || key == m_shellKey);
    if (same && m_current)
        return;
    m_screen = next;
    m_shellKey = key;
    QWidget *fresh = make(next);
    if (m_current) {
        delete layout()->replaceWidget(m_current, fresh); // the old widget's layout item
        m_current->hide();
        m_current->deleteLater();
    } else {
        layout()->addWidget(fresh);
    }
    m_current = fresh;
    fresh->show();
}

void setApplicationNames()
{
    QCoreApplication::setApplicationName(QStringLiteral("KORVID"));
    QCoreApplication::setOrganizationName(QStringLiteral("KORVID"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(settings::appVersion));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KORVID"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

namespace {

// The one Api and Session of the process, and the root on them.
KorvidApp *makeRoot(QWidget *parent)
{
    settings::loadFromEnvironment();
    auto *api = new Api(settings::serverOrigin(), Api::defaultLimit, QCoreApplication::instance());
    auto *session = new Session(*api, QCoreApplication::instance());
    return new KorvidApp(*session, parent);
}

} // namespace

void initApplication()
{
    setApplicationNames();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Brand::apply(*app);
}

KorvidApp *startApplication(QWidget *parent)
{
    KorvidApp *root = makeRoot(parent);
    // Documents under review that a program which was killed left in the temporary folder.
    admin::removeLeftoverDocumentFolders();
    detach(root->session().restore());
    return root;
}

KorvidApp *beginApplication(QWidget *parent)
{
    setApplicationNames();
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Brand::applyBase(*app);
    KorvidApp *root = makeRoot(parent);
    QTimer::singleShot(completeAtTheLatestMs, root, &KorvidApp::completeStart);
    return root;
}

void completeApplication(KorvidApp &root)
{
    root.completeStart();
}

void KorvidApp::completeStart()
{
    if (m_startCompleted)
        return;
    m_startCompleted = true;
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Brand::applyText(*app);
    // Documents under review that a program which was killed left in the temporary folder.
    admin::removeLeftoverDocumentFolders();
    detach(m_session.restore());
}

namespace {

QCoro::Task<void> endThenQuit(Session &session, QPointer<QEventLoop> loop,
                              std::shared_ptr<bool> done)
{
    co_await session.endParkedSignIn();
    *done = true;
    if (loop)
        loop->quit();
}

} // namespace

void finishApplication(Session &session, int waitAtMostMs)
{
    if (!session.hasParked())
        return;
    // The window is gone and the event loop has ended: a short loop of its own carries the
    // request, bounded so that an unanswering service never keeps the program alive.
    QEventLoop loop;
    QTimer::singleShot(waitAtMostMs, &loop, &QEventLoop::quit);
    const QPointer<QEventLoop> guard(&loop);
    const auto done = std::make_shared<bool>(false);
    detach(endThenQuit(session, guard, done));
    if (!*done)
        loop.exec();
}

} // namespace korvid
