/*
 * Gives the print tests their records, files and PDF read-back, and drives the two things a test
 * cannot do in a straight line: answering a modal preview and running a second process. PDF
 * questions are shell commands sent through one pipe reader, whose text is then searched. The two
 * process helpers share one environment variable: the parent sets it when it starts the child, and
 * the child reads it to adopt the parent's data root.
 */
#include "test_support.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace zelta::print::testing {

namespace {
constexpr const char* kParentRoot = "ZELTA_PRINT_TEST_PARENT_ROOT";
}

// The timer can fire only while an event loop runs, so the look happens inside job.close(), which
// is still waiting on its dialog. With no such dialog the callback never gets past its test and
// the answer is false.
bool close_through_the_preview(PrintJob& job, const std::function<void(QDialog&)>& look, Status& closed)
{
    bool shown = false;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || d->objectName() != "zelta-print-preview")
            return;
        // Stopped before the look, so that events handled during it cannot start a second one.
        timer.stop();
        shown = true;
        look(*d);
        d->reject();
    });
    timer.start();
    closed = job.close();
    return shown;
}

std::unique_ptr<QProcess> start_this_test_again(const std::string& test, const fs::path& root,
                                                const std::map<std::string, std::string>& env)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        e.insert(QString::fromStdString(name), QString::fromStdString(value));
    // Set after the caller's entries, so env cannot replace the root.
    e.insert(kParentRoot, QString::fromStdString(root.string()));
    p->setProcessEnvironment(e);
    // Only the error channel is forwarded; standard output stays readable through the returned
    // process.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QStringLiteral("/proc/self/exe"), {QString::fromStdString("--gtest_filter=" + test)});
    return p;
}

fs::path take_parent_root(const std::string& out)
{
    const char* parent = std::getenv(kParentRoot);
    const fs::path root = parent ? fs::path(parent) : fs::path();
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("ZELTA_ROOT", root.c_str(), 1);
    ::setenv("ZELTA_PRINT_TO_PDF", (root / out).c_str(), 1);
    return root;
}

void write_file(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

namespace {

// Cuts or pads the text to exactly length bytes, so the record keeps its size and later offsets
// stay true.
void put(std::string& rec, std::size_t offset, std::size_t length, const std::string& text)
{
    std::string f = text.substr(0, length);
    f.resize(length, ' ');
    rec.replace(offset, length, f);
}

std::string digits(int v, int width)
{
    std::string s = std::to_string(v);
    return std::string(static_cast<std::size_t>(width) - s.size(), '0') + s;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

std::string paycode_record(const std::string& version, const std::string& date, const std::string& time, int page,
                           const PayCodeLine& l)
{
    // Bytes between fields stay zero: the description fills 13 to 42 and the next field starts at
    // 48, leaving 43 to 47 untouched.
    std::string rec(178, '\0');
    put(rec, 5, 3, digits(l.code, 3));
    put(rec, 13, 30, l.description);
    put(rec, 48, 15, version);
    put(rec, 68, 10, date);
    put(rec, 83, 5, time);
    put(rec, 93, 4, digits(page, 4));
    put(rec, 102, 10, l.tipo);
    put(rec, 117, 11, l.base);
    put(rec, 133, 5, l.forma);
    put(rec, 143, 9, l.valfixo);
    put(rec, 157, 7, l.perfixo);
    put(rec, 169, 3, "(" + l.sinal + ")");
    put(rec, 177, 1, l.ref);
    return rec;
}

std::string run(const std::string& command, int* status)
{
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen failed: " + command);
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int st = ::pclose(p);
    // A command ended by a signal has no exit code and gives -1.
    if (status)
        *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

std::string pdf_text(const fs::path& pdf, int page)
{
    // Page 20 becomes " -f 20 -l 20"; zero adds nothing and takes the whole file.
    std::string pages = page > 0 ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run("pdftotext -layout -enc UTF-8" + pages + " " + quote(pdf.string()) + " - 2>/dev/null");
}

int pdf_pages(const fs::path& pdf)
{
    const std::string info = run("pdfinfo " + quote(pdf.string()) + " 2>/dev/null");
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")))
        return std::stoi(m[1]);
    // No page count was found, a value no real count can equal.
    return -1;
}

std::string pdf_page_size(const fs::path& pdf)
{
    const std::string info = run("pdfinfo " + quote(pdf.string()) + " 2>/dev/null");
    std::smatch m;
    if (std::regex_search(info, m, std::regex("Page size:\\s+([0-9.]+ x [0-9.]+)")))
        return m[1];
    return {};
}

}  // namespace zelta::print::testing
