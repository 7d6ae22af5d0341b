// cmm_class: the driver's colour matching engine, which turns a printer's colour data and the
// job's colour settings into the in-memory colour table of a page. Built in a 0xFF-filled block.
#ifndef QF_COLOUR_CMM_CLASS_H
#define QF_COLOUR_CMM_CLASS_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "pipeline/colour_records.h"
#include "support/fork_join_pool.h"
#include "support/support_matrix.h"

class icc;

// Capacities of the engine's work tables.
#define MAX_CMM_PATCHES 2000
#define MAX_PROFILE_SIZE 14641
#define PROFILE_GREY_STEPS 65
#define KPROFILE_SIZE 14641
// Linearisation: 20 channel slots of 2551 entries (ink 0..2550).
#define CMM_CURVE_SLOTS 20
#define CMM_CURVE_SIZE 2551
#define CMM_CURVE_MAX 2550
// Stable tables: 9x9x9 ink records; 5 scratch tables, 9 by black level, 81 by light inks.
#define CMM_STABLE_SIZE 729
#define CMM_STABLE_SCRATCH 5
#define CMM_STABLE_BLACK 9
#define CMM_STABLE_LIGHT 81
#define CMM_STABLE_TABLES (CMM_STABLE_SCRATCH + CMM_STABLE_BLACK + CMM_STABLE_LIGHT)
// Reference ink combinations of the measured patches.
#define CMM_REFERENCE_ROWS 32
// Model slots of the polynomial printer models.
#define CMM_MODEL_SLOTS 10
// Buffers of the unused table pair made by alloc_tables.
#define CMM_OLD_TABLE_BYTES 143748

// Curve slots by ink.
enum cmm_curve_slot {
    CMM_SLOT_K = 4,
    CMM_SLOT_C = 5,
    CMM_SLOT_M = 6,
    CMM_SLOT_Y = 7,
    CMM_SLOT_LC = 8,
    CMM_SLOT_LM = 9,
    CMM_SLOT_CMY = 10
};

// Ink positions of a multichannel_ink record.
enum cmm_ink {
    CMM_INK_K = 0,
    CMM_INK_C = 1,
    CMM_INK_M = 2,
    CMM_INK_Y = 3,
    CMM_INK_LC = 4,
    CMM_INK_LM = 5,
    CMM_INK_LK = 6,     // light black; the set marker of a loaded patch
    CMM_INK_G2 = 7,
    CMM_INK_G3 = 8
};

// The engine's one record of 17 signed 32-bit values: measured patches, ink records of the
// tables and the records that the calibration pages split into inks.
struct multichannel_ink {
    uint8_t flags[4];       // [0] valid, [1] used, [2] grid mark, [3] spare
    int32_t work;           // used by the generation
    int32_t ink[9];         // K C M Y lc lm lk g2 g3: 0..255 for patches, 0..2550 for records
    int32_t colour[3];      // X, Y, Z in tenths while loading, then logarithmic RGB in tenths
    int32_t extra[3];       // used by the generation
};
static_assert(sizeof(multichannel_ink) == 17 * 4, "an ink record is 17 int32 values");

// A compact patch: K C M Y lc lm, set marker, X Y Z in tenths as loaded, two spare values.
struct cmm_patchdata {
    int16_t v[12];
};

// A fitted polynomial model: the term count and one coefficient column per colour component.
struct cmm_poly_model {
    int16_t terms;
    support_matrix *coef[3];
};

// The small result record of the generation's patch report: a code and L, a, b.
struct cmm_lab_result {
    int32_t code;
    int16_t lab[3];
};

// One RGB working space: id, name, white point id, gamma, RGB-to-XYZ and XYZ-to-RGB matrices
// (row-major, for a row vector).
struct rgbmatrix_struct {
    int id;
    char name[40];
    int white_point;
    double gamma;
    double rgb_to_xyz[9];
    double xyz_to_rgb[9];
};

// One white point: id and X, Y, Z (Y = 100).
struct whitepoint_struct {
    int id;
    double xyz[3];
};

