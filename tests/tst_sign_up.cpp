// The registration page driven through its widgets against a loopback service: the options
// load and its failure, the kind list, the form of each kind, what goes out on the wire (field
// order, trimming, multipart or JSON), values kept across kinds, the stage and class
// drop-downs, the server's messages under their controls, and the success path into the
// session.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "screens/pages.h"
#include "screens/sign_in.h"
#include "screens/sign_up.h"
#include "session.h"
#include "settings.h"
#include "testkit.h"
#include "ui/blocks.h"
#include "ui/navigation.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace korvid;
using korvid::test::FakePlatform;
using korvid::test::FakeServer;
using namespace Qt::StringLiterals;

namespace {

// Options as the service sends them: the option maps in display order, which is not the
// order of their keys.
const QByteArray optionsJson = R"({"data":{
  "open": true,
  "kinds": [
    {"kind":"learner","title":"Learner","summary":"Follow your classes."},
    {"kind":"guardian","title":"Parent or guardian","summary":"Follow your children."},
    {"kind":"professional","title":"Independent educator","summary":"Teach your own classes."},
    {"kind":"school","title":"School","summary":"Run your school."},
    {"kind":"organisation","title":"CBT or exam organisation","summary":"Run tests."},
    {"kind":"mentor","title":"Mentor","summary":"Something new."}
  ],
  "learner_levels": [{"id":"jss","name":"Junior secondary"},{"id":7,"name":"Adult learning"}],
  "child_levels": [
    {"id":1,"name":"Nursery","classes":["Nursery 1","Nursery 2"]},
    {"id":2,"name":"Primary","classes":["Primary 1","Primary 2","Primary 3"]},
    {"id":5,"name":"Other","classes":[]}
  ],
  "relationships": {"mother":"Mother","father":"Father","guardian":"Legal guardian"},
  "doc_types": {"teaching_certificate":"Teaching certificate","cv":"CV"},
  "school_categories": {"secondary":"Secondary","nursery_primary":"Nursery and primary"},
  "org_categories": {"exam_centre":"CBT exam centre","tutorial":"Tutorial centre"},
  "states": ["Lagos","Abia","Kano"]
}})";

// One registration request as the service read it.
struct Sent {
    std::string contentType;
    QList<httplib::MultipartFormData> parts; // multipart, in the order sent
    QByteArray body;                         // otherwise

    bool multipart() const { return contentType.rfind("multipart/form-data", 0) == 0; }
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QStringList partNames() const
    {
        QStringList names;
        for (const auto &part : parts)
            names << QString::fromStdString(part.name);
        return names;
    }
    QString part(const QString &name) const
    {
        for (const auto &p : parts) {
            if (p.name == name.toStdString())
                return QString::fromStdString(p.content);
        }
        return {};
    }
};

struct Service {
    FakeServer server;
    std::mutex mutex;
    QByteArray options = optionsJson;
    int optionsStatus = 200;
    int registerStatus = 200;
    QByteArray registerAnswer =
        R"({"data":{"review":false,"message":"Your account is ready.","token":"t-new",
            "user":{"id":41,"name":"Ada Obi"}}})";
    std::atomic<int> delayMs{0};
    QList<Sent> sent;

    Service()
    {
        auto &http = server.http();
        http.Get("/api/v1/auth/register-options",
                 [this](const httplib::Request &, httplib::Response &res) {
                     std::lock_guard lock(mutex);
                     FakeServer::json(res, optionsStatus, options);
                 });
        http.Post("/api/v1/auth/register",
                  [this](const httplib::Request &req, httplib::Response &res,
                         const httplib::ContentReader &reader) {
                      Sent one;
                      one.contentType = req.get_header_value("Content-Type");
                      if (req.is_multipart_form_data()) {
                          reader(
                              [&](const httplib::MultipartFormData &file) {
                                  one.parts.append(file);
                                  return true;
                              },
                              [&](const char *data, size_t length) {
                                  one.parts.last().content.append(data, length);
                                  return true;
                              });
                      } else {
                          reader([&](const char *data, size_t length) {
                              one.body.append(data, static_cast<qsizetype>(length));
                              return true;
                          });
                      }
                      if (const int ms = delayMs)
                          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                      std::lock_guard lock(mutex);
                      sent.append(one);
                      FakeServer::json(res, registerStatus, registerAnswer);
                  });
    }

    QList<Sent> requests()
    {
        std::lock_guard lock(mutex);
        return sent;
    }
    void answer(int status, const QByteArray &body)
    {
        std::lock_guard lock(mutex);
        registerStatus = status;
        registerAnswer = body;
    }
};

// The service, one Api and Session, and a window whose page stack has the sign-in screen at
// its root and the registration page on top.
struct World {
    FakePlatform platform;
    std::unique_ptr<Service> service = std::make_unique<Service>();
    Api api{service->server.origin()};
    Session session{api};
    QWidget window;
    PageStack *stack = nullptr;
    QPointer<SignUpPage> page;

    World() { settings::setServerOrigin(service->server.origin()); }
    // Against another service (the stand-in).
    explicit World(const QString &origin)
        : api(origin)
    {
        settings::setServerOrigin(origin);
    }

    // Opens the page and waits until the options have loaded.
    bool open(QSize size = {1280, 820})
    {
        auto *root = new QLabel(QStringLiteral("sign in"));
        root->setObjectName(QStringLiteral("sign-in-root"));
        stack = new PageStack(root, &window);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(stack);
        page = new SignUpPage(session);
        stack->push(page, QStringLiteral("Create an account"));
        window.resize(size);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        return QTest::qWaitFor([this] { return page->step() != SignUpPage::Step::loading; });
    }

    template <typename T = QWidget> T *find(const QString &name) const
    {
        return page ? page->findChild<T *>(name) : nullptr;
    }
    template <typename T = QWidget> T *field(const QString &key) const
    {
        return find<T>(QStringLiteral("su-") + key);
    }

    void chooseKind(const QString &kind)
    {
        auto *card = find<QAbstractButton>(QStringLiteral("kind-") + kind);
        QVERIFY2(card, qPrintable(kind));
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(page->step(), SignUpPage::Step::form);
        QCOMPARE(page->kind(), kind);
    }

