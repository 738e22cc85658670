// The NVXLIB entry, the dispatch, and the typed calls that run the same dispatch on a private
// L-LINK.
#include "zelta/nvxlib.h"

#include "operations.h"
#include "zelta/llink.h"

#include <array>
#include <stdexcept>

namespace zelta::nvxlib {

void run(char* area)
{
    if (area == nullptr)
        return;
    LLink link(area);
    // The code is a number of two digits by the low four bits of each byte: " 1" is 01,
    // "1 " is 10. Anything but 01..05 leaves every byte as it was.
    switch (link.opcode()) {
    case DateInfo:
        detail::date_info(link);
        break;
    case TaxIdCheck:
        detail::taxid_check(link);
        break;
    case ValueInWords:
    case NumberInWords:
        detail::amount_in_words(link);
        break;
    case FoldText:
        detail::fold_text(link);
        break;
    default:
        break;
    }
}

namespace {

// A fresh, blank L-LINK of the typed call's own.
class PrivateLink {
public:
    PrivateLink() { bytes_.fill(' '); }
    LLink link() { return LLink(bytes_.data()); }
    void run(Operation op)
    {
        link().set_opcode(op);
        nvxlib::run(bytes_.data());
    }

private:
    std::array<char, LLink::kLength> bytes_;
};

std::string trimmed(const std::string& s) { return std::string(rtrim(s)); }

std::string in_words(Centavos value, Operation op)
{
    PrivateLink p;
    if (!p.link().set_value(value))
        throw std::out_of_range("amount outside 9(9)V99");
    p.run(op);
    return p.link().text();
}

}  // namespace

std::optional<DateFacts> date_facts(std::int64_t ddmmyyyy)
{
    PrivateLink p;
    LLink l = p.link();
    if (!l.set_date_a(ddmmyyyy))
        return std::nullopt;
    l.set_date_b(0);
    l.set_days_code(0);
    p.run(DateInfo);
    if (l.flag() != 'S')
        return std::nullopt;
    return DateFacts{l.weekday(), trimmed(l.text1()), trimmed(l.text2()), trimmed(l.month_name()),
                     trimmed(l.date_words())};
}

bool valid_date(std::int64_t ddmmyyyy) { return date_facts(ddmmyyyy).has_value(); }

std::optional<std::int64_t> add_days(std::int64_t ddmmyyyy, std::int64_t days)
{
    PrivateLink p;
    LLink l = p.link();
    if (!l.set_date_a(ddmmyyyy) || !l.set_days_code(days))
        return std::nullopt;
    l.set_date_b(0);
    p.run(DateInfo);
    if (l.flag() != 'S')
        return std::nullopt;
    return l.date_b();
}

std::optional<std::int64_t> days_between(std::int64_t from, std::int64_t to)
{
    // In the byte protocol a second date of 0 means "none"; as a date it is invalid.
    if (to == 0)
        return std::nullopt;
    PrivateLink p;
    LLink l = p.link();
    if (!l.set_date_a(from) || !l.set_date_b(to))
        return std::nullopt;
    l.set_days_code(0);
    p.run(DateInfo);
    if (l.flag() != 'S')
        return std::nullopt;
    return l.days_code();
}

bool cpf_valid(std::int64_t cpf)
{
    PrivateLink p;
    LLink l = p.link();
    if (!l.set_cpf(cpf))
        return false;
    l.set_flag('F');
    p.run(TaxIdCheck);
    return l.flag() == 'S';
}

bool cnpj_valid(std::int64_t cnpj)
{
    PrivateLink p;
    LLink l = p.link();
    if (!l.set_cnpj(cnpj))
        return false;
    l.set_flag(' ');
    p.run(TaxIdCheck);
    return l.flag() == 'S';
}

std::string value_in_words(Centavos value) { return in_words(value, ValueInWords); }

std::string number_in_words(Centavos value) { return in_words(value, NumberInWords); }

std::string fold_text(std::string_view cp1252)
{
    std::string out;
    out.reserve(cp1252.size());
    const std::size_t width = LLink::kText.length;
    for (std::size_t at = 0; at < cp1252.size(); at += width) {
        const std::string_view chunk = cp1252.substr(at, width);
        PrivateLink p;
        p.link().set_text(chunk);
        p.run(FoldText);
        out += p.link().text().substr(0, chunk.size());
    }
    return out;
}

}  // namespace zelta::nvxlib

extern "C" void NVXLIB(void)
{
    // Nothing may leave a C entry by exception; the library never fails a call. The only
    // failure here is a mis-sized L-LINK elsewhere, which the binding reports on stderr.
    try {
        zelta::nvxlib::run(zelta::LLink::instance().data());
    } catch (...) {
    }
}
