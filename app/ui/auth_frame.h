#pragma once
// The two-pane frame of the sign-in, verification-code and sign-up screens, and the message
// banner those forms show.
#include "ui/pill.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace korvid {

namespace detail {

// The product's logo image, drawn at a fixed logical height (the width follows the image),
// from the 2x asset where the screen needs it. Without the asset it shows the name in type.
class Logo : public QWidget {
    Q_OBJECT
public:
    Logo(QString path, int height, bool white, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
    int m_height;
    bool m_white;
};

// The dark brand panel on the left of the wide layout: white logo, headline, three points and
// a footer line, on a diagonal gradient.
class BrandPanel : public QWidget {
    Q_OBJECT
public:
    static const QString headline;
    static const QString footer;

    explicit BrandPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A message inside a form: red for PillTone::bad, blue for every other tone, on a box with
// corner radius 8 and 12 px of inner space. Object name "banner".
class Banner : public QWidget {
    Q_OBJECT
public:
    static constexpr int radius = 8;
    static constexpr int padding = 12;

    explicit Banner(QString message, PillTone tone = PillTone::info, QWidget *parent = nullptr);

    QString message() const;
    PillTone tone() const { return m_tone; }
    void setMessage(const QString &message);
    void setTone(PillTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColors();

    QLabel *m_label;
    PillTone m_tone;
};

} // namespace detail

// The frame of the sign-in, code and sign-up screens. From 900 logical pixels wide it shows the
// brand panel and the form pane side by side (9 : 11); below that the form pane alone, whose
// content then starts with the logo. The form pane holds `top` (when given) above a scroll area
// with 40/32 px of space whose content is centred and at most `maxWidth` wide; `children` are
// stacked in order and stretched to that width.
class AuthFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int wideFrom = 900;
    static bool isWide(int width) { return width >= wideFrom; }

    explicit AuthFrame(QList<QWidget *> children, int maxWidth = 420, QWidget *top = nullptr,
                       QWidget *parent = nullptr);

    bool wide() const { return m_wide; }
    detail::BrandPanel *brandPanel() const { return m_brand; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyLayout();

    detail::BrandPanel *m_brand;
    QWidget *m_pane;
    QWidget *m_logo;
    bool m_wide = false;
};

} // namespace korvid
