// ppdfile_class: the entry points of the PPD writer, its parts for one write (description,
// reader, locale, resolution table), the feature flags and the order of the file.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/replace_file.h"

int ppdfile_class::write_config_ppd(prefs_class *prefs, const char *path, int raster)
{
    prefs_ = prefs;
    raster_ = raster;
    output_fd_ = -1;
    // The queue name (item 10) plays no part in the file.
    int result = write_ppd_file_internal(prefs->get_item_text(QFI_DRIVER), path);
    prefs_ = nullptr;
    return result;
}

int ppdfile_class::write_config_ppd_fd(prefs_class *prefs, int fd, int raster)
{
    prefs_ = prefs;
    raster_ = raster;
    output_fd_ = fd;
    int result = write_ppd_file_internal(prefs->get_item_text(QFI_DRIVER), "");
    output_fd_ = -1;
    prefs_ = nullptr;
    return result;
}

int ppdfile_class::write_driver_ppd(const char *driver, const char *path, int raster)
{
    prefs_ = nullptr;
    raster_ = raster;
    output_fd_ = -1;
    return write_ppd_file_internal(driver, path);
}

const char *ppdfile_class::get_ppd_options(prefs_class *prefs)
{
    prefs_ = prefs;
    output_fd_ = -1;
    option_text_[0] = 0;
    write_ppd_file_internal(prefs->get_item_text(QFI_DRIVER), nullptr);
    prefs_ = nullptr;
    return option_text_;
}

int ppdfile_class::allocate_parts()
{
    void *block = malloc_ff(sizeof(printer_description));
    if (block)
        desc_ = new (block) printer_description;
    block = malloc_ff(sizeof(qffile_class));
    if (block)
        reader_ = new (block) qffile_class();
    resolutions_ = (ppd_resolution *)g_support->memalloc(
        sizeof(ppd_resolution) * QF_PPD_RESOLUTIONS, "ppdfile_class(resolutions)");
    if (!locale_) {
        block = malloc_ff(sizeof(localefile_class));
        if (block)
            locale_ = new (block) localefile_class();
    }
    if (!desc_ || !reader_ || !resolutions_ || !locale_) {
        g_os->printerror("ppdfile_class::write_ppd_file_internal: out of memory");
        return QF_NO_MEMORY;
    }
    std::memset(resolutions_, 0, sizeof(ppd_resolution) * QF_PPD_RESOLUTIONS);
    resolution_count_ = 0;
    default_resolution_ = 0;
    return QF_OK;
}

int ppdfile_class::open_locale()
{
    if (locale_->open(g_os->get_language(), 0) != 0) {
        g_os->printerror("ppdfile_class::write_ppd_file_internal: could not open locale");
        locale_->~localefile_class();
        std::free(locale_);
        locale_ = nullptr;
        return QF_FAILED;
    }
    locale_->open_iconv("ISO-8859-1", "UTF-8");
    return QF_OK;
}

int ppdfile_class::read_description(const char *driver)
{
    if (reader_->open_description_file(driver, 0) != 0) {
        g_os->printerror("ppdfile::write_ppd_file: file not found");
        return QF_NOT_OPENED;
    }
    if (reader_->scan_description(desc_) != 0) {
        g_os->printerror("ppdfile::write_ppd_file: couldn't scan .qfp file");
        reader_->close_description_file();
        return QF_NOT_FOUND;
    }
    const char *config = prefs_ ? prefs_->get_item_strval(QFI_SHORT) : nullptr;
    if (reader_->scan_papers(-1, desc_, 0, config) != 0) {
        g_os->printerror("ppdfile::write_ppd_file: couldn't scan papers");
        reader_->close_description_file();
        return QF_NOT_FOUND;
    }
    if (reader_->scan_modes(-1, -1, desc_, 0) != 0) {
        g_os->printerror("ppdfile::write_ppd_file: couldn't scan modes");
        reader_->close_description_file();
        return QF_NOT_FOUND;
    }
    return QF_OK;
}

void ppdfile_class::release_parts()
{
    if (reader_) {
        reader_->close();
        reader_->~qffile_class();
        std::free(reader_);
        reader_ = nullptr;
    }
    if (locale_) {
        locale_->close_iconv();
        locale_->close();
        locale_->~localefile_class();
        std::free(locale_);
        locale_ = nullptr;
    }
    if (resolutions_) {
        g_support->memfree(resolutions_);
        resolutions_ = nullptr;
    }
    if (desc_) {
        desc_->~printer_description();
        std::free(desc_);
        desc_ = nullptr;
    }
}

