// writeicc: the ICC export of a printer configuration. The driver runs a page without printing
// for each rendering intent; its Lab colour table becomes the profile's Lab-to-RGB tables.
#include "calibration/writeicc.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

#include "calibration/neutral_adjustments.h"
#include "colour/cmm_class.h"
#include "colour/icc.h"
#include "pipeline/pdrive_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "settings/inifile.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

// The first media type id of a user profile.
const int first_user_paper = 1000;
// Flag of the profile state: the user profile is an imported ICC profile.
const int imported_icc_flag = 4;
// Distance (CIELAB) from which a grid point counts as out of gamut.
const double gamut_limit = 12.0;

// The three tables of the profile: tag index, intent value and black handling.
struct intent_row {
    // tag is the index given to write_lut, intent the value the driver run gets, and black tells
    // whether device black is subtracted.
    int tag;
    int intent;
    int black;
};
// The row with tag 0 also fills the gamut table, so it must stay in this list.
const intent_row intent_rows[3] = {{0, 1, 1}, {1, 5, 0}, {2, 4, 1}};

// A value truncated toward zero and limited to a byte.
unsigned char byte_of(double v)
{
    // The negated test also sends NaN to 0. Callers add 0.5 to round: 127.6 + 0.5 gives 128, while
    // 300 is held at 255.
    if (!(v > 0))
        return 0;
    return v >= 255 ? 255 : (unsigned char)(int)v;
}

const char *text_or_empty(const char *t)
{
    return t ? t : "";
}

// Output callback that drops the driver's data.
int drop_output(const void *, uint32_t, void *, int)
{
    // 0 tells the driver that the data was accepted.
    return 0;
}

// A block of the tagged allocator, freed with its holder.
struct block {
    unsigned char *data;
    // A size of 0 still asks for one byte. A failed allocation leaves data null, which the user of
    // the block has to test.
    block(uint32_t size, const char *owner)
        : data(static_cast<unsigned char *>(g_support->memalloc(size ? size : 1, owner)))
    {
    }
    ~block()
    {
        if (data)
            g_support->memfree(data);
    }
    // Copying is ruled out because two holders of one block would free it twice.
    block(const block &) = delete;
    block &operator=(const block &) = delete;
};

// A block of the tagged allocator handed over by a callee, freed with its holder.
struct owned_block {
    // The callee fills p through its address; the holder must be empty when it is passed.
    unsigned char *p = nullptr;
    owned_block() = default;
    ~owned_block()
    {
        if (p)
            g_support->memfree(p);
    }
    owned_block(const owned_block &) = delete;
    owned_block &operator=(const owned_block &) = delete;
};

// A temporary file of this process (0600), removed with its holder.
struct temp_file {
    char path[QF_PATH_MAX];
    int result;
    temp_file()
    {
        path[0] = '\0';
        int fd = -1;
        result = g_os->create_temp_file(path, nullptr, &fd);
        // The name is what is needed, not the descriptor: the file is opened again by path. After
        // a failure the path is emptied, so the destructor deletes nothing.
        if (result == QF_OK)
            ::close(fd);
        else
            path[0] = '\0';
    }
    ~temp_file()
    {
        if (path[0])
            g_os->delete_file(path);
    }
    temp_file(const temp_file &) = delete;
    temp_file &operator=(const temp_file &) = delete;
};

