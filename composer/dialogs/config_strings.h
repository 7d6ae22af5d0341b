// The composer's numbered message texts of the printer dialogs: the one process-wide table and
// its rows of keys and English defaults.
#ifndef QF_COMPOSER_DIALOGS_CONFIG_STRINGS_H
#define QF_COMPOSER_DIALOGS_CONFIG_STRINGS_H

#include "dialogs/locale_string_table.h"

// Locale section whose texts refresh the table.
#define QF_CONFIG_STRINGS_SECTION "xqfconfig_strings"

// Numbers of the texts that code outside the profile dialogs looks up.
enum config_string_id {
    CS_ERR_CANCELLED = 115,
    CS_ERR_EXECFAILED = 116
};

// Rows for ids 1 to 171 (none for 14, 80, 128, 132 and 169), ended by the row with id -1.
extern const locale_string_def config_string_defs[];

// The table: empty (every lookup gives the caller's default) until a dialog loads it.
extern locale_string_table config_strings;

#endif
