// The icc object: reads ICC v2/v4 colour profiles (matrix and tone curves, "mft1", "mft2",
// "mAB " and "mBA " tables), converts single colours through them and writes printer profiles.
#ifndef QF_COLOUR_ICC_H
#define QF_COLOUR_ICC_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "support/result_codes.h"
#include "system/replace_file.h"

// One A2B or B2A table of the chosen intent. All curves and grid values are 16-bit.
struct icc_lut {
    int32_t kind;               // 0 "mft1"/"mft2", 1 "mAB "/"mBA "
    int32_t has_input_curves;   // "A" curves of "mAB ", "B" curves of "mBA "
    int32_t has_clut;
    int32_t has_m_curves;
    int32_t has_matrix;
    int32_t has_output_curves;  // "B" curves of "mAB ", "A" curves of "mBA "
    uint8_t inputs;
    uint8_t outputs;
    uint8_t grid_points[16];    // per input
    uint8_t clut_precision;
    double matrix[9];           // row-major, used as out = offset + matrix x v
    double offset[3];
    uint16_t input_entries[16];
    uint16_t m_entries[3];
    uint16_t output_entries[16];
    uint32_t clut_size;         // outputs x product of the grid points
    uint16_t *input_curves[16];
    uint16_t *m_curves[3];
    uint16_t *output_curves[16];
    uint16_t *clut;
};

// Tone curve of a matrix profile: a power when gamma is above 0.01, else the table (none:
// the identity).
struct icc_trc {
    double gamma;
    uint32_t count;
    uint16_t *table;
};

// Offset and size of one tag of the directory (0/0 when absent).
struct icc_tag {
    uint32_t offset;
    uint32_t size;
};

class icc {
public:
    // Directory slots of the tags the reader keeps.
    enum tag_slot {
        TAG_WTPT, TAG_A2B0, TAG_B2A0, TAG_A2B1, TAG_B2A1, TAG_A2B2, TAG_B2A2,
        TAG_RXYZ, TAG_GXYZ, TAG_BXYZ, TAG_RTRC, TAG_GTRC, TAG_BTRC, TAG_DESC, TAG_CPRT,
        TAG_MORV, TAG_COUNT
    };
    // Slots of the writer's tables: 0 the header's size field, 1..11 the tags written.
    enum { WRITE_SLOTS = 12 };

    // Clears the file handles, tables, tone curves, directory and private data.
    icc();
    // Frees nothing: icc::close does.
    ~icc() {}

    // ---- reading ----
    // Opens a profile for one intent (0..3): 0, 1 not an ICC profile, -5 not opened,
    // -10 cut short, -13 no "acsp", -4 no memory, -999 unsupported. A failed open leaves
    // nothing allocated.
    int open(const char *path, int intent);
    // Reads the open file: header, directory, texts, private tag and the intent's tables.
    int parse();
    // Closes the files and frees every table, curve and the private data; removes a profile
    // being written that was not finished. May run any number of times.
    void close();
    // The private tag: out the payload length (with its zero byte), a pointer behind the
    // four-character name and the name. 0, or 1 when there is no private tag.
    int get_morv_tag(uint32_t *length, const unsigned char **data, char name[5]) const;
    // 1 when the private tag holds the driver's own profile data ("twel").
    int has_twel_tag() const;
    // 1 for a version 4 profile.
    int is_v4() const;
    // For intent 0 or 2: 1 when that intent's B2A table is the colorimetric one.
    int shares_colorimetric_table(int intent) const;

    // ---- evaluation (device values and table values 0..1, XYZ with white Y = 1) ----
    // Up to four device values to XYZ through the A2B table.
    void device_to_pcs(const double in[4], double xyz[3]) const;
    // XYZ to four device values through the B2A table (the fourth 0 for three outputs).
    void pcs_to_device(const double xyz[3], double out[4]) const;
    // RGB to XYZ: the matrix path, or device_to_pcs for a table profile.
    void rgb_to_pcs(const double rgb[3], double xyz[3]) const;
    // XYZ to RGB: the inverse matrix path, or the first three outputs of pcs_to_device.
    void pcs_to_rgb(const double xyz[3], double rgb[3]) const;
    // CIELAB relative to the header illuminant, and back.
    void xyz_to_lab(const double xyz[3], double lab[3]) const;
    void lab_to_xyz(const double lab[3], double xyz[3]) const;

