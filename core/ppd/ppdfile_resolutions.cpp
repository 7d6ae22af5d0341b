// ppdfile_class: the Resolution option of a PPD file, built from the print modes (one choice
// per distinct resolution and paper/ink combination), and the constraints that forbid
// resolutions no mode offers for a paper or an ink.
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

// Valid classes lie below QF_PPD_ANY_PAPER, since that index is the slot for modes that fit any
// paper. The -1 of such modes fails here, so callers test for it first.
bool ppdfile_class::class_in_table(int32_t paper_class)
{
    return paper_class >= 0 && paper_class < QF_PPD_ANY_PAPER;
}

// Guards the cartridge index of the flag tables; -1 for any cartridge fails too and is tested
// separately.
bool ppdfile_class::cartridge_in_table(int32_t cartridge)
{
    return cartridge >= 0 && cartridge < QF_PPD_CARTRIDGE_IDS;
}

namespace {

// Marks the mode's cartridge (all eight for any) with the paper class in an entry.
void mark_mode(ppd_resolution &e, int32_t cartridge, int32_t paper_class)
{
    // Both ids index fixed tables, so the caller must have checked them and replaced paper -1 by
    // QF_PPD_ANY_PAPER.
    e.paper_classes[paper_class] = 1;
    for (int c = 0; c < QF_PPD_CARTRIDGE_IDS; c++) {
        if (cartridge >= 0 && c != cartridge)
            continue;
        e.cartridges[c] = 1;
        // The count stops at 255. has_mode merely asks whether it is nonzero, so the exact number
        // does not matter there.
        if (e.combinations[c][paper_class] < 255)
            e.combinations[c][paper_class]++;
    }
}

// True when the entry has a mode for the cartridge (any of the eight for -1) and class.
bool has_mode(const ppd_resolution &e, int32_t cartridge, int32_t paper_class)
{
    for (int c = 0; c < QF_PPD_CARTRIDGE_IDS; c++)
        if ((cartridge < 0 || c == cartridge) && e.combinations[c][paper_class])
            return true;
    return false;
}

} // namespace

