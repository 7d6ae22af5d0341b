// The user's own entries of the preferences store: page sizes (pagesizes.lst), screen presets
// (screens.lst) and user papers, their names, the CD/DVD size and writing the list files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/qffile_class.h"
#include "prefs/configfile_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Entries are edited in the arrays of driver_description, with the selection kept in
// working_config, and reach the disk when a list is written. Writing a list opens the existing
// file, drops this printer's sections, adds the current entries and hands over to finish_list,
// which writes and reloads the papers; sections of other printers stay. Creating a size or paper
// selects it first and then sets its name through the selection, so that order matters. The save
// methods write a list and then save the preferences.
#define PAGESIZE_HEADER "Quillforge_Pagesize_list"
#define SCREEN_HEADER "Tintwell_Screen_List"

// ---- page sizes ----

int prefs_class::new_pagesize()
{
    printer_description &d = driver_description;
    if (d.pagesize_count >= QF_MAX_PAGESIZES)
        return QF_NOT_FOUND;
    // The first size serves as the template, so an empty table cannot be extended.
    if (d.pagesize_count <= 0 || !driverdata)
        return QF_FAILED;
    const desc_pagesize t = d.pagesizes[0];
    int index = d.pagesize_count;
    desc_pagesize &s = d.pagesizes[index];
    memset(&s, 0, sizeof(s));
    s.id = driverdata->next_pagesize_id();
    // The value 2 marks a size that delete_pagesize may remove.
    s.custom = 2;
    s.type = 0;
    s.wnumber = 0;
    s.min_width = t.min_width;
    s.min_height = t.min_height;
    s.width = t.width;
    s.height = t.height;
    s.max_width = t.width;
    s.max_height = t.height;
    s.margin_left = t.margin_left;
    // The right margin is the smaller of the template's two side margins: left 100 and right 150
    // give 100, left 150 and right 100 also give 100.
    s.margin_right = t.margin_left < t.margin_right ? t.margin_left : t.margin_right;
    s.margin_top = t.margin_top;
    s.margin_bottom = t.margin_bottom;
    s.scale_x = s.scale_y = 10000;
    s.cd_inner = 1575;
    s.cd_outer = 4646;
    s.base_id = 0;
    s.choice_index = -1;
    s.borderless_member = 0;
    s.name = s.label = "";
    s.display_name = nullptr;
    // The count goes up before the selection, so that the new index is already in range when
    // set_item_value sees it.
    d.pagesize_count++;
    set_item_value(QFI_PAGESIZE, index);

    char name[QF_CONFIG_TEXT];
    snprintf(name, sizeof(name), "New Size %d", s.id);
    set_item_strval(QFI_PAGESIZE, name);
    // The item call above works on the selected size; name then points to the same text as label.
    s.name = s.label;
    return QF_OK;
}

int prefs_class::delete_pagesize()
{
    printer_description &d = driver_description;
    desc_pagesize *size = cur_size_entry();
    // Only sizes marked 2 can go. The CD size made by ensure_cd_pagesize is marked 3 and is
    // therefore refused.
    if (!size || size->custom != 2)
        return QF_FAILED;
    int index = working_config.cur_pagesize;
    // The entries behind the gap move down by one: with 5 sizes and index 2, two are moved. For
    // the last entry the length is 0.
    memmove(&d.pagesizes[index], &d.pagesizes[index + 1],
            sizeof(desc_pagesize) * static_cast<size_t>(d.pagesize_count - index - 1));
    d.pagesize_count--;
    // The selection moves to a size that still exists.
    if (d.pagesize_count > 0)
        set_item_value(QFI_PAGESIZE, index < d.pagesize_count ? index : d.pagesize_count - 1);
    return QF_OK;
}

// Sets the fields that depend on a type, but does not store the type itself. An index out of range
// or an unknown type changes nothing.
void prefs_class::set_pagesize_type(int index, int type)
{
    printer_description &d = driver_description;
    if (index < 0 || index >= d.pagesize_count)
        return;
    desc_pagesize &s = d.pagesizes[index];
    switch (type) {
    case 0:
        s.base_id = 0;
        break;
    case 1:
        s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 0;
        s.base_id = d.first_borderless_id;
        break;
    case 2:
        // Size, margins and scale are fixed for this type and replace whatever the entry held;
        // write_pagesizes calls this for each entry it writes, so edits to them do not reach the
        // file.
        s.width = s.height = 5512;
        s.margin_left = s.margin_right = s.margin_top = s.margin_bottom = 394;
        s.scale_x = s.scale_y = 10000;
        s.base_id = d.cd_size_id;
        break;
    default:
        break;
    }
}

