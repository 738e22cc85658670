#pragma once
// Test helpers: L-LINK images (332 bytes) and calls through the C entry on the process-wide
// L-LINK.
#include "zelta/llink.h"
#include "zelta/nvxlib.h"

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace nvxtest {

using zelta::LLink;
using zelta::NumField;
using zelta::TextField;

struct Span {
    std::size_t offset;
    std::size_t length;
    Span(TextField f) : offset(f.offset), length(f.length) {}
    Span(NumField f) : offset(f.offset), length(f.length) {}
};

// A 332-byte image. The background defaults to '~' so that any stray write shows.
struct Image {
    std::string b;
    explicit Image(char fill = '~') : b(LLink::kLength, fill) {}
    explicit Image(std::string bytes) : b(std::move(bytes)) {}

    // Stores exactly `bytes`, blank-filled to the field's width.
    Image& put(Span f, std::string_view bytes)
    {
        std::string v(bytes.substr(0, f.length));
        v.resize(f.length, ' ');
        b.replace(f.offset, f.length, v);
        return *this;
    }
    std::string get(Span f) const { return b.substr(f.offset, f.length); }
};

// Copies the image into the process-wide L-LINK, calls NVXLIB() and returns what it holds then.
inline Image call(const Image& in)
{
    char* area = LLink::instance().data();
    std::memcpy(area, in.b.data(), LLink::kLength);
    NVXLIB();
    return Image(std::string(area, LLink::kLength));
}

// Offsets of the bytes that differ between the two images outside the given fields, as text
// ("" when there are none).
inline std::string changed_outside(const Image& before, const Image& after, std::initializer_list<Span> allowed)
{
    std::string out;
    for (std::size_t i = 0; i < LLink::kLength; ++i) {
        bool inside = false;
        for (const Span& s : allowed)
            inside = inside || (i >= s.offset && i < s.offset + s.length);
        if (!inside && before.b[i] != after.b[i])
            out += std::to_string(i) + " ";
    }
    return out;
}

// The text the words operations leave: the words after their leading blank, then "*" to the
// end, with one blank at the end when the words take an odd number of bytes.
inline std::string filled(std::string_view words_with_leading_blank)
{
    std::string t(words_with_leading_blank);
    while (t.size() + 2 <= 210)
        t += "**";
    if (t.size() < 210)
        t += ' ';
    return t;
}

}  // namespace nvxtest
