// Time of one colour table generation, engine construction included, as a page start does it:
// the six-ink synthetic printer's patches (tests/colour/synthetic_printer) for RGB input with the
// polynomial model and with the patch method. Reports the work tables' total size.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_layer.h"
#include "colour/cmm_class.h"
#include "colour/synthetic_printer.h"

namespace {

// A six-ink patch table with the colour table's storage.
struct bench_table {
    std::vector<patch_record> patches;
    std::vector<int16_t> storage;
    matchtable table;
    bench_table() : storage((size_t)(12 + 3 + 12) * QF_TABLE_ENTRIES, 0)
    {
        qf_test::synthetic_printer printer;
        patches = printer.patch_set(true);
        std::memset(&table, 0, sizeof(table));
        qf_test::synthetic_printer::patch_table_defaults(table);
        table.numchannels = 6;
        table.channelformat = 4;
        for (int c = 0; c < 12; c++) {
            table.data[c] = storage.data() + (size_t)c * QF_TABLE_ENTRIES;
            table.grey_data[c] = storage.data() + (size_t)(15 + c) * QF_TABLE_ENTRIES;
            table.channel_max[c] = 1000;
        }
        for (int i = 0; i < 3; i++)
            table.lab_preview[i] = storage.data() + (size_t)(12 + i) * QF_TABLE_ENTRIES;
        table.patches = patches.data();
        table.patch_count = (uint16_t)patches.size();
    }
};

void generate(benchmark::State &state, int method)
{
    static bench_layer layer;
    bench_table t;
    colour_settings s;
    for (auto _ : state) {
        std::memset(&s, 0, sizeof(s));
        s.engine_correction = (int16_t)method;
        s.intent = 1;
        s.colorspace = 5;
        s.ref_light = 50;
        cmm_class *e = new cmm_class();
        int r = e->generate_memory_profile(&t.table, &s);
        delete e;
        if (r != 0)
            state.SkipWithError("generation failed");
        benchmark::DoNotOptimize(t.table.data[0][100]);
    }
    const double record = sizeof(multichannel_ink);
    state.counters["work_tables_MB"] =
        (record * (4913 + 95 * 729 + 2000 + 14641 + 65) + 2000 * sizeof(cmm_patchdata) +
         14641 * 3 * sizeof(double)) /
        1e6;
}

void rgb_model(benchmark::State &state)
{
    generate(state, 0);
}

void rgb_patch(benchmark::State &state)
{
    generate(state, 2);
}

} // namespace

BENCHMARK(rgb_model)->Name("colour_table/rgb_model")->Unit(benchmark::kMillisecond);
BENCHMARK(rgb_patch)->Name("colour_table/rgb_patch")->Unit(benchmark::kMillisecond);
