// Print jobs: the settings files byte for byte, the overlay format, rendering to PDF read back
// with poppler-utils, and every failure a job reports.
#include "printed_page.h"
#include "test_support.h"
#include "file_size_limit.h"
#include "zelta/cp1252.h"
#include "zelta/folders.h"
#include "zelta/print/job_memory.h"
#include "zelta/print/overlay.h"
#include "zelta/print/pdf_settings.h"
#include "zelta/print/print_file.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_settings.h"
#include "zelta/shared_records.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <sys/stat.h>
#include <map>
#include <regex>
#include <set>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;
using namespace zelta;
using namespace zelta::print;
using namespace zelta::print::testing;

namespace {

std::string lines80(std::initializer_list<std::string> lines, std::size_t width = 80)
{
    std::string out;
    for (const auto& l : lines) {
        std::string r = l;
        r.resize(width, ' ');
        out += r + "\n";
    }
    return out;
}

class PrintTest : public ::testing::Test {
protected:
    DataRoot root;
    fs::path out_folder() const { return root.path() / "out"; }
    fs::path overlays() const { return root.path() / "overlays"; }

    void send_jobs_to_pdf_folder() { ::setenv("ZELTA_PRINT_TO_PDF", out_folder().c_str(), 1); }

    // Jobs go to the PDF driver's file `name` in the work folder.
    // Jobs sent to the PDF driver's file "saida.pdf", with one job of a FOTO record there already.
    fs::path earlier_job_in_the_driver_file(const std::string& photo_record)
    {
        send_jobs_to_pdf_driver_file("saida.pdf");
        PrintJob job;
        EXPECT_TRUE(job.open("FTEST", options()).ok());
        EXPECT_TRUE(job.write("FOTO", photo_record).ok());
        EXPECT_TRUE(job.close().ok());
        return zelta::folders::work_folder() / "saida.pdf";
    }

    void send_jobs_to_pdf_driver_file(const std::string& name)
    {
        ::unsetenv("ZELTA_PRINT_TO_PDF");
        ASSERT_TRUE(settings("T", "", "X").ok());
        auto r = LDadosPdf::instance();
        r.clear();
        r.set_file_name(name);
        ASSERT_TRUE(write_pdf_settings().ok());
    }

    // FORMPRT.PRT as the form writes it for a request with only these fields set.
    Status settings(const std::string& title, const std::string& prtform = "", const std::string& pdf_flag = "",
                    const std::string& preview = "")
    {
        auto r = LFormularios::instance();
        r.clear();
        r.set_title(title);
        r.set_prtform(prtform);
        r.set_pdf_flag(pdf_flag);
        r.set_preview(preview);
        return write_print_settings();
    }

    void overlay(const std::string& name, const std::string& json) { write_file(overlays() / (name + ".ovl"), json); }

    JobOptions options() const { return JobOptions{overlays(), nullptr}; }

    fs::path only_pdf() const
    {
        std::vector<fs::path> pdfs;
        for (const auto& e : fs::directory_iterator(out_folder()))
            if (e.path().extension() == ".pdf")
                pdfs.push_back(e.path());
        EXPECT_EQ(pdfs.size(), 1u);
        return pdfs.empty() ? fs::path() : pdfs.front();
    }
};

// A small document with every kind of group: a header at the top of each page, detail lines
// (four to a page), a total line and a photo in a slot.
const char* kTestOverlay = R"({
  "overlay": "FTEST",
  "page": {"size": "A4", "orientation": "portrait"},
  "fonts": {"big": {"size": 14, "bold": true}},
  "static": [{"text": "Rodapé comum", "x": 10, "y": 280}],
  "groups": {
    "CABEC": {"place": "top",
              "static": [{"text": "Relatório de Teste", "x": 10, "y": 10, "font": "big"},
                         {"box": [8, 8, 194, 20], "pen": 0.3}],
              "fields": [{"offset": 5, "length": 4, "x": 170, "y": 12}]},
    "DET01": {"place": "line", "first_line": 40, "line_height": 6, "lines_per_page": 4,
              "fields": [{"offset": 14, "length": 20, "x": 10, "y": 0},
                         {"offset": 39, "length": 9, "x": 100, "y": 0, "w": 30, "align": "right"}]},
    "DETOT": {"place": "line", "first_line": 40, "line_height": 6, "lines_per_page": 4,
              "static": [{"text": "Total:", "x": 60, "y": 0}],
              "fields": [{"offset": 53, "length": 9, "x": 100, "y": 0, "w": 30, "align": "right"}]},
    "FOTO": {"place": "slot", "slots": [[150, 200]],
             "fields": [{"offset": 67, "length": 140, "x": 0, "y": 0, "w": 30, "h": 40}]}
  }
})";

// The test document's record: page 5..8, name 14..33, value 39..47, total 53..61, photo 67..206.
std::string test_record(const std::string& page, const std::string& name, const std::string& value,
                        const std::string& total, const std::string& photo = "", char photo_control = '\0')
{
    std::string rec(207, '\0');
    auto put = [&](std::size_t off, std::size_t len, std::string v) {
        v.resize(len, ' ');
        rec.replace(off, len, v);
    };
    put(5, 4, page);
    put(14, 20, name);
    put(39, 9, value);
    put(53, 9, total);
    put(67, 140, photo);
    rec[62] = photo_control;
    return rec;
}

// The first page's size in points, within a point (A4 is 595.3 x 841.9).
bool page_is(const fs::path& pdf, double w, double h)
{
    double pw = 0, ph = 0;
    if (std::sscanf(pdf_page_size(pdf).c_str(), "%lf x %lf", &pw, &ph) != 2)
        return false;
    return std::fabs(pw - w) < 1.0 && std::fabs(ph - h) < 1.0;
}

void make_photo(const fs::path& p)
{
    fs::create_directories(p.parent_path());
    QImage img(40, 50, QImage::Format_RGB32);
    img.fill(Qt::darkGreen);
    ASSERT_TRUE(img.save(QString::fromStdString(p.string()), "BMP"));
}

}  // namespace

// ------------------------------------------------------------------------------- FORMPRT.PRT

TEST_F(PrintTest, PrintSettingsFileByteForByte)
{
    struct Case {
        const char* what;
        std::string title, prtform, pdf_flag, formsize, fontface;
        std::string want;
    };
    std::string title49;  // 49 characters and one blank, single blanks inside
    for (int i = 0; i < 10; ++i)
        title49 += "ABCD ";
    const std::string title50 = title49.substr(0, 45) + "ABCDE";
    const std::vector<Case> cases = {
        {"defaults", "F010200-Listagem de Eventos", "", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"F010200-Listagem de Eventos\"",
                  "PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                  "SETPRTDIALOG  3", "PREVIEW       3", "FONTFACE     \"Courier New\""})},
        {"landscape", "F030400-An\xe1lise Gerencial", "LA", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"F030400-An\xe1lise Gerencial\"",
                  "PRTFORM      \"LA\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                  "SETPRTDIALOG  3", "PREVIEW       3", "FONTFACE     \"Courier New\""})},
        {"pdf flag letter", "Emiss\xe3o de Recibos", "", "X", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"Emiss\xe3o de Recibos\"",
                  "PRTDRV       \"PDF995\"", "PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4",
                  "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3", "FONTFACE     \"Courier New\""})},
        {"pdf flag digit", "T", "", "7", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"T\"", "PRTDRV       \"PDF995\"",
                  "PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                  "SETPRTDIALOG  3", "PREVIEW       3", "FONTFACE     \"Courier New\""})},
        {"double blank cuts the title", "Folha  de Pagamento", "", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"Folha\"", "PRTFORM      \"PO\"",
                  "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3",
                  "FONTFACE     \"Courier New\""})},
        {"50-character title whole", title50, "", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"" + title50 + "\"", "PRTFORM      \"PO\"",
                  "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3",
                  "FONTFACE     \"Courier New\""})},
        {"49 characters and a blank", title49, "", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"" + title49 + "\"", "PRTFORM      \"PO\"",
                  "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3",
                  "FONTFACE     \"Courier New\""})},
        {"blank title", "", "", "", "", "",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"\"", "PRTFORM      \"PO\"", "FORMKIND      C",
                  "FORMSIZE      A4", "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3",
                  "FONTFACE     \"Courier New\""})},
        {"a non-blank option is kept", "T", "", "", "A", "Lucida Sans Typewrit",
         lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"T\"", "PRTFORM      \"PO\"", "FORMKIND      C",
                  "FORMSIZE      A         ", "PRTDIALG      Y", "SETPRTDIALOG  3", "PREVIEW       3",
                  "FONTFACE     \"Lucida Sans Typewrit\""})},
    };
    for (const auto& c : cases) {
        auto r = LFormularios::instance();
        r.clear();
        r.set_title(c.title);
        r.set_prtform(c.prtform);
        r.set_pdf_flag(c.pdf_flag);
        r.set_formsize(c.formsize);
        r.set_fontface(c.fontface);
        ASSERT_TRUE(write_print_settings().ok()) << c.what;
        EXPECT_TRUE(last_print_settings_status().ok());
        EXPECT_EQ(read_file(print_settings_path()), c.want) << c.what;
    }
}

TEST_F(PrintTest, DefaultsAreWrittenBackIntoTheRequest)
{
    auto r = LFormularios::instance();
    r.clear();
    r.set_title("F010200-Listagem de Eventos");
    r.set_preview("1");
    ASSERT_TRUE(write_print_settings().ok());
    std::string want = "F010200-Listagem de Eventos";
    want.resize(50, ' ');
    want += " PO" + std::string("C         ") + "A4        " + "Y" + "3" + "1" + "Courier New         ";
    EXPECT_EQ(std::string(r.bytes()), want);
    EXPECT_EQ(read_file(print_settings_path()),
              lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"F010200-Listagem de Eventos\"",
                       "PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                       "SETPRTDIALOG  3", "PREVIEW       1", "FONTFACE     \"Courier New\""}));
}

TEST_F(PrintTest, SecondCallReplacesTheFileWhole)
{
    ASSERT_TRUE(settings("A", "", "X").ok());
    ASSERT_NE(read_file(print_settings_path()).find("PRTDRV"), std::string::npos);
    ASSERT_TRUE(settings("B").ok());
    EXPECT_EQ(read_file(print_settings_path()).find("PRTDRV"), std::string::npos);
    EXPECT_EQ(read_file(print_settings_path()).size(), 9u * 81u);
}

