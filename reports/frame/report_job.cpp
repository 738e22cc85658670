/*
 * Turns the walk over the payslips into print lines and settles how the run ended. For each
 * payslip the caller's detail function fills the shared record, and line() writes it after any
 * header due. The first print failure stays in status_, which blocks later lines and is what
 * finish() answers.
 */
#include "report_job.h"

namespace zelta::reports {

// The record is kept by reference: it must outlive the job, and callers refill that same string
// between lines.
ReportJob::ReportJob(std::string_view overlay, int lines_per_page, std::string& record, print::JobOptions options,
                     ListReportFrame::Clock clock)
    : overlay_(overlay), record_(record), options_(std::move(options)), frame_(lines_per_page, std::move(clock))
{
    frame_.start_run();
}

bool ReportJob::line(std::string_view group)
{
    if (!status_.ok())
        return false;
    switch (frame_.line_step(record_)) {
    case ListReportFrame::Header::FirstPage:
        status_ = job_.open(overlay_, options_);
        if (status_.ok())
            status_ = job_.write(kHeaderGroup, record_);
        break;
    case ListReportFrame::Header::NextPage:
        status_ = job_.write(kHeaderGroup, record_, print::Advance::Page);
        break;
    case ListReportFrame::Header::None:
        break;
    }
    if (status_.ok())
        status_ = job_.write(group, record_);
    if (!status_.ok()) {
        job_.discard();
        return false;
    }
    printed_ = true;
    return true;
}

print::Status ReportJob::finish()
{
    if (!status_.ok()) {
        job_.discard();
        return status_;
    }
    if (job_.is_open())
        status_ = job_.close();
    return status_;
}

}  // namespace zelta::reports

namespace zelta::reports {

RunResult run_report(KeyedFile& funcion, KeyedFile& recibos, const WalkSpec& spec, const ReportReads& reads,
                     ReportJob& job, const std::function<bool(const Funcion&, const Recibos&)>& detail,
                     const std::function<void()>& totals)
{
    bool listed = false;
    const WalkEnd end = walk_payslips(funcion, recibos, spec, reads, [&](const Funcion& e, const Recibos& r) {
        // Answering true skips this payslip and keeps the walk going; false would stop it.
        if (!detail(e, r))
            return true;
        listed = true;
        return job.line(kDetailGroup);
    });
    RunResult result;
    switch (end.kind) {
    case WalkEnd::Kind::Damaged:
        job.abandon();  // a report missing records is never sent
        result.kind = RunResult::Kind::Damaged;
        result.file = end.file;
        result.status = end.status;
        return result;
    // The visitor answers false only when line() failed, so finish() returns that kept failure.
    case WalkEnd::Kind::Stopped:
        result.kind = RunResult::Kind::PrintFailed;
        result.print = job.finish();
        return result;
    // A run given up midway still gets its totals and is sent with the payslips listed so far.
    case WalkEnd::Kind::Done:
    case WalkEnd::Kind::GaveUp:
        break;
    }
    if (!listed)
        return result;
    totals();
    // The answer can be ignored: a failure here stays in the job and comes back from finish().
    job.line(kTotalsGroup);
    result.print = job.finish();
    result.pages = job.pages();
    result.kind = result.print.ok() ? RunResult::Kind::Printed : RunResult::Kind::PrintFailed;
    return result;
}

}  // namespace zelta::reports
