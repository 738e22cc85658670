// 010400-EmployeeFile-Lis: the listing form driven by its controls' names, and the listing's
// print records read back from the raw print file written beside each PDF.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"

#include "listing/listing_print.h"

#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/print/print_file.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;
using zelta::employees::EmployeeListing;

namespace {

const char* kLib = "010400-EmployeeFile.DLL";
const char* kForm = "010400-EmployeeFile-Lis";

// Dates are day, month and year run together as one integer, so a leading zero disappears: 1012009
// is 01/01/2009 and 10022005 is 10/02/2005. Amounts count hundredths, so 123456 prints as
// 1.234,56. The tests name codes, sums and record positions taken from this table, so a changed
// row changes expectations throughout the class.
struct Emp {
    int code;
    const char* name;  // Windows-1252
    int departa, codibco, situaca, grupo;
    std::int64_t datadmi, datdemi;
    Centavos valosal, valogrt, valocxa;
    const char* cargo;
};

// Codes out of name order; 40 is a reservation; two ANAs; a name with an accented capital.
const Emp kStaff[] = {
    {7, "ANA", 1, 2, 1, 1, 10022005, 0, 123456, 10000, 500, "CAIXA"},
    {10, "\xC9RICA", 3, 2, 1, 2, 1012009, 0, 76544, 0, 0, "GERENTE"},
    {15, "CARLA", 3, 1, 2, 2, 31122009, 0, 9999999, 9999999, 12345, "ANALISTA"},
    {20, "ANA", 0, 0, 0, 1, 1012010, 0, 100000, 5000, 0, "AUXILIAR"},
    {30, "BRUNO", 3, 2, 1, 3, 15032008, 20052010, 50000, 0, 0, "MOTORISTA"},
    {40, "", 3, 2, 1, 2, 1012009, 0, 999, 999, 999, ""},
    {42, "ZECA", 2, 3, 2, 2, 2012009, 0, 0, 0, 0, "ESTAGIARIO"},
};

ParametRec settings()
{
    ParametRec p;
    p.set_dtsis(15062010);
    const char* banks[] = {"001", "237", "341"};
    // A \x escape swallows every hex digit that follows it, so these names work because the next
    // letter (O here, R in the situations) is not one. A name with A to F right after the escape
    // would have to be split into two literals.
    const char* departments[] = {"VENDAS", "FINANCEIRO", "PRODU\xC7\xC3O"};
    const char* situations[] = {"ATIVO", "F\xC9RIAS"};
    // The table rows count from 1 and the arrays from 0, hence r - 1. Rows that are not set here
    // stay blank, which the panel test relies on for situation row 5.
    for (int r = 1; r <= 3; ++r) {
        p.set_tab_codibco(r, banks[r - 1]);
        p.set_tab_departa(r, departments[r - 1]);
    }
    for (int r = 1; r <= 2; ++r)
        p.set_tab_situaca(r, situations[r - 1]);
    p.set_tab_departa(7, "VENDAS");  // the same name twice stands for two rows
    return p;
}

// Turns one table row into a record. The code goes into both codifun and codifun_alt, as it does
// in the other places here that build employees.
Funcion employee(const Emp& e)
{
    Funcion r;
    r.set_codifun(e.code);
    r.set_codifun_alt(e.code);
    r.set_nomefun(e.name);
    r.set_departa(e.departa);
    r.set_codibco(e.codibco);
    r.set_situaca(e.situaca);
    r.set_nrgrupo(e.grupo);
    r.set_datadmi(e.datadmi);
    r.set_datdemi(e.datdemi);
    r.set_valosal(e.valosal);
    r.set_valogrt(e.valogrt);
    r.set_valocxa(e.valocxa);
    r.set_nocargo(e.cargo);
    return r;
}

void write_employees(const std::vector<Funcion>& staff) { write_records(staff); }

std::vector<Funcion> staff()
{
    std::vector<Funcion> v;
    for (const Emp& e : kStaff)
        v.push_back(employee(e));
    return v;
}

// `n` employees, codes 1..n, each salary 1,00 * code, GRT 0,50, bonus 0,01.
std::vector<Funcion> many(int n, Centavos salary = 0)
{
    std::vector<Funcion> v;
    for (int c = 1; c <= n; ++c) {
        Funcion r;
        r.set_codifun(c);
        r.set_codifun_alt(c);
        r.set_nomefun("FUNCIONARIO " + std::to_string(c));
        // A salary of 0 means that no fixed one was given: code 3 then earns 300, that is 3,00.
        // Any other value is paid alike to everybody, which lets a test push the totals to a
        // chosen size.
        r.set_valosal(salary ? salary : 100 * c);
        r.set_valogrt(50);
        r.set_valocxa(1);
        v.push_back(r);
    }
    return v;
}

// Reads the environment on every call, so the helpers below follow a test that points the variable
// at another folder halfway through.
QString pdf_folder() { return QString::fromUtf8(qgetenv("ZELTA_PRINT_TO_PDF")); }

// The raw records of print job `n` (1, 2, ...) of the listing.
bool read_job(int n, print::PrintFile& file)
{
    // The job number is padded to four digits, so job 1 is F010400-0001.prt.
    QFile raw(pdf_folder() + QStringLiteral("/F010400-%1.prt").arg(n, 4, 10, QLatin1Char('0')));
    if (!raw.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = raw.readAll();
    // The size is passed along with the pointer because the records contain zero bytes, at which a
    // plain C string would end. The view borrows from `bytes`, which has to live until the
    // decoding is over.
    return print::decode_print_file(std::string_view(bytes.constData(), bytes.size()), file).ok();
}

// A folder that does not exist lists no entries and counts as 0, so this also works before
// anything has been printed. As jobs are numbered from 1, the count is also the number of the
// latest job.
int jobs_written() { return QDir(pdf_folder()).entryList({QStringLiteral("F010400-*.prt")}).size(); }

std::string field(const std::string& rec, TextField f) { return rec.substr(f.offset, f.length); }

using L = employees::ListingLine;

// The detail lines' codes, in print order.
std::vector<int> codes_of(const print::PrintFile& file)
{
    // Group names are compared with their padding to eight characters. The code is printed with
    // leading zeros, which stoi drops: "000015" gives 15.
    std::vector<int> codes;
    for (const print::PrintRecord& r : file.records)
        if (r.group == "DET01   ")
            codes.push_back(std::stoi(field(r.bytes, L::kCodifun)));
    return codes;
}

// The group of each record: "C" header (with "p" when after a page advance), "D", "T".
std::string shape(const print::PrintFile& file)
{
    // Condenses a job to one letter per record, so that page breaks can be compared as text: 59
    // employees give C, 58 times D, then pDT. A group that is neither header nor detail counts as
    // T.
    std::string s;
    for (const print::PrintRecord& r : file.records) {
        if (r.group == "CABEC   ")
            s += r.advance == print::Advance::Page ? "p" : "C";
        else
            s += r.group == "DET01   " ? "D" : "T";
    }
    return s;
}

std::string run_of(char c, int n) { return std::string(n, c); }

// A word of a PDF page as pdftotext -bbox places it, in points from the page's top left corner.
struct Word {
    double x0, y0, x1;
    QString text;
};

// The words of every page of `pdf`.
std::vector<Word> pdf_words(const QString& pdf)
{
    // An empty result means that pdftotext did not start or did not finish in 20 seconds, so
    // callers must check for it before looping over the words. The texts stay as the tool's markup
    // has them; escaped characters are not turned back.
    QProcess text;
    text.start("pdftotext", {"-bbox", pdf, "-"});
    if (!text.waitForFinished(20000))
        return {};
    // The raw string needs its own delimiter because the pattern itself contains a parenthesis
    // followed by a quote, which would end a plain one. yMax is matched but not captured, so the
    // word's text is capture 4.
    static const QRegularExpression word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>)re");
    std::vector<Word> words;
    auto it = word.globalMatch(QString::fromUtf8(text.readAllStandardOutput()));
    while (it.hasNext()) {
        const auto m = it.next();
        words.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(), m.captured(4)});
    }
    return words;
}

