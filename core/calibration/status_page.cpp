// The status page of the printer utility: one PostScript page with corner marks of the printable
// area, the settings of the selected configuration, thirteen colour gradients and a star.
#include "calibration/control.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"

namespace {

// The maker's addresses shown under the version line.
const char *const maker_web = "https://quillforge.example.org";
const char *const maker_mail = "support@quillforge.example.org";

// Line step of the text lines in points.
const int line_step = 15;

const char *text_or_empty(const char *s)
{
    // The loop in show_text and the %s of snprintf both need a real string, so null becomes an
    // empty one.
    return s ? s : "";
}

} // namespace

void control::set_text_position(int x, int y)
{
    text_x = x;
    text_y = y;
}

// Shows one line at the current position and moves the position down, so successive calls write a
// column. An empty text shows nothing but still takes up its row.
void control::show_text(const char *text)
{
    std::fprintf(status_file, "%d %d moveto\n", text_x, text_y);
    // A PostScript string: the brackets, the backslash and every byte outside printable ASCII
    // as an octal escape, so that no text ends the string early.
    std::fputc('(', status_file);
    // Read as unsigned so that bytes from 0x80 up compare as large values and are escaped. The
    // escape has exactly three digits, so a digit that follows is not taken into it: "(1" becomes
    // \0501.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text_or_empty(text)); *p; p++) {
        if (*p < 0x20 || *p > 0x7E || *p == '(' || *p == ')' || *p == '\\')
            std::fprintf(status_file, "\\%03o", unsigned(*p));
        else
            std::fputc(*p, status_file);
    }
    std::fputs(") show\n", status_file);
    // PostScript's y axis points up, so the next line has the smaller y.
    text_y -= line_step;
}

