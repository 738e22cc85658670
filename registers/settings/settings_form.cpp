// 010100-Settings ("Parâmetros"): the company settings of the settings record PARAMET-REC.
#include "zelta/cp1252.h"
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/message_box.h"
#include "zelta/ui/module.h"
#include "zelta/ui/password.h"
#include "zelta/ui/text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>
#include <cstdlib>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;

// Toolbar: 1 Alterar, 2 Salvar, 3 Cancelar, 4 (spacer), 5 Sair.
constexpr ToolbarState kBrowse{"browse", buttons({1, 5}), buttons({2, 3})};
constexpr ToolbarState kEdit{"edit", buttons({2, 3}), buttons({1, 5})};

// The word that, typed in the password field, opens the group field. A setting of the
// installation (ZELTA_ACCESS_WORD in the environment), "PLUVEK" unless it is set.
std::string access_word()
{
    // An unusable setting falls back to the default word: one that does not convert to cp1252, one
    // of blanks alone, or one that begins with a blank. Blanks at the end are dropped, so "ABC  "
    // gives "ABC", while " ABC" gives the default.
    if (const char* w = std::getenv("ZELTA_ACCESS_WORD"); w != nullptr) {
        std::string bytes;
        if (try_to_cp1252(w, bytes)) {
            const std::string_view word = rtrim(bytes);
            if (!word.empty() && word.front() != ' ')
                return std::string(word);
        }
    }
    return "PLUVEK";
}

// What the password field shows while a password is set.
constexpr const char* kPasswordRow = "**********";

// Index k is the same banknote here, in kNoteColours, in kBanknoteReais and in chk_notas_, so a
// change of order has to be made in all of them. The texts go into object names: k = 1 gives
// Bt_Nota050 and Chk_050. The record's accessors count from 1, so that note is notas(2).
constexpr std::array<const char*, ParametRec::kBanknotes> kNoteNames{"100", "050", "020", "010", "005", "002", "001"};
constexpr std::array<const char*, ParametRec::kBanknotes> kNoteColours{"#3b6ea5", "#c9a227", "#c96f2a", "#b23a48",
                                                                       "#7a4d9c", "#4a8fb8", "#7c8b91"};

