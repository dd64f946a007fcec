// The encode pipeline: input checks, symbology numbers, escapes, UTF-8, HIBC, heights and file input.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "vorn.h"

namespace {

// A length of -2 stands for the size of the string. -1 has to pass through unchanged, because the
// library gives it a meaning of its own: take the length from the terminating NUL, which c_str()
// supplies.
int encode(vorn_symbol *s, const std::string &data, int length = -2) {
    if (length == -2) length = static_cast<int>(data.size());
    return VornBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.c_str()), length);
}

// Codes 5 and 6 are shared by several failures, so the message number is compared too, to tell
// which check fired. A null symbol has no errtxt to hold a message, so there the return code is
// the only evidence.
TEST(Pipeline, NullAndLengthChecks) {
    EXPECT_EQ(VornBarcode_Encode(nullptr, reinterpret_cast<const unsigned char *>("A"), 1), 6);
    auto s = make_symbol();
    // Length 1 keeps the check for empty input out of play, so the null pointer alone causes the
    // failure.
    EXPECT_EQ(VornBarcode_Encode(s.get(), nullptr, 1), 6);
    EXPECT_STREQ(s->errtxt, "Error 200: Input data NULL");

    s = make_symbol();
    EXPECT_EQ(encode(s.get(), "", 0), 6);
    EXPECT_STREQ(s->errtxt, "Error 205: No input data");

    s = make_symbol();
    EXPECT_EQ(encode(s.get(), "ABC", -1), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "ABC");

    s = make_symbol();
    // One byte over the pipeline's limit of 17400. The pipeline and the Code 128 encoder both
    // answer 5 for long input; 243 shows that the data never reached the encoder.
    EXPECT_EQ(encode(s.get(), std::string(17401, 'A')), 5);
    EXPECT_STREQ(s->errtxt, "Error 243: Input data too long");

    s = make_symbol();  // passes the pipeline's limit, then Code 128's own
    EXPECT_EQ(encode(s.get(), std::string(17400, 'A')), 5);
    EXPECT_STREQ(s->errtxt, "Error 340: Input too long");

    s = make_symbol();
    // An empty file name is filled in with the default during encoding, so the symbol can be
    // written out afterwards without the caller naming a file.
    s->outfile[0] = '\0';
    EXPECT_EQ(encode(s.get(), "A"), 0);
    EXPECT_STREQ(s->outfile, "out.gif");
}

