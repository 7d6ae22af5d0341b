// ppdfile_class: the header of a PPD file (versions, maker and model, CUPS filters) and its
// closing font list.
#include <cctype>
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "support/support.h"

namespace {

// One filter of the queue: the input type, its cost and the program.
struct ppd_filter {
    const char *type;
    // CUPS adds up the costs along a filter chain and takes the cheapest, so PDF at 0 is preferred
    // to PostScript at 10 where both are possible.
    int cost;
    const char *program;
};

const ppd_filter filters[] = {
    {"application/vnd.cups-postscript", 10, "anytoquillforge"},
    {"application/vnd.cups-pdf", 0, "anytoquillforge"},
    {"application/vnd.cups-command", 10, "commandtoquillforge"},
};

// A standard PostScript font of the printer: name, encoding, version, character set.
struct ppd_font {
    const char *name;
    const char *encoding;
    const char *version;
    const char *charset;
};

// Each row becomes one line such as *Font Courier: Standard "(002.004S)" Standard ROM. Courier has
// to stay in the table because write_fonts names it as the default.
const ppd_font fonts[] = {
    {"AvantGarde-Book", "Standard", "001.006S", "Standard"},
    {"AvantGarde-BookOblique", "Standard", "001.006S", "Standard"},
    {"AvantGarde-Demi", "Standard", "001.007S", "Standard"},
    {"AvantGarde-DemiOblique", "Standard", "001.007S", "Standard"},
    {"Bookman-Demi", "Standard", "001.004S", "Standard"},
    {"Bookman-DemiItalic", "Standard", "001.004S", "Standard"},
    {"Bookman-Light", "Standard", "001.004S", "Standard"},
    {"Bookman-LightItalic", "Standard", "001.004S", "Standard"},
    {"Courier", "Standard", "002.004S", "Standard"},
    {"Courier-Bold", "Standard", "002.004S", "Standard"},
    {"Courier-BoldOblique", "Standard", "002.004S", "Standard"},
    {"Courier-Oblique", "Standard", "002.004S", "Standard"},
    {"Helvetica", "Standard", "001.006S", "Standard"},
    {"Helvetica-Bold", "Standard", "001.007S", "Standard"},
    {"Helvetica-BoldOblique", "Standard", "001.007S", "Standard"},
    {"Helvetica-Narrow", "Standard", "001.006S", "Standard"},
    {"Helvetica-Narrow-Bold", "Standard", "001.007S", "Standard"},
    {"Helvetica-Narrow-BoldOblique", "Standard", "001.007S", "Standard"},
    {"Helvetica-Narrow-Oblique", "Standard", "001.006S", "Standard"},
    {"Helvetica-Oblique", "Standard", "001.006S", "Standard"},
    {"NewCenturySchlbk-Bold", "Standard", "001.009S", "Standard"},
    {"NewCenturySchlbk-BoldItalic", "Standard", "001.007S", "Standard"},
    {"NewCenturySchlbk-Italic", "Standard", "001.006S", "Standard"},
    {"NewCenturySchlbk-Roman", "Standard", "001.007S", "Standard"},
    {"Palatino-Bold", "Standard", "001.005S", "Standard"},
    {"Palatino-BoldItalic", "Standard", "001.005S", "Standard"},
    {"Palatino-Italic", "Standard", "001.005S", "Standard"},
    {"Palatino-Roman", "Standard", "001.005S", "Standard"},
    {"Symbol", "Special", "001.007S", "Special"},
    {"Times-Bold", "Standard", "001.007S", "Standard"},
    {"Times-BoldItalic", "Standard", "001.009S", "Standard"},
    {"Times-Italic", "Standard", "001.007S", "Standard"},
    {"Times-Roman", "Standard", "001.007S", "Standard"},
    {"ZapfChancery-MediumItalic", "Standard", "001.007S", "Standard"},
    {"ZapfDingbats", "Special", "001.004S", "Standard"},
};

// ShortNickName may hold at most 31 characters.
const int short_nickname_size = 32;

} // namespace

