// Code One (AIM USS Code One): versions A to H, and the short versions S and T.
//
// Versions A to H and T share one codeword encoder whose six modes (ASCII, C40, Decimal, Text, EDI,
// Byte) are chosen by a look-ahead; version S carries digits only, as one number cut into 5-bit words.
// Every version then adds Reed-Solomon check words, fills a data area codeword by codeword and copies
// it around the version's fixed finder and bar patterns.
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/large.h"
#include "core/reedsol.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

// Mode numbers as the diagnostic listing shows them.
enum c1_mode { kAscii = 1, kC40 = 2, kDecimal = 3, kText = 4, kEdi = 5, kByte = 6 };

constexpr int kMaxCodewords = 1480;

constexpr unsigned int kPad = 129;
constexpr unsigned int kDigitPairs = 130;
constexpr unsigned int kLatchC40 = 230;
constexpr unsigned int kLatchByte = 231;
constexpr unsigned int kFnc1 = 232;
constexpr unsigned int kUpperShift = 235;
constexpr unsigned int kFnc1Decimal = 236;
constexpr unsigned int kLatchEdi = 238;
constexpr unsigned int kLatchText = 239;
constexpr unsigned int kUnlatch = 255;

// Versions A to H. The fixed band between the upper and lower data rows is described row by row:
// B the bar columns of both parts, A all dark, M the second, fourth and sixth bar columns, N all light,
// F columns 1 to width - 2, E columns 1 and width - 2.
struct c1_version {
    short grid_rows;  // codeword rows; also the data rows of each half
    short grid_width;
    short blocks;
    short data_per_block;
    short ecc_per_block;
    unsigned char bar_count;
    unsigned char bars_upper[7];
    unsigned char bars_lower[7];
    const char *band;

    constexpr int data_length() const { return blocks * data_per_block; }
    constexpr int ecc_length() const { return blocks * ecc_per_block; }
    constexpr int band_rows() const {
        int n = 0;
        while (band[n]) ++n;
        return n;
    }
    constexpr int height() const { return 2 * grid_rows + band_rows(); }
    constexpr int width() const { return 4 * grid_width + 2 * bar_count; }
};

constexpr c1_version kVersions[8] = {
    {5, 4, 1, 10, 10, 1, {4}, {12}, "BANFEF"},
    {7, 5, 1, 19, 16, 1, {4}, {16}, "BANFEFEF"},
    {10, 7, 1, 44, 26, 2, {4, 26}, {4, 26}, "BAMANFEF"},
    {15, 9, 1, 91, 44, 3, {4, 20, 36}, {4, 20, 36}, "BANFEFEFEF"},
    {21, 12, 1, 182, 70, 3, {4, 26, 48}, {4, 26, 48}, "BAMANFEFEF"},
    {30, 17, 2, 185, 70, 4, {4, 26, 48, 70}, {4, 26, 48, 70}, "BAMAMANFEF"},
    {46, 22, 4, 183, 70, 5, {6, 27, 48, 69, 90}, {6, 27, 48, 69, 90}, "BAMANFEFEFEF"},
    {68, 30, 8, 185, 70, 7, {6, 26, 46, 66, 86, 106, 126}, {6, 26, 46, 66, 86, 106, 126}, "BAMAMANFEFEF"},
};

constexpr bool versions_consistent() {
    for (const c1_version &v : kVersions) {
        if (v.data_length() + v.ecc_length() != v.grid_rows * v.grid_width) return false;
    }
    return kVersions[7].data_length() == kMaxCodewords && kVersions[0].height() == 16 && kVersions[0].width() == 18 &&
           kVersions[7].height() == 148 && kVersions[7].width() == 134;
}
static_assert(versions_consistent(), "every codeword grid holds its data and check words");

// Versions S and T, three sub-versions each. Below the data rows the fixed rows are, top to bottom:
// m the middle column, A all dark, N all light, E the outer columns, X the outer and middle columns,
// D the outer columns and columns 2 to width - 3.
struct c1_short_version {
    short data_words;
    short ecc_words;
    short width;
    const char *band;
    constexpr int middle() const { return width / 2; }
};

constexpr c1_short_version kVersionS[3] = {{4, 4, 11, "NAED"}, {8, 8, 21, "mAED"}, {12, 12, 31, "mAXD"}};
constexpr c1_short_version kVersionT[3] = {{10, 10, 17, "mAEDED"}, {24, 16, 33, "mAXDED"}, {38, 22, 49, "mAXDXD"}};
constexpr int kSDataRows = 4;
constexpr int kTDataRows = 10;
constexpr int kTGridRows = 5;

// C40 and Text: the shift set (0 basic, 1 to 3) and value of every byte below 128.
struct cte_entry {
    unsigned char shift;
    unsigned char value;
};

