// Ink statistics of the job engine: per printer and per user, a settings file with the page
// count and running ink totals ("Average") and the amounts of the last page ("Last").
#include "job/qffilter_class.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "settings/ini_class.h"
#include "support/support.h"

// Mode of the statistics files: shared with the print group, never writable by everybody.
static const int ink_file_mode = 0664;

// Ink names by colour id; ids 11 and 12 shift when the printer has an id-13 ink.
static const char *const ink_names[18] = {
    "Ink_R", "Ink_G", "Ink_B", "Ink_O", "Ink_K", "Ink_C", "Ink_M", "Ink_Y", "Ink_C2",
    "Ink_M2", "Ink_Y2", "Ink_K3", "Ink_K4", "Ink_K4", "Ink_OR", nullptr, "Ink_O", "Ink_B"};
// Black-type names by black type 0 to 7.
static const char *const black_names[8] = {nullptr,  "Ink_KR", "Ink_KP", "Ink_KM",
                                           "Ink_KG", nullptr,  nullptr,  nullptr};

// The ink name of a colour id ("" for none); has13: some channel of the printer has id 13.
static const char *ink_name(int id, bool has13)
{
    if (has13 && id == 11)
        return "Ink_K2";
    if (has13 && id == 12)
        return "Ink_K3";
    if (id < 0 || id >= 18 || !ink_names[id])
        return "";
    return ink_names[id];
}

// "<prefix><name>" into an 80-character buffer.
static void item_name(char *buf, const char *prefix, const char *name)
{
    std::snprintf(buf, 80, "%s%s", prefix, name ? name : "");
}

// The first parameter of an item of the current section as a 64-bit number.
static bool read_value(ini_class *ini, const char *name, int64_t *value)
{
    if (ini->select_item(name) != 0)
        return false;
    const char *v = ini->first_param();
    if (!v)
        return false;
    errno = 0;
    char *end = nullptr;
    long long n = std::strtoll(v, &end, 10);
    if (end == v || errno == ERANGE)
        return false;
    *value = n;
    return true;
}

// Sets an item of the current section to a number, adding it at the end when missing.
static int set_value(ini_class *ini, const char *name, int64_t value)
{
    if (ini->select_item(name) == 0 && ini->first_param())
        return ini->set_number(value);
    if (ini->select_item(name) == 0)
        return ini->add_number(value);
    if (ini->first_item())
        while (ini->next_item()) {
        }
    if (ini->add_item(name) != 0)
        return QF_NO_MEMORY;
    return ini->add_number(value);
}

// Makes a new section the last one of the file.
static int append_section(ini_class *ini, const char *name)
{
    if (ini->first_section())
        while (ini->next_section()) {
        }
    return ini->add_section(name);
}

int qffilter_class::ink_file_path(int flag, char *buf)
{
    buf[0] = '\0';
    if (g_os->check_name_component(printer_.c_str(), "qffilter::update_ink") != 0)
        return QF_NOT_OPENED;
    if (flag && g_os->check_name_component(user_.c_str(), "qffilter::update_ink") != 0)
        return QF_NOT_OPENED;
    g_os->get_var_dir(buf);
    os_class::append_path(buf, "quillforge");
    os_class::append_path(buf, flag ? user_.c_str() : "ink");
    std::string file = printer_ + ".ink";
    os_class::append_path(buf, file.c_str());
    return QF_OK;
}

int qffilter_class::update_ink(int flag, const ink_page_usage *usage)
{
    g_os->printlog("qfprint::update_ink: black_type=%d rgb_mode=%d", usage->black_type,
                   usage->rgb_mode);
    if (queue_.empty())
        return QF_OK;
    char path[QF_PATH_MAX];
    if (ink_file_path(flag, path) != 0)
        return QF_NOT_FOUND;

    // Read, update and rename form one unit under a lock beside the file, so two jobs of
    // one printer or user never lose each other's pages.
    std::string lock_path = std::string(path) + ".lock";
    int lock = open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, ink_file_mode);
    if (lock >= 0) {
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    int result = write_ink_file(path, usage);
    if (lock >= 0)
        close(lock);
    return result;
}