// The number found in s->symbology after the call shows where an obsolete number was sent, since
// the library writes the remapped value back. Most rows fall back to 20 with a warning, 59 and 100
// are remapped without one, and 27 is refused and keeps its number.
TEST(Pipeline, ObsoleteSymbologyNumbers) {
    struct {
        int number;
        int expect_symbology;
        int code;
        const char *message;
    } cases[] = {
        {0, 20, 2, "Warning 206: Symbology out of range"},
        {-3, 20, 2, "Warning 206: Symbology out of range"},
        {39, 20, 2, "Warning 206: Symbology out of range"},
        {54, 20, 2, "Warning 210: General Parcel Code not supported"},
        {59, 20, 0, ""},
        {91, 20, 2, "Warning 212: Symbology out of range"},
        {94, 20, 2, "Warning 213: Symbology out of range"},
        {100, 98, 0, ""},
        {113, 20, 2, "Warning 214: Symbology out of range"},
        {117, 20, 2, "Warning 215: Symbology out of range"},
        {127, 20, 2, "Warning 215: Symbology out of range"},
        {146, 20, 2, "Warning 216: Symbology out of range"},
        {27, 27, 8, "Error 208: UPCD1 not supported"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.number);
        // A remap with a warning returns 2 and a silent one 0, so the code and the message have to
        // agree in each row of the table.
        EXPECT_EQ(encode(s.get(), "ABC123"), c.code) << c.number;
        EXPECT_EQ(s->symbology, c.expect_symbology) << c.number;
        EXPECT_STREQ(s->errtxt, c.message) << c.number;
        // Codes below 5 are success or warnings and leave a symbol behind, here one row. The
        // refused number 27 returns 8 and has no symbol to look at.
        if (c.code < 5) {
            EXPECT_EQ(s->rows, 1) << c.number;
        }
    }
    // Every silent remap lands on its successor, whatever the encoder then makes of the data.
    const int silent[][2] = {{5, 2},     {10, 13},   {11, 13},   {12, 13},   {15, 13},  {17, 34}, {26, 34},
                             {36, 34},   {33, 16},   {88, 16},   {41, 40},   {45, 40},  {46, 86}, {48, 75},
                             {61, 20},   {62, 25},   {64, 63},   {65, 63},   {78, 29},  {83, 82}, {101, 99},
                             {103, 102}, {105, 104}, {107, 106}, {109, 108}, {111, 110}};
    // Six digits do not suit every target encoder, so an error from 5 up is accepted. A code from
    // 1 to 4 would be a warning, which means that the remap was not silent.
    for (const auto &pair : silent) {
        auto s = make_symbol(pair[0]);
        const int result = encode(s.get(), "123456");
        EXPECT_EQ(s->symbology, pair[1]) << pair[0];
        EXPECT_TRUE(result == 0 || result >= 5) << pair[0] << ": " << s->errtxt;
    }
    auto codabar = make_symbol(19);
    encode(codabar.get(), "A123B");
    EXPECT_EQ(codabar->symbology, VORN_CODABAR);
    EXPECT_STREQ(codabar->errtxt, "Warning 207: Codabar 18 not supported");

    // With VORN_WARN_FAIL_ALL the remap that returned 2 in the table above returns 8 instead. The
    // number 212 stays, the prefix changes from "Warning" to "Error", and no row is made.
    auto s = make_symbol(91);
    s->warn_level = VORN_WARN_FAIL_ALL;
    EXPECT_EQ(encode(s.get(), "ABC"), 8);
    EXPECT_STREQ(s->errtxt, "Error 212: Symbology out of range");
    EXPECT_EQ(s->rows, 0);
}

// Symbology 91 is first remapped to 20, and the ECI check then applies to 20, so error 217 takes
// the place of the pending warning 212. For 71 the values 1, 2 and 1000000 are refused although
// the symbology takes ECI.
TEST(Pipeline, EciAndDotSizeChecks) {
    struct {
        int symbology;
        int eci;
        float dot_size;
        const char *message;
    } cases[] = {
        {91, 3, 0.8f, "Error 217: Symbology does not support ECI switching"},
        {20, 3, 0.8f, "Error 217: Symbology does not support ECI switching"},
        {71, 2, 0.8f, "Error 218: Invalid ECI mode"},
        {71, 1, 0.8f, "Error 218: Invalid ECI mode"},
        {71, 1000000, 0.8f, "Error 218: Invalid ECI mode"},
        {20, 0, 0.0f, "Error 221: Invalid dot size"},
        {20, 0, 20.5f, "Error 221: Invalid dot size"},
    };
    for (const auto &c : cases) {
        auto s = make_symbol(c.symbology);
        s->eci = c.eci;
        s->dot_size = c.dot_size;
        EXPECT_EQ(encode(s.get(), "ABC"), 8);
        EXPECT_STREQ(s->errtxt, c.message);
    }
    auto s = make_symbol();
    // The upper bound is inclusive: 20.0 passes, while 20.5 in the table fails.
    s->dot_size = 20.0f;
    EXPECT_EQ(encode(s.get(), "ABC"), 0);
}

