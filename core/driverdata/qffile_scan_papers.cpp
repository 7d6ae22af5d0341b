// Papers of a description and the user's profile papers, paper classes, print modes, and the
// lookups between paper classes, profiles and description papers.
#include "driverdata/qffile_class.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

namespace {

// Description name of the generic Windows printer, which never lists user profiles.
const char universal_windows[] = "Universal_Windows";

// The classes of the single "Paperclass" section, in the order they are listed.
struct paperclass_row {
    int32_t id;
    // Looked up as an item of the "Paperclass" section; the number found there becomes the base
    // paper of the class.
    const char *keyword;
    const char *name;
};

const paperclass_row single_section_classes[] = {
    {0, "plain", "Plain paper"},         {1, "inkjet", "Matte inkjet paper"},
    {2, "glossy", "Glossy paper"},       {3, "transparency", "Transparency"},
    {4, "fineart", "FineArt paper"},     {95, "cd", "CD printable"},
    {6, "default", "Other paper"},       {7, "dtf", "DTF printing"},
};

// The texts of a user profile entry copied into its paper entry, by item name.
struct profile_text_row {
    const char *item;
    // A pointer to member, so one loop can blank all of these texts and another can fill them
    // without naming each field.
    const char *desc_paper::*field;
};

// Used twice: clear_paper sets each listed field to "" and scan_profiles overwrites those whose
// item is present. A text field of desc_paper that is in neither this table nor clear_paper stays
// null after the memset there.
const profile_text_row profile_texts[] = {
    {"File", &desc_paper::file},
    {"Printer", &desc_paper::printer},
    {"Ordernumber", &desc_paper::ordernumber},
    {"User", &desc_paper::user},
    {"Email", &desc_paper::email},
    {"Papername", &desc_paper::papername},
    {"Manufacturer", &desc_paper::manufacturer},
    {"Inkname", &desc_paper::inkname},
    {"Inkmanufacturer", &desc_paper::inkmanufacturer},
    {"ICCfilename", &desc_paper::icc_filename},
    {"ICCdescription", &desc_paper::icc_description},
    {"ICCcopyright", &desc_paper::icc_copyright},
    {"Creationdate", &desc_paper::creation_date},
    {"Linearizationdate", &desc_paper::linearization_date},
    {"Paperclass", &desc_paper::paperclass},
};

// Reads "<n>_<n>" (each a signed decimal that fits 32 bits) at the start of text.
bool read_two(const char *text, int32_t *a, int32_t *b)
{
    // Both numbers are collected here and handed over at the end, so a failed read leaves *a and
    // *b untouched. "3_12" gives 3 and 12, "-1_4" gives -1 and 4; text after the second number is
    // ignored.
    int32_t v[2];
    const char *p = text;
    for (int i = 0; i < 2; i++) {
        if (i > 0) {
            if (*p != '_')
                return false;
            p++;
        }
        // strtol sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        char *end = nullptr;
        long n = std::strtol(p, &end, 10);
        // end == p means there were no digits at all. The range test matters where long has 64
        // bits; with a 32-bit long the overflow shows up in errno instead.
        if (end == p || errno != 0 || n < INT32_MIN || n > INT32_MAX)
            return false;
        v[i] = (int32_t)n;
        p = end;
    }
    *a = v[0];
    *b = v[1];
    return true;
}

// True when the section name begins with prefix, ignoring case.
bool begins_with(const char *name, const char *prefix)
{
    // Only the length of the prefix is compared, so "ModeBorderless" also begins with "Mode" and a
    // caller that wants plain modes has to exclude it itself.
    return support::strnicmp(name, prefix, (int)std::strlen(prefix)) == 0;
}

// A paper entry with every field at its value for a description paper.
void clear_paper(desc_paper &e)
{
    // Zeroing also sets usable to 0, so a paper counts as unusable until mark_usable_papers finds
    // a mode for it.
    std::memset(&e, 0, sizeof(e));
    e.cartridge = -1;
    e.quality = -1;
    // Bit 0 clear and bit 1 set. get_profile_paper assumes the same state for a profile without
    // "Profilestate".
    e.profile_state = 2;
    e.max_ink = -1;
    e.datafile_version = 1;
    // These texts become empty strings and not null, while display_name stays null to show that
    // none was given.
    e.name = e.label = e.match = "";
    e.display_name = nullptr;
    for (const profile_text_row &row : profile_texts)
        e.*row.field = "";
}

// Reads a required pair of dots-per-inch values of a mode (x, then y). The x value is kept
// even when y is missing; 1 with the mode's not-found error when either is missing.
int read_dpi_pair(ini_class *c, const char *item, const char *missing_item,
                  const char *missing_y, int32_t *x, int32_t *y)
{
    int32_t v[2];
    int n = opt_numbers(c, item, v, 2);
    // A negative result is treated as a missing item, otherwise it is the number of values read.
    // With "360" alone it is 1: x becomes 360 and the call then fails for the missing y.
    if (n < 0) {
        g_os->printerror(missing_item);
        return 1;
    }
    if (n >= 1)
        *x = v[0];
    if (n < 2) {
        g_os->printerror(missing_y);
        return 1;
    }
    *y = v[1];
    return 0;
}

} // namespace

