// Profile charts and the printer's own chart measurement: the chart print dialog with its
// checks, the choice dialog, the measurement run through the command runner into a data file
// of a private directory, its outcome reported, the profile data loaded, and copies saved
// without ever losing the file they replace.
#include "dialogs/profile_charts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "calibration/control.h"
#include "dialogs/config_strings.h"
#include "dialogs/dialogs_resources.h"
#include "dialogs/myIOCommand.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "settings/localefile_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/replace_file.h"
#include "ui_dialog_ECM_profiling.h"
#include "ui_printChart.h"

// Offers two ways to a chart: printers without the measurement page get the chart print dialog at
// once, others a choice dialog whose button codes lead to that dialog or to runMeasurement. Both
// ways copy the selected profile's paper items into the items a chart prints with, fill the shared
// profile request and only then call run_page, which hands the runner a copy of it. A measurement
// writes to a private file; data_file_ and saved_copy_ carry its path and that of a saved copy on
// to save_loop and open_report.
const profile_charts::choice_button profile_charts::choice_buttons[] = {
    {"button_ecm_print_chart", 3},
    {"button_ecm_measure_chart", 4},
    {"button_ecm_printandmeasure", 5},
    {"button_ecm_printmorvchart", 1},
    {"button_ecm_print_testchart", 13},
    {"button_ecm_measure_testchart", 14},
    {"button_ecm_testchart_printandmeasure", 15},
    {nullptr, -1},
};

// Radio buttons of the chart print dialog with the page id each one prints. The scan in
// runChartDialog stops at the nullptr row when no listed button is checked, so the default is 103,
// the same page as the universal profile.
const profile_charts::chart_type profile_charts::chart_types[] = {
    {"button_chart_corvexprofile", 106},
    {"radiob_chart_greyprofile", 108},
    {"radiob_chart_linearization", 102},
    {"radiob_chart_universalprofile", 103},
    {nullptr, 103},
};

// Searched from the top by outcome_message. The texts are only marked for translation here; tr()
// translates them at lookup, so a language chosen after start-up still applies.
const profile_charts::outcome_text profile_charts::outcome_texts[] = {
    {0, QT_TR_NOOP("Printing color chart completed\n")},
    {-11112, QT_TR_NOOP("Error!\nThe color chart could not be scanned!\nIf the Chart looks "
                        "correct, please try to scan it again.")},
    {-11111, QT_TR_NOOP("Error: printing failed - wrong settings?")},
    {-11109, QT_TR_NOOP("Error when scanning! (paper jam, bad paper,.. ?)")},
    {-11108, QT_TR_NOOP("Error: communication to printer failed")},
    {-11107, QT_TR_NOOP("Error: procedure was cancelled")},
    {-11104, QT_TR_NOOP("Internal error!")},
    {-11103, QT_TR_NOOP("Error: communication protocol failure")},
    {-11102, QT_TR_NOOP("Error: no connection to printer")},
    {-11101, QT_TR_NOOP("Error: could not connect to printer via USB port")},
    {QF_CANCELLED, QT_TR_NOOP("Error: procedure was cancelled!")},
};

