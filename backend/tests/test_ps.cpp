// EPS writer: document text, colours (RGB and CMYK), string escaping, Latin-1 re-encoding, size limit;
// rasterised with Ghostscript and read with zxing-cpp.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/common.h"
#include "decode_util.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render/output.h"
#include "render_fixtures.h"

namespace {

// Builds the symbol that most of these tests render. The height of 50 is fixed here because the
// header test expects bars of 50 x 2 = 100 points. The memory flag sends the document to
// rendered_text; the file test clears it to write to outfile instead.
record_ptr code128(const std::string &data = "Vorn EPS 128") {
    record_ptr s = make_symbol(VORN_CODE128);
    EXPECT_EQ(encode_with(code_128, s.get(), data), 0);
    s->height = 50;
    s->output_options = VORN_BARCODE_MEMORY;
    return s;
}

// The returned string is a copy, so a test can change the symbol, render it again and still
// compare the earlier document.
std::string eps_of(vorn_symbol *s, int rotation = 0) {
    EXPECT_EQ(plot_vector(s, rotation, OUT_EPS_FILE), 0) << s->errtxt;
    return s->rendered_text;
}

int count_of(const std::string &hay, const std::string &needle) {
    int n = 0;
    // The search resumes one character after each hit, so overlapping matches would count
    // separately.
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) n++;
    return n;
}

// Rasterises with Ghostscript at 144 dpi (2 pixels per point) and reads the result with zxing-cpp.
std::vector<decoded> decode_eps(const std::string &eps, const std::string &format = "Code128") {
    const std::string eps_path = temp_path("decode.eps"), pgm_path = temp_path("decode.pgm");
    spit(eps_path, eps);
    std::vector<decoded> out;
    // EPSCrop cuts the page to the BoundingBox, which leaves the bars touching the image edge; the
    // frame added below restores a quiet zone for the reader.
    const std::string gs = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r144 -sDEVICE=pgmraw -sOutputFile=" + pgm_path +
                           " " + eps_path + " 2>/dev/null";
    // If Ghostscript fails, the vector stays empty and the size or text check in the calling test
    // reports it.
    if (std::system(gs.c_str()) == 0) {
        const grey_image image = read_pgm(pgm_path);
        if (image.width > 0) {
            grey_image framed;  // white margin around the symbol
            framed.width = image.width + 40;
            framed.height = image.height + 40;
            framed.pixels.assign(static_cast<size_t>(framed.width) * framed.height, 255);
            for (int y = 0; y < image.height; y++) {
                // Row y of the raster lands in row y + 20 from column 20 on, so the 40 extra
                // pixels each way become a 20-pixel border, or 10 points at this resolution.
                std::memcpy(&framed.pixels[static_cast<size_t>(y + 20) * framed.width + 20],
                            &image.pixels[static_cast<size_t>(y) * image.width], static_cast<size_t>(image.width));
            }
            out = zxing_read(framed, format);
        }
    }
    // Both files are removed on the failure path too, as every run uses the same two names.
    std::remove(eps_path.c_str());
    std::remove(pgm_path.c_str());
    return out;
}

TEST(EpsDocument, HeaderProceduresAndFirstBar) {
    record_ptr s = code128();
    const std::string eps = eps_of(s.get());
    // One module is 2 points wide, so the page is twice the symbol width. Its height is 100 for
    // the bars plus 18.90 for the text, 118.90, which the BoundingBox rounds up to 119.
    const std::string w = std::to_string(s->width * 2);
    const std::string head =
        "%!PS-Adobe-3.0 EPSF-3.0\n"
        "%%Creator: Vorn 2.9.1.9\n"
        "%%Title: Vorn Generated Symbol\n"
        "%%Pages: 0\n"
        "%%BoundingBox: 0 0 " +
        w +
        " 119\n"
        "%%EndComments\n"
        "/TL { setlinewidth moveto lineto stroke } bind def\n"
        "/TD { newpath 0 360 arc fill } bind def\n"
        "/TH { 0 setlinewidth moveto lineto lineto lineto lineto lineto closepath fill } bind def\n"
        "/TB { 2 copy } bind def\n"
        "/TR { newpath 4 1 roll exch moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath fill } bind "
        "def\n"
        "/TE { pop pop } bind def\n"
        "newpath\n"
        "1.00 1.00 1.00 setrgbcolor\n"
        "118.90 0.00 TB 0.00 " +
        w +
        ".00 TR\n"
        "TE\n"
        "0.00 0.00 0.00 setrgbcolor\n"
        "100.00 18.90 TB 0.00 4.00 TR\n"
        "TE\n";
    // Only the start is compared, up to the first bar: height 100, base 18.90, x 0 and width 4,
    // the two-module bar that opens a Code 128 symbol. TB keeps a copy of height and base for the
    // next TR, and TE drops the pair at the end.
    EXPECT_EQ(eps.substr(0, head.size()), head);
    // The text is centred by moving to half the page width, which in points equals the module
    // count, and then back by half of the measured string width.
    const std::string tail =
        "matrix currentmatrix\n"
        "/Helvetica findfont\n"
        "14.00 scalefont setfont\n"
        " 0 0 moveto " +
        std::to_string(s->width) +
        ".00 3.50 translate 0.00 rotate 0 0 moveto\n"
        " (Vorn EPS 128) stringwidth\n"
        "pop\n"
        "-2 div 0 rmoveto\n"
        " (Vorn EPS 128) show\n"
        "setmatrix\n";
    // Without this check a short document would make the subtraction below wrap round and substr
    // throw.
    ASSERT_GE(eps.size(), tail.size());
    EXPECT_EQ(eps.substr(eps.size() - tail.size()), tail);
}

