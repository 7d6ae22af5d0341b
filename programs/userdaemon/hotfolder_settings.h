// Where the user's hot folder is: the Hotfolder switch of the global settings, the folder's path
// in the user settings (made from the home directory on first use), and the folder on disk.
#ifndef QF_USERDAEMON_HOTFOLDER_SETTINGS_H
#define QF_USERDAEMON_HOTFOLDER_SETTINGS_H

namespace userdaemon {

// Writes HotfolderDir = home directory + "/" + the Hotfolder value into the user settings:
// 0, 1 when Hotfolder is absent, or the failure of the write (-999 for a path too long).
int create_hotfolder_setting();

// The hot folder's full path (260 bytes) for watching, its directories made (0700) where they
// are missing: 0; 1 without a Hotfolder key (nothing logged); non-zero, logged, when the
// setting is empty or not absolute or the folder cannot be made.
int get_hotfolder_dir(char *path);

} // namespace userdaemon

#endif
