// The settings dialog over the real preferences store and the printers of the bundled driver
// data: every list filled with the store's choices, the printer's feature flags deciding the
// categories, the roll width frame by the printer's rolls, and a load then a store leaving every
// bound item as it was.
#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "dialogs/config_data.h"
#include "dialogs/config_store.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"
#include "ui_config.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A spool back end that gives the store one configuration of the driver named.
class one_queue : public spoolsystem_class {
public:
    static inline std::string driver;
    static spoolsystem_class *make(int) { return new one_queue(); }
    int read_queues() override
    {
        int index = -1;
        const int n = qf_test::driver_index(prefs, driver.c_str());
        if (n < 0 || prefs->new_config(-1, n, &index, nullptr) != 0)
            return QF_FAILED;
        prefs->set_item_strval(QFI_SHORT, "queue");
        prefs->save_config(0);
        return prefs->select_config(0);
    }
};

class config_real_store : public qf_test::store_test {
protected:
    void open_for(const char *driver)
    {
        env_ = new qf_test::env();
        ASSERT_EQ("", qf_test::copy_bundled_share(env_));
        one_queue::driver = driver;
        spoolsystem_class::set_factory(one_queue::make);
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(0, store->open(1, 0, 0));
        ASSERT_EQ(1, store->get_num_configs());
        ASSERT_EQ(0, store->select_config(0));
    }
};

// Every item a binding row names, with its value.
std::map<int, int> bound_items(prefs_class *store)
{
    std::map<int, int> values;
    for (int r = 0; r < config_combo_rows; r++)
        values[config_combo_table[r].item] = store->get_item_value(config_combo_table[r].item);
    for (int r = 0; r < config_check_rows; r++)
        if (config_check_table[r].item != config_no_item)
            values[config_check_table[r].item] = store->get_item_value(config_check_table[r].item);
    for (int r = 0; r < config_slider_rows; r++)
        values[config_slider_table[r].item] = store->get_item_value(config_slider_table[r].item);
    for (int r = 0; r < config_spin_rows; r++)
        values[config_spin_table[r].item] = store->get_item_value(config_spin_table[r].item);
    values[224] = store->get_item_value(224);
    return values;
}

TEST_F(config_real_store, bundled_printers_fill_the_dialog_and_a_round_trip_keeps_their_items)
{
    for (const char *driver : {"Epson_PhotoStudio_6C", "HP_DesignRoll_R44", "Quill_ColorLaser_CL600",
                               "Image_TIFF"}) {
        SCOPED_TRACE(driver);
        if (store) {
            store->close();
            prefs_class::destroy(store);
            store = nullptr;
        }
        spoolsystem_class::set_factory(nullptr);
        delete env_;
        env_ = nullptr;
        open_for(driver);
        qf_test::forms_app();
        prefs_config_store items(store);
        const int features = items.get_item_value(config_item_gui_features);
        EXPECT_EQ(static_cast<int>(store->get_description_record()->gui_flag_bits), features);
        // Settings the description's defaults leave on the slider grid.
        const std::map<int, int> before = bound_items(store);
        QWidget container;
        new QVBoxLayout(&container);
        config dialog(store, nullptr, &container, true);
        Ui_config *ui = dialog.form();
        EXPECT_EQ(store->get_item_count(42), ui->comboQuality->count());
        EXPECT_EQ(store->get_item_count(41), ui->comboMediatype->count());
        EXPECT_EQ(store->get_item_count(38), ui->comboColormode->count());
        EXPECT_EQ(store->get_item_id(42), ui->comboQuality->currentData().toInt());
        EXPECT_EQ(store->get_item_id(41), ui->comboMediatype->currentData().toInt());
        EXPECT_EQ(store->get_item_count(212) > 0, !ui->frameRollWidth->isHidden());
        EXPECT_EQ(store->get_item_count(212), ui->comboRollWidth->count());
        EXPECT_EQ(store->get_item_count(39) > 1, !ui->comboCartridge->isHidden());
        int categories = 6;
        categories += (features & gui_feature_screen_printing) ? 1 : 0;
        categories += (features & gui_feature_dtf) ? 1 : 0;
        EXPECT_EQ(categories, dialog.tree()->topLevelItemCount());
        // The load moved every slider to its grid value; a store writes the same values back.
        const std::map<int, int> loaded = bound_items(store);
        syncWithPrefs(dialog.binding(), sync_store);
        EXPECT_EQ(loaded, bound_items(store));
        // Values already on the grid are unchanged by the dialog.
        for (const auto &item : before) {
            if (item.first != 102 && item.first != 223 && item.first != 262 &&
                item.first != 263 && item.first != 265) {
                EXPECT_EQ(item.second, loaded.at(item.first)) << "item " << item.first;
            }
        }
        dialog.refreshTiles();
        EXPECT_EQ(loaded, bound_items(store));
    }
}

} // namespace
