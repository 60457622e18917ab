// The registration page driven through its widgets against a loopback service: the options
// load and its failure, the kind list, the form of each kind, what goes out on the wire (field
// order, trimming, multipart or JSON), values kept across kinds, the stage and class
// drop-downs, the server's messages under their controls, the success path into the session,
// and the page going while the service is still answering.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "registration_service.h"
#include "screen_fixture.h"
#include "screens/pages.h"
#include "screens/sign_in.h"
#include "screens/sign_up.h"
#include "session.h"
#include "standin_process.h"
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
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace korvid;
using korvid::test::FakeServer;
using korvid::test::RegistrationService;
using Sent = korvid::test::RegistrationService::Sent;
using korvid::test::ScreenFixture;
using namespace Qt::StringLiterals;

namespace {

// Gathers the form's input controls as the user sees them: widgets named with the "su-" prefix
// that are line edits, text areas, drop-downs or check boxes and are visible relative to `root`.
// They are then ordered by their top edge within `root`, so the result follows the screen from top
// to bottom rather than creation order. isVisibleTo lets this work whether or not the window
// itself is on screen. Hidden controls left over from another kind's form are skipped.
QList<QWidget *> visibleControls(const QWidget *root)
{
    QList<QWidget *> out;
    // findChildren searches recursively, so controls nested inside row containers are found too.
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (w->objectName().startsWith("su-"_L1) && w->isVisibleTo(root) &&
            (qobject_cast<QLineEdit *>(w) || qobject_cast<QPlainTextEdit *>(w) ||
             qobject_cast<QComboBox *>(w) || qobject_cast<QCheckBox *>(w)))
            out << w;
    }
    // Each control's top-left corner is mapped into `root` coordinates so that controls in
    // different parent rows can be compared. For example, a control at y=300 in the page sorts
    // before one at y=360.
    std::sort(out.begin(), out.end(), [root](QWidget *a, QWidget *b) {
        return a->mapTo(root, QPoint()).y() < b->mapTo(root, QPoint()).y();
    });
    return out;
}

// Turns object names into form keys by dropping the three-character "su-" prefix, so
// "su-password_confirmation" becomes "password_confirmation".
QStringList keysOf(const QList<QWidget *> &controls)
{
    QStringList keys;
    for (QWidget *w : controls)
        keys << w->objectName().mid(3);
    return keys;
}

// Returns the displayed texts in index order, not the item data. That lets tests check the order
// the user sees separately from the keys stored as data.
QStringList labelsOf(const QComboBox *box)
{
    QStringList labels;
    for (int n = 0; n < box->count(); ++n)
        labels << box->itemText(n);
    return labels;
}

// Walks up the parent chain starting at `w` itself, so a widget counts as its own ancestor. When
// `ancestor` is null, no non-null widget matches and the result is false. A missing row therefore
// makes the caller's check fail instead of crashing.
bool isAncestor(const QWidget *ancestor, const QWidget *w)
{
    for (; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

// Keys every kind's form shows after its kind-specific fields, in top-to-bottom order. The data
// rows of formOfEachKind concatenate these with each kind's own keys.
const QStringList commonTail{QStringLiteral("name"), QStringLiteral("email"),
                             QStringLiteral("phone"), QStringLiteral("password"),
                             QStringLiteral("password_confirmation")};

} // namespace

// A Qt Test object: each private slot is a test function, and a slot ending in _data supplies the
// rows its partner runs once each. init and cleanup run around every test function (and every
// row), so each run starts with a fresh signed-out fixture and service.
class TestSignUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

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
    void uploadShowsItsProgress_data();
    void uploadShowsItsProgress();
    void successAdoptsTheAccount_data();
    void successAdoptsTheAccount();
    void backLinks();
    void openedFromTheSignInScreen();
    void optionsClosedWhileLoading_data();
    void optionsClosedWhileLoading();
    void registrationClosedWhileSending_data();
    void registrationClosedWhileSending();
    void registerOptionsReading();
    void registersAgainstTheStandIn();

private:
    // Shows the registration page on top of a stand-in for the sign-in screen in a window of
    // `size`, as the sign-in screen opens it; open() also waits until the options have loaded.
    void openPage(QSize size = {1280, 820});
    // Returns false if the page was deleted, or was still loading when qWaitFor's default timeout
    // ran out.
    bool open(QSize size = {1280, 820});

    // m_page is a QPointer, so once the page has been deleted this returns nullptr instead of
    // searching a dangling object.
    template <typename T = QWidget> T *find(const QString &name) const
    {
        return m_page ? m_page->findChild<T *>(name) : nullptr;
    }
    // Form controls are named "su-" plus the key the request uses, so field("email") finds
    // "su-email".
    template <typename T = QWidget> T *field(const QString &key) const
    {
        return find<T>(QStringLiteral("su-") + key);
    }
    // Clicks the card named "kind-" plus `kind`. It then checks that the page switched to the form
    // step for that kind.
    void chooseKind(const QString &kind);
    void back();
    // The rows of a test that leaves the page while a request is held ("back" column), and
    // the leaving itself.
    static void waysToLeave();
    // A failed check inside a helper returns only from the helper, not from the test. Callers
    // therefore test QTest::currentTestFailed afterwards before going on.
    void leaveWhileHeld(bool back);
    // Types into a text field as the user would (its text replaced).
    void type(const QString &key, const QString &text);
    // Picks an option of a drop-down with the arrow keys, as the user can.
    void choose(const QString &key, const QString &option);
    // Clicks a check box, which flips it, so calling it twice leaves the box as it was.
    void tick(const QString &key);
    void submit();
    // Submits and waits for the request and its answer to have been handled: a refusal
    // shown, or the success dialog open.
    bool submitAndWait();
    // Reads the visible text of a named widget on the page; see the definition for how non-label
    // widgets are handled.
    QString text(const QString &name) const;
    bool shown(const QString &name) const;

    // Destroyed in cleanup before the service.
    std::unique_ptr<ScreenFixture> m_fx;
    // Built on the fixture's server in init; it records the requests the page sends and holds the
    // answers the tests configure.
    std::unique_ptr<RegistrationService> m_service;
    // Tracks the page under test; it becomes null by itself when the page is deleted, which
    // several tests assert.
    QPointer<SignUpPage> m_page;
};

// The service is made after the fixture because it is constructed from the fixture's server.
void TestSignUp::init()
{
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{});
    m_service = std::make_unique<RegistrationService>(m_fx->server);
}

void TestSignUp::cleanup()
{
    m_fx.reset();
    m_service.reset();
}

// Does not wait for anything. The options request starts as soon as the page exists, so tests that
// hold the server's gate call this instead of open().
void TestSignUp::openPage(QSize size)
{
    // A plain label stands in for the sign-in screen as the stack's root. Leaving the page can
    // then be seen as the stack's depth dropping back to one.
    auto *root = new QLabel(QStringLiteral("sign in"));
    root->setObjectName(QStringLiteral("sign-in-root"));
    PageStack *stack = m_fx->show(root, size);
    m_page = new SignUpPage(m_fx->session);
    stack->push(m_page, QStringLiteral("Create an account"));
}

