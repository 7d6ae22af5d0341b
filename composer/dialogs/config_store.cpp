// The preference items as the driver settings dialog reads and writes them, over the real
// preferences store.
#include "dialogs/config_store.h"

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"

namespace {
// Forwards item operations to a prefs_class that it does not own. While that pointer is null,
// readers answer with fixed fallbacks (-1 for values and ids, 0 for counts and limits, an empty
// string for texts) and setters return QF_FAILED. Item 288 and numeric items without choices are
// answered by a different route.
const char *text_or_empty(const char *text) { return text ? text : ""; }

// A number or a flag without a list of choices (copies, collate, mirror): its value stands
// for the id of a choice.
bool numeric_item(prefs_class *p, int id)
{
    // An id without a row counts as not numeric. A number or flag that does have choices is still
    // selected by description id.
    const pref_item *row = pref_item_row(id);
    return row && (row->kind == QK_NUMBER || row->kind == QK_FLAG) && p->get_item_count(id) <= 0;
}
} // namespace

int prefs_config_store::get_item_value(int id)
{
    if (!prefs_)
        return -1;
    // Only reading is redirected: set_item_value passes 288 on like any other id.
    if (id == config_item_gui_features)
        return static_cast<int>(prefs_->get_description_record()->gui_flag_bits);
    return prefs_->get_item_value(id);
}

int prefs_config_store::set_item_value(int id, int value)
{
    return prefs_ ? prefs_->set_item_value(id, value) : QF_FAILED;
}

int prefs_config_store::get_item_id(int id)
{
    if (!prefs_)
        return -1;
    return numeric_item(prefs_, id) ? prefs_->get_item_value(id) : prefs_->get_item_id(id);
}

int prefs_config_store::set_item_id(int id, int description_id)
{
    if (!prefs_)
        return QF_FAILED;
    // This must use the same test as get_item_id, because presets save with one and load with the
    // other: 3 copies are saved as 3 and come back as the value 3, not as a choice with id 3.
    return numeric_item(prefs_, id) ? prefs_->set_item_value(id, description_id)
                                    : prefs_->set_item_id(id, description_id);
}

int prefs_config_store::get_item_count(int id) { return prefs_ ? prefs_->get_item_count(id) : 0; }

int prefs_config_store::get_itemval_id(int id, int n)
{
    return prefs_ ? prefs_->get_itemval_id(id, n) : -1;
}

const char *prefs_config_store::get_itemval_text(int id, int n)
{
    return prefs_ ? text_or_empty(prefs_->get_itemval_text(id, n)) : "";
}

const char *prefs_config_store::get_itemval_key(int id, int n)
{
    return prefs_ ? text_or_empty(prefs_->get_itemval_key(id, n)) : "";
}

const char *prefs_config_store::get_item_text(int id)
{
    return prefs_ ? text_or_empty(prefs_->get_item_text(id)) : "";
}

int prefs_config_store::get_item_min(int id) { return prefs_ ? prefs_->get_item_min(id) : 0; }

int prefs_config_store::get_item_max(int id) { return prefs_ ? prefs_->get_item_max(id) : 0; }