TEST(Pipeline, Utf8InputMode) {
    auto s = make_symbol();
    s->input_mode = VORN_UNICODE_MODE;
    // 0xC3 opens a two-byte sequence and the input ends there, so the UTF-8 is incomplete.
    EXPECT_EQ(encode(s.get(), "A\xC3"), 6);
    EXPECT_STREQ(s->errtxt, "Error 245: Invalid UTF-8");

    // UTF-8 converts to Latin-1 for Code 128.
    s = make_symbol();
    s->input_mode = VORN_UNICODE_MODE;
    // The pair C3 A9 becomes the single byte 0xE9 before encoding, while the text keeps the UTF-8
    // form. Without the conversion both bytes would be encoded, and the width below would be
    // larger.
    ASSERT_EQ(encode(s.get(), "caf\xC3\xA9"), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "caf\xC3\xA9");
    EXPECT_EQ(s->width, 11 * 7 + 13);  // start, c a f, FNC4, 0xE9, check, stop

    // Text that Latin-1 cannot hold fails for a symbology without ECI.
    s = make_symbol();
    s->input_mode = VORN_UNICODE_MODE;
    // D0 96 is U+0416, above the Latin-1 limit of U+00FF.
    EXPECT_EQ(encode(s.get(), "\xD0\x96"), 6);
    EXPECT_STREQ(s->errtxt, "Error 204: Invalid characters in input data");

    s = make_symbol();
    s->input_mode = 5;  // invalid modes become data mode, escape flag included
    // The literal holds four characters: A, a backslash, t and B. All four come back in the text,
    // so no tab was made of the middle two.
    EXPECT_EQ(encode(s.get(), "A\\tB"), 0);
    EXPECT_EQ(s->input_mode, 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "A\\tB");
}

TEST(Pipeline, ByteOrderMark) {
    auto s = make_symbol();
    s->input_mode = VORN_UNICODE_MODE;
    // The literal is split because A is a hex digit and would otherwise be read as part of the
    // \xBF escape.
    ASSERT_EQ(encode(s.get(), "\xEF\xBB\xBF" "A"), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "A");

    s = make_symbol();
    s->input_mode = VORN_UNICODE_MODE;
    // The mark alone stays, and U+FEFF has no Latin-1 form.
    EXPECT_EQ(encode(s.get(), "\xEF\xBB\xBF"), 6);
    EXPECT_STREQ(s->errtxt, "Error 204: Invalid characters in input data");

    s = make_symbol();  // data mode keeps the bytes
    ASSERT_EQ(encode(s.get(), "\xEF\xBB\xBF" "A"), 0);
    // The text is UTF-8 even when the input is taken as Latin-1 bytes: 0xEF is U+00EF, written C3
    // AF, so the first byte is 0xC3.
    EXPECT_EQ(s->text[0], 0xC3);
}

TEST(Pipeline, EscapeSequences) {
    struct {
        const char *input;
        std::string bytes;
    } good[] = {
        {"A\\x41\\u00E9\\\\", std::string("AA\xC3\xA9\\")},
        {"\\E\\a\\b\\t\\n\\v\\f\\r\\e\\G\\R", std::string("\x04\x07\x08\x09\x0A\x0B\x0C\x0D\x1B\x1D\x1E")},
        {"\\u20AC\\u0041\\u07FF", std::string("\xE2\x82\xAC" "A" "\xDF\xBF")},
        {"\\xff\\xA0", std::string("\xFF\xA0")},
    };
    for (const auto &c : good) {
        auto s = make_symbol(VORN_CODE128);
        s->input_mode = VORN_DATA_MODE | VORN_ESCAPE_MODE;
        s->debug = 0;
        ASSERT_EQ(encode(s.get(), c.input), 0) << c.input;
        // Compare through the human-readable text's source bytes: re-encode the expected bytes directly.
        auto t = make_symbol(VORN_CODE128);
        ASSERT_EQ(encode(t.get(), c.bytes), 0);
        // The whole of encoded_data is compared and not just the used columns, so a stray module
        // outside the symbol would show too.
        EXPECT_EQ(std::memcmp(s->encoded_data, t->encoded_data, sizeof s->encoded_data), 0) << c.input;
        EXPECT_EQ(s->width, t->width);
    }
    // Incomplete means that the input ends before all hex digits are there, as in \x4. Corrupt
    // means that the characters are there but one is no hex digit, as in \x4g. D800 is a surrogate
    // and FFFE a noncharacter, so both are well formed but refused by value.
    struct {
        const char *input;
        const char *message;
    } bad[] = {
        {"AB\\", "Error 236: Incomplete escape character in input data"},
        {"\\q", "Error 234: Unrecognised escape character in input data"},
        {"A\\x4", "Error 232: Incomplete escape character in input data"},
        {"\\x4g", "Error 233: Corrupt escape character in input data"},
        {"\\u123", "Error 209: Incomplete Unicode escape character in input data"},
        {"\\u12G4", "Error 211: Corrupt Unicode escape character in input data"},
        {"\\uD800", "Error 246: Invalid Unicode BMP escape character in input data"},
        {"\\uFFFE", "Error 246: Invalid Unicode BMP escape character in input data"},
    };
    for (const auto &c : bad) {
        auto s = make_symbol();
        s->input_mode = VORN_ESCAPE_MODE;
        EXPECT_EQ(encode(s.get(), c.input), 6) << c.input;
        EXPECT_STREQ(s->errtxt, c.message) << c.input;
    }
    // The caller's bytes are never changed.
    std::string input = "ab\\tcd";
    auto s = make_symbol();
    s->input_mode = VORN_ESCAPE_MODE;
    // The helper passes a pointer into the string's own storage, so expanding \t in place would
    // shorten or alter the input compared below.
    ASSERT_EQ(encode(s.get(), input), 0);
    EXPECT_EQ(input, "ab\\tcd");
}