int prefs_class::ensure_cd_pagesize()
{
    printer_description &d = driver_description;
    // Without a CD size in the printer the method succeeds and leaves the list file untouched.
    if (get_item_value(QFI_HASCDSIZE) == 0)
        return 0;
    int has_cd = 0;
    for (int i = 0; i < d.pagesize_count && !has_cd; i++)
        has_cd = d.pagesizes[i].type == 2;
    if (!has_cd && new_pagesize() == 0) {
        set_item_value(QFI_PAGEKIND, 2);
        // new_pagesize has selected the new entry, so the current size is the one to be renamed.
        // The mark 3 still gets it written but protects it from delete_pagesize.
        if (desc_pagesize *size = cur_size_entry()) {
            size->name = size->label = "CD/DVD";
            size->display_name = nullptr;
            size->custom = 3;
        }
    }
    // The list is written even when a CD size existed already or no new size could be added.
    return write_pagesizes();
}

namespace {

int add_number_item(ini_class *ini, const char *key, const int32_t *values, int count)
{
    // All values go under one item, in array order. The first failure ends the loop and is
    // returned; single fields are passed by address with a count of 1.
    int result = ini->add_item(key);
    for (int i = 0; result == QF_OK && i < count; i++)
        result = ini->add_number(values[i]);
    return result;
}

int add_text_item(ini_class *ini, const char *key, const char *text)
{
    int result = ini->add_item(key);
    // A null text is written as an empty string, so the item still has a value.
    return result ? result : ini->add_string(text ? text : "");
}

// Opens a list file for rewriting: its sections of this printer are removed and *next_id
// becomes the highest "<prefix><n>" number plus 1 (at least 1000). A file that cannot be
// opened or has no header is started anew. The last section is current afterwards.
int open_list_for_rewrite(ini_class *ini, const char *path, const char *header, const char *prefix,
                          const char *printer, int32_t *next_id, const char *open_message,
                          const char *header_message)
{
    *next_id = 1000;
    int fresh = 0;
    if (ini->open(path) != 0) {
        // write_screens passes no message here, so a screen list that cannot be opened is started
        // without a log line.
        if (open_message)
            g_os->printlog(open_message);
        fresh = 1;
    } else if (ini->select_section(header) != 0) {
        g_os->printlog(header_message);
        ini->close();
        fresh = 1;
    }
    // In a new file there are no numbers to collect, so *next_id stays at 1000.
    if (fresh) {
        int result = ini->new_file();
        return result ? result : ini->add_section(header);
    }
    size_t plen = strlen(prefix);
    for (const char *name = ini->first_section(); name; name = ini->next_section()) {
        // The number is taken before the section may be deleted, so this printer's old ids count
        // too: with Size1007 as the highest, the next free one is 1008.
        if (support::strnicmp(name, prefix, static_cast<int>(plen)) == 0) {
            long n = strtol(name + plen, nullptr, 10);
            if (n + 1 > *next_id && n < 0x7FFFFFFF)
                *next_id = static_cast<int32_t>(n + 1);
        }
        if (ini->select_item("Printer") == 0) {
            const char *owner = ini->first_param();
            // Deleting makes the preceding section current, so next_section goes on with the one
            // after the deleted section. A section without an owner is kept.
            if (owner && support::stricmp(owner, printer) == 0)
                ini->delete_section();
        }
    }
    return 0;
}

// The id an entry is written under: its own, unless it has none or another printer's section
// in the file already uses it.
int32_t entry_id(ini_class *ini, const char *prefix, int32_t id, int32_t *next_id)
{
    char section[64];
    snprintf(section, sizeof(section), "%s%d", prefix, id);
    // This works only after the printer's own sections were removed, or each of its ids would seem
    // taken. Entries added in this run are in the file already, so a second entry with the same id
    // gets a new one.
    if (id >= 1000 && ini->get_file() && !ini->get_file()->find_section(section))
        return id;
    return (*next_id)++;
}

// Writes the file to the directory for writing, mode 0644: 0 or the writer's failure.
int write_list_file(ini_class *ini, const char *path, const char *who)
{
    int result = ini->write(path);
    if (result != QF_OK) {
        g_os->printlog_nolf(who);
        g_os->printlog_text(path);
        return result;
    }
    g_os->set_file_mode(path, 0644);
    return QF_OK;
}

} // namespace