// Model slot indexes, in the order of the slot table.
enum cmm_model_slot {
    CMM_MODEL_CMY = 0,
    CMM_MODEL_KCMY,
    CMM_MODEL_LIGHT,
    CMM_MODEL_CMY_SET1,
    CMM_MODEL_CMY_GREY,
    CMM_MODEL_CMY_SET1_GREY,
    CMM_MODEL_KCMY_GREY,
    CMM_MODEL_LIGHT_GREY,
    CMM_MODEL_KCMY_SET1,
    CMM_MODEL_KCMY_SET1_GREY
};

class cmm_class {
public:
    // The engine lives only in a 0xFF-filled heap block (malloc_ff), never on the stack.
    static void *operator new(std::size_t size) noexcept;
    static void *operator new(std::size_t, void *place) noexcept { return place; }
    static void operator delete(void *block) noexcept;
    static void operator delete(void *, void *) noexcept {}

    cmm_class();
    // Releases nothing: the work tables and profiles have their own free operations (the grid
    // threads end with the engine).
    ~cmm_class();

    // ---- working spaces and colour conversions ----
    // Sets the RGB working space (0..8), its white point (0..11, 12 the space's own) and
    // gamma (0 the space's own); 0, or -999 for an unknown space or white point.
    int setup_anyrgb(int space, int white, double gamma);
    // The table rows, by id (nullptr outside the tables).
    static const rgbmatrix_struct *rgb_space_row(int space);
    static const whitepoint_struct *white_point_row(int white);
    // The logged name of an intent 0..7 (nullptr outside).
    static const char *intent_name(int intent);

    void xyz_to_lab(double *out, double x, double y, double z) const;
    void lab_to_xyz(double *out, double l, double a, double b) const;
    // XYZ (0..100) to working-space RGB 0..255 at gamma (0: the working gamma), and back.
    void xyz_to_rgb(double *out, double x, double y, double z, double gamma) const;
    void rgb_to_xyz(double *out, double r, double g, double b, double gamma) const;
    // XYZ to sRGB 0..255 and back through the fixed D50-adapted sRGB matrices.
    void xyz_to_srgb(double *out, double x, double y, double z, double gamma) const;
    void srgb_to_xyz(double *out, double r, double g, double b, double gamma) const;
    // The engine's logarithmic RGB (0..255 scale), always over the primaries of space 7.
    void xyz_to_logrgb(double *out, double x, double y, double z, double reserved) const;
    void logrgb_to_xyz(double *out, double r, double g, double b, double reserved) const;
    // The same in tenths as int16 (truncated toward zero).
    void xyz_to_logrgb10(int16_t *out, double x, double y, double z) const;
    void logrgb10_to_xyz(double *out, const int16_t *rgb) const;
    // Logarithmic RGB in tenths to 8-bit working-space RGB at its own gamma.
    void logrgb10_to_rgb8(unsigned char *out, const int16_t *rgb) const;
    // Grey density in hundredths to XYZ, and XYZ to four densities in hundredths.
    void density_to_xyz(double *out, double density) const;
    void xyz_to_density(double *out, double x, double y, double z) const;
    void xyz_to_luv(double *out, double x, double y, double z) const;
    void luv_to_xyz(double *out, double l, double u, double v) const;
    // Hue in degrees -180..180; a neutral colour has hue 0.
    void lab_to_lch(double *out, double l, double a, double b) const;
    void lch_to_lab(double *out, double l, double c, double h) const;

    // ---- 3x3 matrices (row-major, row vectors) ----
    // out = (x, y, z) x m.
    static void apply_matrix(double *out, const double *m, double x, double y, double z);
    // out = a x b.
    static void matrix_multiply(double *out, const double *a, const double *b);
    // Bradford adaptation from the source white to the destination white (XYZ x matrix).
    static void bradford_matrix(double *out, const double *source, const double *dest);
    // XYZ white of a daylight colour temperature 5000..8000 K.
    static void daylight_white(double *out, int kelvin);
    // Writes a matrix to the log as three lines " %f %f %f".
    static void log_matrix(const double *m);

