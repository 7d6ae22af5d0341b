// tiffloader_class: libtiff strips and tiles kept per chunk row (or column for turned images),
// the assembly of window lines with alpha compositing and grey expansion, and the Little CMS
// transform or the plain formulas that turn them into 16-bit output lines.
#include "job/tiffloader_class.h"
#include "support/result_codes.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <tiffio.h>

#include "job/profile_copy.h"
#include "job/raster_limits.h"
#include "job/tiff_rgba.h"
#include "support/support.h"

// libtiff's warnings (unknown tags and the like) are of no use in a print job.
static void tiff_warning_handler(const char *module, const char *format, va_list args)
{
}

// Installs the handler once for the process: loaders open images on several threads at once,
// and the handler is libtiff's global.
static void silence_tiff_warnings()
{
    // The flag is static, so later calls from any loader or thread pass straight through, and a
    // caller that arrives during the installation waits until it is done.
    static std::once_flag installed;
    std::call_once(installed, [] { TIFFSetWarningHandler(tiff_warning_handler); });
}

// Photometric interpretations the loader takes.
using tiff_rgba::photo_min_is_white;
using tiff_rgba::photo_min_is_black;
using tiff_rgba::photo_rgb;
using tiff_rgba::photo_separated;

// The cached range starts as -1 to -1, which contains no row or column, so the first line asked
// for has to load its chunks. The null pointers let close() and free_window() run on an object
// that was never opened.
tiffloader_class::tiffloader_class()
    : tif_(nullptr), win_x_(0), win_y_(0), win_w_(0), win_h_(0), swap_(0), reverse_(0),
      cached_first_(-1), cached_end_(-1), samples_(0), channels_(4), output_cmyk_flag_(0),
      output_16_(1), associated_alpha_(0), manage_(0), tiled_(0), cmyk_input_(0), input_16_(0),
      has_alpha_(0), min_is_white_(0), chunk_width_(0), chunk_height_(0), first_chunk_(0),
      last_chunk_(-1), kept_chunks_(0), chunk_size_(0), chunk_row_bytes_(0), pixel_bytes_(0),
      line_count_(0), line_length_(0), assembled_(nullptr), out8_(nullptr), out16_(nullptr),
      run_block_(nullptr), run_pixels_(nullptr), run_colours_(nullptr), run_starts_(nullptr),
      chunks_(nullptr), chunk_rows_(nullptr), profile_copy_(nullptr), profile_length_(0),
      transform_(nullptr), directory_(0), rgba_(0)
{
    path_[0] = input_rgb_[0] = input_cmyk_[0] = output_rgb_[0] = output_cmyk_[0] = 0;
    std::memset(&header_, 0, sizeof header_);
}

tiffloader_class::~tiffloader_class()
{
    close();
}

// A null path is stored as an empty string. The name is used at the next open(); an image that is
// already open stays as it is.
void tiffloader_class::set_path(const char *path)
{
    support::safe_strncpy(path_, path ? path : "", sizeof path_);
}

void tiffloader_class::set_input_profiles(const char *rgb, const char *cmyk)
{
    support::safe_strncpy(input_rgb_, rgb ? rgb : "", sizeof input_rgb_);
    support::safe_strncpy(input_cmyk_, cmyk ? cmyk : "", sizeof input_cmyk_);
}

void tiffloader_class::set_output_profiles(const char *rgb, const char *cmyk)
{
    support::safe_strncpy(output_rgb_, rgb ? rgb : "", sizeof output_rgb_);
    support::safe_strncpy(output_cmyk_, cmyk ? cmyk : "", sizeof output_cmyk_);
}

// Call this before open(), which copies the flags to the header and builds the transform from
// them. output_cmyk has to be 0 or 1, because get_line16() compares it directly with cmyk_input_
// to see whether a conversion is needed.
void tiffloader_class::set_mode(int output_cmyk, int output_16bit, int manage)
{
    output_cmyk_flag_ = output_cmyk;
    output_16_ = output_16bit;
    manage_ = manage;
}

// Refuses an image whose samples the loader cannot deliver.
static int refuse(const char *what)
{
    g_os->printerror("tiffloader::open: image layout not supported");
    g_os->printlog_text(what);
    return QF_FAILED;
}