void prefs_class::list_printer(char *printer)
{
    const printer_config &r = working_config;
    // A redirected description uses the redirect queue if one is set, otherwise the driver name.
    // The same name is later matched against and written as "Printer", so it decides which
    // sections a rewrite replaces. The buffer must hold QF_CONFIG_TEXT bytes.
    support::safe_strncpy(printer,
                          description_redirected && r.redirect_queue[0] ? r.redirect_queue : r.driver,
                          QF_CONFIG_TEXT);
}

int prefs_class::finish_list(ini_class *ini, int result, const char *path, const char *who)
{
    // If building the list failed, nothing is written and the file on disk stays as it was; the
    // cursor is closed in either case.
    if (result == QF_OK)
        result = write_list_file(ini, path, who);
    ini->close();
    if (result != QF_OK)
        return result;
    // What was written is read back, so the lists show the ids the entries got.
    reload_papers();
    return QF_OK;
}

int prefs_class::write_pagesizes()
{
    printer_description &d = driver_description;
    char printer[QF_CONFIG_TEXT];
    list_printer(printer);
    ini_class ini;
    int32_t next_id = 1000;
    int result = open_list_for_rewrite(&ini, get_pagesizes_list_path(0), PAGESIZE_HEADER, "Size",
                                       printer, &next_id,
                                       "write_pagesizes: could not open pagesizes.lst",
                                       "write_pagesizes: pagesizes.lst header not found");
    // Whatever the failure was, the caller gets QF_NO_MEMORY.
    if (result != QF_OK)
        return QF_NO_MEMORY;
    const desc_pagesize *t = first_size();
    for (int i = 0; result == QF_OK && i < d.pagesize_count; i++) {
        desc_pagesize &s = d.pagesizes[i];
        // The sections of this printer were removed above: every size that came from the list
        // (ids from 1000) is written back with the ones the user added, so none is lost.
        if (s.custom != 2 && s.custom != 3 && s.id < 1000)
            continue;
        // The id is also stored in the array, so memory and section name agree: a size with an id
        // below 1000 takes the next free number.
        s.id = entry_id(&ini, "Size", s.id, &next_id);
        // This must come before the fields are copied into the arrays below, because it can
        // replace size, margins, scale and base_id.
        set_pagesize_type(i, s.type);
        char section[64];
        snprintf(section, sizeof(section), "Size%d", s.id);
        int32_t size[2] = {s.width, s.height};
        int32_t margins[4] = {s.margin_left, s.margin_right, s.margin_top, s.margin_bottom};
        int32_t minmargins[4] = {0, 0, 0, 0};
        // Without a first size the minimum margins stay 0. Otherwise they follow the rule of
        // new_pagesize, with the smaller side margin on the right.
        if (t) {
            minmargins[0] = t->margin_left;
            minmargins[1] = t->margin_left < t->margin_right ? t->margin_left : t->margin_right;
            minmargins[2] = t->margin_top;
            minmargins[3] = t->margin_bottom;
        }
        int32_t offset[2] = {s.offset_x, s.offset_y};
        int32_t scale[2] = {s.scale_x, s.scale_y};
        int32_t cdmask[2] = {s.cd_inner, s.cd_outer};
        // The chain stops at the first failing call and leaves its code in result, which makes
        // finish_list skip the write.
        if ((result = ini.add_section(section)) != 0 ||
            (result = add_text_item(&ini, "Name", s.display_name ? s.display_name : s.name)) != 0 ||
            (result = add_text_item(&ini, "Printer", printer)) != 0 ||
            (result = add_number_item(&ini, "Size", size, 2)) != 0 ||
            (result = add_number_item(&ini, "Margins", margins, 4)) != 0 ||
            (result = add_number_item(&ini, "Minmargins", minmargins, 4)) != 0 ||
            (result = add_number_item(&ini, "Offset", offset, 2)) != 0 ||
            (result = add_number_item(&ini, "Scale", scale, 2)) != 0 ||
            (result = add_number_item(&ini, "CDMask", cdmask, 2)) != 0 ||
            (result = add_number_item(&ini, "BaseId", &s.base_id, 1)) != 0 ||
            (result = add_number_item(&ini, "Custom", &s.custom, 1)) != 0 ||
            (result = add_number_item(&ini, "Type", &s.type, 1)) != 0)
            break;
    }
    return finish_list(&ini, result, get_pagesizes_list_path(1), "write_pagesizes: could not write ");
}

