// TIFF writer: image forms, directory, strips, LZW (checked by an independent decoder against the
// uncompressed output) and round trips through ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

// Reads two bytes, low byte first. The casts matter where char is signed: a byte such as 0x80
// would otherwise extend its sign over the upper bits. The caller must keep at + 1 inside the
// string.
unsigned u16(const std::string &f, size_t at) {
    return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8;
}
unsigned long u32(const std::string &f, size_t at) {
    return u16(f, at) | static_cast<unsigned long>(u16(f, at + 2)) << 16;
}

struct tiff_entry {
    unsigned type = 0;
    unsigned long count = 0, value = 0;
    size_t at = 0;  // file position of the value field
};

// Parses the first directory of a little-endian TIFF. The map gives access by tag, while order
// keeps the sequence found in the file, which the map's sorting would hide. Input that is too
// short or has another signature leaves both empty, and value() and longs() then throw through
// at().
struct tiff_file {
    std::string bytes;
    std::map<unsigned, tiff_entry> entries;
    std::vector<unsigned> order;

    explicit tiff_file(std::string data) : bytes(std::move(data)) {
        // The length is passed explicitly because the signature ends in a null byte, at which a
        // plain C string would stop.
        if (bytes.size() < 8 || bytes.compare(0, 4, std::string("II*\0", 4)) != 0) return;
        const size_t dir = u32(bytes, 4);
        const unsigned n = u16(bytes, dir);
        for (unsigned i = 0; i < n; i++) {
            // The directory is a two-byte entry count followed by 12-byte entries: tag at 0, type
            // at 2, count at 4 and value at 8.
            const size_t e = dir + 2 + 12 * i;
            tiff_entry t;
            t.type = u16(bytes, e + 2);
            t.count = u32(bytes, e + 4);
            t.at = e + 8;
            // A single SHORT (type 3) occupies just the first two bytes of the value field.
            // Otherwise the four bytes are read whole, and they are either the value or the offset
            // of data too large for the field.
            t.value = t.type == 3 && t.count == 1 ? u16(bytes, e + 8) : u32(bytes, e + 8);
            entries[u16(bytes, e)] = t;
            order.push_back(u16(bytes, e));
        }
    }
    bool has(unsigned tag) const { return entries.count(tag) != 0; }
    unsigned long value(unsigned tag) const { return entries.at(tag).value; }
    // The LONG list of a tag (one value held in the entry, else at the offset).
    std::vector<unsigned long> longs(unsigned tag) const {
        const tiff_entry &t = entries.at(tag);
        if (t.count == 1) return {t.value};
        std::vector<unsigned long> out;
        // Steps by four bytes, so a tag with several values must be stored as LONG for this to
        // read it properly.
        for (unsigned long i = 0; i < t.count; i++) out.push_back(u32(bytes, t.value + 4 * i));
        return out;
    }
    // Every strip's bytes, decompressed when the file is LZW.
    std::string strip_data() const;
};

// TIFF LZW decoder (MSB first, early change), independent of the encoder under test.
std::string lzw_decode(const std::string &in) {
    // The table index is the code itself. Entries 256 and 257 are empty placeholders for the clear
    // and end codes, so the first string learned gets code 258.
    std::vector<std::string> table;
    auto reset = [&]() {
        table.assign(258, std::string());
        for (int i = 0; i < 256; i++) table[i] = std::string(1, static_cast<char>(i));
    };
    reset();
    std::string out, previous;
    int bits = 9;
    size_t bitpos = 0;
    bool have_previous = false;
    while (bitpos + bits <= in.size() * 8) {
        int code = 0;
        for (int i = 0; i < bits; i++, bitpos++) {
            code = code << 1 | ((static_cast<unsigned char>(in[bitpos / 8]) >> (7 - bitpos % 8)) & 1);
        }
        if (code == 257) break;
        if (code == 256) {
            // A clear code forgets the learned strings and returns to 9-bit codes. Dropping
            // have_previous as well keeps the next code from being joined to a string from before
            // the clear.
            reset();
            bits = 9;
            have_previous = false;
            continue;
        }
        std::string entry;
        if (code < static_cast<int>(table.size())) {
            entry = table[code];
        } else if (have_previous && code == static_cast<int>(table.size())) {
            // The encoder may use a code in the very step after creating it, before the decoder
            // has stored it. Its string must then be the previous one plus its own first
            // character: for "aaa" the codes are 97 and 258, and 258 is read as "a" + "a".
            entry = previous + previous[0];
        } else {
            return "<bad code>";
        }
        out += entry;
        if (have_previous) table.push_back(previous + entry[0]);
        previous = entry;
        have_previous = true;
        // Early change means that the width grows one code sooner than the table requires: once it
        // holds 511 entries, 511 + 1 reaches 512 and the next code is read with 10 bits. Width
        // stops at 12 bits.
        if (table.size() + 1 >= (1u << bits) && bits < 12) bits++;
    }
    return out;
}

