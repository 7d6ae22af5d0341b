// Time of one colour table generation as a page start does it: the bundled six-ink printer's
// patch paper read by the driver data reader and generated through the page's colour table,
// engine construction included; RGB input with the polynomial model and with the patch
// method, and CMYK input (the bundled side file of the reference space) with the model.
// Reports the work tables' total size.
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_layer.h"
#include "colour/cmm_class.h"
#include "driverdata/qffile_class.h"
#include "pipeline/table_class.h"

namespace {

// The six-ink printer with matte black on its fine art paper (measured patches), as a job
// reads it.
struct patch_paper {
    qffile_class *reader = nullptr;
    matchtable *match = nullptr;
    channelcurves *curves = nullptr;
    bool ok = false;

    patch_paper()
    {
        if (!start_data_layer())
            return;
        reader = new qffile_class;
        if (reader->open_description_file("Epson_PhotoStudio_6C", 0))
            return;
        pageinfo page;
        std::memset(&page, 0, sizeof(page));
        page.size_number = 1;
        page.cartridge_id = 1;
        page.paper_id = 3;
        page.quality_id = 1;
        page.color_mode = 2;
        ok = reader->complete_pageinfo(&page) == 0 && reader->open_page_colormatch() == 0 &&
             reader->get_colormatch_table(&match) == 0 &&
             reader->get_colormatch_curves(&curves) == 0 && match->kind == QF_TABLE_PATCHES;
    }
};

void generate(benchmark::State &state, int method, uint32_t input)
{
    static patch_paper paper;
    if (!paper.ok) {
        state.SkipWithError("bundled patch paper not readable");
        return;
    }
    color_adjustments adjust = table_class::neutral_adjustments();
    adjust.correction = (int16_t)method;
    adjust.settings.intent = 1;
    adjust.settings.colorspace = 5;
    adjust.settings.ref_light = 50;
    table_class *table = new table_class;
    for (auto _ : state) {
        // The reader's curves record is completed again by every page start.
        channelcurves curves = *paper.curves;
        if (table->set_table(paper.match, input) != 0) {
            state.SkipWithError("no table storage");
            break;
        }
        table->set_color_adjustments(&adjust);
        if (table->set_curves(&curves) != 0 || !table->get_color_table()->lab_preview_valid) {
            state.SkipWithError("generation failed");
            break;
        }
        table->end_page();
    }
    delete table;
    const double record = sizeof(multichannel_ink);
    state.counters["work_tables_MB"] =
        (record * (4913 + 95 * 729 + 2000 + 14641 + 65) + 2000 * sizeof(cmm_patchdata) +
         14641 * 3 * sizeof(double)) /
        1e6;
}

void rgb_model(benchmark::State &state)
{
    generate(state, 1, 0);
}

void rgb_patch(benchmark::State &state)
{
    generate(state, 2, 0);
}

void cmyk_model(benchmark::State &state)
{
    generate(state, 1, 1);
}

} // namespace

BENCHMARK(rgb_model)->Name("colour_table/rgb_model")->Unit(benchmark::kMillisecond);
BENCHMARK(rgb_patch)->Name("colour_table/rgb_patch")->Unit(benchmark::kMillisecond);
BENCHMARK(cmyk_model)->Name("colour_table/cmyk_model")->Unit(benchmark::kMillisecond);
