// MaxiCode: primary and secondary codewords, code sets, messages, and round trips through zxing-cpp
// and zxing-wasm from the raster bitmap, the in-memory vector, SVG (rsvg-convert) and EPS
// (Ghostscript). Error injection at the reader's correction limit proves every codeword's modules.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "decode_util.h"
#include "fixtures.h"
#include "matrix/maxicode.h"
#include "render/output.h"
#include "render_fixtures.h"
#include "test_qr_common.h"

namespace {

// One row of encoder settings for a test table. The constructor takes defaults and is not
// explicit, so {4} means mode 4 with nothing else set, and {2, "152382802840001", 97} adds a
// primary text and option_2. Mode -1 leaves the choice of mode to the encoder.
struct mx_options {
    int mode;
    std::string primary;
    int option_2;
    int eci;
    mx_options(int m = -1, std::string p = "", int o2 = 0, int e = 0)
        : mode(m), primary(std::move(p)), option_2(o2), eci(e) {}
};

// Builds a fresh symbol for a case, so modules flipped or settings changed in one case cannot leak
// into the next. The primary text goes in its own field, separate from the message that is passed
// at encoding time.
record_ptr make(const mx_options &o) {
    record_ptr s = make_symbol(VORN_MAXICODE);
    s->option_1 = o.mode;
    s->option_2 = o.option_2;
    s->eci = o.eci;
    std::strcpy(s->primary, o.primary.c_str());
    return s;
}

// What encode_traced collects from one run. The defaults describe a run that printed nothing: the
// mode and count stay 0 and the codeword list stays empty, so check ret before indexing the list.
struct traced {
    int ret = -1;
    std::string errtxt;
    int mode = 0;
    int used = 0;                // codewords of the message (data, set changes, ECI)
    std::vector<int> codewords;  // all 144
};

// Runs the encoder with debug output on and parses the codewords out of the captured standard
// output. The tests that use it therefore depend on the exact wording of that trace: a changed
// "Mode: " or "Codewords (" label leaves the fields at their defaults.
traced encode_traced(vorn_symbol *s, const std::string &data) {
    s->debug = 1;
    testing::internal::CaptureStdout();
    traced t;
    t.ret = encode_with(maxicode, s, data);
    const std::string trace = testing::internal::GetCapturedStdout();
    // Debug goes off again because the same symbol is rendered and read later, outside the
    // capture.
    s->debug = 0;
    t.errtxt = s->errtxt;
    // The offset 6 is the length of "Mode: ", so atoi starts at the number itself.
    const size_t m = trace.find("Mode: ");
    if (m != std::string::npos) t.mode = std::atoi(trace.c_str() + m + 6);
    const size_t c = trace.find("Codewords (");
    if (c != std::string::npos) {
        // Skips the 11 characters of "Codewords (" and reads the count in the brackets. The ignore
        // call then drops what stands between the count and the colon, at most 8 characters, and
        // the loop collects integers until the first token that is not a number.
        std::istringstream in(trace.substr(c + 11));
        in >> t.used;
        in.ignore(8, ':');
        for (int v; in >> v;) t.codewords.push_back(v);
    }
    return t;
}

// Copies n elements starting at from. The caller must keep from + n within the vector, which is
// why the tests assert a successful encode before slicing the 144 codewords.
std::vector<int> slice(const std::vector<int> &v, size_t from, size_t n) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
}

// The codewords of the message proper: secondary data of modes 2 and 3, or the nine in the primary
// message followed by the secondary data.
std::vector<int> message_codewords(const traced &t) {
    // Codeword 0 carries the mode, 1 to 9 hold data in modes 4 to 6, 10 to 19 are the primary
    // check words, and the secondary message starts at 20. Mode 5 has 68 data codewords there and
    // the other modes 84; the rest up to 144 are check words.
    std::vector<int> out;
    if (t.mode >= 4) out = slice(t.codewords, 1, 9);
    const std::vector<int> rest = slice(t.codewords, 20, t.mode == 5 ? 68 : 84);
    out.insert(out.end(), rest.begin(), rest.end());
    // Cuts off the padding. For "aB" in mode 4 the count is 3, so of the 93 codewords gathered
    // just 59, 1, 2 remain.
    out.resize(static_cast<size_t>(t.used));
    return out;
}

// Result of one zxing-cpp read. A failed read leaves ok false and the strings empty, so a
// comparison of bytes with a non-empty text fails without a separate check of ok.
struct mx_read {
    bool ok = false;
    std::string bytes, text, symbology_id, ec_level;
};

// Expects one byte per pixel with rows packed without gaps, as the view is built from the width
// and height alone. The view points into img and does not copy it, which is fine because it lives
// no longer than this call.
mx_read zxing_image(const grey_image &img) {
    ZXing::ImageView view(img.pixels.data(), img.width, img.height, ZXing::ImageFormat::Lum);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::MaxiCode);
    hints.setIsPure(true);  // zxing-cpp reads MaxiCode only from a pure image
    const ZXing::Result res = ZXing::ReadBarcode(view, hints);
    mx_read r;
    if (!res.isValid()) return r;
    r.ok = true;
    // Both forms are kept because they differ once an ECI is in play: bytes are as stored in the
    // symbol, while text is converted to UTF-8.
    r.bytes.assign(res.bytes().begin(), res.bytes().end());
    r.text = res.text();
    r.symbology_id = res.symbologyIdentifier();
    r.ec_level = res.ecLevel();
    return r;
}

// The raster renderer's bitmap with a white margin.
grey_image raster_of(vorn_symbol *s, float scale = 1.0f) {
    // The scale stays set on the symbol after the call. The bitmap is drawn from the modules
    // already stored there, without encoding again, so a test may flip modules between encoding
    // and reading.
    s->scale = scale;
    // This is EXPECT and not ASSERT because GoogleTest's fatal assertions return without a value
    // and so need a function returning void.
    EXPECT_EQ(VornBarcode_Buffer(s, 0), 0) << s->errtxt;
    return rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height, 20);
}

