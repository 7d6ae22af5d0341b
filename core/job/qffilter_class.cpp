// The job engine's identity, input and output setters, and the life of the job's objects:
// driver data reader, description, document, page, colour adjustment and colour option records.
#include "job/qffilter_class.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "driverdata/qffile_class.h"
#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/malloc_ff.h"
#include "support/support.h"
#include "system/replace_file.h"

// Keeps the texts and numbers that describe one print job and manages the objects built from them.
// The setters only store values; build_option_store then gathers the PPD file, the job data and
// the option texts into store_, and alloc_job_options creates the records, which it refuses to
// report as done while store_ is null. So the setters come first, then the store, then the
// records. free_job releases all of these, and since the destructor deletes only out_file_,
// free_job has to run before the object goes.
qffilter_class::qffilter_class()
    : jobid_(0), copies_(1), collate_(0), orientation_(0), acrobat_(0), negative_(0),
      page_count_(0), has_psfile_(0), output_mode_(QFOUT_STDOUT), socket_(-1),
      out_stream_(nullptr), out_file_(nullptr), queue_job_(0), socket_open_(0), info_job_(-1), reader_(nullptr), descr_(nullptr),
      doc_(nullptr), page_(nullptr), adjust_(nullptr), colour_(nullptr), prefs_(nullptr),
      prefs_from_window_(0), pdrive_(nullptr), output_callback_(nullptr),
      output_context_(nullptr), store_(nullptr), previewtable_(nullptr),
      previewtable_capacity_(0)
{
    std::memset(&settings_, 0, sizeof(settings_));
}

qffilter_class::~qffilter_class()
{
    // An output file never committed stays as it was.
    delete out_file_;
}

void qffilter_class::set_ppd_file(const char *path)
{
    // Null becomes an empty text here and in the setters below, because a std::string must not be
    // assigned a null pointer.
    ppdfile_ = path ? path : "";
}

void qffilter_class::set_input_file(const char *path)
{
    psfile_ = path ? path : "";
    // An empty path counts as no input, and build_option_store then skips parse_data.
    has_psfile_ = !psfile_.empty();
}

void qffilter_class::set_options(const char *options)
{
    options_ = options ? options : "";
}

void qffilter_class::set_additional_options(const char *options)
{
    additional_options_ = options ? options : "";
}

void qffilter_class::set_driver(const char *driver)
{
    driver_ = driver ? driver : "";
}

void qffilter_class::set_window_prefs(prefs_class *prefs)
{
    // The window keeps ownership: free_job neither closes nor destroys these prefs and leaves the
    // pointer in place. Passing null ends that arrangement.
    prefs_ = prefs;
    prefs_from_window_ = prefs != nullptr;
}

void qffilter_class::set_job_identity(int32_t jobid, const char *jobname, const char *user,
                                      const char *printer, const char *queue, int32_t copies)
{
    jobid_ = jobid;
    jobname_ = jobname ? jobname : "";
    user_ = user ? user : "";
    printer_ = printer ? printer : "";
    queue_ = queue ? queue : "";
    copies_ = copies;
    // Collation, orientation and the two flags go back to 0, so values set before this call are
    // lost.
    collate_ = 0;
    orientation_ = 0;
    acrobat_ = 0;
    negative_ = 0;
    set_queue_text(queue);
}

void qffilter_class::set_queue_text(const char *queue)
{
    queue_ = queue ? queue : "";
    // "0000" gives qf0; a queue text that is no number gives qf0 as well.
    errno = 0;
    char *end = nullptr;
    long n = std::strtol(queue_.c_str(), &end, 10);
    // Text after the digits is ignored: "0012" gives qf12 and "7abc" gives qf7, while 99999999999
    // is outside int and gives qf0.
    if (errno != 0 || end == queue_.c_str() || n < INT_MIN || n > INT_MAX)
        n = 0;
    internal_queue_ = "qf" + std::to_string(n);
}

// Creates one record in a 0xFF-filled block.
template <typename T> static T *new_record()
{
    void *block = malloc_ff(sizeof(T));
    // Without parentheses after T, a plain record is not zeroed first; writing T() would clear the
    // fill.
    return block ? new (block) T : nullptr;
}

template <typename T> static void free_record(T *&record)
{
    // The record was built by placement new, so its destructor is called by hand and the block
    // goes to free, not delete. Clearing the caller's pointer makes a second call harmless.
    if (record) {
        record->~T();
        std::free(record);
        record = nullptr;
    }
}

int qffilter_class::alloc_job_options()
{
    // Records of an earlier call go first, so calling again does not leak them.
    free_job_objects();
    reader_ = new_record<qffile_class>();
    descr_ = new_record<printer_description>();
    doc_ = new_record<docinfo>();
    page_ = new_record<pageinfo>();
    adjust_ = new_record<color_adjustments>();
    colour_ = new_record<job_color_options>();
    // On failure the records that were created stay until free_job_objects runs.
    if (!reader_ || !descr_ || !doc_ || !page_ || !adjust_ || !colour_ || !store_) {
        std::fputs("qffilter::alloc_job_options: could not allocate classes\n", stderr);
        return QF_NO_MEMORY;
    }
    // The blocks come filled with 0xFF, so an empty text needs its terminator written.
    doc_->driver[0] = '\0';
    page_->size_name[0] = '\0';
    page_->feed_name[0] = '\0';
    page_->tray_name[0] = '\0';
    page_->cartridge_name[0] = '\0';
    page_->paper_name[0] = '\0';
    page_->quality_by_resolution = 0;
    page_->keep_size = 0;
    page_->use_profile_quality = 0;
    doc_->copies = -1;
    doc_->copies_extra = -1;
    doc_->duplex = -1;
    page_->quality_id = -1;
    page_->color_mode = -1;
    page_->dithering = -1;
    return QF_OK;
}

void qffilter_class::free_job_objects()
{
    if (reader_)
        reader_->close();
    free_record(reader_);
    free_record(descr_);
    free_record(doc_);
    free_record(page_);
    free_record(adjust_);
    free_record(colour_);
}

int qffilter_class::build_option_store()
{
    if (store_) {
        store_->close();
        delete store_;
        store_ = nullptr;
    }
    store_ = new (std::nothrow) ini_class();
    // When new_file fails, store_ stays set; the next call or free_job releases it.
    if (!store_ || store_->new_file() != 0)
        return QF_NO_MEMORY;
    store_->set_name("qffilter");
    if (!ppdfile_.empty())
        parse_ppd_file(store_);
    if (has_psfile_)
        parse_data(store_);
    split_job_options(store_);
    return QF_OK;
}

void qffilter_class::free_job()
{
    // The driver is closed first, while the store and the records still exist.
    close_printer_driver();
    if (store_) {
        store_->close();
        delete store_;
        store_ = nullptr;
    }
    free_job_objects();
    // Only prefs that did not come from the window are destroyed here.
    if (prefs_ && !prefs_from_window_) {
        prefs_->close();
        prefs_class::destroy(prefs_);
    }
    if (!prefs_from_window_)
        prefs_ = nullptr;
    free_previewtable();
}
