// EPS writer: the scaled, rotated vector description as Encapsulated PostScript.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common.h"
#include "render/output.h"

namespace {

// Colour components for the setrgbcolor and setcmykcolor lines. read_colour fills them from hex
// text, so they run from 0 to 255/256 and never quite reach 1.
struct rgb {
    float red, green, blue;
};

// Ultracode colour numbers: RGB and CMYK components; 0, 7 and any other number are black.
constexpr float kUltraRgb[9][3] = {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                   {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}};
// Rows use the same colour numbers as kUltraRgb, so the two tables must stay in step: row 5 is
// yellow in both, {1, 1, 0} there and {0, 0, 1, 0} here.
constexpr float kUltraCmyk[9][4] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0},
                                    {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};

rgb read_colour(const char *colour) {
    // Only the first six digits are read; a trailing alpha pair is left to the caller. "80" gives
    // 128 / 256 = 0.5.
    auto pair = [&](int i) { return (16 * ctoi(colour[i]) + ctoi(colour[i + 1])) / 256.0f; };
    return {pair(0), pair(2), pair(4)};
}

void colour_line(text_doc &doc, const rgb &c, bool cmyk) {
    if (!cmyk) {
        doc_add(doc, f2(c.red), ' ', f2(c.green), ' ', f2(c.blue), " setrgbcolor\n");
        return;
    }
    // Black is what the strongest component lacks, and the other inks are scaled to the remainder.
    // Red 0.5, green 0.25, blue 0 gives k 0.5, cyan 0, magenta 0.5 and yellow 1.
    const float k = 1.0f - std::fmax(c.red, std::fmax(c.green, c.blue));
    float cyan = 0.0f, magenta = 0.0f, yellow = 0.0f;
    // Pure black has k = 1, which would make the divisions below 0 / 0, so the three inks stay at
    // 0.
    if (k != 1.0f) {
        cyan = (1.0f - c.red - k) / (1.0f - k);
        magenta = (1.0f - c.green - k) / (1.0f - k);
        yellow = (1.0f - c.blue - k) / (1.0f - k);
    }
    doc_add(doc, f2(cyan), ' ', f2(magenta), ' ', f2(yellow), ' ', f2(k), " setcmykcolor\n");
}

void ultra_colour_line(text_doc &doc, int colour, bool cmyk) {
    if (cmyk) {
        // The number indexes the table unchecked, so callers must pass 0 to 8, as the loop in
        // build_eps does.
        const float *c = kUltraCmyk[colour];
        doc_add(doc, f2(c[0]), ' ', f2(c[1]), ' ', f2(c[2]), ' ', f2(c[3]), " setcmykcolor\n");
    } else {
        const float *c = kUltraRgb[colour];
        doc_add(doc, f2(c[0]), ' ', f2(c[1]), ' ', f2(c[2]), " setrgbcolor\n");
    }
}

void rectangle(text_doc &doc, const vorn_vector_rect *r, float h) {
    // The vector's y runs down from the top while PostScript's runs up, so the lower edge is h - y
    // - height: with h 100, y 10 and height 50 it is 40. TB duplicates height and edge, TR uses up
    // the copies, and TE pops the originals.
    doc_add(doc, f2(r->height), ' ', f2(h - r->y - r->height), " TB ", f2(r->x), ' ', f2(r->width), " TR\nTE\n");
}

// The six corners of a hexagon and the fill.
void hexagon(text_doc &doc, const float (&p)[12]) {
    // The numbers pile up on the operand stack and TH takes them from the top, so the outline
    // starts at the last corner given and runs backwards.
    for (int i = 0; i < 12; i++) doc_add(doc, f2(p[i]), ' ');
    doc_add(doc, "TH\n");
}

