// cups_class: installing and updating the CUPS queues of the configurations: the queue's PPD
// file from the writer, its device URI, its state, the default queue, and in user mode the
// saved destination options.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "spool/cups_class.h"
#include "ppd/ppdfile_class.h"
#include "prefs/pref_items.h"
#include "prefs/prefs_class.h"
#include "support/result_codes.h"
#include "support/support.h"
#include "system/os_class.h"

int cups_class::write_configs()
{
    load_dests();
    dests_held = 1;
    int result = QF_OK;
    int own = prefs->get_num_configs();
    for (int n = 0; n < own && result == QF_OK; n++)
        result = update_config(n);
    dests_held = 0;
    if (result == QF_OK) {
        set_default_dest();
        if (cupsSetDests2(connection ? connection : CUPS_HTTP_DEFAULT, num_dests, dests) != 0) {
            g_os->printerror("cups::write_configs: saved destinations not written");
            result = QF_WRITE_FAILED;
        }
    }
    free_dests();
    return result;
}

int cups_class::write_config(int n)
{
    if (dests_held)
        return config(n);
    // Saved alone, the configuration changes its queue's saved destination and leaves the
    // queue's other options, and the other destinations, as they were.
    load_dests();
    int result = config(n);
    if (result == QF_OK &&
        cupsSetDests2(connection ? connection : CUPS_HTTP_DEFAULT, num_dests, dests) != 0) {
        g_os->printerror("cups::write_config: saved destinations not written");
        result = QF_WRITE_FAILED;
    }
    free_dests();
    return result;
}

int cups_class::config(int index)
{
    int default_config = prefs->get_default_config();
    if (prefs->select_config(index) != QF_OK) {
        g_os->printerror("cps::config: select config failed");
        return QF_NOT_FOUND;
    }
    int admin = prefs->can_write_config();
    if (prefs->get_item_value(QFI_CHANGED)) {
        int result = admin ? add_printer() : config_options();
        if (result != QF_OK) {
            g_os->printerror("cps::config: add printer failed");
            return result;
        }
    }
    if (index == default_config && admin)
        return set_default_printer();
    return QF_OK;
}

int cups_class::add_printer()
{
    // The PPD goes to a file created exclusively in the temporary directory (mode 0600) and is
    // written through that descriptor; the file is removed again whatever happens.
    if (!connection || !ppd_writer) {
        g_os->printerror("cps::add_printer: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    char path[QF_PATH_MAX];
    int fd = -1;
    if (g_os->create_temp_file(path, ".ppd", &fd) != QF_OK || fd < 0) {
        g_os->printerror("cps::add_printer: write_ppd_file failed");
        return QF_NOT_FOUND;
    }
    int result = ppd_writer->write_config_ppd_fd(prefs, fd, 0);
    ::close(fd);
    if (result != QF_OK) {
        g_os->printerror("cps::add_printer: write_ppd_file failed");
        unlink(path);
        return QF_NOT_FOUND;
    }
    char uri[QF_CUPS_DEVICE_URI];
    uri[0] = '\0';
    build_device_uri(uri);
    const char *queue = prefs->get_item_strval(QFI_SHORT);
    const char *info = prefs->get_item_strval(QFI_NAME);
    result = add_or_modify_printer(queue, info ? info : "", uri, path);
    unlink(path);
    if (result != QF_OK) {
        g_os->printerror("lpadmin returned %d", result);
        return result;
    }
    // A new queue has no saved destination yet: save and reload so that it exists.
    if (!cupsGetDest(queue, nullptr, num_dests, dests)) {
        cupsSetDests2(connection, num_dests, dests);
        load_dests();
    }
    apply_options(queue, get_cups_options());
    return QF_OK;
}

int cups_class::config_options()
{
    if (!ppd_writer)
        return QF_NO_SERVER;
    char text[QF_CUPS_OPTION_TEXT];
    support::safe_strncpy(text, ppd_writer->get_ppd_options(prefs), sizeof(text));
    // The image placement options follow only when they fit whole.
    const char *more = get_cups_options();
    if (std::strlen(text) + std::strlen(more) < sizeof(text))
        support::safe_strncat(text, more, sizeof(text));
    else
        g_os->printlog("cps::config_options: image options left out, text full");
    const char *queue = prefs->get_item_strval(QFI_SHORT);
    if (apply_options(queue ? queue : "", text) != QF_OK)
        g_os->printlog("cps::config_options: queue has no saved destination");
    return QF_OK;
}

int cups_class::add_or_modify_printer(const char *queue, const char *info, const char *uri,
                                      const char *ppd_path)
{
    static const char *const who = "cups::add_or_modify_printer";
    if (!connection) {
        g_os->printerror("cups::add_or_modify_printer: can't connect to CUPS server");
        return QF_NO_SERVER;
    }
    char printer[QF_CUPS_PRINTER_URI];
    printer_uri(queue, printer);

    ipp_t *request = new_request(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, info);
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, "");
    int result = admin_request(request, who, "CUPS_ADD_PRINTER");
    if (result != QF_OK)
        return result;

    request = new_request(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
    ipp_t *answer = cupsDoFileRequest(connection, request, "/admin/", ppd_path);
    result = answer_result(answer, who, "CUPS_ADD_PRINTER (PPD)");
    ippDelete(answer);
    if (result != QF_OK)
        return result;

    const char *old_uri = prefs->get_item_strval(QFI_QUEUEURI);
    if (!old_uri || std::strcmp(old_uri, uri) != 0) {
        request = new_request(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printer);
        ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, uri);
        result = admin_request(request, who, "CUPS_ADD_PRINTER set 'device-uri'");
        // A URI the server refuses leaves the queue on its old device, which the state step
        // below reports as a mismatch.
        if (result == QF_NO_SERVER || result == QF_NOT_AUTHORISED)
            return result;
    }
    int accepting = 1, started = 1, job_info = 0;
    return get_or_set_printer_status(queue, uri, 1, 0, &accepting, &started, &job_info);
}
