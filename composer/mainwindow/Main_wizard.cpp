// Main: the layout wizard, which lays the pictures out as a thumbnail grid or in cells of a
// picture size with its presets, checks the size against the sheet, and keeps what was shown
// in the layout preset table; and the dialog that asks for a preset's name.
#include "mainwindow/Main.h"

#include "editor/editor_units.h"
#include "editor/page.h"
#include "mainwindow/layout_presets.h"
#include "mainwindow/layout_wizard_check.h"
#include "ui_layoutWizard.h"
#include "ui_new_preset.h"

#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QValidator>

namespace {

// The preset buttons' names: the prefix and the digits after it.
const char preset_button_prefix[] = "presetpush";
// The buttons that hold presets are numbered 1 to 5 and match the same indices in layoutPresets.
// Number 0 is the button that stores the shown values.
constexpr int preset_buttons = 5;

// A length of the table (1/1000 inch) as the wizard shows it, and back, rounded.
double shown(int32_t thousandths)
{
    // With a unitFactor of 2.54 a stored 4000 is shown as 10.16; with 1 it is shown as 4.
    return thousandths * unitFactor / 1000;
}
int32_t stored(double value)
{
    return thousandths_from_shown(value, unitFactor);
}

// The unit text of the wizard's labels.
QString unit_text()
{
    return unitFactor > 1 ? QStringLiteral("cm") : QStringLiteral("in");
}

// Fills the size page from a preset.
void load_size_page(Ui_layoutWizard &w, const layoutPreset &p)
{
    // A spin box rounds what it is given to its number of decimals and holds it within its range,
    // so both have to be set up before a preset is loaded.
    w.doubleSpinWidth->setValue(shown(p.width));
    w.doubleSpinHeight->setValue(shown(p.height));
    w.doubleSpinMargin->setValue(shown(p.margins));
    w.checkBoxCrop->setChecked(p.crop);
    w.checkBoxRotate->setChecked(p.rotate);
}

// Stores the size page's values into a preset (its name stays).
void store_size_page(const Ui_layoutWizard &w, layoutPreset &p)
{
    p.width = stored(w.doubleSpinWidth->value());
    p.height = stored(w.doubleSpinHeight->value());
    p.margins = stored(w.doubleSpinMargin->value());
    p.crop = w.checkBoxCrop->isChecked();
    p.rotate = w.checkBoxRotate->isChecked();
}

// The preset button n of the wizard's dialog, or null.
QPushButton *preset_button(QWidget *dialog, int n)
{
    return dialog->findChild<QPushButton *>(QStringLiteral("%1%2").arg(QLatin1String(preset_button_prefix)).arg(n));
}

} // namespace

