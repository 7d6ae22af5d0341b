// Shared parts of the controller's tests: a test environment with the bundled driver data,
// the user's cache and data locations inside it, a spool back end whose queues are the
// printer configurations a test names, the composer's pauses counted instead of slept, and
// a user who answers the next modal window.
#ifndef QF_TEST_COMPOSER_MAINWINDOW_MAIN_FIXTURE_H
#define QF_TEST_COMPOSER_MAINWINDOW_MAIN_FIXTURE_H

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "composer/forms/forms_app.h"
#include "editor/myCanvas.h"
#include "mainwindow/Main.h"
#include "mainwindow/composer_pause.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>

namespace qf_test {

// A spool back end whose queues are the configurations named in queues: each a driver of
// the printer list and a queue name.
class queue_spool : public spoolsystem_class {
public:
    static inline std::vector<std::pair<std::string, std::string>> queues;
    static spoolsystem_class *make(int) { return new queue_spool(); }
    int read_queues() override
    {
        for (auto &q : queues) {
            int index = -1;
            int driver = driver_index(prefs, q.first.c_str());
            if (driver < 0 || prefs->new_config(-1, driver, &index, nullptr) != 0)
                return QF_FAILED;
            prefs->set_item_strval(QFI_SHORT, q.second.c_str());
            prefs->set_item_strval(QFI_NAME, (q.second + " (Quillforge)").c_str());
            prefs->save_config(0);
        }
        return queues.empty() || prefs->select_config(0) == 0 ? 0 : QF_FAILED;
    }
};

// Calls of the composer's pause.
inline int &pauses()
{
    static int count = 0;
    return count;
}

// Answers the next modal window that opens with answer (given the window). The watcher
// ends itself after one answer; deleting it before stops the watch.
inline QTimer *answer_next_modal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer]() {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
    return timer;
}

// Presses OK on the message box that opens next, its text kept in text.
inline QTimer *press_ok_on_next_box(QString *text)
{
    return answer_next_modal([text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        *text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
}

class main_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        env_ = new env();
        ASSERT_EQ("", copy_bundled_share(env_));
        home_.set(env_->path("home").c_str());
        cache_.set(env_->path("home/.cache").c_str());
        data_.set(env_->path("home/.local/share").c_str());
        config_.set(env_->path("home/.config").c_str());
        queue_spool::queues.clear();
        spoolsystem_class::set_factory(queue_spool::make);
        pauses() = 0;
        set_composer_pause([](int) { pauses()++; });
        forms_app();
    }
    void TearDown() override
    {
        drop_main();
        // Watchers of modal windows that ended themselves inside a modal loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        close_store();
        set_composer_pause(nullptr);
        spoolsystem_class::set_factory(nullptr);
        delete env_;
    }
    // A controller (of the class M) over a fresh scene, without a job.
    template <class M = Main> M &make_main()
    {
        drop_main();
        scene_ = new myCanvas();
        auto *m = new M(scene_, nullptr);
        main_.reset(m);
        return *m;
    }
    // Destroys the controller and its scene.
    void drop_main()
    {
        main_.reset();
        delete scene_;
        scene_ = nullptr;
    }
    // A store of the test's own with the queues given, made the composer's store.
    void open_store(const std::vector<std::pair<std::string, std::string>> &queues)
    {
        queue_spool::queues = queues;
        store = prefs_class::create();
        ASSERT_NE(nullptr, store);
        ASSERT_EQ(0, store->open(1, 0, 0)) << env_->log();
        ASSERT_EQ((int)queues.size(), store->get_num_configs());
        g_composer_prefs = store;
    }
    // Closes and destroys the test's store, if one is open, and takes it from the composer.
    void close_store()
    {
        if (!store)
            return;
        if (g_composer_prefs == store)
            g_composer_prefs = nullptr;
        store->close();
        prefs_class::destroy(store);
        store = nullptr;
    }
    // A window without a job on a store of one queue of the driver, the printer selected and
    // the blank sheet shown.
    template <class M = Main> M &window_on_file_printer(const char *driver = "Image_File")
    {
        open_store({{driver, "files-q"}});
        M &m = make_main<M>();
        EXPECT_EQ(0, m.initPrintjobClass(true, false)) << env_->log();
        EXPECT_EQ(1, m.selectPrinter(true, true));
        return m;
    }

    env *env_ = nullptr;
    prefs_class *store = nullptr;
    myCanvas *scene_ = nullptr;
    std::unique_ptr<Main> main_;
    scoped_env home_{"HOME"}, cache_{"XDG_CACHE_HOME"}, data_{"XDG_DATA_HOME"},
        config_{"XDG_CONFIG_HOME"};
};

} // namespace qf_test

#endif