namespace {

// Locale section of the chart print dialog's widget texts.
const char *const chart_widgets_section = "qfcfg_profiles3_widgets";
// The utility page of the printer's own measurement.
const int measurement_page = 107;
// Status of a configuration whose chart is being printed, and once it is done.
const int status_installing = 4;
const int status_ready = 1;

// The chart print dialog's entries checked before it closes, with their labels.
struct entry_field {
    const char *label;
    const char *entry;
};
// The order matters: checkChartEntries also runs the row at index 1 through email_valid, so the
// email row has to stay second.
const entry_field chart_entry_fields[] = {
    {"label_chart_user", "entry_printchart_username"},
    {"label_chart_email", "entry_printchart_email"},
    {"label_chart_ordernumber", "entry_printchart_ordernum"},
};

// Items of the selected profile that a chart prints with: the item set, the item read.
struct take_over_row {
    int to;
    int from;
};
// Numeric items, copied value by value. None of these rows sets QFI_PAPER, so the profile index
// that take_over_profile_settings reads afterwards is still the selected one.
const take_over_row value_take_overs[] = {{QFI_CARTRIDGE, QFI_PAPERCARTRIDGE},
                                          {QFI_QUALITY, QFI_PAPERQUALITY},
                                          {QFI_PROFILEMAXINK, QFI_PAPERMAXINK},
                                          {QFI_PROFILE3C, QFI_PAPER3C}};
// Text items, read from the list entry at the selected profile's index rather than from a current
// value.
const take_over_row text_take_overs[] = {{QFI_INKMAKER, QFI_PAPERINKMAKER},
                                         {QFI_INKNAME, QFI_PAPERINKNAME},
                                         {QFI_PAPERMAKERNAME, QFI_PAPERMAKER},
                                         {QFI_PAPERNAMETEXT, QFI_PAPERNAME}};

// The questions of a measurement by mode, for a profile chart and an evaluation chart, and
// the measure mode of the request.
struct mode_row {
    int mode;
    const char *profile_question;
    const char *evaluation_question;
    int measure_mode;
};
// One row serves both chart kinds: runMeasurement subtracts evaluation_codes from an evaluation
// code first, then looks up the remaining mode. A mode without a row runs nothing.
const mode_row mode_rows[] = {
    {profile_charts::mode_print_and_scan, "Continue with printing+scanning profile chart?",
     "Continue with printing+scanning evaluation chart?", UTILITY_PRINT_AND_SCAN},
    {profile_charts::mode_scan, "Continue with scanning profile chart?",
     "Continue with scanning evaluation chart?", UTILITY_SCAN_ONLY},
    {profile_charts::mode_print, "Print profile chart now?", "Print evaluation chart now?",
     UTILITY_PRINT_ONLY},
};

QString text(int n, const char *def)
{
    return QString::fromStdString(config_strings.get(n, def));
}

// A null pointer gives an empty string, so results of the prefs getters can be passed in
// unchecked.
QString utf8(const char *s)
{
    return QString::fromUtf8(s ? s : "");
}

// A trace line of the chart road in the log (never on standard output, which may carry
// printer data).
void trace(const QString &line)
{
    g_os->printlog_text(line.toUtf8().constData());
}

// Dialogs that own the form records they were built with.
class chart_form : public QDialog {
public:
    explicit chart_form(QWidget *parent) : QDialog(parent) { form.setupUi(this); }
    Ui_printChart form;
};
class choice_form : public QDialog {
public:
    explicit choice_form(QWidget *parent) : QDialog(parent) { form.setupUi(this); }
    Ui_dialog_ECM_profiling form;
};

// The desktop's handler, started in the background for the URL.
int start_url_handler(const QString &url)
{
    // The byte array needs a name of its own: argv points into its buffer, which must live until
    // run_detached returns.
    const QByteArray u = url.toUtf8();
    const char *argv[] = {"xdg-open", u.constData(), nullptr};
    return g_os->run_detached(argv);
}

QString ask_save_name(QWidget *parent, const QString &caption, const QString &start,
                      const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filter);
}

// Copies the file to target through a new file in the target's directory that replaces
// target only once it is whole: 0, or the failure (target then stays as it was).
int copy_over(const std::string &from, const QString &target)
{
    // O_NOFOLLOW makes the open fail if the last part of the path is a symbolic link, and
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return QF_NOT_OPENED;
    replace_file_class out;
    int r = out.open(QFile::encodeName(target).constData());
    char buf[65536];
    // Copies in blocks of up to 64 KB until read returns 0. A file of 150000 bytes goes over as
    // 65536, 65536 and 18928 bytes when each read fills its block. A failed open of the target
    // skips the loop, and a failed write ends it through r.
    while (r == QF_OK) {
        const ssize_t n = ::read(in, buf, sizeof(buf));
        // A read interrupted by a signal has transferred nothing, so it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r = QF_READ_FAILED;
            break;
        }
        if (n == 0)
            break;
        r = out.write(buf, size_t(n));
    }
    ::close(in);
    // Any failure so far, including a failed open, drops the new file instead of committing it;
    // this is what keeps an existing target unchanged.
    if (r != QF_OK) {
        out.discard();
        return r;
    }
    // The target is replaced only here, so the result of commit decides whether the copy counts as
    // saved.
    return out.commit();
}

} // namespace

