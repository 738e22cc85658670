#pragma once
// One run of a list report as a print job in the list-report frame: every line (detail or
// totals) goes through line(), which writes the page header when the frame says one is due; the
// first header opens the job, so a run that prints nothing never opens it. The first failure of
// an open or a write is kept and ends the job (discarded, never sent); finish() closes a job
// that printed.
#include "report_walk.h"

#include "zelta/list_report.h"
#include "zelta/print/print_job.h"
#include "zelta/print/status.h"

#include <string>
#include <string_view>

namespace zelta::reports {

inline constexpr std::string_view kHeaderGroup = "CABEC   ";
inline constexpr std::string_view kDetailGroup = "DET01   ";
inline constexpr std::string_view kTotalsGroup = "DETOT   ";

class ReportJob {
public:
    // `record` is the report's print record, its header fields already prepared.
    ReportJob(std::string_view overlay, int lines_per_page, std::string& record, print::JobOptions options,
              ListReportFrame::Clock clock = {});

    // Counts the line, writes the header when due, then the line of `group`. False once a print
    // operation has failed (status() tells it).
    bool line(std::string_view group);
    // Closes a job that printed (sending it); a failed job is discarded. Answers the first
    // failure, or the close's status.
    print::Status finish();
    // Ends the run without sending anything (a run that cannot be complete).
    void abandon() { job_.discard(); }
    const print::Status& status() const { return status_; }
    bool printed() const { return job_.is_open() || printed_; }
    int pages() const { return frame_.pages(); }

private:
    std::string overlay_;
    std::string& record_;
    print::JobOptions options_;
    ListReportFrame frame_;
    print::PrintJob job_;
    print::Status status_;
    bool printed_ = false;
};


// How a print run ended, for the form to tell the operator.
struct RunResult {
    enum class Kind {
        Printed,      // the job was sent (the totals line last)
        Nothing,      // no line: "Registros inexistentes !!!", no job opened
        Damaged,      // a file failed to read: its damaged-file message; nothing is sent
        PrintFailed,  // a print operation failed: print.text(); nothing half-printed is sent
    };
    Kind kind = Kind::Nothing;
    std::string file;   // Damaged: "FUNCION" / "RECIBOS"
    FileStatus status;  // Damaged: the read's status
    print::Status print;
    int pages = 0;
};

// The run every list report makes: the walk; `detail` fills the detail fields of one payslip
// and answers whether it is listed (the bank totals leave zero amounts out); each listed payslip
// is one "DET01" line; after the walk `totals` fills the totals line, written as "DETOT".
RunResult run_report(KeyedFile& funcion, KeyedFile& recibos, const WalkSpec& spec, const ReportReads& reads,
                     ReportJob& job, const std::function<bool(const Funcion&, const Recibos&)>& detail,
                     const std::function<void()>& totals);

}  // namespace zelta::reports
