/*
 * Draws the file chips of assignments and lays them out in wrapping rows. Each Chip is a painted
 * button with an icon, a middle-elided name, an optional remove or undo control, a cancel control
 * for its download, and a thin bar showing how far its DownloadFollower has come. FileChips makes
 * one chip per file record, starts a download on a press and picks up one already running for the
 * file's URL. It strikes through the chips whose ids are in its removed list. The remove control
 * appears only when an onRemove callback was given, and setRemoved swaps the list and updates
 * every chip.
 */
#include "screens/assignments/file_chips.h"

#include "async.h"
#include "brand.h"
#include "screens/assignments/parts.h"
#include "ui/download.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/keyboard.h"
#include "ui/layouts.h"
#include "ui/text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

namespace korvid {

using namespace Qt::StringLiterals;

namespace assignments {

namespace {

constexpr int chipRadius = 8;
constexpr int chipPadLeft = 8;
constexpr int chipPadRight = 12;
// With the remove control shown, the right padding drops from 12 to 4, since the control, iconSize
// plus 8 square, brings its own space.
constexpr int chipPadRightWithControl = 4;
constexpr int chipIconGap = 8;
constexpr int controlSize = Chip::iconSize + 8;
// Pen width of the focus ring; the plain border is 1.
constexpr qreal focusWidth = 2;

} // namespace

// ---- Chip --------------------------------------------------------------------------------

Chip::Chip(const QString &icon, const QString &label, QWidget *parent)
    : PaintedButton(parent)
    , m_label(new ElidedLabel(label, Brand::font(Brand::Type::label), Brand::navy, 1, this))
    , m_delete(new QToolButton(this))
    , m_download(new DownloadFollower(this))
    , m_cancel(m_download->makeCancelControl(this, controlSize))
{
    // WA_Hover makes the widget repaint on entering and leaving, which paintEvent's hover fill
    // needs. StrongFocus lets Tab reach the chip for the Delete key and the arrows.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // text() keeps the bare label, so showProgress can append the progress text to it each time
    // without the text piling up.
    setText(label);
    setAccessibleName(label);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(chipPadLeft, 0, chipPadRight, 0);
    row->setSpacing(chipIconGap);
    row->addWidget(new IconView(icon, iconSize, Brand::navy, this), 0, Qt::AlignVCenter);
    // A very long name is cut short in the middle; the whole of it shows as the tooltip.
    m_label->setObjectName(u"chip-label"_s);
    m_label->setElideMode(Qt::ElideMiddle);
    m_label->setMaximumWidth(maxLabelWidth);
    m_label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_label, 0, Qt::AlignVCenter);

    m_delete->setObjectName(u"chip-delete"_s);
    m_delete->setAutoRaise(true);
    m_delete->setCursor(Qt::PointingHandCursor);
    m_delete->setIconSize(QSize(iconSize, iconSize));
    m_delete->setFixedSize(controlSize, controlSize);
    m_delete->setStyleSheet(u"QToolButton { border: none; border-radius: %1px; }"
                            "QToolButton:hover { background: %2; }"_s.arg(controlSize / 2)
                                .arg(Brand::css(Brand::chipPressed)));
    // Hidden until setDeleteControl gives it an icon.
    m_delete->hide();
    row->addWidget(m_delete, 0, Qt::AlignVCenter);
    connect(m_delete, &QToolButton::clicked, this, &Chip::deleteClicked);

