// cgats: the XHTML colour accuracy report of a measured evaluation chart: header, verdict,
// criteria against their tolerances and one row per evaluated patch.
#include "calibration/cgats.h"

#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "calibration/colour_conversion.h"
#include "calibration/colour_evaluation.h"
#include "calibration/evaluation_tables.h"
#include "calibration/report_markup.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "support/malloc_ff.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/replace_file.h"

namespace {

// Colours of the page.
const int colour_light = 0xF0F0F0;
// These are 0xRRGGBB numbers printed with %06x behind a # sign, so colour_exceeded reaches the
// page as #ff4444.
const int colour_dark = 0xDDDDDD;
const int colour_header = 0xD0D0D0;
const int colour_exceeded = 0xFF4444;
const int colour_warning = 0xFFDD22;

// The labels of the page: locale key and the default where the key is missing. A key may
// stand twice with two defaults.
enum label_id {
    L_HEADLINE, L_PRINTER, L_PROFILE, L_PAPER, L_INK, L_CUSTOMER, L_REFERENCE, L_DATE,
    L_RESULT, L_PASSED, L_FAILED, L_CRITERION, L_STANDARD, L_RECOMMENDED, L_EXCEEDED, L_WARN,
    L_OK, L_FIELD, L_MEASURE_HEADLINE, L_TARGET, L_REFERENCE_VALUE, L_MEASURE_VALUE,
    L_DIFFERENCE, L_AVG_DE, L_MAX_DE, L_PAPER_WHITE, L_PRIMARY_DE, L_PRIMARY_DH, L_GREY_DH,
    LABEL_COUNT
};

// The rows are indexed by label_id, so they must stand in the order of the enum. A surplus row
// does not compile, but a missing one goes unnoticed and leaves null pointers at the end, and a
// swapped pair puts the wrong words on the page.
const struct {
    const char *key;
    const char *def;
} label_keys[LABEL_COUNT] = {
    {"label_eval_headline", "Profile color accuracy report"},
    {"label_eval_printer", "Printer"},
    {"label_eval_profile", "Profile"},
    {"label_eval_paper", "Paper"},
    {"label_eval_ink", "Ink"},
    {"label_eval_customer", "Customer"},
    {"label_eval_reference", "Reference data"},
    {"label_eval_date", "Date and Time"},
    {"label_eval_result", "Result"},
    {"label_eval_passed", "Test passed - print conforms with standard tolerance values"},
    {"label_eval_failed", "Test failed - print exceeds standard tolerance values"},
    {"label_eval_criterion", "Criterion"},
    {"label_eval_standard", "Tolerance<br>Standard"},
    {"label_eval_recommended", "Tolerance<br>Recommended"},
    {"label_eval_exceeded", "not OK"},
    {"label_eval_warn", "just OK"},
    {"label_eval_ok", "OK"},
    {"label_eval_field", "Field"},
    {"label_eval_measure", "Measurement Values"},
    {"label_eval_target", "Target Color"},
    {"label_eval_reference", "Reference Value"},
    {"label_eval_measure", "Measurement Value"},
    {"label_eval_difference", "Color Difference"},
    {"label_eval_avgdeltae", "Average &Delta;E"},
    {"label_eval_maxdeltae", "Max. &Delta;E"},
    {"label_eval_paperwhite", "Paper white &Delta;E"},
    {"label_eval_prideltae", "Primary colors max. &Delta;E"},
    {"label_eval_prideltah", "Primary colors max. &Delta;H"},
    {"label_eval_grey3c", "Composite gray average &Delta;H"},
};

const int label_size = 512;
// This limits the escaped text, not the stored one. Escaping can lengthen a text, as an ampersand
// turns into a whole entity, so the room has to be larger than the longest plain value.
const int text_size = 2048;

// The reference name of the printed characterisation.
const char reference_name[] = "ISO Coated v2 (ECI)";
const char program_name[] = "Quillforge";
const char program_version[] = "3.01-1";

// Column titles of the patch table; nullptr marks a spacer column.
const char *const column_titles[] = {
    "Nr.", "C", "M", "Y", "K", nullptr, "L", "a", "b", nullptr, "L", "a", "b", nullptr,
    "&Delta;E", nullptr, "&Delta;L", "&Delta;a", "&Delta;b", "&Delta;C", "&Delta;H"};

// The texts the page is written from: labels (markup of our own) and the user's texts,
// escaped.
struct report_texts {
    char label[LABEL_COUNT][label_size];
    char printer[text_size];
    char profile[text_size];
    // Two escaped texts of at most 2047 characters, the three characters of " / " and the
    // terminator make 4098 bytes, so a full pair fits into these 4100 without being cut.
    char paper[2 * text_size + 4];
    char ink[2 * text_size + 4];
    char customer[text_size];
    char date[text_size];
};

// A text item of the preferences store, escaped ("" without a store or a value).
void store_text(prefs_class *prefs, int item, int display, char *out, size_t size)
{
    // Stays null without a store, and the item getters may give null too; both cases end as the
    // empty string below, so the page shows an empty cell.
    const char *text = nullptr;
    if (prefs)
        text = display ? prefs->get_item_text(item) : prefs->get_item_strval(item);
    report_markup::escape_text(text ? text : "", out, size);
}

// "first / second" of two escaped store texts.
void store_pair(prefs_class *prefs, int first, int second, char *out, size_t size)
{
    // Each half is escaped on its own before joining, so the separator is not escaped. When both
    // items are empty the result is still " / ", not an empty string.
    char a[text_size], b[text_size];
    store_text(prefs, first, 0, a, sizeof a);
    store_text(prefs, second, 0, b, sizeof b);
    snprintf(out, size, "%s / %s", a, b);
}

// The locale strings of the system layer's language; nullptr without memory. A missing string
// file leaves every label at its default.
localefile_class *open_locale()
{
    void *block = malloc_ff(sizeof(localefile_class));
    if (!block)
        return nullptr;
    // The object is built in place because its memory comes from malloc_ff and not from new. This
    // lets a lack of memory be reported by a null pointer, and it obliges close_locale to destroy
    // and free in two separate steps.
    localefile_class *texts = new (block) localefile_class();
    g_os->set_use_language(1);
    texts->open(g_os->get_language(), 0);
    texts->select_section("qfcfg_profiles_evaluation");
    return texts;
}

void close_locale(localefile_class *texts)
{
    // The steps undo open_locale in reverse: close the strings, run the destructor by hand, then
    // free the raw block. A plain delete would not match the way the memory was obtained.
    texts->close();
    texts->~localefile_class();
    std::free(texts);
}

// The results of the criteria rows: the label, value, suffix, and the two tolerances.
struct criterion_row {
    label_id label;
    double value;
    int patch;          // -1: no suffix
    // Both are upper limits in the unit of the value; in the rows of write_criteria the
    // recommended one is the smaller of the two.
    double standard, recommended;
};

int result_colour(criterion_result r, int row_colour)
{
    // A result that is neither exceeded nor a warning takes the colour of its row, so an OK cell
    // does not stand out.
    return r == CRITERION_EXCEEDED ? colour_exceeded : (r == CRITERION_WARNING ? colour_warning : row_colour);
}

int mark_colour(int exceeded, int warning, int row_colour)
{
    // Exceeded is asked first and wins when both flags are set, so a cell is never yellow while
    // its hard limit is broken.
    return exceeded ? colour_exceeded : (warning ? colour_warning : row_colour);
}

void write_head(FILE *f, const report_texts &t)
{
    // The strings go into the markup as they are. That is right because the labels may carry tags
    // of their own, such as the <br> in the tolerance titles, and the user's texts were escaped
    // when report_texts was filled; a new field must be escaped there too.
    fprintf(f, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
               "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
               "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n");
    fprintf(f, "    <head>\n    <meta http-equiv=\"content-type\" content=\"text/html;charset=utf-8\" />\n"
               "    <title>%s</title>\n    </head>\n    <body>\n", t.label[L_HEADLINE]);
    fprintf(f, "<h2>%s</h2>\n", t.label[L_HEADLINE]);

    fprintf(f, "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
               "    <tr bgcolor=\"#%06x\" height=\"16\">\n        <td align=\"left\"><b>%s</b></td>\n"
               "        <td width=\"40\"></td>\n        <td align=\"left\"><b>%s</b></td>\n    </tr>\n",
            colour_header, program_name, program_version);
    const struct {
        label_id label;
        const char *text;
    } rows[] = {{L_PRINTER, t.printer}, {L_PROFILE, t.profile},   {L_PAPER, t.paper},
                {L_INK, t.ink},         {L_CUSTOMER, t.customer}, {L_REFERENCE, reference_name},
                {L_DATE, t.date}};
    // Counts the rows for the striping: the first row has n = 0 and is light, the second has n = 1
    // and is dark, and so on.
    int n = 0;
    for (const auto &row : rows)
        fprintf(f, "    <tr bgcolor=\"#%06x\" height=\"16\">\n        <td align=\"left\">%s</td>\n"
                   "        <td width=\"12\"></td>\n        <td align=\"left\">%s</td>\n    </tr>\n",
                n++ % 2 ? colour_dark : colour_light, t.label[row.label], row.text);
    fprintf(f, "</table>\n");
}

void write_criteria(FILE *f, const report_texts &t, const evaluation_summary &s)
{
    fprintf(f, "<h3>%s</h3>\n", t.label[L_RESULT]);
    // The overall verdict is taken from the summary and not worked out from the rows below.
    // Changing a tolerance in that table alters the row's own result but not this line.
    fprintf(f, "<b>%s</b> <p />", t.label[s.passed ? L_PASSED : L_FAILED]);
    fprintf(f, "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
               "    <tr bgcolor=\"#%06x\" height=\"16\">\n"
               "        <td align=\"center\" colspan=\"2\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\"><b>%s</b></td>\n    </tr>\n",
            colour_header, t.label[L_CRITERION], t.label[L_STANDARD], t.label[L_RECOMMENDED],
            t.label[L_RESULT]);
    // The order here is the order on the page. Each row names its label, its value, the patch that
    // caused it (or -1 for averages and the paper white), the standard tolerance and the
    // recommended one; the average, for instance, is judged against 3.0 and 2.5.
    const criterion_row rows[] = {
        {L_AVG_DE, s.average_de, -1, 3.0, 2.5},
        {L_MAX_DE, s.max_de, s.max_de_patch, 6.0, 5.0},
        {L_PAPER_WHITE, s.paper_white_de, -1, 3.0, 2.5},
        {L_PRIMARY_DE, s.primary_max_de, s.primary_de_patch, 5.0, 4.0},
        {L_PRIMARY_DH, s.primary_max_dh, s.primary_dh_patch, 2.5, 2.0},
        {L_GREY_DH, s.grey_average_dh, -1, 1.5, 1.2},
    };
    int n = 0;
    for (const criterion_row &row : rows) {
        const int row_colour = n++ % 2 ? colour_dark : colour_light;
        // A label of at most 511 characters, two brackets, a blank, a number of up to 11
        // characters and the terminator come to 526 bytes, which fit into the 544 here.
        char suffix[label_size + 32] = "";
        // Patch numbers count from 0, so 0 is a real patch and has to get its suffix; the test
        // must not become "greater than 0".
        if (row.patch >= 0)
            snprintf(suffix, sizeof suffix, "(%s %d)", t.label[L_FIELD], row.patch);
        // The unrounded value is judged while the page shows one decimal. An average of 2.54 is
        // printed as 2.5, equal to the recommended tolerance, although judge is given 2.54.
        const criterion_result r = colour_evaluation::judge(row.value, row.standard, row.recommended);
        const label_id verdict = r == CRITERION_EXCEEDED ? L_EXCEEDED : (r == CRITERION_WARNING ? L_WARN : L_OK);
        fprintf(f, "    <tr bgcolor=\"#%06x\" height=\"16\">\n        <td align=\"right\">%s = &nbsp; </td>\n"
                   "        <td align=\"left\">%3.1f %s</td>\n        <td></td>\n"
                   "        <td align=\"center\">%3.1f</td>\n        <td></td>\n"
                   "        <td align=\"center\">%3.1f</td>\n        <td></td>\n"
                   "        <td align=\"right\" bgcolor=\"#%06x\">%s</td>\n    </tr>\n",
                row_colour, t.label[row.label], row.value, suffix, row.standard, row.recommended,
                result_colour(r, row_colour), t.label[verdict]);
    }
    fprintf(f, "</table>\n");
}

void write_patch_head(FILE *f, const report_texts &t)
{
    fprintf(f, "<h3>%s</h3>\n", t.label[L_MEASURE_HEADLINE]);
    // The spans have to add up to the columns of the rows below: 3 + 5 + 1 + 3 + 1 + 3 + 1 + 7 =
    // 24. The last group of 7 covers the total difference, a spacer and the five single
    // differences.
    fprintf(f, "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\">\n"
               "    <tr bgcolor=\"#%06x\" height=\"16\">\n"
               "        <td width=\"16\"></td>\n        <td width=\"16\"></td>\n        <td width=\"16\"></td>\n"
               "        <td align=\"center\" colspan=\"5\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\" colspan=\"3\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\" colspan=\"3\"><b>%s</b></td>\n        <td width=\"12\"></td>\n"
               "        <td align=\"center\" colspan=\"7\"><b>%s</b></td>\n    </tr>\n",
            colour_header, t.label[L_TARGET], t.label[L_REFERENCE_VALUE], t.label[L_MEASURE_VALUE],
            t.label[L_DIFFERENCE]);
    // Three untitled cells stand above the colour swatches and the mark of write_patch_row; with
    // the 21 entries of column_titles they make the 24 columns. A new title needs a cell in the
    // patch row and a wider span in the group heading.
    fprintf(f, "    <tr bgcolor=\"#%06x\" height=\"16\">\n        <td></td>\n        <td></td>\n        <td></td>\n",
            colour_header);
    for (const char *title : column_titles) {
        if (title)
            fprintf(f, "        <td align=\"right\" width=\"40\">%s</td>\n", title);
        else
            fprintf(f, "        <td></td>\n");
    }
    fprintf(f, "    </tr>\n");
}

void write_patch_row(FILE *f, int k, const evaluation_reference &ref, const measured_patch &m,
                     const evaluation_patch &p)
{
    // The shade follows the chart number and not the count of rows written. Where patches are left
    // out, neighbours may share a shade: 3 and 5 are both dark if 4 is skipped.
    const int row_colour = k % 2 ? colour_dark : colour_light;
    const double ref_lab[3] = {ref.ref_l, ref.ref_a, ref.ref_b};
    // The table holds the reference as Lab values, but display_rgb takes XYZ, so they are
    // converted just for the swatch.
    double ref_xyz[3];
    colour_conversion::lab_to_xyz(ref_lab, ref_xyz);
    // The measured values are stored ten times as large as they are used here: 823 becomes 82.3.
    const double xyz[3] = {m.x50 / 10.0, m.y50 / 10.0, m.z50 / 10.0};
    double dc = p.dc;
    // The first two cells are swatches of the reference and the measured colour, the third shows
    // the patch's overall mark. Differences are measured minus reference, so a reference L of 50.0
    // and a measured 52.3 give 2.3, a patch that came out too light. The arguments must keep the
    // order of the placeholders, as a swap of two doubles goes unnoticed.
    fprintf(f, "    <tr bgcolor=\"#%06x\" height=\"16\">\n"
               "        <td bgcolor=\"#%06x\"></td>\n        <td bgcolor=\"#%06x\"></td>\n"
               "        <td bgcolor=\"#%06x\"></td>\n"
               "        <td align=\"right\">%d</td>\n        <td align=\"right\">%d</td>\n"
               "        <td align=\"right\">%d</td>\n        <td align=\"right\">%d</td>\n"
               "        <td align=\"right\">%d</td>\n        <td></td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td align=\"right\">%3.1f</td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td></td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td align=\"right\">%3.1f</td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td></td>\n"
               "        <td align=\"right\" bgcolor=\"#%06x\">%3.1f</td>\n        <td></td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td align=\"right\">%3.1f</td>\n"
               "        <td align=\"right\">%3.1f</td>\n        <td align=\"right\">%3.1f</td>\n"
               "        <td align=\"right\" bgcolor=\"#%06x\">%3.1f</td>\n    </tr>\n",
            row_colour, colour_evaluation::display_rgb(ref_xyz), colour_evaluation::display_rgb(xyz),
            mark_colour(p.exceeded, p.warning, row_colour), k, ref.c, ref.m, ref.y, ref.k, ref.ref_l,
            ref.ref_a, ref.ref_b, p.lab[0], p.lab[1], p.lab[2],
            mark_colour(p.de_exceeded, p.de_warning, row_colour), p.de, p.lab[0] - ref.ref_l,
            p.lab[1] - ref.ref_a, p.lab[2] - ref.ref_b, dc,
            mark_colour(p.dh_exceeded, p.dh_warning, row_colour), p.dh);
}

} // namespace

