// The raw-container marker and its test, shared by the filter and the chart jobs that write
// such containers.
#include "job/raw_container.h"

#include <cctype>

namespace filter {

const char raw_container_marker[raw_marker_length + 1] = ":TINTWELL-RAW-CONTAINER:";

bool has_raw_marker(const void *data, size_t n)
{
    if (!data || n < raw_marker_length)
        return false;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < raw_marker_length; i++)
        if (std::toupper(p[i]) != (unsigned char)raw_container_marker[i])
            return false;
    return true;
}

} // namespace filter
