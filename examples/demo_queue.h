// A print system of one queue for the composer demo and benchmark: the image-file printer's
// queue "Image_TIFF", so that a job for it opens without a print server.
#ifndef QF_EXAMPLES_DEMO_QUEUE_H
#define QF_EXAMPLES_DEMO_QUEUE_H

#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "spool/spoolsystem_class.h"
#include "support/result_codes.h"

#include <cstring>

class demo_queue_spool : public spoolsystem_class {
public:
    static constexpr const char *queue = "Image_TIFF";
    // The factory for spoolsystem_class::set_factory.
    static spoolsystem_class *make(int) { return new demo_queue_spool(); }
    // Selects the queue's configuration, made for the image-file printer when the store has none.
    int read_queues() override
    {
        for (int n = 0; n < prefs->get_num_configs(); n++) {
            const char *name = prefs->get_config_strval(n, QFI_SHORT);
            if (name && std::strcmp(name, queue) == 0)
                return prefs->select_config(n);
        }
        int driver = -1;
        for (int i = 0; i < prefs->get_num_drivers() && driver < 0; i++)
            if (std::strcmp(prefs->get_driver(i)->name, queue) == 0)
                driver = i;
        int index = -1;
        if (driver < 0 || prefs->new_config(-1, driver, &index, nullptr) != QF_OK)
            return QF_FAILED;
        prefs->set_item_strval(QFI_SHORT, queue);
        prefs->set_item_strval(QFI_NAME, "Image_TIFF (Quillforge demo)");
        prefs->save_config(0);
        return prefs->select_config(index >= 0 ? index : 0);
    }
};

#endif
