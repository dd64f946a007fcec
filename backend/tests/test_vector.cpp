// Vector renderer: drawing sizes, rectangles, strings, guard and add-on bars, MaxiCode, dots, rotation.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

// Checks the vector drawing that plot_vector leaves in symbol->vector, by comparing element
// positions, sizes, colours and order with numbers worked out by hand. Each test builds a symbol,
// either by encoding text or by writing rows of modules directly, sets its layout options and then
// renders it. The options have to be in place before plot_vector runs, because the tests read only
// its finished result. Small helpers flatten the linked rectangle list and count strings and dark
// runs. At scale 1 a module is 2 drawing units wide, and at scale 0.5 it is 1, which is why some
// tests choose 0.5.
record_ptr code128(const std::string &data = "AB") {
    record_ptr s = make_symbol(VORN_CODE128);
    EXPECT_EQ(encode_with(code_128, s.get(), data), 0);
    s->height = 50;
    return s;
}

// Copies the elements by value in drawing order, so the result can still be compared after the
// symbol is rendered again. The copied next pointers still refer to the symbol's own list, so
// callers index the returned vector instead of following them. The symbol must already have a
// vector description.
std::vector<vorn_vector_rect> rects_of(const vorn_symbol *s) {
    std::vector<vorn_vector_rect> out;
    for (auto *r = s->vector->rectangles; r; r = r->next) out.push_back(*r);
    return out;
}

int count_strings(const vorn_symbol *s) {
    int n = 0;
    for (auto *t = s->vector->strings; t; t = t->next) n++;
    return n;
}

// Counts left edges: a dark module starts a run if it is in column 0 or its left neighbour is
// light. The row 110011 gives 2. This is the number of rectangles a single row should produce.
int dark_runs(const vorn_symbol *s, int row) {
    int runs = 0;
    for (int c = 0; c < s->width; c++) {
        if (module_is_set(s, row, c) && (c == 0 || !module_is_set(s, row, c - 1))) runs++;
    }
    return runs;
}

// Pins the default layout at scale 1, where all module measures are doubled: 57 modules give a
// width of 114, and the height is (50 + 9.45) * 2 = 118.9, the 9.45 being the room for the text.
TEST(VectorLayout, Code128DrawingRectanglesAndString) {
    record_ptr s = code128();
    ASSERT_EQ(s->width, 57);
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0) << s->errtxt;
    EXPECT_FLOAT_EQ(s->vector->width, 114.0f);
    EXPECT_NEAR(s->vector->height, 118.9f, 1e-4);
    const auto rects = rects_of(s.get());
    EXPECT_EQ(static_cast<int>(rects.size()), dark_runs(s.get(), 0));
    EXPECT_FLOAT_EQ(rects[0].x, 0.0f);
    EXPECT_FLOAT_EQ(rects[0].width, 4.0f);  // the start character's first bar is 2 modules
    EXPECT_FLOAT_EQ(rects[0].height, 100.0f);
    EXPECT_EQ(rects[0].colour, -1);
    ASSERT_EQ(count_strings(s.get()), 1);
    const vorn_vector_string *t = s->vector->strings;
    // The text is centred on the middle of the symbol, 114 / 2 = 57. Its baseline is at (50 + 7 +
    // 0.7) * 2 = 115.4, with 7 modules of font size giving the 14 below.
    EXPECT_FLOAT_EQ(t->x, 57.0f);
    EXPECT_NEAR(t->y, 115.4f, 1e-4);
    EXPECT_FLOAT_EQ(t->fsize, 14.0f);
    EXPECT_FLOAT_EQ(t->width, 114.0f);
    EXPECT_EQ(t->halign, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(t->text), "AB");
    EXPECT_EQ(t->length, 2);
}

