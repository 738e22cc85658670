/*
 * Collects employees as fixed-width text rows in a keyed table, then prints them under page
 * headers with a closing totals line. A run is start, then add for each employee, then print.
 * Amounts become text when a row is added, while the sums are kept as numbers beside the table, so
 * print never has to read an amount back from text.
 */
#include "listing_print.h"

#include "zelta/picture.h"

namespace zelta::employees {

namespace {

// Each group name is padded with blanks to eight characters and passed to the job in that form.
constexpr std::string_view kHeaderGroup = "CABEC   ";
constexpr std::string_view kDetailGroup = "DET01   ";
constexpr std::string_view kTotalsGroup = "DETOT   ";

void copy(std::string& to, TextField to_field, const std::string& from, TextField from_field)
{
    // The source must reach at least to the field's offset, since substr throws beyond the end;
    // rows built by add have the full length.
    put_text(to, to_field, std::string_view(from).substr(from_field.offset, from_field.length));
}

}  // namespace

// Takes whole centavos: 123456 becomes "1.234,56" with blanks in front. The picture has seven
// digits before the comma.
std::string amount_text(Centavos value) { return edit("Z.ZZZ.ZZ9,99", value); }

EmployeeListing::EmployeeListing(const ParametRec& settings, std::string_view version)
    : settings_(settings), header_(ListReportFrame::blank_record(ListingLine::kLength))
{
    ListReportFrame::prepare_header(header_, version, settings.dtsis());
}

void EmployeeListing::start(Order order)
{
    // The order decides how add builds the key, so it is set before the first row and the old rows
    // are dropped with it.
    order_ = order;
    table_.clear();
    totals_ = {};
}

bool EmployeeListing::add(const Funcion& e)
{
    std::string rec(SortedEmployee::kLength, ' ');
    // In code order this field stays blank in every row and so cannot influence the sequence.
    if (order_ == Order::Name)
        put_text(rec, SortedEmployee::kOrder, e.nomefun());
    // Leading zeros make text order agree with numeric order: 42 is stored as "000042" and comes
    // before "000100".
    put_text(rec, SortedEmployee::kCodifun, edit("999999", e.codifun()));
    put_text(rec, SortedEmployee::kNomefun, e.nomefun());
    put_text(rec, SortedEmployee::kNocargo, e.nocargo());
    put_text(rec, SortedEmployee::kNrgrupo, edit("9", e.nrgrupo()));
    const std::int64_t row = e.departa();
    std::string departa = edit("99", row) + " - ";
    // Department 3 gives "03 - " and its name; a number outside the table, such as 0, keeps just
    // "00 - " instead of indexing out of range.
    if (row >= 1 && row <= ParametRec::kTableRows)
        departa += settings_.tab_departa(static_cast<int>(row));
    put_text(rec, SortedEmployee::kDeparta, departa);
    const Centavos salatot = e.valosal() + e.valogrt();
    put_text(rec, SortedEmployee::kValosal, amount_text(e.valosal()));
    put_text(rec, SortedEmployee::kValogrt, amount_text(e.valogrt()));
    put_text(rec, SortedEmployee::kSalatot, amount_text(salatot));
    put_text(rec, SortedEmployee::kValocxa, amount_text(e.valocxa()));

    // A row whose key is already present is refused and the first one stays. The sums follow this
    // test so that they cover exactly the rows in the table.
    if (!table_.emplace(rec.substr(0, SortedEmployee::kKeyLength), rec).second)
        return false;
    totals_.valosal += e.valosal();
    totals_.valogrt += e.valogrt();
    totals_.salatot += salatot;
    totals_.valocxa += e.valocxa();
    return true;
}

print::Status EmployeeListing::print(QWidget* parent, const print::JobOptions& given)
{
    print::JobOptions options = given;
    if (!options.parent)
        options.parent = parent;
    print::PrintJob job;
    // One record serves header, detail and totals: it starts as the prepared header, and each step
    // overwrites only its own fields.
    std::string rec = header_;
    frame_.start_run();
    // Counted again on every print, unlike the sums, which belong to the added rows.
    totals_.employees = 0;

    // Writes one group, preceded by a header when the frame asks for it. The job is opened only at
    // the first line.
    auto line = [&](std::string_view group) -> print::Status {
        switch (frame_.line_step(rec)) {
        case ListReportFrame::Header::FirstPage: {
            print::Status s = job.open(kListingOverlay, options);
            if (!s.ok())
                return s;
            s = job.write(kHeaderGroup, rec);
            if (!s.ok())
                return s;
            break;
        }
        case ListReportFrame::Header::NextPage: {
            const print::Status s = job.write(kHeaderGroup, rec, print::Advance::Page);
            if (!s.ok())
                return s;
            break;
        }
        case ListReportFrame::Header::None:
            break;
        }
        return job.write(group, rec);
    };

    print::Status s;
    for (const auto& [key, sorted] : table_) {
        copy(rec, ListingLine::kCodifun, sorted, SortedEmployee::kCodifun);
        copy(rec, ListingLine::kNomefun, sorted, SortedEmployee::kNomefun);
        copy(rec, ListingLine::kNocargo, sorted, SortedEmployee::kNocargo);
        copy(rec, ListingLine::kDeparta, sorted, SortedEmployee::kDeparta);
        copy(rec, ListingLine::kNrgrupo, sorted, SortedEmployee::kNrgrupo);
        copy(rec, ListingLine::kValosal, sorted, SortedEmployee::kValosal);
        copy(rec, ListingLine::kValogrt, sorted, SortedEmployee::kValogrt);
        copy(rec, ListingLine::kSalatot, sorted, SortedEmployee::kSalatot);
        copy(rec, ListingLine::kValocxa, sorted, SortedEmployee::kValocxa);
        ++totals_.employees;
        s = line(kDetailGroup);
        if (!s.ok())
            break;
    }
    // After a failed line the totals are skipped. They go through the same helper, so they too can
    // start a new page with its header.
    if (s.ok()) {
        put_text(rec, ListingLine::kTotValosal, amount_text(totals_.valosal));
        put_text(rec, ListingLine::kTotValogrt, amount_text(totals_.valogrt));
        put_text(rec, ListingLine::kTotSalatot, amount_text(totals_.salatot));
        put_text(rec, ListingLine::kTotValocxa, amount_text(totals_.valocxa));
        put_text(rec, ListingLine::kTotQtdefun, edit("9999", totals_.employees));
        s = line(kTotalsGroup);
    }
    if (!s.ok()) {
        // Any failure, including one from opening the job, discards it and returns the original
        // status; the form stays silent when that is a cancellation.
        job.discard();
        return s;
    }
    return job.close();
}

}  // namespace zelta::employees
