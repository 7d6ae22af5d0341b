// A table of preference items for the settings dialog's tests: values, choice lists with
// description ids, texts and keys, ranges; every write is kept in order.
#ifndef QF_TEST_COMPOSER_DIALOGS_FAKE_CONFIG_STORE_H
#define QF_TEST_COMPOSER_DIALOGS_FAKE_CONFIG_STORE_H

#include "dialogs/config_store.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qf_test {

// The id is what set_item_id looks for, and it need not equal the entry's position: the three
// entries of item 38 in typical_printer have the ids 0, 2 and 4.
struct fake_choice {
    int id;
    std::string text;
    std::string key;
};

// An item counts as a list while choices is not empty; get_item_id and set_item_id branch on that
// alone.
struct fake_item {
    int value = 0;              // the choice index of a list item, else the value
    std::vector<fake_choice> choices;
    int min = -1000000, max = 1000000;
};

// Only set_item_value adds to writes, and set_item_id goes through it. Tests can therefore fill
// the table with list() and value() and leave the log untouched.
class fake_config_store : public config_store {
public:
    // Access with [] adds a default item, so an id that get_item_value reports as -1 reads as 0
    // once another call, such as get_item_min, has touched it.
    std::map<int, fake_item> items;
    std::vector<std::pair<int, int>> writes; // (item, value) of set_item_value, in order

    fake_item &item(int id) { return items[id]; }
    // A list item with choices of these ids, texts "<text><id>" and the current choice.
    void list(int id, const std::vector<int> &ids, int current = 0, const std::string &text = "c")
    {
        fake_item &it = items[id];
        it.choices.clear();
        for (int d : ids)
            it.choices.push_back({d, text + std::to_string(d), "k" + std::to_string(d)});
        it.value = current;
    }
    // For a list item v is the index of a choice, not its id, and no range is checked.
    void value(int id, int v) { items[id].value = v; }

    int get_item_value(int id) override { return items.count(id) ? items[id].value : -1; }
    int set_item_value(int id, int value) override
    {
        writes.emplace_back(id, value);
        items[id].value = value;
        return 0;
    }
    // An index outside the choices gives -1; an item without choices gives its plain value.
    int get_item_id(int id) override
    {
        fake_item &it = items[id];
        if (it.choices.empty())
            return it.value;
        return it.value >= 0 && it.value < static_cast<int>(it.choices.size())
                   ? it.choices[it.value].id
                   : -1;
    }
    // The log receives the index, not the id: with the ids 10, 11, 12 of item 41, setting id 12
    // logs (41, 2). An id that is not in the list selects entry 0.
    int set_item_id(int id, int d) override
    {
        fake_item &it = items[id];
        if (it.choices.empty())
            return set_item_value(id, d);
        for (size_t n = 0; n < it.choices.size(); n++)
            if (it.choices[n].id == d)
                return set_item_value(id, static_cast<int>(n));
        return set_item_value(id, 0);
    }
    int get_item_count(int id) override
    {
        return items.count(id) ? static_cast<int>(items[id].choices.size()) : 0;
    }
    int get_itemval_id(int id, int n) override
    {
        fake_item &it = items[id];
        return n >= 0 && n < static_cast<int>(it.choices.size()) ? it.choices[n].id : -1;
    }
    // The pointer belongs to the string held in items, so it is good only until list() replaces
    // the choices.
    const char *get_itemval_text(int id, int n) override
    {
        fake_item &it = items[id];
        return n >= 0 && n < static_cast<int>(it.choices.size()) ? it.choices[n].text.c_str() : "";
    }
    const char *get_itemval_key(int id, int n) override
    {
        fake_item &it = items[id];
        return n >= 0 && n < static_cast<int>(it.choices.size()) ? it.choices[n].key.c_str() : "";
    }
    // The value serves as the index here, so an item without choices gives an empty text.
    const char *get_item_text(int id) override { return get_itemval_text(id, items[id].value); }
    int get_item_min(int id) override { return items[id].min; }
    int get_item_max(int id) override { return items[id].max; }
};

// A printer of the kind most tests need: colour modes (one CMYK), qualities, papers, a
// cartridge, the features given, screen-printing and DTF lists.
inline void typical_printer(fake_config_store &s, int features)
{
    s.value(config_item_gui_features, features);
    s.list(39, {1, 2}, 0);
    s.list(41, {10, 11, 12}, 0, "paper");
    s.list(42, {20, 21}, 0, "quality");
    s.list(99, {0, 1, 2}, 1);
    s.items[38].choices = {{0, "Black", ""}, {2, "RGB Color", ""}, {4, "CMYK Proof", ""}};
    s.value(38, 1);
    s.list(95, {0, 1}, 0);
    s.list(96, {0, 1}, 0);
    s.list(73, {0, 1}, 0);
    s.list(221, {0, 1}, 0);
    s.list(234, {0, 1, 2, 3}, 0);
    s.list(266, {0, 1}, 0);
    s.list(257, {1, 2, 3}, 0);
    s.list(240, {4, 7, 6, 5});
    s.list(268, {4, 7, 6, 5, 3});
    s.list(184, {0, 1, 2}, 0, "Option ");
    for (int j = 0; j < 3; j++)
        s.list(185 + j, {0, 1}, 0);
    s.value(174, 6);
    s.value(261, 0);
    s.value(220, 0);
    s.value(222, 0);
    s.value(46, 0);
    s.value(224, 0);
    s.value(102, 6500);
    s.value(223, 100);
    s.value(262, 100);
    s.value(263, 60);
    s.value(265, 255);
    for (int i = 226; i <= 229; i++) {
        s.value(i, 50000);
        s.item(i).min = 10000;
        s.item(i).max = 150000;
    }
    for (int i = 230; i <= 233; i++) {
        s.value(i, 45000);
        s.item(i).min = 0;
        s.item(i).max = 180000;
    }
    // Widths are in thousandths of an inch: 13000 is 13 inches, or 33.02 cm. The value matches the
    // second entry of item 212 below, and 44000 is the limit to which the roll width validator
    // clamps.
    s.value(72, 13000);
    s.item(72).min = 3000;
    s.item(72).max = 44000;
    s.list(212, {8270, 13000, 24000});
}

} // namespace qf_test

#endif
