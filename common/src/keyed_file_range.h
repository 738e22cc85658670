#pragma once
// What both homes of the keyed files share about a start: the relation made a range over whole
// keys, so that the key's index serves it on either engine.
#include "zelta/keyed_file.h"

#include <string>
#include <vector>

namespace zelta::detail {

// The smallest byte string greater than every string starting with `p`; empty when none.
std::string prefix_successor(std::string p);

struct StartRange {
    bool none = false;    // no key can satisfy it: "23" without asking
    bool forward = true;  // stands on the smallest key of the range, or (false) the greatest
    std::string where;    // over `column`, parameters numbered from 1
    std::vector<std::string> binds;
    std::string order;    // " ORDER BY ... LIMIT 1", duplicates in primary-key order
};

// `value` is the key's leading bytes given to the start; `partial` when they are fewer than the
// key's. `mark` spells a parameter in the engine's SQL ('?' or '$').
StartRange start_range(const std::string& column, bool primary, const std::string& value, bool partial, Relation rel,
                       char mark);

}  // namespace zelta::detail