    // ---- curves ----
    // The value of a 2551-entry curve at an index clamped to 0..2550; every curve reader of
    // the engine goes through it, so doubled or unset amounts never leave the curve.
    static int curve_at(const int16_t *curve, int index)
    {
        return curve[index < 0 ? 0 : index > CMM_CURVE_MAX ? CMM_CURVE_MAX : index];
    }
    // Builds the 20 linearisation curves and their inverses (mode 1 before the models and for
    // profile data, mode 0 on the model path).
    void build_lin_table(int mode);
    // Copies and smooths the curves into the smoothed set and inverts the smoothed copies.
    int build_smoothed_curves();
    // Builds the paper lightness curve from the table's lightness or density ramp.
    int build_density_curve();

    // ---- measured patches and the polynomial model ----
    int load_patches(matchtable *table);
    void patches_to_logrgb();
    int patch_usable(const multichannel_ink *patch, int channels, int mode) const;
    int polyfit(int channels, int terms, int mode);
    static double poly_term3(int term, const double *v);
    static double poly_term4(int term, const double *v);
    static double poly_term5(int term, const double *v);
    // Evaluates a model slot at the variables v (ink fractions); the colour as doubles.
    void poly_eval(const cmm_poly_model *model, int channels, const double *v, double *out) const;
    void poly_lab5(int c, int m, int y, int lc, int lm, int16_t *out) const;
    void store_reference_patch(int index, int row);
    void mark_cube(int c, int m, int y);
    // Nearest valid record of a 9x9x9 ink table; writes the position (255s without one) and
    // returns the distance (the largest int32 without one).
    int nearest_grid_patch(const multichannel_ink *table, const int32_t *colour, int grey,
                           int limit, int *position) const;
    // Releases the coefficient vectors of every model slot.
    void free_models();
    // The reference ink combinations (K C M Y lc lm).
    static const unsigned char reference_inks[CMM_REFERENCE_ROWS][6];
    // The colour of a patch sample at the engine's daylight and measurement condition.
    void sample_colour(const patch_record &sample, int32_t *colour) const;

    // ---- operations outside a generation ----
    // Completes the missing (invalid) entries of a 9x9x9 CMY patch table: trilinear over the
    // 4x4x4 cells of every second level whose corners are all there, then the mean colour of
    // the 3x3x3 neighbourhood; the number of entries completed.
    int missing_patches(multichannel_ink *table);
    // The patch of the nearest colour within the ink limit, copied to out: its index or -1.
    int best_match_new(const multichannel_ink *target, multichannel_ink *out, int limit) const;
    // The patch list from samples: build (replace the list), extend (samples whose inks are
    // not listed; the count added), replace (the colour of the patch with the sample's inks;
    // its index or -1) and remove (the patch with these seven inks; 0 or -1).
    int patch_table_build(const patch_record *samples, int count);
    int patch_table_extend(const patch_record *samples, int count);
    int patch_table_replace(const patch_record *sample);
    int patch_table_remove(const int *inks);
    // The index of the patch with these seven inks, or -1.
    int find_patch(const int *inks) const;
    // C, M and Y for the target's colour by model prediction over shrinking cubes (27 points
    // around the best so far, the step halved from 1275 down to 1); the record found.
    void search_cmy_cubes(multichannel_ink *target);
    // A 9x9x9 table of the patches at black k and light inks lc, lm whose C, M and Y lie on
    // the nine levels (others invalid); the number found.
    int stable_by_levels(multichannel_ink *table, int k, int lc, int lm) const;
    // The smallest colour component of a record, and the patch where it is smallest (-1
    // without patches).
    static int32_t min_colour(const multichannel_ink *record);
    int min_colour_patch() const;
    // Logs the black-only patches with their Lab (tenths); their number.
    int measure_black_ramp();
    // Reads the "Linearization" section of a text file in the driver data's form: 0 or the
    // open or read failure.
    int read_linearization_file(const char *path, struct linearization_record *lin);
    // Logs one line per patch: its index, inks and colour.
    void dump_patches();

