#pragma once
// 010400-EmployeeFile-Lis ("Listagem de Funcionários"): the employee listing, opened from the
// employee form's "Imprimir". The operator sets the selection panel and the order and presses
// "Imprimir"; the listing is checked, selected, sorted and printed while the form stays open.
#include "listing_controls.h"
#include "listing_print.h"

#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "zelta/ui/form.h"

#include <optional>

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
    void open_listing_files();   // "ABRAR"
    void start_listing_print();  // "IMPRIMIR"
    void show_progress(const QString& text);

    ListingControls c_;
    KeyedFile funcion_;
    ParametRec settings_;
    std::optional<EmployeeListing> listing_;
};

}  // namespace zelta::employees
