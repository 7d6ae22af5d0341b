// Attaching measurement or profile data to a user paper: an ICC profile, a profile data file
// (its own or one of the profiling program) or converted measurement data goes into the
// paper's profile data file and its list entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "colour/icc.h"
#include "driverdata/linearization_record.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Only the first character is looked at, and null or empty text gives false. "250" and "12ab"
// qualify; "-5" does not, so a negative value is copied as text.
bool digit_leading(const char *v)
{
    return v && v[0] >= '0' && v[0] <= '9';
}

// 1 when the name from its second character begins with "Range" ("LRange_k", ...).
bool range_item(const char *name)
{
    // The test of name[0] keeps name + 1 within the string. "LRange_k" matches, but "Range_k" does
    // not: from its second character it reads "ange_k".
    return name && name[0] && strncmp(name + 1, "Range", 5) == 0;
}

// Copies the current item of source, with all its values, after the current item of target;
// values beginning with a digit become numbers when numbers is set.
int copy_current_item(ini_class *target, ini_class *source, bool numbers)
{
    // The cursor of target decides where the new item lands, so callers put it at the end of the
    // section, or into a fresh one, before they copy.
    int result = target->add_item(source->get_item_name());
    // An item without values is copied as a bare name. The first add that fails ends the loop and
    // its code is returned, with the values added so far left in target.
    for (const char *v = source->first_param(); v && result == QF_OK; v = source->next_param())
        result = numbers && digit_leading(v) ? target->add_number(atoll(v)) : target->add_string(v);
    return result;
}

// Copies the named item of source's current section when it has one.
int copy_item(ini_class *target, ini_class *source, const char *key, bool numbers)
{
    // A missing item counts as success and leaves target untouched; callers that need the item
    // must select it themselves.
    if (source->select_item(key) != 0)
        return QF_OK;
    return copy_current_item(target, source, numbers);
}

// Deletes every item of the current section for which drop holds.
template <class F> void delete_items_if(ini_class *ini, F drop)
{
    const char *name = ini->first_item();
    while (name) {
        if (drop(name)) {
            ini->delete_item();
            // The walk starts again at the first item after a deletion instead of relying on where
            // the cursor was left. Kept items are therefore tested more than once, so drop must
            // give the same answer each time. Every deletion shortens the section, which ends the
            // walk.
            name = ini->first_item();
        } else {
            name = ini->next_item();
        }
    }
}

// Copies "<prefix>0", "<prefix>1", ... while present; the number copied into *count.
int copy_series(ini_class *target, ini_class *source, const char *prefix, int *count)
{
    int result = QF_OK;
    *count = 0;
    // The series ends at the first number that is absent: with "Data0", "Data1" and "Data3" two
    // items are copied and "Data3" is left out. An empty series is no failure here; the caller
    // judges it by *count.
    for (int n = 0; result == QF_OK; n++) {
        char key[32];
        snprintf(key, sizeof key, "%s%d", prefix, n);
        if (source->select_item(key) != 0)
            break;
        result = copy_current_item(target, source, false);
        (*count)++;
    }
    return result;
}

} // namespace

