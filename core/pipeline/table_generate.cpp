// The grid of a table made from measurements, computed by the colour matching engine
// for the page.
#include "pipeline/table_class.h"

#include "colour/cmm_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

int table_class::generate_table()
{
    const int n = curves_->numchannels > QF_MAX_INK_CHANNELS ? QF_MAX_INK_CHANNELS
                                                             : curves_->numchannels;
    for (int i = 0; i < n; i++) {
        table_.channel_max[i] = 1000;
        table_.dmin[i] = (int16_t)curves_->channel[i].density_range[0];
        table_.dmax[i] = (int16_t)curves_->channel[i].density_range[1];
    }
    table_.linmode = curves_->linmode == 4 && curves_->linclass == 2 ? 3 : curves_->linmode;
    table_.cmyk_input = (flags_ & QF_TABLE_INPUT_MASK) == 1;
    adjust_.settings.engine_correction = adjust_.correction;
    // The engine computes the grid and its preview into the table's own storage.
    cmm_class *engine = new cmm_class();
    int rc = engine ? engine->generate_memory_profile(&table_, &adjust_.settings)
                    : QF_NO_MEMORY;
    delete engine;
    table_.kind = QF_TABLE_GRID;
    if (rc != QF_OK)
        g_os->printerror("table_class::generate_table: the colour engine failed: %d", rc);
    return rc;
}
