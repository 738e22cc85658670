#include "zelta/print/print_file.h"

#include <cstdio>

namespace zelta::print {

namespace {

std::string pad8(std::string_view s)
{
    std::string r(s.substr(0, 8));
    r.resize(8, ' ');
    return r;
}

constexpr std::string_view kMagic = "ZELTA-PRT 1 ";
constexpr std::size_t kMaxRecord = 99999;

}  // namespace

std::string encode_print_file(const PrintFile& file)
{
    std::string out(kMagic);
    out += pad8(file.overlay);
    out += '\n';
    for (const auto& r : file.records) {
        char len[8];
        std::snprintf(len, sizeof len, "%05zu", r.bytes.size() > kMaxRecord ? kMaxRecord : r.bytes.size());
        out += pad8(r.group);
        out += r.advance == Advance::Page ? 'P' : 'L';
        out += len;
        out += ' ';
        out += r.bytes.substr(0, kMaxRecord);
        out += '\n';
    }
    return out;
}

Status decode_print_file(std::string_view b, PrintFile& out)
{
    auto bad = [](std::size_t at, const char* what) {
        return Status::fail(Code::OutputFailed, "arquivo de impressão, byte " + std::to_string(at) + ": " + what);
    };
    if (b.substr(0, kMagic.size()) != kMagic || b.size() < kMagic.size() + 9 || b[kMagic.size() + 8] != '\n')
        return bad(0, "cabeçalho");
    PrintFile f;
    f.overlay = std::string(b.substr(kMagic.size(), 8));
    std::size_t at = kMagic.size() + 9;
    while (at < b.size()) {
        if (b.size() - at < 15)
            return bad(at, "registro incompleto");
        PrintRecord r;
        r.group = std::string(b.substr(at, 8));
        const char adv = b[at + 8];
        if (adv != 'P' && adv != 'L')
            return bad(at + 8, "avanço deve ser P ou L");
        r.advance = adv == 'P' ? Advance::Page : Advance::Line;
        std::size_t len = 0;
        for (std::size_t i = 0; i < 5; ++i) {
            const char c = b[at + 9 + i];
            if (c < '0' || c > '9')
                return bad(at + 9 + i, "tamanho");
            len = len * 10 + static_cast<std::size_t>(c - '0');
        }
        if (b[at + 14] != ' ')
            return bad(at + 14, "falta o branco após o tamanho");
        const std::size_t start = at + 15;
        if (b.size() - start < len + 1 || b[start + len] != '\n')
            return bad(start, "registro não termina onde o tamanho diz");
        r.bytes = std::string(b.substr(start, len));
        f.records.push_back(std::move(r));
        at = start + len + 1;
    }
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
    return job.close();
}

}  // namespace zelta::print
