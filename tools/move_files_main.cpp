// zelta-move-files to-server | to-local: moves an installation's four data files between the
// SQLite databases of its data folder and the server named by ZELTA_DATABASE, in either
// direction, through the keyed-file layer alone.
// Nothing is copied while any target file holds records other than its source's (all four are
// checked first); each file is copied in one transaction scope, so that a killed run leaves each
// target file whole or empty and the next run copies only the rest, and counted again once
// landed. A file missing at the source is skipped, and said so; none at all is a failure.
// Exit status: 0 done, 1 refused or failed (or nothing to move), 2 wrong use or no server.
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

// Each line as it happens: whoever watches a long move sees how far it got.
void say(const std::string& s)
{
    std::printf("%s\n", s.c_str());
    std::fflush(stdout);
}
void complain(const std::string& s) { std::fprintf(stderr, "zelta-move-files: %s\n", s.c_str()); }

std::string failure(const std::string& what, const KeyedFile& f)
{
    return what + " (" + f.status().str() + (f.last_error().empty() ? "" : ": " + f.last_error()) + ")";
}

// The next record of an open file in primary-key order, its first at the first call: "10" past
// the last (an empty file too).
FileStatus next_record(KeyedFile& f, std::string& rec, bool& started)
{
    if (!started) {
        started = true;
        rec.assign(f.layout().record_length, '\0');
        const FileStatus s = f.start(rec, 0, Relation::GreaterOrEqual);
        if (!s.ok())
            return s == "23" ? FileStatus("10") : s;
    }
    return f.read_next(rec);
}

// Reads every record of an open file in primary-key order, handing each to `each`; the last
// read's status ("10" at the end).
template <class Each>
FileStatus each_record(KeyedFile& f, Each&& each)
{
    std::string rec;
    bool started = false;
    FileStatus s;
    while ((s = next_record(f, rec, started)).ok())
        if (!each(rec))
            return f.status();
    return s;
}

// "00" with `count` set, or the failing status.
FileStatus count_records(KeyedFile& f, long& count)
{
    count = 0;
    const FileStatus s = each_record(f, [&](const std::string&) { return ++count, true; });
    return s == "10" ? FileStatus("00") : s;
}

// A target file read beside its source, both in primary-key order.
struct Comparison {
    long held = 0;     // the target's records
    bool same = true;  // exactly the source's records
    bool source_failed = false;
};

// "00" with `c` set; otherwise the failing status, the source's when `c.source_failed`.
FileStatus compare_files(KeyedFile& source, KeyedFile& target, Comparison& c)
{
    c = {};
    std::string ours, theirs;
    bool target_started = false, source_started = false;
    auto source_next = [&] {
        const FileStatus s = next_record(source, theirs, source_started);
        c.source_failed = !s.ok() && s != "10";
        return s;
    };
    FileStatus t;
    while ((t = next_record(target, ours, target_started)).ok()) {
        ++c.held;
        if (!c.same)
            continue;
        const FileStatus s = source_next();
        if (c.source_failed)
            return s;
        c.same = s.ok() && theirs == ours;
    }
    if (t != "10")
        return t;
    if (c.same) {
        // Every record of the target matched: the source must have no more.
        const FileStatus s = source_next();
        if (c.source_failed)
            return s;
        c.same = s == "10";
    }
    return "00";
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
        if (s != "10") {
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
    const std::string server = "servidor (esquema " + server_schema() + ")", folder = folders::data_folder().string();
    const std::string there = to_server ? "no " + server : "em " + folder;
    say(to_server ? "de " + folder + " para o " + server : "do " + server + " para " + folder);
    if (!to_server && !folders::make_folder(folders::data_folder())) {
        complain("a pasta de dados " + folders::data_folder().string() + " não pode ser criada");
        return 1;
    }

    // Every file is checked before any is copied, so that a refusal changes nothing anywhere.
    // A target file holding exactly its source's records was copied by a run that did not get to
    // its end: it is left as it is.
    std::vector<const DataFile*> to_copy;
    std::size_t copied_before = 0;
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
        Comparison c;
        if (t == "35") {
            to_copy.push_back(&df);
        } else if (!t.ok()) {
            complain(failure(df.name + " " + there + " não pode ser verificado", target));
            refused = true;
        } else if (!compare_files(source, target, c).ok()) {
            complain(c.source_failed ? failure(df.name + ": a origem não pode ser lida", source)
                                     : failure(df.name + " " + there + " não pode ser verificado", target));
            refused = true;
        } else if (c.held == 0) {
            to_copy.push_back(&df);
        } else if (c.same) {
            say(df.name + ": já copiado (" + std::to_string(c.held) +
                (c.held == 1 ? " registro, igual ao da origem)" : " registros, iguais aos da origem)"));
            ++copied_before;
        } else {
            complain(df.name + " " + there + " já tem " + std::to_string(c.held) +
                     (c.held == 1 ? " registro" : " registros") + ": não é sobrescrito");
            refused = true;
        }
    }
    if (refused) {
        complain("nada foi copiado");
        return 1;
    }
    if (to_copy.empty() && copied_before == 0) {
        // Most likely the wrong data root or schema: not a move that succeeded.
        complain("nenhum arquivo de dados na origem: nada a mover");
        return 1;
    }
    for (const DataFile* df : to_copy)
        if (!copy_file(*df, from, to))
            return 1;
    const std::size_t moved = to_copy.size() + copied_before;
    say(std::to_string(moved) + (moved == 1 ? " arquivo movido " : " arquivos movidos ") +
        (to_server ? "para o servidor" : "para a pasta de dados"));
    return 0;
}
