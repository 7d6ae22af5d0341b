// Profile charts of the printer profiles dialog: the chart print dialog for charts measured
// elsewhere, and on printers that measure their own charts the choice of printing, measuring
// or both, for a profile or an evaluation chart, with the result saved and viewed.
#ifndef QF_COMPOSER_DIALOGS_PROFILE_CHARTS_H
#define QF_COMPOSER_DIALOGS_PROFILE_CHARTS_H

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/MyCommandThread.h"
#include "dialogs/profile_dialog_host.h"

class QDialog;

class profile_charts : public QObject {
    Q_OBJECT

public:
    // The code each button of the choice dialog closes it with.
    struct choice_button {
        const char *name;
        int32_t code;
    };
    static const choice_button choice_buttons[];
    // The utility page each chart type of the chart print dialog prints.
    struct chart_type {
        const char *radio;
        int32_t page_id;
    };
    static const chart_type chart_types[];
    // The message of each outcome of a measurement.
    struct outcome_text {
        int32_t outcome;
        const char *text;
    };
    static const outcome_text outcome_texts[];
    // Modes of a measurement code (the code less 10 for an evaluation chart).
    enum { mode_print = 3, mode_scan = 4, mode_print_and_scan = 5, evaluation_codes = 10 };
    // The code of the choice dialog's outside service button.
    static const int code_service_chart = 1;

    // Asks for the name to save a copy under: the name, or empty when the user chose none.
    typedef std::function<QString(QWidget *parent, const QString &caption, const QString &start,
                                  const QString &filter)>
        save_chooser;
    // Starts the desktop's handler for a URL: 0 started, or a failure code.
    typedef std::function<int(const QString &url)> url_opener;

    explicit profile_charts(profile_dialog_host *host);
    // Removes the measurement results kept for viewing and their private directory.
    ~profile_charts() override;

    // Dialogs with the forms as their designs give them, nothing else set; the caller owns
    // them.
    static QDialog *new_chart_form(QWidget *parent);
    static QDialog *new_choice_form(QWidget *parent);
    // The message a measurement's outcome gives.
    static QString outcome_message(int outcome);
    // Whether an e-mail address has an at sign with text before it and a "." after it with
    // text between and at least two characters after.
    static bool email_valid(const QString &address);

    // The road of the profiles dialog's print button: the choice dialog on printers that
    // measure their own charts, else the chart print dialog.
    void on_button_profiles_print_clicked();
    // The chart print dialog, from building to printing.
    void runChartDialog();
    // A measurement of the code of the choice dialog: 0 when it ended with a message or a
    // saved result, -1 when the user declined or the run failed to execute; other codes do
    // nothing and give 0.
    int runMeasurement(int code);

    // Seams of the tests: how the runner runs its page, how a file name is asked for, how the
    // report is opened and whether Shift is held.
    void set_command(command_call call) { call_ = std::move(call); }
    void set_save_chooser(save_chooser chooser) { choose_ = std::move(chooser); }
    void set_url_opener(url_opener opener) { open_url_ = std::move(opener); }
    void set_shift_held(std::function<bool()> held) { shift_held_ = std::move(held); }
    // The data file of the last measurement (empty before one), and the names saved.
    const std::string &data_file() const { return data_file_; }
    const std::string &data_directory() const { return data_dir_; }
    const QString &saved_copy() const { return saved_copy_; }

public slots:
    // Closes the choice dialog with the code of the pressed button.
    void on_buttons_ecmdialog_pressed();
    // The chart print dialog's print and cancel buttons.
    void on_but_pressed();
    // True when the chart print dialog's three entries are acceptable.
    bool checkChartEntries();

private:
    // Items of the selected profile taken over for the chart.
    void take_over_profile_settings();
    // A fresh, empty data file in the private directory: 0 with its path, or -5.
    int new_data_file(std::string *path);
    // Runs a page of the printer utility with the request: the runner's return value.
    int run_page(int page, const QString &title, int *outcome);
    // Saves copies of the data file until one is saved or the user stops.
    void save_loop();
    // Opens the saved copy, else the data file, in the desktop's viewer.
    void open_report();
    // A box titled "Tintwell" with standard buttons: the button pressed.
    int message(int icon, const QString &text, int buttons);
    // A question box with two buttons of its own: 0 for the first, 1 for the second or a
    // box closed otherwise.
    int question(const QString &text, const QString &accept, const QString &reject);

    profile_dialog_host *host;
    QPointer<QDialog> chart_dialog;
    QPointer<QDialog> choice_dialog;
    QString save_start_path;
    std::string data_dir_;
    std::vector<std::string> data_files_;
    std::string data_file_;
    QString saved_copy_;
    command_call call_;
    save_chooser choose_;
    url_opener open_url_;
    std::function<bool()> shift_held_;
};

#endif