// Three identical rows should yield one rectangle per dark run, spanning all the rows, not three
// stacked ones. The count therefore equals that of a single row, and each height is 3 rows * 10
// modules * 2 = 60.
TEST(VectorLayout, StackedRowsMergeAndRenderingTwiceReplaces) {
    record_ptr s = make_symbol(VORN_CODE128);
    const std::string row = "110011100011110000101";
    for (int i = 0; i < 3; i++) add_row(s.get(), row, 10);
    s->height = 30;
    s->show_hrt = 0;
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    const auto rects = rects_of(s.get());
    ASSERT_EQ(static_cast<int>(rects.size()), dark_runs(s.get(), 0));
    for (const auto &r : rects) EXPECT_FLOAT_EQ(r.height, 60.0f);

    // Rows sharing a fractional large bar height (50 / 3) still join.
    record_ptr f = make_symbol(VORN_CODE128);
    // A row height of 0 leaves the row to take an equal share of the symbol height, here 50 / 3
    // modules each. The accumulated fractions must still meet, so that the joined bar comes to 50
    // * 2 = 100.
    for (int i = 0; i < 3; i++) add_row(f.get(), row, 0);
    f->height = 50;
    f->show_hrt = 0;
    ASSERT_EQ(plot_vector(f.get(), 0, OUT_BUFFER), 0);
    const auto joined = rects_of(f.get());
    ASSERT_EQ(joined.size(), rects.size());
    EXPECT_NEAR(joined[0].height, 100.0f, 1e-3);

    // A second rendering keeps only its own description.
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_EQ(rects_of(s.get()).size(), rects.size());

    // Boundary bars and separators are drawn over the merged columns.
    s->output_options = VORN_BARCODE_BIND;
    s->border_width = 1;
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    // Three rows have two separators between them, and the border width of 1 adds one bar above
    // and one below.
    EXPECT_EQ(rects_of(s.get()).size(), rects.size() + 2 + 2);
}

// Plain rows of bars join as they are walked row beside row; boundary bars after them send the whole list
// through the column table instead. Both must give the same bars, over rows that repeat, shift by a
// module, share fractional heights and move down by a quiet zone.
TEST(VectorLayout, RowWalkJoinsBarsAsTheColumnTableDoes) {
    struct layout {
        // A fixed_height of 0 makes the rows share total_height, and a total_height of 0 means the
        // sum of the fixed rows. The second layout thus has 50 / 8 = 6.25 modules per row.
        int rows, width, fixed_height, total_height, quiet;
        float scale;
    };
    const layout kLayouts[] = {
        {2, 40, 3, 0, 0, 1.0f},  {8, 90, 0, 50, 0, 1.0f},   {12, 130, 0, 77, 3, 0.37f},
        {5, 200, 2, 0, 1, 2.5f}, {30, 64, 0, 100, 7, 1.0f}, {9, 300, 5, 0, 0, 1.7f},
    };
    // The fixed seed makes each run draw the same rows, so a failure can be repeated. Unsigned
    // arithmetic wraps by definition, which the generator relies on.
    unsigned state = 2024;
    // The shift drops the low bits, which repeat with very short periods in a generator of this
    // kind. Without it, next() % 2 would simply alternate.
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (const layout &l : kLayouts) {
        // A few patterns, repeated and now and then changed in a module, so that columns line up, break
        // and line up again. The last module stays light: no bar spans a row as a boundary bar does.
        std::vector<std::string> patterns(3, std::string(static_cast<size_t>(l.width), '0'));
        for (std::string &p : patterns) {
            // Stops one column early to keep the last module light; about two modules in three
            // come out dark.
            for (int c = 0; c + 1 < l.width; c++) p[c] = (next() % 3) ? '1' : '0';
        }
        std::vector<std::string> rows;
        for (int r = 0; r < l.rows; r++) {
            std::string row = patterns[next() % 3];
            // Flipping the lowest bit turns the character '0' into '1' and back. The index stays
            // below width - 1, so the last column is never touched.
            if (next() % 2) row[next() % static_cast<unsigned>(l.width - 1)] ^= 1;
            rows.push_back(row);
        }
        // Builds a fresh symbol from the same rows on each call, so the two renderings differ only
        // in the bind option.
        const auto bars_of = [&](bool bind) {
            record_ptr s = make_symbol(VORN_CODE128);
            for (const std::string &row : rows) add_row(s.get(), row, l.fixed_height);
            s->height = l.total_height ? l.total_height : l.rows * l.fixed_height;
            s->show_hrt = 0;
            s->scale = l.scale;
            s->whitespace_height = l.quiet;
            s->output_options = bind ? VORN_BARCODE_BIND : 0;  // no border: the rows stay where they were
            EXPECT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
            std::vector<vorn_vector_rect> rects = rects_of(s.get());
            // With no border, binding adds just the rows - 1 separators between rows, and they
            // come last in the list. Cutting them off leaves the bars that can be compared one by
            // one.
            if (bind) rects.resize(rects.size() - static_cast<size_t>(l.rows - 1));  // the boundary bars
            return rects;
        };
        const std::vector<vorn_vector_rect> walked = bars_of(false), tabled = bars_of(true);
        ASSERT_EQ(walked.size(), tabled.size()) << l.rows << "x" << l.width;
        size_t runs = 0;
        for (const std::string &row : rows) {
            // Adds 1 for each dark run in each row, which is the number of rectangles there would
            // be if nothing joined vertically.
            for (size_t c = 0; c < row.size(); c++) runs += row[c] == '1' && (c == 0 || row[c - 1] == '0');
        }
        // Two random rows need not have a bar in common, so joining is demanded only from three
        // rows up.
        if (l.rows > 2) {
            EXPECT_LT(walked.size(), runs) << "bars joined";
        }
        for (size_t i = 0; i < walked.size(); i++) {
            // Compared with EXPECT_EQ and no tolerance: both ways of joining must arrive at
            // exactly the same floats, even for fractional row heights and scales.
            EXPECT_EQ(walked[i].x, tabled[i].x) << i;
            EXPECT_EQ(walked[i].y, tabled[i].y) << i;
            EXPECT_EQ(walked[i].width, tabled[i].width) << i;
            EXPECT_EQ(walked[i].height, tabled[i].height) << i;
        }
    }
}

