#pragma once
// NVXLIB, the service routines: dates of the system's own calendar, CPF and CNPJ check digits,
// amounts in words and text folding.
//
// The calendar: dates are DDMMYYYY, years 0000 to 9999, and every year divisible by 4 is a leap
// year (1900, 2100 and 0000 included). Stored payslips depend on it; it is not the Gregorian one.
//
// Two ways in, one implementation:
//  - the byte protocol: fill L-LINK (zelta/llink.h), put the operation code 01..05 into
//    L-OPCODE last and call NVXLIB(); the answers are then in L-LINK;
//  - the typed calls below, for our own modules. Each fills a private L-LINK, runs the very same
//    operation on it and reads its answers, so the process-wide L-LINK is left alone.
#include "zelta/fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

extern "C" {
// The library's entry: runs the operation named by L-OPCODE on the process-wide L-LINK.
// An unknown code changes nothing. Never throws, never shows anything.
__attribute__((visibility("default"))) void NVXLIB(void);
}

namespace zelta::nvxlib {

enum Operation : int {
    DateInfo = 1,       // validate B (when not 0) and A; facts of A; A + days, or days A..B
    TaxIdCheck = 2,     // CPF (L-FLAG "F") or CNPJ check digits
    ValueInWords = 3,   // amount with "Reais" and "Centavos"
    NumberInWords = 4,  // integer part only
    FoldText = 5,       // L-TEXT to capitals without accents
};

// The byte protocol on any 332-byte area laid out as L-LINK: what NVXLIB() does on the
// process-wide one.
void run(char* link);

// Facts of a valid date. Texts are Windows-1252 without trailing blanks ("Ter\xE7a").
struct DateFacts {
    int weekday = 0;             // 1 Sunday .. 7 Saturday
    std::string weekday_short;   // "Segunda"
    std::string weekday_full;    // "Segunda-Feira"
    std::string month_name;      // "Junho"
    std::string words;           // "22 de Junho de 2010"
};

// Dates are DDMMYYYY as numbers (22062010); 0 and anything outside 8 digits is invalid.
bool valid_date(std::int64_t ddmmyyyy);
std::optional<DateFacts> date_facts(std::int64_t ddmmyyyy);
// The date `days` (0..999999) days later; nothing for an invalid date, a count outside
// 0..999999, or a result past 31/12/9999.
std::optional<std::int64_t> add_days(std::int64_t ddmmyyyy, std::int64_t days);
// Days from `from` to `to` (0 for the same day); nothing when a date is invalid, when `to` is
// earlier than `from`, or when the count does not fit six digits. So a date range is valid
// exactly when this has a value.
std::optional<std::int64_t> days_between(std::int64_t from, std::int64_t to);

// Check digits of a CPF (11 digits) and a CNPJ (14 digits); false for a negative or wider number.
bool cpf_valid(std::int64_t cpf);
bool cnpj_valid(std::int64_t cnpj);

// The 210 bytes of L-TEXT: the words after one leading blank, then "**" fill to the end.
// The value is 9(9)V99 centavos; a negative or wider value throws std::out_of_range.
std::string value_in_words(Centavos value);   // "Dois Reais, Cinquenta Centavos."
std::string number_in_words(Centavos value);  // integer part only: "Dois"

// Windows-1252 text of any length folded to capitals without accents ("A\xE7\xE3o" -> "ACAO").
std::string fold_text(std::string_view cp1252);

}  // namespace zelta::nvxlib
