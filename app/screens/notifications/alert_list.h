#pragma once
// The list of the alerts page as a model and a view, so that a long history stays quick: the
// rows are painted by one delegate, not made of widgets, and appending a page of alerts adds
// rows to the model without touching the ones above.
//
//   AlertModel     the loaded alerts, in the service's order (the page's `items`)
//   AlertDelegate  paints a row as a list row looks: bell, title, body and time, link icon
//   AlertList      the view: exactly as tall as its rows (the page scrolls, not the list),
//                  hover and press fills, a keyboard focus ring, opened() on a click, Enter,
//                  Return or Space
#include "api.h"

#include <QAbstractListModel>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>
#include <functional>

namespace korvid::notifications {

class AlertModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    const QList<Record> &items() const { return m_items; }
    void reset(const QList<Record> &items);
    void append(const QList<Record> &items);
    // Marks read the items `which` picks; a row changes only when it was unread.
    void markRead(const std::function<bool(const Record &)> &which);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Record> m_items;
};

class AlertDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height of a row: three lines with a body, two without.
    static int rowHeight(bool hasBody);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};

class AlertList : public QListView {
    Q_OBJECT
public:
    explicit AlertList(AlertModel *model, QWidget *parent = nullptr);

    // Whether the focus ring shows (the focus came from the keyboard).
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    // The row held down by the mouse, or -1.
    int pressedRow() const { return m_pressedRow; }

Q_SIGNALS:
    void opened(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void fitHeight();

    bool m_keyboardFocus = false;
    int m_pressedRow = -1;
};

} // namespace korvid::notifications
