/*
 * Keeps each record as one fixed-length byte string and gives typed access to it: every getter and
 * setter works directly on those bytes at the offsets of the header's field constants, so there is
 * no parsed copy to keep in step. A default constructor builds a blank record, and the constructor
 * from bytes accepts an existing one once its length is checked. Repeated fields are addressed in
 * two steps, first the start of the row, then the field's place within it. The key methods cut out
 * the byte ranges that file_layout declares to the storage, so a change to one has to be made in
 * both.
 */
#include "zelta/records.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zelta {

namespace record_layout {

// Indices count from 1: with first 100 and stride 20, index 3 gives 100 + 20 * 2 = 140.
std::size_t element_offset(const char* group, int index, int count, std::size_t first, std::size_t stride)
{
    // Tested while the index is still signed. Index 0 would become the largest size_t in the cast
    // below, and the sum would wrap round to the bytes just before the group.
    if (index < 1 || index > count)
        throw std::out_of_range(std::string(group) + ": index " + std::to_string(index) + " outside 1.." +
                                std::to_string(count));
    return first + stride * static_cast<std::size_t>(index - 1);
}

}  // namespace record_layout

using record_layout::element_offset;
using record_layout::shifted;

namespace {

// Runs in the member initialisers, so a wrong length throws before a record object exists. The
// string is passed through by value, which lets the caller move it in and out without copying the
// bytes.
std::string checked_length(std::string bytes, std::size_t length, const char* record)
{
    if (bytes.size() != length)
        throw std::invalid_argument(std::string(record) + " must be " + std::to_string(length) + " bytes, got " +
                                    std::to_string(bytes.size()));
    return bytes;
}

// One past the field's last byte. For a field inside a repeated row this is relative to the row,
// which is why the assertions below compare it with a row length.
constexpr std::size_t end_of(TextField f) { return f.offset + f.length; }
constexpr std::size_t end_of(NumField f) { return f.offset + f.length; }

}  // namespace

// Accessor bodies: one line each, over the field constants of the header.
#define ZELTA_TEXT(Class, name, field)                                                   \
    std::string Class::name() const { return get_text(rec_, field); }                   \
    void Class::set_##name(std::string_view v) { put_text(rec_, field, v); }
// The setter passes on put_number's answer: false means that the value did not fit the field, so a
// caller that ignores it can miss a failed write.
#define ZELTA_NUM(Class, name, field)                                                    \
    std::int64_t Class::name() const { return get_number(rec_, field); }                \
    bool Class::set_##name(std::int64_t v) { return put_number(rec_, field, v); }
// The index is checked inside field_of, so a bad one throws std::out_of_range from getter and
// setter alike, before the record is touched.
#define ZELTA_TEXT_AT(Class, name, field_of)                                             \
    std::string Class::name(int i) const { return get_text(rec_, field_of(i)); }        \
    void Class::set_##name(int i, std::string_view v) { put_text(rec_, field_of(i), v); }
#define ZELTA_NUM_AT(Class, name, field_of)                                              \
    std::int64_t Class::name(int i) const { return get_number(rec_, field_of(i)); }     \
    bool Class::set_##name(int i, std::int64_t v) { return put_number(rec_, field_of(i), v); }

// ---------------------------------------------------------------------------------------------
// PARAMET-REC

static_assert(end_of(ParametRec::kParSeparacao) == ParametRec::kTabelasOffset);
// The rows must end exactly where the header lines begin. Changing a row's length or the number of
// rows without moving what follows stops the build here instead of making fields overlap.
static_assert(ParametRec::kTabelasOffset + ParametRec::kTableRows * ParametRec::kTabRowLength ==
              ParametRec::kObscabeOffset);
static_assert(end_of(ParametRec::kTabPeriodo) == ParametRec::kTabRowLength);
static_assert(ParametRec::kObscabeOffset + ParametRec::kHeaderLines * ParametRec::kObscabeLength ==
              ParametRec::kObsrodaOffset);
