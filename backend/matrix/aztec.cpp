// Aztec Code (ISO/IEC 24778): compact and full-range symbols, and Aztec Runes.
//
// The character modes are chosen by a chain of passes over the input before any bit is written: an
// initial letter per byte, the two-character Punctuation pairs, the resolution of characters that
// several modes hold, and the choice between a shift and a latch. The bit stream is then stuffed,
// sized, protected by Reed-Solomon check words and placed in the layers around the bull's-eye.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Character modes

constexpr int kMaxBits = 17940;      // data capacity of the 32-layer symbol at the lowest level
constexpr int kMaxBinaryRun = 2078;  // 31 + 2047, the longest run one Binary Shift carries

// Characters of the reduced string: a byte, or one of the Punctuation pairs coded as one value.
enum : int { kCrLf = 256, kStopSpace, kCommaSpace, kColonSpace };

// Mode letters: the six modes, X (held by several modes, resolved later), and the one-character
// shifts "p" (Punctuation Shift) and "u" (Upper Shift).
constexpr char initial_mode(int c) {
    if (c == 0) return 'B';
    if (c <= 12) return 'M';
    if (c == 13) return 'X';
    if (c <= 26) return 'B';
    if (c <= 31) return 'M';
    if (c == ' ' || c == ',' || c == '.') return 'X';
    if (c == '-' || c == '/' || c <= '+') return 'P';
    if (c <= '9') return 'D';
    if (c <= '?') return 'P';
    if (c == '@') return 'M';
    if (c <= 'Z') return 'U';
    if (c == '[' || c == ']') return 'P';
    if (c <= '`') return 'M';
    if (c <= 'z') return 'L';
    if (c == '{' || c == '}') return 'P';
    if (c <= 127) return 'M';
    return 'B';
}

struct mode_table {
    char letter[256];
};
constexpr mode_table make_modes() {
    mode_table t{};
    for (int c = 0; c < 256; ++c) t.letter[c] = initial_mode(c);
    return t;
}
constexpr mode_table kAztecModes = make_modes();

constexpr char kPunctuation[] = "!\"#$%&'()*+,-./:;<=>?[]{}";  // values 6 to 30

// Value of a character in a mode (the characters the mode holds only).
constexpr int value_in(char mode, int c) {
    if (c == ' ' && mode != 'P') return 1;
    switch (mode) {
        case 'U': return c - 'A' + 2;
        case 'L': return c - 'a' + 2;
        case 'M':
            if (c <= 13) return c + 1;
            if (c <= 31) return c - 12;
            if (c == '@') return 20;
            if (c == '\\') return 21;
            if (c >= '^' && c <= '`') return c - '^' + 22;
            if (c == '|') return 25;
            return c == '~' ? 26 : 27;
        case 'D':
            if (c == ',') return 12;
            if (c == '.') return 13;
            return c - '0' + 2;
        default:  // P
            if (c >= kCrLf) return c - kCrLf + 2;
            if (c == 13) return 1;
            for (int i = 0; kPunctuation[i]; ++i) {
                if (kPunctuation[i] == c) return i + 6;
            }
            return 0;
    }
}

bool is_stop_or_comma(int c) { return c == ',' || c == '.'; }

// For each position, the first later letter that is not X ('E' at the end of the data). The passes
// below only ever change letters at or before the position they handle, so this holds throughout.
std::vector<char> next_decided(const char *mode, int length) {
    std::vector<char> next(static_cast<size_t>(length));
    char seen = 'E';
    for (int i = length - 1; i >= 0; --i) {
        next[i] = seen;
        if (mode[i] != 'X') seen = mode[i];
    }
    return next;
}

// Pass 1: the fixed Punctuation pairs, and the comma or full stop + space pairs that stay in Digit
// mode when digits follow.
void mark_pairs(const unsigned char *source, int length, char *mode) {
    const std::vector<char> next_mode = next_decided(mode, length);
    // Consecutive (comma or full stop, space) pairs from each position.
    std::vector<int> pair_run(static_cast<size_t>(length) + 2, 0);
    for (int i = length - 2; i >= 0; --i) {
        if (is_stop_or_comma(source[i]) && source[i + 1] == ' ') pair_run[i] = 1 + pair_run[i + 2];
    }
    char current = 'U';
    for (int i = 0; i + 1 < length; ++i) {
        if (source[i] == 13 && source[i + 1] == 10) {
            mode[i] = mode[i + 1] = 'P';
        } else if (source[i] == ':' && source[i + 1] == ' ') {
            mode[i + 1] = 'P';
        } else if (is_stop_or_comma(source[i]) && source[i + 1] == ' ' && mode[i] == 'X') {
            const int pairs = pair_run[i];
            const char next = next_mode[i];
            bool digits = false;
            switch (current) {
                case 'U': digits = pairs <= 5 && next == 'D'; break;
                case 'L': digits = pairs <= 4 && next == 'D'; break;
                case 'M': digits = pairs == 1 && next == 'D'; break;
                case 'D': digits = next == 'D' ? pairs <= 7 : pairs <= 4; break;
                default: break;
            }
            if (digits) {
                for (int k = i; k < i + 2 * pairs; ++k) mode[k] = 'D';
            } else {
                mode[i] = mode[i + 1] = 'P';
            }
        }
        if (mode[i] != 'X' && mode[i] != 'B') current = mode[i];
    }
}

