// Data Matrix ECC 200 (ISO/IEC 16022) with the rectangular extension sizes (DMRE, ISO/IEC 21471).
//
// The data are turned into codewords by six encodation schemes chosen by a look-ahead, the smallest
// allowed symbol is picked, pads and Reed-Solomon check codewords are added block-interleaved, and the
// codewords are placed by the diagonal "utah" algorithm into the data regions, which are then framed by
// their finder (left, bottom) and clock (top, right) edges.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"

namespace {

constexpr int kMaxCodewords = 1558;              // data capacity of 144 x 144
constexpr int kBufferSize = kMaxCodewords + 64;  // slack for the codewords of one step past the limit

enum dm_mode { DM_ASCII = 1, DM_C40 = 2, DM_TEXT = 3, DM_X12 = 4, DM_EDIFACT = 5, DM_BASE256 = 6 };

// Latch codewords, indexed by mode.
constexpr unsigned char kLatch[7] = {0, 0, 230, 239, 238, 240, 231};
constexpr const char *kLatchTrace[7] = {"", "ASC ", "C40 ", "TEX ", "X12 ", "EDI ", "BAS "};

struct dm_size {
    short matrixH, matrixW;    // symbol height and width in modules
    short matrixFH, matrixFW;  // one data region with its two edges (the region pitch)
    short matrixbytes;         // data codewords
    short matrixdatablock;     // data codewords per Reed-Solomon block (156 for the longer 144 x 144 blocks)
    short matrixrsblock;       // check codewords per block
    bool isDMRE;
};

// In order of increasing data capacity; equal capacities keep this order in the automatic choice.
constexpr dm_size kSizes[48] = {
    {10, 10, 10, 10, 3, 3, 5, false},         {12, 12, 12, 12, 5, 5, 7, false},
    {8, 18, 8, 18, 5, 5, 7, false},           {14, 14, 14, 14, 8, 8, 10, false},
    {8, 32, 8, 16, 10, 10, 11, false},        {16, 16, 16, 16, 12, 12, 12, false},
    {12, 26, 12, 26, 16, 16, 14, false},      {18, 18, 18, 18, 18, 18, 14, false},
    {8, 48, 8, 24, 18, 18, 15, true},         {20, 20, 20, 20, 22, 22, 18, false},
    {12, 36, 12, 18, 22, 22, 18, false},      {8, 64, 8, 16, 24, 24, 18, true},
    {22, 22, 22, 22, 30, 30, 20, false},      {16, 36, 16, 18, 32, 32, 24, false},
    {8, 80, 8, 20, 32, 32, 22, true},         {24, 24, 24, 24, 36, 36, 24, false},
    {8, 96, 8, 24, 38, 38, 28, true},         {12, 64, 12, 16, 43, 43, 27, true},
    {26, 26, 26, 26, 44, 44, 28, false},      {20, 36, 20, 18, 44, 44, 28, true},
    {16, 48, 16, 24, 49, 49, 28, false},      {8, 120, 8, 20, 49, 49, 32, true},
    {20, 44, 20, 22, 56, 56, 34, true},       {32, 32, 16, 16, 62, 62, 36, false},
    {16, 64, 16, 16, 62, 62, 36, true},       {8, 144, 8, 24, 63, 63, 36, true},
    {12, 88, 12, 22, 64, 64, 36, true},       {26, 40, 26, 20, 70, 70, 38, true},
    {22, 48, 22, 24, 72, 72, 38, true},       {24, 48, 24, 24, 80, 80, 41, true},
    {20, 64, 20, 16, 84, 84, 42, true},       {36, 36, 18, 18, 86, 86, 42, false},
    {26, 48, 26, 24, 90, 90, 42, true},       {24, 64, 24, 16, 108, 108, 46, true},
    {40, 40, 20, 20, 114, 114, 48, false},    {26, 64, 26, 16, 118, 118, 50, true},
    {44, 44, 22, 22, 144, 144, 56, false},    {48, 48, 24, 24, 174, 174, 68, false},
    {52, 52, 26, 26, 204, 102, 42, false},    {64, 64, 16, 16, 280, 140, 56, false},
    {72, 72, 18, 18, 368, 92, 36, false},     {80, 80, 20, 20, 456, 114, 48, false},
    {88, 88, 22, 22, 576, 144, 56, false},    {96, 96, 24, 24, 696, 174, 68, false},
    {104, 104, 26, 26, 816, 136, 56, false},  {120, 120, 20, 20, 1050, 175, 68, false},
    {132, 132, 22, 22, 1304, 163, 62, false}, {144, 144, 24, 24, 1558, 156, 62, false},
};
constexpr int kLargest = 47;

// User size numbers (option_2 1-48) to table entries: squares, the six rectangles, then DMRE.
constexpr unsigned char intsymbol[48] = {
    0, 1, 3, 5,  7,  9,  12, 15, 18, 23, 31, 34, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
    2, 4, 6, 10, 13, 20, 8,  11, 14, 16, 21, 25, 17, 26, 24, 19, 22, 30, 28, 29, 33, 27, 32, 35,
};

// C40 and Text values with their shift sets (0 basic, 1-3 Shift 1-3) for the 128 ASCII bytes.
constexpr std::array<unsigned char, 128> ctx_table(bool text, bool want_shift) {
    std::array<unsigned char, 128> t{};
    for (int c = 0; c < 128; ++c) {
        int shift = 0, value = 0;
        if (c < 32) {
            shift = 1, value = c;
        } else if (c == ' ') {
            value = 3;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 4;
        } else if (c >= 'A' && c <= 'Z') {
            if (text)
                shift = 3, value = c - 'A' + 1;
            else
                value = c - 'A' + 14;
        } else if (c >= 'a' && c <= 'z') {
            if (text)
                value = c - 'a' + 14;
            else
                shift = 3, value = c - 'a' + 1;
        } else if (c <= '/') {
            shift = 2, value = c - '!';
        } else if (c <= '@') {
            shift = 2, value = c - ':' + 15;
        } else if (c <= '_') {
            shift = 2, value = c - '[' + 22;
        } else if (c == '`') {
            shift = 3, value = 0;
        } else {
            shift = 3, value = c - '{' + 27;
        }
        t[c] = static_cast<unsigned char>(want_shift ? shift : value);
    }
    return t;
}
constexpr std::array<unsigned char, 128> c40_value = ctx_table(false, false);
constexpr std::array<unsigned char, 128> c40_shift = ctx_table(false, true);
constexpr std::array<unsigned char, 128> text_value = ctx_table(true, false);
constexpr std::array<unsigned char, 128> text_shift = ctx_table(true, true);

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_c40_basic(unsigned char c) { return c == ' ' || is_digit(c) || (c >= 'A' && c <= 'Z'); }
inline bool is_text_basic(unsigned char c) { return c == ' ' || is_digit(c) || (c >= 'a' && c <= 'z'); }
inline bool is_x12(unsigned char c) { return c == 13 || c == '*' || c == '>' || is_c40_basic(c); }
inline bool is_edifact(unsigned char c) { return c >= 0x20 && c <= 0x5E; }

// X12: CR 0, "*" 1, ">" 2, space 3, digits 4-13, capitals 14-39.
int x12_value(unsigned char c) {
    switch (c) {
        case 13: return 0;
        case '*': return 1;
        case '>': return 2;
        case ' ': return 3;
        default: return is_digit(c) ? c - '0' + 4 : c - 'A' + 14;
    }
}

// Decides at the first byte that is neither space, digit nor capital whether X12 beats C40.
bool x12_terminator_first(const unsigned char source[], int length, int position) {
    for (int i = position; i < length; ++i) {
        if (!is_c40_basic(source[i])) return source[i] == 13 || source[i] == '*' || source[i] == '>';
    }
    return false;
}

// Estimates the cost of the rest of the data in every mode and returns the cheapest, counting in
// single precision as the reference encoders do so that the mode switches agree with theirs.
int look_ahead_test(const unsigned char source[], int length, int position, int current_mode, int gs1) {
    constexpr float k2_3 = 0.6666667f, k4_3 = 1.3333334f, k8_3 = 2.6666667f, k10_3 = 3.3333333f, k13_3 = 4.3333335f;
    float ascii, c40, text, x12, edf, b256;
    if (current_mode == DM_ASCII) {
        ascii = 0.0f, c40 = text = x12 = edf = 1.0f, b256 = 1.25f;
    } else {
        ascii = 1.0f, c40 = text = x12 = edf = 2.0f, b256 = 2.25f;
        switch (current_mode) {
            case DM_C40: c40 = 0.0f; break;
            case DM_TEXT: text = 0.0f; break;
            case DM_X12: x12 = 0.0f; break;
            case DM_EDIFACT: edf = 0.0f; break;
            default: b256 = 0.0f; break;
        }
    }

    for (int sp = position; sp < length; ++sp) {
        const unsigned char c = source[sp];
        if (is_digit(c)) {
            ascii += 0.5f;
        } else {
            ascii = std::ceil(ascii) + (c >= 128 ? 2.0f : 1.0f);
        }
        if (c >= 128) {
            c40 += k8_3, text += k8_3, x12 += k13_3, edf += 4.25f, b256 += 1.0f;
        } else if (gs1 && c == '[') {
            c40 += k4_3, text += k4_3, x12 += k10_3, edf += 0.75f, b256 += 4.0f;
        } else {
            c40 += is_c40_basic(c) ? k2_3 : k4_3;
            text += is_text_basic(c) ? k2_3 : k4_3;
            x12 += is_x12(c) ? k2_3 : k10_3;
            edf += is_edifact(c) ? 0.75f : 3.25f;
            b256 += 1.0f;
        }

        if (sp < position + 4) continue;
        if (ascii + 1.0f <= c40 && ascii + 1.0f <= text && ascii + 1.0f <= x12 && ascii + 1.0f <= edf &&
            ascii + 1.0f <= b256) {
            return DM_ASCII;
        }
        if (b256 + 1.0f <= ascii ||
            (b256 + 1.0f < edf && b256 + 1.0f < text && b256 + 1.0f < x12 && b256 + 1.0f < c40)) {
            return DM_BASE256;
        }
        if (edf + 1.0f < ascii && edf + 1.0f < c40 && edf + 1.0f < text && edf + 1.0f < x12 && edf + 1.0f < b256) {
            return DM_EDIFACT;
        }
        if (text + 1.0f < ascii && text + 1.0f < c40 && text + 1.0f < x12 && text + 1.0f < edf && text + 1.0f < b256) {
            return DM_TEXT;
        }
        if (x12 + 1.0f < ascii && x12 + 1.0f < c40 && x12 + 1.0f < text && x12 + 1.0f < edf && x12 + 1.0f < b256) {
            return DM_X12;
        }
        if (c40 + 1.0f < ascii && c40 + 1.0f < b256 && c40 + 1.0f < edf && c40 + 1.0f < text) {
            if (x12 > c40) return DM_C40;
            if (x12 == c40) return x12_terminator_first(source, length, sp) ? DM_X12 : DM_C40;
        }
    }

    ascii = std::ceil(ascii), c40 = std::ceil(c40), text = std::ceil(text);
    x12 = std::ceil(x12), edf = std::ceil(edf), b256 = std::ceil(b256);
    if (ascii <= c40 && ascii <= text && ascii <= x12 && ascii <= edf && ascii <= b256) return DM_ASCII;
    if (b256 < ascii && b256 < c40 && b256 < text && b256 < x12 && b256 < edf) return DM_BASE256;
    if (edf < ascii && edf < c40 && edf < text && edf < x12 && edf < b256) return DM_EDIFACT;
    if (text < ascii && text < c40 && text < x12 && text < edf && text < b256) return DM_TEXT;
    if (x12 < ascii && x12 < c40 && x12 < text && x12 < edf && x12 < b256) return DM_X12;
    return DM_C40;
}

// Working state of one encodation: the codeword buffer and what the current mode still holds.
struct dm_state {
    const unsigned char *source = nullptr;
    int end = 0;  // one past the last byte to encode
    bool gs1 = false;
    bool gs_sep = false;  // FNC1 separators inside GS1 data are sent as GS
    bool debug = false;
    int option_2 = 0, option_3 = 0;

