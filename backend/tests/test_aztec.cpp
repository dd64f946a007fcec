// Aztec Code and Aztec Runes: the bit stream of the mode passes, symbol sizes, messages and round
// trips through zxing-cpp and the zxing-wasm reader (the only one here that reads Aztec Runes).
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "test_qr_common.h"

namespace {

// The case tables fill this by position, so field order matters: {-1, 0, 2} sets input_mode to 2,
// and {-1, 0, 0, 0, 26} reaches eci. Trailing fields that a row leaves out keep the defaults given
// here, and {} means every default.
struct az_options {
    int option_1 = -1;
    int option_2 = 0;
    int input_mode = 0;
    int output_options = 0;
    int eci = 0;
};

// Returns a fresh record for each call, so warnings, sizes and rewritten options from one encode
// cannot leak into the next. Fields outside az_options, such as warn_level, are set by the caller
// afterwards.
record_ptr make(const az_options &o, int symbology = VORN_AZTEC) {
    record_ptr s = make_symbol(symbology);
    s->option_1 = o.option_1;
    s->option_2 = o.option_2;
    s->input_mode = o.input_mode;
    s->output_options = o.output_options;
    s->eci = o.eci;
    return s;
}

// What encode_traced picks out of the encoder's debug output. When encoding stops before a line is
// printed, the matching field keeps its default, so layers == 0 means that no size line was
// parsed.
struct traced {
    int ret = -1;
    std::string errtxt;
    std::string modes;  // mode letters after the passes
    std::string bits;   // the bit stream before stuffing
    bool compact = false;
    int layers = 0;
    int data_codewords = 0;
    int check_codewords = 0;
};

// Returns the rest of the line after the first occurrence of title, or an empty string when title
// is absent. Without a closing newline the count wraps to a huge value, which substr clamps to the
// end of the trace.
std::string line_after(const std::string &trace, const std::string &title) {
    const size_t at = trace.find(title);
    if (at == std::string::npos) return {};
    const size_t start = at + title.size();
    return trace.substr(start, trace.find('\n', start) - start);
}

// The encoder prints its trace to stdout when debug is set, so the call is wrapped in a gtest
// capture. Captures cannot nest, and this one must be closed before anything is parsed. debug is
// cleared again so that later use of the same record stays quiet.
traced encode_traced(vorn_symbol *s, const std::string &data) {
    s->debug = 1;
    testing::internal::CaptureStdout();
    traced t;
    t.ret = encode_with(aztec, s, data);
    const std::string trace = testing::internal::GetCapturedStdout();
    s->debug = 0;
    t.errtxt = s->errtxt;
    t.modes = line_after(trace, "Modes: ");
    const std::string binary = line_after(trace, "Binary (");
    // The text after "Binary (" starts with a count, and the bits follow the first space. If the
    // line is missing, find gives npos, npos + 1 wraps to 0, and substr(0) of the empty string is
    // simply empty.
    t.bits = binary.substr(binary.find(' ') + 1);
    const size_t compact = trace.find("Compact, "), full = trace.find("Full-range, ");
    t.compact = compact != std::string::npos;
    // 9 and 12 are the lengths of "Compact, " and "Full-range, ", so at points to the layer count.
    // A missing title must stay npos: adding 12 to it would wrap round to 11 and parse unrelated
    // text.
    const size_t at = t.compact ? compact + 9 : full == std::string::npos ? full : full + 12;
    if (at != std::string::npos) {
        // %*d reads the codeword size without storing it, so three values are assigned from four
        // numbers. Tests take the codeword size from codeword_bits instead.
        std::sscanf(trace.c_str() + at, "%d layers, codeword size %*d, %d data + %d check", &t.layers,
                    &t.data_codewords, &t.check_codewords);
    }
    return t;
}

// Lets the expected streams be written in groups, one per code value, while the trace is compared
// as one unbroken string.
std::string nospace(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c != ' ') out += c;
    }
    return out;
}

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// Writes the low n bits of b, most significant first, to match the order of the trace. For
// example, bits_of_byte(5, 4) gives 0101, and n = 11 serves for the long Binary Shift length.
std::string bits_of_byte(int b, int n = 8) {
    std::string out;
    for (int i = n - 1; i >= 0; --i) out += ((b >> i) & 1) ? '1' : '0';
    return out;
}

// zxing-cpp, with the reader-initialisation flag that the shared helper does not report.
struct az_read {
    bool ok = false;
    std::string bytes, text, symbology_id;
    bool reader_init = false;
};

// Reads the symbol with zxing-cpp and returns on the first valid result. If neither attempt
// succeeds, ok stays false and the strings stay empty, so a comparison with non-empty data fails
// as well.
az_read zxing_aztec(const vorn_symbol *s, int px = 3) {
    const grey_image img = matrix_to_image(s, px, 4);
    // The view only refers to the pixels, so img has to stay alive until the last ReadBarcode
    // call.
    ZXing::ImageView view(img.pixels.data(), img.width, img.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::Aztec);
    hints.setTryHarder(true);
    az_read r;
    // The general detector is tried first. The pure mode, which expects an upright, undistorted
    // symbol alone in the image, is the second attempt for symbols that the detector does not
    // locate.
    for (bool pure : {false, true}) {
        hints.setIsPure(pure);
        const ZXing::Result res = ZXing::ReadBarcode(view, hints);
        if (!res.isValid()) continue;
        r.ok = true;
        r.bytes.assign(res.bytes().begin(), res.bytes().end());
        r.text = res.text();
        r.symbology_id = res.symbologyIdentifier();
        r.reader_init = res.readerInit();
        break;
    }
    return r;
}

// Renders all the symbols first and hands them to the reader in one batch. Callers match result i
// with input i, so the images must keep the order of the pointers.
std::vector<decoded> wasm_batch(const std::vector<const vorn_symbol *> &symbols, int px = 3) {
    std::vector<grey_image> images;
    for (const vorn_symbol *s : symbols) images.push_back(matrix_to_image(s, px, 4));
    return qrtest::wasm_read_batch(images, "Aztec");
}

