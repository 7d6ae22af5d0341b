// Preference items: the numbered printer settings of the preferences store, their kinds,
// ranges, new-configuration values, configuration-file keys and PPD options, and the fixed lists.
#ifndef QF_PREFS_PREF_ITEMS_H
#define QF_PREFS_PREF_ITEMS_H

#include <cstdint>

// Item ids. Ids without a name (37, 183, 205, 207, 208, 259, 260, 288, 289) have no item.
enum {
    QFI_CHANGED = 0,
    QFI_RESETINKCOUNTER = 1,
    QFI_FOREIGN = 2,
    QFI_ACCEPTING = 3,
    QFI_QUEUESTATE = 4,
    QFI_JOBCOUNT = 5,
    QFI_PURGEJOBS = 6,
    QFI_STATEMESSAGE = 7,
    QFI_USERFILES = 8,
    QFI_NAME = 9,
    QFI_SHORT = 10,
    QFI_SPOOLDIR = 11,
    QFI_SPOOLNAME = 12,
    QFI_PORTTYPE = 13,
    QFI_DEVICE = 14,
    QFI_DEVICEURI = 15,
    QFI_DEVICECLASS = 16,
    QFI_PORTSTRING = 17,
    QFI_PORTADDRESS = 18,
    QFI_REDIRECTQUEUE = 19,
    QFI_REDIRECTMONITOR = 20,
    QFI_DEVICENAME = 21,
    QFI_FILENAME = 22,
    QFI_REMOTEPRINTER = 23,
    QFI_REMOTESERVER = 24,
    QFI_REMOTEUSER = 25,
    QFI_REMOTEPASSWORD = 26,
    QFI_REMOTEWORKGROUP = 27,
    QFI_REMOTEIP = 28,
    QFI_REMOTESOCKET = 29,
    QFI_REMOTEURI = 30,
    QFI_QUEUEURI = 31,
    QFI_DRIVER = 32,
    QFI_DRIVERMAKER = 33,
    QFI_DRIVERMODEL = 34,
    QFI_DRIVERLABEL = 35,
    QFI_PRINTERNUMBER = 36,
    QFI_COLORMODE = 38,
    QFI_CARTRIDGE = 39,
    QFI_CARTRIDGECOLOR = 40,
    QFI_PAPER = 41,
    QFI_QUALITY = 42,
    QFI_PAGESIZE = 43,
    QFI_NEWSIZE = 44,
    QFI_NEWSIZEFLAGS = 45,
    QFI_BORDERLESS = 46,
    QFI_BORDERLESSEXPAND = 47,
    QFI_PAGETYPE = 48,
    QFI_PAGEWIDTH = 49,
    QFI_PAGEHEIGHT = 50,
    QFI_MARGINTOP = 51,
    QFI_MARGINBOTTOM = 52,
    QFI_MARGINLEFT = 53,
    QFI_MARGINRIGHT = 54,
    QFI_XDPI = 55,
    QFI_YDPI = 56,
    QFI_RASTERXDPI = 57,
    QFI_RASTERYDPI = 58,
    QFI_RASTERWIDTH = 59,
    QFI_RASTERHEIGHT = 60,
    QFI_FEED = 61,
    QFI_FEEDROLL = 62,
    QFI_TRAY = 63,
    QFI_DUPLEX = 64,
    QFI_DUPLEXADVANCED = 65,
    QFI_COPIES = 66,
    QFI_COLLATE = 67,
    QFI_MIRROR = 68,
    QFI_FLIP = 69,
    QFI_ROTATE = 70,
    QFI_AUTOROTATE = 71,
    QFI_ROLLWIDTH = 72,
    QFI_DITHERING = 73,
    QFI_TRUEMATCH = 74,
    QFI_USERCOLOR = 75,
    QFI_BRIGHTNESS = 76,
    QFI_CONTRAST = 77,
    QFI_INKVOLUME = 78,
    QFI_SHADOWS = 79,
    QFI_SCREENGAMMA = 80,
    QFI_GAMUT = 81,
    QFI_ADJUSTY = 82,
    QFI_ADJUSTM = 83,
    QFI_ADJUSTC = 84,
    QFI_ADJUSTK = 85,
    QFI_INKLIMIT = 86,
    QFI_INKLIMITY = 87,
    QFI_INKLIMITM = 88,
    QFI_INKLIMITC = 89,
    QFI_INKLIMITK = 90,
    QFI_BRIGHTC = 91,
    QFI_BRIGHTM = 92,
    QFI_UCR = 93,
    QFI_TAC = 94,
    QFI_COLORSPACE = 95,
    QFI_CMYKSPACE = 96,
    QFI_COLORSPACEINFO = 97,
    QFI_CMYKSPACEINFO = 98,
    QFI_INTENT = 99,
    QFI_GREYTONEA = 100,
    QFI_GREYTONEB = 101,
    QFI_REFLIGHT = 102,
    QFI_USECUPS = 103,
    QFI_LANDSCAPE = 104,
    QFI_NUMBERUP = 105,
    QFI_TEXTCPI = 106,
    QFI_TEXTLPI = 107,
    QFI_PRETTYPRINT = 108,
    QFI_IMAGEX = 109,
    QFI_IMAGEY = 110,
    QFI_IMAGESCALING = 111,
    QFI_USEIMAGESCALING = 112,
    QFI_IMAGEDPI = 113,
    QFI_USEIMAGEDPI = 114,
    QFI_GSXSCALE = 115,
    QFI_GSYSCALE = 116,
    QFI_GSXOFFSET = 117,
    QFI_GSYOFFSET = 118,
    QFI_GSSCREENLPI = 119,
    QFI_GSBUFFER = 120,
    QFI_A2PSDEFAULTS = 121,
    QFI_A2PSLANDSCAPE = 122,
    QFI_A2PSCOLUMNS = 123,
    QFI_A2PSBORDERS = 124,
    QFI_A2PSHEADERS = 125,
    QFI_PICNOMARGINS = 126,
    QFI_PICLEFT = 127,
    QFI_PICTOP = 128,
    QFI_PICWIDTH = 129,
    QFI_PICHEIGHT = 130,
    QFI_PICCENTERX = 131,
    QFI_PICCENTERY = 132,
    QFI_PICASPECT = 133,
    QFI_GSDRIVER = 134,
    QFI_GSWIDTH = 135,
    QFI_GSHEIGHT = 136,
    QFI_PRINTWIDTH = 137,
    QFI_PRINTHEIGHT = 138,
    QFI_PRINTLEFT = 139,
    QFI_PRINTTOP = 140,
    QFI_CONTROLS = 141,
    QFI_PAPERFILE = 142,
    QFI_PAPERSTATE = 143,
    QFI_PAPERCARTRIDGE = 144,
    QFI_PAPERQUALITY = 145,
    QFI_PAPERDRIVER = 146,
    QFI_PAPERORDERNUMBER = 147,
    QFI_PAPERUSERNAME = 148,
    QFI_PAPEREMAIL = 149,
    QFI_PAPERINKMAKER = 150,
    QFI_PAPERINKNAME = 151,
    QFI_PAPERMAKER = 152,
    QFI_PAPERNAME = 153,
    QFI_PAPERMAXINK = 154,
    QFI_PAPER3C = 155,
    QFI_PAPERCLASSTEXT = 156,
    QFI_PAPERCREATIONDATE = 157,
    QFI_PAPERLINEARIZATIONDATE = 158,
    QFI_PAPERICCDESCRIPTION = 159,
    QFI_PAPERICCCOPYRIGHT = 160,
    QFI_PAPERDATAVERSION = 161,
    QFI_PROFILEPAPER = 162,
    QFI_ORDERNUMBER = 163,
    QFI_USERNAME = 164,
    QFI_EMAIL = 165,
    QFI_INKMAKER = 166,
    QFI_INKNAME = 167,
    QFI_PAPERMAKERNAME = 168,
    QFI_PAPERNAMETEXT = 169,
    QFI_PROFILEMAXINK = 170,
    QFI_PROFILE3C = 171,
    QFI_PAPERBASE = 172,
    QFI_PAPERPARAM = 173,
    QFI_PAPERSIZECLASS = 174,
    QFI_ROLLPRINTWIDTH = 175,
    QFI_PAGEOFFSETX = 176,
    QFI_PAGEOFFSETY = 177,
    QFI_PAGESCALEX = 178,
    QFI_PAGESCALEY = 179,
    QFI_PAGEBASESIZE = 180,
    QFI_PAGESIZE2 = 181,
    QFI_DUPLEXADJUST = 182,
    QFI_SETTINGS = 184,
    QFI_SETTING_A = 185,
    QFI_SETTING_B,
    QFI_SETTING_C,
    QFI_SETTING_D,
    QFI_SETTING_E,
    QFI_SETTING_F,
    QFI_SETTING_G,
    QFI_SETTING_H,
    QFI_SETTING_I,
    QFI_SETTING_J,
    QFI_SETTING_K,
    QFI_SETTING_L,
    QFI_SETTING_M,
    QFI_SETTING_N,
    QFI_SETTING_O,
    QFI_SETTING_P,
    QFI_SETTING_Q,
    QFI_SETTING_R,
    QFI_SETTING_S,
    QFI_SETTING_T = 204,
    QFI_PREVIEW = 206,
    QFI_PAGEKIND = 209,
    QFI_CUSTOMBORDERLESS = 210,
    QFI_BORDERLESSWIDTHS = 211,
    QFI_ROLLWIDTHS = 212,
    QFI_HASCDSIZE = 213,
    QFI_CDSIZE = 214,
    QFI_CDINNER = 215,
    QFI_CDOUTER = 216,
    QFI_WIDTHCORRECTION = 217,
    QFI_HEIGHTCORRECTION = 218,
    QFI_SCREENMODE = 219,
    QFI_SCREENENABLED = 220,
    QFI_SCREENHALFTONE = 221,
    QFI_SCREENMULTIBLACK = 222,
    QFI_SCREENINKSATURATION = 223,
    QFI_SCREENHALFTONEPRESET = 224,
    QFI_SCREENLPI = 225,
    QFI_SCREENLPIK = 226,
    QFI_SCREENLPIC = 227,
    QFI_SCREENLPIM = 228,
    QFI_SCREENLPIY = 229,
    QFI_SCREENANGLEK = 230,
    QFI_SCREENANGLEC = 231,
    QFI_SCREENANGLEM = 232,
    QFI_SCREENANGLEY = 233,
    QFI_SCREENSHAPE = 234,
    QFI_SCREENSEPARATION = 235,
    QFI_SCREENSEPARATION_0 = 236,
    QFI_SCREENSEPARATION_1,
    QFI_SCREENSEPARATION_2,
    QFI_SCREENSEPARATION_3 = 239,
    QFI_SCREENALLBLACK = 240,
    QFI_SCREENALLBLACK_0 = 241,
    QFI_SCREENALLBLACK_1,
    QFI_SCREENALLBLACK_2,
    QFI_SCREENALLBLACK_3,
    QFI_SCREENALLBLACK_4,
    QFI_SCREENALLBLACK_5,
    QFI_SCREENALLBLACK_6,
    QFI_SCREENALLBLACK_7,
    QFI_SCREENALLBLACK_8,
    QFI_SCREENALLBLACK_9,
    QFI_SCREENALLBLACK_10,
    QFI_SCREENALLBLACK_11,
    QFI_SCREENALLBLACK_12,
    QFI_SCREENALLBLACK_13,
    QFI_SCREENALLBLACK_14,
    QFI_SCREENALLBLACK_15 = 256,
    QFI_SCREENINKDROPSIZE = 257,
    QFI_SCREEN = 258,
    QFI_PAPERDEVMODE = 261,
    QFI_DTFWHITEINTENSITY = 262,
    QFI_DTFBLACKINTENSITY = 263,
    QFI_DTFCHOKE = 264,
    QFI_DTFTHRESHOLD = 265,
    QFI_DTFMASKMODE = 266,
    QFI_DTFWHITEONTOP = 267,
    QFI_DTFWHITECARTRIDGES = 268,
    QFI_DTFWHITE_0 = 269,
    QFI_DTFWHITE_1,
    QFI_DTFWHITE_2,
    QFI_DTFWHITE_3,
    QFI_DTFWHITE_4,
    QFI_DTFWHITE_5,
    QFI_DTFWHITE_6,
    QFI_DTFWHITE_7,
    QFI_DTFWHITE_8,
    QFI_DTFWHITE_9,
    QFI_DTFWHITE_10,
    QFI_DTFWHITE_11,
    QFI_DTFWHITE_12,
    QFI_DTFWHITE_13,
    QFI_DTFWHITE_14,
    QFI_DTFWHITE_15 = 284,
    QFI_DESCRIPTIONREDIRECTED = 285,
    QFI_AUXVALUE = 286,
    QFI_DRIVERGUIMODE = 287,
    QFI_MAXROLLWIDTH = 290,
    QFI_LAST = 290
};

