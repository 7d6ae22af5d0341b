// ppdfile_class: the print-command option text of a configuration ("-o name=value" options
// with the PPD keywords, "-r name" for options removed from the queue's saved options).
#include <cstring>

#include "ppd/ppdfile_class.h"
#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "support/support.h"

namespace {

// How a part of the text gets its value.
enum part_kind {
    P_PAGESIZE,     // page size keyword of the item's id
    P_RESOLUTION,   // keyword of the default resolution entry
    P_ID_KEYWORD,   // keyword table entry of the item's id
    P_MEDIA,        // media keyword of the item's id (more than one paper)
    P_INK,          // ink keyword of the item's id (more than one cartridge)
    P_FEED,         // keyword of the internal name of the item's choice (more than one feed)
    P_TRAY,         // the same for trays
    P_VALUE,        // the item's value
    P_ID,           // the item's description id
    P_R5,           // the item's value to the nearest multiple of 5
    P_R10,          // the item's value to the nearest multiple of 10
    P_INTENT,       // intent keyword of the item's value
    P_REFLIGHT,     // ((value + 250) / 500) * 5
    P_SETTINGS,     // one option per printer setting
    P_PRETTY,       // "-o prettyprint='true'" or "-r prettyprint"
    P_LPI,          // (value / 2000) * 2
    P_ANGLE,        // (value / 5000) * 5
    P_LPI_REST,     // (value / 100) modulo 20
    P_ANGLE_REST,   // (value / 100) modulo 50
    P_FIFTH,        // value / 5
    P_AUTOROTATE,   // the roll width when autorotation is on, else 0
    P_SEPARATION,   // the number of the first separation bit that is set, else 0
    P_CARTRIDGES    // one option per cartridge of a cartridge list item
};

// Turns a description id into a PPD keyword. Rows of kind P_ID_KEYWORD must supply one, as it is
// called without a test.
typedef const char *(*keyword_fn)(int32_t id);

// One row of the table that drives build_option_text. The format must fit the arguments its kind
// passes: one string or one integer for most kinds, a character and an integer for P_SETTINGS, two
// integers for P_CARTRIDGES.
struct option_part {
    const char *format;
    part_kind kind;
    int16_t item;
    keyword_fn keyword;  // P_ID_KEYWORD
    int16_t first;       // P_CARTRIDGES: the item of the first cartridge
};

// The row order is the order of the options in the text, and it decides which ones still find room
// when the buffer runs full. The screen LPI and angle items appear twice, once for the coarse part
// and once for the rest.
const option_part parts[] = {
    {" -o PageSize='%s'", P_PAGESIZE, QFI_PAGESIZE, nullptr, 0},
    {" -o Resolution='%s'", P_RESOLUTION, 0, nullptr, 0},
    {" -o ColorModel='%s'", P_ID_KEYWORD, QFI_COLORMODE, qffile_class::colormode_name, 0},
    {" -o morvDithering='%s'", P_ID_KEYWORD, QFI_DITHERING, qffile_class::dithering_name, 0},
    {" -o MediaType='%s'", P_MEDIA, QFI_PAPER, nullptr, 0},
    {" -o InkType='%s'", P_INK, QFI_CARTRIDGE, nullptr, 0},
    {" -o InputSlot='%s'", P_FEED, QFI_FEED, nullptr, 0},
    {" -o OutputBin='%s'", P_TRAY, QFI_TRAY, nullptr, 0},
    {" -o morvUserColor=%d", P_VALUE, QFI_USERCOLOR, nullptr, 0},
    {" -o morvMirror=%d", P_VALUE, QFI_MIRROR, nullptr, 0},
    {" -o morvDuplexAdjust=%d", P_VALUE, QFI_DUPLEXADJUST, nullptr, 0},
    {" -o morvBrightness=%d", P_R5, QFI_BRIGHTNESS, nullptr, 0},
    {" -o morvContrast=%d", P_R5, QFI_CONTRAST, nullptr, 0},
    {" -o morvGamut=%d", P_R10, QFI_GAMUT, nullptr, 0},
    {" -o morvIntensity=%d", P_R5, QFI_INKVOLUME, nullptr, 0},
    {" -o morvShadows=%d", P_R10, QFI_SHADOWS, nullptr, 0},
    {" -o morvAdjustY=%d", P_R5, QFI_ADJUSTY, nullptr, 0},
    {" -o morvAdjustC=%d", P_R5, QFI_ADJUSTC, nullptr, 0},
    {" -o morvAdjustM=%d", P_R5, QFI_ADJUSTM, nullptr, 0},
    {" -o morvAdjustK=%d", P_R5, QFI_ADJUSTK, nullptr, 0},
    {" -o morvColorspace='%d'", P_ID, QFI_COLORSPACE, nullptr, 0},
    {" -o morvCMYKspace='%d'", P_ID, QFI_CMYKSPACE, nullptr, 0},
    {" -o morvIntent='%s'", P_INTENT, QFI_INTENT, nullptr, 0},
    {" -o morvInklimitY=%d", P_R10, QFI_INKLIMITY, nullptr, 0},
    {" -o morvInklimitC=%d", P_R10, QFI_INKLIMITC, nullptr, 0},
    {" -o morvInklimitM=%d", P_R10, QFI_INKLIMITM, nullptr, 0},
    {" -o morvInklimitK=%d", P_R10, QFI_INKLIMITK, nullptr, 0},
    {" -o morvRefLight=%d", P_REFLIGHT, QFI_REFLIGHT, nullptr, 0},
    {" -o morvGreyToneA=%d", P_R5, QFI_GREYTONEA, nullptr, 0},
    {" -o morvGreyToneB=%d", P_R5, QFI_GREYTONEB, nullptr, 0},
    {" -o morvUCR=%d", P_R10, QFI_UCR, nullptr, 0},
    {" -o morvTAC=%d", P_R10, QFI_TAC, nullptr, 0},
    {" -o morvBrightC=%d", P_R10, QFI_BRIGHTC, nullptr, 0},
    {" -o morvBrightM=%d", P_R10, QFI_BRIGHTM, nullptr, 0},
    {" -o morvPreview='%d'", P_ID, QFI_PREVIEW, nullptr, 0},
    {" -o morvBorderlessExpand='%d'", P_VALUE, QFI_BORDERLESSEXPAND, nullptr, 0},
    {" -o morvDuplexadvanced='%s'", P_ID_KEYWORD, QFI_DUPLEXADVANCED,
     qffile_class::duplex_adjust_name, 0},
    {" -o morvSetting%c=%d", P_SETTINGS, QFI_SETTINGS, nullptr, 0},
    {" -o copies=%d", P_VALUE, QFI_COPIES, nullptr, 0},
    {" -o collate=%d", P_VALUE, QFI_COLLATE, nullptr, 0},
    {" -o sides='%s'", P_ID_KEYWORD, QFI_DUPLEX, qffile_class::sides_name, 0},
    {" -o number-up=%d", P_VALUE, QFI_NUMBERUP, nullptr, 0},
    {" -o columns=%d", P_VALUE, QFI_A2PSCOLUMNS, nullptr, 0},
    {"", P_PRETTY, QFI_PRETTYPRINT, nullptr, 0},
    {" -o cpi=%d", P_VALUE, QFI_TEXTCPI, nullptr, 0},
    {" -o lpi=%d", P_VALUE, QFI_TEXTLPI, nullptr, 0},
    {" -o morvScreenmode=%d", P_VALUE, QFI_SCREENMODE, nullptr, 0},
    {" -o morvScreenInksaturation=%d", P_VALUE, QFI_SCREENINKSATURATION, nullptr, 0},
    {" -o morvScreenLPI=%d", P_LPI, QFI_SCREENLPIK, nullptr, 0},
    {" -o morvScreenLPICyan=%d", P_LPI, QFI_SCREENLPIC, nullptr, 0},
    {" -o morvScreenLPIMagenta=%d", P_LPI, QFI_SCREENLPIM, nullptr, 0},
    {" -o morvScreenLPIYellow=%d", P_LPI, QFI_SCREENLPIY, nullptr, 0},
    {" -o morvScreenAngle=%d", P_ANGLE, QFI_SCREENANGLEK, nullptr, 0},
    {" -o morvScreenAngleCyan=%d", P_ANGLE, QFI_SCREENANGLEC, nullptr, 0},
    {" -o morvScreenAngleMagenta=%d", P_ANGLE, QFI_SCREENANGLEM, nullptr, 0},
    {" -o morvScreenAngleYellow=%d", P_ANGLE, QFI_SCREENANGLEY, nullptr, 0},
    {" -o morvScreenLPI2=%d", P_LPI_REST, QFI_SCREENLPIK, nullptr, 0},
    {" -o morvScreenLPICyan2=%d", P_LPI_REST, QFI_SCREENLPIC, nullptr, 0},
    {" -o morvScreenLPIMagenta2=%d", P_LPI_REST, QFI_SCREENLPIM, nullptr, 0},
    {" -o morvScreenLPIYellow2=%d", P_LPI_REST, QFI_SCREENLPIY, nullptr, 0},
    {" -o morvScreenAngle2=%d", P_ANGLE_REST, QFI_SCREENANGLEK, nullptr, 0},
    {" -o morvScreenAngleCyan2=%d", P_ANGLE_REST, QFI_SCREENANGLEC, nullptr, 0},
    {" -o morvScreenAngleMagenta2=%d", P_ANGLE_REST, QFI_SCREENANGLEM, nullptr, 0},
    {" -o morvScreenAngleYellow2=%d", P_ANGLE_REST, QFI_SCREENANGLEY, nullptr, 0},
    {" -o morvScreenPrintWidthCorrection=%d", P_FIFTH, QFI_WIDTHCORRECTION, nullptr, 0},
    {" -o morvScreenPrintLengthCorrection=%d", P_FIFTH, QFI_HEIGHTCORRECTION, nullptr, 0},
    {" -o morvAutorotateOnRoll=%d", P_AUTOROTATE, QFI_AUTOROTATE, nullptr, 0},
    {" -o morvRollwidth=%d", P_VALUE, QFI_ROLLWIDTH, nullptr, 0},
    {" -o morvScreenShape=%d", P_VALUE, QFI_SCREENSHAPE, nullptr, 0},
    // The option reader and the PPD file spell the drop size "ScreenInkdropSize".
    {" -o morvScreenInkdropSize=%d", P_ID, QFI_SCREENINKDROPSIZE, nullptr, 0},
    {" -o morvScreenHalftonePreset=%d", P_VALUE, QFI_SCREENHALFTONEPRESET, nullptr, 0},
    {" -o morvScreenSeparation=%d", P_SEPARATION, QFI_SCREENSEPARATION_0, nullptr, 0},
    {" -o morvScreenCartridge%d=%d", P_CARTRIDGES, QFI_SCREENALLBLACK, nullptr,
     QFI_SCREENALLBLACK_0},
    {" -o morvDTFWhiteCartridge%d=%d", P_CARTRIDGES, QFI_DTFWHITECARTRIDGES, nullptr,
     QFI_DTFWHITE_0},
    {" -o morvDTFWhiteIntensity=%d", P_VALUE, QFI_DTFWHITEINTENSITY, nullptr, 0},
    {" -o morvDTFBlackIntensity=%d", P_VALUE, QFI_DTFBLACKINTENSITY, nullptr, 0},
    {" -o morvDTFChoke=%d", P_VALUE, QFI_DTFCHOKE, nullptr, 0},
    {" -o morvDTFThreshold=%d", P_VALUE, QFI_DTFTHRESHOLD, nullptr, 0},
    {" -o morvDTFMaskMode=%d", P_VALUE, QFI_DTFMASKMODE, nullptr, 0},
    {" -o morvDTFWhiteOnTop=%d", P_VALUE, QFI_DTFWHITEONTOP, nullptr, 0},
};

// Always the end of the text: the standard options the driver's own replace.
const char *const trailing = " -r media -r Duplex -r orientation-requested";

// Items of the per-cartridge lists.
const int cartridge_items = 16;

// Adding 100 keeps the dividend from going negative for values down to -102, so the truncating
// division rounds the same way on both sides of zero. 12 gives 114 / 5 = 22, then 110 - 100 = 10;
// 13 gives 15 and -13 gives -15.
int32_t round5(int32_t v)
{
    return ((v + 102) / 5) * 5 - 100;
}

// Works like round5 with an added 5 for the half step, for values from -105 up. 14 gives 119 / 10
// = 11, then 110 - 100 = 10, while 15 gives 20. Halves go upward, so -15 becomes -10.
int32_t round10(int32_t v)
{
    return ((v + 105) / 10) * 10 - 100;
}

// Builds the text from whole options: one that does not fit before the trailing options is
// left out whole and logged.
class option_text_builder {
public:
    // Writes into the caller's buffer, which must outlive the builder and hold at least one byte.
    // The length of the trailing options is set aside from the start, so the options before them
    // cannot use up their room.
    option_text_builder(char *text, size_t size) : text_(text), size_(size), length_(0)
    {
        text_[0] = 0;
        reserve_ = std::strlen(trailing);
    }
    void add(const char *part)
    {
        size_t n = std::strlen(part);
        // The comparison is >= because the terminator needs a byte as well. The trailing text has
        // 44 characters, so with a size of 100 and 40 already used, a part of 15 fits (99) and one
        // of 16 does not. A shorter part can still be added after a longer one was left out.
        if (length_ + n + reserve_ >= size_) {
            g_os->printlog("ppdfile::get_ppd_options: option left out, text full");
            g_os->printlog_text(part);
            return;
        }
        // Copying n + 1 bytes takes the terminator along, so the buffer holds a complete string
        // after each added part.
        std::memcpy(text_ + length_, part, n + 1);
        length_ += n;
    }
    // Must be the last call: it gives up the reserve, and add then finds the room that earlier
    // parts had to leave free.
    void finish()
    {
        reserve_ = 0;
        add(trailing);
    }

private:
    char *text_;
    size_t size_;
    size_t length_;
    size_t reserve_;
};

} // namespace