// Symbol sides by layers (ISO/IEC 24778 Table 1).
constexpr int kFullSide[32] = {19, 23, 27, 31,  37,  41,  45,  49,  53,  57,  61,  67,  71,  75,  79,  83,
                               87, 91, 95, 101, 105, 109, 113, 117, 121, 125, 131, 135, 139, 143, 147, 151};
// Total codewords, data and check together, indexed by layers - 1. The count falls from 240 to 230
// at 9 layers and from 1020 to 920 at 23 because the codewords grow from 8 to 10 and from 10 to 12
// bits there; the capacity in bits still rises.
constexpr int kFullCodewords[32] = {21,  48,  60,   88,   120,  156,  196,  240,  230,  272, 316,
                                    364, 416, 470,  528,  588,  652,  720,  790,  864,  940, 1020,
                                    920, 992, 1066, 1144, 1224, 1306, 1392, 1480, 1570, 1664};
constexpr int kCompactCodewords[4] = {17, 40, 51, 76};
// Serves compact and full-range symbols alike, since the size depends on the number of layers
// only. Capacities in bits are codeword counts times this value.
int codeword_bits(int layers) { return layers <= 2 ? 6 : layers <= 8 ? 8 : layers <= 22 ? 10 : 12; }

// "K" is 01100 in Upper mode: no codeword of any size ever needs a stuffed bit, so n letters take
// exactly 5n bits.
std::string k_run(int n) { return repeat("K", n); }

