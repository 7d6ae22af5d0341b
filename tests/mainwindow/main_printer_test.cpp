// Tests of the printer and paper choice and the document's life: the printer choice shown
// with several configurations (Cancel at start-up takes what it shows), none with one or a
// named printer, custom sizes in inches and centimetres, a printer change of the same paper
// size, the composer's own store and its failures, a new document, the private preview cache
// directory emptied of every entry, and undo across two custom sizes.
#include "mainwindow/main_fixture.h"
#include "editor/page.h"
#include "editor/page_element.h"
#include "mainwindow/composer_start.h"
#include "sources/printjob.h"
#include "common/cupsd_harness.h"
#include "job/raster_fixture.h"
#include "support/malloc_ff.h"
#include "ui_printer_selection.h"

#include <QTreeWidget>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QTranslator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qf_test::main_test;

// The choice of the page size item whose description id is id, -1 when there is none.
int choice_with_id(prefs_class *store, int id)
{
    // The result is a position among the choices, the number set_item_value takes for the page
    // size, and not the description id that get_item_id reports. If several choices shared an id,
    // the first would be returned.
    for (int n = 0; n < store->get_item_count(QFI_PAGESIZE); n++)
        if (store->get_itemval_id(QFI_PAGESIZE, n) == id)
            return n;
    return -1;
}

// Tests remember and compare paper sizes by this text because setLastMediaSize takes a text and
// not a choice number.
std::string choice_text(prefs_class *store, int n)
{
    return store->get_itemval_text(QFI_PAGESIZE, n);
}

// Gives the permission bits without the file type, so a private directory compares equal to 0700.
// Failure gives -1, which the tests read as "no such entry". lstat does not follow links, so a
// link that was left behind is still noticed, whatever its target.
int mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

TEST_F(main_test, SeveralPrintersShowTheChoiceWhereCancelAtTheStartTakesWhatItShows)
{
    open_store({{"Image_File", "files-q"}, {"Epson_PhotoStudio_6C", "photo-q"},
                {"HP_InkDesk_D500", "office-q"}});
    Main &m = make_main();
    // Remembering the second queue makes the dialog open on index 1. The configuration checked at
    // the end therefore cannot be mistaken for the first one in the list.
    m.setLastPrinter(QStringLiteral("photo-q"));
    bool shown = false;
    // The answer has to be armed before selectPrinter, which does not return while its modal
    // dialog is open. A failed ASSERT in the lambda leaves only the lambda, so the flag shown is
    // checked again afterwards.
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *combo = modal->findChild<QComboBox *>(QStringLiteral("comboPrinter"));
        ASSERT_NE(nullptr, combo);
        shown = true;
        EXPECT_EQ(3, combo->count());
        EXPECT_EQ("photo-q (Quillforge)", combo->currentText().toStdString());
        EXPECT_TRUE(modal->windowFlags() & Qt::WindowStaysOnTopHint);
        static_cast<QDialog *>(modal)->reject();
    });
    EXPECT_EQ(1, m.selectPrinter(true, false));
    EXPECT_TRUE(shown);
    EXPECT_EQ(1, store->get_current_config());
    document &doc = m.composed();
    ASSERT_EQ(1, doc.pages.size());
    EXPECT_EQ(124, doc.pages[0]->serial);
    EXPECT_TRUE(doc.pages[0]->elements.isEmpty());
    // Paper is measured in thousandths of an inch and a sheet in hundredths, hence the division by
    // ten: a paper width of 8270 makes a sheet 827 wide. The cast drops any fraction of the
    // sheet's width before comparing.
    EXPECT_EQ(doc.paper.width / 10, (int64_t)doc.pages[0]->width);
    EXPECT_EQ(1, m.composed().undoStack.size());
    EXPECT_EQ("photo-q (Quillforge)", m.form().label_jobname->text().toStdString());
    EXPECT_EQ("Quillforge Print Job Composer - new document",
              m.mainWindow().windowTitle().toStdString());
}

