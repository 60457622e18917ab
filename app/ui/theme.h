#pragma once
// The theme of Qt's own controls: push buttons (by their "kind" property: "filled", "outlined",
// "tonal", "text"), text fields and drop-downs, tool buttons, scroll bars, tool tips and scroll
// areas.
//
// The look is given as style-sheet rules, but never as an application style sheet: with one,
// Qt runs every widget of every page through the style-sheet engine (each label, card and
// container is polished by it, and again at every level it is put into while a page is built
// from the bottom up), which costs a dashboard several milliseconds. Instead ThemeStyle, the
// application's style, gives each control of those kinds its rules as a style sheet of its own
// when it is polished; every other widget is drawn by the platform's style directly.
//
// A control may still set a style sheet of its own (a red border while in error, a button of
// another colour): the theme's rules go in front of it, so its rules win where both say
// something, as they did over the application's sheet. A sheet that a container sets for its
// descendants loses to a descendant's theme rules: set such rules on the control itself.
//
// The rules themselves are Brand::themeRules (brand.h).
//
//     button->setProperty("kind", u"filled"_s);          // polished with the filled look
//     edit->setStyleSheet(u"QLineEdit { color: red; }"_s); // the theme's rules stay in front
#include <QProxyStyle>
#include <QString>

class QApplication;
class QWidget;

namespace korvid {

class ThemeStyle : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
};

// Makes ThemeStyle the application's style (once) and removes any application style sheet.
void installTheme(QApplication &app);

// Sets `rules` as the widget's own rules, behind the theme's, in one step (a plain
// setStyleSheet() on a control is mended when it is polished, which setting a sheet does).
void setOwnStyleSheet(QWidget *widget, const QString &rules);

// The part of a style sheet that is not the theme's: what the widget's own code set.
QString ownRules(const QString &styleSheet);

} // namespace korvid
