// How the composer's forms behave once built: the button boxes that end each dialog, the
// exclusive size choice of the PDF import, the main window's widget classes (measure boxes,
// settings dock, the window itself), the settings column's width and focus order in the
// laid-out window.
#include "composer/forms/forms_app.h"
#include "mainwindow/MySpinBox.h"
#include "mainwindow/QCloseDockWidget.h"
#include "mainwindow/myMainWindow.h"
#include "ui_MainWindow.h"
#include "ui_dialog_loadPDF.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

namespace {

// Builds forms by name, or sets them up directly where a test needs the ui members, then drives
// them with clicks, close requests and walks along the focus chain and checks the state that
// results. The caller of build owns the host, and the form object goes with it; an unknown name
// records a failure and gives null. The main window tests share laid_out_window, which settles the
// layout before any geometry is read.
std::unique_ptr<QWidget> build(const std::string &name)
{
    for (const auto &form : qf_test::all_forms())
        if (form.name == name)
            return form.build(QString());
    ADD_FAILURE() << "no form " << name;
    return nullptr;
}

// Each dialog's button boxes: Ok accepts, Cancel rejects, closing by the window manager
// rejects; the screen profile dialog has no Cancel button.
struct ending {
    // Must equal a name in all_forms(), or build finds nothing.
    const char *form;
    // Object name of the button box. With NoButton it is not looked up and serves only in the
    // test's name.
    const char *box;
    QDialogButtonBox::StandardButton button; // NoButton: close the window instead
    // The QDialog::DialogCode expected from result() once the dialog has ended.
    int result;
};

class dialog_ending : public ::testing::TestWithParam<ending> {};

TEST_P(dialog_ending, ends_with_the_expected_result)
{
    const ending e = GetParam();
    auto host = build(e.form);
    // The cast of a null host is null too, so a form that could not be built stops at the
    // assertion below.
    auto *dialog = qobject_cast<QDialog *>(host.get());
    ASSERT_NE(nullptr, dialog);
    // open() shows the dialog and returns at once; exec() would block in its own event loop and
    // the clicks below would never be reached.
    dialog->open();
    ASSERT_TRUE(dialog->isVisible());
    if (e.button == QDialogButtonBox::NoButton) {
        // QDialog answers a close event while visible by calling reject().
        dialog->close();
    } else {
        auto *box = dialog->findChild<QDialogButtonBox *>(e.box);
        ASSERT_NE(nullptr, box);
        // Null when the box has no such standard button, which is why it is asserted before the
        // click.
        QPushButton *button = box->button(e.button);
        ASSERT_NE(nullptr, button);
        // click() emits its signals before it returns, so the dialog has already ended when the
        // checks run and no event loop is needed.
        button->click();
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(e.result, dialog->result());
}

INSTANTIATE_TEST_SUITE_P(
    forms, dialog_ending,
    ::testing::Values(
        ending{"dialog_changeFormat", "buttonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"dialog_changeFormat", "buttonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"layoutWizard", "thumbnailButtonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"layoutWizard", "thumbnailButtonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"layoutWizard", "formatButtonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"layoutWizard", "formatButtonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"printer_selection", "buttonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"printer_selection", "buttonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"new_preset", "buttonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"new_preset", "buttonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"dialog_loadPDF", "buttonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"dialog_loadPDF", "buttonBox", QDialogButtonBox::Cancel, QDialog::Rejected},
        ending{"dialog_screenicc", "buttonBox", QDialogButtonBox::Ok, QDialog::Accepted},
        ending{"dialog_screenicc", "buttonBox", QDialogButtonBox::NoButton, QDialog::Rejected}),
    [](const auto &info) {
        // The index keeps names unique where a form and box appear once for Ok and once for
        // Cancel: the Ok case of new_preset is new_preset_buttonBox_8.
        return std::string(info.param.form) + "_" + info.param.box + "_" +
               std::to_string(int(info.index));
    });

TEST(dialog_screenicc, has_no_cancel_button)
{
    auto host = build("dialog_screenicc");
    auto *box = host->findChild<QDialogButtonBox *>("buttonBox");
    ASSERT_NE(nullptr, box);
    // standardButtons() is a set of flags, so equality with Ok rules out any further standard
    // button, not just Cancel.
    EXPECT_EQ(QDialogButtonBox::Ok, box->standardButtons());
}

TEST(dialog_changeFormat, tab_goes_from_the_width_to_the_height)
{
    auto host = build("dialog_changeFormat");
    auto *width = host->findChild<QWidget *>("spin_width");
    auto *height = host->findChild<QWidget *>("spin_height");
    ASSERT_TRUE(width && height);
    QWidget *next = width->nextInFocusChain();
    // A spin box holds an inner line edit that has its own place in the focus chain. Such
    // descendants are passed over to reach the next separate widget; stopping at width keeps the
    // circular chain from looping forever.
    while (next != width && width->isAncestorOf(next))
        next = next->nextInFocusChain();
    EXPECT_EQ(height, next) << next->objectName().toStdString();
}

TEST(dialog_loadPDF, one_size_choice_at_a_time_and_independent_check_boxes)
{
    qf_test::forms_app();
    QDialog dialog;
    Ui_dialog_loadPDF ui;
    ui.setupUi(&dialog);
    dialog.show();
    QRadioButton *sizes[] = {ui.rb_fitToDocument, ui.rb_originalSize, ui.rb_shrinkToDocument};
    for (QRadioButton *chosen : sizes) {
        chosen->click();
        // Checking the whole array after each click shows both that the chosen button turned on
        // and that the previous one turned off.
        for (QRadioButton *other : sizes)
            EXPECT_EQ(other == chosen, other->isChecked()) << other->objectName().toStdString();
    }
    ui.cb_appendToDocument->click();
    EXPECT_TRUE(ui.cb_appendToDocument->isChecked());
    EXPECT_FALSE(ui.cb_autoRotate->isChecked());
    ui.cb_autoRotate->click();
    EXPECT_TRUE(ui.cb_appendToDocument->isChecked());
    EXPECT_TRUE(ui.cb_autoRotate->isChecked());
    // The last size clicked in the loop must survive the clicks on the check boxes.
    EXPECT_TRUE(ui.rb_shrinkToDocument->isChecked());
}

// A measure box whose arrow areas the test can find.
struct probed_spin : MySpinBox {
    // Gives the middle of a part in the widget's own coordinates, as QTest::mouseClick expects.
    // The subclass is needed because initStyleOption is protected, and asking the style keeps the
    // test free of fixed arrow positions.
    QPoint centre_of(QStyle::SubControl part)
    {
        QStyleOptionSpinBox option;
        initStyleOption(&option);
        return style()->subControlRect(QStyle::CC_SpinBox, &option, part, this).center();
    }
};

TEST(MySpinBox, an_arrow_click_finishes_the_edit_and_a_click_in_the_field_does_not)
{
    qf_test::forms_app();
    probed_spin spin;
    spin.setRange(0, 100);
    // Starting inside the range leaves room for a step either way: 10 goes to 11 and back to 10.
    spin.setValue(10);
    spin.resize(100, 30);
    spin.show();
    // The spy is never cleared, so its counts add up: 1 after the up arrow, 2 after the down arrow
    // and still 2 after the click in the field.
    QSignalSpy finished(&spin, &QAbstractSpinBox::editingFinished);

    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier, spin.centre_of(QStyle::SC_SpinBoxUp));
    EXPECT_EQ(1, finished.count());
    EXPECT_DOUBLE_EQ(11.0, spin.value());
    EXPECT_FALSE(spin.arrowPressed);

    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier,
                      spin.centre_of(QStyle::SC_SpinBoxDown));
    EXPECT_EQ(2, finished.count());
    EXPECT_DOUBLE_EQ(10.0, spin.value());

    QTest::mouseClick(&spin, Qt::LeftButton, Qt::NoModifier,
                      spin.centre_of(QStyle::SC_SpinBoxEditField));
    EXPECT_EQ(2, finished.count());
}

TEST(QCloseDockWidget, closing_sends_closed_and_hides_the_dock)
{
    qf_test::forms_app();
    QMainWindow window;
    auto *dock = new QCloseDockWidget(&window);
    window.addDockWidget(Qt::RightDockWidgetArea, dock);
    window.show();
    // Visible first, so that the hidden state checked at the end comes from close().
    ASSERT_TRUE(dock->isVisible());
    QSignalSpy closed(dock, &QCloseDockWidget::closed);
    EXPECT_TRUE(dock->close());
    EXPECT_EQ(1, closed.count());
    EXPECT_FALSE(dock->isVisible());
}

TEST(myMainWindow, a_close_request_is_signalled_and_the_window_stays)
{
    qf_test::forms_app();
    myMainWindow window;
    window.show();
    QSignalSpy requested(&window, &myMainWindow::close_request);
    // close() returns false when the window ignores the close event, so the request is only
    // announced through the signal.
    EXPECT_FALSE(window.close());
    EXPECT_EQ(1, requested.count());
    EXPECT_TRUE(window.isVisible());
}

// The main window form on its window, laid out at a given size.
struct laid_out_window {
    // Members are initialised in the order they are declared, so this one must stay above window:
    // Qt needs a QApplication before any widget is constructed.
    QApplication &app = qf_test::forms_app(); // before the first widget
    myMainWindow window;
    Ui_MainWindow ui;
    explicit laid_out_window(int width)
    {
        qf_test::forms_app();
        ui.setupUi(&window);
        window.resize(width, 891);
        window.show();
        // Delivers the pending layout and resize events, so the sizes the tests read are final.
        QApplication::processEvents();
    }
};

TEST(MainWindow, settings_column_is_305_pixels_wide_at_every_window_width)
{
    for (int width : {700, 1000, 1542}) {
        laid_out_window w(width);
        EXPECT_EQ(305, w.ui.verticalFrame->width()) << "window width " << width;
        EXPECT_EQ(305, w.ui.verticalFrame->minimumWidth());
        // The minimum lies above the maximum, and the width measured above follows the minimum.
        EXPECT_EQ(270, w.ui.verticalFrame->maximumWidth());
    }
}

TEST(MainWindow, the_settings_column_starts_enabled_visible_and_unchecked)
{
    laid_out_window w(1542);
    const QList<QWidget *> column = w.ui.verticalFrame->findChildren<QWidget *>();
    int named = 0;
    for (QWidget *widget : column) {
        // Leaves out unnamed helpers and Qt's internal children, such as the line edit inside a
        // spin box, which would upset the count below.
        if (widget->objectName().isEmpty() || widget->objectName().startsWith(QLatin1String("qt_")))
            continue;
        ++named;
        const std::string name = widget->objectName().toStdString();
        EXPECT_TRUE(widget->isEnabled()) << name;
        EXPECT_TRUE(widget->isVisibleTo(&w.window)) << name;
        if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            EXPECT_FALSE(box->isChecked()) << name;
        }
    }
    // The 24 equals the number of names in the focus order test below, so a widget added to the
    // settings grid changes both.
    EXPECT_EQ(11 + 24, named); // the column's frames, labels and buttons, and the grid's cells
    EXPECT_EQ(0, w.ui.spinCopies->value());
    EXPECT_EQ("1-", w.ui.edit_printrange->text().toStdString());
}

