// The profile data file of a user paper: a new one made from the colour match data of the
// configuration's cartridge and print mode, its list entry refreshed, and its linearisation
// stored and read.
#include <cstdio>
#include <cstring>
#include <new>

#include "driverdata/ink_channels.h"
#include "driverdata/linearization_record.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_list.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Frees the cursors of an operation.
struct cursors {
    ini_class *list = nullptr;
    ini_class *data = nullptr;
    ini_class *match = nullptr;
    // 0, or -4 when one of n cursors could not be made.
    int make(int n)
    {
        // The slots are filled in member order, so make(1) would create just the list and make(3)
        // all of them. After a failure the ones already made are left to the destructor.
        ini_class **slots[] = {&list, &data, &match};
        for (int i = 0; i < n; i++) {
            *slots[i] = new (std::nothrow) ini_class();
            if (!*slots[i])
                return QF_NO_MEMORY;
        }
        return QF_OK;
    }
    ~cursors()
    {
        // Members never made are still null and are skipped, so leaving after a failed make needs
        // no extra clean-up. This lets write_profile return from any step.
        for (ini_class *c : {list, data, match})
            if (c) {
                c->close();
                delete c;
            }
    }
};

// The letter of a curve kind's range items ('\0' for gamma curves).
char range_letter(int mode)
{
    // The 0 for other kinds also serves as a test: add_range_items then writes nothing, and
    // profile_set_linearization stores one gamma number per channel in place of curve points.
    return mode == QF_LIN_LVALUES ? 'L' : mode == QF_LIN_DENSITY ? 'D' : mode == QF_LIN_HVALUES ? 'H' : 0;
}

} // namespace

// Puts the codes into one item as successive values, stopping after 12 whatever n says. With n of
// 0 the item is added without values.
int prefs_class::add_channel_codes(ini_class *ini, const char *key, const int32_t *ids, int n)
{
    int result = ini->add_item(key);
    for (int i = 0; i < n && i < 12 && result == QF_OK; i++)
        result = ini->add_string(ink_channels::code(ids[i]));
    return result;
}

// Ids below 1000 give null, so the methods that change or read a profile's data refuse papers that
// are not user papers.
desc_paper *prefs_class::user_paper()
{
    desc_paper *paper = cur_paper_entry();
    return paper && paper->id >= 1000 ? paper : nullptr;
}

// The buffer at path must hold 260 bytes, the size the length check below assumes.
int prefs_class::profile_data_path(const desc_paper *paper, int for_write, char *path)
{
    // The name is checked as a single path component before it is joined to the directory, because
    // it comes from the paper's data.
    if (!paper || !paper->file ||
        g_os->check_name_component(paper->file, "prefs::profile_data_path") != QF_OK)
        return QF_NOT_OPENED;
    if (for_write)
        g_os->get_profiles_dir_for_write(path);
    else
        g_os->get_profiles_dir(path);
    os_class::append_path(path, paper->file);
    const size_t n = strlen(path);
    // The longest path accepted here is 255 characters, which with ".qfr" and the end byte fills
    // the 260 bytes exactly.
    if (n + 4 >= 260)
        return QF_NOT_OPENED;
    memcpy(path + n, ".qfr", 5);
    return QF_OK;
}

// Leaves the cursor on the section's last item, so that items added next follow the existing ones;
// an empty section needs no move.
void prefs_class::last_item(ini_class *ini)
{
    if (ini->first_item())
        while (ini->next_item()) {
        }
}

// Records the first and last curve point of each channel. With QF_LIN_LVALUES and a channel code
// "X" the key is "LRange_X".
int prefs_class::add_range_items(ini_class *ini, const linearization_record *lin)
{
    const char letter = range_letter(lin->mode);
    if (!letter)
        return QF_OK;
    int result = QF_OK;
    for (int i = 0; i < lin->channel_count && i < 12 && result == QF_OK; i++) {
        char key[32];
        snprintf(key, sizeof key, "%cRange_%s", letter, ink_channels::code(lin->channel[i]));
        // A count below 1 is raised to 1, so the last index cannot become negative; both numbers
        // then come from index 0. A count of 21 takes index 20 as the last point, and one of 60 is
        // held to index 49.
        const int count = lin->curve_count[i] > 0 ? lin->curve_count[i] : 1;
        result = ini->add_item(key);
        if (result == QF_OK)
            result = ini->add_number(lin->curve[i][0]);
        if (result == QF_OK)
            result = ini->add_number(lin->curve[i][count > 50 ? 49 : count - 1]);
    }
    return result;
}