// Compares the five numbers of "IDString" with the paper and takes over those that differ. Source
// must already stand in the section holding the item. A missing or too short string is accepted
// and leaves the paper as it is.
int prefs_class::take_profile_ids(ini_class *source, desc_paper *paper)
{
    if (source->select_item("IDString") != 0)
        return QF_OK;
    g_os->printlog("reading IDString");
    int printer = 0, quality = 0, paperclass = 0, cartridge = 0, ink = 0;
    // An item without values is read as empty text, which yields fewer than four numbers and so
    // ends below.
    const int n = sscanf(source->first_param() ? source->first_param() : "", "%d-%d-%d-%d-%d",
                         &printer, &quality, &paperclass, &cartridge, &ink);
    if (n < 4)
        return QF_OK;
    // The fifth number packs two values: 1250 gives an ink limit of 1250 % 1000 = 250 and a
    // three_colour of 1250 / 1000 = 1. With four numbers the limit is 250 and three_colour 0.
    const int max_ink = n == 5 ? ink % 1000 : 250;
    const int three_colour = n == 5 ? ink / 1000 : 0;
    const printer_description &d = driver_description;
    int class_index = -1;
    for (int i = 0; i < d.paperclass_count; i++)
        if (d.paperclasses[i].class_id == paperclass)
            class_index = i;
    // Set for quality, paper class and cartridge, the values that select the modes. A new ink
    // limit or three_colour is stored in the paper without it; attach_datafile later writes both
    // into the data file.
    bool changed = false;
    if (quality != paper->quality) {
        g_os->printlog("quality mismatch");
        paper->quality = quality;
        changed = true;
    }
    // An unknown class id leaves class_index at -1 and the paper keeps its class. The comparison
    // is by base paper, so a different class with the same base paper changes nothing.
    if (class_index >= 0 && d.paperclasses[class_index].base_paper != paper->base_paper) {
        g_os->printlog("paper class mismatch");
        const desc_paperclass &pc = d.paperclasses[class_index];
        paper->paperclass = keep_text(pc.keyword ? pc.keyword : "");
        paper->base_paper = pc.base_paper;
        // The paper follows the description paper of its new class.
        for (int i = 0; i < d.paper_count; i++)
            if (d.papers[i].id == pc.base_paper && &d.papers[i] != paper) {
                // The search passes over the paper's own entry, which may carry the same id, and
                // stops at the first other one.
                paper->match = d.papers[i].match;
                paper->param = d.papers[i].param;
                break;
            }
        working_config.cur_profilepaper = class_index;
        changed = true;
    }
    if (cartridge != paper->cartridge) {
        g_os->printlog("cartridge mismatch");
        paper->cartridge = cartridge;
        changed = true;
    }
    if (max_ink != paper->max_ink) {
        g_os->printlog("maxink mismatch");
        paper->max_ink = max_ink;
    }
    if (three_colour != paper->three_colour) {
        g_os->printlog("multi3c mismatch");
        paper->three_colour = three_colour;
    }
    if (!changed)
        return QF_OK;
    g_os->printlog("updating");
    // The working configuration has to follow the paper before scan_modes runs, since the scan is
    // given its cartridge id. The quality item is set after the mode list has been rebuilt.
    working_config.quality_id = paper->quality;
    working_config.cartridge_id = paper->cartridge;
    for (int i = 0; i < d.cartridge_count; i++)
        if (d.cartridges[i].id == paper->cartridge)
            working_config.cur_cartridge = i;
    scan_modes(working_config.cartridge_id, paper->base_paper);
    localise_modes();
    set_item_id(QFI_QUALITY, paper->quality);
    g_os->printlog("calling write_profile(TRUE)");
    return write_profile(1);
}

// Runs attach_datafile between the setup and the cleanup of everything it needs, then reloads the
// settings. Needs a current user paper and driver data, otherwise QF_FAILED.
int prefs_class::profile_set_datafile(const char *path)
{
    desc_paper *paper = user_paper();
    g_os->printlog("profile_set_datafile: config.paper_num before=%d id=%d",
                   working_config.cur_paper, working_config.paper_id);
    if (!paper || !driverdata)
        return QF_FAILED;
    // The description gives no data file version of its own: the first one.
    paper->datafile_version = 1;
    ini_class *source = new (std::nothrow) ini_class();
    ini_class *data = new (std::nothrow) ini_class();
    datafile_info info;
    // Zeroed here because the release below also runs when an allocation failed and
    // attach_datafile was not called; an empty temp_file and a null profile leave it nothing to
    // do.
    memset(&info, 0, sizeof info);
    int result = source && data ? QF_OK : QF_NO_MEMORY;
    if (result == QF_OK)
        result = attach_datafile(path, paper, source, data, &info);
    // Source may have been opened from the temporary file, so the file is removed only after
    // attach_datafile has finished with it.
    profile_files::release_datafile_info(&info);
    for (ini_class *c : {source, data})
        if (c) {
            c->close();
            delete c;
        }
    if (result != QF_OK)
        return result;
    // Reached only when the data file and the list entry were written; after a failure nothing is
    // reloaded.
    return reload_and_save("prefs::profile_set_datafile", 1);
}