// ---- papers ----

const char *qffile_class::paper_check_matchtable(int32_t cartridge,
                                                 const printer_description *d) const
{
    if (d->cartridge_count <= 0)
        return nullptr;
    // Without a chosen cartridge the second one supplies the table if there are at least two,
    // otherwise the first.
    if (cartridge == -1)
        return d->cartridges[d->cartridge_count > 1 ? 1 : 0].matchtable;
    // Ids are searched because they need not equal the position in the list. An unknown id falls
    // back to entry 0, and if two entries share an id the later one wins.
    int pick = 0;
    for (int i = 0; i < d->cartridge_count; i++)
        if (d->cartridges[i].id == cartridge)
            pick = i;
    return d->cartridges[pick].matchtable;
}

// Works out the channel class of one paper from its match section. The colour match file must
// already be open, which scan_papers arranges; file is used for the error text only.
int qffile_class::paper_channel_class(const char *match, const char *file,
                                      int32_t *channel_class)
{
    ini_class *c = colormatch_;
    if (c->select_section(match) != 0) {
        char text[os_class::log_buffer_size];
        std::snprintf(text, sizeof(text), "%s in %s", match, file ? file : "");
        fatal_with_text("qffile::scan_papers: match section not found:", text);
        return 1;
    }
    int32_t count = 0;
    bool k23 = false, c2 = false, m2 = false;
    if (c->select_item("Channels") == 0) {
        for (const char *v = c->first_param(); v; v = c->next_param()) {
            count++;
            if (support::stricmp(v, "k2") == 0 || support::stricmp(v, "k3") == 0)
                k23 = true;
            if (support::stricmp(v, "c2") == 0)
                c2 = true;
            if (support::stricmp(v, "m2") == 0)
                m2 = true;
        }
    }
    // Up to four channels the count is used as it is. Above that it is reduced to a class: c, m,
    // y, k, c2, m2 gives 6, adding k2 gives 7 because k2 or k3 is tested first, and four inks plus
    // some other fifth one gives 4.
    if (count > 4)
        count = k23 ? 7 : (c2 && m2) ? 6 : 4;
    int32_t format = 0;
    // The class is stored only for a positive "Format". Otherwise the paper keeps the 0 from
    // clear_paper, and that is not an error.
    if (opt_number(c, "Format", &format) == 0 && format > 0)
        *channel_class = count;
    return 0;
}

