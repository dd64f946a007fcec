// SVG writer: the scaled, rotated vector description as an SVG 1.1 document.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "render/output.h"

namespace {

const char *ultra_fill(int colour) {
    switch (colour) {
        case 1: return "00ffff";
        case 2: return "0000ff";
        case 3: return "ff00ff";
        case 4: return "ff0000";
        case 5: return "ffff00";
        case 6: return "00ff00";
        case 8: return "ffffff";
        default: return "000000";
    }
}

int alpha_of(const char *colour) { return std::strlen(colour) > 6 ? 16 * ctoi(colour[6]) + ctoi(colour[7]) : 255; }

// Text content: the five special characters as entities. XML cannot carry C0 controls other than tab,
// line feed and carriage return, nor U+FFFE and U+FFFF, nor bytes that are not well-formed UTF-8 (a
// caption cut short inside a character); those are left out so that the document stays well-formed.
void append_xml_escaped(text_doc &doc, const unsigned char *text) {
    while (*text) {
        unsigned int state = 0, codep = 0;
        int n = 0;
        do {
            decode_utf8(&state, &codep, text[n++]);
        } while (state != 0 && state != 12 && text[n]);
        if (state != 0) {  // ill-formed: drop its first byte and read on from the next
            text++;
            continue;
        }
        switch (codep) {
            case '"': doc_add(doc, "&quot;"); break;
            case '&': doc_add(doc, "&amp;"); break;
            case '\'': doc_add(doc, "&apos;"); break;
            case '<': doc_add(doc, "&lt;"); break;
            case '>': doc_add(doc, "&gt;"); break;
            default:
                if ((codep < 0x20 && codep != '\t' && codep != '\n' && codep != '\r') || codep == 0xFFFE ||
                    codep == 0xFFFF) {
                    break;
                }
                doc_add(doc, std::string_view(reinterpret_cast<const char *>(text), static_cast<size_t>(n)));
                break;
        }
        text += n;
    }
}

void append_opacity(text_doc &doc, int alpha) {
    if (alpha != 255) doc_add(doc, " opacity=\"", f3(alpha / 255.0), '"');
}

// The six corners of a hexagon as a closed path.
void hexagon_path(text_doc &doc, const float (&p)[12]) {
    doc_add(doc, "      <path d=\"M ", f2(p[0]), ' ', f2(p[1]));
    for (int i = 2; i < 12; i += 2) doc_add(doc, " L ", f2(p[i]), ' ', f2(p[i + 1]));
    doc_add(doc, " Z\"");
}

void append_fill(text_doc &doc, std::string_view colour) { doc_add(doc, " fill=\"#", colour, '"'); }

// Light circles (MaxiCode's rings) take the background's colour and opacity, dark ones the foreground's.
void append_circle_paint(text_doc &doc, const vorn_vector_circle *c, std::string_view bg, int bg_alpha, int fg_alpha) {
    if (c->colour) {
        append_fill(doc, bg);
        append_opacity(doc, bg_alpha);
    } else {
        append_opacity(doc, fg_alpha);
    }
}

const char *text_anchor(const vorn_vector_string *str) {
    return str->halign == 2 ? "end" : str->halign == 1 ? "start" : "middle";
}

bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

// The size and colours both styles of document start from.
struct drawing {
    int w, h;
    std::string_view fg, bg;
    int fg_alpha, bg_alpha;
};

drawing drawing_of(const vorn_symbol *symbol) {
    return {whole_size(symbol->vector->width),
            whole_size(symbol->vector->height),
            {symbol->fgcolour, 6},
            {symbol->bgcolour, 6},
            alpha_of(symbol->fgcolour),
            alpha_of(symbol->bgcolour)};
}

void build_svg(const vorn_symbol *symbol, text_doc &doc) {
    const vorn_vector *vector = symbol->vector;
    const drawing d = drawing_of(symbol);
    const int w = d.w, h = d.h, fg_alpha = d.fg_alpha, bg_alpha = d.bg_alpha;
    const std::string_view fg = d.fg, bg = d.bg;

    doc_add(doc,
            "<?xml version=\"1.0\" standalone=\"no\"?>\n"
            "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n"
            "   \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
            "<svg width=\"",
            w, "\" height=\"", h,
            "\" version=\"1.1\"\n"
            "   xmlns=\"http://www.w3.org/2000/svg\">\n"
            "   <desc>Vorn Generated Symbol\n"
            "   </desc>\n"
            "\n"
            "   <g id=\"barcode\" fill=\"#",
            fg, "\">\n");

    if (bg_alpha != 0) {
        doc_add(doc, "      <rect x=\"0\" y=\"0\" width=\"", w, "\" height=\"", h, "\" fill=\"#", bg, '"');
        append_opacity(doc, bg_alpha);
        doc_add(doc, " />\n");
    }

    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        doc_add(doc, "      <rect x=\"", f2(r->x), "\" y=\"", f2(r->y), "\" width=\"", f2(r->width), "\" height=\"",
                f2(r->height), '"');
        if (r->colour != -1) doc_add(doc, " fill=\"#", ultra_fill(r->colour), '"');
        append_opacity(doc, fg_alpha);
        doc_add(doc, " />\n");
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = hex->y;
        if (hex->rotation == 0 || hex->rotation == 180) {
            hexagon_path(doc, {x, y + s, x + rr, y + u, x + rr, y - u, x, y - s, x - rr, y - u, x - rr, y + u});
        } else {
            hexagon_path(doc, {x - s, y, x - u, y + rr, x + u, y + rr, x + s, y, x + u, y - rr, x - u, y - rr});
        }
        append_opacity(doc, fg_alpha);
        doc_add(doc, " />\n");
    }

    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) {
        doc_add(doc, "      <circle cx=\"", f2(c->x), "\" cy=\"", f2(c->y), "\" r=\"", f2(c->diameter / 2.0f), '"');
        append_circle_paint(doc, c, bg, bg_alpha, fg_alpha);
        doc_add(doc, " />\n");
    }

    const bool bold = bold_applies(symbol);
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        doc_add(doc, "      <text x=\"", f2(str->x), "\" y=\"", f2(str->y), "\" text-anchor=\"", text_anchor(str),
                "\"\n         font-family=\"Helvetica, sans-serif\" font-size=\"", f1(str->fsize), '"');
        if (bold) doc_add(doc, " font-weight=\"bold\"");
        append_opacity(doc, fg_alpha);
        if (str->rotation != 0) {
            doc_add(doc, " transform=\"rotate(", str->rotation, ',', f2(str->x), ',', f2(str->y), ")\"");
        }
        doc_add(doc, " >\n         ");
        append_xml_escaped(doc, str->text);
        doc_add(doc, "\n      </text>\n");
    }

    doc_add(doc, "   </g>\n</svg>\n");
}