// The file chooser, the URL opener and the Shift test are held as replaceable functions, set here
// to the desktop's own. queryKeyboardModifiers asks for the present key state instead of the state
// at the last event received.
profile_charts::profile_charts(profile_dialog_host *h)
    : host(h), choose_(ask_save_name), open_url_(start_url_handler),
      shift_held_([] { return (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; })
{
}

// Files go before the directory because rmdir removes only an empty one. A file that could not be
// unlinked is not reported itself but shows up as the failing rmdir. Measured data thus stays
// readable for a viewer as long as this object lives, and no longer.
profile_charts::~profile_charts()
{
    for (const std::string &f : data_files_)
        ::unlink(f.c_str());
    if (!data_dir_.empty() && ::rmdir(data_dir_.c_str()) != 0)
        g_os->printerror("profile_charts: measurement directory not removed (%d)", errno);
}

// The caller owns the dialog. runChartDialog casts the result back to chart_form with static_cast,
// so this must go on returning exactly that type.
QDialog *profile_charts::new_chart_form(QWidget *parent)
{
    qf_dialogs_init_resources();
    return new chart_form(parent);
}

QDialog *profile_charts::new_choice_form(QWidget *parent)
{
    qf_dialogs_init_resources();
    return new choice_form(parent);
}

// An outcome without a row is shown by its number: 42, if not listed, gives "Error: unknown (42)".
QString profile_charts::outcome_message(int outcome)
{
    for (const outcome_text &row : outcome_texts)
        if (row.outcome == outcome)
            return tr(row.text);
    return tr("Error: unknown (%1)").arg(outcome);
}

bool profile_charts::email_valid(const QString &address)
{
    const QByteArray text = address.toLatin1();
    const int length = text.size();
    const int at = text.indexOf('@');
    int dot = text.lastIndexOf('.');
    if (dot == 0)
        dot = -1;
    return at > 0 && dot > 0 && dot - at >= 2 && length - dot >= 3;
}

// The box belongs to the chart print dialog while that exists and to the profile dialog otherwise.
// This relies on chart_dialog reading as null once the dialog is deleted.
int profile_charts::message(int icon, const QString &body, int buttons)
{
    QMessageBox box(QMessageBox::Icon(icon), QStringLiteral("Tintwell"), body,
                    QMessageBox::StandardButtons(buttons),
                    chart_dialog ? chart_dialog.data() : host->profile_dialog());
    return box.exec();
}

// Returns 0 for the accept button and 1 for anything else, so closing the box counts as a
// rejection. Callers test for 0 to go ahead.
int profile_charts::question(const QString &body, const QString &accept, const QString &reject)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Tintwell"), body, QMessageBox::NoButton,
                    host->profile_dialog());
    QAbstractButton *first = box.addButton(accept, QMessageBox::AcceptRole);
    box.addButton(reject, QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == first ? 0 : 1;
}

// Has to run before run_page, since the chart prints with the items set here. A profile text that
// is null clears its target item to an empty string instead of leaving the value of an earlier
// profile.
void profile_charts::take_over_profile_settings()
{
    prefs_class *prefs = host->profile_prefs();
    for (const take_over_row &row : value_take_overs)
        prefs->set_item_value(row.to, prefs->get_item_value(row.from));
    const int profile = prefs->get_item_value(QFI_PAPER);
    for (const take_over_row &row : text_take_overs) {
        // The profile's text lives in the store's own buffer: copied before setting.
        const char *from = prefs->get_itemval_text(row.from, profile);
        const std::string value = from ? from : "";
        prefs->set_item_strval(row.to, value.c_str());
    }
}

// Gives two results, and callers look at both: the return value is that of the runner, while
// outcome receives what the procedure came to. The request is copied here, so its type, mode and
// output path must be filled in before the call; later changes do not reach the run.
int profile_charts::run_page(int page, const QString &title, int *outcome)
{
    *outcome = QF_FAILED;
    // A negative page means that none was found. Outcome already holds QF_FAILED, so the caller
    // has a defined value to report.
    if (page < 0)
        return QF_FAILED;
    // The command thread keeps its own copy of the record for as long as it runs.
    auto request = std::make_shared<utility_request>(*host->profile_request());
    myIOCommand runner(chart_dialog ? chart_dialog.data() : host->profile_dialog());
    // Without a command set, the runner keeps its own default.
    if (call_)
        runner.set_command(call_);
    return runner.execute(host->profile_control(), title, page, request, outcome);
}