// The first row has a single queue. The second has two, but the printer counts as named, so the
// configuration selected beforehand must survive without a dialog.
TEST_F(main_test, OnePrinterOrANamedOneNeedsNoChoice)
{
    struct row {
        std::vector<std::pair<std::string, std::string>> queues;
        bool skip;        // the printer was named on the command line
        int config;       // configuration selected before
    } rows[] = {
        {{{"Image_File", "files-q"}}, false, 0},
        {{{"Image_File", "files-q"}, {"HP_InkDesk_D500", "office-q"}}, true, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.queues.size());
        open_store(r.queues);
        ASSERT_EQ(0, store->select_config(r.config));
        Main &m = make_main();
        // The named printer keeps the paper size last used with it.
        int wanted = (store->get_item_value(QFI_PAGESIZE) + 1) % store->get_item_count(QFI_PAGESIZE);
        // The size after the current one is taken, wrapping at the end: with 5 choices and choice
        // 4 current, (4 + 1) % 5 gives 0. The store itself is not changed here, so finding this
        // size selected later shows that the remembered text was applied.
        std::string media = choice_text(store, wanted);
        const QString queue = QString::fromUtf8(store->get_item_strval(QFI_SHORT));
        m.setLastPrinter(queue);
        m.setLastMediaSize(queue, QString::fromStdString(media));
        bool shown = false;
        // This answer is only a guard. Should a dialog appear after all, it is accepted and the
        // test fails on shown instead of waiting for a user.
        QTimer *watch = qf_test::answer_next_modal([&](QWidget *modal) {
            shown = true;
            static_cast<QDialog *>(modal)->accept();
        });
        EXPECT_EQ(1, m.selectPrinter(true, r.skip));
        // No dialog is expected, so the timer may still be waiting. It must go before this pass
        // ends, because its lambda refers to the local variable shown and could also answer a
        // dialog of a later pass.
        delete watch;
        EXPECT_FALSE(shown);
        EXPECT_EQ(r.config, store->get_current_config());
        EXPECT_EQ(media, choice_text(store, store->get_item_value(QFI_PAGESIZE)));
        EXPECT_EQ(1, m.composed().pages.size());
        // Each row needs a new store, so the set-up is taken down by hand: the controller first,
        // then the scene it was built on, then the store. The global pointer is cleared before the
        // store is destroyed, and the members are set to null so that nothing keeps a stale
        // address.
        main_.reset();
        delete scene_;
        scene_ = nullptr;
        g_composer_prefs = nullptr;
        store->close();
        prefs_class::destroy(store);
        store = nullptr;
    }
}

// The centimetre row shows the rounding: 21.0 / 2.54 * 1000 is 8267.7 and becomes 8268, and 29.7 /
// 2.54 * 1000 is 11692.9 and becomes 11693. Cutting the fraction off would give 8267 and 11692.
TEST_F(main_test, CustomSizesAreStoredInThousandthsOfAnInchRounded)
{
    struct row {
        bool inch;
        double width, height;
        int32_t stored_width, stored_height;
    } rows[] = {
        {true, 8.27, 11.69, 8270, 11690},
        {false, 21.0, 29.7, 8268, 11693},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.inch ? "inch" : "cm");
        // The second printer is there to make the dialog appear, since a single one is taken
        // without a choice.
        open_store({{"Image_File", "files-q"}, {"HP_InkDesk_D500", "office-q"}});
        ASSERT_EQ(0, store->select_config(0));
        // Description id 0 marks the custom size, whose width and height are stored as items of
        // their own.
        int custom = choice_with_id(store, 0);
        ASSERT_GE(custom, 0) << "the image printer has a custom size";
        Main &m = make_main();
        // The unit is set before the dialog opens because the numbers entered in its spin boxes
        // are meant in that unit.
        m.on_measureunit_triggered(r.inch ? m.form().actionInch : m.form().actionCM);
        m.setLastPrinter(QStringLiteral("files-q"));
        // With the custom size remembered for this queue, the dialog opens with the frame for
        // width and height already showing.
        m.setLastMediaSize(QStringLiteral("files-q"), QString::fromStdString(choice_text(store, custom)));
        qf_test::answer_next_modal([&](QWidget *modal) {
            auto *w = modal->findChild<QDoubleSpinBox *>(QStringLiteral("spin_width"));
            auto *h = modal->findChild<QDoubleSpinBox *>(QStringLiteral("spin_height"));
            auto *frame = modal->findChild<QWidget *>(QStringLiteral("frame_customsize"));
            ASSERT_TRUE(w && h && frame);
            EXPECT_FALSE(frame->isHidden());
            w->setValue(r.width);
            h->setValue(r.height);
            static_cast<QDialog *>(modal)->accept();
        });
        EXPECT_EQ(1, m.selectPrinter(true, false));
        EXPECT_EQ(0, store->get_item_id(QFI_PAGESIZE));
        EXPECT_EQ(r.stored_width, store->get_item_value(QFI_PAGEWIDTH));
        EXPECT_EQ(r.stored_height, store->get_item_value(QFI_PAGEHEIGHT));
        // The size has to agree in three places: the store, the controller's last custom size and
        // the paper of the document.
        EXPECT_EQ(r.stored_width, m.lastCustomWidth());
        EXPECT_EQ(r.stored_height, m.lastCustomHeight());
        EXPECT_EQ(r.stored_width, m.composed().paper.width);
        main_.reset();
        delete scene_;
        scene_ = nullptr;
        g_composer_prefs = nullptr;
        store->close();
        prefs_class::destroy(store);
        store = nullptr;
    }
}

