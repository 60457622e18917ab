// Renders every step of the registration page offscreen, wide and narrow, and saves PNGs into
// the folder named by KORVID_GALLERY_DIR (nothing is saved when it is not set): the failed options
// load, the paused service, the kind list, the form of each kind, a form with the server's
// messages, and the success dialog. Forms are rendered at their full length.
#include "api.h"
#include "fake_server.h"
#include "main.h"
#include "registration_service.h"
#include "screen_fixture.h"
#include "screens/sign_up.h"
#include "session.h"
#include "testkit.h"
#include "ui/navigation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>
#include <memory>

using namespace korvid;
using korvid::test::RegistrationService;
using korvid::test::ScreenFixture;
using namespace Qt::StringLiterals;

namespace {

// Canned 422 answer with a message for every field of the school form; init makes it the default
// answer to a submit, so any submit shows the server's messages whatever was typed, until a test
// such as successDialog sets another answer.
const QByteArray schoolErrors = R"({"error":{"code":"invalid","message":"Check the form.",
  "fields":{"org_name":"Enter the school's name.",
    "category":"Choose the type of school.",
    "email":"This email address is already registered. Sign in instead, or use another address to create a second account for the school.",
    "password":"Use at least 10 characters, with letters and at least one number.",
    "password_confirmation":"The passwords do not match.",
    "document":"Add your school's registration document.",
    "adult":"You must be 18 or older.",
    "terms":"Accept the terms and the privacy notice to continue."}}})";

} // namespace

// Each slot gets a fresh fixture and registration service from init, opens one or more new pages
// with open, may pick a kind with choose, and saves shots with save; cleanup drops everything so
// no slot sees another's page or answers.
class TestGallerySignUp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void loadFailed();
    void paused();
    void kindList();
    void forms_data();
    void forms();
    void formWithMessages();
    void guardianWithClasses();
    void successDialog();

private:
    // Opens the page in a window of `width` (inside a page stack, as the sign-in screen does).
    bool open(int width, int height = 820);
    // Grows the window to the full length of the page, then saves it.
    void save(const QString &name, bool full = true);
    void choose(const QString &kind);
    QWidget *field(const QString &key) const;

    // Built again for every slot in init; the registration service is made on this fixture's
    // server.
    std::unique_ptr<ScreenFixture> m_fx;
    std::unique_ptr<RegistrationService> m_service;
    // A QPointer, so it reads as null once the page is destroyed; the wait in open checks this
    // before asking for the step.
    QPointer<SignUpPage> m_page;
};

void TestGallerySignUp::init()
{
    // Signed out, as someone on the registration page would be.
    m_fx = std::make_unique<ScreenFixture>(ScreenFixture::SignedOut{});
    m_service = std::make_unique<RegistrationService>(m_fx->server);
    // The default answer to a submit; see schoolErrors.
    m_service->answer(422, schoolErrors);
}

void TestGallerySignUp::cleanup()
{
    m_fx.reset();
    m_service.reset();
}

