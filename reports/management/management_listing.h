#pragma once
// The print record of the management analysis: one 2610-byte record of group "CABEC" on the
// landscape overlay F030400, the whole analysis on one page. Every field stands behind a 5-byte
// control area that stays zero.
#include "zelta/fields.h"
#include "zelta/management.h"
#include "zelta/print/status.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class QWidget;

namespace zelta::reports {

class AnalysisPrintRecord {
public:
    static constexpr std::size_t kLength = 2610;
    static constexpr std::string_view kOverlay = "F030400 ";
    static constexpr std::string_view kGroup = "CABEC   ";

    static constexpr TextField kVersion{5, 15};
    static constexpr TextField kDate{25, 10};
    static constexpr TextField kTime{40, 5};
    static constexpr TextField kPage{50, 4};
    static constexpr TextField kMes{59, 2};
    static constexpr TextField kAno{66, 4};
    static constexpr TextField kVfatura{75, 12};
    static constexpr TextField kProvisao{352, 12};
    static constexpr TextField kTqtdefun{2229, 5};
    static constexpr TextField kTfolhapg{2239, 12};
    static constexpr TextField kTadicion{2256, 12};
    static constexpr TextField kTrescisa{2273, 12};
    static constexpr TextField kTprovisa{2290, 12};
    static constexpr TextField kPercger{2307, 8};
    static constexpr TextField kTpagamen{2575, 12};
    static constexpr TextField kFatfunc{2592, 12};
    static constexpr TextField kGrupo{2609, 1};

    // Repeated fields: element i (from 1) at first + stride x (i - 1).
    static TextField adidesc(int i);  // 92 + 35(i-1), X(30), i = 1..5
    static TextField adivalo(int i);  // 267 + 17(i-1), X(12)
    static TextField departa(int i);  // 369 + 20(i-1), X(15), i = 1..15
    static TextField qtdefun(int i);  // 669 + 10(i-1), X(5)
    static TextField folhapg(int i);  // 819 + 17(i-1), X(12)
    static TextField adicion(int i);  // 1074 + 17(i-1)
    static TextField rescisa(int i);  // 1329 + 17(i-1)
    static TextField provisa(int i);  // 1584 + 17(i-1)
    static TextField percfol(int i);  // 1839 + 13(i-1), X(8)
    static TextField percfat(int i);  // 2034 + 13(i-1)
    static TextField pagamen(int i);  // 2320 + 17(i-1), X(12)

    AnalysisPrintRecord();
    const std::string& bytes() const { return rec_; }

    // The page header: VD-VERSION, PAR-DTSIS (DDMMYYYY), the time as "HH.MM", page 0001.
    void set_header(std::string_view version, std::int64_t ddmmyyyy, std::string_view hh_mm);
    // The inputs as the entry fields show them (Windows-1252): month, year, group texts.
    void set_inputs(std::string_view mes, std::string_view ano, std::string_view grupo, Centavos revenue);
    void set_extra_cost(int i, std::string_view description, Centavos value);
    void set_department_name(int i, std::string_view name);
    // The figures of the analysis; with_provision chooses "Com Provisão" / "Sem Provisão".
    void set_figures(const management::Analysis& a, bool with_provision);

private:
    std::string rec_;
};

// The print job of the analysis: PRINT-SETUP-CALL with the title and a landscape page, the one
// record, the close. The outcome is returned for the form to report.
print::Status print_management_analysis(const AnalysisPrintRecord& rec, QWidget* parent);

}  // namespace zelta::reports