    void back()
    {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("back-link")), Qt::LeftButton);
    }

    // Types into a text field as the user would (its text replaced).
    void type(const QString &key, const QString &text)
    {
        QWidget *editor = field(key);
        QVERIFY2(editor && editor->isVisible(), qPrintable(key));
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->clear();
        else if (auto *area = qobject_cast<QPlainTextEdit *>(editor))
            area->clear();
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }

    // Picks an option of a drop-down with the arrow keys, as the user can.
    void choose(const QString &key, const QString &option)
    {
        auto *box = field<QComboBox>(key);
        QVERIFY2(box && box->isVisible(), qPrintable(key));
        const int target = box->findData(option);
        QVERIFY2(target >= 0, qPrintable(option));
        box->setFocus();
        for (int guard = 0; box->currentIndex() != target && guard < 50; ++guard)
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(box->currentIndex(), target);
    }

    void tick(const QString &key)
    {
        auto *box = field<QCheckBox>(key);
        QVERIFY2(box && box->isVisible(), qPrintable(key));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
    }

    void submit()
    {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("create-account")), Qt::LeftButton);
    }

    // Submits and waits for the request and its answer to have been handled: a refusal
    // shown, or the success dialog open.
    bool submitAndWait()
    {
        const auto before = service->requests().size();
        submit();
        return QTest::qWaitFor([&] {
            if (service->requests().size() <= before || !page)
                return false;
            auto *dialog = window.findChild<QWidget *>(QStringLiteral("modal-card"));
            return !page->busy() || (dialog && dialog->isVisible());
        });
    }

    QString text(const QString &name) const
    {
        QWidget *w = find(name);
        if (auto *label = qobject_cast<QLabel *>(w))
            return label->text();
        return w ? w->property("text").toString() : QString();
    }
    bool shown(const QString &name) const
    {
        QWidget *w = find(name);
        return w && w->isVisibleTo(page);
    }
};

QList<QWidget *> visibleControls(const QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->objectName().startsWith("su-"_L1) && w->isVisibleTo(root) &&
            (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
             qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)))
            out << w;
    }
    std::sort(out.begin(), out.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    return out;
}

QStringList keysOf(const QList<QWidget *> &controls)
{
    QStringList keys;
    for (QWidget *w : controls)
        keys << w->objectName().mid(3);
    return keys;
}

QStringList labelsOf(const QComboBox *box)
{
    QStringList labels;
    for (int n = 0; n < box->count(); ++n)
        labels << box->itemText(n);
    return labels;
}

bool isAncestor(const QWidget *ancestor, const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

const QStringList commonTail{QStringLiteral("name"), QStringLiteral("email"),
                             QStringLiteral("phone"), QStringLiteral("password"),
                             QStringLiteral("password_confirmation")};

} // namespace

class TestSignUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void kindListInServiceOrder();
    void optionsLoadFailureAndRetry();
    void pausedShowsOnlyTheMessage();
    void formOfEachKind_data();
    void formOfEachKind();
    void optionsKeepTheServiceOrder();
    void fieldOrderAndTrimmingOnTheWire();
    void multipartOrJson_data();
    void multipartOrJson();
    void valuesKeptAcrossKinds();
    void storedChoiceNotAmongTheOptions();
    void stageChangeClearsTheClass();
    void fieldMessagesUnderTheirControls_data();
    void fieldMessagesUnderTheirControls();
    void eyeRevealsBothPasswords();
    void termsAndPrivacyLinks();
    void documentRow();
    void oneRequestWhileBusy();
    void successAdoptsTheAccount_data();
    void successAdoptsTheAccount();
    void backLinks();
    void openedFromTheSignInScreen();
    void registerOptionsReading();
    void registersAgainstTheStandIn();
};

void TestSignUp::initTestCase()
{
    initApplication();
}

void TestSignUp::kindListInServiceOrder()
{
    World world;
    QVERIFY(world.open());
    QCOMPARE(world.page->step(), SignUpPage::Step::kinds);
    const auto gets = world.service->server.requests();
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().method, std::string("GET"));
    QCOMPARE(gets.first().path, std::string("/api/v1/auth/register-options"));

    QCOMPARE(world.text(QStringLiteral("su-title")), QStringLiteral("Create an account"));
    QCOMPARE(world.text(QStringLiteral("su-subtitle")), QStringLiteral("Who is this account for?"));
    QStringList cards;
    QList<int> ys;
    for (auto *card : world.page->findChildren<QAbstractButton *>()) {
        if (card->objectName().startsWith("kind-"_L1) && card->isVisibleTo(world.page)) {
            cards << card->objectName();
            ys << card->mapTo(world.page, QPoint()).y();
        }
    }
    QCOMPARE(cards, (QStringList{"kind-learner", "kind-guardian", "kind-professional",
                                 "kind-school", "kind-organisation", "kind-mentor"}));
    QVERIFY(std::is_sorted(ys.begin(), ys.end()));
    auto *learner = world.find<QAbstractButton>(QStringLiteral("kind-learner"));
    QCOMPARE(learner->findChild<QLabel *>(QStringLiteral("kind-title"))->text(),
             QStringLiteral("Learner"));
    QCOMPARE(learner->findChild<QLabel *>(QStringLiteral("kind-summary"))->text(),
             QStringLiteral("Follow your classes."));
    QCOMPARE(learner->findChild<QWidget *>(QStringLiteral("kind-icon"))->property("icon"),
             QVariant(QStringLiteral("school_outlined")));
    QCOMPARE(world.find<QAbstractButton>(QStringLiteral("kind-mentor"))
                 ->findChild<QWidget *>(QStringLiteral("kind-icon"))
                 ->property("icon"),
             QVariant(QStringLiteral("fact_check_outlined")));
    QVERIFY(world.shown(QStringLiteral("children-note")));
    QCOMPARE(world.text(QStringLiteral("children-note")),
             QStringLiteral("Children do not sign up themselves: a parent creates their "
                            "profile."));
    QCOMPARE(world.find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));

    // The keyboard reaches a card and opens its form.
    auto *guardian = world.find<QAbstractButton>(QStringLiteral("kind-guardian"));
    guardian->setFocus();
    QTest::keyClick(guardian, Qt::Key_Return);
    QCOMPARE(world.page->kind(), QStringLiteral("guardian"));
}