int prefs_class::write_screens()
{
    printer_description &d = driver_description;
    char printer[QF_CONFIG_TEXT];
    list_printer(printer);
    ini_class ini;
    int32_t next_id = 1000;
    int result = open_list_for_rewrite(&ini, get_screens_list_path(0), SCREEN_HEADER, "Screen",
                                       printer, &next_id, nullptr,
                                       "write_pagesizes: screens.lst header not found");
    if (result != QF_OK)
        return QF_NO_MEMORY;
    // Unlike page sizes, screens are not filtered: every entry of the table is written under this
    // printer.
    for (int i = 0; result == QF_OK && i < d.screen_count; i++) {
        desc_screen &s = d.screens[i];
        s.id = entry_id(&ini, "Screen", s.id, &next_id);
        char section[64];
        snprintf(section, sizeof(section), "Screen%d", s.id);
        // Each row ties a key to the address of a field of s, so a further number needs just one
        // more row.
        struct {
            const char *key;
            const int32_t *value;
        } numbers[] = {
            {"CartridgeID", &s.cartridge_id},  {"PaperID", &s.paper_id},
            {"QualityID", &s.quality_id},      {"Inksaturation", &s.ink_saturation},
            {"LPI", &s.lpi},                   {"Angle", &s.angle},
            {"Shape", &s.shape},               {"Multiblack", &s.multiblack},
            {"HalftoneMode", &s.halftone_mode}, {"MinInkdropsize", &s.min_inkdrop_size},
            {"WidthCorrection", &s.width_correction}, {"LengthCorrection", &s.length_correction},
        };
        if ((result = ini.add_section(section)) != 0 ||
            (result = add_text_item(&ini, "Name", s.name)) != 0 ||
            (result = add_text_item(&ini, "Printer", printer)) != 0)
            break;
        // The break leaves only this inner loop; the outer one then ends because its condition
        // tests result.
        for (auto &n : numbers)
            if ((result = add_number_item(&ini, n.key, n.value, 1)) != 0)
                break;
    }
    return finish_list(&ini, result, get_screens_list_path(1),
                       "prefs_class::write_screens: could not write ");
}

int prefs_class::save_pagesizes()
{
    // The list is written first. If that fails, the preferences are neither marked as changed nor
    // saved.
    int result = write_pagesizes();
    if (result != QF_OK)
        return result;
    set_changed();
    return save_all_as_root();
}

int prefs_class::save_screens()
{
    // As in save_pagesizes, a failed list write ends the call before the preferences are touched.
    int result = write_screens();
    if (result != QF_OK)
        return result;
    set_changed();
    return save_all_as_root();
}

// ---- screen presets ----

int prefs_class::new_screen(int *id)
{
    printer_description &d = driver_description;
    if (d.screen_count >= QF_MAX_SCREENS)
        return QF_NOT_FOUND;
    if (!driverdata)
        return QF_FAILED;
    int index = d.screen_count;
    desc_screen &s = d.screens[index];
    memset(&s, 0, sizeof(s));
    s.id = driverdata->next_screen_id();
    s.ink_saturation = 200;
    s.lpi = 50000;
    s.angle = 45000;
    s.shape = 3;
    char name[64];
    snprintf(name, sizeof(name), "Screen Preset %d", s.id);
    // The buffer is local and ends with this call, so the entry takes the pointer from keep_text
    // instead.
    s.name = keep_text(name);
    // screen_work runs parallel to d.screens: the same index belongs to the same preset, so both
    // must be filled before the count goes up.
    screen_work[index].value = 2;
    screen_work[index].a = 1000;
    screen_work[index].b = 0;
    screen_work[index].c = 1000;
    screen_work[index].allblack_bits = QF_ALL_BITS_28;
    d.screen_count++;
    working_config.current_screen = index;
    if (id)
        *id = s.id;
    return QF_OK;
}

int prefs_class::delete_screen(int index)
{
    printer_description &d = driver_description;
    if (index < 0 || index >= d.screen_count)
        return QF_FAILED;
    // The number of entries behind the deleted one: 5 screens and index 1 give 3. Both arrays move
    // by the same amount, or presets and work values would no longer match.
    int after = d.screen_count - index - 1;
    memmove(&d.screens[index], &d.screens[index + 1], sizeof(desc_screen) * static_cast<size_t>(after));
    memmove(&screen_work[index], &screen_work[index + 1],
            sizeof(prefs_screen_work) * static_cast<size_t>(after));
    d.screen_count--;
    // A selection past the end moves to the last entry: with 2 left, 2 becomes 1. An empty table
    // gives 0.
    if (working_config.current_screen >= d.screen_count)
        working_config.current_screen = d.screen_count > 0 ? d.screen_count - 1 : 0;
    return QF_OK;
}