TEST_F(PrintTest, SettingsWriteFailureLeavesNoEarlierSettingsForTheNextJob)
{
    overlay("F010200", read_file(zelta::folders::program_folder() / "F010200.ovl"));
    send_jobs_to_pdf_folder();
    ASSERT_TRUE(settings("Primeiro", "", "X").ok());

    // The file system refuses the new file (as a full disk would): no settings may remain.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit tiny = old;
    tiny.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const Status s = settings("Segundo");
    ::setrlimit(RLIMIT_FSIZE, &old);

    EXPECT_EQ(s.code, Code::SettingsWriteFailed) << s.text();
    EXPECT_EQ(last_print_settings_status().code, Code::SettingsWriteFailed);
    EXPECT_FALSE(fs::exists(print_settings_path()));
    PrintJob job;
    EXPECT_EQ(job.open("F010200 ", options()).code, Code::SettingsMissing);
}

TEST_F(PrintTest, SettingsWriteFailsWhenTheWorkFolderIsNotAFolder)
{
    write_file(zelta::folders::work_folder(), "not a folder");
    EXPECT_EQ(settings("T").code, Code::SettingsWriteFailed);
}

TEST_F(PrintTest, SettingsAreReadWithoutFollowingALink)
{
    ASSERT_TRUE(settings("T").ok());
    const fs::path real = root.path() / "elsewhere.prt";
    fs::rename(print_settings_path(), real);
    fs::create_symlink(real, print_settings_path());
    PrintSettings s;
    EXPECT_EQ(read_print_settings(s).code, Code::SettingsUnreadable);
}

TEST_F(PrintTest, SettingsWithAKeyTwiceOrAQuotationNeverClosedAreRefused)
{
    const std::string banner = lines80({"* Norvex Tecnologias Ltda *"});
    const std::string rest = lines80({"PRTFORM      \"PO\"", "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      Y",
                                      "SETPRTDIALOG  3", "PREVIEW       3", "FONTFACE     \"Courier New\""});
    struct Case {
        const char* name;
        std::string bytes;
        Code want;
        std::string title;
    };
    const Case cases[] = {
        {"well formed", banner + lines80({"PRTID        \"T\""}) + rest, Code::Ok, "T"},
        {"empty title", banner + lines80({"PRTID        \"\""}) + rest, Code::Ok, ""},
        {"marks inside the title", banner + lines80({"PRTID        \"Recibo \"A\"\""}) + rest, Code::Ok, "Recibo \"A\""},
        {"title given twice", banner + lines80({"PRTID        \"T\"", "PRTID        \"U\""}) + rest, Code::SettingsInvalid, ""},
        {"a code given twice", banner + lines80({"PRTID        \"T\""}) + rest + lines80({"PREVIEW       1"}),
         Code::SettingsInvalid, ""},
        {"driver given twice", banner + lines80({"PRTID        \"T\"", "PRTDRV       \"PDF995\"", "PRTDRV       \"PDF995\""}) + rest,
         Code::SettingsInvalid, ""},
        {"mark never closed", banner + lines80({"PRTID        \"T"}) + rest, Code::SettingsInvalid, ""},
        {"mark only", banner + lines80({"PRTID        \""}) + rest, Code::SettingsInvalid, ""},
        {"text after the last mark", banner + lines80({"PRTID        \"Recibo \"A"}) + rest, Code::SettingsInvalid, ""},
    };
    for (const auto& c : cases) {
        PrintSettings s;
        const Status got = parse_print_settings(c.bytes, s);
        EXPECT_EQ(got.code, c.want) << c.name;
        if (c.want == Code::Ok) {
            EXPECT_EQ(s.title, c.title) << c.name;
        }
    }
}

TEST_F(PrintTest, SettingsCodesTheRendererKnowsAndRefuses)
{
    auto file = [](const std::string& drv, const std::string& form, const std::string& kind, const std::string& size,
                   const std::string& dialg, const std::string& preview) {
        std::string out = lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"T\""});
        if (!drv.empty())
            out += lines80({"PRTDRV       \"" + drv + "\""});
        return out + lines80({"PRTFORM      \"" + form + "\"", "FORMKIND      " + kind, "FORMSIZE      " + size,
                              "PRTDIALG      " + dialg, "SETPRTDIALOG  3", "PREVIEW       " + preview,
                              "FONTFACE     \"Courier New\""});
    };
    struct Case {
        std::string bytes;
        Code want;
    };
    const Case cases[] = {
        {file("", "PO", "C", "A4", "Y", "3"), Code::Ok},
        {file("PDF995", "LA", "C", "LETTER", "N", "1"), Code::Ok},
        {file("OTHER", "PO", "C", "A4", "Y", "3"), Code::SettingsInvalid},
        {file("", "XX", "C", "A4", "Y", "3"), Code::SettingsInvalid},
        {file("", "PO", "Z", "A4", "Y", "3"), Code::SettingsInvalid},
        {file("", "PO", "C", "B7", "Y", "3"), Code::SettingsInvalid},
        {file("", "PO", "C", "A4", "Q", "3"), Code::SettingsInvalid},
        {file("", "PO", "C", "A4", "Y", "7"), Code::SettingsInvalid},
        {lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"T\""}), Code::SettingsInvalid},
        {"garbage", Code::SettingsInvalid},
    };
    for (const auto& c : cases) {
        PrintSettings s;
        EXPECT_EQ(parse_print_settings(c.bytes, s).code, c.want) << c.bytes;
    }
    PrintSettings s;
    ASSERT_TRUE(parse_print_settings(file("PDF995", "LA", "C", "LETTER", "N", "1"), s).ok());
    EXPECT_TRUE(s.pdf_driver);
    EXPECT_EQ(s.orientation, Orientation::Landscape);
    EXPECT_EQ(s.paper, PaperSize::Letter);
    EXPECT_FALSE(s.print_dialog);
    EXPECT_FALSE(s.preview);
    EXPECT_EQ(s.font_face, "Courier New");
}

TEST_F(PrintTest, TitleAndFontReadBackWithTheirQuotationMarks)
{
    // The writer passes a quotation mark inside the title or font through; only the last one on
    // the line closes the value.
    auto r = LFormularios::instance();
    r.clear();
    r.set_title("Relat\xf3rio \"A\" de teste");
    r.set_fontface("Mono \"X\"");
    ASSERT_TRUE(write_print_settings().ok());
    PrintSettings s;
    ASSERT_TRUE(read_print_settings(s).ok());
    EXPECT_EQ(s.title, "Relatório \"A\" de teste");
    EXPECT_EQ(s.font_face, "Mono \"X\"");
}

TEST(Destination, EnvironmentThenDriverThenPreview)
{
    PrintSettings s;
    s.preview = true;
    EXPECT_EQ(choose_destination(s, false), Destination::Preview);
    s.preview = false;
    EXPECT_EQ(choose_destination(s, false), Destination::Printer);
    s.pdf_driver = true;
    EXPECT_EQ(choose_destination(s, false), Destination::PdfFile);
    EXPECT_EQ(choose_destination(s, true), Destination::PdfFolder);
}

// --------------------------------------------------------------------------------- pdf995.ini

TEST_F(PrintTest, PdfSettingsFileByteForByte)
{
    struct Case {
        std::string name, subject, recipient;
        std::string line11, line23;
    };
    const std::string rcpt = "financeiro@example.com";
    const Case cases[] = {
        {"RELATORIO1  ", "Folha de junho  (enviada)", rcpt, "RELATORIO1", "Folha de junho"},
        {"REL 01.PDF", "", rcpt, "REL", ""},
        {"", "Um assunto de quarenta caracteres exatos", "", "", "Um assunto de quarenta caracteres exatos"},
        {"ABCDEFGHIJKL", "X", rcpt, "ABCDEFGHIJKL", "X"},
    };
    for (const auto& c : cases) {
        auto r = LDadosPdf::instance();
        r.clear();
        r.set_file_name(c.name);
        r.set_subject(c.subject);
        r.set_recipient(c.recipient);
        ASSERT_TRUE(write_pdf_settings().ok()) << c.name;
        std::string recipient50 = c.recipient;
        recipient50.resize(50, ' ');
        const std::string want = lines80(
            {"[Parameters]", "Install=1", "Quiet=0", "Use GPL Ghostcript=1", "Document Name=1",
             "User File=C:\\NorvexTecnologias\\Temp\\Arquivo.pdf", "Initial Dir=C:\\NorvexTecnologias\\Temp",
             "Launch=C:\\NorvexTecnologias\\Temp\\Arquivo.pdf", "Stationery File=Stationery",
             "Size=a4       8.3   11.7", "Output File=C:\\NorvexTecnologias\\Temp\\" + c.line11, "Autolaunch=0",
             "Email=1", "FixedDir=", "Combine Documents=0", "Combine Last=1", "Annotation Title=", "Rotate Pages=0",
             "Edit Rotate Pages=0", "Rotation Degrees=180", "Output Folder=C:\\NorvexTecnologias\\Temp", "",
             "Email Subject=" + c.line23, "Email Recipient Address=" + recipient50,
             "Email Recipient Name=" + recipient50, "Email text=", "", "", "Combine Last Preference=1"},
            150);
        EXPECT_EQ(read_file(pdf_settings_path()), want) << c.name;
    }
}

TEST_F(PrintTest, UnsafePdfRequestsAreRefusedAndNothingIsLeft)
{
    struct Case {
        std::string name, subject, recipient;
    };
    const Case cases[] = {
        {"../x.pdf", "", ""},      {"a/b.pdf", "", ""},         {"a\\b.pdf", "", ""},
        {"C:x.pdf", "", ""},       {"..", "", ""},              {"a\nb.pdf", "", ""},
        {"a\rb.pdf", "", ""},      {"ok.pdf", "linha\nnova", ""}, {"ok.pdf", "", "a@b\r\nBcc: c@d"},
    };
    for (const auto& c : cases) {
        // A good file first: a refused request must not leave it for the driver.
        auto r = LDadosPdf::instance();
        r.clear();
        r.set_file_name("BOM.PDF");
        ASSERT_TRUE(write_pdf_settings().ok());
        r.clear();
        r.set_file_name(c.name);
        r.set_subject(c.subject);
        r.set_recipient(c.recipient);
        EXPECT_EQ(write_pdf_settings().code, Code::RequestRefused) << c.name << c.subject << c.recipient;
        EXPECT_EQ(last_pdf_settings_status().code, Code::RequestRefused);
        EXPECT_FALSE(fs::exists(pdf_settings_path())) << c.name;
    }
    // A line break after the written part of the subject never reaches the file.
    auto r = LDadosPdf::instance();
    r.clear();
    r.set_file_name("OK.PDF");
    r.set_subject("Assunto  \n");
    EXPECT_TRUE(write_pdf_settings().ok());
}

