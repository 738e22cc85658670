#pragma once
// The four data records of the system, each a fixed-width Windows-1252 byte string of its exact
// length, with named accessors over the byte layout. Every module reads and writes the records
// through these classes (or, for a ranged move such as keeping the low digits of a total, through
// their field constants), so no offset is written anywhere else.
//
// Conventions of the accessors:
// - Text getters return the whole field, trailing blanks included (the system compares texts with
//   blank-filled literals byte for byte); text setters cut at the width and blank-fill.
// - Number getters read the digits (low four bits of each byte) as the scaled integer: centavos for
//   amounts, hundredths for percentages, the plain number for codes and for dates (DDMMYYYY or
//   YYYYMMDD as stored). Number setters refuse a negative value or one wider than the field:
//   they return false and leave the field as it was.
// - Repeated groups are addressed from 1, as the system numbers them; an index outside its range
//   throws std::out_of_range.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "zelta/fields.h"
#include "zelta/keyed_file.h"

namespace zelta {

namespace record_layout {

constexpr TextField shifted(TextField f, std::size_t by) { return TextField{f.offset + by, f.length}; }
constexpr NumField shifted(NumField f, std::size_t by) { return NumField{f.offset + by, f.length, f.decimals}; }

// Offset of element `index` (1..count) of a repeated group; std::out_of_range otherwise.
std::size_t element_offset(const char* group, int index, int count, std::size_t first, std::size_t stride);

}  // namespace record_layout

// PARAMET-REC: the one record (key "1") of the settings file PARAMET.NVX.
class ParametRec {
public:
    static constexpr std::size_t kLength = 1875;

    static constexpr NumField kParKey{0, 1};
    static constexpr NumField kParCodiemp{1, 3};
    static constexpr TextField kParRazasoc{4, 40};
    static constexpr TextField kParReserved{44, 20};
    static constexpr TextField kParNomecra{64, 25};
    static constexpr NumField kParNgrupos{89, 1};
    static constexpr NumField kParDtsis{90, 8};  // DDMMYYYY
    static constexpr TextField kParSenhpar{98, 10};
    static constexpr TextField kParSeparacao{108, 1};

    // PAR-TABELAS: 20 rows PAR-TAB-ROW; the field constants below are relative to their row.
    static constexpr int kTableRows = 20;
    static constexpr std::size_t kTabelasOffset = 109;
    static constexpr std::size_t kTabRowLength = 49;
    static constexpr TextField kTabCodibco{0, 3};
    static constexpr TextField kTabDeparta{3, 15};
    static constexpr TextField kTabSituaca{18, 15};
    static constexpr TextField kTabLancrec{33, 1};
    static constexpr TextField kTabPeriodo{34, 15};

    static constexpr int kHeaderLines = 4;
    static constexpr std::size_t kObscabeOffset = 1089;
    static constexpr std::size_t kObscabeLength = 70;
    static constexpr int kFooterLines = 4;
    static constexpr std::size_t kObsrodaOffset = 1369;
    static constexpr std::size_t kObsrodaLength = 50;

    static constexpr NumField kParArredond{1569, 1};
    static constexpr NumField kParReferen{1570, 3};

    // PAR-NOTAS: one "S"/"N" flag per banknote, largest first.
    static constexpr int kBanknotes = 7;
    static constexpr std::size_t kNotasOffset = 1573;
    static constexpr std::array<int, kBanknotes> kBanknoteReais{100, 50, 20, 10, 5, 2, 1};

    // PAR-ADICIONAIS: 5 rows PAR-ADI-ROW; field constants relative to their row.
    static constexpr int kExtraCostRows = 5;
    static constexpr std::size_t kAdicionaisOffset = 1580;
    static constexpr std::size_t kAdiRowLength = 39;
    static constexpr TextField kParAdidesc{0, 30};
    static constexpr NumField kParAdivalo{30, 9, 2};

    static constexpr TextField kParFiller{1775, 100};

