// Han Xin Code (ISO/IEC 20830): versions 1 to 84, error correction levels L1 to L4, with the numeric,
// text, binary, Region 1, Region 2, double-byte and four-byte GB 18030 modes.
//
// Steps: convert to GB 18030 values, choose the modes by shortest path, write the bit stream, pick the
// version and level, add the Reed-Solomon blocks, interleave, draw the function patterns, place the
// codewords row by row, choose the mask and write the structural information.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "charset/eci.h"
#include "charset/gb18030.h"
#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"
#include "matrix/bit_lines.h"
#include "matrix/bit_writer.h"
#include "matrix/hanxin_tables.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Modes and optimiser costs (sixth-bits, so that 6-, 12-, 13- and 15-bit values cost whole units)

enum { kNumeric, kText, kBinary, kRegion1, kRegion2, kDouble, kFour, kModeCount };

// Cost of starting the stream in each mode: 4 indicator bits are 24 sixths, and binary adds its
// 13-bit count, (4 + 13) * 6 = 102. Four-byte mode starts free because every character carries its
// own indicator, which is charged with the character.
constexpr int head_costs[kModeCount] = {24, 24, 102, 24, 24, 24, 0};

// Terminator of the mode left plus indicator (and binary count) of the mode entered.
constexpr int switch_costs[kModeCount][kModeCount] = {
    {0, 84, 162, 84, 84, 84, 60},      // n
    {60, 0, 138, 60, 60, 60, 36},      // t
    {24, 24, 0, 24, 24, 24, 0},        // b
    {96, 96, 174, 0, 72, 96, 72},      // 1
    {96, 96, 174, 72, 0, 96, 72},      // 2
    {114, 114, 192, 114, 114, 0, 90},  // d
    {24, 24, 102, 24, 24, 24, 0},      // f
};

// Cost of closing the last mode of the stream, matching the writers below: 10 bits for numeric, 6
// for text, 12 for the regions and 15 for double byte. Binary has a count and four-byte mode has
// per-character indicators, so neither needs a terminator.
constexpr int kTerminatorCosts[kModeCount] = {60, 36, 0, 72, 72, 90, 0};

// A switch costs a part for the mode left and a part for the mode entered, but between the two regions,
// which costs 24 less: the parts, read off the table (leaving four-byte mode costs nothing) and checked
// against all of it.
struct switch_parts {
    int leave[kModeCount], enter[kModeCount];
};

constexpr int kRegionSwitchSaving = 24;

constexpr bool is_region_pair(int from, int to) {
    return (from == kRegion1 && to == kRegion2) || (from == kRegion2 && to == kRegion1);
}

constexpr switch_parts split_switch_costs() {
    switch_parts p{};
    for (int j = 0; j < kModeCount; ++j) p.enter[j] = switch_costs[kFour][j];
    for (int k = 0; k < kModeCount; ++k) p.leave[k] = switch_costs[k][kFour] - p.enter[kFour];
    return p;
}

constexpr switch_parts kSwitchParts = split_switch_costs();

constexpr bool switch_costs_split() {
    for (int k = 0; k < kModeCount; ++k) {
        for (int j = 0; j < kModeCount; ++j) {
            const int parts =
                kSwitchParts.leave[k] + kSwitchParts.enter[j] - (is_region_pair(k, j) ? kRegionSwitchSaving : 0);
            if (k != j && switch_costs[k][j] != parts) return false;
        }
    }
    return true;
}
static_assert(switch_costs_split(), "a switch costs the part of the mode left plus the part of the mode entered");

int mode_index(char letter) {
    switch (letter) {
        case 'n': return kNumeric;
        case 't': return kText;
        case '1': return kRegion1;
        case '2': return kRegion2;
        case 'd': return kDouble;
        case 'f': return kFour;
        default: return kBinary;
    }
}

// ---------------------------------------------------------------------------------------------
// Reed-Solomon blocks and capacities, by version - 1

struct hx_group {
    int count, data, ecc;
};

constexpr hx_group block_group(int version, int level, int g) {
    const unsigned char *row = hx_table_d1[version - 1][level - 1] + 3 * g;
    return {row[0], row[1], row[2]};
}

// Data codewords of each level and the total codewords of each version, from the block groups.
struct hx_capacities {
    short data[4][84]{};
    short total[84]{};
    bool levels_agree = true;  // every level of a version fills the same codewords
};
constexpr hx_capacities make_capacities() {
    hx_capacities c{};
    for (int v = 1; v <= 84; ++v) {
        for (int level = 1; level <= 4; ++level) {
            int data = 0, total = 0;
            for (int g = 0; g < 3; ++g) {
                const hx_group grp = block_group(v, level, g);
                data += grp.count * grp.data;
                total += grp.count * (grp.data + grp.ecc);
            }
            c.data[level - 1][v - 1] = static_cast<short>(data);
            if (level > 1 && total != c.total[v - 1]) c.levels_agree = false;
            c.total[v - 1] = static_cast<short>(total);
        }
    }
    return c;
}
constexpr hx_capacities kCapacities = make_capacities();
static_assert(kCapacities.levels_agree, "every level of a version fills the same codewords");
constexpr const short (&hx_data_codewords)[4][84] = kCapacities.data;
constexpr const short (&hx_total_codewords)[84] = kCapacities.total;

// The side grows by two modules per version, from 23 at version 1 to 189 at version 84.
constexpr int hx_size(int version) { return 21 + 2 * version; }

// Alignment grid (versions 4 and up): m intervals of k modules from the top and right edges, then the
// last interval r, between 15 and 23 modules.
constexpr unsigned char hx_module_k[84] = {
    0,  0,  0,  14, 16, 16, 17, 18, 19, 20, 14, 15, 16, 16, 17, 17, 18, 19, 20, 20, 21, 16, 17, 17, 18, 18, 19, 19,
    20, 20, 21, 17, 17, 18, 18, 19, 19, 19, 20, 20, 17, 17, 18, 18, 18, 19, 19, 19, 17, 17, 18, 18, 18, 18, 19, 19,
    19, 17, 17, 18, 18, 18, 18, 19, 19, 17, 17, 17, 18, 18, 18, 18, 19, 19, 17, 17, 17, 18, 18, 18, 18, 18, 17, 17};

