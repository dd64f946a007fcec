// Data Matrix ECC 200: codewords, symbol sizes, messages and round trips through libdmtx, zxing-cpp and
// the zxing-wasm reader (the only one here that reads the DMRE sizes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"

namespace {

// Checks the Data Matrix encoder from its codewords up to the finished module pattern. Most tests
// fill a record through make(), run dmatrix on it directly with encode_with, and compare sizes,
// messages or codewords; Pipeline goes through VornBarcode_Encode instead. encode_traced()
// captures the codeword trace from standard output, and list_after() turns its Data line into
// numbers. Round trips hand the modules to independent readers, chosen by what each can read. The
// tables fill these options by position, so {0, 0, 2, 0x200} means input_mode 2 with
// output_options 0x200, and reordering the fields would silently change the cases.
struct dm_options {
    int option_2 = 0;
    int option_3 = 0;
    int input_mode = 0;
    int output_options = 0;
    int eci = 0;
    int option_1 = -1;
};

struct dm_result {
    // Starts at -1 so that a result that was never filled in cannot pass for success, which is 0.
    int ret = -1;
    std::string errtxt;
    std::string trace;
    std::vector<int> data;  // data codewords as the trace lists them (pads and check codewords excluded)
};

// Builds a fresh record for each case, as a record also carries rows, width and errtxt from its
// last encode.
record_ptr make(const dm_options &o) {
    record_ptr s = make_symbol(VORN_DATAMATRIX);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->output_options = o.output_options;
    s->eci = o.eci;
    return s;
}

std::vector<int> list_after(const std::string &trace, const std::string &title) {
    std::vector<int> out;
    const size_t at = trace.find(title);
    // A title that is not in the trace gives an empty list, so a failed encode shows up as missing
    // codewords and not as a crash.
    if (at == std::string::npos) return out;
    // Reading starts after the colon, which skips the count in brackets: "Data (10): 239 13"
    // yields 239 and 13. It stops at the end of that line, so the pads and check codewords on
    // later lines stay out.
    std::istringstream in(trace.substr(trace.find(':', at) + 1, trace.find('\n', at) - trace.find(':', at) - 1));
    for (int v; in >> v;) out.push_back(v);
    return out;
}

// Encodes with the codeword trace on and reads the data codewords back from it.
dm_result encode_traced(vorn_symbol *s, const std::string &data) {
    // The trace goes to standard output, so the capture has to surround the encode.
    s->debug = 1;
    testing::internal::CaptureStdout();
    dm_result r;
    // Calls the encoder without the pipeline around it. Messages therefore arrive as "520: ..."
    // without the "Error " prefix.
    r.ret = encode_with(dmatrix, s, data);
    r.trace = testing::internal::GetCapturedStdout();
    r.errtxt = s->errtxt;
    // The newline in the title ties the match to the start of a line.
    r.data = list_after(r.trace, "\nData (");
    // Switched off again so that later work on the same record prints nothing.
    s->debug = 0;
    return r;
}

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

std::string wasm_read(const vorn_symbol *s) { return zxing_wasm_read(s, 3, 4); }

std::string dmtx_read(const vorn_symbol *s) {
    // Symbols up to 26 modules wide are passed with 4 and wider ones with 3.
    return run_reader(matrix_to_image(s, s->width <= 26 ? 4 : 3, 4), "dmtxread");
}

// Symbol sizes by user size number (option_2 1-48): height, width, data codewords.
struct size_row {
    int height, width, capacity;
};
// Indexed by user number minus one: 1-24 are the squares, 25-30 the standard rectangles and 31-48
// the DMRE sizes. Capacity counts data codewords only. User 25, for example, is 8 x 18 with room
// for 5.
constexpr size_row kUserSizes[48] = {
    {10, 10, 3},      {12, 12, 5},      {14, 14, 8},      {16, 16, 12},  {18, 18, 18},  {20, 20, 22},  {22, 22, 30},
    {24, 24, 36},     {26, 26, 44},     {32, 32, 62},     {36, 36, 86},  {40, 40, 114}, {44, 44, 144}, {48, 48, 174},
    {52, 52, 204},    {64, 64, 280},    {72, 72, 368},    {80, 80, 456}, {88, 88, 576}, {96, 96, 696}, {104, 104, 816},
    {120, 120, 1050}, {132, 132, 1304}, {144, 144, 1558}, {8, 18, 5},    {8, 32, 10},   {12, 26, 16},  {12, 36, 22},
    {16, 36, 32},     {16, 48, 49},     {8, 48, 18},      {8, 64, 24},   {8, 80, 32},   {8, 96, 38},   {8, 120, 49},
    {8, 144, 63},     {12, 64, 43},     {12, 88, 64},     {16, 64, 62},  {20, 36, 44},  {20, 44, 56},  {20, 64, 84},
    {22, 48, 72},     {24, 48, 80},     {24, 64, 108},    {26, 40, 70},  {26, 48, 90},  {26, 64, 118},
};
bool is_dmre(int user) { return user >= 31; }

TEST(DataMatrix, Codewords) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x1e05" would
    // be read as one escape.
    const std::string macro05 = std::string("[)>\x1e") + "05\x1d";
    const std::string macro06 = std::string("[)>\x1e") + "06\x1d";
    struct {
        const char *name;
        std::string data;
        dm_options options;
        // Some by hand: "12" is 130 + 12 = 142, and "A" is 65 + 1 = 66. In C40, "ABC" has the
        // values 14, 15, 16, so 14 * 1600 + 15 * 40 + 16 + 1 = 23017, which is 89 * 256 + 233. ECI
        // 500 gives 373 / 254 + 128 = 129 and 373 % 254 + 1 = 120. The high byte 0xE9 is 235
        // followed by 233 - 127 = 106.
        std::vector<int> codewords;
        // The size also decides the codewords. "Hello World" fills the 10 codewords of 8 x 32
        // exactly, so the last letter needs no unlatch. With squares only it lands in 16 x 16,
        // which holds 12, and the unlatch 254 appears before the 101.
        int rows, width;
    } cases[] = {
        {"digit pairs", "123456", {}, {142, 164, 186}, 10, 10},
        {"C40, last letter in ASCII", "ABCDEFGHIJ", {}, {230, 89, 233, 109, 36, 128, 95, 75}, 14, 14},
        {"C40 ends with a Shift 1 pad", "12ABCDEFGH", {}, {142, 230, 89, 233, 109, 36, 128, 73}, 14, 14},
        {"Text", "Hello World", {}, {239, 13, 211, 160, 69, 19, 40, 179, 242, 101}, 8, 32},
        {"Text, squares only", "Hello World", {0, 100}, {239, 13, 211, 160, 69, 19, 40, 179, 242, 254, 101}, 16, 16},
        {"C40 unlatch as the last codeword", "ABCDEFGHI", {}, {230, 89, 233, 109, 36, 128, 95, 254}, 14, 14},
        {"ECI 26", "A", {0, 0, 0, 0, 26}, {241, 27, 66}, 10, 10},
        {"ECI 500", "A", {0, 0, 0, 0, 500}, {241, 129, 120, 66}, 12, 12},
        {"ECI 20000", "A", {0, 0, 0, 0, 20000}, {241, 192, 15, 62, 66}, 12, 12},
        {"macro 05", macro05 + "ABC\x1e\x04", {}, {236, 66, 67, 68}, 12, 12},
        {"macro 06", macro06 + "ABC\x1e\x04", {}, {237, 66, 67, 68}, 12, 12},
        {"no macro without the trailer", macro05 + "ABC\x1e", {}, {92, 42, 63, 31, 135, 30, 66, 67, 68, 31}, 8, 32},
        {"no macro with ECI",
         macro05 + "ABC\x1e\x04",
         {0, 0, 0, 0, 3},
         {241, 4, 92, 42, 63, 31, 135, 30, 66, 67, 68, 31, 5},
         12,
         26},
        {"reader initialisation", "A", {0, 0, 0, 0x10}, {234, 66}, 10, 10},
        {"GS1", "10AB[21C", {0, 0, 2}, {232, 140, 66, 67, 232, 151, 68}, 14, 14},
        {"GS1 with GS separators", "10AB[21C", {0, 0, 2, 0x200}, {232, 140, 66, 67, 30, 151, 68}, 14, 14},
        {"EDIFACT unlatch left out before the last codeword",
         "10" + repeat("%", 16) + "[",
         {0, 0, 2},
         {232, 140, 240, 150, 89, 101, 150, 89, 101, 150, 89, 101, 150, 89, 101, 232},
         12,
         26},
        {"upper shift", "\xe9", {}, {235, 106}, 10, 10},
        {"Base 256", "\x80\x81\x82\x83\x84\x85", {}, {231, 50, 65, 216, 110, 5, 156, 50}, 14, 14},
        {"EDIFACT unlatch after four values", repeat("@", 15), {}, {240, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31}, 12, 26},
        {"EDIFACT left implicitly", repeat("@", 13), {}, {240, 0, 0, 0, 0, 0, 0, 0, 0, 0, 65}, 16, 16},
        {"X12",
         "A*B*C*D*E*F*G*H*I*J*",
         {},
         {238, 87, 184, 8, 194, 106, 123, 9, 58, 125, 62, 9, 178, 254, 75, 43},
         12,
         26},
    };
    for (const auto &c : cases) {
        // Names the case in every failure message below, since all cases share the same lines.
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const dm_result r = encode_traced(s.get(), c.data);
        // A failed ASSERT leaves the whole test, so the cases after it do not run.
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        EXPECT_EQ(r.data, c.codewords);
        EXPECT_EQ(s->rows, c.rows);
        EXPECT_EQ(s->width, c.width);
    }
}

