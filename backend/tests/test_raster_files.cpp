// BMP, PCX and GIF writers: exact headers and encodings, and pixel-exact round trips through ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

unsigned u16(const std::string &f, size_t at) {
    // The casts keep bytes from 0x80 up from being sign-extended where char is signed. The low
    // byte comes first, as in all three formats.
    return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
}
unsigned long u32(const std::string &f, size_t at) {
    return u16(f, at) | static_cast<unsigned long>(u16(f, at + 2)) << 16;
}

// A record carrying a pixel buffer of its own, as the writers receive it after rotation.
struct image_case {
    record_ptr symbol = make_symbol(VORN_CODE128);
    std::vector<unsigned char> pixels;
    std::string path;

    // The pixels start as background unless another code is given. The destructor removes the file
    // even when a fatal check leaves the test early, and does no harm if the writer never created
    // one.
    image_case(int width, int height, const std::string &name, unsigned char fill = '0') : path(temp_path(name)) {
        symbol->bitmap_width = width;
        symbol->bitmap_height = height;
        pixels.assign(static_cast<size_t>(width) * height, fill);
        std::strcpy(symbol->outfile, path.c_str());
        std::strcpy(symbol->bgcolour, "FFFFFF");
    }
    ~image_case() { std::remove(path.c_str()); }

    // Pseudo-random codes drawn from `codes`.
    void scatter(const char *codes, unsigned seed) {
        const size_t n = std::strlen(codes);
        for (auto &p : pixels) {
            // A fixed seed makes a failing image repeatable. The code is picked from the upper
            // bits because the low bits of such a generator repeat after short cycles. The list of
            // codes must not be empty, as its length is the divisor.
            seed = seed * 1103515245u + 12345u;
            p = static_cast<unsigned char>(codes[(seed >> 16) % n]);
        }
    }
    // The RGB the record's colours give, through the in-memory bitmap path.
    std::string expected_rgb() {
        // Uses the same pixel codes and colours as the file writers, so a file read back can be
        // compared byte for byte. The result is copied out of the record's bitmap.
        EXPECT_EQ(buffer_plot(symbol.get(), pixels.data()), 0);
        return std::string(reinterpret_cast<const char *>(symbol->bitmap), pixels.size() * 3);
    }
};

