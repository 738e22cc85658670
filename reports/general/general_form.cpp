// 030200-GeneralReport, "Relatório Geral".
//   ABRAR    the shared opening (report_form.h)
//   IMPRIME  one print run of the chosen date, order and group; every payslip of the date is
//            one line, its cash part in banknotes as the payslip entry splits it
#include "general_report.h"
#include "report_form.h"

#include "zelta/shared_records.h"
#include "zelta/ui/module.h"

namespace zelta::reports {

class GeneralReportForm : public ReportForm {
public:
    explicit GeneralReportForm(QWidget* parent)
        : ReportForm(parent, {"030200-GeneralReport", QString::fromUtf8("Relatório Geral"), kGeneralTitle, false})
    {
    }

private:
    void print_report() override
    {
        GeneralReport::Choice choice;
        choice.date = chosen_date(dates_);
        choice.order = order();
        choice.group = group();
        run_and_tell(GeneralReport(settings_, WVd::instance().version()), choice);
    }
};

}  // namespace zelta::reports

ZELTA_MODULE_FORMS(ZELTA_FORM("030200-GeneralReport", zelta::reports::GeneralReportForm))