    std::array<unsigned char, kBufferSize> cw{};
    int n = 0;
    bool overflow = false;

    int mode = DM_ASCII;
    int latch_sp = -1;      // byte at which the current mode was entered
    int latch_pos = -1;     // position of its latch codeword
    int segment_start = 0;  // first byte of the current C40/Text/X12 segment
    int values[8] = {};     // pending C40/Text/X12 values (at most 2 + 4)
    int nvalues = 0;
    int edi[4] = {};  // pending EDIFACT values
    int nedi = 0;
    int edi_groups = 0;               // complete EDIFACT groups since the latch
    int b256_start = 0;               // position of the Base 256 length codeword
    int short_unlatch = -1;           // start of the last EDIFACT unlatch group written in fewer than 3 codewords
    bool short_unlatch_lone = false;  // that group is the unlatch alone (1 codeword)
};

void put(dm_state &s, int codeword) {
    if (s.n < kBufferSize) {
        s.cw[s.n++] = static_cast<unsigned char>(codeword);
    } else {
        s.overflow = true;
    }
}

void trace(const dm_state &s, const char *text) {
    if (s.debug) std::fputs(text, stdout);
}

// The fixed size when option_2 names one, else the first allowed entry holding `count` codewords.
int get_symbolsize(int option_3, int count) {
    for (int i = 0; i < 48; ++i) {
        const dm_size &size = kSizes[i];
        if (option_3 == 100 && size.matrixH != size.matrixW) continue;
        if (option_3 != 101 && size.isDMRE) continue;
        if (size.matrixbytes >= count) return i;
    }
    return -1;
}

int target_size(const dm_state &s, int count) {
    if (s.option_2 >= 1 && s.option_2 <= 48) return intsymbol[s.option_2 - 1];
    const int index = get_symbolsize(s.option_3, count);
    return index < 0 ? kLargest : index;
}

// One byte in ASCII: digits are paired by the caller; high bytes take Upper Shift.
void ascii_byte(dm_state &s, unsigned char c) {
    if (s.gs1 && c == '[') {
        if (s.gs_sep) {
            put(s, 29 + 1);
            trace(s, "GS ");
        } else {
            put(s, 232);
            trace(s, "FN1 ");
        }
    } else if (c >= 128) {
        put(s, 235);
        put(s, c - 127);
        if (s.debug) std::printf("FN4 A%02X ", c - 128);
    } else {
        put(s, c + 1);
        if (s.debug) std::printf("A%02X ", c);
    }
}

// Bytes [from, to) in ASCII with digit pairs.
void ascii_range(dm_state &s, int from, int to) {
    for (int i = from; i < to;) {
        if (istwodigits(s.source, to, i)) {
            const int value = (s.source[i] - '0') * 10 + s.source[i + 1] - '0';
            put(s, 130 + value);
            if (s.debug) std::printf("N%02d ", value);
            i += 2;
        } else {
            ascii_byte(s, s.source[i++]);
        }
    }
}

// Turns each complete triple into two codewords and keeps the 0-2 leftover values at the front.
int ctx_process_buffer_transfer(int values[], int count, dm_state &s) {
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        const int packed = 1600 * values[i] + 40 * values[i + 1] + values[i + 2] + 1;
        put(s, packed >> 8);
        put(s, packed & 0xFF);
        if (s.debug) {
            std::printf("[%d %d %d (%d %d)] ", values[i], values[i + 1], values[i + 2], packed >> 8, packed & 0xFF);
        }
    }
    const int left = count - i;
    for (int k = 0; k < left; ++k) values[k] = values[i + k];
    return left;
}

