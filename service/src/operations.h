#pragma once
// The five operations of NVXLIB. Each takes nothing but the L-LINK it is given and writes only
// its own answers there.
#include "zelta/llink.h"

namespace zelta::nvxlib::detail {

void date_info(LLink link);        // 01 (with the date arithmetic)
void taxid_check(LLink link);      // 02
void amount_in_words(LLink link);  // 03 and 04
void fold_text(LLink link);        // 05

}  // namespace zelta::nvxlib::detail
