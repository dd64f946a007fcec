// DotCode (AIM ISS DotCode): codewords 0 to 112 in code sets A, B, C and Binary, Reed-Solomon check
// words over GF(113), four data masks scored against each other, and a dot array in which only the
// positions whose row plus column is even can carry a dot.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"

namespace {

constexpr int kGF = 113;  // prime field of the codewords
// Both limits apply to height and width alike, in dotcode_impl. The lower one also keeps the six
// corner positions distinct: at 5 rows by 6 columns they are (0,4), (4,4), (1,5), (3,5), (0,0) and
// (4,0).
constexpr int kMaxSize = 200;
constexpr int kMinSize = 5;

// 9-dot pattern of each codeword value, first dot in bit 8; every pattern has five dots.
constexpr unsigned short dot_patterns[113] = {
    0x155, 0x0ab, 0x0ad, 0x0b5, 0x0d5, 0x156, 0x15a, 0x16a, 0x1aa, 0x0ae, 0x0b6, 0x0ba, 0x0d6, 0x0da, 0x0ea,
    0x12b, 0x12d, 0x135, 0x14b, 0x14d, 0x153, 0x159, 0x165, 0x169, 0x195, 0x1a5, 0x1a9, 0x057, 0x05b, 0x05d,
    0x06b, 0x06d, 0x075, 0x097, 0x09b, 0x09d, 0x0a7, 0x0b3, 0x0b9, 0x0cb, 0x0cd, 0x0d3, 0x0d9, 0x0e5, 0x0e9,
    0x12e, 0x136, 0x13a, 0x14e, 0x15c, 0x166, 0x16c, 0x172, 0x174, 0x196, 0x19a, 0x1a6, 0x1ac, 0x1b2, 0x1b4,
    0x1ca, 0x1d2, 0x1d4, 0x05e, 0x06e, 0x076, 0x07a, 0x09e, 0x0bc, 0x0ce, 0x0dc, 0x0e6, 0x0ec, 0x0f2, 0x0f4,
    0x117, 0x11b, 0x11d, 0x127, 0x133, 0x139, 0x147, 0x163, 0x171, 0x18b, 0x18d, 0x193, 0x199, 0x1a3, 0x1b1,
    0x1c5, 0x1c9, 0x1d1, 0x02f, 0x037, 0x03b, 0x03d, 0x04f, 0x067, 0x073, 0x079, 0x08f, 0x0c7, 0x0e3, 0x0f1,
    0x11e, 0x13c, 0x178, 0x18e, 0x19c, 0x1b8, 0x1c6, 0x1cc};

// Runs at compile time for the static_assert, so a mistyped table entry with the wrong number of
// dots stops the build instead of producing unreadable symbols.
constexpr bool all_five_dots() {
    for (unsigned short p : dot_patterns) {
        int dots = 0;
        for (int b = 0; b < 9; b++) dots += (p >> b) & 1;
        if (dots != 5) return false;
    }
    return true;
}
static_assert(all_five_dots(), "every codeword pattern has five dots");

// Powers of the primitive element 3 in GF(113).
struct power_table {
    // v[i] is 3^i mod 113, so v[1] is 3 and v[5] is 243 mod 113 = 17. rsencode uses v[1] up to
    // v[k] as the roots of its generator, and its blocks are short enough that k stays inside the
    // table.
    unsigned char v[kGF];
};
constexpr power_table make_powers() {
    power_table t{};
    t.v[0] = 1;
    for (int i = 1; i < kGF; i++) t.v[i] = static_cast<unsigned char>(t.v[i - 1] * 3 % kGF);
    return t;
}
constexpr power_table kPowers = make_powers();

// Step added per data word index under masks 0 to 3. Mask 0 leaves the words as they are.
constexpr int kMaskWeight[4] = {0, 3, 7, 17};

constexpr unsigned char HT = 9, CR = 13, LF = 10, FS = 28, GS = 29, RS = 30, EOT = 4;

enum code_set { kSetC, kSetB, kSetA, kSetBinary };

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_lead_in(unsigned char c) { return c == HT || c == FS || c == GS || c == RS; }

// ---------------------------------------------------------------------------------------------
// Look-ahead helpers

int digits_from(const unsigned char *data, int position, int length, int limit = 1 << 30) {
    int i = position;
    while (i < length && i - position < limit && is_digit(data[i])) i++;
    return i - position;
}

// Digit pairs starting at `position`, or 0 when starting one later gives at least as many pairs.
int try_c(const unsigned char *data, int position, int length) {
    if (position + 1 >= length) return 0;
    const int here = digits_from(data, position, length) / 2;
    if (here == 0) return 0;
    // This makes an odd run give up its first digit. "12345" has 2 pairs here and 2 one later, so
    // the result is 0 and the "1" is encoded singly; at the next position "2345" gives 2 against 1
    // and is taken as pairs.
    const int later = digits_from(data, position + 1, length) / 2;
    return later >= here ? 0 : here;
}

bool is_crlf(const unsigned char *data, int position, int length) {
    return position + 1 < length && data[position] == CR && data[position + 1] == LF;
}

// A CR or LF on its own is not encodable here; only the two together are. Position must be inside
// the data.
bool b_encodable(const unsigned char *data, int position, int length) {
    const unsigned char c = data[position];
    return (c >= 32 && c <= 127) || is_lead_in(c) || is_crlf(data, position, length);
}

// Characters that Code Set B takes from `position`; `count` receives the B codewords (CR LF is one).
int ahead_b(const unsigned char *data, int position, int length, int *count) {
    int i = position;
    int codewords = 0;
    // Stops where two or more digit pairs begin, because the steps for Sets A and B and for Binary
    // switch to pairs there and the digits should not count towards a B run.
    while (i < length && try_c(data, i, length) < 2 && b_encodable(data, i, length)) {
        // Characters and codewords drift apart at each CR LF, which is why both numbers are
        // reported: callers compare the characters with ahead_a but size shifts by codewords.
        i += is_crlf(data, i, length) ? 2 : 1;
        codewords++;
    }
    *count = codewords;
    return i - position;
}

// Characters below 96 from `position`, the ones Code Set A holds, up to a run of digit pairs.
int ahead_a(const unsigned char *data, int position, int length) {
    int i = position;
    while (i < length && data[i] < 96 && try_c(data, i, length) < 2) i++;
    return i - position;
}

// ---------------------------------------------------------------------------------------------
// Data encodation

struct encoder_state {
    // Borrowed from the caller and never written through.
    const unsigned char *data;
    int length;
    bool gs1;
    bool debug;
    // Codewords so far, prefix included. macro_header relies on this being empty to know that
    // nothing precedes the message.
    std::vector<unsigned char> cw;
    int position = 0;
    // Encoding starts in Set C, so the first codewords are chosen on that assumption.
    code_set set = kSetC;
    int macro = 0;            // 97 to 100 inside a structured message
    // Five bytes are the most held at once: 259^5 is about 1.165e12, below 103^6 at about
    // 1.194e12, so six base-103 digits always hold them.
    std::uint64_t group = 0;  // pending Binary bytes, base 259
    int group_size = 0;

