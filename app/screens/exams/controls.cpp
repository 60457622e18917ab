/*
 * Provides the painted controls of the timed exam screen and the accessibility interfaces that
 * describe them. ClockFace lays out its text in cells, and every digit cell is as wide as the
 * widest digit, so the figures keep their places from tick to tick. NumberButton maps its Look to
 * a fill, a "look" property and a spoken description, all updated together in setLook. ChoiceRow
 * paints its own indicator beside a label that ignores the mouse. AnswerEditor wraps either a
 * one-line field or an essay area, keeps its counter in step with the text, and trims essay input
 * that goes past the limit.
 */
#include "screens/exams/controls.h"

#include "screens/exams.h"
#include "ui/icon_view.h"
#include "ui/layouts.h"
#include "ui/text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvid::exams {

using namespace Qt::StringLiterals;

namespace {

constexpr int labelGap = 6;
constexpr int counterGap = 4;
constexpr int essayLimit = TakeExamPage::essayLimit;
constexpr int shortLimit = TakeExamPage::shortLimit;
constexpr int essayMinLines = TakeExamPage::essayMinLines;
constexpr int essayMaxLines = TakeExamPage::essayMaxLines;
// Pen width of the focus ring; paintFocusRing insets the path by half of it so the whole stroke
// stays inside the control.
constexpr qreal focusRingWidth = 2;
constexpr qreal rowRadius = 8;

// What assistive technology reads from the clock: a text whose name carries the time left
// ("Time left: 12:34", kept in step with every change), its value the time alone, and its
// description the warning that goes with the red colour.
class ClockAccessible : public QAccessibleWidget {
public:
    explicit ClockAccessible(ClockFace *clock)
        : QAccessibleWidget(clock, QAccessible::StaticText)
    {
    }

    // Only the Value role is overridden; the name and description come from the widget's
    // accessible name and description, which setTime keeps current.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<ClockFace *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// A choice row as what it stands for: a check box or a radio button, checkable, checked while
// its option is chosen, and toggled (or pressed) by the assistive technology's action.
class ChoiceAccessible : public QAccessibleWidget {
public:
    explicit ChoiceAccessible(ChoiceRow *row)
        : QAccessibleWidget(row, row->kind() == ChoiceRow::Kind::box ? QAccessible::CheckBox
                                                                     : QAccessible::RadioButton)
    {
    }

    // The checked flag is read from the row on every query, so it also follows a radio row that
    // was unchecked by one of its auto-exclusive siblings.
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isChecked();
        return state;
    }
    QStringList actionNames() const override
    {
        // A disabled row offers no actions, and doAction checks the enabled state again in case it
        // changed since the names were read.
        return row()->isEnabled() ? QStringList{toggleAction(), pressAction()} : QStringList{};
    }
    void doAction(const QString &actionName) override
    {
        // Both actions go through click(), so the row emits the same signals as it does for a
        // mouse click.
        if ((actionName == toggleAction() || actionName == pressAction()) && row()->isEnabled())
            row()->click();
    }

private:
    ChoiceRow *row() const { return static_cast<ChoiceRow *>(widget()); }
};

// Factory given to Qt: it matches the exact meta-object class name and returns nullptr for every
// other object, so those fall back to Qt's other factories and its default interfaces.
QAccessibleInterface *examAccessible(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == "korvid::exams::ClockFace"_L1)
        return new ClockAccessible(static_cast<ClockFace *>(object));
    if (className == "korvid::exams::ChoiceRow"_L1)
        return new ChoiceAccessible(static_cast<ChoiceRow *>(object));
    return nullptr;
}

void installAccessible()
{
    // A function-local static is initialised once, so the factory is installed only on the first
    // call, however many clocks and rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(examAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// The keyboard focus ring of a painted control, just inside its edge.
void paintFocusRing(QPainter &p, const QRectF &r, qreal radius)
{
    p.setPen(QPen(Brand::color(Brand::focusRing), focusRingWidth));
    p.setBrush(Qt::NoBrush);
    // Example: with a 2 px pen the inset is 1, so the stroke covers the outer 2 px of the
    // rectangle and nothing outside it.
    const qreal inset = focusRingWidth / 2;
    p.drawRoundedRect(r.adjusted(inset, inset, -inset, -inset), radius, radius);
}

} // namespace

// ---- ClockFace ---------------------------------------------------------------------------

