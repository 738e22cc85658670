#pragma once
// Employees and payslips for the report tests, written straight into a test's data root.
#include "zelta/print/print_file.h"
#include "zelta/records.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace zelta::reports::fixture {

inline Funcion employee(std::int64_t code, std::string_view name, std::int64_t group = 1, std::int64_t bank_row = 1,
                        std::int64_t account = 0, std::int64_t digit = 0)
{
    Funcion e;
    e.set_codifun(code);
    e.set_codifun_alt(code);
    e.set_nomefun(name);
    e.set_nrgrupo(group);
    e.set_codibco(bank_row);
    e.set_nrconta(account);
    e.set_ndigito(digit);
    return e;
}

struct Line {
    std::int64_t code;
    Centavos value;
};

inline Recibos payslip(std::int64_t code, std::int64_t yyyymmdd, std::int64_t type, Centavos cash, Centavos bank,
                       std::vector<Line> lines = {})
{
    Recibos r;
    r.set_key(code, yyyymmdd, type);
    r.set_vlcaixa(cash);
    r.set_vlbanco(bank);
    r.set_vltotal(cash + bank);
    int i = 1;
    for (const Line& l : lines) {
        r.set_codieve(i, l.code);
        r.set_valoeve(i, l.value);
        ++i;
    }
    return r;
}

// `r` left unposted by a posting that never ended. Its totals stay as given, so that a report
// that took it would show them.
inline Recibos unposted(Recibos r)
{
    r.set_unposted(true);
    return r;
}

// The records of the job written as `<folder>/<overlay>-0001.prt`; false when there is none.
inline bool read_job(const QString& folder, const char* overlay, print::PrintFile& out, int number = 1)
{
    QFile raw(folder + QString("/%1-%2.prt").arg(overlay).arg(number, 4, 10, QLatin1Char('0')));
    if (!raw.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = raw.readAll();
    return print::decode_print_file(std::string_view(bytes.constData(), bytes.size()), out).ok();
}

// The detail records of a job (group "DET01").
inline std::vector<std::string> details(const print::PrintFile& f)
{
    std::vector<std::string> d;
    for (const auto& r : f.records)
        if (r.group == "DET01   ")
            d.push_back(r.bytes);
    return d;
}

inline std::string field(const std::string& rec, TextField f) { return rec.substr(f.offset, f.length); }

}  // namespace zelta::reports::fixture
