// qffile_class: finding, opening and closing a printer description with its three lists, and
// the fixed order in which scan_description fills the printer_description record.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/stringpool_class.h"
#include "support/support.h"

// Finds a printer's description file, opens it together with the user's three lists, and runs the
// scanners that turn them into one record. Opening tries the description directory, then the
// printer list there, then the oem subdirectories, and reads the lists only once a description is
// open. The cursors are members that later steps share, so a successful open must come before any
// scan. Paths are built in the single buffer path_, which each new path overwrites, so a path has
// to be used before the next one is built.
const char *const qffile_class::header_section = "quillforge_printer_description";

// Names of the list files in the profiles directory and of the printer list.
static const char profiles_list[] = "profiles.lst";
static const char pagesizes_list[] = "pagesizes.lst";
static const char screens_list[] = "screens.lst";
static const char printer_list[] = "printers.lst";
static const char description_ext[] = ".qfp";
static const char open_name[] = "qffile_class::open_description_file";

qffile_class::qffile_class()
    : description_(nullptr), profiles_(nullptr), pagesizes_(nullptr), screens_(nullptr),
      colormatch_(nullptr), profile_(nullptr), match_(nullptr), pool_(nullptr), name_{},
      path_{}, oem_subdir_{}, colormatch_name_{}, oem_flag_(0), redirected_(0),
      next_pagesize_id_(first_user_id), next_screen_id_(first_user_id), doc_(), page_(),
      curves_(), channels_(), table_()
{
}

qffile_class::~qffile_class()
{
    close_colormatch();
    close_colormatch_files();
    close_description_file();
}

ini_class *qffile_class::new_cursor()
{
    // The memory comes from malloc_ff and the object is constructed in place, so a cursor must go
    // back through free_cursor; a plain delete would not match this allocation.
    void *block = malloc_ff(sizeof(ini_class));
    return block ? new (block) ini_class() : nullptr;
}

void qffile_class::free_cursor(ini_class *&cursor)
{
    if (!cursor)
        return;
    cursor->~ini_class();
    std::free(cursor);
    cursor = nullptr;
}

int qffile_class::build_path(const char *dir, const char *sub, const char *name, const char *ext)
{
    size_t dlen = std::strlen(dir);
    // A slash is added only when dir lacks one: "/a/" with "x" gives "/a/x", and "/a" gives the
    // same. An empty dir also gets the slash, so the result starts at the root.
    const char *sep = (dlen > 0 && dir[dlen - 1] == '/') ? "" : "/";
    int len;
    if (sub)
        len = std::snprintf(path_, sizeof(path_), "%s%s%s/%s%s", dir, sep, sub, name, ext);
    else
        len = std::snprintf(path_, sizeof(path_), "%s%s%s%s", dir, sep, name, ext);
    // snprintf returns the length it wanted to write, so a value equal to the buffer size already
    // means a cut text. The path is emptied so that a shortened name can't be opened by mistake.
    if (len < 0 || len >= (int)sizeof(path_)) {
        path_[0] = 0;
        return QF_NOT_OPENED;
    }
    return QF_OK;
}

// ---- opening ----

int qffile_class::open_in(const char *dir, const char *sub, const char *name)
{
    if (build_path(dir, sub, name, description_ext) != 0)
        return QF_NOT_OPENED;
    return description_->open(path_);
}

// The requested name is a section of the printer list, and its "Driver" item names the description
// to open. name_ keeps the requested name, so several printers can share one description.
int qffile_class::open_through_printer_list(const char *dir)
{
    if (build_path(dir, nullptr, printer_list, "") != 0)
        return QF_NOT_OPENED;
    ini_class *list = new_cursor();
    if (!list)
        return QF_NO_MEMORY;
    list->set_name(open_name);
    int result = QF_NOT_OPENED;
    if (list->open(path_) == 0 && list->select_section(name_) == 0) {
        const char *driver = list->getitemstring("Driver");
        // The driver name is read from a file and becomes part of a path, so it passes the same
        // check as the requested name. The list is released only after open_in has used the text.
        if (driver && g_os->check_name_component(driver, open_name) == 0)
            result = open_in(dir, nullptr, driver);
    }
    free_cursor(list);
    return result;
}

