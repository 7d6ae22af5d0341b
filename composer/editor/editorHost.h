// What the page editor asks of the main window controller that owns it: the controller
// implements this, and the canvas, the view and the picture items reach it through it.
#ifndef QF_EDITOR_EDITOR_HOST_H
#define QF_EDITOR_EDITOR_HOST_H

#include <cstdint>

class QObject;
class ImageItem;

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
};

#endif
