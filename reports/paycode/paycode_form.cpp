// 030300-PayCodeReport, "Relatório por Evento".
//   ABRAR    the shared opening (report_form.h); before the date lists the pay codes' record
//            is read into memory (a held record asks; a No ends the opening with the file
//            closed); both date lists propose the newest date
//   IMPRIME  checks the pay code (1 to 150, "Evento inválido !!!") and the period (the first
//            date not after the last, "Data inválida !!!"), keeps the period in L-LINK, and
//            runs the report
// Leaving Ed_CODIEVE with a code from 1 to 150 shows its description; the lookup fills both.
#include "paycode_report.h"
#include "report_form.h"

#include "zelta/llink.h"
#include "zelta/picture.h"
#include "zelta/shared_records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/form_builder.h"
#include "zelta/ui/lookup_call.h"
#include "zelta/ui/module.h"
#include "zelta/ui/text.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include <optional>

namespace zelta::reports {

using namespace zelta::ui;

namespace {

constexpr int kExclamation = 48;

bool is_pay_code(std::int64_t c) { return c >= 1 && c <= EventosRec::kPayCodes; }

}  // namespace

class PayCodeReportForm : public ReportForm {
public:
    explicit PayCodeReportForm(QWidget* parent)
        : ReportForm(parent, {"030300-PayCodeReport", QString::fromUtf8("Relatório por Evento"), kPayCodeTitle, true})
    {
        auto* row = new QHBoxLayout;
        Frame* frame = make_frame(this, "Frm_Codigo6", QString::fromUtf8(" Evento"), Qt::Horizontal);
        code_ = make_edit(frame, "Ed_CODIEVE", QStringLiteral("9(03)"));
        code_->setMaximumWidth(50);
        lookup_ = make_picture_button(frame, "Bt_Codaut1", "pesquisar", QString::fromUtf8("Pesquisar"));
        description_ = make_display(frame, "Ds_DESCEVE", QStringLiteral("X(30)"));
        description_->setMinimumWidth(230);
        frame_layout(frame)->addWidget(code_);
        frame_layout(frame)->addWidget(lookup_);
        frame_layout(frame)->addWidget(description_, 1);
        row->addWidget(frame);
        own_controls()->addLayout(row);

        on_lost_focus(code_, [this] {
            const std::int64_t c = code_->GetNumeric();
            if (is_pay_code(c))
                description_->SetText(from_record(pay_codes_.desceve(static_cast<int>(c))));
        });
        on(lookup_, &QPushButton::clicked, [this] {
            const std::int64_t c = lookup_call(Lookup::PayCodes, this);
            if (c == 0)
                return;
            code_->SetNumeric(c % 1000);
            if (is_pay_code(c % 1000))
                description_->SetText(from_record(pay_codes_.desceve(static_cast<int>(c % 1000))));
        });
        buttons_take_enter({lookup_});
    }

private:
    bool open_own() override
    {
        const std::optional<FileStatus> read = read_pay_code_table(*this, pay_codes_, Lock::No);
        return read && *read != "99";
    }

    void print_report() override
    {
        const std::int64_t code = code_->GetNumeric();
        if (!is_pay_code(code)) {
            ShowMessageBox(message_text(QString::fromUtf8("Evento inválido !!!")), kExclamation);
            code_->setFocus();
            return;
        }
        PayCodeReport::Choice choice;
        choice.code = code;
        choice.description = to_record(description_->text().left(120));
        choice.first_date = chosen_date(dates_);
        choice.last_date = chosen_date(last_dates_);
        if (choice.first_date > choice.last_date) {
            ShowMessageBox(message_text(QString::fromUtf8("Data inválida !!!")), kExclamation);
            dates_->setFocus();
            return;
        }
        // The period stays in L-LINK after the run, as YYYYMMDD and as DD/MM/YYYY.
        LLink link = LLink::instance();
        link.set_date_a(choice.first_date);
        link.set_date_b(choice.last_date);
        auto period_text = [](std::int64_t d) {
            std::string t = edit("99/99/9999", Recibos::screen_date(d));
            t.resize(LLink::kText1.length, ' ');
            return t;
        };
        link.set_text1(period_text(choice.first_date));
        link.set_text2(period_text(choice.last_date));

        choice.order = order();
        choice.group = group();
        run_and_tell(PayCodeReport(settings_, WVd::instance().version()), choice);
    }

    EventosRec pay_codes_;
    MaskedEdit* code_ = nullptr;         // Ed_CODIEVE
    QPushButton* lookup_ = nullptr;      // Bt_Codaut1
    MaskedEdit* description_ = nullptr;  // Ds_DESCEVE
};

}  // namespace zelta::reports

ZELTA_MODULE_FORMS(ZELTA_FORM("030300-PayCodeReport", zelta::reports::PayCodeReportForm))
