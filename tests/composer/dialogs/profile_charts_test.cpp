// Tests of the profile charts on a real store, printer utility and command runner: the road
// of the print button, the chart print dialog with its checks, texts and chart types, the
// texts that reach the chart tool, and on a printer that measures its own charts the choice
// dialog, the outcomes of the measuring program's stand-in, the measured data loaded into the
// profile, the copies saved and the report opened by the desktop's handler.
#include "calibration/measurement_file.h"
#include "composer/dialogs/dialogs_control_fixture.h"
#include "composer/dialogs/modal_answers.h"
#include "composer/dialogs/profile_host_standin.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <set>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "dialogs/new_profile_wizard.h"
#include "dialogs/profile_charts.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "system/os_class.h"

namespace {

using qf_test::modal_answers;

// prepare_share copies this shell script into the share tree as lib/morvecm, so a run of the
// measuring program reaches it in the usual place.
const std::string morvecm_standin = std::string(QF_TEST_SOURCE_DIR) + "/common/morvecm_standin.sh";

// Texts a shell would take apart or run.
const char *const hostile_user = "Ada 'O'Brien' $(touch pwned)";
// The semicolon and the line break would each end a command in a shell. The line break also shows
// whether the text stays one argument, since anything working by lines would split it.
const char *const hostile_order = "42; touch pwned2\nnext line";
// Unlike the user and order texts, which are typed into the chart dialog, this one goes into the
// profile through the wizard in SetUp. It therefore takes the road from the store to the chart
// tool.
const char *const hostile_ink = "Ink`touch pwned3` & co";

using qf_test::measurement_text;

// The effective capabilities that let root ignore file modes, dropped for a scope on this
// thread, so that a read-only directory is read-only for the test as for any user.
class file_modes_apply {
public:
    // Reads the capabilities into saved_, then sets a copy without the three bits. If reading
    // fails, dropped_ stays false and the destructor leaves the thread as it is.
    file_modes_apply()
    {
        // Version 3 of the interface passes the capability sets as two 32-bit halves, so both
        // calls need an array of two data structures. With one, the kernel would write past its
        // end.
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        // Process id 0 means the calling thread.
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // The three capabilities have the numbers 1, 2 and 3, so their bits lie in the first half
        // and the mask cleared is binary 1110. Only the effective set loses them: they stay in the
        // permitted set, without which the destructor could not raise them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) |
                                  (1u << CAP_FOWNER));
        dropped_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Must run on the thread that ran the constructor, because capset changes the calling thread.
    // A local object in a block sees to that.
    ~file_modes_apply()
    {
        if (dropped_)
            syscall(SYS_capset, &header_, saved_);
    }

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// The fixture adds a locale text, one user profile made by the real wizard and the charts object
// under test to the base's store and control. Tests drive the dialogs from inside their modal
// loops, and put a function in place of the command where they want to see or decide a run.
class profile_charts_test : public qf_test::dialogs_control_test {
protected:
    // The printer measures its own charts.
    virtual bool measures() const { return false; }
    void prepare_share() override
    {
        qf_test::dialogs_control_test::prepare_share();
        if (!measures())
            return;
        const std::string p = env_->path("share/printers/Image_TIFF.qfp");
        // write_file gets the old text together with the new section, so the printer keeps its
        // other settings and gains the COLORMEASURE control.
        ASSERT_TRUE(qf_test::write_file(p, qf_test::read_file(p) +
                                               "\n[Control0]\nType=COLORMEASURE\nName=Measure "
                                               "colours\nParam=7\n"));
        mkdir(env_->path("share/lib").c_str(), 0700);
        const std::string to = env_->path("share/lib/morvecm");
        ASSERT_TRUE(qf_test::write_file(to, qf_test::read_file(morvecm_standin)));
        // The script was copied as text, which carries no execute permission over, so the mode is
        // set here. Without it the program could not be started.
        chmod(to.c_str(), 0755);
        mkdir(env_->path("ecm").c_str(), 0700);
        // The file that a script's "measure profile.ti3" names: script() turns that short name
        // into this path.
        ASSERT_TRUE(qf_test::write_file(env_->path("profile.ti3"), measurement_text(450)));
        ASSERT_TRUE(qf_test::write_file(env_->path("evaluation.ti3"), measurement_text(334)));
    }
    // The order matters: the base makes env_ and the store, the locale text is added before xx
    // opens the catalogue, the host takes the store and xx, the wizard runs on the host, and the
    // charts come last because they work on the host with its new profile.
    void SetUp() override
    {
        qf_test::dialogs_control_test::SetUp();
        // A failed ASSERT in the base's SetUp returns from that function only. Without this test
        // the steps below would go on with a fixture that is half made.
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(qf_test::install_test_locale(env_));
        const std::string loc = env_->path("share/locale/quillforge_xx.loc");
        ASSERT_TRUE(qf_test::write_file(loc, qf_test::read_file(loc) +
                                                 "\n[qfcfg_profiles3_widgets]\nlabel_chart_user = "
                                                 "\"Benutzer:\"\n"));
        ASSERT_EQ(0, xx.open("xx", 0));
        // The members name their variables when the fixture is constructed, but the values can be
        // given only now, when env_ exists.
        ecm_dir_.set(env_->path("ecm").c_str());
        script_.set(env_->path("ecm/script").c_str());
        host = std::make_unique<qf_test::profile_host_standin>(store, &xx, &ctl_);
        // One user profile, with texts a shell would take apart.
        new_profile_wizard wizard(host.get());
        // wizard.run() blocks in its own event loop, so the steps are queued first and run once
        // that loop turns. The lambda refers to the local wizard, which outlives the call to
        // run().
        QTimer::singleShot(0, [&] {
            QDialog *d = wizard.dialog();
            const char *entries[][2] = {{"entry_color_profilename", "Chart paper"},
                                        {"entry_color_user", "Ada"},
                                        {"entry_color_manufacturer", "Papierwerk"},
                                        {"entry_color_product", "Matte; 230"},
                                        {"entry_color_inkmanufacturer", hostile_ink},
                                        {"entry_color_inkproduct", "K3 $(id)"}};
            // The fields are found by object name among the dialog's children, whether or not they
            // are on show, so they can be filled together before the first click on the continue
            // button.
            for (const auto &e : entries)
                d->findChild<QLineEdit *>(e[0])->setText(QString::fromUtf8(e[1]));
            for (int i = 0; i < 2; i++)
                d->findChild<QPushButton *>("button_color_continue")->click();
            d->findChild<QPushButton *>("button_color_ok")->click();
        });
        ASSERT_EQ(1, wizard.run()) << env_->log();
        // The index of the profile just made. outcomes_are_reported compares it with the profiles
        // the host was asked to show after a measurement.
        profile_ = host->shownProfileChoice();
        ASSERT_GE(profile_, 0);
        charts = std::make_unique<profile_charts>(host.get());
        // Stands in for the keyboard. The lambda reads shift_ at each call, so a test can change
        // the member later and the next dialog follows it.
        charts->set_shift_held([this] { return shift_; });
    }
    // Takes things down against the order of SetUp: the charts hold a pointer to the host, and the
    // host holds pointers to the store, xx and ctl_. The base, which owns the environment, comes
    // last.
    void TearDown() override
    {
        charts.reset();
        host.reset();
        xx.close();
        ecm_dir_.restore();
        script_.restore();
        qf_test::dialogs_control_test::TearDown();
    }
    // The measuring program's dialogue for the next run; "measure X" copies env file X.
    void script(const std::vector<std::string> &lines)
    {
        std::string text;
        // Only lines beginning with the eight characters "measure " are changed: "measure
        // profile.ti3" becomes "measure " and the full path of that file. Other lines pass as they
        // are, so the "\\n" in a test's "send RESULT 0\\n" reaches the script file as a backslash
        // and an n.
        for (const std::string &l : lines)
            text += (l.compare(0, 8, "measure ") == 0 ? "measure " + env_->path(l.substr(8)) : l) + "\n";
        ASSERT_TRUE(qf_test::write_file(env_->path("ecm/script"), text));
    }
    // Uses EXPECT because ASSERT needs a function returning void. The failure names the missing
    // widget before the caller uses the pointer.
    template <class T> static T *child(QWidget *d, const char *name)
    {
        T *w = d->findChild<T *>(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    // The texts are taken as UTF-8 and set without any key events, so line breaks and quotes
    // arrive in the fields by setText alone.
    static void fill_chart_entries(QWidget *d, const char *user, const char *email,
                                   const char *order)
    {
        child<QLineEdit>(d, "entry_printchart_username")->setText(QString::fromUtf8(user));
        child<QLineEdit>(d, "entry_printchart_email")->setText(QString::fromUtf8(email));
        child<QLineEdit>(d, "entry_printchart_ordernum")->setText(QString::fromUtf8(order));
    }
    // Runs the chart print dialog with the steps done in it.
    void run_chart_dialog(const std::function<void(QDialog *)> &steps)
    {
        // Queued before runChartDialog() blocks, and run inside its modal loop, where the dialog
        // is the active modal window.
        QTimer::singleShot(0, [&] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, d);
            ASSERT_EQ("printChart", d->objectName().toStdString());
            steps(d);
            // Steps that do not close the dialog, such as a refused print click, would leave the
            // modal loop running for good. Rejecting it here lets runChartDialog() return.
            if (d->isVisible())
                d->reject();
        });
        charts->runChartDialog();
    }
    // Reads the file anew at each call, so a command can take the state while its chart prints and
    // the test can compare it with the state afterwards.
    std::string status_file() { return qf_test::read_file(env_->path("config/status.cfg")); }

