/*
 * Finds layout faults in a shown widget tree: text that does not fit its label, button or field
 * hint, widgets outside their parent or wider than a scroll view, and overlapping siblings in one
 * layout. layoutProblems() checks the root's laid-out children, then walk() recurses over shown,
 * non-window children. For each it runs checkPlace and one text check chosen by type, then the
 * sibling check and recursion unless the widget is one of Qt's composite ones. Each fit test
 * allows kSlack pixels. Messages name a widget by object name or class with up to two named
 * ancestors. settleLayout() flushes pending layout requests so geometry is current.
 */
#include "layout_check.h"

#include "ui/focus.h"
#include "ui/layouts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace korvid::test {

namespace {

constexpr int kSlack = 1; // rounding of fractional text advances

QString shortText(const QString &text)
{
    QString one = text;
    one.replace(u'\n', u"⏎"_s);
    // Line breaks are shown as ⏎; a 70-character text becomes its first 57 characters plus an
    // ellipsis.
    return one.size() > 60 ? one.left(57) + u"…"_s : one;
}

QString widgetName(const QWidget *w, const QWidget *root)
{
    QStringList parts;
    parts << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                        : w->objectName());
    int named = 0;
    // Up to two ancestors below the root, skipping unnamed ones and Qt's internal "qt_" names, are
    // prepended: "panel > form > QLineEdit".
    for (const QWidget *p = w->parentWidget(); p && p != root && named < 2; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && !p->objectName().startsWith(u"qt_"_s)) {
            parts.prepend(p->objectName());
            ++named;
        }
    }
    return parts.join(u" > "_s);
}

// Qt's own composite widgets: their parts are not the screen's layout.
bool opaqueInside(const QWidget *w)
{
    // The children of these widgets are skipped by walk(), since Qt places them itself.
    return qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w) ||
           qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

bool inLayout(const QLayout *layout, const QWidget *w)
{
    for (int n = 0; n < layout->count(); ++n) {
        QLayoutItem *item = layout->itemAt(n);
        if (item->widget() == w)
            return true;
        // Nested layouts are searched too, so a widget in a row inside a column still counts as
        // laid out.
        if (item->layout() && inLayout(item->layout(), w))
            return true;
    }
    return false;
}