// Two modules in the first column, in rows 0 and 1, show the hexagon position in an even and an
// odd row. The six circles of the bullseye are expected whichever modules are set.
TEST(VectorLayout, MaxiCodeHexagonsAndBullseye) {
    record_ptr s = make_symbol(VORN_MAXICODE);
    s->rows = 33;
    s->width = 30;
    set_module(s.get(), 0, 0);
    set_module(s.get(), 1, 0);
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_FLOAT_EQ(s->vector->width, 74.0f);
    EXPECT_FLOAT_EQ(s->vector->height, 72.0f);
    int circles = 0;
    // Values are in module units, largest first, and are doubled in the check. The order matters
    // because the circles are painted over one another: even ones are foreground and odd ones
    // background, which leaves rings.
    const float diameters[] = {10.85f, 8.97f, 7.1f, 5.22f, 3.31f, 1.43f};
    for (auto *c = s->vector->circles; c; c = c->next, circles++) {
        EXPECT_NEAR(c->x, 35.76f, 1e-4);
        EXPECT_NEAR(c->y, 35.6f, 1e-4);
        EXPECT_NEAR(c->diameter, 2 * diameters[circles], 1e-4);
        EXPECT_EQ(c->colour, circles & 1);
    }
    EXPECT_EQ(circles, 6);
    const vorn_vector_hexagon *h = s->vector->hexagons;
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(h->diameter, 2.0f, 1e-5);
    EXPECT_NEAR(h->x, 1.23f, 1e-5);
    EXPECT_NEAR(h->y, 1.43f, 1e-5);
    ASSERT_NE(h->next, nullptr);
    EXPECT_NEAR(h->next->x, 2.46f, 1e-5);  // odd rows shift by half a module
    EXPECT_EQ(s->vector->rectangles, nullptr);
}

// A caption in the text field must not reserve room below the symbol. The height is therefore 36
// modules plus a border of 1 at top and bottom, doubled to 76, and the box sides run the full
// height.
TEST(VectorLayout, MaxiCodeBoxReachesTheBottomWhateverTheCaption) {
    record_ptr s = make_symbol(VORN_MAXICODE);
    s->rows = 33, s->width = 30, s->border_width = 1, s->output_options = VORN_BARCODE_BOX;
    std::strcpy(reinterpret_cast<char *>(s->text), "CAPTION");  // printed by no MaxiCode layout
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    const float h = s->vector->height;
    EXPECT_FLOAT_EQ(h, 2 * (36 + 1 + 1.0f));
    const auto rects = rects_of(s.get());
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_FLOAT_EQ(rects[1].y, h - 2);   // bottom bar
    EXPECT_FLOAT_EQ(rects[2].height, h);  // box sides
    EXPECT_EQ(s->vector->strings, nullptr);
}

