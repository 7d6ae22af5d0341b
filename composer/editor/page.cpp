// A paper of the composed document.
#include "editor/page.h"

#include "editor/document.h"
#include "editor/page_element.h"

// Passes on the document's borderless percentage, with 0 for a paper without a document, and
// rescales single elements placed on the paper.
int32_t page::borderless_expand() const
{
    return doc ? doc->borderless_expand() : 0;
}

void page::scale_element(int index, double factor)
{
    if (index < 0 || index >= elements.size() || !elements[index])
        return;
    page_element &e = *elements[index];
    // Position grows along with size: factor 2 takes x 50 and width 200 to 100 and 400.
    for (double *v : {&e.fullX, &e.fullY, &e.x, &e.y, &e.width, &e.height, &e.fullWidth, &e.fullHeight})
        *v *= factor;
}
