// tiff_strip_packer: each group of strips is compressed by libtiff into a TIFF of its own in
// memory, whose strips are then taken as they are into the page's file (strips do not depend
// on each other), so the file is the one the rows written one by one would make.
#include "pipeline/tiff_strip_packer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <tiffio.h>

#include "support/fork_join_pool.h"
#include "support/result_codes.h"

namespace {

// A TIFF file in memory for libtiff's client procedures.
struct memory_file {
    // A reference, not a copy: the bytes stay in the packer's files_ vector, so their allocation
    // outlives the libtiff handle and serves the next batch.
    std::vector<uint8_t> &bytes;
    uint64_t at;
};

tmsize_t memory_read(thandle_t h, void *to, tmsize_t n)
{
    memory_file &f = *static_cast<memory_file *>(h);
    // The end check comes before the subtraction below, which would wrap if a seek had left the
    // position past the end.
    if (n < 0 || f.at >= f.bytes.size())
        return 0;
    const uint64_t left = f.bytes.size() - f.at;
    const uint64_t take = (uint64_t)n < left ? (uint64_t)n : left;
    std::memcpy(to, f.bytes.data() + f.at, (size_t)take);
    f.at += take;
    return (tmsize_t)take;
}

tmsize_t memory_write(thandle_t h, void *from, tmsize_t n)
{
    memory_file &f = *static_cast<memory_file *>(h);
    if (n <= 0)
        return 0;
    // Grows only when the write passes the end, so going back to patch earlier bytes keeps what
    // follows them. A gap left by a seek past the end is filled with zeros by resize.
    if (f.at + (uint64_t)n > f.bytes.size())
        f.bytes.resize((size_t)(f.at + (uint64_t)n));
    std::memcpy(f.bytes.data() + f.at, from, (size_t)n);
    f.at += (uint64_t)n;
    return n;
}

toff_t memory_seek(thandle_t h, toff_t offset, int whence)
{
    memory_file &f = *static_cast<memory_file *>(h);
    // The offset is unsigned, so a negative one works by wrapping in the addition. Any whence
    // other than SEEK_CUR and SEEK_END counts from the start.
    const uint64_t base = whence == SEEK_CUR ? f.at : whence == SEEK_END ? f.bytes.size() : 0;
    f.at = base + offset;
    return f.at;
}

int memory_close(thandle_t)
{
    return 0;
}

toff_t memory_size(thandle_t h)
{
    return static_cast<memory_file *>(h)->bytes.size();
}

int memory_map(thandle_t, void **, toff_t *)
{
    // Zero tells libtiff that mapping is not available, so it goes through memory_read instead.
    return 0;
}

void memory_unmap(thandle_t, void *, toff_t)
{
}

// The page's own handle reports what fails; the compressors' messages are not wanted twice.
int quiet(TIFF *, void *, const char *, const char *, va_list)
{
    // A nonzero result marks the message as handled, which keeps libtiff from passing it on to its
    // global handlers.
    return 1;
}

} // namespace

tiff_strip_packer::tiff_strip_packer()
    : file_(nullptr), layout_(), pool_(nullptr), groups_(1), strip_(0), rows_(0), failed_()
{
}

tiff_strip_packer::~tiff_strip_packer()
{
    finish();
}

void tiff_strip_packer::finish()
{
    file_ = nullptr;
    rows_ = 0;
    delete pool_;
    pool_ = nullptr;
}

int tiff_strip_packer::begin_page(struct tiff *file, int helpers)
{
    file_ = file;
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(file, TIFFTAG_IMAGEWIDTH, &layout_.width);
    TIFFGetFieldDefaulted(file, TIFFTAG_SAMPLESPERPIXEL, &layout_.samples);
    TIFFGetFieldDefaulted(file, TIFFTAG_BITSPERSAMPLE, &layout_.bits);
    TIFFGetFieldDefaulted(file, TIFFTAG_PHOTOMETRIC, &layout_.photometric);
    TIFFGetFieldDefaulted(file, TIFFTAG_COMPRESSION, &layout_.compression);
    TIFFGetFieldDefaulted(file, TIFFTAG_ROWSPERSTRIP, &layout_.rows_per_strip);
    TIFFGetFieldDefaulted(file, TIFFTAG_PLANARCONFIG, &planar);
    layout_.row_bytes = (uint32_t)TIFFScanlineSize(file);
    // strips of one plane of interleaved samples, each row one scanline
    if (planar != PLANARCONFIG_CONTIG || !layout_.row_bytes)
        return QF_FAILED;
    if (layout_.rows_per_strip < 1)
        layout_.rows_per_strip = 1;
    strip_ = 0;
    rows_ = 0;
    // The calling thread works too, so 15 helpers already give one thread for each of the 16
    // possible groups.
    if (helpers > most_groups - 1)
        helpers = most_groups - 1;
    if (helpers < 0)
        helpers = 0;
    if (pool_ && pool_->helpers() != helpers)
        finish();
    if (helpers && !pool_ && (pool_ = new (std::nothrow) fork_join_pool()) != nullptr)
        pool_->start(helpers);
    // Three helpers make 4 threads and 8 groups; from 8 threads on the count stays at 16, the size
    // of the per-group arrays.
    const int threads = 1 + (pool_ ? pool_->helpers() : 0);
    // two groups a thread: one slow group leaves the others work
    groups_ = threads * 2 < most_groups ? threads * 2 : most_groups;
    // With 8 groups and 16 rows a strip, a batch holds 8 * 8 * 16 = 1024 rows.
    const size_t rows = (size_t)groups_ * group_strips * layout_.rows_per_strip;
    batch_.resize(rows * layout_.row_bytes);
    return QF_OK;
}