ClockFace::ClockFace(QWidget *parent)
    : QWidget(parent)
{
    // Installed before the accessibility system first asks about this widget, so the
    // ClockAccessible interface is the one it gets.
    installAccessible();
    setFont(Brand::font(Brand::Type::examClock));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ClockFace::setTime(const QString &text, QRgb color)
{
    // A tick that produces the same text and colour sends no accessibility events and triggers no
    // repaint.
    if (text == m_text && color == m_color)
        return;
    // The width depends on which characters there are, so only a change in length asks the layout
    // for a new size, for example from "9:59" (4 characters) to "10:00" (5).
    const bool wider = text.size() != m_text.size();
    m_text = text;
    m_color = color;
    // Assistive technology hears of every change through these (each sends its own event).
    setAccessibleName(u"Time left: "_s + text);
    // The description is set only for the short-time colour; for any other colour the empty string
    // clears it.
    setAccessibleDescription(color == Brand::clockShort ? u"Less than two minutes left"_s
                                                        : QString());
    if (wider)
        updateGeometry();
    update();
}

// The widest advance among '0' to '9'; every digit cell in cellStarts gets this width, so a narrow
// '1' takes the same space as a wide '8'.
qreal ClockFace::figureWidth() const
{
    const QFontMetricsF fm(font());
    qreal widest = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit)
        widest = std::max(widest, fm.horizontalAdvance(QChar(digit)));
    return widest;
}

// Returns one entry per character plus a final end entry. Example: "1:05" with a figure width of
// 10 and a colon advance of 4 gives 0, 10, 14, 24, 34. paintEvent uses each pair of neighbouring
// entries as one cell.
QList<qreal> ClockFace::cellStarts() const
{
    const QFontMetricsF fm(font());
    const qreal figure = figureWidth();
    QList<qreal> starts;
    qreal x = 0;
    for (const QChar c : m_text) {
        starts.append(x);
        x += c.isDigit() ? figure : fm.horizontalAdvance(c);
    }
    starts.append(x);
    return starts;
}

qreal ClockFace::textWidth() const
{
    // The list always holds at least the final entry (0 for empty text), so constLast is never
    // called on an empty list.
    return cellStarts().constLast();
}

QSize ClockFace::sizeHint() const
{
    const QFontMetricsF fm(font());
    // Width is the icon, the gap and the text rounded up; height is the larger of the icon and the
    // font height.
    return {iconSize + iconGap + int(std::ceil(textWidth())),
            std::max(iconSize, int(std::ceil(fm.height())))};
}

void ClockFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal top = (height() - iconSize) / 2.0;
    p.drawPixmap(QPointF(0, top),
                 Brand::iconPixmap(u"timer"_s, iconSize, m_color, detail::paintRatio(p)));
    p.setPen(Brand::color(m_color));
    p.setFont(font());
    const QFontMetricsF fm(font());
    const QList<qreal> starts = cellStarts();
    const qreal left = iconSize + iconGap;
    for (qsizetype n = 0; n < m_text.size(); ++n) {
        const QRectF cell(left + starts[n], 0, starts[n + 1] - starts[n], height());
        // Each character is centred in its own cell, so a narrow digit sits in the middle of a
        // widest-digit cell and the figures do not move.
        p.drawText(cell, Qt::AlignCenter, QString(m_text[n]));
    }
}

// ---- NumberButton ------------------------------------------------------------------------

NumberButton::NumberButton(int index, QWidget *parent)
    : PaintedButton(parent)
    , m_index(index)
{
    // The index counts from zero; the number shown and the accessible name count from one.
    setText(QString::number(index + 1));
    setAccessibleName(u"Question "_s + QString::number(index + 1));
    setFont(Brand::font(Brand::Type::bodyStrong));
    setFixedSize(TakeExamPage::numberSize, TakeExamPage::numberSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setProperty("index", index);
    setProperty("look", u"open"_s);
    // m_look starts as open here, so the description starts as "Not answered".
    setAccessibleDescription(description(m_look));
}

QString NumberButton::description(Look look)
{
    switch (look) {
    case Look::current:
        return u"Shown now"_s;
    case Look::answered:
        return u"Answered"_s;
    case Look::unsaved:
        return u"Not saved"_s;
    case Look::open:
        break;
    }
    // Look::open breaks out of the switch to this shared return.
    return u"Not answered"_s;
}

QSize NumberButton::sizeHint() const
{
    return {TakeExamPage::numberSize, TakeExamPage::numberSize};
}

QRgb NumberButton::fill(Look look)
{
    switch (look) {
    case Look::current:
        return Brand::questionCurrent;
    case Look::answered:
        return Brand::questionAnswered;
    case Look::unsaved:
    case Look::open:
        break;
    }
    // Unsaved shares the open white fill; paintEvent marks it instead with a red ring and a red
    // dot.
    return Brand::questionOpen;
}

void NumberButton::setLook(Look look)
{
    // Skips the property, tooltip and accessibility updates when the look has not changed.
    if (look == m_look)
        return;
    m_look = look;
    setProperty("look", look == Look::current    ? u"current"_s
                        : look == Look::answered ? u"answered"_s
                        : look == Look::unsaved  ? u"unsaved"_s
                                                 : u"open"_s);
    // Only the unsaved look gets a tooltip; the empty string clears it for every other look.
    setPlainToolTip(this, look == Look::unsaved ? description(look) : QString());
    setAccessibleDescription(description(look));
    update();
}

void NumberButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a 1 px border on pixel centres so it renders sharply.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Brand::color(fill(m_look)));
    if (m_look == Look::unsaved) {
        // Not saved: a red ring and a red mark in the corner.
        p.setPen(QPen(Brand::color(Brand::error), 2));
        // The 2 px ring is inset by another half pixel so its stroke stays within the button.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(Brand::error));
        // A dot of radius 3 whose centre is 7 px in from the top-right corner.
        p.drawEllipse(QPointF(r.right() - 7, r.top() + 7), 3, 3);
    } else {
        p.setPen(m_look == Look::open ? QPen(Brand::color(Brand::cardBorder), 1) : Qt::NoPen);
        p.drawRoundedRect(r, radius, radius);
    }
    // The ring is drawn after the fill and before the number, so the number stays on top.
    if (showsFocusRing())
        paintFocusRing(p, QRectF(rect()), radius);
    p.setPen(Brand::color(m_look == Look::current ? Brand::white : Brand::navy));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- ChoiceRow ---------------------------------------------------------------------------

