// The synthetic renderer of the preview cache tests and its reference pages.
#include "composer/sources/synthetic_renderer.h"

#include <cstring>
#include <new>

namespace qf_test {

namespace {

// Delivers computed pages line by line through the renderer interface and computes the same pages,
// whole or reduced, as references to compare with. A renderer takes its settings in open_doc,
// moves forward with open_page and then hands out scanlines until the page ends or a hook in the
// shared synthetic_document stops it. Both the scanlines and the reference pages get their colours
// from synthetic_pixel, so they agree by construction except for the byte order. The document is
// borrowed and must outlive its renderers.
class synthetic_renderer : public preview_renderer {
public:
    explicit synthetic_renderer(synthetic_document *doc) : doc_(doc) {}

    int open_doc(const preview_render_settings &s, preview_progress progress, void *context) override
    {
        settings_ = s;
        progress_ = progress;
        context_ = context;
        {
            // Both lists grow together under the document's lock, so equal indexes belong to the
            // same opening; a null document name is recorded as an empty string.
            std::lock_guard<std::mutex> g(doc_->lock);
            doc_->resolutions.push_back(s.resolution);
            doc_->documents.push_back(s.document ? s.document : "");
        }
        return doc_->open_result;
    }

    int open_page() override
    {
        // page_ starts at -1, so with two pages the first two calls open pages 0 and 1 and the
        // third returns -10 without changing the state.
        if (page_ + 1 >= doc_->pages)
            return -10;
        page_++;
        line_ = 0;
        std::memset(&header_, 0, sizeof header_);
        header_.valid = 1;
        header_.width = settings_.raster_width;
        header_.height = settings_.raster_height;
        header_.bytes_per_line = header_.width * 4;
        header_.bits_per_pixel = 32;
        header_.rgb_count = doc_->rgb_count;
        header_.cmyk_count = doc_->cmyk_count;
        header_.grey_count = doc_->grey_count;
        line_buffer_.assign((size_t)header_.width * 4, 0);
        open_ = true;
        return 0;
    }

    const pixmap_header *get_info() override { return open_ ? &header_ : nullptr; }
    int line_order() const override { return doc_->order; }

    const unsigned char *get_scanline() override
    {
        if (!open_ || line_ >= header_.height)
            return nullptr;
        // The line counts as taken before the hooks are tested, so after a failed or cancelled
        // line a further call would go on with the next one.
        int y = line_++;
        if (page_ == doc_->fail_page && y == doc_->fail_line)
            return nullptr;
        if (page_ == doc_->progress_page && y == doc_->progress_line && progress_ && !progress_(context_))
            return nullptr;
        unsigned char *p = line_buffer_.data();
        for (int x = 0; x < header_.width; x++, p += 4) {
            unsigned char c[4];
            synthetic_pixel(*doc_, page_, x, y, header_.width, header_.height, settings_.resolution, c);
            // Both padded orders reverse the three colour bytes. Their fourth byte c[3] can be
            // left out, since synthetic_pixel makes CMYK pixels in cache order alone. The padding
            // is not 0, so a reader that kept it as the fourth byte would turn the pixel into a
            // CMYK one.
            switch (doc_->order) {
            case preview_order_pad_rgb:
                p[0] = 0x3F;
                p[1] = c[2];
                p[2] = c[1];
                p[3] = c[0];
                break;
            case preview_order_rgb_pad:
                p[0] = c[2];
                p[1] = c[1];
                p[2] = c[0];
                p[3] = 0x5A;
                break;
            default:
                std::memcpy(p, c, 4);
            }
        }
        // The buffer is reused, so the returned line holds good until the next call overwrites it.
        return line_buffer_.data();
    }

    int close_pixmap() override
    {
        open_ = false;
        return 0;
    }
    int close() override { return 0; }

private:
    synthetic_document *doc_;
    preview_render_settings settings_;
    preview_progress progress_ = nullptr;
    void *context_ = nullptr;
    pixmap_header header_ = {};
    std::vector<unsigned char> line_buffer_;
    int page_ = -1, line_ = 0;
    bool open_ = false;
};

} // namespace

preview_renderer *make_synthetic(void *document)
{
    synthetic_document *doc = (synthetic_document *)document;
    // The count rises before the hook runs, so a test that blocks in on_make can already see that
    // a renderer was asked for. The result is null if memory runs out.
    doc->made++;
    if (doc->on_make)
        doc->on_make();
    return new (std::nothrow) synthetic_renderer(doc);
}

void synthetic_pixel(const synthetic_document &doc, int page, int x, int y, int w, int h, int dpi,
                     unsigned char out[4])
{
    // Fine detail that a reduction changes, and values that differ from one resolution to the
    // next, so that a page rendered at a level differs from one reduced to it.
    bool cmyk = doc.cmyk && doc.order == preview_order_cache && 2 * x >= w && 3 * y >= 2 * h;
    // CMYK pixels fill the right half of the lower third: with w 8 and h 6 they begin at x 4 and y
    // 4.
    if (cmyk) {
        out[0] = (unsigned char)(x * 3 + y + dpi);
        out[1] = (unsigned char)(y * 7 + page * 40);
        out[2] = (unsigned char)(x ^ y);
        // The remainder is 0 to 254, so this byte is 1 to 255. It must never be 0, because 0 marks
        // the other kind of pixel.
        out[3] = (unsigned char)(1 + (x * 5 + y * 3) % 255);
    } else {
        // Sums wrap at 256: the first pixel of page 0 at 300 dpi gets 300 - 256 = 44 here.
        out[0] = (unsigned char)(x * 7 + page * 31 + dpi);
        out[1] = (unsigned char)(y * 5 + x);
        out[2] = (unsigned char)((x ^ y) + dpi / 2);
        out[3] = 0;
    }
}

std::vector<unsigned char> synthetic_page(const synthetic_document &doc, int page, int w, int h, int dpi)
{
    std::vector<unsigned char> p((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            synthetic_pixel(doc, page, x, y, w, h, dpi, &p[((size_t)y * w + x) * 4]);
    return p;
}

std::vector<unsigned char> reduced_page(const std::vector<unsigned char> &page, int w, int h, int f)
{
    // Incomplete blocks at the right and bottom are left out: a width of 10 reduced by 4 gives 2
    // pixels and ignores the last two columns.
    int dw = w / f, dh = h / f;
    std::vector<unsigned char> out((size_t)dw * dh * 4);
    for (int by = 0; by < dh; by++)
        for (int bx = 0; bx < dw; bx++) {
            unsigned sum[4] = {0, 0, 0, 0}, n = 0;
            bool stop = false;
            for (int y = by * f; y < by * f + f && !stop; y++)
                for (int x = bx * f; x < bx * f + f; x++) {
                    const unsigned char *p = &page[((size_t)y * w + x) * 4];
                    // The pixels summed so far are of one kind, so a zero sum of fourth bytes
                    // means that each of them was 0. The first pixel of a block is always taken,
                    // which keeps n above 0 for the division below.
                    if (n > 0 && (p[3] == 0) != (sum[3] == 0)) {
                        stop = true;
                        break;
                    }
                    for (int k = 0; k < 4; k++)
                        sum[k] += p[k];
                    n++;
                }
            // Adding n / 2 rounds to the nearest value, halves upwards: a sum of 10 over 4 pixels
            // gives (10 + 2) / 4 = 3.
            for (int k = 0; k < 4; k++)
                out[((size_t)by * dw + bx) * 4 + k] = (unsigned char)((sum[k] + n / 2) / n);
        }
    return out;
}

} // namespace qf_test
