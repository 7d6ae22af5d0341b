// Job options: the option store built from the PPD defaults, the job file's option comments
// and the option strings, looked up by precedence and turned into the job's records.
#include "job/qffilter_class.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "driverdata/qffile_class.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"

// Sections of the option store, in the order of their precedence (the last one wins).
static const char *const option_sections[] = {"PPD", "PS", "CMD"};

// Only the first strlen(prefix) characters are compared, so whatever follows the prefix on the
// line plays no part.
static bool starts_with_nocase(const char *text, const char *prefix)
{
    return support::strnicmp(text, prefix, (int)std::strlen(prefix)) == 0;
}

// Reads a decimal number (optional sign, at least one digit) without overflow; the rest of
// the text is not looked at. false when there is no number or it leaves 32 bits.
static bool read_int(const char *text, int32_t *value, const char **end = nullptr)
{
    // A null text counts as "no number", so callers can pass the result of get_option straight in
    // and treat a missing option like an unreadable one.
    if (!text)
        return false;
    // strtoll sets errno on overflow but does not clear it on success; a stale ERANGE from an
    // earlier call would make a good number look too large.
    errno = 0;
    char *stop = nullptr;
    long long v = std::strtoll(text, &stop, 10);
    // On failure neither *value nor *end is written, so the caller keeps what it had. Trailing
    // text is no failure: "600x720" gives 600 and leaves stop on the 'x', which is how sizes and
    // resolutions are read piece by piece.
    if (stop == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    *value = (int32_t)v;
    if (end)
        *end = stop;
    return true;
}

// The words of an option value that switch it off ("Collate=False", as the print system
// writes it); any other word switches it on.
static const char *const false_words[] = {"false", "no", "off"};

// The whole word must match, in any letter case: "FALSE" and "Off" switch off, while "0" is not in
// the list and has to be handled as a number by the caller.
static bool is_false_word(const char *text)
{
    for (const char *w : false_words)
        if (strcasecmp(text, w) == 0)
            return true;
    return false;
}

// A page length as options give it: positive and at most 10^7 (1/1000 inch).
static bool length_usable(int64_t v)
{
    // Takes 64 bits so that a length computed from option text can be checked before it is
    // narrowed to int32_t.
    return v > 0 && v <= qffilter_class::max_page_length;
}

// Adds "CustomPageSize" for a size in points (x 1000 / 72 + round, truncated) when both
// lengths are usable page lengths; logs the size with the format.
static void add_custom_size(ini_class *store, double w, double h, double round,
                            const char *format)
{
    // Points become 1/1000 inch: 612 x 792 gives 8500 x 11000. The round argument decides the
    // fraction: 595 points are 8263.89, stored as 8263 with 0.0 and as 8264 with 0.5.
    double wi = w * 1000.0 / 72.0 + round, hi = h * 1000.0 / 72.0 + round;
    // Also false for NaN: no comparison holds.
    if (!(wi >= 1 && hi >= 1 && wi < qffilter_class::max_page_length + 1.0 &&
          hi < qffilter_class::max_page_length + 1.0))
        return;
    // The conversion must stay behind the range check, because turning a double that does not fit
    // into int32_t is undefined behaviour.
    int32_t wv = (int32_t)wi, hv = (int32_t)hi;
    g_os->printlog(format, wv, hv);
    // The form "8500x11000", without a unit, is what option_pagesize reads back from the
    // "CustomPageSize" item: number, 'x', number, already in 1/1000 inch.
    std::string value = std::to_string(wv) + "x" + std::to_string(hv);
    store->add_item("CustomPageSize");
    store->add_string(value.c_str());
}

// Returns false only when the end of the file comes before any character; an empty line returns
// true with an empty buf, and a last line without a line end is still delivered. The caller's buf
// must hold option_line_max bytes. Since '\r' and '\n' each end a line, a "\r\n" file yields an
// extra empty line after each real one.
bool qffilter_class::read_line(FILE *f, char *buf)
{
    int n = 0;
    int c = EOF;
    bool any = false;
    for (;;) {
        c = getc_unlocked(f);
        if (c == EOF)
            break;
        // Set before the test for a line end, so that a blank line in the middle of the file is
        // not mistaken for its end.
        any = true;
        if (c == '\n' || c == '\r')
            break;
        // One byte stays free for the terminator written after the loop.
        if (n < option_line_max - 1)
            buf[n++] = (char)c;
        // The rest of an over-long line is dropped, never read as a line of its own.
    }
    buf[n] = '\0';
    return any;
}

// Gives the section a fresh, empty start, so that items from an earlier job or an earlier run do
// not mix with the new ones.
int qffilter_class::rebuild_section(ini_class *store, const char *name)
{
    if (store->select_section(name) == 0)
        store->delete_section();
    // The new section goes after the last one, so the sections keep their order of reading.
    if (store->first_section())
        while (store->next_section()) {
        }
    return store->add_section(name) == 0 ? QF_OK : QF_NO_MEMORY;
}

// Splits one line into an item name and its value and adds both to the store's current section.
// "PageSize: A4" gives PageSize and A4; "morvGamma (180)" gives morvGamma and 180, the bracket
// being skipped as a separator and ending the value again.
int qffilter_class::parse_option(const char *line, ini_class *store)
{
    const char *p = line;
    while (*p && !std::strchr("(:= \t", *p))
        p++;
    // A line without a separator, or one that starts with a separator and so has no name, adds
    // nothing. The file parsers ignore this result and go on with the next line.
    if (!*p || p == line) {
        g_os->printerror("qffilter_class::parse_option: no value given");
        return QF_FAILED;
    }
    std::string name(line, (size_t)(p - line));
    while (*p && std::strchr("(:= \t", *p))
        p++;
    const char *v = p;
    // The value also ends at '/', which cuts off a translation text: "Letter/US Letter" gives
    // Letter. When nothing follows the separators, an empty value is stored, which get_option
    // tells apart from a missing option.
    while (*p && !std::strchr("\n\r \t)/", *p))
        p++;
    std::string value(v, (size_t)(p - v));
    if (store->add_item(name.c_str()) != 0 || store->add_string(value.c_str()) != 0)
        return QF_NO_MEMORY;
    return QF_OK;
}

// The custom size's own PaperDimension line: the keyword "Custom" itself, not a user page
// size whose keyword begins with it ("Custom1000").
static bool is_custom_dimension(const char *line)
{
    static const char key[] = "*PaperDimension Custom";
    if (!starts_with_nocase(line, key))
        return false;
    // The prefix has matched, so this index is at most the terminator of the line; a line that
    // ends right after "Custom" yields '\0' and is turned down.
    char next = line[sizeof(key) - 1];
    return next == '/' || next == ':' || next == ' ' || next == '\t';
}

// Fills the "PPD" section, the lowest in precedence, with the printer's defaults. The section is
// rebuilt before the file is opened, so a file that cannot be opened leaves an empty section and
// not the defaults of a previous printer.
int qffilter_class::parse_ppd_file(ini_class *store)
{
    if (rebuild_section(store, "PPD") != 0)
        return QF_NO_MEMORY;
    FILE *f = std::fopen(ppdfile_.c_str(), "r");
    if (!f) {
        g_os->printlog_nolf("qffilter::parse_ppd_file: could not open ");
        g_os->printlog_text(ppdfile_.c_str());
        return QF_NOT_OPENED;
    }
    char buf[option_line_max];
    while (read_line(f, buf)) {
        const char *line = buf;
        while (*line == ' ' || *line == '\t')
            line++;
        // Skipping the eight characters of "*Default" leaves the bare option name:
        // "*DefaultPageSize: A4" is stored as PageSize with the value A4, the same name a job
        // option uses, so that the later sections can override it.
        if (starts_with_nocase(line, "*Default")) {
            parse_option(line + 8, store);
        } else if (starts_with_nocase(line, "*morvPrinterDriver")) {
            // Only the star is dropped here. The item keeps its "morv" prefix, and choose_driver
            // finds it under "PrinterDriver" because get_option also tries each name with that
            // prefix.
            parse_option(line + 1, store);
        } else if (is_custom_dimension(line)) {
            // The two numbers stand inside the quoted value, so reading starts behind the quote;
            // without a quote or with fewer than two numbers the line is ignored. The result is
            // truncated, not rounded.
            const char *q = std::strchr(line, '"');
            double w = 0, h = 0;
            if (q && std::sscanf(q + 1, "%lf %lf", &w, &h) == 2)
                add_custom_size(store, w, h, 0.0, "qffilter::parse_ppd_file: custom size %dx%d");
        }
    }
    std::fclose(f);
    return QF_OK;
}

// Reads the value behind "%%TintwellSetting: *<key> "; false when it is no number.
static bool tintwell_value(const char *line, const char *key, int32_t *value)
{
    // The keys are passed with their trailing blank, so "Copies 3" matches "Copies " and the
    // number starts exactly at line + n.
    size_t n = std::strlen(key);
    if (std::strncmp(line, key, n) != 0)
        return false;
    return read_int(line + n, value);
}

// Fills the "PS" section from the comments in the job file's head and sets a few members directly.
// Unlike the PPD, a job file that cannot be opened is no error: the section just stays empty and
// QF_OK is returned.
int qffilter_class::parse_data(ini_class *store)
{
    if (rebuild_section(store, "PS") != 0)
        return QF_NO_MEMORY;
    FILE *f = std::fopen(psfile_.c_str(), "r");
    if (!f)
        return QF_OK;
    // PDF files carry no such comments (below), and neither do TIFF images: binary data that
    // is not read line by line
    unsigned char magic[4] = {0, 0, 0, 0};
    // The two marks are the byte orders of a TIFF header. They contain a zero byte, hence memcmp
    // and not a string comparison, and a file shorter than four bytes skips the test.
    const size_t magic_bytes = std::fread(magic, 1, sizeof magic, f);
    if (magic_bytes == sizeof magic &&
        (std::memcmp(magic, "II*\0", 4) == 0 || std::memcmp(magic, "MM\0*", 4) == 0)) {
        std::fclose(f);
        return QF_OK;
    }
    // The four bytes of the test belong to the first line; without going back, the "%PDF-" check
    // below would miss its start.
    std::rewind(f);
    char buf[option_line_max];
    bool first = true;
    static const char tintwell[] = "%%TintwellSetting: *";
    while (read_line(f, buf)) {
        const char *line = buf;
        // Tested on the first line only; the same text further down does not end the scan.
        if (first && std::strncmp(line, "%PDF-", 5) == 0)
            break;
        first = false;
        // Options are looked for only up to the end of the setup part, so page contents behind it
        // can neither set an option nor cost time.
        if (starts_with_nocase(line, "%%EndSetup"))
            break;
        int32_t n = 0;
        if (starts_with_nocase(line, "%%Creator: Adobe Acrobat")) {
            acrobat_ = 1;
        } else if (starts_with_nocase(line, "@neg")) {
            negative_ = 1;
            g_os->printlog("filter::parse_data: Corel negative printjob\n");
        } else if (starts_with_nocase(line, "true Adobe_AGM_Core/set_negative gx")) {
            negative_ = 1;
            g_os->printlog("filter::parse_data: Adobe negative printjob\n");
        } else if (starts_with_nocase(line, "<</quillforge")) {
            // Here the whole prefix is cut off, while the "morv" branch below keeps its prefix and
            // drops just "<</". Both stay reachable, since get_option looks for a name with and
            // without "morv".
            parse_option(line + 13, store);
        } else if (starts_with_nocase(line, "<</morv")) {
            parse_option(line + 3, store);
        } else if (std::strncmp(line, tintwell, sizeof(tintwell) - 1) == 0) {
            const char *s = line + sizeof(tintwell) - 1;
            // The number goes into the member and into the store. option_values reads "copies" and
            // "collate" again from the store, where a word in the "CMD" section overrides this
            // one; the member alone holds the value until then. The orientation below has no store
            // item, just its member.
            if (tintwell_value(s, "Copies ", &n)) {
                copies_ = n;
                store->add_item("copies");
                store->add_number(n);
                g_os->printlog("filter::parse_data: setting Copies to %d\n", n);
            } else if (tintwell_value(s, "Collate ", &n)) {
                collate_ = n;
                store->add_item("collate");
                store->add_number(n);
                g_os->printlog("filter::parse_data: setting Collate to %d\n", n);
            } else if (tintwell_value(s, "Orientation ", &n)) {
                orientation_ = n;
                g_os->printlog("filter::parse_data: setting dmOrientation to %d\n", n);
            }
        } else if (starts_with_nocase(line, "%%BeginFeature: *CustomPageSize")) {
            g_os->printlog("*CustomPageSize found");
            bool got = false;
            // Lines of eight characters or fewer, blank ones included, are passed over until a
            // longer one comes, which is taken as the line with the numbers. The loop reuses buf,
            // so the comment line itself is gone afterwards.
            while ((got = read_line(f, buf)) && std::strlen(buf) <= 8) {
            }
            if (!got)
                break;
            g_os->printlog_nolf("line '");
            g_os->printlog_text(buf);
            double w = 0, h = 0, a = 0, b = 0;
            int o = 0;
            // All five numbers must be there for the line to count, although only the first two,
            // width and height in points, are used. With 0.5 the size is rounded to the nearest
            // 1/1000 inch.
            if (std::sscanf(buf, "%lf %lf %lf %lf %d", &w, &h, &a, &b, &o) == 5)
                add_custom_size(store, w, h, 0.5, "qffilter::parse_ps_file: custom size %dx%d");
        }
    }
    std::fclose(f);
    return QF_OK;
}

// Fills the "CMD" section, the highest in precedence, from the option strings. additional_options_
// is read after options_, so its words replace those of the same name.
int qffilter_class::split_job_options(ini_class *store)
{
    if (rebuild_section(store, "CMD") != 0)
        return QF_NO_MEMORY;
    // The blank keeps the last word of the first string from running into the first word of the
    // second.
    std::string all = options_ + " " + additional_options_;
    size_t i = 0;
    while (i < all.size()) {
        while (i < all.size() && std::isspace((unsigned char)all[i]))
            i++;
        size_t start = i;
        while (i < all.size() && !std::isspace((unsigned char)all[i]))
            i++;
        if (i == start)
            break;
        std::string word = all.substr(start, i - start);
        // Only the first '=' separates, so "a=b=c" gives the name a and the value "b=c". A word
        // without '=' is stored with an empty value, which still counts as present: that is how a
        // plain "nocollate" or "collate" takes effect.
        size_t eq = word.find('=');
        std::string name = eq == std::string::npos ? word : word.substr(0, eq);
        std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
        // The length of at least two guarantees that a character is left after the erase, so
        // back() is valid. 'A4' in quotes becomes A4, and a pair of quotes with nothing between
        // becomes an empty value.
        if (value.size() >= 2 && (value.front() == '\'' || value.front() == '"')) {
            value.erase(0, 1);
            if (value.back() == '\'' || value.back() == '"')
                value.pop_back();
        } else if (value.size() >= 2 && (value.back() == '\'' || value.back() == '"')) {
            value.pop_back();
        }
        // A word such as "=5" has no name to store it under and is passed over without ending the
        // job.
        if (name.empty())
            continue;
        // A later word replaces an earlier one of the same name.
        store->select_section("CMD");
        // Deleting the earlier item keeps one item per name, so it does not matter which of
        // several select_item would find.
        if (store->select_item(name.c_str()) == 0)
            store->delete_item();
        while (store->next_item()) {
        }
        if (store->add_item(name.c_str()) != 0 || store->add_string(value.c_str()) != 0)
            return QF_NO_MEMORY;
    }
    return QF_OK;
}

// Each hit overwrites the one before, so the last section wins, and within a section the last
// name: name, "morv" + name, name2, "morv" + name2. With PageSize=A4 in "PPD" and PageSize=A3 in
// "CMD" the result is A3. Returns nullptr only when no section has the option or an argument is
// null. The search moves the store's current section and item, so a caller must select again
// before adding to the store.
const char *qffilter_class::get_option(const char *name, ini_class *store, const char *name2)
{
    if (!store || !name)
        return nullptr;
    const char *result = nullptr;
    std::string names[4] = {name, std::string("morv") + name, name2 ? name2 : "",
                            name2 ? std::string("morv") + name2 : ""};
    for (const char *section : option_sections) {
        if (store->select_section(section) != 0)
            continue;
        for (const std::string &n : names) {
            if (n.empty())
                continue;
            if (store->select_item(n.c_str()) == 0) {
                const char *v = store->first_param();
                // An item without a parameter gives an empty string, not nullptr, so callers can
                // tell "given without a value" from "not given".
                result = v ? v : "";
            }
        }
    }
    return result;
}

// The default stands in for a missing option and also for a value that does not start with a
// number or leaves 32 bits; neither is logged. Ranges are not checked here, see
// check_option_ranges.
int32_t qffilter_class::get_option_int(const char *name, ini_class *store, int32_t def,
                                       const char *name2)
{
    int32_t v = 0;
    return read_int(get_option(name, store, name2), &v) ? v : def;
}

// One number of a custom size text: digits, then after "." or "," up to three decimals, in
// thousandths of the unit. false when it has no digit or grows past any page length.
static bool read_size_number(const char *&p, int64_t *value)
{
    // Advances the caller's pointer past the number, so the next character can be checked for the
    // 'x'. "8.5" gives 8500, "8,25" gives 8250 and "8.12345" gives 8123, further decimals being
    // dropped.
    while (*p == ' ')
        p++;
    int sign = 1;
    // A negative number is read as one and then refused by length_usable in parse_custom_pagesize.
    if (*p == '-') {
        sign = -1;
        p++;
    }
    int64_t v = 0;
    bool digit = false;
    for (; *p >= '0' && *p <= '9'; p++) {
        digit = true;
        v = v * 10 + (*p - '0');
        // The limit of 10^12 leaves room in 64 bits for the factor 1000 below and for the factor
        // 100 of the centimetre conversion, about 10^17 in all.
        if (v > 1000000000000LL)
            return false;
    }
    int64_t frac = 0;
    int places = 0;
    if (*p == '.' || *p == ',') {
        p++;
        for (; *p >= '0' && *p <= '9'; p++) {
            digit = true;
            if (places < 3) {
                frac = frac * 10 + (*p - '0');
                places++;
            }
        }
    }
    if (!digit)
        return false;
    // Missing decimals are filled up with zeros: the single 5 of "8.5" becomes 500 thousandths.
    for (; places < 3; places++)
        frac *= 10;
    *value = sign * (v * 1000 + frac);
    return true;
}

// Turns the text behind "Custom." into 1/1000 inch. The outputs are written only when both lengths
// are usable, so a failed call leaves them as they were.
int qffilter_class::parse_custom_pagesize(const char *text, int32_t *width, int32_t *height)
{
    if (!text)
        return QF_NOT_FOUND;
    const char *p = text;
    int64_t w = 0, h = 0;
    if (!read_size_number(p, &w) || *p != 'x')
        return QF_NOT_FOUND;
    p++;
    if (!read_size_number(p, &h))
        return QF_NOT_FOUND;
    size_t len = std::strlen(text);
    // The unit is simply the last two characters of the whole text and applies to both numbers;
    // "8.5x11in" gives 8500 x 11000. Texts shorter than four characters, like "1x1", have no room
    // for a unit.
    const char *unit = len >= 4 ? text + len - 2 : "";
    if (std::strcmp(unit, "in") == 0) {
    } else if (std::strcmp(unit, "cm") == 0) {
        // One inch is 2.54 cm, so thousandths of a centimetre times 100 / 254 give 1/1000 inch,
        // and 127, half the divisor, rounds to the nearest. 21cm is 21000 and becomes 8268; 210mm
        // in the branch below comes to the same.
        w = (w * 100 + 127) / 254;
        h = (h * 100 + 127) / 254;
    } else if (std::strcmp(unit, "mm") == 0) {
        w = (w * 10 + 127) / 254;
        h = (h * 10 + 127) / 254;
    } else {
        // No unit, or one not listed above, means points, 72 to the inch: 612 is 612000 and
        // becomes 8500. Half the divisor is added for rounding here too.
        w = (w + 36) / 72;
        h = (h + 36) / 72;
    }
    if (!length_usable(w) || !length_usable(h))
        return QF_NOT_FOUND;
    *width = (int32_t)w;
    *height = (int32_t)h;
    g_os->printlog("parse_custom_pagesize: custom size %d x %d", *width, *height);
    return QF_OK;
}

// The index of a keyword in a keyword table, or -1.
static int32_t keyword_index(const char *value, const char *(*table)(int32_t))
{
    if (!value)
        return -1;
    // The table is a function that ends its list with a null or empty string; the bound of 64
    // stops the search should it not. The comparison is exact, including letter case, and callers
    // put their default in place of -1.
    for (int32_t i = 0; i < 64; i++) {
        const char *k = table(i);
        if (!k || !*k)
            return -1;
        if (std::strcmp(k, value) == 0)
            return i;
    }
    return -1;
}

// A driver name set for the job goes before the one from the option store. The caller's buffer
// must hold 40 bytes, the length the copy below is limited to.
int qffilter_class::choose_driver(ini_class *store, char *driver)
{
    const char *name = driver_.empty() ? get_option("PrinterDriver", store) : driver_.c_str();
    // The name names the description file: a name that could leave the description
    // directory is refused like a missing one.
    if (!name || !*name || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        std::strchr(name, '/')) {
        if (name && *name) {
            g_os->printlog_nolf("qffilter::initialize_job_options: refused driver name ");
            g_os->printlog_text(name);
        }
        g_os->printerror("qffilter::initialize_job_options: could not determine printer driver");
        return QF_FAILED;
    }
    support::safe_strncpy(driver, name, 40);
    // Done on the copy, since name may point into the option store or driver_: "a-b" is looked for
    // as "a_b".
    for (char *c = driver; *c; c++)
        if (*c == '-')
            *c = '_';
    return QF_OK;
}

// Tries the named cartridge, then the description's default id, then the first entry. With an
// empty list the default id is kept with colour 0 and the name is not touched. Must run before
// scan_papers, which is given the cartridge id set here. When one section holds both names,
// "InkType" wins over "CartridgeType".
void qffilter_class::option_cartridge(ini_class *store)
{
    const char *v = get_option("CartridgeType", store, "InkType");
    int index = -1;
    for (int i = 0; v && i < descr_->cartridge_count; i++)
        if (qffile_class::match_pagesize_name(v, descr_->cartridges[i].name) == 0)
            index = i;
    for (int i = 0; index < 0 && i < descr_->cartridge_count; i++)
        if (descr_->cartridges[i].id == descr_->def_cartridge)
            index = i;
    if (index < 0)
        index = descr_->cartridge_count > 0 ? 0 : -1;
    if (index < 0) {
        page_->cartridge_id = descr_->def_cartridge;
        page_->cartridge_color = 0;
        return;
    }
    const desc_cartridge &c = descr_->cartridges[index];
    support::safe_strncpy(page_->cartridge_name, c.name ? c.name : "", QF_NAME_MAX);
    page_->cartridge_id = c.id;
    page_->cartridge_color = c.color;
}

// The entry of a paper id in the description's paper list, or nullptr.
static const desc_paper *find_paper(const printer_description *d, int32_t id)
{
    for (int i = 0; i < d->paper_count; i++)
        if (d->papers[i].id == id)
            return &d->papers[i];
    return nullptr;
}

// Accepts either "Custom" followed by a paper id, such as "Custom12", or a paper name. An id is
// kept on the page even when the list has no such paper, whereas an unknown name falls back to the
// default paper.
void qffilter_class::option_paper(ini_class *store)
{
    page_->use_profile_quality = 0;
    page_->dtf_paper = 0;
    const char *v = get_option("MediaType", store);
    int32_t id = 0;
    const desc_paper *paper = nullptr;
    if (v && std::strncmp(v, "Custom", 6) == 0 && read_int(v + 6, &id)) {
        paper = find_paper(descr_, id);
        page_->paper_id = id;
        if (paper && paper->channel_class == 0) {
            // This flag is what carries the choice on: build_color_adjustments copies the intent
            // from the colour options again, and only the flag makes it go back to 0 there.
            page_->use_profile_quality = 1;
            adjust_->settings.intent = 0;
            settings_.intent = 0;
        }
    } else {
        for (int i = 0; v && i < descr_->paper_count; i++)
            if (qffile_class::match_pagesize_name(v, descr_->papers[i].name) == 0)
                paper = &descr_->papers[i];
        if (!paper)
            paper = find_paper(descr_, descr_->def_paper);
        page_->paper_id = paper ? paper->id : descr_->def_paper;
    }
    if (paper) {
        support::safe_strncpy(page_->paper_name, paper->name ? paper->name : "", QF_NAME_MAX);
        if (paper->dtf > 0)
            page_->dtf_paper = 1;
    }
}

// Makes the page a custom size of the given dimensions, margins from the first size entry.
// The largest paper of the description (its own sizes, the custom range's largest among
// them), across and down in 1/1000 inch.
static void largest_paper(const printer_description *d, int32_t *width, int32_t *height)
{
    *width = *height = 0;
    // Width and height are the largest of each on their own and may come from different entries:
    // 8500 x 14000 and 11000 x 8500 give 11000 x 14000.
    for (int i = 0; i < d->pagesize_count; i++) {
        const desc_pagesize &s = d->pagesizes[i];
        if (s.id >= 1000)
            continue;
        *width = std::max(*width, s.width);
        *height = std::max(*height, s.height);
    }
}

// Takes a custom page size w x h (1/1000 inch) for the page. A page that fits none of the
// printer's papers, upright or turned, is refused with the reason before anything is made
// for it: -999.
static int set_custom_size(pageinfo *page, const printer_description *d, int32_t w, int32_t h)
{
    int32_t most_w = 0, most_h = 0;
    largest_paper(d, &most_w, &most_h);
    // Against a largest paper of 13000 x 19000, a page of 17000 x 11000 is accepted because it
    // fits when turned, while 14000 x 14000 is refused either way. Without a list of sizes there
    // is nothing to compare with and the size is taken.
    if (d->pagesize_count > 0 && !(w <= most_w && h <= most_h) && !(h <= most_w && w <= most_h)) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "custom page size %.3f x %.3f in refused: larger than the printer's "
                      "largest paper (%.3f x %.3f in)",
                      w / 1000.0, h / 1000.0, most_w / 1000.0, most_h / 1000.0);
        g_os->printerror_text(text);
        return QF_FAILED;
    }
    // From here on the page is changed; a refused size has returned above and left it untouched.
    // Without a size list the margins stay as they are.
    page->size_number = 0;
    page->keep_size = 1;
    if (d->pagesize_count > 0) {
        page->margin_left = d->pagesizes[0].margin_left;
        page->margin_right = d->pagesizes[0].margin_right;
        page->margin_top = d->pagesizes[0].margin_top;
        page->margin_bottom = d->pagesizes[0].margin_bottom;
    }
    page->width = w;
    page->height = h;
    return QF_OK;
}

