// A TIFF file as libtiff reads it, for tests that check printed files: the pages, the first
// page's size and whether every row of every page could be read.
#ifndef QF_TEST_COMMON_TIFF_READ_H
#define QF_TEST_COMMON_TIFF_READ_H

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qf_test {

struct tiff_read {
    int pages = 0;
    uint32_t width = 0, height = 0;
    bool rows_read = true;
};

// Reads every row of every page of the file; a file libtiff cannot open gives no pages.
inline tiff_read read_tiff(const std::string &path)
{
    tiff_read t;
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return t;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &t.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &t.height);
    do {
        t.pages++;
        uint32_t h = 0;
        TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
        std::vector<char> line(size_t(TIFFScanlineSize(tif)));
        for (uint32_t y = 0; y < h; y++)
            t.rows_read = t.rows_read && TIFFReadScanline(tif, line.data(), y, 0) == 1;
    } while (TIFFReadDirectory(tif));
    TIFFClose(tif);
    return t;
}

} // namespace qf_test

#endif
