// Main: a new paper format for the job: the rearrange dialog with its custom size in the
// dialog's own unit, the paper made from the page size items and laid out (and kept for the
// job pages still to come), going back to the old page size, the custom size fields of the
// printer choice, and the window's measurement unit.
#include "mainwindow/Main.h"

#include "dialogs/config.h"
#include "editor/FigureEditor.h"
#include "editor/editor_units.h"
#include "editor/myCanvas.h"
#include "mainwindow/relayout_geometry.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "system/os_class.h"
#include "ui_dialog_changeFormat.h"
#include "ui_printer_selection.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>

double dialogUnitFactor = 0;

namespace {

// A limit in thousandths of an inch shown in the unit of factor, 0.005 of the unit above it.
double shown_limit(int32_t limit, double factor)
{
    return (5 + limit * factor) / 1000;
}

// Two decimals in the user's locale.
QString two_decimals(const QString &format, double value)
{
    return format.arg(value, 0, 'f', 2);
}

} // namespace

void Main::fillCustomSizeFields(QWidget *form, double width, double height)
{
    prefs_class *p = prefs();
    if (!form || !p)
        return;
    const double u = dialogUnitFactor;
    auto label = [form](const char *name) { return form->findChild<QLabel *>(QString::fromLatin1(name)); };
    auto spin = [form](const char *name) {
        return form->findChild<QDoubleSpinBox *>(QString::fromLatin1(name));
    };
    if (QLabel *l = label("label_maxwidth"))
        l->setText(two_decimals(tr("(max. %L1)"), shown_limit(p->get_item_max(QFI_PAGEWIDTH), u)));
    if (QLabel *l = label("label_maxheight"))
        l->setText(two_decimals(tr("(max. %L1)"), shown_limit(p->get_item_max(QFI_PAGEHEIGHT), u)));
    const struct {
        const char *label;
        int item;
    } borders[] = {{"label_left", QFI_MARGINLEFT},
                   {"label_right", QFI_MARGINRIGHT},
                   {"label_top", QFI_MARGINTOP},
                   {"label_bottom", QFI_MARGINBOTTOM}};
    for (const auto &b : borders)
        if (QLabel *l = label(b.label))
            l->setText(two_decimals(QStringLiteral("%L1"), shown_limit(p->get_item_min(b.item), u)));
    const struct {
        const char *spin;
        int item;
        double value;
    } sizes[] = {{"spin_width", QFI_PAGEWIDTH, width}, {"spin_height", QFI_PAGEHEIGHT, height}};
    for (const auto &s : sizes)
        if (QDoubleSpinBox *box = spin(s.spin)) {
            box->setMaximum(shown_limit(p->get_item_max(s.item), u));
            box->setMinimum(p->get_item_min(s.item) * u / 1000);
            box->setValue(s.value * u);
        }
}

int Main::runChangeFormatDialog(int choice)
{
    prefs_class *p = prefs();
    if (dialogUnitFactor == 0)
        dialogUnitFactor = unitFactor;
    QDialog dialog(&window);
    Ui_dialog_changeFormat form;
    form.setupUi(&dialog);
    formatDialogUi = &form;
    dialog.setWindowFlags(dialog.windowFlags() | Qt::WindowStaysOnTopHint);

    (dialogUnitFactor > 1 ? form.cbUnitCm : form.cbUnitInch)->setChecked(true);
    form.cbUnitInch->setProperty("factor", unit_factor_inch);
    form.cbUnitCm->setProperty("factor", unit_factor_cm);
    connect(form.cbUnitCm, &QRadioButton::clicked, this, &Main::on_dlg_unitCB_clicked);
    connect(form.cbUnitInch, &QRadioButton::clicked, this, &Main::on_dlg_unitCB_clicked);

    if (choice != 0 || !p) {
        form.frame_customsize->hide();
    } else {
        form.frame_customsize->show();
        p->set_item_value(QFI_PAGESIZE, 0);
        fillCustomSizeFields(&dialog, p->get_item_value(QFI_PAGEWIDTH) / 1000.0,
                             p->get_item_value(QFI_PAGEHEIGHT) / 1000.0);
    }

    const bool accepted = dialog.exec() == QDialog::Accepted;
    const int option = form.radio_rebuild->isChecked() ? 2 : form.radio_reposition->isChecked() ? 1 : 0;
    if (accepted && choice == 0 && p) {
        // What the user typed, rounded to the nearest thousandth of an inch.
        p->set_item_value(QFI_PAGEWIDTH, thousandths_from_shown(form.spin_width->value(), dialogUnitFactor));
        p->set_item_value(QFI_PAGEHEIGHT,
                          thousandths_from_shown(form.spin_height->value(), dialogUnitFactor));
    }
    formatDialogUi = nullptr;
    return accepted ? option : -1;
}

void Main::on_dlg_unitCB_clicked()
{
    auto *button = qobject_cast<QRadioButton *>(sender());
    if (!button)
        return;
    const QVariant factor = button->property("factor");
    const double unit = factor.isValid() ? factor.toDouble() : unit_factor_inch;
    QWidget *form = button->window();
    auto *width = form->findChild<QDoubleSpinBox *>(QStringLiteral("spin_width"));
    auto *height = form->findChild<QDoubleSpinBox *>(QStringLiteral("spin_height"));
    if (!width || !height || !(dialogUnitFactor > 0))
        return;
    const double w = width->value() / dialogUnitFactor, h = height->value() / dialogUnitFactor;
    dialogUnitFactor = unit;
    fillCustomSizeFields(form, w, h);
}

