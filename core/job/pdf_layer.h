// The PDF layer: the PDF library calls the PDF render object makes (open a file, import a
// page, page size and orientation, colour management, band rasterising, output intents and
// colour spaces), written for this driver over MuPDF and Little CMS.
#ifndef QF_JOB_PDF_LAYER_H
#define QF_JOB_PDF_LAYER_H

#include <cstddef>
#include <cstdint>

struct pdf_instance;
struct pdf_rasterizer;
struct pdf_band_context;

// Pixel formats of a band. pdf_pixels_bgra is paper: blue, green, red and alpha 255 in memory
// (a 32-bit ARGB word on this machine), white where the page draws nothing.
enum { pdf_pixels_grey = 1, pdf_pixels_bgra = 5, pdf_pixels_argb = 6, pdf_pixels_cmyk = 9 };

// Boxes of a page for pdfGetBBox.
enum { pdf_box_crop = 2, pdf_box_media = 4 };

// A rectangle of a page in points, y up (the file's own page space): x1 <= x2, y1 <= y2.
struct pdf_rect {
    double x1, y1, x2, y2;
};

// Bytes of fonts, images and other resources one instance keeps by default.
static const size_t pdf_default_store_bytes = (size_t)64 << 20;

// The profiles colour management converts a page with: the default CMYK input profile and
// the output profile (paths, or none).
struct pdf_color_profiles {
    const char *cmyk_input;
    const char *output;
};

// What a band is rendered with: the clip region (x, y, width, height in band pixels) and the
// matrix (a, b, c, d, x, y) from page points (origin top left, y down) to band pixels.
struct pdf_raster_image {
    uint32_t flags;
    int region[4];
    double matrix[6];
};

// An ICC profile of the document: its colour space type (0 RGB, 1 CMYK, 2 grey, 6 ICC-based)
// and, for ICC-based spaces and output intents, the profile bytes (owned by the instance,
// valid until the next query).
struct pdf_color_space {
    int type;
    const unsigned char *profile;
    uint32_t profile_length;
};

// One MuPDF band pixel, premultiplied red, green, blue, alpha, as the layer's alpha, red, green,
// blue (straight): colours divided by the alpha only at shape edges, rounded, at most 255.
inline void pdf_straight_pixel(const unsigned char *rgba, unsigned char *argb)
{
    unsigned a = rgba[3];
    unsigned char r = rgba[0], g = rgba[1], b = rgba[2];
    if (a != 0 && a != 255) {
        unsigned rr = (r * 255u + a / 2) / a, gg = (g * 255u + a / 2) / a,
                 bb = (b * 255u + a / 2) / a;
        r = (unsigned char)(rr > 255 ? 255 : rr);
        g = (unsigned char)(gg > 255 ? 255 : gg);
        b = (unsigned char)(bb > 255 ? 255 : bb);
    }
    argb[0] = (unsigned char)a;
    argb[1] = r;
    argb[2] = g;
    argb[3] = b;
}