void TestSignUp::optionsLoadFailureAndRetry()
{
    World world;
    world.service->optionsStatus = 503;
    world.service->options =
        R"({"error":{"code":"maintenance","message":"Registration is resting for a moment."}})";
    QVERIFY(world.open());
    QCOMPARE(world.page->step(), SignUpPage::Step::loadFailed);
    auto *panel = world.find<ErrorPanel>(QStringLiteral("load-error"));
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->message(), QStringLiteral("Registration is resting for a moment."));
    QVERIFY(!world.find(QStringLiteral("kind-learner")));

    {
        std::lock_guard lock(world.service->mutex);
        world.service->optionsStatus = 200;
        world.service->options = optionsJson;
    }
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
    QTRY_COMPARE(world.page->step(), SignUpPage::Step::kinds);
    QVERIFY(world.shown(QStringLiteral("kind-learner")));
    QCOMPARE(world.service->server.count(), 2);

    // An answer that is not JSON is a failed load with the client's own message.
    World broken;
    broken.service->options = "<html>maintenance</html>";
    QVERIFY(broken.open());
    QCOMPARE(broken.page->step(), SignUpPage::Step::loadFailed);
    QCOMPARE(broken.find<ErrorPanel>(QStringLiteral("load-error"))->message(),
             messages::badResponse);
}

void TestSignUp::pausedShowsOnlyTheMessage()
{
    World world;
    QByteArray closed = optionsJson;
    closed.replace(R"("open": true)", R"("open": "true")"); // only JSON true opens
    world.service->options = closed;
    QVERIFY(world.open());
    QCOMPARE(world.page->step(), SignUpPage::Step::paused);
    QCOMPARE(world.text(QStringLiteral("su-title")), QStringLiteral("Sign-ups are paused"));
    QCOMPARE(world.text(QStringLiteral("paused-text")),
             QStringLiteral("New accounts cannot be created at the moment. Please try again "
                            "later."));
    QVERIFY(!world.find(QStringLiteral("kind-learner")));
    QVERIFY(!world.find(QStringLiteral("children-note")));
    QCOMPARE(world.find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));
}

void TestSignUp::formOfEachKind_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("review");
    QTest::addColumn<QStringList>("controls");
    QTest::addColumn<QStringList>("headings");

    const QStringList checks{QStringLiteral("adult"), QStringLiteral("terms")};
    QTest::newRow("learner") << QStringLiteral("learner") << QStringLiteral("Learner account")
                             << false
                             << QStringList{QStringLiteral("education_level")} + commonTail + checks
                             << QStringList{QStringLiteral("Learning"),
                                            QStringLiteral("Your details")};
    QTest::newRow("guardian")
        << QStringLiteral("guardian") << QStringLiteral("Parent or guardian account") << false
        << QStringList{QStringLiteral("child_name"), QStringLiteral("child_level"),
                       QStringLiteral("relationship")} +
               commonTail + QStringList{QStringLiteral("child_consent")} + checks
        << QStringList{QStringLiteral("Your child"), QStringLiteral("Your details")};
    QTest::newRow("professional") << QStringLiteral("professional")
                                  << QStringLiteral("Independent educator account") << true
                                  << QStringList{QStringLiteral("headline"),
                                                 QStringLiteral("expertise"),
                                                 QStringLiteral("bio")} +
                                         commonTail + QStringList{QStringLiteral("doc_type")} +
                                         checks
                                  << QStringList{QStringLiteral("Your teaching"),
                                                 QStringLiteral("Your details"),
                                                 QStringLiteral("Supporting document")};
    QTest::newRow("school")
        << QStringLiteral("school") << QStringLiteral("School account") << true
        << QStringList{QStringLiteral("org_name"),  QStringLiteral("category"),
                       QStringLiteral("state"),     QStringLiteral("lga"),
                       QStringLiteral("address"),   QStringLiteral("registration_number"),
                       QStringLiteral("org_email"), QStringLiteral("org_phone"),
                       QStringLiteral("position")} +
               commonTail + checks
        << QStringList{QStringLiteral("The school"), QStringLiteral("Your own details"),
                       QStringLiteral("Supporting document")};
    QTest::newRow("organisation")
        << QStringLiteral("organisation") << QStringLiteral("CBT or exam organisation account")
        << true
        << QStringList{QStringLiteral("org_name"),  QStringLiteral("category"),
                       QStringLiteral("state"),     QStringLiteral("address"),
                       QStringLiteral("org_email"), QStringLiteral("org_phone"),
                       QStringLiteral("position")} +
               commonTail + checks
        << QStringList{QStringLiteral("The organisation"), QStringLiteral("Your own details"),
                       QStringLiteral("Supporting document")};
    QTest::newRow("a kind the form does not know")
        << QStringLiteral("mentor") << QStringLiteral("Mentor account") << false
        << commonTail + checks << QStringList{QStringLiteral("Your details")};
}

void TestSignUp::formOfEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, review);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, headings);
    World world;
    QVERIFY(world.open());
    world.chooseKind(kind);

    QCOMPARE(world.text(QStringLiteral("su-title")), title);
    QCOMPARE(world.text(QStringLiteral("su-subtitle")),
             review ? QStringLiteral("We check every application before it goes live. This "
                                     "usually takes a working day or two.")
                    : QStringLiteral("It takes a minute."));
    QCOMPARE(keysOf(visibleControls(world.page)), controls);

    QStringList shownHeadings;
    for (auto *label : world.page->findChildren<QLabel *>(QStringLiteral("su-heading"))) {
        if (label->isVisibleTo(world.page))
            shownHeadings << label->text();
    }
    QCOMPARE(shownHeadings, headings);

    QCOMPARE(world.shown(QStringLiteral("choose-file")), review);
    if (review) {
        QCOMPARE(world.find<QPushButton>(QStringLiteral("choose-file"))->text(),
                 QStringLiteral("Choose a file"));
        QCOMPARE(world.text(QStringLiteral("document-name")), QStringLiteral("PDF, JPG or PNG"));
        const QString hint = kind == "professional"_L1
                                 ? QStringLiteral("A teaching certificate, government ID or CV.")
                             : kind == "school"_L1
                                 ? QStringLiteral("Your school registration (for example CAC or "
                                                  "ministry approval).")
                                 : QStringLiteral("A letter authorising you to register the "
                                                  "organisation.");
        QCOMPARE(world.text(QStringLiteral("document-hint")), hint);
    }
    auto *submit = world.find<QPushButton>(QStringLiteral("create-account"));
    QCOMPARE(submit->text(),
             review ? QStringLiteral("Send application") : QStringLiteral("Create account"));
    QVERIFY(submit->isEnabled());
    QVERIFY(!world.shown(QStringLiteral("form-error")));
    QCOMPARE(world.find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Choose a different account"));
    QCOMPARE(world.text(QStringLiteral("help-password")),
             QStringLiteral("At least 10 characters, with letters and at least one number."));
    QVERIFY(!world.field<QCheckBox>(QStringLiteral("terms"))->isChecked());
}

