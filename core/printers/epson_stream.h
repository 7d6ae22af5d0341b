// Byte helpers of the Epson command stream: little- and big-endian fields and remote-mode
// commands (two letters, a 16-bit little-endian parameter length, the parameters).
#ifndef QF_PRINTERS_EPSON_STREAM_H
#define QF_PRINTERS_EPSON_STREAM_H

#include <cstdint>
#include <initializer_list>

#include "pipeline/printer_class.h"

inline void epson_le16(printer_class *p, uint32_t v)
{
    p->put_byte((uint8_t)(v & 0xFF));
    p->put_byte((uint8_t)((v >> 8) & 0xFF));
}

inline void epson_le32(printer_class *p, uint32_t v)
{
    epson_le16(p, v & 0xFFFF);
    epson_le16(p, v >> 16);
}

inline void epson_be16(printer_class *p, uint32_t v)
{
    p->put_byte((uint8_t)((v >> 8) & 0xFF));
    p->put_byte((uint8_t)(v & 0xFF));
}

inline void epson_be32(printer_class *p, uint32_t v)
{
    epson_be16(p, v >> 16);
    epson_be16(p, v & 0xFFFF);
}

// A remote-mode command with byte parameters (their count is the length).
template <class... bytes>
inline void epson_remote(printer_class *p, const char *name, int length, bytes... values)
{
    p->buffer_text(name);
    epson_le16(p, (uint32_t)length);
    for (int v : {static_cast<int>(values)...})
        p->put_byte((uint8_t)v);
}

// A remote-mode command of four parameter bytes and a 32-bit little-endian value.
inline void epson_remote_u32(printer_class *p, const char *name, int a, int b, int c, int d,
                             int32_t value)
{
    epson_remote(p, name, 8, a, b, c, d);
    // the length above counts the value too; only its four bytes follow here
    epson_le32(p, (uint32_t)value);
}

#endif