TEST(AztecBitStream, ModeChoices) {
    // These two runs sit on either side of the switch in length format. A 5-bit length reaches 31;
    // a 5-bit zero announces an 11-bit length that stores the count minus 31, so 32 bytes are
    // written as 1.
    const std::string b31 = repeat("\x80", 31), b32 = repeat("\x80", 32);
    // The stream starts in Upper mode, where A is 2, hence 00010 with no latch. Some literals are
    // split in two because a hex escape takes in every hex digit after it: "\x02B" would be one
    // escape rather than byte 2 and the letter B.
    struct {
        const char *name;
        std::string data;
        az_options options;
        // ECI 26 traced: 00000 shifts to Punctuation, 00000 is FLG, 010 says that two digits
        // follow, and 0100 1000 are 2 and 6 in Digit values, each digit plus 2. The mode is still
        // Upper afterwards, so A is 00010.
        std::string bits;
    } cases[] = {
        {"one upper", "A", {}, "00010"},
        {"one lower latches", "a", {}, "11100 00010"},
        {"one digit latches", "1", {}, "11110 0011"},
        {"comma space before digits in Digit mode", "AB, 12", {}, "00010 00011 11110 1100 0001 0011 0100"},
        {"full stop space as one Punctuation value",
         "Hello. World",
         {},
         "01001 11100 00110 01101 01101 10000 00000 00011 11100 11000 10000 10011 01101 00101"},
        {"CR LF as one Punctuation value", "a\r\nb", {}, "11100 00010 00000 00010 00011"},
        {"31 bytes with a 5-bit length", b31, {}, "11111 11111" + repeat("10000000", 31)},
        {"32 bytes with an 11-bit length", b32, {}, "11111 00000 00000000001" + repeat("10000000", 32)},
        {"GS1 starts with FNC1", "A", {-1, 0, 2}, "00000 00000 000 00010"},
        {"ECI 26", "A", {-1, 0, 0, 0, 26}, "00000 00000 010 0100 1000 00010"},
        {"ECI 123456", "A", {-1, 0, 0, 0, 123456}, "00000 00000 110 0011 0100 0101 0110 0111 1000 00010"},
        {"GS1 separator is FLG(0)", "A[B", {-1, 0, 2}, "00000 00000 000 00010 00000 00000 000 00011"},
        {"mixed via latch and back",
         "A\x01\x02"
         "B",
         {},
         "00010 11101 00010 00011 11101 00011"},
        {"upper shift from lower", "aBc", {}, "11100 00010 11100 00011 00100"},
        {"upper shift from digit", "1A2", {}, "11110 0011 1111 00010 0100"},
        {"punctuation latch for a run", "A!!!B", {}, "00010 11101 11110 00110 00110 00110 11111 00011"},
        {"binary from digit mode returns to upper",
         "1\xff"
         "A",
         {},
         "11110 0011 1110 11111 00001 11111111 00010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.bits, nospace(c.bits));
    }
}

// The mode letters of the passes: shared characters resolved by their neighbours, short runs shifted.
TEST(AztecBitStream, ModeLetters) {
    // Capitals stand for latched modes and lower-case letters for a shift covering one value. A
    // pair merged into one Punctuation value takes one letter: "a\r\nb" has four characters but
    // gives LpL. Two CRs between digits are shifted (pp), while three are worth a latch to Mixed
    // (MMM).
    struct {
        std::string data;
        const char *modes;
    } cases[] = {
        {"AB, 12", "UUDDDD"},
        {"Hello. World", "ULLLLpuLLLL"},
        {"a\r\nb", "LpL"},
        {"A. B", "UpU"},
        {"ab\rcd", "LLpLL"},
        {"12\r\r34", "DDppDD"},
        {"12\r\r\r34", "DDMMMDD"},
        {"AB  CD", "UUUUUU"},
        {"ab          cd", "LLLLLLLLLLLLLL"},
        {"12   34", "DDDDDDD"},
        {"ab,,,cd", "LLDDDLL"},
        {"ab,cd", "LLpLL"},
        {"A: B", "UpU"},
        {"\x01\x02 \x03", "MMMM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make({});
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.modes, c.modes);
    }
}

TEST(AztecMessages, Errors) {
    // The long runs sit close to the limits. 103 letters are 515 bits against 64 * 8 = 512 in
    // compact 4; 3589 letters are 17945 bits, past 17940. At level 4 the largest symbol holds
    // (1664 - 835) * 12 = 9948 bits, less than the 10000 of 2000 letters.
    struct {
        const char *name;
        std::string data;
        az_options options;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"GS1 with reader initialisation",
         "A",
         {-1, 0, 2, 0x10},
         8,
         "501: Cannot encode in GS1 and Reader Initialisation mode at the same time"},
        {"compact 4 past 64 data codewords",
         k_run(103),
         {-1, 4},
         5,
         "505: Data too long for specified Aztec Code symbol size"},
        {"bit stream past 17940 bits",
         k_run(3589),
         {1},
         5,
         "502: Input too long or too many extended ASCII characters"},
        {"no size at the level", k_run(3588), {1}, 5, "504: Input too long (too many bits for selected ECC)"},
        {"no size at level 4", k_run(2000), {4}, 5, "504: Input too long (too many bits for selected ECC)"},
        {"given size too small",
         "Hello World, this does not fit",
         {-1, 1},
         5,
         "505: Data too long for specified Aztec Code symbol size"},
        {"reader initialisation past 22 layers",
         k_run(2200),
         {1, 0, 0, 0x10},
         5,
         "506: Data too long for reader initialisation symbol"},
        {"reader initialisation at a given 23 layers",
         "A",
         {-1, 27, 0, 0x10},
         5,
         "506: Data too long for reader initialisation symbol"},
        {"size below range", "A", {-1, -1}, 8, "510: Invalid Aztec Code size"},
        {"size above range", "A", {-1, 37}, 8, "510: Invalid Aztec Code size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(aztec, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // A failed call must leave no symbol behind, so zero rows is checked along with the code
        // and the text.
        EXPECT_EQ(s->rows, 0);
    }
}

// An unusable level is not fatal: the symbol is still made, with a warning as the return value,
// and option_1 in the record is rewritten to -1.
TEST(AztecMessages, InvalidLevelWarns) {
    for (int level : {-2, 5, 7}) {
        SCOPED_TRACE(level);
        record_ptr s = make({level});
        const traced t = encode_traced(s.get(), "Hello World");
        EXPECT_EQ(t.ret, 2);
        EXPECT_EQ(t.errtxt, "503: Invalid error correction level - using default instead");
        EXPECT_EQ(s->option_1, -1);
        // A symbol at an explicit level 2 is the yardstick for the default: equal check word
        // counts show that the fallback uses the same share.
        record_ptr d = make({2});
        EXPECT_EQ(encode_traced(d.get(), "Hello World").check_codewords, t.check_codewords);
        EXPECT_EQ(zxing_aztec(s.get()).bytes, "Hello World");

        // Under VORN_WARN_FAIL_ALL the same message comes back as error 8 instead of warning 2,
        // and no symbol is made.
        record_ptr strict = make({level});
        strict->warn_level = VORN_WARN_FAIL_ALL;
        EXPECT_EQ(encode_with(aztec, strict.get(), "Hello World"), 8);
        EXPECT_STREQ(strict->errtxt, "503: Invalid error correction level - using default instead");
        EXPECT_EQ(strict->rows, 0);
    }
    // The warning is given only when the symbol is made.
    record_ptr s = make({7, 1});
    // Both faults are present here, a bad level and a size that is too small. The size error has
    // to win, with nothing of the warning left in errtxt.
    EXPECT_EQ(encode_with(aztec, s.get(), "Hello World, this does not fit"), 5);
    EXPECT_STREQ(s->errtxt, "505: Data too long for specified Aztec Code symbol size");
}

// Every size given by option_2, filled to its last data codeword (three check words, so a single
// misplaced codeword is the most a reader could mend); one letter more does not fit.
TEST(AztecSizes, EveryGivenSizeRoundTrips) {
    std::vector<record_ptr> symbols;
    std::vector<std::string> expected;
    // option_2 numbers the sizes in one sequence: 1 to 4 are compact with that many layers, and 5
    // to 36 are full-range 1 to 32, so option 5 is full-range 1.
    for (int option = 1; option <= 36; ++option) {
        const bool compact = option <= 4;
        const int layers = compact ? option : option - 4;
        const int w = codeword_bits(layers);
        const int total = compact ? kCompactCodewords[layers - 1] : kFullCodewords[layers - 1];
        // The mode message counts at most 64 data codewords in a compact symbol, and no stream is
        // longer than 17940 bits.
        const int data_bits = std::min(std::min(total - 3, compact ? 64 : total) * w, 17940);
        // Compact 1 has (17 - 3) * 6 = 84 data bits, so 16 letters (80 bits) fit and 17 (85 bits)
        // do not. Compact 4 is held to 64 * 8 = 512 bits, giving 102 letters. For options 35 and
        // 36 the 17940-bit limit applies, giving 3588.
        const int n = data_bits / 5;
        SCOPED_TRACE(option);
        record_ptr s = make({-1, option});
        const traced t = encode_traced(s.get(), k_run(n));
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.compact, compact);
        EXPECT_EQ(t.layers, layers);
        // The words not used for data become check words, so the sum is the full size even in
        // compact 4, where 64 data words leave 12 rather than 3.
        EXPECT_EQ(t.data_codewords + t.check_codewords, total);
        EXPECT_EQ(s->rows, compact ? 11 + 4 * layers : kFullSide[layers - 1]);
        EXPECT_EQ(s->width, s->rows);
        for (int r = 0; r < s->rows; ++r) ASSERT_EQ(s->row_height[r], 1);
        const az_read d = zxing_aztec(s.get(), s->rows > 100 ? 2 : 3);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, k_run(n));
        record_ptr over = make({-1, option});
        EXPECT_EQ(encode_with(aztec, over.get(), k_run(n + 1)), 5);
        // Which limit is passed decides the message. Where the symbol itself could hold more than
        // 17940 bits, the extra letter fails on stream length before the given size is looked at.
        EXPECT_STREQ(over->errtxt, data_bits == 17940 ? "502: Input too long or too many extended ASCII characters"
                                                      : "505: Data too long for specified Aztec Code symbol size");
        expected.push_back(k_run(n));
        symbols.push_back(std::move(s));
    }
    // The pointers are gathered once all records are stored. symbols keeps ownership and must
    // outlive the batch call.
    std::vector<const vorn_symbol *> ptrs;
    for (const record_ptr &s : symbols) ptrs.push_back(s.get());
    const std::vector<decoded> w = wasm_batch(ptrs, 2);
    for (size_t i = 0; i < w.size(); ++i) {
        EXPECT_EQ(w[i].bytes, expected[i]) << "option_2 " << i + 1;
    }
}

