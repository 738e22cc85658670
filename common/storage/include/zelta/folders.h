#pragma once
// The system's fixed folders, mapped once:
//   "\NorvexTecnologias\ZELTA\..." on the current drive -> $ZELTA_ROOT (default $HOME)/NorvexTecnologias/ZELTA/...
//   "C:\NorvexTecnologias\Temp", the station's own work folder -> $HOME/NorvexTecnologias/Temp (mode 0700)
//   the program folder -> the folder of the running executable
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sys/types.h>
#include <string>
#include <string_view>

namespace zelta::folders {

std::filesystem::path data_root();       // $ZELTA_ROOT, else $HOME
std::filesystem::path system_folder();   // <root>/NorvexTecnologias/ZELTA
std::filesystem::path data_folder();     // .../ZELTA/Arquivos (PARAMET.NVX ...)
std::filesystem::path photo_folder();    // .../ZELTA/Fotos
std::filesystem::path staging_folder();  // .../ZELTA/Atual
std::filesystem::path work_folder();     // $HOME/NorvexTecnologias/Temp
std::filesystem::path program_folder();  // folder of /proc/self/exe

// A data file by its system name ("PARAMET.NVX").
std::filesystem::path data_file(const std::string& name);
// A file of the work folder by its system name ("ARQSOR.NVX", "FORMPRT.PRT").
std::filesystem::path work_file(const std::string& name);

// Creates the work folder if missing (0700) and checks that it is a real folder owned by this
// user and private to it. False with `error` set when it is not.
bool ensure_work_folder(std::string* error = nullptr);

// Creates a folder and its parents; an existing folder is no error.
bool make_folder(const std::filesystem::path& p, std::string* error = nullptr);

// open(2) of a work-folder file that never follows a symbolic link (O_NOFOLLOW, O_CLOEXEC).
int open_private(const std::filesystem::path& p, int flags, int mode = 0600);

// A file of `folder` (mode 0600) that no name reaches, for read and write: nothing of it outlives
// its descriptor, a kill included. Where the folder's file system has no unnamed files, the file
// is made under a hidden name: `named` then holds it and the caller removes it (or gives it its
// name), else `named` is empty. -1 with `error` set when neither can be made.
// The file is held (flock) while it is open, so that a station's hidden files in use are told
// from those of a station killed on its way, which the open clears from the folder first.
int open_unnamed_file(const std::filesystem::path& folder, std::filesystem::path& named, std::string* error);

// Gives an unnamed file (`named` empty) or a hidden one (`named`) the name `final` in one step,
// replacing what stands there (a reader meets the old file or the new one, never a part), then
// syncs the folder, so that the name outlasts a power cut. Needs no hard links: folders on
// file systems without them (vfat, exFAT, many FUSE mounts) take names too. False with errno set;
// when only the folder could not be synced, a new name is taken back, and a file replaced stays
// replaced by the new one.
bool name_file(int fd, const std::filesystem::path& named, const std::filesystem::path& final);

// Syncs a folder's entries to the disk (the names made or removed in it).
bool sync_folder(const std::filesystem::path& folder);

// Removes the hidden files of `folder` that stations killed on their way left (unnamed files given
// a hidden name, hidden files of file systems without unnamed files, claims of names): those no
// station holds and that have not changed for kAbandonedAfterSeconds. The age spares a file in
// use on another machine of a network file system whose locks do not cross machines.
constexpr long kAbandonedAfterSeconds = 600;
void clear_abandoned_files(const std::filesystem::path& folder);

// A name of a folder shared by stations, held by this station alone until it lets it go (its
// destructor): two stations that look for the first free name never take one, and neither
// overwrites the other, on any file system (no hard links needed). A claim left by a station
// killed while holding it is cleared as abandoned by the next unnamed file made in the folder.
class NameClaim {
public:
    NameClaim() = default;
    NameClaim(const NameClaim&) = delete;
    NameClaim& operator=(const NameClaim&) = delete;
    ~NameClaim();
    // True when `final` is free and now held by this station; false with errno EEXIST when it
    // stands or another station holds it, other errno on a failure.
    bool take(const std::filesystem::path& final);
    void release();

private:
    int fd_ = -1;
    std::filesystem::path claim_;
};

// All of `bytes` written at `at`, or read into `bytes` (its size) from `at`; EINTR retried.
// False with errno set (EIO at an early end of the file; a short write is followed until the
// system tells its failure: ENOSPC, EFBIG, EDQUOT, EIO).
bool write_whole_at(int fd, const char* bytes, std::size_t size, off_t at);
bool write_whole_at(int fd, const std::string& bytes, off_t at);
bool read_whole_at(int fd, std::string& bytes, off_t at);

enum class ReadResult { Ok, Missing, NotAFile, TooLarge, Error };

// Reads a regular file whole, never through a symbolic link and never waiting on a named pipe or
// a device (NotAFile). `error` names the reason.
ReadResult read_file_nofollow(const std::filesystem::path& p, std::size_t max_bytes, std::string& out,
                              std::string* error);

// An employee's photo in the photo folder: "<six digits>.bmp".
std::string photo_name(std::int64_t code);

// A photo named by a picture field: a plain file name of the photo folder, alone or after
// "\NorvexTecnologias\ZELTA\Fotos\" (any case). Only a regular file inside the folder, of at
// most 32 MiB, is read; the bytes are not decoded. Refused: a name that leaves the folder, a link,
// a pipe or anything else that is no regular file. `error` names the file, or why it was not read.
enum class PhotoRead { Ok, Refused, Missing, Unreadable };
PhotoRead read_photo(std::string_view field, std::string& bytes, std::string* error);

}  // namespace zelta::folders
