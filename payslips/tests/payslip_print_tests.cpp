// 020200-PayslipPrint, driven by its controls' names against a fixture of employees and payslips
// in a private data root; the runs print to PDF and the FRECIBO records are read back.
#include "boxes.h"
#include "data_root.h"
#include "file_size_limit.h"
#include "forms.h"
#include "hands.h"
#include "server_home.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/print/job_memory.h"
#include "zelta/print/payslip_print.h"
#include "zelta/print/print_file.h"
#include "zelta/print/print_settings.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// Memory running short for one allocation of the process: the nth allocation of exactly
// `g_short_size` bytes from the moment the count is set fails as a failed allocation does
// (std::bad_alloc). The module's code takes its memory through this process's operator new.
std::atomic<std::size_t> g_short_size{0};
std::atomic<int> g_short_in{0};

}  // namespace

void* operator new(std::size_t n)
{
    if (n == g_short_size.load(std::memory_order_relaxed)) {
        int left = g_short_in.load();
        while (left > 0 && !g_short_in.compare_exchange_weak(left, left - 1)) {
        }
        if (left == 1)
            throw std::bad_alloc();
    }
    if (void* p = std::malloc(n != 0 ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

const char* kLib = "020200-PayslipPrint.DLL";
const char* kForm = "020200-PayslipPrint";
using R = print::PayslipPrintRecord;

ParametRec settings()
{
    ParametRec p;
    p.set_tab_departa(1, "ADMINISTRACAO");
    p.set_tab_departa(3, "VENDAS");  // row 2 stays blank
    p.set_tab_codibco(1, "341");
    p.set_tab_codibco(2, "001");
    p.set_obscabe(1, "EMPRESA TESTE LTDA");
    p.set_obsroda(4, "RECEBI A IMPORTANCIA ACIMA");
    p.set_separacao("T");
    return p;
}

EventosRec codes()
{
    EventosRec e;
    e.set_desceve(1, "SALARIO");
    e.set_forma(1, "Banco");
    e.set_desceve(2, "GRT");
    e.set_forma(2, "GRT");
    return e;
}

Funcion employee(std::int64_t code, const char* name, std::int64_t dept = 1, std::int64_t bank = 1, std::int64_t group = 1)
{
    Funcion f;
    f.set_codifun(code);
    f.set_codifun_alt(code);
    f.set_nomefun(name);
    f.set_departa(dept);
    f.set_codibco(bank);
    f.set_nrgrupo(group);
    f.set_nocargo("AUXILIAR");
    f.set_datadmi(1022010);
    return f;
}

Recibos payslip(std::int64_t code, std::int64_t yyyymmdd, int type, Centavos salary = 150000)
{
    Recibos r;
    r.set_key(code, yyyymmdd, type);
    r.set_codieve(1, 1);
    r.set_vencdes(1, "V");
    r.set_valoeve(1, salary);
    return r;
}

QPushButton* button(QWidget* f, const char* name) { return control<QPushButton>(f, QString::fromLatin1(name)); }
ComboBox* combo(QWidget* f, const char* name) { return control<ComboBox>(f, QString::fromLatin1(name)); }
MaskedEdit* field(QWidget* f, const char* name) { return control<MaskedEdit>(f, QString::fromLatin1(name)); }

QStringList items(QWidget* f, const char* name)
{
    QStringList out;
    ComboBox* c = combo(f, name);
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Every record of a data file, in key order, as stored now (either home).
std::vector<std::string> records_of(const std::string& file_name, const FileLayout& layout)
{
    std::vector<std::string> out;
    KeyedFile f(folders::data_file(file_name), layout);
    if (!f.open(OpenMode::Input).ok())
        return out;
    std::string rec(layout.record_length, '\0');
    if (f.start(rec, 0, Relation::GreaterOrEqual).ok())
        while (f.read_next(rec).ok())
            out.push_back(rec);
    return out;
}

std::string trimmed(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

}  // namespace

class PayslipPrintTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<Boxes> boxes_;
    std::unique_ptr<QDialog> form_;

    QDialog* open()
    {
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

    QString print_folder() const { return QString::fromStdString((root_->path() / "pdf").string()); }

    // The records of the n-th job printed, or an empty file when there is none.
    print::PrintFile job(int n = 1)
    {
        print::PrintFile file;
        const auto path = root_->path() / "pdf" / QStringLiteral("FRECIBO-%1.prt").arg(n, 4, 10, QLatin1Char('0')).toStdString();
        std::ifstream in(path.string(), std::ios::binary);
        if (!in.good())
            return file;
        std::stringstream all;
        all << in.rdbuf();
        if (!print::decode_print_file(all.str(), file).ok())
            qWarning("not a print file");
        return file;
    }

    // The employee codes printed, one per page, in print order.
    static std::vector<std::int64_t> pages(const print::PrintFile& file)
    {
        std::vector<std::int64_t> codes;
        for (const print::PrintRecord& r : file.records)
            if (trimmed(r.group) == "DET01") {
                if (r.advance != print::Advance::Page)
                    qWarning("a head without its page");
                codes.push_back(std::stoll(r.bytes.substr(R::kCodifun.offset, R::kCodifun.length)));
            }
        return codes;
    }

    void imprimir() { button(form_.get(), "CmCommand5")->click(); }

    void choose(const char* name, int item)
    {
        combo(form_.get(), name)->SetListIndex(item);
    }

    void choose_type(int type)
    {
        ComboBox* c = combo(form_.get(), "Cb_TIPOREC");
        c->SetListIndex(type);
        emit c->activated(type - 1);
    }

private slots:
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        boxes_ = std::make_unique<Boxes>();
        write_records(std::vector<ParametRec>{settings()});
        write_records(std::vector<EventosRec>{codes()});
        qputenv("ZELTA_PRINT_TO_PDF", print_folder().toUtf8());
        QDir().mkpath(print_folder());
    }

    void cleanup()
    {
        form_.reset();
        boxes_.reset();
        root_.reset();
    }

    void opensOnTheFirstTypeWithPayslipsAndItsNewestDate_data()
    {
        QTest::addColumn<QList<int>>("types");
        QTest::addColumn<int>("chosen");
        QTest::newRow("types 3 and 5") << QList<int>{5, 3} << 3;
        QTest::newRow("salary only") << QList<int>{2} << 2;
        // Terminations alone are printed too.
        QTest::newRow("rescisao only") << QList<int>{6} << 6;
    }

    void opensOnTheFirstTypeWithPayslipsAndItsNewestDate()
    {
        QFETCH(QList<int>, types);
        QFETCH(int, chosen);
        write_records(std::vector<Funcion>{employee(1, "ANA")});
        std::vector<Recibos> rs;
        for (int t : types) {
            rs.push_back(payslip(1, 20100105, t));
            rs.push_back(payslip(1, 20100310, t));
        }
        rs.push_back(payslip(1, 20101231, 4));  // a later date of another type is not listed
        if (chosen > 4)
            rs.pop_back();
        write_records(rs);
        QWidget* f = open();
        QVERIFY(f != nullptr);
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QCOMPARE(combo(f, "Cb_TIPOREC")->ListIndex(), chosen);
        QCOMPARE(items(f, "Cb_TIPOREC"), (QStringList{QStringLiteral("Adiantamento"), QString::fromUtf8("Salário"),
                                                       QString::fromUtf8("Adiantamento 13º"), QString::fromUtf8("13º Salário"),
                                                       QStringLiteral("Avulso"), QString::fromUtf8("Rescisão")}));
        QCOMPARE(items(f, "Cb_DATAREC"), (QStringList{QStringLiteral("10/03/2010"), QStringLiteral("05/01/2010")}));
        QCOMPARE(combo(f, "Cb_DATAREC")->ListIndex(), 1);
        // Every table row has its item, a blank one too, so items stay tied to rows.
        QCOMPARE(combo(f, "Cb_DEPARTA")->ListCount(), 21);
        QCOMPARE(combo(f, "Cb_DEPARTA")->ListIndex(), 1);
        QCOMPARE(combo(f, "Cb_DEPARTA")->itemText(0), QStringLiteral("TODOS"));
        QCOMPARE(combo(f, "Cb_DEPARTA")->itemText(3).trimmed(), QStringLiteral("VENDAS"));
        QCOMPARE(combo(f, "Cb_CODIBCO")->itemText(2).trimmed(), QStringLiteral("001"));
    }

    void noPayslipAtAllClosesTheForm()
    {
        write_records(std::vector<Funcion>{employee(1, "ANA")});
        write_records(std::vector<Recibos>{});
        QDialog* f = open();
        QCOMPARE(boxes_->texts(), QStringList{QStringLiteral("Recibos inexistentes !!!")});
        QCOMPARE(boxes_->shown[0].style, 48);
        QVERIFY(!f->isVisible());
    }

    void missingFilesAreToldAndCloseTheForm_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("employees") << QStringLiteral("FUNCION.NVX") << QStringLiteral("Arquivo FUNCION Inexistente !!!");
        QTest::newRow("payslips") << QStringLiteral("RECIBOS.NVX") << QStringLiteral("Arquivo RECIBOS Inexistente !!!");
        QTest::newRow("pay codes") << QStringLiteral("EVENTOS.NVX") << QStringLiteral("Arquivo EVENTOS Inexistente !!!");
    }

    void missingFilesAreToldAndCloseTheForm()
    {
        QFETCH(QString, missing);
        QFETCH(QString, message);
        write_records(std::vector<Funcion>{employee(1, "ANA")});
        write_records(std::vector<Recibos>{payslip(1, 20100105, 2)});
        QVERIFY(remove_file(data_path(missing.toStdString())));
        QDialog* f = open();
        QCOMPARE(boxes_->texts(), QStringList{message});
        QCOMPARE(boxes_->shown[0].style, 16);
        QVERIFY(!f->isVisible());
    }

    void choosingATypeListsItsDates()
    {
        write_records(std::vector<Funcion>{employee(1, "ANA"), employee(2, "BIA")});
        std::vector<Recibos> rs;
        for (int code = 1; code <= 2; ++code)
            for (std::int64_t d : {20100105, 20100205, 20100305})
                rs.push_back(payslip(code, d, 1));
        rs.push_back(payslip(1, 20100430, 2));
        rs.push_back(payslip(2, 20100531, 2));
        write_records(rs);
        QWidget* f = open();
        QCOMPARE(items(f, "Cb_DATAREC"),
                 (QStringList{QStringLiteral("05/03/2010"), QStringLiteral("05/02/2010"), QStringLiteral("05/01/2010")}));
        choose_type(2);
        QCOMPARE(items(f, "Cb_DATAREC"), (QStringList{QStringLiteral("31/05/2010"), QStringLiteral("30/04/2010")}));
        QCOMPARE(combo(f, "Cb_DATAREC")->ListIndex(), 1);
        choose_type(5);  // no payslip of this type: empty and nothing chosen, no message
        QVERIFY(items(f, "Cb_DATAREC").isEmpty());
        QCOMPARE(combo(f, "Cb_DATAREC")->ListIndex(), 0);
        imprimir();
        QCOMPARE(boxes_->texts(), QStringList{QStringLiteral("Registros inexistentes !!!")});
        QVERIFY(QDir(print_folder()).entryList(QDir::Files).isEmpty());
    }

    void typingTheFirstCodeSetsTheLast()
    {
        write_records(std::vector<Funcion>{employee(1, "ANA")});
        write_records(std::vector<Recibos>{payslip(1, 20100105, 2)});
        QWidget* f = open();
        type_into(f, "Ed_FUNINI", QStringLiteral("57"));
        QCOMPARE(field(f, "Ed_FUNFIN")->GetNumeric(), 57);
        type_into(f, "Ed_FUNFIN", QStringLiteral("90"));
        QCOMPARE(field(f, "Ed_FUNINI")->GetNumeric(), 57);
    }

    // Employees 4, 5, 9 and 10 with a payslip of the date; others of another date or type.
    // Employee 7's payslip of the date is unposted, and so is the only one of 30/06/2010: none
    // is printed, nor is that date offered.
    void writeRangeFixture()
    {
        write_records(std::vector<Funcion>{employee(4, "DORA", 1, 1, 1), employee(5, "EVA", 3, 2, 1),
                                           employee(7, "ALDO", 1, 1, 1), employee(9, "ANA", 1, 1, 2),
                                           employee(10, "BIA", 0, 0, 1), employee(11, "ANA", 1, 1, 1)});
        Recibos left = payslip(7, 20100430, 2);
        left.set_unposted(true);
        Recibos newest = payslip(7, 20100630, 2);
        newest.set_unposted(true);
        write_records(std::vector<Recibos>{payslip(4, 20100430, 2), payslip(5, 20100430, 2), payslip(9, 20100430, 2),
                                           payslip(10, 20100430, 2), payslip(11, 20100430, 2),
                                           payslip(5, 20100430, 1),   // same date, another type
                                           payslip(6, 20100531, 2),   // a later date
                                           left, newest});
    }

    void printsTheSelectedPayslipsOnePageEach_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("departa");
        QTest::addColumn<int>("codibco");
        QTest::addColumn<int>("group");
        QTest::addColumn<bool>("by_name");
        QTest::addColumn<QList<qint64>>("printed");
        QTest::newRow("all, code order") << 0 << 0 << 1 << 1 << 0 << false << QList<qint64>{4, 5, 9, 10, 11};
        QTest::newRow("range 5 to 9") << 5 << 9 << 1 << 1 << 0 << false << QList<qint64>{5, 9};
        QTest::newRow("one code") << 10 << 10 << 1 << 1 << 0 << false << QList<qint64>{10};
        // Row 1 "ADMINISTRACAO": the employee without a department is never printed.
        QTest::newRow("department") << 0 << 0 << 2 << 1 << 0 << false << QList<qint64>{4, 9, 11};
        QTest::newRow("bank 001") << 0 << 0 << 1 << 3 << 0 << false << QList<qint64>{5};
        QTest::newRow("group 2") << 0 << 0 << 1 << 1 << 2 << false << QList<qint64>{9};
        // The two ANA in name order, the lower code first.
        QTest::newRow("name order") << 0 << 0 << 1 << 1 << 0 << true << QList<qint64>{9, 11, 10, 4, 5};
    }

    void printsTheSelectedPayslipsOnePageEach()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, departa);
        QFETCH(int, codibco);
        QFETCH(int, group);
        QFETCH(bool, by_name);
        QFETCH(QList<qint64>, printed);
        writeRangeFixture();
        QWidget* f = open();
        QCOMPARE(combo(f, "Cb_TIPOREC")->ListIndex(), 1);
        choose_type(2);
        QCOMPARE(combo(f, "Cb_DATAREC")->itemText(1), QStringLiteral("30/04/2010"));
        choose("Cb_DATAREC", 2);
        field(f, "Ed_FUNINI")->SetNumeric(first);
        field(f, "Ed_FUNFIN")->SetNumeric(last);
        choose("Cb_DEPARTA", departa);
        choose("Cb_CODIBCO", codibco);
        field(f, "Ed_NRGRUPO")->SetNumeric(group);
        control<QCheckBox>(f, QStringLiteral("Chk_ALFA"))->setChecked(by_name);
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        const std::vector<std::int64_t> got = pages(job());
        QCOMPARE(QList<qint64>(got.begin(), got.end()), printed);
        QCOMPARE(control<ui::Frame>(f, QStringLiteral("Frm_Dsp"))->title(), QString());
        // The same run again prints the same payslips: nothing of the first run is left over.
        imprimir();
        const std::vector<std::int64_t> again = pages(job(2));
        QCOMPARE(QList<qint64>(again.begin(), again.end()), printed);
    }

    void aPageCarriesTheSettingsLinesAndTheEmployee()
    {
        write_records(std::vector<Funcion>{employee(7, "JOAO DA SILVA", 3)});
        Recibos r = payslip(7, 20100430, 2, 123456);
        r.set_codieve(2, 2);
        r.set_vencdes(2, "D");
        r.set_valoeve(2, 3456);
        write_records(std::vector<Recibos>{r});
        QWidget* f = open();
        QVERIFY(f != nullptr);
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        const print::PrintFile file = job();
        QCOMPARE(file.overlay, std::string("FRECIBO "));
        QCOMPARE(file.records.size(), std::size_t{4});
        const std::string head = file.records[0].bytes;
        QCOMPARE(trimmed(head.substr(R::kNomefun.offset, R::kNomefun.length)), std::string("JOAO DA SILVA"));
        QCOMPARE(trimmed(head.substr(R::kObscabe[0].offset, R::kObscabe[0].length)), std::string("EMPRESA TESTE LTDA"));
        QCOMPARE(trimmed(head.substr(R::kObsroda[3].offset, R::kObsroda[3].length)), std::string("RECEBI A IMPORTANCIA ACIMA"));
        QCOMPARE(trimmed(head.substr(R::kDeparta.offset, R::kDeparta.length)), std::string("VENDAS"));
        QCOMPARE(trimmed(head.substr(R::kTitle.offset, R::kTitle.length)), std::string("Sal\xE1rio"));
        QCOMPARE(trimmed(head.substr(R::kAdmissao.offset, R::kAdmissao.length)), std::string("Admiss\xE3o: 01/02/2010"));
        QCOMPARE(file.records[1].group, std::string("DET02   "));
        QCOMPARE(file.records[3].group, std::string("DET03   "));
        const std::string totals = file.records[3].bytes;
        QCOMPARE(totals.substr(R::kLiquido.offset, R::kLiquido.length), std::string("    1.200,00   "));
        QVERIFY(QFile::exists(print_folder() + QStringLiteral("/FRECIBO-0001.pdf")));
    }

    void aPayslipWithoutItsEmployeeIsLeftOutAndCounted()
    {
        // Employee 5 is gone, 6 is a reservation: neither payslip may carry another's name.
        Funcion reservation;
        reservation.set_codifun(6);
        reservation.set_codifun_alt(6);
        write_records(std::vector<Funcion>{employee(4, "DORA"), reservation, employee(9, "IVO")});
        write_records(std::vector<Recibos>{payslip(4, 20100430, 2), payslip(5, 20100430, 2), payslip(6, 20100430, 2),
                                           payslip(9, 20100430, 2)});
        open();
        imprimir();
        const std::vector<std::int64_t> got = pages(job());
        QCOMPARE(QList<qint64>(got.begin(), got.end()), (QList<qint64>{4, 9}));
        for (const print::PrintRecord& r : job().records)
            if (trimmed(r.group) == "DET01")
                QVERIFY(trimmed(r.bytes.substr(R::kNomefun.offset, R::kNomefun.length)) != "DORA" ||
                        r.bytes.substr(R::kCodifun.offset, 6) == "000004");
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        QVERIFY2(boxes_->last_text().startsWith(QStringLiteral("2 recibo(s)")), qPrintable(boxes_->last_text()));
    }

    // DIRCEU 20 confirmed into 70 but not done: 20 marked "P", the copy under 70 marked "E"
    // with the department, bank and name 20 had before they were changed. Its payslip of the
    // date is filed under 20 (not moved) or 70 (moved): printed once, as 20's.
    void aStoppedHireConfirmationPrintsItsPayslipOnceAsTheProvisionalEmployee_data()
    {
        QTest::addColumn<int>("filed");
        QTest::addColumn<bool>("by_name");
        QTest::addColumn<int>("departa");
        QTest::addColumn<QList<qint64>>("printed");
        QTest::newRow("not moved") << 20 << false << 1 << QList<qint64>{4, 20};
        QTest::newRow("moved") << 70 << false << 1 << QList<qint64>{4, 20};
        QTest::newRow("moved, by name") << 70 << true << 1 << QList<qint64>{20, 4};
        // The filters see 20's department (row 3), never the copy's (row 1).
        QTest::newRow("moved, 20's department") << 70 << false << 4 << QList<qint64>{20};
        QTest::newRow("moved, the copy's department") << 70 << false << 2 << QList<qint64>{4};
    }

    void aStoppedHireConfirmationPrintsItsPayslipOnceAsTheProvisionalEmployee()
    {
        QFETCH(int, filed);
        QFETCH(bool, by_name);
        QFETCH(int, departa);
        QFETCH(QList<qint64>, printed);
        Funcion live = employee(20, "ANTONIO", 3);
        live.set_confirming_into(70);
        Funcion copy = employee(70, "TONICO", 1);
        copy.set_confirming_from(20);
        write_records(std::vector<Funcion>{employee(4, "DORA"), live, copy});
        write_records(std::vector<Recibos>{payslip(4, 20100430, 2), payslip(filed, 20100430, 2, 250000)});
        QWidget* f = open();
        choose("Cb_DEPARTA", departa);
        control<QCheckBox>(f, QStringLiteral("Chk_ALFA"))->setChecked(by_name);
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        const print::PrintFile file = job();
        const std::vector<std::int64_t> got = pages(file);
        QCOMPARE(QList<qint64>(got.begin(), got.end()), printed);
        for (const print::PrintRecord& r : file.records)
            if (trimmed(r.group) == "DET01" && r.bytes.substr(R::kCodifun.offset, 6) == "000020") {
                QCOMPARE(trimmed(r.bytes.substr(R::kNomefun.offset, R::kNomefun.length)), std::string("ANTONIO"));
                QCOMPARE(trimmed(r.bytes.substr(R::kDeparta.offset, R::kDeparta.length)), std::string("VENDAS"));
            }
    }

    void nothingToPrintOpensNoJob_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<QString>("message");
        QTest::newRow("start above end") << 5 << 0 << QString::fromUtf8("Código inicial superior ao código final !!!");
        QTest::newRow("empty range") << 6 << 8 << QStringLiteral("Registros inexistentes !!!");
        QTest::newRow("past every code") << 50 << 60 << QStringLiteral("Registros inexistentes !!!");
    }

    void nothingToPrintOpensNoJob()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(QString, message);
        writeRangeFixture();
        QWidget* f = open();
        choose_type(2);
        choose("Cb_DATAREC", 2);
        field(f, "Ed_FUNINI")->SetNumeric(first);
        field(f, "Ed_FUNFIN")->SetNumeric(last);
        imprimir();
        QCOMPARE(boxes_->texts(), QStringList{message});
        QCOMPARE(boxes_->shown[0].style, 48);
        QVERIFY(QDir(print_folder()).entryList(QDir::Files).isEmpty());
        QVERIFY(!std::filesystem::exists(print::print_settings_path()));
    }

    // Memory running short in the run: while it builds its selection (an entry of the selection,
    // std::bad_alloc), while it reads a page's payslip back to send it, or in the print job as a
    // record is sent (OutOfMemory). The run ends with the message of memory, holds no record,
    // sends nothing and leaves no output; the data files are as they were, and the program goes
    // on: the next run prints every payslip.
    void memoryRunningShortEndsTheRunWithItsMessage_data()
    {
        QTest::addColumn<int>("selection_entry");  // the nth entry's memory fails (0: none)
        QTest::addColumn<int>("job_record");       // the nth record sent to the job fails (0: none)
        QTest::addColumn<QString>("message");
        const QString run = QString::fromUtf8("Memória insuficiente para imprimir: Emissão de Recibos !!!");
        // Five payslips are selected: entries 1 to 5 are kept as the selection is built, 6 on
        // are read back as their pages are sent.
        QTest::newRow("building the selection") << 3 << 0 << run;
        QTest::newRow("reading a page back") << 7 << 0 << run;
        QTest::newRow("in the print job") << 0 << 4 << QString::fromUtf8("Memória insuficiente para imprimir: FRECIBO !!!");
    }

    void memoryRunningShortEndsTheRunWithItsMessage()
    {
        QFETCH(int, selection_entry);
        QFETCH(int, job_record);
        QFETCH(QString, message);
        writeRangeFixture();
        QWidget* f = open();
        choose_type(2);
        choose("Cb_DATAREC", 2);
        const std::vector<std::string> payslips = records_of(Recibos::file_name(), Recibos::file_layout());
        const std::vector<std::string> employees = records_of(Funcion::file_name(), Funcion::file_layout());
        QVERIFY(!payslips.empty() && !employees.empty());

        // An entry of the selection is a payslip with its employee, kept as one string.
        g_short_size = Recibos::kLength + Funcion::kLength + 1;
        g_short_in = selection_entry;
        print::fail_record_write_for_memory(job_record);
        imprimir();
        const int entry_left = g_short_in.exchange(0);
        g_short_size = 0;
        print::fail_record_write_for_memory(0);
        QCOMPARE(entry_left, 0);  // the memory asked for was that of the entry meant
        QCOMPARE(boxes_->texts(), QStringList{message});
        QCOMPARE(boxes_->shown[0].style, 16);
        QCOMPARE(control<ui::Frame>(f, QStringLiteral("Frm_Dsp"))->title(), QString());
        QCOMPARE(QDir(print_folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(records_of(Recibos::file_name(), Recibos::file_layout()), payslips);
        QCOMPARE(records_of(Funcion::file_name(), Funcion::file_layout()), employees);
        // The run holds nothing: another station takes the payslips and employees it read.
        QCOMPARE(record_locks_held(folders::data_file(Recibos::file_name())), 0L);
        QCOMPARE(record_locks_held(folders::data_file(Funcion::file_name())), 0L);
        {
            Holder payslip_held(Recibos::file_name(), Recibos::make_key(9, 20100430, 2));
            QVERIFY(payslip_held.held());
            Holder employee_held(Funcion::file_name(), employee(9, "ANA").key());
            QVERIFY(employee_held.held());
        }

        boxes_->shown.clear();
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        const std::vector<std::int64_t> got = pages(job());
        QCOMPARE(QList<qint64>(got.begin(), got.end()), (QList<qint64>{4, 5, 9, 10, 11}));
    }

    // A disk that fills while the run keeps its selection or writes the job (part of a write
    // taken, the rest refused): the run ends told by that cause, holds no record, leaves no
    // output and no data file changed; with room again, the next run prints every payslip.
    void aDiskThatFillsEndsTheRunToldByItsCause()
    {
        writeRangeFixture();
        QWidget* f = open();
        choose_type(2);
        choose("Cb_DATAREC", 2);
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        const QString pdf = print_folder() + "/FRECIBO-0001.pdf";
        const rlim_t pdf_size = static_cast<rlim_t>(QFileInfo(pdf).size());
        QVERIFY(QFile::remove(pdf) && QFile::remove(print_folder() + "/FRECIBO-0001.prt"));
        const std::vector<std::string> payslips = records_of(Recibos::file_name(), Recibos::file_layout());
        const std::vector<std::string> employees = records_of(Funcion::file_name(), Funcion::file_layout());
        const QString cause = QString::fromUtf8(std::strerror(EFBIG));
        // Two of the five payslips kept in the selection; all but the PDF's last byte.
        const rlim_t entry = Recibos::kLength + Funcion::kLength;
        for (const rlim_t room : {2 * entry + 100, pdf_size - 1}) {
            boxes_->shown.clear();
            {
                FileSizeLimit full(room);
                QVERIFY(full.set());
                imprimir();
            }
            QCOMPARE(boxes_->shown.size(), std::size_t(1));
            QVERIFY2(boxes_->texts()[0].startsWith(QString::fromUtf8("Erro na impressão: ")) &&
                         boxes_->texts()[0].endsWith(cause + " !!!"),
                     qPrintable(boxes_->texts()[0]));
            QCOMPARE(control<ui::Frame>(f, QStringLiteral("Frm_Dsp"))->title(), QString());
            QCOMPARE(QDir(print_folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
            QCOMPARE(records_of(Recibos::file_name(), Recibos::file_layout()), payslips);
            QCOMPARE(records_of(Funcion::file_name(), Funcion::file_layout()), employees);
            QCOMPARE(record_locks_held(folders::data_file(Recibos::file_name())), 0L);
            QCOMPARE(record_locks_held(folders::data_file(Funcion::file_name())), 0L);
        }
        boxes_->shown.clear();
        imprimir();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QCOMPARE(pages(job()).size(), std::size_t{5});
    }

    void aHeldPayslipGivenUpPrintsNothing()
    {
        writeRangeFixture();
        boxes_.reset();  // one handler at a time: the new one must not be undone by the old
        boxes_ = std::make_unique<Boxes>(std::vector<int>{7});
        open();
        choose_type(2);
        choose("Cb_DATAREC", 2);
        Holder holder(Recibos::file_name(), Recibos::make_key(9, 20100430, 2));
        QVERIFY(holder.held());
        imprimir();
        QCOMPARE(boxes_->texts(), QStringList{QStringLiteral("Registro sendo acessado. Tenta novamente ?")});
        QVERIFY(QDir(print_folder()).entryList(QDir::Files).isEmpty());
        // Released, the same run prints them all.
        QVERIFY(holder.release());
        imprimir();
        QCOMPARE(pages(job()).size(), std::size_t{5});
    }
};

QTEST_MAIN(PayslipPrintTests)
#include "payslip_print_tests.moc"