// The element string itself is well formed and its check digit 1 is right, so the refusal can only
// be due to the symbology.
TEST(Pipeline, Gs1ModeNeedsGs1Symbology) {
    auto s = make_symbol(VORN_CODE128);
    s->input_mode = VORN_GS1_MODE;
    EXPECT_EQ(encode(s.get(), "[01]12345678901231"), 8);
    EXPECT_STREQ(s->errtxt, "Error 220: Selected symbology does not support GS1 mode");
}

TEST(Pipeline, HibcCode128) {
    auto s = make_symbol(VORN_HIBC_128);
    // The letter is raised to upper case, "+" is put in front and the check character at the end;
    // the asterisks frame the text. For "a1" the sum is 41 for "+", 10 for A and 1, together 52,
    // and 52 mod 43 is 9.
    ASSERT_EQ(encode(s.get(), "a1"), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "*+A19*");

    s = make_symbol(VORN_HIBC_128);
    ASSERT_EQ(encode(s.get(), "A99912345/$$52001510X3"), 0);
    // 41 + sum of the values, mod 43.
    const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    // The sum starts at 41, the index of "+" in the alphabet, because the prefix counts as data.
    // The 21 characters add 220, which makes 261, and 261 mod 43 is 3, so the text ends in "X33*".
    int sum = 41;
    for (char c : std::string("A99912345/$$52001510X3")) sum += static_cast<int>(alphabet.find(c));
    EXPECT_EQ(std::string(reinterpret_cast<char *>(s->text)),
              "*+A99912345/$$52001510X3" + std::string(1, alphabet[sum % 43]) + "*");

    s = make_symbol(VORN_HIBC_128);
    // The limit of 110 applies to the caller's data, before the prefix and the check character are
    // added.
    EXPECT_EQ(encode(s.get(), std::string(111, '1')), 5);
    EXPECT_STREQ(s->errtxt, "Error 202: Data too long for HIBC LIC");
    s = make_symbol(VORN_HIBC_128);
    EXPECT_EQ(encode(s.get(), std::string(110, '1')), 0);
    s = make_symbol(VORN_HIBC_128);
    // The asterisk is missing from the 43-character alphabet, so it has no value for the check
    // sum.
    EXPECT_EQ(encode(s.get(), "AB*C"), 6);
    EXPECT_STREQ(s->errtxt, "Error 203: Invalid characters in data");
}

