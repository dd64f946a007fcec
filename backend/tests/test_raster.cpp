// Raster renderer: image sizes, layouts, text, colours and round trips through zxing-cpp.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/fonts.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

// Code 128 "AB": start, two characters, check character and stop, 57 modules.
record_ptr code128_ab(const std::string &data = "AB") {
    // The check is non-fatal because ASSERT macros need a function returning void. Callers that
    // depend on the size assert the width themselves. At the default scale a module is 2 pixels
    // wide and high, so 57 modules by height 50 gives bars of 114 by 100 pixels.
    record_ptr s = make_symbol(VORN_CODE128);
    EXPECT_EQ(encode_with(code_128, s.get(), data), 0);
    s->height = 50;
    return s;
}

// Reads only the red byte of the three per pixel, which is enough to tell black from white but not
// to check colours. The cast widens y before the multiplication, so the offset is computed in
// size_t rather than int. Nothing checks the bounds, so x and y must lie inside the bitmap.
unsigned char pixel(const vorn_symbol *s, int x, int y) {
    return s->bitmap[(static_cast<size_t>(y) * s->bitmap_width + x) * 3];
}
bool dark(const vorn_symbol *s, int x, int y) { return pixel(s, x, y) < 128; }

// Counts dark pixels in a rectangle of the RGB bitmap.
int dark_in(const vorn_symbol *s, int x0, int y0, int x1, int y1) {
    int n = 0;
    // The end coordinates are exclusive: rows 100 to 102 means rows 100 and 101. A full rectangle
    // therefore counts (x1 - x0) * (y1 - y0), which the border tests use to prove that an area is
    // solid.
    for (int y = y0; y < y1; y++) {
        for (int x = x0; x < x1; x++) n += dark(s, x, y);
    }
    return n;
}

// Builds the symbol from module patterns without running the encoder, so a layout failure can't
// come from encoding. An add-on follows 7 light modules: its first column is 95 + 7 = 102, and a
// two-digit one ends the symbol at 122 modules.
record_ptr ean13_symbol(const std::string &digits, const std::string &addon = "") {
    record_ptr s = make_symbol(VORN_EANX);
    std::string modules = ean13_modules(digits);
    if (!addon.empty()) modules += std::string(7, '0') + ean_addon2_modules(addon);
    add_row(s.get(), modules);
    s->height = 50;
    const std::string text = addon.empty() ? digits : digits + "+" + addon;
    // The extra byte copies the terminating zero, so the text ends where it should whatever the
    // record held before.
    std::memcpy(s->text, text.c_str(), text.size() + 1);
    return s;
}

TEST(RasterLayout, Code128ImageSizes) {
    // At scale 1 the width is 57 * 2 and the height is 50 * 2 plus 16 rows for gap and text. Other
    // scales multiply these and drop the fraction: 114 * 1.25 = 142.5 becomes 142. Scale 0.25
    // gives the same size as 0.5, since a module never gets smaller than one pixel.
    struct {
        float scale;
        int width, height;
    } cases[] = {{1.0f, 114, 116}, {0.25f, 57, 58}, {1.25f, 142, 145}, {2.0f, 228, 232}, {0.5f, 57, 58}};
    for (const auto &c : cases) {
        record_ptr s = code128_ab();
        ASSERT_EQ(s->width, 57);
        s->scale = c.scale;
        ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
        EXPECT_EQ(s->bitmap_width, c.width) << c.scale;
        EXPECT_EQ(s->bitmap_height, c.height) << c.scale;
    }
    // A quarter turn swaps the two sizes of the scale 1 image.
    record_ptr s = code128_ab();
    ASSERT_EQ(plot_raster(s.get(), 90, OUT_BUFFER), 0);
    EXPECT_EQ(s->bitmap_width, 116);
    EXPECT_EQ(s->bitmap_height, 114);
}

