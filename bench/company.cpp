/*
 * Builds the benchmark's company by computation instead of storing it: hashing an employee code or
 * a payslip index yields the same record whenever it is asked for, in any order. Payslips are
 * numbered date by date, and within a date by employee, so an index alone gives both parts. An
 * employee's record and payslips draw on one shared profile, which keeps the standing pay codes in
 * step with the payslip lines. Values are checked as they enter most numeric fields, and one that
 * does not fit stops the program.
 */
#include "company.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "zelta/cp1252.h"

namespace zelta::bench {

namespace {

std::uint64_t mix(std::uint64_t x)
{
    // splitmix64: a cheap, well-spread hash of an index.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The second argument separates independent draws from the same index: the profile uses 1, the
// employee record 2, the account numbers 3 and 4, the overtime hours 5. A new draw should take a
// new number, so that the existing data stays as it is.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) { return mix(a * 0x100000001B3ull ^ mix(b)); }

// A generator value that does not fit its field is a fault of this program, not of the data.
void need(bool stored, const char* field)
{
    if (!stored)
        throw std::logic_error(std::string("benchmark company: value does not fit ") + field);
}

constexpr std::array<std::string_view, 40> kFirstNames{
    "João", "Maria", "José", "Ana", "Antônio", "Francisca", "Carlos", "Antônia", "Paulo", "Adriana",
    "Pedro", "Juliana", "Lucas", "Márcia", "Luiz", "Fernanda", "Marcos", "Patrícia", "Luís", "Aline",
    "Gabriel", "Sandra", "Rafael", "Camila", "Daniel", "Amanda", "Marcelo", "Bruna", "Bruno", "Jéssica",
    "Eduardo", "Letícia", "Felipe", "Júlia", "Raimundo", "Luciana", "Rodrigo", "Vanessa", "Sebastião", "Conceição"};

constexpr std::array<std::string_view, 40> kSurnames{
    "Silva", "Santos", "Oliveira", "Souza", "Rodrigues", "Ferreira", "Alves", "Pereira", "Lima", "Gomes",
    "Costa", "Ribeiro", "Martins", "Carvalho", "Almeida", "Lopes", "Soares", "Fernandes", "Vieira", "Barbosa",
    "Rocha", "Dias", "Nascimento", "Andrade", "Moreira", "Nunes", "Marques", "Machado", "Mendes", "Freitas",
    "Cardoso", "Ramos", "Gonçalves", "Santana", "Teixeira", "Araújo", "Magalhães", "Conceição", "Simões", "Brandão"};

constexpr std::array<std::string_view, 10> kPosts{
    "Aux. Administrativo", "Operador de Máquinas", "Analista Contábil", "Motorista", "Vendedor",
    "Técnico Manutenção", "Gerente de Vendas", "Almoxarife", "Recepcionista", "Eletricista"};

// The tables are UTF-8 in the source, while the records take one byte per character: "João"
// shrinks from five bytes to four. Converting before the fields are filled keeps accented names
// within their widths.
template <std::size_t N>
std::vector<std::string> in_cp1252(const std::array<std::string_view, N>& utf8)
{
    std::vector<std::string> out;
    out.reserve(N);
    for (auto s : utf8)
        out.push_back(to_cp1252(s));
    return out;
}

// The static local converts the table once, at the first call, so generating many employees does
// not repeat the work.
const std::vector<std::string>& first_names()
{
    static const auto v = in_cp1252(kFirstNames);
    return v;
}
const std::vector<std::string>& surnames()
{
    static const auto v = in_cp1252(kSurnames);
    return v;
}
const std::vector<std::string>& posts()
{
    static const auto v = in_cp1252(kPosts);
    return v;
}

// What a payslip needs of its employee, derived from the code alone.
struct Profile {
    Centavos salary;  // whole reais, 1.412,00 to 25.000,00
    bool overtime;
    bool transport;   // commuter pass deducted
    bool health;      // health plan deducted
    bool bank;        // paid through the bank, else in cash
};

Profile profile(long code)
{
    const std::uint64_t h = mix(static_cast<std::uint64_t>(code), 1);
    Profile p;
    // Dividing and multiplying by 100 drops the centavos: a draw of 12345 gives 153545 and then
    // 153500. The later lines take other bits of the same hash, so the traits vary separately from
    // one another.
    p.salary = (141200 + static_cast<Centavos>(h % 2358800)) / 100 * 100;
    p.overtime = (h >> 24) % 3 == 0;
    p.transport = (h >> 28) % 5 < 3;
    p.health = (h >> 32) % 2 == 0;
    p.bank = (h >> 36) % 10 != 0;
    return p;
}

// Pay codes of the company's table.
constexpr int kCodeSalary = 1;
constexpr int kCodeAdvance = 2;
constexpr int kCodeOvertime = 5;
// Deductions are numbered from 101 and earnings stay below that, so writing the earnings first and
// each group by rising code gives the stored order of a payslip.
constexpr int kCodeSocialSecurity = 101;
constexpr int kCodeIncomeTax = 102;
constexpr int kCodeAdvanceDeducted = 103;
constexpr int kCodeTransport = 104;
constexpr int kCodeHealth = 105;

}  // namespace

// The number of dates is rounded up: 25 payslips for 10 employees need 3 dates, the last one
// covering only 5 employees. The number of employees must not be zero, as it divides here and in
// the payslip index.
Company::Company(long employees, long payslips)
    : employees_(employees), payslips_(payslips), dates_(static_cast<int>((payslips + employees - 1) / employees))
{
}

// Even indexes are the 20th of a month and odd ones the 5th of the next: 0 gives 20180120, 1 gives
// 20180205, and 23 rolls over to 20190105. Year first makes the numbers rise with the index,
// unlike the admission date, which is stored day first.
std::int64_t Company::date(int d)
{
    const int month = d / 2;  // months since January 2018
    if (d % 2 == 0) {
        const int year = 2018 + month / 12, mm = month % 12 + 1;
        return year * 10000 + mm * 100 + 20;
    }
    const int year = 2018 + (month + 1) / 12, mm = (month + 1) % 12 + 1;
    return year * 10000 + mm * 100 + 5;
}

int Company::type(int d) { return d % 2 == 0 ? 1 : 2; }

Funcion Company::employee(long code) const
{
    const std::uint64_t h = mix(static_cast<std::uint64_t>(code), 2);
    const Profile p = profile(code);
    const auto& first = first_names()[h % first_names().size()];
    std::string name = first;
    name += ' ';
    name += surnames()[(h >> 8) % surnames().size()];
    name += ' ';
    name += surnames()[(h >> 16) % surnames().size()];

    Funcion f;
    need(f.set_codifun(code), "CODIFUN");
    f.set_nomefun(name);
    need(f.set_codifun_alt(code), "CODIFUN-ALT");
    f.set_nomecra(first);
    std::string rg = "MG-" + std::to_string(10000000 + (h >> 20) % 89999999);
    f.set_numerrg(rg);
    // Stopping at day 28 gives a valid date in any month. The years run from 1995 to 2017, so
    // everyone was admitted before the first pay date in January 2018.
    const int day = 1 + static_cast<int>((h >> 40) % 28), month = 1 + static_cast<int>((h >> 45) % 12);
    const int year = 1995 + static_cast<int>((h >> 49) % 23);
    need(f.set_datadmi(day * 1000000 + month * 10000 + year), "DATADMI");
    need(f.set_valosal(p.salary), "VALOSAL");
    need(f.set_valocxa((h >> 53) % 4 == 0 ? 20000 : 0), "VALOCXA");
    need(f.set_departa(1 + static_cast<long>((h >> 4) % 8)), "DEPARTA");
    f.set_nocargo(posts()[(h >> 12) % posts().size()]);
    need(f.set_situaca(1), "SITUACA");
    need(f.set_periodo(1), "PERIODO");
    need(f.set_nrgrupo(1 + static_cast<long>((h >> 56) % 3)), "NRGRUPO");
    if (p.bank) {
        need(f.set_codibco(1 + static_cast<long>((h >> 58) % 5)), "CODIBCO");
        need(f.set_agencia(static_cast<std::int64_t>(mix(h) % 10000)), "AGENCIA");
        need(f.set_nrconta(static_cast<std::int64_t>(mix(h, 3) % 10000000)), "NRCONTA");
        need(f.set_ndigito(static_cast<std::int64_t>(mix(h, 4) % 10)), "NDIGITO");
    }

    // Standing pay codes: the salary group fills salary payslips, the advance group advances.
    int slot = 0;
    // The counter moves only when a code is added, so optional codes leave no empty slot between
    // the others. Percentages are in hundredths: 5000 is 50 %.
    auto stand = [&](int code_, Centavos value, std::int64_t percent) {
        ++slot;
        need(f.set_slot_codieve(Funcion::kEveSal, slot, code_), "slot CODIEVE");
        need(f.set_slot_valfixo(Funcion::kEveSal, slot, value), "slot VALFIXO");
        need(f.set_slot_perfixo(Funcion::kEveSal, slot, percent), "slot PERFIXO");
    };
    stand(kCodeSalary, 0, 0);
    if (p.overtime)
        stand(kCodeOvertime, 0, 5000);
    stand(kCodeSocialSecurity, 0, 900);
    stand(kCodeIncomeTax, 0, 0);
    stand(kCodeAdvanceDeducted, 0, 4000);
    if (p.transport)
        stand(kCodeTransport, 0, 600);
    if (p.health)
        stand(kCodeHealth, 15000, 0);
    need(f.set_slot_codieve(Funcion::kEveAdi, 1, kCodeAdvance), "slot CODIEVE");
    need(f.set_slot_perfixo(Funcion::kEveAdi, 1, 4000), "slot PERFIXO");
    return f;
}

// With 10 employees, index 25 is date 2 and employee 6. The record depends on nothing but the
// index and the company's size, so it can be rebuilt later for comparison.
Recibos Company::payslip(long j) const
{
    const int d = static_cast<int>(j / employees_);
    const long code = j % employees_ + 1;
    const Profile p = profile(code);

    Recibos r;
    r.set_key(code, date(d), type(d));
    int line = 0;
    Centavos earnings = 0, deductions = 0;
    auto add = [&](int code_, std::int64_t reference, bool earning, Centavos value) {
        ++line;
        need(r.set_codieve(line, code_), "CODIEVE");
        need(r.set_referen(line, reference), "REFEREN");
        r.set_vencdes(line, earning ? Recibos::kEarning : Recibos::kDeduction);
        need(r.set_valoeve(line, value), "VALOEVE");
        (earning ? earnings : deductions) += value;
    };

    // Lines in the stored order: earnings by pay code, then deductions by pay code.
    if (type(d) == 1) {
        add(kCodeAdvance, 4000, true, p.salary * 40 / 100);
    } else {
        add(kCodeSalary, 3000, true, p.salary);
        Centavos overtime = 0;
        if (p.overtime) {
            const int hours = 1 + static_cast<int>(mix(static_cast<std::uint64_t>(j), 5) % 20);
            // Multiplying before the single division loses centavos only once: 2.200,00 with 10
            // hours is 220000 * 30 / 440 = 15000, or 150,00.
            overtime = p.salary * 3 * hours / 440;  // hourly pay (salary / 220) plus 50 %
            add(kCodeOvertime, hours * 100, true, overtime);
        }
        // Nine percent up to a ceiling: a salary of 15.000,00 would give 1.350,00 and is held at
        // 908,00.
        const Centavos social = std::min<Centavos>(p.salary * 9 / 100, 90800);
        add(kCodeSocialSecurity, 900, false, social);
        const Centavos taxable = p.salary + overtime - social;
        // Only the part above 2.259,20 is taxed. For 5.000,00 without overtime, 450,00 of social
        // security leaves 455000, and 15 % of the remaining 229080 is 34362.
        if (taxable > 225920)
            add(kCodeIncomeTax, 1500, false, (taxable - 225920) * 15 / 100);
        add(kCodeAdvanceDeducted, 4000, false, p.salary * 40 / 100);
        if (p.transport)
            add(kCodeTransport, 600, false, p.salary * 6 / 100);
        if (p.health)
            add(kCodeHealth, 0, false, 15000);
    }
    const Centavos net = earnings >= deductions ? earnings - deductions : deductions - earnings;
    need(r.set_vltotal(net), "VLTOTAL");
    // The whole net goes to either bank or cash, so the two always add up to the total.
    need(r.set_vlbanco(p.bank ? net : 0), "VLBANCO");
    need(r.set_vlcaixa(p.bank ? 0 : net), "VLCAIXA");
    return r;
}

// Repeats the index arithmetic of payslip() without building the record; the two must change
// together, or lookups would miss the stored payslips.
std::string Company::payslip_key(long j) const
{
    const int d = static_cast<int>(j / employees_);
    return Recibos::make_key(j % employees_ + 1, date(d), type(d));
}

Recibos Company::date_start(int d) const
{
    Recibos r;
    need(r.set_rec_datarec(date(d)), "REC-DATAREC");
    return r;
}

// Advances by the same steps as mix(), so equal starting states give equal sequences. The result
// lies between 0 and n_ - 1, and n_ must not be zero.
long IndexStream::next()
{
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<long>((z ^ (z >> 31)) % n_);
}

}  // namespace zelta::bench
