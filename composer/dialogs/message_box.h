// The composer's small modal message box: a text, an informative text, OK or OK and Cancel,
// widened so that short texts do not make a narrow box.
#ifndef QF_COMPOSER_DIALOGS_MESSAGE_BOX_H
#define QF_COMPOSER_DIALOGS_MESSAGE_BOX_H

#include <QString>

class QWidget;

// Runs the box modally over parent (may be null), titled "Quillforge". Mode 1 offers OK and
// Cancel with Cancel the default, any other mode OK alone. result, when given, is set to 0.
// Returns 0 when OK was pressed, 1 otherwise (Cancel, Escape, the box closed).
int message_box(QWidget *parent, int mode, const QString &text, const QString &informative,
                int *result = nullptr);

#endif
