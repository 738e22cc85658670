/*
 * Turns the tests' short employee and payslip descriptions into full records and hands each list
 * to write_records in one call.
 */
#include "lookup_fixture.h"

using namespace zelta;

namespace lookups::testing {

void write_employees(const std::vector<Employee>& employees)
{
    std::vector<Funcion> records;
    records.reserve(employees.size());
    for (const Employee& e : employees) {
        Funcion r;
        r.set_codifun(e.code);
        // Both code fields get the same value, as in the Funcion records the tests build by hand.
        r.set_codifun_alt(e.code);
        r.set_nomefun(e.name);
        r.set_nrgrupo(e.group);
        records.push_back(std::move(r));
    }
    write_records(records);
}

void write_payslips(const std::vector<Payslip>& payslips)
{
    std::vector<Recibos> records;
    records.reserve(payslips.size());
    for (const Payslip& p : payslips) {
        Recibos r;
        // The key takes code, date and type together.
        r.set_key(p.code, p.yyyymmdd, p.type);
        r.set_vlcaixa(p.caixa);
        r.set_vlbanco(p.banco);
        r.set_vltotal(p.total);
        r.set_unposted(p.unposted);
        records.push_back(std::move(r));
    }
    write_records(records);
}

}  // namespace lookups::testing
