// The colour table of a page: the memory colour grid, the linearisation, under-colour and
// light-ink curves of every channel and the user's tone tables, and the conversion of one
// pixel into the ink amounts of the printer's channels.
#ifndef QF_PIPELINE_TABLE_CLASS_H
#define QF_PIPELINE_TABLE_CLASS_H

#include <cstddef>
#include <cstdint>

#include "pipeline/colour_records.h"
#include "support/newmem_class.h"

class table_class;

// The separation of one curve format: grid values (K, C, M, Y, E4..E8 as 12-bit inks) to the
// printer's output channels.
typedef void (*separation_fn)(const table_class &t, const int32_t *v, uint16_t *out);

class table_class : public newmem_class {
public:
    // Entries of the curves and of the light/dark split tables.
    static const int curve_size = 4096;
    static const int split_size = 32768;

    table_class();
    ~table_class();

    // The defaults of the adjustments copy (before a job's record replaces it).
    void set_default_adjustments();
    // Fills the default factors, weights and ink switches into a job's adjustments record.
    static void default_adjustments(color_adjustments *adjust);
    // A whole record of the default adjustments, every other field 0.
    static color_adjustments neutral_adjustments();
    // The neutral record with colour matching off (intent 1): the inks as the lines give them.
    static color_adjustments unmatched_adjustments();
    // Copies the page's colour match table and prepares its grid; 0 or -4.
    int set_table(const matchtable *file_table, uint32_t flags);
    // Copies the job's colour adjustments and applies their rules.
    void set_color_adjustments(const color_adjustments *adjust);
    // Builds the curves of the page (and the grid through the colour engine when the
    // table is made from measurements); 0 or the failing step's code.
    int set_curves(channelcurves *curves);
    // Frees the page's storage.
    void end_page() { free_storage(); }

    int alloc_storage();
    void free_storage();
    // Missing grid points from their measured neighbours (measured points stay as they are).
    void fill_missing_nodes();

    // Curves of one channel.
    void build_gamma_table(int channel, int gamma, int maximum, int saturation);
    void build_grey_table(int channel);
    void build_ucr_table(int channel, int up, int hold, int down, int add);
    int build_bright_table(int light, int dark, int level, int up, int hold, int down);
    void build_user_tables();
    void build_preview_curve();
    // An H value as a density, for a colour id and linearisation class.
    static int hval2dens(int value, int color, int linclass);

    // One pixel: four 8-bit or 16-bit components to the channels' ink amounts.
    void convert(const uint8_t *in, uint16_t *out) const;
    void convert(const uint16_t *in, uint16_t *out) const;
    // True when convert_straight8 gives what convert does for 8-bit components: RGB input
    // through the prepared grid and a straight layout, without grey curves or white ink.
    bool straight_rgb8() const;
    // One pixel of four 8-bit components (the first unused) through the straight layout.
    void convert_straight8(const uint8_t *in, uint16_t *out) const;
    // Four 12-bit components to the channels' ink amounts.
    void convert_rgb_channels(int first, int second, int third, int fourth,
                              uint16_t *out) const;
    // Picks the separation routine for the curves' layout and the table format and prepares
    // the grid's copy for the pixel path (set_curves does it at every page; again after the
    // curves' channel format or the grid changed).
    void choose_separation();
    // Clears the first numchannels outputs.
    void clear_channels(uint16_t *out) const;
    // The white ink of DTF printing into the DTF channels.
    void convert_white(uint16_t first, uint16_t red, uint16_t green, uint16_t blue,
                       uint16_t *out) const;
    void adjust_saturation();
    int write_grid(const char *path, int points) const;