TEST(DataMatrix, Messages) {
    struct {
        const char *name;
        std::string data;
        dm_options options;
        // 5 is data that does not fit, and 8 is a combination of options that is refused.
        int ret;
        const char *errtxt;
    } cases[] = {
        {"codeword 1559 during encodation", digits(3117), {}, 5, "520: Data too long to fit in symbol"},
        {"GS1 with reader initialisation",
         "10AB",
         {0, 0, 2, 0x10},
         8,
         "521: Cannot encode in GS1 mode and Reader Initialisation at the same time"},
        {"fixed size too small", "Hello World", {1}, 5, "522: Input too long for selected symbol size"},
        {"fixed size one codeword short", digits(12), {25}, 5, "522: Input too long for selected symbol size"},
        // 778 C40 triples fill 1557 codewords; the two letters left over need three more.
        {"end of data past 144 x 144", repeat("A", 2336), {}, 5, "523: Data too long to fit in symbol"},
        {"older versions", "A", {0, 0, 0, 0, 0, 2}, 8, "524: Older Data Matrix standards are no longer supported"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(dmatrix, s.get(), c.data), c.ret);
        // An exact match, because 520, 522 and 523 all mean too long but come from different
        // stages.
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A failure must not leave a partly built symbol on the record.
        EXPECT_EQ(s->rows, 0);
    }
    // The boundaries of those failures still encode.
    record_ptr full = make({});
    // 3116 digits are 1558 pairs, exactly the capacity of 144 x 144. The failing case has one
    // digit more, which costs a codeword of its own.
    EXPECT_EQ(encode_with(dmatrix, full.get(), digits(3116)), 0) << full->errtxt;
    EXPECT_EQ(full->rows, 144);
    record_ptr fixed = make({25});
    // Size 25 holds 5 codewords: 10 digits fill it, and the 12 in the table need 6.
    EXPECT_EQ(encode_with(dmatrix, fixed.get(), digits(10)), 0) << fixed->errtxt;
    EXPECT_EQ(fixed->width, 18);
    record_ptr one_less = make({});
    // 2335 letters are 778 triples and one letter over. The latch and the triples take 1 + 2 * 778
    // = 1557 codewords, and the last letter fits as a single ASCII codeword, making 1558.
    EXPECT_EQ(encode_with(dmatrix, one_less.get(), repeat("A", 2335)), 0) << one_less->errtxt;
    EXPECT_EQ(one_less->rows, 144);
}

