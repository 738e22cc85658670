/*
 * Breaks a cash amount into notes greedily in table order, skipping those not in use; centavos and
 * a rest no note covers stay out of the counts.
 */
#include "zelta/banknotes.h"

namespace zelta {

BanknoteCounts banknote_breakdown(Centavos cash, const BanknotesInUse& in_use) {
    BanknoteCounts counts{};
    if (cash <= 0) return counts;
    std::int64_t left = cash / 100;
    for (std::size_t i = 0; i < kBanknoteValues.size(); ++i) {
        if (!in_use[i]) continue;
        counts[i] = left / kBanknoteValues[i];
        left -= counts[i] * kBanknoteValues[i];
    }
    return counts;
}

}  // namespace zelta