TEST(EpsDocument, DecodesWithGhostscriptInEveryRotation) {
    for (int rotation : {0, 90, 180, 270}) {
        record_ptr s = code128();
        const auto found = decode_eps(eps_of(s.get(), rotation));
        // Stops the test before found[0] is read from an empty vector.
        ASSERT_EQ(found.size(), 1u) << rotation;
        EXPECT_EQ(found[0].text, "Vorn EPS 128");
    }
}

TEST(EpsDocument, EanWithAddOnDecodes) {
    record_ptr s = make_symbol(VORN_EANX);
    ASSERT_EQ(encode_with(eanx, s.get(), "950110153000+12"), 0);
    s->height = 50;
    s->output_options = VORN_BARCODE_MEMORY;
    bool ok = false;
    // The input has 12 digits, so the encoder adds the check digit 3 before the add-on. One
    // matching result is enough, and an empty list leaves ok false.
    for (const auto &f : decode_eps(eps_of(s.get()), "EAN13")) ok |= f.text == "9501101530003 12";
    EXPECT_TRUE(ok);
}

TEST(EpsDocument, CmykColoursAndTransparentBackground) {
    record_ptr s = code128();
    s->output_options |= VORN_CMYK_COLOUR;
    // Full red has no black part, so it becomes magenta and yellow at 1.00; black below uses the K
    // channel alone.
    std::strcpy(s->fgcolour, "FF0000");
    EXPECT_NE(eps_of(s.get()).find("\n0.00 1.00 1.00 0.00 setcmykcolor\n"), std::string::npos);
    std::strcpy(s->fgcolour, "000000");
    EXPECT_NE(eps_of(s.get()).find("\n0.00 0.00 0.00 1.00 setcmykcolor\n"), std::string::npos);

    record_ptr t = code128();
    // The last two digits are the alpha value. At 00 both the background box, which would start at
    // y 0, and its colour line must be gone.
    std::strcpy(t->bgcolour, "FFFFFF00");
    const std::string eps = eps_of(t.get());
    EXPECT_EQ(eps.find(" 0.00 TB 0.00 "), std::string::npos);
    EXPECT_EQ(eps.find("1.00 1.00 1.00 setrgbcolor"), std::string::npos);
}

TEST(EpsDocument, StringEscapingAndLatin1) {
    record_ptr s = code128();
    // The text is replaced after encoding, so only the printed line changes and the bars stay
    // those of the original data.
    std::strcpy(reinterpret_cast<char *>(s->text), "A&B<C (x) \\");
    const std::string eps = eps_of(s.get());
    // Parentheses and backslashes delimit or escape PostScript strings, so each gets a backslash,
    // while & and < pass unchanged.
    EXPECT_NE(eps.find(" (A&B<C \\(x\\) \\\\) show\n"), std::string::npos);
    EXPECT_EQ(eps.find("ISOLatin1Encoding"), std::string::npos);

    record_ptr e = code128();
    std::strcpy(reinterpret_cast<char *>(e->text), "Caf\xC3\xA9 \xC2\xA3 \xE2\x82\xAC");
    e->output_options |= VORN_BOLD_TEXT;
    const std::string latin = eps_of(e.get());
    // The re-encoding block must appear once, and only when the text goes beyond ASCII; the plain
    // string above gets none.
    EXPECT_EQ(count_of(latin, "/Encoding ISOLatin1Encoding def\n"), 1);
    EXPECT_NE(latin.find("/Helvetica-Bold findfont\ndup length dict begin\n"
                         "{1 index /FID ne {def} {pop pop} ifelse} forall\n"
                         "/Encoding ISOLatin1Encoding def\ncurrentdict\nend\n"
                         "/Helvetica-ISOLatin1 exch definefont pop\n"),
              std::string::npos);
    EXPECT_NE(latin.find(" (Caf\xE9 \xA3 ) show\n"), std::string::npos);  // the euro sign has no Latin-1 byte
    EXPECT_NE(latin.find("/Helvetica-ISOLatin1 findfont\n"), std::string::npos);
}

