// The support object: one per process, holding the string helpers, the tagged checking
// allocator and the conversion, maths and encoding services that every core object uses.
#ifndef QF_SUPPORT_SUPPORT_H
#define QF_SUPPORT_SUPPORT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "support/result_codes.h"

// One live block of the tagged allocator.
struct support_block {
    void *block;             // caller's area, behind the front guard zone
    uint32_t size;           // bytes requested by the caller
    char owner[44];          // owner text, at most 39 characters kept
    bool poisoned;           // guard zones marked unreadable for the address sanitizer
    support_block *next;     // next older block
};

class support {
public:
    // Size of each guard zone in front of and behind a block.
    static const int guard_size = 128;
    // Longest owner text kept for a block.
    static const int owner_max = 39;

    support();
    ~support();

    // ---- strings (no shared state) ----
    // Compares two texts ignoring case; the difference of the first differing upper-cased bytes.
    static int stricmp(const char *a, const char *b);
    // The same over at most n bytes.
    static int strnicmp(const char *a, const char *b, int n);
    // Value 0 to 15 of a hexadecimal digit, or -1.
    static int hex_value(char c);
    // Copies at most n-1 bytes, terminates, zero-fills the rest of the buffer; returns dst.
    static char *safe_strncpy(char *dst, const char *src, size_t n);
    // Appends so that the result is at most n-1 bytes, zero-fills the rest; returns dst.
    static char *safe_strncat(char *dst, const char *src, size_t n);

    // ---- tagged allocator (thread-safe) ----
    // A new block of size bytes filled with 0xFF and wrapped in guard zones, or nullptr.
    void *memalloc(uint32_t size, const char *owner);
    // Test seam: while set, an allocation for which refuse(size, owner) returns true fails.
    typedef bool (*alloc_refusal)(uint32_t size, const char *owner);
    void set_alloc_refusal(alloc_refusal refuse) { alloc_refusal_ = refuse; }
    // Checks the guard zones of a live block, releases it and forgets it.
    void memfree(void *block);
    // Strict blocks: a damaged guard zone, a wrong free address or a second free logs its
    // message and then aborts the process, and (under the address sanitizer) guard zones of new
    // blocks are unreadable so that the overrun itself is caught. On by default in builds with
    // QF_STRICT_BLOCKS (the test build); returns the setting it replaces.
    bool set_strict_blocks(bool on);
    bool strict_blocks() const { return strict_blocks_; }
    // Compares both guard zones of one live block with the pattern and logs damage (which
    // aborts with strict blocks).
    void memcheck(const support_block *rec);
    // Logs every live block (when listing is not 0) and the total of their sizes.
    void print_memory_usage(int listing);
    // Number of live blocks and the sum of their sizes (for reports and checks).
    int live_blocks(uint64_t *total_size = nullptr);

    // ---- stack-depth probe ----
    // Records the current stack position and name when it is the deepest seen so far.
    void check_stack(const char *name);
    // Logs the recorded stack depth and the names at the marks.
    void print_stack();

    // ---- checksum of the settings files and the scrambler ----
    // Rotating sum over big-endian 32-bit words (a short last word is zero-padded).
    static uint32_t compute_crc(const void *data, size_t n);

    // ---- base64, URL encoding, file loading ----
    // Fills the base64 decode table.
    void init_base64_decode();
    // Decodes len characters into out; *size is the buffer size in and the byte count out.
    // 0, or -999 when len is not a multiple of 4.
    int base64_decode(const char *text, int len, unsigned char *out, int *size);
    // Encodes len bytes with '=' padding; *size is the buffer size in and the text length out.
    // 0, or -999 when the buffer is too small.
    int base64_encode(const unsigned char *data, int len, char *out, int *size);
    // Length of the base64 text of len bytes.
    static int base64_length(int len);
    // Percent-encodes text into out (size bytes); 1 when the text may have been cut, else 0.
    int url_encode(const char *text, char *out, int size);
    // Loads a whole stream into one tagged block, terminated; nullptr on failure.
    char *load_file_into_buffer(FILE *stream, long *length);
    // Reads one line of at most n-1 characters; CR and LF end it and are not stored.
    // Returns buf, or nullptr at the end of the stream when nothing was read.
    char *get_line(char *buf, int n, FILE *stream);
    // Serializes count key/value pairs in PHP serialize form into out; 0, or -999 if cut.
    int php_serialize(const char *const *keys, const char *const *values, int count,
                      char *out, size_t size);