// Kinds of item.
enum pref_kind : uint8_t {
    QK_NUMBER,   // a 32-bit signed value of the record
    QK_FLAG,     // 0 or 1
    QK_CHOICE,   // an index into a list
    QK_STRING,   // a text of fixed capacity
    QK_BIT,      // one bit of a bit-set item
    QK_DERIVED,  // computed from other values, not settable
    QK_DSTRING,  // a text computed from other values
    QK_LIST,     // only a size, ids and texts
    QK_RANGE     // only a range
};

// Where an item's range comes from.
enum pref_range : uint8_t {
    QR_NONE,      // unbounded: -1000000 .. 1000000
    QR_FIXED,     // min .. max of the row
    QR_FROM,      // min of the row .. 1000000
    QR_LIST,      // 0 .. the list size minus 1
    QR_SPECIAL    // computed by the store (page size, roll and margin ranges)
};

// What a new configuration gets.
enum pref_new : uint8_t {
    QN_NONE,      // unchanged
    QN_VALUE,     // the value of the row, into the item's stored field
    QN_TEXT,      // the text of the row
    QN_DESCR      // the description's default
};

// The range check applied when an item is set.
enum pref_check : uint8_t {
    QC_NONE,      // stored unchanged
    QC_COUNT,     // 0 <= value < list size, else the replacement
    QC_MIN,       // value >= min, else the replacement
    QC_UMAX,      // 0 <= value <= max, else the replacement
    QC_SPECIAL    // checked by the store's own rule for the item
};