int control::write_status_page(FILE *stream)
{
    status_file = stream;
    FILE *f = stream;
    // Numbers with a point whatever the user's locale.
    static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
    // uselocale changes the calling thread alone. If the locale could not be made, the page is
    // written with the one in force.
    const locale_t previous = c_locale ? uselocale(c_locale) : (locale_t)0;

    // Sizes and margins are in thousandths of an inch; 72 / 1000 turns them into points, so a
    // width of 8500 is 612 points.
    const int width = prefs->get_item_value(QFI_PAGEWIDTH);
    const int height = prefs->get_item_value(QFI_PAGEHEIGHT);
    const int top_margin = prefs->get_item_value(QFI_MARGINTOP);
    const int bottom_margin = prefs->get_item_value(QFI_MARGINBOTTOM);
    const int left_margin = prefs->get_item_value(QFI_MARGINLEFT);
    const int right_margin = prefs->get_item_value(QFI_MARGINRIGHT);
    const int pw = width - left_margin - right_margin;
    const int ph = height - top_margin - bottom_margin;

    // The lower left corner is rounded up and the upper right one down, which keeps the box within
    // the printable area. A margin of 130 is 9.36 points, so x0 is 10; with a width of 8500, x1 is
    // 9 + 593 = 602 where the exact edge is 602.64.
    const int x0 = (left_margin * 72 + 999) / 1000;
    const int y0 = (bottom_margin * 72 + 999) / 1000;
    const int x1 = left_margin * 72 / 1000 + pw * 72 / 1000;
    const int y1 = bottom_margin * 72 / 1000 + ph * 72 / 1000;
    const int top = ph * 72 / 1000 + y0;

    // fprintf halves the percent signs while fputs leaves them alone, which is why BoundingBox
    // needs four and the comments below it two.
    std::fprintf(f, "%%!PS-Adobe-3.0\n%%%%BoundingBox: %d %d %d %d\n", x0, y0, x1, y1);
    std::fputs("%%Creator: Quillforge generic testpage\n%%DocumentData: Clean7Bit\n"
               "%%Orientation: Portrait\n%%Pages: 1\n%%PageOrder: Ascend\n"
               "%%Title: status sheet and color gradients\n\n",
               f);
    std::fputs("%%EndComments\n%%BeginProlog\n%%EndProlog\n%%BeginSetup\n%%EndSetup\n"
               "%%Page: 1 1\n%%BeginPageSetup\n%%EndPageSetup\n",
               f);

    // Corner marks, one eighth of the shorter printable side.
    std::fputs(".5 setlinewidth\n", f);
    const int d = pw * 72 / 1000 < ph * 72 / 1000 ? pw * 72 / 8000 : ph * 72 / 8000;
    // Each row holds a start point and two strokes: from d beside the corner horizontally into it,
    // then d vertically away from it.
    const int marks[4][4] = {{x0 + d, y0, -d, d}, {x0 + d, y1, -d, -d}, {x1 - d, y0, d, d}, {x1 - d, y1, d, -d}};
    for (const auto &m : marks)
        std::fprintf(f, "%d %d moveto %d 0 rlineto 0 %d rlineto stroke\n", m[0], m[1], m[2], m[3]);

    const char *bold = "/Helvetica-Bold findfont 12 scalefont setfont\n";
    const char *regular = "/Helvetica findfont 11 scalefont setfont\n";
    std::fputs(bold, f);
    set_text_position(x0 + 10, top - 20);
    show_text("Quillforge 3.01-1 (26-AUG-2026)");
    char line[256];
    std::snprintf(line, sizeof(line), "%s  %s", maker_web, maker_mail);
    show_text(line);

    set_text_position(x0 + 10, top - 60);
    // These labels and the values written after them are matched by row alone, so their number and
    // order must change together.
    for (const char *label : {"Configuration:", "Printer Model:", "Connection:", "Paper:", "Cartridge:",
                              "Quality:", "Print Mode:", "Color Mode:"})
        show_text(label);

    std::fputs(regular, f);
    set_text_position(x0 + 100, top - 60);
    show_text(prefs->get_item_strval(QFI_NAME));
    show_text(prefs->get_item_text(QFI_DRIVER));
    show_text(prefs->get_item_strval(QFI_PORTADDRESS));
    show_text(prefs->get_item_text(QFI_PAPER));
    show_text(prefs->get_item_text(QFI_CARTRIDGE));
    show_text(prefs->get_item_text(QFI_QUALITY));
    show_text(prefs->get_item_key(QFI_QUALITY));
    show_text(prefs->get_item_text(QFI_COLORMODE));

    std::fputs(bold, f);
    set_text_position(x0 + 270, top - 60);
    // The empty texts skip rows, which puts the paper size level with the paper name on the left.
    for (const char *label : {"", "", "", "Paper Size:", "Margins", "Left & Right:", "Top & Bottom:",
                              "Printable Area:"})
        show_text(label);

    std::fputs(regular, f);
    set_text_position(x0 + 360, top - 60);
    for (int i = 0; i < 3; i++)
        show_text("");
    // The same thousandths of an inch give both units: 8500 is shown as 8.50 inches and 8500 *
    // 0.00254 = 21.59 cm.
    std::snprintf(line, sizeof(line), "%s %.2fx%.2f\" (%.2fx%.2fcm)",
                  text_or_empty(prefs->get_item_text(QFI_PAGESIZE)), width / 1000.0, height / 1000.0,
                  width * 0.00254, height * 0.00254);
    show_text(line);
    show_text("");
    std::snprintf(line, sizeof(line), "%.2f / %.2f\" (%.2f / %.2fcm)", left_margin / 1000.0,
                  right_margin / 1000.0, left_margin * 0.00254, right_margin * 0.00254);
    show_text(line);
    std::snprintf(line, sizeof(line), "%.2f / %.2f\" (%.2f / %.2fcm)", top_margin / 1000.0,
                  bottom_margin / 1000.0, top_margin * 0.00254, bottom_margin * 0.00254);
    show_text(line);
    std::snprintf(line, sizeof(line), "%.2fx%.2f\" (%.2fx%.2fcm)", pw / 1000.0, ph / 1000.0,
                  pw * 0.00254, ph * 0.00254);
    show_text(line);

    // fill clears the current path and with it the current point; the point saved on the stack at
    // the start is restored by moveto, so Gradient can step on from it.
    std::fputs("/Rectangle { currentpoint\t15 0 rlineto 0 -15 rlineto -15 0 rlineto\n"
               "closepath fill moveto } def\n\n",
               f);
    // The loop value v becomes red, green and blue by stack juggling: colour 0 gives v v v, colour
    // 1 gives v 0 0, colour 4 gives v v 0. Colours 1 to 6 run from black to a full colour, 7 to 12
    // from a full colour to white, such as 7 with v 1 1 from cyan.
    std::fputs("/Gradient { 0 .1 1 {\n"
               "color 0 eq { dup dup } if color 1 eq {\t0.0 0.0\t} if color 2 eq { 0.0 exch 0.0 } if\n"
               "color 3 eq { 0.0 exch 0.0 exch\t} if color 4 eq { dup 0.0 } if\n"
               "color 5 eq { dup 0.0 exch } if\tcolor 6 eq { 0.0 exch dup} if\n"
               "color 7 eq { 1.0 1.0 } if color 8 eq { 1.0 exch 1.0 } if\n"
               "color 9 eq { 1.0 exch 1.0 exch\t} if color 10 eq { dup 1.0 } if\n"
               "color 11 eq { dup 1.0 exch } if color 12 eq { 1.0 exch dup } if\n"
               "setrgbcolor Rectangle  15 0 rmoveto } for } def\n\n",
               f);
    // Rows are stacked upwards, 15 points apart: colour 0 starts at top - 380 and colour 12 at top
    // - 200, below the last text line at top - 165.
    std::fprintf(f, "0 1 12 { dup /color exch def 15 mul %d add %d exch moveto\nGradient } for\n\n",
                 top - 380, x0 + 10);

    // The star: 72 spokes of 100 points.
    std::fputs("0 0 0 setrgbcolor 0.1 setlinewidth\n", f);
    const int cx = x0 + 340, cy = top - 300;
    for (int a = 0; a < 360; a += 5) {
        const double r = a * 3.14159 / 180;
        // Sine goes to x and cosine to y, so the angle counts clockwise from straight up; 45
        // degrees ends at +70, +70 after truncation.
        std::fprintf(f, "%d %d moveto %d %d lineto stroke\n", cx, cy, cx + int(100 * std::sin(r)),
                     cy + int(100 * std::cos(r)));
    }
    std::fputs("showpage\n%%PageTrailer\n%%Trailer\n%%EOF\n", f);

    // Gives the thread back the locale it came with; previous has no meaning when c_locale is
    // null.
    if (c_locale)
        uselocale(previous);
    return QF_OK;
}