// Reads the directory's tags, settles how pixels lie in a chunk and builds the colour transform.
// No pixel buffers exist until set_window(), which has to follow before lines can be fetched.
// Settings from the set_ methods must be in place first.
int tiffloader_class::open()
{
    close();
    silence_tiff_warnings();
    // libtiff's own buffers (strip tables, raw strips) stay within the chunk limit as well.
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (!opts)
        return QF_NO_MEMORY;
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, (tmsize_t)max_chunk_bytes);
    TIFF *tif = TIFFOpenExt(path_, "r", opts);
    if (tif && read_not_map_) {
        // A compressed image is read into libtiff's buffers instead of mapped: each loader
        // of an image (the band threads have one each) would otherwise keep the pages of the
        // whole file in the process's memory. Uncompressed data stays mapped (libtiff takes
        // a strip or tile of more bytes than it needs only from a mapped file).
        uint16_t compression = COMPRESSION_NONE;
        // Each directory has its own compression, so the wanted one is selected before the tag is
        // read. A failure is not handled here, since the same selection is repeated and checked
        // below.
        if (directory_ > 0)
            TIFFSetDirectory(tif, (tdir_t)directory_);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        if (compression != COMPRESSION_NONE) {
            TIFFClose(tif);
            // The "m" in the mode turns memory mapping off. The new handle starts at the first
            // directory again, which is why the directory is selected once more further down. The
            // options are freed after this second use.
            tif = TIFFOpenExt(path_, "rm", opts);
        }
    }
    TIFFOpenOptionsFree(opts);
    if (!tif)
        return QF_NOT_OPENED;
    // From here the handle belongs to the object. The error returns below leave it in tif_, and
    // close() or the destructor releases it.
    tif_ = tif;
    if (directory_ > 0 && !TIFFSetDirectory(tif, (tdir_t)directory_))
        return QF_NOT_FOUND;
    // The tile sizes stay 0 for an image in strips, because their tags are absent then; that is
    // how tiled_ is decided later.
    uint32_t width = 0, height = 0, tile_w = 0, tile_h = 0, rows = 0;
    uint16_t bits = 1, planar = PLANARCONFIG_CONTIG, photometric = 0, spp = 1, format = 1;
    uint16_t extra_count = 0;
    uint16_t *extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_w);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    // The pointer leads into libtiff's own directory data and must not be freed. Only the first
    // extra sample decides whether the colours count as already multiplied by alpha.
    associated_alpha_ = extra_count > 0 && extra && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    // Other layouts libtiff reads come through its RGBA interface: 8-bit RGB with alpha
    // multiplied in.
    rgba_ = !tiff_rgba::native_layout(bits, format, planar, spp, photometric) &&
            tiff_rgba::readable(tif);
    // The local values are replaced by those of the converted pixels, so the checks and size
    // calculations below treat the image as plain 8-bit RGBA. extra_count keeps the file's value,
    // which is still needed to decide about alpha.
    if (rgba_) {
        bits = 8;
        format = SAMPLEFORMAT_UINT;
        planar = PLANARCONFIG_CONTIG;
        photometric = photo_rgb;
        spp = 4;
        associated_alpha_ = 1;
    }

    if (bits != 8 && bits != 12 && bits != 16)
        return refuse("bits per sample other than 8, 12 or 16");
    if (format != SAMPLEFORMAT_UINT)
        return refuse("samples that are not unsigned integers");
    if (planar != PLANARCONFIG_CONTIG && spp > 1)
        return refuse("planes stored separately");
    int grey = photometric == photo_min_is_white || photometric == photo_min_is_black;
    // CMYK needs at least four samples. Further ones are allowed: they count in pixel_bytes_, so
    // they are stepped over, but copy_run() does not read them.
    cmyk_input_ = photometric == photo_separated && spp > 3;
    if (!(grey && spp >= 1) && !(photometric == photo_rgb && spp >= 3) && !cmyk_input_)
        return refuse("photometric interpretation other than grey, RGB or CMYK");
    if (width < 1 || height < 1)
        return refuse("empty image");
    if (!raster_limits::size_ok(width, height))
        return refuse("image wider than the raster limits");
    samples_ = spp;
    // 12-bit samples are read as 16-bit ones.
    input_16_ = bits >= 12;
    min_is_white_ = photometric == photo_min_is_white;
    // A second sample of a grey image or a fourth of an RGB image is taken as alpha, whatever kind
    // of extra sample the file declares. CMYK images get no alpha.
    has_alpha_ = !cmyk_input_ && (grey ? spp >= 2 : spp >= 4);
    // Converted pixels have a fourth byte in any case, so the sample count says nothing here; the
    // file's own extra samples decide.
    if (rgba_)
        has_alpha_ = extra_count > 0;
    tiled_ = tile_w != 0 && tile_h != 0;
    if (tiled_) {
        chunk_width_ = (int)tile_w;
        chunk_height_ = (int)tile_h;
        chunk_size_ = TIFFTileSize(tif);
    } else {
        chunk_width_ = (int)width;
        // Without a rows-per-strip tag libtiff reports a huge default, meaning one strip for the
        // whole image. It is cut to the image height, so 300 rows give a chunk height of 300. A
        // stated 0 becomes 1 to keep the later divisions valid.
        chunk_height_ = rows == 0 ? 1 : rows > height ? (int)height : (int)rows;
        chunk_size_ = TIFFStripSize(tif);
    }
    pixel_bytes_ = (int64_t)spp * (input_16_ ? 2 : 1);
    chunk_row_bytes_ = (int64_t)chunk_width_ * pixel_bytes_;
    packed_row_bytes_ = 0;
    if (bits == 12) {
        // Two 12-bit samples share three bytes and each row is padded to a full byte. A row of 5
        // grey pixels has 60 bits and takes (60 + 7) / 8 = 8 bytes, against 10 bytes once widened.
        packed_row_bytes_ = ((int64_t)chunk_width_ * spp * 12 + 7) / 8;
        // The packed rows are checked against libtiff's size now, because chunk_size_ is about to
        // be replaced by the widened size, with which the check further down could no longer
        // notice a mismatch.
        if (chunk_size_ <= 0 || packed_row_bytes_ * chunk_height_ > chunk_size_)
            return refuse("strip or tile size that does not hold its pixels");
        // The chunk buffer holds the widened samples.
        chunk_size_ = chunk_row_bytes_ * chunk_height_;
    }
    // libtiff's strip or tile size describes the samples as stored in the file, while the chunk
    // has to hold four bytes per pixel.
    if (rgba_)
        chunk_size_ = chunk_row_bytes_ * chunk_height_;
    // assemble_line() calculates addresses from chunk_row_bytes_ and the row number, so a chunk
    // has to hold chunk_height_ full rows of that length.
    if (chunk_size_ <= 0 || chunk_row_bytes_ * chunk_height_ > chunk_size_)
        return refuse("strip or tile size that does not hold its pixels");
    // A tile may be wider than the image itself, so its width is tested separately from the image
    // size.
    if (chunk_size_ > max_chunk_bytes || chunk_width_ > raster_limits::max_width)
        return refuse("strip or tile larger than the raster limits");
    channels_ = 4;
    header_.width = (int)width;
    header_.height = (int)height;
    read_placement(tif);
    header_.cmyk = output_cmyk_flag_;
    header_.sixteen_bit = output_16_;
    // This comes last because the transform's pixel formats depend on cmyk_input_ and input_16_,
    // and the embedded profile is read from the directory selected above.
    setup_transform();
    return 0;
}

