// Demo of the driver core's foundation: starts the system layer from the bundled
// configuration, logs in the driver's format and shows the allocator's report.
#include <cctype>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/description_summary.h"
#include "driverdata/ink_channels.h"
#include "driverdata/page_summary.h"
#include "driverdata/qffile_class.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"
#include "support/malloc_ff.h"
#include "pipeline/pdrive_class.h"
#include "pipeline/table_class.h"
#include "support/stopwatch_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Prints the bundled synthetic photo, scaled to the width of an A4 page by the page loop,
// through the description of driver into a file; paper and correction (0: colour matching
// off, 1: the colour model of the paper's data) choose the page's colour table. The file's
// path, or an empty text.
static int print_photo_on(const char *driver, int32_t size_number, int32_t quality,
                          int32_t paper, int16_t correction, const char *file_name,
                          char *printed, size_t size)
{
    // The result text is emptied first and filled only at the very end when r is 0, so each early
    // return leaves the caller an empty text beside the error code.
    printed[0] = 0;
    char path[QF_PATH_MAX];
    g_os->get_share_dir(path);
    os_class::append_path(path, "samples");
    os_class::append_path(path, "photo.ppm");
    FILE *in = std::fopen(path, "rb");
    if (!in)
        return -5;
    // The PPM header: "P6", comments, width, height, maximum.
    int w = 0, h = 0, maxval = 0, field = 0;
    // Collects the header word by word: field counts the finished words, where word 0 is the
    // format mark (passed over without a test) and words 1 to 3 are width, height and maximum. A
    // word is finished by the whitespace character behind it. The loop therefore stops having read
    // exactly one such character after the maximum, and the file stands at the first pixel byte
    // for the fread below.
    char word[32];
    int n = 0, c;
    while (field < 4 && (c = std::fgetc(in)) != EOF) {
        if (c == '#') {
            while ((c = std::fgetc(in)) != EOF && c != '\n') {
            }
            continue;
        }
        if (std::isspace(c)) {
            if (n) {
                word[n] = 0;
                if (field == 1)
                    w = std::atoi(word);
                else if (field == 2)
                    h = std::atoi(word);
                else if (field == 3)
                    maxval = std::atoi(word);
                field++;
                n = 0;
            }
            continue;
        }
        // At most 31 characters are kept, which leaves room for the closing zero in the 32-byte
        // word; further characters are read and dropped.
        if (n < 31)
            word[n++] = (char)c;
    }
    // Sizes that are not positive count as 0, so a broken header gives an empty buffer instead of
    // a huge one. The cast comes before the multiplications, so they run in size_t and not in int.
    std::vector<uint8_t> pixels((size_t)(w > 0 ? w : 0) * (h > 0 ? h : 0) * 3);
    // The tests run left to right, so pixels are read only for a usable size. A maximum of 255
    // means one byte per sample, which the three bytes per pixel of the buffer rely on; a file
    // that ends early fails the length comparison.
    bool ok = w > 0 && h > 0 && maxval == 255 && std::fread(pixels.data(), 1, pixels.size(), in) == pixels.size();
    std::fclose(in);
    if (!ok)
        return -10;

    // The TIFF beside the system configuration of the build tree.
    const char *config = std::getenv(QF_SYSTEM_CONFIG_ENV);
    // realpath needs an existing file and gives an absolute path, from which the two cuts below
    // drop the file name and then its directory: /b/etc/x.conf becomes /b/etc and then /b, where
    // the output goes.
    char dir[QF_PATH_MAX];
    if (!config || !realpath(config, dir))
        return -5;
    char *slash = std::strrchr(dir, '/');
    if (slash)
        *slash = 0;
    slash = std::strrchr(dir, '/');
    if (slash)
        *slash = 0;
    char out_path[QF_PATH_MAX];
    // snprintf returns the length the whole path would have, so a value of the buffer's size or
    // more means it was cut; such a path is refused rather than opened.
    int length = std::snprintf(out_path, sizeof(out_path), "%s/%s", dir, file_name);
    if (length < 0 || length >= (int)sizeof(out_path))
        return -5;
    FILE *out = std::fopen(out_path, "wb");
    if (!out)
        return -5;
    // The job and page fields are filled in after init and before begin_access. From there each
    // opening step runs only when the one before returned 0, and r keeps the first error.
    pdrive_class *p = new pdrive_class();
    p->init();
    support::safe_strncpy(p->docinfo_rec.driver, driver, sizeof(p->docinfo_rec.driver));
    support::safe_strncpy(p->docinfo_rec.job_name, "demo photo", sizeof(p->docinfo_rec.job_name));
    p->docinfo_rec.pages = 1;
    p->pageinfo_rec.page = 1;
    p->pageinfo_rec.size_number = size_number;
    p->pageinfo_rec.quality_id = quality;
    p->pageinfo_rec.paper_id = paper;
    p->pageinfo_rec.color_mode = 2;
    // Neutral adjustments; without colour matching the inks follow the description's curves.
    color_adjustments adjust;
    // The order matters: the defaults are written first, and then the caller's correction and the
    // intent, which would otherwise be at the mercy of what the defaults set.
    std::memset(&adjust, 0, sizeof(adjust));
    table_class::default_adjustments(&adjust);
    adjust.correction = correction;
    adjust.settings.intent = 1;
    int r = p->begin_access(out);
    if (r == 0)
        r = p->set_color_adjustments(&adjust);
    if (r == 0)
        r = p->begin_document();
    if (r == 0)
        r = p->begin_page();
    if (r == 0) {
        // The raster size is not set in this function, so it is read only once begin_page has
        // succeeded. The row count keeps the photo's proportions: 600 x 400 pixels on a raster
        // 4800 wide give 400 * 4800 / 600 = 3200 rows. The product is formed in 64 bits, since it
        // can exceed an int.
        int width = p->pageinfo_rec.raster_width;
        int rows = (int)((int64_t)h * width / w);
        // With fewer raster rows than needed, the whole photo is squeezed into them, not cropped,
        // because the repeats below spread all h lines over rows.
        if (rows > p->pageinfo_rec.raster_height)
            rows = p->pageinfo_rec.raster_height;
        for (int sy = 0; sy < h && r == 0; sy++) {
            // The repeat is the difference of two running totals, so rounding never adds up and
            // the repeats sum to exactly rows. With h = 4 and rows = 10 the lines repeat 2, 3, 2
            // and 3 times; with rows = 2 they give 0, 1, 0 and 1, and the lines with 0 are
            // skipped.
            int repeat = (int)((int64_t)(sy + 1) * rows / h - (int64_t)sy * rows / h);
            if (repeat <= 0)
                continue;
            // One call hands over one source line: w pixels go in, width pixels are asked for, and
            // the result is to be repeated down the page. The data pointer leads straight into
            // pixels, which outlives p.
            p->command = 0;
            p->data = pixels.data() + (size_t)sy * w * 3;
            p->width = (uint32_t)w;
            p->out_width = (uint32_t)width;
            p->repeat = (uint32_t)repeat;
            p->x = 0;
            r = p->send_data();
        }
        // A page that was begun is ended even when sending a line failed; the code of end_page
        // counts only if nothing failed before it.
        int e = p->end_page();
        if (r == 0)
            r = e;
    }
    // Both closing calls are made whatever happened above, and their codes are held apart so that
    // they cannot hide an earlier error.
    int d = p->end_document();
    int a = p->end_access();
    delete p;
    // The stream is closed only after p, which was given it in begin_access, is gone. Buffered
    // bytes may first fail to reach the disk here, so a failing close turns an otherwise good
    // print into -9, ahead of the codes in d and a.
    if (std::fclose(out) != 0 && r == 0)
        r = -9;
    if (r == 0)
        r = d != 0 ? d : a;
    if (r == 0)
        support::safe_strncpy(printed, out_path, size);
    return r;
}