void TestSignUp::optionsKeepTheServiceOrder()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("guardian"));
    auto *relationship = world.field<QComboBox>(QStringLiteral("relationship"));
    QCOMPARE(labelsOf(relationship),
             (QStringList{"Mother", "Father", "Legal guardian"})); // not sorted by key
    QCOMPARE(relationship->itemData(0).toString(), QStringLiteral("mother"));
    QCOMPARE(relationship->currentIndex(), -1);
    QCOMPARE(labelsOf(world.field<QComboBox>(QStringLiteral("child_level"))),
             (QStringList{"Nursery", "Primary", "Other"}));
    QCOMPARE(world.field<QComboBox>(QStringLiteral("child_level"))->itemData(1).toString(),
             QStringLiteral("2"));

    world.back();
    world.chooseKind(QStringLiteral("learner"));
    auto *level = world.field<QComboBox>(QStringLiteral("education_level"));
    QCOMPARE(labelsOf(level), (QStringList{"Junior secondary", "Adult learning"}));
    QCOMPARE(level->itemData(1).toString(), QStringLiteral("7")); // a number id as text

    world.back();
    world.chooseKind(QStringLiteral("school"));
    QCOMPARE(labelsOf(world.field<QComboBox>(QStringLiteral("category"))),
             (QStringList{"Secondary", "Nursery and primary"}));
    auto *state = world.field<QComboBox>(QStringLiteral("state"));
    QCOMPARE(labelsOf(state), (QStringList{"Lagos", "Abia", "Kano"}));
    QCOMPARE(state->itemData(2).toString(), QStringLiteral("Kano"));
}

void TestSignUp::fieldOrderAndTrimmingOnTheWire()
{
    World world;
    world.platform.picker->one.append(
        PickedFile{QStringLiteral("certificate.pdf"), QByteArray("%PDF-1.7\n\x01\x02 body", 16)});
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("professional"));
    world.type(QStringLiteral("headline"), QStringLiteral("  Mathematics teacher  "));
    world.type(QStringLiteral("expertise"), QStringLiteral("Algebra, geometry "));
    world.type(QStringLiteral("bio"), QStringLiteral("  Eight years in class.  "));
    QTest::keyClick(world.field(QStringLiteral("bio")), Qt::Key_Return); // a line break too
    world.type(QStringLiteral("name"), QStringLiteral("  Ada Obi "));
    world.type(QStringLiteral("email"), QStringLiteral(" ada@example.ng"));
    world.type(QStringLiteral("password"), QStringLiteral("  secret 12345 "));
    world.type(QStringLiteral("password_confirmation"), QStringLiteral("  secret 12345 "));
    world.choose(QStringLiteral("doc_type"), QStringLiteral("cv"));
    world.tick(QStringLiteral("terms"));
    world.tick(QStringLiteral("adult"));
    QTest::mouseClick(world.find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
    QTRY_VERIFY(world.page->document().has_value());
    QVERIFY(world.submitAndWait());

    const Sent sent = world.service->requests().first();
    QVERIFY(sent.multipart());
    // "kind", the text fields in the order their editors were made, the choices, the ticks in
    // the order they were first ticked, the device, then the file.
    QCOMPARE(sent.partNames(),
             (QStringList{"kind", "headline", "expertise", "bio", "name", "email", "phone",
                          "password", "password_confirmation", "doc_type", "terms", "adult",
                          "device_name", "platform", "app_version", "document"}));
    QCOMPARE(sent.part("kind"_L1), QStringLiteral("professional"));
    QCOMPARE(sent.part("headline"_L1), QStringLiteral("Mathematics teacher"));
    QCOMPARE(sent.part("expertise"_L1), QStringLiteral("Algebra, geometry"));
    QCOMPARE(sent.part("bio"_L1), QStringLiteral("Eight years in class."));
    QCOMPARE(sent.part("name"_L1), QStringLiteral("Ada Obi"));
    QCOMPARE(sent.part("email"_L1), QStringLiteral("ada@example.ng"));
    QCOMPARE(sent.part("phone"_L1), QString());
    QCOMPARE(sent.part("password"_L1), QStringLiteral("  secret 12345 "));
    QCOMPARE(sent.part("password_confirmation"_L1), QStringLiteral("  secret 12345 "));
    QCOMPARE(sent.part("doc_type"_L1), QStringLiteral("cv"));
    QCOMPARE(sent.part("terms"_L1), QStringLiteral("1"));
    QCOMPARE(sent.part("adult"_L1), QStringLiteral("1"));
    QCOMPARE(sent.part("device_name"_L1), Api::deviceName());
    QCOMPARE(sent.part("platform"_L1), QStringLiteral("windows"));
    QCOMPARE(sent.part("app_version"_L1), QStringLiteral("2.1.0"));
    const auto &file = sent.parts.last();
    QCOMPARE(file.filename, std::string("certificate.pdf"));
    QCOMPARE(file.content_type, std::string("application/octet-stream"));
    QCOMPARE(QByteArray::fromStdString(file.content), QByteArray("%PDF-1.7\n\x01\x02 body", 16));
    QCOMPARE(world.platform.picker->askedExtensions,
             (QList<QStringList>{{"pdf", "jpg", "jpeg", "png"}}));
}

void TestSignUp::multipartOrJson_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("pick");
    QTest::addColumn<QString>("thenKind"); // chosen after going back, when not empty
    QTest::addColumn<bool>("multipart");
    QTest::newRow("learner") << QStringLiteral("learner") << false << QString() << false;
    QTest::newRow("educator without a file")
        << QStringLiteral("professional") << false << QString() << false;
    QTest::newRow("school with a file") << QStringLiteral("school") << true << QString() << true;
    QTest::newRow("organisation with a file")
        << QStringLiteral("organisation") << true << QString() << true;
    QTest::newRow("a file, then a kind without documents")
        << QStringLiteral("school") << true << QStringLiteral("guardian") << false;
}

