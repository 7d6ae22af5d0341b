// layout, the layout XML reader: pages and placed objects of a file written by the composer
// window, read with TinyXML after checks of its size and nesting, every number checked before
// it becomes a length of the page composer.
#include "job/layout.h"
#include "support/result_codes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <tinyxml.h>

#include "support/support.h"

// Largest length in a layout file, in 1/100 inch.
static const double max_length = 1e6;

// TinyXML's white-space switch is process-wide: set once, before the first file is read.
static void keep_white_space()
{
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

// The deepest element nesting of an XML text (tags, comments, declarations and CDATA told
// apart), stopping as soon as limit is exceeded.
static int nesting_depth(const char *p, const char *end, int limit)
{
    int depth = 0, deepest = 0;
    auto skip_to = [&](const char *mark) {
        const char *at = std::search(p, end, mark, mark + std::strlen(mark));
        p = at == end ? end : at + std::strlen(mark);
    };
    while (p < end && deepest <= limit) {
        if (*p != '<') {
            p++;
            continue;
        }
        if (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0) {
            skip_to("-->");
        } else if (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            skip_to("]]>");
        } else if (end - p >= 2 && (p[1] == '?' || p[1] == '!')) {
            skip_to(">");
        } else if (end - p >= 2 && p[1] == '/') {
            // A stray end tag closes nothing: the count never goes below the top level.
            if (depth > 0)
                depth--;
            skip_to(">");
        } else {
            // An opening tag: quoted attribute values may hold '>'.
            char quote = 0;
            const char *q = p + 1;
            for (; q < end; q++) {
                if (quote) {
                    if (*q == quote)
                        quote = 0;
                } else if (*q == '"' || *q == '\'') {
                    quote = *q;
                } else if (*q == '>') {
                    break;
                }
            }
            bool empty = q < end && q[-1] == '/';
            if (!empty && ++depth > deepest)
                deepest = depth;
            p = q < end ? q + 1 : end;
        }
    }
    return deepest;
}

// The element's text, when its first child is text.
static const char *text_of(const TiXmlElement *e)
{
    return e->GetText();
}

static bool named(const TiXmlElement *e, const char *name)
{
    return support::stricmp(e->Value(), name) == 0;
}

// A float value as sscanf("%f") reads it in the C locale ("." as decimal point whatever the
// process's locale, which the composer takes from its user); the value stays as it was when
// none is there.
static void read_float(const TiXmlElement *e, float *v)
{
    static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    const char *t = text_of(e);
    if (!t)
        return;
    char *end = nullptr;
    float f = c_numeric ? strtof_l(t, &end, c_numeric) : std::strtof(t, &end);
    if (end != t)
        *v = f;
}

// An integer value as sscanf("%d") reads it; the value stays as it was when none is there.
// false when the number does not fit an int (the object is then refused).
static bool read_int(const TiXmlElement *e, int *v)
{
    const char *t = text_of(e);
    if (!t)
        return true;
    errno = 0;
    char *end = nullptr;
    long long i = std::strtoll(t, &end, 10);
    if (end == t)
        return true;
    if (errno == ERANGE || i < INT_MIN || i > INT_MAX)
        return false;
    *v = (int)i;
    return true;
}

// 1/100 inch to 1/1000 inch, rounded to the nearest (halves away from zero), so that a
// position left of or above the sheet lands where the window showed it.
static int thousandths(float v)
{
    return (int)std::lround((double)v * 10.0);
}

static bool usable_length(float v)
{
    return std::isfinite(v) && std::fabs(v) <= max_length;
}

int layout::xml_page_layout(job_settings *job, pagerender_class *composer, int render_format,
                            const char *document_name, const char *xml_path)
{
    job_ = job;
    composer_ = composer;
    render_format_ = render_format;
    paper_width_ = job->page_width;
    paper_height_ = job->page_height;
    composer->set_mode(0, 0);
    composer->set_rgb_input_profile("srgb.icc");
    composer->set_cmyk_input_profile(job->cmyk_space_profile);
    composer->set_rgb_output_profile(job->rgb_profile);
    composer->set_cmyk_output_profile(job->cmyk_profile);
    composer->set_color_management(job->intent);
    int r = composer->add_document(document_name, (int)job->area_width, (int)job->area_height,
                                   &document_id_, render_doc_unknown);
    if (r == 0)
        r = add_alignment_document();
    if (r != 0)
        return r;

    // Size and nesting are checked before TinyXML parses (its parser recurses).
    struct stat st;
    FILE *f = stat(xml_path, &st) == 0 && S_ISREG(st.st_mode) ? std::fopen(xml_path, "rbe") : nullptr;
    if (!f) {
        g_os->printerror("layout::xml_page_layout: could not load xml file");
        g_os->printlog_text(xml_path);
        return QF_NOT_OPENED;
    }
    if (st.st_size > max_xml_bytes) {
        std::fclose(f);
        g_os->printerror("layout::xml_page_layout: xml file too large");
        return QF_FAILED;
    }
    long size = 0;
    char *text = g_support->load_file_into_buffer(f, &size);
    std::fclose(f);
    if (!text)
        return QF_NO_MEMORY;
    int depth = nesting_depth(text, text + size, max_xml_depth);
    if (depth > max_xml_depth) {
        g_support->memfree(text);
        g_os->printerror("layout::xml_page_layout: xml file nested too deep");
        return QF_FAILED;
    }
    // TinyXML parses the text read here (its own file loader lets the parser read past the
    // end of its buffer): line ends made "\n" as its loader does, and zero bytes behind.
    char *padded = (char *)g_support->memalloc((uint32_t)size + xml_padding, "layout: xml text");
    if (!padded) {
        g_support->memfree(text);
        return QF_NO_MEMORY;
    }
    long n = 0;
    for (long i = 0; i < size; i++) {
        if (text[i] == '\r') {
            padded[n++] = '\n';
            if (i + 1 < size && text[i + 1] == '\n')
                i++;
        } else {
            padded[n++] = text[i];
        }
    }
    std::memset(padded + n, 0, (size_t)(size + xml_padding - n));
    g_support->memfree(text);
    keep_white_space();
    TiXmlDocument doc;
    doc.Parse(padded, nullptr, TIXML_ENCODING_UNKNOWN);
    g_support->memfree(padded);
    if (doc.Error() || !size) {
        g_os->printerror("layout::xml_page_layout: could not load xml file");
        g_os->printlog_text(xml_path);
        return QF_NOT_OPENED;
    }
    const TiXmlElement *root = doc.FirstChildElement();
    if (!root || !named(root, "dokument")) {
        g_os->printlog("layout::xml_page_layout: wrong xml file contents");
        return QF_FAILED;
    }
    int pages = 0;
    for (const TiXmlElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!named(e, "Page"))
            continue;
        if (++pages > max_xml_pages) {
            g_os->printerror("layout::xml_page_layout: more than %d pages", max_xml_pages);
            return QF_FAILED;
        }
        g_os->printlog("layout::xml_add_object: new page");
        r = xml_add_page(e);
        if (r == 0)
            r = add_alignment_object();
        if (r != 0)
            return r;
    }
    return 0;
}