// Fills in orientation and resolution, with fallbacks instead of errors: an absent or out-of-range
// orientation becomes 1, and an unusable resolution becomes 100 with has_resolution_ false.
void tiffloader_class::read_placement(void *handle)
{
    TIFF *tif = (TIFF *)handle;
    uint16_t orientation = ORIENTATION_TOPLEFT, unit = RESUNIT_INCH;
    orientation_ = TIFFGetField(tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 &&
                           orientation <= 8
                       ? orientation
                       : 1;
    // The resolution in dots per inch: stated per inch or per centimetre, and sane.
    float xres = 0, yres = 0;
    bool x = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres) != 0;
    bool y = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres) != 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    // A resolution given for one direction serves for both.
    if (x && !y)
        yres = xres;
    if (y && !x)
        xres = yres;
    // An inch has 2.54 centimetres, so 118.11 dots per centimetre become 299.9994 per inch, which
    // the rounding below turns into 300.
    double k = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    double dx = xres * k, dy = yres * k;
    // With RESUNIT_NONE the two numbers give just a pixel aspect ratio, so they are not taken as a
    // resolution. The range test also rejects a NaN, since comparisons with it are false, and
    // keeps the conversion to int32_t in range.
    has_resolution_ = (x || y) && unit != RESUNIT_NONE && dx >= 1 && dy >= 1 && dx <= 100000 &&
                      dy <= 100000;
    header_.x_resolution = has_resolution_ ? (int32_t)(dx + 0.5) : 100;
    header_.y_resolution = has_resolution_ ? (int32_t)(dy + 0.5) : 100;
}

// Drops the previous transform and profile copy before building anew. If management is off or
// create_transform() gives up, transform_ stays null and get_line16() uses its plain formulas.
void tiffloader_class::setup_transform()
{
    if (transform_)
        cmsDeleteTransform((cmsHTRANSFORM)transform_);
    transform_ = nullptr;
    if (profile_copy_)
        g_support->memfree(profile_copy_);
    profile_copy_ = nullptr;
    profile_length_ = 0;
    if (manage_)
        create_transform();
}

// Returns null for an empty name or a profile that cannot be opened. The caller has to close the
// handle it gets.
void *tiffloader_class::open_named_profile(const char *name)
{
    if (!name || !name[0])
        return nullptr;
    char path[QF_PATH_MAX];
    g_os->get_profile_path(path, name);
    return cmsOpenProfileFromFile(path, "r");
}

// The source profile is the embedded one if it fits the samples, otherwise the named CMYK profile
// or built-in sRGB. Failing to find a profile is not reported as an error: the method returns with
// transform_ null.
void tiffloader_class::create_transform()
{
    TIFF *tif = (TIFF *)tif_;
    cmsHPROFILE in = nullptr;
    uint32_t length = 0;
    void *data = nullptr;
    // Grey images are expanded to RGB by copy_run() before the transform sees them, so they need
    // an RGB profile as well.
    cmsColorSpaceSignature wanted = cmyk_input_ ? cmsSigCmykData : cmsSigRgbData;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) && length > 0 && data) {
        profile_copy_ = (unsigned char *)g_support->memalloc(length, "tiffloader_class: icc profile");
        if (profile_copy_) {
            // The tag's data belongs to the TIFF handle, so the loader keeps a copy of its own,
            // released by close() or the next setup_transform().
            std::memcpy(profile_copy_, data, length);
            profile_length_ = length;
            in = cmsOpenProfileFromMem(profile_copy_, length);
            // A profile of another colour space (a grey profile of a grey image) cannot
            // convert the assembled RGB samples.
            if (in && cmsGetColorSpace(in) != wanted) {
                cmsCloseProfile(in);
                in = nullptr;
            }
        }
    }
    if (!in)
        in = cmyk_input_ ? (cmsHPROFILE)open_named_profile(input_cmyk_) : cmsCreate_sRGBProfile();
    if (!in)
        return;
    cmsHPROFILE out = (cmsHPROFILE)open_named_profile(output_cmyk_flag_ ? output_cmyk_ : output_rgb_);
    if (!out) {
        cmsCloseProfile(in);
        return;
    }
    // The formats have to match what copy_run() writes: C, M, Y, K or alpha, R, G, B, in the
    // file's sample width. With another order the channels would be swapped.
    cmsUInt32Number in_format = cmyk_input_ ? (input_16_ ? TYPE_CMYK_16 : TYPE_CMYK_8)
                                            : (input_16_ ? TYPE_ARGB_16 : TYPE_ARGB_8);
    cmsUInt32Number out_format = output_cmyk_flag_ ? TYPE_CMYK_16 : TYPE_ARGB_16;
    // Between two CMYK spaces the K plane is preserved, so black ink is not rebuilt from a mix of
    // all four inks. Other conversions use relative colorimetric with black point compensation.
    bool k_plane = cmyk_input_ && output_cmyk_flag_;
    transform_ = cmsCreateTransform(in, in_format, out, out_format,
                                    k_plane ? INTENT_PRESERVE_K_PLANE_RELATIVE_COLORIMETRIC
                                            : INTENT_RELATIVE_COLORIMETRIC,
                                    k_plane ? 0 : cmsFLAGS_BLACKPOINTCOMPENSATION);
    // A finished transform no longer needs its profiles, so both are closed whether or not its
    // creation succeeded.
    cmsCloseProfile(in);
    cmsCloseProfile(out);
}

