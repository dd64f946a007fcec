// Grid Matrix (AIMD014): a square code for Chinese text, built from 6 x 6 macromodules laid out in
// layers around a centre one, each macromodule carrying two 7-bit codewords and its layer's identifier.
//
// The steps: GB 2312 values, a shortest-path choice of mode per value, the bit stream with its mode
// switches, the version and level, padding, Reed-Solomon blocks over GF(2^7), interleaving, and the
// spiral placement of the codewords into the macromodules.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "charset/eci.h"
#include "charset/gb2312.h"
#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Symbol geometry and capacities

constexpr int kMaxVersion = 13;
constexpr int kMaxBits = 9191;           // 1313 data codewords of version 13 at level 1
constexpr int kBitRoom = kMaxBits + 96;  // a stream may pass the limit by one value's bits before the check
constexpr int kMaxCodewords = 1458;
constexpr int kMaxSize = 162;

constexpr int symbol_size(int version) { return 12 * version + 6; }
constexpr int macromodules_across(int version) { return 2 * version + 1; }
constexpr int total_codewords(int version) { return 2 * macromodules_across(version) * macromodules_across(version); }

// Reed-Solomon blocks per version.
constexpr unsigned char kBlocks[kMaxVersion] = {1, 1, 1, 2, 2, 3, 4, 5, 6, 7, 9, 10, 12};

// Each level adds a tenth of the symbol's codewords as check codewords.
constexpr int check_codewords(int version, int level) { return total_codewords(version) * level / 10; }

// Data codewords at a version and level; level 1 of version 1 does not exist.
constexpr int capacity(int version, int level) {
    return version == 1 && level == 1 ? 0 : total_codewords(version) - check_codewords(version, level);
}

constexpr int floor_level(int version) { return version == 1 ? 4 : version == 2 ? 2 : 1; }
constexpr int default_level(int version) { return version == 1 ? 5 : version <= 3 ? 4 : 3; }
// The level that decides whether a fixed version can hold the data at all.
constexpr int smallest_level(int version) { return version == 1 ? 4 : version <= 3 ? 2 : 1; }

static_assert(capacity(13, 1) * 7 == kMaxBits, "version 13 level 1 holds the longest stream");
static_assert(total_codewords(kMaxVersion) == kMaxCodewords && symbol_size(kMaxVersion) == kMaxSize, "limits");

// Blocks of a version and level: the first b1 blocks hold n1 codewords and the rest n1 - 1; the
// first k1 blocks carry e1 check codewords and the rest e1 - 1.
struct block_layout {
    int blocks, n1, b1, e1, k1;
};

constexpr block_layout layout_of(int version, int level) {
    const int blocks = kBlocks[version - 1];
    const int total = total_codewords(version);
    const int checks = check_codewords(version, level);
    const int n1 = (total + blocks - 1) / blocks;
    const int e1 = (checks + blocks - 1) / blocks;
    return {blocks, n1, total - blocks * (n1 - 1), e1, checks - blocks * (e1 - 1)};
}

constexpr int max_checks_per_block() {
    int most = 0;
    for (int v = 1; v <= kMaxVersion; ++v) {
        for (int l = 1; l <= 5; ++l) most = std::max(most, layout_of(v, l).e1);
    }
    return most;
}
constexpr int kMaxChecksPerBlock = max_checks_per_block();  // 63

// Spiral order of the macromodules: ring r around the centre takes the 8r numbers from (2r - 1)^2,
// clockwise from the second macromodule of its top edge.
constexpr int macromodule_order(int dr, int dc) {
    const int r = std::max(dr < 0 ? -dr : dr, dc < 0 ? -dc : dc);
    if (r == 0) return 0;
    const int base = (2 * r - 1) * (2 * r - 1);
    if (dr == -r && dc > -r) return base + dc + r - 1;
    if (dc == r && dr > -r) return base + 2 * r + dr + r - 1;
    if (dr == r && dc < r) return base + 4 * r + r - 1 - dc;
    return base + 6 * r + r - 1 - dr;
}

// ---------------------------------------------------------------------------------------------
// Modes and character classes

constexpr char mode_types[] = "HNLUMB";
enum { kH, kN, kL, kU, kM, kB, kModes };