// Text of a custom size below the printer's smallest custom size (upright or turned), for
// the notice; empty when the size is not below it or the printer names no smallest size.
static std::string below_smallest(const printer_description *d, int32_t w, int32_t h)
{
    if (d->pagesize_count < 1 || !d->pagesizes[0].custom)
        return "";
    const int32_t min_w = d->pagesizes[0].min_width, min_h = d->pagesizes[0].min_height;
    // With a smallest size of 4000 x 6000, a page of 6000 x 4000 passes because it is large enough
    // when turned, but 3000 x 5000 gives the notice. Being too small does not refuse the job.
    if ((w >= min_w && h >= min_h) || (h >= min_w && w >= min_h))
        return "";
    char text[200];
    std::snprintf(text, sizeof text,
                  "custom page size %.3f x %.3f in is smaller than the printer's smallest "
                  "(%.3f x %.3f in): printed as asked",
                  w / 1000.0, h / 1000.0, min_w / 1000.0, min_h / 1000.0);
    return text;
}

// Settles the page size in two steps: first from PageSize, PageRegion or media, then from
// CustomPageSize, which overrides the first. A failed first step is kept, so a valid
// CustomPageSize does not rescue a job that names an unlisted size.
int qffilter_class::option_pagesize(ini_class *store)
{
    page_->keep_size = 0;
    const char *v = get_option("media", store);
    // Any PageSize or PageRegion value replaces media, whichever section it comes from; with both
    // in one section PageSize wins, being the second name.
    const char *region = get_option("PageRegion", store, "PageSize");
    if (region)
        v = region;
    int result = QF_OK;
    int32_t w = 0, h = 0, id = 0;
    const desc_pagesize *entry = nullptr;
    // A custom size is taken (or refused) and a size below the smallest one told.
    auto take_custom_size = [this](int32_t cw, int32_t ch) {
        int r = set_custom_size(page_, descr_, cw, ch);
        std::string small = below_smallest(descr_, cw, ch);
        if (r == QF_OK && !small.empty())
            add_notice(small.c_str());
        return r;
    };
    // Three forms are told apart in this order: "Custom.8.5x11in" with dimensions, "Custom1000"
    // with an id, and otherwise a name. Dimensions that do not parse fail the id form as well,
    // since a '.' is no number, and so end up with the default size below.
    if (v && std::strncmp(v, "Custom.", 7) == 0 && parse_custom_pagesize(v + 7, &w, &h) == 0) {
        result = take_custom_size(w, h);
        support::safe_strncpy(page_->size_name, v, QF_NAME_MAX);
    } else if (v && std::strncmp(v, "Custom", 6) == 0 && read_int(v + 6, &id)) {
        // The id is taken as given even if no entry has it; the entry is needed only for the size
        // name.
        page_->size_number = id;
        for (int i = 0; i < descr_->pagesize_count; i++)
            if (descr_->pagesizes[i].id == id)
                entry = &descr_->pagesizes[i];
    } else {
        for (int i = 0; v && i < descr_->pagesize_count; i++)
            if (qffile_class::match_pagesize_name(v, descr_->pagesizes[i].name) == 0)
                entry = &descr_->pagesizes[i];
        // A size the printer does not list is not printed on another (a custom size that does
        // not parse keeps the default size).
        if (!entry && region && region[0] && std::strncmp(region, "Custom", 6) != 0) {
            char text[QF_NAME_MAX + 96];
            std::snprintf(text, sizeof text,
                          "qffilter::option_pagesize: page size \"%s\" is not one of the "
                          "printer's sizes",
                          region);
            g_os->printerror_text(text);
            result = QF_FAILED;
        }
        for (int i = 0; !entry && i < descr_->pagesize_count; i++)
            if (descr_->pagesizes[i].id == descr_->def_pagesize)
                entry = &descr_->pagesizes[i];
        page_->size_number = entry ? entry->id : descr_->def_pagesize;
    }
    if (entry)
        support::safe_strncpy(page_->size_name, entry->name ? entry->name : "", QF_NAME_MAX);
    // Plain lengths in 1/1000 inch, as add_custom_size and the option strings write them. The word
    // "none" does not read as a number, so it leaves the size chosen above in place; put in the
    // "CMD" section by build_page_size_option, it hides a custom size from the job file or the
    // PPD.
    const char *custom = get_option("CustomPageSize", store);
    const char *end = nullptr;
    if (custom && read_int(custom, &w, &end) && *end == 'x' && read_int(end + 1, &h) &&
        length_usable(w) && length_usable(h) && result == QF_OK)
        result = take_custom_size(w, h);
    return result;
}