mx_read zxing_maxi(vorn_symbol *s, float scale = 1.0f) { return zxing_image(raster_of(s, scale)); }

// zxing-cpp 1.4 reads value 0 of set A (CR) as LF; zxing-wasm reads it as CR. Comparisons with
// zxing-cpp therefore treat the two alike, those with zxing-wasm are exact.
std::string cpp_form(std::string s) {
    // Apply this to both sides of a comparison. With "A\rB" as input and "A\nB" as the reading,
    // both become "A\nB"; converting one side alone would report a false difference.
    for (char &c : s) {
        if (c == '\r') c = '\n';
    }
    return s;
}

// Reads many images in one call. The tests compare result i with entry i of their own list, so an
// image and its expected text must be pushed together and in the same order.
std::vector<decoded> wasm_batch(const std::vector<grey_image> &images) {
    return qrtest::wasm_read_batch(images, "MaxiCode");
}

std::string repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

// ---------------------------------------------------------------------------------------------

// Modes 2 and 3: the reader gives the postcode, country code and service class as fields before
// the secondary message; the structured carrier message prefix comes first when there is one.
TEST(MaxiCodeCarrier, FieldsReadBack) {
    // The last six characters of the primary text are three digits of country and three of service
    // class; what precedes them is the postcode. Thus "7276999" is postcode 7, country 276,
    // service 999. The third option is the prefix version plus one, so 97 asks for version 96 and
    // 1 for version 00, while the default 0 means no prefix.
    struct {
        const char *name;
        mx_options options;
        std::string data;
        int mode;
        std::string postcode, country, service, prefix;
    } cases[] = {
        {"nine-digit postcode", {-1, "152382802000000"}, "Hello", 2, "152382802", "000", "000", ""},
        {"alphanumeric postcode padded", {-1, "B1050056999"}, "Hello", 3, "B1050 ", "056", "999", ""},
        {"postcode stops at its first space", {-1, "1234 6840001"}, "x", 2, "1234", "840", "001", ""},
        {"leading zeros kept by the length", {-1, "00000012840001"}, "x", 2, "00000012", "840", "001", ""},
        {"one digit", {-1, "7276999"}, "x", 2, "7", "276", "999", ""},
        {"lower case postcode in capitals", {3, "ab12cd826001"}, "x", 3, "AB12CD", "826", "001", ""},
        {"long alphanumeric postcode cut to six", {-1, "NW1A2BX826002"}, "x", 3, "NW1A2B", "826", "002", ""},
        {"numeric postcode forced to mode 3", {3, "123456840001"}, "x", 3, "123456", "840", "001", ""},
        {"SCM prefix 96",
         {2, "152382802840001", 97},
         "Parcel",
         2,
         "152382802",
         "840",
         "001",
         "[)>\x1e"
         "01\x1d"
         "96"},
        {"SCM prefix 00",
         {3, "B1050056999", 1},
         "x",
         3,
         "B1050 ",
         "056",
         "999",
         "[)>\x1e"
         "01\x1d"
         "00"},
        {"SCM prefix 99",
         {2, "123456789999999", 100},
         repeat("ABCDEFGHI", 7),
         2,
         "123456789",
         "999",
         "999",
         "[)>\x1e"
         "01\x1d"
         "99"},
    };
    std::vector<grey_image> images;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.mode, c.mode);
        // The mode sits in the low four bits of the first codeword. In modes 2 and 3 the upper two
        // bits already belong to the postcode, hence the mask: a first codeword of 34 gives 34 &
        // 15 = 2.
        EXPECT_EQ(t.codewords[0] & 0x0F, c.mode);
        const mx_read d = zxing_maxi(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.symbology_id, "]U1");
        // Field by field: prefix, postcode, GS, country, GS, service, GS, message.
        std::string rest = d.bytes;
        // The prefix has to go first because it contains a GS itself; left in place, it would be
        // split off as part of the postcode field.
        ASSERT_EQ(rest.substr(0, c.prefix.size()), c.prefix);
        rest = rest.substr(c.prefix.size());
        std::vector<std::string> fields;
        // Takes exactly three fields from the front, so anything after the third GS counts as
        // message. The assertion matters for the cutting as well: npos + 1 wraps to 0, and the
        // rest would not get any shorter.
        for (int k = 0; k < 3; ++k) {
            const size_t gs = rest.find('\x1d');
            ASSERT_NE(gs, std::string::npos);
            fields.push_back(rest.substr(0, gs));
            rest = rest.substr(gs + 1);
        }
        EXPECT_EQ(fields[0], c.postcode);
        EXPECT_EQ(fields[1], c.country);
        EXPECT_EQ(fields[2], c.service);
        EXPECT_EQ(rest, c.data);
        // The second reader gets a larger image of the same symbol and is compared with the bytes
        // that zxing-cpp returned, which the lines above have already checked field by field.
        images.push_back(raster_of(s.get(), 2));
        expected.push_back(d.bytes);
    }
    const std::vector<decoded> w = wasm_batch(images);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, expected[i]) << cases[i].name;
}