// At scale 0.5 a module is one unit, so the dot in column c and row r is centred on (c + 0.5, r +
// 0.5). The two dark modules give exactly two circles, listed row by row.
TEST(VectorLayout, DotsAreCircles) {
    record_ptr s = make_symbol(VORN_DATAMATRIX);
    add_row(s.get(), "10");
    add_row(s.get(), "01");
    s->height = 2;
    s->show_hrt = 0;
    s->output_options = VORN_BARCODE_DOTTY;
    s->scale = 0.5f;
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    const vorn_vector_circle *c = s->vector->circles;
    ASSERT_NE(c, nullptr);
    EXPECT_NEAR(c->x, 0.5f, 1e-5);  // 0.4 + 0.1 offset, times 1
    EXPECT_NEAR(c->diameter, 0.8f, 1e-5);
    ASSERT_NE(c->next, nullptr);
    EXPECT_NEAR(c->next->x, 1.5f, 1e-5);
    EXPECT_NEAR(c->next->y, 1.5f, 1e-5);
    EXPECT_EQ(c->next->next, nullptr);
    EXPECT_FLOAT_EQ(s->vector->width, 2.0f);
}

// Compares each rotated rectangle with its unrotated counterpart at the same index, so rotation
// must also keep the drawing order. Quarter turns swap the width and height of the drawing.
TEST(VectorLayout, Rotations) {
    record_ptr base = code128();
    ASSERT_EQ(plot_vector(base.get(), 0, OUT_BUFFER), 0);
    const auto flat = rects_of(base.get());
    const float w = base->vector->width, h = base->vector->height;
    const vorn_vector_string text = *base->vector->strings;
    for (int angle : {90, 180, 270}) {
        record_ptr s = code128();
        ASSERT_EQ(plot_vector(s.get(), angle, OUT_BUFFER), 0);
        const auto rects = rects_of(s.get());
        ASSERT_EQ(rects.size(), flat.size());
        if (angle == 180) {
            EXPECT_FLOAT_EQ(s->vector->width, w);
            EXPECT_FLOAT_EQ(s->vector->height, h);
        } else {
            EXPECT_FLOAT_EQ(s->vector->width, h);
            EXPECT_FLOAT_EQ(s->vector->height, w);
        }
        for (size_t i = 0; i < rects.size(); i++) {
            const auto &o = flat[i], &r = rects[i];
            // For the first bar, x 0, y 0, width 4 and height 100 in a drawing of 114 by 118.9, a
            // turn by 90 gives x 18.9, y 0 and width 100. A turn by 180 gives x 110, y 18.9, and
            // one by 270 gives x 0, y 110.
            if (angle == 90) {
                EXPECT_NEAR(r.x, h - o.y - o.height, 1e-3);
                EXPECT_NEAR(r.y, o.x, 1e-3);
                EXPECT_FLOAT_EQ(r.width, o.height);
            } else if (angle == 180) {
                EXPECT_NEAR(r.x, w - o.x - o.width, 1e-3);
                EXPECT_NEAR(r.y, h - o.y - o.height, 1e-3);
            } else {
                EXPECT_NEAR(r.x, o.y, 1e-3);
                EXPECT_NEAR(r.y, w - o.x - o.width, 1e-3);
                EXPECT_FLOAT_EQ(r.height, o.width);
            }
        }
        EXPECT_EQ(s->vector->strings->rotation, angle);
        if (angle == 90) {
            // Text turns about its anchor point, not a corner of a box, so no extent is
            // subtracted: x is 118.9 - 115.4 = 3.5 and y is 57.
            EXPECT_NEAR(s->vector->strings->x, h - text.y, 1e-3);
            EXPECT_NEAR(s->vector->strings->y, text.x, 1e-3);
        }
    }
}

