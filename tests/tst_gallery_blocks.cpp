// Renders every page block in representative states offscreen and saves PNGs into the folder
// named by KORVID_GALLERY_DIR (skipped when it is not set), so the blocks can be looked at
// without running the program. Run with QT_SCALE_FACTOR=1.5 to see them at 150 %.
#include "api.h"
#include "brand.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/list_row.h"
#include "ui/pill.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <chrono>
#include <stdexcept>

using namespace korvid;
using namespace std::chrono_literals;

namespace {

// Shared long text used wherever a block is checked for wrapping and clipping.
const QString longText = QStringLiteral(
    "A much longer text than usual, to see how the block wraps and whether anything is cut "
    "off: the quarterly science project on renewable energy sources, including the written "
    "report, the poster and the short presentation in front of the class.");

// A list row as the screens build them: icon, title and subtitle, a pill on the right.
QWidget *row(const QString &title, const QString &subtitle, const QString &pill, PillTone tone)
{
    auto *r = new ListRow(title, subtitle);
    r->setIcon(QStringLiteral("assignment_outlined"), Brand::brandBlue);
    r->addTrailing(new Pill(pill, tone));
    return r;
}

// Sets the "kind" dynamic property (e.g. "filled", "outlined", "text") that the screens set on
// their buttons.
QPushButton *button(const QString &label, const char *kind)
{
    auto *b = new QPushButton(label);
    b->setProperty("kind", QString::fromLatin1(kind));
    return b;
}

// A plain page-coloured window holding `content`.
QWidget *frame(QWidget *content, int margin = 24)
{
    // Autofill with the page background colour makes the grab show the page colour behind
    // `content`, not the default window colour.
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, Brand::color(Brand::pageBackground));
    w->setPalette(pal);
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(margin, margin, margin, margin);
    v->addWidget(content);
    return w;
}

// Each item is left-aligned, so it keeps its natural width instead of filling the column, and the
// trailing stretch keeps the items at the top. Callers that want full-width items clear the
// alignment afterwards.
QWidget *column(const QList<QWidget *> &items, int spacing = 12)
{
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(spacing);
    for (QWidget *item : items)
        v->addWidget(item, 0, Qt::AlignLeft);
    v->addStretch(1);
    return w;
}

// With `longTexts`, the long text replaces the title, the subtitle and the second row's texts. The
// sections cover rows, no rows and no text, and rows with a text given.
QList<QWidget *> samplePage(bool longTexts)
{
    return {
        new PageTitle(longTexts ? longText : QStringLiteral("Assignments"),
                      longTexts ? longText : QStringLiteral("3 to do · 1 late · Northfield"),
                      button(QStringLiteral("Refresh"), "outlined")),
        new Section(QStringLiteral("To do"),
                    {row(QStringLiteral("Fractions worksheet"),
                         QStringLiteral("Mathematics · due Thu 14 Mar, 09:00"),
                         QStringLiteral("due soon"), PillTone::warn),
                     row(longTexts ? longText : QStringLiteral("Essay: my favourite book"),
                         longTexts ? longText : QStringLiteral("English · due Mon 18 Mar"),
                         QStringLiteral("late"), PillTone::bad),
                     row(QStringLiteral("Lab report"), QStringLiteral("Science · due Fri"),
                         QStringLiteral("open"), PillTone::info)}),
        new Section(QStringLiteral("Handed in and past"), {}),
        new Section(QStringLiteral("Marked"),
                    {row(QStringLiteral("Poem recital"), QStringLiteral("English · 18/20"),
                         QStringLiteral("marked"), PillTone::good)},
                    QStringLiteral("No marks yet.")),
    };
}

// Sign-in form content as the sign-in screen lays it out.
QList<QWidget *> signInForm(bool withBanners)
{
    // The same title and subtitle roles the sign-in screen uses.
    QList<QWidget *> items{
        textLabel(QStringLiteral("Sign in to KORVID"), Brand::Type::authTitle, Brand::navy),
        textLabel(QStringLiteral("Welcome back. Use your KORVID email and password."),
                  Brand::Type::body, Brand::muted)};
    // Two banners, so stacked banners of different tones can be compared.
    if (withBanners) {
        items << new detail::Banner(
            QStringLiteral("You have been signed out. Please sign in again."), PillTone::info);
        items << new detail::Banner(
            QStringLiteral("Could not reach KORVID. Check your internet connection and try "
                           "again."),
            PillTone::bad);
    }
    auto *email = new QLineEdit;
    email->setPlaceholderText(QStringLiteral("Email"));
    auto *password = new QLineEdit;
    password->setPlaceholderText(QStringLiteral("Password"));
    password->setEchoMode(QLineEdit::Password);
    items << email << password << button(QStringLiteral("Sign in"), "filled")
          << button(QStringLiteral("Create an account"), "outlined");
    auto *form = column(items, 14);
    // Clears the left alignment set by column(), so the fields and buttons stretch across the
    // form's width.
    for (int n = 0; n < form->layout()->count(); ++n)
        form->layout()->setAlignment(form->layout()->itemAt(n)->widget(), {});
    // One widget, ready for AuthFrame's list of items.
    return {form};
}

} // namespace

