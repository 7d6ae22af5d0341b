// The raw-container marker: job data that begins with it carries printer data in the
// printer's own command language, passed to the printer unchanged once the marker is dropped.
#ifndef QF_JOB_RAW_CONTAINER_H
#define QF_JOB_RAW_CONTAINER_H

#include <cstddef>

namespace filter {

// The marker's 24 bytes, without terminator in the data (the array holds one after them).
constexpr size_t raw_marker_length = 24;
extern const char raw_container_marker[raw_marker_length + 1];

// True when data (n bytes) begins with the marker, compared without regard to letter case;
// data of 23 bytes or fewer never does.
bool has_raw_marker(const void *data, size_t n);

} // namespace filter

#endif