// Every mode from the raster bitmap at scales 1 to 3, read by zxing-cpp and zxing-wasm.
TEST(MaxiCodeModes, EveryModeAtEveryScale) {
    // The identifier separates symbols with a carrier message, ]U1 in modes 2 and 3, from the
    // others, ]U0. The last row has no primary text, so automatic selection must not end in mode 2
    // or 3.
    struct {
        mx_options options;
        std::string data;
        const char *id;
    } cases[] = {
        {{2, "152382802840001"}, "Mode 2 secondary message", "]U1"},
        {{3, "B1050056999"}, "Mode 3 secondary message", "]U1"},
        {{4}, "Mode 4: standard symbol with 93 codewords of data", "]U0"},
        {{5}, "Mode 5: full error correction", "]U0"},
        {{6}, "Mode 6: reader programming", "]U0"},
        {{-1}, "Automatic mode 4", "]U0"},
    };
    std::vector<grey_image> images;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        record_ptr s = make(c.options);
        ASSERT_EQ(encode_with(maxicode, s.get(), c.data), 0) << s->errtxt;
        EXPECT_EQ(s->rows, 33);
        EXPECT_EQ(s->width, 30);
        for (int scale = 1; scale <= 3; ++scale) {
            SCOPED_TRACE(c.data + " at scale " + std::to_string(scale));
            const grey_image img = raster_of(s.get(), static_cast<float>(scale));
            // At scale 1 the bitmap is 300 pixels wide, ten for each of the 30 module columns. The
            // check uses the symbol's own width, since img already has the white margin added.
            EXPECT_EQ(s->bitmap_width, 300 * scale);
            const mx_read d = zxing_image(img);
            ASSERT_TRUE(d.ok);
            EXPECT_EQ(d.symbology_id, c.id);
            // Searches instead of comparing whole strings because modes 2 and 3 put postcode,
            // country and service before the message.
            EXPECT_NE(d.bytes.find(c.data), std::string::npos) << d.bytes;
            images.push_back(img);
            expected.push_back(d.bytes);
        }
    }
    const std::vector<decoded> w = wasm_batch(images);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, expected[i]) << i;
}

// Module placement: with exactly as many codewords flipped as the reader can mend (5 in the primary
// message, 10 in each secondary block), any other module out of place would be one error too many.
// Flipping one codeword more must fail, which shows the limit is real.
TEST(MaxiCodePlacement, EveryCodewordAtTheReadersCorrectionLimit) {
    const std::string data = "Every module in its place: 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijkl";
    // Inverts all six modules of one codeword, which turns its value v into 63 - v, so the
    // codeword is certain to be wrong. Module bits are numbered from 1 and 0 marks a module
    // without data: bits 1 to 6 belong to codeword 0, and bit 121 gives (121 - 1) / 6 = 20, the
    // first secondary codeword.
    auto flip_codeword = [](vorn_symbol *s, int codeword) {
        for (int r = 0; r < 33; ++r) {
            for (int c = 0; c < 30; ++c) {
                const int bit = maxi_module_bit(r, c);
                if (bit && (bit - 1) / 6 == codeword) {
                    if (module_is_set(s, r, c)) {
                        unset_module(s, r, c);
                    } else {
                        set_module(s, r, c);
                    }
                }
            }
        }
    };
    // Each run leaves a different part of every block untouched.
    for (int run = 0; run < 4; ++run) {
        SCOPED_TRACE(run);
        record_ptr s = make({4});
        ASSERT_EQ(encode_with(maxicode, s.get(), data), 0);
        // The runs take codewords 0 to 4, 5 to 9, 10 to 14 and 15 to 19, so together they damage
        // the whole primary message once. Run 0 includes the codeword that holds the mode.
        for (int k = 0; k < 5; ++k) flip_codeword(s.get(), 5 * run + k);
        // The secondary codewords alternate between two blocks of 62, so an even codeword and its
        // neighbour are one error in each block. The runs start at block positions 0, 15, 30 and
        // 45; the last one reaches position 54, which is codewords 128 and 129.
        for (int k = 0; k < 10; ++k) {
            const int even = 20 + 2 * (15 * run + k);  // even block positions 0, 2, ... from codeword 20
            flip_codeword(s.get(), even);
            flip_codeword(s.get(), even + 1);
        }
        const mx_read d = zxing_maxi(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.bytes, data);
    }
    record_ptr primary = make({4});
    ASSERT_EQ(encode_with(maxicode, primary.get(), data), 0);
    // Ten check words mend five errors, so a sixth must make the read fail.
    for (int k = 0; k < 6; ++k) flip_codeword(primary.get(), k);
    EXPECT_FALSE(zxing_maxi(primary.get()).ok);
    record_ptr secondary = make({4});
    ASSERT_EQ(encode_with(maxicode, secondary.get(), data), 0);
    // Steps of two keep all eleven errors, codewords 20 to 40, in the same block. Spread over both
    // blocks they would be five or six each, which the 20 check words of a block can mend.
    for (int k = 0; k < 11; ++k) flip_codeword(secondary.get(), 20 + 2 * k);
    EXPECT_FALSE(zxing_maxi(secondary.get()).ok);
}

// The bit table covers 864 modules once each; the others are the bull's-eye area and the 18
// orientation modules, of which these are dark.
TEST(MaxiCodePlacement, ModuleSequenceAndFixedModules) {
    // One slot more than there are bits, so that bit numbers 1 to 864 index it directly.
    std::vector<int> seen(865, 0);
    int unused = 0;
    for (int r = 0; r < 33; ++r) {
        for (int c = 0; c < 30; ++c) {
            const int bit = maxi_module_bit(r, c);
            // Fatal checks, because the value is used as an index into seen just below.
            ASSERT_GE(bit, 0);
            ASSERT_LE(bit, 864);
            if (bit) {
                seen[bit]++;
            } else {
                unused++;
            }
        }
    }
    for (int b = 1; b <= 864; ++b) ASSERT_EQ(seen[b], 1) << b;
    // The grid has 33 * 30 = 990 positions, and 990 - 864 leaves 126 that carry no data.
    EXPECT_EQ(unused, 126);
    record_ptr s = make({4});
    ASSERT_EQ(encode_with(maxicode, s.get(), "A"), 0);
    // Pairs of row and column. Their bit number must be 0 as well, otherwise the message could
    // decide their colour and the check would pass for "A" by chance.
    constexpr int kDark[13][2] = {{0, 28},  {0, 29},  {9, 10},  {9, 11},  {10, 11}, {15, 7}, {16, 8},
                                  {16, 20}, {17, 20}, {22, 10}, {22, 17}, {23, 10}, {23, 17}};
    for (const auto &m : kDark) {
        EXPECT_EQ(maxi_module_bit(m[0], m[1]), 0);
        EXPECT_TRUE(module_is_set(s.get(), m[0], m[1])) << m[0] << "," << m[1];
    }
}