void TestSignUp::multipartOrJson()
{
    QFETCH(QString, kind);
    QFETCH(bool, pick);
    QFETCH(QString, thenKind);
    QFETCH(bool, multipart);
    World world;
    world.platform.picker->one.append(PickedFile{QStringLiteral("letter.png"), "PNG"});
    QVERIFY(world.open());
    world.chooseKind(kind);
    world.type(QStringLiteral("name"), QStringLiteral(" Bola "));
    if (pick) {
        QTest::mouseClick(world.find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
        QTRY_VERIFY(world.page->document().has_value());
    }
    if (!thenKind.isEmpty()) {
        world.back();
        world.chooseKind(thenKind);
    }
    QVERIFY(world.submitAndWait());
    const Sent sent = world.service->requests().first();
    QCOMPARE(sent.multipart(), multipart);
    const QString sentKind = thenKind.isEmpty() ? kind : thenKind;
    if (multipart) {
        QCOMPARE(sent.part("kind"_L1), sentKind);
        QCOMPARE(sent.part("name"_L1), QStringLiteral("Bola"));
        QCOMPARE(sent.parts.last().name, std::string("document"));
        QCOMPARE(sent.parts.last().filename, std::string("letter.png"));
    } else {
        QCOMPARE(sent.contentType, std::string("application/json"));
        // Members go out in the form's order, the device facts last.
        QVERIFY(sent.body.startsWith("{\"kind\":"));
        QVERIFY(sent.body.indexOf("\"name\":") < sent.body.indexOf("\"device_name\":"));
        QVERIFY(sent.body.indexOf("\"device_name\":") < sent.body.indexOf("\"platform\":"));
        QVERIFY(sent.body.indexOf("\"platform\":") < sent.body.indexOf("\"app_version\":"));
        const QJsonObject body = sent.json();
        QCOMPARE(body.value("kind"_L1).toString(), sentKind);
        QCOMPARE(body.value("name"_L1).toString(), QStringLiteral("Bola"));
        QCOMPARE(body.value("platform"_L1).toString(), QStringLiteral("windows"));
        QCOMPARE(body.value("app_version"_L1).toString(), QStringLiteral("2.1.0"));
        QCOMPARE(body.value("device_name"_L1).toString(), Api::deviceName());
        QVERIFY(!body.contains("document"_L1));
        QVERIFY(!body.contains("terms"_L1)); // unticked boxes are left out
        for (const auto &value : body)
            QVERIFY(value.isString()); // every value is a text
    }
}

void TestSignUp::valuesKeptAcrossKinds()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("school"));
    world.type(QStringLiteral("org_email"), QStringLiteral("  head@lagoon.sch.ng "));
    world.type(QStringLiteral("email"), QStringLiteral("bola@example.ng"));
    world.choose(QStringLiteral("category"), QStringLiteral("nursery_primary"));
    world.choose(QStringLiteral("state"), QStringLiteral("Kano"));
    world.tick(QStringLiteral("terms"));

    world.back();
    QCOMPARE(world.page->step(), SignUpPage::Step::kinds);
    world.chooseKind(QStringLiteral("learner"));
    QVERIFY(!world.shown(QStringLiteral("su-org_email")));
    QCOMPARE(world.field<QLineEdit>(QStringLiteral("email"))->text(),
             QStringLiteral("bola@example.ng"));
    QVERIFY(world.field<QCheckBox>(QStringLiteral("terms"))->isChecked());
    QVERIFY(world.submitAndWait());

    const QJsonObject body = world.service->requests().first().json();
    QCOMPARE(body.value("kind"_L1).toString(), QStringLiteral("learner"));
    QCOMPARE(body.value("org_email"_L1).toString(), QStringLiteral("head@lagoon.sch.ng"));
    QCOMPARE(body.value("category"_L1).toString(), QStringLiteral("nursery_primary"));
    QCOMPARE(body.value("state"_L1).toString(), QStringLiteral("Kano"));
    QCOMPARE(body.value("terms"_L1).toString(), QStringLiteral("1"));
    QVERIFY(body.contains("lga"_L1)); // every editor made so far goes out, empty or not

    // Back at the school form, everything is as it was left.
    world.back();
    world.chooseKind(QStringLiteral("school"));
    QCOMPARE(world.field<QLineEdit>(QStringLiteral("org_email"))->text(),
             QStringLiteral("  head@lagoon.sch.ng "));
    QCOMPARE(world.field<QComboBox>(QStringLiteral("category"))->currentData().toString(),
             QStringLiteral("nursery_primary"));
    QCOMPARE(world.field<QComboBox>(QStringLiteral("state"))->currentText(),
             QStringLiteral("Kano"));
    QVERIFY(world.field<QCheckBox>(QStringLiteral("terms"))->isChecked());

    // The editors made for the learner's form sit in this form's Tab order, and the form
    // opened with its first field focused.
    world.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&world.window));
    QCOMPARE(QApplication::focusWidget(), world.field(QStringLiteral("org_name")));
    QStringList order;
    for (int n = 0; n < 15; ++n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"su-category", "su-state", "su-lga", "su-address",
                                 "su-registration_number", "su-org_email", "su-org_phone",
                                 "su-position", "su-name", "su-email", "su-phone", "su-password",
                                 "show-password", "su-password_confirmation", "choose-file"}));
}

void TestSignUp::storedChoiceNotAmongTheOptions()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("school"));
    world.choose(QStringLiteral("category"), QStringLiteral("secondary"));
    world.back();
    world.chooseKind(QStringLiteral("organisation"));
    auto *category = world.field<QComboBox>(QStringLiteral("category"));
    QCOMPARE(labelsOf(category), (QStringList{"CBT exam centre", "Tutorial centre"}));
    QCOMPARE(category->currentIndex(), -1); // shows nothing
    QCOMPARE(world.page->choice(QStringLiteral("category")), QStringLiteral("secondary"));
    QVERIFY(world.submitAndWait());
    QCOMPARE(world.service->requests().first().json().value("category"_L1).toString(),
             QStringLiteral("secondary"));

    // Picking one of the organisation's own options replaces the stored key.
    world.choose(QStringLiteral("category"), QStringLiteral("tutorial"));
    QCOMPARE(world.page->choice(QStringLiteral("category")), QStringLiteral("tutorial"));
}

