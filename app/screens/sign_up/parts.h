/*
 * Shared building blocks for the sign-up steps. DropBox paints its chosen text cut to the edit
 * field and draws its own arrow, while styleEditor hides the style's arrow and reserves padding
 * sized from DropBox's arrow constants, so the two must change together. KindCard and BoxCheck
 * paint their whole look from Brand colours and from hover, press, focus and checked states.
 * CheckRow passes clicks on its row to the box it was given. centred and titleBlock lay out each
 * step's column, and the constants fix its widths and spacings.
 */
#pragma once
// Pieces of the registration page shared by its source files: sizes, the small widgets the
// steps are built from, and the drop-down record of the page.
#include "screens/sign_up.h"

#include "async.h"
#include "brand.h"
#include "platform.h"
#include "screens/sign_in.h"
#include "session.h"
#include "settings.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/focus.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/keyboard.h"
#include "ui/layouts.h"
#include "ui/navigation.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStylePainter>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>

namespace korvid {

// One drop-down of the form, found by its field key in optionsFor. box is a QPointer, so it reads
// null once the step owning the widget is deleted. With classes set, the stored options are
// ignored and the list comes from the chosen stage.
struct SignUpPage::Drop {
    QString key;
    QPointer<QComboBox> box;
    Options options;
    bool classes = false; // the options follow the chosen stage
    std::function<void()> onChanged;
};

namespace signup {

using namespace Qt::StringLiterals;

// Widths of the steps' content, and the frame's column (the widest of them).
inline constexpr int narrowStepWidth = 420; // loading, failed load, paused
inline constexpr int kindsWidth = 480;
inline constexpr int formWidth = 520;

inline constexpr int titleGap = 6;
inline constexpr int afterTitle = 24;
inline constexpr int fieldGap = 16;
inline constexpr int headingGapAbove = 10;
inline constexpr int kindCardGap = 12;
inline constexpr int kindIconBox = 44;
inline constexpr int kindIconSize = 24;
inline constexpr int successIconSize = 48;
inline constexpr int successTextWidth = 400;
inline constexpr int helpLines = 2;
// errorLines is the default line limit for errorLine's messages.
inline constexpr int errorLines = 3;
inline constexpr int submitHeight = 46;

inline const QString backToSignIn = QStringLiteral("Back to sign in");
inline const QString chooseOther = QStringLiteral("Choose a different account");

// Object name of a field's widget, e.g. key "email" gives "su-email".
inline QString fieldName(const QString &key)
{
    return QStringLiteral("su-") + key;
}

// Message under a field, named "error-<key>", drawn in the error colour and cut after maxLines
// lines. It starts hidden.
inline ElidedLabel *errorLine(const QString &key, int maxLines = errorLines)
{
    auto *line = new ElidedLabel({}, Brand::font(Brand::Type::fieldLabel), Brand::error, maxLines);
    line->setObjectName(QStringLiteral("error-") + key);
    line->hide();
    return line;
}

// A drop-down whose shown choice is cut with an ellipsis when it is too long.
class DropBox : public QComboBox {
public:
    DropBox()
    {
        // The width hint comes from eight characters instead of the longest entry, so a long
        // option cannot widen the form; paintEvent cuts the shown text to fit.
        setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        setMinimumContentsLength(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Draws the frame first, then the label with its text cut by an ellipsis to the edit field's
    // width, then the arrow icon.
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter p(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        p.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        option.currentText =
            fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width());
        p.drawControl(QStyle::CE_ComboBoxLabel, option);
        // The arrow: the style sheet leaves the drop-down part empty.
        const qreal dpr = devicePixelRatioF();
        const QPixmap arrow =
            Brand::iconPixmap(QStringLiteral("expand_more"), arrowSize,
                              isEnabled() ? Brand::muted : Brand::inputBorder, dpr);
        // The arrow sits arrowInset from the right edge, centred vertically: on a box 300 wide and
        // 40 high it is drawn at (270, 10).
        p.drawPixmap(QPointF(width() - arrowInset - arrowSize, (height() - arrowSize) / 2.0),
                     arrow);
    }

public:
    // styleEditor's padding uses these too: 20 + 10 + 4 = 34 pixels keep the text clear of the
    // arrow.
    static constexpr int arrowSize = 20;
    static constexpr int arrowInset = 10;
};

// One entry of the kind list: icon, title, summary and a chevron on a card that is one button.
class KindCard : public PaintedButton {
public:
    // The title doubles as the button text and accessible name, and the summary as its accessible
    // description.
    KindCard(const QString &icon, const QString &title, const QString &summary)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(summary);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 14, 14);
        row->setSpacing(14);

