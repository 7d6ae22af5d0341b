// A dump of a built form: every named object in the order it was built, with its class, the
// layout or widget that holds it and its properties written as text, for comparing a form
// with the tables it was drawn from.
#ifndef QF_TEST_COMPOSER_FORMS_WIDGET_DUMP_H
#define QF_TEST_COMPOSER_FORMS_WIDGET_DUMP_H

#include <map>
#include <string>
#include <vector>

class QObject;

namespace qf_test {

// One object of a form; spacers have the name "(spacer)" and the class "spacer".
struct dumped_object {
    std::string name;
    std::string cls;
    std::string placed; // the layout that holds it, else its parent, "-" for the form itself
    std::map<std::string, std::string> props;
};

// Walks the form built on top: layouts item by item, then the named children of each widget.
std::vector<dumped_object> dump_form(QObject *top);

// The dump as text, one object a line, for failure messages and test logs.
std::string dump_text(const std::vector<dumped_object> &objects);

} // namespace qf_test

#endif
