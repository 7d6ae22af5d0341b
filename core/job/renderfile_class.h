// renderfile_class: the part of a render object that reads one document file: it keeps the
// document's path and the names of the input and output profiles the renderer hands it.
#ifndef QF_JOB_RENDERFILE_CLASS_H
#define QF_JOB_RENDERFILE_CLASS_H

#include "job/renderobject_class.h"
#include "system/os_class.h"

class renderfile_class : public renderobject_class {
public:
    renderfile_class();

    // Keeps the document path (none is an empty path); 0.
    int set_filename(const char *path) override;
    // Keeps the default input profile names (RGB, CMYK; none is an empty name); 0.
    int set_input_profiles(const char *rgb, const char *cmyk) override;
    // Keeps the output profile names (RGB, CMYK; none is an empty name); 0.
    int set_output_profiles(const char *rgb, const char *cmyk) override;

protected:
    char path_[QF_PATH_MAX];
    char input_rgb_[QF_PATH_MAX], input_cmyk_[QF_PATH_MAX];
    char output_rgb_[QF_PATH_MAX], output_cmyk_[QF_PATH_MAX];
};

#endif