    // ---- writing a version 2.4 printer profile ----
    // Starts a new profile at path (written to a temporary file, renamed by finish): 0 or -5.
    int create(const char *path);
    void set_date(int year, int month, int day, int hour, int minute, int second);
    void set_description(const char *text);
    void set_copyright(const char *text);
    void set_white_point(double x, double y, double z);
    // Describes the next table; the data stay the caller's until it is written.
    void set_lut_data(int inputs, int outputs, int grid_points, const unsigned char *data);
    void set_lut_data16(int inputs, int outputs, int grid_points, const uint16_t *data);
    // Header, directory, "desc", "cprt" and "wtpt": 0 or -9.
    int write_header();
    // kind 0 "A2B0".."A2B2", 1 "B2A0".."B2A2" by position, other kinds "gamt": 0, -9, or
    // -999 when no table was described.
    int write_lut(int position, int kind);
    // The private tag "morv" with a four-character name: 0 or -9.
    int write_morv_tag(uint32_t length, const unsigned char *data, const char *name);
    // Fills in the size and the directory and puts the profile in place: 0 or -9 (the first
    // failure of any write, seek, flush, close or the rename).
    int finish();
    // Writes a copy of the profile in_path with the driver's private tag ("twel") added to
    // out_path (which may be in_path): 0, -5, -4, -10, -9.
    static int file_append_morv_tag(const char *in_path, const char *out_path, uint32_t length,
                                    const unsigned char *data);

    // ---- debugging aids ----
    // Writes a profile whose tables hold their grid coordinates: 0 or the writer's code.
    static int write_test_profile(const char *path);
    // Starts its own system layer and prints conversions of a set of colours for each intent.
    static int print_file(const char *path);
    // Reads a profile held in memory: whether it is "CMYK" (else "RGB ") and its description.
    // 0, 1 for another kind of profile, -10 when the buffer ends early.
    static int inspect_memory(const unsigned char *buffer, size_t length, int *is_cmyk,
                              char *description, size_t description_size);

    // ---- header ----
    uint32_t profile_size;
    char cmm[5];
    uint32_t version;
    char device_class[5];
    char colour_space[5];
    char pcs[5];
    uint16_t date[6];
    char magic[5];
    char platform[5];
    uint32_t flags;
    char manufacturer[5];
    uint32_t model;
    uint32_t attributes[2];
    uint32_t header_intent;
    double illuminant[3];
    char creator[5];

    char description[1024];
    char cprt_text[1024];

    FILE *read_file;
    int32_t intent;
    int32_t four_channel;
    int32_t lut_mode;
    int32_t pcs_is_lab;
    int32_t lab_v2_encoding;
    icc_lut a2b;
    icc_lut b2a;
    icc_trc trc[3];
    double white_point[3];
    double red[3];
    double green[3];
    double blue[3];
    double inverse_matrix[9];
    icc_tag tags[TAG_COUNT];
    unsigned char *private_data;
    uint32_t private_length;   // data bytes of the private tag (its size less 8)

    // ---- writer state ----
    uint32_t write_entry_pos[WRITE_SLOTS];
    uint32_t write_data_start[WRITE_SLOTS];
    uint32_t write_size[WRITE_SLOTS];
    double write_white_point[3];
    uint16_t write_date[6];
    int32_t lut_inputs;
    int32_t lut_outputs;
    int32_t lut_grid_points;
    int32_t lut_16bit;
    const void *lut_data;

    // Largest colour lookup grid read: 32 Mi 16-bit values (64 MiB of table).
    static const uint32_t max_clut_values = 32u * 1024u * 1024u;

private:
    int read_matrix_profile();
    int read_private_tag(uint32_t file_length);
    static void free_lut(icc_lut *lut);
    static int read_lut(FILE *f, const icc_tag &tag, int a2b, icc_lut *lut);
    static int read_mft(FILE *f, const icc_tag &tag, int wide, int a2b, icc_lut *lut);
    static int read_mab(FILE *f, const icc_tag &tag, int a2b, icc_lut *lut);
    static int alloc_lut(icc_lut *lut);
    static int read_v4_curve(FILE *f, uint32_t end, uint16_t **table, uint16_t *entries);
    static int alloc_curve(uint32_t n, uint16_t **table);
    static int read_text(FILE *f, const icc_tag &tag, char *buf);
    static int read_xyz(FILE *f, const icc_tag &tag, double out[3]);
    static int read_trc(FILE *f, const icc_tag &tag, icc_trc *trc);

    // The writer's file and its first failure.
    replace_file_class write_file_;
    int write_failed_;
    int writing_;
    int write_bytes(const void *data, size_t n);
    int write_u32(uint32_t v);
    int write_u16(uint16_t v);
    int write_s15(double v);
    int write_sig(const char *sig);
    int pad4();
    int begin_tag(int slot);
    int end_tag(int slot);
};

#endif
