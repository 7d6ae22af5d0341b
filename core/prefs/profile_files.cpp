// Classification of profile list files: an ICC profile is opened through the driver's own
// reader, anything else is tried as a CGATS file and converted into profile data.
#include "prefs/profile_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "calibration/cgats2.h"
#include "colour/icc.h"
#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/write_all.h"

namespace profile_files {

namespace {

// The object was built by placement new in memory from malloc_ff, so the destructor and free are
// called separately instead of delete. Null is accepted, which lets release_datafile_info run
// without a profile.
void free_icc(icc *profile)
{
    if (!profile)
        return;
    profile->close();
    profile->~icc();
    free(profile);
}

void set_text(profile_description *description, int n, const char *text)
{
    // Null becomes empty text, and the size limits what is copied to one text of the description.
    support::safe_strncpy(description->text[n], text ? text : "", PROFILE_TEXT_SIZE);
}

// Writes the tag data to a new temporary file of the information.
int write_tag_file(const unsigned char *data, uint32_t length, datafile_info *info)
{
    int fd = -1;
    if (g_os->create_temp_file(info->temp_file, nullptr, &fd) != QF_OK) {
        // An empty name tells release_datafile_info that there is no file to remove.
        info->temp_file[0] = '\0';
        g_os->printerror("prefs::get_datafile_info: could not open temp file");
        return QF_FAILED;
    }
    // The payload length counts the text's closing zero byte, which the file does not hold.
    size_t size = length;
    // At most one zero byte is dropped: 1201 bytes ending in zero give a file of 1200. The size
    // test keeps an empty payload from being indexed at -1.
    if (size > 0 && data[size - 1] == '\0')
        size--;
    // The outcome is held back so that the descriptor is closed after a failed write as well. A
    // failing close counts as a write failure, and the file keeps its name for the release to
    // remove.
    const bool written = write_all(fd, data, size) == QF_OK;
    if (::close(fd) != 0 || !written) {
        g_os->printerror("prefs::get_datafile_info: could not write temp file");
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

// Classifies the settings-file data of a private tag.
int classify_tag_data(datafile_info *info)
{
    ini_class *ini = new (std::nothrow) ini_class();
    if (!ini) {
        g_os->printerror("prefs::get_datafile_info: could not alloc ini class");
        return QF_NO_MEMORY;
    }
    ini->set_name("prefs::get_datafile_info");
    int result = ini->open(info->temp_file);
    // "Internal_Profile" is looked for first and ends with its own result code, on which
    // get_datafile_info releases everything. An unknown header, in contrast, returns QF_OK and
    // shows only in the type, so callers have to check that too.
    if (result != QF_OK) {
        g_os->printerror("prefs::get_datafile_info: could not open ini file");
    } else if (ini->select_section("Internal_Profile") == 0) {
        info->type = DATAFILE_INTERNAL;
        g_os->printlog_nolf("prefs::get_datafile_info: type = Internal_Profile\n");
        result = QF_INTERNAL_PROFILE;
    } else if (ini->select_section("Tintwell_Profile") != 0) {
        info->type = DATAFILE_UNKNOWN;
        g_os->printlog("prefs::get_datafile_info: type = unknown");
    } else if (!info->exported) {
        // An exported profile keeps the DATAFILE_EXPORTED set before this call, provided the
        // header was found.
        info->type = DATAFILE_PROFILER;
        g_os->printlog("prefs::get_datafile_info: type = Tintwell_Profile");
    }
    ini->close();
    delete ini;
    return result;
}

// Converts a measurement file into a temporary profile data file.
int convert_measurement(const char *path, datafile_info *info)
{
    cgats2 *reader = new (std::nothrow) cgats2();
    if (!reader)
        return QF_NO_MEMORY;
    int result = QF_OK;
    // Failing to open as CGATS is no error: the file is reported as DATAFILE_OTHER with QF_OK, and
    // callers then open the path itself as profile data.
    if (reader->open(path) != QF_OK) {
        info->type = DATAFILE_OTHER;
    } else {
        info->converted = 1;
        info->type = DATAFILE_CONVERTED;
        int fd = -1;
        // Only the name is wanted here; the descriptor is closed at once because
        // write_profile_data is handed the name.
        result = g_os->create_temp_file(info->temp_file, ".qfr", &fd);
        if (result == QF_OK) {
            ::close(fd);
            result = reader->write_profile_data(info->temp_file);
        } else {
            info->temp_file[0] = '\0';
        }
        if (result == QF_OK)
            g_os->printlog_nolf("prefs::get_datafile_info: type = Converted_Cgats\n");
    }
    reader->close();
    delete reader;
    if (result != QF_OK)
        release_datafile_info(info);
    return result;
}

} // namespace

int get_datafile_info(const char *path, datafile_info *info)
{
    // Wipes the structure without freeing anything, so one still holding a profile or temporary
    // file must be released first.
    memset(info, 0, sizeof *info);
    icc *profile = static_cast<icc *>(malloc_ff(sizeof(icc)));
    if (!profile) {
        g_os->printerror("prefs::get_datafile_info: could not alloc icc class");
        return QF_NO_MEMORY;
    }
    new (profile) icc();
    // Whatever the ICC reader refuses goes on to convert_measurement, and info->profile stays
    // null.
    if (profile->open(path, 0) != QF_OK) {
        free_icc(profile);
        return convert_measurement(path, info);
    }
    // From here info owns the profile, and the release closes it.
    info->profile = profile;
    g_os->printlog_nolf("prefs::get_datafile_info: icc file successfully opened\n");
    uint32_t length = 0;
    const unsigned char *data = nullptr;
    char name[5];
    if (profile->get_morv_tag(&length, &data, name) != QF_OK) {
        // Without a morv tag there is no temporary file; has_tag remains 0 and the profile is all
        // the caller gets.
        info->plain_icc = 1;
        info->type = DATAFILE_PLAIN_ICC;
        return QF_OK;
    }
    g_os->printlog("prefs::get_datafile_info: icc with embedded morv tag");
    info->has_tag = 1;
    // The twel tag separates the two kinds with private data: without it the profile is exported,
    // with it the type is left to classify_tag_data. The flag must be set before that call, which
    // reads it.
    if (!profile->has_twel_tag()) {
        info->type = DATAFILE_EXPORTED;
        info->plain_icc = 1;
        info->exported = 1;
        g_os->printlog("prefs::get_datafile_info: type = Exported_ICC_Profile");
    }
    int result = write_tag_file(data, length, info);
    if (result == QF_OK)
        result = classify_tag_data(info);
    // Other failures leave the temporary file and the profile in place until the caller releases
    // them.
    if (result == QF_INTERNAL_PROFILE)
        release_datafile_info(info);
    return result;
}

void release_datafile_info(datafile_info *info)
{
    if (info->temp_file[0]) {
        unlink(info->temp_file);
        // Clearing the name and the pointer makes a second call do nothing, which matters because
        // some failures are released both here in get_datafile_info and again by the caller.
        info->temp_file[0] = '\0';
    }
    free_icc(info->profile);
    info->profile = nullptr;
}

void describe_icc(const icc *profile, profile_description *description)
{
    set_text(description, 1, "unknown");
    // Any colour space other than "CMYK" is shown as "RGB".
    set_text(description, 10, strncmp(profile->colour_space, "CMYK", 4) == 0 ? "CMYK" : "RGB");
    set_text(description, 13, profile->description);
    set_text(description, 14, profile->cprt_text);
    char date[32];
    g_os->format_date_fields(profile->date[0], profile->date[1], profile->date[2],
                             profile->date[3], profile->date[4], date);
    set_text(description, 11, date);
    // Year, month and day in sortable form: 2015, 3, 7 becomes "2015-03-07".
    snprintf(description->text[12], PROFILE_TEXT_SIZE, "%04d-%02d-%02d", profile->date[0],
             profile->date[1], profile->date[2]);
}

// Tries the file as an ICC profile and then as CGATS data. The CGATS reader serves only to find
// out whether the file opens; the texts for that case are fixed and not taken from the file.
int describe_profile_file(const char *path, profile_description *description)
{
    memset(description, 0, sizeof *description);
    icc *profile = static_cast<icc *>(malloc_ff(sizeof(icc)));
    if (!profile)
        return QF_NO_MEMORY;
    new (profile) icc();
    if (profile->open(path, 0) == QF_OK) {
        describe_icc(profile, description);
        free_icc(profile);
        return QF_OK;
    }
    free_icc(profile);
    cgats2 *reader = new (std::nothrow) cgats2();
    if (!reader)
        return QF_NO_MEMORY;
    const int result = reader->open(path);
    reader->close();
    delete reader;
    if (result != QF_OK)
        return result;
    set_text(description, 10, "RGB");
    set_text(description, 13, "CGATS Descr");
    set_text(description, 14, "CGATS Copyright");
    set_text(description, 11, "CGATS Creation Date");
    set_text(description, 12, "2015-01-15");
    return QF_OK;
}

} // namespace profile_files