TEST(RasterLayout, Code128BarsAndText) {
    record_ptr s = code128_ab();
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    // Bars fill the top 100 pixel rows: start character begins with a 2-module bar.
    for (int y : {0, 50, 99}) {
        EXPECT_TRUE(dark(s.get(), 0, y));
        EXPECT_TRUE(dark(s.get(), 3, y));
        EXPECT_FALSE(dark(s.get(), 4, y));
    }
    // One empty module between the bars and the text, whose glyph rows start at 116 - 14.
    EXPECT_EQ(dark_in(s.get(), 0, 100, 114, 102), 0);
    EXPECT_GT(dark_in(s.get(), 0, 102, 114, 116), 0);
    // "AB" is centred: 14 glyph units of 1 pixel each starting at 57 - 7.
    int b_right = 0;
    // Finds the rightmost column used by the B glyph, so the expected right edge follows the font
    // table instead of a fixed number. A glyph takes 14 entries, one per row, starting with
    // character 33, and bit 6 is the leftmost of 7 columns: B starts at entry (66 - 33) * 14 =
    // 462.
    for (int row = 0; row < 14; row++) {
        for (int col = 0; col < 7; col++) {
            if ((ascii_font[('B' - 33) * 14 + row] >> (6 - col)) & 1) b_right = std::max(b_right, col);
        }
    }
    // The start values lie outside the image on the opposite sides, so a text band without any
    // dark pixel fails both edge checks.
    int left = 114, right = -1;
    for (int y = 102; y < 116; y++) {
        for (int x = 0; x < 114; x++) {
            if (dark(s.get(), x, y)) left = std::min(left, x), right = std::max(right, x);
        }
    }
    EXPECT_EQ(left, 50);
    // The second character starts at pixel 57, directly after the 7 columns of the first, so its
    // last dark column is 57 plus the offset found in the font.
    EXPECT_EQ(right, 57 + b_right);
    // The capital A glyph is drawn as the fixed bitmap.
    for (int row = 0; row < 14; row++) {
        for (int col = 0; col < 7; col++) {
            const bool on = (ascii_font[('A' - 33) * 14 + row] >> (6 - col)) & 1;
            EXPECT_EQ(dark(s.get(), 50 + col, 102 + row), on) << row << "," << col;
        }
    }

    // Without text the image ends with the bars.
    record_ptr n = code128_ab();
    // Switching the text off removes the gap as well as the glyph rows: 116 - 16 = 100.
    n->show_hrt = 0;
    ASSERT_EQ(plot_raster(n.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(n->bitmap_height, 100);
}

TEST(RasterLayout, Code128DecodesAtEveryScaleAndRotation) {
    for (float scale : {0.5f, 1.0f, 1.5f, 2.0f, 3.0f}) {
        for (int rotation : {0, 90, 180, 270}) {
            record_ptr s = code128_ab("Vorn-128 x");
            s->scale = scale;
            ASSERT_EQ(plot_raster(s.get(), rotation, OUT_BUFFER), 0) << s->errtxt;
            const auto found = zxing_read(rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height), "Code128");
            // This has to be fatal, because the next line reads the first result.
            ASSERT_EQ(found.size(), 1u) << "scale " << scale << " rotation " << rotation;
            EXPECT_EQ(found[0].text, "Vorn-128 x");
        }
    }
}

TEST(RasterLayout, RotationsMapPixels) {
    record_ptr base = code128_ab();
    ASSERT_EQ(plot_raster(base.get(), 0, OUT_BUFFER), 0);
    const int w = base->bitmap_width, h = base->bitmap_height;
    // The expected position is computed from the unrotated image, with clockwise angles. For the
    // 114 by 116 image, pixel (0, 0) must land at (115, 0) after 90 degrees, at (113, 115) after
    // 180 and at (0, 113) after 270. Steps of 7 rows and 3 columns keep the number of comparisons
    // low.
    for (int rotation : {90, 180, 270}) {
        record_ptr s = code128_ab();
        ASSERT_EQ(plot_raster(s.get(), rotation, OUT_BUFFER), 0);
        for (int y = 0; y < h; y += 7) {
            for (int x = 0; x < w; x += 3) {
                int rx, ry;
                if (rotation == 90)
                    rx = h - 1 - y, ry = x;
                else if (rotation == 180)
                    rx = w - 1 - x, ry = h - 1 - y;
                else
                    rx = y, ry = w - 1 - x;
                ASSERT_EQ(dark(s.get(), rx, ry), dark(base.get(), x, y)) << rotation << " " << x << "," << y;
            }
        }
    }
}

TEST(RasterLayout, Ean13GuardBarsQuietZonesAndDigits) {
    record_ptr s = ean13_symbol("9501101530003");
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
    // The quiet zones are 11 modules on the left and 7 on the right, which gives 226 pixels. Below
    // the 50 modules of bars come 8 more for the digits, which gives 116 rows.
    EXPECT_EQ(s->bitmap_width, (11 + 95 + 7) * 2);
    EXPECT_EQ(s->bitmap_height, (50 + 8) * 2);
    // Bars end 8 modules above the bottom, guard bars 3 modules above it.
    for (int column : {0, 2, 46, 48, 92, 94}) {
        // The columns are the two bars of the left, centre and right guards. Data bars end after
        // row 99, while guards run 5 modules further: (50 + 5) * 2 = 110 is the first light row
        // under them.
        const int x = (11 + column) * 2;
        EXPECT_TRUE(dark(s.get(), x, 99)) << column;
        EXPECT_TRUE(dark(s.get(), x, 109)) << column;
        EXPECT_FALSE(dark(s.get(), x, 110)) << column;
    }
    // A data bar (column 4 is the first bar of digit 5 in set L... found by scanning) stops at row 100.
    int data_bar = -1;
    // The search starts behind the left guard and ends before the centre one, so it can't pick a
    // long bar. The first set module serves as the sample, and -1 remains if there is none.
    for (int c = 3; c < 45; c++) {
        if (module_is_set(s.get(), 0, c)) {
            data_bar = c;
            break;
        }
    }
    ASSERT_GT(data_bar, 0);
    EXPECT_TRUE(dark(s.get(), (11 + data_bar) * 2, 99));
    EXPECT_FALSE(dark(s.get(), (11 + data_bar) * 2, 101));
    // Quiet zones stay light over the bar rows.
    EXPECT_EQ(dark_in(s.get(), 0, 0, 22, 90), 0);
    // The right zone starts at pixel 212 and has to be light over the full bar height. The left
    // check stops at row 90.
    EXPECT_EQ(dark_in(s.get(), (11 + 95) * 2, 0, s->bitmap_width, 100), 0);
    // The leading digit sits in the left quiet zone, centred 8 modules left of the symbol.
    EXPECT_GT(dark_in(s.get(), 0, 102, 22, 116), 0);

    const auto found = zxing_read(rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height), "EAN13");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].text, "9501101530003");
}

