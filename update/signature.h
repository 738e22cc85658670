#pragma once
// Signatures of program files. Every file the maker publishes comes with a detached Ed25519
// signature (libsodium's multi-part Ed25519ph) in the file `<name>.sig`: 64 bytes over
//     "ZELTA-UPDATE-1" NUL, the file's name, NUL, the file's bytes
// so a signed file cannot be installed under another name. The maker's public key is the
// installation setting ZELTA_UPDATE_KEY (64 hex digits); without it nothing is accepted.
// Depends on libsodium only: the verifier program links it alone.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelta::update {

inline constexpr std::size_t kPublicKeyBytes = 32;
inline constexpr std::size_t kSignatureBytes = 64;
inline constexpr const char* kSignatureSuffix = ".sig";
inline constexpr const char* kSignatureContext = "ZELTA-UPDATE-1";  // followed by NUL
inline constexpr const char* kPublicKeySetting = "ZELTA_UPDATE_KEY";
// The largest program file (or signature file) the update fetches, checks or installs. Larger
// is refused unread: a server or a staged file could be any size, a sparse one included.
inline constexpr std::uint64_t kMaxProgramFileBytes = 256ULL << 20;

using PublicKey = std::array<unsigned char, kPublicKeyBytes>;

// A key written as 64 hex digits (surrounding blanks allowed); none for anything else.
std::optional<PublicKey> parse_public_key(std::string_view hex);
// The key of ZELTA_UPDATE_KEY; none when it is unset or not a key.
std::optional<PublicKey> configured_public_key();

// The signature file of `file`: the same folder, the name + ".sig".
std::filesystem::path signature_path(const std::filesystem::path& file);

// Whether `file` (a regular file, never reached through a link, of at most kMaxProgramFileBytes)
// and its signature file carry the maker's signature for the name `name`. A larger file is
// refused before a byte of it is read, and one that grows while it is read is cut at the cap.
// `why`, when given, says what failed.
bool verify_file(const std::filesystem::path& file, std::string_view name, const PublicKey& key,
                 std::string* why = nullptr);

}  // namespace zelta::update
