// Demo of the driver core's foundation: starts the system layer from the bundled
// configuration, logs in the driver's format and shows the allocator's report.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "driverdata/description_summary.h"
#include "driverdata/page_summary.h"
#include "driverdata/qffile_class.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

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
    FILE *before = std::fopen(logpath, "r");
    if (before) {
        std::fseek(before, 0, SEEK_END);
        log_start = std::ftell(before);
        std::fclose(before);
    }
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
    ini.add_string("Photo printer, \"glossy\"");
    ini.add_item("Levels");
    ini.add_number(0);
    ini.add_number(85);
    ini.add_number(170);
    ini.add_number(255);
    ini.add_item("Password");
    ini.add_cryptstring("secret");
    int wr = ini.write(text_path);
    int wb = ini.get_file()->write_binary(packed_path);
    ini.close();
    std::printf("\nsettings file written: text %d, packed %d\n", wr, wb);
    const char *paths[2] = {text_path, packed_path};
    for (const char *path : paths) {
        ini_class back;
        back.set_name("demo::main");
        int r = back.open(path);
        std::printf("  %s: open %d", path, r);
        if (r == 0 && back.select_section("Demo_Settings") == 0) {
            std::printf(", Name=%s, Levels=", back.getitemstring("Name"));
            int32_t v;
            back.select_item("Levels");
            for (int ok = back.first_number(&v); ok == 0; ok = back.next_number(&v))
                std::printf("%d ", (int)v);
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
    int od = desc ? qf->open_description_file("Epson_PhotoStudio_6C", 0) : -4;
    int sd = od == 0 ? qf->scan_description(desc) : od;
    if (sd == 0) {
        static char summary[16384];
        description_summary(qf, desc, summary, sizeof(summary));
        std::fputs(summary, stdout);
    } else {
        std::printf("  could not read the description: %d\n", sd);
    }
    qf->close_description_file();

    // One job on the same printer: A4, the glossy photo paper, the photo mode, RGB data.
    std::printf("\ncompleted page of a job on it:\n");
    docinfo doc;
    pageinfo page;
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
    channelset *channels = nullptr;
    if (pj == 0 && qf->open_page_colormatch() == 0)
        qf->get_dither_info(&channels);
    if (pj == 0) {
        static char text[8192];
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
    g_support->print_memory_usage(1);
    g_support->memfree(b);
    g_support->memfree(a);
    g_support->print_memory_usage(0);

    std::printf("\nlog lines of this run:\n");
    FILE *f = std::fopen(logpath, "r");
    if (f) {
        std::fseek(f, log_start, SEEK_SET);
        char line[512];
        while (std::fgets(line, sizeof(line), f))
            std::printf("  | %s", line);
        std::fclose(f);
    }
    delete g_support;
    delete g_os;
    return 0;
}
