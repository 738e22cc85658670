#pragma once
// The employee listing's sort and print passes: each selected employee becomes one finished
// listing line (ARQSOR-EMPLOYEE) in an ordered table of this run's own, the totals are added
// up, and the lines are printed against the overlay "F010400" in the list-report frame, 58 lines
// a page below the header, the totals line last.
#include "zelta/fields.h"
#include "zelta/list_report.h"
#include "zelta/print/print_job.h"
#include "zelta/print/status.h"
#include "zelta/records.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class QWidget;

namespace zelta::employees {

// ARQSOR-EMPLOYEE, 185 bytes, key SE-ORDER + SE-CODIFUN (51 bytes).
struct SortedEmployee {
    static constexpr std::size_t kLength = 185;
    static constexpr std::size_t kKeyLength = 51;
    static constexpr TextField kOrder{0, 45};  // blank in code order, the name in name order
    static constexpr TextField kCodifun{45, 6};
    static constexpr TextField kNomefun{51, 45};
    static constexpr TextField kNocargo{96, 20};
    static constexpr TextField kDeparta{116, 20};  // "07 - " + the department's name
    static constexpr TextField kNrgrupo{136, 1};
    static constexpr TextField kValosal{137, 12};
    static constexpr TextField kValogrt{149, 12};
    static constexpr TextField kSalatot{161, 12};
    static constexpr TextField kValocxa{173, 12};
};

// The listing's print record, 316 bytes: the list-report frame's fields, then the listing's own,
// each behind a 5-byte control area left zero.
struct ListingLine {
    static constexpr std::size_t kLength = 316;
    static constexpr TextField kCodifun = ListReportFrame::kCodifun;
    static constexpr TextField kNomefun = ListReportFrame::kNomefun;
    static constexpr TextField kNocargo{120, 20};
    static constexpr TextField kDeparta{145, 20};
    static constexpr TextField kValosal{170, 12};
    static constexpr TextField kValogrt{187, 12};
    static constexpr TextField kSalatot{204, 12};
    static constexpr TextField kValocxa{221, 12};
    static constexpr TextField kNrgrupo{238, 1};
    static constexpr TextField kTotValosal{244, 12};
    static constexpr TextField kTotValogrt{261, 12};
    static constexpr TextField kTotSalatot{278, 12};
    static constexpr TextField kTotValocxa{295, 12};
    static constexpr TextField kTotQtdefun{312, 4};
    static_assert(ListReportFrame::kOwnFieldsOffset == kNocargo.offset);
};

constexpr std::string_view kListingOverlay = "F010400 ";
constexpr std::string_view kListingTitle = "F010400-Listagem de Funcionários";
constexpr int kListingLinesPerPage = 58;

// An amount as the listing shows it, "Z.ZZZ.ZZ9,99"; past 9.999.999,99 the overflow mark.
std::string amount_text(Centavos value);

class EmployeeListing {
public:
    enum class Order { Code, Name };

    struct Totals {
        Centavos valosal = 0;
        Centavos valogrt = 0;
        Centavos salatot = 0;
        Centavos valocxa = 0;
        long employees = 0;
    };

    // Header preparation when the form opens: version of W-VD and the processing date of the
    // settings copy; the settings copy also gives the department names.
    EmployeeListing(const ParametRec& settings, std::string_view version);

    // A new run: empty table, totals zero.
    void start(Order order);
    // BUILD-LISTING-RECORD: the employee's line into the table; the totals grow only with a
    // line that went in, so lines and totals always agree.
    bool add(const Funcion& employee);
    std::size_t size() const { return table_.size(); }
    const Totals& totals() const { return totals_; }

    // PRINT-LISTING: the print job is opened by the first header. A failed open, write or close
    // ends the print there; a job stopped half-way is discarded, never sent. Answers the
    // failure for the form to report ("Cancelled" when the operator closed the print dialog).
    print::Status print(QWidget* parent = nullptr, const print::JobOptions& options = {});

private:
    const ParametRec& settings_;
    std::string header_;  // the print record with the header's version and date
    ListReportFrame frame_{kListingLinesPerPage};
    Order order_ = Order::Code;
    std::map<std::string, std::string> table_;
    Totals totals_;
};

}  // namespace zelta::employees