// The automatic size is the first, compact sizes before full-range ones, whose capacity at the level
// exceeds the data: each capacity is met by the longest run of K that stays below it, and the next
// letter moves on.
TEST(AztecSizes, AutomaticSizeIsTheSmallestThatHolds) {
    // The formula used below for full-range sizes does not give every compact capacity, so those
    // are listed. For compact 4 at level 2 it would yield (76 - (17 + 3)) * 8 = 448 bits, while
    // the table has 440.
    constexpr int kPercent[4] = {10, 23, 36, 50};
    // Compact 4 at level 1 would leave 65 data codewords: the mode message counts 64 at most.
    constexpr int kCompactCapacity[4][4] = {
        {78, 198, 336, 512}, {66, 168, 288, 440}, {48, 138, 232, 360}, {36, 102, 176, 280}};
    for (int level = 1; level <= 4; ++level) {
        struct candidate {
            bool compact;
            int layers, capacity;
        };
        // The sequence of this list is the rule under test: the first entry that holds the data is
        // the expected choice, so the compact sizes must be added before the full-range ones.
        std::vector<candidate> order;
        for (int l = 1; l <= 4; ++l) order.push_back({true, l, kCompactCapacity[level - 1][l - 1]});
        for (int l = 1; l <= 32; ++l) {
            const int total = kFullCodewords[l - 1];
            // Capacity in bits after the check words are set aside. Full-range 1 at level 2: 21 *
            // 23 / 100 = 4, plus 3 is 7, which leaves 14 codewords of 6 bits, or 84 bits.
            order.push_back({false, l, (total - (total * kPercent[level - 1] / 100 + 3)) * codeword_bits(l)});
        }
        // Returns the first size whose capacity is strictly greater than the bits, or nullptr when
        // none is. The pointer refers into order, which is complete by now and does not change. At
        // level 2, 400 bits pass over 66, 168 and 288 and stop at 440, compact 4.
        auto expected_for = [&](int bits) -> const candidate * {
            for (const candidate &c : order) {
                if (c.capacity > bits) return &c;
            }
            return nullptr;
        };
        for (const candidate &c : order) {
            // The largest n with 5 * n below the capacity. For 440 that is 439 / 5 = 87 letters,
            // or 435 bits; 88 letters make exactly 440, which no longer counts as fitting.
            const int n = (c.capacity - 1) / 5;
            for (int len : {n, n + 1}) {
                // The expected size is looked up afresh because it need not be c. Full-range 1 at
                // level 2 gives a run of 16 letters, 80 bits, which compact 2 already takes.
                const candidate *want = expected_for(5 * len);
                SCOPED_TRACE("level " + std::to_string(level) + (c.compact ? " compact " : " full ") +
                             std::to_string(c.layers) + ", " + std::to_string(len) + " letters");
                record_ptr s = make({level});
                const traced t = encode_traced(s.get(), k_run(len));
                // Reached past the largest size of a level. At level 1 that is 3588 letters, 17940
                // bits, equal to the capacity of 32 layers and therefore refused.
                if (!want) {
                    EXPECT_EQ(t.ret, 5);
                    continue;
                }
                ASSERT_EQ(t.ret, 0) << t.errtxt;
                EXPECT_EQ(t.compact, want->compact);
                EXPECT_EQ(t.layers, want->layers);
                const int total = t.data_codewords + t.check_codewords;
                EXPECT_GE(t.check_codewords, total * kPercent[level - 1] / 100 + 3);
            }
        }
    }
}

// 17940 bits, the capacity of 32 layers at level 1, cannot be held (the capacity must exceed the
// data); one bit less can, and reads back.
TEST(AztecSizes, LargestSymbol) {
    const std::string data = k_run(3586) + "1";  // 17930 + D/L + one digit = 17939 bits
    record_ptr s = make({1});
    const traced t = encode_traced(s.get(), data);
    ASSERT_EQ(t.ret, 0) << t.errtxt;
    EXPECT_EQ(t.bits.size(), 17939u);
    EXPECT_EQ(s->rows, 151);
    EXPECT_EQ(zxing_aztec(s.get(), 2).bytes, data);
    record_ptr over = make({1});
    const traced o = encode_traced(over.get(), k_run(3588));
    EXPECT_EQ(o.ret, 5);
    EXPECT_EQ(o.errtxt, "504: Input too long (too many bits for selected ECC)");
}

// Compact sizes are preferred, and a full-range symbol of 1 layer (the same side as compact 2)
// is never chosen automatically unless the reader-initialisation bit leaves only compact 1.
TEST(AztecSizes, CompactPreferred) {
    record_ptr s = make({});
    const traced t = encode_traced(s.get(), k_run(80));  // 400 bits: compact 4 (440) at level 2
    ASSERT_EQ(t.ret, 0);
    EXPECT_TRUE(t.compact);
    EXPECT_EQ(t.layers, 4);
    // 0x10 in output_options asks for reader initialisation. With compact 2 to 4 ruled out, the
    // next size is full-range 1, which holds 84 bits at the default level and so takes the 70.
    record_ptr r = make({-1, 0, 0, 0x10});
    const traced u = encode_traced(r.get(), k_run(14));  // 70 bits: past compact 1 (66)
    ASSERT_EQ(u.ret, 0);
    EXPECT_FALSE(u.compact);
    EXPECT_EQ(u.layers, 1);
}

