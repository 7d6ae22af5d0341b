// LayoutXmlWriter: the layout XML file of a print from the composer. The document is written
// into memory first; the file itself is a new one beside the old, renamed over it only after
// every write, the flush and the close succeeded, so a failed write never leaves a half file
// for the print path.
#include "mainwindow/layout_xml_writer.h"

#include "editor/document.h"
#include "editor/image.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "system/os_class.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// What an object's source kind writes: its "Type" text and which source fields follow it.
struct source_kind_row {
    int32_t kind;
    bool converted;      // a PDF made of an EPS or PostScript file (its pdfPath is set)
    const char *type;
    bool filePath, pdfPath, docIds, sourcePage;
};

const source_kind_row source_kinds[] = {
    {image_kind_job, false, "PS", false, false, false, true},
    {image_kind_file, false, "TIFF", true, false, false, false},
    {image_kind_pdf, false, "PDF", true, false, true, false},
    {image_kind_pdf, true, "EPS", true, true, true, false},
};

// The row of a source; a kind this writer does not know is taken as a page of the job.
const source_kind_row &kind_row(const image &img)
{
    const bool converted = img.kind == image_kind_pdf && !img.pdfPath.isEmpty();
    for (const source_kind_row &row : source_kinds)
        if (row.kind == img.kind && row.converted == converted)
            return row;
    return source_kinds[0];
}

const char *const paper_names[6] = {"width", "height", "top", "left", "right", "bottom"};
const char *const dimension_names[11] = {"Basewidth", "Baseheight", "Width",    "Height",
                                         "XPos",      "YPos",       "Rotation", "CropTop",
                                         "CropLeft",  "CropRight",  "CropBottom"};

} // namespace

LayoutXmlWriter::LayoutXmlWriter(document &d)
    : doc(&d), numberLocale(QLocale::English, QLocale::AnyCountry)
{
    numberLocale.setNumberOptions(QLocale::OmitGroupSeparator);
    setAutoFormatting(true);
    setAutoFormattingIndent(4);
}

LayoutXmlWriter::~LayoutXmlWriter()
{
    file.discard();
}

void LayoutXmlWriter::setDocument(document &d)
{
    doc = &d;
}

bool LayoutXmlWriter::openFile(const QString &path)
{
    filePath = path;
    error.clear();
    opened = false;
    const QByteArray name = QFile::encodeName(path);
    // A link planted at the path is replaced itself, never followed.
    if (path.isEmpty() || file.open(name.constData(), 0600, 0) != 0) {
        const int e = path.isEmpty() ? ENOENT : file.error_number();
        error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(e ? e : EIO)));
        if (g_os)
            g_os->printerror("LayoutXmlWriter::openFile: the layout file cannot be made");
        return false;
    }
    opened = true;
    return true;
}

bool LayoutXmlWriter::writeLayout(const QByteArray *selection, bool reverse)
{
    text.clear();
    buffer.close();
    buffer.setBuffer(&text);
    buffer.open(QIODevice::WriteOnly);
    setDevice(&buffer);
    writeStartDocument(QStringLiteral("1.0"));
    writeDTD(QStringLiteral("<!DOCTYPE morvpreview>"));
    writeStartElement(QStringLiteral("dokument"));
    writeAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    const int n = doc->pages.size();
    for (int k = 0; k < n; k++) {
        const int i = reverse ? n - 1 - k : k;
        if (selection && (i >= selection->size() || static_cast<signed char>(selection->at(i)) <= 0))
            continue;
        if (page *pg = doc->pages.at(i))
            writePage(*pg);
    }
    writeEndDocument();
    buffer.close();
    setDevice(nullptr);
    return true;
}

void LayoutXmlWriter::writePage(page &pg)
{
    writeStartElement(QStringLiteral("Page"));
    writeStartElement(QStringLiteral("PaperDimensions"));
    const double paper[6] = {pg.width, pg.height, pg.top, pg.left, pg.right, pg.bottom};
    for (int i = 0; i < 6; i++)
        writeTextElement(QLatin1String(paper_names[i]), formatPaperValue(paper[i]));
    writeEndElement();
    for (page_element *e : pg.elements) {
        if (!e || !e->img)
            continue;
        const image &img = *e->img;
        if (img.dpiX != e->sourceDpiX) {
            e->sourceDpiX = img.dpiX;
            e->sourceDpiY = img.dpiY;
        }
        const source_kind_row &row = kind_row(img);
        writeStartElement(QStringLiteral("PageElement"));
        writeTextElement(QStringLiteral("Type"), QLatin1String(row.type));
        if (row.filePath)
            writeTextElement(QStringLiteral("SourceFilePath"), img.filePath);
        if (row.pdfPath)
            writeTextElement(QStringLiteral("PDFFilePath"), img.pdfPath);
        if (row.docIds) {
            writeTextElement(QStringLiteral("DocID"), QString::number(img.docId));
            writeTextElement(QStringLiteral("PageIdx"), QString::number(img.pageIndex));
        }
        if (row.sourcePage)
            writeTextElement(QStringLiteral("SourcePage"), QString::number(img.sourcePage));
        writeStartElement(QStringLiteral("ImageDimensions"));
        // The crops are what is cut off each edge of the source at its base size.
        const double values[11] = {
            img.baseWidth,
            img.baseHeight,
            e->width,
            e->height,
            e->x,
            e->y,
            static_cast<double>(e->rotation),
            100 * e->cropTop,
            100 * e->cropLeft,
            img.baseWidth - 100 * e->cropLeft - 100 * e->cropWidth,
            img.baseHeight - 100 * e->cropTop - 100 * e->cropHeight,
        };
        for (int i = 0; i < 11; i++)
            writeTextElement(QLatin1String(dimension_names[i]), formatLength(values[i]));
        writeEndElement();
        writeEndElement();
    }
    writeEndElement();
}

QString LayoutXmlWriter::formatLength(double v) const
{
    double tenths = std::round(v * 10.0);
    if (tenths == 0)
        tenths = 0;   // no sign on a zero
    return numberLocale.toString(tenths / 10.0, 'f', 1);
}

QString LayoutXmlWriter::formatPaperValue(double v) const
{
    if (v == 0)
        v = 0;
    return numberLocale.toString(v, 'g', 6);
}

bool LayoutXmlWriter::closeFile()
{
    if (!opened) {
        if (error.isEmpty())
            error = QStringLiteral("%1: %2").arg(filePath, QString::fromLocal8Bit(std::strerror(EBADF)));
        return false;
    }
    opened = false;
    int r = file.write(text.constData(), static_cast<size_t>(text.size()));
    if (r == 0)
        r = file.commit();
    else
        file.discard();
    if (r != 0) {
        const int e = file.error_number();
        error = QStringLiteral("%1: %2").arg(filePath, QString::fromLocal8Bit(std::strerror(e ? e : EIO)));
        if (g_os)
            g_os->printerror("LayoutXmlWriter::closeFile: the layout file could not be written");
        return false;
    }
    return true;
}
