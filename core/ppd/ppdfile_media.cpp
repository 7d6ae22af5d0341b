// ppdfile_class: the media and ink options of a PPD file (MediaType, InkType) and the
// keywords of their choices.
#include <cstdlib>
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

namespace {

// Profile state bit of a user paper whose base number text names its description paper.
const int32_t user_paper_flag = 8;

// True when text is a plain decimal number.
bool is_number(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

} // namespace

// Falls back to the first paper when no id matches, so a stale id still gives a real paper. Null
// comes back just for a description without papers.
const desc_paper *ppdfile_class::paper_by_id(int32_t id) const
{
    if (desc_->paper_count <= 0)
        return nullptr;
    for (int i = 0; i < desc_->paper_count; i++)
        if (desc_->papers[i].id == id)
            return &desc_->papers[i];
    return &desc_->papers[0];
}

// Returns keyword_, the buffer that ink_keyword and pagesize_keyword_by_id fill too, so a caller
// that needs the text past the next such call must copy it.
const char *ppdfile_class::media_keyword(int32_t paper_id)
{
    const desc_paper *paper = paper_by_id(paper_id);
    if (!paper) {
        keyword_[0] = 0;
        return keyword_;
    }
    if (paper->id < qffile_class::first_user_id) {
        std::snprintf(keyword_, sizeof(keyword_), "%s_%d",
                      qffile_class::pagesize_keyword(paper->name),
                      qffile_class::size_category(paper->id, paper->channel_class));
        return keyword_;
    }
    const desc_paper *category_of = paper;
    // A user paper can take its size category from the paper whose id stands in paperclass. The
    // digit test matters because atoi turns other text into 0, which would pick an unrelated
    // paper. A number that matches no id ends at the first paper.
    if ((paper->profile_state & user_paper_flag) && is_number(paper->paperclass)) {
        const desc_paper *base = paper_by_id(std::atoi(paper->paperclass));
        if (base)
            category_of = base;
    }
    std::snprintf(keyword_, sizeof(keyword_), "Custom%d_%d", paper->id,
                  qffile_class::size_category(category_of->id, category_of->channel_class));
    return keyword_;
}

const char *ppdfile_class::ink_keyword(int32_t cartridge_id)
{
    // Cleared first so that a description without cartridges yields an empty keyword and not the
    // text of an earlier call.
    keyword_[0] = 0;
    if (desc_->cartridge_count <= 0)
        return keyword_;
    // The first cartridge stands in when the id is unknown.
    const desc_cartridge *cart = &desc_->cartridges[0];
    for (int i = 0; i < desc_->cartridge_count; i++)
        if (desc_->cartridges[i].id == cartridge_id) {
            cart = &desc_->cartridges[i];
            break;
        }
    std::snprintf(keyword_, sizeof(keyword_), "%s_%d", qffile_class::pagesize_keyword(cart->name),
                  cart->color ? 1 : 0);
    return keyword_;
}

void ppdfile_class::write_media_type()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "MediaType");
    open_ui("MediaType", label, 10);
    int32_t def_id = prefs_ ? prefs_->get_item_id(QFI_PAPER) : d.def_paper;
    put("*DefaultMediaType: %s\n", media_keyword(def_id));
    // The shown papers are a window of the list, cut at its end: first 2 with 5 shown and a
    // paper_count of 6 gives an end of 7, cut to 6, so papers 2 to 5 are written.
    int first = d.paper_first_shown > 0 ? d.paper_first_shown : 0;
    int end = first + d.paper_shown_count;
    if (end > d.paper_count)
        end = d.paper_count;
    for (int i = first; i < end; i++) {
        const desc_paper &p = d.papers[i];
        char keyword[QF_PPD_TEXT];
        // Copied because the text is used twice below and the shared buffer changes with the next
        // keyword call.
        support::safe_strncpy(keyword, media_keyword(p.id), sizeof(keyword));
        put("*MediaType %s/%s: \"<</morvMediaType(%s)>>pop", keyword,
            ppd_text(p.name, 1, "paper", p.display_name), keyword);
        if (raster_)
            put(" <</cupsMediaType %d>>setpagedevice", p.id);
        put("\"\n");
    }
    close_ui("MediaType");
    put("\n");
}

void ppdfile_class::write_ink_type()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "InkType");
    open_ui("InkType", label, 10);
    int32_t def_id = prefs_ ? prefs_->get_item_id(QFI_CARTRIDGE) : d.def_cartridge;
    put("*DefaultInkType: %s\n", ink_keyword(def_id));
    for (int i = 0; i < d.cartridge_count && i < QF_DESC_MAX_CARTRIDGES; i++) {
        const desc_cartridge &c = d.cartridges[i];
        char keyword[QF_PPD_TEXT];
        support::safe_strncpy(keyword, ink_keyword(c.id), sizeof(keyword));
        char name_keyword[QF_PPD_TEXT];
        // The InkType choice carries the colour suffix _0 or _1, but morvCartridgeType gets the
        // bare name keyword, hence two separate texts.
        support::safe_strncpy(name_keyword, qffile_class::pagesize_keyword(c.name),
                              sizeof(name_keyword));
        // The second dictionary is opened here and closed by the last put, so without raster
        // output it is written empty.
        put("*InkType %s/%s: \"<</morvCartridgeType(%s)>>pop <<", keyword,
            ppd_text(c.name, 1, "cartridge", nullptr), name_keyword);
        if (raster_)
            put("/cupsRowFeed %d", c.id);
        put(">>setpagedevice\"\n");
    }
    close_ui("InkType");
    put("\n");
}
