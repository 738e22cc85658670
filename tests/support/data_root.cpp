/*
 * Gives a test a temporary root folder and helpers to write, delete and damage records. DataRoot
 * saves four environment variables, changes them while it lives and puts them back at its end; as
 * the environment belongs to the whole process, nested objects must end in reverse order.
 */
#include "data_root.h"

#include <cstdio>
#include <cstdlib>

namespace fs = std::filesystem;

namespace zelta::testing {

DataRoot::DataRoot()
    : saved_{{"HOME", false, {}}, {"ZELTA_ROOT", false, {}}, {"ZELTA_PRINT_TO_PDF", false, {}},
             {"ZELTA_ACCESS_WORD", false, {}}}
{
    // set tells an empty variable from a missing one, so the destructor knows whether to write it
    // back or unset it.
    for (Saved& s : saved_)
        if (const char* v = std::getenv(s.name)) {
            s.set = true;
            s.value = v;
        }
    std::string tmpl = (fs::temp_directory_path() / "zelta-test-XXXXXX").string();
    // Stops the run at once, since going on would leave HOME pointing at the real home folder.
    if (::mkdtemp(tmpl.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    root_ = tmpl;
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("ZELTA_ROOT", root_.c_str(), 1);
    ::unsetenv("ZELTA_PRINT_TO_PDF");
    ::unsetenv("ZELTA_ACCESS_WORD");
    folders::make_folder(folders::data_folder());
}

DataRoot::~DataRoot()
{
    for (const Saved& s : saved_) {
        if (s.set)
            ::setenv(s.name, s.value.c_str(), 1);
        else
            ::unsetenv(s.name);
    }
    // With an error code a failed removal does not throw out of the destructor.
    std::error_code ec;
    if (!keep_)
        fs::remove_all(root_, ec);
}

void write_settings(const ParametRec& rec) { write_record(rec); }
ParametRec read_settings() { return read_record<ParametRec>(); }
void write_pay_codes(const EventosRec& rec) { write_record(rec); }
EventosRec read_pay_codes() { return read_record<EventosRec>(); }

void delete_record(const std::string& file_name)
{
    // Any name other than that of EventosRec gets the layout of ParametRec.
    const bool eventos = file_name == EventosRec::file_name();
    const FileLayout layout = eventos ? EventosRec::file_layout() : ParametRec::file_layout();
    KeyedFile f(data_path(file_name), layout);
    // Blank at full record length except for the 1 in front, which is all that remove gets to find
    // the record by.
    std::string rec(layout.record_length, ' ');
    rec[0] = '1';
    if (!f.open(OpenMode::InputOutput).ok() || !f.remove(rec).ok())
        std::fprintf(stderr, "cannot delete the record of %s\n", file_name.c_str());
    f.close();
}

void damage_record(const std::string& file_name, const std::string& bytes, const std::string& primary_key)
{
    if (store_directly(data_path(file_name), primary_key, bytes) <= 0) {
        std::fprintf(stderr, "cannot damage %s\n", file_name.c_str());
        std::abort();
    }
}

}  // namespace zelta::testing
