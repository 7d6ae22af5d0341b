// PostScript streams of the tests read back through Ghostscript.
#include "printers/postscript_render.h"

#include <cctype>
#include <cstdlib>
#include <vector>

#include "common/cupsd_harness.h"

namespace qf_test {

// Cuts a job down to the text from the first %!PS up to and including %%EOF, dropping what a
// printer language wraps around it. Returns an empty string if either mark is missing.
std::string postscript_document(const std::string &job)
{
    size_t a = job.find("%!PS"), b = job.find("%%EOF");
    if (a == std::string::npos || b == std::string::npos)
        return "";
    return job.substr(a, b + 5 - a) + "\n";
}

// Returns the content of the image file, or an empty string when writing the input or running gs
// fails. The file names are fixed, so a second call with the same env overwrites the first result.
std::string render_postscript(env *e, const std::string &document, const char *device, int dpi,
                              const char *page_list)
{
    std::string in = e->path("render.ps"), out = e->path("render.pnm");
    if (!write_file(in, document))
        return "";
    std::vector<std::string> argv = {"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH",
                                     std::string("-sDEVICE=") + device,
                                     "-r" + std::to_string(dpi), "-sOutputFile=" + out};
    if (page_list)
        argv.push_back(std::string("-sPageList=") + page_list);
    // The input goes last, because Ghostscript applies its switches to the files named after them.
    argv.push_back(in);
    std::string log;
    if (run_program(argv, &log) != 0)
        return "";
    return read_file(out);
}

// Returns the offset of the first pixel byte, or 0 for a header it cannot read, leaving w and h
// unset.
size_t pnm_header(const std::string &img, int *w, int *h)
{
    if (img.compare(0, 3, "P7\n") == 0) {
        // PAM: named header lines up to ENDHDR.
        size_t end = img.find("ENDHDR\n");
        // A missing key gives npos, which is greater than end and so is refused as well.
        size_t wp = img.find("\nWIDTH "), hp = img.find("\nHEIGHT ");
        if (end == std::string::npos || wp > end || hp > end)
            return 0;
        *w = std::atoi(img.c_str() + wp + 7);
        *h = std::atoi(img.c_str() + hp + 8);
        return end + 7;
    }
    size_t pos = 2;
    int values[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++) {
        while (pos < img.size() && (std::isspace((unsigned char)img[pos]) || img[pos] == '#')) {
            if (img[pos] == '#')
                pos = img.find('\n', pos);
            else
                pos++;
        }
        if (pos >= img.size())
            return 0;
        values[k] = std::atoi(img.c_str() + pos);
        while (pos < img.size() && std::isdigit((unsigned char)img[pos]))
            pos++;
    }
    *w = values[0];
    *h = values[1];
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels. "P5\n80
    // 60\n255\n" gives 13.
    return pos + 1;
}

} // namespace qf_test