TEST(PdfOutputFile, OnlyAPlainNameInTheWorkFolder)
{
    DataRoot root;
    struct Case {
        std::string line;
        Code want;
    };
    const Case cases[] = {
        {"Output File=C:\\NorvexTecnologias\\Temp\\REL.PDF", Code::Ok},
        {"Output File=C:\\NorvexTecnologias\\Temp\\", Code::PdfSettingsInvalid},
        {"Output File=C:\\Windows\\REL.PDF", Code::PdfSettingsInvalid},
        {"Output File=C:\\NorvexTecnologias\\Temp\\..\\REL.PDF", Code::PdfSettingsInvalid},
        {"Output File=C:\\NorvexTecnologias\\Temp\\a/b", Code::PdfSettingsInvalid},
        {"Quiet=0", Code::PdfSettingsInvalid},
    };
    for (const auto& c : cases) {
        fs::path out;
        EXPECT_EQ(pdf_output_file("[Parameters]\n" + c.line + "   \n", out).code, c.want) << c.line;
        if (c.want == Code::Ok) {
            EXPECT_EQ(out, zelta::folders::work_folder() / "REL.PDF");
        }
    }
}

// ------------------------------------------------------------------------------------ overlays

TEST(Overlay, RejectsWhatIsNotAnOverlay)
{
    const std::string group = R"("G": {"place": "top", "fields": [{"offset": 0, "length": 1, "x": 1, "y": 1}]})";
    const std::string cases[] = {
        "not json",
        "[]",
        R"({"groups": {}})",
        R"({"groups": {)" + group + R"(}, "colour": 1})",
        R"({"page": {"size": "B9"}, "groups": {)" + group + "}}",
        R"({"page": {"orientation": "sideways"}, "groups": {)" + group + "}}",
        R"({"groups": {"G": {"place": "middle"}}})",
        R"({"groups": {"G": {"place": "line", "line_height": 4, "lines_per_page": 10}}})",
        R"({"groups": {"G": {"place": "line", "first_line": 4, "line_height": 0, "lines_per_page": 10}}})",
        R"({"groups": {"G": {"place": "slot", "slots": []}}})",
        R"({"groups": {"G": {"place": "top", "fields": [{"offset": -1, "length": 1, "x": 1, "y": 1}]}}})",
        R"({"groups": {"G": {"place": "top", "fields": [{"offset": 0, "length": 0, "x": 1, "y": 1}]}}})",
        R"({"groups": {"G": {"place": "top", "fields": [{"offset": 0, "length": 1, "x": 1}]}}})",
        R"({"groups": {"G": {"place": "top", "fields": [{"offset": 0, "length": 1, "x": 1, "y": 1, "align": "right"}]}}})",
        R"({"groups": {"G": {"place": "top", "fields": [{"offset": 0, "length": 1, "x": 1, "y": 1, "font": "nope"}]}}})",
        R"({"groups": {"G": {"place": "top", "static": [{"box": [0, 0, 5, 5], "fill": "#zzz"}]}}})",
        R"({"groups": {"G": {"place": "top", "static": [{"circle": [0, 0, 5]}]}}})",
        R"({"fonts": {"band": {"size": 9, "color": "#zzz"}}, "groups": {)" + group + "}}",
        R"({"fonts": {"band": {"size": 9, "colour": "#ffffff"}}, "groups": {)" + group + "}}",
        R"({"groups": {"TOOLONGNAME": {"place": "top"}}})",
    };
    for (const auto& json : cases) {
        Overlay ov;
        const Status s = parse_overlay(json, "X", ov);
        EXPECT_EQ(s.code, Code::OverlayInvalid) << json;
        EXPECT_FALSE(s.detail.empty());
    }
}

TEST(Overlay, InstalledOverlaysAreValid)
{
    int found = 0;
    for (const auto& e : fs::directory_iterator(zelta::folders::program_folder())) {
        if (e.path().extension() != ".ovl")
            continue;
        ++found;
        Overlay ov;
        const Status s = load_overlay(e.path().stem().string(), ov);
        EXPECT_TRUE(s.ok()) << e.path() << ": " << s.text();
    }
    EXPECT_GE(found, 1);
}

TEST(Overlay, NamesThatAreNotPlainFileNamesAreRefused)
{
    for (const char* name : {"../F0102", "F01/0200", "", "        ", "F.ovl"}) {
        Overlay ov;
        EXPECT_EQ(load_overlay(name, ov).code, Code::OverlayMissing) << name;
    }
}

// ------------------------------------------------------------------------------------ rendering

TEST_F(PrintTest, RenderedJobReadsBackInOrderAcrossPages)
{
    overlay("FTEST", kTestOverlay);
    make_photo(zelta::folders::photo_folder() / "000042.bmp");
    ASSERT_TRUE(settings("FTEST-Relatório de Teste").ok());
    send_jobs_to_pdf_folder();

    PrintJob job;
    ASSERT_TRUE(job.open("FTEST   ", options()).ok());
    EXPECT_EQ(job.destination(), Destination::PdfFolder);
    ASSERT_TRUE(job.write("CABEC   ", test_record("0001", "", "", "")).ok());
    const char* names[] = {"Ana Júlia", "Bruno", "Célia", "Davi", "Érica", "Fábio"};
    for (int i = 0; i < 6; ++i) {
        if (i == 4) {  // the header opens page two, as the list modules write it
            ASSERT_TRUE(job.write("CABEC   ", test_record("0002", "", "", ""), Advance::Page).ok());
        }
        const std::string value = " " + std::to_string(i + 1) + ".000,00";
        ASSERT_TRUE(job.write("DET01   ", test_record("", zelta::to_cp1252(names[i]), value, "")).ok());
    }
    ASSERT_TRUE(job.write("DETOT   ", test_record("", "", "", "21.000,00")).ok());
    ASSERT_TRUE(job.write("FOTO    ", test_record("", "", "", "", "\\NorvexTecnologias\\ZELTA\\Fotos\\000042.bmp", 'B'))
                    .ok());
    EXPECT_EQ(job.page_count(), 2);
    ASSERT_TRUE(job.close().ok());
    EXPECT_FALSE(job.is_open());

    const fs::path pdf = only_pdf();
    EXPECT_EQ(job.output_file(), pdf);
    EXPECT_EQ(pdf.filename(), "FTEST-0001.pdf");
    EXPECT_EQ(pdf_pages(pdf), 2);
    EXPECT_TRUE(page_is(pdf, 595.3, 841.9)) << pdf_page_size(pdf);

    const std::string p1 = pdf_text(pdf, 1), p2 = pdf_text(pdf, 2);
    for (const char* t : {"Relatório de Teste", "0001", "Ana Júlia", "1.000,00", "Davi", "4.000,00", "Rodapé comum"})
        EXPECT_NE(p1.find(t), std::string::npos) << t << "\n" << p1;
    for (const char* t : {"Érica", "Fábio", "0002", "Total:", "21.000,00"})
        EXPECT_NE(p2.find(t), std::string::npos) << t << "\n" << p2;
    EXPECT_EQ(p1.find("Érica"), std::string::npos);
    EXPECT_LT(p1.find("Ana Júlia"), p1.find("Bruno"));
    EXPECT_LT(p1.find("Célia"), p1.find("Davi"));
    EXPECT_LT(p2.find("Fábio"), p2.find("Total:"));

    // The photo is in the PDF as an image, on page two.
    const std::string images = run("pdfimages -list '" + pdf.string() + "'");
    EXPECT_NE(images.find("\n   2 "), std::string::npos) << images;

    // The raw records lie beside the PDF and render the same document again.
    const fs::path prt = pdf.parent_path() / "FTEST-0001.prt";
    PrintFile raw;
    ASSERT_TRUE(decode_print_file(read_file(prt), raw).ok());
    EXPECT_EQ(raw.overlay, "FTEST   ");
    ASSERT_EQ(raw.records.size(), 10u);
    EXPECT_EQ(raw.records[5].group, "CABEC   ");
    EXPECT_EQ(raw.records[5].advance, Advance::Page);
    EXPECT_EQ(raw.records[0].bytes, test_record("0001", "", "", ""));
}

// A text wider than its field's width is drawn narrowed into the width, never over what lies
// beside it; a text that fits keeps its place and size.
TEST_F(PrintTest, ATextWiderThanItsWidthStaysInsideIt)
{
    overlay("FWIDE", R"({
  "fonts": {"default": {"size": 9}},
  "groups": {
    "DET01": {"place": "line", "first_line": 40, "line_height": 6, "lines_per_page": 10,
              "fields": [{"offset": 14, "length": 20, "x": 10, "y": 0, "w": 20},
                         {"offset": 39, "length": 9, "x": 100, "y": 0, "w": 10, "align": "right"},
                         {"offset": 53, "length": 9, "x": 130, "y": 0, "w": 10, "align": "center"}]}
  }
})");
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    PrintJob job;
    ASSERT_TRUE(job.open("FWIDE", options()).ok());
    ASSERT_TRUE(job.write("DET01", test_record("", std::string(20, 'W'), "123456789", "ABCDEFGHI")).ok());
    ASSERT_TRUE(job.write("DET01", test_record("", "AB", "        1", "    C    ")).ok());
    ASSERT_TRUE(job.close().ok());

    struct Box {
        double x0, x1;
    };
    std::map<std::string, Box> words;  // in millimetres
    const std::string bbox = run("pdftotext -bbox '" + only_pdf().string() + "' -");
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="[\d.]+" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word); it != std::sregex_iterator(); ++it)
        words[(*it)[3]] = {std::stod((*it)[1]) * 25.4 / 72, std::stod((*it)[2]) * 25.4 / 72};
    const struct {
        const char* text;
        double x0, x1;  // the field's box, or the text's own place when it fits
    } cases[] = {
        {"WWWWWWWWWWWWWWWWWWWW", 10, 30},
        {"123456789", 100, 110},
        {"ABCDEFGHI", 130, 140},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(words.count(c.text)) << c.text << "\n" << bbox;
        EXPECT_GE(words[c.text].x0, c.x0 - 0.3) << c.text;
        EXPECT_LE(words[c.text].x1, c.x1 + 0.3) << c.text;
        EXPECT_GT(words[c.text].x1 - words[c.text].x0, (c.x1 - c.x0) * 0.9) << c.text;  // narrowed, not cut
    }
    ASSERT_TRUE(words.count("AB") && words.count("1") && words.count("C"));
    EXPECT_NEAR(words["AB"].x0, 10, 0.3);
    EXPECT_NEAR(words["1"].x1, 110, 0.3);
    EXPECT_NEAR((words["C"].x0 + words["C"].x1) / 2, 135, 0.3);
}

TEST_F(PrintTest, LinesBeyondTheOverlaysLimitStartANewPage)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(job.write("DET01", test_record("", "linha " + std::to_string(i + 1), "", "")).ok());
    EXPECT_EQ(job.page_count(), 3);  // four lines a page
    ASSERT_TRUE(job.close().ok());
    const fs::path pdf = only_pdf();
    EXPECT_NE(pdf_text(pdf, 3).find("linha 9"), std::string::npos);
    EXPECT_EQ(pdf_text(pdf, 3).find("linha 8"), std::string::npos);
}

