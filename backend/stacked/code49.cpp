// Code 49 (ANSI/AIM BC6): 2 to 8 rows of four 16-module words, each word a pair of the 49 characters.
//
// Full ASCII is written with two shift characters and runs of digits are packed five to three
// characters after a numeric shift. Every row ends with a mod 49 row check character, the parity
// pattern of its words tells a reader which row it is, and the last row carries the row count and mode
// indicator and two or three mod 2401 symbol check words.
#include <array>
#include <cstdio>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "stacked/code49_tables.h"

namespace {

constexpr int kMaxInput = 81;
constexpr int kMaxValues = 49;
constexpr int kMaxRows = 8;
constexpr int kRowData = 7;   // data positions in a row; the eighth holds the row check character
constexpr int kRowChars = 8;  // four words of two characters
constexpr int kRowWords = 4;
constexpr int kRowModules = 70;

constexpr int kShift1 = 43;
constexpr int kShift2 = 44;
constexpr int kFnc1 = 45;
constexpr int kNumericShift = 48;  // also the pad character

constexpr char kCharset[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// A word is two characters of 49 values; the symbol checks are words, sums taken mod 2401.
constexpr int kWordValues = 49 * 49;

constexpr int charset_value(int c) {
    for (int i = 0; kCharset[i]; ++i) {
        if (kCharset[i] == c) return i;
    }
    return -1;
}

// A byte as its character, or as a shift character and the base character after it.
struct c49_char {
    int shift;  // 0 when the byte is a character of the set
    int base;
};

// Bytes that are neither characters of the set, nor control characters 1 to 26, nor lower-case letters.
constexpr bool has_listed_base(int b) {
    return charset_value(b) < 0 && !(b >= 1 && b <= 26) && !(b >= 'a' && b <= 'z');
}

constexpr int listed_base_count() {
    int n = 0;
    for (int b = 0; b < 128; ++b) n += has_listed_base(b);
    return n;
}
static_assert(listed_base_count() == sizeof(c49_shifted_bases) - 1, "one listed base for each byte without a rule");

// The 43 characters of the set stand for themselves, control characters 1 to 26 are the letters after
// Shift 1 and lower-case letters the capitals after Shift 2; the rest take the bases of the standard's
// ASCII table in byte order.
constexpr std::array<c49_char, 128> make_table7() {
    std::array<c49_char, 128> table{};
    int next = 0;
    for (int b = 0; b < 128; ++b) {
        if (has_listed_base(b)) {
            table[b] = {b <= ':' ? kShift1 : kShift2, charset_value(c49_shifted_bases[next++])};
        } else if (charset_value(b) >= 0) {
            table[b] = {0, charset_value(b)};
        } else if (b <= 26) {
            table[b] = {kShift1, charset_value('A' + b - 1)};
        } else {
            table[b] = {kShift2, charset_value(b - 'a' + 'A')};
        }
    }
    return table;
}
constexpr std::array<c49_char, 128> c49_table7 = make_table7();

// The symbol check weights: X, Y and Z take the same sequence from entries 0, 1 and 2 on.
constexpr std::array<int, 32> weight_column(int offset) {
    std::array<int, 32> column{};
    for (int k = 0; k < 32; ++k) column[k] = c49_weight_sequence[k + offset];
    return column;
}
constexpr std::array<int, 32> c49_x_weight = weight_column(0);
constexpr std::array<int, 32> c49_y_weight = weight_column(1);
constexpr std::array<int, 32> c49_z_weight = weight_column(2);

// Word parities of rows 1 to 8 ("O" odd, "E" even); the last row of any symbol is all even.
constexpr const char *c49_table4[kMaxRows] = {"OEEO", "EOEO", "OOEE", "EEOO", "OEOE", "EOOE", "OOOO", "EEEE"};

using c49_grid = std::array<std::array<int, kRowChars>, kMaxRows>;

// The bytes as characters; GS1 data start with FNC1, which also stands for every "[".
std::vector<int> to_characters(const unsigned char source[], int length, bool gs1) {
    std::vector<int> chars;
    chars.reserve(2 * static_cast<size_t>(length) + 1);
    if (gs1) chars.push_back(kFnc1);
    for (int i = 0; i < length; ++i) {
        if (gs1 && source[i] == '[') {
            chars.push_back(kFnc1);
            continue;
        }
        const c49_char &c = c49_table7[source[i]];
        if (c.shift) chars.push_back(c.shift);
        chars.push_back(c.base);
    }
    return chars;
}

// A digit of the data; the base character after a shift is not one, whatever it looks like.
bool is_data_digit(const std::vector<int> &chars, size_t i) {
    return chars[i] <= 9 && (i == 0 || (chars[i - 1] != kShift1 && chars[i - 1] != kShift2));
}

// 5 digits as three base-48 characters, 4 as three characters of the value plus 100000, 3 as two,
// 1 as itself.
void append_digit_group(std::vector<int> &values, const int digits[], int count) {
    int v = 0;
    for (int k = 0; k < count; ++k) v = 10 * v + digits[k];
    if (count == 4) v += 100000;
    if (count >= 4) values.push_back(v / 2304);
    if (count >= 3) values.push_back(v / 48 % 48);
    values.push_back(count >= 3 ? v % 48 : v);
}

// Runs of five or more digits in numeric mode, between numeric shifts.
std::vector<int> to_values(const std::vector<int> &chars) {
    std::vector<int> values;
    values.reserve(chars.size() + 2);
    for (size_t i = 0; i < chars.size();) {
        size_t run = 0;
        while (i + run < chars.size() && is_data_digit(chars, i + run)) run++;
        if (run < 5) {
            values.push_back(chars[i++]);
            continue;
        }
        values.push_back(kNumericShift);
        // Two digits left over have no group of their own: the last five and they go as four and three.
        int groups = static_cast<int>(run / 5);
        const int rest = static_cast<int>(run % 5);
        if (rest == 2) groups--;
        const int *digits = &chars[i];
        for (int g = 0; g < groups; ++g, digits += 5) append_digit_group(values, digits, 5);
        if (rest == 2) {
            append_digit_group(values, digits, 4);
            append_digit_group(values, digits + 4, 3);
        } else if (rest) {
            append_digit_group(values, digits, rest);
        }
        i += run;
        if (i < chars.size()) values.push_back(kNumericShift);
    }
    return values;
}

// A leading numeric shift, Shift 1 or Shift 2 becomes the starting mode 2, 4 or 5.
int take_mode(std::vector<int> &values) {
    if (values.empty()) return 0;
    const int mode = values[0] == kNumericShift ? 2 : values[0] == kShift1 ? 4 : values[0] == kShift2 ? 5 : 0;
    if (mode) values.erase(values.begin());
    return mode;
}

// The data rows, and one more for the row count and mode indicator and the symbol checks unless the
// last data row has five positions left for them. At least 2 rows; 7 and 8 rows give their whole last
// row to the checks, as a third one (Z) takes its first word.
int row_count(int value_count) {
    const int data_rows = value_count > kRowData ? (value_count + kRowData - 1) / kRowData : 1;
    const int pads = kRowData * data_rows - value_count;
    return data_rows >= 2 && data_rows <= 6 && pads >= 5 ? data_rows : data_rows + 1;
}

int word_at(const c49_grid &grid, int k) {
    const auto &row = grid[static_cast<size_t>(k / kRowWords)];
    return 49 * row[static_cast<size_t>(2 * (k % kRowWords))] + row[static_cast<size_t>(2 * (k % kRowWords) + 1)];
}

void put_word(c49_grid &grid, int k, int word) {
    auto &row = grid[static_cast<size_t>(k / kRowWords)];
    row[static_cast<size_t>(2 * (k % kRowWords))] = word / 49;
    row[static_cast<size_t>(2 * (k % kRowWords) + 1)] = word % 49;
}

void add_row_check(c49_grid &grid, int r) {
    int sum = 0;
    for (int i = 0; i < kRowData; ++i) sum += grid[static_cast<size_t>(r)][static_cast<size_t>(i)];
    grid[static_cast<size_t>(r)][kRowData] = sum % 49;
}

// A symbol check word: the row count indicator and every word before position `words`, weighted.
int symbol_check(const c49_grid &grid, int words, const std::array<int, 32> &weight, int row_count_weight,
                 int indicator) {
    int sum = row_count_weight * indicator;
    for (int k = 0; k < words; ++k) sum = (sum + weight[static_cast<size_t>(k)] * word_at(grid, k)) % kWordValues;
    return sum;
}

// The values and pads in rows, the row checks, and the last row's indicator and symbol checks.
// The last row holds Z (7 and 8 rows) or data in its first word, then Y, X, the indicator and its row
// check; each check word covers the words before it.
c49_grid build_grid(const std::vector<int> &values, int rows, int mode) {
    c49_grid grid{};
    for (int p = 0; p < rows * kRowData; ++p) {
        const size_t at = static_cast<size_t>(p);
        grid[at / kRowData][at % kRowData] = at < values.size() ? values[at] : kNumericShift;
    }
    const int last = rows - 1;
    const int indicator = 7 * (rows - 2) + mode;
    grid[static_cast<size_t>(last)][6] = indicator;
    for (int r = 0; r < last; ++r) add_row_check(grid, r);
    const int k = kRowWords * last;  // words before the last row
    if (rows >= 7) put_word(grid, k, symbol_check(grid, k, c49_z_weight, c49_row_count_weight[2], indicator));
    put_word(grid, k + 1, symbol_check(grid, k + 1, c49_y_weight, c49_row_count_weight[1], indicator));
    put_word(grid, k + 2, symbol_check(grid, k + 2, c49_x_weight, c49_row_count_weight[0], indicator));
    add_row_check(grid, last);
    return grid;
}

// Each row: "10", the four words in the row's parities, the stop bar "1111".
void write_rows(vorn_symbol *symbol, const c49_grid &grid, int rows) {
    for (int r = 0; r < rows; ++r) {
        if (symbol->rows < 0 || symbol->rows >= VORN_MAX_ROWS) return;  // a full stack takes no more rows
        const int row = symbol->rows;
        set_module(symbol, row, 0);
        int column = 2;
        for (int j = 0; j < kRowWords; ++j) {
            const bool odd = r != rows - 1 && c49_table4[r][j] == 'O';
            const int word = word_at(grid, kRowWords * r + j);
            const uint16_t pattern = odd ? c49_odd_bitpattern[word] : c49_even_bitpattern[word];
            for (int bit = 15; bit >= 0; --bit, ++column) {
                if ((pattern >> bit) & 1) set_module(symbol, row, column);
            }
        }
        for (int i = 0; i < 4; ++i) set_module(symbol, row, column++);
        symbol->row_height[row] = 10;
        symbol->rows++;
    }
    if (symbol->width < kRowModules) symbol->width = kRowModules;
}

void print_debug(const std::vector<int> &chars, const std::vector<int> &values, int mode, const c49_grid &grid,
                 int rows) {
    std::printf("Characters (%d):", static_cast<int>(chars.size()));
    for (int c : chars) std::printf(" %d", c);
    std::printf("\nValues (%d), mode %d:", static_cast<int>(values.size()), mode);
    for (int v : values) std::printf(" %d", v);
    std::printf("\nRows (%d):\n", rows);
    for (int r = 0; r < rows; ++r) {
        for (int v : grid[static_cast<size_t>(r)]) std::printf(" %2d", v);
        std::printf("\n");
    }
}

}  // namespace

int code_49(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > kMaxInput) return fail_with(symbol, VORN_ERROR_TOO_LONG, "430: Input too long");
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 128)
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "431: Invalid characters in input data");
    }
    const bool gs1 = (symbol->input_mode & 7) == VORN_GS1_MODE;

    const std::vector<int> chars = to_characters(source, length, gs1);
    std::vector<int> values = to_values(chars);
    const int mode = take_mode(values);
    if (static_cast<int>(values.size()) > kMaxValues)
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "432: Input too long");

    const int rows = row_count(static_cast<int>(values.size()));
    const c49_grid grid = build_grid(values, rows, mode);
    if (symbol->debug & 1) print_debug(chars, values, mode, grid, rows);

    write_rows(symbol, grid, rows);
    symbol->output_options |= VORN_BARCODE_BIND;
    if (symbol->border_width == 0) symbol->border_width = 1;
    return 0;
}