TEST(RasterLayout, Ean13AddOnBarsAndText) {
    record_ptr s = ean13_symbol("9501101530003", "12");
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
    // With an add-on the right quiet zone shrinks from 7 to 5 modules, so the width is 138 modules
    // or 276 pixels.
    EXPECT_EQ(s->bitmap_width, (11 + 122 + 5) * 2);
    // Add-on bars: bottom 5 modules below the main bars' bottom, top g + 1 = 8 modules below the image top.
    const int x = (11 + 102) * 2;  // first add-on bar
    ASSERT_TRUE(module_is_set(s.get(), 0, 102));
    EXPECT_FALSE(dark(s.get(), x, 15));
    EXPECT_TRUE(dark(s.get(), x, 16));
    EXPECT_TRUE(dark(s.get(), x, 109));
    EXPECT_FALSE(dark(s.get(), x, 110));
    // Add-on digits above the add-on bars.
    EXPECT_GT(dark_in(s.get(), (11 + 102) * 2, 0, (11 + 122) * 2, 16), 0);
    const auto found = zxing_read(rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height), "EAN13");
    bool with_addon = false;
    // The reader may report more than one result, so one match is enough. It joins the add-on with
    // a space, unlike the plus sign in the record's text.
    for (const auto &f : found) with_addon |= f.text == "9501101530003 12";
    EXPECT_TRUE(with_addon);
}

