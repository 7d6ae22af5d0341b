// HP maintenance commands: ink levels from the device id, nozzle check, head cleaning, test
// page and the two-step head alignment, as PML sequences and prepared printer data.
#include "printers/hp/hp_class.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"

namespace {

// Control types of the HP family.
enum { hp_ink = 1, hp_nozzlecheck = 2, hp_clean = 3, hp_testpage = 5, hp_align = 6 };

// Next actions of the caller.
enum { hp_show_choices = 1, hp_cleaning_started = 2, hp_done = 4, hp_show_ink = 6 };

// The universal exit sequence as a plain byte list, so it can close an array initialiser. It ends
// the cleaning, button and alignment commands below, but the records built by write_pml_record do
// not carry it.
#define HP_UEL 0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'
// d1 and d2 are the decimal digits of the byte count after "W". The count includes the four bytes
// of "PML " but not HP_UEL, so it must change with the body: clean_level0 has 13 body bytes, and 4
// + 13 gives '1', '7'.
#define HP_PML(d1, d2) 0x1B, '&', 'b', d1, d2, 'W', 'P', 'M', 'L', ' '

const uint8_t clean_level0[] = {HP_PML('1', '7'), 0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05,
                                0x01, 0x01, 0x04, 0x02, 0x01, 0x2C, HP_UEL};
const uint8_t clean_level1[] = {HP_PML('1', '6'), 0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05,
                                0x01, 0x01, 0x04, 0x01, 0x64, HP_UEL};
const uint8_t clean_level2[] = {HP_PML('1', '6'), 0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05,
                                0x01, 0x01, 0x04, 0x01, 0xC8, HP_UEL};
// Unlike its neighbours this is no PML record and has no byte count. driver_control sends it for
// both the nozzle check and the test page of the button_models.
const uint8_t button_push[] = {0x1B, '%', 'P', 'u', 'i', 'f', 'p', '.', 'm', 'u', 'l', 't',
                               'i', '_', 'b', 'u', 't', 't', 'o', 'n', '_', 'p', 'u', 's', 'h',
                               ' ', '3', ';', 'u', 'd', 'w', '.', 'q', 'u', 'i', 't', ';', HP_UEL};
const uint8_t align_command[] = {HP_PML('1', '5'), 0x04, 0x00, 0x04, 0x01, 0x01, 0x05, 0x02,
                                 0x04, 0x02, 0x04, 0x4C, HP_UEL};

// The length is stored because the sequences contain zero bytes and cannot be measured as strings.
struct hp_sequence {
    const uint8_t *bytes;
    uint32_t length;
};
// Indexed directly by the cleaning level, so the order matters and the range check in
// driver_control must follow the number of entries.
const hp_sequence clean_levels[] = {{clean_level0, sizeof clean_level0},
                                    {clean_level1, sizeof clean_level1},
                                    {clean_level2, sizeof clean_level2}};

// One alignment value record: the PML body and how the value follows it. value_index 0:
// the body alone; else the value is (offset + factor x record[value_index]).
struct hp_align_record {
    uint8_t body[12];
    // Index into control_record::value, 1 to 4 in the tables below. Because 0 means "no value",
    // value[0] cannot serve as a source.
    int value_index;
    int factor;
    int offset;
};

// The value records of the alignment: a value byte (v - centre) x 12 after the whole body.
const hp_align_record value_b = {{0x04, 0x00, 0x06, 0x01, 0x04, 0x01, 0x05, 0x01, 0x04, 0x20, 0x01, 0x03}, 0, 0, 0};
// Order matters: a two-value alignment sends just the first four records, which use choices 1 and
// 2, and a four-value one sends all seven. The offset puts zero at the middle choice: -72 + 12 x 6
// = 0 for the first two values, -36 + 12 x 3 = 0 for the others.
const hp_align_record value_records[] = {
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x05, 0x08, 0x01}, 1, 12, -72},
    value_b,
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x06, 0x08, 0x01}, 2, 12, -72},
    value_b,
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x01, 0x07, 0x08, 0x01}, 3, 12, -36},
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x07, 0x08, 0x01}, 4, 12, -36},
    value_b,
};

// The records of the "DJ3820": the first 11 bytes of the body, then the value in a length
// byte and one or four bytes.
const hp_align_record dj3820_records[] = {
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x06, 0x08, 0x00}, 2, -12, 72},
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x05, 0x08, 0x00}, 1, 12, -72},
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x01, 0x07, 0x08, 0x00}, 3, -12, 72},
    {{0x04, 0x00, 0x07, 0x01, 0x04, 0x01, 0x05, 0x03, 0x02, 0x07, 0x08, 0x00}, 4, -6, 36},
    value_b,
};

