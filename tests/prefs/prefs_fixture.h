// Test fixture of the preferences store: a private environment with a copy of the bundled
// driver data, a locale file, the sample configuration file and a recording spool back end.
#ifndef QF_TESTS_PREFS_PREFS_FIXTURE_H
#define QF_TESTS_PREFS_PREFS_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/store_fixture.h"
#include "common/test_env.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"

namespace qf_test {

// A spool back end that records every call and answers with chosen results.
class recording_spool : public spoolsystem_class {
public:
    // Calls in order, e.g. "internal_open", "write_config 2", "delete_printer q1".
    static inline std::vector<std::string> calls;
    // Return values a test picks before it calls the store. They are static because the object is
    // built by the factory, where the test has no pointer to set fields on. Both write_config and
    // write_configs answer with write_result.
    static inline int open_result = 0;
    static inline int read_result = 0;
    static inline int write_result = 0;
    // Devices that enum_printers reports: uri, make and model.
    static inline std::vector<std::pair<std::string, std::string>> devices;

    // The recorded calls and chosen results are static and outlive a test, so SetUp calls this
    // before it creates the store. Otherwise the calls of one test would show up in the list of
    // the next.
    static void reset()
    {
        calls.clear();
        open_result = read_result = write_result = 0;
        devices.clear();
    }
    static spoolsystem_class *make(int) { return new recording_spool(); }

    int internal_open() override { return note("internal_open", open_result); }
    int read_queues() override { return note("read_queues", read_result); }
    int reread_queues() override { return note("reread_queues", 0); }
    int write_configs() override { return note("write_configs", write_result); }
    int write_config(int n) override { return note("write_config " + std::to_string(n), write_result); }
    // The queue name must not be null, since it is appended to a std::string.
    int delete_printer(const char *queue) override
    {
        return note(std::string("delete_printer ") + queue, 0);
    }
    int get_printer_status() override { return note("get_printer_status", 0); }
    // Plays the device search: it copies the chosen devices into the device array of the store,
    // sets the device count and records the call last.
    int enum_printers() override
    {
        prefs_device *rows = prefs->device_array();
        int n = 0;
        for (auto &d : devices) {
            // Without an array the count stays 0, and with more than QF_MAX_DEVICES entries the
            // surplus is dropped.
            if (!rows || n >= QF_MAX_DEVICES)
                break;
            // Clears what an earlier search left in the row, including fields that are not filled
            // below. snprintf then cuts long texts to the field size and keeps them terminated.
            memset(&rows[n], 0, sizeof(rows[n]));
            snprintf(rows[n].uri, sizeof(rows[n].uri), "%s", d.first.c_str());
            snprintf(rows[n].display_name, sizeof(rows[n].display_name), "%s", d.second.c_str());
            // The second string of the pair serves as both display name and model scheme.
            snprintf(rows[n].model_scheme, sizeof(rows[n].model_scheme), "%s", d.second.c_str());
            snprintf(rows[n].info, sizeof(rows[n].info), "info %d", n);
            n++;
        }
        // The count is the number of rows written, which can be smaller than devices.size().
        prefs->set_num_devices(n);
        return note("enum_printers", 0);
    }

private:
    static int note(const std::string &what, int result)
    {
        calls.push_back(what);
        return result;
    }
};

// The locale file of the tests; sections can be left out.
inline std::string locale_text(const std::vector<std::string> &skip = {})
{
    // Each entry becomes one section of the file, with its items already in key="text" form and
    // ending in a newline.
    struct section {
        const char *name;
        const char *items;
    } sections[] = {
        {"porttype", "type_local=\"Lokaler Drucker\"\n"},
        {"colormode", "RGB=\"Echtfarbe\"\n"},
        {"intent", "perception_0=\"Wahrnehmung\"\n"},
        {"cartridge", "Photo Black=\"Foto-Schwarz\"\n"},
        {"colorspace", "sRGB (Default)=\"sRGB (Standard)\"\n"},
        {"size", "A4=\"A4 Blatt\"\nborderless=\"randlos\"\n"},
        {"feed", "Sheet Feeder=\"Einzelblatt\"\n"},
        {"tray", "Front output tray=\"Vorne\"\n"},
        {"duplex", "Auto=\"Automatisch\"\n"},
        {"control", "Nozzle check=\"Duesentest\"\n"},
        {"printersetting", "Ink drying time=\"Trockenzeit\"\n"},
        {"setting", "Longer=\"Laenger\"\n"},
        {"paper", "Plain Paper=\"Normalpapier\"\n"},
        {"mode", "Draft=\"Entwurf\"\n"},
        {"paperclass", "paperclass_glossy=\"Glanzpapier\"\n"},
        {"ppdoption", "InkType=\"Tintensatz\"\n"},
    };
    std::string text;
    for (auto &s : sections) {
        bool skipped = false;
        for (auto &k : skip)
            skipped = skipped || k == s.name;
        // A name in skip that matches no section has no effect, and an empty skip list gives the
        // whole file.
        if (!skipped)
            text += std::string("[") + s.name + "]\n" + s.items;
    }
    return text;
}

// Prepares the files first, then the spool factory, then the store. The store is created but not
// opened, so a test can still change the files before it calls open_store.
class prefs_test : public store_test {
protected:
    void SetUp() override
    {
        env_ = new env();
        namespace fs = std::filesystem;
        // An empty string means that the copy succeeded; otherwise the text appears in the failure
        // message.
        ASSERT_EQ("", copy_bundled_share(env_));
        std::error_code ec;
        fs::create_directories(env_->path("share/locale"));
        write_locale(locale_text());
        fs::copy_file(std::string(QF_TEST_DATA_DIR) + "/config/quillforge.cfg",
                      env_->path("config/quillforge.cfg"), fs::copy_options::overwrite_existing,
                      ec);
        ASSERT_FALSE(ec) << ec.message();
        // The recording factory is in place before the store exists, so the store has no chance to
        // make a real back end.
        recording_spool::reset();
        spoolsystem_class::set_factory(recording_spool::make);
        store = prefs_class::create();
        ASSERT_NE(store, nullptr);
    }