void profile_charts::on_button_profiles_print_clicked()
{
    if (host->findUtilityPage(measurement_page) < 0) {
        runChartDialog();
        return;
    }
    choice_dialog = new_choice_form(host->profile_dialog());
    // Names the form does not contain are skipped, so a button removed from the design costs only
    // its own action.
    for (const choice_button *b = choice_buttons; b->name; b++)
        if (auto *button = choice_dialog->findChild<QPushButton *>(b->name))
            connect(button, &QPushButton::clicked, this,
                    &profile_charts::on_buttons_ecmdialog_pressed);
    // Comes back with the code that on_buttons_ecmdialog_pressed gave to done(). Closing the
    // dialog without a button gives QDialog::Rejected, which is 0 and also passes the code >= 0
    // test below; runMeasurement has to sort it out by finding no row for it.
    const int code = choice_dialog->exec();
    delete choice_dialog;
    if (code == code_service_chart)
        runChartDialog();
    else if (code >= 0)
        runMeasurement(code);
}

void profile_charts::on_buttons_ecmdialog_pressed()
{
    const QByteArray name = sender() ? sender()->objectName().toLatin1() : QByteArray();
    // A sender with an unknown name, or none at all, ends on the nullptr row, whose code -1 closes
    // the dialog without starting anything.
    const choice_button *b = choice_buttons;
    while (b->name && std::strcmp(b->name, name.constData()) != 0)
        b++;
    if (choice_dialog)
        choice_dialog->done(b->code);
}