    // Value sets of the coded fields.
    static constexpr std::string_view kSeparacaoBanco = "B";
    static constexpr std::string_view kSeparacaoGrt = "G";
    static constexpr std::string_view kSeparacaoTodos = "T";
    static constexpr std::string_view kYes = "S";  // PAR-NOTAS, TAB-LANCREC
    static constexpr std::string_view kNo = "N";

    // The record as the shell creates it.
    ParametRec();
    // A record read from the file; std::invalid_argument unless exactly kLength bytes.
    explicit ParametRec(std::string bytes);

    const std::string& bytes() const { return rec_; }
    std::string& bytes() { return rec_; }

    static FileLayout file_layout();
    static std::string file_name();  // "PARAMET.NVX"
    std::string key() const;         // PAR-KEY, one byte

    std::int64_t par_key() const;
    bool set_par_key(std::int64_t v);
    std::int64_t codiemp() const;
    bool set_codiemp(std::int64_t v);
    std::string razasoc() const;
    void set_razasoc(std::string_view cp1252);
    std::string reserved() const;
    void set_reserved(std::string_view cp1252);
    std::string nomecra() const;
    void set_nomecra(std::string_view cp1252);
    std::int64_t ngrupos() const;
    bool set_ngrupos(std::int64_t v);
    std::int64_t dtsis() const;
    bool set_dtsis(std::int64_t ddmmyyyy);
    std::string senhpar() const;
    void set_senhpar(std::string_view cp1252);
    std::string separacao() const;
    void set_separacao(std::string_view cp1252);

    // Row r = 1..20 of PAR-TABELAS.
    static TextField tab_codibco_field(int r);
    static TextField tab_departa_field(int r);
    static TextField tab_situaca_field(int r);
    static TextField tab_lancrec_field(int r);
    static TextField tab_periodo_field(int r);
    std::string tab_codibco(int r) const;
    void set_tab_codibco(int r, std::string_view cp1252);
    std::string tab_departa(int r) const;
    void set_tab_departa(int r, std::string_view cp1252);
    std::string tab_situaca(int r) const;
    void set_tab_situaca(int r, std::string_view cp1252);
    std::string tab_lancrec(int r) const;
    void set_tab_lancrec(int r, std::string_view cp1252);
    std::string tab_periodo(int r) const;
    void set_tab_periodo(int r, std::string_view cp1252);

    // Header lines i = 1..4, footer lines i = 1..4.
    static TextField obscabe_field(int i);
    static TextField obsroda_field(int i);
    std::string obscabe(int i) const;
    void set_obscabe(int i, std::string_view cp1252);
    std::string obsroda(int i) const;
    void set_obsroda(int i, std::string_view cp1252);

    std::int64_t arredond() const;
    bool set_arredond(std::int64_t v);
    std::int64_t referen() const;
    bool set_referen(std::int64_t v);

    // Banknote flag k = 1..7 (R$100 .. R$1).
    static TextField notas_field(int k);
    std::string notas(int k) const;
    void set_notas(int k, std::string_view cp1252);

    // Extra-cost row i = 1..5.
    static TextField adidesc_field(int i);
    static NumField adivalo_field(int i);
    std::string adidesc(int i) const;
    void set_adidesc(int i, std::string_view cp1252);
    Centavos adivalo(int i) const;
    bool set_adivalo(int i, Centavos v);

    std::string filler() const;
    void set_filler(std::string_view cp1252);

private:
    std::string rec_;
};

// EVENTOS-REC: the one record (key "1") of the pay-code file EVENTOS.NVX. Pay code c (1..150)
// is entry c; the code itself is never stored.
class EventosRec {
public:
    static constexpr std::size_t kLength = 10351;

    static constexpr NumField kEvtKey{0, 1};

