// The three report forms as the operator uses them: the opening (files, date lists, combos, the
// print settings), the checks of the pay-code form, and a print run from the button.
#include "report_fixture.h"

#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"

#include "zelta/folders.h"
#include "zelta/llink.h"
#include "zelta/shared_records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <memory>

using namespace zelta;
using namespace zelta::reports::fixture;
using namespace zelta::testing;

namespace {

constexpr std::int64_t kDate = 20100105;

QStringList items(ui::ComboBox* c)
{
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

}  // namespace

class ReportFormTests : public QObject {
    Q_OBJECT

    std::unique_ptr<DataRoot> root_;
    QString out_;
    std::unique_ptr<QDialog> form_;

    void fixture()
    {
        ParametRec p;
        p.set_dtsis(22062010);
        p.set_tab_codibco(1, "001");
        p.set_tab_codibco(2, "237");
        write_settings(p);
        EventosRec ev;
        ev.set_desceve(10, "SALARIO FAMILIA");
        write_pay_codes(ev);
        write_records(std::vector<Funcion>{employee(1, "CARLOS", 1, 1, 1234567, 8), employee(2, "ANA", 3, 1),
                                           employee(5, "ANA", 1, 2, 5, 5)});
        write_records(std::vector<Recibos>{
            payslip(1, kDate, 1, 18750, 0, {{10, 18750}}), payslip(1, kDate, 2, 0, 100000, {{10, 500}}),
            payslip(2, 20091231, 2, 1000, 1000), payslip(2, kDate, 2, 5000, 20000),
            payslip(5, 20100106, 2, 0, 30000, {{10, 1}})});
    }

    QDialog* open(const char* name)
    {
        form_.reset(open_form((std::string(name) + ".DLL").c_str(), name));
        return form_.get();
    }

    print::PrintFile job(const char* overlay, int number = 1)
    {
        print::PrintFile f;
        if (!read_job(out_, overlay, f, number))
            qWarning("no print job %s %d", overlay, number);
        return f;
    }

private slots:
    void init()
    {
        root_ = std::make_unique<DataRoot>();
        out_ = QString::fromStdString((root_->path() / "pdf").string());
        qputenv("ZELTA_PRINT_TO_PDF", out_.toUtf8());
        WVd::instance().set_version("ZELTA 10.06f ");
    }
    void cleanup()
    {
        form_.reset();
        qunsetenv("ZELTA_PRINT_TO_PDF");
        root_.reset();
    }

    void general_form_opens_and_prints_the_chosen_date()
    {
        fixture();
        Boxes boxes;
        QDialog* f = open("030200-GeneralReport");
        QVERIFY(f && f->isVisible());
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Relatório Geral"));
        auto* dates = control<ui::ComboBox>(f, "Cb_DATAREC");
        QCOMPARE(items(dates), (QStringList{"06/01/2010", "05/01/2010", "31/12/2009"}));
        QCOMPARE(dates->ListIndex(), 1);
        QVERIFY(control<QRadioButton>(f, "Rbt_ALF")->isChecked());
        QVERIFY(!control<QWidget>(f, "Frm_Bloq")->isVisible());
        QFile settings(QString::fromStdString(folders::work_file("FORMPRT.PRT").string()));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(settings.readAll()).contains(QString::fromUtf8("F030200-Relatório Geral")));

        dates->SetListIndex(2);
        control<QPushButton>(f, "CmCommand5")->click();
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
        const auto d = details(job("F030200"));
        QCOMPARE(d.size(), std::size_t(3));  // ANA 2, CARLOS' advance and salary
        QCOMPARE(control<QWidget>(f, "Frm_Dsp")->property("title").toString(), QString());

        // Code order, group 3, the oldest date: another job of its own.
        control<QRadioButton>(f, "Rbt_COD")->setChecked(true);
        control<ui::MaskedEdit>(f, "Ed_NRGRUPO")->SetNumeric(3);
        dates->SetListIndex(3);
        control<QPushButton>(f, "CmCommand5")->click();
        const auto d2 = details(job("F030200", 2));
        QCOMPARE(d2.size(), std::size_t(1));
        QCOMPARE(d2[0].substr(5, 6), std::string("000002"));

