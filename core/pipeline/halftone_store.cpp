// Kept stochastic builds of a job, looked up by every input of the build.
#include "pipeline/halftone_store.h"

#include <new>

#include "support/result_codes.h"

// Keeps finished halftone builds in a small array, so that asking twice with the same inputs gives
// the first result again. Both public builders follow one path: form a key, search for it, and on
// a miss build, keep and hand out. The store owns the builds; entries 0 to count_ - 1 are the
// filled ones, oldest first.
bool halftone_store::key::operator==(const key &o) const
{
    return kind == o.kind && xres == o.xres && yres == o.yres && frequency == o.frequency &&
           max_in == o.max_in && max_out == o.max_out && tile_w == o.tile_w &&
           tile_h == o.tile_h;
}

halftone_store::halftone_store() : count_(0) {}

halftone_store::~halftone_store()
{
    clear();
}

void halftone_store::clear()
{
    for (int i = 0; i < count_; i++) {
        entries_[i].build->free_tiles();
        delete entries_[i].build;
        entries_[i].build = nullptr;
    }
    count_ = 0;
}

const halftone *halftone_store::find(const key &k) const
{
    for (int i = 0; i < count_; i++)
        if (entries_[i].k == k)
            return entries_[i].build;
    return nullptr;
}

int halftone_store::keep(const key &k, halftone *build)
{
    // A full array drops entry 0 and shifts the rest down: 1..7 become 0..6 and the new build
    // lands at 7. A hit in find moves nothing, so age counts from the build, not from the last
    // use.
    if (count_ == max_builds) {
        entries_[0].build->free_tiles();
        delete entries_[0].build;
        for (int i = 1; i < count_; i++)
            entries_[i - 1] = entries_[i];
        count_--;
    }
    entries_[count_].k = k;
    entries_[count_].build = build;
    count_++;
    return QF_OK;
}

int halftone_store::stochastic_screen(int xres, int yres, int frequency, int max_in,
                                      int max_out, halftone *screen)
{
    key k{0, xres, yres, frequency, max_in, max_out, 0, 0};
    const halftone *kept = find(k);
    if (!kept) {
        halftone *build = new (std::nothrow) halftone;
        if (!build)
            return QF_NO_MEMORY;
        int rc = build->init(xres, yres, frequency, 0, 7, max_in, max_out);
        // A failed build is deleted and not kept, so the next call with these inputs tries again.
        if (rc != QF_OK) {
            delete build;
            return rc;
        }
        keep(k, build);
        kept = build;
    }
    return screen->copy(kept);
}

int halftone_store::stochastic_matrix(int xres, int yres, int frequency, int maximum,
                                      int tile_w, int tile_h, const uint16_t **matrix)
{
    // Kind 1 keeps a matrix from matching a screen of equal numbers; maximum fills both limits.
    key k{1, xres, yres, frequency, maximum, maximum, tile_w, tile_h};
    const halftone *kept = find(k);
    if (!kept) {
        halftone *build = new (std::nothrow) halftone;
        if (!build)
            return QF_NO_MEMORY;
        int rc = build->init_matrix(xres, yres, frequency, maximum, tile_w, tile_h);
        if (rc != QF_OK) {
            delete build;
            return rc;
        }
        keep(k, build);
        kept = build;
    }
    *matrix = kept->tile_a();
    return QF_OK;
}
