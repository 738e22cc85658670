#pragma once
// The system's fixed folders, mapped once:
//   "\NorvexTecnologias\ZELTA\..." on the current drive -> $ZELTA_ROOT (default $HOME)/NorvexTecnologias/ZELTA/...
//   "C:\NorvexTecnologias\Temp", the station's own work folder -> $HOME/NorvexTecnologias/Temp (mode 0700)
//   the program folder -> the folder of the running executable
#include <filesystem>
#include <string>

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

}  // namespace zelta::folders
