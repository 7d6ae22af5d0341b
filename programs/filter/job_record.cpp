// The filter's job record: result texts by routing result, and the record file written
// through the settings-file writer, never through a link planted at its path.
#include "job_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "job/filter_class.h"
#include "settings/ini_class.h"
#include "support/support.h"
#include "system/os_class.h"
#include "system/user_var_dir.h"

namespace cupsfilter {

namespace {

struct result_row {
    int result;
    const char *result_text;
    const char *reason;
};

// Running out of pages counts as "Ok", in line with filter_exit_code. A result without a row here
// gets the general error texts set in set_result_texts.
const result_row result_rows[] = {
    {QF_OK, "Ok", ""},
    {QF_NO_MORE_PAGES, "Ok", ""},
    {QF_READ_FAILED, "Error", "Premature end of print data"},
    {QF_WRITE_FAILED, "Error", "Cannot send data (printer busy / network problem?)"},
    {QF_NO_MEMORY, "Error", "Out of memory"},
    {QF_ABORTED, "Aborted", "User interface abort"},
};

} // namespace

void set_result_texts(filter_class *job, int result)
{
    // These defaults stand unless a row matches, so both texts are set for any result.
    const char *text = "Error";
    const char *reason = "Unknown (check /var/log/quillforge/error.log for details)";
    for (const result_row &row : result_rows)
        if (row.result == result) {
            text = row.result_text;
            reason = row.reason;
        }
    support::safe_strncpy(job->result_text, text, sizeof(job->result_text));
    support::safe_strncpy(job->reason_text, reason, sizeof(job->reason_text));
}

int write_job_info_file(filter_class *job)
{
    // Both names become parts of the path below, so they are checked before a directory is made or
    // a file is touched.
    if (g_os->check_name_component(job->user, "write_job_info_file") != QF_OK ||
        g_os->check_name_component(job->queue, "write_job_info_file") != QF_OK)
        return QF_NOT_OPENED;
    // A user's first job makes the user's directory.
    make_user_var_dir(job->user, nullptr);
    char path[QF_PATH_MAX];
    g_os->get_var_dir(path);
    os_class::append_path(path, "quillforge");
    os_class::append_path(path, job->user);
    os_class::append_path(path, job->queue);
    support::safe_strncat(path, ".job", sizeof(path));
    struct stat st;
    // lstat looks at the entry itself, so a symbolic link is refused even when it leads to a plain
    // file. If lstat fails, as for a first record, the code goes on to write.
    if (lstat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        g_os->printerror("write_job_info_file: the record's path is not a plain file");
        g_os->printlog_text(path);
        return QF_NOT_OPENED;
    }
    char date[64];
    g_os->format_current_date(date);
    ini_class ini;
    // From here r carries the first failure: each later step runs only while it is QF_OK, so a
    // half-built record is never written.
    int r = ini.new_file();
    if (r == QF_OK)
        r = ini.add_section("Quillforge_Job_Info");
    const struct {
        const char *item;
        const char *text;
    } texts[] = {{"ID", job->jobid}, {"User", job->user}, {"Title", job->title}, {"Time", date}};
    for (const auto &t : texts)
        if (r == QF_OK && (r = ini.add_item(t.item)) == QF_OK)
            r = ini.add_string(t.text);
    // The record holds one less than the job's page counter: a counter of 4 is stored as 3.
    if (r == QF_OK && (r = ini.add_item("Pages")) == QF_OK)
        r = ini.add_number(job->pages - 1);
    // Both texts come from set_result_texts, which must have run for this job.
    if (r == QF_OK && (r = ini.add_item("Result")) == QF_OK)
        r = ini.add_string(job->result_text);
    if (r == QF_OK && (r = ini.add_item("Reason")) == QF_OK)
        r = ini.add_string(job->reason_text);
    if (r == QF_OK)
        r = ini.write(path);
    // Reached on success and failure alike, so the early return below needs no clean-up of its
    // own.
    ini.close();
    if (r != QF_OK) {
        g_os->printerror("write_job_info_file: could not write the job record");
        return r;
    }
    // Readable by the user's tools, writable only by the filter's user.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // The mode is set through the descriptor, so it applies to the very file opened here, and
    // O_NOFOLLOW makes the open fail on a link. The record is already written, so a failure here
    // does not change the result.
    if (fd >= 0) {
        if (fchmod(fd, 0644) != 0)
            g_os->printerror("write_job_info_file: could not set the record's mode");
        close(fd);
    }
    return QF_OK;
}

} // namespace cupsfilter