// The C40 or Text values of one byte.
int ctx_values(const dm_state &s, int mode, unsigned char c, int out[4]) {
    int count = 0;
    if (c >= 128) {
        out[count++] = 1;   // Shift 2
        out[count++] = 30;  // Upper Shift
        c = static_cast<unsigned char>(c - 128);
    } else if (s.gs1 && c == '[') {
        if (s.gs_sep) {
            out[count++] = 0, out[count++] = 29;  // Shift 1, GS
        } else {
            out[count++] = 1, out[count++] = 27;  // Shift 2, FNC1
        }
        return count;
    }
    const int shift = mode == DM_TEXT ? text_shift[c] : c40_shift[c];
    if (shift) out[count++] = shift - 1;
    out[count++] = mode == DM_TEXT ? text_value[c] : c40_value[c];
    return count;
}

int ctx_value_count(const dm_state &s, int mode, unsigned char c) {
    int unused[4];
    return ctx_values(s, mode, c, unused);
}

// Whether a mode may carry this byte at all; the look-ahead may ask for X12, EDIFACT or Base 256 at a
// byte they cannot hold, and a GS1 separator is never sent inside EDIFACT or Base 256.
bool mode_accepts(const dm_state &s, int mode, unsigned char c) {
    if (s.gs1 && c == '[') return mode == DM_ASCII || mode == DM_C40 || mode == DM_TEXT;
    if (mode == DM_X12) return is_x12(c);
    if (mode == DM_EDIFACT) return is_edifact(c);
    return true;
}

