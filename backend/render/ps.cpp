// EPS writer: the scaled, rotated vector description as Encapsulated PostScript.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common.h"
#include "render/output.h"

namespace {

struct rgb {
    float red, green, blue;
};

// Ultracode colour numbers: RGB and CMYK components; 0, 7 and any other number are black.
constexpr float kUltraRgb[9][3] = {{0, 0, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                   {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {1, 1, 1}};
constexpr float kUltraCmyk[9][4] = {{0, 0, 0, 1}, {1, 0, 0, 0}, {1, 1, 0, 0}, {0, 1, 0, 0}, {0, 1, 1, 0},
                                    {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}};

rgb read_colour(const char *colour) {
    auto pair = [&](int i) { return (16 * ctoi(colour[i]) + ctoi(colour[i + 1])) / 256.0f; };
    return {pair(0), pair(2), pair(4)};
}

void colour_line(std::string &doc, const rgb &c, bool cmyk) {
    if (!cmyk) {
        doc_printf(doc, "%.2f %.2f %.2f setrgbcolor\n", c.red, c.green, c.blue);
        return;
    }
    const float k = 1.0f - std::fmax(c.red, std::fmax(c.green, c.blue));
    float cyan = 0.0f, magenta = 0.0f, yellow = 0.0f;
    if (k != 1.0f) {
        cyan = (1.0f - c.red - k) / (1.0f - k);
        magenta = (1.0f - c.green - k) / (1.0f - k);
        yellow = (1.0f - c.blue - k) / (1.0f - k);
    }
    doc_printf(doc, "%.2f %.2f %.2f %.2f setcmykcolor\n", cyan, magenta, yellow, k);
}

void ultra_colour_line(std::string &doc, int colour, bool cmyk) {
    if (cmyk) {
        const float *c = kUltraCmyk[colour];
        doc_printf(doc, "%.2f %.2f %.2f %.2f setcmykcolor\n", c[0], c[1], c[2], c[3]);
    } else {
        const float *c = kUltraRgb[colour];
        doc_printf(doc, "%.2f %.2f %.2f setrgbcolor\n", c[0], c[1], c[2]);
    }
}

void rectangle(std::string &doc, const vorn_vector_rect *r, float h) {
    doc_printf(doc, "%.2f %.2f TB %.2f %.2f TR\n", r->height, h - r->y - r->height, r->x, r->width);
    doc += "TE\n";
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
            doc += static_cast<char>(c == 0xC2 ? text[1] : text[1] + 0x40);
            text++;
        }
    }
}

bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

void build_eps(const vorn_symbol *symbol, std::string &doc) {
    const vorn_vector *vector = symbol->vector;
    const float fw = vector->width, fh = vector->height;
    const int w = whole_size(fw);
    const int h = whole_size(fh);
    const bool cmyk = symbol->output_options & VORN_CMYK_COLOUR;
    const rgb fg = read_colour(symbol->fgcolour);
    const rgb bg = read_colour(symbol->bgcolour);
    const bool bg_transparent = std::strlen(symbol->bgcolour) > 6 && std::strcmp(symbol->bgcolour + 6, "00") == 0;

    doc += "%!PS-Adobe-3.0 EPSF-3.0\n";
    doc_printf(doc, "%%%%Creator: Vorn %d.%d.%d.%d\n", 2, 9, 1, 9);
    doc += "%%Title: Vorn Generated Symbol\n";
    doc += "%%Pages: 0\n";
    doc_printf(doc, "%%%%BoundingBox: 0 0 %d %d\n", w, h);
    doc += "%%EndComments\n";
    doc += "/TL { setlinewidth moveto lineto stroke } bind def\n";
    doc += "/TD { newpath 0 360 arc fill } bind def\n";
    doc += "/TH { 0 setlinewidth moveto lineto lineto lineto lineto lineto closepath fill } bind def\n";
    doc += "/TB { 2 copy } bind def\n";
    doc +=
        "/TR { newpath 4 1 roll exch moveto 1 index 0 rlineto 0 exch rlineto neg 0 rlineto closepath fill } bind "
        "def\n";
    doc += "/TE { pop pop } bind def\n";
    doc += "newpath\n";

    if (!bg_transparent) {
        colour_line(doc, bg, cmyk);
        doc_printf(doc, "%.2f 0.00 TB 0.00 %.2f TR\n", fh, fw);
        doc += "TE\n";
    }

    if (symbol->symbology == VORN_ULTRA) {
        // Bars in the foreground colour (boundary bars, box) first, then each colour number in turn.
        bool any_foreground = false;
        for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) any_foreground |= r->colour == -1;
        if (any_foreground) {
            colour_line(doc, fg, cmyk);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                if (r->colour == -1) rectangle(doc, r, fh);
            }
        }
        for (int colour = 0; colour <= 8; colour++) {
            ultra_colour_line(doc, colour, cmyk);
            for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
                const int group = r->colour >= 0 && r->colour <= 8 ? r->colour : (r->colour == -1 ? -1 : 0);
                if (group == colour) rectangle(doc, r, fh);
            }
        }
        colour_line(doc, fg, cmyk);
    } else {
        colour_line(doc, fg, cmyk);
        for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) rectangle(doc, r, fh);
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = fh - hex->y;
        // y runs upward here, so the corners mirror those of the SVG writer.
        if (hex->rotation == 0 || hex->rotation == 180) {
            doc_printf(doc, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f TH\n", x, fh - (hex->y + s),
                       x + rr, fh - (hex->y + u), x + rr, fh - (hex->y - u), x, fh - (hex->y - s), x - rr,
                       fh - (hex->y - u), x - rr, fh - (hex->y + u));
        } else {
            doc_printf(doc, "%.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f TH\n", x - s, y, x - u,
                       fh - (hex->y + rr), x + u, fh - (hex->y + rr), x + s, y, x + u, fh - (hex->y - rr), x - u,
                       fh - (hex->y - rr));
        }
    }

    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) {
        if (c->colour) colour_line(doc, bg, cmyk);
        doc_printf(doc, "%.2f %.2f %.2f TD\n", c->x, fh - c->y, c->diameter / 2.0f);
        if (c->colour && c->next) colour_line(doc, fg, cmyk);
    }

    if (!vector->strings) return;
    const bool bold = bold_applies(symbol);
    const char *font = bold ? "Helvetica-Bold" : "Helvetica";
    bool latin1 = false;
    for (const unsigned char *p = symbol->text; *p; p++) latin1 |= *p >= 0x80;
    if (latin1) {
        doc_printf(doc, "/%s findfont\n", font);
        doc += "dup length dict begin\n";
        doc += "{1 index /FID ne {def} {pop pop} ifelse} forall\n";
        doc += "/Encoding ISOLatin1Encoding def\n";
        doc += "currentdict\n";
        doc += "end\n";
        doc += "/Helvetica-ISOLatin1 exch definefont pop\n";
        font = "Helvetica-ISOLatin1";
    }
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        std::string escaped;
        append_ps_escaped(escaped, str->text);
        doc += "matrix currentmatrix\n";
        doc_printf(doc, "/%s findfont\n", font);
        doc_printf(doc, "%.2f scalefont setfont\n", str->fsize);
        doc_printf(doc, " 0 0 moveto %.2f %.2f translate 0.00 rotate 0 0 moveto\n", str->x, fh - str->y);
        const bool measured = str->halign == 0 || str->halign == 2;
        if (measured) doc += " (" + escaped + ") stringwidth\n";
        if (str->rotation != 0) {
            doc += "gsave\n";
            doc_printf(doc, "%d rotate\n", 360 - str->rotation);
        }
        if (measured) {
            doc += "pop\n";
            doc_printf(doc, "%s 0 rmoveto\n", str->halign == 0 ? "-2 div" : "neg");
        }
        doc += " (" + escaped + ") show\n";
        if (str->rotation != 0) doc += "grestore\n";
        doc += "setmatrix\n";
    }
}

}  // namespace

int ps_plot(vorn_symbol *symbol) {
    if (!symbol->vector) return VORN_ERROR_INVALID_DATA;
    std::FILE *file = nullptr;
    if (!(symbol->output_options & VORN_BARCODE_MEMORY)) {
        file = std::fopen(symbol->outfile, "w");
        if (!file) {
            std::strcpy(symbol->errtxt, "645: Could not open output file");
            return VORN_ERROR_FILE_ACCESS;
        }
    }
    std::string doc;
    try {
        c_number_locale numbers;
        build_eps(symbol, doc);
    } catch (const std::bad_alloc &) {
        if (file) std::fclose(file);
        std::strcpy(symbol->errtxt, "648: Insufficient memory for EPS document");
        return VORN_ERROR_MEMORY;
    }
    return output_deliver_document(symbol, file, doc, "646: EPS document too long for memory output",
                                   "647: Could not write output file");
}
