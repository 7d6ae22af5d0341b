// Repaint of the composer's page view on the bundled A4 photo page shown as a four-band job
// page at 240 dpi, fitted into a 1542 x 891 window (offscreen): straight, through the soft-proof
// path with the screen transform, and in grey, with the largest work image of one repaint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <chrono>
#include <cstdlib>
#include <lcms2.h>
#include <memory>
#include <string>

#include "bench_layer.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/document.h"
#include "editor/editorHost.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "job/render_class.h"

namespace {

// Renders the sample PDF page once, builds a composer view around it, and times repaints of that
// view into an image in memory. The page is cut into four bands held as pixmaps, and the element,
// canvas and view are tied together by pointers to members of one struct, which therefore must not
// be copied or moved once built. Each pass repaints three times, and only the document's two flags
// and the host's transform change between them. The system layer has to start before the page is
// rendered, and the application object has to exist before any pixmap or widget.
const int32_t a4_w = 8264, a4_h = 11694;   // thousandths of an inch
// 8.264 inch * 240 is 1983.4 and 11.694 inch * 240 is 2806.6, each rounded to the nearest pixel.
const int page_w = 1983, page_h = 2807;     // pixels at 240 dpi

std::string photo() { return std::string(QF_BENCH_BUILD_DIR) + "/runtime/share/samples/photo.pdf"; }

// The photo's page at 240 dpi as an image, or a null image.
QImage render_photo()
{
    render_class r;
    r.set_filename(photo().c_str());
    r.options.source_format = r.options.output_format = 3;
    r.options.first_page = 0;
    r.options.last_page = -1;
    r.options.x_resolution = r.options.y_resolution = 240;
    r.options.raster_width = page_w;
    r.options.raster_height = page_h;
    r.options.source_width = a4_w;
    r.options.source_height = a4_h;
    r.options.rgb_input_profile = "srgb.icc";
    r.options.cmyk_input_profile = "ISOcoated_v2_eci.icc";
    if (r.open_doc() != 0 || r.open_page() != 0)
        return QImage();
    QImage out(page_w, page_h, QImage::Format_RGB32);
    for (int y = 0; y < page_h; y++) {
        // Each call hands over the next line of the page, so it is called exactly once per row,
        // from the top down.
        const unsigned char *line = r.get_scanline();
        if (!line)
            return QImage();
        // The source has four bytes a pixel. The first three become red, green and blue, and the
        // fourth is dropped.
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < page_w; x++)
            dst[x] = qRgb(line[4 * x], line[4 * x + 1], line[4 * x + 2]);
    }
    r.close_pixmap();
    r.close();
    return out;
}

// The main window's part in painting: a screen transform and nothing queued.
struct paint_host : editorHost {
    // Null for the plain and grey repaints. The benchmark points it at the page's transform for
    // the soft-proof repaint; the struct does not own it.
    void *screen = nullptr;
    void setCurrentImageIndex(int32_t) override {}
    void forgetItem(ImageItem *) override {}
    QObject *refineWorker() override { return nullptr; }
    double refinementFactor() override { return 1.0; }
    void *screenTransform() override { return screen; }
    int32_t colourModeId() override { return 5; }
    // The print job's soft proof is measured by the print-job benchmark; here the pixels go
    // through the same passes without it.
    void softproofConvert(int32_t, int32_t, unsigned char *, bool) override {}
    QWidget *pixelRatioWidget() override { return nullptr; }
    void checkRefineTile(page_element *, int32_t, int32_t, int32_t, int32_t) override {}
};

// The page on a canvas in a fitted view.
struct painted_page {
    paint_host host;
    document doc;
    page paper;
    preview_geometry geo{};
    image img;
    page_element element;
    myCanvas canvas;
    // Members are destroyed in reverse order, so the view goes before the canvas it shows, and the
    // canvas before the document and host it points to.
    std::unique_ptr<FigureEditor> view;
    ImageItem *item = nullptr;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = nullptr;

