// GS1 DataBar (ISO/IEC 24724): Omnidirectional, Stacked, Stacked Omnidirectional, Limited, Expanded
// and Expanded Stacked, standing alone or as the linear component of a composite symbol.
//
// Every symbol character is a value turned into element widths by the standard's width routine; the
// check values select finder patterns (Omnidirectional, Expanded) or a check pattern (Limited).
#include "gs1/rss.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/large.h"
#include "gs1/general_field.h"
#include "gs1/gs1.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Width generation

// n over r as the standard's routine computes it (1 when r exceeds n, which the routine never uses).
constexpr int combins(int n, int r) {
    int max_denom = r, min_denom = n - r;
    if (n - r > r) {
        min_denom = r;
        max_denom = n - r;
    }
    long long val = 1;
    int j = 1;
    for (int i = n; i > max_denom; --i) {
        val *= i;
        if (j <= min_denom) val /= j++;
    }
    for (; j <= min_denom; ++j) val /= j;
    return static_cast<int>(val);
}

// Widths of `Elements` elements holding `n` modules, none wider than `max_width`, for `val`; unless
// `no_narrow`, at least one element is one module wide.
template <int Elements>
std::array<int, Elements> rss_widths(int val, int n, int max_width, bool no_narrow) {
    std::array<int, Elements> widths{};
    int narrow_mask = 0;
    int bar = 0;
    for (; bar < Elements - 1; ++bar) {
        int elm_width = 1;
        int sub_val = 0;
        narrow_mask |= 1 << bar;
        for (;; ++elm_width, narrow_mask &= ~(1 << bar)) {
            // All combinations of the remaining elements...
            sub_val = combins(n - elm_width - 1, Elements - bar - 2);
            // ...less those without a narrow element...
            if (!no_narrow && !narrow_mask && n - elm_width - (Elements - bar - 1) >= Elements - bar - 1) {
                sub_val -= combins(n - elm_width - (Elements - bar), Elements - bar - 2);
            }
            // ...less those with an element wider than allowed.
            if (Elements - bar - 1 > 1) {
                int less_val = 0;
                for (int widest = n - elm_width - (Elements - bar - 2); widest > max_width; --widest) {
                    less_val += combins(n - elm_width - widest - 1, Elements - bar - 3);
                }
                sub_val -= less_val * (Elements - 1 - bar);
            } else if (n - elm_width > max_width) {
                sub_val--;
            }
            val -= sub_val;
            if (val < 0 || elm_width >= n) break;
        }
        val += sub_val;
        n -= elm_width;
        widths[bar] = elm_width;
    }
    widths[bar] = n;
    return widths;
}

// A character group: values from `base`; the odd elements take `odd_modules` of the character's
// modules; `split` is the count of the combinations that vary fastest (see each user).
struct char_group {
    int base;
    int odd_modules;
    int widest_odd;
    int widest_even;
    int split;
};

template <size_t N>
const char_group &group_of(const std::array<char_group, N> &groups, int value) {
    size_t g = N - 1;
    while (g > 0 && value < groups[g].base) g--;
    return groups[g];
}

// Element widths of one character, odd and even elements interleaved (odd first).
template <int Half>
std::array<int, 2 * Half> interleave(const std::array<int, Half> &odd, const std::array<int, Half> &even) {
    std::array<int, 2 * Half> w{};
    for (int k = 0; k < Half; ++k) {
        w[2 * k] = odd[k];
        w[2 * k + 1] = even[k];
    }
    return w;
}

// Weights 3^k mod m: the checksum weights of every DataBar form.
template <int N>
constexpr std::array<int, N> powers_of_3(int m) {
    std::array<int, N> t{};
    int v = 1;
    for (int k = 0; k < N; ++k) {
        t[k] = v;
        v = v * 3 % m;
    }
    return t;
}

// ---------------------------------------------------------------------------------------------
// Rows

// Writes elements into `row` from `column`, the first dark if `dark`; returns the column after them.
int write_elements(vorn_symbol *symbol, int row, int column, const int *widths, int count, bool dark) {
    for (int e = 0; e < count; ++e) {
        for (int k = 0; k < widths[e]; ++k, ++column) {
            if (dark && column < VORN_MAX_WIDTH) set_module(symbol, row, column);
        }
        dark = !dark;
    }
    symbol->width = std::max(symbol->width, std::min(column, VORN_MAX_WIDTH));
    return column;
}

// Reserves the composite separator row above the linear rows; it is drawn once they are.
int reserve_row(vorn_symbol *symbol) {
    const int row = symbol->rows++;
    symbol->row_height[row] = 1;
    return row;
}

int fail(vorn_symbol *symbol, int code, const char *message) {
    std::strcpy(symbol->errtxt, message);
    return code;
}

bool all_digits(const unsigned char source[], int length) {
    for (int i = 0; i < length; ++i) {
        if (source[i] < '0' || source[i] > '9') return false;
    }
    return true;
}