const char *const button_models[] = {"DJ5550", "SPRINT", "DEDEZIRI", nullptr};

// Parses a decimal number at s (at most six digits); false when no digit follows.
bool read_level(const char *s, int32_t *level)
{
    int32_t v = 0;
    int digits = 0;
    while (s[digits] >= '0' && s[digits] <= '9' && digits < 6)
        v = v * 10 + (s[digits++] - '0');
    // Without a digit *level stays untouched, so a caller's preset of -1 survives.
    if (digits == 0)
        return false;
    *level = v * 10;
    // The result is in tenths of the parsed number: "050" gives 500. Six digits give at most
    // 9999990, which fits 32 bits.
    return true;
}

} // namespace

// ESC "&b", the count of the bytes after "W", "W", "PML ", the body and the value bytes.
static int write_pml_record(printer_class *printer, const uint8_t *body, int body_length,
                            const uint8_t *value, int value_length)
{
    // The longest record comes from a negative DJ3820 value: 6 header bytes, "PML ", 11 body bytes
    // and 5 value bytes, 26 in all.
    uint8_t record[40];
    int count = 4 + body_length + value_length;
    int n = 0;
    record[n++] = 0x1B;
    record[n++] = '&';
    record[n++] = 'b';
    // The count is written as exactly two digits, so it must stay below 100. A 12-byte body with
    // one value byte gives 4 + 12 + 1 = 17.
    record[n++] = uint8_t('0' + count / 10);
    record[n++] = uint8_t('0' + count % 10);
    record[n++] = 'W';
    std::memcpy(record + n, "PML ", 4);
    n += 4;
    std::memcpy(record + n, body, size_t(body_length));
    n += body_length;
    std::memcpy(record + n, value, size_t(value_length));
    n += value_length;
    return printer->write_port(record, uint32_t(n));
}

// The value of a record from the user's choice, computed wide so no choice can overflow.
static int64_t record_value(const hp_align_record &r, const control_record *rec)
{
    return int64_t(r.offset) + int64_t(r.factor) * rec->value[r.value_index];
}

// The alignment value records in order; the first failed write ends them.
static int send_align_values(printer_class *printer, const control_record *rec,
                             const hp_align_record *records, int count, bool dj3820)
{
    for (int i = 0; i < count; i++) {
        const hp_align_record &r = records[i];
        uint8_t value[5];
        int value_length = 0;
        int body_length = 12;
        if (r.value_index != 0) {
            int64_t v = record_value(r, rec);
            if (!dj3820) {
                // The low byte keeps the two's complement form: choice 1 with factor 12 and offset
                // -72 gives -60, sent as 0xC4. The length byte 0x01 is already the last byte of
                // the body.
                value[value_length++] = uint8_t(v & 0xFF);
            } else {
                // The twelfth body byte is a placeholder here; the length byte written below takes
                // its place. Records without a value still send all 12 bytes.
                body_length = 11;
                if (v >= 0) {
                    value[value_length++] = 0x01;
                    value[value_length++] = uint8_t(v & 0xFF);
                } else {
                    // Negative values go as four bytes, high byte first. Choice 11 with factor -12
                    // and offset 72 gives -60, sent as 04 FF FF FF C4.
                    uint32_t u = uint32_t(v);
                    value[value_length++] = 0x04;
                    for (int s = 24; s >= 0; s -= 8)
                        value[value_length++] = uint8_t(u >> s);
                }
            }
        }
        int rc = write_pml_record(printer, r.body, body_length, value, value_length);
        if (rc != QF_OK)
            return rc;
    }
    return QF_OK;
}

int hp_class::ink_query()
{
    int32_t *v = control_values->value;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = hp_show_ink;
    // Presetting -1 marks a level as unknown, both on the early returns and when one of the two
    // fields is absent.
    for (int i = QF_CTRL_INK_FIRST; i <= QF_CTRL_INK_LAST; i++)
        v[i] = -1;
    char id[port_class::device_id_size];
    if (read_idstring(id, int(sizeof id)) <= 0)
        return QF_NO_DATA;
    const char *status = std::strstr(id, "VSTATUS:");
    if (!status)
        return QF_NO_DATA;
    status += 8;
    const char *kp = std::strstr(status, "KP");
    if (kp)
        read_level(kp + 2, &v[QF_CTRL_INK_FIRST]);
    const char *cp = std::strstr(status, "CP");
    int32_t colour;
    // One "CP" number fills all three colour slots. The slots are written only after a successful
    // parse, since colour has no value otherwise.
    if (cp && read_level(cp + 2, &colour))
        v[QF_CTRL_INK_FIRST + 1] = v[QF_CTRL_INK_FIRST + 2] = v[QF_CTRL_INK_FIRST + 3] = colour;
    // Black and colour both at 0 count as no reading. A missing field is -1 and does not trigger
    // this.
    if (v[QF_CTRL_INK_FIRST] == 0 && v[QF_CTRL_INK_FIRST + 1] == 0)
        return QF_NO_DATA;
    return QF_OK;
}