ChoiceRow::ChoiceRow(Kind kind, const QString &label, QWidget *parent)
    : PaintedButton(parent)
    , m_kind(kind)
{
    installAccessible();
    setCheckable(true);
    // Radio rows that share a parent uncheck one another; box rows stay independent.
    setAutoExclusive(kind == Kind::radio);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(label);
    auto *row = new QHBoxLayout(this);
    // The left margin leaves room for the painted indicator: 14 + 20 + 12 = 46 px before the label
    // starts.
    row->setContentsMargins(padX + indicator + gap, padY, padX, padY);
    m_label = textLabel(label, Brand::Type::body, Brand::bodyText, this);
    // Mouse events on the text pass through to the row, and hitButton then counts the whole
    // rectangle as clickable.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label);
}

QString ChoiceRow::label() const
{
    return m_label->text();
}

void ChoiceRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    // The hover shade appears only while the row is enabled, and it turns to the pressed shade
    // while the button is held down.
    if (underMouse() && isEnabled()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Brand::color(isDown() ? Brand::rowPressed : Brand::rowHover));
        p.drawRoundedRect(whole, rowRadius, rowRadius);
    }
    if (showsFocusRing())
        paintFocusRing(p, whole, rowRadius);

    // The indicator, level with the label's first line.
    const qreal line = QFontMetricsF(m_label->font()).lineSpacing();
    // The indicator is centred on the label's first line: top = padY + (line − indicator) / 2.
    // With a 24 px line that is 10 + 2, plus 0.5 so the stroke lands on pixel centres.
    const QRectF box(padX + 0.5, padY + (line - indicator) / 2 + 0.5, indicator - 1, indicator - 1);
    const QColor blue = Brand::color(Brand::brandBlue);
    if (m_kind == Kind::box) {
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(blue);
            p.drawRoundedRect(box, 5, 5);
            // With a 20 px indicator the tick icon is 16 px, centred in the box.
            const int tick = indicator - 4;
            p.drawPixmap(QPointF(box.center().x() - tick / 2.0, box.center().y() - tick / 2.0),
                         Brand::iconPixmap(u"check"_s, tick, Brand::white, detail::paintRatio(p)));
        } else {
            p.setPen(QPen(Brand::color(Brand::muted), 1.6));
            p.setBrush(Brand::color(Brand::surface));
            p.drawRoundedRect(box.adjusted(0.3, 0.3, -0.3, -0.3), 5, 5);
        }
        // The box kind is finished here; the code below draws only the radio circle.
        return;
    }
    p.setPen(QPen(isChecked() ? blue : Brand::color(Brand::muted), 1.8));
    p.setBrush(Brand::color(Brand::surface));
    p.drawEllipse(box.adjusted(0.4, 0.4, -0.4, -0.4));
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        // The inner dot is half the indicator, so 10 px across for a 20 px indicator.
        const qreal dot = indicator / 2.0;
        p.drawEllipse(QRectF(box.center().x() - dot / 2, box.center().y() - dot / 2, dot, dot));
    }
}

void ChoiceRow::enterEvent(QEnterEvent *event)
{
    PaintedButton::enterEvent(event);
    // underMouse() changes on enter and leave, so a repaint is needed to show or clear the hover
    // shade.
    update();
}

void ChoiceRow::leaveEvent(QEvent *event)
{
    PaintedButton::leaveEvent(event);
    update();
}

// ---- AnswerEditor ------------------------------------------------------------------------

