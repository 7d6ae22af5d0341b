// renderfile_class: the document path and profile names of a render object, copied in and cut
// to their buffers.
#include "job/renderfile_class.h"

#include "support/support.h"

renderfile_class::renderfile_class()
{
    path_[0] = input_rgb_[0] = input_cmyk_[0] = output_rgb_[0] = output_cmyk_[0] = 0;
}

int renderfile_class::set_filename(const char *path)
{
    support::safe_strncpy(path_, path ? path : "", sizeof path_);
    return 0;
}

int renderfile_class::set_input_profiles(const char *rgb, const char *cmyk)
{
    support::safe_strncpy(input_rgb_, rgb ? rgb : "", sizeof input_rgb_);
    support::safe_strncpy(input_cmyk_, cmyk ? cmyk : "", sizeof input_cmyk_);
    return 0;
}

int renderfile_class::set_output_profiles(const char *rgb, const char *cmyk)
{
    support::safe_strncpy(output_rgb_, rgb ? rgb : "", sizeof output_rgb_);
    support::safe_strncpy(output_cmyk_, cmyk ? cmyk : "", sizeof output_cmyk_);
    return 0;
}
