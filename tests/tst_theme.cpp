// The theme of Qt's own controls. Each control must look exactly as it did when the theme was
// one application style sheet (the reference below, as it was designed), with a control's own
// rules winning over the theme's whatever their selectors; and the widgets around the controls
// (labels, cards, containers) must stay out of the style-sheet engine, which is what makes pages
// fast to build.
#include "brand.h"
#include "brand_scheme.h"
#include "ui/blocks.h"
#include "ui/text.h"
#include "ui/theme.h"
#include "widgets/dash.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <functional>
#include <memory>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// Mixes two colours channel by channel and formats the result with Brand::css; an amount of 0
// gives `a`, 1 gives `b`, and every call here passes a value between them.
QString blend(QRgb a, QRgb b, qreal amount)
{
    // Each channel moves `amount` of the way from x to y and is rounded, e.g. x = 0, y = 255,
    // amount 0.12 gives 30.6, which rounds to 31.
    auto mix = [amount](int x, int y) { return qRound(x + (y - x) * amount); };
    return Brand::css(
        qRgb(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)), mix(qBlue(a), qBlue(b))));
}

// The theme as one application style sheet, with the kinds of button as attribute selectors.
QString referenceSheet()
{
    using namespace Brand;
    // The first arg() call fills %1 to %9 in order and leaves %10 to %13, which the second call
    // then takes as the lowest remaining placeholders. The focus rule trades the 1px border and
    // 10px/12px padding for a 2px border and 9px/11px padding, so a field keeps 11px/13px from its
    // edge to its text and does not change size on focus.
    return QStringLiteral(R"(
QToolTip { background: %2; color: white; border: none; border-radius: 8px; padding: 6px 8px; font-size: 12.5px; }
QLineEdit, QTextEdit, QPlainTextEdit, QComboBox {
  background: white; color: %3; border: 1px solid %4; border-radius: 10px; padding: 10px 12px;
  selection-background-color: %5;
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 2px solid %5; padding: 9px 11px; }
QLineEdit:disabled, QTextEdit:disabled, QComboBox:disabled { color: %6; background: %1; }
QPushButton { border-radius: 10px; padding: 10px 18px; font-weight: 600; }
QPushButton[kind="filled"] { background: %5; color: white; border: none; }
QPushButton[kind="filled"]:hover { background: %7; }
QPushButton[kind="filled"]:disabled { background: %8; color: %9; }
QPushButton[kind="outlined"] { background: white; color: %2; border: 1px solid %4; }
QPushButton[kind="outlined"]:hover { background: %10; }
QPushButton[kind="tonal"] { background: %11; color: %12; border: none; }
QPushButton[kind="tonal"]:hover { background: %13; }
QPushButton[kind="text"] { background: transparent; color: %5; border: none; padding: 8px 10px; }
QPushButton[kind="text"]:hover { background: %10; }
QToolButton { background: transparent; border: none; border-radius: 8px; padding: 4px; }
QToolButton:hover { background: %10; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: %4; border-radius: 3px; min-height: 32px; }
QScrollBar::handle:horizontal { background: %4; border-radius: 3px; min-width: 32px; }
QScrollBar::handle:hover { background: %6; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
)")
        .arg(css(pageBackground), css(navy), css(bodyText), css(inputBorder), css(brandBlue),
             css(muted), blend(brandBlue, white, 0.12), blend(scheme::onSurface, white, 0.88),
             blend(scheme::onSurface, white, 0.62))
        .arg(blend(brandBlue, white, 0.94), css(scheme::primaryContainer),
             css(scheme::onPrimaryContainer), blend(scheme::primaryContainer, brandBlue, 0.08));
}

// How lookOf puts a control before grabbing it; buttons and tool buttons use normal, hover and
// disabled, fields use normal, focus and disabled.
enum class State { normal, hover, focus, disabled };

// One control of a row, made afresh for each look.
using Make = std::function<QWidget *()>;

// An empty kind leaves the property unset, so under the reference only the plain QPushButton rule
// matches; the own sheet is set before the button is shown.
QPushButton *button(const QString &kind, const QString &own = {})
{
    auto *b = new QPushButton(u"Hand in now"_s);
    if (!kind.isEmpty())
        b->setProperty("kind", kind);
    if (!own.isEmpty())
        b->setStyleSheet(own);
    return b;
}

// For the multi-line fields, which take their text through setPlainText; QLineEdit has no such
// method and gets the specialisation below.
template <typename Field> Field *field(const QString &own = {})
{
    auto *f = new Field;
    f->setPlainText(u"Ada Lovelace"_s);
    if (!own.isEmpty())
        f->setStyleSheet(own);
    return f;
}

// Same as the primary template, but the line edit's text is given to its constructor.
template <> QLineEdit *field<QLineEdit>(const QString &own)
{
    auto *f = new QLineEdit(u"ada@example.org"_s);
    if (!own.isEmpty())
        f->setStyleSheet(own);
    return f;
}

// What the two renderings are compared on: the grabbed pixels and the size hint.
struct Look {
    QImage image;
    QSize hint;
};

// `make`'s control in a window of its own, in `state`, at a fixed size, grabbed.
Look lookOf(const Make &make, State state, QStyle *style)
{
    // The window lives on the stack, so it and the control it owns are destroyed on return. A
    // passed style stays owned by the caller and must outlive the window.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(8, 8, 8, 8);
    QWidget *control = make();
    // A null style leaves the control on the application's style, that is, the theme.
    if (style)
        control->setStyle(style);
    layout->addWidget(control);
    layout->addStretch(1);
    // A fixed window size, so the themed and the reference grabs are laid out alike.
    window.resize(320, 160);
    window.show();
    // Focus rules only match in an active window. If the window never becomes active, an empty
    // Look is returned, and its null image is what the caller reports.
    if (state == State::focus) {
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return {};
        control->setFocus(Qt::OtherFocusReason);
    }
    if (state == State::disabled)
        control->setEnabled(false);
    // Setting WA_UnderMouse and sending Enter makes :hover rules match without moving the real
    // pointer.
    if (state == State::hover) {
        control->setAttribute(Qt::WA_UnderMouse, true);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(control, &enter);
    }
    // Lets pending polish, layout and paint events run before the control is measured and grabbed.
    QCoreApplication::processEvents();
    // A width of 260 with the height from the size hint gives both grabs one size, as long as the
    // two hints agree, which the caller checks first.
    control->resize(260, control->sizeHint().height());
    // Converted to one format so that pixel() returns comparable values for both pictures.
    return {control->grab().toImage().convertToFormat(QImage::Format_ARGB32), control->sizeHint()};
}

// The number of pixels that differ between two pictures of one size.
int differingPixels(const QImage &a, const QImage &b)
{
    // Reads only the size of `a`, so the caller must have already checked that the sizes match;
    // each unequal pixel adds 1 through the bool-to-int conversion.
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    }
    return n;
}

