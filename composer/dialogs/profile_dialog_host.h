// What the new profile wizard and the chart road need of the printer profiles dialog that
// opens them: its store, locale file, printer utility and request, and its profile list.
#ifndef QF_COMPOSER_DIALOGS_PROFILE_DIALOG_HOST_H
#define QF_COMPOSER_DIALOGS_PROFILE_DIALOG_HOST_H

#include <memory>

class QComboBox;
class QWidget;
class control;
class localefile_class;
class prefs_class;
struct utility_request;

class profile_dialog_host {
public:
    // The kinds of fillCombo: the item each fills from.
    enum profile_kind {
        kind_user_profiles = 0,
        kind_paper_class = 2,
        kind_quality = 4,
        kind_media_size = 5,
        kind_input_slot = 6,
        kind_icm_method = 7,
        kind_borderless = 8
    };

    virtual ~profile_dialog_host() {}

    // The dialog itself: the parent of the wizard, the chart dialogs and their boxes.
    virtual QWidget *profile_dialog() = 0;
    virtual prefs_class *profile_prefs() = 0;
    // The opened locale file, to which config_strings is bound.
    virtual localefile_class *profile_locale() = 0;
    // The printer utility of the configuration.
    virtual std::shared_ptr<control> profile_control() = 0;
    // The parameter record of the utility pages (zero-filled when the dialog was built).
    virtual utility_request *profile_request() = 0;

    // Fills a combo box with the choices of the kind's item.
    virtual void fillCombo(QComboBox *box, int kind) = 0;
    // Rebuilds the profile list from the store, the current profile selected and shown.
    virtual void fillProfileCombo() = 0;
    // Shows the data of paper profile choice (-1: none); 1.
    virtual int showProfileData(int choice) = 0;
    // The choice of the profile list's current entry (-1 when the list is empty).
    virtual int shownProfileChoice() = 0;
    // Index of the first utility page with that id, or -1.
    virtual int findUtilityPage(int page_id) = 0;
    // The same, with a warning when the printer has no utility pages at all.
    virtual int findChartPage(int page_id) = 0;
};

#endif