// Each call shows a new window and a new page, so a focus or kind chosen earlier does not carry
// over. Returns false when the page is still loading its options when QTest::qWaitFor gives up
// (five seconds by default).
bool TestGallerySignUp::open(int width, int height)
{
    // The label stands at the bottom of the stack, so the pushed page has a screen beneath it to
    // go back to, as on the real sign-in path.
    PageStack *stack = m_fx->show(new QLabel(QStringLiteral("sign in")), {width, height});
    m_page = new SignUpPage(m_fx->session);
    stack->push(m_page, QStringLiteral("Create an account"));
    // The sign-in screen hides the stack's app bar: the page brings its own way back.
    if (auto *bar = m_page->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar")))
        bar->hide();
    // Any step other than loading means the options answer has arrived, whether it gave kinds, a
    // paused service or a failure.
    return QTest::qWaitFor(
        [this] { return m_page && m_page->step() != SignUpPage::Step::loading; });
}

QWidget *TestGallerySignUp::field(const QString &key) const
{
    // Null when the page has no widget with that object name, for example a field the chosen kind
    // does not show.
    return m_page->findChild<QWidget *>(QStringLiteral("su-") + key);
}

void TestGallerySignUp::choose(const QString &kind)
{
    // Kind cards are named "kind-" plus the kind key, for example "kind-school".
    auto *card = m_page->findChild<QAbstractButton *>(QStringLiteral("kind-") + kind);
    QVERIFY(card);
    QTest::mouseClick(card, Qt::LeftButton);
    // Confirms the click reached the card and the page switched to that kind's form.
    QCOMPARE(m_page->kind(), kind);
}

void TestGallerySignUp::save(const QString &name, bool full)
{
    QWidget *window = m_fx->window.get();
    // Lets pending layout and paint events run before anything is measured or grabbed.
    m_fx->settle();
    if (full) {
        // The scroll area's content at the window's width, plus what sits above it.
        auto *scroll = m_page->findChild<QWidget *>(QStringLiteral("auth-scroll"));
        // Both widgets must be found; otherwise the window is saved at its current size.
        auto *inner =
            scroll ? scroll->findChild<QWidget *>(QStringLiteral("auth-column")) : nullptr;
        if (inner) {
            QWidget *content = inner->parentWidget();
            // A content widget whose height depends on its width is asked at its own width; the
            // size hint is the fallback.
            const int need = content->hasHeightForWidth()
                                 ? content->heightForWidth(content->width())
                                 : content->sizeHint().height();
            // Height of everything above the scroll area (the page header), in window coordinates.
            const int above = scroll->mapTo(window, QPoint()).y();
            // Never shrinks the window, and adds 2 pixels of slack: with 64 above, 1500 needed and
            // a window 820 high, the window becomes 1566 high.
            window->resize(window->width(), std::max(window->height(), above + need + 2));
            // The grown window is laid out again before the grab.
            m_fx->settle();
        }
    }
    // Every file name starts with "sign_up_".
    QVERIFY(test::saveGallery(window, QStringLiteral("sign_up_") + name));
}

void TestGallerySignUp::loadFailed()
{
    // A 503 with an HTML body, which is not options the page can read, so the page stops at
    // loadFailed.
    m_service->setOptions(503, "<html>down</html>");
    QVERIFY(open(1280));
    QCOMPARE(m_page->step(), SignUpPage::Step::loadFailed);
    save(QStringLiteral("load_failed_wide"), false);
    // The same page resized, not reopened, so the failed state is kept for the narrow shot.
    m_fx->window->resize(600, 820);
    save(QStringLiteral("load_failed_narrow"), false);
}

void TestGallerySignUp::paused()
{
    // Kinds are listed but "open" is false; the page must still show the paused step rather than
    // the kind list.
    m_service->setOptions(200,
                          R"({"data":{"open":false,"kinds":[{"kind":"learner","title":"x"}]}})");
    QVERIFY(open(1280));
    QCOMPARE(m_page->step(), SignUpPage::Step::paused);
    save(QStringLiteral("paused_wide"), false);
    m_fx->window->resize(600, 820);
    save(QStringLiteral("paused_narrow"), false);
}

void TestGallerySignUp::kindList()
{
    QVERIFY(open(1280));
    QCOMPARE(m_page->step(), SignUpPage::Step::kinds);
    save(QStringLiteral("kinds_wide"), false);
    // Hover and keyboard focus on the cards.
    auto *school = m_page->findChild<QAbstractButton *>(QStringLiteral("kind-school"));
    // Tab focus, so the card draws its keyboard focus ring in the second shot.
    school->setFocus(Qt::TabFocusReason);
    save(QStringLiteral("kinds_wide_focus"), false);
    // A new page at 600 pixels; from here the shots are grown to full length.
    QVERIFY(open(600));
    save(QStringLiteral("kinds_narrow"));
    QVERIFY(open(360));
    save(QStringLiteral("kinds_small"));
}

void TestGallerySignUp::forms_data()
{
    QTest::addColumn<QString>("kind");
    // One row per kind, named after the kind.
    for (const char *kind : {"learner", "guardian", "professional", "school", "organisation"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestGallerySignUp::forms()
{
    QFETCH(QString, kind);
    QVERIFY(open(1280));
    choose(kind);
    // The top shot must come first: save with full grows the window and nothing shrinks it again.
    save(kind + QStringLiteral("_wide_top"), false);
    save(kind + QStringLiteral("_wide"));
    // A new page, so the kind has to be chosen again.
    QVERIFY(open(600));
    choose(kind);
    save(kind + QStringLiteral("_narrow"));
}

void TestGallerySignUp::formWithMessages()
{
    // Queues one file for the platform's file picker, with a very long name and a 734003-byte
    // body, so the document field shows how a long name and a size are laid out. Only the wide
    // pass clicks choose-file.
    m_fx->platform.picker->one.append(PickedFile{
        QStringLiteral("Lagoon Heights Secondary School - CAC registration certificate and "
                       "ministry approval letter 2024.pdf"),
        QByteArray(734003, 'x')});
    for (const int width : {1280, 600}) {
        QVERIFY(open(width));
        choose(QStringLiteral("school"));
        qobject_cast<QLineEdit *>(field(QStringLiteral("email")))
            ->setText(QStringLiteral("bola@lagoonheights.sch.ng"));
        // A short password on purpose; the messages shown come from the canned 422 answer, not
        // from checks on this input.
        qobject_cast<QLineEdit *>(field(QStringLiteral("password")))
            ->setText(QStringLiteral("secret"));
        auto *state = qobject_cast<QComboBox *>(field(QStringLiteral("state")));
        state->setFocus();
        // Two Down presses on a focused combo box move the selection two entries on.
        QTest::keyClick(state, Qt::Key_Down);
        QTest::keyClick(state, Qt::Key_Down);
        // Only the wide pass fills the category and the document, so the two shots show different
        // mixes of filled fields and messages.
        if (width == 1280) {
            auto *category = qobject_cast<QComboBox *>(field(QStringLiteral("category")));
            category->setFocus();
            for (int n = 0; n < 3; ++n)
                QTest::keyClick(category, Qt::Key_Down); // the long one
            QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("choose-file")),
                              Qt::LeftButton);
            // The picker answers asynchronously; the submit waits until the page holds the
            // document.
            QTRY_VERIFY(m_page->document().has_value());
        }
        QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("create-account")),
                          Qt::LeftButton);
        // Waits for the 422 answer to be shown and the page to leave its busy state before the
        // shot.
        QTRY_VERIFY(m_page->formError().has_value() && !m_page->busy());
        save(width == 1280 ? QStringLiteral("school_errors_wide")
                           : QStringLiteral("school_errors_narrow"));
    }
}