TEST(AztecReaderInit, RoundTrips) {
    struct {
        const char *name;
        std::string data;
        int option_2;
        bool compact;
        int layers;
        // The encoder writes the size it really used back into the record: a requested compact 3
        // comes back as 5, full-range 1. Automatic selection leaves the 0 alone.
        int option_2_after;
    } cases[] = {
        {"automatic compact 1", "ABC", 0, true, 1, 0},
        {"automatic full-range", "READER INIT FULL RANGE", 0, false, 2, 0},
        {"given compact 1", "ABC", 1, true, 1, 1},
        {"given compact 3 becomes full-range 1", "ABC", 3, false, 1, 5},
        {"given 22 layers", "ABC", 26, false, 22, 26},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make({-1, c.option_2, 0, 0x10});
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.compact, c.compact);
        EXPECT_EQ(t.layers, c.layers);
        EXPECT_EQ(s->option_2, c.option_2_after);
        const az_read d = zxing_aztec(s.get());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, c.data);
        EXPECT_TRUE(d.reader_init);
    }
    // The control case: the same text without the option must read back with the flag clear, or
    // the checks above would prove nothing.
    record_ptr plain = make({});
    ASSERT_EQ(encode_with(aztec, plain.get(), "ABC"), 0);
    EXPECT_FALSE(zxing_aztec(plain.get()).reader_init);
}

// Each level leaves at least its share of check words, and the symbol reads back.
TEST(AztecLevels, RoundTrip) {
    const std::string data = "Error correction levels 10, 23, 36 and 50 percent";
    // Indexed by level, with level 0 treated like the default share of 23 percent.
    constexpr int kPercent[5] = {23, 10, 23, 36, 50};
    int previous_layers = 0;
    for (int level = 0; level <= 4; ++level) {
        SCOPED_TRACE(level);
        record_ptr s = make({level});
        const traced t = encode_traced(s.get(), data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        const int total = t.data_codewords + t.check_codewords;
        EXPECT_GE(t.check_codewords, total * kPercent[level] / 100 + 3);
        // Sizes are ranked as option_2 numbers them, so full-range 1 counts as 5 and lies above
        // compact 4. The comparison starts at level 2 because going from level 0 (23 percent) to
        // level 1 (10 percent) may make the symbol smaller.
        if (level >= 2) {
            EXPECT_GE(t.layers + (t.compact ? 0 : 4), previous_layers);
        }
        previous_layers = t.layers + (t.compact ? 0 : 4);
        EXPECT_EQ(zxing_aztec(s.get()).bytes, data);
    }
}

// Text that moves between the six modes at the start, middle and end.
TEST(AztecModes, MixturesRoundTrip) {
    // Every byte value once, zero included. The string is built a character at a time because a C
    // string literal would end at the first zero.
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes += static_cast<char>(i);
    // Each input is encoded once with default options, then read by both readers. Literals such as
    // "123\xe9\xe8" "456" are split so that the digits are not taken as part of the hex escape.
    const std::vector<std::string> cases = {
        "UPPER",
        "lower",
        "1234567890",
        "!\"#$%&'()*+-/:;<=>?[]{}",
        "\x01\x02\x1b\x1c@\\^_`|~\x7f",
        "\x80\x81\xfe\xff",
        // start, middle and end of each mode inside another
        "abcDEF",
        "ABCdef",
        "ABC123",
        "123ABC",
        "abc123def",
        "123abc456",
        "ABC\x01\x02XYZ",
        "abc\x1b\x1cxyz",
        "123@@@456",
        "ABC!?XYZ",
        "abc!?;xyz",
        "123!?;:456",
        "\x01!?\x02",
        "ABC\x80\xffXYZ",
        "abc\xe9xyz",
        "123\xe9\xe8"
        "456",
        "!!!\x80!!!",
        "\x01\x02\x80\x03",
        "\xe9"
        "ABC",
        "ABC\xe9",
        "a",
        "1",
        "!",
        "\x01",
        "\r\n",
        "A\r\nB",
        "a\r\nb",
        "1\r\n2",
        "\x01\r\n\x02",
        "!\r\n!",
        // shared characters in each context
        "A B C",
        "a b c",
        "1 2 3",
        "\x01 \x02",
        "! ?",
        "A,B.C",
        "a,b.c",
        "1,2.3",
        "\x01,\x02.",
        "A, B. C",
        "a, b. c",
        "1, 2. 3",
        "1. 2. 3. 4. 5. 6. 7. 8. 9",
        "A: B",
        "a: b",
        "1: 2",
        "A\rB",
        "a\rb",
        "1\r2",
        "\x01\r\x02",
        "1\r\r\r2",
        "A\r\r\r\rB",
        ",,,,,,,,,,,,",
        "..........a",
        "          ",
        "a           ",
        "1          2",
        "A                    B",
        "\x01                    \x02",
        "!          !",
        "Hello. World",
        "Hello, World",
        "AB, 12",
        "ab, 12, 34, 56",
        "x:y",
        "x::y",
        "http://example.com/a?b=c&d=e",
        "Mixed CASE text, with digits 12345 and punctuation!!! and \x01 controls \x7f.",
        all_bytes,
        all_bytes.substr(1) + all_bytes,
        repeat("a1A!\x01\xe9 ", 20),
    };
    std::vector<record_ptr> symbols;
    for (const std::string &data : cases) {
        SCOPED_TRACE(data);
        record_ptr s = make({});
        ASSERT_EQ(encode_with(aztec, s.get(), data), 0) << s->errtxt;
        const az_read d = zxing_aztec(s.get());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, data);
        // One record is kept per case, and a failed encode ends the test, so symbols[i] belongs to
        // cases[i] in the batch check.
        symbols.push_back(std::move(s));
    }
    std::vector<const vorn_symbol *> ptrs;
    for (const record_ptr &s : symbols) ptrs.push_back(s.get());
    const std::vector<decoded> w = wasm_batch(ptrs);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, cases[i]) << i;
}

