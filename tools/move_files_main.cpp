// zelta-move-files to-server | to-local: moves an installation's four data files between the
// SQLite databases of its data folder and the server named by ZELTA_DATABASE, in either
// direction, through the keyed-file layer alone.
// Nothing is copied while any target file holds records (all four are checked first); each file
// is copied in one transaction scope and counted again once landed. A file missing at the source
// is skipped, and said so; none at all is a failure. Exit status: 0 done, 1 refused or failed
// (or nothing to move), 2 wrong use or no server.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace zelta;

namespace {

struct DataFile {
    std::string name;
    FileLayout layout;
};

const std::vector<DataFile>& data_files()
{
    static const std::vector<DataFile> files{{ParametRec::file_name(), ParametRec::file_layout()},
                                             {EventosRec::file_name(), EventosRec::file_layout()},
                                             {Funcion::file_name(), Funcion::file_layout()},
                                             {Recibos::file_name(), Recibos::file_layout()}};
    return files;
}

void say(const std::string& s) { std::printf("%s\n", s.c_str()); }
void complain(const std::string& s) { std::fprintf(stderr, "zelta-move-files: %s\n", s.c_str()); }

std::string failure(const std::string& what, const KeyedFile& f)
{
    return what + " (" + f.status().str() + (f.last_error().empty() ? "" : ": " + f.last_error()) + ")";
}

// Reads every record of an open file in primary-key order, handing each to `each`; the last
// read's status ("10" at the end; "23" for an empty file).
template <class Each>
FileStatus each_record(KeyedFile& f, Each&& each)
{
    std::string rec(f.layout().record_length, '\0');
    FileStatus s = f.start(rec, 0, Relation::GreaterOrEqual);
    if (!s.ok())
        return s;
    while ((s = f.read_next(rec)).ok())
        if (!each(rec))
            return f.status();
    return s;
}

// "00" with `count` set, or the failing status.
FileStatus count_records(KeyedFile& f, long& count)
{
    count = 0;
    const FileStatus s = each_record(f, [&](const std::string&) { return ++count, true; });
    return s == "10" || s == "23" ? FileStatus("00") : s;
}

// Copies one file whose target holds nothing; false (said why) on any failure.
bool copy_file(const DataFile& df, Home from, Home to)
{
    const auto path = folders::data_file(df.name);
    KeyedFile source(path, df.layout, from), target(path, df.layout, to);
    if (!source.open(OpenMode::Input).ok()) {
        complain(failure(df.name + ": the source cannot be opened", source));
        return false;
    }
    if (!target.open(OpenMode::Output).ok()) {
        complain(failure(df.name + ": the target cannot be made", target));
        return false;
    }
    long copied = 0;
    {
        TransactionScope scope(target);
        if (!scope.status().ok()) {
            complain(failure(df.name + ": no transaction on the target", target));
            return false;
        }
        bool written = true;
        const FileStatus s = each_record(source, [&](const std::string& rec) {
            written = target.write(rec).ok();
            copied += written;
            return written;
        });
        if (!written) {
            complain(failure(df.name + ": a record could not be written; nothing of this file was copied", target));
            return false;
        }
        if (s != "10" && s != "23") {
            complain(failure(df.name + ": a record could not be read; nothing of this file was copied", source));
            return false;
        }
        if (!scope.commit().ok()) {
            complain(failure(df.name + ": the copy could not be committed; nothing of it landed", target));
            return false;
        }
    }
    target.close();
    KeyedFile check(path, df.layout, to);
    long landed = -1;
    if (!check.open(OpenMode::Input).ok() || !count_records(check, landed).ok() || landed != copied) {
        complain(df.name + ": " + std::to_string(copied) + " records copied but " +
                 (landed < 0 ? std::string("the copy cannot be read back") : std::to_string(landed) + " found there"));
        return false;
    }
    say(df.name + ": " + std::to_string(copied) + (copied == 1 ? " record" : " records") + " copied");
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string direction = argc == 2 ? argv[1] : "";
    if (direction != "to-server" && direction != "to-local") {
        std::fprintf(stderr, "usage: zelta-move-files to-server | to-local\n");
        return 2;
    }
    if (server_setting().empty()) {
        complain("the server is not set (ZELTA_DATABASE): there is nowhere to move the files");
        return 2;
    }
    const bool to_server = direction == "to-server";
    const Home from = to_server ? Home::Local : Home::Server, to = to_server ? Home::Server : Home::Local;
    const std::string server = "the server (schema " + server_schema() + ")", folder = folders::data_folder().string();
    const std::string there = to_server ? "on " + server : "in " + folder;
    say("from " + (to_server ? folder : server) + " to " + (to_server ? server : folder));
    if (!to_server && !folders::make_folder(folders::data_folder())) {
        complain("the data folder " + folders::data_folder().string() + " cannot be made");
        return 1;
    }

    // Every file is checked before any is copied, so that a refusal changes nothing anywhere.
    std::vector<const DataFile*> to_copy;
    bool refused = false;
    for (const DataFile& df : data_files()) {
        const auto path = folders::data_file(df.name);
        KeyedFile source(path, df.layout, from);
        const FileStatus s = source.open(OpenMode::Input);
        if (s == "35") {
            say(df.name + ": not at the source; skipped");
            continue;
        }
        if (!s.ok()) {
            complain(failure(df.name + ": the source cannot be read", source));
            refused = true;
            continue;
        }
        KeyedFile target(path, df.layout, to);
        const FileStatus t = target.open(OpenMode::Input);
        long held = 0;
        if (t.ok() && count_records(target, held).ok() && held == 0) {
            to_copy.push_back(&df);
        } else if (t == "35") {
            to_copy.push_back(&df);
        } else if (t.ok() && held > 0) {
            complain(df.name + " " + there + " already holds " + std::to_string(held) +
                     (held == 1 ? " record" : " records") + ": it is not overwritten");
            refused = true;
        } else {
            complain(failure(df.name + " " + there + " cannot be checked", target));
            refused = true;
        }
    }
    if (refused) {
        complain("nothing was copied");
        return 1;
    }
    if (to_copy.empty()) {
        // Most likely the wrong data root or schema: not a move that succeeded.
        complain("no data file at the source: nothing to move");
        return 1;
    }
    for (const DataFile* df : to_copy)
        if (!copy_file(*df, from, to))
            return 1;
    say(std::to_string(to_copy.size()) + (to_copy.size() == 1 ? " file" : " files") + " moved " +
        (to_server ? "to the server" : "to the data folder"));
    return 0;
}