static_assert(ParametRec::kObsrodaOffset + ParametRec::kFooterLines * ParametRec::kObsrodaLength ==
              ParametRec::kParArredond.offset);
static_assert(end_of(ParametRec::kParReferen) == ParametRec::kNotasOffset);
// Each banknote flag takes one byte, so the number of flags is also the length of the group.
static_assert(ParametRec::kNotasOffset + ParametRec::kBanknotes == ParametRec::kAdicionaisOffset);
static_assert(end_of(ParametRec::kParAdivalo) == ParametRec::kAdiRowLength);
static_assert(ParametRec::kAdicionaisOffset + ParametRec::kExtraCostRows * ParametRec::kAdiRowLength ==
              ParametRec::kParFiller.offset);
static_assert(end_of(ParametRec::kParFiller) == ParametRec::kLength);

// The initial fill already leaves the text fields blank; the number fields need their own pass,
// because spaces are not digits.
ParametRec::ParametRec() : rec_(kLength, ' ')
{
    // Numbers zero and texts blank first, then the values a new installation starts with.
    for (NumField f : {kParKey, kParCodiemp, kParNgrupos, kParDtsis, kParArredond, kParReferen})
        zero(rec_, f);
    // These amounts repeat per row and have no single constant, so the list above cannot cover
    // them.
    for (int i = 1; i <= kExtraCostRows; ++i)
        zero(rec_, adivalo_field(i));
    put_number(rec_, kParKey, 1);
    put_number(rec_, kParNgrupos, 1);
    put_number(rec_, kParArredond, 3);
    put_number(rec_, kParReferen, 30);
    for (int k = 1; k <= kBanknotes; ++k)
        put_text(rec_, notas_field(k), kYes);
    // Built at the field's own length, so the X's fill it to the last byte.
    put_text(rec_, kParRazasoc, std::string(kParRazasoc.length, 'X'));
    put_text(rec_, kParReserved, std::string(kParReserved.length, 'X'));
}

// Only the length is checked. The contents are kept as they come, and a field is interpreted when
// its getter is called.
ParametRec::ParametRec(std::string bytes) : rec_(checked_length(std::move(bytes), kLength, "PARAMET-REC")) {}

FileLayout ParametRec::file_layout() { return FileLayout{kLength, {KeyDef{kParKey.offset, kParKey.length, false}}}; }
std::string ParametRec::file_name() { return "PARAMET.NVX"; }
// The raw bytes of the key field, leading zeros included, not the number they spell. They must
// stay the same range as the KeyDef above.
std::string ParametRec::key() const { return rec_.substr(kParKey.offset, kParKey.length); }

ZELTA_NUM(ParametRec, par_key, kParKey)
ZELTA_NUM(ParametRec, codiemp, kParCodiemp)
ZELTA_TEXT(ParametRec, razasoc, kParRazasoc)
ZELTA_TEXT(ParametRec, reserved, kParReserved)
ZELTA_TEXT(ParametRec, nomecra, kParNomecra)
ZELTA_NUM(ParametRec, ngrupos, kParNgrupos)
ZELTA_NUM(ParametRec, dtsis, kParDtsis)
ZELTA_TEXT(ParametRec, senhpar, kParSenhpar)
ZELTA_TEXT(ParametRec, separacao, kParSeparacao)
ZELTA_NUM(ParametRec, arredond, kParArredond)
ZELTA_NUM(ParametRec, referen, kParReferen)
ZELTA_TEXT(ParametRec, filler, kParFiller)

namespace {

// Start of row r within the record. The field constants of the table are relative to this point.
std::size_t tab_row(int r)
{
    return element_offset("PAR-TABELAS row", r, ParametRec::kTableRows, ParametRec::kTabelasOffset,
                          ParametRec::kTabRowLength);
}

std::size_t adi_row(int i)
{
    return element_offset("PAR-ADICIONAIS row", i, ParametRec::kExtraCostRows, ParametRec::kAdicionaisOffset,
                          ParametRec::kAdiRowLength);
}

}  // namespace

