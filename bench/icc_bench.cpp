// Speed of single-colour conversions through ICC profiles, in ns per conversion: device to
// XYZ and back through 17-point "mft2" tables (four and three inputs) and through a matrix
// profile. The profiles are made by Little CMS at start-up.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

#include "colour/icc.h"
#include "support/malloc_ff.h"
#include "support/support.h"

namespace {

// Called by Little CMS for each grid node. Output o is three parts of one input and one part of
// the next: inputs 40000 and 20000 give (120000 + 20000) / 4 = 35000. The weights add up to 4, so
// the result stays within 65535. Only the first three inputs are read, so a fourth has no effect.
// A return of 0 would stop the sampling.
int fill(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    int outputs = *(int *)cargo;
    for (int o = 0; o < outputs; o++)
        out[o] = (cmsUInt16Number)((in[o % 3] * 3 + in[(o + 1) % 3]) / 4);
    return 1;
}

// Builds curves, grid, curves, the order an "mft2" table needs; null curves stand for identity.
// The pipeline takes over the stages, and the caller frees the pipeline. The grid has 17^4 = 83521
// nodes for four inputs and 17^3 = 4913 for three.
cmsPipeline *table(int inputs, int outputs)
{
    cmsPipeline *p = cmsPipelineAlloc(nullptr, inputs, outputs);
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, 17, inputs, outputs, nullptr);
    cmsStageSampleCLut16bit(clut, fill, &outputs, 0);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, inputs, nullptr));
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, outputs, nullptr));
    return p;
}

// A version 2 printer profile with 17-point tables of the given device channels.
std::string lut_profile(int channels)
{
    // The process number and channel count keep profiles of parallel runs and of the two table
    // kinds apart.
    std::string path = "/tmp/qf_icc_bench_" + std::to_string(getpid()) + "_" +
                       std::to_string(channels) + ".icc";
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    // The version must be below 4 for Little CMS to store 16-bit pipelines as "mft2" tables.
    cmsSetProfileVersion(h, 2.1);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, channels == 4 ? cmsSigCmykData : cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *a2b = table(channels, 3), *b2a = table(3, channels);
    cmsWriteTag(h, cmsSigAToB0Tag, a2b);
    cmsWriteTag(h, cmsSigBToA0Tag, b2a);
    cmsSaveProfileToFile(h, path.c_str());
    // The profile keeps its own copies of the pipelines, so these are still to be freed here.
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsCloseProfile(h);
    return path;
}

std::string matrix_profile()
{
    std::string path = "/tmp/qf_icc_bench_" + std::to_string(getpid()) + "_srgb.icc";
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return path;
}

// An open profile for the length of one benchmark.
struct open_profile {
    icc *p = nullptr;
    std::string path;
    explicit open_profile(const std::string &file) : path(file)
    {
        if (!g_support)
            g_support = new support();
        // The object is built in memory from malloc_ff, so the destructor below must call ~icc and
        // free separately instead of using delete.
        p = new (malloc_ff(sizeof(icc))) icc();
        if (p->open(path.c_str(), 0) != 0)
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
    }
    ~open_profile()
    {
        p->close();
        p->~icc();
        std::free(p);
        std::remove(path.c_str());
    }
};

// 4096 inputs spread over the cube, reused round-robin.
struct inputs {
    // The count is a power of two, so that "i++ & 4095" wraps the index without a division.
    double v[4096][4];
    inputs()
    {
        unsigned s = 7;
        for (auto &x : v)
            for (double &c : x) {
                // Unsigned arithmetic wraps at 2^32 by definition, so the values are the same in
                // every run. Bits 8 to 23 are used because the lowest bits of such a generator
                // repeat quickly. The first value: s = 3429651764, bits 27733, c = 0.423.
                s = s * 1103515245u + 12345u;
                c = (s >> 8 & 0xFFFF) / 65535.0;
            }
    }
};
const inputs &samples()
{
    static inputs in;
    return in;
}

void device_to_pcs(benchmark::State &state)
{
    // The library may call this function several times to settle the iteration count; each call
    // makes, opens and removes its own profile outside the timed loop.
    open_profile prof(lut_profile((int)state.range(0)));
    const inputs &in = samples();
    size_t i = 0;
    double xyz[3];
    for (auto _ : state) {
        prof.p->device_to_pcs(in.v[i++ & 4095], xyz);
        benchmark::DoNotOptimize(xyz);
    }
    state.SetLabel(state.range(0) == 4 ? "mft2 4 inputs, 17 points" : "mft2 3 inputs, 17 points");
}
BENCHMARK(device_to_pcs)->Arg(4)->Arg(3);

void pcs_to_device(benchmark::State &state)
{
    open_profile prof(lut_profile((int)state.range(0)));
    const inputs &in = samples();
    size_t i = 0;
    // Room for four channels; the three-channel profile uses the same array.
    double out[4];
    for (auto _ : state) {
        const double *v = in.v[i++ & 4095];
        // Scales the cube to just under the D50 white point (0.9642, 1, 0.8249), so the inputs are
        // plausible XYZ colours.
        double xyz[3] = {v[0] * 0.9, v[1], v[2] * 0.8};
        prof.p->pcs_to_device(xyz, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(state.range(0) == 4 ? "mft2 4 outputs, 17 points" : "mft2 3 outputs, 17 points");
}
BENCHMARK(pcs_to_device)->Arg(4)->Arg(3);

void rgb_to_pcs(benchmark::State &state)
{
    // The destructor of open_profile deletes the file that matrix_profile wrote.
    open_profile prof(matrix_profile());
    const inputs &in = samples();
    size_t i = 0;
    double xyz[3];
    for (auto _ : state) {
        prof.p->rgb_to_pcs(in.v[i++ & 4095], xyz);
        benchmark::DoNotOptimize(xyz);
    }
}
BENCHMARK(rgb_to_pcs);

void pcs_to_rgb(benchmark::State &state)
{
    open_profile prof(matrix_profile());
    const inputs &in = samples();
    size_t i = 0;
    double rgb[3];
    for (auto _ : state) {
        const double *v = in.v[i++ & 4095];
        double xyz[3] = {v[0] * 0.9, v[1], v[2] * 0.8};
        prof.p->pcs_to_rgb(xyz, rgb);
        benchmark::DoNotOptimize(rgb);
    }
}
BENCHMARK(pcs_to_rgb);

}  // namespace