// Sorts the print modes into entries of one resolution each, where a cartridge and paper class
// pair occurs once. Must run before write_resolutions, write_constraints and the Resolution option
// of build_option_text, which read its table and default.
void ppdfile_class::count_ppd_resolutions()
{
    const printer_description &d = *desc_;
    resolution_count_ = 0;
    default_resolution_ = 0;
    std::memset(resolutions_, 0, sizeof(ppd_resolution) * QF_PPD_RESOLUTIONS);

    // The cartridge, quality and paper class the default resolution is chosen for.
    int32_t want_cartridge = d.def_cartridge;
    int32_t want_quality = d.def_quality;
    int32_t want_class = -1;
    const desc_paper *def_paper = paper_by_id(d.def_paper);
    if (def_paper)
        want_class = def_paper->base_paper;
    if (prefs_) {
        want_cartridge = prefs_->get_item_id(QFI_CARTRIDGE);
        const printer_description *cur = prefs_->get_description_record();
        // The quality value is an index into the modes of the preferences' own description record,
        // so it is turned into an id there before it is compared with the modes of desc_.
        int q = prefs_->get_item_value(QFI_QUALITY);
        if (q >= 0 && q < cur->mode_count)
            want_quality = cur->modes[q].quality_id;
        want_class = prefs_->get_itemval_id(QFI_PAPERBASE, prefs_->get_item_value(QFI_PAPER));
    }

    int mode_count = d.mode_count < QF_DESC_MAX_MODES ? d.mode_count : QF_DESC_MAX_MODES;
    for (int m = 0; m < mode_count; m++) {
        const desc_mode &mode = d.modes[m];
        // Ids outside the flag tables would be written past them: such a mode is no choice.
        if (mode.cartridge != -1 && !cartridge_in_table(mode.cartridge)) {
            g_os->printlog("ppdfile::count_ppd_resolutions: cartridge id %d out of range",
                           mode.cartridge);
            continue;
        }
        if (mode.paper != -1 && !class_in_table(mode.paper)) {
            g_os->printlog("ppdfile::count_ppd_resolutions: paper class %d out of range",
                           mode.paper);
            continue;
        }
        // 0 means the mode does not fit the wanted settings, 1 that it fits, 3 that its paper is
        // also the wanted class itself and not just any paper.
        int32_t flags = 0;
        if ((mode.cartridge == -1 || mode.cartridge == want_cartridge) &&
            mode.quality_id == want_quality && (mode.paper == -1 || mode.paper == want_class))
            flags = mode.paper == want_class ? 3 : 1;
        int32_t paper_class = mode.paper == -1 ? QF_PPD_ANY_PAPER : mode.paper;

        int taken = 0;
        for (int i = 0; i < resolution_count_; i++) {
            ppd_resolution &e = resolutions_[i];
            // A mode joins the first entry of its resolution that lacks its combination.
            // Cartridges 0 and 1 with class 1 at 600x600 share an entry, but a second mode for
            // cartridge 0 and class 1 needs a new one.
            if (e.x_dpi != mode.app_dpi_x || e.y_dpi != mode.app_dpi_y ||
                has_mode(e, mode.cartridge, paper_class))
                continue;
            e.flags |= flags;
            mark_mode(e, mode.cartridge, paper_class);
            // The mode for cartridge 0 and paper class 0 gives the entry its name and description,
            // whichever mode created it. Otherwise the creating mode's texts stay.
            if (mode.cartridge == 0 && mode.paper == 0) {
                support::safe_strncpy(e.name, qffile_class::pagesize_keyword(mode.name),
                                      sizeof(e.name));
                char descr[QF_PPD_TEXT];
                text_into(descr, mode.description, 1, "mode_descr", nullptr);
                support::safe_strncpy(e.description, descr, sizeof(e.description));
            }
            taken = 1;
            break;
        }
        if (taken)
            continue;
        // Joining an entry was tried first, so a full table turns away just the modes that need a
        // new one. The test also guarantees the free slot the memmove below shifts into.
        if (resolution_count_ >= QF_PPD_RESOLUTIONS) {
            g_os->printlog("ppdfile::count_ppd_resolutions: more than %d resolutions, mode %d "
                           "left out", QF_PPD_RESOLUTIONS, m);
            continue;
        }
        int at = resolution_count_;
        for (int i = 0; i < resolution_count_; i++) {
            // The new entry goes before the first one that is larger in either direction. With
            // 600x600 and 1200x1200 present, 1200x600 lands between them; an equal resolution
            // lands behind its equals.
            if (resolutions_[i].x_dpi > mode.app_dpi_x || resolutions_[i].y_dpi > mode.app_dpi_y) {
                at = i;
                break;
            }
        }
        std::memmove(&resolutions_[at + 1], &resolutions_[at],
                     sizeof(ppd_resolution) * (size_t)(resolution_count_ - at));
        resolution_count_++;
        ppd_resolution &e = resolutions_[at];
        // The slot still holds the bytes of the entry that was shifted up, whose marks would
        // otherwise count for the new one.
        std::memset(&e, 0, sizeof(e));
        e.flags = flags;
        e.x_dpi = mode.app_dpi_x;
        e.y_dpi = mode.app_dpi_y;
        mark_mode(e, mode.cartridge, paper_class);
        support::safe_strncpy(e.name, qffile_class::pagesize_keyword(mode.name), sizeof(e.name));
        char descr[QF_PPD_TEXT];
        text_into(descr, mode.description, 1, "mode_descr", nullptr);
        support::safe_strncpy(e.description, descr, sizeof(e.description));
    }

    // Equal resolutions are numbered against every earlier entry of the same resolution, so
    // no two choices share a keyword even when other resolutions lie between them.
    for (int i = 0; i < resolution_count_; i++) {
        ppd_resolution &e = resolutions_[i];
        e.duplicate = 0;
        for (int j = 0; j < i; j++)
            if (resolutions_[j].x_dpi == e.x_dpi && resolutions_[j].y_dpi == e.y_dpi)
                e.duplicate++;
        // The number is added to the horizontal value in the keyword alone: two entries of 600x600
        // become 600x600dpi and 601x600dpi, while x_dpi stays 600 in both.
        std::snprintf(e.keyword, sizeof(e.keyword), "%dx%ddpi", e.x_dpi + e.duplicate, e.y_dpi);
    }

    int def = -1;
    // No early exit, so the last entry with an exact paper match wins. The next loop, for entries
    // that merely fit, stops at its first hit.
    for (int i = 0; i < resolution_count_; i++)
        if (resolutions_[i].flags == 3)
            def = i;
    for (int i = 0; def < 0 && i < resolution_count_; i++)
        if (resolutions_[i].flags == 1)
            def = i;
    if (def < 0) {
        g_os->printlog("ppdfile::count_ppd_resolutions: no default found");
        // Also reached with an empty table, where entry 0 is no real choice; users of the default
        // check resolution_count_ first.
        def = 0;
    }
    default_resolution_ = def;
}

