// ppdfile_class: the closing Information group of a PPD file (driver name, cartridge colours,
// GUI mode and the oem GUI texts) and the cartridge colours text.
#include <cctype>
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/cartridge_colors.h"
#include "support/support.h"

namespace {

// Choice keyword of a text option when the text cannot be one (blanks, empty, too long).
const char *const fixed_keyword = "Value";
// Longest choice keyword a PPD reader takes.
const size_t max_keyword = 40;

// True when a text can stand as a PPD choice keyword as it is.
bool keyword_usable(const char *text)
{
    size_t n = std::strlen(text);
    if (n == 0 || n > max_keyword)
        return false;
    for (const char *p = text; *p; p++) {
        unsigned char c = (unsigned char)*p;
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.' && c != '+')
            return false;
    }
    return true;
}

// A text inside a PostScript string: '(', ')' and '\' escaped, at most size - 1 bytes.
void ps_string(char *out, size_t size, const char *text)
{
    size_t n = 0;
    for (const char *p = text; *p; p++) {
        bool escape = *p == '(' || *p == ')' || *p == '\\';
        if (n + (escape ? 2 : 1) >= size)
            break;
        if (escape)
            out[n++] = '\\';
        out[n++] = *p;
    }
    out[n] = 0;
}

} // namespace

void ppdfile_class::build_cartridge_colours(const printer_description *d)
{
    cartridge_colours_[0] = 0;
    int count = d->channel_count < QF_DESC_MAX_CHANNELS ? d->channel_count : QF_DESC_MAX_CHANNELS;
    for (int i = 0; i < count; i++) {
        // An id the table lacks is written as the end row's code.
        const cartridge_color *colour = find_cartridge_color(d->channel_ids[i]);
        const char *code = colour ? colour->code : "X";
        if (i > 0)
            support::safe_strncat(cartridge_colours_, ",", sizeof(cartridge_colours_));
        support::safe_strncat(cartridge_colours_, code, sizeof(cartridge_colours_));
    }
}

void ppdfile_class::write_text_option(const char *keyword, const char *text)
{
    const char *value = text ? text : "";
    char label[QF_PPD_TEXT];
    option_label(label, keyword);
    open_ui(keyword, label, 20);
    char code[2 * QF_PATH_MAX];
    ps_string(code, sizeof(code), value);
    if (keyword_usable(value)) {
        put("*Default%s: %s\n", keyword, value);
        put("*%s %s: \"<</%s(%s)>>pop\"\n", keyword, value, keyword, code);
    } else {
        // The text is no keyword: a fixed keyword carries it as label, and the code keeps it.
        put("*Default%s: %s\n", keyword, fixed_keyword);
        put("*%s %s/%s: \"<</%s(%s)>>pop\"\n", keyword, fixed_keyword,
            ppd_text(value, 1, nullptr, value), keyword, code);
    }
    close_ui(keyword);
}

void ppdfile_class::write_information()
{
    const printer_description &d = *desc_;
    char label[QF_PPD_TEXT];
    option_label(label, "Information");
    put("*OpenGroup: Information/%s\n\n", label);

    char keyword[QF_PPD_TEXT];
    text_into(keyword, driver_name_, 0, nullptr, nullptr);
    option_label(label, "morvPrinterDriver");
    open_ui("morvPrinterDriver", label, 20);
    put("*DefaultmorvPrinterDriver: %s\n", keyword);
    // The filter reads the driver name back from this code, so it stays as it is.
    put("*morvPrinterDriver %s/%s: \"<</morvPrinterDriver(%s)>>pop <</OutputType(%s)>>setpagedevice\"\n",
        keyword, ppd_text(driver_name_, 1, nullptr, nullptr), driver_name_, driver_name_);
    close_ui("morvPrinterDriver");

    option_label(label, "morvCartridgeColors");
    open_ui("morvCartridgeColors", label, 20);
    put("*DefaultmorvCartridgeColors: CartridgeColors\n");
    put("*morvCartridgeColors CartridgeColors/%s: \"\"\n",
        ppd_text(cartridge_colours_, 1, nullptr, cartridge_colours_));
    close_ui("morvCartridgeColors");

    write_text_option("morvGuiMode", gui_mode_name_);
    if (gui_mode_ == 2) {
        write_text_option("morvGuiFlags", d.gui_flags);
        write_text_option("morvGuiLabel", d.gui_label);
        char icon[QF_PATH_MAX];
        support::safe_strncpy(icon, d.oem_dir ? d.oem_dir : "", sizeof(icon));
        support::safe_strncat(icon, "-", sizeof(icon));
        support::safe_strncat(icon, d.gui_icon ? d.gui_icon : "", sizeof(icon));
        write_text_option("morvGuiIcon", icon);
        write_text_option("morvGuiInkfactor", d.ink_factor);
        write_text_option("morvGuiInkunit", d.ink_unit);
    }
    put("*CloseGroup: Information\n\n\n");
}
