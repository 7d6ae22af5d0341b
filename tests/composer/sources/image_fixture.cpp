// Fixture of the image file source tests: TIFF files of a known pattern, outside tools and
// PNM files.
#include "composer/sources/image_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

namespace qf_test {

// Supplies the pictures and helpers that the image tests compare against. The arithmetic pattern
// derives a sample from its position and channel, and write_tiff stores it row by row through
// libtiff, so a test can recompute the expected pixel instead of keeping a reference picture.
// Going the other way, run collects what an outside tool prints, and read_pnm turns a binary PNM
// into 16-bit samples. The helpers share no state.
uint32_t pattern(int32_t x, int32_t y, int32_t c, int32_t bits)
{
    uint32_t v8 = (uint32_t)(x * 7 + y * 13 + c * 61 + 11) & 0xFF;
    // The 8-bit value becomes the high byte, so a 16-bit file cut to its high bytes matches the
    // 8-bit pattern. For x 1, y 2, c 1 the high byte is 7 + 26 + 61 + 11 = 105, the low byte 3 + 2
    // + 29 = 34, the sample 26914.
    if (bits == 16)
        return (v8 << 8) | ((uint32_t)(x * 3 + y + c * 29) & 0xFF);
    return v8;
}

bool write_tiff(const std::string &path, const tiff_layout &s)
{
    TIFF *t = TIFFOpen(path.c_str(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, (uint32_t)s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, (uint32_t)s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, (uint16_t)s.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, (uint16_t)s.bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, (uint16_t)s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, (uint16_t)s.compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, (uint32_t)s.rows_per_strip);
    TIFFSetField(t, TIFFTAG_ORIENTATION, (uint16_t)s.orientation);
    const int colour = s.photometric == 5 ? 4 : (s.photometric == 2 ? 3 : 1);
    if (s.samples > colour) {
        std::vector<uint16_t> kinds((size_t)(s.samples - colour), EXTRASAMPLE_UNSPECIFIED);
        if (s.extra)
            kinds[0] = (uint16_t)s.extra;
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, (uint16_t)kinds.size(), kinds.data());
    }
    if (s.resolution > 0) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, (float)s.resolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, (float)s.resolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (!s.icc.empty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, (uint32_t)s.icc.size(), s.icc.data());
    const int bytes = s.bits / 8;
    // The fill loop stores one element per sample while libtiff reads a scanline of its own size,
    // so the buffer takes the larger of both. The default layout needs 37 * 3 * 1 = 111 bytes.
    std::vector<unsigned char> row(
        std::max<size_t>((size_t)s.width * s.samples * std::max(1, bytes), (size_t)TIFFScanlineSize(t)));
    bool ok = true;
    for (int32_t y = 0; y < s.height && ok; ++y) {
        for (int32_t x = 0; x < s.width; ++x)
            for (int32_t c = 0; c < s.samples; ++c) {
                uint32_t v = pattern(x, y, c, s.bits);
                size_t i = ((size_t)x * s.samples + c);
                if (bytes == 2)
                    ((uint16_t *)row.data())[i] = (uint16_t)v;
                else
                    row[i] = (unsigned char)v;
            }
        ok = TIFFWriteScanline(t, row.data(), (uint32_t)y, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

int run(const std::vector<std::string> &argv, std::string *out)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        dup2(pipefd[1], 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0)
            dup2(null, 2);
        close(pipefd[0]);
        close(pipefd[1]);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp fails. _exit keeps the child from flushing stdio buffers and running
        // exit handlers copied from the parent; the caller sees 127, not -1.
        _exit(127);
    }
    // While the parent holds a write end, the read loop below gets no end of file and would hang.
    close(pipefd[1]);
    char buf[65536];
    ssize_t n;
    // The pipe is drained even without out, and before waitpid, because a child blocked on a full
    // pipe would not exit.
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0)
        if (out)
            out->append(buf, (size_t)n);
    close(pipefd[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool read_pnm(const std::string &path, pnm_image *image)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char magic[3] = {};
    int w = 0, h = 0, maxval = 0;
    bool ok = std::fscanf(f, "%2s %d %d %d", magic, &w, &h, &maxval) == 4 && w > 0 && h > 0
              && (maxval == 255 || maxval == 65535)
              && (!std::strcmp(magic, "P5") || !std::strcmp(magic, "P6"));
    if (ok) {
        // One whitespace byte separates maxval from the samples; skipping more could swallow a
        // sample.
        std::fgetc(f);
        image->width = w;
        image->height = h;
        image->channels = magic[1] == '5' ? 1 : 3;
        const size_t n = (size_t)w * h * image->channels;
        image->samples.resize(n);
        for (size_t i = 0; i < n && ok; ++i) {
            int a = std::fgetc(f);
            // Two-byte samples come high byte first: 0x12, 0x34 gives 0x1234. An early end of file
            // makes a or b negative, which ends the loop and returns false with the image partly
            // filled.
            if (maxval == 65535) {
                int b = std::fgetc(f);
                ok = a >= 0 && b >= 0;
                image->samples[i] = (uint16_t)((a << 8) | b);
            } else {
                ok = a >= 0;
                image->samples[i] = (uint16_t)a;
            }
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace qf_test
