#pragma once
// Test data shared by the batch form tests: employees made and the stored FUNCION read back.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace zelta::testing {

// An employee with its code (the alternate key too) and name, nothing else set.
inline Funcion named_employee(std::int64_t code, const char* name)
{
    Funcion e;
    e.set_codifun(code);
    e.set_codifun_alt(code);
    e.set_nomefun(name);
    return e;
}

// The primary key of employee `code` as another station names it ("000300").
inline std::string employee_key(std::int64_t code)
{
    char key[16];
    std::snprintf(key, sizeof key, "%06lld", static_cast<long long>(code));
    return key;
}

// Every stored employee by code, as the file holds it now.
inline std::map<std::int64_t, Funcion> stored_employees()
{
    std::map<std::int64_t, Funcion> out;
    KeyedFile f(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    f.open(OpenMode::Input);
    std::string rec = Funcion().bytes();
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            out.emplace(Funcion(rec).codifun(), Funcion(rec));
    return out;
}

}  // namespace zelta::testing
