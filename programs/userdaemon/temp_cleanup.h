// The daemon's start-up clean-up: temporary job files and composer preview caches left behind
// by processes that have ended.
#ifndef QF_USERDAEMON_TEMP_CLEANUP_H
#define QF_USERDAEMON_TEMP_CLEANUP_H

// True for the names of stale temporary job files of user: "qf_<user>_<n>..." (the daemon's job
// files) and "qf<n>_<n>..." (temporary files of the filter and the print path).
bool is_stale_temp_name(const char *name, const char *user);
// Deletes the stale temporary job files in the temporary directory that belong to this
// process's user: "qf<pid>_<n>..." only when no process pid runs as the user,
// "qf_<user>_<n>..." only when no process of the user holds the file open. Links are removed,
// never followed; directories stay. Always 0.
int cleanup_temp_jobs();
// Deletes every entry of one directory but "." and ".." that belongs to this process's user
// (one level: subdirectories stay, logged); the directory itself is never reached through a
// link. Always 0.
int remove_directory_contents(const char *path);
// Empties and removes the "preview_pid<n>" directories of the user's preview cache whose
// process no longer runs as the user; always 0.
int cleanup_preview_cache();

#endif
