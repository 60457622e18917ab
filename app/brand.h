#pragma once
// The one place for the product's look: colours by meaning, type roles, recurring sizes, and
// the application-wide style (palette, fonts, theme). Widgets ask Brand and never repeat
// a hex value or a pixel size that already has a name here.
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QPalette>
#include <QString>
#include <utility>

class QApplication;
class QWidget;

namespace korvid {

namespace Brand {

// ---- colours by meaning ----------------------------------------------------------------
inline constexpr QRgb brandBlue = 0xFF1D47B0; // seed and primary; links, unread marks, focus
inline constexpr QRgb plum = 0xFF6B3B86;      // secondary; child-profile banner
inline constexpr QRgb error = 0xFFB42318;
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb pageBackground = 0xFFF6F7FB;
inline constexpr QRgb bodyText = 0xFF232838;
inline constexpr QRgb navy = 0xFF141B4D;     // display and heading text, titles
inline constexpr QRgb muted = 0xFF5A6075;    // secondary text
inline constexpr QRgb brandRed = 0xFFE3121B; // active navigation, console label, sign-out
inline constexpr QRgb cardBorder = 0xFFE6E9F2;
inline constexpr QRgb divider = 0xFFE9EBF3;
inline constexpr QRgb inputBorder = 0xFFDCE0EC; // text input at rest, outlined button
inline constexpr QRgb white = 0xFFFFFFFF;

inline QColor color(QRgb rgb)
{
    return QColor::fromRgba(rgb);
}
// "#rrggbb" (or "#aarrggbb" when not opaque) for style sheets.
QString css(QRgb rgb);

// ---- type ------------------------------------------------------------------------------
inline const QString fontFamily = QStringLiteral("Inter");
inline const QString displayFamily = QStringLiteral("Plus Jakarta Sans");

// Type roles: every text of the product is set in one of these. Screens and widgets ask for a
// role (Brand::font(Brand::Type::listTitle), textLabel(text, Brand::Type::body, colour)) and
// never pass a raw size or weight. A role fixes the family (body "Inter" or display "Jakarta"),
// the size in logical pixels, the CSS-like weight and the letter spacing; the colour is the
// caller's, by meaning.
enum class Family { body, display };

struct TypeStyle {
    Family family;
    qreal size;
    int weight;
    qreal letterSpacing = 0;
};

enum class Type {
    // Display family.
    headline,    // 30, 700: the sign-in frame's brand panel
    dashTitle,   // 28, 800, -0.6: the greeting of a dashboard
    authTitle,   // 28, 700: the title of the sign-in and registration screens
    pageTitle,   // 26, 800: PageTitle
    figure,      // 26, 800: the value of a key-figure card
    figureSmall, // 24, 800: the total in the middle of a donut
    dialogTitle, // 22, 700: the heading of a dialog, and of the code screen
    appBarTitle, // 18, 700: the app bar of a page opened on top
    panelTitle,  // 13.5, 800, +0.6: a dashboard panel's title (shown in capitals)
    // Body family.
    mark,           // 20, 800: a mark shown large ("Mark: 18/20")
    prompt,         // 18, 600: the question being answered in a timed test
    examClock,      // 17, 700: the time left of a timed test (figures of equal width)
    code,           // 24, 600: the digits of a verification code
    sectionTitle,   // 16.5, 700: Section
    formHeading,    // 16, 700: a heading between the groups of a form
    cardTitle,      // 15, 600: the title of a choice card or a brand-panel point
    listTitle,      // 14.5, 600: the title of a list row
    listTitlePlain, // 14.5, 400: the title of a list row without emphasis (a read alert)
    heading,        // 14.5, 700: a heading inside a section ("Teacher feedback")
    lead,           // 14.5, 400: the line under a form's title
    body,           // 14, 400: running text, page subtitles, messages
    bodyMedium,     // 14, 500: a form's error messages
    bodyStrong,     // 14, 600: emphasised body text, a score beside a row, buttons
    bodyBold,       // 14, 700: the selected sidebar entry
    listSubtitle,   // 13, 400: the subtitle of a list row, notes under a form
    action,         // 13, 600: a flat text action in a panel header
    chip,           // 13, 700: a range chip
    label,          // 13.5, 500: labels of key figures, meters, file chips and banners
    labelStrong,    // 13.5, 700: the figure of a meter or a legend row
    small,          // 13.5, 400: an empty note, a legend row, a brand-panel point's text
    caption,        // 12.5, 400: secondary lines (refresh time, panel subtitle, help lines)
    fieldLabel,     // 12.5, 500: the label of a text field; error lines of a form
    pill,           // 12.5, 600: Pill, and a form field's caption
    captionBold,    // 12.5, 700: the account chip, a change chip
    consoleLabel,   // 12.5, 800, +0.8: the console label of the top bar
    note,           // 12, 400: notes under a key figure, footers, short error lines
    chartTooltip,   // 12, 600: the tooltip of a bar chart
    groupTitle,     // 11.5, 700, +0.9: a sidebar group title (shown in capitals)
    badge,          // 11, 700: the number on a badge
    chart,          // 11, 500: axis and bar labels of a chart
    overline,       // 10.5, 600, +0.5: the caption under a donut's total (in capitals)
};

TypeStyle typeStyle(Type role);
// The font of a role.
QFont font(Type role);

// A font of the body family ("Inter") or the display family ("Jakarta") at a size in logical
// pixels and a CSS-like weight. For the theme and for painting a size that follows the widget
// (a logo letter as tall as its box); everything else uses a role.
QFont font(qreal pixelSize, int weight = 400);
QFont displayFont(qreal pixelSize, int weight = 700);

// ---- recurring sizes -------------------------------------------------------------------
inline constexpr int cardRadius = 14;
inline constexpr int inputRadius = 10;
inline constexpr int buttonRadius = 10;
inline constexpr int tooltipRadius = 8;
inline constexpr qreal tooltipTextSize = 12.5;
inline constexpr qreal bodySize = 14; // the application's default font (the body role)
inline constexpr int themeAnimationMs = 200;

// ---- icons -----------------------------------------------------------------------------
// A Material icon by name (":/assets/icons/<name>.svg"), tinted with `tint`, drawn from the
// SVG at the size and pixel ratio it is shown at (never a bitmap scaled). An unknown name gives
// an empty icon. iconPixmap draws it at `logicalSize` for `devicePixelRatio` (cached).
QIcon icon(const QString &name, QRgb tint = navy);
QPixmap iconPixmap(const QString &name, int logicalSize, QRgb tint, qreal devicePixelRatio);

// Registers the fonts and applies palette, default font, theme and the keyboard focus
// ring (ui/focus.h) to the application. Safe to call more than once. The same as
// applyBase followed by applyText.
void apply(QApplication &app);

// The application palette: light, built from the brand's colours alone.
QPalette palette();

// The two halves of apply, for a start that paints its first frame (a page without text) before
// the rest: applyBase sets the palette, the focus ring and the accessible descriptions;
// applyText registers the fonts and sets the default font and the theme (ui/theme.h).
void applyBase(QApplication &app);
void applyText(QApplication &app);

// The style-sheet rules of the theme for one of Qt's own controls as it is now (its class and
// its "kind" property); empty for a widget the theme leaves to the platform's style. ThemeStyle
// (ui/theme.h) gives them to each control when it is polished.
struct ThemeRule {
    QString selector;
    QList<std::pair<QString, QString>> declarations; // property, value
};
QList<ThemeRule> themeRules(const QWidget *widget);

// ---- page blocks -----------------------------------------------------------------------
// Status pill tones (background, foreground), in PillTone order.
inline constexpr QRgb pillGoodBg = 0xFFE6F4EE;
inline constexpr QRgb pillGoodFg = 0xFF126245;
inline constexpr QRgb pillWarnBg = 0xFFFEF0E7;
inline constexpr QRgb pillWarnFg = 0xFFB9400A;
inline constexpr QRgb pillBadBg = 0xFFFDEBEC;
inline constexpr QRgb pillBadFg = 0xFFB42318;
inline constexpr QRgb pillInfoBg = 0xFFE8EDFB;
inline constexpr QRgb pillInfoFg = 0xFF1D47B0;
inline constexpr QRgb pillNeutralBg = 0xFFF4F5FA;
inline constexpr QRgb pillNeutralFg = 0xFF5A6075;
inline constexpr QRgb rowDivider = 0xFFDCE0EC; // between the rows of a section card
// The sign-in frame's brand panel: diagonal gradient, top left to bottom right.
inline constexpr QRgb brandPanelStart = 0xFF141B4D;
inline constexpr QRgb brandPanelMiddle = 0xFF222A63;
inline constexpr QRgb brandPanelEnd = 0xFF3A2A6E;
inline constexpr QRgb brandPanelText = 0xFFC3CAEB; // light grey-blue lines on the panel
inline constexpr QRgb brandPanelFooter = 0xFF8E96C2;
inline constexpr QRgb brandPanelPointBox = 0x1AFFFFFF; // white at 10 %: the square of a point
inline constexpr int pageMarginLeft = 28;
inline constexpr int pageMarginTop = 24;
inline constexpr int pageMarginRight = 28;
inline constexpr int pageMarginBottom = 40;

// ---- list rows and chips ----
inline constexpr QRgb rowHover = pageBackground; // a clickable row under the mouse
inline constexpr QRgb rowPressed = 0xFFEEF1F8;   // a clickable row held down
inline constexpr QRgb chipHover = 0xFFF1F3F9;    // a chip under the mouse
inline constexpr QRgb chipPressed = cardBorder;  // a chip held down
inline constexpr QRgb focusRing = brandBlue;     // the keyboard focus ring of painted controls
inline constexpr QRgb cardHover = 0xFFF7F9FE;    // a clickable card under the mouse
// ---- end list rows and chips ----

// ---- dashboard ----
// Tone pairs of the dashboard's key-figure badges and avatars: background, then foreground.
struct TonePair {
    QRgb background;
    QRgb foreground;
};
inline constexpr TonePair toneBlue{0xFFE8EDFB, 0xFF1D47B0};
inline constexpr TonePair toneViolet{0xFFF2EBF7, 0xFF6B3B86};
inline constexpr TonePair toneSky{0xFFE3F2FA, 0xFF0E7FB8};
inline constexpr TonePair toneGreen{0xFFE6F4EE, 0xFF126245};
inline constexpr TonePair toneAmber{0xFFFFF4DF, 0xFFA15C07};
inline constexpr TonePair toneOrange{0xFFFEF0E7, 0xFFB9400A};
inline constexpr TonePair toneRed{0xFFFDEBEC, 0xFFB42318};
inline constexpr TonePair toneSlate{0xFFE9EAF3, 0xFF141B4D}; // a figure without its own tone
inline constexpr QRgb faintText = 0xFF8A90A6;   // chart axis and bar labels, key-figure notes
inline constexpr QRgb meterTrack = 0xFFEDEFF6;  // unfilled part of a meter
inline constexpr QRgb emptyIcon = 0xFFB4B9CC;   // icon of an empty panel
inline constexpr QRgb chipBorder = inputBorder; // unselected range chip
inline constexpr QRgb chartTooltip = navy;      // bar chart tooltip box
inline constexpr QRgb donutEmpty = divider;     // ring of a donut without data
// ---- end dashboard ----

// ---- administration ----
// Decisions on a registration and the actions on an account, by their colour.
inline constexpr QRgb decisionApprove = toneGreen.foreground;
inline constexpr QRgb decisionAskInfo = toneAmber.foreground;
inline constexpr QRgb decisionRefuse = error; // reject, suspend
inline constexpr QRgb decisionReactivate = brandBlue;
inline constexpr QRgb decisionOther = navy;               // a decision this program does not know
inline constexpr QRgb reasonBox = pillNeutralBg;          // the last decision's reason
inline constexpr QRgb suspendedCard = toneRed.background; // "Suspended: …" on an account
inline constexpr QRgb signupBars = brandBlue;
inline constexpr QRgb featureMeter = brandBlue;
inline constexpr QRgb featureMeterMoney = toneGreen.foreground;
inline constexpr QRgb filterChipSelected = pillInfoBg; // the selected status tab
// The accounts-by-type ring: the i-th slice takes colour i mod 8.
inline constexpr QRgb mixPalette[] = {brandBlue,
                                      brandRed,
                                      plum,
                                      toneSky.foreground,
                                      toneGreen.foreground,
                                      toneAmber.foreground,
                                      navy,
                                      toneOrange.foreground};
// ---- end administration ----

// ---- dialogs ----
inline constexpr QRgb barrier = 0x8A000000;          // dimmed barrier behind a modal dialog
inline constexpr QRgb noticeBackground = 0xFF2F3036; // bottom notice (inverse surface)
inline constexpr QRgb noticeText = 0xFFF1F0F7;
inline constexpr int dialogRadius = 28;
inline constexpr int dialogPadding = 24;  // around the card's content, and above its buttons
inline constexpr int dialogTitleGap = 16; // between the heading and the body
inline constexpr int dialogButtonGap = 8; // between the buttons of the row
inline constexpr int fieldLabelGap = 6;   // between a field's label and the field
inline constexpr int noticeRadius = 6;
inline constexpr int noticePaddingX = 16;
inline constexpr int noticePaddingY = 14;
inline constexpr int noticeMinHeight = 48;
inline constexpr int noticeMargin = 16; // from the window's bottom and sides
// ---- end dialogs ----

// ---- tests and exams ----
inline constexpr QRgb clockText = navy;              // the time left at rest
inline constexpr QRgb clockShort = error;            // the time left under two minutes
inline constexpr QRgb questionCurrent = brandBlue;   // the number of the question shown
inline constexpr QRgb questionAnswered = 0xFFE8EDFB; // the number of an answered question
inline constexpr QRgb questionOpen = white;          // the number of a question not answered
inline constexpr QRgb success = pillGoodFg;          // "Saved", "Hand in", a released score
inline constexpr QRgb optionRight = pillGoodFg;      // a right option in the marked answers
inline constexpr QRgb optionWrong = error;           // a chosen option that is not right
inline constexpr QRgb optionOther = inputBorder;     // any other option
// ---- end tests and exams ----

// ---- shell ----
inline constexpr QRgb navText = 0xFF3B4158;           // icon and label of an unselected entry
inline constexpr QRgb navSelectedFill = 0xFFFFF1F1;   // selected entry (icon and label: brandRed)
inline constexpr QRgb navSelectedBorder = 0xFFF7B4B7; // 1.4-pixel border of the selected entry
inline constexpr QRgb navHover = 0xFFF4F5FA;          // an unselected entry under the mouse
inline constexpr QRgb navGroupTitle = faintText;      // group titles of the wide sidebar
inline constexpr QRgb accountChipFill = pillGoodBg;   // the account chip of the top bar
inline constexpr QRgb accountChipBorder = 0xFFB6E0CB;
inline constexpr QRgb accountChipText = pillGoodFg;
inline constexpr QRgb badgeFill = error; // number badge on a navigation icon or the bell
inline constexpr QRgb badgeText = white;
inline constexpr QRgb iconButtonHover = 0xFFEEF1F8; // round hover of the top bar's buttons
inline constexpr QRgb onDarkHover = 0x24FFFFFF;     // a button on the plum banner under the mouse
inline constexpr QRgb onDarkDisabled = 0x99FFFFFF;  // a disabled button's text on the banner
// ---- end shell ----

} // namespace Brand

} // namespace korvid
