#pragma once
// What the keyed-file tests and their second-station program share: the test file's layout and
// records, and (in the tests) the second station itself.
#include "zelta/keyed_file.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zelta::testing::keyed {

// 20-byte records: primary key bytes 0-4, alternate key bytes 5-7 with duplicates.
inline FileLayout layout() { return FileLayout{20, {KeyDef{0, 5, false}, KeyDef{5, 3, true}}}; }

// The same with a split key 2 that a later layout gained: the last byte, then the primary key.
inline FileLayout split_layout()
{
    FileLayout l = layout();
    l.keys.push_back(KeyDef{19, 1, true, {KeyPart{0, 5}}});
    return l;
}

inline std::string rec(int pk, int alt, char fill = 'x')
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05d%03d", pk, alt);
    return std::string(buf) + std::string(12, fill);
}

inline int pk_of(const std::string& r) { return std::stoi(r.substr(0, 5)); }

// A folder of the test's own, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/zelta-kf-XXXXXX";
        path_ = ::mkdtemp(tmpl);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace zelta::testing::keyed

#ifdef KEYED_FILE_CHILD
#include "child_process.h"

namespace zelta::testing::keyed {

// A second station: the child program, with its mode and arguments.
class Child : public zelta::testing::ChildProcess {
public:
    explicit Child(std::vector<std::string> args) : ChildProcess(with_program(std::move(args))) {}

private:
    static std::vector<std::string> with_program(std::vector<std::string> args)
    {
        args.insert(args.begin(), KEYED_FILE_CHILD);
        return args;
    }
};

}  // namespace zelta::testing::keyed
#endif