void TestSignUp::stageChangeClearsTheClass()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("guardian"));
    QVERIFY(!world.shown(QStringLiteral("su-child_class"))); // no stage yet

    world.choose(QStringLiteral("child_level"), QStringLiteral("2"));
    QVERIFY(world.shown(QStringLiteral("su-child_class")));
    auto *klass = world.field<QComboBox>(QStringLiteral("child_class"));
    QCOMPARE(labelsOf(klass), (QStringList{"Primary 1", "Primary 2", "Primary 3"}));
    QCOMPARE(klass->currentIndex(), -1);
    world.choose(QStringLiteral("child_class"), QStringLiteral("Primary 3"));
    QCOMPARE(world.page->choice(QStringLiteral("child_class")), QStringLiteral("Primary 3"));

    // Another stage with classes: the class is cleared and the new classes are offered.
    world.choose(QStringLiteral("child_level"), QStringLiteral("1"));
    QCOMPARE(world.page->choice(QStringLiteral("child_class")), std::nullopt);
    QVERIFY(world.shown(QStringLiteral("su-child_class")));
    QCOMPARE(labelsOf(klass), (QStringList{"Nursery 1", "Nursery 2"}));
    QCOMPARE(klass->currentIndex(), -1);
    world.choose(QStringLiteral("child_class"), QStringLiteral("Nursery 2"));

    // A stage without classes: the class drop-down goes away, and no class is sent.
    world.choose(QStringLiteral("child_level"), QStringLiteral("5"));
    QVERIFY(!world.shown(QStringLiteral("su-child_class")));
    QVERIFY(world.submitAndWait());
    const QJsonObject body = world.service->requests().first().json();
    QCOMPARE(body.value("child_level"_L1).toString(), QStringLiteral("5"));
    QVERIFY(!body.contains("child_class"_L1));
}

void TestSignUp::fieldMessagesUnderTheirControls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("fields"); // JSON object of the answer's field messages
    QTest::addColumn<QString>("banner");

    QTest::newRow("school") << QStringLiteral("school")
                            << QByteArray(R"({"org_name":"Enter the school's name.",
            "category":"Choose the type of school.",
            "email":"This email address is already registered.",
            "password":"Use at least 10 characters, with a number.",
            "document":"Add your school's registration document.",
            "adult":"You must be 18 or older.",
            "terms":"Accept the terms to continue."})")
                            << SignUpPage::checkFieldsMessage;
    QTest::newRow("guardian") << QStringLiteral("guardian")
                              << QByteArray(R"({"child_name":"Enter your child's name.",
            "relationship":"Choose your relationship to the child.",
            "child_consent":"We need your consent to create the profile.",
            "password_confirmation":"The passwords do not match."})")
                              << SignUpPage::checkFieldsMessage;
    QTest::newRow("educator without a file")
        << QStringLiteral("professional")
        << QByteArray(R"({"document":"Add a document that shows your teaching."})")
        << SignUpPage::checkFieldsMessage;
    QTest::newRow("no field messages")
        << QStringLiteral("learner") << QByteArray() << QStringLiteral("Too many attempts.");
}

void TestSignUp::fieldMessagesUnderTheirControls()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, fields);
    QFETCH(QString, banner);
    World world;
    QByteArray answer = R"({"error":{"code":"invalid","message":"Too many attempts.")";
    if (!fields.isEmpty())
        answer += R"(,"fields":)" + fields;
    answer += "}}";
    world.service->answer(422, answer);
    QVERIFY(world.open());
    world.chooseKind(kind);
    world.type(QStringLiteral("name"), QStringLiteral("Typed name "));
    world.type(QStringLiteral("password"), QStringLiteral(" short"));
    QVERIFY(world.submitAndWait());

    QVERIFY(world.shown(QStringLiteral("form-error")));
    QCOMPARE(world.page->formError(), banner);
    QCOMPARE(world.find<QWidget>(QStringLiteral("form-error"))
                 ->findChild<QLabel *>(QStringLiteral("banner-text"))
                 ->text(),
             banner);

    const QJsonObject messages = QJsonDocument::fromJson(fields).object();
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        const QString key = it.key();
        QWidget *line = world.find(QStringLiteral("error-") + key);
        QVERIFY2(line && line->isVisibleTo(world.page), qPrintable(key));
        QCOMPARE(line->property("text").toString(), it.value().toString());
        // Under its own control: in the control's row, below it.
        QWidget *control =
            key == "document"_L1 ? world.find(QStringLiteral("choose-file")) : world.field(key);
        QVERIFY2(control && control->isVisibleTo(world.page), qPrintable(key));
        QVERIFY2(isAncestor(world.find(QStringLiteral("row-") + key), control), qPrintable(key));
        QVERIFY2(isAncestor(world.find(QStringLiteral("row-") + key), line), qPrintable(key));
        QVERIFY2(line->mapTo(world.page, QPoint()).y() >=
                     control->mapTo(world.page, QPoint(0, control->height())).y(),
                 qPrintable(key));
    }
    // No other message shows.
    for (QWidget *w : world.page->findChildren<QWidget *>()) {
        if (w->objectName().startsWith("error-"_L1) && w->isVisibleTo(world.page))
            QVERIFY2(messages.contains(w->objectName().mid(6)), qPrintable(w->objectName()));
    }
    // The input stays as typed, and the button is back.
    QCOMPARE(world.field<QLineEdit>(QStringLiteral("name"))->text(), QStringLiteral("Typed name "));
    QCOMPARE(world.field<QLineEdit>(QStringLiteral("password"))->text(), QStringLiteral(" short"));
    QVERIFY(world.find<QPushButton>(QStringLiteral("create-account"))->isEnabled());

    // Choosing a kind again starts without messages.
    world.back();
    world.chooseKind(kind);
    QVERIFY(!world.shown(QStringLiteral("form-error")));
    QVERIFY(world.page->fieldErrors().isEmpty());
}

void TestSignUp::eyeRevealsBothPasswords()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("learner"));
    auto *password = world.field<QLineEdit>(QStringLiteral("password"));
    auto *again = world.field<QLineEdit>(QStringLiteral("password_confirmation"));
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(again->echoMode(), QLineEdit::Password);
    QVERIFY(!again->findChild<QAction *>(QStringLiteral("show-password"))); // only on "Password"
    auto *eye = password->findChild<QAction *>(QStringLiteral("show-password"));
    QVERIFY(eye);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(again->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QStringLiteral("Hide password"));

    // The choice holds in another kind's form, and the eye flips it back.
    world.back();
    world.chooseKind(QStringLiteral("school"));
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    QCOMPARE(password->findChildren<QAction *>(QStringLiteral("show-password")).size(), 1);
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(again->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
}