// Optimiser costs in sixths of a bit.
constexpr int head_costs[kModes] = {24, 36, 24, 24, 24, 78};
constexpr int switch_costs[kModes][kModes] = {
    {0, 90, 78, 78, 78, 132}, {60, 0, 60, 60, 60, 114}, {30, 42, 0, 30, 42, 96},
    {30, 42, 30, 0, 42, 96},  {60, 72, 60, 60, 0, 114}, {24, 36, 24, 24, 24, 0},
};
constexpr int end_costs[kModes] = {78, 60, 30, 30, 60, 24};

// A switch never pays for itself through a third mode, so the walk back only ever lands on a mode
// that can hold its value (a target filled by a switch is not taken as a source on a tie).
constexpr bool switches_are_direct() {
    for (int a = 0; a < kModes; ++a) {
        for (int b = 0; b < kModes; ++b) {
            for (int c = 0; c < kModes; ++c) {
                if (a != b && b != c && a != c && switch_costs[a][b] + switch_costs[b][c] <= switch_costs[a][c]) {
                    return false;
                }
            }
        }
    }
    return true;
}
static_assert(switches_are_direct(), "switch costs obey the strict triangle inequality");

// The characters L, U and M reach by shift, by their 6-bit index: the controls, then punctuation.
constexpr char shift_set[65] =
    "\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f"
    "\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f"
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

struct shift_table {
    signed char index[128];
};
constexpr shift_table make_shift_table() {
    shift_table t{};
    for (int i = 0; i < 128; ++i) t.index[i] = -1;
    for (int i = 0; i < 64; ++i) t.index[static_cast<unsigned char>(shift_set[i])] = static_cast<signed char>(i);
    return t;
}
constexpr shift_table kShift = make_shift_table();