// A whole file read into a block of the tagged allocator: 0, -5 not opened, -4 no memory,
// -10 not read.
struct file_contents {
    unsigned char *data = nullptr;
    uint32_t length = 0;
    ~file_contents()
    {
        if (data)
            g_support->memfree(data);
    }
    // Hands the block to the caller.
    unsigned char *release()
    {
        // Forgets the block without freeing it; length stays valid for the caller.
        unsigned char *d = data;
        data = nullptr;
        return d;
    }
    // Expects an object that holds no block yet. After a short read the block stays here and goes
    // with the object.
    int read(const char *path)
    {
        FILE *f = path ? std::fopen(path, "rb") : nullptr;
        if (!f)
            return QF_NOT_OPENED;
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0)
            size = std::ftell(f);
        // The size limit keeps the cast to 32 bits exact and the added byte from overflowing.
        if (size < 0 || size > 0x7FFFFFFFL || std::fseek(f, 0, SEEK_SET) != 0) {
            std::fclose(f);
            return QF_READ_FAILED;
        }
        // The extra byte gives an empty file a block as well, so a null result can mean nothing
        // but lack of memory.
        data = static_cast<unsigned char *>(
            g_support->memalloc((uint32_t)size + 1, "qfprint::update_ink(buffer)"));
        if (!data) {
            std::fclose(f);
            return QF_NO_MEMORY;
        }
        length = (uint32_t)size;
        const bool whole = std::fread(data, 1, length, f) == length;
        std::fclose(f);
        return whole ? QF_OK : QF_READ_FAILED;
    }
};

// The print driver of one colour table, released with its holder.
struct driver_run {
    pdrive_class *driver = new pdrive_class();
    // Set once begin_access_callback was called, whatever it answered, so the destructor knows
    // that the document and the access have to be ended.
    int accessed = 0;
    driver_run()
    {
        if (driver)
            driver->init();
    }
    ~driver_run()
    {
        if (!driver)
            return;
        if (accessed) {
            driver->end_document();
            driver->end_access();
        }
        driver->exit();
        delete driver;
    }
};

// The ICC object of one export: closed (an unfinished profile removed) and freed with it.
struct icc_holder {
    icc *p;
    // The memory comes from malloc_ff and the object is constructed in place, so the destructor
    // has to be called by hand and the memory given to free, not delete.
    icc_holder() : p(static_cast<icc *>(malloc_ff(sizeof(icc))))
    {
        if (p)
            new (p) icc();
    }
    ~icc_holder()
    {
        if (!p)
            return;
        p->close();
        p->~icc();
        std::free(p);
    }
};

// A colour table copy released with its holder.
struct table_holder {
    writeicc_table *t;
    explicit table_holder(writeicc_table *table) : t(table) {}
    // A null table is fine: free_table returns at once for it.
    ~table_holder() { writeicc::free_table(t); }
};

// The item has to be added first, since the string goes to the item added last. A null text is
// written as an empty string.
int add_text(ini_class *ini, const char *item, const char *text)
{
    int r = ini->add_item(item);
    return r == QF_OK ? ini->add_string(text_or_empty(text)) : r;
}

int add_value(ini_class *ini, const char *item, int64_t value)
{
    int r = ini->add_item(item);
    return r == QF_OK ? ini->add_number(value) : r;
}

// A value copied as it stands, quoted or not.
int add_copy(ini_class *ini, const char *text, int quoted)
{
    // Quoted texts go through add_string; others become a bare parameter whose text is set
    // directly, so the copy keeps the form of its source.
    if (quoted)
        return ini->add_string(text);
    int r = ini->add_param();
    if (r == QF_OK && !ini->get_param())
        r = QF_FAILED;
    return r == QF_OK ? ini->get_param()->set_text(text, 0) : r;
}

} // namespace

writeicc::writeicc() : state(0), prefs(nullptr), tag_file(nullptr), profile(nullptr), cmm(nullptr)
{
}

// Keeps both pointers without copying, so the preferences and the file name must outlive the
// exports. A null file name makes read_private_tag build the tag from the preferences.
int writeicc::init(prefs_class *p, const char *file)
{
    prefs = p;
    tag_file = file;
    return QF_OK;
}

void writeicc::exit()
{
    prefs = nullptr;
    tag_file = nullptr;
}

// Frees the three Lab arrays and then the table. Unused array pointers must be null, which
// write_icc_profile sees to before it allocates them.
void writeicc::free_table(writeicc_table *table)
{
    if (!table)
        return;
    for (int16_t *a : table->lab)
        if (a)
            g_support->memfree(a);
    g_support->memfree(table);
}