void TestSignUp::termsAndPrivacyLinks()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("learner"));
    auto *links = world.find<QLabel>(QStringLiteral("terms-link"));
    QVERIFY(links->text().contains("I agree to the "_L1));
    Q_EMIT links->linkActivated(QStringLiteral("terms"));
    Q_EMIT links->linkActivated(QStringLiteral("privacy"));
    const QString origin = world.service->server.origin();
    QCOMPARE(world.platform.opener->urls,
             (QList<QUrl>{QUrl(origin + "/terms"_L1), QUrl(origin + "/privacy"_L1)}));
    QVERIFY(!world.field<QCheckBox>(QStringLiteral("terms"))->isChecked());

    // A click on a plain label flips its box.
    auto *adultRow = world.find(QStringLiteral("row-adult"));
    QLabel *adultLabel = nullptr;
    for (auto *label : adultRow->findChildren<QLabel *>()) {
        if (label->text() == "I am 18 or older."_L1)
            adultLabel = label;
    }
    QVERIFY(adultLabel);
    QTest::mouseClick(adultLabel, Qt::LeftButton);
    QVERIFY(world.field<QCheckBox>(QStringLiteral("adult"))->isChecked());
}

void TestSignUp::documentRow()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("school"));
    auto *choose = world.find<QPushButton>(QStringLiteral("choose-file"));

    // Cancelled: nothing changes.
    QTest::mouseClick(choose, Qt::LeftButton);
    QTRY_COMPARE(world.platform.picker->askedExtensions.size(), 1);
    QVERIFY(!world.page->document());
    QCOMPARE(choose->text(), QStringLiteral("Choose a file"));
    QCOMPARE(world.text(QStringLiteral("document-name")), QStringLiteral("PDF, JPG or PNG"));

    world.platform.picker->one.append(
        PickedFile{QStringLiteral("cac-certificate.pdf"), QByteArray(2048, 'x')});
    QTest::mouseClick(choose, Qt::LeftButton);
    QTRY_VERIFY(world.page->document().has_value());
    QCOMPARE(choose->text(), QStringLiteral("Change file"));
    QCOMPARE(world.text(QStringLiteral("document-name")),
             QStringLiteral("cac-certificate.pdf (2 KB)"));

    // The document stays through the kind list.
    world.back();
    world.chooseKind(QStringLiteral("organisation"));
    QCOMPARE(world.find<QPushButton>(QStringLiteral("choose-file"))->text(),
             QStringLiteral("Change file"));
    QCOMPARE(world.page->document()->name, QStringLiteral("cac-certificate.pdf"));
}

void TestSignUp::oneRequestWhileBusy()
{
    World world;
    world.service->delayMs = 400;
    world.service->answer(422, R"({"error":{"message":"Slow down."}})");
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("learner"));
    auto *submit = world.find<QPushButton>(QStringLiteral("create-account"));
    world.submit();
    QVERIFY(world.page->busy());
    QCOMPARE(submit->text(), QStringLiteral("Creating your account..."));
    QVERIFY(!submit->isEnabled());
    world.submit();
    QTRY_VERIFY(!world.page->busy());
    QCOMPARE(world.service->requests().size(), 1);
    QCOMPARE(submit->text(), QStringLiteral("Create account"));
    QCOMPARE(world.page->formError(), QStringLiteral("Slow down."));
}

void TestSignUp::successAdoptsTheAccount_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("hasUser");
    QTest::newRow("review") << QByteArray(R"({"data":{"review":true,
        "message":"We will e-mail you when your school is approved.","token":"t-school",
        "user":{"id":77,"name":"Bola Ade"}}})")
                            << QStringLiteral("Application sent") << true;
    QTest::newRow("no review") << QByteArray(R"({"data":{"review":"true",
        "message":"We will e-mail you when your school is approved.","token":"t-school",
        "user":{"id":77,"name":"Bola Ade"}}})")
                               << QStringLiteral("Welcome to KORVID") << true;
    QTest::newRow("no user record")
        << QByteArray(R"({"data":{"message":"We will e-mail you when your school is approved.",
        "token":"t-school"}})")
        << QStringLiteral("Welcome to KORVID") << false;
}

void TestSignUp::successAdoptsTheAccount()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, title);
    QFETCH(bool, hasUser);
    World world;
    world.service->answer(200, answer);
    QVERIFY(world.open());
    // Something else on top of the sign-in screen besides the registration page.
    QCOMPARE(world.stack->depth(), 2);
    world.chooseKind(QStringLiteral("school"));
    world.submit();

    QWidget *card = nullptr;
    QTRY_VERIFY((card = world.window.findChild<QWidget *>(QStringLiteral("modal-card"))) &&
                card->isVisible());
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("dialog-title"))->text(), title);
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("success-message"))->text(),
             QStringLiteral("We will e-mail you when your school is approved."));
    QVERIFY(card->findChild<QWidget *>(QStringLiteral("success-icon")));
    QVERIFY(!world.session.user()); // not before the dialog has closed
    QCOMPARE(world.stack->depth(), 2);

    QPushButton *go = nullptr;
    for (auto *button : card->findChildren<QPushButton *>()) {
        if (button->text() == "Continue"_L1)
            go = button;
    }
    QVERIFY(go);
    QTest::mouseClick(go, Qt::LeftButton);
    QTRY_VERIFY(world.session.user().has_value());
    QCOMPARE(world.stack->depth(), 1);
    QTRY_VERIFY(!world.page); // closed with its stack entry
    QCOMPARE(world.api.token, QStringLiteral("t-school"));
    QCOMPARE(world.platform.store->get(world.api.serverOrigin(), QStringLiteral("token")),
             QStringLiteral("t-school"));
    QCOMPARE(world.session.user()->value("name"_L1).toString(),
             hasUser ? QStringLiteral("Bola Ade") : QString());
    QCOMPARE(world.session.user()->isEmpty(), !hasUser);
}