TEST(RasterLayout, EanUpcEncodedSymbolsDecode) {
    // The data leaves out the check digit and the expected text includes it: for 950110153000 the
    // weighted sum is 47, so 3 is added to reach 50. The last two numbers are the quiet zones in
    // modules to the left and right of the symbol.
    struct {
        int symbology;
        const char *data, *expect, *format;
        int left, right;
    } cases[] = {
        {VORN_EANX, "950110153000", "9501101530003", "EAN13", 11, 7},
        {VORN_EANX, "950110153000+12", "9501101530003 12", "EAN13", 11, 5},
        {VORN_EANX, "9501101+12345", "95011011 12345", "EAN8", 7, 7},
        {VORN_EANX, "9501101", "95011011", "EAN8", 7, 7},
        {VORN_UPCA, "01234567890", "012345678905", "UPCA", 9, 9},
        {VORN_UPCA, "01234567890+12", "012345678905 12", "UPCA", 9, 5},
        {VORN_UPCE, "0123456", "01234565", "UPCE", 9, 7},
        {VORN_UPCE, "0123456+12345", "01234565 12345", "UPCE", 9, 5},
    };
    for (const auto &c : cases) {
        for (int show : {1, 0}) {
            record_ptr s = make_symbol(c.symbology);
            ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0) << c.data << ": " << s->errtxt;
            // Set after encoding, so the height checked below is the one given here.
            s->height = 50;
            s->show_hrt = show;
            ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
            EXPECT_EQ(s->bitmap_width, (c.left + s->width + c.right) * 2) << c.data;
            // With text, 8 modules follow the bars. Without it, 5 are still needed because the
            // guard bars keep their extra length: 116 rows against 110.
            EXPECT_EQ(s->bitmap_height, (50 + (show ? 8 : 5)) * 2) << c.data;
            const auto found = zxing_read(rgb_to_image(s->bitmap, s->bitmap_width, s->bitmap_height), c.format);
            bool ok = false;
            for (const auto &f : found) ok |= f.text == c.expect;
            EXPECT_TRUE(ok) << c.data << " show_hrt " << show;
        }
    }
}

TEST(RasterLayout, Ean13WithoutTextKeepsLongGuards) {
    record_ptr s = ean13_symbol("9501101530003");
    s->show_hrt = 0;
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(s->bitmap_height, (50 + 5) * 2);
    // Pixel 22 is the first guard bar, 11 quiet modules of 2 pixels in, and row 109 is the last
    // row of the image.
    EXPECT_TRUE(dark(s.get(), 22, 109));
}