// Digit pairs give exactly one codeword each, so 2c digits need c codewords: each allowed size is
// chosen for its own capacity and the next allowed one for one codeword more.
TEST(DataMatrix, AutomaticSizeIsTheSmallestThatHolds) {
    // With 0 the squares and standard rectangles compete, 100 leaves only the squares, and 101
    // adds the DMRE sizes.
    for (int option_3 : {0, 100, 101}) {
        std::vector<int> allowed;  // user numbers in order of capacity, ties in table order
        for (int user = 1; user <= 48; ++user) {
            const size_row &z = kUserSizes[user - 1];
            if (option_3 == 100 && z.height != z.width) continue;
            if (option_3 != 101 && is_dmre(user)) continue;
            allowed.push_back(user);
        }
        // A stable sort is needed because equal capacities are settled by table order. 12 x 12 and
        // 8 x 18 both hold 5, and 12 x 12 must stay ahead.
        std::stable_sort(allowed.begin(), allowed.end(),
                         [](int a, int b) { return kUserSizes[a - 1].capacity < kUserSizes[b - 1].capacity; });
        int previous_capacity = 0;
        for (size_t i = 0; i < allowed.size(); ++i) {
            const size_row &z = kUserSizes[allowed[i] - 1];
            if (z.capacity == previous_capacity) continue;  // a tie: the earlier entry wins
            previous_capacity = z.capacity;
            SCOPED_TRACE("option_3 " + std::to_string(option_3) + ", " + std::to_string(z.height) + "x" +
                         std::to_string(z.width));
            record_ptr s = make({0, option_3});
            // Fills the size exactly. For 12 x 12 that is 10 digits in 5 codewords.
            ASSERT_EQ(encode_with(dmatrix, s.get(), digits(2 * z.capacity)), 0) << s->errtxt;
            EXPECT_EQ(s->rows, z.height);
            EXPECT_EQ(s->width, z.width);
            // 144 x 144 is the largest, so there is no next entry. Without this the search below
            // would run past the end of the list.
            if (z.capacity == 1558) continue;
            // Steps over entries of the same capacity to reach the next larger one: from 12 x 12
            // it passes 8 x 18 and stops at 14 x 14.
            size_t next = i + 1;
            while (kUserSizes[allowed[next] - 1].capacity == z.capacity) next++;
            record_ptr t = make({0, option_3});
            // Two digits more are one codeword more. For 12 x 12 that is 12 digits in 6 codewords,
            // which need 14 x 14.
            ASSERT_EQ(encode_with(dmatrix, t.get(), digits(2 * z.capacity + 2)), 0) << t->errtxt;
            EXPECT_EQ(t->rows, kUserSizes[allowed[next] - 1].height);
            EXPECT_EQ(t->width, kUserSizes[allowed[next] - 1].width);
        }
    }
}

