#pragma once
// The system's fixed folders, mapped once:
//   "\NorvexTecnologias\ZELTA\..." on the current drive -> $ZELTA_ROOT (default $HOME)/NorvexTecnologias/ZELTA/...
//   "C:\NorvexTecnologias\Temp", the station's own work folder -> $HOME/NorvexTecnologias/Temp (mode 0700)
//   the program folder -> the folder of the running executable
#include <cstddef>
#include <cstdint>
#include <filesystem>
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
