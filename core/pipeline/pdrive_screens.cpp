// The page loop's screens: the stochastic matrix of dithering mode 3, one halftone screen per
// channel for screen printing, and the DTF choke, set up at the page start and freed at its end.
#include "pipeline/pdrive_class.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "pipeline/halftone.h"
#include "pipeline/table_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Steps of the page start after the ditherer: choke, stochastic matrix, halftone screens.
// black holds each channel's value for black.
int pdrive_class::setup_screens(const uint16_t *black)
{
    pageinfo &p = pageinfo_rec;
    // At least one channel is assumed, so that the buffers sized by it are not empty.
    const int nc = numchannels > 0 ? numchannels : 1;
    const channelcurves *curves = table->curves();
    const bool dtf = curves && curves->dtf_given;
    if (dtf && p.choke != 0) {
        // 245, not 254: the radius the DTF inks are tuned for.
        const int magnitude = p.choke < 0 ? -p.choke : p.choke;
        // Adding 122, half of 245, rounds to the nearest pixel: 10 at 600 dpi is 24.49 and gives
        // 24. The two directions have their own radius because their resolutions may differ. The
        // sign is dropped here, but p.choke itself goes to init with it.
        const int rx = int((int64_t(magnitude) * p.dither_dpi_x + 122) / 245);
        const int ry = int((int64_t(magnitude) * p.dither_dpi_y + 122) / 245);
        uint8_t marks[QF_MAX_INK_CHANNELS];
        for (int c = 0; c < nc; c++)
            marks[c] = page_channels.channel[c].dtf;
        // Whatever goes wrong in init is reported as lack of memory, and the page start ends
        // there.
        if (choke.init(line_capacity, nc, p.choke, rx, ry, marks, black) != QF_OK)
            return page_failure("pdrive::begin_page: init_choke failed", QF_NO_MEMORY);
        g_os->printlog("DTF WonW=%d; WonB=%d; Thr=%d; OnTop=%d; ", p.dtf_white_on_white, p.dtf_white_on_black,
                       p.dtf_threshold, p.dtf_on_top);
        g_os->printlog("Choke=%d (x=%d y=%d); Cartr=%d; ", p.choke, rx, ry, int(p.dtf_cartridge));
    }
    if (dtf) {
        g_os->printlog("DTF Info: channelcurves->numchannels=%d, channelinfo->numchannels=%d, channelinfo->orgchannels=%d",
                       curves->numchannels, page_channels.numchannels, page_channels.orgchannels);
        g_os->printlog("DTF mode is active for channels");
        for (int i = 0; i < QF_MAX_INK_CHANNELS && i < curves->numchannels; i++)
            if (curves->channel[i].dtf)
                g_os->printlog(" i=%d/c=%d saturation=%d gamma=%d", i, curves->channel[i].color,
                               curves->channel[i].saturation, curves->channel[i].gamma);
    }

    if (p.dithering == 3) {
        g_os->printlog("pdrive::begin_page: setting up stochastic halftone class");
        // The matrix belongs to screen_store and is only borrowed for the page, so it must not be
        // freed through this pointer.
        int r = screen_store.stochastic_matrix(p.dither_dpi_x, p.dither_dpi_y, 0, stochastic_maximum,
                                               stochastic_size, stochastic_size, &stochastic_matrix);
        // Lack of memory keeps its own code, while other errors are reported as a plain failure.
        if (r == QF_NO_MEMORY)
            return page_failure("pdrive::begin_page: no memory for stochastic_dither_matrix", r);
        if (r != QF_OK)
            return page_failure("pdrive::begin_page: computer_stochastic_tiles failed", QF_FAILED);
    }

    if (p.halftone == 0)
        return QF_OK;
    // Holds one 16-bit value per channel for each pixel of the line and of the left offset. Each
    // halftone setting other than 0 gets this buffer, but only setting 1 goes on to build screens.
    halftone_buffer = static_cast<uint16_t *>(g_support->memalloc(
        uint32_t(line_capacity + p.left_px) * uint32_t(nc) * 2, "halftone_buffer"));
    if (!halftone_buffer)
        return page_failure("pdrive::begin_page: no memory for halftone_buffer", QF_NO_MEMORY);
    if (p.halftone != 1)
        return QF_OK;
    uint16_t **gamma = table->get_gamma_tables();
    for (int j = 0; j < nc; j++) {
        // A screen is stored in its slot before it is set up, so after a failure halfway
        // free_screens still finds and deletes it and the ones before it.
        screens[j] = new (std::nothrow) halftone();
        if (!screens[j])
            return page_failure("pdrive::begin_page: halftone->init failed", QF_NO_MEMORY);
        // The screen's range ends at the channel's own limit, taken from entry 4095 of its gamma
        // table. Without such a table 32767 is used. The same value serves as input and output
        // maximum.
        const int maximum = gamma && gamma[j] ? gamma[j][4095] : 32767;
        // The simulation screens each channel by its own pair; there are four pairs.
        int pair = p.simulation ? j : (p.screen_set >= 1 && p.screen_set <= 3 ? p.screen_set : 0);
        // In simulation, channels 0 to 3 use pairs 0 to 3 and channel 4 and up fall back to pair
        // 0, which keeps the index inside the four pairs. Otherwise screen_set picks one pair for
        // all channels, with 0 for values outside 1 to 3.
        if (pair > 3)
            pair = 0;
        int r;
        // For shape 7 only channel 0 computes a screen and the others copy it, so channel 0 has to
        // be finished first.
        if (p.shape == 7)
            r = j == 0 ? screen_store.stochastic_screen(p.dither_dpi_x, p.dither_dpi_y, p.lpi[pair], maximum,
                                                        maximum, screens[j])
                       : screens[j]->copy(screens[0]);
        else
            r = screens[j]->init(p.dither_dpi_x, p.dither_dpi_y, p.lpi[pair], p.angle[pair], p.shape, maximum,
                                 maximum);
        g_os->printlog_nolf("pdrive::begin_page: channel=%d halftone->init(xdpi=%d ydpi=%d lpi=%d", j,
                            p.dither_dpi_x, p.dither_dpi_y, p.lpi[pair]);
        g_os->printlog_nolf(" angle=%d shape=%d max_ink_in=%d max_ink_out=%d)", p.angle[pair], p.shape, maximum,
                            maximum);
        g_os->printlog(" separations=%d simulation=%d)", p.separations, p.simulation);
        if (r != QF_OK)
            return page_failure("pdrive::begin_page: halftone->init failed", r);
    }
    return QF_OK;
}

// Empty slots are passed over and freed ones cleared, so this works after a page start that failed
// partway and may be called again.
void pdrive_class::free_screens()
{
    for (int c = 0; c < QF_MAX_INK_CHANNELS; c++) {
        if (!screens[c])
            continue;
        g_os->printlog("pdrive::end_page: deleting halftone for channel %d", c);
        screens[c]->free_tiles();
        delete screens[c];
        screens[c] = nullptr;
    }
    if (halftone_buffer)
        g_support->memfree(halftone_buffer);
    halftone_buffer = nullptr;
    // The matrix stays with the kept builds for the next page.
    stochastic_matrix = nullptr;
}

// Passes one skipped line to each existing screen, so that the channels' screens stay in step with
// each other.
void pdrive_class::skip_screens()
{
    for (halftone *h : screens)
        if (h)
            h->skip_line();
}
