// The source set's guarded members: each operation holds the lock for one append, flip, or
// read or write of one record.
#include "editor/document.h"

#include "editor/image.h"
#include "editor/page.h"

#include <QPixmap>

// Keeps the images, tile requests and job settings shared by the GUI and reader threads consistent
// by taking one mutex per operation. Wanted resolutions gather in the active request list, where
// tile_state reads them beside the tile's present state, until a flip retires that list. Refined
// tiles come back through merge_refined, which moves their pixmaps into the live image. Readers
// get settings and tile states as copies, so they work on without the lock. The mutex is not
// recursive: code already holding it must not call these operations.
document::~document()
{
    for (QList<tileRequest *> &list : tileRequests) {
        qDeleteAll(list);
        list.clear();
    }
}

// The index is taken under the same lock as the append, so it equals the image's position: with
// three images present the new one gets 3.
int32_t document::append_image(image *img)
{
    std::lock_guard<std::mutex> g(lock);
    img->index = images.size();
    images.append(img);
    return img->index;
}

image *document::image_at(int32_t index) const
{
    std::lock_guard<std::mutex> g(lock);
    return index >= 0 && index < images.size() ? images[index] : nullptr;
}

void document::record_tile_request(int32_t imageIndex, int tile, int32_t dpi)
{
    if (tile < 0 || tile >= preview_max_tiles)
        return;
    std::lock_guard<std::mutex> g(lock);
    QList<tileRequest *> &active = tileRequests[activeTileList ? 1 : 0];
    tileRequest *found = nullptr;
    for (tileRequest *r : active) {
        if (!r)
            break;
        if (r->image == imageIndex) {
            found = r;
            break;
        }
    }
    if (!found) {
        found = new tileRequest();
        found->image = imageIndex;
        active.append(found);
    }
    // Within one list a resolution only rises: after a request for 150, one for 100 changes
    // nothing.
    if (found->dpi[tile] < dpi)
        found->dpi[tile] = dpi;
}

QList<tileRequest *> document::flip_tile_lists()
{
    std::lock_guard<std::mutex> g(lock);
    QList<tileRequest *> &was_active = tileRequests[activeTileList ? 1 : 0];
    QList<tileRequest *> retired;
    // The swap leaves the retired list empty, so it starts clean when a later flip makes it active
    // again. The caller now owns the returned records.
    retired.swap(was_active);
    activeTileList = !activeTileList;
    return retired;
}

void document::set_softproof(int32_t on, int32_t id)
{
    // Both values change under one lock, so a reader never pairs a new switch with an old id.
    std::lock_guard<std::mutex> g(lock);
    softproofOn = on;
    softproofRequestId = id;
}

// The first sheet inside p is not stored here; only set_first_sheet changes that.
void document::set_paper(const document_paper &p)
{
    std::lock_guard<std::mutex> g(lock);
    paper = p.paper;
    offsetX = p.offsetX;
    offsetY = p.offsetY;
    thumbWidth = p.thumbWidth;
    jobValue = p.jobValue;
    borderlessExpand = p.borderlessExpand;
    orientation = p.orientation;
}

void document::set_first_sheet(const page *first)
{
    document_sheet s;
    if (first) {
        s.valid = true;
        s.width = first->width;
        s.height = first->height;
        s.top = first->top;
        s.left = first->left;
        s.right = first->right;
        s.bottom = first->bottom;
        s.borderless = first->borderless;
        s.thumbWidth = first->thumbWidth;
        s.thumbHeight = first->thumbHeight;
    }
    // The page is read into a local record first, which keeps the lock down to a single
    // assignment. A null page stores a record with valid false, replacing the earlier sheet.
    std::lock_guard<std::mutex> g(lock);
    firstSheet = s;
}

int32_t document::borderless_expand() const
{
    std::lock_guard<std::mutex> g(lock);
    return borderlessExpand;
}

document_paper document::paper_copy() const
{
    std::lock_guard<std::mutex> g(lock);
    document_paper p;
    p.paper = paper;
    p.offsetX = offsetX;
    p.offsetY = offsetY;
    p.thumbWidth = thumbWidth;
    p.jobValue = jobValue;
    p.borderlessExpand = borderlessExpand;
    p.orientation = orientation;
    p.firstSheet = firstSheet;
    return p;
}