// Row 1 starts at kTabelasOffset and row 2 one kTabRowLength later; shifted then moves the
// row-relative field there. The other columns differ only in the constant.
TextField ParametRec::tab_codibco_field(int r) { return shifted(kTabCodibco, tab_row(r)); }
TextField ParametRec::tab_departa_field(int r) { return shifted(kTabDeparta, tab_row(r)); }
TextField ParametRec::tab_situaca_field(int r) { return shifted(kTabSituaca, tab_row(r)); }
TextField ParametRec::tab_lancrec_field(int r) { return shifted(kTabLancrec, tab_row(r)); }
TextField ParametRec::tab_periodo_field(int r) { return shifted(kTabPeriodo, tab_row(r)); }

ZELTA_TEXT_AT(ParametRec, tab_codibco, tab_codibco_field)
ZELTA_TEXT_AT(ParametRec, tab_departa, tab_departa_field)
ZELTA_TEXT_AT(ParametRec, tab_situaca, tab_situaca_field)
ZELTA_TEXT_AT(ParametRec, tab_lancrec, tab_lancrec_field)
ZELTA_TEXT_AT(ParametRec, tab_periodo, tab_periodo_field)

TextField ParametRec::obscabe_field(int i)
{
    // A line is a single field, so the stride between lines is also the field's length and no
    // shift is needed.
    return TextField{element_offset("PAR-OBSCABE line", i, kHeaderLines, kObscabeOffset, kObscabeLength),
                     kObscabeLength};
}

TextField ParametRec::obsroda_field(int i)
{
    return TextField{element_offset("PAR-OBSRODA line", i, kFooterLines, kObsrodaOffset, kObsrodaLength),
                     kObsrodaLength};
}

ZELTA_TEXT_AT(ParametRec, obscabe, obscabe_field)
ZELTA_TEXT_AT(ParametRec, obsroda, obsroda_field)

TextField ParametRec::notas_field(int k)
{
    // A stride of 1 puts flag k at kNotasOffset + k - 1.
    return TextField{element_offset("PAR-NOTAS flag", k, kBanknotes, kNotasOffset, 1), 1};
}

ZELTA_TEXT_AT(ParametRec, notas, notas_field)

TextField ParametRec::adidesc_field(int i) { return shifted(kParAdidesc, adi_row(i)); }
NumField ParametRec::adivalo_field(int i) { return shifted(kParAdivalo, adi_row(i)); }

ZELTA_TEXT_AT(ParametRec, adidesc, adidesc_field)
ZELTA_NUM_AT(ParametRec, adivalo, adivalo_field)

// ---------------------------------------------------------------------------------------------
// EVENTOS-REC

static_assert(end_of(EventosRec::kEvtKey) == EventosRec::kEntriesOffset);
static_assert(end_of(EventosRec::kEvtSinal) == EventosRec::kEntryLength);
// The entries run to the end of the record, so adding a pay code or widening an entry changes
// kLength, and with it the length that stored records must have.
static_assert(EventosRec::kEntriesOffset + EventosRec::kPayCodes * EventosRec::kEntryLength == EventosRec::kLength);

EventosRec::EventosRec() : rec_(kLength, ' ')
{
    for (int c = 1; c <= kPayCodes; ++c)
        blank_entry(c);
    // blank_entry does not reach the key, which would otherwise still hold the spaces of the
    // initial fill.
    put_number(rec_, kEvtKey, 1);
}

EventosRec::EventosRec(std::string bytes) : rec_(checked_length(std::move(bytes), kLength, "EVENTOS-REC")) {}

FileLayout EventosRec::file_layout() { return FileLayout{kLength, {KeyDef{kEvtKey.offset, kEvtKey.length, false}}}; }
std::string EventosRec::file_name() { return "EVENTOS.NVX"; }
std::string EventosRec::key() const { return rec_.substr(kEvtKey.offset, kEvtKey.length); }

