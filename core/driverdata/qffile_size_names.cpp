// Page size names: the size category of an entry, the PPD keyword of a size name, and the
// match of a PPD size name against a description size.
#include "driverdata/qffile_class.h"

#include <cctype>
#include <cstring>

#include "support/support.h"

namespace {

// Photo sizes whose keyword drops the "in" of the inch mark.
const char *const inch_photo_sizes[] = {"3x5in", "4x6in", "5x7in", "8x10in"};

// Size of the shared keyword buffer.
const int keyword_size = 256;

} // namespace

int32_t qffile_class::size_category(int32_t id, int32_t type)
{
    switch (type) {
    case 0:
        return id < first_user_id ? 0 : 2;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
        return type;
    default:
        return 5;
    }
}

const char *qffile_class::pagesize_keyword(const char *name)
{
    static char keyword[keyword_size];
    const char *p = name ? name : "";
    if (support::strnicmp(p, "US-", 3) == 0)
        p += 3;
    int n = 0;
    for (; *p && n < keyword_size - 1; p++) {
        unsigned char c = (unsigned char)*p;
        if (c == '(' || c == ')' || c == ' ')
            continue;
        if (c == '"') {
            if (n + 2 > keyword_size - 1)
                break;
            keyword[n++] = 'i';
            keyword[n++] = 'n';
        } else if (c == '#' || c == '/' || c == ':' || c == '_' || c < ' ' || c > '~') {
            keyword[n++] = '-';
        } else {
            keyword[n++] = (char)c;
        }
    }
    keyword[n] = 0;
    for (const char *size : inch_photo_sizes)
        if (support::stricmp(keyword, size) == 0)
            keyword[n - 2] = 0;
    return keyword;
}

int qffile_class::match_pagesize_name(const char *name, const char *size_name)
{
    char copy[keyword_size];
    support::safe_strncpy(copy, name ? name : "", sizeof(copy));
    size_t len = std::strlen(copy);
    if (len >= 2 && (copy[len - 2] == '$' || copy[len - 2] == '_') &&
        std::isdigit((unsigned char)copy[len - 1]))
        copy[len - 2] = 0;
    return support::stricmp(copy, pagesize_keyword(size_name)) == 0 ? 0 : 1;
}