void TestSignUp::backLinks()
{
    World world;
    QVERIFY(world.open());
    world.chooseKind(QStringLiteral("guardian"));
    world.type(QStringLiteral("child_name"), QStringLiteral("Tobi"));
    world.back();
    QCOMPARE(world.page->step(), SignUpPage::Step::kinds);
    QCOMPARE(world.page->kind(), std::nullopt);
    QCOMPARE(world.find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));
    QCOMPARE(world.stack->depth(), 2);
    world.back();
    QCOMPARE(world.stack->depth(), 1);
    QTRY_VERIFY(!world.page);
    QCOMPARE(world.service->requests().size(), 0);

    // Without a stack to close it, the page asks its owner.
    World alone;
    SignUpPage page(alone.session);
    QSignalSpy spy(&page, &SignUpPage::closeRequested);
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("back-link")), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestSignUp::openedFromTheSignInScreen()
{
    World world;
    auto *stack = static_cast<PageStack *>(signInScreen(world.session, &world.window));
    auto *layout = new QVBoxLayout(&world.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack);
    world.window.resize(1280, 820);
    world.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&world.window));

    QTest::mouseClick(stack->findChild<QPushButton *>(QStringLiteral("go-sign-up")),
                      Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    auto *page = stack->findChild<SignUpPage *>();
    QVERIFY(page && page->isVisible());
    QTRY_COMPARE(page->step(), SignUpPage::Step::kinds);
    // The page brings its own way back instead of the stack's app bar.
    auto *bar = page->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar"));
    QVERIFY(!bar || !bar->isVisible());
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("back-link")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 1);
}

void TestSignUp::registerOptionsReading()
{
    // The option maps inside "data" in the order of the text, also with escapes and nesting.
    const QByteArray text = R"( { "meta" : {"z":1,"a":2}, "data" : {
        "b_map" : { "z\"q" : "1", "\u00e9t\u00e9" : {"x": [1, {"k": 2}]}, "a" : null },
        "list" : [ {"z": 1, "a": 2} ], "n": -1.5e3, "t": true } })";
    const OrderedReply reply{QJsonDocument::fromJson(text).object(), KeyOrder::of(text)};
    const detail::RegisterOptions options = detail::readRegisterOptions(reply);
    QCOMPARE(options.keyOrder.value(QStringLiteral("b_map")),
             (QStringList{QStringLiteral("z\"q"), QStringLiteral("été"), QStringLiteral("a")}));
    QVERIFY(!options.keyOrder.contains(QStringLiteral("meta")));
    QVERIFY(!options.keyOrder.contains(QStringLiteral("list")));
    QCOMPARE(options.record.value("n"_L1).toDouble(), -1500.0);

    const QByteArray notAnObject = R"({"data":[1]})";
    QCOMPARE(detail::readRegisterOptions(
                 {QJsonDocument::fromJson(notAnObject).object(), KeyOrder::of(notAnObject)})
                 .record,
             Record{});

    QCOMPARE(asOptions({Record{{"id", 3}, {"name", "Three"}}, Record{{"id", "x"}}}),
             (Options{{"3", "Three"}, {"x", ""}}));
}

void TestSignUp::registersAgainstTheStandIn()
{
    const QString binary = qEnvironmentVariable("KORVID_STANDIN");
    if (binary.isEmpty())
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    QProcess standin;
    standin.start(binary, {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(standin.waitForStarted());
    QByteArray out;
    for (int n = 0; n < 150 && !out.contains('\n'); ++n) {
        standin.waitForReadyRead(200);
        out += standin.readAllStandardOutput();
    }
    const auto match =
        QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"))
            .match(QString::fromUtf8(out));
    QVERIFY2(match.hasMatch(), out.constData());

    World world(match.captured(1));
    QVERIFY(world.open());
    QCOMPARE(world.page->step(), SignUpPage::Step::kinds);
    auto waitForAnswer = [&] {
        return QTest::qWaitFor([&] {
            auto *dialog = world.window.findChild<QWidget *>(QStringLiteral("modal-card"));
            return !world.page->busy() || (dialog && dialog->isVisible());
        });
    };

    // The service's own rules come back under the controls.
    world.chooseKind(QStringLiteral("school"));
    world.type(QStringLiteral("password"), QStringLiteral("short"));
    world.submit();
    QVERIFY(waitForAnswer());
    QCOMPARE(world.page->formError(), SignUpPage::checkFieldsMessage);
    for (const char *key :
         {"org_name", "category", "state", "password", "document", "adult", "terms"}) {
        QVERIFY2(world.shown(QStringLiteral("error-") + QLatin1String(key)), key);
    }

    // A school with its document goes in for review, and the new account is signed in.
    world.platform.picker->one.append(
        PickedFile{QStringLiteral("registration.pdf"), QByteArray("%PDF-1.4 approval")});
    world.type(QStringLiteral("org_name"), QStringLiteral(" Lagoon Heights School "));
    world.choose(QStringLiteral("category"), QStringLiteral("secondary"));
    world.choose(QStringLiteral("state"), QStringLiteral("Lagos"));
    world.type(QStringLiteral("lga"), QStringLiteral("Eti-Osa"));
    world.type(QStringLiteral("address"), QStringLiteral("4 Admiralty Way, Lekki"));
    world.type(QStringLiteral("org_email"), QStringLiteral("office@lagoonheights.test"));
    world.type(QStringLiteral("org_phone"), QStringLiteral("+2348012345678"));
    world.type(QStringLiteral("position"), QStringLiteral("Proprietor"));
    world.type(QStringLiteral("name"), QStringLiteral("Bola Ade"));
    world.type(QStringLiteral("email"), QStringLiteral("bola@lagoonheights.test"));
    world.type(QStringLiteral("password"), QStringLiteral("lagoon-heights-2026"));
    world.type(QStringLiteral("password_confirmation"), QStringLiteral("lagoon-heights-2026"));
    world.tick(QStringLiteral("adult"));
    world.tick(QStringLiteral("terms"));
    QTest::mouseClick(world.find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
    QTRY_VERIFY(world.page->document().has_value());
    world.submit();
    QVERIFY(waitForAnswer());
    QWidget *card = world.window.findChild<QWidget *>(QStringLiteral("modal-card"));
    QVERIFY2(card && card->isVisible(), qPrintable(world.page->formError().value_or(QString())));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("dialog-title"))->text(),
             QStringLiteral("Application sent"));
    for (auto *button : card->findChildren<QPushButton *>()) {
        if (button->text() == "Continue"_L1)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(world.session.user().has_value());
    QCOMPARE(world.session.user()->value("name"_L1).toString(), QStringLiteral("Bola Ade"));
    QVERIFY(world.api.token.has_value() && !world.api.token->isEmpty());
    QCOMPARE(world.stack->depth(), 1);

    standin.terminate();
    standin.waitForFinished(5000);
}

QTEST_MAIN(TestSignUp)
#include "tst_sign_up.moc"
