#pragma once
// Period chips (RangeChips) and labelled bars (MeterRow), with their rules as free functions.
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace korvid {

// Filled part of a meter: value / max held between 0 and 1; 0 when max is 0 or less.
qreal meterFraction(qint64 value, qint64 max);

// The chip text of a range key: "Today" for "today", otherwise the key in capitals.
QString rangeChipText(const QString &key);

// One chip per period key in the given order, 6 apart and wrapping; the selected key is filled
// red. A click on any chip, the selected one included, calls `onSelect` with its key. Object
// names "range-" + key.
class RangeChips : public QWidget {
    Q_OBJECT
public:
    using Ranges = QList<QPair<QString, QString>>; // key, label (the label is not shown)

    RangeChips(const Ranges &ranges, const QString &selected,
               std::function<void(const QString &)> onSelect, QWidget *parent = nullptr);

    QString selected() const { return m_selected; }

private:
    QString m_selected;
};

// A bar with fully rounded ends: the track in the meter colour, filled from the left to
// `fraction` (held between 0 and 1) in `color`. MeterRow's bar is 7 high; a panel that shows one
// share on its own (the fees collected) takes a taller one.
class MeterBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 7;

    MeterBar(qreal fraction, QColor color, int height = rowHeight, QWidget *parent = nullptr);

    qreal fraction() const { return m_fraction; }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_fraction;
    QColor m_color;
};

// A label with its figure at the right (and an optional trailing piece), over a 7-pixel bar
// filled to meterFraction. The figure is never clamped. Object names "meter-label",
// "meter-figure", "meter-bar".
class MeterRow : public QWidget {
    Q_OBJECT
public:
    MeterRow(const QString &label, qint64 value, qint64 max,
             const std::optional<QString> &valueText, const QColor &color,
             QWidget *trailing = nullptr, QWidget *parent = nullptr);

    qreal fraction() const { return m_fraction; }
    QString figure() const;

private:
    qreal m_fraction;
    QLabel *m_figure;
};

} // namespace korvid