// Starts a page in the driver with its output dropped, so that the driver builds its colour table,
// and returns a copy of the Lab values that outlives the driver. The caller frees it with
// free_table; null stands for each kind of failure, the details being in the log.
writeicc_table *writeicc::write_icc_profile(int colour_space, int intent)
{
    if (!prefs)
        return nullptr;
    driver_run run;
    pdrive_class *d = run.driver;
    if (!d) {
        g_os->printerror("qffilter::open_printer_driver: could not allocate classes");
        return nullptr;
    }
    docinfo &doc = d->docinfo_rec;
    support::safe_strncpy(doc.driver, text_or_empty(prefs->get_item_text(QFI_DRIVER)),
                          sizeof(doc.driver));
    support::safe_strncpy(doc.job_name, "test doc", sizeof(doc.job_name));
    support::safe_strncpy(doc.user_name, "test user", sizeof(doc.user_name));
    doc.pages = 1;
    doc.copies = 1;
    doc.copies_extra = doc.duplex = doc.duplex_adjust = doc.doc_flags = 0;

    int r = d->begin_access_callback(drop_output, nullptr);
    // Set before the result is looked at, so a failed start is ended by the destructor as well.
    run.accessed = 1;
    if (r != QF_OK) {
        g_os->printfatal("write_icc_profile: begin_access_callback failed - printer driver not found?");
        return nullptr;
    }
    if (d->begin_document() != QF_OK) {
        g_os->printfatal("write_icc_profile: begin_document failed");
        return nullptr;
    }
    // Colour space and intent have to be set before begin_page, as the table is fetched right
    // after it.
    color_adjustments adjustments;
    fill_neutral_adjustments(&adjustments, 100);
    adjustments.settings.colorspace = colour_space;
    adjustments.settings.intent = intent;
    d->set_color_adjustments(&adjustments);

    pageinfo &p = d->pageinfo_rec;
    p.page = 1;
    p.color_mode = 2;
    p.halftone = 2;
    p.cartridge_id = prefs->get_item_id(QFI_CARTRIDGE);
    p.paper_id = prefs->get_item_id(QFI_PAPER);
    p.quality_id = p.quality_by_resolution = p.resolution_variant = 0;
    d->set_cmyk_input(0);
    if (d->begin_page() != QF_OK) {
        g_os->printfatal("write_icc_profile: begin_page failed");
        return nullptr;
    }

    const color_table_export *source = d->get_color_table();
    const int n = source ? source->points : 0;
    // Grid points of the cube: n = 17 gives 4913. The test below refuses a table with fewer
    // entries than that, and n below 2, because write_tables divides by n - 1.
    const int m = n * n * n;
    if (!source || !source->lab_preview_valid || n < 2 || m > source->entries ||
        !source->lab_preview[0] || !source->lab_preview[1] || !source->lab_preview[2]) {
        g_os->printerror("write_icc_profile: the driver built no Lab colour table");
        return nullptr;
    }
    writeicc_table *copy = static_cast<writeicc_table *>(
        g_support->memalloc(sizeof(writeicc_table), "writeicc::write_icc_profile(table)"));
    if (!copy)
        return nullptr;
    // This also copies pointers to the driver's own arrays. They are nulled one by one below, as
    // the driver is released when this method returns.
    copy->header = *source;
    copy->n = n;
    copy->m = m;
    // Cleared before the first allocation, so free_table can run after a failure at any of the
    // three arrays.
    for (int16_t *&a : copy->lab)
        a = nullptr;
    for (int c = 0; c < 3; c++) {
        copy->lab[c] = static_cast<int16_t *>(
            g_support->memalloc(uint32_t(m) * 2, "writeicc::write_icc_profile(lab)"));
        if (!copy->lab[c]) {
            free_table(copy);
            return nullptr;
        }
        std::memcpy(copy->lab[c], source->lab_preview[c], size_t(m) * 2);
        copy->header.lab_preview[c] = nullptr;
    }
    d->end_page();
    return copy;
}