// If a test opens again, a second page is pushed on the same stack and m_page moves to it.
bool TestSignUp::open(QSize size)
{
    openPage(size);
    // Checking m_page first avoids calling step() on a deleted page. The wait ends on any step
    // other than loading, including the failure and paused steps.
    return QTest::qWaitFor(
        [this] { return m_page && m_page->step() != SignUpPage::Step::loading; });
}

// Fails through QVERIFY2 and QCOMPARE inside this helper; the calling test continues after such a
// failure.
void TestSignUp::chooseKind(const QString &kind)
{
    auto *card = find<QAbstractButton>(QStringLiteral("kind-") + kind);
    QVERIFY2(card, qPrintable(kind));
    QTest::mouseClick(card, Qt::LeftButton);
    QCOMPARE(m_page->step(), SignUpPage::Step::form);
    QCOMPARE(m_page->kind(), kind);
}

// What the back link does depends on the step: from a form it returns to the kind list, and from
// the kind list it closes the page.
void TestSignUp::back()
{
    QTest::mouseClick(find<QPushButton>(QStringLiteral("back-link")), Qt::LeftButton);
}

// The editor must be visible, so typing into a field of another kind's form fails rather than
// silently filling a hidden control.
void TestSignUp::type(const QString &key, const QString &text)
{
    QWidget *editor = field(key);
    QVERIFY2(editor && editor->isVisible(), qPrintable(key));
    // Clearing first makes the final text exactly `text`. keyClicks alone would insert at the
    // cursor and keep what was already there.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->clear();
    else if (auto *area = qobject_cast<QPlainTextEdit *>(editor))
        area->clear();
    // Focus is given before typing so the key events go where a user's would.
    editor->setFocus();
    QTest::keyClicks(editor, text);
}

// Looks the option up by its item data (the key that is sent), not by its label. It then walks
// there with Up or Down key presses from the current index. For example, from index -1 (nothing
// chosen) to a target at index 2, three Down presses pass through 0 and 1.
void TestSignUp::choose(const QString &key, const QString &option)
{
    auto *box = field<QComboBox>(key);
    QVERIFY2(box && box->isVisible(), qPrintable(key));
    // findData returns -1 when no item carries that key. A key the drop-down does not offer
    // therefore fails here.
    const int target = box->findData(option);
    QVERIFY2(target >= 0, qPrintable(option));
    box->setFocus();
    // The guard caps the walk at 50 presses, so a box that ignores the keys ends the loop; the
    // comparison below then reports the failure.
    for (int guard = 0; box->currentIndex() != target && guard < 50; ++guard)
        QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(box->currentIndex(), target);
}

void TestSignUp::tick(const QString &key)
{
    auto *box = field<QCheckBox>(key);
    QVERIFY2(box && box->isVisible(), qPrintable(key));
    // The click lands in the middle of the check box itself, not on its label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() / 2, box->height() / 2));
}

void TestSignUp::submit()
{
    QTest::mouseClick(find<QPushButton>(QStringLiteral("create-account")), Qt::LeftButton);
}

// Returns true only after the service has recorded a request beyond those already counted and the
// page has finished handling the answer. For example, with no earlier requests, `before` is 0 and
// the wait needs at least one recorded request.
bool TestSignUp::submitAndWait()
{
    const auto before = m_service->requests().size();
    submit();
    return QTest::qWaitFor([&] {
        // A deleted page keeps the wait going until it times out, so a page that vanished makes
        // this return false.
        if (m_service->requests().size() <= before || !m_page)
            return false;
        auto *dialog = m_fx->find(QStringLiteral("modal-card"));
        // A refusal ends when the page is no longer busy. A success may leave the page busy behind
        // the dialog, so an open "modal-card" also counts as handled.
        return !m_page->busy() || (dialog && dialog->isVisible());
    });
}

// Labels give their text directly. Other widgets, such as buttons, are read through their "text"
// property. A missing widget yields an empty string, so comparisons fail instead of crashing.
QString TestSignUp::text(const QString &name) const
{
    QWidget *w = find(name);
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return w ? w->property("text").toString() : QString();
}

// Visibility is judged relative to the page, so the result does not depend on the window being
// shown. A missing widget counts as not shown.
bool TestSignUp::shown(const QString &name) const
{
    QWidget *w = find(name);
    return w && w->isVisibleTo(m_page);
}

// Opening the page makes exactly one request, a GET of the register options; the cards must appear
// in the order the service lists the kinds.
void TestSignUp::kindListInServiceOrder()
{
    QVERIFY(open());
    QCOMPARE(m_page->step(), SignUpPage::Step::kinds);
    const auto gets = m_fx->server.requests();
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().method, std::string("GET"));
    QCOMPARE(gets.first().path, std::string("/api/v1/auth/register-options"));

    QCOMPARE(text(QStringLiteral("su-title")), QStringLiteral("Create an account"));
    QCOMPARE(text(QStringLiteral("su-subtitle")), QStringLiteral("Who is this account for?"));
    QStringList cards;
    QList<int> ys;
    // Only visible buttons named "kind-" count, and their object names and vertical positions are
    // collected in the order findChildren returns them.
    for (auto *card : m_page->findChildren<QAbstractButton *>()) {
        if (card->objectName().startsWith("kind-"_L1) && card->isVisibleTo(m_page)) {
            cards << card->objectName();
            ys << card->mapTo(m_page, QPoint()).y();
        }
    }
    QCOMPARE(cards, (QStringList{"kind-learner", "kind-guardian", "kind-professional",
                                 "kind-school", "kind-organisation", "kind-mentor"}));
    // The card names were compared above in that same order; sorted y values show that this order
    // is also the top-to-bottom order on screen.
    QVERIFY(std::is_sorted(ys.begin(), ys.end()));
    auto *learner = find<QAbstractButton>(QStringLiteral("kind-learner"));
    QCOMPARE(learner->findChild<QLabel *>(QStringLiteral("kind-title"))->text(),
             QStringLiteral("Learner"));
    QCOMPARE(learner->findChild<QLabel *>(QStringLiteral("kind-summary"))->text(),
             QStringLiteral("Follow your classes, hand in work and take tests."));
    QCOMPARE(learner->findChild<QWidget *>(QStringLiteral("kind-icon"))->property("icon"),
             QVariant(QStringLiteral("school_outlined")));
    QCOMPARE(find<QAbstractButton>(QStringLiteral("kind-mentor"))
                 ->findChild<QWidget *>(QStringLiteral("kind-icon"))
                 ->property("icon"),
             QVariant(QStringLiteral("fact_check_outlined")));
    QVERIFY(shown(QStringLiteral("children-note")));
    QCOMPARE(text(QStringLiteral("children-note")),
             QStringLiteral("Children do not sign up themselves: a parent creates their "
                            "profile."));
    QCOMPARE(find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));

    // The keyboard reaches a card and opens its form.
    auto *guardian = find<QAbstractButton>(QStringLiteral("kind-guardian"));
    guardian->setFocus();
    QTest::keyClick(guardian, Qt::Key_Return);
    QCOMPARE(m_page->kind(), QStringLiteral("guardian"));
}

