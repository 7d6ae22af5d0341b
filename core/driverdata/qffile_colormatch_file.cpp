// Opening and closing the colour match data of a page: the cartridge's colour match file
// ("<name>.qfm"), a user profile's data file ("<name>.qfr") and the match cursor between them.
#include "driverdata/qffile_class.h"

#include <cstring>

#include "driverdata/ink_channels.h"
#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

// Header section of every colour match file; header sections of profile data files.
static const char colormatch_header[] = "quillforge_match_table";
// Either of the two headers marks a valid profile data file; open_color_profile tries them in this
// order.
static const char profile_header[] = "Tintwell_Profile";
static const char profile_header2[] = "Quillforge_Profile";

// Writes without knowing the size of buf; the callers pass QF_PATH_MAX bytes.
void qffile_class::get_colors_dir(char *buf) const
{
    if (oem_flag_) {
        g_os->get_oem_dir(buf);
        os_class::append_path(buf, oem_subdir_);
    } else {
        g_os->get_share_dir(buf);
        os_class::append_path(buf, "colors");
    }
}

// Replaces the open colour match file. The cursor is freed again if the file cannot be opened or
// lacks the header section. match_ is not set here: the close at the start may have cleared it, so
// the caller has to point it at a cursor afterwards.
int qffile_class::open_colormatch_file(const char *name)
{
    close_colormatch_file();
    colormatch_ = new_cursor();
    if (!colormatch_)
        return QF_NO_MEMORY;
    char dir[QF_PATH_MAX];
    get_colors_dir(dir);
    // The name comes from the description and becomes a file name.
    int result = QF_NOT_OPENED;
    // Emptied so that the error log below can tell whether a path was built; if not, it logs the
    // bare name.
    path_[0] = 0;
    // The order matters: the name is checked before build_path puts it into a path.
    if (name && g_os->check_name_component(name, "qffile_class::open_colormatch_file") == 0 &&
        build_path(dir, nullptr, name, ".qfm") == 0)
        result = colormatch_->open(path_);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::open_colormatch_file: could not open file");
        g_os->printlog_text(path_[0] ? path_ : (name ? name : ""));
        free_cursor(colormatch_);
        return result;
    }
    if (colormatch_->select_section(colormatch_header) != 0) {
        g_os->printerror("qffile_class::open_colormatch_file: wrong file contents");
        free_cursor(colormatch_);
        return QF_NOT_FOUND;
    }
    // Stored only after the header was found. A null name cannot get here, because it leaves
    // result at QF_NOT_OPENED.
    support::safe_strncpy(colormatch_name_, name, sizeof(colormatch_name_));
    return QF_OK;
}

// Works like open_colormatch_file, but takes the file name from the page's match section name and
// looks in the profiles directory.
int qffile_class::open_color_profile()
{
    close_color_profile();
    profile_ = new_cursor();
    if (!profile_)
        return QF_NO_MEMORY;
    char dir[QF_PATH_MAX];
    g_os->get_profiles_dir(dir);
    const char *name = page_.match_name;
    int result = QF_NOT_OPENED;
    path_[0] = 0;
    if (g_os->check_name_component(name, "qffile_class::open_color_profile") == 0 &&
        build_path(dir, nullptr, name, ".qfr") == 0) {
        qffile_reading::log_with_text("Profile: ", path_);
        result = profile_->open(path_);
    }
    if (result != QF_OK) {
        g_os->printerror("qffile_class::open_color_profile: could not open file");
        g_os->printlog_text(path_[0] ? path_ : name);
        free_cursor(profile_);
        return result;
    }
    if (profile_->select_section(profile_header) != 0 &&
        profile_->select_section(profile_header2) != 0) {
        g_os->printerror("qffile_class::open_color_profile: wrong file contents");
        free_cursor(profile_);
        return QF_NOT_FOUND;
    }
    return QF_OK;
}

// Opens what the page needs and loads its curves. match_ first points to the colour match file and
// moves to the profile only for papers with a user id. After an error, files already opened stay
// open until the next close.
int qffile_class::open_page_colormatch()
{
    close_colormatch();
    int result = open_colormatch_file(page_.match_table);
    if (result != QF_OK)
        return result;
    match_ = colormatch_;
    if (page_.paper_id >= first_user_id) {
        result = open_color_profile();
        if (result != QF_OK)
            return result;
        match_ = profile_;
    }
    return load_colormatch_curves();
}

// First half of the scan path: sets the page fields that would otherwise steer the curves towards
// black alone, then opens the file. The curves are loaded later by load_scan_curves.
int qffile_class::open_colormatch_for_scan(const char *name)
{
    page_.paper_id = 0;
    page_.color_mode = 2;
    page_.size_mix_black = 0;
    page_.paper_mix_black = 0;
    support::safe_strncpy(page_.match_table, name ? name : "", sizeof(page_.match_table));
    int result = open_colormatch_file(name);
    if (result == QF_OK)
        match_ = colormatch_;
    return result;
}

// Needs the cursors set by open_colormatch_for_scan; without them load_colormatch_curves returns
// QF_FAILED.
int qffile_class::load_scan_curves(const char *match, const char *curves)
{
    support::safe_strncpy(page_.match, match ? match : "", sizeof(page_.match));
    support::safe_strncpy(page_.curves, curves ? curves : "", sizeof(page_.curves));
    // The match section is looked up by the page's match section name.
    support::safe_strncpy(page_.match_name, page_.match, sizeof(page_.match_name));
    return load_colormatch_curves();
}

// Hands out a pointer to the object's own structure: the caller must not free it, and the next
// load overwrites its contents.
int qffile_class::get_colormatch_curves(channelcurves **curves)
{
    if (curves)
        *curves = &curves_;
    return 0;
}

int qffile_class::get_dither_info(channelset **channels)
{
    if (channels)
        *channels = &channels_;
    return 0;
}

// Pointers are set to null as they are freed, so a second call does nothing. get_colormatch_table
// must call this before it clears table_, or the blocks would be lost.
void qffile_class::free_colormatch_tables()
{
    for (int i = 0; i < QF_MAX_INK_CHANNELS; i++) {
        if (table_.data[i]) {
            g_support->memfree(table_.data[i]);
            table_.data[i] = nullptr;
        }
    }
    if (table_.patches) {
        g_support->memfree(table_.patches);
        table_.patches = nullptr;
    }
    table_.patch_count = 0;
}

// match_ only borrows a cursor, so it is cleared before the cursor it points to is freed. If it
// points to the profile it is left alone.
void qffile_class::close_colormatch_file()
{
    if (match_ == colormatch_)
        match_ = nullptr;
    free_cursor(colormatch_);
}

void qffile_class::close_color_profile()
{
    if (match_ == profile_)
        match_ = nullptr;
    free_cursor(profile_);
}

// Closes both cursors but keeps the tables, unlike close_colormatch.
void qffile_class::close_colormatch_files()
{
    close_colormatch_file();
    close_color_profile();
}

void qffile_class::close_colormatch()
{
    close_colormatch_file();
    // The tables are freed with the file; they never outlive the page.
    free_colormatch_tables();
    close_color_profile();
}

void qffile_class::close()
{
    close_colormatch();
    close_description_file();
}

const char *qffile_class::channel_name(int32_t id)
{
    return ink_channels::name(id);
}