// Runs the wizard modally: fills the form from the preset table, lets the slots below work on it
// through wizardUi, then starts the chosen layout and writes the shown values back to the table.
void Main::on_layoutWizard()
{
    QDialog dialog(&window);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    Ui_layoutWizard form;
    form.setupUi(&dialog);
    // Points at a form on this stack frame, so it is valid just while the dialog runs. The slots
    // return at once when it is null.
    wizardUi = &form;
    // Marks the dialog as the wizard; on_button_LayoutWizard checks that the property exists
    // before it acts on a button.
    dialog.setProperty("UIclass", QVariant::fromValue(static_cast<void *>(&form)));

    double pw = 0, ph = 0;
    if (!doc.pages.isEmpty()) {
        const page &sheet = *doc.pages.first();
        pw = sheet.width - sheet.left - sheet.right;
        ph = sheet.height - sheet.top - sheet.bottom;
    }
    // Turns hundredths of an inch into the shown unit and cuts off after two decimals, so the
    // label does not round up past the real limit. With 2.54, 826 gives 2098.04, cut to 2098 and
    // shown as 20.98.
    auto printable = [](double length) { return (int)((int)length * unitFactor) / 100.0; };
    form.labelMaxsize->setText(tr("Maximum printable size for page is: %L1 x %L2 %3")
                                   .arg(printable(pw), 0, 'f', 2)
                                   .arg(printable(ph), 0, 'f', 2)
                                   .arg(unit_text()));
    for (QLabel *l : {form.label_measure1, form.label_measure2, form.label_measure3, form.label_measure4})
        l->setText(unit_text());

    // Starts at 0 so that the storing button is connected as well; the one slot tells the buttons
    // apart by the digit in their names.
    for (int n = 0; n <= preset_buttons; n++)
        if (QPushButton *b = preset_button(&dialog, n))
            connect(b, &QPushButton::clicked, this, &Main::on_button_LayoutWizard);
    // The form connects by signature; the check decides when the size page accepts.
    disconnect(form.formatButtonBox, SIGNAL(accepted()), &dialog, SLOT(accept()));
    connect(form.formatButtonBox, &QDialogButtonBox::accepted, this, &Main::on_LayoutWizard_OkButton);

    // Inches show every thousandth the table holds, so that a preset comes back as it was.
    for (QDoubleSpinBox *spin : {form.doubleSpinWidth, form.doubleSpinHeight, form.doubleSpinMargin,
                                 form.doubleSpinThumbMargin})
        spin->setDecimals(unitFactor < 2 ? 3 : 2);
    // Has to follow setDecimals: a width of 4.125 inches would lose its last digit in a box with
    // two decimals.
    load_size_page(form, layoutPresets[layout_preset_last_size]);
    const layoutPreset &thumbs = layoutPresets[layout_preset_thumbnails];
    // This entry uses the preset's fields in its own way: width holds the number of columns and
    // crop tells which tab was open last.
    form.spinBoxColumns->setValue(thumbs.width);
    form.doubleSpinThumbMargin->setValue(shown(thumbs.margins));
    form.tabWidget->setCurrentIndex(thumbs.crop ? 1 : 0);
    // Buttons by name, the digit running from 1 to 6: the form has no sixth.
    for (int n = 1; n <= 6; n++)
        if (QPushButton *b = preset_button(&dialog, n))
            if (!layoutPresets[n].name.isEmpty())
                b->setText(layoutPresets[n].name);

    dialog.show();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const bool size_page = form.tabWidget->currentIndex() == 1;
    if (accepted) {
        // The boxes show the user's unit while the layout takes hundredths of an inch: 10.16 cm x
        // 100 / 2.54 = 400. After a correction by the size check, these are already the corrected
        // values.
        if (size_page)
            on_relayoutImages_Format(form.doubleSpinWidth->value() * 100 / unitFactor,
                                     form.doubleSpinHeight->value() * 100 / unitFactor,
                                     form.doubleSpinMargin->value() * 100 / unitFactor,
                                     form.checkBoxRotate->isChecked(), form.checkBoxCrop->isChecked());
        else
            on_relayoutImages_Thumbs(form.spinBoxColumns->value(),
                                     form.doubleSpinThumbMargin->value() * 100 / unitFactor + 0.5);
    }
    // What the dialog showed is kept, accepted or not.
    store_size_page(form, layoutPresets[layout_preset_last_size]);
    layoutPreset &kept = layoutPresets[layout_preset_thumbnails];
    kept.width = form.spinBoxColumns->value();
    kept.margins = stored(form.doubleSpinThumbMargin->value());
    // Remembers the open tab for the next run, where crop selects the page again.
    kept.crop = size_page;
    // The form is destroyed when this method returns, so the pointer must not outlive it.
    wizardUi = nullptr;
}

