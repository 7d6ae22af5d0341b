// Tests of the layout wizard in the window: its widgets as it opens (names, classes, ranges,
// texts from the preset table and the sheet), the preset buttons and saving into a preset with
// the name dialog and its validator, the size check with its message and OK or Cancel, what is
// kept on every close, the layouts it starts, and a cell size typed in the system's locale.
#include "composer/forms/widget_dump.h"
#include "mainwindow/arrival_fixture.h"
#include "mainwindow/main_fixture.h"

#include "editor/editor_units.h"
#include "mainwindow/layout_presets.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <cstdlib>

namespace {

using qf_test::delivered;

template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, c) << name;
    return c;
}

void type_into(QAbstractSpinBox *spin, const QString &text)
{
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    ASSERT_NE(nullptr, edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    spin->interpretText();
}

// Types text into w key by key, letters beyond ASCII as the keyboard sends them.
void type_text(QWidget *w, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QApplication::sendEvent(w, &release);
    }
}

void click(QWidget *dialog, const char *button)
{
    QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
}

// The wizard's OK of a page.
void press_ok(QWidget *dialog, const char *box)
{
    QPushButton *ok = child<QDialogButtonBox>(dialog, box)->button(QDialogButtonBox::Ok);
    ASSERT_NE(nullptr, ok);
    QTest::mouseClick(ok, Qt::LeftButton);
}

// Answers the next modal window that opens over below (the wizard), once; deleting the
// watcher before stops the watch.
QTimer *answer_over(QWidget *below, std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, below, answer]() {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal != below) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
    return timer;
}

class main_wizard_test : public qf_test::main_arrival_test {
protected:
    void SetUp() override
    {
        main_arrival_test::SetUp();
        reset_layout_presets();
    }
    void TearDown() override
    {
        reset_layout_presets();
        unitFactor = unit_factor_cm;
        main_arrival_test::TearDown();
    }
    // Runs the wizard of m, answered by answer.
    void run_wizard(Main &m, std::function<void(QWidget *)> answer)
    {
        qf_test::answer_next_modal(std::move(answer));
        m.on_layoutWizard();
        EXPECT_EQ(nullptr, m.layoutWizardForm());
    }
};

TEST_F(main_wizard_test, TheWizardOpensWithThePresetsAndTheSheetsPrintableSize)
{
    Main &m = blank_document();
    ASSERT_EQ(826, m.composed().pages[0]->width);   // A4 without margins
    // What Main gives the form, in centimetres: the preset table and the sheet.
    struct row {
        const char *name, *cls, *key, *value;
    };
    const row rows[] = {
        {"layoutWizard", "QDialog", "windowtitle", "Quillforge"},
        {"tabWidget", "QTabWidget", "current", "1"},
        {"spinBoxColumns", "QSpinBox", "range", "1..8"},
        {"spinBoxColumns", "QSpinBox", "value", "3"},
        {"doubleSpinThumbMargin", "QDoubleSpinBox", "range", "0..5"},
        {"doubleSpinThumbMargin", "QDoubleSpinBox", "value", "0.64"},
        {"doubleSpinWidth", "QDoubleSpinBox", "range", "0.5..99.99"},
        {"doubleSpinWidth", "QDoubleSpinBox", "value", "9"},
        {"doubleSpinHeight", "QDoubleSpinBox", "value", "13"},
        {"doubleSpinMargin", "QDoubleSpinBox", "value", "0"},
        {"checkBoxCrop", "QCheckBox", "checked", "0"},
        {"checkBoxRotate", "QCheckBox", "checked", "0"},
        {"labelMaxsize", "QLabel", "text", "Maximum printable size for page is: 20.98 x 29.69 cm"},
        {"label_measure1", "QLabel", "text", "cm"},
        {"label_measure2", "QLabel", "text", "cm"},
        {"label_measure3", "QLabel", "text", "cm"},
        {"label_measure4", "QLabel", "text", "cm"},
        {"presetpush0", "QPushButton", "text", "Save to selected Preset"},
        {"presetpush1", "QPushButton", "text", "9 x 13 cm"},
        {"presetpush2", "QPushButton", "text", "10 x 15 cm"},
        {"presetpush3", "QPushButton", "text", "4 x 6 in"},
        {"presetpush4", "QPushButton", "text", "5 x 7 in"},
        // The window settings name an unnamed built-in preset "empty".
        {"presetpush5", "QPushButton", "text", "empty"},
        {"presetpush5", "QPushButton", "checkable", "1"},
        {"presetpush5", "QPushButton", "checked", "0"},
        {"presetpush1", "QPushButton", "autoexclusive", "0"},
    };
    run_wizard(m, [&](QWidget *d) {
        EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_TRUE(d->property("UIclass").isValid());
        const auto dump = qf_test::dump_form(d);
        for (const row &r : rows) {
            auto at = std::find_if(dump.begin(), dump.end(), [&](const auto &o) { return o.name == r.name; });
            ASSERT_NE(dump.end(), at) << r.name;
            EXPECT_EQ(r.cls, at->cls) << r.name;
            auto value = at->props.find(r.key);
            ASSERT_NE(at->props.end(), value) << r.name << " " << r.key;
            EXPECT_EQ(r.value, value->second) << r.name << " " << r.key;
        }
        static_cast<QDialog *>(d)->reject();
    });
}