// ---- Compact documents: one path per colour --------------------------------------------------------

// A coordinate in hundredths, rounded as the two-decimal numbers of the rectangle document are, so that
// both documents describe the same shapes; false when it is not finite.
bool to_hundredths(float v, long long &out) {
    if (!std::isfinite(v) || std::fabs(v) >= 1e15f) return false;
    // As in doc_put: a float times 100 is exact in a double, and adding and taking away 2^52 rounds it to
    // the nearest integer, ties to even, as printf rounds.
    constexpr double kRounder = 4503599627370496.0;
    const double scaled = std::fabs(static_cast<double>(v)) * 100.0;
    const auto units = static_cast<long long>((scaled + kRounder) - kRounder);
    out = std::signbit(v) ? -units : units;
    return true;
}

// Two digits at a time, as printf-free integer writers do.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839404142434445464748495051525354"
    "5556575859606162636465666768697071727374757677787980818283848586878889909192939495969798"
    "99";

// The digits of v at p; returns the end.
char *put_digits(char *p, unsigned long long v) {
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        std::memcpy(p, kDigitPairs + 2 * v, 2);
        return p + 2;
    }
    return std::to_chars(p, p + 21, v).ptr;
}

// A number of hundredths, without trailing zeros: whole numbers take the integer path.
void put_hundredths(text_doc &doc, long long v) {
    char *const start = doc.room(24);
    char *p = start;
    if (v < 0) *p++ = '-';
    const unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    const unsigned long long whole = u / 100;
    const auto fraction = static_cast<unsigned>(u - whole * 100);
    p = put_digits(p, whole);
    if (fraction) {
        *p++ = '.';
        p[0] = kDigitPairs[2 * fraction];
        p[1] = kDigitPairs[2 * fraction + 1];
        p += fraction % 10 ? 2 : 1;
    }
    doc.size += static_cast<size_t>(p - start);
}