    // ---- white and black point mapping ----
    void find_printer_black(int from_grid);
    void setup_mapping(double bx, double by, double bz, double wx, double wy, double wz);
    void setup_mapping_grey();
    void adjust_lab(double *out, double l, double a, double b) const;
    void map_lab(double *out, double l, double a, double b) const;
    void lab_to_logrgb_mapped(int16_t *out, double l, double a, double b) const;
    void rgb_to_logrgb_mapped(int r, int g, int b, int16_t *out) const;
    int black_start(double l, double a, double b);
    int black_start_rgb(int r, int g, int b);
    void build_grey_rgb_profile();
    static double s_curve(double x, double low, double high, double exponent);
    // Level 0..255 of a lightness between the printer white and black (0 when they are equal).
    int lightness_level(double l);

    // ---- prediction and the CMY grid ----
    // Replaces the record's inks (plain form) and colour by the interpolation between the
    // nearest measured patches around it; 1 when a corner had no patch.
    int interpolate_patches(multichannel_ink *record, int verbose, int mode);
    static void cmy_to_opponent(int c, int m, int y, int *out);
    // A record's colour into the weighted Lab search scale and back (only with lab_search).
    void to_search_lab(multichannel_ink *record) const;
    void from_search_lab(multichannel_ink *record) const;
    void prepare_cmy_grid();
    // Moving mean over a table of a^dims records (3 or 4 dimensions) with radius n: 0, -4, or
    // -999 for another dimension count.
    int smooth_profile(multichannel_ink *records, int a, int dims, int n);
    // Gives the invalid records of the fine grid the mean colour of their valid neighbours.
    void fill_grid_holes(multichannel_ink *grid);

    // ---- inverse search ----
    static int nearest_lab(const multichannel_ink *records, int count,
                           const multichannel_ink *target);
    int nearest_lab_limited(const multichannel_ink *records, int count,
                            const multichannel_ink *target, int limit, int hint) const;
    // Refines the cell around record index of a table of n^3 into a 5x5x5 table.
    static void refine_cell(const multichannel_ink *src, int n, multichannel_ink *dst, int index);
    static void mean_of_two(multichannel_ink *out, const multichannel_ink *a,
                            const multichannel_ink *b);
    static void mean_of_four(multichannel_ink *out, const multichannel_ink *const *r);
    static void mean_of_eight(multichannel_ink *out, const multichannel_ink *const *r);
    void search_cmy_grid(multichannel_ink *target);
    // The colours of the CMY grid packed for its nearest-record search while an input table
    // is built (the search reads the records when they are not packed).
    void pack_cmy_grid(const char *owner);
    void unpack_cmy_grid();
    void search_stable(multichannel_ink *target, int limit, int hint);
    void match_device_rgb(int r, int g, int b, multichannel_ink *record, int limit, int hint);
    void match_lab(double l, double a, double b, multichannel_ink *record, int limit, int hint);

    // ---- patch method ----
    // Fills the stable tables from the patches placed on 9-level grids: 0 four main inks,
    // 1 light inks; -4 (stable tables kept) when the grid cannot be allocated.
    int spline_tables(int light);
    int fill_lines(multichannel_ink *line, int step, int channel, int mode);
    void fill_line(multichannel_ink *line, int step, int f, int e, int next, int channel, int mode);
    static void finish_points(multichannel_ink *grid, int count);
    static void blend_stable(multichannel_ink *p, const multichannel_ink *q, int a, int b,
                             multichannel_ink *dest = nullptr);
    // Assembles scratch table 0 for the given black, cyan, magenta, light cyan and light
    // magenta levels (0..255; -1 a free ink).
    void select_stable(int k, int c, int m, int c2, int m2);
    // The same, skipped when scratch table 0 already holds that assembly (within one pass).
    void select_stable_cached(int k, int c, int m, int c2, int m2);
    void patch_rgb_pass1();
    void patch_cmyk_pass1();
    void profile_pass3_cmyk();
    void profile_pass3_rgb();
    // The nine ink levels of the patch grids.
    static const int grid_levels[9];

