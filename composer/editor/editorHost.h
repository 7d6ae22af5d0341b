// What the page editor asks of the main window controller that owns it: the controller
// implements this, and the canvas, the view and the picture items reach it through it.
#ifndef QF_EDITOR_EDITOR_HOST_H
#define QF_EDITOR_EDITOR_HOST_H

#include <cstdint>

class QObject;
class QWidget;
class ImageItem;
struct page_element;

class editorHost {
public:
    virtual ~editorHost() = default;

    // Makes the given image of the source set's image list the current one (a press on an
    // unselected picture).
    virtual void setCurrentImageIndex(int32_t index) = 0;
    // A picture item is being destroyed: it leaves the controller's item list.
    virtual void forgetItem(ImageItem *item) = 0;
    // The worker of the refine thread, which loads files dropped from outside; null when the
    // thread does not run.
    virtual QObject *refineWorker() = 0;
    // Factor on the pixels a picture covers on screen before they are compared with a band's
    // pixels (lowered when memory runs short).
    virtual double refinementFactor() = 0;
    // The Little CMS transform from the previews' colours to the screen's (8-bit BGRA in and
    // out), or null.
    virtual void *screenTransform() = 0;
    // A number that changes whenever the screen transform is replaced: pictures painted
    // through an earlier transform are not taken from the cache again.
    virtual uint32_t screenTransformStamp() { return 0; }
    // The printer's colour mode choice (preferences item 38 of the print job's store, by
    // its id), -1 when there is none.
    virtual int32_t colourModeId() = 0;
    // Soft-proofs width x height 4-byte pixels in place through the print job's soft proof;
    // jobPage tells a page of the print job from other pictures.
    virtual void softproofConvert(int32_t width, int32_t height, unsigned char *pixels,
                                  bool jobPage) = 0;
    // The widget whose device pixel ratio the painting uses, or null (ratio 1).
    virtual QWidget *pixelRatioWidget() = 0;
    // Asks for a sharper band of the element's image when it needs one and none is queued:
    // band index, the device pixels the picture covers, the soft-proof counter and whether
    // only sharpness counts (1 from the painting).
    virtual void checkRefineTile(page_element *element, int32_t band, int32_t needed,
                                 int32_t counter, int32_t flag) = 0;
};

#endif
