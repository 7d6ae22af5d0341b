// Helpers of the raster reader tests: a test environment with a work directory, commands of
// the real tools that make the fixtures, and every page of a stream read through pixmap_class
// from a file or from a callback that delivers a few bytes at a time, as a pipe does.
#ifndef QF_TESTS_JOB_RASTER_FIXTURE_H
#define QF_TESTS_JOB_RASTER_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "job/pixmap_class.h"

namespace qf_test {

// One image of a stream: its header, its delivered lines and its palette (when it has one).
struct raster_page {
    pixmap_header header;
    std::vector<std::string> lines;
    std::string palette;
};

// A stream in memory handed out by a read callback in pieces of at most chunk bytes.
struct memory_source {
    std::string data;
    size_t pos = 0;
    int chunk = 7;
    static int read(void *dst, int length, void *user);
};

class raster_test : public env_test {
protected:
    // Runs a shell command line in the work directory; its exit status.
    int sh(const std::string &command);
    // Path of a file in the work directory.
    std::string work(const std::string &name) { return env_->path(name); }
    // Reads every image of a stream until the end: the result of the open that ended it (-10
    // at a normal end) and the pages in pages.
    int read_stream(pixmap_class &pm, std::vector<raster_page> &pages);
    // The same over a file, and over the file's bytes through the callback.
    int read_file_pages(const std::string &path, std::vector<raster_page> &pages);
    int read_callback_pages(const std::string &data, std::vector<raster_page> &pages,
                            int chunk = 7);
    // Opens the first image of data and returns the open's result (the reader is closed).
    int open_result(const std::string &data);
};

// Makes the profiles the renderers name in the profile directory dir with the build's
// qf-make-profiles: "srgb.icc" and "eciRGB_v2.icc" by Little CMS, "eciCMYK_v2.icc" and
// "ISOcoated_v2_eci.icc" from Debian's Ghostscript CMYK profile. true when all are there.
bool install_test_profiles(const std::string &dir);

// A PostScript program of n small pages, each with its own colours (page k of n alone is
// one_page(k)); grey, RGB or CMYK colours by kind 0, 1, 2.
std::string test_pages_ps(int first, int count, int kind);

// The delivered pixel of a line as (a, b, c, d) bytes.
std::string pixel_bytes(const std::string &line, int x, int bytes);

} // namespace qf_test

#endif
