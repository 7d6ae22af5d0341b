// Drag data of the editor: reading the item format's payload safely and classing file names.
#include "editor/editor_drops.h"

#include <QByteArray>
#include <QDataStream>
#include <QFileInfo>
#include <QMimeData>
#include <QtGlobal>

// Classes dropped files by suffix and takes an image index out of item drag data. The index passes
// four checks in turn, namely format present, string readable, decimal number and within the image
// list, and the caller's variable is written only when all of them pass.
const char *const item_drag_format = "application/x-dnditemdata";

namespace {

struct suffix_kind {
    const char *suffix;
    drop_file_kind kind;
};

const suffix_kind accepted_suffixes[] = {
    {"bmp", drop_image_file},    {"jpg", drop_image_file},     {"jpeg", drop_image_file},
    {"tiff", drop_image_file},   {"tif", drop_image_file},     {"png", drop_image_file},
    {"gif", drop_image_file},    {"pdf", drop_document_file},  {"ps", drop_document_file},
    {"eps", drop_document_file},
};

} // namespace

drop_file_kind drop_kind_of(const QString &path)
{
    // Only what follows the last dot counts: Scan.PDF gives pdf, while photo.jpg.bak gives bak and
    // is not accepted.
    const QString suffix = QFileInfo(path.toLower()).suffix();
    for (const suffix_kind &s : accepted_suffixes)
        if (suffix == QLatin1String(s.suffix))
            return s.kind;
    return drop_not_accepted;
}

bool read_item_drag_index(const QMimeData *data, int32_t image_count, int32_t *index)
{
    if (!data || !data->hasFormat(QLatin1String(item_drag_format)))
        return false;
    const QByteArray payload = data->data(QLatin1String(item_drag_format));
    QDataStream in(payload);
    in.setVersion(QDataStream::Qt_DefaultCompiledVersion);
    QString first;
    in >> first;
    if (in.status() != QDataStream::Ok) {
        qWarning("item drag data of %d bytes without a readable index ignored",
                 static_cast<int>(payload.size()));
        return false;
    }
    bool ok = false;
    const qlonglong value = first.toLongLong(&ok, 10);
    // The range check runs on the 64-bit value, before the narrowing: 4294967296 would become 0 as
    // int32_t and pass for the first image. An empty list refuses every index.
    if (!ok || value < 0 || value >= image_count) {
        qWarning("item drag data naming image '%s' of %d ignored",
                 qPrintable(first.left(32)), static_cast<int>(image_count));
        return false;
    }
    *index = static_cast<int32_t>(value);
    return true;
}