// Each slot grabs its widgets and writes PNGs; nothing is checked beyond the widgets showing and
// the files being written.
class TestGalleryBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void pills();
    void changeChips();
    void banners();
    void pageTitles();
    void sections();
    void listRows();
    void errorPanels();
    void loaderStates();
    void pageBodies();
    void authFrames();

private:
    void save(QWidget *widget, QSize size, const QString &name);
    QDir m_dir;
};

// QSKIP in initTestCase skips every test, so nothing runs without a target folder.
void TestGalleryBlocks::initTestCase()
{
    const QString dir = qEnvironmentVariable("KORVID_GALLERY_DIR");
    if (dir.isEmpty())
        QSKIP("KORVID_GALLERY_DIR is not set");
    // mkpath also creates missing parent folders and succeeds when the folder already exists.
    QVERIFY(QDir().mkpath(dir));
    m_dir = QDir(dir);
    // The brand look is applied before any widget is built, so every grab uses it.
    Brand::apply(*qApp);
}

// Takes ownership of `widget` and deletes it on return, including when a QVERIFY below fails and
// returns early.
void TestGalleryBlocks::save(QWidget *widget, QSize size, const QString &name)
{
    std::unique_ptr<QWidget> owner(widget);
    widget->resize(size);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget));
    QTest::qWait(30); // queued layout requests and first paints
    // grab renders the widget and its children into a pixmap, so the shot works offscreen.
    const QPixmap shot = widget->grab();
    QVERIFY(!shot.isNull());
    // E.g. "pills" is written as "blocks_pills.png" in the gallery folder.
    const QString path = m_dir.filePath(QStringLiteral("blocks_%1.png").arg(name));
    // The path is printed if saving fails.
    QVERIFY2(shot.save(path), qPrintable(path));
}

void TestGalleryBlocks::pills()
{
    // Every tone, a label with capitals, and an empty label.
    save(frame(column({new Pill(QStringLiteral("approved"), PillTone::good),
                       new Pill(QStringLiteral("waiting for school"), PillTone::warn),
                       new Pill(QStringLiteral("late"), PillTone::bad),
                       new Pill(QStringLiteral("live now"), PillTone::info),
                       new Pill(QStringLiteral("draft"), PillTone::neutral),
                       new Pill(QStringLiteral("In Review (keeps its case)"), PillTone::warn),
                       new Pill(QString(), PillTone::neutral)})),
         {360, 330}, QStringLiteral("pills"));
}

void TestGalleryBlocks::changeChips()
{
    // Directions "up", "down", an empty one and "sideways".
    save(frame(column({new ChangeChip(QStringLiteral("up"), QStringLiteral("+12% vs last term")),
                       new ChangeChip(QStringLiteral("down"), QStringLiteral("-3 pupils")),
                       new ChangeChip(QString(), QStringLiteral("no change")),
                       new ChangeChip(QStringLiteral("sideways"), QStringLiteral("same as May")),
                       new ChangeChip(QStringLiteral("up"), QStringLiteral("+1"))})),
         {300, 200}, QStringLiteral("change_chips"));
}

void TestGalleryBlocks::banners()
{
    auto *c =
        column({new detail::Banner(QStringLiteral("You have been signed out. Please sign "
                                                  "in again."),
                                   PillTone::info),
                new detail::Banner(QStringLiteral("Enter your email and password."), PillTone::bad),
                new detail::Banner(longText, PillTone::good)});
    // Clears the alignments so the banners stretch to the frame's width.
    for (int n = 0; n < c->layout()->count(); ++n)
        c->layout()->setAlignment(c->layout()->itemAt(n)->widget(), {});
    save(frame(c), {420, 300}, QStringLiteral("banners"));
}