TEST(Pipeline, HeightSettling) {
    auto s = make_symbol();
    ASSERT_EQ(encode(s.get(), "ABC"), 0);
    // The row keeps a row_height of 0, which marks it as flexible, while the symbol as a whole
    // settles at 50.
    EXPECT_EQ(s->height, 50);
    EXPECT_EQ(s->row_height[0], 0);

    s = make_symbol();
    s->height = 3;  // below 5 per zero row
    ASSERT_EQ(encode(s.get(), "ABC"), 0);
    EXPECT_EQ(s->row_height[0], 5);
    EXPECT_EQ(s->height, 5);

    // A stacked row under a fixed one with the lowest height a caller can set.
    s->row_height[0] = 10;
    // A second call on the same symbol adds a row below the first. INT_MIN less the fixed 10 does
    // not fit an int, so this height tests the arithmetic as well as the minimum: the new row gets
    // 5, and 10 + 5 gives 15.
    s->height = INT_MIN;
    ASSERT_EQ(encode(s.get(), "DEF"), 0);
    EXPECT_EQ(s->row_height[1], 5);
    EXPECT_EQ(s->height, 15);
}

TEST(Pipeline, EachCallStartsWithAnEmptyMessage) {
    auto s = make_symbol();
    // 170 characters are within the pipeline's limit but too many for Code 128, so the first call
    // leaves an error message for the second one to clear.
    ASSERT_EQ(encode(s.get(), std::string(170, 'A')), 5);
    ASSERT_EQ(encode(s.get(), "ABC"), 0);
    EXPECT_STREQ(s->errtxt, "");
    VornBarcode_Clear(s.get());
    s->symbology = 0;
    // This call warns and writes 20 back to s->symbology, so the next one has nothing to remap and
    // returns 0.
    ASSERT_EQ(encode(s.get(), "ABC"), 2);
    ASSERT_EQ(encode(s.get(), "DEF"), 0);  // now Code 128 itself
    EXPECT_STREQ(s->errtxt, "");
}

TEST(Pipeline, DebugListingReadsOnlyTheGivenBytes) {
    auto s = make_symbol();
    s->debug = 1;
    const std::vector<unsigned char> data = {'A', 'B', 'C'};  // no terminating NUL
    ::testing::internal::CaptureStdout();
    // The library is called directly because the encode helper goes through std::string, whose
    // c_str() ends in a NUL. Here only the length 3 tells the listing where to stop, although it
    // shows up to 10 bytes.
    const int result = VornBarcode_Encode(s.get(), data.data(), 3);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    EXPECT_NE(out.find("in_length: 3, First 10 source: \"ABC\", First 10 primary: \"\""), std::string::npos) << out;
}

TEST(Pipeline, StackingStopsAtAFullMatrix) {
    auto s = make_symbol();
    // Each call on the same symbol stacks one more row, so the matrix is full after VORN_MAX_ROWS
    // calls. The call after that has to fail and leave the row count as it was.
    for (int i = 0; i < VORN_MAX_ROWS; ++i) ASSERT_EQ(encode(s.get(), "ROW"), 0) << i;
    EXPECT_EQ(s->rows, VORN_MAX_ROWS);
    EXPECT_EQ(encode(s.get(), "ROW"), 5);
    EXPECT_STREQ(s->errtxt, "Error 247: Too many stacked symbols");
    EXPECT_EQ(s->rows, VORN_MAX_ROWS);
}

TEST(Pipeline, WarningSurvivesAndMessageIsBounded) {
    auto s = make_symbol(0);
    ASSERT_EQ(encode(s.get(), "ABC"), 2);
    EXPECT_LT(std::strlen(s->errtxt), 100u);
    // An encoder error after a pending warning is reported as the error.
    s = make_symbol(0);
    // Symbology 0 first raises warning 206, then Code 128 refuses the length. The later error
    // replaces both the code 2 and the warning text.
    EXPECT_EQ(encode(s.get(), std::string(170, 'A')), 5);
    EXPECT_STREQ(s->errtxt, "Error 340: Input too long");
}

