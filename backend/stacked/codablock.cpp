// Codablock-F: Code 128 rows stacked 2 to 44 high. Every row is a complete Code 128 symbol (Start A,
// code set selector, row indicator, the data columns, check character, stop); two symbol check values
// K1 and K2 close the last row.
//
// The encoder plans which input positions go into which row and code set for a given number of data
// columns, chooses that number from the options, writes the codewords row by row and turns them into
// modules with the Code 128 patterns.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "linear/code128.h"

namespace {

constexpr int kMaxRows = 44;
constexpr int kMinColumns = 4;   // data columns of a row
constexpr int kMaxColumns = 62;  // data columns of a row

// Markers of the working string: function characters and code set switches.
constexpr unsigned char kFnc3Marker = 0x82;
constexpr unsigned char kFnc4Marker = 0x83;
constexpr unsigned char kCodeAMarker = 0x84;
constexpr unsigned char kCodeBMarker = 0x85;
constexpr unsigned char kCodeCMarker = 0x86;

// Code sets as plan bits.
constexpr int kSetA = 0x01;
constexpr int kSetB = 0x02;
constexpr int kSetC = 0x04;
constexpr int kRowEnd = 0x08;
constexpr int kShiftBit = 0x10;
constexpr int kFillBit = 0x20;
constexpr int kFnc4Class = 0x80;

constexpr int kStartA = 103;
constexpr int kShift = 98;  // selects set A as the row's set after Start A
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;
constexpr int kCodeA = 101;
constexpr int kStop = 106;

struct char_class {
    int classBits;
    int runA;
    int runB;
    int runC;
};

struct size_plan {
    int rowsCur = 0;
    int useColumns = 0;
    int fillings = 0;
    std::vector<int> codePlan;
};

// Reader initialisation opens with FNC3; each byte of 0x80 or more becomes FNC4 and the byte less 0x80.
std::vector<unsigned char> working_string(const unsigned char source[], int length, bool reader_init) {
    std::vector<unsigned char> data;
    data.reserve(2 * static_cast<size_t>(length) + 1);
    if (reader_init) data.push_back(kFnc3Marker);
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 0x80) {
            data.push_back(kFnc4Marker);
            data.push_back(static_cast<unsigned char>(source[i] - 0x80));
        } else {
            data.push_back(source[i]);
        }
    }
    return data;
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int class_bits_of(unsigned char c) {
    if (c == kFnc4Marker) return kFnc4Class | kSetA | kSetB;
    if (c < 0x20) return kSetA;
    if (is_digit(c)) return kSetA | kSetB | kSetC;
    if (c >= 0x60 && c < 0x80) return kSetB;
    return kSetA | kSetB;
}

// Runs are counted from the end backwards; a set C run walks digit pairs, looking only at the second
// digit of each pair after the first.
std::vector<char_class> classify(const std::vector<unsigned char> &data) {
    const int n = static_cast<int>(data.size());
    std::vector<char_class> classes(data.size());
    // pairs[j]: digits of the pair walk from j, whose pairs count by their second character alone.
    std::vector<int> pairs(data.size() + 2, 0);
    for (int i = n - 1; i >= 0; --i) {
        const size_t u = static_cast<size_t>(i);
        char_class &c = classes[u];
        c.classBits = class_bits_of(data[u]);
        const char_class *next = i + 1 < n ? &classes[u + 1] : nullptr;
        c.runA = c.classBits & kSetA ? 1 + (next ? next->runA : 0) : 0;
        c.runB = c.classBits & kSetB ? 1 + (next ? next->runB : 0) : 0;
        pairs[u] = i + 1 < n && is_digit(data[u + 1]) ? 2 + pairs[u + 2] : 0;
        c.runC = is_digit(data[u]) ? pairs[u] : 0;
    }
    return classes;
}

// Digits that b set C codewords starting at p can take.
int c_coverage(const std::vector<char_class> &classes, int p, int b) {
    if (p >= static_cast<int>(classes.size()) || b <= 0) return 0;
    return 2 * std::min(classes[static_cast<size_t>(p)].runC / 2, b);
}