// Releases everything set_window() allocates and resets the pointers, so repeated calls do no
// harm. The chunks come from libtiff's allocator and go back through _TIFFfree, while the other
// blocks belong to g_support.
void tiffloader_class::free_window()
{
    if (chunks_) {
        for (int i = 0; i < kept_chunks_; i++)
            if (chunks_[i])
                _TIFFfree(chunks_[i]);
        g_support->memfree(chunks_);
    }
    if (chunk_rows_)
        g_support->memfree(chunk_rows_);
    if (assembled_)
        g_support->memfree(assembled_);
    if (out8_)
        g_support->memfree(out8_);
    if (out16_)
        g_support->memfree(out16_);
    if (run_block_)
        g_support->memfree(run_block_);
    chunks_ = nullptr;
    chunk_rows_ = nullptr;
    assembled_ = nullptr;
    out8_ = nullptr;
    out16_ = nullptr;
    run_block_ = nullptr;
    // These three point into run_block_, so they are cleared and not freed themselves.
    run_pixels_ = nullptr;
    run_colours_ = nullptr;
    run_starts_ = nullptr;
    kept_chunks_ = 0;
    cached_first_ = cached_end_ = -1;
}

// Chooses the rectangle, in file pixels, that later lines come from. With swap set an output line
// is a column of the file, read from top to bottom; reverse mirrors each line. It needs an open
// image and replaces any earlier window, so pointers from get_line8() and get_line16() become
// invalid.
int tiffloader_class::set_window(int left, int top, int width, int height, int swap, int reverse)
{
    if (!tif_)
        return 1;
    free_window();
    // The sums are made in 64 bits so that a large offset plus size cannot wrap round and pass the
    // test.
    if (left < 0 || top < 0 || width < 1 || height < 1 ||
        (int64_t)left + width > header_.width || (int64_t)top + height > header_.height) {
        // A window outside the image also closes the file, so further calls return 1 until open()
        // is called again.
        TIFFClose((TIFF *)tif_);
        tif_ = nullptr;
        return 1;
    }
    win_x_ = left;
    win_y_ = top;
    win_w_ = width;
    win_h_ = height;
    swap_ = swap;
    reverse_ = reverse;
    if (swap) {
        // Lines run down the image here, so the chunks that one line crosses are counted
        // vertically. For an image in strips that means each strip the window touches.
        first_chunk_ = top / chunk_height_;
        last_chunk_ = (top + height - 1) / chunk_height_;
        line_length_ = height;
        line_count_ = width;
    } else {
        // With tiles 256 wide, left 300 and width 500 give chunks 300 / 256 = 1 to 799 / 256 = 3,
        // so three tiles are kept. A strip spans the full width, so striped images keep one chunk
        // here.
        first_chunk_ = left / chunk_width_;
        last_chunk_ = (left + width - 1) / chunk_width_;
        line_length_ = width;
        line_count_ = height;
    }
    int count = last_chunk_ - first_chunk_ + 1;
    if (count > max_chunks) {
        g_os->printerror("tiffloader::set_window: too many chunks %d", count);
        return QF_FAILED;
    }
    // Chunks are held whole however little of them the window uses, so the limit applies to their
    // full size. After this return the file is still open, but there are no line buffers and
    // assemble_line() fails.
    if ((int64_t)count * chunk_size_ > max_window_bytes) {
        g_os->printerror("tiffloader::set_window: window of %d chunks larger than the raster limits",
                         count);
        return QF_FAILED;
    }
    // A pixel has four samples of up to 16 bits, hence 8 bytes. The 8-bit output line needs half
    // of that.
    uint32_t line_bytes = (uint32_t)line_length_ * 8;
    assembled_ = g_support->memalloc(line_bytes, "tiffloader_class: line");
    out8_ = (unsigned char *)g_support->memalloc(line_bytes / 2, "tiffloader_class: line8");
    out16_ = (uint16_t *)g_support->memalloc(line_bytes, "tiffloader_class: line16");
    chunks_ = (unsigned char **)g_support->memalloc((uint32_t)(count * sizeof(unsigned char *)),
                                                     "tiffloader_class: chunks");
    chunk_rows_ = (int64_t *)g_support->memalloc((uint32_t)(count * sizeof(int64_t)),
                                                 "tiffloader_class: chunk rows");
    if (transform_) {
        // a line's runs for the transform: each run's first pixel, its colour and its start
        const uint32_t most = (uint32_t)most_runs(line_length_);
        // One block holds three arrays: most pixels of up to 8 bytes, most colours of 8 bytes, and
        // most + 1 ints, the extra one marking the end of the last run. With most = 100 they begin
        // at 0, 800 and 1600, and the block has 2004 bytes. These offsets also suit the alignment
        // of each type.
        const uint32_t bytes = most * 8 * 2 + (most + 1) * 4;
        run_block_ = (unsigned char *)g_support->memalloc(bytes, "tiffloader_class: line runs");
        if (run_block_) {
            run_pixels_ = run_block_;
            run_colours_ = (uint16_t *)(run_block_ + (size_t)most * 8);
            run_starts_ = (int *)(run_block_ + (size_t)most * 16);
        }
    }
    if (!assembled_ || !out8_ || !out16_ || !chunks_ || !chunk_rows_ ||
        (transform_ && !run_block_)) {
        free_window();
        return QF_NO_MEMORY;
    }
    kept_chunks_ = count;
    for (int i = 0; i < count; i++) {
        chunk_rows_[i] = 0;
        chunks_[i] = (unsigned char *)_TIFFmalloc((tmsize_t)chunk_size_);
        if (!chunks_[i]) {
            free_window();
            return QF_NO_MEMORY;
        }
    }
    return 0;
}