int Main::restorePageSize(int id)
{
    prefs_class *p = prefs();
    if (!p)
        return -1;
    p->set_item_id(QFI_PAGESIZE, id);
    const int index = p->get_item_value(QFI_PAGESIZE);
    if (auto *combo = qobject_cast<QComboBox *>(findSettingWidget(QFI_PAGESIZE))) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
    }
    return index;
}

void Main::on_comboPapersize_activated(int size, int rearrange)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    p->set_item_value(QFI_PAGESIZE, size);
    custom_size_in_range(p);
    paperDimensions paper = paper_from_items(p);
    lastMediaSizes[QString::fromUtf8(p->get_item_strval(QFI_SHORT))] =
        QString::fromUtf8(p->get_item_text(QFI_PAGESIZE));
    if (size == 0) {
        lastCustomPageWidth = p->get_item_value(QFI_PAGEWIDTH);
        lastCustomPageHeight = p->get_item_value(QFI_PAGEHEIGHT);
    }
    // The trace goes to the log: standard output may carry the printer data.
    if (g_os)
        g_os->printlog("Main::on_comboPapersize_activated: Neues Format: Breit=%d, Höhe = %d Rand oben=%d",
                       (int)paper.width, (int)paper.height, (int)paper.top);
    followPaperChange(rearrange);
    layoutNewPageSize(&paper, rearrange);
    if (configDialog)
        configDialog->refreshTiles();
    if (editor)
        editor->updateRulers(true, true);
}

void Main::on_comboPageFormat_activated(int index)
{
    prefs_class *p = prefs();
    if (!p || !printerSelectionUi)
        return;
    Ui_printer_selection &s = *printerSelectionUi;
    lastMediaSizes[QString::fromUtf8(p->get_item_strval(QFI_SHORT))] =
        QString::fromUtf8(p->get_itemval_text(QFI_PAGESIZE, index));
    if (s.prselection_comboPagesize->currentIndex() != 0) {
        s.frame_customsize->hide();
        return;
    }
    s.frame_customsize->show();
    p->set_item_value(QFI_PAGESIZE, 0);
    const double u = unitFactor;
    const QString word = u == unit_factor_inch ? tr("inches") : tr("cm");
    s.label_maxwidth->setText(
        tr("(max. %L1 %2)").arg(shown_limit(p->get_item_max(QFI_PAGEWIDTH), u), 0, 'f', 2).arg(word));
    s.label_maxheight->setText(
        tr("(max. %L1 %2)").arg(shown_limit(p->get_item_max(QFI_PAGEHEIGHT), u), 0, 'f', 2).arg(word));
    s.spin_width->setMaximum(shown_limit(p->get_item_max(QFI_PAGEWIDTH), u));
    s.spin_width->setMinimum(p->get_item_min(QFI_PAGEWIDTH) * u / 1000);
    s.spin_height->setMaximum(shown_limit(p->get_item_max(QFI_PAGEHEIGHT), u));
    s.spin_height->setMinimum(p->get_item_min(QFI_PAGEHEIGHT) * u / 1000);
}

void Main::followPaperChange(int option)
{
    prefs_class *p = prefs();
    if (!p)
        return;
    // The paper the change gives the sheets (whole hundredths), kept in thousandths.
    const paperDimensions sheets = paper_from_items(p);
    const document_paper now = doc.paper_copy();
    paperDimensions paper = now.paper;
    paper.width = sheets.width * 10;
    paper.height = sheets.height * 10;
    paper.left = sheets.left * 10;
    paper.top = sheets.top * 10;
    paper.right = sheets.right * 10;
    paper.bottom = sheets.bottom * 10;
    paper.borderless = sheets.borderless;
    if (option == 1 || option == 2) {
        // The factor the sheets' objects are scaled by: from the sheets the readers made.
        const double f = paper_scale_factor(now.paper.width / 10.0, now.paper.height / 10.0,
                                            (double)sheets.width, (double)sheets.height);
        for (int64_t &v : paper.extra)
            v = std::llround((double)v * f);
        // A rebuild fits each page into the middle of its sheet.
        if (option == 2) {
            paper.extra[2] += std::llround((paper.width - now.paper.width * f) / 2);
            paper.extra[3] += std::llround((paper.height - now.paper.height * f) / 2);
        }
    }
    setDocumentPaper(paper, now.jobValue, now.borderlessExpand);
    paperChangedInWindow = true;
}

int Main::askRearrangeOption(int choice)
{
    return runChangeFormatDialog(choice);
}

void Main::on_measureunit_triggered(QAction *action)
{
    unitFactor = action && action->text() == QLatin1String("cm") ? unit_factor_cm : unit_factor_inch;
    set_unit_label();
    if (scene && scene->selectedElement)
        scene->updateMeasureBoxes();
    if (editor)
        editor->updateRulers(true, true);
    if (configDialog)
        configDialog->updateMeasureUnit();
}

void Main::set_unit_label()
{
    const QString text = unitFactor < 2 ? tr("inch") : QStringLiteral("cm");
    ui.label_unit->setText(text);
    if (editor && editor->cornerLabel)
        editor->cornerLabel->setText(text);
}
