// Keyword tables of the driver's choice values: colour modes, dithering, preview, duplex,
// sides, paper classes, rendering intents and linearisation kinds.
#include "driverdata/qffile_class.h"

#include "support/support.h"

namespace {

// One row pairs a driver value with its keyword. The ids are stored explicitly and searched for,
// so a table may have gaps and its row order does not matter as long as no id occurs twice.
struct keyword_row {
    int32_t id;
    const char *keyword;
};

// The array size N is deduced from the table, so a new row needs no count changed anywhere. An id
// without a row gives the caller's fallback.
template <int N>
const char *lookup(const keyword_row (&table)[N], int32_t id, const char *fallback)
{
    for (const keyword_row &row : table)
        if (row.id == id)
            return row.keyword;
    return fallback;
}

const keyword_row colormodes[] = {{0, "Black"},     {1, "Gray"},      {2, "RGB"},
                                  {3, "RGB64"},     {4, "CMYKproof"}, {5, "GrayPhoto"},
                                  {6, "CMYKproof2"}};
const keyword_row ditherings[] = {
    {0, "ErrorDiffusion"}, {1, "OrderedFine"}, {2, "OrderedCoarse"}, {3, "ErrorDiffusionOld"}};
const keyword_row previews[] = {{0, "preview-off"}, {1, "preview-on"}, {2, "preview-pause"}};
const keyword_row duplex_adjusts[] = {
    {0, "auto"}, {1, "manual"}, {2, "manual-compatible"}, {3, "manual-reverse"}};
const keyword_row duplexes[] = {{0, "None"}, {1, "DuplexNoTumble"}, {2, "DuplexTumble"}};
const keyword_row sides[] = {
    {0, "one-sided"}, {1, "two-sided-long-edge"}, {2, "two-sided-short-edge"}};
// The ids jump from 4 to 7 and then to 95, which is why they cannot serve as array positions.
const keyword_row paperclasses[] = {{0, "plain"},   {1, "inkjet"},  {2, "glossy"},
                                    {3, "transparency"}, {4, "fineart"}, {7, "dtf"},
                                    {95, "cd"}};
const keyword_row intents[] = {
    {0, "none_0"},           {1, "perception_0"},
    {2, "perception-wide_1"}, {3, "perception-inksave_1"},
    {4, "saturation_1"},     {5, "colorimetric-absolute_1"},
    {6, "colorimetric-relative_1"}, {7, "colorimetric-relativebpc_1"}};
// Read in both directions, by linearization_name and linearization_kind. Kind 1 has no row because
// both functions treat it as the fallback.
const keyword_row linearizations[] = {{2, "LValues"}, {3, "Density"}, {4, "HValues"}};

} // namespace

// An unknown id gives an empty string here, not a null pointer, as in the other lookups that pass
// "".
const char *qffile_class::colormode_name(int32_t id) { return lookup(colormodes, id, ""); }
const char *qffile_class::dithering_name(int32_t id) { return lookup(ditherings, id, ""); }
const char *qffile_class::preview_name(int32_t id) { return lookup(previews, id, ""); }
const char *qffile_class::duplex_adjust_name(int32_t id)
{
    return lookup(duplex_adjusts, id, "");
}
const char *qffile_class::duplex_name(int32_t id) { return lookup(duplexes, id, ""); }
const char *qffile_class::sides_name(int32_t id) { return lookup(sides, id, ""); }
// An id without a row, such as 5, gives "default" instead of an empty string.
const char *qffile_class::paperclass_name(int32_t id)
{
    return lookup(paperclasses, id, "default");
}
const char *qffile_class::intent_name(int32_t id) { return lookup(intents, id, ""); }
// Kind 1 and any id outside 2 to 4 give "Gamma".
const char *qffile_class::linearization_name(int32_t id)
{
    return lookup(linearizations, id, "Gamma");
}

// Reverse of linearization_name, ignoring case: "hvalues" gives 4. Null, "Gamma" and unknown words
// all give 1, so a misspelt kind is read as gamma without an error.
int32_t qffile_class::linearization_kind(const char *text)
{
    if (!text)
        return 1;
    for (const keyword_row &row : linearizations)
        if (support::stricmp(text, row.keyword) == 0)
            return row.id;
    return 1;
}