ZELTA_NUM(EventosRec, evt_key, kEvtKey)

std::size_t EventosRec::entry_offset(int c)
{
    return element_offset("PAY-CODE-ENTRY", c, kPayCodes, kEntriesOffset, kEntryLength);
}

TextField EventosRec::desceve_field(int c) { return shifted(kEvtDesceve, entry_offset(c)); }
TextField EventosRec::ref_field(int c) { return shifted(kEvtRef, entry_offset(c)); }
TextField EventosRec::tipo_field(int c) { return shifted(kEvtTipo, entry_offset(c)); }
TextField EventosRec::base_field(int c) { return shifted(kEvtBase, entry_offset(c)); }
TextField EventosRec::forma_field(int c) { return shifted(kEvtForma, entry_offset(c)); }
NumField EventosRec::valfixo_field(int c) { return shifted(kEvtValfixo, entry_offset(c)); }
NumField EventosRec::perfixo_field(int c) { return shifted(kEvtPerfixo, entry_offset(c)); }
TextField EventosRec::sinal_field(int c) { return shifted(kEvtSinal, entry_offset(c)); }

ZELTA_TEXT_AT(EventosRec, desceve, desceve_field)
ZELTA_TEXT_AT(EventosRec, ref, ref_field)
ZELTA_TEXT_AT(EventosRec, tipo, tipo_field)
ZELTA_TEXT_AT(EventosRec, base, base_field)
ZELTA_TEXT_AT(EventosRec, forma, forma_field)
ZELTA_NUM_AT(EventosRec, valfixo, valfixo_field)
ZELTA_NUM_AT(EventosRec, perfixo, perfixo_field)
ZELTA_TEXT_AT(EventosRec, sinal, sinal_field)

void EventosRec::blank_entry(int c)
{
    // Texts and numbers are emptied differently, so the entry cannot be cleared as one run. A
    // field added to the entry has to be added here too, or it keeps its old value.
    for (TextField f : {desceve_field(c), ref_field(c), tipo_field(c), base_field(c), forma_field(c), sinal_field(c)})
        blank(rec_, f);
    zero(rec_, valfixo_field(c));
    zero(rec_, perfixo_field(c));
}

// The description alone decides. An entry with a value or a type but a description of nothing but
// spaces counts as not registered.
bool EventosRec::registered(int c) const { return !rtrim(get_text(rec_, desceve_field(c))).empty(); }

// ---------------------------------------------------------------------------------------------
// FUNCION

static_assert(end_of(Funcion::kCodifun) == Funcion::kNomefun.offset);
// alt_key() and the second key of file_layout read the name and the second copy of the code as one
// span, so nothing may come between them.
static_assert(end_of(Funcion::kNomefun) == Funcion::kCodifunAlt.offset);
static_assert(end_of(Funcion::kNdigito) == Funcion::kSlotsOffset);
static_assert(end_of(Funcion::kSlotPerfixo) == Funcion::kSlotLength);
// The slots must fill their group exactly, since slot_offset steps by kGroupLength between groups
// and by kSlotLength within one.
static_assert(Funcion::kSlotsPerGroup * Funcion::kSlotLength == Funcion::kGroupLength);
static_assert(Funcion::kSlotsOffset + Funcion::kSlotGroups * Funcion::kGroupLength == Funcion::kObserva.offset);
static_assert(end_of(Funcion::kObserva) == Funcion::kFunReserved.offset);
static_assert(end_of(Funcion::kFunReserved) == Funcion::kLength);
// The confirming mark and its code have no bytes of their own: they lie at the start of the
// reserved field. Writing fun_reserved can therefore overwrite a mark, and setting a mark changes
// what fun_reserved returns.
static_assert(Funcion::kConfirmingMark.offset == Funcion::kFunReserved.offset &&
              end_of(Funcion::kConfirmingMark) == Funcion::kConfirmingCode.offset &&
              end_of(Funcion::kConfirmingCode) <= end_of(Funcion::kFunReserved));

