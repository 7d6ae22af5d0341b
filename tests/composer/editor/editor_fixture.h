// The page editor's test fixture: a recording stand-in for the main window controller, a
// recording refine worker, and source images, papers, a canvas and a view to put them on.
#ifndef QF_TEST_COMPOSER_EDITOR_FIXTURE_H
#define QF_TEST_COMPOSER_EDITOR_FIXTURE_H

#include "composer/sources/qt_app.h"
#include "editor/FigureEditor.h"
#include "editor/ImageItem.h"
#include "editor/document.h"
#include "editor/editorHost.h"
#include "editor/editor_units.h"
#include "editor/image.h"
#include "editor/myCanvas.h"
#include "editor/page.h"
#include "editor/page_element.h"

#include <QDoubleSpinBox>
#include <QColor>
#include <QMutex>
#include <QThread>
#include <QObject>
#include <QPixmap>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

namespace qf_test {

// Stands in for the main window controller: answers the editor's questions and records what
// reaches its slots.
class Main : public QObject, public editorHost {
    Q_OBJECT

public:
    void setCurrentImageIndex(int32_t index) override { currentImageIndex = index; }
    void forgetItem(ImageItem *item) override { items.removeAll(item); }
    QObject *refineWorker() override { return worker; }
    double refinementFactor() override { return refineFactor; }
    void *screenTransform() override { return screen; }
    int32_t colourModeId() override { return colourMode; }
    void softproofConvert(int32_t width, int32_t height, unsigned char *pixels,
                          bool jobPage) override
    {
        // Stands for the print job's soft proof: a recognisable change, inverting each pixel.
        for (int64_t i = 0; i < int64_t(width) * height * 4; ++i)
            if (i % 4 != 3)
                pixels[i] = static_cast<unsigned char>(255 - pixels[i]);
        proofedPixels += int64_t(width) * height;
        proofedJobPage = jobPage;
    }
    QWidget *pixelRatioWidget() override { return nullptr; }
    void checkRefineTile(page_element *element, int32_t band, int32_t needed, int32_t counter,
                         int32_t flag) override
    {
        refinements.push_back({element, band, needed, counter, flag});
    }

    struct refinement {
        page_element *element;
        int32_t band, needed, counter, flag;
    };
    int32_t colourMode = -1;
    int64_t proofedPixels = 0;
    bool proofedJobPage = false;
    double refineFactor = 1.0;
    void *screen = nullptr;
    std::vector<refinement> refinements;