    // ---- value scrambler ----
    // The scrambled form "$&..." of text, valid until the next call.
    const char *cryptstring(const char *text);
    // Restores a scrambled text in place: 0 restored, 1 not scrambled or damaged (emptied).
    int uncryptstring(char *text);
    // Replaces the scrambler key (32 hexadecimal digits); 0, or -999 for a malformed key.
    int set_scramble_key(const char *hex);
    // The scrambler key as 32 hexadecimal digits into buf (33 bytes).
    void get_scramble_key(char *buf) const;
    // The built-in scrambler key, the default of the QF_SCRAMBLEKEY setting.
    static const char *default_scramble_key();

    // ---- pixel and bit layouts, scaling ----
    // @layout-api
    // Splits n bytes of chunky pixels (planes x bits bits each, first pixel in the highest
    // bits) into planes of bits-bit pixels: plane j takes bit group j counted from the least
    // significant end. 2 planes of 1, 2 or 4 bits, 4 or 8 planes of 1 or 2 bits; every plane
    // receives ceil(n / planes) bytes, a short last group read as if padded with 0.
    void chunky2planar(int planes, int bits, int n, const unsigned char *in,
                       unsigned char *const *out);
    // chunky2planar with one bit per plane.
    void chunky2planar_1bit(int planes, int n, const unsigned char *in,
                            unsigned char *const *out);
    // Repeat table for stretching n source pixels to m: per source pixel its copies minus 1.
    // nullptr (and an error) when it cannot be allocated; release with free_scale_array.
    int16_t *build_scale_array(int n, int m);
    // Releases a repeat table.
    void free_scale_array(int16_t *table);
    // Stretches n 1-bit pixels by a repeat table into out; logs a fatal line when the bit
    // count produced differs from expected. At most expected bits are written.
    void scale_bitmap(const unsigned char *in, int n, unsigned char *out, int expected,
                      const int16_t *table);
    // Copies count bits from bit src_bit of src to bit dst_bit of dst (most significant bit
    // first); other destination bits keep their values, no source byte past the run is read.
    static void copy_bits(const unsigned char *src, int src_bit, unsigned char *dst,
                          int dst_bit, int count);
    // Writes the four bytes v0..v3 into each of count 4-byte pixels.
    static void fill_pixels(unsigned char *dst, unsigned char v0, unsigned char v1,
                            unsigned char v2, unsigned char v3, int count);
    // Balances pixels (bits each) set in only one of two planes of count bytes so that about
    // share percent of them end up in plane a, with a random phase per call.
    void exchange_bits(int bits, int share, int count, unsigned char *a, unsigned char *b);
    // The random phase of the next exchange_bits call (-50 .. 49), drawn from the process's
    // generator as that call would draw it.
    int exchange_error();
    // exchange_bits from a phase drawn before (exchange_error): calls whose phases were drawn
    // in order may then run on other threads, each on planes of its own.
    void exchange_bits_from(int bits, int share, int count, unsigned char *a, unsigned char *b,
                            int error);
    // Paths of exchange_bits for 2-bit pixels, narrowest first; all move the same dots.
    enum { balance_walk = 0, balance_sse2 = 1, balance_avx2 = 2 };
    // Test seam: exchange_bits balances no wider than `widest` (the processor's widest to
    // begin with); returns the path now in use.
    int set_balance_path(int widest);
    // Interleaves depth (2 or 4) planes of count bytes of 1-bit pixels into count x depth
    // bytes of chunky pixels, plane j giving bit j of each pixel.
    void planar2chunky(int depth, int count, const unsigned char *const *planes,
                       unsigned char *dst);

    // ---- matrices, curves and table interpolation ----
    // @maths-api
    // A new matrix (elements not cleared) from two tagged blocks, or nullptr.
    struct support_matrix *matrix_alloc(int columns, int rows);
    // Releases a matrix and its elements; nothing for nullptr.
    void matrix_free(struct support_matrix *m);
    // The element at (column, row); 0 and an error when out of range.
    double matrix_get(const struct support_matrix *m, int column, int row);
    // Sets the element at (column, row); an error and nothing written when out of range.
    void matrix_set(struct support_matrix *m, int column, int row, double value);
    // c = a x b; c must be neither a nor b.
    void matrix_mult(const struct support_matrix *a, const struct support_matrix *b,
                     struct support_matrix *c);
    // b = transpose of a; b must not be a.
    void matrix_transpose(const struct support_matrix *a, struct support_matrix *b);
    // b = inverse of a (Gauss-Jordan, partial pivoting); the determinant, or 0 when a
    // cannot be inverted (b unchanged).
    double matrix_invert(const struct support_matrix *a, struct support_matrix *b);
    // Least-squares fit of y by the columns of x; the sum of squared residuals, or 0 with
    // all coefficients 0 when the normal matrix cannot be inverted or memory is short.
    double matrix_fit(const struct support_matrix *x, const struct support_matrix *y,
                      struct support_matrix *coefficients);
    // Logs one line per row of the matrix.
    void matrix_print(const struct support_matrix *m);

