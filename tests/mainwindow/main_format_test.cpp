// Tests of the paper format in the window: the rearrange dialog with its custom size in the
// dialog's own unit (kept for the run, limits following a switch, typed lengths rounded, the
// user's decimal comma, set in the program or by the system's locale), cancelling it, going
// back to the old page size without a new activation, a stored custom size brought within a
// small printer's range, and the window's measurement unit with its labels.
#include "mainwindow/arrival_fixture.h"
#include "mainwindow/main_fixture.h"

#include "editor/FigureEditor.h"
#include "editor/editor_units.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

namespace {

// A dialog's child by name.
template <class T>
T *child(QWidget *w, const char *name)
{
    T *c = w->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(nullptr, c) << name;
    return c;
}

// Replaces a spin box's text as the user types it.
void type_into(QDoubleSpinBox *spin, const QString &text)
{
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    ASSERT_NE(nullptr, edit);
    edit->selectAll();
    QTest::keyClicks(edit, text);
    spin->interpretText();
}

class main_format_test : public qf_test::main_arrival_test {
protected:
    void SetUp() override
    {
        main_arrival_test::SetUp();
        dialogUnitFactor = 0;
        locale_ = QLocale();
    }
    void TearDown() override
    {
        QLocale::setDefault(locale_);
        dialogUnitFactor = 0;
        unitFactor = unit_factor_cm;
        main_arrival_test::TearDown();
    }
    QLocale locale_;
};

TEST_F(main_format_test, TheCustomSizeDialogKeepsItsUnitAndItsLimitsFollowASwitch)
{
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    ASSERT_EQ(unit_factor_cm, unitFactor);
    // The printer's largest custom size: 44 x 100 inches.
    p->set_item_value(QFI_PAGESIZE, 0);
    ASSERT_EQ(44000, p->get_item_max(QFI_PAGEWIDTH));
    ASSERT_EQ(100000, p->get_item_max(QFI_PAGEHEIGHT));

    // First opening: in the window's unit, centimetres. 21.00 cm switched to inches is 8.27.
    qf_test::answer_next_modal([](QWidget *d) {
        EXPECT_FALSE(child<QWidget>(d, "frame_customsize")->isHidden());
        EXPECT_TRUE(child<QRadioButton>(d, "cbUnitCm")->isChecked());
        EXPECT_TRUE(child<QRadioButton>(d, "radio_none")->isChecked());
        EXPECT_EQ("(max. 111.77)", child<QLabel>(d, "label_maxwidth")->text().toStdString());
        EXPECT_EQ("(max. 254.00)", child<QLabel>(d, "label_maxheight")->text().toStdString());
        QDoubleSpinBox *w = child<QDoubleSpinBox>(d, "spin_width");
        EXPECT_NEAR(111.77, w->maximum(), 1e-9);   // 111.765 at two decimals
        w->setValue(21.0);
        child<QRadioButton>(d, "cbUnitInch")->click();
        EXPECT_EQ(unit_factor_inch, dialogUnitFactor);
        EXPECT_EQ("8.27", w->text().toStdString());
        EXPECT_NEAR(44.01, w->maximum(), 1e-9);
        EXPECT_EQ("(max. 44.01)", child<QLabel>(d, "label_maxwidth")->text().toStdString());
        EXPECT_EQ("(max. 100.00)", child<QLabel>(d, "label_maxheight")->text().toStdString());
        w->setValue(8.5);
        child<QRadioButton>(d, "radio_reposition")->setChecked(true);
        static_cast<QDialog *>(d)->accept();
    });
    EXPECT_EQ(1, m.runChangeFormatDialog(0));
    EXPECT_EQ(8500, p->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(0, p->get_item_id(QFI_PAGESIZE));

    // The second opening keeps inches, though the window still shows centimetres; 21 cm
    // typed there is 8268 thousandths, rounded.
    qf_test::answer_next_modal([](QWidget *d) {
        EXPECT_TRUE(child<QRadioButton>(d, "cbUnitInch")->isChecked());
        QDoubleSpinBox *w = child<QDoubleSpinBox>(d, "spin_width");
        EXPECT_EQ("8.50", w->text().toStdString());
        child<QRadioButton>(d, "cbUnitCm")->click();
        EXPECT_EQ("21.59", w->text().toStdString());
        w->setValue(21.0);
        child<QRadioButton>(d, "radio_rebuild")->setChecked(true);
        static_cast<QDialog *>(d)->accept();
    });
    EXPECT_EQ(2, m.runChangeFormatDialog(0));
    EXPECT_EQ(8268, p->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(unit_factor_cm, dialogUnitFactor);

    // A unit button without its factor counts as inches.
    qf_test::answer_next_modal([](QWidget *d) {
        QRadioButton *cm = child<QRadioButton>(d, "cbUnitInch");
        cm->setProperty("factor", QVariant());
        cm->click();
        EXPECT_EQ(unit_factor_inch, dialogUnitFactor);
        static_cast<QDialog *>(d)->reject();
    });
    EXPECT_EQ(-1, m.runChangeFormatDialog(0));
    EXPECT_EQ(8268, p->get_item_value(QFI_PAGEWIDTH));
}

TEST_F(main_format_test, AnotherSizeAsksOnlyHowAndCancelLeavesThePaper)
{
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    const int size = p->get_item_value(QFI_PAGESIZE);
    ASSERT_NE(0, size);
    struct row {
        bool accept;
        const char *radio;
        int result;
    };
    const row rows[] = {{true, "radio_none", 0}, {true, "radio_reposition", 1}, {true, "radio_rebuild", 2},
                        {false, "radio_rebuild", -1}};
    for (const row &r : rows) {
        qf_test::answer_next_modal([&r](QWidget *d) {
            EXPECT_TRUE(child<QWidget>(d, "frame_customsize")->isHidden());
            EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
            child<QRadioButton>(d, r.radio)->setChecked(true);
            r.accept ? static_cast<QDialog *>(d)->accept() : static_cast<QDialog *>(d)->reject();
        });
        EXPECT_EQ(r.result, m.runChangeFormatDialog(1)) << r.radio;
        EXPECT_EQ(size, p->get_item_value(QFI_PAGESIZE)) << r.radio;
    }
}

TEST_F(main_format_test, TheUsersDecimalCommaIsShownAndRead)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    p->set_item_value(QFI_PAGESIZE, 0);
    dialogUnitFactor = unit_factor_cm;
    qf_test::answer_next_modal([](QWidget *d) {
        QDoubleSpinBox *w = child<QDoubleSpinBox>(d, "spin_width");
        QDoubleSpinBox *h = child<QDoubleSpinBox>(d, "spin_height");
        w->setValue(21.0);
        h->setValue(29.7);
        child<QRadioButton>(d, "cbUnitInch")->click();
        EXPECT_EQ("8,27", w->text().toStdString());
        EXPECT_EQ("(max. 44,01)", child<QLabel>(d, "label_maxwidth")->text().toStdString());
        EXPECT_EQ("0,01", child<QLabel>(d, "label_left")->text().toStdString());
        type_into(w, QStringLiteral("8,5"));
        type_into(h, QStringLiteral("11,25"));
        static_cast<QDialog *>(d)->accept();
    });
    EXPECT_EQ(0, m.runChangeFormatDialog(0));
    EXPECT_EQ(8500, p->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(11250, p->get_item_value(QFI_PAGEHEIGHT));
}

// The locale the environment gives Qt and the C library (ctest runs this under a decimal-comma
// and a decimal-point locale, and says which separator it must find): the custom size's limits
// and lengths show in it, and lengths typed in it read right.
TEST_F(main_format_test, TheSystemLocaleShowsAndReadsTheCustomSize)
{
    const QLocale system = QLocale::system();
    if (const char *point = std::getenv("QF_TEST_DECIMAL_POINT")) {
        ASSERT_EQ(QString::fromLatin1(point), QString(system.decimalPoint()))
            << "the environment's locale is not in effect";
    }
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    p->set_item_value(QFI_PAGESIZE, 0);
    dialogUnitFactor = unit_factor_cm;
    qf_test::answer_next_modal([&system](QWidget *d) {
        auto shown = [&system](double v) { return system.toString(v, 'f', 2).toStdString(); };
        QDoubleSpinBox *w = child<QDoubleSpinBox>(d, "spin_width");
        QDoubleSpinBox *h = child<QDoubleSpinBox>(d, "spin_height");
        w->setValue(21.0);
        h->setValue(29.7);
        child<QRadioButton>(d, "cbUnitInch")->click();
        EXPECT_EQ(shown(8.27), w->text().toStdString());
        EXPECT_EQ("(max. " + shown(44.01) + ")", child<QLabel>(d, "label_maxwidth")->text().toStdString());
        type_into(w, system.toString(8.5, 'f', 1));
        type_into(h, system.toString(11.25, 'f', 2));
        static_cast<QDialog *>(d)->accept();
    });
    EXPECT_EQ(0, m.runChangeFormatDialog(0));
    EXPECT_EQ(8500, p->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(11250, p->get_item_value(QFI_PAGEHEIGHT));
}

TEST_F(main_format_test, GoingBackToThePageSizeEmitsNoActivation)
{
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    auto *combo = m.form().frameSettings->findChild<QComboBox *>(QStringLiteral("comboPagesize"));
    ASSERT_NE(nullptr, combo);
    combo->clear();
    for (int n = 0; n < p->get_item_count(QFI_PAGESIZE); n++)
        combo->addItem(QString::fromUtf8(p->get_itemval_text(QFI_PAGESIZE, n)));
    combo->setCurrentIndex(0);
    // The user chose the custom size; the dialog was cancelled; Letter (id 2) comes back.
    p->set_item_value(QFI_PAGESIZE, 0);
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy changed(combo, QOverload<int>::of(&QComboBox::currentIndexChanged));
    EXPECT_EQ(2, m.restorePageSize(2));
    EXPECT_EQ(2, combo->currentIndex());
    EXPECT_EQ(2, p->get_item_id(QFI_PAGESIZE));
    EXPECT_EQ(0, activated.count());
    EXPECT_EQ(0, changed.count());
}

TEST_F(main_format_test, ThePanelsPageSizeAsksForTheNewChoiceAndCancelGoesBack)
{
    Main &m = blank_document();
    prefs_class *p = g_composer_prefs;
    document &doc = m.composed();
    QComboBox *combo = m.setupPrintSetting(QFI_PAGESIZE);
    ASSERT_NE(nullptr, combo);
    const int a4 = p->get_item_value(QFI_PAGESIZE);
    ASSERT_EQ(1, p->get_item_id(QFI_PAGESIZE));
    ASSERT_EQ(a4, combo->currentIndex());
    const int snapshots = doc.undoStack.size();
    QSignalSpy activated(combo, QOverload<int>::of(&QComboBox::activated));

    // The custom size asks for its width and height; Cancel puts A4 back in the box and the
    // store, with no activation of its own.
    qf_test::answer_next_modal([](QWidget *d) {
        EXPECT_FALSE(child<QWidget>(d, "frame_customsize")->isHidden());
        static_cast<QDialog *>(d)->reject();
    });
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(1, activated.count());
    EXPECT_EQ(a4, combo->currentIndex());
    EXPECT_EQ(1, p->get_item_id(QFI_PAGESIZE));
    EXPECT_EQ(snapshots, doc.undoStack.size());
    EXPECT_EQ(826, doc.pages[0]->width);

    // Accepted, 10 x 15 cm becomes the paper of every sheet, one undo step.
    qf_test::answer_next_modal([](QWidget *d) {
        type_into(child<QDoubleSpinBox>(d, "spin_width"), QStringLiteral("10"));
        type_into(child<QDoubleSpinBox>(d, "spin_height"), QStringLiteral("15"));
        static_cast<QDialog *>(d)->accept();
    });
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    EXPECT_EQ(0, p->get_item_id(QFI_PAGESIZE));
    EXPECT_EQ(3937, p->get_item_value(QFI_PAGEWIDTH));
    EXPECT_EQ(5906, p->get_item_value(QFI_PAGEHEIGHT));
    EXPECT_EQ(393, doc.pages[0]->width);
    EXPECT_EQ(590, doc.pages[0]->height);
    EXPECT_EQ(snapshots + 1, doc.undoStack.size());
}

TEST_F(main_format_test, AStoredCustomSizeIsBroughtWithinTheRangeOfASmallPrinter)
{
    // The photo printer takes 2 x 3 to 4 x 6 inches; a new configuration's custom size is the
    // default 5 x 7 in.
    Main &m = blank_document("Canon_PhotoCard_1");
    prefs_class *p = g_composer_prefs;
    document &doc = m.composed();
    ASSERT_EQ(0, p->set_item_value(QFI_PAGESIZE, 0));
    ASSERT_EQ(5000, p->get_item_value(QFI_PAGEWIDTH));
    ASSERT_EQ(7000, p->get_item_value(QFI_PAGEHEIGHT));
    ASSERT_EQ(2000, p->get_item_min(QFI_PAGEWIDTH));
    ASSERT_EQ(4000, p->get_item_max(QFI_PAGEWIDTH));
    ASSERT_EQ(3000, p->get_item_min(QFI_PAGEHEIGHT));
    ASSERT_EQ(6000, p->get_item_max(QFI_PAGEHEIGHT));
    const struct {
        int width, height;      // stored
        int kept_w, kept_h;     // taken for the sheets and the print
    } cases[] = {
        {5000, 7000, 4000, 6000},
        {1000, 8000, 2000, 6000},
        {3500, 5000, 3500, 5000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        p->set_item_value(QFI_PAGEWIDTH, c.width);
        p->set_item_value(QFI_PAGEHEIGHT, c.height);
        m.on_comboPapersize_activated(0, 0);
        EXPECT_EQ(c.kept_w, p->get_item_value(QFI_PAGEWIDTH));
        EXPECT_EQ(c.kept_h, p->get_item_value(QFI_PAGEHEIGHT));
        EXPECT_EQ(c.kept_w / 10, doc.pages[0]->width);
        EXPECT_EQ(c.kept_h / 10, doc.pages[0]->height);
    }
}

TEST_F(main_format_test, TheUnitMenuSetsTheUnitAndItsLabels)
{
    Main &m = blank_document();
    QAction odd_cm(QStringLiteral("Cm"), nullptr), spaced(QStringLiteral("cm "), nullptr);
    struct row {
        QAction *action;
        double factor;
        const char *label;
    };
    const row rows[] = {
        {m.form().actionInch, unit_factor_inch, "inch"},
        {m.form().actionCM, unit_factor_cm, "cm"},
        {&odd_cm, unit_factor_inch, "inch"},
        {&spaced, unit_factor_inch, "inch"},
        {m.form().actionCM, unit_factor_cm, "cm"},
    };
    for (const row &r : rows) {
        m.on_measureunit_triggered(r.action);
        EXPECT_EQ(r.factor, unitFactor) << r.action->text().toStdString();
        EXPECT_EQ(r.label, m.form().label_unit->text().toStdString());
        ASSERT_NE(nullptr, m.pageEditor()->cornerLabel);
        EXPECT_EQ(r.label, m.pageEditor()->cornerLabel->text().toStdString());
    }
    // The menu's own action reaches the slot.
    m.form().actionInch->trigger();
    EXPECT_EQ(unit_factor_inch, unitFactor);
}

} // namespace