// Appends the "Paper<n>" sections to the list. colormatch is null when no check is wanted;
// otherwise that file must be open while this runs.
int qffile_class::scan_paper_sections(printer_description *d, const char *colormatch)
{
    ini_class *c = description_;
    c->set_name("qffile_class::scan_papers");
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Paper", &id) != 0)
            continue;
        // The number should equal the position in the list, since scan_profiles uses a base paper
        // number as an index into it. With Paper0 followed by Paper2, id 2 meets count 1: this is
        // logged, and the paper is still stored.
        if (id != d->paper_count) {
            g_os->printlog_nolf("qffile::scan_papers: paper numbers not increasing at %d; "
                                "printer=%d=",
                                id, d->printer_number);
            g_os->printlog_text(d->printer_id ? d->printer_id : "");
        }
        // A full list is not a failure: the papers read so far are kept and the result is still
        // QF_OK.
        if (d->paper_count >= QF_DESC_MAX_PAPERS) {
            list_full("qffile_class::scan_papers: more than %d papers, the rest ignored",
                      QF_DESC_MAX_PAPERS);
            break;
        }
        // The entry is filled in place but counted only at the end of the loop body, so an early
        // return leaves a half-read paper outside the list.
        desc_paper &e = d->papers[d->paper_count];
        clear_paper(e);
        e.id = id;
        // A description paper is its own base, which lets mark_usable_papers compare the same
        // field for papers and user profiles.
        e.base_paper = id;
        opt_number(c, "Param", &e.param);
        opt_number(c, "Mirror", &e.mirror);
        opt_number(c, "DTF", &e.dtf);
        opt_number(c, "Flags", &e.flags);
        // The flag separates a given id of 0 from an absent one.
        if (opt_number(c, "DevmodeID", &e.devmode_id) == 0)
            e.devmode_flag = 1;
        e.display_name = opt_text(c, "DisplayName");
        const char *name = c->getitemstring("Name");
        if (!name)
            return QF_NOT_FOUND;
        e.name = e.label = name;
        const char *match = c->getitemstring("Match");
        if (!match)
            return QF_NOT_FOUND;
        e.match = match;
        // One DTF paper is enough to mark the whole printer.
        if (e.dtf)
            d->dtf = 1;
        if (colormatch) {
            // The lookup moves the section position of colormatch_, not that of description_, so
            // the section walk here is not disturbed.
            int result = paper_channel_class(match, colormatch, &e.channel_class);
            if (result != QF_OK)
                return result;
        }
        d->paper_count++;
    }
    return QF_OK;
}

// Appends the user's profiles for this printer behind the description papers, which must be in the
// list already. profiles_ must not be null.
int qffile_class::scan_profiles(printer_description *d, const char *config)
{
    ini_class *c = profiles_;
    c->set_name("qffile_class::scan_profiles");
    // Marks where the description papers end; entries from this position on are profiles.
    int32_t description_papers = d->paper_count;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t id;
        if (section_number(s, "Profile", &id) != 0)
            continue;
        const char *printer = opt_text(c, "Printer");
        // A profile without "Printer" ends the scan instead of being skipped. The profiles read
        // before it stay and the result is 0.
        if (!printer)
            break;
        if (support::stricmp(printer, name_) != 0)
            continue;
        // A profile without a "Config" item is accepted for any configuration, and so is each
        // profile when config is null.
        if (config && c->select_item("Config") == 0) {
            // The item lists every configuration the profile is installed for.
            bool installed = false;
            for (const char *v = c->first_param(); v && !installed; v = c->next_param())
                installed = support::stricmp(v, config) == 0 || std::strcmp(v, "_all_") == 0;
            if (!installed)
                continue;
        }
        if (d->paper_count >= QF_DESC_MAX_PAPERS) {
            // The description and the user share the list: it is reported full only once.
            if (description_papers < QF_DESC_MAX_PAPERS)
                list_full("qffile_class::scan_papers: more than %d papers, the rest ignored",
                          QF_DESC_MAX_PAPERS);
            break;
        }
        desc_paper &e = d->papers[d->paper_count];
        clear_paper(e);
        e.id = id;
        // Replaces the -1 that clear_paper gives a description paper; "ProfileMaxInk" can still
        // override it below.
        e.max_ink = 300;
        opt_number(c, "Cartridge", &e.cartridge);
        opt_number(c, "Quality", &e.quality);
        // The media code goes into the field that a description paper fills from "Param".
        opt_number(c, "Mediacode", &e.param);
        // A profile brings its channel number along, so it needs no lookup in the colour match
        // file.
        opt_number(c, "Numchannels", &e.channel_class);
        opt_number(c, "Profilestate", &e.profile_state);
        opt_number(c, "ProfileMaxInk", &e.max_ink);
        opt_number(c, "Profile3C", &e.three_colour);
        opt_number(c, "DatafileVersion", &e.datafile_version);
        e.match = "none";
        for (const profile_text_row &row : profile_texts) {
            const char *text = opt_text(c, row.item);
            if (text)
                e.*row.field = text;
        }
        const char *name = c->getitemstring("Name");
        // A missing name fails the whole paper scan, not just this profile.
        if (!name)
            return 1;
        e.name = e.label = name;
        // Must follow the text loop, which fills paperclass. With "glossy" in the profile and
        // glossy = 2 in the description, the base paper is 2. The call changes the selected
        // section of description_, which is harmless to this loop because it walks profiles_.
        e.base_paper = classname2paper(e.paperclass);
        // The limit is the count of description papers, so neither a failed lookup nor the
        // position of another profile is used as an index.
        if (e.base_paper >= 0 && e.base_paper < description_papers)
            e.dtf = d->papers[e.base_paper].dtf;
        d->paper_count++;
    }
    return 0;
}