// Pins the exact codewords chosen for a message, not just that it reads back: a longer sequence of
// set changes could decode to the same text and still waste capacity.
TEST(MaxiCodeSecondary, Codewords) {
    // In the expected lists a code that stands once acts as a shift and a doubled one locks the
    // set in: 60 covers a single character of set C, 60 60 stays there. From set B, 56 and 57
    // borrow two or three characters of set A, and 63 switches between A and B for good. So
    // "ab12cd" needs 56 once, while the four digits of "ab1234" are worth a 63.
    struct {
        const char *name;
        std::string data;
        mx_options options;
        // After 31 come nine digits as five base-64 digits: 123456789 is 7, 22, 60, 52, 21, most
        // significant first. After 27 comes the ECI number, whose first codeword also tells its
        // length. 500 is 7 * 64 + 52 and gives 32 + 7 = 39, then 52; 20000 is 4, 56, 32 in base 64
        // and gives 48 + 4 = 52, then 56, 32.
        std::vector<int> codewords;  // the message codewords, set changes and ECI included
    } cases[] = {
        {"a shift before a lower case letter followed by set A", "aB", {4}, {59, 1, 2}},
        {"a latch before a lone lower case letter: the padding is in set B", "a", {4}, {63, 1}},
        {"two letters of A after set B", "ab12cd", {4}, {63, 1, 2, 56, 49, 50, 3, 4}},
        {"three letters of A after set B", "ab123cd", {4}, {63, 1, 2, 57, 49, 50, 51, 3, 4}},
        {"latch back to A for four", "ab1234", {4}, {63, 1, 2, 63, 49, 50, 51, 52}},
        {"nine digits in a numeric shift", "123456789", {4}, {31, 7, 22, 60, 52, 21}},
        {"eight digits stay single", "12345678", {4}, {49, 50, 51, 52, 53, 54, 55, 56}},
        {"numeric shift runs counted from the start",
         "1234567890123456789",
         {4},
         {31, 7, 22, 60, 52, 21, 31, 0, 47, 6, 5, 14, 57}},
        {"shift C for one, lock-in for four",
         "\xc0"
         "A\xc1\xc2\xc3\xc4",
         {4},
         {60, 0, 1, 60, 60, 1, 2, 3, 4}},
        {"latch A out of set C",
         "\xc0\xc1\xc2\xc3"
         "AB",
         {4},
         {60, 60, 0, 1, 2, 3, 58, 1, 2}},
        {"latch B out of set C",
         "\xe0\xe1\xe2\xe3"
         "b",
         {4},
         {61, 61, 0, 1, 2, 3, 63, 2}},
        {"shift between locked sets", "\x01\x02\x03\x04\xe0\x05", {4}, {62, 62, 1, 2, 3, 4, 61, 0, 5}},
        {"CR in set E between controls", "\x01\r\x02", {4}, {62, 1, 62, 13, 62, 2}},
        {"CR in set A", "A\rB", {4}, {1, 0, 2}},
        {"FS in set E", "\x01\x1c", {4}, {62, 1, 62, 32}},
        {"space in set B", "a b", {4}, {63, 1, 47, 2}},
        {"space in set C", "\xc0 \xc1\xc2\xc3", {4}, {60, 60, 0, 59, 1, 2, 3}},
        {"comma in set B before lower case", "a,b", {4}, {63, 1, 48, 2}},
        {"full stop in set A before set A", "a.B", {4}, {59, 1, 46, 2}},
        {"ECI 7", "A", {4, "", 0, 7}, {27, 7, 1}},
        {"ECI 500", "A", {4, "", 0, 500}, {27, 39, 52, 1}},
        {"ECI 20000", "A", {4, "", 0, 20000}, {27, 52, 56, 32, 1}},
        {"ECI 100000", "A", {4, "", 0, 100000}, {27, 56, 24, 26, 32, 1}},
        {"SCM prefix", "A", {2, "152382802840001", 97}, {59, 42, 41, 59, 40, 30, 48, 49, 29, 57, 54, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), c.data);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(message_codewords(t), c.codewords);
        // What follows is padding, after a latch to set A when the message ends in C, D or E.
        std::vector<int> all = slice(t.codewords, 1, 9);
        // The length 84 is right here because no row of the table uses mode 5, where check words
        // would begin after 68.
        const std::vector<int> rest = slice(t.codewords, 20, 84);
        all.insert(all.end(), rest.begin(), rest.end());
        // The count covers the message alone, while in modes 2 and 3 the first nine entries of all
        // are carrier data and must be skipped. The SCM row has 12 message codewords, so its
        // padding starts at 12 + 9 = 21.
        const size_t first = static_cast<size_t>(t.used) + (t.mode >= 4 ? 0 : 9);
        for (size_t i = first; i < all.size(); ++i) {
            // Padding is 33, and a single 58 is accepted directly after the message. That latch is
            // not part of the count, so the expected lists do not contain it.
            EXPECT_TRUE(all[i] == 33 || (i == first && all[i] == 58)) << i;
        }
        const mx_read d = zxing_maxi(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_NE(cpp_form(d.bytes).find(cpp_form(c.data)), std::string::npos);
    }
}

// Primary message of mode 2 and 3 and the check words of every block, against an independent
// Reed-Solomon check over GF(64) (x^6 + x + 1, roots alpha^1 ...).
TEST(MaxiCodeSecondary, PrimaryAndCheckWords) {
    // Tables of powers and logarithms. The powers are stored twice in a row so that a sum of two
    // exponents can be used without reducing it modulo 63; the largest here is 62 + 28 = 90. Zero
    // has no logarithm, so log[0] is never set.
    int exp[126], log[64];
    for (int i = 0, v = 1; i < 63; ++i) {
        exp[i] = exp[i + 63] = v;
        log[v] = i;
        v <<= 1;
        // Reduces by the field polynomial as soon as bit 6 appears: 32 doubles to 64, and 64 ^
        // 0x43 = 3, so alpha^6 is 3.
        if (v & 64) v ^= 0x43;
    }
    // Evaluates the block as a polynomial, first codeword highest, at alpha^1 up to alpha^checks.
    // An intact block gives zero at all of them.
    auto syndromes_zero = [&](const std::vector<int> &word, int checks) {
        for (int j = 1; j <= checks; ++j) {
            int sum = 0;
            // One Horner step: multiply by alpha^j by adding exponents, then add the next codeword
            // with XOR. A sum of 0 must bypass the tables.
            for (int c : word) sum = (sum ? exp[log[sum] + j] : 0) ^ c;
            if (sum) return false;
        }
        return true;
    };
    // Worked for the first row: V = 152382802 has the low two bits 2, so codeword 0 is 2 * 16 +
    // mode 2 = 34. The next six bits are 20, then 45, 20 and 17. Codeword 5 joins the top bits of
    // V, 2, with the low two bits of the length 9, 1 * 16, giving 18; codeword 6 is 9 >> 2 = 2. In
    // the second row country 56 gives 14 (56 / 4) and service 999 = 62 * 16 + 7 gives 28 and 62.
    struct {
        mx_options options;
        std::vector<int> primary;
    } cases[] = {
        // V = 152382802, L = 9, country 0, service 0
        {{-1, "152382802000000"}, {34, 20, 45, 20, 17, 18, 2, 0, 0, 0}},
        // "B1050 ": 2, 49, 48, 53, 48, 32; country 56, service 999
        {{-1, "B1050056999"}, {3, 8, 28, 13, 28, 44, 0, 14, 28, 62}},
    };
    for (const auto &c : cases) {
        record_ptr s = make(c.options);
        const traced t = encode_traced(s.get(), "x");
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(slice(t.codewords, 0, 10), c.primary);
    }
    // These two modes cover both sizes of secondary check words, 20 per block in mode 4 and 28 in
    // mode 5.
    for (int mode : {4, 5}) {
        record_ptr s = make({mode});
        const traced t = encode_traced(s.get(), "Check words of mode " + std::to_string(mode));
        ASSERT_EQ(t.ret, 0);
        EXPECT_TRUE(syndromes_zero(slice(t.codewords, 0, 20), 10));
        const int data = mode == 5 ? 68 : 84, checks = mode == 5 ? 28 : 20;
        for (int block = 0; block < 2; ++block) {
            std::vector<int> word;
            // Every second codeword belongs to the same block, data and check words alike. Either
            // way a block has 62: 42 + 20 in mode 4, 34 + 28 in mode 5.
            for (int i = 20 + block; i < 144; i += 2) word.push_back(t.codewords[static_cast<size_t>(i)]);
            ASSERT_EQ(word.size(), static_cast<size_t>(data / 2 + checks));
            EXPECT_TRUE(syndromes_zero(word, checks));
        }
    }
}

// Every byte value, and runs that move between the five code sets, read back by both readers.
TEST(MaxiCodeSets, EveryByteAndSetChangeRoundTrips) {
    std::vector<std::string> cases;
    // Chunks of 24 keep each message well inside a symbol: even at two codewords per byte that is
    // 48 of 93. The last chunk holds the 16 bytes from 240 to 255.
    for (int start = 0; start < 256; start += 24) {
        std::string chunk;
        for (int b = start; b < std::min(256, start + 24); ++b) chunk += static_cast<char>(b);
        cases.push_back(chunk);
    }
    // The entry that starts with zero bytes is built with an explicit length, since a plain
    // literal would end at the first of them.
    const std::vector<std::string> mixtures = {
        "ABC abc ABC",
        "abc ABC abc",
        "\xc0\xc1\xc2\xc3\xc4 \xe0\xe1\xe2\xe3\xe4",
        "\x01\x02\x03\x04\x05\r\n\x06",
        "abc\r\ndef",
        "A\x1c"
        "B\x1d"
        "C\x1e"
        "D",
        "a\x1c"
        "b\x1d"
        "c\x1e"
        "d",
        "\xc0\x1c\xe0\x1d\x01\x1e",
        "a,b.c/d:e",
        "A,B.C/D:E",
        "\xc0,\xe0.\x01/:",
        "12345678901234567890abc",
        "\xc0\xc1\xc2\xc3"
        "123456789",
        "abcd123456789efg",
        " , . / : \r",
        "\r\r\r\r",
        std::string("\x00\x00\x00\x00 \x80", 6),
        "\xff\xfe\xfd\xfc",
        "Hello, World. 123/456: \xe9t\xe9",
        "a" + repeat("\xc0", 4) + "b" + repeat("\xe0", 5) + "C",
    };
    cases.insert(cases.end(), mixtures.begin(), mixtures.end());
    std::vector<grey_image> images;
    for (const std::string &data : cases) {
        SCOPED_TRACE(data);
        record_ptr s = make({4});
        ASSERT_EQ(encode_with(maxicode, s.get(), data), 0) << s->errtxt;
        const mx_read d = zxing_maxi(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(cpp_form(d.bytes), cpp_form(data));
        images.push_back(raster_of(s.get(), 1));
    }
    const std::vector<decoded> w = wasm_batch(images);
    // Compared with the input itself and without cpp_form, so this is the check that tells CR from
    // LF.
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, cases[i]) << i;
}

// Reaches combinations of set changes that the fixed table does not list, in the three modes that
// need no primary text.
TEST(MaxiCodeSets, RandomMixturesRoundTrip) {
    // Seven groups of characters that call for different code sets, with the characters shared
    // between sets and the bare digits in groups of their own. The group beginning with a zero
    // byte needs its length of 10 spelled out.
    static const std::string kSets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\"#$%&'()*+-",
                                        "abcdefghijklmnopqrstuvwxyz`{}~\x7f;<=>?[\\]^_@!|",
                                        "\xc0\xc5\xd0\xda\xdb\xdf\xaa\xbe\x80\x89",
                                        "\xe0\xe5\xf0\xfa\xfb\xff\xa1\xbf\x8a\x94",
                                        std::string("\x00\x01\x1a\x1b\x1f\x9f\xa0\xb6\x95\x9e", 10),
                                        "\r\x1c\x1d\x1e ,./:",
                                        "0123456789"};
    // A fixed seed gives the same messages on every run, so the iteration number shown on a
    // failure is enough to reproduce it.
    std::mt19937 rng(16023);
    std::vector<grey_image> images;
    std::vector<std::string> inputs;
    for (int it = 0; it < 200; ++it) {
        const int mode = 4 + static_cast<int>(rng() % 3);
        std::string data;
        const int length = 1 + static_cast<int>(rng() % 60);
        size_t set = rng() % 7;
        while (static_cast<int>(data.size()) < length) {
            // A new group is drawn before about one character in three. That leaves both single
            // strays, which suit a shift, and longer runs, which suit a latch or a numeric shift.
            if (rng() % 3 == 0) set = rng() % 7;
            data += kSets[set][rng() % kSets[set].size()];
        }
        SCOPED_TRACE(it);
        record_ptr s = make({mode});
        const int ret = encode_with(maxicode, s.get(), data);
        if (ret == 5) continue;  // more codewords than the mode holds
        ASSERT_EQ(ret, 0) << s->errtxt;
        const mx_read d = zxing_maxi(s.get());
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(cpp_form(d.bytes), cpp_form(data));
        images.push_back(raster_of(s.get(), 1));
        inputs.push_back(data);
    }
    // Guards the skip above: if too many messages were refused as too long, the test would
    // otherwise pass while checking little.
    EXPECT_GT(inputs.size(), 150u);
    const std::vector<decoded> w = wasm_batch(images);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, inputs[i]) << i;
}