// The colour used in controls' own rules; the last test finds it again as QColor(0xc0, 0x39, 0x2b)
// on the edit's border.
const QString red = u"#c0392b"_s;

} // namespace

// Registers both types so they can be data columns read back with QFETCH.
Q_DECLARE_METATYPE(Make)
Q_DECLARE_METATYPE(State)

class TestTheme : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Installs the theme once for every test. looksAsTheApplicationSheet relies on the application
    // style being a QProxyStyle after this call.
    void initTestCase() { Brand::apply(*qApp); }

    void looksAsTheApplicationSheet_data();
    void looksAsTheApplicationSheet();
    void pageStaysOutOfTheSheetEngine();
    void ownSheetSetLaterKeepsTheTheme();
};

void TestTheme::looksAsTheApplicationSheet_data()
{
    QTest::addColumn<Make>("make");
    QTest::addColumn<State>("state");

    // Buttons are not tested in focus.
    const QList<std::pair<const char *, State>> buttonStates{
        {"normal", State::normal}, {"hover", State::hover}, {"disabled", State::disabled}};
    // The empty kind is the plain button, tagged "plain", e.g. "button plain hover".
    for (const QString &kind :
         QStringList{u""_s, u"filled"_s, u"outlined"_s, u"tonal"_s, u"text"_s}) {
        for (const auto &[name, state] : buttonStates) {
            // The lambda captures `kind` by value, so each row builds its own kind of button when
            // run.
            QTest::addRow("button %s %s", kind.isEmpty() ? "plain" : qPrintable(kind), name)
                << Make([kind] { return button(kind); }) << state;
        }
    }
    // A button's own colour wins in every state, as over an application sheet.
    for (const auto &[name, state] : buttonStates) {
        // Under an application sheet a widget's own sheet takes precedence, so the red background
        // stays even on hover and when disabled, where the theme has rules of its own.
        QTest::addRow("filled with its own background %s", name) << Make([] {
            return button(u"filled"_s, u"QPushButton { background: %1; }"_s.arg(red));
        }) << state;
        QTest::addRow("outlined in red %s", name) << Make([] {
            return button(u"outlined"_s,
                          u"QPushButton { color: %1; border-color: %1; }"_s.arg(red));
        }) << state;
        // A shape of its own: its padding shorthand replaces the theme's padding.
        QTest::addRow("chip of its own %s", name) << Make([] {
            // With no kind, only the plain QPushButton rule of the reference applies; the chip
            // overrides its radius and padding but keeps the theme's font-weight of 600.
            return button(QString(), u"QPushButton { background: white; border: 1px solid %1; "
                                     "border-radius: 8px; padding: 7px 12px; }"
                                     "QPushButton:hover { background: #eeeeee; }"_s.arg(red));
        }) << state;
    }

    // Fields are not tested in hover.
    const QList<std::pair<const char *, State>> fieldStates{
        {"normal", State::normal}, {"focus", State::focus}, {"disabled", State::disabled}};
    for (const auto &[name, state] : fieldStates) {
        QTest::addRow("line edit %s", name) << Make([] { return field<QLineEdit>(); }) << state;
        QTest::addRow("text area %s", name)
            << Make([] { return field<QPlainTextEdit>(); }) << state;
        QTest::addRow("text edit %s", name) << Make([] { return field<QTextEdit>(); }) << state;
        QTest::addRow("drop-down %s", name) << Make([] {
            auto *box = new QComboBox;
            box->addItems({u"Primary 4"_s, u"Primary 5"_s});
            return box;
        }) << state;
        // Its own right padding stays when the theme's focus rule sets all four.
        QTest::addRow("drop-down with its own right padding %s", name) << Make([] {
            auto *box = new QComboBox;
            box->addItems({u"Primary 4"_s, u"Primary 5"_s});
            // The reference focus rule sets all four paddings to 9px 11px, but the control's own
            // padding-right of 36px wins, so only the other three sides change on focus.
            box->setStyleSheet(u"QComboBox { padding-right: 36px; }"_s);
            return box;
        }) << state;
        QTest::addRow("line edit in error %s", name) << Make([] {
            auto *edit = field<QLineEdit>(
                u"QLineEdit[error=\"true\"] { border: 1px solid %1; }"
                "QLineEdit[error=\"true\"]:focus { border: 2px solid %1; }"_s.arg(red));
            // The property is set before the edit is shown, so the first polish already sees
            // error="true" and the red rules match.
            edit->setProperty("error", true);
            return edit;
        }) << state;
        // The same rules with no error property must match nothing, so this edit must look exactly
        // like the plain line edit.
        QTest::addRow("line edit with error rules, not in error %s", name) << Make([] {
            return field<QLineEdit>(
                u"QLineEdit[error=\"true\"] { border: 1px solid %1; }"
                "QLineEdit[error=\"true\"]:focus { border: 2px solid %1; }"_s.arg(red));
        }) << state;
        // Rules for its parts and its list are not rules for the field itself.
        QTest::addRow("drop-down with its own arrow %s", name) << Make([] {
            auto *box = new QComboBox;
            box->addItems({u"Primary 4"_s, u"Primary 5"_s});
            // Only the padding-right in the QComboBox rule touches the field; the drop-down and
            // list rules must leave the theme's border, radius and colours in place.
            box->setStyleSheet(u"QComboBox { padding-right: 36px; } QComboBox::drop-down { "
                               "subcontrol-origin: padding; subcontrol-position: center right; "
                               "width: 32px; border: none; } QComboBox QAbstractItemView { "
                               "background: white; color: %1; }"_s.arg(red));
            return box;
        }) << state;
        // A red border, 2px on focus, with the radius and padding still from the theme.
        QTest::addRow("text area with a red border %s", name) << Make([] {
            return field<QPlainTextEdit>(
                u"QPlainTextEdit { border: 1px solid %1; }\n"
                "QPlainTextEdit:focus { border: 2px solid %1; }\n"_s.arg(red));
        }) << state;
        // Plain text on the page: no frame, no padding, but the theme's radius, as before.
        QTest::addRow("text edit of its own %s", name) << Make([] {
            // The focus rule repeats padding 0 because the theme's focus rule would otherwise
            // bring back 9px 11px.
            return field<QTextEdit>(
                u"QTextEdit { background: transparent; border: none; padding: 0; color: "
                "%1; } QTextEdit:focus { border: none; padding: 0; }"_s.arg(red));
        }) << state;
        // A sheet without a selector is the control's own declarations.
        QTest::addRow("line edit with bare declarations %s", name)
            << Make([] { return field<QLineEdit>(u"color: %1; padding: 2px;"_s.arg(red)); })
            << state;
    }
    // Tool buttons use the button states and show an icon of 20 by 20 pixels.
    for (const auto &[name, state] : buttonStates) {
        QTest::addRow("tool button %s", name) << Make([] {
            auto *tool = new QToolButton;
            tool->setIcon(Brand::icon(u"arrow_back"_s));
            tool->setIconSize(QSize(20, 20));
            return tool;
        }) << state;
    }
    // Range 0 to 100 with a page step of 20 and a value of 30 puts the handle away from both ends.
    QTest::addRow("scroll bar") << Make([] {
        auto *bar = new QScrollBar(Qt::Horizontal);
        bar->setRange(0, 100);
        bar->setPageStep(20);
        bar->setValue(30);
        return bar;
    }) << State::normal;
}

