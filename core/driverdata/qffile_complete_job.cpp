// Job-time completion of the document record (printer family, model, duplex mode) and of a
// printer control command from the open printer description.
#include "driverdata/qffile_class.h"

#include <cstdio>
#include <cstring>

#include "driverdata/qffile_reading.h"
#include "settings/ini_class.h"
#include "support/support.h"

using namespace qffile_reading;

// Fills the two job-time records through one shared cursor, description_: each item is read from
// whichever section was selected last, so every read depends on the select before it. The document
// part goes from the Driver section to a duplex section and keeps the finished record in doc_,
// where the page code later finds the module name, so the document has to be completed before its
// pages. The command part finds its section by the number the caller has already put into the
// record. An early return leaves the caller's record partly filled.
int qffile_class::complete_docinfo(docinfo *doc)
{
    ini_class *c = description_;
    if (!doc || !c)
        return QF_FAILED;
    c->set_name("qffile_class::complete_docinfo");
    int result = c->select_section("Driver");
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_docinfo: section 'driver' not found");
        return result;
    }
    const char *module = c->getitemstring("Module");
    if (!module)
        return QF_NOT_FOUND;
    support::safe_strncpy(doc->module, module, sizeof(doc->module));
    const char *id = c->getitemstring("Id");
    if (!id)
        return QF_NOT_FOUND;
    support::safe_strncpy(doc->id, id, sizeof(doc->id));
    doc->number = 0;
    opt_number(c, "Number", &doc->number);
    int32_t values[QF_CONTROL_PARAMS];
    // A missing item gives a negative count and fails the call; a short one is accepted and
    // padded, so "Param" with two numbers leaves entries 2 and 3 at 0.
    int n = opt_numbers(c, "Param", values, 4);
    if (n < 0) {
        g_os->printerror("qffile_class::complete_docinfo: item 'param' not found");
        return QF_NOT_FOUND;
    }
    for (int i = 0; i < 4; i++)
        doc->driver_param[i] = i < n ? values[i] : 0;
    doc->printer_copies = 0;
    opt_number(c, "PrinterCopies", &doc->printer_copies);
    // Only the job engine asks a printer to collate, once it knows the printer's language.
    doc->collate = 0;

    char section[32];
    std::snprintf(section, sizeof(section), "duplex%d", doc->duplex);
    bool selected = c->select_section(section) == 0;
    // Any doc_flags value but 0 forces manual duplex, even where the section for the mode exists.
    if (!selected || doc->doc_flags != 0) {
        // Manual duplex: the printer's own section 0 with one of the manual names.
        selected = c->select_section("duplex0") == 0;
        support::safe_strncpy(doc->duplex_name,
                              doc->duplex == 2 || doc->doc_flags == 2 ? "Landscape (manual)"
                                                                      : "Portrait (manual)",
                              sizeof(doc->duplex_name));
        // Not fatal: the call goes on with the manual name and zero parameters.
        if (!selected)
            g_os->printerror("qffile_class::complete_docinfo: section 'duplex%d' not found",
                             doc->duplex);
    } else {
        const char *name = c->getitemstring("Name");
        if (!name)
            return QF_NOT_FOUND;
        support::safe_strncpy(doc->duplex_name, name, sizeof(doc->duplex_name));
    }
    // Without any duplex section the current section is another one: its "Param" is not
    // the duplex mode's.
    std::memset(doc->duplex_param, 0, sizeof(doc->duplex_param));
    if (selected) {
        n = opt_numbers(c, "Param", values, 4);
        for (int i = 0; i < n; i++)
            doc->duplex_param[i] = values[i];
    }
    // Reached on success alone, so a failed call leaves the previous document in doc_.
    doc_ = *doc;
    return QF_OK;
}

int qffile_class::complete_controlinfo(controlinfo *control)
{
    ini_class *c = description_;
    if (!control || !c)
        return QF_FAILED;
    c->set_name("qffile_class::complete_controlinfo");
    char section[32];
    std::snprintf(section, sizeof(section), "Control%d", control->control);
    int result = c->select_section(section);
    if (result != QF_OK) {
        g_os->printerror("qffile_class::complete_controlinfo: section 'control' not found");
        return result;
    }
    const char *type = c->getitemstring("Type");
    if (!type)
        return QF_NOT_FOUND;
    if (control_type(type, &control->type) != 0) {
        g_os->printerror("qffile_class::complete_controlinfo: param 'control/type' not legal");
        return QF_NOT_FOUND;
    }
    // Cleared first because the item is optional here: a missing or short list leaves zeros, not
    // the caller's old values.
    std::memset(control->param, 0, sizeof(control->param));
    opt_numbers(c, "Param", control->param, QF_CONTROL_PARAMS);
    return QF_OK;
}
