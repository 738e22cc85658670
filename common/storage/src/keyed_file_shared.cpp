#include "keyed_file_shared.h"

namespace zelta::detail {

std::string prefix_successor(std::string p)
{
    while (!p.empty()) {
        const unsigned char c = static_cast<unsigned char>(p.back());
        if (c != 0xFF) {
            p.back() = static_cast<char>(c + 1);
            return p;
        }
        p.pop_back();
    }
    return p;
}

StartRange start_range(const std::string& column, bool primary, const std::string& value, bool partial, Relation rel,
                       char mark)
{
    StartRange r;
    const std::string p1 = std::string(1, mark) + "1", p2 = std::string(1, mark) + "2";
    const std::string succ = prefix_successor(value);
    const std::string& c = column;
    switch (rel) {
    case Relation::Equal:
        if (!partial) {
            r.where = c + " = " + p1;
            r.binds = {value};
        } else if (succ.empty()) {
            r.where = c + " >= " + p1;
            r.binds = {value};
        } else {
            r.where = c + " >= " + p1 + " AND " + c + " < " + p2;
            r.binds = {value, succ};
        }
        break;
    case Relation::GreaterOrEqual:
        r.where = c + " >= " + p1;
        r.binds = {value};
        break;
    case Relation::Greater:
        if (partial) {
            if (succ.empty()) {
                r.none = true;
                return r;
            }
            r.where = c + " >= " + p1;
            r.binds = {succ};
        } else {
            r.where = c + " > " + p1;
            r.binds = {value};
        }
        break;
    case Relation::Less:
        r.where = c + " < " + p1;
        r.binds = {value};
        r.forward = false;
        break;
    case Relation::LessOrEqual:
        r.forward = false;
        if (partial && succ.empty()) {
            r.where = "true";  // every key starts with bytes no greater than these
        } else if (partial) {
            r.where = c + " < " + p1;
            r.binds = {succ};
        } else {
            r.where = c + " <= " + p1;
            r.binds = {value};
        }
        break;
    }
    const std::string dir = r.forward ? "" : " DESC";
    r.order = " ORDER BY " + c + dir + (primary ? std::string() : ", k0" + dir) + " LIMIT 1";
    return r;
}

}  // namespace zelta::detail