// Fills the kept chunks with the band that contains c, a file row, or a file column when swap_ is
// set. The band loaded before is overwritten, since one band is held at a time.
int tiffloader_class::load_chunks(int c)
{
    TIFF *tif = (TIFF *)tif_;
    if (!tif)
        return QF_READ_FAILED;
    int64_t range = swap_ ? chunk_width_ : chunk_height_;
    int64_t limit = swap_ ? header_.width : header_.height;
    // With chunks 64 rows high, row 130 lies in band 2, which covers rows 128 to 191. In an image
    // of 150 rows the cached range ends at 150 instead.
    int64_t band = c / range;
    // The range is invalidated before reading. If a read fails halfway, the buffers hold a mixture
    // of two bands, which must not pass for cached data.
    cached_first_ = cached_end_ = -1;
    for (int i = 0; i < kept_chunks_; i++) {
        int chunk = first_chunk_ + i;
        tmsize_t n;
        if (rgba_) {
            // The band counts across the image when swap_ is set and down it otherwise; the kept
            // chunks run the other way. Multiplying by the chunk size gives the pixel position of
            // the chunk's first corner.
            int64_t across = swap_ ? band : chunk, down = swap_ ? chunk : band;
            uint32_t x = tiled_ ? (uint32_t)(across * chunk_width_) : 0;
            uint32_t y = (uint32_t)(down * chunk_height_);
            int64_t rows = tiff_rgba::read_chunk(tif, tiled_ != 0, x, y, chunk_width_,
                                                 chunk_height_, (uint32_t)header_.height,
                                                 chunks_[i]);
            // The failure value becomes 0 so that the common test below catches it, and the row
            // count becomes bytes like the results of the other two readers.
            n = rows < 0 ? 0 : (tmsize_t)(rows * chunk_row_bytes_);
        } else if (tiled_) {
            uint32_t x = (uint32_t)(swap_ ? band * chunk_width_ : (int64_t)chunk * chunk_width_);
            uint32_t y = (uint32_t)(swap_ ? (int64_t)chunk * chunk_height_ : band * chunk_height_);
            n = TIFFReadTile(tif, chunks_[i], x, y, 0, 0);
        } else {
            // Strips are numbered from top to bottom, so the strip number is the vertical index:
            // the chunk when swap_ is set, the band otherwise.
            n = TIFFReadEncodedStrip(tif, (uint32_t)(swap_ ? chunk : band), chunks_[i],
                                     (tmsize_t)chunk_size_);
        }
        if (n <= 0)
            return QF_READ_FAILED;
        if (packed_row_bytes_ > 0) {
            // Packed bytes are turned into whole rows, and a partial row at the end is dropped. n
            // is then restated in widened bytes so that the division below works for both cases.
            const int64_t rows = n / packed_row_bytes_;
            widen_12_bit(chunks_[i], rows);
            n = (tmsize_t)(rows * chunk_row_bytes_);
        }
        // Records how many rows really arrived. The last strip may be short: with 64 rows per
        // strip and 150 rows in the image it holds 22. assemble_line() refuses to read past this
        // count.
        chunk_rows_[i] = n / chunk_row_bytes_;
    }
    cached_first_ = band * range;
    cached_end_ = cached_first_ + range < limit ? cached_first_ + range : limit;
    return 0;
}

void tiffloader_class::widen_12_bit(unsigned char *chunk, int64_t rows) const
{
    // In place from the last sample back: a widened sample never lies before the packed
    // bytes still to be read.
    const int64_t samples = (int64_t)chunk_width_ * samples_;
    for (int64_t r = rows - 1; r >= 0; r--) {
        const unsigned char *in = chunk + r * packed_row_bytes_;
        unsigned char *out = chunk + r * chunk_row_bytes_;
        for (int64_t k = samples - 1; k >= 0; k--) {
            // Sample 0 starts at byte 0, sample 1 at 12 / 8 = 1 and sample 2 at 3. Even samples
            // take a full byte and the high half of the next, odd ones a low half and the byte
            // after it: AB CD EF in hex gives ABC and DEF.
            const unsigned char *p = in + k * 12 / 8;
            const uint32_t v = k % 2 == 0 ? (uint32_t)p[0] << 4 | p[1] >> 4
                                          : (uint32_t)(p[0] & 0x0F) << 8 | p[1];
            // The top four bits are repeated at the bottom so that the full range is reached: hex
            // ABC becomes ABCA, and FFF becomes FFFF where a plain shift would stop at FFF0.
            const uint16_t w = (uint16_t)(v << 4 | v >> 8);
            std::memcpy(out + 2 * k, &w, 2);
        }
    }
}

// Reads one sample of type T.
template <class T> static inline uint32_t sample(const unsigned char *p, int i)
{
    T v;
    std::memcpy(&v, p + i * sizeof(T), sizeof(T));
    return v;
}

