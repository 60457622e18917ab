// What the service sends is shown as text, never as markup. Names and messages holding
// <img src="…">, <a href=…> and <b> go through every label and tooltip maker of the kit, the
// dialogs and notices, and the signed-in chrome (school names in the picker and the sidebar,
// the child banner, the file chips): each shows the text literally, and no file is opened
// while they are drawn and their tooltips shown. The image of the <img> is a real file in a
// temporary folder, watched with inotify for opens.
#include "api.h"
#include "brand.h"
#include "screens/assignments/file_chips.h"
#include "screens/shell/shell.h"
#include "session.h"
#include "testkit.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/layouts.h"
#include "ui/list_row.h"
#include "ui/navigation.h"
#include "ui/pill.h"
#include "ui/text.h"
#include "widgets/charts.h"
#include "widgets/dash.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace korvid;
using korvid::test::await;
using korvid::test::FakePlatform;
using namespace Qt::StringLiterals;

namespace {

// Counts the opens of files in one folder (inotify IN_OPEN on the folder).
class OpenWatch {
public:
    explicit OpenWatch(const QString &folder)
    {
#ifdef Q_OS_LINUX
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd >= 0)
            m_wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN);
#else
        Q_UNUSED(folder);
#endif
    }
    ~OpenWatch()
    {
#ifdef Q_OS_LINUX
        if (m_fd >= 0)
            ::close(m_fd);
#endif
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool works() const
    {
        return m_fd >= 0 && m_wd >= 0;
    }

    // The opens seen since the last call.
    int take()
    {
        int opens = 0;
#ifdef Q_OS_LINUX
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++opens;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
#endif
        return opens;
    }

private:
    int m_fd = -1;
    int m_wd = -1;
};

// What a label shows: its text when it is plain, the rendered text when it is rich.
QString shown(const QLabel *label)
{
    const bool rich = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
    return rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
}

// Every text shown in `root`: plain labels as they are, rich ones as rendered, elided labels
// and painted pieces (pills, chips, rows) by the text they draw.
// With `onScreenOnly`, only what is visible (a dialog that has closed is left out).
QStringList shownTexts(const QWidget *root, bool onScreenOnly = false)
{
    QStringList out;
    auto on = [&](const QWidget *w) { return !onScreenOnly || w->isVisibleTo(root); };
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (on(label))
            out << shown(label);
    for (const ElidedLabel *label : root->findChildren<ElidedLabel *>())
        if (on(label))
            out << label->text();
    for (const Pill *pill : root->findChildren<Pill *>())
        if (on(pill))
            out << pill->label();
    for (const ChangeChip *chip : root->findChildren<ChangeChip *>())
        if (on(chip))
            out << chip->text();
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (on(button))
            out << button->text();
    for (const QComboBox *combo : root->findChildren<QComboBox *>()) {
        for (int i = 0; i < combo->count() && on(combo); ++i)
            out << combo->itemText(i);
    }
    return out;
}

// Escape on the open dialog of `window`, and lets it go.
void dismiss(QWidget *window)
{
    const auto barriers = window->findChildren<QWidget *>(u"modal-barrier"_s);
    for (QWidget *barrier : barriers) {
        if (barrier->isVisible())
            QTest::keyClick(barrier, Qt::Key_Escape);
    }
    QCoreApplication::processEvents();
}

// The tooltip on screen, as it reads, or empty when none shows.
QString tooltipShown()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->inherits("QTipLabel") && w->isVisible())
            return shown(static_cast<QLabel *>(w));
    }
    return {};
}

// Shows the tooltip of every widget in `root` that has one, the way hovering does, and
// returns what each tooltip read.
QStringList hoverTooltips(QWidget *root)
{
    QStringList read;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (w->toolTip().isEmpty() || !w->isVisible())
            continue;
        const QPoint at = w->rect().center();
        QHelpEvent help(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &help);
        QCoreApplication::processEvents();
        read << tooltipShown();
        QToolTip::hideText();
        QCoreApplication::processEvents();
    }
    return read;
}