inline bool is_digit(unsigned int c) { return c >= '0' && c <= '9'; }
inline bool is_lower(unsigned int c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(unsigned int c) { return c >= 'A' && c <= 'Z'; }
inline int shift_index(unsigned int c) { return c < 128 ? kShift.index[c] : -1; }
// The numeric separators " +-.," (CR LF is tested apart).
inline bool is_separator(unsigned int c) {
    switch (c) {
        case ' ':
        case '+':
        case '-':
        case '.':
        case ',': return true;
        default: return false;
    }
}
inline bool is_crlf(const unsigned int vals[], int length, int i) {
    return vals[i] == 13 && i + 1 < length && vals[i + 1] == 10;
}

int mode_of(char letter) {
    switch (letter) {
        case 'H': return kH;
        case 'N': return kN;
        case 'L': return kL;
        case 'U': return kU;
        case 'M': return kM;
        default: return kB;
    }
}

// ---------------------------------------------------------------------------------------------
// Step 3: mode optimiser

struct numeric_scan {
    int end;   // first position after the group; equal to the start when numeric is impossible
    int cost;  // per value
};

// A new numeric group from i: at most 3 digits and one separator over the positions i to i + 3.
numeric_scan scan_numeric_group(const unsigned int vals[], int length, int i) {
    static constexpr int kCosts[4][3] = {{0, 0, 0}, {60, 60, 40}, {30, 40, 30}, {20, 30, 24}};
    int d = 0, sep = 0, sep_width = 0;
    bool digit_after_sep = false;
    int j = i;
    while (true) {
        if (is_digit(vals[j])) {
            ++d;
            digit_after_sep = sep != 0;
            ++j;
        } else if (is_separator(vals[j])) {
            if (sep) break;
            sep = 1;
            sep_width = 1;
            ++j;
        } else if (is_crlf(vals, length, j)) {
            if (sep) break;
            sep = 2;
            sep_width = 2;
            j += 2;
        } else {
            break;
        }
        if (j >= length || j > i + 3 || d == 3) break;
    }
    if (d == 0) return {i, 0};
    if (!digit_after_sep) sep = sep_width = 0;
    return {i + d + sep_width, kCosts[d][sep]};
}

// Gives each value a mode letter by the cheapest path over the six running costs.
void define_modes(const unsigned int vals[], int length, char mode[], bool debug) {
    std::vector<char> table(static_cast<size_t>(length) * kModes);
    int cost[kModes];
    std::copy(head_costs, head_costs + kModes, cost);
    int byte_count = 0;
    numeric_scan group{0, 0};

    for (int i = 0; i < length; ++i) {
        const unsigned int c = vals[i];
        const bool last = i == length - 1;
        int next[kModes];
        bool can[kModes] = {};
        char *rec = &table[static_cast<size_t>(i) * kModes];

        const bool pair = !last && ((is_digit(c) && is_digit(vals[i + 1])) || (c == 13 && vals[i + 1] == 10));
        next[kH] = cost[kH] + (pair ? 39 : 78);
        can[kH] = true;

        int extra = 0;
        if (byte_count == 512) {
            byte_count = 0;
            extra = 78;
        }
        if (c > 0xFF && byte_count == 511) {
            next[kB] = cost[kB] + extra + 174;
            byte_count = 1;
        } else if (c > 0xFF) {
            next[kB] = cost[kB] + extra + 96;
            byte_count += 2;
        } else {
            next[kB] = cost[kB] + extra + 48;
            byte_count += 1;
        }
        can[kB] = true;

        if (i >= group.end) group = scan_numeric_group(vals, length, i);
        if (i < group.end) {
            next[kN] = cost[kN] + group.cost;
            can[kN] = true;
        }

        if (shift_index(c) >= 0) {
            next[kL] = cost[kL] + 78;
            next[kU] = cost[kU] + 78;
            next[kM] = cost[kM] + 96;
            can[kL] = can[kU] = can[kM] = true;
        } else {
            if (is_lower(c) || c == ' ') {
                next[kL] = cost[kL] + 30;
                can[kL] = true;
            }
            if (is_upper(c) || c == ' ') {
                next[kU] = cost[kU] + 30;
                can[kU] = true;
            }
            if (is_digit(c) || is_lower(c) || is_upper(c) || c == ' ') {
                next[kM] = cost[kM] + 36;
                can[kM] = true;
            }
        }

        if (last) {
            for (int m = 0; m < kModes; ++m) {
                if (can[m]) next[m] += end_costs[m];
            }
        }

        for (int m = 0; m < kModes; ++m) rec[m] = mode_types[m];
        for (int j = 0; j < kModes; ++j) {
            for (int k = 0; k < kModes; ++k) {
                if (k == j || !can[k]) continue;
                const int via = next[k] + switch_costs[k][j];
                if (!can[j] || via < next[j]) {
                    next[j] = via;
                    can[j] = true;
                    rec[j] = mode_types[k];
                }
            }
        }
        std::copy(next, next + kModes, cost);
    }

    int best = 0;
    for (int m = 1; m < kModes; ++m) {
        if (cost[m] < cost[best]) best = m;
    }
    for (int i = length - 1; i >= 0; --i) {
        mode[i] = table[static_cast<size_t>(i) * kModes + best];
        best = mode_of(mode[i]);
    }
    if (debug) printf("  Mode: %.*s\n", length, mode);
}

// ---------------------------------------------------------------------------------------------
// Step 4: bit stream

// One numeric group as the stream writes it, from `start`: up to 3 digits and one separator (CR LF
// counting as one), continuing only over values lettered N.
struct numeric_group {
    int end;       // first value after the group
    int digits;    // number of digits
    int value;     // the digits padded with zeros on the right to three
    int sep_code;  // -1, or 0 space, 3 +, 6 -, 9 ., 12 comma, 15 CR LF
    int sep_at;    // digits before the separator
};

numeric_group take_numeric_group(const unsigned int vals[], const char mode[], int length, int start) {
    numeric_group g{start, 0, 0, -1, 0};
    int i = start;
    do {
        const unsigned int c = vals[i];
        if (is_digit(c)) {
            g.value = g.value * 10 + static_cast<int>(c - '0');
            ++g.digits;
            ++i;
        } else if (is_separator(c) || is_crlf(vals, length, i)) {
            if (g.sep_code >= 0) break;
            g.sep_code = c == ' ' ? 0 : c == '+' ? 3 : c == '-' ? 6 : c == '.' ? 9 : c == ',' ? 12 : 15;
            g.sep_at = g.digits;
            i += c == 13 ? 2 : 1;
        } else {
            break;
        }
    } while (g.digits < 3 && i < length && mode[i] == 'N');
    for (int k = g.digits; k < 3; ++k) g.value *= 10;
    g.end = i;
    return g;
}

// The stream can only end a numeric group short of three digits at the end of its segment, and a
// group needs a digit. Where the letters ask for more (a second separator right after a short
// group, or separators cut off from their digits), those separators leave numeric mode.
void complete_numeric_groups(const unsigned int vals[], char mode[], int length) {
    int i = 0;
    while (i < length) {
        if (mode[i] != 'N') {
            ++i;
            continue;
        }
        const numeric_group g = take_numeric_group(vals, mode, length, i);
        if (g.digits == 0) {
            const int end = std::max(g.end, i + 1);
            const char to = end < length && mode[end] != 'N' ? mode[end] : 'U';
            std::fill(mode + i, mode + end, to);
            i = end;
        } else if (g.digits < 3 && g.end < length && mode[g.end] == 'N') {
            const int end = g.end + (is_crlf(vals, length, g.end) ? 2 : 1);
            std::fill(mode + g.end, mode + end, 'U');
            i = end;
        } else {
            i = g.end;
        }
    }
}

struct bit_stream {
    char bits[kBitRoom + 1];
    int count = 0;
    bool debug = false;

    void put(int value, int length) { count = bin_append_posn(value, length, bits, count); }
    void put_at(int value, int length, int at) { bin_append_posn(value, length, bits, at); }
};

// Mode indicators at the start of the stream and after a byte segment, and the switch codes of the
// other modes, by target mode.
constexpr int kIndicator[kModes] = {1, 2, 3, 4, 5, 6};
constexpr int kFromChinese[kModes] = {0, 8161, 8162, 8163, 8164, 8165};
constexpr int kFromNumeric[kModes] = {1019, 0, 1020, 1021, 1022, 1023};
constexpr int kFromMixed[kModes] = {1009, 1010, 1011, 1012, 0, 1015};
constexpr const char *kModeTokens[kModes] = {"CHIN ", "NUMB ", "LOWR ", "UPPR ", "MIXD ", "BYTE "};

struct stream_state {
    int mode = -1;          // -1 before the first value
    int byte_count = 0;     // bytes in the open byte segment
    int byte_count_at = 0;  // position of its 9-bit count
    int pad_at = 0;         // position of the open numeric segment's pad field
    int last_digits = 0;    // digits in its last group
};

void close_segment(bit_stream &bs, stream_state &st) {
    if (st.mode == kN) bs.put_at(3 - st.last_digits, 2, st.pad_at);
    if (st.mode == kB) bs.put_at(st.byte_count - 1, 9, st.byte_count_at);
}

void switch_mode(bit_stream &bs, stream_state &st, int to) {
    close_segment(bs, st);
    switch (st.mode) {
        case -1:
        case kB: bs.put(kIndicator[to], 4); break;
        case kH: bs.put(kFromChinese[to], 13); break;
        case kN: bs.put(kFromNumeric[to], 10); break;
        case kL:
        case kU:
            if (to == kM || to == kB) {
                bs.put(to == kM ? 124 : 126, 7);
            } else {
                bs.put(to == kH ? 28 : to == kN ? 29 : 30, 5);
            }
            break;
        case kM: bs.put(kFromMixed[to], 10); break;
    }
    if (to == kB) {
        st.byte_count = 0;
        st.byte_count_at = bs.count;
        bs.put(0, 9);
    } else if (to == kN) {
        st.pad_at = bs.count;
        bs.put(0, 2);
    }
    st.mode = to;
    if (bs.debug) fputs(kModeTokens[to], stdout);
}

void write_terminator(bit_stream &bs, stream_state &st) {
    close_segment(bs, st);
    switch (st.mode) {
        case kH: bs.put(8160, 13); break;
        case kN: bs.put(1018, 10); break;
        case kL:
        case kU: bs.put(27, 5); break;
        case kM: bs.put(1008, 10); break;
        case kB: bs.put(0, 4); break;
    }
}

// Chinese mode: one 13-bit value for a GB 2312 character, CR LF, a pair of digits or any byte.
// Returns the number of values consumed.
int write_chinese(bit_stream &bs, const unsigned int vals[], int length, int i) {
    const unsigned int c = vals[i];
    int value, used = 1;
    if (c > 0xFF) {
        const int lead = static_cast<int>(c >> 8), trail = static_cast<int>(c & 0xFF);
        value = (lead - (lead <= 0xA9 ? 0xA1 : 0xA7)) * 96 + trail - 0xA0;
    } else if (is_crlf(vals, length, i)) {
        value = 7776;
        used = 2;
    } else if (i + 1 < length && is_digit(c) && is_digit(vals[i + 1])) {
        value = 8033 + static_cast<int>(c - '0') * 10 + static_cast<int>(vals[i + 1] - '0');
        used = 2;
    } else {
        value = 7777 + static_cast<int>(c);
    }
    bs.put(value, 13);
    if (bs.debug) printf("[%d] ", value);
    return used;
}

void write_shift(bit_stream &bs, int code, int code_length, unsigned int c) {
    bs.put(code, code_length);
    bs.put(shift_index(c), 6);
    if (bs.debug) printf("SHIFT [%d] ", shift_index(c));
}

void write_letter(bit_stream &bs, int mode, unsigned int c) {
    if (c != ' ' && !(mode == kL ? is_lower(c) : is_upper(c))) {
        write_shift(bs, 125, 7, c);
        return;
    }
    const int value = c == ' ' ? 26 : static_cast<int>(c - (mode == kL ? 'a' : 'A'));
    bs.put(value, 5);
    if (bs.debug) printf("[%d] ", value);
}

void write_mixed(bit_stream &bs, unsigned int c) {
    int value;
    if (is_digit(c)) {
        value = static_cast<int>(c - '0');
    } else if (is_upper(c)) {
        value = static_cast<int>(c - 'A') + 10;
    } else if (is_lower(c)) {
        value = static_cast<int>(c - 'a') + 36;
    } else if (c == ' ') {
        value = 62;
    } else {
        write_shift(bs, 1014, 10, c);
        return;
    }
    bs.put(value, 6);
    if (bs.debug) printf("[%d] ", value);
}

// Byte mode: a segment holds at most 512 bytes; a double-byte value arriving as the 512th byte is
// split across two segments.
void write_byte(bit_stream &bs, stream_state &st, unsigned int c) {
    auto next_segment = [&]() {
        bs.put_at(511, 9, st.byte_count_at);
        bs.put(7, 4);
        st.byte_count_at = bs.count;
        bs.put(0, 9);
        st.byte_count = 0;
    };
    if (st.byte_count == 512) next_segment();
    if (c > 0xFF && st.byte_count == 511) {
        bs.put(static_cast<int>(c >> 8), 8);
        st.byte_count = 512;
        next_segment();
        bs.put(static_cast<int>(c & 0xFF), 8);
        st.byte_count = 1;
    } else if (c > 0xFF) {
        bs.put(static_cast<int>(c), 16);
        st.byte_count += 2;
    } else {
        bs.put(static_cast<int>(c), 8);
        st.byte_count += 1;
    }
    if (bs.debug) printf("[%d] ", static_cast<int>(c));
}

// Step 2: reader initialisation and ECI header.
void write_header(bit_stream &bs, const vorn_symbol *symbol) {
    if (symbol->output_options & VORN_READER_INIT) bs.put(10, 4);
    const int eci = symbol->eci;
    if (eci == 0) return;
    bs.put(12, 4);
    if (eci < 1024) {
        bs.put(eci, 11);
    } else if (eci < 32768) {
        bs.put(2, 2);
        bs.put(eci, 15);
    } else {
        bs.put(3, 2);
        bs.put(eci, 20);
    }
}

// Steps 2 to 4: the whole stream, padded to whole codewords. Returns 0 or the error code.
int encode_stream(vorn_symbol *symbol, const unsigned int vals[], const char mode[], int length, bit_stream &bs) {
    write_header(bs, symbol);
    stream_state st;
    int i = 0;
    while (i < length) {
        const int m = mode_of(mode[i]);
        if (m != st.mode) switch_mode(bs, st, m);
        switch (m) {
            case kH: i += write_chinese(bs, vals, length, i); break;
            case kN: {
                const numeric_group g = take_numeric_group(vals, mode, length, i);
                if (g.sep_code >= 0) {
                    bs.put(1000 + g.sep_at + g.sep_code, 10);
                    if (bs.debug) printf("[%d] ", 1000 + g.sep_at + g.sep_code);
                }
                bs.put(g.value, 10);
                if (bs.debug) printf("[%d] ", g.value);
                st.last_digits = g.digits;
                i = g.end;
                break;
            }
            case kL:
            case kU: write_letter(bs, m, vals[i++]); break;
            case kM: write_mixed(bs, vals[i++]); break;
            default: write_byte(bs, st, vals[i++]); break;
        }
        if (bs.count > kMaxBits) return fail_with(symbol, VORN_ERROR_TOO_LONG, "531: Input data too long");
    }
    write_terminator(bs, st);
    while (bs.count % 7) bs.put(0, 1);
    if (bs.count > kMaxBits) return fail_with(symbol, VORN_ERROR_TOO_LONG, "531: Input data too long");
    if (bs.debug) printf("\nBinary (%d): %.*s\n", bs.count, bs.count, bs.bits);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Step 5: version and level

struct symbol_choice {
    int version, level;
};

int smallest_version(int n, int (*level_of)(int)) {
    for (int v = 1; v < kMaxVersion; ++v) {
        if (capacity(v, level_of(v)) >= n) return v;
    }
    return kMaxVersion;
}

int choose_symbol(vorn_symbol *symbol, int n, symbol_choice &out) {
    const int automatic = smallest_version(n, [](int v) { return default_level(v); });
    const int smallest = smallest_version(n, [](int v) { return smallest_level(v); });
    const bool fixed = symbol->option_2 >= 1 && symbol->option_2 <= kMaxVersion;
    if (fixed && symbol->option_2 < smallest) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "534: Input data too long for selected symbol size");
    }
    int version = fixed ? symbol->option_2 : automatic;
    int level = symbol->option_1 >= 1 && symbol->option_1 <= 5 ? std::max(symbol->option_1, floor_level(version))
                                                               : default_level(version);
    if (fixed) {
        while (capacity(version, level) < n && level > floor_level(version)) --level;
    }
    // Only an automatic version gets here: the level is kept while the version grows.
    while (capacity(version, level) < n && version < kMaxVersion) ++version;
    while (capacity(version, level) < n && level > 1) --level;
    out = {version, level};
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Steps 6 to 8: codewords, check codewords and interleaving

void data_codewords(const bit_stream &bs, int data_count, unsigned char data[]) {
    const int n = bs.count / 7;
    for (int k = 0; k < n; ++k) {
        int cw = 0;
        for (int b = 0; b < 7; ++b) cw = (cw << 1) | (bs.bits[7 * k + b] == '1');
        data[k] = static_cast<unsigned char>(cw);
    }
    for (int k = n; k < data_count; ++k) data[k] = k > n && (k & 1) ? 126 : 0;
}

void add_check_codewords(const unsigned char data[], int version, int level, unsigned char stream[], bool debug) {
    const block_layout b = layout_of(version, level);
    rs_coder rs;
    rs_init_gf(&rs, 0x89);
    int init_for = -1;
    unsigned char checks[kMaxChecksPerBlock];
    const unsigned char *in = data;
    for (int k = 0; k < b.blocks; ++k) {
        const int size = k < b.b1 ? b.n1 : b.n1 - 1;
        const int ecc = k < b.k1 ? b.e1 : b.e1 - 1;
        const int data_size = size - ecc;
        if (ecc != init_for) {
            rs_init_code(&rs, ecc, 1);
            init_for = ecc;
        }
        rs_encode(&rs, data_size, in, checks);
        // Codeword j of block k sits at j * blocks + k; the longer blocks reach into the last column.
        for (int j = 0; j < data_size; ++j) stream[j * b.blocks + k] = in[j];
        for (int j = 0; j < ecc; ++j) stream[(data_size + j) * b.blocks + k] = checks[ecc - 1 - j];
        if (debug) {
            printf("Block %d: %d data, %d check codewords\n", k, data_size, ecc);
        }
        in += data_size;
    }
}

// ---------------------------------------------------------------------------------------------
// Step 9: placement

// Layer identifier of ring r, which tells the reader the level.
int layer_id(int ring, int level) { return level == 1 ? (3 - ring % 4 + 4) % 4 : (ring + 5 - level) % 4; }

// A dark frame on the macromodules whose row + column is even; inside, the layer identifier at
// (1,1) and (1,2), the second codeword above the first.
void place_macromodule(vorn_symbol *symbol, int top, int left, int first, int second, int id, bool framed) {
    static constexpr unsigned char kFirst[7][2] = {{3, 2}, {3, 3}, {3, 4}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};
    static constexpr unsigned char kSecond[7][2] = {{1, 3}, {1, 4}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 1}};
    if (framed) {
        for (int k = 0; k < 6; ++k) {
            set_module(symbol, top, left + k);
            set_module(symbol, top + 5, left + k);
            set_module(symbol, top + k, left);
            set_module(symbol, top + k, left + 5);
        }
    }
    for (int b = 0; b < 7; ++b) {
        if ((first >> (6 - b)) & 1) set_module(symbol, top + kFirst[b][0], left + kFirst[b][1]);
        if ((second >> (6 - b)) & 1) set_module(symbol, top + kSecond[b][0], left + kSecond[b][1]);
    }
    if (id & 2) set_module(symbol, top + 1, left + 1);
    if (id & 1) set_module(symbol, top + 1, left + 2);
}