        // Nothing of group 9.
        control<ui::MaskedEdit>(f, "Ed_NRGRUPO")->SetNumeric(9);
        control<QPushButton>(f, "CmCommand5")->click();
        QCOMPARE(boxes.last_text(), QString("Registros inexistentes !!!"));
        QCOMPARE(boxes.shown.back().style, 48);
        QVERIFY(!QFile::exists(out_ + "/F030200-0003.prt"));
    }

    void a_missing_file_closes_the_form_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("missing");
        QTest::newRow("general, RECIBOS") << "030200-GeneralReport" << "RECIBOS";
        QTest::newRow("bank, FUNCION") << "030100-BankTotals" << "FUNCION";
        QTest::newRow("pay code, EVENTOS") << "030300-PayCodeReport" << "EVENTOS";
    }
    void a_missing_file_closes_the_form()
    {
        QFETCH(QString, form);
        QFETCH(QString, missing);
        fixture();
        QVERIFY(zelta::testing::remove_file(folders::data_file(missing.toStdString() + ".NVX")));
        Boxes boxes;
        QDialog* f = open(form.toLatin1().constData());
        QCOMPARE(boxes.last_text(), "Arquivo " + missing + " Inexistente !!!");
        QCOMPARE(boxes.shown.back().style, 16);
        QVERIFY(!f->isVisible());
    }

    void bank_form_lists_the_banks_and_prints_one()
    {
        fixture();
        Boxes boxes;
        QDialog* f = open("030100-BankTotals");
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Relatório Totais por Banco"));
        auto* banks = control<ui::ComboBox>(f, "Cb_CODIBCO");
        QCOMPARE(banks->ListCount(), 20);
        QCOMPARE(banks->itemText(0), QString("001"));
        QCOMPARE(banks->itemText(1), QString("237"));
        QCOMPARE(banks->ListIndex(), 1);
        auto* amounts = control<ui::ComboBox>(f, "Cb_VALOREC");
        QCOMPARE(items(amounts), (QStringList{"Valor Banco", "Valor GRT", "Valor Total"}));
        QCOMPARE(amounts->ListIndex(), 1);
        QCOMPARE(items(control<ui::ComboBox>(f, "Cb_DATAREC")).size(), 3);

        banks->SetListIndex(2);
        amounts->SetListIndex(3);
        control<QPushButton>(f, "CmCommand5")->click();
        QVERIFY2(boxes.shown.empty(), qPrintable(boxes.texts().join("|")));
        const auto file = job("F030100");
        const auto d = details(file);
        QCOMPARE(d.size(), std::size_t(1));
        QCOMPARE(d[0].substr(5, 6), std::string("000005"));
        QCOMPARE(d[0].substr(182, 10), std::string("0000005-5 "));
        QCOMPARE(file.records.front().bytes.substr(159, 3), std::string("237"));
        QCOMPARE(file.records.back().bytes.substr(197, 13), std::string("      300,00 "));
    }

    void paycode_form_checks_the_code_and_the_period()
    {
        fixture();
        Boxes boxes;
        QDialog* f = open("030300-PayCodeReport");
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Relatório por Evento"));
        auto* first = control<ui::ComboBox>(f, "Cb_DATARECI");
        auto* last = control<ui::ComboBox>(f, "Cb_DATARECF");
        QCOMPARE(items(first), items(last));
        QCOMPARE(first->ListIndex(), 1);
        QCOMPARE(last->ListIndex(), 1);
        auto* code = control<ui::MaskedEdit>(f, "Ed_CODIEVE");
        auto* print = control<QPushButton>(f, "CmCommand5");

        for (int bad : {0, 151}) {
            code->SetNumeric(bad);
            print->click();
            QCOMPARE(boxes.last_text(), QString::fromUtf8("Evento inválido !!!"));
            QCOMPARE(boxes.shown.back().style, 48);
        }
        // Leaving the code shows its description.
        code->clear();
        type_into(f, "Ed_CODIEVE", "10");
        press_enter(code);
        QCOMPARE(control<ui::MaskedEdit>(f, "Ds_DESCEVE")->text().trimmed(), QString("SALARIO FAMILIA"));

        // A first date after the last is refused.
        first->SetListIndex(1);  // 06/01/2010
        last->SetListIndex(2);   // 05/01/2010
        const std::size_t before = boxes.shown.size();
        print->click();
        QCOMPARE(boxes.shown.size(), before + 1);
        QCOMPARE(boxes.last_text(), QString::fromUtf8("Data inválida !!!"));
        QVERIFY(!QFile::exists(out_ + "/F030300-0001.prt"));

        // 31/12/2009 to 06/01/2010: every payslip holding code 10.
        first->SetListIndex(3);
        last->SetListIndex(1);
        print->click();
        QCOMPARE(boxes.shown.size(), before + 1);
        const auto file = job("F030300");
        QCOMPARE(details(file).size(), std::size_t(3));
        QCOMPARE(file.records.front().bytes.substr(159, 23), std::string("31/12/2009 a 06/01/2010"));
        QCOMPARE(file.records.front().bytes.substr(205, 19), std::string("010-SALARIO FAMILIA"));
        // The period stays in L-LINK.
        LLink link = LLink::instance();
        QCOMPARE(link.date_a(), std::int64_t(20091231));
        QCOMPARE(link.date_b(), std::int64_t(20100106));
        QCOMPARE(link.text1(), "31/12/2009" + std::string(95, ' '));
        QCOMPARE(link.text2(), "06/01/2010" + std::string(95, ' '));
    }

    void a_damaged_payslip_ends_the_run_with_the_damaged_file_message()
    {
        fixture();
        Boxes boxes;
        QDialog* f = open("030200-GeneralReport");
        control<ui::ComboBox>(f, "Cb_DATAREC")->SetListIndex(2);
        damage_record("RECIBOS.NVX", std::string(5, 'x'), Recibos::make_key(2, kDate, 2));
        control<QPushButton>(f, "CmCommand5")->click();
        QVERIFY(boxes.last_text().startsWith("Arquivo RECIBOS Danificado !!! Erro.: "));
        QCOMPARE(boxes.shown.back().style, 16);
        QVERIFY(f->isVisible());
        QVERIFY(QDir(out_).entryList(QDir::Files).isEmpty());  // nothing half listed is sent
    }

    void a_payslip_held_while_the_form_opens_is_waited_for()
    {
        fixture();
        auto other = std::make_unique<Holder>("RECIBOS.NVX", Recibos::make_key(2, kDate, 2));
        QVERIFY(other->held());
        const auto frame_shown = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "030100-BankTotals")
                    return control<QWidget>(w, "Frm_Bloq")->isVisible();
            return false;
        };
        When waited(frame_shown, [&] { other.reset(); });
        Boxes boxes;
        QDialog* f = open("030100-BankTotals");
        QVERIFY(waited.seen());
        QVERIFY(boxes.shown.empty());
        QCOMPARE(items(control<ui::ComboBox>(f, "Cb_DATAREC")), (QStringList{"06/01/2010", "05/01/2010", "31/12/2009"}));
        QVERIFY(!control<QWidget>(f, "Frm_Bloq")->isVisible());
    }

    void paycode_form_no_to_held_pay_codes_ends_the_opening()
    {
        fixture();
        auto other = std::make_unique<Holder>("EVENTOS.NVX");
        QVERIFY(other->held());
        Boxes boxes({7});
        QDialog* f = open("030300-PayCodeReport");
        QCOMPARE(boxes.last_text(), QString("Registro sendo acessado. Tenta novamente ?"));
        QVERIFY(f->isVisible());
        QCOMPARE(control<ui::ComboBox>(f, "Cb_DATARECI")->ListCount(), 0);
        // The pay-code file was closed at the No: this station holds nothing of it.
        other.reset();
        Holder again("EVENTOS.NVX");
        QVERIFY(again.held());
    }

    void no_to_a_held_employee_prints_what_was_listed()
    {
        fixture();
        Boxes boxes({7});
        QDialog* f = open("030200-GeneralReport");
        control<QRadioButton>(f, "Rbt_COD")->setChecked(true);
        control<ui::ComboBox>(f, "Cb_DATAREC")->SetListIndex(2);
        Holder other("FUNCION.NVX", "000002");
        QVERIFY(other.held());
        control<QPushButton>(f, "CmCommand5")->click();
        QCOMPARE(boxes.last_text(), QString("Registro sendo acessado. Tenta novamente ?"));
        const auto file = job("F030200");
        QCOMPARE(details(file).size(), std::size_t(2));  // employee 1's two payslips
        QCOMPARE(file.records.back().group, std::string("DETOT   "));
    }
};

QTEST_MAIN(ReportFormTests)
#include "report_form_tests.moc"