// Every size forced by option_2 and filled to its last data codeword, so that every block and corner
// of the placement carries data. libdmtx reads neither the DMRE sizes nor the 144 x 144 interleaving
// of ISO/IEC 16022 (it continues the check codewords at block 0); zxing reads all of them.
TEST(DataMatrix, EverySizeRoundTrips) {
    for (int user = 1; user <= 48; ++user) {
        const size_row &z = kUserSizes[user - 1];
        SCOPED_TRACE(std::to_string(z.height) + "x" + std::to_string(z.width));
        // An odd count gives capacity - 1 pairs and a single digit, which still fills the size: 10
        // x 10 gets 5 digits as two pairs and one digit, 3 codewords.
        const std::string data = digits(2 * z.capacity - 1);  // the last digit alone ends the data
        record_ptr s = make({user, 101});
        ASSERT_EQ(encode_with(dmatrix, s.get(), data), 0) << s->errtxt;
        ASSERT_EQ(s->rows, z.height);
        ASSERT_EQ(s->width, z.width);
        // Each row is one module high, so modules are square in the long rectangles as well.
        for (int r = 0; r < s->rows; ++r) ASSERT_EQ(s->row_height[r], 1);
        const decoded d = zxing_read_one(s.get(), "DataMatrix", z.width > 100 ? 2 : 3);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, data);
        // The DMRE sizes go to zxing-wasm. The width test after this branch therefore excludes
        // only the 144 x 144 square, since 8 x 144 has already been taken here.
        if (is_dmre(user)) {
            EXPECT_EQ(wasm_read(s.get()), data);
        } else if (z.width != 144) {
            EXPECT_EQ(dmtx_read(s.get()), data);
        }
        // One codeword more does not fit.
        record_ptr t = make({user, 101});
        // 2 * capacity + 1 digits make capacity pairs and one single digit, so capacity + 1
        // codewords.
        EXPECT_EQ(encode_with(dmatrix, t.get(), digits(2 * z.capacity + 1)), 5);
        // For the largest size the codeword count passes 1558 while the data are still being
        // encoded, so 520 comes before the check against the chosen size. Smaller sizes fail at
        // that check with 522.
        EXPECT_STREQ(t->errtxt, z.capacity == 1558 ? "520: Data too long to fit in symbol"
                                                   : "522: Input too long for selected symbol size");
    }
}

