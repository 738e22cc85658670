// The badge's name lines, CPF, photo name and the name of the missing-photo message, by tables.
#include "zelta/badge_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace zelta;

namespace {

// A word of n letters: "a", "bb", ... so that every word of a case is told apart.
std::string word(int n, char c) { return std::string(static_cast<std::size_t>(n), c); }

// Pads the expected text with blanks to the full line width, so the cases can be written without
// them.
std::string line(const std::string& text)
{
    std::string l = text;
    l.resize(kBadgeNameLine, ' ');
    return l;
}

}  // namespace

TEST(BadgeNameLines, SplitByTheLineRule)
{
    // Words just under, at and above the line width of 23, the lengths where the split changes its
    // behaviour.
    const std::string w23 = word(23, 'x'), w22 = word(22, 'y'), w30 = word(30, 'z');
    // The expected lines are given without padding; an empty string stands for a line of blanks.
    struct Case {
        const char* what;
        std::string name;
        std::string l1, l2, l3;
    };
    // Joined words stay below the full width: 11 and 10 letters with their blank make 22 and share
    // a line, while 11 and 11 make 23 and do not. A single word may fill all 23. Text that finds
    // no place is dropped, not carried over: the rest of a 45-letter word, the words after the
    // tenth, and a fourth word of 23 letters.
    const Case cases[] = {
        {"three words of 4", "JOAO LUIZ RUIZ", "JOAO LUIZ RUIZ", "", ""},
        {"5 9 3 6 8", "CARLA FERNANDES DOS SANTOS PINHEIRO", "CARLA FERNANDES DOS", "SANTOS PINHEIRO", ""},
        {"7 6 2 8 6 2 5", "ANTONIO CARLOS DA CONCEICA MOREIR DE SOUZA", "ANTONIO CARLOS DA",
         "CONCEICA MOREIR DE", "SOUZA"},
        {"11 and 10 share a line (22)", word(11, 'a') + " " + word(10, 'b') + " C", word(11, 'a') + " " + word(10, 'b'),
         "C", ""},
        {"11 and 11 do not", word(11, 'a') + " " + word(11, 'b'), word(11, 'a'), word(11, 'b'), ""},
        {"a 22-character first word stays", w22 + " AB", w22, "AB", ""},
        // Mended: a first word of exactly 23 stays on line 1 instead of leaving it blank.
        {"a 23-character first word stays on line 1", w23 + " AB", w23, "AB", ""},
        {"a 23-character word later has its own line", "AB " + w23 + " CD", "AB", w23, "CD"},
        // Mended: a word longer than a line is cut at the line's width, never written past it.
        {"a word longer than a line is cut", w30 + " AB", w30.substr(0, 23), "AB", ""},
        {"a 45-character word", word(45, 'q'), word(23, 'q'), "", ""},
        {"twelve one-letter words: the first ten", "A B C D E F G H I J K L", "A B C D E F G H I J", "", ""},
        {"leading and doubled blanks", "   MARIA   DA  PENHA  ", "MARIA DA PENHA", "", ""},
        {"a blank name", std::string(45, ' '), "", "", ""},
        {"the whole 45 in use", word(15, 'a') + " " + word(14, 'b') + " " + word(14, 'c'), word(15, 'a'),
         word(14, 'b'), word(14, 'c')},
        {"a short word joins the third line", word(12, 'a') + " " + word(12, 'b') + " " + word(12, 'c') + " D",
         word(12, 'a'), word(12, 'b'), word(12, 'c') + " D"},
        {"more words than three lines hold", w23 + " " + w23 + " " + w23 + " " + w23, w23, w23, w23},
        {"accented letters are one byte each", "JOS\xC9 CONCEI\xC7\xC3O", "JOS\xC9 CONCEI\xC7\xC3O", "", ""},
    };
    for (const Case& c : cases) {
        const auto lines = split_name_lines(c.name);
        // Compares the padded lines, so missing or extra trailing blanks also fail.
        EXPECT_EQ(lines[0], line(c.l1)) << c.what;
        EXPECT_EQ(lines[1], line(c.l2)) << c.what;
        EXPECT_EQ(lines[2], line(c.l3)) << c.what;
    }
}

TEST(BadgeNameLines, NoLineEverPassesItsWidth)
{
    // Every split of names built from words of 1 to 30 letters keeps each line within 23.
    for (int a = 1; a <= 30; ++a)
        for (int b = 1; b <= 30; ++b) {
            // The third word has a fixed length of 7 and differs in its letter, so all three lines
            // can come into use: 20, 20 and 7 letters do not fit together.
            const std::string name = word(a, 'a') + " " + word(b, 'b') + " " + word(7, 'c');
            for (const std::string& l : split_name_lines(name))
                ASSERT_EQ(l.size(), kBadgeNameLine) << a << " " << b;
            // The first line must start with a letter even when the first word is as wide as a
            // line or wider.
            EXPECT_NE(split_name_lines(name)[0].substr(0, 1), " ") << a << " " << b;
        }
}

// The number is padded with zeros to 11 digits and parted by points, also before the last two
// digits.
TEST(BadgeCpf, GroupsOfThreeThreeThreeAndTwo)
{
    struct Case {
        std::int64_t cpf;
        const char* edited;
    };
    // 100000000000 has 12 digits and does not fit, so the result is 14 asterisks, the length of an
    // edited number: 11 digits and 3 points.
    for (const Case c : {Case{12345678901, "123.456.789.01"}, Case{0, "000.000.000.00"},
                         Case{1, "000.000.000.01"}, Case{99999999999, "999.999.999.99"},
                         Case{100000000000, "**************"}})
        EXPECT_EQ(badge_cpf(c.cpf), c.edited) << c.cpf;
}

// Checks the photo path built from the employee number and the name shown when the photo is
// missing.
TEST(BadgePhoto, PathAndMessageName)
{
    // The number is padded to six digits, so 123 becomes 000123 and the path has the same length
    // for every number up to 999999.
    EXPECT_EQ(badge_photo_path(123), "\\NorvexTecnologias\\ZELTA\\Fotos\\000123.bmp");
    EXPECT_EQ(badge_photo_path(999999), "\\NorvexTecnologias\\ZELTA\\Fotos\\999999.bmp");
    // 31 characters of folders, 6 digits and 4 for the extension; number 0 gives a full path too.
    EXPECT_EQ(badge_photo_path(0).size(), 41u);

    struct Case {
        std::string nomefun;
        std::string shown;
    };
    // Each name fills 45 characters. The text ends at the first two blanks in a row, so "ANA
    // BEATRIZ" is cut to "ANA". Single blanks do not end it, and a single one at the very end is
    // kept, as the last case shows.
    const Case cases[] = {
        {"MARIA DA SILVA" + std::string(31, ' '), "MARIA DA SILVA"},
        {"ANA  BEATRIZ" + std::string(33, ' '), "ANA"},
        {std::string(45, 'N'), std::string(45, 'N')},
        {"A B C" + std::string(39, 'x') + " ", "A B C" + std::string(39, 'x') + " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_before_double_blank(c.nomefun), c.shown) << c.nomefun;
}