TEST_F(main_wizard_test, PresetButtonsSelectOneAndSaveIntoTheSelected)
{
    Main &m = blank_document();
    run_wizard(m, [](QWidget *d) {
        // Nothing selected: saving does nothing, no name is asked.
        QTimer *guard = answer_over(d, [](QWidget *asked) {
            ADD_FAILURE() << "asked for a name";
            static_cast<QDialog *>(asked)->reject();
        });
        click(d, "presetpush0");
        QTest::qWait(30);
        delete guard;
        EXPECT_EQ("9 x 13 cm", layoutPresets[1].name.toStdString());

        // A preset loads the size page and is the only one checked.
        click(d, "presetpush3");
        click(d, "presetpush2");
        for (int n = 1; n <= 5; n++)
            EXPECT_EQ(n == 2, child<QPushButton>(d, ("presetpush" + std::to_string(n)).c_str())->isChecked())
                << n;
        EXPECT_EQ("10.00", child<QDoubleSpinBox>(d, "doubleSpinWidth")->text().toStdString());
        EXPECT_EQ("15.00", child<QDoubleSpinBox>(d, "doubleSpinHeight")->text().toStdString());
        EXPECT_TRUE(child<QCheckBox>(d, "checkBoxCrop")->isChecked());
        EXPECT_TRUE(child<QCheckBox>(d, "checkBoxRotate")->isChecked());

        // Saved with a name typed through the validator: "/" and ":" do not get in.
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("11"));
        child<QCheckBox>(d, "checkBoxRotate")->setChecked(false);
        answer_over(d, [](QWidget *asked) {
            QLineEdit *name = child<QLineEdit>(asked, "lineEdit_presetname");
            EXPECT_EQ("11 x 15 cm", name->text().toStdString());
            EXPECT_TRUE(asked->windowFlags() & Qt::WindowStaysOnTopHint);
            name->clear();
            type_text(name, QString::fromUtf8(u8"Größe/A:1"));
            EXPECT_EQ(u8"GrößeA1", name->text().toStdString());
            static_cast<QDialog *>(asked)->accept();
        });
        click(d, "presetpush0");
        EXPECT_EQ(u8"GrößeA1", layoutPresets[2].name.toStdString());
        EXPECT_EQ(u8"GrößeA1", child<QPushButton>(d, "presetpush2")->text().toStdString());
        EXPECT_EQ(4331, layoutPresets[2].width);   // 11 cm, rounded
        EXPECT_FALSE(layoutPresets[2].rotate);

        // An empty name becomes "Preset 2"; a cancelled one changes nothing.
        answer_over(d, [](QWidget *asked) {
            child<QLineEdit>(asked, "lineEdit_presetname")->clear();
            static_cast<QDialog *>(asked)->accept();
        });
        click(d, "presetpush0");
        EXPECT_EQ("Preset 2", layoutPresets[2].name.toStdString());
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("12"));
        answer_over(d, [](QWidget *asked) { static_cast<QDialog *>(asked)->reject(); });
        click(d, "presetpush0");
        EXPECT_EQ("Preset 2", layoutPresets[2].name.toStdString());
        EXPECT_EQ(4331, layoutPresets[2].width);
        static_cast<QDialog *>(d)->reject();
    });
    // The next opening shows the new name.
    run_wizard(m, [](QWidget *d) {
        EXPECT_EQ("Preset 2", child<QPushButton>(d, "presetpush2")->text().toStdString());
        static_cast<QDialog *>(d)->reject();
    });
}