void TestGalleryBlocks::pageTitles()
{
    // Spacing 0, so the titles sit one under another as they would on a page.
    auto *c =
        column({new PageTitle(QStringLiteral("Notifications")),
                new PageTitle(QStringLiteral("Calendar"), QStringLiteral("March 2024 · 2 absences"),
                              button(QStringLiteral("Report absence"), "filled")),
                new PageTitle(longText, longText, button(QStringLiteral("More"), "text"))},
               0);
    // Lets each title use the full width.
    for (int n = 0; n < c->layout()->count(); ++n)
        c->layout()->setAlignment(c->layout()->itemAt(n)->widget(), {});
    save(frame(c), {700, 520}, QStringLiteral("page_titles"));
}

void TestGalleryBlocks::sections()
{
    auto *c = column(
        {new Section(QStringLiteral("Today"), {}),
         new Section(QStringLiteral("Live classes"), {}, QStringLiteral("No live classes today.")),
         new Section(QStringLiteral("One row"),
                     {row(QStringLiteral("Fractions worksheet"), QStringLiteral("Mathematics"),
                          QStringLiteral("open"), PillTone::info)}),
         new Section(QStringLiteral("Several rows, long texts"),
                     {row(longText, longText, QStringLiteral("late"), PillTone::bad),
                      row(QStringLiteral("Lab report"), QStringLiteral("Science"),
                          QStringLiteral("handed in"), PillTone::good),
                      row(QStringLiteral("Trip form"), QStringLiteral("Office"),
                          QStringLiteral("waiting"), PillTone::warn)})},
        0);
    // Full-width sections.
    for (int n = 0; n < c->layout()->count(); ++n)
        c->layout()->setAlignment(c->layout()->itemAt(n)->widget(), {});
    save(frame(c), {640, 720}, QStringLiteral("sections"));
    // A section at 340 pixels, so a long title must share the row with its pill.
    auto *narrow = new Section(
        QStringLiteral("Narrow"),
        {row(longText, QStringLiteral("Subtitle"), QStringLiteral("waiting"), PillTone::warn),
         row(QStringLiteral("Short"), QStringLiteral("Subtitle"), QStringLiteral("ok"),
             PillTone::good)});
    save(frame(narrow), {340, 420}, QStringLiteral("section_narrow"));
}