// The photo through the description of driver on its first paper with colour matching off.
static int print_photo(const char *driver, int32_t size_number, int32_t quality,
                       const char *file_name, char *printed, size_t size)
{
    return print_photo_on(driver, size_number, quality, 0, 0, file_name, printed, size);
}

// Generates the colour table of a page of the bundled six-ink printer (matte black) on its
// fine art paper (measured patches) as a page start does, and prints the way taken, the inks
// of the RGB landmarks, the ready flag and the time.
static void show_colour_table()
{
    std::printf("\ncolour table of a six-ink job (matte black, fine art paper, measured patches):\n");
    qffile_class *qf = new qffile_class();
    pageinfo page;
    std::memset(&page, 0, sizeof(page));
    page.size_number = 1;
    page.cartridge_id = 1;
    page.paper_id = 3;
    page.quality_id = 1;
    page.color_mode = 2;
    matchtable *match = nullptr;
    channelcurves *curves = nullptr;
    // Each step builds on the one before: description, completed page, colour data of that page,
    // then the table and the curves. After a failure the two pointers may still be null, and the
    // loop below leaves on r before it uses them.
    int r = qf->open_description_file("Epson_PhotoStudio_6C", 0);
    if (r == 0)
        r = qf->complete_pageinfo(&page);
    if (r == 0)
        r = qf->open_page_colormatch();
    if (r == 0)
        r = qf->get_colormatch_table(&match);
    if (r == 0)
        r = qf->get_colormatch_curves(&curves);
    table_class *table = new table_class();
    color_adjustments adjust;
    std::memset(&adjust, 0, sizeof(adjust));
    table_class::default_adjustments(&adjust);
    adjust.settings.intent = 1;
    adjust.settings.colorspace = 5;
    adjust.settings.ref_light = 50;
    static const struct {
        int16_t correction;
        const char *way;
    } ways[] = {{1, "colour model fitted to the patches"}, {2, "patch method"}};
    // Both passes load the same data into the same table object and differ only in the correction;
    // end_page at the bottom closes one pass before the next set_table.
    for (const auto &w : ways) {
        if (r != 0)
            break;
        adjust.correction = w.correction;
        // The name of the way applies only to a table of patches. For any other kind both passes
        // report the paper's grid.
        const bool patches = match->kind == QF_TABLE_PATCHES;
        stopwatch_class watch;
        // The time covers loading the table, setting the adjustments and setting the curves
        // together, so work put off from one of these calls to a later one is still counted.
        watch.start();
        r = table->set_table(match, 0);
        if (r == 0) {
            table->set_color_adjustments(&adjust);
            r = table->set_curves(curves);
        }
        int64_t ms = watch.stop();
        if (r != 0)
            break;
        std::printf("  way: %s (%d patches)\n", patches ? w.way : "the paper's grid",
                    (int)match->patch_count);
        static const struct {
            const char *name;
            uint8_t rgb[3];
        } landmarks[] = {
            {"white", {255, 255, 255}}, {"red", {255, 0, 0}},    {"green", {0, 255, 0}},
            {"blue", {0, 0, 255}},      {"cyan", {0, 255, 255}}, {"magenta", {255, 0, 255}},
            {"yellow", {255, 255, 0}},  {"grey", {128, 128, 128}}, {"black", {0, 0, 0}},
        };
        const int channels = table->get_numchannels();
        for (const auto &l : landmarks) {
            // The colour goes into bytes 1 to 3 and byte 0 stays 0; the output has room for the
            // largest number of inks, of which only the table's own channels are printed.
            const uint8_t in[4] = {0, l.rgb[0], l.rgb[1], l.rgb[2]};
            uint16_t out[QF_MAX_INK_CHANNELS] = {0};
            table->convert(in, out);
            std::printf("  %-8s R%3d G%3d B%3d ->", l.name, l.rgb[0], l.rgb[1], l.rgb[2]);
            // Ink amounts are shown as percentages of 32767. Adding 16383, about half the divisor,
            // rounds to the nearest: 16383 gives (1638300 + 16383) / 32767 = 50, where plain
            // division would give 49.
            for (int c = 0; c < channels; c++)
                std::printf(" %s %3d%%", ink_channels::code(curves->channel[c].color),
                            (int)((out[c] * 100 + 16383) / 32767));
            std::printf("\n");
        }
        std::printf("  ready=%d time=%lld ms\n", table->get_color_table()->lab_preview_valid,
                    (long long)ms);
        table->end_page();
    }
    if (r != 0)
        std::printf("  could not generate the table: %d\n", r);
    // The table goes first, since it was handed match and curves, which came from qf.
    delete table;
    qf->close_colormatch();
    qf->close();
    delete qf;
}

