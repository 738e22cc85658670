/*
 * Checks and sets the password kept in a ParametRec. set_password stores an argon2id hash in the
 * filler and empties senhpar; check_password goes by that hash when there is one and otherwise
 * compares with senhpar as it stands. Trailing blanks count on neither side.
 */
#include "zelta/ui/password.h"

#include <sodium.h>

#include <string>

namespace zelta::ui {

namespace {

constexpr std::string_view kHashPrefix = "$argon2id$";
constexpr std::size_t kPasswordWidth = 10;  // PAR-SENHPAR

std::string_view rtrim_blanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The stored hash, or empty when the filler holds none.
std::string stored_hash(const ParametRec& rec)
{
    const std::string filler = rec.filler();
    const std::string_view h = rtrim_blanks(filler);
    if (h.substr(0, kHashPrefix.size()) != kHashPrefix)
        return {};
    return std::string(h);
}

bool sodium_ready()
{
    // Runs sodium_init once and keeps the result; it returns 1, not an error, when the library was
    // already set up.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

PasswordCheck check_password(const ParametRec& rec, std::string_view typed)
{
    const std::string_view pw = rtrim_blanks(typed);
    std::string hash = stored_hash(rec);
    if (!hash.empty()) {
        // set_password takes no more than 10 characters, so a longer entry is refused without the
        // cost of hashing.
        if (pw.size() > kPasswordWidth || !sodium_ready())
            return PasswordCheck::Wrong;
        const bool right = crypto_pwhash_str_verify(hash.c_str(), pw.data(), pw.size()) == 0;
        return right ? PasswordCheck::Right : PasswordCheck::Wrong;
    }
    const std::string clear = rec.senhpar();
    const std::string_view stored = rtrim_blanks(clear);
    // The system's comparison: the typed text blank-extended against the 10 stored characters.
    const bool right = pw == stored;
    if (!right)
        return PasswordCheck::Wrong;
    // Empty against empty is plain Right: there is no clear password to report.
    return stored.empty() ? PasswordCheck::Right : PasswordCheck::RightInClear;
}

bool set_password(ParametRec& rec, std::string_view password)
{
    const std::string_view pw = rtrim_blanks(password);
    if (pw.size() > kPasswordWidth)
        return false;
    if (pw.empty()) {
        rec.set_filler("");
        rec.set_senhpar("");
        return true;
    }
    if (!sodium_ready())
        return false;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.data(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return false;
    const std::string_view hash(out);
    // The hash must fit the filler whole and start with the prefix stored_hash looks for.
    // Otherwise the record is left as it was.
    if (hash.size() > ParametRec::kParFiller.length || hash.substr(0, kHashPrefix.size()) != kHashPrefix) {
        sodium_memzero(out, sizeof out);
        return false;
    }
    rec.set_filler(hash);
    rec.set_senhpar("");
    sodium_memzero(out, sizeof out);
    return true;
}

bool has_password(const ParametRec& rec)
{
    return !stored_hash(rec).empty() || !rtrim_blanks(rec.senhpar()).empty();
}

void wipe(std::string& secret)
{
    // Overwritten before clear(), which only resets the length and may leave the characters in
    // memory.
    if (!secret.empty())
        sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace zelta::ui
