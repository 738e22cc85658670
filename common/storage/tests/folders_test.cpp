// The folders' files that take their names whole: hidden files told in use or abandoned, a
// name claimed by one station at a time, a name given in one step.
#include "zelta/folders.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace zelta;

namespace {

class Folder {
public:
    Folder()
    {
        std::string t = (fs::temp_directory_path() / "zelta-folders-XXXXXX").string();
        path_ = ::mkdtemp(t.data()) ? fs::path(t) : fs::path();
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.insert(e.path().filename().string());
        return out;
    }

private:
    fs::path path_;
};

void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

std::string read(const fs::path& p)
{
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes `p` look unchanged for longer than a file in use ever is.
void age(const fs::path& p)
{
    const std::time_t then = std::time(nullptr) - folders::kAbandonedAfterSeconds - 60;
    const timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

}  // namespace

TEST(HiddenFiles, OnlyThoseNoStationHoldsAndUnchangedForAWhileAreCleared)
{
    Folder f;
    ASSERT_FALSE(f.path().empty());
    write(f.path() / ".zelta-Ab12Cd", "left by a station killed while printing");
    age(f.path() / ".zelta-Ab12Cd");
    write(f.path() / ".zelta-Ef34Gh", "a station's, written a moment ago");
    write(f.path() / "FCRACH0-0001.pdf", "a job's");
    age(f.path() / "FCRACH0-0001.pdf");
    fs::create_directory(f.path() / ".zelta-folder");
    age(f.path() / ".zelta-folder");
    folders::NameClaim held;
    ASSERT_TRUE(held.take(f.path() / "FCRACH0-0002.pdf"));
    age(f.path() / ".zelta-FCRACH0-0002.pdf.claim");  // held for long: still in use

    folders::clear_abandoned_files(f.path());
    EXPECT_EQ(f.names(), (std::set<std::string>{".zelta-Ef34Gh", "FCRACH0-0001.pdf", ".zelta-folder",
                                                ".zelta-FCRACH0-0002.pdf.claim"}));

    held.release();
    EXPECT_EQ(f.names().count(".zelta-FCRACH0-0002.pdf.claim"), 0u);
}

TEST(NameClaim, OneStationAtATimeAndNeverAGivenName)
{
    Folder f;
    const fs::path first = f.path() / "FTEST-0001.pdf";
    folders::NameClaim a, b;
    ASSERT_TRUE(a.take(first));
    errno = 0;
    EXPECT_FALSE(b.take(first));  // held by another
    EXPECT_EQ(errno, EEXIST);
    write(first, "the job of the station that held it");
    a.release();
    EXPECT_FALSE(b.take(first));  // given: never taken again
    EXPECT_EQ(errno, EEXIST);

    // A claim left by a station killed while it held it, or anything else planted at a claim's
    // name (a link): the number is passed over, never a failure, until the claim is cleared as
    // abandoned.
    const fs::path second = f.path() / "FTEST-0002.pdf";
    write(f.path() / ".zelta-FTEST-0002.pdf.claim", "");
    EXPECT_FALSE(b.take(second));
    EXPECT_EQ(errno, EEXIST);
    fs::create_symlink(f.path() / "nowhere", f.path() / ".zelta-FTEST-0003.pdf.claim");
    EXPECT_FALSE(b.take(f.path() / "FTEST-0003.pdf"));
    EXPECT_EQ(errno, EEXIST);
    age(f.path() / ".zelta-FTEST-0002.pdf.claim");
    folders::clear_abandoned_files(f.path());
    EXPECT_TRUE(b.take(second));
    b.release();
    EXPECT_EQ(f.names(), (std::set<std::string>{"FTEST-0001.pdf", ".zelta-FTEST-0003.pdf.claim"}));
}

TEST(NameFile, AWholeFileReplacesWhatStandsInOneStep)
{
    Folder f;
    const fs::path final = f.path() / "saida.pdf";
    write(final, "the earlier job");
    fs::path named;
    std::string error;
    const int fd = folders::open_unnamed_file(f.path(), named, &error);
    ASSERT_GE(fd, 0) << error;
    ASSERT_TRUE(folders::write_whole_at(fd, std::string("the new job"), 0));
    EXPECT_EQ(read(final), "the earlier job");  // nothing of it shows before its name
    ASSERT_TRUE(folders::name_file(fd, named, final)) << std::strerror(errno);
    ::close(fd);
    EXPECT_EQ(read(final), "the new job");
    EXPECT_EQ(f.names(), (std::set<std::string>{"saida.pdf"}));  // and no hidden name left
}