// PostScript string text: brackets and backslash escaped, UTF-8 Latin-1 pairs turned into their byte,
// every other byte of 0x80 or above dropped.
void append_ps_escaped(std::string &doc, const unsigned char *text) {
    for (; *text; text++) {
        const unsigned char c = *text;
        if (c == '(' || c == ')' || c == '\\') {
            doc += '\\';
            doc += static_cast<char>(c);
        } else if (c < 0x80) {
            doc += static_cast<char>(c);
        } else if ((c == 0xC2 || c == 0xC3) && text[1] >= 0x80) {
            // 0xC2 leads the characters 0x80 to 0xBF, whose second byte is already the Latin-1
            // code; 0xC3 leads the next 64, hence the 0x40. C3 A9 becomes E9. The test on text[1]
            // also fails at the terminator, so the extra step cannot run past the end.
            doc += static_cast<char>(c == 0xC2 ? text[1] : text[1] + 0x40);
            text++;
        }
    }
}

bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    // Extendable symbologies get bold text only when small text is asked for as well.
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

// Appends everything in painting order: background, rectangles, hexagons, circles, text. Later
// items cover earlier ones, and the current colour carries over from one section to the next.
void build_eps(const vorn_symbol *symbol, text_doc &doc) {
    const vorn_vector *vector = symbol->vector;
    const float fw = vector->width, fh = vector->height;
    const int w = whole_size(fw);
    const int h = whole_size(fh);
    const bool cmyk = symbol->output_options & VORN_CMYK_COLOUR;
    const rgb fg = read_colour(symbol->fgcolour);
    const rgb bg = read_colour(symbol->bgcolour);
    // Only an alpha pair of exactly "00" drops the background; any other alpha still paints it
    // solid.
    const bool bg_transparent = std::strlen(symbol->bgcolour) > 6 && std::strcmp(symbol->bgcolour + 6, "00") == 0;

    doc_add(doc,
            "%!PS-Adobe-3.0 EPSF-3.0\n"
            "%%Creator: Vorn 2.9.1.9\n"
            "%%Title: Vorn Generated Symbol\n"
            "%%Pages: 0\n"
            "%%BoundingBox: 0 0 ",
            w, ' ', h,
            "\n%%EndComments\n"
            "/TL { setlinewidth moveto lineto stroke } bind def\n"
            "/TD { newpath 0 360 arc fill } bind def\n"
            "/TH { 0 setlinewidth moveto lineto lineto lineto lineto lineto closepath fill } bind def\n"
            "/TB { 2 copy } bind def\n"
            "/TR { newpath 4 1 roll exch moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath fill } bind "
            "def\n"
            "/TE { pop pop } bind def\n"
            "newpath\n");

    if (!bg_transparent) {
        colour_line(doc, bg, cmyk);
        // Same operand order as rectangle(): height, lower edge, x, width.
        doc_add(doc, f2(fh), " 0.00 TB 0.00 ", f2(fw), " TR\nTE\n");
    }

    if (symbol->symbology == VORN_ULTRA) {
        // Bars in the foreground colour (boundary bars, box) first, then each colour number in turn.
        bool any_foreground = false;
        for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) any_foreground |= r->colour == -1;
        // Without this test a symbol with no foreground bars would get a colour line that nothing
        // uses.
        if (any_foreground) {
            colour_line(doc, fg, cmyk);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                if (r->colour == -1) rectangle(doc, r, fh);
            }
        }
        for (int colour = 0; colour <= 8; colour++) {
            ultra_colour_line(doc, colour, cmyk);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                // Numbers outside -1 to 8 fall into group 0 and come out black. Group -1 never
                // matches here because those bars were drawn above.
                const int group = r->colour >= 0 && r->colour <= 8 ? r->colour : (r->colour == -1 ? -1 : 0);
                if (group == colour) rectangle(doc, r, fh);
            }
        }
        // Hexagons, circles and text set no foreground colour before they start, so it has to be
        // put back after the last colour group.
        colour_line(doc, fg, cmyk);
    } else {
        colour_line(doc, fg, cmyk);
        for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) rectangle(doc, r, fh);
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        // With the diameter d measured corner to corner, s is the centre-to-corner distance, rr
        // the centre-to-side distance (d times the square root of 3, over 4) and u half of s. For
        // d = 10 they are 5, 4.33 and 2.5.
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = fh - hex->y;
        // y runs upward here, so the corners mirror those of the SVG writer.
        if (hex->rotation == 0 || hex->rotation == 180) {
            hexagon(doc, {x, fh - (hex->y + s), x + rr, fh - (hex->y + u), x + rr, fh - (hex->y - u), x,
                          fh - (hex->y - s), x - rr, fh - (hex->y - u), x - rr, fh - (hex->y + u)});
        } else {
            hexagon(doc, {x - s, y, x - u, fh - (hex->y + rr), x + u, fh - (hex->y + rr), x + s, y, x + u,
                          fh - (hex->y - rr), x - u, fh - (hex->y - rr)});
        }
    }

    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) {
        // A nonzero colour means a circle in the background colour, which blanks what lies beneath
        // it, so the list order matters.
        if (c->colour) colour_line(doc, bg, cmyk);
        doc_add(doc, f2(c->x), ' ', f2(fh - c->y), ' ', f2(c->diameter / 2.0f), " TD\n");
        if (c->colour && c->next) colour_line(doc, fg, cmyk);
    }

    if (!vector->strings) return;
    const bool bold = bold_applies(symbol);
    const char *font = bold ? "Helvetica-Bold" : "Helvetica";
    bool latin1 = false;
    for (const unsigned char *p = symbol->text; *p; p++) latin1 |= *p >= 0x80;
    if (latin1) {
        // Builds a Latin-1 copy of the chosen font: every entry except FID is copied, since
        // definefont supplies its own, and the encoding is replaced. The new name is the same for
        // the bold and the regular face.
        doc_add(doc, '/', font,
                " findfont\n"
                "dup length dict begin\n"
                "{1 index /FID ne {def} {pop pop} ifelse} forall\n"
                "/Encoding ISOLatin1Encoding def\n"
                "currentdict\n"
                "end\n"
                "/Helvetica-ISOLatin1 exch definefont pop\n");
        font = "Helvetica-ISOLatin1";
    }
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        std::string escaped;
        append_ps_escaped(escaped, str->text);
        // The current matrix stays on the operand stack under everything that follows until
        // setmatrix takes it back, so each string starts from the same coordinates.
        doc_add(doc, "matrix currentmatrix\n/", font, " findfont\n", f2(str->fsize), " scalefont setfont\n 0 0 moveto ",
                f2(str->x), ' ', f2(fh - str->y), " translate 0.00 rotate 0 0 moveto\n");
        const bool measured = str->halign == 0 || str->halign == 2;
        // halign 0 centres and 2 right-aligns, which both need the width; other values start at x.
        // stringwidth leaves the width and a vertical component on the stack, and the "pop" below
        // drops the latter.
        if (measured) doc_add(doc, " (", escaped, ") stringwidth\n");
        // PostScript turns anticlockwise, so 90 is written as 270. The turn comes before the
        // rmoveto so that the alignment shift follows the rotated baseline.
        if (str->rotation != 0) doc_add(doc, "gsave\n", 360 - str->rotation, " rotate\n");
        if (measured) doc_add(doc, "pop\n", str->halign == 0 ? "-2 div" : "neg", " 0 rmoveto\n");
        doc_add(doc, " (", escaped, ") show\n");
        if (str->rotation != 0) doc_add(doc, "grestore\n");
        doc_add(doc, "setmatrix\n");
    }
}

}  // namespace

int ps_plot(vorn_symbol *symbol) {
    static constexpr document_messages kMessages = {
        "645: Could not open output file", "648: Insufficient memory for EPS document", "649: Image too large for EPS",
        "646: EPS document too long for memory output", "647: Could not write output file"};
    // build_eps only appends text and reports no error itself, so the failures named in kMessages
    // are left to write_document.
    return write_document(symbol, build_eps, kMessages);
}
