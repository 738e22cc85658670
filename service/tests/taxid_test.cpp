// Operation 02: CPF and CNPJ check digits.
#include "link_image.h"

#include <gtest/gtest.h>

using namespace nvxtest;
namespace nvx = zelta::nvxlib;

namespace {

Image request(std::string_view flag, std::string_view cpf, std::string_view cnpj)
{
    Image im;
    im.put(LLink::kFlag, flag).put(LLink::kCpf, cpf).put(LLink::kCnpj, cnpj).put(LLink::kOpcode, "02");
    return im;
}

}  // namespace

TEST(TaxId, CpfCheckDigits)
{
    struct Case { const char* cpf; bool valid; } cases[] = {
        {"52998224725", true},  {"52998224724", false}, {"52998224735", false}, {"52998224752", false},
        {"12345678909", true},  {"12345678900", false}, {"00000000191", true},  {"02998224784", true},
        {"00000000000", true},  {"11111111111", true},  {"99999999999", true},  {"55555555555", true},
        {"11111111112", false},
        // Blanks count as the digit 0: a blank CPF is 00000000000.
        {"           ", true},  {" 2998224784", true},  {"529982247 5", false},
        // Any other byte is not a digit of a CPF.
        {"5299822472%", false}, {"52998224A25", false}, {"\xB5" "2998224725", false},
    };
    for (const auto& c : cases) {
        // The CNPJ holds garbage that must not be looked at.
        const Image in = request("F", c.cpf, "garbage!");
        const Image out = call(in);
        EXPECT_EQ(out.get(LLink::kFlag), c.valid ? "S" : "N") << "CPF \"" << c.cpf << "\"";
        EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "");
    }
    EXPECT_TRUE(nvx::cpf_valid(52998224725));
    EXPECT_TRUE(nvx::cpf_valid(191));
    EXPECT_TRUE(nvx::cpf_valid(0));
    EXPECT_FALSE(nvx::cpf_valid(52998224724));
    EXPECT_FALSE(nvx::cpf_valid(-52998224725));
    EXPECT_FALSE(nvx::cpf_valid(100000000000));
}

TEST(TaxId, CnpjCheckDigitsAndForm)
{
    struct Case { const char* cnpj; bool valid; } cases[] = {
        {"11222333000181", true},  {"11222333000182", false}, {"11222333000171", false},
        {"00000000000191", true},  {"00000000000000", true},  {"11111111111111", false},
        {"11111111111180", true},
        // A blank or any other non-digit, anywhere, is refused without computing.
        {"              ", false}, {"1122233300018 ", false}, {" 1222333000181", false},
        {"112223330001 1", false}, {"11222333O00181", false}, {"11.222.333/0001", false},
        {"1122233300018\xB1", false},
    };
    for (const auto& c : cases) {
        for (const char* flag : {"S", "N", "f", " ", "~"}) {
            const Image in = request(flag, "not a cpf", c.cnpj);
            const Image out = call(in);
            EXPECT_EQ(out.get(LLink::kFlag), c.valid ? "S" : "N") << "CNPJ \"" << c.cnpj << "\" flag " << flag;
            EXPECT_EQ(changed_outside(in, out, {LLink::kFlag}), "");
        }
    }
    EXPECT_TRUE(nvx::cnpj_valid(11222333000181));
    EXPECT_TRUE(nvx::cnpj_valid(191));
    EXPECT_FALSE(nvx::cnpj_valid(11222333000182));
    EXPECT_FALSE(nvx::cnpj_valid(-1));
    EXPECT_FALSE(nvx::cnpj_valid(100000000000000));
}

TEST(TaxId, OnlyCapitalFSelectsTheCpf)
{
    // A valid CPF beside an invalid CNPJ: the flag alone decides which one is checked.
    EXPECT_EQ(call(request("F", "52998224725", "11222333000182")).get(LLink::kFlag), "S");
    EXPECT_EQ(call(request("f", "52998224725", "11222333000182")).get(LLink::kFlag), "N");
    EXPECT_EQ(call(request("S", "52998224724", "11222333000181")).get(LLink::kFlag), "S");
}
