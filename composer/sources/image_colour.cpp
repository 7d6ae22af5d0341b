// image_colour: Little CMS transforms to sRGB in blue, green, red, alpha pixels, perceptual.
#include "sources/image_colour.h"

#include <QFile>
#include <QMutexLocker>
#include <vector>

#include "sources/source_image.h"

// Turns the pixels of file sources into 8-bit sRGB for display. A picture with its own transform
// is converted directly; a CMYK picture without one uses one of two shared transforms built from a
// CMYK profile file. Naming a new file only records the path and a flag, and the next CMYK
// conversion does the loading. Two locks split the shared state: profile_lock covers path and
// flag, transform_lock covers the two transforms, and the code holds just one of them at a time.
const char *const default_cmyk_profile_path = ":/Resources/ISOcoated_v2_eci.icc";

// The compiled-in profile lives in this library's resources.
static void init_profile_resource() { Q_INIT_RESOURCE(image_profiles); }

namespace {

// Transforms are shared by the reader threads: no per-transform pixel cache.
constexpr cmsUInt32Number transform_flags = cmsFLAGS_NOCACHE;
// Five bytes per pixel: four inks and one extra byte, which Little CMS counts apart from the
// colour channels.
constexpr cmsUInt32Number cmyk_extra_8 =
    COLORSPACE_SH(PT_CMYK) | CHANNELS_SH(4) | EXTRA_SH(1) | BYTES_SH(1);

// Reading through QFile makes resource paths such as ":/Resources/..." work, which Little CMS
// could not open itself. The caller closes the returned profile.
cmsHPROFILE open_profile_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    QByteArray data = f.readAll();
    if (data.isEmpty())
        return nullptr;
    // Little CMS copies the block, so data may go away on return.
    return cmsOpenProfileFromMem(data.constData(), (cmsUInt32Number)data.size());
}

QString description_of(cmsHPROFILE p)
{
    // The size is given in bytes: with a 4-byte wchar_t this is 63 characters, the last one kept
    // for the ending zero.
    wchar_t text[255 / sizeof(wchar_t)] = {};
    cmsUInt32Number n = cmsGetProfileInfo(p, cmsInfoDescription, "de", "DE", text, sizeof text);
    if (n == 0)
        return QString();
    text[sizeof text / sizeof text[0] - 1] = 0;
    return QString::fromWCharArray(text);
}

} // namespace

image_colour::image_colour() : cmyk_profile_path(default_cmyk_profile_path)
{
    // Must come before the load, because the default path points into these resources.
    init_profile_resource();
    load_cmyk_profile(cmyk_profile_path);
}

image_colour::~image_colour()
{
    if (cmyk)
        cmsDeleteTransform(cmyk);
    if (cmyk_alpha)
        cmsDeleteTransform(cmyk_alpha);
}

// Does no file work, so the caller does not wait for a profile to be parsed.
void image_colour::set_cmyk_profile(const QString &path)
{
    QMutexLocker g(&profile_lock);
    cmyk_profile_path = path;
    profile_changed = true;
}

bool image_colour::load_cmyk_profile(const QString &path)
{
    cmsHPROFILE in = open_profile_file(path);
    if (!in)
        return false;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t4 = cmsCreateTransform(in, TYPE_CMYK_8, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL,
                                          transform_flags | cmsFLAGS_COPY_ALPHA);
    cmsHTRANSFORM t5 = cmsCreateTransform(in, cmyk_extra_8, srgb, TYPE_BGRA_8,
                                          INTENT_PERCEPTUAL, transform_flags | cmsFLAGS_COPY_ALPHA);
    // Finished transforms no longer need the profiles they were built from.
    cmsCloseProfile(srgb);
    cmsCloseProfile(in);
    // Taken only after the slow building. The old transforms are deleted under it, so none
    // disappears while convert is using it.
    QMutexLocker g(&transform_lock);
    // The two are replaced independently: if only one could be built, that one is installed and
    // the result is still false.
    if (t4) {
        if (cmyk)
            cmsDeleteTransform(cmyk);
        cmyk = t4;
    }
    if (t5) {
        if (cmyk_alpha)
            cmsDeleteTransform(cmyk_alpha);
        cmyk_alpha = t5;
    }
    return t4 && t5;
}

cmsHTRANSFORM image_colour::select_transform(source_image *image)
{
    if (image->transform)
        return image->transform;
    if (!image->cmyk)
        return nullptr;
    QString path;
    bool reload;
    {
        QMutexLocker g(&profile_lock);
        reload = profile_changed;
        // Cleared under the same lock that copies the path, so one thread does the reload, and a
        // path named during the load raises the flag again.
        profile_changed = false;
        path = cmyk_profile_path;
    }
    if (reload)
        load_cmyk_profile(path);
    return image->samples < 5 ? cmyk : cmyk_alpha;
}

bool image_colour::convert(source_image *image, const void *in, void *out, cmsUInt32Number n)
{
    if (image->transform) {
        cmsDoTransform(image->transform, in, out, n);
        return true;
    }
    // The returned handle is dropped on purpose: another thread may replace it before the lock is
    // taken, so the choice is made again below.
    select_transform(image);   // reloads a newly named profile
    QMutexLocker g(&transform_lock);
    cmsHTRANSFORM t = image->samples < 5 ? cmyk : cmyk_alpha;
    if (!t || !image->cmyk)
        return false;
    cmsDoTransform(t, in, out, n);
    return true;
}

cmsHTRANSFORM image_colour::create_image_transform(source_image *image, bool create)
{
    cmsHPROFILE in = nullptr;
    if (image->icc_data && image->icc_size > 0) {
        in = cmsOpenProfileFromMem(image->icc_data, (cmsUInt32Number)image->icc_size);
        if (in)
            image->profile_description = description_of(in);
    }
    // Also reached when an embedded profile exists but cannot be parsed.
    if (!in && image->cmyk) {
        QString path;
        {
            QMutexLocker g(&profile_lock);
            path = cmyk_profile_path;
        }
        in = open_profile_file(path);
        image->default_profile = in != nullptr;
        image->profile_description = "not specified";
    }
    if (!in) {
        image->profile_description = "not specified";
        return nullptr;
    }
    cmsHTRANSFORM t = nullptr;
    // Without create the call only fills in the description, so null is then the normal result.
    if (create) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsUInt32Number format =
            image->cmyk ? (image->samples >= 5 ? cmyk_extra_8 : TYPE_CMYK_8) : TYPE_BGRA_8;
        t = cmsCreateTransform(in, format, srgb, TYPE_BGRA_8, INTENT_PERCEPTUAL, transform_flags);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(in);
    return t;
}
