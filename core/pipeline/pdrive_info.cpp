// The page loop's information stream: the job and page records for the monitor program, with
// the page texts translated for the user's language.
#include "pipeline/pdrive_class.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "settings/localefile_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/os_class.h"

// Null arguments are stored as empty strings, and each copy is bounded by the size of its member
// array. write_info_header reads these members when it runs, so call this first or the job records
// carry the earlier contents.
void pdrive_class::set_info_strings(const char *title, const char *user, const char *queue)
{
    support::safe_strncpy(info_title, title ? title : "", sizeof(info_title));
    support::safe_strncpy(info_user, user ? user : "", sizeof(info_user));
    support::safe_strncpy(info_queue, queue ? queue : "", sizeof(info_queue));
}

// info_active becomes 1 only when the port reports success. The record writers test it, so after a
// failed open a job prints normally and sends no records.
int pdrive_class::open_info_file(const char *path)
{
    if (!port)
        return QF_NOT_OPENED;
    int r = port->info_open(path);
    info_active = r == QF_OK;
    if (r != QF_OK)
        port->info_close();
    return r;
}

// One text record.
static void text_record(port_class *port, const char *tag, const char *text)
{
    // The announced length counts the terminating zero, so "A4" is announced as 3 bytes.
    port->info_tag(tag, uint32_t(std::strlen(text) + 1));
    port->info_string(text);
}

// The translation of a page text in its section, the text itself without one.
static const char *translated(localefile_class *texts, const char *section, const char *text)
{
    if (!texts)
        return text;
    // The section is state kept in the object, so it has to be selected before each lookup. The
    // text serves as both key and fallback, and an unknown one comes back unchanged.
    texts->select_section(section);
    const char *t = texts->get_text(text, text);
    return t ? t : text;
}

// The locale strings of the user's language for the page texts; nullptr when they cannot be
// had (the texts then go out untranslated).
static localefile_class *open_texts()
{
    // The object is constructed in place in a malloc_ff block, so it is released by an explicit
    // destructor call and free, here and in close_texts, not by delete.
    void *block = malloc_ff(sizeof(localefile_class));
    localefile_class *texts = block ? new (block) localefile_class() : nullptr;
    if (texts && texts->open(g_os->get_language(), 0) != 0) {
        texts->close();
        texts->~localefile_class();
        std::free(block);
        texts = nullptr;
    }
    return texts;
}

static void close_texts(localefile_class *texts)
{
    if (!texts)
        return;
    texts->close();
    texts->~localefile_class();
    std::free(texts);
}

int pdrive_class::write_info_header()
{
    // The page record is completed even with the stream off, so callers get its failure either
    // way, and the records below read filled fields.
    int r = complete_pageinfo();
    if (r != QF_OK || !info_active)
        return r;
    text_record(port, "TITL", info_title);
    text_record(port, "USER", info_user);
    text_record(port, "QUEU", info_queue);
    text_record(port, "DRIV", docinfo_rec.driver);
    port->info_tag("COPY", 8);
    port->info_u32(uint32_t(docinfo_rec.copies));
    port->info_u32(uint32_t(docinfo_rec.copies_extra));
    localefile_class *texts = open_texts();
    const char *duplex = translated(texts, "duplex", docinfo_rec.duplex_name);
    // The length covers the 4-byte duplex number, the text and its zero: "Off" gives 4 + 3 + 1 =
    // 8.
    port->info_tag("DUPL", uint32_t(4 + std::strlen(duplex) + 1));
    port->info_u32(uint32_t(docinfo_rec.duplex));
    port->info_string(duplex);
    page_info_records(texts);
    close_texts(texts);
    return QF_OK;
}

void pdrive_class::write_page_info()
{
    if (!info_active)
        return;
    localefile_class *texts = open_texts();
    page_info_records(texts);
    close_texts(texts);
}

void pdrive_class::page_info_records(localefile_class *texts)
{
    const pageinfo &p = pageinfo_rec;
    const char *size = translated(texts, "size", p.size_name);
    // 24 is the six 4-byte lengths written ahead of the name.
    port->info_tag("SIZE", uint32_t(24 + std::strlen(size) + 1));
    const int32_t lengths[6] = {p.width, p.height, p.margin_left, p.margin_right, p.margin_top, p.margin_bottom};
    for (int32_t v : lengths)
        port->info_u32(uint32_t(v));
    port->info_string(size);
    port->info_tag("COLO", 4);
    // Each name is padded to the four bytes announced. Only modes other than 0, 1 and 5 look at
    // cmyk_input.
    port->info_fixed(p.color_mode == 0 ? "BW  " : p.color_mode == 1 ? "GREY" : p.color_mode == 5 ? "GRPH"
                     : cmyk_input ? "CMYK" : "RGB ");
    text_record(port, "CART", translated(texts, "cartridge", p.cartridge_name));
    const char *paper = translated(texts, "paper", p.paper_name);
    port->info_tag("MEDI", uint32_t(4 + std::strlen(paper) + 1));
    port->info_fixed("    ");
    port->info_string(paper);
    const char *mode = translated(texts, "mode", p.mode_name);
    port->info_tag("QUAL", uint32_t(8 + std::strlen(mode) + 1));
    port->info_u32(uint32_t(p.quality_id));
    port->info_u32(8);
    port->info_string(mode);
    const char *descr = translated(texts, "mode_descr", p.mode_description);
    port->info_tag("RESO", uint32_t(8 + std::strlen(descr) + 1));
    port->info_u32(uint32_t(p.printer_dpi_x));
    port->info_u32(uint32_t(p.printer_dpi_y));
    port->info_string(descr);
    text_record(port, "FEED", translated(texts, "feed", p.feed_name));
    text_record(port, "TRAY", translated(texts, "tray", p.tray_name));

    int tail = 0;
    // The first call passes no buffer and only asks for the size; the second fills the allocated
    // block and sets tail again.
    int total = printer ? printer->get_exit_sequence(nullptr, 0, &tail) : 0;
    uint8_t *sequence = total > 0 ? static_cast<uint8_t *>(g_support->memalloc(uint32_t(total), "pdrive::write_page_info(exit)")) : nullptr;
    // A missing printer, a failed allocation, a failing second call or a tail outside 0 to total
    // all end with both lengths 0. The record still goes out, as two zero words.
    if (!sequence || printer->get_exit_sequence(sequence, total, &tail) < 0 || tail > total || tail < 0)
        total = tail = 0;
    // With total 10 and tail 4 the length is 18: the words 6 and 4, then the 10 bytes in one
    // piece.
    port->info_tag("EXIT", uint32_t(8 + total));
    port->info_u32(uint32_t(total - tail));
    port->info_u32(uint32_t(tail));
    if (total > 0)
        port->info_write(sequence, uint32_t(total));
    // Tests the pointer, not total, because total may have been reset to 0 after the block was
    // allocated.
    if (sequence)
        g_support->memfree(sequence);
    port->info_tag("PAGE", 4);
    port->info_u32(uint32_t(p.page));
}

void pdrive_class::end_info()
{
    if (!info_active || !port)
        return;
    // An open preview has its remaining rows written and is then freed; otherwise an OFFS record
    // of 4 + 4 + 8 bytes carries the bytes sent.
    if (preview_image) {
        write_preview_rows(1, 1);
        free_preview();
    } else {
        port->info_tag("OFFS", 16);
        port->info_u32(1000);
        port->info_u32(1);
        port->info_u64(get_bytes_sent());
    }
    port->info_tag("END ", 0);
    port->info_close();
    // Clearing the flag makes a second call return at once and keeps write_page_info off the
    // closed stream.
    info_active = 0;
}
