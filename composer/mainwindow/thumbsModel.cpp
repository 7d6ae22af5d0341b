// The source strip's model: four parallel lists of previews, labels, codes and copy counts,
// shown by the strip's view and dragged to the canvas as image indexes.
#include "mainwindow/thumbsModel.h"

#include "editor/editor_drops.h"

#include <QByteArray>
#include <QDataStream>
#include <QFont>
#include <QIcon>
#include <QMimeData>

namespace {

// A code holds the kind above the 24 index bits: kind 3 with index 5 is 0x03000005.
constexpr int32_t index_mask = 0xFFFFFF;
constexpr int kind_shift = 24;

} // namespace

thumbsModel::thumbsModel(QObject *parent) : QAbstractListModel(parent) {}

void thumbsModel::addSource(const QPixmap &pixmap, const QString &label, int32_t imageIndex,
                            bool isImageFile)
{
    const int row = codes.size();
    // Qt requires the begin call before the lists change and the end call after, or attached views
    // lose track of the rows.
    beginInsertRows(QModelIndex(), row, row);
    pixmaps.append(pixmap);
    labels.append(label);
    const uint32_t kind = isImageFile ? thumb_kind_image_file : thumb_kind_page;
    // The mask keeps an index beyond 24 bits, or a negative one, from spilling into the kind.
    codes.append((int32_t)(kind << kind_shift | ((uint32_t)imageIndex & index_mask)));
    copies.append(1);
    endInsertRows();
}

void thumbsModel::removeSource(int row)
{
    if (row < 0 || row >= codes.size())
        return;
    // The row goes from all four lists between the two calls, because equal positions are what
    // ties a preview to its label, code and count.
    beginRemoveRows(QModelIndex(), row, row);
    if (row < pixmaps.size())
        pixmaps.removeAt(row);
    labels.removeAt(row);
    codes.removeAt(row);
    copies.removeAt(row);
    endRemoveRows();
}

void thumbsModel::clear()
{
    beginResetModel();
    pixmaps.clear();
    labels.clear();
    codes.clear();
    copies.clear();
    endResetModel();
}

int32_t thumbsModel::imageIndexAt(int row) const
{
    return row >= 0 && row < codes.size() ? codes[row] & index_mask : -1;
}

int32_t thumbsModel::kindAt(int row) const
{
    // The shift is done unsigned so that a kind of 128 or more would not come back negative.
    return row >= 0 && row < codes.size() ? (int32_t)((uint32_t)codes[row] >> kind_shift) : 0;
}

int32_t thumbsModel::copiesAt(int row) const
{
    return row >= 0 && row < copies.size() ? copies[row] : 0;
}

void thumbsModel::setCopies(int row, int32_t n)
{
    if (row < 0 || row >= copies.size())
        return;
    // A negative count is stored as 0; the row itself stays in the strip.
    copies[row] = n < 0 ? 0 : n;
    const QModelIndex changed = index(row, 0);
    emit dataChanged(changed, changed);
}

int thumbsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : codes.size();
}

QVariant thumbsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return row >= 0 && row < labels.size() ? labels[row] : QString();
    case Qt::DecorationRole:
        return QIcon(row >= 0 && row < pixmaps.size() ? pixmaps[row] : QPixmap());
    case Qt::FontRole: {
        QFont font;
        font.setWeight(50);
        return font;
    }
    case Qt::TextAlignmentRole:
        return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::BackgroundRole:
        return QColor(200, 200, 200);
    default:
        return QVariant();
    }
}

QStringList thumbsModel::mimeTypes() const
{
    return {QStringLiteral("application/vnd.text.list"), QLatin1String(item_drag_format)};
}

QMimeData *thumbsModel::mimeData(const QModelIndexList &indexes) const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Duplicates are judged by image index, not by row, so two rows showing the same image are
    // written once. The first one met decides the place in the order.
    QList<int32_t> written;
    for (const QModelIndex &i : indexes) {
        if (!i.isValid())
            continue;
        const int32_t image = imageIndexAt(i.row());
        if (written.contains(image))
            continue;
        written.append(image);
        // Each index goes out as a serialized QString with no count in front, so a reader has to
        // go on until the data ends. Changing the type written here would break the reading side.
        out << QString::number(image);
    }
    // The caller takes ownership of the returned object, as usual for Qt's mimeData.
    auto *data = new QMimeData();
    data->setData(QLatin1String(item_drag_format), bytes);
    return data;
}

bool thumbsModel::dropMimeData(const QMimeData *, Qt::DropAction, int, int, const QModelIndex &)
{
    // Reports the drop as handled without inserting rows, so the base class's own decoding of
    // dropped data does not run.
    return true;
}

Qt::DropActions thumbsModel::supportedDropActions() const
{
    // Copy only: after a move, Qt's item views may remove the dragged rows from the source model.
    return Qt::CopyAction;
}

Qt::ItemFlags thumbsModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags base = QAbstractListModel::flags(index);
    // The invalid index stands for the area outside the rows, so drops are accepted there and not
    // on a single row.
    return index.isValid() ? base | Qt::ItemIsDragEnabled : base | Qt::ItemIsDropEnabled;
}