// The name is left blank, so a new record answers true to is_reservation() until a name is set.
Funcion::Funcion() : rec_(kLength, ' ')
{
    for (NumField f : {kCodifun, kCodifunAlt, kNumecpf, kDatadmi, kDatdemi, kValosal, kValogrt, kValocxa, kDeparta,
                       kSituaca, kPeriodo, kNrgrupo, kCodibco, kAgencia, kNrconta, kNdigito})
        zero(rec_, f);
    // Slots repeat in two dimensions, groups and places within a group, and both count from 1.
    for (int g = 1; g <= kSlotGroups; ++g)
        for (int i = 1; i <= kSlotsPerGroup; ++i)
            clear_slot(g, i);
}

Funcion::Funcion(std::string bytes) : rec_(checked_length(std::move(bytes), kLength, "FUNCION")) {}

FileLayout Funcion::file_layout()
{
    // The second key is the name followed by the code, so employees who share a name still have
    // different keys as long as their codes differ.
    return FileLayout{kLength,
                      {KeyDef{kCodifun.offset, kCodifun.length, false},
                       KeyDef{kNomefun.offset, kNomefun.length + kCodifunAlt.length, true}}};
}

std::string Funcion::file_name() { return "FUNCION.NVX"; }
std::string Funcion::key() const { return rec_.substr(kCodifun.offset, kCodifun.length); }
// The name enters at its full width, trailing spaces included. A search key has to be padded the
// same way to match.
std::string Funcion::alt_key() const { return rec_.substr(kNomefun.offset, kNomefun.length + kCodifunAlt.length); }

// A record with a name is still a reservation while it carries the permanent mark with a non-zero
// code. The provisional mark, read by confirming_into(), does not count here.
bool Funcion::is_reservation() const { return rtrim(get_text(rec_, kNomefun)).empty() || confirming_from() != 0; }

namespace {

// A mark is its letter and six digits: any other byte there (a blank, a sign, a foreign
// program's text) makes it no mark, never a code read from the digits' low bits.
std::int64_t confirming_code(const std::string& rec, std::string_view mark)
{
    // Zero means that this mark is absent, so a mark followed by 000000 reads the same as no mark
    // at all.
    if (get_text(rec, Funcion::kConfirmingMark) != mark)
        return 0;
    const std::string_view code(rec.data() + Funcion::kConfirmingCode.offset, Funcion::kConfirmingCode.length);
    if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return get_number(rec, Funcion::kConfirmingCode);
}

void mark_confirming(std::string& rec, std::string_view mark, std::int64_t code)
{
    put_text(rec, Funcion::kConfirmingMark, mark);
    // Only the last six digits are kept: 1234567 is stored as 234567. A code reads back unchanged
    // only from 1 to 999999.
    put_number(rec, Funcion::kConfirmingCode, code % 1000000);
}

}  // namespace

// The mark says what this record is, and the code names the other one: a provisional record holds
// the permanent code, a permanent record the provisional one. Both pairs of methods share one mark
// and one code, so setting either replaces the other.
std::int64_t Funcion::confirming_into() const { return confirming_code(rec_, kMarkProvisional); }
std::int64_t Funcion::confirming_from() const { return confirming_code(rec_, kMarkPermanent); }
void Funcion::set_confirming_into(std::int64_t permanent) { mark_confirming(rec_, kMarkProvisional, permanent); }
void Funcion::set_confirming_from(std::int64_t provisional) { mark_confirming(rec_, kMarkPermanent, provisional); }
void Funcion::clear_confirming()
{
    put_text(rec_, kConfirmingMark, "");
    // The same bytes as the number field, described as text so that the code can be blanked;
    // put_number would leave digits behind.
    put_text(rec_, TextField{kConfirmingCode.offset, kConfirmingCode.length}, "");
}

