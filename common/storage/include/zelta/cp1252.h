#pragma once
// Windows-1252 is the byte encoding of every text in the records; the screen uses Unicode.
#include <stdexcept>
#include <string>
#include <string_view>

namespace zelta {

// Thrown when a text holds a character that has no Windows-1252 byte (or is not valid UTF-8:
// then `codepoint` is U+FFFD). The message names the character and its byte offset.
class EncodingError : public std::runtime_error {
public:
    EncodingError(const std::string& what, char32_t cp) : std::runtime_error(what), codepoint(cp) {}
    char32_t codepoint;
};

// UTF-8 text to Windows-1252 bytes. Throws EncodingError on a character without a byte
// (or on malformed UTF-8); nothing is dropped or replaced silently.
std::string to_cp1252(std::string_view utf8);

// Same, without throwing: false (and `out` untouched) when a character has no byte; `bad`
// receives the offending code point (U+FFFD for malformed UTF-8).
bool try_to_cp1252(std::string_view utf8, std::string& out, char32_t* bad = nullptr);

// Windows-1252 bytes to UTF-8. Always succeeds: the five unassigned bytes map to the C1
// controls of the same value, so every byte string survives a round trip.
std::string from_cp1252(std::string_view bytes);

// The Unicode code point of one Windows-1252 byte.
char32_t cp1252_to_unicode(unsigned char byte);

// The Windows-1252 byte of a code point, or -1 when it has none.
int unicode_to_cp1252(char32_t cp);

}  // namespace zelta
