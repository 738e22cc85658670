// 010300-RateSheets, driven by its controls' names.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"

#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <memory>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// Drives the tables form against a settings record stored in a fresh data root, then checks the
// controls and the bytes that Salvar leaves behind. The usual path is open(), which stores a
// record and loads the form, then toolbar clicks by number (1 Alterar, 2 Salvar, 3 Cancelar, 5
// Sair), then read_settings() to see the result. Each test creates its Boxes before the form
// opens, so messages raised during opening are caught too. The form lives in a member, so cleanup
// can drop it before the data it works on.
const char* kLib = "010300-RateSheets.DLL";
const char* kForm = "010300-RateSheets";


// Rows count from 1, so name "Ed_DEPARTA" with row 5 finds the control "Ed_DEPARTA_5".
MaskedEdit* cell(QWidget* form, const char* name, int row)
{
    return control<MaskedEdit>(form, QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(row));
}

QCheckBox* flag(QWidget* form, int row) { return control<QCheckBox>(form, QStringLiteral("Chk_LANCREC_%1").arg(row)); }

// r counts from 1: row 5 starts four row lengths after the table's offset. A row is 49 bytes: 3
// for the code, 15 each for department and status, 1 for the flag and 15 for the period.
std::string row_bytes(const std::string& rec, int r)
{
    return rec.substr(ParametRec::kTabelasOffset + ParametRec::kTabRowLength * (r - 1), ParametRec::kTabRowLength);
}

}  // namespace

class RateSheetsTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // The record has to be stored before the form opens, because the form reads it while opening.
    // form_ keeps ownership; the returned pointer is good until cleanup or the next reset.
    QDialog* open(const ParametRec& rec)
    {
        write_settings(rec);
        form_.reset(open_form(kLib, kForm));
        return form_.get();
    }

