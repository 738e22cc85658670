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
        complain(failure(df.name + ": a origem não pode ser aberta", source));
        return false;
    }
    if (!target.open(OpenMode::Output).ok()) {
        complain(failure(df.name + ": o destino não pode ser criado", target));
        return false;
    }
    long copied = 0;
    {
        TransactionScope scope(target);
        if (!scope.status().ok()) {
            complain(failure(df.name + ": o destino não aceita transação", target));
            return false;
        }
        bool written = true;
        const FileStatus s = each_record(source, [&](const std::string& rec) {
            written = target.write(rec).ok();
            copied += written;
            return written;
        });
        if (!written) {
            complain(failure(df.name + ": um registro não pôde ser gravado; nada deste arquivo foi copiado", target));
            return false;
        }
        if (s != "10" && s != "23") {
            complain(failure(df.name + ": um registro não pôde ser lido; nada deste arquivo foi copiado", source));
            return false;
        }
        if (!scope.commit().ok()) {
            complain(failure(df.name + ": a cópia não pôde ser confirmada; nada dela foi gravado", target));
            return false;
        }
    }
    target.close();
    KeyedFile check(path, df.layout, to);
    long landed = -1;
    if (!check.open(OpenMode::Input).ok() || !count_records(check, landed).ok() || landed != copied) {
        complain(df.name + ": " + std::to_string(copied) + " registro(s) copiado(s), mas " +
                 (landed < 0 ? std::string("a cópia não pode ser relida") : std::to_string(landed) + " no destino"));
        return false;
    }
    say(df.name + ": " + std::to_string(copied) + (copied == 1 ? " registro copiado" : " registros copiados"));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string direction = argc == 2 ? argv[1] : "";
    if (direction != "to-server" && direction != "to-local") {
        std::fprintf(stderr, "uso: zelta-move-files to-server | to-local\n");
        return 2;
    }
    if (server_setting().empty()) {
        complain("servidor não definido (ZELTA_DATABASE): não há para onde mover os arquivos");
        return 2;
    }
    const bool to_server = direction == "to-server";
    const Home from = to_server ? Home::Local : Home::Server, to = to_server ? Home::Server : Home::Local;
    const std::string server = "o servidor (esquema " + server_schema() + ")", folder = folders::data_folder().string();
    const std::string there = to_server ? "no servidor (esquema " + server_schema() + ")" : "em " + folder;
    say("de " + (to_server ? folder : server) + " para " + (to_server ? server : folder));
    if (!to_server && !folders::make_folder(folders::data_folder())) {
        complain("a pasta de dados " + folders::data_folder().string() + " não pode ser criada");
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
            say(df.name + ": inexistente na origem; não copiado");
            continue;
        }
        if (!s.ok()) {
            complain(failure(df.name + ": a origem não pode ser lida", source));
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
            complain(df.name + " " + there + " já tem " + std::to_string(held) +
                     (held == 1 ? " registro" : " registros") + ": não é sobrescrito");
            refused = true;
        } else {
            complain(failure(df.name + " " + there + " não pode ser verificado", target));
            refused = true;
        }
    }
    if (refused) {
        complain("nada foi copiado");
        return 1;
    }
    if (to_copy.empty()) {
        // Most likely the wrong data root or schema: not a move that succeeded.
        complain("nenhum arquivo de dados na origem: nada a mover");
        return 1;
    }
    for (const DataFile* df : to_copy)
        if (!copy_file(*df, from, to))
            return 1;
    say(std::to_string(to_copy.size()) + (to_copy.size() == 1 ? " arquivo movido " : " arquivos movidos ") +
        (to_server ? "para o servidor" : "para a pasta de dados"));
    return 0;
}
