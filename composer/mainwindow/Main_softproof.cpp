// Main: the soft proof: switching it, one rebuild of the print job's soft-proof tables at a time
// in the input thread with later requests collapsed into one, and the busy animation.
#include "mainwindow/Main.h"

#include "sources/InputThread.h"
#include "sources/printjob.h"

#include <QMovie>

void Main::startSoftproofRebuild()
{
    softproofBusy = 1;
    if (busyMovie) {
        connect(busyMovie, &QMovie::frameChanged, this, &Main::setSoftProofAnimation,
                Qt::UniqueConnection);
        busyMovie->start();
    }
    rebuildsRequested++;
    lastRebuildId = doc.softproofRequestId;
    if (inputThread)
        inputThread->reinit_softproof(doc.softproofRequestId);
}

void Main::requestSoftproofRebuild()
{
    if (!doc.softproofOn)
        return;
    if (softproofBusy == 0)
        startSoftproofRebuild();
    else if (softproofBusy == 1)
        softproofBusy = 2;
}

void Main::on_button_preview_clicked()
{
    const bool on = ui.but_preview->isChecked();
    doc.set_softproof(on ? 1 : 0, doc.softproofRequestId);
    // Off is the all-zero form; on records the mode for the input thread's next rebuild.
    if (printJob) {
        if (on)
            printJob->setup_softproof(1, 0, 0, doc.softproofRequestId);
        else
            printJob->setup_softproof(0, 0, 0, 0);
    }
    if (doc.softproofRequestId > doc.softproofDoneId && on && softproofBusy == 0)
        startSoftproofRebuild();
    else
        repaintItems();
}

void Main::reinit_softproof_done(int config_id)
{
    softproofBusy--;
    doc.softproofDoneId = config_id;
    if (doc.softproofOn) {
        repaintItems();
        if (softproofBusy > 0) {
            startSoftproofRebuild();
            return;
        }
    } else {
        softproofBusy = 0;
    }
    if (softproofBusy < 0)
        softproofBusy = 0;
    if (busyMovie)
        busyMovie->stop();
    ui.but_preview->setIcon(previewIcon);
}

void Main::setSoftProofAnimation(int)
{
    if (auto *movie = qobject_cast<QMovie *>(sender()))
        ui.but_preview->setIcon(QIcon(movie->currentPixmap()));
}
