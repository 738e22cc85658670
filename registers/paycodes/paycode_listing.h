#pragma once
// The pay-code listing: the 150 pay codes of the form's working copy printed against the overlay
// "F010200", a page header ("CABEC") before codes 1, 50 and 100 and one line ("DET01") per code.
#include "zelta/print/status.h"
#include "zelta/records.h"

#include <string>

class QWidget;

namespace zelta::registers {

// PAYCODE-LIST-REC, 178 bytes: 13 fields, each after 5 bytes of item control that stay zero.
// One buffer: the header fields are filled before each header, the detail fields before each
// line, and the other group's fields keep their last values.
class PayCodeListRecord {
public:
    static constexpr std::size_t kLength = 178;
    static constexpr TextField kCodieve{5, 3};
    static constexpr TextField kDesceve{13, 30};
    static constexpr TextField kVersion{48, 15};
    static constexpr TextField kDate{68, 10};
    static constexpr TextField kTime{83, 5};
    static constexpr TextField kPage{93, 4};
    static constexpr TextField kTipo{102, 10};
    static constexpr TextField kBase{117, 11};
    static constexpr TextField kForma{133, 5};
    static constexpr TextField kValfixo{143, 9};
    static constexpr TextField kPerfixo{157, 7};
    static constexpr TextField kSinal{169, 3};
    static constexpr TextField kRef{177, 1};

    PayCodeListRecord() : rec_(kLength, '\0') {}

    // The header fields: version (13 characters of W-VD), the processing date DDMMYYYY, the
    // time as HH.MM and the page number.
    void set_header(std::string_view version, std::int64_t ddmmyyyy, std::string_view hh_mm, int page);
    // The detail fields of pay code `code` of `table`.
    void set_detail(const EventosRec& table, int code);

    const std::string& bytes() const { return rec_; }

private:
    std::string rec_;
};

// PRINT-PAYCODE-LIST: PRINT-SETUP-CALL with the title "F010200-Listagem de Eventos" (no
// preview), then the print job. Answers the first failure (the settings call, the job's open,
// a write, the close), for the form to report.
print::Status print_paycode_list(const EventosRec& table, const ParametRec& settings, QWidget* parent);

}  // namespace zelta::registers
