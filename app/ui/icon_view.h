#pragma once
// A tinted theme icon as a widget, optionally on a rounded badge, crisp at any pixel ratio.
#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace korvid {

namespace detail {
// The device-pixel ratio of whatever `painter` draws on: the screen for a widget, the image's
// own ratio when a widget is rendered into a pixmap (as the gallery does).
qreal paintRatio(const QPainter &painter);
} // namespace detail

class IconView : public QWidget {
public:
    // The icon alone, `iconSize` logical pixels square.
    IconView(QString name, int iconSize, QRgb tint, QWidget *parent = nullptr);
    // The icon centred on a rounded square of `badgeSize` in `badge` (alpha allowed).
    IconView(QString name, int iconSize, QRgb tint, int badgeSize, QRgb badge, int badgeRadius,
             QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_iconSize;
    QRgb m_tint;
    int m_badgeSize = 0;
    QRgb m_badge = 0;
    int m_badgeRadius = 0;
};

} // namespace korvid