TEST(RasterLayout, BoundaryBarsBoxAndSeparators) {
    record_ptr s = code128_ab();
    s->border_width = 2;
    s->output_options = VORN_BARCODE_BIND;
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(s->bitmap_width, 114);
    // Each boundary bar adds 2 modules, so the height is 62 modules or 124 pixels. The symbol's
    // bars fill rows 4 to 103, the lower boundary rows 104 to 107 and the text band the last 16
    // rows. The width doesn't change, because this option draws no sides.
    EXPECT_EQ(s->bitmap_height, (50 + 8 + 4) * 2);
    EXPECT_EQ(dark_in(s.get(), 0, 0, 114, 4), 114 * 4);      // top bar
    EXPECT_EQ(dark_in(s.get(), 0, 104, 114, 108), 114 * 4);  // bottom bar above the text band
    // Column 4 is the first space of the symbol, so it stays light unless a boundary bar reaches
    // too far down.
    EXPECT_FALSE(dark(s.get(), 4, 50));

    record_ptr b = code128_ab();
    b->border_width = 2;
    b->output_options = VORN_BARCODE_BOX;
    ASSERT_EQ(plot_raster(b.get(), 0, OUT_BUFFER), 0);
    // The box adds 2 modules on each side as well, so the right side covers pixels 118 to 121.
    EXPECT_EQ(b->bitmap_width, (57 + 4) * 2);
    EXPECT_EQ(dark_in(b.get(), 0, 0, 4, 108), 4 * 108);  // left side from the top bar to the bottom bar
    EXPECT_EQ(dark_in(b.get(), 0, 108, 4, 124), 0);      // not into the text band
    EXPECT_EQ(dark_in(b.get(), 118, 0, 122, 108), 4 * 108);

    // Two stacked rows of 25 modules: a separator of 2 modules centred on the boundary.
    record_ptr st = make_symbol(VORN_CODE128);
    // Two equal rows share the height of 20 modules, so they meet at pixel row 20. A 4 pixel
    // separator centred there fills rows 18 to 21.
    add_row(st.get(), "1100110011001100110011001", 0);
    add_row(st.get(), "1100110011001100110011001", 0);
    st->height = 20;
    st->show_hrt = 0;
    st->option_3 = 2;
    st->output_options = VORN_BARCODE_BIND;
    ASSERT_EQ(plot_raster(st.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(st->bitmap_height, 40);
    EXPECT_EQ(dark_in(st.get(), 0, 18, 50, 22), 50 * 4);
    // Pixel 4 falls in column 2, a space in both rows, and 10 and 30 are the middles of the rows.
    // It is therefore dark only if the separator is too thick or in the wrong place.
    EXPECT_FALSE(dark(st.get(), 4, 10));
    EXPECT_FALSE(dark(st.get(), 4, 30));
}

TEST(RasterLayout, MaxiCodeHexagonsAndBullseye) {
    record_ptr s = make_symbol(VORN_MAXICODE);
    // The grid is filled by hand, with no module set near the centre, so the rings checked below
    // come from the renderer and not from the symbol's data.
    s->rows = 33;
    s->width = 30;
    set_module(s.get(), 0, 0);
    set_module(s.get(), 1, 29);
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
    EXPECT_EQ(s->bitmap_width, 300);
    EXPECT_EQ(s->bitmap_height, 300);
    // A hexagon is 10 pixels high; its middle row spans columns 0 to 9.
    int row5 = dark_in(s.get(), 0, 5, 20, 6);
    // The range leaves room for how the slanted edges are rounded. The window is two modules wide,
    // but the second module is unset, so only one hexagon is counted.
    EXPECT_GE(row5, 8);
    EXPECT_LE(row5, 10);
    EXPECT_EQ(dark_in(s.get(), 0, 10, 20, 11), 0);
    EXPECT_TRUE(dark(s.get(), 5, 0));
    // Bullseye centre (145, 150) is light, the outer ring (radii 39 to 46) dark.
    EXPECT_FALSE(dark(s.get(), 145, 150));
    // The samples lie straight below the centre: 43 is inside the dark ring, while 47 and 38 are
    // one pixel outside its two edges.
    EXPECT_TRUE(dark(s.get(), 145, 150 + 43));
    EXPECT_FALSE(dark(s.get(), 145, 150 + 47));
    EXPECT_FALSE(dark(s.get(), 145, 150 + 38));
}

TEST(RasterLayout, DotModeRadii) {
    for (float scale : {1.0f, 5.0f}) {
        record_ptr s = make_symbol(VORN_DATAMATRIX);
        add_row(s.get(), "1010000000");
        add_row(s.get(), "0000000000");
        s->output_options = VORN_BARCODE_DOTTY;
        s->scale = scale;
        ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
        // The record's height was not set here; plotting fills it in from the two rows.
        EXPECT_EQ(s->height, 2);
        // Pixels per module: 2 at scale 1 and 10 at scale 5. The image is one pixel larger than
        // the grid in each direction, so the sizes are 21 by 5 and 101 by 21.
        const int f = static_cast<int>(2 * scale);
        EXPECT_EQ(s->bitmap_width, 10 * f + 1);
        EXPECT_EQ(s->bitmap_height, 2 * f + 1);
        const int dots = dark_in(s.get(), 0, 0, s->bitmap_width, s->bitmap_height);
        if (scale == 1.0f) {
            EXPECT_EQ(dots, 2);  // radius 0: one pixel per dot
        } else {
            EXPECT_EQ(dots, 2 * 49);  // radius 4 disc: 49 pixels
            // At 10 pixels per module the first dot is centred on (5, 5). With radius 4 its top is
            // row 1, and row 0 stays light.
            EXPECT_TRUE(dark(s.get(), 5, 5));
            EXPECT_TRUE(dark(s.get(), 5, 1));
            EXPECT_FALSE(dark(s.get(), 5, 0));
        }
    }
}

TEST(RasterColour, ChecksAndMessages) {
    // Errors 651 and 652 are for a wrong length, 653 and 654 for a character that isn't a hex
    // digit. Six or eight digits are accepted, and the lower-case entry also shows that the colour
    // is converted to upper case in the record itself.
    struct {
        const char *fg, *bg;
        int result;
        const char *message;
    } cases[] = {
        {"ff00007f", "ffffff", 0, ""},
        {"ff000", "ffffff", 8, "651: Malformed foreground colour target"},
        {"000000", "fffffff", 8, "652: Malformed background colour target"},
        {"GG0000", "ffffff", 8, "653: Malformed foreground colour target"},
        {"000000", "fffzff", 8, "654: Malformed background colour target"},
    };
    for (const auto &c : cases) {
        record_ptr s = code128_ab();
        std::strcpy(s->fgcolour, c.fg);
        std::strcpy(s->bgcolour, c.bg);
        // Cleared so that the successful case can compare against an empty message.
        s->errtxt[0] = '\0';
        EXPECT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), c.result) << c.fg;
        EXPECT_STREQ(s->errtxt, c.message);
        if (c.result == 0) {
            EXPECT_STREQ(s->fgcolour, "FF00007F");
        }
    }
}

