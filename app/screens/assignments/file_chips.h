#pragma once
// The row of attachment chips: one chip per file record ("name", "size", "url"), wrapping, 8
// logical pixels apart both ways. Pressing a chip downloads the file and opens it
// (downloadFile). With `onRemove` each chip also carries a control that marks the file for
// removal or takes the mark back; marked files (those in `removed`) show their label grey and
// struck through. The chips never change by themselves: the owner of `removed` calls
// setRemoved after onRemove.
//
// While a chip's file downloads, a thin bar along the chip's foot shows how far it has come
// (its accessible name says the percent and the size when known), and a "Cancel" control
// stops it; a press meanwhile shows the running download instead of starting another.
//
// Object names: "file-chip" (each chip, property "fileId"), "chip-delete" (its control),
// "chip-cancel" (the control that stops its download).
#include "api.h"
#include "ui/focus.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace korvid {

class DownloadFollower;
class ElidedLabel;

namespace assignments {

// A rounded chip 32 high: a leading icon, a one-line label (a long one is cut in the middle,
// whole in its tooltip) and an optional trailing delete control. It is a painted button: a
// click, Enter, Return or Space give clicked(); Delete gives deleteClicked() while the control
// shows. Hover and press fill it; the blue focus border shows only when the focus came from
// the keyboard, never after a click.
class Chip : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int iconSize = 18;
    static constexpr int height = 32;
    static constexpr int maxLabelWidth = 360;

    Chip(const QString &icon, const QString &label, QWidget *parent = nullptr);

    // The whole label (the chip shows a long one shortened).
    QString label() const;
    // A grey, struck-through label.
    void setStruck(bool struck);
    bool struck() const { return m_struck; }
    // Shows the trailing control with `icon` and `tooltip`; an empty icon removes it.
    void setDeleteControl(const QString &icon, const QString &tooltip);
    QToolButton *deleteControl() const { return m_delete; }
    // Shows the progress of `watch` until it ends, with "Cancel".
    void follow(TransferWatch *watch);
    TransferWatch *followed() const;
    QToolButton *cancelControl() const { return m_cancel; }
    // The downloads of this chip's file that it shows.
    DownloadFollower *download() const { return m_download; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void deleteClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showProgress();

    ElidedLabel *m_label;
    QToolButton *m_delete;
    DownloadFollower *m_download;
    QToolButton *m_cancel;
    bool m_struck = false;
};

} // namespace assignments

class FileChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int gap = 8;

    FileChips(Api &api, QList<Record> files, std::function<void(qint64)> onRemove = {},
              QList<qint64> removed = {}, QWidget *parent = nullptr);

    void setRemoved(const QList<qint64> &removed);
    // The page whose notices the downloads show, and which must still exist for them to show
    // (by default the chips themselves; a page that rebuilds its content passes itself).
    void setNoticeContext(QWidget *page) { m_context = page; }
    QList<assignments::Chip *> chips() const { return m_chips; }

private:
    void apply();

    Api &m_api;
    QList<Record> m_files;
    std::function<void(qint64)> m_onRemove;
    QList<qint64> m_removed;
    QList<assignments::Chip *> m_chips;
    QPointer<QWidget> m_context;
};

// The label of a file chip: the name and its size, "report.pdf (37 KB)".
QString fileChipLabel(const Record &file);

} // namespace korvid