// State of the walk over the oem subdirectories.
struct oem_walk {
    qffile_class *reader;
    const char *name;
    char found[QF_PATH_MAX];
    char oem_dir[QF_PATH_MAX];
    int memory_failed;
};

// Returns 0 to pass over a subdirectory, which includes a refused name, an overlong path and an
// unreadable list. It returns -1 once the search is settled, by a match or by lack of memory;
// memory_failed tells the two apart.
int qffile_class::oem_dir_callback(void *data, const char *sub)
{
    oem_walk *walk = static_cast<oem_walk *>(data);
    if (g_os->check_name_component(sub, open_name) != 0)
        return 0;
    qffile_class *self = walk->reader;
    if (self->build_path(walk->oem_dir, sub, printer_list, "") != 0)
        return 0;
    ini_class *list = new_cursor();
    if (!list) {
        walk->memory_failed = 1;
        return -1;
    }
    int known = list->open(self->path_) == 0 && list->select_section(walk->name) == 0;
    free_cursor(list);
    if (!known)
        return 0;
    support::safe_strncpy(walk->found, sub, sizeof(walk->found));
    return -1;
}

int qffile_class::open_in_oem_dirs()
{
    oem_walk walk;
    walk.reader = this;
    walk.name = name_;
    walk.found[0] = 0;
    walk.memory_failed = 0;
    g_os->get_oem_dir(walk.oem_dir);
    g_os->scan_subdirs(walk.oem_dir, oem_dir_callback, &walk);
    if (walk.memory_failed)
        return QF_NO_MEMORY;
    // An empty found is the sign that no subdirectory matched, which is why it is cleared before
    // the walk.
    if (!walk.found[0])
        return QF_NOT_OPENED;
    support::safe_strncpy(oem_subdir_, walk.found, sizeof(oem_subdir_));
    oem_flag_ = 1;
    // Here the description carries the requested name itself; the "Driver" item is not consulted.
    // The flag and subdirectory are already set at this point, and the caller clears them if this
    // open fails.
    return open_in(walk.oem_dir, oem_subdir_, name_);
}

int qffile_class::open_lists(int drop)
{
    char dir[QF_PATH_MAX];
    g_os->get_profiles_dir(dir);
    ini_class **cursors[3] = {&profiles_, &pagesizes_, &screens_};
    const char *names[3] = {profiles_list, pagesizes_list, screens_list};
    for (int i = 0; i < 3; i++) {
        // The reference stands for the member itself, so creating or freeing the cursor here
        // changes profiles_, pagesizes_ or screens_. A list dropped earlier is null and gets a new
        // cursor on the next call.
        ini_class *&cursor = *cursors[i];
        if (!cursor && !(cursor = new_cursor()))
            return QF_NO_MEMORY;
        int result = build_path(dir, nullptr, names[i], "");
        if (result == QF_OK)
            result = cursor->open(path_);
        if (result == QF_OK)
            continue;
        if (i == 0 && drop) {
            g_os->printerror("qffile_class::open_description_file: could not open profiles.lst");
            g_os->printlog_text(path_);
        } else if (i == 0) {
            g_os->printlog_text(path_);
        }
        // After a failed open with drop 0, profiles_ becomes null while the other two stay usable
        // as empty files. Code using the profile list must therefore allow for null.
        if (i == 0 || drop)
            free_cursor(cursor);
        else if (cursor->new_file() != 0)
            return QF_NO_MEMORY;
    }
    return QF_OK;
}

int qffile_class::check_header()
{
    if (description_ && description_->get_file() &&
        description_->select_section(header_section) == 0)
        return 0;
    g_os->printerror("qffile_class::open_description_file: wrong file contents");
    return 1;
}