    // ---- prediction from the models and the CMY grid ----
    // Model variables of linear amounts: the smoothed inverse curve of each channel / 2550.
    void model_inputs(int c, int m, int y, int k, double *v) const;
    // Colour of linear amounts (0..2550) by the three- and four-channel models.
    void predict_lab3(int c, int m, int y, int16_t *out) const;
    void predict_lab4(int c, int m, int y, int k, int16_t *out) const;
    // Writes the colour of an ink record (and, in the three-colour mode, its set-0 colour).
    void ink_to_lab(multichannel_ink *record);
    // Brings the measured patches within the patch ink limit (mode 0) or corrects their
    // colours by the interpolation of their limited inks (other modes).
    void limit_patches(int limit, int mode);
    // Separates and predicts every point of the CMY grid with the black start k0.
    void build_cmy_grid(int k0);

    // ---- the CMYK and RGB input tables ----
    void build_cmyk_table();
    void build_rgb_table();
    void match_black_point();
    // Steps of the table builders: the mapped target of a Lab value, the paper-curve level,
    // one point through the printer profile (the black start, or 0), the separated record,
    // and the black start of a black index of the CMYK table.
    void target_from_lab(multichannel_ink *record, const double *lab) const;
    int paper_level(const multichannel_ink *target, int input);
    int printer_profile_point(const double *lab, multichannel_ink *record, int *cmy);
    void finish_point(int c, int m, int y, int start, multichannel_ink *found,
                      multichannel_ink *out);
    int cmyk_black_start(int black_index);

    // ---- generation ----
    // Builds the page's colour table from its colour match data and the job's colour
    // settings: 0, -4 without memory, -999 for an unsupported table, or the CMYK profile
    // reader's result. The settings' match method may change; target, when given, receives
    // the paper white's Lab.
    int generate_memory_profile(matchtable *table, colour_settings *settings,
                                cmm_lab_result *target = nullptr);
    // The polynomial fits of the model path.
    int fit_models();
    // The integer mapping of a setting v with bounds b < c < d onto e, f, g (linear in two
    // segments; f at c and outside b..d).
    static int map_adjustment(int v, int b, int c, int d, int e, int f, int g);
    // The name of a CMYK reference space 0..2 ("euro", "swop", "toyo"; nullptr outside).
    static const char *cmyk_space_name(int space);
    // Steps 1 to 13 of a generation: modes, settings mapping, ink set, spaces, daylight and
    // limits; 0, or -999 for a channel count outside 3..9.
    int setup_generation(matchtable *t, colour_settings *s);

    // ---- profile readers, the CMYK side file and old-format tables ----
    // Opens an RGB ICC profile that replaces the matrix working space (null path: 0).
    int open_rgb_profile(const char *path);
    int close_rgb_profile();
    // Opens the printer profile at the engine's intent and again absolute (null path: 0).
    int open_printer_profile(const char *path);
    int close_printer_profiles();
    // Fills kcmy_profile from a CMYK ICC profile or the ".lab" side file of cmyk_space.
    int read_kcmy_profile(const char *path);
    // Converts the old-format 17^3 ink tables of the table into the profile records.
    int adjust_old_profile(matchtable *t);
    // Channel bytes of the old-format tables at an RGB value (complements without them).
    void old_table_lookup(const matchtable *t, unsigned char *out, int r, int g, int b) const;
    void store_old_reference(matchtable *t, int row, double l, double a, double b);
    void store_reference_patches(matchtable *t);

    // ---- colour table entries, light-ink passes and the store ----
    // Writes one ink record into the channel arrays at index by the table's channel format:
    // 0, or -999 for a format without a row.
    static int set_memory_profile_entry(const matchtable *t, const multichannel_ink *record,
                                        int16_t *const *channels, int index);
    // Fills the 65 grey ramp records from the 17 neutral records of an RGB result.
    void build_grey_ramp();
    // Stores every profile record, the previews and the grey ramp into the table.
    int store_memory_profile(matchtable *t);
    void light_ink_down(multichannel_ink *from, multichannel_ink *to) const;
    void light_ink_up(multichannel_ink *from, multichannel_ink *to) const;
    void smooth_light_inks_cmyk();
    void smooth_light_inks_rgb();
    // Prints three rows of the colour values of nine records spaced step apart.
    static void print_patch_values(const multichannel_ink *records, int step);
    // Lab of a record's colour (logarithmic RGB in tenths).
    void record_lab(const multichannel_ink *record, double *lab) const;
    void log_lab(const char *label, const double *lab) const;
    void log_rgb_lab(const char *label, int r, int g, int b) const;
    void log_ink_record(const char *label, const multichannel_ink *record) const;
    void log_patch_lab(const char *label, const multichannel_ink *record, cmm_lab_result *result,
                       int code) const;