// A refused options load shows the service's own message in the error panel, and no kind cards are
// built. The retry button loads again; the server's count of 2 shows one request for each attempt.
void TestSignUp::optionsLoadFailureAndRetry()
{
    m_service->setOptions(
        503,
        R"({"error":{"code":"maintenance","message":"Registration is resting for a moment."}})");
    QVERIFY(open());
    QCOMPARE(m_page->step(), SignUpPage::Step::loadFailed);
    auto *panel = find<ErrorPanel>(QStringLiteral("load-error"));
    QVERIFY(panel && panel->isVisible());
    QCOMPARE(panel->message(), QStringLiteral("Registration is resting for a moment."));
    QVERIFY(!find(QStringLiteral("kind-learner")));

    // The answer is changed before clicking retry, so the retry receives the working options.
    m_service->setOptions(200, RegistrationService::options);
    QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("retry")), Qt::LeftButton);
    QTRY_COMPARE(m_page->step(), SignUpPage::Step::kinds);
    QVERIFY(shown(QStringLiteral("kind-learner")));
    QCOMPARE(m_fx->server.count(), 2);

    // An answer that is not JSON is a failed load with the client's own message.
    m_service->setOptions(200, "<html>maintenance</html>");
    QVERIFY(open());
    QCOMPARE(m_page->step(), SignUpPage::Step::loadFailed);
    QCOMPARE(find<ErrorPanel>(QStringLiteral("load-error"))->message(), messages::badResponse);
}

void TestSignUp::pausedShowsOnlyTheMessage()
{
    // Depends on the service's options text containing exactly `"open": true`. If that spelling
    // changed, replace would do nothing, the page would reach the kind list, and the step check
    // below would fail.
    QByteArray closed = RegistrationService::options;
    closed.replace(R"("open": true)", R"("open": "true")"); // only JSON true opens
    m_service->setOptions(200, closed);
    QVERIFY(open());
    QCOMPARE(m_page->step(), SignUpPage::Step::paused);
    QCOMPARE(text(QStringLiteral("su-title")), QStringLiteral("Sign-ups are paused"));
    QCOMPARE(text(QStringLiteral("paused-text")),
             QStringLiteral("New accounts cannot be created at the moment. Please try again "
                            "later."));
    // On the paused step neither the kind cards nor the children note are created at all, not just
    // hidden.
    QVERIFY(!find(QStringLiteral("kind-learner")));
    QVERIFY(!find(QStringLiteral("children-note")));
    QCOMPARE(find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));
}

// Each row names a kind and what its form must show: the title; whether the kind needs review
// (changing the subtitle, the document row and the button text); the control keys from top to
// bottom; and the section headings that are shown.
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
    // "mentor" is a kind the service lists but the page has no fields for, so its form is only the
    // common tail and the two check boxes.
    QTest::newRow("a kind the form does not know")
        << QStringLiteral("mentor") << QStringLiteral("Mentor account") << false
        << commonTail + checks << QStringList{QStringLiteral("Your details")};
}

// Every row opens a fresh page, so the form is checked as first built for that kind, with no
// values from earlier kinds.
void TestSignUp::formOfEachKind()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(bool, review);
    QFETCH(QStringList, controls);
    QFETCH(QStringList, headings);
    QVERIFY(open());
    chooseKind(kind);

    QCOMPARE(text(QStringLiteral("su-title")), title);
    QCOMPARE(text(QStringLiteral("su-subtitle")),
             review ? QStringLiteral("We check every application before it goes live. This "
                                     "usually takes a working day or two.")
                    : QStringLiteral("It takes a minute."));
    // Controls are compared by key in screen order; keys of hidden controls do not appear.
    QCOMPARE(keysOf(visibleControls(m_page)), controls);

    QStringList shownHeadings;
    // Headings share one object name, so all of them are collected and filtered by visibility,
    // keeping findChildren's order.
    for (auto *label : m_page->findChildren<QLabel *>(QStringLiteral("su-heading"))) {
        if (label->isVisibleTo(m_page))
            shownHeadings << label->text();
    }
    QCOMPARE(shownHeadings, headings);

    // The document row exists only for kinds that go to review; for the others it is hidden or
    // absent.
    QCOMPARE(shown(QStringLiteral("choose-file")), review);
    if (review) {
        QCOMPARE(find<QPushButton>(QStringLiteral("choose-file"))->text(),
                 QStringLiteral("Choose a file"));
        QCOMPARE(text(QStringLiteral("document-name")), QStringLiteral("PDF, JPG or PNG"));
        // The hint depends on the kind. The organisation's hint is the fallback for any review
        // kind other than professional and school.
        const QString hint = kind == "professional"_L1
                                 ? QStringLiteral("A teaching certificate, government ID or CV.")
                             : kind == "school"_L1
                                 ? QStringLiteral("Your school registration (for example CAC or "
                                                  "ministry approval).")
                                 : QStringLiteral("A letter authorising you to register the "
                                                  "organisation.");
        QCOMPARE(text(QStringLiteral("document-hint")), hint);
    }
    auto *button = find<QPushButton>(QStringLiteral("create-account"));
    QCOMPARE(button->text(),
             review ? QStringLiteral("Send application") : QStringLiteral("Create account"));
    QVERIFY(button->isEnabled());
    QVERIFY(!shown(QStringLiteral("form-error")));
    QCOMPARE(find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Choose a different account"));
    QCOMPARE(text(QStringLiteral("help-password")),
             QStringLiteral("At least 10 characters, with letters and at least one number."));
    // The terms box starts unticked on a fresh page.
    QVERIFY(!field<QCheckBox>(QStringLiteral("terms"))->isChecked());
}

// Drop-downs list their options in the order the service sent them, with the keys as item data.
// They start with nothing chosen (index -1).
void TestSignUp::optionsKeepTheServiceOrder()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("guardian"));
    auto *relationship = field<QComboBox>(QStringLiteral("relationship"));
    QCOMPARE(labelsOf(relationship),
             (QStringList{"Mother", "Father", "Legal guardian"})); // not sorted by key
    // The label "Mother" carries the key "mother" as its data; the request sends the key, not the
    // label.
    QCOMPARE(relationship->itemData(0).toString(), QStringLiteral("mother"));
    QCOMPARE(relationship->currentIndex(), -1);
    QCOMPARE(labelsOf(field<QComboBox>(QStringLiteral("child_level"))),
             (QStringList{"Nursery", "Primary", "Other"}));
    QCOMPARE(field<QComboBox>(QStringLiteral("child_level"))->itemData(1).toString(),
             QStringLiteral("2"));

    // Going back and choosing another kind builds that kind's drop-downs on the same page, so the
    // options come from the one load.
    back();
    chooseKind(QStringLiteral("learner"));
    auto *level = field<QComboBox>(QStringLiteral("education_level"));
    QCOMPARE(labelsOf(level),
             (QStringList{"Primary school", "Junior secondary (JSS)", "Senior secondary (SSS)",
                          "Preparing for WAEC, NECO or JAMB"}));
    QCOMPARE(level->itemData(1).toString(), QStringLiteral("7")); // a number id as text

    back();
    chooseKind(QStringLiteral("school"));
    QCOMPARE(labelsOf(field<QComboBox>(QStringLiteral("category"))),
             (QStringList{"Secondary", "Nursery and primary",
                          "Nursery to secondary and everything in between, including the "
                          "vocational streams"}));
    auto *state = field<QComboBox>(QStringLiteral("state"));
    QCOMPARE(labelsOf(state), (QStringList{"Lagos", "Abia", "Kano"}));
    // For states, the data is the same text as the label.
    QCOMPARE(state->itemData(2).toString(), QStringLiteral("Kano"));
}