// Has to run before the other writers, since a PPD file is recognised by *PPD-Adobe on its first
// line. Apart from fixed entries, the values come from the driver name, the release and the
// colour_printer field of the description.
void ppdfile_class::write_header()
{
    put("*PPD-Adobe: \"4.3\"\n");
    // put formats like printf, so %% gives one percent sign, and a line starting with *% is a PPD
    // comment.
    put("*%%\n");
    put("*%% PPD file for Quillforge %s (%s)\n", release_version, release_date);
    put("*%% Printer: %s\n", driver_name_);
    put("*%% PPD file name: %s\n", output_path_);
    put("*%%\n");
    put("*%%\n");
    put("\n");

    put("*FormatVersion: \"4.3\"\n");
    put("*FileVersion:   \"%s\"\n", release_version);
    if (std::strcmp(g_os->get_language(), "de") == 0)
        put("*LanguageVersion: German\n");
    else
        put("*LanguageVersion: English\n");
    put("*LanguageEncoding: ISOLatin1\n");
    // A fixed name in 8.3 form, the same for each driver.
    put("*PCFileName:    \"%s\"\n", "QF123456.PPD");

    // Maker and product: the driver name split at its first '_'.
    char maker[QF_PATH_MAX];
    char product[QF_PATH_MAX];
    // Maker_Model_10 gives the maker MAKER and the product Model_10; later underscores stay in the
    // product.
    const char *cut = std::strchr(driver_name_, '_');
    if (cut) {
        size_t n = (size_t)(cut - driver_name_);
        // An overlong maker part is cut so that the terminating zero still fits.
        if (n >= sizeof(maker))
            n = sizeof(maker) - 1;
        std::memcpy(maker, driver_name_, n);
        maker[n] = 0;
        support::safe_strncpy(product, cut + 1, sizeof(product));
    } else {
        support::safe_strncpy(maker, driver_name_, sizeof(maker));
        support::safe_strncpy(product, driver_name_, sizeof(product));
    }
    // The cast matters for bytes above 127: where char is signed they would reach toupper as
    // negative numbers, which is undefined.
    for (char *p = maker; *p; p++)
        *p = (char)std::toupper((unsigned char)*p);
    // Without a '_' the product repeats the maker and is copied again after the upper-casing, so
    // model10 gives MODEL10 for both. With a '_' the product keeps its own case.
    if (!cut)
        support::safe_strncpy(product, maker, sizeof(product));
    char short_name[short_nickname_size];
    support::safe_strncpy(short_name, driver_name_, sizeof(short_name));
    put("*Manufacturer:  \"%s %s\"\n", maker, "Quillforge");
    put("*Product:       \"(%s Quillforge %s)\"\n", product, release_version);
    put("*ModelName:      \"%s %s\"\n", ppd_text(driver_name_, 0, nullptr, nullptr),
        "Quillforge");
    // A longer driver name is shortened here only; NickName below carries it whole.
    put("*ShortNickName: \"%s\"\n", short_name);
    put("*NickName:      \"%s %s\"\n", driver_name_, "Quillforge");

    put("*PSVersion:     \"(3010.000) 550\"\n");
    put("*LanguageLevel: \"2\"\n");
    put(desc_->colour_printer ? "*ColorDevice:   True\n" : "*ColorDevice:   False\n");
    put("*DefaultColorSpace: RGB\n");
    put("*FileSystem:    False\n");
    put("*Throughput:    \"1\"\n");
    put("*VariablePaperSize: False\n");
    put("*TTRasterizer:  Type42\n");
    put("\n");

    put("*cupsVersion:   1.1\n");
    put("*cupsModelNumber:       2\n");
    put("*cupsManualCopies: False\n");
    for (const ppd_filter &f : filters) {
        // Each filter is announced twice. cupsFilter names the input type, cost and program;
        // cupsFilter2 also names the output type, and a CUPS that knows it ignores the cupsFilter
        // lines. Both must therefore describe the same program and cost, which the shared row
        // ensures.
        put("*cupsFilter:    \"%s %d %s\"\n", f.type, f.cost, f.program);
        put("*cupsFilter2:    \"%s application/vnd.cups-raw %d %s\"\n", f.type, f.cost,
            f.program);
    }
    put("\n");
}

// Has to be the last writer called, as it ends with the comment that marks the end of the file.
void ppdfile_class::write_fonts()
{
    put("*DefaultFont: Courier\n");
    for (const ppd_font &f : fonts)
        put("*Font %s: %s \"(%s)\" %s ROM\n", f.name, f.encoding, f.version, f.charset);
    put("*%% end of ppd file\n");
}