// Bounds reported for an unbounded item.
#define QF_ITEM_UNBOUNDED 1000000

// One row of the item table.
struct pref_item {
    int16_t id;
    const char *name;        // QFI_ name
    pref_kind kind;
    pref_range range;
    int32_t min, max;
    pref_new new_kind;
    int32_t new_value;
    const char *new_text;
    int32_t field;           // offset of the value in printer_config, -1 none
    int32_t id_field;        // offset of the stored description id, -1 none
    int32_t text_size;       // capacity of a text field
    int16_t bit;             // bit number of a bit item, -1 none
    const char *key;         // configuration-file key, "" when not stored
    const char *ppd_keyword; // PPD keyword, "" none
    const char *ppd_label;   // English PPD label, "" none
    pref_check check;
    int32_t replacement;     // stored when the check fails
    const char *message;     // logged when the check fails
};

// The row of an item id, or nullptr for an id without an item.
const pref_item *pref_item_row(int id);
// The whole table and its number of rows (in id order).
const pref_item *pref_item_table(int *count);

// One entry of a fixed choice list.
struct pref_choice {
    const char *key;         // internal name (also the locale key unless locale_key is set)
    const char *locale_key;  // locale key, nullptr when it equals the key or is not localised
    const char *text;        // English text
    int32_t id;              // stored id
};

