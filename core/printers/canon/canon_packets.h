// ESC ( z packets of the Canon soft-weaving heads: identifier, class, letter and payload,
// written to pass 0 of the port.
#ifndef QF_PRINTERS_CANON_CANON_PACKETS_H
#define QF_PRINTERS_CANON_CANON_PACKETS_H

#include <cstdint>
#include <initializer_list>

#include "pipeline/printer_class.h"

// Writes packets and raster bytes of a pass to pass 0 of the port; rc keeps the first failure.
struct zwriter {
    printer_class *printer;
    int id;
    bool extra_zero;
    int rc = QF_OK;
    void raw(const void *d, uint32_t n)
    {
        if (rc == QF_OK)
            rc = printer->write_pass(0, d, n);
    }
    void packet(uint8_t letter, uint8_t cls, const uint8_t *payload, int n)
    {
        int len = 2 + (extra_zero ? 1 : 0) + 2 + n;
        uint8_t head[8] = {0x1B, '(', 'z', (uint8_t)(len & 0xFF), (uint8_t)(len >> 8),
                           (uint8_t)(id & 0xFF), (uint8_t)((id >> 8) & 0xFF), 0};
        raw(head, extra_zero ? 8 : 7);
        uint8_t lc[2] = {cls, letter};
        raw(lc, 2);
        if (n > 0)
            raw(payload, (uint32_t)n);
    }
    void packet(uint8_t letter, uint8_t cls, std::initializer_list<int> bytes)
    {
        uint8_t b[32];
        int n = 0;
        for (int v : bytes)
            if (n < (int)sizeof b)
                b[n++] = (uint8_t)v;
        packet(letter, cls, b, n);
    }
};

#endif
