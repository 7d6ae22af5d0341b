// The composer's small modal message box.
#include "dialogs/message_box.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

// Maps the button that ended a modal box to 0 or 1; when OK is the sole button, Qt also makes it
// the escape button, so closing that box gives 0.
int message_box(QWidget *parent, int mode, const QString &text, const QString &informative,
                int *result)
{
    QMessageBox box(parent);
    box.setText(text);
    box.setWindowTitle(QStringLiteral("Quillforge"));
    box.setInformativeText(informative);
    if (mode == 1) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
    }
    // The spacer row's 400 pixel minimum widens the box; under another kind of layout the box
    // keeps its natural width.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
    if (result)
        *result = 0;
    return box.clickedButton() == box.button(QMessageBox::Ok) ? 0 : 1;
}