ZELTA_NUM(Funcion, codifun, kCodifun)
ZELTA_TEXT(Funcion, nomefun, kNomefun)
ZELTA_NUM(Funcion, codifun_alt, kCodifunAlt)
ZELTA_TEXT(Funcion, nomecra, kNomecra)
ZELTA_NUM(Funcion, numecpf, kNumecpf)
ZELTA_TEXT(Funcion, numerrg, kNumerrg)
ZELTA_NUM(Funcion, datadmi, kDatadmi)
ZELTA_NUM(Funcion, datdemi, kDatdemi)
ZELTA_NUM(Funcion, valosal, kValosal)
ZELTA_NUM(Funcion, valogrt, kValogrt)
ZELTA_NUM(Funcion, valocxa, kValocxa)
ZELTA_NUM(Funcion, departa, kDeparta)
ZELTA_TEXT(Funcion, nocargo, kNocargo)
ZELTA_NUM(Funcion, situaca, kSituaca)
ZELTA_NUM(Funcion, periodo, kPeriodo)
ZELTA_NUM(Funcion, nrgrupo, kNrgrupo)
ZELTA_NUM(Funcion, codibco, kCodibco)
ZELTA_NUM(Funcion, agencia, kAgencia)
ZELTA_NUM(Funcion, nrconta, kNrconta)
ZELTA_NUM(Funcion, ndigito, kNdigito)
ZELTA_TEXT(Funcion, observa, kObserva)
ZELTA_TEXT(Funcion, fun_reserved, kFunReserved)

std::size_t Funcion::slot_offset(int g, int i)
{
    // The group's start serves as the base for its slots. Each index is checked against its own
    // limit, so a slot number past the end of a group throws instead of landing in the next group.
    const std::size_t group = element_offset("PAY-CODE-SLOT group", g, kSlotGroups, kSlotsOffset, kGroupLength);
    return element_offset("PAY-CODE-SLOT", i, kSlotsPerGroup, group, kSlotLength);
}

NumField Funcion::slot_codieve_field(int g, int i) { return shifted(kSlotCodieve, slot_offset(g, i)); }
NumField Funcion::slot_valfixo_field(int g, int i) { return shifted(kSlotValfixo, slot_offset(g, i)); }
NumField Funcion::slot_perfixo_field(int g, int i) { return shifted(kSlotPerfixo, slot_offset(g, i)); }

std::int64_t Funcion::slot_codieve(int g, int i) const { return get_number(rec_, slot_codieve_field(g, i)); }
// False means that the code did not fit the slot, as with the other two slot setters.
bool Funcion::set_slot_codieve(int g, int i, std::int64_t code) { return put_number(rec_, slot_codieve_field(g, i), code); }
Centavos Funcion::slot_valfixo(int g, int i) const { return get_number(rec_, slot_valfixo_field(g, i)); }
bool Funcion::set_slot_valfixo(int g, int i, Centavos v) { return put_number(rec_, slot_valfixo_field(g, i), v); }
std::int64_t Funcion::slot_perfixo(int g, int i) const { return get_number(rec_, slot_perfixo_field(g, i)); }
bool Funcion::set_slot_perfixo(int g, int i, std::int64_t v) { return put_number(rec_, slot_perfixo_field(g, i), v); }

void Funcion::clear_slot(int g, int i)
{
    // Clears the whole slot as if it were one long number. This works because its fields are all
    // numbers; a text field added to the slot would be filled with zeros too.
    zero(rec_, NumField{slot_offset(g, i), kSlotLength});
}

