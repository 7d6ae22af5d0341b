// The arithmetic of the editor's rulers: which stretch of a ruler the paper covers, and the
// marks of one tick pass (positions, where each mark starts across the ruler, its number).
#ifndef QF_EDITOR_RULER_TICKS_H
#define QF_EDITOR_RULER_TICKS_H

#include <cmath>
#include <cstdint>
#include <cstdlib>

// The paper's stretch along a ruler of extent g: grey before start, white from start to end,
// grey after end.
struct ruler_stretch {
    int32_t start, end;
};

// The stretch of a paper starting at origin with the given length (ruler pixels).
ruler_stretch ruler_paper_stretch(double origin, double length, int32_t extent);

// One tick pass: marks every step units from the origin along the span [first, last] of a
// ruler of the given thickness, each mark starting offset pixels into the ruler.
struct ruler_pass {
    double origin;       // ruler pixel of the paper's corner
    double first, last;  // the span drawn
    double spacing;      // pixels between marks: rulerZoom x step x rulerUnit
    double offset;       // where long marks start across the ruler
    int32_t thickness;   // T
    bool draw_text;      // the labelled pass
};

// One mark of a pass.
struct ruler_mark {
    double position;     // along the ruler
    double start;        // across the ruler, the mark runs from here to the far edge
    bool labelled;       // a numbered mark (numbers are drawn only in the labelled pass)
    int32_t number;      // the step count from the origin
};

// Marks are visited in drawing order: forwards from the origin (or the first mark inside
// the span), then backwards. A pass whose marks would lie closer than 3.5 pixels draws nothing
// unless it starts at the ruler's edge; a spacing that is not positive, or one that would
// put more than a million marks on the span, draws nothing at all.
template <class Visit> void ruler_tick_pass(const ruler_pass &p, Visit &&visit)
{
    const double spacing = p.spacing;
    if (!(spacing > 0) || !std::isfinite(spacing) || !std::isfinite(p.origin))
        return;
    if (p.offset != 0 && spacing < 3.5)
        return;
    // Marks far below a pixel apart would take forever and show nothing.
    const double span = p.last - p.first;
    if (!(span >= 0) || span / spacing > 1e6 || std::fabs(p.origin) / spacing > 1e15)
        return;
    const int32_t half = p.thickness / 2, third = p.thickness / 3, eighth = p.thickness / 8;
    const double short_start =
        p.offset <= p.thickness / 4.0 ? p.offset + p.thickness / 2.0 : p.offset;
    // 0 nothing, 1 short mark, 2 long (numbered) mark.
    auto classify = [&](int64_t index) -> int {
        const double s = spacing;
        const int two_pixel = s >= 2 ? 1 : 0;
        if (s > half || (s >= third && index % 2 == 0))
            return 2;
        if (s >= eighth && s < third)
            return !p.draw_text ? 1 : (index % 5 == 0 ? 2 : two_pixel);
        if (s >= third)
            return p.draw_text ? two_pixel : 1;
        return !p.draw_text ? 1 : (index % 10 == 0 ? 2 : two_pixel);
    };
    auto run = [&](double from, double to, double step, int64_t index) {
        for (double pos = from; step > 0 ? pos <= to : pos >= to; pos += step, ++index) {
            const int kind = classify(index);
            if (kind != 0)
                visit(ruler_mark{pos, kind == 2 ? p.offset : short_start, kind == 2,
                                 static_cast<int32_t>(std::llabs(index))});
        }
    };
    if (p.origin >= p.first && p.origin <= p.last) {
        run(p.origin, p.last, spacing, 0);
        run(p.origin, p.first, -spacing, 0);
    } else if (p.origin < p.first) {
        const int64_t k = static_cast<int64_t>((p.first - p.origin) / spacing);
        run(p.origin + k * spacing, p.last, spacing, k);
    } else {
        const int64_t k = static_cast<int64_t>((p.origin - p.last) / spacing);
        run(p.origin - k * spacing, p.first, -spacing, k);
    }
}

#endif
