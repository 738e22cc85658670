#pragma once
// The frame every list report prints in: one print record holding the fields of its three groups
// ("CABEC" page header, "DET01" detail line, "DETOT" totals line), each field behind a 5-byte
// control area left zero, with the header fields at the same offsets in every list report; and
// the page-and-line count that decides when a header is due.
//
//     ListReportFrame frame(58);                           // lines a page below the header
//     ListReportFrame::prepare_header(rec, version, dtsis); // when the form opens
//     frame.start_run();                                   // at each print
//     for (each line, the totals line included) {
//         switch (frame.line_step(rec)) {                  // header fields filled when due
//         case Header::FirstPage: open the job; write "CABEC" plainly; break;
//         case Header::NextPage:  write "CABEC" after a page advance; break;
//         case Header::None: break;
//         }
//         fill and write the line;
//     }
//
// A run that prints no line never asks for a header, so it never opens its print job.
#include "zelta/fields.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelta {

class ListReportFrame {
public:
    static constexpr std::size_t kControlLength = 5;
    // Detail fields every list report carries first.
    static constexpr TextField kCodifun{5, 6};
    static constexpr TextField kNomefun{16, 45};
    // The page header.
    static constexpr TextField kVersion{66, 15};  // VD-VERSION and two blanks
    static constexpr TextField kDate{86, 10};     // processing date DD/MM/YYYY
    static constexpr TextField kTime{101, 5};     // HH.MM of the header
    static constexpr TextField kPage{111, 4};     // 0001, 0002 ...
    // Each report's own fields start here (after the control area at 115).
    static constexpr std::size_t kOwnFieldsOffset = 120;

    enum class Header { None, FirstPage, NextPage };

    // Reads the time of day; false when the clock cannot be read.
    using Clock = std::function<bool(int& hours, int& minutes)>;

    // `lines_per_page`: detail and totals lines a page holds below its header.
    explicit ListReportFrame(int lines_per_page, Clock clock = {});

    // A print record of `length` bytes, all zero (control areas included).
    static std::string blank_record(std::size_t length);
    // Header preparation when the form opens: the version text (its first 13 characters and
    // two blanks) and the processing date (DDMMYYYY) as DD/MM/YYYY.
    static void prepare_header(std::string& record, std::string_view version, std::int64_t dtsis_ddmmyyyy);

    // Run start, at each print: no page yet, so the first line brings the first header.
    void start_run();

    // Line step, before each detail line and before the totals line: counts the line; when it
    // does not fit the current page, puts the header's time and page number into `record` and
    // answers the header to write before the line. A page number past 9999 shows as "****".
    Header line_step(std::string& record);

    // Pages started in this run (the number the last header showed).
    int pages() const { return page_; }
    // Lines on the current page below its header.
    int line() const { return line_; }
    int lines_per_page() const { return limit_; }

    // The local time of day, from the system clock.
    static bool system_clock(int& hours, int& minutes);

private:
    int limit_;
    Clock clock_;
    int line_ = 66;
    int page_ = 0;
    std::string time_ = "00.00";  // kept when the clock cannot be read
};

}  // namespace zelta
