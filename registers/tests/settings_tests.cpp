// 010100-Settings, driven by its controls' names.
#include "boxes.h"
#include "data_root.h"
#include "forms.h"
#include "hands.h"
#include "station.h"

#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module_loader.h"
#include "zelta/ui/password.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>

#include <memory>

using namespace zelta;
using namespace zelta::ui;
using namespace zelta::testing;

namespace {

// Drives the company settings form through its named controls and compares what it saves with an
// expected record, byte for byte. Most tests store a record with open(), press toolbar buttons by
// number (1 Alterar, 2 Salvar, 3 Cancelar, 5 Sair) and read the record back. Others cover the
// password field, the group field that the access word reveals, changes saved by other stations,
// failed openings and opening through the module loader. Boxes is created before the form so that
// its messages are caught from the start, and the form is released before its data root.
const char* kLib = "010100-Settings.DLL";
const char* kForm = "010100-Settings";
// The row has ten stars whatever the password's length, so a seven-letter password does not give
// its length away.
const QString kPasswordRow(10, QLatin1Char('*'));  // a set password, as the field shows it
// The order is that of the record's note flags: the third name, Chk_020, belongs to set_notas(3)
// and the seventh, Chk_001, to set_notas(7).
const char* kNotes[] = {"Chk_100", "Chk_050", "Chk_020", "Chk_010", "Chk_005", "Chk_002", "Chk_001"};

// The common starting record. It leaves the separation unset, which is why tests that save it
// expect "T" there afterwards.
ParametRec company()
{
    ParametRec p;
    p.set_codiemp(12);
    p.set_razasoc("EMPRESA TESTE LTDA");
    p.set_reserved("");
    return p;
}

// "1" / "0" per toolbar button, 1 to the last.
MaskedEdit* edit(QWidget* form, const char* name) { return control<MaskedEdit>(form, QString::fromLatin1(name)); }

// offset counts from 0, and substr throws if it lies past the end of the record.
std::string field(const std::string& rec, std::size_t offset, std::size_t length) { return rec.substr(offset, length); }

// Moves the focus out of `from` to the next control, as Tab does.
void leave(QWidget* form, QWidget* from)
{
    // The focus is put on the control first, because leaving it only means something when it has
    // the focus. The events are processed after each step so that the handlers for entering and
    // leaving have run before the test looks at the form.
    from->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    // The cast is unchecked, so form must really be a Form.
    static_cast<Form*>(form)->focus_next_control();
    QApplication::processEvents();
}

}  // namespace