int tiff_strip_packer::put_row(const uint8_t *row)
{
    // Must be the same product as in begin_page, since batch_ was sized by it and the copy below
    // has no other bound.
    const uint32_t batch_rows = (uint32_t)groups_ * group_strips * layout_.rows_per_strip;
    std::memcpy(batch_.data() + (size_t)rows_ * layout_.row_bytes, row, layout_.row_bytes);
    if (++rows_ < batch_rows)
        return QF_OK;
    return write_batch();
}

int tiff_strip_packer::end_page()
{
    return file_ && rows_ ? write_batch() : QF_OK;
}

void tiff_strip_packer::pack_group(void *context, int group)
{
    // Each group writes only the array elements of its own index and just reads batch_, layout_
    // and rows_, so groups can run side by side without a lock.
    tiff_strip_packer *p = static_cast<tiff_strip_packer *>(context);
    p->failed_[group] = p->pack_group(group);
}

int tiff_strip_packer::pack_group(int group)
{
    const page_layout &l = layout_;
    const uint32_t group_rows = group_strips * l.rows_per_strip;
    const uint32_t first = (uint32_t)group * group_rows;
    // Cleared before any return, so strips of an earlier batch cannot be written again.
    packed_[group].clear();
    sizes_[group].clear();
    if (first >= rows_)
        return QF_OK;
    // Only the last group of a page can be short. With 16 rows a strip a group has 128 rows, so of
    // 300 rows held, group 2 starts at 256 and gets 44.
    const uint32_t rows = rows_ - first < group_rows ? rows_ - first : group_rows;
    // the group's file in memory keeps its room from batch to batch
    files_[group].clear();
    memory_file f = {files_[group], 0};
    TIFFOpenOptions *opts = TIFFOpenOptionsAlloc();
    if (opts) {
        TIFFOpenOptionsSetErrorHandlerExtR(opts, quiet, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(opts, quiet, nullptr);
    }
    TIFF *t = TIFFClientOpenExt("strips", "w", &f, memory_read, memory_write, memory_seek,
                                memory_close, memory_size, memory_map, memory_unmap, opts);
    // The open call has taken over the handlers by now, so the options can go whether or not it
    // succeeded.
    if (opts)
        TIFFOpenOptionsFree(opts);
    if (!t)
        return QF_WRITE_FAILED;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, l.width);
    // The length is that of this group alone, which lets libtiff accept a short last strip.
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, l.samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(t, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, l.rows_per_strip);
    int result = QF_OK;
    // Rounded up: 44 rows at 16 a strip make 3 strips, the last with 12 rows.
    const uint32_t strips = (rows + l.rows_per_strip - 1) / l.rows_per_strip;
    const uint8_t *data = batch_.data() + (size_t)first * l.row_bytes;
    for (uint32_t s = 0; s < strips && result == QF_OK; s++) {
        const uint32_t from = s * l.rows_per_strip;
        const uint32_t count = rows - from < l.rows_per_strip ? rows - from : l.rows_per_strip;
        if (TIFFWriteEncodedStrip(t, s, const_cast<uint8_t *>(data + (size_t)from * l.row_bytes),
                                  (tmsize_t)count * l.row_bytes) < 0)
            result = QF_WRITE_FAILED;
    }
    uint64_t *offsets = nullptr, *counts = nullptr;
    // The two arrays belong to the handle and are valid only until TIFFClose, so the strips are
    // copied out before it.
    if (result == QF_OK && (!TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets) ||
                            !TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts) || !offsets ||
                            !counts))
        result = QF_WRITE_FAILED;
    for (uint32_t s = 0; s < strips && result == QF_OK; s++) {
        if (offsets[s] + counts[s] > f.bytes.size()) {
            result = QF_WRITE_FAILED;
            break;
        }
        // Strips are laid end to end without gaps; sizes_ is what lets write_batch find where each
        // one starts.
        packed_[group].insert(packed_[group].end(), f.bytes.begin() + (ptrdiff_t)offsets[s],
                              f.bytes.begin() + (ptrdiff_t)(offsets[s] + counts[s]));
        sizes_[group].push_back(counts[s]);
    }
    // Closing may still write through f, so it has to happen while f exists, and it is reached
    // after a failure too.
    TIFFClose(t);
    return result;
}

int tiff_strip_packer::write_batch()
{
    const uint32_t group_rows = group_strips * layout_.rows_per_strip;
    // Rounded up so that a partly filled group is packed as well: 300 rows at 128 a group give 3
    // groups.
    const int groups = (int)((rows_ + group_rows - 1) / group_rows);
    // The results are read right after this, so run has to return only once all groups are done.
    if (pool_)
        pool_->run(groups, pack_group, this);
    else
        for (int g = 0; g < groups; g++)
            pack_group(this, g);
    int result = QF_OK;
    // Packing may end in any order, but the strips go out here on the calling thread in group
    // order, stopping at the first failure.
    for (int g = 0; g < groups && result == QF_OK; g++) {
        if (failed_[g] != QF_OK) {
            result = failed_[g];
            break;
        }
        size_t at = 0;
        for (uint64_t size : sizes_[g]) {
            // The data is already compressed, so it is written raw. strip_ runs on from batch to
            // batch and numbers strips within the whole page.
            if (TIFFWriteRawStrip(file_, strip_++, packed_[g].data() + at, (tmsize_t)size) < 0) {
                result = QF_WRITE_FAILED;
                break;
            }
            at += (size_t)size;
        }
    }
    // Reset after a failure as well, otherwise the next put_row would copy past the end of batch_.
    rows_ = 0;
    return result;
}