void qffilter_class::add_notice(const char *text)
{
    // Each notice is both logged and kept as one line of notices_, which initialize_job_options
    // empties at the start of a job.
    g_os->printlog_text(text);
    notices_ += text;
    notices_ += '\n';
}

// Reads "XxYdpi" with an optional variant in one of three spellings: "600x600x2dpi",
// "600x600dpi_2", or the last digit of X as in "602x600dpi", all meaning 600 x 600 with variant 2.
// The page's resolution fields are written only once the whole value has been read; otherwise the
// default quality set first stays in force.
void qffilter_class::option_resolution(ini_class *store)
{
    page_->quality_id = descr_->def_quality;
    page_->quality_by_resolution = 0;
    const char *v = get_option("Resolution", store);
    int32_t x = 0, y = 0, variant = 0;
    const char *p = nullptr;
    resolution_asked_ = v ? v : "";
    if (!v)
        return;
    // A value that does not read is told; the printer's default quality is used.
    auto resolution_unread = [this](const char *value) {
        add_notice((std::string("Resolution=") + value + " ignored: not a resolution").c_str());
    };
    if (!read_int(v, &x, &p) || *p != 'x' || !read_int(p + 1, &y, &p) || x <= 0 || y <= 0) {
        resolution_unread(v);
        return;
    }
    if (*p == 'x') {
        if (!read_int(p + 1, &variant, &p) || std::strncmp(p, "dpi", 3) != 0) {
            resolution_unread(v);
            return;
        }
    } else if (std::strncmp(p, "dpi_", 4) == 0) {
        if (!read_int(p + 4, &variant)) {
            resolution_unread(v);
            return;
        }
    } else if (std::strncmp(p, "dpi", 3) == 0) {
        variant = x % 10;
        x -= variant;
    } else {
        resolution_unread(v);
        return;
    }
    page_->app_dpi_x = x;
    page_->app_dpi_y = y;
    page_->resolution_variant = variant;
    page_->quality_by_resolution = 1;
}

