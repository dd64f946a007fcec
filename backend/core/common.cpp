/*
 * Draws rows of bars into a symbol, classifies symbologies, and supplies digit, character-set,
 * bit-string, UTF-8 and colour helpers. expand turns a string of element widths into modules on
 * the next free row, and set_minimum_height settles rows whose height is still zero. UTF-8 is
 * decoded a byte at a time by decode_utf8, whose caller keeps the state between bytes;
 * is_valid_utf8 and utf8_to_unicode are loops around it. Nothing here is remembered between calls
 * beyond what is written to the symbol or the caller's buffers.
 */
#include "core/common.h"

#include <cstring>

namespace {

// Letters give widths 10 to 15. Any other character has no width, but in expand it still switches
// between bar and space.
int width_of(char c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// Rows are indexed by colour number, with red, green and blue as the columns.
constexpr unsigned char rgb_table[9][3] = {{0, 0, 0},     {0, 255, 255}, {0, 0, 255}, {255, 0, 255},  {255, 0, 0},
                                           {255, 255, 0}, {0, 255, 0},   {0, 0, 0},   {255, 255, 255}};

}  // namespace

// Widths alternate between bar and space, starting with a bar: "212" sets modules 0, 1, 3 and 4
// and makes the row 5 wide.
void expand(vorn_symbol *symbol, const char *data) {
    const int row = symbol->rows;
    // A full matrix takes no further rows (stacking stops at the last one).
    if (row < 0 || row >= VORN_MAX_ROWS) return;
    int column = 0;
    bool bar = true;
    for (const char *p = data; *p; ++p) {
        const int w = width_of(*p);
        if (bar) {
            // Modules beyond the matrix are dropped, while column keeps counting and is clamped
            // after the loop.
            for (int i = 0; i < w && column + i < VORN_MAX_WIDTH; ++i) set_module(symbol, row, column + i);
        }
        column += w;
        bar = !bar;
    }
    if (column > VORN_MAX_WIDTH) column = VORN_MAX_WIDTH;
    // Pharmacode's trailing two-module space is not part of the symbol.
    const int used = symbol->symbology == VORN_PHARMA ? column - 2 : column;
    // The symbol is as wide as its widest row, so a narrower row never shrinks it.
    if (used > symbol->width) symbol->width = used;
    symbol->rows++;
}

void set_minimum_height(vorn_symbol *symbol, int min_height) {
    if (symbol->rows < 1) return;
    long long fixed = 0;  // 64 bits: `height` may be anything down to INT_MIN
    int zero_count = 0;
    for (int i = 0; i < symbol->rows; ++i) {
        fixed += symbol->row_height[i];
        if (symbol->row_height[i] == 0) zero_count++;
    }
    // The height left over is shared among the zero rows. With height 50, fixed rows of 20 and two
    // zero rows, each would get 15: a minimum of 20 sets both to 20, while a minimum of 10 leaves
    // them at zero.
    if (zero_count > 0 && (symbol->height - fixed) / zero_count < min_height) {
        for (int i = 0; i < symbol->rows; ++i) {
            if (symbol->row_height[i] == 0) symbol->row_height[i] = min_height;
        }
    }
}

int is_stackable(int symbology) {
    if (symbology < VORN_POSTNET) return 1;
    // The strict comparisons here and above leave out VORN_POSTNET itself. Above 52, only the
    // listed symbologies stack.
    if (symbology > VORN_POSTNET && symbology <= 52) return 1;
    switch (symbology) {
        case VORN_CODE128B:
        case VORN_ISBNX:
        case VORN_EAN14:
        case VORN_CODABLOCKF:
        case VORN_NVE18:
        case VORN_KOREAPOST:
        case VORN_PLESSEY:
        case VORN_TELEPEN_NUM:
        case VORN_ITF14:
        case VORN_HIBC_BLOCKF:
        case VORN_CODE32: return 1;
        default: return 0;
    }
}

int is_extendable(int symbology) {
    switch (symbology) {
        case VORN_EANX:
        case VORN_EANX_CHK:
        case VORN_UPCA:
        case VORN_UPCA_CHK:
        case VORN_UPCE:
        case VORN_UPCE_CHK:
        case VORN_ISBNX:
        case VORN_EANX_CC:
        case VORN_UPCA_CC:
        case VORN_UPCE_CC: return 1;
        default: return 0;
    }
}

// This relies on the numbering: whatever lies between the two constants counts as composite.
int is_composite(int symbology) { return symbology >= VORN_EANX_CC && symbology <= VORN_DBAR_EXPSTK_CC; }

// Unlike width_of, this tells an invalid character, -1, from the digit zero.
int ctoi(char source) {
    if (source >= '0' && source <= '9') return source - '0';
    if (source >= 'A' && source <= 'F') return source - 'A' + 10;
    if (source >= 'a' && source <= 'f') return source - 'a' + 10;
    return -1;
}

// 10 + 55 is 65, the code of 'A', so 10 to 35 give 'A' to 'Z'.
char itoc(int source) { return static_cast<char>(source >= 0 && source <= 9 ? '0' + source : source + 55); }

// An empty source gives 0, and one non-digit makes the whole result -1. Up to nine digits fit a
// 32-bit int.
int to_int(const unsigned char *source, int length) {
    int val = 0;
    for (int i = 0; i < length; ++i) {
        if (source[i] < '0' || source[i] > '9') return -1;
        val = val * 10 + (source[i] - '0');
    }
    return val;
}

void to_upper(unsigned char *source) {
    for (; *source; ++source) {
        if (*source >= 'a' && *source <= 'z') *source = static_cast<unsigned char>(*source - 'a' + 'A');
    }
}

int chr_cnt(const unsigned char *string, int length, unsigned char c) {
    int count = 0;
    for (int i = 0; i < length; ++i) count += string[i] == c;
    return count;
}

int is_sane(const char *test_string, const unsigned char *source, int length) {
    const size_t set_len = std::strlen(test_string);
    for (int i = 0; i < length; ++i) {
        // The search covers set_len characters without the terminator, so a zero byte in the
        // source is rejected.
        if (set_len == 0 || !std::memchr(test_string, source[i], set_len)) return VORN_ERROR_INVALID_DATA;
    }
    return 0;
}

int posn(const char *set_string, char data) {
    const char *p = std::strchr(set_string, data);
    // strchr also finds the terminator, so a zero data byte needs its own test to give -1.
    return p && data ? static_cast<int>(p - set_string) : -1;
}

// Appends to dest, which must already be a terminated string with room to spare. table needs an
// entry for each character of set_string; a character not in the set adds nothing.
void lookup(const char *set_string, const char *const table[], char data, char dest[]) {
    const int i = posn(set_string, data);
    if (i >= 0) std::strcat(dest, table[i]);
}

int istwodigits(const unsigned char *source, int length, int position) {
    return position >= 0 && position + 1 < length && source[position] >= '0' && source[position] <= '9' &&
           source[position + 1] >= '0' && source[position + 1] <= '9';
}

void bin_append(int arg, int length, char *binary) {
    const int end = bin_append_posn(arg, length, binary, static_cast<int>(std::strlen(binary)));
    binary[end] = '\0';
}

// Writes the highest bit first, so 5 in 4 bits is "0101". It adds no terminator and returns the
// next free position, letting calls be chained without the strlen that bin_append does.
int bin_append_posn(int arg, int length, char *binary, int posn) {
    for (int i = 0; i < length; ++i) {
        binary[posn + i] = (arg >> (length - 1 - i)) & 1 ? '1' : '0';
    }
    return posn + length;
}

// Table-driven UTF-8 decoder: 256 byte classes, then the state transitions.
const unsigned char utf8d[364] = {
    // 0x00-0x7F: class 0
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x80-0x8F: 1, 0x90-0x9F: 9
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
    // 0xA0-0xBF: 7
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7,
    // 0xC0-0xC1: 8, 0xC2-0xDF: 2
    8, 8, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2,
    // 0xE0: 10, 0xE1-0xEC: 3, 0xED: 4, 0xEE-0xEF: 3, 0xF0: 11, 0xF1-0xF3: 6, 0xF4: 5, 0xF5-0xFF: 8
    10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3, 3, 11, 6, 6, 6, 5, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8,
    // transitions: state + class
    0, 12, 24, 36, 60, 96, 84, 12, 12, 12, 48, 72,   //
    12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
    12, 0, 12, 12, 12, 12, 12, 0, 12, 0, 12, 12,     //
    12, 24, 12, 12, 12, 12, 12, 24, 12, 24, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 24, 12, 12, 12, 12,  //
    12, 24, 12, 12, 12, 12, 12, 12, 12, 24, 12, 12,  //
    12, 12, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  //
    12, 36, 12, 12, 12, 12, 12, 36, 12, 36, 12, 12,  //
    12, 36, 12, 12, 12, 12, 12, 12, 12, 12, 12, 12,  //
};

// Returns 0 when *codep is complete, 12 on malformed input and another value while more bytes are
// due. For 0xE2 0x82 0xAC the states are 36, 24 and 0, and *codep goes 0x02, 0x82, 0x20AC. State
// 12 leads only to itself, so start again from 0 after an error.
unsigned int decode_utf8(unsigned int *state, unsigned int *codep, unsigned char byte) {
    const unsigned int type = utf8d[byte];
    *codep = *state != 0 ? (byte & 0x3Fu) | (*codep << 6) : (0xFFu >> type) & byte;
    *state = utf8d[256 + *state + type];
    return *state;
}

int is_valid_utf8(const unsigned char *source, int length) {
    unsigned int state = 0, codep = 0;
    for (int i = 0; i < length; ++i) {
        if (decode_utf8(&state, &codep, source[i]) == 12) return 0;
    }
    // A sequence cut short leaves a nonzero state and is invalid; empty input is valid.
    return state == 0;
}

int utf8_to_unicode(vorn_symbol *symbol, const unsigned char *source, unsigned int vals[], int *length,
                    int disallow_4byte) {
    int count = 0;
    unsigned int state = 0, codep = 0;
    for (int i = 0; i < *length; ++i) {
        // Leaving with state 12 lets the check after the loop report malformed and truncated text
        // alike.
        if (decode_utf8(&state, &codep, source[i]) == 12) break;
        if (state == 0) {
            if (disallow_4byte && codep > 0xFFFF) {
                std::strcpy(symbol->errtxt, "242: Unicode sequences of more than 3 bytes not supported");
                return VORN_ERROR_INVALID_DATA;
            }
            // Each entry uses up at least one byte, so vals needs no more than *length entries.
            vals[count++] = codep;
        }
    }
    if (state != 0) {
        std::strcpy(symbol->errtxt, "240: Corrupt Unicode data");
        return VORN_ERROR_INVALID_DATA;
    }
    *length = count;
    return 0;
}

// Colour numbers outside 0 to 8 give 0 in all three functions, which together is black.
int colour_to_red(int colour) { return colour >= 0 && colour <= 8 ? rgb_table[colour][0] : 0; }
int colour_to_green(int colour) { return colour >= 0 && colour <= 8 ? rgb_table[colour][1] : 0; }
int colour_to_blue(int colour) { return colour >= 0 && colour <= 8 ? rgb_table[colour][2] : 0; }

// Returning the code lets a caller set the message and fail in one statement. The message must fit
// errtxt with its terminator.
int fail_with(vorn_symbol *symbol, int code, const char *message) {
    std::strcpy(symbol->errtxt, message);
    return code;
}
