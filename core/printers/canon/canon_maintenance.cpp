// Canon maintenance commands: ink levels from the printer's status fields, head cleaning,
// nozzle check, head and tank change and the stepwise head alignment, in BJL or IJ XML.
#include "printers/canon/canon_class.h"

#include <cstdio>
#include <cstring>

#include "printers/canon/canon_alignment.h"
#include "printers/canon/canon_cleaning.h"
#include "printers/canon/canon_xml.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// Control types of the Canon family.
enum { canon_ink = 1, canon_nozzlecheck = 2, canon_clean = 3, canon_align = 6, canon_change_head = 11,
       canon_change_ink = 12 };

// Next actions of the caller.
enum { next_none = 0, next_show_choices = 1, next_cleaning = 2, next_nozzle_check = 3, next_done = 6,
       next_head_change = 7, next_tank_change = 8, next_change_finished = 9 };

// Record words of the inks.
enum { ink_black = 69, ink_cyan = 70, ink_magenta = 71, ink_yellow = 72, ink_light_cyan = 73,
       ink_light_magenta = 74, ink_photo_black = 76, ink_red = 77, ink_green = 78, ink_grey = 80 };

// Ink level classes besides a level.
enum { level_unknown = -1, level_fitted = -2 };

// Both counts depend on the text. The 40 characters plus the two bytes 00 2A make 0x2A = 42, and
// with the two bytes 00 1E before them 0x2C = 44. Adding or removing a field name means changing
// both.
const uint8_t status_request[] = {0x1B, 0x5B, 0x4B, 0x2C, 0x00, 0x00, 0x1E, 0x00, 0x2A,
                                  'S', 'S', 'R', '=', 'P', 'I', 'D', ',', 'C', 'H', 'D', ',', 'D', 'B', 'S',
                                  ',', 'D', 'J', 'S', ',', 'D', 'W', 'S', ',', 'D', 'O', 'C', ',', 'D', 'S',
                                  'C', ',', 'L', 'V', 'R', ',', 'C', 'I', 'R', ';'};
// Counted the same way: 7 characters give 0x09 inside and 0x0B outside.
const uint8_t status_end[] = {0x1B, 0x5B, 0x4B, 0x0B, 0x00, 0x00, 0x1E, 0x00, 0x09,
                              'S', 'S', 'R', '=', 'N', 'L', ';'};

// Print heads: the inks each code carries.
struct head_row {
    const char *code;
    // The words are indices into control_values->value, so get_ink_quantity can store through them
    // directly. Shorter lists are filled up with 0, but LS uses all six places and has no end
    // mark, which is why the loop also checks the count.
    int inks[6];            // 0 ends
};
const head_row head_rows[] = {
    {"BK", {ink_black}},
    {"CL", {ink_black, ink_cyan, ink_magenta, ink_yellow}},
    {"VC", {ink_black, ink_cyan, ink_magenta, ink_yellow}},
    {"VL", {ink_light_cyan, ink_light_magenta}},
    {"LD", {ink_light_cyan, ink_light_magenta}},
    {"LS", {ink_black, ink_cyan, ink_magenta, ink_yellow, ink_light_cyan, ink_light_magenta}},
};

// Warnings: the code, the class it gives and the inks it concerns.
struct warning_row {
    const char *code;
    // Negative, so that it cannot be confused with a level, which is 0 or more.
    int level;
    int inks[3];
};
const warning_row warning_rows[] = {
    {"1501", -4, {ink_black}},
    {"1502", -4, {ink_photo_black}},
    {"1511", -4, {ink_yellow}},
    {"1512", -4, {ink_magenta}},
    {"1513", -4, {ink_cyan}},
    {"1534", -4, {ink_light_magenta}},
    {"1535", -4, {ink_light_cyan}},
    {"1561", -3, {ink_black}},
    {"1562", -3, {ink_yellow, ink_magenta, ink_cyan}},
    {"1510", -4, {ink_yellow, ink_magenta, ink_cyan}},
    {"1541", -5, {ink_cyan}},
    {"1542", -5, {ink_yellow, ink_magenta, ink_cyan}},
};

