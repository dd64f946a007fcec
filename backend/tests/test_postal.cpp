// Height-modulated postal codes. No reader here knows them, so each symbol is read back by a reader written
// from its standard's tables (bar states, check characters, Reed-Solomon parity with its own GF(64)), and
// compared with the standards' examples; then the messages at every limit, and the bar heights as drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "postal_reader.h"

namespace {

// ---------------------------------------------------------------------------------------------
// RM4SCC and KIX reader

// The 6 x 6 table: the row (values 1 to 5, then 0) is set by which two of the four bars rise, the column by
// which two descend.
constexpr char kRoyalChars[] =
    "012345"
    "6789AB"
    "CDEFGH"
    "IJKLMN"
    "OPQRST"
    "UVWXYZ";
// The six ways to mark two bars out of four. A pattern's position here, 0 to 5, is the row or
// column of kRoyalChars, so the order has to match that table.
const char *const kTwoOfFour[6] = {"0011", "0101", "0110", "1001", "1010", "1100"};

// Compares whole strings, so a pattern with one, three or four marks finds no entry and gives -1,
// which royal_chars turns into "?".
int two_of_four_index(const std::string &bits) {
    for (int i = 0; i < 6; ++i) {
        if (bits == kTwoOfFour[i]) return i;
    }
    return -1;
}

// Characters of a run of 4-bar groups; "?" for a group that is not two-up, two-down.
std::string royal_chars(const std::string &states) {
    std::string out;
    // Steps over whole groups; one to three bars left at the end are dropped without a "?", so
    // callers that care about length have to check it themselves.
    for (size_t i = 0; i + 4 <= states.size(); i += 4) {
        std::string up, down;
        for (size_t k = i; k < i + 4; ++k) {
            // A full bar counts in both patterns and a tracker in neither. "DADA" rises as 0101
            // (index 1) and descends as 1010 (index 4), which is kRoyalChars[6 * 1 + 4], "A".
            up += states[k] == 'F' || states[k] == 'A' ? '1' : '0';
            down += states[k] == 'F' || states[k] == 'D' ? '1' : '0';
        }
        const int row = two_of_four_index(up), column = two_of_four_index(down);
        out += row < 0 || column < 0 ? '?' : kRoyalChars[6 * row + column];
    }
    return out;
}

// Turns the 0-based row or column into the values 1 to 5, then 0, that the check sums use. "K" is
// at index 20: 20 / 6 = 3 gives row value 4, and 20 % 6 = 2 gives column value 3.
int royal_row_value(char c) { return (static_cast<int>(std::strchr(kRoyalChars, c) - kRoyalChars) / 6 + 1) % 6; }
int royal_column_value(char c) { return (static_cast<int>(std::strchr(kRoyalChars, c) - kRoyalChars) % 6 + 1) % 6; }

// The check character's row and column values are the sums of the data characters' values, modulo 6.
char royal_check_of(const std::string &data) {
    int top = 0, bottom = 0;
    for (char c : data) {
        top += royal_row_value(c);
        bottom += royal_column_value(c);
    }
    // Searches for the character with both remainders instead of computing its index. The 36
    // characters cover each pair of values 0 to 5 once, so there is exactly one match.
    for (const char *p = kRoyalChars; *p; ++p) {
        if (royal_row_value(*p) == top % 6 && royal_column_value(*p) == bottom % 6) return *p;
    }
    return '?';
}

// The flags start false, so a symbol whose length is refused reports neither a frame nor a check,
// and its data is empty.
struct royal_read {
    std::string data;
    bool frame_ok = false, check_ok = false;
};

royal_read read_rm4scc(const std::string &states) {
    royal_read r;
    // Ten bars are the least: start, one data group, the check group and stop. Past the two frame
    // bars the count must split into groups of four.
    if (states.size() < 10 || (states.size() - 2) % 4 != 0) return r;
    r.frame_ok = states.front() == 'A' && states.back() == 'F';
    const std::string chars = royal_chars(states.substr(1, states.size() - 2));
    // The last decoded group is the check character; it is kept out of the data and compared with
    // the one worked out afresh from that data.
    r.data = chars.substr(0, chars.size() - 1);
    r.check_ok = royal_check_of(r.data) == chars.back();
    return r;
}

// ---------------------------------------------------------------------------------------------
// Australia Post reader

// The standard's encoding tables N (digits) and C (characters).
const char *const kAusN[10] = {"00", "01", "02", "10", "11", "12", "20", "21", "22", "30"};
// Runs parallel to kAusC, character k belonging to group k, so neither may be reordered alone. The
// 36 capitals and digits have the groups with no 3 in their second or third place; lower case, the
// space and "#" have the rest.
constexpr char kAusCChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz #";
const char *const kAusC[64] = {
    "000", "001", "002", "010", "011", "012", "020", "021", "022", "100", "101", "102", "110", "111", "112", "120",
    "121", "122", "200", "201", "202", "210", "211", "212", "220", "221", "222", "300", "301", "302", "310", "311",
    "312", "320", "321", "322", "023", "030", "031", "032", "033", "103", "113", "123", "130", "131", "132", "133",
    "203", "213", "223", "230", "231", "232", "233", "303", "313", "323", "330", "331", "332", "333", "003", "013"};

// Writes the states as base-4 digits, full 0, ascender 1, descender 2, tracker 3. The decoding
// tables and the parity symbols both work on these digits, so the order "FADT" is fixed by them.
std::string aus_bar_digits(const std::string &states) {
    std::string out;
    for (char c : states) out += "0123"[std::string("FADT").find(c)];
    return out;
}

// Decodes `count` bars starting at `from`, two bars to a digit with table N or three to a
// character with table C. Bars too few for a last group are left out: 16 bars hold five C
// characters and one bar over.
std::string aus_decode(const std::string &bars, size_t from, size_t count, bool numeric) {
    std::string out;
    const size_t step = numeric ? 2 : 3;
    for (size_t i = from; i + step <= from + count; i += step) {
        const std::string group = bars.substr(i, step);
        // A group not in the table keeps its place as "?", so the length of the result depends on
        // the number of bars alone; read_auspost counts on that when it works out which bars were
        // used.
        char c = '?';
        if (numeric) {
            for (int d = 0; d < 10; ++d) {
                if (group == kAusN[d]) c = static_cast<char>('0' + d);
            }
        } else {
            for (int k = 0; k < 64; ++k) {
                if (group == kAusC[k]) c = kAusCChars[k];
            }
        }
        out += c;
    }
    return out;
}

// GF(64) with x^6 + x + 1.
struct gf64 {
    // The powers are stored twice over, so that mul can add two logarithms, at most 62 + 62 = 124,
    // and look up the result without reducing modulo 63. log[0] is never set, as zero has no
    // logarithm; mul answers for zero before looking.
    int exp[126], log[64];
    gf64() {
        int v = 1;
        for (int i = 0; i < 63; ++i) {
            exp[i] = exp[i + 63] = v;
            log[v] = i;
            v <<= 1;
            // Brings a value that has reached bit 6 back below 64 by taking away x^6 + x + 1,
            // which is 0x43. After 32 comes 64, and 64 ^ 0x43 = 3.
            if (v & 64) v ^= 0x43;
        }
    }
    int mul(int a, int b) const { return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]]; }
};