// Zero in r and m, as in hx_module_k, marks versions 1 to 3, which have no alignment grid.
struct hx_grid_spacing {
    std::array<unsigned char, 84> r{}, m{};
};
constexpr hx_grid_spacing make_spacing() {
    hx_grid_spacing t{};
    // Starting at 4 also avoids a division by zero, as k is 0 for the first three versions.
    // Version 4 is 29 modules wide with k = 14, so m = (29 - 15) / 14 = 1 and r = 29 - 14 = 15. By
    // this construction m * k + r is always the full side, and alignment_lines depends on that.
    for (int v = 4; v <= 84; ++v) {
        const int k = hx_module_k[v - 1];
        t.m[v - 1] = static_cast<unsigned char>((hx_size(v) - 15) / k);
        t.r[v - 1] = static_cast<unsigned char>(hx_size(v) - t.m[v - 1] * k);
    }
    return t;
}
constexpr hx_grid_spacing kSpacing = make_spacing();
constexpr const std::array<unsigned char, 84> &hx_module_r = kSpacing.r;
constexpr const std::array<unsigned char, 84> &hx_module_m = kSpacing.m;

// ---------------------------------------------------------------------------------------------
// Character classes

inline bool is_digit(unsigned int v) { return v >= '0' && v <= '9'; }

// Text submode 1: digits, capitals, small letters.
int text_submode1_value(unsigned int v) {
    // The results run from 0 to 9, 10 to 35 and 36 to 61. The values 62 and 63 stay free for
    // write_text, which uses them as submode switch and terminator.
    if (is_digit(v)) return static_cast<int>(v - '0');
    if (v >= 'A' && v <= 'Z') return static_cast<int>(v - 'A' + 10);
    if (v >= 'a' && v <= 'z') return static_cast<int>(v - 'a' + 36);
    return -1;
}

// Text submode 2: controls 0-27, then the punctuation between and after the letters.
int text_submode2_value(unsigned int v) {
    // The ranges follow on without gaps and end at 61, again below the switch and the terminator.
    // Controls 28 to 31 have no value here, so text mode cannot hold them and they have to go into
    // another mode.
    if (v <= 27) return static_cast<int>(v);
    if (v >= ' ' && v <= '/') return static_cast<int>(v - ' ' + 28);
    if (v >= ':' && v <= '@') return static_cast<int>(v - ':' + 44);
    if (v >= '[' && v <= '`') return static_cast<int>(v - '[' + 51);
    if (v >= '{' && v <= 0x7F) return static_cast<int>(v - '{' + 57);
    return -1;
}

// No value belongs to both submodes, so the order of the tests does not matter. The result 0 means
// that text mode cannot carry the value.
inline int text_submode(unsigned int v) {
    if (text_submode1_value(v) >= 0) return 1;
    return text_submode2_value(v) >= 0 ? 2 : 0;
}

// Tests one half of a four-byte character, such as 0x8130. Its low byte is an ASCII digit, below
// the smallest trail byte 0x40 of a double-byte character, so the two kinds cannot be confused.
inline bool is_four_byte_first(unsigned int v) { return v >= 0x8100 && v <= 0xFEFF && is_digit(v & 0xFF); }

// A single byte has lead 0 and fails here. Trail 0x7F is left out, and write_double closes that
// gap in its numbering.
inline bool is_double_byte(unsigned int v) {
    const unsigned int lead = v >> 8, trail = v & 0xFF;
    return lead >= 0x81 && lead <= 0xFE && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE));
}

// Everything accepted here or in is_region2 is also a double-byte value, so those characters can
// be written in 12 bits or in 15. The two regions do not overlap.
inline bool is_region1(unsigned int v) {
    const unsigned int lead = v >> 8, trail = v & 0xFF;
    return (((lead >= 0xB0 && lead <= 0xD7) || (lead >= 0xA1 && lead <= 0xA3)) && trail >= 0xA1 && trail <= 0xFE) ||
           (v >= 0xA8A1 && v <= 0xA8C0);
}

