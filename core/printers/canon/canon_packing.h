// Canon level packing: multi-level pixels packed three or five to a byte through the byte
// codes of the printers' packed raster formats.
#ifndef QF_PRINTERS_CANON_CANON_PACKING_H
#define QF_PRINTERS_CANON_CANON_PACKING_H

#include <cstdint>

namespace canon_packing {

// Bytes of the three-per-byte table (indices 0 to 0x777) and of the five-per-byte table.
const int three_table_size = 0x778;
const int five_table_size = 1024;

// Fills the three-per-byte table: six_levels for the six-level code, else the five-level one.
void fill_three_table(uint8_t *table, bool six_levels);
// Fills the five-per-byte table of 2-bit pixels of three levels.
void fill_five_table(uint8_t *table);

// Packs a line of 4-bit pixels three to a byte, reading from its second 4-bit value on;
// returns the bytes written (out holds (2 * length + 1) / 3 bytes).
int pack_three(const uint8_t *table, const uint8_t *in, int length, uint8_t *out);
// Packs a line of 2-bit pixels five to a byte; returns the bytes written (out holds
// (8 * length + 9) / 10 bytes).
int pack_five(const uint8_t *table, const uint8_t *in, int length, uint8_t *out);

} // namespace canon_packing

#endif
