// Halftone screens of one ink channel: an angled spot screen made of two threshold tiles, or
// a stochastic screen from two energy maps, walked along each line of a page.
#ifndef QF_PIPELINE_HALFTONE_H
#define QF_PIPELINE_HALFTONE_H

#include <cstdint>

// Most thresholds a spot screen's two tiles may hold together.
#define QF_HALFTONE_MAX_POINTS (1 << 20)

class halftone {
public:
    halftone();
    ~halftone() {}

    // Builds the tiles: frequency in lines per inch x 1000, angle in degrees x 1000, shape 0
    // to 6 a spot shape, 7 the stochastic screen; 0, -4 without memory, -999 for a frequency
    // a spot screen cannot use, a cell too large or a stochastic mask above the tile.
    int init(int xres, int yres, int frequency, int angle, int shape, int max_in, int max_out);
    // A stochastic matrix of tile_w x tile_h thresholds (0..maximum) in tile A; 0, -4, -999.
    int init_matrix(int xres, int yres, int frequency, int maximum, int tile_w, int tile_h);
    // Cell geometry of a spot screen: tile sizes, dots per cell side, angle switch.
    static void compute_parameters(int xres, int yres, int frequency, int angle, int *wa,
                                   int *ha, int *wb, int *hb, int *divisor,
                                   int *angle_switch);
    // Thresholds of a stochastic screen computed on a tile_w x tile_h grid and each point
    // written as xf x yf pixels into both tiles; 0, -4 without memory, -999 mask too large.
    static int compute_stochastic_parameters(int xres, int yres, int frequency, int tile_w,
                                             int tile_h, int xf, int yf, int maximum,
                                             uint16_t *tile_a, uint16_t *tile_b);
    // Mask size, sigma and hole of a stochastic screen.
    static void stochastic_mask(int xres, int yres, int frequency, int *width, int *height,
                                double *sigma, double *hole);
    // Copies every field and duplicates the other object's tiles; 0 or -4.
    int copy(const halftone *other);
    // Thresholds count pixels of one channel (every stride-th value) from pixel 0 at the
    // line position, then moves to the next line.
    void screen_line(const uint16_t *in, uint16_t *out, int count, int stride);
    // Moves to the next line without output.
    void skip_line();
    // Releases both tiles.
    void free_tiles();

    int tile_a_width() const { return wa_; }
    int tile_a_height() const { return ha_; }
    int tile_b_width() const { return wb_; }
    int tile_b_height() const { return hb_; }
    int divisor() const { return divisor_; }
    int angle_switch() const { return angle_switch_; }
    const uint16_t *tile_a() const { return tile_a_; }
    const uint16_t *tile_b() const { return tile_b_; }

private:
    int alloc_tiles();
    int build_spot(int shape, int max_in);
    void next_line_position();

    int16_t dot_value_;
    int wa_, ha_, wb_, hb_;
    int divisor_;
    int angle_switch_;
    uint16_t *tile_a_;
    uint16_t *tile_b_;
    int line_in_b_;
    int line_row_;
    int line_col_;
};

#endif
