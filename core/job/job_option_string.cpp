// The job engine's option string for the composer: the print options of the dialog's
// configuration as "name=value" words, followed by the colour spaces, intent, collation and
// custom page size the composer's own print goes through; and the words of the page size alone.
#include "job/qffilter_class.h"

#include <string>

#include "driverdata/qffile_class.h"
#include "job/option_words.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/os_class.h"

std::string qffilter_class::build_option_string()
{
    if (!prefs_ || !prefs_from_window_)
        return std::string();
    prefs_class *prefs = prefs_;
    ppdfile_class ppd;
    const char *options = ppd.get_ppd_options(prefs);
    g_os->printlog_text(options ? options : "");

    std::string out = option_assignments(options ? options : "");
    out += "morvColorspace=" + std::to_string(prefs->get_item_id(QFI_COLORSPACE));
    out += " morvCMYKspace=" + std::to_string(prefs->get_item_id(QFI_CMYKSPACE));
    out += " morvIntent=";
    const char *intent = qffile_class::intent_name(prefs->get_item_value(QFI_INTENT));
    if (intent && *intent) {
        out += intent;
        out += " collate=" + std::to_string(prefs->get_item_value(QFI_COLLATE));
        if (prefs->get_item_id(QFI_PAGESIZE) != 0)
            out += " CustomPageSize=none";
        else
            out += " CustomPageSize=" + std::to_string(prefs->get_item_value(QFI_PAGEWIDTH)) +
                   "x" + std::to_string(prefs->get_item_value(QFI_PAGEHEIGHT));
    }
    g_os->printlog_text(out.c_str());
    return out;
}

std::string qffilter_class::build_page_size_option(prefs_class *prefs)
{
    if (!prefs)
        return std::string();
    const int32_t id = prefs->get_item_id(QFI_PAGESIZE);
    if (id == 0) {
        // The custom size: only an entry that holds typed dimensions gives them; the others
        // report the printer's range, which is no paper.
        const int32_t kind = prefs->get_item_value(QFI_PAGETYPE);
        const int32_t width = prefs->get_item_value(QFI_PAGEWIDTH);
        const int32_t height = prefs->get_item_value(QFI_PAGEHEIGHT);
        if ((kind != 1 && kind != 2) || width <= 0 || height <= 0)
            return std::string();
        return "CustomPageSize=" + std::to_string(width) + "x" + std::to_string(height);
    }
    bool listed = false;
    for (int i = 0; descr_ && i < descr_->pagesize_count; i++)
        listed = listed || descr_->pagesizes[i].id == id;
    if (!listed)
        return std::string();
    // The size by its id (the names live only while the description is read); the job's own
    // custom size gives way to it.
    return "PageSize=Custom" + std::to_string(id) + " CustomPageSize=none";
}