void place_symbol(vorn_symbol *symbol, const unsigned char stream[], int version, int level) {
    const int size = symbol_size(version);
    for (int r = 0; r < size; ++r) {
        std::memset(symbol->encoded_data[r], 0, static_cast<size_t>((size + 7) / 8));
        symbol->row_height[r] = 1;
    }
    const int across = macromodules_across(version);
    for (int row = 0; row < across; ++row) {
        for (int col = 0; col < across; ++col) {
            const int dr = row - version, dc = col - version;
            const int m = macromodule_order(dr, dc);
            const int ring = std::max(std::abs(dr), std::abs(dc));
            place_macromodule(symbol, 6 * row, 6 * col, stream[2 * m], stream[2 * m + 1], layer_id(ring, level),
                              (row + col) % 2 == 0);
        }
    }
    symbol->rows = size;
    symbol->width = size;
}

// ---------------------------------------------------------------------------------------------
// Step 1: conversion

int convert_input(vorn_symbol *symbol, const unsigned char source[], int *length, std::vector<unsigned int> &vals) {
    const int fmb = (symbol->option_3 & 0xFF) == 200;
    const int eci = symbol->eci;
    vals.resize(static_cast<size_t>(get_eci_length(eci, source, *length)) + 1);
    if ((symbol->input_mode & 0x07) == VORN_DATA_MODE) {
        gb2312_cpy(source, length, vals.data(), fmb);
        return 0;
    }
    if (eci != 29) {
        int converted = *length;
        const int error = gb2312_utf8_to_eci(eci, source, &converted, vals.data(), fmb);
        if (error == 0) {
            *length = converted;
            return 0;
        }
        if (eci != 0) return fail_with(symbol, error, "575: Invalid characters in input data");
    }
    return gb2312_utf8(symbol, source, length, vals.data());
}