void TestTheme::looksAsTheApplicationSheet()
{
    QFETCH(Make, make);
    QFETCH(State, state);
    // The control under the theme alone, with no application sheet set.
    const Look themed = lookOf(make, state, nullptr);
    QVERIFY2(!themed.image.isNull(), "the window did not become active");

    // The same control under the reference sheet, drawn by the platform's style directly.
    const auto *theme = qobject_cast<const QProxyStyle *>(QApplication::style());
    QVERIFY(theme);
    // QStyleFactory::create hands ownership to the caller; the unique_ptr keeps the style alive
    // past the reference window in lookOf.
    std::unique_ptr<QStyle> platform(QStyleFactory::create(theme->baseStyle()->name()));
    QVERIFY(platform);
    // lookOf has no early test exit, so the application sheet is always cleared again and later
    // rows and tests see only the theme.
    qApp->setStyleSheet(referenceSheet());
    const Look reference = lookOf(make, state, platform.get());
    qApp->setStyleSheet(QString());

    // Size hints are compared first, since differingPixels needs pictures of one size.
    QCOMPARE(themed.hint, reference.hint);
    QCOMPARE(themed.image.size(), reference.image.size());
    const int differing = differingPixels(themed.image, reference.image);
    // On a difference, both pictures are saved under the temp directory, named after the data tag
    // with spaces as dashes, e.g. "button-filled-hover-theme.png" and
    // "button-filled-hover-reference.png".
    if (differing) {
        const QString dir = QDir::temp().filePath(u"korvid-theme"_s);
        QDir().mkpath(dir);
        const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
        themed.image.save(dir + u"/"_s + name + u"-theme.png"_s);
        reference.image.save(dir + u"/"_s + name + u"-reference.png"_s);
    }
    QVERIFY2(differing == 0, qPrintable(u"%1 pixels differ (pictures in %2)"_s.arg(differing).arg(
                                 QDir::temp().filePath(u"korvid-theme"_s))));
}