void TestSignUp::fieldOrderAndTrimmingOnTheWire()
{
    m_fx->platform.picker->one.append(
        PickedFile{QStringLiteral("certificate.pdf"), QByteArray("%PDF-1.7\n\x01\x02 body", 16)});
    QVERIFY(open());
    chooseKind(QStringLiteral("professional"));
    // Leading and trailing spaces are typed on purpose; the wire checks below show which fields
    // are trimmed.
    type(QStringLiteral("headline"), QStringLiteral("  Mathematics teacher  "));
    type(QStringLiteral("expertise"), QStringLiteral("Algebra, geometry "));
    type(QStringLiteral("bio"), QStringLiteral("  Eight years in class.  "));
    // Return in the text area adds a trailing line break, which trimming removes on the wire.
    QTest::keyClick(field(QStringLiteral("bio")), Qt::Key_Return); // a line break too
    type(QStringLiteral("name"), QStringLiteral("  Ada Obi "));
    type(QStringLiteral("email"), QStringLiteral(" ada@example.ng"));
    // Passwords keep their spaces on the wire, unlike the other text fields.
    type(QStringLiteral("password"), QStringLiteral("  secret 12345 "));
    type(QStringLiteral("password_confirmation"), QStringLiteral("  secret 12345 "));
    choose(QStringLiteral("doc_type"), QStringLiteral("cv"));
    tick(QStringLiteral("terms"));
    tick(QStringLiteral("adult"));
    // The file arrives from the picker asynchronously, so the test waits for the page to hold a
    // document before submitting.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
    QTRY_VERIFY(m_page->document().has_value());
    QVERIFY(submitAndWait());

    const Sent sent = m_service->requests().first();
    // A chosen document in a review kind makes the request multipart.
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
    // The phone editor was never typed into, yet it is still sent, as an empty part.
    QCOMPARE(sent.part("phone"_L1), QString());
    QCOMPARE(sent.part("password"_L1), QStringLiteral("  secret 12345 "));
    QCOMPARE(sent.part("password_confirmation"_L1), QStringLiteral("  secret 12345 "));
    QCOMPARE(sent.part("doc_type"_L1), QStringLiteral("cv"));
    // Ticked boxes are sent as "1". "terms" precedes "adult" in the parts because it was ticked
    // first.
    QCOMPARE(sent.part("terms"_L1), QStringLiteral("1"));
    QCOMPARE(sent.part("adult"_L1), QStringLiteral("1"));
    QCOMPARE(sent.part("device_name"_L1), Api::deviceName());
    QCOMPARE(sent.part("platform"_L1), QStringLiteral("windows"));
    QCOMPARE(sent.part("app_version"_L1), QStringLiteral("2.1.0"));
    // The file is the last part. Its content type is a generic octet-stream even though the name
    // ends in .pdf.
    const auto &file = sent.parts.last();
    QCOMPARE(file.filename, std::string("certificate.pdf"));
    QCOMPARE(file.content_type, std::string("application/octet-stream"));
    QCOMPARE(QByteArray::fromStdString(file.content), QByteArray("%PDF-1.7\n\x01\x02 body", 16));
    // The picker was asked exactly once, and offered these extensions.
    QCOMPARE(m_fx->platform.picker->askedExtensions,
             (QList<QStringList>{{"pdf", "jpg", "jpeg", "png"}}));
}

// Whether a registration goes out as multipart depends on the document and the final kind. A
// review kind without a file still goes as JSON, and a file picked for the school is left out once
// the user switches to a kind that has no document row.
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
    // A file is queued on every row, but it is only taken when the row clicks the choose button.
    m_fx->platform.picker->one.append(PickedFile{QStringLiteral("letter.png"), "PNG"});
    QVERIFY(open());
    chooseKind(kind);
    type(QStringLiteral("name"), QStringLiteral(" Bola "));
    if (pick) {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
        QTRY_VERIFY(m_page->document().has_value());
    }
    if (!thenKind.isEmpty()) {
        back();
        chooseKind(thenKind);
    }
    QVERIFY(submitAndWait());
    const Sent sent = m_service->requests().first();
    QCOMPARE(sent.multipart(), multipart);
    // The request carries the kind that was on screen at submit time, which is the second kind
    // when the row switched.
    const QString sentKind = thenKind.isEmpty() ? kind : thenKind;
    if (multipart) {
        QCOMPARE(sent.part("kind"_L1), sentKind);
        QCOMPARE(sent.part("name"_L1), QStringLiteral("Bola"));
        QCOMPARE(sent.parts.last().name, std::string("document"));
        QCOMPARE(sent.parts.last().filename, std::string("letter.png"));
    } else {
        // The order is checked on the raw body bytes, because a parsed QJsonObject does not keep
        // member order.
        QCOMPARE(sent.contentType, std::string("application/json"));
        // Members go out in the form's order, the device facts last.
        QVERIFY(sent.body.startsWith("{\"kind\":"));
        QVERIFY(sent.body.indexOf("\"name\":") < sent.body.indexOf("\"device_name\":"));
        QVERIFY(sent.body.indexOf("\"device_name\":") < sent.body.indexOf("\"platform\":"));
        QVERIFY(sent.body.indexOf("\"platform\":") < sent.body.indexOf("\"app_version\":"));
        // The body is parsed only for the value checks that follow.
        const QJsonObject body = sent.json();
        QCOMPARE(body.value("kind"_L1).toString(), sentKind);
        QCOMPARE(body.value("name"_L1).toString(), QStringLiteral("Bola"));
        QCOMPARE(body.value("platform"_L1).toString(), QStringLiteral("windows"));
        QCOMPARE(body.value("app_version"_L1).toString(), QStringLiteral("2.1.0"));
        QCOMPARE(body.value("device_name"_L1).toString(), Api::deviceName());
        QVERIFY(!body.contains("document"_L1));
        QVERIFY(!body.contains("terms"_L1)); // unticked boxes are left out
        // Values go out as JSON strings, never as numbers or booleans.
        for (const auto &value : body)
            QVERIFY(value.isString()); // every value is a text
    }
}