// A controller that counts how often the user is asked how objects follow a new paper.
class asking_main : public Main {
public:
    using Main::Main;
    int asked = 0;
    int rearrange = 0;

protected:
    // Answers at once without a dialog, so an unexpected question shows up in the counter and does
    // not block the test.
    int askRearrangeOption(int) override
    {
        asked++;
        return 0;
    }
    void on_comboPapersize_activated(int size, int option) override
    {
        // The option is recorded after the base class has finished, so if that work led to a
        // nested call, the outermost option is the one kept.
        Main::on_comboPapersize_activated(size, option);
        rearrange = option;
    }
};

// Both queues belong to the same printer model, so the change from files-a to files-b leaves the
// paper size as it is.
TEST_F(main_test, APrinterWithTheSamePaperSizeKeepsTheLayoutWithoutAsking)
{
    open_store({{"Image_File", "files-a"}, {"Image_File", "files-b"}});
    // The controller is built by hand because the counting subclass is needed. main_ takes
    // ownership straight away, and m stays as a plain pointer for reaching the counters.
    scene_ = new myCanvas();
    auto *m = new asking_main(scene_, nullptr);
    main_.reset(m);
    m->setLastPrinter(QStringLiteral("files-a"));
    qf_test::answer_next_modal([](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); });
    ASSERT_EQ(1, m->selectPrinter(true, false));
    ASSERT_EQ(0, store->get_current_config());
    // A second undo state is added so that the fall back to one entry after the printer change can
    // be seen.
    m->pushUndoCurrent(m->composed());
    ASSERT_EQ(2, m->composed().undoStack.size());

    qf_test::answer_next_modal([](QWidget *modal) {
        auto *combo = modal->findChild<QComboBox *>(QStringLiteral("comboPrinter"));
        auto *title = modal->findChild<QLabel *>(QStringLiteral("labelTitle"));
        ASSERT_TRUE(combo && title);
        EXPECT_EQ("Change Printer:", title->text().toStdString());
        combo->setCurrentIndex(1);
        static_cast<QDialog *>(modal)->accept();
    });
    m->on_button_changePrinter();
    EXPECT_EQ(1, store->get_current_config());
    // The side panel holds one settings tree, the new printer's.
    EXPECT_EQ(1, m->form().frameTrees->findChildren<QTreeWidget *>().size());
    EXPECT_EQ(0, m->asked);
    // The counter starts at 0, so 1 shows that the paper change did run, with an option passed in
    // by the caller and not obtained by asking.
    EXPECT_EQ(1, m->rearrange);
    // Another printer starts a fresh undo history.
    EXPECT_EQ(1, m->composed().undoStack.size());

    // A cancelled change leaves printer and paper as they were.
    int size = store->get_item_id(QFI_PAGESIZE);
    // The other printer is picked before the dialog is rejected. Unlike Cancel at the start, which
    // takes the printer on show, Cancel here must drop the pick and leave configuration 1.
    qf_test::answer_next_modal([](QWidget *modal) {
        modal->findChild<QComboBox *>(QStringLiteral("comboPrinter"))->setCurrentIndex(0);
        static_cast<QDialog *>(modal)->reject();
    });
    m->on_button_changePrinter();
    EXPECT_EQ(1, store->get_current_config());
    EXPECT_EQ(size, store->get_item_id(QFI_PAGESIZE));
}