TEST(RasterColour, RgbAlphaAndIntermediateBuffer) {
    // Only the foreground has an alpha value, 0x80 or 128; the background without one counts as
    // opaque, 255. The first bar is 4 pixels wide, so pixel 0 is foreground and pixel 4
    // background.
    record_ptr s = code128_ab();
    std::strcpy(s->fgcolour, "00000080");
    std::strcpy(s->bgcolour, "FF8000");
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    ASSERT_NE(s->alphamap, nullptr);
    EXPECT_EQ(s->alphamap[0], 128);  // bar
    EXPECT_EQ(s->alphamap[4], 255);  // space
    EXPECT_EQ(s->bitmap[4 * 3 + 0], 0xFF);
    EXPECT_EQ(s->bitmap[4 * 3 + 1], 0x80);
    EXPECT_EQ(s->bitmap[4 * 3 + 2], 0x00);

    // Rendering again without alpha drops the alpha map.
    std::strcpy(s->fgcolour, "000000");
    // Plotting the same record twice shows that results of the first run don't survive into the
    // second.
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(s->alphamap, nullptr);

    for (int rotation : {0, 180}) {
        record_ptr m = code128_ab();
        m->output_options = VORN_OUT_BUFFER_INTERMEDIATE;
        ASSERT_EQ(plot_raster(m.get(), rotation, OUT_BUFFER), 0);
        // The intermediate buffer has one character per pixel instead of three colour bytes. A
        // half turn moves the first pixel to the last index, so the space 4 pixels after it is
        // found 4 before the end.
        const int last = m->bitmap_width * m->bitmap_height - 1;
        EXPECT_EQ(m->bitmap[rotation ? last : 0], '1');
        EXPECT_EQ(m->bitmap[rotation ? last - 4 : 4], '0');
    }
}

TEST(RasterColour, UltracodeColours) {
    record_ptr s = make_symbol(VORN_ULTRA);
    s->rows = 1;
    s->width = 9;
    // For this symbology each byte holds a colour number from 0 to 8 rather than a single bit, so
    // the array is written directly. Number 0 is the background and is expected as white.
    for (int c = 0; c < 9; c++) s->encoded_data[0][c] = static_cast<unsigned char>(c);
    s->height = 2;
    s->show_hrt = 0;
    ASSERT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 0);
    ASSERT_EQ(s->bitmap_width, 18);
    for (int c = 0; c < 9; c++) {
        // Two pixels per module and three bytes per pixel: colour 3 starts at byte 18 of the top
        // row.
        const unsigned char *p = s->bitmap + c * 2 * 3;
        const int expect_r = c == 0 ? 255 : colour_to_red(c);
        EXPECT_EQ(p[0], expect_r) << c;
        EXPECT_EQ(p[1], c == 0 ? 255 : colour_to_green(c)) << c;
        EXPECT_EQ(p[2], c == 0 ? 255 : colour_to_blue(c)) << c;
    }
}

TEST(RasterLayout, HugeSizesFailCleanly) {
    // The first two scales lead to sizes beyond int. The last gives about 14 million pixels a
    // side, which fits an int while the number of pixels does not.
    for (float scale : {1e30f, 1e9f, 123456.0f}) {
        record_ptr s = code128_ab();
        s->scale = scale;
        EXPECT_EQ(plot_raster(s.get(), 0, OUT_BUFFER), 9) << scale;
        EXPECT_STREQ(s->errtxt, "658: Insufficient memory for pixel buffer");
        EXPECT_EQ(s->bitmap, nullptr);

        record_ptr m = make_symbol(VORN_MAXICODE);
        // MaxiCode has a drawing path of its own and therefore its own error number.
        m->rows = 33, m->width = 30, m->scale = scale;
        EXPECT_EQ(plot_raster(m.get(), 0, OUT_BUFFER), 9);
        EXPECT_STREQ(m->errtxt, "655: Insufficient memory for pixel buffer");
    }
    record_ptr r = code128_ab();
    r->scale = 123456.25f;  // drawn at 2 pixels per module, then the resampled image is too big
    EXPECT_EQ(plot_raster(r.get(), 0, OUT_BUFFER), 9);
    EXPECT_STREQ(r->errtxt, "659: Insufficient memory for pixel buffer");

    record_ptr d = make_symbol(VORN_DATAMATRIX);
    add_row(d.get(), "101");
    d->output_options = VORN_BARCODE_DOTTY;
    // Here the dot size, not the scale, makes the image too large.
    d->dot_size = 1e20f;
    EXPECT_EQ(plot_raster(d.get(), 0, OUT_BUFFER), 9);
    EXPECT_STREQ(d->errtxt, "657: Insufficient memory for pixel buffer");
}