// Every kind of row a screen builds, at rest, hovered, pressed, with the keyboard focus ring,
// disabled and as an information row; wide and narrow.
void TestGalleryBlocks::listRows()
{
    // Builds fresh widgets on every call; each save deletes what it grabbed, so the wide and the
    // narrow shot cannot share rows.
    auto rows = [](bool longTexts) {
        QList<QWidget *> out;
        auto *plain =
            new ListRow(longTexts ? longText : QStringLiteral("Fractions worksheet"),
                        longTexts ? longText : QStringLiteral("7B · Mathematics · Due Thu 14 Mar"));
        plain->setIcon(QStringLiteral("assignment_outlined"), Brand::brandBlue);
        // A score label that does not wrap, placed before the pill.
        plain->addTrailing(textLabel(QStringLiteral("18/20"), Brand::Type::bodyStrong, Brand::navy,
                                     nullptr, Wrap::No));
        plain->addTrailing(new Pill(QStringLiteral("Marked"), PillTone::good));
        out << plain;
        auto *child = new ListRow(QStringLiteral("Ada Obi"), QStringLiteral("Daughter · Year 7"));
        child->setAvatar(initialOf(QStringLiteral("Ada Obi")), Brand::toneBlue);
        auto *open = new QPushButton(QStringLiteral("Open profile"));
        open->setProperty("kind", QStringLiteral("outlined"));
        child->addTrailing(open);
        child->setChevron(true);
        out << child;
        auto *toMark =
            new ListRow(QStringLiteral("Poem recital"), QStringLiteral("7B · 18 of 25 handed in"));
        toMark->setIcon(QStringLiteral("rate_review_outlined"), Brand::toneAmber);
        toMark->addTrailing(new Pill(QStringLiteral("6 to mark"), PillTone::warn));
        out << toMark;
        auto *event = new ListRow(QStringLiteral("Science fair"),
                                  QStringLiteral("Event · 09:00–12:00 · 7B\nBring your poster and "
                                                 "the printed report; parents are welcome."));
        event->setBar(Brand::toneViolet.foreground);
        // The event text contains a newline and gets up to three subtitle lines; it is not
        // clickable.
        event->setSubtitleLines(3);
        event->setClickable(false);
        out << event;
        auto *read = new ListRow(QStringLiteral("Marks released"),
                                 QStringLiteral("Your Term 1 marks are out.\nMon 4 Mar, 9:00 am"));
        read->setIcon(QStringLiteral("notifications_outlined"), Brand::muted);
        read->setTitleRole(Brand::Type::listTitlePlain);
        out << read;
        auto *activity = new ListRow(QStringLiteral("Approved a school"),
                                     QStringLiteral("Ngozi Eze · institution #12"));
        activity->setIcon(QStringLiteral("history"), Brand::muted);
        activity->setDense(true);
        activity->setClickable(false);
        out << activity;
        auto *reversed = new ListRow(QStringLiteral("Receipt R-0042"),
                                     QStringLiteral("2 Mar 2024 · bank transfer · Reversed"));
        reversed->setIcon(QStringLiteral("undo"), Brand::muted);
        reversed->setTitleStruck(true);
        // Struck-through and disabled, for the greyed look.
        reversed->setEnabled(false);
        out << reversed;
        return out;
    };
    // The same rows, first wide and then long and narrow.
    save(new PageBody({new Section(QStringLiteral("Rows"), rows(false))}, {}, 980), {760, 700},
         QStringLiteral("list_rows"));
    save(new PageBody({new Section(QStringLiteral("Rows, long texts, narrow"), rows(true))}, {},
                      980),
         {420, 1100}, QStringLiteral("list_rows_narrow"));

    // The looks of one row: hovered, pressed, keyboard focus.
    for (const QString &look :
         {QStringLiteral("hover"), QStringLiteral("pressed"), QStringLiteral("focus")}) {
        // New rows for each look, because save deletes the previous window.
        auto *first = new ListRow(QStringLiteral("Fractions worksheet"),
                                  QStringLiteral("7B · Mathematics · Due Thu 14 Mar"));
        first->setIcon(QStringLiteral("assignment_outlined"), Brand::brandBlue);
        first->addTrailing(new Pill(QStringLiteral("Due"), PillTone::warn));
        auto *second = new ListRow(QStringLiteral("Lab report"), QStringLiteral("Science"));
        second->setIcon(QStringLiteral("assignment_outlined"), Brand::brandBlue);
        auto *w = new PageBody({new Section(QStringLiteral("To do"), {first, second})}, {}, 980);
        w->resize(560, 260);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The window is activated so hover and keyboard focus reach the rows.
        w->activateWindow();
        // 80 pixels in from the left, halfway down the first row.
        const QPoint middle(80, first->height() / 2);
        if (look == QStringLiteral("hover")) {
            QTest::mouseMove(first, middle);
            // Waits until the row reports that it shows the hover look.
            QTRY_VERIFY(first->showsHover());
        } else if (look == QStringLiteral("pressed")) {
            // Pressed without a release, so the row is still held down when it is grabbed.
            QTest::mousePress(first, Qt::LeftButton, {}, middle);
        } else {
            // Moves the mouse into the corner, off the rows, so no hover shows together with the
            // focus ring.
            QTest::mouseMove(w, QPoint(2, 2));
            QTest::keyClick(w, Qt::Key_Tab);
            // Tab as the focus reason marks the focus as coming from the keyboard; the wait makes
            // sure the ring is showing.
            first->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(first->showsFocusRing());
        }
        save(w, {560, 260}, QStringLiteral("list_row_") + look);
    }
}

void TestGalleryBlocks::errorPanels()
{
    // With a retry callback, even one that does nothing, and without one; the last is long text at
    // 360 pixels.
    save(frame(new ErrorPanel(QStringLiteral("Could not reach KORVID. Check your internet "
                                             "connection and try again."),
                              [] {})),
         {600, 360}, QStringLiteral("error_panel_retry"));
    save(frame(new ErrorPanel(QStringLiteral("You do not have access to this page."))), {600, 300},
         QStringLiteral("error_panel_plain"));
    save(frame(new ErrorPanel(longText, [] {})), {360, 420},
         QStringLiteral("error_panel_long_narrow"));
}