struct reduced_text {
    std::vector<int> chars;
    std::vector<char> mode;
};

// Pass 2: each Punctuation pair becomes one character with the letter of its first byte.
void reduce(const unsigned char *source, int length, const char *mode, reduced_text &out) {
    out.chars.reserve(static_cast<size_t>(length));
    out.mode.reserve(static_cast<size_t>(length));
    int i = 0;
    while (i < length) {
        int c = source[i];
        int taken = 1;
        if (i + 1 < length) {
            const int n = source[i + 1];
            if (c == 13 && n == 10) {
                c = kCrLf;
            } else if (c == '.' && n == ' ' && mode[i] == 'P') {
                c = kStopSpace;
            } else if (c == ',' && n == ' ' && mode[i] == 'P') {
                c = kCommaSpace;
            } else if (c == ':' && n == ' ') {
                c = kColonSpace;
            }
            if (c >= kCrLf) taken = 2;
        }
        out.chars.push_back(c);
        out.mode.push_back(mode[i]);
        i += taken;
    }
}

bool same_run_char(int c, int d) {
    if (is_stop_or_comma(c)) return is_stop_or_comma(d);
    return c == d;
}

// Length of the run of equal characters (commas and full stops mixed) from i.
int run_length(const reduced_text &t, int i) {
    const int n = static_cast<int>(t.chars.size());
    int j = i + 1;
    while (j < n && same_run_char(t.chars[i], t.chars[j])) ++j;
    return j - i;
}

bool is_one_of(char c, const char *set) { return std::strchr(set, c) != nullptr; }

// Pass 3, CR: Punctuation where it costs no latch, else Mixed.
char resolve_cr(char current, char next, int count) {
    if ((current == 'U' && is_one_of(next, "UB") && count == 1) ||
        (current == 'L' && is_one_of(next, "LB") && count == 1) || current == 'P' || next == 'P') {
        return 'P';
    }
    if (current == 'D' && is_one_of(next, "EUDB") && count <= 2) return 'P';
    return current == 'D' && next == 'L' && count == 1 ? 'P' : 'M';
}

// Pass 3, comma and full stop: Punctuation for short runs, else Digit.
bool stop_run_in_punctuation(char current, char next, int count) {
    switch (current) {
        case 'U': return is_one_of(next, "ULMB") && count == 1;
        case 'L': return (next == 'L' && count <= 2) || (is_one_of(next, "MB") && count == 1);
        case 'M': return (is_one_of(next, "EULM") && count <= 4) || (next == 'B' && count <= 2);
        case 'P': return next != 'D' && count <= 9;
        default: return false;
    }
}

// Pass 3, space: stays in the current Upper, Lower or Mixed mode for short runs, else Digit.
char resolve_space(char current, char next, int count) {
    if (current == 'U' || current == 'P') {
        if ((next == 'E' && count <= 5) || (is_one_of(next, "ULMPB") && count <= 9)) return 'U';
    } else if (current == 'L') {
        if ((next == 'E' && count <= 5) || (next == 'U' && count == 1) || (next == 'L' && count <= 14) ||
            (is_one_of(next, "MPB") && count <= 9)) {
            return 'L';
        }
    } else if (current == 'M') {
        if ((is_one_of(next, "EU") && count <= 9) || (is_one_of(next, "LB") && count <= 14) ||
            (is_one_of(next, "MP") && count <= 19)) {
            return 'M';
        }
    }
    return 'D';
}

void set_run(reduced_text &t, int i, int count, char letter) {
    for (int k = i; k < i + count; ++k) t.mode[k] = letter;
}