void ppdfile_class::write_resolutions()
{
    if (resolution_count_ <= 0) {
        g_os->printerror("ppdfile::write_resolutions: no print mode gives a resolution");
        return;
    }
    put("\n");
    char label[QF_PPD_TEXT];
    option_label(label, "Resolution");
    open_ui("Resolution", label, 20);
    put("*DefaultResolution: %s\n", resolutions_[default_resolution_].keyword);
    for (int i = 0; i < resolution_count_; i++) {
        // Without the PPD_RESOLUTIONS flag the default is the sole choice, but its label keeps the
        // number of its place in the table.
        if (!flags_[PPD_RESOLUTIONS] && i != default_resolution_)
            continue;
        const ppd_resolution &e = resolutions_[i];
        put("*Resolution %s/%d - %s: \"<</morvResolution(%s)>>pop", e.keyword, i + 1,
            e.description, e.keyword);
        // Entries of equal resolution have the same HWResolution, so duplicate goes along in
        // cupsCompression to tell them apart.
        if (raster_)
            put(" <</HWResolution[%d %d]/cupsCompression %d>>setpagedevice", e.x_dpi, e.y_dpi,
                e.duplicate);
        put("\"\n");
    }
    close_ui("Resolution");
    put("\n");
}

// Needs the table from count_ppd_resolutions. Each forbidden pair is written in both orders, so
// the conflict holds from either option.
void ppdfile_class::write_constraints()
{
    const printer_description &d = *desc_;
    int papers = d.paper_count < QF_DESC_MAX_PAPERS ? d.paper_count : QF_DESC_MAX_PAPERS;
    int cartridges = d.cartridge_count < QF_DESC_MAX_CARTRIDGES ? d.cartridge_count
                                                               : QF_DESC_MAX_CARTRIDGES;
    for (int r = 0; r < resolution_count_; r++) {
        const ppd_resolution &e = resolutions_[r];
        for (int p = 0; p < papers; p++) {
            int32_t paper_class = d.papers[p].base_paper;
            if (!class_in_table(paper_class)) {
                g_os->printlog("ppdfile::write_constraints: paper %d has class %d out of range",
                               d.papers[p].id, paper_class);
                continue;
            }
            // An entry with a mode for any paper normally suits all papers. With exactly one
            // cartridge, it is still forbidden for a paper whose class has modes of its own in
            // some entry but not in this one. If class 2 is marked at 600 dpi and the 300 dpi
            // entry is for any paper, class 2 papers lose 300 dpi.
            if (e.paper_classes[QF_PPD_ANY_PAPER]) {
                if (d.cartridge_count != 1)
                    continue;
                int listed = 0;
                for (int o = 0; o < resolution_count_ && !listed; o++)
                    listed = resolutions_[o].paper_classes[paper_class];
                if (!listed)
                    continue;
            }
            if (e.paper_classes[paper_class])
                continue;
            char media[QF_PPD_TEXT];
            support::safe_strncpy(media, media_keyword(d.papers[p].id), sizeof(media));
            put("*UIConstraints: *MediaType %s *Resolution %s\n", media, e.keyword);
            put("*UIConstraints: *Resolution %s *MediaType %s\n", e.keyword, media);
        }
        for (int c = 0; c < cartridges; c++) {
            int32_t id = d.cartridges[c].id;
            if (!cartridge_in_table(id)) {
                g_os->printlog("ppdfile::write_constraints: cartridge id %d out of range", id);
                continue;
            }
            // Modes for any cartridge marked all ids in mark_mode, so an entry holding one forbids
            // no ink.
            if (e.cartridges[id])
                continue;
            char ink[QF_PPD_TEXT];
            support::safe_strncpy(ink, ink_keyword(id), sizeof(ink));
            put("*UIConstraints: *InkType %s *Resolution %s\n", ink, e.keyword);
            put("*UIConstraints: *Resolution %s *InkType %s\n", e.keyword, ink);
        }
    }
    put("\n");
}