// Gives each test a temporary file of its own. SetUp creates it empty, write() fills it as often
// as a test needs, and TearDown removes it.
class FileInput : public ::testing::Test {
  protected:
    std::string path_;
    void SetUp() override {
        // mkstemp replaces the six X in place, so the template must be a writable array. Only the
        // name is kept; the descriptor is closed and the file reopened by path.
        char name[] = "/tmp/vorn_input_XXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }
    // Mode "wb" truncates, so each call replaces the earlier content. Closing the file flushes it
    // before the library opens the same path.
    void write(const std::string &data) {
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
};

TEST_F(FileInput, ReadsFiles) {
    write("FILE123");
    auto s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), path_.c_str()), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "FILE123");

    write(std::string(17400, '1'));
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), path_.c_str()), 5);  // Code 128's own limit
    EXPECT_STREQ(s->errtxt, "Error 340: Input too long");

    // The file reader has its own check at the same limit of 17400 bytes, with message 230 instead
    // of the pipeline's 243.
    write(std::string(17401, '1'));
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), path_.c_str()), 5);
    EXPECT_STREQ(s->errtxt, "Error 230: Input file too long");

    write("");
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), path_.c_str()), 6);
    EXPECT_STREQ(s->errtxt, "Error 235: Input file empty or unseekable");
}

TEST_F(FileInput, Errors) {
    auto s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(nullptr, "x"), 6);
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), nullptr), 6);
    EXPECT_STREQ(s->errtxt, "Error 239: Filename NULL");
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), "/nonexistent/vorn/input"), 6);
    EXPECT_STREQ(s->errtxt, "Error 229: Unable to read input file (No such file or directory)");
    // Opening a directory for reading can succeed and fail only at a later step, so the exact code
    // and message are left open.
    EXPECT_GE(VornBarcode_Encode_File(s.get(), "/tmp"), 5);  // a directory is no input file
}

TEST_F(FileInput, StandardInputStopsAt17400Bytes) {
    write(std::string(20000, '7'));
    // "-" makes the library read stdin, which is tied to the temporary file here. stdin belongs to
    // the whole process and stays redirected after the test.
    ASSERT_NE(std::freopen(path_.c_str(), "rb", stdin), nullptr);
    auto s = make_symbol();
    // 17,400 digits are read (and are too many for Code 128), the rest is left alone.
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), "-"), 5);
    EXPECT_STREQ(s->errtxt, "Error 340: Input too long");
    // ftell counts the bytes consumed and not those buffered, so 17400 means that the read stopped
    // exactly at the limit.
    EXPECT_EQ(std::ftell(stdin), 17400);

    write("12345678");
    // stdin still stands at the old offset, so it has to be reopened to read the new content from
    // the start.
    ASSERT_NE(std::freopen(path_.c_str(), "rb", stdin), nullptr);
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File(s.get(), "-"), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(s->text), "12345678");
}

}  // namespace

namespace {

TEST(Pipeline, Gs1OnlySymbologiesVerifyInTheirEncoder) {
    // GS1-128 is GS1 whatever the input mode says.
    for (int mode : {VORN_DATA_MODE, VORN_GS1_MODE, VORN_UNICODE_MODE}) {
        auto s = make_symbol(VORN_GS1_128);
        s->input_mode = mode;
        // The square brackets around the application identifiers come back as round ones in the
        // text.
        ASSERT_EQ(encode(s.get(), "[01]12345678901231[10]ABC"), 0) << mode;
        EXPECT_STREQ(reinterpret_cast<char *>(s->text), "(01)12345678901231(10)ABC");
        EXPECT_EQ(s->height, 50);
    }
    auto s = make_symbol(VORN_GS1_128);
    EXPECT_EQ(encode(s.get(), "[01]12345678901234"), 4);  // bad check digit: a GS1 warning, the symbol made
    EXPECT_EQ(std::strncmp(s->errtxt, "Warning ", 8), 0);
    EXPECT_EQ(s->rows, 1);
    s = make_symbol(VORN_GS1_128);
    // The opening bracket is missing. Broken structure is an error without a symbol, whereas a
    // wrong check digit above is only a warning.
    EXPECT_GE(encode(s.get(), "01]12345678901231"), 5);
    EXPECT_EQ(std::strncmp(s->errtxt, "Error ", 6), 0);
}

}  // namespace