    // ---- CMY separation, ink limits and the multichannel split ----
    void separate_cmy(int c, int m, int y, int k0, multichannel_ink *record);
    void init_light_ink_factors(const matchtable *t);
    int limit_total_ink(multichannel_ink *record, int limit, int mode);
    void reduce_ink_step(multichannel_ink *record, int limit, int ink);
    void init_cmyk2multichannel(int c2, int m2, int k, int k2, int k3, int k4, int blue,
                                int max_ink_255, int scale, int bits);
    static int light_ink_share(int dark, int f, int cap, int extra, int *out);
    static void merge_light_ink(int *light, int *dark, int f);
    void kcmy_to_multichannel(multichannel_ink *record, int light_level, int floor_level);
    void cmy_to_multichannel(multichannel_ink *record, int grey, int light_level);
    int multichannel_weight(int c, int m, int y, int k) const;
    void blend_multichannel(multichannel_ink *record);

    // The helper threads that work out a table's grid points beside the engine's thread,
    // started with the first grid of the engine's life (see cmm_grid_threads.h).
    fork_join_pool grid_pool;

    // ---- work tables ----
    // Allocates the generation's work tables; -4 (all freed) when one fails. Without
    // with_stable the stable tables (4.7 MB) are left out: only the old tables' way of making
    // the table, which never reads them, may go without.
    int alloc_work_tables(int with_stable = 1);
    // Frees the work tables, the open profiles and the models; each pointer cleared.
    void free_work_tables();
    // The unused pair of old-format table buffers.
    int alloc_tables();
    void free_tables();
    multichannel_ink *stable_scratch(int i) const { return stable[i]; }
    multichannel_ink *stable_black(int level) const { return stable[CMM_STABLE_SCRATCH + level]; }
    multichannel_ink *stable_light(int lc, int lm) const
    {
        return stable[CMM_STABLE_SCRATCH + CMM_STABLE_BLACK + lc * 9 + lm];
    }

