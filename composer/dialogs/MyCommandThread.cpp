// The command thread and the threads handed off by their runners: such a thread keeps its
// controller and request alive through the shared pointers, deletes itself when it returns,
// and is waited for when the composer's event loop ends.
#include "dialogs/MyCommandThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <vector>

#include "calibration/control.h"
#include "dialogs/command_timing.h"
#include "support/result_codes.h"

namespace {

// Threads handed off and not yet deleted; touched on the GUI thread only.
std::vector<MyCommandThread *> handed_off;

} // namespace

MyCommandThread::MyCommandThread(std::shared_ptr<control> controller, unsigned page,
                                 std::shared_ptr<utility_request> request, command_call call)
    : controller_(std::move(controller)), page_(page), request_(std::move(request)),
      call_(std::move(call)), busy_(-1), command_result_(QF_FAILED)
{
}

MyCommandThread::~MyCommandThread()
{
    handed_off.erase(std::remove(handed_off.begin(), handed_off.end(), this), handed_off.end());
}

void MyCommandThread::run()
{
    int r = QF_FAILED;
    if (call_)
        r = call_(controller_.get(), page_, request_.get());
    else if (controller_ && request_)
        r = controller_->printer_control(page_, request_.get());
    command_result_.store(r);
    busy_.store(0);
}

void MyCommandThread::hand_off(MyCommandThread *thread)
{
    if (!thread)
        return;
    if (thread->isFinished() || !thread->isRunning()) {
        thread->wait();
        delete thread;
        return;
    }
    handed_off.push_back(thread);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A thread that finished before the connection has already sent its signal.
    if (thread->isFinished())
        thread->deleteLater();
    static bool exit_wait_connected = false;
    if (!exit_wait_connected && QCoreApplication::instance()) {
        exit_wait_connected = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            wait_for_command_threads(current_command_timing().exit_wait_ms);
        });
    }
}

int MyCommandThread::wait_for_command_threads(int ms)
{
    QDeadlineTimer deadline(ms);
    const std::vector<MyCommandThread *> threads = handed_off;
    int running = 0;
    for (MyCommandThread *t : threads) {
        if (t->wait(deadline))
            delete t;
        else
            running++;
    }
    return running;
}

int MyCommandThread::handed_off_count()
{
    return int(handed_off.size());
}
