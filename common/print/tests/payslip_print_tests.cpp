// The payslip print record on its own: its DET02 fields read back at the offsets of the
// record's published layout, written here as numbers, so a writer that moves a field is caught.
#include "zelta/print/payslip_print.h"
#include "zelta/records.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelta;

namespace {

// DET02 fields: offset and width in the 859-byte record.
constexpr std::size_t kDesceveAt = 355, kDesceveWidth = 30;
constexpr std::size_t kVencAt = 390, kDescAt = 410, kAmountWidth = 15;
constexpr std::size_t kReferenAt = 766, kReferenWidth = 8;
constexpr std::size_t kCodieveAt = 779, kCodieveWidth = 3;

}  // namespace

TEST(PayslipPrintRecord, TheLinesOfTheFirstAndTheLastPayCodeAtTheirOffsets)
{
    EventosRec codes;
    codes.set_desceve(1, "SALARIO");
    codes.set_desceve(150, "ULTIMO EVENTO");
    Recibos payslip;
    payslip.set_key(7, 20100401, 2);
    payslip.set_codieve(1, 1);
    payslip.set_referen(1, 3000);
    payslip.set_vencdes(1, "V");
    payslip.set_valoeve(1, 123456);
    payslip.set_codieve(2, 150);
    payslip.set_referen(2, 100);
    payslip.set_vencdes(2, "D");
    payslip.set_valoeve(2, 2500);
    Funcion employee;
    employee.set_codifun(7);
    ParametRec settings;
    settings.set_separacao("T");

    const auto records = print::payslip_records({payslip, employee, settings, codes, "SALARIO", 1});
    ASSERT_EQ(records.size(), 4u);  // DET01, two DET02, DET03
    const std::string& first = records[1].bytes;
    const std::string& last = records[2].bytes;
    ASSERT_EQ(records[1].group, "DET02   ");
    ASSERT_EQ(records[2].group, "DET02   ");
    ASSERT_EQ(first.size(), 859u);
    EXPECT_EQ(first.substr(kCodieveAt, kCodieveWidth), "001");
    EXPECT_EQ(first.substr(kDesceveAt, kDesceveWidth), "SALARIO" + std::string(23, ' '));
    EXPECT_EQ(first.substr(kReferenAt, kReferenWidth), "   30,00");
    EXPECT_EQ(first.substr(kVencAt, kAmountWidth), "    1.234,56   ");
    EXPECT_EQ(first.substr(kDescAt, kAmountWidth), std::string(15, ' '));
    EXPECT_EQ(last.substr(kCodieveAt, kCodieveWidth), "150");
    EXPECT_EQ(last.substr(kDesceveAt, kDesceveWidth), "ULTIMO EVENTO" + std::string(17, ' '));
    EXPECT_EQ(last.substr(kReferenAt, kReferenWidth), "    1,00");
    EXPECT_EQ(last.substr(kVencAt, kAmountWidth), std::string(15, ' '));
    EXPECT_EQ(last.substr(kDescAt, kAmountWidth), "       25,00   ");
}