    bool build(const QImage &photo)
    {
        // The paper is measured in hundredths of an inch, so 8264 thousandths become 826.4. The
        // rectangle fitted into the view below uses the same units and the same offset of 50.
        paper.width = 826.4;
        paper.height = 1169.4;
        paper.offsetX = paper.offsetY = 50;
        paper.doc = &doc;
        doc.pages.append(&paper);
        geo.level_count = 4;
        const int32_t dpis[4] = {30, 60, 120, 240};
        for (int i = 0; i < 4; i++)
            geo.resolutions[i] = dpis[i];
        geo.tile_count = 4;
        geo.width = page_w;
        geo.height = page_h;
        // 2807 / 4 gives 701 rows, and the last band takes the remainder: the bands start at 0,
        // 701, 1402 and 2103, and the last has 704 rows, so no row is lost or drawn twice.
        const int rows = page_h / 4;
        for (int i = 0; i < 4; i++) {
            geo.tile_start[i] = i * rows;
            geo.tile_height[i] = i == 3 ? page_h - 3 * rows : rows;
            img.tiles[i].pixmap = new QPixmap(QPixmap::fromImage(
                photo.copy(0, geo.tile_start[i], page_w, geo.tile_height[i])));
            img.tiles[i].dpi = 240;
        }
        // An eighth of 240 dpi is 30 dpi, the lowest of the four levels, which makes this pixmap
        // 247 x 350.
        img.pixmap = new QPixmap(QPixmap::fromImage(
            photo.scaled(page_w / 8, page_h / 8, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        img.pixWidth = page_w;
        img.pixHeight = page_h;
        img.tileCount = 4;
        img.pageInfo = &geo;
        img.kind = image_kind_job;
        img.sourcePixelWidth = page_w;
        img.sourcePixelHeight = page_h;
        img.baseWidth = paper.width;
        img.baseHeight = paper.height;
        img.initialWidth = img.initialHeight = 30;
        img.dpiX = img.dpiY = 240;
        element.img = &img;
        element.pg = &paper;
        // The crop is in inches, 1983 / 240 = 8.26, unlike the element's width and height, which
        // are in the paper's units.
        element.cropWidth = page_w / 240.0;
        element.cropHeight = page_h / 240.0;
        element.fullWidth = element.width = paper.width;
        element.fullHeight = element.height = paper.height;
        element.sourceDpiX = element.sourceDpiY = 240;
        element.z = 100;
        canvas.sourceSet = &doc;
        canvas.mainWindow = &host;
        canvas.setSceneRect(0, 0, 1900, 3040);
        canvas.setBackgroundBrush(QColor(210, 210, 210));
        view = std::make_unique<FigureEditor>(&canvas);
        view->resize(1542, 891);
        view->show();
        // fitInView scales to the viewport's present size, so the pending show and resize events
        // are handled first.
        QCoreApplication::processEvents();
        view->fitInView(QRectF(50, 50, paper.width, paper.height), Qt::KeepAspectRatio);
        // The aspect ratio is kept, so one factor serves both directions. The height decides it:
        // 891 / 1169.4 is about 0.76 before frame and margins, while the width alone would allow
        // 1.87.
        zoomFactor = view->transform().m11();
        item = element.create_item(&canvas, &host);
        // Source and target are the same sRGB profile, so the transform path can be timed without
        // a monitor profile.
        transform = cmsCreateTransform(srgb, TYPE_BGRA_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                       cmsFLAGS_NOCACHE);
        return item && transform;
    }
    ~painted_page()
    {
        // Deleted in the destructor's body, while the canvas still exists, since members are
        // destroyed only afterwards. It is null if build was not run, and deleting null does
        // nothing.
        delete item;
        if (transform)
            cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
    }
    // One repaint of the whole window; its time in milliseconds.
    double repaint(QImage &into)
    {
        const auto t = std::chrono::steady_clock::now();
        QPainter p(&into);
        // Draws the viewport directly into the image before returning, so the time does not depend
        // on when queued paint events are handled.
        view->render(&p);
        p.end();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
    }
};

QApplication &app()
{
    // QApplication keeps references to argc and argv for as long as it lives, so these are static
    // like the object itself.
    static int argc = 1;
    static char name[] = "qf-bench-paint";
    static char *argv[] = {name, nullptr};
    // Qt picks its platform plugin when the application object is constructed, so this must come
    // first. It replaces a value already set, and no display is needed.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

void paint_repaints(benchmark::State &state)
{
    static bool layer = start_data_layer(std::string(QF_BENCH_BUILD_DIR) + "/runtime/share");
    app();
    const QImage photo = layer ? render_photo() : QImage();
    painted_page page;
    if (photo.isNull() || !page.build(photo)) {
        state.SkipWithError("the photo page could not be rendered");
        return;
    }
    QImage window(1542, 891, QImage::Format_ARGB32_Premultiplied);
    double plain = 0, proof = 0, grey = 0;
    int64_t peak = 0;
    int n = 0;
    for (auto _ : state) {
        page.doc.softproofOn = page.doc.greyMode = 0;
        page.host.screen = nullptr;
        const double a = page.repaint(window);
        page.doc.softproofOn = 1;
        page.host.screen = page.transform;
        // Reset just before the soft-proof repaint and read just after it, so the plain and grey
        // repaints do not count towards the peak.
        ImageItem::workImagePeakBytes = 0;
        const double b = page.repaint(window);
        peak = std::max(peak, ImageItem::workImagePeakBytes);
        page.doc.softproofOn = 0;
        page.doc.greyMode = 1;
        page.host.screen = nullptr;
        const double c = page.repaint(window);
        plain += a;
        proof += b;
        grey += c;
        ++n;
        // Manual time is given in seconds: repaints of 10, 20 and 15 ms are reported as 0.045. The
        // reported time is thus the sum of all three, and the counters below split it up.
        state.SetIterationTime((a + b + c) / 1000);
    }
    state.counters["view_zoom"] = zoomFactor;
    state.counters["needed_pixels"] = page.item->neededPixels;
    state.counters["repaint_plain_ms"] = plain / n;
    state.counters["repaint_softproof_ms"] = proof / n;
    state.counters["repaint_grey_ms"] = grey / n;
    state.counters["work_image_MiB"] = peak / (1024.0 * 1024.0);
    // A yardstick for work_image_MiB: the whole window at four bytes a pixel is about 5.24 MiB.
    state.counters["window_MiB_x4"] = 4.0 * 1542 * 891 / (1024.0 * 1024.0);
}
BENCHMARK(paint_repaints)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

} // namespace
