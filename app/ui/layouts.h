#pragma once
// The layouts and the one elided label that every screen and block shares:
//
//   ManualLayout  a base for layouts that place their items by a rule of their own (a grid of
//                 equal columns, panels side by side or stacked); it always answers
//                 height-for-width, so wrapping content gets the height it needs.
//   FlowLayout    items left to right at their preferred size, wrapping onto the next line
//                 (chips, pills beside a text, filters).
//   ElidedLabel   plain text cut with an ellipsis where it does not fit: one line, or wrapped
//                 up to a number of lines. When the text is cut, the whole of it is the
//                 label's tooltip.
//   FitLabel      a figure (an amount, a count, a date) on one line that never wraps and is
//                 never cut: where its room is too narrow it shows in a smaller type.
//   SelectableText plain text the user can select and copy, wrapped as a WrapLabel wraps (a
//                 word too long for its row breaks anywhere), copied as it was given.
//   growWithText  a plain-text editor as high as its text, between a number of lines and a
//                 larger one, after which it scrolls.
//
//     auto *chips = new QWidget;
//     auto *flow = new FlowLayout(8, 8, chips); // 8 apart both ways
//     for (const Record &file : files)
//         flow->addWidget(new Pill(s(file, "name"_L1)));
//
//     auto *title = new ElidedLabel(s(record, "title"_L1), Brand::font(Brand::Type::listTitle),
//                                   Brand::bodyText, 2); // at most two lines
//
// ElidedLabel never reads its text as markup (see ui/text.h): whatever the service sends is
// shown as it is.
#include <array>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QLayout>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextEdit>
#include <QWidget>

class QPlainTextEdit;

namespace korvid {

// A layout that places its items by a rule of its own and always answers height-for-width.
// Subclasses implement arrange(), which either measures (apply false) or places the items.
class ManualLayout : public QLayout {
public:
    explicit ManualLayout(QWidget *parent = nullptr);
    ~ManualLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;

    // The height an item takes at a given width (its height-for-width when it has one).
    static int itemHeight(QLayoutItem *item, int width);

protected:
    // Places the visible items inside `area` when `apply` is set; returns the height used.
    virtual int arrange(const QRect &area, bool apply) const = 0;
    // The width the layout would like (before margins).
    virtual int preferredWidth() const = 0;
    virtual int minimumWidth() const { return 0; }
    QList<QLayoutItem *> visibleItems() const;

private:
    QList<QLayoutItem *> m_items;
};

// Left-to-right flow that wraps, `hGap` and `vGap` apart, items at their preferred size (an
// item wider than the whole width gets the whole width). No margins unless set.
class FlowLayout : public ManualLayout {
public:
    FlowLayout(int hGap, int vGap, QWidget *parent = nullptr);

protected:
    int arrange(const QRect &area, bool apply) const override;
    int preferredWidth() const override;
    int minimumWidth() const override;

private:
    int m_hGap;
    int m_vGap;
};

// Plain text in one colour, cut with an ellipsis where it does not fit. With maxLines 1 it is
// one line (line breaks in the text read as spaces) and it can shrink to nothing; with more it
// wraps at word boundaries (a line break in the text starts a new line) and the last line that
// fits ends with the ellipsis. It takes the width its layout gives it and the height of the
// lines it shows. When the text is cut, the whole text is the tooltip (plain); the accessible
// name is always the whole text.
class ElidedLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    ElidedLabel(QString text, const QFont &font, QRgb color, int maxLines = 1,
                QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QRgb color() const { return m_color; }
    void setColor(QRgb color);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    // Where the ellipsis goes (the end by default; the middle keeps a file name's extension).
    void setElideMode(Qt::TextElideMode mode);

    // The lines shown at `width`, the last one cut when the text does not fit.
    QStringList lines(int width) const;
    // Whether the text is cut at the current width.
    bool isElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The lines at one width. Layouts ask for the height at the same few widths many times
    // over (a row measured at its preferred width and at the width it gets), and painting asks
    // again, so the lines of the last few widths asked for are kept.
    struct Fit {
        int width = -1;
        QStringList lines;
        bool elided = false;
    };
    const Fit &fit(int width) const;
    Fit layoutLines(int width) const;
    // The width of the widest line the text has of itself (one line: the whole text), measured
    // once: at any width at least this wide the lines are the text's own, and nothing is cut.
    qreal naturalWidth() const;
    void textChanged();
    void updateToolTip();

    QString m_text;
    QRgb m_color;
    int m_maxLines;
    Qt::TextElideMode m_elide = Qt::ElideRight;
    static constexpr int keptFits = 4;
    mutable std::array<Fit, keptFits> m_fits;
    mutable int m_nextFit = 0;
    mutable qreal m_naturalWidth = -1;
};

// One line of plain text, for a figure: an amount has no break point and a cut one reads as a
// different figure. It asks for the width of its text in `font`; given less it shows the text
// in a smaller size of that font. Its minimum width is what the text needs at minScale of the
// size; a layout squeezed below every minimum still gets the whole figure, smaller yet (down
// to lastScale). The minimum asks for no more than maxMinimumWidth, so a long text where a
// figure was expected never makes its page too wide: such a text, when it does not fit even
// at lastScale, is elided, with the whole text as its tooltip. Alignment as a QLabel.
class FitLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr qreal minScale = 0.55;
    static constexpr qreal lastScale = 0.3;
    static constexpr int maxMinimumWidth = 240;

