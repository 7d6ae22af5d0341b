// image_jpeg: libjpeg decoding of added JPEG files. libjpeg's errors return to the recovery
// point of the call that met them; its messages reach the request's error callback once.
#include "sources/image_jpeg.h"

#include <QFileInfo>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jpeglib.h>
}

#include "sources/image_decoder.h"
#include "sources/source_image.h"
#include "sources/tiff_errors.h"
#include "system/os_class.h"

namespace {

// Most memory libjpeg may take for one image.
constexpr long jpeg_memory_limit = (long)image_buffer_limit;

// The decoder with its error manager; the decompressor comes first so that the image's
// pointer to it is a pointer to the whole.
struct jpeg_state {
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // Usable only while the function that called setjmp is still running, so each function that
    // enters libjpeg has to fill it again.
    jmp_buf recovery;
    bool started = false;
    // Once set, jpeg_read_rows returns at once and close_image_jpeg skips the regular finish.
    bool failed = false;
    // One decoded row in libjpeg's own sample order, allocated at the first read and freed by
    // close_image_jpeg.
    JSAMPLE *row = nullptr;
    // Owned by the image, so it has to outlive this state.
    tiff_error_sink *sink = nullptr;
};

jpeg_state *state_of(j_common_ptr c) { return (jpeg_state *)c; }

// Handles libjpeg's warnings as well as the text of fatal errors, which would go to stderr by
// default.
void jpeg_message(j_common_ptr c)
{
    char text[JMSG_LENGTH_MAX];
    (*c->err->format_message)(c, text);
    jpeg_state *s = state_of(c);
    if (s->sink)
        tiff_sink_message(s->sink, "libjpeg", text);
}

} // namespace

// libjpeg's error exit: the message is kept and the decoder returns to its recovery point.
extern "C" void jpeg_error_exit(j_common_ptr c)
{
    jpeg_message(c);
    // libjpeg does not expect error_exit to return. The jump makes setjmp return 1 in the function
    // that is currently decoding.
    longjmp(state_of(c)->recovery, 1);
}

// Works in two passes: the first files each chunk under its sequence number, so markers may come
// in any order, and the second checks for gaps and joins the data. Whenever the result is null,
// the size is 0.
unsigned char *read_jpeg_icc_profile(const jpeg_marker_struct *markers, int32_t *size)
{
    // 12 bytes of signature including its ending zero, one byte for the sequence number and one
    // for the number of chunks.
    constexpr int header = 14;
    constexpr int most = 255;
    const jpeg_marker_struct *part[most + 1] = {};
    int count = 0;
    *size = 0;
    for (const jpeg_marker_struct *m = markers; m; m = m->next) {
        // The length test comes first, so that the compare and the reads of bytes 12 and 13 stay
        // inside the marker.
        if (m->marker != JPEG_APP0 + 2 || m->data_length <= (unsigned)header
            || std::memcmp(m->data, "ICC_PROFILE", 12) != 0)
            continue;
        const int seq = m->data[12], n = m->data[13];
        // Rejects a differing chunk count, a number of 0 or above the count, and duplicates. With
        // a count of 3, the numbers 1, 3, 3 fail here, while 1 and 3 alone fail at the gap below.
        if ((count && n != count) || n < seq || seq == 0 || part[seq])
            return nullptr;
        count = n;
        part[seq] = m;
    }
    if (count == 0)
        return nullptr;
    int64_t total = 0;
    for (int i = 1; i <= count; ++i) {
        if (!part[i])
            return nullptr;
        total += part[i]->data_length - header;
    }
    // At most 255 chunks of 65,519 bytes, about 16.7 million, so the total also fits the int32_t
    // size.
    unsigned char *icc = (unsigned char *)std::malloc((size_t)total);
    if (!icc)
        return nullptr;
    unsigned char *p = icc;
    for (int i = 1; i <= count; ++i) {
        std::memcpy(p, part[i]->data + header, part[i]->data_length - header);
        p += part[i]->data_length - header;
    }
    *size = (int32_t)total;
    return icc;
}