private slots:
    void init() { root_ = std::make_unique<DataRoot>(); }
    void cleanup()
    {
        // The form goes first, so that it is destroyed while its data root still exists.
        form_.reset();
        root_.reset();
    }

    void opens_with_its_rows_and_states()
    {
        Boxes boxes;
        ParametRec rec;
        rec.set_tab_codibco(1, "001");
        rec.set_tab_departa(1, "Vendas");
        rec.set_tab_situaca(1, "Ativo");
        rec.set_tab_lancrec(1, "S");
        rec.set_tab_periodo(1, "Mensal");
        rec.set_tab_situaca(2, "Demitido");
        rec.set_tab_lancrec(2, "N");
        // Row 20 is the last one, so a loop that stops a row short shows up here.
        rec.set_tab_periodo(20, "Semanal");
        QDialog* f = open(rec);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(f->windowTitle(), QString("Tabelas"));
        // One character per button, "1" when it is enabled: Alterar and Sair are on, Salvar and
        // Cancelar wait for Alterar, and button 4 is off.
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QVERIFY(control<QWidget>(f, "Frm_Dados")->isEnabled());
        QCOMPARE(cell(f, "Ed_CODIBCO", 1)->text(), QString("001"));
        QCOMPARE(cell(f, "Ed_DEPARTA", 1)->text(), QString("Vendas"));
        QCOMPARE(cell(f, "Ed_SITUACA", 1)->text(), QString("Ativo"));
        QCOMPARE(cell(f, "Ed_PERIODO", 1)->text(), QString("Mensal"));
        QCOMPARE(cell(f, "Ed_PERIODO", 20)->text(), QString("Semanal"));
        QVERIFY(flag(f, 1)->isChecked());
        QVERIFY(!flag(f, 2)->isChecked());
        // Row 7 was left blank in the record; the mask and the length limit must not depend on a
        // row having data.
        QCOMPARE(cell(f, "Ed_CODIBCO", 7)->mask(), QString("9(03)"));
        QCOMPARE(cell(f, "Ed_DEPARTA", 7)->maxLength(), 15);
    }

    void blank_flag_shows_ticked_and_an_unchanged_save_keeps_payslips_allowed()
    {
        Boxes boxes;
        QDialog* f = open(ParametRec());  // a table never saved: all blanks
        for (int r = 1; r <= 20; ++r)
            QVERIFY2(flag(f, r)->isChecked(), qPrintable(QString::number(r)));
        click_button(f, 1);
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const ParametRec got = read_settings();
        // The blanks were shown as ticks, so saving without an edit turns all twenty of them into
        // "S".
        for (int r = 1; r <= 20; ++r)
            QCOMPARE(got.tab_lancrec(r), std::string("S"));
    }

    void salvar_writes_a_row_byte_for_byte()
    {
        Boxes boxes;
        ParametRec rec;
        rec.set_tab_situaca(5, "Afastado");
        rec.set_tab_lancrec(5, "S");
        // A value outside the table, there to show that the save leaves the rest of the record
        // alone.
        rec.set_dtsis(22062010);
        QDialog* f = open(rec);
        click_button(f, 1);
        QCOMPARE(toolbar_buttons(f), QString("01100"));
        cell(f, "Ed_CODIBCO", 5)->setText("237");
        cell(f, "Ed_DEPARTA", 5)->setText(QString::fromUtf8("Produção"));
        cell(f, "Ed_SITUACA", 5)->setText(QString::fromUtf8("Férias"));
        flag(f, 5)->setChecked(false);
        cell(f, "Ed_PERIODO", 5)->setText("Quinzenal");
        // Fifteen letters fill the field exactly, leaving no blank before the next one.
        cell(f, "Ed_DEPARTA", 9)->setText(QString(15, QLatin1Char('D')));
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QVERIFY(!control<QWidget>(f, "Frm_Dados")->isEnabled());
        const std::string got = read_settings().bytes();
        // Accented letters take one byte each in the record: the 8 letters of the department are 8
        // bytes, followed by 7 blanks to make 15.
        QCOMPARE(row_bytes(got, 5), std::string("237") + "Produ\xE7\xE3o       " + "F\xE9rias         " + "N" +
                                        "Quinzenal      ");
        // The flag of row 9 was not touched, yet it is stored as "S" because its blank was shown
        // ticked.
        QCOMPARE(row_bytes(got, 9), std::string(3, ' ') + std::string(15, 'D') + std::string(15, ' ') + "S" +
                                        std::string(15, ' '));
        // Nothing outside the table changed.
        ParametRec expected = rec;
        // This must come before row 5 gets its "N", or the loop would overwrite it.
        for (int r = 1; r <= 20; ++r)
            expected.set_tab_lancrec(r, "S");
        expected.set_tab_codibco(5, "237");
        expected.set_tab_departa(5, "Produ\xE7\xE3o");
        expected.set_tab_situaca(5, "F\xE9rias");
        expected.set_tab_lancrec(5, "N");
        expected.set_tab_periodo(5, "Quinzenal");
        expected.set_tab_departa(9, std::string(15, 'D'));
        QCOMPARE(got, expected.bytes());
    }

    void cancelar_shows_the_copy_and_a_failed_save_keeps_the_rows()
    {
        Boxes boxes;
        ParametRec rec;
        rec.set_tab_departa(3, "Original");
        QDialog* f = open(rec);
        click_button(f, 1);
        cell(f, "Ed_DEPARTA", 3)->setText("Mudado");
        click_button(f, 3);
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QCOMPARE(cell(f, "Ed_DEPARTA", 3)->text(), QString("Original"));
        click_button(f, 1);
        cell(f, "Ed_DEPARTA", 3)->setText("Novo");
        {
            // The block limits how long the file is held: the first Salvar fails, and the one at
            // the end of the test can succeed.
            Holder other("PARAMET.NVX");
            QVERIFY(other.held());
            click_button(f, 2);
        }
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Erro gravação PARAMET.NVX ! Erro: 99")});
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QCOMPARE(read_settings().bytes(), rec.bytes());
        click_button(f, 1);
        click_button(f, 3);
        // The failed save had already taken the typed rows into the form's copy, so Cancelar
        // brings back "Novo" and not "Original".
        QCOMPARE(cell(f, "Ed_DEPARTA", 3)->text(), QString("Novo"));  // the unsaved row
        click_button(f, 1);
        click_button(f, 2);
        QCOMPARE(read_settings().tab_departa(3), std::string("Novo           "));
    }

    void save_keeps_what_other_stations_saved()
    {
        Boxes boxes;
        ParametRec rec;
        rec.set_nomecra("ANTES");
        QDialog* f = open(rec);
        // Written after the form has read the record. A save that put back the form's whole old
        // copy would bring "ANTES" back.
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::kParNomecra.offset, "DEPOIS"), std::string("00"));
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::kParDtsis.offset, "31122010"), std::string("00"));
        click_button(f, 1);
        cell(f, "Ed_PERIODO", 1)->setText("Mensal");
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const ParametRec got = read_settings();
        QCOMPARE(got.nomecra(), std::string("DEPOIS") + std::string(19, ' '));
        QCOMPARE(got.dtsis(), std::int64_t(31122010));
        QCOMPARE(got.tab_periodo(1), std::string("Mensal         "));
    }

    void typing_before_alterar_is_saved_and_sair_is_off_while_editing()
    {
        Boxes boxes;
        QDialog* f = open(ParametRec());
        // The fields are enabled from the start, so text can be typed before Alterar; pressing
        // Alterar must not reload the row over it.
        cell(f, "Ed_SITUACA", 2)->setText("Ativo");
        click_button(f, 4);
        click_button(f, 1);
        click_button(f, 5);
        QVERIFY(f->isVisible());
        click_button(f, 2);
        QCOMPARE(read_settings().tab_situaca(2), std::string("Ativo          "));
        // at() counts from 0, so index 3 is button 4.
        QCOMPARE(toolbar_buttons(f).at(3), QLatin1Char('0'));
        click_button(f, 5);
        QVERIFY(!f->isVisible());
    }

    void enter_in_the_last_field_of_a_row_moves_on()
    {
        Boxes boxes;
        QDialog* f = open(ParametRec());
        auto* last = cell(f, "Ed_PERIODO", 4);
        last->setFocus(Qt::OtherFocusReason);
        // Lets the focus change take effect before the key is sent.
        QApplication::processEvents();
        QTest::keyClick(last, Qt::Key_Return);
        // The focus goes to the department of row 5, not to its code, although the code comes
        // first in the record.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(cell(f, "Ed_DEPARTA", 5)));
        QCOMPARE(toolbar_buttons(f), QString("10001"));
    }

    void opening_failures_close_the_form_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("file missing") << "missing" << QStringList{"Arquivo PARAMET Inexistente !!!"};
        QTest::newRow("record held") << "held" << QStringList{QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!")};
        QTest::newRow("record unreadable") << "damaged" << QStringList{"Arquivo PARAMET Danificado !!! Erro.: 30"};
    }

    void opening_failures_close_the_form()
    {
        QFETCH(QString, situation);
        QFETCH(QStringList, texts);
        ParametRec rec;
        rec.set_tab_departa(1, "Oculto");
        if (situation != "missing")
            write_settings(rec);
        if (situation == "damaged")
            damage_record("PARAMET.NVX", "1");
        // Declared outside the if so that the hold lasts while the form opens.
        std::unique_ptr<Holder> other;
        if (situation == "held")
            other = std::make_unique<Holder>("PARAMET.NVX");
        Boxes boxes;
        form_.reset(open_form(kLib, kForm));
        QCOMPARE(boxes.texts(), texts);
        QVERIFY(!form_->isVisible());
        // "Oculto" was stored in this row; an empty cell proves that a refused opening shows no
        // data.
        QCOMPARE(cell(form_.get(), "Ed_DEPARTA", 1)->text(), QString());
    }
};

QTEST_MAIN(RateSheetsTests)
#include "ratesheets_tests.moc"