TEST(MainWindow, the_page_view_frame_takes_all_height_the_bar_under_it_does_not_need)
{
    laid_out_window w(1542);
    const int bar = w.ui.frameUnderEditor->height();
    EXPECT_EQ(w.ui.frameUnderEditor->sizeHint().height(), bar);
    // The two heights fill the frame exactly, so this also fails when spacing or a layout margin
    // appears between or around them.
    EXPECT_EQ(w.ui.frame->contentsRect().height(), w.ui.frameEditor->height() + bar);
}

TEST(MainWindow, settings_grid_keyboard_focus_follows_its_creation_order)
{
    laid_out_window w(1542);
    // Labels are listed too, because the focus chain holds widgets whatever their focus policy.
    const std::vector<std::string> expected = {
        "txtCartridge",   "spinCopies",      "txtFeed",       "comboPagesize", "comboTray",
        "txtMirror",      "checkCollate",    "checkGrayMode", "checkPrintRange",
        "edit_printrange", "txtDuplex",      "txtTray",       "txtCollate",    "txtCopies",
        "checkMirror",    "comboFeed",       "txtColMode",    "comboCartridge", "comboDuplex",
        "label_9",        "comboPages",      "label_11",      "checkReverseOrder",
        "txtPagesize"};
    std::vector<std::string> chain;
    QWidget *start = w.ui.frameSettings;
    // The chain is circular and runs through the whole window, so the walk ends on returning to
    // its start. The parent test keeps direct children of the grid's frame and drops deeper ones,
    // such as the editors inside spin boxes.
    for (QWidget *next = start->nextInFocusChain(); next != start;
         next = next->nextInFocusChain())
        if (next->parentWidget() == w.ui.frameSettings)
            chain.push_back(next->objectName().toStdString());
    EXPECT_EQ(expected, chain);
}

} // namespace
