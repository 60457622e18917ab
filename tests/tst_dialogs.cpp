// confirm, askSecret and toast driven through their real widgets: every way each dialog can
// end, the modal barrier, focus and echo of the secret field, and the notice queue.
#include "brand.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

using namespace korvid;

namespace {

// Runs `task` to its end and stores what it yields in `out`.
template <typename T> QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

} // namespace

// Each test gets a new 1280 by 820 window holding a line edit and a button. It starts a dialog as
// a coroutine that is not awaited, drives the dialog's widgets by object name, then uses QTRY to
// wait until the coroutine has written its answer into one of the optional members below.
class TestDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> window;
    // Host for askSecret and toast; barrierIsModal reads behindClicks to show that no click
    // reached it.
    QPushButton *behind = nullptr; // a control of the page beneath the dialogs
    // Host of startConfirm and the widget that holds focus when each test starts, so
    // confirmAnswers can check that focus comes back to it.
    QLineEdit *pageField = nullptr;
    int behindClicks = 0;
    // Results live in the fixture so that a late resumption never writes into a dead frame.
    std::optional<bool> confirmed;
    // Outer empty means no answer yet; inner empty means the dialog was dismissed; an inner
    // string, even an empty one, means the user answered with that text.
    std::optional<std::optional<QString>> secret;
    // The inner value is the one given to the chosen button in addButton, such as 7 for "Reject";
    // it is empty for a dismissal or a button given std::nullopt.
    std::optional<std::optional<int>> modal;

    // findChild searches all descendants of the window and gives nullptr when nothing has the
    // name, which the !barrier() checks rely on; the window must still exist.
    template <typename T = QWidget> T *find(const char *name) const
    {
        return window->findChild<T *>(QLatin1String(name));
    }
    // With two overlays open it is not clear which one this returns, so stackedDialogs records the
    // first one before it opens the second.
    QWidget *barrier() const { return find("modal-barrier"); }
    QWidget *card() const { return find("modal-card"); }
    // A point on the barrier well outside the card.
    QPoint outside() const { return QPoint(10, 10); }

    // The coroutine runs until the dialog suspends it, then returns; into writes the result only
    // when it resumes. In this order of arguments the message comes before the title "Sign out?"
    // and the action label.
    void startConfirm()
    {
        into(confirm(pageField, QStringLiteral("You will need to sign in again."),
                     QStringLiteral("Sign out?"), QStringLiteral("Sign out")),
             &confirmed);
    }
    // `digits` only switches the input hints to numbers; secretDigitsAcceptLetters shows that
    // letters are still accepted.
    void startSecret(bool digits = false)
    {
        into(askSecret(behind, QStringLiteral("Enter the PIN of this profile."),
                       QStringLiteral("PIN"), QStringLiteral("Open profile"), digits),
             &secret);
    }

