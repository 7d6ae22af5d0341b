// The composer's preview cache directory: made private (0700) under the user's cache
// location, emptied entry by entry without following links, and removed.
#ifndef QF_COMPOSER_MAINWINDOW_PREVIEW_CACHE_DIR_H
#define QF_COMPOSER_MAINWINDOW_PREVIEW_CACHE_DIR_H

#include <string>

// Creates every missing directory of path with mode 0700; the last two components (the
// cache location's own directory and the process's directory below it) are given mode 0700
// also when they exist. A component that is a link or not a directory of this user is
// refused. 0, or -5 when the directory cannot be made or is refused.
int make_private_cache_dir(const std::string &path);
// Deletes every entry of the directory, whatever its name (a link is removed itself, never
// its target; a subdirectory with everything in it). 0 when nothing is left, 1 otherwise.
int empty_cache_dir(const std::string &path);
// Empties the cache directory in at most 3 passes, 1 second apart (through the composer's
// pause), and then, with remove_dir, removes the directory itself. Without remove_dir a
// complete pass is still followed by the pause. 0 when done, 1 when something stayed.
int clean_cache_dir(const std::string &path, bool remove_dir);

#endif