// The page content streams of a PDF as Qt writes them (deflated), in order, inflated.
std::vector<QByteArray> page_streams(const fs::path& pdf)
{
    const QByteArray bytes = QByteArray::fromStdString(read_file(pdf));
    std::vector<QByteArray> pages;
    for (qsizetype at = bytes.indexOf("stream\n"); at >= 0; at = bytes.indexOf("stream\n", at)) {
        at += 7;
        const qsizetype end = bytes.indexOf("endstream", at);
        if (end < 0)
            break;
        // qUncompress wants the size first; it grows its buffer when the guess is short.
        const QByteArray text = qUncompress(QByteArray("\x00\x01\x00\x00", 4) + bytes.mid(at, end - at));
        if (text.contains(" Td "))
            pages.push_back(text);
        at = end + 9;  // past "endstream"
    }
    return pages;
}

TEST_F(PrintTest, ATextDrawnAgainComesOutAsTheFirstTime)
{
    // The renderer keeps the shaped glyphs of a text for its later drawings: every page below
    // holds the same texts (left, right and centre aligned, several fonts, a colour, accents),
    // drawn the first time on page 1 and from the kept glyphs after. Same bytes, same pages.
    overlay("FSAME", R"({"fonts": {"default": {"size": 9},
                                   "big": {"size": 14, "bold": true, "color": "#c00000"},
                                   "sans": {"family": "DejaVu Sans", "size": 11, "italic": true}},
                         "static": [{"text": "Relatório — Página", "x": 10, "y": 10, "w": 190, "align": "center", "font": "big"}],
                         "groups": {"CAB": {"place": "top",
                             "static": [{"text": "Tíquete AVÔ", "x": 20, "y": 30, "font": "sans"}],
                             "fields": [{"offset": 0, "length": 14, "x": 20, "y": 40},
                                        {"offset": 14, "length": 12, "x": 20, "y": 50, "w": 60.3, "align": "right", "font": "big"},
                                        {"offset": 26, "length": 10, "x": 90, "y": 50, "w": 33.7, "align": "center", "font": "sans"}]}}})");
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    PrintJob job;
    ASSERT_TRUE(job.open("FSAME", options()).ok());
    const std::string record = zelta::to_cp1252("  Ação WAVE To") + "  1.234,56  " + zelta::to_cp1252("Tâ Yo  ");
    for (int page = 0; page < 3; ++page)
        ASSERT_TRUE(job.write("CAB", record + std::string(36 - record.size(), ' '), Advance::Page).ok());
    ASSERT_TRUE(job.close().ok());
    std::vector<QByteArray> pages = page_streams(only_pdf());
    ASSERT_EQ(pages.size(), 3u);
    // From the first text on: before it, a page after the first repeats the painter's state.
    for (QByteArray& page : pages)
        page = page.mid(page.indexOf("BT\n"));
    EXPECT_EQ(pages[0].count(" Tj"), 56);  // every character of the page, drawn
    EXPECT_EQ(pages[1], pages[0]);
    EXPECT_EQ(pages[2], pages[0]);
}

// The places of the glyphs of a page as a PDF reader finds them: each text object starts at
// the origin and every "x y Td" steps from the glyph before. The numbers are summed exactly, in
// billionths, as they are written.
std::multiset<std::pair<std::int64_t, std::int64_t>> glyph_places(const QByteArray& page)
{
    auto billionths = [](const QByteArray& n) {
        const bool minus = n.startsWith('-');
        const QByteArray digits = minus ? n.mid(1) : n;
        const qsizetype dot = digits.indexOf('.');
        QByteArray fraction = dot < 0 ? QByteArray() : digits.mid(dot + 1);
        fraction = fraction.leftJustified(9, '0');
        const std::int64_t v = (dot < 0 ? digits : digits.left(dot)).toLongLong() * 1000000000 + fraction.toLongLong();
        return minus ? -v : v;
    };
    std::multiset<std::pair<std::int64_t, std::int64_t>> places;
    std::int64_t x = 0, y = 0;
    for (const QByteArray& line : page.split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (line == "BT") {
            x = y = 0;
        } else if (words.size() >= 5 && words[2] == "Td" && words[4] == "Tj") {
            x += billionths(words[0]);
            y += billionths(words[1]);
            places.insert({x, y});
        }
    }
    return places;
}

TEST_F(PrintTest, ATextLandsWhereItWouldStandingAlone)
{
    // The renderer sends the texts of a page in few text objects, each glyph a step from the one
    // before. Every glyph must still land exactly where the text printed by itself puts it: in
    // fixed and proportional fonts, texts met once and again, columns near and far from the
    // page's corner (places the PDF writes cut short and whole), several lines.
    overlay("FJOIN", R"({"fonts": {"default": {"size": 8.3},
                                   "sans": {"family": "DejaVu Sans", "size": 9.7, "bold": true}},
                         "groups": {"DET": {"place": "line", "first_line": 31.7, "line_height": 4.37, "lines_per_page": 40,
                             "fields": [{"offset": 5, "length": 4, "x": 11.3, "y": 0},
                                        {"offset": 14, "length": 20, "x": 37.9, "y": 0, "font": "sans"},
                                        {"offset": 39, "length": 9, "x": 97.1, "y": 0, "w": 23.3, "align": "right"},
                                        {"offset": 53, "length": 9, "x": 151.7, "y": 0, "font": "sans"}]}}})");
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    struct Line {
        std::string page, name, value, total;
    };
    const std::vector<Line> lines = {{"0001", "Ana Júlia", "1.000,00", "Total"}, {"0002", "Bruno", "75,31", "Total"},
                                     {"0003", "Ana Júlia", "1.000,00", "Tíquete"}, {"0004", "Célia WAVE", "8,00", "Total"},
                                     {"0005", "Bruno", "75,31", "AVÔ To"},         {"0006", "Davi", "1.000,00", "Total"}};
    auto print = [&](const std::vector<std::string>& records) {
        PrintJob job;
        const Status opened = job.open("FJOIN", options());
        EXPECT_TRUE(opened.ok()) << opened.text();
        for (const std::string& r : records)
            EXPECT_TRUE(job.write("DET", r).ok());
        EXPECT_TRUE(job.close().ok());
        const std::vector<QByteArray> pages = page_streams(job.output_file());
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? std::multiset<std::pair<std::int64_t, std::int64_t>>() : glyph_places(pages[0]);
    };
    std::vector<std::string> all;
    for (const Line& l : lines)
        all.push_back(test_record(l.page, zelta::to_cp1252(l.name), zelta::to_cp1252(l.value), zelta::to_cp1252(l.total)));
    const auto together = print(all);

    // Each text alone on its page, on its own line: the lines before it are blank.
    std::multiset<std::pair<std::int64_t, std::int64_t>> alone;
    const std::string blank = test_record("", "", "", "");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& l = lines[i];
        for (const std::string& one : {test_record(l.page, "", "", ""), test_record("", zelta::to_cp1252(l.name), "", ""),
                                       test_record("", "", zelta::to_cp1252(l.value), ""),
                                       test_record("", "", "", zelta::to_cp1252(l.total))}) {
            std::vector<std::string> records(i, blank);
            records.push_back(one);
            alone.merge(print(records));
        }
    }
    EXPECT_EQ(together.size(), 137u);  // every character of the texts
    EXPECT_EQ(together.size(), alone.size());
    EXPECT_TRUE(together == alone);
}

TEST_F(PrintTest, SlotsFillASheetThenStartTheNext)
{
    overlay("FSLOT", R"({"groups": {"DETH": {"place": "slot", "slots": [[10, 10], [10, 100], [10, 190]],
                         "fields": [{"offset": 0, "length": 6, "x": 5, "y": 5}]}}})");
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    PrintJob job;
    ASSERT_TRUE(job.open("FSLOT", options()).ok());
    for (int i = 1; i <= 7; ++i) {
        // As the badges do: the first badge of each sheet is written after a page advance.
        const Advance a = (i == 1 || i == 4 || i == 7) ? Advance::Page : Advance::Line;
        ASSERT_TRUE(job.write("DETH", "00000" + std::to_string(i), a).ok());
    }
    EXPECT_EQ(job.page_count(), 3);
    ASSERT_TRUE(job.close().ok());
    const fs::path pdf = only_pdf();
    EXPECT_NE(pdf_text(pdf, 2).find("000006"), std::string::npos);
    EXPECT_NE(pdf_text(pdf, 3).find("000007"), std::string::npos);
}

TEST_F(PrintTest, LandscapeSettingsGiveALandscapePage)
{
    overlay("FLAND", R"({"page": {"orientation": "landscape"},
                         "groups": {"CABEC": {"place": "top", "fields": [{"offset": 0, "length": 5, "x": 250, "y": 10}]}}})");
    ASSERT_TRUE(settings("F030400-Análise", "LA").ok());
    send_jobs_to_pdf_folder();
    PrintJob job;
    ASSERT_TRUE(job.open("FLAND", options()).ok());
    ASSERT_TRUE(job.write("CABEC", "PAISA").ok());
    ASSERT_TRUE(job.close().ok());
    const fs::path pdf = only_pdf();
    EXPECT_TRUE(page_is(pdf, 841.9, 595.3)) << pdf_page_size(pdf);
    EXPECT_NE(pdf_text(pdf).find("PAISA"), std::string::npos);
}

TEST_F(PrintTest, PdfDriverWritesTheFileThatItsSettingsName)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("FTEST-Relatório", "", "X").ok());
    auto r = LDadosPdf::instance();
    r.clear();
    r.set_file_name("RELAT.PDF");
    ASSERT_TRUE(write_pdf_settings().ok());

    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    EXPECT_EQ(job.destination(), Destination::PdfFile);
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    ASSERT_TRUE(job.close().ok());
    const fs::path pdf = zelta::folders::work_folder() / "RELAT.PDF";
    EXPECT_EQ(job.output_file(), pdf);
    EXPECT_NE(pdf_text(pdf).find("Relatório de Teste"), std::string::npos);
}

TEST_F(PrintTest, PdfDriverNeverWritesThroughALink)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T", "", "X").ok());
    auto r = LDadosPdf::instance();
    r.clear();
    r.set_file_name("RELAT.PDF");
    ASSERT_TRUE(write_pdf_settings().ok());
    const fs::path victim = root.path() / "victim.txt";
    write_file(victim, "keep me");
    fs::create_symlink(victim, zelta::folders::work_folder() / "RELAT.PDF");

    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    EXPECT_EQ(job.close().code, Code::OutputFailed);
    EXPECT_EQ(read_file(victim), "keep me");
}

