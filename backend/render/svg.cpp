// SVG writer: the scaled, rotated vector description as an SVG 1.1 document.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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
    while (*text) {
        unsigned int state = 0, codep = 0;
        int n = 0;
        // Feeds bytes until the decoder accepts (0), rejects (12) or the terminator comes next, so
        // a caption cut inside a character is not read past its end.
        do {
            decode_utf8(&state, &codep, text[n++]);
        } while (state != 0 && state != 12 && text[n]);
        // A cut-off sequence such as E2 82 goes in two passes: E2 is dropped as incomplete, then
        // 82 is rejected on its own and dropped too.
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
                    // Leaves the switch without writing, and the character's n bytes are still
                    // skipped below.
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

// For an extendable symbology the bold flag counts only together with the small text flag; for
// others it is enough alone.
bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

// Handed to write_document as the builder. Later elements paint over earlier ones, so the
// background must come first and the text last.
void build_svg(const vorn_symbol *symbol, text_doc &doc) {
    const vorn_vector *vector = symbol->vector;
    const int w = whole_size(vector->width);
    const int h = whole_size(vector->height);
    // Six characters only, which keeps alpha digits out of the fill attributes. The views point
    // into the symbol and need at least six characters there.
    const std::string_view fg(symbol->fgcolour, 6), bg(symbol->bgcolour, 6);
    const int fg_alpha = alpha_of(symbol->fgcolour);
    const int bg_alpha = alpha_of(symbol->bgcolour);

    // The fill set on the group is inherited, so shapes and text without a fill of their own take
    // the foreground colour.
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

    // A fully transparent background gets no rectangle at all.
    if (bg_alpha != 0) {
        doc_add(doc, "      <rect x=\"0\" y=\"0\" width=\"", w, "\" height=\"", h, "\" fill=\"#", bg, '"');
        append_opacity(doc, bg_alpha);
        doc_add(doc, " />\n");
    }

    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        doc_add(doc, "      <rect x=\"", f2(r->x), "\" y=\"", f2(r->y), "\" width=\"", f2(r->width), "\" height=\"",
                f2(r->height), '"');
        // -1 means no colour of its own: the rectangle then keeps the group's fill.
        if (r->colour != -1) doc_add(doc, " fill=\"#", ultra_fill(r->colour), '"');
        append_opacity(doc, fg_alpha);
        doc_add(doc, " />\n");
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        // The factor is the square root of 3 over 4. With d = 4 the corners lie s = 2 from the
        // centre on one axis, or rr = 1.732 and u = 1 away on the two axes.
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = hex->y;
        // A half turn maps the hexagon onto itself, so 0 and 180 share the shape with corners at
        // top and bottom. Other rotations get the one with corners at left and right.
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
        // A non-zero colour draws in the background colour and its alpha, over circles that come
        // earlier in the list.
        if (c->colour) {
            doc_add(doc, " fill=\"#", bg, '"');
            append_opacity(doc, bg_alpha);
        } else {
            append_opacity(doc, fg_alpha);
        }
        doc_add(doc, " />\n");
    }

    const bool bold = bold_applies(symbol);
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        const char *anchor = str->halign == 2 ? "end" : str->halign == 1 ? "start" : "middle";
        doc_add(doc, "      <text x=\"", f2(str->x), "\" y=\"", f2(str->y), "\" text-anchor=\"", anchor,
                "\"\n         font-family=\"Helvetica, sans-serif\" font-size=\"", f1(str->fsize), '"');
        if (bold) doc_add(doc, " font-weight=\"bold\"");
        append_opacity(doc, fg_alpha);
        // Turns the text about its own anchor point, so x and y stay valid whatever the angle.
        if (str->rotation != 0) {
            doc_add(doc, " transform=\"rotate(", str->rotation, ',', f2(str->x), ',', f2(str->y), ")\"");
        }
        // The line breaks and indent around the text do not shift it, as default SVG 1.1 white
        // space handling strips them.
        doc_add(doc, " >\n         ");
        append_xml_escaped(doc, str->text);
        doc_add(doc, "\n      </text>\n");
    }

    doc_add(doc, "   </g>\n</svg>\n");
}

}  // namespace

int svg_plot(vorn_symbol *symbol) {
    // Matched by position, not by number: 681 stands after 684, so the entries must not be sorted.
    static constexpr document_messages kMessages = {
        "680: Could not open output file", "683: Insufficient memory for SVG document", "684: Image too large for SVG",
        "681: SVG document too long for memory output", "682: Could not write output file"};
    return write_document(symbol, build_svg, kMessages);
}
