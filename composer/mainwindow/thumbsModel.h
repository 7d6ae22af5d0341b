// The source strip's model: one row per decoded source with its preview, label, kind and
// image index, and the copy count a relayout places of it; its rows are dragged as the item
// format the canvas reads.
#ifndef QF_COMPOSER_MAINWINDOW_THUMBSMODEL_H
#define QF_COMPOSER_MAINWINDOW_THUMBSMODEL_H

#include <QAbstractListModel>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <cstdint>

// Kind byte of a row: a page of the print job or of a PDF document, or an image file.
constexpr int32_t thumb_kind_page = 1;
constexpr int32_t thumb_kind_image_file = 3;

class thumbsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit thumbsModel(QObject *parent = nullptr);

    // Appends a row with a copy of pixmap, the label, the kind and the image index (its low
    // 24 bits), and one copy.
    void addSource(const QPixmap &pixmap, const QString &label, int32_t imageIndex, bool isImageFile);
    // Removes one row; a row out of range removes nothing.
    void removeSource(int row);
    // Removes every row at once.
    void clear();
    // The row's image index (bits 0-23 of its code), kind (bits 24-31) and copy count; -1, 0
    // and 0 for a row out of range.
    int32_t imageIndexAt(int row) const;
    int32_t kindAt(int row) const;
    int32_t copiesAt(int row) const;
    // Stores the row's copy count (never below 0) and reports the row as changed.
    void setCopies(int row, int32_t n);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Label, preview icon, font, centred alignment and the grey background of a row.
    QVariant data(const QModelIndex &index, int role) const override;
    QStringList mimeTypes() const override;
    // The image indexes of the rows, each once, in the order given.
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    // Takes every drop and changes nothing.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    Qt::DropActions supportedDropActions() const override;
    // Rows are dragged; the strip itself takes drops.
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<QPixmap> pixmaps;
    QStringList labels;
    QList<int32_t> codes;
    QList<int32_t> copies;
};

#endif