    m_cancel->setObjectName(u"chip-cancel"_s);
    row->addWidget(m_cancel, 0, Qt::AlignVCenter);
    connect(m_download, &DownloadFollower::changed, this, &Chip::showProgress);
}

void Chip::follow(TransferWatch *watch)
{
    m_download->follow(watch);
}

TransferWatch *Chip::followed() const
{
    return m_download->watch();
}

void Chip::showProgress()
{
    setAccessibleName(text() + m_download->progressText());
    // sizeHint takes its width from the layout, so the chip's size is asked again after each
    // change.
    updateGeometry();
    update();
}

QString Chip::label() const
{
    return m_label->text();
}

QSize Chip::sizeHint() const
{
    return {layout()->sizeHint().width(), height};
}

void Chip::setStruck(bool struck)
{
    // The label turns grey and struck through; m_struck keeps the state.
    m_struck = struck;
    QFont font = m_label->font();
    font.setStrikeOut(struck);
    m_label->setFont(font);
    m_label->setColor(struck ? Brand::muted : Brand::navy);
}

void Chip::setDeleteControl(const QString &icon, const QString &tooltip)
{
    // An empty icon hides the control. The tooltip and accessible name are set either way, and are
    // empty when FileChips allows no removal.
    const bool shown = !icon.isEmpty();
    if (shown)
        m_delete->setIcon(Brand::icon(icon, Brand::muted));
    setPlainToolTip(m_delete, tooltip);
    m_delete->setAccessibleName(tooltip);
    m_delete->setVisible(shown);
    layout()->setContentsMargins(chipPadLeft, 0, shown ? chipPadRightWithControl : chipPadRight, 0);
    updateGeometry();
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRgb fill = Brand::surface;
    // A pressed chip takes the pressed fill first, then a hovered one the hover fill, and
    // otherwise the plain surface is used.
    if (isDown())
        fill = Brand::chipPressed;
    else if (underMouse())
        fill = Brand::chipHover;
    const bool ring = showsFocusRing();
    const qreal pen = ring ? focusWidth : 1;
    // The stroke is centred on the outline, so moving in by half the pen keeps it inside the
    // widget: a 2-pixel focus ring is inset by 1.
    const qreal inset = pen / 2;
    p.setBrush(Brand::color(fill));
    p.setPen(QPen(Brand::color(ring ? Brand::focusRing : Brand::inputBorder), pen));
    p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), chipRadius,
                      chipRadius);
    // How far the download has come, a thin bar along the foot.
    m_download->paintBar(p, QRectF(rect()).adjusted(chipRadius, height - 4, -chipRadius, -2));
}

void Chip::keyPressEvent(QKeyEvent *event)
{
    // Delete acts as the remove control only while that control is visible; otherwise the key goes
    // to the base button.
    if (event->key() == Qt::Key_Delete && m_delete->isVisible()) {
        Q_EMIT deleteClicked();
        return;
    }
    PaintedButton::keyPressEvent(event);
}

} // namespace assignments

// ---- FileChips ---------------------------------------------------------------------------

QString fileChipLabel(const Record &file)
{
    return shownName(s(file, "name"_L1)) + u" ("_s + fileSize(i(file, "size"_L1)) + u')';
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
    // Chips flow left to right and wrap, with gap both between chips and between lines.
    auto *flow = new FlowLayout(gap, gap, this);
    flow->setContentsMargins(0, 0, 0, 0);
    QList<QWidget *> chipList;
    for (const Record &file : std::as_const(m_files)) {
        auto *chip = new assignments::Chip(u"attach_file"_s, fileChipLabel(file), this);
        chip->setObjectName(u"file-chip"_s);
        const qint64 id = i(file, "id"_L1);
        // The id is kept on the chip so apply can match it against the removed list.
        chip->setProperty("fileId", id);
        flow->addWidget(chip);
        m_chips.append(chip);
        chipList.append(chip);
        // A press starts the download, also of a file marked for removal; while it runs, a
        // press shows it instead of starting another.
        connect(chip, &assignments::Chip::clicked, this, [this, file] {
            // The context set by setNoticeContext is used while it lives; once it is gone, this
            // widget is passed instead.
            detach(downloadFile(m_context ? m_context.data() : this, m_api, file));
        });
        // Picks up a download of this file's URL that is already running, so its progress shows on
        // a freshly built chip.
        chip->download()->followRunning(m_api, s(file, "url"_L1));
        // Without an onRemove callback, apply keeps every remove control hidden, so neither a
        // press nor the Delete key can ask for removal.
        if (m_onRemove) {
            connect(chip, &assignments::Chip::deleteClicked, this, [this, id] {
                // A copy: the owner may replace this row while it runs.
                const auto onRemove = m_onRemove;
                onRemove(id);
            });
        }
    }
    arrowKeys(chipList); // the arrows move from chip to chip
    // Sets the strike-through and the controls once for the initial removed list.
    apply();
}

void FileChips::setRemoved(const QList<qint64> &removed)
{
    m_removed = removed;
    apply();
}

void FileChips::apply()
{
    // Each chip falls into one of three cases. Without a callback it has no control. When marked
    // it gets an undo control to keep the file. Otherwise it gets a close control to remove it.
    for (assignments::Chip *chip : std::as_const(m_chips)) {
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
