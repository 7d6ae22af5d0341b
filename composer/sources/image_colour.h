// image_colour: the display conversions of the file sources: each picture's own profile to
// sRGB, and CMYK pictures without a profile through the source's CMYK profile file.
#ifndef QF_SOURCES_IMAGE_COLOUR_H
#define QF_SOURCES_IMAGE_COLOUR_H

#include <QMutex>
#include <QString>
#include <lcms2.h>

struct source_image;

// The compiled-in CMYK profile, used until the composer names the print job's.
extern const char *const default_cmyk_profile_path;

struct image_colour {
    QMutex profile_lock;              // guards cmyk_profile_path and profile_changed
    QString cmyk_profile_path;
    bool profile_changed = false;
    cmsHTRANSFORM cmyk = nullptr;         // CMYK 8 bit to blue, green, red, alpha
    cmsHTRANSFORM cmyk_alpha = nullptr;   // CMYK and one extra channel, copied to alpha
    QMutex transform_lock;            // held while a CMYK transform is used or replaced

    image_colour();
    ~image_colour();
    image_colour(const image_colour &) = delete;
    image_colour &operator=(const image_colour &) = delete;

    // Names a new CMYK profile file; the next CMYK conversion loads it.
    void set_cmyk_profile(const QString &path);
    // Reads a profile file (also a resource path) and builds both CMYK transforms; a file that
    // cannot be read or parsed keeps the old ones. true when the new ones are in place.
    bool load_cmyk_profile(const QString &path);
    // The conversion for a picture: its own, else for CMYK the profile file's (reloaded first
    // when a new path was named), else null.
    cmsHTRANSFORM select_transform(source_image *image);
    // Converts n pixels of the picture for display through select_transform; the CMYK
    // transforms are not replaced meanwhile. false without a transform.
    bool convert(source_image *image, const void *in, void *out, cmsUInt32Number n);
    // Fills the picture's profile description and, with create set, returns a new transform
    // from its embedded profile (or, for CMYK, the profile file) to sRGB; null without one.
    cmsHTRANSFORM create_image_transform(source_image *image, bool create);
};

#endif