// The 32-bit mask of options "<prefix><n>", n 0 to 19: all bits set, bit n as the option says.
static uint32_t cartridge_mask(qffilter_class *f, ini_class *store, const char *prefix)
{
    // Bits 20 to 31 have no option and stay set, while a missing option counts as 0 and clears its
    // bit. With just options 0 and 2 set to 1, the mask is 0xFFF00005.
    uint32_t mask = 0xFFFFFFFFu;
    for (int n = 0; n < 20; n++) {
        std::string name = prefix + std::to_string(n);
        if (f->get_option_int(name.c_str(), store, 0) != 0)
            mask |= 1u << n;
        else
            mask &= ~(1u << n);
    }
    return mask;
}

// value * 1000 + (fraction modulo m) * 100, kept within 32 bits (else the default's form).
static int32_t screen_pair(int32_t value, int32_t fraction, int32_t m, int32_t def)
{
    // Computed in 64 bits because the value comes unchecked from an option. 53 with fraction 5
    // gives 53500; with m = 20 a fraction of 25 counts as 5.
    int64_t v = (int64_t)value * 1000 + (int64_t)(fraction % m) * 100;
    if (v < INT32_MIN || v > INT32_MAX)
        v = (int64_t)def * 1000;
    return (int32_t)v;
}