// Values typed or chosen in one kind's form stay in their editors when the user switches kinds.
// Hidden editors are still sent with the new kind's request, trimmed on the wire. The editors
// themselves keep the text exactly as typed, spaces included.
void TestSignUp::valuesKeptAcrossKinds()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("school"));
    type(QStringLiteral("org_email"), QStringLiteral("  head@lagoon.sch.ng "));
    type(QStringLiteral("email"), QStringLiteral("bola@example.ng"));
    choose(QStringLiteral("category"), QStringLiteral("nursery_primary"));
    choose(QStringLiteral("state"), QStringLiteral("Kano"));
    tick(QStringLiteral("terms"));

    back();
    QCOMPARE(m_page->step(), SignUpPage::Step::kinds);
    chooseKind(QStringLiteral("learner"));
    QVERIFY(!shown(QStringLiteral("su-org_email")));
    QCOMPARE(field<QLineEdit>(QStringLiteral("email"))->text(), QStringLiteral("bola@example.ng"));
    QVERIFY(field<QCheckBox>(QStringLiteral("terms"))->isChecked());
    QVERIFY(submitAndWait());

    const QJsonObject body = m_service->requests().first().json();
    QCOMPARE(body.value("kind"_L1).toString(), QStringLiteral("learner"));
    QCOMPARE(body.value("org_email"_L1).toString(), QStringLiteral("head@lagoon.sch.ng"));
    QCOMPARE(body.value("category"_L1).toString(), QStringLiteral("nursery_primary"));
    QCOMPARE(body.value("state"_L1).toString(), QStringLiteral("Kano"));
    QCOMPARE(body.value("terms"_L1).toString(), QStringLiteral("1"));
    // "lga" was never filled in, but its editor was created with the school form, so the key is
    // present.
    QVERIFY(body.contains("lga"_L1)); // every editor made so far goes out, empty or not

    // Back at the school form, everything is as it was left.
    back();
    chooseKind(QStringLiteral("school"));
    QCOMPARE(field<QLineEdit>(QStringLiteral("org_email"))->text(),
             QStringLiteral("  head@lagoon.sch.ng "));
    QCOMPARE(field<QComboBox>(QStringLiteral("category"))->currentData().toString(),
             QStringLiteral("nursery_primary"));
    QCOMPARE(field<QComboBox>(QStringLiteral("state"))->currentText(), QStringLiteral("Kano"));
    QVERIFY(field<QCheckBox>(QStringLiteral("terms"))->isChecked());

    // The editors made for the learner's form sit in this form's Tab order, and the form
    // opened with its first field focused.
    m_fx->window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_fx->window.get()));
    QCOMPARE(QApplication::focusWidget(), field(QStringLiteral("org_name")));
    QStringList order;
    // Fifteen Tab presses walk from the first field to the document button. The learner's hidden
    // education level drop-down is not in the list, because Qt's focus chain skips hidden widgets.
    // The password eye is reached between the two password fields.
    for (int n = 0; n < 15; ++n) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order, (QStringList{"su-category", "su-state", "su-lga", "su-address",
                                 "su-registration_number", "su-org_email", "su-org_phone",
                                 "su-position", "su-name", "su-email", "su-phone", "su-password",
                                 "show-password", "su-password_confirmation", "choose-file"}));
}

// A key stored from one kind's drop-down survives a switch to a kind whose drop-down of the same
// key lacks that option. The box shows nothing, but the page still holds the key and sends it.
void TestSignUp::storedChoiceNotAmongTheOptions()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("school"));
    choose(QStringLiteral("category"), QStringLiteral("secondary"));
    back();
    chooseKind(QStringLiteral("organisation"));
    auto *category = field<QComboBox>(QStringLiteral("category"));
    QCOMPARE(labelsOf(category), (QStringList{"CBT exam centre", "Tutorial centre"}));
    QCOMPARE(category->currentIndex(), -1); // shows nothing
    QCOMPARE(m_page->choice(QStringLiteral("category")), QStringLiteral("secondary"));
    QVERIFY(submitAndWait());
    QCOMPARE(m_service->requests().first().json().value("category"_L1).toString(),
             QStringLiteral("secondary"));

    // Picking one of the organisation's own options replaces the stored key.
    choose(QStringLiteral("category"), QStringLiteral("tutorial"));
    QCOMPARE(m_page->choice(QStringLiteral("category")), QStringLiteral("tutorial"));
}

// The class drop-down depends on the stage. It appears only once a stage with classes is chosen,
// lists that stage's classes, and loses its choice whenever the stage changes.
void TestSignUp::stageChangeClearsTheClass()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("guardian"));
    QVERIFY(!shown(QStringLiteral("su-child_class"))); // no stage yet

    // Stage key "2" offers six primary classes here; class options are keyed by their own label
    // text, as the choose calls with "Primary 3" show.
    choose(QStringLiteral("child_level"), QStringLiteral("2"));
    QVERIFY(shown(QStringLiteral("su-child_class")));
    auto *klass = field<QComboBox>(QStringLiteral("child_class"));
    QCOMPARE(labelsOf(klass), (QStringList{"Primary 1", "Primary 2", "Primary 3", "Primary 4",
                                           "Primary 5", "Primary 6"}));
    QCOMPARE(klass->currentIndex(), -1);
    choose(QStringLiteral("child_class"), QStringLiteral("Primary 3"));
    QCOMPARE(m_page->choice(QStringLiteral("child_class")), QStringLiteral("Primary 3"));

    // Another stage with classes: the class is cleared and the new classes are offered.
    choose(QStringLiteral("child_level"), QStringLiteral("1"));
    // Changing the stage drops the class choice altogether (nullopt), not just the drop-down's
    // display.
    QCOMPARE(m_page->choice(QStringLiteral("child_class")), std::nullopt);
    QVERIFY(shown(QStringLiteral("su-child_class")));
    QCOMPARE(labelsOf(klass), (QStringList{"Nursery 1", "Nursery 2"}));
    QCOMPARE(klass->currentIndex(), -1);
    choose(QStringLiteral("child_class"), QStringLiteral("Nursery 2"));

    // A stage without classes: the class drop-down goes away, and no class is sent.
    choose(QStringLiteral("child_level"), QStringLiteral("5"));
    QVERIFY(!shown(QStringLiteral("su-child_class")));
    QVERIFY(submitAndWait());
    const QJsonObject body = m_service->requests().first().json();
    QCOMPARE(body.value("child_level"_L1).toString(), QStringLiteral("5"));
    QVERIFY(!body.contains("child_class"_L1));
}

