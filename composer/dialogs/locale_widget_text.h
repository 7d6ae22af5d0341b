// Widget texts from the driver's locale string file: one widget's text, title or tool tip set
// from one key of the selected section, and texts looked up by key with a default.
#ifndef QF_COMPOSER_DIALOGS_LOCALE_WIDGET_TEXT_H
#define QF_COMPOSER_DIALOGS_LOCALE_WIDGET_TEXT_H

#include <QString>

class QAbstractButton;
class QGroupBox;
class QLabel;
class localefile_class;

// Section of the message texts of the setup and test page dialogs.
#define QF_SETUP_STRINGS_SECTION "xqfsetup_strings"

// The button's text when the key has one, then its tool tip when the key has a non-empty one.
void set_button_text(localefile_class *locale, QAbstractButton *button, const char *key);
// The label's text when the key has one.
void set_label_text(localefile_class *locale, QLabel *label, const char *key);
// The group box's title when the key has one.
void set_groupbox_title(localefile_class *locale, QGroupBox *box, const char *key);
// Selects a section of the locale file (its result is of no use to the dialogs).
void select_locale_section(localefile_class *locale, const char *section);
// The key's text (UTF-8), after selecting the section when one is given; else the default,
// else an empty string.
QString locale_string(localefile_class *locale, const char *key, const char *def,
                      const char *section = nullptr);
// locale_string in the section of the setup dialogs' messages.
QString setup_string(localefile_class *locale, const char *key, const char *def);

#endif
