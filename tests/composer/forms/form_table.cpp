// The tables a form is compared with, read from the files under tests/composer/forms/tables.
#include "composer/forms/form_table.h"

#include <fstream>
#include <sstream>

namespace qf_test {
namespace {

// Turns a text table into expected_object rows and compares them by position with the dump of a
// built form. Reading a line goes through trim, which strips only spaces and tabs, then split and
// unquote; comparing values goes through matches. Rows and dumped objects are paired by index, so
// a table must list its objects in the order of the dump.
std::string trim(const std::string &text)
{
    const size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    const size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Text that does not both start and end with a quote comes back unchanged. Apart from \n, an
// escaped character stands for itself, so an unknown escape just loses its backslash.
std::string unquote(const std::string &value)
{
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return value;
    std::string out;
    for (size_t i = 1; i + 1 < value.size(); ++i) {
        // A backslash right before the closing quote stays as it is: in "a\" the size is 4 and i
        // is 2, so i + 2 < 4 fails.
        if (value[i] == '\\' && i + 2 < value.size()) {
            const char next = value[++i];
            out += next == 'n' ? '\n' : next;
        } else {
            out += value[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline yields no empty part after a final separator: "a," gives only "a", and this adds the
    // second part. Empty text gives no parts at all.
    if (!text.empty() && text.back() == sep)
        parts.emplace_back();
    return parts;
}

bool matches(const std::string &expected, const std::string &actual)
{
    if (expected == actual)
        return true;
    if (expected.find('*') == std::string::npos)
        return false;
    // The expected value 10,*,30 matches 10,20,30 but not 10,20, whose part count differs. A star
    // is special only as a whole part; in "a*" it is an ordinary character.
    const std::vector<std::string> e = split(expected, ',');
    const std::vector<std::string> a = split(actual, ',');
    if (e.size() != a.size())
        return false;
    for (size_t i = 0; i < e.size(); ++i)
        if (e[i] != "*" && e[i] != a[i])
            return false;
    return true;
}

} // namespace

// error must point to a string; it is written on failure and left untouched on success. A failure
// returns the rows read so far, so the result alone does not tell whether reading succeeded.
std::vector<expected_object> read_form_table(const std::string &path, std::string *error)
{
    std::vector<expected_object> rows;
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return rows;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string t = trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        // The line is cut before quotes are looked at, so a '|' inside a quoted value ends the
        // column too.
        const std::vector<std::string> columns = split(t, '|');
        if (columns.size() < 3) {
            *error = path + ":" + std::to_string(number) + ": fewer than three columns";
            return rows;
        }
        expected_object row;
        row.line = number;
        row.name = trim(columns[0]);
        row.cls = trim(columns[1]);
        row.placed = trim(columns[2]);
        for (size_t i = 3; i < columns.size(); ++i) {
            const std::string c = trim(columns[i]);
            // The first '=' divides key from value: a=b=c gives the key a and the value b=c.
            const size_t eq = c.find('=');
            if (eq == std::string::npos) {
                *error = path + ":" + std::to_string(number) + ": no key=value in '" + c + "'";
                return rows;
            }
            row.props.emplace_back(trim(c.substr(0, eq)), unquote(trim(c.substr(eq + 1))));
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> compare_form(const std::vector<dumped_object> &dump,
                                      const std::vector<expected_object> &table)
{
    std::vector<std::string> faults;
    const size_t n = std::min(dump.size(), table.size());
    for (size_t i = 0; i < n; ++i) {
        const dumped_object &d = dump[i];
        const expected_object &e = table[i];
        const std::string where = "line " + std::to_string(e.line) + " (" + e.name + "): ";
        if (d.name != e.name || d.cls != e.cls || d.placed != e.placed) {
            faults.push_back(where + "expected " + e.name + " | " + e.cls + " | " + e.placed +
                             ", built " + d.name + " | " + d.cls + " | " + d.placed);
            if (d.name != e.name)
                return faults; // the order is lost; later rows would all differ
            // A wrong class or place counts as one fault and the row's properties are skipped, but
            // the names still line up, so comparing goes on.
            continue;
        }
        for (const auto &p : e.props) {
            const auto found = d.props.find(p.first);
            // A property the dump lacks compares as the text (none), which a table can also list
            // to demand its absence.
            const std::string actual = found == d.props.end() ? "(none)" : found->second;
            if (!matches(p.second, actual))
                faults.push_back(where + p.first + " expected \"" + p.second + "\", built \"" +
                                 actual + "\"");
        }
    }
    // n is the shorter length, so at most one of these two loops runs.
    for (size_t i = n; i < table.size(); ++i)
        faults.push_back("line " + std::to_string(table[i].line) + ": " + table[i].name +
                         " is not built");
    for (size_t i = n; i < dump.size(); ++i)
        faults.push_back("built but not in the table: " + dump[i].name + " | " + dump[i].cls);
    return faults;
}

} // namespace qf_test
