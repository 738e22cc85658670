#pragma once
// The raw records of a print job, as kept beside each PDF written under ZELTA_PRINT_TO_PDF, and
// the means to render such a file again. The format, byte for byte:
//   line 1:  "ZELTA-PRT 1 " + the overlay name (8 bytes) + "\n"
//   then one entry per record:
//            group name (8 bytes) + advance ("P" new page, "L" next place) + record length
//            (5 digits) + " " + the record bytes + "\n"
// The length makes any record byte (zero bytes of the control areas included) safe.
#include "zelta/print/print_job.h"
#include "zelta/print/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelta::print {

struct PrintRecord {
    std::string group;   // 8 bytes
    Advance advance = Advance::Line;
    std::string bytes;
};

struct PrintFile {
    std::string overlay;  // 8 bytes
    std::vector<PrintRecord> records;
};

std::string encode_print_file(const PrintFile& file);
// The same bytes a piece at a time, for a writer that sends each record as it comes: the first
// line, then each record's entry. encode_print_file is their concatenation.
std::string encode_print_header(std::string_view overlay);
std::string encode_print_record(const PrintRecord& record);
// One record's entry added to the end of `out`, the bytes encode_print_record gives, without a
// string of its own; print_record_size is their number.
void append_print_record(std::string& out, std::string_view group, Advance advance, std::string_view bytes);
std::size_t print_record_size(std::size_t record_bytes);
// The record entry's fixed head (group, advance, length, blank: 15 bytes) read into `record`'s
// group and advance and `length`; OutputFailed naming the byte (counted from `at`) otherwise.
inline constexpr std::size_t kPrintRecordHead = 15;
Status decode_print_record_head(std::string_view head, std::size_t at, PrintRecord& record, std::size_t& length);
// OutputFailed with the place of the first fault when the bytes are not a print file.
Status decode_print_file(std::string_view bytes, PrintFile& out);

// Opens a job on the file's overlay, writes every record in order and closes it; the first
// failing operation ends the replay (the job is then discarded) and its status is answered.
Status replay_print_file(const PrintFile& file, const JobOptions& options = {});

}  // namespace zelta::print
