// Operations 03 and 04: an amount (9(9)V99) in Portuguese words into L-TEXT, "**" filled.
#include "operations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelta::nvxlib::detail {

namespace {

// Entry n-1 is the word for n, 10 + n, 10 x n and 100 x n. No accents: the words reach the
// text exactly so.
constexpr std::array<const char*, 9> kUnitWords{"Um", "Dois", "Tres", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
constexpr std::array<const char*, 9> kTeenWords{"Onze", "Doze", "Treze", "Quatorze", "Quinze",
                                                "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
constexpr std::array<const char*, 9> kTenWords{"Dez", "Vinte", "Trinta", "Quarenta", "Cinquenta",
                                               "Sessenta", "Setenta", "Oitenta", "Noventa"};
constexpr std::array<const char*, 9> kHundredWords{"Cento", "Duzentos", "Trezentos", "Quatrocentos", "Quinhentos",
                                                   "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};

// L-TEXT being built. Every piece goes to the first double blank, so pieces that end in a
// blank join the next one with a single blank.
class Words {
public:
    explicit Words(std::size_t width) : text_(width, ' ') {}

    void append(std::string_view piece)
    {
        std::size_t p = text_.size();
        for (std::size_t i = 0; i + 1 < text_.size(); ++i) {
            if (text_[i] == ' ' && text_[i + 1] == ' ') {
                p = i;
                break;
            }
        }
        for (std::size_t k = 0; k < piece.size() && p + k < text_.size(); ++k)
            text_[p + k] = piece[k];
    }

    void word(const char* w)
    {
        std::string piece(" ");
        piece += w;
        append(piece);
    }

    // Each pair of blanks becomes "**", from the left; single blanks stay.
    void fill_double_blanks()
    {
        std::size_t i = 0;
        while (i < text_.size()) {
            if (i + 1 < text_.size() && text_[i] == ' ' && text_[i + 1] == ' ') {
                text_[i] = text_[i + 1] = '*';
                i += 2;
            } else {
                ++i;
            }
        }
    }

    void tens_and_units(int tens, int units)
    {
        if (tens == 1 && units != 0) {
            word(kTeenWords[units - 1]);
            return;
        }
        if (tens != 0)
            word(kTenWords[tens - 1]);
        if (units == 0)
            return;
        if (tens != 0)
            append(" e ");
        word(kUnitWords[units - 1]);
    }

    void group(int g)
    {
        if (g == 100) {
            append(" Cem ");
            return;
        }
        const int hundreds = g / 100;
        const int tens = g / 10 % 10;
        const int units = g % 10;
        if (hundreds != 0) {
            word(kHundredWords[hundreds - 1]);
            if (tens != 0 || units != 0)
                append(" e ");
        }
        tens_and_units(tens, units);
    }

    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace

void amount_in_words(LLink link)
{
    // Digits by their low four bits clamped to 9, so any byte gives a value within 9(9)V99
    // and every table index stays in range.
    const std::int64_t value = link.value();
    const std::int64_t integer = value / 100;
    const int centavos = static_cast<int>(value % 100);
    const int millions = static_cast<int>(integer / 1000000);
    const int thousands = static_cast<int>(integer / 1000 % 1000);
    const int units = static_cast<int>(integer % 1000);

    Words w(LLink::kText.length);
    if (integer != 0) {
        if (millions != 0) {
            w.group(millions);
            w.append(millions == 1 ? " Milhao " : " Milhoes ");
        }
        if (thousands != 0) {
            if (millions != 0)
                w.append(", ");
            w.group(thousands);
            w.append(" Mil ");
        }
        if (units != 0) {
            if (millions != 0 || thousands != 0)
                w.append(" e ");
            w.group(units);
        }
        if (link.opcode() == 4) {
            w.fill_double_blanks();
            link.set_text(w.text());
            return;
        }
        if (thousands == 0 && units == 0)
            w.append(" de ");
        w.append(integer == 1 ? " Real " : " Reais ");
    }
    if (centavos != 0) {
        if (integer != 0)
            w.append(", ");
        w.tens_and_units(centavos / 10, centavos % 10);
        w.append(centavos == 1 ? " Centavo." : " Centavos.");
    }
    w.fill_double_blanks();
    link.set_text(w.text());
}

}  // namespace zelta::nvxlib::detail
