// Output dispatch: format choice, request checks, the TXT dump and the combined calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "core/common.h"
#include "fixtures.h"
#include "vorn.h"

namespace {

// Drives the three output calls, Print, Buffer and Buffer_Vector, and their combined
// encode-and-output forms, then checks the return code, the message in errtxt and the output left
// on the record or in a file. A test gets its symbol from encoded(), which encodes kData, or draws
// rows by hand with expand() when the exact modules matter. With VORN_BARCODE_MEMORY set, outfile
// only supplies the extension and SVG or EPS text lands in rendered_text. File tests take a name
// from temp_path(), read it back with slurp() and delete it themselves. Codes below 5 are warnings
// that still leave a symbol to render.
const unsigned char kData[] = "ABC123";

// The check is EXPECT because gtest's ASSERT macros return from the enclosing function without a
// value, which does not compile in a helper that returns one. A warning from the encoder passes,
// as only codes from 5 up mean there is no symbol.
record_ptr encoded(int symbology = VORN_CODE128) {
    record_ptr s = make_symbol(symbology);
    EXPECT_LT(VornBarcode_Encode(s.get(), kData, 0), 5);
    return s;
}

std::string temp_path(const char *extension) {
    // mkstemp overwrites the X's in place, so this must be a writable array, and the template must
    // end in them. That is why the extension is added afterwards.
    char name[] = "/tmp/vorn_out_XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    // Only the unique name is wanted. The call under test has to create the file with its
    // extension itself.
    std::remove(name);
    return std::string(name) + extension;
}

std::string slurp(const std::string &path) {
    // Binary mode keeps the bytes as written, so the dump can be compared exactly.
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

TEST(Dispatch, FormatFromExtension) {
    for (const char *name : {"out.svg", "OUT.SVG", "x.Svg"}) {
        auto s = encoded();
        s->output_options = VORN_BARCODE_MEMORY;
        std::strcpy(s->outfile, name);
        ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0) << name;
        EXPECT_NE(std::strstr(s->rendered_text, "<svg"), nullptr) << name;
    }
    auto s = encoded();
    s->output_options = VORN_BARCODE_MEMORY;
    std::strcpy(s->outfile, "out.eps");
    ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0);
    // 23 is the length of the EPS header line, so only that prefix is compared.
    EXPECT_EQ(std::strncmp(s->rendered_text, "%!PS-Adobe-3.0 EPSF-3.0", 23), 0);

    struct {
        const char *name;
        int code;
        // A null message leaves the wording open; such a row is still held to its code and to the
        // "Error " prefix.
        const char *message;
    } bad[] = {
        {"a.sv", 8, "Error 225: Unknown output format"},
        {"svg", 8, "Error 226: Unknown output format"},
        {"out.png", 8, nullptr},  // PNG is not available in this build
        {"out.xyz", 8, "Error 225: Unknown output format"},
    };
    for (const auto &c : bad) {
        auto t = encoded();
        // Without the memory flag these names would be real files in the working directory, but
        // each one is refused with code 8.
        std::strcpy(t->outfile, c.name);
        EXPECT_EQ(VornBarcode_Print(t.get(), 0), c.code) << c.name;
        if (c.message) {
            EXPECT_STREQ(t->errtxt, c.message) << c.name;
        }
        EXPECT_EQ(std::strncmp(t->errtxt, "Error ", 6), 0) << c.name;
    }
}

TEST(Dispatch, RotationAndDotChecks) {
    auto s = encoded();
    // The three entry points number the same fault differently (223, 228 and 219 here; 224, 237
    // and 238 for dots), so a message tells which call refused. The record is reused because every
    // refusal overwrites errtxt.
    EXPECT_EQ(VornBarcode_Print(s.get(), 45), 8);
    EXPECT_STREQ(s->errtxt, "Error 223: Invalid rotation angle");
    EXPECT_EQ(VornBarcode_Buffer(s.get(), 45), 8);
    EXPECT_STREQ(s->errtxt, "Error 228: Invalid rotation angle");
    EXPECT_EQ(VornBarcode_Buffer_Vector(s.get(), -90), 8);
    EXPECT_STREQ(s->errtxt, "Error 219: Invalid rotation angle");

    s->output_options = VORN_BARCODE_DOTTY;
    EXPECT_EQ(VornBarcode_Print(s.get(), 0), 8);
    EXPECT_STREQ(s->errtxt, "Error 224: Selected symbology cannot be rendered as dots");
    EXPECT_EQ(VornBarcode_Buffer(s.get(), 0), 8);
    EXPECT_STREQ(s->errtxt, "Error 237: Selected symbology cannot be rendered as dots");
    EXPECT_EQ(VornBarcode_Buffer_Vector(s.get(), 0), 8);
    EXPECT_STREQ(s->errtxt, "Error 238: Selected symbology cannot be rendered as dots");

    auto qr = encoded(VORN_QRCODE);
    // A matrix symbol can be drawn as dots, so the flag that Code 128 was refused for now yields
    // circles in the SVG.
    qr->output_options = VORN_BARCODE_DOTTY | VORN_BARCODE_MEMORY;
    std::strcpy(qr->outfile, "out.svg");
    EXPECT_EQ(VornBarcode_Print(qr.get(), 0), 0) << qr->errtxt;
    EXPECT_NE(std::strstr(qr->rendered_text, "<circle"), nullptr);

    // A null record has no errtxt to write to, so the return code is the only report.
    EXPECT_EQ(VornBarcode_Print(nullptr, 0), 6);
    EXPECT_EQ(VornBarcode_Buffer(nullptr, 0), 6);
    EXPECT_EQ(VornBarcode_Buffer_Vector(nullptr, 0), 6);

    for (int angle : {0, 90, 180, 270}) {
        auto t = encoded();
        EXPECT_EQ(VornBarcode_Buffer(t.get(), angle), 0) << angle;
        // Runs on the record that Buffer has just rendered, so one encode must serve both outputs
        // in turn.
        EXPECT_EQ(VornBarcode_Buffer_Vector(t.get(), angle), 0) << angle;
        ASSERT_NE(t->vector, nullptr);
    }
}