int grid_matrix_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool debug = symbol->debug & 1;
    std::vector<unsigned int> vals;
    int error = convert_input(symbol, source, &length, vals);
    if (error) return error;
    if (symbol->eci > 811799) return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "533: Invalid ECI");

    std::vector<char> mode(static_cast<size_t>(length) + 1);
    define_modes(vals.data(), length, mode.data(), debug);
    complete_numeric_groups(vals.data(), mode.data(), length);

    bit_stream bs;
    bs.debug = debug;
    error = encode_stream(symbol, vals.data(), mode.data(), length, bs);
    if (error) return error;

    symbol_choice choice{};
    error = choose_symbol(symbol, bs.count / 7, choice);
    if (error) return error;
    if (debug) printf("Version %d, level %d\n", choice.version, choice.level);

    unsigned char data[kMaxCodewords];
    unsigned char stream[kMaxCodewords];
    data_codewords(bs, capacity(choice.version, choice.level), data);
    add_check_codewords(data, choice.version, choice.level, stream, debug);
    place_symbol(symbol, stream, choice.version, choice.level);
    return 0;
}

}  // namespace

// Scratch vectors are sized from the input: an allocation failure ends the call with an error.
int grid_matrix(vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return grid_matrix_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "539: Insufficient memory");
    }
}