// Brings the current user paper's list entry up to date from the values in memory, so callers
// change the paper's fields first. The data file is not touched.
int prefs_class::rewrite_profile_entry(const char *who)
{
    const desc_paper *paper = user_paper();
    if (!paper)
        return QF_FAILED;
    ini_class list;
    list.set_name(who);
    int result = profile_list::open_or_start(&list, "write_profile: could not open profiles.lst",
                                             "add_profile: Quillforge_Profile_List header not found");
    char section[32];
    snprintf(section, sizeof section, "Profile%d", paper->id);
    if (result == QF_OK) {
        // An existing entry is emptied but keeps its section, and with it its place in the list. A
        // missing one is appended after the last section.
        if (list.select_section(section) == 0) {
            result = list.delete_items();
        } else {
            while (list.next_section()) {
            }
            result = list.add_section(section);
        }
    }
    if (result == QF_OK)
        result = write_profile_entry(&list);
    if (result == QF_OK) {
        char path[260];
        profile_list::list_path(path, 1);
        result = list.write_shared(path);
    }
    list.close();
    return result;
}

// Works in stages: list entry, data file from the colour match data, then the linearisation. With
// update set the paper keeps its id; otherwise it gets a new one, and the papers are reloaded and
// saved at the end.
int prefs_class::write_profile(int update)
{
    desc_paper *paper = user_paper();
    if (!paper)
        return QF_FAILED;
    cursors c;
    int result = c.make(3);
    if (result != QF_OK)
        return result;

    // The list entry, under the paper's id when updating, else under a new one.
    c.list->set_name("prefs::write_profile");
    result = profile_list::open_or_start(c.list, "write_profile: could not open profiles.lst",
                                         "add_profile: Quillforge_Profile_List header not found");
    if (result != QF_OK)
        return result;
    int id = profile_list::next_id(c.list);
    char section[32];
    if (update) {
        // The old section is removed because a fresh one of the same name is added below; keeping
        // it would leave two entries for one id.
        id = paper->id;
        snprintf(section, sizeof section, "Profile%d", id);
        if (c.list->select_section(section) == 0)
            c.list->delete_section();
    }
    char file[QF_CONFIG_TEXT + 16];
    // A paper "Matte" with id 1003 gives "Matte_1003" before sanitize_name is applied. The id
    // keeps papers of the same name apart.
    snprintf(file, sizeof file, "%s_%d", paper->name ? paper->name : "", id);
    sanitize_name(file, 0);
    // The paper goes on using this text after the local buffer is gone, hence keep_text. Both
    // fields must be set before write_profile_entry, which reads the file name from the paper.
    paper->file = keep_text(file);
    paper->id = id;
    snprintf(section, sizeof section, "Profile%d", id);
    while (c.list->next_section()) {
    }
    result = c.list->add_section(section);
    if (result == QF_OK)
        result = write_profile_entry(c.list);
    char path[260];
    if (result == QF_OK) {
        profile_list::list_path(path, 1);
        result = c.list->write_shared(path);
    }
    if (result != QF_OK)
        return result;

    // The data file with the entry keys.
    result = c.data->new_file();
    if (result == QF_OK)
        result = c.data->add_section("Tintwell_Profile");
    if (result == QF_OK)
        result = c.data->add_section("Color_Profile");
    if (result == QF_OK)
        result = write_profile_entry(c.data);
    if (result != QF_OK)
        return result;

    // The colour match data of the cartridge and the paper. The modes are those of the
    // paper's base paper: the list entry being rewritten may still name another quality.
    scan_modes(working_config.cartridge_id, paper->base_paper);
    localise_modes();
    // The mode is selected again after the scan because cur_mode_entry below supplies the curves
    // section from the current selection.
    set_item_id(QFI_QUALITY, working_config.quality_id);
    const desc_cartridge *cartridge = cur_cartridge_entry();
    char match_path[260];
    driverdata->get_colors_dir(match_path);
    os_class::append_path(match_path, cartridge && cartridge->matchtable ? cartridge->matchtable : "");
    // The bound is the room left without the end byte, so a directory and table name of 250
    // characters leave 9 for the extension.
    strncat(match_path, ".qfm", sizeof match_path - strlen(match_path) - 1);
    c.match->set_name("prefs::write_profile");
    result = c.match->open(match_path);
    if (result != QF_OK) {
        g_os->printerror("prefs::write_profile: could not open colormatch file");
        return result;
    }
    result = c.match->select_section(paper->match ? paper->match : "");
    if (result != QF_OK) {
        g_os->printerror("prefs::write_profile: colormatch section for paper not found");
        return result;
    }
    // The copied items are to follow the entry keys written above, so the cursor is put behind
    // them first.
    last_item(c.data);
    if (c.match->select_item("Channels") == 0) {
        result = c.data->add_item("Channels");
        for (const char *v = c.match->first_param(); v && result == QF_OK; v = c.match->next_param())
            result = c.data->add_string(v);
    }
    for (const char *item = c.match->first_item(); item && result == QF_OK;
         item = c.match->next_item()) {
        // Besides "Channels", only "ProfileHint" and names beginning with "DefaultB" are taken
        // over, in either case. "DefaultBlack" would pass the 8-character comparison, while
        // "DefaultMaxInk" does not; that item is written below from the paper's own max_ink.
        if (support::stricmp(item, "ProfileHint") != 0 && support::strnicmp(item, "DefaultB", 8) != 0)
            continue;
        result = c.data->add_item(item);
        int32_t value = 0;
        // The values are copied as numbers until a read returns something other than 0, so an item
        // without numbers is copied with its key alone.
        for (int r = c.match->first_number(&value); r == 0 && result == QF_OK;
             r = c.match->next_number(&value))
            result = c.data->add_number(value);
    }
    if (result == QF_OK)
        result = add_number_entry(c.data, "Format", 2);
    if (result == QF_OK)
        result = add_number_entry(c.data, "DefaultMaxInk", paper->max_ink);
    if (result != QF_OK)
        return result;

    // The linearisation of the print mode's curves.
    const desc_mode *mode = cur_mode_entry();
    // The curves section is named by the print mode, not by the paper, so the cursor leaves the
    // paper's section here. Everything needed from that section has been copied by now.
    const char *curves = mode && mode->curves ? mode->curves : "";
    result = c.match->select_section(curves);
    if (result != QF_OK) {
        g_os->printerror("prefs::write_profile: curves section for printmode %d not found",
                         working_config.cur_quality);
        g_os->printlog_text(curves);
        g_os->printlog_text("in color file: ");
        g_os->printlog_text(match_path);
        return result;
    }
    linearization_record lin;
    // The kind follows from which item the section holds, and the order of the tests decides when
    // there are several: with both "Density_Y" and "LValues_Y" the curves are read as density. The
    // mode has to be set before the record is read.
    lin.mode = c.match->select_item("HValues_Y") == 0   ? QF_LIN_HVALUES
               : c.match->select_item("Density_Y") == 0 ? QF_LIN_DENSITY
               : c.match->select_item("LValues_Y") == 0 ? QF_LIN_LVALUES
                                                        : QF_LIN_GAMMA;
    result = driverdata->read_linearization(c.match, &lin, 0);
    if (result == QF_OK)
        result = add_range_items(c.data, &lin);
    if (result == QF_OK)
        result = profile_data_path(paper, 1, path);
    // The file must be on disk before profile_set_linearization runs, since that method opens it
    // by the paper's name and adds its section to what it finds.
    if (result == QF_OK)
        result = c.data->write_shared(path);
    if (result != QF_OK)
        return result;
    // With 0 as its second argument the call changes the data file alone: no new date, no
    // rewritten entry and no reload. A failure is logged and does not change the result of this
    // method.
    const int stored = profile_set_linearization(&lin, 0);
    if (stored != QF_OK)
        g_os->printerror("prefs::write_profile: linearization not stored - result=%d", stored);
    if (update)
        return QF_OK;
    return reload_and_save("prefs::write_profile", 0);
}