    // PAY-CODE-ENTRY c at 1 + 69 * (c - 1); the field constants are relative to the entry.
    static constexpr int kPayCodes = 150;
    static constexpr std::size_t kEntriesOffset = 1;
    static constexpr std::size_t kEntryLength = 69;
    static constexpr TextField kEvtDesceve{0, 29};
    static constexpr TextField kEvtRef{29, 1};
    static constexpr TextField kEvtTipo{30, 10};
    static constexpr TextField kEvtBase{40, 11};
    static constexpr TextField kEvtForma{51, 5};
    static constexpr NumField kEvtValfixo{56, 7, 2};
    static constexpr NumField kEvtPerfixo{63, 5, 2};
    static constexpr TextField kEvtSinal{68, 1};

    // The values the text fields hold, as stored (Windows-1252; the field blank-fills them).
    static constexpr std::string_view kRefYes = "S";
    static constexpr std::string_view kRefNo = "N";
    static constexpr std::string_view kTipoVencimento = "Vencimento";
    static constexpr std::string_view kTipoDesconto = "Desconto";
    static constexpr std::string_view kBaseSalario = "Sal\xE1rio";
    static constexpr std::string_view kBaseGrt = "GRT";
    static constexpr std::string_view kBaseSalarioGrt = "Sal\xE1rio+GRT";
    static constexpr std::string_view kFormaBanco = "Banco";
    static constexpr std::string_view kFormaGrt = "GRT";
    static constexpr std::string_view kSinalPercent = " ";
    static constexpr std::string_view kSinalPlus = "+";
    static constexpr std::string_view kSinalMinus = "-";

    // A new blank table: EVT-KEY 1, all 150 entries blank (texts blank, value and percentage 0).
    EventosRec();
    explicit EventosRec(std::string bytes);

    const std::string& bytes() const { return rec_; }
    std::string& bytes() { return rec_; }

    static FileLayout file_layout();
    static std::string file_name();  // "EVENTOS.NVX"
    std::string key() const;         // EVT-KEY, one byte

    std::int64_t evt_key() const;
    bool set_evt_key(std::int64_t v);

    // Offset of entry c (1..150).
    static std::size_t entry_offset(int c);
    static TextField desceve_field(int c);
    static TextField ref_field(int c);
    static TextField tipo_field(int c);
    static TextField base_field(int c);
    static TextField forma_field(int c);
    static NumField valfixo_field(int c);
    static NumField perfixo_field(int c);
    static TextField sinal_field(int c);

    std::string desceve(int c) const;
    void set_desceve(int c, std::string_view cp1252);
    std::string ref(int c) const;
    void set_ref(int c, std::string_view cp1252);
    std::string tipo(int c) const;
    void set_tipo(int c, std::string_view cp1252);
    std::string base(int c) const;
    void set_base(int c, std::string_view cp1252);
    std::string forma(int c) const;
    void set_forma(int c, std::string_view cp1252);
    Centavos valfixo(int c) const;
    bool set_valfixo(int c, Centavos v);
    std::int64_t perfixo(int c) const;  // hundredths of a percent
    bool set_perfixo(int c, std::int64_t hundredths);
    std::string sinal(int c) const;
    void set_sinal(int c, std::string_view cp1252);

    // Entry c blank as a new table has it: texts blank, value and percentage 0.
    void blank_entry(int c);
    // A pay code whose description is all blanks is not registered, whatever else it holds.
    bool registered(int c) const;

private:
    std::string rec_;
};

// FUNCION: the employee record of FUNCION.NVX, primary key CODIFUN, alternate key FUN-ALT-KEY
// (NOMEFUN + CODIFUN-ALT, duplicates allowed).
class Funcion {
public:
    static constexpr std::size_t kLength = 1481;