// Random runs of characters from each mode's set and the shared characters.
TEST(AztecModes, RandomMixturesRoundTrip) {
    // The two sets built with explicit lengths contain control bytes. The last one begins with a
    // zero byte: without its length of 7 it would be empty, and the modulo by its size below would
    // divide by zero.
    static const std::string kSets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                        "abcdefghijklmnopqrstuvwxyz",
                                        "0123456789",
                                        "!\"#$%&'()*+-/:;<=>?[]{}",
                                        std::string("\x01\x02\x07\x1b\x1f@\\^_`|~\x7f\n", 14),
                                        " ,.\r:",
                                        std::string("\x00\x0e\x1a\x80\xc0\xe9\xff", 7)};
    // A fixed seed and plain modulo make the inputs identical on every run and platform, as the
    // output of mt19937 is fixed by the C++ standard. Reordering or adding rng() calls changes all
    // the cases that follow.
    std::mt19937 rng(24778);
    std::vector<record_ptr> symbols;
    std::vector<std::string> inputs;
    for (int it = 0; it < 300; ++it) {
        // Every tenth input may reach 600 characters, the others 50, which mixes larger symbols
        // with many short ones.
        const int length = 1 + static_cast<int>(rng() % (it % 10 == 0 ? 600 : 50));
        std::string data;
        size_t set = rng() % 7;
        while (static_cast<int>(data.size()) < length) {
            // The set is drawn again with a chance of one in three per character, so runs of about
            // three or more characters form, long enough for both shifts and latches to pay off.
            if (rng() % 3 == 0) set = rng() % 7;
            data += kSets[set][rng() % kSets[set].size()];
        }
        SCOPED_TRACE(it);
        record_ptr s = make({static_cast<int>(rng() % 5)});
        ASSERT_EQ(encode_with(aztec, s.get(), data), 0) << s->errtxt;
        const az_read d = zxing_aztec(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, data);
        // Only the inputs that may be long go to the second reader, 30 of the 300, and inputs is
        // filled in step with symbols so that the indexes agree.
        if (it % 10 == 0) {
            inputs.push_back(data);
            symbols.push_back(std::move(s));
        }
    }
    std::vector<const vorn_symbol *> ptrs;
    for (const record_ptr &s : symbols) ptrs.push_back(s.get());
    const std::vector<decoded> w = wasm_batch(ptrs);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, inputs[i]) << i;
}

// A Binary Shift carries at most 31 + 2047 = 2078 bytes; a longer run takes a second shift.
TEST(AztecModes, LongBinaryRuns) {
    for (int n : {2078, 2079}) {
        SCOPED_TRACE(n);
        std::string data;
        // All bytes lie between 0x80 and 0xff, which only Binary Shift can carry. As 31 and 128
        // share no factor, the values run through all 128 before they repeat.
        for (int i = 0; i < n; ++i) data += static_cast<char>(0x80 + (i * 31) % 128);
        record_ptr s = make({1});
        const traced t = encode_traced(s.get(), data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        // B/S, the long length 2078 - 31, the bytes; then for 2079 a second B/S of length 1.
        EXPECT_EQ(t.bits.substr(0, 21),
                  "11111"
                  "00000" +
                      bits_of_byte(2047, 11));
        // The first header is 5 + 5 + 11 = 21 bits, so 2078 bytes give 21 + 16624 = 16645 bits.
        // One byte more adds a new shift, a 5-bit length and the byte itself, 18 bits in all,
        // giving 16663.
        EXPECT_EQ(t.bits.size(), static_cast<size_t>(21 + 8 * 2078 + (n == 2079 ? 18 : 0)));
        if (n == 2079) {
            EXPECT_EQ(t.bits.substr(21 + 8 * 2078, 10),
                      "11111"
                      "00001");
        }
        EXPECT_EQ(zxing_aztec(s.get(), 2).bytes, data);
        EXPECT_EQ(wasm_batch({s.get()}, 2)[0].bytes, data);
    }
}

// The input here is already in the character set that the ECI names, so the encoder must pass the
// bytes through unchanged. Conversion is left to the reader: under ECI 7 (ISO 8859-5), 0xb6
// becomes the two UTF-8 bytes 0xd0 0x96 in text.
TEST(AztecEci, RoundTrips) {
    struct {
        int eci;
        std::string bytes;
        const char *utf8;
    } cases[] = {
        {3,
         "Gr\xfc\xdf"
         "e",
         "Gr\xc3\xbc\xc3\x9f"
         "e"},
        {7, "\xb6\xd8", "\xd0\x96\xd0\xb8"},
        {26, "\xd0\x96\xd0\xb8 caf\xc3\xa9", "\xd0\x96\xd0\xb8 caf\xc3\xa9"},
        {899, std::string("\x01\x02\xfe\x00", 4), nullptr},
        {123456, "ABC123", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.eci);
        record_ptr s = make({-1, 0, 0, 0, c.eci});
        ASSERT_EQ(encode_with(aztec, s.get(), c.bytes), 0) << s->errtxt;
        const az_read d = zxing_aztec(s.get());
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, c.bytes);
        // A null utf8 marks rows where only the bytes are compared, such as ECI 899, which labels
        // binary data.
        if (c.utf8) {
            EXPECT_EQ(d.text, c.utf8);
        }
    }
}

