// The editor's drag data: the thumbnail list's item format with its image index, and the file
// suffixes the editor accepts from outside, with the loading mode of each kind.
#ifndef QF_EDITOR_EDITOR_DROPS_H
#define QF_EDITOR_EDITOR_DROPS_H

#include <QString>
#include <cstdint>

class QMimeData;

// MIME type of a source page dragged from the thumbnail list.
extern const char *const item_drag_format;

// What a dropped file is loaded as.
enum drop_file_kind : int32_t { drop_not_accepted = 0, drop_image_file = 1, drop_document_file = 2 };
// Loading modes handed to the refine thread with a dropped file.
constexpr int32_t drop_mode_image = 1;
constexpr int32_t drop_mode_document = 0x1001;   // bit 12: the document source

// The kind of file a path names, by its suffix, whatever its case.
drop_file_kind drop_kind_of(const QString &path);

// Reads the first image index of item drag data that comes from any process: true and the
// index when the payload is a readable stream whose first string is a decimal number naming
// an entry of an image list of image_count entries; false (logged) for anything else.
bool read_item_drag_index(const QMimeData *data, int32_t image_count, int32_t *index);

#endif