    std::string share(const std::string &rel) const { return env_->path("share/" + rel); }
    // The file name follows the language that g_os reports. A failed assertion leaves only this
    // helper, not the calling test, and the same holds for the other write helpers.
    void write_locale(const std::string &text)
    {
        ASSERT_TRUE(write_file(share(std::string("locale/quillforge_") + g_os->get_language() +
                                     ".loc"),
                               text));
    }
    // Appends sections to the main printer list.
    void add_printers(const std::string &sections)
    {
        std::string list = read_file(share("printers/printers.lst"));
        ASSERT_TRUE(write_file(share("printers/printers.lst"), list + "\n" + sections));
    }
    // The name is given without its extension; the levels test uses the section name from the
    // printer list.
    void write_description(const std::string &name, const std::string &text)
    {
        ASSERT_TRUE(write_file(share("printers/" + name + ".qfp"), text));
    }
    void write_config_file(const std::string &text)
    {
        ASSERT_TRUE(write_file(env_->path("config/quillforge.cfg"), text));
    }
    int open_store(int read_queues = 1, int mark_own = 0, int read_config = 1)
    {
        return store->open(read_queues, mark_own, read_config);
    }
    // Searches the whole log collected so far, so a test clears the log first when an older
    // message could match.
    bool logged(const std::string &text) { return env_->log().find(text) != std::string::npos; }
};

// A description without colour (one black cartridge) for the generated tests.
inline std::string mono_description()
{
    // The levels test searches for the mode's "Quality=0" line directly followed by "Name=Normal",
    // so these two must stay adjacent. Sizes are in thousandths of an inch: A4 is 8268 by 11693.
    return "[quillforge_printer_description]\nModel=Mono\n"
           "[Driver]\nModule=HP\nId=MONO\nNumber=90\n"
           "[Default]\nCartridge=0\nPaper=0\nQuality=0\nPagesize=1\nFeed=0\nTray=0\n"
           "Duplex=0\nColormode=0\nDithering=0\n"
           "[Cartridge0]\nName=Black\nMatchtable=MONO\nColor=0\n"
           "[Paper0]\nName=Plain\nMatch=plain\n"
           "[Mode0_X_0]\nQuality=0\nName=Normal\nDescription=Normal\n"
           "ApplicationDPI=300,300\nPrinterDPI=600,600\nCurves=c300\n"
           "[Size0]\nName=Range\nSize=8500,14000\nMargins=100,100,100,100\n"
           "[Size1]\nName=A4\nSize=8268,11693\nMargins=100,100,100,100\n"
           "[Feed0]\nName=Tray\n[Tray0]\nName=Out\n";
}

} // namespace qf_test

#endif