// Writes count pixels of four samples each: C, M, Y, K as stored, or alpha, R, G, B blended onto
// white. step is the distance in bytes between source pixels, one pixel along a row or one chunk
// row down a column. T has to match input_16_.
template <class T>
void tiffloader_class::copy_run(const unsigned char *src, int64_t step, int count, T *dst)
{
    const uint32_t full = sizeof(T) == 2 ? 65535 : 255;
    // Offset for the alpha code: a / 2 + 63 maps 8-bit alpha 0 to 63 and 255 to 190. Pixels of an
    // image without alpha get 255, so the two kinds remain distinguishable.
    const uint32_t pad_base = sizeof(T) == 2 ? 16383 : 63;
    int spp = samples_;
    for (int i = 0; i < count; i++, src += step, dst += 4) {
        if (cmyk_input_) {
            for (int k = 0; k < 4; k++)
                dst[k] = (T)sample<T>(src, k);
            continue;
        }
        uint32_t r, g, b, a = full;
        if (spp < 3) {
            r = g = b = sample<T>(src, 0);
            // Where 0 means white the value is inverted before the blending below, which assumes
            // that full is white: 200 becomes 55.
            if (min_is_white_)
                r = g = b = full - r;
            if (spp >= 2)
                a = sample<T>(src, 1);
        } else {
            r = sample<T>(src, 0);
            g = sample<T>(src, 1);
            b = sample<T>(src, 2);
            if (spp >= 4)
                a = sample<T>(src, 3);
        }
        if (has_alpha_) {
            if (associated_alpha_) {
                // The colour already contains its alpha, so just the white share is added: 100
                // with alpha 128 gives 100 + 127 = 227. A colour larger than its alpha would
                // exceed the range, as 200 with alpha 100 gives 355, and is capped at full.
                r = r + full - a > full ? full : r + full - a;
                g = g + full - a > full ? full : g + full - a;
                b = b + full - a > full ? full : b + full - a;
            } else {
                // Here the colour is first weighted by alpha: 200 with alpha 128 gives 200 * 128 /
                // 255 = 100, plus 127 of white, so 227. For 16-bit samples the largest product,
                // 65535 * 65535, still fits in uint32_t.
                r = r * a / full + (full - a);
                g = g * a / full + (full - a);
                b = b * a / full + (full - a);
            }
            dst[0] = (T)(a / 2 + pad_base);
        } else {
            dst[0] = (T)full;
        }
        dst[1] = (T)r;
        dst[2] = (T)g;
        dst[3] = (T)b;
    }
}

// Mirrors the pixels of a complete line and leaves the four samples within each pixel in order. It
// has to run after the pieces from all chunks are in place, since a piece does not know its
// mirrored position.
template <class T> void tiffloader_class::finish_line(T *line)
{
    if (!reverse_)
        return;
    for (int i = 0, j = line_length_ - 1; i < j; i++, j--)
        for (int k = 0; k < 4; k++) {
            T t = line[4 * i + k];
            line[4 * i + k] = line[4 * j + k];
            line[4 * j + k] = t;
        }
}

// Builds window line a in assembled_ from the kept chunks, in the file's sample width. Returns 0
// or an error code, and after an error the buffer's content must not be used.
int tiffloader_class::assemble_line(int a)
{
    if (!assembled_ || a < 0 || a >= line_count_)
        return QF_READ_FAILED;
    // c is the line's row in the file, or its column when swap_ is set. Lines asked for in order
    // decode each band once, while jumping between bands decodes them again each time.
    int64_t c = swap_ ? (int64_t)a + win_x_ : (int64_t)a + win_y_;
    if (c < cached_first_ || c >= cached_end_) {
        int r = load_chunks((int)c);
        if (r != 0)
            return r;
    }
    int64_t done = 0;
    int64_t start = swap_ ? win_y_ : win_x_;
    int64_t end = start + line_length_;
    int64_t extent = swap_ ? chunk_height_ : chunk_width_;
    int64_t within = c - cached_first_;  // row (or column) inside the kept chunks
    for (int i = 0; i < kept_chunks_; i++) {
        int64_t c0 = (int64_t)(first_chunk_ + i) * extent;
        // The part of the line that lies in this chunk. For a window from 300 to 800 over tiles
        // 256 wide, the pieces are 212, 256 and 32 pixels, together 500; done is where the next
        // piece goes.
        int64_t from = start > c0 ? start : c0;
        int64_t to = end < c0 + extent ? end : c0 + extent;
        if (to <= from)
            continue;
        const unsigned char *src;
        int64_t step;
        if (swap_) {
            // A column needs each row down to to - 1, so that row must have arrived. Otherwise the
            // copy would pick up leftovers of an earlier band.
            if (to - 1 - c0 >= chunk_rows_[i])
                return QF_READ_FAILED;
            // Starts at the wanted row and at column within, then moves down one chunk row per
            // pixel.
            src = chunks_[i] + (from - c0) * chunk_row_bytes_ + within * pixel_bytes_;
            step = chunk_row_bytes_;
        } else {
            if (within >= chunk_rows_[i])
                return QF_READ_FAILED;
            src = chunks_[i] + within * chunk_row_bytes_ + (from - c0) * pixel_bytes_;
            step = pixel_bytes_;
        }
        if (input_16_)
            copy_run(src, step, (int)(to - from), (uint16_t *)assembled_ + 4 * done);
        else
            copy_run(src, step, (int)(to - from), (unsigned char *)assembled_ + 4 * done);
        done += to - from;
    }
    if (input_16_)
        finish_line((uint16_t *)assembled_);
    else
        finish_line((unsigned char *)assembled_);
    return 0;
}

