// The daemon's start-up clean-up: temporary job files and composer preview caches left behind
// by earlier runs.
#ifndef QF_USERDAEMON_TEMP_CLEANUP_H
#define QF_USERDAEMON_TEMP_CLEANUP_H

// True for the names of stale temporary job files of user: "qf_<user>_<n>..." (the daemon's job
// files) and "qf<n>_<n>..." (temporary files of the filter and the print path).
bool is_stale_temp_name(const char *name, const char *user);
// Deletes the stale temporary job files in the temporary directory; always 0.
int cleanup_temp_jobs();
// Deletes every entry of one directory but "." and ".." (one level, subdirectories stay);
// always 0.
int remove_directory_contents(const char *path);
// Empties and removes the "preview_pid<n>" directories of the user's preview cache; always 0.
int cleanup_preview_cache();

#endif
