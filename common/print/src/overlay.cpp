/*
 * Turns the JSON text of an overlay into a checked Overlay: paper, fonts, fixed drawings and the
 * groups that say where records print. load_overlay makes a file name from the module's 8-byte
 * name, reads the file and hands its text to parse_overlay, which walks the document with a single
 * Checker. Checker's methods return false at the first problem and leave its text in `error`, so a
 * chain of checks joined by || stops there. The result is built in a local Overlay and moved to
 * the caller after the last check, so a refused document leaves the caller's Overlay as it was.
 */
#include "zelta/print/overlay.h"

#include "private_file.h"
#include "zelta/folders.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <set>

namespace zelta::print {

namespace {

constexpr std::size_t kMaxOverlayBytes = 4 * 1024 * 1024;
// Default upper limit for number(), whose default lower limit is 0, and the limit on either side
// of zero for numbers(). A field's x therefore cannot be negative, while a slot, line or box
// coordinate can go down to -2000.
constexpr double kMaxMillimetres = 2000.0;

// Collects the first problem found, with the path of the element ("groups.DET01.fields[2].x").
struct Checker {
    std::string error;

    bool fail(const std::string& where, const std::string& what)
    {
        // A later failure does not replace the first text. The false result lets a caller report
        // and leave in one return statement.
        if (error.empty())
            error = where + ": " + what;
        return false;
    }

    // Refuses a key outside `allowed`, so a misspelt optional key such as "algin" is reported
    // instead of quietly leaving the default in place.
    bool keys(const QJsonObject& o, const std::string& where, std::initializer_list<const char*> allowed)
    {
        for (auto it = o.begin(); it != o.end(); ++it) {
            const std::string k = it.key().toStdString();
            // These two are accepted in every object checked here, whatever its kind, and their
            // values are not looked at.
            if (k == "name" || k == "comment")
                continue;
            if (std::none_of(allowed.begin(), allowed.end(), [&](const char* a) { return k == a; }))
                return fail(where, "chave desconhecida \"" + k + "\"");
        }
        return true;
    }

    // An absent optional key succeeds and leaves `out` alone, so the caller's initial value is the
    // default. Both limits are inclusive: with the default ones 0 and 2000 pass, -1 and 2000.5 do
    // not.
    bool number(const QJsonObject& o, const char* key, const std::string& where, double& out, bool required,
                double min = 0.0, double max = kMaxMillimetres)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined()) {
            if (required)
                return fail(where, std::string("falta \"") + key + "\"");
            return true;
        }
        if (!v.isDouble() || !std::isfinite(v.toDouble()) || v.toDouble() < min || v.toDouble() > max)
            return fail(where + "." + key, "número fora dos limites");
        out = v.toDouble();
        return true;
    }

    // Reads through number() with its own limits in place of the millimetre ones, which is how an
    // offset may reach 1000000. Integers of that size are exact in a double, so the conversions
    // lose nothing.
    bool count(const QJsonObject& o, const char* key, const std::string& where, std::size_t& out, bool required,
               std::size_t min, std::size_t max)
    {
        double d = 0;
        if (!number(o, key, where, d, required, static_cast<double>(min), static_cast<double>(max)))
            return false;
        // number() also succeeds for an absent optional key, with d still 0. Leaving here keeps
        // the caller's value from being overwritten by that 0.
        if (!o.contains(QLatin1String(key)))
            return true;
        // JSON has a single number type: 3 and 3.0 both pass, 2.5 is refused instead of being cut
        // to 2.
        if (d != std::floor(d))
            return fail(where + "." + key, "deve ser inteiro");
        out = static_cast<std::size_t>(d);
        return true;
    }