// 65535 minus a sum of two inks, 0 when the sum exceeds the full value.
static inline uint16_t minus_sum16(uint32_t a, uint32_t b)
{
    // The 32-bit sum of two 16-bit inks cannot wrap: 20000 + 10000 leaves 35535, while 40000 +
    // 30000 gives 0.
    return a + b > 65535 ? 0 : (uint16_t)(65535 - a - b);
}

namespace {

// Copies the first pixel of each run of equal pixels of line (n pixels, each a P) to firsts
// and where each run starts to starts (n after the last): the number of runs, or most + 1
// when there are more than most of them.
template <class P>
int find_runs(const unsigned char *line, int n, int most, unsigned char *firsts, int *starts)
{
    int runs = 0;
    P last = 0;
    for (int i = 0; i < n; i++) {
        P p;
        std::memcpy(&p, line + (size_t)i * sizeof(P), sizeof(P));
        // The test of i keeps a first pixel whose bytes are all zero from being taken as a repeat
        // of the initial value of last.
        if (i && p == last)
            continue;
        // Tested before storing, so firsts needs room for most pixels and no more.
        if (runs == most)
            return most + 1;
        std::memcpy(firsts + (size_t)runs * sizeof(P), &p, sizeof(P));
        starts[runs++] = i;
        last = p;
    }
    // The end mark gives the last run a length without a special case. Pixels A A B B B C yield
    // firsts A B C and starts 0 2 5 6, with 3 runs.
    starts[runs] = n;
    return runs;
}

} // namespace

// Converts the n assembled pixels into out16_. The transform does not carry alpha over, so for RGB
// output get_line16() has to fill in the first sample afterwards.
void tiffloader_class::transform_line(int n)
{
    // The transform works pixel by pixel: a run of equal pixels (a flat area, an image
    // enlarged by repeating its pixels) is transformed once. Lines of short runs go through
    // as they are.
    const unsigned char *line = (const unsigned char *)assembled_;
    // set_window() sized the run arrays with most_runs(line_length_), so n must not ask for more
    // runs than that.
    const int most = most_runs(n);
    const int runs = input_16_ ? find_runs<uint64_t>(line, n, most, run_pixels_, run_starts_)
                               : find_runs<uint32_t>(line, n, most, run_pixels_, run_starts_);
    if (runs > most) {
        cmsDoTransform((cmsHTRANSFORM)transform_, assembled_, out16_, (cmsUInt32Number)n);
        return;
    }
    cmsDoTransform((cmsHTRANSFORM)transform_, run_pixels_, run_colours_, (cmsUInt32Number)runs);
    for (int k = 0; k < runs; k++) {
        uint64_t colour;
        // One output pixel is 8 bytes for both output formats, so it can be copied as a single
        // value to the positions from this run's start up to the next one's.
        std::memcpy(&colour, run_colours_ + 4 * k, sizeof colour);
        for (int i = run_starts_[k]; i < run_starts_[k + 1]; i++)
            std::memcpy(out16_ + 4 * i, &colour, sizeof colour);
    }
}

// Returns line a as four 16-bit samples per pixel, or null if it cannot be read. The pointer leads
// to out16_, so the next call overwrites the line, and set_window() or close() frees it.
const uint16_t *tiffloader_class::get_line16(int a)
{
    if (assemble_line(a) != 0)
        return nullptr;
    int n = line_length_;
    uint16_t *o = out16_;
    const uint16_t *s16 = (const uint16_t *)assembled_;
    const unsigned char *s8 = (const unsigned char *)assembled_;
    if (transform_) {
        transform_line(n);
        // In RGB output the first sample is not a colour and is filled from the assembled line,
        // with 8-bit values scaled by 257, so an alpha code of 190 becomes 48830. In CMYK output
        // an ink stands there and must be left alone.
        if (!output_cmyk_flag_)
            for (int i = 0; i < n; i++)
                o[4 * i] = input_16_ ? s16[4 * i] : (uint16_t)(257 * s8[4 * i]);
        return o;
    }
    if (input_16_) {
        if (cmyk_input_ == output_cmyk_flag_) {
            std::memcpy(o, s16, (size_t)n * 8);
        } else if (cmyk_input_) {
            for (int i = 0; i < n; i++, s16 += 4, o += 4) {
                o[0] = 0;
                o[1] = minus_sum16(s16[0], s16[3]);
                o[2] = minus_sum16(s16[1], s16[3]);
                o[3] = minus_sum16(s16[2], s16[3]);
            }
        } else {
            for (int i = 0; i < n; i++, s16 += 4, o += 4) {
                // Each ink is the complement of its colour, read from index 1 because alpha comes
                // first. K stays 0, so black is made of full C, M and Y.
                o[0] = (uint16_t)(65535 - s16[1]);
                o[1] = (uint16_t)(65535 - s16[2]);
                o[2] = (uint16_t)(65535 - s16[3]);
                o[3] = 0;
            }
        }
        // o has moved on to the end of the line in the conversion loops, so the buffer's own
        // pointer is returned.
        return out16_;
    }
    if (cmyk_input_ && !output_cmyk_flag_) {
        for (int i = 0; i < n; i++, s8 += 4, o += 4) {
            o[0] = 0;
            for (int k = 0; k < 3; k++) {
                // The sum is capped before scaling so that the subtraction cannot go below 0. C
                // 100 with K 50 gives 65535 - 257 * 150 = 26985, and C 200 with K 100 gives 0.
                uint32_t sum = (uint32_t)s8[k] + s8[3];
                o[k + 1] = (uint16_t)(65535 - 257 * (sum > 255 ? 255 : sum));
            }
        }
    } else if (!cmyk_input_ && output_cmyk_flag_) {
        for (int i = 0; i < n; i++, s8 += 4, o += 4) {
            o[0] = (uint16_t)(65535 - 257 * s8[1]);
            o[1] = (uint16_t)(65535 - 257 * s8[2]);
            o[2] = (uint16_t)(65535 - 257 * s8[3]);
            o[3] = 0;
        }
    } else {
        // 257 stretches 8 bits exactly over 16, since 255 * 257 = 65535; 128 becomes 32896.
        for (int i = 0; i < 4 * n; i++)
            o[i] = (uint16_t)(257 * s8[i]);
    }
    return out16_;
}

