/*
 * Builds the one print record of the management analysis and sends it off as a single-page job.
 * The constructor lays blank fields over zeroed control areas, the setters write edited text into
 * separate fields, so their order does not matter, and the print function takes the finished bytes
 * through setup, open, write and close. Positions are byte offsets, so the texts have to come in a
 * one-byte code page, Windows-1252.
 */
#include "management_listing.h"

#include "zelta/picture.h"
#include "zelta/print/print_job.h"
#include "zelta/print/print_setup.h"
#include "zelta/records.h"

namespace zelta::reports {

namespace {

using management::kAmountPicture;
using management::kCountPicture;
using management::kPercentPicture;

// Gives the place of element i: departa(3), with first 369 and stride 20, starts at 369 + 20 x 2 =
// 409. The stride is the field's length plus the 5-byte control area, so a longer field needs a
// longer stride and shifts what stands behind it.
TextField repeated(const char* group, int i, int count, std::size_t first, std::size_t stride, std::size_t length)
{
    return TextField{record_layout::element_offset(group, i, count, first, stride), length};
}

// Zero is edited to blanks, so an unused amount or count leaves its place on the page empty.
std::string amount(Centavos v) { return edit_blank_when_zero(kAmountPicture, v); }
std::string count(std::int64_t v) { return edit_blank_when_zero(kCountPicture, v); }
// A missing percentage is taken as 0 and so prints blank, the same as a true zero.
std::string percent(const std::optional<management::Percent>& v)
{
    return edit_blank_when_zero(kPercentPicture, v.value_or(0));
}

}  // namespace

TextField AnalysisPrintRecord::adidesc(int i) { return repeated("PRT-ADIDESC", i, 5, 92, 35, 30); }
TextField AnalysisPrintRecord::adivalo(int i) { return repeated("PRT-ADIVALO", i, 5, 267, 17, 12); }
TextField AnalysisPrintRecord::departa(int i) { return repeated("PRT-DEPARTA", i, 15, 369, 20, 15); }
TextField AnalysisPrintRecord::qtdefun(int i) { return repeated("PRT-QTDEFUN", i, 15, 669, 10, 5); }
TextField AnalysisPrintRecord::folhapg(int i) { return repeated("PRT-FOLHAPG", i, 15, 819, 17, 12); }
TextField AnalysisPrintRecord::adicion(int i) { return repeated("PRT-ADICION", i, 15, 1074, 17, 12); }
TextField AnalysisPrintRecord::rescisa(int i) { return repeated("PRT-RESCISA", i, 15, 1329, 17, 12); }
TextField AnalysisPrintRecord::provisa(int i) { return repeated("PRT-PROVISA", i, 15, 1584, 17, 12); }
TextField AnalysisPrintRecord::percfol(int i) { return repeated("PRT-PERCFOL", i, 15, 1839, 13, 8); }
TextField AnalysisPrintRecord::percfat(int i) { return repeated("PRT-PERCFAT", i, 15, 2034, 13, 8); }
TextField AnalysisPrintRecord::pagamen(int i) { return repeated("PRT-PAGAMEN", i, 15, 2320, 17, 12); }

AnalysisPrintRecord::AnalysisPrintRecord() : rec_(kLength, '\0')
{
    // Every field blank; the control areas in between stay zero bytes.
    for (TextField f : {kVersion, kDate, kTime, kPage, kMes, kAno, kVfatura, kProvisao, kTqtdefun, kTfolhapg,
                        kTadicion, kTrescisa, kTprovisa, kPercger, kTpagamen, kFatfunc, kGrupo})
        blank(rec_, f);
    for (int i = 1; i <= 5; ++i) {
        blank(rec_, adidesc(i));
        blank(rec_, adivalo(i));
    }
    // The accessors are laid out for 15 elements, so kDepartments has to agree with that count for
    // every row to start blank.
    for (int i = 1; i <= management::kDepartments; ++i)
        for (TextField f : {departa(i), qtdefun(i), folhapg(i), adicion(i), rescisa(i), provisa(i), percfol(i),
                            percfat(i), pagamen(i)})
            blank(rec_, f);
}

void AnalysisPrintRecord::set_header(std::string_view version, std::int64_t ddmmyyyy, std::string_view hh_mm)
{
    put_text(rec_, kVersion, version.substr(0, 13));
    // The remainder keeps the last eight digits, DDMMYYYY; 1032009 prints as 01/03/2009.
    put_text(rec_, kDate, edit("99/99/9999", ddmmyyyy % 100000000));
    put_text(rec_, kTime, hh_mm);
    put_text(rec_, kPage, "0001");
}

void AnalysisPrintRecord::set_inputs(std::string_view mes, std::string_view ano, std::string_view grupo,
                                     Centavos revenue)
{
    put_text(rec_, kMes, mes);
    put_text(rec_, kAno, ano);
    put_text(rec_, kGrupo, grupo);
    put_text(rec_, kVfatura, amount(revenue));
}

void AnalysisPrintRecord::set_extra_cost(int i, std::string_view description, Centavos value)
{
    put_text(rec_, adidesc(i), description);
    put_text(rec_, adivalo(i), amount(value));
}

void AnalysisPrintRecord::set_department_name(int i, std::string_view name) { put_text(rec_, departa(i), name); }

void AnalysisPrintRecord::set_figures(const management::Analysis& a, bool with_provision)
{
    // \xE3 is the single Windows-1252 byte of the a with tilde; either wording then takes exactly
    // the 12 bytes of kProvisao.
    put_text(rec_, kProvisao, with_provision ? "Com Provis\xE3o" : "Sem Provis\xE3o");
    for (int i = 1; i <= management::kDepartments; ++i) {
        const management::Department& d = a.row(i);
        put_text(rec_, qtdefun(i), count(d.head_count));
        put_text(rec_, folhapg(i), amount(d.payroll));
        put_text(rec_, adicion(i), amount(d.extra_share));
        put_text(rec_, rescisa(i), amount(d.severance));
        put_text(rec_, provisa(i), amount(d.provision));
        put_text(rec_, pagamen(i), amount(d.payments));
        put_text(rec_, percfol(i), percent(d.share_of_payments));
        put_text(rec_, percfat(i), percent(d.share_of_revenue));
    }
    put_text(rec_, kTqtdefun, count(a.head_count));
    put_text(rec_, kTfolhapg, amount(a.payroll));
    put_text(rec_, kTadicion, amount(a.extra_costs));
    put_text(rec_, kTrescisa, amount(a.severance));
    put_text(rec_, kTprovisa, amount(a.provision));
    put_text(rec_, kTpagamen, amount(a.payments));
    put_text(rec_, kPercger, percent(a.payments_of_revenue));
    put_text(rec_, kFatfunc, amount(a.revenue_per_employee.value_or(0)));
}

// Each step runs only when the one before it succeeded, and the first status that is not ok goes
// back to the caller unchanged.
print::Status print_management_analysis(const AnalysisPrintRecord& rec, QWidget* parent)
{
    print::PrintOptions options;
    options.prtform = "LA";
    print::Status s = print::print_setup_call("F030400-Análise Gerencial", options, parent);
    if (!s.ok())
        return s;
    print::PrintJob job;
    s = job.open(AnalysisPrintRecord::kOverlay, print::JobOptions{{}, parent});
    if (!s.ok())
        return s;
    s = job.write(AnalysisPrintRecord::kGroup, rec.bytes());
    if (!s.ok()) {
        // A job whose only record failed to write is discarded instead of closed, and the caller
        // gets the status of the write.
        job.discard();
        return s;
    }
    // The close can fail too, so its status is the outcome of the whole job.
    return job.close();
}

}  // namespace zelta::reports