// Each row gives a kind and the "fields" object of a 422 answer, or nothing. The banner is
// expected to be the page's own check-fields text whenever field messages come back. Otherwise it
// is the service's message.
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
    // For the "no field messages" row the answer is {"error":{"code":"invalid","message":"Too many
    // attempts."}}. For the other rows, the "fields" member is spliced in before the closing
    // braces.
    QByteArray answer = R"({"error":{"code":"invalid","message":"Too many attempts.")";
    if (!fields.isEmpty())
        answer += R"(,"fields":)" + fields;
    answer += "}}";
    m_service->answer(422, answer);
    QVERIFY(open());
    chooseKind(kind);
    type(QStringLiteral("name"), QStringLiteral("Typed name "));
    type(QStringLiteral("password"), QStringLiteral(" short"));
    QVERIFY(submitAndWait());

    QVERIFY(shown(QStringLiteral("form-error")));
    QCOMPARE(m_page->formError(), banner);
    QCOMPARE(find<QWidget>(QStringLiteral("form-error"))
                 ->findChild<QLabel *>(QStringLiteral("banner-text"))
                 ->text(),
             banner);

    // An empty byte array parses to an empty object, so for the row without fields the loop below
    // checks nothing. The stray-message check then requires that no error line shows.
    const QJsonObject messages = QJsonDocument::fromJson(fields).object();
    for (auto it = messages.begin(); it != messages.end(); ++it) {
        const QString key = it.key();
        QWidget *line = find(QStringLiteral("error-") + key);
        QVERIFY2(line && line->isVisibleTo(m_page), qPrintable(key));
        QCOMPARE(line->property("text").toString(), it.value().toString());
        // Under its own control: in the control's row, below it.
        QWidget *control = key == "document"_L1 ? find(QStringLiteral("choose-file")) : field(key);
        QVERIFY2(control && control->isVisibleTo(m_page), qPrintable(key));
        // Both the control and its message must sit inside the row named "row-" plus the key, so a
        // message cannot land in another field's row.
        QVERIFY2(isAncestor(find(QStringLiteral("row-") + key), control), qPrintable(key));
        QVERIFY2(isAncestor(find(QStringLiteral("row-") + key), line), qPrintable(key));
        // The message's top edge must be at or below the control's bottom edge, both mapped into
        // page coordinates.
        QVERIFY2(line->mapTo(m_page, QPoint()).y() >=
                     control->mapTo(m_page, QPoint(0, control->height())).y(),
                 qPrintable(key));
    }
    // No other message shows.
    for (QWidget *w : m_page->findChildren<QWidget *>()) {
        if (w->objectName().startsWith("error-"_L1) && w->isVisibleTo(m_page))
            QVERIFY2(messages.contains(w->objectName().mid(6)), qPrintable(w->objectName()));
    }
    // The input stays as typed, and the button is back.
    QCOMPARE(field<QLineEdit>(QStringLiteral("name"))->text(), QStringLiteral("Typed name "));
    QCOMPARE(field<QLineEdit>(QStringLiteral("password"))->text(), QStringLiteral(" short"));
    QVERIFY(find<QPushButton>(QStringLiteral("create-account"))->isEnabled());

    // Choosing a kind again starts without messages.
    back();
    chooseKind(kind);
    QVERIFY(!shown(QStringLiteral("form-error")));
    QVERIFY(m_page->fieldErrors().isEmpty());
}

// Only the password field carries the eye action, but triggering it switches the echo mode of both
// password fields together. The tooltip names the next action.
void TestSignUp::eyeRevealsBothPasswords()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("learner"));
    auto *password = field<QLineEdit>(QStringLiteral("password"));
    auto *again = field<QLineEdit>(QStringLiteral("password_confirmation"));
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
    back();
    chooseKind(QStringLiteral("school"));
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    // Returning to a form reuses the same password editor. Exactly one eye action shows that
    // another was not added on the way.
    QCOMPARE(password->findChildren<QAction *>(QStringLiteral("show-password")).size(), 1);
    eye->trigger();
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    QCOMPARE(again->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("Show password"));
}

// The agreement label's links are activated by emitting linkActivated with the hrefs directly.
// Each opens the service origin plus that path through the platform's URL opener, in order, and
// neither ticks the terms box.
void TestSignUp::termsAndPrivacyLinks()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("learner"));
    auto *links = find<QLabel>(QStringLiteral("terms-link"));
    QVERIFY(links->text().contains("I agree to the "_L1));
    Q_EMIT links->linkActivated(QStringLiteral("terms"));
    Q_EMIT links->linkActivated(QStringLiteral("privacy"));
    const QString origin = m_fx->server.origin();
    QCOMPARE(m_fx->platform.opener->urls,
             (QList<QUrl>{QUrl(origin + "/terms"_L1), QUrl(origin + "/privacy"_L1)}));
    QVERIFY(!field<QCheckBox>(QStringLiteral("terms"))->isChecked());

    // A click on a plain label flips its box.
    auto *adultRow = find(QStringLiteral("row-adult"));
    QLabel *adultLabel = nullptr;
    for (auto *label : adultRow->findChildren<QLabel *>()) {
        if (label->text() == "I am 18 or older."_L1)
            adultLabel = label;
    }
    QVERIFY(adultLabel);
    QTest::mouseClick(adultLabel, Qt::LeftButton);
    QVERIFY(field<QCheckBox>(QStringLiteral("adult"))->isChecked());
}

void TestSignUp::documentRow()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("school"));
    auto *choose = find<QPushButton>(QStringLiteral("choose-file"));

    // Cancelled: nothing changes.
    QTest::mouseClick(choose, Qt::LeftButton);
    QTRY_COMPARE(m_fx->platform.picker->askedExtensions.size(), 1);
    QVERIFY(!m_page->document());
    QCOMPARE(choose->text(), QStringLiteral("Choose a file"));
    QCOMPARE(text(QStringLiteral("document-name")), QStringLiteral("PDF, JPG or PNG"));

    // A 2048-byte file is shown with its size in kilobytes: 2048 / 1024 gives "(2 KB)". The button
    // then offers to change the file.
    m_fx->platform.picker->one.append(
        PickedFile{QStringLiteral("cac-certificate.pdf"), QByteArray(2048, 'x')});
    QTest::mouseClick(choose, Qt::LeftButton);
    QTRY_VERIFY(m_page->document().has_value());
    QCOMPARE(choose->text(), QStringLiteral("Change file"));
    QCOMPARE(text(QStringLiteral("document-name")), QStringLiteral("cac-certificate.pdf (2 KB)"));

    // The document stays through the kind list.
    back();
    chooseKind(QStringLiteral("organisation"));
    QCOMPARE(find<QPushButton>(QStringLiteral("choose-file"))->text(),
             QStringLiteral("Change file"));
    QCOMPARE(m_page->document()->name, QStringLiteral("cac-certificate.pdf"));
}

// While the gate holds the answer, the page is busy and the button is disabled with a busy label,
// so the second click sends nothing. One held request and one in-flight call confirm that. After
// the refusal, the button returns and the service's message shows.
void TestSignUp::oneRequestWhileBusy()
{
    m_service->answer(422, R"({"error":{"message":"Slow down."}})");
    QVERIFY(open());
    chooseKind(QStringLiteral("learner"));
    auto *button = find<QPushButton>(QStringLiteral("create-account"));
    m_fx->server.gate.close(); // the answer waits while the page is busy
    submit();
    QVERIFY(m_page->busy());
    QCOMPARE(button->text(), QStringLiteral("Creating your account..."));
    QVERIFY(!button->isEnabled());
    submit();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(m_fx->api.inFlight(), 1);
    m_fx->server.gate.open();
    QTRY_VERIFY(!m_page->busy());
    QCOMPARE(m_service->requests().size(), 1);
    QCOMPARE(button->text(), QStringLiteral("Create account"));
    QCOMPARE(m_page->formError(), QStringLiteral("Slow down."));
}

