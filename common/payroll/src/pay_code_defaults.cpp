/*
 * Holds the starting values of pay codes 1 to 32 in a compile-time table and writes them into an
 * EventosRec. One path builds a new record from the whole table. The other blanks and rewrites
 * codes 21 to 28 of an existing record and leaves its other entries alone, apart from the
 * reference flag of code 8. Both go through put_default, which does not write the reference flag,
 * so each caller has to set that flag itself.
 */
#include "zelta/pay_code_defaults.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace zelta {

namespace {

struct Default {
    // A hex escape takes in all hex digits that follow it, so "M\xC9" "DICA" is split in two: the
    // D would otherwise become part of the escape.
    std::string_view desceve;  // Windows-1252
    std::string_view ref;
    std::string_view tipo;
    std::string_view base;
    std::string_view forma;
    // 833 is 8,33 % and 10000 is 100 %.
    std::int64_t perfixo;  // hundredths
};

constexpr std::string_view V = EventosRec::kTipoVencimento;
constexpr std::string_view D = EventosRec::kTipoDesconto;
constexpr std::string_view SAL = EventosRec::kBaseSalario;
constexpr std::string_view GRT = EventosRec::kBaseGrt;
constexpr std::string_view BCO = EventosRec::kFormaBanco;
constexpr std::string_view FGRT = EventosRec::kFormaGrt;

// Pay codes 1 to 32, in code order.
constexpr std::array<Default, 32> kDefaults{{
    {"SAL\xC1RIO", "S", V, SAL, BCO, 10000},
    {"GRT", "S", V, GRT, FGRT, 10000},
    {"ADIANTAMENTO", "S", V, SAL, BCO, 4000},
    {"GRT ADIANTAMENTO", "S", V, GRT, FGRT, 4000},
    {"ARREDONDAMENTO", "N", "", GRT, FGRT, 0},
    {"ARREDONDAMENTO ANTERIOR", "N", "", GRT, FGRT, 0},
    {"13\xBA SAL\xC1RIO", "S", V, SAL, BCO, 10000},
    {"GRT 13\xBA SAL\xC1RIO", "S", V, GRT, FGRT, 833},
    {"ADIANTAMENTO 13\xBA SAL\xC1RIO", "S", V, SAL, BCO, 5000},
    {"GRT ADIANTAMENTO 13\xBA SAL\xC1RIO", "S", V, GRT, FGRT, 5000},
    {"INSS", "N", D, SAL, BCO, 800},
    {"GRT INSS", "N", D, GRT, FGRT, 800},
    {"CONTRIBUI\xC7\xC3O ASSISTENCIAL", "N", D, SAL, BCO, 150},
    {"GRT CONTRIB. ASSISTENCIAL", "N", D, GRT, FGRT, 150},
    {"ASSIST\xCANCIA M\xC9" "DICA", "N", D, SAL, BCO, 0},
    {"GRT ASSIST\xCANCIA M\xC9" "DICA", "N", D, GRT, FGRT, 0},
    {"VALE TRANSPORTE", "N", V, SAL, BCO, 0},
    {"GRT VALE TRANSPORTE", "N", V, GRT, FGRT, 0},
    {"DESC.VALE TRANSPORTE", "N", D, SAL, BCO, 600},
    {"GRT DESC.VALE TRANSPORTE", "N", D, GRT, FGRT, 600},
    {"F\xC9RIAS", "N", V, SAL, BCO, 0},
    {"GRT F\xC9RIAS", "S", V, GRT, FGRT, 1108},
    {"F\xC9RIAS VENCIDAS", "N", V, SAL, BCO, 0},
    {"GRT F\xC9RIAS VENCIDAS", "S", V, GRT, FGRT, 13300},
    {"RESCIS\xC3O CONT\xC1" "BIL", "N", V, SAL, BCO, 0},
    {"GRT DESPESAS EXTRAS", "N", D, GRT, FGRT, 0},
    {"GRT AVISO PR\xC9VIO INDENIZADO", "N", D, GRT, FGRT, 0},
    {"GRT AVISO PR\xC9VIO DESCONTADO", "N", D, GRT, FGRT, 0},
    {"GRT FGTS", "N", V, GRT, FGRT, 833},
    {"GRT FGTS MULTA/ACORDO", "N", D, GRT, FGRT, 0},
    {"GRT BONUS", "N", V, GRT, FGRT, 5000},
    {"GRT BONUS ADIANTAMENTO", "N", V, GRT, FGRT, 5000},
}};

// Description, kind, base, form and percentage of the table; the value stays 0 and the sign
// a blank, as in the blank entry they are written over.
void put_default(EventosRec& rec, int code)
{
    // The code must be 1 to 32: it indexes the table directly, without a check.
    const Default& d = kDefaults[static_cast<std::size_t>(code - 1)];
    rec.set_desceve(code, d.desceve);
    rec.set_tipo(code, d.tipo);
    rec.set_base(code, d.base);
    rec.set_forma(code, d.forma);
    rec.set_perfixo(code, d.perfixo);
}

}  // namespace

EventosRec create_pay_codes()
{
    EventosRec rec;  // key 1, 150 blank entries
    for (int code = 1; code <= 32; ++code) {
        rec.set_ref(code, EventosRec::kRefNo);
        rec.set_tipo(code, EventosRec::kTipoVencimento);
    }
    for (int code = 1; code <= 32; ++code) {
        put_default(rec, code);
        // put_default leaves the flag out, so it is taken from the table here.
        rec.set_ref(code, kDefaults[static_cast<std::size_t>(code - 1)].ref);
    }
    return rec;
}

void reset_fixed_pay_codes(EventosRec& rec)
{
    for (int code = 21; code <= 28; ++code) {
        // Blanking comes first because put_default writes neither value nor sign; an old fixed
        // value would survive and take precedence over the percentage.
        rec.blank_entry(code);
        put_default(rec, code);  // the reference flag is not set here and stays a blank
    }
    // Set after the loop, which blanks 22 and 24. Code 8 lies outside the loop, so only its flag
    // changes.
    for (const int code : {8, 22, 24})
        rec.set_ref(code, EventosRec::kRefYes);
}

}  // namespace zelta