void profile_charts::runChartDialog()
{
    prefs_class *prefs = host->profile_prefs();
    // Published in chart_dialog before exec because on_but_pressed, checkChartEntries and message
    // all reach the dialog through that member.
    auto *built = static_cast<chart_form *>(new_chart_form(host->profile_dialog()));
    chart_dialog = built;
    Ui_printChart &form = built->form;
    // The linearization chart is offered only if Shift is held at the moment the dialog is built;
    // pressing it later changes nothing.
    form.radiob_chart_linearization->setVisible(shift_held_ && shift_held_());

    localefile_class *locale = host->profile_locale();
    if (locale && locale->select_section(chart_widgets_section) == 0)
        config_strings.apply_to_widgets(built);
    else
        g_os->printlog("locale section 'profiles3_widgets' not found");
    built->setWindowTitle(QStringLiteral("Tintwell"));

    // Both values go into one arg() call, which fills the places in a single pass, so a profile
    // name containing "%1" is not taken for a marker.
    form.text_printchart_headline->setText(
        QStringLiteral("<b>%1 '%2'</b>")
            .arg(text(109, "Print Chart for Profile").left(50),
                 utf8(prefs->get_item_text(QFI_PAPER)).left(180)));
    form.text_printchart_printer->setText(utf8(prefs->get_item_strval(QFI_NAME)));
    const int quality = prefs->get_item_value(QFI_PAPERQUALITY);
    form.text_printchart_quality->setText(
        QStringLiteral("%1 - %2")
            .arg(utf8(prefs->get_itemval_text(QFI_QUALITY, quality)).left(30),
                 utf8(prefs->get_itemval_key(QFI_QUALITY, quality)).left(30)));
    form.text_printchart_paper->setText(
        utf8(prefs->get_itemval_text(QFI_PAPERCLASSTEXT, prefs->get_item_value(QFI_PAPER))));
    // Starts with empty fields, so text from the form's design cannot pass checkChartEntries as if
    // the user had typed it.
    for (QLineEdit *e : {form.entry_printchart_username, form.entry_printchart_email,
                         form.entry_printchart_ordernum})
        e->clear();

    // With one feed or none there is nothing to choose and the row is hidden. The combo is filled
    // all the same, so a single feed can still be stored on acceptance.
    const int feeds = prefs->get_item_count(QFI_FEED);
    form.label_chart_inputfeed->setVisible(feeds > 1);
    form.combo_inputfeed->setVisible(feeds > 1);
    form.combo_inputfeed->clear();
    for (int i = 0; i < feeds; i++)
        form.combo_inputfeed->addItem(utf8(prefs->get_itemval_text(QFI_FEED, i)), i);
    // Each item carries its feed index as data. If the stored feed is not in the list, findData
    // returns -1 and the combo shows no selection.
    form.combo_inputfeed->setCurrentIndex(
        form.combo_inputfeed->findData(prefs->get_item_value(QFI_FEED)));

    // Both buttons end in on_but_pressed, where Print accepts the dialog only after
    // checkChartEntries has passed.
    connect(form.button_chart_cancel, &QPushButton::clicked, this, &profile_charts::on_but_pressed);
    connect(form.button_chart_print, &QPushButton::clicked, this, &profile_charts::on_but_pressed);

    if (built->exec() == QDialog::Accepted) {
        prefs->set_item_strval(QFI_USERNAME,
                               form.entry_printchart_username->text().toLocal8Bit().constData());
        prefs->set_item_strval(QFI_EMAIL, form.entry_printchart_email->text().toLocal8Bit().constData());
        prefs->set_item_strval(QFI_ORDERNUMBER,
                               form.entry_printchart_ordernum->text().toLocal8Bit().constData());
        // With no feed selected the stored one is left as it is, since currentData() would then be
        // invalid and convert to 0.
        if (form.combo_inputfeed->currentIndex() >= 0)
            prefs->set_item_value(QFI_FEED, form.combo_inputfeed->currentData().toInt());
        take_over_profile_settings();

        // Cancel here prints nothing, but the user data, feed and paper items set above stay set.
        if (message(QMessageBox::Information,
                    text(112, "Print profile chart\nPlease insert one sheet of the media you want "
                              "to profile into the printer."),
                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok) {
            const chart_type *type = chart_types;
            while (type->radio) {
                auto *radio = built->findChild<QRadioButton *>(type->radio);
                if (radio && radio->isChecked())
                    break;
                type++;
            }
            const int page = host->findChartPage(type->page_id);
            // Copied into a string so that both status writes, before and after the run, name the
            // same queue even if the stored text changes meanwhile. A null name becomes an empty
            // one.
            const std::string queue =
                prefs->get_item_strval(QFI_SHORT) ? prefs->get_item_strval(QFI_SHORT) : "";
            // The status is set before the page is known to exist. A negative page makes run_page
            // fail at once, and the write after it still sets the status back.
            prefs->write_status(queue.c_str(), status_installing, 0, "");
            prefs->update_profile();
            // The request names the chart that is printed.
            host->profile_request()->type = type->page_id;
            int outcome = QF_FAILED;
            const int rc = run_page(page, text(114, "Creating color chart"), &outcome);
            // The chart run is over, whatever came of it.
            prefs->write_status(queue.c_str(), status_ready, 0, "");
            // Either result can report a failure. Only a cancelled outcome gets the cancel text;
            // everything else, including a missing page, is shown as a failed execution.
            if (rc != QF_OK || outcome != QF_OK)
                message(QMessageBox::Critical,
                        outcome == QF_CANCELLED
                            ? text(CS_ERR_CANCELLED, "Error: procedure was cancelled")
                            : text(CS_ERR_EXECFAILED, "Error: process execution failed"),
                        QMessageBox::Ok);
        }
    }
    // Ends the dialog's role as parent of message boxes, so this must come after the last message
    // above.
    delete chart_dialog;
}

// A failed check leaves the dialog open with the entries as typed, so the user can correct them
// and press Print again.
void profile_charts::on_but_pressed()
{
    const QString name = sender() ? sender()->objectName() : QString();
    if (!chart_dialog)
        return;
    if (name == QLatin1String("button_chart_cancel"))
        chart_dialog->reject();
    else if (name == QLatin1String("button_chart_print") && checkChartEntries())
        chart_dialog->accept();
}

// Stops at the first bad field, so one press of Print shows at most one error box. An entry widget
// missing from the form reads as empty and fails the check.
bool profile_charts::checkChartEntries()
{
    if (!chart_dialog)
        return false;
    for (size_t i = 0; i < sizeof(chart_entry_fields) / sizeof(chart_entry_fields[0]); i++) {
        const entry_field &f = chart_entry_fields[i];
        auto *label = chart_dialog->findChild<QLabel *>(f.label);
        auto *entry = chart_dialog->findChild<QLineEdit *>(f.entry);
        QString name = label ? label->text() : QStringLiteral("unknown:");
        const QString value = entry ? entry->text() : QString();
        if (value.isEmpty()) {
            // Drops the last character of the label, meant to be its colon: "unknown:" is shown as
            // 'unknown'.
            name.chop(1);
            message(QMessageBox::Critical,
                    QStringLiteral("%1 '%2'").arg(
                        text(78, "Error:\nNo data has been entered in field:").left(150),
                        name.left(90)),
                    QMessageBox::Ok);
            return false;
        }
        if (i == 1 && !email_valid(value)) {
            message(QMessageBox::Critical, text(79, "Error:\nemail address invalid!"),
                    QMessageBox::Ok);
            return false;
        }
    }
    return true;
}

// Creates an empty file that belongs to this object until its destructor removes it. The private
// directory is made at the first call and shared by later measurements; if that fails, data_dir_
// stays empty and the next call tries again.
int profile_charts::new_data_file(std::string *path)
{
    if (data_dir_.empty()) {
        char dir[QF_PATH_MAX];
        if (g_os->create_temp_dir(dir) != QF_OK)
            return QF_NOT_OPENED;
        data_dir_ = dir;
    }
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[QF_PATH_MAX];
        g_os->make_temp_name(name);
        const char *base = std::strrchr(name, '/');
        // Only the part after the last slash of the generated name is used, so "/tmp/ab12" becomes
        // "ab12.html" inside the private directory.
        const std::string candidate = data_dir_ + "/" + (base ? base + 1 : name) + ".html";
        // O_CREAT with O_EXCL succeeds only if the name did not exist, so an earlier measurement
        // is never overwritten. Mode 0600 gives access to the owner alone.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600);
        if (fd >= 0) {
            ::close(fd);
            data_files_.push_back(candidate);
            *path = candidate;
            return QF_OK;
        }
        // Only a name already taken is worth another attempt; any other error would most likely
        // repeat.
        if (errno != EEXIST)
            break;
    }
    return QF_NOT_OPENED;
}