// Joins the strips in file order. Each is decoded by its own call, with a new table, because TIFF
// compresses strips independently. Tags 273 and 279 hold their offsets and byte counts, and
// compression 5 in tag 259 means LZW.
std::string tiff_file::strip_data() const {
    const auto offsets = longs(273), counts = longs(279);
    std::string out;
    for (size_t i = 0; i < offsets.size(); i++) {
        const std::string strip = bytes.substr(offsets[i], counts[i]);
        out += value(259) == 5 ? lzw_decode(strip) : strip;
    }
    return out;
}

// Drives tif_pixel_plot directly with hand-made pixels, one code character for each, so no symbol
// has to be encoded. The output file stays on disk until the destructor removes it, which lets a
// test pass path to ImageMagick after file().
struct tif_case {
    record_ptr symbol = make_symbol(VORN_CODE128);
    std::vector<unsigned char> pixels;
    std::string path = temp_path("case.tif");

    tif_case(int width, int height, const char *fg = "000000", const char *bg = "FFFFFF") {
        symbol->bitmap_width = width;
        symbol->bitmap_height = height;
        pixels.assign(static_cast<size_t>(width) * height, '0');
        std::strcpy(symbol->fgcolour, fg);
        std::strcpy(symbol->bgcolour, bg);
        std::strcpy(symbol->outfile, path.c_str());
    }
    ~tif_case() { std::remove(path.c_str()); }
    // Fills the pixels from a fixed seed, so a failure can be repeated. The choice uses the
    // generator's upper bits because the low bits of such a generator repeat after short periods.
    // Pixels before from keep their value.
    void scatter(const char *codes, unsigned seed, size_t from = 0) {
        const size_t n = std::strlen(codes);
        for (size_t i = from; i < pixels.size(); i++) {
            seed = seed * 1103515245u + 12345u;
            pixels[i] = static_cast<unsigned char>(codes[(seed >> 16) % n]);
        }
    }
    tiff_file file() {
        EXPECT_EQ(tif_pixel_plot(symbol.get(), pixels.data()), 0) << symbol->errtxt;
        return tiff_file(slurp(path));
    }
    // In memory mode the TIFF goes to standard output, so that is captured. This form is
    // uncompressed while file() gives LZW, and the tests compare the two. The flag is cleared
    // afterwards so that a later file() call writes to disk again.
    tiff_file memory() {
        symbol->output_options |= VORN_BARCODE_MEMORY;
        testing::internal::CaptureStdout();
        const int result = tif_pixel_plot(symbol.get(), pixels.data());
        const std::string out = testing::internal::GetCapturedStdout();
        symbol->output_options &= ~VORN_BARCODE_MEMORY;
        EXPECT_EQ(result, 0);
        return tiff_file(out);
    }
};

TEST(TifWriter, BilevelForms) {
    tif_case c(300, 500);
    c.scatter("01", 1);
    const tiff_file f = c.file();
    ASSERT_FALSE(f.entries.empty());
    EXPECT_EQ(f.order, (std::vector<unsigned>{256, 257, 259, 262, 273, 278, 279, 282, 283, 296}));
    EXPECT_EQ(f.value(262), 0u);  // WhiteIsZero
    EXPECT_EQ(f.value(259), 5u);
    EXPECT_EQ(f.value(278), 218u);
    EXPECT_EQ(f.entries.at(273).count, 3u);
    EXPECT_EQ(u32(f.bytes, f.entries.at(282).value), 72u);

    const tiff_file m = c.memory();
    EXPECT_EQ(m.value(259), 1u);
    const std::vector<unsigned long> counts = m.longs(279);
    // 300 pixels at one bit each need 38 bytes a row, padding included, and 500 rows split into
    // strips of 218, 218 and 64.
    EXPECT_EQ(counts, (std::vector<unsigned long>{218 * 38, 218 * 38, 64 * 38}));
    // The first strip follows directly after the 8-byte header.
    EXPECT_EQ(m.longs(273)[0], 8u);
    EXPECT_EQ(f.strip_data(), m.strip_data());
    const rgb_image back = magick_rgb(c.path);
    // buffer_plot turns the same pixels into RGB, which serves as the reference for what
    // ImageMagick reads from the file.
    ASSERT_EQ(buffer_plot(c.symbol.get(), c.pixels.data()), 0);
    const std::string expected(reinterpret_cast<const char *>(c.symbol->bitmap), c.pixels.size() * 3);
    EXPECT_EQ(back.pixels, expected);

    // With white on black the writer switches the photometric tag instead of inverting the data,
    // so a foreground pixel is still a 1 bit: the first pixel gives 0x80, and two rows of 16
    // pixels take 4 bytes.
    tif_case b(16, 2, "ffffff", "000000");
    b.pixels[0] = '1';
    const tiff_file bf = b.memory();
    EXPECT_EQ(bf.value(262), 1u);  // BlackIsZero
    EXPECT_EQ(bf.strip_data(), std::string("\x80\x00\x00\x00", 4));
}

