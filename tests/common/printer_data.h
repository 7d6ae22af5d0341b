// Printer data of the tests that print on every family: one printer of each with a small job,
// and the dates and times that job commands carry (Canon job tickets, HP job attributes)
// blanked, so that two runs of one job differ only in what was printed.
#ifndef QF_TESTS_COMMON_PRINTER_DATA_H
#define QF_TESTS_COMMON_PRINTER_DATA_H

#include <cctype>
#include <string>

namespace qf_test {

// One printer of each family, with a small page at a low resolution.
struct family_printer {
    const char *printer;
    const char *options;
};
inline const family_printer family_printers[] = {
    {"Image_TIFF", "PageSize=Custom.2x2in Resolution=150x150dpi"},
    {"HP_InkDesk_D500", "PageSize=Custom.3x5in Resolution=300x300dpi"},
    {"HP_LaserDesk_M100", "PageSize=Custom.3x5in Resolution=600x600dpi"},
    {"Epson_PhotoStudio_6C", "PageSize=Custom.3.5x5in Resolution=360x360dpi"},
    {"Quill_ColorLaser_CL600", "PageSize=Custom.3x5in Resolution=600x600dpi"},
    {"Quill_PageStudio_PS800", "PageSize=Custom.3x5in Resolution=600x600dpi"},
    {"Canon_PixelJet_P9", "PageSize=Custom.3.5x5in Resolution=600x600dpi"},
    {"Canon_PosterJet_L2", "PageSize=Custom.8x8in Resolution=600x600dpi"},
    {"Canon_PhotoCard_1", "PageSize=Custom.2x3in Resolution=300x300dpi"},
};

// The printer data with the digits of its dates and times set to 0.
inline std::string without_dates(std::string data)
{
    for (const std::string tag : {"<ivec:datetime>", "JobAcct4=", "TIMESTAMP = \""})
        for (size_t at = data.find(tag); at != std::string::npos; at = data.find(tag, at + 1))
            for (size_t i = at + tag.size(); i < data.size() && std::isdigit((unsigned char)data[i]); i++)
                data[i] = '0';
    return data;
}

} // namespace qf_test

#endif
