#pragma once
// The report by pay code: for one pay code and a period of payslip dates, one line per payslip
// of the period that holds the code (the first pay line with it), and the sum of the values.
#include "report_job.h"

#include "zelta/fields.h"
#include "zelta/list_report.h"
#include "zelta/records.h"

#include <string>
#include <string_view>

namespace zelta::reports {

// Print record of F030300, 260 bytes; each field behind a 5-byte control area left zero.
struct PayCodeLine {
    static constexpr std::size_t kLength = 260;
    static constexpr TextField kCodifun = ListReportFrame::kCodifun;
    static constexpr TextField kNomefun = ListReportFrame::kNomefun;
    static constexpr TextField kTiporec{120, 16};
    static constexpr TextField kValue{141, 13};
    static constexpr TextField kPeriod{159, 23};   // header
    static constexpr TextField kTotal{187, 13};
    static constexpr TextField kPayCode{205, 34};  // header
    static constexpr TextField kDatarec{244, 10};
    static constexpr TextField kNrgrupo{259, 1};
    static_assert(ListReportFrame::kOwnFieldsOffset == kTiporec.offset);
};

inline constexpr std::string_view kPayCodeOverlay = "F030300 ";
inline constexpr std::string_view kPayCodeTitle = "F030300-Relatório por Evento";
inline constexpr int kPayCodeLinesPerPage = 58;

// The value of pay code `code` on the payslip: the first line that holds it; false when none.
bool pay_code_value(const Recibos& payslip, std::int64_t code, Centavos& value);

// The header's pay code: the code as three digits, "-", the description up to its first pair of
// blanks; 34 characters at most (Windows-1252).
std::string pay_code_heading(std::int64_t code, std::string_view description);

class PayCodeReport {
public:
    explicit PayCodeReport(const ParametRec& settings, std::string_view version);

    struct Choice {
        std::int64_t code = 0;         // 1..150
        std::string description;       // as the form shows it, Windows-1252
        std::int64_t first_date = 0;   // YYYYMMDD
        std::int64_t last_date = 0;
        Order order = Order::Name;
        std::int64_t group = 0;
    };
    RunResult run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads = {},
                  const print::JobOptions& options = {}, ListReportFrame::Clock clock = {});
    Centavos total() const { return total_; }
    long lines() const { return lines_; }

private:
    std::string header_;
    Centavos total_ = 0;
    long lines_ = 0;
};

}  // namespace zelta::reports
