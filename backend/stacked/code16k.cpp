// Code 16K (EN 12323): Code 128 symbol characters stacked five to a row in 2 to 16 rows.
//
// The data are split into code sets with the Code 128 block smoothing; the first codeword carries the
// row count and the starting mode, two mod 107 check characters close the symbol, and each row is framed
// by the start and stop patterns that identify it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "linear/code128.h"

namespace {

constexpr int kMaxInput = 160;
constexpr int kMaxRows = 16;
constexpr int kRowChars = 5;
// Codewords of data that 16 rows hold besides the mode indicator and the two check characters.
constexpr int kMaxDataCodewords = kMaxRows * kRowChars - 3;

constexpr int kFnc3 = 96;
constexpr int kShift = 98;
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;  // FNC4 in set B
constexpr int kCodeA = 101;  // FNC4 in set A
constexpr int kFnc1 = 102;
constexpr int kPad = 103;

// Row start and stop patterns; a row is told by the pair.
constexpr const char *C16KStartStop[8] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "3112"};
constexpr int C16KStartValues[kMaxRows] = {0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7};
constexpr int C16KStopValues[kMaxRows] = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 0, 1, 2, 3};

// Values 0 to 105 have Code 128's patterns; 106, which only a check character can take, is the
// eleven-module pattern that Code 128 leaves for its reverse stop.
const char *C16KTable(int value) { return value < 106 ? C128Table[value] : "211133"; }

// Starting modes of the first codeword.
enum c16k_mode {
    kModeA = 0,
    kModeB = 1,
    kModeC = 2,
    kModeGs1B = 3,
    kModeGs1C = 4,
    kModeBThenC = 5,   // one character in set B, then set C without a Code C
    kModeBBThenC = 6,  // two characters in set B, then set C without a Code C
};

struct c16k_start {
    int mode;
    char set;          // the code set before the first data character
    int implied_c_at;  // position whose change to set C the mode implies, or -1
};

// Code sets: Code 128 classes and smoothing, then whole digit pairs in set C.
void assign_sets(const unsigned char source[], int length, bool gs1, char set[]) {
    std::vector<c128_block> list(static_cast<size_t>(length) + 1);
    int count = 0;
    for (int i = 0; i < length;) {
        const auto class_of = [&](int p) { return gs1 && source[p] == '[' ? C128_ABORC : parunmodd(source[p]); };
        const int mode = class_of(i);
        int run = 1;
        while (i + run < length && class_of(i + run) == mode) run++;
        list[static_cast<size_t>(count++)] = {run, mode};
        i += run;
    }
    dxsmooth(list.data(), &count);
    for (int b = 0, pos = 0; b < count; ++b) {
        for (int k = 0; k < list[static_cast<size_t>(b)].length; ++k) {
            set[pos++] = c128_mode_letter(list[static_cast<size_t>(b)].mode);
        }
    }
    c128_fix_odd_c_runs(source, length, set);
}

// The modes that imply a change to set C need their set B characters to be plain: an FNC4 would
// take the place of the character that the mode counts.
c16k_start choose_start(const unsigned char source[], int length, const char set[], bool gs1, bool reader_init) {
    const auto plain_b = [&](int p) { return p < length && set[p] == 'B' && source[p] < 128; };
    const auto is_c = [&](int p) { return p < length && set[p] == 'C'; };
    if (set[0] == 'A') return {kModeA, 'A', -1};
    if (gs1) return set[0] == 'C' ? c16k_start{kModeGs1C, 'C', -1} : c16k_start{kModeGs1B, 'B', -1};
    if (reader_init) {
        // FNC3 is the first set B character of modes 5 and 6.
        if (set[0] == 'C') return {kModeBThenC, 'B', 0};
        if (plain_b(0) && is_c(1)) return {kModeBBThenC, 'B', 1};
        return {kModeB, 'B', -1};
    }
    if (set[0] == 'C') return {kModeC, 'C', -1};
    if (plain_b(0) && is_c(1)) return {kModeBThenC, 'B', 1};
    if (plain_b(0) && plain_b(1) && is_c(2)) return {kModeBBThenC, 'B', 2};
    return {kModeB, 'B', -1};
}

int set_a_value(unsigned char c) {
    if (c < 32) return c + 64;
    if (c < 128) return c - 32;
    if (c < 160) return c - 64;
    return c - 160;
}
int set_b_value(unsigned char c) { return c < 128 ? c - 32 : c - 160; }