// Needs prefs to be set. A built-in paper gives printer and paper, plus the cartridge when there
// is more than one to choose from; a user paper gives maker and paper name instead. Longer texts
// are cut at size.
void writeicc::format_description(char *text, int size)
{
    const char *printer = text_or_empty(prefs->get_item_text(QFI_DRIVER));
    if (prefs->get_item_id(QFI_PAPER) < first_user_paper) {
        const char *paper = text_or_empty(prefs->get_item_text(QFI_PAPER));
        if (prefs->get_item_count(QFI_CARTRIDGE) < 2)
            std::snprintf(text, size_t(size), "Quillforge %s %s", printer, paper);
        else
            std::snprintf(text, size_t(size), "Quillforge %s %s/%s", printer, paper,
                          text_or_empty(prefs->get_item_text(QFI_CARTRIDGE)));
    } else {
        std::snprintf(text, size_t(size), "Quillforge %s %s/%s", printer,
                      text_or_empty(paper_text(QFI_PAPERMAKER)),
                      text_or_empty(paper_text(QFI_PAPERNAME)));
    }
}

int writeicc::export_profile(const char *output_path)
{
    if (!prefs || !output_path)
        return QF_FAILED;
    // A user paper made from an imported ICC profile already has its tables, so that file is
    // copied and no driver run is needed.
    if (prefs->get_item_id(QFI_PAPER) >= first_user_paper &&
        (prefs->get_item_value(QFI_PAPERSTATE) & imported_icc_flag))
        return copy_with_tag(output_path);

    icc_holder icc_object;
    cmm_class *engine = new cmm_class();
    // Holders are destroyed in reverse order: the members are cleared first, then the colour
    // engine is deleted, and the ICC object is closed and freed last.
    struct cmm_release {
        cmm_class *&e;
        ~cmm_release() { delete e; }
    } cmm_guard{engine};
    if (!icc_object.p || !engine)
        return QF_NO_MEMORY;
    profile = icc_object.p;
    cmm = engine;
    struct members_release {
        writeicc *w;
        ~members_release()
        {
            w->profile = nullptr;
            w->cmm = nullptr;
        }
    } members_guard{this};

    int r = cmm->setup_anyrgb(7, 12, 0);
    if (r != QF_OK)
        return r;
    // The private tag first: a tag that cannot be made fails the export before any table.
    owned_block tag;
    uint32_t tag_length = 0;
    r = read_private_tag(&tag.p, &tag_length);
    if (r != QF_OK)
        return r;
    // From here on the output exists, and each early return leaves it to the ICC holder to close
    // the unfinished profile.
    r = profile->create(output_path);
    if (r != QF_OK)
        return r;

    // Run with intent 5, the one of the row with tag 1, to get the paper white and the grid size
    // for write_tables.
    table_holder reference(write_icc_profile(7, 5));
    if (!reference.t)
        return QF_FAILED;
    double d50[3], media[3];
    // The white of Lab 100, 0, 0 is the target white; XYZ runs to about 100 here, hence the
    // division by 100 for set_white_point.
    cmm->lab_to_xyz(d50, 100, 0, 0);
    const writeicc_table &ref = *reference.t;
    // Entry 0 of the driver's table is the unprinted paper. Lab values are stored in hundredths,
    // so 9550 stands for 95.5.
    cmm->lab_to_xyz(media, ref.lab[0][0] / 100.0, ref.lab[1][0] / 100.0, ref.lab[2][0] / 100.0);

    char description[256];
    format_description(description, sizeof(description));
    int day, month, year, hour, minute, second;
    g_os->get_local_time(&day, &month, &year, &hour, &minute, &second);
    // The time is fetched with the day first but set with the year first; mixing up the two orders
    // would compile without a warning.
    profile->set_date(year, month, day, hour, minute, second);
    profile->set_description(description);
    char copyright[QF_PATH_MAX];
    // Any result other than 0 means that there is no usable setting, and the default text is used.
    if (g_os->get_global_setting(WRITEICC_COPYRIGHT_SETTING, copyright) != 0)
        support::safe_strncpy(copyright, WRITEICC_COPYRIGHT_DEFAULT, sizeof(copyright));
    profile->set_copyright(copyright);
    profile->set_white_point(media[0] / 100, media[1] / 100, media[2] / 100);
    // Date, texts and white point are set before this call, which writes the header from them.
    r = profile->write_header();
    if (r != QF_OK)
        return r;

    r = write_tables(ref, d50, media);
    if (r != QF_OK)
        return r;
    // The tag read at the start is written after the tables, and finish comes last. The block
    // stays owned by its holder here.
    r = profile->write_morv_tag(tag_length, tag.p, WRITEICC_TAG_NAME);
    if (r != QF_OK)
        return r;
    return profile->finish();
}

