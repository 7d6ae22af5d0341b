// Classification and short description of the files a user adds to the profile list: ICC
// profiles (with or without the driver's private tag), profile data files and CGATS files.
#ifndef QF_PREFS_PROFILE_FILES_H
#define QF_PREFS_PROFILE_FILES_H

#include <cstdint>

#include "support/result_codes.h"

class icc;

// Kinds of a classified file.
enum datafile_type {
    DATAFILE_UNKNOWN = 0,
    DATAFILE_OTHER = 1,        // taken as a profile data file
    DATAFILE_PLAIN_ICC = 2,    // ICC profile without private tag
    DATAFILE_INTERNAL = 4,     // internal profile
    DATAFILE_PROFILER = 5,     // profile of the profiling program
    DATAFILE_EXPORTED = 6,     // exported ICC profile
    DATAFILE_CONVERTED = 7     // converted measurement data
};

// What get_datafile_info found out about a file.
struct datafile_info {
    int32_t plain_icc;
    int32_t exported;
    int32_t converted;
    int32_t has_tag;
    int32_t type;
    char temp_file[260];  // the tag data or the converted data, removed at release
    icc *profile;         // owned until release
};

// The texts of a profile description.
enum { PROFILE_TEXT_COUNT = 23, PROFILE_TEXT_SIZE = 80 };
struct profile_description {
    char text[PROFILE_TEXT_COUNT][PROFILE_TEXT_SIZE];
};

namespace profile_files {

// Classifies a file: 0 with the information filled, -4, -9 or -999 (temporary file), or the
// failure of reading the tag data; release the information afterwards.
int get_datafile_info(const char *path, datafile_info *info);
// Removes the temporary file when one is named and closes and frees the ICC profile.
void release_datafile_info(datafile_info *info);
// A short description of an ICC profile or measurement file: 0, -4, or the failure of opening.
int describe_profile_file(const char *path, profile_description *description);
// Fills texts 1 and 10 to 14 of a description from an open ICC profile.
void describe_icc(const icc *profile, profile_description *description);

} // namespace profile_files

#endif