TEST(Dispatch, RecordWithoutSymbolIsRefusedByEveryRenderer) {
    // A fresh record, and one whose only encode failed (its message must not stand for the render's).
    auto failed = [] {
        record_ptr s = make_symbol(VORN_EANX);
        // Letters are no valid EAN data. The failure leaves its own message in errtxt, which the
        // render must replace with 205.
        EXPECT_GE(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>("abc"), 0), 5);
        return s;
    };
    for (bool fresh : {true, false}) {
        struct {
            const char *what;
            // The lambdas capture nothing, so they convert to plain function pointers. In the
            // Print entries the comma operator sets outfile first and then returns the result of
            // Print.
            int (*call)(vorn_symbol *);
        } renders[] = {
            {"Print svg", [](vorn_symbol *s) { return std::strcpy(s->outfile, "out.svg"), VornBarcode_Print(s, 0); }},
            {"Print eps", [](vorn_symbol *s) { return std::strcpy(s->outfile, "out.eps"), VornBarcode_Print(s, 0); }},
            {"Print emf", [](vorn_symbol *s) { return std::strcpy(s->outfile, "out.emf"), VornBarcode_Print(s, 0); }},
            {"Print bmp", [](vorn_symbol *s) { return std::strcpy(s->outfile, "out.bmp"), VornBarcode_Print(s, 0); }},
            {"Buffer", [](vorn_symbol *s) { return VornBarcode_Buffer(s, 0); }},
            {"Buffer_Vector", [](vorn_symbol *s) { return VornBarcode_Buffer_Vector(s, 90); }},
        };
        for (const auto &r : renders) {
            record_ptr s = fresh ? make_symbol() : failed();
            // Set with |= so that other options on the record stay. It is set for the Buffer calls
            // too, where the same checks must hold.
            s->output_options |= VORN_BARCODE_MEMORY;
            EXPECT_EQ(r.call(s.get()), VORN_ERROR_INVALID_DATA) << r.what << (fresh ? " fresh" : " failed");
            EXPECT_STREQ(s->errtxt, "Error 205: No input data") << r.what;
            // A refusal must leave nothing behind: no bitmap, no vector and no text that a caller
            // could take for output.
            EXPECT_EQ(s->bitmap, nullptr) << r.what;
            EXPECT_EQ(s->vector, nullptr) << r.what;
            EXPECT_EQ(s->rendered_text[0], '\0') << r.what;
        }
    }
    // The dump of no rows is still an empty success.
    auto s = make_symbol();
    s->output_options = VORN_BARCODE_MEMORY;
    std::strcpy(s->outfile, "out.txt");
    EXPECT_EQ(VornBarcode_Print(s.get(), 0), 0);
}

TEST(Dispatch, SmallRasterFilesDropTheText) {
    const std::string path = temp_path(".gif");
    auto s = encoded();
    // The same scale is used in both halves of the test, so the only difference is a raster file
    // from Print against a bitmap in memory from Buffer.
    s->scale = 0.5f;
    std::strcpy(s->outfile, path.c_str());
    VornBarcode_Print(s.get(), 0);  // the GIF writer may not be in this build; the text rule holds anyway
    std::remove(path.c_str());
    // Print to a raster file clears the text on the record itself, not just in the picture.
    EXPECT_EQ(s->text[0], '\0');

    auto t = encoded();
    t->scale = 0.5f;
    ASSERT_EQ(VornBarcode_Buffer(t.get(), 0), 0);
    // Buffer at the same scale leaves the text alone.
    EXPECT_STREQ(reinterpret_cast<char *>(t->text), "ABC123");
}

