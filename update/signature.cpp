/*
 * Checks a file against its detached signature and reads the public key that this needs.
 * verify_file() first loads the signature, then feeds the context, the name and the file's bytes
 * to libsodium in that order, which must match the signer's byte for byte. Both files are opened
 * through open_regular(), which settles type and size on the open descriptor. Failures end in a
 * false or an empty result, with the reason in why when the caller gives one.
 */
#include "signature.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace zelta::update {

namespace {

// Closes the descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool fail(std::string* why, const std::string& what)
{
    if (why)
        *why = what;
    return false;
}

// A regular file of at most kMaxProgramFileBytes opened for reading without following a link at
// its last component.
int open_regular(const fs::path& p, std::string* why)
{
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the type check
    // below then refuses it. With O_NOFOLLOW a link at the last component makes the open itself
    // fail.
    const int fd = ::open(p.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        fail(why, p.string() + ": " + std::strerror(errno));
        return -1;
    }
    struct stat st {};
    // Asks the descriptor and not the path, so the file measured is the one read later, even if
    // the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        fail(why, p.string() + ": not a regular file");
        return -1;
    }
    if (static_cast<std::uint64_t>(st.st_size) > kMaxProgramFileBytes) {
        ::close(fd);
        fail(why, p.string() + ": larger than a program file can be");
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view hex)
{
    while (!hex.empty() && (hex.front() == ' ' || hex.front() == '\t' || hex.front() == '\n'))
        hex.remove_prefix(1);
    while (!hex.empty() && (hex.back() == ' ' || hex.back() == '\t' || hex.back() == '\n' || hex.back() == '\r'))
        hex.remove_suffix(1);
    // Checked before decoding: 32 bytes need exactly 64 digits.
    if (hex.size() != 2 * kPublicKeyBytes)
        return std::nullopt;
    PublicKey key{};
    std::size_t got = 0;
    // No characters to ignore are given, so a blank or colon between digits stops the decoding
    // early and is refused.
    if (sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), nullptr, &got, nullptr) != 0 ||
        got != key.size())
        return std::nullopt;
    return key;
}

std::optional<PublicKey> configured_public_key()
{
    const char* v = std::getenv(kPublicKeySetting);
    if (v == nullptr)
        return std::nullopt;
    return parse_public_key(v);
}

fs::path signature_path(const fs::path& file)
{
    fs::path s = file;
    s += kSignatureSuffix;
    return s;
}

bool verify_file(const fs::path& file, std::string_view name, const PublicKey& key, std::string* why)
{
    // A repeated call returns 1, not an error; only a negative value is a failure.
    if (sodium_init() < 0)
        return fail(why, "libsodium cannot start");

    unsigned char sig[kSignatureBytes];
    {
        Fd s(open_regular(signature_path(file), why));
        if (s.fd < 0)
            return false;
        // Exactly 64 bytes: a longer file is not a signature of ours.
        unsigned char extra[kSignatureBytes + 1];
        std::size_t got = 0;
        for (;;) {
            const ssize_t n = ::read(s.fd, extra + got, sizeof extra - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return fail(why, signature_path(file).string() + ": " + std::strerror(errno));
            // Short reads are added up until the end of the file or 65 bytes. A good file stops at
            // 64 by the end; the 65th byte shows one that is too long.
            if (n == 0 || (got += static_cast<std::size_t>(n)) == sizeof extra)
                break;
        }
        if (got != kSignatureBytes)
            return fail(why, signature_path(file).string() + ": not a signature");
        std::memcpy(sig, extra, kSignatureBytes);
    }

    Fd f(open_regular(file, why));
    if (f.fd < 0)
        return false;
    crypto_sign_state st;
    crypto_sign_init(&st);
    // The + 1 hashes the text's closing NUL too, the separator before the name.
    crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(kSignatureContext), std::strlen(kSignatureContext) + 1);
    crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(name.data()), name.size());
    const unsigned char nul = 0;
    crypto_sign_update(&st, &nul, 1);
    unsigned char buf[65536];
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(f.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(why, file.string() + ": " + std::strerror(errno));
        if (n == 0)
            break;
        // Grown since it was measured: whatever comes past the cap is never hashed.
        if ((total += static_cast<std::uint64_t>(n)) > kMaxProgramFileBytes)
            return fail(why, file.string() + ": larger than a program file can be");
        crypto_sign_update(&st, buf, static_cast<std::size_t>(n));
    }
    if (crypto_sign_final_verify(&st, sig, key.data()) != 0)
        return fail(why, file.string() + ": signature not valid");
    return true;
}

}  // namespace zelta::update