// Draws `root` the way the screen does (layout, paint into an image).
void draw(QWidget *root)
{
    QCoreApplication::processEvents();
    QImage image(root->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    root->render(&image);
}

} // namespace

class TestPlainText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void makers_data();
    void makers();
    void dialogs_data();
    void dialogs();
    void chrome_data();
    void chrome();
    void fileChips_data();
    void fileChips();
    void toolTipHelper_data();
    void toolTipHelper();

private:
    void samples();
    // Runs `show` with the watch on and checks that nothing in the folder was opened.
    void expectNoOpens(const std::function<void()> &show);

    QTemporaryDir m_dir;
    QString m_image;
    std::unique_ptr<OpenWatch> m_watch;
    std::unique_ptr<QWidget> m_window;
};

void TestPlainText::initTestCase()
{
    Brand::apply(*qApp);
    QVERIFY(m_dir.isValid());
    m_image = m_dir.filePath(u"logo.png"_s);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(m_image));
    m_watch = std::make_unique<OpenWatch>(m_dir.path());
#ifndef Q_OS_LINUX
    QSKIP("file opens are watched with Linux inotify");
#endif
    QVERIFY(m_watch->works());
}

void TestPlainText::init()
{
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 700);
    new QVBoxLayout(m_window.get());
    m_watch->take();
}

void TestPlainText::cleanup()
{
    QToolTip::hideText();
    m_window.reset();
    QCoreApplication::processEvents();
}

void TestPlainText::samples()
{
    QTest::addColumn<QString>("text");
    const QString image = m_dir.filePath(u"logo.png"_s);
    QTest::newRow("img") << u"<img src=\"%1\">Greenfield Academy"_s.arg(image);
    QTest::newRow("link") << u"<a href=\"file://%1\">Greenfield</a> Academy"_s.arg(image);
    QTest::newRow("bold") << u"<b>Greenfield</b> & <i>Sons</i>"_s;
}

void TestPlainText::expectNoOpens(const std::function<void()> &show)
{
    m_watch->take();
    show();
    QCoreApplication::processEvents();
    QCOMPARE(m_watch->take(), 0);
}

// ---- the label and tooltip makers of the kit ------------------------------------------

void TestPlainText::makers_data()
{
    samples();
}

void TestPlainText::makers()
{
    QFETCH(QString, text);
    // A long version of the text, cut in narrow places: its whole shows in the tooltip.
    const QString longText = text + u" — "_s + QString(u"and a very long tail "_s).repeated(12);
    auto *column = m_window->layout();
    auto add = [&](QWidget *w) {
        column->addWidget(w);
        return w;
    };

    add(textLabel(text, Brand::Type::body, Brand::bodyText));
    add(new ElidedLabel(text, Brand::font(Brand::Type::body), Brand::bodyText));
    add(new ElidedLabel(longText, Brand::font(Brand::Type::body), Brand::bodyText, 2));
    auto *tipped = add(new QWidget);
    tipped->setFixedHeight(10);
    setPlainToolTip(tipped, text);
    auto *row = new ListRow(longText, longText);
    row->setAvatar(initialOf(text), Brand::toneBlue);
    row->addTrailing(new Pill(text, PillTone::info));
    add(row);
    add(new PageTitle(text, text));
    add(new Section(text, {}, text));
    add(new ErrorPanel(text));
    add(new detail::Banner(text, PillTone::bad));
    add(new ChangeChip(u"up"_s, text));
    const Record change{{u"dir"_s, u"down"_s}, {u"text"_s, text}};
    add(new KpiCard(u"school"_s, Tone::blue, longText, text, {text}, change));
    add(new Panel(text, text, new EmptyNote(text, u"inbox"_s)));
    add(new MeterRow(text, 1, 2, text, Brand::color(Brand::brandBlue)));
    add(new DashHeader(text, text));
    add(new Donut({Slice{text, 3, Brand::color(Brand::brandBlue)}}, text));
    add(new BarChart({ChartPoint{text, 2, text}}, Brand::color(Brand::brandBlue)));
    auto *stack = new PageStack(new QWidget);
    add(stack);

    QStringList tips;
    expectNoOpens([&] {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        stack->push(new QWidget, text);
        draw(m_window.get());
        tips = hoverTooltips(m_window.get());
    });

    // Each piece shows the text as it is.
    const QStringList texts = shownTexts(m_window.get());
    // The label, the elided label, the row's pill, page title and subtitle, section title and
    // empty text, error panel, banner, change chip, the key figure's label, note and change,
    // the panel's subtitle, the empty note, the meter's label and figure, the header's title
    // and subtitle, the legend's label and the app bar's title.
    QCOMPARE(texts.count(text), 21);
    QVERIFY(texts.contains(text.toUpper())); // the panel's title, in capitals
    QVERIFY(texts.contains(longText));
    // Every tooltip reads the text as it is: the plain one, and the cut texts.
    QVERIFY(!tips.isEmpty());
    QVERIFY(tips.contains(text));
    QVERIFY(tips.contains(longText));
    for (const QString &tip : std::as_const(tips))
        QVERIFY2(tip == text || tip == longText || tip == u"Back"_s, qPrintable(tip));
}