void put_number(text_doc &doc, float v) {
    long long h;
    if (!to_hundredths(v, h)) {
        doc.finite = false;
        return;
    }
    put_hundredths(doc, h);
}

// A pair of path coordinates; a minus sign separates the numbers by itself.
void put_pair(text_doc &doc, long long x, long long y) {
    put_hundredths(doc, x);
    if (y >= 0) doc_put(doc, ' ');
    put_hundredths(doc, y);
}

struct box {
    long long x, y, w, h;
    int colour;  // 0 the foreground, 1 to 8 an Ultracode colour
};

// The rectangles of one colour as path data. A rectangle is drawn down its left side, along its bottom
// and up its right side, and left open: filling closes it along its top. The next rectangle of the same
// row continues the same subpath along the top edge, so a row of bars costs four short commands a bar,
// two of them the row's height, written once a row and copied.
void rectangles_path(text_doc &doc, const std::vector<box> &boxes, int colour) {
    bool open = false;
    long long cx = 0, cy = 0, row_y = 0, row_h = 0;
    char down[28], up[28];
    size_t down_size = 0, up_size = 0;
    for (const box &b : boxes) {
        if (b.colour != colour) continue;
        if (open && b.y == row_y && b.h == row_h && b.x >= cx) {
            if (b.x > cx) doc_add(doc, 'h'), put_hundredths(doc, b.x - cx);
        } else {
            if (!open) {
                doc_put(doc, 'M');
                put_pair(doc, b.x, b.y);
            } else {
                doc_put(doc, 'm');
                put_pair(doc, b.x - cx, b.y - cy);
            }
            if (!open || b.h != row_h) {
                text_doc scratch;
                scratch.data = down, scratch.capacity = sizeof(down);
                doc_put(scratch, 'v');
                put_hundredths(scratch, b.h);
                down_size = scratch.size;
                scratch.data = up, scratch.size = 0;
                doc_put(scratch, 'v');
                put_hundredths(scratch, -b.h);
                up_size = scratch.size;
            }
        }
        doc_put(doc, std::string_view(down, down_size));
        doc_put(doc, 'h');
        put_hundredths(doc, b.w);
        doc_put(doc, std::string_view(up, up_size));
        open = true;
        cx = b.x + b.w, cy = b.y, row_y = b.y, row_h = b.h;
    }
}