void latch(dm_state &s, int mode, int sp) {
    s.latch_pos = s.n;
    put(s, kLatch[mode]);
    trace(s, kLatchTrace[mode]);
    s.mode = mode;
    s.latch_sp = sp;
    s.segment_start = sp;
    s.nvalues = 0;
    s.nedi = 0;
    s.edi_groups = 0;
    if (mode == DM_BASE256) {
        s.b256_start = s.n;
        put(s, 0);  // length, filled in when the field closes
    }
}

// Back to ASCII with 254; a segment that kept no codeword loses its latch instead, which is shorter
// and spares readers an unlatch straight after a latch (libdmtx takes it for data).
void unlatch_ctx(dm_state &s) {
    if (s.n == s.latch_pos + 1) {
        s.n--;
        trace(s, "(latch dropped) ");
    } else {
        put(s, 254);
        trace(s, "ASC ");
    }
    s.mode = DM_ASCII;
}

// Writes the pending EDIFACT values and the unlatch value 31, in as many codewords as hold them: the
// reader resumes ASCII at the next codeword boundary. Before the first group is complete the latch is
// dropped and the pending bytes (those before `sp`) go in ASCII.
void edifact_unlatch(dm_state &s, int sp) {
    if (s.edi_groups == 0) {
        s.n = s.latch_pos;
        trace(s, "(latch dropped) ");
        s.mode = DM_ASCII;
        ascii_range(s, sp - s.nedi, sp);
        s.nedi = 0;
        return;
    }
    const int start = s.n;
    int v[4] = {0, 0, 0, 0};
    for (int i = 0; i < s.nedi; ++i) v[i] = s.edi[i];
    v[s.nedi] = 31;
    const int codewords = (6 * (s.nedi + 1) + 7) / 8;
    const int packed[3] = {(v[0] << 2) | (v[1] >> 4), ((v[1] & 0x0F) << 4) | (v[2] >> 2), ((v[2] & 0x03) << 6) | v[3]};
    for (int i = 0; i < codewords; ++i) put(s, packed[i]);
    if (s.debug) {
        std::printf("[%d %d %d %d (%d", v[0], v[1], v[2], v[3], packed[0]);
        for (int i = 1; i < codewords; ++i) std::printf(" %d", packed[i]);
        std::printf(")] ");
    }
    if (codewords < 3) {
        s.short_unlatch = start;
        s.short_unlatch_lone = codewords == 1;
    }
    s.nedi = 0;
    s.mode = DM_ASCII;
    trace(s, "ASC ");
}