// Plans the rows for useColumns data columns, widening the rows until 44 or fewer hold the data.
// Returns 0, or 5 when even 62 columns need more than 44 rows.
int Columns2Rows(vorn_symbol *symbol, const std::vector<char_class> &classes, const std::vector<unsigned char> &data,
                 size_plan &plan) {
    const int n = static_cast<int>(classes.size());
    const auto cls = [&](int p) -> const char_class & { return classes[static_cast<size_t>(p)]; };
    // The byte that follows an FNC4 must not open set C: the FNC4 would then have no character.
    const auto after_fnc4 = [&](int p) { return p > 0 && data[static_cast<size_t>(p) - 1] == kFnc4Marker; };
    plan.codePlan.resize(data.size());
    for (int U = plan.useColumns; U <= kMaxColumns; ++U) {
        std::vector<int> &codePlan = plan.codePlan;
        std::fill(codePlan.begin(), codePlan.end(), 0);
        const auto end_row_before = [&](int p) { codePlan[static_cast<size_t>(p) - 1] |= kRowEnd | kFillBit; };
        int rows = 0, p = 0, e = 0;
        while (p < n) {
            // Row start: the longer of the A and B runs, or set C for at least two digit pairs.
            int set = cls(p).runA > cls(p).runB ? kSetA : kSetB;
            codePlan[static_cast<size_t>(p)] = set;
            const int cover = c_coverage(classes, p, U);
            if (cover >= 4 && cover >= c_coverage(classes, p + 1, U - 1) && !after_fnc4(p)) {
                set = kSetC;
                codePlan[static_cast<size_t>(p)] = kSetC;
                p += 2;
            } else {
                p += 1;
            }
            e = U - 1;
            while (e >= 1 && p < n) {
                const char_class &c = cls(p);
                if (set == kSetC) {
                    if (c.runC == 0) {
                        if (e == 1) {
                            end_row_before(p);
                            e = 0;
                            break;
                        }
                        set = c.runA > c.runB ? kSetA : kSetB;
                        codePlan[static_cast<size_t>(p)] = set;
                        e -= 2;
                        p += 1;
                    } else {
                        e -= 1;
                        p += 2;
                    }
                    continue;
                }
                const int other = set == kSetA ? kSetB : kSetA;
                const int run = set == kSetA ? c.runA : c.runB;
                const bool marker = c.classBits & kFnc4Class;
                if (c.classBits == (kSetA | kSetB | kSetC)) {
                    const int cover = c_coverage(classes, p, e - 1);
                    if (e > 1 && cover >= 4 && c_coverage(classes, p + 1, e - 2) < cover && !after_fnc4(p)) {
                        codePlan[static_cast<size_t>(p)] = kSetC;
                        set = kSetC;
                        e -= 2;
                        p += 2;
                    } else {
                        e -= 1;
                        p += 1;
                    }
                } else if ((c.classBits & set) && !marker) {
                    e -= 1;
                    p += 1;
                } else if (marker && run >= 2) {
                    if (e == 1) {
                        end_row_before(p);
                        e = 0;
                        break;
                    }
                    e -= 1;
                    p += 1;
                } else {
                    const int r = other == kSetA ? c.runA : c.runB;
                    if (e == 1 || (e == 2 && marker)) {
                        end_row_before(p);
                        e = 0;
                        break;
                    }
                    if (!marker && r == 1) {
                        codePlan[static_cast<size_t>(p)] |= kShiftBit;
                        e -= 2;
                        p += 1;
                    } else if (marker && r == 2) {
                        codePlan[static_cast<size_t>(p) + 1] |= kShiftBit;
                        e -= 3;
                        p += 2;
                    } else {
                        codePlan[static_cast<size_t>(p)] |= other;
                        set = other;
                        e -= 2;
                        p += 1;
                    }
                }
            }
            codePlan[static_cast<size_t>(p) - 1] |= kRowEnd;
            rows++;
        }
        // K1 and K2 need two columns of the last row, or a row of their own.
        int fillings = 0;
        if (e == 1) {
            codePlan[static_cast<size_t>(n) - 1] |= kFillBit;
            rows++;
            fillings = U - 1;
        } else if (e == 0) {
            rows++;
            fillings = U - 2;
        } else if (e >= 3) {
            codePlan[static_cast<size_t>(n) - 1] |= kFillBit;
            fillings = e - 2;
        }
        if (rows <= kMaxRows) {
            if (rows == 1) {
                rows = 2;
                fillings += U;
            }
            plan.rowsCur = rows;
            plan.useColumns = U;
            plan.fillings = fillings;
            if (symbol->debug & 1) {
                std::printf("  -> out: rowsCur <%i>, useColumns <%i>, fillings <%i>\n", rows, U, fillings);
            }
            return 0;
        }
    }
    return VORN_ERROR_TOO_LONG;
}

