// ECI converters checked code point by code point against glibc's iconv, which carries its own tables and
// so is independent of the generated ones.
#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "charset/eci.h"
#include "fixtures.h"

namespace {

const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

bool is_surrogate(unsigned int c) { return c >= 0xD800 && c <= 0xDFFF; }

// One iconv descriptor, either direction.
class Iconv {
   public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; an empty result means it could not be converted.
    std::string convert(const std::string &in) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char out[16];
        char *ip = const_cast<char *>(in.data()), *op = out;
        size_t il = in.size(), ol = sizeof out;
        if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::string();
        return std::string(out, op);
    }

   private:
    iconv_t cd_;
};

std::string ucs4le(unsigned int c) {
    const char b[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                       static_cast<char>((c >> 16) & 0xFF), 0};
    return std::string(b, 4);
}

// Our converter's bytes for one code point, or "" when it has none.
std::string ours(eci_func_t func, unsigned int c) {
    unsigned char out[4] = {};
    const int n = func(out, c);
    return std::string(reinterpret_cast<char *>(out), static_cast<size_t>(n));
}

std::string hex(const std::string &s) {
    std::string h;
    char buf[4];
    for (unsigned char b : s) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        h += buf;
    }
    return h.empty() ? "none" : h;
}

struct SingleByteCase {
    int eci;
    const char *charset;
};

// The single-byte sets, encoded with iconv from UCS-4 over the whole BMP. The ISO/IEC 8859 parts refuse
// the C1 controls U+0080-U+009F, which iconv passes through.
TEST(EciConverters, SingleByteSetsMatchIconvOverTheBmp) {
    static const SingleByteCase cases[] = {
        {3, "ISO-8859-1"},   {4, "ISO-8859-2"},   {5, "ISO-8859-3"},   {6, "ISO-8859-4"},   {7, "ISO-8859-5"},
        {8, "ISO-8859-6"},   {9, "ISO-8859-7"},   {10, "ISO-8859-8"},  {11, "ISO-8859-9"},  {12, "ISO-8859-10"},
        {13, "ISO-8859-11"}, {15, "ISO-8859-13"}, {16, "ISO-8859-14"}, {17, "ISO-8859-15"}, {18, "ISO-8859-16"},
        {21, "CP1250"},      {22, "CP1251"},      {23, "CP1252"},      {24, "CP1256"},      {27, "ASCII"},
    };
    for (const auto &tc : cases) {
        Iconv cd(tc.charset, "UCS-4LE");
        ASSERT_TRUE(cd.ok()) << tc.charset;
        const bool iso = tc.eci <= 18;
        int mismatches = 0, mapped = 0;
        for (unsigned int c = 0; c <= 0xFFFF && mismatches < 5; ++c) {
            if (is_surrogate(c)) continue;
            std::string got;
            if (tc.eci == 3) {  // ISO/IEC 8859-1 lives inside utf8_to_eci
                const std::string in = utf8(c);
                std::vector<unsigned char> dest(in.size() + 1);
                int length = static_cast<int>(in.size());
                if (utf8_to_eci(3, bytes(in), dest.data(), &length) == 0) {
                    got.assign(reinterpret_cast<char *>(dest.data()), static_cast<size_t>(length));
                }
            } else {
                got = ours(eci_funcs[tc.eci], c);
            }
            std::string want = cd.convert(ucs4le(c));
            if (iso && c >= 0x80 && c <= 0x9F) want.clear();
            mapped += !got.empty();
            if (got != want) {
                ADD_FAILURE() << tc.charset << " U+" << std::hex << c << ": " << hex(got) << " want " << hex(want);
                ++mismatches;
            }
        }
        EXPECT_GE(mapped, tc.eci == 27 ? 128 : 170) << tc.charset;
    }
}

TEST(EciConverters, NothingAboveTheBmpInSingleByteSets) {
    for (int eci : {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 18, 21, 22, 23, 24, 27}) {
        unsigned char out[2];
        for (unsigned int c = 0x10000; c <= 0x10FFFF; c += 0x3F) EXPECT_EQ(eci_funcs[eci](out, c), 0);
        EXPECT_EQ(eci_funcs[eci](out, 0x10FFFF), 0);
        EXPECT_EQ(eci_funcs[eci](out, 0x110000), 0);
    }
}