void edifact_group(dm_state &s) {
    const int *v = s.edi;
    const int packed[3] = {(v[0] << 2) | (v[1] >> 4), ((v[1] & 0x0F) << 4) | (v[2] >> 2), ((v[2] & 0x03) << 6) | v[3]};
    for (int p : packed) put(s, p);
    if (s.debug) std::printf("[%d %d %d %d (%d %d %d)] ", v[0], v[1], v[2], v[3], packed[0], packed[1], packed[2]);
    s.nedi = 0;
    s.edi_groups++;
}

// Closes a Base 256 field: its length (one or two codewords), then the 255-state randomising of the
// length and the data.
void base256_close(dm_state &s) {
    const int count = s.n - s.b256_start - 1;
    if (count <= 249) {
        s.cw[s.b256_start] = static_cast<unsigned char>(count);
    } else {
        put(s, 0);
        if (s.overflow) return;
        std::memmove(&s.cw[s.b256_start + 2], &s.cw[s.b256_start + 1], static_cast<size_t>(count));
        s.cw[s.b256_start] = static_cast<unsigned char>(249 + count / 250);
        s.cw[s.b256_start + 1] = static_cast<unsigned char>(count % 250);
    }
    for (int i = s.b256_start; i < s.n; ++i) {
        const int pseudo = ((149 * (i + 1)) % 255) + 1;
        const int value = s.cw[i] + pseudo;
        s.cw[i] = static_cast<unsigned char>(value <= 255 ? value : value - 256);
    }
    s.mode = DM_ASCII;
}

// One step of the encodation in the current mode, consuming zero or more bytes from `sp`.
void encode_step(dm_state &s, int &sp) {
    const unsigned char c = s.source[sp];
    const int fnc1 = s.gs1 && !s.gs_sep;
    switch (s.mode) {
        case DM_ASCII: {
            if (istwodigits(s.source, s.end, sp)) {
                ascii_range(s, sp, sp + 2);
                sp += 2;
                return;
            }
            const int next = look_ahead_test(s.source, s.end, sp, DM_ASCII, fnc1);
            if (next == DM_ASCII || !mode_accepts(s, next, c)) {
                ascii_byte(s, c);
                sp++;
            } else {
                latch(s, next, sp);
            }
            return;
        }
        case DM_C40:
        case DM_TEXT: {
            if (s.nvalues == 0 && sp != s.latch_sp && look_ahead_test(s.source, s.end, sp, s.mode, fnc1) != s.mode) {
                unlatch_ctx(s);
                return;
            }
            s.nvalues += ctx_values(s, s.mode, c, &s.values[s.nvalues]);
            sp++;
            s.nvalues = ctx_process_buffer_transfer(s.values, s.nvalues, s);
            return;
        }
        case DM_X12: {
            if (!is_x12(c)) {
                // Leave in mid-triple: the pending bytes go again in ASCII after the unlatch.
                unlatch_ctx(s);
                ascii_range(s, sp - s.nvalues, sp);
                s.nvalues = 0;
                return;
            }
            if (s.nvalues == 0 && sp != s.latch_sp && look_ahead_test(s.source, s.end, sp, DM_X12, fnc1) != DM_X12) {
                unlatch_ctx(s);
                return;
            }
            s.values[s.nvalues++] = x12_value(c);
            sp++;
            s.nvalues = ctx_process_buffer_transfer(s.values, s.nvalues, s);
            return;
        }
        case DM_EDIFACT: {
            if (!mode_accepts(s, DM_EDIFACT, c)) {
                edifact_unlatch(s, sp);
                return;
            }
            if (s.nedi == 3 && look_ahead_test(s.source, s.end, sp, DM_EDIFACT, fnc1) != DM_EDIFACT) {
                edifact_unlatch(s, sp);
                return;
            }
            s.edi[s.nedi++] = c & 0x3F;
            sp++;
            if (s.nedi == 4) edifact_group(s);
            return;
        }
        default: {  // Base 256
            if (!mode_accepts(s, DM_BASE256, c) ||
                (sp != s.latch_sp && look_ahead_test(s.source, s.end, sp, DM_BASE256, fnc1) != DM_BASE256)) {
                base256_close(s);
                return;
            }
            put(s, c);
            if (s.debug) std::printf("B%02X ", c);
            sp++;
            return;
        }
    }
}