// Settles rowsCur and useColumns from option_1 (rows) and option_2 (whole row width).
int choose_size(vorn_symbol *symbol, const std::vector<char_class> &classes, const std::vector<unsigned char> &data,
                size_plan &plan) {
    const int n = static_cast<int>(data.size());
    const bool columns_given = symbol->option_2 > 0;
    const int given_columns = columns_given ? symbol->option_2 - 5 : 0;  // option_2 may be anything below 1
    if (symbol->option_1 <= 0) {
        if (columns_given) {
            plan.useColumns = given_columns;
        } else {
            const int columns = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))) + 5, 9, 67);
            if (symbol->debug & 1) std::printf("Auto column count for %d characters:%d\n", n, columns);
            plan.useColumns = columns - 5;
        }
        return Columns2Rows(symbol, classes, data, plan);
    }

    const int R = symbol->option_1;
    if (symbol->debug & 1) std::printf("Optimizer : Searching <%i> rows\n", R);
    plan.useColumns = columns_given ? given_columns : std::clamp(n / R, kMinColumns, kMaxColumns);
    if (Columns2Rows(symbol, classes, data, plan)) return VORN_ERROR_TOO_LONG;
    if (plan.rowsCur > R) {
        // Widen until R rows hold the data.
        while (plan.rowsCur > R) {
            plan.useColumns++;
            if (plan.useColumns > kMaxColumns || Columns2Rows(symbol, classes, data, plan)) return VORN_ERROR_TOO_LONG;
        }
    } else {
        // Narrow while R rows still hold the data.
        while (plan.rowsCur != 2 && plan.useColumns != kMinColumns &&
               !(columns_given && plan.useColumns == given_columns)) {
            size_plan narrower;
            narrower.useColumns = plan.useColumns - 1;
            // A width that had to grow again to hold the data holds it in more than R rows.
            if (Columns2Rows(symbol, classes, data, narrower) || narrower.rowsCur > R ||
                narrower.useColumns != plan.useColumns - 1) {
                break;
            }
            plan = std::move(narrower);
        }
    }
    // The rows asked for are made up with filler rows.
    plan.fillings += (R - plan.rowsCur) * plan.useColumns;
    plan.rowsCur = R;
    return 0;
}

// One codeword of a byte or marker in code set A, B (the byte, or FNC3, FNC4 or a switch) or C (a switch).
void ASCIIZ128(unsigned char **cursor, int set, unsigned char c) {
    int value;
    if (c == kFnc3Marker) {
        value = 96;
    } else if (c == kFnc4Marker) {
        value = set == kSetA ? kCodeA : kCodeB;
    } else if (c == kCodeAMarker) {
        value = kCodeA;
    } else if (c == kCodeBMarker) {
        value = kCodeB;
    } else if (c == kCodeCMarker) {
        value = kCodeC;
    } else if (set == kSetA && c < 0x20) {
        value = c + 64;
    } else {
        value = c - 32;
    }
    *(*cursor)++ = static_cast<unsigned char>(value);
}

// A row indicator or check value (0 to 85) as one codeword of the current set.
void SumASCII(unsigned char **cursor, int v, int set) {
    int value = v;
    if (set != kSetC) value = v < 32 ? v + 64 : v < 48 ? v - 32 : v - 22;
    *(*cursor)++ = static_cast<unsigned char>(value);
}

