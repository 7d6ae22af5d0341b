// layout: turns a job's settings into a layout of the page composer, either automatically (one
// template page in cycle mode, a CD/DVD label, the alignment pattern) or from a layout XML file
// that the composer window wrote.
#ifndef QF_JOB_LAYOUT_H
#define QF_JOB_LAYOUT_H

#include <cstdint>

#include "job/job_settings.h"
#include "job/pagerender_class.h"

class layout {
public:
    // Limits of a layout XML file read by the print path.
    static const long max_xml_bytes = 16L << 20;
    static const int max_xml_depth = 16;
    static const int max_xml_pages = 10000;
    static const int max_xml_objects = 10000;
    // Zero bytes behind the layout text handed to the XML parser.
    static const int xml_padding = 16;

    layout();
    ~layout() {}

    // The job's document on one template page in cycle mode (the composer must be in cycle
    // mode): 0, or the first failure of the composer (-4).
    int create_page_layout(job_settings *job, pagerender_class *composer, int render_format,
                           const char *document_name);
    int add_single_page();
    int add_cd_page();
    // Two pages of the job's document, each turned 270 and filling one half of the paper.
    int add_two_up_page();
    // The alignment pattern document and its object at a random place (with paper mode flags).
    int add_alignment_document();
    int add_alignment_object();

    // Reads a layout XML file into the composer (normal mode): 0, -5 when it cannot be loaded,
    // -999 for a file that is not a layout (wrong root, too large, too deep, too many pages or
    // objects), -4 when the composer runs out of memory.
    int xml_page_layout(job_settings *job, pagerender_class *composer, int render_format,
                        const char *document_name, const char *xml_path);

private:
    // A page of the job's margins, resolutions and the layout's format, of the given size.
    int add_job_page(int64_t width, int64_t height);
    // The margins of the sheet in the job document's lengths (0 for a disc label).
    void document_crops();
    int xml_add_page(const void *page);
    int xml_add_object(const void *element);
    int object_count_;

    job_settings *job_;
    pagerender_class *composer_;
    int render_format_;
    int document_id_;
    int alignment_document_id_;
    int64_t paper_width_, paper_height_;
    int64_t crop_left_, crop_right_, crop_top_, crop_bottom_;
    bool on_sheet_;   // the document is the sheet, shown inside its margins
};

#endif