constexpr std::array<cte_entry, 128> make_cte_table(bool text) {
    std::array<cte_entry, 128> t{};
    for (int c = 0; c < 128; ++c) {
        cte_entry e{};
        if (c < 32) {
            e = {1, static_cast<unsigned char>(c)};
        } else if (c == ' ') {
            e = {0, 3};
        } else if (c >= '0' && c <= '9') {
            e = {0, static_cast<unsigned char>(c - '0' + 4)};
        } else if (c >= 'A' && c <= 'Z') {
            e = text ? cte_entry{3, static_cast<unsigned char>(c - 'A' + 1)}
                     : cte_entry{0, static_cast<unsigned char>(c - 'A' + 14)};
        } else if (c >= 'a' && c <= 'z') {
            e = text ? cte_entry{0, static_cast<unsigned char>(c - 'a' + 14)}
                     : cte_entry{3, static_cast<unsigned char>(c - 'a' + 1)};
        } else if (c <= '/') {
            e = {2, static_cast<unsigned char>(c - '!')};
        } else if (c <= '@') {
            e = {2, static_cast<unsigned char>(c - ':' + 15)};
        } else if (c <= '_') {
            e = {2, static_cast<unsigned char>(c - '[' + 22)};
        } else if (c == '`') {
            e = {3, 0};
        } else {
            e = {3, static_cast<unsigned char>(c - '{' + 27)};
        }
        t[c] = e;
    }
    return t;
}
constexpr std::array<cte_entry, 128> kC40Table = make_cte_table(false);
constexpr std::array<cte_entry, 128> kTextTable = make_cte_table(true);

constexpr unsigned char kShift2Fnc1 = 27;
constexpr unsigned char kShift2UpperShift = 30;

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool is_edi_terminator(unsigned char c) { return c == '\r' || c == '*' || c == '>'; }
inline bool is_edi(unsigned char c) { return is_edi_terminator(c) || c == ' ' || is_digit(c) || is_upper(c); }

int edi_value(unsigned char c) {
    if (c == '\r') return 0;
    if (c == '*') return 1;
    if (c == '>') return 2;
    if (c == ' ') return 3;
    if (is_digit(c)) return c - '0' + 4;
    return c - 'A' + 14;
}

// ---------------------------------------------------------------------------------------------
// Codeword encoder state

struct c1_state {
    const unsigned char *data = nullptr;
    int length = 0;
    bool gs1 = false;
    bool version_t = false;
    int first_version = 0;  // a forced size: the end-of-data shortcuts aim at the symbol actually made
    bool debug = false;
    std::vector<int> run;          // digits starting at each position, run[length] = 0
    std::vector<unsigned int> cw;  // codewords written so far (tp = cw.size())
    int values[6] = {};            // C40, Text or EDI values waiting for a triple
    int cte_p = 0;
    unsigned int bits = 0;  // Decimal bits waiting for a codeword, low db_p bits
    int db_p = 0;
    size_t byte_start = 0;  // position of the Byte mode count
};

// Codewords still free in the smallest size that holds what is written (negative past the largest).
int capacity_left(const c1_state &st) {
    const int tp = static_cast<int>(st.cw.size());
    if (st.version_t) {
        for (const c1_short_version &t : kVersionT) {
            if (tp <= t.data_words) return t.data_words - tp;
        }
        return kVersionT[2].data_words - tp;
    }
    for (int v = st.first_version; v < 8; ++v) {
        if (tp <= kVersions[v].data_length()) return kVersions[v].data_length() - tp;
    }
    return kMaxCodewords - tp;
}

void build_numeric_runs(c1_state &st) {
    st.run.assign(static_cast<size_t>(st.length) + 1, 0);
    for (int i = st.length - 1; i >= 0; --i) st.run[i] = is_digit(st.data[i]) ? st.run[i + 1] + 1 : 0;
}

bool is_fnc1(const c1_state &st, int p) { return st.gs1 && st.data[p] == '['; }

// ASCII: a byte below 128 as itself + 1, FNC1 as 232, a byte from 128 behind an upper shift.
void write_ascii_byte(c1_state &st, int p) {
    const unsigned char c = st.data[p];
    if (is_fnc1(st, p)) {
        st.cw.push_back(kFnc1);
    } else if (c < 128) {
        st.cw.push_back(c + 1u);
    } else {
        st.cw.push_back(kUpperShift);
        st.cw.push_back(c - 127u);
    }
}

void write_digit_pair(c1_state &st, int p) {
    st.cw.push_back(kDigitPairs + 10u * (st.data[p] - '0') + (st.data[p + 1] - '0'));
}

// The rest of the data is one byte below 128 or two digits: one ASCII codeword.
bool rest_fits_one_ascii(const c1_state &st, int p) {
    const int r = st.length - p;
    return (r == 1 && st.data[p] < 128) || (r == 2 && st.run[p] >= 2);
}