// Sets the usable flag of the papers from the "Mode" sections, then withdraws it for "NoMode"
// sections. Two separate walks make the result independent of the order of the sections in the
// file.
void qffile_class::mark_usable_papers(int32_t cartridge, printer_description *d)
{
    ini_class *c = description_;
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t mc, mp, mq;
        if (!begins_with(s, "Mode") || scan_mode(s, &mc, &mp, &mq) != 0)
            continue;
        // A mode with cartridge -1 holds for any cartridge. If the caller passes -1, only such
        // modes count here, unlike in scan_modes, where -1 accepts them all.
        if (mc != -1 && mc != cartridge)
            continue;
        // Comparing base_paper makes a user profile usable whenever the description paper behind
        // it is.
        for (int i = 0; i < d->paper_count; i++)
            if (mp == -1 || d->papers[i].base_paper == mp)
                d->papers[i].usable = 1;
    }
    for (const char *s = c->first_section(); s; s = c->next_section()) {
        int32_t nc, np;
        // The 6 skips "NoMode", so "NoMode1_4" excludes paper 4 for cartridge 1. The numbers are
        // compared literally; -1 is no wildcard here.
        if (!begins_with(s, "NoMode") || !read_two(s + 6, &nc, &np) || nc != cartridge)
            continue;
        for (int i = 0; i < d->paper_count; i++)
            if (d->papers[i].base_paper == np)
                d->papers[i].usable = 0;
    }
    // Without a chosen cartridge the flags are set but the list keeps its full length.
    if (cartridge == -1)
        return;
    // Closes the gaps in place and keeps the order. kept never passes i, so no unread entry is
    // overwritten: flags 1, 0, 1 leave the old entries 0 and 2 at positions 0 and 1. From here on
    // a position may differ from the paper id.
    int32_t kept = 0;
    for (int i = 0; i < d->paper_count; i++)
        if (d->papers[i].usable)
            d->papers[kept++] = d->papers[i];
    d->paper_count = kept;
    d->paper_shown_count = kept;
}