    void put(int value) { cw.push_back(static_cast<unsigned char>(value)); }
    void label(const char *text) const {
        if (debug) std::fputs(text, stdout);
    }
};

// B value of the character at the position, advancing over it (a CR LF pair is one value).
int take_b_value(encoder_state &e) {
    const unsigned char c = e.data[e.position];
    // The pair is tested first, since a CR has no B value of its own. Callers must have checked
    // the character with b_encodable or ahead_b, or the subtraction at the end leaves the valid
    // range.
    if (is_crlf(e.data, e.position, e.length)) {
        e.position += 2;
        return 96;
    }
    e.position++;
    // In GS1 mode '[' is a marker rather than text, so it becomes 107 instead of its ordinary B
    // value 59.
    if (e.gs1 && c == '[') return 107;
    switch (c) {
        case HT: return 97;
        case FS: return 98;
        case GS: return 99;
        case RS: return 100;
        default: return c - 32;
    }
}

// Maps 32 to 95 onto 0 to 63 and the controls 0 to 31 onto 64 to 95, so 'A' gives 33 and HT gives
// 73. Valid only for characters below 96.
int a_value(unsigned char c) { return c >= 32 ? c - 32 : c + 64; }

// A byte of 128 to 255 after an upper shift: 110 with the A value of byte - 128 (128 to 159), else 111
// with its B value (160 to 255).
void put_binary_shift(encoder_state &e) {
    const unsigned char c = e.data[e.position++];
    if (c < 160) {
        e.put(110);
        e.put(c - 64);
    } else {
        e.put(111);
        e.put(c - 160);
    }
}

// Each pair becomes its own value, "47" giving 47. The caller must already know that 2 * pairs
// digits follow, as nothing is checked here.
void put_pairs(encoder_state &e, int pairs) {
    for (int i = 0; i < pairs; i++, e.position += 2) {
        e.put(10 * (e.data[e.position] - '0') + e.data[e.position + 1] - '0');
    }
}

// The count is in codewords as returned by ahead_b, not in characters, because a CR LF uses two
// characters for one value.
void put_b_run(encoder_state &e, int count) {
    for (int i = 0; i < count; i++) e.put(take_b_value(e));
}

// Writes the pending Binary group: k bytes become k + 1 base-103 codewords, most significant first.
void flush_group(encoder_state &e) {
    unsigned char digits[6];
    // Digits come out least significant first, so they are stored from the back and then written
    // forwards.
    for (int i = e.group_size; i >= 0; i--) {
        digits[i] = static_cast<unsigned char>(e.group % 103);
        e.group /= 103;
    }
    for (int i = 0; i <= e.group_size; i++) e.put(digits[i]);
    e.group = 0;
    e.group_size = 0;
}

// Anything written here leaves cw non-empty, and macro_header then declines, so a structured
// message with a prefix is encoded character by character.
void put_prefix(const vorn_symbol *symbol, encoder_state &e) {
    if (symbol->output_options & VORN_READER_INIT) e.put(109);
    if (!e.gs1 && e.length > 2 && is_digit(e.data[0]) && is_digit(e.data[1])) e.put(107);
    if (symbol->eci > 0) {
        e.put(108);
        if (symbol->eci < 40) {
            e.put(symbol->eci);
        } else {
            // Larger ECI numbers take three base-113 digits, the first offset by 40 so that it
            // cannot be mistaken for the one-word form. ECI 1000 gives v = 960 and the words 40,
            // 8, 56; the largest accepted, 811799, gives 103, 64, 80.
            const int v = symbol->eci - 40;
            e.put(v / 12769 + 40);
            e.put(v % 12769 / 113);
            e.put(v % 113);
        }
    }
}

// Rule 1: the closing RS EOT (or EOT) of a structured message is implied by its opening codewords.
bool skip_macro_trailer(encoder_state &e) {
    if (e.macro >= 97 && e.macro <= 99 && e.position == e.length - 2) {
        e.label("A ");
        e.position += 2;
        return true;
    }
    if (e.macro == 100 && e.position == e.length - 1) {
        e.label("B ");
        e.position++;
        return true;
    }
    return false;
}

// C1: a structured message "[)>" RS ... EOT at the very start.
bool macro_header(encoder_state &e) {
    const unsigned char *d = e.data;
    const int n = e.length;
    // The length test keeps d[6] readable. It applies only to the very first step, since every
    // later one finds either codewords or an advanced position.
    if (!e.cw.empty() || e.position != 0 || n <= 6) return false;
    if (!(d[0] == '[' && d[1] == ')' && d[2] == '>' && d[3] == RS && d[n - 1] == EOT)) return false;
    int type = 0;
    // GS at index 6 and RS just before the final EOT can only both hold from nine characters on,
    // so the header and the trailer never overlap.
    if (d[6] == GS && d[n - 2] == RS) {
        if (d[4] == '0' && d[5] == '5') type = 97;
        if (d[4] == '0' && d[5] == '6') type = 98;
        if (d[4] == '1' && d[5] == '2') type = 99;
    }
    if (type) {
        // The seven header characters, format digits and GS included, are all implied by the type
        // codeword.
        e.position = 7;
    } else if (is_digit(d[4]) && is_digit(d[5])) {
        type = 100;
        // Only the first four characters are dropped. The two digits stay in the data, because
        // type 100 does not say which format they name.
        e.position = 4;
    } else {
        return false;
    }
    e.label("C1/1 ");
    e.put(106);
    e.put(type);
    e.macro = type;
    e.set = kSetB;
    return true;
}

// C2: "17" with six digits and "10" packs into one prefix and three pairs.
bool date_prefix(const encoder_state &e) {
    const unsigned char *d = e.data + e.position;
    // The digit count comes first, so that d[1], d[8] and d[9] are read only when ten characters
    // are there. "1725123110" then costs four codewords, 100, 25, 12, 31, instead of five pairs.
    return digits_from(e.data, e.position, e.length, 10) == 10 && d[0] == '1' && d[1] == '7' && d[8] == '1' &&
           d[9] == '0';
}

// Like the other step functions, it either consumes input or latches to a set whose own step will
// consume the next character, which is what lets the loop in encode_data end. The order of the
// tests matters: the date prefix must come before plain pairs, or its "17" would go out as an
// ordinary pair.
void step_set_c(encoder_state &e) {
    if (macro_header(e)) return;
    const unsigned char c = e.data[e.position];
    if (date_prefix(e)) {
        e.label("C2/1 ");
        e.put(100);
        e.position += 2;
        put_pairs(e, 3);
        e.position += 2;
        return;
    }
    if (e.position + 1 < e.length && is_digit(c) && is_digit(e.data[e.position + 1])) {
        e.label("C2/2 ");
        put_pairs(e, 1);
        return;
    }
    if (e.gs1 && c == '[') {
        e.label("C2/3 ");
        e.put(107);
        e.position++;
        return;
    }
    if (c >= 128) {
        // With a digit after it, one high byte is shifted so that Set C can resume; otherwise the
        // encoder latches to Binary without consuming the byte.
        if (e.position + 1 < e.length && is_digit(e.data[e.position + 1])) {
            e.label("C3/1 ");
            put_binary_shift(e);
        } else {
            e.label("C3/2 ");
            e.put(112);
            e.set = kSetBinary;
        }
        return;
    }
    const int m = ahead_a(e.data, e.position, e.length);
    int x;
    const int n = ahead_b(e.data, e.position, e.length, &x);
    // The longer reach in characters wins, and a tie goes to Set B.
    if (n < m) {
        e.label("C4/1 ");
        e.put(101);
        e.set = kSetA;
    } else if (x >= 1 && x <= 4) {
        e.label("C4/2 ");
        e.put(101 + x);
        put_b_run(e, x);
    } else {
        e.label("C4/3 ");
        e.put(106);
        e.set = kSetB;
    }
}

// D1, E1: a run of digit pairs is shifted for up to four pairs, latched beyond.
bool digit_run(encoder_state &e, const char *shift_label, const char *latch_label) {
    const int p = try_c(e.data, e.position, e.length);
    // One pair is left to the current set, since a shift plus the pair would take two codewords,
    // the same as two single digits.
    if (p < 2) return false;
    if (p <= 4) {
        e.label(shift_label);
        // The shift codeword carries the number of pairs: "123456" gives 104, 12, 34, 56. Set A or
        // B then continues without a latch back.
        e.put(101 + p);
        put_pairs(e, p);
    } else {
        e.label(latch_label);
        // Only the latch is written; step_set_c consumes the digits on the following passes.
        e.put(106);
        e.set = kSetC;
    }
    return true;
}

void step_set_b(encoder_state &e) {
    // Digit runs must be tried first, as digits are also B characters and would otherwise be
    // written one by one.
    if (digit_run(e, "D1/1 ", "D1/2 ")) return;
    const unsigned char c = e.data[e.position];
    if (b_encodable(e.data, e.position, e.length)) {
        e.label("D2 ");
        e.put(take_b_value(e));
        return;
    }
    if (c >= 128) {
        if (e.position + 1 < e.length && b_encodable(e.data, e.position + 1, e.length)) {
            e.label("D3/1 ");
            put_binary_shift(e);
        } else {
            e.label("D3/2 ");
            e.put(112);
            e.set = kSetBinary;
        }
        return;
    }
    // What is left here is a control character that Set B lacks. A single Set A character is
    // shifted, so byte 1 before "a" gives 101, 65; a longer stretch latches.
    if (ahead_a(e.data, e.position, e.length) == 1) {
        e.label("D4/1 ");
        e.put(101);
        e.put(a_value(c));
        e.position++;
    } else {
        e.label("D4/2 ");
        e.put(102);
        e.set = kSetA;
    }
}

void step_set_a(encoder_state &e) {
    if (digit_run(e, "E1/1 ", "E1/2 ")) return;
    const unsigned char c = e.data[e.position];
    // Must precede the general case, because '[' is 91 and would otherwise be written as the plain
    // A value 59.
    if (e.gs1 && c == '[') {
        e.label("E2/1 ");
        e.put(107);
        e.position++;
        return;
    }
    if (c < 96) {
        e.label("E2/2 ");
        e.put(a_value(c));
        e.position++;
        return;
    }
    if (c >= 128) {
        if (e.position + 1 < e.length && e.data[e.position + 1] < 96) {
            e.label("E3/1 ");
            put_binary_shift(e);
        } else {
            e.label("E3/2 ");
            e.put(112);
            e.set = kSetBinary;
        }
        return;
    }
    int x;
    ahead_b(e.data, e.position, e.length, &x);
    // The character is now 96 to 127, so x is at least 1. Shifts for one to six B values use 96 to
    // 101, directly above the A values, which end at 95; longer stretches latch with 102.
    if (x >= 1 && x <= 6) {
        e.label("E4/1 ");
        e.put(95 + x);
        put_b_run(e, x);
    } else {
        e.label("E4/2 ");
        e.put(102);
        e.set = kSetB;
    }
}

void step_binary(encoder_state &e) {
    const int p = try_c(e.data, e.position, e.length);
    if (p >= 2) {
        // Pending bytes have to go out before the shift or latch codeword, or they would follow
        // the digits that come after them in the data.
        flush_group(e);
        if (p <= 7) {
            e.label("F1/1 ");
            // Binary data uses codewords 0 to 102 only, so 103 to 108 are free to shift two to
            // seven pairs and 109 to 111 to leave for Sets A, B and C. After a shift the set is
            // still Binary.
            e.put(101 + p);
            put_pairs(e, p);
        } else {
            e.label("F1/2 ");
            e.put(111);
            e.set = kSetC;
        }
        return;
    }
    bool high = false;
    // Looks at this byte and the next three. A low byte is packed as Binary too when a high one
    // follows closely, which avoids leaving the set and returning at once.
    for (int i = e.position; i < e.length && i <= e.position + 3; i++) high = high || e.data[i] >= 128;
    if (high) {
        e.label("F2 ");
        e.group = e.group * 259 + e.data[e.position++];
        // A sixth byte would no longer fit the six digits of flush_group, so the group is written
        // as soon as it holds five.
        if (++e.group_size == 5) flush_group(e);
        return;
    }
    flush_group(e);
    int x;
    const int n = ahead_b(e.data, e.position, e.length, &x);
    if (ahead_a(e.data, e.position, e.length) > n) {
        e.label("F3/1 ");
        e.put(109);
        e.set = kSetA;
    } else {
        e.label("F3/2 ");
        e.put(110);
        e.set = kSetB;
    }
}

// Prefix and data codewords; on return `set` is the code set in force at the end of the data.
void encode_data(const vorn_symbol *symbol, encoder_state &e) {
    put_prefix(symbol, e);
    // These four characters have the B values 97 to 100, and after the latch 106 those are exactly
    // the words macro_header writes to open a structured message. Starting in Set A keeps the two
    // apart: HT gives 101, 73.
    if (e.length > 0 && is_lead_in(e.data[0])) {
        e.label("A ");
        e.put(101);
        e.put(e.data[0] + 64);
        e.set = kSetA;
        e.position = 1;
    }
    while (e.position < e.length) {
        if (skip_macro_trailer(e)) continue;
        switch (e.set) {
            case kSetC: step_set_c(e); break;
            case kSetB: step_set_b(e); break;
            case kSetA: step_set_a(e); break;
            case kSetBinary: step_binary(e); break;
        }
    }
    // Data that ends in Binary can leave a group of fewer than five bytes, which is written here.
    if (e.set == kSetBinary && e.group_size > 0) flush_group(e);
    if (e.debug) std::fputs("\n", stdout);
}

// ---------------------------------------------------------------------------------------------
// Size

int check_count(int data_count) { return 3 + data_count / 2; }
// Nine dots per data and check word plus two for the mask number. Ten data words need 8 check
// words, so 9 * 18 + 2 = 164.
int minimum_dots(int data_count) { return 9 * (data_count + check_count(data_count)) + 2; }

// Height and width near 2 : 3 whose area reaches `area`, with an odd sum.
void automatic_size(int area, int *height, int *width) {
    const float h_real = static_cast<float>(std::sqrt(0.666 * area));
    const float w_real = static_cast<float>(std::sqrt(1.5 * area));
    int h = static_cast<int>(h_real);
    int w = static_cast<int>(w_real);
    if ((h + w) & 1) {
        // Both sides grow together to keep the sum odd. In the branches below, the sum grows by 1
        // or 3 for the same reason.
        if (h * w < area) h++, w++;
    } else if (h * w_real <= w * h_real) {
        if (w * (h + 1) >= area) {
            h++;
        } else if ((w + 1) * h >= area) {
            w++;
        } else {
            w++, h += 2;
        }
    } else {
        if ((w + 1) * h >= area) {
            w++;
        } else if (w * (h + 1) >= area) {
            h++;
        } else {
            w += 2, h++;
        }
    }
    *height = h;
    *width = w;
}

// The given width with the least height that holds the area (odd sum), or the automatic size.
void choose_size(const vorn_symbol *symbol, int area, int *height, int *width) {
    if (symbol->option_2 == 0) {
        automatic_size(area, height, width);
        return;
    }
    const int w = symbol->option_2;
    // Area divided by width, rounded up. Area 328 at width 31 gives 11, and since both are odd the
    // height becomes 12. A zero or negative width avoids the division and is rejected later by the
    // size check.
    int h = w > 0 ? (area - 1) / w + 1 : 0;
    if (((w ^ h) & 1) == 0) h++;  // odd sum, without overflow for huge widths
    *height = h;
    *width = w;
}

// Pads with 106 (109 first after Binary) while the array has room for another codeword.
void add_padding(std::vector<unsigned char> &cw, int height, int width, bool ends_binary) {
    int spare = height * width / 2 - minimum_dots(static_cast<int>(cw.size()));
    bool first = true;
    while (spare >= 9) {
        // A word added to an even count leaves the check words unchanged and costs 9 dots; added
        // to an odd count it brings one more check word and costs 18. With 40 spare dots and 20
        // words, three are added at 9, 18 and 9.
        const bool even = cw.size() % 2 == 0;
        if (!even && spare < 18) break;
        spare -= even ? 9 : 18;
        cw.push_back(first && ends_binary ? 109 : 106);
        first = false;
    }
}

// ---------------------------------------------------------------------------------------------
// Check words

// Products in GF(113): kProduct[a][b] = a * b mod 113.
struct product_table {
    unsigned char v[kGF][kGF];
};
constexpr product_table make_products() {
    product_table t{};
    for (int a = 0; a < kGF; a++) {
        for (int b = 0; b < kGF; b++) t.v[a][b] = static_cast<unsigned char>(a * b % kGF);
    }
    return t;
}
constexpr product_table kProduct = make_products();

inline int sub_mod(int a, int b) { return a >= b ? a - b : a + kGF - b; }
inline int add_mod(int a, int b) { return a + b >= kGF ? a + b - kGF : a + b; }

// Block-interleaved Reed-Solomon over GF(113): each of the `count` arrays holds nd data words and receives
// nc check words. The blocks have one of two check counts, so at most two generators are built, each with
// its products by every field element; a block of zero data has zero checks.
void rsencode(int nd, int nc, unsigned char *const words[], int count) {
    const int nw = nd + nc;
    const int step = (nw + kGF - 2) / (kGF - 1);
    std::vector<unsigned char> gen(static_cast<size_t>(nc) + 1);
    std::vector<unsigned char> products;  // products[v * (check + 1) + j] = v * gen[j]
    std::vector<unsigned char> rem(static_cast<size_t>(nc) + 1);
    int gen_check = -1;  // the check count gen was built for
    for (int start = 0; start < step; start++) {
        const int block_data = (nd - start + step - 1) / step;
        const int block_total = (nw - start + step - 1) / step;
        const int block_check = block_total - block_data;
        if (block_check == 0) continue;
        if (block_check != gen_check) {
            // g(x) = (x - 3)(x - 3^2)...(x - 3^k), gen[0] the coefficient of x^k.
            std::fill(gen.begin(), gen.end(), 0);
            gen[0] = 1;
            for (int i = 1; i <= block_check; i++) {
                const unsigned char *times_root = kProduct.v[kPowers.v[i]];
                for (int j = i; j >= 1; j--)
                    gen[j] = static_cast<unsigned char>(sub_mod(gen[j], times_root[gen[j - 1]]));
            }
            products.resize(static_cast<size_t>(kGF) * (block_check + 1));
            for (int v = 0; v < kGF; v++) {
                for (int j = 0; j <= block_check; j++)
                    products[static_cast<size_t>(v) * (block_check + 1) + j] = kProduct.v[v][gen[j]];
            }
            gen_check = block_check;
        }
        for (int c = 0; c < count; c++) {
            unsigned char *wd = words[c];
            bool zero = true;
            for (int i = 0; i < block_data && zero; i++) zero = wd[start + i * step] == 0;
            // Remainder of d(x) x^k divided by g(x), by long division; the inner loop written to vectorise.
            std::fill(rem.begin(), rem.end(), 0);
            unsigned char *r = rem.data();
            for (int i = 0; i < block_data && !zero; i++) {
                const unsigned char *times_k =
                    &products[static_cast<size_t>(add_mod(wd[start + i * step], r[0])) * (block_check + 1)];
                for (int j = 0; j < block_check; j++) {
                    const int v = r[j + 1] - times_k[j + 1];
                    r[j] = static_cast<unsigned char>(v < 0 ? v + kGF : v);
                }
            }
            for (int j = 0; j < block_check; j++) {
                wd[start + (block_data + j) * step] = static_cast<unsigned char>(sub_mod(0, rem[j]));
            }
        }
    }
}

// Mask k makes codeword 0 k and data word i (word + weight * i) mod 113, then the check words follow. As the
// check words are linear in the data, those of the unmasked words, of a lone 1 in front and of the ramp
// 0, 1, 2, ... are computed once, and each mask's check words are their sum with the mask's factors.
struct masked_codewords {
    int data_count;  // without the mask codeword
    int ecc;
    std::vector<unsigned char> base, front, ramp;  // data_count + 1 + ecc words each