// Both states use the same page size choice and differ only in width and height. Undo must
// therefore bring back the two numbers as well, as restoring the choice alone would leave 6000 by
// 8000.
TEST_F(main_test, UndoBetweenTwoCustomSizesBringsTheOlderSizeBack)
{
    open_store({{"Image_File", "files-q"}});
    int custom = choice_with_id(store, 0);
    ASSERT_GE(custom, 0);
    store->set_item_value(QFI_PAGESIZE, custom);
    store->set_item_value(QFI_PAGEWIDTH, 5000);
    store->set_item_value(QFI_PAGEHEIGHT, 7000);
    Main &m = make_main();
    document &doc = m.composed();
    doc.pages.append(new page());
    m.pushUndoCurrent(doc);
    store->set_item_value(QFI_PAGEWIDTH, 6000);
    store->set_item_value(QFI_PAGEHEIGHT, 8000);
    // The sheet follows the new paper in its own unit: 6000 thousandths of an inch are 600
    // hundredths.
    doc.pages[0]->width = 600;
    m.pushUndo(doc, 0, 3);
    m.undo();
    EXPECT_EQ(0, store->get_item_id(QFI_PAGESIZE));
    EXPECT_EQ(5000, store->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(7000, store->get_item_value(QFI_PAGEHEIGHT));
}

TEST_F(main_test, TheOwnStoreFailsWithoutMemoryOrPrinters)
{
    // No memory for the store: -4.
    {
        Main &m = make_main();
        // Only requests of exactly the store's size are refused, so the other allocations on the
        // way still succeed and the failure falls on the store.
        malloc_ff_set_refusal([](size_t size) { return size == sizeof(prefs_class); });
        EXPECT_EQ(QF_NO_MEMORY, m.initPrintjobClass(true, false));
        // The refusal is lifted right after the call, because the second half of the test needs to
        // create a store.
        malloc_ff_set_refusal(nullptr);
        EXPECT_EQ(nullptr, g_composer_prefs);
        main_.reset();
    }
    // No printer configured: the warning, then -1.
    Main &m = make_main();
    // The text is copied out while the box is open, since the box may no longer exist once the
    // call returns.
    QString text;
    qf_test::answer_next_modal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(QF_ABORTED, m.initPrintjobClass(true, false));
    EXPECT_EQ("<b>Error:</b><br/>No printer has been setup yet! Please add your printer first "
              "using the setup program.",
              text.toStdString());
}

TEST_F(main_test, AJobThatCannotBeOpenedNamesItsResultAndQueue)
{
    qffilter_args args = {};
    args.printer = "office<b>q";
    scene_ = new myCanvas();
    main_.reset(new Main(scene_, &args));
    QString error = main_->getPrintJobError(QF_NO_CONFIG);
    EXPECT_TRUE(error.contains(QStringLiteral("'office<b>q'"))) << error.toStdString();
    EXPECT_EQ("Printing failed - Error=-033\n" + error.toStdString(),
              failed_job_text(QF_NO_CONFIG, error).toStdString());
    // The code is written with its sign and padded to three digits, so -4 reads -004. The message
    // follows on a line of its own.
    EXPECT_EQ("Printing failed - Error=-999\nx", failed_job_text(QF_FAILED, "x").toStdString());
    EXPECT_EQ("Printing failed - Error=-004\nx", failed_job_text(QF_NO_MEMORY, "x").toStdString());
    // In the language of each catalogue the composer carries.
    const std::pair<const char *, const char *> languages[] = {
        {"de", "Drucken fehlgeschlagen - Fehler=-004\nx"},
        {"fr", "L\u2019impression a \u00e9chou\u00e9 - Erreur=-004\nx"},
        {"es", "La impresi\u00f3n ha fallado - Error=-004\nx"},
    };
    for (const auto &l : languages) {
        QTranslator catalogue;
        ASSERT_TRUE(
            catalogue.load(QStringLiteral(":/int/preview_%1.qm").arg(QLatin1String(l.first))));
        // The text is looked up when failed_job_text runs, so the catalogue must be installed
        // before the call. It is removed at the end of the pass so that it does not affect the
        // next language or later tests.
        QCoreApplication::installTranslator(&catalogue);
        EXPECT_EQ(l.second, failed_job_text(QF_NO_MEMORY, "x").toStdString()) << l.first;
        QCoreApplication::removeTranslator(&catalogue);
    }
}

TEST_F(main_test, ANewDocumentKeepsOneEmptySheetAndTheCacheDirectoryIsPrivate)
{
    // The queues must be in place before initPrintjobClass, which fails when it finds no printer.
    qf_test::queue_spool::queues = {{"Image_File", "files-q"}};
    Main &m = make_main();
    int r = m.initPrintjobClass(true, false);
    ASSERT_EQ(0, r) << env_->log();
    printjob *job = m.printJob_();
    ASSERT_NE(nullptr, job);
    ASSERT_NE(nullptr, g_composer_prefs);
    ASSERT_EQ(1, m.selectPrinter(true, false));
    ASSERT_EQ(0, m.initMainClass());
    EXPECT_TRUE(m.form().button_addFiles->isEnabled());
    // The printer's driver settings stand in the side panel as the dialog's category tree.
    const auto trees = m.form().frameTrees->findChildren<QTreeWidget *>();
    ASSERT_EQ(1, trees.size());
    EXPECT_GT(trees[0]->topLevelItemCount(), 0);
    // Opening the job a second time does nothing.
    EXPECT_EQ(0, m.initPrintjobClass(true, false));
    EXPECT_EQ(job, m.printJob_());

    // The cache lies in the user's cache location, in a directory of this process; both are
    // private.
    const std::string base = env_->path("home/.cache/morvaly/quillforge");
    // The process id in the name keeps composers running at the same time out of each other's
    // previews.
    const std::string own = base + "/preview_pid" + std::to_string(getpid());
    EXPECT_EQ(own, m.cacheDirectory().absolutePath().toStdString());
    EXPECT_EQ(0700, mode_of(base));
    EXPECT_EQ(0700, mode_of(own));
    ASSERT_NE(nullptr, m.composed().sources[0]);
    ASSERT_NE(nullptr, m.composed().sources[1]);
    ASSERT_NE(nullptr, m.composed().sources[2]);

    // Preview files of every kind, a subdirectory and a link to a file of the user.
    const std::string mine = env_->path("mine.txt");
    ASSERT_TRUE(qf_test::write_file(mine, "keep"));
    // A known suffix, one in capitals, another kind and no suffix at all show that the emptying
    // does not go by file name.
    for (const char *name : {"p0.tif", "p1.PNG", "level.qfc", "noname"})
        ASSERT_TRUE(qf_test::write_file(own + "/" + name, "x"));
    // The subdirectory holds a file because a directory that is not empty cannot simply be
    // removed; its contents have to go first.
    ASSERT_EQ(0, mkdir((own + "/sub").c_str(), 0700));
    ASSERT_TRUE(qf_test::write_file(own + "/sub/tile.bin", "x"));
    // If the emptying followed this link, the user's own file would be lost. Its content is
    // compared after the new document is made.
    ASSERT_EQ(0, symlink(mine.c_str(), (own + "/link.pdf").c_str()));

    // The document is given an element, a further undo state and the print job flag, so that the
    // checks after newDocument can tell a real reset from a document that was empty anyway.
    document &doc = m.composed();
    doc.pages[0]->elements.append(new page_element());
    doc.pages[0]->elements[0]->pg = doc.pages[0];
    m.pushUndoCurrent(doc);
    doc.havePrintJob = true;
    qf_test::answer_next_modal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(nullptr, box);
        EXPECT_EQ("Quillforge Job Composer", box->windowTitle().toStdString());
        box->button(QMessageBox::Ok)->click();
    });
    // The pauses are compared as a difference because earlier steps may have raised the count:
    // newDocument adds exactly one, closing the composer adds none.
    int before = qf_test::pauses();
    m.newDocument();
    ASSERT_EQ(1, doc.pages.size());
    EXPECT_TRUE(doc.pages[0]->elements.isEmpty());
    EXPECT_FALSE(doc.havePrintJob);
    EXPECT_EQ(1, m.composed().undoStack.size());
    EXPECT_EQ(0, doc.currentPage);
    EXPECT_NE(nullptr, doc.sources[0]);
    EXPECT_NE(nullptr, doc.sources[1]);
    // Every entry went, the link itself and not its target; the directory stays.
    EXPECT_EQ(0700, mode_of(own));
    for (const char *name : {"p0.tif", "p1.PNG", "level.qfc", "noname", "sub", "link.pdf"})
        EXPECT_EQ(-1, mode_of(own + "/" + name)) << name;
    EXPECT_EQ("keep", qf_test::read_file(mine));
    EXPECT_EQ(before + 1, qf_test::pauses());

    // Closing the composer removes the directory at once.
    ASSERT_TRUE(qf_test::write_file(own + "/again.xyz", "x"));
    before = qf_test::pauses();
    // This destroys the controller, so m and doc must not be used after it; the remaining checks
    // need only the paths.
    main_.reset();
    EXPECT_EQ(-1, mode_of(own));
    EXPECT_EQ(before, qf_test::pauses());
    // The base directory stays, as it is not tied to this process.
    EXPECT_EQ(0700, mode_of(base));
}