// ------------------------------------------------------------------------------------ dialogs

namespace {

// Closes the first modal dialog of type D that appears (rejecting it), and says whether one did.
template <typename D>
class DialogCloser {
public:
    DialogCloser()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
                seen_ = true;
                d->reject();
            }
        });
        timer_.start();
    }
    bool seen() const { return seen_; }

private:
    QTimer timer_;
    bool seen_ = false;
};

}  // namespace

// The preview shows one page at a time, drawn from the job's records and photos each time it is
// shown: it holds the photos of the page it shows, never those of the others.
TEST_F(PrintTest, PreviewDrawsEachPageFromTheRecordsWhenItIsShown)
{
    overlay("FTEST", kTestOverlay);
    make_photo(zelta::folders::photo_folder() / "000042.bmp");  // dark green
    ASSERT_TRUE(settings("FTEST-Prévia").ok());  // PREVIEW 3
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    EXPECT_EQ(job.destination(), Destination::Preview);
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(job.write("FOTO", test_record("", "", "", "", "000042.bmp", 'B')).ok());
    EXPECT_EQ(job.page_count(), 3);
    EXPECT_EQ(pictures_held(), 0);

    struct Seen {
        QString where;
        QColor photo, beside;
        int held = -1;
    };
    std::vector<Seen> seen;
    Status closed;
    ASSERT_TRUE(close_through_the_preview(job, [&](QDialog& d) {
        auto* where = d.findChild<QLabel*>("preview-where");
        auto* sheet = d.findChild<QLabel*>("preview-page");
        auto* next = d.findChild<QPushButton*>("preview-next");
        ASSERT_TRUE(where && sheet && next);
        // The photo's frame at 150, 200 mm (30 x 40): the picture, 40 x 50, fills its height.
        for (int page = 0; page < 3; ++page) {
            const QImage img = sheet->pixmap().toImage();
            const double dot = img.dotsPerMeterX() / 1000.0;
            seen.push_back({where->text(), img.pixelColor(int(165 * dot), int(220 * dot)),
                            img.pixelColor(int(100 * dot), int(220 * dot)), pictures_held()});
            next->click();
        }
    }, closed));
    EXPECT_TRUE(closed.ok());  // the operator may close the preview without printing
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].where, "1 / 3");
    EXPECT_EQ(seen[2].where, "3 / 3");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.photo, QColor(Qt::darkGreen)) << s.where.toStdString();
        EXPECT_EQ(s.beside, QColor(Qt::white)) << s.where.toStdString();
        EXPECT_EQ(s.held, 0) << s.where.toStdString();  // drawn and let go
    }
    EXPECT_FALSE(job.is_open());
}

// A photo gone between the write and the preview: the preview stops with the photo's failure,
// never shows a page without it.
TEST_F(PrintTest, PreviewOfAPhotoGoneSinceItsWriteIsReported)
{
    overlay("FTEST", kTestOverlay);
    make_photo(zelta::folders::photo_folder() / "000042.bmp");
    ASSERT_TRUE(settings("FTEST-Prévia").ok());
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    ASSERT_TRUE(job.write("FOTO", test_record("", "", "", "", "000042.bmp", 'B')).ok());
    fs::remove(zelta::folders::photo_folder() / "000042.bmp");
    EXPECT_EQ(job.close().code, Code::PictureMissing);
    EXPECT_FALSE(job.is_open());
}

TEST_F(PrintTest, PrintDialogClosedIsCancelled)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T", "", "", "1").ok());  // PREVIEW 1, PRTDIALG Y
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    EXPECT_EQ(job.destination(), Destination::Printer);
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    DialogCloser<QPrintDialog> closer;
    EXPECT_EQ(job.close().code, Code::Cancelled);
    EXPECT_TRUE(closer.seen());
    EXPECT_FALSE(job.is_open());
}

TEST_F(PrintTest, NoDefaultPrinterIsReported)
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        GTEST_SKIP() << "this machine has a default printer; the job would really print";
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T", "", "", "1").ok());
    write_file(print_settings_path(),
               lines80({"* Norvex Tecnologias Ltda *", "PRTID        \"T\"", "PRTFORM      \"PO\"",
                        "FORMKIND      C", "FORMSIZE      A4", "PRTDIALG      N", "SETPRTDIALOG  3",
                        "PREVIEW       1", "FONTFACE     \"Courier New\""}));
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    ASSERT_TRUE(job.write("CABEC", test_record("0001", "", "", "")).ok());
    EXPECT_EQ(job.close().code, Code::NoPrinter);
}

// ------------------------------------------------------------------------------------ failures

TEST_F(PrintTest, EachFailureIsReported)
{
    overlay("FTEST", kTestOverlay);
    overlay("FBAD", "{ not json");
    overlay("FLAND", R"({"page": {"orientation": "landscape"}, "groups": {"G": {"place": "top"}}})");
    send_jobs_to_pdf_folder();

    {  // no settings written
        PrintJob job;
        EXPECT_EQ(job.open("FTEST", options()).code, Code::SettingsMissing);
    }
    ASSERT_TRUE(settings("T").ok());
    {
        PrintJob job;
        EXPECT_EQ(job.open("FNONE", options()).code, Code::OverlayMissing);
        EXPECT_EQ(job.open("FBAD", options()).code, Code::OverlayInvalid);
        const Status land = job.open("FLAND", options());  // portrait asked
        EXPECT_EQ(land.code, Code::SettingsInvalid);
        EXPECT_NE(land.text().find("FLAND é paisagem, a configuração pede retrato"), std::string::npos)
            << land.text();
        EXPECT_EQ(job.write("CABEC", test_record("0001", "", "", "")).code, Code::NotOpen);
        EXPECT_EQ(job.close().code, Code::NotOpen);
    }
    {
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        EXPECT_EQ(job.open("FTEST", options()).code, Code::AlreadyOpen);
        EXPECT_EQ(job.write("DET99", test_record("", "x", "", "")).code, Code::UnknownGroup);
        EXPECT_EQ(job.write("DET01", std::string(40, ' ')).code, Code::RecordTooShort);
        EXPECT_EQ(job.page_count(), 0);  // failed writes place nothing
        ASSERT_TRUE(job.write("DET01", test_record("", "x", "", "")).ok());
        ASSERT_TRUE(job.close().ok());
        EXPECT_EQ(job.write("DET01", test_record("", "x", "", "")).code, Code::NotOpen);
        EXPECT_EQ(job.close().code, Code::NotOpen);
    }
    {  // the PDF driver without its settings, or with no file name in them
        ASSERT_TRUE(settings("T", "", "X").ok());
        ::unsetenv("ZELTA_PRINT_TO_PDF");
        PrintJob job;
        EXPECT_EQ(job.open("FTEST", options()).code, Code::PdfSettingsMissing);
        auto r = LDadosPdf::instance();
        r.clear();
        ASSERT_TRUE(write_pdf_settings().ok());
        EXPECT_EQ(job.open("FTEST", options()).code, Code::PdfSettingsInvalid);
    }
    {  // an output folder that cannot be made
        ASSERT_TRUE(settings("T").ok());
        write_file(root.path() / "file", "x");
        ::setenv("ZELTA_PRINT_TO_PDF", (root.path() / "file" / "out").c_str(), 1);
        PrintJob job;
        EXPECT_EQ(job.open("FTEST", options()).code, Code::OutputFailed);
    }
}

TEST_F(PrintTest, PicturesComeOnlyFromThePhotoFolder)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    make_photo(zelta::folders::photo_folder() / "000042.bmp");
    make_photo(root.path() / "outside.bmp");
    write_file(zelta::folders::photo_folder() / "000043.bmp", "not an image");
    fs::create_symlink(root.path() / "outside.bmp", zelta::folders::photo_folder() / "000044.bmp");

    struct Case {
        std::string path;
        Code want;
    };
    const Case cases[] = {
        {"\\NorvexTecnologias\\ZELTA\\Fotos\\000042.bmp", Code::Ok},
        {"\\norvextecnologias\\zelta\\fotos\\000042.bmp", Code::Ok},
        {"000042.bmp", Code::Ok},
        {"\\NorvexTecnologias\\ZELTA\\Fotos\\..\\outside.bmp", Code::PictureRefused},
        {"\\NorvexTecnologias\\ZELTA\\Arquivos\\PARAMET.NVX", Code::PictureRefused},
        {(root.path() / "outside.bmp").string(), Code::PictureRefused},
        {"C:outside.bmp", Code::PictureRefused},
        {"", Code::PictureRefused},
        {"000044.bmp", Code::PictureRefused},  // a link out of the folder
        {"\\NorvexTecnologias\\ZELTA\\Fotos\\000099.bmp", Code::PictureMissing},
        {"000043.bmp", Code::PictureUnreadable},
    };
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    for (const auto& c : cases)
        EXPECT_EQ(job.write("FOTO", test_record("", "", "", "", c.path, 'B')).code, c.want) << c.path;
    // Without the "B" the same field is text.
    EXPECT_TRUE(job.write("FOTO", test_record("", "", "", "", "../../etc/passwd")).ok());
    job.discard();
}

