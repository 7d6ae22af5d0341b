// The roll width box in the user's unit and the system locale: its entries, its text, what a
// typed or picked width stores, the validator's clamp. Run by ctest under a decimal-comma and a
// decimal-point locale as well as in the test program's own environment.
#include "composer/dialogs/fake_config_store.h"
#include "composer/forms/forms_app.h"
#include "dialogs/config.h"
#include "dialogs/config_data.h"
#include "editor/editor_units.h"
#include "ui_config.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <QVBoxLayout>

namespace {

struct unit_kept {
    double saved = unitFactor;
    ~unit_kept() { unitFactor = saved; }
};

TEST(config_locale, the_roll_width_box_reads_and_writes_in_the_system_locale)
{
    qf_test::forms_app();
    const QLocale system = QLocale::system();
    auto in_system = [&](double v) { return system.toString(v, 'f', 2).toStdString(); };
    const struct {
        double factor;
        const char *unit;
        double shown;         // 13000 thousandths in the unit
        double typed;         // a width typed in the unit
        int stored;           // what it stores
    } cases[] = {{unit_factor_cm, "cm", 33.02, 21.0, 8268}, {unit_factor_inch, "inch", 13.0, 8.11, 8110}};
    for (const auto &c : cases) {
        unit_kept kept;
        unitFactor = c.factor;
        qf_test::fake_config_store store;
        qf_test::typical_printer(store, 0);
        QWidget container;
        new QVBoxLayout(&container);
        config dialog(&store, nullptr, &container, false);
        QComboBox *box = dialog.form()->comboRollWidth;
        EXPECT_EQ(in_system(c.shown), box->currentText().toStdString()) << c.unit;
        EXPECT_EQ(c.unit, dialog.form()->label_metric->text().toStdString());
        ASSERT_EQ(3, box->count());
        EXPECT_EQ(in_system(13000 * c.factor / 1000), box->itemText(1).toStdString());

        // A typed width, rewritten in the same locale, and read again unchanged.
        QLineEdit *edit = box->lineEdit();
        edit->setText(system.toString(c.typed, 'f', 2));
        emit edit->editingFinished();
        EXPECT_EQ(c.stored, store.get_item_value(72)) << c.unit;
        EXPECT_EQ(in_system(c.typed), edit->text().toStdString());
        store.value(72, 0);
        emit edit->editingFinished();
        EXPECT_EQ(c.stored, store.get_item_value(72)) << "read back " << c.unit;

        // A text that is no number changes nothing.
        edit->setText(QStringLiteral("wide"));
        emit edit->editingFinished();
        EXPECT_EQ(c.stored, store.get_item_value(72));

        // Picking the entry of 13000 stores 13000.
        box->setCurrentIndex(1);
        emit box->activated(1);
        EXPECT_EQ(13000, store.get_item_value(72)) << c.unit;

        // Above the printer's widest roll the validator puts the widest.
        QString text = system.toString(500.0, 'f', 2);
        box->validator()->fixup(text);
        EXPECT_EQ(in_system(44000 * c.factor / 1000), text.toStdString());
        text = system.toString(c.typed, 'f', 1);
        const std::string expected = in_system(system.toDouble(text));
        box->validator()->fixup(text);
        EXPECT_EQ(expected, text.toStdString());

        // Another unit refills the box.
        unitFactor = c.factor > 1.0 ? unit_factor_inch : unit_factor_cm;
        dialog.updateMeasureUnit();
        EXPECT_EQ(in_system(13000 * unitFactor / 1000), box->currentText().toStdString());
    }
}

} // namespace