// Rebuilds the paper list. With check set, the cartridges must have been scanned before, because
// the colour match table comes from them; def_paper must also be set already, as it is
// range-checked at the end.
int qffile_class::scan_papers(int32_t cartridge, printer_description *d, int check,
                              const char *config)
{
    d->dtf = 0;
    d->paper_first_shown = 0;
    d->paper_shown_count = 0;
    d->paper_count = 0;
    const char *colormatch = nullptr;
    if (check) {
        colormatch = paper_check_matchtable(cartridge, d);
        int result = open_colormatch_file(colormatch);
        if (result != QF_OK) {
            fatal_with_text("qffile::scan_papers: color match file not found:", colormatch);
            return result;
        }
    }
    int result = scan_paper_sections(d, colormatch);
    bool with_profiles = profiles_ && std::strcmp(name_, universal_windows) != 0;
    if (result == QF_OK && with_profiles)
        result = scan_profiles(d, config);
    // Closed before the result is examined, so that a failed scan does not leave the file open.
    if (check)
        close_colormatch_file();
    if (result != QF_OK)
        return result;
    d->paper_first_shown = 0;
    // Everything is shown at first; mark_usable_papers shortens both counts when a cartridge is
    // given.
    d->paper_shown_count = d->paper_count;
    mark_usable_papers(cartridge, d);

    if (redirected_ && with_profiles) {
        // Profiles were appended last and the trimming kept the order, so the last entry alone
        // tells whether a user profile is left.
        if (d->paper_count > 0 && d->papers[d->paper_count - 1].id >= first_user_id) {
            int first = 0;
            // Needs no bound, since the test above ensures that the last entry ends it. With three
            // description papers and two profiles, first becomes 3 and two entries are shown.
            while (d->papers[first].id < first_user_id)
                first++;
            d->paper_first_shown = first;
            d->paper_shown_count = d->paper_count - first;
        } else {
            // With no user profile left, the shown range is a single entry starting at position 0.
            d->paper_shown_count = 1;
        }
    }
    // Comes last because the default is checked as a position in the list after trimming.
    if (d->def_paper >= d->paper_count)
        d->def_paper = 0;
    return QF_OK;
}

// ---- print modes ----

int qffile_class::read_mode(desc_mode *mode, const char *printer_id, const char *colormatch)
{
    // Reads the section currently selected in description_, so the caller must be standing on the
    // mode. A missing required item ends the reading at once and leaves the later fields as the
    // caller set them.
    ini_class *c = description_;
    c->set_name("qffile_class::read_mode");
    if (c->getitemstring("Quality", &mode->quality) != 0)
        return QF_NOT_FOUND;
    const char *name = c->getitemstring("Name");
    if (!name)
        return QF_NOT_FOUND;
    mode->name = mode->label = name;
    mode->display_name = opt_text(c, "DisplayName");
    mode->devmode_id = 0;
    opt_number(c, "DevmodeID", &mode->devmode_id);
    mode->flags = 0;
    opt_number(c, "Flags", &mode->flags);
    const char *description = c->getitemstring("Description");
    if (!description)
        return QF_NOT_FOUND;
    mode->description = description;

    // The application values come first, and if they are incomplete the printer values are not
    // read.
    if (read_dpi_pair(c, "ApplicationDPI", "qffile_class::read_mode: item 'applicationdpi' not found",
                      "qffile_class::read_mode: param 'yapplicationdpi' not found",
                      &mode->app_dpi_x, &mode->app_dpi_y) != 0 ||
        read_dpi_pair(c, "PrinterDPI", "qffile_class::read_mode: item 'printerdpi' not found",
                      "qffile_class::read_mode: param 'yprinterdpi' not found",
                      &mode->printer_dpi_x, &mode->printer_dpi_y) != 0)
        return QF_NOT_FOUND;
    const char *curves = c->getitemstring("Curves");
    if (!curves)
        return QF_NOT_FOUND;
    mode->curves = curves;

    // Null means that no check is wanted. Otherwise the section named by "Curves" must exist in
    // the colour match file.
    if (!colormatch)
        return QF_OK;
    int result = open_colormatch_file(colormatch);
    if (result != QF_OK) {
        fatal_with_text("qffile::scan_papers: color match file not found:", colormatch);
        return result;
    }
    if (colormatch_->select_section(curves) != 0) {
        char text[os_class::log_buffer_size];
        std::snprintf(text, sizeof(text), "%s in %s module %s", curves, colormatch,
                      printer_id ? printer_id : "");
        fatal_with_text("qffile::read_mode: curves section not found:", text);
        // The error is kept in result and not returned here, so the file is closed on this path
        // too.
        result = 1;
    }
    close_colormatch_file();
    return result;
}