char check_digit_of(const unsigned char digits[], int count) {
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        // Weight 3 for the digit next to the check digit, alternating to the left.
        sum += (digits[i] - '0') * ((count - i) % 2 ? 3 : 1);
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Whether `needed` more rows fit in the matrix.
bool rows_fit(vorn_symbol *symbol, int needed) { return symbol->rows + needed <= VORN_MAX_ROWS; }

constexpr char kNoRoom[] = "379: Too many rows for the symbol record";

// ---------------------------------------------------------------------------------------------
// DataBar Omnidirectional and its stacked forms

// Outer characters (16 modules): value - base = v_odd x split + v_even.
constexpr std::array<char_group, 5> kOuterGroups = {
    {{0, 12, 8, 1, 1}, {161, 10, 6, 3, 10}, {961, 8, 4, 5, 34}, {2015, 6, 3, 6, 70}, {2715, 4, 1, 8, 126}}};
// Inner characters (15 modules): value - base = v_even x split + v_odd.
constexpr std::array<char_group, 4> kInnerGroups = {
    {{0, 5, 2, 7, 4}, {336, 7, 4, 5, 20}, {1036, 9, 6, 3, 48}, {1516, 11, 8, 1, 81}}};

constexpr int kOmniFinders[9][5] = {{3, 8, 2, 1, 1}, {3, 5, 5, 1, 1}, {3, 3, 7, 1, 1}, {3, 1, 9, 1, 1}, {2, 7, 4, 1, 1},
                                    {2, 5, 6, 1, 1}, {2, 3, 8, 1, 1}, {1, 5, 7, 1, 1}, {1, 3, 9, 1, 1}};
constexpr auto kOmniWeights = powers_of_3<32>(79);

constexpr uint64_t kOmniLinkage = 10000000000000ULL;
constexpr uint64_t kOmniPairModulus = 4537077;
constexpr int kOmniCharModulus = 1597;

std::array<int, 8> omni_outer_widths(int value) {
    const char_group &g = group_of(kOuterGroups, value);
    const int v = value - g.base;
    return interleave<4>(rss_widths<4>(v / g.split, g.odd_modules, g.widest_odd, true),
                         rss_widths<4>(v % g.split, 16 - g.odd_modules, g.widest_even, false));
}

std::array<int, 8> omni_inner_widths(int value) {
    const char_group &g = group_of(kInnerGroups, value);
    const int v = value - g.base;
    return interleave<4>(rss_widths<4>(v % g.split, g.odd_modules, g.widest_odd, false),
                         rss_widths<4>(v / g.split, 15 - g.odd_modules, g.widest_even, true));
}

// The 46 elements of the symbol, starting with a light one, and the right finder's value.
struct omni_elements {
    std::array<int, 46> widths;
    int right_finder;
};

omni_elements omni_build(vorn_symbol *symbol, const unsigned char digits[], int length) {
    large_uint value;
    large_load_str_u64(&value, digits, length);
    if (symbol->option_1 == RSS_LINKAGE_FLAG) large_add_u64(&value, kOmniLinkage);

    // Left pair = value / 4,537,077, right pair = the remainder; each splits into outer and inner.
    const int right_pair = static_cast<int>(large_div_u64(&value, kOmniPairModulus));
    const int left_pair = static_cast<int>(value.lo);
    const int values[4] = {left_pair / kOmniCharModulus, left_pair % kOmniCharModulus, right_pair / kOmniCharModulus,
                           right_pair % kOmniCharModulus};
    std::array<int, 8> chars[4] = {omni_outer_widths(values[0]), omni_inner_widths(values[1]),
                                   omni_outer_widths(values[2]), omni_inner_widths(values[3])};

    int checksum = 0;
    for (int c = 0; c < 4; ++c) {
        for (int e = 0; e < 8; ++e) checksum += kOmniWeights[8 * c + e] * chars[c][e];
    }
    checksum %= 79;
    // Two values would give finder pairs that cannot be told apart; they are skipped.
    if (checksum >= 8) checksum++;
    if (checksum >= 72) checksum++;
    const int c_left = checksum / 9, c_right = checksum % 9;
    if (symbol->debug & 1) std::printf("c_left: %d,  c_right: %d\n", c_left, c_right);

    omni_elements out{};
    out.right_finder = c_right;
    int *w = out.widths.data();
    w[0] = w[1] = w[44] = w[45] = 1;  // guards
    for (int e = 0; e < 8; ++e) {
        w[2 + e] = chars[0][e];       // left outer
        w[15 + e] = chars[1][7 - e];  // left inner, reversed
        w[23 + e] = chars[3][e];      // right inner
        w[36 + e] = chars[2][7 - e];  // right outer, reversed
    }
    for (int e = 0; e < 5; ++e) {
        w[10 + e] = kOmniFinders[c_left][e];
        w[31 + e] = kOmniFinders[c_right][4 - e];
    }
    return out;
}

// The stacked forms' separator between the two halves: where the rows agree it is dark over light,
// where they differ it continues the light of its left neighbour as dark; the first columns stay light.
void stacked_separator(vorn_symbol *symbol, int row) {
    for (int c = 1; c < 46; ++c) {
        const int above = module_is_set(symbol, row - 1, c), below = module_is_set(symbol, row + 1, c);
        if (above == below ? !above : !module_is_set(symbol, row, c - 1)) set_module(symbol, row, c);
    }
    for (int c = 1; c < 4; ++c) unset_module(symbol, row, c);
}

// Over the right finder of value 3 (dark 1, light 1, dark 9, light 1, dark 3) the separator holds a single
// dark module in its 13 modules past the two narrow elements; it moves one module right, over the start
// of the three-module bar.
void right_finder_value_3(vorn_symbol *symbol, int row, const omni_elements &e, int finder_start) {
    if (e.right_finder != 3) return;
    unset_module(symbol, row, finder_start + 11);
    set_module(symbol, row, finder_start + 12);
}

// Middle separator of the omnidirectional stacked forms: alternating modules from column 5.
void alternating_separator(vorn_symbol *symbol, int row, int end) {
    for (int c = 5; c < end; c += 2) set_module(symbol, row, c);
}

// Top half: the first 23 elements, then one dark and one light module; returns the finder span.
rss_finder_span write_top_half(vorn_symbol *symbol, const omni_elements &e) {
    const int row = symbol->rows++;
    write_elements(symbol, row, 0, e.widths.data(), 23, false);
    set_module(symbol, row, 48);
    symbol->width = std::max(symbol->width, 50);
    return {18, 33};
}

// Bottom half: one dark and one light module, then the other 23 elements from column 2.
rss_finder_span write_bottom_half(vorn_symbol *symbol, const omni_elements &e) {
    const int row = symbol->rows++;
    set_module(symbol, row, 0);
    write_elements(symbol, row, 2, e.widths.data() + 23, 23, true);
    return {17, 32};
}

int rss14_validate(vorn_symbol *symbol, unsigned char source[], int *length) {
    if (*length > 14) return fail(symbol, VORN_ERROR_TOO_LONG, "380: Input too long");
    if (!all_digits(source, *length)) return fail(symbol, VORN_ERROR_INVALID_DATA, "381: Invalid characters in data");
    if (*length == 14) {
        if (check_digit_of(source, 13) != source[13]) {
            return fail(symbol, VORN_ERROR_INVALID_CHECK, "388: Invalid check digit");
        }
        *length = 13;
    }
    return 0;
}

void rss14_omni(vorn_symbol *symbol, const omni_elements &e, int separator) {
    const int row = symbol->rows++;
    write_elements(symbol, row, 0, e.widths.data(), 46, false);
    if (separator >= 0) {
        const rss_finder_span finders[2] = {{18, 33}, {63, 78}};
        rss_separator_row(symbol, separator, row, 4, 92, finders, 2);
        right_finder_value_3(symbol, separator, e, 63);
    }
}

void rss14_stacked(vorn_symbol *symbol, const omni_elements &e, int separator) {
    const int top = symbol->rows;
    const rss_finder_span finder = write_top_half(symbol, e);
    symbol->row_height[top] = 5;
    symbol->row_height[symbol->rows] = 1;
    symbol->rows++;
    write_bottom_half(symbol, e);
    symbol->row_height[top + 2] = 7;
    stacked_separator(symbol, top + 1);
    if (separator >= 0) rss_separator_row(symbol, separator, top, 4, 46, &finder, 1);
}

void rss14_stacked_omni(vorn_symbol *symbol, const omni_elements &e, int separator) {
    const int top = symbol->rows;
    const rss_finder_span top_finder = write_top_half(symbol, e);
    for (int k = 0; k < 3; ++k) symbol->row_height[symbol->rows + k] = 1;
    symbol->rows += 3;
    const rss_finder_span bottom_finder = write_bottom_half(symbol, e);
    rss_separator_row(symbol, top + 1, top, 4, 46, &top_finder, 1);
    alternating_separator(symbol, top + 2, 46);
    rss_separator_row(symbol, top + 3, top + 4, 4, 46, &bottom_finder, 1);
    right_finder_value_3(symbol, top + 3, e, bottom_finder.start);
    if (separator >= 0) rss_separator_row(symbol, separator, top, 4, 46, &top_finder, 1);
}

// ---------------------------------------------------------------------------------------------
// DataBar Limited

// 26-module characters of 7 odd and 7 even elements: value - base = v_odd x split + v_even.
constexpr std::array<char_group, 7> kLimitedGroups = {{{0, 17, 6, 3, 28},
                                                       {183064, 13, 5, 4, 728},
                                                       {820064, 9, 3, 6, 6454},
                                                       {1000776, 15, 5, 4, 203},
                                                       {1491021, 11, 4, 5, 2408},
                                                       {1979845, 19, 8, 1, 1},
                                                       {1996939, 7, 1, 8, 16632}}};
// The check character patterns of ISO/IEC 24724, by check value: 9 odd and 9 even modules.
constexpr unsigned char kLimitedChecks[89][14] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 3, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 3, 2, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 3, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 1, 1},
    {1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 1, 1}, {1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1, 1},
    {1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 3, 1, 1, 1}, {1, 1, 1, 1, 1, 3, 1, 1, 1, 1, 3, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 3, 1, 1, 1}, {1, 1, 1, 2, 1, 2, 1, 1, 1, 1, 3, 1, 1, 1},
    {1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1}, {1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1},
    {1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 1}, {1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 3, 1, 1, 1},
    {1, 2, 1, 1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 1}, {1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1},
    {1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 2, 3, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 2, 3, 2, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1},
    {1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1}, {1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 2, 1, 1, 1},
    {1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 2, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1},
    {1, 1, 1, 2, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1}, {1, 1, 1, 3, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},
    {1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1}, {1, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1},
    {1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1}, {1, 2, 1, 1, 1, 2, 1, 1, 2, 1, 2, 1, 1, 1},
    {1, 2, 1, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1}, {1, 3, 1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 1, 3, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 2, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1, 2, 1, 1}, {1, 1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1},
    {1, 2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 2, 3, 1, 1},
    {1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 1, 1, 2, 1, 1, 3, 2, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 2, 2, 1, 1, 2, 2, 1, 1}, {1, 1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1},
    {1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 2, 1, 1, 1}, {1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 2, 1, 1, 1},
    {1, 1, 1, 2, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1}, {1, 1, 1, 3, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1},
    {1, 2, 1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1}, {1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1, 1},
    {1, 2, 1, 2, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1}, {1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 3, 1, 1},
    {1, 1, 1, 1, 2, 1, 1, 1, 1, 2, 2, 2, 1, 1}, {1, 1, 1, 1, 2, 1, 1, 1, 1, 3, 2, 1, 1, 1},
    {1, 1, 1, 1, 2, 1, 1, 2, 1, 1, 2, 2, 1, 1}, {1, 1, 1, 1, 2, 1, 1, 2, 1, 2, 2, 1, 1, 1},
    {1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2, 1, 1}, {1, 2, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1},
    {1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1}, {1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 1, 1, 1},
    {1, 2, 1, 1, 2, 2, 1, 1, 1, 1, 2, 1, 1, 1}, {1, 2, 1, 2, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1},
    {1, 3, 1, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1}, {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 3, 1, 1},
    {1, 1, 2, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1}, {1, 1, 2, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1},
    {1, 1, 2, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1}, {1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1},
    {1, 1, 2, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1}, {1, 1, 2, 1, 1, 2, 1, 1, 1, 1, 2, 2, 1, 1},
    {1, 1, 2, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1}, {1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2, 2, 1, 1}, {2, 1, 1, 1, 1, 1, 1, 2, 1, 2, 2, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 3, 1, 1, 2, 1, 1, 1}, {2, 1, 1, 1, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1},
    {2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 2, 1, 1, 1}, {2, 1, 1, 2, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1},
    {2, 1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 2, 1, 1},
};

