// SVG writer: the scaled, rotated vector description as an SVG 1.1 document.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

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
void append_xml_escaped(std::string &doc, const unsigned char *text) {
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
            case '"': doc += "&quot;"; break;
            case '&': doc += "&amp;"; break;
            case '\'': doc += "&apos;"; break;
            case '<': doc += "&lt;"; break;
            case '>': doc += "&gt;"; break;
            default:
                if ((codep < 0x20 && codep != '\t' && codep != '\n' && codep != '\r') || codep == 0xFFFE ||
                    codep == 0xFFFF) {
                    break;
                }
                doc.append(reinterpret_cast<const char *>(text), static_cast<size_t>(n));
                break;
        }
        text += n;
    }
}

void append_opacity(std::string &doc, int alpha) {
    if (alpha != 255) doc_printf(doc, " opacity=\"%.3f\"", alpha / 255.0);
}

bool bold_applies(const vorn_symbol *symbol) {
    const int options = symbol->output_options;
    if (!(options & VORN_BOLD_TEXT)) return false;
    return !is_extendable(symbol->symbology) || (options & VORN_SMALL_TEXT);
}

void build_svg(const vorn_symbol *symbol, std::string &doc) {
    const vorn_vector *vector = symbol->vector;
    const int w = whole_size(vector->width);
    const int h = whole_size(vector->height);
    char fg[7] = {}, bg[7] = {};
    std::memcpy(fg, symbol->fgcolour, 6);
    std::memcpy(bg, symbol->bgcolour, 6);
    const int fg_alpha = alpha_of(symbol->fgcolour);
    const int bg_alpha = alpha_of(symbol->bgcolour);

    doc += "<?xml version=\"1.0\" standalone=\"no\"?>\n";
    doc += "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"\n";
    doc += "   \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    doc_printf(doc, "<svg width=\"%d\" height=\"%d\" version=\"1.1\"\n", w, h);
    doc += "   xmlns=\"http://www.w3.org/2000/svg\">\n";
    doc += "   <desc>Vorn Generated Symbol\n";
    doc += "   </desc>\n";
    doc += "\n";
    doc_printf(doc, "   <g id=\"barcode\" fill=\"#%s\">\n", fg);

    if (bg_alpha != 0) {
        doc_printf(doc, "      <rect x=\"0\" y=\"0\" width=\"%d\" height=\"%d\" fill=\"#%s\"", w, h, bg);
        append_opacity(doc, bg_alpha);
        doc += " />\n";
    }

    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) {
        doc_printf(doc, "      <rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\"", r->x, r->y, r->width,
                   r->height);
        if (r->colour != -1) doc_printf(doc, " fill=\"#%s\"", ultra_fill(r->colour));
        append_opacity(doc, fg_alpha);
        doc += " />\n";
    }

    for (const vorn_vector_hexagon *hex = vector->hexagons; hex; hex = hex->next) {
        const float d = hex->diameter;
        const float rr = d * 0.4330127018922193f, s = d / 2.0f, u = d / 4.0f;
        const float x = hex->x, y = hex->y;
        if (hex->rotation == 0 || hex->rotation == 180) {
            doc_printf(doc,
                       "      <path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f Z\"", x,
                       y + s, x + rr, y + u, x + rr, y - u, x, y - s, x - rr, y - u, x - rr, y + u);
        } else {
            doc_printf(doc,
                       "      <path d=\"M %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f L %.2f %.2f Z\"",
                       x - s, y, x - u, y + rr, x + u, y + rr, x + s, y, x + u, y - rr, x - u, y - rr);
        }
        append_opacity(doc, fg_alpha);
        doc += " />\n";
    }

    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) {
        doc_printf(doc, "      <circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\"", c->x, c->y, c->diameter / 2.0f);
        if (c->colour) {
            doc_printf(doc, " fill=\"#%s\"", bg);
            append_opacity(doc, bg_alpha);
        } else {
            append_opacity(doc, fg_alpha);
        }
        doc += " />\n";
    }

    const bool bold = bold_applies(symbol);
    for (const vorn_vector_string *str = vector->strings; str; str = str->next) {
        const char *anchor = str->halign == 2 ? "end" : str->halign == 1 ? "start" : "middle";
        doc_printf(doc, "      <text x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\"\n", str->x, str->y, anchor);
        doc_printf(doc, "         font-family=\"Helvetica, sans-serif\" font-size=\"%.1f\"", str->fsize);
        if (bold) doc += " font-weight=\"bold\"";
        append_opacity(doc, fg_alpha);
        if (str->rotation != 0) {
            doc_printf(doc, " transform=\"rotate(%d,%.2f,%.2f)\"", str->rotation, str->x, str->y);
        }
        doc += " >\n";
        doc += "         ";
        append_xml_escaped(doc, str->text);
        doc += "\n";
        doc += "      </text>\n";
    }

    doc += "   </g>\n";
    doc += "</svg>\n";
}

}  // namespace

int svg_plot(vorn_symbol *symbol) {
    if (!symbol->vector) return VORN_ERROR_INVALID_DATA;
    std::FILE *file = nullptr;
    if (!(symbol->output_options & VORN_BARCODE_MEMORY)) {
        file = std::fopen(symbol->outfile, "w");
        if (!file) {
            std::strcpy(symbol->errtxt, "680: Could not open output file");
            return VORN_ERROR_FILE_ACCESS;
        }
    }
    std::string doc;
    try {
        c_number_locale numbers;
        build_svg(symbol, doc);
    } catch (const std::bad_alloc &) {
        if (file) std::fclose(file);
        std::strcpy(symbol->errtxt, "683: Insufficient memory for SVG document");
        return VORN_ERROR_MEMORY;
    }
    return output_deliver_document(symbol, file, doc, "681: SVG document too long for memory output",
                                   "682: Could not write output file");
}
