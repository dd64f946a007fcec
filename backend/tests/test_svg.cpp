// SVG writer: document text, colours, escaping, locale, size limit; checked with xmllint, rsvg-convert and
// zxing-cpp.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

// Returns a record encoded with Code 128 but not yet plotted, so a test can still change colours,
// scale or caption before calling svg_of. The assignment to output_options replaces the whole set
// of flags, leaving memory output alone in it. EXPECT is used because gtest's ASSERT macros need a
// function that returns void.
record_ptr code128(const std::string &data = "Vorn SVG 128") {
    record_ptr s = make_symbol(VORN_CODE128);
    EXPECT_EQ(encode_with(code_128, s.get(), data), 0);
    s->height = 50;
    s->output_options = VORN_BARCODE_MEMORY;
    return s;
}

// Plots the record and copies the document out of rendered_text, so the string outlives the
// record. The record must have VORN_BARCODE_MEMORY set; in file mode the document goes to outfile
// instead.
std::string svg_of(vorn_symbol *s, int rotation = 0) {
    EXPECT_EQ(plot_vector(s, rotation, OUT_SVG_FILE), 0) << s->errtxt;
    return s->rendered_text;
}

// The search resumes one byte after the previous match, not after its end, so overlapping matches
// would each count. The needles used here begin with a character they do not repeat, or cannot
// overlap themselves, so the result is the plain number of occurrences.
int count_of(const std::string &hay, const std::string &needle) {
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

// The verdict is xmllint's exit status. Its messages are discarded, so a machine without xmllint
// gives the same false result as malformed XML.
bool well_formed(const std::string &svg) {
    const std::string path = temp_path("check.svg");
    spit(path, svg);
    // The document names its DTD by URL; --nonet keeps xmllint from fetching it, so the check does
    // not depend on a network.
    const int rc = std::system(("xmllint --noout --nonet " + path + " 2>/dev/null").c_str());
    std::remove(path.c_str());
    return rc == 0;
}

// Rasterises with rsvg-convert and reads the PNG with zxing-cpp's reader.
std::string decode_svg(const std::string &svg, const std::string &format = "Code128") {
    const std::string svg_path = temp_path("decode.svg"), png_path = temp_path("decode.png");
    spit(svg_path, svg);
    std::string out;
    // The white backdrop gives the reader contrast where the drawing itself paints nothing. If the
    // conversion fails, out stays empty and the caller's comparison with the expected text fails.
    if (std::system(("rsvg-convert -b white -o " + png_path + " " + svg_path).c_str()) == 0) {
        out = run_command("ZXingReader -bytes -format " + format + " " + png_path);
    }
    std::remove(svg_path.c_str());
    std::remove(png_path.c_str());
    return out;
}

// Pins the exact bytes at both ends of the document. Coordinates run at two units per module:
// height 50 gives bars of 100.00, and the remaining 19 of the 119 units hold the caption. The
// first bar is 4.00 wide because a Code 128 start character opens with a bar of two modules.
TEST(SvgDocument, Code128InMemory) {
    record_ptr s = code128();
    const std::string svg = svg_of(s.get());
    const std::string head =
        "<?xml version=\"1.0\" standalone=\"no\"?>\n"
        "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
        "   \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
        "<svg width=\"" +
        std::to_string(s->width * 2) +
        "\" height=\"119\" version=\"1.1\"\n"
        "   xmlns=\"http://www.w3.org/2000/svg\">\n"
        "   <desc>Vorn Generated Symbol\n"
        "   </desc>\n"
        "\n"
        "   <g id=\"barcode\" fill=\"#000000\">\n"
        "      <rect x=\"0\" y=\"0\" width=\"" +
        std::to_string(s->width * 2) +
        "\" height=\"119\" fill=\"#FFFFFF\" />\n"
        "      <rect x=\"0.00\" y=\"0.00\" width=\"4.00\" height=\"100.00\" />\n";
    EXPECT_EQ(svg.substr(0, head.size()), head);
    // The caption is anchored at its middle, so its x is half the drawing's width: s->width * 2 /
    // 2, which is s->width.
    const std::string tail = "      <text x=\"" + std::to_string(s->width) +
                             ".00\" y=\"115.40\" text-anchor=\"middle\"\n"
                             "         font-family=\"Helvetica, sans-serif\" font-size=\"14.0\" >\n"
                             "         Vorn SVG 128\n"
                             "      </text>\n"
                             "   </g>\n"
                             "</svg>\n";
    // This must stop the test: with a document shorter than tail, the unsigned subtraction below
    // would wrap and substr would throw.
    ASSERT_GE(svg.size(), tail.size());
    EXPECT_EQ(svg.substr(svg.size() - tail.size()), tail);
    EXPECT_TRUE(well_formed(svg));
}

TEST(SvgDocument, DecodesAfterRasterisingInEveryRotation) {
    for (int rotation : {0, 90, 180, 270}) {
        record_ptr s = code128();
        const std::string svg = svg_of(s.get(), rotation);
        EXPECT_TRUE(well_formed(svg));
        EXPECT_EQ(decode_svg(svg), "Vorn SVG 128") << rotation;
    }
    // A fractional scale and added whitespace move the bars off the even coordinates of the loop
    // above, and the symbol must still be readable.
    record_ptr s = code128();
    s->scale = 2.5f;
    s->whitespace_width = 10;
    EXPECT_EQ(decode_svg(svg_of(s.get())), "Vorn SVG 128");
}

// The data leaves out the check digit and puts the add-on after a plus sign; the expected text has
// the digit filled in. For 950110153000 the weighted sum is 14 + 3 * 11 = 47, so the digit is 3.
TEST(SvgDocument, EanUpcWithAddOnsDecode) {
    struct {
        int symbology;
        const char *data, *expect, *format;
    } cases[] = {
        {VORN_EANX, "950110153000+12", "9501101530003 12", "EAN13"},
        {VORN_EANX, "9501101+12345", "95011011 12345", "EAN8"},
        {VORN_UPCA, "01234567890+12", "012345678905 12", "UPCA"},
        {VORN_UPCE, "0123456+12345", "01234565 12345", "UPCE"},
    };
    for (const auto &c : cases) {
        record_ptr s = make_symbol(c.symbology);
        ASSERT_EQ(encode_with(eanx, s.get(), c.data), 0) << s->errtxt;
        s->height = 50;
        s->output_options = VORN_BARCODE_MEMORY;
        const std::string svg = svg_of(s.get());
        EXPECT_TRUE(well_formed(svg));
        // The reader's output has to contain the expected text, not equal it, so further
        // characters around it do not fail the case.
        EXPECT_NE(decode_svg(svg, c.format).find(c.expect), std::string::npos) << c.data;
    }
}

// Colours carry an optional fourth byte for alpha, written as a fraction of 255: 80 hex is 128 /
// 255 = 0.502 and 40 hex is 64 / 255 = 0.251. A background with alpha 00 is not drawn.
TEST(SvgDocument, OpacityAndTransparentBackground) {
    record_ptr s = code128();
    std::strcpy(s->fgcolour, "00000080");
    std::strcpy(s->bgcolour, "ffffff00");
    const std::string svg = svg_of(s.get());
    const int rects = count_of(svg, "<rect ");
    EXPECT_GT(rects, 5);
    EXPECT_EQ(count_of(svg, " opacity=\"0.502\" />"), rects);  // no background rectangle at all
    EXPECT_EQ(svg.find("width=\"0\""), std::string::npos);
    // The background rectangle writes its origin as whole numbers while bars write 0.00, so this
    // pattern would match the background and not the first bar.
    EXPECT_EQ(svg.find("x=\"0\" y=\"0\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos);

    record_ptr b = code128();
    std::strcpy(b->bgcolour, "ff000040");
    const std::string half = svg_of(b.get());
    EXPECT_NE(half.find("fill=\"#FF0000\" opacity=\"0.251\" />"), std::string::npos);
}

// The caption is replaced after encoding, so the bars still hold the original data and the new
// characters reach the writer through s->text alone.
TEST(SvgDocument, TextEscapingBoldAndRotation) {
    record_ptr s = code128();
    std::strcpy(reinterpret_cast<char *>(s->text), "A&B<C>\"'");
    s->output_options |= VORN_BOLD_TEXT;
    const std::string svg = svg_of(s.get(), 90);
    EXPECT_NE(svg.find("         A&amp;B&lt;C&gt;&quot;&apos;\n"), std::string::npos);
    EXPECT_NE(svg.find(" font-weight=\"bold\""), std::string::npos);
    EXPECT_NE(svg.find(" transform=\"rotate(90,"), std::string::npos);
    EXPECT_TRUE(well_formed(svg));
}

// Characters XML cannot carry are left out; the rest of the text stays.
TEST(SvgDocument, TextWithoutXmlCharactersStaysWellFormed) {
    // The control characters are written as octal escapes because these end after three digits. A
    // hexadecimal escape would run on into a following letter such as B or C.
    static const struct {
        const char *text, *written;
    } kCases[] = {
        {"A\001B\037C\tD", "ABC\tD"},                      // C0 controls, tab kept
        {"\xC3\xA9t\xC3\xA9 \xC3", "\xC3\xA9t\xC3\xA9 "},  // caption cut inside a character
        {"x\xED\xA0\x80y\xFFz", "xyz"},                    // surrogate and stray bytes
        {"\xEF\xBF\xBEq\xE2\x82\xAC", "q\xE2\x82\xAC"},    // U+FFFE dropped, euro sign kept
    };
    for (const auto &c : kCases) {
        record_ptr s = code128();
        std::strcpy(reinterpret_cast<char *>(s->text), c.text);
        const std::string svg = svg_of(s.get());
        // The needle includes the indentation, the line end and the closing tag, so it matches the
        // whole caption and a leftover byte on either side fails the case.
        EXPECT_NE(svg.find(std::string("         ") + c.written + "\n      </text>"), std::string::npos) << c.written;
        EXPECT_TRUE(well_formed(svg)) << c.written;
    }
}

TEST(SvgDocument, MaxiCodeHexagonsCirclesAndUltracodeFills) {
    // The record is filled by hand, without an encoder, so one module at row 0, column 0 is set
    // and its hexagon can be checked to two decimals. Its centre is (1.23, 1.43), with corners
    // 1.00 above and below and sides 0.87 to the left and right.
    record_ptr s = make_symbol(VORN_MAXICODE);
    s->rows = 33;
    s->width = 30;
    set_module(s.get(), 0, 0);
    s->output_options = VORN_BARCODE_MEMORY;
    const std::string svg = svg_of(s.get());
    EXPECT_NE(
        svg.find("      <path d=\"M 1.23 2.43 L 2.10 1.93 L 2.10 0.93 L 1.23 0.43 L 0.36 0.93 L 0.36 1.93 Z\" />"),
        std::string::npos);
    // The centre target is six concentric circles, dark and light in turn, which is why three
    // white ones join the background in the next count.
    EXPECT_EQ(count_of(svg, "<circle "), 6);
    EXPECT_EQ(count_of(svg, "fill=\"#FFFFFF\" />"), 1 + 3);  // background and the three light rings
    EXPECT_TRUE(well_formed(svg));

    // Ultracode cells hold a colour number instead of a plain on or off: 1, 4 and 7 are expected
    // to give cyan, red and black. These fills sit on the rectangles themselves, in lower-case
    // hexadecimal. Height 2 becomes 4.00 at two units per unit of height.
    record_ptr u = make_symbol(VORN_ULTRA);
    u->rows = 1;
    u->width = 3;
    u->encoded_data[0][0] = 1;
    u->encoded_data[0][1] = 4;
    u->encoded_data[0][2] = 7;
    u->height = 2;
    u->show_hrt = 0;
    u->output_options = VORN_BARCODE_MEMORY;
    const std::string usvg = svg_of(u.get());
    EXPECT_NE(usvg.find("height=\"4.00\" fill=\"#00ffff\" />"), std::string::npos);
    EXPECT_NE(usvg.find("height=\"4.00\" fill=\"#ff0000\" />"), std::string::npos);
    EXPECT_NE(usvg.find("height=\"4.00\" fill=\"#000000\" />"), std::string::npos);
}

TEST(SvgDocument, NumbersUseFullStopWhateverTheLocale) {
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 locale not installed";
    record_ptr s = code128();
    s->scale = 1.3f;
    const std::string svg = svg_of(s.get());
    // Checked after plotting, so it also proves that the writer has not left the process in
    // another locale.
    EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    // The locale belongs to the whole process, so it is put back before the remaining checks to
    // keep later tests unaffected.
    std::setlocale(LC_ALL, "C");
    // 50 * 2 * 1.3 = 130, a bar height with decimals whose separator would show a locale slip.
    EXPECT_NE(svg.find("height=\"130.00\""), std::string::npos);
    EXPECT_EQ(svg.find("0,00"), std::string::npos);
}

TEST(SvgDocument, HugeScaleStaysWithinIntRange) {
    record_ptr s = code128();
    s->scale = 1e30f;
    const std::string svg = svg_of(s.get());
    // 2147483520 is 2^31 - 128, the largest float below 2^31. Converting a larger float to int is
    // undefined, so the size has to be capped before the conversion.
    EXPECT_NE(svg.find("<svg width=\"2147483520\" height=\"2147483520\""), std::string::npos);
}

// Plots one record twice, first to memory and then to a file, and requires identical bytes; this
// also shows that a record can be plotted again after its options change.
TEST(SvgFile, WritesOutfileAndReportsOpenFailure) {
    record_ptr s = code128();
    const std::string memory = svg_of(s.get());
    s->output_options = 0;
    const std::string path = temp_path("file.svg");
    std::strcpy(s->outfile, path.c_str());
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_SVG_FILE), 0);
    EXPECT_EQ(slurp(path), memory);
    std::remove(path.c_str());

    std::strcpy(s->outfile, "/nonexistent-dir/x.svg");
    EXPECT_EQ(plot_vector(s.get(), 0, OUT_SVG_FILE), 10);
    EXPECT_STREQ(s->errtxt, "680: Could not open output file");

    // svg_plot is called directly on a record that has not been through plot_vector, so there is
    // no drawing to write and it returns 6.
    record_ptr empty = code128();
    EXPECT_EQ(svg_plot(empty.get()), 6);
}

// 200 rows of 1144 modules, each row a different comb so that nothing merges: far above 1,000,000 bytes.
record_ptr huge_symbol() {
    record_ptr s = make_symbol(VORN_DATAMATRIX);
    for (int r = 0; r < VORN_MAX_ROWS; r++) {
        std::string row(VORN_MAX_WIDTH, '0');
        // Odd rows start one module later than even ones, so bars never line up vertically and
        // each of the 572 per row stays a separate rectangle.
        for (int c = r % 2; c < VORN_MAX_WIDTH; c += 2) row[c] = '1';
        add_row(s.get(), row, 1);
    }
    s->height = VORN_MAX_ROWS;
    s->show_hrt = 0;
    return s;
}

TEST(SvgFile, DocumentTooLongForMemoryFailsCleanly) {
    record_ptr s = huge_symbol();
    s->output_options = VORN_BARCODE_MEMORY;
    // Leaves old text in the buffer, so the later check for an empty string proves that the
    // failure clears it.
    std::strcpy(s->rendered_text, "stale");
    EXPECT_EQ(plot_vector(s.get(), 0, OUT_SVG_FILE), VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(s->errtxt, "681: SVG document too long for memory output");
    EXPECT_STREQ(s->rendered_text, "");
    EXPECT_EQ(s->symbology, VORN_DATAMATRIX);  // the field after rendered_text is intact

    // File mode has no such limit: the whole document is written.
    s->output_options = 0;
    const std::string path = temp_path("huge.svg");
    std::strcpy(s->outfile, path.c_str());
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_SVG_FILE), 0);
    const std::string svg = slurp(path);
    std::remove(path.c_str());
    EXPECT_GT(svg.size(), 1000000u);
    // One background plus 200 * 1144 / 2 = 114,400 bars.
    EXPECT_EQ(count_of(svg, "<rect "), 1 + VORN_MAX_ROWS * VORN_MAX_WIDTH / 2);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

// A compact document that just fits in memory is written whole, as in a file; one bar more and it fails
// cleanly. Combs of single modules, each row the other way round so that nothing joins, take about 9
// bytes a bar; the last row takes as many bars as bring the document to the limit.
TEST(SvgFile, CompactDocumentFillsMemoryToTheLastBytes) {
    // One byte of the buffer is kept for the terminating null.
    const size_t limit = sizeof(vorn_symbol::rendered_text) - 1;
    constexpr int kFullRows = 193;
    const std::string path = temp_path("compact.svg");
    // Builds a fresh record with kFullRows full combs and a last row of last_bars bars, plots it,
    // hands back the document through doc and returns the plot's code. Bar b sits at column 2 * b,
    // plus one in odd rows.
    const auto render = [&](int last_bars, bool memory, std::string &doc) {
        record_ptr s = make_symbol(VORN_DATAMATRIX);
        for (int r = 0; r <= kFullRows; r++) {
            std::string row(VORN_MAX_WIDTH, '0');
            const int bars = r < kFullRows ? VORN_MAX_WIDTH / 2 : last_bars;
            for (int b = 0; b < bars; b++) row[2 * b + r % 2] = '1';
            add_row(s.get(), row, 1);
        }
        s->height = kFullRows + 1;
        s->show_hrt = 0;
        s->output_options = VORN_SVG_PATHS | (memory ? VORN_BARCODE_MEMORY : 0);
        std::strcpy(s->outfile, path.c_str());
        const int code = plot_vector(s.get(), 0, OUT_SVG_FILE);
        doc = memory ? std::string(s->rendered_text) : slurp(path);
        return code;
    };
    std::string doc;
    int bars = 0;
    // Halving steps build the answer from its binary digits; if 300 bars were the most, 256, 32, 8
    // and 4 would be kept. File mode is used because it reports the size even beyond the limit.
    // The strict bound keeps bars at 571 or less, so bars + 1 below still fits in the row.
    for (int step = 512; step; step /= 2) {  // the most bars whose document fits
        if (bars + step < VORN_MAX_WIDTH / 2 && render(bars + step, false, doc) == 0 && doc.size() <= limit) {
            bars += step;
        }
    }
    // After the search doc holds the last size tried, which may have been rejected, so the chosen
    // count is rendered again.
    ASSERT_EQ(render(bars, false, doc), 0);
    ASSERT_GT(doc.size() + 16, limit) << "the limit lies within a bar's bytes";
    std::string in_memory;
    EXPECT_EQ(render(bars, true, in_memory), 0);
    EXPECT_EQ(in_memory, doc);
    // One bar more must fail and leave the buffer empty, not hold a truncated document.
    EXPECT_EQ(render(bars + 1, true, in_memory), VORN_ERROR_TOO_LONG);
    EXPECT_EQ(in_memory, "");
    std::remove(path.c_str());
}

}  // namespace