// The look-ahead switching into and out of each mode at the start, middle and end of the data, checked
// by the latches in the trace and read back by zxing-cpp and libdmtx.
TEST(DataMatrix, ModeMixturesRoundTrip) {
    std::string b256_long;
    // 37 and 128 have no common factor, so the bytes run through all 128 high values before they
    // repeat. At 300 bytes the run also passes 249, beyond which a Base 256 length takes two
    // codewords.
    for (int i = 0; i < 300; ++i) b256_long += static_cast<char>(0x80 + (i * 37) % 128);
    struct {
        const char *name;
        std::string data;
        // An empty list demands no latch, so such a row rests on the readers alone.
        const char *latches;  // latch tokens that must appear, in order
        int input_mode = 0;
        int output_options = 0;
        bool dmtx = true;  // libdmtx keeps Shift 2 after an FNC1 in C40 and misreads the next value
    } cases[] = {
        {"ASCII", "abc 1234 x", ""},
        {"C40 at the start", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "C40 "},
        {"C40 in the middle", "abcdefABCDEFGHIJKLMNOPQRabcdef", "C40 ASC "},
        {"C40 then digits then Text", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnop", "C40 ASC TEX ASC "},
        {"C40 with shifts and an upper shift", "ABCDEFGH\xc0IJKLMNOP", "C40 ASC "},
        // Asked again from C40 at the byte it latched on, the look-ahead prefers another mode: asking
        // there would unlatch and latch again without end.
        {"C40 kept at its latch byte", "pkaonwHOURACYMYNLR2137QVEANOEW)?,^%?]", "C40 "},
        {"C40 ends on a shifted character", "ABCDEFGHIJKLMNOPQ!", "C40 ASC "},
        {"C40 ends on a high byte", "ABCDEFGHIJKLMNOPQRS\xc1", "C40 "},
        {"Text at the start", "hello world, this is text", "TEX "},
        {"Text in the middle", "ABC\x01hello world, this is text\x02XYZ", "TEX ASC "},
        {"Text at the end", "123456789\x7fhello world text", "TEX "},
        {"X12 at the start", "A*B*C*D*E*F*G*H*I*J*", "X12 ASC "},
        {"X12 in the middle", "abc>>>>>>>>>>>>>>>>abc", "X12 ASC "},
        {"X12 left in mid-triple", "***************a**********", "X12 ASC X12 "},
        {"X12 latched and left before a triple", "8}         \r\r\r>*", "(latch dropped) X12 "},
        {"X12 at the end", "abcdef\r*\r*\r*\r*\r*\r*\r*\rXYZ", "X12 "},
        {"EDIFACT at the start", "@@@@@@@@@@@@", "EDI "},
        {"EDIFACT in the middle", "abc@@@@@@@@@@@@@@abc", "EDI ASC "},
        {"EDIFACT with unlatch at the end", "abc" + repeat("%", 15), "EDI ASC "},
        {"EDIFACT and C40", "#$%&#$%&#$%&ABCDEFGHIJKLMNOP#$%&#$%&#$%&", "EDI "},
        {"Base 256 at the start",
         "\xe9\xe8\xe7\xe6\xe5\xe4\xe3"
         "abc",
         "BAS "},
        {"Base 256 in the middle",
         "ab\xe9\xe8\xe7\xe6\xe5\xe4\xe3"
         "cd",
         "BAS "},
        {"Base 256 at the end", "abcdef\xe9\xe8\xe7\xe6\xe5\xe4\xe3", "BAS "},
        {"Base 256 of 300 bytes", b256_long, "BAS "},
        {"binary with NUL and controls", std::string("\x00\x01\x02\x03\xff\xfe\x00\x7f\x80\x1b", 10), ""},
        {"macro 05 with C40",
         "[)>\x1e"
         "05\x1d"
         "ABCDEFGHIJKLMNOP\x1e\x04",
         "Macro05 C40 "},
        {"macro 06",
         "[)>\x1e"
         "06\x1d"
         "123abc\x1e\x04",
         "Macro06 "},
        {"GS1", "0109501101530003[10ABC123[21XYZ", "FN1 ", 2},
        {"GS1 with separators in C40", "10ABCDEFGHIJKLMNOP[21QRSTUVWXYZ", "FN1 C40 ", 2, 0, false},
        {"GS1 with GS separators in C40", "10ABCDEFGHIJKLMNOP[21QRSTUVWXYZ", "FN1 C40 ", 2, 0x200},
        // EDIFACT cannot carry FNC1: it is left with 0, 1, 2 or 3 values pending.
        {"GS1 EDIFACT left with 0 values", "10ABC" + repeat("%", 17) + "[21XYZ", "EDI ASC ", 2},
        {"GS1 EDIFACT left with 1 value", "10ABC" + repeat("%", 18) + "[21XYZ", "EDI ASC ", 2},
        {"GS1 EDIFACT left with 2 values", "10ABC" + repeat("%", 19) + "[21XYZ", "EDI ASC ", 2},
        {"GS1 EDIFACT left with 3 values", "10ABC" + repeat("%", 20) + "[21XYZ", "EDI ASC ", 2},
        {"GS1 EDIFACT left just before the end", "10" + repeat("%", 16) + "[", "EDI ", 2},
        {"GS1 GS separator ends EDIFACT", "10" + repeat("%", 20) + "[1", "EDI ", 2, 0x200},
        {"reader initialisation", "ABCDEFGHIJKLMNOP", "RP C40 ", 0, 0x10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Size and shape stay at their defaults, so the encoder also picks the symbol for each
        // mixture.
        record_ptr s = make({0, 0, c.input_mode, c.output_options});
        const dm_result r = encode_traced(s.get(), c.data);
        ASSERT_EQ(r.ret, 0) << r.errtxt;
        size_t at = 0;
        // The stream splits on spaces, so "(latch dropped)" is looked for as two tokens. An empty
        // list leaves through the break on the first pass.
        for (std::istringstream in(c.latches); in;) {
            std::string token;
            if (!(in >> token)) break;
            // Searching from the last hit enforces the order and makes a repeated token, as in
            // "X12 ASC X12", match a second latch. Other output may stand between the tokens.
            at = r.trace.find(token + " ", at);
            ASSERT_NE(at, std::string::npos) << token << " in " << r.trace;
            // Moves past the token but not its trailing space, so the same occurrence cannot be
            // found twice.
            at += token.size();
        }
        std::string expected = c.data;
        if (c.input_mode == 2) {
            for (char &ch : expected) {
                // In GS1 data '[' stands for the separator, which the reader returns as the GS
                // character, 0x1d.
                if (ch == '[') ch = '\x1d';
            }
        }
        const decoded d = zxing_read_one(s.get(), "DataMatrix", 3);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, expected);
        if (c.input_mode == 2) {
            // "]d2" is the symbology identifier for GS1 Data Matrix, so the leading FNC1 was
            // recognised and not just skipped.
            EXPECT_EQ(d.symbology_id, "]d2");
            // libdmtx drops the FNC1 separators from its output.
            std::string bare;
            for (char ch : c.data) {
                if (ch != '[') bare += ch;
            }
            if (c.dmtx) {
                // With 0x200 the separators are ordinary GS characters in the data, so libdmtx
                // keeps them and the full text is expected. Otherwise they are FNC1 and only the
                // bare text comes back.
                EXPECT_EQ(dmtx_read(s.get()), c.output_options & 0x200 ? expected : bare);
            }
        } else {
            EXPECT_EQ(dmtx_read(s.get()), expected);
        }
    }
}

// Random runs of characters from each mode's set, in every option combination, read by zxing-cpp and
// (a tenth of them) by libdmtx.
TEST(DataMatrix, RandomMixturesRoundTrip) {
    // Sets 0 to 5 are ones GS1 data can draw from. Sets 6 and 7 hold controls and high bytes, so a
    // new set for GS1 must go before them, and the 8 in the draws below must follow the count.
    static const std::string kSets[] = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ",  "0123456789",        "abcdefghijklmnopqrstuvwxyz", " ", "*>\r",
        "!\"#$%&'()+,-./:;<=?@[\\]^_", "`{|}~\x7f\x01\x1d", "\x80\xc0\xe9\xff\xdb"};
    // A fixed seed gives the same sequence on every run, so the iteration number in a failure is
    // enough to reproduce it.
    std::mt19937 rng(71);
    for (int it = 0; it < 400; ++it) {
        const bool gs1 = it % 6 == 5;
        dm_options o;
        o.input_mode = gs1 ? 2 : 0;
        // Reader initialisation (0x10) is kept to data without GS1, because the encoder refuses
        // the two together with 521. Iteration 11 is GS1 with GS separators, 5 is GS1 with FNC1,
        // and 3 is plain data with reader initialisation.
        o.output_options = gs1 && it % 12 == 11 ? 0x200 : !gs1 && it % 7 == 3 ? 0x10 : 0;
        o.option_3 = it % 3 == 0 ? 0 : it % 3 == 1 ? 100 : 101;
        // Lengths run from 1 to 60, and every tenth iteration from 1 to 400 to reach the larger
        // symbols.
        const int length = 1 + static_cast<int>(rng() % (it % 10 == 0 ? 400 : 60));
        std::string data;
        size_t set = rng() % 8;
        while (static_cast<int>(data.size()) < length) {
            // The set is redrawn for about one character in four, which gives runs long enough for
            // the encoder to latch and short enough to make it leave again.
            if (rng() % 4 == 0) set = rng() % 8;
            if (gs1 && set >= 6) set = 0;  // GS1 data are printable ASCII
            char c = kSets[set][rng() % kSets[set].size()];
            // A carriage return from the X12 set is not printable, and a '[' at the very start
            // would be a separator with nothing before it. Both become 'A', so the length is
            // unaffected.
            if (gs1 && (c == '\r' || (c == '[' && data.empty()))) c = 'A';
            data += c;
        }
        SCOPED_TRACE(it);
        record_ptr s = make(o);
        ASSERT_EQ(encode_with(dmatrix, s.get(), data), 0) << s->errtxt;
        std::string expected = data;
        if (gs1) std::replace(expected.begin(), expected.end(), '[', '\x1d');
        const decoded d = zxing_read_one(s.get(), "DataMatrix", 3);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, expected);
        // libdmtx is asked only where it can read the result: no GS1, whose separators it drops,
        // and no option 101, which may pick a DMRE size. These iterations are never the long ones,
        // so 144 x 144 does not occur either.
        if (it % 10 == 1 && !gs1 && o.option_3 != 101) {
            EXPECT_EQ(dmtx_read(s.get()), expected);
        }
    }
}