int widestLine(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    // The width of the longest line, as a label without word wrap draws each line whole.
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

int widestWord(const QFontMetrics &fm, const QString &text)
{
    static const QRegularExpression space(u"\\s+"_s);
    int widest = 0;
    // The widest single word: wrapping breaks only between words, so a wider word cannot fit.
    for (const QString &word : text.split(space, Qt::SkipEmptyParts))
        widest = std::max(widest, fm.horizontalAdvance(word));
    return widest;
}

void checkLabel(const QLabel *label, const QString &name, QStringList &out)
{
    const QString text = label->text();
    // Rich text is skipped, since measuring it as plain text would count its markup.
    if (text.isEmpty() || label->textFormat() == Qt::RichText)
        return;
    const QFontMetrics fm(label->font());
    // The contents rectangle excludes the frame; the label's margin is taken off each side as
    // well.
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const auto *figure = qobject_cast<const FitLabel *>(label);
    if (!label->wordWrap()) {
        // A FitLabel that reports it is eliding already shortens its text, so it is exempt from
        // the width test.
        if (!(figure && figure->isElided()) && widestLine(fm, text) > room.width() + kSlack)
            out << u"%1: text cut (%2 px wide, room for %3): \"%4\""_s.arg(name)
                       .arg(widestLine(fm, text))
                       .arg(room.width())
                       .arg(shortText(text));
        const int lines = int(text.count(u'\n')) + 1;
        // n lines need n line spacings less the leading below the last: 3 lines at spacing 17 and
        // leading 1 need 50 px.
        const int high = lines * fm.lineSpacing() - fm.leading();
        if (high > room.height() + kSlack)
            out << u"%1: %2 lines in a label %3 px high: \"%4\""_s.arg(name)
                       .arg(lines)
                       .arg(room.height())
                       .arg(shortText(text));
        return;
    }
    const auto *breaking = qobject_cast<const WrapLabel *>(label);
    // A WrapLabel that breaks long words is exempt from the widest-word test.
    if (!(breaking && breaking->breaksLongWords()) && widestWord(fm, text) > room.width() + kSlack)
        out << u"%1: a word wider than the label (%2 px, room for %3): \"%4\""_s.arg(name)
                   .arg(widestWord(fm, text))
                   .arg(room.width())
                   .arg(shortText(text));
    // heightForWidth at the current width is the height the wrapped text needs.
    const int need = label->heightForWidth(label->width());
    if (need > label->height() + kSlack)
        out << u"%1: wrapped text needs %2 px, has %3: \"%4\""_s.arg(name)
                   .arg(need)
                   .arg(label->height())
                   .arg(shortText(text));
}

void checkElided(const ElidedLabel *label, const QString &name, QStringList &out)
{
    if (label->text().isEmpty())
        return;
    const int need = label->heightForWidth(label->width());
    if (need > label->height() + kSlack)
        out << u"%1: its lines need %2 px, has %3: \"%4\""_s.arg(name)
                   .arg(need)
                   .arg(label->height())
                   .arg(shortText(label->text()));
}

void checkButton(const QAbstractButton *button, const QString &name, QStringList &out)
{
    QString text = button->text();
    // Mnemonic markers are removed so they are not measured as text.
    text.remove(u'&');
    if (text.isEmpty())
        return;
    const QFontMetrics fm(button->font());
    int need = widestLine(fm, text);
    if (!button->icon().isNull())
        need += button->iconSize().width() + 4;
    const auto *tool = qobject_cast<const QToolButton *>(button);
    // Icon-only tool buttons show no text, so there is nothing to cut.
    if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    if (need > button->width() + kSlack)
        out << u"%1: button text cut (%2 px, room for %3): \"%4\""_s.arg(name)
                   .arg(need)
                   .arg(button->width())
                   .arg(shortText(text));
}

void checkLineEdit(const QLineEdit *edit, const QString &name, QStringList &out)
{
    const QString hint = edit->placeholderText();
    // Checked only while the field is empty, when the hint is what shows.
    if (!edit->text().isEmpty() || hint.isEmpty())
        return;
    // What Qt gives the text: the style's contents rectangle (border and padding), less the
    // text margins, two pixels each side, and the room of the field's own buttons (the clear
    // button keeps its room while it is faded out).
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    // The option mirrors QLineEdit's own frame, so the style returns the same contents rectangle
    // the field draws in.
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // With contents 200 px wide and no text margins, 196 px remain; a visible 16 px clear button
    // leaves 176.
    int room = contents.width() - margins.left() - margins.right() - 2 * 2;
    for (const QObject *child : edit->children()) {
        const auto *side = qobject_cast<const QToolButton *>(child);
        // Side buttons count whenever their action is visible, even while faded out.
        if (side && side->defaultAction() && side->defaultAction()->isVisible())
            room -= side->width() + 4;
    }
    const int need = QFontMetrics(edit->font()).horizontalAdvance(hint);
    if (need > room + kSlack)
        out << u"%1: hint cut (%2 px, room for %3): \"%4\""_s.arg(name).arg(need).arg(room).arg(
            shortText(hint));
}

// The innermost widgets of a page that ask for more than `room`: what makes it too wide.
QString widestParts(const QWidget *page, int room)
{
    QStringList parts;
    const QList<QWidget *> all = page->findChildren<QWidget *>();
    for (const QWidget *w : all) {
        // Only shown widgets that themselves ask for more than the room.
        if (w->isHidden() || w->isWindow() || w->minimumSizeHint().width() <= room ||
            !w->isVisibleTo(page))
            continue;
        bool inner = true;
        // A widget is innermost when none of its shown direct children also asks for more; at most
        // three are listed.
        for (const QWidget *c : w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            if (!c->isHidden() && c->minimumSizeHint().width() > room)
                inner = false;
        }
        if (!inner)
            continue;
        const auto *label = qobject_cast<const QLabel *>(w);
        parts << u"%1 asks for %2 px%3"_s.arg(widgetName(w, page))
                     .arg(w->minimumSizeHint().width())
                     .arg(label ? u" \"%1\""_s.arg(shortText(label->text())) : QString());
        if (parts.size() == 3)
            break;
    }
    // When no single part is too wide, the layout's spacing and margins are to blame.
    return parts.isEmpty() ? u"the layout's own minimum"_s : parts.join(u"; "_s);
}

const QScrollArea *scrollAreaOfViewport(const QWidget *w)
{
    const QWidget *p = w ? w->parentWidget() : nullptr;
    const auto *area = p ? qobject_cast<const QScrollArea *>(p) : nullptr;
    // The widget must be the viewport of its parent QScrollArea, not some other child of it.
    return area && area->viewport() == w ? area : nullptr;
}

void checkPlace(const QWidget *w, const QString &name, QStringList &out)
{
    const QWidget *parent = w->parentWidget();
    if (!parent || w->isWindow())
        return;
    const QRect g = w->geometry();
    // The page inside a scroll view may be taller than the view, so only sideways overflow is
    // reported.
    if (scrollAreaOfViewport(parent)) {
        if (g.left() < -kSlack || g.right() > parent->width() - 1 + kSlack)
            out << u"%1: page %2 px wide in a view of %3 (overflows sideways; %4)"_s.arg(name)
                       .arg(g.width())
                       .arg(parent->width())
                       .arg(widestParts(w, parent->width()));
        return;
    }
    // Children of other scroll areas are placed by the area itself.
    if (qobject_cast<const QAbstractScrollArea *>(parent))
        return; // the viewport and the scroll bars
    // For a 100×50 parent the allowed rectangle is (-1,-1) 102×52.
    const QRect room = parent->rect().adjusted(-kSlack, -kSlack, kSlack, kSlack);
    if (!room.contains(g))
        out << u"%1: outside its parent (%2,%3 %4×%5 in %6×%7)"_s.arg(name)
                   .arg(g.x())
                   .arg(g.y())
                   .arg(g.width())
                   .arg(g.height())
                   .arg(parent->width())
                   .arg(parent->height());
}

void checkSiblings(const QWidget *parent, const QWidget *root, QStringList &out)
{
    const QLayout *layout = parent->layout();
    if (!layout)
        return;
    QList<const QWidget *> laid;
    for (const QObject *child : parent->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        // Only shown, non-empty widgets managed by this layout, nested layouts included; overlays
        // placed by hand are left out.
        if (w && !w->isWindow() && !w->isHidden() && w->width() > 0 && w->height() > 0 &&
            inLayout(layout, w))
            laid << w;
    }
    for (int a = 0; a < laid.size(); ++a) {
        for (int b = a + 1; b < laid.size(); ++b) {
            const QRect both = laid[a]->geometry().intersected(laid[b]->geometry());
            // The overlap must exceed 1 px both ways: 2×10 is reported, 1×10 is not.
            if (both.width() > kSlack && both.height() > kSlack)
                out << u"%1 and %2 overlap by %3×%4 px"_s
                           .arg(widgetName(laid[a], root), widgetName(laid[b], root))
                           .arg(both.width())
                           .arg(both.height());
        }
    }
}

void walk(const QWidget *w, const QWidget *root, QStringList &out)
{
    for (const QObject *child : w->children()) {
        const auto *c = qobject_cast<const QWidget *>(child);
        if (!c || c->isWindow() || c->isHidden())
            continue;
        const QString name = widgetName(c, root);
        checkPlace(c, name, out);
        // Exactly one text check per widget; PaintedButton is matched before QAbstractButton so
        // that it skips the button check.
        if (const auto *label = qobject_cast<const QLabel *>(c))
            checkLabel(label, name, out);
        else if (const auto *elided = qobject_cast<const ElidedLabel *>(c))
            checkElided(elided, name, out);
        else if (qobject_cast<const PaintedButton *>(c))
            ; // paints its own text, elided where it must be
        else if (const auto *button = qobject_cast<const QAbstractButton *>(c))
            checkButton(button, name, out);
        else if (const auto *edit = qobject_cast<const QLineEdit *>(c))
            checkLineEdit(edit, name, out);
        if (!opaqueInside(c)) {
            checkSiblings(c, root, out);
            walk(c, root, out);
        }
    }
}

} // namespace

QStringList layoutProblems(QWidget *root)
{
    QStringList out;
    checkSiblings(root, root, out);
    walk(root, root, out);
    // Identical messages, such as two unnamed widgets of one class under the same named parents,
    // collapse into one.
    out.removeDuplicates();
    return out;
}

void settleLayout(QWidget *root)
{
    // Laying out one level can post requests for the layouts below it, so a single round may leave
    // sizes stale; four rounds bound the loop.
    for (int round = 0; round < 4; ++round) {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
    Q_UNUSED(root);
}

} // namespace korvid::test
