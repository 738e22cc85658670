// Another station for the tests: a separate process working on a record of a data file of the
// data root it inherits (ZELTA_ROOT), saying what it has done on stdout, one line each.
//   zelta_station hold <FILE.NVX> [key]      reads the record with its lock: "held <status>";
//                                            then "release" on stdin: "released <status>"; or
//                                            "save <offset> <hex>": the form's Salvar of the
//                                            record held, its bytes at offset: "saved <status>"
//                                            ("99" without a change while another station's
//                                            scope runs on the file, which a form waits for)
//   zelta_station put <FILE.NVX> <offset> <hex> [key]   one save of the record: the bytes at
//                                            offset, the rest as stored: "put <status>"
//   zelta_station write <FILE.NVX> <hex>     adds the record whose bytes are given: "write <status>"
//   zelta_station delete <FILE.NVX> <key>    deletes the record: "delete <status>"
//   zelta_station scope <FILE.NVX>           begins a transaction scope: "held <status>"; then
//                                            "release" on stdin commits it: "released <status>"
// The key is the record's primary key bytes; "1" (PARAMET, EVENTOS) when not given.
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdlib>
#include <iostream>
#include <string>

using namespace zelta;

namespace {

// The layout and a blank record of the data file named `name`; false for a name not known.
bool file_of(const std::string& name, FileLayout& layout, std::string& blank)
{
    if (name == ParametRec::file_name()) {
        layout = ParametRec::file_layout();
        blank = ParametRec().bytes();
    } else if (name == EventosRec::file_name()) {
        layout = EventosRec::file_layout();
        blank = EventosRec().bytes();
    } else if (name == Funcion::file_name()) {
        layout = Funcion::file_layout();
        blank = Funcion().bytes();
    } else if (name == Recibos::file_name()) {
        layout = Recibos::file_layout();
        blank = Recibos().bytes();
    } else {
        return false;
    }
    return true;
}

void say(const std::string& s) { std::cout << s << std::endl; }

bool from_hex(const std::string& hex, std::string& out)
{
    if (hex.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string two = hex.substr(i, 2);
        const long v = std::strtol(two.c_str(), &end, 16);
        if (end != two.c_str() + 2)
            return false;
        out.push_back(static_cast<char>(v));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::string name = argv[2];
    FileLayout layout;
    std::string rec;
    if (!file_of(name, layout, rec))
        return 2;
    const KeyDef& primary = layout.keys.at(0);
    const std::string key = (mode == "hold" || mode == "delete") && argc > 3 ? argv[3]
                            : mode == "put" && argc > 5                         ? argv[5]
                                                                                : "1";
    if (key.size() > primary.length)
        return 2;
    rec.replace(primary.offset, key.size(), key);

    KeyedFile f(folders::data_file(name), layout);
    if (const FileStatus s = f.open(OpenMode::InputOutput); !s.ok()) {
        say("open " + s.str());
        return 1;
    }
    if (mode == "hold") {
        say("held " + f.read(rec, 0, Lock::Yes).str());
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line == "release")
                say("released " + f.unlock().str());
            if (line.rfind("save ", 0) != 0)
                continue;
            const std::size_t space = line.find(' ', 5);
            std::string bytes;
            const std::size_t offset = std::strtoul(line.c_str() + 5, nullptr, 10);
            if (space == std::string::npos || !from_hex(line.substr(space + 1), bytes) ||
                offset + bytes.size() > layout.record_length)
                return 2;
            // A form asks first whether another station's scope runs: a read with lock of a key
            // no record has answers "99" at once while one does.
            std::string probe(layout.record_length, '\xFF');
            FileStatus s = f.read(probe, 0, Lock::Yes);
            if (!(s == "99")) {
                rec.replace(offset, bytes.size(), bytes);
                s = f.rewrite(rec);
            }
            say("saved " + s.str());
        }
        return 0;
    }
    if (mode == "scope") {
        say("held " + f.begin_transaction().str());
        std::string line;
        while (std::getline(std::cin, line))
            if (line == "release")
                say("released " + f.commit().str());
        return 0;
    }
    if (mode == "write" && argc == 4) {
        std::string bytes;
        if (!from_hex(argv[3], bytes) || bytes.size() != layout.record_length)
            return 2;
        say("write " + f.write(bytes).str());
        return 0;
    }
    if (mode == "delete" && argc == 4) {
        say("delete " + f.remove(rec).str());
        return 0;
    }
    if (mode == "put" && (argc == 5 || argc == 6)) {
        std::string bytes;
        const std::size_t offset = std::strtoul(argv[3], nullptr, 10);
        if (!from_hex(argv[4], bytes) || offset + bytes.size() > layout.record_length)
            return 2;
        FileStatus s = f.read(rec, 0, Lock::Yes);
        if (s.ok()) {
            rec.replace(offset, bytes.size(), bytes);
            s = f.rewrite(rec);
        }
        say("put " + s.str());
        return 0;
    }
    return 2;
}
