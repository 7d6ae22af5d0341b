// A short readable summary of a scanned printer description (model, cartridges, papers, print
// modes, page sizes, feeds), for demos and diagnostics.
#include "driverdata/description_summary.h"

#include <cstdio>

#include "driverdata/qffile_class.h"
#include "settings/ini_class.h"
#include "support/text_out.h"

namespace {

// Prints a scanned printer description as short lines of text into the caller's buffer. The model
// name is looked up through the reader, while the rest comes from the record, whose counts bound
// the loops over its lists. The two helpers replace null texts before they reach a %s. One
// text_out carries the buffer through the run, and its cut field becomes the result.
const char *text(const char *t) { return t ? t : ""; }

// The name a user sees: the display name when there is one, else the label.
const char *shown(const char *display, const char *label)
{
    // An empty display name still wins; the label is used for a null pointer.
    return display ? display : text(label);
}

} // namespace

// d must point to a record; reader may be null, which leaves the model name empty.
int description_summary(qffile_class *reader, const printer_description *d, char *buf,
                        size_t size)
{
    if (!buf || size == 0)
        return 1;
    buf[0] = 0;
    text_out out{buf, size, 0, 0};
    const char *model = "";
    ini_class *c = reader ? reader->get_description() : nullptr;
    // The order matters: the item is looked up in the section just selected. If a step fails,
    // model stays "" and the summary goes on.
    if (c && c->select_section(qffile_class::header_section) == 0 &&
        c->select_item("Model") == 0 && c->first_param())
        model = c->first_param();
    out.add("Printer: %s (%s %s, number %d)\n", model, text(d->module), text(d->printer_id),
            d->printer_number);
    out.add("Cartridges (%d):", d->cartridge_count);
    // The first name follows a blank, later ones a comma: "Cartridges (2): A, B".
    for (int i = 0; i < d->cartridge_count; i++)
        out.add("%s%s", i ? ", " : " ", text(d->cartridges[i].name));
    out.add("\nPapers (%d):\n", d->paper_count);
    for (int i = 0; i < d->paper_count; i++)
        out.add("  %d %s\n", d->papers[i].id,
                shown(d->papers[i].display_name, d->papers[i].label));
    out.add("Print modes (%d):\n", d->mode_count);
    for (int i = 0; i < d->mode_count; i++)
        out.add("  %s: %dx%d dpi (printer %dx%d)\n",
                shown(d->modes[i].display_name, d->modes[i].label), d->modes[i].app_dpi_x,
                d->modes[i].app_dpi_y, d->modes[i].printer_dpi_x, d->modes[i].printer_dpi_y);
    out.add("Page sizes (%d):\n", d->pagesize_count);
    for (int i = 0; i < d->pagesize_count; i++) {
        const desc_pagesize &s = d->pagesizes[i];
        out.add("  %d %s: %d x %d%s\n", s.id, shown(s.display_name, s.label), s.width,
                s.height, s.type == 1 ? " (borderless)" : "");
    }
    out.add("Feeds (%d):", d->feed_count);
    for (int i = 0; i < d->feed_count; i++)
        out.add("%s%s", i ? ", " : " ", text(d->feeds[i].name));
    out.add("\n");
    return out.cut;
}
