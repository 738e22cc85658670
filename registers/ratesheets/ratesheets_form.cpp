// 010300-RateSheets ("Tabelas"): the 20 rows of banks, departments, situations and periods
// kept in the settings record PARAMET-REC.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <string>

namespace {

using namespace zelta;
using namespace zelta::ui;

// Toolbar: 1 Alterar, 2 Salvar, 3 Cancelar, 4 (spacer), 5 Sair.
constexpr ToolbarState kBrowse{"browse", buttons({1, 5}), buttons({2, 3})};
constexpr ToolbarState kEdit{"edit", buttons({2, 3}), buttons({1, 5})};

// Sizes the control arrays and bounds the row loops, so the form follows the record's table if its
// number of rows changes.
constexpr int kRows = ParametRec::kTableRows;

// Shows the table rows and writes them back. rec_ is the working copy: abrar fills it from the
// file, show_tables copies it to the controls, and collect_tables copies the controls back just
// before salvar writes. Until then edits live in the controls alone, which lets cancelar undo them
// by showing rec_ again. Toolbar clicks go by button name to procedure, apart from Sair, which
// closes the form.
class RateSheetsForm : public Form {
public:
    explicit RateSheetsForm(QWidget* parent)
        : Form(parent), paramet_(folders::data_file(ParametRec::file_name()), ParametRec::file_layout())
    {
        setObjectName(QStringLiteral("010300-RateSheets"));
        setWindowTitle(QStringLiteral("Tabelas"));
        build();
        // The numbers are toolbar positions, counted from 1 in the order of the captions given in
        // build, where the empty caption takes position 4. The names passed to run_button must
        // match the ones procedure tests, letter for letter.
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
    }

protected:
    void opened() override
    {
        set_focus_flag('E');
        run("ABRAR");
    }

    void closed() override { paramet_.close(); }

    // One step for each name; a name that matches no branch changes nothing. end_operation comes
    // after the chain, so it also runs when abrar returns early.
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

        dados_ = new Frame(this);
        dados_->setObjectName(QStringLiteral("Frm_Dados"));
        top->addWidget(dados_, 1);
        auto* grid = new QGridLayout(dados_);
        grid->setVerticalSpacing(2);
        const QStringList headings{QStringLiteral("   Departamentos"),
                                   QString::fromUtf8(" Situações            Lança Recibo"), QStringLiteral("Bancos"),
                                   QString::fromUtf8("Períodos")};
        grid->addWidget(heading(headings[0]), 0, 1);
        // Spans columns 2 and 3, because the situation and its check box share one heading.
        grid->addWidget(heading(headings[1]), 0, 2, 1, 2);
        grid->addWidget(heading(headings[2]), 0, 4);
        grid->addWidget(heading(headings[3]), 0, 5);
        // r counts from 0 for the arrays, while the grid row, the control names and the label use
        // r + 1, since grid row 0 holds the headings. So r = 0 gives the label 01 on grid row 1.
        for (int r = 0; r < kRows; ++r) {
            auto* label = new QLabel(QStringLiteral("%1").arg(r + 1, 2, 10, QLatin1Char('0')), dados_);
            label->setFrameShape(QFrame::StyledPanel);
            label->setAlignment(Qt::AlignCenter);
            label->setMinimumWidth(28);
            grid->addWidget(label, r + 1, 0);
            // Tab order: department, situation, its flag, bank, period, then the next row.
            ed_departa_[r] = make_edit(dados_, indexed_name("Ed_DEPARTA", r + 1), QStringLiteral("X(15)"));
            ed_situaca_[r] = make_edit(dados_, indexed_name("Ed_SITUACA", r + 1), QStringLiteral("X(15)"));
            chk_lancrec_[r] = make_check(dados_, indexed_name("Chk_LANCREC", r + 1), QString());
            ed_codibco_[r] = make_edit(dados_, indexed_name("Ed_CODIBCO", r + 1), QStringLiteral("9(03)"));
            ed_codibco_[r]->setMaximumWidth(60);
            ed_periodo_[r] = make_edit(dados_, indexed_name("Ed_PERIODO", r + 1), QStringLiteral("X(15)"));
            grid->addWidget(ed_departa_[r], r + 1, 1);
            grid->addWidget(ed_situaca_[r], r + 1, 2);
            grid->addWidget(chk_lancrec_[r], r + 1, 3);
            grid->addWidget(ed_codibco_[r], r + 1, 4);
            grid->addWidget(ed_periodo_[r], r + 1, 5);
        }
        grid->setRowStretch(kRows + 1, 1);  // spare height below the rows, not in them
        resize(700, 620);
    }