    static constexpr NumField kCodifun{0, 6};
    static constexpr TextField kNomefun{6, 45};
    static constexpr NumField kCodifunAlt{51, 6};
    static constexpr TextField kNomecra{57, 15};
    static constexpr NumField kNumecpf{72, 11};
    static constexpr TextField kNumerrg{83, 17};
    static constexpr NumField kDatadmi{100, 8};  // DDMMYYYY, 0 = none
    static constexpr NumField kDatdemi{108, 8};  // DDMMYYYY, 0 = still employed
    static constexpr NumField kValosal{116, 7, 2};
    static constexpr NumField kValogrt{123, 7, 2};
    static constexpr NumField kValocxa{130, 7, 2};
    static constexpr NumField kDeparta{137, 2};  // row of PAR-TABELAS, 0 = none
    static constexpr TextField kNocargo{139, 20};
    static constexpr NumField kSituaca{159, 2};
    static constexpr NumField kPeriodo{161, 2};
    static constexpr NumField kNrgrupo{163, 1};
    static constexpr NumField kCodibco{164, 2};
    static constexpr NumField kAgencia{166, 7};
    static constexpr NumField kNrconta{173, 7};
    static constexpr NumField kNdigito{180, 1};

    // Four groups of 20 PAY-CODE-SLOT: slot i of group g at 181 + 300 * (g - 1) + 15 * (i - 1).
    // Slot field constants are relative to the slot.
    static constexpr int kSlotGroups = 4;
    static constexpr int kSlotsPerGroup = 20;
    static constexpr std::size_t kSlotsOffset = 181;
    static constexpr std::size_t kGroupLength = 300;
    static constexpr std::size_t kSlotLength = 15;
    static constexpr NumField kSlotCodieve{0, 3};  // 000 = empty slot
    static constexpr NumField kSlotValfixo{3, 7, 2};
    static constexpr NumField kSlotPerfixo{10, 5, 2};
    // Groups in record order.
    static constexpr int kEveSal = 1;  // fills payslips of type 2
    static constexpr int kEveAdi = 2;  // type 1
    static constexpr int kEve13o = 3;  // type 4
    static constexpr int kEveA13 = 4;  // type 3

    static constexpr TextField kObserva{1381, 50};
    static constexpr TextField kFunReserved{1431, 50};
    // Within FUN-RESERVED: the hire confirmation's mark and the other code.
    static constexpr TextField kConfirmingMark{1431, 1};
    static constexpr NumField kConfirmingCode{1432, 6};
    static constexpr std::string_view kMarkProvisional = "P";
    static constexpr std::string_view kMarkPermanent = "E";

    // Every field at its start value: digits zeros, texts blanks, all 80 slots empty.
    Funcion();
    explicit Funcion(std::string bytes);

    const std::string& bytes() const { return rec_; }
    std::string& bytes() { return rec_; }

    static FileLayout file_layout();
    static std::string file_name();  // "FUNCION.NVX"
    std::string key() const;         // CODIFUN, 6 bytes
    std::string alt_key() const;     // NOMEFUN + CODIFUN-ALT, 51 bytes

    // A reservation: a code taken by the employee form for an employee being added, whose name
    // has not been saved yet (NOMEFUN all blanks), or the copy a hire confirmation writes under
    // the permanent code before the move is done (confirming_from(); written nameless, so that
    // an older build passes it over too). It is no employee: readers outside the employee form
    // skip it (no payslip, listing or report line for it).
    bool is_reservation() const;

    // A hire confirmation under way marks both records in FUN-RESERVED (docs/records.md): the
    // provisional record names the permanent code it moves to, and stays the employee readers
    // see, though no payslip is posted for it; the copy under the permanent code names the
    // provisional one (zelta/hire_confirmation.h). A mark is "P" or "E" and six digits: 0 when
    // the record carries none, or any other byte stands there.
    std::int64_t confirming_into() const;
    std::int64_t confirming_from() const;
    void set_confirming_into(std::int64_t permanent);
    void set_confirming_from(std::int64_t provisional);
    void clear_confirming();