// Lists the modes for a cartridge and paper in two passes: modes for any paper first, then those
// for one paper, which can replace a general mode of the same quality.
int qffile_class::scan_modes(int32_t cartridge, int32_t paper, printer_description *d,
                             int check)
{
    d->mode_count = 0;
    int32_t profile_quality = -1, calibrated = 0, uncalibrated = 0;
    // Turns a user profile into its description paper. A lower id comes back unchanged, including
    // -1, which asks for the modes of all papers.
    int32_t base = get_profile_paper(paper, nullptr, nullptr, &profile_quality, &calibrated,
                                     &uncalibrated, nullptr);
    // Profile state 3 or 0 limits the list to the quality of the profile. State 2 does so only
    // when redirected_ is set, and a quality of -1 means no limit.
    int32_t only_quality = (calibrated || uncalibrated) ? profile_quality : -1;

    ini_class *c = description_;
    int full = 0;
    for (int pass = 1; pass <= 2; pass++) {
        for (const char *s = c->first_section(); s; s = c->next_section()) {
            int32_t mc, mp, mq;
            if (!begins_with(s, "Mode") || begins_with(s, "ModeBorderless") ||
                scan_mode(s, &mc, &mp, &mq) != 0)
                continue;
            if (cartridge != -1 && mc != -1 && mc != cartridge)
                continue;
            if (only_quality != -1 && mq != only_quality)
                continue;
            // Pass 1 takes modes with paper -1. Pass 2 takes the others, but only those of the
            // base paper unless base is -1.
            if (pass == 1 ? mp != -1 : (mp == -1 || (base != -1 && mp != base)))
                continue;
            int index = d->mode_count;
            // With base 4, a general mode of quality 2 at position 0 is replaced there by the
            // quality 2 mode of paper 4. With base -1 nothing is replaced, because modes of
            // different papers have to stand side by side.
            if (pass == 2 && base != -1) {
                for (int i = 0; i < d->mode_count; i++)
                    if (d->modes[i].quality_id == mq) {
                        index = i;
                        break;
                    }
            }
            if (index == d->mode_count) {
                if (d->mode_count >= QF_DESC_MAX_MODES) {
                    if (!full)
                        list_full("qffile_class::scan_modes: more than %d print modes, the "
                                  "rest ignored",
                                  QF_DESC_MAX_MODES);
                    // Reported once for both passes. The walk continues because a later mode may
                    // still replace an entry that is already in the list.
                    full = 1;
                    continue;
                }
                d->mode_count++;
            }
            desc_mode &e = d->modes[index];
            // A replaced entry is wiped as well, so no value of the general mode shows through if
            // the new one is incomplete.
            std::memset(&e, 0, sizeof(e));
            e.cartridge = mc;
            e.paper = mp;
            e.quality_id = mq;
            e.name = e.label = e.description = e.curves = "";
            e.display_name = nullptr;
            const char *colormatch = nullptr;
            if (check) {
                // The cartridge number of the mode serves as a position in the cartridge list; -1
                // and numbers past the end use position 0.
                int pos = mc < 0 ? 0 : mc;
                if (pos >= d->cartridge_count)
                    pos = 0;
                colormatch = d->cartridge_count > 0 ? d->cartridges[pos].matchtable : "";
            }
            // A mode whose reading stops early is kept with the fields read so far.
            read_mode(&e, d->printer_id, colormatch);
        }
    }
    return 0;
}

// ---- paper classes ----

