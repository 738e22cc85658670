#pragma once
// Shared by the print tests and the print benchmark: the records of the pay-code listing and the
// PDF read-back tools of poppler-utils. The data root of each test is the shared DataRoot.
#include "data_root.h"

#include "zelta/print/print_job.h"

#include <QProcess>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QDialog;

namespace zelta::print::testing {

using zelta::testing::DataRoot;

// Writes `bytes` to `p` (creating the folders on the way).
void write_file(const std::filesystem::path& p, const std::string& bytes);
std::string read_file(const std::filesystem::path& p);

// One pay-code listing record (178 bytes, control areas zero) with the header fields and the
// detail fields of one pay code as the listing fills them.
struct PayCodeLine {
    int code = 1;
    std::string description;  // Windows-1252, up to 29
    std::string tipo, base, forma, valfixo, perfixo, sinal = " ", ref = " ";
};
std::string paycode_record(const std::string& version, const std::string& date, const std::string& time,
                           int page, const PayCodeLine& line);

// Output of a command (stdout), and its exit status in `status`.
std::string run(const std::string& command, int* status = nullptr);
// pdftotext -layout of the whole file, or of one page (1-based).
std::string pdf_text(const std::filesystem::path& pdf, int page = 0);
int pdf_pages(const std::filesystem::path& pdf);
// "595.276 x 841.89" as pdfinfo reports the first page.
std::string pdf_page_size(const std::filesystem::path& pdf);

// Closes `job`, whose destination is the preview: `look` runs on the preview once it shows, which
// is then closed as an operator closes it without printing. The close's answer in `closed`; false
// when no preview showed.
bool close_through_the_preview(PrintJob& job, const std::function<void(QDialog&)>& look, Status& closed);

// This test program started again for the one test `test` ("Suite.Name"), as a station of its
// own on the data root `root` (never a fork: Qt's threads do not cross one): `env` is added to
// its environment, with the parent's root for take_parent_root. Its errors go to ours.
std::unique_ptr<QProcess> start_this_test_again(const std::string& test, const std::filesystem::path& root,
                                                const std::map<std::string, std::string>& env);
// In such a child: the parent's data root made this process's (its home, its root, its jobs to
// the folder `out` of it); answers that root.
std::filesystem::path take_parent_root(const std::string& out = "out");

}  // namespace zelta::print::testing