// Through the pipeline: GS1 verification and FNC1, HIBC wrapping, automatic ECI.
TEST(AztecPipeline, Gs1HibcAndEci) {
    record_ptr gs1 = make_symbol(VORN_AZTEC);
    gs1->input_mode = VORN_GS1_MODE;
    ASSERT_EQ(
        VornBarcode_Encode(gs1.get(), reinterpret_cast<const unsigned char *>("[01]09501101530003[10]AB12[21]X"), 0), 0)
        << gs1->errtxt;
    // The brackets are gone from the data. Batch number 10 has variable length and so needs the
    // separator 0x1d before 21, while the fixed-length 01 needs none. "]z1" is the identifier for
    // Aztec with FNC1 in first position.
    const az_read g = zxing_aztec(gs1.get());
    EXPECT_EQ(g.bytes,
              "010950110153000310AB12\x1d"
              "21X");
    EXPECT_EQ(g.symbology_id, "]z1");

    record_ptr hibc = make_symbol(VORN_HIBC_AZTEC);
    ASSERT_EQ(VornBarcode_Encode(hibc.get(), reinterpret_cast<const unsigned char *>("A123BJC5D6E71"), 0), 0)
        << hibc->errtxt;
    const az_read h = zxing_aztec(hibc.get());
    // The HIBC wrapper puts a plus sign before the 13 characters and one check character after
    // them, 15 in total. The last one is covered by the length check only.
    EXPECT_EQ(h.bytes.substr(0, 14), "+A123BJC5D6E71");
    EXPECT_EQ(h.bytes.size(), 15u);

    record_ptr cyr = make_symbol(VORN_AZTEC);
    cyr->input_mode = VORN_UNICODE_MODE;
    // The letter is outside Latin-1, so an ECI is added automatically. The return value 3 is a
    // warning, and the symbol is still made and readable.
    ASSERT_EQ(VornBarcode_Encode(cyr.get(), reinterpret_cast<const unsigned char *>("\xd0\x96"), 0), 3);
    EXPECT_STREQ(cyr->errtxt, "Warning 222: Encoded data includes ECI");
    EXPECT_EQ(zxing_aztec(cyr.get()).text, "\xd0\x96");
}

// The same options read by zxing-wasm: reader initialisation, every level, ECI text and GS1 data.
TEST(AztecOptions, ZxingWasmRoundTrips) {
    struct {
        const char *name;
        az_options options;
        std::string data;
        std::string expected;
        // Rows with bracketed GS1 input must pass through VornBarcode_Encode, which turns the
        // brackets into FNC1 and separators. The others call aztec directly, which also lets the
        // ECI 899 data keep its zero byte.
        bool pipeline = false;
    } cases[] = {
        {"reader initialisation, compact", {-1, 0, 0, 0x10}, "ABC", "ABC"},
        {"reader initialisation, full-range", {-1, 3, 0, 0x10}, "READER INIT", "READER INIT"},
        {"level 1", {1}, "Level 1 check words", "Level 1 check words"},
        {"level 2", {2}, "Level 2 check words", "Level 2 check words"},
        {"level 3", {3}, "Level 3 check words", "Level 3 check words"},
        {"level 4", {4}, "Level 4 check words", "Level 4 check words"},
        {"ECI 3",
         {-1, 0, 0, 0, 3},
         "Gr\xfc\xdf"
         "e",
         "Gr\xfc\xdf"
         "e"},
        {"ECI 26", {-1, 0, 0, 0, 26}, "\xd0\x96\xd0\xb8", "\xd0\x96\xd0\xb8"},
        {"ECI 899", {-1, 0, 0, 0, 899}, std::string("\x01\xfe\x00", 3), std::string("\x01\xfe\x00", 3)},
        {"GS1 with ECI 3",
         {-1, 0, VORN_GS1_MODE, 0, 3},
         "[10]AB12[21]X",
         "10AB12\x1d"
         "21X",
         true},
        {"GS1",
         {-1, 0, VORN_GS1_MODE},
         "[01]09501101530003[10]AB12[21]X",
         "010950110153000310AB12\x1d"
         "21X",
         true},
    };
    std::vector<record_ptr> symbols;
    std::vector<const vorn_symbol *> ptrs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        if (c.pipeline) {
            ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(c.data.c_str()), 0), 0)
                << s->errtxt;
        } else {
            ASSERT_EQ(encode_with(aztec, s.get(), c.data), 0) << s->errtxt;
        }
        EXPECT_EQ(zxing_aztec(s.get()).bytes, c.expected);
        // The pointer is taken before s is moved from. Moving hands over ownership of the record
        // without relocating it, so the pointer stays valid while symbols lives.
        ptrs.push_back(s.get());
        symbols.push_back(std::move(s));
    }
    const std::vector<decoded> w = wasm_batch(ptrs);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, cases[i].expected) << cases[i].name;
}

// ---------------------------------------------------------------------------------------------
// Aztec Runes

TEST(AztecRunes, EveryValueRoundTrips) {
    // All 256 values go to zxing-wasm in one batch after the encoding loop, so position v in the
    // results is also the value expected there.
    std::vector<record_ptr> symbols;
    std::vector<const vorn_symbol *> ptrs;
    for (int v = 0; v <= 255; ++v) {
        record_ptr s = make_symbol(VORN_AZRUNE);
        ASSERT_EQ(encode_with(aztec_runes, s.get(), std::to_string(v)), 0) << s->errtxt;
        ASSERT_EQ(s->rows, 11);
        ASSERT_EQ(s->width, 11);
        ptrs.push_back(s.get());
        symbols.push_back(std::move(s));
    }
    const std::vector<decoded> w = wasm_batch(ptrs, 4);
    for (int v = 0; v <= 255; ++v) {
        // Room for three digits and the terminator. The reader reports a rune as three digits, so
        // 7 has to come back as 007.
        char want[4];
        std::snprintf(want, sizeof(want), "%03d", v);
        EXPECT_EQ(w[static_cast<size_t>(v)].bytes, want);
    }
    // Leading zeros are only digits.
    record_ptr a = make_symbol(VORN_AZRUNE), b = make_symbol(VORN_AZRUNE);
    ASSERT_EQ(encode_with(aztec_runes, a.get(), "007"), 0);
    ASSERT_EQ(encode_with(aztec_runes, b.get(), "7"), 0);
    // Compares the whole module array, not just the value read back, so both spellings must give
    // the same drawing.
    EXPECT_EQ(0, std::memcmp(a->encoded_data, b->encoded_data, sizeof(a->encoded_data)));
}