TEST(BmpWriter, RowSizesPaletteAndHeader) {
    for (int width : {10, 33}) {
        image_case c(width, 3, "rows.bmp");
        c.pixels[0] = '1';
        ASSERT_EQ(bmp_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        // Rows are padded to a multiple of 4 bytes: 10 pixels need 2 bytes and take 4, 33 need 5
        // and take 8.
        const size_t row = width == 10 ? 4 : 8;
        EXPECT_EQ(c.symbol->bitmap_byte_length, row * 3);
        // 14 bytes of file header, 40 of info header and two palette entries of 4 bytes make 62.
        // The byte length kept in the record covers the pixel rows only.
        ASSERT_EQ(f.size(), 62 + row * 3);
        EXPECT_EQ(f.substr(0, 2), "BM");
        EXPECT_EQ(u32(f, 2), f.size());
        EXPECT_EQ(u32(f, 10), 62u);
        EXPECT_EQ(u32(f, 14), 40u);
        EXPECT_EQ(u32(f, 18), static_cast<unsigned long>(width));
        EXPECT_EQ(u32(f, 22), 3u);
        EXPECT_EQ(u16(f, 28), 1u);
        EXPECT_EQ(u32(f, 46), 2u);
        // The length is given because the string contains zero bytes. The background comes first,
        // so a 0 bit means background.
        EXPECT_EQ(f.substr(54, 8), std::string("\xFF\xFF\xFF\0\0\0\0\0", 8));
        // The top-left pixel is the first bit of the last stored row.
        EXPECT_EQ(static_cast<unsigned char>(f[62 + row * 2]), 0x80);
        // Rows are stored from the bottom up, so the first one in the file is the untouched bottom
        // row.
        EXPECT_EQ(static_cast<unsigned char>(f[62]), 0x00);
    }
}

// The record's dpi becomes the header's pixels per metre; without one they stay 0 (unspecified).
TEST(BmpWriter, ResolutionFromDpi) {
    // The value is dpi / 0.0254, rounded: 72.5 gives 2854.3 and so 2854. The last result is that
    // of 1,000,000 dpi, 39370078.7 rounded up, so larger values are capped there.
    struct {
        float dpi;
        unsigned long per_metre;
    } cases[] = {{0.0f, 0}, {-5.0f, 0}, {300.0f, 11811}, {254.0f, 10000}, {72.5f, 2854}, {1e9f, 39370079}};
    for (const auto &k : cases) {
        image_case c(8, 2, "dpi.bmp");
        c.symbol->dpi = k.dpi;
        ASSERT_EQ(bmp_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        EXPECT_EQ(u32(f, 38), k.per_metre) << k.dpi;
        EXPECT_EQ(u32(f, 42), k.per_metre) << k.dpi;
    }
}

TEST(BmpWriter, UltracodeIsFourBitWithNineColours) {
    image_case c(5, 2, "ultra.bmp");
    c.symbol->symbology = VORN_ULTRA;
    const char codes[] = "CBMRYGKW1";
    // Nine codes go into ten pixels: the top row is CBMRY, the bottom row GKW1 followed by one
    // background pixel.
    for (int i = 0; i < 9; i++) c.pixels[i] = static_cast<unsigned char>(codes[i]);
    ASSERT_EQ(bmp_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
    const std::string f = slurp(c.path);
    // 54 header bytes and nine palette entries of 4 bytes. The eight colour letters take entries 1
    // to 8 in the order of the string, after the background.
    EXPECT_EQ(u32(f, 10), 90u);
    EXPECT_EQ(u16(f, 28), 4u);
    EXPECT_EQ(u32(f, 46), 9u);
    // Palette entry 4 is red (blue, green, red, 0).
    EXPECT_EQ(f.substr(54 + 16, 4), std::string("\0\0\xFF\0", 4));
    // Bottom row first: "GKW1" then padding; "1" comes out as the background.
    EXPECT_EQ(f.substr(90, 4), std::string("\x67\x80\0\0", 4));
    // Five pixels of 4 bits fill two and a half bytes, and the row is padded to 4.
    EXPECT_EQ(f.substr(94, 4), std::string("\x12\x34\x50\0", 4));
}

TEST(PcxWriter, RunLengthAndOddWidth) {
    {
        image_case c(100, 1, "runs.pcx", '1');
        std::strcpy(c.symbol->fgcolour, "FFFFFF");
        ASSERT_EQ(pcx_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        ASSERT_EQ(f.size(), 128u + 3 * 4);
        // A run holds at most 63 pixels, with the count stored on top of 0xC0. So 100 equal bytes
        // become 0xFF for 63 and 0xE5 for the other 37, each followed by the value: 4 bytes for
        // each of the three planes.
        EXPECT_EQ(f.substr(128, 4), "\xFF\xFF\xE5\xFF");
        EXPECT_EQ(static_cast<unsigned char>(f[0]), 10);
        EXPECT_EQ(static_cast<unsigned char>(f[1]), 5);
        // The header stores the last column, not the width.
        EXPECT_EQ(u16(f, 8), 99u);
        EXPECT_EQ(u16(f, 12), 300u);
        EXPECT_EQ(static_cast<unsigned char>(f[65]), 3);
        EXPECT_EQ(u16(f, 66), 100u);
        EXPECT_EQ(u16(f, 68), 1u);
    }
    {
        image_case c(1, 1, "single.pcx", '1');
        std::strcpy(c.symbol->fgcolour, "C51000");
        ASSERT_EQ(pcx_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        // One pixel is padded to an even 2 bytes per plane. Red 0xC5 would look like a run count,
        // so it is written as a run of one; green 0x10 can stand alone. In the blue plane pixel
        // and padding are both 0 and merge into a run of two.
        EXPECT_EQ(f.substr(128), std::string("\xC1\xC5\x00\x10\x00\xC2\x00", 7));
    }
    {
        image_case c(21, 2, "odd.pcx");
        c.scatter("01", 3);
        ASSERT_EQ(pcx_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        // The odd width gets one padding byte per line, which must not show up as an extra column
        // when the file is read back.
        EXPECT_EQ(u16(f, 66), 22u);
        const rgb_image back = magick_rgb(c.path);
        ASSERT_EQ(back.width, 21);
        EXPECT_EQ(back.pixels, c.expected_rgb());
    }
}

TEST(GifWriter, HeaderTableAndTransparency) {
    {
        image_case c(4, 2, "plain.gif");
        c.pixels[1] = '1';
        ASSERT_EQ(gif_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        EXPECT_EQ(f.substr(0, 6), "GIF87a");
        EXPECT_EQ(u16(f, 6), 4u);
        // The table flag with size bits 0, which means two colours. They take bytes 13 to 18, so
        // the image block starts at 19 and its 10 bytes end just before the code size at 29.
        EXPECT_EQ(static_cast<unsigned char>(f[10]), 0xF0);
        EXPECT_EQ(f[11], 0);  // background index: the entry of "0"
        EXPECT_EQ(f.substr(13, 6), std::string("\xFF\xFF\xFF\0\0\0", 6));
        EXPECT_EQ(static_cast<unsigned char>(f[19]), 0x2C);
        EXPECT_EQ(f[29], 2);  // minimum code size
        EXPECT_EQ(f.back(), 0x3B);
    }
    {
        image_case c(4, 2, "clear.gif");
        c.pixels[1] = '1';
        std::strcpy(c.symbol->bgcolour, "FFFFFF00");
        ASSERT_EQ(gif_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const std::string f = slurp(c.path);
        EXPECT_EQ(f.substr(0, 6), "GIF89a");
        // A background alpha of 0 needs the newer format version, and this extension block marks
        // colour 0 as transparent.
        EXPECT_EQ(f.substr(19, 8), std::string("\x21\xF9\x04\x01\0\0\0\0", 8));
    }
    {
        // Foreground equal to the background: "1" shares the entry; one colour, one table bit.
        image_case c(4, 2, "same.gif");
        c.pixels[1] = '1';
        std::strcpy(c.symbol->fgcolour, "FFFFFF");
        ASSERT_EQ(gif_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const rgb_image back = magick_rgb(c.path);
        EXPECT_EQ(back.pixels, std::string(4 * 2 * 3, '\xFF'));
    }
    {
        image_case c(4, 2, "bad.gif");
        c.pixels[5] = 'X';
        EXPECT_EQ(gif_pixel_plot(c.symbol.get(), c.pixels.data()), 6);
        EXPECT_STREQ(c.symbol->errtxt, "611: unknown pixel colour");
        // A refused image must not leave a file behind.
        EXPECT_EQ(std::fopen(c.path.c_str(), "rb"), nullptr);
    }
}

TEST(GifWriter, PixelExactRoundTrips) {
    struct {
        int width, height;
        const char *codes;
    } cases[] = {
        {1, 1, "0"}, {1, 1, "01"}, {17, 3, "01CBM"}, {300, 300, "01CBMRYGKW"}, {700, 500, "01"}, {1000, 600, "0CR"},
    };
    unsigned seed = 1;
    for (const auto &k : cases) {
        image_case c(k.width, k.height, "trip.gif");
        // The colour letters are valid codes for this symbology.
        c.symbol->symbology = VORN_ULTRA;
        c.scatter(k.codes, seed++);
        ASSERT_EQ(gif_pixel_plot(c.symbol.get(), c.pixels.data()), 0);
        const rgb_image back = magick_rgb(c.path);
        ASSERT_EQ(back.width, k.width);
        EXPECT_EQ(back.pixels, c.expected_rgb()) << k.width << "x" << k.height;
    }
}

TEST(RasterFiles, Code128FilesDecodeInEveryFormat) {
    for (int file_type : {OUT_BMP_FILE, OUT_PCX_FILE, OUT_GIF_FILE}) {
        for (int rotation : {0, 90}) {
            record_ptr s = make_symbol(VORN_CODE128);
            ASSERT_EQ(encode_with(code_128, s.get(), "Vorn file 128"), 0);
            s->height = 50;
            // Gives the reader light space beside the bars.
            s->whitespace_width = 10;
            const std::string path = temp_path("code128.img");
            std::strcpy(s->outfile, path.c_str());
            ASSERT_EQ(plot_raster(s.get(), rotation, file_type), 0) << s->errtxt;
            const rgb_image back = magick_rgb(path);
            // Removed before the checks, since a fatal one would leave the file behind.
            std::remove(path.c_str());
            ASSERT_GT(back.width, 0) << file_type;
            const auto found = zxing_read(
                rgb_to_image(reinterpret_cast<const unsigned char *>(back.pixels.data()), back.width, back.height),
                "Code128");
            ASSERT_EQ(found.size(), 1u) << file_type << " " << rotation;
            EXPECT_EQ(found[0].text, "Vorn file 128");
        }
    }
    record_ptr s = make_symbol(VORN_CODE128);
    ASSERT_EQ(encode_with(code_128, s.get(), "x"), 0);
    // Each writer must report a path it can't open under its own number.
    std::strcpy(s->outfile, "/nonexistent-dir/x.bmp");
    EXPECT_EQ(plot_raster(s.get(), 0, OUT_BMP_FILE), 10);
    EXPECT_STREQ(s->errtxt, "601: Can't open output file");
    EXPECT_EQ(plot_raster(s.get(), 0, OUT_PCX_FILE), 10);
    EXPECT_STREQ(s->errtxt, "621: Can't open output file");
    EXPECT_EQ(plot_raster(s.get(), 0, OUT_GIF_FILE), 10);
    EXPECT_STREQ(s->errtxt, "611: Can't open output file");
}

// Sizes that do not fit the formats' 16-bit header fields fail instead of writing a corrupt file.
TEST(RasterFiles, SixteenBitHeadersRefuseLargerImages) {
    // GIF stores width and height directly, so 65535 is the limit for both. PCX stores the last
    // row, so a height of 65536 still fits as 65535. Its width is limited by the even line length:
    // 65535 pixels need 65536 bytes, one too many for 16 bits.
    struct {
        int width, height;
        bool gif_ok, pcx_ok;
    } cases[] = {
        {65535, 1, true, false}, {65534, 1, true, true},   {1, 65535, true, true},
        {1, 65536, false, true}, {1, 65537, false, false}, {65536, 1, false, false},
    };
    for (const auto &c : cases) {
        image_case gif(c.width, c.height, "big.gif");
        EXPECT_EQ(gif_pixel_plot(gif.symbol.get(), gif.pixels.data()), c.gif_ok ? 0 : 12) << c.width << "x" << c.height;
        if (!c.gif_ok) {
            EXPECT_STREQ(gif.symbol->errtxt, "612: Image too large for GIF");
        }
        image_case pcx(c.width, c.height, "big.pcx");
        EXPECT_EQ(pcx_pixel_plot(pcx.symbol.get(), pcx.pixels.data()), c.pcx_ok ? 0 : 12) << c.width << "x" << c.height;
        if (!c.pcx_ok) {
            EXPECT_STREQ(pcx.symbol->errtxt, "622: Image too large for PCX");
        }
    }
}

}  // namespace