std::array<int, 14> limited_check_pattern(int checksum) {
    std::array<int, 14> w{};
    for (int e = 0; e < 14; ++e) w[e] = kLimitedChecks[checksum][e];
    return w;
}

constexpr auto kLimitedWeights = powers_of_3<28>(89);
constexpr uint64_t kLimitedLinkage = 2015133531096ULL;
constexpr uint64_t kLimitedPairModulus = 2013571;

std::array<int, 14> limited_widths(int value) {
    const char_group &g = group_of(kLimitedGroups, value);
    const int v = value - g.base;
    return interleave<7>(rss_widths<7>(v / g.split, g.odd_modules, g.widest_odd, true),
                         rss_widths<7>(v % g.split, 26 - g.odd_modules, g.widest_even, false));
}

// ---------------------------------------------------------------------------------------------
// DataBar Expanded

// 17-module characters of 4 odd and 4 even elements: value - base = v_odd x split + v_even.
constexpr std::array<char_group, 5> kExpandedGroups = {
    {{0, 12, 7, 2, 4}, {348, 10, 5, 4, 20}, {1388, 8, 4, 5, 52}, {2948, 6, 3, 6, 104}, {3988, 4, 1, 8, 204}}};

// Finder patterns A to F; the "2" forms (A2, B2, ...) are the mirror images.
constexpr int kExpandedFinders[6][5] = {{1, 8, 4, 1, 1}, {3, 6, 4, 1, 1}, {3, 4, 6, 1, 1},
                                        {3, 2, 8, 1, 1}, {2, 6, 5, 1, 1}, {2, 2, 9, 1, 1}};