// One slot for all the preset buttons. Numbers 1 to 5 load their preset and become the checked
// button; number 0 stores the present values in the preset whose button is checked, after asking
// for a name.
void Main::on_button_LayoutWizard()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button || !wizardUi)
        return;
    QWidget *dialog = button->window();
    const QString name = button->objectName();
    if (!dialog->property("UIclass").isValid() || !name.startsWith(QLatin1String(preset_button_prefix)))
        return;
    bool number = false;
    // sizeof counts the closing zero byte, so 1 is taken off to get the prefix length.
    // "presetpush3" leaves "3"; a name without digits fails the conversion and is ignored.
    const int n = name.mid(int(sizeof preset_button_prefix - 1)).toInt(&number);
    if (!number || n < 0 || n > preset_buttons)
        return;
    Ui_layoutWizard &w = *wizardUi;

    if (n > 0) {
        // Leaves the pressed button as the one checked among the five, which is how the storing
        // button later finds its target.
        for (int k = 1; k <= preset_buttons; k++)
            if (QPushButton *b = preset_button(dialog, k))
                b->setChecked(k == n);
        load_size_page(w, layoutPresets[n]);
        return;
    }
    int selected = 0;
    for (int k = 1; k <= preset_buttons; k++)
        if (QPushButton *b = preset_button(dialog, k))
            if (b->isChecked())
                selected = k;
    // Without a checked preset there is nowhere to store, so no name is asked for.
    if (!selected)
        return;
    const QString proposal = QStringLiteral("%1 x %2 %3")
                                 .arg(QString::number(w.doubleSpinWidth->value()))
                                 .arg(QString::number(w.doubleSpinHeight->value()))
                                 .arg(unitFactor > 1.01 ? QStringLiteral("cm") : QStringLiteral("in"));
    QString chosen = requestPresetName(proposal);
    // A null string means the dialog was cancelled and the preset stays as it is; an empty one
    // means it was accepted without a name, and a numbered name is used.
    if (chosen.isNull())
        return;
    if (chosen.isEmpty())
        chosen = tr("Preset %1").arg(selected);
    layoutPreset &p = layoutPresets[selected];
    store_size_page(w, p);
    p.name = chosen;
    // The table supplies the button texts just when the wizard opens, so the button of the running
    // dialog is renamed here.
    if (QPushButton *b = preset_button(dialog, selected))
        b->setText(chosen);
}

// Decides whether the size page may close the dialog. A size that passes unchanged accepts at
// once; an adjusted one is first shown to the user. It returns without accepting when another tab
// is open or there is no sheet to check against.
void Main::on_LayoutWizard_OkButton()
{
    if (!wizardUi || wizardUi->tabWidget->currentIndex() != 1 || doc.pages.isEmpty())
        return;
    Ui_layoutWizard &w = *wizardUi;
    auto hundredths = [](double value) { return round_length(value * 100 / unitFactor); };
    const wizard_size size = check_wizard_size(hundredths(w.doubleSpinWidth->value()),
                                               hundredths(w.doubleSpinHeight->value()),
                                               hundredths(w.doubleSpinMargin->value()), *doc.pages.first());
    auto *dialog = qobject_cast<QDialog *>(w.tabWidget->window());
    if (!size.adjusted()) {
        if (dialog)
            dialog->accept();
        return;
    }
    QString text, informative;
    wizard_size_message(size, &text, &informative);
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Ok | QMessageBox::Cancel);
    box.setWindowFlags(box.windowFlags() | Qt::WindowStaysOnTopHint);
    box.setInformativeText(informative);
    box.setDefaultButton(QMessageBox::Ok);
    // On Cancel the wizard stays open with the values as typed, so they can be changed by hand.
    if (box.exec() != QMessageBox::Ok)
        return;
    // The corrected size goes back into the boxes before accept(), because on_layoutWizard reads
    // them once the dialog has closed. A width of 400 becomes 10.16 with a factor of 2.54.
    w.doubleSpinWidth->setValue(size.width * unitFactor / 100);
    w.doubleSpinHeight->setValue(size.height * unitFactor / 100);
    w.doubleSpinMargin->setValue(size.margin * unitFactor / 100);
    if (dialog)
        dialog->accept();
}

QString Main::requestPresetName(const QString &defaultName)
{
    QDialog dialog(&window);
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);
    Ui_new_preset form;
    form.setupUi(&dialog);
    form.lineEdit_presetname->setText(defaultName);
    QValidator *names = make_preset_name_validator(&dialog);
    form.lineEdit_presetname->setValidator(names);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    const QString text = form.lineEdit_presetname->text();
    // The validator is detached before it is deleted, so the line edit keeps no pointer to it.
    // Deleting it also takes it off the dialog's children, so it is not destroyed twice.
    form.lineEdit_presetname->setValidator(nullptr);
    delete names;
    if (!accepted)
        return QString();
    // Null is kept for a cancelled dialog, so an accepted null text is turned into an empty string
    // that is not null.
    return text.isNull() ? QStringLiteral("") : text;
}
