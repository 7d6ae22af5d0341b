// rendercmm_class: soft-proof conversion of mixed render lines, in which each 4-byte pixel is
// an RGB or a CMYK pixel, into pure RGB or pure CMYK lines through two lookup grids built once
// from the colour engine's RGB working space and a CMYK profile.
#ifndef QF_JOB_RENDERCMM_CLASS_H
#define QF_JOB_RENDERCMM_CLASS_H

class cmm_class;

class rendercmm_class {
public:
    // Grid points per axis of the CMYK and the RGB table.
    static const int cmyk_grid = 11;
    static const int rgb_grid = 17;

    rendercmm_class();
    ~rendercmm_class() {}

    // Builds the tables from the CMYK profile at path (none or unreadable: the default
    // "ISOcoated_v2_eci.icc" of the profile directory): 0, -4, or -5 when no profile opens.
    int initialize_cmm(const char *path);
    // Mixed pixels to (255, R, G, B) / to (K, C, M, Y); src and dst may be the same line.
    // Without tables the pixels are copied.
    void softproof_rgb_line(const unsigned char *src, unsigned char *dst, int count);
    void softproof_cmyk_line(const unsigned char *src, unsigned char *dst, int count);
    // Frees the objects and tables and clears the ready flag.
    void free_tables();
    int is_ready() const { return ready_; }

    // Grid entries (for checks against other colour programs): red, green, blue of CMYK grid
    // point (c, m, y, k), and cyan, magenta, yellow, black of RGB grid point (r, g, b).
    void cmyk_point(int c, int m, int y, int k, unsigned char *rgb) const;
    void rgb_point(int r, int g, int b, unsigned char *cmyk) const;

private:
    void rgb_from_cmyk(int c, int m, int y, int k, unsigned char *out) const;
    void cmyk_from_rgb(int r, int g, int b, unsigned char *out) const;

    int ready_;
    cmm_class *cmm_;
    void *profile_;            // the CMYK profile (Little CMS)
    unsigned char *cmyk_rgb_[3];
    unsigned char *rgb_cmyk_[4];
};

#endif