struct symbol_checks {
    int K1;
    int K2;
};

symbol_checks symbol_check_values(const unsigned char source[], int length) {
    int k1 = 0, k2 = 0;
    for (int i = 0; i < length; ++i) {
        k1 = (k1 + (i + 1) * source[i]) % 86;
        k2 = (k2 + i * source[i]) % 86;
    }
    return {k1, k2};
}

// Filler switches to the other of sets B and C until the row's data columns are used.
void fill_columns(unsigned char **cursor, int count, int *set) {
    for (int i = 0; i < count; ++i) {
        if (*set == kSetC) {
            ASCIIZ128(cursor, kSetC, kCodeBMarker);
            *set = kSetB;
        } else {
            ASCIIZ128(cursor, *set, kCodeCMarker);
            *set = kSetC;
        }
    }
}

void finish_row(unsigned char *row, int useColumns) {
    int sum = kStartA;
    for (int i = 1; i <= useColumns + 2; ++i) sum += i * row[i];
    row[useColumns + 3] = static_cast<unsigned char>(sum % 103);
    row[useColumns + 4] = kStop;
}

// Codewords of every row: the planned data rows, then filler rows up to rowsCur.
std::vector<unsigned char> codeword_matrix(const std::vector<unsigned char> &data, const size_plan &plan,
                                           symbol_checks checks) {
    const int n = static_cast<int>(data.size());
    const int U = plan.useColumns;
    const int stride = U + 5;
    std::vector<unsigned char> matrix(static_cast<size_t>(plan.rowsCur) * static_cast<size_t>(stride));
    int p = 0;
    for (int k = 0; k < plan.rowsCur; ++k) {
        unsigned char *row = &matrix[static_cast<size_t>(k) * static_cast<size_t>(stride)];
        unsigned char *cursor = row;
        const bool last = k == plan.rowsCur - 1;
        const int indicator = k == 0 ? plan.rowsCur - 2 : k + 42;
        *cursor++ = kStartA;
        int set = kSetB;
        int e = last ? U - 2 : U;
        if (p < n) {
            set = plan.codePlan[static_cast<size_t>(p)] & 7;
            *cursor++ = static_cast<unsigned char>(set == kSetA ? kShift : set == kSetB ? kCodeB : kCodeC);
            SumASCII(&cursor, indicator, set);
            e = U;
            const int first = p;
            while (p < n) {
                const int word = plan.codePlan[static_cast<size_t>(p)];
                if (p != first && (word & 7)) {
                    set = word & 7;
                    ASCIIZ128(&cursor, set, set == kSetA ? kCodeAMarker : set == kSetB ? kCodeBMarker : kCodeCMarker);
                    e--;
                }
                if (word & kShiftBit) {
                    *cursor++ = kShift;
                    ASCIIZ128(&cursor, set == kSetA ? kSetB : kSetA, data[static_cast<size_t>(p)]);
                    e -= 2;
                    p++;
                } else if (set == kSetC) {
                    *cursor++ = static_cast<unsigned char>(10 * (data[static_cast<size_t>(p)] - '0') +
                                                           data[static_cast<size_t>(p) + 1] - '0');
                    e--;
                    p += 2;
                } else {
                    ASCIIZ128(&cursor, set, data[static_cast<size_t>(p)]);
                    e--;
                    p++;
                }
                if (plan.codePlan[static_cast<size_t>(p) - 1] & (kRowEnd | kFillBit)) break;
            }
            if (last) e -= 2;
        } else {
            *cursor++ = kCodeB;
            SumASCII(&cursor, indicator, kSetB);
        }
        fill_columns(&cursor, e, &set);
        if (last) {
            SumASCII(&cursor, checks.K1, set);
            SumASCII(&cursor, checks.K2, set);
        }
        finish_row(row, U);
    }
    return matrix;
}

