#pragma once
// 010400-EmployeeFile-Lis ("Listagem de Funcionários"): the employee listing, opened from the
// employee form's "Imprimir". The operator sets the selection panel and the order and presses
// "Imprimir"; the listing is checked, selected, sorted and printed while the form stays open.
#include "listing_print.h"

#include "zelta/employee_selection.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/controls.h"
#include "zelta/ui/form.h"

#include <QRadioButton>

#include <memory>
#include <optional>

class QPushButton;

namespace zelta::employees {

class ListingForm : public ui::Form {
    Q_OBJECT

public:
    explicit ListingForm(QWidget* parent = nullptr);
    ~ListingForm() override;

protected:
    void procedure() override;
    void opened() override;
    void closed() override;

private:
    void build();
    void open_listing_files();   // "ABRAR"
    void start_listing_print();  // "IMPRIMIR"
    EmployeeFilter panel() const;
    void show_progress(const QString& text);

    KeyedFile funcion_;
    ParametRec settings_;
    std::optional<EmployeeListing> listing_;

    ui::MaskedEdit* codini_ = nullptr;
    ui::MaskedEdit* codfin_ = nullptr;
    ui::MaskedEdit* admini_ = nullptr;
    ui::MaskedEdit* admfin_ = nullptr;
    ui::MaskedEdit* nrgrupo_ = nullptr;
    ui::ComboBox* departa_ = nullptr;
    ui::ComboBox* codibco_ = nullptr;
    ui::ComboBox* situaca_ = nullptr;
    QRadioButton* codigo_ = nullptr;
    QRadioButton* alfabetica_ = nullptr;
    QRadioButton* adm_ = nullptr;
    QRadioButton* dem_ = nullptr;
    QRadioButton* todos_ = nullptr;
    ui::Frame* dsp_ = nullptr;
    QPushButton* imprimir_ = nullptr;
    QPushButton* sair_ = nullptr;
};

}  // namespace zelta::employees