// Reads the screen and DTF options straight into the page. The shape and the two stretch values
// are used in later arithmetic, so check_option_ranges has to run afterwards.
void qffilter_class::option_screens(ini_class *store)
{
    page_->screen_set = get_option_int("morvScreenHalftonePreset", store, 0);
    page_->separations = 0;
    static const char *const inks[4] = {"", "Cyan", "Magenta", "Yellow"};
    // Index 0 is the option without an ink suffix. The fraction has its own option, the same name
    // with "2" behind it, such as "morvScreenLPICyan2".
    for (int i = 0; i < 4; i++) {
        std::string lpi = std::string("morvScreenLPI") + inks[i];
        std::string angle = std::string("morvScreenAngle") + inks[i];
        page_->lpi[i] = screen_pair(get_option_int(lpi.c_str(), store, 50),
                                    get_option_int((lpi + "2").c_str(), store, 0), 20, 50);
        // Whole turns make no difference to a screen: the degrees are taken modulo 360.
        int32_t degrees = get_option_int(angle.c_str(), store, 45) % 360;
        // The remainder keeps the sign of the dividend in C++, so -30 stays -30 and needs a full
        // turn added to become 330.
        if (degrees < 0)
            degrees += 360;
        page_->angle[i] = screen_pair(degrees, get_option_int((angle + "2").c_str(), store, 0),
                                      50, 45);
    }
    page_->shape = get_option_int("morvScreenShape", store, 3);
    page_->min_drop_size = get_option_int("morvScreenInkDropSize", store, 1);
    page_->x_stretch = get_option_int("morvScreenPrintWidthCorrection", store, 0);
    page_->y_stretch = get_option_int("morvScreenPrintLengthCorrection", store, 0);
    page_->halftone_cartridge = cartridge_mask(this, store, "morvScreenCartridge");
    page_->dtf_white_on_white = get_option_int("morvDTFWhiteIntensity", store, 100);
    page_->dtf_white_on_black = get_option_int("morvDTFBlackIntensity", store, 100);
    page_->choke = get_option_int("morvDTFChoke", store, 100);
    page_->dtf_threshold = get_option_int("morvDTFThreshold", store, 100);
    page_->dtf_mask_mode = get_option_int("morvDTFMaskMode", store, 0);
    page_->dtf_on_top = get_option_int("morvDTFWhiteOnTop", store, 1);
    page_->dtf_cartridge = cartridge_mask(this, store, "morvDTFWhiteCartridge");
}