// Edits the company settings through rec_, a working copy of the record. abrar loads it,
// show_settings copies it to the controls, and salvar gathers the controls back and merges this
// form's fields into the stored record. The password field has a second use: typing the access
// word there opens the group field instead of setting a password. password_shown_ and
// password_edited_ describe what that field holds, while groups_typed_ and password_typed_ decide
// whether a save writes the group count and the password.
class SettingsForm : public Form {
public:
    explicit SettingsForm(QWidget* parent)
        : Form(parent), paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout())
    {
        setObjectName(QStringLiteral("010100-Settings"));
        setWindowTitle(QString::fromUtf8("Parâmetros"));
        // wire connects to the controls that build creates, so it has to come second.
        build();
        wire();
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override { paramet_.close(); }

    // The names given to run and run_button are matched here as text. end_operation follows the
    // chain, so it also runs after a step that returns early, such as a refused save.
    void procedure() override
    {
        if (operation_is("ABRAR"))
            abrar();
        else if (button_is("Alterar"))
            set_edit_state();
        else if (button_is("Cancelar"))
            cancelar();
        else if (button_is("Salvar"))
            salvar();
        end_operation();
    }

private:
    void build()
    {
        auto* top = new QVBoxLayout(this);
        toolbar_ = make_toolbar(this, {QStringLiteral("Alterar"), QStringLiteral("Salvar"), QStringLiteral("Cancelar"), QString(),
                                      QStringLiteral("Sair")});
        set_toolbar_state(*toolbar_, kBrowse);
        top->addWidget(toolbar_);

        auto* empresa = new Frame(QStringLiteral(" Empresa"), this);
        empresa->setObjectName(QStringLiteral("Frm_EMPRESA"));
        auto* el = new QHBoxLayout(empresa);
        ds_codiemp_ = make_display(empresa, "Ds_CODIEMP", QStringLiteral("ZZ9"));
        ds_codiemp_->setMaximumWidth(60);
        ds_razasoc_ = make_display(empresa, "Ds_RAZASOC", QStringLiteral("X(40)"));
        el->addWidget(ds_codiemp_);
        el->addWidget(ds_razasoc_, 1);
        top->addWidget(empresa);

        // titled makes its frames children of dados_, so dados_ must exist before the first call.
        // With the editable controls inside it, one setEnabled switches them all; the company code
        // and name stay outside.
        dados_ = new Frame(this);
        dados_->setObjectName(QStringLiteral("Frm_Dados"));
        top->addWidget(dados_, 1);
        auto* body = new QHBoxLayout(dados_);
        auto* left = new QVBoxLayout;
        body->addLayout(left, 1);

        // First row: badge name and the print filter.
        auto* row1 = new QHBoxLayout;
        auto* nome = titled(QString::fromUtf8("Nome Empresa no Crachá"));
        ed_nomecra_ = make_edit(nome, "Ed_NOMECRA", QStringLiteral("X(25)"));
        nome->layout()->addWidget(ed_nomecra_);
        row1->addWidget(nome, 1);
        auto* emissao = titled(QString::fromUtf8("Emissão de Recibos"));
        // The cast holds because titled gives the frame a QVBoxLayout.
        auto* eml = static_cast<QVBoxLayout*>(emissao->layout());
        auto* opts = new QHBoxLayout;
        rbt_b_ = new QRadioButton(QStringLiteral("Banco"), emissao);
        rbt_b_->setObjectName(QStringLiteral("Rbt_B"));
        rbt_g_ = new QRadioButton(QStringLiteral("GRT"), emissao);
        rbt_g_->setObjectName(QStringLiteral("Rbt_G"));
        rbt_t_ = new QRadioButton(QStringLiteral("Todos"), emissao);
        rbt_t_->setObjectName(QStringLiteral("Rbt_T"));
        // The three buttons share the parent emissao, so Qt keeps one of them checked at a time,
        // starting with this one.
        rbt_t_->setChecked(true);
        opts->addWidget(rbt_b_);
        opts->addWidget(rbt_g_);
        opts->addWidget(rbt_t_);
        eml->addLayout(opts);
        row1->addWidget(emissao);
        left->addLayout(row1);

        // Second row: rounding, reference, password and the hidden group field.
        auto* row2 = new QHBoxLayout;
        auto* arred = titled(QStringLiteral("Arredondamento Recibos"));
        ed_arredond_ = new ComboBox(arred);
        ed_arredond_->setObjectName(QStringLiteral("Ed_ARREDOND"));
        arred->layout()->addWidget(ed_arredond_);
        row2->addWidget(arred);
        auto* refer = titled(QString::fromUtf8("Referência"));
        ed_referen_ = make_edit(refer, "Ed_REFEREN", QStringLiteral("9(03)"));
        ed_referen_->setMaximumWidth(70);
        refer->layout()->addWidget(ed_referen_);
        row2->addWidget(refer);
        auto* senha = titled(QStringLiteral("Senha"));
        ed_senhpar_ = make_edit(senha, "Ed_SENHPAR", QStringLiteral("x(10)"));
        ed_senhpar_->setEchoMode(QLineEdit::Password);
        ed_senhpar_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // each character a "*"
        ed_senhpar_->setMaximumWidth(130);
        senha->layout()->addWidget(ed_senhpar_);
        row2->addWidget(senha);
        frm_grp_ = new Frame(QStringLiteral("Grupo"), dados_);
        frm_grp_->setObjectName(QStringLiteral("Frm_GRP"));
        auto* gl = new QVBoxLayout(frm_grp_);
        ed_ngrupos_ = make_edit(frm_grp_, "Ed_NGRUPOS", QStringLiteral("9(01)"));
        ed_ngrupos_->setMaximumWidth(40);
        gl->addWidget(ed_ngrupos_);
        frm_grp_->setVisible(false);
        row2->addWidget(frm_grp_);
        row2->addStretch(1);
        left->addLayout(row2);

        auto* cabe = titled(QString::fromUtf8("Cabeçalho"));
        for (int i = 0; i < ParametRec::kHeaderLines; ++i) {
            ed_obscabe_[i] = make_edit(cabe, indexed_name("Ed_OBSCABE", i + 1), QStringLiteral("x(70)"));
            cabe->layout()->addWidget(ed_obscabe_[i]);
        }
        left->addWidget(cabe);
        auto* roda = titled(QString::fromUtf8("Rodapé"));
        for (int i = 0; i < ParametRec::kFooterLines; ++i) {
            ed_obsroda_[i] = make_edit(roda, indexed_name("Ed_OBSRODA", i + 1), QStringLiteral("X(50)"));
            roda->layout()->addWidget(ed_obsroda_[i]);
        }
        left->addWidget(roda);
        left->addStretch(1);

        // The banknote column.
        auto* notas = titled(QString::fromUtf8("Separação de Cédulas"));
        auto* nl = static_cast<QVBoxLayout*>(notas->layout());
        for (int k = 0; k < ParametRec::kBanknotes; ++k) {
            auto* line = new QHBoxLayout;
            auto* picture = new QLabel(QStringLiteral("R$ %1").arg(ParametRec::kBanknoteReais[k]), notas);
            picture->setObjectName(QStringLiteral("Bt_Nota") + QLatin1String(kNoteNames[k]));
            picture->setAlignment(Qt::AlignCenter);
            picture->setFixedSize(84, 30);
            picture->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; font-weight: bold;"
                                                  " border: 1px solid #333; border-radius: 4px; }")
                                       .arg(QLatin1String(kNoteColours[k])));
            chk_notas_[k] = new QCheckBox(notas);
            chk_notas_[k]->setObjectName(QStringLiteral("Chk_") + QLatin1String(kNoteNames[k]));
            line->addWidget(picture);
            line->addWidget(chk_notas_[k]);
            nl->addLayout(line);
        }
        nl->addStretch(1);
        body->addWidget(notas);

        resize(860, 560);
    }

    // A titled frame holding one or more controls, one under the other.
    Frame* titled(const QString& title)
    {
        auto* f = new Frame(title, dados_);
        new QVBoxLayout(f);
        return f;
    }

    void wire()
    {
        on(toolbar_, &ToolBar::ButtonClick, [this](int n) {
            switch (n) {
            case 1:
                run_button("Alterar");
                break;
            case 2:
                run_button("Salvar");
                break;
            case 3:
                run_button("Cancelar");
                break;
            case 5:
                CloseForm();
                break;
            default:
                break;
            }
        });
        // A set password shows as a fixed row of "*": the first key that edits the field
        // replaces the whole row, so a new password never starts with part of it.
        ed_senhpar_->installEventFilter(this);
        // Qt emits textEdited for edits by the operator, not for setText or clear, so filling or
        // emptying the field from code does not set password_edited_ here. The flag is set even
        // when no password is shown, because salvar and holds_access_word ignore the field until
        // it is true.
        connect(ed_senhpar_, &QLineEdit::textEdited, this, [this] {
            if (password_edited_)
                return;
            password_edited_ = true;
            if (password_shown_)
                ed_senhpar_->clear();  // an edit the keys did not announce (a paste from the menu)
        });
        // The frame has to be visible before its field can take the focus. When ed_ngrupos_ loses
        // the focus the frame is hidden again, but the count and the access word stay in their
        // fields, where salvar reads them.
        on_lost_focus(ed_senhpar_, [this] {
            if (holds_access_word()) {
                frm_grp_->setVisible(true);
                ed_ngrupos_->setFocus(Qt::OtherFocusReason);
            }
        });
        on_lost_focus(ed_ngrupos_, [this] { frm_grp_->setVisible(false); });
    }

    // Qt calls this before ed_senhpar_ handles the key, and the event is passed on afterwards.
    // With the row of "*" showing, pressing "a" clears the row and then types into an empty field,
    // leaving just "a".
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == ed_senhpar_ && event->type() == QEvent::KeyPress && password_shown_ && !password_edited_) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Characters below 32 are control codes, so Tab, Enter and Escape do not count as
            // edits, nor does a character typed with Ctrl or Alt held. Paste and Cut are usually
            // typed with Ctrl, so they are asked for separately.
            const bool edits = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                               key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut) ||
                               (!key->text().isEmpty() && key->text().at(0).unicode() >= 32 &&
                                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)));
            if (edits) {
                ed_senhpar_->clear();
                // With the flag set, the textEdited handler returns at once and does not clear the
                // character this key is about to add.
                password_edited_ = true;
            }
        }
        return Form::eventFilter(watched, event);
    }

    // The password field as the record stands: a fixed row of "*" when a password is set (the
    // password itself is never shown), empty when none is.
    void show_password_field()
    {
        password_shown_ = has_password(rec_);
        // The setText below is no operator edit, so the flag stays false after it, and an
        // untouched field is neither compared with the access word nor hashed by salvar.
        password_edited_ = false;
        ed_senhpar_->setText(password_shown_ ? QString(kPasswordRow) : QString());
    }

    // The password field holds the access word: the whole text, byte for byte, blanks after it only.
    bool holds_access_word() const
    {
        if (!password_edited_)
            return false;  // the row of a set password is no typed word
        std::string typed;
        if (!try_to_record(ed_senhpar_->text(), typed))
            return false;
        const bool is_word = rtrim(typed) == access_word();
        wipe(typed);  // it may be a password
        return is_word;
    }

    // ---------------------------------------------------------------- steps

    void abrar()
    {
        // rec_ is replaced only when the load succeeds; otherwise the list and the controls stay
        // as they were too.
        std::string rec = ParametRec().bytes();
        if (!load_whole_record(*this, paramet_, "PARAMET", rec))
            return;
        rec_ = ParametRec(std::move(rec));
        ed_arredond_->ListClear();
        for (const char* item : {"Sem Arredondamento", "000,0?", "000,??", "00?,??", "0??,??", "???,??"})
            ed_arredond_->ListAddItem(QString::fromLatin1(item));
        show_settings();
    }

    // Shows rec_ again without reading the file, which drops the typing, since the controls reach
    // rec_ only in salvar. show_settings also resets password_edited_, so a half-typed password is
    // forgotten.
    void cancelar()
    {
        set_browse_state();
        show_settings();
    }

    void salvar()
    {
        // Checked before anything is put into rec_, so a reference of 0 leaves the working copy
        // and the edit state as they were.
        if (ed_referen_->GetNumeric() == 0) {
            ed_referen_->setFocus(Qt::OtherFocusReason);
            ShowMessageBox(message_text(QString::fromUtf8("Referência inválida")), kInformation);
            return;
        }
        // The access word is tested before the password case, or the word itself would be hashed
        // as the new password. If the field was not edited, neither branch runs, and the row of
        // "*" is not taken for a password.
        if (holds_access_word()) {
            // The group count; the stored password stays as it is.
            rec_.set_ngrupos(ed_ngrupos_->GetNumeric() % 10);
            groups_typed_ = true;
        } else if (password_edited_) {
            // A new password, kept only as its hash; a field emptied removes the password.
            std::string typed = ed_senhpar_->record_text();
            // The result is held in hashed so that typed can be wiped on success and failure
            // alike. On failure the method returns before collect_settings and the save, with the
            // form still in edit state.
            const bool hashed = set_password(rec_, typed);
            wipe(typed);
            if (!hashed) {
                ed_senhpar_->setFocus(Qt::OtherFocusReason);
                ShowMessageBox(message_text(QString::fromUtf8("Senha não pôde ser gravada !!!")), kStop);
                return;
            }
            password_typed_ = true;
        }
        ed_senhpar_->clear();
        fix_groups(rec_.bytes());
        collect_settings();
        // The callback merges into the stored bytes, so fields this form does not own, such as the
        // rate tables, keep their stored values.
        const bool saved = save_whole_record(*this, paramet_, "PARAMET", rec_.bytes(), [this](std::string& stored) {
            put_own_fields(stored);
        });
        // Cleared only on success: after a failed save the flags stay set, so the next save still
        // writes the group count or password waiting in rec_.
        if (saved) {
            groups_typed_ = false;
            password_typed_ = false;
        }
        show_password_field();
        set_browse_state();
    }

    // PAR-NGRUPOS that is not a digit, or is 0, becomes 1.
    static void fix_groups(std::string& rec)
    {
        // The count is a single byte, so a range test on the character is enough: '0', a blank or
        // a letter becomes '1', and '7' stays.
        char& g = rec[ParametRec::kParNgrupos.offset];
        if (g < '1' || g > '9')
            g = '1';
    }

    // This form's fields, from the working copy into the record as stored now.
    void put_own_fields(std::string& stored) const
    {
        // Fields are copied one by one, so a field added to this form needs its own line here;
        // without one its value stays in rec_.
        const std::string& mine = rec_.bytes();
        copy_field(stored, mine, ParametRec::kParNomecra);
        copy_field(stored, mine, ParametRec::kParSeparacao);
        for (int i = 1; i <= ParametRec::kHeaderLines; ++i)
            copy_field(stored, mine, ParametRec::obscabe_field(i));
        for (int i = 1; i <= ParametRec::kFooterLines; ++i)
            copy_field(stored, mine, ParametRec::obsroda_field(i));
        copy_field(stored, mine, ParametRec::kParArredond);
        copy_field(stored, mine, ParametRec::kParReferen);
        for (int k = 1; k <= ParametRec::kBanknotes; ++k)
            copy_field(stored, mine, ParametRec::notas_field(k));
        // Copied only when typed behind the access word, so an ordinary save does not lay an older
        // count over one stored since this form loaded.
        if (groups_typed_)
            copy_field(stored, mine, ParametRec::kParNgrupos);
        // Runs whether or not the count was copied, so an invalid stored count is replaced as
        // well.
        fix_groups(stored);
        // Set only after set_password has succeeded, so an untouched field leaves the stored
        // password alone. An emptied field counts as typed, and its removal of the password is
        // carried over by the same copies.
        if (password_typed_) {
            copy_field(stored, mine, ParametRec::kParSenhpar);
            copy_field(stored, mine, ParametRec::kParFiller);
        }
    }

    void show_settings()
    {
        ds_codiemp_->SetNumeric(rec_.codiemp());
        ds_razasoc_->setText(from_field(rec_.razasoc()));
        for (int i = 0; i < ParametRec::kHeaderLines; ++i)
            ed_obscabe_[i]->setText(from_field(rec_.obscabe(i + 1)));
        for (int i = 0; i < ParametRec::kFooterLines; ++i)
            ed_obsroda_[i]->setText(from_field(rec_.obsroda(i + 1)));
        ed_nomecra_->setText(from_field(rec_.nomecra()));
        show_password_field();
        ed_referen_->SetNumeric(rec_.referen());
        ed_ngrupos_->SetNumeric(rec_.ngrupos());
        ed_arredond_->SetListIndex(static_cast<int>(rec_.arredond()));
        // A stored value that matches none of the three leaves the buttons as they stand.
        const std::string sep = rec_.separacao();
        if (sep == ParametRec::kSeparacaoTodos)
            rbt_t_->setChecked(true);
        else if (sep == ParametRec::kSeparacaoBanco)
            rbt_b_->setChecked(true);
        else if (sep == ParametRec::kSeparacaoGrt)
            rbt_g_->setChecked(true);
        for (int k = 0; k < ParametRec::kBanknotes; ++k)
            chk_notas_[k]->setChecked(rec_.notas(k + 1) == ParametRec::kYes);
    }

    void collect_settings()
    {
        for (int i = 0; i < ParametRec::kHeaderLines; ++i)
            rec_.set_obscabe(i + 1, ed_obscabe_[i]->record_text());
        for (int i = 0; i < ParametRec::kFooterLines; ++i)
            rec_.set_obsroda(i + 1, ed_obsroda_[i]->record_text());
        rec_.set_nomecra(ed_nomecra_->record_text());
        // Keeps the value within the three digits of the picture 9(03): 1234 would become 234.
        rec_.set_referen(ed_referen_->GetNumeric() % 1000);
        // No item chosen (a stored choice outside the list) keeps the stored choice.
        if (const int choice = ed_arredond_->ListIndex(); choice >= 1)
            rec_.set_arredond(choice);
        // All notes go to kNo first and the ticked ones to kYes in the last loop, so a box that
        // was unticked does not keep its former value.
        for (int k = 1; k <= ParametRec::kBanknotes; ++k)
            rec_.set_notas(k, ParametRec::kNo);
        if (rbt_t_->isChecked())
            rec_.set_separacao(ParametRec::kSeparacaoTodos);
        else if (rbt_b_->isChecked())
            rec_.set_separacao(ParametRec::kSeparacaoBanco);
        else if (rbt_g_->isChecked())
            rec_.set_separacao(ParametRec::kSeparacaoGrt);
        for (int k = 0; k < ParametRec::kBanknotes; ++k)
            if (chk_notas_[k]->isChecked())
                rec_.set_notas(k + 1, ParametRec::kYes);
    }

    // Disabling a Qt widget disables its children too, so this one call locks the whole of dados_,
    // and set_edit_state opens it again.
    void set_browse_state()
    {
        set_toolbar_state(*toolbar_, kBrowse);
        dados_->setEnabled(false);
    }

    void set_edit_state()
    {
        set_toolbar_state(*toolbar_, kEdit);
        dados_->setEnabled(true);
    }

    KeyedFile paramet_;
    ParametRec rec_;
    bool groups_typed_ = false;    // the group count was typed behind the access word, not yet saved
    bool password_typed_ = false;  // a new password was typed, not yet saved
    bool password_shown_ = false;  // the password field shows the row of a set password
    bool password_edited_ = false; // the operator has edited the password field since it was shown

    // These pointers are null until build has run, so methods that use the controls must come
    // after it.
    ToolBar* toolbar_ = nullptr;
    MaskedEdit* ds_codiemp_ = nullptr;
    MaskedEdit* ds_razasoc_ = nullptr;
    Frame* dados_ = nullptr;
    MaskedEdit* ed_nomecra_ = nullptr;
    QRadioButton* rbt_b_ = nullptr;
    QRadioButton* rbt_g_ = nullptr;
    QRadioButton* rbt_t_ = nullptr;
    ComboBox* ed_arredond_ = nullptr;
    MaskedEdit* ed_referen_ = nullptr;
    MaskedEdit* ed_senhpar_ = nullptr;
    Frame* frm_grp_ = nullptr;
    MaskedEdit* ed_ngrupos_ = nullptr;
    std::array<MaskedEdit*, ParametRec::kHeaderLines> ed_obscabe_{};
    std::array<MaskedEdit*, ParametRec::kFooterLines> ed_obsroda_{};
    std::array<QCheckBox*, ParametRec::kBanknotes> chk_notas_{};
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010100-Settings", SettingsForm))
