// The program's version text from the build's settings.
#include "support/version_text.h"

#ifndef QF_VERSION
#define QF_VERSION "0.0"
#endif
#ifndef QF_BUILD_DATE
#define QF_BUILD_DATE "unknown"
#endif

const char *qf_version_text()
{
    return "quillforge " QF_VERSION " (" QF_BUILD_DATE ")";
}

const char *qf_version_number()
{
    return QF_VERSION;
}
