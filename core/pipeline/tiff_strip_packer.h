// tiff_strip_packer: the rows of a TIFF page gathered into strips, compressed a group of strips
// at a time on helper threads and written into the file in their order as they are.
#ifndef QF_PIPELINE_TIFF_STRIP_PACKER_H
#define QF_PIPELINE_TIFF_STRIP_PACKER_H

#include <cstdint>
#include <vector>

class fork_join_pool;
struct tiff;

class tiff_strip_packer {
public:
    tiff_strip_packer();
    ~tiff_strip_packer();

    // Begins a page of the open TIFF file, whose tags (size, samples, compression, rows a
    // strip) are set: strips made by the calling thread and up to helpers threads beside it.
    int begin_page(struct tiff *file, int helpers);
    // Takes one row of the page (a scanline of the file); a full batch of strips is written.
    int put_row(const uint8_t *row);
    // Writes the strips of the rows still held. QF_WRITE_FAILED when a strip could not be
    // compressed or written.
    int end_page();
    // Drops the page held and ends the helpers (the packer then makes its strips on the
    // calling thread alone).
    void finish();

private:
    // The layout of the page's rows and how its strips are compressed, from its tags.
    struct page_layout {
        uint32_t width;
        uint16_t samples;
        uint16_t bits;
        uint16_t photometric;
        uint16_t compression;
        uint32_t rows_per_strip;
        uint32_t row_bytes;
    };
    // Strips a group (one compressor's work) and groups a batch.
    static const int group_strips = 8;
    static const int most_groups = 16;

    static void pack_group(void *context, int group);
    int pack_group(int group);
    int write_batch();

    struct tiff *file_;
    page_layout layout_;
    fork_join_pool *pool_;
    int groups_;                        // groups of a full batch
    uint32_t strip_;                    // the first strip of the batch held
    uint32_t rows_;                     // rows of the batch held
    std::vector<uint8_t> batch_;        // its rows
    std::vector<uint8_t> files_[most_groups];     // each group's TIFF in memory
    std::vector<uint8_t> packed_[most_groups];    // its strips, compressed
    std::vector<uint64_t> sizes_[most_groups];    // and their sizes
    int failed_[most_groups];
};

#endif