void TestTheme::pageStaysOutOfTheSheetEngine()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // The one control of the page; the theme is expected to put it under the sheet engine.
    auto *web = new QPushButton(u"Manage on the website"_s);
    web->setProperty("kind", u"outlined"_s);
    auto *panel =
        new Panel(u"Classes"_s, QString(u"Students in each class this session."_s),
                  textLabel(u"Primary 4 · Mrs Ada Obi"_s, Brand::Type::label, Brand::bodyText));
    auto *card =
        new KpiCard(u"school_outlined"_s, Tone::blue, u"320"_s, u"Students"_s, {u"+4 this term"_s});
    // A header, a grid with one card and a panel: enough plain widgets for the count checked at
    // the end.
    auto *body = new DashBody(
        QList<QWidget *>{new DashHeader(u"Good morning, Grace"_s, u"Here's how."_s, {web}),
                         new KpiGrid(QList<QWidget *>{card}), panel});
    layout->addWidget(body);
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();

    // A widget under a style sheet has QStyleSheetStyle as its style; inherits() matches it by
    // class name.
    auto underSheet = [](const QWidget *w) { return w->style()->inherits("QStyleSheetStyle"); };
    QVERIFY(underSheet(web));
    QVERIFY(!web->styleSheet().isEmpty());
    int plain = 0;
    // findChildren searches recursively, so the widgets inside the header, grid, card and panel
    // are all checked.
    for (const QWidget *w : body->findChildren<QWidget *>()) {
        // Widgets for which the theme has rules are controls and are meant to be under the sheet.
        if (!Brand::themeRules(w).isEmpty())
            continue;
        // Inside a control (a scroll bar's parts) the control's sheet holds, as it should.
        bool insideControl = false;
        // Walks up to the body; any ancestor with theme rules marks the widget as part of a
        // control.
        for (const QWidget *p = w->parentWidget(); p && p != body; p = p->parentWidget())
            insideControl = insideControl || !Brand::themeRules(p).isEmpty();
        if (insideControl)
            continue;
        // Every other widget must stay out of the sheet engine and be drawn by ThemeStyle; a
        // failure names the widget's class.
        QVERIFY2(!underSheet(w), w->metaObject()->className());
        QVERIFY2(qobject_cast<const ThemeStyle *>(w->style()), w->metaObject()->className());
        ++plain;
    }
    // More than ten plain widgets must have been checked, so the loop cannot pass without checking
    // anything.
    QVERIFY(plain > 10);
}

