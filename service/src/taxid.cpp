// Operation 02: the modulus-11 check digits of a CPF or a CNPJ.
#include "operations.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace zelta::nvxlib::detail {

namespace {

int check_digit(int sum)
{
    const int r = sum % 11;
    return r < 2 ? 0 : 11 - r;
}

// The leading digits with the first row of weights give the first check digit; the second
// row, then weight 2 on the computed (not the given) first check digit, the second.
template <std::size_t N>
bool check_digits_fit(const int (&digits)[N + 2], const std::array<int, N>& first,
                      const std::array<int, N>& second)
{
    int sum1 = 0;
    int sum2 = 0;
    for (std::size_t i = 0; i < N; ++i) {
        sum1 += digits[i] * first[i];
        sum2 += digits[i] * second[i];
    }
    const int dv1 = check_digit(sum1);
    const int dv2 = check_digit(sum2 + 2 * dv1);
    return digits[N] == dv1 && digits[N + 1] == dv2;
}

constexpr std::array<int, 9> kCpfFirst{10, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<int, 9> kCpfSecond{11, 10, 9, 8, 7, 6, 5, 4, 3};
constexpr std::array<int, 12> kCnpjFirst{5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
constexpr std::array<int, 12> kCnpjSecond{6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};

}  // namespace

void taxid_check(LLink link)
{
    if (link.flag() == 'F') {
        // A blank in a CPF counts as the digit 0 (a blank CPF is 00000000000); any other
        // byte that is not a digit makes it invalid rather than being read as some digit.
        const std::string_view raw = link.raw(LLink::kCpf);
        int digits[11];
        for (std::size_t i = 0; i < 11; ++i) {
            const unsigned char c = static_cast<unsigned char>(raw[i]);
            if (c == ' ') {
                digits[i] = 0;
            } else if (c >= '0' && c <= '9') {
                digits[i] = c - '0';
            } else {
                link.set_flag('N');
                return;
            }
        }
        link.set_flag(check_digits_fit<9>(digits, kCpfFirst, kCpfSecond) ? 'S' : 'N');
        return;
    }
    // A CNPJ with a blank or any other non-digit is invalid without computing.
    const std::string_view raw = link.raw(LLink::kCnpj);
    int digits[14];
    for (std::size_t i = 0; i < 14; ++i) {
        const unsigned char c = static_cast<unsigned char>(raw[i]);
        if (c < '0' || c > '9') {
            link.set_flag('N');
            return;
        }
        digits[i] = c - '0';
    }
    link.set_flag(check_digits_fit<12>(digits, kCnpjFirst, kCnpjSecond) ? 'S' : 'N');
}

}  // namespace zelta::nvxlib::detail