namespace {

TEST(Pipeline, AutomaticEci) {
    auto s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_UNICODE_MODE;
    // Zhe does not fit Latin-1, so the data are encoded again with an ECI that the library picks.
    // Code 3 reports this, and the number chosen is written back to s->eci.
    ASSERT_EQ(encode(s.get(), "\xD0\x96"), 3);  // Cyrillic capital Zhe
    EXPECT_STREQ(s->errtxt, "Warning 222: Encoded data includes ECI");
    EXPECT_EQ(s->eci, 7);  // ISO/IEC 8859-5 is the first set that holds it
    EXPECT_GT(s->rows, 0);

    // The second bit of debug keeps the message from being replaced.
    s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_UNICODE_MODE;
    s->debug = 2;
    EXPECT_EQ(encode(s.get(), "\xD0\x96"), 3);
    EXPECT_STREQ(s->errtxt, "Warning ");

    // No retry without Unicode mode, with a given ECI, or for a symbology without ECI.
    s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_UNICODE_MODE;
    s->eci = 3;
    EXPECT_EQ(encode(s.get(), "\xD0\x96"), 6);
    EXPECT_STREQ(s->errtxt, "Error 204: Invalid characters in input data");
    s = make_symbol(VORN_CODE128);
    s->input_mode = VORN_UNICODE_MODE;
    EXPECT_EQ(encode(s.get(), "\xD0\x96"), 6);
    EXPECT_STREQ(s->errtxt, "Error 204: Invalid characters in input data");

    s = make_symbol(VORN_DATAMATRIX);
    s->eci = 3;
    // An ECI set by the caller returns 0: warning 222 is kept for one that the library added
    // itself.
    EXPECT_EQ(encode(s.get(), "ABC"), 0);
}

TEST(Pipeline, Gs1VerifiedForGs1CapableSymbologies) {
    auto s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_GS1_MODE;
    EXPECT_EQ(encode(s.get(), "[01]12345678901234"), 4);  // the check digit should be 1
    EXPECT_EQ(std::strncmp(s->errtxt, "Warning ", 8), 0);
    EXPECT_GT(s->rows, 0);
    s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_GS1_MODE;
    EXPECT_EQ(encode(s.get(), "[01]12345678901231"), 0);
    s = make_symbol(VORN_DATAMATRIX);
    s->input_mode = VORN_GS1_MODE;
    // The unclosed bracket returns 6. Comparing eight characters accepts any message from 250 to
    // 259.
    EXPECT_EQ(encode(s.get(), "[01"), 6);
    EXPECT_EQ(std::strncmp(s->errtxt, "Error 25", 8), 0);
}

TEST(Pipeline, CompositeDataAreVerifiedInAnyMode) {
    auto s = make_symbol(VORN_EANX_CC);
    // input_mode is left as make_symbol sets it, so the bracket check runs without GS1 mode being
    // asked for.
    EXPECT_EQ(encode(s.get(), "[01"), 6);
    EXPECT_STREQ(s->errtxt, "Error 253: Malformed AI in input data (brackets don't match) in 2D component");
}

TEST(Pipeline, MatrixHeightIsTheRowCount) {
    auto s = make_symbol(VORN_DATAMATRIX);
    ASSERT_EQ(encode(s.get(), "ABC"), 0);
    // Each matrix row counts as one unit of height, unlike the flexible row of a linear code,
    // which settles at 50.
    EXPECT_EQ(s->height, s->rows);
    s = make_symbol(VORN_HIBC_DM);
    ASSERT_EQ(encode(s.get(), "A123"), 0);
    EXPECT_GT(s->rows, 0);
}

}  // namespace
