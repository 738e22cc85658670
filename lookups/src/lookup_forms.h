#pragma once
// The three search forms of 999999-Lookups, opened by the other modules through LOOKUP-CALL:
//   99-Pes_Funcionarios  employees by a fragment of code or name; answers in L-DAYS-CODE
//   99-Pes_Eventos       pay codes by a fragment of the description; answers in L-DAYS-CODE
//   99-Pes_Recibos       payslips of one employee (or all), newest first; answers in W-REC-KEY
#include "lookup_form.h"

#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"

#include <QLabel>

#include <cstdint>
#include <string>
#include <vector>

namespace lookups {

// "Pesquisa de Funcionários"; procedure program 99-PROC-FUNC.
class EmployeeLookup : public LookupForm {
public:
    explicit EmployeeLookup(QWidget* parent = nullptr);

protected:
    void procedure() override;
    void closed() override;
    void focus_after_opening() override;
    void pick_row(int row) override;
    bool has_pick() const override;

private:
    void abrar();
    void clear_search();
    void load_employees();  // LOAD-EMPLOYEES

    zelta::ui::MaskedEdit* ed_trecho_;
    zelta::ui::Frame* frame_progresso_;
    QLabel* cm_static39_;
    zelta::KeyedFile funcion_;
};

// "Pesquisa de Eventos"; procedure program 99-PROC-EVENTO.
class PayCodeLookup : public LookupForm {
public:
    explicit PayCodeLookup(QWidget* parent = nullptr);

protected:
    void procedure() override;
    void closed() override;
    void focus_after_opening() override;
    void pick_row(int row) override;
    bool has_pick() const override;

private:
    void abrar();
    void clear_search();
    void load_paycodes();  // LOAD-PAYCODES
    bool read_paycodes();

    zelta::ui::MaskedEdit* ed_trecho_;
    zelta::KeyedFile eventos_;
    // The pay-code record of this opening; listed only once it has been read.
    zelta::EventosRec table_;
    bool table_read_ = false;
};

// "Pesquisa de Recibos"; procedure program 99-PROC-RECIBOS.
class PayslipLookup : public LookupForm {
public:
    explicit PayslipLookup(QWidget* parent = nullptr);

protected:
    void procedure() override;
    void closed() override;
    void focus_after_opening() override;
    void pick_row(int row) override;
    bool has_pick() const override;
    int sort_column_for(int clicked) const override;

private:
    void abrar();
    void lerfun();   // LERFUN: the employee of the code in L-DAYS-CODE
    void carrega();  // CARREGA: the payslips
    void search_employee();  // Bt_PESQ

    zelta::ui::MaskedEdit* ed_codifun_;
    QPushButton* bt_pesq_;
    zelta::ui::MaskedEdit* ds_nomefun_;
    zelta::ui::Frame* frame_progresso_;
    zelta::KeyedFile funcion_;
    zelta::KeyedFile recibos_;
    // What LERFUN found: EMPLOYEE-FLAG ("N" missing, held or unreadable), name and group shown.
    char employee_flag_ = ' ';
    std::string employee_name_;
    std::string employee_group_;
    std::vector<std::int64_t> employee_codes_;  // the codes its payslips are filed under
};

}  // namespace lookups
