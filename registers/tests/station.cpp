// A second station for the register tests: a separate process that holds record "1" of a data
// file, or changes bytes of it, and says what it has done on stdout.
//   station hold <FILE.NVX>                    holds the record until stdin says "release"
//   station put <FILE.NVX> <offset> <hex>      one save: the bytes at offset, the rest as stored
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <cstdlib>
#include <iostream>
#include <string>

using namespace zelta;

namespace {

FileLayout layout_of(const std::string& name)
{
    return name == EventosRec::file_name() ? EventosRec::file_layout() : ParametRec::file_layout();
}

void say(const std::string& s) { std::cout << s << std::endl; }

std::string from_hex(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::string name = argv[2];
    const FileLayout layout = layout_of(name);
    KeyedFile f(folders::data_file(name), layout);
    std::string rec(layout.record_length, ' ');
    rec[0] = '1';
    if (mode == "hold") {
        f.open(OpenMode::InputOutput);
        say("held " + f.read(rec, 0, Lock::Yes).str());
        std::string line;
        while (std::getline(std::cin, line))
            if (line == "release")
                say("released " + f.unlock().str());
        return 0;
    }
    if (mode == "put" && argc == 5) {
        f.open(OpenMode::InputOutput);
        FileStatus s = f.read(rec, 0, Lock::Yes);
        if (s.ok()) {
            const std::string bytes = from_hex(argv[4]);
            rec.replace(std::strtoul(argv[3], nullptr, 10), bytes.size(), bytes);
            s = f.rewrite(rec);
        }
        say("put " + s.str());
        return 0;
    }
    return 2;
}
