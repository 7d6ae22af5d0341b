// inifile writers: the text form, the packed form and the bit-inverted form with checksum.
// Every form goes through a temporary file that replaces the old one only when all worked.
#include "settings/inifile.h"

#include <cstring>

#include "support/support.h"
#include "system/os_class.h"
#include "system/replace_file.h"

// Where written bytes go: a replacing file, a memory buffer, or nowhere (counting only).
struct ini_sink {
    replace_file_class *file = nullptr;
    unsigned char *buffer = nullptr;
    uint64_t capacity = 0;
    uint64_t used = 0;

    void put(const void *data, size_t n)
    {
        if (file) {
            file->write(data, n); // a failure is remembered and reported by commit
        } else if (buffer && used + n <= capacity) {
            std::memcpy(buffer + used, data, n);
        }
        used += n;
    }
    void put_byte(unsigned char c) { put(&c, 1); }
    void put_text(const char *text) { put(text, std::strlen(text)); }
};

namespace {

// Escapes of quoted values: the character and the letter written after the backslash.
const char escapes[][2] = {
    {'\t', 't'}, {'\n', 'n'}, {'\r', 'r'}, {'"', '"'}, {'\\', '\\'},
};

// 1 when text is the plain decimal form of a number from 0 to max: digits only, no leading
// zero. Texts such as "1-2", "007" or "2024-01-05" stay texts.
int plain_number(const char *text, unsigned max)
{
    if (!text[0] || (text[0] == '0' && text[1]))
        return 0;
    unsigned value = 0;
    for (const char *c = text; *c; c++) {
        if (*c < '0' || *c > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(*c - '0');
        if (value > max)
            return 0;
    }
    return 1;
}

// 1 when every value of the item (1 to max_count of them) is a plain number up to max.
int all_plain_numbers(const iniitem *item, unsigned max, unsigned max_count)
{
    unsigned count = 0;
    for (const iniparam *param = item->first_param; param; param = param->next) {
        if (++count > max_count || !plain_number(param->text, max))
            return 0;
    }
    return count > 0;
}

unsigned count_params(const iniitem *item)
{
    unsigned count = 0;
    for (const iniparam *param = item->first_param; param; param = param->next)
        count++;
    return count;
}

// 1 when an unquoted value can be written as packed hexadecimal: an even number of at most
// 254 characters 0-9 and a-f (an empty text too).
int is_packable_hex(const char *text)
{
    size_t n = 0;
    for (const char *c = text; *c; c++, n++)
        if (!((*c >= '0' && *c <= '9') || (*c >= 'a' && *c <= 'f')))
            return 0;
    return n % 2 == 0 && n <= 2 * static_cast<size_t>(inifile::max_hex_bytes);
}

unsigned hex_digit(char c)
{
    return c <= '9' ? static_cast<unsigned>(c - '0') : static_cast<unsigned>(c - 'a' + 10);
}

} // namespace

void inifile::backslash(ini_sink *sink, const char *value)
{
    sink->put_byte('"');
    for (const char *c = value; *c; c++) {
        char letter = 0;
        for (const auto &escape : escapes)
            if (escape[0] == *c)
                letter = escape[1];
        if (letter) {
            sink->put_byte('\\');
            sink->put_byte(static_cast<unsigned char>(letter));
        } else {
            sink->put_byte(static_cast<unsigned char>(*c));
        }
    }
    sink->put_byte('"');
}

void inifile::emit_packed_values(ini_sink *sink, const iniitem *item)
{
    unsigned count = count_params(item);
    if (all_plain_numbers(item, 255, 255)) {
        sink->put_byte(0x01);
        sink->put_byte(static_cast<unsigned char>(count));
        for (const iniparam *param = item->first_param; param; param = param->next)
            sink->put_byte(static_cast<unsigned char>(param->get_number()));
        return;
    }
    if (all_plain_numbers(item, 65535, 65535)) {
        sink->put_byte(0x02);
        sink->put_byte(static_cast<unsigned char>(count >> 8));
        sink->put_byte(static_cast<unsigned char>(count & 0xFF));
        for (const iniparam *param = item->first_param; param; param = param->next) {
            unsigned value = static_cast<unsigned>(param->get_number());
            sink->put_byte(static_cast<unsigned char>(value >> 8));
            sink->put_byte(static_cast<unsigned char>(value & 0xFF));
        }
        return;
    }
    for (const iniparam *param = item->first_param; param; param = param->next) {
        if (param != item->first_param)
            sink->put_byte(',');
        if (param->quoted) {
            backslash(sink, param->text);
        } else if (is_packable_hex(param->text)) {
            size_t n = std::strlen(param->text) / 2;
            sink->put_byte(0x06);
            sink->put_byte(static_cast<unsigned char>(n));
            for (size_t i = 0; i < n; i++)
                sink->put_byte(static_cast<unsigned char>(hex_digit(param->text[2 * i]) << 4 |
                                                          hex_digit(param->text[2 * i + 1])));
        } else {
            sink->put_text(param->text);
        }
    }
}

void inifile::emit(ini_sink *sink, int packed) const
{
    for (const inisection *section = first_section; section; section = section->next) {
        sink->put_text("\n[");
        sink->put_text(section->name);
        sink->put_text("]\n");
        for (const iniitem *item = section->first_item; item; item = item->next) {
            sink->put_text(item->name);
            sink->put_byte('=');
            if (packed) {
                emit_packed_values(sink, item);
            } else {
                for (const iniparam *param = item->first_param; param; param = param->next) {
                    if (param != item->first_param)
                        sink->put_byte(',');
                    // An empty last value after a comma is quoted, or the reader would drop it.
                    if (param->quoted ||
                        (!param->text[0] && !param->next && param != item->first_param))
                        backslash(sink, param->text);
                    else
                        sink->put_text(param->text);
                }
            }
            sink->put_byte('\n');
        }
    }
}

int inifile::open_output(replace_file_class *out, const char *path) const
{
    // A file that holds a password, scrambled or restored, is readable by its owner only,
    // unless other users must read it (its passwords then stay scrambled).
    if (!path || out->open(path, holds_secret && !shared ? 0600 : -1) != 0) {
        g_os->printerror("inifile::write: could not open output file");
        g_os->printlog_text(path ? path : "");
        return QF_NOT_OPENED;
    }
    return QF_OK;
}

int inifile::commit_output(replace_file_class *out, const char *path)
{
    if (out->commit() != 0) {
        g_os->printerror("inifile::write: could not write output file");
        g_os->printlog_text(path);
        return QF_WRITE_FAILED;
    }
    return QF_OK;
}

int inifile::write(const char *path, int packed)
{
    replace_file_class out;
    int result = open_output(&out, path);
    if (result != QF_OK)
        return result;
    ini_sink sink;
    sink.file = &out;
    emit(&sink, packed);
    return commit_output(&out, path);
}

int inifile::write_binary(const char *path)
{
    // The packed form is measured, then built in memory, so the file is written only once.
    ini_sink counter;
    emit(&counter, 1);
    uint64_t size = counter.used;
    if (size + 4 > UINT32_MAX)
        return QF_NO_MEMORY;
    unsigned char *buffer = static_cast<unsigned char *>(
        g_support->memalloc(static_cast<uint32_t>(size + 4), "inifile::write_binary(buffer)"));
    if (!buffer)
        return QF_NO_MEMORY;
    ini_sink filler;
    filler.buffer = buffer;
    filler.capacity = size;
    emit(&filler, 1);
    uint32_t crc = support::compute_crc(buffer, static_cast<size_t>(size));
    for (uint64_t i = 0; i < size; i++)
        buffer[i] = static_cast<unsigned char>(~buffer[i]);
    for (int i = 0; i < 4; i++)
        buffer[size + i] = static_cast<unsigned char>(crc >> (8 * i));
    replace_file_class out;
    int result = open_output(&out, path);
    if (result == QF_OK) {
        out.write(buffer, static_cast<size_t>(size + 4));
        result = commit_output(&out, path);
    }
    g_support->memfree(buffer);
    return result;
}