// The types do not follow the order of the groups, so each pair is spelled out. An unknown type
// gives 0, which is below the first group, so passing it on to a slot method throws.
int Funcion::slot_group_for_type(std::int64_t tiporec)
{
    switch (tiporec) {
    case 2: return kEveSal;
    case 1: return kEveAdi;
    case 4: return kEve13o;
    case 3: return kEveA13;
    default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// RECIBOS

static_assert(end_of(Recibos::kRecCodifun) == Recibos::kRecDatarec.offset);
static_assert(end_of(Recibos::kRecDatarec) == Recibos::kRecCodifunAlt.offset);
static_assert(end_of(Recibos::kRecCodifunAlt) == Recibos::kTiporec.offset);
static_assert(end_of(Recibos::kTiporec) == Recibos::kKeyLength && Recibos::kKeyLength == Recibos::kLinesOffset);
// The alternate key is the tail of the primary key, not separate bytes, so changing the date, the
// second code or the type changes both keys.
static_assert(Recibos::kAltKeyOffset == Recibos::kRecDatarec.offset &&
              Recibos::kAltKeyOffset + Recibos::kAltKeyLength == Recibos::kKeyLength);
static_assert(end_of(Recibos::kValoeve) == Recibos::kLineLength);
static_assert(Recibos::kLinesOffset + Recibos::kPayLines * Recibos::kLineLength == Recibos::kVltotal.offset);
static_assert(end_of(Recibos::kVltotal) == Recibos::kVlbanco.offset);
static_assert(end_of(Recibos::kVlbanco) == Recibos::kVlcaixa.offset);
static_assert(end_of(Recibos::kVlcaixa) == Recibos::kRecReserved.offset);
static_assert(end_of(Recibos::kRecReserved) == Recibos::kLength);

std::string_view Recibos::type_name(std::int64_t t)
{
    // An unknown type gives an empty name, not an exception. The test must come before the cast,
    // as type 1 is element 0 and type 0 would index far outside the table.
    if (t < 1 || t > kTypes)
        return {};
    return kTypeNames[static_cast<std::size_t>(t - 1)];
}

// Every byte starts as a space or a zero, so unposted() is false on a new payslip.
Recibos::Recibos() : rec_(kLength, ' ')
{
    for (NumField f : {kRecCodifun, kRecDatarec, kRecCodifunAlt, kTiporec, kVltotal, kVlbanco, kVlcaixa})
        zero(rec_, f);
    for (int i = 1; i <= kPayLines; ++i)
        clear_line(i);
}

Recibos::Recibos(std::string bytes) : rec_(checked_length(std::move(bytes), kLength, "RECIBOS")) {}

// The employee code is stored on both sides of the date. The primary key reads employee, date,
// code, type; skipping the first field gives date, code, type, which puts payslips in date order.
FileLayout Recibos::file_layout()
{
    // Key 2, kept by the storage beside the record's own keys: (type, date, employee), so that
    // the dates of one payslip type are found without reading the other types' payslips.
    return FileLayout{kLength,
                      {KeyDef{kRecCodifun.offset, kKeyLength, false}, KeyDef{kAltKeyOffset, kAltKeyLength, true},
                       KeyDef{kTiporec.offset, kTiporec.length, true,
                              {KeyPart{kRecDatarec.offset, kRecDatarec.length}, KeyPart{kRecCodifun.offset, kRecCodifun.length}}}}};
}

std::string Recibos::file_name() { return "RECIBOS.NVX"; }
std::string Recibos::key() const { return rec_.substr(0, kKeyLength); }
std::string Recibos::alt_key() const { return rec_.substr(kAltKeyOffset, kAltKeyLength); }

namespace {

constexpr std::int64_t kEightDigits = 100000000;

std::int64_t low_eight_digits(std::int64_t date)
{
    // The remainder of a negative number is negative too, and would give negative days and months
    // further on.
    if (date < 0)
        throw std::invalid_argument("a date is never negative");
    // Keeps the last eight digits: 119990315 becomes 19990315.
    return date % kEightDigits;
}

}  // namespace

// Puts the year first so that comparing the digits compares the dates: 5032020 splits into day 5,
// month 3, year 2020 and becomes 20200305. The parts are not checked against a calendar, and 0
// stays 0.
std::int64_t Recibos::stored_date(std::int64_t ddmmyyyy)
{
    const std::int64_t d = low_eight_digits(ddmmyyyy);
    const std::int64_t day = d / 1000000, month = d / 10000 % 100, year = d % 10000;
    return year * 10000 + month * 100 + day;
}

// The inverse of stored_date: 20200305 becomes 5032020, with no leading zero, since the result is
// a number.
std::int64_t Recibos::screen_date(std::int64_t yyyymmdd)
{
    const std::int64_t d = low_eight_digits(yyyymmdd);
    const std::int64_t year = d / 10000, month = d / 100 % 100, day = d % 100;
    return day * 1000000 + month * 10000 + year;
}

// The key starts at the record's first byte, so the record's field constants also fit this shorter
// string. A value that does not fit throws, as a cut one could name another payslip.
std::string Recibos::make_key(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type)
{
    std::string k(kKeyLength, '0');
    // One argument fills both copies of the code, so a key made here cannot have them disagree.
    if (!put_number(k, kRecCodifun, employee) || !put_number(k, kRecCodifunAlt, employee))
        throw std::invalid_argument("employee code " + std::to_string(employee) + " does not fit a payslip key");
    if (!put_number(k, kRecDatarec, yyyymmdd))
        throw std::invalid_argument("date " + std::to_string(yyyymmdd) + " does not fit a payslip key");
    if (!put_number(k, kTiporec, type))
        throw std::invalid_argument("payslip type " + std::to_string(type) + " does not fit a payslip key");
    return k;
}

void Recibos::set_key(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type)
{
    // make_key finishes before the record is touched, so a value that does not fit leaves the old
    // key in place. The replacement has the same length, and the fields after it do not move.
    rec_.replace(0, kKeyLength, make_key(employee, yyyymmdd, type));
}

// These setters change one key field each. Changing the employee this way takes both rec_codifun
// and rec_codifun_alt; set_key does it in one step.
ZELTA_NUM(Recibos, rec_codifun, kRecCodifun)
ZELTA_NUM(Recibos, rec_datarec, kRecDatarec)
ZELTA_NUM(Recibos, rec_codifun_alt, kRecCodifunAlt)
ZELTA_NUM(Recibos, tiporec, kTiporec)

std::size_t Recibos::line_offset(int i) { return element_offset("PAY-LINE", i, kPayLines, kLinesOffset, kLineLength); }
NumField Recibos::codieve_field(int i) { return shifted(kCodieve, line_offset(i)); }
NumField Recibos::referen_field(int i) { return shifted(kReferen, line_offset(i)); }
TextField Recibos::vencdes_field(int i) { return shifted(kVencdes, line_offset(i)); }
NumField Recibos::valoeve_field(int i) { return shifted(kValoeve, line_offset(i)); }

ZELTA_NUM_AT(Recibos, codieve, codieve_field)
ZELTA_NUM_AT(Recibos, referen, referen_field)
ZELTA_TEXT_AT(Recibos, vencdes, vencdes_field)
ZELTA_NUM_AT(Recibos, valoeve, valoeve_field)

void Recibos::clear_line(int i)
{
    // A line mixes numbers with a text, so it is cleared field by field and not as one run of
    // zeros like a slot of Funcion.
    zero(rec_, codieve_field(i));
    zero(rec_, referen_field(i));
    blank(rec_, vencdes_field(i));
    zero(rec_, valoeve_field(i));
}

ZELTA_NUM(Recibos, vltotal, kVltotal)
ZELTA_NUM(Recibos, vlbanco, kVlbanco)
ZELTA_NUM(Recibos, vlcaixa, kVlcaixa)
ZELTA_TEXT(Recibos, rec_reserved, kRecReserved)

bool Recibos::unposted() const { return get_text(rec_, kRecUnposted) == "N"; }
// Only N marks a payslip as unposted. A space, or any other text in that field, reads as false.
void Recibos::set_unposted(bool unposted) { put_text(rec_, kRecUnposted, unposted ? "N" : " "); }

#undef ZELTA_TEXT
#undef ZELTA_NUM
#undef ZELTA_TEXT_AT
#undef ZELTA_NUM_AT

}  // namespace zelta
