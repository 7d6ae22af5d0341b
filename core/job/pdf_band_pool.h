// pdf_band_pool: the threads that draw a PDF page's bands ahead of the line reader, each with
// its own drawing context and rasteriser, into a ring of band buffers handed out in order.
#ifndef QF_JOB_PDF_BAND_POOL_H
#define QF_JOB_PDF_BAND_POOL_H

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "job/pdf_layer.h"
#include "system/worker_threads.h"

class pdf_band_pool {
public:
    // Draws band `band` of the page into the rasteriser (attached to a free band buffer) with
    // a worker's own context: 1, or 0 on a failure. Called from the worker threads.
    typedef int (*paint_fn)(void *owner, pdf_band_context *context, pdf_rasterizer *ras, int band);

    pdf_band_pool();
    ~pdf_band_pool();

    // Starts `threads` workers for the instance over `slots` band buffers of `height` lines
    // of `line_bytes` (`width` pixels of the pixel format): 0, or -4 when not one worker and
    // the first buffer could be made (fewer threads run when only some could be started). The
    // workers make the other buffers once the first band is handed out; the ring has as many
    // as memory allows.
    int start(pdf_instance *pdf, int threads, int slots, int width, int height, int line_bytes,
              int format, paint_fn paint, void *owner);
    // Lets the workers draw bands 0 .. bands - 1 of a page made ready (pdfPrepareBands).
    void begin_page(int bands);
    // Waits for band `band` (asked in order, from 0) and gives its buffer and whether its
    // pixels are premultiplied; the band before it may be drawn over from now on. 1, or 0
    // when the band failed.
    int get_band(int band, unsigned char **buffer, int *premultiplied);
    // Ends the page: bands being drawn are stopped and none starts; returns once no worker
    // draws.
    void end_page();
    // Stops and joins the workers, deletes their contexts and frees the band buffers.
    void stop();
    // Workers running.
    int threads() const { return thread_count_; }

private:
    enum { slot_free, slot_drawing, slot_done };
    struct slot {
        unsigned char *buffer;
        int band;
        int state;
        int result;
        int premultiplied;
    };
    struct worker {
        pdf_band_pool *pool;
        pdf_band_context *context;
        pdf_rasterizer *ras;
        uint64_t thread;
    };

    static void *run_worker(void *arg);
    void work(worker *w);
    // A band buffer, or none without memory.
    unsigned char *new_buffer() const;
    // Frees what start made (threads already joined).
    void release();

    std::mutex lock_;
    std::condition_variable wake_workers_;
    std::condition_variable band_ready_;
    worker workers_[qf_max_worker_threads];
    slot *slots_;
    int slot_count_, thread_count_;
    int slots_wanted_;   // the ring's size once the workers have made its buffers
    int growing_;        // buffers being made by workers
    int width_, height_, line_bytes_;
    paint_fn paint_;
    void *owner_;
    int stopping_, page_open_;
    int bands_;      // bands of the page
    int next_;       // the next band to draw
    int reading_;    // the band the reader holds: bands from reading_ + slots may not start
    int drawing_;    // workers drawing a band
};

#endif
