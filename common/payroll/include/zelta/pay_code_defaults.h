#pragma once
// The pay-code table as the shell creates it, and the pay codes it puts back at every start-up.
#include "zelta/records.h"

namespace zelta {

// CREATE-PAY-CODES: a new table, key 1, with the 32 default pay codes; 33 to 150 unregistered.
EventosRec create_pay_codes();

// RESET-FIXED-PAY-CODES: pay codes 21 to 28 back to their defaults (reference flag blank but
// for 22 and 24) and pay code 8 marked reference-based again; nothing else changes.
void reset_fixed_pay_codes(EventosRec& rec);

}  // namespace zelta
