// The composer's print: writing the layout file of 1000 sheets with four objects each, the
// size of a long n-up job, from the records to the file renamed into place.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>

#include "mainwindow/layout_fixture.h"
#include "mainwindow/layout_xml_writer.h"

namespace {

// 1000 sheets of four quarter-page objects of every source kind.
std::vector<qf_test::sheet_spec> long_layout()
{
    std::vector<qf_test::sheet_spec> sheets(1000);
    for (size_t i = 0; i < sheets.size(); i++) {
        qf_test::placed_object job = qf_test::whole(image_kind_job, 827, 1169.3, 0, 0, 413.5, 584.65);
        job.sourcePage = (int)i;
        qf_test::placed_object tiff = qf_test::whole(image_kind_file, 600, 400, 413.5, 0, 413.5, 275.7, 90);
        tiff.file = QStringLiteral("/home/user/.cache/morvaly/quillforge/preview_pid1/photo_000.tif");
        qf_test::placed_object pdf = qf_test::whole(image_kind_pdf, 612, 792, 0, 584.65, 413.5, 535.1);
        pdf.file = QStringLiteral("/home/user/Documents/brochure.pdf");
        pdf.pageIndex = (int)i % 12;
        qf_test::placed_object eps = qf_test::whole(image_kind_pdf, 300, 300, 413.5, 584.65, 413.5, 413.5, 180);
        eps.file = QStringLiteral("/home/user/Documents/logo.eps");
        eps.pdf = QStringLiteral("/home/user/.cache/morvaly/quillforge/preview_pid1/logo.pdf");
        sheets[i].objects = {job, tiff, pdf, eps};
    }
    return sheets;
}

void layout_write(benchmark::State &state)
{
    qf_test::layout_document d(long_layout());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("layout.xml"));
    double total_ms = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        LayoutXmlWriter w(d.doc);
        const bool ok = w.openFile(path) && w.writeLayout(nullptr, false) && w.closeFile();
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("the layout file could not be written");
            break;
        }
    }
    state.counters["layout_write_ms"] = state.iterations() ? total_ms / (double)state.iterations() : 0;
    state.counters["bytes"] = (double)QFileInfo(path).size();
}
BENCHMARK(layout_write)->Unit(benchmark::kMillisecond);

} // namespace
