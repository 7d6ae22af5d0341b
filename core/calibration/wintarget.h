// wintarget: one chart of the chart page engine printed as a job into a print queue, as the
// raw-container marker followed by the printer data the driver makes for the chart.
#ifndef QF_CALIBRATION_WINTARGET_H
#define QF_CALIBRATION_WINTARGET_H

#include <cstdint>

#include "calibration/chart_info.h"

class pdrive_class;
class cmmtarget;

// The marker that tells a queue of this driver to pass the rest of the job on unchanged.
#define WINTARGET_MARKER ":TINTWELL-RAW-CONTAINER:"
#define WINTARGET_MARKER_LENGTH 24
// The job's title, and the document format it is sent in: a format the queue's filter chain
// takes, so that the driver's filter sees the marker (a raw document would reach the printer
// with the marker in front).
#define WINTARGET_TITLE "Tintwell Color Chart"
#define WINTARGET_FORMAT "application/vnd.cups-postscript"

// What is printed and how: the chart, the printer description and the page settings.
struct wintarget_settings {
    char command[32];          // chart name of cmmtarget::print_page, e.g. "qfprofile"
    char driver_name[40];      // printer description
    int32_t ink_type;          // cartridge id
    int32_t resolution;        // print mode (quality) id
    int32_t media_type;        // paper id (a user profile from 1000)
    int32_t page_values[4];    // page size, feed, tray and dithering of the page record
    int32_t screen_on;         // the chart screens with the values below
    int32_t screen_values[5];  // line frequency, second line frequency, angle, dot shape and
                               // maximum ink, as the page record holds them
    int32_t screen_mode7;      // with screen_on: colour mode 7 instead of 0
    int32_t screen_value6;     // the screen pair
    chart_info info;           // customer and paper texts; the chart writes back its limits
};

// The job handle the output callback writes to: the open job's id (0: nothing is sent) and
// whether a write was refused.
struct wintarget_job {
    int32_t id;
    int32_t failed;
};

class wintarget {
public:
    // progress_path receives the chart engine's progress lines (appended); nullptr for none.
    // value1 and value2 are kept for the caller.
    wintarget(const char *progress_path, int64_t value1, int64_t value2);
    ~wintarget() {}

    // Copies the whole settings record.
    void set_settings(const wintarget_settings *settings);
    const wintarget_settings &get_settings() const { return settings; }

    // Prints the chart of the settings into the queue (flag passed on, unused): 0; -4 without
    // memory; -5 when no job could be opened on the queue; otherwise the first failure of the
    // driver, the chart or the output, after which the job is cancelled so nothing of it prints.
    int print(const char *queue, int flag);
    // The same on a chart engine built on this object's driver.
    int print_target(const char *queue, int flag, cmmtarget *engine);

    // Output callback of the print driver: sends the data to the open job of the handle
    // (a wintarget_job) and answers 0, or 1 (remembered in the handle) when the print server
    // refused them; without a handle or with job id 0 nothing is sent and 0 is answered.
    static int write_callback(const void *data, uint32_t length, void *job, int timeout_ms);

    int64_t value1;
    int64_t value2;

private:
    // Fills the page record of the open document from the settings.
    void set_page_settings();
    // Ends a job whose chart did not come out whole: cancelled, never finished.
    void cancel_job(const char *queue, wintarget_job *job, int result);

    const char *progress_path;
    pdrive_class *driver;
    wintarget_settings settings;
};

#endif
