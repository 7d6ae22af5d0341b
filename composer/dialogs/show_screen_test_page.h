// Opening the screen-printing test page dialog from the driver settings dialog.
#ifndef QF_COMPOSER_DIALOGS_SHOW_SCREEN_TEST_PAGE_H
#define QF_COMPOSER_DIALOGS_SHOW_SCREEN_TEST_PAGE_H

#include <functional>

class prefs_class;

// Runs the dialog modal for kind 0 (ink saturation test, "Test Page") or 1 (calibration
// test, "Adjust Dot Gain") on the settings dialog's store: 0, or -5 when the locale file of
// the composer's language does not open (no dialog is shown then). The dialog writes its
// items into the store as they change; refresh runs after it has closed, whichever way, so
// that the caller shows and uses the changed settings.
int show_screen_test_page(prefs_class *prefs, int kind, const std::function<void()> &refresh = {});

#endif