// The codeword limits: 93 in modes 4 and 6, 77 in mode 5, 84 in modes 2 and 3.
TEST(MaxiCodeSecondary, CapacityLimits) {
    // The limits follow from the layout: 9 + 84 = 93, 9 + 68 = 77, and 84 where the primary
    // message is taken by postcode, country and service.
    struct {
        mx_options options;
        int most;
    } cases[] = {{{4}, 93}, {{6}, 93}, {{5}, 77}, {{2, "152382802840001"}, 84}, {{3, "B1050056999"}, 84}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.mode);
        record_ptr s = make(c.options);
        // A capital letter costs one codeword, as encoding starts in set A, so the number of
        // letters equals the number of codewords.
        const std::string full = repeat("A", c.most);
        const traced t = encode_traced(s.get(), full);
        ASSERT_EQ(t.ret, 0) << t.errtxt;
        EXPECT_EQ(t.used, c.most);
        const mx_read d = zxing_maxi(s.get());
        EXPECT_NE(d.bytes.find(full), std::string::npos);
        record_ptr over = make(c.options);
        EXPECT_EQ(encode_with(maxicode, over.get(), full + "A"), 5);
        EXPECT_STREQ(over->errtxt, "553: Input data too long");
        // A set change counts too.
        record_ptr shifted = make(c.options);
        // One letter fewer than the limit plus a shift and the lower case letter makes one
        // codeword too many, although the text has exactly as many characters as the limit.
        EXPECT_EQ(encode_with(maxicode, shifted.get(), repeat("A", c.most - 1) + "a"), 5);
    }
    // Numeric shifts put 135 digits in 90 codewords.
    record_ptr digits = make({4});
    const traced t = encode_traced(digits.get(), repeat("123456789", 15));  // 15 NS of 6 codewords
    ASSERT_EQ(t.ret, 0) << t.errtxt;
    EXPECT_EQ(t.used, 90);
    EXPECT_EQ(zxing_maxi(digits.get()).bytes, repeat("123456789", 15));
}

