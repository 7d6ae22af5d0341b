// Main: what the page editor asks of the controller that hosts it: the pressed picture, the
// items it forgets, the refine reader for dropped files, and the colours of its painting (the
// requests for sharper tiles are with the arrival of pages).
#include "mainwindow/Main.h"

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "sources/InputThread.h"
#include "sources/printjob.h"

void Main::setCurrentImageIndex(int32_t index)
{
    lastPressedImage = index;
}

void Main::forgetItem(ImageItem *item)
{
    refreshItems.removeAll(item);
}

QObject *Main::refineWorker()
{
    return refineThread ? refineThread->get_worker() : nullptr;
}

double Main::refinementFactor()
{
    return previewScale;
}

void *Main::screenTransform()
{
    return screenTransform_;
}

int32_t Main::colourModeId()
{
    prefs_class *p = printJob && printJob->get_prefs() ? printJob->get_prefs() : prefs();
    return p ? p->get_item_id(QFI_COLORMODE) : -1;
}

void Main::softproofConvert(int32_t width, int32_t height, unsigned char *pixels, bool jobPage)
{
    if (printJob && pixels && width > 0 && height > 0)
        printJob->softproof_convert(width, height, pixels, pixels, jobPage ? 1 : 0);
}

QWidget *Main::pixelRatioWidget()
{
    return &window;
}