// Walks the table once and turns each row into zero, one or several options. It needs prefs_ to be
// set, as it is used without a test, and the resolution table filled by count_ppd_resolutions for
// the P_RESOLUTION row.
void ppdfile_class::build_option_text()
{
    option_text_builder out(option_text_, sizeof(option_text_));
    const printer_description &d = *desc_;
    prefs_class *p = prefs_;
    char part[QF_PPD_TEXT + 64];
    for (const option_part &row : parts) {
        int32_t value = p->get_item_value(row.item);
        // An empty part means no option. The cases that find nothing to write leave it so, and the
        // test after the switch skips them.
        part[0] = 0;
        switch (row.kind) {
        case P_PAGESIZE:
            // The keyword sits in the shared buffer, but it is formatted into part at once, so no
            // copy is needed here or in the media and ink cases.
            std::snprintf(part, sizeof(part), row.format,
                          pagesize_keyword_by_id(p->get_item_id(row.item)));
            break;
        case P_RESOLUTION:
            // default_resolution_ is 0 even when the table is empty, so the count has to be tested
            // before the entry is used.
            if (resolution_count_ > 0)
                std::snprintf(part, sizeof(part), row.format,
                              resolutions_[default_resolution_].keyword);
            break;
        case P_ID_KEYWORD:
            std::snprintf(part, sizeof(part), row.format, row.keyword(p->get_item_id(row.item)));
            break;
        case P_MEDIA:
            // A description with a single paper offers no choice, and the option is dropped. Ink,
            // feed and tray follow the same rule with their own counts.
            if (d.paper_count > 1)
                std::snprintf(part, sizeof(part), row.format, media_keyword(p->get_item_id(row.item)));
            break;
        case P_INK:
            if (d.cartridge_count > 1)
                std::snprintf(part, sizeof(part), row.format, ink_keyword(p->get_item_id(row.item)));
            break;
        case P_FEED:
        case P_TRAY:
            // Both kinds share the code; the row's kind picks the count that is tested.
            if ((row.kind == P_FEED ? d.feed_count : d.tray_count) > 1)
                std::snprintf(part, sizeof(part), row.format,
                              ppd_text(p->get_item_name(row.item, 0), 0, nullptr, nullptr));
            break;
        case P_VALUE:
            std::snprintf(part, sizeof(part), row.format, value);
            break;
        case P_ID:
            std::snprintf(part, sizeof(part), row.format, p->get_item_id(row.item));
            break;
        case P_R5:
            std::snprintf(part, sizeof(part), row.format, round5(value));
            break;
        case P_R10:
            std::snprintf(part, sizeof(part), row.format, round10(value));
            break;
        case P_INTENT:
            // Unlike P_ID_KEYWORD, the lookup uses the item's value and not its description id.
            std::snprintf(part, sizeof(part), row.format, qffile_class::intent_name(value));
            break;
        case P_REFLIGHT:
            // Rounds to the nearest 500 and yields 5 for each of them: 5249 gives 5499 / 500 = 10
            // and so 50, while 5250 gives 11 and so 55.
            std::snprintf(part, sizeof(part), row.format, ((value + 250) / 500) * 5);
            break;
        case P_SETTINGS: {
            // The letter comes from the entry's id, the value from the item at the entry's
            // position. An entry 0 with id 2 is written as morvSettingC with the id of the item
            // QFI_SETTING_A. This relies on the setting items having consecutive numbers.
            int count = p->get_item_count(row.item);
            for (int i = 0; i < count && i < QF_DESC_MAX_SETTINGS; i++) {
                int32_t letter = p->get_itemval_id(row.item, i);
                // An id outside the range would give a character past the setting letters, so the
                // entry is skipped.
                if (letter < 0 || letter >= QF_DESC_MAX_SETTINGS)
                    continue;
                std::snprintf(part, sizeof(part), row.format, 'A' + letter,
                              p->get_item_id(QFI_SETTING_A + i));
                out.add(part);
            }
            // The options were added inside the loop; without clearing, the last one would be
            // added again after the switch.
            part[0] = 0;
            break;
        }
        case P_PRETTY:
            // The row's format is empty because the two states need different options: switched
            // off, prettyprint must be removed from the saved options and not merely left
            // unmentioned.
            std::snprintf(part, sizeof(part), "%s",
                          value ? " -o prettyprint='true'" : " -r prettyprint");
            break;
        case P_LPI:
            // Whole thousands in steps of 2. A value of 63500 gives 31 * 2 = 62 here, and the
            // P_LPI_REST row carries the remaining 1500.
            std::snprintf(part, sizeof(part), row.format, (value / 2000) * 2);
            break;
        case P_ANGLE:
            // The same split in steps of 5: 47500 gives 9 * 5 = 45, which leaves 2500 for
            // P_ANGLE_REST.
            std::snprintf(part, sizeof(part), row.format, (value / 5000) * 5);
            break;
        case P_LPI_REST:
            // The rest counts in hundreds: 63500 gives 635 % 20 = 15, and 62 * 1000 + 15 * 100 is
            // the full value again. The divisor 20 must match the step of 2000 in P_LPI. Anything
            // below 100 is lost.
            std::snprintf(part, sizeof(part), row.format, (value / 100) % 20);
            break;
        case P_ANGLE_REST:
            // For 47500 this is 475 % 50 = 25, so 45 * 1000 + 25 * 100 restores the value. The 50
            // belongs to the 5000 in P_ANGLE.
            std::snprintf(part, sizeof(part), row.format, (value / 100) % 50);
            break;
        case P_FIFTH:
            // Integer division drops the remainder toward zero: 12 gives 2 and -12 gives -2.
            std::snprintf(part, sizeof(part), row.format, value / 5);
            break;
        case P_AUTOROTATE:
            // The option carries a width instead of a switch, so the roll width item is read here
            // in addition to the row's own item.
            std::snprintf(part, sizeof(part), row.format,
                          value ? p->get_item_value(QFI_ROLLWIDTH) : 0);
            break;
        case P_SEPARATION: {
            int32_t separation = 0;
            // The four separation items follow each other from the row's item. The loop stops at
            // the first one set, so with the second and fourth set the result is 2.
            for (int bit = 0; bit < 4 && !separation; bit++)
                if (p->get_item_value(row.item + bit))
                    separation = bit + 1;
            std::snprintf(part, sizeof(part), row.format, separation);
            break;
        }
        case P_CARTRIDGES: {
            int count = p->get_item_count(row.item);
            // Cartridges are numbered from 0, and their items must follow row.first without gaps.
            // The second bound keeps a larger count from reading items beyond the list.
            for (int j = 0; j < count && j < cartridge_items; j++) {
                std::snprintf(part, sizeof(part), row.format, j, p->get_item_value(row.first + j));
                out.add(part);
            }
            part[0] = 0;
            break;
        }
        }
        if (part[0])
            out.add(part);
    }
    out.finish();
}