// ISO/IEC 646 invariant: ASCII less # $ @ [ \ ] ^ ` { | } ~.
TEST(EciConverters, AsciiInvariant) {
    const std::string variant = "#$@[\\]^`{|}~";
    for (unsigned int c = 0; c <= 0xFFFF; ++c) {
        unsigned char out = 0xAA;
        const bool want = c < 0x80 && variant.find(static_cast<char>(c)) == std::string::npos;
        ASSERT_EQ(ascii_invariant_wctosb(&out, c), want ? 1 : 0) << std::hex << c;
        if (want) {
            ASSERT_EQ(out, c);
        }
    }
}

// UCS-2BE against iconv's UCS-2BE; U+FFFE, a noncharacter that would read as a reversed byte-order mark, is
// refused.
TEST(EciConverters, Ucs2BigEndian) {
    Iconv cd("UCS-2BE", "UCS-4LE");
    ASSERT_TRUE(cd.ok());
    for (unsigned int c = 0; c <= 0xFFFF; ++c) {
        if (is_surrogate(c)) continue;
        std::string want = c == 0xFFFE ? std::string() : cd.convert(ucs4le(c));
        ASSERT_EQ(hex(ours(ucs2be_wctomb, c)), hex(want)) << std::hex << c;
    }
    unsigned char out[2];
    EXPECT_EQ(ucs2be_wctomb(out, 0xD800), 0);
    EXPECT_EQ(ucs2be_wctomb(out, 0x1F600), 0);
}

