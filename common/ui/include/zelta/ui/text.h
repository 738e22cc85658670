#pragma once
// The form boundary: records hold Windows-1252 bytes, the screen holds QString. These are the
// only conversions between the two.
#include <QString>

#include <string>
#include <string_view>

namespace zelta::ui {

// Record bytes to screen text (every byte has a character).
QString from_record(std::string_view cp1252);
// The same without the trailing blanks of the field.
QString from_field(std::string_view cp1252);

// Screen text to record bytes. False (and `out` untouched) when a character has no
// Windows-1252 byte.
bool try_to_record(const QString& text, std::string& out);
// Throws zelta::EncodingError on a character without a byte.
std::string to_record(const QString& text);

// True when `text` may stand in a text field: every character has a Windows-1252 byte and none
// is a control character (C0, DEL or C1), which would end up inside the record's field, the
// name index or a printed line.
bool fits_text_field(const QString& text);

}  // namespace zelta::ui