// Until jpeg_read_header succeeds, only the error sink of the image is touched, and a failure
// frees decoder and file here. After that the image owns both and close_image_jpeg releases them.
int32_t jpeg_header(source_image *image, const image_request &request)
{
    if (!image->errors)
        image->errors = new tiff_error_sink();
    image->errors->callback = request.error;
    image->errors->user = request.user;
    FILE *f = std::fopen(image->path.toLocal8Bit().constData(), "rb");
    if (!f)
        return image_not_supported;
    jpeg_state *s = new jpeg_state();
    s->sink = image->errors;
    // Installed before jpeg_create_decompress, because creation can already fail through it.
    s->d.err = jpeg_std_error(&s->err);
    s->err.error_exit = jpeg_error_exit;
    s->err.output_message = jpeg_message;
    // s and f are not changed after setjmp, so both are still valid when an error jumps back here.
    if (setjmp(s->recovery)) {
        jpeg_destroy_decompress(&s->d);
        delete s;
        std::fclose(f);
        // Qt's reader gets its turn; libjpeg's complaint is not the user's error then.
        image->errors->first.clear();
        image->errors->more = 0;
        return image_not_supported;
    }
    jpeg_create_decompress(&s->d);
    // Possible only now, since jpeg_create_decompress sets up the memory manager.
    s->d.mem->max_memory_to_use = jpeg_memory_limit;
    jpeg_stdio_src(&s->d, f);
    // Has to precede jpeg_read_header: libjpeg discards APP2 markers it was not asked to keep.
    // 0xFFFF keeps them at full length.
    jpeg_save_markers(&s->d, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&s->d, TRUE);
    image->rows_per_strip = 1;
    image->width = (int32_t)s->d.image_width;
    image->height = (int32_t)s->d.image_height;
    image->type = source_type_jpeg;
    image->jpeg = &s->d;
    image->jpeg_file = f;
    image->icc_data = read_jpeg_icc_profile(s->d.marker_list, &image->icc_size);
    image->cmyk = s->d.out_color_space == JCS_CMYK;
    // A density of 1, as in files that give only an aspect ratio, yields no physical size. 3000
    // pixels at 300 give 1000 for both sizes; 720 pixels at 72 give 1000 native but 250 working.
    if (s->d.X_density > 1 && s->d.Y_density > 1) {
        image->native_physical_width = (double)image->width * 100.0 / s->d.X_density;
        image->native_physical_height = (double)image->height * 100.0 / s->d.Y_density;
        image->working_width = image->native_physical_width;
        image->working_height = image->native_physical_height;
        if (s->d.X_density < 80) {
            image->working_width /= 4;
            image->working_height /= 4;
        }
    }
    // A JPEG holds at most a few hundred pixels per byte; refuse headers that claim more.
    const int64_t pixels = (int64_t)image->width * image->height * s->d.num_components;
    const int64_t file = std::max<int64_t>(1, QFileInfo(image->path).size());
    const int64_t band = (int64_t)cache_band_rows * image->width * 4;
    if (pixels / file > image_expansion_limit || band > image_buffer_limit) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s: the header claims %d x %d pixels, more than allowed for a file of "
                      "%lld bytes",
                      image->path.toLocal8Bit().constData(), image->width, image->height,
                      (long long)file);
        tiff_sink_message(image->errors, "read_image_info", text);
        tiff_flush_errors(image->errors);
        close_image_jpeg(image);
        return image_refused;
    }
    return 0;
}

// Continues at the row where the last call stopped, as libjpeg keeps the position. Rows past the
// end of the picture are left unwritten and the result is still 0. bpl must be at least 4 times
// the width, since both branches write 4 bytes per pixel.
int32_t jpeg_read_rows(source_image *image, unsigned char *rows_out, int64_t bpl, int32_t rows)
{
    jpeg_state *s = (jpeg_state *)image->jpeg;
    if (!s || s->failed)
        return cache_jpeg_failed;
    if (setjmp(s->recovery)) {
        s->failed = true;
        tiff_flush_errors(s->sink);
        return cache_jpeg_failed;
    }
    if (!s->started) {
        // Has to be set before jpeg_start_decompress. Grey files are expanded to RGB too, so the
        // loop below can count on 3 samples per pixel.
        if (s->d.out_color_space != JCS_CMYK)
            s->d.out_color_space = JCS_RGB;
        jpeg_start_decompress(&s->d);
        s->started = true;
        // The output width and component count are settled only once decompression has started.
        s->row = (JSAMPLE *)std::malloc((size_t)s->d.output_width * s->d.output_components);
        if (!s->row) {
            s->failed = true;
            return cache_jpeg_failed;
        }
    }
    const bool cmyk = s->d.out_color_space == JCS_CMYK;
    const uint32_t w = s->d.output_width;
    for (int32_t r = 0; r < rows && s->d.output_scanline < s->d.output_height; ++r) {
        JSAMPROW row = s->row;
        jpeg_read_scanlines(&s->d, &row, 1);
        unsigned char *out = rows_out + r * bpl;
        const JSAMPLE *in = s->row;
        if (cmyk) {
            // Inverts each ink value: 255 becomes 0 and 55 becomes 200.
            for (uint32_t x = 0; x < 4 * w; ++x)
                out[x] = (unsigned char)(255 - in[x]);
        } else {
            // Red 10, green 20, blue 30 is written as 30, 20, 10, 255.
            for (uint32_t x = 0; x < w; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
        }
    }
    return 0;
}

void close_image_jpeg(source_image *image)
{
    jpeg_state *s = (jpeg_state *)image->jpeg;
    if (s) {
        // Finishing is an error while rows are unread, hence the test, and it can still fail at
        // the end of the file. The jump then lands here and the cleanup goes on.
        if (!setjmp(s->recovery)) {
            if (s->started && !s->failed && s->d.output_scanline >= s->d.output_height)
                jpeg_finish_decompress(&s->d);
        }
        jpeg_destroy_decompress(&s->d);
        std::free(s->row);
        tiff_flush_errors(s->sink);
        delete s;
        image->jpeg = nullptr;
    }
    // Closed after the decompressor, which uses it as its data source.
    if (image->jpeg_file) {
        std::fclose(image->jpeg_file);
        image->jpeg_file = nullptr;
    }
}