// Finder sequences by number of finders (2 to 11): 1 A1, 2 A2, 3 B1, 4 B2, ... 12 F2; the "2" form
// stands at every odd position.
constexpr unsigned char kFinderSequences[10][11] = {
    {1, 2},
    {1, 4, 3},
    {1, 6, 3, 8},
    {1, 10, 3, 8, 5},
    {1, 10, 3, 8, 7, 12},
    {1, 10, 3, 8, 9, 12, 11},
    {1, 2, 3, 4, 5, 6, 7, 8},
    {1, 2, 3, 4, 5, 6, 7, 10, 9},
    {1, 2, 3, 4, 5, 6, 7, 10, 11, 12},
    {1, 2, 3, 4, 5, 8, 7, 10, 9, 12, 11},
};

// Weight row 2 x (finder - 1) + side - 1 (side 0 left of its finder, 1 right), element k: 3^(8 row + k) mod 211.
constexpr auto kExpandedWeights = powers_of_3<8 * 23>(211);

constexpr int kMaxExpandedChars = 22;
constexpr int kMaxExpandedBits = 252;

std::array<int, 8> expanded_widths(int value) {
    const char_group &g = group_of(kExpandedGroups, value);
    const int v = value - g.base;
    return interleave<4>(rss_widths<4>(v / g.split, g.odd_modules, g.widest_odd, false),
                         rss_widths<4>(v % g.split, 17 - g.odd_modules, g.widest_even, true));
}

