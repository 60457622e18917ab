#pragma once
// A status word on a fully rounded, tinted background.
#include <QColor>
#include <QString>
#include <QWidget>

namespace korvid {

// The five tones a status can take, with a background and a foreground colour each.
enum class PillTone {
    good,    // done, approved, active, paid
    warn,    // waiting for someone, needs attention
    bad,     // refused, stopped, late
    info,    // happening now, informational
    neutral, // anything else
};

struct ToneColors {
    QColor background;
    QColor foreground;
};

ToneColors pillColors(PillTone tone);

// The label in small semi-bold type in the tone's foreground colour, 10 px of space left and
// right and 3 above and below, on a capsule of the tone's background. The label is shown as
// given (no change of case). The pill takes only the size it needs, up to maxWidth: a longer
// label (a state word the service made up) is elided, and its accessible name stays whole.
class Pill : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 240;
    static constexpr int padX = 10;
    static constexpr int padY = 3;

    explicit Pill(QString label, PillTone tone = PillTone::neutral, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    PillTone tone() const { return m_tone; }
    void setLabel(const QString &label);
    void setTone(PillTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    PillTone m_tone;
};

} // namespace korvid