TEST_F(main_wizard_test, InInchesTheNineByThirteenPresetRoundTrips)
{
    Main &m = blank_document();
    m.on_measureunit_triggered(m.form().actionInch);
    run_wizard(m, [](QWidget *d) {
        EXPECT_EQ("in", child<QLabel>(d, "label_measure1")->text().toStdString());
        click(d, "presetpush1");
        EXPECT_EQ("3.543", child<QDoubleSpinBox>(d, "doubleSpinWidth")->text().toStdString());
        EXPECT_EQ("5.118", child<QDoubleSpinBox>(d, "doubleSpinHeight")->text().toStdString());
        answer_over(d, [](QWidget *asked) {
            EXPECT_EQ("3.543 x 5.118 in", child<QLineEdit>(asked, "lineEdit_presetname")->text().toStdString());
            static_cast<QDialog *>(asked)->accept();
        });
        click(d, "presetpush0");
        static_cast<QDialog *>(d)->reject();
    });
    EXPECT_EQ(3543, layoutPresets[1].width);
    EXPECT_EQ(5118, layoutPresets[1].height);
    EXPECT_EQ("3.543 x 5.118 in", layoutPresets[1].name.toStdString());
    // Closing kept the size page: the same values in entry 0.
    EXPECT_EQ(3543, layoutPresets[0].width);
    EXPECT_EQ(5118, layoutPresets[0].height);
}

