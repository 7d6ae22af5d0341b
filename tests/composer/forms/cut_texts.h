// Texts that do not fit their widgets in a shown window: the window tests of the forms and of
// the composer in each language look for them.
#ifndef QF_TEST_COMPOSER_FORMS_CUT_TEXTS_H
#define QF_TEST_COMPOSER_FORMS_CUT_TEXTS_H

#include <string>

class QWidget;

namespace qf_test {

// The visible texts under top that do not fit, one line each ("object "text": width of
// needed"): tool buttons that show their text narrower than it (Qt elides it), push buttons
// and labels without word wrap narrower than their text.
std::string cut_texts(QWidget *top);

} // namespace qf_test

#endif