// The record's dpi becomes the X and Y resolution in hundredths of an inch; without one it is 72/1.
TEST(TifWriter, ResolutionFromDpi) {
    // The last row shows the cap: 1e9 dpi in hundredths would be 1e11, too large for the 32-bit
    // numerator, so 100000000 is expected.
    struct {
        float dpi;
        unsigned long numerator, denominator;
    } cases[] = {{0.0f, 72, 1}, {300.0f, 30000, 100}, {203.25f, 20325, 100}, {1e9f, 100000000, 100}};
    for (const auto &k : cases) {
        tif_case c(20, 10);
        c.symbol->dpi = k.dpi;
        const tiff_file f = c.memory();
        for (unsigned tag : {282u, 283u}) {
            EXPECT_EQ(u32(f.bytes, f.entries.at(tag).value), k.numerator) << k.dpi;
            EXPECT_EQ(u32(f.bytes, f.entries.at(tag).value + 4), k.denominator) << k.dpi;
        }
    }
}

TEST(TifWriter, PaletteForms) {
    tif_case c(100, 100, "FF0000", "00FF00");
    c.scatter("01", 2);
    const tiff_file m = c.memory();
    EXPECT_EQ(m.value(262), 3u);
    EXPECT_EQ(m.value(258), 4u);
    EXPECT_EQ(m.value(278), 100u);
    // Two pixels share a byte at 4 bits each, so 100 * 100 pixels take 5000 bytes, and the
    // directory follows at 8 + 5000 = 5008.
    EXPECT_EQ(m.value(279), 5000u);
    EXPECT_EQ(u32(m.bytes, 4), 5008u);
    EXPECT_EQ(m.entries.at(320).count, 48u);
    // The colour map stores 16 reds, then 16 greens, then 16 blues, two bytes each, so the greens
    // begin 32 bytes in. Index 0 is the background and 1 the foreground.
    const size_t map = m.value(320);
    EXPECT_EQ(u16(m.bytes, map), 0u);            // red of the background
    EXPECT_EQ(u16(m.bytes, map + 2), 0xFFFFu);   // red of the foreground
    EXPECT_EQ(u16(m.bytes, map + 32), 0xFFFFu);  // green of the background
    EXPECT_EQ(c.file().strip_data(), m.strip_data());
    EXPECT_EQ(magick_rgb(c.path).width, 100);

    tif_case a(20, 3, "00000080", "ffffff");
    a.pixels[1] = '1';
    const tiff_file am = a.memory();
    EXPECT_EQ(am.order.size(), 14u);
    EXPECT_EQ(am.entries.at(258).count, 2u);
    // Two SHORTs fit in the value field itself, so both are read in place through at: 8 bits of
    // index and 8 bits of alpha. Each pixel is therefore an index byte and an alpha byte, as the
    // strip check below shows.
    EXPECT_EQ(u32(am.bytes, am.entries.at(258).at), 0x00080008u);
    EXPECT_EQ(am.value(277), 2u);
    EXPECT_EQ(am.entries.at(320).count, 768u);
    EXPECT_EQ(am.value(338), 1u);
    EXPECT_EQ(am.strip_data().substr(0, 4), std::string("\x00\xFF\x01\x80", 4));
}

