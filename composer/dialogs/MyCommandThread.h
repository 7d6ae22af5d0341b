// The command thread of the progress window: runs one printer utility page, sharing the
// controller and the request with its caller, and outlives its runner when the command does.
#ifndef QF_COMPOSER_DIALOGS_MYCOMMANDTHREAD_H
#define QF_COMPOSER_DIALOGS_MYCOMMANDTHREAD_H

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class control;
struct utility_request;

// How the thread runs its page; control::printer_control unless a test gives another.
typedef std::function<int(control *controller, unsigned page, utility_request *request)>
    command_call;

class MyCommandThread : public QThread {
public:
    MyCommandThread(std::shared_ptr<control> controller, unsigned page,
                    std::shared_ptr<utility_request> request, command_call call = nullptr);
    // Only a finished (or never started) thread is destroyed; see hand_off.
    ~MyCommandThread() override;

    // -1 from the start until the command has returned, then 0.
    int busy() const { return busy_.load(); }
    // What the command returned; meaningful once busy() is 0.
    int command_result() const { return command_result_.load(); }

    // Takes over a thread whose runner is done with it: deleted at once when it has finished,
    // else when it finishes (or by wait_for_command_threads). GUI thread only.
    static void hand_off(MyCommandThread *thread);
    // Waits up to ms for the handed-off threads and deletes those that finished: the number
    // still running. The composer calls it at exit.
    static int wait_for_command_threads(int ms);
    // Number of handed-off threads not yet deleted.
    static int handed_off_count();

protected:
    void run() override;

private:
    std::shared_ptr<control> controller_;
    unsigned page_;
    std::shared_ptr<utility_request> request_;
    command_call call_;
    std::atomic<int> busy_;
    std::atomic<int> command_result_;
};

#endif