// Writes a Lab-to-RGB and an RGB-to-Lab table for each intent row, then the gamut table. The
// reference table supplies just the grid size; the printed colours come from a new driver run for
// each row.
int writeicc::write_tables(const writeicc_table &ref, const double d50[3], const double media[3])
{
    const int n = ref.n;
    const uint32_t grid = uint32_t(ref.m);
    // One buffer serves both directions, so each table must be written by write_lut before the
    // next one overwrites it.
    block table(grid * 3, "writeicc::export_profile(table)");
    block l8(grid, "writeicc::export_profile(L8)");
    block a8(grid, "writeicc::export_profile(A8)");
    block b8(grid, "writeicc::export_profile(B8)");
    block gamut(grid, "writeicc::export_profile(gamut)");
    if (!table.data || !l8.data || !a8.data || !b8.data || !gamut.data)
        return QF_NO_MEMORY;
    double adapt[3];
    // Scales paper white to the target white for each of X, Y and Z: a paper with Y = 80 gets 100
    // / 80 = 1.25. A zero in the media white would divide by zero, so it gets 1.
    for (int c = 0; c < 3; c++)
        adapt[c] = media[c] > 0 ? d50[c] / media[c] : 1.0;
    const double step = 1.0 / (n - 1);

    for (const intent_row &row : intent_rows) {
        table_holder printed(write_icc_profile(7, row.intent));
        // The buffers are sized for the reference grid, so a run with another grid size cannot be
        // used.
        if (!printed.t || printed.t->n != n)
            return QF_FAILED;
        const writeicc_table &t = *printed.t;
        const int m = t.m;
        for (int i = 0; i < m; i++) {
            // The driver's table runs from white to black while the RGB lookup below starts at
            // black. Reading from the end turns all three axes round at once: with n = 17, i = 0
            // takes entry 4912.
            const int e = m - 1 - i;
            // L from 0 to 100 is spread over a byte and a and b are shifted by 128: 5000 (L = 50)
            // becomes 128, and -2000 (a = -20) becomes 108.
            l8.data[i] = byte_of(t.lab[0][e] / 100.0 * 255 / 100 + 0.5);
            a8.data[i] = byte_of(t.lab[1][e] / 100.0 + 0.5 + 128);
            b8.data[i] = byte_of(t.lab[2][e] / 100.0 + 0.5 + 128);
        }
        // The neutral of device black's lightness, seen against the paper white.
        double black[3];
        // Entry m - 1 is device black in the driver's order. Its a and b are taken as 0, so the
        // subtraction does not carry the ink's tint.
        cmm->lab_to_xyz(black, t.lab[0][m - 1] / 100.0, 0, 0);
        for (int c = 0; c < 3; c++)
            black[c] *= adapt[c];
        const unsigned char *const lab8[3] = {l8.data, a8.data, b8.data};

        // Lab to RGB: the working-space RGB of the colour the configuration prints for each Lab.
        unsigned char *out = table.data;
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                for (int k = 0; k < n; k++, out += 3) {
                    // Grid indices become Lab: i covers L from 0 to 100, j and k cover a and b
                    // from -128 to 127. With n = 17 and j = 8, a is 127.5 - 128 = -0.5.
                    const double target[3] = {i * 100.0 * step, j * 255.0 * step - 128,
                                              k * 255.0 * step - 128};
                    double xyz[3], rgb[3], lab[3];
                    cmm->lab_to_xyz(xyz, target[0], target[1], target[2]);
                    cmm->xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
                    unsigned char v[3];
                    // The RGB of the target is limited to bytes, so a Lab colour outside the
                    // working space is looked up at its edge. The result is the Lab the
                    // configuration prints for that RGB, still in byte form.
                    support::interpolate_lut3_x3(byte_of(rgb[0] + 0.5), byte_of(rgb[1] + 0.5),
                                                 byte_of(rgb[2] + 0.5), 255, lab8, n, v);
                    cmm->lab_to_xyz(xyz, v[0] * 100.0 / 255, v[1] - 128.0, v[2] - 128.0);
                    for (int c = 0; c < 3; c++) {
                        // Adapts the printed colour from paper white to the target white; rounding
                        // in the byte tables could push it past that white, so it is capped.
                        xyz[c] *= adapt[c];
                        if (xyz[c] > d50[c])
                            xyz[c] = d50[c];
                        if (row.black) {
                            // Comes after the cap and uses the equally adapted black, so device
                            // black ends at 0; anything darker is cut there.
                            xyz[c] -= black[c];
                            if (xyz[c] < 0)
                                xyz[c] = 0;
                        }
                    }
                    cmm->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
                    if (lab[0] < 0)
                        lab[0] = 0;
                    // Goes back through Lab so that the limited lightness reaches the RGB as well.
                    cmm->lab_to_xyz(xyz, lab[0], lab[1], lab[2]);
                    cmm->xyz_to_rgb(rgb, xyz[0], xyz[1], xyz[2], 0);
                    for (int c = 0; c < 3; c++)
                        out[c] = byte_of(rgb[c] + 0.5);
                    if (row.tag == 0) {
                        const double dl = target[0] - lab[0], da = target[1] - lab[1],
                                     db = target[2] - lab[2];
                        // Colour distance between the requested and the printed Lab. Differences
                        // of 6, 0 and 8 give 10 and count as in gamut (0); 3, 4 and 12 give 13,
                        // which is stored as 13.
                        const double distance = std::sqrt(dl * dl + da * da + db * db);
                        gamut.data[(i * n + j) * n + k] =
                            distance < gamut_limit ? 0 : byte_of(distance);
                    }
                }
        profile->set_lut_data(3, 3, n, table.data);
        // The second argument selects the direction: 1 for Lab to RGB, 0 for RGB to Lab, and 2 for
        // the gamut table at the end.
        int r = profile->write_lut(row.tag, 1);
        if (r != QF_OK)
            return r;

        // RGB to Lab: the working space itself.
        out = table.data;
        // Does not depend on the printed table, so each intent row gets the same values. Red is
        // the slowest index and blue the fastest.
        for (int ri = 0; ri < n; ri++)
            for (int gi = 0; gi < n; gi++)
                for (int bi = 0; bi < n; bi++, out += 3) {
                    double xyz[3], lab[3];
                    cmm->rgb_to_xyz(xyz, ri * 255.0 * step, gi * 255.0 * step, bi * 255.0 * step, 0);
                    cmm->xyz_to_lab(lab, xyz[0], xyz[1], xyz[2]);
                    out[0] = byte_of(lab[0] * 255 / 100 + 0.5);
                    out[1] = byte_of(lab[1] + 128 + 0.5);
                    out[2] = byte_of(lab[2] + 128 + 0.5);
                }
        profile->set_lut_data(3, 3, n, table.data);
        r = profile->write_lut(row.tag, 0);
        if (r != QF_OK)
            return r;
    }
    // One output byte per grid point, filled while the row with tag 0 was worked on, which is why
    // it is written under index 0.
    profile->set_lut_data(3, 1, n, gamut.data);
    return profile->write_lut(0, 2);
}

