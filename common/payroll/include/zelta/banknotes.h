#pragma once
// The banknote breakdown of a cash amount, shared by the payslip screen and the general report.
#include <array>
#include <cstdint>

#include "zelta/fields.h"

namespace zelta {

// R$100, 50, 20, 10, 5, 2, 1: the order of PAR-NOTAS and of every count list.
inline constexpr std::array<std::int64_t, 7> kBanknoteValues{100, 50, 20, 10, 5, 2, 1};

using BanknoteCounts = std::array<std::int64_t, 7>;
using BanknotesInUse = std::array<bool, 7>;

// Greedy breakdown of the whole reais of `cash` (the centavos are never broken down) over the
// notes in use, highest first; a note not in use counts 0. Counts are never cut to a width.
// A negative cash part is money owed, not paid out: all counts 0.
BanknoteCounts banknote_breakdown(Centavos cash, const BanknotesInUse& in_use);

}  // namespace zelta