// C40 and Text at the end of the data.
void ctx_end(dm_state &s, int left) {
    const int p = s.nvalues;
    const unsigned char last = s.source[s.end - 1];
    const bool basic = s.mode == DM_TEXT ? is_text_basic(last) : is_c40_basic(last);
    if (p == 0) {
        if (left >= 1) unlatch_ctx(s);
    } else if (p == 2 && left == 2) {
        s.values[2] = 0;  // Shift 1 completes the triple
        s.nvalues = ctx_process_buffer_transfer(s.values, 3, s);
    } else if (p == 1 && left <= 2 && basic) {
        if (left == 2) unlatch_ctx(s);
        ascii_byte(s, last);
    } else {
        // Walk back to the byte that starts at a triple boundary, drop the triples those bytes formed,
        // unlatch and send them again in ASCII.
        int i = s.end, v = 0;
        do {
            --i;
            v += ctx_value_count(s, s.mode, s.source[i]);
        } while ((p - v) % 3 != 0 && i > s.segment_start);
        s.n -= 2 * ((v - p) / 3);
        unlatch_ctx(s);
        ascii_range(s, i, s.end);
    }
    s.nvalues = 0;
    s.mode = DM_ASCII;
}

void x12_end(dm_state &s, int left) {
    const int p = s.nvalues;
    if (p == 1 && left == 1) {
        ascii_range(s, s.end - 1, s.end);
    } else {
        if (left >= 1) unlatch_ctx(s);
        ascii_range(s, s.end - p, s.end);
    }
    s.nvalues = 0;
    s.mode = DM_ASCII;
}

void edifact_end(dm_state &s, int left) {
    const int p = s.nedi;
    if (left > 2 || left < p || s.edi_groups == 0) {
        edifact_unlatch(s, s.end);
    } else {
        ascii_range(s, s.end - p, s.end);
        s.nedi = 0;
        s.mode = DM_ASCII;
    }
}

void end_of_data(dm_state &s) {
    const int p = s.mode == DM_EDIFACT ? s.nedi : s.mode == DM_BASE256 ? 0 : s.nvalues;
    const int left = kSizes[target_size(s, s.n + p)].matrixbytes - s.n;
    if (s.debug) std::printf("\nsymbols_left %d, process_p %d ", left, p);
    switch (s.mode) {
        case DM_C40:
        case DM_TEXT: ctx_end(s, left); break;
        case DM_X12: x12_end(s, left); break;
        case DM_EDIFACT: edifact_end(s, left); break;
        case DM_BASE256: base256_close(s); break;
        default: break;
    }
}

// A reader takes fewer than three codewords after a complete EDIFACT group as ASCII, so a short
// unlatch group needs two more codewords (data or pads) behind it, or, when it is the unlatch alone
// and the symbol ends within two codewords of it anyway, has to go.
int settle_short_unlatch(dm_state &s) {
    const int u = s.short_unlatch;
    if (u < 0 || s.n >= u + 3) return s.n;
    if (s.short_unlatch_lone) {
        const int index = target_size(s, s.n - 1);
        if (kSizes[index].matrixbytes < u + 3) {
            std::memmove(&s.cw[u], &s.cw[u + 1], static_cast<size_t>(s.n - u - 1));
            s.n--;
            return s.n;
        }
    }
    return u + 3;
}

// Header codewords; returns the first byte to encode and sets the end of the data (a macro trailer
// is not encoded).
int header(vorn_symbol *symbol, dm_state &s, const unsigned char source[], int length) {
    const bool reader_init = symbol->output_options & 0x10;
    if (s.gs1) {
        put(s, 232);
        trace(s, "FN1 ");
    }
    if (reader_init) {
        put(s, 234);
        trace(s, "RP ");
    }
    if (symbol->eci > 0) {
        const int e = symbol->eci;
        put(s, 241);
        if (e <= 126) {
            put(s, e + 1);
        } else if (e <= 16382) {
            put(s, (e - 127) / 254 + 128);
            put(s, (e - 127) % 254 + 1);
        } else {
            put(s, (e - 16383) / 64516 + 192);
            put(s, ((e - 16383) / 254) % 254 + 1);
            put(s, (e - 16383) % 254 + 1);
        }
        if (s.debug) std::printf("ECI %d ", e);
    }
    s.end = length;
    if (!s.gs1 && !reader_init && symbol->eci <= 0 && length >= 9) {
        static constexpr unsigned char kMacro[7] = {0x5B, 0x29, 0x3E, 0x1E, 0x30, 0x35, 0x1D};
        const bool head =
            std::memcmp(source, kMacro, 5) == 0 && (source[5] == 0x35 || source[5] == 0x36) && source[6] == 0x1D;
        if (head && source[length - 2] == 0x1E && source[length - 1] == 0x04) {
            const bool f05 = source[5] == 0x35;
            put(s, f05 ? 236 : 237);
            trace(s, f05 ? "Macro05 " : "Macro06 ");
            s.end = length - 2;
            return 7;
        }
    }
    return 0;
}