void append_bits(std::string &bits, int value, int count) {
    for (int b = count - 1; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
}

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int digits_value(const unsigned char *s, int count) {
    int v = 0;
    for (int i = 0; i < count; ++i) v = 10 * v + (s[i] - '0');
    return v;
}

bool digits_at(const unsigned char *s, int n, int from, int count) {
    if (from + count > n) return false;
    for (int i = from; i < from + count; ++i) {
        if (!is_digit(s[i])) return false;
    }
    return true;
}

// Encodation methods: 1 (01)+general, 2 general only, 3 (01)+(3103), 4 (01)+(3202)/(3203),
// 5 (01)+(392x), 6 (01)+(393x), 7 to 14 (01)+(310x)/(320x) with an optional date (11), (13), (15), (17).
int expanded_method(vorn_symbol *symbol, const unsigned char *r, int n) {
    const bool debug = symbol->debug & 1;
    if (n < 16 || r[0] != '0' || r[1] != '1') {
        if (debug) std::printf("Choosing Method 2\n");
        return 2;
    }
    if (debug) std::printf("Choosing Method 1\n");
    if (n < 20 || r[2] != '9' || r[16] != '3') return 1;
    if (debug) std::printf("Checking for other methods\n");

    const bool weight_ai = (r[17] == '1' || r[17] == '2') && r[18] == '0';
    if (weight_ai && digits_at(r, n, 19, 7)) {
        const bool is_320x = r[17] == '2';
        const int x = r[19] - '0';
        const int weight = digits_value(r + 20, 6);
        if (weight <= 99999) {
            if (n == 26) {
                if (!is_320x) return x == 3 && weight < 32768 ? 3 : 7;
                return (x == 2 && weight <= 9999) || (x == 3 && weight <= 22767) ? 4 : 8;
            }
            if (n == 34 && r[26] == '1' && (r[27] == '1' || r[27] == '3' || r[27] == '5' || r[27] == '7') &&
                digits_at(r, n, 28, 6) && rss_date(r, 28) >= 0) {
                return 7 + (r[27] - '1') + (is_320x ? 1 : 0);
            }
        }
    }
    if (r[17] == '9' && (r[18] == '2' || r[18] == '3') && r[19] >= '0' && r[19] <= '3') {
        if (r[18] == '2') return 5;
        if (digits_at(r, n, 20, 3)) return 6;
    }
    return 1;
}

// Header bits of each method after the linkage flag; the variable-length bits are placeholders.
constexpr const char *kMethodHeaders[15] = {"",        "100",     "0000",    "0100",    "0101",
                                            "0110000", "0110100", "0111000", "0111001", "0111010",
                                            "0111011", "0111100", "0111101", "0111110", "0111111"};

// Position after which the general field starts, by method (0: no general field).
constexpr int kGeneralFrom[15] = {0, 16, 0, 0, 0, 20, 23, 0, 0, 0, 0, 0, 0, 0, 0};

// The compressed fields of methods 1 and 3 to 14: the GTIN's digits 2 to 13 in 10-bit groups (method 1
// also the indicator in 4 bits), then the weight, date, decimal digit or currency.
int compressed_field(const unsigned char *r, int n, int method, std::string &bits) {
    if (method == 2) return 0;
    const int limit = method == 1 ? 16 : method == 5 ? 20 : method == 6 ? 23 : n;
    for (int i = 0; i < limit; ++i) {
        if (!is_digit(r[i]) && r[i] != '[') return VORN_ERROR_INVALID_DATA;
    }
    if (method == 1) append_bits(bits, r[2] - '0', 4);
    for (int i = 3; i < 15; i += 3) append_bits(bits, digits_value(r + i, 3), 10);
    if (method == 1) return 0;
    const int x = r[19] - '0';  // the AI's last digit: methods 3 to 14 hold at least 20 characters
    switch (method) {
        case 3: append_bits(bits, digits_value(r + 20, 6), 15); break;
        case 4: append_bits(bits, digits_value(r + 20, 6) + (x == 3 ? 10000 : 0), 15); break;
        case 5: append_bits(bits, x, 2); break;
        case 6:
            append_bits(bits, x, 2);
            append_bits(bits, digits_value(r + 20, 3), 10);
            break;
        default:
            append_bits(bits, x * 100000 + digits_value(r + 20, 6), 20);
            append_bits(bits, n == 34 ? rss_date(r, 28) : 38400, 16);
            break;
    }
    return 0;
}

// Symbol characters (data plus check) for `bits` bits: at least 4, and for the stacked form never a
// lone character on the last row. Eleven pairs a row keep the rounding of the default two pairs.
int symbol_chars_for(int bits, int pairs_per_row, bool stacked) {
    int chars = (bits + 11) / 12 + 1;
    if (chars < 4) chars = 4;
    const int per_row = pairs_per_row <= 10 ? 2 * pairs_per_row : 4;
    if (stacked && chars % per_row == 1) chars++;
    return chars;
}

// The symbol character values: data from the bit string, and the check character first.
std::vector<int> expanded_values(const std::string &bits, int chars) {
    std::vector<int> values(static_cast<size_t>(chars));
    for (int i = 1; i < chars; ++i) {
        int v = 0;
        for (int b = 0; b < 12; ++b) v = 2 * v + (bits[static_cast<size_t>(12 * (i - 1) + b)] == '1');
        values[static_cast<size_t>(i)] = v;
    }
    return values;
}

struct expanded_symbol {
    std::vector<std::array<int, 8>> chars;  // widths of each symbol character, check character first
    const unsigned char *finders;           // finder sequence, one per pair of characters
    int finder_count;
};

expanded_symbol expanded_characters(vorn_symbol *symbol, std::vector<int> &values) {
    const int chars = static_cast<int>(values.size());
    expanded_symbol s;
    s.finder_count = (chars + 1) / 2;
    s.finders = kFinderSequences[s.finder_count - 2];
    s.chars.resize(values.size());
    int checksum = 0;
    for (int i = 1; i < chars; ++i) {
        s.chars[static_cast<size_t>(i)] = expanded_widths(values[static_cast<size_t>(i)]);
        const int row = 2 * (s.finders[i / 2] - 1) + i % 2 - 1;
        for (int e = 0; e < 8; ++e) checksum += kExpandedWeights[8 * row + e] * s.chars[static_cast<size_t>(i)][e];
    }
    values[0] = 211 * (chars - 4) + checksum % 211;
    s.chars[0] = expanded_widths(values[0]);
    if (symbol->debug & 1) std::printf("Data chars: %d, Check char: %d\n", chars - 1, values[0]);
    return s;
}

// Elements of pairs [first, last) in reading order, and where their finders start (in modules from the
// first element).
void pair_elements(const expanded_symbol &s, int first, int last, std::vector<int> &out,
                   std::vector<int> &finder_offsets) {
    const int chars = static_cast<int>(s.chars.size());
    int offset = 0;
    for (int p = first; p < last; ++p) {
        const auto &left = s.chars[static_cast<size_t>(2 * p)];
        out.insert(out.end(), left.begin(), left.end());
        offset += 17;
        finder_offsets.push_back(offset);
        const int f = s.finders[p] - 1;
        const int *pattern = kExpandedFinders[f / 2];
        for (int e = 0; e < 5; ++e) out.push_back(f % 2 ? pattern[4 - e] : pattern[e]);
        offset += 15;
        if (2 * p + 1 < chars) {
            const auto &right = s.chars[static_cast<size_t>(2 * p + 1)];
            out.insert(out.end(), right.rbegin(), right.rend());
            offset += 17;
        }
    }
}

// One data row of pairs [first, last); returns its width. A row read right to left is the mirror image
// of its reading order; the special last row is shifted one module right.
int expanded_row(vorn_symbol *symbol, const expanded_symbol &s, int first, int last, bool left_to_right, bool shifted,
                 std::vector<rss_finder_span> &finders) {
    std::vector<int> elements = {1, 1};
    std::vector<int> offsets;
    pair_elements(s, first, last, elements, offsets);
    elements.push_back(1);
    elements.push_back(1);
    // Pair p starts light when p is even; the guard before it takes the same colour.
    int total = 0;
    for (int w : elements) total += w;
    bool first_dark = first % 2 == 1;
    if (!left_to_right) {
        std::reverse(elements.begin(), elements.end());
        first_dark = (last - 1) % 2 == 1;
    }
    const int start = shifted ? 1 : 0;
    const int row = symbol->rows++;
    write_elements(symbol, row, start, elements.data(), static_cast<int>(elements.size()), first_dark);
    for (int off : offsets) {
        const int at = left_to_right ? 2 + off : total - 2 - off - 15;
        finders.push_back({start + at, start + at + 15, !left_to_right});
    }
    return start + total;
}

void expanded_text(vorn_symbol *symbol, const unsigned char source[], int length) {
    int n = std::min(length, static_cast<int>(sizeof(symbol->text)) - 1);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = source[i];
        symbol->text[i] = c == '[' ? '(' : c == ']' ? ')' : c;
    }
    symbol->text[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared routines

void rss_separator_row(vorn_symbol *symbol, int row, int data_row, int from, int to, const rss_finder_span spans[],
                       int span_count) {
    std::memset(symbol->encoded_data[row], 0, sizeof(symbol->encoded_data[row]));
    to = std::min(to, VORN_MAX_WIDTH);
    for (int c = std::max(from, 0); c < to; ++c) {
        if (!module_is_set(symbol, data_row, c)) set_module(symbol, row, c);
    }
    for (int s = 0; s < span_count; ++s) {
        const int first = std::max(spans[s].start, from), last = std::min(spans[s].end, to) - 1;
        const int step = spans[s].mirrored ? -1 : 1;
        for (int c = spans[s].mirrored ? last : first; c >= first && c <= last; c += step) {
            const int before = c - step;
            if (module_is_set(symbol, data_row, c) ||
                (before >= 0 && before < VORN_MAX_WIDTH && module_is_set(symbol, row, before))) {
                unset_module(symbol, row, c);
            } else {
                set_module(symbol, row, c);
            }
        }
    }
}

int rss_date(const unsigned char source[], int offset) {
    const unsigned char *d = source + offset;
    for (int i = 0; i < 6; ++i) {
        if (d[i] < '0' || d[i] > '9') return -1;
    }
    const int yy = (d[0] - '0') * 10 + d[1] - '0';
    const int mm = (d[2] - '0') * 10 + d[3] - '0';
    const int dd = (d[4] - '0') * 10 + d[5] - '0';
    if (mm < 1 || mm > 12 || dd > 31) return -1;
    return yy * 384 + (mm - 1) * 32 + dd;
}

void set_gtin14_hrt(vorn_symbol *symbol, const unsigned char digits[], int count) {
    unsigned char gtin[14];
    const int pad = 13 - count;
    for (int i = 0; i < 13; ++i) gtin[i] = i < pad ? '0' : digits[i - pad];
    gtin[13] = static_cast<unsigned char>(check_digit_of(gtin, 13));
    char *text = reinterpret_cast<char *>(symbol->text);
    std::memcpy(text, "(01)", 4);
    std::memcpy(text + 4, gtin, 14);
    text[18] = '\0';
}

// ---------------------------------------------------------------------------------------------
// Encoders

int rss14(vorn_symbol *symbol, unsigned char source[], int length) {
    const int error = rss14_validate(symbol, source, &length);
    if (error) return error;
    const int symbology = symbol->symbology;
    const bool composite = is_composite(symbology);
    const bool omni_stacked = symbology == VORN_DBAR_OMNSTK || symbology == VORN_DBAR_OMNSTK_CC;
    const bool stacked = omni_stacked || symbology == VORN_DBAR_STK || symbology == VORN_DBAR_STK_CC;
    if (!rows_fit(symbol, (omni_stacked ? 5 : stacked ? 3 : 1) + composite)) {
        return fail(symbol, VORN_ERROR_TOO_LONG, kNoRoom);
    }
    const int separator = composite ? reserve_row(symbol) : -1;
    const omni_elements e = omni_build(symbol, source, length);

    if (omni_stacked) {
        rss14_stacked_omni(symbol, e, separator);
        set_minimum_height(symbol, 33);
    } else if (stacked) {
        rss14_stacked(symbol, e, separator);
    } else {
        rss14_omni(symbol, e, separator);
        set_gtin14_hrt(symbol, source, length);
        set_minimum_height(symbol, 14);
    }
    return 0;
}

int rsslimited(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 14) return fail(symbol, VORN_ERROR_TOO_LONG, "382: Input too long");
    if (!all_digits(source, length)) return fail(symbol, VORN_ERROR_INVALID_DATA, "383: Invalid characters in data");
    if (length == 14) {
        if (check_digit_of(source, 13) != source[13]) {
            return fail(symbol, VORN_ERROR_INVALID_CHECK, "389: Invalid check digit");
        }
        length = 13;
    }
    if (length == 13 && source[0] != '0' && source[0] != '1') {
        return fail(symbol, VORN_ERROR_INVALID_DATA, "384: Input out of range");
    }
    const bool composite = is_composite(symbol->symbology);
    if (!rows_fit(symbol, 1 + composite)) return fail(symbol, VORN_ERROR_TOO_LONG, kNoRoom);
    const int separator = composite ? reserve_row(symbol) : -1;

    large_uint value;
    large_load_str_u64(&value, source, length);
    if (symbol->option_1 == RSS_LINKAGE_FLAG) large_add_u64(&value, kLimitedLinkage);
    const int right = static_cast<int>(large_div_u64(&value, kLimitedPairModulus));
    const int left = static_cast<int>(value.lo);
    const std::array<int, 14> left_widths = limited_widths(left), right_widths = limited_widths(right);

    int checksum = 0;
    for (int e = 0; e < 14; ++e)
        checksum += kLimitedWeights[e] * left_widths[e] + kLimitedWeights[14 + e] * right_widths[e];
    checksum %= 89;
    if (symbol->debug & 1) std::printf("Checksum: %d\n", checksum);

    std::array<int, 47> w{};
    w[0] = w[1] = w[44] = w[45] = 1;
    w[46] = 5;
    const std::array<int, 14> check = limited_check_pattern(checksum);
    for (int e = 0; e < 14; ++e) {
        w[2 + e] = left_widths[e];
        w[16 + e] = check[e];
        w[30 + e] = right_widths[e];
    }
    const int row = symbol->rows++;
    write_elements(symbol, row, 0, w.data(), 47, false);
    if (separator >= 0) rss_separator_row(symbol, separator, row, 4, 70, nullptr, 0);
    set_gtin14_hrt(symbol, source, length);
    set_minimum_height(symbol, 10);
    return 0;
}

int rssexpanded(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool debug = symbol->debug & 1;
    const int symbology = symbol->symbology;
    const bool stacked = symbology == VORN_DBAR_EXPSTK || symbology == VORN_DBAR_EXPSTK_CC;
    const bool composite = is_composite(symbology);
    const bool linkage = symbol->option_1 == RSS_LINKAGE_FLAG;

    std::vector<unsigned char> reduced(static_cast<size_t>(length) + 1);
    const int first_row = symbol->rows;
    const int separator = composite && rows_fit(symbol, 2) ? reserve_row(symbol) : -1;
    const int verified = gs1_verify(symbol, source, length, reduced.data());
    if (verified >= VORN_ERROR) return verified;
    const unsigned char *r = reduced.data();
    const int n = static_cast<int>(std::strlen(reinterpret_cast<const char *>(r)));
    if (debug) std::printf("Reduced (%d): %s\n", n, reinterpret_cast<const char *>(r));

    int pairs_per_row = 2;
    if (stacked) {
        if (symbol->option_2 < 1 || symbol->option_2 > 11 || (symbol->option_2 == 1 && linkage)) symbol->option_2 = 2;
        pairs_per_row = symbol->option_2;
    }

    // Linkage flag, method header, compressed data, general field.
    std::string bits = linkage ? "1" : "0";
    const int method = expanded_method(symbol, r, n);
    if (debug) std::printf("Now using method %d\n", method);
    bits += kMethodHeaders[method];
    if (compressed_field(r, n, method, bits)) {
        return fail(symbol, VORN_ERROR_INVALID_DATA, "385: Invalid characters in input data");
    }
    if (debug)
        std::printf("Compressed data field (%d) = %.*s\n", static_cast<int>(bits.size()), static_cast<int>(bits.size()),
                    bits.c_str());

    char mode = 'n';
    int last_digit = -1;
    const int general_from = method == 2 ? 0 : kGeneralFrom[method];
    const bool has_general = method <= 2 || method == 5 || method == 6;
    if (has_general) {
        if (!general_field_encode(r + general_from, n - general_from, &mode, &last_digit, bits)) {
            return fail(symbol, VORN_ERROR_INVALID_DATA, "386: Invalid characters in input data");
        }
        if (debug) std::printf("General field data = %s\n", reinterpret_cast<const char *>(r + general_from));
    }

    // A pending last digit takes 4 bits when 4 to 6 bits of the symbol's last character remain (a reader
    // takes fewer than 7 bits left in numeric mode as a last digit), else 7.
    if (last_digit >= 0) {
        const int size = static_cast<int>(bits.size());
        const int room = 12 * (symbol_chars_for(size, pairs_per_row, stacked) - 1) - size;
        if (room >= 4 && room <= 6) {
            append_bits(bits, last_digit + 1, 4);
        } else {
            append_bits(bits, 11 * last_digit + 18, 7);
        }
        if (debug) std::printf("Adding extra (odd) numeric digit\n");
    }
    if (static_cast<int>(bits.size()) > kMaxExpandedBits) return fail(symbol, VORN_ERROR_TOO_LONG, "387: Input too long");
    const int chars = symbol_chars_for(static_cast<int>(bits.size()), pairs_per_row, stacked);
    if (chars > kMaxExpandedChars) return fail(symbol, VORN_ERROR_TOO_LONG, "387: Input too long");

    // Padding: back to alphanumeric if still numeric, then the 00100 latches that decode as nothing.
    const size_t size = static_cast<size_t>(12 * (chars - 1));
    if (has_general && mode == 'n') bits += "0000";
    while (bits.size() < size) bits += "00100";
    bits.resize(size);
    if (method == 1 || method == 2 || method == 5 || method == 6) {
        const size_t at = method == 1 ? 2 : method == 2 ? 3 : 6;
        bits[at] = chars % 2 ? '1' : '0';
        bits[at + 1] = chars > 14 ? '1' : '0';
    }
    if (debug) std::printf("Binary (%d): %s\n", static_cast<int>(bits.size()), bits.c_str());

    std::vector<int> values = expanded_values(bits, chars);
    const expanded_symbol s = expanded_characters(symbol, values);
    const int pairs = s.finder_count;

    if (!stacked) {
        if (!rows_fit(symbol, 1)) return fail(symbol, VORN_ERROR_TOO_LONG, kNoRoom);
        std::vector<rss_finder_span> finders;
        const int row = symbol->rows;
        const int width = expanded_row(symbol, s, 0, pairs, true, false, finders);
        if (separator >= 0) {
            rss_separator_row(symbol, separator, row, 4, width - 4, finders.data(), static_cast<int>(finders.size()));
        }
        expanded_text(symbol, source, length);
    } else {
        const int row_count = (pairs + pairs_per_row - 1) / pairs_per_row;
        if (!rows_fit(symbol, 4 * row_count - 3)) return fail(symbol, VORN_ERROR_TOO_LONG, kNoRoom);
        int previous = -1, previous_width = 0;
        std::vector<rss_finder_span> previous_finders;
        for (int k = 0; k < row_count; ++k) {
            const int first = k * pairs_per_row, last = std::min(pairs, first + pairs_per_row);
            const bool odd_numbered = k % 2 == 0;  // rows numbered from 1 at the top
            bool left_to_right = odd_numbered || pairs_per_row % 2 == 1;
            // A short last row that would be read right to left and end in the wrong colour is read left
            // to right instead, one module further right.
            const bool special = k == row_count - 1 && k > 0 && !left_to_right && (last - first) % 2 == 1;
            if (special) left_to_right = true;
            if (debug && k == row_count - 1) {
                std::printf("Last row: number of columns: %d / %d, left to right: %d, special case: %d\n",
                            2 * (last - first) - (2 * last > chars), 2 * pairs_per_row, left_to_right, special);
            }
            if (k > 0) {
                for (int j = 0; j < 3; ++j) symbol->row_height[symbol->rows + j] = 1;
                symbol->rows += 3;
            }
            std::vector<rss_finder_span> finders;
            const int row = symbol->rows;
            const int width = expanded_row(symbol, s, first, last, left_to_right, special, finders);
            if (k == 0 && separator >= 0) {
                rss_separator_row(symbol, separator, row, 4, width - 4, finders.data(),
                                  static_cast<int>(finders.size()));
            }
            if (k > 0) {
                rss_separator_row(symbol, row - 3, previous, 4, previous_width - 4, previous_finders.data(),
                                  static_cast<int>(previous_finders.size()));
                alternating_separator(symbol, row - 2, 49 * pairs_per_row);
                // The light edge of four modules moves with a shifted last row.
                rss_separator_row(symbol, row - 1, row, special ? 5 : 4, width - 4, finders.data(),
                                  static_cast<int>(finders.size()));
            }
            previous = row;
            previous_width = width;
            previous_finders = std::move(finders);
        }
    }
    for (int row = first_row; row < symbol->rows; ++row) {
        if (symbol->row_height[row] == 0) symbol->row_height[row] = 34;
    }
    return verified;
}
