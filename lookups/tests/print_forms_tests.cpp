// The print-settings and PDF-settings forms, opened through the loader as the printing modules
// open them, and PRINT-SETUP-CALL followed by a print job.
#include "test_support.h"
#include "zelta/folders.h"
#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_settings.h"
#include "zelta/print/print_setup.h"
#include "zelta/shared_records.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace zelta;
using namespace zelta::print;
using namespace zelta::print::testing;

namespace {

// Builds the expected contents of a settings file: each text is padded with spaces to the fixed
// width and ended by a newline, so a record takes width + 1 bytes. A text longer than the width
// would be cut by the same resize.
std::string lines(std::initializer_list<std::string> texts, std::size_t width)
{
    std::string out;
    for (const auto& t : texts) {
        std::string r = t;
        r.resize(width, ' ');
        out += r + "\n";
    }
    return out;
}

// Gives each test its own data root and collects message box texts in boxes, so a test can require
// that a form ran without telling the operator anything.
class PrintFormsTest : public ::testing::Test {
protected:
    DataRoot root;
    QStringList boxes;

    void SetUp() override
    {
        // Answering OK at once keeps a box from waiting for a hand. The handler captures this, so
        // TearDown has to remove it before the fixture is destroyed.
        zelta::ui::set_message_box_handler([this](const QString& text, int) {
            boxes << text;
            return int(zelta::ui::kOk);
        });
    }
    void TearDown() override { zelta::ui::set_message_box_handler({}); }
};

}  // namespace

TEST_F(PrintFormsTest, PrintSettingsFormWritesTheFileAndTheDefaults)
{
    // The form takes no arguments: it reads its request from this shared record and writes the
    // completed values back into it, which is why r is read again after the opening.
    auto r = LFormularios::instance();
    r.clear();
    r.set_title("F010200-Listagem de Eventos");
    r.set_preview("1");
    EXPECT_EQ(zelta::ui::OpenModuleForm("99-Lib_Formprt", "999999-Lookups.DLL"), zelta::ui::OpenResult::Opened);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("|").toStdString();
    EXPECT_TRUE(last_print_settings_status().ok());
    // Compares the whole file byte for byte: nine records of 81 bytes, 729 in all. Order, quoting
    // and padding all count.
    EXPECT_EQ(read_file(print_settings_path()),
              lines({"* Norvex Tecnologias Ltda *", "PRTID        \"F010200-Listagem de Eventos\"",
                     "PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                     "SETPRTDIALOG  3", "PREVIEW       1", "FONTFACE     \"Courier New\""},
                    80));
    EXPECT_EQ(r.prtform(), "PO");
    // The defaults come back padded to their field widths, here ten characters, while the file
    // holds the bare "C".
    EXPECT_EQ(r.formkind(), "C         ");
    EXPECT_EQ(r.formsize(), "A4        ");
    EXPECT_EQ(r.prtdialg(), "Y");
    EXPECT_EQ(r.setprtdialog(), "3");
    EXPECT_EQ(r.preview(), "1");
    EXPECT_EQ(r.fontface(), "Courier New         ");
}

