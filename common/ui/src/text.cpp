/*
 * Converts between the CP1252 bytes of records and Qt strings, with UTF-8 as the step between.
 */
#include "zelta/ui/text.h"

#include "zelta/cp1252.h"

#include <QList>

namespace zelta::ui {

QString from_record(std::string_view cp1252)
{
    const std::string utf8 = from_cp1252(cp1252);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Drops trailing blanks only: " AB  " gives " AB", and an all-blank field gives an empty string.
QString from_field(std::string_view cp1252)
{
    std::size_t n = cp1252.size();
    while (n > 0 && cp1252[n - 1] == ' ')
        --n;
    return from_record(cp1252.substr(0, n));
}

bool try_to_record(const QString& text, std::string& out)
{
    const QByteArray utf8 = text.toUtf8();
    return try_to_cp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), out);
}

std::string to_record(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return to_cp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

// Refuses control characters, 0x7F to 0x9F included, and whatever has no CP1252 code. An empty
// text fits.
bool fits_text_field(const QString& text)
{
    for (const char32_t cp : text.toUcs4())
        if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || unicode_to_cp1252(cp) < 0)
            return false;
    return true;
}

}  // namespace zelta::ui