void TestGallerySignUp::guardianWithClasses()
{
    QVERIFY(open(1280));
    choose(QStringLiteral("guardian"));
    // Picking a stage is what makes the class list appear; the next check confirms it is visible
    // once a stage is chosen.
    auto *stage = qobject_cast<QComboBox *>(field(QStringLiteral("child_level")));
    stage->setFocus();
    QTest::keyClick(stage, Qt::Key_Down);
    QTest::keyClick(stage, Qt::Key_Down);
    auto *klass = qobject_cast<QComboBox *>(field(QStringLiteral("child_class")));
    QVERIFY(klass->isVisible());
    klass->setFocus();
    QTest::keyClick(klass, Qt::Key_Down);
    qobject_cast<QLineEdit *>(field(QStringLiteral("child_name")))
        ->setText(QStringLiteral("Tobi Ade"));
    qobject_cast<QLineEdit *>(field(QStringLiteral("password")))
        ->setText(QStringLiteral("correct horse 7"));
    // Triggers the action named show-password on the password field before the shot.
    m_page->findChild<QLineEdit *>(QStringLiteral("su-password"))
        ->findChild<QAction *>(QStringLiteral("show-password"))
        ->trigger();
    qobject_cast<QLineEdit *>(field(QStringLiteral("password_confirmation")))
        ->setText(QStringLiteral("correct horse 7"));
    // The click lands at (8, 8), near the left edge of the row, where the check box is drawn.
    QTest::mouseClick(qobject_cast<QCheckBox *>(field(QStringLiteral("terms"))), Qt::LeftButton, {},
                      QPoint(8, 8));
    save(QStringLiteral("guardian_filled_wide"));
}

void TestGallerySignUp::successDialog()
{
    // Replaces the default 422 from init with a successful answer that asks for review and carries
    // a message, so a submit of an empty form opens the dialog.
    m_service->answer(200, R"({"data":{"review":true,
        "message":"Thank you. We will check your school's documents and e-mail you within two working days.",
        "token":"t-new","user":{"id":9,"name":"Bola Ade"}}})");
    QVERIFY(open(1280));
    choose(QStringLiteral("school"));
    QTest::mouseClick(m_page->findChild<QPushButton *>(QStringLiteral("create-account")),
                      Qt::LeftButton);
    QWidget *card = nullptr;
    // The pointer is set inside the wait, so it holds the card found at the moment it became
    // visible.
    QTRY_VERIFY((card = m_fx->window->findChild<QWidget *>(QStringLiteral("modal-card"))) &&
                card->isVisible());
    save(QStringLiteral("success_wide"), false);
}

QTEST_MAIN(TestGallerySignUp)
#include "tst_gallery_sign_up.moc"