TEST(VectorLayout, Ean13GuardsAddOnAndTextGroups) {
    record_ptr s = make_symbol(VORN_EANX);
    // The row holds 95 modules of EAN-13, a gap of 7 and 20 modules of add-on, 122 in all. The
    // drawing adds 11 modules on the left and 5 on the right.
    add_row(s.get(), ean13_modules("9501101530003") + std::string(7, '0') + ean_addon2_modules("12"));
    s->height = 50;
    std::strcpy(reinterpret_cast<char *>(s->text), "9501101530003+12");
    s->scale = 0.5f;  // factor 1: module units
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    EXPECT_FLOAT_EQ(s->vector->width, 11 + 122 + 5);
    EXPECT_NEAR(s->vector->height, 58.2f, 1e-4);
    const auto rects = rects_of(s.get());
    ASSERT_EQ(rects.size(), 30u + 7u);
    for (int i = 0; i < 30; i++) {
        // The main symbol has 2 + 12 + 2 + 12 + 2 = 30 bars. The start, centre and end guards are
        // bars 0 and 1, 14 and 15, and 28 and 29, and they reach 5 modules lower than the digit
        // bars.
        const bool guard = i <= 1 || i == 14 || i == 15 || i >= 28;
        EXPECT_FLOAT_EQ(rects[i].height, guard ? 55.0f : 50.0f) << i;
        EXPECT_FLOAT_EQ(rects[i].y, 0.0f);
    }
    // Add-on bars: top at A - G = 7.5 + 2, bottom 5 below the main bars.
    for (size_t i = 30; i < rects.size(); i++) {
        EXPECT_FLOAT_EQ(rects[i].y, 9.5f);
        EXPECT_FLOAT_EQ(rects[i].y + rects[i].height, 55.0f);
    }
    // The add-on starts after the 95 modules and the gap of 7, so at 102 from the first bar.
    EXPECT_FLOAT_EQ(rects[30].x, 11 + 102);
    // Strings: add-on first, then the three groups.
    std::vector<const vorn_vector_string *> strings;
    for (auto *t = s->vector->strings; t; t = t->next) strings.push_back(t);
    ASSERT_EQ(strings.size(), 4u);
    EXPECT_STREQ(reinterpret_cast<const char *>(strings[0]->text), "12");
    // The add-on is 20 modules wide from 102, so this is its centre, 112 past the left margin.
    EXPECT_FLOAT_EQ(strings[0]->x, 11 + 105 + 7);
    EXPECT_FLOAT_EQ(strings[0]->y, 7.5f);
    EXPECT_FLOAT_EQ(strings[0]->width, 17.0f);
    EXPECT_STREQ(reinterpret_cast<const char *>(strings[1]->text), "9");
    // The first digit stands outside the bars: it ends 5 modules left of the start guard.
    EXPECT_FLOAT_EQ(strings[1]->x, 11 - 5);
    EXPECT_EQ(strings[1]->halign, 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(strings[2]->text), "501101");
    // The left half covers modules 3 to 45, with its centre at 24. The right half covers 50 to 92,
    // with its centre at 71.
    EXPECT_FLOAT_EQ(strings[2]->x, 11 + 24);
    EXPECT_STREQ(reinterpret_cast<const char *>(strings[3]->text), "530003");
    EXPECT_FLOAT_EQ(strings[3]->x, 11 + 71);
    EXPECT_FLOAT_EQ(strings[3]->y, 58.0f);  // height + F + G = 50 + 10 - 2
    EXPECT_FLOAT_EQ(strings[3]->fsize, 10.0f);
}

TEST(VectorLayout, BoundaryBarsAndBox) {
    record_ptr s = code128();
    s->border_width = 2;
    s->output_options = VORN_BARCODE_BOX;
    s->scale = 0.5f;
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    const float w = s->vector->width, h = s->vector->height;
    EXPECT_FLOAT_EQ(w, 57 + 4);
    EXPECT_NEAR(h, 50 + 9.45f + 4, 1e-4);
    const auto rects = rects_of(s.get());
    // The box is drawn after the bars, as top, bottom, left and right, so it is found by counting
    // back from the end of the list.
    const auto &top = rects[rects.size() - 4], &bottom = rects[rects.size() - 3];
    const auto &left = rects[rects.size() - 2], &right = rects[rects.size() - 1];
    EXPECT_FLOAT_EQ(top.y, 0.0f);
    EXPECT_FLOAT_EQ(top.width, w);
    // The box closes above the text: its lower bar ends 9.45 modules before the bottom of the
    // drawing, and its sides are 50 + 2 * 2 = 54 long.
    EXPECT_NEAR(bottom.y, h - 2 - 9.45f, 1e-4);
    EXPECT_NEAR(left.height, h - 9.45f, 1e-4);
    EXPECT_FLOAT_EQ(right.x, w - 2);
    EXPECT_FLOAT_EQ(rects[0].x, 2.0f);  // bars start after the box
    EXPECT_FLOAT_EQ(rects[0].y, 2.0f);
    // Both the upper and the lower border push the text down, hence 2 * 2 on top of the usual
    // 57.7.
    EXPECT_NEAR(s->vector->strings->y, 50 + 7 + 0.7f + 4, 1e-4);
}