// Pass 3: every X takes a mode from its neighbours, a run of equal characters at a time. (Handled
// one by one, the rest of a run would take the first one's letter anyway: the first one's letter
// becomes the current mode, and with it every rule gives the same answer again.)
void resolve_shared(reduced_text &t) {
    const int n = static_cast<int>(t.chars.size());
    const std::vector<char> next_mode = next_decided(t.mode.data(), n);
    char current = 'U';
    for (int i = 0; i < n; ++i) {
        if (t.mode[i] == 'X') {
            const int c = t.chars[i];
            const int count = run_length(t, i);
            const char next = next_mode[i];
            char letter;
            if (c == 13) {
                letter = resolve_cr(current, next, count);
            } else if (is_stop_or_comma(c)) {
                letter = stop_run_in_punctuation(current, next, count) ? 'P' : 'D';
            } else {
                letter = resolve_space(current, next, count);
            }
            set_run(t, i, count, letter);
        }
        if (t.mode[i] != 'B') current = t.mode[i];
    }
}

// Pass 4: short runs of Punctuation or Upper become shifts instead of latches.
void choose_shifts(reduced_text &t) {
    char current = 'U';
    const int n = static_cast<int>(t.mode.size());
    for (int i = 0; i < n; ++i) {
        const char letter = t.mode[i];
        if (letter != current && (letter == 'P' || letter == 'U')) {
            int count = 1;
            while (i + count < n && t.mode[i + count] == letter) ++count;
            const char next = i + count < n ? t.mode[i + count] : 'E';
            bool shift = false;
            if (letter == 'P') {
                switch (current) {
                    case 'U': shift = count <= 2; break;
                    case 'L': shift = next != 'U' ? count <= 2 : count == 1; break;
                    case 'M': shift = next != 'M' ? count == 1 : count <= 2; break;
                    case 'D': shift = next != 'D' ? count <= 3 : count <= 6; break;
                    default: break;
                }
            } else if (current == 'L') {
                shift = (is_one_of(next, "LM") && count <= 2) || (is_one_of(next, "EDBP") && count == 1);
            } else if (current == 'D') {
                shift = (next == 'D' && count == 1) || (next == 'P' && count <= 2);
            }
            if (shift) set_run(t, i, count, letter == 'P' ? 'p' : 'u');
        }
        const char now = t.mode[i];
        if (now != 'B' && now != 'p' && now != 'u') current = now;
    }
}

// ---------------------------------------------------------------------------------------------
// Bit stream

struct bit_stream {
    std::vector<unsigned char> bits;  // one bit per entry
    bool overflow = false;

