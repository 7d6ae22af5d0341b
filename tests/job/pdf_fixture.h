// Hand-written PDF files for the tests of the PDF layer and the PDF source: a file of given
// objects with its cross-reference table, and streams.
#ifndef QF_TESTS_JOB_PDF_FIXTURE_H
#define QF_TESTS_JOB_PDF_FIXTURE_H

#include <cstdio>
#include <string>
#include <vector>

namespace qf_test {

// A PDF file of the given objects (object k is "k 0 obj"), with its cross-reference table.
inline std::string write_pdf(const std::vector<std::string> &objects)
{
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A stream object of data with further keys of its dictionary.
inline std::string pdf_stream(const std::string &data, const std::string &keys = "")
{
    return "<< /Length " + std::to_string(data.size()) + " " + keys + " >>\nstream\n" + data +
           "\nendstream";
}

} // namespace qf_test

#endif