    // ---- data model ----
    int32_t cmyk_input;
    int32_t neutral_output;
    int32_t black_axis;
    int32_t lab_search;
    uint16_t lightness_weight;
    int32_t cmyk_space;
    int32_t no_patches;
    int32_t profile_mode;
    double ink_curve_exponent;
    int32_t ink_curve;
    int32_t lin_mode;
    int32_t print_color_chart_mode;
    int16_t lin_range_start[12];
    int16_t lin_range_end[12];
    int32_t use_black;
    int32_t use_light_inks;
    int32_t photoblue;
    int32_t has_grey;
    int32_t has_light_grey;
    int32_t have_brighter_grey;
    int32_t patch_count;
    int32_t white_patch;
    multichannel_ink paper_white;
    multichannel_ink solid_black;
    multichannel_ink solid_cmy;
    int32_t white_patch_count;
    int32_t black_patch;
    int32_t kcmy_patch;
    int32_t kc_patch;
    int32_t km_patch;
    int32_t ky_patch;
    int32_t cmy_patch;
    // mapping block
    double normalised_white[3];
    double printer_white[3];
    double source_white[3];
    double black_point[3];
    double profile_black[3];
    double white_lightness;
    double black_lightness;
    double grey_a;
    double grey_b;
    double lightness_exponent;
    double chroma_factor;
    double shadow_adjust;
    double shadow_min;
    double shadow_max;
    double source_white_lightness;
    double source_black_lightness;
    double logrgb_reserved;
    double daylight_white_xyz[3];
    double daylight_to_d50[9];
    double rgb_gamma;
    int32_t rgb_white_point;
    int32_t rgb_space;
    double xyz_to_rgb_matrix[9];
    double rgb_to_xyz_matrix[9];
    int32_t daylight;
    int32_t measurement_condition;
    int32_t intent;
    int32_t ucr_up;
    int32_t ucr_add;
    int32_t max_ink;
    int32_t multi_max_ink;
    int32_t patch_ink_limit;
    int32_t light_cyan_switch;
    int32_t light_magenta_switch;
    int32_t light_cyan_max;
    int32_t light_magenta_max;
    int32_t yellow_max;
    int32_t magenta_max;
    int32_t cyan_max;
    int32_t black_max;
    int32_t light_ink_step;
    int32_t light_ink_margin;
    int32_t ipol_weights_complete;
    int16_t black_ramp[9];
    int16_t ipol_weights[CMM_CURVE_SLOTS][9];
    // linearisation curves and their inverses
    int16_t lin_table[CMM_CURVE_SLOTS][CMM_CURVE_SIZE];
    int16_t lin_inverse[CMM_CURVE_SLOTS][CMM_CURVE_SIZE];
    int16_t lin_min[CMM_CURVE_SLOTS];
    int16_t lin_max[CMM_CURVE_SLOTS];
    // smoothed copies made by the generation
    int16_t smooth_table[CMM_CURVE_SLOTS][CMM_CURVE_SIZE];
    int16_t smooth_inverse[CMM_CURVE_SLOTS][CMM_CURVE_SIZE];
    int16_t smooth_min[CMM_CURVE_SLOTS];
    int16_t smooth_max[CMM_CURVE_SLOTS];
    // paper lightness points (0 white .. 2550) and the paper curve, their inverse
    int32_t paper_point_count;
    int16_t paper_points[CMM_CURVE_MAX];
    int16_t paper_curve[CMM_CURVE_SIZE];
    // work tables (alloc_work_tables)
    multichannel_ink *cmytable;
    multichannel_ink *stable_block;
    multichannel_ink *stable[CMM_STABLE_TABLES];
    cmm_patchdata *patchdata;
    multichannel_ink *patch;
    multichannel_ink *profile;
    multichannel_ink *grey_profile;
    double *kcmy_profile;
    icc *rgb_profile;
    icc *printer_profile;
    icc *printer_profile_absolute;
    int32_t reference_patches[CMM_REFERENCE_ROWS][17];
    int32_t old_reference_channels[CMM_REFERENCE_ROWS][17];
    cmm_poly_model model[CMM_MODEL_SLOTS];
    // multichannel factors
    int32_t bright_cyan_fac;
    int32_t bright_magenta_fac;
    int32_t grey_fac;
    int32_t light_grey_fac;
    int32_t brighter_grey_fac;
    int32_t black_fac;
    int32_t cyan_fac;
    int32_t magenta_fac;
    int32_t yellow_fac;
    uint64_t matchtable_data;
    matchtable *table;
    int32_t multi_profile_switch;
    int32_t black_switch;
    int32_t no_cmy_black_patch;
    int32_t black_point_search;
    int32_t use_black_point;
    int32_t multi_c2_switch;
    int32_t multi_m2_switch;
    // multichannel constants
    int32_t grey_start;
    int32_t grey_full;
    int32_t black_floor;
    int32_t black_floor_mode;
    int32_t grey_ink_limit;
    int32_t c2fac;
    int32_t m2fac;
    int32_t kfac;
    int32_t k2fac;
    int32_t k3fac;
    int32_t k4fac;
    int32_t mc_max_ink;
    int32_t ink_scale;
    int32_t grey_mode_bits;
    int32_t mc_photoblue;
    int32_t multichannel_mode;
    int32_t multi3c_mode;
    int32_t multi3c_k_grey;
    int32_t multi3c_bits[2];
    int32_t debug_print;
    int32_t dedeziri_mode;
    int32_t multi3c_table;
    int32_t grid_size;
    int32_t grid_points;
    // while packed, grid_points records (colour of cmytable, index) sorted by the first
    // colour component, else nullptr
    int32_t *cmy_colours;
    // the grid record the last search started from
    int32_t cmy_guess;
    // the unused old-format table buffers of alloc_tables
    unsigned char *old_tables[3];
    // one log line per generation for a white and black of equal lightness
    int32_t flat_lightness_logged;
    // the levels scratch table 0 was last assembled for within a pass
    int32_t select_key[5];
    int32_t select_key_valid;
};

#endif
