// The grid of a table made from measurements, computed by the colour matching engine.
#include "pipeline/table_class.h"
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
    // the engine's memory table generation is not part of the core yet: the table stays
    // without a grid and the page fails rather than printing from an empty grid
    g_os->printerror("table_class::generate_table: no colour matching engine for the table");
    table_.kind = QF_TABLE_GRID;
    return QF_FAILED;
}