    localefile_class xx;
    std::unique_ptr<qf_test::profile_host_standin> host;
    std::unique_ptr<profile_charts> charts;
    int profile_ = -1;
    bool shift_ = false;
    // Only the name is given here, the value follows in SetUp. TearDown puts the old value back
    // before the base takes the environment down.
    qf_test::scoped_env ecm_dir_{"QF_TEST_MORVECM_DIR"};
    qf_test::scoped_env script_{"QF_TEST_MORVECM_SCRIPT"};
};

// Runs the same fixture on a printer with the measuring control, so that findUtilityPage(107)
// finds a page and the print button opens the choice dialog first.
class measurement_test : public profile_charts_test {
protected:
    bool measures() const override { return true; }
};

// The image printer as it is bundled: one cartridge, one paper feed.
class one_feed_test : public profile_charts_test {
protected:
    // Calls the lowest fixture directly and so passes over the share changes of the fixtures
    // between. The store then has one feed, where profile_charts_test has two.
    void prepare_share() override { control_test::ControlTest::prepare_share(); }
};

TEST(profile_charts, email_addresses)
{
    const struct {
        const char *address;
        bool valid;
    } cases[] = {
        {"a@b.cd", true},          {"ada@example.org", true}, {"a.b@c.de", true},
        {"x@y.z.ab", true},        {"@b.cd", false},          {"a@.cd", false},
        {"a@b.c", false},          {"ab.cd", false},          {"a.b@cd", false},
        {"", false},               {"a@b", false},            {".a@b.cd", true},
        {"a@bcd.", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.valid, profile_charts::email_valid(QString::fromLatin1(c.address))) << c.address;
}

// Known codes have a text of their own. Others get the unknown text with their number, as do
// -11110, which lies in a gap between two known codes, and the positive 1. The English texts are
// checked first, while no translator is installed.
TEST(profile_charts, outcome_messages)
{
    const struct {
        int outcome;
        const char *text;
    } cases[] = {
        {0, "Printing color chart completed\n"},
        {-11112, "Error!\nThe color chart could not be scanned!\nIf the Chart looks correct, "
                 "please try to scan it again."},
        {-11111, "Error: printing failed - wrong settings?"},
        {-11109, "Error when scanning! (paper jam, bad paper,.. ?)"},
        {-11108, "Error: communication to printer failed"},
        {-11107, "Error: procedure was cancelled"},
        {-11104, "Internal error!"},
        {-11103, "Error: communication protocol failure"},
        {-11102, "Error: no connection to printer"},
        {-11101, "Error: could not connect to printer via USB port"},
        {-101, "Error: procedure was cancelled!"},
        {-5, "Error: unknown (-5)"},
        {-11110, "Error: unknown (-11110)"},
        {1, "Error: unknown (1)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.text, profile_charts::outcome_message(c.outcome).toStdString()) << c.outcome;
    // In the language of each catalogue the composer carries.
    qf_test::qt_app();
    // One fixed text and one holding a number for each language: the second shows that the number
    // is still filled in after translation.
    const struct {
        const char *language, *no_connection, *unknown;
    } languages[] = {
        {"de", "Fehler: Keine Verbindung zum Drucker", "Fehler: unbekannt (-5)"},
        {"fr", "Erreur : pas de connexion \u00e0 l\u2019imprimante", "Erreur : inconnue (-5)"},
        {"es", "Error: no hay conexi\u00f3n con la impresora", "Error: desconocido (-5)"},
    };
    for (const auto &l : languages) {
        QTranslator catalogue;
        // The catalogues are Qt resources named after the language: "de" gives
        // ":/int/preview_de.qm". A failed load ends the test before anything is installed.
        ASSERT_TRUE(catalogue.load(
            QStringLiteral(":/int/preview_%1.qm").arg(QLatin1String(l.language))));
        QCoreApplication::installTranslator(&catalogue);
        EXPECT_EQ(l.no_connection, profile_charts::outcome_message(-11102).toStdString())
            << l.language;
        EXPECT_EQ(l.unknown, profile_charts::outcome_message(-5).toStdString()) << l.language;
        // Taken out before the next round, so that a text missing from one catalogue cannot be
        // answered by the one before, and later tests see English again.
        QCoreApplication::removeTranslator(&catalogue);
    }
}

// Without the printer's own measurement the print button goes straight to the chart print
// dialog.
TEST_F(profile_charts_test, print_button_opens_the_chart_dialog)
{
    // A negative result means the printer has no measuring page. This is the condition the test
    // rests on, so it is checked before the button is used.
    ASSERT_LT(host->findUtilityPage(107), 0);
    std::vector<std::string> opened;
    // Rejecting the window lets the click handler return. Its name is recorded first, so a choice
    // dialog opened by mistake would show up in the list in place of "printChart".
    QTimer::singleShot(0, [&] {
        QWidget *w = QApplication::activeModalWidget();
        ASSERT_NE(nullptr, w);
        opened.push_back(w->objectName().toStdString());
        qobject_cast<QDialog *>(w)->reject();
    });
    charts->on_button_profiles_print_clicked();
    EXPECT_EQ(std::vector<std::string>{"printChart"}, opened);
}

TEST_F(profile_charts_test, chart_dialog_shows_the_profile)
{
    // The linearization chart is offered only while shift is held. The other expectations must
    // hold in both rounds.
    for (bool shift : {false, true}) {
        shift_ = shift;
        run_chart_dialog([&](QDialog *d) {
            EXPECT_EQ("Tintwell", d->windowTitle().toStdString());
            EXPECT_EQ("<b>Print Chart for Profile 'Chart paper'</b>",
                      child<QLabel>(d, "text_printchart_headline")->text().toStdString());
            EXPECT_EQ("Test TIFF", child<QLabel>(d, "text_printchart_printer")->text().toStdString());
            const int q = store->get_item_value(QFI_PAPERQUALITY);
            // The line joins the quality's text and its key with " - ". Both are looked up with
            // QFI_QUALITY although the value comes from QFI_PAPERQUALITY, the profile's own
            // setting.
            EXPECT_EQ(std::string(store->get_itemval_text(QFI_QUALITY, q)) + " - " +
                          store->get_itemval_key(QFI_QUALITY, q),
                      child<QLabel>(d, "text_printchart_quality")->text().toStdString());
            // The label's text from the locale file's section of the dialog.
            EXPECT_EQ("Benutzer:", child<QLabel>(d, "label_chart_user")->text().toStdString());
            // isVisibleTo asks whether the widget would show when the dialog does, so the answer
            // depends on the widget's own hiding and not on the state of the window.
            EXPECT_EQ(shift, child<QRadioButton>(d, "radiob_chart_linearization")->isVisibleTo(d));
            EXPECT_TRUE(child<QRadioButton>(d, "button_chart_corvexprofile")->isChecked());
            // Two feeds: the row shows them, the stored one current.
            auto *feeds = child<QComboBox>(d, "combo_inputfeed");
            EXPECT_TRUE(feeds->isVisibleTo(d));
            EXPECT_TRUE(child<QLabel>(d, "label_chart_inputfeed")->isVisibleTo(d));
            EXPECT_EQ(2, feeds->count());
            // The entry's data hold the feed's value, which is compared with the store; the
            // position in the list is not relied on.
            EXPECT_EQ(store->get_item_value(QFI_FEED), feeds->currentData().toInt());
            for (const char *e : {"entry_printchart_username", "entry_printchart_email",
                                  "entry_printchart_ordernum"})
                EXPECT_TRUE(child<QLineEdit>(d, e)->text().isEmpty()) << e;
        });
    }
}

TEST_F(one_feed_test, chart_dialog_without_a_feed_row)
{
    // Guards the premise: with two feeds the row would rightly be shown and the checks below would
    // say nothing.
    ASSERT_EQ(1, store->get_item_count(QFI_FEED));
    run_chart_dialog([&](QDialog *d) {
        EXPECT_FALSE(child<QComboBox>(d, "combo_inputfeed")->isVisibleTo(d));
        EXPECT_FALSE(child<QLabel>(d, "label_chart_inputfeed")->isVisibleTo(d));
        // A neighbouring label must still be visible, so the two checks above cannot pass just
        // because the whole dialog is hidden.
        EXPECT_TRUE(child<QLabel>(d, "label_chart_user")->isVisibleTo(d));
    });
}

// The print button closes the dialog only with a user name, a valid e-mail address and an
// order number.
TEST_F(profile_charts_test, chart_entries_are_checked)
{
    // The field's name follows in quotes. 'Benutzer' matches the label text "Benutzer:" that SetUp
    // adds to the locale file, without its colon.
    const std::string empty = "Error:\nNo data has been entered in field: ";
    const struct {
        const char *user, *email, *order;
        const char *box; // nullptr: accepted
    } cases[] = {
        {"", "a@b.cd", "1", "'Benutzer'"},
        {"Ada", "", "1", "'Email'"},
        {"Ada", "a@b.cd", "", "'Ordernr'"},
        {"Ada", "@b.cd", "1", "Error:\nemail address invalid!"},
        {"Ada", "a@b.c", "1", "Error:\nemail address invalid!"},
        {"Ada", "a.b@cd", "1", "Error:\nemail address invalid!"},
        {"Ada", "a@b.cd", "1", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.email + "/" + c.order);
        modal_answers answers;
        // The sheet question after an accepted dialog is refused: nothing prints.
        if (!c.box)
            answers.standard_buttons = {QMessageBox::Cancel};
        bool closed = false;
        run_chart_dialog([&](QDialog *d) {
            fill_chart_entries(d, c.user, c.email, c.order);
            child<QPushButton>(d, "button_chart_print")->click();
            // Read inside the steps, right after the click: run_chart_dialog rejects a dialog that
            // is still open, and after that it would be hidden in either case.
            closed = !d->isVisible();
        });
        EXPECT_EQ(c.box == nullptr, closed);
        // ASSERT, because the first box is read in both branches below.
        ASSERT_FALSE(answers.boxes.empty());
        if (c.box) {
            EXPECT_EQ(QMessageBox::Critical, answers.boxes[0].icon);
            // A text starting with a quote is a field name and gets the common beginning:
            // "'Email'" becomes "Error:\nNo data has been entered in field: 'Email'". Other texts
            // are compared as they stand.
            const std::string want = c.box[0] == '\'' ? empty + c.box : c.box;
            EXPECT_EQ(want, answers.boxes[0].text);
        } else {
            EXPECT_EQ(QMessageBox::Information, answers.boxes[0].icon);
            // Text 112 as the test language has it.
            EXPECT_EQ("<b>Bogen einlegen</b><br />Bitte Papier einlegen.<br />", answers.boxes[0].text);
            EXPECT_EQ(0, answers.progress_windows);
        }
    }
}

// Each chart type prints its own page: the request names that page; the profile's settings
// are taken over and the configuration is marked as installing while the chart prints.
TEST_F(profile_charts_test, chart_types_print_their_pages)
{
    const struct {
        const char *radio;
        int page_id;
    } cases[] = {{"button_chart_corvexprofile", 106},
                 {"radiob_chart_universalprofile", 103},
                 {"radiob_chart_greyprofile", 108},
                 {"radiob_chart_linearization", 102}};
    // Needed for the last case, since the linearization button is shown only with shift held.
    shift_ = true;
    // The status file as the installation leaves it: one section per configuration.
    ASSERT_EQ(QF_OK, store->sync_status_file()) << env_->log();
    // Without this check, "Installing" left from before the loop could pass for the mark set while
    // the chart prints.
    ASSERT_EQ(std::string::npos, status_file().find("Installing"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.radio);
        int type = 0;
        unsigned page = 0;
        std::string during;
        // Takes the place of the real command and notes the request, the page number and the
        // status file at the moment of printing. It refers to variables of this round, so it is
        // set anew in each round.
        charts->set_command([&](control *, unsigned n, utility_request *r) {
            type = r->type;
            page = n;
            during = status_file();
            return int(QF_OK);
        });
        // Set in every round, so that the comparisons with QFI_PAPERCARTRIDGE and QFI_PAPERMAXINK
        // below test this print and not what the round before left in the store.
        store->set_item_value(QFI_CARTRIDGE, 1);
        store->set_item_value(QFI_PROFILEMAXINK, 300);
        modal_answers answers;
        run_chart_dialog([&](QDialog *d) {
            fill_chart_entries(d, "Ada", "ada@example.org", "7");
            // Picks the second of the two feeds; the store must hold the value 1 for QFI_FEED once
            // the dialog has been accepted.
            child<QComboBox>(d, "combo_inputfeed")->setCurrentIndex(1);
            child<QRadioButton>(d, c.radio)->setChecked(true);
            child<QPushButton>(d, "button_chart_print")->click();
        });
        EXPECT_EQ(1, answers.progress_windows);
        EXPECT_EQ(c.page_id, type);
        // The host turns the page's id into its number, so the test does not depend on the order
        // of pages in the printer file.
        EXPECT_EQ(unsigned(host->findChartPage(c.page_id)), page);
        // Success shows nothing after the sheet question.
        EXPECT_EQ(1u, answers.boxes.size());
        EXPECT_EQ(1, store->get_item_value(QFI_FEED));
        EXPECT_STREQ("Ada", store->get_item_strval(QFI_USERNAME));
        EXPECT_STREQ("ada@example.org", store->get_item_strval(QFI_EMAIL));
        EXPECT_STREQ("7", store->get_item_strval(QFI_ORDERNUMBER));
        // The profile's cartridge and ink limit must have replaced the values set before the
        // dialog.
        EXPECT_EQ(store->get_item_value(QFI_PAPERCARTRIDGE), store->get_item_value(QFI_CARTRIDGE));
        EXPECT_EQ(store->get_item_value(QFI_PAPERMAXINK), store->get_item_value(QFI_PROFILEMAXINK));
        EXPECT_STREQ(hostile_ink, store->get_item_strval(QFI_INKMAKER));
        EXPECT_STREQ("Matte; 230", store->get_item_strval(QFI_PAPERNAMETEXT));
        EXPECT_NE(std::string::npos, during.find("[tiffq]")) << during;
        EXPECT_NE(std::string::npos, during.find("Installing")) << during;
        // Once the chart is printed the configuration is ready again.
        const std::string status = status_file();
        EXPECT_NE(std::string::npos, status.find("[tiffq]")) << status;
        EXPECT_EQ(std::string::npos, status.find("Installing")) << status;
        EXPECT_NE(std::string::npos, status.find("Ready")) << status;
    }
}

// The chart tool gets the typed and the profile's texts as arguments of their own, unchanged,
// and no shell runs them.
TEST_F(profile_charts_test, chart_tool_gets_the_texts_unchanged)
{
    modal_answers answers;
    run_chart_dialog([&](QDialog *d) {
        fill_chart_entries(d, hostile_user, "a@b.cd", hostile_order);
        child<QPushButton>(d, "button_chart_print")->click();
    });
    ASSERT_EQ(1, answers.progress_windows);
    EXPECT_EQ(1u, answers.boxes.size()) << answers.boxes.back().text;
    // The chart's data came out at the printing end, which shows that the tool ran to its end and
    // the arguments below belong to a finished run.
    EXPECT_EQ("chart of the stand-in\n", qf_test::read_file(env_->path("lp.data")));
    const std::vector<std::string> args = qfprint_arguments();
    // Compares whole arguments. An order number split at its line break, or a text with added or
    // missing quotes, would match no element.
    auto has = [&](const std::string &a) {
        return std::find(args.begin(), args.end(), a) != args.end();
    };
    EXPECT_TRUE(has(std::string("--qfname=") + hostile_user));
    EXPECT_TRUE(has(std::string("--qfordernumber=") + hostile_order));
    EXPECT_TRUE(has("--qfemail=a@b.cd"));
    EXPECT_TRUE(has(std::string("--qfinkmanufacturer=") + hostile_ink));
    EXPECT_TRUE(has("--qfinkname=K3 $(id)"));
    EXPECT_TRUE(has("--qfpapername=Matte; 230"));
    // No chart type is chosen in the steps, so this is the page of button_chart_corvexprofile, the
    // button checked when the dialog opens.
    EXPECT_TRUE(has("--testpage=hqprofile"));
    // A shell would create the files in its working directory, so both the test's current
    // directory and the environment's are searched.
    for (const char *f : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_NE(0, access(f, F_OK)) << f;
        EXPECT_NE(0, access(env_->path(f).c_str(), F_OK)) << f;
    }
}

TEST_F(profile_charts_test, failed_and_cancelled_charts)
{
    // Atomic because the command reads it on another thread while the test's thread sets it.
    std::atomic<bool> release{false};
    const struct {
        const char *what;
        command_call call;
        bool cancel;
        const char *text;
    } cases[] = {
        {"failed", [](control *, unsigned, utility_request *) { return int(QF_FAILED); }, false,
         "Error: process execution failed"},
        {"cancelled",
         [&](control *, unsigned, utility_request *) {
             // Keeps the command from returning until the steps have set release, polling every 5
             // ms. Its result is QF_OK, yet the user must be told of the cancelling.
             while (!release.load())
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             return int(QF_OK);
         },
         true, "Vorgang abgebrochen"},
    };
    ASSERT_EQ(QF_OK, store->sync_status_file()) << env_->log();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        release = false;
        charts->set_command(c.call);
        modal_answers answers;
        answers.cancel_progress = c.cancel;
        run_chart_dialog([&](QDialog *d) {
            fill_chart_entries(d, "Ada", "a@b.cd", "1");
            child<QPushButton>(d, "button_chart_print")->click();
            // Lets the waiting command end. Nothing else sets the flag to true, so without this
            // line its thread would loop for good.
            release = true;
        });
        // Box 0 is the sheet question and box 1 the outcome; both must be there before box 1 is
        // read.
        ASSERT_EQ(2u, answers.boxes.size());
        EXPECT_EQ(QMessageBox::Critical, answers.boxes[1].icon);
        EXPECT_EQ(c.text, answers.boxes[1].text);
        EXPECT_EQ(std::string::npos, status_file().find("Installing")) << status_file();
        // The second command refers to the local release, so its thread has to be gone before this
        // function returns. A result of 0 means none is left running.
        EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
    }
}

// The choice dialog: the service chart opens the chart print dialog, the other buttons ask
// before their measurement, and a dialog closed otherwise does nothing.
TEST_F(measurement_test, choice_dialog_buttons)
{
    ASSERT_GE(host->findUtilityPage(107), 0);
    // For "printChart" a second dialog is expected, otherwise the first line of the question box.
    // With the first case, seen ends as "dialog_ECM_profiling", "printChart"; with the last it
    // holds the choice dialog alone.
    const struct {
        const char *button; // nullptr: the dialog closed
        const char *opens;  // the next modal window: a dialog's name or a box's first line
    } cases[] = {
        {"button_ecm_printmorvchart", "printChart"},
        {"button_ecm_print_chart", "Print profile chart now?"},
        {"button_ecm_measure_chart", "Continue with scanning profile chart?"},
        {"button_ecm_printandmeasure", "Continue with printing+scanning profile chart?"},
        {"button_ecm_print_testchart", "Print evaluation chart now?"},
        {"button_ecm_measure_testchart", "Continue with scanning evaluation chart?"},
        {"button_ecm_testchart_printandmeasure", "Continue with printing+scanning evaluation chart?"},
        {nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button ? c.button : "closed");
        std::vector<std::string> seen;
        modal_answers answers;
        // Refuses the question before a measurement, so no case goes on to a progress window.
        answers.standard_buttons = {QMessageBox::Cancel};
        // Gets the dialogs that are not message boxes. The first is the choice dialog, whose tabs
        // are checked before its button is clicked; a later one is rejected, which ends the chart
        // print dialog opened from it.
        answers.other = [&](QWidget *w) {
            seen.push_back(w->objectName().toStdString());
            if (seen.size() == 1) {
                auto *tabs = child<QTabWidget>(w, "tabWidget");
                EXPECT_EQ("Profile Printer", tabs->tabText(0).toStdString());
                EXPECT_EQ("Color Accuracy", tabs->tabText(1).toStdString());
                EXPECT_EQ(0, tabs->currentIndex());
            }
            if (seen.size() == 1 && c.button)
                child<QPushButton>(w, c.button)->click();
            else
                qobject_cast<QDialog *>(w)->reject();
        };
        charts->on_button_profiles_print_clicked();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ("dialog_ECM_profiling", seen[0]);
        EXPECT_EQ(0, answers.progress_windows);
        if (!c.opens) {
            EXPECT_EQ(1u, seen.size());
            EXPECT_TRUE(answers.boxes.empty());
        } else if (std::string(c.opens) == "printChart") {
            ASSERT_EQ(2u, seen.size());
            EXPECT_EQ("printChart", seen[1]);
        } else {
            ASSERT_EQ(1u, answers.boxes.size());
            // The first line differs by button, but the text below it is the same for profile and
            // evaluation charts.
            EXPECT_EQ(std::string(c.opens) +
                          "\n<b>Print profile chart</b><br />Please ensure that the media you want "
                          "to profile is supplied to the printer.",
                      answers.boxes[0].text);
        }
    }
}

// What the measuring program's stand-in ends with, and what the user is told; the profile's
// data are shown again afterwards.
TEST_F(measurement_test, outcomes_are_reported)
{
    const struct {
        int code;
        std::vector<std::string> script;
        command_call call;
        QMessageBox::Icon icon;
        const char *text;
    } cases[] = {
        {4, {"open", "send RESULT -11112\\n"}, nullptr, QMessageBox::Critical,
         "Error!\nThe color chart could not be scanned!\nIf the Chart looks correct, please try "
         "to scan it again."},
        {4, {"open", "send RESULT -11111\\n"}, nullptr, QMessageBox::Critical,
         "Error: printing failed - wrong settings?"},
        {14, {"open", "send scanning 30\\n", "send RESULT -11109\\n"}, nullptr,
         QMessageBox::Critical, "Error when scanning! (paper jam, bad paper,.. ?)"},
        {4, {"open", "send RESULT -11108\\n"}, nullptr, QMessageBox::Critical,
         "Error: communication to printer failed"},
        {4, {"open", "send RESULT -11107\\n"}, nullptr, QMessageBox::Critical,
         "Error: procedure was cancelled"},
        {4, {"open", "send RESULT -11104\\n"}, nullptr, QMessageBox::Critical, "Internal error!"},
        {4, {"open", "send RESULT -11103\\n"}, nullptr, QMessageBox::Critical,
         "Error: communication protocol failure"},
        {4, {"open", "send RESULT -11102\\n"}, nullptr, QMessageBox::Critical,
         "Error: no connection to printer"},
        {4, {"open", "send RESULT -11101\\n"}, nullptr, QMessageBox::Critical,
         "Error: could not connect to printer via USB port"},
        {4, {"open", "send RESULT -5\\n"}, nullptr, QMessageBox::Critical, "Error: unknown (-5)"},
        // A result of 0 without a measurement: no measurement file to read.
        {4, {"open", "send RESULT 0\\n"}, nullptr, QMessageBox::Critical, "Error: unknown (-999)"},
        // The program ends without a result.
        {14, {"open", "exit 0"}, nullptr, QMessageBox::Critical, "Error: unknown (1)"},
        {3, {}, [](control *, unsigned, utility_request *) { return int(QF_OK); },
         QMessageBox::Information, "Printing color chart completed\n"},
        {5, {}, [](control *, unsigned, utility_request *) { return int(QF_CANCELLED); },
         QMessageBox::Critical, "Error: procedure was cancelled!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        script(c.script);
        charts->set_command(c.call);
        // Emptied in each round, so that the list below holds only what this measurement asked the
        // host to show.
        host->shown.clear();
        modal_answers answers;
        // A failed measurement also returns 0, since the failure has been told to the user. Only
        // the refused question, tested in request_and_private_data_file, gives -1.
        EXPECT_EQ(0, charts->runMeasurement(c.code));
        EXPECT_EQ(1, answers.progress_windows);
        ASSERT_EQ(2u, answers.boxes.size()) << env_->log();
        EXPECT_EQ(c.icon, answers.boxes[1].icon);
        EXPECT_EQ(c.text, answers.boxes[1].text);
        EXPECT_EQ(std::vector<std::string>{"OK"}, answers.boxes[1].buttons);
        EXPECT_EQ(std::vector<int>{profile_}, host->shown);
        // The round's command must have ended before its files are removed and the next script is
        // written.
        EXPECT_EQ(0, MyCommandThread::wait_for_command_threads(5000));
        // A failed measurement keeps its file for another try.
        for (const std::string &kept : qf_test::dir_entries(env_->path("temp")))
            unlink(env_->path("temp/" + kept).c_str());
    }
}

// The request of a measurement: its page, mode, kind and a data file of its own, made
// exclusively in a directory of this user's alone and removed with the charts.
TEST_F(measurement_test, request_and_private_data_file)
{
    // The codes come in two rows of three: 3, 4 and 5 ask for modes 1, 2 and 0, and adding ten
    // asks for the same mode with evaluation set. So 14 gives mode 2 and evaluation 1.
    const struct {
        int code, mode, evaluation;
    } cases[] = {{3, 1, 0}, {4, 2, 0}, {5, 0, 0}, {13, 1, 1}, {14, 2, 1}, {15, 0, 1}};
    std::vector<std::string> files;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        utility_request seen{};
        unsigned page = 0;
        // Starting from 0 makes a missing file or directory fail the mode checks, as stat then
        // leaves the value alone.
        mode_t file_mode = 0, dir_mode = 0;
        // Looks at the file from inside the command, which shows that it already exists with its
        // narrow mode before the measuring starts.
        charts->set_command([&](control *, unsigned n, utility_request *r) {
            seen = *r;
            page = n;
            struct stat st;
            if (stat(r->output_path, &st) == 0)
                file_mode = st.st_mode & 07777;
            // The directory is the path up to its last slash. The mask 07777 keeps the set-id and
            // sticky bits too, so an extra one would be noticed.
            const std::string dir = std::string(r->output_path).substr(0, std::string(r->output_path).rfind('/'));
            if (stat(dir.c_str(), &st) == 0)
                dir_mode = st.st_mode & 07777;
            // Ends the run as cancelled, so no data are loaded and no save question follows.
            return int(QF_CANCELLED);
        });
        modal_answers answers;
        EXPECT_EQ(0, charts->runMeasurement(c.code));
        EXPECT_EQ(107, seen.type);
        EXPECT_EQ(unsigned(host->findChartPage(107)), page);
        EXPECT_EQ(c.mode, seen.mode);
        EXPECT_EQ(c.evaluation, seen.evaluation);
        EXPECT_EQ(0600u, file_mode);
        EXPECT_EQ(0700u, dir_mode);
        const std::string path = seen.output_path;
        EXPECT_EQ(charts->data_file(), path);
        EXPECT_EQ(".html", path.substr(path.size() - 5));
        files.push_back(path);
    }
    // Every run has a fresh file; all stay for the viewer until the charts go.
    EXPECT_EQ(files.size(), std::set<std::string>(files.begin(), files.end()).size());
    // Copied before the charts are destroyed, because the last check needs the name afterwards.
    const std::string dir = charts->data_directory();
    for (const std::string &f : files)
        EXPECT_EQ(0, access(f.c_str(), F_OK)) << f;
    // Declined: nothing runs.
    {
        modal_answers answers;
        answers.standard_buttons = {QMessageBox::Cancel};
        // Refusing the sheet question gives -1, which the caller can tell from the 0 of a run that
        // took place.
        EXPECT_EQ(-1, charts->runMeasurement(4));
        EXPECT_EQ(0, answers.progress_windows);
    }
    // Codes of no measurement do nothing.
    for (int code : {0, 1, 2, 6, 10, 12, 16})
        EXPECT_EQ(0, charts->runMeasurement(code)) << code;
    // Destroying the charts must remove the whole directory. TearDown resets the pointer again,
    // which does nothing on an empty one.
    charts.reset();
    EXPECT_NE(0, access(dir.c_str(), F_OK)) << dir;
}

// A profile chart measured by the printer: the data become the profile's, and a copy of them
// is saved where the user chooses.
TEST_F(measurement_test, measured_profile_data_are_loaded_and_saved)
{
    // Bit 2 must be clear at first, or the same check after the run would prove nothing.
    ASSERT_FALSE(store->get_item_value(QFI_PAPERSTATE) & 2);
    script({"open", "send MEDIAID:Glossy-12\\n", "send scanning 50\\n", "measure profile.ti3",
            "send RESULT 0\\n"});
    mkdir(env_->path("copies").c_str(), 0700);
    std::vector<QString> asked;
    // Takes the place of the file dialog. It joins its three texts with "|" for one comparison and
    // answers with a name without an extension, so the copy must appear as profile.html.
    charts->set_save_chooser([&](QWidget *, const QString &caption, const QString &start,
                                 const QString &filter) {
        asked.push_back(caption + "|" + start + "|" + filter);
        return QString::fromStdString(env_->path("copies/profile"));
    });
    modal_answers answers;
    answers.own_buttons = {"Save profile copy"};
    // Standard output may carry printer data: the run writes nothing there.
    const std::string out_path = env_->path("stdout.txt");
    // Empties the stream's buffer while descriptor 1 still leads to the old output. Text printed
    // earlier would otherwise land in the file and look like output of the run.
    std::fflush(stdout);
    const int saved_out = dup(1);
    const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(out_fd, 0);
    // Redirecting the descriptor, and not just the stream, also catches what a started program
    // writes to the output it inherits.
    dup2(out_fd, 1);
    ::close(out_fd);
    // The result is only kept here and checked after the output is back, because a failure message
    // goes to standard output and would vanish into the file.
    const int result = charts->runMeasurement(4);
    // Pushes what the run may have left in the buffer into the file before the descriptor is put
    // back; otherwise it would escape the check.
    std::fflush(stdout);
    dup2(saved_out, 1);
    ::close(saved_out);
    EXPECT_EQ(0, result) << env_->log();
    EXPECT_EQ("", qf_test::read_file(out_path));
    ASSERT_EQ(2u, answers.boxes.size()) << env_->log();
    EXPECT_EQ(QMessageBox::Question, answers.boxes[1].icon);
    EXPECT_EQ("The Chart was measured successfully and a profile was created.\nDo you want to "
              "save a copy of the profile?",
              answers.boxes[1].text);
    EXPECT_EQ((std::vector<std::string>{"Save profile copy", "No"}), answers.boxes[1].buttons);
    ASSERT_EQ(1u, asked.size());
    // The middle part is empty: the first file dialog gets no starting name.
    EXPECT_EQ("Save Profile||Files (*.html)", asked[0].toStdString());
    const std::string data = qf_test::read_file(charts->data_file());
    EXPECT_NE(std::string::npos, data.find("Numdata")) << data.substr(0, 200);
    EXPECT_EQ(data, qf_test::read_file(env_->path("copies/profile.html")));
    // The profile has colour data now, and its list entry the printer's media id.
    EXPECT_TRUE(store->get_item_value(QFI_PAPERSTATE) & 2) << env_->log();
    const std::string list = qf_test::read_file(store->get_profiles_list_path(0));
    // The script sent MEDIAID:Glossy-12, and the list entry has that id behind the prefix HPZP.
    EXPECT_NE(std::string::npos, list.find("HPZPGlossy-12")) << list;
    // The trace lines are in the log.
    const std::string log = env_->log();
    for (const std::string &line : {std::string("ret=0, cmdres=0"),
                                   "Chosen file is '" + env_->path("copies/profile.html") + "'",
                                   std::string("saved successfully")})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
}

// Measured data that cannot be loaded into the profile are reported as such, not as a
// profile created.
TEST_F(measurement_test, data_not_loaded_are_reported)
{
    // The measurement itself succeeds here, so the error below can come only from loading the
    // data.
    script({"open", "measure profile.ti3", "send RESULT 0\\n"});
    // A built-in paper selected: no user profile takes the data.
    store->set_item_value(QFI_PAPER, 0);
    // Ids below 1000 belong to the built-in papers; the check makes sure that value 0 selected one
    // of them.
    ASSERT_LT(store->get_item_id(QFI_PAPER), 1000);
    modal_answers answers;
    EXPECT_EQ(0, charts->runMeasurement(4));
    ASSERT_EQ(2u, answers.boxes.size()) << env_->log();
    EXPECT_EQ(QMessageBox::Critical, answers.boxes[1].icon);
    // Position 0 means the text begins this way. The part in parentheses is left open.
    EXPECT_EQ(0u, answers.boxes[1].text.find("Error: the measured data could not be loaded into "
                                             "the profile ("))
        << answers.boxes[1].text;
}

// The save loop: names get ".html", a failed copy keeps the file it would have replaced and
// offers another try, and the report opened is the copy saved, else the data file.
TEST_F(measurement_test, save_loop_and_report)
{
    const std::string report = "<html><body>accuracy report</body></html>\n";
    // Plays a finished evaluation by writing a known report into the request's file, so that the
    // copies can be compared with it byte for byte.
    charts->set_command([&](control *, unsigned, utility_request *r) {
        return qf_test::write_file(r->output_path, report) ? int(QF_OK) : int(QF_FAILED);
    });
    std::vector<QString> urls;
    charts->set_url_opener([&](const QString &url) {
        urls.push_back(url);
        return int(QF_OK);
    });
    const std::string dir = env_->path("reports");
    const std::string locked = env_->path("locked");
    mkdir(dir.c_str(), 0700);
    mkdir(locked.c_str(), 0700);
    const std::string old_text = "the user's own file\n";
    ASSERT_TRUE(qf_test::write_file(locked + "/old.html", old_text));
    // The file is put in first, since mode 0500 allows listing and reading but no new, renamed or
    // removed entries.
    chmod(locked.c_str(), 0500);
    // The extension test minds capitals: "b.HTML" is saved as "b.HTML.html", while "c.html" stays.
    // After a failed copy the next file dialog starts at the name that failed, so starts holds ""
    // and then the old.html path.
    const struct {
        const char *what;
        std::vector<std::string> names; // chosen in turn; "" cancels the file dialog
        std::deque<std::string> buttons;
        std::string saved; // the copy made, "" none
        std::vector<std::string> starts;
    } cases[] = {
        {"no extension", {dir + "/a"}, {"Save+view report"}, dir + "/a.html", {""}},
        {"capital extension", {dir + "/b.HTML"}, {"Save+view report"}, dir + "/b.HTML.html", {""}},
        {"kept extension", {dir + "/c.html"}, {"Save+view report"}, dir + "/c.html", {""}},
        {"read-only, then another place", {locked + "/old.html", dir + "/d"},
         {"Save+view report", "Retry"}, dir + "/d.html", {"", locked + "/old.html"}},
        {"read-only, given up", {locked + "/old"}, {"Save+view report", "Cancel"}, "", {""}},
        {"file dialog cancelled", {""}, {"Save+view report"}, "", {""}},
        {"view only", {}, {"View only"}, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        size_t asked = 0;
        std::vector<std::string> starts;
        charts->set_save_chooser([&](QWidget *, const QString &, const QString &start, const QString &) {
            starts.push_back(start.toStdString());
            // Hands out the names in turn. A call beyond the list gets an empty name, which counts
            // as cancelling, and the longer starts list then gives the extra call away.
            return asked < c.names.size() ? QString::fromStdString(c.names[asked++]) : QString();
        });
        urls.clear();
        modal_answers answers;
        answers.own_buttons = c.buttons;
        {
            // Under root the copy into the read-only directory would succeed. The block ends right
            // after the run, so the checks below work with the old capabilities again.
            file_modes_apply modes;
            EXPECT_EQ(0, charts->runMeasurement(14));
        }
        EXPECT_EQ(c.starts, starts);
        EXPECT_EQ(c.names.size(), asked);
        EXPECT_EQ(QString::fromStdString(c.saved), charts->saved_copy());
        if (!c.saved.empty()) {
            EXPECT_EQ(report, qf_test::read_file(c.saved));
        }
        // The old file stays byte for byte, and nothing else is left beside it.
        EXPECT_EQ(old_text, qf_test::read_file(locked + "/old.html"));
        // No half-written or temporary file may be left where the copy failed.
        EXPECT_EQ(std::vector<std::string>{"old.html"}, qf_test::dir_entries(locked));
        // With no copy made, the viewer gets the data file itself. Going through QUrl gives the
        // expected text the same escaping as a file URL.
        const std::string opened = c.saved.empty() ? charts->data_file() : c.saved;
        EXPECT_EQ(std::vector<QString>{QUrl::fromLocalFile(QString::fromStdString(opened)).toString()},
                  urls);
        // A second button was listed only where a copy fails, so these cases have a third box
        // after the sheet question and the question about the report.
        if (c.buttons.size() == 2) {
            ASSERT_EQ(3u, answers.boxes.size());
            EXPECT_EQ("The Chart data could not be saved to the selected destination.\nDo you "
                      "want to retry with a different location?",
                      answers.boxes[2].text);
            EXPECT_EQ((std::vector<std::string>{"Retry", "Cancel"}), answers.boxes[2].buttons);
        }
    }
    // Gives the write permission back, so that the directory's entry can be removed again by an
    // ordinary user.
    chmod(locked.c_str(), 0700);
    const std::string log = env_->log();
    for (const char *line : {"Cancel was pressed in file dialog", "save failed", "opening application '"})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
}

// A handler that cannot be started is reported.
TEST_F(measurement_test, report_viewer_not_started)
{
    charts->set_command([&](control *, unsigned, utility_request *r) {
        return qf_test::write_file(r->output_path, "<html>report</html>\n") ? int(QF_OK) : int(QF_FAILED);
    });
    // Reports a failed start without starting anything; the report itself has been written, so
    // this is the only failure in the run.
    charts->set_url_opener([](const QString &) { return int(QF_FAILED); });
    modal_answers answers;
    answers.own_buttons = {"View only"};
    EXPECT_EQ(0, charts->runMeasurement(15));
    ASSERT_EQ(3u, answers.boxes.size());
    EXPECT_EQ(QMessageBox::Critical, answers.boxes[2].icon);
    EXPECT_EQ("<b>Error opening Application</b><br />Opening an application program for viewing "
              "the saved data failed.",
              answers.boxes[2].text);
    // The line logged for a successful start must not appear after a failed one.
    EXPECT_EQ(std::string::npos, env_->log().find("application is opened"));
}

// The report goes to the desktop's handler, xdg-open, as a file URL: here to the browser it
// falls back to.
TEST_F(measurement_test, report_opened_by_the_desktop_handler)
{
    const std::string browser = env_->path("bin/browser");
    const std::string record = env_->path("browser.log");
    // The script adds each of its arguments as a line of its own to the record, so an address
    // split in two or a second call would show as extra lines.
    ASSERT_TRUE(qf_test::write_file(browser, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" + record + "\"\n"));
    chmod(browser.c_str(), 0755);
    // A desktop without handlers of its own: xdg-open falls back to $BROWSER.
    const std::string empty = env_->path("xdg");
    mkdir(empty.c_str(), 0700);
    ASSERT_TRUE(qf_test::write_file(empty + "/mailcap", ""));
    // These settings last to the end of the test and point the handler's search paths at the
    // nearly empty directory. Handlers set up on the machine running the test could otherwise open
    // the report in place of the script.
    qf_test::scoped_env b("BROWSER", browser.c_str());
    qf_test::scoped_env mailcaps("MAILCAPS", (empty + "/mailcap").c_str());
    qf_test::scoped_env data_home("XDG_DATA_HOME", empty.c_str());
    qf_test::scoped_env data_dirs("XDG_DATA_DIRS", empty.c_str());
    qf_test::scoped_env config_home("XDG_CONFIG_HOME", empty.c_str());
    qf_test::scoped_env config_dirs("XDG_CONFIG_DIRS", empty.c_str());
    qf_test::scoped_env desktop("XDG_CURRENT_DESKTOP", "");
    qf_test::scoped_env session("DESKTOP_SESSION", "");
    charts->set_command([&](control *, unsigned, utility_request *r) {
        return qf_test::write_file(r->output_path, "<html>report</html>\n") ? int(QF_OK) : int(QF_FAILED);
    });
    modal_answers answers;
    answers.own_buttons = {"View only"};
    EXPECT_EQ(0, charts->runMeasurement(14));
    // The path begins with a slash, so the address has three after "file:". The line break is the
    // one printf adds in the script.
    const std::string want = "file://" + charts->data_file() + "\n";
    std::string got;
    // The handler runs on its own after runMeasurement() returns, so the record is polled: at most
    // 1000 times with 10 ms between, about ten seconds, ending as soon as the text matches.
    for (int i = 0; i < 1000 && got != want; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        got = qf_test::read_file(record);
    }
    EXPECT_EQ(want, got);
    // Two boxes mean that the error box of a failed start, the third in report_viewer_not_started,
    // did not come.
    EXPECT_EQ(2u, answers.boxes.size());
    EXPECT_NE(std::string::npos, env_->log().find("application is opened"));
}

} // namespace
