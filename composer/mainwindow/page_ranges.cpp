// parsePageRanges: the page range text of the print choice turned into a selection of
// sheets.
#include "mainwindow/page_ranges.h"

#include <QStringList>
#include <utility>

namespace {

// A field as a decimal number with blanks around it; 0 when it is none.
int field_number(const QString &field)
{
    bool ok = false;
    const int v = field.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

} // namespace

int parsePageRanges(const QString &text, QByteArray &selection, int n, int mode)
{
    if (n < 0)
        n = 0;
    if (selection.size() < n)
        selection.resize(n);
    for (int i = 0; i < n; i++)
        selection[i] = 0;
    const int parity = mode & 3;
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        const QStringList fields = part.split(QLatin1Char('-'), Qt::KeepEmptyParts);
        long long start = static_cast<long long>(field_number(fields.at(0))) - 1;
        if (start < 0)
            start = 0;
        long long end = start;
        if (fields.size() >= 2) {
            end = static_cast<long long>(field_number(fields.at(1))) - 1;
            if (end < 0) {
                if (start >= n)
                    continue;
                end = n - 1;
            }
            if (end < start)
                std::swap(start, end);
        }
        for (long long i = start; i <= end && i < n; i++)
            if (parity == pages_all || ((i + 1) & 1) == (parity & 1))
                selection[static_cast<int>(i)] = 1;
    }
    int count = 0;
    for (int i = 0; i < n; i++)
        count += selection.at(i) ? 1 : 0;
    return count;
}