// Takes over the edited order number and rewrites the list entry with it; the profile's data file
// stays as it is.
int prefs_class::update_profile()
{
    desc_paper *paper = user_paper();
    if (!paper)
        return QF_FAILED;
    paper->ordernumber = keep_text(working_config.profile_texts[QF_PTEXT_ORDERNUMBER]);
    int result = rewrite_profile_entry("prefs::update_profile");
    if (result != QF_OK)
        return result;
    set_changed();
    // Saving goes through the variant that puts working_config back afterwards, so the
    // configuration being edited is the same after the call.
    save_keeping_config("prefs::update_profile");
    return g_os->save_settings();
}

// A failed reload is returned before anything is saved. A failed save is logged only, and the
// result is still QF_OK.
int prefs_class::reload_and_save(const char *who, int keep_config)
{
    const int result = reload_papers();
    if (result != QF_OK)
        return result;
    set_changed();
    if (keep_config) {
        save_keeping_config(who);
    } else {
        const int saved = save_all_as_root();
        if (saved != QF_OK) {
            g_os->printlog_text(who);
            g_os->printerror("prefs: saving the settings failed - result=%d", saved);
        }
    }
    return QF_OK;
}

int prefs_class::open_profile_data(ini_class *data, const desc_paper *paper, const char *who)
{
    data->set_name(who);
    char path[260];
    const int result = profile_data_path(paper, 0, path);
    return result == QF_OK ? data->open(path) : result;
}

