// Whole-text conversion: utf8_to_eci and its buffer size, get_best_eci, and the value arrays of the
// Shift JIS, GB 2312 and GB 18030 routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "charset/eci.h"
#include "fixtures.h"

namespace {

// Feeds UTF-8 strings to the ECI routines and compares return codes, lengths and output with fixed
// expectations. The byte-oriented tests share `convert`, which sizes its buffer with
// `get_eci_length` before calling `utf8_to_eci`, so a length rule that is too small shows up as an
// overrun. The value-array tests are table driven: a row names the routine as a function pointer,
// and one loop runs the rows. In these calls `length` goes in as the input byte count and comes
// back as the output count, so it is set again before each call. A return of 0 means success and 6
// is the failure code expected here.
const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
int len(const std::string &s) { return static_cast<int>(s.size()); }

// Converts into a heap buffer of exactly get_eci_length + 1 bytes (the sanitizers see any overrun).
int convert(int eci, const std::string &in, std::string *out) {
    std::vector<unsigned char> dest(static_cast<size_t>(get_eci_length(eci, bytes(in), len(in))) + 1);
    // In and out parameter: the UTF-8 byte count going in, the converted byte count coming back.
    // On failure it must still hold the input count, and `out` is left untouched.
    int length = len(in);
    const int ret = utf8_to_eci(eci, bytes(in), dest.data(), &length);
    if (ret == 0) {
        // Strictly less, because the terminator needs one byte after the text: a conversion that
        // fills all of `get_eci_length` ends with `length` equal to `dest.size() - 1`.
        EXPECT_LT(length, static_cast<int>(dest.size()));
        EXPECT_EQ(dest[length], 0) << "not terminated";
        out->assign(reinterpret_cast<char *>(dest.data()), static_cast<size_t>(length));
    } else {
        EXPECT_EQ(length, len(in)) << "length changed on failure";
    }
    return ret;
}

// The list includes 1, 2, 14 and 19, which pass `is_eci_convertible` but have no character set.
// Callers must therefore accept a failing conversion and not take membership as a promise of
// success.
std::vector<int> convertible_ecis() {
    std::vector<int> ecis;
    for (int eci = 0; eci <= 30; ++eci) {
        if (is_eci_convertible(eci)) ecis.push_back(eci);
    }
    // 170, the ASCII invariant set, lies outside the 0 to 30 range that the loop scans.
    ecis.push_back(170);
    return ecis;
}

TEST(EciText, Convertible) {
    for (int eci = -1; eci <= 1000; ++eci) {
        // Within 0 to 30 only 26 (UTF-8) is refused. Numbers without a character set, such as 14,
        // still count as convertible, and it is `utf8_to_eci` that rejects them with 6.
        const bool want = (eci >= 0 && eci <= 30 && eci != 26) || eci == 170;
        EXPECT_EQ(is_eci_convertible(eci) != 0, want) << eci;
    }
}

TEST(EciText, LengthRule) {
    const std::string s = "a\\b\\\xC3\xA9";  // 6 bytes, 2 backslashes, 4 ASCII bytes
    // A backslash grows from one byte to the two bytes 0x81 0x5F in Shift JIS, so 6 bytes plus 2
    // backslashes give 8.
    EXPECT_EQ(get_eci_length(20, bytes(s), len(s)), 8);
    // In UCS-2BE an ASCII byte becomes two bytes, while the two-byte U+00E9 stays at two: 6 + 4 =
    // 10.
    EXPECT_EQ(get_eci_length(25, bytes(s), len(s)), 10);
    // For GB 2312 the expected space is simply twice the input length, whatever the characters
    // are.
    EXPECT_EQ(get_eci_length(29, bytes(s), len(s)), 12);
    // The remaining sets need no extra room, as their codes are no longer than the UTF-8 form.
    // Numbers that are not converted, 26 and 899, also give the plain input length.
    for (int eci : {0, 3, 4, 21, 26, 27, 28, 30, 170, 899}) EXPECT_EQ(get_eci_length(eci, bytes(s), len(s)), 6);
}

// Every character of the BMP, alone, fits the space get_eci_length gives it; since that space adds up
// per character, no text can overrun. The bytes past the buffer are watched.
TEST(EciText, NoCharacterOverrunsItsSpace) {
    for (int eci : convertible_ecis()) {
        for (unsigned int c = 0; c <= 0xFFFF; c += 1) {
            // Surrogates have no valid UTF-8 form, so they are not characters to measure.
            if (c >= 0xD800 && c <= 0xDFFF) continue;
            const std::string in = utf8(c);
            const int space = get_eci_length(eci, bytes(in), len(in));
            unsigned char dest[16];
            // The fill value marks untouched bytes. Sixteen bytes leave a margin to watch, since a
            // three-byte character gets at most 6 bytes of space, under ECI 29.
            std::memset(dest, 0xEE, sizeof dest);
            int length = len(in);
            if (utf8_to_eci(eci, bytes(in), dest, &length) == 0) {
                ASSERT_LE(length, space) << eci << " U+" << std::hex << c;
            }
            // Index `space` is left out because the terminator may land there. For a backslash in
            // ECI 20 the space is 2, the text fills indexes 0 and 1, the terminator sits at 2 and
            // watching starts at 3. The check also runs after a failed conversion, which must not
            // write past the buffer either.
            for (int i = space + 1; i < 16; ++i) ASSERT_EQ(dest[i], 0xEE) << eci << " U+" << std::hex << c;
        }
    }
}

TEST(EciText, WholeStringsInExactBuffers) {
    // Mixes ASCII, a yen sign, halfwidth katakana, Chinese, Hangul and accented Latin, so many
    // sets fail part way through. The return value is ignored for that reason; the checks inside
    // `convert` cover both outcomes.
    const std::string text = "A\\~\xC2\xA5\xEF\xBD\xB1\xE6\xBC\xA2\xE4\xB8\xAD\xED\x95\x9C\xC3\xA9 \xC2\xB7";
    for (int eci : convertible_ecis()) {
        std::string out;
        convert(eci, text, &out);
        // Four backslashes are the worst case for Shift JIS: 4 + 4 = 8 bytes of space, all of them
        // used. The string of four letters below does the same for UCS-2BE.
        convert(eci, "\\\\\\\\", &out);
        convert(eci, "AAAA", &out);
    }
}

// `out` is compared only when `ret` is 0. Both strings are `std::string` so that a row can hold a
// NUL byte, as the UCS-2BE result 0x00 0x41 does when built with an explicit length.
struct ConvertCase {
    int eci;
    std::string in;
    int ret;
    std::string out;
};

TEST(EciText, Conversions) {
    // The user-defined rows follow from 188 trail bytes per lead byte, starting at 0xF0 0x40.
    // U+E757 is offset 1879 = 9 * 188 + 187, so the lead is 0xF0 + 9 = 0xF9 and the trail is 0x40
    // + 187 + 1 = 0xFC, the extra 1 being the skipped 0x7F.
    static const ConvertCase cases[] = {
        {0, "A\xC3\xA9", 0, "A\xE9"},
        {3, "\xC2\xA0\xC3\xBF", 0, "\xA0\xFF"},
        {3, "\xC2\x80", 6, ""},          // C1 control
        {4, "\xC5\xA0", 0, "\xA9"},      // U+0160
        {7, "\xD0\x96", 0, "\xB6"},      // U+0416
        {9, "\xE2\x82\xAC", 0, "\xA4"},  // U+20AC
        {20, "\\", 0, "\x81\x5F"},       // backslash is the double-byte reverse solidus
        {20, "~", 6, ""},                //
        {20, "\xC2\xA5", 0, "\\"},       // yen sign
        {20, "\xE2\x80\xBE", 0, "~"},    // overline
        {20, "\xEF\xBD\xB1\xE6\xBC\xA2", 0, "\xB1\x8A\xBF"},
        {20, "\xEE\x80\x80", 0, "\xF0\x40"},    // U+E000, user-defined area
        {20, "\xEE\x80\xBF", 0, "\xF0\x80"},    // U+E03F, trail byte skips 0x7F
        {20, "\xEE\x9D\x97", 0, "\xF9\xFC"},    // U+E757
        {20, "\xEE\x9D\x98", 6, ""},            // U+E758
        {21, "\xE2\x84\xA2", 0, "\x99"},        // U+2122
        {21, "\xE2\x82\xAC", 0, "\x80"},        //
        {23, "\xC2\x81", 6, ""},                // undefined position of Windows-1252
        {25, "A", 0, std::string("\0A", 2)},    //
        {25, "\xE4\xB8\xAD", 0, "\x4E\x2D"},    //
        {25, "\xF0\x9F\x98\x80", 6, ""},        // U+1F600
        {27, "\xC3\xA9", 6, ""},                //
        {27, "\x7F", 0, "\x7F"},                //
        {28, "A\xE4\xB8\xAD", 0, "A\xA4\xA4"},  //
        {29, "A\xE4\xB8\xAD", 0, "A\xD6\xD0"},  //
        {29, "\xC2\xB7\xE2\x80\x94", 0, "\xA1\xA4\xA1\xAA"},
        {30, "\xED\x95\x9C", 0, "\xC7\xD1"},  //
        {30, "\xE2\x82\xAC", 0, "\xA2\xE6"},  //
        {170, "#", 6, ""},                    //
        {170, "A", 0, "A"},                   //
        {1, "A", 6, ""},                      // no character set
        {2, "A", 6, ""},                      //
        {14, "A", 6, ""},                     //
        {19, "A", 6, ""},                     //
        {26, "A", 6, ""},                     // UTF-8 is never converted
        {31, "A", 6, ""},                     //
        {3, "A\xC3", 6, ""},                  // sequence cut off at the end
        {3, "\xFF", 6, ""},                   //
        {25, "\xED\xA0\x80", 6, ""},          // encoded surrogate
        {3, "\xC1\x81", 6, ""},               // overlong
        {3, "", 0, ""},                       //
    };
    for (const auto &tc : cases) {
        std::string out;
        EXPECT_EQ(convert(tc.eci, tc.in, &out), tc.ret) << tc.eci << " " << tc.in;
        if (tc.ret == 0) {
            EXPECT_EQ(out, tc.out) << tc.eci << " " << tc.in;
        }
    }
}

TEST(EciText, BestEci) {
    // The expected answers are the lowest-numbered single-byte set that holds the whole text. The
    // euro sign gives 9 although 17 and 21 hold it too. Text that fits no such set gives 26, even
    // kana and kanji that Shift JIS could encode, and malformed UTF-8 gives 0.
    static const struct {
        const char *in;
        int eci;
    } cases[] = {
        {"ABC", 3},
        {"\xC3\x84", 3},                   // U+00C4
        {"\xC5\xA0", 4},                   // U+0160
        {"\xC4\x80", 6},                   // U+0100, first in ISO/IEC 8859-4
        {"\xD0\x96", 7},                   // U+0416
        {"\xD8\xA7", 8},                   // U+0627
        {"\xE2\x82\xAC", 9},               // U+20AC, ISO/IEC 8859-7 holds the euro sign
        {"\xD7\x90", 10},                  // U+05D0
        {"\xE0\xB8\x81", 13},              // U+0E01
        {"\xC5\x92", 17},                  // U+0152
        {"\xE2\x84\xA2", 21},              // U+2122
        {"\xE2\x80\x9E\xD0\x96", 22},      // U+201E U+0416: Windows-1251 only
        {"\xC4\x80\xD0\x96", 26},          // U+0100 U+0416: no single set
        {"\xC2\x80", 26},                  // U+0080 is in no ISO/IEC 8859 part
        {"\xE3\x81\x8B\xE6\xBC\xA2", 26},  // kana and kanji
        {"A\xFF", 0},                      //
        {"\xC3", 0},                       //
    };
    for (const auto &tc : cases) {
        const std::string in = tc.in;
        EXPECT_EQ(get_best_eci(bytes(in), len(in)), tc.eci) << in;
    }
}

// ---- Shift JIS, GB 2312 and GB 18030 value arrays ----

typedef int (*utf8_values_t)(vorn_symbol *, const unsigned char[], int *, unsigned int *);

// `values` holds whole codes, not bytes, and is compared only on success. `errtxt` is compared
// either way and must be empty when the call succeeds.
struct ValuesCase {
    utf8_values_t func;
    std::string in;
    int ret;
    std::vector<unsigned int> values;
    const char *errtxt;
};

TEST(EciText, Utf8ToValues) {
    const ValuesCase cases[] = {
        {sjis_utf8, "A\\\xC2\xA5\xEF\xBD\xB1\xE6\xBC\xA2", 0, {0x41, 0x815F, 0x5C, 0xB1, 0x8ABF}, ""},
        {sjis_utf8, "\xEE\x80\x80\xE2\x80\xBE", 0, {0xF040, 0x7E}, ""},
        {sjis_utf8, "A~", 6, {}, "800: Invalid character in input data"},
        {sjis_utf8, "\xC3\xA9", 6, {}, "800: Invalid character in input data"},
        {sjis_utf8, "\xF0\x9F\x98\x80", 6, {}, "242: Unicode sequences of more than 3 bytes not supported"},
        {sjis_utf8, "A\xC3", 6, {}, "240: Corrupt Unicode data"},
        {gb2312_utf8, "A~\xC2\xB7\xE2\x80\x94\xE4\xB8\xAD", 0, {0x41, 0x7E, 0xA1A4, 0xA1AA, 0xD6D0}, ""},
        {gb2312_utf8, "\xE2\x82\xAC", 6, {}, "810: Invalid character in input data"},
        {gb2312_utf8, "\xF0\x9F\x98\x80", 6, {}, "242: Unicode sequences of more than 3 bytes not supported"},
        {gb18030_utf8, "A\xC2\x80\xF0\x90\x80\x80\xE4\xB8\xAD", 0, {0x41, 0x8130, 0x8130, 0x9030, 0x8130, 0xD6D0}, ""},
        {gb18030_utf8, "\xEE\x9F\x87\xE1\xB8\xBF", 0, {0x8135, 0xF437, 0xA8BC}, ""},  // U+E7C7 U+1E3F
        {gb18030_utf8, "\xEF\xB8\x90\xF0\xA0\x82\x87", 0, {0xA6D9, 0xFE51}, ""},      // U+FE10 U+20087
        {gb18030_utf8, "\xFF", 6, {}, "240: Corrupt Unicode data"},
    };
    for (const auto &tc : cases) {
        // A new symbol for each row keeps an error text from one row out of the next.
        auto symbol = make_symbol(VORN_QRCODE);
        // One entry per input byte is enough, because no character yields more values than it has
        // UTF-8 bytes. A four-byte GB 18030 code takes two entries: U+0080 is two bytes long and
        // becomes 0x8130, 0x8130.
        std::vector<unsigned int> values(tc.in.size());
        int length = len(tc.in);
        EXPECT_EQ(tc.func(symbol.get(), bytes(tc.in), &length, values.data()), tc.ret) << tc.in;
        EXPECT_STREQ(symbol->errtxt, tc.errtxt) << tc.in;
        if (tc.ret == 0) {
            values.resize(static_cast<size_t>(length));
            EXPECT_EQ(values, tc.values) << tc.in;
        }
    }
}

typedef void (*cpy_t)(const unsigned char[], int *, unsigned int *, int);

// With `full_multibyte` set, a valid lead and trail byte are joined into one value; with 0, each
// byte becomes its own value.
struct CpyCase {
    cpy_t func;
    std::string in;
    int full_multibyte;
    std::vector<unsigned int> values;
};

TEST(EciText, BytesToValues) {
    // The rows sit on the edges of the pairing ranges. A byte that cannot start a valid pair is
    // emitted alone and scanning resumes at the next byte: 0x9F 0xFC joins to 0x9FFC, but 0x9F
    // 0xFD stays split. For GB 18030, 0x81 0x30 joins only as half of a complete four-byte code,
    // so cutting the fourth byte leaves three single values.
    const CpyCase cases[] = {
        {sjis_cpy,
         "\x81\x40"
         "A",
         1,
         {0x8140, 0x41}},
        {sjis_cpy,
         "\x81\x40"
         "A",
         0,
         {0x81, 0x40, 0x41}},
        {sjis_cpy, "\x81", 1, {0x81}},
        {sjis_cpy, "\x9F\xFC\x9F\xFD", 1, {0x9FFC, 0x9F, 0xFD}},
        {sjis_cpy, "\xEB\xBF\xEB\xC0", 1, {0xEBBF, 0xEB, 0xC0}},
        {sjis_cpy, "\xA0\x40\xEC\x40", 1, {0xA0, 0x40, 0xEC, 0x40}},
        {gb2312_cpy, "\xA1\xA1\xAA\xA1", 1, {0xA1A1, 0xAA, 0xA1}},
        {gb2312_cpy, "\xB0\xA0\xF7\xFE", 1, {0xB0, 0xA0, 0xF7FE}},
        {gb2312_cpy, "\xA1\xA1", 0, {0xA1, 0xA1}},
        {gb2312_cpy, "\xA1", 1, {0xA1}},
        {gb18030_cpy, "\x81\x30\x81\x30", 1, {0x8130, 0x8130}},
        {gb18030_cpy, "\x81\x30\x81\x30", 0, {0x81, 0x30, 0x81, 0x30}},
        {gb18030_cpy, "\x81\x30\x81", 1, {0x81, 0x30, 0x81}},
        {gb18030_cpy, "\x81\x40\x81\x7F\x81\x80", 1, {0x8140, 0x81, 0x7F, 0x8180}},
        {gb18030_cpy, "\xFE\xFE\xFF\x40", 1, {0xFEFE, 0xFF, 0x40}},
        {gb18030_cpy, "\x81\x30\x7F\x30", 1, {0x81, 0x30, 0x7F, 0x30}},
    };
    for (const auto &tc : cases) {
        // Joining bytes can only shorten the result, so the input length is an upper bound.
        std::vector<unsigned int> values(tc.in.size());
        int length = len(tc.in);
        tc.func(bytes(tc.in), &length, values.data(), tc.full_multibyte);
        values.resize(static_cast<size_t>(length));
        EXPECT_EQ(values, tc.values) << tc.in;
    }
}

typedef int (*eci_values_t)(int, const unsigned char[], int *, unsigned int *, int);

// `eci` selects the conversion, while `func` decides how the converted bytes are then grouped into
// values.
struct EciValuesCase {
    eci_values_t func;
    int eci;
    std::string in;
    int full_multibyte;
    int ret;
    std::vector<unsigned int> values;
};

TEST(EciText, EciToValues) {
    // Grouping follows the routine and not the ECI. UTF-8 bytes 0xE4 0xB8 0xAD left unconverted
    // under ECI 26 become 0xE4B8, 0xAD in the GB 18030 routine, because the first two look like a
    // valid pair. In the Shift JIS routine 0xC3 0xA9 stays split, as 0xC3 is not a lead byte
    // there.
    const EciValuesCase cases[] = {
        {sjis_utf8_to_eci, 20, "A\\", 1, 0, {0x41, 0x815F}},
        {sjis_utf8_to_eci, 20, "A\\", 0, 0, {0x41, 0x81, 0x5F}},
        {sjis_utf8_to_eci, 3, "\xC3\xA9", 1, 0, {0xE9}},
        {sjis_utf8_to_eci, 25, "AB", 0, 0, {0x00, 0x41, 0x00, 0x42}},  // UCS-2 doubles ASCII
        {sjis_utf8_to_eci, 26, "\xC3\xA9", 1, 0, {0xC3, 0xA9}},        // not converted
        {sjis_utf8_to_eci, 899, "\x81\x40", 1, 0, {0x8140}},           //
        {sjis_utf8_to_eci, 27, "\xC3\xA9", 1, 6, {}},
        {gb2312_utf8_to_eci, 29, "A\xE4\xB8\xAD", 1, 0, {0x41, 0xD6D0}},
        {gb2312_utf8_to_eci, 29, "A\xE4\xB8\xAD", 0, 0, {0x41, 0xD6, 0xD0}},
        {gb2312_utf8_to_eci, 4, "\xE4\xB8\xAD", 1, 6, {}},
        {gb18030_utf8_to_eci, 29, "\xE4\xB8\xAD", 1, 0, {0xD6D0}},
        {gb18030_utf8_to_eci, 26, "\xE4\xB8\xAD", 1, 0, {0xE4B8, 0xAD}},
        {gb18030_utf8_to_eci, 7, "\xD0\x96", 0, 0, {0xB6}},
    };
    for (const auto &tc : cases) {
        // The values array holds get_eci_length entries: the converted text may be longer than the input.
        std::vector<unsigned int> values(static_cast<size_t>(get_eci_length(tc.eci, bytes(tc.in), len(tc.in))));
        int length = len(tc.in);
        EXPECT_EQ(tc.func(tc.eci, bytes(tc.in), &length, values.data(), tc.full_multibyte), tc.ret) << tc.in;
        if (tc.ret == 0) {
            values.resize(static_cast<size_t>(length));
            EXPECT_EQ(values, tc.values) << tc.eci << " " << tc.in;
        } else {
            // A failed conversion must leave the caller's length as it was, as `utf8_to_eci` does.
            EXPECT_EQ(length, len(tc.in));
        }
    }
}

}  // namespace
