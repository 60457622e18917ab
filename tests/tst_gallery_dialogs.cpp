// Renders confirm, askSecret and a bottom notice over a 1280 x 820 window and saves them as
// PNGs into $KORVID_GALLERY_DIR (nothing is saved when it is unset).
#include "brand.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/list_row.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace korvid;

namespace {

// Stores the dialog's answer in out once it arrives; out stays empty until then, which is what the
// QTRY_VERIFY checks below wait for.
template <typename T> QCoro::Task<> into(QCoro::Task<T> task, std::optional<T> *out)
{
    *out = co_await std::move(task);
}

// A plain page for the dialogs to dim: a heading and a few white cards.
std::unique_ptr<QWidget> makePage()
{
    // 1280 x 820 is the size save compares each screenshot against.
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("korvid-root"));
    page->setAutoFillBackground(true);
    page->resize(1280, 820);
    auto *column = new QVBoxLayout(page.get());
    column->setContentsMargins(Brand::pageMarginLeft, Brand::pageMarginTop, Brand::pageMarginRight,
                               Brand::pageMarginBottom);
    column->setSpacing(16);
    column->addWidget(new PageTitle(QStringLiteral("Assignments")));
    QList<QWidget *> rows;
    for (const char *row : {"Essay: The water cycle", "Fractions worksheet", "Reading log"}) {
        // The titles are char literals, so they are read as UTF-8 explicitly.
        auto *r = new ListRow(QString::fromUtf8(row), QStringLiteral("7B · English"));
        r->setIcon(QStringLiteral("assignment_outlined"), Brand::brandBlue);
        rows << r;
    }
    column->addWidget(new Section(QStringLiteral("To do"), rows));
    column->addStretch(1);
    return page;
}

} // namespace

class TestGalleryDialogs : public QObject {
    Q_OBJECT

    QString dir;
    // Rebuilt by init and destroyed by cleanup around every test function.
    std::unique_ptr<QWidget> window;
    std::optional<bool> confirmed;
    // The outer layer is set once askSecret finishes; the inner one holds what it returned.
    std::optional<std::optional<QString>> secret;

    void save(const QString &name)
    {
        QCoreApplication::processEvents();
        // grab() captures the window with the dim layer and dialog drawn over it; the size check
        // shows the overlay did not resize the page.
        const QPixmap shot = window->grab();
        QCOMPARE(shot.deviceIndependentSize().toSize(), QSize(1280, 820));
        // With no folder the screenshot is still taken and checked, only not written.
        if (!dir.isEmpty())
            QVERIFY(shot.save(dir + QLatin1Char('/') + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        Brand::apply(*qApp);
        dir = qEnvironmentVariable("KORVID_GALLERY_DIR");
        // Creates the folder, with any missing parents, so the saves below can write into it.
        if (!dir.isEmpty())
            QVERIFY(QDir().mkpath(dir));
    }

    void init()
    {
        window = makePage();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    void confirmDialog()
    {
        into(confirm(window.get(),
                     QStringLiteral("Your answers will be handed in and you cannot change them "
                                    "afterwards."),
                     QStringLiteral("Hand in now?"), QStringLiteral("Hand in")),
             &confirmed);
        save(QStringLiteral("dialogs-confirm.png"));
        // Found by its object name; cancelling is enough for the confirm task to finish.
        QTest::mouseClick(window->findChild<QWidget *>(QStringLiteral("confirm-cancel")),
                          Qt::LeftButton);
        QTRY_VERIFY(confirmed);
    }

    void askSecretDialog()
    {
        into(askSecret(window.get(), QStringLiteral("Enter the 4-digit PIN of Amara's profile."),
                       QStringLiteral("PIN"), QStringLiteral("Open profile"), true),
             &secret);
        auto *field = window->findChild<QLineEdit *>(QStringLiteral("secret-field"));
        // Waits for the dialog to give the field focus so the typed digits reach it.
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClicks(field, QStringLiteral("4821"));
        save(QStringLiteral("dialogs-ask-secret.png"));
        // Escape closes the dialog, ending askSecret and filling secret.
        QTest::keyClick(field, Qt::Key_Escape);
        QTRY_VERIFY(secret);
    }

    void toastNotice()
    {
        // The notice is not awaited; the screenshot is taken while it is showing.
        toast(window.get(), QStringLiteral("Your work has been handed in."));
        save(QStringLiteral("dialogs-toast.png"));
    }

    void toastLong()
    {
        toast(window.get(),
              QStringLiteral("KORVID is having a problem right now. Try again in a few minutes. "
                             "If this keeps happening, write to support."));
        save(QStringLiteral("dialogs-toast-long.png"));
    }

    void confirmLongTitle()
    {
        into(confirm(window.get(), QStringLiteral("You will need to sign in again."),
                     QStringLiteral("Sign out of every other computer and phone now?"),
                     QStringLiteral("Sign out")),
             &confirmed);
        save(QStringLiteral("dialogs-confirm-long-title.png"));
        // Sent to whatever widget has focus after the dialog opens, to close it from the keyboard.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(confirmed);
    }
};

QTEST_MAIN(TestGalleryDialogs)
#include "tst_gallery_dialogs.moc"