// Codewords of the data (FNC3 first when asked), without the mode indicator.
std::vector<int> data_codewords(const unsigned char source[], int length, const char set[], bool gs1, bool reader_init,
                                const c16k_start &start) {
    std::vector<int> cw;
    cw.reserve(static_cast<size_t>(3 * length + 1));
    if (reader_init) cw.push_back(kFnc3);
    char current = start.set;
    for (int i = 0; i < length;) {
        char letter = set[i];
        // A shift is only possible between sets A and B.
        if (current == 'C' && (letter == 'a' || letter == 'b')) letter = static_cast<char>(letter - 'a' + 'A');
        if (letter >= 'A' && letter <= 'C' && letter != current) {
            if (i != start.implied_c_at) cw.push_back(letter == 'A' ? kCodeA : letter == 'B' ? kCodeB : kCodeC);
            current = letter;
        }
        if (gs1 && source[i] == '[') {
            cw.push_back(kFnc1);
            i++;
            continue;
        }
        if (letter == 'C') {
            cw.push_back(10 * (source[i] - '0') + (source[i + 1] - '0'));
            i += 2;
            continue;
        }
        if (source[i] >= 128) cw.push_back(current == 'A' ? kCodeA : kCodeB);  // FNC4 of the set in force
        const bool in_a = letter == 'A' || letter == 'a';
        if (letter == 'a' || letter == 'b') cw.push_back(kShift);
        cw.push_back(in_a ? set_a_value(source[i]) : set_b_value(source[i]));
        i++;
    }
    return cw;
}

// Pads to whole rows and appends the two check characters.
void add_checks(std::vector<int> &cw, int rows) {
    cw.resize(static_cast<size_t>(rows * kRowChars - 2), kPad);
    int c1 = 0, c2 = 0;
    for (size_t i = 0; i < cw.size(); ++i) {
        c1 += static_cast<int>(i + 2) * cw[i];
        c2 += static_cast<int>(i + 1) * cw[i];
    }
    c1 %= 107;
    c2 = (c2 + static_cast<int>(cw.size() + 1) * c1) % 107;
    cw.push_back(c1);
    cw.push_back(c2);
}

void write_rows(vorn_symbol *symbol, const std::vector<int> &cw, int rows) {
    for (int r = 0; r < rows; ++r) {
        char widths[4 + 1 + kRowChars * 6 + 4 + 1];
        std::strcpy(widths, C16KStartStop[C16KStartValues[r]]);
        std::strcat(widths, "1");
        for (int k = 0; k < kRowChars; ++k) std::strcat(widths, C16KTable(cw[static_cast<size_t>(r * kRowChars + k)]));
        std::strcat(widths, C16KStartStop[C16KStopValues[r]]);
        if (symbol->rows >= VORN_MAX_ROWS) return;  // a stack that is full takes no more rows
        symbol->row_height[symbol->rows] = 10;
        expand(symbol, widths);
    }
}

void print_debug(const unsigned char source[], int length, const char set[], const std::vector<int> &cw, int rows) {
    std::printf("Data: %.*s (%d)\n", length, reinterpret_cast<const char *>(source), length);
    std::printf(" Set: %.*s\n", length, set);
    std::printf("Codewords (%d rows):", rows);
    for (int v : cw) std::printf(" %d", v);
    std::printf("\n");
}

}  // namespace

int code16k(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > kMaxInput) {
        std::strcpy(symbol->errtxt, "420: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    const bool gs1 = (symbol->input_mode & 7) == VORN_GS1_MODE;
    const bool reader_init = symbol->output_options & VORN_READER_INIT;

    std::vector<char> set(static_cast<size_t>(length) + 1);
    assign_sets(source, length, gs1, set.data());
    const c16k_start start = choose_start(source, length, set.data(), gs1, reader_init);
    std::vector<int> data = data_codewords(source, length, set.data(), gs1, reader_init, start);

    const int glyphs = static_cast<int>(data.size());
    if (glyphs > kMaxDataCodewords) {
        std::strcpy(symbol->errtxt, "421: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (gs1 && reader_init) {
        std::strcpy(symbol->errtxt, "422: Cannot use both GS1 mode and Reader Initialisation");
        return VORN_ERROR_INVALID_OPTION;
    }

    // The mode indicator and both check characters share the rows with the data.
    int rows = (glyphs + 3 + kRowChars - 1) / kRowChars;
    if (rows < 2) rows = 2;
    std::vector<int> cw;
    cw.reserve(static_cast<size_t>(rows * kRowChars));
    cw.push_back(7 * (rows - 2) + start.mode);
    cw.insert(cw.end(), data.begin(), data.end());
    add_checks(cw, rows);

    if (symbol->debug & 1) print_debug(source, length, set.data(), cw, rows);

    write_rows(symbol, cw, rows);
    symbol->output_options |= VORN_BARCODE_BIND;
    if (symbol->border_width == 0) symbol->border_width = 1;
    return 0;
}
