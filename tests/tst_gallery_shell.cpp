// Renders the signed-in frame for each kind of demo account, wide (1280 x 820) and compact
// (900 x 820), plus a detail page opened on top, and saves PNGs into $KORVID_GALLERY_DIR
// (nothing is saved when it is unset). Pages of screens that are not registered show their
// plain stand-in page.
#include "clock.h"
#include "fake_server.h"
#include "main.h"
#include "screens/pages.h"
#include "screens/shell/shell.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/navigation.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;

namespace {

struct Account {
    const char *name;
    QByteArray json;
    const char *pageKey; // the entry to show
};

const QList<Account> &accounts()
{
    static const QList<Account> list{
        {"learner",
         R"({"id":1,"name":"Ada Okafor","roles":["learner","inst_student"],
             "unread_notifications":3,"institutions":[
             {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
              "permissions":["inst.learning"]},
             {"type":"school","status":"approved","slug":"crestview","name":"Crestview College",
              "permissions":["inst.learning"]}]})",
         "assignments"},
        {"guardian",
         R"({"id":3,"name":"Ngozi Adaeze Okafor","roles":["guardian"],"unread_notifications":12,
             "personal_permissions":["guardian.children"]})",
         "home"},
        {"guardian-many-alerts", // the longest badge, "999+", on the bell and the entry
         R"({"id":7,"name":"Ngozi Adaeze Okafor","roles":["guardian"],
             "unread_notifications":1000,"personal_permissions":["guardian.children"]})",
         "home"},
        {"child",
         R"({"id":4,"name":"Tomi Okafor","roles":["learner","inst_student"],
             "acting_child_profile":true,"guardian_name":"Ngozi Okafor",
             "personal_permissions":["guardian.children"],"institutions":[
             {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
              "permissions":["inst.learning"]}]})",
         "home"},
        {"teacher",
         R"({"id":5,"name":"Femi Balogun","roles":["teacher"],"institutions":[
             {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
              "permissions":["inst.teaching"]},
             {"type":"school","status":"approved","slug":"crestview","name":"Crestview College",
              "permissions":["inst.teaching"]}]})",
         "calendar"},
        {"owner",
         R"({"id":6,"name":"Grace Eze","roles":["inst_owner","teacher"],"unread_notifications":1,
             "institutions":[
             {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
              "permissions":["inst.dashboard","inst.teaching"]}]})",
         "home"},
        {"super-admin",
         R"({"id":9,"name":"Amaka Obi","roles":["super_admin"],"platform_permissions":[
             "admin.dashboard","admin.institutions.review","admin.professionals.review",
             "admin.users.view","admin.users.suspend","admin.audit.view"],"institutions":[
             {"type":"school","status":"approved","slug":"greenfield","name":"Greenfield Academy",
              "permissions":["inst.dashboard"]}]})",
         "admin.institutions"},
        {"support",
         R"({"id":10,"name":"Tunde Lawal","roles":["support_admin"],
             "platform_permissions":["admin.users.view"]})",
         "admin.users"},
    };
    return list;
}

} // namespace

class TestGalleryShell : public QObject {
    Q_OBJECT

    QString dir;

    void save(QWidget *window, const QString &name, QSize size)
    {
        QCoreApplication::processEvents();
        const QPixmap shot = window->grab();
        QCOMPARE(shot.deviceIndependentSize().toSize(), size);
        if (!dir.isEmpty())
            QVERIFY(shot.save(dir + QLatin1Char('/') + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        initApplication();
        dir = qEnvironmentVariable("KORVID_GALLERY_DIR");
        if (!dir.isEmpty())
            QVERIFY(QDir().mkpath(dir));
        clock::setNow(QDateTime(QDate(2024, 5, 6), QTime(9, 5, 3)));
    }

    void cleanupTestCase() { clock::setNow(std::nullopt); }

    void frame_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("width");
        for (int n = 0; n < accounts().size(); ++n) {
            const QString name = QString::fromLatin1(accounts().at(n).name);
            QTest::newRow(qPrintable(name + QStringLiteral("-wide"))) << n << 1280;
            QTest::newRow(qPrintable(name + QStringLiteral("-compact"))) << n << 900;
        }
    }

    void frame()
    {
        QFETCH(int, index);
        QFETCH(int, width);
        const Account &account = accounts().at(index);
        FakePlatform platform;
        FakeServer server;
        Api api(server.origin());
        Session session(api);
        await(session.adopt(QStringLiteral("t"), QJsonDocument::fromJson(account.json).object()));
        Shell shell(session, screenPages());
        shell.resize(width, 820);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.state().go(QString::fromLatin1(account.pageKey));
        save(&shell,
             QStringLiteral("shell-%1-%2.png")
                 .arg(QString::fromLatin1(account.name),
                      width < 980 ? QStringLiteral("compact") : QStringLiteral("wide")),
             QSize(width, 820));
    }

    // A page opened on top of the learner's assignments, with the keyboard on a sidebar entry.
    void detailOnTop()
    {
        FakePlatform platform;
        FakeServer server;
        Api api(server.origin());
        Session session(api);
        await(session.adopt(QStringLiteral("t"),
                            QJsonDocument::fromJson(accounts().first().json).object()));
        Shell shell(session, screenPages());
        shell.resize(1280, 820);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        shell.state().go(QStringLiteral("assignments"), QStringLiteral("crestview"));
        auto *detail = new PageBody({new PageTitle(QStringLiteral("Essay: The water cycle"),
                                                   QStringLiteral("Geography · Due Fri 10 May"))},
                                    {}, 820);
        shell.pageStack()->push(detail, QStringLiteral("Assignment"));
        shell.findChild<QWidget *>(QStringLiteral("nav:exams"))->setFocus(Qt::TabFocusReason);
        save(&shell, QStringLiteral("shell-learner-detail.png"), QSize(1280, 820));
    }
};

QTEST_MAIN(TestGalleryShell)
#include "tst_gallery_shell.moc"