int ppdfile_class::write_ppd_file_internal(const char *driver, const char *path)
{
    support::safe_strncpy(driver_name_, driver ? driver : "", sizeof(driver_name_));
    support::safe_strncpy(output_path_, path ? path : "", sizeof(output_path_));
    int result = allocate_parts();
    if (result == QF_OK)
        result = open_locale();
    if (result != QF_OK) {
        release_parts();
        return result;
    }
    gui_mode_ = prefs_ ? prefs_->get_item_value(QFI_DRIVERGUIMODE) : 1;
    result = read_description(driver_name_);
    if (result != QF_OK) {
        release_parts();
        return result;
    }
    if (!path) {
        count_ppd_resolutions();
        build_option_text();
        release_parts();
        return QF_OK;
    }
    // The file is written beside its final name and renamed over it once complete, so an
    // old PPD is never left half-written and a failed write leaves no file.
    replace_file_class out;
    FILE *stream = nullptr;
    int fd_copy = -1;
    if (output_fd_ >= 0) {
        fd_copy = dup(output_fd_);
        stream = fd_copy >= 0 ? fdopen(fd_copy, "wb") : nullptr;
        if (!stream && fd_copy >= 0)
            ::close(fd_copy);
    } else if (out.open(path) == 0) {
        stream = out.stream();
    }
    if (!stream) {
        g_os->printerror("ppdfile::write_ppd_file: couldn't open output file");
        release_parts();
        return QF_NOT_FOUND;
    }
    file_ = stream;
    write_failed_ = 0;
    set_features(desc_, gui_mode_);
    write_file();
    file_ = nullptr;
    if (output_fd_ >= 0) {
        if (std::fflush(stream) != 0 || std::ferror(stream))
            write_failed_ = 1;
        if (std::fclose(stream) != 0)
            write_failed_ = 1;
    } else if (write_failed_) {
        out.discard();
    } else if (out.commit() != 0) {
        write_failed_ = 1;
    }
    release_parts();
    if (write_failed_) {
        g_os->printerror("ppdfile::write_ppd_file: write failed");
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

void ppdfile_class::set_description(printer_description *d, prefs_class *prefs)
{
    desc_ = d;
    prefs_ = prefs;
}

void ppdfile_class::set_features(const printer_description *d, int gui_mode)
{
    gui_mode_ = gui_mode;
    for (int &flag : flags_)
        flag = 1;
    support::safe_strncpy(gui_mode_name_, "advanced", sizeof(gui_mode_name_));
    build_cartridge_colours(d);
    const char *gui = d->gui_mode ? d->gui_mode : "";
    if (support::strnicmp(gui, "oem", 3) == 0) {
        static const char letters[PPD_FEATURES + 1] = "RBDCYIPSW";
        gui_mode_ = 2;
        support::safe_strncpy(gui_mode_name_, gui, sizeof(gui_mode_name_));
        const char *given = d->gui_flags ? d->gui_flags : "";
        for (int i = 0; i < PPD_FEATURES; i++) {
            char lower = (char)(letters[i] - 'A' + 'a');
            flags_[i] = std::strchr(given, letters[i]) && !std::strchr(given, lower);
        }
    } else if (gui_mode_ == 0) {
        flags_[PPD_INK_ADJUST] = 0;
        flags_[PPD_INK] = 0;
        support::safe_strncpy(gui_mode_name_, "simple", sizeof(gui_mode_name_));
    }
}

void ppdfile_class::write_file()
{
    write_header();
    write_pagesizes();
    write_media_type();
    write_ink_type();
    count_ppd_resolutions();
    write_resolutions();
    write_constraints();
    write_input_slot();
    write_output_bin();
    write_duplex();
    write_color_model();
    write_dithering();
    write_adjustment_groups();
    write_screen_groups();
    write_information();
    write_fonts();
}

// ---- output ----

void ppdfile_class::put(const char *format, ...)
{
    if (!file_)
        return;
    va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0)
        write_failed_ = 1;
    va_end(args);
}

void ppdfile_class::open_ui(const char *keyword, const char *label, int order)
{
    if (label)
        put("*OpenUI *%s/%s: PickOne\n", keyword, label);
    else
        put("*OpenUI *%s: PickOne\n", keyword);
    put("*OrderDependency: %d AnySetup *%s\n", order, keyword);
}

void ppdfile_class::close_ui(const char *keyword)
{
    put("*CloseUI: *%s\n", keyword);
}
