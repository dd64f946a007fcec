// Layout decisions shared by the raster and vector renderers: colours, quiet zones, EAN/UPC grouping.
#include "render/output.h"

#include <locale.h>

#include <cstdarg>
#include <cstring>

#include "core/common.h"

namespace {

int ustrlen(const unsigned char *s) { return static_cast<int>(std::strlen(reinterpret_cast<const char *>(s))); }

bool is_hex_string(const char *s) {
    for (; *s; s++) {
        if (!((*s >= '0' && *s <= '9') || (*s >= 'A' && *s <= 'F'))) return false;
    }
    return true;
}

void upper_in_place(char *s) {
    for (; *s; s++) {
        if (*s >= 'a' && *s <= 'z') *s = static_cast<char>(*s - 'a' + 'A');
    }
}

bool is_upca(int symbology) {
    return symbology == VORN_UPCA || symbology == VORN_UPCA_CHK || symbology == VORN_UPCA_CC;
}
bool is_upce(int symbology) {
    return symbology == VORN_UPCE || symbology == VORN_UPCE_CHK || symbology == VORN_UPCE_CC;
}
bool is_ean(int symbology) {
    return symbology == VORN_EANX || symbology == VORN_EANX_CHK || symbology == VORN_ISBNX || symbology == VORN_EANX_CC;
}

// Copies `count` characters from `from` (stopping at the text's end) and terminates the part.
void copy_part(unsigned char *part, const unsigned char *text, int from, int count) {
    int len = ustrlen(text);
    int n = 0;
    for (int i = from; i < from + count && i < len; i++) part[n++] = text[i];
    part[n] = '\0';
}

int clamp_offset(long long offset) {
    constexpr long long kLimit = 0x7FFFFFFF / 4;
    return static_cast<int>(offset < -kLimit ? -kLimit : offset > kLimit ? kLimit : offset);
}

}  // namespace

int output_check_colour_options(vorn_symbol *symbol) {
    size_t fg_len = std::strlen(symbol->fgcolour);
    if (fg_len != 6 && fg_len != 8) {
        std::strcpy(symbol->errtxt, "651: Malformed foreground colour target");
        return VORN_ERROR_INVALID_OPTION;
    }
    size_t bg_len = std::strlen(symbol->bgcolour);
    if (bg_len != 6 && bg_len != 8) {
        std::strcpy(symbol->errtxt, "652: Malformed background colour target");
        return VORN_ERROR_INVALID_OPTION;
    }
    upper_in_place(symbol->fgcolour);
    upper_in_place(symbol->bgcolour);
    if (!is_hex_string(symbol->fgcolour)) {
        std::strcpy(symbol->errtxt, "653: Malformed foreground colour target");
        return VORN_ERROR_INVALID_OPTION;
    }
    if (!is_hex_string(symbol->bgcolour)) {
        std::strcpy(symbol->errtxt, "654: Malformed background colour target");
        return VORN_ERROR_INVALID_OPTION;
    }
    return 0;
}

void output_set_whitespace_offsets(const vorn_symbol *symbol, int *xoffset, int *yoffset, int *roffset, int *boffset) {
    int left = 0, right = 0;
    const int text_len = ustrlen(symbol->text);
    switch (symbol->symbology) {
        case VORN_EANX:
        case VORN_EANX_CHK:
        case VORN_ISBNX:
        case VORN_EANX_CC:
            if (text_len == 2 || text_len == 5) {
                left = 7, right = 5;
            } else if (text_len == 13) {
                left = 11, right = 7;
            } else if (text_len == 16 || text_len == 19) {
                left = 11, right = 5;
            } else {
                left = 7, right = 7;
            }
            break;
        case VORN_CODE16K:
        case VORN_CODE49: left = 10, right = 1; break;
        case VORN_UPCA:
        case VORN_UPCA_CHK:
        case VORN_UPCA_CC: left = 9, right = text_len < 13 ? 9 : 5; break;
        case VORN_UPCE:
        case VORN_UPCE_CHK:
        case VORN_UPCE_CC: left = 9, right = text_len < 9 ? 7 : 5; break;
        case VORN_CODABLOCKF:
        case VORN_ITF14:
        case VORN_HIBC_BLOCKF: left = 10, right = 10; break;
        default: break;
    }
    // Whitespace and border may be anything from INT_MIN to INT_MAX: sum them in 64 bits and hold each
    // offset within a quarter of the int range, so that the renderers' sums of offsets and widths cannot
    // overflow (no drawing that large can be rendered anyway).
    const bool box = symbol->output_options & VORN_BARCODE_BOX;
    const long long border = box ? symbol->border_width : 0;
    *xoffset = clamp_offset(left + static_cast<long long>(symbol->whitespace_width) + border);
    *roffset = clamp_offset(right + static_cast<long long>(symbol->whitespace_width) + border);
    const bool bound = symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX);
    *yoffset = bound ? clamp_offset(symbol->border_width) : 0;
    *boffset = bound ? clamp_offset(symbol->border_width) : 0;
}