int layout::xml_add_page(const void *page_node)
{
    const TiXmlElement *page = (const TiXmlElement *)page_node;
    float v[6] = {0, 0, 0, 0, 0, 0};  // width, height, top, left, right, bottom
    static const char *const names[6] = {"width", "height", "top", "left", "right", "bottom"};
    bool have_page = false;
    object_count_ = 0;
    for (const TiXmlElement *e = page->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (named(e, "PaperDimensions")) {
            for (const TiXmlElement *d = e->FirstChildElement(); d; d = d->NextSiblingElement())
                for (int i = 0; i < 6; i++)
                    if (named(d, names[i]))
                        read_float(d, &v[i]);
            char line[256];
            std::snprintf(line, sizeof line, "layout::xml_add_object: page dimensions %g x %g margins lrtb %g %g %g %g",
                          v[0], v[1], v[2], v[3], v[4], v[5]);
            g_os->printlog_text(line);
            if (!usable_length(v[0]) || !usable_length(v[1]) || v[0] <= 0 || v[1] <= 0) {
                g_os->printerror("layout::xml_add_page: wrong page dimensions");
                have_page = false;
                continue;
            }
            int64_t xw = thousandths(v[0]), xh = thousandths(v[1]);
            if (xw <= 0 || xh <= 0) {
                // A paper that rounds to nothing in 1/1000 inch makes no page.
                g_os->printerror("layout::xml_add_page: wrong page dimensions");
                have_page = false;
                continue;
            }
            int64_t width = job_->page_width, height = job_->page_height;
            if (xw != paper_width_ || xh != paper_height_) {
                g_os->printlog("layout::xml_add_page: xml has different page size: job: %d x %d, xml: %d x %d custom: %d",
                               (int)paper_width_, (int)paper_height_, (int)xw, (int)xh, (int)job_->custom_size);
                if (job_->custom_size) {
                    if (xw < xh && xh <= job_->autorotate + 1) {
                        int sum = job_->rotation + 90;
                        job_->rotation = sum >= 360 ? sum - 360 : sum;
                    }
                    if (xw < paper_width_)
                        paper_width_ = job_->page_width = xw;
                    width = job_->page_width;
                    if (xh < paper_height_)
                        paper_height_ = job_->page_height = xh;
                    height = job_->page_height;
                }
            }
            int r = add_job_page(width, height);
            if (r != 0)
                return r;
            if (job_->cd_mask_outer > 0)
                composer_->set_cd_mask((int)job_->center_x, (int)job_->center_y, (int)job_->cd_mask_inner,
                                       (int)job_->cd_mask_outer);
            composer_->set_page_transform((int)job_->area_x, (int)job_->area_y, (int)job_->scale_x,
                                          (int)job_->scale_y);
            composer_->rotate_page(job_->rotation);
            have_page = true;
            object_count_ = 0;
        } else if (named(e, "PageElement") && have_page) {
            if (++object_count_ > max_xml_objects) {
                g_os->printerror("layout::xml_add_page: more than %d objects on a page", max_xml_objects);
                return QF_FAILED;
            }
            int r = xml_add_object(e);
            if (r != 0)
                return r;
        }
    }
    return 0;
}