// Each row names a kind, the button text expected while the service holds its answer, and the text
// after the refusal.
void TestSignUp::uploadShowsItsProgress_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("busyLabel"); // while the service holds its answer back
    QTest::addColumn<QString>("label");     // after the refusal
    QTest::newRow("school with a document")
        << u"school"_s << u"Sending... 100 %"_s << u"Send application"_s;
    QTest::newRow("learner, nothing to upload")
        << u"learner"_s << u"Creating your account..."_s << u"Create account"_s;
}

// While the document goes out, the button says how far the upload has come, as the hand-in's
// does; a registration without one keeps its plain busy label.
void TestSignUp::uploadShowsItsProgress()
{
    QFETCH(QString, kind);
    QFETCH(QString, busyLabel);
    QFETCH(QString, label);
    m_service->answer(422, R"({"error":{"message":"Not now."}})");
    // A 1 MiB file (1024 × 1024 bytes) is queued. Only the school row picks it; the learner row
    // leaves it unused.
    m_fx->platform.picker->one.append(PickedFile{u"licence.pdf"_s, QByteArray(1024 * 1024, 'l')});
    QVERIFY(open());
    chooseKind(kind);
    if (kind == u"school") {
        QTest::mouseClick(find<QPushButton>(u"choose-file"_s), Qt::LeftButton);
        QTRY_VERIFY(m_page->document().has_value());
    }
    auto *button = find<QPushButton>(u"create-account"_s);
    m_fx->server.gate.close();
    submit();
    // The service has the whole request and holds its answer back.
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    // Because the gate holds the answer only once the whole request has arrived, the upload has
    // finished, and the school's label reads 100 %.
    QTRY_COMPARE(button->text(), busyLabel);
    QVERIFY(!button->isEnabled());
    m_fx->server.gate.open();
    QTRY_VERIFY(!m_page->busy());
    QCOMPARE(m_page->formError(), u"Not now."_s);
    QCOMPARE(button->text(), label);
    // Once the answer is handled, the page keeps no upload percentage.
    QVERIFY(!m_page->sentPercent());
}

// The dialog title depends on "review" being JSON true. The string "true" counts as no review. An
// answer without a user record still signs in, with an empty user.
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

// A successful answer opens a confirmation dialog over the page. Only pressing Continue signs the
// account in, stores the token and closes the page with its stack entry.
void TestSignUp::successAdoptsTheAccount()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, title);
    QFETCH(bool, hasUser);
    m_service->answer(200, answer);
    QVERIFY(open());
    // Something else on top of the sign-in screen besides the registration page.
    QCOMPARE(m_fx->stack()->depth(), 2);
    chooseKind(QStringLiteral("school"));
    submit();

    QWidget *card = nullptr;
    QTRY_VERIFY((card = m_fx->find(QStringLiteral("modal-card"))) && card->isVisible());
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("dialog-title"))->text(), title);
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("success-message"))->text(),
             QStringLiteral("We will e-mail you when your school is approved."));
    QVERIFY(card->findChild<QWidget *>(QStringLiteral("success-icon")));
    // Until Continue is pressed, the session has no user and the page stays on the stack.
    QVERIFY(!m_fx->session.user()); // not before the dialog has closed
    QCOMPARE(m_fx->stack()->depth(), 2);

    QPushButton *go = nullptr;
    for (auto *button : card->findChildren<QPushButton *>()) {
        // The Continue button is found by its text, because it carries no object name.
        if (button->text() == "Continue"_L1)
            go = button;
    }
    QVERIFY(go);
    QTest::mouseClick(go, Qt::LeftButton);
    QTRY_VERIFY(m_fx->session.user().has_value());
    QCOMPARE(m_fx->stack()->depth(), 1);
    QTRY_VERIFY(!m_page); // closed with its stack entry
    QCOMPARE(m_fx->api.token, QStringLiteral("t-school"));
    // The token is both set on the API and stored for the server's origin.
    QCOMPARE(m_fx->platform.store->get(m_fx->api.serverOrigin(), QStringLiteral("token")),
             QStringLiteral("t-school"));
    // Without a user record, the session's user is an empty record, so reading "name" yields an
    // empty string.
    QCOMPARE(m_fx->session.user()->value("name"_L1).toString(),
             hasUser ? QStringLiteral("Bola Ade") : QString());
    QCOMPARE(m_fx->session.user()->isEmpty(), !hasUser);
}

