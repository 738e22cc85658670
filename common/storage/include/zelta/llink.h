#pragma once
// L-LINK: the process-wide 332-byte request and answer block of the service library NVXLIB.
// Its six-digit L-DAYS-CODE also carries the code picked in a lookup or a module's current
// code, and its dates and texts serve single modules as scratch. This is its one layout:
// every module reads and writes L-LINK through these descriptors and accessors.
#include "zelta/fields.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta {

class LLink {
public:
    static constexpr std::size_t kLength = 332;

    static constexpr NumField kOpcode{0, 2};          // 99: operation 01..05, written last
    static constexpr NumField kDateA{2, 8};           // 9(8) DDMMYYYY
    static constexpr NumField kDateB{10, 8};          // 9(8) DDMMYYYY, 0 = none
    static constexpr NumField kWeekday{18, 1};        // 9: 1 Sunday .. 7 Saturday
    static constexpr TextField kFiller1{19, 6};       // never read or written by the library
    static constexpr NumField kDaysCode{25, 6};       // 9(6): days to add, day count, or a code
    static constexpr NumField kCnpj{31, 14};          // 9(14)
    static constexpr NumField kCpf{45, 11};           // 9(11)
    static constexpr TextField kText{56, 210};        // X(210): the two halves below
    static constexpr TextField kText1{56, 105};       // X(105)
    static constexpr TextField kText2{161, 105};      // X(105)
    static constexpr TextField kDateWords{266, 25};   // X(25)
    static constexpr TextField kMonthName{291, 9};    // X(9)
    static constexpr NumField kValue{300, 11, 2};     // 9(9)V99
    static constexpr TextField kFlag{311, 1};         // X: "S"/"N"; "F" selects the CPF
    static constexpr TextField kFiller2{312, 20};     // never read or written by the library

    // A view over any 332-byte area (the process-wide one, or a private copy).
    explicit LLink(char* area) : area_(area) {}

    // The process-wide L-LINK, bound by name.
    static LLink instance();

    char* data() const { return area_; }
    std::string_view bytes() const { return {area_, kLength}; }

    // Raw bytes of one field, and their replacement (cut and blank-filled to the width).
    std::string_view raw(TextField f) const { return bytes().substr(f.offset, f.length); }
    std::string_view raw(NumField f) const { return bytes().substr(f.offset, f.length); }
    void put_raw(TextField f, std::string_view cp1252);

    // Numbers read by the low four bits of each byte (see get_number); the setters store
    // plain digits and refuse (false, field unchanged) a value the field cannot hold.
    int opcode() const { return static_cast<int>(number(kOpcode)); }
    bool set_opcode(int code) { return set_number(kOpcode, code); }
    std::int64_t date_a() const { return number(kDateA); }
    bool set_date_a(std::int64_t v) { return set_number(kDateA, v); }
    std::int64_t date_b() const { return number(kDateB); }
    bool set_date_b(std::int64_t v) { return set_number(kDateB, v); }
    int weekday() const { return static_cast<int>(number(kWeekday)); }
    bool set_weekday(int v) { return set_number(kWeekday, v); }
    std::int64_t days_code() const { return number(kDaysCode); }
    bool set_days_code(std::int64_t v) { return set_number(kDaysCode, v); }
    std::int64_t cnpj() const { return number(kCnpj); }
    bool set_cnpj(std::int64_t v) { return set_number(kCnpj, v); }
    std::int64_t cpf() const { return number(kCpf); }
    bool set_cpf(std::int64_t v) { return set_number(kCpf, v); }
    Centavos value() const { return number(kValue); }
    bool set_value(Centavos v) { return set_number(kValue, v); }

    // Texts, Windows-1252, trailing blanks kept (use rtrim to drop them).
    std::string text() const { return std::string(raw(kText)); }
    void set_text(std::string_view s) { put_raw(kText, s); }
    std::string text1() const { return std::string(raw(kText1)); }
    void set_text1(std::string_view s) { put_raw(kText1, s); }
    std::string text2() const { return std::string(raw(kText2)); }
    void set_text2(std::string_view s) { put_raw(kText2, s); }
    std::string date_words() const { return std::string(raw(kDateWords)); }
    void set_date_words(std::string_view s) { put_raw(kDateWords, s); }
    std::string month_name() const { return std::string(raw(kMonthName)); }
    void set_month_name(std::string_view s) { put_raw(kMonthName, s); }

    char flag() const { return area_[kFlag.offset]; }
    void set_flag(char c) { area_[kFlag.offset] = c; }

    std::int64_t number(NumField f) const;
    bool set_number(NumField f, std::int64_t v);

private:
    char* area_;
};

}  // namespace zelta
