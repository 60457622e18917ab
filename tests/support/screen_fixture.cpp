/*
 * Defines the account kinds a screen test can sign in as, and the ScreenFixture that runs a test's
 * page. Each kind is a JSON user record in one table, which allAccounts, accountName,
 * accountRecord and accountToken look up. Construction snapshots the existing widgets, points the
 * application at the fixture's server and signs the account in. show puts a page in a PageStack
 * inside the window. Destruction deletes the pages, lets every held request finish and fails the
 * test if a top-level widget made since the snapshot is still alive.
 */
#include "screen_fixture.h"

#include "main.h"
#include "settings.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QVBoxLayout>

namespace korvid::test {

namespace {

// One row of the kinds table: the enum value, the name a test prints and the user record as JSON
// text.
struct Kind {
    Account account;
    const char *name;
    const char *json;
};

// Shaped like the stand-in's demo accounts.
const Kind kinds[] = {
    {Account::learner, "learner",
     R"({"id":101,"name":"Ada Okafor","email":"ada@demo.korvid.test",
         "roles":["learner","inst_student"],"unread_notifications":3,"institutions":[
         {"id":1,"type":"school","status":"approved","slug":"greenfield",
          "name":"Greenfield Academy","permissions":["inst.learning"]},
         {"id":2,"type":"school","status":"approved","slug":"crestview",
          "name":"Crestview College","permissions":["inst.learning"]}]})"},
    {Account::newLearner, "new learner",
     R"({"id":102,"name":"Chidi Nwosu","email":"chidi@demo.korvid.test","roles":["learner"],
         "institutions":[]})"},
    {Account::guardian, "guardian",
     R"({"id":103,"name":"Ngozi Okafor","email":"ngozi@demo.korvid.test","roles":["guardian"],
         "unread_notifications":2,"personal_permissions":["guardian.children"]})"},
    {Account::learnerGuardian, "learner and guardian",
     R"({"id":104,"name":"Bisi Ade","roles":["learner","inst_student","guardian"],
         "personal_permissions":["guardian.children"],"institutions":[
         {"id":1,"type":"school","status":"approved","slug":"greenfield",
          "name":"Greenfield Academy","permissions":["inst.learning"]}]})"},
    {Account::childProfile, "child profile",
     R"({"id":105,"name":"Tomi Okafor","roles":["learner","inst_student"],
         "acting_child_profile":true,"guardian_name":"Ngozi",
         "personal_permissions":["guardian.children"],"institutions":[
         {"id":1,"type":"school","status":"approved","slug":"greenfield",
          "name":"Greenfield Academy","permissions":["inst.learning"]}]})"},
    {Account::teacher, "teacher",
     R"({"id":106,"name":"Femi Balogun","email":"femi@demo.korvid.test","roles":["teacher"],
         "institutions":[
         {"id":1,"type":"school","status":"approved","slug":"greenfield",
          "name":"Greenfield Academy","permissions":["inst.teaching"]},
         {"id":2,"type":"school","status":"approved","slug":"crestview",
          "name":"Crestview College","permissions":["inst.teaching"]}]})"},
    {Account::ownerWhoTeaches, "owner who teaches",
     R"({"id":107,"name":"Grace Eze","email":"grace@demo.korvid.test",
         "roles":["teacher","inst_owner"],"institutions":[
         {"id":1,"type":"school","status":"approved","slug":"greenfield",
          "name":"Greenfield Academy","permissions":["inst.dashboard","inst.teaching"]}]})"},
    {Account::pendingOwner, "owner of a school under review",
     R"({"id":108,"name":"Kunle Bello","email":"kunle@demo.korvid.test","roles":["inst_owner"],
         "institutions":[
         {"id":3,"type":"school","status":"pending","slug":"sunrise","name":"Sunrise School",
          "permissions":["inst.dashboard"]}]})"},
    {Account::superAdmin, "super administrator",
     R"({"id":109,"name":"Amaka Obi","email":"admin@demo.korvid.test","roles":["super_admin"],
         "platform_permissions":["admin.dashboard","admin.institutions.review",
         "admin.professionals.review","admin.users.view","admin.users.suspend",
         "admin.audit.view"]})"},
    {Account::supportViewer, "support viewer",
     R"({"id":110,"name":"Tunde Lawal","email":"support@demo.korvid.test",
         "roles":["support_admin"],"platform_permissions":["admin.users.view"]})"},
};

// A linear search of the table; an Account without a row stops the whole test run through qFatal
// instead of returning a wrong record.
const Kind &kindOf(Account account)
{
    for (const Kind &kind : kinds) {
        if (kind.account == account)
            return kind;
    }
    qFatal("unknown account kind");
}

} // namespace

const QList<Account> &allAccounts()
{
    // Built once, on the first call, in table order, so adding a row to kinds is enough for it to
    // appear here.
    static const QList<Account> all = [] {
        QList<Account> out;
        for (const Kind &kind : kinds)
            out.append(kind.account);
        return out;
    }();
    return all;
}

