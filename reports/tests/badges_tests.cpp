// 010900-Badges: the panel, the run over the selected employees, the badge records of both
// models against a fixture with photos, the stops (photo missing or unreadable, a held record
// given up, a damaged file) with the job closed, and the PDF with the photos drawn, camera
// photos kept at the size of their frame.
#include "badges_controls.h"
#include "boxes.h"
#include "data_root.h"
#include "file_size_limit.h"
#include "forms.h"
#include "hands.h"
#include "printed_page.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/print/job_memory.h"
#include "zelta/print/overlay.h"
#include "zelta/print/print_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;
namespace fs = std::filesystem;

namespace {

// The library and the form name that open() hands to open_form.
const char* kLib = "010900-Badges.DLL";
const char* kForm = "010900-Badges";

// One test employee; code and name are enough for someone who passes the panel's default choices.
// The cases fill the members by position and nearly all are plain integers, so moving one would
// compile and quietly change what the cases test.
struct Person {
    std::int64_t code;
    std::string name;             // NOMEFUN, Windows-1252
    std::int64_t departa = 1;
    // Dates are numbers in DDMMYYYY order, so a day below 10 loses its leading zero: 1032009, not
    // 01032009, which C++ would read as an octal literal and refuse.
    std::int64_t datadmi = 1032009;  // 01/03/2009
    std::int64_t datdemi = 0;
    std::int64_t codibco = 1;
    std::int64_t situaca = 1;
    std::int64_t nrgrupo = 1;
};

Funcion employee(const Person& p)
{
    Funcion e;
    e.set_codifun(p.code);
    e.set_codifun_alt(p.code);
    e.set_nomefun(p.name);
    e.set_nomecra(p.name.substr(0, p.name.find(' ')));
    e.set_numecpf(12345678901 + p.code);
    e.set_numerrg("12.345.678-" + std::to_string(p.code % 10));
    e.set_datadmi(p.datadmi);
    e.set_datdemi(p.datdemi);
    e.set_departa(p.departa);
    e.set_nocargo("AUXILIAR ADMINISTRATIVO");
    e.set_codibco(p.codibco);
    e.set_situaca(p.situaca);
    e.set_nrgrupo(p.nrgrupo);
    return e;
}

// The tables get three rows each and the rest stays empty, which lets the tests tell filled rows
// from blank ones. Bank row r is r x 100 + 1, so row 3 reads 301. Accented letters are written as
// Windows-1252 escapes because the records hold one byte per character.
ParametRec settings()
{
    ParametRec s;
    s.set_dtsis(22062010);
    s.set_nomecra("METAL\xDARGICA ZELTA LTDA");
    const char* departments[] = {"PRODU\xC7\xC3O", "VENDAS", "ADMINISTRA\xC7\xC3O"};
    for (int r = 1; r <= 3; ++r) {
        s.set_tab_departa(r, departments[r - 1]);
        s.set_tab_codibco(r, std::to_string(r * 100 + 1));
        s.set_tab_situaca(r, r == 1 ? "ATIVO" : "F\xC9RIAS");
    }
    return s;
}

// A photo the renderer can read: a small bitmap of one colour with a dark square in it.
void photo(std::int64_t code)
{
    // Several photos share the folder, so it may already exist; create_directories accepts that.
    fs::create_directories(folders::photo_folder());
    QImage img(60, 80, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    for (int y = 20; y < 50; ++y)
        for (int x = 15; x < 45; ++x)
            img.setPixelColor(x, y, QColor(40, 40, 40));
    // The file is named after the code in six digits: employee 15 has 000015.bmp.
    const QString path = QString::fromStdString((folders::photo_folder() / QStringLiteral("%1.bmp").arg(code, 6, 10, QLatin1Char('0')).toStdString()).string());
    // A failed QVERIFY marks the running test as failed but returns only from this helper; the
    // caller goes on.
    QVERIFY(img.save(path, "BMP"));
}

std::string field(const std::string& rec, std::size_t offset, std::size_t length) { return rec.substr(offset, length); }

// Brings a text to the exact length of its field, with blanks at the end or by cutting: "AUXILIAR
// ADMINISTRATIVO" has 23 characters and becomes "AUXILIAR ADMINISTRAT" at 20.
std::string pad(std::string s, std::size_t n)
{
    s.resize(n, ' ');
    return s;
}

// Runs a command line tool and gives back its standard output, waiting up to 30 seconds. A tool
// that is not installed yields an empty string, which the callers see as no pages, no pictures or
// no text, so the test fails at its comparison. The PDF checks therefore need pdfinfo, pdfimages
// and pdftotext on the path.
std::string run_command(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return p.readAllStandardOutput().toStdString();
}

int pdf_pages(const QString& pdf)
{
    const std::string info = run_command("pdfinfo", {pdf});
    const std::size_t at = info.find("Pages:");
    // std::stoi skips the blanks between the label and the number; -1 stands for output without
    // the label and matches no expected page count.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

QByteArray file_bytes(const fs::path& p)
{
    QFile f(QString::fromStdString(p.string()));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The search goes on one character after each hit, so overlapping hits would count too. The
// callers look for " image " with its blanks, which picks the rows of the pdfimages list and not
// its heading.
int count_of(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

}  // namespace

// Drives the real form through its controls and judges a run by what it leaves behind. A test
// writes its data and opens the form with open(), sets the panel, calls print(), then compares the
// message boxes with the files in the output folder: job() for the raw records, pdf() for the
// drawn pages. QTest calls init() before each test and cleanup() after it, so every test starts
// with its own data folder and numbers its jobs from 1.
class BadgesTests : public QObject {
    Q_OBJECT

private:
    // Declared before form_ so that it is destroyed after it; the form has to be gone before its
    // data folder is.
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;
    // The folder that receives both the raw .prt files and the PDFs of the test's jobs.
    QString out_;

    // Writes the settings, the employees and, unless photos is false, a small photo for each of
    // them, and only then opens the form. The order matters because the combo boxes show the rows
    // of the settings tables as soon as the form is open. Tests that need a missing photo or one
    // of their own pass false.
    QDialog* open(const std::vector<Person>& people, bool photos = true)
    {
        write_settings(settings());
        std::vector<Funcion> records;
        for (const Person& p : people) {
            records.push_back(employee(p));
            if (photos)
                photo(p.code);
        }
        write_records(records);
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

    MaskedEdit* edit(const char* name) { return control<MaskedEdit>(*form_, name); }

    // Picks a model and a colour and presses the print button. click() runs the button's handler
    // before it returns, so the boxes and files of the run can be checked right after the call.
    // The defaults, horizontal and colour 0, print on overlay FCRACH0, which is why many tests
    // read that job without naming a choice.
    void print(const QString& model = "Rbt_HOR", const char* colour = "Rbt_0")
    {
        control<QRadioButton>(*form_, model.toLatin1().constData())->setChecked(true);
        control<QRadioButton>(*form_, colour)->setChecked(true);
        control<QPushButton>(*form_, "Bt_impressora")->click();
    }

    // The raw records of the run's job `n` on `overlay`; empty when it has none.
    print::PrintFile job(const QString& overlay, int n = 1)
    {
        print::PrintFile file;
        // The name is the overlay, a dash and the job number in four digits, as in
        // FCRACH0-0001.prt.
        QFile raw(out_ + QStringLiteral("/%1-%2.prt").arg(overlay).arg(n, 4, 10, QLatin1Char('0')));
        if (!raw.open(QIODevice::ReadOnly))
            return file;
        const QByteArray bytes = raw.readAll();
        // A file that does not decode gives a fresh empty result, so records read before the fault
        // never reach a test.
        if (!print::decode_print_file(std::string_view(bytes.constData(), bytes.size()), file).ok())
            return {};
        return file;
    }
    QString pdf(const QString& overlay, int n = 1)
    {
        return out_ + QStringLiteral("/%1-%2.pdf").arg(overlay).arg(n, 4, 10, QLatin1Char('0'));
    }
    // Counts the PDFs, not the .prt files, so it tells how many jobs were carried through to a
    // document. A folder that does not exist yet counts as 0.
    int jobs_printed() { return static_cast<int>(QDir(out_).entryList({"*.pdf"}, QDir::Files).size()); }

    // Writes the page changes as one letter per badge, P for a new sheet and L for a further badge
    // on the same one. Seven badges at three a sheet read PLLPLLP.
    std::string advances(const print::PrintFile& f)
    {
        std::string s;
        for (const auto& r : f.records)
            s += r.advance == print::Advance::Page ? 'P' : 'L';
        return s;
    }

    // Reads the employee codes back from the records in print order. The six digits stand at
    // offset 5 of a horizontal badge and at 241 of a vertical one, and the group name, padded to
    // eight characters, tells which. std::stoll reads them as decimal, so 000010 gives 10.
    std::vector<std::int64_t> codes_printed(const print::PrintFile& f)
    {
        std::vector<std::int64_t> codes;
        for (const auto& r : f.records)
            codes.push_back(std::stoll(r.bytes.substr(r.group == "DETH    " ? 5 : 241, 6)));
        return codes;
    }

    QString progress() { return control<Frame>(*form_, "Frm_Dsp")->title(); }

private slots:
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        out_ = QString::fromStdString((root_->path() / "pdf").string());
        // Set before any form is opened, so that the jobs of the test end up as PDFs in out_.
        qputenv("ZELTA_PRINT_TO_PDF", out_.toUtf8());
    }
    // Takes things down in the reverse order of their making. It can be called by hand in the
    // middle of a test, as the loop over the photo faults does, since resetting an empty pointer
    // does nothing.
    void cleanup()
    {
        form_.reset();
        qunsetenv("ZELTA_PRINT_TO_PDF");
        root_.reset();
    }

    void opens_horizontal_white_with_every_table_row()
    {
        Boxes boxes;
        open({{1, "ANA"}});
        QVERIFY(boxes.shown.empty());
        QCOMPARE(form_->windowTitle(), QString::fromUtf8("Crachás"));
        QVERIFY(control<QRadioButton>(*form_, "Rbt_HOR")->isChecked());
        QVERIFY(control<QRadioButton>(*form_, "Rbt_0")->isChecked());
        for (const char* name : {"Cb_DEPARTA", "Cb_CODIBCO", "Cb_SITUACA"}) {
            auto* cb = control<ComboBox>(*form_, name);
            QCOMPARE(cb->ListCount(), 21);
            QCOMPARE(cb->ListIndex(), 1);
            QCOMPARE(cb->itemText(0), QString("Todos"));
        }
        QCOMPARE(control<ComboBox>(*form_, "Cb_DEPARTA")->itemText(1).trimmed(), QString::fromUtf8("PRODUÇÃO"));
        QCOMPARE(control<ComboBox>(*form_, "Cb_CODIBCO")->itemText(3).trimmed(), QString("301"));
        // Row 20 was never filled by settings(), yet it is listed, as a blank entry.
        QCOMPARE(control<ComboBox>(*form_, "Cb_SITUACA")->itemText(20).trimmed(), QString());
        QCOMPARE(progress(), QString());
    }

    void each_colour_has_its_overlay_in_both_models()
    {
        for (const reports::BadgeColour& k : reports::kBadgeColours) {
            for (const char* model : {"FCRACH", "FCRACV"}) {
                // Overlay names are eight characters with a blank at the end: model FCRACH and
                // digit 5 make "FCRACH5 ".
                const std::string name = model + std::to_string(k.digit) + " ";
                print::Overlay ov;
                const print::Status s = print::load_overlay(name, ov);
                QVERIFY2(s.ok(), (name + s.text()).c_str());
                // The sixth letter of the model tells the two apart, H for horizontal and V for
                // vertical.
                const bool horizontal = model[5] == 'H';
                const print::GroupSpec* g = ov.group(horizontal ? "DETH" : "DETV");
                QVERIFY2(g != nullptr, name.c_str());
                QCOMPARE(g->place, print::Place::Slot);
                QCOMPARE(g->slot_origins.size(), std::size_t(horizontal ? 3 : 2));
                // The band is the colour the form's swatch shows.
                std::string band;
                // Only the first filled box counts as the band, so the order of the overlay's
                // static items matters: a filled box placed before it would be compared instead.
                for (const auto& item : g->statics)
                    if (item.kind == print::StaticItem::Kind::Box && !item.fill.empty() && band.empty())
                        band = item.fill;
                QCOMPARE(QColor(QString::fromStdString(band)), QColor(k.red, k.green, k.blue));
                // The photo field has a box to be drawn into.
                const std::size_t photo = horizontal ? 41 : 55;
                // The photo path takes 140 bytes from offset 41 or 55 of the record. The overlay's
                // field has to match that place exactly and have a width and a height.
                bool photo_box = false;
                for (const auto& f : g->fields)
                    photo_box |= f.offset == photo && f.length == 140 && f.w > 0 && f.h > 0;
                QVERIFY2(photo_box, name.c_str());
            }
        }
    }

    void a_refused_panel_prints_nothing()
    {
        // One state of the panel and the answer expected. An empty message marks the case that has
        // to print.
        struct Case {
            const char *codini, *codfin, *admini, *admfin;
            const char* message;  // empty: accepted
            const char* focus;
        };
        // The refused cases are a last code below the first, a period with only one end, a period
        // that runs backwards and a day that does not exist at either end. For each date fault the
        // focus goes to the first date, even when the last one is wrong. The accepted case shows
        // that equal first and last codes are a valid range of one employee.
        const Case cases[] = {
            {"7", "0", "", "", "Código inválido !!!", "Ed_CODINI"},
            {"", "", "", "01/02/2009", "Data inválida !!!", "Ed_ADMINI"},
            {"", "", "01/02/2009", "", "Data inválida !!!", "Ed_ADMINI"},
            {"", "", "15/03/2009", "01/02/2009", "Data inválida !!!", "Ed_ADMINI"},
            {"", "", "31/02/2009", "31/03/2009", "Data inválida !!!", "Ed_ADMINI"},
            {"", "", "01/01/2009", "31/02/2009", "Data inválida !!!", "Ed_ADMINI"},
            {"15", "15", "01/01/2009", "31/12/2009", "", ""},
        };
        Boxes boxes;
        open({{15, "JOAO"}});
        for (const Case& c : cases) {
            edit("Ed_CODINI")->SetText(QString::fromUtf8(c.codini));
            edit("Ed_CODFIN")->SetText(QString::fromUtf8(c.codfin));
            edit("Ed_ADMINI")->SetText(QString::fromUtf8(c.admini));
            edit("Ed_ADMFIN")->SetText(QString::fromUtf8(c.admfin));
            // The focus is first put on another control, so finding it on the expected field later
            // proves that the refusal moved it there.
            control<QWidget>(*form_, "Bt_Sair")->setFocus();
            boxes.shown.clear();
            // Counted anew for each case, so the check does not depend on where in the table the
            // accepted case stands.
            const int before = jobs_printed();
            print();
            // Guards the reads of the first and last box below, which need at least one box.
            QVERIFY(!boxes.shown.empty());
            if (*c.message) {
                QCOMPARE(boxes.shown.size(), std::size_t(1));
                QCOMPARE(boxes.last_text(), QString::fromUtf8(c.message));
                QCOMPARE(boxes.shown[0].style, 48);
                QCOMPARE(QApplication::focusWidget()->objectName(), QString(c.focus));
                QCOMPARE(jobs_printed(), before);
            } else {
                QCOMPARE(boxes.last_text(), QString::fromUtf8("Crachás já emitidos !!!"));
                QCOMPARE(jobs_printed(), before + 1);
            }
        }
    }

    void horizontal_badges_three_a_sheet()
    {
        Boxes boxes;
        std::vector<Person> people;
        for (int c = 1; c <= 7; ++c)
            people.push_back({c, "FUNCIONARIO NUMERO " + std::to_string(c)});
        // Index 1 is employee 2, who gets no department and must print a blank one. Index 2 is
        // employee 3, whose long name has a double blank: the short name stops at the first word,
        // while the full name keeps both blanks.
        people[1].departa = 0;
        people[2].departa = 3;
        people[2].name = "MARIA  DA CONCEI\xC7\xC3O APARECIDA DOS SANTOS";
        open(people);
        print("Rbt_HOR", "Rbt_5");
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});
        QCOMPARE(boxes.shown[0].style, 48);
        QCOMPARE(progress().trimmed(), QString());

        const print::PrintFile f = job("FCRACH5");
        QCOMPARE(f.overlay, std::string("FCRACH5 "));
        QCOMPARE(f.records.size(), std::size_t(7));
        QCOMPARE(advances(f), std::string("PLLPLLP"));
        for (const auto& r : f.records) {
            QCOMPARE(r.group, std::string("DETH    "));
            QCOMPARE(r.bytes.size(), std::size_t(353));
            // Every control area is zero but the photo's "B".
            for (std::size_t at : {0, 11, 36, 181, 201, 231, 251, 262, 281, 303})
                QCOMPARE(r.bytes.substr(at, 5), at == 36 ? std::string("B\0\0\0\0", 5) : std::string(5, '\0'));
        }
        const std::string& third = f.records[2].bytes;
        QCOMPARE(field(third, 5, 6), std::string("000003"));
        QCOMPARE(field(third, 16, 20), pad("AUXILIAR ADMINISTRATIVO", 20));
        // The record holds the photo's path in backslash form, filled up to 140 bytes; the picture
        // itself lies in the folder that photo() writes to.
        QCOMPARE(field(third, 41, 140), pad("\\NorvexTecnologias\\ZELTA\\Fotos\\000003.bmp", 140));
        QCOMPARE(field(third, 186, 15), pad("MARIA", 15));
        QCOMPARE(field(third, 206, 25), pad("METAL\xDARGICA ZELTA LTDA", 25));
        QCOMPARE(field(third, 236, 15), pad("ADMINISTRA\xC7\xC3O", 15));
        QCOMPARE(field(third, 256, 6), std::string("000003"));
        QCOMPARE(field(third, 267, 14), std::string("123.456.789.04"));
        QCOMPARE(field(third, 286, 17), pad("12.345.678-3", 17));
        QCOMPARE(field(third, 308, 45), pad("MARIA  DA CONCEI\xC7\xC3O APARECIDA DOS SANTOS", 45));
        QCOMPARE(field(f.records[1].bytes, 236, 15), std::string(15, ' '));  // no department
        QCOMPARE(field(f.records[0].bytes, 236, 15), pad("PRODU\xC7\xC3O", 15));

        // The PDF: three sheets, a photo drawn on every badge, the texts on the badges.
        QCOMPARE(pdf_pages(pdf("FCRACH5")), 3);
        const std::string images = run_command("pdfimages", {"-list", pdf("FCRACH5")});
        QCOMPARE(count_of(images, " image "), 7);
        const std::string text = run_command("pdftotext", {"-layout", pdf("FCRACH5"), "-"});
        // pdftotext gives UTF-8, so the accented letters here are typed as such, unlike the
        // one-byte escapes used to compare the records.
        QVERIFY(text.find("METALÚRGICA ZELTA LTDA") != std::string::npos);
        QVERIFY(text.find("123.456.789.04") != std::string::npos);
        QVERIFY(text.find("ADMINISTRAÇÃO") != std::string::npos);
    }

    void vertical_badges_two_a_sheet_with_the_name_in_lines()
    {
        Boxes boxes;
        std::vector<Person> people;
        for (int c = 1; c <= 5; ++c)
            people.push_back({c * 10, "JOSE DA SILVA"});
        // Chosen to wrap at the 23 characters of a line. "ANTONIO CARLOS DA" has 17 and the next
        // word would make 26; "CONCEICA MOREIR DE" has 18 and " SOUZA" would make 24, one too
        // many.
        people[0].name = "ANTONIO CARLOS DA CONCEICA MOREIR DE SOUZA";
        people[1].name = "ABCDEFGHIJKLMNOPQRSTUVW SOBRENOME";  // a first word of 23
        open(people);
        print("Rbt_VER", "Rbt_1");
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});

        const print::PrintFile f = job("FCRACV1");
        QCOMPARE(f.overlay, std::string("FCRACV1 "));
        QCOMPARE(f.records.size(), std::size_t(5));
        // Five badges at two a sheet: two full sheets and one with a single badge.
        QCOMPARE(advances(f), std::string("PLPLP"));
        for (const auto& r : f.records) {
            QCOMPARE(r.group, std::string("DETV    "));
            QCOMPARE(r.bytes.size(), std::size_t(387));
            for (std::size_t at : {0, 30, 50, 195, 214, 236, 247, 258, 278, 303, 331, 359})
                QCOMPARE(r.bytes.substr(at, 5), at == 50 ? std::string("B\0\0\0\0", 5) : std::string(5, '\0'));
        }
        const std::string& first = f.records[0].bytes;
        QCOMPARE(field(first, 5, 25), pad("METAL\xDARGICA ZELTA LTDA", 25));
        QCOMPARE(field(first, 35, 15), pad("PRODU\xC7\xC3O", 15));
        QCOMPARE(field(first, 55, 140), pad("\\NorvexTecnologias\\ZELTA\\Fotos\\000010.bmp", 140));
        QCOMPARE(field(first, 200, 14), std::string("123.456.789.11"));
        QCOMPARE(field(first, 219, 17), pad("12.345.678-0", 17));
        // The code stands twice on a vertical badge, at 241 and at 252; codes_printed() reads the
        // first.
        QCOMPARE(field(first, 241, 6), std::string("000010"));
        QCOMPARE(field(first, 252, 6), std::string("000010"));
        QCOMPARE(field(first, 263, 15), pad("ANTONIO", 15));
        QCOMPARE(field(first, 283, 20), pad("AUXILIAR ADMINISTRATIVO", 20));
        QCOMPARE(field(first, 308, 23), pad("ANTONIO CARLOS DA", 23));
        QCOMPARE(field(first, 336, 23), pad("CONCEICA MOREIR DE", 23));
        QCOMPARE(field(first, 364, 23), pad("SOUZA", 23));
        // A word of exactly 23 characters fills the line with no blank left over and is not cut.
        QCOMPARE(field(f.records[1].bytes, 308, 23), std::string("ABCDEFGHIJKLMNOPQRSTUVW"));
        QCOMPARE(field(f.records[1].bytes, 336, 23), pad("SOBRENOME", 23));

        QCOMPARE(pdf_pages(pdf("FCRACV1")), 3);
        QCOMPARE(count_of(run_command("pdfimages", {"-list", pdf("FCRACV1")}), " image "), 5);
        const std::string text = run_command("pdftotext", {"-layout", pdf("FCRACV1"), "-"});
        QVERIFY(text.find("CONCEICA MOREIR DE") != std::string::npos);
    }

