#pragma once
// The general report's print record and run: one line per payslip of the date (an advance and a
// salary on one date are two lines), with the cash part broken into banknotes by the payslip
// entry's own routine, and a totals line whose amounts and note counts are the sums of the lines.
#include "report_job.h"

#include "zelta/banknotes.h"
#include "zelta/fields.h"
#include "zelta/list_report.h"
#include "zelta/records.h"

#include <array>
#include <string>
#include <string_view>

namespace zelta::reports {

// Print record of F030200, 375 bytes; each field behind a 5-byte control area left zero.
struct GeneralLine {
    static constexpr std::size_t kLength = 375;
    static constexpr TextField kCodifun = ListReportFrame::kCodifun;
    static constexpr TextField kNomefun = ListReportFrame::kNomefun;
    static constexpr TextField kVlcaixa{120, 10};
    static constexpr TextField kDatarec{135, 10};  // header
    static constexpr TextField note(int i) { return {150 + 9 * static_cast<std::size_t>(i - 1), 4}; }
    static constexpr TextField kVlbanco{213, 10};
    static constexpr TextField kVltotal{228, 10};
    static constexpr TextField kTotVlbanco{243, 14};
    static constexpr TextField kTotVltotal{262, 14};
    static constexpr TextField total_note(int i) { return {281 + 9 * static_cast<std::size_t>(i - 1), 4}; }
    static constexpr TextField kTotVlcaixa{344, 14};
    static constexpr TextField kNrgrupo{363, 1};
    static constexpr TextField kCount{369, 6};
    static_assert(ListReportFrame::kOwnFieldsOffset == kVlcaixa.offset);
};

inline constexpr std::string_view kGeneralOverlay = "F030200 ";
inline constexpr std::string_view kGeneralTitle = "F030200-Relatório Geral";
inline constexpr int kGeneralLinesPerPage = 46;

struct GeneralTotals {
    Centavos vlcaixa = 0;
    Centavos vlbanco = 0;
    Centavos vltotal = 0;
    BanknoteCounts notes{};
    long employees = 0;  // employees listed (one may have several payslips on the date)
    long lines = 0;
};

// The notes PAR-NOTAS allows ("S").
BanknotesInUse notes_in_use(const ParametRec& settings);

class GeneralReport {
public:
    // Header preparation when the form opens.
    GeneralReport(const ParametRec& settings, std::string_view version);

    struct Choice {
        std::int64_t date = 0;  // YYYYMMDD
        Order order = Order::Name;
        std::int64_t group = 0;
    };
    RunResult run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads = {},
                  const print::JobOptions& options = {}, ListReportFrame::Clock clock = {});
    const GeneralTotals& totals() const { return totals_; }

private:
    BanknotesInUse in_use_;
    std::string header_;
    GeneralTotals totals_;
};

}  // namespace zelta::reports
