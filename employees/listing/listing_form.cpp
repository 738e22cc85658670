// 010400-EmployeeFile-Lis: the form's steps. The controls are built in listing_controls.cpp,
// the selection is zelta/employee_selection.h, the sort and print passes listing_print.h.
//
// The form has one state: the panel open, the two buttons on; a print runs inside the click.
// Words:
//   "ABRAR"     read PARAMET (probe) and close it, open FUNCION, fill the three combos,
//               prepare the page header, PRINT-SETUP-CALL
//   "IMPRIMIR"  CmCommand4: the panel's checks, the selection and sort, the print
// Events: Ed_CODINI and Ed_ADMINI copy their value into Ed_CODFIN and Ed_ADMFIN at each
// change; the buttons keep FOCUS-FLAG ("T" while either has the focus); CmCommand5 closes.
#include "listing_form.h"

#include "zelta/folders.h"
#include "zelta/nvxlib.h"
#include "zelta/print/print_setup.h"
#include "zelta/shared_records.h"
#include "zelta/ui/file_routines.h"
#include "zelta/ui/selection_combos.h"

#include "zelta/employee_selection.h"

#include <QPushButton>
#include <QRadioButton>

namespace zelta::employees {

using namespace zelta::ui;

namespace {

// Operation 01 of NVXLIB on the two admission dates: both real dates, the last not earlier.
bool admission_range_valid(std::int64_t first, std::int64_t last)
{
    return nvxlib::valid_date(first) && nvxlib::valid_date(last) && yyyymmdd_of(first) <= yyyymmdd_of(last);
}

QString progress_text(const char* words) { return QString::fromUtf8(words); }

// The panel as the selection reads it.
EmployeeFilter panel(const ListingControls& c)
{
    EmployeeFilter f;
    f.code_first = c.ed_codini->GetNumeric();
    f.code_last = c.ed_codfin->GetNumeric();
    f.admission_first = c.ed_admini->GetNumeric();
    f.admission_last = c.ed_admfin->GetNumeric();
    f.departa_item = c.cb_departa->ListIndex();
    f.codibco_item = c.cb_codibco->ListIndex();
    f.situaca_item = c.cb_situaca->ListIndex();
    f.group = c.ed_nrgrupo->GetNumeric();
    f.employment = c.rbt_adm->isChecked()   ? EmployeeFilter::Employment::Admitted
                   : c.rbt_dem->isChecked() ? EmployeeFilter::Employment::Dismissed
                                            : EmployeeFilter::Employment::All;
    return f;
}

}  // namespace

ListingForm::ListingForm(QWidget* parent)
    : Form(parent), funcion_(folders::data_file(Funcion::file_name()), Funcion::file_layout())
{
    setObjectName(QStringLiteral("010400-EmployeeFile-Lis"));
    setWindowTitle(QStringLiteral("Listagem de Funcionários"));
    c_ = build_listing_controls(this);

    // The end of each range follows its start; the operator narrows it afterwards.
    on(c_.ed_codini, &QLineEdit::textChanged, [this] { c_.ed_codfin->SetNumeric(c_.ed_codini->GetNumeric()); });
    on(c_.ed_admini, &QLineEdit::textChanged, [this] { c_.ed_admfin->SetNumeric(c_.ed_admini->GetNumeric()); });
    on(c_.cmcommand4, &QPushButton::clicked, [this] { run("IMPRIMIR"); });
    on(c_.cmcommand5, &QPushButton::clicked, [this] { CloseForm(); });
    buttons_take_enter({c_.cmcommand4, c_.cmcommand5});
}

ListingForm::~ListingForm() = default;

void ListingForm::opened()
{
    set_focus_flag('E');
    run("ABRAR");
}

void ListingForm::closed() { funcion_.close(); }

void ListingForm::procedure()
{
    if (operation_is("ABRAR"))
        open_listing_files();
    else if (operation_is("IMPRIMIR"))
        start_listing_print();
    end_operation();
}

void ListingForm::open_listing_files()
{
    if (!read_settings(*this, settings_) || !open_checked(*this, funcion_, "FUNCION", OpenMode::Input))
        return;
    fill_selection_combos(c_.cb_codibco, c_.cb_departa, c_.cb_situaca, settings_);
    listing_.emplace(settings_, WVd::instance().version());
    // A failed set-up removes the earlier settings file, so the print job reports it then.
    print::print_setup_call(std::string(kListingTitle), {}, this);
}

void ListingForm::show_progress(const QString& text)
{
    c_.frm_dsp->setTitle(text);
    Refresh(c_.frm_dsp);
}

void ListingForm::start_listing_print()
{
    // CHECK-LISTING-INPUT
    const EmployeeFilter filter = panel(c_);
    const SelectionCheck check = check_selection(filter, admission_range_valid);
    if (!check.ok()) {
        (check.focus == SelectionField::CodeFirst ? c_.ed_codini : c_.ed_admini)->setFocus();
        ShowMessageBox(message_text(QString::fromStdString(check.message)), 48);
        return;
    }

    // SORT-EMPLOYEES
    EmployeeSelection::Options options;
    options.on_locked = [this] { return ask_retry(*this) == 6; };
    EmployeeSelection pass(funcion_, filter, options);
    if (pass.start()) {
        show_progress(progress_text("Aguarde, classificando registros..."));
        listing_->start(c_.rbt_alfabetica->isChecked() ? EmployeeListing::Order::Name : EmployeeListing::Order::Code);
        Funcion employee;
        while (pass.next(employee))
            listing_->add(employee);
    }

    // END-SORT-PASS
    show_progress(QString());
    if (pass.ending() == EmployeeSelection::Ending::Damaged) {
        // A read that fails this way fails again: nothing of this run is printed.
        ShowMessageBox(damaged_file_message("FUNCION", pass.status()), 16);
        return;
    }
    if (pass.ending() == EmployeeSelection::Ending::NothingFromStart || listing_->size() == 0) {
        ShowMessageBox(message_text(QStringLiteral("Registros inexistentes !!!")), 48);
        return;
    }
    show_progress(progress_text("Aguarde, imprimindo..."));
    print::Status s;
    {
        ModalScope modal;  // the print preview or dialog runs inside this step
        s = listing_->print(this);
    }
    show_progress(QString());
    if (!s.ok() && s.code != print::Code::Cancelled)
        ShowMessageBox(message_text(QString::fromStdString(s.text())), 16);
}

}  // namespace zelta::employees