// Pins return code and message together for each refused input, and checks that a refused input
// leaves the symbol blank.
TEST(MaxiCodeMessages, Errors) {
    // The prefix takes nine bytes, so 136 bytes with it reach 145, the same length as in the row
    // before. A primary text of "123456" is too short because country and service use up all six
    // characters, and "1234567890840001" is too long because ten are left for the postcode.
    struct {
        const char *name;
        mx_options options;
        std::string data;
        int ret;
        const char *errtxt;
    } cases[] = {
        {"mode 1", {1}, "A", 8, "550: Invalid MaxiCode Mode"},
        {"mode 7", {7}, "A", 8, "550: Invalid MaxiCode Mode"},
        {"primary too short for automatic", {-1, "123456"}, "A", 6, "551: Invalid length for Primary Message"},
        {"primary too short for mode 2", {2, "123456"}, "A", 6, "551: Invalid length for Primary Message"},
        {"primary too long", {2, "1234567890840001"}, "A", 6, "551: Invalid length for Primary Message"},
        {"mode 3 with an empty primary", {3, ""}, "A", 6, "551: Invalid length for Primary Message"},
        {"country not numeric",
         {-1, "12345X40001"},
         "A",
         6,
         "552: Non-numeric country code or service class in Primary Message"},
        {"service not numeric",
         {-1, "1234584000A"},
         "A",
         6,
         "552: Non-numeric country code or service class in Primary Message"},
        {"145 bytes", {4}, repeat("1", 145), 5, "553: Input data too long"},
        {"136 bytes with the prefix", {2, "152382802840001", 1}, repeat("1", 136), 5, "553: Input data too long"},
        {"78 codewords in mode 5", {5}, repeat("A", 78), 5, "553: Input data too long"},
        {"94 codewords in mode 4", {4}, repeat("A", 94), 5, "553: Input data too long"},
        {"empty primary with mode 0", {0, ""}, "A", 6, "554: Primary Message empty"},
        {"mode 2 with letters", {2, "AB1234840001"}, "A", 6, "555: Non-numeric postcode in Primary Message"},
        {"mode 3 with a set B character",
         {3, "AB!234840001"},
         "A",
         6,
         "556: Invalid characters in postcode in Primary Message"},
        {"mode 3 with a control character",
         {3, "AB\r234840001"},
         "A",
         6,
         "556: Invalid characters in postcode in Primary Message"},
        {"prefix version 101", {2, "152382802840001", 101}, "A", 8, "557: Invalid SCM prefix version"},
        {"prefix version -1", {3, "B1050056999", -1}, "A", 8, "557: Invalid SCM prefix version"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        record_ptr s = make(c.options);
        EXPECT_EQ(encode_with(maxicode, s.get(), c.data), c.ret);
        EXPECT_STREQ(s->errtxt, c.errtxt);
        // After an error the symbol must look untouched: no rows, and no module set in the first
        // four entries of any of the 33 rows.
        EXPECT_EQ(s->rows, 0);
        for (int r = 0; r < 33; ++r) {
            for (int b = 0; b < 4; ++b) ASSERT_EQ(s->encoded_data[r][b], 0);
        }
    }
    // option_2 is ignored outside modes 2 and 3; a mode below 0 with no primary text is mode 4.
    record_ptr c = make({4, "", 101});
    EXPECT_EQ(encode_with(maxicode, c.get(), "A"), 0) << c->errtxt;
    record_ptr d = make({-1});
    EXPECT_EQ(encode_traced(d.get(), "A").mode, 4);
}

// ---------------------------------------------------------------------------------------------
// Output: the renderers draw hexagons and the bull's-eye.

// Paints the in-memory vector's hexagons and circles (even-odd rings) into a grey image.
grey_image paint_vector(const vorn_vector *v, float px) {
    // The extra 40 pixels are a white margin of 20 on each side; the drawing starts at pixel 20,
    // 20.
    grey_image img;
    img.width = static_cast<int>(v->width * px) + 40;
    img.height = static_cast<int>(v->height * px) + 40;
    img.pixels.assign(static_cast<size_t>(img.width) * img.height, 255);
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            // Maps the centre of a pixel back to vector units. At 4 pixels per unit, pixel 20 is
            // at (0 + 0.5) / 4 = 0.125.
            const float fx = (x - 20 + 0.5f) / px, fy = (y - 20 + 0.5f) / px;
            bool dark = false;
            for (const vorn_vector_hexagon *h = v->hexagons; h && !dark; h = h->next) {
                // Pointy-top hexagon of the given diameter (corner to corner).
                const float r = h->diameter / 2, dx = std::fabs(fx - h->x), dy = std::fabs(fy - h->y);
                // A quarter turn swaps the two axes, so the one test below serves both positions.
                const bool rotated = h->rotation == 90 || h->rotation == 270;
                const float a = rotated ? dy : dx, b = rotated ? dx : dy;
                // The factors are the cosine and tangent of 30 degrees. The flat sides lie at
                // 0.866 r; the slanted edges fall from r at the centre line to about r / 2 at
                // those sides.
                dark = a <= r * 0.866f && b <= r - a * 0.577f;
            }
            if (!dark) {
                // The last circle containing the point decides its colour.
                for (const vorn_vector_circle *c = v->circles; c; c = c->next) {
                    const float dx = fx - c->x, dy = fy - c->y;
                    // Compares squares to avoid a root. Colour 0 is dark and any other value
                    // paints white, so the list has to run from the outermost circle inwards: a
                    // larger one later in the list would cover the smaller ones.
                    if (dx * dx + dy * dy <= c->diameter * c->diameter / 4) dark = c->colour == 0;
                }
            }
            if (dark) img.pixels[static_cast<size_t>(y) * img.width + x] = 0;
        }
    }
    return img;
}

