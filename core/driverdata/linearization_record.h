// The linearisation curves of a profile data file as the driver data reader hands them to
// the preferences store's profile functions.
#ifndef QF_DRIVERDATA_LINEARIZATION_RECORD_H
#define QF_DRIVERDATA_LINEARIZATION_RECORD_H

#include <cstdint>

// Kinds of linearisation curves.
#define QF_LIN_GAMMA 1
#define QF_LIN_LVALUES 2
#define QF_LIN_DENSITY 3
#define QF_LIN_HVALUES 4

struct linearization_record {
    int32_t mode;               // QF_LIN_*
    int32_t channel_count;
    int32_t dtf_count;
    int32_t gamma[12];
    int32_t curve_count[12];
    int32_t channel[12];        // channel ids
    int32_t dtf_channel[12];
    int16_t curve[12][50];
};

#endif
