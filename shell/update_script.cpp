/*
 * Builds a shell script as one string and offers the means to put it on disk.
 * current_update_places collects the paths, the process number and the key; update_script_text
 * turns them into text without touching any file; write_whole can then store that text through a
 * temporary file and a rename. The script runs later as a process of its own, so what it needs
 * from this run is written into its first lines as literals. The functions share no state, and
 * update_pending and desktop_folder ask the file system afresh at each call.
 */
#include "update_script.h"

#include "signature.h"
#include "zelta/folders.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::shell {

namespace {

// A word for sh: single-quoted, each quote written as '\''.
std::string sh_quote(const std::string& s)
{
    // Inside single quotes sh expands nothing, so blanks, $ and backquotes stay literal. A quote
    // cannot be escaped there: it ends the string, adds an escaped quote and starts again, so a'b
    // becomes 'a'\''b'. Empty input gives '', still one word.
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    out += "'";
    return out;
}

// The key is written into the script without quotes, so this test is also what keeps shell
// characters out of that line. The cast is needed because isxdigit is undefined for a negative
// char.
bool hex_key(const std::string& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

UpdatePlaces current_update_places()
{
    UpdatePlaces p;
    p.script = folders::work_file(kUpdateScriptName);
    p.staging = folders::staging_folder();
    p.program_folder = folders::program_folder();
    std::error_code ec;
    // The kernel's own path of the executable, the same form the script's readlink gets later, so
    // that the two can be compared as text. A failure leaves the path empty instead of throwing.
    p.program = fs::read_symlink("/proc/self/exe", ec);
    p.pid = static_cast<long>(::getpid());
    // The value is taken as it stands; its form is checked only when the script's text is built.
    if (const char* key = std::getenv("ZELTA_UPDATE_KEY"))
        p.update_key = key;
    return p;
}

std::string update_script_text(const UpdatePlaces& p)
{
    // One more than a signature's size: dd reads at most this many bytes and the script then asks
    // for fewer, so a file that fills the count is known to be too long.
    const std::string sig_cut = std::to_string(update::kSignatureBytes + 1);
    const std::string cap = std::to_string(kMaxProgramFileBytes);
    const std::string past_cap = std::to_string(kMaxProgramFileBytes + 1);
    // A shift by 20 bits divides by 1048576, which turns bytes into whole MiB for the message.
    const std::string mib = std::to_string(kMaxProgramFileBytes >> 20);
    const std::string not_plain = "n\xC3\xA3o \xC3\xA9 um arquivo comum, n\xC3\xA3o instalado";
    const std::string too_large = "maior que " + mib + " MiB, n\xC3\xA3o instalado";
    // The literal is split because a hex escape takes in every hex digit after it, and the d and e
    // of the next word are such digits.
    const std::string not_copied = "n\xC3\xA3o p\xC3\xB4" "de ser copiado, n\xC3\xA3o instalado";
    std::string s;
    s += "#!/bin/sh\n";
    s += "# Zelta: installs the program files staged by the program update over the program folder,\n";
    s += "# once Zelta has ended; then removes the work-folder copy of this script.\n";
    s += "# Only files that the verifier accepts (signature checked) are installed; the others stay\n";
    s += "# in the staging folder. Without the verifier nothing is installed. Each file is copied\n";
    s += "# first into a private folder: that copy is verified and installed, never the shared one.\n";
    s += "# The installed file is a new file of whoever runs this, with a fixed mode (programs and\n";
    s += "# libraries 0755, the rest 0644): nothing of the staged file's mode or owner is kept.\n";
    s += "staging=" + sh_quote(p.staging.string()) + "\n";
    s += "program_folder=" + sh_quote(p.program_folder.string()) + "\n";
    s += "program=" + sh_quote(p.program.string()) + "\n";
    s += "work=" + sh_quote(p.script.parent_path().string()) + "\n";
    s += "pid=" + std::to_string(p.pid) + "\n";
    s += "verifier=\"$program_folder/" + std::string(kVerifierName) + "\"\n";
    // A key of another form is left out, and the verifier then sees whatever ZELTA_UPDATE_KEY the
    // session running the script has.
    if (hex_key(p.update_key))
        s += "ZELTA_UPDATE_KEY=" + p.update_key + "\nexport ZELTA_UPDATE_KEY\n";
    s += "elf=$(printf '\\177ELF')\n";
    // What the script creates, dd's copies included, starts closed to group and others; chmod
    // gives an installed file its final mode.
    s += "umask 077\n";
    s += "\n";
    s += "# Wait until that Zelta has ended (the number may belong to another program by now).\n";
    // Linux adds " (deleted)" to the exe link once the executable's file is unlinked or replaced,
    // so both spellings mean that the program is still running. Any other path means the number
    // was reused, and the wait ends.
    s += "while [ -e \"/proc/$pid\" ]; do\n";
    s += "    running=$(readlink \"/proc/$pid/exe\" 2>/dev/null)\n";
    s += "    [ \"$running\" = \"$program\" ] || [ \"$running\" = \"$program (deleted)\" ] || break\n";
    s += "    sleep 1\n";
    s += "done\n";
    s += "\n";
    s += "if [ -f \"$verifier\" ] && [ -x \"$verifier\" ] && [ ! -L \"$verifier\" ]; then\n";
    s += "    for staged in \"$staging\"/*; do\n";
    // Cuts everything up to the last slash: /a/b.so gives b.so. Signature files are passed over as
    // entries because each is read along with the file it signs.
    s += "        name=${staged##*/}\n";
    s += "        case \"$name\" in *.sig) continue ;; esac\n";
    // -e follows links and fails on a dangling one, so -L is asked too; such a link then gets its
    // message below rather than being skipped in silence.
    s += "        [ -e \"$staged\" ] || [ -L \"$staged\" ] || continue\n";  // an empty folder's pattern
    s += "        if [ -L \"$staged\" ] || [ ! -f \"$staged\" ]; then\n";
    s += "            echo \"Atualizar.sh: $name " + not_plain + "\" >&2\n";
    s += "            continue\n";
    s += "        fi\n";
    // A staged file can be sparse: its copy would write it out in full into the work folder.
    // One past the cap is refused before any copy, and no copy holds more than one byte past it.
    s += "        if ! size=$(stat -c %s -- \"$staged\"); then\n";
    s += "            echo \"Atualizar.sh: $name " + not_copied + "\" >&2\n";
    s += "            continue\n";
    s += "        elif [ \"$size\" -gt " + cap + " ]; then\n";
    s += "            echo \"Atualizar.sh: $name " + too_large + "\" >&2\n";
    s += "            continue\n";
    s += "        fi\n";
    // From here on no branch may use continue: the rm -rf at the end of the loop has to be
    // reached, or the private folder would stay behind.
    s += "        private=$(mktemp -d \"$work/.instalar.XXXXXX\") || continue\n";
    s += "        copy=\"$private/$name\"\n";
    s += "        sig=\"$staged.sig\"\n";
    // The signature passes the program file's tests, and its copy is cut at one byte past a
    // signature: a longer one installs nothing. Both copies open without following a link and
    // without waiting for a writer, so a link or a pipe swapped in after the tests copies nothing.
    s += "        if ! dd if=\"$staged\" of=\"$copy\" bs=65536 count=" + past_cap +
         " iflag=count_bytes,nofollow,nonblock status=none; then\n";
    s += "            echo \"Atualizar.sh: $name " + not_copied + "\" >&2\n";
    // Measured again on the copy, since the staged file may have grown after stat. With
    // count_bytes dd's count is in bytes, not blocks, so an oversized file stops at one past the
    // cap and is caught here.
    s += "        elif [ $(wc -c < \"$copy\") -gt " + cap + " ]; then\n";
    s += "            echo \"Atualizar.sh: $name " + too_large + "\" >&2\n";
    // Either there is no signature file at all or it is a regular one that was copied in full
    // beside the copy; in both cases the verifier still decides. The braces are needed because sh
    // gives && and || the same precedence.
    s += "        elif { { [ ! -e \"$sig\" ] && [ ! -L \"$sig\" ]; } ||\n";
    s += "              { [ -f \"$sig\" ] && [ ! -L \"$sig\" ] &&\n";
    s += "                dd if=\"$sig\" of=\"$copy.sig\" bs=" + sig_cut + " count=1 iflag=nofollow,nonblock status=none &&\n";
    s += "                [ $(wc -c < \"$copy.sig\") -lt " + sig_cut + " ]; }; } &&\n";
    s += "            \"$verifier\" \"$copy\"; then\n";
    // The content decides the mode, not the name: four bytes equal to the ELF mark, or a start of
    // #!, give 0755.
    s += "            case $(head -c 4 -- \"$copy\") in\n";
    s += "                \"$elf\" | \"#!\"*) mode=0755 ;;\n";
    s += "                *) mode=0644 ;;\n";
    s += "            esac\n";
    // The new file is made in the program folder itself so that mv is a plain rename: the name
    // leads to the old file or the complete new one, never to a half-written one. The staged pair
    // is removed only after that, so a failed install can be tried again.
    s += "            if new=$(mktemp \"$program_folder/.$name.XXXXXX\") &&\n";
    s += "                cat -- \"$copy\" > \"$new\" && chmod \"$mode\" -- \"$new\" &&\n";
    s += "                mv -f -- \"$new\" \"$program_folder/$name\"; then\n";
    s += "                rm -f -- \"$staged\" \"$staged.sig\"\n";
    s += "            else\n";
    s += "                rm -f -- \"$new\"\n";
    s += "            fi\n";
    s += "        else\n";
    s += "            echo \"Atualizar.sh: $name sem assinatura v\xC3\xA1lida, n\xC3\xA3o instalado\" >&2\n";
    s += "        fi\n";
    s += "        rm -rf -- \"$private\"\n";
    s += "    done\n";
    s += "else\n";
    s += "    echo \"Atualizar.sh: verificador de assinaturas ausente, nada instalado\" >&2\n";
    s += "fi\n";
    // Reached with or without a verifier; files that were not installed wait in the staging folder
    // for a later script.
    s += "rm -f -- " + sh_quote(p.script.string()) + "\n";
    return s;
}

bool write_whole(const fs::path& target, const std::string& content, std::string* error)
{
    auto fail = [&](const std::string& what) {
        if (error)
            *error = target.string() + ": " + what;
        return false;
    };
    // The temporary file has to be beside the target because rename cannot cross file systems.
    // mkostemp writes the real name into tmpl, which rename and unlink then use.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(std::strerror(errno));
    bool ok = ::fchmod(fd, 0700) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each round goes on from done, and an interrupted
    // call is repeated. Empty content skips the loop and gives an empty file.
    while (ok && done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<std::size_t>(n);
    }
    // The data must be on disk before the rename, or a power cut could leave the target's name on
    // an incomplete file.
    ok = ok && ::fsync(fd) == 0;
    const int saved = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(tmpl.c_str(), target.c_str()) == 0)
        return true;
    // The text is fetched before unlink, which may change errno.
    const std::string why = std::strerror(ok ? errno : saved);
    ::unlink(tmpl.c_str());
    return fail(why);
}

// The home folder is recognised by file identity, not by spelling, so a link leading to it counts
// as home too.
fs::path desktop_folder()
{
    const QString d = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (d.isEmpty())
        return {};
    const fs::path p = d.toStdString();
    std::error_code ec;
    if (!fs::is_directory(p, ec))
        return {};
    // Without a desktop, Qt names the home folder itself: that is no desktop.
    if (fs::equivalent(p, fs::path(QDir::homePath().toStdString()), ec))
        return {};
    return p;
}

bool update_pending()
{
    const fs::path marker = folders::staging_folder() / kPendingMarkerName;
    struct stat st {};
    if (::stat(marker.c_str(), &st) == 0)
        return true;
    // ENOENT and ENOTDIR prove that the path does not exist; an error such as EACCES proves
    // nothing, so it answers true.
    return !(errno == ENOENT || errno == ENOTDIR);
}

}  // namespace zelta::shell
