// The bundled photo as the composer's job in a benchmark program, printed by the demo's
// image-file printer through its one-queue print system (needs QF_BENCH_BUILD_DIR).
#ifndef QF_BENCH_BENCH_PHOTO_JOB_H
#define QF_BENCH_BENCH_PHOTO_JOB_H

#include <QString>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "demo_queue.h"
#include "job/qffilter_args.h"

// A file of the build tree.
inline std::string build_path(const char *name) { return std::string(QF_BENCH_BUILD_DIR) + name; }

// The bundled photo as the job of the image-file printer (A4).
struct photo_job {
    std::string photo = build_path("/runtime/share/samples/photo.pdf");
    std::string ppd = build_path("/data/ppd/Image_TIFF.ppd");
    std::string out;
    qffilter_args args = {};

    // Printed into the file out_name of home, with HOME and the XDG directories in home and
    // the demo's one-queue print system.
    photo_job(const QTemporaryDir &home, const QString &out_name) : photo_job(home.filePath(out_name).toStdString())
    {
        for (const char *var : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"})
            setenv(var, home.path().toLocal8Bit().constData(), 1);
        spoolsystem_class::set_factory(demo_queue_spool::make);
    }
    // Printed into the file out_file, the process's environment left as it is.
    explicit photo_job(const std::string &out_file) : out(out_file)
    {
        args.printer = "Image_TIFF";
        args.queue = "0000";
        args.jobname = "bench";
        args.user = "bench";
        args.jobid = 1;
        args.ppdfile = ppd.c_str();
        args.psfile = photo.c_str();
        args.options = "PageSize=A4";
        args.outprinter = "";
        args.output_mode = QFOUT_FILE;
        args.output_file = out.c_str();
        args.outsocket = -1;
        args.copies = 1;
    }
    photo_job(const photo_job &) = delete;
    photo_job &operator=(const photo_job &) = delete;
};

#endif