// Plain integer options of the colour options record: name, second name, default, field.
struct int_option {
    const char *name;
    // A second spelling, or nullptr. If both are given in one section, the second one wins,
    // because get_option looks for it last.
    const char *name2;
    int32_t def;
    // A pointer to member lets one loop in option_values fill the fields; a new integer option
    // needs only a row in the table.
    int32_t job_color_options::*field;
};

static const int_option colour_int_options[] = {
    {"morvBorderlessExpand", nullptr, 2, &job_color_options::borderless_expand},
    {"morvAutorotateOnRoll", nullptr, 0, &job_color_options::autorotate_on_roll},
    {"morvNoPrint", nullptr, 0, &job_color_options::no_print},
    {"ColorCorrection", nullptr, 1, &job_color_options::color_correction},
    {"morvColorGamma", nullptr, 1, &job_color_options::color_gamma},
    {"morvGamut", nullptr, 0, &job_color_options::gamut},
    {"morvIntensity", nullptr, 0, &job_color_options::intensity},
    {"morvScreenInksaturation", nullptr, 100, &job_color_options::screen_ink_saturation},
    {"morvScreenmode", nullptr, 0, &job_color_options::screen_mode},
    {"morvShadows", nullptr, 0, &job_color_options::shadows},
    {"morvGamma", nullptr, 0, &job_color_options::gamma},
    {"morvBrightness", nullptr, 0, &job_color_options::brightness},
    {"morvContrast", nullptr, 0, &job_color_options::contrast},
    {"morvAdjustY", "morvColorY", 0, &job_color_options::adjust_y},
    {"morvAdjustM", "morvColorM", 0, &job_color_options::adjust_m},
    {"morvAdjustC", "morvColorC", 0, &job_color_options::adjust_c},
    {"morvAdjustK", "morvColorK", 0, &job_color_options::adjust_k},
    {"morvInklimit", nullptr, 0, &job_color_options::inklimit},
    {"morvInklimitY", nullptr, 0, &job_color_options::inklimit_y},
    {"morvInklimitM", nullptr, 0, &job_color_options::inklimit_m},
    {"morvInklimitC", nullptr, 0, &job_color_options::inklimit_c},
    {"morvInklimitK", nullptr, 0, &job_color_options::inklimit_k},
    {"morvBrightC", nullptr, 0, &job_color_options::bright_c},
    {"morvBrightM", nullptr, 0, &job_color_options::bright_m},
    {"morvUCR", nullptr, 0, &job_color_options::ucr},
    {"morvTAC", nullptr, 0, &job_color_options::tac},
    {"morvColorspace", nullptr, 0, &job_color_options::colorspace},
    {"morvCMYKspace", nullptr, 0, &job_color_options::cmykspace},
    {"morvGreyToneA", nullptr, 0, &job_color_options::grey_tone_a},
    {"morvGreyToneB", nullptr, 0, &job_color_options::grey_tone_b},
    {"morvRefLight", nullptr, 6500, &job_color_options::ref_light},
};