    // Inverts a curve of n values in 0..m-1 into a curve of m values.
    static void invert_curve(const int16_t *curve, int n, int16_t *out, int m);
    // Moving-average smoothing in place with half-width n / divisor, shrinking at the ends;
    // 0, -4 without memory for the work buffer, -999 for a divisor below 1.
    int smooth_curve(int16_t *curve, int n, int divisor);
    // Table of t values spread over the c monotone x points, looked up at x with linear
    // interpolation; the last value beyond the last point, all bits set before the first.
    static uint32_t interpolate_curve(const int32_t *xpoints, int c, const uint32_t *table,
                                      int t, int32_t x);
    // interpolate_curve with the two x points first and last.
    static uint32_t interpolate_range(const uint32_t *table, int t, int32_t first,
                                      int32_t last, int32_t x);
    // Trilinear interpolation of inputs in 0..max in a byte grid of g points per axis.
    static int interpolate_lut3(int x1, int x2, int x3, int max, const unsigned char *grid,
                                int g);
    // interpolate_lut3 of one input in three byte grids of the same shape at once (one value
    // for each output channel, the cell found once).
    static void interpolate_lut3_x3(int x1, int x2, int x3, int max,
                                    const unsigned char *const grids[3], int g,
                                    unsigned char *out);
    // The same on a grid of 16-bit signed values.
    static int interpolate_lut3_16(int x1, int x2, int x3, int max, const int16_t *grid,
                                   int g);
    // Quadrilinear interpolation of inputs in 0..max in a byte grid of g points per axis.
    static int interpolate_lut4(int x1, int x2, int x3, int x4, int max,
                                const unsigned char *grid, int g);
    // x to the power of exponent, for exponents 0 to 5 (1 for smaller ones).
    static double power(double x, int exponent);
    // Catmull-Rom cubic through p1 (t = 0) and p2 (t = 1) with neighbours p0 and p3.
    static double cubic_catmull_rom(double p0, double p1, double p2, double p3, double t);
    // Bezier cubic from p1 to p2 with inner control points 0.33 of the neighbour tangents.
    static double cubic_bezier(double p0, double p1, double p2, double p3, double t);

private:
    void log_error_text(const char *text);

    std::mutex block_lock_;
    support_block *blocks_;
    alloc_refusal alloc_refusal_ = nullptr;
    bool strict_blocks_;
    // Logs a fault of the block list; with strict blocks it also aborts the process.
    void block_fault(const char *text);

    char *scramble_result_;
    unsigned char scramble_key_[16];

    std::atomic<uintptr_t> stack_deep_;
    std::atomic<uintptr_t> stack_shallow_;
    std::atomic<const char *> stack_deep_name_;
    std::atomic<const char *> stack_shallow_name_;

    unsigned char base64_table_[256];

    // state of the layout conversions (bit-order and expansion tables)
    // @layout-state
    // A table is filled once, under block_lock_, and its flag set last (release order).
    struct layout_table8 {
        std::atomic<uint32_t> built{0};
        unsigned char map[256];
    };
    struct layout_table16 {
        std::atomic<uint32_t> built{0};
        uint16_t map[256];
    };
    struct layout_table32 {
        std::atomic<uint32_t> built{0};
        uint32_t map[256];
    };
    // Bit-order tables: 2 planes of 1 bit, 2 planes of 2 bits, identity, 4 planes of 1 bit.
    layout_table8 order_tables_[4];
    layout_table16 expand16_;
    layout_table32 expand32_;
    // Generator of exchange_bits, shared by every caller of the process.
    std::atomic<uint32_t> exchange_state_{0};
    // The path of exchange_bits the test seam left, -1 for the widest.
    std::atomic<int> balance_path_{-1};
    const unsigned char *order_table(int kind);
    const uint16_t *expand16_table();
    const uint32_t *expand32_table();
};

// The support object of the process.
extern support *g_support;

#endif
