// The per-user directories of the variable-data directory (QFPATH_VAR/quillforge/<user> and
// those below it), made at their first use by whichever program needs one.
#ifndef QF_SYSTEM_USER_VAR_DIR_H
#define QF_SYSTEM_USER_VAR_DIR_H

// Makes QFPATH_VAR/quillforge/<user> and, when sub is given, the directory sub within it,
// where they are missing. The directories take the mode of the shared directory above them
// (made by the installation, open to all and sticky), since the print system's filter user and
// the user's own programs both write there. 0; -5 for a refused user or sub name; 1 when
// QFPATH_VAR/quillforge is missing or a directory cannot be made.
int make_user_var_dir(const char *user, const char *sub);

#endif