// Reads the remaining job values. Keyword options that are missing or not in their table fall back
// to the description's default or a fixed one, without a message.
void qffilter_class::option_values(ini_class *store)
{
    colour_->color_bits = get_option_int("morvColorBits", store, 8);
    int32_t k = keyword_index(get_option("ColorModel", store), qffile_class::colormode_name);
    page_->color_mode = k >= 0 ? k : descr_->def_colormode;

    int32_t duplex = descr_->def_duplex;
    k = keyword_index(get_option("Duplex", store), qffile_class::duplex_name);
    if (k >= 0)
        duplex = k;
    // Read after "Duplex" so that a valid "sides" overrides it, whichever sections the two come
    // from; an unknown word in "sides" leaves the earlier choice alone.
    k = keyword_index(get_option("sides", store), qffile_class::sides_name);
    if (k >= 0)
        duplex = k;
    doc_->duplex = duplex;
    k = keyword_index(get_option("Duplexadvanced", store), qffile_class::duplex_adjust_name);
    colour_->duplex_advanced = k >= 0 ? k : 0;

    k = keyword_index(get_option("Dithering", store), qffile_class::dithering_name);
    page_->dithering = k >= 0 ? k : descr_->def_dithering;

    int32_t n = 0;
    // Without a readable "copies" the member keeps the number it already had.
    if (read_int(get_option("copies", store), &n))
        copies_ = n;
    // Zero means no scaling was asked for; a value outside 1 to 800 is reported and also ends as
    // zero, without failing the job.
    natural_scaling_ = 0;
    if (read_int(get_option("natural-scaling", store), &n)) {
        if (n >= 1 && n <= 800)
            natural_scaling_ = n;
        else
            g_os->printerror("qffilter::initialize_job_options: natural-scaling=%d refused, "
                             "1 to 800 percent",
                             n);
    }
    const char *collate = get_option("collate", store);
    // A number is taken as it is, "False" gives 0, and any other word, or "collate" without a
    // value, gives 1. "nocollate" is looked at only when no section has "collate".
    if (collate)
        collate_ = read_int(collate, &n) ? n : !is_false_word(collate);
    else if (get_option("nocollate", store))
        collate_ = 0;

    for (const int_option &o : colour_int_options)
        colour_->*o.field = get_option_int(o.name, store, o.def, o.name2);
    page_->mirror = get_option_int("morvMirror", store, 0);
    doc_->duplex_adjust = get_option_int("morvDuplexAdjust", store, 0);

    k = keyword_index(get_option("morvIntent", store), qffile_class::intent_name);
    colour_->intent = k >= 0 ? k : 1;

    // One letter per setting, counted up from 'A': morvSettingA, morvSettingB and so on. The 16
    // bytes hold the eleven letters, the suffix and the terminator.
    for (int i = 0; i < QF_PAGE_SETTINGS; i++) {
        char name[16];
        std::snprintf(name, sizeof(name), "morvSetting%c", 'A' + i);
        page_->setting_choice[i] = get_option_int(name, store, 0);
    }
}

// Runs once the store's sections have been filled. The driver name comes first because it names
// the description file, which supplies the lists and defaults the other steps look things up in.
// After the file is open, each step depends on result instead of returning early, so that
// close_description_file is reached on failure too.
int qffilter_class::initialize_job_options(ini_class *store)
{
    notices_.clear();
    char driver[40];
    int result = choose_driver(store, driver);
    if (result != 0)
        return result;
    support::safe_strncpy(doc_->driver, driver, sizeof(doc_->driver));
    result = reader_->open_description_file(driver, 0);
    if (result != 0)
        return result;
    result = reader_->scan_description(descr_);
    if (result == 0) {
        option_cartridge(store);
        option_paper(store);
        // Needs the cartridge id, so option_cartridge has to come before it.
        result = reader_->scan_papers(page_->cartridge_id, descr_, 0,
                                      internal_queue_.c_str());
    }
    if (result == 0)
        result = option_pagesize(store);
    if (result == 0) {
        page_->feed_number = descr_->def_feed;
        // A slot that is named but not found leaves the default number set above and the feed name
        // unchanged; the output bin below works the same way. The names are copied because the
        // description's own strings live only while it is being read.
        const char *v = get_option("InputSlot", store);
        for (int i = 0; i < descr_->feed_count; i++) {
            const desc_feed &f = descr_->feeds[i];
            bool match = v ? qffile_class::match_pagesize_name(v, f.name) == 0
                           : f.id == descr_->def_feed;
            if (match) {
                page_->feed_number = f.id;
                support::safe_strncpy(page_->feed_name, f.name ? f.name : "", QF_NAME_MAX);
            }
        }
        page_->tray_number = descr_->def_tray;
        v = get_option("OutputBin", store);
        for (int i = 0; i < descr_->tray_count; i++) {
            const desc_tray &t = descr_->trays[i];
            bool match = v ? qffile_class::match_pagesize_name(v, t.name) == 0
                           : t.id == descr_->def_tray;
            if (match) {
                page_->tray_number = t.id;
                support::safe_strncpy(page_->tray_name, t.name ? t.name : "", QF_NAME_MAX);
            }
        }
        option_resolution(store);
        option_values(store);
        option_screens(store);
        // Comes after the three readers above, since it corrects the fields they have just filled,
        // and before the colour set-up that computes with them.
        result = check_option_ranges();
    }
    if (result == 0) {
        // On a DTF paper the screen mode is switched off first, so the halftone and colour mode
        // below are not derived from it.
        if (page_->dtf_paper)
            colour_->screen_mode = 0;
        page_->halftone = 0;
        int32_t mode = colour_->screen_mode;
        if (mode != 0) {
            // A screen mode replaces the colour mode the job asked for: mode 6 gives halftone 2
            // and colour mode 7, mode 3 gives halftone 1 and colour mode 0. This must precede
            // build_color_adjustments, which picks the profile by colour mode.
            page_->halftone = (mode == 5 || mode == 6) ? 2 : 1;
            page_->color_mode = (mode == 2 || mode == 4 || mode == 6) ? 7 : 0;
        }
        build_color_adjustments();
    }
    reader_->close_description_file();
    return result;
}

// Most copies a job may ask for.
static const int32_t max_copies = 9999;

// Values that the screens, the page stretch and the colour set-up compute with: a value
// outside its item's range is refused (logged) and the option's default used. Too many copies
// refuse the job: -999.
int qffilter_class::check_option_ranges()
{
    struct range_row {
        const char *name;
        int32_t lo, hi, def;
        int32_t *field;
    };
    const range_row rows[] = {
        {"morvScreenShape", 0, 7, 3, &page_->shape},
        {"morvScreenPrintWidthCorrection", -20, 20, 0, &page_->x_stretch},
        {"morvScreenPrintLengthCorrection", -20, 20, 0, &page_->y_stretch},
        {"morvRefLight", 50, 80, 6500, &colour_->ref_light},
    };
    for (const range_row &r : rows) {
        int32_t v = *r.field;
        // The default is accepted even where it lies outside the range, as with morvRefLight: 6500
        // passes, 60 passes, 90 is replaced by 6500.
        if (v == r.def || (v >= r.lo && v <= r.hi))
            continue;
        char line[200];
        std::snprintf(line, sizeof line,
                      "qffilter::initialize_job_options: %s=%d is not in %d..%d, using %d", r.name,
                      (int)v, (int)r.lo, (int)r.hi, (int)r.def);
        g_os->printlog_text(line);
        *r.field = r.def;
    }
    // 9999 copies still pass, 10000 fail the job. Fewer than one is no failure and only leaves a
    // notice.
    if (copies_ > max_copies) {
        g_os->printerror("qffilter::initialize_job_options: %d copies asked for, at most %d",
                         copies_, max_copies);
        return QF_FAILED;
    }
    // No copy at all prints nothing: said, so that the empty job is not taken for a fault.
    if (copies_ < 1)
        add_notice((std::to_string(copies_) + " copies asked for: nothing is printed").c_str());
    return QF_OK;
}

