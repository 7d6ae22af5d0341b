// ppdfile_class: the paper path and colour options of a PPD file: InputSlot, OutputBin,
// Duplex, ColorModel and morvDithering.
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

namespace {

// A colour model choice: its id and the raster attributes of its code.
struct colour_model {
    int32_t id;
    int32_t colour_space;
    int32_t bits;
};

// Which choices a printer offers depends on the colour flag and the printer kind.
enum model_offer { OFFER_FLAG_OR_MONO, OFFER_FLAG, OFFER_COLOUR_PRINTER };

struct colour_model_row {
    colour_model model;
    model_offer offer;
};

const colour_model_row colour_models[] = {
    {{0, 3, 1}, OFFER_FLAG_OR_MONO},    // Black
    {{1, 0, 8}, OFFER_FLAG_OR_MONO},    // Gray
    {{5, 0, 8}, OFFER_FLAG},            // GrayPhoto
    {{2, 1, 8}, OFFER_COLOUR_PRINTER},  // RGB
    {{4, 6, 8}, OFFER_FLAG},            // CMYKproof
    {{6, 6, 8}, OFFER_FLAG},            // CMYKproof2
};

// Dithering ids offered with the dithering flag (the old error diffusion never is).
const int32_t ditherings[] = {0, 1, 2};

} // namespace

void ppdfile_class::write_input_slot()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "InputSlot");
    open_ui("InputSlot", label, 10);
    const char *def = "";
    if (prefs_) {
        def = prefs_->get_item_name(QFI_FEED, 0);
    } else if (d.feed_count > 0) {
        def = d.feeds[0].name;
        for (int i = 0; i < d.feed_count; i++)
            if (d.feeds[i].id == d.def_feed)
                def = d.feeds[i].name;
    }
    put("*DefaultInputSlot: %s\n", ppd_text(def, 0, nullptr, nullptr));
    for (int i = 0; i < d.feed_count && i < QF_DESC_MAX_FEEDS; i++) {
        const desc_feed &f = d.feeds[i];
        char keyword[QF_PPD_TEXT];
        text_into(keyword, f.name, 0, nullptr, nullptr);
        put("*InputSlot %s/%s: \"<</morvInputSlot(%s)>>pop <</MediaPosition %d>>setpagedevice\"\n",
            keyword, ppd_text(f.name, 1, "feed", f.display_name), keyword, f.id);
    }
    close_ui("InputSlot");
    put("\n");
}

void ppdfile_class::write_output_bin()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "OutputBin");
    open_ui("OutputBin", label, 10);
    const char *def = "";
    if (prefs_) {
        def = prefs_->get_item_name(QFI_TRAY, 0);
    } else if (d.tray_count > 0) {
        def = d.trays[0].name;
        for (int i = 0; i < d.tray_count; i++)
            if (d.trays[i].id == d.def_tray)
                def = d.trays[i].name;
    }
    put("*DefaultOutputBin: %s\n", ppd_text(def, 0, nullptr, nullptr));
    for (int i = 0; i < d.tray_count && i < QF_DESC_MAX_TRAYS; i++) {
        const desc_tray &t = d.trays[i];
        char keyword[QF_PPD_TEXT];
        text_into(keyword, t.name, 0, nullptr, nullptr);
        put("*OutputBin %s/%s: \"<</morvOutputBin(%s)>>pop", keyword,
            ppd_text(t.name, 1, "tray", nullptr), keyword);
        if (raster_)
            put(" <</cupsRowStep %d>>setpagedevice", t.id);
        put("\"\n");
    }
    close_ui("OutputBin");
    put("\n");
}