// Levels: the ink name of an item "name=percent" and its word.
struct level_row {
    const char *name;
    int ink;
};
// K, BK and MBK share the black word, so if a reply holds several of them the last one stays.
const level_row level_rows[] = {
    {"Y", ink_yellow}, {"M", ink_magenta}, {"C", ink_cyan}, {"R", ink_red},
    {"G", ink_green}, {"LM", ink_light_magenta}, {"LC", ink_light_cyan}, {"K", ink_black},
    {"GY", ink_grey}, {"BK", ink_black}, {"MBK", ink_black}, {"PBK", ink_photo_black},
};

// The list is passed to model_is without a length; the null pointer marks its end.
const char *const photo_black_models[] = {"i865", "iP4200", "iP4300", "iP5300", "iP4500", nullptr};
const char *const prepared_models[] = {"i320", "ip1500", "ip2200", nullptr};

// Longest status field kept.
const int field_size = 257;

// Copies the field that starts with key from the ';'-separated reply (at most 256 characters,
// without the key); false when there is none.
bool find_field(const char *reply, int length, const char *key, char *out)
{
    int key_length = int(std::strlen(key));
    int start = 0;
    // Emptied first, so a missing field reads as an empty string. get_ink_quantity relies on this
    // and does not look at the result.
    out[0] = 0;
    while (start < length) {
        int end = start;
        while (end < length && reply[end] != ';')
            end++;
        // The key must stand at the start of a field, and the length test keeps the comparison
        // inside it. In "CHD:CL;DWS:NO;" the key "DWS:" fails at 0, matches at 7 and yields "NO".
        if (end - start >= key_length && std::memcmp(reply + start, key, size_t(key_length)) == 0) {
            int n = end - start - key_length;
            if (n > field_size - 1)
                n = field_size - 1;
            std::memcpy(out, reply + start + key_length, size_t(n));
            out[n] = 0;
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The next ','-separated item of a field: its start and length; false at the end.
bool next_item(const char **cursor, const char **item, int *length)
{
    // Items point into the field and are not terminated, so they are valid only together with
    // their length. "A,,B" gives an empty item in the middle, while a comma at the very end gives
    // no further item.
    const char *s = *cursor;
    if (!*s)
        return false;
    const char *e = s;
    while (*e && *e != ',')
        e++;
    *item = s;
    *length = int(e - s);
    *cursor = *e ? e + 1 : e;
    return true;
}

// Compares the whole item, so "M" does not match "LM". The length is tested first, which keeps
// memcmp within both texts.
bool item_is(const char *item, int length, const char *text)
{
    return int(std::strlen(text)) == length && std::memcmp(item, text, size_t(length)) == 0;
}

// A percentage of at most three digits after "=": the level in tenths; false when malformed.
bool percent_value(const char *s, int length, int32_t *level)
{
    // "85" becomes 850 and "100" becomes 1000. On failure the level is left untouched, so the
    // caller must not use it.
    if (length < 1 || length > 3)
        return false;
    int32_t v = 0;
    for (int i = 0; i < length; i++) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *level = v * 10;
    return true;
}

} // namespace

// Maintenance commands can run without a print job. A buffer of the 4096 bytes that
// send_job_header asks for is not enough here and leads to a new allocation.
int canon_class::ensure_control_buffer()
{
    if (buffer_capacity >= 8192)
        return QF_OK;
    return alloc_buffer(8192);
}

// Opens the job in XML from level 5 on and adds nothing below that, where the BJL blocks stand
// alone. At levels above 8 both documents are closed again, so the caller opens its own operation
// next.
void canon_class::maintenance_job_start()
{
    if (info.model_level > 8) {
        canon_xml::open(this, "StartJob", "maintenance");
        buffer_text("<ivec:bidi>0</ivec:bidi>");
        canon_xml::close(this);
        canon_xml::open(this, "SetJobConfiguration", "maintenance");
        canon_xml::datetime(this);
        canon_xml::close(this);
    } else if (info.model_level >= 5) {
        fixed_job_start();
    }
}

void canon_class::device_job_start()
{
    if (info.model_level > 8) {
        canon_xml::open(this, "StartJob", "device");
        buffer_text("<ivec:bidi>0</ivec:bidi>");
        canon_xml::close(this);
        // Left open on purpose: the caller puts its content into SetConfiguration, and
        // maintenance_job_end closes it when operation_open is true.
        canon_xml::open(this, "SetConfiguration", "device");
        canon_xml::datetime(this);
    } else if (info.model_level >= 5) {
        fixed_job_start();
    }
}

// Ends with an open BJL block. The caller adds its command line and the BJLEND; the blocks before
// it are already complete.
void canon_class::maintenance_header()
{
    if (info.model_level > 4) {
        bjl_start();
        buffer_text("ControlMode=Driver\n$JobType=Mnt\n");
        buffer_text("BJLEND\n");
    }
    bjl_clock_block();
    bjl_start();
}

// Closes what the start methods opened and sends the whole buffer. Both arguments matter only
// above level 8; operation_open must be true exactly when an XML operation is still open, or the
// tags would not balance.
int canon_class::maintenance_job_end(const char *servicetype, bool operation_open)
{
    if (info.model_level > 8) {
        if (operation_open)
            canon_xml::close(this);
        canon_xml::open(this, "EndJob", servicetype);
        canon_xml::close(this);
    } else {
        xml_print_job_end();
    }
    return write_buffer_direct();
}

// A prepared file of the soft-weaving models, straight to the port; in the "i320" file every
// ESC ( z packet with 18 00 in its sixth and seventh byte gets the model's value there.
int canon_class::send_prepared(const char *name)
{
    uint8_t *data = nullptr;
    long length = 0;
    int rc = get_dump_file(name, &data, &length);
    if (rc != QF_OK)
        return rc;
    // Only the low byte is replaced and the 00 after it stays, so the value is cut to 8 bits. The
    // bound i + 6 keeps the last byte tested inside the file.
    if (model_is("i320"))
        for (long i = 0; i + 6 < length; i++)
            if (data[i] == 0x1B && data[i + 1] == '(' && data[i + 2] == 'z' && data[i + 5] == 0x18 &&
                data[i + 6] == 0x00)
                data[i + 5] = uint8_t(doc_info.driver_param[2]);
    rc = write_port(data, uint32_t(length));
    // Freed whether or not the write succeeded, as the data belongs to this method once
    // get_dump_file returns QF_OK.
    free_dump_file(data);
    return rc;
}

// Asks the printer for its status and fills the ink words in layers, each overriding the one
// before: unknown, fitted by head, warning class, then level. With head "CL", warning "1511" and
// level "Y=30", yellow goes from -1 to -2, -4 and finally 300.
int canon_class::get_ink_quantity()
{
    int32_t *v = control_values->value;
    // Set before any transfer, so the error returns below also report the operation as finished.
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_done;
    int rc = write_port_timeout(status_request, sizeof status_request);
    if (rc != QF_OK) {
        g_os->printerror("canon::get_ink_quantity: send status command failed");
        return rc;
    }
    // Reading at most 254 bytes leaves room for the terminator stored at reply[n].
    char reply[256];
    int n = read_port(reply, 254);
    if (n <= 0) {
        g_os->printerror("canon::get_ink_quantity: no input data");
        buffer_text("BJLEND\n");
        return QF_NO_DATA;
    }
    reply[n] = 0;
    char heads[field_size], warnings[field_size], levels[field_size];
    find_field(reply, n, "CHD:", heads);
    find_field(reply, n, "DWS:", warnings);
    find_field(reply, n, "CIR:", levels);
    // Three fields of up to 256 characters and 52 fixed ones make 820, which fits with the
    // terminator.
    char line[3 * field_size + 80];
    std::snprintf(line, sizeof line, "canon_class::get_ink_quantity: head: %s ink: %s newink: %s", heads,
                  warnings, levels);
    g_os->printlog_text(line);

    // Clears the whole ink range first, so inks the reply does not mention stay unknown instead of
    // keeping an older value.
    for (int i = QF_CTRL_INK_FIRST; i <= QF_CTRL_INK_LAST; i++)
        v[i] = level_unknown;
    const char *cursor = heads, *item;
    int length;
    while (next_item(&cursor, &item, &length))
        for (const head_row &h : head_rows)
            if (item_is(item, length, h.code))
                for (int k = 0; k < 6 && h.inks[k]; k++)
                    v[h.inks[k]] = level_fitted;
    // No head row lists photo black, so these models get it by name.
    if (model_is(photo_black_models))
        v[ink_photo_black] = level_fitted;
    // Takes back the black that a head code may have set above. It has to come after the head
    // loop.
    if (model_is("ip6600"))
        v[ink_black] = level_unknown;

    cursor = warnings;
    // An item that begins with "NO" ends the loop, and anything behind it is ignored.
    while (next_item(&cursor, &item, &length) && !(length >= 2 && std::memcmp(item, "NO", 2) == 0))
        for (const warning_row &w : warning_rows)
            if (item_is(item, length, w.code))
                for (int k = 0; k < 3 && w.inks[k]; k++)
                    v[w.inks[k]] = w.level;

    cursor = levels;
    while (next_item(&cursor, &item, &length)) {
        const char *eq = static_cast<const char *>(std::memchr(item, '=', size_t(length)));
        if (!eq)
            continue;
        int name_length = int(eq - item);
        int32_t level;
        // What follows the "=" is the percentage: "LM=85" has length 5 and name length 2, which
        // leaves two digits and the level 850. A malformed item is skipped and the class set
        // earlier remains.
        if (!percent_value(eq + 1, length - name_length - 1, &level))
            continue;
        for (const level_row &l : level_rows) {
            if (!item_is(item, name_length, l.name))
                continue;
            // Photo black also stands in for black as long as black is merely fitted. "PBK=40"
            // alone sets both to 400; a black level or warning already stored is kept, and a later
            // "BK" item still overwrites it.
            if (l.ink == ink_photo_black && v[ink_black] == level_fitted)
                v[ink_black] = level;
            v[l.ink] = level;
        }
    }

    rc = write_port_timeout(status_end, sizeof status_end);
    if (rc != QF_OK) {
        g_os->printerror("canon::get_ink_quantity: send end command failed");
        buffer_text("BJLEND\n");
        write_buffer_direct();
        return rc;
    }
    return QF_OK;
}

// Above level 8 the cleaning is one XML operation, left open for maintenance_job_end to close.
// Otherwise it is a line in the block that maintenance_header opened; if bjl_line returns null,
// the block goes out without one.
int canon_class::clean()
{
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_cleaning;
    const int level = control_info.param[0];
    const int group = control_info.param[1];
    maintenance_job_start();
    if (info.model_level > 8) {
        canon_xml::open(this, "Cleaning", "maintenance");
        canon_xml::fragment(this, "<ivec:type>%s</ivec:type><ivec:inkgroup>%s</ivec:inkgroup>",
                            canon_cleaning::type_name(level), canon_cleaning::group_name(group));
        return maintenance_job_end("maintenance", true);
    }
    maintenance_header();
    const char *line = canon_cleaning::bjl_line(level, group, doc_info.id);
    if (line)
        buffer_text(line);
    buffer_text("BJLEND\n");
    return maintenance_job_end("maintenance", false);
}

int canon_class::nozzle_check()
{
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = next_nozzle_check;
    // These models get a ready file such as "i320nozzlecheck" straight to the port, with no job
    // start or end around it.
    if (model_is(prepared_models)) {
        char name[32];
        std::snprintf(name, sizeof name, "%snozzlecheck",
                      model_is("i320") ? "i320" : model_is("ip1500") ? "ip1500" : "ip2200");
        return send_prepared(name);
    }
    maintenance_job_start();
    if (info.model_level > 8) {
        canon_xml::open(this, "TestPrint", "maintenance");
        buffer_text("<ivec:type>nozzle_check</ivec:type>");
        return maintenance_job_end("maintenance", true);
    }
    maintenance_header();
    // Only bins 1 and 2 have their own command; any other value gives the plain one. The XML
    // branch above does not use the bin.
    const int bin = control_info.param[1];
    buffer_text(bin == 1 ? "@TestPrint=NozzleCheckBin1\n"
                : bin == 2 ? "@TestPrint=NozzleCheckBin2\n"
                           : "@TestPrint=NozzleCheck\n");
    buffer_text("BJLEND\n");
    return maintenance_job_end("maintenance", false);
}

// Works across calls through QF_CTRL_STEP. Step 0 sends the command and asks the caller for the
// change; each later call sends nothing and reports the change as finished.
int canon_class::change_part(bool head)
{
    int32_t *v = control_values->value;
    const int step = v[QF_CTRL_STEP];
    // Advanced before sending, so a call after a failed write also takes the finishing branch.
    v[QF_CTRL_STEP] = step + 1;
    if (step != 0) {
        v[QF_CTRL_FINISHED] = 1;
        v[QF_CTRL_NEXT_ACTION] = next_change_finished;
        return QF_OK;
    }
    v[QF_CTRL_FINISHED] = 0;
    v[QF_CTRL_NEXT_ACTION] = head ? next_head_change : next_tank_change;
    maintenance_job_start();
    maintenance_header();
    buffer_text(head ? "@ChangeHead=1\n" : "@ChangeTank=Color\n");
    buffer_text("BJLEND\n");
    return maintenance_job_end("maintenance", false);
}

// The answer of an item: its own in the asked order, or the repeated one; false when the
// repeated item's number is outside the asked ones.
static bool item_value(const canon_align_record &r, const int32_t *v, int asked, int32_t *value)
{
    // An item with a real range takes the next answer in order. Otherwise its minimum is the index
    // of an earlier answer: minimum and maximum both 2 read the third one.
    int k = r.minimum < r.maximum ? asked : r.minimum;
    if (k < 0 || k >= 16)
        return false;
    *value = v[QF_CTRL_ALIGN_FIRST + k];
    return true;
}

// Appends one value item in its format.
static void put_item(canon_class *p, const canon_align_record &r, int32_t value)
{
    // The default format pads to two digits: 3 gives "+03" and -5 gives "-05". Zero has its own
    // case because the format would print "+00" instead of "000". The signed format prints 3 as
    // "+3".
    char text[320];
    if (r.flags == CANON_ALIGN_XML)
        std::snprintf(text, sizeof text, "<ivec:item sign=\"%s\">%d</ivec:item>", r.text, value);
    else if (r.flags == CANON_ALIGN_SIGNED)
        std::snprintf(text, sizeof text, "%s%+d\n", r.text, value);
    else if (value == 0)
        std::snprintf(text, sizeof text, "%s000\n", r.text);
    else
        std::snprintf(text, sizeof text, "%s%+2.2d\n", r.text, value);
    p->buffer_text(text);
}

// Walks a record list, with QF_CTRL_STEP holding the index between calls. A pattern record prints
// and asks for values; the next call sends the answers. For PATTERN, OPEN, ITEM, ITEM, CLOSE the
// first call leaves step 1 and the second sends records 1 to 4 and finishes at 5.
int canon_class::set_alignment()
{
    int32_t *v = control_values->value;
    const int type = control_info.param[0];
    const canon_align_record *list = canon_alignment::find_list(doc_info.id, type, info.model_level);
    if (!list) {
        g_os->printerror("canon::set_alignment: alignment not defined for this printer");
        return QF_FAILED;
    }
    int length = 0;
    while (list[length].kind != CANON_ALIGN_END)
        length++;
    const int step = v[QF_CTRL_STEP];
    // A step equal to length is let through: it lands on the end record, which matches no kind
    // below and returns QF_OK.
    if (step < 0 || step > length)
        return QF_OK;
    const canon_align_record &r = list[step];
    int rc;
    if (r.kind == CANON_ALIGN_PATTERN) {
        if (model_is(prepared_models)) {
            rc = send_prepared(model_is("i320") ? "i320align" : model_is("ip1500") ? "ip1500align" : "ip2200align");
        } else {
            maintenance_job_start();
            if (info.model_level > 8) {
                canon_xml::open(this, "TestPrint", "maintenance");
                buffer_text(r.text);
            } else {
                maintenance_header();
                buffer_text(r.text);
                buffer_text("BJLEND\n");
            }
            rc = maintenance_job_end("maintenance", info.model_level > 8);
        }
        int next = step + 1;
        v[QF_CTRL_STEP] = next;
        // Looks past an OPEN record to find the items, but the stored step stays on it, so that
        // the next call still sends its text.
        int i = next < length && list[next].kind == CANON_ALIGN_OPEN ? next + 1 : next;
        int asked = 0;
        for (; i < length && list[i].kind == CANON_ALIGN_ITEM; i++) {
            // Items without a range repeat an earlier answer and are not shown to the user.
            if (list[i].minimum >= list[i].maximum)
                continue;
            if (asked == 16) {
                g_os->printerror("canon::set_alignment: more than 16 values asked");
                return QF_FAILED;
            }
            // Names, minimums and maximums lie in parallel blocks of 16 words. Minimums use 37 to
            // 52 and maximums 53 to 68, right below the first ink word 69, so a seventeenth value
            // would spill into the next block.
            v[QF_CTRL_PATTERN_FIRST + asked] = list[i].name;
            v[37 + asked] = list[i].minimum;
            v[53 + asked] = list[i].maximum;
            asked++;
        }
        v[QF_CTRL_COUNT] = asked;
        v[QF_CTRL_FINISHED] = asked ? 0 : 1;
        v[QF_CTRL_NEXT_ACTION] = asked ? next_show_choices : next_done;
        return rc;
    }
    if (r.kind != CANON_ALIGN_ITEM && r.kind != CANON_ALIGN_OPEN)
        return QF_OK;

    // An OPEN record marks an answer set in XML; a bare item means BJL lines, which also need the
    // block from maintenance_header.
    const bool xml = r.kind == CANON_ALIGN_OPEN;
    int i = step;
    if (xml) {
        device_job_start();
        buffer_text(r.text);
        i++;
    } else {
        device_job_start();
        maintenance_header();
    }
    int asked = 0;
    // Must count asked items by the same range test as the pattern branch, or answers would go to
    // the wrong items.
    for (; i < length && list[i].kind == CANON_ALIGN_ITEM; i++) {
        int32_t value;
        if (!item_value(list[i], v, asked, &value)) {
            g_os->printerror("canon::set_alignment: item %d repeats no asked value", i);
            // Drops the half-built job, so nothing of it is sent. The step is not moved either.
            reset_buffer();
            return QF_FAILED;
        }
        if (list[i].minimum < list[i].maximum)
            asked++;
        put_item(this, list[i], value);
    }
    if (i < length && list[i].kind == CANON_ALIGN_CLOSE)
        buffer_text(list[i++].text);
    if (!xml)
        buffer_text("BJLEND\n");
    rc = maintenance_job_end("device", info.model_level > 8);
    v[QF_CTRL_STEP] = i;
    // Another pattern keeps the operation unfinished with no action for the user, so the next call
    // prints it.
    bool more = i < length && list[i].kind == CANON_ALIGN_PATTERN;
    v[QF_CTRL_FINISHED] = more ? 0 : 1;
    v[QF_CTRL_NEXT_ACTION] = more ? next_none : next_done;
    return rc;
}

// The record itself is only tested for null; the commands work on control_info and control_values.
// Since no document start needs to come first, the model values are loaded here too, before
// anything branches on the level.
int canon_class::driver_control(control_record *record, int)
{
    if (!record)
        return QF_FAILED;
    info.print_mode_base = (uint16_t)doc_info.driver_param[0];
    info.model_level = (uint16_t)doc_info.driver_param[1];
    info.duplex_code = (uint16_t)doc_info.duplex_param[0];
    int rc = ensure_control_buffer();
    if (rc != QF_OK)
        return rc;
    // Removes leftovers of earlier output, which would otherwise go out in front of the command.
    reset_buffer();
    switch (control_info.type) {
    case canon_ink:
        return get_ink_quantity();
    case canon_nozzlecheck:
        return nozzle_check();
    case canon_clean:
        return clean();
    case canon_align:
        return set_alignment();
    case canon_change_head:
        return change_part(true);
    case canon_change_ink:
        return change_part(false);
    default:
        return QF_NO_SEQUENCE;
    }
}