// Limits a percentage factor to lo..hi.
static int64_t limit(int64_t v, int64_t lo, int64_t hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// A channel factor: 100 - 2 x adjustment for adjustments below 1, else 100 - adjustment.
static int16_t channel_factor(int32_t adjust)
{
    // Widened before the arithmetic so that an extreme option value cannot overflow. An adjustment
    // of -10 gives 120, 0 gives 100 and 10 gives 90: lowering counts double.
    int64_t v = adjust < 1 ? 100 - 2 * (int64_t)adjust : 100 - (int64_t)adjust;
    return (int16_t)limit(v, INT16_MIN, INT16_MAX);
}

// Turns the colour options into percentage factors, where 100 means no change, and copies the
// options into the settings. The intent is looked at last, because intent 0 replaces nearly all of
// it with neutral values.
void qffilter_class::build_color_adjustments()
{
    job_color_options &o = *colour_;
    color_adjustments &a = *adjust_;
    colour_settings &s = a.settings;
    a.correction = (int16_t)o.color_correction;
    // With a screen mode the ink saturation is itself the percentage; otherwise the intensity is
    // an offset from 100.
    a.ink_factor = (int16_t)limit(o.screen_mode != 0 ? o.screen_ink_saturation
                                                     : 100 + (int64_t)o.intensity,
                                  INT16_MIN, INT16_MAX);
    a.shadow_factor = (int16_t)limit(100 + (int64_t)o.shadows, INT16_MIN, INT16_MAX);

    // Positive values count double: 30 gives 160 and -30 gives 70, held within 20 to 500.
    int64_t contrast = o.contrast < 0 ? 100 + (int64_t)o.contrast : 100 + 2 * (int64_t)o.contrast;
    contrast = limit(contrast, 20, 500);
    a.contrast_factor = (uint16_t)contrast;
    // Only a contrast below 100 moves the black point: 70 gives d = 15 and a black point of 115,
    // while 160 gives a negative d and leaves 100.
    int64_t d = (contrast - 100) / -2;
    a.black_point = (uint16_t)(d >= 1 ? 100 + d : 100);

    // A gamma of 0 stands for 180, at which the brightness passes unchanged. With brightness 0 a
    // gamma of 220 gives (18000 + 110) / 220 = 82; half the divisor rounds to the nearest.
    int64_t gamma = o.gamma == 0 ? 180 : o.gamma;
    int64_t bright = o.brightness < 0 ? 100 + (int64_t)o.brightness
                                      : 100 + 2 * (int64_t)o.brightness;
    a.brightness_factor = (uint16_t)limit((bright * 180 + gamma / 2) / gamma, 20, 500);
    a.gamut_factor = (int16_t)limit(100 + (int64_t)o.gamut, INT16_MIN, INT16_MAX);

    if (o.color_gamma == 0) {
        // Clears the adjustments in the job's own colour options, so the M, C and K factors below
        // come out as 100 and the settings copied further down get zeros too.
        o.adjust_y = o.adjust_m = o.adjust_c = o.adjust_k = 0;
        a.y_factor = 100;
    } else {
        a.y_factor = channel_factor(o.adjust_y);
    }
    a.m_factor = channel_factor(o.adjust_m);
    a.c_factor = channel_factor(o.adjust_c);
    a.k_factor = channel_factor(o.adjust_k);

    a.grey_weight = 50;
    a.red_weight = 30;
    a.green_weight = 59;
    a.blue_weight = 11;
    a.reserved_a = 0;
    a.flag_a = a.flag_b = a.flag_c = a.flag_d = 1;
    s.brightness = o.brightness;
    s.contrast = o.contrast;
    s.gamma = o.gamma;
    s.gamut = o.gamut;
    s.intensity = o.intensity;
    s.shadows = o.shadows;
    s.adjust_y = o.adjust_y;
    s.adjust_m = o.adjust_m;
    s.adjust_c = o.adjust_c;
    s.adjust_k = o.adjust_k;
    s.inklimit_y = o.inklimit_y;
    s.inklimit_m = o.inklimit_m;
    s.inklimit_c = o.inklimit_c;
    s.inklimit_k = o.inklimit_k;
    s.inklimit = o.inklimit;
    s.bright_c = o.bright_c;
    s.bright_m = o.bright_m;
    s.mode = 2;
    s.ucr = o.ucr;
    s.tac = o.tac;
    s.colorspace = o.colorspace;
    s.cmykspace = o.cmykspace;
    s.intent = o.intent;
    s.grey_tone_a = o.grey_tone_a;
    s.grey_tone_b = o.grey_tone_b;
    s.ref_light = o.ref_light;
    s.use_profile = 0;
    s.profile_path[0] = '\0';
    // The profile applies only when the preferences come from the window; colour modes 4 and 6
    // take the CMYK profile, the others the RGB one.
    if (prefs_from_window_) {
        s.use_profile = 1;
        int mode = page_->color_mode;
        g_os->get_profile_path(s.profile_path, (mode == 4 || mode == 6) ? settings_.cmyk_profile
                                                                       : settings_.rgb_profile);
    }
    s.preview = 0;
    // Set by option_paper for papers of channel class 0; it overrides the intent just copied from
    // the options.
    if (page_->use_profile_quality)
        s.intent = 0;
    // Has to come after the computations above, since it overwrites their results. It also takes
    // back the use of a profile, while the job's own options in colour_ are left as they are.
    if (s.intent == 0) {
        a.black_point = a.contrast_factor = a.brightness_factor = 100;
        a.gamut_factor = a.ink_factor = a.shadow_factor = 100;
        a.y_factor = a.m_factor = a.c_factor = a.k_factor = 100;
        a.correction = 2;
        a.flag_a = a.flag_b = a.flag_c = a.flag_d = 1;
        s.brightness = s.contrast = s.gamma = s.gamut = s.intensity = s.shadows = 0;
        s.adjust_y = s.adjust_m = s.adjust_c = s.adjust_k = 0;
        s.inklimit_y = s.inklimit_m = s.inklimit_c = s.inklimit_k = s.inklimit = 0;
        s.bright_c = s.bright_m = s.ucr = s.tac = s.cmykspace = 0;
        s.grey_tone_a = s.grey_tone_b = 0;
        s.ref_light = 50;
        s.mode = 2;
        s.colorspace = 7;
        s.use_profile = 0;
        s.preview = 0;
        page_->use_profile_quality = 1;
    } else {
        // Either way the flag now says whether the intent is 0, and the line below keeps settings_
        // at the same intent as the adjustments.
        page_->use_profile_quality = 0;
    }
    settings_.intent = s.intent;
}