// A camera's photo (8 megapixels, 4:3, its left half red and its right half blue) is kept only
// at the size its frame prints it, whole and in proportion, however many the job holds; one that
// is there but damaged is unreadable, not missing, and a good one memory cannot decode is neither.
TEST_F(PrintTest, APictureIsKeptAtTheSizeItsFramePrints)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    const fs::path big = zelta::folders::photo_folder() / "000042.bmp";
    ASSERT_TRUE(zelta::testing::camera_photo(big));
    make_photo(zelta::folders::photo_folder() / "000043.bmp");  // 40 x 50: smaller than its frame
    std::string damaged = read_file(big);
    damaged.replace(14, 40, std::string(40, '\xff'));  // the bitmap's header, not its "BM"
    write_file(zelta::folders::photo_folder() / "000044.bmp", damaged);

    // The frame is 30 x 40 mm: 709 x 945 pixels at the job's 600 dpi.
    constexpr int kPhotos = 24;
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    for (int i = 0; i < kPhotos; ++i)
        ASSERT_TRUE(job.write("FOTO", test_record("", "", "", "", "000042.bmp", 'B')).ok()) << i;
    ASSERT_TRUE(job.write("FOTO", test_record("", "", "", "", "000043.bmp", 'B')).ok());
    EXPECT_EQ(job.write("FOTO", test_record("", "", "", "", "000044.bmp", 'B')).code, Code::PictureUnreadable);
    {
        // Memory to decode the good photo whole runs short: told as memory, not as a damaged
        // photo, and the job goes on.
        const int limit = QImageReader::allocationLimit();
        QImageReader::setAllocationLimit(16);  // MiB; the photo needs 30 decoded
        const Status s = job.write("FOTO", test_record("", "", "", "", "000042.bmp", 'B'));
        QImageReader::setAllocationLimit(limit);
        EXPECT_EQ(s.code, Code::OutOfMemory);
        EXPECT_EQ(s.text(), "Memória insuficiente para imprimir: 000042.bmp !!!");
    }
    EXPECT_EQ(job.page_count(), kPhotos + 1);
    ASSERT_TRUE(job.close().ok());
    const fs::path pdf = only_pdf();

    // Each picture the job held, as the PDF carries it: the frame's width, the height in
    // proportion, never more; the small photo as it was.
    const std::vector<QSize> sizes = zelta::testing::pdf_picture_sizes(pdf);
    ASSERT_EQ(sizes.size(), std::size_t(kPhotos + 1));
    for (int i = 0; i < kPhotos; ++i) {
        EXPECT_EQ(sizes[i].width(), 709) << i;
        EXPECT_NEAR(sizes[i].height(), 709 * 3 / 4, 1) << i;
    }
    EXPECT_EQ(sizes.back(), QSize(40, 50));

    // On paper the photo is whole, centred in its frame: red left, blue right, blank above and
    // below (30 x 22.5 mm from y 208.75 mm of the frame at 150, 200).
    const zelta::testing::PrintedPage page(pdf, 1, root.path() / "page.png");
    ASSERT_TRUE(page.ok());
    EXPECT_EQ(page.at(152, 210), QColor(Qt::red));
    EXPECT_EQ(page.at(163, 230), QColor(Qt::red));
    EXPECT_EQ(page.at(167, 210), QColor(Qt::blue));
    EXPECT_EQ(page.at(178, 230), QColor(Qt::blue));
    EXPECT_EQ(page.at(165, 206), QColor(Qt::white));
    EXPECT_EQ(page.at(165, 234), QColor(Qt::white));
}

// A job keeps no page and no photo: each photo is decoded to answer for its record and let go,
// and decoded again when its page is drawn; at no moment does the job hold more than one page's
// photos, however many pages it prints. The PDF and the records beside it are whole.
TEST_F(PrintTest, AJobHoldsNoMorePhotosThanAPageWhateverItsLength)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    ASSERT_TRUE(zelta::testing::camera_photo(zelta::folders::photo_folder() / "000042.bmp"));
    constexpr int kPages = 60;
    PrintFile expected{"FTEST   ", {}};
    reset_pictures_held_peak();
    const int before = pictures_held();
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST   ", options()).ok());
    for (int i = 0; i < kPages; ++i) {
        const std::string rec = test_record("", "", "", "", "000042.bmp", 'B');
        ASSERT_TRUE(job.write("FOTO    ", rec).ok()) << i;
        expected.records.push_back({"FOTO    ", Advance::Line, rec});
        if (i % 2 == 0) {
            const std::string line = test_record("", "linha " + std::to_string(i), "1,00", "");
            ASSERT_TRUE(job.write("DET01   ", line).ok());
            expected.records.push_back({"DET01   ", Advance::Line, line});
        }
    }
    EXPECT_EQ(pictures_held(), before);
    ASSERT_TRUE(job.close().ok());
    EXPECT_EQ(pictures_held(), before);
    EXPECT_LE(pictures_held_peak(), before + 1);  // the page's one photo
    const fs::path pdf = only_pdf();
    EXPECT_EQ(pdf_pages(pdf), kPages);
    EXPECT_EQ(zelta::testing::pdf_picture_sizes(pdf).size(), std::size_t(kPages));
    EXPECT_EQ(read_file(pdf.parent_path() / "FTEST-0001.prt"), encode_print_file(expected));
    // Nothing of the job is left beside what it printed.
    std::set<std::string> files;
    for (const auto& e : fs::directory_iterator(out_folder()))
        files.insert(e.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"FTEST-0001.pdf", "FTEST-0001.prt"}));
}

// Memory running short anywhere in a job never ends the program: the write or the close answers
// OutOfMemory with its message, a write that failed changes nothing in the job, and a close that
// failed leaves no file of the job, for every PDF destination.
TEST_F(PrintTest, MemoryRunningShortEndsTheJobWithItsMessage)
{
    overlay("FTEST", kTestOverlay);
    make_photo(zelta::folders::photo_folder() / "000042.bmp");
    const std::string photo = test_record("", "", "", "", "000042.bmp", 'B');
    struct Case {
        const char* what;
        bool pdf_driver;
        int fault_at;  // the photo decode that finds no memory: 3 photos are written, each decoded again at the close
        bool write_fails, close_fails;
    };
    const Case cases[] = {
        {"a write, PDF folder", false, 2, true, false},
        {"the close, PDF folder", false, 5, false, true},
        {"the close's last page, PDF folder", false, 6, false, true},
        {"the close, PDF driver's file", true, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out_folder());
        fs::remove(zelta::folders::work_folder() / "saida.pdf");
        if (c.pdf_driver) {
            send_jobs_to_pdf_driver_file("saida.pdf");
        } else {
            ASSERT_TRUE(settings("T").ok());
            send_jobs_to_pdf_folder();
        }
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        fail_photo_decode_for_memory(c.fault_at);
        int written = 0;
        for (int i = 0; i < 3; ++i) {
            const Status s = job.write("FOTO", photo);
            if (s.ok()) {
                ++written;
                continue;
            }
            EXPECT_TRUE(c.write_fails);
            EXPECT_EQ(s.code, Code::OutOfMemory);
            EXPECT_EQ(s.text(), "Memória insuficiente para imprimir: FTEST !!!");
            EXPECT_EQ(job.page_count(), written);  // the failed write placed nothing
        }
        const Status closed = job.close();
        fail_photo_decode_for_memory(0);
        EXPECT_FALSE(job.is_open());
        const fs::path driver_file = zelta::folders::work_folder() / "saida.pdf";
        if (c.close_fails) {
            EXPECT_EQ(closed.code, Code::OutOfMemory);
            EXPECT_EQ(closed.text(), "Memória insuficiente para imprimir: FTEST !!!");
            EXPECT_FALSE(fs::exists(driver_file));
            if (!c.pdf_driver)
                EXPECT_TRUE(fs::is_empty(out_folder()));
        } else {
            ASSERT_TRUE(closed.ok()) << closed.text();
            EXPECT_EQ(written, 2);
            EXPECT_EQ(pdf_pages(only_pdf()), 2);
        }
        // No spool is left in the work folder either.
        for (const auto& e : fs::directory_iterator(zelta::folders::work_folder()))
            EXPECT_EQ(e.path().filename().string().rfind(".impressao", 0), std::string::npos) << e.path();
    }
}

// The same with the process really short of memory (its address space limited just above what
// it uses): a good photo the decoder cannot get room for is OutOfMemory, never unreadable, and
// the process goes on; a job of small photos sent with the room left ends printed or told as
// memory (the PDF writer's own allocations failing at its end included), never aborted. The write runs in a process of its own (this program started again for
// this test alone, never a fork: Qt's threads do not cross one), so the limit is its alone.
constexpr const char* kShortOfMemoryChild = "ZELTA_PRINT_TEST_SHORT_OF_MEMORY";

TEST_F(PrintTest, AGoodPhotoThatMemoryCannotHoldIsToldAsMemory)
{
    const std::string photo = test_record("", "", "", "", "000042.bmp", 'B');
    if (const char* mode = std::getenv(kShortOfMemoryChild)) {
        // The child: on the parent's data root, limited or not; its answer is its exit status.
        // _exit skips the fixture's end: the child's own data root goes here.
        const fs::path own = root.path();
        auto leave = [&own](int status) {
            std::error_code ec;
            fs::remove_all(own, ec);
            ::_exit(status);
        };
        const fs::path parent_root = take_parent_root();
        PrintJob job;
        if (!job.open("FTEST", JobOptions{parent_root / "overlays", nullptr}).ok())
            leave(10);
        if (std::string(mode) != "free") {
            long pages = 0;
            std::ifstream statm("/proc/self/statm");
            statm >> pages;
            const char* extra = std::getenv("ZELTA_PRINT_TEST_ROOM_MB");
            const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) +
                                (static_cast<rlim_t>(extra ? std::atoi(extra) : 16) << 20);
            const rlimit limit{room, room};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                leave(11);
        }
        if (std::string(mode) == "sending") {
            // Small photos written and sent with the room left: the PDF writer's own allocations
            // may fail too, and are answered, never an abort.
            const std::string small = test_record("", "", "", "", "000043.bmp", 'B');
            Status s;
            for (int i = 0; i < 400 && s.ok(); ++i)
                s = job.write("FOTO", small);
            if (s.ok())
                s = job.close();
            else
                job.discard();
            leave(s.ok() ? 0 : s.code == Code::OutOfMemory ? 1 : 3);
        }
        const Status s = job.write("FOTO", photo);
        job.discard();
        leave(s.ok() ? 0 : s.code == Code::OutOfMemory ? 1 : s.code == Code::PictureUnreadable ? 2 : 3);
    }
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    {
        // 5,000 x 5,000: a small file, 25 to 100 MB decoded (PNG decodes whole, then scales).
        QImage big(5000, 5000, QImage::Format_Grayscale8);
        big.fill(128);
        fs::create_directories(zelta::folders::photo_folder());
        ASSERT_TRUE(big.save(QString::fromStdString((zelta::folders::photo_folder() / "000042.bmp").string()), "PNG"));
    }
    auto child = [&](const char* mode, int room_mb = 16) {
        const auto p = start_this_test_again("PrintTest.AGoodPhotoThatMemoryCannotHoldIsToldAsMemory", root.path(),
                                             {{kShortOfMemoryChild, mode}, {"ZELTA_PRINT_TEST_ROOM_MB", std::to_string(room_mb)}});
        p->waitForFinished(-1);
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : 100;
    };
    EXPECT_EQ(child("free"), 0);     // the photo is good
    EXPECT_EQ(child("limited"), 1);  // short of memory: told as memory, and no abort
    make_photo(zelta::folders::photo_folder() / "000043.bmp");
    // From room for little more than the writes to room for the whole job, so that memory runs
    // short at the writes, while the pages are drawn and while the PDF writer writes its end.
    std::set<int> outcomes;
    for (const int room_mb : {16, 24, 32, 40, 48, 64, 96, 160}) {
        const int sending = child("sending", room_mb);
        outcomes.insert(sending);
        EXPECT_TRUE(sending == 0 || sending == 1) << room_mb << " MB: " << sending;  // never a crash
        if (sending == 0) {
            // Told as printed: the PDF is whole, every page of it, beside its records.
            EXPECT_EQ(pdf_pages(out_folder() / "FTEST-0001.pdf"), 400) << room_mb;
            PrintFile records;
            EXPECT_TRUE(decode_print_file(read_file(out_folder() / "FTEST-0001.prt"), records).ok()) << room_mb;
            EXPECT_EQ(records.records.size(), 400u) << room_mb;
        }
        // Told as memory: nothing of the job left.
        if (sending == 1 && fs::exists(out_folder()))
            EXPECT_TRUE(fs::is_empty(out_folder())) << room_mb;
        std::error_code ec;
        fs::remove_all(out_folder(), ec);
    }
    EXPECT_EQ(outcomes, (std::set<int>{0, 1}));  // both ends of the range were met
}

