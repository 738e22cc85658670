#pragma once
// The rules of the pay-code table that need no screen: which codes the operator may change and
// how reference flags are put right. Plain functions over EVENTOS-REC, shared by every module
// that edits or reads the table.
#include "zelta/records.h"

namespace zelta {

// FIXED-CODES: pay codes 1 to 36 are the system's own; 37 to 150 the operator's.
constexpr int kFirstFreePayCode = 37;
constexpr bool is_free_pay_code(int code) { return code >= kFirstFreePayCode && code <= EventosRec::kPayCodes; }

// Codes 1, 2, 3, 4, 7, 9 and 10 are always reference-based.
constexpr bool always_reference_based(int code)
{
    return code == 1 || code == 2 || code == 3 || code == 4 || code == 7 || code == 9 || code == 10;
}

// The reference-flag rule on pay code `code`: "S" for the codes always reference-based; "N" for
// a registered code whose flag is not "S"; an unregistered code keeps its flag.
void normalise_reference_flag(EventosRec& table, int code);
// The same rule on every code, 1 to 150.
void normalise_reference_flags(EventosRec& table);

}  // namespace zelta
