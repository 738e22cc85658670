#pragma once
// The system password of the settings record. It is kept as a salted Argon2id hash in the
// record's filler bytes (PAR-FILLER), with PAR-SENHPAR left blank. A record whose hash and
// PAR-SENHPAR are both blank has no password: only an empty field logs in. A record that
// still holds a clear PAR-SENHPAR (written before the hash) is checked against it; the caller
// then moves it into the hash with set_password.
//
// The typed password is compared as the system does: letter case and leading blanks count,
// trailing blanks do not, and at most the 10 characters of PAR-SENHPAR are kept.
#include <string>
#include <string_view>

#include "zelta/records.h"

namespace zelta::ui {

enum class PasswordCheck {
    Wrong,
    Right,
    RightInClear,  // right, and the record still holds the password in the clear
};

// `typed` is the field's text as record bytes (Windows-1252).
PasswordCheck check_password(const ParametRec& rec, std::string_view typed);

// Stores `password` (record bytes; trailing blanks dropped, at most 10 characters) as a new
// hash and blanks PAR-SENHPAR; an empty password leaves both blank. False when the password
// is longer than 10 characters or the hash could not be made (the record is then unchanged).
bool set_password(ParametRec& rec, std::string_view password);

// True when the record asks for a password.
bool has_password(const ParametRec& rec);

// Overwrites a copy of a typed password before it is let go.
void wipe(std::string& secret);

}  // namespace zelta::ui
