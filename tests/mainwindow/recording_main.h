// A window for the controller's tests that records what it hands to its readers (files and
// PDF page ranges), and hands them on too when asked.
#ifndef QF_TEST_COMPOSER_MAINWINDOW_RECORDING_MAIN_H
#define QF_TEST_COMPOSER_MAINWINDOW_RECORDING_MAIN_H

#include "mainwindow/Main.h"
#include "sources/InputThread.h"

#include <QFileInfo>
#include <functional>
#include <string>
#include <vector>

namespace qf_test {

class recording_main : public Main {
public:
    using Main::Main;
    // One hand-over: the reader's name and the file's name with its mode, or a page range.
    struct call {
        std::string reader, name, path;
        int mode = 0;
        int docId = 0, first = 0, last = 0;
    };
    std::vector<call> calls;
    bool forward = false;            // also hand them to the readers
    std::function<void()> onCall;    // runs after each record

    // "reader name mode" of every file handed over.
    std::vector<std::string> files() const
    {
        std::vector<std::string> out;
        for (const call &c : calls)
            if (!c.name.empty())
                out.push_back(c.reader + " " + c.name + " " + std::to_string(c.mode));
        return out;
    }

protected:
    void queueFileLoad(InputThread *reader, const QString &path, int mode) override
    {
        call c;
        c.reader = reader ? reader->objectName().toStdString() : std::string();
        c.name = QFileInfo(path).fileName().toStdString();
        c.path = path.toStdString();
        c.mode = mode;
        calls.push_back(c);
        if (forward)
            Main::queueFileLoad(reader, path, mode);
        if (onCall)
            onCall();
    }
    void queuePdfPages(InputThread *reader, int docId, int firstPage, int lastPage) override
    {
        call c;
        c.reader = reader ? reader->objectName().toStdString() : std::string();
        c.docId = docId;
        c.first = firstPage;
        c.last = lastPage;
        calls.push_back(c);
        if (forward)
            Main::queuePdfPages(reader, docId, firstPage, lastPage);
        if (onCall)
            onCall();
    }
};

} // namespace qf_test

#endif
