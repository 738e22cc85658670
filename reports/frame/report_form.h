#pragma once
// The form every list report shares: the date list (one combo, or two for a period), the order,
// the group, the progress text, the waiting frame and the two buttons; the opening ("ABRAR":
// settings, FUNCION, RECIBOS, the report's own opening, the date list, the print settings) and
// the telling of a run's end. Each report adds its own controls and its print step.
#include "report_job.h"

#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QString>

#include <string>
#include <string_view>
#include <type_traits>

class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace zelta::reports {

class ReportForm : public ui::Form {
public:
    struct Setup {
        const char* name;         // "030200-GeneralReport"
        QString caption;          // "Relatório Geral"
        std::string_view title;   // the print job's title
        bool period = false;      // two date lists (first and last date)
    };

protected:
    ReportForm(QWidget* parent, const Setup& setup);

    // The report's own controls go here, between the dates and the order.
    QVBoxLayout* own_controls() const { return own_; }
    // The report's own opening, after FUNCION and RECIBOS and before the date list; false ends
    // the opening (the form may have been closed).
    virtual bool open_own() { return true; }
    virtual void print_report() = 0;

    // The date chosen in a date list, YYYYMMDD (0 with an empty list).
    static std::int64_t chosen_date(const ui::ComboBox* dates);
    Order order() const;
    std::int64_t group() const;
    // A report's print run over the chosen payslips, with the progress shown while it goes on,
    // and its end told.
    template <class Report>
    void run_and_tell(Report&& report, const typename std::decay_t<Report>::Choice& choice)
    {
        show_progress(true);
        const RunResult result = report.run(funcion_, recibos_, choice, reads(), {{}, this});
        show_progress(false);
        tell(result);
    }

    ui::ComboBox* dates_ = nullptr;       // Cb_DATAREC, or Cb_DATARECI of a period
    ui::ComboBox* last_dates_ = nullptr;  // Cb_DATARECF of a period
    ui::MaskedEdit* group_ = nullptr;     // Ed_NRGRUPO
    ParametRec settings_;
    KeyedFile funcion_;
    KeyedFile recibos_;

private:
    void opened() override;
    void closed() override;
    void procedure() override;
    void open_report();
    void fill_dates();
    ReportReads reads();
    // "Aguarde, imprimindo registros..." while a run goes on.
    void show_progress(bool running);
    // Tells how the run ended: nothing listed, a damaged file, a print failure.
    void tell(const RunResult& result);

    Setup setup_;
    QRadioButton* by_code_ = nullptr;  // Rbt_COD
    QRadioButton* by_name_ = nullptr;  // Rbt_ALF
    ui::Frame* progress_ = nullptr;    // Frm_Dsp
    ui::Frame* waiting_ = nullptr;     // Frm_Bloq
    QPushButton* print_ = nullptr;     // CmCommand5
    QPushButton* exit_ = nullptr;      // CmCommand73
    QVBoxLayout* own_ = nullptr;
};

}  // namespace zelta::reports