// The back link steps one level at a time. From a form it returns to the kind list and clears the
// kind. From the kind list it pops the page off the stack, and no registration is sent on the way.
void TestSignUp::backLinks()
{
    QVERIFY(open());
    chooseKind(QStringLiteral("guardian"));
    type(QStringLiteral("child_name"), QStringLiteral("Tobi"));
    back();
    QCOMPARE(m_page->step(), SignUpPage::Step::kinds);
    QCOMPARE(m_page->kind(), std::nullopt);
    QCOMPARE(find<QPushButton>(QStringLiteral("back-link"))->text(),
             QStringLiteral("Back to sign in"));
    QCOMPARE(m_fx->stack()->depth(), 2);
    back();
    QCOMPARE(m_fx->stack()->depth(), 1);
    QTRY_VERIFY(!m_page);
    QCOMPARE(m_service->requests().size(), 0);

    // Without a stack to close it, the page asks its owner.
    SignUpPage page(m_fx->session);
    QSignalSpy spy(&page, &SignUpPage::closeRequested);
    QTest::mouseClick(page.findChild<QPushButton *>(QStringLiteral("back-link")), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

// The real sign-in screen is used here. The cast relies on signInScreen returning a PageStack, and
// its "go-sign-up" button pushes the page as a second stack entry.
void TestSignUp::openedFromTheSignInScreen()
{
    // The program's sign-in screen, its own PageStack, fills the window.
    auto *stack = static_cast<PageStack *>(signInScreen(m_fx->session, nullptr));
    m_fx->show(stack);

    QTest::mouseClick(stack->findChild<QPushButton *>(QStringLiteral("go-sign-up")),
                      Qt::LeftButton);
    QCOMPARE(stack->depth(), 2);
    auto *page = stack->findChild<SignUpPage *>();
    QVERIFY(page && page->isVisible());
    // The options load asynchronously, so the test polls until the kind list shows.
    QTRY_COMPARE(page->step(), SignUpPage::Step::kinds);
    // The page brings its own way back instead of the stack's app bar.
    auto *bar = page->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar"));
    // Either the stack shows no app bar at all or it is hidden while the page is on top.
    QVERIFY(!bar || !bar->isVisible());
    QTest::mouseClick(page->findChild<QPushButton *>(QStringLiteral("back-link")), Qt::LeftButton);
    QCOMPARE(stack->depth(), 1);
}

// Two ways for the page to go: back to the sign-in screen (Escape), or with the whole window.
void TestSignUp::waysToLeave()
{
    QTest::addColumn<bool>("back");
    QTest::newRow("back to sign in") << true;
    QTest::newRow("window closed") << false;
}

// Leaves the page while its request is held, then lets the answer through to nobody.
void TestSignUp::leaveWhileHeld(bool back)
{
    if (back) {
        QTest::keyClick(m_page, Qt::Key_Escape);
        QCOMPARE(m_fx->stack()->depth(), 1);
    } else {
        m_fx->closePage();
    }
    // Opening the gate lets the held answer arrive after the page is gone. Waiting for no calls in
    // flight, then settling, gives any late handler the chance to act before the page is checked
    // for deletion.
    m_fx->server.gate.open();
    QTRY_COMPARE(m_fx->api.inFlight(), 0);
    m_fx->settle();
    QVERIFY(!m_page);
}

void TestSignUp::optionsClosedWhileLoading_data()
{
    waysToLeave();
}

// The page goes while the options are on the way: they come for nobody.
void TestSignUp::optionsClosedWhileLoading()
{
    QFETCH(bool, back);
    m_fx->server.gate.close();
    openPage();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QCOMPARE(m_page->step(), SignUpPage::Step::loading);
    leaveWhileHeld(back);
    // Stops here when leaveWhileHeld failed, so the checks below do not run on a state the helper
    // did not reach.
    if (QTest::currentTestFailed())
        return;
    // Only the one options request was ever made; no retry or second load followed the late
    // answer.
    QCOMPARE(m_fx->server.count(), 1);
    QVERIFY(!m_fx->find(QStringLiteral("kind-learner")));
}

void TestSignUp::registrationClosedWhileSending_data()
{
    waysToLeave();
}

// The page goes while the registration is on the way. The service creates the account, but
// with the page gone there is no dialog to confirm and nothing signs the account in: the
// session stays signed out and no token is kept.
void TestSignUp::registrationClosedWhileSending()
{
    QFETCH(bool, back);
    QVERIFY(open());
    chooseKind(QStringLiteral("learner"));
    type(QStringLiteral("name"), QStringLiteral("Ada Obi"));
    m_fx->server.gate.close();
    submit();
    QVERIFY(m_fx->server.gate.waitUntilHeld(1));
    QVERIFY(m_page->busy());
    leaveWhileHeld(back);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_service->requests().size(), 1);
    QCOMPARE(m_service->requests().first().json().value("name"_L1).toString(),
             QStringLiteral("Ada Obi"));
    QVERIFY(!m_fx->find(QStringLiteral("modal-card")));
    QVERIFY(!m_fx->session.user());
    QVERIFY(!m_fx->api.token);
    QVERIFY(!m_fx->platform.store->has(m_fx->api.serverOrigin(), QStringLiteral("token")));
}

// Reading the register options takes the key order from the raw text. A key order is recorded only
// for object-valued members directly inside "data": "meta" lies outside it and "list" is an array.
// Escaped keys are recorded as decoded text, and scalar members stay in the record; -1.5e3 reads
// as -1500.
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

    // When "data" is not an object, the record comes back empty.
    const QByteArray notAnObject = R"({"data":[1]})";
    QCOMPARE(detail::readRegisterOptions(
                 {QJsonDocument::fromJson(notAnObject).object(), KeyOrder::of(notAnObject)})
                 .record,
             Record{});

    // asOptions keys each record by its "id" as text, so the number 3 becomes "3". A record
    // without a "name" gets an empty label.
    QCOMPARE(asOptions({Record{{"id", 3}, {"name", "Three"}}, Record{{"id", "x"}}}),
             (Options{{"3", "Three"}, {"x", ""}}));
}

void TestSignUp::registersAgainstTheStandIn()
{
    if (qEnvironmentVariableIsEmpty("KORVID_STANDIN"))
        QSKIP("KORVID_STANDIN does not name the stand-in service");
    test::StandinProcess standin;
    QVERIFY2(standin.isRunning(), qPrintable(standin.problem()));
    cleanup(); // one fixture at a time: it installs the platform seams
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{}, standin.origin());
    QVERIFY(open());
    QCOMPARE(m_page->step(), SignUpPage::Step::kinds);
    auto waitForAnswer = [&] {
        return QTest::qWaitFor([&] {
            auto *dialog = m_fx->find(QStringLiteral("modal-card"));
            return !m_page->busy() || (dialog && dialog->isVisible());
        });
    };

    // The service's own rules come back under the controls.
    chooseKind(QStringLiteral("school"));
    // Only a short password is filled in, so the first submit is refused with field messages on
    // each listed key.
    type(QStringLiteral("password"), QStringLiteral("short"));
    submit();
    QVERIFY(waitForAnswer());
    QCOMPARE(m_page->formError(), SignUpPage::checkFieldsMessage);
    for (const char *key :
         {"org_name", "category", "state", "password", "document", "adult", "terms"}) {
        QVERIFY2(shown(QStringLiteral("error-") + QLatin1String(key)), key);
    }

    // A school with its document goes in for review, and the new account is signed in.
    m_fx->platform.picker->one.append(
        PickedFile{QStringLiteral("registration.pdf"), QByteArray("%PDF-1.4 approval")});
    type(QStringLiteral("org_name"), QStringLiteral(" Lagoon Heights School "));
    choose(QStringLiteral("category"), QStringLiteral("secondary"));
    choose(QStringLiteral("state"), QStringLiteral("Lagos"));
    type(QStringLiteral("lga"), QStringLiteral("Eti-Osa"));
    type(QStringLiteral("address"), QStringLiteral("4 Admiralty Way, Lekki"));
    type(QStringLiteral("org_email"), QStringLiteral("office@lagoonheights.test"));
    type(QStringLiteral("org_phone"), QStringLiteral("+2348012345678"));
    type(QStringLiteral("position"), QStringLiteral("Proprietor"));
    type(QStringLiteral("name"), QStringLiteral("Bola Ade"));
    type(QStringLiteral("email"), QStringLiteral("bola@lagoonheights.test"));
    type(QStringLiteral("password"), QStringLiteral("lagoon-heights-2026"));
    type(QStringLiteral("password_confirmation"), QStringLiteral("lagoon-heights-2026"));
    tick(QStringLiteral("adult"));
    tick(QStringLiteral("terms"));
    QTest::mouseClick(find<QPushButton>(QStringLiteral("choose-file")), Qt::LeftButton);
    QTRY_VERIFY(m_page->document().has_value());
    submit();
    QVERIFY(waitForAnswer());
    QWidget *card = m_fx->find(QStringLiteral("modal-card"));
    // If no dialog shows, the page's banner text becomes the failure message.
    QVERIFY2(card && card->isVisible(), qPrintable(m_page->formError().value_or(QString())));
    QCOMPARE(card->findChild<QLabel *>(QStringLiteral("dialog-title"))->text(),
             QStringLiteral("Application sent"));
    // Continue is found by its text and clicked to adopt the new account.
    for (auto *button : card->findChildren<QPushButton *>()) {
        if (button->text() == "Continue"_L1)
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(m_fx->session.user().has_value());
    QCOMPARE(m_fx->session.user()->value("name"_L1).toString(), QStringLiteral("Bola Ade"));
    QVERIFY(m_fx->api.token.has_value() && !m_fx->api.token->isEmpty());
    QCOMPARE(m_fx->stack()->depth(), 1);

    m_fx.reset(); // every request answered while the service is still there
}

// QTEST_MAIN provides main(), creating the application object and running every test slot of
// TestSignUp in order.
QTEST_MAIN(TestSignUp)
#include "tst_sign_up.moc"