TEST_F(main_test, AJobFromTheDaemonShowsItsNameAndPrinter)
{
    ASSERT_TRUE(qf_test::install_test_profiles(env_->path("share/profiles")));
    ASSERT_EQ(0, qf_test::run_program({"cp", std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                                       env_->path("config/quillforge.cfg")}));
    const char *old = std::getenv("PATH");
    // The directory of the built program comes first in PATH, so it is found before an installed
    // one of the same name. The variable path has to live as long as the job is being opened.
    qf_test::scoped_env path("PATH", (std::string(QF_BUILD_DIR) + "/programs/gsmorv:" +
                                      (old ? old : "/usr/bin:/bin")).c_str());
    const std::string job = env_->path("job.ps");
    // The page is 144 points square. At 72 points to the inch that is 2 inches, or the 2000
    // thousandths expected of the paper below, and it agrees with the custom size in the options.
    ASSERT_TRUE(qf_test::write_file(job, "%!PS\n<< /PageSize [144 144] >> setpagedevice\n"
                                         "1 0 0 setrgbcolor 20 30 50 60 rectfill showpage\n"));
    const std::string ppd = std::string(QF_BUILD_DIR) + "/data/ppd/Image_TIFF.ppd";
    qf_test::queue_spool::queues = {{"Image_TIFF", "Image_TIFF"}};
    qffilter_args args = {};
    args.printer = "Image_TIFF";
    args.queue = "0000";
    args.jobid = 7;
    args.user = "alice";
    // The markup in the job name makes it visible whether the window title shows the name
    // literally.
    args.jobname = "holiday <b>2026</b>";
    args.ppdfile = ppd.c_str();
    args.psfile = job.c_str();
    args.options = "PageSize=Custom.2x2in Resolution=150x150dpi";
    args.outprinter = "";
    args.output_file = "";
    args.outsocket = -1;
    args.output_mode = QFOUT_PRINTER;
    args.copies = 1;
    scene_ = new myCanvas();
    main_.reset(new Main(scene_, &args));
    Main &m = *main_;
    // The flags are the reverse of those in the other tests: here the job comes from the
    // arguments, and no printer has to be chosen.
    ASSERT_EQ(0, m.initPrintjobClass(false, true)) << env_->log();
    EXPECT_EQ("Quillforge Composer - holiday <b>2026</b>", m.mainWindow().windowTitle().toStdString());
    // Names from the job are shown as text, never as markup.
    EXPECT_EQ("Printer: 'Image_TIFF (Quillforge)'", m.form().label_jobname->text().toStdString());
    EXPECT_EQ(Qt::PlainText, m.form().label_jobname->textFormat());
    document &doc = m.composed();
    EXPECT_TRUE(doc.havePrintJob);
    EXPECT_EQ(2000, doc.paper.width);
    EXPECT_EQ(2000, doc.paper.height);
    // The flag for the print job is already set while the page list is still empty, so code must
    // not take an empty list to mean that there is no job.
    EXPECT_TRUE(doc.pages.isEmpty());
    ASSERT_EQ(0, m.initMainClass());
    EXPECT_NE(nullptr, doc.sources[0]);
    // The job's pages come from the job source; no empty sheet is made for them.
    EXPECT_TRUE(doc.pages.isEmpty());
}

} // namespace