    void the_panel_selects_who_gets_a_badge()
    {
        Boxes boxes;
        // Apart from 2 and 9, each person fails exactly one condition of the first run below, so a
        // condition that stopped working would let a known code through. Employees 2 and 9 were
        // admitted on the first and the last day of the period and show that both ends belong to
        // it.
        std::vector<Person> people = {
            {1, "ADMITIDA EM 2008", 3, 31122008},
            {2, "PRIMEIRO DIA", 3, 1012009},
            {3, "DEMITIDO", 3, 1062009, 1072009},
            {4, "OUTRO DEPARTAMENTO", 2, 1062009},
            {5, "SEM DEPARTAMENTO", 0, 1062009},
            {6, "OUTRO BANCO", 3, 1062009, 0, 2},
            {7, "OUTRA SITUACAO", 3, 1062009, 0, 1, 2},
            {8, "OUTRO GRUPO", 3, 1062009, 0, 1, 1, 2},
            {9, "ULTIMO DIA", 3, 31122009},
            {10, "ADMITIDA EM 2010", 3, 1012010},
            {11, "SEM ADMISSAO", 3, 0},
            {12, std::string(45, ' '), 3, 1062009},  // a reservation: no employee yet
            {13, "DEPOIS DO FIM", 3, 1062009},
        };
        open(people);
        edit("Ed_CODINI")->SetText("1");
        edit("Ed_CODFIN")->SetText("12");
        edit("Ed_ADMINI")->SetText("01/01/2009");
        edit("Ed_ADMFIN")->SetText("31/12/2009");
        control<ComboBox>(*form_, "Cb_DEPARTA")->SetListIndex(4);
        control<ComboBox>(*form_, "Cb_CODIBCO")->SetListIndex(2);
        control<ComboBox>(*form_, "Cb_SITUACA")->SetListIndex(2);
        edit("Ed_NRGRUPO")->SetText("1");
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});
        QCOMPARE(codes_printed(job("FCRACH0")), (std::vector<std::int64_t>{2, 9}));

        // Code 0 to start: every employee of department 3 to the end of the file, the last code
        // playing no part.
        boxes.shown.clear();
        edit("Ed_CODINI")->SetText("0");
        edit("Ed_CODFIN")->SetText("3");
        edit("Ed_ADMINI")->SetText("");
        edit("Ed_ADMFIN")->SetText("");
        control<ComboBox>(*form_, "Cb_CODIBCO")->SetListIndex(1);
        control<ComboBox>(*form_, "Cb_SITUACA")->SetListIndex(1);
        edit("Ed_NRGRUPO")->SetText("0");
        print("Rbt_VER", "Rbt_9");
        QCOMPARE(codes_printed(job("FCRACV9")), (std::vector<std::int64_t>{1, 2, 6, 7, 8, 9, 10, 11, 13}));

        // Nobody from the first code on.
        boxes.shown.clear();
        // The highest code on file is 13, so the run finds nobody. The count of 2 below is that of
        // the two earlier runs; an empty run makes no document.
        edit("Ed_CODINI")->SetText("500");
        edit("Ed_CODFIN")->SetText("900");
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Registros inexistentes !!!")});
        QCOMPARE(jobs_printed(), 2);
        QCOMPARE(progress().trimmed(), QString());
    }

    void a_photo_missing_or_unreadable_stops_the_run_with_its_badges_printed()
    {
        // What is wrong with the photo of employee 123, the third of four, so that two good badges
        // come before the stop and one would follow it.
        enum class Fault { Missing, NotAPicture, OutsideTheFolder, NoMemory };
        struct Case {
            Fault fault;
            const char* message;
            int style;
        };
        const Case cases[] = {
            {Fault::Missing, "Funcionário 000123-CARLA sem FOTO !!!", 48},
            {Fault::NotAPicture, "Funcionário 000123-CARLA com FOTO ilegível !!!", 48},
            // A link that leads out of the photo folder: the run's photo message, not the print
            // layer's words.
            {Fault::OutsideTheFolder, "Funcionário 000123-CARLA com FOTO ilegível !!!", 48},
            // Memory to decode a good photo runs short: neither missing nor unreadable.
            {Fault::NoMemory, "Memória insuficiente para imprimir: 000123.bmp !!!", 16},
        };
        for (const Case& c : cases) {
            // Each fault gets a new data folder and form, so its job is again number 1 and no
            // photo of the case before is left.
            cleanup();
            init();
            Boxes boxes;
            open({{1, "ANA"}, {2, "BETO"}, {123, "CARLA  SOUZA"}, {124, "DANI"}});
            const fs::path file = folders::photo_folder() / "000123.bmp";
            // open() has just made a good photo for this employee; it goes away for every case,
            // and the cases other than Missing put something in its place.
            fs::remove(file);
            if (c.fault == Fault::NotAPicture) {
                QFile bad(QString::fromStdString(file.string()));
                QVERIFY(bad.open(QIODevice::WriteOnly));
                bad.write("not a bitmap");
            }
            if (c.fault == Fault::OutsideTheFolder) {
                const fs::path outside = root_->path() / "000123.bmp";
                // The link leads to a copy of a readable bitmap, so the place of the file is the
                // only thing wrong with it.
                fs::copy_file(folders::photo_folder() / "000001.bmp", outside);
                fs::create_symlink(outside, file);
            }
            // The limit belongs to the whole process, not to one reader, so the old value is kept
            // to be put back.
            const int limit = QImageReader::allocationLimit();
            if (c.fault == Fault::NoMemory) {
                QVERIFY(camera_photo(file));
                // The small photos of the other employees take 60 x 80 pixels at 4 bytes, about 19
                // KB, and stay well under the limit.
                QImageReader::setAllocationLimit(16);  // MiB; the photo needs 30 decoded
            }
            print();
            // Put back before the checks, because a failed QCOMPARE leaves the test at once and
            // would carry the low limit into the tests after it.
            QImageReader::setAllocationLimit(limit);
            QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8(c.message)});
            QCOMPARE(boxes.shown[0].style, c.style);
            QCOMPARE(progress().trimmed(), QString());
            // The two badges before the stop went out: the job was closed, not left open.
            QCOMPARE(codes_printed(job("FCRACH0")), (std::vector<std::int64_t>{1, 2}));
            QVERIFY(QFile::exists(pdf("FCRACH0")));
            QCOMPARE(count_of(run_command("pdfimages", {"-list", pdf("FCRACH0")}), " image "), 2);
        }
        // The first employee without a photo: only its message, nothing printed.
        cleanup();
        init();
        Boxes boxes;
        // The name is 45 letters without a blank, so the message has to show it uncut.
        open({{5, std::string(45, 'N')}, {6, "EVA"}}, false);
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Funcionário 000005-") + QString(45, 'N') +
                                            QString::fromUtf8(" sem FOTO !!!")});
        QCOMPARE(jobs_printed(), 0);
    }

    // Memory running short while the job is sent (a sheet's photos decoded for drawing): the
    // program goes on, the run stops with the job's message, and nothing of the job is left;
    // the employees' file is as it was.
    void memory_short_while_the_badges_are_sent_stops_the_run_with_its_message()
    {
        Boxes boxes;
        open({{1, "ANA"}, {2, "BETO"}, {3, "CARLA"}, {4, "DANI"}});
        const QByteArray before = file_bytes(folders::data_file(Funcion::file_name()));
        // With four badges, decodes 1 to 4 belong to the writes and pass; the sixth fails while
        // the job is being sent, after every record was accepted.
        print::fail_photo_decode_for_memory(6);  // four at the writes, the second at the close
        print();
        // 0 switches the planned failure off again, so that the second run below can succeed.
        print::fail_photo_decode_for_memory(0);
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Memória insuficiente para imprimir: FCRACH0 !!!")});
        QCOMPARE(boxes.shown[0].style, 16);
        // Hidden files are listed as well, so a temporary file left behind would also fail the
        // check.
        QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(progress().trimmed(), QString());
        QCOMPARE(file_bytes(folders::data_file(Funcion::file_name())), before);

        // The next run prints every badge.
        boxes.shown.clear();
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});
        // The job is number 1 again, as the failed one left no file that holds the number.
        QCOMPARE(codes_printed(job("FCRACH0")), (std::vector<std::int64_t>{1, 2, 3, 4}));
    }

    // A disk that fills while the badges are written or sent (the file system takes part of a
    // write, then refuses the rest) stops the run with the print job's failure told by its
    // cause, never "Crachás já emitidos !!!"; nothing of the job takes a name and FUNCION is
    // left as it was.
    void a_disk_that_fills_stops_the_run_told_by_its_cause()
    {
        Boxes boxes;
        open({{1, "ANA"}, {2, "BETO"}, {3, "CARLA"}, {4, "DANI"}});
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});
        // A complete run is measured first, so the limits below can be set relative to the true
        // size of the PDF. Both files are then removed, leaving the folder empty for the checks in
        // the loop.
        const rlim_t size = static_cast<rlim_t>(QFileInfo(pdf("FCRACH0")).size());
        QVERIFY(size > 0);
        QVERIFY(QFile::remove(pdf("FCRACH0")));
        QVERIFY(QFile::remove(QString(pdf("FCRACH0")).replace(".pdf", ".prt")));
        const QByteArray before = file_bytes(folders::data_file(Funcion::file_name()));
        // A write past the process's file size limit fails with EFBIG; the system's own text for
        // that error is what the message has to end with.
        const QString cause = QString::fromUtf8(std::strerror(EFBIG));
        // Past the print settings' file: early in the spool or the PDF, half of it, all but its
        // last byte.
        for (const rlim_t room : {rlim_t{1024}, size / 2, size - 1}) {
            boxes.shown.clear();
            {
                // The limit lives only inside this inner block, so it covers the run and not the
                // checks that follow.
                FileSizeLimit full(room);
                QVERIFY(full.set());
                print();
            }
            QCOMPARE(boxes.shown.size(), std::size_t(1));
            // Only the beginning and the end of the message are compared, which leaves open what
            // the print layer says between them.
            QVERIFY2(boxes.texts()[0].startsWith(QString::fromUtf8("Erro na impressão: ")) &&
                         boxes.texts()[0].endsWith(cause + " !!!"),
                     qPrintable(boxes.texts()[0]));
            QCOMPARE(boxes.shown[0].style, 16);
            QCOMPARE(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList());
            QCOMPARE(progress().trimmed(), QString());
            QCOMPARE(file_bytes(folders::data_file(Funcion::file_name())), before);
        }
    }

    // A run of camera photos: each badge's photo is kept at the size its frame prints it
    // (23.2 x 30.2 mm at the job's 600 dpi: 548 x 713 pixels), never the photo's own, and it
    // prints whole in its frame.
    void camera_photos_are_kept_at_the_size_of_their_frame()
    {
        Boxes boxes;
        std::vector<Person> people;
        for (int c = 1; c <= 7; ++c)
            people.push_back({c, "FUNCIONARIO NUMERO " + std::to_string(c)});
        open(people, false);
        QVERIFY(camera_photo(folders::photo_folder() / "000001.bmp"));
        // The same large picture serves all seven employees, each under the name of their own
        // code.
        for (int c = 2; c <= 7; ++c)
            fs::copy_file(folders::photo_folder() / "000001.bmp",
                                 folders::photo_folder() / QStringLiteral("%1.bmp").arg(c, 6, 10, QLatin1Char('0')).toStdString());
        print();
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Crachás já emitidos !!!")});

        // The pictures as the job held them: the frame's width, the height in proportion.
        const std::vector<QSize> sizes = pdf_picture_sizes(pdf("FCRACH0").toStdString());
        QCOMPARE(sizes.size(), std::size_t(7));
        for (const QSize& size : sizes) {
            // 23.2 mm at 600 dots per inch is 23.2 / 25.4 x 600 = 548 pixels. The height keeps the
            // photo's proportion, 548 x 3 / 4 = 411, with one pixel allowed for rounding.
            QCOMPARE(size.width(), 548);
            QVERIFY2(std::abs(size.height() - 411) <= 1, qPrintable(QString::number(size.height())));
        }

        // The first badge on paper (its slot at 62, 20 mm): the photo whole, centred in its frame
        // (23.2 x 17.4 mm from y 41.8 mm), red left, blue right, blank above and below.
        const PrintedPage page(pdf("FCRACH0").toStdString(), 1, (root_->path() / "page.png"));
        QVERIFY(page.ok());
        QCOMPARE(page.at(70, 45), QColor(Qt::red));
        QCOMPARE(page.at(86, 56), QColor(Qt::blue));
        // The photo covers y 41.8 to 59.2 mm of a frame 30.2 mm high, so 38.5 and 62.5 lie inside
        // the frame but above and below the photo. A stretched or cropped picture would colour
        // them.
        QCOMPARE(page.at(78, 38.5), QColor(Qt::white));
        QCOMPARE(page.at(78, 62.5), QColor(Qt::white));
    }

    void giving_up_a_held_employee_says_the_run_was_stopped()
    {
        // The first box, the question about the held record, is answered No.
        Boxes boxes({kNo});
        open({{1, "ANA"}, {2, "BETO"}, {3, "CARLA"}});
        Funcion key;
        key.set_codifun(3);
        // The first six bytes of a record are the employee code, which is the key to hold; the
        // rest of the blank record plays no part.
        Holder other("FUNCION.NVX", key.bytes().substr(0, 6));
        QVERIFY(other.held());
        print();
        QCOMPARE(boxes.shown.size(), std::size_t(2));
        QCOMPARE(boxes.shown[0].style, 36);
        QCOMPARE(boxes.texts()[1], QString::fromUtf8("Emissão de crachás interrompida !!!"));
        QCOMPARE(codes_printed(job("FCRACH0")), (std::vector<std::int64_t>{1, 2}));
        QVERIFY(QFile::exists(pdf("FCRACH0")));

        // Yes reads again: once the other station lets go, every badge prints.
        boxes.shown.clear();
        // The other station lets go while the question is on the screen, so the new attempt finds
        // the record free.
        boxes.on_box = [&](const Box&) { other.release(); };
        print();
        QCOMPARE(boxes.texts().last(), QString::fromUtf8("Crachás já emitidos !!!"));
        // The stopped run kept its files as job 1, so this one is job 2, and it starts over from
        // the first employee.
        QCOMPARE(codes_printed(job("FCRACH0", 2)), (std::vector<std::int64_t>{1, 2, 3}));
    }

    void a_damaged_employee_record_ends_the_run_with_the_damaged_file_message()
    {
        Boxes boxes;
        open({{1, "ANA"}, {2, "BETO"}, {3, "CARLA"}});
        Funcion key;
        key.set_codifun(2);
        // Only the record of employee 2 is damaged. Badge 1 alone is expected, which shows that
        // the run stops there and does not skip ahead to 3.
        damage_record("FUNCION.NVX", "short", key.bytes().substr(0, 6));
        print();
        QCOMPARE(boxes.shown.size(), std::size_t(1));
        QCOMPARE(boxes.shown[0].style, 16);
        // The error code after the colon is left open; only the fixed part of the message is
        // compared.
        QVERIFY2(boxes.last_text().startsWith("Arquivo FUNCION Danificado !!! Erro.: "), qPrintable(boxes.last_text()));
        QCOMPARE(codes_printed(job("FCRACH0")), (std::vector<std::int64_t>{1}));
    }
};

// Makes the application object the widgets need and runs the test slots. The moc file is included
// afterwards because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(BadgesTests)
#include "badges_tests.moc"