    bool text(const QJsonObject& o, const char* key, const std::string& where, std::string& out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isString())
            return fail(where + "." + key, "deve ser texto");
        out = v.toString().toStdString();
        return true;
    }

    bool boolean(const QJsonObject& o, const char* key, const std::string& where, bool& out)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined())
            return true;
        if (!v.isBool())
            return fail(where + "." + key, "deve ser true ou false");
        out = v.toBool();
        return true;
    }

    bool align(const QJsonObject& o, const std::string& where, Align& out)
    {
        // text() leaves this value alone when the key is absent, so no "align" means left. An
        // empty string is present, matches no name and is refused.
        std::string a = "left";
        if (!text(o, "align", where, a))
            return false;
        if (a == "left")
            out = Align::Left;
        else if (a == "right")
            out = Align::Right;
        else if (a == "center")
            out = Align::Center;
        else
            return fail(where + ".align", "use left, right ou center");
        return true;
    }

    // Reads exactly `n` numbers into `out`, which must have room for them. On failure the first
    // elements may already be written, so callers use the array only after success.
    bool numbers(const QJsonValue& v, const std::string& where, std::size_t n, double* out)
    {
        if (!v.isArray() || static_cast<std::size_t>(v.toArray().size()) != n)
            return fail(where, "deve ter " + std::to_string(n) + " números");
        const QJsonArray a = v.toArray();
        for (std::size_t i = 0; i < n; ++i) {
            const QJsonValue e = a.at(static_cast<qsizetype>(i));
            if (!e.isDouble() || !std::isfinite(e.toDouble()) || std::fabs(e.toDouble()) > kMaxMillimetres)
                return fail(where, "número fora dos limites");
            out[i] = e.toDouble();
        }
        return true;
    }

    bool statics(const QJsonValue& v, const std::string& where, std::vector<StaticItem>& out)
    {
        if (v.isUndefined())
            return true;
        if (!v.isArray())
            return fail(where, "deve ser uma lista");
        const QJsonArray a = v.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            const std::string w = where + "[" + std::to_string(i) + "]";
            if (!a.at(i).isObject())
                return fail(w, "deve ser um objeto");
            const QJsonObject o = a.at(i).toObject();
            StaticItem s;
            // The first of "text", "line" and "box" found decides the kind. An item that mixes two
            // of them is still refused, because the key list of the chosen kind does not hold the
            // other.
            if (o.contains("text")) {
                s.kind = StaticItem::Kind::Text;
                if (!keys(o, w, {"text", "x", "y", "w", "font", "align"}) || !text(o, "text", w, s.text) ||
                    !number(o, "x", w, s.x, true) || !number(o, "y", w, s.y, true) ||
                    !number(o, "w", w, s.w, false) || !text(o, "font", w, s.font) || !align(o, w, s.align))
                    return false;
                // Without a width there is no right edge or middle to align to. number() accepts
                // an absent or zero "w", so the rule is checked here, once both values are known.
                if (s.align != Align::Left && s.w <= 0)
                    return fail(w, "alinhamento à direita ou ao centro pede \"w\"");
            } else if (o.contains("line")) {
                s.kind = StaticItem::Kind::Line;
                double c[4];
                if (!keys(o, w, {"line", "pen"}) || !numbers(o.value("line"), w + ".line", 4, c) ||
                    !number(o, "pen", w, s.pen, false, 0.0, 10.0))
                    return false;
                // The four numbers are two end points, unlike a box's corner and size: [10, 20,
                // 50, 5] as a line ends at (50, 5).
                s.x = c[0], s.y = c[1], s.x2 = c[2], s.y2 = c[3];
            } else if (o.contains("box")) {
                s.kind = StaticItem::Kind::Box;
                double c[4];
                if (!keys(o, w, {"box", "pen", "fill"}) || !numbers(o.value("box"), w + ".box", 4, c) ||
                    !number(o, "pen", w, s.pen, false, 0.0, 10.0) || !text(o, "fill", w, s.fill))
                    return false;
                // Here the last two numbers are width and height: [10, 20, 50, 5] as a box reaches
                // (60, 25). numbers() lets negatives through, hence the test that follows.
                s.x = c[0], s.y = c[1], s.w = c[2], s.h = c[3];
                if (s.w <= 0 || s.h <= 0)
                    return fail(w + ".box", "largura e altura devem ser positivas");
                // The name is tried while the overlay is read, so a bad colour is reported with
                // its path in the document. An empty fill skips the test.
                if (!s.fill.empty() && !QColor::isValidColorName(QString::fromStdString(s.fill)))
                    return fail(w + ".fill", "cor inválida");
            } else {
                return fail(w, "deve ter \"text\", \"line\" ou \"box\"");
            }
            out.push_back(std::move(s));
        }
        return true;
    }

    // Offset counts from 0 in the record and length is at least 1, so a field covers offset up to
    // offset + length - 1. Both are required, as are x and y; the rest keep FieldSpec's defaults
    // when absent.
    bool field(const QJsonObject& o, const std::string& w, FieldSpec& f)
    {
        if (!keys(o, w, {"offset", "length", "x", "y", "w", "h", "font", "align"}) ||
            !count(o, "offset", w, f.offset, true, 0, 1000000) || !count(o, "length", w, f.length, true, 1, 100000) ||
            !number(o, "x", w, f.x, true) || !number(o, "y", w, f.y, true) || !number(o, "w", w, f.w, false) ||
            !number(o, "h", w, f.h, false) || !text(o, "font", w, f.font) || !align(o, w, f.align))
            return false;
        if (f.align != Align::Left && f.w <= 0)
            return fail(w, "alinhamento à direita ou ao centro pede \"w\"");
        return true;
    }

    // Fills `g`, which must come in fresh, since slots, statics and fields are appended to it. On
    // failure it may be half filled and the caller drops it.
    bool group(const std::string& name, const QJsonValue& v, GroupSpec& g)
    {
        const std::string w = "groups." + name;
        // The length is counted in UTF-8 bytes, so an accented letter takes two of the eight.
        // Blanks are refused because lookups compare the whole name without its fill.
        if (name.empty() || name.size() > 8 || name.find(' ') != std::string::npos)
            return fail(w, "nome de grupo de 1 a 8 caracteres sem brancos");
        if (!v.isObject())
            return fail(w, "deve ser um objeto");
        const QJsonObject o = v.toObject();
        if (!keys(o, w, {"place", "first_line", "line_height", "lines_per_page", "slots", "static", "fields"}))
            return false;
        g.name = name;
        std::string place;
        if (!text(o, "place", w, place))
            return false;
        if (place == "top") {
            g.place = Place::Top;
        } else if (place == "line") {
            g.place = Place::Line;
            std::size_t lines = 0;
            if (!number(o, "first_line", w, g.first_line, true) || !number(o, "line_height", w, g.line_height, true) ||
                !count(o, "lines_per_page", w, lines, true, 1, 10000))
                return false;
            // number() accepts 0 as its lower limit, but a zero height would put every line of the
            // page at the same place.
            if (g.line_height <= 0)
                return fail(w + ".line_height", "deve ser positiva");
            g.lines_per_page = static_cast<int>(lines);
        } else if (place == "slot") {
            g.place = Place::Slot;
            const QJsonValue s = o.value("slots");
            if (!s.isArray() || s.toArray().isEmpty())
                return fail(w + ".slots", "deve ser uma lista de posições [x, y]");
            const QJsonArray a = s.toArray();
            for (qsizetype i = 0; i < a.size(); ++i) {
                double c[2];
                if (!numbers(a.at(i), w + ".slots[" + std::to_string(i) + "]", 2, c))
                    return false;
                g.slot_origins.emplace_back(c[0], c[1]);
            }
        } else {
            return fail(w + ".place", "use top, line ou slot");
        }
        // Keys of another placement are known to keys() and so passed it. They are refused here,
        // since they would otherwise be ignored without a word.
        if (place != "line" && (o.contains("first_line") || o.contains("line_height") || o.contains("lines_per_page")))
            return fail(w, "só grupos de linha têm first_line, line_height e lines_per_page");
        if (place != "slot" && o.contains("slots"))
            return fail(w, "só grupos de vaga têm slots");
        if (!statics(o.value("static"), w + ".static", g.statics))
            return false;
        // A group may have no fields: an undefined value converts to an empty array, the loop does
        // not run and record_length_needed keeps its initial value.
        const QJsonValue fv = o.value("fields");
        if (!fv.isUndefined() && !fv.isArray())
            return fail(w + ".fields", "deve ser uma lista");
        const QJsonArray fa = fv.toArray();
        for (qsizetype i = 0; i < fa.size(); ++i) {
            const std::string fw = w + ".fields[" + std::to_string(i) + "]";
            if (!fa.at(i).isObject())
                return fail(fw, "deve ser um objeto");
            FieldSpec f;
            if (!field(fa.at(i).toObject(), fw, f))
                return false;
            // The length needed is the furthest end of any field, whatever their order or overlap:
            // fields at 30 + 5 and 0 + 10 need 35 bytes. The limits in field() keep the sum at or
            // below 1100000.
            g.record_length_needed = std::max(g.record_length_needed, f.offset + f.length);
            g.fields.push_back(std::move(f));
        }
        return true;
    }
};

}  // namespace