    bit_stream() { bits.reserve(kMaxBits); }
    void put(unsigned int value, int count) {
        if (static_cast<int>(bits.size()) + count > kMaxBits) {
            overflow = true;
            return;
        }
        const size_t at = bits.size();
        bits.resize(at + static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            bits[at + static_cast<size_t>(i)] = static_cast<unsigned char>((value >> (count - 1 - i)) & 1);
    }
    int size() const { return static_cast<int>(bits.size()); }
};

int width_in(char mode) { return mode == 'D' ? 4 : 5; }

// Latch sequences between the five text modes; the first value takes the width of the mode left,
// except that Lower reaches Upper through Digit (D/L, then the 4-bit U/L).
void write_latch(bit_stream &out, char from, char to) {
    struct step {
        int value, width;
    };
    auto seq = [&](std::initializer_list<step> steps) {
        for (const step &s : steps) out.put(static_cast<unsigned int>(s.value), s.width);
    };
    switch (from) {
        case 'U':
            if (to == 'L') seq({{28, 5}});
            if (to == 'M') seq({{29, 5}});
            if (to == 'D') seq({{30, 5}});
            if (to == 'P') seq({{29, 5}, {30, 5}});
            break;
        case 'L':
            if (to == 'U') seq({{30, 5}, {14, 4}});
            if (to == 'M') seq({{29, 5}});
            if (to == 'D') seq({{30, 5}});
            if (to == 'P') seq({{29, 5}, {30, 5}});
            break;
        case 'M':
            if (to == 'U') seq({{29, 5}});
            if (to == 'L') seq({{28, 5}});
            if (to == 'D') seq({{29, 5}, {30, 5}});
            if (to == 'P') seq({{30, 5}});
            break;
        case 'D':
            if (to == 'U') seq({{14, 4}});
            if (to == 'L') seq({{14, 4}, {28, 5}});
            if (to == 'M') seq({{14, 4}, {29, 5}});
            if (to == 'P') seq({{14, 4}, {29, 5}, {30, 5}});
            break;
        default:  // P
            if (to == 'U') seq({{31, 5}});
            if (to == 'L') seq({{31, 5}, {28, 5}});
            if (to == 'M') seq({{31, 5}, {29, 5}});
            if (to == 'D') seq({{31, 5}, {30, 5}});
            break;
    }
}

// A Punctuation value; in GS1 data "[" is FNC1, written as FLG(0).
void write_punctuation(bit_stream &out, int c, bool gs1) {
    if (gs1 && c == '[') {
        out.put(0, 5);
        out.put(0, 3);
        return;
    }
    out.put(static_cast<unsigned int>(value_in('P', c)), 5);
}

// FLG(n) with the ECI number in n decimal digits, each as digit + 2.
void write_eci(bit_stream &out, int eci) {
    char digits[8];
    const int n = std::snprintf(digits, sizeof(digits), "%d", eci);
    out.put(0, 5);  // P/S
    out.put(0, 5);  // FLG
    out.put(static_cast<unsigned int>(n), 3);
    for (int i = 0; i < n; ++i) out.put(static_cast<unsigned int>(digits[i] - '0' + 2), 4);
}

// One or more Binary Shifts for a run of bytes: a length below 32 in 5 bits, else 5 zero bits and
// the length less 31 in 11 bits; runs past 2078 bytes take further shifts.
void write_binary(bit_stream &out, const int *bytes, int count, char &current) {
    while (count > 0) {
        const int run = count < kMaxBinaryRun ? count : kMaxBinaryRun;
        if (current == 'D') {
            out.put(14, 4);
            current = 'U';
        } else if (current == 'P') {
            out.put(31, 5);
            current = 'U';
        }
        out.put(31, 5);
        if (run < 32) {
            out.put(static_cast<unsigned int>(run), 5);
        } else {
            out.put(0, 5);
            out.put(static_cast<unsigned int>(run - 31), 11);
        }
        for (int i = 0; i < run; ++i) out.put(static_cast<unsigned int>(bytes[i]), 8);
        bytes += run;
        count -= run;
    }
}

void write_stream(const reduced_text &t, bool gs1, int eci, bit_stream &out) {
    if (gs1) {
        out.put(0, 5);  // P/S
        out.put(0, 5);  // FLG(0): FNC1
        out.put(0, 3);
    }
    if (eci) write_eci(out, eci);
    char current = 'U';
    const int n = static_cast<int>(t.chars.size());
    for (int i = 0; i < n && !out.overflow; ++i) {
        const int c = t.chars[i];
        const char letter = t.mode[i];
        if (letter == 'B') {
            int run = 1;
            while (i + run < n && t.mode[i + run] == 'B') ++run;
            write_binary(out, &t.chars[i], run, current);
            i += run - 1;
        } else if (letter == 'p' && current != 'P') {
            out.put(0, width_in(current));  // P/S
            write_punctuation(out, c, gs1);
        } else if (letter == 'u' && (current == 'L' || current == 'D' || current == 'U')) {
            if (current == 'L') out.put(28, 5);
            if (current == 'D') out.put(15, 4);
            out.put(static_cast<unsigned int>(value_in('U', c)), 5);
        } else {
            const char target = letter == 'p' ? 'P' : letter == 'u' ? 'U' : letter;
            if (target != current) {
                write_latch(out, current, target);
                current = target;
            }
            if (target == 'P') {
                write_punctuation(out, c, gs1);
            } else {
                out.put(static_cast<unsigned int>(value_in(target, c)), width_in(target));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Symbol sizes

constexpr int compact_bits(int layers) { return 16 * layers * layers + 88 * layers; }
constexpr int full_bits(int layers) { return 16 * layers * layers + 112 * layers; }
constexpr int codeword_size(int layers) { return layers <= 2 ? 6 : layers <= 8 ? 8 : layers <= 22 ? 10 : 12; }
constexpr int total_codewords(bool compact, int layers) {
    return (compact ? compact_bits(layers) : full_bits(layers)) / codeword_size(layers);
}

constexpr int kLevelPercent[4] = {10, 23, 36, 50};

// Compact capacities in bits by level and layers, as tabulated (for 3 and 4 layers they leave up to
// one check word more than the percentage formula of the full-range sizes).
constexpr short kCompactCapacity[4][4] = {
    {78, 198, 336, 520}, {66, 168, 288, 440}, {48, 138, 232, 360}, {36, 102, 176, 280}};

// The compact mode message counts data codewords in 6 bits.
constexpr int kCompactMaxData = 64;

constexpr int capacity_bits(bool compact, int layers, int level) {
    if (compact) {
        const int bits = kCompactCapacity[level][layers - 1];
        const int most = kCompactMaxData * codeword_size(layers);
        return bits < most ? bits : most;
    }
    const int total = total_codewords(false, layers);
    return (total - (total * kLevelPercent[level] / 100 + 3)) * codeword_size(layers);
}

// Stuffing: a codeword whose first w - 1 bits are all equal gets the opposite bit last, and the
// displaced bit starts the next codeword. Then 1 bits to a codeword boundary, with a last 0 if the
// padded codeword would be all ones.
std::vector<unsigned char> stuff_bits(const std::vector<unsigned char> &bits, int w, int *inserted) {
    std::vector<unsigned char> out;
    *inserted = 0;
    out.reserve(bits.size() + bits.size() / static_cast<size_t>(w - 1) + static_cast<size_t>(w));
    const size_t n = bits.size();
    size_t i = 0;
    while (i < n) {
        const size_t take = n - i < static_cast<size_t>(w - 1) ? n - i : static_cast<size_t>(w - 1);
        int ones = 0;
        for (size_t k = 0; k < take; ++k) ones += bits[i + k];
        out.insert(out.end(), bits.begin() + static_cast<long>(i), bits.begin() + static_cast<long>(i + take));
        i += take;
        if (take < static_cast<size_t>(w - 1)) break;
        if (ones == 0 || ones == w - 1) {
            out.push_back(ones ? 0 : 1);
            ++*inserted;
        } else if (i < n) {
            out.push_back(bits[i++]);
        }
    }
    const size_t rest = out.size() % static_cast<size_t>(w);
    if (rest) {
        out.insert(out.end(), static_cast<size_t>(w) - rest, 1);
        bool all_ones = true;
        for (size_t k = out.size() - static_cast<size_t>(w); k < out.size(); ++k) all_ones = all_ones && out[k];
        if (all_ones) out.back() = 0;
    }
    return out;
}

struct symbol_size {
    bool compact = false;
    int layers = 0;
};

// The smallest size whose capacity at the level exceeds `bits`, compact preferred.
bool smallest_size(int bits, int level, bool reader_init, symbol_size &size) {
    for (int layers = 1; layers <= (reader_init ? 1 : 4); ++layers) {
        if (capacity_bits(true, layers, level) > bits) {
            size = {true, layers};
            return true;
        }
    }
    for (int layers = 1; layers <= 32; ++layers) {
        if (capacity_bits(false, layers, level) > bits) {
            size = {false, layers};
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Check words and mode message

// Data codewords from the stuffed stream, then the check words in transmission order.
std::vector<unsigned int> add_check_words(const std::vector<unsigned char> &stuffed, int w, int total) {
    const int data_count = static_cast<int>(stuffed.size()) / w;
    std::vector<unsigned int> words(static_cast<size_t>(total), 0);
    for (int i = 0; i < data_count; ++i) {
        unsigned int v = 0;
        for (int b = 0; b < w; ++b) v = (v << 1) | stuffed[static_cast<size_t>(i * w + b)];
        words[i] = v;
    }
    const int check_count = total - data_count;
    std::vector<unsigned int> check(static_cast<size_t>(check_count), 0);
    if (w <= 8) {
        rs_coder rs;
        rs_init_gf(&rs, w == 6 ? 0x43 : 0x12d);
        rs_init_code(&rs, check_count, 1);
        rs_encode_uint(&rs, data_count, words.data(), check.data());
    } else {
        rs_uint_coder rs;
        if (!rs_uint_init_gf(&rs, w == 10 ? 0x409 : 0x1069, (1 << w) - 1)) throw std::bad_alloc();
        rs_uint_init_code(&rs, check_count, 1);
        rs_uint_encode(&rs, data_count, words.data(), check.data());
        rs_uint_free(&rs);
    }
    for (int i = 0; i < check_count; ++i) words[data_count + i] = check[check_count - 1 - i];
    return words;
}

// Layers and data codewords (minus one each) in 4-bit words, with their GF(16) check words.
std::vector<unsigned char> mode_message(const symbol_size &size, int data_count, bool reader_init) {
    const int data_field_bits = size.compact ? 6 : 11;
    unsigned int value = static_cast<unsigned int>(data_count - 1);
    if (reader_init) value |= 1u << (data_field_bits - 1);
    value |= static_cast<unsigned int>(size.layers - 1) << data_field_bits;
    const int words = size.compact ? 2 : 4;
    const int checks = size.compact ? 5 : 6;
    unsigned char data[4], check[6];
    for (int i = 0; i < words; ++i) data[i] = static_cast<unsigned char>((value >> (4 * (words - 1 - i))) & 0x0F);
    rs_coder rs;
    rs_init_gf(&rs, 0x13);
    rs_init_code(&rs, checks, 1);
    rs_encode(&rs, words, data, check);
    std::vector<unsigned char> bits;
    bits.reserve(static_cast<size_t>(4 * (words + checks)));
    for (int i = 0; i < words + checks; ++i) {
        const int word = i < words ? data[i] : check[checks - 1 - (i - words)];
        for (int b = 3; b >= 0; --b) bits.push_back(static_cast<unsigned char>((word >> b) & 1));
    }
    return bits;
}

// ---------------------------------------------------------------------------------------------
// Placement

// Module grid in the coordinates of the largest symbol of the kind (27 or 151 modules, centre 13 or
// 75); only the square from `offset` is copied out.
struct canvas {
    int side;    // 27 or 151
    int offset;  // first row and column of the symbol
    std::vector<unsigned char> dark;

    bool inside(int r, int c) const { return r >= offset && c >= offset && r < side - offset && c < side - offset; }
    void set(int r, int c, bool on) {
        if (inside(r, c)) dark[static_cast<size_t>(r) * side + c] = on;
    }
};

// Full-range data layers are laid out as if there were no reference lines; a coordinate past the
// first line moves out by one for each line it crosses.
constexpr int full_coordinate(int v) { return v > 10 ? v + (v - 11) / 15 + 1 : v; }

// Calls place(bit, row, column) for every data module, layer by layer from the core outwards, each
// layer clockwise from its top-left, two modules per step (inner then outer).
template <typename Place>
void walk_layers(const symbol_size &size, Place place) {
    const int core = size.compact ? 13 : 16;  // steps of the first layer's sides
    const int lo = size.compact ? 8 : 64;     // first column of the first layer's top side
    const int hi = size.compact ? 18 : 77;    // first column of its bottom side (in reverse)
    const int inner_far = size.compact ? 19 : 78;
    auto map = [&](int v) { return size.compact ? v : full_coordinate(v); };
    int bit = 0;
    for (int k = 0; k < size.layers; ++k) {
        const int steps = core + 4 * k;
        const int near_inner = lo - 1 - 2 * k, near_outer = lo - 2 - 2 * k;
        const int far_inner = inner_far + 2 * k, far_outer = inner_far + 1 + 2 * k;
        for (int s = 0; s < steps; ++s, bit += 2) {  // top, left to right
            place(bit, map(near_inner), map(lo - 2 * k + s));
            place(bit + 1, map(near_outer), map(lo - 2 * k + s));
        }
        for (int s = 0; s < steps; ++s, bit += 2) {  // right, top to bottom
            place(bit, map(lo - 2 * k + s), map(far_inner));
            place(bit + 1, map(lo - 2 * k + s), map(far_outer));
        }
        for (int s = 0; s < steps; ++s, bit += 2) {  // bottom, right to left
            place(bit, map(far_inner), map(hi + 2 * k - s));
            place(bit + 1, map(far_outer), map(hi + 2 * k - s));
        }
        for (int s = 0; s < steps; ++s, bit += 2) {  // left, bottom to top
            place(bit, map(hi + 2 * k - s), map(near_inner));
            place(bit + 1, map(hi + 2 * k - s), map(near_outer));
        }
    }
}

// Bull's-eye rings (dark at even distances) and the ring of orientation marks and mode message.
void draw_core(canvas &cv, int centre, int radius, const std::vector<unsigned char> &message) {
    for (int r = centre - radius; r <= centre + radius; ++r) {
        for (int c = centre - radius; c <= centre + radius; ++c) {
            const int dr = r > centre ? r - centre : centre - r, dc = c > centre ? c - centre : centre - c;
            const int d = dr > dc ? dr : dc;
            if (d < radius) cv.set(r, c, d % 2 == 0);
        }
    }
    const int lo = centre - radius, hi = centre + radius;
    // Orientation marks: three dark modules top left, two top right, one bottom right.
    for (int i = lo; i <= hi; ++i) {
        cv.set(lo, i, false);
        cv.set(hi, i, false);
        cv.set(i, lo, false);
        cv.set(i, hi, false);
    }
    cv.set(lo, lo, true);
    cv.set(lo, lo + 1, true);
    cv.set(lo + 1, lo, true);
    cv.set(lo, hi, true);
    cv.set(lo + 1, hi, true);
    cv.set(hi - 1, hi, true);
    // Mode message: clockwise from the top left, skipping the corners and, in full-range symbols,
    // the reference line through the centre.
    const bool full = message.size() == 40;
    std::vector<int> side;
    for (int i = lo + 2; i <= hi - 2; ++i) {
        if (!(full && i == centre)) side.push_back(i);
    }
    const int per_side = static_cast<int>(side.size());
    for (int j = 0; j < per_side; ++j) {
        const int fwd = side[static_cast<size_t>(j)], back = side[static_cast<size_t>(per_side - 1 - j)];
        cv.set(lo, fwd, message[static_cast<size_t>(j)]);
        cv.set(fwd, hi, message[static_cast<size_t>(per_side + j)]);
        cv.set(hi, back, message[static_cast<size_t>(2 * per_side + j)]);
        cv.set(back, lo, message[static_cast<size_t>(3 * per_side + j)]);
    }
}

// Reference grid: rows and columns every 16 modules from the centre, alternately dark and light,
// outside the core.
void draw_reference_grid(canvas &cv) {
    const int first = cv.offset, end = cv.side - cv.offset;
    auto in_core = [](int r, int c) { return r >= 68 && r <= 82 && c >= 68 && c <= 82; };
    for (int line = 75 - 16 * ((75 - first) / 16); line < end; line += 16) {
        for (int i = first; i < end; ++i) {
            if (!in_core(line, i)) cv.set(line, i, (line + i) % 2 == 0);
            if (!in_core(i, line)) cv.set(i, line, (line + i) % 2 == 0);
        }
    }
}

void copy_to_symbol(vorn_symbol *symbol, const canvas &cv) {
    const int n = cv.side - 2 * cv.offset;
    for (int r = 0; r < n; ++r) {
        const unsigned char *dark = &cv.dark[static_cast<size_t>(r + cv.offset) * cv.side + cv.offset];
        for (int c = 0; c < n; c += 8) {
            unsigned char byte = 0;
            for (int k = 0; k < 8 && c + k < n; ++k) byte |= static_cast<unsigned char>((dark[c + k] & 1) << k);
            symbol->encoded_data[r][c >> 3] |= byte;
        }
        symbol->row_height[r] = 1;
    }
    symbol->rows = n;
    symbol->width = n;
}

constexpr int compact_offset(int layers) { return 8 - 2 * layers; }
constexpr int full_offset(int layers) { return full_coordinate(64 - 2 * layers); }

void place_symbol(vorn_symbol *symbol, const symbol_size &size, const std::vector<unsigned int> &words, int w,
                  const std::vector<unsigned char> &message) {
    canvas cv;
    cv.side = size.compact ? 27 : 151;
    cv.offset = size.compact ? compact_offset(size.layers) : full_offset(size.layers);
    cv.dark.assign(static_cast<size_t>(cv.side) * cv.side, 0);
    const int centre = cv.side / 2;
    if (!size.compact) draw_reference_grid(cv);
    draw_core(cv, centre, size.compact ? 5 : 7, message);
    // The codeword stream is placed reversed: its last bit lands on the first module of layer 1.
    // Bits come in order, so the word and the bit within it are counted down rather than divided out.
    const int nbits = static_cast<int>(words.size()) * w;
    int word = static_cast<int>(words.size()) - 1, shift = 0;  // stream bit nbits - 1 - bit
    walk_layers(size, [&](int bit, int r, int c) {
        if (bit >= nbits) return;
        cv.set(r, c, (words[static_cast<size_t>(word)] >> shift) & 1);
        if (++shift == w) shift = 0, --word;
    });
    copy_to_symbol(symbol, cv);
}

// ---------------------------------------------------------------------------------------------

void print_bits(const char *title, const std::vector<unsigned char> &bits) {
    printf("%s (%d): ", title, static_cast<int>(bits.size()));
    for (unsigned char b : bits) putchar(b ? '1' : '0');
    putchar('\n');
}

// Steps C: the size (automatic or given), then the stuffed stream for it. Returns 0 or an error.
int settle_size(vorn_symbol *symbol, const bit_stream &stream, bool reader_init, symbol_size &size,
                std::vector<unsigned char> &stuffed) {
    const int level = symbol->option_1 >= 1 && symbol->option_1 <= 4 ? symbol->option_1 - 1 : 1;
    if (symbol->option_2 == 0) {
        // Stuffing lengthens the stream: choose again with the stuffed length until it fits.
        int bits = stream.size();
        for (;;) {
            if (!smallest_size(bits, level, reader_init, size)) {
                return fail_with(symbol, VORN_ERROR_TOO_LONG, "504: Input too long (too many bits for selected ECC)");
            }
            int inserted;
            stuffed = stuff_bits(stream.bits, codeword_size(size.layers), &inserted);
            if (static_cast<int>(stuffed.size()) <= capacity_bits(size.compact, size.layers, level)) break;
            bits = stream.size() + inserted;
        }
    } else {
        size = symbol->option_2 <= 4 ? symbol_size{true, symbol->option_2} : symbol_size{false, symbol->option_2 - 4};
        if (reader_init && size.compact && size.layers > 1) {
            size = {false, 1};
            symbol->option_2 = 5;
        }
        const int w = codeword_size(size.layers);
        int inserted;
        stuffed = stuff_bits(stream.bits, w, &inserted);
        int data_most = total_codewords(size.compact, size.layers) - 3;
        if (size.compact && data_most > kCompactMaxData) data_most = kCompactMaxData;
        if (static_cast<int>(stuffed.size()) > data_most * w) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "505: Data too long for specified Aztec Code symbol size");
        }
    }
    if (reader_init && !size.compact && size.layers > 22) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "506: Data too long for reader initialisation symbol");
    }
    return 0;
}

int aztec_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    const bool reader_init = symbol->output_options & VORN_READER_INIT;
    const bool debug = symbol->debug & 1;
    if (gs1 && reader_init) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION,
                         "501: Cannot encode in GS1 and Reader Initialisation mode at the same time");
    }
    int warning = 0;
    if (symbol->option_1 < -1 || symbol->option_1 > 4) {
        if (symbol->warn_level == VORN_WARN_FAIL_ALL) {
            return fail_with(symbol, VORN_ERROR_INVALID_OPTION,
                             "503: Invalid error correction level - using default instead");
        }
        symbol->option_1 = -1;
        warning = VORN_WARN_INVALID_OPTION;
    }
    if (symbol->option_2 < 0 || symbol->option_2 > 36) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "510: Invalid Aztec Code size");
    }

    // Step A: mode letters.
    std::vector<char> initial(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) initial[i] = kAztecModes.letter[source[i]];
    mark_pairs(source, length, initial.data());
    reduced_text text;
    reduce(source, length, initial.data(), text);
    resolve_shared(text);
    choose_shifts(text);
    if (debug) {
        printf("Modes: %.*s\n", static_cast<int>(text.mode.size()), text.mode.data());
    }

    // Step B: bit stream.
    bit_stream stream;
    write_stream(text, gs1, symbol->eci, stream);
    if (stream.overflow)
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "502: Input too long or too many extended ASCII characters");
    if (debug) print_bits("Binary", stream.bits);

    // Step C: size, stuffing and padding.
    symbol_size size;
    std::vector<unsigned char> stuffed;
    const int error = settle_size(symbol, stream, reader_init, size, stuffed);
    if (error) return error;
    const int w = codeword_size(size.layers);
    const int total = total_codewords(size.compact, size.layers);
    const int data_count = static_cast<int>(stuffed.size()) / w;

    // Steps D and E: check words and mode message.
    const std::vector<unsigned int> words = add_check_words(stuffed, w, total);
    const std::vector<unsigned char> message = mode_message(size, data_count, reader_init);
    if (debug) {
        printf("%s, %d layers, codeword size %d, %d data + %d check codewords\nCodewords:",
               size.compact ? "Compact" : "Full-range", size.layers, w, data_count, total - data_count);
        for (unsigned int v : words) printf(" %u", v);
        putchar('\n');
        print_bits("Mode message", message);
    }

    // Step F: placement.
    place_symbol(symbol, size, words, w, message);
    if (warning) std::strcpy(symbol->errtxt, "503: Invalid error correction level - using default instead");
    return warning;
}

