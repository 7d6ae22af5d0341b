// The printer-settings blob of a user profile: the base64 "Devmode" section of its profile
// data file, decoded into one buffer of public and private part.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// The two parts of a blob must each lie within this many bytes.
const int32_t max_devmode_part = 1 << 20;

// Decodes the lines "<prefix>0", "<prefix>1", ... of the current section into out until
// length bytes are filled: 0, or -999 with the part's error logged.
int decode_lines(ini_class *c, const char *prefix, unsigned char *out, int32_t length,
                 const char *missing_line, const char *missing_data, const char *bad)
{
    // Counts the bytes decoded so far over all lines. It is both the write position in out and the
    // loop's end test, so a length of 0 returns success without looking up a single line.
    int32_t filled = 0;
    for (int line = 0; filled < length; line++) {
        char item[32];
        std::snprintf(item, sizeof(item), "%s%d", prefix, line);
        if (c->select_item(item) != 0) {
            g_os->printerror(missing_line);
            return QF_FAILED;
        }
        const char *text = c->first_param();
        if (!text) {
            g_os->printerror(missing_data);
            return QF_FAILED;
        }
        // Passes in the space left and takes back the number of bytes decoded. With length 100 and
        // a first line of 48 bytes, room goes in as 100 and comes back as 48, so the next line is
        // offered 52 bytes.
        int room = length - filled;
        if (g_support->base64_decode(text, (int)std::strlen(text), out + filled, &room) != 0) {
            g_os->printerror(bad);
            return QF_FAILED;
        }
        filled += room;
    }
    return QF_OK;
}

} // namespace

// On success the caller owns *buf and releases it with free_windows_devmode. The private part
// starts at *buf + *public_len. On failure past the argument check *buf is null and the two
// lengths are left unwritten.
int qffile_class::get_windows_devmode(int32_t profile, unsigned char **buf, int32_t *public_len,
                                      int32_t *private_len)
{
    if (!buf || !public_len || !private_len)
        return QF_FAILED;
    *buf = nullptr;
    // Two cursors are needed because the profile list and the profile's own data file are separate
    // settings files, and the name read from the first is used to open the second.
    ini_class *list = new_cursor();
    ini_class *data = new_cursor();
    unsigned char *block = nullptr;
    // Starts as a failure so that the branches below only have to log; just the out-of-memory
    // cases and the decoding set another value.
    int result = QF_FAILED;
    char dir[QF_PATH_MAX], path[QF_PATH_MAX];
    g_os->get_profiles_dir(dir);
    // The list's name is appended to a copy, since dir is needed unchanged for build_path further
    // down.
    support::safe_strncpy(path, dir, sizeof(path));
    os_class::append_path(path, "profiles.lst");
    char section[32];
    std::snprintf(section, sizeof(section), "Profile%d", profile);
    const char *file = nullptr;
    int32_t pub = 0, priv = 0;

    // Each condition of this chain performs one step and relies on those before it, so the order
    // must stay: open the list, find the profile, take its file name, check that name, open the
    // data file, read the lengths, allocate. The first failing step ends the chain, and control
    // still reaches the common release of the cursors.
    if (!list || !data) {
        result = QF_NO_MEMORY;
    } else if (list->open(path) != 0) {
        g_os->printerror("qffile::get_windows_devmode: could not open profiles.lst");
    } else if (list->select_section(section) != 0) {
        g_os->printerror("qffile::get_windows_devmode: no entry Profile%d", profile);
    } else if (!(file = opt_text(list, "File"))) {
        g_os->printerror("qffile::get_windows_devmode: no File entry in Profile%d", profile);
        g_os->printlog_text(section);
    } else if (g_os->check_name_component(file, "qffile::get_windows_devmode") != 0 ||
               build_path(dir, nullptr, file, ".qfr") != 0 || data->open(path_) != 0) {
        g_os->printerror("qffile::get_windows_devmode: no profile file");
    } else if (data->select_section("Devmode") != 0) {
        g_os->printerror("qffile::get_windows_devmode: no devmode section found");
    } else if (opt_number(data, "PublicLen", &pub) != 0) {
        g_os->printerror("qffile::get_windows_devmode: no public_len found");
    } else if (opt_number(data, "PrivateLen", &priv) != 0) {
        g_os->printerror("qffile::get_windows_devmode: no private_len found");
    } else if (pub < 0 || priv < 0 || pub > max_devmode_part || priv > max_devmode_part) {
        // The lengths size the buffer: they come from the file and are checked first.
        g_os->printerror("qffile::get_windows_devmode: devmode length %d/%d out of range", pub,
                         priv);
    } else if (!(block = static_cast<unsigned char *>(
                     g_support->memalloc((uint32_t)(pub + priv) + 1, "qffile::get_windows_d(d)")))) {
        g_os->printerror("qffile::get_windows_devmode: no mem for devmode");
        result = QF_NO_MEMORY;
    } else {
        // Fills the first pub bytes; the private part follows directly behind them and is decoded
        // only if this succeeded. With lengths 220 and 1000 the private data begins at offset 220
        // of a 1221-byte block.
        result = decode_lines(data, "PublicData", block, pub,
                              "qffile_class::get_patchsample_table: missing PublicData table line",
                              "qffile_class::get_patchsample_table: missing PublicData table data",
                              "qffile::get_windows_devmode: public devmode base64 decoding error");
        if (result == QF_OK)
            result = decode_lines(
                data, "PrivateData", block + pub, priv,
                "qffile_class::get_patchsample_table: missing PrivateData table line",
                "qffile_class::get_patchsample_table: missing PrivateData table data",
                "qffile::get_windows_devmode: private devmode base64 decoding error");
    }
    free_cursor(list);
    free_cursor(data);
    if (result != QF_OK) {
        // The block exists here only if decoding failed, as the earlier failures happen before it
        // is allocated.
        if (block)
            g_support->memfree(block);
        return result;
    }
    *buf = block;
    *public_len = pub;
    *private_len = priv;
    return QF_OK;
}

// Counterpart of get_windows_devmode, whose block comes from the same support allocator. Null is
// accepted, so a caller may pass on the result of a failed read.
void qffile_class::free_windows_devmode(unsigned char *buf)
{
    if (buf)
        g_support->memfree(buf);
}