// Pads: 129 first, then the 253-state randomised pad at each 1-based position.
void add_pads(std::vector<unsigned char> &cw, int from, int to) {
    for (int i = from; i < to; ++i) {
        if (i == from) {
            cw[i] = 129;
        } else {
            int value = 129 + ((149 * (i + 1)) % 253) + 1;
            if (value > 254) value -= 254;
            cw[i] = static_cast<unsigned char>(value);
        }
    }
}

// Splits the data codewords into interleaved blocks and appends each block's check codewords; the
// stream keeps cycling through the blocks, so where the capacity is not a multiple of the block count
// (144 x 144) the check codewords start at the block that the data ended on.
void add_check_codewords(std::vector<unsigned char> &cw, const dm_size &size) {
    const int capacity = size.matrixbytes;
    const int blocks = (capacity + 2) / size.matrixdatablock;
    const int ecc = size.matrixrsblock;
    rs_coder rs;
    rs_init_gf(&rs, 0x12d);
    rs_init_code(&rs, ecc, 1);
    unsigned char data[256], result[256];
    for (int b = 0; b < blocks; ++b) {
        int count = 0;
        for (int i = b; i < capacity; i += blocks) data[count++] = cw[i];
        rs_encode(&rs, count, data, result);
        const int slot = (b - capacity % blocks + blocks) % blocks;
        for (int j = 0; j < ecc; ++j) cw[capacity + j * blocks + slot] = result[ecc - 1 - j];
    }
}

// Placement grid: 0 empty or light, 1 fixed dark, else (codeword number << 3 | bit) with bit 7 the
// most significant.
void ecc200placementbit(int *grid, int NR, int NC, int r, int c, int p, int b) {
    if (r < 0) {
        r += NR;
        c += 4 - ((NR + 4) % 8);
    }
    if (c < 0) {
        c += NC;
        r += 4 - ((NC + 4) % 8);
    }
    // The DMRE areas 24 x 36 and 24 x 44 wrap a corner shape past the bottom edge as well.
    if (r >= NR) r -= NR;
    grid[r * NC + c] = (p << 3) | b;
}

// The eight bits of codeword p in the standard "utah" shape whose last bit is at (r, c).
void ecc200placementblock(int *grid, int NR, int NC, int r, int c, int p) {
    ecc200placementbit(grid, NR, NC, r - 2, c - 2, p, 7);
    ecc200placementbit(grid, NR, NC, r - 2, c - 1, p, 6);
    ecc200placementbit(grid, NR, NC, r - 1, c - 2, p, 5);
    ecc200placementbit(grid, NR, NC, r - 1, c - 1, p, 4);
    ecc200placementbit(grid, NR, NC, r - 1, c, p, 3);
    ecc200placementbit(grid, NR, NC, r, c - 2, p, 2);
    ecc200placementbit(grid, NR, NC, r, c - 1, p, 1);
    ecc200placementbit(grid, NR, NC, r, c, p, 0);
}

// The four corner shapes, each a list of (row, column) with negative values counted from the far edge.
void ecc200placementcorner(int *grid, int NR, int NC, int p, const int (&pos)[8][2]) {
    for (int k = 0; k < 8; ++k) {
        const int r = pos[k][0] < 0 ? NR + pos[k][0] : pos[k][0];
        const int c = pos[k][1] < 0 ? NC + pos[k][1] : pos[k][1];
        ecc200placementbit(grid, NR, NC, r, c, p, 7 - k);
    }
}

constexpr int kCornerA[8][2] = {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}};
constexpr int kCornerB[8][2] = {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}};
constexpr int kCornerC[8][2] = {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}};
constexpr int kCornerD[8][2] = {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}};

// Walks the diagonal zig-zag over the data area, placing codewords 1, 2, ... in turn.
void ecc200placement(int *grid, int NR, int NC) {
    int p = 1, r = 4, c = 0;
    do {
        if (r == NR && c == 0) ecc200placementcorner(grid, NR, NC, p++, kCornerA);
        if (r == NR - 2 && c == 0 && NC % 4) ecc200placementcorner(grid, NR, NC, p++, kCornerB);
        if (r == NR - 2 && c == 0 && NC % 8 == 4) ecc200placementcorner(grid, NR, NC, p++, kCornerC);
        if (r == NR + 4 && c == 2 && NC % 8 == 0) ecc200placementcorner(grid, NR, NC, p++, kCornerD);
        do {  // up and to the right
            if (r < NR && c >= 0 && !grid[r * NC + c]) ecc200placementblock(grid, NR, NC, r, c, p++);
            r -= 2, c += 2;
        } while (r >= 0 && c < NC);
        r += 1, c += 3;
        do {  // down and to the left
            if (r >= 0 && c < NC && !grid[r * NC + c]) ecc200placementblock(grid, NR, NC, r, c, p++);
            r += 2, c -= 2;
        } while (r < NR && c >= 0);
        r += 3, c += 1;
    } while (r < NR || c < NC);
    // The lower right 2 x 2 the walk leaves empty carries a fixed pattern.
    if (!grid[NR * NC - 1]) grid[NR * NC - 1] = grid[(NR - 1) * NC - 2] = 1;
}

