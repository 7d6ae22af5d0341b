// gsmorv: runs Debian's Ghostscript for the renderer's "morv" device. The morv words (bit
// depth, page offset, orientation, page range) become a standard Ghostscript device and a page
// transform inside Ghostscript; depths that no stock device writes are rewritten from a 16-bit
// CUPS raster stream into PGM, PPM or PAM. Standard output carries only the page images.
// Other devices (pdfwrite) pass through unchanged. Ghostscript always runs with -dSAFER.
#include <cups/raster.h>
#include <png.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the renderer asked for.
struct morv_request {
    int bits = 24;
    int orient = 0, flip = 0;
    long offset_x = 0, offset_y = 0;  // 1/1000 inch
    long sheet_w = 0, sheet_h = 0;    // the sheet the document's pages are made for, 1/1000 inch
    int first_page = 0;
    bool morv = false;
    std::vector<std::string> passed;  // words handed to Ghostscript as they are
    std::string document;
};

// The stock device and its options for a bit depth, and how its output is rewritten.
struct depth_entry {
    int bits;
    const char *device;
    const char *options;
    int rewrite;  // 0 as it is, 1 from 16-bit CUPS raster, 2 RGB into mixed CMYK PAM, 3 from
                  // 16-bit PNG
};
const depth_entry depth_table[] = {
    {1, "pbmraw", "", 0},
    {8, "pgmraw", "", 0},
    {24, "ppmraw", "", 0},
    {32, "pam", "", 0},
    {16, "cups", "-dcupsColorSpace=0 -dcupsBitsPerColor=16", 1},
    // 16-bit RGB from the PNG device: the CUPS device shades in 64 bands, PNG smoothly.
    {48, "png48", "", 3},
    {64, "cups", "-dcupsColorSpace=6 -dcupsBitsPerColor=16", 1},
    {33, "ppmraw", "", 2},
};

bool starts(const char *word, const char *prefix)
{
    return std::strncmp(word, prefix, std::strlen(prefix)) == 0;
}

int parse(int argc, char **argv, morv_request &r)
{
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (std::strcmp(a, "-sDEVICE=morv") == 0)
            r.morv = true;
        else if (starts(a, "-dZBits="))
            r.bits = std::atoi(a + 8);
        else if (starts(a, "-dZOrient="))
            r.orient = std::atoi(a + 10);
        else if (starts(a, "-dZFlip="))
            r.flip = std::atoi(a + 8);
        else if (starts(a, "-sZOffset=")) {
            if (std::sscanf(a + 10, "%ldx%ld", &r.offset_x, &r.offset_y) != 2)
                return -1;
        } else if (starts(a, "-sZSheet=")) {
            if (std::sscanf(a + 9, "%ldx%ld", &r.sheet_w, &r.sheet_h) != 2)
                return -1;
        } else if (starts(a, "-sZRange="))
            r.first_page = std::atoi(a + 9);
        else if (starts(a, "-dZCopies=") || std::strcmp(a, "-dUseFastColor") == 0 ||
                 std::strcmp(a, "-dSAFER") == 0)
            continue;
        else if (std::strcmp(a, "-sstdout=/dev/null") == 0)
            // The job's own messages (a PostScript error among them) go to standard error,
            // where the renderer reads and logs them; standard output carries only pages.
            r.passed.push_back("-sstdout=%stderr");
        else if (i == argc - 1 && (a[0] != '-' || std::strcmp(a, "-_") == 0 || std::strcmp(a, "-") == 0))
            r.document = std::strcmp(a, "-_") == 0 ? "-" : a;
        else
            r.passed.push_back(a);
    }
    return 0;
}

// The bounding box of an EPS file (its first lines), so that the figure lands at the origin.
bool eps_box(const std::string &path, double *llx, double *lly, double *urx, double *ury)
{
    if (path == "-")
        return false;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    char line[256];
    bool eps = false, found = false;
    for (int n = 0; n < 200 && std::fgets(line, sizeof line, f); n++) {
        if (n == 0)
            eps = std::strstr(line, "EPSF") != nullptr;
        double a, b, c, d;
        if (eps && std::sscanf(line, "%%%%BoundingBox: %lf %lf %lf %lf", &a, &b, &c, &d) == 4) {
            *llx = a;
            *lly = b;
            *urx = c;
            *ury = d;
            found = true;
            break;
        }
    }
    std::fclose(f);
    return eps && found;
}

