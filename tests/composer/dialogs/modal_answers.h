// Answers the modal windows that open while a dialog of the tests runs: message boxes with the
// button chosen for them (standard buttons by role, buttons of their own by text), progress
// windows cancelled when asked, and any other modal dialog handed to the test's own answer.
#ifndef QF_TESTS_COMPOSER_DIALOGS_MODAL_ANSWERS_H
#define QF_TESTS_COMPOSER_DIALOGS_MODAL_ANSWERS_H

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/myIOCommand.h"

namespace qf_test {

class modal_answers {
public:
    struct box {
        QMessageBox::Icon icon;
        std::string text;
        std::string title;
        std::vector<std::string> buttons;
    };
    modal_answers() : shows_(this)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(5);
        qApp->installEventFilter(&shows_);
    }
    ~modal_answers() { qApp->removeEventFilter(&shows_); }
    std::vector<box> boxes;
    // The answer to a question box with standard buttons.
    QMessageBox::StandardButton question_answer = QMessageBox::Ok;
    // Texts of the buttons to press on boxes with buttons of their own, in turn; the last
    // button once none is left.
    std::deque<std::string> own_buttons;
    bool cancel_progress = false;
    // Progress windows shown, counted as they show: a command that ends at once closes its
    // window before the answering timer sees it.
    int progress_windows = 0;
    // Standard buttons to press on the boxes that have them, in turn, before the default
    // answers above.
    std::deque<QMessageBox::StandardButton> standard_buttons;
    // Any other modal widget, seen once: the test's answer.
    std::function<void(QWidget *)> other;

private:
    void answer()
    {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || w->property("answered").toBool())
            return;
        if (auto *b = qobject_cast<QMessageBox *>(w)) {
            w->setProperty("answered", true);
            box seen{b->icon(), b->text().toStdString(), b->windowTitle().toStdString(), {}};
            for (QAbstractButton *button : b->buttons())
                seen.buttons.push_back(button->text().toStdString());
            boxes.push_back(seen);
            QAbstractButton *button = nullptr;
            if (!standard_buttons.empty() && b->standardButtons() != QMessageBox::NoButton) {
                button = b->button(standard_buttons.front());
                standard_buttons.pop_front();
            }
            if (!button)
                button = b->button(b->icon() == QMessageBox::Question ? question_answer
                                                                      : QMessageBox::Ok);
            if (!button && b->standardButtons() != QMessageBox::NoButton)
                button = b->buttons().value(0);
            if (!button) {
                const std::string wanted = own_buttons.empty() ? "" : own_buttons.front();
                if (!own_buttons.empty())
                    own_buttons.pop_front();
                for (QAbstractButton *candidate : b->buttons())
                    if (candidate->text().toStdString() == wanted)
                        button = candidate;
                if (!button && !b->buttons().isEmpty())
                    button = b->buttons().last();
            }
            if (button)
                button->click();
        } else if (auto *p = qobject_cast<myIOCommand *>(w)) {
            w->setProperty("answered", true);
            if (cancel_progress)
                p->findChild<QPushButton *>("but_cancel")->click();
        } else if (other) {
            w->setProperty("answered", true);
            other(w);
        }
    }
    // Counts the progress windows as they show.
    class show_counter : public QObject {
    public:
        explicit show_counter(modal_answers *owner) : owner_(owner) {}
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show && qobject_cast<myIOCommand *>(watched))
                owner_->progress_windows++;
            return false;
        }

    private:
        modal_answers *owner_;
    };
    show_counter shows_;
    QTimer timer_;
};

} // namespace qf_test

#endif
