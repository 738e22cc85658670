#pragma once
// LOOKUP-CALL: how every module opens a search form of 999999-Lookups and takes its pick.
// The result field is reset to "nothing picked", the form is opened modally over the caller's
// form, and the field is read once the form has closed:
//
//     if (const std::int64_t code = lookup_call(Lookup::Employees, this)) {
//         ed_codifun_->SetNumeric(code);
//         run("LERFUN");
//     }
//
// The employee and pay-code lookups answer in L-DAYS-CODE of L-LINK (six digits, "000000" for
// nothing picked), the payslip lookup in W-REC-KEY (21 "0" for nothing picked). A lookup that
// cannot be opened (library or form missing; the loader reports it) leaves nothing picked.
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

namespace zelta::ui {

enum class Lookup {
    Employees,  // "99-Pes_Funcionarios": an employee code, 1 to 999999
    PayCodes,   // "99-Pes_Eventos": a pay code, 1 to 150
};

inline constexpr const char* kLookupsLibrary = "999999-Lookups.DLL";
inline constexpr const char* kEmployeeLookupForm = "99-Pes_Funcionarios";
inline constexpr const char* kPayCodeLookupForm = "99-Pes_Eventos";
inline constexpr const char* kPayslipLookupForm = "99-Pes_Recibos";

// L-DAYS-CODE := "000000", the lookup opened, and the code picked; 0 when nothing was picked.
// L-DAYS-CODE keeps the pick afterwards.
std::int64_t lookup_call(Lookup which, QWidget* caller);

// W-REC-KEY := 21 "0", the payslip lookup opened, and the picked payslip's REC-KEY (21 bytes);
// nothing when no payslip was picked. W-REC-KEY keeps the pick afterwards.
std::optional<std::string> lookup_payslip_call(QWidget* caller);

}  // namespace zelta::ui