// An instance, or none without memory. store_bytes bounds what its library store keeps of
// decoded fonts and images (an instance of each open document holds its own).
pdf_instance *pdfNewPDF(size_t store_bytes = pdf_default_store_bytes);
void pdfDeletePDF(pdf_instance *pdf);
// An output document is not written by this driver: 1.
int pdfCreateNewPDFA(pdf_instance *pdf, const char *output_path);
// Result of opening a file that needs a password other than the one given.
enum { pdf_open_failed = -1, pdf_open_password = -2 };
// Opens a PDF file for import: 0, or negative when it cannot be opened (pdf_open_password
// when it needs another password; a file with an owner password alone opens).
int pdfOpenImportFileA(pdf_instance *pdf, const char *path, int password_type, const char *password);
int pdfCloseFile(pdf_instance *pdf);
int pdfSetImportFlags(pdf_instance *pdf, uint32_t flags);
int pdfSetImportFlags2(pdf_instance *pdf, uint32_t flags);
int pdfImportCatalogObjects(pdf_instance *pdf);
int pdfGetInPageCount(pdf_instance *pdf);
// Makes page n (1-based) the one edited and imported; 1, or 0 when it does not exist.
int pdfEditPage(pdf_instance *pdf, int page);
int pdfImportPageEx(pdf_instance *pdf, int page, double scale_x, double scale_y);
// The imported page n, or none.
void *pdfGetPageObject(pdf_instance *pdf, int page);
// Size of the edited page in points, after its orientation.
double pdfGetPageWidth(pdf_instance *pdf);
double pdfGetPageHeight(pdf_instance *pdf);
// Turns the edited page by 0, 90, 180 or 270 degrees on top of its own /Rotate; 1.
int pdfSetOrientation(pdf_instance *pdf, int degrees);
// The page's own /Rotate (0, 90, 180 or 270 clockwise), which its size and bands already
// show; 0 for none.
int pdfGetPageOrientation(pdf_instance *pdf, void *page);
// A box of the edited page (pdf_box_media, pdf_box_crop): 1, or 0 when the page has none of
// its own (a crop box that the file leaves out).
int pdfGetBBox(pdf_instance *pdf, int boundary, pdf_rect *box);
// The box of what the edited page draws, within its media box, in the page space of
// pdfGetBBox: 1, or 0 when the page draws nothing or cannot be read.
int pdfComputeBBox(pdf_instance *pdf, pdf_rect *box, int flags);
int pdfEndPage(pdf_instance *pdf);
// Colour management of the bands: with an output profile each band is converted from the
// page's profile (the output intent, else srgb.icc for RGB bands or the CMYK input profile)
// to it. dest_cmyk: the bands are CMYK. 0, or -1 when a profile cannot be opened.
int pdfInitColorManagement(pdf_instance *pdf, const pdf_color_profiles *profiles, int dest_cmyk,
                           uint32_t flags);
// A rasteriser painting into a caller's buffer, or none.
pdf_rasterizer *rasCreateRasterizer(pdf_instance *pdf, unsigned char *buffer, int width, int height,
                                    int line_bytes, int pixel_format);
int rasAttachImageBuffer(pdf_rasterizer *ras, unsigned char *buffer, int width, int height,
                         int line_bytes);
void rasDeleteRasterizer(pdf_rasterizer *ras);
// Alpha-RGB bands may stay MuPDF's own premultiplied red, green, blue, alpha when no band
// transform applies (the caller converts each pixel with pdf_straight_pixel, which saves a
// pass over the band); off when the rasteriser is created.
void rasAcceptPremultiplied(pdf_rasterizer *ras, int accept);
// 1 when the last band painted is premultiplied red, green, blue, alpha.
int rasIsPremultiplied(const pdf_rasterizer *ras);
// Renders the page into the rasteriser's buffer: 1, or 0 on a failure (a pdf_pixels_bgra band
// is then blank paper, nothing of a page that failed part way).
int pdfRenderPage(pdf_instance *pdf, void *page, pdf_rasterizer *ras, const pdf_raster_image *image);

// Bands drawn by several threads. The page is first made ready on the instance's own thread
// (its drawing calls recorded once, its images decoded for the scale of the band matrix, the
// band transform made): 1, or 0 on a failure. Every band then draws from what this left, so
// a band comes out the same whichever thread draws it.
int pdfPrepareBands(pdf_instance *pdf, void *page, int pixel_format, const pdf_raster_image *image);
// A thread's own drawing context for the instance's bands (sharing the instance's store of
// fonts and images), or none without memory. Made and deleted on the instance's thread.
pdf_band_context *pdfNewBandContext(pdf_instance *pdf);
void pdfDeleteBandContext(pdf_band_context *band);
// Draws a band of the page made ready with a thread's own context into the rasteriser's
// buffer, as pdfRenderPage would: 1, or 0 on a failure or when the band was stopped. Several
// threads may draw at once, each with its own context and rasteriser.
int pdfRenderBand(pdf_band_context *band, pdf_instance *pdf, void *page, pdf_rasterizer *ras,
                  const pdf_raster_image *image);
// Stops (1) the band the context is drawing as soon as the library looks, or clears the stop
// (0) before its next band. Callers serialise the calls for one context with their own lock.
void pdfStopBand(pdf_band_context *band, int stop);
// Output intents of the document, and intent i's profile.
int pdfGetOutputIntentCount(pdf_instance *pdf);
int pdfGetOutputIntent(pdf_instance *pdf, int index, pdf_color_space *intent);
// Colour spaces of the imported page (its resources and its images).
int pdfGetColorSpaceCount(pdf_instance *pdf);
int pdfGetColorSpaceObj(pdf_instance *pdf, int index, pdf_color_space *space);

#endif