        auto *box = new QWidget;
        box->setFixedSize(kindIconBox, kindIconBox);
        // Clicks on the icon pass through to the card, which is the button.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setObjectName(QStringLiteral("kind-icon"));
        box->setProperty("icon", icon);
        // The selector names only this box, so the icon inside does not take the same background.
        box->setStyleSheet(QStringLiteral("QWidget#kind-icon { background: %1; border-radius: "
                                          "12px; }")
                               .arg(Brand::css(Brand::pillInfoBg)));
        // Needed for a plain QWidget to paint its style-sheet background.
        box->setAttribute(Qt::WA_StyledBackground);
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        boxLayout->addWidget(new IconView(icon, kindIconSize, Brand::brandBlue), 0,
                             Qt::AlignCenter);
        row->addWidget(box, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(3);
        auto *titleLabel = textLabel(title, Brand::Type::cardTitle, Brand::navy);
        titleLabel->setObjectName(QStringLiteral("kind-title"));
        texts->addWidget(titleLabel);
        // An empty summary adds no label, so no blank line takes space.
        if (!summary.isEmpty()) {
            auto *summaryLabel = textLabel(summary, Brand::Type::listSubtitle, Brand::muted);
            summaryLabel->setObjectName(QStringLiteral("kind-summary"));
            texts->addWidget(summaryLabel);
        }
        row->addLayout(texts, 1);
        row->addWidget(new IconView(QStringLiteral("chevron_right"), 22, Brand::muted), 0,
                       Qt::AlignVCenter);
    }

    // The size follows the layout of icon, texts and chevron.
    QSize sizeHint() const override { return layout()->sizeHint(); }
    QSize minimumSizeHint() const override { return layout()->minimumSize(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hot = underMouse() || isDown();
        const bool focused = showsFocusRing(); // a ring for the keyboard only
        QColor fill = Brand::color(Brand::surface);
        if (hot)
            fill = Brand::color(Brand::cardHover);
        // A 2-pixel border marks keyboard focus; hover and focus both turn the border blue.
        const qreal pen = focused ? 2 : 1;
        p.setPen(QPen(Brand::color(focused || hot ? Brand::brandBlue : Brand::cardBorder), pen));
        p.setBrush(fill);
        // Insetting by half the pen keeps the stroke inside the widget: a 2-pixel pen gives a
        // 1-pixel inset.
        const qreal inset = pen / 2;
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), Brand::cardRadius,
                          Brand::cardRadius);
    }
};

// A check box drawn in the brand's look: a rounded square, filled blue with a white tick
// while ticked, with a focus ring when reached by keyboard.
class BoxCheck : public QCheckBox {
public:
    static constexpr int boxSize = 20;
    // The widget is 24 pixels square around the 20-pixel box, leaving room for the focus ring.
    static constexpr int extent = 24;

    BoxCheck()
    {
        setFixedSize(extent, extent);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The whole 24-pixel square toggles the box, not only the style's indicator.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box starts at (24 - 20) / 2 + 0.5 = 2.5 and is 19 pixels wide, which puts its edges
        // on pixel centres.
        const QRectF box((extent - boxSize) / 2.0 + 0.5, (extent - boxSize) / 2.0 + 0.5,
                         boxSize - 1, boxSize - 1);
        if (hasFocus()) {
            QColor ring = Brand::color(Brand::brandBlue);
            ring.setAlphaF(0.25);
            p.setPen(QPen(ring, 3));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(-1.5, -1.5, 1.5, 1.5), 6, 6);
        }
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Brand::color(isEnabled() ? Brand::brandBlue : Brand::inputBorder));
            p.drawRoundedRect(box, 5, 5);
            // The white tick is 16 pixels, drawn at (24 - 16) / 2 = 4 on both axes.
            const int icon = boxSize - 4;
            p.drawPixmap(QPointF((extent - icon) / 2.0, (extent - icon) / 2.0),
                         Brand::iconPixmap(QStringLiteral("check"), icon, Brand::white,
                                           devicePixelRatioF()));
        } else {
            // Unticked, the border turns blue under the mouse.
            p.setPen(QPen(Brand::color(underMouse() ? Brand::brandBlue : Brand::muted), 1.6));
            p.setBrush(Brand::color(Brand::surface));
            p.drawRoundedRect(box.adjusted(0.3, 0.3, -0.3, -0.3), 5, 5);
        }
    }
};