class SettingsTests : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DataRoot> root_;
    std::unique_ptr<QDialog> form_;

    // Stores the record before loading the form, which reads it while opening. The returned
    // pointer belongs to form_ and ends with cleanup.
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
        // Same order as the reverse of creation: the form first, then the data it was reading.
        form_.reset();
        root_.reset();
    }

    void opens_on_a_fresh_record()
    {
        Boxes boxes;
        QDialog* f = open(company());
        QVERIFY(f);
        QVERIFY(boxes.shown.empty());
        QCOMPARE(f->windowTitle(), QString::fromUtf8("Parâmetros"));
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QVERIFY(control<QWidget>(f, "Frm_Dados")->isEnabled());
        QVERIFY(!control<QWidget>(f, "Frm_GRP")->isVisible());
        // The number 12 is shown right-aligned in three places, with a blank in front and not a
        // zero.
        QCOMPARE(edit(f, "Ds_CODIEMP")->text(), QString(" 12"));
        QCOMPARE(edit(f, "Ds_RAZASOC")->text(), QString("EMPRESA TESTE LTDA"));
        // The record holds no separation yet, and the form shows that as T.
        QVERIFY(control<QRadioButton>(f, "Rbt_T")->isChecked());
        for (const char* n : kNotes)
            QVERIFY2(control<QCheckBox>(f, n)->isChecked(), n);
        auto* arred = control<ComboBox>(f, "Ed_ARREDOND");
        QCOMPARE(arred->ListCount(), 6);
        const QStringList items{"Sem Arredondamento", "000,0?", "000,??", "00?,??", "0??,??", "???,??"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(arred->itemText(i), items[i]);
        QCOMPARE(arred->ListIndex(), 3);
        QCOMPARE(edit(f, "Ed_REFEREN")->text(), QString("030"));
        QCOMPARE(edit(f, "Ed_SENHPAR")->text(), QString());
        QCOMPARE(edit(f, "Ed_SENHPAR")->echoMode(), QLineEdit::Password);
        for (int i = 1; i <= 4; ++i) {
            QCOMPARE(edit(f, qPrintable(QString("Ed_OBSCABE_%1").arg(i)))->maxLength(), 70);
            QCOMPARE(edit(f, qPrintable(QString("Ed_OBSRODA_%1").arg(i)))->maxLength(), 50);
        }
        // Either way of keeping the clerk out of the company name is accepted.
        QVERIFY(!edit(f, "Ds_RAZASOC")->isEnabled() || edit(f, "Ds_RAZASOC")->isReadOnly());
    }

    void salvar_writes_the_fields_at_their_offsets()
    {
        Boxes boxes;
        ParametRec before = company();
        // This date, the table row and the extra cost have no field on this form; they are here to
        // prove that Salvar carries them over unchanged.
        before.set_dtsis(22062010);
        before.set_tab_departa(1, "Vendas");
        before.set_adidesc(2, "ALUGUEL");
        before.set_adivalo(2, 150000);
        QDialog* f = open(before);
        click_button(f, 1);  // Alterar
        QCOMPARE(toolbar_buttons(f), QString("01100"));
        edit(f, "Ed_NOMECRA")->setText(QString::fromUtf8("Padaria São João"));
        edit(f, "Ed_OBSCABE_1")->setText(QStringLiteral("Linha de cabeçalho um"));
        // Seventy letters fill the header line to its last byte, so a cut or a shift would show in
        // the comparison.
        edit(f, "Ed_OBSCABE_4")->setText(QString(70, QLatin1Char('c')));
        edit(f, "Ed_OBSRODA_2")->setText(QString::fromUtf8("Rodapé dois"));
        edit(f, "Ed_REFEREN")->setText(QStringLiteral("220"));
        control<ComboBox>(f, "Ed_ARREDOND")->SetListIndex(5);
        control<QRadioButton>(f, "Rbt_G")->setChecked(true);
        // These two are the third and seventh note flags, which become the two "N" in "SSNSSSN"
        // below.
        control<QCheckBox>(f, "Chk_020")->setChecked(false);
        control<QCheckBox>(f, "Chk_001")->setChecked(false);
        click_button(f, 2);  // Salvar
        QVERIFY(boxes.shown.empty());
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QVERIFY(!control<QWidget>(f, "Frm_Dados")->isEnabled());

        const std::string got = read_settings().bytes();
        ParametRec expected = before;
        expected.set_nomecra("Padaria S\xE3o Jo\xE3o");
        // The "a" is written as \x61 because a hex escape takes in every hex digit that follows:
        // "\xE7a" would be read as one number too large for a char.
        expected.set_obscabe(1, "Linha de cabe\xE7\x61lho um");
        expected.set_obscabe(4, std::string(70, 'c'));
        expected.set_obsroda(2, "Rodap\xE9 dois");
        expected.set_referen(220);
        expected.set_arredond(5);
        expected.set_separacao("G");
        expected.set_notas(3, "N");
        expected.set_notas(7, "N");
        QCOMPARE(got, expected.bytes());
        // The same bytes by their offsets.
        QCOMPARE(field(got, 64, 25), std::string("Padaria S\xE3o Jo\xE3o") + std::string(9, ' '));
        QCOMPARE(field(got, 108, 1), std::string("G"));
        // The blocks follow one another: four header lines of 70 from 1089 reach 1369, and four
        // footer lines of 50 from there reach 1569, where the rounding digit stands.
        QCOMPARE(field(got, 1569, 1), std::string("5"));
        QCOMPARE(field(got, 1570, 3), std::string("220"));
        QCOMPARE(field(got, 1573, 7), std::string("SSNSSSN"));
        QCOMPARE(field(got, 1089 + 210, 70), std::string(70, 'c'));
        QCOMPARE(field(got, 1369 + 50, 50), std::string("Rodap\xE9 dois") + std::string(39, ' '));
        QCOMPARE(field(got, 90, 8), std::string("22062010"));
    }

    void first_save_of_a_new_record_stores_todos()
    {
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 1);
        click_button(f, 2);
        const ParametRec got = read_settings();
        QCOMPARE(got.separacao(), std::string("T"));
        // Apart from the separation the record must come back as it was, so opening and saving may
        // not alter other defaults.
        ParametRec expected = company();
        expected.set_separacao("T");
        QCOMPARE(got.bytes(), expected.bytes());
    }

    void reference_zero_is_refused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("zero") << "0";
        // An empty field counts as zero and is refused in the same way.
        QTest::newRow("empty") << "";
    }

    void reference_zero_is_refused()
    {
        QFETCH(QString, typed);
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 1);
        // A second, valid change: if the refusal came after a partial save, this name would turn
        // up in the stored record.
        edit(f, "Ed_NOMECRA")->setText("MUDOU");
        edit(f, "Ed_REFEREN")->setText(typed);
        click_button(f, 2);
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Referência inválida")});
        QCOMPARE(boxes.shown[0].style, 64);
        // The box text itself is 120 characters long, although texts() gives the bare 19-character
        // message.
        QCOMPARE(boxes.shown[0].text.size(), 120);
        // The clerk is put back in the field that was refused.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(f, "Ed_REFEREN")));
        QCOMPARE(toolbar_buttons(f), QString("01100"));  // still editing
        QCOMPARE(read_settings().bytes(), company().bytes());
    }

    void access_word_opens_the_group_field_data()
    {
        // The value goes into the environment before the form opens; an empty one leaves the
        // environment alone.
        QTest::addColumn<QByteArray>("setting");  // ZELTA_ACCESS_WORD, empty = unset
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the word") << QByteArray() << "PLUVEK" << true;
        // Case counts, and so does a blank in front, but blanks at the end are ignored.
        QTest::newRow("small letters") << QByteArray() << "pluvek" << false;
        QTest::newRow("blank before") << QByteArray() << " PLUVEK" << false;
        QTest::newRow("more after") << QByteArray() << "PLUVEKX" << false;
        QTest::newRow("blanks after") << QByteArray() << "PLUVEK   " << true;
        QTest::newRow("setting of the installation") << QByteArray("Chave9") << "Chave9" << true;
        QTest::newRow("old word under a setting") << QByteArray("Chave9") << "PLUVEK" << false;
        // A setting made only of blanks does not replace the default word.
        QTest::newRow("blank setting keeps the default") << QByteArray("   ") << "PLUVEK" << true;
    }

    void access_word_opens_the_group_field()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, typed);
        QFETCH(bool, opens);
        if (!setting.isEmpty())
            qputenv("ZELTA_ACCESS_WORD", setting);
        Boxes boxes;
        ParametRec rec = company();
        rec.set_ngrupos(4);
        QDialog* f = open(rec);
        auto* senha = edit(f, "Ed_SENHPAR");
        senha->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        type_text(senha, typed);
        // The word is judged when the focus leaves the field, not while it is being typed.
        leave(f, senha);
        auto* grp = control<QWidget>(f, "Frm_GRP");
        QCOMPARE(grp->isVisible(), opens);
        if (opens) {
            // When the word is right the focus goes straight into the revealed field, not to the
            // next field in the usual order.
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(edit(f, "Ed_NGRUPOS")));
            QCOMPARE(edit(f, "Ed_NGRUPOS")->text(), QString("4"));
            // Leaving the group field hides the frame again.
            leave(f, edit(f, "Ed_NGRUPOS"));
            QVERIFY(!grp->isVisible());
        }
    }

    void groups_behind_the_access_word_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("3") << "3" << 3;
        // Zero groups is not a valid count, so 0 and an empty field are both raised to 1.
        QTest::newRow("0 stores 1") << "0" << 1;
        QTest::newRow("empty stores 1") << "" << 1;
    }

    void groups_behind_the_access_word()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        Boxes boxes;
        ParametRec rec = company();
        QVERIFY(set_password(rec, "segredo"));
        // The stored hash is in filler(), while senhpar stays blank; it is kept here to compare
        // after the save.
        const std::string hash = rec.filler();
        QDialog* f = open(rec);
        click_button(f, 1);
        auto* senha = edit(f, "Ed_SENHPAR");
        senha->setFocus(Qt::OtherFocusReason);
        type_text(senha, "PLUVEK");
        leave(f, senha);
        auto* grupos = edit(f, "Ed_NGRUPOS");
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(grupos));
        // The field already shows the stored count, which would otherwise be mixed with the typed
        // digits.
        grupos->clear();
        type_text(grupos, typed);
        // Salvar is pressed without leave(), so the frame has not been closed by the test when the
        // count is taken.
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const ParametRec got = read_settings();
        QCOMPARE(got.ngrupos(), std::int64_t(stored));
        // The access word leaves the stored password as it was.
        QCOMPARE(got.filler(), hash);
        QCOMPARE(got.senhpar(), std::string(10, ' '));
        QCOMPARE(check_password(got, "segredo"), PasswordCheck::Right);
        // The access word must not stay in the field; the row of stars for the stored password is
        // back.
        QCOMPARE(senha->text(), kPasswordRow);
    }

    void groups_without_the_access_word_data()
    {
        QTest::addColumn<char>("stored");
        QTest::addColumn<char>("saved");
        QTest::newRow("as read") << '4' << '4';
        // The stored digit is corrected on save even when the clerk has not opened the group
        // field.
        QTest::newRow("zero becomes 1") << '0' << '1';
        QTest::newRow("not a digit becomes 1") << 'x' << '1';
    }

    void groups_without_the_access_word()
    {
        QFETCH(char, stored);
        QFETCH(char, saved);
        Boxes boxes;
        ParametRec rec = company();
        // The byte is set directly because a numeric setter could not store the "x" of the third
        // case.
        rec.bytes()[ParametRec::kParNgrupos.offset] = stored;
        QDialog* f = open(rec);
        click_button(f, 1);
        edit(f, "Ed_NGRUPOS")->setText("7");  // not behind the access word: not read
        click_button(f, 2);
        QCOMPARE(read_settings().bytes()[ParametRec::kParNgrupos.offset], saved);
    }

    void toolbar_answers_its_alt_letters()
    {
        Boxes boxes;
        QDialog* f = open(ParametRec());
        f->activateWindow();
        // Shortcuts are only delivered to an active window, so the keys would be lost without this
        // wait.
        QVERIFY(QTest::qWaitForWindowActive(f));
        // The key goes to the control that has the focus, or to the toolbar when none has it, so
        // the letters are tried the way a clerk would press them.
        const auto key = [f](Qt::Key k) {
            QWidget* w = f->focusWidget() ? f->focusWidget() : control<QWidget>(f, "ToolBar");
            QTest::keyClick(w, k, Qt::AltModifier);
        };
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        key(Qt::Key_S);  // Salvar is off while browsing
        // Nothing should happen here, so there is no change to wait for; the pause gives a wrong
        // reaction time to appear. The later steps poll instead, because there a change is
        // expected.
        QTest::qWait(200);
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        key(Qt::Key_A);
        QTRY_COMPARE(toolbar_buttons(f), QString("01100"));
        key(Qt::Key_C);
        QTRY_COMPARE(toolbar_buttons(f), QString("10001"));
        key(Qt::Key_R);
        QTRY_VERIFY(!f->isVisible());
        QVERIFY(boxes.shown.empty());
    }

    void password_field_shows_stars()
    {
        Boxes boxes;
        QDialog* f = open(company());
        auto* senha = edit(f, "Ed_SENHPAR");
        QCOMPARE(senha->echoMode(), QLineEdit::Password);
        QStyleOptionFrame opt;
        opt.initFrom(senha);
        // Asks the style for this very widget, since the echo mode alone does not say which
        // character is drawn.
        QCOMPARE(senha->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &opt, senha), int('*'));
    }

    void password_is_never_shown_and_changed_only_when_typed()
    {
        Boxes boxes;
        ParametRec rec = company();
        rec.set_senhpar("antiga");  // a record from before the hash
        QDialog* f = open(rec);
        auto* senha = edit(f, "Ed_SENHPAR");
        QCOMPARE(senha->text(), kPasswordRow);  // set, and never shown
        // Saved without touching the field: the stored password stays.
        click_button(f, 1);
        click_button(f, 2);
        // An old plain password is not converted by a save that did not touch it; it becomes a
        // hash only when a new one is typed.
        QCOMPARE(read_settings().senhpar(), std::string("antiga    "));
        // A new one is stored as its hash only.
        click_button(f, 1);
        senha->setFocus(Qt::OtherFocusReason);
        type_text(senha, QString::fromUtf8("nova ção"));
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        ParametRec got = read_settings();
        QCOMPARE(got.senhpar(), std::string(10, ' '));
        // The password was typed as Unicode but is checked as single-byte accented letters, the
        // form they have in the record.
        QCOMPARE(check_password(got, "nova \xE7\xE3o"), PasswordCheck::Right);
        QCOMPARE(check_password(got, "antiga"), PasswordCheck::Wrong);
        // Searches the whole record, so a plain copy in any field would be found.
        QVERIFY(got.bytes().find("nova") == std::string::npos);
        QCOMPARE(senha->text(), kPasswordRow);
        // Cancelar shows the record again, still without the password.
        click_button(f, 1);
        type_text(senha, "x");
        // The first key replaces the whole row of stars; the field must not hold the stars
        // followed by "x".
        QCOMPARE(senha->text(), QString("x"));
        click_button(f, 3);
        QCOMPARE(senha->text(), kPasswordRow);
        // Cancelar also forgets the typed "x": the stored hash is the same as before.
        QCOMPARE(read_settings().bytes(), got.bytes());
    }

    void password_field_keeps_removes_or_replaces_data()
    {
        QTest::addColumn<QString>("stored");  // "" no password
        QTest::addColumn<QString>("shown");
        // The keys are sent one by one after Alterar, so the first of them meets the untouched row
        // of stars.
        QTest::addColumn<QString>("keys");    // "<" is Backspace, "#" Delete; empty: untouched
        QTest::addColumn<QString>("logs_in"); // a password that logs in after Salvar
        QTest::addColumn<QString>("refused"); // one that does not
        QTest::newRow("untouched keeps it") << "segredo" << kPasswordRow << "" << "segredo" << "";
        QTest::newRow("emptied removes it") << "segredo" << kPasswordRow << "<" << "" << "segredo";
        QTest::newRow("Delete removes it") << "segredo" << kPasswordRow << "#" << "" << "segredo";
        QTest::newRow("new text replaces the whole row") << "segredo" << kPasswordRow << "abc" << "abc" << "segredo";
        // Stars typed by the clerk are a password like any other text.
        QTest::newRow("the row typed over is a password") << "segredo" << kPasswordRow << "***" << "***" << "";
        // With no password stored, an empty one passes the check and any other, here "x", does
        // not.
        QTest::newRow("none set shows empty") << "" << "" << "" << "" << "x";
        QTest::newRow("none set, one typed") << "" << "" << "nova" << "nova" << "";
    }

    void password_field_keeps_removes_or_replaces()
    {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QFETCH(QString, keys);
        QFETCH(QString, logs_in);
        QFETCH(QString, refused);
        Boxes boxes;
        ParametRec rec = company();
        // With an empty text this still has to succeed, and the form then shows an empty field.
        QVERIFY(set_password(rec, stored.toStdString()));
        QDialog* f = open(rec);
        auto* senha = edit(f, "Ed_SENHPAR");
        QCOMPARE(senha->text(), shown);
        click_button(f, 1);
        senha->setFocus(Qt::OtherFocusReason);
        // The cursor is at the end with nothing selected, so a plain line edit would lose one star
        // to Backspace. The test expects the whole row to go.
        senha->end(false);
        for (const QChar c : keys) {
            if (c == QLatin1Char('<'))
                QTest::keyClick(senha, Qt::Key_Backspace);
            else if (c == QLatin1Char('#')) {
                // Delete removes what stands after the cursor, so the cursor is first moved to the
                // start.
                senha->home(false);
                QTest::keyClick(senha, Qt::Key_Delete);
            } else
                type_text(senha, QString(c));
        }
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        const ParametRec got = read_settings();
        QCOMPARE(check_password(got, logs_in.toStdString()), PasswordCheck::Right);
        // An empty entry here means that the case has no wrong password to try.
        if (!refused.isEmpty())
            QCOMPARE(check_password(got, refused.toStdString()), PasswordCheck::Wrong);
        // Removing the password must leave none set, not a hash of an empty text.
        QCOMPARE(has_password(got), !logs_in.isEmpty());
        QCOMPARE(senha->text(), has_password(got) ? kPasswordRow : QString());
    }

    void cancelar_shows_the_copy_again()
    {
        Boxes boxes;
        ParametRec rec = company();
        rec.set_notas(2, "N");
        rec.set_nomecra("ORIGINAL");
        rec.set_separacao("B");
        QDialog* f = open(rec);
        QVERIFY(control<QRadioButton>(f, "Rbt_B")->isChecked());
        QVERIFY(!control<QCheckBox>(f, "Chk_050")->isChecked());
        click_button(f, 1);
        // One box is ticked and another cleared, so a Cancelar that only resets boxes one way
        // would fail.
        control<QCheckBox>(f, "Chk_050")->setChecked(true);
        control<QCheckBox>(f, "Chk_100")->setChecked(false);
        control<QRadioButton>(f, "Rbt_G")->setChecked(true);
        edit(f, "Ed_NOMECRA")->setText("OUTRO");
        click_button(f, 3);  // Cancelar
        QCOMPARE(toolbar_buttons(f), QString("10001"));
        QVERIFY(!control<QWidget>(f, "Frm_Dados")->isEnabled());
        QVERIFY(!control<QCheckBox>(f, "Chk_050")->isChecked());
        QVERIFY(control<QCheckBox>(f, "Chk_100")->isChecked());
        QVERIFY(control<QRadioButton>(f, "Rbt_B")->isChecked());
        QCOMPARE(edit(f, "Ed_NOMECRA")->text(), QString("ORIGINAL"));
        QCOMPARE(read_settings().bytes(), rec.bytes());
    }

    void failed_save_keeps_the_typing()
    {
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 1);
        edit(f, "Ed_NOMECRA")->setText("NAO GRAVADO");
        {
            // The hold ends with the block, which lets the last Salvar of this test go through.
            Holder other("PARAMET.NVX");
            QVERIFY(other.held());
            click_button(f, 2);
        }
        QCOMPARE(boxes.texts(), QStringList{QString::fromUtf8("Erro gravação PARAMET.NVX ! Erro: 99")});
        QCOMPARE(boxes.shown[0].style, 16);
        QCOMPARE(toolbar_buttons(f), QString("10001"));  // browse state anyway
        QCOMPARE(read_settings().bytes(), company().bytes());
        // Cancelar shows the unsaved values; Alterar and Salvar store them.
        edit(f, "Ed_NOMECRA")->setText("LIXO");
        click_button(f, 1);
        click_button(f, 3);
        QCOMPARE(edit(f, "Ed_NOMECRA")->text(), QString("NAO GRAVADO"));
        click_button(f, 1);
        click_button(f, 2);
        // The name is 11 characters, so 14 blanks fill the field to 25.
        QCOMPARE(read_settings().nomecra(), std::string("NAO GRAVADO") + std::string(14, ' '));
    }

    void save_keeps_what_other_stations_saved()
    {
        Boxes boxes;
        ParametRec rec = company();
        rec.set_tab_departa(2, "Compras");
        QDialog* f = open(rec);
        // Since this form opened: a new processing date, a table row, an extra cost.
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::kParDtsis.offset, "05052011"), std::string("00"));
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::tab_departa_field(2).offset, "Financeiro     "),
                 std::string("00"));
        QCOMPARE(change_elsewhere("PARAMET.NVX", ParametRec::adivalo_field(1).offset, "000012345"), std::string("00"));
        click_button(f, 1);
        edit(f, "Ed_NOMECRA")->setText("MINHA");
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        ParametRec expected = rec;
        // The date is stored as the eight characters 05052011, but the setter takes a number. The
        // leading zero is left out, as C++ would read it as the mark of an octal literal.
        expected.set_dtsis(5052011);
        expected.set_tab_departa(2, "Financeiro");
        expected.set_adivalo(1, 12345);
        expected.set_nomecra("MINHA");
        // The record had no separation, so this save fills it in, as the first save of any such
        // record does.
        expected.set_separacao("T");
        QCOMPARE(read_settings().bytes(), expected.bytes());
    }

    void typing_before_alterar_is_saved()
    {
        Boxes boxes;
        QDialog* f = open(company());
        // Text can go in before Alterar because the form opens with its fields enabled.
        edit(f, "Ed_OBSRODA_3")->setText("ANTES");
        click_button(f, 2);  // Salvar is off before Alterar
        QCOMPARE(read_settings().bytes(), company().bytes());
        // Alterar starts the edit from what the fields show and does not load the record again, so
        // the earlier text is kept.
        click_button(f, 1);
        click_button(f, 2);
        QCOMPARE(read_settings().obsroda(3), std::string("ANTES") + std::string(45, ' '));
    }

    void a_text_field_takes_what_its_record_field_keeps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("length");
        // Offset and length come from the record's own field definitions, so the limit expected of
        // each control follows the record and is not a number repeated here.
        const auto row = [](const char* what, const char* name, TextField field) {
            QTest::newRow(what) << QString(name) << int(field.offset) << int(field.length);
        };
        row("badge name", "Ed_NOMECRA", ParametRec::kParNomecra);
        row("header line 1", "Ed_OBSCABE_1", ParametRec::obscabe_field(1));
        row("footer line 1", "Ed_OBSRODA_1", ParametRec::obsroda_field(1));
        row("footer line 4", "Ed_OBSRODA_4", ParametRec::obsroda_field(4));
    }
    // A text longer than its record field stops at the field's last character, typed or pasted,
    // so the clerk sees where it ends; what the field shows is what is saved.
    void a_text_field_takes_what_its_record_field_keeps()
    {
        QFETCH(QString, name);
        QFETCH(int, offset);
        QFETCH(int, length);
        // The sentence is 43 characters with its last blank, so twice is 86, more than the longest
        // field under test.
        const QString text = QStringLiteral("RECEBI A IMPORTANCIA LIQUIDA DESTE RECIBO. ").repeated(2);
        QVERIFY(text.size() > length);
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 1);
        MaskedEdit* e = edit(f, name.toLatin1().constData());
        e->setFocus();
        type_text(e, text);
        QCOMPARE(e->text(), text.left(length));
        // The field is full at this point; without the selection the paste would find no room and
        // change nothing.
        e->selectAll();
        // Lower case makes the pasted text differ from the typed one, so a paste that did nothing
        // cannot pass.
        QApplication::clipboard()->setText(text.toLower());
        QTest::keySequence(e, QKeySequence::Paste);
        QCOMPARE(e->text(), text.toLower().left(length));
        click_button(f, 2);
        // The text is plain ASCII and fills the field, so its bytes can be compared without
        // conversion or padding.
        QCOMPARE(field(read_settings().bytes(), offset, length), text.toLower().left(length).toStdString());
        QVERIFY(boxes.shown.empty());
    }

    void enter_moves_to_the_next_field()
    {
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 1);
        auto* nome = edit(f, "Ed_NOMECRA");
        nome->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        QTest::keyClick(nome, Qt::Key_Return);
        QWidget* now = QApplication::focusWidget();
        // Which field comes next is left open; it only has to be another one, inside the data
        // frame.
        QVERIFY(now != nullptr && now != nome);
        QVERIFY(control<QWidget>(f, "Frm_Dados")->isAncestorOf(now));
        QCOMPARE(toolbar_buttons(f), QString("01100"));  // no toolbar button pressed
        QVERIFY(boxes.shown.empty());
    }

    void sair_is_off_while_editing_and_button_4_never_acts()
    {
        Boxes boxes;
        QDialog* f = open(company());
        click_button(f, 4);
        click_button(f, 1);
        // Sair must do nothing during an edit, so that typing is not lost by closing; after
        // Cancelar it closes the form.
        click_button(f, 5);
        QVERIFY(f->isVisible());
        click_button(f, 3);
        QCOMPARE(toolbar_buttons(f).at(3), QLatin1Char('0'));
        click_button(f, 5);
        QVERIFY(!f->isVisible());
        QVERIFY(boxes.shown.empty());
        // The settings file was closed: nothing holds the record.
        Holder other("PARAMET.NVX");
        QVERIFY(other.held());
    }

    void opening_failures_close_the_form_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("text");
        QTest::newRow("file missing") << "missing" << "Arquivo PARAMET Inexistente !!!";
        QTest::newRow("record held") << "held" << QString::fromUtf8("Arquivo de Parâmetros sendo acessado!!!");
        QTest::newRow("record unreadable") << "damaged" << "Arquivo PARAMET Danificado !!! Erro.: 30";
    }

    void opening_failures_close_the_form()
    {
        QFETCH(QString, situation);
        QFETCH(QString, text);
        ParametRec rec = company();
        // A name that must not appear in the form when the opening fails.
        rec.set_nomecra("NAO MOSTRAR");
        // In the missing case nothing is written, so the new data root has no settings file.
        if (situation != "missing")
            write_settings(rec);
        if (situation == "damaged")
            damage_record("PARAMET.NVX", rec.bytes().substr(0, 100));
        // Kept outside the if, so the record is still held when the form tries to read it.
        std::unique_ptr<Holder> other;
        if (situation == "held")
            other = std::make_unique<Holder>("PARAMET.NVX");
        Boxes boxes;
        form_.reset(open_form(kLib, kForm));
        QCOMPARE(boxes.texts(), QStringList{text});
        QCOMPARE(boxes.shown[0].style, 16);
        // The form object is still returned after a failed opening; only its window stays closed,
        // which is why its fields can be read below.
        QVERIFY(!form_->isVisible());
        QCOMPARE(edit(form_.get(), "Ed_NOMECRA")->text(), QString());
    }

    void missing_record_shows_the_creation_values_and_the_save_creates_it()
    {
        write_settings(company());
        // The file stays and only its record goes. That is not the "file missing" case: the form
        // opens without a message.
        delete_record("PARAMET.NVX");
        Boxes boxes;
        form_.reset(open_form(kLib, kForm));
        QDialog* f = form_.get();
        QVERIFY(boxes.shown.empty());
        QVERIFY(f->isVisible());
        QCOMPARE(edit(f, "Ed_REFEREN")->text(), QString("030"));
        QCOMPARE(control<ComboBox>(f, "Ed_ARREDOND")->ListIndex(), 3);
        click_button(f, 1);
        edit(f, "Ed_NOMECRA")->setText("NOVO");
        click_button(f, 2);
        QVERIFY(boxes.shown.empty());
        // Starts from an empty ParametRec and not from company(), because the company's number and
        // name went with the deleted record.
        ParametRec expected;
        expected.set_nomecra("NOVO");
        expected.set_separacao("T");
        QCOMPARE(read_settings().bytes(), expected.bytes());
    }

    void modules_open_through_the_loader_data()
    {
        QTest::addColumn<QString>("form");
        // Sair is not the same button in each form: it is number 6 in the pay codes and 5 in the
        // other two.
        QTest::addColumn<int>("sair");
        QTest::newRow("settings") << "010100-Settings" << 5;
        QTest::newRow("pay codes") << "010200-PayCodes" << 6;
        QTest::newRow("tables") << "010300-RateSheets" << 5;
    }

    void modules_open_through_the_loader()
    {
        QFETCH(QString, form);
        QFETCH(int, sair);
        // Settings and pay codes are both stored in every case, so the same steps serve each of
        // the three forms.
        write_settings(company());
        write_pay_codes(EventosRec());
        Boxes boxes;
        bool seen = false;
        // Set before the loader is called, so that it can press Sair on the form once it is open
        // and let the test go on.
        when_open(form, [&](Form& d) {
            seen = true;
            control<ToolBar>(&d, "ToolBar")->click(sair);
        });
        const QByteArray name = form.toLatin1();
        QCOMPARE(OpenModuleForm(name.constData(), (name + ".DLL").constData()), OpenResult::Opened);
        // Shows that the hook really ran, and so that the form was closed by its own button.
        QVERIFY(seen);
        QVERIFY(boxes.shown.empty());
    }
};

// Supplies main() with the QApplication that the widgets need, then runs the private slots as
// tests, with init and cleanup around each data row.
QTEST_MAIN(SettingsTests)
#include "settings_tests.moc"