// Memory running short while the PDF writer writes the document, at its first write, half-way
// or at its very last (the document's end, written as the painting ends): the job is told as
// memory, never as printed, and nothing of it is left.
TEST_F(PrintTest, APdfWriterShortOfMemoryAtAnyWriteIsToldAsMemory)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    fs::create_directories(out_folder());
    auto job = [&] {
        PrintJob j;
        EXPECT_TRUE(j.open("FTEST", options()).ok());
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(j.write("DET01", test_record("", "FULANO " + std::to_string(i), "1,00", "")).ok());
        return j.close();
    };
    const long before = pdf_writes();
    ASSERT_TRUE(job().ok());
    const long writes = pdf_writes() - before;
    ASSERT_GT(writes, 2);
    fs::remove(out_folder() / "FTEST-0001.pdf");
    fs::remove(out_folder() / "FTEST-0001.prt");
    for (const long nth : {1L, writes / 2, writes}) {
        fail_pdf_write_for_memory(static_cast<int>(nth));
        const Status s = job();
        fail_pdf_write_for_memory(0);
        EXPECT_EQ(s.code, Code::OutOfMemory) << nth << " of " << writes;
        EXPECT_TRUE(fs::is_empty(out_folder())) << nth;
    }
    const Status s = job();
    EXPECT_TRUE(s.ok()) << s.text();
    EXPECT_EQ(pdf_pages(out_folder() / "FTEST-0001.pdf"), 2);
}

// A PDF takes its name only once it is whole: a station killed while it writes one leaves no cut
// PDF under a name the operator would take as a finished job, and a job that fails leaves the
// PDF driver's file of an earlier job as it was. The killed job runs in a process of its own
// (this program started again for this test alone); it is killed as soon as a named PDF shows
// any byte, or when it ends by itself.
constexpr const char* kKilledChild = "ZELTA_PRINT_TEST_KILLED_WHILE_WRITING";

TEST_F(PrintTest, APdfTakesItsNameOnlyOnceWhole)
{
    constexpr int kPages = 40;
    const std::string photo = test_record("", "", "", "", "000042.bmp", 'B');
    if (std::getenv(kKilledChild)) {
        const fs::path parent_root = take_parent_root();
        PrintJob job;
        bool ok = job.open("FTEST", JobOptions{parent_root / "overlays", nullptr}).ok();
        for (int i = 0; ok && i < kPages; ++i)
            ok = job.write("FOTO", photo).ok();
        ok = ok && job.close().ok();
        ::_exit(ok ? 0 : 1);
    }
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    {
        QImage img(1600, 1200, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        fs::create_directories(zelta::folders::photo_folder());
        ASSERT_TRUE(img.save(QString::fromStdString((zelta::folders::photo_folder() / "000042.bmp").string()), "BMP"));
    }
    fs::create_directories(out_folder());
    // Killed at the first sight of a named file of the job: its records, or its PDF.
    auto killed_at_the_first = [&](const std::string& extension) {
        const auto child = start_this_test_again("PrintTest.APdfTakesItsNameOnlyOnceWhole", root.path(), {{kKilledChild, "1"}});
        QProcess& p = *child;
        ASSERT_TRUE(p.waitForStarted(-1));
        auto named_with_bytes = [&] {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(out_folder(), ec))
                if (e.path().extension() == extension && e.path().filename().string()[0] != '.' &&
                    fs::file_size(e.path(), ec) > 0)
                    return true;
            return false;
        };
        while (p.state() != QProcess::NotRunning && !named_with_bytes())
            p.waitForFinished(1);
        if (p.state() != QProcess::NotRunning)
            ::kill(static_cast<pid_t>(p.processId()), SIGKILL);
        p.waitForFinished(-1);
    };
    // Nothing but whole jobs under a name, every PDF with its records, and hidden files of the
    // killed station at most.
    auto hidden_left = [&] {
        int hidden = 0;
        for (const auto& e : fs::directory_iterator(out_folder())) {
            const std::string name = e.path().filename().string();
            const std::string ext = e.path().extension().string();
            if (name.rfind(".zelta-", 0) == 0) {
                ++hidden;
            } else if (ext == ".pdf") {
                EXPECT_EQ(pdf_pages(e.path()), kPages) << e.path();  // whole, or not there by its name
                fs::path prt = e.path();
                EXPECT_TRUE(fs::exists(prt.replace_extension(".prt"))) << e.path();
            } else if (ext == ".prt") {
                EXPECT_GT(fs::file_size(e.path()), 0u) << e.path();
            } else {
                ADD_FAILURE() << "left behind: " << e.path();
            }
        }
        return hidden;
    };
    killed_at_the_first(".prt");
    killed_at_the_first(".pdf");
    hidden_left();
    // What a killed station left hidden is cleared by a later job once it is old enough to be
    // nobody's (no station holds it).
    for (const auto& e : fs::directory_iterator(out_folder())) {
        const timespec old[2] = {{std::time(nullptr) - zelta::folders::kAbandonedAfterSeconds - 1, 0},
                                 {std::time(nullptr) - zelta::folders::kAbandonedAfterSeconds - 1, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, e.path().c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    }
    send_jobs_to_pdf_folder();
    {
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        for (int i = 0; i < kPages; ++i)
            ASSERT_TRUE(job.write("FOTO", photo).ok());
        ASSERT_TRUE(job.close().ok());
    }
    EXPECT_EQ(hidden_left(), 0);

    // A later job that fails leaves the earlier PDF driver's file whole.
    const fs::path driver_file = earlier_job_in_the_driver_file(photo);
    const std::string earlier = read_file(driver_file);
    ASSERT_EQ(pdf_pages(driver_file), 1);
    {
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        ASSERT_TRUE(job.write("FOTO", photo).ok());
        ASSERT_TRUE(job.write("FOTO", photo).ok());
        fail_photo_decode_for_memory(2);  // the second page's drawing
        EXPECT_EQ(job.close().code, Code::OutOfMemory);
        fail_photo_decode_for_memory(0);
    }
    EXPECT_EQ(read_file(driver_file), earlier);
    for (const auto& e : fs::directory_iterator(zelta::folders::work_folder()))
        EXPECT_EQ(e.path().filename().string().rfind(".zelta-", 0), std::string::npos) << e.path();
}

// Two stations printing into one folder at once: each job takes a number of its own, its PDF and
// its records side by side, whether the folder's file system has hard links or not (the suite
// runs again as on one without). Each station's jobs run in a process of its own (this program
// started again for this test alone).
constexpr const char* kStationChild = "ZELTA_PRINT_TEST_STATION";

TEST_F(PrintTest, TwoStationsPrintingIntoOneFolderAtOnceTakeNumbersOfTheirOwn)
{
    constexpr int kJobs = 12;
    if (const char* station = std::getenv(kStationChild)) {
        const fs::path parent_root = take_parent_root();
        bool ok = true;
        for (int j = 0; ok && j < kJobs; ++j) {
            PrintJob job;
            const std::string id = "ESTACAO" + std::string(station) + "-" + std::to_string(j);
            ok = job.open("FTEST", JobOptions{parent_root / "overlays", nullptr}).ok() &&
                 job.write("DET01", test_record("", id, "1,00", "")).ok() && job.close().ok();
        }
        ::_exit(ok ? 0 : 1);
    }
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    fs::create_directories(out_folder());
    if (std::getenv("ZELTA_TEST_NO_LINKS")) {
        // The run as on a file system without unnamed files or hard links: it must be one.
        const int unnamed = ::open(out_folder().c_str(), O_TMPFILE | O_RDWR, 0600);
        EXPECT_LT(unnamed, 0);
        write_file(root.path() / "a file", "x");
        EXPECT_NE(::link((root.path() / "a file").c_str(), (root.path() / "its link").c_str()), 0);
    }
    std::vector<std::unique_ptr<QProcess>> stations;
    for (const char* station : {"1", "2"}) {
        stations.push_back(start_this_test_again("PrintTest.TwoStationsPrintingIntoOneFolderAtOnceTakeNumbersOfTheirOwn",
                                                 root.path(), {{kStationChild, station}}));
    }
    for (auto& p : stations) {
        ASSERT_TRUE(p->waitForFinished(-1));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    std::set<std::string> ids;
    for (int n = 1; n <= 2 * kJobs; ++n) {
        char number[8];
        std::snprintf(number, sizeof number, "%04d", n);
        const fs::path pdf = out_folder() / ("FTEST-" + std::string(number) + ".pdf");
        PrintFile records;
        ASSERT_TRUE(decode_print_file(read_file(fs::path(pdf).replace_extension(".prt")), records).ok()) << pdf;
        ASSERT_EQ(records.records.size(), 1u) << pdf;
        std::string id = records.records[0].bytes.substr(14, 20);
        id.erase(id.find_last_not_of(std::string(" \0", 2)) + 1);
        EXPECT_NE(pdf_text(pdf).find(id), std::string::npos) << pdf << " " << id;  // the PDF of its records
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), std::size_t(2 * kJobs));  // no job lost, none printed twice
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(out_folder()))
        ++files;
    EXPECT_EQ(files, std::size_t(4 * kJobs));  // and nothing else, hidden or not
}

// A disk that fills while the PDF is written (the file system takes part of a write, then
// refuses the rest): the job fails told by that cause, whatever the PDF writer made of it, and no
// PDF nor records take a name; the PDF driver's earlier file stays as it was.
TEST_F(PrintTest, ADiskThatFillsWhileThePdfIsWrittenFailsTheJobByItsCause)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    make_photo(zelta::folders::photo_folder() / "000042.bmp");
    const std::string photo = test_record("", "", "", "", "000042.bmp", 'B');
    const std::string too_large = std::strerror(EFBIG);
    auto job_with_a_full_disk = [&](rlim_t room) {
        PrintJob job;
        EXPECT_TRUE(job.open("FTEST", options()).ok());
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(job.write("FOTO", photo).ok());
        zelta::testing::FileSizeLimit full(room);
        EXPECT_TRUE(full.set());
        return job.close();
    };
    auto hidden_or_named = [](const fs::path& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };

    // The whole PDF's size, so that the disk fills at its first byte, early, half-way and at
    // its very last.
    send_jobs_to_pdf_folder();
    fs::create_directories(out_folder());
    const Status whole = job_with_a_full_disk(RLIM_INFINITY);
    ASSERT_TRUE(whole.ok()) << whole.text();
    const rlim_t size = fs::file_size(out_folder() / "FTEST-0001.pdf");
    fs::remove(out_folder() / "FTEST-0001.pdf");
    fs::remove(out_folder() / "FTEST-0001.prt");
    const std::vector<rlim_t> rooms{0, 4096, size / 2, size - 1};

    // The PDF folder: nothing of the job left, and the next job takes the first number.
    for (const rlim_t room : rooms) {
        const Status s = job_with_a_full_disk(room);
        EXPECT_EQ(s.code, Code::OutputFailed) << room;
        EXPECT_EQ(s.text(), "Erro na impressão: FTEST.pdf: " + too_large + " !!!") << room;
        EXPECT_EQ(hidden_or_named(out_folder()), std::vector<std::string>{}) << room;
    }
    {
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        ASSERT_TRUE(job.write("FOTO", photo).ok());
        ASSERT_TRUE(job.close().ok());
        EXPECT_EQ(job.output_file(), out_folder() / "FTEST-0001.pdf");
    }

    // The PDF driver's file: the close says the disk's cause, never a page refused, and the
    // earlier job's file is left whole.
    const fs::path driver_file = earlier_job_in_the_driver_file(photo);
    const std::string earlier = read_file(driver_file);
    const std::vector<std::string> work_files = hidden_or_named(zelta::folders::work_folder());
    for (const rlim_t room : rooms) {
        const Status s = job_with_a_full_disk(room);
        EXPECT_EQ(s.text(), "Erro na impressão: saida.pdf: " + too_large + " !!!") << room;
        EXPECT_EQ(read_file(driver_file), earlier) << room;
        EXPECT_EQ(hidden_or_named(zelta::folders::work_folder()), work_files) << room;
    }
}