QString accountName(Account account)
{
    return QString::fromLatin1(kindOf(account).name);
}

Record accountRecord(Account account)
{
    // Parsed anew on each call, so a test may change the returned record freely; text that fails
    // to parse is fatal.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(kindOf(account).json, &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad account fixture: %s", qPrintable(error.errorString()));
    return doc.object();
}

QString accountToken(Account account)
{
    // The record's "id" makes the token, so each kind gets its own token and the same kind always
    // gets the same one.
    return QStringLiteral("t-") +
           QString::number(i(accountRecord(account), QLatin1StringView("id")));
}

ScreenFixture::ScreenFixture(Account account)
    : ScreenFixture(std::optional<Account>(account), QString())
{
}

ScreenFixture::ScreenFixture(SignedOut)
    : ScreenFixture(std::nullopt, QString())
{
}

ScreenFixture::ScreenFixture(SignedOut, const QString &origin)
    : ScreenFixture(std::nullopt, origin)
{
}

// The delegate of the public constructors. api is built from server.origin(), which works because
// server is declared, and so constructed, before api. An empty origin means the fixture's own
// server.
ScreenFixture::ScreenFixture(std::optional<Account> account, const QString &origin)
    : api(origin.isEmpty() ? server.origin() : origin)
    , session(api)
    , window(std::make_unique<QWidget>())
{
    // Taken before anything else makes widgets, so the leak check later counts only windows made
    // from here on.
    const QWidgetList before = QApplication::allWidgets();
    m_before = QSet<QWidget *>(before.cbegin(), before.cend());
    initApplication();
    settings::setServerOrigin(origin.isEmpty() ? server.origin() : origin);
    // adopt sends nothing: the account is signed in without a request.
    if (account)
        await(session.adopt(accountToken(*account), accountRecord(*account)));
    // The layout is owned by the window and has no margins, so a shown page fills exactly the size
    // given to show.
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
}

ScreenFixture::~ScreenFixture()
{
    // The pages go first; then every request still out is let through and answered, so that
    // nothing is left waiting when the service and the client go.
    window.reset();
    // Opened after the pages are gone, so released answers reach no page; the wait below allows up
    // to ten seconds.
    server.gate.open();
    if (!QTest::qWaitFor([this] { return api.inFlight() == 0; }, 10000))
        qWarning("requests still in flight at the end of the test");
    settle();
    const QStringList left = leftoverWidgets();
    if (!left.isEmpty()) {
        const QByteArray message =
            "widgets never freed: " + left.join(QStringLiteral(", ")).toUtf8();
        // Fails the current test rather than only warning, and is reported at this source
        // location.
        QTest::qFail(message.constData(), __FILE__, __LINE__);
    }
}

QStringList ScreenFixture::leftoverWidgets() const
{
    QStringList out;
    for (QWidget *widget : QApplication::allWidgets()) {
        // Only top-level widgets are checked, since a child dies with its window. In the
        // destructor the fixture's window is already null, so that comparison matters only when
        // this is called during a test.
        if (!widget->isWindow() || m_before.contains(widget) || widget == window.get())
            continue;
        // Qt's own lasting windows (the tooltip, the drag cursor, the desktop widget that Qt
        // makes on first use, for instance when a popup is parented) are not ours to free.
        const QString name = QString::fromLatin1(widget->metaObject()->className());
        if (name == u"QTipLabel" || name.startsWith(u"QShapedPixmap") ||
            widget->windowType() == Qt::Desktop)
            continue;
        // Each entry is the class name, followed by the object name in quotes when it has one.
        out.append(name + (widget->objectName().isEmpty()
                               ? QString()
                               : QStringLiteral(" \"") + widget->objectName() + u'"'));
    }
    return out;
}

PageStack *ScreenFixture::show(QWidget *page, QSize size)
{
    // Only one stack exists at a time: the previous one and its pages are deleted first.
    closePage();
    // Parented to the window, which owns the stack from here on; the returned pointer is only
    // borrowed.
    m_stack = new PageStack(page, window.get());
    window->layout()->addWidget(m_stack);
    // Shown at once: a layout shows a child added to a window already on screen only once
    // events run, and a test shows a second page in the same window.
    m_stack->show();
    window->resize(size);
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was not exposed");
    return m_stack;
}

void ScreenFixture::closePage()
{
    // m_stack is a QPointer, so a stack already destroyed gives null here and the delete does
    // nothing.
    delete m_stack.data();
    settle();
}

void ScreenFixture::settle()
{
    // Deferred deletes are sent explicitly because processEvents alone does not run objects
    // scheduled with deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool saveGallery(QWidget *widget, const QString &name, QSize size)
{
    const QString dir = galleryDir();
    // With no gallery folder set, nothing is saved and this counts as success.
    if (dir.isEmpty())
        return true;
    if (size.isValid())
        widget->resize(size);
    // Lets the resize lay the widget out before it is grabbed.
    QCoreApplication::processEvents();
    return widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace korvid::test