void write_rest_as_one_ascii(c1_state &st, int &p) {
    if (st.length - p == 2) {
        write_digit_pair(st, p);
        p += 2;
    } else {
        write_ascii_byte(st, p);
        p += 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Look-ahead: counters in sixths of a codeword, so that halves and thirds stay exact.

constexpr int kWhole = 6;

int round_up(int sixths) { return (sixths + kWhole - 1) / kWhole * kWhole; }

// When C40 and EDI tie, the first byte after `from` outside their shared
// set (space, digits, capitals) decides: an EDI terminator means EDI.
int c40_or_edi(const unsigned char *data, int length, int from) {
    for (int i = from; i < length; ++i) {
        const unsigned char c = data[i];
        if (c == ' ' || is_digit(c) || is_upper(c)) continue;
        return is_edi_terminator(c) ? kEdi : kC40;
    }
    return kC40;
}

// The mode to use from `position` on (never Decimal).
int c1_look_ahead_test(const unsigned char *data, int length, int position, int current_mode, bool gs1) {
    int ascii, c40, text, edi, byte;
    if (current_mode == kAscii) {
        ascii = 0, c40 = 1 * kWhole, text = 1 * kWhole, edi = 1 * kWhole, byte = 2 * kWhole;
    } else {
        ascii = 1 * kWhole, c40 = 2 * kWhole, text = 2 * kWhole, edi = 2 * kWhole, byte = 3 * kWhole;
        if (current_mode == kC40) c40 = 0;
        if (current_mode == kText) text = 0;
        if (current_mode == kEdi) edi = 0;
        if (current_mode == kByte) byte = 0;
    }
    for (int sp = position; sp < length; ++sp) {
        const unsigned char c = data[sp];
        if (is_digit(c)) {
            ascii += 3, c40 += 4, text += 4, edi += 4, byte += 6;
        } else {
            ascii = round_up(ascii);
            if (c >= 128) {
                ascii += 12, c40 += 16, text += 16, edi += 26, byte += 6;
            } else if (c == ' ' || is_upper(c)) {
                ascii += 6, c40 += 4, edi += 4, text += c == ' ' ? 4 : 8, byte += 6;
            } else if (is_lower(c)) {
                ascii += 6, text += 4, c40 += 8, edi += 20, byte += 6;
            } else {
                ascii += 6, c40 += 8, text += 8, edi += is_edi_terminator(c) ? 4 : 20;
                byte += gs1 && c == '[' ? 18 : 6;
            }
        }
        if (sp < position + 3) continue;
        const int a = round_up(ascii), c4 = round_up(c40), t = round_up(text), e = round_up(edi), b = round_up(byte);
        if (byte + kWhole <= a && byte + kWhole <= c4 && byte + kWhole <= t && byte + kWhole <= e) return kByte;
        if (ascii + kWhole <= c4 && ascii + kWhole <= t && ascii + kWhole <= e && ascii + kWhole <= b) return kAscii;
        if (t + kWhole <= a && t + kWhole <= c4 && t + kWhole <= e && t + kWhole <= b) return kText;
        if (c4 + kWhole <= a && c4 + kWhole <= t) {
            if (c4 < e) return kC40;
            if (c4 == e) return c40_or_edi(data, length, sp + 1);
        }
        if (e + kWhole <= a && e + kWhole <= c4 && e + kWhole <= t && e + kWhole <= b) return kEdi;
    }
    const int a = round_up(ascii), c4 = round_up(c40), t = round_up(text), e = round_up(edi);
    if (byte <= a && byte <= c4 && byte <= t && byte <= e) return kByte;
    if (ascii <= c4 && ascii <= t && ascii <= e && ascii <= byte) return kAscii;
    const int m = t < e ? t : e;
    if (m < c4) return e < t ? kEdi : kText;
    return kC40;
}

// ---------------------------------------------------------------------------------------------
// C40, Text and EDI values

// Values of one byte in C40 or Text; returns how many (1 to 4).
int cte_values_of(int mode, bool fnc1, unsigned char c, int out[4]) {
    if (fnc1) {
        out[0] = 1, out[1] = kShift2Fnc1;
        return 2;
    }
    int n = 0;
    if (c >= 128) {
        out[n++] = 1, out[n++] = kShift2UpperShift;
        c = static_cast<unsigned char>(c - 128);
    }
    const cte_entry e = (mode == kText ? kTextTable : kC40Table)[c];
    if (e.shift) out[n++] = e.shift - 1;
    out[n++] = e.value;
    return n;
}

// Packs every complete triple a, b, c as 1600a + 40b + c + 1 in two codewords; returns the values
// left over, now at the start of the buffer.
int cte_buffer_transfer(int values[6], int count, std::vector<unsigned int> &cw) {
    int i = 0;
    for (; i + 3 <= count; i += 3) {
        const unsigned int v = 1600u * values[i] + 40u * values[i + 1] + values[i + 2] + 1u;
        cw.push_back(v >> 8);
        cw.push_back(v & 0xFF);
    }
    const int left = count - i;
    for (int j = 0; j < left; ++j) values[j] = values[i + j];
    return left;
}

void encode_cte_byte(c1_state &st, int mode, int &p) {
    int vals[4];
    const int n = cte_values_of(mode, is_fnc1(st, p), st.data[p], vals);
    for (int i = 0; i < n; ++i) st.values[st.cte_p++] = vals[i];
    st.cte_p = cte_buffer_transfer(st.values, st.cte_p, st.cw);
    p += 1;
}

void encode_edi_byte(c1_state &st, int &p) {
    st.values[st.cte_p++] = edi_value(st.data[p]);
    st.cte_p = cte_buffer_transfer(st.values, st.cte_p, st.cw);
    p += 1;
}

// How many C40 or Text values a byte takes.
int cte_count_of(const c1_state &st, int mode, int p) {
    int vals[4];
    return cte_values_of(mode, is_fnc1(st, p), st.data[p], vals);
}

// ---------------------------------------------------------------------------------------------
// Decimal bit stream

void put_bits(c1_state &st, unsigned int value, int count) {
    st.bits = (st.bits << count) | value;
    st.db_p += count;
}

void write_complete_bytes(c1_state &st) {
    while (st.db_p >= 8) {
        st.db_p -= 8;
        st.cw.push_back((st.bits >> st.db_p) & 0xFF);
    }
    st.bits &= (1u << st.db_p) - 1;
}

// Fills a partial codeword: 1111 into four or six free bits, then 01 into the last two.
void fill_decimal_codeword(c1_state &st) {
    if (st.db_p == 0) return;
    const int free_bits = 8 - st.db_p;
    if (free_bits == 4 || free_bits == 6) put_bits(st, 0xF, 4);
    if (free_bits == 2 || free_bits == 6) put_bits(st, 0x1, 2);
    write_complete_bytes(st);
}

// Leaves Decimal for ASCII: 111111, then a digit in four of the bits left over, or the fill.
int decimal_unlatch(c1_state &st, int &p) {
    put_bits(st, 0x3F, 6);
    write_complete_bytes(st);
    const int h = st.db_p;
    if (h >= 1 && h <= 4 && st.run[p] >= 1) {
        put_bits(st, st.data[p] - '0' + 1u, 4);
        p += 1;
        if (h == 2) put_bits(st, 0x1, 2);
        write_complete_bytes(st);
    } else {
        fill_decimal_codeword(st);
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Mode steps: each encodes from p and returns the mode for the next step.

int ascii_step(c1_state &st, int &p) {
    const int r = st.length - p, run = st.run[p];
    if ((r >= 21 && run >= 21) || (r >= 13 && r < 21 && run == r)) {
        put_bits(st, 0xF, 4);
        return kDecimal;
    }
    if (run >= 2) {
        write_digit_pair(st, p);
        p += 2;
        return kAscii;
    }
    if (is_fnc1(st, p)) {
        const int after = st.run[p + 1];
        if ((r >= 16 && after >= 15) || (r < 16 && r - 1 >= 7 && after == r - 1)) {
            st.cw.push_back(kFnc1Decimal);
            p += 1;
            return kDecimal;
        }
    }
    const int next = c1_look_ahead_test(st.data, st.length, p, kAscii, st.gs1);
    if (next == kAscii) {
        write_ascii_byte(st, p);
        p += 1;
    }
    return next;
}

// C40 and Text: a character already begun in a triple goes on; otherwise digits ahead or the
// look-ahead may end the run with an unlatch.
int cte_step(c1_state &st, int mode, int &p) {
    if (st.cte_p == 0) {
        const int r = st.length - p, run = st.run[p];
        if ((r >= 12 && run >= 12) || (r >= 8 && r < 12 && run == r)) {
            st.cw.push_back(kUnlatch);
            return kAscii;
        }
        const int next = c1_look_ahead_test(st.data, st.length, p, mode, st.gs1);
        if (next != mode) {
            st.cw.push_back(kUnlatch);
            return next;
        }
    }
    encode_cte_byte(st, mode, p);
    return mode;
}

int decimal_step(c1_state &st, int &p) {
    const int r = st.length - p, run = st.run[p];
    if (r >= 3 && run >= 3) {
        const int v = 100 * (st.data[p] - '0') + 10 * (st.data[p + 1] - '0') + (st.data[p + 2] - '0') + 1;
        put_bits(st, static_cast<unsigned int>(v), 10);
        write_complete_bytes(st);
        p += 3;
        return kDecimal;
    }
    const int k = capacity_left(st);
    if (st.db_p == 0 && k == 1 && rest_fits_one_ascii(st, p)) {
        // The symbol's last codeword: read as ASCII without an unlatch.
        write_rest_as_one_ascii(st, p);
        return kAscii;
    }
    if (k == 1 && r == 1 && run == 1 && st.db_p <= 4) {
        // The last digit in four bits of the symbol's last codeword.
        const int had = st.db_p;
        put_bits(st, st.data[p] - '0' + 1u, 4);
        if (had == 2) put_bits(st, 0x1, 2);
        write_complete_bytes(st);
        p += 1;
        return kAscii;
    }
    decimal_unlatch(st, p);
    return kAscii;
}

int edi_step(c1_state &st, int &p) {
    if (st.cte_p == 0) {
        const int r = st.length - p, run = st.run[p];
        if ((r >= 12 && run >= 12) || (r >= 8 && r < 12 && run == r)) {
            st.cw.push_back(kUnlatch);
            return kAscii;
        }
        if (r < 3) {
            if (rest_fits_one_ascii(st, p) && capacity_left(st) == 1) {
                write_rest_as_one_ascii(st, p);
            } else {
                st.cw.push_back(kUnlatch);
            }
            return kAscii;
        }
        if (!is_edi(st.data[p]) || !is_edi(st.data[p + 1]) || !is_edi(st.data[p + 2])) {
            st.cw.push_back(kUnlatch);
            return kAscii;
        }
    }
    encode_edi_byte(st, p);
    return kEdi;
}

// The count codeword(s) of the Byte run begun at byte_start: n below 250 as n, else n div 250 + 249
// and n mod 250.
void finalise_byte_count(c1_state &st) {
    const size_t n = st.cw.size() - st.byte_start - 1;
    if (n < 250) {
        st.cw[st.byte_start] = static_cast<unsigned int>(n);
    } else {
        st.cw[st.byte_start] = static_cast<unsigned int>(n / 250 + 249);
        st.cw.insert(st.cw.begin() + static_cast<std::ptrdiff_t>(st.byte_start) + 1,
                     static_cast<unsigned int>(n % 250));
    }
}

int byte_step(c1_state &st, int &p) {
    if (is_fnc1(st, p)) {
        finalise_byte_count(st);
        return kAscii;
    }
    if (st.data[p] < 128) {
        const int next = c1_look_ahead_test(st.data, st.length, p, kByte, st.gs1);
        if (next != kByte) {
            finalise_byte_count(st);
            return next;
        }
    }
    st.cw.push_back(st.data[p]);
    p += 1;
    return kByte;
}

void write_latch(c1_state &st, int mode) {
    switch (mode) {
        case kC40: st.cw.push_back(kLatchC40); break;
        case kText: st.cw.push_back(kLatchText); break;
        case kEdi: st.cw.push_back(kLatchEdi); break;
        case kByte:
            st.cw.push_back(kLatchByte);
            st.byte_start = st.cw.size();
            st.cw.push_back(0);
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// End of data, by the last mode

int end_decimal(c1_state &st) {
    const int k = capacity_left(st);
    // Without an unlatch the decimal bits may only run into the symbol's last codeword; a partial
    // codeword past a full size opens a larger one, where the pads would otherwise read as digits.
    if (k >= 2 || (k == 0 && st.db_p > 0)) put_bits(st, 0x3F, 6);
    write_complete_bytes(st);
    fill_decimal_codeword(st);
    return kAscii;
}

bool is_basic(int mode, unsigned char c) {
    return c == ' ' || is_digit(c) || (mode == kC40 ? is_upper(c) : is_lower(c));
}

// C40 or Text with one or two values that make no triple.
int end_cte(c1_state &st, int mode) {
    const int k = capacity_left(st);
    const int last = st.length - 1;
    if (k == 1 && st.cte_p == 1 && !is_fnc1(st, last) && is_basic(mode, st.data[last])) {
        st.cte_p = 0;
        write_ascii_byte(st, last);  // the symbol's last codeword, read as ASCII
        return mode;
    }
    if (k == 2 && st.cte_p == 2) {
        st.values[2] = 0;
        st.cte_p = cte_buffer_transfer(st.values, 3, st.cw);
        return mode;
    }
    // Walk back to the last byte that ends a triple; those triples go and their bytes follow in ASCII.
    int count = st.cte_p;
    int sp = st.length;
    while (sp > 0 && count % 3 != 0) {
        --sp;
        count -= cte_count_of(st, mode, sp);
    }
    st.cw.resize(st.cw.size() - static_cast<size_t>(2 * (-count / 3)));
    st.cte_p = 0;
    st.cw.push_back(kUnlatch);
    while (sp < st.length) {
        if (st.run[sp] >= 2) {
            write_digit_pair(st, sp);
            sp += 2;
        } else {
            write_ascii_byte(st, sp);
            sp += 1;
        }
    }
    return kAscii;
}

const char *mode_name(int mode) {
    switch (mode) {
        case kC40: return "C40 ";
        case kText: return "TEXT ";
        case kEdi: return "EDI ";
        case kDecimal: return "DECIMAL ";
        case kByte: return "BYTE ";
        default: return "ASCII ";
    }
}

// The data with an ECI: a backslash, the ECI as six digits, then the input with backslashes doubled.
std::vector<unsigned char> eci_form(int eci, const unsigned char *source, int length) {
    std::vector<unsigned char> out;
    out.reserve(static_cast<size_t>(length + chr_cnt(source, length, '\\') + 8));
    char head[16];
    std::snprintf(head, sizeof head, "\\%06d", eci);
    out.insert(out.end(), head, head + 7);
    for (int i = 0; i < length; ++i) {
        out.push_back(source[i]);
        if (source[i] == '\\') out.push_back('\\');
    }
    return out;
}

// The codewords of the data for versions A to H and T; 0 if more than 1480 would be needed.
int c1_encode(vorn_symbol *symbol, const unsigned char source[], std::vector<unsigned int> &target, int length,
              int *last_mode) {
    c1_state st;
    st.gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    st.version_t = symbol->option_2 == 10;
    st.first_version = symbol->option_2 >= 1 && symbol->option_2 <= 8 ? symbol->option_2 - 1 : 0;
    st.debug = symbol->debug & 1;
    st.cw.reserve(kMaxCodewords + 8);

    std::vector<unsigned char> with_eci;
    st.data = source;
    st.length = length;
    int mode = kAscii;
    if (st.gs1) {
        build_numeric_runs(st);
        if ((length < 15 && length >= 7 && st.run[0] == length) || (length >= 15 && st.run[0] >= 15)) {
            st.cw.push_back(kFnc1Decimal);
            mode = kDecimal;
        } else {
            st.cw.push_back(kFnc1);
        }
    } else {
        if (symbol->eci) {
            st.cw.push_back(kPad);
            st.cw.push_back('\\' + 1);
            with_eci = eci_form(symbol->eci, source, length);
            st.data = with_eci.data();
            st.length = static_cast<int>(with_eci.size());
        }
        build_numeric_runs(st);
    }

    int p = 0;
    int next = mode;
    while (p < st.length) {
        if (next != mode) {
            write_latch(st, next);
            mode = next;
        }
        if (st.debug) {
            std::fputs(mode == kAscii && st.run[p] >= 2 ? "ASCII double-digits " : mode_name(mode), stdout);
        }
        switch (mode) {
            case kAscii: next = ascii_step(st, p); break;
            case kC40:
            case kText: next = cte_step(st, mode, p); break;
            case kDecimal: next = decimal_step(st, p); break;
            case kEdi: next = edi_step(st, p); break;
            default: next = byte_step(st, p); break;
        }
        if (st.cw.size() > static_cast<size_t>(kMaxCodewords)) return 0;
    }

    if (st.debug) {
        std::printf("\nEnd Current Mode: %d, tp %d, cte_p %d, db_p %d\n", next, static_cast<int>(st.cw.size()),
                    st.cte_p, st.db_p);
    }
    switch (next) {
        case kDecimal: next = end_decimal(st); break;
        case kByte:
            if (capacity_left(st) >= 1) finalise_byte_count(st);
            break;
        case kC40:
        case kText:
            if (st.cte_p > 0) next = end_cte(st, next);
            break;
        default: break;
    }
    if (st.cw.size() > static_cast<size_t>(kMaxCodewords)) return 0;

    if (st.debug) {
        std::printf("Target (%d):", static_cast<int>(st.cw.size()));
        for (unsigned int c : st.cw) std::printf(" [%u]", c);
        std::printf("\nLast Mode: %d\n", next);
    }
    *last_mode = next;
    target = std::move(st.cw);
    return static_cast<int>(target.size());
}

// ---------------------------------------------------------------------------------------------
// Padding, check codewords and the codeword grid

void add_padding(std::vector<unsigned int> &cw, int data_length, int last_mode) {
    if (static_cast<int>(cw.size()) < data_length && last_mode != kAscii && last_mode != kByte) {
        cw.push_back(kUnlatch);
    }
    cw.resize(static_cast<size_t>(data_length), kPad);
}

// Interleaved blocks: block i holds data words i, i + b, ...; its check words, in transmission order,
// follow the data at d + i, d + i + b, ...
void add_check_codewords(std::vector<unsigned int> &cw, int blocks, int data_per_block, int ecc_per_block) {
    const int d = static_cast<int>(cw.size());
    cw.resize(static_cast<size_t>(d + blocks * ecc_per_block));
    rs_coder rs;
    rs_init_gf(&rs, 0x12d);
    rs_init_code(&rs, ecc_per_block, 0);
    std::vector<unsigned int> block(static_cast<size_t>(data_per_block));
    std::vector<unsigned int> ecc(static_cast<size_t>(ecc_per_block));
    for (int i = 0; i < blocks; ++i) {
        for (int j = 0; j < data_per_block; ++j) block[j] = cw[i + j * blocks];
        rs_encode_uint(&rs, data_per_block, block.data(), ecc.data());
        for (int j = 0; j < ecc_per_block; ++j) cw[d + i + j * blocks] = ecc[ecc_per_block - 1 - j];
    }
}

// Data area of (2 x grid rows) x (4 x grid width) modules; each codeword a 2 x 4 block, bits 7 to 4
// above bits 3 to 0.
std::vector<unsigned char> codeword_grid(const std::vector<unsigned int> &cw, int grid_rows, int grid_width) {
    const int area_width = 4 * grid_width;
    std::vector<unsigned char> area(static_cast<size_t>(2 * grid_rows * area_width));
    for (int k = 0; k < grid_rows * grid_width; ++k) {
        const int row = 2 * (k / grid_width), col = 4 * (k % grid_width);
        for (int b = 0; b < 8; ++b) {
            area[(row + b / 4) * area_width + col + b % 4] = (cw[k] >> (7 - b)) & 1;
        }
    }
    return area;
}

void print_codewords(const std::vector<unsigned int> &cw) {
    std::printf("Codewords (%d):", static_cast<int>(cw.size()));
    for (unsigned int c : cw) std::printf(" %u", c);
    std::printf("\n");
}

// ---------------------------------------------------------------------------------------------
// Layout

void start_symbol(vorn_symbol *symbol, int rows, int width) {
    symbol->rows = rows;
    symbol->width = width;
    for (int r = 0; r < rows; ++r) {
        symbol->row_height[r] = 1;
        std::memset(symbol->encoded_data[r], 0, sizeof symbol->encoded_data[r]);
    }
}

bool in_list(const unsigned char *list, int count, int col) {
    for (int i = 0; i < count; ++i) {
        if (list[i] == col) return true;
    }
    return false;
}

bool band_dark(const c1_version &v, char kind, int col) {
    const int w = v.width();
    switch (kind) {
        case 'B': return in_list(v.bars_upper, v.bar_count, col) || in_list(v.bars_lower, v.bar_count, col);
        case 'A': return true;
        case 'M':
            for (int i = 1; i < v.bar_count; i += 2) {
                if (v.bars_upper[i] == col) return true;
            }
            return false;
        case 'F': return col >= 1 && col <= w - 2;
        case 'E': return col == 1 || col == w - 2;
        default: return false;
    }
}

// Versions A to H: upper data rows, the fixed band, lower data rows. In a data row each bar column
// is dark and the column after it dark only in the foot rows, every twelfth row from the outer edge.
void draw_a_to_h(vorn_symbol *symbol, const c1_version &v, const std::vector<unsigned char> &area) {
    const int rows = v.height(), width = v.width(), band = v.band_rows(), area_width = 4 * v.grid_width;
    start_symbol(symbol, rows, width);
    int area_row = 0;
    for (int row = 0; row < rows; ++row) {
        if (row >= v.grid_rows && row < v.grid_rows + band) {
            const char kind = v.band[row - v.grid_rows];
            for (int col = 0; col < width; ++col) {
                if (band_dark(v, kind, col)) set_module(symbol, row, col);
            }
            continue;
        }
        const bool lower = row >= v.grid_rows + band;
        const unsigned char *bars = lower ? v.bars_lower : v.bars_upper;
        const bool foot = lower ? (rows - 1 - row) % 12 == 0 : row % 12 == 0;
        const unsigned char *data = &area[static_cast<size_t>(area_row) * area_width];
        unsigned char *out = symbol->encoded_data[row];
        int b = 0, ac = 0;
        for (int col = 0; col < width; ++col) {
            if (b < v.bar_count && col == bars[b]) {
                set_module(symbol, row, col);
                if (foot) set_module(symbol, row, col + 1);
                ++col, ++b;
                continue;
            }
            out[col >> 3] |= static_cast<unsigned char>(data[ac++] << (col & 7));  // no branch on the data
        }
        ++area_row;
    }
}

bool short_band_dark(char kind, int width, int col) {
    const int m = width / 2;
    switch (kind) {
        case 'm': return col == m;
        case 'A': return true;
        case 'E': return col == 0 || col == width - 1;
        case 'X': return col == 0 || col == m || col == width - 1;
        case 'D': return col == 0 || col == width - 1 || (col >= 2 && col <= width - 3);
        default: return false;
    }
}

// Versions S and T: data rows split by the middle column (dark in the top row only), then the band.
void draw_short(vorn_symbol *symbol, const c1_short_version &v, int data_rows, const std::vector<unsigned char> &area) {
    const int band = static_cast<int>(std::strlen(v.band));
    const int width = v.width, m = v.middle(), area_width = width - 1;
    start_symbol(symbol, data_rows + band, width);
    for (int row = 0; row < data_rows; ++row) {
        int ac = 0;
        for (int col = 0; col < width; ++col) {
            if (col == m) {
                if (row == 0) set_module(symbol, row, col);
                continue;
            }
            symbol->encoded_data[row][col >> 3] |=
                static_cast<unsigned char>(area[static_cast<size_t>(row) * area_width + ac++] << (col & 7));
        }
    }
    for (int i = 0; i < band; ++i) {
        for (int col = 0; col < width; ++col) {
            if (short_band_dark(v.band[i], width, col)) set_module(symbol, data_rows + i, col);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Versions

// Version S step 5: data words in module rows 0 and 1, check words in rows 2 and 3; a pair of words
// fills a 2 x 5 block, the first word's bits 4-2 and 1-0, the second's bits 4-3 and 2-0.
std::vector<unsigned char> version_s_area(const unsigned int *words, int k, int area_width) {
    std::vector<unsigned char> area(static_cast<size_t>(kSDataRows * area_width));
    auto put = [&](int row, int col, unsigned int word, int bit) { area[row * area_width + col] = (word >> bit) & 1; };
    for (int half = 0; half < 2; ++half) {
        const unsigned int *w = words + half * k;
        const int top = 2 * half;
        for (int j = 0; j < k / 2; ++j) {
            const unsigned int first = w[2 * j], second = w[2 * j + 1];
            const int c = 5 * j;
            put(top, c, first, 4), put(top, c + 1, first, 3), put(top, c + 2, first, 2);
            put(top + 1, c, first, 1), put(top + 1, c + 1, first, 0);
            put(top, c + 3, second, 4), put(top, c + 4, second, 3);
            put(top + 1, c + 2, second, 2), put(top + 1, c + 3, second, 1), put(top + 1, c + 4, second, 0);
        }
    }
    return area;
}

int version_s(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 18) return fail_with(symbol, VORN_ERROR_TOO_LONG, "514: Input data too long for Version S");
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA,
                         "515: Invalid input data (Version S encodes numeric input only)");
    }
    const int sub = length <= 6 ? 0 : length <= 12 ? 1 : 2;
    const c1_short_version &v = kVersionS[sub];
    const int k = v.data_words;

    large_uint number;
    large_load_str_u64(&number, source, length);
    large_add_u64(&number, 1);
    unsigned int words[24];
    large_uint_array(&number, words, k, 5);

    rs_coder rs;
    rs_init_gf(&rs, 0x25);
    rs_init_code(&rs, k, 0);
    unsigned int ecc[12];
    rs_encode_uint(&rs, k, words, ecc);
    for (int j = 0; j < k; ++j) words[k + j] = ecc[k - 1 - j];

    if (symbol->debug & 1) {
        std::printf("Version: 9\nSubversion: %d\n", sub + 1);
        std::printf("Codewords (%d):", 2 * k);
        for (int i = 0; i < 2 * k; ++i) std::printf(" %u", words[i]);
        std::printf("\n");
    }
    draw_short(symbol, v, kSDataRows, version_s_area(words, k, v.width - 1));

    const bool gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    if (symbol->eci || gs1)
        return fail_with(symbol, VORN_WARN_INVALID_OPTION, "511: ECI and GS1 mode ignored for Version S");
    return 0;
}

int eci_ignored_warning(vorn_symbol *symbol) {
    const bool gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    if (gs1 && symbol->eci) return fail_with(symbol, VORN_WARN_INVALID_OPTION, "512: ECI ignored for GS1 mode");
    return 0;
}

int version_t(vorn_symbol *symbol, const unsigned char source[], int length) {
    const int eci_extra = symbol->eci ? 7 + chr_cnt(source, length, '\\') : 0;
    if (length > 90 || length + eci_extra > 90) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "519: Input data too long for Version T");
    }
    std::vector<unsigned int> cw;
    int last_mode = kAscii;
    const int count = c1_encode(symbol, source, cw, length, &last_mode);
    if (count == 0 || count > kVersionT[2].data_words) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "516: Input data too long for Version T");
    }
    int sub = 0;
    while (kVersionT[sub].data_words < count) ++sub;
    const c1_short_version &v = kVersionT[sub];

    add_padding(cw, v.data_words, last_mode);
    const bool debug = symbol->debug & 1;
    if (debug) std::printf("Padding: %d, Subversion: %d\n", v.data_words - count, sub + 1);
    add_check_codewords(cw, 1, v.data_words, v.ecc_words);
    if (debug) {
        std::printf("Version: 10\n");
        print_codewords(cw);
    }
    const int grid_width = (v.width - 1) / 4;
    draw_short(symbol, v, kTDataRows, codeword_grid(cw, kTGridRows, grid_width));
    return eci_ignored_warning(symbol);
}

int version_a_to_h(vorn_symbol *symbol, const unsigned char source[], int length) {
    std::vector<unsigned int> cw;
    int last_mode = kAscii;
    const int count = c1_encode(symbol, source, cw, length, &last_mode);
    if (count == 0) return fail_with(symbol, VORN_ERROR_TOO_LONG, "517: Input data is too long");
    int version = 0;
    while (kVersions[version].data_length() < count) ++version;
    if (symbol->option_2 >= 1 && symbol->option_2 <= 8) {
        if (symbol->option_2 - 1 < version) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "518: Input too long for selected symbol size");
        }
        version = symbol->option_2 - 1;
    }
    const c1_version &v = kVersions[version];
    const bool debug = symbol->debug & 1;
    if (debug) {
        if (count < v.data_length()) {
            std::printf("Padding: %d\n", v.data_length() - count);
        } else {
            std::printf("No padding\n");
        }
    }
    add_padding(cw, v.data_length(), last_mode);
    add_check_codewords(cw, v.blocks, v.data_per_block, v.ecc_per_block);
    if (debug) {
        std::printf("Version: %d\n", version + 1);
        print_codewords(cw);
    }
    draw_a_to_h(symbol, v, codeword_grid(cw, v.grid_rows, v.grid_width));
    return eci_ignored_warning(symbol);
}

int code_one_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    if (symbol->option_2 < 0 || symbol->option_2 > 10) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "513: Invalid symbol size");
    }
    if (symbol->option_2 == 9) return version_s(symbol, source, length);
    if (symbol->option_2 == 10) return version_t(symbol, source, length);
    return version_a_to_h(symbol, source, length);
}

}  // namespace

int code_one(vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return code_one_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "500: Insufficient memory");
    }
}
