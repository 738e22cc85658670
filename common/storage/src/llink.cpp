#include "zelta/llink.h"

#include "zelta/shared_record.h"

#include <cstring>

namespace zelta {

namespace {

// The field routines work on a record string; the shared area is written back field by field,
// so no byte outside the field is ever stored.
template <class Field, class Put>
bool through_copy(char* area, Field f, Put put)
{
    std::string rec(area, LLink::kLength);
    if (!put(rec))
        return false;
    std::memcpy(area + f.offset, rec.data() + f.offset, f.length);
    return true;
}

}  // namespace

LLink LLink::instance()
{
    static char* const area = shared_record("L-LINK", kLength);
    return LLink(area);
}

std::int64_t LLink::number(NumField f) const
{
    return get_number(bytes(), f);
}

bool LLink::set_number(NumField f, std::int64_t v)
{
    return through_copy(area_, f, [&](std::string& rec) { return put_number(rec, f, v); });
}

void LLink::put_raw(TextField f, std::string_view cp1252)
{
    through_copy(area_, f, [&](std::string& rec) {
        put_text(rec, f, cp1252);
        return true;
    });
}

}  // namespace zelta
