#pragma once
// The totals by bank: for one date and one bank row of the settings table, every payslip of
// that date of the bank's employees whose chosen amount is not zero, with the employee's
// account, and the sum of the listed amounts.
#include "report_job.h"

#include "zelta/fields.h"
#include "zelta/list_report.h"
#include "zelta/records.h"

#include <string>
#include <string_view>

namespace zelta::reports {

// Print record of F030100, 216 bytes; each field behind a 5-byte control area left zero.
struct BankLine {
    static constexpr std::size_t kLength = 216;
    static constexpr TextField kCodifun = ListReportFrame::kCodifun;
    static constexpr TextField kNomefun = ListReportFrame::kNomefun;
    static constexpr TextField kTiporec{120, 16};
    static constexpr TextField kValue{141, 13};
    static constexpr TextField kCodibco{159, 3};   // header
    static constexpr TextField kDatarec{167, 10};  // header
    static constexpr TextField kAccount{182, 10};
    static constexpr TextField kTotal{197, 13};
    static constexpr TextField kNrgrupo{215, 1};
    static_assert(ListReportFrame::kOwnFieldsOffset == kTiporec.offset);
};

inline constexpr std::string_view kBankOverlay = "F030100 ";
inline constexpr std::string_view kBankTitle = "F030100-Relatório de Totais por Banco";
inline constexpr int kBankLinesPerPage = 60;

// The amount column, as the items of Cb_VALOREC: 1 "Valor Banco", 2 "Valor GRT", 3 "Valor Total".
enum class BankAmount { Bank = 1, Cash = 2, Net = 3 };

// "Z.ZZZ.ZZ9,99" and a blank, blank when zero; the overflow mark when it does not fit. The
// payslip print and the pay-code report edit their amounts the same way.
std::string amount_13(Centavos value);
// NRCONTA "-" NDIGITO and a blank: 1234567-8.
std::string account_text(const Funcion& employee);

class BankTotals {
public:
    BankTotals(const ParametRec& settings, std::string_view version);

    struct Choice {
        std::int64_t date = 0;  // YYYYMMDD
        int bank_row = 1;       // 1..20
        BankAmount amount = BankAmount::Bank;
        Order order = Order::Name;
        std::int64_t group = 0;
    };
    RunResult run(KeyedFile& funcion, KeyedFile& recibos, const Choice& choice, const ReportReads& reads = {},
                  const print::JobOptions& options = {}, ListReportFrame::Clock clock = {});
    Centavos total() const { return total_; }
    long lines() const { return lines_; }

private:
    const ParametRec& settings_;
    std::string header_;
    Centavos total_ = 0;
    long lines_ = 0;
};

}  // namespace zelta::reports
