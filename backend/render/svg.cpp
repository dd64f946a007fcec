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

// Returns bare hex digits, since the caller writes the '#'. Codes without a case of their own, 7
// and 0 among them, come out black.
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

// The seventh and eighth digits are the alpha, so "ff000080" gives 16 * 8 + 0 = 128, and a plain
// six-digit colour is opaque. Both alpha digits must be there if one is.
int alpha_of(const char *colour) { return std::strlen(colour) > 6 ? 16 * ctoi(colour[6]) + ctoi(colour[7]) : 255; }

// Text content: the five special characters as entities. XML cannot carry C0 controls other than tab,
// line feed and carriage return, nor U+FFFE and U+FFFF, nor bytes that are not well-formed UTF-8 (a
// caption cut short inside a character); those are left out so that the document stays well-formed.
void append_xml_escaped(text_doc &doc, const unsigned char *text) {
    // Printable ASCII other than the five is copied a run at a time.
    const auto plain = [](unsigned char c) {
        return c >= 0x20 && c < 0x80 && c != '"' && c != '&' && c != '\'' && c != '<' && c != '>';
    };
    while (*text) {
        if (plain(*text)) {
            const unsigned char *end = text + 1;
            while (plain(*end)) end++;
            doc_put(doc, std::string_view(reinterpret_cast<const char *>(text), static_cast<size_t>(end - text)));
            text = end;
            continue;
        }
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

// Writes nothing for 255, as full opacity is the SVG default. An alpha of 128 becomes 128 / 255,
// about 0.502. The leading space lets it follow directly on another attribute.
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

// For an extendable symbology the bold flag counts only together with the small text flag; for
// others it is enough alone.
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

// The same, with whole numbers, the usual coordinates, found without the rounding.
bool hundredths_of(float v, long long &out) {
    if (std::fabs(v) < 8388608.0f) {  // 2^23: the float converts to an int exactly when it is whole
        const int i = static_cast<int>(v);
        if (static_cast<float>(i) == v) {
            out = 100LL * i;
            return true;
        }
    }
    return to_hundredths(v, out);
}

// Room a number of hundredths takes at most: a sign, 13 digits, a point and two decimals, rounded up.
constexpr size_t kNumberRoom = 24;

// A number of hundredths at p, without trailing zeros: whole numbers take the integer path. Returns the end.
char *write_hundredths(char *p, long long v) {
    if (v < 0) *p++ = '-';
    const unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    const unsigned long long whole = u / 100;
    p = write_digits(p, whole);
    const auto fraction = static_cast<unsigned>(u - whole * 100);
    if (fraction) {
        *p++ = '.';
        write_two_digits(p, fraction);
        p += fraction % 10 ? 2 : 1;
    }
    return p;
}

void put_hundredths(text_doc &doc, long long v) {
    char *const start = doc.room(kNumberRoom);
    doc.size += static_cast<size_t>(write_hundredths(start, v) - start);
}

void put_number(text_doc &doc, float v) {
    long long h;
    if (!hundredths_of(v, h)) {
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

// A number of a path: hundredths, or where every rectangle of the path lies on whole numbers, the whole
// numbers themselves, which need no scaling and no fraction.
template <bool Whole>
char *write_value(char *p, long long v) {
    if (!Whole) return write_hundredths(p, v);
    if (v < 0) *p++ = '-';
    return write_digits(p, v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
}

template <bool Whole>
char *write_pair(char *p, long long x, long long y) {
    p = write_value<Whole>(p, x);
    if (y >= 0) *p++ = ' ';
    return write_value<Whole>(p, y);
}

struct box {
    long long x, y, w, h;
    int colour;  // 0 the foreground, 1 to 8 an Ultracode colour
};

// The steps down and back up a rectangle's height, "v<h>" and "v-<h>", made once a row and copied.
template <bool Whole>
struct height_steps {
    char down[kNumberRoom + 8] = {}, up[kNumberRoom + 8] = {};  // copied whole, so kept initialised
    size_t down_size = 0, up_size = 0;

    void set(long long h) {
        down[0] = up[0] = 'v';
        down_size = static_cast<size_t>(write_value<Whole>(down + 1, h) - down);
        up_size = static_cast<size_t>(write_value<Whole>(up + 1, -h) - up);
    }
};

// Rectangles of one colour as path data, added one by one in rows top down, each row left to right. A
// rectangle is drawn down its left side, along its bottom and up its right side, and left open: filling
// closes it along its top. The next rectangle of the same row continues the same subpath along the top
// edge, so a row of bars costs four short commands a bar, two of them the row's height, written once a
// row and copied. Each rectangle's commands go straight into the document where it has room for them,
// else into a scratch buffer that is then copied.
template <bool Whole>
class path_writer {
   public:
    // Room a rectangle's commands take at most.
    static constexpr size_t kBarRoom = 4 * kNumberRoom + 2 * sizeof(height_steps<Whole>::down) + 8;

    void add(text_doc &doc, const box &b) {
        const bool in_place = doc.capacity - doc.size >= kBarRoom;
        char *const start = in_place ? doc.data + doc.size : scratch_;
        char *p = start;
        if (open_ && b.y == row_y_ && b.h == row_h_ && b.x >= cx_) {
            if (b.x > cx_) *p++ = 'h', p = write_value<Whole>(p, b.x - cx_);
        } else {
            if (!open_) {
                *p++ = 'M';
                p = write_pair<Whole>(p, b.x, b.y);
            } else {
                *p++ = 'm';
                p = write_pair<Whole>(p, b.x - cx_, b.y - row_y_);
            }
            if (!open_ || b.h != row_h_) steps_.set(b.h);
        }
        std::memcpy(p, steps_.down, sizeof steps_.down);  // whole arrays: a fixed-size copy
        p += steps_.down_size;
        *p++ = 'h';
        p = write_value<Whole>(p, b.w);
        std::memcpy(p, steps_.up, sizeof steps_.up);
        p += steps_.up_size;
        const auto size = static_cast<size_t>(p - start);
        if (in_place) {
            doc.size += size;
        } else {
            doc_put(doc, std::string_view(scratch_, size));
        }
        open_ = true;
        cx_ = b.x + b.w, row_y_ = b.y, row_h_ = b.h;
    }

   private:
    bool open_ = false;
    long long cx_ = 0, row_y_ = 0, row_h_ = 0;  // where the pen is; the row being drawn
    height_steps<Whole> steps_;
    char scratch_[kBarRoom];
};

// Rows come top down with their bars left to right.
bool box_before(const box &a, const box &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; }

// A coordinate that is a whole number (within int range) as that number.
bool whole_of(float v, long long &out) {
    if (!(std::fabs(v) < 2147483648.0f)) return false;
    out = static_cast<long long>(v);
    return static_cast<float>(out) == v;
}

// A rectangle in hundredths, or with `Whole` in whole numbers, its colour 0 for the foreground; false when a
// coordinate is not finite, or with `Whole` not a whole number.
template <bool Whole>
bool box_of(const vorn_vector_rect *r, box &b) {
    const auto convert = [](float v, long long &out) { return Whole ? whole_of(v, out) : hundredths_of(v, out); };
    if (!convert(r->x, b.x) || !convert(r->y, b.y) || !convert(r->width, b.w) || !convert(r->height, b.h)) {
        return false;
    }
    b.colour = r->colour >= 1 && r->colour <= 8 ? r->colour : 0;
    return true;
}

void open_path(text_doc &doc, int colour, int fg_alpha) {
    doc_add(doc, "<path");
    if (colour) append_fill(doc, ultra_fill(colour));
    append_opacity(doc, fg_alpha);
    doc_add(doc, " d=\"");
}

enum class pass { written, other_list, not_whole };

// The usual drawing, rectangles of the foreground alone listed in order, as one path in a single pass
// over the list, each rectangle converted once; `Whole` writes them in whole numbers. Anything else
// leaves the document as it was: another list, or with `Whole`, a rectangle off whole numbers. The pass
// never grows the document (a document written in place would lose its place), leaving one that needs
// more room to the writer of other lists.
template <bool Whole>
pass foreground_path(const vorn_vector *vector, text_doc &doc, int fg_alpha) {
    const size_t mark = doc.size;
    open_path(doc, 0, fg_alpha);
    path_writer<Whole> path;
    bool any = false;
    box last{};
    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        box b;
        if (!box_of<Whole>(r, b)) {
            if (Whole) {
                doc.size = mark;
                return pass::not_whole;
            }
            doc.finite = false;
            return pass::written;
        }
        if (b.w <= 0 || b.h <= 0) continue;  // draws nothing as a rectangle either
        if (b.colour != 0 || (any && box_before(b, last)) || doc.capacity - doc.size < path_writer<Whole>::kBarRoom) {
            doc.size = mark;
            return pass::other_list;
        }
        path.add(doc, b);
        last = b, any = true;
    }
    if (any) {
        doc_add(doc, "\"/>\n");
    } else {
        doc.size = mark;
    }
    return pass::written;
}

// Any other list: its rectangles sorted into rows, one path for each colour.
void paths_by_colour(const vorn_vector *vector, text_doc &doc, int fg_alpha) {
    std::vector<box> boxes;
    bool present[9] = {};
    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        box b;
        if (!box_of<false>(r, b)) {
            doc.finite = false;
            return;
        }
        if (b.w <= 0 || b.h <= 0) continue;
        present[b.colour] = true;
        boxes.push_back(b);
    }
    if (!std::is_sorted(boxes.begin(), boxes.end(), box_before)) {
        std::stable_sort(boxes.begin(), boxes.end(), box_before);
    }
    // Foreground first, then each Ultracode colour in turn; colours never overlap, so the order of the
    // paths does not change the picture.
    for (int colour = 0; colour <= 8; colour++) {
        if (!present[colour]) continue;
        open_path(doc, colour, fg_alpha);
        path_writer<false> path;
        for (const box &b : boxes) {
            if (b.colour == colour) path.add(doc, b);
        }
        doc_add(doc, "\"/>\n");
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

    pass result = foreground_path<true>(vector, doc, fg_alpha);
    if (result == pass::not_whole) result = foreground_path<false>(vector, doc, fg_alpha);
    if (result == pass::other_list) paths_by_colour(vector, doc, fg_alpha);
    if (!doc.finite) return;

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
