// The program's version text: its name, its version number and its build date, a setting of
// the build, written into job headers and test pages.
#ifndef QF_SUPPORT_VERSION_TEXT_H
#define QF_SUPPORT_VERSION_TEXT_H

// "quillforge 0.1 (2026-12-17)".
const char *qf_version_text();
// The version number alone ("0.1").
const char *qf_version_number();

#endif