int output_process_upcean(const vorn_symbol *symbol, int *main_width, int *comp_offset, unsigned char addon[6],
                          int *addon_gap) {
    const int text_len = ustrlen(symbol->text);
    addon[0] = '\0';
    *addon_gap = 0;
    if (text_len > 6) {
        for (int i = 6; i < text_len; i++) {
            if (symbol->text[i] != '+') continue;
            int n = 0;
            for (int j = i + 1; j < text_len && n < 5; j++) addon[n++] = symbol->show_hrt ? symbol->text[j] : ' ';
            addon[n] = '\0';
            const int lowest = is_upca(symbol->symbology) ? 9 : 7;
            *addon_gap = symbol->option_2 >= lowest && symbol->option_2 <= 12 ? symbol->option_2 : lowest;
            break;
        }
    }

    *comp_offset = 0;
    if (is_composite(symbol->symbology) && symbol->rows > 0) {
        const int last = symbol->rows - 1;
        for (int c = 0; c < symbol->width; c++) {
            if (module_is_set(symbol, last, c)) {
                *comp_offset = c;
                break;
            }
        }
    }

    if (is_upca(symbol->symbology)) {
        *main_width = *comp_offset + 95;
        return 12;
    }
    if (is_upce(symbol->symbology)) {
        *main_width = *comp_offset + 51;
        return 6;
    }
    if (is_ean(symbol->symbology)) {
        switch (text_len) {
            case 2:
            case 5: *main_width = symbol->width; return text_len;
            case 13:
            case 16:
            case 19: *main_width = *comp_offset + 95; return 13;
            default: *main_width = *comp_offset + 68; return 8;
        }
    }
    *main_width = symbol->width;
    return 0;
}

float output_large_bar_height(const vorn_symbol *symbol) {
    int fixed = 0, zero_count = 0;
    for (int i = 0; i < symbol->rows; i++) {
        fixed += symbol->row_height[i];
        if (symbol->row_height[i] == 0) zero_count++;
    }
    if (zero_count == 0) return 0.0f;
    return static_cast<float>(symbol->height - fixed) / static_cast<float>(zero_count);
}

void output_upcean_split_text(int upceanflag, const unsigned char text[], unsigned char textpart1[],
                              unsigned char textpart2[], unsigned char textpart3[], unsigned char textpart4[]) {
    switch (upceanflag) {
        case 6:
            copy_part(textpart1, text, 0, 1);
            copy_part(textpart2, text, 1, 6);
            copy_part(textpart3, text, 7, 1);
            break;
        case 8:
            copy_part(textpart1, text, 0, 4);
            copy_part(textpart2, text, 4, 4);
            break;
        case 12:
            copy_part(textpart1, text, 0, 1);
            copy_part(textpart2, text, 1, 5);
            copy_part(textpart3, text, 6, 5);
            copy_part(textpart4, text, 11, 1);
            break;
        case 13:
            copy_part(textpart1, text, 0, 1);
            copy_part(textpart2, text, 1, 6);
            copy_part(textpart3, text, 7, 6);
            break;
        default: break;
    }
}

namespace {

locale_t c_locale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

c_number_locale::c_number_locale() : previous(static_cast<locale_t>(0)) {
    if (c_locale()) previous = uselocale(c_locale());
}

c_number_locale::~c_number_locale() {
    if (previous) uselocale(previous);
}

void doc_printf(std::string &doc, const char *format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof(buf), format, args);
    va_end(args);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof(buf)) {
        doc.append(buf, static_cast<size_t>(n));
        return;
    }
    const size_t start = doc.size();
    doc.resize(start + static_cast<size_t>(n) + 1);
    va_start(args, format);
    std::vsnprintf(&doc[start], static_cast<size_t>(n) + 1, format, args);
    va_end(args);
    doc.resize(start + static_cast<size_t>(n));
}

int output_deliver_document(vorn_symbol *symbol, std::FILE *file, const std::string &doc, const char *too_long,
                            const char *write_failed) {
    if (symbol->output_options & VORN_BARCODE_MEMORY) {
        if (doc.size() >= sizeof(symbol->rendered_text)) {
            symbol->rendered_text[0] = '\0';
            std::strcpy(symbol->errtxt, too_long);
            return VORN_ERROR_TOO_LONG;
        }
        std::memcpy(symbol->rendered_text, doc.data(), doc.size());
        symbol->rendered_text[doc.size()] = '\0';
        return 0;
    }
    const bool written = std::fwrite(doc.data(), 1, doc.size(), file) == doc.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::strcpy(symbol->errtxt, write_failed);
        return VORN_ERROR_FILE_WRITE;
    }
    return 0;
}
