/*
 * Turns a print job into a flat byte format and back, and replays a decoded file as a new job. A
 * file is a header naming the overlay, then records that each carry a fixed head, their bytes and
 * a newline. The encoders and decoders share the same offsets and must change together.
 */
#include "zelta/print/print_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelta::print {

namespace {

// Cuts or fills to exactly 8 bytes: "ABC" gets five blanks, and a ninth byte is dropped.
std::string pad8(std::string_view s)
{
    std::string r(s.substr(0, 8));
    r.resize(8, ' ');
    return r;
}

constexpr std::string_view kMagic = "ZELTA-PRT 1 ";
constexpr std::size_t kMaxRecord = 99999;

}  // namespace

std::string encode_print_header(std::string_view overlay)
{
    std::string out(kMagic);
    out += pad8(overlay);
    out += '\n';
    return out;
}

void append_print_record(std::string& out, std::string_view group, Advance advance, std::string_view bytes)
{
    // The length is cut along with the bytes, so the head agrees with what follows it;
    // print_record_size() applies the same limit.
    const std::size_t len = bytes.size() > kMaxRecord ? kMaxRecord : bytes.size();
    char head[kPrintRecordHead];
    const std::size_t g = std::min<std::size_t>(group.size(), 8);
    std::memcpy(head, group.data(), g);
    std::memset(head + g, ' ', 8 - g);
    head[8] = advance == Advance::Page ? 'P' : 'L';
    // Filled from the last digit back: a length of 42 puts '2' at 13, '4' at 12 and zeros at 11 to
    // 9.
    for (std::size_t i = 13, n = len; i >= 9; --i, n /= 10)  // five digits: len is at most kMaxRecord
        head[i] = static_cast<char>('0' + n % 10);
    head[14] = ' ';
    out.append(head, kPrintRecordHead);
    out.append(bytes.data(), len);
    out += '\n';
}

std::size_t print_record_size(std::size_t record_bytes)
{
    return kPrintRecordHead + (record_bytes > kMaxRecord ? kMaxRecord : record_bytes) + 1;
}

std::string encode_print_record(const PrintRecord& r)
{
    std::string out;
    out.reserve(print_record_size(r.bytes.size()));
    append_print_record(out, r.group, r.advance, r.bytes);
    return out;
}

std::string encode_print_file(const PrintFile& file)
{
    std::string out = encode_print_header(file.overlay);
    for (const auto& r : file.records)
        out += encode_print_record(r);
    return out;
}

namespace {

Status bad_print_file(std::size_t at, const char* what)
{
    return Status::fail(Code::OutputFailed, "arquivo de impressão, byte " + std::to_string(at) + ": " + what);
}

}  // namespace

// Reads only the head: r.bytes is left alone and len is handed back for the caller to find the
// bytes. `at` is the head's place in the file, used so that messages give absolute offsets. On
// failure r may be partly filled.
Status decode_print_record_head(std::string_view b, std::size_t at, PrintRecord& r, std::size_t& len)
{
    if (b.size() < kPrintRecordHead)
        return bad_print_file(at, "registro incompleto");
    // The padding blanks stay in the name, so encoding the record again gives the same 8 bytes.
    r.group = std::string(b.substr(0, 8));
    const char adv = b[8];
    if (adv != 'P' && adv != 'L')
        return bad_print_file(at + 8, "avanço deve ser P ou L");
    r.advance = adv == 'P' ? Advance::Page : Advance::Line;
    len = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const char c = b[9 + i];
        if (c < '0' || c > '9')
            return bad_print_file(at + 9 + i, "tamanho");
        len = len * 10 + static_cast<std::size_t>(c - '0');
    }
    if (b[14] != ' ')
        return bad_print_file(at + 14, "falta o branco após o tamanho");
    return Status::success();
}

Status decode_print_file(std::string_view b, PrintFile& out)
{
    // The size is tested before the newline is indexed, so a short input is refused without
    // reading past its end. A header alone is valid and gives no records.
    if (b.substr(0, kMagic.size()) != kMagic || b.size() < kMagic.size() + 9 || b[kMagic.size() + 8] != '\n')
        return bad_print_file(0, "cabeçalho");
    PrintFile f;
    f.overlay = std::string(b.substr(kMagic.size(), 8));
    std::size_t at = kMagic.size() + 9;
    while (at < b.size()) {
        PrintRecord r;
        std::size_t len = 0;
        if (Status s = decode_print_record_head(b.substr(at, kPrintRecordHead), at, r, len); !s.ok())
            return s;
        const std::size_t start = at + kPrintRecordHead;
        // The subtraction cannot wrap, since the head decoder has already required a full head
        // before start. The length decides where a record ends, so its bytes may hold newlines:
        // with len 3 the closing one must be at start + 3 and the next head begins at start + 4.
        if (b.size() - start < len + 1 || b[start + len] != '\n')
            return bad_print_file(start, "registro não termina onde o tamanho diz");
        r.bytes = std::string(b.substr(start, len));
        f.records.push_back(std::move(r));
        at = start + len + 1;
    }
    // Assigned only once the whole input has decoded; on a failure the caller's file is unchanged.
    out = std::move(f);
    return Status::success();
}

Status replay_print_file(const PrintFile& file, const JobOptions& options)
{
    PrintJob job;
    if (Status s = job.open(file.overlay, options); !s.ok())
        return s;
    for (const auto& r : file.records) {
        if (Status s = job.write(r.group, r.bytes, r.advance); !s.ok()) {
            // The replay stops at its first fault; what was placed so far is not printed.
            job.discard();
            return s;
        }
    }
    // Sending happens here, after every record was accepted. With no records the job has no pages,
    // and close() succeeds without sending.
    return job.close();
}

}  // namespace zelta::print