private Q_SLOTS:
    // Runs once before any test, so the Brand::dialogPadding and Brand::noticeMargin values used
    // in the geometry checks match how the widgets are styled.
    void initTestCase() { Brand::apply(*qApp); }

    // Results are cleared first, so that a QTRY_VERIFY on a result can't pass on a value left over
    // from the previous test.
    void init()
    {
        confirmed.reset();
        secret.reset();
        modal.reset();
        behindClicks = 0;
        window = std::make_unique<QWidget>();
        window->resize(1280, 820);
        auto *column = new QVBoxLayout(window.get());
        pageField = new QLineEdit;
        pageField->setObjectName(QStringLiteral("page-field"));
        behind = new QPushButton(QStringLiteral("Behind"));
        behind->setObjectName(QStringLiteral("behind"));
        connect(behind, &QPushButton::clicked, this, [this] { ++behindClicks; });
        column->addWidget(pageField);
        column->addWidget(behind);
        column->addStretch(1);
        window->show();
        window->activateWindow();
        // Key clicks reach the widget that has focus only when the window is active, so init fails
        // here rather than letting key-driven tests fail later in confusing ways.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        pageField->setFocus();
    }

    // The order matters: destroying the window dismisses any open dialog, events then let those
    // coroutines resume and write into fixture members that still exist, and deferred deletes are
    // flushed before the next init.
    void cleanup()
    {
        window.reset();
        // Let dismissals caused by the window going away reach their coroutines.
        QCoreApplication::processEvents();
        // processEvents does not handle DeferredDelete events, so deleteLater'd widgets would
        // otherwise outlive the test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // ---- confirm -------------------------------------------------------------------------

    void confirmLayout()
    {
        startConfirm();
        QVERIFY(barrier());
        QVERIFY(barrier()->isVisible());
        // Here that is 1280 by 820 at the origin.
        QCOMPARE(barrier()->geometry(), window->rect()); // covers the whole window
        QCOMPARE(find<QLabel>("dialog-title")->text(), QStringLiteral("Sign out?"));
        auto *message = find<QLabel>("confirm-message");
        QCOMPARE(message->text(), QStringLiteral("You will need to sign in again."));
        QCOMPARE(message->width(), 420); // the message box of confirm
        auto *cancel = find<QPushButton>("confirm-cancel");
        auto *ok = find<QPushButton>("confirm-ok");
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(ok->text(), QStringLiteral("Sign out"));
        // The "kind" property tells the two button styles apart: "text" for Cancel and "filled"
        // for the action.
        QCOMPARE(cancel->property("kind").toString(), QStringLiteral("text"));
        QCOMPARE(ok->property("kind").toString(), QStringLiteral("filled"));
        // "Cancel" first, then the action, both at the bottom right of the card.
        const QRect c(cancel->mapTo(card(), QPoint()), cancel->size());
        const QRect o(ok->mapTo(card(), QPoint()), ok->size());
        QVERIFY(c.right() < o.left());
        // QRect::right is x + width - 1, so a button ending exactly `dialogPadding` from the edge
        // gives width - right = dialogPadding + 1, the largest value allowed.
        QVERIFY(card()->width() - o.right() <= Brand::dialogPadding + 1);
        QVERIFY(o.top() > message->mapTo(card(), QPoint()).y() + message->height());
        // Centred in the window.
        QVERIFY(qAbs(card()->geometry().center().x() - window->width() / 2) <= 1);
        QVERIFY(qAbs(card()->geometry().center().y() - window->height() / 2) <= 1);
        QVERIFY(!confirmed);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY(confirmed);
    }

    void longTitleWrapsInsideTheCard()
    {
        into(confirm(behind, QStringLiteral("You will need to sign in again."),
                     QStringLiteral("Sign out of every other computer and phone now?"),
                     QStringLiteral("Sign out")),
             &confirmed);
        auto *title = find<QLabel>("dialog-title");
        QCOMPARE(title->width(), 420);
        // More than one and a half line heights means the title wrapped onto at least two lines.
        QVERIFY(title->height() > QFontMetrics(title->font()).height() * 3 / 2); // two lines
        // The long title wraps at 420 instead of widening the card, so the card stays 420 plus
        // padding on both sides.
        QCOMPARE(card()->width(), 420 + 2 * Brand::dialogPadding);
        // Escape goes to whatever holds focus, which is inside the card while the dialog is open.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("expected");
        // Only the action button and Enter on the focused action answer true; every other way of
        // ending gives false.
        QTest::newRow("action button") << "ok" << true;
        QTest::newRow("Cancel") << "cancel" << false;
        QTest::newRow("barrier click") << "barrier" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("Escape on the action button") << "escape-on-ok" << false;
        QTest::newRow("Enter on the focused action") << "enter" << true;
        QTest::newRow("window closes") << "window" << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, expected);
        startConfirm();
        QVERIFY(barrier());
        if (how == QLatin1String("ok")) {
            QTest::mouseClick(find("confirm-ok"), Qt::LeftButton);
        } else if (how == QLatin1String("cancel")) {
            QTest::mouseClick(find("confirm-cancel"), Qt::LeftButton);
        } else if (how == QLatin1String("barrier")) {
            // The click lands at (10, 10), on the barrier and away from the card.
            QTest::mouseClick(barrier(), Qt::LeftButton, {}, outside());
        } else if (how == QLatin1String("escape")) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        } else if (how == QLatin1String("escape-on-ok")) {
            // Escape on the focused action button still cancels; it does not press the button.
            find("confirm-ok")->setFocus();
            QTest::keyClick(find("confirm-ok"), Qt::Key_Escape);
        } else if (how == QLatin1String("enter")) {
            // The action button must hold focus as soon as the dialog opens, so that Return
            // activates it.
            QCOMPARE(QApplication::focusWidget(), find("confirm-ok"));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how == QLatin1String("window")) {
            // Destroying the host window while the dialog is open must still resume the coroutine,
            // with false.
            window.reset();
        }
        QTRY_VERIFY(confirmed);
        QCOMPARE(*confirmed, expected);
        // find dereferences the window, so these checks run only when the window still exists.
        if (window) {
            // QTRY, because the overlay may be removed after the answer is delivered rather than
            // at the same moment.
            QTRY_VERIFY(!barrier()); // the overlay is gone once the answer is taken
            QCOMPARE(QApplication::focusWidget(), pageField); // focus returns to the page
        }
    }

    void barrierIsModal()
    {
        startConfirm();
        // A click where the page's button lies reaches the barrier, not the button, and
        // dismisses the dialog.
        const QPoint onButton = behind->mapTo(window.get(), behind->rect().center());
        QTest::mouseClick(barrier(), Qt::LeftButton, {}, onButton);
        QTRY_VERIFY(confirmed);
        QCOMPARE(*confirmed, false);
        QCOMPARE(behindClicks, 0);
    }

    void clickOnCardKeepsDialogOpen()
    {
        startConfirm();
        const QPoint inCard = card()->geometry().topLeft() + QPoint(8, 8);
        // First a click on the barrier at a point covered by the card, then one on the card
        // itself; neither may dismiss.
        QTest::mouseClick(barrier(), Qt::LeftButton, {}, inCard);
        QTest::mouseClick(card(), Qt::LeftButton, {}, QPoint(8, 8));
        // Press on the card, release on the barrier: not a barrier click.
        QTest::mousePress(barrier(), Qt::LeftButton, {}, inCard);
        QTest::mouseRelease(barrier(), Qt::LeftButton, {}, outside());
        // Lets any queued dismissal run before the test checks that nothing was answered.
        QCoreApplication::processEvents();
        QVERIFY(!confirmed);
        QVERIFY(barrier()->isVisible());
        QTest::mouseClick(find("confirm-ok"), Qt::LeftButton);
        QTRY_VERIFY(confirmed);
        QCOMPARE(*confirmed, true);
    }

    void windowShortcutsWaitForTheDialog()
    {
        int shortcutFired = 0;
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), window.get());
        connect(escape, &QShortcut::activated, this, [&] { ++shortcutFired; });
        auto *save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), window.get());
        connect(save, &QShortcut::activated, this, [&] { ++shortcutFired; });
        // Baseline: before the dialog opens, Ctrl+S from the page fires once.
        QTest::keyClick(pageField, Qt::Key_S, Qt::ControlModifier); // the shortcut works...
        QCOMPARE(shortcutFired, 1);
        shortcutFired = 0;
        startConfirm();
        // While the dialog is open, Ctrl+S from inside the card neither fires the window's
        // shortcut nor answers the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); // ...not now
        QVERIFY(!confirmed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
        QCOMPARE(*confirmed, false);
        // Zero counts both shortcuts, so the Escape that closed the dialog did not reach the
        // window's Escape shortcut either.
        QCOMPARE(shortcutFired, 0);
    }

    void tabStaysInsideTheCard()
    {
        startConfirm();
        QSet<QWidget *> visited;
        // Six Tabs run around the two buttons several times; each stop must be inside the card.
        for (int k = 0; k < 6; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            QVERIFY2(card()->isAncestorOf(focus), qPrintable(focus->objectName()));
            visited.insert(focus);
        }
        QCOMPARE(visited.size(), 2); // Cancel and the action, in turn
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(card()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }

    void overlayFollowsWindowSize()
    {
        startConfirm();
        window->resize(900, 600);
        // This is checked right after resize with no waiting, so the overlay has to follow within
        // the resize itself.
        QCOMPARE(barrier()->geometry(), QRect(0, 0, 900, 600));
        // For 900 by 600 the card centre must be within one pixel of (450, 300).
        QVERIFY(qAbs(card()->geometry().center().x() - 450) <= 1);
        QVERIFY(qAbs(card()->geometry().center().y() - 300) <= 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }

    void stackedDialogs()
    {
        // A second dialog opened from the first lies above it; answering it leaves the
        // first open.
        startConfirm();
        // Recorded while only one overlay exists, so there is no doubt which barrier is the first.
        QWidget *first = barrier();
        // The second dialog is hosted on a button inside the first card.
        into(askSecret(find("confirm-ok"), QStringLiteral("Again"), QStringLiteral("PIN"),
                       QStringLiteral("Check")),
             &secret);
        const auto barriers = window->findChildren<detail::Overlay *>();
        QCOMPARE(barriers.size(), 2);
        // Whichever of the two overlays is not the first is the new one.
        auto *second = barriers.at(0) == first ? barriers.at(1) : barriers.at(0);
        // childAt returns the topmost child at a point, so the second overlay must lie above the
        // first.
        QCOMPARE(window->childAt(5, 5), second);
        QTest::keyClick(find("secret-field"), Qt::Key_Escape);
        QTRY_VERIFY(secret);
        // The inner optional is empty: the second dialog was dismissed, and the first is still
        // unanswered and visible.
        QVERIFY(!*secret);
        QVERIFY(!confirmed);
        QVERIFY(first->isVisible());
        // Only the first card has a confirm-ok button now, so this answers the first dialog.
        QTest::mouseClick(find("confirm-ok"), Qt::LeftButton);
        QTRY_VERIFY(confirmed);
        QCOMPARE(*confirmed, true);
    }

    void overlayStaysOnTopOfNewChildren()
    {
        startConfirm();
        // A new child widget is placed on top of its siblings when it is created; QTRY gives the
        // overlay time to raise itself back above it.
        auto *late = new QLabel(QStringLiteral("added later"), window.get());
        late->setGeometry(0, 0, 200, 40);
        late->show();
        QTRY_COMPARE(window->childAt(5, 5), barrier());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }

    void noWindow()
    {
        // Without a window there is nobody to ask: the answer is "no".
        window.reset();
        // A null QWidget pointer is passed as the host.
        QWidget *none = nullptr;
        into(showModal(none, new DialogCard(QStringLiteral("Lost"))), &modal);
        // The answer is checked only when no window is active; otherwise this test asserts
        // nothing.
        if (!QApplication::activeWindow()) {
            QVERIFY(modal);
            QVERIFY(!*modal);
        }
    }

    // ---- askSecret -----------------------------------------------------------------------

    void secretLayoutAndFocus()
    {
        startSecret();
        auto *field = find<QLineEdit>("secret-field");
        QVERIFY(field);
        // QTRY, because focus may move to the field after the dialog is shown.
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QCOMPARE(find<QLabel>("dialog-title")->text(), QStringLiteral("Open profile"));
        auto *message = find<QLabel>("secret-message");
        QCOMPARE(message->text(), QStringLiteral("Enter the PIN of this profile."));
        QCOMPARE(message->width(), 380); // the body of askSecret
        QCOMPARE(field->width(), 380);
        QCOMPARE(find<QLabel>("secret-label")->text(), QStringLiteral("PIN"));
        const int messageBottom = message->mapTo(card(), QPoint(0, message->height())).y();
        const int labelTop = find("secret-label")->mapTo(card(), QPoint()).y();
        // Mapping the point (0, height) gives the first row below the message, so exactly 14
        // pixels lie between the message and the label.
        QCOMPARE(labelTop - messageBottom, 14); // then a gap of 14 and the field
        QCOMPARE(find<QPushButton>("secret-cancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(find<QPushButton>("secret-ok")->text(), QStringLiteral("Continue"));
        QCOMPARE(find("secret-ok")->property("kind").toString(), QStringLiteral("filled"));

        QTest::keyClicks(field, QStringLiteral("s3cr"));
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        // Four characters typed show as four bullets, one per character.
        QCOMPARE(field->displayText(), QStringLiteral("••••"));
        QVERIFY(field->inputMethodHints() & Qt::ImhHiddenText);
        QVERIFY(field->inputMethodHints() & Qt::ImhNoPredictiveText);
        // Without `digits` the field must not ask for a number keyboard.
        QVERIFY(!(field->inputMethodHints() & Qt::ImhPreferNumbers));
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(secret);
    }

    void secretAnswers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answered");
        // An empty field still counts as an answer, with an empty string, which is not the same as
        // a dismissal.
        QTest::newRow("Enter") << "hunter2"
                               << "enter" << true;
        QTest::newRow("Enter on empty") << ""
                                        << "enter" << true;
        QTest::newRow("Continue") << "pass word"
                                  << "continue" << true;
        QTest::newRow("Continue on empty") << ""
                                           << "continue" << true;
        QTest::newRow("Cancel") << "hunter2"
                                << "cancel" << false;
        QTest::newRow("barrier click") << "hunter2"
                                       << "barrier" << false;
        QTest::newRow("Escape") << "hunter2"
                                << "escape" << false;
        QTest::newRow("window closes") << "hunter2"
                                       << "window" << false;
    }
    void secretAnswers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(bool, answered);
        startSecret();
        auto *field = find<QLineEdit>("secret-field");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, typed);
        if (how == QLatin1String("enter"))
            QTest::keyClick(field, Qt::Key_Return);
        else if (how == QLatin1String("continue"))
            QTest::mouseClick(find("secret-ok"), Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(find("secret-cancel"), Qt::LeftButton);
        else if (how == QLatin1String("barrier"))
            QTest::mouseClick(barrier(), Qt::LeftButton, {}, outside());
        else if (how == QLatin1String("escape"))
            QTest::keyClick(field, Qt::Key_Escape);
        else if (how == QLatin1String("window"))
            window.reset();
        QTRY_VERIFY(secret);
        // The inner optional holds a value only when the user answered; the text must then equal
        // exactly what was typed, spaces included.
        QCOMPARE(secret->has_value(), answered);
        if (answered)
            QCOMPARE(**secret, typed);
    }

    void secretDigitsAcceptLetters()
    {
        startSecret(true);
        auto *field = find<QLineEdit>("secret-field");
        QTRY_COMPARE(QApplication::focusWidget(), field);
        QVERIFY(field->inputMethodHints() & Qt::ImhPreferNumbers);
        QVERIFY(field->inputMethodHints() & Qt::ImhHiddenText);
        // No validator is set, so letters typed into a digits field are kept.
        QVERIFY(!field->validator());
        QTest::keyClicks(field, QStringLiteral("12ab"));
        QCOMPARE(field->displayText(), QStringLiteral("••••"));
        // Key_Enter, the keypad key, answers just as Return does elsewhere.
        QTest::keyClick(field, Qt::Key_Enter);
        QTRY_VERIFY(secret);
        QCOMPARE(secret->value_or(QString()), QStringLiteral("12ab"));
    }

    void secretIsNotRemembered()
    {
        startSecret();
        QTest::keyClicks(find("secret-field"), QStringLiteral("first"));
        QTest::keyClick(find("secret-field"), Qt::Key_Return);
        QTRY_VERIFY(secret);
        // Cleared so that the next QTRY waits for the second dialog's answer.
        secret.reset();
        startSecret();
        // The new field starts empty, so nothing is carried over from the first dialog.
        QCOMPARE(find<QLineEdit>("secret-field")->text(), QString());
        QTest::keyClick(find("secret-field"), Qt::Key_Return);
        QTRY_VERIFY(secret);
        // The fallback "absent" tells an empty answer apart from a dismissal.
        QCOMPARE(secret->value_or(QStringLiteral("absent")), QString());
    }

    // ---- showModal -----------------------------------------------------------------------

    void customCardAnswers()
    {
        auto *card = new DialogCard(QStringLiteral("Decide"));
        auto *reason = new QLineEdit;
        reason->setObjectName(QStringLiteral("reason"));
        card->body()->addWidget(reason);
        // The third argument is the value showModal gives for that button; addButton returns the
        // button, which is how "Reject" gets its object name.
        card->addButton(QStringLiteral("Cancel"), ButtonKind::text, std::nullopt);
        card->addButton(QStringLiteral("Reject"), ButtonKind::filled, 7)
            ->setObjectName(QStringLiteral("reject"));
        // The QPointer becomes null once the line edit is destroyed, which is how the test sees
        // that the card is released.
        QPointer<QLineEdit> field(reason);
        std::optional<QString> readAfter;
        // The lambda captures nothing and takes everything as parameters, so the coroutine frame
        // holds its own copies instead of referring to the lambda object.
        auto run = [](QWidget *host, QWidget *card, QPointer<QLineEdit> field,
                      std::optional<std::optional<int>> *out,
                      std::optional<QString> *text) -> QCoro::Task<> {
            *out = co_await showModal(host, card);
            if (field) // the card's fields can still be read right after the answer
                *text = field->text();
        };
        run(behind, card, field, &modal, &readAfter);
        QTest::keyClicks(reason, QStringLiteral("Blurry scan"));
        QTest::mouseClick(find("reject"), Qt::LeftButton);
        QTRY_VERIFY(modal);
        // Pressing "Reject" yields the 7 given to it in addButton.
        QCOMPARE(*modal, std::optional<int>(7));
        QCOMPARE(readAfter.value_or(QString()), QStringLiteral("Blurry scan"));
        // QTRY, because the card may be destroyed only after the coroutine has resumed.
        QTRY_VERIFY(!field); // and are released afterwards
    }

    // ---- toast ---------------------------------------------------------------------------

    void toastPlacement()
    {
        toast(behind, QStringLiteral("Saved <b>twice</b>"));
        auto *notice = find("toast");
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->parentWidget(), window.get());
        auto *text = find<QLabel>("toast-text");
        QCOMPARE(text->text(), QStringLiteral("Saved <b>twice</b>"));
        // Plain text, so the <b> tags appear as literal characters and are not rendered.
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QCOMPARE(notice->width(), 480); // the bottom notice
        QVERIFY(qAbs(notice->geometry().center().x() - window->width() / 2) <= 1);
        // QRect::bottom is y + height - 1, so for a height of 820 the notice ends at 819 -
        // noticeMargin.
        QCOMPARE(notice->geometry().bottom(), window->height() - 1 - Brand::noticeMargin);
        QVERIFY(notice->testAttribute(Qt::WA_TransparentForMouseEvents)); // no action
        QVERIFY(notice->findChildren<QPushButton *>().isEmpty());
        // It closes by itself after the standard time.
        QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), int(toastTime.count()) + 2000);
    }

    void toastsQueue()
    {
        QElapsedTimer clock;
        clock.start();
        toast(behind, QStringLiteral("First"));
        // A second toast from another host in the same window waits behind the first.
        toast(pageField, QStringLiteral("Second"));
        auto *text = find<QLabel>("toast-text");
        // One notice widget serves both toasts and changes its text between them.
        QCOMPARE(window->findChildren<detail::Notice *>().size(), 1); // one notice per window
        QCOMPARE(text->text(), QStringLiteral("First"));
        QVERIFY(find("toast")->isVisible());
        const int wait = int(toastTime.count()) + 2000;
        QTRY_COMPARE_WITH_TIMEOUT(text->text(), QStringLiteral("Second"), wait);
        // 50 ms of tolerance for timer accuracy.
        QVERIFY(clock.elapsed() >= toastTime.count() - 50); // the first stayed its full time
        QVERIFY(find("toast")->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!find("toast")->isVisible(), wait);
        // Two full turns with 100 ms of tolerance.
        QVERIFY(clock.elapsed() >= 2 * toastTime.count() - 100);
    }

    void toastAboveDialogAndFollowsResize()
    {
        startConfirm();
        toast(behind, QStringLiteral("Above"));
        auto *notice = find("toast");
        const QPoint inside = notice->geometry().center();
        // The notice is drawn above the barrier, yet lets clicks through to it.
        QVERIFY(notice->isVisible());
        // childAt skips widgets that are transparent for mouse events, so it finds the barrier
        // under the notice.
        QCOMPARE(window->childAt(inside), barrier()); // transparent for the mouse
        const auto siblings = window->children();
        // A later position among the window's children means the notice is stacked above the
        // barrier.
        QVERIFY(siblings.indexOf(notice) > siblings.indexOf(barrier()));
        window->resize(1000, 700);
        // After resizing to 1000 by 700 the bottom must be 699 - noticeMargin, and the centre x
        // 500.
        QCOMPARE(notice->geometry().bottom(), 700 - 1 - Brand::noticeMargin);
        QVERIFY(qAbs(notice->geometry().center().x() - 500) <= 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }

    void toastInNarrowWindow()
    {
        window->resize(400, 500);
        toast(behind, QStringLiteral("A rather long message that has to wrap onto more than one "
                                     "line in a narrow window"));
        auto *notice = find("toast");
        // The 480-pixel width does not fit in 400, so the notice takes the window width minus a
        // margin on each side.
        QCOMPARE(notice->width(), 400 - 2 * Brand::noticeMargin);
        // The long text wraps, so the notice grows taller than its minimum height.
        QVERIFY(notice->height() > Brand::noticeMinHeight);
        QCOMPARE(notice->x(), Brand::noticeMargin);
    }

    // With no context widget there is nowhere to show the notice; the test only needs the call to
    // return.
    void toastWithoutContext() { toast(nullptr, QStringLiteral("nowhere")); }
};

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
