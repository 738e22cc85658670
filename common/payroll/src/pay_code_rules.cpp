/*
 * Settles each pay code's reference flag: codes that are always reference based get yes, and other
 * registered codes without a yes get no.
 */
#include "zelta/pay_code_rules.h"

namespace zelta {

void normalise_reference_flag(EventosRec& table, int code)
{
    if (always_reference_based(code))
        table.set_ref(code, EventosRec::kRefYes);
    if (table.registered(code) && table.ref(code) != EventosRec::kRefYes)
        table.set_ref(code, EventosRec::kRefNo);
}

void normalise_reference_flags(EventosRec& table)
{
    for (int c = 1; c <= EventosRec::kPayCodes; ++c)
        normalise_reference_flag(table, c);
}

}  // namespace zelta
