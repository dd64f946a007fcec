// EMF writer: record structure and values, and a small player that paints the rectangles (with the
// world transform) so that zxing-cpp can read the symbol back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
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

// Bytes are stored lowest first, so the loop starts at at + 3 and shifts down: 20 45 4D 46 reads
// as 0x464D4520. The unsigned char cast stops a byte such as 0xFF from sign-extending over the
// higher bits. The caller must ensure that at + 3 lies inside the string.
uint32_t u32(const std::string &f, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(f[at + i]);
    return v;
}
int32_t i32(const std::string &f, size_t at) { return static_cast<int32_t>(u32(f, at)); }
float f32(const std::string &f, size_t at) {
    const uint32_t bits = u32(f, at);
    float v;
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

struct emf_record {
    uint32_t type, size;
    size_t at;  // start of the record
};

struct emf_file {
    std::string bytes;
    std::vector<emf_record> records;
    // Walks the records head to tail: each starts with its type and size, and the size leads to
    // the next one. Fewer than 8 trailing bytes cannot hold that pair and end the walk. The
    // offsets in records index into this object's own bytes.
    explicit emf_file(std::string data) : bytes(std::move(data)) {
        for (size_t at = 0; at + 8 <= bytes.size();) {
            const emf_record r{u32(bytes, at), u32(bytes, at + 4), at};
            records.push_back(r);
            // A size of 0 would keep at in place and loop forever. The malformed record has
            // already been stored, so it still shows in the counts.
            if (r.size < 8) break;
            at += r.size;
        }
    }
    std::vector<emf_record> of(uint32_t type) const {
        std::vector<emf_record> out;
        for (const auto &r : records) {
            if (r.type == type) out.push_back(r);
        }
        return out;
    }
    // Types and the first parameter of the records from `from` on, as "type:param" strings.
    std::string sequence(uint32_t first_type) const {
        // Example: after a first match on type 37, a select of object 1 followed by a rectangle
        // gives "37:1 43 ", with a trailing space.
        std::string out;
        bool on = false;
        for (const auto &r : records) {
            // Once the first record of first_type is met the flag stays set, so that record and
            // all later ones are listed, whatever their type.
            on |= r.type == first_type;
            if (!on) continue;
            out += std::to_string(r.type);
            if (r.type == 37 || r.type == 22) out += ":" + std::to_string(u32(bytes, r.at + 8));
            out += " ";
        }
        return out;
    }
};

// Paints brushes, rectangles and the world transform (multiples of 90 degrees) into a grey image.
grey_image play(const emf_file &f) {
    grey_image image;
    // The header's right and bottom bounds are inclusive, hence the + 1: a bound of 114 gives 115
    // columns.
    image.width = i32(f.bytes, 16) + 1;
    image.height = i32(f.bytes, 20) + 1;
    image.pixels.assign(static_cast<size_t>(image.width) * image.height, 255);
    std::map<uint32_t, int> brushes;
    int brush = 0;
    // Starts as the identity, so an unrotated file, which has no type 35 record, paints at its
    // plain coordinates.
    float m[6] = {1, 0, 0, 1, 0, 0};
    for (const auto &r : f.records) {
        if (r.type == 35) {
            for (int i = 0; i < 6; i++) m[i] = f32(f.bytes, r.at + 8 + 4 * i);
        } else if (r.type == 39) {
            const size_t c = r.at + 16;
            // Weights for red, green and blue sum to 1000, so white stays 255 and black stays 0
            // after the integer division.
            const int grey =
                (static_cast<unsigned char>(f.bytes[c]) * 299 + static_cast<unsigned char>(f.bytes[c + 1]) * 587 +
                 static_cast<unsigned char>(f.bytes[c + 2]) * 114) /
                1000;
            brushes[u32(f.bytes, r.at + 8)] = grey;
        } else if (r.type == 37 && brushes.count(u32(f.bytes, r.at + 8))) {
            brush = brushes[u32(f.bytes, r.at + 8)];
        } else if (r.type == 43) {
            const float x0 = static_cast<float>(i32(f.bytes, r.at + 8)),
                        y0 = static_cast<float>(i32(f.bytes, r.at + 12));
            const float x1 = static_cast<float>(i32(f.bytes, r.at + 16)),
                        y1 = static_cast<float>(i32(f.bytes, r.at + 20));
            // With the 90 degree matrix {0, 1, -1, 0, 119, 0}, corner (0, 0) goes to (119, 0) and
            // corner (114, 119) goes to (0, 114).
            const float ax = x0 * m[0] + y0 * m[2] + m[4], ay = x0 * m[1] + y0 * m[3] + m[5];
            const float bx = x1 * m[0] + y1 * m[2] + m[4], by = x1 * m[1] + y1 * m[3] + m[5];
            // Rotation can swap the corners, so left and right are taken by minimum and maximum:
            // 119 and 0 above become 0 and 119. Rounding removes any small float error before the
            // pixel loop.
            const int left = static_cast<int>(std::lround(std::fmin(ax, bx))),
                      right = static_cast<int>(std::lround(std::fmax(ax, bx)));
            const int top = static_cast<int>(std::lround(std::fmin(ay, by))),
                      bottom = static_cast<int>(std::lround(std::fmax(ay, by)));
            // Right and bottom are exclusive, so touching rectangles do not overlap, and clamping
            // keeps the writes inside the image.
            for (int y = std::max(top, 0); y < std::min(bottom, image.height); y++) {
                for (int x = std::max(left, 0); x < std::min(right, image.width); x++) {
                    image.pixels[static_cast<size_t>(y) * image.width + x] = static_cast<uint8_t>(brush);
                }
            }
        }
    }
    return image;
}

record_ptr code128(const std::string &data = "AB") {
    record_ptr s = make_symbol(VORN_CODE128);
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
    // returns void.
    EXPECT_EQ(encode_with(code_128, s.get(), data), 0);
    s->height = 50;
    return s;
}

emf_file emf_of(vorn_symbol *s, int rotation = 0) {
    const std::string path = temp_path("out.emf");
    std::strcpy(s->outfile, path.c_str());
    EXPECT_EQ(plot_vector(s, rotation, OUT_EMF_FILE), 0) << s->errtxt;
    // The whole file is read into memory before it is removed, so the returned object does not
    // depend on the disk. The same symbol may be passed again after its settings change.
    emf_file f(slurp(path));
    std::remove(path.c_str());
    return f;
}

TEST(EmfWriter, HeaderTotalsAndRotation) {
    record_ptr s = code128();
    const emf_file f = emf_of(s.get());
    // Stops here on a short file, since front() and back() below need records to exist.
    ASSERT_GE(f.records.size(), 8u);
    EXPECT_EQ(f.records.front().type, 1u);
    EXPECT_EQ(f.records.back().type, 14u);
    EXPECT_EQ(u32(f.bytes, 48), f.bytes.size());
    EXPECT_EQ(u32(f.bytes, 52), f.records.size());
    EXPECT_EQ(u32(f.bytes, 40), 0x464D4520u);
    const int32_t bounds[] = {i32(f.bytes, 8), i32(f.bytes, 12), i32(f.bytes, 16), i32(f.bytes, 20)};
    EXPECT_EQ(bounds[2], 114);
    EXPECT_EQ(bounds[3], 119);
    // The frame is 30 times the bounds: 114 * 30 = 3420 and 119 * 30 = 3570.
    EXPECT_EQ(i32(f.bytes, 32), 3420);
    EXPECT_EQ(i32(f.bytes, 36), 3570);
    EXPECT_TRUE(f.of(35).empty());
    // The handle table holds every object index used (fonts up to 11).
    EXPECT_EQ(u32(f.bytes, 56) & 0xFFFF, 12u);
    // Sizes that sum to the file length show that the records leave no gap and no trailing bytes.
    size_t total = 0;
    for (const auto &r : f.records) {
        EXPECT_EQ(r.size % 4, 0u);
        total += r.size;
    }
    EXPECT_EQ(total, f.bytes.size());

    record_ptr r = code128();
    const emf_file t = emf_of(r.get(), 90);
    EXPECT_EQ(i32(t.bytes, 16), 119);
    EXPECT_EQ(i32(t.bytes, 20), 114);
    ASSERT_EQ(t.of(35).size(), 1u);
    const size_t x = t.of(35)[0].at + 8;
    // The matrix sends (x, y) to (119 - y, x), which turns the drawing by 90 degrees and shifts it
    // back to positive coordinates.
    EXPECT_EQ(std::vector<float>({f32(t.bytes, x), f32(t.bytes, x + 4), f32(t.bytes, x + 8), f32(t.bytes, x + 12),
                                  f32(t.bytes, x + 16), f32(t.bytes, x + 20)}),
              std::vector<float>({0, 1, -1, 0, 119, 0}));
    // The rectangles keep their unrotated coordinates, 114 by 119, while the header bounds above
    // are already swapped.
    const emf_record background = t.of(43)[0];
    EXPECT_EQ(i32(t.bytes, background.at + 16), 114);
    EXPECT_EQ(i32(t.bytes, background.at + 20), 119);
}

TEST(EmfWriter, HugeScaleKeepsHeaderInRange) {
    record_ptr s = code128();
    s->scale = 1e9f;
    const emf_file f = emf_of(s.get(), 270);
    // 2147483520 is 2^31 - 128, the largest float below 2^31. Thirty times that no longer fits, so
    // the frame is held at INT32_MAX.
    EXPECT_EQ(i32(f.bytes, 16), 2147483520);  // bounds: the drawing size held within int range
    EXPECT_EQ(i32(f.bytes, 32), INT32_MAX);   // frame in hundredths of a millimetre
    EXPECT_EQ(u32(f.bytes, 48), f.bytes.size());
}

TEST(EmfWriter, HugeScaleKeepsFontHeightInRange) {
    record_ptr s = code128("hu");
    s->scale = 1e30f;
    const emf_file f = emf_of(s.get());
    ASSERT_EQ(f.of(82).size(), 1u);
    EXPECT_EQ(i32(f.bytes, f.of(82)[0].at + 12), INT32_MAX);
}

TEST(EmfWriter, PlayedBackSymbolDecodes) {
    for (int rotation : {0, 90, 180, 270}) {
        record_ptr s = code128("Vorn EMF");
        s->whitespace_width = 10;
        const grey_image image = play(emf_of(s.get(), rotation));
        const auto found = zxing_read(image, "Code128");
        ASSERT_EQ(found.size(), 1u) << rotation;
        EXPECT_EQ(found[0].text, "Vorn EMF");
    }
}

TEST(EmfWriter, BackgroundAlphaAndText) {
    record_ptr s = code128();
    std::strcpy(s->bgcolour, "ffffff00");
    const size_t bars = emf_of(s.get()).of(43).size();
    std::strcpy(s->bgcolour, "ffffff01");
    // Alpha 00 draws no background, while even alpha 01 adds one full rectangle before the bars.
    EXPECT_EQ(emf_of(s.get()).of(43).size(), bars + 1);

    const emf_file f = emf_of(s.get());
    ASSERT_EQ(f.of(82).size(), 1u);
    const size_t font = f.of(82)[0].at;
    EXPECT_EQ(i32(f.bytes, font + 12), 14);   // height
    EXPECT_EQ(i32(f.bytes, font + 28), 400);  // weight
    EXPECT_EQ(static_cast<unsigned char>(f.bytes[font + 39]), 0x82);
    // The face name is UTF-16 with the low byte first, so ten characters take 20 bytes. The
    // explicit length is needed because the literal contains NULs.
    EXPECT_EQ(f.bytes.substr(font + 40, 20), std::string("s\0a\0n\0s\0-\0s\0e\0r\0i\0f\0", 20));
    ASSERT_EQ(f.of(22).size(), 1u);
    EXPECT_EQ(u32(f.bytes, f.of(22)[0].at + 8), 30u);
    const emf_record text = f.of(84)[0];
    EXPECT_EQ(u32(f.bytes, text.at + 44), 2u);  // characters
    EXPECT_EQ(f.bytes.substr(text.at + 76, 4), std::string("A\0B\0", 4));

    record_ptr a = code128();
    std::strcpy(reinterpret_cast<char *>(a->text), "\xC3\x84");
    const emf_file af = emf_of(a.get());
    const emf_record at = af.of(84)[0];
    // The two UTF-8 bytes become one 16-bit character. Its 2 bytes are filled with zeros to 4, so
    // the record is 76 + 4 = 80 bytes long.
    EXPECT_EQ(at.size, 80u);
    EXPECT_EQ(af.bytes.substr(at.at + 76, 4), std::string("\xC4\0\0\0", 4));
}

TEST(EmfWriter, UpcaTwoFontSizesAndAlignments) {
    record_ptr s = make_symbol(VORN_UPCA);
    ASSERT_EQ(encode_with(eanx, s.get(), "01234567890"), 0);
    s->height = 50;
    const emf_file f = emf_of(s.get());
    const auto fonts = f.of(82);
    ASSERT_EQ(fonts.size(), 2u);
    EXPECT_EQ(u32(f.bytes, fonts[0].at + 8), 11u);
    EXPECT_EQ(i32(f.bytes, fonts[0].at + 12), 14);
    EXPECT_EQ(u32(f.bytes, fonts[1].at + 8), 12u);
    EXPECT_EQ(i32(f.bytes, fonts[1].at + 12), 20);
    EXPECT_EQ(u32(f.bytes, 56) & 0xFFFF, 13u);
    // The second font, object 12, is selected only after the first two text groups, and the
    // alignment changes before each group: 26, 24, then 30.
    EXPECT_EQ(f.sequence(24), "24 22:26 84 22:24 84 37:12 22:30 84 84 14 ");
}

TEST(EmfWriter, MaxiCodeCirclesAlternateBrushes) {
    record_ptr s = make_symbol(VORN_MAXICODE);
    s->rows = 33;
    s->width = 30;
    // One set module gives exactly one polygon, so the record checked below is unambiguous.
    set_module(s.get(), 0, 0);
    const emf_file f = emf_of(s.get());
    EXPECT_EQ(f.of(3).size(), 1u);
    // Six ellipses with five brush changes between them: the first is drawn with the brush already
    // selected, and each later one swaps between brushes 1 and 2.
    EXPECT_EQ(f.sequence(42), "42 37:1 42 37:2 42 37:1 42 37:2 42 37:1 42 14 ");
    // MaxiCode scales by 40 units per module: the hexagon polygon's first point.
    const size_t p = f.of(3)[0].at;
    EXPECT_EQ(u32(f.bytes, p + 24), 6u);
    // 0.615 * 40 is 24.6, and the writer drops the fraction.
    EXPECT_EQ(i32(f.bytes, p + 28), 24);  // x = 0.615 * 40
}

TEST(EmfWriter, UltracodeBrushesAndErrors) {
    record_ptr u = make_symbol(VORN_ULTRA);
    u->rows = 1;
    u->width = 4;
    const unsigned char colours[] = {4, 1, 4, 0};
    std::memcpy(u->encoded_data[0], colours, sizeof(colours));
    u->height = 2;
    u->show_hrt = 0;
    u->border_width = 1;
    u->output_options = VORN_BARCODE_BIND;
    const emf_file f = emf_of(u.get());
    std::vector<uint32_t> brushes;
    for (const auto &r : f.of(39)) brushes.push_back(u32(f.bytes, r.at + 8));
    // A colour's brush handle is its value plus one, so colours 1 and 4 use handles 2 and 5.
    // Colour 4 occurs twice but gets a single brush.
    EXPECT_EQ(brushes, (std::vector<uint32_t>{1, 2, 5, 13}));
    // The rectangles are one background, one module of colour 1, two of colour 4 and two bind
    // bars. The module of colour 0 draws nothing.
    EXPECT_EQ(f.sequence(37), "37:1 37:10 43 37:2 43 37:5 43 43 37:13 43 43 14 ");

    std::strcpy(u->outfile, "/nonexistent-dir/x.emf");
    EXPECT_EQ(plot_vector(u.get(), 0, OUT_EMF_FILE), 10);
    EXPECT_STREQ(u->errtxt, "640: Could not open output file");
}

}  // namespace
