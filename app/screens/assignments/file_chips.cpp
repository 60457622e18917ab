#include "screens/assignments/file_chips.h"

#include "async.h"
#include "brand.h"
#include "screens/assignments/parts.h"
#include "ui/download.h"
#include "ui/format.h"
#include "widgets/dash.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

constexpr int chipRadius = 8;
constexpr int chipPadLeft = 8;
constexpr int chipPadRight = 12;
constexpr int chipPadRightWithControl = 4;
constexpr int chipIconGap = 8;
constexpr qreal chipTextSize = 13.5;
constexpr int maxLabelWidth = 360;
constexpr QRgb chipHover = 0xFFF1F3F9;
constexpr QRgb chipPressed = 0xFFE6E9F2;

} // namespace

// ---- Chip --------------------------------------------------------------------------------

namespace detail {

Chip::Chip(const QString &icon, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_text(label)
    , m_label(new QLabel(label, this))
    , m_delete(new QToolButton(this))
{
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chipPadLeft, 0, chipPadRight, 0);
    row->setSpacing(chipIconGap);
    row->addWidget(new IconView(icon, iconSize, Brand::navy, this), 0, Qt::AlignVCenter);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Brand::font(chipTextSize, 500));
    // A very long name is cut short in the middle; the whole of it shows as the tooltip.
    const QFontMetrics metrics(m_label->font());
    if (metrics.horizontalAdvance(label) > maxLabelWidth) {
        m_label->setText(metrics.elidedText(label, Qt::ElideMiddle, maxLabelWidth));
        setToolTip(label);
    }
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    m_delete->setObjectName(u"chip-delete"_s);
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setIconSize(QSize(iconSize, iconSize));
    m_delete->setFixedSize(iconSize + 8, iconSize + 8);
    m_delete->setStyleSheet(u"QToolButton { border: none; border-radius: 13px; }"
                            "QToolButton:hover { background: #e6e9f2; }"_s);
    m_delete->hide();
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    connect(m_delete, &QToolButton::clicked, this, &Chip::deleteClicked);
    setStruck(false);
}

QString Chip::label() const
{
    return m_text;
}

void Chip::setStruck(bool struck)
{
    m_struck = struck;
    QFont font = m_label->font();
    font.setStrikeOut(struck);
    m_label->setFont(font);
    QPalette pal = m_label->palette();
    pal.setColor(QPalette::WindowText, Brand::color(struck ? Brand::muted : Brand::navy));
    m_label->setPalette(pal);
}

void Chip::setDeleteControl(const QString &icon, const QString &tooltip)
{
    const bool shown = !icon.isEmpty();
    if (shown)
        m_delete->setIcon(Brand::icon(icon, Brand::muted));
    m_delete->setToolTip(tooltip);
    m_delete->setAccessibleName(tooltip);
    m_delete->setVisible(shown);
    layout()->setContentsMargins(chipPadLeft, 0, shown ? chipPadRightWithControl : chipPadRight, 0);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QRgb fill = Brand::surface;
    if (m_pressed)
        fill = chipPressed;
    else if (m_hover)
        fill = chipHover;
    p.setBrush(Brand::color(fill));
    p.setPen(QPen(Brand::color(hasFocus() ? Brand::brandBlue : Brand::inputBorder), 1));
    p.drawRoundedRect(box, chipRadius, chipRadius);
}

void Chip::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void Chip::leaveEvent(QEvent *event)
{
    m_hover = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void Chip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint()))
            Q_EMIT clicked();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void Chip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        Q_EMIT clicked();
        return;
    }
    if (event->key() == Qt::Key_Delete && m_delete->isVisible()) {
        Q_EMIT deleteClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace detail

// ---- FileChips ---------------------------------------------------------------------------

QString fileChipLabel(const Record &file)
{
    return s(file, "name"_L1) + u" ("_s + fileSize(i(file, "size"_L1)) + u')';
}

FileChips::FileChips(Api &api, QList<Record> files, std::function<void(qint64)> onRemove,
                     QList<qint64> removed, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_files(std::move(files))
    , m_onRemove(std::move(onRemove))
    , m_removed(std::move(removed))
    , m_context(this)
{
    setObjectName(u"file-chips"_s);
    auto *flow = new detail::FlowLayout(gap, gap, this);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Record &file : std::as_const(m_files)) {
        auto *chip = new detail::Chip(u"attach_file"_s, fileChipLabel(file), this);
        chip->setObjectName(u"file-chip"_s);
        const qint64 id = i(file, "id"_L1);
        chip->setProperty("fileId", id);
        flow->addWidget(chip);
        m_chips.append(chip);
        // Every press starts its own download, also of a file marked for removal.
        connect(chip, &detail::Chip::clicked, this, [this, file] {
            detach(downloadFile(m_context ? m_context.data() : this, m_api, file));
        });
        if (m_onRemove) {
            connect(chip, &detail::Chip::deleteClicked, this, [this, id] {
                // A copy: the owner may replace this row while it runs.
                const auto onRemove = m_onRemove;
                onRemove(id);
            });
        }
    }
    apply();
}

void FileChips::setRemoved(const QList<qint64> &removed)
{
    m_removed = removed;
    apply();
}

void FileChips::apply()
{
    for (detail::Chip *chip : std::as_const(m_chips)) {
        const bool marked = m_removed.contains(chip->property("fileId").toLongLong());
        chip->setStruck(marked);
        if (!m_onRemove)
            chip->setDeleteControl({}, {});
        else if (marked)
            chip->setDeleteControl(u"undo"_s, u"Keep this file"_s);
        else
            chip->setDeleteControl(u"close"_s, u"Remove this file"_s);
    }
}

} // namespace korvid