    uint16_t **get_gamma_tables() { return gamma_table_; }
    color_table_export *get_color_table();
    int get_numchannels() const { return curves_ ? curves_->numchannels : 0; }
    uint32_t get_flags() const { return flags_; }
    int get_dtf_mode() const { return curves_ ? curves_->dtf_given : 0; }
    int get_white_mode() const { return curves_ ? curves_->dtf_mask_mode : 0; }
    bool is_overlay_match() const { return adjust_.settings.intent == 5; }
    const matchtable_reference *get_measured_patches(int *count) const
    {
        *count = table_.num_measured;
        return table_.measured;
    }
    // The same combinations through the old-format tables.
    const matchtable_reference *get_old_measured_patches(int *count) const
    {
        *count = table_.num_old_measured;
        return table_.old_measured;
    }
    // Write access to the table: the pixel path leaves the grid's copy until
    // choose_separation prepares it again.
    matchtable &table()
    {
        pixel_grid_channels_ = 0;
        return table_;
    }
    const matchtable &table() const { return table_; }
    const color_adjustments &adjustments() const { return adjust_; }
    const channelcurves *curves() const { return curves_; }
    int ink_switches_on() const { return ink_switches_on_; }
    int direct_white() const { return direct_white_; }
    int black_threshold() const { return black_threshold_; }
    const uint16_t *userbrightness_table() const { return userbrightness_; }
    const uint16_t *usersaturation_table() const { return usersaturation_; }
    const uint16_t *weight_table(int c) const { return weight_[c]; }
    const uint16_t *ucr_table(int ch) const { return ucr_table_[ch]; }
    const uint16_t *grey_table(int ch) const { return table_.grey_table[ch]; }
    const uint16_t *photoinklevel_table(int ch) const { return photoinklevel_table_[ch]; }

    // Logs that the page's table or curve format has no separation (an error, or with
    // error 0 a log line): once a page, however many pixels meet it.
    void note_unsupported(const char *text, int error = 1) const;

    // Curve look-ups with their index held to the table (in-range data is unchanged).
    inline uint16_t G(int ch, int x) const { return gamma_table_[ch][clamp12(x)]; }
    inline uint16_t P(int ch, int x) const
    {
        return photoinklevel_table_[ch] ? photoinklevel_table_[ch][clamp15(x)] : 0;
    }
    inline uint16_t U(int ch, int x) const { return ucr_table_[ch][clamp12(x)]; }
    static inline int clamp12(int x) { return x < 0 ? 0 : x > 4095 ? 4095 : x; }
    static inline int clamp15(int x) { return x < 0 ? 0 : x > 32767 ? 32767 : x; }

private:
    // The grid's values at an RGB point: from the grid itself (any values), or from the
    // prepared copy, all channels at once.
    void grid_rgb(int r, int g, int b, int32_t *v) const;
    void grid_rgb_lanes(int r, int g, int b, int32_t *v) const;
    // The outputs of a straight layout at an RGB point: each grid channel through its curve.
    void grid_rgb_curves(int r, int g, int b, uint16_t *out) const;
    // The same from the three components' grid positions.
    void curves_at(int32_t p0, int32_t p1, int32_t p2, uint16_t *out) const;
    // The corners of the prepared copy on the path through a point's tetrahedron and the
    // falling fractions that weigh them, from the three components' grid positions.
    struct grid_cell {
        const int16_t *g0, *g1, *g2, *g3;
        int w1, w2, w3;
    };
    grid_cell cell_at(int32_t p0, int32_t p1, int32_t p2) const;
    // Copies the grid for grid_rgb_lanes when its values fit the lanes (else leaves none).
    void prepare_pixel_grid();
    static size_t pixel_grid_bytes();
    void grid_four(int k, int c, int m, int y, int32_t *v) const;
    void no_grid(int first, int second, int third, int fourth, uint16_t *out) const;
    void apply_ink_switches(uint16_t *out) const;
    void note_span(const char *what) const;
    int generate_table();

    matchtable table_;
    color_table_export export_;
    channelcurves *curves_;
    color_adjustments adjust_;
    int ink_switches_on_;
    uint16_t *weight_[3];
    int black_threshold_;
    uint16_t *userbrightness_;
    uint16_t *usersaturation_;
    uint16_t *gamma_table_[QF_MAX_INK_CHANNELS];
    uint16_t *photoinklevel_table_[QF_MAX_INK_CHANNELS];
    uint16_t *ucr_table_[QF_MAX_INK_CHANNELS];
    uint32_t flags_;
    int direct_white_;
    int grid_channels_;             // channels with a grid of their own
    int16_t *pixel_grid_;           // the grid point by point, pixel_grid_stride_ values each
    int32_t *grid_position_;        // grid cell << 16 | fraction of each 12-bit component,
                                    // then of each 8-bit one
    int pixel_grid_stride_;
    int pixel_grid_channels_;       // channels of the copy; 0 while the pixel path has none
    int straight_channels_;         // outputs of a layout that are the grid channels through
                                    // their curves, else 0
    separation_fn separation_;
    separation_fn separation_four_;    // four-colour input without grid
    int kind_on_entry_;
    mutable int span_logged_;
    mutable int unsupported_logged_;
    int storage_;
};

#endif