int qffile_class::open_description_file(const char *name, int redirected)
{
    close_description_file();
    // Only the low byte is kept, so 0x101 is stored as 1.
    redirected_ = redirected & 0xFF;
    oem_flag_ = 0;
    oem_subdir_[0] = 0;
    support::safe_strncpy(name_, name ? name : "", sizeof(name_));

    description_ = new_cursor();
    profiles_ = new_cursor();
    pagesizes_ = new_cursor();
    screens_ = new_cursor();
    void *block = malloc_ff(sizeof(stringpool_class));
    if (block)
        pool_ = new (block) stringpool_class();
    // Whatever was allocated stays in the members after a failure; close_description_file, called
    // by the next open or the destructor, releases it.
    if (!description_ || !profiles_ || !pagesizes_ || !screens_ || !pool_)
        return QF_NO_MEMORY;

    char dir[QF_PATH_MAX];
    g_os->get_share_dir(dir);
    os_class::append_path(dir, "printers");
    int result = QF_NOT_OPENED;
    // The name becomes part of every path tried: a refused name is not found anywhere.
    if (g_os->check_name_component(name_, open_name) == 0) {
        result = open_in(dir, nullptr, name_);
        if (result != QF_OK) {
            int r = open_through_printer_list(dir);
            // A later step replaces the result only if it has more to report than "not opened". If
            // the direct open gives -5 and the listed driver is damaged (1), the result is 1, and
            // an oem search that finds nothing leaves it at 1.
            if (r != QF_NOT_OPENED)
                result = r;
        }
        if (result != QF_OK && result != QF_NO_MEMORY) {
            int r = open_in_oem_dirs();
            if (r != QF_NOT_OPENED)
                result = r;
            // The oem fields describe the open description, so they are reset unless the oem step
            // succeeded.
            if (r != 0) {
                oem_flag_ = 0;
                oem_subdir_[0] = 0;
            }
        }
    }
    if (result != QF_OK) {
        g_os->printerror("qffile_class::open_description_file: could not open file");
        g_os->printlog_text(name_);
        return result;
    }
    int lists = open_lists(0);
    if (lists != 0)
        return lists;
    return check_header();
}

int qffile_class::reopen_lists()
{
    // The description cursor stays open and only the lists are read again, each into its existing
    // cursor where there is one.
    int result = open_lists(1);
    if (result != QF_OK)
        return result;
    return check_header();
}

void qffile_class::close_description_file()
{
    free_cursor(description_);
    free_cursor(profiles_);
    free_cursor(pagesizes_);
    free_cursor(screens_);
    if (pool_) {
        pool_->~stringpool_class();
        std::free(pool_);
        pool_ = nullptr;
    }
}

int32_t qffile_class::next_pagesize_id()
{
    // Without a page size list the count restarts on each call, so repeated calls all return 1000.
    // With a list open they return 1000, 1001 and so on, and opening another description does not
    // reset the count.
    if (!pagesizes_)
        next_pagesize_id_ = first_user_id;
    return next_pagesize_id_++;
}

int32_t qffile_class::next_screen_id()
{
    if (!screens_)
        next_screen_id_ = first_user_id;
    return next_screen_id_++;
}

// ---- scanning ----

int qffile_class::scan_description(printer_description *d)
{
    if (!d || !description_ || !description_->get_file())
        return QF_FAILED;
    // Scanners start from a zeroed record. A failing step returns at once, leaving the fields of
    // earlier steps filled and later ones zero, so the record is complete only on success.
    std::memset(d, 0, sizeof(*d));
    int (qffile_class::*const steps[])(printer_description *) = {
        &qffile_class::scan_defaults,   &qffile_class::scan_gui,
        &qffile_class::scan_cartridges, &qffile_class::scan_feeds,
        &qffile_class::scan_trays,      &qffile_class::scan_pagesize_lists,
        &qffile_class::scan_duplex,     &qffile_class::scan_control,
        &qffile_class::scan_colorspaces, &qffile_class::scan_settings,
        &qffile_class::scan_paperclass, &qffile_class::scan_screens,
    };
    for (auto step : steps) {
        int result = (this->*step)(d);
        if (result != QF_OK)
            return result;
    }
    // Ink channel summary: the papers and modes of the first cartridge. A missing item in
    // them does not stop the scan; a list beyond its capacity (or no memory) does.
    d->channel_count = 0;
    d->max_ink_levels = 1;
    d->dtf_channel_count = 0;
    // Unlike the steps above, a result of 1 is let through here, and so is any other code not
    // tested below.
    int result = scan_papers(0, d, 0, nullptr);
    if (result == QF_FAILED || result == QF_NO_MEMORY)
        return result;
    result = scan_modes(0, 0, d, 0);
    if (result == QF_FAILED || result == QF_NO_MEMORY)
        return result;
    return scan_ink_channels(d);
}
