// ppdfile_class: construction, the label and keyword texts of the PPD writer, and the lookup
// of the driver name in a written PPD file. The option reader is in ppdfile_defaults.cpp.
#include "ppd/ppdfile_class.h"
#include "support/result_codes.h"

#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

#include "driverdata/qffile_class.h"
#include "settings/localefile_class.h"
#include "support/support.h"

const char *const ppdfile_class::release_version = "1.0";
const char *const ppdfile_class::release_date = "17-DEC-2026";

ppdfile_class::ppdfile_class(qffile_class *reader)
    : driverdata(reader), reader_(nullptr), locale_(nullptr), prefs_(nullptr), desc_(nullptr),
      resolutions_(nullptr), resolution_count_(0), default_resolution_(0), file_(nullptr),
      write_failed_(0), output_fd_(-1), raster_(0), gui_mode_(1)
{
    driver_name_[0] = 0;
    output_path_[0] = 0;
    option_text_[0] = 0;
    gui_mode_name_[0] = 0;
    cartridge_colours_[0] = 0;
    text_[0] = 0;
    keyword_[0] = 0;
    for (int &flag : flags_)
        flag = 1;
}

ppdfile_class::~ppdfile_class()
{
    reader_ = nullptr;
    if (locale_) {
        locale_->close_iconv();
        locale_->close();
        locale_->~localefile_class();
        std::free(locale_);
        locale_ = nullptr;
    }
}

const char *ppdfile_class::ppd_text(const char *name, int mode, const char *section,
                                    const char *text)
{
    if (mode == 0) {
        support::safe_strncpy(text_, qffile_class::pagesize_keyword(name), sizeof(text_));
        return text_;
    }
    const char *label = name ? name : "";
    if (text && *text) {
        label = text;
    } else if (section && locale_ && locale_->is_loaded()) {
        // A section the file lacks gives the name itself as the label.
        if (locale_->select_section(section) == 0)
            label = locale_->get_text(name, label);
    }
    char converted[localefile_class::text_size];
    if (mode == 1 && locale_)
        locale_->convert(converted, label);
    else
        support::safe_strncpy(converted, label, sizeof(converted));
    // Control characters and the characters that end a PPD translation string become
    // hexadecimal substrings; bytes from 0x80 up stay as they are (ISO-8859-1).
    static const char hex[] = "0123456789abcdef";
    size_t n = 0;
    for (const unsigned char *p = (const unsigned char *)converted; *p && n <= 254; p++) {
        unsigned char c = *p;
        if (c < 0x20 || c == '<' || c == ':' || c == '>') {
            text_[n++] = '<';
            text_[n++] = hex[c >> 4];
            text_[n++] = hex[c & 15];
            text_[n++] = '>';
        } else {
            text_[n++] = (char)c;
        }
    }
    text_[n] = 0;
    return text_;
}

void ppdfile_class::text_into(char *out, const char *name, int mode, const char *section,
                              const char *text)
{
    support::safe_strncpy(out, ppd_text(name, mode, section, text), QF_PPD_TEXT);
}

void ppdfile_class::option_label(char *out, const char *keyword)
{
    text_into(out, keyword, 1, "ppdoption", nullptr);
}

int ppdfile_class::read_driver_name(const char *ppd_path, char *name, int size)
{
    static const char marker[] = "<</morvPrinterDriver(";
    if (size <= 0)
        return 1;
    name[0] = 0;
    int fd = ::open(ppd_path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QF_NOT_OPENED;
    // The code sits in the last group of the file; a window that keeps the marker length
    // from the previous block finds it across block ends.
    char buf[4096 + sizeof(marker)];
    size_t kept = 0;
    int found = 0;
    size_t copied = 0;
    for (;;) {
        ssize_t got = ::read(fd, buf + kept, sizeof(buf) - kept - 1);
        if (got < 0) {
            ::close(fd);
            return QF_NOT_OPENED;
        }
        if (got == 0)
            break;
        size_t len = kept + (size_t)got;
        buf[len] = 0;
        size_t i = 0;
        if (!found) {
            char *at = (char *)memmem(buf, len, marker, sizeof(marker) - 1);
            if (!at) {
                kept = len < sizeof(marker) ? len : sizeof(marker) - 1;
                std::memmove(buf, buf + len - kept, kept);
                continue;
            }
            found = 1;
            i = (size_t)(at - buf) + sizeof(marker) - 1;
        }
        for (; i < len; i++) {
            if (buf[i] == ')' || buf[i] == '\n' || buf[i] == '"') {
                name[copied] = 0;
                ::close(fd);
                return 0;
            }
            if (copied + 1 < (size_t)size)
                name[copied++] = buf[i];
        }
        kept = 0;
    }
    ::close(fd);
    name[copied] = 0;
    return found ? 0 : 1;
}
