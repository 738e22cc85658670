// Another station for the lookup tests: holds the lock on one record of a data file until told
// to let it go.
//   lookups_lock_holder <path> <PARAMET.NVX|EVENTOS.NVX|FUNCION.NVX|RECIBOS.NVX> <key>
// Prints "locked <status>" once it holds the record, then reads commands from stdin:
// "release" unlocks and prints "released <status>". It ends at the end of its input.
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <iostream>
#include <string>

using namespace zelta;

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string name = argv[2];
    FileLayout layout;
    std::string record;
    if (name == ParametRec::file_name()) {
        layout = ParametRec::file_layout();
        record = ParametRec().bytes();
    } else if (name == EventosRec::file_name()) {
        layout = EventosRec::file_layout();
        record = EventosRec().bytes();
    } else if (name == Funcion::file_name()) {
        layout = Funcion::file_layout();
        record = Funcion().bytes();
    } else if (name == Recibos::file_name()) {
        layout = Recibos::file_layout();
        record = Recibos().bytes();
    } else {
        return 2;
    }
    const std::string key = argv[3];
    const KeyDef& primary = layout.keys.at(0);
    if (key.size() != primary.length)
        return 2;
    record.replace(primary.offset, primary.length, key);

    KeyedFile f(argv[1], layout);
    if (!f.open(OpenMode::InputOutput).ok()) {
        std::cout << "open " << f.status().str() << std::endl;
        return 1;
    }
    std::cout << "locked " << f.read(record, 0, Lock::Yes).str() << std::endl;
    std::string line;
    while (std::getline(std::cin, line))
        if (line == "release")
            std::cout << "released " << f.unlock().str() << std::endl;
    return 0;
}