int qffile_class::scan_paperclass(printer_description *d)
{
    // Handles three layouts: numbered sections starting at "Paperclass0", a single "Paperclass"
    // section, or neither. classname2paper tests for them in the same order, and the two have to
    // agree.
    ini_class *c = description_;
    c->set_name("qffile_class::scan_paperclass");
    d->paperclass_count = 0;
    if (c->select_section("Paperclass0") == 0) {
        for (int32_t n = 0;; n++) {
            char section[32];
            std::snprintf(section, sizeof(section), "Paperclass%d", n);
            // The first missing number ends the list, so classes after a gap are not read.
            if (c->select_section(section) != 0)
                break;
            if (d->paperclass_count >= QF_DESC_MAX_PAPERCLASSES) {
                list_full("qffile_class::scan_paperclass: more than %d paper classes, the rest "
                          "ignored",
                          QF_DESC_MAX_PAPERCLASSES);
                break;
            }
            desc_paperclass &e = d->paperclasses[d->paperclass_count];
            std::memset(&e, 0, sizeof(e));
            if (opt_number(c, "Base", &e.base_paper) != 0) {
                g_os->printerror("qffile::scan_paperclass: no base paper number for paper "
                                 "class %d",
                                 n);
                return QF_FAILED;
            }
            e.name = opt_text(c, "Name");
            e.keyword = opt_text(c, "IDName");
            if (!e.name || !e.keyword) {
                g_os->printerror("qffile::scan_paperclass: no base paper name for paper class %d",
                                 n);
                return QF_FAILED;
            }
            // "cd" gets 95 wherever it stands, as in the single-section table. As Paperclass5 it
            // is class 95, while Paperclass6 remains class 6.
            e.class_id = support::stricmp(e.keyword, "cd") == 0 ? 95 : n;
            e.display_name = opt_text(c, "DisplayName");
            if (opt_number(c, "DevmodeID", &e.devmode_id) == 0)
                e.devmode_flag = 1;
            d->paperclass_count++;
        }
        return QF_OK;
    }
    if (c->select_section("Paperclass") == 0) {
        for (const paperclass_row &row : single_section_classes) {
            int32_t base;
            // A class without an item is left out, except that class 4 falls back to "default".
            // With only plain = 0 and default = 3, the list holds plain with paper 0, fineart with
            // 3 and default with 3.
            if (opt_number(c, row.keyword, &base) != 0 &&
                !(row.id == 4 && opt_number(c, "default", &base) == 0))
                continue;
            desc_paperclass &e = d->paperclasses[d->paperclass_count++];
            std::memset(&e, 0, sizeof(e));
            e.class_id = row.id;
            e.keyword = row.keyword;
            e.name = row.name;
            e.display_name = nullptr;
            e.base_paper = base;
        }
        return QF_OK;
    }
    // A description without paper classes gets one plain class; the memset gives it class id 0 and
    // base paper 0.
    desc_paperclass &e = d->paperclasses[d->paperclass_count++];
    std::memset(&e, 0, sizeof(e));
    e.keyword = e.name = "plain";
    e.display_name = nullptr;
    return QF_OK;
}

