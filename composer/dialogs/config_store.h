// The preference items as the driver settings dialog reads and writes them: a small interface
// over the preferences store, so that the dialog's rules also run on a table of items.
#ifndef QF_COMPOSER_DIALOGS_CONFIG_STORE_H
#define QF_COMPOSER_DIALOGS_CONFIG_STORE_H

#include <cstdint>

class prefs_class;

// Item of the printer description's GUI feature flags (bit 8 screen printing, bit 9 DTF).
constexpr int config_item_gui_features = 288;
constexpr int32_t gui_feature_screen_printing = 0x100;
constexpr int32_t gui_feature_dtf = 0x200;

// The item operations the dialog uses; every id is a preference item id.
class config_store {
public:
    virtual ~config_store() = default;
    // Current value, choice index or flag word; -1 for an id without an item.
    virtual int get_item_value(int id) = 0;
    // Stores a value in memory with the item's range checks; 0 or the store's failure.
    virtual int set_item_value(int id, int value) = 0;
    // Description-file id of the current choice (a numeric item's value).
    virtual int get_item_id(int id) = 0;
    // Selects the first choice with that description-file id, else choice 0.
    virtual int set_item_id(int id, int description_id) = 0;
    // Number of choices of a list item.
    virtual int get_item_count(int id) = 0;
    // Description-file id of choice n, -1 when it has none.
    virtual int get_itemval_id(int id, int n) = 0;
    // Display text and key of choice n (UTF-8); never null.
    virtual const char *get_itemval_text(int id, int n) = 0;
    virtual const char *get_itemval_key(int id, int n) = 0;
    // Display text of the current choice; never null.
    virtual const char *get_item_text(int id) = 0;
    // Lowest and highest value the item accepts.
    virtual int get_item_min(int id) = 0;
    virtual int get_item_max(int id) = 0;
};

// The interface over a real preferences store (not owned); item 288 reads the GUI feature
// flags of the selected printer's description.
class prefs_config_store : public config_store {
public:
    explicit prefs_config_store(prefs_class *prefs) : prefs_(prefs) {}
    int get_item_value(int id) override;
    int set_item_value(int id, int value) override;
    int get_item_id(int id) override;
    int set_item_id(int id, int description_id) override;
    int get_item_count(int id) override;
    int get_itemval_id(int id, int n) override;
    const char *get_itemval_text(int id, int n) override;
    const char *get_itemval_key(int id, int n) override;
    const char *get_item_text(int id) override;
    int get_item_min(int id) override;
    int get_item_max(int id) override;
    prefs_class *prefs() const { return prefs_; }

private:
    prefs_class *prefs_;
};

#endif