void build_svg_compact(const vorn_symbol *symbol, text_doc &doc) {
    const vorn_vector *vector = symbol->vector;
    const drawing d = drawing_of(symbol);
    const int w = d.w, h = d.h, fg_alpha = d.fg_alpha, bg_alpha = d.bg_alpha;
    const std::string_view fg = d.fg, bg = d.bg;

    doc_add(doc, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", w, "\" height=\"", h, "\" viewBox=\"0 0 ", w,
            ' ', h, "\" fill=\"#", fg, "\">\n");
    if (bg_alpha != 0) {
        doc_add(doc, "<rect width=\"", w, "\" height=\"", h, '"');
        append_fill(doc, bg);
        append_opacity(doc, bg_alpha);
        doc_add(doc, "/>\n");
    }

    // Foreground first, then each Ultracode colour in turn; colours never overlap, so the order of the
    // paths does not change the picture.
    // Room for a typical symbol's bars at once (counting the list first would cost a walk of it).
    std::vector<box> boxes;
    boxes.reserve(512);
    bool present[9] = {};
    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        box b;
        if (!to_hundredths(r->x, b.x) || !to_hundredths(r->y, b.y) || !to_hundredths(r->width, b.w) ||
            !to_hundredths(r->height, b.h)) {
            doc.finite = false;
            return;
        }
        if (b.w <= 0 || b.h <= 0) continue;  // draws nothing as a rectangle either
        b.colour = r->colour >= 1 && r->colour <= 8 ? r->colour : 0;
        present[b.colour] = true;
        boxes.push_back(b);
    }
    // Rows come top down with their bars left to right, so the list is usually in order already.
    auto before = [](const box &a, const box &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    if (!std::is_sorted(boxes.begin(), boxes.end(), before)) std::stable_sort(boxes.begin(), boxes.end(), before);
    for (int colour = 0; colour <= 8; colour++) {
        if (!present[colour]) continue;
        doc_add(doc, "<path");
        if (colour) append_fill(doc, ultra_fill(colour));
        append_opacity(doc, fg_alpha);
        doc_add(doc, " d=\"");
        rectangles_path(doc, boxes, colour);
        doc_add(doc, "\"/>\n");
    }

    // Hexagons touch along slanted edges: as one path those edges would lose the antialiased seam that
    // separate shapes leave, so each keeps a path of its own, in relative steps.
    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = hex->y;
        const bool upright = hex->rotation == 0 || hex->rotation == 180;
        const float p[12] = {x, y + s, x + rr, y + u, x + rr, y - u, x, y - s, x - rr, y - u, x - rr, y + u};
        const float q[12] = {x - s, y, x - u, y + rr, x + u, y + rr, x + s, y, x + u, y - rr, x - u, y - rr};
        const float(&c)[12] = upright ? p : q;
        long long pts[12];
        for (int i = 0; i < 12; i++) {
            if (!to_hundredths(c[i], pts[i])) {
                doc.finite = false;
                return;
            }
        }
        doc_add(doc, "<path d=\"M");
        put_pair(doc, pts[0], pts[1]);
        doc_put(doc, 'l');
        for (int i = 2; i < 12; i += 2) {
            if (i > 2 && pts[i] - pts[i - 2] >= 0) doc_put(doc, ' ');
            put_pair(doc, pts[i] - pts[i - 2], pts[i + 1] - pts[i - 1]);
        }
        doc_add(doc, "z\"");
        append_opacity(doc, fg_alpha);
        doc_add(doc, "/>\n");
    }

    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) {
        doc_add(doc, "<circle cx=\"");
        put_number(doc, c->x);
        doc_add(doc, "\" cy=\"");
        put_number(doc, c->y);
        doc_add(doc, "\" r=\"");
        put_number(doc, c->diameter / 2.0f);
        doc_put(doc, '"');
        append_circle_paint(doc, c, bg, bg_alpha, fg_alpha);
        doc_add(doc, "/>\n");
    }

    const bool bold = bold_applies(symbol);
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        doc_add(doc, "<text x=\"");
        put_number(doc, str->x);
        doc_add(doc, "\" y=\"");
        put_number(doc, str->y);
        doc_add(doc, "\" text-anchor=\"", text_anchor(str), "\" font-family=\"Helvetica, sans-serif\" font-size=\"",
                f1(str->fsize), '"');
        if (bold) doc_add(doc, " font-weight=\"bold\"");
        append_opacity(doc, fg_alpha);
        if (str->rotation != 0) {
            doc_add(doc, " transform=\"rotate(", str->rotation, ',');
            put_number(doc, str->x);
            doc_put(doc, ',');
            put_number(doc, str->y);
            doc_put(doc, ')');
            doc_put(doc, '"');
        }
        doc_put(doc, '>');
        append_xml_escaped(doc, str->text);
        doc_add(doc, "</text>\n");
    }

    doc_add(doc, "</svg>\n");
}

}  // namespace

int svg_plot(vorn_symbol *symbol) {
    static constexpr document_messages kMessages = {
        "680: Could not open output file", "683: Insufficient memory for SVG document", "684: Image too large for SVG",
        "681: SVG document too long for memory output", "682: Could not write output file"};
    return write_document(symbol, symbol->output_options & VORN_SVG_PATHS ? build_svg_compact : build_svg, kMessages);
}