document_softproof document::softproof_copy() const
{
    std::lock_guard<std::mutex> g(lock);
    return document_softproof{softproofOn, softproofRequestId};
}

document_tile document::tile_state(int32_t imageIndex, int tile) const
{
    // The defaults are the answer for a bad tile or image index: exists stays false and the
    // resolutions 0.
    document_tile t;
    if (tile < 0 || tile >= preview_max_tiles)
        return t;
    std::lock_guard<std::mutex> g(lock);
    if (imageIndex < 0 || imageIndex >= images.size() || !images[imageIndex])
        return t;
    const image *img = images[imageIndex];
    t.exists = true;
    t.kind = img->kind;
    t.sourcePage = img->sourcePage;
    t.dpi = img->tiles[tile].dpi;
    t.requestedDpi = img->tiles[tile].requestedDpi;
    t.proofStamp = img->tiles[tile].proofStamp;
    for (const tileRequest *r : tileRequests[activeTileList ? 1 : 0]) {
        if (!r)
            break;
        if (r->image == imageIndex) {
            t.wanted = r->dpi[tile];
            break;
        }
    }
    return t;
}

void document::drop_tile_request(int32_t imageIndex, int tile, int32_t dpi)
{
    if (tile < 0 || tile >= preview_max_tiles)
        return;
    std::lock_guard<std::mutex> g(lock);
    if (imageIndex < 0 || imageIndex >= images.size() || !images[imageIndex])
        return;
    imageTile &t = images[imageIndex]->tiles[tile];
    // With dpi 150, a request for 150 becomes 1 while one for 300 stays pending, since this result
    // does not answer it.
    if (t.requestedDpi <= dpi)
        t.requestedDpi = 1;
}

void document::set_print_job(int64_t jobId, const QString &statusFile)
{
    std::lock_guard<std::mutex> g(lock);
    printJobId = jobId;
    statusFilePath = statusFile;
}

void document::set_print_phase(int32_t phase)
{
    std::lock_guard<std::mutex> g(lock);
    printPhase = phase;
}

int32_t document::print_phase() const
{
    std::lock_guard<std::mutex> g(lock);
    return printPhase;
}

int64_t document::print_job_id() const
{
    std::lock_guard<std::mutex> g(lock);
    return printJobId;
}

// Takes ownership of the refined image: it is deleted on every path except when it is itself the
// live image, which is returned unchanged. Callers must go on with the returned pointer.
image *document::merge_refined(image *refined)
{
    if (!refined)
        return nullptr;
    std::lock_guard<std::mutex> g(lock);
    image *live = refined->index >= 0 && refined->index < images.size() ? images[refined->index]
                                                                        : nullptr;
    if (!live || live == refined) {
        if (live != refined)
            delete refined;
        return live;
    }
    live->tileCount = refined->tileCount;
    for (int i = 0; i < preview_max_tiles; ++i) {
        imageTile &from = refined->tiles[i];
        // A tile that was not refined keeps the live pixmap and its resolution.
        if (!from.pixmap)
            continue;
        imageTile &to = live->tiles[i];
        delete to.pixmap;
        to.pixmap = from.pixmap;
        // The pixmap has moved, so the refined image must let go of it before it is deleted below.
        from.pixmap = nullptr;
        to.dpi = from.dpi;
        // A stamp without the proofed bit is stored as 0.
        to.proofStamp = (from.proofStamp & tile_proofed_bit) ? from.proofStamp : 0;
        // A request is settled only by enough resolution: 300 wanted and 150 delivered stays
        // pending, while 300 delivered clears it.
        if (to.dpi >= to.requestedDpi)
            to.requestedDpi = 0;
        to.reserved1 = from.reserved1;
    }
    // Size and resolution move together and only upwards, so a coarser result arriving late cannot
    // shrink them: width 600 leaves a live 1200 as it is.
    if (refined->pixWidth > live->pixWidth) {
        live->pixWidth = refined->pixWidth;
        live->pixHeight = refined->pixHeight;
        live->dpiX = refined->dpiX;
        live->dpiY = refined->dpiY;
    }
    delete refined;
    return live;
}
