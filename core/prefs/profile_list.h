// The profile list "profiles.lst" in the profiles directory: user paper profiles
// ("Profile%d") and user colour spaces ("RGB%d", "CMYK%d") under one id sequence from 1000.
#ifndef QF_PREFS_PROFILE_LIST_H
#define QF_PREFS_PROFILE_LIST_H

class ini_class;

namespace profile_list {

// Header section of the list.
extern const char header[];
// The first id of the sequence.
const int first_id = 1000;

// Full path of the list in the profiles directory for reading, or for writing.
void list_path(char *path, int for_write);
// Reads the list into the cursor; when it cannot be opened or lacks its header, logs the
// matching message and starts a new list holding only the header. 0 or -4.
int open_or_start(ini_class *list, const char *open_message, const char *header_message);
// The id a new entry takes: the highest id of every entry plus 1, at least first_id.
int next_id(ini_class *list);
// Installation state of a profile data file by its name for the configuration short_name:
// "no-list", "faulty-list", "not-installed", "installed-other", "installed-printer" or
// "installed-global" into text (at least 20 bytes).
void installation_state(const char *profile_name, const char *short_name, char *text);
// Copies a file to base name + ".qfd" in the profiles directory for writing: 0, -4, -5 (also
// for a base name that is not a plain path component).
int profile_set_file(const char *source, const char *base);

} // namespace profile_list

#endif
