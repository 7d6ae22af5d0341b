// Helpers of the raster reader tests: streams read page by page, memory callbacks, commands
// and the PostScript pages that Ghostscript renders for them.
#include "job/raster_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qf_test {

int memory_source::read(void *dst, int length, void *user)
{
    memory_source *s = (memory_source *)user;
    if (s->pos >= s->data.size())
        return -1;
    size_t n = s->data.size() - s->pos;
    if (n > (size_t)length)
        n = (size_t)length;
    if (n > (size_t)s->chunk)
        n = (size_t)s->chunk;
    std::memcpy(dst, s->data.data() + s->pos, n);
    s->pos += n;
    return (int)n;
}

int raster_test::sh(const std::string &command)
{
    std::string line = "cd '" + env_->root() + "' && " + command;
    return std::system(line.c_str());
}

int raster_test::read_stream(pixmap_class &pm, std::vector<raster_page> &pages)
{
    for (;;) {
        int r = pm.open();
        if (r != 0) {
            pm.close();
            return r;
        }
        raster_page page;
        page.header = *pm.get_info();
        int bytes = (int)(((int64_t)page.header.width * page.header.bits_per_pixel + 7) / 8);
        for (int y = 0; y < page.header.height; y++) {
            unsigned char *line = pm.get_scanline(0);
            if (!line) {
                pm.close();
                return 1;
            }
            page.lines.emplace_back((const char *)line, (size_t)bytes);
        }
        unsigned char *palette = nullptr;
        if (pm.get_palette(&palette) == 0 && palette)
            page.palette.assign((const char *)palette, 1024);
        pm.close();
        pages.push_back(page);
    }
}

int raster_test::read_file_pages(const std::string &path, std::vector<raster_page> &pages)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return -5;
    pixmap_class pm;
    pm.open_input_file(f);
    int r = read_stream(pm, pages);
    pm.release_input();
    std::fclose(f);
    return r;
}

int raster_test::read_callback_pages(const std::string &data, std::vector<raster_page> &pages,
                                     int chunk)
{
    memory_source src;
    src.data = data;
    src.chunk = chunk;
    pixmap_class pm;
    pm.open_input_callback(memory_source::read, &src);
    int r = read_stream(pm, pages);
    pm.release_input();
    return r;
}

int raster_test::open_result(const std::string &data)
{
    memory_source src;
    src.data = data;
    src.chunk = 1 << 20;
    pixmap_class pm;
    pm.open_input_callback(memory_source::read, &src);
    int r = pm.open();
    pm.close();
    pm.release_input();
    return r;
}

bool install_test_profiles(const std::string &dir)
{
    std::string cmd = std::string(QF_BUILD_DIR) + "/programs/profiles/qf-make-profiles '" + dir + "'";
    return std::system(cmd.c_str()) == 0;
}

std::string test_pages_ps(int first, int count, int kind)
{
    std::string ps = "%!PS\n";
    char buf[512];
    for (int k = first; k < first + count; k++) {
        double a = 0.15 * (k % 5), b = 1.0 - 0.2 * (k % 4);
        const char *fill = kind == 0 ? "%.2f setgray" : kind == 1 ? "%.2f %.2f 0.3 setrgbcolor"
                                                                   : "%.2f %.2f 0.2 0.1 setcmykcolor";
        char colour[64], colour2[64];
        std::snprintf(colour, sizeof colour, fill, a, b);
        std::snprintf(colour2, sizeof colour2, fill, b, a);
        std::snprintf(buf, sizeof buf,
                      "%s 0 0 %d 17 rectfill %s 13 9 21 %d rectfill 0 setgray %d 2 moveto 36 27 "
                      "lineto stroke showpage\n",
                      colour, 11 + 3 * k, colour2, 5 + 2 * k, k);
        ps += buf;
    }
    return ps;
}

std::string pixel_bytes(const std::string &line, int x, int bytes)
{
    return line.substr((size_t)x * bytes, (size_t)bytes);
}

} // namespace qf_test
