// Opening and closing the colour match file of a cartridge ("<name>.qfm"), as the paper and
// mode scanners do when they check a description against its colour match data.
#include "driverdata/qffile_class.h"

#include "settings/ini_class.h"
#include "support/support.h"

// Header section of every colour match file.
static const char colormatch_header[] = "quillforge_match_table";

int qffile_class::open_colormatch_file(const char *name)
{
    close_colormatch_file();
    colormatch_ = new_cursor();
    if (!colormatch_)
        return -4;
    char dir[QF_PATH_MAX];
    const char *sub = nullptr;
    if (oem_flag_) {
        g_os->get_oem_dir(dir);
        sub = oem_subdir_;
    } else {
        g_os->get_share_dir(dir);
        os_class::append_path(dir, "colors");
    }
    // The name comes from the description and becomes a file name.
    int result = -5;
    path_[0] = 0;
    if (name && g_os->check_name_component(name, "qffile_class::open_colormatch_file") == 0 &&
        build_path(dir, sub, name, ".qfm") == 0)
        result = colormatch_->open(path_);
    if (result != 0) {
        g_os->printerror("qffile_class::open_colormatch_file: could not open file");
        g_os->printlog_text(path_[0] ? path_ : (name ? name : ""));
        free_cursor(colormatch_);
        return result;
    }
    if (colormatch_->select_section(colormatch_header) != 0) {
        g_os->printerror("qffile_class::open_colormatch_file: wrong file contents");
        free_cursor(colormatch_);
        return 1;
    }
    support::safe_strncpy(colormatch_name_, name, sizeof(colormatch_name_));
    return 0;
}

void qffile_class::close_colormatch_file()
{
    free_cursor(colormatch_);
}
