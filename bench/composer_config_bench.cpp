// The driver settings dialog for a 14-ink screen-printing printer, offscreen: config_build_ms,
// constructing the dialog with its category tree (it is rebuilt at every printer change), and
// config_refresh_ms, one refreshTiles (every control re-read from the store).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dialogs/config.h"
#include "dialogs/config_store.h"

namespace {

// The items of a 14-ink screen-printing printer with 21 settings, as lists and values.
class printer_items : public config_store {
public:
    // With a list of ids, value is a position in that list; with an empty list it is the setting
    // itself.
    struct item {
        int value = 0;
        std::vector<int> ids;
    };
    // Indexing with [] creates a missing item, so the value and count getters test with count()
    // first.
    std::map<int, item> items;
    std::vector<std::string> texts;

    printer_items()
    {
        items[config_item_gui_features].value = gui_feature_screen_printing | gui_feature_dtf;
        // Appends n consecutive ids: list(39, 3, 1) gives item 39 the ids 1, 2 and 3.
        auto list = [&](int id, int n, int first = 0) {
            for (int k = 0; k < n; k++)
                items[id].ids.push_back(first + k);
        };
        list(39, 3, 1);
        list(41, 40, 10);
        list(42, 12, 100);
        list(38, 6);
        list(99, 8);
        list(95, 6);
        list(96, 6);
        list(73, 2);
        list(221, 2);
        list(234, 4);
        list(266, 3);
        list(257, 3, 1);
        list(184, 21);
        for (int j = 0; j <= 20; j++)
            list(185 + j, 6);
        // The 14 ids run from 4 to 13 and then repeat 4 to 7, so the list holds duplicates.
        for (int k = 0; k < 14; k++)
            items[240].ids.push_back(k % 10 + 4);
        // Copies the list, so it has to come after item 240 is filled.
        items[268].ids = items[240].ids;
        items[212].ids = {8270, 13000, 17000, 24000, 36000, 44000};
        items[72].value = 13000;
        items[174].value = 6;
        items[220].value = 1;
        items[102].value = 6500;
        items[223].value = 200;
        for (int k = 0; k < 64; k++)
            texts.push_back("Choice text number " + std::to_string(k));
    }
    int get_item_value(int id) override { return items.count(id) ? items[id].value : 0; }
    int set_item_value(int id, int value) override
    {
        items[id].value = value;
        return 0;
    }
    // A position outside the list falls back to the first id.
    int get_item_id(int id) override
    {
        item &it = items[id];
        return it.ids.empty() ? it.value
                              : it.ids[it.value >= 0 && it.value < int(it.ids.size()) ? it.value : 0];
    }
    // Turns an id into its position: on item 212, 17000 is stored as 2, which get_item_id turns
    // back into 17000. An id not in the list selects position 0.
    int set_item_id(int id, int d) override
    {
        item &it = items[id];
        if (it.ids.empty())
            return set_item_value(id, d);
        // The first match wins, so id 4 on item 240 gives position 0 and not 10.
        for (size_t n = 0; n < it.ids.size(); n++)
            if (it.ids[n] == d)
                return set_item_value(id, int(n));
        return set_item_value(id, 0);
    }
    int get_item_count(int id) override { return items.count(id) ? int(items[id].ids.size()) : 0; }
    int get_itemval_id(int id, int n) override
    {
        item &it = items[id];
        return n >= 0 && n < int(it.ids.size()) ? it.ids[n] : -1;
    }
    const char *get_itemval_text(int id, int n) override
    {
        // Wraps around the 64 texts, a negative n counting as 0: item 39 with n = 2 takes text 41.
        // The pointer stays valid because texts is not changed after construction.
        return texts[static_cast<size_t>((id + (n < 0 ? 0 : n)) % 64)].c_str();
    }
    const char *get_itemval_key(int, int) override { return "key"; }
    const char *get_item_text(int id) override { return get_itemval_text(id, get_item_value(id)); }
    int get_item_min(int id) override { return id == 72 ? 3000 : 0; }
    int get_item_max(int id) override { return id == 72 ? 44000 : 200000; }
};

QApplication &app()
{
    // QApplication keeps references to argc and argv, so both are static to live as long as it
    // does.
    static int argc = 1;
    static char name[] = "qf-bench-composer_config";
    static char *argv[] = {name, nullptr};
    // Must precede the construction below, where Qt chooses its platform plugin.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication a(argc, argv);
    return a;
}

double ms_since(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void config_build_and_refresh(benchmark::State &state)
{
    // Qt needs the application object before the first widget is made.
    app();
    printer_items store;
    double build = 0, refresh = 0;
    int n = 0;
    for (auto _ : state) {
        // A new container for each round keeps one dialog's layout from affecting the next. It is
        // made before the clock starts and, being declared before the dialog, destroyed after it.
        QWidget container;
        new QVBoxLayout(&container);
        auto t = std::chrono::steady_clock::now();
        config dialog(&store, nullptr, &container, true);
        build += ms_since(t);
        // The clock restarts so that the refresh time excludes construction; destroying the dialog
        // falls in neither figure.
        t = std::chrono::steady_clock::now();
        dialog.refreshTiles();
        refresh += ms_since(t);
        n++;
    }
    state.counters["config_build_ms"] = n ? build / n : 0;
    state.counters["config_refresh_ms"] = n ? refresh / n : 0;
}

} // namespace

BENCHMARK(config_build_and_refresh)->Unit(benchmark::kMillisecond)->Iterations(10);