// Unicode -> code table of a double-byte set read through iconv's decoder, which holds the published
// table without the one-way extras some of iconv's encoders add (U+FFE0 -> Shift JIS 0x8191, U+20A9 ->
// EUC-KR 0xA3DC).
std::map<unsigned int, std::set<unsigned int>> decode_table(const char *charset, unsigned int first_lead,
                                                            unsigned int first_trail) {
    std::map<unsigned int, std::set<unsigned int>> table;
    Iconv cd("UCS-4LE", charset);
    if (!cd.ok()) return table;
    for (unsigned int lead = first_lead; lead <= 0xFE; ++lead) {
        for (unsigned int trail = first_trail; trail <= 0xFE; ++trail) {
            const std::string in{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string out = cd.convert(in);
            if (out.size() != 4) continue;
            const auto *u = reinterpret_cast<const unsigned char *>(out.data());
            table[u[0] | (u[1] << 8) | (u[2] << 16)].insert(lead << 8 | trail);
        }
    }
    return table;
}

unsigned int code_of(const std::string &s) {
    unsigned int v = 0;
    for (unsigned char b : s) v = v << 8 | b;
    return v;
}

// Walks every code point above ASCII: a double-byte code must be one that iconv decodes to the code
// point, and a code point that iconv's table holds must be mapped. `expected` overrides the table for the
// adjustments this library makes; codes in `skip` are left out; `want_count` counts double-byte codes.
void check_double_byte(const char *name, eci_func_t func, const std::map<unsigned int, std::set<unsigned int>> &table,
                       const std::map<unsigned int, unsigned int> &expected, const std::set<unsigned int> &skip,
                       int want_count, bool single_bytes = false) {
    ASSERT_FALSE(table.empty()) << name;
    int mismatches = 0, count = 0;
    for (unsigned int c = 0x80; c <= 0x10FFFF && mismatches < 5; ++c) {
        if (is_surrogate(c)) continue;
        const std::string got = ours(func, c);
        if (got.size() == 1) {
            if (single_bytes) continue;  // checked by the caller
            ADD_FAILURE() << name << " U+" << std::hex << c << " gave a single byte";
            ++mismatches;
            continue;
        }
        const unsigned int code = got.empty() ? 0 : code_of(got);
        count += code != 0;
        const auto adjusted = expected.find(c);
        if (adjusted != expected.end()) {
            if (code != adjusted->second) {
                ADD_FAILURE() << name << " U+" << std::hex << c << ": " << code << " want " << adjusted->second;
                ++mismatches;
            }
            continue;
        }
        if (skip.count(code)) continue;
        std::set<unsigned int> codes;
        const auto it = table.find(c);
        if (it != table.end()) {
            for (unsigned int k : it->second) {
                if (!skip.count(k)) codes.insert(k);
            }
        }
        if (codes.empty() ? code != 0 : !codes.count(code)) {
            ADD_FAILURE() << name << " U+" << std::hex << c << ": " << code << " want "
                          << (codes.empty() ? 0 : *codes.begin());
            ++mismatches;
        }
    }
    EXPECT_EQ(count, want_count) << name;
}

TEST(EciConverters, ShiftJisMatchesIconv) {
    auto table = decode_table("SHIFT_JIS", 0x81, 0x40);
    // The user-defined area, which SHIFT_JIS leaves out, from iconv's CP932.
    for (const auto &entry : decode_table("CP932", 0xF0, 0x40)) {
        if (entry.first >= 0xE000 && entry.first <= 0xE757) table[entry.first] = entry.second;
    }
    // Backslash takes the double-byte REVERSE SOLIDUS, which iconv reads as the fullwidth form.
    const std::map<unsigned int, unsigned int> expected = {{0xFF3C, 0}};
    check_double_byte("Shift JIS", sjis_wctomb, table, expected, {}, 6879 - 1 + 1880, true);

    // Single bytes: JIS X 0201 as iconv decodes it (0x5C yen sign, 0x7E overline).
    Iconv cd("UCS-4LE", "SHIFT_JIS");
    std::map<unsigned int, unsigned int> single;
    for (unsigned int b = 0; b <= 0xDF; ++b) {
        if (b >= 0x80 && b <= 0xA0) continue;
        const std::string out = cd.convert(std::string(1, static_cast<char>(b)));
        if (out.size() == 4) single[static_cast<unsigned char>(out[0]) | (static_cast<unsigned char>(out[1]) << 8)] = b;
    }
    for (unsigned int c = 0; c < 0x80; ++c) {
        unsigned int value = 0;
        const int n = sjis_wctomb_vorn(&value, c);
        if (c == 0x5C) {
            EXPECT_EQ(n, 2);
            EXPECT_EQ(value, 0x815Fu);
        } else if (c == 0x7E) {
            EXPECT_EQ(n, 0);
        } else {
            ASSERT_EQ(n, 1);
            EXPECT_EQ(value, single.at(c));
        }
    }
    for (const auto &entry : single) {
        if (entry.first < 0x80) continue;
        std::string want(1, static_cast<char>(entry.second));
        EXPECT_EQ(hex(ours(sjis_wctomb, entry.first)), hex(want)) << std::hex << entry.first;
    }
}

TEST(EciConverters, Gb2312MatchesIconv) {
    // U+00B7 and U+2014 share the codes of U+30FB and U+2015.
    const std::map<unsigned int, unsigned int> expected = {{0x00B7, 0xA1A4}, {0x2014, 0xA1AA}};
    check_double_byte("GB 2312", gb2312_wctomb, decode_table("EUC-CN", 0xA1, 0xA1), expected, {}, 7445 + 2);
    unsigned char out[2];
    for (unsigned int c = 0; c < 0x80; ++c) {
        ASSERT_EQ(gb2312_wctomb(out, c), 1);
        ASSERT_EQ(out[0], c);
    }
}

TEST(EciConverters, EucKrMatchesIconv) {
    check_double_byte("EUC-KR", euc_kr_wctomb, decode_table("EUC-KR", 0xA1, 0xA1), {}, {}, 8227);
    unsigned char out[2];
    EXPECT_EQ(euc_kr_wctomb(out, 0x20AC), 2);
    EXPECT_EQ(code_of(std::string(reinterpret_cast<char *>(out), 2)), 0xA2E6u);
    EXPECT_EQ(euc_kr_wctomb(out, 0x327E), 2);
    EXPECT_EQ(code_of(std::string(reinterpret_cast<char *>(out), 2)), 0xA2E8u);
    EXPECT_EQ(euc_kr_wctomb(out, 0xAC02), 0);  // a Hangul syllable outside KS X 1001
}

TEST(EciConverters, Big5MatchesIconv) {
    // glibc's BIG5 departs from the common (Unicode BIG5.TXT) mapping at these codes: a dozen symbols
    // mapped to other code points, the C6A1-C8FE block that it leaves out and the euro and box-drawing
    // extensions it adds. They are left out of the walk and checked below.
    std::set<unsigned int> skip = {0xA145, 0xA14E, 0xA1C2, 0xA1E3, 0xA1F2, 0xA1F3, 0xA241,
                                   0xA242, 0xA244, 0xA246, 0xA247, 0xA2CC, 0xA2CE, 0xA3E1};
    for (unsigned int code = 0xC6A1; code <= 0xC8FE; ++code) skip.insert(code);
    for (unsigned int code = 0xF9D6; code <= 0xF9FE; ++code) skip.insert(code);
    // U+02CD, U+2574 and U+FFE3 have no mapping.
    const std::map<unsigned int, unsigned int> expected = {{0x02CD, 0}, {0x2574, 0}, {0xFFE3, 0}};
    check_double_byte("Big5", big5_wctomb, decode_table("BIG5", 0xA1, 0x40), expected, skip, 13703);

    static const unsigned int departures[][2] = {
        {0x2022, 0xA145}, {0xFF64, 0xA14E}, {0x203E, 0xA1C2}, {0x223C, 0xA1E3}, {0x2641, 0xA1F2}, {0x2609, 0xA1F3},
        {0x00A5, 0xA244}, {0x00A2, 0xA246}, {0x00A3, 0xA247}, {0x5341, 0xA451}, {0x5345, 0xA4CA}, {0xFF0F, 0xA1FE},
        {0xFF3C, 0xA240}, {0x20AC, 0},      {0x2027, 0},      {0x2215, 0},
    };
    for (const auto &d : departures) {
        const std::string got = ours(big5_wctomb, d[0]);
        EXPECT_EQ(got.empty() ? 0 : code_of(got), d[1]) << std::hex << d[0];
    }
}

// GB 18030 over every code point, encoded with iconv. glibc follows GB 18030-2022 for the characters
// that 2005 kept in private use and no longer maps those private-use code points; they keep their
// two-byte codes here.
TEST(EciConverters, Gb18030MatchesIconv) {
    Iconv cd("GB18030", "UCS-4LE");
    ASSERT_TRUE(cd.ok());
    static const unsigned int kept[][2] = {
        {0xE78D, 0xA6D9}, {0xE78E, 0xA6DA}, {0xE78F, 0xA6DB}, {0xE790, 0xA6DC}, {0xE791, 0xA6DD}, {0xE792, 0xA6DE},
        {0xE793, 0xA6DF}, {0xE794, 0xA6EC}, {0xE795, 0xA6ED}, {0xE796, 0xA6F3}, {0xE81E, 0xFE59}, {0xE826, 0xFE61},
        {0xE82B, 0xFE66}, {0xE82C, 0xFE67}, {0xE832, 0xFE6D}, {0xE843, 0xFE7E}, {0xE854, 0xFE90}, {0xE864, 0xFEA0},
        {0xE816, 0xFE51}, {0xE817, 0xFE52}, {0xE818, 0xFE53}, {0xE831, 0xFE6C}, {0xE83B, 0xFE76}, {0xE855, 0xFE91},
    };
    std::map<unsigned int, unsigned int> expected;
    for (const auto &k : kept) expected[k[0]] = k[1];

    int mismatches = 0;
    for (unsigned int c = 0; c <= 0x10FFFF && mismatches < 5; ++c) {
        if (is_surrogate(c)) continue;
        unsigned int r1 = 0, r2 = 0;
        const int n = gb18030_wctomb_vorn(&r1, &r2, c);
        std::string got;
        if (n == 1) got = std::string(1, static_cast<char>(r1));
        if (n >= 2) got = std::string{static_cast<char>(r1 >> 8), static_cast<char>(r1 & 0xFF)};
        if (n == 4) got += std::string{static_cast<char>(r2 >> 8), static_cast<char>(r2 & 0xFF)};
        std::string want;
        const auto it = expected.find(c);
        if (it != expected.end()) {
            want = std::string{static_cast<char>(it->second >> 8), static_cast<char>(it->second & 0xFF)};
        } else {
            want = cd.convert(ucs4le(c));
        }
        if (got != want) {
            ADD_FAILURE() << "GB 18030 U+" << std::hex << c << ": " << hex(got) << " want " << hex(want);
            ++mismatches;
        }
    }
    unsigned int r1, r2;
    EXPECT_EQ(gb18030_wctomb_vorn(&r1, &r2, 0x110000), 0);
    EXPECT_EQ(gb18030_wctomb_vorn(&r1, &r2, 0xD800), 0);
}

TEST(EciConverters, TableLayout) {
    for (int eci : {0, 1, 2, 3, 14, 19, 26}) EXPECT_EQ(eci_funcs[eci], nullptr) << eci;
    for (int eci = 4; eci <= 30; ++eci) {
        if (eci != 14 && eci != 19 && eci != 26) {
            EXPECT_NE(eci_funcs[eci], nullptr) << eci;
        }
    }
    EXPECT_EQ(eci_funcs[20], sjis_wctomb);
    EXPECT_EQ(eci_funcs[25], ucs2be_wctomb);
    EXPECT_EQ(eci_funcs[28], big5_wctomb);
    EXPECT_EQ(eci_funcs[29], gb2312_wctomb);
    EXPECT_EQ(eci_funcs[30], euc_kr_wctomb);
}

}  // namespace