    QLabel* heading(const QString& text)
    {
        auto* l = new QLabel(text, dados_);
        l->setFrameShape(QFrame::StyledPanel);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        return l;
    }

    void abrar()
    {
        // Starts from the bytes of a fresh record. If the load fails, rec_ and the controls keep
        // what they had, since rec_ is replaced only past the check.
        std::string rec = ParametRec().bytes();
        if (!load_whole_record(*this, paramet_, "PARAMET", rec))
            return;
        rec_ = ParametRec(std::move(rec));
        show_tables();
    }

    // Nothing is read from the file here: typing does not touch rec_, so showing it again is
    // enough to drop the edits.
    void cancelar()
    {
        set_browse_state();
        show_tables();
    }

    void salvar()
    {
        collect_tables();
        // The callback lays just the table block, kTableRows rows of kTabRowLength bytes from
        // kTabelasOffset, over the stored bytes it is given. The rest of that record is left
        // alone, so settings kept beside the tables are not overwritten by this form's older copy.
        save_whole_record(*this, paramet_, "PARAMET", rec_.bytes(), [this](std::string& stored) {
            copy_field(stored, rec_.bytes(), ParametRec::kTabelasOffset, ParametRec::kTableRows * ParametRec::kTabRowLength);
        });
        set_browse_state();
    }

    void show_tables()
    {
        // r counts from 1 here, as the record's accessors do, so the arrays take r - 1: row 20 is
        // index 19.
        for (int r = 1; r <= kRows; ++r) {
            ed_codibco_[r - 1]->setText(from_field(rec_.tab_codibco(r)));
            ed_departa_[r - 1]->setText(from_field(rec_.tab_departa(r)));
            ed_situaca_[r - 1]->setText(from_field(rec_.tab_situaca(r)));
            ed_periodo_[r - 1]->setText(from_field(rec_.tab_periodo(r)));
            // A blank flag (never saved) lets payslips be posted, as "S" does: it shows ticked.
            const std::string flag = rec_.tab_lancrec(r);
            chk_lancrec_[r - 1]->setChecked(flag == ParametRec::kYes || flag == " ");
        }
    }

    void collect_tables()
    {
        for (int r = 1; r <= kRows; ++r) {
            rec_.set_tab_codibco(r, ed_codibco_[r - 1]->record_text());
            rec_.set_tab_departa(r, ed_departa_[r - 1]->record_text());
            rec_.set_tab_situaca(r, ed_situaca_[r - 1]->record_text());
            rec_.set_tab_periodo(r, ed_periodo_[r - 1]->record_text());
            // Writes one of two values, so a blank flag does not survive a save: shown ticked by
            // show_tables and left alone, it is stored as kYes.
            rec_.set_tab_lancrec(r, chk_lancrec_[r - 1]->isChecked() ? ParametRec::kYes : ParametRec::kNo);
        }
    }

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
    // Working copy of the whole record, not just the tables, as save_whole_record is handed all
    // its bytes.
    ParametRec rec_;

    ToolBar* toolbar_ = nullptr;
    Frame* dados_ = nullptr;
    std::array<MaskedEdit*, kRows> ed_departa_{};
    std::array<MaskedEdit*, kRows> ed_situaca_{};
    std::array<QCheckBox*, kRows> chk_lancrec_{};
    std::array<MaskedEdit*, kRows> ed_codibco_{};
    std::array<MaskedEdit*, kRows> ed_periodo_{};
};

}  // namespace

ZELTA_MODULE_FORMS(ZELTA_FORM("010300-RateSheets", RateSheetsForm))