    int32_t currentImageIndex = -1;
    QList<ImageItem *> items;       // the pictures of the shown page
    QObject *worker = nullptr;
    int undoSteps = 0;
    QList<ImageItem *> removed, dropped;
    QList<int> zooms;

public slots:
    void on_signalPushUndostack() { ++undoSteps; }
    void on_signalRemoveItem(ImageItem *item) { removed.append(item); }
    void on_item_dropped(ImageItem *item) { dropped.append(item); }
    void on_editor_zoomed(int steps) { zooms.append(steps); }
    // Every picture follows the scene's selection.
    void on_selection_changed()
    {
        for (ImageItem *item : items)
            item->updateSelection();
    }
};

// Stands in for the refine thread's worker: records the files handed to it.
class load_recorder : public QObject {
    Q_OBJECT

public:
    struct call {
        QString path;
        int mode;
        bool inOwnThread;
    };
    std::vector<call> calls() const
    {
        QMutexLocker lock(&mutex);
        return calls_;
    }

public slots:
    void slot_loadExternalImage(QString path, int mode)
    {
        QMutexLocker lock(&mutex);
        calls_.push_back({path, mode, QThread::currentThread() == thread()});
    }

private:
    mutable QMutex mutex;
    std::vector<call> calls_;
};

// A source image of the given kind: natural size in 1/100 inch and pixels, with a preview of
// the given colour at a tenth of the pixels.
inline std::unique_ptr<image> make_image(int32_t kind, double width, double height,
                                         int32_t pixelsWide, int32_t pixelsHigh, int32_t index = 0,
                                         QColor colour = QColor(40, 90, 200))
{
    qt_app();
    auto img = std::make_unique<image>();
    img->kind = kind;
    img->index = index;
    img->baseWidth = width;
    img->baseHeight = height;
    img->sourcePixelWidth = pixelsWide;
    img->sourcePixelHeight = pixelsHigh;
    img->initialWidth = img->initialHeight = 30;
    img->dpiX = img->dpiY = 30;
    const int pw = std::max(1, pixelsWide / 10), ph = std::max(1, pixelsHigh / 10);
    img->pixmap = new QPixmap(pw, ph);
    img->pixmap->fill(colour);
    img->pixWidth = pw;
    img->pixHeight = ph;
    return img;
}

// A paper of the given size with equal margins, its corner at (50, 50) of the scene.
inline std::unique_ptr<page> make_paper(double width, double height, double margin = 25)
{
    auto pg = std::make_unique<page>();
    pg->width = width;
    pg->height = height;
    pg->top = pg->left = pg->right = pg->bottom = margin;
    pg->offsetX = pg->offsetY = 50;
    return pg;
}

// An element showing the whole image at its natural size at (x, y) of the paper.
inline std::unique_ptr<page_element> make_element(image *img, page *pg, double x, double y,
                                                  int32_t rotation = 0, int32_t z = 1000)
{
    auto e = std::make_unique<page_element>();
    e->img = img;
    e->pg = pg;
    e->cropWidth = img->baseWidth / 100;
    e->cropHeight = img->baseHeight / 100;
    const bool turned = rotation == 90 || rotation == 270;
    e->fullWidth = e->width = turned ? img->baseHeight : img->baseWidth;
    e->fullHeight = e->height = turned ? img->baseWidth : img->baseHeight;
    e->fullX = e->x = x;
    e->fullY = e->y = y;
    e->rotation = rotation;
    e->z = z;
    e->sourceDpiX = e->sourceDpiY = img->dpiX;
    return e;
}

// A canvas wired to a recording main window, with its measure boxes, a source set holding
// one paper and the images given, and an editor view.
struct editor_scene {
    QApplication &app = qt_app();
    Main main;
    document doc;
    std::unique_ptr<page> paper = make_paper(850, 1100);
    std::vector<std::unique_ptr<image>> images;
    std::vector<std::unique_ptr<page_element>> elements;
    QWidget measure;
    QDoubleSpinBox *boxX = new QDoubleSpinBox(&measure), *boxY = new QDoubleSpinBox(&measure),
                   *boxW = new QDoubleSpinBox(&measure), *boxH = new QDoubleSpinBox(&measure);
    myCanvas canvas;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    FigureEditor *view = nullptr;

    editor_scene()
    {
        qt_app();
        zoomFactor = 1.0;
        unitFactor = unit_factor_inch;
        FigureEditor::rememberedParentWidth = 0;
        for (QDoubleSpinBox *box : {boxX, boxY, boxW, boxH}) {
            box->setRange(-100000, 100000);
            box->setDecimals(2);
        }
        doc.owner = nullptr;
        doc.pages.append(paper.get());
        doc.paper.width = 8500;
        doc.paper.height = 11000;
        paper->doc = &doc;
        canvas.sourceSet = &doc;
        canvas.mainWindow = &main;
        canvas.spinX = boxX;
        canvas.spinY = boxY;
        canvas.spinW = boxW;
        canvas.spinH = boxH;
        canvas.measureWidget = &measure;
        canvas.setSceneRect(0, 0, 1900, 3040);
        measure.hide();
        QObject::connect(&canvas, SIGNAL(signalPushUndo()), &main, SLOT(on_signalPushUndostack()));
        QObject::connect(&canvas, SIGNAL(signalRemoveItem(ImageItem *)), &main,
                         SLOT(on_signalRemoveItem(ImageItem *)));
        QObject::connect(&canvas, SIGNAL(selectionChanged()), &main, SLOT(on_selection_changed()));
        view = new FigureEditor(&canvas, host.get(), "pageView");
        QObject::connect(view, SIGNAL(itemDropped(ImageItem *)), &main,
                         SLOT(on_item_dropped(ImageItem *)));
        QObject::connect(view, SIGNAL(zoom(int)), &main, SLOT(on_editor_zoomed(int)));
    }
    ~editor_scene()
    {
        host.reset();
        canvas.clear();
    }

    // Adds an image to the source set's image list.
    image *add_image(std::unique_ptr<image> img)
    {
        img->index = static_cast<int32_t>(doc.images.size());
        doc.images.append(img.get());
        images.push_back(std::move(img));
        return images.back().get();
    }
    // Places a picture of the image on the paper and shows it like the main window does.
    ImageItem *place(image *img, double x, double y, int32_t rotation = 0, int32_t z = 1000)
    {
        elements.push_back(make_element(img, paper.get(), x, y, rotation, z));
        page_element *e = elements.back().get();
        paper->elements.append(e);
        ImageItem *item = e->create_item(&canvas, &main);
        if (item)
            main.items.append(item);
        return item;
    }
};

} // namespace qf_test

#endif
