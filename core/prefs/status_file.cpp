// The printer status file "status.cfg": per queue of the driver its installation state, a
// progress value and a message, for tools that watch the setup.
#include <cstdio>
#include <new>

#include "prefs/prefs_class.h"
#include "settings/ini_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

namespace {

const char status_header[] = "Quillforge_Status_File";

// State words of the entry types 1 to 5; other types are failures.
const char *const state_words[] = {nullptr, "Ready", "Modified", "WaitingJobs", "Installing",
                                   "Updating"};

void status_path(char *path)
{
    g_os->get_config_dir(path);
    os_class::append_path(path, "status.cfg");
}

// Deletes the named item of the current section when it exists.
void delete_named_item(ini_class *ini, const char *name)
{
    if (ini->select_item(name) == 0)
        ini->delete_item();
}

// 1 when the file has a section of that name, compared ignoring case.
bool has_section(ini_class *ini, const char *name)
{
    for (const char *s = ini->first_section(); s; s = ini->next_section())
        if (support::stricmp(s, name) == 0)
            return true;
    return false;
}

} // namespace

int prefs_class::write_status(const char *section, int type, int number, const char *text)
{
    char path[260];
    status_path(path);
    ini_class *ini = new (std::nothrow) ini_class();
    if (!ini)
        return QF_NO_MEMORY;
    ini->set_name("prefs_class::write_status");
    int result = ini->open(path);
    if (result == QF_OK) {
        if (ini->select_section(section) != 0) {
            result = ini->add_section(section);
        } else {
            if (type == status_message) {
                delete_named_item(ini, "Message");
            } else if (type == status_progress) {
                delete_named_item(ini, "Progress");
            } else {
                delete_named_item(ini, "Status");
                delete_named_item(ini, "Result");
            }
            ini->first_item();
        }
    }
    if (result == QF_OK) {
        if (type == status_progress) {
            result = ini->add_item("Progress");
            if (result == QF_OK)
                result = ini->add_number(number);
        } else if (type == status_message) {
            result = ini->add_item("Message");
            if (result == QF_OK)
                result = ini->add_string(text ? text : "");
        } else {
            const bool known = type >= 1 && type <= 5;
            result = ini->add_item("Status");
            if (result == QF_OK)
                result = ini->add_string(known ? state_words[type] : "Failure");
            if (result == QF_OK)
                result = ini->add_item("Result");
            if (result == QF_OK)
                result = ini->add_string(text ? text : "");
        }
    }
    if (result == QF_OK)
        result = ini->write(path);
    ini->close();
    delete ini;
    return result;
}

int prefs_class::sync_status_file()
{
    char path[260];
    status_path(path);
    ini_class *ini = new (std::nothrow) ini_class();
    if (!ini)
        return QF_NO_MEMORY;
    ini->set_name("prefs_class::sync_status_file");
    int result = QF_OK;
    if (ini->open(path) != QF_OK || ini->select_section(status_header) != 0) {
        ini->close();
        result = ini->new_file();
        if (result == QF_OK)
            result = ini->add_section(status_header);
    }
    const int configs_count = get_num_configs();
    for (int n = 0; result == QF_OK && n < configs_count; n++) {
        const char *name = get_config_strval(n, QFI_SHORT);
        if (name && *name && !has_section(ini, name)) {
            // New sections go at the end of the file, where the walk left the cursor.
            result = ini->add_section(name);
        }
    }
    // Every section after the header that names none of the driver's queues goes.
    const char *section = ini->first_section();
    if (section && support::stricmp(section, status_header) == 0)
        section = ini->next_section();
    while (result == QF_OK && section) {
        bool known = false;
        for (int n = 0; n < configs_count && !known; n++)
            known = support::stricmp(section, get_config_strval(n, QFI_SHORT)) == 0;
        if (known) {
            section = ini->next_section();
            continue;
        }
        result = ini->delete_section();
        // The predecessor is current after a delete; go on from its successor.
        section = result == QF_OK ? ini->next_section() : nullptr;
    }
    if (result == QF_OK)
        result = ini->write(path);
    ini->close();
    delete ini;
    return result;
}