// A vector document rasterised by an outside program ("rsvg-convert" for SVG, Ghostscript for EPS),
// with a white margin.
grey_image rasterise(vorn_symbol *s, int type) {
    // With the memory option the document is picked up from rendered_text instead of a file. The
    // option and the scale remain on the symbol afterwards.
    s->output_options = VORN_BARCODE_MEMORY;
    s->scale = 2;
    EXPECT_EQ(plot_vector(s, 0, type), 0) << s->errtxt;
    const std::string doc = s->rendered_text;
    EXPECT_NE(doc.find(type == OUT_SVG_FILE ? "<svg" : "%!PS-Adobe-3.0 EPSF-3.0"), std::string::npos);
    // The file names are the same on each call, so calls must follow one another; the files are
    // deleted before returning.
    const std::string in = temp_path(type == OUT_SVG_FILE ? "maxi.svg" : "maxi.eps"), pgm = temp_path("maxi.pgm");
    spit(in, doc);
    // Both routes end in a grey PGM. For EPS, 144 dots per inch means two pixels per point, and
    // the crop option takes the page size from the bounding box.
    const std::string command =
        type == OUT_SVG_FILE
            ? "rsvg-convert -b white '" + in + "' | pngtopnm | ppmtopgm > '" + pgm + "'"
            : "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r144 -sDEVICE=pgmraw -sOutputFile='" + pgm + "' '" + in + "'";
    EXPECT_EQ(std::system((command + " 2>/dev/null").c_str()), 0);
    const grey_image raw = read_pgm(pgm);
    std::remove(in.c_str());
    std::remove(pgm.c_str());
    grey_image framed;
    framed.width = raw.width + 40;
    framed.height = raw.height + 40;
    framed.pixels.assign(static_cast<size_t>(framed.width) * framed.height, 255);
    for (int y = 0; y < raw.height; ++y) {
        // Copied row by row because the framed image is 40 pixels wider than the raw one. Row y
        // goes to row y + 20, starting 20 pixels in.
        std::memcpy(&framed.pixels[static_cast<size_t>(y + 20) * framed.width + 20],
                    &raw.pixels[static_cast<size_t>(y) * raw.width], static_cast<size_t>(raw.width));
    }
    return framed;
}

