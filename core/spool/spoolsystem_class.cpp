// spoolsystem_class: the operations every print-queue back end shares (open, remembered queue
// names, stale queue deletion, one configuration's update, device refresh) and the base answers.
#include "spool/spoolsystem_class.h"

#include <cstdlib>
#include <cstring>

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/support.h"
#include "system/os_class.h"

// Shared by the whole process; while it is null, create falls back to create_default.
static spoolsystem_class::factory installed_factory = nullptr;

spoolsystem_class::spoolsystem_class()
{
    remembered_count = 0;
}

spoolsystem_class::~spoolsystem_class() {}

spoolsystem_class *spoolsystem_class::create(int use_cups_flag)
{
    if (installed_factory)
        return installed_factory(use_cups_flag);
    return create_default(use_cups_flag);
}

void spoolsystem_class::set_factory(factory f)
{
    installed_factory = f;
}

// ---- base answers ----

int spoolsystem_class::internal_open() { return 0; }
// The base answers return 0, which equals QF_OK, so an operation a back end does not supply counts
// as done and callers such as open carry on.
int spoolsystem_class::read_queues() { return 0; }
int spoolsystem_class::reserved() { return 0; }
int spoolsystem_class::enum_printers() { return 0; }
int spoolsystem_class::reread_queues() { return 0; }
int spoolsystem_class::write_configs() { return 0; }
int spoolsystem_class::write_config(int) { return 0; }
void spoolsystem_class::close() {}
int spoolsystem_class::delete_printer(const char *) { return 0; }
int spoolsystem_class::get_printer_status() { return 0; }
int spoolsystem_class::set_printer_status() { return 0; }
int spoolsystem_class::get_job_status(int) { return 0; }

// ---- shared operations ----

int spoolsystem_class::open(prefs_class *store, int read_queues_flag, int mark_own)
{
    // The store and the CUPS flag are set before anything else because queue_name_of and the
    // marking loop depend on them.
    prefs = store;
    use_cups = g_os->use_cups();
    remember_buffer = static_cast<char(*)[QF_SPOOL_NAME_SIZE]>(g_support->memalloc(
        QF_SPOOL_NAMES * QF_SPOOL_NAME_SIZE, "spoolsystem::open: remember_buffer"));
    found = static_cast<unsigned char *>(malloc(QF_SPOOL_NAMES));
    // Either allocation may have failed alone; release_buffers copes with one or both pointers
    // being null.
    if (!remember_buffer || !found) {
        release_buffers();
        g_os->printerror("spoolsystem::open: out of memory");
        return QF_NO_MEMORY;
    }
    remembered_count = 0;
    memset(found, 0, QF_SPOOL_NAMES);

    if (mark_own) {
        // Marks the configurations that are not foreign before internal_open and read_queues run.
        // Indexes from QF_SPOOL_NAMES up are ignored by set_found.
        for (int i = prefs->get_num_configs() - 1; i >= 0; i--) {
            if (prefs->select_config(i) == 0 && prefs->get_item_value(QFI_FOREIGN) == 0)
                set_found(i);
        }
    }

    int result = internal_open();
    if (result != QF_OK || !read_queues_flag)
        return result;
    return read_queues();
}

// Both the remembered and the current names come from here, so delete_stale_queues compares like
// with like.
const char *spoolsystem_class::queue_name_of(int n) const
{
    return prefs->get_config_strval(n, use_cups ? QFI_SHORT : QFI_SPOOLNAME);
}

// Has to run before the configurations are changed, as it records the names to compare with later.
// Queues beyond QF_SPOOL_NAMES are not remembered and so are not deleted as stale.
int spoolsystem_class::remember_names()
{
    int n = prefs->get_num_configs();
    if (n > QF_SPOOL_NAMES)
        n = QF_SPOOL_NAMES;
    for (int i = 0; i < n; i++)
        support::safe_strncpy(remember_buffer[i], queue_name_of(i), QF_SPOOL_NAME_SIZE);
    remembered_count = n;
    return 0;
}

int spoolsystem_class::delete_stale_queues()
{
    int own = prefs->get_num_configs();
    for (int r = 0; r < remembered_count; r++) {
        const char *name = remember_buffer[r];
        if (!name[0])
            continue;
        int still_used = 0;
        // Stops at the first match. With "a", "b" and "c" remembered and "a" and "c" still
        // configured, only "b" is deleted; a renamed queue loses its old name the same way.
        for (int i = 0; i < own && !still_used; i++)
            still_used = strcmp(name, queue_name_of(i)) == 0;
        if (!still_used)
            delete_printer(name);
    }
    return 0;
}

// Stale queues go first, so the reread happens after their removal.
int spoolsystem_class::delete_stale_and_reread()
{
    int result = delete_stale_queues();
    if (result != QF_OK)
        return result;
    return reread_queues();
}

int spoolsystem_class::update_config(int n)
{
    int result = prefs->select_config(n);
    if (result != QF_OK)
        return result;
    // The ink files are made only on request and before write_config, so a refused name or a
    // failure here leaves the queue unwritten.
    if (prefs->get_item_value(QFI_RESETINKCOUNTER)) {
        const char *queue = prefs->get_item_strval(QFI_SHORT);
        if (!queue || g_os->check_name_component(queue, "spoolsystem::update_config") != 0)
            return QF_NOT_OPENED;
        result = g_os->create_ink_info_files(queue);
        if (result != QF_OK)
            return result;
    }
    return write_config(n);
}

int spoolsystem_class::refresh_devices()
{
    // Emptied first, so the list afterwards holds just what enum_printers adds.
    prefs->set_num_devices(0);
    return enum_printers();
}

// Each buffer goes back to the allocator it came from: memalloc with memfree, malloc with free.
// Clearing the pointers makes a second call harmless.
void spoolsystem_class::release_buffers()
{
    if (remember_buffer)
        g_support->memfree(remember_buffer);
    free(found);
    remember_buffer = nullptr;
    found = nullptr;
}

// close comes first, while the names and marks are still there for the back end to use.
void spoolsystem_class::shutdown()
{
    close();
    release_buffers();
}

// Indexes out of range answer 0. Valid only between a successful open and shutdown, as the marks
// live in the buffer open allocates.
int spoolsystem_class::is_found(int n) const
{
    return n >= 0 && n < QF_SPOOL_NAMES && found[n] != 0;
}

void spoolsystem_class::set_found(int n)
{
    if (n >= 0 && n < QF_SPOOL_NAMES)
        found[n] = 1;
}

// Answers an empty string, not null, when out of range: with three names remembered, 0 to 2 are
// valid. The pointer leads into the shared buffer and ends with release_buffers.
const char *spoolsystem_class::get_remembered_name(int n) const
{
    if (n < 0 || n >= remembered_count)
        return "";
    return remember_buffer[n];
}
