// 030400-ManagementView, driven by its controls' names against a fixture of employees and
// payslips in a private data root.
#include "management_listing.h"
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"

#include "zelta/hire_confirmation.h"
#include "zelta/keyed_file.h"
#include "zelta/print/print_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

const char* kLib = "030400-ManagementView.DLL";
// The form's name inside the library; open_form compares it exactly with the names the library
// lists.
const char* kForm = "030400-ManagementView";

// One payslip line as the fixtures write it: the event code, the kind ("V" for an earning, "D" for
// the deductions here) and the value in centavos, so 300000 is 3.000,00.
struct Line {
    int code;
    const char* kind;
    Centavos value;
};

// The settings record that the tests start from, and that several compare the stored one with,
// byte for byte. A change to any value here therefore moves expected figures elsewhere: the
// 1.000,00 of cost 1, for instance, is shared out among the employees in the load tests.
ParametRec settings()
{
    ParametRec p;
    p.set_dtsis(17122026);
    // Row 4 is left empty and row 5 begins with two blanks, which must survive on the screen.
    const char* names[] = {"ADMINISTRACAO", "PRODUCAO", "VENDAS", "", "  RECUADO"};
    for (int r = 1; r <= 5; ++r)
        p.set_tab_departa(r, names[r - 1]);
    // Row 15 is the last one the grid shows, and its bytes are Latin-1 to prove the conversion to
    // Unicode; row 16 has a name in the record but must get no field on the form.
    p.set_tab_departa(15, "EXPEDI\xC7\xC3O");
    p.set_tab_departa(16, "FORA DA GRADE");
    p.set_adidesc(1, "ALUGUEL");
    p.set_adivalo(1, 100000);
    p.set_razasoc("EMPRESA TESTE LTDA");
    p.set_obscabe(1, "CABECALHO DE OUTRO MODULO");
    return p;
}

// The code goes into both code fields of the record. Salary and grt are in centavos, and grt stays
// zero except where a test needs it.
Funcion employee(std::int64_t code, const char* name, std::int64_t dept, std::int64_t group, Centavos salary,
                 Centavos grt = 0)
{
    Funcion f;
    f.set_codifun(code);
    f.set_codifun_alt(code);
    f.set_nomefun(name);
    f.set_departa(dept);
    f.set_nrgrupo(group);
    f.set_valosal(salary);
    f.set_valogrt(grt);
    return f;
}

// Lines fill the record from position 1 in the order given, and positions beyond them keep the
// defaults. Code, date and type together make the key, so two payslips of one employee need a
// different date or type. No more than Recibos::kPayLines lines may be given.
Recibos payslip(std::int64_t code, std::int64_t yyyymmdd, int type, std::initializer_list<Line> lines)
{
    Recibos r;
    r.set_key(code, yyyymmdd, type);
    int n = 1;
    for (const Line& l : lines) {
        r.set_codieve(n, l.code);
        r.set_vencdes(n, l.kind);
        r.set_valoeve(n, l.value);
        ++n;
    }
    return r;
}

// Three employees of group 1 (two in ADMINISTRACAO, one in PRODUCAO) and one of group 2 in
// VENDAS, with payslips of January 2010 (the analysis of December 2009).
void write_fixture()
{
    // What January 2010 should yield: row 1 has 3.000,00 + 2.000,00 of payroll and 500,00 from the
    // type 6 payslip, row 2 has 1.500,00 and row 3 has 4.000,00. ANA's "D" line of 300,00 is not
    // taken off the payroll. The values marked as not taken are odd amounts, so that one counted
    // by mistake shows at once in a total.
    write_records(std::vector<ParametRec>{settings()});
    write_records(std::vector<Funcion>{employee(1, "ANA", 1, 1, 100000), employee(2, "BRUNO", 1, 1, 100000),
                                       employee(3, "CARLA", 2, 1, 120000), employee(4, "DIEGO", 3, 2, 240000)});
    write_records(std::vector<Recibos>{
        payslip(1, 20091231, 2, {{1, "V", 999900}}),                  // the chosen month: not taken
        payslip(1, 20100105, 2, {{1, "V", 300000}, {50, "D", 30000}}),
        payslip(1, 20100110, 1, {{1, "V", 77700}}),                   // an advance: not taken
        payslip(2, 20100105, 2, {{1, "V", 200000}}),
        payslip(2, 20100120, 6, {{1, "V", 50000}}),
        payslip(3, 20100105, 2, {{1, "V", 150000}}),
        payslip(4, 20100105, 2, {{1, "V", 400000}}),
        payslip(1, 20100205, 2, {{1, "V", 888800}}),                  // the next month: not taken
    });
}

// A payslip of 40 earning lines of 99.999,99 (3.999.999,60).
Recibos full_payslip(std::int64_t code, std::int64_t yyyymmdd)
{
    // Each line stays within its own field, while three such payslips add up to 11.999.998,80, one
    // digit more than the form's twelve-character amounts can hold.
    Recibos r;
    r.set_key(code, yyyymmdd, 2);
    for (int n = 1; n <= Recibos::kPayLines; ++n) {
        r.set_codieve(n, n);
        r.set_vencdes(n, "V");
        r.set_valoeve(n, 9999999);
    }
    return r;
}

// The name must exist on the form: control() only warns and returns null, and the helpers below
// use the result at once.
MaskedEdit* field(QWidget* form, const QString& name) { return control<MaskedEdit>(form, name); }
MaskedEdit* field(QWidget* form, const char* name, int i)
{
    // Numbered fields are named with an underscore and a plain number from 1, as in Ds_DEPARTA_5.
    return field(form, QString::fromLatin1(name) + QLatin1Char('_') + QString::number(i));
}
// Trimmed, so that expected values need not repeat the padding of right-aligned amounts, and a
// blank field compares equal to an empty string. Where leading blanks matter, read the field's
// text() directly.
QString shown(QWidget* form, const char* name) { return field(form, QString::fromLatin1(name))->text().trimmed(); }
QString shown(QWidget* form, const char* name, int i) { return field(form, name, i)->text().trimmed(); }

void type(QWidget* form, const char* name, const QString& text) { field(form, QString::fromLatin1(name))->SetText(text); }

QPushButton* button(QWidget* form, const char* name) { return control<QPushButton>(form, QString::fromLatin1(name)); }
QWidget* widget(QWidget* form, const char* name) { return control<QWidget>(form, QString::fromLatin1(name)); }

// Both helpers need a text no longer than the width: the subtraction is unsigned and would wrap
// round to a huge count.
std::string padded(std::string s, std::size_t width) { return s.append(width - s.size(), ' '); }
std::string right(const std::string& s, std::size_t width) { return std::string(width - s.size(), ' ') + s; }

}  // namespace