    masked_codewords(const std::vector<unsigned char> &codewords, int check_words)
        : data_count(static_cast<int>(codewords.size())),
          ecc(check_words),
          base(codewords.size() + 1 + static_cast<size_t>(check_words), 0),
          front(base.size(), 0),
          ramp(base.size(), 0) {
        for (size_t i = 0; i < codewords.size(); i++) base[i + 1] = static_cast<unsigned char>(codewords[i] % kGF);
        front[0] = 1;
        for (int i = 1, r = 0; i < data_count; i++)
            ramp[static_cast<size_t>(i) + 1] = static_cast<unsigned char>(r = add_mod(r, 1));
        unsigned char *const all[3] = {base.data(), front.data(), ramp.data()};
        rsencode(data_count + 1, ecc, all, 3);
    }

    void apply(int mask, unsigned char *masked) const {
        const unsigned char *weight = kProduct.v[kMaskWeight[mask]];
        masked[0] = static_cast<unsigned char>(mask);
        for (int i = 1; i <= data_count; i++) masked[i] = static_cast<unsigned char>(add_mod(base[i], weight[ramp[i]]));
        const unsigned char *times_mask = kProduct.v[mask];
        for (size_t i = static_cast<size_t>(data_count) + 1; i < base.size(); i++) {
            masked[i] = static_cast<unsigned char>(add_mod(add_mod(base[i], times_mask[front[i]]), weight[ramp[i]]));
        }
    }
};

// The mask number in 2 bits, then nine dots per codeword, then dots up to the array's capacity.
void make_dotstream(const unsigned char *masked, int count, std::vector<unsigned char> &bits) {
    // Presetting to 1 turns the positions left over after the last codeword into dots. The vector
    // must hold at least 2 + 9 * (count - 1) entries, as the writes below are not checked.
    std::fill(bits.begin(), bits.end(), 1);
    bits[0] = (masked[0] >> 1) & 1;
    bits[1] = masked[0] & 1;
    size_t at = 2;
    for (int i = 1; i < count; i++) {
        for (int b = 8; b >= 0; b--) bits[at++] = (dot_patterns[masked[i]] >> b) & 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Placement and scoring

// Dots row-major with a light margin of two positions all round, so that neighbours need no bounds checks,
// and eight spare bytes at the end for word-wide reads of the last row.
struct dot_array {
    int height;
    int width;
    int stride;
    std::vector<unsigned char> dots;  // 1 = dot
    dot_array(int h, int w)
        : height(h), width(w), stride(w + 4), dots(static_cast<size_t>(h + 4) * static_cast<size_t>(w + 4) + 8, 0) {}
    size_t index(int row, int column) const {
        return static_cast<size_t>(row + 2) * static_cast<size_t>(stride) + static_cast<size_t>(column + 2);
    }
    unsigned char at(int row, int column) const { return dots[index(row, column)]; }
    unsigned char &cell(int row, int column) { return dots[index(row, column)]; }
};

struct corner {
    int row, column;
};

// The six corner positions in the order they take the last six bits.
void corner_order(int height, int width, corner out[6]) {
    // The order depends on which side is odd. Because height plus width is odd, every listed
    // position has an even row plus column; for 15 by 22 they are (0,20), (14,20), (1,21),
    // (13,21), (0,0) and (14,0).
    const int h = height, w = width;
    if (h & 1) {
        const corner order[6] = {{0, w - 2}, {h - 1, w - 2}, {1, w - 1}, {h - 2, w - 1}, {0, 0}, {h - 1, 0}};
        std::memcpy(out, order, sizeof order);
    } else {
        const corner order[6] = {{h - 2, w - 1}, {h - 2, 0}, {h - 1, w - 2}, {h - 1, 1}, {0, w - 1}, {0, 0}};
        std::memcpy(out, order, sizeof order);
    }
}

bool is_corner(const corner corners[6], int row, int column) {
    for (int i = 0; i < 6; i++) {
        if (corners[i].row == row && corners[i].column == column) return true;
    }
    return false;
}

// Where each bit of the dot stream goes: odd heights fill rows from the bottom up, even heights columns
// left to right; corners come last. The same for every candidate, so worked out once.
std::vector<size_t> fold_order(const dot_array &array) {
    const int height = array.height, width = array.width;
    corner corners[6];
    corner_order(height, width, corners);
    std::vector<size_t> order;
    order.reserve(static_cast<size_t>(height) * width / 2);
    if (height & 1) {
        for (int r = 0; r < height; r++) {
            const int row = height - 1 - r;
            const bool corner_row = row < 2 || row >= height - 2;  // every corner position is in one
            for (int column = row & 1; column < width; column += 2) {
                if (!corner_row || !is_corner(corners, row, column)) order.push_back(array.index(row, column));
            }
        }
    } else {
        for (int column = 0; column < width; column++) {
            for (int row = column & 1; row < height; row += 2) {
                const bool corner_row = row < 2 || row >= height - 2;
                if (!corner_row || !is_corner(corners, row, column)) order.push_back(array.index(row, column));
            }
        }
    }
    for (int i = 0; i < 6; i++) order.push_back(array.index(corners[i].row, corners[i].column));
    return order;
}

void force_corners(dot_array &array) {
    corner corners[6];
    corner_order(array.height, array.width, corners);
    for (int i = 0; i < 6; i++) array.cell(corners[i].row, corners[i].column) = 1;
}

constexpr long long kScoreUnlitEdge = -99999;
constexpr long long kPenaltyCap = 1LL << 50;

// Stops multiplying once the cap is reached. With a base of at most 200 a product stays below
// 2^58, and the sum of all capped penalties still fits in a long long.
long long capped_power(int base, int exponent) {
    long long v = 1;
    for (int i = 0; i < exponent && v < kPenaltyCap; i++) v *= base;
    return v < kPenaltyCap ? v : kPenaltyCap;
}

// count + last - first of the dots along one edge, or -1 when the edge has none.
long long edge_extent(const dot_array &a, int row, int column, int d_row, int d_column, int steps) {
    int count = 0, first = -1, last = -1;
    for (int i = 0; i < steps; i++) {
        if (a.at(row + i * d_row, column + i * d_column)) {
            if (first < 0) first = i;
            last = i;
            count++;
        }
    }
    // The span is doubled because steps are two rows or columns apart: dots at steps 0, 3 and 9
    // give 3 + 18 = 21.
    return count ? count + 2LL * (last - first) : -1;
}

long long score_array(const dot_array &a, int height, int width) {
    // Edge extents are measured in positions of the full row or column (two apart).
    const long long edges[4] = {
        edge_extent(a, 0, 0, 0, 2, (width + 1) / 2),
        edge_extent(a, height - 1, (height - 1) & 1, 0, 2, (width - ((height - 1) & 1) + 1) / 2),
        edge_extent(a, 0, 0, 2, 0, (height + 1) / 2),
        edge_extent(a, (width - 1) & 1, width - 1, 2, 0, (height - ((width - 1) & 1) + 1) / 2),
    };
    const long long weights[4] = {height, height, width, width};
    long long worst = -1;
    for (int i = 0; i < 4; i++) {
        if (edges[i] < 0) return kScoreUnlitEdge;
        const long long weighted = edges[i] * weights[i];
        if (worst < 0 || weighted < worst) worst = weighted;
    }

    long long penalty = 0;
    int run = 0;
    for (int row = 1; row < height - 1; row++) {
        bool empty = true;
        for (int column = row & 1; column < width && empty; column += 2) empty = !a.at(row, column);
        if (empty) run++;
        if ((!empty || row == height - 2) && run) penalty += capped_power(width, run), run = 0;
    }
    for (int column = 1; column < width - 1; column++) {
        bool empty = true;
        for (int row = column & 1; row < height && empty; row += 2) empty = !a.at(row, column);
        if (empty) run++;
        if ((!empty || column == width - 2) && run) penalty += capped_power(height, run), run = 0;
    }

    // Eight positions at a time, one byte each (dots are 0 or 1), without branches: the dots are the data
    // and their neighbours unpredictable. Bytes of positions that carry no dot or lie past the width are
    // masked off; the array's margins and end padding keep every load inside it.
    long long lone = 0;
    const unsigned char *d = a.dots.data();
    const std::ptrdiff_t s = a.stride;
    const uint64_t ones = 0x0101010101010101ull;
    auto load = [](const unsigned char *p) {
        uint64_t v;
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    static constexpr unsigned char kEven[8] = {1, 0, 1, 0, 1, 0, 1, 0}, kOdd[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const uint64_t parity[2] = {load(kEven), load(kOdd)};
    unsigned char tail_bytes[8] = {};
    for (int k = 0; k < 8; k++) tail_bytes[k] = (width & 7) == 0 || k < (width & 7);
    const uint64_t tail = load(tail_bytes);
    for (int row = 0; row < height; row++) {
        const unsigned char *p = d + a.index(row, 0);
        for (int column = 0; column < width; column += 8, p += 8) {
            const uint64_t diagonal = load(p - s - 1) | load(p - s + 1) | load(p + s - 1) | load(p + s + 1);
            const uint64_t orthogonal = load(p - 2) | load(p + 2) | load(p - 2 * s) | load(p + 2 * s);
            uint64_t v = ~diagonal & (~load(p) | ~orthogonal) & parity[(row + column) & 1];
            if (column + 8 >= width) v &= tail;
            lone += static_cast<long long>((v * ones) >> 56);
        }
    }
    return worst - lone * lone - penalty;
}

// ---------------------------------------------------------------------------------------------
// Symbol

// Candidates 4 to 7 are 0 to 3 with the corners forced dark, so the arrays of 0 to 3 are kept for them.
struct candidate_builder {
    const masked_codewords &words;
    std::vector<size_t> order;
    std::vector<unsigned char> masked;
    std::vector<unsigned char> bits;
    std::vector<unsigned char> plain[4];

    void build(int candidate, dot_array &out) {
        if (candidate >= 4 && !plain[candidate - 4].empty()) {
            out.dots = plain[candidate - 4];
        } else {
            words.apply(candidate & 3, masked.data());
            make_dotstream(masked.data(), static_cast<int>(masked.size()), bits);
            std::fill(out.dots.begin(), out.dots.end(), 0);
            unsigned char *dots = out.dots.data();
            for (size_t at = 0; at < order.size(); at++) dots[order[at]] = bits[at];
        }
        if (candidate >= 4) force_corners(out);
    }
    void build_and_keep(int candidate, dot_array &out) {
        build(candidate, out);
        if (candidate < 4) plain[candidate] = out.dots;
    }
};

// The forced candidate, or the best scoring one (later candidates win ties).
int choose_mask(const vorn_symbol *symbol, candidate_builder &builder, dot_array &best, bool debug) {
    const int option = (symbol->option_3 >> 8) & 0x0F;
    if (option >= 1 && option <= 8) {
        builder.build(option - 1, best);
        return option - 1;
    }
    dot_array trial = best;
    long long best_score = 0;
    int chosen = -1;
    const long long threshold = static_cast<long long>(best.height) * best.width / 2;
    for (int candidate = 0; candidate < 8; candidate++) {
        if (candidate == 4 && best_score > threshold) break;
        builder.build_and_keep(candidate, trial);
        const long long score = score_array(trial, trial.height, trial.width);
        if (debug) std::printf("Mask %d score %lld\n", candidate, score);
        if (chosen < 0 || score >= best_score) {
            best_score = score;
            chosen = candidate;
            std::swap(best.dots, trial.dots);
        }
    }
    return chosen;
}

int dotcode_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    if (symbol->eci > 811799) return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "525: Invalid ECI");
    const bool debug = symbol->debug & 1;

    encoder_state e{source, length, (symbol->input_mode & 0x07) == VORN_GS1_MODE, debug, {}};
    e.cw.reserve(static_cast<size_t>(length) * 2 + 16);
    encode_data(symbol, e);
    std::vector<unsigned char> &codewords = e.cw;

    int height, width;
    choose_size(symbol, 2 * minimum_dots(static_cast<int>(codewords.size())), &height, &width);
    if (debug) std::printf("Size %d x %d (%d codewords)\n", height, width, static_cast<int>(codewords.size()));
    if (height > kMaxSize || width > kMaxSize) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "526: Specified symbol size is too large");
    }
    if (height < kMinSize || width < kMinSize) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION,
                         "527: Specified symbol size has a dimension which is too small");
    }

    add_padding(codewords, height, width, e.set == kSetBinary);
    const int data_count = static_cast<int>(codewords.size());
    const int ecc = check_count(data_count);
    if (debug) {
        std::printf("Codewords (%d):", data_count);
        for (unsigned char c : codewords) std::printf(" %d", c);
        std::printf("\n");
    }

    const masked_codewords words(codewords, ecc);
    dot_array best(height, width);
    candidate_builder builder{words,
                              fold_order(best),
                              std::vector<unsigned char>(data_count + 1 + ecc),
                              std::vector<unsigned char>(static_cast<size_t>(height) * width / 2),
                              {}};
    const int mask = choose_mask(symbol, builder, best, debug);
    if (debug) std::printf("Mask %d\n", mask);

    for (int row = 0; row < height; row++) {
        const unsigned char *dots = &best.dots[best.index(row, 0)];
        for (int column = 0; column < width; column += 8) {
            unsigned char byte = 0;
            for (int k = 0; k < 8 && column + k < width; k++) byte |= static_cast<unsigned char>(dots[column + k] << k);
            symbol->encoded_data[row][column >> 3] |= byte;
        }
        symbol->row_height[row] = 1;
    }
    symbol->rows = height;
    symbol->width = width;
    symbol->output_options |= VORN_BARCODE_DOTTY;
    return 0;
}

}  // namespace

int dotcode(vorn_symbol *symbol, unsigned char source[], int length) {
    // Turns a failed allocation into an error code for the caller; the vectors release their
    // memory as the exception unwinds.
    try {
        return dotcode_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "528: Insufficient memory");
    }
}
