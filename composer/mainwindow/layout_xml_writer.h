// LayoutXmlWriter: writes the sheets of the composed document as the layout XML file that the
// print path reads, replacing the file only once the whole new layout is safely on disk.
#ifndef QF_COMPOSER_MAINWINDOW_LAYOUT_XML_WRITER_H
#define QF_COMPOSER_MAINWINDOW_LAYOUT_XML_WRITER_H

#include <QBuffer>
#include <QFile>
#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QXmlStreamWriter>

#include "system/replace_file.h"

struct document;
struct page;

class LayoutXmlWriter : public QXmlStreamWriter {
public:
    // A writer of the document's sheets; nothing is opened yet.
    explicit LayoutXmlWriter(document &doc);
    // Drops a new version that was not closed: the old file stays as it was.
    ~LayoutXmlWriter();

    // Starts a new version of the file at path: a file created exclusively (mode 0600)
    // beside it. false, with errorText, when that file cannot be made.
    bool openFile(const QString &path);
    // Writes the whole document: the sheets whose selection byte is above 0 (every sheet
    // without a selection; a sheet beyond the selection's end is left out), from the last to
    // the first with reverse. true.
    bool writeLayout(const QByteArray *selection, bool reverse);
    // Writes one "Page" element with its paper and its objects, bringing each object's
    // recorded source resolution up to date.
    void writePage(page &pg);
    // The text of one "ImageDimensions" value: rounded to one decimal (halves away from
    // zero), fixed notation, "." as decimal point, never "-0.0".
    QString formatLength(double v) const;
    // The text of one paper value: the shortest general form with six significant digits.
    QString formatPaperValue(double v) const;
    // Replaces the document that is written.
    void setDocument(document &doc);
    // Writes the new version out, flushes, closes and renames it over the path: false, with
    // errorText, when any step failed (the old file then stays whole).
    bool closeFile();
    // What failed last: the path and the system's reason.
    const QString &errorText() const { return error; }

private:
    document *doc;
    QByteArray text;
    QBuffer buffer;
    replace_file_class file;
    bool opened = false;
    QString filePath;
    QLocale numberLocale;
    QString error;
};

#endif
