// Layout decisions shared by the raster and vector renderers: colours, quiet zones, EAN/UPC grouping.
#include "render/output.h"

#include <cmath>
#include <cstring>

#include "core/common.h"

namespace {

// Computes the layout values that the raster and vector renderers share, and assembles text
// documents. The layout functions read the record and hand back offsets, EAN/UPC grouping and bar
// heights; the colour check also rewrites the two colour strings in upper case. For documents,
// write_document chooses the storage, runs the caller's builder, whose doc_put calls append to one
// text_doc, and delivers the result only after checking the finite flag and where the bytes ended
// up. Errors come back as a code with a message in errtxt.
int ustrlen(const unsigned char *s) { return static_cast<int>(std::strlen(reinterpret_cast<const char *>(s))); }

// Lower-case digits fail here, so upper_in_place has to run first. An empty string passes; the
// caller's length check excludes that case.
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
    // Measuring the text first lets a part that starts beyond its end come out empty instead of
    // reading past the NUL.
    int len = ustrlen(text);
    int n = 0;
    for (int i = from; i < from + count && i < len; i++) part[n++] = text[i];
    part[n] = '\0';
}

// The limit is 536870911, so even four offsets at the limit add up to 2147483644 and still fit an
// int.
int clamp_offset(long long offset) {
    constexpr long long kLimit = 0x7FFFFFFF / 4;
    return static_cast<int>(offset < -kLimit ? -kLimit : offset > kLimit ? kLimit : offset);
}

}  // namespace

// Accepts six digits, or eight when an alpha pair follows. Both lengths are checked before either
// string is changed, so a length error leaves the strings as given, while a bad digit is reported
// after both were converted.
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

// Each horizontal offset is the symbology's own quiet zone plus the user's whitespace plus the
// border. The text length stands in for the variant, since an add-on shortens the right zone.
void output_set_whitespace_offsets(const vorn_symbol *symbol, int *xoffset, int *yoffset, int *roffset, int *boffset) {
    int left = 0, right = 0;
    const int text_len = ustrlen(symbol->text);
    switch (symbol->symbology) {
        case VORN_EANX:
        case VORN_EANX_CHK:
        case VORN_ISBNX:
        case VORN_EANX_CC:
            // Lengths 2 and 5 are stand-alone add-ons. 16 and 19 are 13 digits, a plus sign and 2
            // or 5 add-on digits.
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
        // Twelve digits leave the text below 13 characters; a longer text carries an add-on, which
        // needs only 5 modules on its right.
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
    // Only a box has side bars, so bind alone adds nothing to the left and right offsets.
    const long long border = box ? symbol->border_width : 0;
    *xoffset = clamp_offset(left + static_cast<long long>(symbol->whitespace_width) + border);
    *roffset = clamp_offset(right + static_cast<long long>(symbol->whitespace_width) + border);
    // Top and bottom bars exist for both bind and box, so either option reserves the border's
    // height.
    const bool bound = symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX);
    *yoffset = bound ? clamp_offset(symbol->border_width) : 0;
    *boffset = bound ? clamp_offset(symbol->border_width) : 0;
}

int output_whitespace_height(const vorn_symbol *symbol) {
    return symbol->whitespace_height > 0 ? clamp_offset(symbol->whitespace_height) : 0;
}