// The printed line that holds `first` (its words left to right, sharing its top within 3 pt)
// cut into columns: words closer than one and a half characters of the line's monospace font
// (the width of `first`'s characters) belong to one column.
QStringList columns_of_line(const std::vector<Word>& words, const Word& first, double char_width)
{
    std::vector<Word> line;
    for (const Word& w : words)
        if (std::abs(w.y0 - first.y0) < 3)
            line.push_back(w);
    // The gaps below are measured from one word to its right-hand neighbour, so the words must run
    // left to right whatever order the tool gave them in.
    std::sort(line.begin(), line.end(), [](const Word& a, const Word& b) { return a.x0 < b.x0; });
    QStringList columns;
    // Lies far to the left of any page, so the first word opens a column of its own.
    double end = -1e9;
    for (const Word& w : line) {
        // With characters 5 pt wide the limit is 7.5 pt: one space leaves a gap of 5 and joins,
        // two spaces leave 10 and split. This keeps "01 - VENDAS" together as one column, and
        // makes two neighbouring fields that come too close show up as a missing column.
        if (w.x0 - end < 1.5 * char_width && !columns.isEmpty())
            columns.back() += " " + w.text;
        else
            columns << w.text;
        end = w.x1;
    }
    return columns;
}

}  // namespace

// Tests the listing in two ways. Most tests write the data files, open the form, work its controls
// and then read back the raw print file of the job; the others feed an EmployeeListing directly,
// where page breaks, column widths or large counts matter more than the panel. QTest runs init()
// and cleanup() around every test and every data row, so nothing carries over from one to the
// next. A slot whose name ends in _data supplies the rows for the slot of the same name without
// it.
class ListingTests : public QObject {
    Q_OBJECT

private:
    // Declared before form_ so that the form is destroyed first, the same order that cleanup()
    // follows, and the data folder outlasts the form working on it.
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // The files have to be written before the form is shown, because its opening already reads
    // them. A test that needs a file missing or held calls show_form() itself instead.
    QDialog* open(const std::vector<Funcion>& people = staff())
    {
        write_settings(settings());
        write_employees(people);
        return show_form();
    }
    // The form shown and opened. Its opening runs the print-settings form, which takes the
    // activation with it, so the test does not wait for the listing to be the active window.
    QDialog* show_form()
    {
        form_.reset(create_form(kLib, kForm));
        if (!form_)
            return nullptr;
        form_->show();
        // The opening is delivered by hand, so that its effects (filled lists, message boxes, a
        // form that closed itself) can be checked as soon as this function returns.
        if (auto* f = qobject_cast<Form*>(form_.get()))
            f->deliver_opened();
        return form_.get();
    }
    MaskedEdit* edit(const char* name) { return control<MaskedEdit>(form_.get(), name); }
    ComboBox* combo(const char* name) { return control<ComboBox>(form_.get(), name); }
    QRadioButton* option(const char* name) { return control<QRadioButton>(form_.get(), name); }
    void imprimir() { control<QPushButton>(form_.get(), "CmCommand4")->click(); }
    QString status_line() { return control<QGroupBox>(form_.get(), "Frm_Dsp")->title(); }