    std::int64_t codifun() const;
    bool set_codifun(std::int64_t v);
    std::string nomefun() const;
    void set_nomefun(std::string_view cp1252);
    std::int64_t codifun_alt() const;
    bool set_codifun_alt(std::int64_t v);
    std::string nomecra() const;
    void set_nomecra(std::string_view cp1252);
    std::int64_t numecpf() const;
    bool set_numecpf(std::int64_t v);
    std::string numerrg() const;
    void set_numerrg(std::string_view cp1252);
    std::int64_t datadmi() const;
    bool set_datadmi(std::int64_t ddmmyyyy);
    std::int64_t datdemi() const;
    bool set_datdemi(std::int64_t ddmmyyyy);
    Centavos valosal() const;
    bool set_valosal(Centavos v);
    Centavos valogrt() const;
    bool set_valogrt(Centavos v);
    Centavos valocxa() const;
    bool set_valocxa(Centavos v);
    std::int64_t departa() const;
    bool set_departa(std::int64_t row);
    std::string nocargo() const;
    void set_nocargo(std::string_view cp1252);
    std::int64_t situaca() const;
    bool set_situaca(std::int64_t row);
    std::int64_t periodo() const;
    bool set_periodo(std::int64_t row);
    std::int64_t nrgrupo() const;
    bool set_nrgrupo(std::int64_t v);
    std::int64_t codibco() const;
    bool set_codibco(std::int64_t row);
    std::int64_t agencia() const;
    bool set_agencia(std::int64_t v);
    std::int64_t nrconta() const;
    bool set_nrconta(std::int64_t v);
    std::int64_t ndigito() const;
    bool set_ndigito(std::int64_t v);
    std::string observa() const;
    void set_observa(std::string_view cp1252);
    std::string fun_reserved() const;
    void set_fun_reserved(std::string_view cp1252);

    // Slot i (1..20) of group g (1..4).
    static std::size_t slot_offset(int g, int i);
    static NumField slot_codieve_field(int g, int i);
    static NumField slot_valfixo_field(int g, int i);
    static NumField slot_perfixo_field(int g, int i);
    std::int64_t slot_codieve(int g, int i) const;
    bool set_slot_codieve(int g, int i, std::int64_t code);
    Centavos slot_valfixo(int g, int i) const;
    bool set_slot_valfixo(int g, int i, Centavos v);
    std::int64_t slot_perfixo(int g, int i) const;  // hundredths of a percent
    bool set_slot_perfixo(int g, int i, std::int64_t hundredths);
    // Empties the slot: all 15 bytes zero digits.
    void clear_slot(int g, int i);

    // The group whose slots fill new payslips of type `tiporec` (2 -> 1, 1 -> 2, 4 -> 3, 3 -> 4);
    // 0 for the types without a group (5, 6) and any other value.
    static int slot_group_for_type(std::int64_t tiporec);

private:
    std::string rec_;
};

// RECIBOS: the payslip record of RECIBOS.NVX, primary key REC-KEY (bytes 0..20), alternate key
// REC-ALT-KEY (bytes 6..20, duplicates allowed), and a split key (type, date, employee) the
// storage keeps for the dates of one type. Dates are stored YYYYMMDD.
class Recibos {
public:
    static constexpr std::size_t kLength = 871;

    static constexpr NumField kRecCodifun{0, 6};
    static constexpr NumField kRecDatarec{6, 8};  // YYYYMMDD
    static constexpr NumField kRecCodifunAlt{14, 6};
    static constexpr NumField kTiporec{20, 1};
    static constexpr std::size_t kKeyLength = 21;
    static constexpr std::size_t kAltKeyOffset = 6;
    static constexpr std::size_t kAltKeyLength = 15;

    // PAY-LINE i (1..40) at 21 + 18 * (i - 1); the field constants are relative to the line.
    static constexpr int kPayLines = 40;
    static constexpr std::size_t kLinesOffset = 21;
    static constexpr std::size_t kLineLength = 18;
    static constexpr NumField kCodieve{0, 3};  // 000 = empty line
    static constexpr NumField kReferen{3, 7, 2};
    static constexpr TextField kVencdes{10, 1};
    static constexpr NumField kValoeve{11, 7, 2};