// Every mode through the in-memory vector (painted here), SVG and EPS, read by both readers.
TEST(MaxiCodeOutput, VectorSvgAndEps) {
    // Here the complete bytes are expected, so for modes 2 and 3 the three fields with their GS
    // separators are spelled out before the message.
    struct {
        mx_options options;
        std::string data, expected;
    } cases[] = {
        {{2, "152382802840001"},
         "Mode 2 in vector output",
         "152382802\x1d"
         "840\x1d"
         "001\x1d"
         "Mode 2 in vector output"},
        {{3, "B1050056999"},
         "Mode 3 in vector output",
         "B1050 \x1d"
         "056\x1d"
         "999\x1d"
         "Mode 3 in vector output"},
        {{4}, "Mode 4 in vector output", "Mode 4 in vector output"},
        {{5}, "Mode 5 in vector output", "Mode 5 in vector output"},
        {{6}, "Mode 6 in vector output", "Mode 6 in vector output"},
    };
    std::vector<grey_image> images;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        record_ptr s = make(c.options);
        ASSERT_EQ(encode_with(maxicode, s.get(), c.data), 0) << s->errtxt;

        // In-memory vector: one hexagon per dark module and the six rings of the bull's-eye.
        ASSERT_EQ(VornBarcode_Buffer_Vector(s.get(), 0), 0) << s->errtxt;
        // Counts the dark modules from the symbol itself, to compare with the length of the linked
        // list of hexagons.
        int dark = 0, hexagons = 0, circles = 0;
        for (int r = 0; r < 33; ++r) {
            for (int col = 0; col < 30; ++col) dark += module_is_set(s.get(), r, col);
        }
        for (const vorn_vector_hexagon *h = s->vector->hexagons; h; h = h->next) hexagons++;
        for (const vorn_vector_circle *ci = s->vector->circles; ci; ci = ci->next) circles++;
        EXPECT_EQ(hexagons, dark);
        EXPECT_EQ(circles, 6);
        // The painted image holds its own pixels, so rendering the same symbol again as SVG and
        // EPS below does not affect it.
        const grey_image painted = paint_vector(s->vector, 4.0f);
        EXPECT_EQ(zxing_image(painted).bytes, c.expected);
        images.push_back(painted);
        expected.push_back(c.expected);

        for (int type : {OUT_SVG_FILE, OUT_EPS_FILE}) {
            SCOPED_TRACE(type);
            const grey_image img = rasterise(s.get(), type);
            // The frame alone is 40 pixels wide, so this catches an outside program that produced
            // an empty image.
            ASSERT_GT(img.width, 40);
            EXPECT_EQ(zxing_image(img).bytes, c.expected);
            images.push_back(img);
            expected.push_back(c.expected);
        }
    }
    // Fifteen images in one batch, three for each mode in the order painted, SVG, EPS, so the
    // index in a failure message tells which one it was.
    const std::vector<decoded> w = wasm_batch(images);
    for (size_t i = 0; i < w.size(); ++i) EXPECT_EQ(w[i].bytes, expected[i]) << i;
}

// Through the pipeline: the primary text from the record, automatic ECI for text beyond Latin-1.
TEST(MaxiCodePipeline, PrimaryAndAutomaticEci) {
    // Unlike the other tests, this one goes through the library's public entry point with UTF-8
    // input. No mode is set, and the letter in the postcode leads to mode 3.
    record_ptr s = make_symbol(VORN_MAXICODE);
    std::strcpy(s->primary, "B1050056999");
    s->input_mode = VORN_UNICODE_MODE;
    // The two UTF-8 bytes c3 a9 are converted to the single Latin-1 byte e9, which is what the
    // reader must return.
    ASSERT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("caf\xc3\xa9"), 0), 0) << s->errtxt;
    EXPECT_EQ(zxing_maxi(s.get()).bytes,
              "B1050 \x1d"
              "056\x1d"
              "999\x1d"
              "caf\xe9");

    record_ptr cyr = make_symbol(VORN_MAXICODE);
    cyr->input_mode = VORN_UNICODE_MODE;
    // The bytes d0 96 are U+0416, which Latin-1 lacks, so an ECI is added. Return value 3 is a
    // warning and not a failure: the symbol exists and is read below.
    ASSERT_EQ(VornBarcode_Encode(cyr.get(), reinterpret_cast<const unsigned char *>("\xd0\x96"), 0), 3);
    EXPECT_STREQ(cyr->errtxt, "Warning 222: Encoded data includes ECI");
    // Compares text and not bytes, because the bytes are in the character set named by the ECI and
    // just the converted text matches the UTF-8 input.
    EXPECT_EQ(zxing_maxi(cyr.get()).text, "\xd0\x96");
}

}  // namespace
