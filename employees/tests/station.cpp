// A second station for the employee-form tests: a separate process with FUNCION.NVX and
// RECIBOS.NVX open for input-output, taking one command a line on stdin and answering one line
// with the file status:
//   hold <code>              reads employee <code> with its lock and keeps it
//   holdslip <code> <date> <type>   the same for a payslip (date YYYYMMDD)
//   release                  gives back every lock
//   write <code> [name]      writes a new employee record (a reservation without a name)
//   name <code> <name>       another station's save: the name changed under the lock
//   delete <code>            deletes the employee
#include "zelta/folders.h"
#include "zelta/keyed_file.h"
#include "zelta/records.h"

#include <iostream>
#include <sstream>
#include <string>

using namespace zelta;

int main()
{
    KeyedFile funcion(folders::data_file(Funcion::file_name()), Funcion::file_layout());
    KeyedFile recibos(folders::data_file(Recibos::file_name()), Recibos::file_layout());
    funcion.open(OpenMode::InputOutput);
    recibos.open(OpenMode::InputOutput);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        std::int64_t code = 0;
        in >> cmd >> code;
        std::string rest;
        std::getline(in >> std::ws, rest);
        Funcion e;
        e.set_codifun(code);
        FileStatus s;
        if (cmd == "hold") {
            s = funcion.read(e.bytes(), 0, Lock::Yes);
        } else if (cmd == "holdslip") {
            std::istringstream r(rest);
            std::int64_t date = 0, type = 0;
            r >> date >> type;
            Recibos p;
            p.set_key(code, date, type);
            s = recibos.read(p.bytes(), 0, Lock::Yes);
        } else if (cmd == "release") {
            s = funcion.unlock();
            recibos.unlock();
        } else if (cmd == "write") {
            e.set_nomefun(rest);
            if (!rest.empty())
                e.set_codifun_alt(code);
            s = funcion.write(e.bytes());
        } else if (cmd == "name") {
            s = funcion.read(e.bytes(), 0, Lock::Yes);
            if (s.ok()) {
                e.set_nomefun(rest);
                s = funcion.rewrite(e.bytes());
            }
        } else if (cmd == "delete") {
            s = funcion.remove(e.bytes());
        } else {
            s = "??";
        }
        std::cout << cmd << ' ' << s.str() << std::endl;
    }
    return 0;
}