void ppdfile_class::write_duplex()
{
    const printer_description &d = *desc_;
    if (d.duplex_count <= 1)
        return;
    char label[QF_PPD_TEXT];
    option_label(label, "Duplex");
    open_ui("Duplex", label, 20);
    int32_t def_id = prefs_ ? prefs_->get_item_id(QFI_DUPLEX) : d.def_duplex;
    put("*DefaultDuplex: %s\n", qffile_class::duplex_name(def_id));
    // CUPS needs the one-sided choice; a printer with only the manual modes gets it too.
    int one_sided = 0;
    for (int i = 0; i < d.duplex_count && i < QF_DESC_MAX_DUPLEX; i++)
        one_sided |= d.duplex[i].id == 0;
    if (!one_sided)
        put("*Duplex None/%s: \"<</morvDuplex(None)>>pop <</Duplex false /Tumble false>>setpagedevice\"\n",
            ppd_text("Off", 1, "duplex", nullptr));
    for (int i = 0; i < d.duplex_count && i < QF_DESC_MAX_DUPLEX; i++) {
        const desc_duplex &m = d.duplex[i];
        const char *keyword = qffile_class::duplex_name(m.id);
        if (!*keyword) {
            g_os->printlog("ppdfile::write_duplex: duplex id %d has no keyword", m.id);
            continue;
        }
        put("*Duplex %s/%s: \"<</morvDuplex(%s)>>pop <</Duplex %s /Tumble %s>>setpagedevice\"\n",
            keyword, ppd_text(m.name, 1, "duplex", nullptr), keyword, m.id >= 1 ? "true" : "false",
            m.id > 1 ? "true" : "false");
    }
    close_ui("Duplex");
    put("\n");
}

void ppdfile_class::write_color_model()
{
    const printer_description &d = *desc_;
    int colour_flag = flags_[PPD_COLOUR];
    int colour_printer = d.colour_printer != 0;
    const colour_model *offered[sizeof(colour_models) / sizeof(colour_models[0])];
    int count = 0;
    for (const colour_model_row &row : colour_models) {
        bool offer = false;
        switch (row.offer) {
        case OFFER_FLAG_OR_MONO:
            offer = colour_flag || !colour_printer;
            break;
        case OFFER_FLAG:
            offer = colour_printer && colour_flag;
            break;
        case OFFER_COLOUR_PRINTER:
            offer = colour_printer;
            break;
        }
        if (offer)
            offered[count++] = &row.model;
    }
    int32_t def_id = prefs_ ? prefs_->get_item_id(QFI_COLORMODE) : d.def_colormode;
    // The default must be one of the choices: a mode the printer does not offer gives way to
    // the last offered one (RGB on colour printers, Gray on the others).
    int def_ok = 0;
    for (int i = 0; i < count; i++)
        def_ok |= offered[i]->id == def_id;
    if (!def_ok && count > 0) {
        g_os->printlog("ppdfile::write_color_model: colour mode %d is no choice", def_id);
        def_id = offered[count - 1]->id;
        for (int i = 0; i < count; i++)
            if (colour_printer && offered[i]->id == 2)
                def_id = 2;
    }
    char label[QF_PPD_TEXT];
    option_label(label, "morvColorModel");
    open_ui("ColorModel", label, 9);
    put("*DefaultColorModel: %s\n", qffile_class::colormode_name(def_id));
    for (int i = 0; i < count; i++) {
        const colour_model &m = *offered[i];
        const char *keyword = qffile_class::colormode_name(m.id);
        put("*ColorModel %s/%s: \"<</morvColorModel(%s)>>pop", keyword,
            ppd_text(keyword, 1, "colormode", nullptr), keyword);
        if (raster_)
            put(" <</cupsColorSpace %d/cupsColorOrder 0/cupsBitsPerColor %d {} "
                "settransfer>>setpagedevice",
                m.colour_space, m.bits);
        put("\"\n");
    }
    close_ui("ColorModel");
    put("\n");
}

void ppdfile_class::write_dithering()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "morvDithering");
    open_ui("morvDithering", label, 15);
    int32_t offered[3];
    int count = 0;
    int32_t def_id = d.def_dithering;
    if (flags_[PPD_DITHERING]) {
        if (prefs_)
            def_id = prefs_->get_item_id(QFI_DITHERING);
        for (int32_t id : ditherings)
            offered[count++] = id;
        int def_ok = 0;
        for (int i = 0; i < count; i++)
            def_ok |= offered[i] == def_id;
        if (!def_ok) {
            g_os->printlog("ppdfile::write_dithering: dithering %d is no choice", def_id);
            def_id = offered[0];
        }
    } else {
        offered[count++] = def_id;
    }
    put("*DefaultmorvDithering: %s\n", qffile_class::dithering_name(def_id));
    for (int i = 0; i < count; i++) {
        const char *keyword = qffile_class::dithering_name(offered[i]);
        put("*morvDithering %s/%s: \"<</morvDithering(%s)>>pop <</MediaWeight "
            "%d>>setpagedevice\"\n",
            keyword, ppd_text(keyword, 1, "dithering", nullptr), keyword, offered[i]);
    }
    close_ui("morvDithering");
    put("\n");
}