// ---- dialogs and notices ---------------------------------------------------------------

void TestPlainText::dialogs_data()
{
    samples();
}

void TestPlainText::dialogs()
{
    QFETCH(QString, text);
    auto *host = new QWidget;
    m_window->layout()->addWidget(host);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    expectNoOpens([&] {
        auto asked = confirm(host, text, text, text);
        Q_UNUSED(asked);
        draw(m_window.get());
        const QStringList texts = shownTexts(m_window.get(), true);
        QCOMPARE(texts.count(text), 3); // title, message, action button
        dismiss(m_window.get());
    });
    expectNoOpens([&] {
        auto asked = askSecret(host, text, text, text);
        Q_UNUSED(asked);
        draw(m_window.get());
        const QStringList texts = shownTexts(m_window.get(), true);
        QCOMPARE(texts.count(text), 3); // title, message, field label
        dismiss(m_window.get());
    });
    expectNoOpens([&] {
        toast(host, text);
        QCoreApplication::processEvents();
        auto *notice = m_window->findChild<QLabel *>(u"toast-text"_s);
        QVERIFY(notice);
        draw(m_window.get());
        QCOMPARE(shown(notice), text);
    });
}

// ---- the signed-in chrome ----------------------------------------------------------------

void TestPlainText::chrome_data()
{
    samples();
}