// The page transform: the turn of the page in the fixed device page of width w and height h
// points, then the place of the document's page. The document's page is the PageSize it asks
// for with setpagedevice (else the sheet, or an EPS figure's bounding box), turned by the
// Orientation it asks for as Ghostscript turns it; the device itself is never turned by it,
// since its page is the printable part and not the sheet. A page against the sheet's
// orientation is turned a quarter clockwise, as PDF pages are. A page of the sheet's size
// (within about a millimetre) then lies on the sheet, moved by the offset; a page of another
// size is scaled by one factor to fit the device page (the printable part), centred in it and
// clipped to its own box. The requested size and orientation are kept by a setpagedevice in
// userdict, before the page device (fixed media) ignores them.
std::string page_transform(const morv_request &r, double w, double h)
{
    double llx = 0, lly = 0, urx = 0, ury = 0;
    bool eps = eps_box(r.document, &llx, &lly, &urx, &ury) && urx > llx && ury > lly;
    int turn = (r.orient ? 90 : 0) + (r.flip ? 180 : 0);
    char turned[128] = "";
    if (turn == 90)
        std::snprintf(turned, sizeof turned, "%g 0 translate 90 rotate", w);
    else if (turn == 180)
        std::snprintf(turned, sizeof turned, "%g %g translate 180 rotate", w, h);
    else if (turn == 270)
        std::snprintf(turned, sizeof turned, "0 %g translate 270 rotate", h);
    // The printable part along the page's own axes.
    double vw = turn == 90 || turn == 270 ? h : w, vh = turn == 90 || turn == 270 ? w : h;
    double sw = r.sheet_w * 72.0 / 1000, sh = r.sheet_h * 72.0 / 1000;
    // Without a sheet nothing is fitted or turned: every page is the sheet.
    double own_w = eps ? urx - llx : sw, own_h = eps ? ury - lly : sh;
    char values[512];
    std::snprintf(values, sizeof values,
                  "userdict /qfmorv 24 dict put qfmorv begin /sw %g def /sh %g def /ow %g def "
                  "/oh %g def /tx %g def /ty %g def /vw %g def /vh %g def /lx %g def /ly %g def "
                  "end ",
                  sw, sh, own_w, own_h, r.offset_x * 72.0 / 1000, r.offset_y * 72.0 / 1000, vw, vh,
                  llx, lly);
    // Orientation 0 to 3 turns the page's content a quarter counter-clockwise each, around
    // the page of PageSize (its sides swapped for 1 and 3). Sizes within 2.88 points (40/1000
    // inch) are the same size; a page turns when its proportions are within 0.1 of the
    // sheet's turned and not of the sheet's own.
    std::string ps = values;
    ps += "userdict /setpagedevice { dup /PageSize known { dup /PageSize get dup length 2 ge { "
          "dup 0 get exch 1 get 2 array astore userdict /qfrequest 3 -1 roll put } { pop } "
          "ifelse } if dup /Orientation known { dup /Orientation get dup type /integertype eq { "
          "4 mod 4 add 4 mod userdict /qforient 3 -1 roll put dup length dict copy dup "
          "/Orientation 0 put } { pop } ifelse } if systemdict /setpagedevice get exec } bind put "
          "<< /BeginPage { pop ";
    ps += turned;
    ps += " qfmorv begin "
          "userdict /qfrequest known { userdict /qfrequest get aload pop } { ow oh } ifelse "
          "/rh exch def /rw exch def "
          "userdict /qforient known { userdict /qforient get } { 0 } ifelse /o exch def "
          "o 2 mod 1 eq { /pw rh def /ph rw def } { /pw rw def /ph rh def } ifelse "
          "/t false def sw 0 gt sh 0 gt and pw 0 gt and ph 0 gt and { ph pw div sh sw div sub "
          "abs 0.1 gt ph pw div sw sh div sub abs 0.1 lt and /t exch def } if "
          "t { /fw ph def /fh pw def } { /fw pw def /fh ph def } ifelse "
          "sw 0 le rw 0 le or rh 0 le or fw sw sub abs 2.88 le fh sh sub abs 2.88 le and or "
          "{ tx ty translate } "
          "{ vw fw div vh fh div 2 copy gt { exch } if pop /s exch def "
          "vw s fw mul sub 2 div vh s fh mul sub 2 div translate s s scale "
          "0 0 fw fh rectclip } ifelse "
          "t { 0 pw translate 270 rotate } if o 1 eq { pw 0 translate 90 rotate } if "
          "o 2 eq { pw ph translate 180 rotate } if o 3 eq { 0 ph translate 270 rotate } if "
          "lx neg ly neg translate end } bind >> systemdict /setpagedevice get exec";
    return ps;
}