// Looks the item's text up with the current value of QFI_PAPERFILE, so it describes the selected
// user paper. Callers turn a null text into an empty one.
const char *writeicc::paper_text(int item)
{
    return prefs->get_itemval_text(item, prefs->get_item_value(QFI_PAPERFILE));
}

// Reads the tag from the file given to init, or writes a description to a temporary file and reads
// that. On success the caller owns the block; on failure it gets null and 0.
int writeicc::read_private_tag(unsigned char **data, uint32_t *length)
{
    *data = nullptr;
    *length = 0;
    file_contents contents;
    int r;
    if (tag_file) {
        r = contents.read(tag_file);
    } else {
        // Lives to the end of this branch, so the file is still there for the read and is removed
        // right after it.
        temp_file temp;
        r = temp.result;
        // Built-in papers get the short description. User papers get the profile description, with
        // patch data unless the profile was an imported ICC file.
        if (r == QF_OK)
            r = prefs->get_item_id(QFI_PAPER) < first_user_paper
                    ? write_internal_profile(temp.path)
                    : write_profile_data(temp.path,
                                         !(prefs->get_item_value(QFI_PAPERSTATE) & imported_icc_flag));
        if (r == QF_OK)
            r = contents.read(temp.path);
    }
    if (r != QF_OK) {
        g_os->printerror("writeicc::write_morv_tag: could not read the tag file (%d)", r);
        g_os->printlog_text(tag_file ? tag_file : "(profile description)");
        return r;
    }
    *length = contents.length;
    *data = contents.release();
    return QF_OK;
}