    // Prints with the panel as it stands and answers the detail codes of the new job.
    std::vector<int> listed()
    {
        // Exactly one new job must appear, and its number is the old count plus one. Otherwise the
        // answer is -1, a code no employee has, so the caller's comparison fails instead of
        // passing on an older job's records.
        const int before = jobs_written();
        imprimir();
        print::PrintFile file;
        if (jobs_written() != before + 1 || !read_job(before + 1, file))
            return {-1};
        return codes_of(file);
    }

private slots:
    void init()
    {
        // The print folder lies inside the new data root, so the tests can count on finding no
        // jobs at the start and on the first one being number 1.
        root_ = std::make_unique<DataRoot>();
        qputenv("ZELTA_PRINT_TO_PDF", (QString::fromStdString(root_->path().string()) + "/pdf").toUtf8());
        WVd::instance().set_version("ZELTA 10.06f ");
    }
    void cleanup()
    {
        // The form goes before the data root, so that it is gone when the folder it works on is
        // given up.
        form_.reset();
        root_.reset();
        qunsetenv("ZELTA_PRINT_TO_PDF");
    }

    void opens_with_the_panel_ready_and_the_print_settings_written()
    {
        // Set up before open(), so that a box raised during the opening is recorded as well. Tests
        // that expect a quiet run check at the end that none was shown.
        Boxes boxes;
        QDialog* f = open();
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
        QVERIFY(f->isVisible());
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Listagem de Funcionários"));
        for (const char* name : {"Cb_CODIBCO", "Cb_DEPARTA", "Cb_SITUACA"}) {
            QCOMPARE(combo(name)->ListCount(), 21);
            QCOMPARE(combo(name)->ListIndex(), 1);
            QCOMPARE(combo(name)->itemText(0), QString("Todos"));
        }
        QCOMPARE(combo("Cb_CODIBCO")->itemText(2), QString("237"));
        QCOMPARE(combo("Cb_DEPARTA")->itemText(3).trimmed(), QString::fromUtf8("PRODUÇÃO"));
        QCOMPARE(combo("Cb_DEPARTA")->itemText(7).trimmed(), QString("VENDAS"));
        QCOMPARE(combo("Cb_SITUACA")->itemText(2).trimmed(), QString::fromUtf8("FÉRIAS"));
        QCOMPARE(combo("Cb_SITUACA")->itemText(5).trimmed(), QString());
        QVERIFY(option("Rbt_Codigo")->isChecked());
        QVERIFY(option("Rbt_Todos")->isChecked());
        QCOMPARE(status_line(), QString());

        // The opening leaves the print settings in this work file, with the job's title in quotes.
        // The file is read as Latin-1, hence the title's accented letter as the single byte E1.
        QFile prt(QString::fromStdString(folders::work_file("FORMPRT.PRT").string()));
        QVERIFY(prt.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(prt.readAll()).contains(QString::fromLatin1("\"F010400-Listagem de Funcion\xE1rios\"")));
    }

    void start_fields_copy_into_end_fields()
    {
        open();
        type_text(edit("Ed_CODINI"), "123");
        QCOMPARE(edit("Ed_CODFIN")->GetNumeric(), 123);
        // The copying goes one way: the last code can be changed on its own, but the next change
        // of the first code overwrites it. The 4 typed below joins the 123 already there, so both
        // fields end at 1234 and the 500 is lost.
        edit("Ed_CODFIN")->SetNumeric(500);
        QCOMPARE(edit("Ed_CODFIN")->GetNumeric(), 500);
        type_text(edit("Ed_CODINI"), "4");
        QCOMPARE(edit("Ed_CODFIN")->GetNumeric(), 1234);
        edit("Ed_ADMINI")->SetNumeric(1012009);
        QCOMPARE(edit("Ed_ADMFIN")->GetNumeric(), 1012009);
        // Clearing the first date is copied too, so no last date is left behind alone.
        edit("Ed_ADMINI")->SetNumeric(0);
        QCOMPARE(edit("Ed_ADMFIN")->GetNumeric(), 0);
    }

