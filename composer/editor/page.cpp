// A paper of the composed document.
#include "editor/page.h"

#include "editor/document.h"

int32_t page::borderless_expand() const
{
    return doc ? doc->borderless_expand() : 0;
}