// The name must match exactly, without fill: "DET01" finds the group, "DET01" followed by blanks
// does not. The pointer leads into this Overlay's own map, so it must not outlive the Overlay or a
// new assignment to it.
const GroupSpec* Overlay::group(const std::string& n) const
{
    auto it = groups.find(n);
    return it == groups.end() ? nullptr : &it->second;
}

// Drops the trailing blanks and zero bytes, then checks the length, so fill does not count towards
// the eight. "FCRACH5 " gives "FCRACH5"; a name made of fill alone is refused. `stem` is written
// only on success.
bool overlay_file_stem(std::string_view name8, std::string& stem)
{
    std::string s(name8);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.pop_back();
    if (s.empty() || s.size() > 8)
        return false;
    // ASCII letters, digits, '-' and '_' only, tested by range so that the locale plays no part.
    // No dot, separator or inner blank can thus reach the path load_overlay builds from the stem.
    for (char c : s) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok)
            return false;
    }
    stem = s;
    return true;
}

Status parse_overlay(std::string_view json, const std::string& name, Overlay& out)
{
    QJsonParseError perr{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &perr);
    if (doc.isNull())
        return Status::fail(Code::OverlayInvalid, name + ": JSON na posição " + std::to_string(perr.offset) + ": " +
                                                      perr.errorString().toStdString());
    if (!doc.isObject())
        return Status::fail(Code::OverlayInvalid, name + ": deve ser um objeto JSON");
    const QJsonObject root = doc.object();
    Checker c;
    Overlay ov;
    ov.name = name;
    // Entered before the document's own fonts, so "default" can be used without being declared. A
    // document that declares it replaces this entry.
    ov.fonts["default"] = FontSpec{};

    // Captures by reference, so it reads the text Checker holds at the moment of the call. It is
    // for failures that came through `c`; the others build their own message.
    auto bad = [&]() { return Status::fail(Code::OverlayInvalid, name + ": " + c.error); };

    if (!c.keys(root, "overlay", {"overlay", "page", "fonts", "static", "groups"}))
        return bad();
    // "overlay" names the document for the reader only: a copied variant (the badges copy
    // FCRACH5 to FCRACHH) keeps the name it was written with.
    std::string declared;
    if (!c.text(root, "overlay", "overlay", declared))
        return bad();

    const QJsonValue page = root.value("page");
    if (!page.isUndefined()) {
        if (!page.isObject())
            return Status::fail(Code::OverlayInvalid, name + ": page deve ser um objeto");
        const QJsonObject p = page.toObject();
        std::string size, orient;
        if (!c.keys(p, "page", {"size", "orientation"}) || !c.text(p, "size", "page", size) ||
            !c.text(p, "orientation", "page", orient))
            return bad();
        // An absent and an empty size are treated alike: ov.paper keeps its initial value.
        // Orientation follows the same rule below.
        if (!size.empty()) {
            PaperSize ps;
            if (!paper_from_name(size, ps))
                return Status::fail(Code::OverlayInvalid, name + ": page.size " + size);
            ov.paper = ps;
        }
        if (orient == "portrait")
            ov.orientation = Orientation::Portrait;
        else if (orient == "landscape")
            ov.orientation = Orientation::Landscape;
        else if (!orient.empty())
            return Status::fail(Code::OverlayInvalid, name + ": page.orientation " + orient);
    }

    const QJsonValue fonts = root.value("fonts");
    if (!fonts.isUndefined()) {
        if (!fonts.isObject())
            return Status::fail(Code::OverlayInvalid, name + ": fonts deve ser um objeto");
        const QJsonObject fo = fonts.toObject();
        for (auto it = fo.begin(); it != fo.end(); ++it) {
            const std::string fname = it.key().toStdString();
            const std::string w = "fonts." + fname;
            if (!it.value().isObject())
                return Status::fail(Code::OverlayInvalid, name + ": " + w + " deve ser um objeto");
            const QJsonObject f = it.value().toObject();
            FontSpec spec;
            if (!c.keys(f, w, {"family", "size", "bold", "italic", "color"}) || !c.text(f, "family", w, spec.family) ||
                !c.number(f, "size", w, spec.size, false, 2.0, 200.0) || !c.boolean(f, "bold", w, spec.bold) ||
                !c.boolean(f, "italic", w, spec.italic) || !c.text(f, "color", w, spec.color))
                return bad();
            if (!spec.color.empty() && !QColor::isValidColorName(QString::fromStdString(spec.color)))
                return Status::fail(Code::OverlayInvalid, name + ": " + w + ".color: cor inválida");
            // Assignment, not emplace, so that a declared "default" takes the place of the
            // built-in one. Each font starts from a fresh FontSpec: what it leaves out comes from
            // there, not from the "default" font.
            ov.fonts[fname] = spec;
        }
    }

    if (!c.statics(root.value("static"), "static", ov.statics))
        return bad();

    const QJsonValue groups = root.value("groups");
    // Unlike the other sections, groups is required: an absent value is not an object and fails
    // here too.
    if (!groups.isObject() || groups.toObject().isEmpty())
        return Status::fail(Code::OverlayInvalid, name + ": groups deve ter ao menos um grupo");
    const QJsonObject go = groups.toObject();
    for (auto it = go.begin(); it != go.end(); ++it) {
        GroupSpec g;
        if (!c.group(it.key().toStdString(), it.value(), g))
            return bad();
        // The key is copied before g is moved from, because a pair builds its first member before
        // its second.
        ov.groups.emplace(g.name, std::move(g));
    }

    // Every font named must be declared.
    auto known = [&](const std::string& f) { return ov.fonts.count(f) != 0; };
    // Lines and boxes carry no font of their own to look up, so only text items are tested. Names
    // compare exactly, case included.
    for (const auto& s : ov.statics)
        if (s.kind == StaticItem::Kind::Text && !known(s.font))
            return Status::fail(Code::OverlayInvalid, name + ": fonte desconhecida " + s.font);
    for (const auto& [gname, g] : ov.groups) {
        for (const auto& s : g.statics)
            if (s.kind == StaticItem::Kind::Text && !known(s.font))
                return Status::fail(Code::OverlayInvalid, name + ": fonte desconhecida " + s.font);
        for (const auto& f : g.fields)
            if (!known(f.font))
                return Status::fail(Code::OverlayInvalid, name + ": fonte desconhecida " + f.font);
    }
    // The one place where `out` is written.
    out = std::move(ov);
    return Status::success();
}

// An empty `folder` means the program's own folder. The overlay is named by its stem, so messages
// and Overlay::name carry no fill.
Status load_overlay(std::string_view name8, Overlay& out, const std::filesystem::path& folder)
{
    std::string stem;
    if (!overlay_file_stem(name8, stem))
        return Status::fail(Code::OverlayMissing, "nome \"" + std::string(name8) + "\"");
    const std::filesystem::path dir = folder.empty() ? zelta::folders::program_folder() : folder;
    const std::filesystem::path file = dir / (stem + ".ovl");
    std::string bytes, error;
    switch (detail::read_file_nofollow(file, kMaxOverlayBytes, bytes, &error)) {
    case detail::ReadResult::Ok:
        return parse_overlay(bytes, stem, out);
    case detail::ReadResult::Missing:
        return Status::fail(Code::OverlayMissing, stem);
    // Everything but a missing file lands here, with the reader's own message, so a caller can
    // tell an overlay that is not there from one that could not be read.
    default:
        return Status::fail(Code::OverlayInvalid, error);
    }
}

}  // namespace zelta::print