TEST_F(main_wizard_test, TooBigASizeIsProposedSmallerAndCancelKeepsTheDialogOpen)
{
    Main &m = blank_document();
    bool asked = false;
    run_wizard(m, [&](QWidget *d) {
        // 30 x 40 cm on A4 is below twice the printable area: accepted without a question.
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("30"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinHeight"), QStringLiteral("40"));
        QTimer *guard = answer_over(d, [&](QWidget *box) {
            asked = true;
            static_cast<QDialog *>(box)->reject();
        });
        press_ok(d, "formatButtonBox");
        QTest::qWait(30);
        delete guard;
        EXPECT_FALSE(asked);
        EXPECT_EQ(QDialog::Accepted, static_cast<QDialog *>(d)->result());
    });
    EXPECT_EQ(thousandths_from_shown(30, unit_factor_cm), layoutPresets[0].width);

    run_wizard(m, [](QWidget *d) {
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("50"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinHeight"), QStringLiteral("70"));
        // Cancel in the message: the wizard stays with its values.
        answer_over(d, [](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(nullptr, message);
            EXPECT_EQ("Attention! Width and Height are too big and will be adjusted!", message->text().toStdString());
            EXPECT_EQ("", message->informativeText().toStdString());
            EXPECT_EQ(message->button(QMessageBox::Ok), message->defaultButton());
            EXPECT_TRUE(message->windowFlags() & Qt::WindowStaysOnTopHint);
            message->button(QMessageBox::Cancel)->click();
        });
        press_ok(d, "formatButtonBox");
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ("50.00", child<QDoubleSpinBox>(d, "doubleSpinWidth")->text().toStdString());
        // OK takes twice the printable extents (826 x 1169 hundredths) and closes the wizard.
        answer_over(d, [](QWidget *box) { static_cast<QMessageBox *>(box)->button(QMessageBox::Ok)->click(); });
        press_ok(d, "formatButtonBox");
        EXPECT_EQ("41.96", child<QDoubleSpinBox>(d, "doubleSpinWidth")->text().toStdString());
        EXPECT_EQ("59.39", child<QDoubleSpinBox>(d, "doubleSpinHeight")->text().toStdString());
        EXPECT_EQ(QDialog::Accepted, static_cast<QDialog *>(d)->result());
    });

    run_wizard(m, [](QWidget *d) {
        // A margin the picture leaves no room for is reduced, and said so.
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("20"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinHeight"), QStringLiteral("28"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinMargin"), QStringLiteral("2"));
        answer_over(d, [](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            ASSERT_NE(nullptr, message);
            EXPECT_EQ("Margin is reduced so that the image fits on the page!",
                      message->informativeText().toStdString());
            message->button(QMessageBox::Ok)->click();
        });
        press_ok(d, "formatButtonBox");
        // (826 - 787) / 2 = 19 hundredths: 0.48 cm.
        EXPECT_EQ("0.48", child<QDoubleSpinBox>(d, "doubleSpinMargin")->text().toStdString());
    });
}

TEST_F(main_wizard_test, EveryCloseKeepsTheSizePageAndTheThumbnailPage)
{
    Main &m = blank_document();
    run_wizard(m, [](QWidget *d) {
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("5"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinMargin"), QStringLiteral("0.5"));
        child<QCheckBox>(d, "checkBoxCrop")->setChecked(true);
        child<QTabWidget>(d, "tabWidget")->setCurrentIndex(0);
        type_into(child<QSpinBox>(d, "spinBoxColumns"), QStringLiteral("5"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinThumbMargin"), QStringLiteral("1"));
        static_cast<QDialog *>(d)->reject();
    });
    EXPECT_EQ(1969, layoutPresets[0].width);
    EXPECT_EQ(197, layoutPresets[0].margins);
    EXPECT_TRUE(layoutPresets[0].crop);
    EXPECT_EQ(5, layoutPresets[7].width);
    EXPECT_EQ(394, layoutPresets[7].margins);
    EXPECT_FALSE(layoutPresets[7].crop);
    // Opened again on the thumbnail page, as it was left.
    run_wizard(m, [](QWidget *d) {
        EXPECT_EQ(0, child<QTabWidget>(d, "tabWidget")->currentIndex());
        EXPECT_EQ(5, child<QSpinBox>(d, "spinBoxColumns")->value());
        // OK on the size page's box does nothing while the thumbnail page is shown.
        child<QDialogButtonBox>(d, "formatButtonBox")->accepted();
        EXPECT_TRUE(d->isVisible());
        static_cast<QDialog *>(d)->reject();
    });
}

// A cell size typed in the locale the environment gives Qt and the C library (ctest runs this
// under a decimal-comma and a decimal-point locale) reads right and is kept.
TEST_F(main_wizard_test, ACellSizeTypedInTheSystemLocaleReadsRight)
{
    const QLocale system = QLocale::system();
    if (const char *point = std::getenv("QF_TEST_DECIMAL_POINT")) {
        ASSERT_EQ(QString::fromLatin1(point), QString(system.decimalPoint()))
            << "the environment's locale is not in effect";
    }
    Main &m = job_document();
    document &doc = m.composed();
    for (int k = 0; k < 2; k++)
        m.got_new_sourcepage(delivered(image_kind_job, k), k, 0, nullptr);
    m.on_measureunit_triggered(m.form().actionInch);
    run_wizard(m, [&system](QWidget *d) {
        child<QTabWidget>(d, "tabWidget")->setCurrentIndex(1);
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), system.toString(3.5, 'f', 1));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinHeight"), system.toString(5.25, 'f', 2));
        EXPECT_EQ(system.toString(3.5, 'f', 3).toStdString(),
                  child<QDoubleSpinBox>(d, "doubleSpinWidth")->text().toStdString());
        press_ok(d, "formatButtonBox");
    });
    EXPECT_EQ(3500, layoutPresets[0].width);
    EXPECT_EQ(5250, layoutPresets[0].height);
    ASSERT_EQ(1, doc.pages.size());
    EXPECT_EQ(2, doc.pages[0]->elements.size());
}

TEST_F(main_wizard_test, AcceptedPagesLayTheJobOutAsThumbnailsOrCells)
{
    Main &m = job_document();
    document &doc = m.composed();
    for (int k = 0; k < 5; k++)
        m.got_new_sourcepage(delivered(image_kind_job, k), k, 0, nullptr);
    run_wizard(m, [](QWidget *d) {
        child<QTabWidget>(d, "tabWidget")->setCurrentIndex(0);
        type_into(child<QSpinBox>(d, "spinBoxColumns"), QStringLiteral("3"));
        press_ok(d, "thumbnailButtonBox");
    });
    ASSERT_EQ(1, doc.pages.size());
    EXPECT_EQ(5, doc.pages[0]->elements.size());
    // Cells of 4 x 5 inches: four on a Letter sheet, the fifth on a second.
    m.on_measureunit_triggered(m.form().actionInch);
    run_wizard(m, [](QWidget *d) {
        child<QTabWidget>(d, "tabWidget")->setCurrentIndex(1);
        type_into(child<QDoubleSpinBox>(d, "doubleSpinWidth"), QStringLiteral("4"));
        type_into(child<QDoubleSpinBox>(d, "doubleSpinHeight"), QStringLiteral("5"));
        press_ok(d, "formatButtonBox");
    });
    ASSERT_EQ(2, doc.pages.size());
    EXPECT_EQ(4, doc.pages[0]->elements.size());
    EXPECT_EQ(1, doc.pages[1]->elements.size());
}

} // namespace