// ECI text arrives already converted; the header survives a zxing read as the right character set.
TEST(DataMatrix, EciRoundTrips) {
    struct {
        int eci;
        // Already in the character set that the ECI names: under 3 (Latin-1) the byte 0xFC is u
        // with diaeresis, and under 7 (ISO 8859-5) 0xB6 is the Cyrillic letter U+0416.
        std::string bytes;
        // Null where only the bytes are compared.
        const char *utf8;
    } cases[] = {
        {3,
         "Gr\xfc\xdf"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {7, "\xb6\xd8", "\xd0\x96\xd0\xb8"},
        {26, "\xd0\x96\xd0\xb8 caf\xc3\xa9", "\xd0\x96\xd0\xb8 caf\xc3\xa9"},
        {899, "\x01\x02\xfe", nullptr},
        {20000, "ABC123", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eci);
        record_ptr s = make({0, 0, 0, 0, c.eci});
        ASSERT_EQ(encode_with(dmatrix, s.get(), c.bytes), 0) << s->errtxt;
        const decoded d = zxing_read_one(s.get(), "DataMatrix", 3);
        EXPECT_TRUE(d.ok);
        // The bytes must come back unconverted. The text check below shows that the reader applied
        // the ECI.
        EXPECT_EQ(d.bytes, c.bytes);
        if (c.utf8) {
            EXPECT_EQ(d.text, c.utf8);
        }
    }
}

// A DMRE size is chosen automatically only with option_3 101, and read back by zxing-wasm.
TEST(DataMatrix, DmreAutomatic) {
    const std::string data = digits(48);  // 24 codewords
    record_ptr s = make({0, 101});
    // 8 x 64 holds exactly the 24 codewords needed.
    ASSERT_EQ(encode_with(dmatrix, s.get(), data), 0) << s->errtxt;
    EXPECT_EQ(s->rows, 8);
    EXPECT_EQ(s->width, 64);
    EXPECT_EQ(wasm_read(s.get()), data);
    record_ptr plain = make({});
    ASSERT_EQ(encode_with(dmatrix, plain.get(), data), 0);
    // Without 101 the next standard size that holds 24 codewords is 22 x 22 with 30, as 20 x 20
    // and 12 x 36 stop at 22.
    EXPECT_EQ(plain->rows, 22);
    EXPECT_EQ(plain->width, 22);
    record_ptr square = make({0, 100});
    // 20 digits need 10 codewords, which 8 x 32 holds exactly. Among the squares 14 x 14 has only
    // 8, so 16 x 16 with 12 is taken.
    ASSERT_EQ(encode_with(dmatrix, square.get(), digits(20)), 0);
    EXPECT_EQ(square->rows, 16);  // not 8 x 32
}

// Through the pipeline: HIBC wrapping, GS1 verification, automatic ECI.
TEST(DataMatrix, Pipeline) {
    record_ptr hibc = make_symbol(VORN_HIBC_DM);
    ASSERT_EQ(VornBarcode_Encode(hibc.get(), reinterpret_cast<const unsigned char *>("A123BJC5D6E71"), 0), 0)
        << hibc->errtxt;
    const decoded h = zxing_read_one(hibc.get(), "DataMatrix", 3);
    // The pipeline puts a '+' before the 13 characters and a check character after them, 15 in
    // all. The check character is covered only by the size.
    EXPECT_EQ(h.bytes.substr(0, 14), "+A123BJC5D6E71");
    EXPECT_EQ(h.bytes.size(), 15u);

    record_ptr gs1 = make_symbol(VORN_DATAMATRIX);
    gs1->input_mode = 2;
    ASSERT_EQ(VornBarcode_Encode(gs1.get(), reinterpret_cast<const unsigned char *>("[01]09501101530003[10]AB12"), 0),
              0)
        << gs1->errtxt;
    const decoded g = zxing_read_one(gs1.get(), "DataMatrix", 3);
    // The brackets around the application identifiers are gone, and no separator follows the 01
    // field because its length is fixed.
    EXPECT_EQ(g.bytes, "010950110153000310AB12");
    EXPECT_EQ(g.symbology_id, "]d2");

    record_ptr cyr = make_symbol(VORN_DATAMATRIX);
    // The input is read as UTF-8. U+0416 is not in Latin-1, so an ECI is added without being asked
    // for and reported as warning 3, not as a failure.
    cyr->input_mode = 1;
    ASSERT_EQ(VornBarcode_Encode(cyr.get(), reinterpret_cast<const unsigned char *>("\xd0\x96"), 0), 3);
    EXPECT_STREQ(cyr->errtxt, "Warning 222: Encoded data includes ECI");
    EXPECT_EQ(zxing_read_one(cyr.get(), "DataMatrix", 3).text, "\xd0\x96");
}

TEST(DataMatrix, TraceListing) {
    record_ptr s = make({});
    const dm_result r = encode_traced(s.get(), "Hello World");
    // The listing is compared character by character, and list_after() depends on its "Data (n):"
    // layout. The first group is "He": shift 2, 8 for H and 18 for e give 2 * 1600 + 8 * 40 + 18 +
    // 1 = 3539, which is 13 * 256 + 211. The last letter shows as A64, its ASCII value in hex.
    EXPECT_EQ(r.trace,
              "TEX [2 8 18 (13 211)] [25 25 28 (160 69)] [3 2 23 (19 40)] [28 31 25 (179 242)] \n"
              "symbols_left 1, process_p 1 A64 \n"
              "Data (10): 239 13 211 160 69 19 40 179 242 101 \n"
              "Pads (0): \n"
              "ECC (11): 34 120 110 252 25 221 16 161 112 46 113 \n");
    record_ptr h = make({0, 0, 0, 0x10});
    // With reader initialisation the macro header is not shortened: the trace goes on with '[' as
    // A5B. The same data without the option start with Macro05, as the next check shows.
    EXPECT_EQ(encode_traced(h.get(),
                            "[)>\x1e"
                            "05\x1d"
                            "12\x1e\x04")
                  .trace.substr(0, 7),
              "RP A5B ");
    record_ptr m = make({});
    EXPECT_EQ(encode_traced(m.get(),
                            "[)>\x1e"
                            "05\x1d"
                            "12\x1e\x04")
                  .trace.substr(0, 12),
              "Macro05 N12 ");
    record_ptr e = make({0, 0, 0, 0, 26});
    // The ECI header comes before the latch to Base 256, and the bytes are then listed in hex.
    EXPECT_EQ(encode_traced(e.get(), "\xe9\xe9\xe9\xe9\xe9\xe9").trace.substr(0, 15), "ECI 26 BAS BE9 ");
}

// The symbol is framed by its finder and clock edges on every data region.
TEST(DataMatrix, FinderAndClockEdges) {
    record_ptr s = make({16});  // 64 x 64: 4 x 4 regions of 16 x 16
    ASSERT_EQ(encode_with(dmatrix, s.get(), "edges"), 0);
    // Steps over the first row or column of each region: 0, 16, 32 and 48. The inner loop runs
    // across the full symbol, so every region along that line is covered.
    for (int region = 0; region < 64; region += 16) {
        for (int i = 0; i < 64; ++i) {
            EXPECT_TRUE(module_is_set(s.get(), i, region)) << "left " << region << "," << i;
            EXPECT_TRUE(module_is_set(s.get(), region + 15, i)) << "bottom";
            // The clock edges alternate: the top is set at even columns and the right side at odd
            // rows. Regions are 16 wide, an even number, so the parity holds across all of them.
            // The corners agree too: top right is clear on both edges, and bottom right is set
            // like the solid bottom row.
            EXPECT_EQ(module_is_set(s.get(), region, i), i % 2 == 0) << "top";
            EXPECT_EQ(module_is_set(s.get(), i, region + 15), i % 2 == 1) << "right";
        }
    }
}

}  // namespace
