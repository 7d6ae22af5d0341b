// The job engine's preview table: its own copy of the pipeline's exported colour table, with
// the flags that tell the composer's soft proof how to show the job.
#include "job/qffilter_class.h"

#include <cstring>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Keeps the engine's own copy of a colour table, so that it shares no preview memory with the
// table passed in. The first copy allocates the struct and three channel buffers, whose size then
// stays fixed until free_previewtable; later copies reuse them and are refused when they need
// more. The flags are set again after each copy, because the copy overwrites the whole struct.
int qffilter_class::copy_previewtable(const color_table_export *table)
{
    if (!table)
        return QF_FAILED;
    if (!previewtable_) {
        const int32_t capacity = table->entries > 0 ? table->entries : QF_TABLE_ENTRIES;
        previewtable_ = static_cast<color_table_export *>(
            g_support->memalloc(sizeof(color_table_export), "qffilter::copy_previewtable(previewtable)"));
        if (!previewtable_)
            return QF_NO_MEMORY;
        // The zeroed channel pointers let free_previewtable clean up after an allocation that
        // fails halfway.
        std::memset(previewtable_, 0, sizeof(*previewtable_));
        previewtable_capacity_ = capacity;
        for (int16_t *&t : previewtable_->lab_preview) {
            t = static_cast<int16_t *>(
                g_support->memalloc(uint32_t(capacity) * 2, "qffilter::copy_previewtable(lab_preview)"));
            if (!t) {
                free_previewtable();
                return QF_NO_MEMORY;
            }
        }
    }
    // A table with more entries than the copy was made for would not fit.
    if (table->grid_points < 0 || table->grid_points > previewtable_capacity_) {
        g_os->printerror("qffilter::copy_previewtable: table of %d entries, room for %d", table->grid_points,
                         previewtable_capacity_);
        return QF_FAILED;
    }
    int16_t *own[3];
    // The struct assignment would replace the engine's buffer pointers with the caller's, so they
    // are set aside and put back.
    std::memcpy(own, previewtable_->lab_preview, sizeof(own));
    *previewtable_ = *table;
    std::memcpy(previewtable_->lab_preview, own, sizeof(own));
    for (int i = 0; i < 3; i++) {
        // A channel the source lacks is zeroed, or values from an earlier table would remain.
        if (table->lab_preview[i])
            std::memcpy(own[i], table->lab_preview[i], size_t(table->grid_points) * 2);
        else
            std::memset(own[i], 0, size_t(table->grid_points) * 2);
    }
    set_previewtable_flags();
    return QF_OK;
}

// Preferences win over the page record. With neither, mode stays 0 and the table is marked grey.
void qffilter_class::set_previewtable_flags()
{
    if (!previewtable_)
        return;
    int mode = 0, cartridge_colour = 0, screen = 0;
    if (prefs_) {
        mode = prefs_->get_item_id(QFI_COLORMODE);
        cartridge_colour = prefs_->get_item_value(QFI_CARTRIDGECOLOR);
        screen = prefs_->get_item_value(QFI_SCREENENABLED);
    } else if (page_) {
        mode = page_->color_mode;
        cartridge_colour = page_->cartridge_color;
        screen = page_->halftone;
    }
    // Mode 2 with cartridge colour and no screen gives 0; turning the screen on gives 1. Mode 5 is
    // not grey by itself but sets grey_photo.
    previewtable_->grey = (mode == 0 || mode == 1 || mode == 7 || !cartridge_colour || screen) ? 1 : 0;
    previewtable_->grey_photo = mode == 5 ? 1 : 0;
    previewtable_->negative = int16_t(negative_ ? 1 : 0);
}

// Does nothing without a table, and resets the pointer and capacity so that the next copy
// allocates afresh.
void qffilter_class::free_previewtable()
{
    if (!previewtable_)
        return;
    for (int16_t *t : previewtable_->lab_preview)
        if (t)
            g_support->memfree(t);
    g_support->memfree(previewtable_);
    previewtable_ = nullptr;
    previewtable_capacity_ = 0;
}