TEST(TifWriter, CmykAndUltracode) {
    tif_case c(4, 1);
    c.symbol->output_options = VORN_CMYK_COLOUR;
    c.pixels[1] = '1';
    const tiff_file m = c.memory();
    EXPECT_EQ(m.value(262), 5u);
    EXPECT_EQ(m.value(277), 4u);
    // Four SHORTs need 8 bytes and do not fit in the entry, so here the value is an offset to
    // them.
    EXPECT_EQ(u16(m.bytes, m.value(258)), 8u);
    EXPECT_EQ(m.strip_data().substr(0, 8), std::string("\0\0\0\0\0\0\0\xFF", 8));

    tif_case u(10, 1, "000000", "FFFFFF");
    u.symbol->symbology = VORN_ULTRA;
    // Palette indices follow the order of this string, with background 8 and foreground 9 after
    // the eight colours. Packed two to a byte, high half first, they read 01 23 45 67 89.
    std::memcpy(u.pixels.data(), "WCBMRYGK01", 10);
    const tiff_file um = u.memory();
    EXPECT_EQ(um.value(262), 3u);
    EXPECT_EQ(um.strip_data(), std::string("\x01\x23\x45\x67\x89", 5));
    u.file();
    const rgb_image back = magick_rgb(u.path);
    EXPECT_EQ(back.pixels.substr(3, 3), std::string("\x00\xFF\xFF", 3));  // cyan

    tif_case ua(3, 1, "00000080", "FFFFFF");
    ua.symbol->symbology = VORN_ULTRA;
    std::memcpy(ua.pixels.data(), "R01", 3);
    const tiff_file am = ua.memory();
    // With a translucent foreground Ultracode is written as RGB plus alpha. The red cell takes the
    // foreground's alpha of 80, while the background pixel stays opaque.
    EXPECT_EQ(am.value(262), 2u);
    EXPECT_EQ(am.strip_data(), std::string("\xFF\x00\x00\x80\xFF\xFF\xFF\xFF\x00\x00\x00\x80", 12));
}

TEST(TifWriter, LzwMatchesUncompressedData) {
    struct {
        int width, height;
        const char *codes;
        int options;
        size_t constant_prefix;
    } cases[] = {
        {1, 1, "0", 0, 0},
        {333, 211, "01", 0, 0},
        {800, 600, "01", 0, 0},
        {2400, 4, "01", VORN_CMYK_COLOUR, 0},
        {6000, 2, "01", VORN_CMYK_COLOUR, 3000},  // ratio worsens within a 24,000-byte strip
        {200, 200, "0CBMRYGKW1", VORN_CMYK_COLOUR, 0},
    };
    unsigned seed = 7;
    for (const auto &k : cases) {
        tif_case c(k.width, k.height);
        c.symbol->symbology = VORN_ULTRA;
        c.symbol->output_options = k.options;
        c.scatter(k.codes, seed++, k.constant_prefix);
        const tiff_file compressed = c.file();
        const tiff_file plain = c.memory();
        EXPECT_EQ(compressed.value(259), 5u);
        EXPECT_EQ(compressed.strip_data(), plain.strip_data()) << k.width << "x" << k.height;
        // Compressed strips may have an odd length, so an even file size here means that the
        // writer pads them.
        EXPECT_EQ(compressed.bytes.size() % 2, 0u);
    }
}

TEST(TifWriter, RenderedSymbolDecodesAndErrors) {
    record_ptr s = make_symbol(VORN_CODE128);
    ASSERT_EQ(encode_with(code_128, s.get(), "Vorn TIFF"), 0);
    s->height = 50;
    s->whitespace_width = 10;
    const std::string path = temp_path("symbol.tif");
    std::strcpy(s->outfile, path.c_str());
    ASSERT_EQ(plot_raster(s.get(), 270, OUT_TIF_FILE), 0) << s->errtxt;
    const rgb_image back = magick_rgb(path);
    // The file is removed before the assertions, so a failed one does not leave it behind.
    std::remove(path.c_str());
    ASSERT_GT(back.width, 0);
    const auto found = zxing_read(
        rgb_to_image(reinterpret_cast<const unsigned char *>(back.pixels.data()), back.width, back.height), "Code128");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "Vorn TIFF");

    std::strcpy(s->outfile, "/nonexistent-dir/x.tif");
    EXPECT_EQ(plot_raster(s.get(), 0, OUT_TIF_FILE), 10);
    EXPECT_STREQ(s->errtxt, "672: Can't open output file");
}

}  // namespace
