#include "main.h"

#include "async.h"
#include "brand.h"
#include "screens/assignments.h"
#include "screens/shell/shell.h"
#include "screens/sign_in.h"
#include "screens/sign_up.h"
#include "settings.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/blocks.h"

namespace korvid {
namespace {

KorvidApp::Maker &codeMaker()
{
    static KorvidApp::Maker maker;
    return maker;
}
KorvidApp::Maker &signInMaker()
{
    static KorvidApp::Maker maker;
    return maker;
}
KorvidApp::Maker &shellMaker()
{
    static KorvidApp::Maker maker;
    return maker;
}

// Stands in for a screen whose unit has not installed its maker.
QWidget *namedPage(const QString &name, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(name, page);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Brand::displayFont(22, 700));
    layout->addWidget(label);
    return page;
}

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

void KorvidApp::setCodePageMaker(Maker maker)
{
    codeMaker() = std::move(maker);
}
void KorvidApp::setSignInPageMaker(Maker maker)
{
    signInMaker() = std::move(maker);
}
void KorvidApp::setShellMaker(Maker maker)
{
    shellMaker() = std::move(maker);
}

KorvidApp::KorvidApp(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("korvid-root"));
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_screen = rootScreenFor(session);
    m_current = make(m_screen);
    layout->addWidget(m_current);
    connect(&session, &Session::changed, this, &KorvidApp::rebuild);
}

QWidget *KorvidApp::make(RootScreen screen)
{
    switch (screen) {
    case RootScreen::Progress:
        return progressPage(this);
    case RootScreen::Unreachable: {
        const QString message =
            m_session.notice().value_or(QStringLiteral("Could not reach KORVID."));
        auto retry = [s = &m_session] { detach(s->restore()); };
        auto *page = new QWidget(this);
        auto *layout = new QVBoxLayout(page);
        layout->addWidget(new ErrorPanel(message, retry, page));
        page->setObjectName(QStringLiteral("root-unreachable"));
        return page;
    }
    case RootScreen::Code:
        return codeMaker() ? codeMaker()(m_session, this) : namedPage(QStringLiteral("Code"), this);
    case RootScreen::SignIn:
        return signInMaker() ? signInMaker()(m_session, this)
                             : namedPage(QStringLiteral("Sign in"), this);
    case RootScreen::Shell:
        return shellMaker() ? shellMaker()(m_session, this)
                            : namedPage(QStringLiteral("Shell"), this);
    }
    return namedPage(QString(), this);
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
        layout()->replaceWidget(m_current, fresh);
        m_current->hide();
        m_current->deleteLater();
    } else {
        layout()->addWidget(fresh);
    }
    m_current = fresh;
    fresh->show();
}

void initApplication()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    QCoreApplication::setApplicationName(QStringLiteral("KORVID"));
    QCoreApplication::setOrganizationName(QStringLiteral("KORVID"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(settings::appVersion));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("KORVID"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (app)
        Brand::apply(*app);
    installSignInScreens();
    installSignUp();
    installShell();
    installAssignments();
}

KorvidApp *startApplication(QWidget *parent)
{
    settings::loadFromEnvironment();
    auto *api = new Api(settings::serverOrigin(), Api::defaultLimit, QCoreApplication::instance());
    auto *session = new Session(*api, QCoreApplication::instance());
    detach(session->restore());
    return new KorvidApp(*session, parent);
}

} // namespace korvid
