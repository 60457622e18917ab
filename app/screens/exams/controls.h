#pragma once
// The controls of the timed exam screen: the clock of the app bar, the numbered buttons of the
// question panel, the choice rows and the text editors of the answers.
#include "brand.h"
#include "ui/focus.h"

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace korvid::exams {

// The time left: a timer icon and the time in bold, every figure as wide as the widest, so
// the text does not shift as the seconds change. Repaints only when the text or the colour
// changes. Assistive technology reads it as a text named "Time left: 12:34" (the name follows
// every change; the value is the time alone), described as "Less than two minutes left"
// while it is red.
class ClockFace : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSize = 20;
    static constexpr int iconGap = 6;

    explicit ClockFace(QWidget *parent = nullptr);

    void setTime(const QString &text, QRgb color);
    QString text() const { return m_text; }
    QRgb color() const { return m_color; }
    // Where each character of the text starts, from the text's left edge (for tests: every
    // figure cell is equally wide).
    QList<qreal> cellStarts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal figureWidth() const;
    qreal textWidth() const;

    QString m_text;
    QRgb m_color = Brand::clockText;
};

// A numbered square of the question panel: the question shown in blue with a white number, an
// answered one light blue, the others white with a thin border. Clicking it shows its question.
// Named "Question 3" for assistive technology, its look described in words.
class NumberButton : public PaintedButton {
    Q_OBJECT
public:
    enum class Look { open, answered, unsaved, current };
    static constexpr int radius = 8;

    NumberButton(int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    Look look() const { return m_look; }
    void setLook(Look look);
    // The fill of a look.
    static QRgb fill(Look look);
    // The look in words, the button's accessible description ("Shown now", "Answered",
    // "Not saved", "Not answered").
    static QString description(Look look);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    Look m_look = Look::open;
};

// One option of a choice question: a check box (many may be ticked) or a radio circle (one of
// the card's rows) at the left, the option's label beside it. The whole row reacts to the
// mouse; Space, Enter and Return toggle it, arrow keys move between the radio rows. Assistive
// technology sees a check box or a radio button named by the label, with its checked state.
class ChoiceRow : public PaintedButton {
    Q_OBJECT
public:
    enum class Kind { box, radio };
    static constexpr int padX = 14;
    static constexpr int padY = 10;
    static constexpr int indicator = 20;
    static constexpr int gap = 12;

    ChoiceRow(Kind kind, const QString &label, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    QString label() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Kind m_kind;
    QLabel *m_label;
};

// The text answer of one question, kept for the whole attempt: its label, the field (one line
// of at most 300 characters, or for an essay 8 to 24 lines of at most 20,000), and under it a
// counter of the characters typed against the limit. Input beyond the limit is refused,
// whichever way it comes (typing, pasting, dropping, an input method); what is cut off counts
// as part of the same step for undo. The field is named by its label and described by the
// count ("12 of 300 characters").
class AnswerEditor : public QWidget {
    Q_OBJECT
public:
    AnswerEditor(qint64 questionId, bool essay, const QString &text, QWidget *parent = nullptr);

    bool isEssay() const { return m_essay; }
    int limit() const;
    QString text() const;
    // The field itself ("answer-<id>"): a QLineEdit or a QPlainTextEdit.
    QWidget *field() const;
    QLabel *counter() const { return m_counter; }

Q_SIGNALS:
    void edited(const QString &text);

private:
    void keepWithinLimit();
    void showCount();

    bool m_essay;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_area = nullptr;
    QLabel *m_counter;
    bool m_trimming = false;
};

} // namespace korvid::exams