inline bool is_region2(unsigned int v) {
    const unsigned int lead = v >> 8, trail = v & 0xFF;
    return lead >= 0xD8 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

// ---------------------------------------------------------------------------------------------
// Step 2: mode optimiser

// One value's switches: each mode may be reached by a switch from another reachable mode, the modes taken in
// order (one settled earlier offers its new cost), a switch taken only when it costs less than staying, and
// of switches as cheap the one from the first mode. As a switch costs a part for the mode left plus one for
// the mode entered, the cheapest way into a mode comes from the reachable mode other than itself whose cost
// plus leaving part is least (or from the other region, 24 less): the two least are kept, in (cost, mode)
// order, instead of every pair being tried.
void take_switches(int cur[], char cm[]) {
    struct offer {
        int cost, mode;
    };
    constexpr offer kNone{INT_MAX, kModeCount};
    const auto before = [](offer a, offer b) { return a.cost < b.cost || (a.cost == b.cost && a.mode < b.mode); };
    offer first = kNone, second = kNone;
    // A mode's offer is new or lower than it was: costs only ever go down.
    const auto offers = [&](int mode) {
        const offer o{cur[mode] + kSwitchParts.leave[mode], mode};
        if (first.mode == mode) {
            first = o;
        } else if (before(o, first)) {
            second = first;
            first = o;
        } else if (second.mode == mode || before(o, second)) {
            second = o;
        }
    };
    for (int k = 0; k < kModeCount; ++k) {
        if (cm[k]) offers(k);
    }
    for (int j = 0; j < kModeCount; ++j) {
        offer from = first.mode != j ? first : second;
        const int region = j == kRegion1 ? kRegion2 : j == kRegion2 ? kRegion1 : -1;
        if (region >= 0 && cm[region]) {
            const offer o{cur[region] + kSwitchParts.leave[region] - kRegionSwitchSaving, region};
            if (before(o, from)) from = o;
        }
        if (from.mode == kModeCount) continue;  // nothing to switch from
        const int via = from.cost + kSwitchParts.enter[j];
        if (!cm[j] || via < cur[j]) {
            cur[j] = via;
            cm[j] = cm[from.mode];
            offers(j);
        }
    }
}

void hx_define_mode(char mode[], const unsigned int vals[], int length, bool debug) {
    int cost[kModeCount];
    std::copy(head_costs, head_costs + kModeCount, cost);
    std::vector<char> char_modes(static_cast<size_t>(length) * kModeCount);
    int numeric_end = 0, numeric_cost = 0;
    int text_submode_running = 1;
    bool second_half = false;  // this value completes a four-byte character

    for (int i = 0; i < length; ++i) {
        char *cm = &char_modes[static_cast<size_t>(i) * kModeCount];  // zero from the vector's making
        int cur[kModeCount] = {};
        const unsigned int v = vals[i];

        if (is_digit(v)) {
            if (i >= numeric_end) {
                int end = i;
                while (end < length && end < i + 4 && is_digit(vals[end])) ++end;
                const int digits = end - i;
                numeric_end = digits == 2 ? i + 2 : digits == 1 ? i + 1 : end;
                numeric_cost = digits == 1 ? 60 : digits == 2 ? 30 : 20;
            }
            cur[kNumeric] = cost[kNumeric] + numeric_cost;
            cm[kNumeric] = 'n';
        }
        const int sub = text_submode(v);
        if (sub) {
            int text_cost = 36;
            if (sub != text_submode_running) {
                text_cost = 72;
                text_submode_running = sub;
            }
            cur[kText] = cost[kText] + text_cost;
            cm[kText] = 't';
        } else {
            text_submode_running = 1;
        }
        cur[kBinary] = cost[kBinary] + (v > 0xFF ? 96 : 48);
        cm[kBinary] = 'b';

        bool four_byte = second_half;
        if (!second_half && is_four_byte_first(v) && i + 1 < length && is_four_byte_first(vals[i + 1])) {
            four_byte = true;
            second_half = true;
        } else {
            second_half = false;
        }
        if (four_byte) {
            cur[kFour] = cost[kFour] + 75;
            cm[kFour] = 'f';
        } else {
            if (is_double_byte(v)) {
                cur[kDouble] = cost[kDouble] + 90;
                cm[kDouble] = 'd';
            }
            if (is_region1(v)) {
                cur[kRegion1] = cost[kRegion1] + 72;
                cm[kRegion1] = '1';
            }
            if (is_region2(v)) {
                cur[kRegion2] = cost[kRegion2] + 72;
                cm[kRegion2] = '2';
            }
        }

        if (i == length - 1) {
            for (int m = 0; m < kModeCount; ++m) {
                if (cm[m]) cur[m] += kTerminatorCosts[m];
            }
        }

        take_switches(cur, cm);
        std::copy(cur, cur + kModeCount, cost);
    }

    int state = 0;
    for (int m = 1; m < kModeCount; ++m) {
        if (cost[m] < cost[state]) state = m;
    }
    for (int i = length - 1; i >= 0; --i) {
        mode[i] = char_modes[static_cast<size_t>(i) * kModeCount + state];
        state = mode_index(mode[i]);
    }
    if (debug) printf("  Mode: %.*s\n", length, mode);
}

// ---------------------------------------------------------------------------------------------
// Step 3: bit stream

void write_eci(bit_writer &bw, int eci) {
    bw.put(8, 4);
    if (eci < 128) {
        bw.put(static_cast<unsigned int>(eci), 8);
    } else if (eci < 16384) {
        bw.put(0x8000u | static_cast<unsigned int>(eci), 16);
    } else {
        bw.put(0xC00000u | static_cast<unsigned int>(eci), 24);
    }
}

// Numeric: groups of three digits in 10 bits; the terminator tells the length of the last group.
void write_numeric(bit_writer &bw, const unsigned int vals[], int run, bool debug) {
    bw.put(1, 4);
    if (debug) printf("Numeric\n");
    // The groups do not show how many digits they hold, since 05 and 5 both give 5. The terminator
    // tells it as 1021, 1022 or 1023, above the largest group value 999: the digits 12345 become
    // 123, 45 and 1022.
    int last_group = 3;
    for (int i = 0; i < run; i += 3) {
        last_group = std::min(3, run - i);
        unsigned int value = 0;
        for (int k = 0; k < last_group; ++k) value = value * 10 + (vals[i + k] - '0');
        bw.put(value, 10);
        if (debug) printf("0x%X(%d) ", value, value);
    }
    const unsigned int terminator = 1020u + static_cast<unsigned int>(last_group);
    bw.put(terminator, 10);
    if (debug) printf(" (TERM %d)\n", terminator);
}

// Text: 6-bit values in two submodes, starting in submode 1.
void write_text(bit_writer &bw, const unsigned int vals[], int run, bool debug) {
    bw.put(2, 4);
    if (debug) printf("Text\n");
    int submode = 1;
    for (int i = 0; i < run; ++i) {
        // With two submodes, 3 - submode gives the other one. The text Ab-1 is written as 10, 37,
        // 62, 41, 62, 1, 63. Values must have a submode, which holds because the optimiser offers
        // text only for those.
        if (text_submode(vals[i]) != submode) {
            bw.put(62, 6);
            submode = 3 - submode;
            if (debug) printf("SWITCH ");
        }
        const int value = submode == 1 ? text_submode1_value(vals[i]) : text_submode2_value(vals[i]);
        bw.put(static_cast<unsigned int>(value), 6);
        if (debug) printf("%d ", value);
    }
    bw.put(63, 6);
    if (debug) printf("(TERM %x)\n", 63);
}

// Binary: a 13-bit count of bytes, then each value in 8 or 16 bits.
void write_binary(bit_writer &bw, const unsigned int vals[], int run, bool debug) {
    int count = 0;
    // The count is in bytes, so values above 0xFF count twice, just as they take 16 bits below.
    for (int i = 0; i < run; ++i) count += vals[i] > 0xFF ? 2 : 1;
    bw.put(3, 4);
    // The mask keeps the count within its field. A run above 8191 bytes would lose its high bits,
    // but such a stream exceeds the largest capacity of 3264 codewords and is refused later by
    // han_xin_impl.
    bw.put(static_cast<unsigned int>(count) & 0x1FFF, 13);
    if (debug) printf("Binary (length %d)\n", count);
    for (int i = 0; i < run; ++i) {
        bw.put(vals[i], vals[i] > 0xFF ? 16 : 8);
        if (debug) printf("%d ", vals[i]);
    }
    if (debug) printf("\n");
}

unsigned int region_value(unsigned int v) {
    // The order of the tests matters, each relying on the ones before it. Leads 0xB0 to 0xD7 give
    // 0 to 3759, 0xA1 to 0xA3 continue from 3760 to 4041, and the last row gives 4042 to 4073,
    // leaving 0xFFE and 0xFFF free for the terminators. Region 2 starts at 0 again, so 0xB0A1 and
    // 0xD8A1 both give 0 and only the mode tells them apart.
    const unsigned int lead = v >> 8, trail = v & 0xFF;
    if (lead >= 0xD8) return (lead - 0xD8) * 94 + trail - 0xA1;
    if (lead >= 0xB0) return (lead - 0xB0) * 94 + trail - 0xA1;
    if (lead <= 0xA3) return 3760 + (lead - 0xA1) * 94 + trail - 0xA1;
    return 4042 + trail - 0xA1;  // 0xA8A1-0xA8C0
}

// Region 1 or 2: 12-bit values; a change straight to the other region replaces the terminator.
void write_region(bit_writer &bw, int mode, const unsigned int vals[], int run, bool indicator, bool next_is_region,
                  bool debug) {
    // After the other region the 0xFFE that ended it has already announced this one, so a second
    // indicator would be read as data. This matches the 72 sixths that switch_costs charges
    // between the regions, 12 bits without the usual 4.
    if (indicator) bw.put(mode == kRegion1 ? 4 : 5, 4);
    if (debug) printf("Region %d%s\n", mode == kRegion1 ? 1 : 2, indicator ? "" : " (NO indicator)");
    for (int i = 0; i < run; ++i) {
        const unsigned int value = region_value(vals[i]);
        bw.put(value, 12);
        if (debug) printf("%d ", value);
    }
    const unsigned int terminator = next_is_region ? 0xFFE : 0xFFF;
    bw.put(terminator, 12);
    if (debug) printf("(TERM %x)\n", terminator);
}

// Double byte: (lead - 0x81) * 190 + trail - 0x40, trails above 0x7E closing the gap at 0x7F.
void write_double(bit_writer &bw, const unsigned int vals[], int run, bool debug) {
    bw.put(6, 4);
    if (debug) printf("Double byte\n");
    for (int i = 0; i < run; ++i) {
        const unsigned int lead = vals[i] >> 8, trail = vals[i] & 0xFF;
        // A lead byte has 190 trails: 0x40 to 0x7E give 0 to 62 and 0x80 goes on at 63. The
        // largest value, 125 * 190 + 189 = 23939, stays well below the terminator 0x7FFF.
        const unsigned int value = (lead - 0x81) * 190 + trail - (trail > 0x7E ? 0x41 : 0x40);
        bw.put(value, 15);
        if (debug) printf("%d ", value);
    }
    bw.put(0x7FFF, 15);
    if (debug) printf("(TERM %x)\n", 0x7FFF);
}

// Four byte: every character has its own indicator and a 21-bit value.
void write_four(bit_writer &bw, const unsigned int vals[], int run, bool debug) {
    if (debug) printf("Four byte\n");
    // Takes two entries per character, so a run has to begin on a first half.
    for (int i = 0; i + 1 < run; i += 2) {
        const unsigned int b1 = vals[i] >> 8, b2 = vals[i] & 0xFF, b3 = vals[i + 1] >> 8, b4 = vals[i + 1] & 0xFF;
        // A mixed-radix number: the second and fourth bytes have 10 values and the third has 126,
        // hence the weights 10, 1260 and 12600. 0x8130 0x8130 gives 0 and the largest character
        // 1587599, which fits in 21 bits.
        const unsigned int value = (b1 - 0x81) * 12600 + (b2 - 0x30) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
        bw.put(7, 4);
        bw.put(value, 21);
        if (debug) printf("%d ", value);
    }
    if (debug) printf("\n");
}

bit_writer hx_binary(const char mode[], const unsigned int vals[], int length, int eci, bool debug) {
    bit_writer bw;
    bw.bytes.reserve(static_cast<size_t>(length) * 2 + 4);
    // ECI 0 means that none was asked for, and no header is written.
    if (eci > 0) write_eci(bw, eci);
    // No mode comes before the first run, so a region there gets its indicator.
    int previous = -1;
    for (int pos = 0; pos < length;) {
        const int m = mode_index(mode[pos]);
        int end = pos;
        while (end < length && mode[end] == mode[pos]) ++end;
        const int run = end - pos;
        switch (m) {
            case kNumeric: write_numeric(bw, vals + pos, run, debug); break;
            case kText: write_text(bw, vals + pos, run, debug); break;
            case kBinary: write_binary(bw, vals + pos, run, debug); break;
            case kRegion1:
            case kRegion2: {
                // The writer of a region must know what follows, because its terminator depends on
                // it. Runs take in all equal letters, so a region found next is necessarily the
                // other one. At the end of the data -1 selects the ordinary terminator.
                const int next = end < length ? mode_index(mode[end]) : -1;
                const bool other_region = next == kRegion1 || next == kRegion2;
                write_region(bw, m, vals + pos, run, previous != kRegion1 && previous != kRegion2, other_region, debug);
                break;
            }
            case kDouble: write_double(bw, vals + pos, run, debug); break;
            default: write_four(bw, vals + pos, run, debug); break;
        }
        previous = m;
        pos = end;
    }
    if (debug) {
        printf("Binary (%d): ", bw.count);
        for (int i = 0; i < bw.count; ++i) putchar('0' + bw.bit(i));
        printf("\n");
    }
    return bw;
}

// ---------------------------------------------------------------------------------------------
// Step 5: check codewords, then the stream read out in thirteen interleaved passes

std::vector<unsigned char> hx_add_ecc(const std::vector<unsigned char> &datastream, int version, int level) {
    std::vector<unsigned char> fullstream(static_cast<size_t>(hx_total_codewords[version - 1]));
    rs_coder rs;
    rs_init_gf(&rs, 0x163);
    unsigned char ecc[256];
    int in = 0, out = 0;
    for (int group = 0; group < 3; ++group) {
        const hx_group g = block_group(version, level, group);
        if (g.count == 0) continue;
        rs_init_code(&rs, g.ecc, 1);
        for (int b = 0; b < g.count; ++b) {
            const unsigned char *block = datastream.data() + in;
            rs_encode(&rs, g.data, block, ecc);
            std::copy(block, block + g.data, fullstream.begin() + out);
            out += g.data;
            for (int j = 0; j < g.ecc; ++j) fullstream[static_cast<size_t>(out++)] = ecc[g.ecc - 1 - j];
            in += g.data;
        }
    }
    return fullstream;
}

// Takes every thirteenth codeword, beginning one further in each pass. With 25 codewords the order
// is 0, 13, 1, 14 and so on up to 11, 24, and then 12 alone. The passes run over the whole stream
// without regard to block borders, so neighbouring codewords of a block end up apart.
std::vector<unsigned char> hx_interleave(const std::vector<unsigned char> &fullstream) {
    std::vector<unsigned char> out;
    out.reserve(fullstream.size());
    for (size_t start = 0; start < 13; ++start) {
        for (size_t i = start; i < fullstream.size(); i += 13) out.push_back(fullstream[i]);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Step 6: symbol structure

constexpr unsigned char kFunction = 0x10;  // cell flag; bit 0 is the colour

// A cell of 0 is free. Light function modules hold 0x10 and so are not 0, which lets hx_place_data
// and safe_set see that they are taken. Once the data is in, cells without the flag hold just
// their colour.
struct hx_grid {
    int size;
    std::vector<unsigned char> cells;
    explicit hx_grid(int s) : size(s), cells(static_cast<size_t>(s) * s, 0) {}
    unsigned char &at(int row, int col) { return cells[static_cast<size_t>(row) * size + col]; }
    unsigned char at(int row, int col) const { return cells[static_cast<size_t>(row) * size + col]; }
    // Overwrites whatever is there, which the finders and the structural information need; dark
    // has to be 0 or 1.
    void set(int row, int col, int dark) { at(row, col) = static_cast<unsigned char>(kFunction | dark); }
    // Alignment modules give way to everything drawn before them and stay inside the symbol.
    void safe_set(int row, int col, int dark) {
        if (row >= 0 && row < size && col >= 0 && col < size && at(row, col) == 0) set(row, col, dark);
    }
};

// Position detection pattern: nested L shapes, 1:1:1:1:3 from the corner they turn around; row r and
// column c are counted from that corner.
bool finder_dark(int r, int c) {
    // The distance from the nearer of the two outer edges decides: 0 and 2 are dark, 1 and 3
    // light, and 4 to 6 form the dark 3 by 3 square.
    const int ring = std::min(r, c);
    return ring >= 4 || (ring & 1) == 0;
}

void place_finders(hx_grid &g) {
    const int s = g.size;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 7; ++c) {
            g.set(r, c, finder_dark(r, c));                          // corner at the top left
            g.set(r, s - 7 + c, finder_dark(r, 6 - c));              // corner at the top right
            g.set(s - 7 + r, c, finder_dark(r, 6 - c));              // same as the top right: marks the orientation
            g.set(s - 7 + r, s - 7 + c, finder_dark(6 - r, 6 - c));  // corner at the bottom right
        }
    }
    // Light separators on the inner sides.
    for (int i = 0; i < 8; ++i) {
        g.set(7, i, 0);
        g.set(i, 7, 0);
        g.set(7, s - 1 - i, 0);
        g.set(i, s - 8, 0);
        g.set(s - 8, i, 0);
        g.set(s - 1 - i, 7, 0);
        g.set(s - 8, s - 1 - i, 0);
        g.set(s - 1 - i, s - 8, 0);
    }
}

// Structural information bit i is written at these two places (each corner holds 17 modules).
void structural_positions(int size, int i, int pos[2][2]) {
    // The first place runs along row 8 from the left edge to the corner, up column 8 to the top
    // edge, then down column size - 9 and out along row 8 to the right edge. The second is the
    // first turned by half a circle: (row, col) becomes (size - 1 - row, size - 1 - col).
    if (i <= 8) {
        pos[0][0] = 8, pos[0][1] = i;
        pos[1][0] = size - 9, pos[1][1] = size - 1 - i;
    } else if (i <= 16) {
        pos[0][0] = 16 - i, pos[0][1] = 8;
        pos[1][0] = size - 17 + i, pos[1][1] = size - 9;
    } else if (i <= 25) {
        pos[0][0] = i - 17, pos[0][1] = size - 9;
        pos[1][0] = size - i + 16, pos[1][1] = 8;
    } else {
        pos[0][0] = 8, pos[0][1] = size - 34 + i;
        pos[1][0] = size - 9, pos[1][1] = 33 - i;
    }
}

void reserve_structural_info(hx_grid &g) {
    // The modules only get their flag here, which keeps data and alignment patterns out of them.
    // Their colours depend on the mask and are set by hx_set_function_info.
    for (int i = 0; i < 34; ++i) {
        int pos[2][2];
        structural_positions(g.size, i, pos);
        g.set(pos[0][0], pos[0][1], 0);
        g.set(pos[1][0], pos[1][1], 0);
    }
}

// Assistant alignment pattern: one dark module ringed by light ones.
void plot_assistant_pattern(hx_grid &g, int row, int col) {
    for (int dr = -1; dr <= 1; ++dr) {
        for (int dc = -1; dc <= 1; ++dc) g.safe_set(row + dr, col + dc, dr == 0 && dc == 0);
    }
}

// One step of the alignment staircase at a grid point: a dark line w modules to the left and h - 1
// down, each with a light line along its inner side.
void plot_alignment_step(hx_grid &g, int row, int col, int w, int h) {
    g.safe_set(row, col, 1);
    // The light line lies one row below and one column left of the dark one, starting in the
    // corner they form. As safe_set leaves occupied cells alone, the pattern drawn first wins
    // wherever steps cross.
    g.safe_set(row + 1, col - 1, 0);
    for (int i = 1; i <= w; ++i) {
        g.safe_set(row, col - i, 1);
        g.safe_set(row + 1, col - i - 1, 0);
    }
    for (int i = 1; i < h; ++i) {
        g.safe_set(row + i, col, 1);
        g.safe_set(row + i + 1, col - 1, 0);
    }
}

// Grid lines run from the top down and from the right leftwards: m intervals of k, then r - 1.
int alignment_lines(int version, bool from_right, int lines[12], int spans[12]) {
    const int k = hx_module_k[version - 1], r = hx_module_r[version - 1], m = hx_module_m[version - 1];
    const int size = hx_size(version);
    int n = 0;
    // As m * k + r is the side, the last interval of r - 1 lands exactly on the opposite edge and
    // the next step leaves the symbol. That makes m + 2 lines: version 4 gives 0, 14 and 28. The
    // largest m is 10, at the top versions, so 12 entries are just enough.
    for (int p = from_right ? size - 1 : 0; p >= 0 && p < size; ++n) {
        lines[n] = p;
        spans[n] = n < m ? k : r - 1;
        p += from_right ? -spans[n] : spans[n];
    }
    return n;
}

// Alignment staircases and assistant patterns, versions 4 and up.
void hx_plot_assistant(hx_grid &g, int size, int version) {
    // The spacing tables hold only zeros for these versions.
    if (version < 4) return;
    const bool m_odd = hx_module_m[version - 1] & 1;
    int ys[12], heights[12], xs[12], widths[12];
    const int ny = alignment_lines(version, false, ys, heights);
    const int nx = alignment_lines(version, true, xs, widths);

    // Assistant patterns where the staircases meet the edges without a step.
    for (int j = 0; j < ny; ++j) {
        if ((j & 1) == 0) {
            if (m_odd) plot_assistant_pattern(g, ys[j], 0);
        } else {
            if (!m_odd) plot_assistant_pattern(g, ys[j], 0);
            plot_assistant_pattern(g, ys[j], size - 1);
        }
    }
    for (int i = 0; i < nx; ++i) {
        if ((i & 1) == 0) {
            if (m_odd) plot_assistant_pattern(g, size - 1, xs[i]);
        } else {
            if (!m_odd) plot_assistant_pattern(g, size - 1, xs[i]);
            plot_assistant_pattern(g, 0, xs[i]);
        }
    }
    // Staircase steps on alternate grid points; the top-right one would fall in the finder.
    for (int j = 0; j < ny; ++j) {
        for (int i = 0; i < nx; ++i) {
            if (((i + j) & 1) == 0 && !(i == 0 && j == 0)) plot_alignment_step(g, ys[j], xs[i], widths[i], heights[j]);
        }
    }
}

void hx_setup_grid(hx_grid &g, int version) {
    // The order matters: the first two steps write without looking, while the alignment patterns
    // keep off what they find. All three must be done before hx_place_data, which fills every cell
    // still free.
    place_finders(g);
    reserve_structural_info(g);
    hx_plot_assistant(g, g.size, version);
}

// Codeword bits in reading order, row by row from the top left.
// The stream's bits are shifted out of one byte at a time; past its end the cells stay light.
void hx_place_data(hx_grid &g, const std::vector<unsigned char> &stream) {
    size_t next = 0;
    unsigned int byte = 0;
    int left = 0;  // bits of `byte` not yet placed
    for (unsigned char &cell : g.cells) {
        if (cell != 0) continue;
        if (left == 0) {
            if (next == stream.size()) break;
            byte = stream[next++];
            left = 8;
        }
        cell = static_cast<unsigned char>((byte >> 7) & 1);
        byte <<= 1;
        --left;
    }
}

// ---------------------------------------------------------------------------------------------
// Masks (row i and column j counted from 1) and the penalty, scored on row and column bit sets
// (matrix/bit_lines.h)

constexpr bool hx_mask_dark(int mask, int row, int col) {
    const int i = row + 1, j = col + 1;
    switch (mask) {
        case 0: return false;
        case 1: return (i + j) % 2 == 0;
        case 2: return ((i + j) % 3 + j % 3) % 2 == 0;
        default: return (i % j + j % i + i % 3 + j % 3) % 2 == 0;
    }
}

// Masks 1 to 3 as line bits, along rows and down columns: mask 1 repeats every two lines and mask 2 every
// three; mask 3, as symmetric as mask 1, is tabulated line by line for the largest symbol and serves rows
// and columns alike.
constexpr int kHxMaxSize = 189;
struct hx_mask_table {
    uint64_t mask1[2][4];
    uint64_t mask2_rows[3][4], mask2_cols[3][4];
    uint64_t mask3[kHxMaxSize][4];
};
constexpr hx_mask_table make_hx_masks() {
    hx_mask_table t{};
    auto put = [](uint64_t(&line)[4], int k) { line[(k + 4) / 64] |= uint64_t(1) << ((k + 4) % 64); };
    for (int k = 0; k < kHxMaxSize; ++k) {
        for (int i = 0; i < 3; ++i) {
            if (i < 2 && hx_mask_dark(1, i, k)) put(t.mask1[i], k);
            if (hx_mask_dark(2, i, k)) put(t.mask2_rows[i], k);
            if (hx_mask_dark(2, k, i)) put(t.mask2_cols[i], k);
        }
        for (int i = k; i < kHxMaxSize; ++i) {
            if (hx_mask_dark(3, i, k)) put(t.mask3[i], k), put(t.mask3[k], i);
        }
    }
    return t;
}
constexpr hx_mask_table kHxMasks = make_hx_masks();

// Runs of three or more modules of one colour score 4 per module, and each finder-like 1110101 or 1010111
// with three light modules before or after it (the edge counts as light) scores 50. The scan this stands
// for resumes two modules after each such pattern, which loses nothing: neither can start one module
// after either.
template <bool Hw, int W>
VORN_INLINE int hx_line_penalty(const line_bits<W> &x, const line_bits<W> &window_starts) {
    // Bit b of same: module b has the colour of module b + 1. A run of n >= 3 holds n - 2 windows of three
    // and scores 4 n.
    const line_bits<W> same = ~(x ^ ahead(x, 1));
    const line_bits<W> three = same & ahead(same, 1) & window_starts;
    const int runs = count<Hw>(three) + 2 * count<Hw>(three & ~behind(three, 1));
    const line_bits<W> a1 = ahead(x, 1), a2 = ahead(x, 2), a3 = ahead(x, 3), a4 = ahead(x, 4), a5 = ahead(x, 5),
                       a6 = ahead(x, 6);
    const line_bits<W> finders = x & a2 & ~a3 & a4 & a6 & ((a1 & ~a5) | (~a1 & a5));
    const line_bits<W> light_before = ~(behind(x, 1) | behind(x, 2) | behind(x, 3));
    const line_bits<W> light_after = ~(ahead(x, 7) | ahead(x, 8) | ahead(x, 9));
    return 4 * runs + 50 * count<Hw>(finders & (light_before | light_after));
}

// Structural information: version + 20, level - 1 and mask in three 4-bit symbols with four GF(16) check
// symbols, then the alternating pad 010101 that fills each copy's 34 modules ('0' and '1').
void hx_function_info_bits(int version, int level, int mask, char bits[35]) {
    const unsigned int info = (static_cast<unsigned int>(version + 20) << 4) |
                              (static_cast<unsigned int>(level - 1) << 2) | static_cast<unsigned int>(mask);
    const unsigned char symbols[3] = {static_cast<unsigned char>(info >> 8),
                                      static_cast<unsigned char>((info >> 4) & 0xF),
                                      static_cast<unsigned char>(info & 0xF)};
    rs_coder rs;
    rs_init_gf(&rs, 0x13);
    rs_init_code(&rs, 4, 1);
    unsigned char check[4];
    rs_encode(&rs, 3, symbols, check);
    for (int i = 0; i < 12; ++i) bits[i] = static_cast<char>('0' + ((info >> (11 - i)) & 1));
    for (int s = 0; s < 4; ++s) {
        for (int b = 0; b < 4; ++b) bits[12 + 4 * s + b] = static_cast<char>('0' + ((check[3 - s] >> (3 - b)) & 1));
    }
    for (int i = 28; i < 34; ++i) bits[i] = static_cast<char>('0' + (i & 1));  // pad 010101 to 34 modules
    bits[34] = '\0';
}

template <int W>
struct hx_mask_work {
    matrix_lines<W> lines;
    line_bits<W> rows[64 * W], cols[64 * W];
};

// Rows (and columns, where `cols` is given) of the symbol under a mask, with its structural information.
template <int W>
VORN_INLINE void hx_masked_lines(const matrix_lines<W> &lines, int size, int version, int level, int m,
                                 line_bits<W> rows[], line_bits<W> cols[]) {
    for (int i = 0; i < size; ++i) {
        rows[i] = lines.colour_rows[i];
        if (cols) cols[i] = lines.colour_cols[i];
        if (m == 0) continue;
        const uint64_t *row_words = m == 1   ? kHxMasks.mask1[i % 2]
                                    : m == 2 ? kHxMasks.mask2_rows[i % 3]
                                             : kHxMasks.mask3[i];
        const uint64_t *col_words = m == 1   ? kHxMasks.mask1[i % 2]
                                    : m == 2 ? kHxMasks.mask2_cols[i % 3]
                                             : kHxMasks.mask3[i];
        line_bits<W> pattern;
        for (int w = 0; w < W; ++w) pattern.w[w] = row_words[w];
        rows[i] = rows[i] ^ (pattern & lines.data_rows[i]);
        if (!cols) continue;
        for (int w = 0; w < W; ++w) pattern.w[w] = col_words[w];
        cols[i] = cols[i] ^ (pattern & lines.data_cols[i]);
    }
    char bits[35];
    hx_function_info_bits(version, level, m, bits);
    for (int i = 0; i < 34; ++i) {
        int pos[2][2];
        structural_positions(size, i, pos);
        for (int c = 0; c < 2; ++c) {
            set_bit(rows[pos[c][0]], pos[c][1], bits[i] == '1');
            if (cols) set_bit(cols[pos[c][1]], pos[c][0], bits[i] == '1');
        }
    }
}

template <bool Hw, int W>
VORN_INLINE void hx_score_masks(hx_mask_work<W> &work, int size, int version, int level, int penalties[4]) {
    const line_bits<W> window_starts = module_span<W>(0, size - 2);
    for (int m = 0; m < 4; ++m) {
        hx_masked_lines(work.lines, size, version, level, m, work.rows, work.cols);
        int penalty = 0;
        for (int i = 0; i < size; ++i) {
            penalty +=
                hx_line_penalty<Hw>(work.rows[i], window_starts) + hx_line_penalty<Hw>(work.cols[i], window_starts);
        }
        penalties[m] = penalty;
    }
}

template <int W>
struct hx_scorer {
    hx_mask_work<W> &work;
    int size, version, level;
    int *penalties;
    template <bool Hw>
    VORN_INLINE void run() const {
        hx_score_masks<Hw>(work, size, version, level, penalties);
    }
};

// Picks the mask (forced when 0-3) and writes the masked symbol with its structural information.
template <int W>
void hx_finish_symbol(vorn_symbol *symbol, const hx_grid &g, int version, int level, int forced, bool debug) {
    const int size = g.size;
    std::unique_ptr<hx_mask_work<W>> work(new hx_mask_work<W>);
    fill_matrix_lines(work->lines, g.cells.data(), size);
    int best = forced;
    if (best < 0) {
        int penalties[4];
        run_scorer(hx_scorer<W>{*work, size, version, level, penalties}, has_hardware_popcount());
        best = lowest_penalty_mask(penalties, 4, debug);
    } else if (debug) {
        printf("Mask: %d (specified)\n", best);
    }
    if (debug) {
        char bits[35];
        hx_function_info_bits(version, level, best, bits);
        printf("Version: %d, ECC: %d, Mask: %d, Structural Info: %.34s\n", version, level, best, bits);
    }
    hx_masked_lines(work->lines, size, version, level, best, work->rows, static_cast<line_bits<W> *>(nullptr));
    write_line_rows(symbol, work->rows, size);
}

void hx_build_symbol(vorn_symbol *symbol, const hx_grid &g, int version, int level, int forced, bool debug) {
    if (g.size + 8 <= 64) {
        hx_finish_symbol<1>(symbol, g, version, level, forced, debug);
    } else if (g.size + 8 <= 128) {
        hx_finish_symbol<2>(symbol, g, version, level, forced, debug);
    } else if (g.size + 8 <= 192) {
        hx_finish_symbol<3>(symbol, g, version, level, forced, debug);
    } else {
        hx_finish_symbol<4>(symbol, g, version, level, forced, debug);
    }
}

// ---------------------------------------------------------------------------------------------
// Encoder

// Step 1: GB 18030 values from bytes or from UTF-8 (through the ECI's character set when it has one).
int hx_convert(vorn_symbol *symbol, const unsigned char source[], int *length, std::vector<unsigned int> &vals) {
    const bool fmb = (symbol->option_3 & 0xFF) == 200;
    const int eci = symbol->eci;
    // The output is sized before the conversion, for the longer of the input and its estimated ECI
    // form, with one spare entry.
    vals.assign(static_cast<size_t>(std::max(get_eci_length(eci, source, *length), *length)) + 1, 0);
    if ((symbol->input_mode & 0x07) != VORN_UNICODE_MODE) {
        gb18030_cpy(source, length, vals.data(), fmb);
        return 0;
    }
    // ECI 29 goes directly to the GB 18030 conversion at the end. Any other one is tried first
    // with its own character set.
    if (eci != 29) {
        // The attempt works on a copy, so that a failure leaves *length as the second conversion
        // needs it.
        int len = *length;
        const int error = gb18030_utf8_to_eci(eci, source, &len, vals.data(), fmb);
        if (error == 0) {
            *length = len;
            return 0;
        }
        // Without an ECI the failed attempt is no error and GB 18030 is tried next. With one, the
        // data cannot be expressed in the character set asked for, and the symbol is refused.
        if (eci != 0) {
            std::strcpy(symbol->errtxt, "575: Invalid characters in input data");
            return error;
        }
    }
    return gb18030_utf8(symbol, source, length, vals.data());
}

int han_xin_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool debug = symbol->debug & 1;
    if (symbol->option_2 < 0 || symbol->option_2 > 84) symbol->option_2 = 0;  // automatic
    std::vector<unsigned int> vals;
    const int error = hx_convert(symbol, source, &length, vals);
    if (error) return error;

    std::vector<char> mode(static_cast<size_t>(length) + 1, 0);
    hx_define_mode(mode.data(), vals.data(), length, debug);
    bit_writer bw = hx_binary(mode.data(), vals.data(), length, symbol->eci, debug);
    const int needed = (bw.count + 7) / 8;

    // Step 4: the smallest version whose capacity exceeds the data, then the highest level it allows.
    const bool auto_level = symbol->option_1 < 1 || symbol->option_1 > 4;
    int level = auto_level ? 1 : symbol->option_1;
    int version = 1;
    while (version <= 84 && hx_data_codewords[level - 1][version - 1] <= needed) ++version;
    if (version > 84)
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "541: Input too long for selected error correction level");
    if (symbol->option_2 >= 1) {
        if (symbol->option_2 < version) {
            return fail_with(symbol, VORN_ERROR_TOO_LONG, "542: Input too long for selected symbol size");
        }
        version = symbol->option_2;
    }
    if (auto_level) {
        while (level < 4 && hx_data_codewords[level][version - 1] > needed) ++level;
    }

    const int data_codewords = hx_data_codewords[level - 1][version - 1];
    bw.bytes.resize(static_cast<size_t>(data_codewords), 0);
    if (debug) {
        printf("Datastream length: %d\n", data_codewords);
        printf("Datastream:");
        for (int i = 0; i < data_codewords; ++i) printf("%.2x ", bw.bytes[static_cast<size_t>(i)]);
        printf("\n");
    }

    const std::vector<unsigned char> stream = hx_interleave(hx_add_ecc(bw.bytes, version, level));
    hx_grid g(hx_size(version));
    hx_setup_grid(g, version);
    hx_place_data(g, stream);
    const int mask_option = (symbol->option_3 >> 8) & 0x0F;
    hx_build_symbol(symbol, g, version, level, mask_option >= 1 && mask_option <= 4 ? mask_option - 1 : -1, debug);
    return 0;
}

}  // namespace

// The buffers are vectors, so running out of memory shows up as an exception at some depth of the
// encoder. It is caught here and turned into an error code, with the buffers already released on
// the way out.
int han_xin(vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return han_xin_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "544: Insufficient memory");
    }
}