// Takes a copy of working_config before the save and restores it after, so whatever the save does
// to it has no lasting effect. If the copy cannot be allocated, the save still takes place but
// nothing is restored.
void prefs_class::save_keeping_config(const char *who)
{
    printer_config *kept = new (std::nothrow) printer_config(working_config);
    const int saved = save_all_as_root();
    if (saved != QF_OK) {
        g_os->printlog_text(who);
        g_os->printerror("prefs: saving the settings failed - result=%d", saved);
    }
    if (kept) {
        working_config = *kept;
        delete kept;
    }
}

// Replaces the "Linearization" section of the current user paper's data file and leaves its other
// sections in place. With update set it also dates the paper, refreshes its list entry and reloads
// the papers.
int prefs_class::profile_set_linearization(const linearization_record *lin, int update)
{
    desc_paper *paper = user_paper();
    if (!paper)
        return QF_FAILED;
    ini_class data;
    int result = open_profile_data(&data, paper, "prefs::profile_set_linearization");
    if (result != QF_OK)
        return result;
    if (data.select_section("Linearization") == 0)
        data.delete_section();
    // This gives the new section a defined place, from "Tintwell_Profile" or, without one, from
    // the file's first section.
    if (data.select_section("Tintwell_Profile") != 0)
        data.first_section();
    result = data.add_section("Linearization");
    if (result == QF_OK)
        result = add_number_entry(&data, "Cartridge", paper->cartridge);
    if (result == QF_OK)
        result = add_number_entry(&data, "Quality", paper->quality);
    // The limit of 12 holds for the channel codes and the curves below alike, so both cover the
    // same channels.
    const int channels = lin->channel_count < 12 ? lin->channel_count : 12;
    if (result == QF_OK)
        result = add_channel_codes(&data, "Channels", lin->channel, channels);
    if (result == QF_OK && lin->dtf_count > 0)
        result = add_channel_codes(&data, "DTF_Channels", lin->dtf_channel,
                           lin->dtf_count < 12 ? lin->dtf_count : 12);
    const char *kind = qffile_class::linearization_name(lin->mode);
    if (result == QF_OK)
        result = data.add_item("Linmode");
    if (result == QF_OK)
        result = data.add_string(kind);
    for (int i = 0; i < channels && result == QF_OK; i++) {
        char key[48];
        // Curve kinds store up to 50 points under a key made of the kind's name and the channel
        // code; a count of 60 writes the first 50. Gamma needs one number per channel.
        if (range_letter(lin->mode)) {
            snprintf(key, sizeof key, "%s_%s", kind, ink_channels::code(lin->channel[i]));
            result = data.add_item(key);
            const int count = lin->curve_count[i] < 50 ? lin->curve_count[i] : 50;
            for (int k = 0; k < count && result == QF_OK; k++)
                result = data.add_number(lin->curve[i][k]);
        } else {
            snprintf(key, sizeof key, "Gamma_%s", ink_channels::code(lin->channel[i]));
            result = add_number_entry(&data, key, lin->gamma[i]);
        }
    }
    char path[260];
    if (result == QF_OK)
        result = profile_data_path(paper, 1, path);
    if (result == QF_OK)
        result = data.write_shared(path);
    data.close();
    if (result != QF_OK || !update)
        return result;
    char date[64];
    g_os->format_current_date(date);
    paper->linearization_date = keep_text(date);
    // Only the lowest bit is set and the others are kept, so a state of 4 becomes 5. The rewrite
    // below carries the date and the state into the list, so both are changed before it.
    paper->profile_state |= 1;
    result = rewrite_profile_entry("prefs::set_linearization");
    if (result != QF_OK)
        return result;
    // The reload comes last because it reads the papers afresh, and the paper pointer must not be
    // used after it.
    return reload_papers();
}

int prefs_class::profile_get_linearization(linearization_record *lin)
{
    const desc_paper *paper = user_paper();
    if (!paper || !driverdata)
        return QF_FAILED;
    ini_class data;
    int result = open_profile_data(&data, paper, "prefs::profile_get_linearization");
    // If the path or the open fails, the record is not read, so the caller may use lin only when
    // the result is QF_OK.
    if (result == QF_OK)
        result = driverdata->read_linearization(&data, lin, 1);
    data.close();
    return result;
}

// Reads curves from a file outside the profile list and stores them as the current user paper's
// linearisation, with the date and list entry updated too.
int prefs_class::profile_set_linearization_file(const char *path)
{
    if (!driverdata)
        return QF_FAILED;
    ini_class source;
    source.set_name("prefs::profile_set_linearization_file");
    linearization_record lin;
    // The record starts out as gamma so that its mode has a defined value before the read.
    lin.mode = QF_LIN_GAMMA;
    int result = source.open(path);
    if (result == QF_OK)
        result = driverdata->read_linearization(&source, &lin, 1);
    source.close();
    if (result != QF_OK)
        return result;
    return profile_set_linearization(&lin, 1);
}
