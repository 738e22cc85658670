// 030100-BankTotals, "Relatório Totais por Banco".
//   ABRAR    the shared opening (report_form.h); before the date list the amount column
//            ("Valor Banco", "Valor GRT", "Valor Total") and the 20 bank codes of the settings
//            table, item r being row r, blank rows included; item 1 of each chosen
//   IMPRIME  one print run of the chosen date, bank, amount, order and group
#include "bank_totals.h"
#include "report_form.h"

#include "zelta/shared_records.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QBoxLayout>
#include <QHBoxLayout>

namespace zelta::reports {

using namespace zelta::ui;

class BankTotalsForm : public ReportForm {
public:
    explicit BankTotalsForm(QWidget* parent)
        : ReportForm(parent, {"030100-BankTotals", QString::fromUtf8("Relatório Totais por Banco"), kBankTitle, false})
    {
        auto* row = new QHBoxLayout;
        Frame* bank = make_frame(this, "CmFrame310", QString::fromUtf8(" Banco"), Qt::Horizontal);
        banks_ = make_combo(bank, "Cb_CODIBCO");
        frame_layout(bank)->addWidget(banks_);
        row->addWidget(bank);
        Frame* value = make_frame(this, "CmFrame311", QString::fromUtf8(" Valor"), Qt::Horizontal);
        amounts_ = make_combo(value, "Cb_VALOREC");
        frame_layout(value)->addWidget(amounts_);
        row->addWidget(value);
        own_controls()->addLayout(row);
    }

private:
    bool open_own() override
    {
        amounts_->ListClear();
        for (const char* item : {"Valor Banco", "Valor GRT", "Valor Total"})
            amounts_->ListAddItem(QString::fromUtf8(item));
        banks_->ListClear();
        for (int r = 1; r <= ParametRec::kTableRows; ++r)
            banks_->ListAddItem(from_record(settings_.tab_codibco(r)));
        banks_->SetListIndex(1);
        amounts_->SetListIndex(1);
        return true;
    }

    void print_report() override
    {
        BankTotals::Choice choice;
        choice.date = chosen_date(dates_);
        choice.bank_row = banks_->ListIndex() >= 1 ? banks_->ListIndex() : 1;
        choice.amount = static_cast<BankAmount>(amounts_->ListIndex() >= 1 ? amounts_->ListIndex() : 1);
        choice.order = order();
        choice.group = group();
        run_and_tell(BankTotals(settings_, WVd::instance().version()), choice);
    }

    ComboBox* banks_ = nullptr;    // Cb_CODIBCO
    ComboBox* amounts_ = nullptr;  // Cb_VALOREC
};

}  // namespace zelta::reports

ZELTA_MODULE_FORMS(ZELTA_FORM("030100-BankTotals", zelta::reports::BankTotalsForm))