// Returns -1 if the user cancels at the first question, no data file can be made or the execution
// fails. Everything else gives 0, including an unknown mode and failures that were reported by
// their outcome.
int profile_charts::runMeasurement(int code)
{
    const bool evaluation = code >= evaluation_codes;
    const int mode = evaluation ? code - evaluation_codes : code;
    const mode_row *row = nullptr;
    for (const mode_row &m : mode_rows)
        if (m.mode == mode)
            row = &m;
    // Leaves before the profile items or the request are touched.
    if (!row)
        return 0;
    prefs_class *prefs = host->profile_prefs();
    utility_request *request = host->profile_request();

    take_over_profile_settings();
    request->evaluation = evaluation ? 1 : 0;
    request->mode = row->measure_mode;
    if (message(QMessageBox::Information,
                QStringLiteral("%1\n%2").arg(
                    QString::fromLatin1(evaluation ? row->evaluation_question : row->profile_question),
                    text(120, "<b>Print profile chart</b><br />Please ensure that the media you want "
                              "to profile is supplied to the printer.")),
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return -1;

    std::string path;
    if (new_data_file(&path) != QF_OK) {
        g_os->printerror("profile_charts: no data file for the measurement");
        message(QMessageBox::Critical, text(CS_ERR_EXECFAILED, "Error: process execution failed"),
                QMessageBox::Ok);
        return -1;
    }
    data_file_ = path;
    // Forgets the copy saved from an earlier measurement; otherwise open_report would show that
    // one instead of the new report.
    saved_copy_.clear();
    support::safe_strncpy(request->output_path, path.c_str(), sizeof(request->output_path));
    const int page = host->findChartPage(measurement_page);
    request->type = measurement_page;

    int outcome = QF_FAILED;
    const int rc = run_page(page, text(114, "Creating color chart"), &outcome);
    // A cancelled run may come with a failing return value too. It is let through to get its own
    // text from outcome_message below.
    if (rc != QF_OK && outcome != QF_CANCELLED) {
        message(QMessageBox::Critical, text(CS_ERR_EXECFAILED, "Error: process execution failed"),
                QMessageBox::Ok);
        return -1;
    }
    g_os->printlog("ret=%d, cmdres=%d", rc, outcome);

    // Only a run that scanned leaves data to load or view. A successful print alone goes on to the
    // completion message at the end.
    if (outcome == QF_OK && mode != mode_print) {
        if (!evaluation) {
            // A profile chart's data goes into the profile before a copy is offered, so declining
            // or failing to save does not undo the new profile.
            const int r = prefs->profile_set_datafile(path.c_str());
            if (r != QF_OK) {
                g_os->printerror("profile_charts: measured data not taken into the profile (%d)", r);
                message(QMessageBox::Critical,
                        tr("Error: the measured data could not be loaded into the "
                           "profile (%1)")
                            .arg(r),
                        QMessageBox::Ok);
                host->showProfileData(host->shownProfileChoice());
                return 0;
            }
            if (question(tr("The Chart was measured successfully and a profile was "
                            "created.\nDo you want to save a copy of the profile?"),
                         tr("Save profile copy"), tr("No")) == 0)
                save_loop();
            return 0;
        }
        // The report is opened after either answer. After "View only", or a save the user gave up,
        // saved_copy_ is still empty and the private file is shown.
        if (question(tr("The evaluation chart was measured successfully and a report "
                        "was created.\nDo you want to save a copy of the report?"),
                     tr("Save+view report"), tr("View only")) == 0)
            save_loop();
        open_report();
        return 0;
    }

    // The completed print is good news; every failure keeps the critical icon.
    const bool completed = outcome == QF_OK;
    message(completed ? QMessageBox::Information : QMessageBox::Critical, outcome_message(outcome),
            QMessageBox::Ok);
    host->showProfileData(host->shownProfileChoice());
    return 0;
}

// Repeats until a copy is saved, the file dialog is cancelled or a retry is declined. Only a
// successful copy sets saved_copy_.
void profile_charts::save_loop()
{
    QString start = save_start_path;
    for (;;) {
        QString name =
            choose_(host->profile_dialog(), tr("Save Profile"), start, tr("Files (*.html)"));
        if (name.isEmpty()) {
            trace(QStringLiteral("Cancel was pressed in file dialog"));
            return;
        }
        // The comparison is case-sensitive: "chart" becomes "chart.html", and "chart.HTML" becomes
        // "chart.HTML.html".
        if (!name.endsWith(QLatin1String(".html")))
            name += QLatin1String(".html");
        trace(QStringLiteral("Chosen file is '%1'").arg(name));
        const int r = copy_over(data_file_, name);
        if (r == QF_OK) {
            trace(QStringLiteral("saved successfully"));
            saved_copy_ = name;
            return;
        }
        trace(QStringLiteral("save failed (%1)").arg(r));
        if (question(tr("The Chart data could not be saved to the selected "
                        "destination.\nDo you want to retry with a different "
                        "location?"),
                     tr("Retry"), tr("Cancel")) != 0)
            return;
        // The next file dialog opens at the name that failed, so the user can change it instead of
        // starting over.
        start = name;
    }
}

// Prefers the saved copy, because the private file disappears with this object while the copy
// stays.
void profile_charts::open_report()
{
    const QString file = saved_copy_.isEmpty() ? QString::fromStdString(data_file_) : saved_copy_;
    trace(QStringLiteral("opening application '%1'").arg(file));
    // QF_OK tells that the handler was started, not that the report was really displayed; later
    // trouble in the viewer is not noticed here.
    if (open_url_(QUrl::fromLocalFile(file).toString()) == QF_OK) {
        trace(QStringLiteral("application is opened"));
        return;
    }
    message(QMessageBox::Critical,
            QStringLiteral("<b>Error opening Application</b><br />Opening an application program "
                           "for viewing the saved data failed."),
            QMessageBox::Ok);
}