// Whitespace, border and height arrive unchecked from the script binding, anywhere in int range.
TEST(RasterLayout, ExtremeWhitespaceBorderAndHeightAreSafe) {
    struct extreme {
        int whitespace, border, options, height;
    };
    static const extreme kCases[] = {
        {INT_MAX, 0, 0, 50},
        {INT_MIN, 0, 0, 50},
        {0, INT_MAX, VORN_BARCODE_BOX, 50},
        {INT_MIN, INT_MAX, VORN_BARCODE_BOX, 50},
        {INT_MAX, INT_MIN, VORN_BARCODE_BOX, 50},
        {-28, 0, 0, 50},                                  // whitespace eats the symbol: no columns left
        {0, 0, 0, INT_MAX},                               // one row of the largest height
        {0, -1000000000, VORN_BARCODE_BIND, 2000000001},  // negative border against a huge height
        {0, INT_MIN, VORN_BARCODE_BIND, INT_MAX},
    };
    for (const extreme &e : kCases) {
        // Both layouts run through every case, the second with an add-on, so its separate bar and
        // text placement meets the same extremes.
        for (int symbology : {VORN_CODE128, VORN_EANX}) {
            record_ptr s = symbology == VORN_EANX ? ean13_symbol("9501101530003", "12") : code128_ab();
            s->whitespace_width = e.whitespace, s->border_width = e.border, s->output_options = e.options;
            s->height = e.height;
            // The quarter turn also sends any image that gets drawn through rotation. Either
            // success or the memory error is accepted, since the test is about ending in an
            // orderly way.
            const int result = plot_raster(s.get(), 90, OUT_BUFFER);
            EXPECT_TRUE(result == 0 || result == 9) << e.whitespace << " " << e.border << " " << e.height;
            if (result == 9) {
                EXPECT_STREQ(s->errtxt, "658: Insufficient memory for pixel buffer");
            }
        }
    }
}

TEST(RasterFormats, Png) {
    record_ptr s = code128_ab();
    // Holds for a build without PNG support; the request must be refused with a message.
    EXPECT_EQ(plot_raster(s.get(), 0, OUT_PNG_FILE), 8);
    EXPECT_STREQ(s->errtxt, "660: PNG format disabled at compile time");
}

TEST(RasterText, DrawStringScalesAndBold) {
    const int w = 60, h = 40;
    auto count = [&](const std::vector<unsigned char> &buf) {
        int n = 0;
        for (unsigned char c : buf) n += c == '1';
        return n;
    };
    std::vector<unsigned char> plain(w * h, '0'), bold(w * h, '0'), odd(w * h, '0'), digit(w * h, '0');
    const unsigned char text[] = "A";
    // The buffer has one character per pixel, and the text is centred on x = 30. A size of 2 draws
    // each font unit as one pixel, so the plain result must have exactly as many dark pixels as
    // the glyph has set bits.
    draw_string(plain.data(), text, 30, 0, 0, w, h, 2);
    draw_string(bold.data(), text, 30, 0, VORN_BOLD_TEXT, w, h, 2);
    draw_string(odd.data(), text, 30, 0, 0, w, h, 3);
    int ones = 0;
    for (int row = 0; row < 14; row++) ones += __builtin_popcount(ascii_font[('A' - 33) * 14 + row]);
    EXPECT_EQ(count(plain), ones);
    EXPECT_GT(count(bold), ones);
    EXPECT_GT(count(odd), ones);  // odd si widens every second column and row

    const unsigned char zero[] = "0";
    // Flag 1 selects the larger digit font with 9 columns, where bit 8 is the leftmost. Its glyph
    // for 0 is the first in the table and starts at 30 - 4 = 26.
    draw_string(digit.data(), zero, 30, 0, 1, w, h, 2);
    for (int row = 0; row < 14; row++) {
        for (int col = 0; col < 9; col++) {
            const bool on = (upcean_font[row] >> (8 - col)) & 1;
            EXPECT_EQ(digit[row * w + 30 - 4 + col] == '1', on) << row << "," << col;
        }
    }
    // Clipped at the image bottom and the row ends: nothing written out of bounds.
    std::vector<unsigned char> tiny(5 * 12, '0');
    const unsigned char wide[] = "W";
    // At size 4 a glyph is about 14 by 28 pixels, far more than the 5 by 12 buffer, so it has to
    // be cut at the sides and the bottom while the visible part is still drawn.
    draw_string(tiny.data(), wide, 2, 2, VORN_BOLD_TEXT, 5, 12, 4);
    EXPECT_GT(count(tiny), 0);
}

}  // namespace

