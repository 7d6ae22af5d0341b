// Answers modal windows of the dialog tests: the next modal window that opens is handed to a
// function, and the boxes that opened are counted.
#ifndef QF_TEST_COMPOSER_DIALOGS_MODAL_ANSWER_H
#define QF_TEST_COMPOSER_DIALOGS_MODAL_ANSWER_H

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace qf_test {

// Watches for modal windows while it lives, handing each new one to answer once.
class modal_answerer {
public:
    explicit modal_answerer(std::function<void(QWidget *)> answer) : answer_(std::move(answer))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this]() {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || modal == last_)
                return;
            last_ = modal;
            count_++;
            answer_(modal);
        });
        timer_.start();
    }
    // Modal windows seen.
    int count() const { return count_; }

private:
    std::function<void(QWidget *)> answer_;
    QTimer timer_;
    QWidget *last_ = nullptr;
    int count_ = 0;
};

} // namespace qf_test

#endif
