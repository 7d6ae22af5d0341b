// The job record file the filter leaves for the user's tools: id, user, title, time, pages,
// result and reason of the last job of a queue, in <var>/quillforge/<user>/<queue>.job.
#ifndef QF_FILTER_JOB_RECORD_H
#define QF_FILTER_JOB_RECORD_H

class filter_class;

namespace cupsfilter {

// Sets job->result_text and job->reason_text from a routing result.
void set_result_texts(filter_class *job, int result);
// Writes the record of the job (section "Quillforge_Job_Info"), replacing the file safely, mode
// 0644. A user or queue name that is no usable path component, or a link at the record's
// path, writes nothing (logged). 0, or the failure (-5 refused, the writer's result).
int write_job_info_file(filter_class *job);

} // namespace cupsfilter

#endif
