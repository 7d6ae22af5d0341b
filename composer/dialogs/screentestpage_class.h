// The screen-printing test page dialog: a three-page wizard that sets the screen printing
// settings of the printer, the options of the ink saturation or calibration test page, and
// prints that page through the command runner.
#ifndef QF_COMPOSER_DIALOGS_SCREENTESTPAGE_CLASS_H
#define QF_COMPOSER_DIALOGS_SCREENTESTPAGE_CLASS_H

#include <QDialog>

#include <cstdint>

#include "dialogs/MyCommandThread.h"

class Ui_screentestpage;
class localefile_class;
class prefs_class;

class screentestpage_class : public QDialog {
    Q_OBJECT

public:
    // Test kinds.
    enum { ink_saturation_test = 0, calibration_test = 1 };
    // Ink boxes the dialog shows.
    static const int ink_boxes = 12;

    explicit screentestpage_class(QWidget *parent = nullptr);
    ~screentestpage_class() override;

    // Takes the store and the opened locale file, sets the texts and reads the stored
    // settings for the test kind, and shows the settings page; 0.
    int init(prefs_class *prefs, localefile_class *locale, int kind);
    // Rebuilds the widgets of the current page from the settings; 0.
    int update_page();
    // How the print runs its utility page (tests); control::printer_control by default.
    void set_command(command_call call) { call_ = std::move(call); }

    int current_page() const { return page; }
    int test_kind() const { return testKind; }

    // Ends the dialog: the printer's ink saturation, which the maximum of the ink saturation
    // test stood in for while the dialog was open, is put back.
    void done(int result) override;

private slots:
    void on_cb_spt_mediatype_currentIndexChanged(int index);
    void on_cb_spt_printquality_currentIndexChanged(int index);
    void on_cb_spt_inksaturation_currentIndexChanged(int index);
    void on_cb_spt_shape_currentIndexChanged(int index);
    void on_cb_spt_maxink_currentIndexChanged(int index);
    void on_cb_spt_complpi_currentIndexChanged(int index);
    void on_cb_spt_papersource_currentIndexChanged(int index);
    void on_check_spt_multiblack_stateChanged(int state);
    void on_check_spt_mb1_stateChanged(int state) { set_all_black(1, state); }
    void on_check_spt_mb2_stateChanged(int state) { set_all_black(2, state); }
    void on_check_spt_mb3_stateChanged(int state) { set_all_black(3, state); }
    void on_check_spt_mb4_stateChanged(int state) { set_all_black(4, state); }
    void on_check_spt_mb5_stateChanged(int state) { set_all_black(5, state); }
    void on_check_spt_mb6_stateChanged(int state) { set_all_black(6, state); }
    void on_check_spt_mb7_stateChanged(int state) { set_all_black(7, state); }
    void on_check_spt_mb8_stateChanged(int state) { set_all_black(8, state); }
    void on_check_spt_mb9_stateChanged(int state) { set_all_black(9, state); }
    void on_check_spt_mb10_stateChanged(int state) { set_all_black(10, state); }
    void on_check_spt_mb11_stateChanged(int state) { set_all_black(11, state); }
    void on_check_spt_mb12_stateChanged(int state) { set_all_black(12, state); }
    void on_spin_spt_lpi_valueChanged(double value);
    void on_spin_spt_angle_valueChanged(double value);
    void on_rb_spt_inksaturation_clicked();
    void on_rb_spt_calibration_clicked();
    void on_button_spt_continue_clicked();
    void on_button_spt_back_clicked();
    void on_button_spt_help_clicked();
    void on_button_spt_cancel_clicked();
    void on_button_spt_ok_clicked();

private:
    // Ink k (1 to 12) used as an all-black cartridge or not.
    void set_all_black(int k, int state);
    // The ink boxes by number 1 to 12.
    class QCheckBox *ink_box(int k) const;

    bool updating;
    Ui_screentestpage *ui;
    prefs_class *prefs;
    localefile_class *locale;
    int32_t page;
    int32_t testKind;
    int32_t mediaIndex;
    int32_t qualityIndex;
    int32_t shapeIndex;
    int32_t lpiMilli;
    int32_t angleMilli;
    int32_t saturationIndex;
    int32_t saturationValue;   // the printer's ink saturation (item 223) outside the test
    bool maxInkWritten;        // item 223 holds the test's maximum
    int32_t paperSourceIndex;
    int32_t maxInkIndex;
    int32_t compareLpiIndex;
    int32_t multiBlack;
    int32_t allBlack[16];
    command_call call_;
};

#endif