// The 28 mode-message modules of the compact core (rows and columns 8 to 18 of the 27-module
// grid): row 8 columns 10 to 16, column 18 rows 10 to 16, row 18 columns 16 down to 10, column 8
// rows 16 up to 10. Read back as seven 4-bit words, they must be a Reed-Solomon codeword over GF(16)
// (x^4 + x + 1, roots alpha^1 to alpha^5).
std::vector<int> compact_mode_words(const vorn_symbol *s, int offset, bool rune) {
    // The walk goes clockwise, seven modules a side, and its direction fixes the bit order. offset
    // moves the 27-module grid onto the symbol: 8 for an 11-module rune, and 8 - 2 * layers for
    // compact sizes, which is 6 for 15 modules and 0 for 27.
    std::vector<int> bits;
    for (int c = 10; c <= 16; ++c) bits.push_back(module_is_set(s, 8 - offset, c - offset));
    for (int r = 10; r <= 16; ++r) bits.push_back(module_is_set(s, r - offset, 18 - offset));
    for (int c = 16; c >= 10; --c) bits.push_back(module_is_set(s, 18 - offset, c - offset));
    for (int r = 16; r >= 10; --r) bits.push_back(module_is_set(s, r - offset, 8 - offset));
    if (rune) {
        // A rune has every second bit of the message inverted, starting with the first, which is
        // an XOR of each 4-bit word with 1010. Undoing it here lets runes and compact symbols
        // share the same codeword check.
        for (size_t i = 0; i < bits.size(); i += 2) bits[i] ^= 1;
    }
    std::vector<int> words;
    // The first module of each group is the highest bit, so 28 bits give seven words: two of data
    // followed by five check words.
    for (size_t i = 0; i < bits.size(); i += 4)
        words.push_back(bits[i] << 3 | bits[i + 1] << 2 | bits[i + 2] << 1 | bits[i + 3]);
    return words;
}

// Evaluates the words as a polynomial at alpha^1 to alpha^checks and accepts them if every result
// is zero. Seven zero words also pass, so callers check the data words separately.
bool is_gf16_codeword(const std::vector<int> &words, int checks) {
    // exp holds the powers twice over, so log[sum] + j, at most 14 + 5 = 19 for the five checks
    // used here, needs no reduction modulo 15.
    int exp[30], log[16];
    for (int i = 0, v = 1; i < 15; ++i) {
        exp[i] = exp[i + 15] = v;
        log[v] = i;
        v <<= 1;
        // Reduces by x^4 + x + 1, written 0x13: doubling 8 gives 16, and 16 ^ 19 = 3, which is
        // back in the range of four bits.
        if (v & 16) v ^= 0x13;
    }
    for (int j = 1; j <= checks; ++j) {
        int sum = 0;
        // Horner's rule with the first word as the highest coefficient: multiply by alpha^j, then
        // add the next word by XOR. Zero has no logarithm and log[0] is never set, so a zero sum
        // skips the multiplication.
        for (int w : words) sum = (sum ? exp[log[sum] + j] : 0) ^ w;
        if (sum) return false;
    }
    return true;
}

TEST(AztecRunes, ModeMessageIsACodeword) {
    for (int v : {0, 1, 77, 128, 255}) {
        SCOPED_TRACE(v);
        record_ptr s = make_symbol(VORN_AZRUNE);
        ASSERT_EQ(encode_with(aztec_runes, s.get(), std::to_string(v)), 0);
        const std::vector<int> words = compact_mode_words(s.get(), 8, true);
        // The first two words are the two hex digits of the value: 77 is 0x4D, so they are 4 and
        // 13.
        EXPECT_EQ(words[0] << 4 | words[1], v);
        EXPECT_TRUE(is_gf16_codeword(words, 5));
    }
    // In compact symbols the same modules hold layers - 1 and data codewords - 1, not inverted.
    for (int layers = 1; layers <= 4; ++layers) {
        SCOPED_TRACE(layers);
        record_ptr s = make({-1, layers});
        const traced t = encode_traced(s.get(), "Mode message");
        ASSERT_EQ(t.ret, 0);
        const std::vector<int> words = compact_mode_words(s.get(), 8 - 2 * layers, false);
        EXPECT_EQ(words[0] >> 2, layers - 1);
        // The top two bits of the first word hold the layers, and its low two bits with the second
        // word form a 6-bit count, which is why a compact symbol stops at 64 data codewords. Three
        // layers with 20 data codewords would be 10 010011, the words 9 and 3.
        EXPECT_EQ((words[0] & 3) << 4 | words[1], t.data_codewords - 1);
        EXPECT_TRUE(is_gf16_codeword(words, 5));
    }
}

// Length comes first: four characters give 507 even when all are digits. Up to three characters, a
// non-digit, a minus sign included, gives 508, and a number above 255 gives 509. All three return
// 6 and leave no symbol.
TEST(AztecRunes, Messages) {
    struct {
        std::string data;
        const char *errtxt;
    } cases[] = {
        {"256", "509: Input too large"},
        {"999", "509: Input too large"},
        {"1234", "507: Input too large"},
        {"12a", "508: Invalid characters in input"},
        {"-1", "508: Invalid characters in input"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make_symbol(VORN_AZRUNE);
        EXPECT_EQ(encode_with(aztec_runes, s.get(), c.data), 6);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        EXPECT_EQ(s->rows, 0);
    }
}

}  // namespace
