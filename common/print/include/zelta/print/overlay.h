#pragma once
// A form overlay: the page a document is printed on and, per record group, where the group goes
// and which bytes of the record it shows where. Overlays are JSON files "<NAME>.ovl" in the
// program folder; docs/overlays.md describes the format with an example.
// Positions and sizes are millimetres from the top-left corner of the paper; font sizes points.
#include "zelta/print/print_settings.h"
#include "zelta/print/status.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelta::print {

enum class Align { Left, Right, Center };

struct FontSpec {
    std::string family;  // empty: the job's FONTFACE
    double size = 9.0;   // points
    bool bold = false;
    bool italic = false;
    std::string color;   // "#rrggbb"; empty: black (white names on a dark colour band)
};

// A fixed element: a text, a line or a box (frame and/or fill).
struct StaticItem {
    enum class Kind { Text, Line, Box } kind = Kind::Text;
    double x = 0, y = 0;
    double x2 = 0, y2 = 0;   // line end
    double w = 0, h = 0;     // box size; text width for right/centre alignment
    std::string text;        // UTF-8
    std::string font = "default";
    Align align = Align::Left;
    double pen = 0.25;       // line or frame width in mm; 0 = no frame
    std::string fill;        // "#rrggbb" or empty
};

// A field: `length` bytes at `offset` of the record, shown as text at (x, y) (top of the text),
// or, when the first byte of the 5-byte control area before it is "B", as the picture file it
// names, drawn into the w x h box.
struct FieldSpec {
    std::size_t offset = 0;
    std::size_t length = 0;
    double x = 0, y = 0;
    double w = 0, h = 0;
    std::string font = "default";
    Align align = Align::Left;
};

// Where a group goes:
//   Top   - at the top of a page: on the current page while it is still empty, else on a new page
//   Line  - on the next line: the first at `first_line` on a page, each line `line_height` below
//           the previous one; a page holds `lines_per_page` lines, the next starts a new page
//   Slot  - in the next free slot n of the m `slots` of the sheet; the m+1st starts a new sheet
enum class Place { Top, Line, Slot };

struct GroupSpec {
    std::string name;
    Place place = Place::Top;
    double first_line = 0;
    double line_height = 0;
    int lines_per_page = 0;
    std::vector<std::pair<double, double>> slot_origins;  // origin of each slot
    std::vector<StaticItem> statics;               // drawn with the group, relative to its origin
    std::vector<FieldSpec> fields;                 // positions relative to the group's origin
    std::size_t record_length_needed = 0;          // the end of the farthest field
};

struct Overlay {
    std::string name;
    std::optional<PaperSize> paper;              // when the overlay is made for one paper
    std::optional<Orientation> orientation;      // and one orientation
    std::map<std::string, FontSpec> fonts;       // always holds "default"
    std::vector<StaticItem> statics;             // drawn on every page
    std::map<std::string, GroupSpec> groups;

    const GroupSpec* group(const std::string& name) const;
};

// The overlay name as modules hand it (8 characters, blank-filled) made into the name of its
// file ("F010200 " -> "F010200"). False when it holds anything but letters, digits, "-" and "_".
bool overlay_file_stem(std::string_view name8, std::string& stem);

// Parses an overlay file's text; `name` is used in messages.
Status parse_overlay(std::string_view json, const std::string& name, Overlay& out);

// Loads "<stem>.ovl" from `folder` (the program folder when empty).
Status load_overlay(std::string_view name8, Overlay& out, const std::filesystem::path& folder = {});

}  // namespace zelta::print
