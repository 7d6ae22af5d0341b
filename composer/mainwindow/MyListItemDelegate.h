// The source strip's painter: each source as a rounded tile with its preview and label, the
// remove and add squares of a selected tile, and the badge with the copy count; clicks on
// the squares lower or raise the count.
#ifndef QF_COMPOSER_MAINWINDOW_MYLISTITEMDELEGATE_H
#define QF_COMPOSER_MAINWINDOW_MYLISTITEMDELEGATE_H

#include <QPixmap>
#include <QStyledItemDelegate>

class QListView;

// The point size of the copy badge's number: smaller as the number grows wider.
int copy_badge_point_size(int copies);

class MyListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // A delegate for view (may be null), with the icons of its device pixel ratio.
    explicit MyListItemDelegate(QListView *view, QObject *parent = nullptr);

    // Paints the tile of one row (see the file's comment).
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    // The view's icon size.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // A press or double click on the remove square lowers the row's copies (not below 0),
    // on the add square raises them; the event goes on to the view in every case.
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    QListView *view = nullptr;
    QPixmap deletePixmap, addPixmap;
};

#endif