// The device page in points from -g and -r.
void device_points(const morv_request &r, double *w, double *h)
{
    double rx = 72, ry = 72;
    long gw = 0, gh = 0;
    for (const std::string &p : r.passed) {
        if (starts(p.c_str(), "-r")) {
            int n = std::sscanf(p.c_str() + 2, "%lfx%lf", &rx, &ry);
            if (n == 1)
                ry = rx;
        } else if (starts(p.c_str(), "-g")) {
            std::sscanf(p.c_str() + 2, "%ldx%ld", &gw, &gh);
        }
    }
    *w = gw * 72.0 / rx;
    *h = gh * 72.0 / ry;
}

int wait_for(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Writes all bytes to standard output; false when the reader has gone.
bool put(const void *data, size_t n)
{
    return std::fwrite(data, 1, n, stdout) == n;
}

// Rewrites 16-bit CUPS raster pages as PGM, PPM or PAM (CMYK) images of maxval 65535.
bool rewrite_deep(int fd)
{
    cups_raster_t *ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
    if (!ras)
        return false;
    cups_page_header2_t h;
    std::vector<unsigned char> line;
    bool ok = true;
    while (ok && cupsRasterReadHeader2(ras, &h)) {
        int colours = h.cupsBitsPerPixel / 16;
        const char *head = colours == 1 ? "P5\n%u %u\n65535\n"
                           : colours == 3 ? "P6\n%u %u\n65535\n"
                                          : "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 65535\nTUPLTYPE CMYK\nENDHDR\n";
        std::fprintf(stdout, head, h.cupsWidth, h.cupsHeight);
        line.resize(h.cupsBytesPerLine);
        for (unsigned y = 0; ok && y < h.cupsHeight; y++) {
            if (cupsRasterReadPixels(ras, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
                ok = false;
                break;
            }
            // Host-order words become big-endian samples.
            for (size_t i = 0; i + 1 < line.size(); i += 2) {
                uint16_t v;
                std::memcpy(&v, &line[i], 2);
                line[i] = (unsigned char)(v >> 8);
                line[i + 1] = (unsigned char)(v & 0xFF);
            }
            ok = put(line.data(), (size_t)h.cupsWidth * colours * 2);
        }
    }
    cupsRasterClose(ras);
    return ok;
}

// One PNG image of the stream as a PPM of maxval 65535 (both carry big-endian samples); false
// when the stream holds no 16-bit RGB PNG.
bool png_page_as_ppm(FILE *in, unsigned char **row)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, in);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    bool ok = png_get_bit_depth(png, info) == 16 &&
              png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
              png_get_interlace_type(png, info) == PNG_INTERLACE_NONE && w > 0 && h > 0;
    if (ok) {
        *row = static_cast<unsigned char *>(std::realloc(*row, (size_t)w * 6));
        ok = *row != nullptr && std::fprintf(stdout, "P6\n%u %u\n65535\n", w, h) > 0;
    }
    for (png_uint_32 y = 0; ok && y < h; y++) {
        png_read_row(png, *row, nullptr);
        ok = put(*row, (size_t)w * 6);
    }
    if (ok)
        png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

// Rewrites the PNG pages of the stream, one after the other, as PPM pages.
bool rewrite_png(int fd)
{
    FILE *in = fdopen(fd, "rb");
    if (!in)
        return false;
    unsigned char *row = nullptr;
    bool ok = true;
    for (int c; ok && (c = std::fgetc(in)) != EOF;) {
        std::ungetc(c, in);
        ok = png_page_as_ppm(in, &row);
    }
    std::free(row);
    std::fclose(in);
    return ok;
}

// Reads a number of a PNM header.
bool pnm_number(FILE *in, long *v)
{
    int c;
    do {
        c = std::fgetc(in);
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(in);
    } while (c == ' ' || c == '\n' || c == '\r' || c == '\t');
    if (c < '0' || c > '9')
        return false;
    *v = 0;
    while (c >= '0' && c <= '9') {
        *v = *v * 10 + (c - '0');
        c = std::fgetc(in);
    }
    return true;
}

// Rewrites PPM pages as PAM CMYK images whose every pixel is an RGB pixel of the mixed
// format: file bytes green, red, 0, blue.
bool rewrite_mixed(int fd)
{
    FILE *in = fdopen(fd, "rb");
    if (!in)
        return false;
    bool ok = true;
    std::vector<unsigned char> rgb, out;
    for (;;) {
        int a = std::fgetc(in), b = std::fgetc(in);
        if (a == EOF)
            break;
        long w, h, maxval;
        if (a != 'P' || b != '6' || !pnm_number(in, &w) || !pnm_number(in, &h) ||
            !pnm_number(in, &maxval) || maxval != 255 || w <= 0 || h <= 0) {
            ok = false;
            break;
        }
        std::fprintf(stdout, "P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\nENDHDR\n", w, h);
        rgb.resize((size_t)w * 3);
        out.resize((size_t)w * 4);
        for (long y = 0; ok && y < h; y++) {
            if (std::fread(rgb.data(), 1, rgb.size(), in) != rgb.size()) {
                ok = false;
                break;
            }
            for (long x = 0; x < w; x++) {
                out[4 * x] = rgb[3 * x + 1];
                out[4 * x + 1] = rgb[3 * x];
                out[4 * x + 2] = 0;
                out[4 * x + 3] = rgb[3 * x + 2];
            }
            ok = put(out.data(), out.size());
        }
    }
    std::fclose(in);
    return ok;
}

// The Ghostscript child of a rewrite, ended with gsmorv: a SIGTERM or SIGINT to gsmorv (the
// renderer's cancel or close) ends and reaps it before gsmorv itself ends.
volatile sig_atomic_t gs_child = 0;

void end_child_and_exit(int sig)
{
    pid_t child = (pid_t)gs_child;
    if (child > 0) {
        kill(child, SIGKILL);
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    _exit(128 + sig);
}

int run(const std::vector<std::string> &words, int rewrite)
{
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    if (rewrite == 0) {
        execvp("gs", argv.data());
        std::fprintf(stderr, "gsmorv: cannot run gs\n");
        return 127;
    }
    int p[2];
    if (pipe(p) != 0)
        return 1;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = end_child_and_exit;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGTERM);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        // Ghostscript ends with gsmorv, also when gsmorv is killed.
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
            _exit(127);
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
        execvp("gs", argv.data());
        _exit(127);
    }
    gs_child = pid;
    close(p[1]);
    bool ok = rewrite == 1 ? rewrite_deep(p[0]) : rewrite == 3 ? rewrite_png(p[0]) : rewrite_mixed(p[0]);
    if (rewrite == 1)
        close(p[0]);
    std::fflush(stdout);
    int code = wait_for(pid);
    gs_child = 0;
    if (code == 0 && !ok) {
        std::fprintf(stderr, "gsmorv: page stream could not be rewritten\n");
        return 1;
    }
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    morv_request r;
    if (parse(argc, argv, r) != 0) {
        std::fprintf(stderr, "gsmorv: bad -sZOffset\n");
        return 2;
    }
    std::vector<std::string> words = {"gs", "-dSAFER"};
    if (!r.morv) {
        // Another device (pdfwrite): Ghostscript's own conversion, with every word as given.
        for (const std::string &p : r.passed)
            words.push_back(p);
        if (!r.document.empty())
            words.push_back(r.document);
        return run(words, 0);
    }
    const depth_entry *depth = nullptr;
    for (const depth_entry &d : depth_table)
        if (d.bits == r.bits)
            depth = &d;
    if (!depth) {
        std::fprintf(stderr, "gsmorv: -dZBits=%d is not supported\n", r.bits);
        return 2;
    }
    words.push_back(std::string("-sDEVICE=") + depth->device);
    for (const char *o = depth->options; *o;) {
        const char *end = std::strchr(o, ' ');
        words.push_back(end ? std::string(o, end) : std::string(o));
        o = end ? end + 1 : o + std::strlen(o);
    }
    bool fixed = false;
    for (const std::string &p : r.passed) {
        words.push_back(p);
        fixed = fixed || starts(p.c_str(), "-g");
    }
    if (fixed)
        words.push_back("-dFIXEDMEDIA");
    if (r.first_page > 0)
        words.push_back("-dFirstPage=" + std::to_string(r.first_page));
    double w = 0, h = 0;
    device_points(r, &w, &h);
    words.push_back("-c");
    words.push_back(page_transform(r, w, h));
    words.push_back("-f");
    words.push_back(r.document.empty() ? "-" : r.document);
    return run(words, depth->rewrite);
}