// Here each byte of the row holds one module's colour number, with 0 for no bar. Neighbours of
// equal colour join, so 1 1 0 3 8 8 gives three rectangles, the first 2 modules or 4 units wide.
TEST(VectorLayout, UltracodeColourNumbers) {
    record_ptr s = make_symbol(VORN_ULTRA);
    s->rows = 1;
    s->width = 6;
    const unsigned char colours[] = {1, 1, 0, 3, 8, 8};
    std::memcpy(s->encoded_data[0], colours, sizeof(colours));
    s->height = 2;
    s->show_hrt = 0;
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 0);
    const auto rects = rects_of(s.get());
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0].colour, 1);
    EXPECT_FLOAT_EQ(rects[0].width, 4.0f);
    EXPECT_EQ(rects[1].colour, 3);
    EXPECT_EQ(rects[2].colour, 8);
}

// A background of five digits is refused with VORN_ERROR_INVALID_OPTION, before any description is
// attached to the symbol.
TEST(VectorLayout, ColourErrors) {
    record_ptr s = code128();
    std::strcpy(s->bgcolour, "12345");
    EXPECT_EQ(plot_vector(s.get(), 0, OUT_BUFFER), 8);
    EXPECT_STREQ(s->errtxt, "652: Malformed background colour target");
    EXPECT_EQ(s->vector, nullptr);
}

}  // namespace

// Whitespace, border and height arrive unchecked from the script binding, anywhere in int range.
TEST(VectorLayout, ExtremeWhitespaceBorderAndHeightAreSafe) {
    for (int extreme : {INT_MIN, INT_MAX}) {
        record_ptr s = code128();
        s->whitespace_width = extreme, s->border_width = extreme, s->height = INT_MAX;
        // The memory option sends the SVG text to rendered_text instead of a file. Finding the
        // closing tag there shows that the output was written to its end.
        s->output_options = VORN_BARCODE_BOX | VORN_BARCODE_MEMORY;
        EXPECT_EQ(plot_vector(s.get(), 270, OUT_SVG_FILE), 0) << s->errtxt;
        EXPECT_NE(std::strstr(s->rendered_text, "</svg>"), nullptr);
    }
}

// The quiet zone above and below moves every element down and makes the drawing taller by twice its size.
TEST(VectorLayout, WhitespaceHeightAroundTheDrawing) {
    record_ptr plain = code128(), quiet = code128();
    quiet->whitespace_height = 6;
    ASSERT_EQ(plot_vector(plain.get(), 0, OUT_BUFFER), 0);
    ASSERT_EQ(plot_vector(quiet.get(), 0, OUT_BUFFER), 0);
    EXPECT_FLOAT_EQ(quiet->vector->width, plain->vector->width);
    // Two zones of 6 modules at 2 units each add 24 to the height, while elements move down only
    // by the upper one, 12.
    EXPECT_FLOAT_EQ(quiet->vector->height, plain->vector->height + 2 * 6 * 2.0f);
    const auto a = rects_of(plain.get()), b = rects_of(quiet.get());
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) {
        EXPECT_FLOAT_EQ(b[i].x, a[i].x);
        EXPECT_FLOAT_EQ(b[i].y, a[i].y + 12.0f);
    }
    ASSERT_TRUE(plain->vector->strings && quiet->vector->strings);
    EXPECT_FLOAT_EQ(quiet->vector->strings->y, plain->vector->strings->y + 12.0f);
    // Rotated, the zone turns with the drawing.
    record_ptr turned = code128();
    turned->whitespace_height = 6;
    ASSERT_EQ(plot_vector(turned.get(), 90, OUT_BUFFER), 0);
    // After a quarter turn the former height, zones included, becomes the width.
    EXPECT_FLOAT_EQ(turned->vector->width, quiet->vector->height);
}
