#pragma once
// A private data root for each test, and the data files written and read behind the forms' backs.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"
#include "server_home.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zelta::testing {

// A fresh folder set as HOME and ZELTA_ROOT (so the data, work and photo folders lie inside
// it), with the data folder made and ZELTA_PRINT_TO_PDF and ZELTA_ACCESS_WORD unset. On
// destruction the previous values come back and the folder is removed. On the test server
// (server_home.h) its data files live in a schema of its own, as fresh as the folder.
class DataRoot {
public:
    DataRoot();
    ~DataRoot();
    DataRoot(const DataRoot&) = delete;
    DataRoot& operator=(const DataRoot&) = delete;
    const std::filesystem::path& path() const { return root_; }
    // The folder stays after the end, for a look at what a benchmark wrote.
    void keep() { keep_ = true; }

private:
    std::filesystem::path root_;
    bool keep_ = false;
    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    Saved saved_[4];
    ServerSchema schema_;
};

// "FUNCION.NVX" -> its path in the data folder.
inline std::filesystem::path data_path(const std::string& file_name) { return folders::data_file(file_name); }

// The data file of `Rec` created anew (output) holding `records`; aborts the test program when
// the file cannot be written, as nothing after it would mean anything.
template <class Rec>
void write_records(const std::vector<Rec>& records)
{
    KeyedFile f(data_path(Rec::file_name()), Rec::file_layout());
    if (!f.open(OpenMode::Output).ok())
        std::abort();
    TransactionScope scope(f);
    for (const Rec& r : records)
        if (!f.write(r.bytes()).ok())
            std::abort();
    if (!scope.commit().ok())
        std::abort();
    f.close();
}
template <class Rec>
void write_record(const Rec& rec)
{
    write_records(std::vector<Rec>{rec});
}
// An empty data file of `Rec`'s layout.
template <class Rec>
void create_empty()
{
    write_records(std::vector<Rec>{});
}
// The record of `Rec` with the key of `key_of` (the record "1" of PARAMET and EVENTOS by
// default), as stored; the blank record when it cannot be read. `status`, when given, gets the
// status of the open or of the read.
template <class Rec>
Rec read_record(const Rec& key_of = Rec(), FileStatus* status = nullptr)
{
    KeyedFile f(data_path(Rec::file_name()), Rec::file_layout());
    std::string bytes = key_of.bytes();
    FileStatus s = f.open(OpenMode::Input);
    if (s.ok())
        s = f.read(bytes);
    if (status != nullptr)
        *status = s;
    return s.ok() ? Rec(std::move(bytes)) : Rec();
}

// The two single-record files.
void write_settings(const ParametRec& rec = ParametRec());
ParametRec read_settings();
void write_pay_codes(const EventosRec& rec);
EventosRec read_pay_codes();

// Removes record "1" of a single-record file ("PARAMET.NVX", "EVENTOS.NVX"), leaving the file.
void delete_record(const std::string& file_name);
// Damages stored records the way a failing disk or a foreign program would, behind the
// keyed-file layer: the bytes of the record whose primary key is `primary_key` (of every record
// when it is empty) become `bytes`. Aborts when no record was changed.
void damage_record(const std::string& file_name, const std::string& bytes, const std::string& primary_key = {});

}  // namespace zelta::testing