    FitLabel(const QString &text, const QFont &font, QRgb color, QWidget *parent = nullptr);

    void setText(const QString &text);
    // The type it shows at its full size.
    QFont fullFont() const { return m_full; }
    // Whether the text does not fit even at the smallest type, and is elided.
    bool isElided() const { return m_elided; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int textWidth(const QFont &font) const;
    // The text's width in the full type and in the smallest, measured once per text.
    void measure() const;
    void fit();

    QFont m_full;
    mutable QString m_measuredText;
    mutable int m_fullWidth = 0;
    mutable int m_smallestWidth = 0;
    bool m_elided = false;
};

// A plain-text QLabel whose word wrap also breaks a word wider than the label (a name or an
// address with no space in it) instead of letting it run past the label's edge, so such a
// word never makes its page wider than the window. Otherwise as a QLabel with wordWrap: it
// breaks at word boundaries, keeps line breaks, and asks for the height of its lines. Labels
// without wordWrap, with selectable text or with rich text behave exactly as a QLabel.
// textLabel() (ui/text.h) makes one for every wrapping label.
class WrapLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // Whether it lays out the text itself (plain, wrapping, not selectable).
    bool breaksLongWords() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Height of the text laid out `width` wide, and the lines drawn at `origin` when `painter`.
    int layoutText(int width, QPainter *painter = nullptr, QPointF origin = {}) const;
    QRect textRect() const;
    int measuredHeight(int width) const;

    // Layouts ask for the height at one width many times over: the last answer is kept, with
    // what it was worked out from.
    struct Measured {
        QString text;
        QFont font;
        int width = -1;
        int height = 0;
    };
    static constexpr int keptMeasures = 4;
    mutable std::array<Measured, keptMeasures> m_measured;
    mutable int m_nextMeasure = 0;
};

// Plain text that can be selected with the mouse and the keyboard and copied, in one font and
// colour, with no frame or background of its own. It wraps at word boundaries and breaks a word
// too long for its width anywhere (a selectable QLabel cannot: such a word pushes its page
// wider than the window); a line break in the text starts a new line. It is as high as its
// lines at the width it is given and never scrolls; the wheel scrolls the page around it. What
// is copied is the text as given, without break marks. Read out as its accessible name's value.
class SelectableText : public QTextEdit {
    Q_OBJECT
public:
    SelectableText(const QString &text, const QFont &font, QRgb color, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    // Height of the text laid out `width` wide (the frame's width included).
    int measuredHeight(int width) const;

    QString m_text;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

// Keeps `editor` exactly as high as `minLines` to `maxLines` lines of its text (the lines it
// shows never hide behind a scroll bar); more text scrolls. Follows the text, the font and the
// style sheet's border and padding from now on.
//
//     growWithText(note, 2, 5);
void growWithText(QPlainTextEdit *editor, int minLines, int maxLines);

} // namespace korvid