void TestPlainText::chrome()
{
    QFETCH(QString, text);
    FakePlatform platform;
    Api api(u"http://127.0.0.1:9"_s);
    Session session(api);
    // A child profile (the banner with the child's and the guardian's names), two schools it
    // learns at (the picker) and two it runs (the sidebar's school entries).
    auto school = [&](const QString &slug, const QString &permission) {
        return QJsonObject{{u"type"_s, u"school"_s},
                           {u"status"_s, u"approved"_s},
                           {u"slug"_s, slug},
                           {u"name"_s, text + u' ' + slug},
                           {u"permissions"_s, QJsonArray{permission}}};
    };
    const QJsonObject user{{u"id"_s, 4},
                           {u"name"_s, text + u" Tomi"_s},
                           {u"guardian_name"_s, text},
                           {u"roles"_s, QJsonArray{u"learner"_s, u"inst_owner"_s}},
                           {u"acting_child_profile"_s, true},
                           {u"institutions"_s, QJsonArray{school(u"north"_s, u"inst.learning"_s),
                                                          school(u"south"_s, u"inst.learning"_s),
                                                          school(u"east"_s, u"inst.dashboard"_s),
                                                          school(u"west"_s, u"inst.dashboard"_s)}}};
    await(session.adopt(u"t-child"_s, user));

    auto shell = std::make_unique<Shell>(session, PageTable{});
    shell->state().go(u"assignments"_s);
    for (const int width : {1280, 900}) { // the wide sidebar, then the compact one
        shell->resize(width, 800);
        QStringList tips;
        expectNoOpens([&] {
            shell->show();
            QVERIFY(QTest::qWaitForWindowExposed(shell.get()));
            draw(shell.get());
            tips = hoverTooltips(shell.get());
        });
        const QStringList texts = shownTexts(shell.get());
        QVERIFY(texts.contains(u"You are using "_s + text + u" Tomi's profile."_s));
        QVERIFY(texts.contains(u"Back to "_s + text));
        QVERIFY(texts.contains(text + u" north"_s)); // the picker
        QVERIFY(texts.contains(text + u" south"_s));
        QVERIFY(texts.contains(text + u" west"_s)); // a school entry of the sidebar
        if (shell->isCompact()) {
            QVERIFY(tips.contains(text + u" west"_s)); // its tooltip
        }
        for (const QString &tip : std::as_const(tips))
            QVERIFY2(!tip.contains(u"<"_s) || tip.contains(text), qPrintable(tip));
    }
}

// ---- file chips ----------------------------------------------------------------------------

void TestPlainText::fileChips_data()
{
    samples();
}

void TestPlainText::fileChips()
{
    QFETCH(QString, text);
    Api api(u"http://127.0.0.1:9"_s);
    const QString longName = text + QString(u" chapter"_s).repeated(30) + u".pdf"_s;
    auto file = [](int id, const QString &name) {
        return Record{{u"id"_s, id}, {u"name"_s, name}, {u"size"_s, 2048}, {u"url"_s, u"/f"_s}};
    };
    auto *chips = new FileChips(api, {file(1, text), file(2, longName)});
    m_window->layout()->addWidget(chips);
    QStringList tips;
    expectNoOpens([&] {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        draw(m_window.get());
        tips = hoverTooltips(m_window.get());
    });
    QCOMPARE(chips->chips().at(0)->label(), text + u" (2 KB)"_s);
    QVERIFY(shownTexts(chips).contains(text + u" (2 KB)"_s));
    // A cut name shows whole in its tooltip.
    QVERIFY(tips.contains(longName + u" (2 KB)"_s));
    for (const QString &tip : std::as_const(tips))
        QVERIFY2(tip == longName + u" (2 KB)"_s || tip == text + u" (2 KB)"_s, qPrintable(tip));
}

// ---- the tooltip helper ----------------------------------------------------------------

void TestPlainText::toolTipHelper_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << u"Show password"_s;
    QTest::newRow("tag") << u"<b>bold</b>"_s;
    QTest::newRow("escaped entity") << u"&lt;b&gt; stays as typed"_s;
    QTest::newRow("entity after a line break") << u"first line\n&lt;second&gt;"_s;
    QTest::newRow("spaces and breaks") << u"a  b\nc"_s;
    QTest::newRow("empty") << QString();
}

void TestPlainText::toolTipHelper()
{
    QFETCH(QString, text);
    auto *w = new QWidget;
    w->setFixedSize(40, 40);
    m_window->layout()->addWidget(w);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    setPlainToolTip(w, text);
    if (text.isEmpty()) {
        QVERIFY(w->toolTip().isEmpty());
        return;
    }
    // Qt's own reading of the tooltip string gives back the text (white space kept).
    const QString tip = w->toolTip();
    const QString read =
        Qt::mightBeRichText(tip) ? QTextDocumentFragment::fromHtml(tip).toPlainText() : tip;
    QCOMPARE(read, text);
    QCOMPARE(hoverTooltips(w), QStringList{text});
}

QTEST_MAIN(TestPlainText)
#include "tst_plain_text.moc"