TEST_F(PrintFormsTest, PdfSettingsFormWritesTheDriversFile)
{
    auto r = LDadosPdf::instance();
    r.clear();
    r.set_file_name("RECIBOS.PDF");
    r.set_subject("Recibos de junho");
    r.set_recipient("rh@example.com");
    EXPECT_EQ(zelta::ui::OpenModuleForm("99-Lib-PDF", "999999-Lookups.DLL"), zelta::ui::OpenResult::Opened);
    EXPECT_TRUE(boxes.isEmpty());
    ASSERT_TRUE(last_pdf_settings_status().ok());
    const std::string ini = read_file(pdf_settings_path());
    // 29 records of 150 characters plus a newline, 4379 bytes.
    EXPECT_EQ(ini.size(), 29u * 151u);
    // The 14-character address is padded to 50 before it goes into both recipient lines.
    std::string rcpt = "rh@example.com";
    rcpt.resize(50, ' ');
    EXPECT_NE(ini.find(lines({"Output File=C:\\NorvexTecnologias\\Temp\\RECIBOS.PDF"}, 150)), std::string::npos);
    EXPECT_NE(ini.find(lines({"Email Subject=Recibos de junho"}, 150)), std::string::npos);
    // Searching for both lines as one string also requires them to be adjacent and in this order.
    EXPECT_NE(ini.find(lines({"Email Recipient Address=" + rcpt, "Email Recipient Name=" + rcpt}, 150)),
              std::string::npos);

    // A request that would put a path or a line break into the driver's file is refused.
    r.set_file_name("..\\x.pdf");
    EXPECT_EQ(zelta::ui::OpenModuleForm("99-Lib-PDF", "999999-Lookups.DLL"), zelta::ui::OpenResult::Opened);
    // The opening still counts as Opened, so the refusal shows only in the status. The file
    // written by the first opening must be gone too, or the driver would pick up the old request.
    EXPECT_EQ(last_pdf_settings_status().code, Code::RequestRefused);
    EXPECT_FALSE(fs::exists(pdf_settings_path()));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(PrintFormsTest, SetupCallThenJobPrintsTheListing)
{
    ::setenv("ZELTA_PRINT_TO_PDF", (root.path() / "out").c_str(), 1);
    PrintOptions options;
    options.preview = "1";
    const Status s = print_setup_call("F010200-Listagem de Eventos", options);
    ASSERT_TRUE(s.ok()) << s.text();

    PrintJob job;
    // The job is handed no options; it depends on the settings print_setup_call has just stored.
    ASSERT_TRUE(job.open("F010200 ").ok());
    // Record texts are single-byte Windows characters: \xc1 is Á. The PDF text is compared as
    // UTF-8, so finding "SALÁRIO" also proves the conversion.
    PayCodeLine line{1, "SAL\xc1RIO", "Vencimento", "Sal\xe1rio", "Banco", "         ", "100,00 ", "+", "S"};
    ASSERT_TRUE(job.write("CABEC   ", paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", 1, line)).ok());
    ASSERT_TRUE(job.write("DET01   ", paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", 1, line)).ok());
    ASSERT_TRUE(job.close().ok());
    const std::string text = pdf_text(job.output_file());
    EXPECT_NE(text.find("SALÁRIO"), std::string::npos) << text;
    EXPECT_NE(text.find("Listagem de Eventos"), std::string::npos);
}

TEST_F(PrintFormsTest, SetupCallReportsAFailedWriteAndLeavesNoEarlierSettings)
{
    PrintOptions pdf;
    pdf.pdf_flag = "X";
    ASSERT_TRUE(print_setup_call("Primeiro", pdf).ok());
    ASSERT_TRUE(fs::exists(print_settings_path()));

    // Exceeding the file size limit raises SIGXFSZ, which by default ends the process. Ignored, it
    // lets the write return an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    // 100 bytes hold one 81-byte record and part of the next, so the write breaks off midway. Only
    // the soft limit is lowered, which allows it to be raised again right after the call.
    tiny.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const Status s = print_setup_call("Segundo");
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(s.code, Code::SettingsWriteFailed) << s.text();
    // Neither the cut-off file nor the settings of "Primeiro" may remain, since a job would
    // otherwise print with them.
    EXPECT_FALSE(fs::exists(print_settings_path()));
    PrintJob job;
    EXPECT_EQ(job.open("F010200 ").code, Code::SettingsMissing);
}

TEST_F(PrintFormsTest, SetupCallRefusesATitleWithoutAWindowsByte)
{
    // The euro sign has a Windows-1252 byte, 0x80, but Ω has none, so Ω alone causes the refusal.
    const Status s = print_setup_call("Relatório \xe2\x82\xac Ω");
    EXPECT_EQ(s.code, Code::RequestRefused);
    // The operator is told about the print request, not about a PDF that was never asked for.
    EXPECT_EQ(s.text().rfind("Dados de impressão recusados: título", 0), 0u) << s.text();
}

int main(int argc, char** argv)
{
    // Widgets need a live QApplication, so it is created before any test runs and outlasts them
    // all.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