// Runs the parts of the demo one after another on the globals g_os and g_support, which must exist
// before the helpers above are called. Only the printed pages decide the exit code: 0 needs all
// the streams, the TIFF and the colour-matched page, while trouble with the settings file, the
// description or the colour table is just reported.
int main()
{
    g_os = new os_class(QF_LOG_COMPOSER);
    g_support = new support();
    if (g_os->init() != 0) {
        std::fputs("could not initialize os class\n", stderr);
        return 1;
    }
    g_os->set_use_language(1);
    g_os->set_log_enabled(1);
    g_os->set_error_enabled(1);

    char dir[QF_PATH_MAX];
    char logpath[QF_PATH_MAX];
    g_os->get_share_dir(dir);
    g_os->get_logfile_path(logpath);
    std::printf("system layer started\n  share directory: %s\n  language: %s\n  log file: %s\n",
                dir, g_os->get_language(), logpath);

    // Only this run's lines of the log are shown at the end.
    long log_start = 0;
    // The end of the log is noted before main writes its first entry. A log that does not exist
    // yet leaves the offset at 0.
    FILE *before = std::fopen(logpath, "r");
    if (before) {
        std::fseek(before, 0, SEEK_END);
        log_start = std::ftell(before);
        std::fclose(before);
    }
    // An offset taken before the file is cut would no longer fit it, so the listing then starts at
    // the top and can include older lines.
    if (log_start > os_class::log_keep_bytes)
        log_start = 0; // the first line of this run cuts the file

    g_os->printlog("demo::main: started, %d cpu, accurate screens %d", g_os->get_cpu_count(),
                   g_os->get_accurate_screens());
    g_os->printerror("demo::main: this is how an error entry looks");

    // A settings file written in text form and in the bit-inverted packed form, read back.
    char text_path[QF_PATH_MAX], packed_path[QF_PATH_MAX];
    g_os->get_temp_dir(text_path);
    g_os->get_temp_dir(packed_path);
    os_class::append_path(text_path, "demo_settings.ini");
    os_class::append_path(packed_path, "demo_settings.bin");
    ini_class ini;
    ini.set_name("demo::main");
    ini.new_file();
    ini.add_section("Demo_Settings");
    ini.add_item("Name");
    // The text holds a comma and double quotes, so the name printed after reading back shows
    // whether they survive in each of the two forms.
    ini.add_string("Photo printer, \"glossy\"");
    ini.add_item("Levels");
    ini.add_number(0);
    ini.add_number(85);
    ini.add_number(170);
    ini.add_number(255);
    ini.add_item("Password");
    ini.add_cryptstring("secret");
    // Both forms are written from the same content in memory, so close has to wait until after the
    // second one.
    int wr = ini.write(text_path);
    int wb = ini.get_file()->write_binary(packed_path);
    ini.close();
    std::printf("\nsettings file written: text %d, packed %d\n", wr, wb);
    const char *paths[2] = {text_path, packed_path};
    for (const char *path : paths) {
        // A new object for each file keeps values read from the first form from showing up in the
        // results of the second.
        ini_class back;
        back.set_name("demo::main");
        int r = back.open(path);
        std::printf("  %s: open %d", path, r);
        if (r == 0 && back.select_section("Demo_Settings") == 0) {
            std::printf(", Name=%s, Levels=", back.getitemstring("Name"));
            int32_t v;
            // Selecting the item comes first, as the two number calls name no item themselves.
            // They return 0 as long as they deliver a value, so the loop prints the four levels
            // and stops.
            back.select_item("Levels");
            for (int ok = back.first_number(&v); ok == 0; ok = back.next_number(&v))
                std::printf("%d ", (int)v);
            // Only the outcome of the comparison is printed, not the password; a null pointer
            // counts as not restored.
            const char *pw = back.getitemstring("Password");
            std::printf("(password restored: %s)", pw && std::strcmp(pw, "secret") == 0 ? "yes" : "no");
        }
        std::printf("\n");
        back.close();
    }
    std::printf("  text form on disk:\n");
    FILE *tf = std::fopen(text_path, "r");
    if (tf) {
        char line[512];
        while (std::fgets(line, sizeof(line), tf))
            std::printf("  > %s", line);
        std::fclose(tf);
    }

    // The bundled Epson description, found, opened and scanned.
    std::printf("\nprinter description:\n");
    qffile_class *qf = new qffile_class();
    printer_description *desc =
        static_cast<printer_description *>(malloc_ff(sizeof(printer_description)));
    // sd takes over an earlier failure, be it -4 for no memory or the code of the opening, so the
    // message below shows the first error.
    int od = desc ? qf->open_description_file("Epson_PhotoStudio_6C", 0) : -4;
    int sd = od == 0 ? qf->scan_description(desc) : od;
    if (sd == 0) {
        static char summary[16384];
        description_summary(qf, desc, summary, sizeof(summary));
        std::fputs(summary, stdout);
    } else {
        std::printf("  could not read the description: %d\n", sd);
    }
    // Only the description is closed here; the object itself is used again for the job below.
    qf->close_description_file();

    // One job on the same printer: A4, the glossy photo paper, the photo mode, RGB data.
    std::printf("\ncompleted page of a job on it:\n");
    docinfo doc;
    pageinfo page;
    // Zeroing gives each field not set below a defined value before the completing calls read the
    // records.
    std::memset(&doc, 0, sizeof(doc));
    std::memset(&page, 0, sizeof(page));
    page.size_number = 1;
    page.paper_id = 1;
    page.quality_id = 2;
    page.color_mode = 2;
    int pj = qf->open_description_file("Epson_PhotoStudio_6C", 0);
    if (pj == 0)
        pj = qf->complete_docinfo(&doc);
    if (pj == 0)
        pj = qf->complete_pageinfo(&page);
    // Missing colour data does not count as an error of the page: pj stays 0 and the summary is
    // still made, with channels left null.
    channelset *channels = nullptr;
    if (pj == 0 && qf->open_page_colormatch() == 0)
        qf->get_dither_info(&channels);
    if (pj == 0) {
        static char text[8192];
        // The summary is made while qf is still open, because the completed page is fetched from
        // it.
        page_summary(qf->get_pageinfo(), channels, text, sizeof(text));
        std::fputs(text, stdout);
    } else {
        std::printf("  could not complete the page: %d\n", pj);
    }
    qf->close_colormatch();
    qf->close();
    delete qf;
    std::free(desc);

    void *a = g_support->memalloc(1000, "demo::main(page buffer)");
    void *b = g_support->memalloc(250, "demo::main(line buffer)");
    // The first report is taken while both blocks, 1250 bytes as requested, are in use, the second
    // after both have been given back.
    g_support->print_memory_usage(1);
    g_support->memfree(b);
    g_support->memfree(a);
    g_support->print_memory_usage(0);

    std::printf("\nlog lines of this run:\n");
    // The log is listed here, before the pages are printed, so entries written during the printing
    // below do not appear in it.
    FILE *f = std::fopen(logpath, "r");
    if (f) {
        std::fseek(f, log_start, SEEK_SET);
        char line[512];
        // fgets delivers at most 511 characters at a time, so a longer entry comes in several
        // pieces, each with the prefix.
        while (std::fgets(line, sizeof(line), f))
            std::printf("  | %s", line);
        std::fclose(f);
    }
    // The same page in the command streams of the printer families.
    static const struct {
        const char *driver;
        int32_t size, quality;
    } streams[] = {
        {"HP_InkDesk_D500", 1, 0},   {"Canon_PixelJet_P9", 1, 0},
        {"Canon_PhotoCard_1", 1, 0}, {"Canon_PosterJet_L2", 4, 0},
        {"Epson_PhotoStudio_6C", 1, 0},
        {"Quill_ColorLaser_CL600", 1, 0}, {"Quill_PageStudio_PS800", 1, 0},
    };
    char printed[QF_PATH_MAX];
    int failed = 0;
    // A printer that fails does not stop the others; it is reported and remembered in failed for
    // the exit code.
    for (const auto &s : streams) {
        char name[64];
        std::snprintf(name, sizeof(name), "%s.prn", s.driver);
        int r = print_photo(s.driver, s.size, s.quality, name, printed, sizeof(printed));
        if (r == 0) {
            std::printf("printed stream: %s\n", printed);
        } else {
            std::printf("could not print to %s: %d\n", s.driver, r);
            failed = 1;
        }
    }
    int pr = print_photo("Image_TIFF", 1, 0, "demo_page.tif", printed, sizeof(printed));
    if (pr == 0)
        std::printf("printed page: %s\n", printed);
    else
        std::printf("could not print the photo: %d\n", pr);
    // Colour matching from measured patches: the table generated for the page, then used.
    show_colour_table();
    // Paper 3 with correction 1 sends this page through colour matching, unlike the print_photo
    // calls above, which pass 0 for both.
    int cm = print_photo_on("HP_InkDesk_D500", 1, 0, 3, 1, "demo_matched.prn", printed,
                            sizeof(printed));
    if (cm == 0)
        std::printf("printed colour-matched page (HP film, measured patches): %s\n", printed);
    else
        std::printf("could not print the colour-matched page: %d\n", cm);
    if (cm != 0)
        failed = 1;
    // g_os was created first and is deleted last, after everything that used it.
    delete g_support;
    delete g_os;
    return pr == 0 && !failed ? 0 : 1;
}
