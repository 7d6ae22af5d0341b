// Texts that do not fit their widgets: each widget's width against what its text needs.
#include "composer/forms/cut_texts.h"

#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace qf_test {

// Compares the laid-out width of the visible buttons and labels below a window with the width Qt's
// size hints ask for their text, and gathers the misfits into one string that stays empty when
// everything fits.
std::string cut_texts(QWidget *top)
{
    std::string found;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(top))
            continue;
        int needs = 0;
        QString text;
        if (auto *tool = qobject_cast<QToolButton *>(w)) {
            if (tool->toolButtonStyle() != Qt::ToolButtonIconOnly)
                needs = tool->sizeHint().width(), text = tool->text();
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            needs = button->minimumSizeHint().width(), text = button->text();
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->wordWrap())
                needs = label->minimumSizeHint().width(), text = label->text();
        }
        // Icon-only tool buttons, wrapping labels and widgets of other classes have left text
        // empty, so they drop out here.
        if (!text.isEmpty() && w->width() < needs)
            found += w->objectName().toStdString() + " \"" + text.toStdString() + "\": " +
                     std::to_string(w->width()) + " of " + std::to_string(needs) + "\n";
    }
    return found;
}

} // namespace qf_test