// The row of a check box: the box at the start, its label beside it (wrapping, possibly with
// links), and the field's message under it. A click on the label outside a link flips the box.
class CheckRow : public QWidget {
public:
    // The box is held by QPointer, so a row that outlives its box does nothing on click.
    explicit CheckRow(QCheckBox *box)
        : m_box(box)
    {
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left press arms the click. The press is accepted so it does not travel on to the
        // parent.
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Releasing outside the row cancels, as with a button.
        const bool click = m_pressed && event->button() == Qt::LeftButton &&
                           rect().contains(event->position().toPoint());
        m_pressed = false;
        // click() toggles the box and emits its signals as a user click would; a disabled box is
        // left alone.
        if (click && m_box && m_box->isEnabled())
            m_box->click();
    }

private:
    QPointer<QCheckBox> m_box;
    bool m_pressed = false;
};

// Style of an editor or drop-down: red border while its field has a message; "•" for hidden
// characters.
inline void styleEditor(QWidget *editor, bool error)
{
    // Rebuilds the editor's own sheet from its type and error state, so clearing the error drops
    // the red border.
    QString sheet;
    if (qobject_cast<QLineEdit *>(editor))
        sheet += QStringLiteral("QLineEdit { lineedit-password-character: 8226; }\n");
    // DropBox paints the arrow itself, so the style's arrow is hidden and 34 pixels are reserved
    // for the drop-down part.
    if (qobject_cast<QComboBox *>(editor))
        sheet += QStringLiteral("QComboBox { padding-right: %1px; }\n"
                                "QComboBox::drop-down { border: none; background: transparent; "
                                "width: %1px; }\n"
                                "QComboBox::down-arrow { image: none; width: 0; height: 0; }\n")
                     .arg(DropBox::arrowSize + DropBox::arrowInset + 4);
    if (error) {
        const QString red = Brand::css(Brand::error);
        sheet += QStringLiteral("QLineEdit, QPlainTextEdit, QComboBox { border: 1px solid %1; }\n"
                                "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { "
                                "border: 2px solid %1; }\n")
                     .arg(red);
    }
    // The sheet is set only when the rules differ, so repeated refreshes do not restyle an
    // unchanged editor.
    if (ownRules(editor->styleSheet()) != sheet)
        setOwnStyleSheet(editor, sheet);
}

// Text of a single-line or multi-line editor; any other widget, or null, gives an empty string.
inline QString editorText(const QWidget *editor)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(editor))
        return line->text();
    if (const auto *area = qobject_cast<const QPlainTextEdit *>(editor))
        return area->toPlainText();
    return {};
}

// Content of at most `maxWidth`, centred in the width it is given (by stretch on both sides,
// so wrapped labels keep their height-for-width).
inline QWidget *centred(QWidget *content, int maxWidth)
{
    auto *wrap = new QWidget;
    auto *row = new QHBoxLayout(wrap);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    content->setMaximumWidth(maxWidth);
    row->addStretch(1);
    // A stretch of 4096 against 1 on each side lets the content take all the width up to maxWidth,
    // and the rest is split evenly: e.g. 600 given with a 420 maximum leaves 90 on each side.
    row->addWidget(content, 1 << 12);
    row->addStretch(1);
    return wrap;
}

// Title with an optional subtitle; the bottom margin afterTitle separates it from the step's
// content.
inline QWidget *titleBlock(const QString &title, const QString &subtitle)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, afterTitle);
    column->setSpacing(titleGap);
    auto *head = textLabel(title, Brand::Type::authTitle, Brand::navy);
    head->setObjectName(QStringLiteral("su-title"));
    column->addWidget(head);
    if (!subtitle.isEmpty()) {
        auto *sub = textLabel(subtitle, Brand::Type::lead, Brand::muted);
        sub->setObjectName(QStringLiteral("su-subtitle"));
        column->addWidget(sub);
    }
    return block;
}

// Any kind not named here, "organisation" among them, gets the fallback icon.
inline QString kindIcon(const QString &kind)
{
    if (kind == "learner"_L1)
        return QStringLiteral("school_outlined");
    if (kind == "guardian"_L1)
        return QStringLiteral("family_restroom_outlined");
    if (kind == "professional"_L1)
        return QStringLiteral("workspace_premium_outlined");
    if (kind == "school"_L1)
        return QStringLiteral("apartment_outlined");
    return QStringLiteral("fact_check_outlined");
}

} // namespace signup

} // namespace korvid