// The main symbol's kind is returned, and the add-on digits, the gap before them and the left edge
// of the main bars go out through the pointers. Kind 0 means the symbology is none of the EAN/UPC
// ones.
int output_process_upcean(const vorn_symbol *symbol, int *main_width, int *comp_offset, unsigned char addon[6],
                          int *addon_gap) {
    const int text_len = ustrlen(symbol->text);
    addon[0] = '\0';
    *addon_gap = 0;
    if (text_len > 6) {
        for (int i = 6; i < text_len; i++) {
            // The first plus sign from index 6 on starts the add-on; the loop ends there.
            if (symbol->text[i] != '+') continue;
            int n = 0;
            // With the text hidden, blanks replace the digits, so the add-on keeps its length.
            for (int j = i + 1; j < text_len && n < 5; j++) addon[n++] = symbol->show_hrt ? symbol->text[j] : ' ';
            addon[n] = '\0';
            // The gap is option_2 when it lies between the minimum and 12. With option_2 = 8,
            // EAN-13 gets 8 but UPC-A gets 9; 13 falls back to the minimum.
            const int lowest = is_upca(symbol->symbology) ? 9 : 7;
            *addon_gap = symbol->option_2 >= lowest && symbol->option_2 <= 12 ? symbol->option_2 : lowest;
            break;
        }
    }

    *comp_offset = 0;
    // In a composite the linear bars are in the last row, so its first dark module marks the left
    // guard. The offset stays 0 if that row has no dark module.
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
        // Add-on text of 3 or 6 characters does not change the kind: lengths 13, 16 and 19 are all
        // EAN-13, and lengths not listed count as EAN-8.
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

// Rows of height 0 share what the fixed rows leave of the symbol height. Height 50 with rows 10, 0
// and 0 gives (50 - 10) / 2 = 20 for each open row.
float output_large_bar_height(const vorn_symbol *symbol) {
    int fixed = 0, zero_count = 0;
    for (int i = 0; i < symbol->rows; i++) {
        fixed += symbol->row_height[i];
        if (symbol->row_height[i] == 0) zero_count++;
    }
    // Without an open row there is nothing to share out, and the division below would be by zero.
    if (zero_count == 0) return 0.0f;
    return static_cast<float>(symbol->height - fixed) / static_cast<float>(zero_count);
}

// Cuts the digits as they are printed around the guards, for example 1, 5, 5 and 1 for UPC-A.
// Parts that a kind does not use are left untouched, so the caller must have them terminated
// beforehand.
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
        // Fixed counts also keep the add-on out: the last digit is at index 11 and the plus sign
        // would be at 12.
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

void doc_put(text_doc &doc, fixed_number n) {
    const double v = n.value;
    if (!std::isfinite(v)) {
        // Nothing is appended for such a number; write_document sees the flag after the build and
        // drops the whole document.
        doc.finite = false;
        return;
    }
    constexpr double kScale[] = {1.0, 10.0, 100.0, 1000.0};
    // The quick path below needs an exact product and at most 12 digits, so values that are not
    // exact floats, values from 1e9 up and other decimal counts go through to_chars.
    if (n.decimals < 1 || n.decimals > 3 || static_cast<double>(static_cast<float>(v)) != v || std::fabs(v) >= 1e9) {
        char *p = doc.room(400);  // the integer digits of any finite double, its sign and the decimals
        doc.size =
            static_cast<size_t>(std::to_chars(p, p + 400, v, std::chars_format::fixed, n.decimals).ptr - doc.data);
        return;
    }
    // A float has at most 24 significant bits, so |v| times 10, 100 or 1000 is exact in a double; rounding
    // that to the nearest integer, ties to even, gives the digits that printf gives.
    // Adding and taking away 2^52 leaves no fraction bits, so the sum rounds to the nearest integer, ties to
    // even, as printf does; scaled is below 10^12.
    const double scaled = std::fabs(v) * kScale[n.decimals];
    // With two decimals, 0.125 becomes 12.5 and rounds to 12, printed 0.12, while 0.375 becomes
    // 37.5 and rounds to 38, printed 0.38.
    constexpr double kRounder = 4503599627370496.0;  // 2^52
    const auto units = static_cast<uint64_t>((scaled + kRounder) - kRounder);
    // At most 12 digits, a point and a sign. Each count of decimals divides by a constant.
    char *const start = doc.room(16);
    char *p = start;
    // Testing the sign bit rather than v < 0 keeps the minus on negative zero, as printf does;
    // -0.001 with two decimals prints as -0.00.
    if (std::signbit(v)) *p++ = '-';
    switch (n.decimals) {
        case 1:
            p = write_digits(p, units / 10);
            p[0] = '.', p[1] = static_cast<char>('0' + units % 10);
            p += 2;
            break;
        case 2:
            p = write_digits(p, units / 100);
            *p = '.';
            write_two_digits(p + 1, static_cast<unsigned>(units % 100));
            p += 3;
            break;
        default: {
            p = write_digits(p, units / 1000);
            // The fraction needs its leading zeros: units 12045 writes 12, the point, then 0 and
            // 45.
            const auto fraction = static_cast<unsigned>(units % 1000);
            p[0] = '.', p[1] = static_cast<char>('0' + fraction / 100);
            write_two_digits(p + 2, fraction % 100);
            p += 4;
            break;
        }
    }
    doc.size += static_cast<size_t>(p - start);
}

// Moves the document to a larger buffer in `owned`, at least doubling it so that many small
// appends cost few copies. Pointers obtained from room() before this call are no longer valid.
void text_doc::grow(size_t needed) {
    if (in_place()) {
        // Bytes written in place must be copied before `data` is redirected, or the start of the
        // document would be lost.
        owned.assign(data, size);
    }
    owned.resize(std::max({needed, 2 * owned.size(), size_t(4096)}));
    data = owned.data();
    capacity = owned.size();
}

namespace {

// Bytes to reserve for the document of a vector description: a line or so per element.
size_t document_size_estimate(const vorn_vector *vector) {
    // Only a starting size: if the guess is short, room() grows the buffer during the build. A
    // string counts as four elements.
    size_t elements = 0;
    for (const vorn_vector_rect *r = vector->rectangles; r; r = r->next) elements++;
    for (const vorn_vector_hexagon *h = vector->hexagons; h; h = h->next) elements++;
    for (const vorn_vector_circle *c = vector->circles; c; c = c->next) elements++;
    for (const vorn_vector_string *s = vector->strings; s; s = s->next) elements += 4;
    return 1024 + 100 * elements;
}

void start_document(vorn_symbol *symbol, text_doc &doc) {
    if (symbol->output_options & VORN_BARCODE_MEMORY) {
        doc.data = symbol->rendered_text;
        // One byte is held back for the NUL that write_document stores at rendered_text[size].
        doc.capacity = sizeof(symbol->rendered_text) - 1;
    } else {
        doc.grow(document_size_estimate(symbol->vector));
    }
}

// Common exit for failures before delivery: closes the file if one is open and empties the
// record's text in memory mode, so that no partial document is left there.
int abandon_document(vorn_symbol *symbol, std::FILE *file, int code, const char *message) {
    if (file) std::fclose(file);
    if (symbol->output_options & VORN_BARCODE_MEMORY) symbol->rendered_text[0] = '\0';
    std::strcpy(symbol->errtxt, message);
    return code;
}

}  // namespace

int write_document(vorn_symbol *symbol, void (*build)(const vorn_symbol *, text_doc &), const document_messages &m) {
    if (!symbol->vector) return VORN_ERROR_INVALID_DATA;
    const bool memory = symbol->output_options & VORN_BARCODE_MEMORY;
    std::FILE *file = nullptr;
    if (!memory) {
        // Opening comes before building, so a path that cannot be opened is reported without doing
        // the work.
        file = std::fopen(symbol->outfile, "w");
        if (!file) return abandon_document(symbol, nullptr, VORN_ERROR_FILE_ACCESS, m.open_failed);
    }
    text_doc doc;
    try {
        start_document(symbol, doc);
        build(symbol, doc);
    } catch (const std::bad_alloc &) {
        return abandon_document(symbol, file, VORN_ERROR_MEMORY, m.no_memory);
    }
    if (!doc.finite) return abandon_document(symbol, file, VORN_ERROR_FILE_WRITE, m.too_large);
    if (memory) {
        // A document that outgrew rendered_text was moved to `owned` by grow(), so no longer being
        // in place means that it is too long.
        if (!doc.in_place()) return abandon_document(symbol, nullptr, VORN_ERROR_TOO_LONG, m.too_long);
        symbol->rendered_text[doc.size] = '\0';
        return 0;
    }
    const bool written = std::fwrite(doc.data, 1, doc.size, file) == doc.size;
    // Buffered bytes may reach the disk only on closing, so a full disk can show up here first.
    // The file is closed even when the write came up short.
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::strcpy(symbol->errtxt, m.write_failed);
        return VORN_ERROR_FILE_WRITE;
    }
    return 0;
}