// Places the codewords and frames every data region with its finder and clock edges.
void plot_symbol(vorn_symbol *symbol, const dm_size &size, const std::vector<unsigned char> &cw) {
    const int H = size.matrixH, W = size.matrixW, FH = size.matrixFH, FW = size.matrixFW;
    const int NR = H - 2 * (H / FH), NC = W - 2 * (W / FW);
    std::vector<int> grid(static_cast<size_t>(NR) * NC, 0);
    ecc200placement(grid.data(), NR, NC);

    for (int y = 0; y < H; y += FH) {
        for (int x = 0; x < W; ++x) set_module(symbol, y + FH - 1, x);  // finder bottom
        for (int x = 0; x < W; x += 2) set_module(symbol, y, x);        // clock top
    }
    for (int x = 0; x < W; x += FW) {
        for (int y = 0; y < H; ++y) set_module(symbol, y, x);              // finder left
        for (int y = 1; y < H; y += 2) set_module(symbol, y, x + FW - 1);  // clock right
    }
    for (int r = 0; r < NR; ++r) {
        const int y = 1 + r + 2 * (r / (FH - 2));
        for (int c = 0; c < NC; ++c) {
            const int v = grid[static_cast<size_t>(r) * NC + c];
            const bool dark = v == 1 || (v >= 8 && (cw[(v >> 3) - 1] >> (v & 7)) & 1);
            if (dark) set_module(symbol, y, 1 + c + 2 * (c / (FW - 2)));
        }
    }
    symbol->rows = H;
    symbol->width = W;
    for (int r = 0; r < H; ++r) symbol->row_height[r] = 1;
}

void trace_list(const char *title, const std::vector<unsigned char> &cw, int from, int to) {
    std::printf(title, to - from);
    for (int i = from; i < to; ++i) std::printf("%d ", cw[i]);
    std::printf("\n");
}

int data_matrix_200(vorn_symbol *symbol, unsigned char source[], int length) {
    dm_state s;
    s.source = source;
    s.gs1 = (symbol->input_mode & 0x07) == 2;
    s.gs_sep = s.gs1 && (symbol->output_options & 0x200);
    s.debug = symbol->debug & 1;
    s.option_2 = symbol->option_2;
    s.option_3 = symbol->option_3;

    if (s.gs1 && (symbol->output_options & 0x10)) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION,
                         "521: Cannot encode in GS1 mode and Reader Initialisation at the same time");
    }

    int sp = header(symbol, s, source, length);
    while (sp < s.end) {
        encode_step(s, sp);
        if (s.n > kMaxCodewords) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "520: Data too long to fit in symbol");
        }
    }
    end_of_data(s);
    const int needed = settle_short_unlatch(s);

    int index;
    if (s.option_2 >= 1 && s.option_2 <= 48) {
        index = intsymbol[s.option_2 - 1];
        if (s.overflow || kSizes[index].matrixbytes < needed) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "522: Input too long for selected symbol size");
        }
    } else {
        index = s.overflow ? -1 : get_symbolsize(s.option_3, needed);
        if (index < 0) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "523: Data too long to fit in symbol");
        }
    }
    const dm_size &size = kSizes[index];

    std::vector<unsigned char> cw(static_cast<size_t>(size.matrixbytes) +
                                  size.matrixrsblock * ((size.matrixbytes + 2) / size.matrixdatablock));
    std::memcpy(cw.data(), s.cw.data(), static_cast<size_t>(s.n));
    add_pads(cw, s.n, size.matrixbytes);
    add_check_codewords(cw, size);
    if (s.debug) {
        trace_list("\nData (%d): ", cw, 0, s.n);
        trace_list("Pads (%d): ", cw, s.n, size.matrixbytes);
        trace_list("ECC (%d): ", cw, size.matrixbytes, static_cast<int>(cw.size()));
        std::fflush(stdout);
    }
    plot_symbol(symbol, size, cw);
    return 0;
}

}  // namespace

int dmatrix(vorn_symbol *symbol, unsigned char source[], int length) {
    if (symbol->option_1 > 1) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "524: Older Data Matrix standards are no longer supported");
    }
    try {
        return data_matrix_200(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "525: Insufficient memory for symbol placement");
    }
}