int prefs_class::set_screen(int index, const prefs_screen *entry)
{
    printer_description &d = driver_description;
    if (!entry || index < 0 || index >= d.screen_count)
        return QF_FAILED;
    d.screens[index] = entry->entry;
    // The structure copy brought along the caller's name pointer; it is replaced so that the entry
    // does not depend on the caller's text.
    d.screens[index].name = keep_text(entry->entry.name ? entry->entry.name : "");
    screen_work[index] = entry->work;
    return QF_OK;
}

int prefs_class::get_screen(int index, prefs_screen *out)
{
    printer_description &d = driver_description;
    if (!out || index < 0 || index >= d.screen_count) {
        g_os->printlog_nolf("prefs::get_screen: index=%d out of range\n", index);
        return QF_FAILED;
    }
    // A plain structure copy: the name in out is the same pointer as in the table.
    out->entry = d.screens[index];
    out->work = screen_work[index];
    return QF_OK;
}

// ---- user papers ----

int prefs_class::add_paper(const char *name, int user)
{
    printer_description &d = driver_description;
    if (d.paper_count >= QF_MAX_PAPERS)
        return QF_NO_MEMORY;
    const printer_config &r = working_config;
    const desc_paper *source = nullptr;
    const char *paperclass = "";
    char number[16];
    if (user) {
        // A user paper derives from the selected paper and carries its id as text in paperclass,
        // "0" if none is selected. Otherwise the selected paper class gives its name, and its base
        // paper is looked up as the source.
        source = cur_paper_entry();
        snprintf(number, sizeof(number), "%d", source ? source->id : 0);
        paperclass = number;
    } else if (r.cur_profilepaper >= 0 && r.cur_profilepaper < d.paperclass_count) {
        const desc_paperclass &pc = d.paperclasses[r.cur_profilepaper];
        for (int i = 0; i < d.paper_count && !source; i++)
            if (d.papers[i].id == pc.base_paper)
                source = &d.papers[i];
        paperclass = pc.name ? pc.name : "";
    }

    int index = d.paper_count;
    desc_paper &p = d.papers[index];
    memset(&p, 0, sizeof(p));
    p.id = 1000;
    // The source can still be null here, if no paper or class is selected or the base paper is not
    // in the table; then 0 and "none" are used.
    p.base_paper = source ? source->base_paper : 0;
    p.cartridge = r.cartridge_id;
    p.quality = r.quality_id;
    p.param = source ? source->param : 0;
    p.profile_state = user ? 8 : 0;
    p.max_ink = get_item_value(QFI_PROFILEMAXINK);
    p.three_colour = d.profile_3c;
    p.datafile_version = 1;
    p.channel_class = 0;
    p.usable = 1;
    p.match = keep_text(source && source->match ? source->match : "none");
    p.file = p.icc_filename = p.icc_description = p.icc_copyright = p.linearization_date = "";
    p.printer = keep_text(r.driver);
    // The texts are matched by position alone, so the order of these addresses must follow that of
    // r.profile_texts.
    const char **texts[QF_CONFIG_PROFILE_TEXTS] = {&p.ordernumber, &p.user,         &p.email,
                                                   &p.inkmanufacturer, &p.inkname,
                                                   &p.manufacturer, &p.papername};
    for (int i = 0; i < QF_CONFIG_PROFILE_TEXTS; i++)
        *texts[i] = keep_text(r.profile_texts[i]);
    char date[64];
    g_os->format_current_date(date);
    p.creation_date = keep_text(date);
    // For a user paper this text lies in the local number buffer, so its address cannot go into
    // the entry directly.
    p.paperclass = keep_text(paperclass);
    p.name = p.label = "";
    d.paper_count++;
    // The new paper is shown with the others.
    if (d.paper_first_shown + d.paper_shown_count == index)
        d.paper_shown_count++;
    // The paper item counts from the first shown paper, so index 30 with first 10 is set as 20.
    // The name follows because it goes to the selected paper.
    set_item_value(QFI_PAPER, index - d.paper_first_shown);
    set_item_strval(QFI_PAPER, name ? name : "");
    return QF_OK;
}

int prefs_class::reset_ink_counter()
{
    // Both items are set before save_config so that the saved configuration includes the request.
    // The result returned is that of the final save.
    set_item_value(QFI_RESETINKCOUNTER, 1);
    set_item_value(QFI_CHANGED, 1);
    save_config(1);
    return save_all_as_root();
}
