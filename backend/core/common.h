// Module matrix accessors and helpers shared by every symbology.
#ifndef VORN_COMMON_H
#define VORN_COMMON_H

#include <cstdint>
#include <cstring>

#include "vorn.h"

// Eight bytes of a row as one word, the module of bit k of byte i in bit 8 i + k, whatever the machine's
// byte order; and back.
inline uint64_t load_modules(const unsigned char *bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    return word;
}
inline void store_modules(unsigned char *bytes, uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    word = __builtin_bswap64(word);
#endif
    std::memcpy(bytes, &word, 8);
}

// Module (row, column) is bit (column % 8) of byte column / 8, bit 0 first.
inline int module_is_set(const vorn_symbol *symbol, int row, int column) {
    return (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}
// How many modules from `column` on, up to `end`, share the colour of `column`: a word of the row at a
// time, since bars and matrix rows are mostly long runs.
inline int module_run(const vorn_symbol *symbol, int row, int column, int end) {
    const unsigned char *bits = symbol->encoded_data[row];
    const int set = module_is_set(symbol, row, column);
    if (column + 1 >= end || module_is_set(symbol, row, column + 1) != set) return column + 1 >= end ? end - column : 1;
    const uint64_t fill = set ? ~uint64_t{0} : 0;
    int c = column;
    while (c < end) {
        const int byte = c >> 3, shift = c & 7;
        uint64_t change;  // set where the module differs from `column`'s
        int valid = 64 - shift;
        if (byte + 8 <= VORN_ROW_BYTES) {
            change = (load_modules(bits + byte) ^ fill) >> shift;
        } else {
            uint64_t word = 0;
            for (int k = 0; k < VORN_ROW_BYTES - byte; ++k) word |= static_cast<uint64_t>(bits[byte + k]) << (8 * k);
            valid = 8 * (VORN_ROW_BYTES - byte) - shift;
            change = ((word ^ fill) >> shift) & ((uint64_t{1} << valid) - 1);
        }
        if (change) {
            c += __builtin_ctzll(change);
            return (c < end ? c : end) - column;
        }
        c += valid;
    }
    return end - column;
}
inline void set_module(vorn_symbol *symbol, int row, int column) {
    symbol->encoded_data[row][column >> 3] |= static_cast<unsigned char>(1 << (column & 7));
}
inline void unset_module(vorn_symbol *symbol, int row, int column) {
    symbol->encoded_data[row][column >> 3] &= static_cast<unsigned char>(~(1 << (column & 7)));
}

// Writes an encoder's message (untagged: the pipeline adds "Error " or "Warning ") and returns its code.
int fail_with(vorn_symbol *symbol, int code, const char *message);

// Appends one row at index `rows` from a width string ("1"-"9", "A"-"F", "a"-"f").
void expand(vorn_symbol *symbol, const char *data);
void set_minimum_height(vorn_symbol *symbol, int min_height);

// Returns a record made by VornBarcode_Create to the state Create gives it, its renderings freed: for a
// caller that makes many symbols, instead of allocating the megabyte of a record for each.
void reset_record(vorn_symbol *symbol);

int is_stackable(int symbology);
int is_extendable(int symbology);
int is_composite(int symbology);

int ctoi(char source);
char itoc(int source);
int to_int(const unsigned char *source, int length);
void to_upper(unsigned char *source);
int chr_cnt(const unsigned char *string, int length, unsigned char c);
int is_sane(const char *test_string, const unsigned char *source, int length);
int posn(const char *set_string, char data);
void lookup(const char *set_string, const char *const table[], char data, char dest[]);
int istwodigits(const unsigned char *source, int length, int position);
void bin_append(int arg, int length, char *binary);
int bin_append_posn(int arg, int length, char *binary, int posn);

extern const unsigned char utf8d[364];
unsigned int decode_utf8(unsigned int *state, unsigned int *codep, unsigned char byte);
int is_valid_utf8(const unsigned char *source, int length);
int utf8_to_unicode(vorn_symbol *symbol, const unsigned char *source, unsigned int vals[], int *length,
                    int disallow_4byte);

int colour_to_red(int colour);
int colour_to_green(int colour);
int colour_to_blue(int colour);

// Ultracode colour letters, index = colour number stored in the matrix.
inline constexpr char ultra_colour[] = "0CBMRYGKW";

#endif