int layout::xml_add_object(const void *node)
{
    const TiXmlElement *element = (const TiXmlElement *)node;
    int page_index = 0, type = 0, doc_id = 0;
    // Basewidth, Baseheight, Width, Height, XPos, YPos, Rotation, CropTop, CropLeft, CropRight,
    // CropBottom.
    static const char *const names[11] = {"Basewidth", "Baseheight", "Width",    "Height",
                                          "XPos",      "YPos",       "Rotation", "CropTop",
                                          "CropLeft",  "CropRight",  "CropBottom"};
    float v[11] = {0};
    char path[QF_PATH_MAX] = "";
    bool integers_ok = true;
    for (const TiXmlElement *e = element->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (named(e, "SourcePage") || named(e, "PageIdx")) {
            integers_ok = read_int(e, &page_index) && integers_ok;
        } else if (named(e, "SourceFilePath")) {
            const char *t = text_of(e);
            support::safe_strncpy(path, t ? t : "", sizeof path);
        } else if (named(e, "DocID")) {
            integers_ok = read_int(e, &doc_id) && integers_ok;
        } else if (named(e, "Type")) {
            const char *t = text_of(e);
            if (t && std::strcmp(t, "TIFF") == 0)
                type = render_doc_image;
            else if (t && std::strcmp(t, "PDF") == 0)
                type = render_doc_pdf;
            else if (t && std::strcmp(t, "EPS") == 0)
                type = render_doc_eps;
        } else if (named(e, "ImageDimensions")) {
            for (const TiXmlElement *d = e->FirstChildElement(); d; d = d->NextSiblingElement())
                for (int i = 0; i < 11; i++)
                    if (named(d, names[i]))
                        read_float(d, &v[i]);
        }
    }
    bool numbers_ok = integers_ok;
    for (float x : v)
        numbers_ok = numbers_ok && usable_length(x);
    for (int i = 7; i < 11; i++)
        if (v[i] < 0)
            v[i] = 0;
    char line[512];
    std::snprintf(line, sizeof line,
                  "layout::xml_add_object: object source %d position %g x %g size %g x %g crop lrtb %g %g %g %g",
                  page_index, v[4], v[5], v[2], v[3], v[7], v[8], v[9], v[10]);
    g_os->printlog_text(line);
    // Turns are counted modulo one full turn; the page composer's sense is the other way round.
    // Rounded to the nearest degree both ways: -90 stays -90.
    int r_deg = numbers_ok ? (int)(std::lround(v[6]) % 360) : 0;
    if (r_deg < 0)
        r_deg += 360;
    int rotation = r_deg > 0 ? 360 - r_deg : 0;
    int w = numbers_ok ? thousandths(v[2]) : 0, h = numbers_ok ? thousandths(v[3]) : 0;
    if (rotation == 90 || rotation == 270)
        std::swap(w, h);
    int base_w = numbers_ok ? thousandths(v[0]) : 0, base_h = numbers_ok ? thousandths(v[1]) : 0;
    // A source path is only ever a document to read: no directory, nothing a program could
    // take for an option.
    struct stat st;
    bool path_ok = !path[0] || (path[0] != '-' && !(stat(path, &st) == 0 && S_ISDIR(st.st_mode)));
    if (!numbers_ok || (page_index < 0 && !path[0]) || w <= 0 || h <= 0 || base_w <= 0 || base_h <= 0 ||
        !path_ok) {
        g_os->printerror("layout::xml_add_object: wrong object parameters: source %d, size: %d x %d",
                         page_index, w, h);
        return 0;
    }
    int crop_top = thousandths(v[7]), crop_left = thousandths(v[8]), crop_right = thousandths(v[9]),
        crop_bottom = thousandths(v[10]);
    int x = thousandths(v[4]), y = thousandths(v[5]);
    int id = document_id_;
    if (type != 0) {
        if (composer_->add_document(path, base_w, base_h, &id, type) != 0)
            return QF_NO_MEMORY;
    } else {
        composer_->set_document_size(document_id_, base_w, base_h);
    }
    int r = composer_->add_object(id, page_index, rotation, crop_left, crop_right, crop_top,
                                  crop_bottom, x, y, w, h);
    if (r == QF_NO_MEMORY)
        return r;
    if (r != 0)
        g_os->printerror("layout::xml_add_object: wrong object parameters: source %d, size: %d x %d",
                         page_index, w, h);
    return 0;
}