// Finds the base paper for a class keyword, with 0 as the usual answer when nothing fits. It
// changes the selected section of description_, so a caller that is reading there must select its
// section again.
int32_t qffile_class::classname2paper(const char *keyword)
{
    ini_class *c = description_;
    if (!keyword)
        keyword = "";
    if (c->select_section("Paperclass0") == 0) {
        for (int32_t n = 0; n < QF_DESC_MAX_PAPERCLASSES; n++) {
            char section[32];
            std::snprintf(section, sizeof(section), "Paperclass%d", n);
            if (c->select_section(section) != 0)
                break;
            const char *idname = opt_text(c, "IDName");
            if (!idname) {
                g_os->printerror("qffile::classname2paper: no base paper name for paper class %d",
                                 n);
                // A class without a keyword is logged and passed over, whereas a matching class
                // without a base paper fails the lookup.
                continue;
            }
            if (support::stricmp(idname, keyword) != 0)
                continue;
            int32_t base;
            if (opt_number(c, "Base", &base) != 0) {
                g_os->printerror("qffile::classname2paper: no base paper number for paper "
                                 "class %d",
                                 n);
                return QF_FAILED;
            }
            return base;
        }
        char text[os_class::log_buffer_size];
        // The added quote closes the one opened at the end of the log message.
        std::snprintf(text, sizeof(text), "%s'", keyword);
        log_with_text("qffile::classname2paper: 'PaperclassX' section not found for '", text);
        return 0;
    }
    if (c->select_section("Paperclass") == 0) {
        int32_t paper;
        if (opt_number(c, keyword, &paper) == 0)
            return paper;
        // "fineart" goes on to the default without a log entry, matching the fallback of class 4
        // in scan_paperclass.
        if (std::strcmp(keyword, "fineart") != 0) {
            char text[os_class::log_buffer_size];
            std::snprintf(text, sizeof(text), "%s'", keyword);
            log_with_text("qffile::classname2paper: paperclass section not found for '", text);
            if (c->select_section(header_section) == 0) {
                const char *model = opt_text(c, "Model");
                if (model)
                    g_os->printlog_text(model);
            }
        }
        // When "cd" has no item, the first paper whose name begins with "CD" in either case is
        // used before the default is tried.
        if (std::strcmp(keyword, "cd") == 0) {
            for (const char *s = c->first_section(); s; s = c->next_section()) {
                int32_t id;
                if (section_number(s, "Paper", &id) != 0)
                    continue;
                const char *name = opt_text(c, "Name");
                if (name && support::strnicmp(name, "CD", 2) == 0) {
                    g_os->printlog("qffile::classname2paper: found CD paper with id %d", id);
                    return id;
                }
            }
        }
        // Selected again because the model lookup and the walk over the papers have moved away
        // from this section.
        if (c->select_section("Paperclass") == 0 && opt_number(c, "default", &paper) == 0)
            return paper;
        g_os->printlog("qffile::classname2paper: paperclass item 'default' not found");
        return 0;
    }
    g_os->printlog("qffile::classname2paper: 'paperclass' section not found");
    return 0;
}

// Goes through the keyword, so the fallbacks of classname2paper apply here too.
int32_t qffile_class::paperclass2paper(int32_t class_id)
{
    return classname2paper(paperclass_name(class_id));
}

// Maps a paper id to a description paper and reports details of a user profile. Each output
// pointer may be null. The numbers get defaults first, so they are defined on early returns, but
// file and name are written only when their text is found.
int32_t qffile_class::get_profile_paper(int32_t id, char *file, int32_t *cartridge,
                                        int32_t *quality, int32_t *calibrated,
                                        int32_t *uncalibrated, char *name)
{
    if (cartridge)
        *cartridge = -1;
    if (quality)
        *quality = -1;
    if (calibrated)
        *calibrated = 0;
    if (uncalibrated)
        *uncalibrated = 0;
    // Ids below first_user_id are description papers, or -1, and need no lookup.
    if (id < first_user_id)
        return id;
    if (!profiles_)
        return 0;
    ini_class *c = profiles_;
    char section[32];
    std::snprintf(section, sizeof(section), "Profile%d", id);
    if (c->select_section(section) != 0)
        return 0;
    const char *text = opt_text(c, "File");
    // The caller's buffers must have room for QF_PATH_MAX characters here and for 32 in the case
    // of name.
    if (file && text)
        support::safe_strncpy(file, text, QF_PATH_MAX);
    text = opt_text(c, "Name");
    if (name && text)
        support::safe_strncpy(name, text, 32);
    int32_t value;
    if (cartridge && opt_number(c, "Cartridge", &value) == 0)
        *cartridge = value;
    if (quality && opt_number(c, "Quality", &value) == 0)
        *quality = value;
    // Bit 0 stands for calibrated and a clear bit 1 for uncalibrated: state 3 gives 1 and 0, state
    // 0 gives 0 and 1, and the default 2 gives 0 and 0. When redirected_ is set, calibrated is 1
    // in any state.
    int32_t state = 2;
    opt_number(c, "Profilestate", &state);
    if (calibrated)
        *calibrated = (state & 1) || redirected_ ? 1 : 0;
    if (uncalibrated)
        *uncalibrated = (state & 2) ? 0 : 1;
    const char *paperclass = opt_text(c, "Paperclass");
    return classname2paper(paperclass ? paperclass : "");
}