// Returns the assembled samples as bytes in the image's own colour space: neither the transform
// nor the output mode is applied. The result lies in out8_ and lasts until the next call,
// set_window() or close().
const unsigned char *tiffloader_class::get_line8(int a)
{
    if (assemble_line(a) != 0)
        return nullptr;
    int n = 4 * line_length_;
    if (!input_16_) {
        std::memcpy(out8_, assembled_, (size_t)n);
    } else {
        const uint16_t *s = (const uint16_t *)assembled_;
        // Keeps the high byte, so hex ABCD becomes AB.
        for (int i = 0; i < n; i++)
            out8_[i] = (unsigned char)(s[i] >> 8);
    }
    return out8_;
}

// Takes effect at the next open(). Negative numbers select the first directory, and a number
// beyond the last makes open() return QF_NOT_FOUND.
void tiffloader_class::set_directory(int n)
{
    directory_ = n < 0 ? 0 : n;
}

int tiffloader_class::directory_count() const
{
    return tif_ ? (int)TIFFNumberOfDirectories((TIFF *)tif_) : 0;
}

// Releases the image, window and transform but keeps the path, profile names, mode and directory,
// so open() can follow directly. The pointers are reset, which makes a second call harmless.
int tiffloader_class::close()
{
    if (profile_copy_)
        g_support->memfree(profile_copy_);
    profile_copy_ = nullptr;
    profile_length_ = 0;
    if (transform_)
        cmsDeleteTransform((cmsHTRANSFORM)transform_);
    transform_ = nullptr;
    free_window();
    if (tif_)
        TIFFClose((TIFF *)tif_);
    tif_ = nullptr;
    return 0;
}

// Opens image_path through a handle of its own, so an image open in this object is not disturbed.
// Returns 1 when there is no usable profile and QF_NO_MEMORY when buf is too small for the
// description.
int tiffloader_class::get_profile_info(const char *image_path, char *buf, int size, int *kind,
                                       const char *copy_path)
{
    char default_cmyk[QF_PATH_MAX];
    g_os->get_profile_path(default_cmyk, input_cmyk_);
    silence_tiff_warnings();
    TIFF *tif = TIFFOpen(image_path, "r");
    if (!tif)
        return QF_NOT_OPENED;
    uint32_t length = 0;
    void *data = nullptr;
    cmsHPROFILE p = nullptr;
    bool embedded = TIFFGetField(tif, TIFFTAG_ICCPROFILE, &length, &data) && length > 0 && data;
    if (embedded) {
        // data belongs to the TIFF handle and is used again for the copy below, so the file stays
        // open until the end. An embedded profile that cannot be parsed leads to the return of 1,
        // without trying the default.
        p = cmsOpenProfileFromMem(data, length);
    } else {
        uint16_t photometric = 0, spp = 1;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
        // The default profile stands in just for CMYK images and if a name was set. Grey and RGB
        // images without an embedded profile end with the return of 1.
        if (photometric == photo_separated && spp > 3 && input_cmyk_[0])
            p = cmsOpenProfileFromFile(default_cmyk, "r");
    }
    if (!p) {
        TIFFClose(tif);
        return 1;
    }
    // With no buffer the call returns the size the description needs, so a short buf is refused
    // instead of receiving a cut text.
    cmsUInt32Number need =
        cmsGetProfileInfoASCII(p, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, nullptr, 0);
    if (need == 0 || need > (cmsUInt32Number)size) {
        cmsCloseProfile(p);
        TIFFClose(tif);
        return QF_NO_MEMORY;
    }
    cmsGetProfileInfoASCII(p, cmsInfoDescription, cmsNoLanguage, cmsNoCountry, buf,
                           (cmsUInt32Number)size);
    *kind = cmsGetColorSpace(p) == cmsSigCmykData ? profile_cmyk : profile_rgb;
    // The description and kind are already filled in at this point, so they are valid even when
    // writing the copy fails and its error code is returned.
    int result = 0;
    if (copy_path && copy_path[0]) {
        if (embedded) {
            result = write_profile_copy(copy_path, data, length);
        } else {
            // The default profile's own file, byte for byte.
            FILE *f = std::fopen(default_cmyk, "rbe");
            long bytes = 0;
            char *mem = f ? g_support->load_file_into_buffer(f, &bytes) : nullptr;
            if (f)
                std::fclose(f);
            // mem is null both when the file could not be opened and when it could not be loaded,
            // so one test covers the two.
            result = mem ? write_profile_copy(copy_path, mem, (size_t)bytes) : QF_WRITE_FAILED;
            if (mem)
                g_support->memfree(mem);
        }
    }
    cmsCloseProfile(p);
    TIFFClose(tif);
    return result;
}