void write_rows(vorn_symbol *symbol, const std::vector<unsigned char> &matrix, const size_plan &plan) {
    const size_t stride = static_cast<size_t>(plan.useColumns) + 5;
    std::vector<char> widths(stride * 7 + 1);
    for (int k = 0; k < plan.rowsCur && symbol->rows < VORN_MAX_ROWS; ++k) {
        char *w = widths.data();
        for (size_t i = 0; i < stride; ++i) {
            const char *pattern = C128Table[matrix[static_cast<size_t>(k) * stride + i]];
            const size_t len = std::strlen(pattern);
            std::memcpy(w, pattern, len);
            w += len;
        }
        *w = '\0';
        symbol->row_height[symbol->rows] = 10;
        expand(symbol, widths.data());
    }
}

void print_plan(const std::vector<unsigned char> &data, const size_plan &plan, symbol_checks checks) {
    std::printf("\nData:");
    for (unsigned char c : data) std::printf("%c", c >= 0x20 && c < 0x7F ? c : '.');
    std::printf("\n Set:");
    for (int w : plan.codePlan)
        std::printf("%c", (w & 7) == kSetA ? 'A' : (w & 7) == kSetB ? 'B' : (w & 7) == kSetC ? 'C' : '.');
    std::printf("\nFNC1:");
    for (size_t i = 0; i < data.size(); ++i) std::printf(".");
    const struct {
        const char *title;
        int bit;
    } lines[] = {{"\n END:", kRowEnd}, {"\nShif:", kShiftBit}, {"\nFILL:", kFillBit}};
    for (const auto &line : lines) {
        std::printf("%s", line.title);
        for (int w : plan.codePlan) std::printf("%c", w & line.bit ? 'X' : '.');
    }
    std::printf("\n");
    std::printf("K1 %d, K2 %d\n", checks.K1, checks.K2);
}

void print_codewords(const std::vector<unsigned char> &matrix, const size_plan &plan) {
    const int stride = plan.useColumns + 5;
    std::printf("\nCode 128 Code Numbers:\n");
    for (int k = 0; k < plan.rowsCur; ++k) {
        for (int i = 0; i < stride; ++i) std::printf("%3d ", matrix[static_cast<size_t>(k) * stride + i]);
        std::printf("\n");
    }
    std::printf("rows=%i columns=%i fillings=%i\n", plan.rowsCur, plan.useColumns, plan.fillings);
}

}  // namespace

int codablock(vorn_symbol *symbol, unsigned char source[], int length) {
    if (symbol->option_1 == 1) {
        // One row is a plain Code 128 symbol, bound like the stacked form.
        const int result = code_128(symbol, source, length);
        if (result < VORN_ERROR) {
            symbol->output_options |= VORN_BARCODE_BIND;
            if (symbol->border_width == 0) symbol->border_width = 1;
            symbol->text[0] = '\0';
        }
        return result;
    }
    if (symbol->option_1 > kMaxRows) {
        std::strcpy(symbol->errtxt, "410: Rows parameter not in 0..44");
        return VORN_ERROR_INVALID_OPTION;
    }
    if (symbol->option_2 > 0 && (symbol->option_2 < kMinColumns + 5 || symbol->option_2 > kMaxColumns + 5)) {
        std::strcpy(symbol->errtxt, "411: Columns parameter not in 0, 9..67");
        return VORN_ERROR_INVALID_OPTION;
    }

    const std::vector<unsigned char> data = working_string(source, length, symbol->output_options & VORN_READER_INIT);
    const std::vector<char_class> classes = classify(data);

    size_plan plan;
    if (choose_size(symbol, classes, data, plan)) {
        std::strcpy(symbol->errtxt, "413: Data string too long");
        return VORN_ERROR_TOO_LONG;
    }

    const symbol_checks checks = symbol_check_values(source, length);
    if (symbol->debug & 1) print_plan(data, plan, checks);
    const std::vector<unsigned char> matrix = codeword_matrix(data, plan, checks);
    if (symbol->debug & 1) print_codewords(matrix, plan);

    write_rows(symbol, matrix, plan);
    symbol->output_options |= VORN_BARCODE_BIND;
    if (symbol->border_width == 0) symbol->border_width = 1;
    return 0;
}
