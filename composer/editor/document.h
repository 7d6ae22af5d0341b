// The composer's source set: its page sources, the composed pages and source images, the
// soft-proof and print bookkeeping, and the job's paper, shared by the window and the readers.
#ifndef QF_EDITOR_DOCUMENT_H
#define QF_EDITOR_DOCUMENT_H

#include "editor/paperDimensions.h"

#include <QList>
#include <QString>
#include <cstdint>

class Main;
class imageSource;
struct page;
struct image;

struct document {
    Main *owner = nullptr;
    imageSource *sources[3] = {nullptr, nullptr, nullptr};   // job, image files, PDF documents
    QList<page *> pages;
    QList<image *> images;      // indexed by each image's index
    int32_t currentPage = 0;
    int32_t lastJobPage = 0;
    int32_t softproofRequestId = 2;
    int32_t softproofDoneId = 0;
    int32_t greyMode = 0;
    int32_t softproofOn = 0;
    int32_t screenPrinting = 0;
    bool activeTileList = false;
    paperDimensions paper;      // 1/1000 inch
    int32_t offsetX = 50, offsetY = 50, thumbWidth = 135;
    int32_t jobValue = 0;
    bool havePrintJob = false;
    int32_t cmykSpaceId = -1;
    int64_t printJobId = -1;
    QString monitorText;
    int32_t borderlessExpand = 0;   // percent
};

#endif