namespace {

// Rows of the RGB bitmap, from the top, that hold no dark pixel at all.
int light_rows_from(const vorn_symbol *s, int from, int step) {
    int n = 0;
    // Use step 1 from the top or -1 from the last row. The count stops before the first row with a
    // dark pixel, and a fully light image gives its whole number of rows.
    for (int y = from; y >= 0 && y < s->bitmap_height; y += step, n++) {
        if (dark_in(s, 0, y, s->bitmap_width, y + 1)) break;
    }
    return n;
}

}  // namespace

// The quiet zone above and below: background rows around the whole drawing, boundary bars and text
// included, in every layout's module size and turned with the symbol.
TEST(RasterLayout, WhitespaceHeightAroundTheDrawing) {
    struct {
        float scale;
        int rotate, quiet;
    } cases[] = {{1.0f, 0, 10}, {1.5f, 0, 3}, {2.0f, 180, 4}, {0.5f, 0, 7}};
    for (const auto &c : cases) {
        // The two records differ only in the quiet zone, so differences in size and light rows
        // come from it alone.
        record_ptr plain = code128_ab(), quiet = code128_ab();
        plain->scale = quiet->scale = c.scale;
        quiet->whitespace_height = c.quiet;
        ASSERT_EQ(plot_raster(plain.get(), c.rotate, OUT_BUFFER), 0);
        ASSERT_EQ(plot_raster(quiet.get(), c.rotate, OUT_BUFFER), 0);
        // Converts modules to pixels: 10 modules at scale 1 are 20 pixels, 3 at scale 1.5 are 9
        // and 7 at scale 0.5 are 7.
        const int pad = static_cast<int>(c.quiet * (c.scale < 0.5f ? 1.0f : 2.0f * c.scale));
        EXPECT_EQ(quiet->bitmap_width, plain->bitmap_width) << c.scale;
        EXPECT_EQ(quiet->bitmap_height, plain->bitmap_height + 2 * pad) << c.scale;
        // Compared with the plain image because its text band already ends in blank glyph rows,
        // which would otherwise be counted as quiet zone.
        EXPECT_EQ(light_rows_from(quiet.get(), 0, 1), light_rows_from(plain.get(), 0, 1) + pad) << c.scale;
        EXPECT_EQ(light_rows_from(quiet.get(), quiet->bitmap_height - 1, -1),
                  light_rows_from(plain.get(), plain->bitmap_height - 1, -1) + pad)
            << c.scale;
    }
    // Turned by 90 degrees the zone lies left and right of the image.
    record_ptr plain = code128_ab(), quiet = code128_ab();
    quiet->whitespace_height = 5;
    ASSERT_EQ(plot_raster(plain.get(), 90, OUT_BUFFER), 0);
    ASSERT_EQ(plot_raster(quiet.get(), 90, OUT_BUFFER), 0);
    // 5 modules of 2 pixels on both sides.
    EXPECT_EQ(quiet->bitmap_width, plain->bitmap_width + 20);
    EXPECT_EQ(quiet->bitmap_height, plain->bitmap_height);
    // A negative height is no zone.
    record_ptr unset = code128_ab(), negative = code128_ab();
    negative->whitespace_height = -3;
    ASSERT_EQ(plot_raster(unset.get(), 0, OUT_BUFFER), 0);
    ASSERT_EQ(plot_raster(negative.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(negative->bitmap_height, unset->bitmap_height);
}