int runes_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 3) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "507: Input too large");
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "508: Invalid characters in input");
    }
    const int value = to_int(source, length);
    if (value > 255) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "509: Input too large");

    unsigned char data[2] = {static_cast<unsigned char>(value >> 4), static_cast<unsigned char>(value & 0x0F)};
    unsigned char check[5];
    rs_coder rs;
    rs_init_gf(&rs, 0x13);
    rs_init_code(&rs, 5, 1);
    rs_encode(&rs, 2, data, check);
    std::vector<unsigned char> message;
    message.reserve(28);
    for (int i = 0; i < 7; ++i) {
        const int word = i < 2 ? data[i] : check[4 - (i - 2)];
        for (int b = 3; b >= 0; --b) message.push_back(static_cast<unsigned char>((word >> b) & 1));
    }
    for (size_t i = 0; i < message.size(); i += 2) message[i] ^= 1;  // even positions inverted

    canvas cv;
    cv.side = 27;
    cv.offset = 8;
    cv.dark.assign(27 * 27, 0);
    draw_core(cv, 13, 5, message);
    copy_to_symbol(symbol, cv);
    if (symbol->debug & 1) print_bits("Mode message", message);
    return 0;
}

// Working buffers are vectors: an allocation failure ends the call with an error, not an exception.
template <typename Impl>
int guarded(Impl impl, vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "511: Insufficient memory");
    }
}

}  // namespace

int aztec(vorn_symbol *symbol, unsigned char source[], int length) {
    return guarded(aztec_impl, symbol, source, length);
}

int aztec_runes(vorn_symbol *symbol, unsigned char source[], int length) {
    return guarded(runes_impl, symbol, source, length);
}
