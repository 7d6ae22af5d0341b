// A stand-in for the refine reader's worker that records the files it is asked to load, with
// their loading modes, in the order the queued calls reach it.
#ifndef QF_TEST_COMPOSER_MAINWINDOW_LOAD_RECORDER_H
#define QF_TEST_COMPOSER_MAINWINDOW_LOAD_RECORDER_H

#include <QObject>
#include <QString>
#include <string>
#include <utility>
#include <vector>

namespace qf_test {

class load_recorder : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<std::string, int>> loads;

public slots:
    void slot_loadExternalImage(QString newfilepath, int modeflags)
    {
        loads.emplace_back(newfilepath.toStdString(), modeflags);
    }
};

} // namespace qf_test

#endif