// The step counter lives in the control record, so the caller must hand it back between calls:
// step 0 prints the pattern and describes the choices, step 1 sends the values chosen. Later steps
// send nothing and return QF_OK.
int hp_class::align_step()
{
    int32_t *v = control_values->value;
    const int p = control_info.param[0];
    const bool dj3820 = model("DJ3820");
    const int step = v[QF_CTRL_STEP];
    v[QF_CTRL_COUNT] = p;
    v[QF_CTRL_STEP] = step + 1;
    if (step == 0) {
        // Without values to choose, a single command is the whole alignment, so it finishes in
        // step 0.
        if (p == 0) {
            v[QF_CTRL_FINISHED] = 1;
            v[QF_CTRL_NEXT_ACTION] = hp_done;
            return write_port(align_command, sizeof align_command);
        }
        v[QF_CTRL_FINISHED] = 0;
        v[QF_CTRL_NEXT_ACTION] = hp_show_choices;
        for (int i = 0; i < 4; i++) {
            // Entries 0 and 1 are offered for any nonzero count, 2 and 3 only when it is 4.
            // Unoffered entries are cleared so nothing stale remains.
            bool offered = i < 2 || p == 4;
            v[37 + i] = offered ? 1 : 0;
            // The number of choices has to fit the record tables: 11 where the zero value lies at
            // choice 6, 5 where it lies at choice 3. Changing one side shifts the centre.
            v[53 + i] = !offered ? 0 : (i < 2 || dj3820) ? 11 : 5;
        }
        if (p != 4)
            return send_dump_file("dj890alignpattern");
        return send_dump_file(dj3820 ? "dj3820alignpattern" : "dj895alignpattern");
    }
    if (step != 1)
        return QF_OK;
    v[QF_CTRL_FINISHED] = 1;
    v[QF_CTRL_NEXT_ACTION] = hp_done;
    int rc;
    if (p == 4 && dj3820) {
        rc = send_align_values(this, control_values, dj3820_records, 5, true);
        // The control dump follows only when all value records were written; a failed write is
        // returned instead.
        return rc != QF_OK ? rc : send_dump_file("dj3820aligncontrol");
    }
    if (p == 4) {
        rc = send_align_values(this, control_values, value_records, 7, false);
        return rc != QF_OK ? rc : send_dump_file("dj895aligncontrol");
    }
    rc = send_align_values(this, control_values, value_records, 4, false);
    if (rc != QF_OK)
        return rc;
    return send_dump_file(model("DJ640") ? "dj640aligncontrol" : "dj890aligncontrol");
}

int hp_class::driver_control(control_record *record, int)
{
    if (!record)
        return QF_FAILED;
    int32_t *v = record->value;
    // These models take the button command in place of a dump file, so this test comes before the
    // model-specific dumps.
    const bool button = hp_model_in(doc_info.id, button_models);
    switch (control_info.type) {
    case hp_ink:
        return ink_query();
    case hp_nozzlecheck:
        if (button)
            return write_port(button_push, sizeof button_push);
        return send_dump_file(model("DJ640") ? "dj640testpage" : "dj895cleancontrol");
    case hp_clean: {
        v[QF_CTRL_FINISHED] = 1;
        v[QF_CTRL_NEXT_ACTION] = hp_cleaning_started;
        int level = control_info.param[0];
        // The level indexes clean_levels, so it is checked first. The finished flag and next
        // action are already set when a bad level fails.
        if (level < 0 || level > 2) {
            g_os->printerror("hp::driver_control: non supported cleaning mode");
            return QF_FAILED;
        }
        return write_port(clean_levels[level].bytes, clean_levels[level].length);
    }
    case hp_testpage:
        if (button)
            return write_port(button_push, sizeof button_push);
        if (model("DJ890"))
            return send_dump_file("dj890testpage");
        return send_dump_file(model("DJ640") ? "dj640testpage" : "dj970testpage");
    case hp_align:
        return align_step();
    default:
        return QF_NO_SEQUENCE;
    }
}