int qffilter_class::write_ink_file(const char *path, const ink_page_usage *usage)
{
    int n = usage->channels;
    if (n < 0)
        n = 0;
    if (n > QF_MAX_INK_CHANNELS)
        n = QF_MAX_INK_CHANNELS;
    bool has13 = false;
    for (int i = 0; i < n; i++)
        has13 = has13 || usage->ids[i] == 13;

    // Page area in 1/1000 square inch and the amounts of the page; 64 bits, since a large
    // format page overflows 32.
    uint64_t area = (uint64_t)(usage->page_width * usage->page_height / 1000);
    uint64_t amount[QF_MAX_INK_CHANNELS] = {};
    uint64_t black = 0;
    for (int i = 0; i < n; i++) {
        amount[i] = (uint64_t)usage->amount[i] * area / 1000;
        if (usage->ids[i] == 4)
            black = amount[i];
    }
    bool used[8] = {};
    uint64_t black_amount[8] = {};
    int t = usage->black_type;
    if (t >= 1 && t <= 7) {
        used[t] = true;
        black_amount[t] = black;
        if (t == 2)
            used[1] = true;
        if (t == 3)
            used[4] = true;
        if (t == 4)
            used[3] = true;
    }

    ini_class ini;
    ini.set_name("qffilter::update_ink");
    bool opened = ini.open(path) == 0;
    bool has_info = opened && ini.select_section("Quillforge_Ink_Info") == 0;
    bool has_average = opened && ini.select_section("Average") == 0;
    if (opened && !has_info && !has_average) {
        g_os->printlog("ink info file incorrect");
        return QF_NOT_FOUND;
    }
    int64_t pages = 0;
    bool has_pages = false;
    int64_t totals[QF_MAX_INK_CHANNELS] = {};
    int64_t black_totals[8] = {};
    char name[80];
    if (has_average) {
        ini.select_section("Average");
        has_pages = read_value(&ini, "Pages", &pages);
        if (!has_pages)
            pages = 0;
        for (int i = 0; i < n; i++) {
            item_name(name, "Total", ink_name(usage->ids[i], has13));
            read_value(&ini, name, &totals[i]);
        }
        for (int b = 0; b < 8; b++) {
            if (!black_names[b])
                continue;
            item_name(name, "Total", black_names[b]);
            if (read_value(&ini, name, &black_totals[b]))
                used[b] = true;
        }
    }
    if (!colour_ || colour_->no_print == 0) {
        pages++;
        for (int i = 0; i < n; i++)
            totals[i] += (int64_t)amount[i];
        for (int b = 0; b < 8; b++)
            black_totals[b] += (int64_t)black_amount[b];
    }

    if (!(has_average && has_pages)) {
        ini.close();
        if (ini.new_file() != 0 || ini.add_section("Quillforge_Ink_Info") != 0 ||
            ini.add_section("Average") != 0)
            return QF_NO_MEMORY;
    }
    ini.select_section("Average");
    set_value(&ini, "Pages", pages);
    for (int i = 0; i < n; i++) {
        item_name(name, "Total", ink_name(usage->ids[i], has13));
        set_value(&ini, name, totals[i]);
    }
    for (int b = 0; b < 8; b++) {
        if (!black_names[b] || !used[b])
            continue;
        item_name(name, "Total", black_names[b]);
        set_value(&ini, name, black_totals[b]);
    }

    if (ini.select_section("Last") == 0)
        ini.delete_section();
    if (append_section(&ini, "Last") != 0)
        return QF_NO_MEMORY;
    set_value(&ini, "Pixels", (int64_t)usage->pixels);
    set_value(&ini, "PrintsizeInch2", (int64_t)area);
    set_value(&ini, "PagesizeInch2", (int64_t)area);
    for (int i = 0; i < n; i++) {
        item_name(name, "Last", ink_name(usage->ids[i], has13));
        set_value(&ini, name, (int64_t)amount[i]);
    }
    for (int b = 0; b < 8; b++) {
        if (!black_names[b] || !used[b])
            continue;
        item_name(name, "Last", black_names[b]);
        set_value(&ini, name, (int64_t)black_amount[b]);
    }
    // Best effort: a statistics file that cannot be written does not stop the job.
    if (ini.write(path) == 0)
        g_os->set_file_mode(path, ink_file_mode);
    ini.close();
    return QF_OK;
}
