// Little CMS as an independent reference for the colour tests: profiles made and saved by it,
// and single colours converted through its transforms (device values, D50 XYZ with Y = 1).
#include "lcms_oracle.h"

#include <vector>

namespace lcms_oracle {

// Gives the colour tests reference values from Little CMS alone. One half builds profiles in
// memory and saves them; the other opens a saved profile, joins it to a built-in XYZ profile in a
// transform and converts count colours. For table profiles, save_lut_profile has table build a
// pipeline per direction, and table has sample call the model at each grid node. The functions
// share no state and free what they create before returning. A false result from a conversion
// means that no transform could be made, and the output is then left untouched.
bool save_srgb(const std::string &path, double version)
{
    cmsHPROFILE h = cmsCreate_sRGBProfile();
    if (!h)
        return false;
    cmsSetProfileVersion(h, version);
    bool ok = cmsSaveProfileToFile(h, path.c_str());
    cmsCloseProfile(h);
    return ok;
}

namespace {

// Passed to the sampler as a plain pointer. It borrows the model, which is enough because the
// sampling ends before table returns.
struct sampler_cargo {
    const device_model *model;
    int inputs;
    bool lab_in;
};

// Fills grid nodes in lcms's 16-bit encoding: Lab (v4 words) or device values.
int sample(const cmsUInt16Number in[], cmsUInt16Number out[], void *cargo)
{
    const sampler_cargo *c = (const sampler_cargo *)cargo;
    // Zeroed so that a model which sets only three values leaves the fourth at 0.
    double x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0};
    if (c->lab_in) {
        cmsCIELab lab;
        cmsLabEncoded2Float(&lab, in);
        x[0] = lab.L;
        x[1] = lab.a;
        x[2] = lab.b;
    } else {
        for (int i = 0; i < c->inputs; i++)
            x[i] = in[i] / 65535.0;
    }
    (*c->model)(x, y);
    if (c->lab_in) {
        for (int i = 0; i < 4; i++) {
            // Clamped because a value outside 0..1 would not fit the 16-bit word. With the
            // rounding, 0.5 becomes 32768 and 1 becomes 65535.
            double v = y[i] < 0 ? 0 : (y[i] > 1 ? 1 : y[i]);
            out[i] = (cmsUInt16Number)(v * 65535.0 + 0.5);
        }
    } else {
        cmsCIELab lab = {y[0], y[1], y[2]};
        cmsFloat2LabEncoded(out, &lab);
    }
    // A zero here would make Little CMS stop the sampling.
    return 1;
}

cmsPipeline *table(int inputs, int outputs, int g, const device_model &model, bool lab_in)
{
    cmsPipeline *p = cmsPipelineAlloc(nullptr, inputs, outputs);
    // Given no curves, Little CMS makes identity ones, so the grid alone decides the colours.
    cmsStage *a = cmsStageAllocToneCurves(nullptr, inputs, nullptr);
    cmsStage *clut = cmsStageAllocCLut16bit(nullptr, g, inputs, outputs, nullptr);
    cmsStage *b = cmsStageAllocToneCurves(nullptr, outputs, nullptr);
    sampler_cargo cargo = {&model, inputs, lab_in};
    // The sampler runs inside this call, once per node, and its output is stored in the grid.
    cmsStageSampleCLut16bit(clut, sample, &cargo, 0);
    // From here the pipeline owns the stages; cmsPipelineFree in the caller releases them with it.
    cmsPipelineInsertStage(p, cmsAT_END, a);
    cmsPipelineInsertStage(p, cmsAT_END, clut);
    cmsPipelineInsertStage(p, cmsAT_END, b);
    return p;
}

cmsUInt32Number device_format(int channels)
{
    // Any count other than 4 is treated as RGB, so callers may pass only 3 or 4.
    return channels == 4 ? TYPE_CMYK_DBL : TYPE_RGB_DBL;
}

}  // namespace

bool save_lut_profile(const std::string &path, int inputs, int g, double version,
                      const device_model &model, const device_model &inverse)
{
    cmsHPROFILE h = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(h, version);
    cmsSetDeviceClass(h, cmsSigOutputClass);
    cmsSetColorSpace(h, inputs == 4 ? cmsSigCmykData : cmsSigRgbData);
    cmsSetPCS(h, cmsSigLabData);
    cmsMLU *mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", "lcms printer");
    cmsWriteTag(h, cmsSigProfileDescriptionTag, mlu);
    // cmsWriteTag keeps its own copy of the text, so this one can go at once; the same holds for
    // the two pipelines below.
    cmsMLUfree(mlu);
    // With D50 as media white, absolute colorimetric needs no white scaling and agrees with
    // relative.
    cmsWriteTag(h, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsPipeline *a2b = table(inputs, 3, g, model, false);
    cmsPipeline *b2a = table(3, inputs, g, inverse, true);
    // The chain stops at the first failure, but the clean-up below runs either way.
    bool ok = cmsWriteTag(h, cmsSigAToB0Tag, a2b) && cmsWriteTag(h, cmsSigBToA0Tag, b2a) &&
              cmsSaveProfileToFile(h, path.c_str());
    cmsPipelineFree(a2b);
    cmsPipelineFree(b2a);
    cmsCloseProfile(h);
    return ok;
}

bool device_to_xyz(const std::string &path, int inputs, int intent, const double *device,
                   double *xyz, int count)
{
    cmsHPROFILE in = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHPROFILE out = cmsCreateXYZProfile();
    // With NOOPTIMIZE and NOCACHE each colour goes through the profile's own tables instead of a
    // simplified or remembered result.
    cmsHTRANSFORM t = in ? cmsCreateTransform(in, device_format(inputs), out, TYPE_XYZ_DBL,
                                              intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                         : nullptr;
    if (t) {
        // Little CMS takes CMYK in percent.
        std::vector<double> scaled(device, device + inputs * count);
        if (inputs == 4) {
            for (double &v : scaled)
                v *= 100.0;
        }
        cmsDoTransform(t, scaled.data(), xyz, count);
        cmsDeleteTransform(t);
    }
    if (in)
        cmsCloseProfile(in);
    cmsCloseProfile(out);
    return t != nullptr;
}

bool xyz_to_device(const std::string &path, int outputs, int intent, const double *xyz,
                   double *device, int count)
{
    cmsHPROFILE in = cmsCreateXYZProfile();
    cmsHPROFILE out = cmsOpenProfileFromFile(path.c_str(), "r");
    cmsHTRANSFORM t = out ? cmsCreateTransform(in, TYPE_XYZ_DBL, out, device_format(outputs),
                                               intent, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE)
                          : nullptr;
    if (t) {
        cmsDoTransform(t, xyz, device, count);
        cmsDeleteTransform(t);
        // CMYK comes back in percent, so 35 is returned as 0.35; RGB is already in 0..1.
        if (outputs == 4) {
            for (int i = 0; i < 4 * count; i++)
                device[i] /= 100.0;
        }
    }
    cmsCloseProfile(in);
    if (out)
        cmsCloseProfile(out);
    return t != nullptr;
}

double delta_e(const double *xyz1, const double *xyz2)
{
    cmsCIEXYZ a = {xyz1[0], xyz1[1], xyz1[2]}, b = {xyz2[0], xyz2[1], xyz2[2]};
    cmsCIELab la, lb;
    // The D50 white has Y = 1, so both colours must be on that scale and not on Y = 100.
    cmsXYZ2Lab(cmsD50_XYZ(), &la, &a);
    cmsXYZ2Lab(cmsD50_XYZ(), &lb, &b);
    return cmsDeltaE(&la, &lb);
}

}  // namespace lcms_oracle