// The codeword polynomial, first symbol highest, must vanish at alpha^1 to alpha^4, the roots of the
// generator x^4 + 30x^3 + 29x^2 + 17x + 48.
bool aus_parity_ok(const std::vector<int> &symbols) {
    // Static, so the tables are built on the first call and shared by the later ones.
    static const gf64 gf;
    for (int j = 1; j <= 4; ++j) {
        int value = 0;
        // Horner's rule: the value so far times alpha^j, plus the next symbol, where addition in
        // GF(64) is XOR. Symbols must therefore arrive from the highest power down, as they stand
        // in the symbol.
        for (int s : symbols) value = gf.mul(value, gf.exp[j]) ^ s;
        if (value != 0) return false;
    }
    return true;
}

// What read_auspost recovers. On a refused length the strings stay empty and both flags false;
// otherwise the fields are filled even if the frame or the parity is wrong, so a test can look at
// each by itself.
struct aus_read {
    std::string fcc, dpid, info;
    bool frame_ok = false, parity_ok = false;
};

// Information bars of the customer field by total length: none, 16 or 31.
aus_read read_auspost(const std::string &states, bool numeric_info) {
    aus_read r;
    const std::string bars = aus_bar_digits(states);
    // Start 2, FCC 4, DPID 16, parity 12 and stop 2 make 36 bars; the field between DPID and
    // parity adds 1, 16 or 31.
    if (bars.size() != 37 && bars.size() != 52 && bars.size() != 67) return r;
    // "13" is an ascender followed by a tracker, and the same pair stands at both ends.
    r.frame_ok = bars.substr(0, 2) == "13" && bars.substr(bars.size() - 2) == "13";
    r.fcc = aus_decode(bars, 2, 4, true);
    r.dpid = aus_decode(bars, 6, 16, true);
    const size_t info_bars = bars.size() == 37 ? 0 : bars.size() == 52 ? 16 : 31;
    // The bars do not say which table was used, so the caller has to. The information must also
    // fill its field: three fillers read as "333", which table C gives to "z".
    r.info = aus_decode(bars, 22, info_bars, numeric_info);
    // Unused bars of the field are filler trackers.
    const size_t used = numeric_info ? r.info.size() * 2 : r.info.size() * 3;
    // Covers what the decoding left over. With 37 bars that is the one filler at bar 22; with 52
    // bars, five C characters use 15 of 16 and leave bar 37, while eight digits leave none; with
    // 67 bars both tables use 30 of 31 and leave bar 52.
    for (size_t i = 22 + used; i < 22 + info_bars + (bars.size() == 37 ? 1 : 0); ++i) {
        if (bars[i] != '3') r.frame_ok = false;
    }
    std::vector<int> symbols;
    // Groups everything between start and stop, parity included, into three-bar symbols of 0 to
    // 63: 11, 16 or 21 of them for the three lengths. "133" is 16 + 12 + 3 = 31.
    for (size_t i = 2; i + 3 <= bars.size() - 2; i += 3) {
        symbols.push_back((bars[i] - '0') * 16 + (bars[i + 1] - '0') * 4 + (bars[i + 2] - '0'));
    }
    r.parity_ok = aus_parity_ok(symbols);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Japan Post reader

// The customer barcode table, states as 1 full, 2 ascender, 3 descender, 4 tracker.
constexpr char kJapanChars[] = "1234567890-abcdefgh";  // a to h: CC1 to CC8
// Entry k is the pattern of kJapanChars[k]. That order puts "0" after "9", so an index here is not
// a check value; japan_value gives that.
const char *const kJapan[19] = {"114", "132", "312", "123", "141", "321", "213", "231", "411", "144",
                                "414", "324", "342", "234", "432", "243", "423", "441", "111"};

// Check values: digits count as themselves, "-" is 10 and the control codes a to h are 11 to 18,
// which makes 19 values for a sum modulo 19.
int japan_value(char c) { return c >= '0' && c <= '9' ? c - '0' : c == '-' ? 10 : 11 + (c - 'a'); }

// A symbol read back at two levels: the characters as drawn, which the check covers, and the
// message they stand for.
struct japan_read {
    std::string positions;  // the 21 characters, check last
    std::string data;       // letters rebuilt from their control codes, padding dropped
    bool frame_ok = false, check_ok = false;
};

japan_read read_japan(const std::string &states) {
    japan_read r;
    std::string bars;
    for (char c : states) bars += "1234"[std::string("FADT").find(c)];
    // Start 2, 21 characters of three bars and stop 2 make 67.
    if (bars.size() != 67) return r;
    // Unlike Australia Post, the ends mirror each other: full then descender at the start,
    // descender then full at the stop.
    r.frame_ok = bars.substr(0, 2) == "13" && bars.substr(65) == "31";
    int sum = 0;
    for (int i = 2; i < 65; i += 3) {
        const std::string group = bars.substr(i, 3);
        char c = '?';
        for (int k = 0; k < 19; ++k) {
            if (group == kJapan[k]) c = kJapanChars[k];
        }
        // Gives up at the first unknown pattern, leaving check_ok false and the characters read so
        // far. Past this loop there are therefore 21 positions, which the indexing below relies
        // on.
        if (c == '?') return r;
        r.positions += c;
        sum += japan_value(c);
    }
    // The check value fills the sum up to a multiple of 19, so adding up all 21 positions, check
    // included, must leave no remainder.
    r.check_ok = sum % 19 == 0;
    for (size_t i = 0; i < 20; ++i) {
        const char c = r.positions[i];
        // CC1, CC2 and CC3 start the letters at A, K and U, and the digit after them counts on
        // from there: "c5" is U + 5 = Z. The bound of 20 keeps the check character from being
        // taken for that digit, so a control code in the last data position falls through and is
        // kept as it is.
        if (c >= 'a' && c <= 'c' && i + 1 < 20) {
            r.data += static_cast<char>((c == 'a' ? 'A' : c == 'b' ? 'K' : 'U') + (r.positions[i + 1] - '0'));
            ++i;
        } else if (c == 'd') {
            // CC4 is the padding after the message, so the first one ends the data.
            break;
        } else {
            r.data += c;
        }
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// POSTNET and PLANET reader

std::string read_two_state(const vorn_symbol *s) {
    // Bars stand on even columns with one blank column between, so n bars make 2n - 1 columns, an
    // odd width. Any breach of the layout gives an empty string, which no expected reading equals.
    if (s->rows != 2 || s->width % 2 == 0) return "";
    std::string states;
    for (int c = 0; c < s->width; ++c) {
        if (c % 2 == 1) {
            if (module_is_set(s, 0, c) || module_is_set(s, 1, c)) return "";
            continue;
        }
        // Tall and short bars both fill the lower row; the upper row alone tells them apart.
        if (!module_is_set(s, 1, c)) return "";
        states += module_is_set(s, 0, c) ? 'L' : 'S';
    }
    return states;
}

// POSTNET digits are two tall bars of weights 7, 4, 2, 1, 0 (11 meaning 0); PLANET has two short ones.
struct two_state_read {
    // The result of read_postnet. After a malformed digit it holds the digits before it, with
    // check_ok still false.
    std::string digits;  // check digit included
    bool frame_ok = false, check_ok = false;
};

two_state_read read_postnet(const std::string &states, bool planet) {
    two_state_read r;
    // Seven bars are the least: two frame bars around one digit of five.
    if (states.size() < 7 || (states.size() - 2) % 5 != 0) return r;
    r.frame_ok = states.front() == 'L' && states.back() == 'L';
    const int weights[5] = {7, 4, 2, 1, 0};
    const char marked = planet ? 'S' : 'L';
    int sum = 0;
    // The strict bound stops before the closing frame bar: in 32 bars the last group starts at 26
    // and bar 31 is left out.
    for (size_t i = 1; i + 5 < states.size(); i += 5) {
        int value = 0, count = 0;
        for (int k = 0; k < 5; ++k) {
            if (states[i + k] == marked) {
                value += weights[k];
                ++count;
            }
        }
        // Two marks out of five can add up to 1 to 9 or to 11, so the count is what rejects a bad
        // group. 7 + 4 = 11 is the pair left for 0, since no two different weights add up to that.
        if (count != 2 || value > 11 || value == 10) return r;
        const int digit = value == 11 ? 0 : value;
        r.digits += static_cast<char>('0' + digit);
        sum += digit;
    }
    // The check digit is included in the sum: "12345" adds up to 15 and its check 5 makes 20.
    r.check_ok = sum % 10 == 0;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct postal_case {
    // An input with no expected result beside it, for tests that ask just whether it encodes.
    int symbology;
    std::string data;
};

// Maps a symbology to its encoder for tests that call encoders directly, without the library's
// dispatch. The four Australia Post kinds share one function, so the symbology stored in the
// record is what sets their FCC apart. A symbology not listed gives a null encoder, so a new case
// in a table may need a line here too.
vorn_encoder encoder_of(int symbology) {
    switch (symbology) {
        case VORN_AUSPOST:
        case VORN_AUSREPLY:
        case VORN_AUSROUTE:
        case VORN_AUSREDIRECT: return australia_post;
        case VORN_RM4SCC: return royal_plot;
        case VORN_KIX: return kix_code;
        case VORN_DAFT: return daft_code;
        case VORN_JAPANPOST: return japan_post;
        case VORN_POSTNET: return post_plot;
        case VORN_PLANET: return planet_plot;
        case VORN_KOREAPOST: return korea_post;
        case VORN_FIM: return fim;
        case VORN_FLAT: return flattermarken;
        case VORN_USPS_IMAIL: return imail;
        case VORN_MAILMARK: return mailmark;
        default: return nullptr;
    }
}

// Encodes into a fresh record and hands it to the caller. The expectation is not fatal: after an
// unexpected result the test goes on with the record as it is, and the message shows the encoder's
// own error text.
record_ptr encoded(int symbology, const std::string &data, int expected = 0) {
    record_ptr s = make_symbol(symbology);
    EXPECT_EQ(encode_with(encoder_of(symbology), s.get(), data), expected) << data << ": " << s->errtxt;
    return s;
}

std::string four_state(int symbology, const std::string &data) {
    // The temporary record lives until the end of this statement, long enough for its bars to be
    // read into the returned string.
    return read_four_state(encoded(symbology, data).get());
}

// Bar columns (module columns with a bar) of one-row symbols.
std::vector<int> bar_columns(const vorn_symbol *s) {
    // Looks at row 0 only and lists modules, not bars: a bar two modules wide would show up as two
    // neighbouring columns.
    std::vector<int> columns;
    for (int c = 0; c < s->width; ++c) {
        if (module_is_set(s, 0, c)) columns.push_back(c);
    }
    return columns;
}

// ---------------------------------------------------------------------------------------------
// RM4SCC

TEST(Rm4scc, EveryCharacterHasTheValuesOfItsRowAndColumn) {
    // Alone, each character is its own check character, and reads back as itself.
    for (const char *p = kRoyalChars; *p; ++p) {
        SCOPED_TRACE(std::string(1, *p));
        const std::string states = four_state(VORN_RM4SCC, std::string(1, *p));
        ASSERT_EQ(states.size(), 10u);
        const royal_read r = read_rm4scc(states);
        EXPECT_TRUE(r.frame_ok);
        EXPECT_EQ(r.data, std::string(1, *p));
        EXPECT_TRUE(r.check_ok);
    }
}

// Compares the bars letter by letter, without the reader. "Z" is "FFTT": the first two bars both
// rise and descend, so row and column are both the sixth.
TEST(Rm4scc, PatternsOfTheStandardTable) {
    // "0" row 1 column 1, "A" row 2 column 5, "9" row 2 column 4, "B" row 2 column 6, "U" row 6 column 1.
    struct {
        char c;
        const char *bars;
    } cases[] = {{'0', "TTFF"}, {'A', "DADA"}, {'9', "DATF"}, {'Z', "FFTT"}, {'B', "DFTA"}, {'U', "AADD"}};
    for (const auto &c : cases) {
        const std::string states = four_state(VORN_RM4SCC, std::string(1, c.c));
        EXPECT_EQ(states.substr(1, 4), c.bars) << c.c;
    }
}

TEST(Rm4scc, CheckCharacterAndFrame) {
    struct {
        std::string data;
        char check;
    } cases[] = {
        // "A" has values 2 and 5: row 2 column 5, "A" again.
        {"A", 'A'},
        // Row values 5+4+1+1+5+3+1+2 = 22 (4 mod 6), column values 5+0+4+5+4+2+2+5 = 27 (3 mod 6): "K".
        {"SN34RD1A", 'K'},
        // Row values 6 x 0 = 0 and column values 6 x 0 = 0 give row 6, column 6.
        {"ZZZZZZ", 'Z'},
    };
    for (const auto &c : cases) {
        const std::string states = four_state(VORN_RM4SCC, c.data);
        const royal_read r = read_rm4scc(states);
        EXPECT_TRUE(r.frame_ok) << c.data;
        EXPECT_EQ(r.data, c.data);
        EXPECT_TRUE(r.check_ok) << c.data;
        // The five last bars are the check group and the stop bar. Decoding the group directly
        // pins the check character itself, where check_ok says just that it agrees with the
        // reader's sum.
        EXPECT_EQ(royal_chars(states.substr(states.size() - 5, 4)), std::string(1, c.check)) << c.data;
    }
}

TEST(Rm4scc, LayoutAndLowerCase) {
    record_ptr s = make_symbol(VORN_RM4SCC);
    std::vector<unsigned char> buf = bytes_of("sn34rd1a");
    // The encoder is given the length 8; the terminator is there so that the buffer can be
    // compared as a C string afterwards.
    buf.push_back(0);
    ASSERT_EQ(royal_plot(s.get(), buf.data(), 8), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buf.data()), "SN34RD1A");  // upper-cased in place
    EXPECT_EQ(s->rows, 3);
    // Eight data characters and the check make 36 bars, with start and stop 38; one blank column
    // between bars gives 75 modules.
    EXPECT_EQ(s->width, 2 * (1 + 36 + 1) - 1);
    EXPECT_EQ(row_heights(s.get()), (std::vector<int>{3, 2, 3}));
    EXPECT_EQ(read_rm4scc(read_four_state(s.get())).data, "SN34RD1A");
    // No readable text is set for this symbology.
    EXPECT_EQ(s->text[0], 0);
}

// ---------------------------------------------------------------------------------------------
// KIX and DAFT

TEST(Kix, CharactersWithoutFrameOrCheck) {
    // With no start, stop or check, reading begins at the first bar and the count is exactly four
    // bars to a character. The last input has 18 characters, the most KIX takes.
    for (const std::string data : {"1231FZ13XHS", "2500GG30250", "0", "ABCDEFGHIJKLMNOPQR"}) {
        const std::string states = four_state(VORN_KIX, data);
        EXPECT_EQ(states.size(), data.size() * 4) << data;
        EXPECT_EQ(royal_chars(states), data);
    }
    record_ptr s = make_symbol(VORN_KIX);
    std::vector<unsigned char> buf = bytes_of("1231fz13");
    buf.push_back(0);
    ASSERT_EQ(kix_code(s.get(), buf.data(), 8), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buf.data()), "1231FZ13");
    EXPECT_EQ(royal_chars(read_four_state(s.get())), "1231FZ13");
}

// The message names the states directly, so what is read back must equal the input in upper case,
// with no frame or check added. Fifty letters are the limit.
TEST(Daft, LettersAreTheBarStates) {
    EXPECT_EQ(four_state(VORN_DAFT, "DAFT"), "DAFT");
    EXPECT_EQ(four_state(VORN_DAFT, "ftda"), "FTDA");
    EXPECT_EQ(four_state(VORN_DAFT, std::string(50, 'F')), std::string(50, 'F'));
}

// ---------------------------------------------------------------------------------------------
// Australia Post

TEST(AustraliaPost, FormatsReadBack) {
    // For VORN_AUSPOST the message length goes with the format: 8 characters give 37 bars and FCC
    // 11, 13 or 16 give 52 bars and FCC 59, 18 or 23 give 67 bars and FCC 62. The other three
    // kinds take a short number and fill the DPID with leading zeros. `numeric` tells the reader
    // which table the information is in.
    struct {
        int symbology;
        std::string data;
        size_t bars;
        std::string fcc, dpid, info;
        bool numeric;
    } cases[] = {
        {VORN_AUSPOST, "12345678", 37, "11", "12345678", "", false},
        {VORN_AUSPOST, "39987520", 37, "11", "39987520", "", false},
        {VORN_AUSPOST, "32211324Ab #1", 52, "59", "32211324", "Ab #1", false},
        {VORN_AUSPOST, "3221132412345678", 52, "59", "32211324", "12345678", true},
        {VORN_AUSPOST, "32211324AZaz09 #xY", 67, "62", "32211324", "AZaz09 #xY", false},
        {VORN_AUSPOST, "32211324123456789012345", 67, "62", "32211324", "123456789012345", true},
        {VORN_AUSREPLY, "1234", 37, "45", "00001234", "", false},
        {VORN_AUSROUTE, "87654321", 37, "87", "87654321", "", false},
        {VORN_AUSREDIRECT, "5", 37, "92", "00000005", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = encoded(c.symbology, c.data);
        const std::string states = read_four_state(s.get());
        ASSERT_EQ(states.size(), c.bars);
        EXPECT_EQ(row_heights(s.get()), (std::vector<int>{3, 2, 3}));
        const aus_read r = read_auspost(states, c.numeric);
        EXPECT_TRUE(r.frame_ok);
        EXPECT_EQ(r.fcc, c.fcc);
        EXPECT_EQ(r.dpid, c.dpid);
        EXPECT_EQ(r.info, c.info);
        EXPECT_TRUE(r.parity_ok);
    }
}

TEST(AustraliaPost, EveryCharacterOfTheCTable) {
    // Windows of ten characters, as many as the longest field holds in table C. The last starts at
    // 54, not 60, so that it is also full and ends on the 64th character.
    for (size_t i : {0, 10, 20, 30, 40, 50, 54}) {
        const std::string info = std::string(kAusCChars).substr(i, 10);
        const std::string data = "32211324" + info;
        const aus_read r = read_auspost(four_state(VORN_AUSPOST, data), false);
        EXPECT_TRUE(r.parity_ok) << data;
        EXPECT_EQ(r.info, info);
    }
}

TEST(AustraliaPost, ParityCatchesAChangedBar) {
    const std::string states = four_state(VORN_AUSPOST, "12345678");
    ASSERT_TRUE(read_auspost(states, false).parity_ok);
    // Goes through each bar between start and stop, the filler and the parity bars included. The
    // new state always differs from the old, so exactly one symbol changes, and a single wrong
    // symbol cannot vanish at the roots.
    for (size_t i = 2; i < states.size() - 2; ++i) {
        std::string changed = states;
        changed[i] = changed[i] == 'T' ? 'F' : 'T';
        EXPECT_FALSE(read_auspost(changed, false).parity_ok) << i;
    }
}

TEST(AustraliaPost, StandardCustomerLayout) {
    // Start, FCC 11, DPID 12345678 (N encoding), one filler tracker, 12 parity bars, stop.
    const std::string bars = aus_bar_digits(four_state(VORN_AUSPOST, "12345678"));
    // Two start bars, 4 for the FCC, 16 for the DPID and the filler make 23. The 12 parity bars
    // after them are left to parity_ok, and bar 35 begins the stop.
    EXPECT_EQ(bars.substr(0, 23),
              "13"
              "0101"
              "0102101112202122"
              "3");
    EXPECT_EQ(bars.substr(35), "13");
}

TEST(AustraliaPost, DebugPrintsTheFcc) {
    record_ptr s = make_symbol(VORN_AUSROUTE);
    s->debug = 1;
    // Captures standard output around the encoder alone. The whole text is compared, so any
    // further debug output would fail the test.
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(australia_post, s.get(), "1"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AUSPOST FCC: 87\n");
}

// ---------------------------------------------------------------------------------------------
// Japan Post

TEST(JapanPost, PositionsAndCheck) {
    // A letter takes two of the 20 positions, control code and digit: "ZKJ" becomes "c5b0a9". CC4,
    // written d, fills the rest. The check, position 20, is left out of the comparison and tested
    // on its own below.
    struct {
        std::string data, positions;
    } cases[] = {
        {"A", "a0dddddddddddddddddd"},
        {"15400233-16-4-205", "15400233-16-4-205ddd"},
        {"0123456789-ZKJ", "0123456789-c5b0a9ddd"},
        // A letter whose control code lands in the 20th position keeps only that control code.
        {"1234567890123456789A", "1234567890123456789a"},
        {"12345678901234567890", "12345678901234567890"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        const japan_read r = read_japan(four_state(VORN_JAPANPOST, c.data));
        EXPECT_TRUE(r.frame_ok);
        EXPECT_TRUE(r.check_ok);
        EXPECT_EQ(r.positions.substr(0, 20), c.positions.substr(0, 20));
    }
    // 1+5+4+0+0+2+3+3+10+1+6+10+4+10+2+0+5 + 3 x 14 = 108 = 5 x 19 + 13: check value 6.
    EXPECT_EQ(read_japan(four_state(VORN_JAPANPOST, "15400233-16-4-205")).positions[20], '6');
    // "1" to "4" and 19 x CC4 leave remainders 1 to 4: checks CC8 down to CC5.
    for (const char *data : {"1", "2", "3", "4"}) {
        const japan_read r = read_japan(four_state(VORN_JAPANPOST, data));
        EXPECT_TRUE(r.check_ok);
        EXPECT_EQ(r.positions[20], "hgfe"[data[0] - '1']);
    }
    // "0" and 19 x CC4 sum to 266 = 14 x 19: the check value is 0, not 19.
    EXPECT_EQ(read_japan(four_state(VORN_JAPANPOST, "0")).positions[20], '0');
    // "A3": CC1, 0, 3 and 17 x CC4 sum to 252 = 13 x 19 + 5: check value 14, CC4.
    EXPECT_EQ(read_japan(four_state(VORN_JAPANPOST, "A3")).positions[20], 'd');
}

TEST(JapanPost, LowerCaseOnACopy) {
    // The encoder must leave the caller's buffer alone, where RM4SCC and KIX write the upper case
    // back into it. The letters still come out as capitals in the bars.
    record_ptr s = make_symbol(VORN_JAPANPOST);
    std::vector<unsigned char> buf = bytes_of("abc-12");
    buf.push_back(0);
    ASSERT_EQ(japan_post(s.get(), buf.data(), 6), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(buf.data()), "abc-12");
    EXPECT_EQ(read_japan(read_four_state(s.get())).data, "ABC-12");
    // 67 bars with a blank column between them: 2 * 67 - 1.
    EXPECT_EQ(s->width, 133);
}

// ---------------------------------------------------------------------------------------------
// POSTNET and PLANET

TEST(Postnet, CheckDigitAndFrame) {
    // The check digit brings the digit sum to a multiple of ten: "555551237" adds up to 38 and
    // needs 2. Sums that are multiples already, 50 and 0 in the last two PLANET cases, need 0 and
    // not 10.
    struct {
        int symbology;
        std::string data;
        char check;
    } cases[] = {
        {VORN_POSTNET, "12345", '5'},      {VORN_POSTNET, "555551237", '2'},    {VORN_POSTNET, "12345678901", '4'},
        {VORN_PLANET, "40123456789", '1'}, {VORN_PLANET, "4012345678901", '0'}, {VORN_PLANET, "00000000000", '0'},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = encoded(c.symbology, c.data);
        const std::string states = read_two_state(s.get());
        const two_state_read r = read_postnet(states, c.symbology == VORN_PLANET);
        EXPECT_TRUE(r.frame_ok);
        EXPECT_TRUE(r.check_ok);
        EXPECT_EQ(r.digits, c.data + c.check);
        EXPECT_EQ(s->width, 2 * static_cast<int>(states.size()) - 1);
        EXPECT_EQ(row_heights(s.get()), (std::vector<int>{6, 6}));
    }
    // POSTNET "12345": frame, 25, check 5, frame: 32 bars, 63 columns.
    record_ptr s = encoded(VORN_POSTNET, "12345");
    // Spelled out by weight: 1 is 1 + 0, so its two last bars are tall; 5 is 4 + 1, the second and
    // the fourth. The final 5 appears twice, as data and as check.
    EXPECT_EQ(read_two_state(s.get()),
              "L"
              "SSSLL"
              "SSLSL"
              "SSLLS"
              "SLSSL"
              "SLSLS"
              "SLSLS"
              "L");
    EXPECT_EQ(s->width, 63);
}

// ---------------------------------------------------------------------------------------------
// Korea Post, FIM, Flattermarken

// A Korea Post digit is four one-module bars in a 24-module cell on slots 4 modules apart, slot 5 always set;
// the other three slots name the digit.
int korea_digit(const std::vector<int> &slots) {
    // The keys are in ascending slot order, so the slots must be passed from left to right, as
    // bar_columns finds them. A set of slots that names no digit gives -1.
    const char *const kSlots[10] = {"012", "234", "134", "034", "124", "024", "014", "123", "023", "013"};
    std::string key;
    for (int slot : slots) {
        if (slot != 5) key += static_cast<char>('0' + slot);
    }
    for (int d = 0; d < 10; ++d) {
        if (key == kSlots[d]) return d;
    }
    return -1;
}

std::string read_korea(const vorn_symbol *s) {
    // Sorts the bars into 24-module cells and keeps each one's slot, 0 to 5: column 44 is in cell
    // 1, at 20 / 4 = slot 5. A bar off the 4-module grid or past the last cell gives a text that
    // matches no expected digits.
    std::vector<std::vector<int>> cells(static_cast<size_t>(s->width / 24));
    for (int c : bar_columns(s)) {
        if (c % 4 != 0 || c / 24 >= static_cast<int>(cells.size())) return "off grid";
        cells[static_cast<size_t>(c / 24)].push_back(c % 24 / 4);
    }
    std::string digits;
    // An unreadable cell gives "/", the character before "0", so it cannot pass for a digit.
    for (const auto &cell : cells) digits += static_cast<char>('0' + korea_digit(cell));
    return digits;
}

TEST(KoreaPost, DigitsReversedThenCheck) {
    struct {
        std::string data, text;
    } cases[] = {{"123456", "1234569"}, {"1", "0000019"}, {"111111", "1111114"}, {"", "0000000"}, {"9", "0000091"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = encoded(VORN_KOREAPOST, c.data);
        EXPECT_EQ(text_of(s.get()), c.text);
        EXPECT_EQ(s->width, 7 * 24);
        // The text has the message padded to six digits and then the check; the bars have the six
        // digits backwards and the check still last. "1234569" is drawn as "6543219", and starting
        // at rbegin() + 1 leaves the check out of the reversal.
        std::string expected(c.text.rbegin() + 1, c.text.rend());
        EXPECT_EQ(read_korea(s.get()), expected + c.text.back());
    }
}

TEST(Fim, NinePositionPatterns) {
    // The USPS facing identification marks, bar positions two modules apart.
    struct {
        char c;
        const char *positions;
    } cases[] = {{'A', "110010011"}, {'b', "101101101"}, {'C', "110101011"}, {'d', "111010111"}};
    for (const auto &c : cases) {
        record_ptr s = encoded(VORN_FIM, std::string(1, c.c));
        std::string modules;
        // Each position is a bar or a blank followed by a blank module. The blank after the ninth
        // is no part of the symbol, so it is taken off again, leaving 17 modules. `got` covers the
        // full width, so a symbol that is too wide fails as well.
        for (const char *p = c.positions; *p; ++p) modules += *p == '1' ? "10" : "00";
        modules.pop_back();
        std::string got;
        for (int col = 0; col < s->width; ++col) got += module_is_set(s.get(), 0, col) ? '1' : '0';
        EXPECT_EQ(got, modules) << c.c;
    }
}

TEST(Flattermarken, OneBarPerDigitCell) {
    record_ptr s = encoded(VORN_FLAT, "1234567890");
    EXPECT_EQ(s->width, 90);
    // A digit has a cell of 9 modules, and digits 1 to 9 put their bar at offset digit - 1: "2" in
    // the second cell is at 9 + 1 = 10. "0" leaves its cell empty, so ten digits give nine bars.
    EXPECT_EQ(bar_columns(s.get()), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
}

// ---------------------------------------------------------------------------------------------
// Messages and limits

TEST(PostalMessages, EveryMessageAtItsLimit) {
    // Result 5 goes with a wrong length and 6 with wrong characters. The Australia Post inputs
    // also show the order of the checks: "12-4" has a character outside the whole set and gives
    // 404, while the space of "12 4" is allowed there and fails just as part of the DPID, with
    // 405.
    struct {
        int symbology;
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {VORN_AUSPOST, "1234567", 5, "401: Auspost input is wrong length"},
        {VORN_AUSPOST, "123456789", 5, "401: Auspost input is wrong length"},
        {VORN_AUSPOST, "123456789012345678901234", 5, "401: Auspost input is wrong length"},
        {VORN_AUSPOST, "123456781234567A", 6, "402: Invalid characters in data"},
        {VORN_AUSPOST, "1234567812345678901234A", 6, "402: Invalid characters in data"},
        {VORN_AUSREPLY, "123456789", 5, "403: Auspost input is too long"},
        {VORN_AUSROUTE, "123456789", 5, "403: Auspost input is too long"},
        {VORN_AUSREDIRECT, "123456789", 5, "403: Auspost input is too long"},
        {VORN_AUSPOST, "1234567!", 6, "404: Invalid characters in data"},
        {VORN_AUSREPLY, "12-4", 6, "404: Invalid characters in data"},
        {VORN_AUSPOST, "1234567A", 6, "405: Invalid characters in DPID"},
        {VORN_AUSPOST, "A2345678ABCDE", 6, "405: Invalid characters in DPID"},
        {VORN_AUSREPLY, "12 4", 6, "405: Invalid characters in DPID"},
        {VORN_POSTNET, "1234", 5, "480: Input wrong length"},
        {VORN_POSTNET, "123456", 5, "480: Input wrong length"},
        {VORN_POSTNET, "123456789012", 5, "480: Input wrong length"},
        {VORN_POSTNET, "1234A", 6, "481: Invalid characters in data"},
        {VORN_PLANET, "1234567890", 5, "482: Input wrong length"},
        {VORN_PLANET, "12345678901234", 5, "482: Input wrong length"},
        {VORN_PLANET, "1234567890A", 6, "483: Invalid characters in data"},
        {VORN_KOREAPOST, "1234567", 5, "484: Input too long"},
        {VORN_KOREAPOST, "12345A", 6, "485: Invalid characters in data"},
        {VORN_FIM, "ab", 5, "486: Input too long"},
        {VORN_FIM, "e", 6, "487: Invalid characters in data"},
        {VORN_RM4SCC, std::string(51, 'A'), 5, "488: Input too long"},
        {VORN_RM4SCC, "AB-1", 6, "489: Invalid characters in data"},
        {VORN_KIX, std::string(19, '1'), 5, "490: Input too long"},
        {VORN_KIX, "1231 FZ", 6, "491: Invalid characters in data"},
        {VORN_DAFT, std::string(51, 'D'), 5, "492: Input too long"},
        {VORN_DAFT, "DAFTX", 6, "493: Invalid characters in data"},
        {VORN_FLAT, digits(91), 5, "494: Input too long"},
        {VORN_FLAT, "12.3", 6, "495: Invalid characters in data"},
        {VORN_JAPANPOST, digits(21), 5, "496: Input too long"},
        {VORN_JAPANPOST, "123_4", 6, "497: Invalid characters in data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(c.symbology);
        EXPECT_EQ(encode_with(encoder_of(c.symbology), s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A refused message must leave no rows behind in the record.
        EXPECT_EQ(s->rows, 0);
    }
}

TEST(PostalMessages, LongestInputsEncode) {
    // The other side of the limits above: the longest input each of these encoders accepts, one
    // step short of the "too long" cases.
    const postal_case cases[] = {
        {VORN_RM4SCC, std::string(50, 'Z')},
        {VORN_KIX, std::string(18, 'A')},
        {VORN_DAFT, std::string(50, 'T')},
        {VORN_FLAT, digits(90)},
        {VORN_JAPANPOST, digits(20)},
        {VORN_KOREAPOST, digits(6)},
        {VORN_AUSREPLY, digits(8)},
        {VORN_AUSPOST, digits(23)},
        {VORN_POSTNET, digits(11)},
        {VORN_PLANET, digits(13)},
        {VORN_AUSPOST, "12345678" + std::string(10, '#')},
    };
    for (const auto &c : cases) {
        record_ptr s = encoded(c.symbology, c.data);
        EXPECT_GT(s->width, 0) << c.symbology;
    }
    // Fifty characters and the check make 204 bars, with the frame 206.
    EXPECT_EQ(encoded(VORN_RM4SCC, std::string(50, 'Z'))->width, 2 * 206 - 1);
    EXPECT_EQ(encoded(VORN_FLAT, digits(90))->width, 810);
}

// ---------------------------------------------------------------------------------------------
// Through the library: dispatch, settled height, and the bar heights as drawn

record_ptr library_encoded(int symbology, const std::string &data, float scale = 1.0f) {
    // Goes through the public entry point, so dispatch and the settling of the height take part,
    // which `encoded` leaves out. The result has to be 0, so a warning fails here too.
    record_ptr s = make_symbol(symbology);
    s->scale = scale;
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.c_str()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    return s;
}

// The height adds up the fixed rows: 3 + 2 + 3 = 8 for four-state symbols, 6 + 6 = 12 for POSTNET
// and PLANET.
TEST(PostalLibrary, HeightIsTheSumOfTheRows) {
    const struct {
        int symbology;
        const char *data;
        int height;
    } cases[] = {{VORN_AUSPOST, "12345678", 8}, {VORN_AUSREDIRECT, "1", 8},      {VORN_RM4SCC, "SN34RD1A", 8},
                 {VORN_KIX, "1231FZ13", 8},     {VORN_DAFT, "DAFT", 8},          {VORN_JAPANPOST, "A", 8},
                 {VORN_POSTNET, "12345", 12},   {VORN_PLANET, "40123456789", 12}};
    for (const auto &c : cases) {
        record_ptr s = library_encoded(c.symbology, c.data);
        EXPECT_EQ(s->height, c.height) << c.symbology;
        EXPECT_EQ(s->rows, c.symbology == VORN_POSTNET || c.symbology == VORN_PLANET ? 2 : 3);
    }
    // The remapped numbers 64 and 65 are Australia Post, 83 PLANET.
    record_ptr s = make_symbol(64);
    // Accepts any result below 5, the lowest error in the message table above, since the point
    // here is which encoder the number leads to.
    ASSERT_LT(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("12345678"), 8), 5);
    EXPECT_EQ(read_auspost(read_four_state(s.get()), false).dpid, "12345678");
}

// Dark pixel span (top, bottom) of each pixel column in the raster image.
std::vector<bar_span> raster_columns(const vorn_symbol *s) {
    // A column with no dark pixel keeps -1 for both ends, which the callers use as the mark for
    // "no bar".
    std::vector<bar_span> spans(static_cast<size_t>(s->bitmap_width), {-1, -1});
    for (int x = 0; x < s->bitmap_width; ++x) {
        for (int y = 0; y < s->bitmap_height; ++y) {
            // Three bytes to a pixel, of which the first is enough to tell dark from light.
            // `bottom` is one past the last dark row, so bottom - top is the height in pixels; a
            // light gap inside a column would be bridged.
            if (s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3] < 128) {
                if (spans[x].top < 0) spans[x].top = static_cast<float>(y);
                spans[x].bottom = static_cast<float>(y + 1);
            }
        }
    }
    return spans;
}

// Checks that bar k of the drawing spans the rows its state gives, scaled to `per_module` units.
void expect_bar_heights(const std::vector<bar_span> &drawn, const std::string &states, float outer, float per_module,
                        float tolerance) {
    // The first full or ascending bar fixes the top of the symbol.
    float origin = 1e9f;
    // Every position is measured from this top, so the margin above the bars drops out. It needs
    // at least one full or ascending bar among `drawn`; with descenders and trackers alone the
    // origin would sit too low.
    for (const bar_span &b : drawn) {
        if (b.top >= 0) origin = std::min(origin, b.top);
    }
    for (size_t k = 0; k < states.size(); ++k) {
        SCOPED_TRACE(k);
        // `drawn` is indexed by state, so it must have at least as many entries as `states`;
        // raster_bars and vector_bars return exactly the number asked for.
        const bar_span want = four_state_span(states[k], outer);
        const bar_span got = drawn[k];
        EXPECT_NEAR(got.top - origin, want.top * per_module, tolerance);
        EXPECT_NEAR(got.bottom - origin, want.bottom * per_module, tolerance);
    }
}

// Both kinds reach the bottom, so tall becomes full and short becomes descender. The drawing test
// uses just the difference between "F" and the rest, with spans of its own for the 6 and 6 rows.
std::string two_state_as_four(const std::string &states) {
    std::string out;
    for (char c : states) out += c == 'L' ? 'F' : 'D';
    return out;
}

// The raster image at a scale, sampled at the left edge of each bar.
std::vector<bar_span> raster_bars(int symbology, const std::string &data, float scale, size_t bars) {
    record_ptr s = library_encoded(symbology, data, scale);
    EXPECT_EQ(VornBarcode_Buffer(s.get(), 0), 0);
    const std::vector<bar_span> columns = raster_columns(s.get());
    // Moves to the first column with a dark pixel, which is bar 0, so that any blank margin is
    // left out of the positions.
    int left = 0;
    while (left < s->bitmap_width && columns[left].top < 0) ++left;
    std::vector<bar_span> out;
    // Two pixels to a module at scale 1, and never less than one: below scale 0.5 the factor stays
    // at 0.5.
    const float per_module = 2 * std::max(scale, 0.5f);
    for (size_t k = 0; k < bars; ++k) {
        // Bars are two modules apart, and half a module more aims inside the bar. At scale 1 bar 3
        // is sampled 2 * 3 * 2 + 1 = 13 pixels from the first. A position past the image gives an
        // empty span, so the count still comes out right.
        const int x = left + static_cast<int>(2 * k * per_module + per_module / 2);
        out.push_back(x < s->bitmap_width ? columns[x] : bar_span{-1, -1});
    }
    return out;
}

// The vector rectangles merged per bar column.
std::vector<bar_span> vector_bars(int symbology, const std::string &data, float scale, size_t bars) {
    record_ptr s = library_encoded(symbology, data, scale);
    EXPECT_EQ(VornBarcode_Buffer_Vector(s.get(), 0), 0);
    float left = 1e9f;
    // The leftmost rectangle is bar 0. The list is searched in full, so its order does not matter.
    for (const vorn_vector_rect *r = s->vector->rectangles; r; r = r->next) left = std::min(left, r->x);
    const float per_module = 2 * scale;
    std::vector<bar_span> out(bars, {-1, -1});
    for (const vorn_vector_rect *r = s->vector->rectangles; r; r = r->next) {
        // The distance from bar 0 in steps of two modules. It has to come out whole, and each
        // rectangle one module wide, or the drawing is off the grid; adding 0.5 before the cast
        // rounds to the nearest bar.
        const float k = (r->x - left) / (2 * per_module);
        const size_t bar = static_cast<size_t>(k + 0.5f);
        EXPECT_NEAR(k, static_cast<float>(bar), 1e-3f);
        EXPECT_NEAR(r->width, per_module, 1e-3f);
        // Keeps the index inside `out`, which has one entry for each expected bar.
        if (bar >= bars) continue;
        bar_span &b = out[bar];
        // A bar may be drawn as several rectangles, one above the other, so the span grows to
        // cover them all. A top of -1 means none has been seen yet; the bottom needs no such test,
        // as -1 is below any real one.
        b.top = b.top < 0 ? r->y : std::min(b.top, r->y);
        b.bottom = std::max(b.bottom, r->y + r->height);
    }
    return out;
}

TEST(PostalDrawing, BarHeightsInRasterAndVector) {
    // Four-state rows are outer, 2, outer: 3 for all but Mailmark, which has 4.
    const struct {
        // `outer` is the height of the upper and lower rows in modules. It is 0 for the two-state
        // codes, whose branch does not use it.
        int symbology;
        const char *data;
        float outer;
    } cases[] = {{VORN_AUSPOST, "12345678", 3},
                 {VORN_RM4SCC, "SN34RD1A", 3},
                 {VORN_KIX, "1231FZ13", 3},
                 {VORN_DAFT, "FADTTDAF", 3},
                 {VORN_JAPANPOST, "A-12", 3},
                 {VORN_USPS_IMAIL, "01234567094987654321-01234567891", 3},
                 {VORN_MAILMARK, "41038422416563762EF61AH8T", 4},
                 {VORN_POSTNET, "12345", 0},
                 {VORN_PLANET, "40123456789", 0}};
    for (const auto &c : cases) {
        const bool two_state = c.symbology == VORN_POSTNET || c.symbology == VORN_PLANET;
        // The states are read from the modules of a direct encoding, while both drawings below
        // encode the same data again through the library, so each drawing is compared with the
        // symbol and not with the other drawing.
        record_ptr s = encoded(c.symbology, c.data);
        const std::string states = two_state ? two_state_as_four(read_two_state(s.get())) : read_four_state(s.get());
        // Two-state rows are 6 and 6: tall bars span 12 modules, short ones the lower 6.
        for (float scale : {1.0f, 0.5f, 1.25f, 2.0f, 0.75f}) {
            SCOPED_TRACE(std::to_string(c.symbology) + " at " + std::to_string(scale));
            const float raster_unit = 2 * std::max(scale, 0.5f);
            // When 2 * scale is whole, a module is a whole number of pixels and the raster must
            // match exactly. At 1.25 and 0.75 a module is 2.5 or 1.5 pixels, and an edge may be a
            // pixel off. Vector coordinates need no rounding to pixels, so they keep a fixed 1e-3.
            const float tolerance = 2 * scale == static_cast<int>(2 * scale) ? 0.0f : 1.0f;
            const std::vector<bar_span> raster = raster_bars(c.symbology, c.data, scale, states.size());
            const std::vector<bar_span> vector = vector_bars(c.symbology, c.data, scale, states.size());
            if (two_state) {
                for (size_t k = 0; k < states.size(); ++k) {
                    // Bar 0 is the tall frame bar, so its top serves as the top of the symbol. At
                    // scale 2 a module is 4 units: a short bar starts 24 below that top and all
                    // bars end at 48.
                    const float top = states[k] == 'F' ? 0.0f : 6.0f;
                    EXPECT_NEAR(raster[k].top - raster[0].top, top * raster_unit, tolerance) << k;
                    EXPECT_NEAR(raster[k].bottom - raster[0].top, 12 * raster_unit, tolerance) << k;
                    EXPECT_NEAR(vector[k].top - vector[0].top, top * 2 * scale, 1e-3f) << k;
                    EXPECT_NEAR(vector[k].bottom - vector[0].top, 12 * 2 * scale, 1e-3f) << k;
                }
            } else {
                expect_bar_heights(raster, states, c.outer, raster_unit, tolerance);
                expect_bar_heights(vector, states, c.outer, 2 * scale, 1e-3f);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Arbitrary input

TEST(PostalEncoders, SurviveArbitraryInput) {
    // Alphabets close to what an encoder accepts get some messages past the first checks and into
    // the encoding; those with a few foreign characters, and the empty ones, exercise the
    // refusals.
    const struct {
        int symbology;
        const char *alphabet;  // bytes to draw from; empty for any byte
    } cases[] = {
        {VORN_AUSPOST, "0123456789Aa #"},
        {VORN_AUSREPLY, "0123456789A"},
        {VORN_AUSROUTE, ""},
        {VORN_RM4SCC, "0123456789AZaz"},
        {VORN_RM4SCC, ""},
        {VORN_KIX, "019AZz "},
        {VORN_DAFT, "DAFTdaft"},
        {VORN_JAPANPOST, "0129-AJKTUZaz"},
        {VORN_JAPANPOST, ""},
        {VORN_POSTNET, "0123456789"},
        {VORN_PLANET, "0123456789A"},
        {VORN_KOREAPOST, "0123456789"},
        {VORN_FIM, "ABCDEabcde"},
        {VORN_FLAT, "0123456789"},
        {VORN_USPS_IMAIL, "0123456789-"},
        {VORN_USPS_IMAIL, "01234-"},
        {VORN_MAILMARK, "0123456789ABEFHXYZ "},
        {VORN_MAILMARK, ""},
    };
    // A fixed seed, so a failing input comes up again on the next run.
    std::mt19937 rng(4);
    for (const auto &c : cases) {
        const std::string alphabet = c.alphabet;
        for (int n = 0; n < 400; ++n) {
            // Lengths from 0 to 99, so empty messages and messages over the length limits are both
            // among them.
            std::string data(rng() % 100, ' ');
            for (char &ch : data) {
                // Any byte value can come up, zero and those above 127 included.
                ch = alphabet.empty() ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
            }
            record_ptr s = make_symbol(c.symbology);
            const int ret = encode_with(encoder_of(c.symbology), s.get(), data);
            // Two outcomes are allowed. Success leaves rows, a width within the maximum and no
            // message; anything else must be an error and not a warning, with a message and no
            // rows.
            if (ret == 0) {
                EXPECT_GT(s->rows, 0) << c.symbology;
                EXPECT_LE(s->width, VORN_MAX_WIDTH);
                EXPECT_EQ(s->errtxt[0], 0);
            } else {
                EXPECT_GE(ret, VORN_ERROR) << c.symbology;
                EXPECT_EQ(s->rows, 0);
                EXPECT_NE(s->errtxt[0], 0);
            }
        }
    }
}

}  // namespace
