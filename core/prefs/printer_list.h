// Rows of the store's printer list (printers.lst) and of its device list (the devices the
// spool system reports), with their capacities.
#ifndef QF_PREFS_PRINTER_LIST_H
#define QF_PREFS_PRINTER_LIST_H

#include <cstdint>

// Capacity of the printer list at start; it doubles whenever it is full.
#define QF_PRINTERS_START 100
// Capacity of a printer row's texts.
#define QF_PRINTER_TEXT 60
// Rows of the device list.
#define QF_MAX_DEVICES 256
// Name of the printer lists and of their header section.
#define QF_PRINTER_LIST_FILE "printers.lst"
#define QF_PRINTER_LIST_HEADER "Quillforge_Printer_List"

// One printer of printers.lst.
struct prefs_printer {
    char name[QF_PRINTER_TEXT];    // section name
    char maker[QF_PRINTER_TEXT];   // the name up to its first "_"
    char model[QF_PRINTER_TEXT];   // the rest, rewritten for display
    char driver[QF_PRINTER_TEXT];  // description file name: "Driver", else the section name
    int32_t number;                // "Number", -1 when missing
    int32_t oem;                   // 1 when read from an oem subdirectory
    char oem_dir[QF_PRINTER_TEXT]; // that subdirectory
};

// One device the print system can print to; the spool system fills the rows.
struct prefs_device {
    char display_name[128];  // make and model
    char info[128];          // the print server's device information
    char model_scheme[128];  // make and model, " (", the URI scheme and ")"
    char uri[129];           // device URI, at most 128 characters
    char device_class[32];   // the print server's device class
};

#endif
