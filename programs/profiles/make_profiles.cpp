// qf-make-profiles: makes the colour profiles that the renderers name, for the demo and test
// profile directories, at build time: "srgb.icc" and "eciRGB_v2.icc" (an RGB space of our own)
// by Little CMS, "eciCMYK_v2.icc" and "ISOcoated_v2_eci.icc" from Debian's Ghostscript CMYK
// profile. Usage: qf-make-profiles <directory>; exit code 0 when all were written.
#include <lcms2.h>

#include <cstdio>
#include <string>

namespace {

const char *const ghostscript_cmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

bool save(cmsHPROFILE p, const std::string &path)
{
    bool ok = p && cmsSaveProfileToFile(p, path.c_str());
    if (p)
        cmsCloseProfile(p);
    return ok;
}

bool copy(const char *from, const std::string &to)
{
    FILE *in = std::fopen(from, "rb");
    FILE *out = in ? std::fopen(to.c_str(), "wb") : nullptr;
    bool ok = in && out;
    char buf[65536];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0)
        ok = std::fwrite(buf, 1, n, out) == n;
    if (in)
        std::fclose(in);
    if (out && std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qf-make-profiles <directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    bool ok = save(cmsCreate_sRGBProfile(), dir + "/srgb.icc");
    cmsCIExyY white = {0.3457, 0.3585, 1.0};
    cmsCIExyYTRIPLE primaries = {{0.67, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.14, 0.08, 1.0}};
    cmsToneCurve *g = cmsBuildGamma(nullptr, 1.8);
    cmsToneCurve *curves[3] = {g, g, g};
    ok = save(cmsCreateRGBProfile(&white, &primaries, curves), dir + "/eciRGB_v2.icc") && ok;
    cmsFreeToneCurve(g);
    ok = copy(ghostscript_cmyk, dir + "/eciCMYK_v2.icc") && ok;
    ok = copy(ghostscript_cmyk, dir + "/ISOcoated_v2_eci.icc") && ok;
    if (!ok)
        std::fprintf(stderr, "qf-make-profiles: could not write the profiles into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
