// The tables a form is compared with: one object a line, "name | class | placed in" and then
// "key=value" columns, read from the files under tests/composer/forms/tables.
#ifndef QF_TEST_COMPOSER_FORMS_FORM_TABLE_H
#define QF_TEST_COMPOSER_FORMS_FORM_TABLE_H

#include "composer/forms/widget_dump.h"

#include <string>
#include <utility>
#include <vector>

namespace qf_test {

// One row of a table, with the line it came from.
struct expected_object {
    int line = 0;
    std::string name;
    std::string cls;
    std::string placed;
    std::vector<std::pair<std::string, std::string>> props;
};

// Reads a table; a value in double quotes keeps its blanks and takes \n, \" and \\ escapes.
// Blank lines and lines starting with '#' are skipped. An unreadable file gives error text.
std::vector<expected_object> read_form_table(const std::string &path, std::string *error);

// The differences between a form's dump and its table, row by row in order: the same
// objects, classes and places, and every listed property with its value ("*" in a
// comma-separated value matches any one part). Empty when the form equals the table.
std::vector<std::string> compare_form(const std::vector<dumped_object> &dump,
                                      const std::vector<expected_object> &table);

} // namespace qf_test

#endif