// Qt Test calls init() before and cleanup() after each test function, and again for each data row,
// so every case has its own folder, box recorder and form. A test writes its files first, then
// calls open(), then load(), and reads the results from the controls and from boxes_. A QVERIFY or
// QCOMPARE that fails returns from the function at once, and cleanup() still runs.
class ManagementTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<Boxes> boxes_;
    std::unique_ptr<QDialog> form_;

    QDialog* open()
    {
        // The pointer stays owned by form_. It may be a form that has already closed itself, which
        // the tests of failed openings rely on, or null when the library or the form was not
        // found.
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

    // Group, month, year and revenue typed, then Confirma.
    void load(const QString& grupo, const QString& mes, const QString& ano, const QString& fatura)
    {
        type(form_.get(), "Ed_GRUPO", grupo);
        type(form_.get(), "Ed_MES", mes);
        type(form_.get(), "Ed_ANO", ano);
        type(form_.get(), "Ed_VFATURA", fatura);
        // click() runs the button's handler before it returns, including any wait for a held
        // record. Callers can therefore check boxes and figures on the next line, but whatever
        // should happen during the wait has to be arranged before load() is called.
        button(form_.get(), "CmCommand68")->click();
    }

    // Only names the folder, and does not make it: one test puts a plain file at this very path.
    // Lying under the data root, it is removed with the rest.
    QString print_folder() const { return QString::fromStdString((root_->path() / "pdf").string()); }

private slots:
    void init()
    {
        // A new DataRoot also unsets ZELTA_PRINT_TO_PDF, so the value one test sets does not reach
        // the next.
        root_ = std::make_unique<DataRoot>();
        boxes_ = std::make_unique<Boxes>();
    }

    void cleanup()
    {
        // The form goes first, while the box handler and the data folder it may still use are in
        // place; the folder goes last.
        form_.reset();
        boxes_.reset();
        root_.reset();
    }

    void opensWithNamesAndCostsAndNothingToClickYet()
    {
        ParametRec p = settings();
        // These add up to 185000 centavos, the 1.850,00 expected in Ds_TADICION.
        const Centavos costs[] = {150000, 25075, 0, 0, 9925};
        for (int i = 1; i <= 5; ++i)
            p.set_adivalo(i, costs[i - 1]);
        // All three files are created even though two hold no record: without a RECIBOS file the
        // opening would end with an error box and a closed form.
        write_records(std::vector<ParametRec>{p});
        write_records(std::vector<Funcion>{});
        write_records(std::vector<Recibos>{});
        QWidget* f = open();
        QVERIFY(f != nullptr);
        QVERIFY(boxes_->shown.empty());
        QCOMPARE(shown(f, "Ds_TADICION"), QStringLiteral("1.850,00"));
        QCOMPARE(shown(f, "Ed_ADIDESC", 1), QStringLiteral("ALUGUEL"));
        QCOMPARE(shown(f, "Ed_ADIVALO", 2), QStringLiteral("250,75"));
        QCOMPARE(shown(f, "Ed_ADIVALO", 3), QStringLiteral("0,00"));
        QCOMPARE(shown(f, "Ds_DEPARTA", 1), QStringLiteral("ADMINISTRACAO"));
        // Read without trimming, since shown() would strip the two leading blanks that this line
        // is about.
        QCOMPARE(field(f, "Ds_DEPARTA", 5)->text(), QStringLiteral("  RECUADO"));
        QCOMPARE(shown(f, "Ds_DEPARTA", 15), QString::fromUtf8("EXPEDIÇÃO"));
        // Looked up with findChild rather than widget(), which would log a warning for a control
        // that is rightly absent.
        QVERIFY(f->findChild<QWidget*>(QStringLiteral("Ds_DEPARTA_16")) == nullptr);
        // Before a load the grid and the provision box cannot be used: no click divides by zero.
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        QVERIFY(!control<QCheckBox>(f, QStringLiteral("Chk_PROVISAO"))->isEnabled());
        QVERIFY(control<QCheckBox>(f, QStringLiteral("Chk_PROVISAO"))->isChecked());
        QVERIFY(!widget(f, "Frm_Bloq")->isVisible());
        // Imprimir prints nothing while nothing is loaded.
        qputenv("ZELTA_PRINT_TO_PDF", print_folder().toUtf8());
        button(f, "CmCommand5")->click();
        // A folder that was never created also lists as empty, so this holds whether or not the
        // print code made one.
        QVERIFY(QDir(print_folder()).entryList(QDir::Files).isEmpty());
        QVERIFY(boxes_->shown.empty());
    }

    void leavingACostShowsTheTotalOfTheFive_data()
    {
        QTest::addColumn<QList<qint64>>("values");
        QTest::addColumn<QString>("total");
        // 1.000,00 + 250,50 + 99,99 gives 1.350,49.
        QTest::newRow("the example") << QList<qint64>{100000, 25050, 0, 0, 9999} << QStringLiteral("1.350,49");
        QTest::newRow("nothing") << QList<qint64>{0, 0, 0, 0, 0} << QStringLiteral("0,00");
        // Five values near the widest: the total is wider than its picture.
        QTest::newRow("too wide") << QList<qint64>{999999999, 999999999, 999999999, 999999999, 999999999}
                                  << QStringLiteral("************");
    }

    void leavingACostShowsTheTotalOfTheFive()
    {
        QFETCH(QList<qint64>, values);
        QFETCH(QString, total);
        write_fixture();
        QWidget* f = open();
        for (int i = 1; i <= 5; ++i)
            field(f, "Ed_ADIVALO", i)->SetNumeric(values[i - 1]);
        // Setting the values by code must not refresh the total by itself: it still shows the one
        // cost in the settings, which proves that the later change comes from leaving the field.
        QCOMPARE(shown(f, "Ds_TADICION"), QStringLiteral("1.000,00"));  // as the opening showed it
        // One field is entered and left, but the expected total covers all five. The events are
        // processed after each move so that the focus handlers have run before the check.
        field(f, "Ed_ADIVALO", 3)->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // Leaves the field the way the form itself moves on, rather than by naming the next
        // control.
        static_cast<Form*>(f)->focus_next_control();
        QApplication::processEvents();
        QCOMPARE(shown(f, "Ds_TADICION"), total);
        QVERIFY(boxes_->shown.empty());
    }

    void aFailedPrintIsReported()
    {
        write_fixture();
        QWidget* f = open();
        load("1", "12", "2009", "2000,00");
        // The PDF folder is a plain file: the job cannot be written.
        const QString blocker = print_folder();
        // Creating a file where the folder should be makes the failure certain without touching
        // permissions, which would not stop a test run as root.
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("ZELTA_PRINT_TO_PDF", blocker.toUtf8());
        button(f, "CmCommand5")->click();
        QCOMPARE(boxes_->shown.size(), std::size_t{1});
        // Style 16 marks failures of files or printing in these tests, while 48 marks a refused
        // input or an empty period.
        QCOMPARE(boxes_->shown.front().style, 16);
        // The wording depends on the failure met, so only its presence is checked.
        QVERIFY(!boxes_->texts().front().isEmpty());
        // No title may be left in Frm_Dsp once the attempt is over; the successful print below is
        // held to the same.
        QCOMPARE(widget(f, "Frm_Dsp")->property("title").toString(), QString());
        QVERIFY(widget(f, "Frm_Dados")->isEnabled());  // the analysis stays for another try
    }

    void openingFailuresCloseTheForm_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message");
        QTest::newRow("settings missing") << "no PARAMET" << "Arquivo PARAMET Inexistente !!!";
        // Status 23 is what a keyed read reports when the record is not there, as distinct from a
        // file that does not exist.
        QTest::newRow("settings record missing") << "no record" << "Arquivo PARAMET Danificado !!! Erro.: 23";
        QTest::newRow("settings held") << "held" << QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!");
        QTest::newRow("payslips missing") << "no RECIBOS" << "Arquivo RECIBOS Inexistente !!!";
    }

    void openingFailuresCloseTheForm()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message);
        // The order matters for "no record": the settings are written first and then replaced by
        // an empty file, since write_records creates the file anew on each call.
        if (situation != "no PARAMET")
            write_records(std::vector<ParametRec>{settings()});
        if (situation == "no record")
            write_records(std::vector<ParametRec>{});
        write_records(std::vector<Funcion>{});
        if (situation != "no RECIBOS")
            write_records(std::vector<Recibos>{});
        // Another holder of the settings record (another open counts as another station).
        KeyedFile holder(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
        if (situation == "held") {
            // The lock lasts as long as the holder stays open, so it covers the whole opening of
            // the form.
            QVERIFY(holder.open(OpenMode::InputOutput).ok());
            std::string rec = ParametRec().bytes();
            QVERIFY(holder.read(rec, 0, Lock::Yes).ok());
        }
        auto* f = static_cast<Form*>(open());
        // Comparing the whole list shows that exactly one box came up, and it also protects the
        // front() on the next line from an empty vector.
        QCOMPARE(boxes_->texts(), QStringList{message});
        QCOMPARE(boxes_->shown.front().style, 16);
        // open_form returns the form even though its opening closed it, and does not wait for its
        // window in that case.
        QVERIFY(f->form_closed());
        // Nothing was written: the settings are as they were.
        holder.close();
        // The other two situations have no settings record to compare. Here read_settings() would
        // give a default record if the file could not be read, and that differs from settings(),
        // so an unreadable file fails the check too.
        if (situation == "held" || situation == "no RECIBOS")
            QCOMPARE(read_settings().bytes(), settings().bytes());
    }

    // The grid's headings and its "Totais" and "Faturamento por Funcionário" captions stand out
    // from their grey boxes in every state: the grid waits disabled for a load, and stays so after
    // a refused period, but what its columns are is read all the same.
    void theGridsHeadingsAndCaptionsAreLegibleInEveryState()
    {
        // Without a font no text is drawn, the contrast would be 0 and the test would fail for
        // reasons that have nothing to do with the colours.
        if (QFontDatabase::families().isEmpty())
            QSKIP("no font to draw a text with");
        write_fixture();
        QWidget* f = open();
        // The darkest text pixel against the box's own colour, the border left out (0 to 255).
        auto contrast = [](QWidget* caption) {
            // A grab paints the widget as it looks at this moment, disabled look included. The
            // fixed format makes the pixels comparable as plain RGB values.
            const QImage img = caption->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QMap<QRgb, int> seen;
            for (int y = 2; y < img.height() - 2; ++y)
                for (int x = 2; x < img.width() - 2; ++x)
                    ++seen[img.pixel(x, y)];
            // Pixels of this format have full alpha, so the start value 0 is not among the colours
            // seen and counts zero times; the first real colour replaces it. The commonest colour
            // wins, because a caption has far more box than text: with 900 grey and 100 black
            // pixels the background is grey.
            QRgb background = 0;
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                if (it.value() > seen.value(background))
                    background = it.key();
            // The largest distance in grey level is kept, in either direction, so light text on a
            // dark box would count as well.
            int most = 0;
            for (auto it = seen.cbegin(); it != seen.cend(); ++it)
                most = std::max(most, std::abs(qGray(it.key()) - qGray(background)));
            return most;
        };
        const char* captions[] = {"Frm_Codigo15", "Frm_Codigo21", "Frm_Codigo16", "Frm_Codigo26",
                                  "Frm_Codigo19", "Frm_Codigo20", "Frm_Codigo28", "Frm_Codigo17",
                                  "Frm_Codigo18", "Frm_Codigo22", "Frm_Codigo29"};
        // A failed QVERIFY2 returns from this lambda only: the remaining captions of that state
        // are skipped, but the test goes on to the next state and is still reported as failed.
        auto all_legible = [&](const char* state) {
            for (const char* name : captions) {
                const int c = contrast(widget(f, name));
                // For example, black text (0) on a grey box of 192 gives 192 and passes, while a
                // faded grey of 128 on the same box gives 64 and fails.
                QVERIFY2(c >= 128, qPrintable(QStringLiteral("%1, %2: contrast %3").arg(state, name).arg(c)));
            }
        };
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        all_legible("opened");
        // A refused load is a state of its own: the message has come up and the grid is still
        // disabled. The valid load further down then enables the same form, with no reopening.
        load("1", "13", "2009", "1000,00");
        QCOMPARE(boxes_->texts(), QStringList{QString::fromUtf8("Mês inválido !!!")});
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        all_legible("a refused period");
        load("1", "12", "2009", "2000,00");
        QVERIFY(widget(f, "Frm_Dados")->isEnabled());
        all_legible("loaded");
    }

    void refusedPeriods_data()
    {
        QTest::addColumn<QString>("mes");
        QTest::addColumn<QString>("ano");
        QTest::addColumn<QString>("fatura");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString mes = QString::fromUtf8("Mês inválido !!!");
        const QString ano = QString::fromUtf8("Ano inválido !!!");
        const QString fat = QString::fromUtf8("Faturamento do mês inválido !!!");
        // Each month row has a valid year and revenue except "all three 0", which shows that the
        // month is checked before the others and that only one message comes up.
        QTest::newRow("month 0") << "0" << "2009" << "1000,00" << mes << "Ed_MES";
        QTest::newRow("month blank") << "" << "2009" << "1000,00" << mes << "Ed_MES";
        QTest::newRow("month 13") << "13" << "2009" << "1000,00" << mes << "Ed_MES";
        QTest::newRow("month 99") << "99" << "2009" << "1000,00" << mes << "Ed_MES";
        QTest::newRow("all three 0: the month first") << "0" << "0" << "0" << mes << "Ed_MES";
        QTest::newRow("year 0") << "12" << "0" << "1000,00" << ano << "Ed_ANO";
        // The last two rows also mark accepted edges: years 9999 and 1 get past the year check,
        // since the complaint is about the revenue.
        QTest::newRow("revenue 0") << "1" << "9999" << "0,00" << fat << "Ed_VFATURA";
        QTest::newRow("revenue blank") << "1" << "1" << "" << fat << "Ed_VFATURA";
    }

    void refusedPeriods()
    {
        QFETCH(QString, mes);
        QFETCH(QString, ano);
        QFETCH(QString, fatura);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        write_fixture();
        QWidget* f = open();
        field(f, "Ed_ADIVALO", 2)->SetNumeric(5000);  // typed, but never stored by a refused load
        load("0", mes, ano, fatura);
        // One message only, compared without its trailing blanks; the raw text is checked for its
        // full length of 120 below.
        QCOMPARE(boxes_->texts(), QStringList{message});
        QCOMPARE(boxes_->shown.front().style, 48);
        QCOMPARE(boxes_->shown.front().text.size(), 120);
        QApplication::processEvents();
        // The cursor must land in the field at fault. The events are processed first, so that a
        // focus change still queued has taken effect.
        QCOMPARE(QApplication::focusWidget(), widget(f, focus.toLatin1().constData()));
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        QCOMPARE(read_settings().adivalo(2), 0);
        // A refused input leaves the form open for a correction, unlike the file errors, which
        // close it.
        QVERIFY(!static_cast<Form*>(f)->form_closed());
    }

    void loadsTheMonthAfterTheChosenOne()
    {
        write_fixture();
        QWidget* f = open();
        // This helper takes the full control name, number included.
        type(f, "Ed_ADIDESC_2", QStringLiteral("ENERGIA"));
        field(f, "Ed_ADIVALO", 1)->SetNumeric(100000);
        field(f, "Ed_ADIVALO", 2)->SetNumeric(0);
        // December 2009 selects the payslips dated January 2010, so the step to the next month has
        // to carry into the year.
        load("1", "12", "2009", "2000,00");
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QVERIFY(widget(f, "Frm_Dados")->isEnabled());
        // Group 1: ANA and BRUNO in row 1, CARLA in row 2; DIEGO (group 2) is left out.
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("3"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 1), QStringLiteral("2"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 2), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 3), QString());
        QCOMPARE(shown(f, "Ds_FOLHAPG", 1), QStringLiteral("5.000,00"));
        QCOMPARE(shown(f, "Ds_RESCISA", 1), QStringLiteral("500,00"));
        QCOMPARE(shown(f, "Ds_RESCISA", 2), QString());  // zero: blank
        QCOMPARE(shown(f, "Ds_FOLHAPG", 2), QStringLiteral("1.500,00"));
        // Provision: 194,15 per payslip of a 1.000,00 salary (3 payslips), 233,00 for 1.200,00.
        QCOMPARE(shown(f, "Ds_PROVISA", 1), QStringLiteral("582,45"));
        QCOMPARE(shown(f, "Ds_PROVISA", 2), QStringLiteral("233,00"));
        // 1.000,00 of additional costs over three employees.
        QCOMPARE(shown(f, "Ds_ADICION", 1), QStringLiteral("666,66"));
        QCOMPARE(shown(f, "Ds_ADICION", 2), QStringLiteral("333,33"));
        // Revenue per employee is rounded, not cut: 2.000,00 over 3 gives 666,67, where the costs
        // above would have given 666,66.
        QCOMPARE(shown(f, "Ds_FATFUNC"), QStringLiteral("666,67"));
        QCOMPARE(shown(f, "Ds_TFOLHAPG"), QStringLiteral("6.500,00"));
        QCOMPARE(shown(f, "Ds_TRESCISA"), QStringLiteral("500,00"));
        QCOMPARE(shown(f, "Ds_TPROVISA"), QStringLiteral("815,45"));
        QCOMPARE(shown(f, "Ds_TADICION"), QStringLiteral("1.000,00"));
        // Payments with the provision: 6.500 + 1.000 + 500 + 815,45.
        QCOMPARE(shown(f, "Ds_TPAGAMEN"), QStringLiteral("8.815,45"));
        // 5.000,00 of payroll + 500,00 + 582,45 of provision + 666,66 of costs.
        QCOMPARE(shown(f, "Ds_PAGAMEN", 1), QStringLiteral("6.749,11"));
        QCOMPARE(shown(f, "Ds_PERCFOL", 1), QStringLiteral("76,5600"));  // 0,765608... cut to 5 decimals
        // The row's payments over the revenue: 6.749,11 / 2.000,00 is 3,374555, cut to 3,37455 and
        // shown as a percentage.
        QCOMPARE(shown(f, "Ds_PERCFAT", 1), QStringLiteral("337,4550"));
        // The general percentage keeps one decimal less than the rows: 8.815,45 / 2.000,00 is
        // 4,407725, which becomes 4,4077 and then 440,7700.
        QCOMPARE(shown(f, "Ds_PERCGER"), QStringLiteral("440,7700"));
        QCOMPARE(shown(f, "Ds_PAGAMEN", 4), QString());
        QCOMPARE(shown(f, "Ds_PERCFOL", 4), QString());

        // The provision box both ways.
        auto* box = control<QCheckBox>(f, QStringLiteral("Chk_PROVISAO"));
        QVERIFY(box->isEnabled());
        // Unticking takes the 815,45 out of the payments at once, without another load: 8.815,45
        // falls to 8.000,00, and row 1 loses its 582,45.
        box->click();
        QCOMPARE(shown(f, "Ds_TPAGAMEN"), QStringLiteral("8.000,00"));
        QCOMPARE(shown(f, "Ds_PAGAMEN", 1), QStringLiteral("6.166,66"));
        // 6.166,66 / 8.000,00 is 0,7708325, kept as 0,77083. The divisor changes along with the
        // row, which is why the share rises although the row's payments fall.
        QCOMPARE(shown(f, "Ds_PERCFOL", 1), QStringLiteral("77,0830"));
        QCOMPARE(shown(f, "Ds_PERCGER"), QStringLiteral("400,0000"));
        QVERIFY(!field(f, "Ds_PROVISA", 1)->isEnabled());
        QVERIFY(!field(f, "Ds_TPROVISA")->isEnabled());
        QCOMPARE(shown(f, "Ds_PROVISA", 1), QStringLiteral("582,45"));  // still shown, left out
        box->click();
        QCOMPARE(shown(f, "Ds_TPAGAMEN"), QStringLiteral("8.815,45"));
        QVERIFY(field(f, "Ds_PROVISA", 1)->isEnabled());

        // The additional costs went into the settings record, and nothing else changed.
        const ParametRec stored = read_settings();
        // The expected record is the starting one with a single description changed, and all bytes
        // are compared, so a save that disturbed any other field would fail here.
        ParametRec want = settings();
        want.set_adidesc(2, "ENERGIA");
        QCOMPARE(QByteArray::fromStdString(stored.bytes()), QByteArray::fromStdString(want.bytes()));

        // Entering an input clears the analysis and ticks the box again.
        box->click();
        // The focus is first parked on the button, so that the move to Ed_VFATURA is a real entry
        // into the field.
        button(f, "CmCommand68")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        field(f, QStringLiteral("Ed_VFATURA"))->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        QVERIFY(box->isChecked());
        QCOMPARE(shown(f, "Ds_TPAGAMEN"), QString());
        QCOMPARE(shown(f, "Ds_FOLHAPG", 1), QString());
        // Clearing stops at the analysis: the total of the typed costs and the department names
        // belong to the settings and stay.
        QCOMPARE(shown(f, "Ds_TADICION"), QStringLiteral("1.000,00"));
        QCOMPARE(shown(f, "Ds_DEPARTA", 1), QStringLiteral("ADMINISTRACAO"));
    }

    void groupZeroTakesEveryGroup()
    {
        write_fixture();
        QWidget* f = open();
        // With group 0, DIEGO of group 2 joins the three of group 1, making four employees and a
        // filled row 3.
        load("0", "12", "2009", "2000,00");
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("4"));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 3), QStringLiteral("4.000,00"));
        // The second load runs on the same form, straight over the first result. Row 1 must turn
        // blank, which shows that the earlier figures do not add to the new ones.
        load("2", "12", "2009", "2000,00");
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 1), QString());
        QCOMPARE(shown(f, "Ds_FOLHAPG", 3), QStringLiteral("4.000,00"));
    }

    void aMonthWithoutPayslipsSaysSoAndStoresTheCosts()
    {
        write_fixture();
        QWidget* f = open();
        // 42,50, typed but not yet stored.
        field(f, "Ed_ADIVALO", 3)->SetNumeric(4250);
        // Another station saves the company name while the analysis is open: the save of the
        // costs keeps it.
        QCOMPARE(change_elsewhere(ParametRec::file_name(), ParametRec::kParRazasoc.offset, "OUTRA EMPRESA"),
                 std::string("00"));
        // May 2010 looks for payslips of June 2010, and the fixture has none.
        load("0", "5", "2010", "1000,00");
        QCOMPARE(boxes_->texts(), QStringList{QString::fromUtf8("Recibos inexistentes no período !!!")});
        QCOMPARE(boxes_->shown.front().style, 48);
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QString());
        // The costs are stored although the analysis found nothing: cost 3 is the typed one, and
        // cost 1 is the one that was there already.
        QCOMPARE(read_settings().adivalo(3), 4250);
        QCOMPARE(read_settings().adivalo(1), 100000);
        QCOMPARE(read_settings().razasoc().substr(0, 13), std::string("OUTRA EMPRESA"));
    }

    void departmentsOutsideTheGridAndReservationsAndOverflow()
    {
        write_records(std::vector<ParametRec>{settings()});
        // ANA has no salary but 1.000,00 in grt, and employee 4 has an empty name, which makes the
        // record a reservation. Departments 0 and 16 lie on either side of the grid's 1 to 15.
        write_records(std::vector<Funcion>{employee(1, "ANA", 1, 1, 0, 100000), employee(2, "SEM DEPTO", 0, 1, 100000),
                                           employee(3, "DEPTO 16", 16, 1, 100000), employee(4, "", 1, 1, 100000),
                                           employee(5, "EVA", 2, 1, 100000)});
        // The three full payslips carry different dates because code, date and type form the key;
        // with a single date they would collide.
        write_records(std::vector<Recibos>{
            payslip(1, 20100301, 2, {}),  // no earning line: still counted, provision added
            payslip(2, 20100301, 2, {{1, "V", 100000}}),
            payslip(3, 20100301, 2, {{1, "V", 100000}}),
            payslip(4, 20100301, 2, {{1, "V", 100000}}),  // a reservation: no employee
            full_payslip(5, 20100302), full_payslip(5, 20100303), full_payslip(5, 20100304),
        });
        QWidget* f = open();
        load("0", "2", "2010", "1000,00");
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        // Departments 0 and 16 count in the head count and in no row; the reservation nowhere.
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("4"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 1), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 2), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 1), QString());
        // The same provision as for a salary of 1.000,00, so grt counts in its base.
        QCOMPARE(shown(f, "Ds_PROVISA", 1), QStringLiteral("194,15"));
        // 1.000,00 over 4: the head count used as divisor includes the two employees who have no
        // row.
        QCOMPARE(shown(f, "Ds_FATFUNC"), QStringLiteral("250,00"));
        // Three payslips of 40 lines of 99.999,99: 11.999.998,80 is wider than the picture, and
        // is shown as the overflow mark rather than as 1.999.998,80.
        QCOMPARE(shown(f, "Ds_FOLHAPG", 2), QStringLiteral("************"));
        QCOMPARE(shown(f, "Ds_TFOLHAPG"), QStringLiteral("************"));
        QCOMPARE(shown(f, "Ds_PAGAMEN", 2), QStringLiteral("************"));
        // Some 12 million against a revenue of 1.000,00 is over a million per cent, far beyond the
        // eight characters of the field.
        QCOMPARE(shown(f, "Ds_PERCFAT", 2), QStringLiteral("********"));
        QCOMPARE(shown(f, "Ds_PERCGER"), QStringLiteral("********"));
        // The row's share of the payments is taken of the true total.
        QCOMPARE(shown(f, "Ds_PERCFOL", 2).left(2), QStringLiteral("99"));
    }

    // DIRCEU 20 confirmed into 70 but not done: 20 marked "P" (PRODUCAO, group 1), the copy under
    // 70 marked "E" with the department and group 20 had before. Its payslip is filed under 20
    // (not moved) or 70 (moved): counted once, in 20's row.
    void aStoppedHireConfirmationCountsAsTheProvisionalEmployee_data()
    {
        QTest::addColumn<int>("filed");
        QTest::newRow("not moved") << 20;
        QTest::newRow("moved") << 70;
    }
    void aStoppedHireConfirmationCountsAsTheProvisionalEmployee()
    {
        QFETCH(int, filed);
        // The two records differ in department, group and salary, so each figure tells which one
        // was used: taking the copy would fill row 3 or give a provision of 194,15 in place of
        // 233,00.
        Funcion live = employee(20, "DIRCEU", 2, 1, 120000);
        live.set_confirming_into(70);
        Funcion copy = employee(70, "DIRCEU", 3, 2, 100000);
        copy.set_confirming_from(20);
        write_records(std::vector<ParametRec>{settings()});
        write_records(std::vector<Funcion>{employee(1, "ANA", 1, 1, 100000), live, copy});
        // With 70 the payslip belongs by its code to the copy in group 2, yet the analysis of
        // group 1 must still count it.
        write_records(std::vector<Recibos>{payslip(1, 20100105, 2, {{1, "V", 300000}}),
                                           payslip(filed, 20100105, 2, {{1, "V", 150000}})});
        QWidget* f = open();
        load("1", "12", "2009", "2000,00");
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        // ANA and DIRCEU; counting both of his records would give three.
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("2"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 2), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 2), QStringLiteral("1.500,00"));
        QCOMPARE(shown(f, "Ds_PROVISA", 2), QStringLiteral("233,00"));  // of 20's salary
        QCOMPARE(shown(f, "Ds_QTDEFUN", 3), QString());
        QCOMPARE(shown(f, "Ds_FOLHAPG", 3), QString());
    }

    void aRowThatBecomesZeroShowsBlankAsItPrints()
    {
        write_records(std::vector<ParametRec>{settings()});
        // BIA is in department 3 and has just a deduction line, so her payroll is zero and the
        // provision is all her row holds.
        write_records(std::vector<Funcion>{employee(1, "ANA", 1, 1, 100000), employee(2, "BIA", 3, 1, 100000)});
        write_records(std::vector<Recibos>{payslip(1, 20100401, 2, {{1, "V", 100000}}),
                                           payslip(2, 20100401, 2, {{1, "D", 100}})});
        QWidget* f = open();
        // The settings' cost of 1.000,00 is removed, because a share of it would keep row 3 from
        // ever reaching zero.
        field(f, "Ed_ADIVALO", 1)->SetNumeric(0);
        load("0", "3", "2010", "10000,00");
        QCOMPARE(shown(f, "Ds_PAGAMEN", 3), QStringLiteral("194,15"));  // the provision alone
        // Payments are 1.000,00 plus two provisions of 194,15, that is 1.388,30. The row's 194,15
        // over that is 0,139847..., cut to 0,13984; rounding would have shown 13,9850.
        QCOMPARE(shown(f, "Ds_PERCFOL", 3), QStringLiteral("13,9840"));
        control<QCheckBox>(f, QStringLiteral("Chk_PROVISAO"))->click();
        QCOMPARE(shown(f, "Ds_PAGAMEN", 3), QString());
        QCOMPARE(shown(f, "Ds_PERCFOL", 3), QString());
        QCOMPARE(shown(f, "Ds_PERCFAT", 3), QString());
        // With row 3 at zero, row 1 is the whole of the payments.
        QCOMPARE(shown(f, "Ds_PERCFOL", 1), QStringLiteral("100,0000"));
    }

    void printsTheLandscapePage()
    {
        write_fixture();
        QWidget* f = open();
        load("1", "12", "2009", "2000,00");
        qputenv("ZELTA_PRINT_TO_PDF", print_folder().toUtf8());
        // The folder is made here because print_folder() gives only its path.
        QDir().mkpath(print_folder());
        // The page must show the figures as they stand after this click, so the expected payments
        // below are those without provision, 8.000,00 in total.
        control<QCheckBox>(f, QStringLiteral("Chk_PROVISAO"))->click();  // printed "Sem Provisão"
        button(f, "CmCommand5")->click();
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QCOMPARE(widget(f, "Frm_Dsp")->property("title").toString(), QString());

        // The print record is kept beside the PDF under the same number. It allows exact checks by
        // position, which the text of a page does not.
        std::ifstream in((root_->path() / "pdf" / "F030400-0001.prt").string(), std::ios::binary);
        QVERIFY(in.good());
        std::stringstream all;
        all << in.rdbuf();
        print::PrintFile file;
        QVERIFY(print::decode_print_file(all.str(), file).ok());
        // Overlay and group names are eight characters wide, padded with blanks.
        QCOMPARE(file.overlay, std::string("F030400 "));
        QCOMPARE(file.records.size(), std::size_t{1});
        QCOMPARE(file.records[0].group, std::string("CABEC   "));
        const std::string rec = file.records[0].bytes;
        QCOMPARE(rec.size(), std::size_t{2610});

        using R = reports::AnalysisPrintRecord;
        // A text expected at a byte position of the record; its length decides how many bytes are
        // compared, so padding has to be written out.
        struct Case {
            std::size_t offset;
            std::string want;
        };
        // The positions follow from the widths, with five control bytes before each field. Names
        // are 15 wide and step by 20, so row 15 starts at 369 + 20 * 14 = 649. Counts are 5 wide
        // and step by 10 from 669, amounts are 12 wide and step by 17: 15 amounts take 255 bytes,
        // which leads from 819 to 1074, 1329 and 1584.
        const Case cases[] = {
            {25, "17/12/2026"},
            {50, "0001"},
            {59, "12"},
            {66, "2009"},
            {75, right("2.000,00", 12)},
            {92, padded("ALUGUEL", 30)},
            {127, std::string(30, ' ')},
            {267, right("1.000,00", 12)},
            {284, std::string(12, ' ')},  // zero prints blank
            {352, "Sem Provis\xE3o"},
            {369, padded("ADMINISTRACAO", 15)},
            {369 + 20 * 14, padded("EXPEDI\xC7\xC3O", 15)},
            {669, right("2", 5)},
            {679, right("1", 5)},
            {689, std::string(5, ' ')},
            {819, right("5.000,00", 12)},
            {1074, right("666,66", 12)},
            {1091, right("333,33", 12)},
            {1329, right("500,00", 12)},
            {1584, right("582,45", 12)},
            {1839, " 77,0830"},
            {2229, right("3", 5)},
            {2239, right("6.500,00", 12)},
            {2256, right("1.000,00", 12)},
            {2290, right("815,45", 12)},
            {2307, "400,0000"},
            {2320, right("6.166,66", 12)},
            {2575, right("8.000,00", 12)},
            {2592, right("666,67", 12)},
            {2609, "1"},
        };
        for (const Case& c : cases)
            QCOMPARE(QByteArray::fromStdString(rec.substr(c.offset, c.want.size())), QByteArray::fromStdString(c.want));
        // Ties the literal positions above to the record's own layout, so that a shifted field is
        // noticed in either place.
        QCOMPARE(R::kPercger.offset, std::size_t{2307});
        // The control areas stay zero bytes.
        for (std::size_t at : {std::size_t{0}, std::size_t{20}, std::size_t{87}, std::size_t{364}, std::size_t{2604}})
            QCOMPARE(QByteArray::fromStdString(rec.substr(at, 5)), QByteArray(5, '\0'));

        // The page: landscape A4, the figures where a reader finds them.
        const QString pdf = print_folder() + QStringLiteral("/F030400-0001.pdf");
        QProcess info;
        // pdfinfo and pdftotext must be installed: if a program cannot start, waitForFinished
        // returns false and the test fails.
        info.start(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY(info.waitForFinished(10000));
        const QString about = QString::fromUtf8(info.readAllStandardOutput());
        // A4 measures 595.28 by 841.89 points. The width comes first, so the larger number in
        // front means landscape, and both the rounded and the exact form are accepted.
        QVERIFY2(about.contains(QStringLiteral("842 x 595")) || about.contains(QStringLiteral("841.89 x 595.28")),
                 qPrintable(about));
        QProcess text;
        // The layout option keeps the words of a line together as they stand on the page, and the
        // final dash sends the text to standard output.
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished(10000));
        const QString page = QString::fromUtf8(text.readAllStandardOutput());
        for (const char* want : {"Análise Gerencial", "ADMINISTRACAO", "EXPEDIÇÃO", "666,66", "Sem Provisão",
                                 "Faturamento por Funcionário", "8.000,00", "2009"})
            QVERIFY2(page.contains(QString::fromUtf8(want)), want);
    }

    void theSettingsRecordGoneAtConfirmIsNeverCreated()
    {
        write_fixture();
        QWidget* f = open();
        // Emptied after the form has opened, so the loss is met only when the confirmation reads
        // the record again.
        write_records(std::vector<ParametRec>{});
        load("0", "12", "2009", "2000,00");
        QCOMPARE(boxes_->texts(), QStringList{QStringLiteral("Arquivo PARAMET Danificado !!! Erro.: 23")});
        QVERIFY(static_cast<Form*>(f)->form_closed());
        // Read directly rather than through read_settings(), which gives a default record on
        // failure and so could not tell an absent record from one newly created with defaults.
        KeyedFile p(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
        QVERIFY(p.open(OpenMode::Input).ok());
        std::string rec = ParametRec().bytes();
        QCOMPARE(QString::fromStdString(p.read(rec).str()), QStringLiteral("23"));
    }

    void theSettingsHeldAtConfirmCloseTheFormUnsaved()
    {
        write_fixture();
        QWidget* f = open();
        field(f, "Ed_ADIVALO", 4)->SetNumeric(777);
        // Locked only after the opening, since a form opened on a held record closes at once and
        // would never get as far as the confirmation.
        KeyedFile holder(folders::data_file(ParametRec::file_name()), ParametRec::file_layout());
        QVERIFY(holder.open(OpenMode::InputOutput).ok());
        std::string rec = ParametRec().bytes();
        QVERIFY(holder.read(rec, 0, Lock::Yes).ok());
        load("0", "12", "2009", "2000,00");
        QCOMPARE(boxes_->texts(), QStringList{QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")});
        QVERIFY(static_cast<Form*>(f)->form_closed());
        holder.close();
        // The 7,77 typed into cost 4 was not stored.
        QCOMPARE(read_settings().adivalo(4), 0);
    }

    void aDamagedPayslipEndsTheRun()
    {
        write_fixture();
        // A payslip whose stored bytes are cut short, behind the keyed-file layer.
        damage_record(Recibos::file_name(), std::string(100, '9'), Recibos::make_key(3, 20100105, 2));
        QWidget* f = open();
        // Group 0 makes the run take in CARLA's payslip, the damaged one, whatever her group.
        load("0", "12", "2009", "2000,00");
        QCOMPARE(boxes_->texts().size(), 1);
        // The status after the colon depends on how the file layer reports the damage, so only the
        // text before it is fixed.
        QVERIFY2(boxes_->texts().front().startsWith(QStringLiteral("Arquivo RECIBOS Danificado !!! Erro.: ")),
                 qPrintable(boxes_->texts().front()));
        QCOMPARE(boxes_->shown.front().style, 16);
        QVERIFY(static_cast<Form*>(f)->form_closed());
    }

    void aHeldPayslipIsWaitedFor()
    {
        write_fixture();
        QWidget* f = open();
        Holder holder(Recibos::file_name(), Recibos::make_key(2, 20100105, 2));
        QVERIFY(holder.held());
        // The release is tied to Frm_Bloq becoming visible, and must be set up before load(),
        // which does not return while the payslip is held.
        WhenShown wait(widget(f, "Frm_Bloq"), [&] { holder.release(); });
        load("1", "12", "2009", "2000,00");
        // Proves that the analysis really met the lock; without it the test would also pass if
        // nothing had ever waited.
        QVERIFY(wait.seen());
        QVERIFY(!widget(f, "Frm_Bloq")->isVisible());
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 1), QStringLiteral("5.000,00"));  // the held payslip is in
    }

    void escapeGivesUpTheWait()
    {
        write_fixture();
        QWidget* f = open();
        // The lock is on CARLA's employee record this time, so the wait is shown to cover both
        // files.
        Holder holder(Funcion::file_name(), std::string("000003"));
        QVERIFY(holder.held());
        // The key is sent from within the wait, as load() gives control back only once the wait
        // ends.
        WhenShown wait(widget(f, "Frm_Bloq"), [&] { QTest::keyClick(f, Qt::Key_Escape); });
        load("1", "12", "2009", "2000,00");
        QVERIFY(wait.seen());
        QVERIFY(boxes_->shown.empty());
        // Giving up is not an error: no box appears and the form stays open, but no partial result
        // may be left on the screen either.
        QVERIFY(!widget(f, "Frm_Dados")->isEnabled());
        QVERIFY(!widget(f, "Frm_Bloq")->isVisible());
        QVERIFY(!static_cast<Form*>(f)->form_closed());
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QString());
    }

    // The clerk's order of events on three stations: DIRCEU's confirmation has marked him and
    // waits for his payslip, which the payslip entry holds; the analysis meets the same payslip
    // and waits. The entry lets go and the confirmation lands whole (his payslips moved to the
    // permanent code, then his record) while the analysis still waits: each payslip counts
    // once, in his department, whether the permanent code is below or above his own.
    void aConfirmationLandingWhileTheAnalysisWaitsCountsHimOnce_data()
    {
        QTest::addColumn<int>("provisional");
        QTest::addColumn<int>("permanent");
        QTest::addColumn<int>("payslips");
        // Both directions are needed. For a reader going up through the codes, a payslip moved to
        // a lower code lands behind it and could be lost, while one moved to a higher code lies
        // ahead and could be met twice. The second payslip adds one that is not itself held.
        QTest::newRow("70 into 20, one payslip") << 70 << 20 << 1;
        QTest::newRow("70 into 20, two payslips") << 70 << 20 << 2;
        QTest::newRow("20 into 70, one payslip") << 20 << 70 << 1;
        QTest::newRow("20 into 70, two payslips") << 20 << 70 << 2;
    }
    void aConfirmationLandingWhileTheAnalysisWaitsCountsHimOnce()
    {
        QFETCH(int, provisional);
        QFETCH(int, permanent);
        QFETCH(int, payslips);
        Funcion live = employee(provisional, "DIRCEU", 2, 1, 120000);
        // The starting state is a confirmation half way: his own record is marked with the new
        // code, and the marked copy is already filed under it.
        live.set_confirming_into(permanent);
        std::vector<Recibos> his{payslip(provisional, 20100105, 2, {{1, "V", 150000}})};
        if (payslips == 2)
            his.push_back(payslip(provisional, 20100120, 6, {{1, "V", 50000}}));
        write_records(std::vector<ParametRec>{settings()});
        write_records(std::vector<Funcion>{employee(1, "ANA", 1, 1, 100000), live, confirmation_copy(live, permanent)});
        std::vector<Recibos> all{payslip(1, 20100105, 2, {{1, "V", 300000}})};
        all.insert(all.end(), his.begin(), his.end());
        write_records(all);
        // The key is cut from the record's bytes by the file's own layout, so that the changes
        // below address the record just as the file does.
        const KeyDef funcion_key = Funcion::file_layout().keys[0];
        auto key_of = [&](const Funcion& e) { return e.bytes().substr(funcion_key.offset, funcion_key.length); };

        QWidget* f = open();
        Holder holder(Recibos::file_name(), Recibos::make_key(provisional, 20100105, 2));
        QVERIFY(holder.held());
        // Gathers the outcome of each step of the confirmation; it is checked after the load,
        // outside the callback, where a failed check can end the test.
        bool landed = true;
        WhenShown wait(widget(f, "Frm_Bloq"), [&] {
            // The lock has to go first, because the payslip deleted below is the one being held.
            landed = holder.release();
            for (const Recibos& r : his) {
                Recibos moved = r;
                moved.set_rec_codifun(permanent);
                moved.set_rec_codifun_alt(permanent);
                // Each payslip is written under the new code before the old one is deleted, so at
                // no moment is it absent from the file.
                landed &= write_elsewhere(Recibos::file_name(), moved.bytes()) == "00";
                landed &= delete_elsewhere(Recibos::file_name(), Recibos::make_key(provisional, r.rec_datarec(),
                                                                                   r.tiporec())) == "00";
            }
            // The employee records come after the payslips: the copy under the permanent code
            // becomes the confirmed record, and only then does the provisional one disappear.
            const Funcion confirmed = confirmed_employee(live, permanent);
            landed &= change_elsewhere(Funcion::file_name(), 0, confirmed.bytes(), key_of(confirmed)) == "00";
            landed &= delete_elsewhere(Funcion::file_name(), key_of(live)) == "00";
        });
        load("1", "12", "2009", "2000,00");
        QVERIFY(wait.seen());
        QVERIFY(landed);
        QVERIFY2(boxes_->shown.empty(), qPrintable(boxes_->texts().join('|')));
        QCOMPARE(shown(f, "Ds_TQTDEFUN"), QStringLiteral("2"));
        // ANA's 3.000,00 and his 1.500,00. His second payslip is of type 6 and goes to Ds_RESCISA,
        // so this total is the same in all four rows.
        QCOMPARE(shown(f, "Ds_TFOLHAPG"), QStringLiteral("4.500,00"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 2), QStringLiteral("1"));
        QCOMPARE(shown(f, "Ds_FOLHAPG", 2), QStringLiteral("1.500,00"));
        QCOMPARE(shown(f, "Ds_RESCISA", 2), payslips == 2 ? QStringLiteral("500,00") : QString());
        // One provision of 233,00 for each payslip counted, so 466,00 for two. A payslip lost or
        // taken twice would show here.
        QCOMPARE(shown(f, "Ds_PROVISA", 2), payslips == 2 ? QStringLiteral("466,00") : QStringLiteral("233,00"));
        QCOMPARE(shown(f, "Ds_QTDEFUN", 1), QStringLiteral("1"));
        FileStatus moved_status;
        Recibos moved;
        // A last look at the file itself: the payslip must be found under the permanent code, or
        // the figures above would prove nothing about the move.
        moved.set_key(permanent, 20100105, 2);
        read_record(moved, &moved_status);
        QCOMPARE(moved_status.str(), std::string("00"));
    }

    void enterMovesOnButPressesThePrintButton()
    {
        write_fixture();
        auto* f = static_cast<Form*>(open());
        // The flag follows the focused control: 'E' lets Enter move on, and 'T' on the print
        // button leaves Enter to press it. It must return to 'E' when another button takes the
        // focus.
        QCOMPARE(f->focus_flag(), 'E');
        button(f, "CmCommand5")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(f->focus_flag(), 'T');
        button(f, "CmCommand73")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        QCOMPARE(f->focus_flag(), 'E');
        button(f, "CmCommand68")->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        // key_press changes the key through its argument: Enter (13) comes back as Tab (9), which
        // moves the focus on.
        int key = 13;
        f->key_press(key, 0);
        QCOMPARE(key, 9);
        // Sair closes the form without a word.
        button(f, "CmCommand73")->click();
        QVERIFY(f->form_closed());
        QVERIFY(boxes_->shown.empty());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(ManagementTests)
#include "management_tests.moc"