// A fixed choice list with its locale section (nullptr when not localised).
struct pref_choice_list {
    const char *section;
    const pref_choice *entries;
    int32_t count;
};

// The fixed lists of the items.
extern const pref_choice_list qf_porttype_list;       // item 13, 7 entries
extern const pref_choice_list qf_colormode_list;      // item 38, 6 entries
extern const pref_choice_list qf_dithering_list;      // item 73, 3 entries offered
extern const pref_choice_list qf_preview_list;        // item 206
extern const pref_choice_list qf_intent_list;         // item 99, 8 entries
extern const pref_choice_list qf_duplexadjust_list;   // item 182
extern const pref_choice_list qf_guimode_list;        // item 287
extern const pref_choice_list qf_screenmode_list;     // item 219
extern const pref_choice_list qf_halftone_list;       // item 221
extern const pref_choice_list qf_screenshape_list;    // item 234
extern const pref_choice_list qf_inkdrop_list;        // item 257
extern const pref_choice_list qf_maskmode_list;       // item 266
extern const pref_choice_list qf_imagex_list;         // item 109
extern const pref_choice_list qf_imagey_list;         // item 110
extern const pref_choice_list qf_onoff_list;          // flags and bits

// The fixed list of a choice item, or nullptr when its list comes from elsewhere.
const pref_choice_list *pref_fixed_list(int id);

// Label of port field item (17, 24 to 30) for port type n; nullptr for other items or n
// outside 0..6.
const char *pref_port_label(int id, int n);

// Index of a port keyword ("device" ... "uri", ignoring case), 0 when none matches.
int pref_porttype_index(const char *keyword);

#endif