void TestGalleryBlocks::loaderStates()
{
    // A load that lasts until the end of this test, then ends (nothing is left waiting).
    QTimer endOfTest;
    // A single-shot 60-second timer the fake load waits on, so the loader stays loading while it
    // is grabbed.
    endOfTest.setSingleShot(true);
    endOfTest.start(60s);
    auto waitForever = [&endOfTest]() -> QCoro::Task<QJsonValue> {
        co_await endOfTest;
        co_return QJsonValue();
    };
    // Declared after the timer, so it runs first on exit: it fires the timer at once and waits 20
    // ms, letting the waiting coroutine finish before the timer is destroyed.
    auto release = qScopeGuard([&endOfTest] {
        endOfTest.start(0);
        QTest::qWait(20);
    });
    // Only called once a load succeeds; it returns a plain label.
    auto build = [](const QJsonValue &, const AsyncAction &) -> QWidget * {
        return new QLabel(QStringLiteral("page"));
    };
    // Margin 0, so the loader fills the frame.
    save(frame(new Loader(waitForever, build), 0), {600, 300}, QStringLiteral("loader_loading"));

    auto apiFailure = []() -> QCoro::Task<QJsonValue> {
        // The co_return makes the lambda a coroutine, so the throw happens inside the task body
        // when it runs.
        throw ApiException(QStringLiteral("forbidden"),
                           QStringLiteral("You are not a member of this school."), 403);
        co_return QJsonValue();
    };
    auto *failed = new Loader(apiFailure, build);
    auto *w = frame(failed, 0);
    w->resize(600, 320);
    w->show();
    // Waits until the loader has caught the failure before grabbing.
    QTRY_COMPARE(failed->state(), Loader::State::failed);
    save(w, {600, 320}, QStringLiteral("loader_api_error"));

    auto otherFailure = []() -> QCoro::Task<QJsonValue> {
        // A failure that is not an ApiException, for the other error shot.
        throw std::runtime_error("bad shape");
        co_return QJsonValue();
    };
    auto *other = new Loader(otherFailure, build);
    w = frame(other, 0);
    w->resize(600, 320);
    w->show();
    QTRY_COMPARE(other->state(), Loader::State::failed);
    save(w, {600, 320}, QStringLiteral("loader_other_error"));
}

void TestGalleryBlocks::pageBodies()
{
    // The same content at 1400 and 600 pixels wide.
    save(new PageBody(samplePage(false), {}, 980), {1400, 900}, QStringLiteral("page_body_wide"));
    save(new PageBody(samplePage(false), {}, 980), {600, 900}, QStringLiteral("page_body_narrow"));
    // Long texts with 760 as the third argument in place of 980.
    save(new PageBody(samplePage(true), {}, 760), {900, 900},
         QStringLiteral("page_body_long_texts"));
    // A body with no content at all.
    save(new PageBody({}, {}, 980), {800, 300}, QStringLiteral("page_body_empty"));

    // Mid-pull and refreshing: a refresh that lasts until the end of this test.
    QTimer endOfTest;
    endOfTest.setSingleShot(true);
    endOfTest.start(60s);
    // A refresh that waits on the timer below, so it is still running when the shot is taken.
    auto slow = [&endOfTest]() -> QCoro::Task<> { co_await endOfTest; };
    // As in loaderStates, fires the timer and waits so the refresh ends before the timer goes
    // away.
    auto release = qScopeGuard([&endOfTest] {
        endOfTest.start(0);
        QTest::qWait(20);
    });
    // The shot named pulling gets two upward wheel notches and the one named refreshing gets four;
    // every pass builds a new body, because save deletes the last one.
    for (const bool released : {false, true}) {
        auto *body = new PageBody(samplePage(false), slow, 980);
        body->resize(900, 600);
        body->show();
        QVERIFY(QTest::qWaitForWindowExposed(body));
        QWidget *viewport = body->scrollArea()->viewport();
        for (int n = 0; n < (released ? 4 : 2); ++n) {
            const QPointF pos(100, 100);
            // An angle delta of 120 is one standard wheel notch upward, sent straight to the
            // scroll area's viewport.
            QWheelEvent event(pos, viewport->mapToGlobal(pos), {}, QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &event);
        }
        // Gives the body time to react to the wheel events before the grab.
        QTest::qWait(120);
        save(body, {900, 600},
             released ? QStringLiteral("page_body_refreshing")
                      : QStringLiteral("page_body_pulling"));
    }
}

void TestGalleryBlocks::authFrames()
{
    // 900 and 899 pixels differ by one pixel and are saved as the wide and narrow layouts.
    save(new AuthFrame(signInForm(true), 420), {1280, 820}, QStringLiteral("auth_wide_1280"));
    save(new AuthFrame(signInForm(false), 420), {900, 720}, QStringLiteral("auth_wide_900"));
    save(new AuthFrame(signInForm(false), 420), {899, 720}, QStringLiteral("auth_narrow_899"));
    auto *back = button(QStringLiteral("← Back to sign in"), "text");
    // A narrow frame with a back button and 520 as the second argument.
    save(new AuthFrame(signInForm(true), 520, back), {460, 900}, QStringLiteral("auth_narrow_top"));
}

QTEST_MAIN(TestGalleryBlocks)
#include "tst_gallery_blocks.moc"
