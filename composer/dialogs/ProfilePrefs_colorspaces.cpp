// The colour space tab of the printer profiles dialog: the user's RGB and CMYK colour spaces
// listed from the store, one added from an ICC file or one removed.
#include "dialogs/ProfilePrefs.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "prefs/profile_files.h"
#include "support/result_codes.h"
#include "ui_ProfilePrefs.h"
#include "ui_addColorSpace.h"

namespace {

// The first id of a colour space the user installed.
const int first_user_id = 1000;

// The colour space items in the order the table lists them, with their type text.
struct colorspace_kind {
    int item;
    const char *type;
};
const colorspace_kind colorspace_kinds[] = {{QFI_COLORSPACE, "RGB"}, {QFI_CMYKSPACE, "CMYK"}};

// The description texts the add dialog shows.
const int desc_colour_space = 10;
const int desc_description = 13;

} // namespace

// Row numbers and store indexes differ because ids below 1000 are skipped, so each name cell keeps
// its store id under Qt::UserRole for the remove slot. With RGB ids 3, 1000 and 1002 and CMYK id
// 1001 the table gets three rows: RGB, RGB, CMYK.
void ProfilePrefs::fillColorSpaces()
{
    QTableWidget *t = form->table_colorSpaces;
    t->setRowCount(0);
    t->setColumnCount(2);
    t->setHorizontalHeaderLabels({text(150), text(152)});
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const colorspace_kind &kind : colorspace_kinds) {
        const int count = prefs->get_item_count(kind.item);
        for (int i = 0; i < count; i++) {
            const int id = prefs->get_itemval_id(kind.item, i);
            if (id < first_user_id)
                continue;
            const int row = t->rowCount();
            t->insertRow(row);
            t->setItem(row, 0, new QTableWidgetItem(QString::fromLatin1(kind.type)));
            const char *name = prefs->get_itemval_text(kind.item, i);
            // A null name becomes an empty cell, and the row still carries its id.
            auto *cell = new QTableWidgetItem(QString::fromUtf8(name ? name : ""));
            cell->setData(Qt::UserRole, id);
            t->setItem(row, 1, cell);
        }
    }
    t->resizeColumnsToContents();
    t->resizeRowsToContents();
    t->horizontalHeader()->setStretchLastSection(true);
    t->setAlternatingRowColors(true);
}

// The file is examined first and the name asked for second. The store changes only after both, so
// a cancel at either dialog adds nothing.
void ProfilePrefs::on_button_colorspace_add_clicked()
{
    const QString chosen = chooseFile(PROFILE_FILE_COLORSPACE, text(166),
                                      colorspace_dir.absolutePath(),
                                      tr("Profile Files (*.icc *.profile *.*)"));
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    // Remembered before the file is examined, so even a rejected file moves the start directory of
    // the next chooser.
    colorspace_dir = file.dir();
    const QByteArray path = QFile::encodeName(QDir::toNativeSeparators(file.absoluteFilePath()));
    profile_description d;
    const int r = prefs->profile_info(path.constData(), &d);
    // A described profile and a plain ICC file both pass. Any other result ends here, before the
    // texts of d are read.
    if (r != QF_OK && r != QF_PLAIN_ICC_PROFILE) {
        message(QMessageBox::Critical, r == QF_NOT_OPENED ? text(126) : text(127));
        return;
    }
    QDialog dialog(this);
    Ui_addColorSpace add;
    add.setupUi(&dialog);
    const QString description = QString::fromUtf8(d.text[desc_description]);
    add.text_colorspace_intname->setTextFormat(Qt::PlainText);
    add.text_colorspace_intname->setText(description);
    add.entry_colorspace_name->setText(description);
    add.text_colorspace_filename->setTextFormat(Qt::PlainText);
    add.text_colorspace_filename->setText(file.fileName());
    add.text_colorspace_type->setText(QString::fromUtf8(d.text[desc_colour_space]));
    // The form also serves the profile rename, which hides the other group box instead.
    add.groupBox_rename_profile->hide();
    dialog.resize(300, 30);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString name = add.entry_colorspace_name->text();
    if (name.isEmpty()) {
        message(QMessageBox::Warning, text(124));
        return;
    }
    const int result = prefs->add_colorspace(path.constData(), name.toUtf8().constData());
    if (result != QF_OK)
        message(QMessageBox::Critical,
                QStringLiteral("%1\n(error code %2)").arg(text(125)).arg(result));
    // Runs after a failed add too, so the table shows what the store holds then.
    fillColorSpaces();
}

void ProfilePrefs::on_button_colorspace_remove_clicked()
{
    QTableWidget *t = form->table_colorSpaces;
    const int row = t->currentRow();
    // currentRow() is -1 when the table has no current cell. The cell then stays null and the slot
    // ends with the warning.
    QTableWidgetItem *cell = row >= 0 ? t->item(row, 1) : nullptr;
    if (!cell) {
        message(QMessageBox::Warning, text(130));
        return;
    }
    // The id is copied out here because fillColorSpaces() empties the table and deletes its cells,
    // this one included.
    const int id = cell->data(Qt::UserRole).toInt();
    if (message(QMessageBox::Warning, text(131).arg(cell->text()),
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The same store call deletes paper profiles, so the id alone tells it what to remove.
    const int result = prefs->remove_profile(id, prefs->get_item_strval(QFI_SHORT));
    if (result != QF_OK)
        storeFailed("removing the colour space", result);
    fillColorSpaces();
}
