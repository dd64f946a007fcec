// Module matrix accessors and shared helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "core/common.h"
#include "fixtures.h"

namespace {

// The string is always s->width characters long, so a row that is shorter than the widest one
// shows its unused modules as trailing zeros.
std::string row_bits(const vorn_symbol *s, int row) {
    std::string out;
    for (int c = 0; c < s->width; ++c) out += module_is_set(s, row, c) ? '1' : '0';
    return out;
}

// Each character is the width of one run, and runs alternate dark and light, starting dark. In
// "1A1" the A counts as ten, giving one dark, ten light and one dark module, 12 in all. The x in
// "2x2" adds no modules but still takes its turn as the light run, so the two dark runs join into
// "1111". For symbology 51 the widths of "3121" add up to 7, yet the expected width is 5, and the
// bits are the first five of 1110110.
TEST(Expand, WidthStrings) {
    struct {
        const char *widths;
        int symbology;
        const char *bits;
        int width;
    } cases[] = {
        {"1111", 20, "1010", 4},        {"1A1", 20, "100000000001", 12}, {"2x2", 20, "1111", 4},
        {"2a", 20, "110000000000", 12}, {"3121", 51, "11101", 5},
    };
    for (const auto &c : cases) {
        record_ptr s(VornBarcode_Create());
        s->symbology = c.symbology;
        expand(s.get(), c.widths);
        EXPECT_EQ(s->rows, 1) << c.widths;
        EXPECT_EQ(s->width, c.width) << c.widths;
        EXPECT_EQ(row_bits(s.get(), 0), c.bits) << c.widths;
    }
}

// Every call adds a row, even for an empty string, while the width stays that of the widest row so
// far. The second row has one dark and one light module and is read out to width 4 as "1000".
TEST(Expand, RowsAppendAndWidthNeverShrinks) {
    record_ptr s(VornBarcode_Create());
    expand(s.get(), "1111");
    expand(s.get(), "11");
    EXPECT_EQ(s->rows, 2);
    EXPECT_EQ(s->width, 4);
    EXPECT_EQ(row_bits(s.get(), 1), "1000");
    expand(s.get(), "");
    EXPECT_EQ(s->rows, 3);
}

TEST(Expand, StaysInsideTheMatrix) {
    record_ptr s(VornBarcode_Create());
    std::string wide(200, 'F');  // 3,000 modules requested
    expand(s.get(), wide.c_str());
    // The 200 runs of 15 modules pass the end of a row, so the width has to stop at the limit.
    EXPECT_EQ(s->width, VORN_MAX_WIDTH);
}

TEST(Modules, BitLayout) {
    record_ptr s(VornBarcode_Create());
    // Column 9 is 1 * 8 + 1, so it lands in byte 1, bit 1, counted from the least significant bit:
    // 0x02.
    set_module(s.get(), 2, 9);
    EXPECT_EQ(s->encoded_data[2][1], 0x02);
    EXPECT_EQ(module_is_set(s.get(), 2, 9), 1);
    unset_module(s.get(), 2, 9);
    EXPECT_EQ(s->encoded_data[2][1], 0);
}

// Runs counted module by module, over rows of short and long runs and up to the row's last module.
TEST(Modules, RunsMatchAModuleByModuleCount) {
    record_ptr s(VornBarcode_Create());
    // A fixed seed gives the same rows on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, which the multiplication below relies on.
    unsigned seed = 12345;
    for (int row = 0; row < 6; ++row) {
        const int longest = row < 3 ? 3 : 150;  // short runs, then runs longer than a word
        // Odd rows start dark and even rows light. The colour flips after each run, so
        // neighbouring runs never merge.
        for (int c = 0, colour = row & 1; c < VORN_MAX_WIDTH; colour ^= 1) {
            seed = seed * 1103515245u + 12345u;
            const int run = 1 + static_cast<int>((seed >> 16) % longest);
            // The second bound cuts the last run at the edge of the row.
            for (int k = 0; k < run && c < VORN_MAX_WIDTH; ++k, ++c) {
                if (colour) set_module(s.get(), row, c);
            }
        }
        // The end is exclusive and may fall inside a run, where the count must stop even though
        // the next module has the same colour.
        for (int end : {VORN_MAX_WIDTH, VORN_MAX_WIDTH - 5, 700, 65}) {
            // Starting at each column also covers starts in the middle of a run and at every bit
            // position in a byte.
            for (int c = 0; c < end; ++c) {
                int expected = 1;
                while (c + expected < end &&
                       module_is_set(s.get(), row, c + expected) == module_is_set(s.get(), row, c))
                    ++expected;
                ASSERT_EQ(module_run(s.get(), row, c, end), expected)
                    << "row " << row << " column " << c << " end " << end;
            }
        }
    }
}

TEST(Helpers, CharacterConversions) {
    EXPECT_EQ(ctoi('g'), -1);
    EXPECT_EQ(ctoi('7'), 7);
    EXPECT_EQ(ctoi('b'), 11);
    EXPECT_EQ(ctoi('F'), 15);
    EXPECT_EQ(itoc(15), 'F');
    EXPECT_EQ(itoc(3), '3');
    EXPECT_EQ(to_int(reinterpret_cast<const unsigned char *>("12a"), 3), -1);
    // The length decides where reading stops, not the terminator: three characters of "1234" give
    // 123.
    EXPECT_EQ(to_int(reinterpret_cast<const unsigned char *>("1234"), 3), 123);
    unsigned char up[] = "abcXYZ09z{";
    to_upper(up);
    EXPECT_STREQ(reinterpret_cast<char *>(up), "ABCXYZ09Z{");
    EXPECT_EQ(chr_cnt(reinterpret_cast<const unsigned char *>("a,b,,c"), 6, ','), 3);
}

TEST(Helpers, SetsAndLookup) {
    const auto *data = reinterpret_cast<const unsigned char *>("12 3");
    // The space is outside the set, which gives 6. With length 2 the check ends before reaching
    // it.
    EXPECT_EQ(is_sane("0123456789", data, 4), 6);
    EXPECT_EQ(is_sane("0123456789", data, 2), 0);
    EXPECT_EQ(is_sane("0123456789", data, 0), 0);
    EXPECT_EQ(is_sane("", data, 1), 6);
    EXPECT_EQ(posn("ABC", 'C'), 2);
    EXPECT_EQ(posn("ABC", 'D'), -1);
    // The set's own terminator must not count as a member, as it would with a plain strchr.
    EXPECT_EQ(posn("ABC", '\0'), -1);
    static const char *const table[] = {"11", "22", "33"};
    char dest[16] = "x";
    // The match is appended to what dest already holds: B is at index 1, so "22" follows the "x".
    // The unknown Q adds nothing.
    lookup("ABC", table, 'B', dest);
    lookup("ABC", table, 'Q', dest);
    EXPECT_STREQ(dest, "x22");
    const auto *digits = reinterpret_cast<const unsigned char *>("1a23");
    EXPECT_EQ(istwodigits(digits, 4, 0), 0);
    EXPECT_EQ(istwodigits(digits, 4, 2), 1);
    // Position 2 holds a digit, but length 3 leaves no second one to pair with it.
    EXPECT_EQ(istwodigits(digits, 3, 2), 0);
}

TEST(Helpers, BitStrings) {
    char bits[32] = "1";
    bin_append(5, 4, bits);
    EXPECT_STREQ(bits, "10101");
    char raw[8];
    std::memset(raw, 'x', sizeof raw);
    // Writes 011 at positions 2 to 4 and returns the next free position, 2 + 3 = 5. No terminator
    // is written, so position 5 keeps its x and the string below needs an explicit length.
    EXPECT_EQ(bin_append_posn(3, 3, raw, 2), 5);
    EXPECT_EQ(std::string(raw, 6), "xx011x");
}

TEST(Helpers, Classification) {
    EXPECT_EQ(is_stackable(1), 1);
    EXPECT_EQ(is_stackable(40), 0);
    EXPECT_EQ(is_stackable(52), 1);
    EXPECT_EQ(is_stackable(53), 0);
    EXPECT_EQ(is_stackable(129), 1);
    EXPECT_EQ(is_stackable(58), 0);
    EXPECT_EQ(is_extendable(69), 1);
    EXPECT_EQ(is_extendable(131), 0);
    EXPECT_EQ(is_composite(130), 1);
    EXPECT_EQ(is_composite(139), 1);
    EXPECT_EQ(is_composite(140), 0);
}

// The rejected cases include an overlong form (C0 80), a surrogate (ED A0 80), the first value
// above U+10FFFF (F4 90 80 80), cut sequences and a lone continuation byte. F4 8F BF BF is
// U+10FFFF itself and still valid.
TEST(Utf8, Validation) {
    struct {
        const char *bytes;
        int valid;
    } cases[] = {
        {"\xC0\x80", 0}, {"\xED\xA0\x80", 0}, {"\xF4\x90\x80\x80", 0}, {"\xF0\x9F\x98\x80", 1}, {"abc", 1},
        {"\xC3\xA9", 1}, {"\xC3", 0},         {"\xE2\x82", 0},         {"\xEF\xBF\xBF", 1},     {"\xF4\x8F\xBF\xBF", 1},
        {"\x80", 0},     {"\xFF", 0},
    };
    for (const auto &c : cases) {
        const auto *b = reinterpret_cast<const unsigned char *>(c.bytes);
        EXPECT_EQ(is_valid_utf8(b, static_cast<int>(std::strlen(c.bytes))), c.valid) << c.bytes;
    }
    EXPECT_EQ(is_valid_utf8(nullptr, 0), 1);
}

TEST(Utf8, ToUnicode) {
    record_ptr s(VornBarcode_Create());
    const auto *emoji = reinterpret_cast<const unsigned char *>("\xF0\x9F\x98\x80");
    unsigned int vals[8];
    // On entry len counts bytes; on success it becomes the number of code points. A failed call
    // leaves it alone, so the second call can reuse the 4, but it must be set again after a
    // success.
    int len = 4;
    EXPECT_EQ(utf8_to_unicode(s.get(), emoji, vals, &len, 1), 6);
    EXPECT_STREQ(s->errtxt, "242: Unicode sequences of more than 3 bytes not supported");
    EXPECT_EQ(len, 4);
    EXPECT_EQ(utf8_to_unicode(s.get(), emoji, vals, &len, 0), 0);
    EXPECT_EQ(len, 1);
    EXPECT_EQ(vals[0], 0x1F600u);

    const auto *mixed = reinterpret_cast<const unsigned char *>("A\xC3\xA9\xE2\x82\xAC");
    len = 6;
    ASSERT_EQ(utf8_to_unicode(s.get(), mixed, vals, &len, 1), 0);
    ASSERT_EQ(len, 3);
    EXPECT_EQ(vals[0], 0x41u);
    EXPECT_EQ(vals[1], 0xE9u);
    EXPECT_EQ(vals[2], 0x20ACu);

    const auto *cut = reinterpret_cast<const unsigned char *>("A\xE2\x82");
    len = 3;
    // The valid A in front does not save the call: a sequence cut short fails the whole input.
    EXPECT_EQ(utf8_to_unicode(s.get(), cut, vals, &len, 0), 6);
    EXPECT_STREQ(s->errtxt, "240: Corrupt Unicode data");
    EXPECT_EQ(len, 3);
}

TEST(Heights, SetMinimumHeight) {
    record_ptr s(VornBarcode_Create());
    set_minimum_height(s.get(), 20);  // no rows: nothing happens
    expand(s.get(), "11");
    s->height = 10;
    set_minimum_height(s.get(), 20);
    // A row height of 0 marks a row without a fixed height. The one such row would get 10 / 1 =
    // 10, below the minimum, so it is raised to 20 while the symbol height stays as the caller set
    // it.
    EXPECT_EQ(s->row_height[0], 20);
    EXPECT_EQ(s->height, 10);

    record_ptr t(VornBarcode_Create());
    expand(t.get(), "11");
    expand(t.get(), "11");
    t->row_height[0] = 5;
    t->height = 50;  // (50 - 5) / 1 = 45 is not below 20
    set_minimum_height(t.get(), 20);
    EXPECT_EQ(t->row_height[1], 0);
    t->height = INT_MIN;  // the caller's height minus the fixed rows must not overflow
    set_minimum_height(t.get(), 20);
    EXPECT_EQ(t->row_height[1], 20);
    EXPECT_EQ(t->height, INT_MIN);
}

TEST(Colours, Numbers) {
    EXPECT_EQ(colour_to_red(8), 255);
    // The numbers match positions in ultra_colour: 1 is C, with full green, and 8 is W, with full
    // red. Numbers outside the string, such as 9 and -1, give 0.
    EXPECT_EQ(colour_to_green(1), 255);
    EXPECT_EQ(colour_to_blue(9), 0);
    EXPECT_EQ(colour_to_red(4), 255);
    EXPECT_EQ(colour_to_blue(2), 255);
    EXPECT_EQ(colour_to_green(-1), 0);
    EXPECT_STREQ(ultra_colour, "0CBMRYGKW");
}

TEST(Clear, ResetsResultsKeepsSettings) {
    record_ptr s(VornBarcode_Create());
    expand(s.get(), "1111");
    s->row_height[0] = 7;
    std::strcpy(reinterpret_cast<char *>(s->text), "abc");
    std::strcpy(s->errtxt, "x");
    std::strcpy(s->rendered_text, "<svg/>");
    // The block is handed over to the record, and the test does not free it. Clear must leave the
    // pointer null.
    s->bitmap = static_cast<unsigned char *>(std::malloc(3));
    s->bitmap_width = 1;
    s->bitmap_height = 1;
    s->option_2 = 3;
    VornBarcode_Clear(s.get());
    EXPECT_EQ(s->rows, 0);
    EXPECT_EQ(s->width, 0);
    EXPECT_EQ(s->encoded_data[0][0], 0);
    EXPECT_EQ(s->text[0], 0);
    EXPECT_EQ(s->errtxt[0], 0);
    EXPECT_EQ(s->bitmap, nullptr);
    EXPECT_EQ(s->bitmap_width, 0);
    // Row heights and options are input for the next symbol, so they survive, unlike the results
    // above.
    EXPECT_EQ(s->row_height[0], 7);
    EXPECT_EQ(s->option_2, 3);
    EXPECT_STREQ(s->rendered_text, "<svg/>");
}

// Clear wipes only the rectangle given by rows and width, so it needs their old values before it
// resets them. Modules set outside that rectangle stay set.
TEST(Clear, ClearsTheModulesOfTheSymbolOnly) {
    record_ptr s(VornBarcode_Create());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 20; ++c) set_module(s.get(), r, c);
    }
    s->rows = 2;
    s->width = 13;  // a part byte: modules 8 to 12 of the second byte go, 13 to 15 stay
    VornBarcode_Clear(s.get());
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 20; ++c) EXPECT_EQ(module_is_set(s.get(), r, c), r < 2 && c < 13 ? 0 : 1) << r << "," << c;
    }
}

}  // namespace