// Classifies the file, takes over its ids, rebuilds the "Color_Profile" section of the paper's
// data file and writes it. The caller owns source, data and info and cleans them up on each return
// path.
int prefs_class::attach_datafile(const char *path, desc_paper *paper, ini_class *source,
                                 ini_class *data, datafile_info *info)
{
    int result = profile_files::get_datafile_info(path, info);
    if (result != QF_OK)
        return result;
    const int type = info->type;
    if (type == DATAFILE_UNKNOWN || type == DATAFILE_INTERNAL) {
        g_os->printerror("prefs::profile_set_datafile: profile data of unknown kind");
        return QF_FAILED;
    }
    // A DATAFILE_PROFILER file is an ICC profile too, but counts here by its tag data alone: its
    // texts are not stored and the file itself is not copied.
    const bool icc = type == DATAFILE_PLAIN_ICC || type == DATAFILE_EXPORTED;
    const bool converted = type == DATAFILE_CONVERTED;
    if (icc) {
        paper->icc_filename = keep_text(path);
        paper->icc_description = keep_text(info->profile->description);
        paper->icc_copyright = keep_text(info->profile->cprt_text);
        // Stands for a plain ICC profile; for other kinds copy_profile_data replaces it with the
        // number of channel codes.
        paper->channel_class = 3;
        result = profile_list::profile_set_file(path, paper->file ? paper->file : "");
        if (result != QF_OK) {
            g_os->printerror("prefs::profile_set_datafile:could not copy file");
            return result;
        }
    }
    bool own = false;
    if (type != DATAFILE_PLAIN_ICC) {
        // The data: the tag's or the converted ones, else the file itself.
        source->set_name("prefs::profile_set_datafile:prosource");
        // A temporary file is named for tag data and converted data. DATAFILE_OTHER has none, so
        // the user's file is opened directly.
        result = source->open(info->temp_file[0] ? info->temp_file : path);
        if (result != QF_OK)
            return result;
        if (converted) {
            result = source->select_section("CGATS");
            g_os->printlog("looking for [CGATS] ret=%d", result);
        } else if (source->select_section("Tintwell_Profile") != 0) {
            // Only this header sets own. Such data bring their ranges and channels along, while
            // for the others these come from the paper's linearisation.
            result = source->select_section("Quillforge_Profile");
            own = result == QF_OK;
        }
        if (result != QF_OK)
            return result;
        // The header is followed by the section with the actual data, which must be current for
        // the reads that follow. Converted data stay in "CGATS".
        if (!converted && !source->next_section())
            return QF_NOT_FOUND;
        // Has to come before the data file is filled, because the ink limit and three_colour
        // written there are read from the paper.
        result = take_profile_ids(source, paper);
        if (result != QF_OK)
            return result;
    }

    // The paper's data file and its linearisation.
    result = open_profile_data(data, paper, "prefs::profile_set_datafile");
    if (result != QF_OK) {
        g_os->printerror("prefs::profile_set_datafile:could not open profile description");
        g_os->printlog_text(paper->file ? paper->file : "");
        return result;
    }
    linearization_record lin;
    lin.mode = QF_LIN_GAMMA;
    // A failed read is tolerated: with both counts at 0 no channel codes are taken from the
    // record.
    if (driverdata->read_linearization(data, &lin, 1) != QF_OK)
        lin.channel_count = lin.dtf_count = 0;
    result = data->select_section("Color_Profile");
    if (result != QF_OK)
        return result;
    // Old range items go first, so that those of the linearisation, or of source when own is set,
    // do not end up beside them. The cursor then moves to the end for the additions.
    delete_items_if(data, range_item);
    last_item(data);
    if (!own && lin.mode != QF_LIN_GAMMA)
        result = add_range_items(data, &lin);
    static const char *const replaced[] = {"Format", "Numdata", "ICCfilename", "Channels",
                                           "ProfileMaxInk", "Profile3C", "DefaultMaxInk"};
    static const char *const own_replaced[] = {"DefaultBrightInk", "DefaultBlackStart",
                                               "DefaultBlackAdd"};
    delete_items_if(data, [own](const char *name) {
        for (const char *key : replaced)
            if (support::stricmp(name, key) == 0)
                return true;
        for (const char *key : own_replaced)
            if (own && support::stricmp(name, key) == 0)
                return true;
        // The prefix "Data" covers the numbered items and also "DatafileVersion", which is why
        // that key is not listed above although it is written anew. This test is case-sensitive,
        // unlike the comparisons with the listed keys.
        return strncmp(name, "Data", 4) == 0 || strncmp(name, "M0Data", 6) == 0;
    });
    last_item(data);
    if (result == QF_OK && (type == DATAFILE_PLAIN_ICC || !own)) {
        result = add_channel_codes(data, "Channels", lin.channel, lin.channel_count);
        if (result == QF_OK && lin.dtf_count > 0)
            result = add_channel_codes(data, "DTF_Channels", lin.dtf_channel, lin.dtf_count);
    }
    // A plain ICC profile has no data items to copy: the entry names the paper's file, to which
    // profile_set_file was given the profile, and uses format 2.
    if (result == QF_OK && type == DATAFILE_PLAIN_ICC) {
        const struct {
            const char *key;
            int64_t value;
        } numbers[] = {{"Format", 2},
                       {"ProfileMaxInk", paper->max_ink},
                       {"DefaultMaxInk", paper->max_ink},
                       {"Profile3C", paper->three_colour},
                       {"DatafileVersion", paper->datafile_version}};
        result = data->add_item("ICCfilename");
        if (result == QF_OK)
            result = data->add_string(paper->file ? paper->file : "");
        for (const auto &n : numbers)
            if (result == QF_OK)
                result = add_number_entry(data, n.key, n.value);
    } else if (result == QF_OK) {
        result = copy_profile_data(source, data, paper, own, converted);
    }
    if (result != QF_OK)
        return result;

    char written[260];
    result = profile_data_path(paper, 1, written);
    if (result == QF_OK)
        result = data->write_shared(written);
    if (result != QF_OK)
        return result;
    // The state changes only once the data file is written. Bit 2 is set for each kind of file,
    // bit 4 only for a file kept as an ICC profile, so replacing an ICC profile by other data
    // clears it.
    paper->profile_state |= 2;
    if (icc)
        paper->profile_state |= 4;
    else
        paper->profile_state &= ~4;
    return rewrite_profile_entry("prefs::profile_set_datafile");
}