// Describes a built-in paper by name and id of printer, paper and cartridge. After the first
// failure the remaining steps are skipped, but the ini object is still closed.
int writeicc::write_internal_profile(const char *path)
{
    ini_class ini;
    ini.set_name("writeicc::write_morv_tag_internal");
    int r = ini.new_file();
    if (r == QF_OK)
        r = ini.add_section("Internal_Profile");
    if (r == QF_OK)
        r = add_text(&ini, "Printer", prefs->get_item_text(QFI_DRIVER));
    if (r == QF_OK)
        r = add_value(&ini, "DriverID", prefs->get_item_value(QFI_PRINTERNUMBER));
    if (r == QF_OK)
        r = add_text(&ini, "PaperName", prefs->get_item_text(QFI_PAPER));
    if (r == QF_OK)
        r = add_value(&ini, "PaperID", prefs->get_item_id(QFI_PAPER));
    if (r == QF_OK)
        r = add_text(&ini, "CartridgeName", prefs->get_item_text(QFI_CARTRIDGE));
    if (r == QF_OK)
        r = add_value(&ini, "CartridgeID", prefs->get_item_id(QFI_CARTRIDGE));
    if (r == QF_OK)
        r = ini.write(path);
    ini.close();
    return r;
}

// Describes a user paper in ini form; with_data adds the patch data from the paper's own data
// file. Nothing reaches path unless every step before the write succeeded.
int writeicc::write_profile_data(const char *path, int with_data)
{
    ini_class ini;
    ini.set_name("writeicc::write_morv_tag_tnprofile");
    int r = ini.new_file();
    if (r == QF_OK)
        r = ini.add_section("Tintwell_Profile");
    if (r == QF_OK)
        r = ini.add_section("0000-0000-0000-0000");
    struct text_row {
        const char *item;
        int id;
    };
    // The rows are written in this order, each with the text paper_text finds for its id.
    static const text_row texts[] = {
        {"Name", QFI_PAPERFILE},      {"Paper", QFI_PAPERNAME},  {"PaperMfg", QFI_PAPERMAKER},
        {"Ink", QFI_PAPERINKNAME},    {"InkMfg", QFI_PAPERINKMAKER}, {"Printer", QFI_PAPERDRIVER},
    };
    for (const text_row &t : texts)
        if (r == QF_OK)
            r = add_text(&ini, t.item, paper_text(t.id));
    if (r == QF_OK)
        r = add_text(&ini, "User", "unknown");
    if (r == QF_OK)
        r = add_text(&ini, "Creationdate", paper_text(QFI_PAPERCREATIONDATE));
    char id_string[160];
    // The last variable part packs two settings into one number: 1 for QFI_PAPER3C and 300 for the
    // maximum ink give 1300.
    std::snprintf(id_string, sizeof(id_string), "%d-%d-%d-%d-%d-0000-0000-0000-0000-0",
                  prefs->get_item_value(QFI_PRINTERNUMBER), prefs->get_item_value(QFI_PAPERQUALITY),
                  prefs->get_item_value(QFI_PROFILEPAPER), prefs->get_item_value(QFI_PAPERCARTRIDGE),
                  prefs->get_item_value(QFI_PAPER3C) * 1000 + prefs->get_item_value(QFI_PAPERMAXINK));
    if (r == QF_OK)
        r = add_text(&ini, "IDString", id_string);
    if (r == QF_OK)
        r = add_value(&ini, "DatafileVersion", prefs->get_item_value(QFI_PAPERDATAVERSION));

    if (r == QF_OK && with_data) {
        // The patch data of the profile's data file.
        const char *name = text_or_empty(prefs->get_item_text(QFI_PAPERFILE));
        // The name becomes part of a path, so it has to be a single file name before it is joined
        // to the profiles directory.
        if (g_os->check_name_component(name, "writeicc::write_morv_tag_tnprofile") != 0)
            return QF_NOT_OPENED;
        char data_path[QF_PATH_MAX];
        g_os->get_profiles_dir(data_path);
        os_class::append_path(data_path, name);
        support::safe_strncat(data_path, ".qfr", sizeof(data_path));
        g_os->printlog_nolf("writeicc::write_morv_tag_tnprofile: profile path is ");
        g_os->printlog_text(data_path);
        ini_class data;
        data.set_name("writeicc::write_morv_tag_tnprofile");
        r = data.open(data_path);
        if (r == QF_OK && data.select_section("Color_Profile") != 0)
            r = QF_FAILED;
        int32_t value = 1;
        if (r == QF_OK) {
            // The result of this lookup is not tested, so a file without Format does not end the
            // export, whereas one without Numdata does.
            data.getitemstring("Format", &value);
            r = add_value(&ini, "Format", value);
        }
        if (r == QF_OK) {
            if (data.getitemstring("Numdata", &value) != 0) {
                g_os->printerror("writeicc::write_morv_tag_tnprofile: no Numdata in profile");
                r = QF_FAILED;
            } else {
                r = add_value(&ini, "Numdata", value);
            }
        }
        // Copies Data0, Data1 and so on until a number is missing. The items found decide the end,
        // not Numdata, so a gap ends the list; without Data0 the export fails.
        for (int k = 0; r == QF_OK; k++) {
            char item[32];
            std::snprintf(item, sizeof(item), "Data%d", k);
            if (data.select_item(item) != 0) {
                if (k == 0) {
                    g_os->printerror("prefs:profile_set_datafile: no data found in profile");
                    r = QF_FAILED;
                }
                break;
            }
            r = ini.add_item(item);
            // get_param refers to the parameter the walk has just reached, so its quoted flag
            // belongs to v.
            for (const char *v = data.first_param(); v && r == QF_OK; v = data.next_param())
                r = add_copy(&ini, v, data.get_param()->quoted);
        }
        data.close();
    }
    if (r == QF_OK)
        r = ini.write(path);
    ini.close();
    return r;
}

// Used for a paper made from an imported ICC profile: the stored .qfd file is written to
// output_path with the private tag added. The tag is read first, so a tag that cannot be made
// leaves the output untouched.
int writeicc::copy_with_tag(const char *output_path)
{
    owned_block tag;
    uint32_t length = 0;
    int r = read_private_tag(&tag.p, &length);
    if (r != QF_OK)
        return r;
    const char *name = text_or_empty(prefs->get_item_text(QFI_PAPERFILE));
    // Checked before the name is joined to the profiles directory, as in write_profile_data.
    if (g_os->check_name_component(name, "writeicc::copy_with_tag") != 0)
        return QF_NOT_OPENED;
    char source[QF_PATH_MAX];
    g_os->get_profiles_dir(source);
    os_class::append_path(source, name);
    support::safe_strncat(source, ".qfd", sizeof(source));
    return icc::file_append_morv_tag(source, output_path, length, tag.p);
}