// Records left at a number without their PDF (a station killed between the two names) are
// replaced by the next job of that number, which prints.
TEST_F(PrintTest, RecordsLeftWithoutTheirPdfAreReplacedByTheNextJobOfTheirNumber)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    write_file(out_folder() / "FTEST-0001.prt", "records of a job cut short\n");
    for (const int n : {1, 2}) {
        PrintJob job;
        ASSERT_TRUE(job.open("FTEST", options()).ok());
        const std::string record = test_record("", "JOB " + std::to_string(n), "1,00", "");
        ASSERT_TRUE(job.write("DET01", record).ok());
        const Status s = job.close();
        ASSERT_TRUE(s.ok()) << s.text();
        const fs::path pdf = out_folder() / ("FTEST-000" + std::to_string(n) + ".pdf");
        EXPECT_EQ(job.output_file(), pdf);
        PrintFile records;
        ASSERT_TRUE(decode_print_file(read_file(fs::path(pdf).replace_extension(".prt")), records).ok()) << n;
        ASSERT_EQ(records.records.size(), 1u);
        EXPECT_EQ(records.records[0].bytes, record);
    }
}

// Once the disk refuses the PDF, the job stops drawing: a company's run told its disk is full
// at its first pages is not drawn to its last first.
TEST_F(PrintTest, APdfTheDiskRefusesIsNotDrawnToItsEnd)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    {
        // A photo of detail, so that the PDF's bytes are its pages', not its end's.
        QImage img(800, 600, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb((x * 7 + y * 13) % 256, (x * y) % 256, (x ^ y) % 256));
        fs::create_directories(zelta::folders::photo_folder());
        ASSERT_TRUE(img.save(QString::fromStdString((zelta::folders::photo_folder() / "000042.bmp").string()), "BMP"));
    }
    const std::string photo = test_record("", "", "", "", "000042.bmp", 'B');
    auto writes_of_a_job = [&](rlim_t room) {
        PrintJob job;
        EXPECT_TRUE(job.open("FTEST", options()).ok());
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(job.write("FOTO", photo).ok());
        const long before = pdf_writes();
        zelta::testing::FileSizeLimit full(room);
        EXPECT_EQ(job.close().ok(), room == RLIM_INFINITY);
        return pdf_writes() - before;
    };
    const long whole = writes_of_a_job(RLIM_INFINITY);
    const rlim_t size = fs::file_size(out_folder() / "FTEST-0001.pdf");
    // The disk full at an eighth of the PDF, well past its first pages.
    const long refused = writes_of_a_job(size / 8);
    EXPECT_LT(refused * 2, whole) << refused << " of " << whole;
}

// When the records cannot take their name, the PDF takes none either: a PDF never stands
// without them.
TEST_F(PrintTest, APdfWhoseRecordsCannotTakeTheirNameIsNotKept)
{
    overlay("FTEST", kTestOverlay);
    ASSERT_TRUE(settings("T").ok());
    send_jobs_to_pdf_folder();
    fs::create_directories(out_folder() / "FTEST-0001.prt");  // a folder where the records go
    PrintJob job;
    ASSERT_TRUE(job.open("FTEST", options()).ok());
    ASSERT_TRUE(job.write("DET01", test_record("", "FULANO", "100,00", "")).ok());
    const Status s = job.close();
    EXPECT_EQ(s.code, Code::OutputFailed);
    EXPECT_NE(s.detail.find("FTEST-0001.prt"), std::string::npos) << s.detail;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out_folder()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"FTEST-0001.prt"});
    EXPECT_TRUE(fs::is_directory(out_folder() / "FTEST-0001.prt"));
}

// ------------------------------------------------------------------------------------ print files

TEST(PrintFileFormat, RoundTripKeepsEveryByte)
{
    PrintFile f;
    f.overlay = "F010200 ";
    f.records.push_back({"CABEC   ", Advance::Line, std::string("\0\0\0\0\0abc\n\r", 10)});
    f.records.push_back({"DET01   ", Advance::Page, std::string(300, '\xe3')});
    f.records.push_back({"DETOT   ", Advance::Line, ""});
    PrintFile back;
    ASSERT_TRUE(decode_print_file(encode_print_file(f), back).ok());
    EXPECT_EQ(back.overlay, f.overlay);
    ASSERT_EQ(back.records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.records[i].group, f.records[i].group);
        EXPECT_EQ(back.records[i].advance, f.records[i].advance);
        EXPECT_EQ(back.records[i].bytes, f.records[i].bytes);
    }
}

TEST(PrintFileFormat, DamagedFilesAreRefused)
{
    const std::string head = "ZELTA-PRT 1 F010200 \n";
    const std::string cases[] = {
        "",
        "ZELTA-PRT 2 F010200 \n",
        head + "CABEC   X00003 abc\n",
        head + "CABEC   L0000a abc\n",
        head + "CABEC   L00005 abc\n",
        head + "CABEC   L00003 abcd\n",
        head + "CABEC   L00003xabc\n",
        head + "CABEC   L00003",
    };
    for (const auto& c : cases) {
        PrintFile f;
        EXPECT_FALSE(decode_print_file(c, f).ok()) << c;
    }
}

// The pay-code listing from a hand-made print file: three headers and 150 detail lines.
TEST_F(PrintTest, PayCodeListingRendersFromAHandMadePrintFile)
{
    ASSERT_TRUE(settings("F010200-Listagem de Eventos", "", "", "1").ok());
    send_jobs_to_pdf_folder();

    PrintFile f;
    f.overlay = "F010200 ";
    int page = 1;
    PayCodeLine none;
    auto header = [&](PayCodeLine last) {
        f.records.push_back({"CABEC   ", Advance::Line, paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", page, last)});
    };
    PayCodeLine line;
    header(none);
    for (int c = 1; c <= 150; ++c) {
        if (c == 50 || c == 100) {
            ++page;
            header(line);
        }
        line = PayCodeLine{};
        line.code = c;
        if (c == 1)
            line = {1, "SAL\xc1RIO", "Vencimento", "Sal\xe1rio", "Banco", "         ", "100,00 ", "+", "S"};
        else if (c == 20)
            line = {20, "INSS", "Desconto", "Sal\xe1rio", "GRT", " 1.234,56", "  8,33 ", "-", "N"};
        else if (c == 150)
            line = {150, "\xdaLTIMO EVENTO", "Vencimento", "Nenhuma", "Banco", "99.999,99", "       ", "+", "N"};
        f.records.push_back({"DET01   ", Advance::Line, paycode_record("Vers\xe3o 10.6  ", "22/06/2010", "14.05", page, line)});
    }
    const std::string bytes = encode_print_file(f);
    const fs::path hand_made = root.path() / "F010200.prt";
    write_file(hand_made, bytes);

    PrintFile read_back;
    ASSERT_TRUE(decode_print_file(read_file(hand_made), read_back).ok());
    const Status s = replay_print_file(read_back);
    ASSERT_TRUE(s.ok()) << s.text();

    const fs::path pdf = only_pdf();
    EXPECT_EQ(pdf_pages(pdf), 3);
    EXPECT_TRUE(page_is(pdf, 595.3, 841.9)) << pdf_page_size(pdf);
    EXPECT_EQ(read_file(out_folder() / "F010200-0001.prt"), bytes);

    const std::string p1 = pdf_text(pdf, 1), p2 = pdf_text(pdf, 2), p3 = pdf_text(pdf, 3);
    for (const char* t : {"Listagem de Eventos", "Versão 10.6", "22/06/2010", "14.05", "0001", "001", "SALÁRIO", "100,00", "(+)",
                          "INSS", "1.234,56", "8,33", "049"})
        EXPECT_NE(p1.find(t), std::string::npos) << t << "\n" << p1;
    EXPECT_EQ(p1.find("050"), std::string::npos);
    EXPECT_NE(p2.find("0002"), std::string::npos);
    EXPECT_NE(p2.find("050"), std::string::npos);
    EXPECT_NE(p2.find("099"), std::string::npos);
    EXPECT_NE(p3.find("0003"), std::string::npos);
    EXPECT_NE(p3.find("ÚLTIMO EVENTO"), std::string::npos);
    EXPECT_NE(p3.find("99.999,99"), std::string::npos);
    EXPECT_LT(p1.find("001"), p1.find("INSS"));
    EXPECT_LT(p3.find("100"), p3.find("150"));

    // Where "Courier New" is not installed, the installed monospace font stands in for it.
    if (!QFontDatabase::families().contains("Courier New", Qt::CaseInsensitive)) {
        const std::string fonts = run("pdffonts '" + pdf.string() + "'");
        EXPECT_NE(fonts.find("Mono"), std::string::npos) << fonts;
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