AnswerEditor::AnswerEditor(qint64 questionId, bool essay, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_essay(essay)
{
    // The same text labels the field and names it for assistive technology.
    const QString label = essay ? u"Your answer"_s : u"Your answer (a word or short phrase)"_s;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(textLabel(label, Brand::Type::fieldLabel, Brand::navy, this));
    column->addSpacing(labelGap);

    const QString name = u"answer-"_s + QString::number(questionId);
    if (essay) {
        m_area = new QPlainTextEdit(this);
        m_area->setObjectName(name);
        m_area->setAccessibleName(label);
        m_area->setTabChangesFocus(true);
        // Loaded text longer than the limit is cut before it is shown, so keepWithinLimit can
        // assume the text starts within the limit.
        m_area->setPlainText(text.left(essayLimit));
        // Undo starts from the answer as loaded.
        m_area->document()->clearUndoRedoStacks();
        connect(m_area, &QPlainTextEdit::textChanged, this, [this] {
            // keepWithinLimit's own edits emit textChanged again; this return stops that inner
            // call, so the count and edited are sent only once, after the trim.
            if (m_trimming)
                return;
            keepWithinLimit();
            showCount();
            Q_EMIT edited(m_area->toPlainText());
        });
        growWithText(m_area, essayMinLines, essayMaxLines);
        column->addWidget(m_area);
    } else {
        m_line = new QLineEdit(this);
        m_line->setObjectName(name);
        m_line->setAccessibleName(label);
        // QLineEdit itself refuses characters past shortLimit, so the short field needs no
        // trimming code.
        m_line->setMaxLength(shortLimit);
        m_line->setText(text);
        connect(m_line, &QLineEdit::textChanged, this, [this](const QString &now) {
            showCount();
            Q_EMIT edited(now);
        });
        column->addWidget(m_line);
    }

    column->addSpacing(counterGap);
    m_counter = textLabel({}, Brand::Type::caption, Brand::muted, this, Wrap::No);
    m_counter->setObjectName(u"answer-counter"_s);
    m_counter->setAlignment(Qt::AlignRight);
    column->addWidget(m_counter);
    // Shows the count for the loaded text before any edit happens.
    showCount();
}

int AnswerEditor::limit() const
{
    return m_essay ? essayLimit : shortLimit;
}

QString AnswerEditor::text() const
{
    // The constructor creates exactly one of the two fields, chosen by the essay flag.
    return m_area ? m_area->toPlainText() : m_line->text();
}

QWidget *AnswerEditor::field() const
{
    if (m_area)
        return m_area;
    return m_line;
}

void AnswerEditor::showCount()
{
    // QString::size counts UTF-16 units, so a character outside the Basic Multilingual Plane
    // counts as two.
    const QString typed = QString::number(text().size());
    const QString count = typed + u'/' + QString::number(limit());
    // An unchanged count leaves the accessible description alone and so sends no extra
    // accessibility event.
    if (m_counter->text() == count)
        return;
    m_counter->setText(count);
    // The counter as assistive technology reads it, on the field itself.
    field()->setAccessibleDescription(typed + u" of "_s + QString::number(limit()) +
                                      u" characters"_s);
}

void AnswerEditor::keepWithinLimit()
{
    const QString all = m_area->toPlainText();
    // Example: with a 20,000 limit and 20,005 units now in the field, the excess is 5.
    const qsizetype excess = all.size() - essayLimit;
    if (excess <= 0)
        return;
    // The text was within the limit before this change, so the excess lies in what was just
    // put in, which ends where the cursor now stands. Cut it there, as one undo step with
    // the change itself, and never between the two halves of a character.
    const int end = m_area->textCursor().position();
    // Example: cursor at 120 with an excess of 5 removes 115 to 120; the start never goes below 0.
    int start = int(std::max<qsizetype>(0, end - excess));
    // If the cut would begin on the low half of a surrogate pair, it starts one unit earlier so
    // the whole character goes. One more unit is then removed than the excess.
    if (start > 0 && start < all.size() && all.at(start).isLowSurrogate() &&
        all.at(start - 1).isHighSurrogate())
        --start;
    // Set before editing so the textChanged calls that these edits cause return at once.
    m_trimming = true;
    QTextCursor cut(m_area->document());
    // Joining the previous edit block makes the user's change and this cut a single undo step.
    cut.joinPreviousEditBlock();
    cut.setPosition(start);
    cut.setPosition(end, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    cut.endEditBlock();
    // Whatever was left over (an insertion away from the cursor) goes from the end.
    const qsizetype still = m_area->toPlainText().size() - essayLimit;
    if (still > 0) {
        QTextCursor tail(m_area->document());
        tail.joinPreviousEditBlock();
        tail.movePosition(QTextCursor::End);
        tail.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(still));
        tail.removeSelectedText();
        tail.endEditBlock();
    }
    m_trimming = false;
}

} // namespace korvid::exams