TEST(Dispatch, TxtDump) {
    auto s = make_symbol();
    // The digits are widths of alternating bars and spaces, starting with a bar: 11 0 1 000 11 0.
    expand(s.get(), "211321");  // modules 1101000110
    ASSERT_EQ(s->width, 10);
    const std::string path = temp_path(".txt");
    std::strcpy(s->outfile, path.c_str());
    ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0);
    // Each four modules make one hex digit, and a short last group is filled with zeros on the
    // right: 1101 is D, 0001 is 1, and 10 becomes 1000, which is 8. A space follows every second
    // digit.
    EXPECT_EQ(slurp(path), "D1 8\n");
    std::remove(path.c_str());

    auto wide = encoded();
    std::strcpy(wide->outfile, path.c_str());
    ASSERT_EQ(VornBarcode_Print(wide.get(), 0), 0);
    const std::string dump = slurp(path);
    std::remove(path.c_str());
    // Start B is 211214: its first eight modules are 1101 0010.
    EXPECT_EQ(dump.substr(0, 3), "D2 ");
    EXPECT_EQ(dump.back(), '\n');
    // One row is one digit per four modules rounded up, a space between pairs of digits, and a
    // newline. At width 10 that is 3 + 1 + 1 = 5, the length of "D1 8\n".
    EXPECT_EQ(dump.size(), static_cast<size_t>((wide->width + 3) / 4 + ((wide->width + 3) / 4 - 1) / 2 + 1));

    auto empty = make_symbol();
    std::strcpy(empty->outfile, path.c_str());
    EXPECT_EQ(VornBarcode_Print(empty.get(), 0), 0);
    EXPECT_EQ(slurp(path), "");
    std::remove(path.c_str());

    // In memory mode the dump goes to standard output.
    auto memory = make_symbol();
    expand(memory.get(), "211321");
    // A second expand adds a second row. Its four modules 1010 give A, and the rest of the row is
    // dumped as spaces up to the symbol width of 10, hence "A0 0".
    expand(memory.get(), "1111");
    memory->output_options = VORN_BARCODE_MEMORY;
    std::strcpy(memory->outfile, "out.TXT");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(VornBarcode_Print(memory.get(), 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "D1 8\nA0 0\n");

    auto unwritable = encoded();
    // The directory does not exist, so opening the file fails after the format and the symbol have
    // been accepted.
    std::strcpy(unwritable->outfile, "/nonexistent/dir/out.txt");
    EXPECT_EQ(VornBarcode_Print(unwritable.get(), 0), 10);
    EXPECT_STREQ(unwritable->errtxt, "Error 201: Could not open output file");
}

TEST(Dispatch, CombinedCallsKeepTheEncodeWarning) {
    // Symbology 0 is out of range, which is a warning: the encode still gives a symbol, and code 2
    // must come through after successful output.
    auto s = make_symbol(0);
    s->output_options = VORN_BARCODE_MEMORY;
    std::strcpy(s->outfile, "out.svg");
    EXPECT_EQ(VornBarcode_Encode_and_Print(s.get(), kData, 0, 0), 2);
    EXPECT_STREQ(s->errtxt, "Warning 206: Symbology out of range");

    s = make_symbol(0);
    EXPECT_EQ(VornBarcode_Encode_and_Buffer(s.get(), kData, 0, 0), 2);
    EXPECT_NE(s->bitmap, nullptr);
    s = make_symbol(0);
    EXPECT_EQ(VornBarcode_Encode_and_Buffer_Vector(s.get(), kData, 0, 0), 2);
    EXPECT_NE(s->vector, nullptr);

    // An output error wins over the warning; an encode error stops before output.
    s = make_symbol(0);
    // The angle 33 is refused with 8, which replaces the encoder's 2.
    EXPECT_EQ(VornBarcode_Encode_and_Buffer(s.get(), kData, 0, 33), 8);
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_and_Buffer(s.get(), reinterpret_cast<const unsigned char *>(""), 0, 0), 6);
    // Code 6 comes from the encoder, so the raster step never ran and no bitmap exists.
    EXPECT_EQ(s->bitmap, nullptr);
}

TEST(Dispatch, FileWrappers) {
    const std::string input = temp_path(".dat");
    {
        std::ofstream f(input);
        f << "FROMFILE";
    }
    auto s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File_and_Buffer(s.get(), input.c_str(), 90), 0);
    // Unrotated, this linear symbol is wider than it is high, so a greater height shows that the
    // angle reached the renderer.
    EXPECT_GT(s->bitmap_height, s->bitmap_width);  // rotated
    s = make_symbol();
    EXPECT_EQ(VornBarcode_Encode_File_and_Buffer_Vector(s.get(), input.c_str(), 0), 0);
    EXPECT_NE(s->vector, nullptr);
    s = make_symbol();
    s->output_options = VORN_BARCODE_MEMORY;
    std::strcpy(s->outfile, "out.svg");
    EXPECT_EQ(VornBarcode_Encode_File_and_Print(s.get(), input.c_str(), 0), 0);
    EXPECT_NE(std::strstr(s->rendered_text, "FROMFILE"), nullptr);
    std::remove(input.c_str());
    s = make_symbol();
    // The input was deleted just above, so the read fails with 6. This has to stay the last call
    // that uses the path.
    EXPECT_EQ(VornBarcode_Encode_File_and_Print(s.get(), input.c_str(), 0), 6);
}

}  // namespace
