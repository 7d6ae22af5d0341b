// A stand-in of the printer profiles dialog for the tests of the dialogs it opens: a dialog
// with the profile list, the store's items filled into combo boxes as the profiles dialog
// fills them, the utility pages of a real printer utility, and the calls it received.
#ifndef QF_TESTS_COMPOSER_DIALOGS_PROFILE_HOST_STANDIN_H
#define QF_TESTS_COMPOSER_DIALOGS_PROFILE_HOST_STANDIN_H

#include <QComboBox>
#include <QDialog>
#include <QVBoxLayout>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "calibration/control.h"
#include "dialogs/config_strings.h"
#include "dialogs/profile_dialog_host.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"

namespace qf_test {

// Keeps a live dialog with a profile combo and answers the host interface from a store, locale and
// utility that the caller passes in. Construction already fills the profile combo, so the store
// must be usable by then and the call records are not empty when a test starts. Filling a combo
// goes through one routine that reads the store, may write the selection back to it, and for user
// profiles reports the choice onward. Choices are passed around as store indexes, not combo rows.
class profile_host_standin : public profile_dialog_host {
public:
    // The utility is the caller's, already open on the store's configuration.
    profile_host_standin(prefs_class *store, localefile_class *locale, control *utility)
        : store_(store), locale_(locale), utility_(utility, [](control *) {})
    {
        std::memset(&request_, 0, sizeof(request_));
        new QVBoxLayout(&dialog);
        profiles = new QComboBox(&dialog);
        // The name has to be set before the first fill, because the fill record is built from it.
        profiles->setObjectName("ComboProfiles");
        dialog.layout()->addWidget(profiles);
        config_strings.load(locale, config_string_defs);
        if (locale && locale->select_section(QF_CONFIG_STRINGS_SECTION) == 0)
            config_strings.refresh();
        fillProfileCombo();
    }

    QWidget *profile_dialog() override { return &dialog; }
    prefs_class *profile_prefs() override { return store_; }
    localefile_class *profile_locale() override { return locale_; }
    std::shared_ptr<control> profile_control() override { return utility_; }
    utility_request *profile_request() override { return &request_; }

    void fillCombo(QComboBox *box, int kind) override
    {
        // Recorded before the kind is checked, so requests that fill nothing are logged too.
        fills.push_back(box->objectName().toStdString() + ":" + std::to_string(kind));
        static const int items[9] = {QFI_PAPER, -1, QFI_PROFILEPAPER, -1, QFI_QUALITY,
                                     QFI_NEWSIZE, QFI_FEED, QFI_AUXVALUE, QFI_BORDERLESS};
        const int item = kind >= 0 && kind < 9 ? items[kind] : -1;
        if (item < 0)
            return;
        box->clear();
        const int count = store_->get_item_count(item);
        const int current = store_->get_item_value(item);
        if (kind == kind_quality) {
            for (int i = 0; i < count; i++)
                box->addItem(QString::fromUtf8(text(store_->get_itemval_text(item, i))).left(100) +
                                 " (" +
                                 QString::fromUtf8(text(store_->get_itemval_key(item, i))).left(100) +
                                 ")",
                             i);
            // The stored value is only displayed here, never written back; if no entry carries it,
            // findData gives -1 and the combo shows no selection.
            box->setCurrentIndex(box->findData(current));
            return;
        }
        int first = -1, match = -1;
        for (int i = 0; i < count; i++) {
            // Skipped entries make rows and store indexes differ. With ids 5, 1000, 1001 and
            // current index 0, the rows carry 1 and 2, nothing matches, and index 1 is selected at
            // row 0.
            if (kind == kind_user_profiles && store_->get_itemval_id(item, i) < 1000)
                continue;
            box->addItem(QString::fromUtf8(text(store_->get_itemval_text(item, i))), i);
            if (first < 0)
                first = i;
            if (i == current)
                match = i;
        }
        const int selected = match >= 0 ? match : first;
        if (box->count() > 0) {
            // Writing back moves the store off an entry that the list left out; an empty list
            // leaves the store's value alone.
            store_->set_item_value(item, selected);
            box->setCurrentIndex(box->findData(selected));
        }
        if (kind == kind_user_profiles)
            showProfileData(box->count() > 0 ? selected : -1);
    }
    void fillProfileCombo() override { fillCombo(profiles, kind_user_profiles); }
    int showProfileData(int choice) override
    {
        shown.push_back(choice);
        return 1;
    }
    int shownProfileChoice() override
    {
        // Returns the store index held as item data, or -1 for an empty list.
        return profiles->count() > 0 ? profiles->currentData().toInt() : -1;
    }
    int findUtilityPage(int page_id) override
    {
        // The first page of the requested type wins.
        for (int n = 0; n < utility_->get_page_count(); n++)
            if (utility_->get_page_entry(n)->type == page_id)
                return n;
        return -1;
    }
    int findChartPage(int page_id) override { return findUtilityPage(page_id); }

    QDialog dialog;
    QComboBox *profiles = nullptr;
    // "object:kind" of each fillCombo, and the choices shown, in order.
    std::vector<std::string> fills;
    std::vector<int> shown;

private:
    static const char *text(const char *s) { return s ? s : ""; }
    prefs_class *store_;
    localefile_class *locale_;
    std::shared_ptr<control> utility_;
    utility_request request_;
};

} // namespace qf_test

#endif