    void input_checks_refuse_with_their_text_and_focus_data()
    {
        QTest::addColumn<int>("codini");
        QTest::addColumn<int>("codfin");
        QTest::addColumn<int>("admini");
        QTest::addColumn<int>("admfin");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString code = QString::fromUtf8("Código inválido !!!");
        const QString date = QString::fromUtf8("Data inválida !!!");
        // Each row gives the four fields, the message and the control that must receive the focus.
        // That is the first field of the pair, even when the last one holds the wrong value.
        QTest::newRow("first code above the last") << 20 << 10 << 0 << 0 << code << "Ed_CODINI";
        QTest::newRow("last code 0") << 12 << 0 << 0 << 0 << code << "Ed_CODINI";
        // Both pairs are wrong here; the message about the code shows that the codes are checked
        // before the dates.
        QTest::newRow("codes first, dates not looked at") << 20 << 10 << 31042010 << 0 << code << "Ed_CODINI";
        QTest::newRow("only the last date") << 0 << 0 << 0 << 1052010 << date << "Ed_ADMINI";
        QTest::newRow("only the first date") << 0 << 0 << 1052010 << 0 << date << "Ed_ADMINI";
        QTest::newRow("31 April") << 0 << 0 << 31042010 << 31042010 << date << "Ed_ADMINI";
        // The first date is valid, so the refusal comes from the last one: 2010 is not a leap
        // year. The counterpart, 29/02/2008, is accepted in accepted_edge_values_print.
        QTest::newRow("29 February 2010") << 0 << 0 << 1022010 << 29022010 << date << "Ed_ADMINI";
        QTest::newRow("last before first") << 0 << 0 << 10052010 << 9052010 << date << "Ed_ADMINI";
    }
    void input_checks_refuse_with_their_text_and_focus()
    {
        QFETCH(int, codini);
        QFETCH(int, codfin);
        QFETCH(int, admini);
        QFETCH(int, admfin);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Boxes boxes;
        open();
        // Each first field is set before its last one, because setting it copies its value across.
        // In the other order the row 20 to 10 would become 20 to 20 and be accepted.
        edit("Ed_CODINI")->SetNumeric(codini);
        edit("Ed_CODFIN")->SetNumeric(codfin);
        edit("Ed_ADMINI")->SetNumeric(admini);
        edit("Ed_ADMFIN")->SetNumeric(admfin);
        // The focus starts on the print button, so finding it on an input field afterwards proves
        // that the refusal moved it there.
        control<QPushButton>(form_.get(), "CmCommand4")->setFocus();
        imprimir();
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown[0].style, 48);
        // The box text is padded to 120 characters, while texts() gives it without the padding;
        // that is why the short message matches above and the length is checked separately.
        QCOMPARE(boxes.shown[0].text.size(), 120);
        QVERIFY(form_->focusWidget());
        QCOMPARE(form_->focusWidget()->objectName(), focus);
        QCOMPARE(jobs_written(), 0);
        QCOMPARE(status_line(), QString());
        // The fields keep what was typed.
        QCOMPARE(edit("Ed_CODINI")->GetNumeric(), codini);
        QCOMPARE(edit("Ed_ADMFIN")->GetNumeric(), admfin);
    }

    void accepted_edge_values_print()
    {
        Boxes boxes;
        open();
        edit("Ed_CODINI")->SetNumeric(0);
        edit("Ed_CODFIN")->SetNumeric(5);  // a first code of 0: no code range
        // Both ends of the range count: 15 was admitted on 31/12/2009 and is listed, 7 (2005) and
        // 20 (01/01/2010) fall outside. The comparison must follow the calendar and not the stored
        // integers, for 1012009 is a smaller number than 29022008 and would drop employee 10.
        edit("Ed_ADMINI")->SetNumeric(29022008);
        edit("Ed_ADMFIN")->SetNumeric(31122009);
        QCOMPARE(listed(), (std::vector<int>{10, 15, 30, 42}));
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
    }

    void filters_of_the_panel_select_data()
    {
        // The panel column is a small script: parts separated by |, each a control's short name
        // followed by its values. The codes column lists what must be printed, in order, or "-"
        // when nobody is selected.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("codes");
        QTest::newRow("nothing set, the reservation left out") << "" << "7 10 15 20 30 42";
        QTest::newRow("code range") << "cod 10 30" << "10 15 20 30";
        QTest::newRow("one code") << "cod 15 15" << "15";
        QTest::newRow("department row 3") << "dep 4" << "10 15 30";
        // The filter compares row numbers and not names: employee 7 is in VENDAS by row 1, nobody
        // is by row 7, so the same name selects no one.
        QTest::newRow("department row 7, same name as row 1") << "dep 8" << "-";
        QTest::newRow("department row 1") << "dep 2" << "7";
        QTest::newRow("bank row 2") << "bco 3" << "7 10 30";
        QTest::newRow("situation row 2") << "sit 3" << "15 42";
        QTest::newRow("group 2") << "grp 2" << "10 15 42";
        // Employee 30 has the only dismissal date in the table, so this row and the next divide
        // the staff between them.
        QTest::newRow("admitted") << "adm" << "7 10 15 20 42";
        QTest::newRow("dismissed") << "dem" << "30";
        QTest::newRow("admissions in 2009") << "dat 1012009 31122009" << "10 15 42";
        // The filters narrow one another: codes 8 to 50 leave 10, 15, 20, 30 and 42, department
        // row 3 leaves 10, 15 and 30, bank row 2 leaves 10 and 30, and group 2 leaves 10.
        QTest::newRow("combined") << "cod 8 50|dep 4|bco 3|grp 2|adm" << "10";
    }
    void filters_of_the_panel_select()
    {
        QFETCH(QString, panel);
        QFETCH(QString, codes);
        Boxes boxes;
        open();
        // Skipping empty parts lets the empty script of the first row leave the panel as it
        // opened. A word that none of the branches below knows is passed over without an error, so
        // a misspelt one shows only through wrong codes.
        for (const QString& part : panel.split('|', Qt::SkipEmptyParts)) {
            const QStringList w = part.split(' ');
            if (w[0] == "cod") {
                edit("Ed_CODINI")->SetNumeric(w[1].toInt());
                edit("Ed_CODFIN")->SetNumeric(w[2].toInt());
            } else if (w[0] == "dat") {
                edit("Ed_ADMINI")->SetNumeric(w[1].toInt());
                edit("Ed_ADMFIN")->SetNumeric(w[2].toInt());
            } else if (w[0] == "dep") {
                combo("Cb_DEPARTA")->SetListIndex(w[1].toInt());
            } else if (w[0] == "bco") {
                combo("Cb_CODIBCO")->SetListIndex(w[1].toInt());
            } else if (w[0] == "sit") {
                combo("Cb_SITUACA")->SetListIndex(w[1].toInt());
            } else if (w[0] == "grp") {
                edit("Ed_NRGRUPO")->SetNumeric(w[1].toInt());
            } else if (w[0] == "adm") {
                option("Rbt_Adm")->setChecked(true);
            } else if (w[0] == "dem") {
                option("Rbt_Dem")->setChecked(true);
            }
        }
        // listed() expects a new job, so the case without one clicks the button itself and checks
        // the message and that no job was written.
        if (codes == "-") {
            imprimir();
            QCOMPARE(boxes.texts(), QStringList{"Registros inexistentes !!!"});
            QCOMPARE(boxes.shown[0].style, 48);
            QCOMPARE(jobs_written(), 0);
            return;
        }
        std::vector<int> expected;
        for (const QString& c : codes.split(' '))
            expected.push_back(c.toInt());
        QCOMPARE(listed(), expected);
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
    }

    void code_and_name_order_with_the_print_records()
    {
        Boxes boxes;
        open();
        QCOMPARE(listed(), (std::vector<int>{7, 10, 15, 20, 30, 42}));
        option("Rbt_Alfabetica")->setChecked(true);
        // Same names by code; the accented capital after every plain letter.
        QCOMPARE(listed(), (std::vector<int>{7, 20, 30, 15, 42, 10}));
        QVERIFY(boxes.shown.empty());
        QCOMPARE(status_line(), QString());

        print::PrintFile file;
        // Job 1 was the listing by code, job 2 is the one by name. Record 0 is the header, so the
        // details follow from 1: ANA 7, ANA 20, BRUNO, CARLA at 4, ZECA at 5 and ÉRICA at 6.
        QVERIFY(read_job(2, file));
        QCOMPARE(file.overlay, std::string("F010400 "));
        QCOMPARE(shape(file), std::string("CDDDDDDT"));
        for (const print::PrintRecord& r : file.records) {
            // Header, detail and totals records share one layout and length, and carry the same
            // version, date, time and page. Each offset below is the one before plus the 5 zero
            // bytes plus the field's width: a field of 45 characters takes 11 to 61.
            QCOMPARE(r.bytes.size(), L::kLength);
            // Every field stands behind its 5 zero bytes.
            for (std::size_t ctl : {0, 11, 61, 81, 96, 106, 115, 140, 165, 182, 199, 216, 233, 239, 256, 273, 290, 307})
                QCOMPARE(r.bytes.substr(ctl, 5), std::string(5, '\0'));
            // The version of 13 characters is padded to the 15 of its field.
            QCOMPARE(field(r.bytes, ListReportFrame::kVersion), std::string("ZELTA 10.06f   "));
            QCOMPARE(field(r.bytes, ListReportFrame::kDate), std::string("15/06/2010"));
            // The time comes from the clock, so its form alone can be checked; the date comes from
            // the settings and is fixed.
            QVERIFY(QRegularExpression("^\\d\\d\\.\\d\\d$").match(QString::fromStdString(field(r.bytes, ListReportFrame::kTime))).hasMatch());
            QCOMPARE(field(r.bytes, ListReportFrame::kPage), std::string("0001"));
        }
        const std::string& carla = file.records[4].bytes;
        QCOMPARE(field(carla, L::kCodifun), std::string("000015"));
        QCOMPARE(field(carla, L::kNomefun), std::string("CARLA") + std::string(40, ' '));
        QCOMPARE(field(carla, L::kNocargo), std::string("ANALISTA") + std::string(12, ' '));
        QCOMPARE(field(carla, L::kDeparta), std::string("03 - PRODU\xC7\xC3O       "));
        QCOMPARE(field(carla, L::kNrgrupo), std::string("2"));
        QCOMPARE(field(carla, L::kValosal), std::string("   99.999,99"));
        QCOMPARE(field(carla, L::kValogrt), std::string("   99.999,99"));
        // Salary plus GRT: 99.999,99 twice gives 199.999,98. The bonus of 123,45 is not part of it
        // and has its own column.
        QCOMPARE(field(carla, L::kSalatot), std::string("  199.999,98"));
        QCOMPARE(field(carla, L::kValocxa), std::string("      123,45"));
        const std::string& ana20 = file.records[2].bytes;
        // Department 0 has no table row, so it prints its number and a blank name.
        QCOMPARE(field(ana20, L::kDeparta), std::string("00 - ") + std::string(15, ' '));
        const std::string& zeca = file.records[5].bytes;
        QCOMPARE(field(zeca, L::kValosal), std::string("        0,00"));
        QCOMPARE(field(zeca, L::kDeparta), std::string("02 - FINANCEIRO     "));

        // The totals equal the sums of the listed employees (the reservation not among them).
        const std::string& totals = file.records.back().bytes;
        // 1.234,56 + 765,44 + 99.999,99 + 1.000,00 + 500,00 + 0,00 = 103.499,99. Employee 40's
        // 9,99 would show here if the reservation were added in.
        QCOMPARE(field(totals, L::kTotValosal), std::string("  103.499,99"));
        QCOMPARE(field(totals, L::kTotValogrt), std::string("  100.149,99"));
        QCOMPARE(field(totals, L::kTotSalatot), std::string("  203.649,98"));
        QCOMPARE(field(totals, L::kTotValocxa), std::string("      128,45"));
        QCOMPARE(field(totals, L::kTotQtdefun), std::string("0006"));

        // The PDF says the same.
        QProcess text;
        text.start("pdftotext", {"-layout", pdf_folder() + "/F010400-0002.pdf", "-"});
        QVERIFY(text.waitForFinished(20000));
        const QString pdf = QString::fromUtf8(text.readAllStandardOutput());
        QVERIFY(pdf.contains(QString::fromUtf8("Listagem de Funcionários")));
        QVERIFY(pdf.contains(QString::fromUtf8("ÉRICA")));
        QVERIFY(pdf.contains("203.649,98"));
        QVERIFY(pdf.contains("15/06/2010"));
    }

    void pages_hold_58_lines_and_the_totals_line_counts_data()
    {
        QTest::addColumn<int>("employees");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1") << 1 << QString("CDT");
        QTest::newRow("57") << 57 << QString::fromStdString("C" + run_of('D', 57) + "T");
        // The totals line takes one of the 58 lines. After 57 employees it still fits; after 58 it
        // moves to a page of its own, with its own header.
        QTest::newRow("58") << 58 << QString::fromStdString("C" + run_of('D', 58) + "pT");
        QTest::newRow("59") << 59 << QString::fromStdString("C" + run_of('D', 58) + "pDT");
        QTest::newRow("116") << 116 << QString::fromStdString("C" + run_of('D', 58) + "p" + run_of('D', 58) + "pT");
    }
    void pages_hold_58_lines_and_the_totals_line_counts()
    {
        QFETCH(int, employees);
        QFETCH(QString, expected);
        const ParametRec p = settings();
        EmployeeListing listing(p, "ZELTA 10.06f ");
        listing.start(EmployeeListing::Order::Code);
        for (const Funcion& e : many(employees))
            QVERIFY(listing.add(e));
        write_settings(p);
        Boxes boxes;
        // The form's opening normally runs the print setup. Without a form the test has to do it
        // before print().
        QVERIFY(print::print_setup_call(std::string(employees::kListingTitle)).ok());
        const print::Status s = listing.print();
        QVERIFY2(s.ok(), s.detail.c_str());
        print::PrintFile file;
        QVERIFY(read_job(1, file));
        QCOMPARE(QString::fromStdString(shape(file)), expected);
        // Counts the headers, which must be numbered without gaps from 0001; the final count is
        // then compared with the PDF's number of pages. The ++page below relies on QCOMPARE
        // evaluating its arguments once.
        int page = 0;
        for (const print::PrintRecord& r : file.records)
            if (r.group == "CABEC   ")
                QCOMPARE(field(r.bytes, ListReportFrame::kPage), std::string(edit_page(++page)));
        const std::string& totals = file.records.back().bytes;
        // Works the sums out from the rule in many(). For 58 employees the salaries are 100 * (58
        // * 59 / 2) = 171100, or 1.711,00, the GRT 29,00 and the bonus 0,58.
        Centavos salaries = 0;
        for (int c = 1; c <= employees; ++c)
            salaries += 100 * c;
        QCOMPARE(field(totals, L::kTotValosal), employees::amount_text(salaries));
        QCOMPARE(field(totals, L::kTotValogrt), employees::amount_text(50 * employees));
        QCOMPARE(field(totals, L::kTotSalatot), employees::amount_text(salaries + 50 * employees));
        QCOMPARE(field(totals, L::kTotValocxa), employees::amount_text(employees));
        QCOMPARE(QString::fromStdString(field(totals, L::kTotQtdefun)), QStringLiteral("%1").arg(employees, 4, 10, QLatin1Char('0')));
        QProcess info;
        info.start("pdfinfo", {pdf_folder() + "/F010400-0001.pdf"});
        QVERIFY(info.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(page))));
    }

    // The widest value of every field (six-digit codes, 45-letter names, 99.999,99 amounts, totals
    // of twelve characters) keeps its column, two characters clear of the next one, inside the
    // header's frame; the bonus is named as the employee form names it.
    void the_widest_values_keep_their_columns_apart()
    {
        ParametRec p = settings();
        p.set_tab_departa(1, run_of('W', 15));
        std::vector<Funcion> staff;
        for (int k = 0; k < 20; ++k) {
            Funcion e;
            e.set_codifun(999980 + k);
            e.set_codifun_alt(999980 + k);
            // Padding k to two digits keeps each name at 43 + 2 = 45 characters while still making
            // it different. The codes run from 999980 to 999999.
            e.set_nomefun(run_of('W', 43) + (k < 10 ? "0" : "") + std::to_string(k));
            e.set_nocargo(run_of('M', 20));
            e.set_departa(1);
            e.set_nrgrupo(9);
            // The setters answer whether they took the value; a refused amount would leave a
            // narrower one and the test would prove nothing about width.
            QVERIFY(e.set_valosal(9999999) && e.set_valogrt(9999999) && e.set_valocxa(9999999));
            staff.push_back(e);
        }
        EmployeeListing listing(p, "ZELTA 10.06f ");
        listing.start(EmployeeListing::Order::Code);
        for (const Funcion& e : staff)
            QVERIFY(listing.add(e));
        QVERIFY(print::print_setup_call(std::string(employees::kListingTitle)).ok());
        QVERIFY(listing.print().ok());

        const std::vector<Word> words = pdf_words(pdf_folder() + "/F010400-0001.pdf");
        QVERIFY(!words.empty());
        // The PDF is measured in points, 72 to an inch of 25.4 mm. The frame from 10 to 200 mm
        // becomes about 28.3 to 566.9 pt, and every word of the page has to lie within it.
        const double frame_left = 10 * 72 / 25.4, frame_right = 200 * 72 / 25.4;
        QStringList captions;
        int details = 0, totals = 0;
        for (const Word& w : words) {
            QVERIFY2(w.x0 >= frame_left && w.x1 <= frame_right, qPrintable(w.text));
            // The page is split by height: above 32 mm lies the heading, checked against the frame
            // only, from 32 to 40 mm the column captions, and below that the rows.
            if (w.y0 < 32 * 72 / 25.4)
                continue;
            if (w.y0 < 40 * 72 / 25.4) {
                captions << w.text;
                continue;
            }
            // Six characters beginning with 9999 single out the codes; an amount such as 99.999,99
            // has a point in third place. The code's width divided by 6 gives the character width
            // that columns_of_line needs.
            if (w.text.size() == 6 && w.text.startsWith("9999")) {
                const QStringList c = columns_of_line(words, w, (w.x1 - w.x0) / 6);
                QCOMPARE(c.size(), 9);
                QCOMPARE(c[0], w.text);
                QCOMPARE(c[1].size(), 45);
                QCOMPARE(c[2], QString(run_of('M', 20).c_str()));
                QCOMPARE(c[3], QString::fromStdString("01 - " + run_of('W', 15)));
                QCOMPARE(c.mid(4), (QStringList{"99.999,99", "99.999,99", "199.999,98", "99.999,99", "9"}));
                ++details;
            }
            // The head count marks the totals line. Whatever stands left of it is skipped by
            // mid(1). Twenty times 99.999,99 is 1.999.999,80, and salary plus GRT is twice that.
            if (w.text == "0020") {
                const QStringList c = columns_of_line(words, w, (w.x1 - w.x0) / 4);
                QCOMPARE(c.mid(1), (QStringList{"0020", "Totais", "1.999.999,80", "1.999.999,80", "3.999.999,60", "1.999.999,80"}));
                ++totals;
            }
        }
        // The checks above run only for words that were recognised, so these counts make sure that
        // no row was missed.
        QCOMPARE(details, 20);
        QCOMPARE(totals, 1);
        QVERIFY(captions.contains("Bonus"));
        QVERIFY(!captions.contains("Gratif."));
    }

    void totals_past_their_picture_show_the_overflow_mark()
    {
        QCOMPARE(employees::amount_text(999999999), std::string("9.999.999,99"));
        // 9.999.999,99 fills the twelve characters exactly. Anything longer becomes twelve
        // asterisks, never a number with its leading digits cut off.
        QCOMPARE(employees::amount_text(1000000001), std::string(12, '*'));
        QCOMPARE(employees::amount_text(1234567), std::string("   12.345,67"));
        QCOMPARE(employees::amount_text(5), std::string("        0,05"));
        // 101 salaries of 99.999,99 pass 9.999.999,99: no wrapped 99.998,99.
        Boxes boxes;
        // 101 times 9999999 is 1009999899, that is 10.099.998,99, one character too many. Each
        // total is judged by itself: the GRT, 101 times 0,50, still prints as 50,50.
        open(many(101, 9999999));
        QCOMPARE(listed().size(), std::size_t(101));
        QVERIFY(boxes.shown.empty());
        print::PrintFile file;
        QVERIFY(read_job(1, file));
        const std::string& totals = file.records.back().bytes;
        QCOMPARE(field(totals, L::kTotValosal), std::string(12, '*'));
        QCOMPARE(field(totals, L::kTotSalatot), std::string(12, '*'));
        QCOMPARE(field(totals, L::kTotValogrt), std::string("       50,50"));
        QCOMPARE(field(totals, L::kTotQtdefun), std::string("0101"));
    }

    void a_head_count_past_9999_shows_the_overflow_mark()
    {
        const ParametRec p = settings();
        EmployeeListing listing(p, "V");
        listing.start(EmployeeListing::Order::Name);
        // The salary of 0,01 keeps the amounts small (10000 of them make 100,00), so the
        // four-digit head count is the one total that overflows. The details are still printed in
        // full.
        for (const Funcion& e : many(10000, 1))
            QVERIFY(listing.add(e));
        // The same employee twice cannot go in twice, and its amounts are not added again.
        QVERIFY(!listing.add(many(1, 1)[0]));
        QCOMPARE(listing.totals().valosal, Centavos(10000));
        QVERIFY(print::print_setup_call(std::string(employees::kListingTitle)).ok());
        QVERIFY(listing.print().ok());
        print::PrintFile file;
        QVERIFY(read_job(1, file));
        QCOMPARE(field(file.records.back().bytes, L::kTotQtdefun), std::string("****"));
        QCOMPARE(field(file.records.back().bytes, L::kTotValosal), std::string("      100,00"));
        QCOMPARE(codes_of(file).size(), std::size_t(10000));
    }

    void nobody_selected_says_so_and_prints_nothing()
    {
        Boxes boxes;
        open();
        // The highest code in the staff is 42, so the range is valid but empty: the message comes
        // from the selection and not from the input checks.
        edit("Ed_CODINI")->SetNumeric(43);
        edit("Ed_CODFIN")->SetNumeric(999);
        imprimir();
        QCOMPARE(boxes.texts(), QStringList{"Registros inexistentes !!!"});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(jobs_written(), 0);
        QCOMPARE(status_line(), QString());
        // A wider panel prints at once.
        edit("Ed_CODINI")->SetNumeric(0);
        // Setting the first code to 0 also put 0 in the last one, so no code range is left. The
        // form stays usable after an empty run.
        QCOMPARE(listed(), (std::vector<int>{7, 10, 15, 20, 30, 42}));
    }

    void a_damaged_employee_ends_the_run_with_the_damaged_file_message()
    {
        Boxes boxes;
        open();
        // The record is damaged after the form has opened, so the error turns up during the run.
        // Employees 7, 10 and 15 come before it, yet nothing is printed.
        damage_record(Funcion::file_name(), "00", "000020");
        QTest::qWait(20);  // past the read-ahead's age
        imprimir();
        QCOMPARE(boxes.texts(), QStringList{"Arquivo FUNCION Danificado !!! Erro.: 30"});
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(jobs_written(), 0);
        QVERIFY(form_->isVisible());
    }

    void a_held_employee_asks_and_no_lists_those_before_it()
    {
        open();
        // A second handle on the same file plays the other station. It reads employee 20 with a
        // lock and keeps it until unlock().
        KeyedFile other(folders::data_file(Funcion::file_name()), Funcion::file_layout());
        QCOMPARE(other.open(OpenMode::InputOutput).str(), std::string("00"));
        Funcion held;
        held.set_codifun(20);
        std::string rec = held.bytes();
        QCOMPARE(other.read(rec, 0, Lock::Yes).str(), std::string("00"));
        {
            // The first answer tries again and meets the same lock, the second gives up. That ends
            // the reading but not the job: the employees before 20 are still printed.
            Boxes boxes({kYes, kNo});
            QStringList captions;
            boxes.on_box = [&](const Box&) { captions << status_line(); };
            QCOMPARE(listed(), (std::vector<int>{7, 10, 15}));
            QCOMPARE(captions, (QStringList{"Aguarde, classificando registros...", "Aguarde, classificando registros..."}));
            QCOMPARE(status_line(), QString());
            QCOMPARE(boxes.texts(), (QStringList{"Registro sendo acessado. Tenta novamente ?",
                                                 "Registro sendo acessado. Tenta novamente ?"}));
            QCOMPARE(boxes.shown[0].style, 36);
        }
        {
            Boxes boxes;
            // The lock is released while the box is showing, so the next try succeeds and the
            // listing runs to the end after a single question.
            boxes.on_box = [&](const Box&) { other.unlock(); };
            QCOMPARE(listed(), (std::vector<int>{7, 10, 15, 20, 30, 42}));
            QCOMPARE(boxes.shown.size(), std::size_t(1));
        }
    }

    void a_print_failure_is_reported_and_nothing_half_printed()
    {
        // A plain file stands where the path needs a folder, so the print folder below it cannot
        // be created.
        QFile blocker(QString::fromStdString(root_->path().string()) + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        qputenv("ZELTA_PRINT_TO_PDF", (QString::fromStdString(root_->path().string()) + "/not-a-folder/pdf").toUtf8());
        Boxes boxes;
        open();
        imprimir();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(boxes.shown[0].text.size(), 120);
        QVERIFY(boxes.last_text().endsWith(" !!!"));
        QCOMPARE(status_line(), QString());
        QVERIFY(form_->isVisible());

        // The overlay missing: the job cannot open.
        qputenv("ZELTA_PRINT_TO_PDF", (QString::fromStdString(root_->path().string()) + "/pdf").toUtf8());
        boxes.shown.clear();
        // The data root holds no overlay, so looking for it there makes the job fail on opening.
        // The print folder is valid again by now, which leaves the overlay as the cause.
        print::JobOptions elsewhere;
        elsewhere.overlay_folder = root_->path();
        const ParametRec p = settings();
        EmployeeListing listing(p, "V");
        listing.start(EmployeeListing::Order::Code);
        listing.add(many(1)[0]);
        QCOMPARE(listing.print(nullptr, elsewhere).code, print::Code::OverlayMissing);
        QCOMPARE(jobs_written(), 0);
    }

    void opening_failures_close_the_form_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("employees missing") << "no funcion" << "Arquivo FUNCION Inexistente !!!";
        QTest::newRow("settings missing") << "no paramet" << "Arquivo PARAMET Inexistente !!!";
        QTest::newRow("settings unreadable") << "paramet damaged" << "Arquivo PARAMET Danificado !!! Erro.: 30";
        QTest::newRow("settings held by another station") << "paramet held"
                                                           << QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!");
    }
    void opening_failures_close_the_form()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // A file is made missing by not writing it, which is why this test calls show_form() and
        // not open().
        if (situation != "no paramet")
            write_settings(settings());
        if (situation != "no funcion")
            write_employees(staff());
        if (situation == "paramet damaged")
            damage_record("PARAMET.NVX", "1");
        KeyedFile other(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
        if (situation == "paramet held") {
            QCOMPARE(other.open(OpenMode::InputOutput).str(), std::string("00"));
            // A blank settings record is enough as the key for this read, which then holds the
            // lock while the form tries to open.
            std::string rec = ParametRec().bytes();
            QCOMPARE(other.read(rec, 0, Lock::Yes).str(), std::string("00"));
        }
        const bool settings_file_before = QFile::exists(QString::fromStdString(folders::work_file("FORMPRT.PRT").string()));
        Boxes boxes;
        QVERIFY(show_form());
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.shown[0].style, 16);
        // The form closes itself but the object stays in form_, so its controls can still be
        // examined: the empty department list shows that the opening stopped before filling it.
        QVERIFY(!form_->isVisible());
        // The opening stopped before the print settings.
        QCOMPARE(QFile::exists(QString::fromStdString(folders::work_file("FORMPRT.PRT").string())), settings_file_before);
        QCOMPARE(combo("Cb_DEPARTA")->ListCount(), 0);
    }

private:
    static std::string edit_page(int page)
    {
        return QStringLiteral("%1").arg(page, 4, 10, QLatin1Char('0')).toStdString();
    }
};

// The class is declared in a .cpp file, so the code moc generates for Q_OBJECT is included below,
// after the full class definition that it needs.
QTEST_MAIN(ListingTests)
#include "listing_tests.moc"
