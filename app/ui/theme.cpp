#include "ui/theme.h"

#include "brand.h"

#include <QApplication>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>

namespace korvid {

namespace {

// The theme's rules in a widget's own style sheet sit between these two lines, in front of
// what the widget's code set.
const QString themeStart = QStringLiteral("/* theme */\n");
const QString themeEnd = QStringLiteral("/* end of theme */\n");

} // namespace

QString ownRules(const QString &styleSheet)
{
    if (!styleSheet.startsWith(themeStart))
        return styleSheet;
    const qsizetype end = styleSheet.indexOf(themeEnd, themeStart.size());
    return end < 0 ? QString() : styleSheet.mid(end + themeEnd.size());
}

namespace {

// The properties that `rules` set for the widget itself in every state: those of rules whose
// selector is the widget's type, name or "*" alone (not a state, an attribute, a part or a
// descendant).
QSet<QString> propertiesOf(const QString &rules)
{
    QSet<QString> names;
    static const QRegularExpression comment(QStringLiteral("/\\*.*?\\*/"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression plainSelector(QStringLiteral("^[\\w*#.-]+$"));
    QString text = rules;
    text.remove(comment);
    qsizetype start = 0;
    for (qsizetype open = text.indexOf(u'{'); open >= 0; open = text.indexOf(u'{', start)) {
        const qsizetype close = text.indexOf(u'}', open);
        const QString selectors = text.mid(start, open - start);
        const QString block = text.mid(open + 1, close < 0 ? -1 : close - open - 1);
        start = close < 0 ? text.size() : close + 1;
        bool always = false;
        for (const QString &selector : selectors.split(u','))
            always = always || plainSelector.match(selector.trimmed()).hasMatch();
        if (!always)
            continue;
        for (const QString &declaration : block.split(u';')) {
            const qsizetype colon = declaration.indexOf(u':');
            if (colon > 0)
                names.insert(declaration.left(colon).trimmed().toLower());
        }
    }
    return names;
}

QString themeSheet(const QList<Brand::ThemeRule> &rules, const QString &own)
{
    // What the widget's own rules set in every state, the theme leaves to them in every state:
    // as under an application style sheet, where a widget's own sheet wins whatever the
    // selectors. (Its rules for a state or an attribute follow the theme's and are at least as
    // specific, so they win where they apply without this.)
    const QSet<QString> taken = propertiesOf(own);
    auto isTaken = [&taken](const QString &property) {
        if (taken.contains(property))
            return true;
        const qsizetype dash = property.indexOf(u'-');
        // "padding-left" is also set by "padding", "margin-top" by "margin".
        return dash > 0 &&
               (property.startsWith(QLatin1String("padding")) ||
                property.startsWith(QLatin1String("margin"))) &&
               taken.contains(property.left(dash));
    };
    QString sheet = themeStart;
    for (const Brand::ThemeRule &rule : rules) {
        QString declarations;
        for (const auto &[property, value] : rule.declarations) {
            if (!isTaken(property))
                declarations += property + QStringLiteral(": ") + value + QStringLiteral("; ");
        }
        if (!declarations.isEmpty())
            sheet += rule.selector + QStringLiteral(" { ") + declarations + QStringLiteral("}\n");
    }
    return sheet + themeEnd;
}

// The sheet `widget` should have with `own` as its own rules: the theme's rules for it in front
// of them, or them alone when the theme has none for it.
QString themedSheet(const QWidget *widget, QString own)
{
    const QList<Brand::ThemeRule> rules = Brand::themeRules(widget);
    if (rules.isEmpty())
        return own;
    if (!own.trimmed().isEmpty() && !own.contains(u'{'))
        own = QStringLiteral("* { ") + own + QStringLiteral(" }\n"); // as Qt reads such a sheet
    return themeSheet(rules, own) + own;
}

} // namespace

ThemeStyle::ThemeStyle()
    : QProxyStyle(nullptr)
{
}

void setOwnStyleSheet(QWidget *widget, const QString &rules)
{
    const QString wanted = themedSheet(widget, rules);
    if (widget->styleSheet() != wanted)
        widget->setStyleSheet(wanted);
}

void ThemeStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *area = qobject_cast<QScrollArea *>(widget)) {
        // A scroll area is a window onto the page: no frame, no background of its own. (Not
        // by a style sheet: that would run the whole page inside through the sheet engine.)
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        return;
    }
    const QString current = widget->styleSheet();
    const QString wanted = themedSheet(widget, ownRules(current));
    // Setting the sheet polishes the widget again, through this function: then it is the same.
    if (current != wanted)
        widget->setStyleSheet(wanted);
}

void installTheme(QApplication &app)
{
    if (!app.styleSheet().isEmpty())
        app.setStyleSheet(QString());
    if (!qobject_cast<ThemeStyle *>(QApplication::style()))
        QApplication::setStyle(new ThemeStyle);
}

} // namespace korvid
