// A paper of the composed document with the elements placed on it; lengths in 1/100 inch.
#ifndef QF_EDITOR_PAGE_H
#define QF_EDITOR_PAGE_H

#include <QList>
#include <cstdint>

struct page_element;
struct document;

struct page {
    double width = 0, height = 0;
    double top = 0, left = 0, right = 0, bottom = 0;   // non-printable margins
    int32_t offsetX = 0, offsetY = 0;   // scene position of the top-left corner
    bool borderless = false;
    int32_t reserved = 0;               // carried with the page
    int32_t thumbWidth = 0, thumbHeight = 0;
    int32_t pageNumber = 0;
    QList<page_element *> elements;     // in placing order; owned by the window
    int32_t serial = 0;
    int32_t jobValue = 0;
    document *doc = nullptr;

    // Borderless expansion of the page's source set in percent (0 without one).
    int32_t borderless_expand() const;
    // Multiplies the position and size (whole and visible) of element index by factor;
    // crop, turn and stacking stay. Nothing for an index out of range.
    void scale_element(int index, double factor);
};

#endif