// Fills the cleared section of data from source, which must stand in its data section. The order
// matters: channels first, since they are counted, then the numbers, the data series and last
// "Devmode", which moves both files to other sections.
int prefs_class::copy_profile_data(ini_class *source, ini_class *data, desc_paper *paper,
                                   bool own, bool converted)
{
    int result = QF_OK;
    if (own) {
        static const char *const kept[] = {"ProfileMaxInk",    "Profile3C",
                                           "DefaultMaxInk",    "DefaultBrightInk",
                                           "DefaultBlackStart", "DefaultBlackAdd",
                                           "Channels"};
        for (const char *key : kept)
            if (result == QF_OK)
                result = copy_item(data, source, key, true);
        for (const char *item = source->first_item(); item && result == QF_OK;
             item = source->next_item())
            if (range_item(item))
                result = copy_current_item(data, source, true);
    }
    int channels = 0;
    ini_class *out = data;
    // By now "Channels" is in data whether it was copied above or added by attach_datafile, so one
    // count serves both. Three codes give a channel_class of 3.
    if (out->select_item("Channels") == 0)
        for (const char *v = out->first_param(); v; v = out->next_param())
            channels++;
    paper->channel_class = channels;
    // Selecting "Channels" moved the cursor; without this step the next items would be inserted
    // behind it.
    last_item(data);
    if (result == QF_OK && !own) {
        result = add_number_entry(data, "ProfileMaxInk", paper->max_ink);
        if (result == QF_OK)
            result = add_number_entry(data, "DefaultMaxInk", paper->max_ink);
        if (result == QF_OK)
            result = add_number_entry(data, "Profile3C", paper->three_colour);
    }
    // Stays 1 unless the call stores another value; its result is not needed.
    int32_t format = 1;
    source->getitemstring("Format", &format);
    if (result == QF_OK)
        result = add_number_entry(data, "Format", format);
    if (result == QF_OK)
        result = add_number_entry(data, "DatafileVersion", converted ? paper->datafile_version : 1);
    if (result != QF_OK)
        return result;
    if (source->select_item("Numdata") != 0) {
        g_os->printerror("prefs:profile_set_datafile: no data found in profile");
        return QF_FAILED;
    }
    result = copy_current_item(data, source, true);
    int count = 0;
    if (result == QF_OK)
        result = copy_series(data, source, "Data", &count);
    // "Numdata" alone is not enough, at least "Data0" must exist. The "M0Data" series below is
    // optional, so its count is not tested.
    if (result == QF_OK && count == 0) {
        g_os->printerror("prefs:profile_set_datafile: no data found in profile");
        return QF_FAILED;
    }
    if (result == QF_OK)
        result = copy_series(data, source, "M0Data", &count);
    // Without a "Devmode" section in source the work is done, and the one in data, if any, stays.
    if (result != QF_OK || source->select_section("Devmode") != 0)
        return result;
    // The printer settings block, placed after the header.
    if (data->select_section("Devmode") == 0)
        data->delete_section();
    if (data->select_section("Tintwell_Profile") != 0)
        data->first_section();
    result = data->add_section("Devmode");
    for (const char *item = source->first_item(); item && result == QF_OK;
         item = source->next_item()) {
        // These blocks are kept as text even where a value begins with a digit: as a number,
        // "12ab" would shrink to 12.
        const bool text = strncmp(item, "PublicData", 10) == 0 || strncmp(item, "PrivateData", 11) == 0;
        result = copy_current_item(data, source, !text);
    }
    return result;
}