    static constexpr NumField kVltotal{741, 10, 2};
    static constexpr NumField kVlbanco{751, 10, 2};
    static constexpr NumField kVlcaixa{761, 10, 2};
    static constexpr TextField kRecReserved{771, 100};
    // The first byte of REC-RESERVED: "N" on a payslip being posted whose lines give totals the
    // record cannot hold (a negative part); blank on every posted payslip.
    static constexpr TextField kRecUnposted{771, 1};

    static constexpr std::string_view kEarning = "V";
    static constexpr std::string_view kDeduction = "D";

    // Payslip types 1..6 and their names (Windows-1252).
    static constexpr int kTypes = 6;
    static constexpr std::array<std::string_view, kTypes> kTypeNames{
        "Adiantamento", "Sal\xE1rio", "Adiantamento 13\xBA", "13\xBA Sal\xE1rio", "Avulso", "Rescis\xE3o"};
    // The name of type t, empty for any other value.
    static std::string_view type_name(std::int64_t t);

    // A new payslip: key zeros, 40 empty lines, zero totals, reserved blanks.
    Recibos();
    explicit Recibos(std::string bytes);

    const std::string& bytes() const { return rec_; }
    std::string& bytes() { return rec_; }

    static FileLayout file_layout();
    static std::string file_name();  // "RECIBOS.NVX"
    std::string key() const;         // REC-KEY, 21 bytes
    std::string alt_key() const;     // REC-ALT-KEY, 15 bytes

    // The screen's DDMMYYYY and the stored YYYYMMDD, each way; a wider value keeps its low
    // eight digits, a negative one is refused (std::invalid_argument).
    static std::int64_t stored_date(std::int64_t ddmmyyyy);
    static std::int64_t screen_date(std::int64_t yyyymmdd);

    // REC-KEY of (employee, stored date YYYYMMDD, type), the employee code standing twice.
    // std::invalid_argument when a value does not fit its field.
    static std::string make_key(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type);
    // Sets the four key fields the same way.
    void set_key(std::int64_t employee, std::int64_t yyyymmdd, std::int64_t type);

    std::int64_t rec_codifun() const;
    bool set_rec_codifun(std::int64_t v);
    std::int64_t rec_datarec() const;  // YYYYMMDD
    bool set_rec_datarec(std::int64_t yyyymmdd);
    std::int64_t rec_codifun_alt() const;
    bool set_rec_codifun_alt(std::int64_t v);
    std::int64_t tiporec() const;
    bool set_tiporec(std::int64_t v);

    // Line i = 1..40.
    static std::size_t line_offset(int i);
    static NumField codieve_field(int i);
    static NumField referen_field(int i);
    static TextField vencdes_field(int i);
    static NumField valoeve_field(int i);
    std::int64_t codieve(int i) const;
    bool set_codieve(int i, std::int64_t code);
    std::int64_t referen(int i) const;  // two implied decimals
    bool set_referen(int i, std::int64_t v);
    std::string vencdes(int i) const;
    void set_vencdes(int i, std::string_view cp1252);
    Centavos valoeve(int i) const;
    bool set_valoeve(int i, Centavos v);
    // Line i empty: "000", "0000000", a blank, "0000000".
    void clear_line(int i);

    Centavos vltotal() const;
    bool set_vltotal(Centavos v);
    Centavos vlbanco() const;
    bool set_vlbanco(Centavos v);
    Centavos vlcaixa() const;
    bool set_vlcaixa(Centavos v);
    std::string rec_reserved() const;
    void set_rec_reserved(std::string_view cp1252);
    // A reservation that is no posted payslip: its totals are zero and every reader passes it
    // over until a save stores it whole.
    bool unposted() const;
    void set_unposted(bool unposted);

private:
    std::string rec_;
};

}  // namespace zelta