int cgats::write_evaluation_report(const char *path, prefs_class *prefs)
{
    // Every measured patch is read against the chart row of its number: another count is
    // some other chart.
    if (!patches_ || patches_read_ != EVALUATION_TABLE_ROWS) {
        g_os->printerror("cgats::write_evaluation_report: %d patches, the evaluation chart has %d",
                         patches_read_, EVALUATION_TABLE_ROWS);
        return QF_FAILED;
    }
    evaluation_patch *results = static_cast<evaluation_patch *>(g_support->memalloc(
        (uint32_t)(sizeof(evaluation_patch) * EVALUATION_TABLE_ROWS), "cgats::write_evaluation_report"));
    report_texts *texts = static_cast<report_texts *>(
        g_support->memalloc((uint32_t)sizeof(report_texts), "cgats::write_evaluation_report(texts)"));
    // The locale is opened only when both blocks were obtained, so a null locale stands for the
    // failure of any of the three. One branch then frees whatever exists; no locale object needs
    // closing there.
    localefile_class *locale = (results && texts) ? open_locale() : nullptr;
    if (!locale) {
        if (results)
            g_support->memfree(results);
        if (texts)
            g_support->memfree(texts);
        return QF_NO_MEMORY;
    }
    evaluation_summary summary;
    // Fills one result per chart row, at the same index as the table and the patches, as well as
    // the summary. Neither is initialised before, so nothing may read them ahead of this call.
    colour_evaluation::evaluate(evaluation_table, patches_, EVALUATION_TABLE_ROWS, results, &summary);

    // The labels are copied into texts here, so writing the page no longer needs the locale
    // strings.
    for (int i = 0; i < LABEL_COUNT; i++)
        report_markup::label_markup(locale->get_text(label_keys[i].key, label_keys[i].def),
                                    texts->label[i], label_size);
    store_text(prefs, QFI_DRIVER, 1, texts->printer, sizeof texts->printer);
    // The Profile row shows the display text of QFI_PAPER, while the Paper row below is made of
    // the maker's name and the paper's name.
    store_text(prefs, QFI_PAPER, 1, texts->profile, sizeof texts->profile);
    store_pair(prefs, QFI_PAPERMAKERNAME, QFI_PAPERNAMETEXT, texts->paper, sizeof texts->paper);
    store_pair(prefs, QFI_INKMAKER, QFI_INKNAME, texts->ink, sizeof texts->ink);
    store_text(prefs, QFI_USERNAME, 0, texts->customer, sizeof texts->customer);
    char date[64] = "";
    g_os->format_current_date(date);
    report_markup::escape_text(date, texts->date, sizeof texts->date);

    replace_file_class out;
    // Nothing has been written up to this point, so a failed open just skips the page and falls
    // through to the common release at the end.
    int result = out.open(path);
    if (result != QF_OK) {
        g_os->printerror("cgats::write_evaluation_report: cannot create the report");
        g_os->printerror_text(path);
    } else {
        // Numbers with a point whatever the user's locale.
        static const locale_t c_numeric = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
        // uselocale switches the calling thread only and hands back the former locale for later.
        // Under a German locale %3.1f would print 2,5 where the report wants 2.5. The locale
        // object is made on the first call and kept for later ones; if it could not be made, the
        // page is written with the user's locale.
        const locale_t previous = c_numeric ? uselocale(c_numeric) : (locale_t)0;
        FILE *f = out.stream();
        write_head(f, *texts);
        write_criteria(f, *texts, summary);
        write_patch_head(f, *texts);
        // The limits are compared as a range, so the page depends on the order of the group
        // values: a group placed between EVALUATION_PLAIN and EVALUATION_GREY is printed, one
        // outside is left out although it was evaluated.
        for (int k = 0; k < EVALUATION_TABLE_ROWS; k++)
            if (evaluation_table[k].group >= EVALUATION_PLAIN && evaluation_table[k].group <= EVALUATION_GREY)
                write_patch_row(f, k, evaluation_table[k], patches_[k], results[k]);
        // Closes the table begun by write_patch_head and the body and html elements begun by
        // write_head.
        fprintf(f, "</table>\n    </body>\n</html>\n");
        // The former locale has to come back on this thread, or later number output elsewhere
        // would keep the C format.
        if (c_numeric)
            uselocale(previous);
        // The single fprintf calls are not checked; the result of commit decides whether the
        // report counts as written, and it is what the caller gets.
        result = out.commit();
        if (result != QF_OK) {
            g_os->printerror("cgats::write_evaluation_report: writing the report failed");
            g_os->printerror_text(path);
        }
    }
    close_locale(locale);
    g_support->memfree(texts);
    g_support->memfree(results);
    return result;
}