TEST(EpsDocument, RotatedStringsAndCircles) {
    record_ptr s = code128();
    const std::string eps = eps_of(s.get(), 90);
    // PostScript turns counter-clockwise, so a clockwise 90 is written as 270.
    EXPECT_NE(eps.find("gsave\n270 rotate\npop\n-2 div 0 rmoveto\n"), std::string::npos);
    EXPECT_NE(eps.find("grestore\nsetmatrix\n"), std::string::npos);

    record_ptr m = make_symbol(VORN_MAXICODE);
    // The grid is filled by hand with a single module, which leaves one hexagon and the bullseye
    // to check.
    m->rows = 33;
    m->width = 30;
    set_module(m.get(), 0, 0);
    m->output_options = VORN_BARCODE_MEMORY;
    const std::string maxi = eps_of(m.get());
    // The six discs alternate from dark to light, each painted over the last: three switches to
    // the background colour and two back, on top of the one initial setting of each.
    EXPECT_EQ(count_of(maxi, " TD\n"), 6);
    // The six corners surround the centre (1.23, 70.57), 1 point above and below it and 0.87 to
    // each side.
    EXPECT_NE(maxi.find("1.23 69.57 2.10 70.07 2.10 71.07 1.23 71.57 0.36 71.07 0.36 70.07 TH\n"), std::string::npos);
    // Light rings switch to the background colour and back.
    EXPECT_EQ(count_of(maxi, "1.00 1.00 1.00 setrgbcolor\n"), 1 + 3);
    EXPECT_EQ(count_of(maxi, "0.00 0.00 0.00 setrgbcolor\n"), 1 + 2);
}

TEST(EpsDocument, UltracodeGroupsByColour) {
    record_ptr u = make_symbol(VORN_ULTRA);
    u->rows = 1;
    u->width = 4;
    // Value 4 comes out red and 1 cyan; 0 draws no bar.
    const unsigned char colours[] = {4, 1, 4, 0};
    std::memcpy(u->encoded_data[0], colours, sizeof(colours));
    u->height = 2;
    u->show_hrt = 0;
    u->output_options = VORN_BARCODE_MEMORY;
    const std::string eps = eps_of(u.get());
    const size_t cyan = eps.find("0.00 1.00 1.00 setrgbcolor\n");
    const size_t red = eps.find("1.00 0.00 0.00 setrgbcolor\n");
    ASSERT_NE(cyan, std::string::npos);
    ASSERT_NE(red, std::string::npos);
    // Red stands in the first column, so cyan can come first only if bars are written by colour
    // value and not by position.
    EXPECT_LT(cyan, red);
    // Both red bars follow the red colour line.
    EXPECT_EQ(count_of(eps.substr(red), " TR\n"), 2);
}

TEST(EpsFile, OpenFailureAndTooLongForMemory) {
    record_ptr s = code128();
    s->output_options = 0;
    // With the memory flag cleared, the renderer has to open this path, and its directory does not
    // exist.
    std::strcpy(s->outfile, "/nonexistent-dir/x.eps");
    EXPECT_EQ(plot_vector(s.get(), 0, OUT_EPS_FILE), 10);
    EXPECT_STREQ(s->errtxt, "645: Could not open output file");

    const std::string path = temp_path("file.eps");
    std::strcpy(s->outfile, path.c_str());
    ASSERT_EQ(plot_vector(s.get(), 0, OUT_EPS_FILE), 0);
    const std::string file = slurp(path);
    std::remove(path.c_str());
    s->output_options = VORN_BARCODE_MEMORY;
    // File and memory output must be the same byte for byte.
    EXPECT_EQ(eps_of(s.get()), file);

    record_ptr big = make_symbol(VORN_DATAMATRIX);
    for (int r = 0; r < 100; r++) {
        std::string row(VORN_MAX_WIDTH, '0');
        // Odd rows start one column later, giving a checkerboard. No two dark modules touch along
        // a side, so none can merge into a larger bar and the document grows as long as possible.
        for (int c = r % 2; c < VORN_MAX_WIDTH; c += 2) row[c] = '1';
        add_row(big.get(), row, 1);
    }
    big->height = 100;
    big->show_hrt = 0;
    big->output_options = VORN_BARCODE_MEMORY;
    EXPECT_EQ(plot_vector(big.get(), 0, OUT_EPS_FILE), VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(big->errtxt, "646: EPS document too long for memory output");
    // A refused document leaves an empty string, not a truncated one, and the symbology keeps its
    // value.
    EXPECT_STREQ(big->rendered_text, "");
    EXPECT_EQ(big->symbology, VORN_DATAMATRIX);
}

}  // namespace