void TestTheme::ownSheetSetLaterKeepsTheTheme()
{
    // A control whose code sets its own rules after it is on screen keeps the theme's in front
    // (a field of a form turning red on a wrong value, and back): its sheet is then that of a
    // control made with those rules, and it is as it was once they are gone.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new QLineEdit(u"ada@example"_s);
    layout->addWidget(edit);
    window.show();
    QCoreApplication::processEvents();
    // Before any own rules, the edit's sheet already holds the theme's shape, including a
    // border-radius; the final checks compare against this sheet and this size hint.
    const QSize before = edit->sizeHint();
    const QString shape = edit->styleSheet();
    QVERIFY(shape.contains(u"border-radius"_s));
    const QString own = u"QLineEdit { border: 1px solid %1; }"_s.arg(red);

    // A control made with the own rules from the start, the reference for the edit's sheet. It is
    // declared after the window, so it is destroyed first.
    QLineEdit made(u"ada@example"_s);
    made.setStyleSheet(own);
    layout->addWidget(&made);
    QCoreApplication::processEvents();

    // Setting the sheet directly and through setOwnStyleSheet must give the same result.
    for (const bool helper : {false, true}) {
        if (helper)
            setOwnStyleSheet(edit, own);
        else
            edit->setStyleSheet(own);
        QCoreApplication::processEvents();
        // The control's own part of its sheet is exactly what was set, and the whole sheet matches
        // the one `made` was given.
        QCOMPARE(ownRules(edit->styleSheet()), own);
        QCOMPARE(edit->styleSheet(), made.styleSheet());
        QVERIFY(edit->styleSheet().contains(u"border-radius"_s));
        const QImage picture = edit->grab().toImage();
        // The middle pixel of the top row is the 1px red border.
        QCOMPARE(picture.pixelColor(picture.width() / 2, 0), QColor(0xc0, 0x39, 0x2b));

        // Clearing the own rules must give back the theme's sheet and the original size hint.
        edit->setStyleSheet(QString());
        QCoreApplication::processEvents();
        QCOMPARE(edit->styleSheet(), shape);
        QCOMPARE(edit->sizeHint(), before);
    }
}

// QTEST_MAIN creates the QApplication that widgets need, and the moc include supplies the
// meta-object code for the class declared in this file.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
