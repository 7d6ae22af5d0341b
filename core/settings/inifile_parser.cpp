// inifile parser: cuts the text buffer into sections, items and values in place. It is driven
// by the text length, not by zero bytes, because packed values may hold any byte.
#include "settings/inifile.h"

#include <cstdio>
#include <cstdlib>

#include "support/support.h"
#include "system/os_class.h"

namespace {

// Backslash sequences of quoted values: the character after the backslash and its meaning.
const char backslash_sequences[][2] = {
    {'"', '"'}, {'\\', '\\'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
};

// Control bytes that open a packed value.
const unsigned char packed_bytes = 0x01;
const unsigned char packed_words = 0x02;
const unsigned char packed_hex = 0x06;

// Zero, line feed, carriage return and form feed end a line.
inline bool is_line_end(unsigned char c)
{
    return c == 0 || c == '\n' || c == '\r' || c == '\f';
}

// A semicolon outside a quoted value ends the meaningful part of a line as well.
inline bool is_meaning_end(unsigned char c)
{
    return is_line_end(c) || c == ';';
}

// One pass over the text buffer of a file.
class ini_parser {
public:
    explicit ini_parser(inifile *file)
        : file_(file), t_(reinterpret_cast<unsigned char *>(file->text)),
          len_(file->text_length), p_(0), last_section_(nullptr), last_item_(nullptr),
          last_param_(nullptr), next_number_(256) {}

    int run();

private:
    void skip_blanks()
    {
        while (p_ < len_ && t_[p_] == ' ')
            p_++;
    }
    // Moves past the next line end (the rest of the line is a comment or ignored).
    void skip_line()
    {
        while (p_ < len_ && !is_line_end(t_[p_]))
            p_++;
        if (p_ < len_)
            p_++;
    }
    // Continues after a value or header that ended at position q with the byte delim, which
    // may already have been overwritten by the cut.
    void finish_line(int64_t q, unsigned char delim)
    {
        p_ = q;
        if (p_ >= len_)
            return;
        p_++;
        if (delim == ';')
            skip_line();
    }

    int section_line();
    int item_line();
    int values();
    int packed_numbers(unsigned char kind);
    int packed_hex_value();
    int add_value(char *text, int owned, int quoted);
    int add_copy(const char *text, int quoted);
    int truncated();

    inifile *file_;
    unsigned char *t_;
    int64_t len_;
    int64_t p_;
    inisection *last_section_;
    iniitem *last_item_;
    iniparam *last_param_;
    int32_t next_number_;
};

int ini_parser::run()
{
    if (!t_)
        return QF_OK;
    while (p_ < len_) {
        skip_blanks();
        if (p_ >= len_)
            break;
        unsigned char c = t_[p_];
        if (is_line_end(c)) {
            p_++;
            continue;
        }
        int result = c == '[' ? section_line() : item_line();
        if (result != QF_OK)
            return result;
    }
    return QF_OK;
}

int ini_parser::section_line()
{
    int64_t start = p_ + 1;
    int64_t q = start;
    while (q < len_ && !is_meaning_end(t_[q]) && t_[q] != ']')
        q++;
    char *name = iniparam::empty_text;
    unsigned char delim = q < len_ ? t_[q] : 0;
    if (delim == ']') {
        name = reinterpret_cast<char *>(t_ + start);
        t_[q] = 0;
    }
    inisection *section = inisection::create(name, 0);
    if (!section)
        return QF_NO_MEMORY;
    if (last_section_)
        last_section_->next = section;
    else
        file_->first_section = section;
    last_section_ = section;
    last_item_ = nullptr;
    // Text after the closing bracket is ignored up to the line end.
    p_ = q;
    if (delim == ']')
        p_++;
    skip_line();
    return QF_OK;
}

int ini_parser::item_line()
{
    int64_t start = p_;
    int64_t eq = p_;
    while (eq < len_ && !is_meaning_end(t_[eq]) && t_[eq] != '=')
        eq++;
    if (eq >= len_ || t_[eq] != '=') {
        p_ = eq;
        skip_line();
        return QF_OK;
    }
    if (!last_section_)
        return QF_FAILED;
    int64_t name_end = eq;
    while (name_end > start && t_[name_end - 1] == ' ')
        name_end--;
    t_[name_end] = 0;
    iniitem *item = iniitem::create(reinterpret_cast<char *>(t_ + start), 0, &file_->pool);
    if (!item)
        return QF_NO_MEMORY;
    item->number = next_number_++;
    if (last_item_)
        last_item_->next = item;
    else
        last_section_->first_item = item;
    last_item_ = item;
    last_param_ = nullptr;
    p_ = eq + 1;
    int result = values();
    if (result != QF_OK)
        return result;
    // An item always has at least one value.
    if (!last_param_ && (result = add_value(iniparam::empty_text, 0, 0)) != 0)
        return result;
    // A scrambled last value is restored in place; any other text passes unchanged.
    if (last_param_->text[0] && g_support->uncryptstring(last_param_->text) == 0)
        file_->holds_secret = 1;
    return QF_OK;
}

int ini_parser::values()
{
    int first = 1;
    for (;;) {
        skip_blanks();
        unsigned char c = p_ < len_ ? t_[p_] : 0;
        if (is_meaning_end(c)) {
            // "name=" gives one empty value; a value after a final comma is dropped.
            if (first) {
                int result = add_value(iniparam::empty_text, 0, 0);
                if (result != QF_OK)
                    return result;
            }
            finish_line(p_, c);
            return QF_OK;
        }
        first = 0;
        if (c == packed_bytes || c == packed_words)
            return packed_numbers(c);
        int result;
        if (c == packed_hex) {
            if ((result = packed_hex_value()) != 0)
                return result;
            if (p_ < len_ && t_[p_] == ',') {
                p_++;
                continue;
            }
            // The byte after the value is the line end, consumed unread.
            if (p_ < len_)
                p_++;
            return QF_OK;
        }
        if (c == '"') {
            int64_t q = p_ + 1;
            int closed = 0;
            while (q < len_ && !is_line_end(t_[q])) {
                if (t_[q] == '\\' && q + 1 < len_ && !is_line_end(t_[q + 1])) {
                    q += 2;
                    continue;
                }
                if (t_[q] == '"') {
                    closed = 1;
                    break;
                }
                q++;
            }
            if (!closed) {
                // A missing closing quote ends the line with an empty, unquoted value.
                if ((result = add_value(iniparam::empty_text, 0, 0)) != 0)
                    return result;
                p_ = q;
                skip_line();
                return QF_OK;
            }
            t_[q] = 0;
            char *value = reinterpret_cast<char *>(t_ + p_ + 1);
            inifile::un_backslash(value);
            if ((result = add_value(value, 0, 1)) != 0)
                return result;
            // Text between the closing quote and the next comma or line end is ignored.
            q++;
            while (q < len_ && t_[q] != ',' && !is_meaning_end(t_[q]))
                q++;
            if (q < len_ && t_[q] == ',') {
                p_ = q + 1;
                continue;
            }
            finish_line(q, q < len_ ? t_[q] : 0);
            return QF_OK;
        }
        int64_t start = p_;
        int64_t q = p_;
        while (q < len_ && t_[q] != ',' && !is_meaning_end(t_[q]))
            q++;
        int64_t end = q;
        while (end > start && t_[end - 1] == ' ')
            end--;
        unsigned char delim = q < len_ ? t_[q] : 0;
        t_[end] = 0;
        if ((result = add_value(reinterpret_cast<char *>(t_ + start), 0, 0)) != 0)
            return result;
        if (delim == ',') {
            p_ = q + 1;
            continue;
        }
        finish_line(q, delim);
        return QF_OK;
    }
}

int ini_parser::packed_numbers(unsigned char kind)
{
    int width = kind == packed_bytes ? 1 : 2;
    int64_t q = p_ + 1;
    if (len_ - q < width)
        return truncated();
    int64_t count = width == 1 ? t_[q] : (static_cast<int64_t>(t_[q]) << 8 | t_[q + 1]);
    q += width;
    if (count * width > len_ - q)
        return truncated();
    for (int64_t i = 0; i < count; i++, q += width) {
        unsigned value = width == 1 ? t_[q] : (static_cast<unsigned>(t_[q]) << 8 | t_[q + 1]);
        char digits[8];
        std::snprintf(digits, sizeof(digits), "%u", value);
        int result = add_copy(digits, 0);
        if (result != QF_OK)
            return result;
    }
    // The byte after the last packed byte is the item's line end, consumed unread.
    p_ = q < len_ ? q + 1 : q;
    return QF_OK;
}

int ini_parser::packed_hex_value()
{
    static const char digits[] = "0123456789abcdef";
    int64_t q = p_ + 1;
    if (q >= len_)
        return truncated();
    int64_t count = t_[q++];
    if (count > len_ - q)
        return truncated();
    int64_t convert = count < inifile::max_hex_bytes ? count : inifile::max_hex_bytes;
    char *work = file_->work;
    for (int64_t i = 0; i < convert; i++) {
        work[2 * i] = digits[t_[q + i] >> 4];
        work[2 * i + 1] = digits[t_[q + i] & 15];
    }
    work[2 * convert] = 0;
    p_ = q + count;
    return add_copy(work, 1);
}

int ini_parser::truncated()
{
    g_os->printerror("inifile::parse: packed value runs past the end of the file");
    return QF_FAILED;
}

int ini_parser::add_value(char *text, int owned, int quoted)
{
    iniparam *param = iniparam::create(&file_->pool);
    if (!param) {
        if (owned)
            std::free(text);
        return QF_NO_MEMORY;
    }
    param->text = text;
    param->owned = owned;
    param->quoted = quoted;
    if (last_param_)
        last_param_->next = param;
    else
        last_item_->first_param = param;
    last_param_ = param;
    return QF_OK;
}

int ini_parser::add_copy(const char *text, int quoted)
{
    char *copy = iniparam::copy_text(text);
    if (!copy)
        return QF_NO_MEMORY;
    return add_value(copy, 1, quoted);
}

} // namespace

int inifile::parse()
{
    ini_parser parser(this);
    return parser.run();
}

void inifile::un_backslash(char *value)
{
    if (!value)
        return;
    char *r = value;
    char *w = value;
    while (*r) {
        if (*r != '\\') {
            *w++ = *r++;
            continue;
        }
        char c = r[1];
        if (!c) {
            // A backslash at the very end of the value stays.
            *w++ = *r++;
            break;
        }
        char resolved = 0;
        for (const auto &sequence : backslash_sequences)
            if (sequence[0] == c)
                resolved = sequence[1];
        if (resolved) {
            *w++ = resolved;
        } else {
            g_os->printerror("inifile::un_backslash: unknown sequence \\%c",
                             static_cast<unsigned char>(c));
            *w++ = '\\';
        }
        r += 2;
    }
    *w = 0;
}
