// The job settings record: the summary of a job's printing settings that the job engine hands
// to the layouts, the preflight, the job's page loop and the composer. Lengths in 1/1000 inch.
#ifndef QF_JOB_JOB_SETTINGS_H
#define QF_JOB_JOB_SETTINGS_H

#include <cstdint>

#include "system/os_class.h"

struct job_settings {
    char jobname[QF_PATH_MAX];         // job name as the document record holds it
    char user[QF_PATH_MAX];
    char printer_name[QF_PATH_MAX];
    char queue_name[QF_PATH_MAX];      // the queue text
    char output_queue[QF_PATH_MAX];
    char driver[QF_PATH_MAX];          // "Image_TIFF" makes the print entry write a TIFF file
    int64_t doc_pages;
    int64_t copies;
    int32_t collate;
    int32_t orientation;
    int32_t rotation;                  // 0 or 90 plus the description's own rotation
    int32_t natural_scaling;           // images at this percent of their own size, 0 fitted
    int64_t autorotate;                // roll autorotation threshold, 0 off a roll
    uint8_t acrobat_job;
    char duplex_name[QF_PATH_MAX];
    int32_t color_bits;                // 8 or 16 bits per colour channel
    char rgb_profile[QF_PATH_MAX];     // profile the page composer renders RGB pages into
    char cmyk_space_profile[QF_PATH_MAX];
    char cmyk_profile[QF_PATH_MAX];    // profile the page composer renders CMYK pages into
    int32_t intent;                    // 0 when colour matching is off
    char color_model[16];              // "BW", "GREY", "CMYK", "GREYPHOTO" or "RGB"
    char cartridge_name[QF_PATH_MAX];
    char pagesize_name[QF_PATH_MAX];
    char media_name[QF_PATH_MAX];
    char mode_name[QF_PATH_MAX];
    char inputslot_name[QF_PATH_MAX];
    char outputbin_name[QF_PATH_MAX];
    int64_t quality;                   // quality id and the resolution-given word after it
    int64_t render_xdpi;               // resolution of the page raster
    int64_t render_ydpi;
    int64_t custom_size;               // 1 for a custom page size
    int64_t page_width;
    int64_t page_height;
    int64_t margin_left;
    int64_t margin_right;
    int64_t margin_top;
    int64_t margin_bottom;
    int64_t area_width;                // the area the layout fills
    int64_t area_height;
    int64_t print_width;               // printable size and margins the layout uses
    int64_t print_height;
    int64_t print_left;
    int64_t print_right;
    int64_t print_top;
    int64_t print_bottom;
    int64_t image_width;               // the image area
    int64_t image_height;
    int64_t image_x;
    int64_t image_y;
    int64_t center_x;                  // centre of the printable area
    int64_t center_y;
    int64_t cd_mask_inner;
    int64_t cd_mask_outer;
    int64_t scale_x;                   // 1/1000, 1000 = 100 %
    int64_t scale_y;
    int64_t area_x;                    // offset of the layout area on the page
    int64_t area_y;
    uint8_t paper_mode_flags;
    uint8_t screen_cmyk_switched;      // screen printing switched the job to CMYK
};

#endif
