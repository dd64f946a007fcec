// Ultracode (AIM Ultracode): a colour matrix symbology. Each symbol character is a vertical tile of
// five coloured modules; 2 to 5 rows of tiles sit in a frame of black borders, clock marks and two
// column-count tiles. The data are codewords 0 to 282 in 8-bit, ASCII and C43 (three characters in
// two codewords) modes, checked by Reed-Solomon over the prime field GF(283).
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"

namespace {

// Turns input bytes into a finished colour matrix in four stages, driven by ultracode_impl. First
// the bytes become codewords: each byte gets a mode mark from trial encodings, then runs of equal
// marks are encoded for real, with the coder struct carrying the base and current mode from run to
// run. Next the check length and the grid size follow from the codeword count alone. Then the
// header, check and data codewords are put into tile order, and finally the frame is drawn and the
// tiles are written over it. The frame must come first because drawing it fills the whole grid
// with white.
constexpr int kGF = 283;

enum mode { kEightBit, kAscii, kC43 };

// ---------------------------------------------------------------------------------------------
// Tables

constexpr char ultra_digit[] = "0123456789,/";
constexpr char ultra_c43_set1[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,%";
constexpr char ultra_c43_set2[] = "abcdefghijklmnopqrstuvwxyz:/?#[]@=_~!.,-";
constexpr char ultra_c43_set3[] = "{}`()\"+'<>|$;&\\^*";

constexpr const char *fragment[27] = {"http://", "https://", "http://www.", "https://www.", "ftp://", "www.", ".com",
                                      ".edu",    ".gov",     ".int",        ".mil",         ".net",   ".org", ".mobi",
                                      ".coop",   ".biz",     ".info",       "mailto:",      "tel:",   ".cgi", ".asp",
                                      ".aspx",   ".php",     ".htm",        ".html",        ".shtml", "file:"};
// "file:" can only be part of a switch from 8-bit mode. As a C43 value its index would map to 26 +
// 17 = 43, one past the highest value 42, so the C43 code steps around it.
constexpr int kFragFile = 26;

// A character's index in each C43 set (-1 when absent), looked up by byte.
struct c43_index {
    // Signed, so that -1 can mark an absent character; real indices reach 39 at most.
    signed char set[3][256];
};
constexpr c43_index make_c43_index() {
    c43_index t{};
    const char *sets[3] = {ultra_c43_set1, ultra_c43_set2, ultra_c43_set3};
    for (int s = 0; s < 3; s++) {
        for (int c = 0; c < 256; c++) t.set[s][c] = -1;
        for (int i = 0; sets[s][i]; i++) t.set[s][static_cast<unsigned char>(sets[s][i])] = static_cast<signed char>(i);
    }
    return t;
}
constexpr c43_index kC43Index = make_c43_index();

// Takes subsets numbered from 1 to 3. Characters such as '.' and ',' are in both set 1 and set 2,
// so a hit in one set does not rule out the other.
constexpr int c43_in(int subset, unsigned char c) { return kC43Index.set[subset - 1][c]; }

// Tiles written as their colour letters, top module first; each becomes five 3-bit colour numbers.
constexpr char kTileLetters[] =
    "CMCMY CMCMG CMCYM CMCYG CMCGM CMCGY CMYCM CMYCY CMYCG CMYMC CMYMY CMYMG CMYGC CMYGM CMYGY CMGCM CMGCY CMGCG "
    "CMGMC CMGMY CMGMG CMGYC CMGYM CMGYG CYCMY CYCMG CYCYM CYCGM CYCGY CYMCM CYMCY CYMCG CYMYC CYMYM CYMYG CYMGC "
    "CYMGM CYMGY CYGCM CYGCY CYGCG CYGMC CYGMY CYGMG CYGYC CYGYM CYGYG CGCMY CGCMG CGCYM CGCYG CGCGY CGMCM CGMCY "
    "CGMCG CGMYC CGMYM CGMYG CGMGC CGMGM CGMGY CGYCM CGYCY CGYCG CGYMC CGYMY CGYMG CGYGC CGYGM CGYGY MCMCY MCMCG "
    "MCMYC MCMYG MCMGC MCMGY MCYCM MCYCY MCYCG MCYMC MCYMY MCYMG MCYGC MCYGM MCYGY MCGCM MCGCY MCGMC MCGMY MCGMG "
    "MCGYC MCGYM MCGYG MYCMC MYCMY MYCMG MYCYC MYCYM MYCYG MYCGC MYCGM MYCGY MYMCY MYMCG MYMYC MYMYG MYMGC MYMGY "
    "MYGCM MYGCY MYGCG MYGMC MYGMY MYGMG MYGYC MYGYM MYGYG MGCMC MGCMY MGCMG MGCYC MGCYM MGCYG MGCGM MGCGY MGMCY "
    "MGMCG MGMYC MGMYG MGMGC MGMGY MGYCM MGYCY MGYCG MGYMC MGYMY MGYMG MGYGC MGYGM MGYGY YCMCM YCMCY YCMCG YCMYC "
    "YCMYM YCMYG YCMGC YCMGM YCMGY YCYCM YCYCG YCYMC YCYMG YCYGC YCYGM YCGCM YCGCY YCGCG YCGMC YCGMY YCGMG YCGYC "
    "YCGYM YCGYG YMCMC YMCMY YMCMG YMCYC YMCYM YMCYG YMCGC YMCGM YMCGY YMYCM YMYCG YMYMC YMYMG YMYGC YMYGM YMGCM "
    "YMGCY YMGCG YMGMC YMGMY YMGMG YMGYC YMGYM YMGYG YGCMC YGCMY YGCMG YGCYC YGCYM YGCYG YGCGC YGCGM YGCGY YGMCM "
    "YGMCY YGMCG YGMYC YGMYM YGMYG YGMGC YGMGM YGMGY YGYCM YGYCG YGYMC YGYMG YGYGC YGYGM GCMCM GCMCY GCMCG GCMYC "
    "GCMYM GCMYG GCMGC GCMGM GCMGY GCYCM GCYCY GCYCG GCYMC GCYMY GCYMG GCYGC GCYGM GCYGY GCGCY GCGMC GCGMY GCGYC "
    "GCGYM GMCMC GMCMY GMCMG GMCYC GMCYM GMCYG GMCGC GMCGM GMCGY GMYCM GMYCY GMYCG GMYMC GMYMY GMYMG GMYGC GMYGM "
    "GMYGY GMGCM GMGCY GMGMC GMGMY GMGYC GMGYM GYCMC GYCMY GYCMG GYCYC GYCYM GYCYG GYCGC GYCGM GYCGY GYMCM GYMCY "
    "GYMCG GYMYC GYMYM GYMYG GYMGC GYMGM GYMGY GYGCM GYGCY GYGMC GYGMY GYGYC GYGYM YGYGY YCYCY";
constexpr char kDccuLetters[] =
    "YCMGM YCYGM YCGYM YMCYM YMCGM YMYCM YMYGM YMGCM YMGYM YGCYM YGCGM YGMCM YGMYM YGMGM YGYCM YGYGM YCMCG YCMYG "
    "YCYMG YCGCG YMCYG YMYCG YMYMG YMGCG YMGMG YMGYG YGCMG YGCYG YGMCG YGMYG YGYCG YGYMG";
constexpr char kDcclLetters[] =
    "GCMYC GCMGC GCYMC GCYGC GCGMC GCGYC GMCMC GMCYC GMCGC GMYMC GMYGC GMGMC GYCMC GYCGC GYMYC GYGMC MCMYC MCMGC "
    "MCYMC MCYGC MCGMC MCGYC MYCMC MYCYC MYCGC MYMGC MYGMC MYGYC MGCMC MGCYC MGMYC MGYMC";

// The search starts at 1, so entry 0 of the colour string never matches. A letter that is not
// found gives -1, which would spoil the packed tile value.
constexpr int colour_number(char letter) {
    for (int i = 1; ultra_colour[i]; i++) {
        if (ultra_colour[i] == letter) return i;
    }
    return -1;
}

template <int N>
struct tile_table {
    unsigned short v[N];
};
template <int N>
constexpr tile_table<N> make_tiles(const char *letters) {
    tile_table<N> t{};
    for (int i = 0; i < N; i++) {
        int value = 0;
        // Entries are six characters apart, five letters and a space. Each letter shifts the value
        // up by three bits, so CMCMY gives octal 13135 and a tile fills 15 bits.
        for (int k = 0; k < 5; k++) value = value << 3 | colour_number(letters[6 * i + k]);
        t.v[i] = static_cast<unsigned short>(value);
    }
    return t;
}
constexpr auto tiles = make_tiles<285>(kTileLetters);
constexpr auto dccu = make_tiles<32>(kDccuLetters);
constexpr auto dccl = make_tiles<32>(kDcclLetters);
// The last entry has no trailing space, but the string's terminating zero takes its place, so the
// size is exactly six bytes per tile.
static_assert(sizeof kTileLetters == 285 * 6 && sizeof kDccuLetters == 32 * 6 && sizeof kDcclLetters == 32 * 6,
              "tile lists of 285 and 32 entries");
static_assert(tiles.v[0] == 013135 && tiles.v[284] == 051515, "tile colours, top module in the high bits");

// Indexed by level - 1. The first entry is not read, since plan_ecc returns early for level 1.
constexpr int kec[6] = {0, 1, 2, 4, 6, 8};
// Smallest grid width for 2, 3, 4 and 5 tile rows. place_tiles subtracts it, so the column-count
// tiles hold only the excess over this minimum.
constexpr int ultra_mincols[4] = {5, 13, 23, 30};

// Powers of the primitive element 3 in GF(283).
struct power_table {
    unsigned short v[kGF];
};
constexpr power_table make_powers() {
    power_table t{};
    t.v[0] = 1;
    // Each power is three times the one before, reduced at once: v[5] is 243 and v[6] is 729 % 283
    // = 163.
    for (int i = 1; i < kGF; i++) t.v[i] = static_cast<unsigned short>(t.v[i - 1] * 3 % kGF);
    return t;
}
constexpr power_table kPowers = make_powers();

bool starts_with(const unsigned char *data, int length, int position, const char *text) {
    const int n = static_cast<int>(std::strlen(text));
    // The length test comes first, so the comparison cannot read past the input.
    return position + n <= length && std::memcmp(data + position, text, static_cast<size_t>(n)) == 0;
}

// The fragment at the position with the highest index ("http://www." over "http://"), or -1.
int fragment_at(const unsigned char *data, int length, int position) {
    // The downward order matters wherever one fragment begins another: ".aspx" (21) must win over
    // ".asp" (20), and ".html" (24) over ".htm" (23).
    for (int i = 26; i >= 0; i--) {
        if (starts_with(data, length, position, fragment[i])) return i;
    }
    return -1;
}

int fragment_length(int index) { return static_cast<int>(std::strlen(fragment[index])); }

// ---------------------------------------------------------------------------------------------
// Mode look-aheads

struct coder {
    const unsigned char *data;
    int length;
    bool gs1;
    bool debug;
    // The mode set up by the start codewords. It decides what is needed to reach ASCII after C43
    // has been left.
    mode base = kEightBit;
    // The mode in force at the next byte. Look-aheads only read it; select_modes and encode_run
    // move it on.
    mode current = kEightBit;
};

// Result of trying one mode on a stretch of input. The codewords include any mode switch, so the
// efficiency already charges for it; a segment that took no bytes has no codewords and scores 0.
struct segment {
    std::vector<int> cw;
    int consumed = 0;
    double efficiency() const { return cw.empty() ? 0.0 : static_cast<double>(consumed) / cw.size(); }
};

// 1 when the next three characters hold more of the other C43 subset than of this one; a fragment is
// looked past, and the look stops at a byte that C43 cannot hold.
bool c43_should_latch_other(const unsigned char *data, int length, int position, int subset, bool gs1) {
    const int other = 3 - subset;
    int end = position + 3;
    int count = 0, other_count = 0;
    for (int i = position; i < end && i < length; i++) {
        const unsigned char c = data[i];
        if (c < 32 || c > 126 || (gs1 && c == '[')) break;
        const int frag = fragment_at(data, length, i);
        if (frag >= 0 && frag != kFragFile) {
            // The window grows by the length of the fragment, so three ordinary characters are
            // still looked at beyond it.
            end += fragment_length(frag);
            i += fragment_length(frag) - 1;
            continue;
        }
        count += c43_in(subset, c) >= 0;
        other_count += c43_in(other, c) >= 0;
    }
    // A tie keeps the present subset. In set 1, "aBC" counts 2 against 1 and needs just a shift,
    // while "abC" counts 1 against 2 and latches.
    return other_count > count;
}

// The zero test is needed because strchr also finds the terminating zero, which would make a zero
// byte count as a digit.
bool is_ultra_digit(unsigned char c) { return c && std::strchr(ultra_digit, c); }

// ASCII mode from `start` to `end`: digit, comma and slash pairs in one codeword, other bytes below 128
// as their value; a byte of 128 or more ends the mode.
segment look_ahead_ascii(const coder &k, int start, int end) {
    segment s;
    if (k.current == kEightBit) s.cw.push_back(267);
    if (k.current == kC43) {
        s.cw.push_back(282);
        // 282 leaves C43 for the base mode. If that is 8-bit, a second switch, 267, is needed to
        // go on into ASCII.
        if (k.base == kEightBit) s.cw.push_back(267);
    }
    int i = start;
    while (i < end && i < k.length) {
        const unsigned char c = k.data[i];
        if (i + 1 < end && i + 1 < k.length && is_ultra_digit(c) && is_ultra_digit(k.data[i + 1])) {
            const unsigned char d = k.data[i + 1];
            const bool c_digit = c >= '0' && c <= '9', d_digit = d >= '0' && d <= '9';
            // Stays -1 for pairs with no digit in them, such as ",," or "//"; their first
            // character is then written singly. "42" gives 128 + 42 = 170, "7," gives 235 and "/3"
            // gives 262.
            int value = -1;
            if (c_digit && d_digit) value = 128 + 10 * (c - '0') + (d - '0');
            if (c_digit && d == ',') value = 228 + (c - '0');
            if (c == ',' && d_digit) value = 238 + (d - '0');
            if (c_digit && d == '/') value = 248 + (c - '0');
            if (c == '/' && d_digit) value = 259 + (d - '0');
            if (value >= 0) {
                s.cw.push_back(value);
                i += 2;
                continue;
            }
        }
        if (c >= 128) break;
        s.cw.push_back(k.gs1 && c == '[' ? 272 : c);
        i++;
    }
    s.consumed = i - start;
    // Nothing was taken, so the switch codewords must go too; otherwise a caller could emit a
    // switch with no data after it.
    if (s.consumed == 0) s.cw.clear();
    return s;
}

// The switch into C43 from the current mode; from 8-bit a URL or scheme at the start is part of it.
int c43_switch(const coder &k, int start, int subset, int *skip) {
    *skip = 0;
    if (k.current == kAscii) return subset == 1 ? 278 : 280;
    const int frag = fragment_at(k.data, k.length, start);
    struct scheme {
        int fragment, codeword, length;
    };
    static constexpr scheme kSchemes[] = {{0, 279, 7}, {2, 279, 7},  {1, 280, 8},  {3, 280, 8},
                                          {4, 281, 6}, {17, 276, 7}, {18, 277, 4}, {26, 278, 5}};
    for (const scheme &s : kSchemes) {
        if (s.fragment == frag) {
            *skip = s.length;
            return s.codeword;
        }
    }
    return subset == 1 ? 260 : 266;
}

// C43 mode from `start` to `end`: values 0 to 42, three of them in two codewords.
segment look_ahead_c43(const coder &k, int start, int end, int subset) {
    // Collects C43 values first and packs them at the end. Value 40 shifts to the other subset for
    // one character, 42 latches to it, and 41 introduces a set 3 character or a fragment. A
    // fragment that begins before the end is taken whole, so the bytes consumed can run past it.
    segment s;
    int i = start;
    if (k.current != kC43) {
        int skip;
        const int sw = c43_switch(k, start, subset, &skip);
        s.cw.push_back(sw);
        i += skip;
        // A switch that carries a scheme has no subset of its own: subset 1 follows it.
        if (skip) subset = 1;
    }
    // Number of switch codewords, 0 or 1; the debug listing starts after them.
    const int header = static_cast<int>(s.cw.size());
    std::vector<int> values;
    while (i < end && i < k.length) {
        const unsigned char c = k.data[i];
        if (k.gs1 && c == '[') break;
        const int frag = fragment_at(k.data, k.length, i);
        if (frag >= 0 && frag != kFragFile) {
            values.push_back(41);
            // After 41, values 0 to 18 are the first fragments, 19 to 35 the 17 characters of set
            // 3, and 36 to 42 fragments 19 to 25. The three ranges fill 0 to 42 without overlap,
            // so the offsets here and in the set 3 branch depend on each other.
            values.push_back(frag <= 18 ? frag : frag + 17);
            i += fragment_length(frag);
            continue;
        }
        const int other = 3 - subset;
        if (c43_in(subset, c) >= 0) {
            values.push_back(c43_in(subset, c));
        } else if (c43_in(other, c) >= 0) {
            // A latch costs one value and lasts, whereas a shift costs one value for every
            // character. With "Abc" from subset 1 the values are 0, 42, 1, 2: the latch before 'b'
            // also serves 'c'.
            if (c43_should_latch_other(k.data, k.length, i, subset, k.gs1)) {
                values.push_back(42);
                subset = other;
            } else {
                values.push_back(40);
            }
            values.push_back(c43_in(other, c));
        } else if (c43_in(3, c) >= 0) {
            values.push_back(41);
            values.push_back(c43_in(3, c) + 19);
        } else {
            break;
        }
        i++;
    }
    s.consumed = i - start;
    if (s.consumed == 0) {
        s.cw.clear();
        return s;
    }
    while (values.size() % 3) values.push_back(42);
    for (size_t v = 0; v < values.size(); v += 3) {
        // Three base-43 digits as one number, split by 282. Values 0, 42, 1 give 1807, hence
        // codewords 6 and 115. The largest number, 79506, gives 281 and 264, so no data codeword
        // reaches 282, which marks the end of C43.
        const int u = 1849 * values[v] + 43 * values[v + 1] + values[v + 2];
        s.cw.push_back(u / 282);
        s.cw.push_back(u % 282);
    }
    if (k.debug) {
        std::printf("C43 codewords %.*s: (%d)", s.consumed, reinterpret_cast<const char *>(k.data + start),
                    static_cast<int>(s.cw.size()));
        for (size_t v = header; v < s.cw.size(); v++) std::printf(" %d", s.cw[v]);
        std::printf("\n");
    }
    return s;
}

// Begins in subset 2 only if the next characters clearly favour it, comparing from the viewpoint
// of subset 1.
int c43_start_subset(const coder &k, int position) {
    return c43_should_latch_other(k.data, k.length, position, 1, k.gs1) ? 2 : 1;
}

// Marks each byte "a", "c" or "8" by the best bytes-per-codeword over a 12-byte window.
std::vector<char> select_modes(coder k, int start) {
    // Bytes before the start keep the '8' mark, but encode_runs does not look at them.
    std::vector<char> marks(static_cast<size_t>(k.length), '8');
    int p = start;
    while (p < k.length) {
        const int end = p + 12 < k.length ? p + 12 : k.length;
        // Both trials start from the current mode, so staying in a mode costs nothing while
        // changing it lowers the score. The coder was passed by value, which leaves the caller's
        // mode untouched for the real encoding.
        const segment ascii = look_ahead_ascii(k, p, end);
        const segment c43 = look_ahead_c43(k, p, end, c43_start_subset(k, p));
        const int window = end - p;
        // One codeword per byte, plus one for the switch if another mode is active: 12 bytes score
        // 12/13, about 0.92, against 1.0 when already in 8-bit.
        const double eight = static_cast<double>(window) / (window + (k.current == kEightBit ? 0 : 1));
        const double a = ascii.efficiency(), c = c43.efficiency();
        // C43 must beat both others outright. Eight digits in ASCII mode take 4 codewords and
        // score 2.0, while C43 without fragments cannot exceed 1.5.
        if (c > a && c > eight) {
            for (int i = p; i < p + c43.consumed && i < k.length; i++) marks[i] = 'c';
            p += c43.consumed;
            k.current = kC43;
        } else if (eight > a && eight > c) {
            // Moves on by one byte only, so the choice is made afresh at the next one, whereas the
            // other modes mark all the bytes their trial consumed.
            marks[p++] = '8';
            k.current = kEightBit;
        } else {
            // Ties end up here. ASCII takes nothing only at a byte of 128 or more, where C43 also
            // scores 0 and 8-bit has already won, so this branch consumes at least one byte and
            // the loop ends.
            for (int i = p; i < p + ascii.consumed && i < k.length; i++) marks[i] = 'a';
            p += ascii.consumed;
            k.current = kAscii;
        }
    }
    if (k.debug) std::printf("Mode: %.*s (%d)\n", k.length - start, marks.data() + start, k.length - start);
    return marks;
}

// ---------------------------------------------------------------------------------------------
// Codewords

// Appends the codewords of the run starting at `p` and returns the bytes it took.
int encode_run(coder &k, char letter, int p, int end, std::vector<int> &cw) {
    if (letter == 'a') {
        const segment s = look_ahead_ascii(k, p, end);
        if (s.consumed) {
            cw.insert(cw.end(), s.cw.begin(), s.cw.end());
            k.current = kAscii;
            return s.consumed;
        }
    } else if (letter == 'c') {
        segment s = look_ahead_c43(k, p, end, c43_start_subset(k, p));
        if (s.consumed) {
            // Short segments have their own switches, by the number of codewords they hold.
            const int n = static_cast<int>(s.cw.size());
            // The count includes the switch, so 5 to 11 means 4 to 10 data codewords. When C43 is
            // already active the first codeword is data and could happen to equal 260, so it must
            // be left alone.
            if (n >= 5 && n <= 11 && k.current != kC43) {
                // The count is odd here, one switch plus pairs: 5, 7, 9 and 11 select 256, 257,
                // 258 and 259.
                if (s.cw[0] == 260) s.cw[0] = 256 + (n - 5) / 2;
                if (s.cw[0] == 266) s.cw[0] = 262 + (n - 5) / 2;
                // The mode test matters because from 8-bit mode 278 is the switch that stands for
                // "file:".
                if (s.cw[0] == 278 && k.current == kAscii) s.cw[0] = 274 + (n - 5) / 2;
            }
            cw.insert(cw.end(), s.cw.begin(), s.cw.end());
            k.current = kC43;
            return s.consumed;
        }
    }
    // 8-bit, also the fallback for a byte that the marked mode could not take.
    if (k.current != kEightBit) cw.push_back(282);
    k.current = kEightBit;
    int i = p;
    // Takes the first byte unconditionally. In the fallback the letter is not '8', so just that
    // byte is written and the marked mode gets another try at the next one.
    do {
        cw.push_back(k.gs1 && k.data[i] == '[' ? 268 : k.data[i]);
        i++;
    } while (letter == '8' && i < end);
    return i - p;
}

void encode_runs(coder &k, int start, const std::vector<char> &marks, std::vector<int> &cw) {
    int p = start;
    while (p < k.length) {
        int end = p + 1;
        while (end < k.length && marks[end] == marks[p]) end++;
        // Advances by what was really consumed, not to the end of the run; leftover bytes are
        // picked up as a new run under their own marks.
        p += encode_run(k, marks[p], p, end, cw);
    }
}

// Writes the opening codewords for the ECI number. None of the branches puts 272 or 273 first, so
// start_codewords derives an 8-bit base from each of them. The flag reports an opening of 257,
// which a URL scheme may replace.
void eci_start(const vorn_symbol *symbol, std::vector<int> &cw, bool *fragment_start) {
    const int eci = symbol->eci;
    *fragment_start = false;
    if (eci >= 4 && eci <= 13) {
        cw.push_back(eci + 254);
    } else if (eci >= 15 && eci <= 18) {
        cw.push_back(eci + 253);
    } else if (eci >= 19 && eci <= 898) {
        cw.push_back(275 + eci / 256);
        // Split in base 256: ECI 898 becomes 275 + 3 = 278 followed by 130.
        cw.push_back(eci % 256);
    } else if (eci == 899) {
        cw.push_back(280);
    } else if (eci >= 900 && eci <= 9999) {
        // The number goes out as two-digit pairs offset by 128, the same values ASCII mode uses
        // for digit pairs: ECI 1234 gives 140 and 162.
        cw.insert(cw.end(), {257, 274, eci / 100 + 128, eci % 100 + 128});
        *fragment_start = true;
    } else if (eci >= 10000) {
        cw.insert(cw.end(), {257, 275, eci / 10000 + 128, eci % 10000 / 100 + 128, eci % 100 + 128});
        *fragment_start = true;
    } else {
        cw.push_back(257);  // 0 to 3 and 14
        *fragment_start = true;
    }
}

// Start codewords; returns the first data byte. The base mode is set in the coder.
int start_codewords(const vorn_symbol *symbol, coder &k, bool compress, std::vector<int> &cw) {
    bool eight_bit_state = false;
    // Scans the whole input, because one byte of 128 or more is enough to rule out an ASCII start.
    for (int i = 0; i < k.length; i++) eight_bit_state = eight_bit_state || k.data[i] >= 128;
    const bool reader_init = symbol->output_options & VORN_READER_INIT;
    bool fragment_start = false;
    if (compress) {
        // Reader initialisation takes precedence: the ECI number and the GS1 opening are not
        // written, and no URL scheme is folded in.
        if (reader_init) {
            cw.insert(cw.end(), {eight_bit_state ? 257 : 272, eight_bit_state ? 269 : 271});
        } else if (eight_bit_state) {
            eci_start(symbol, cw, &fragment_start);
        } else if (k.gs1) {
            cw.push_back(273);
        } else {
            cw.push_back(272);
            fragment_start = true;
        }
    } else {
        if (reader_init) {
            const bool ascii = k.gs1 && !eight_bit_state;
            cw.insert(cw.end(), {ascii ? 272 : 257, ascii ? 271 : 269});
        } else if (k.gs1 && !eight_bit_state) {
            cw.push_back(273);
        } else {
            eci_start(symbol, cw, &fragment_start);
        }
    }
    // Must be read before the scheme replacement below, which overwrites the first codeword.
    k.base = cw[0] == 272 || cw[0] == 273 ? kAscii : kEightBit;

    int start = 0;
    if (fragment_start) {
        // Replaces only the first codeword; ECI codewords after it stay. The scheme's 7 or 8 bytes
        // are then skipped as data, and the base becomes 8-bit even if the opening was 272.
        if (starts_with(k.data, k.length, 0, "http://")) cw[0] = 281, start = 7;
        if (starts_with(k.data, k.length, 0, "https://")) cw[0] = 282, start = 8;
        if (start) k.base = kEightBit;
    }
    k.current = k.base;
    return start;
}

// A structured carrier message "[)>" RS "06" GS ... RS EOT keeps only its body.
bool carrier_message(const coder &k) {
    static constexpr unsigned char kHeader[7] = {'[', ')', '>', 0x1E, '0', '6', 0x1D};
    // Seven header and two trailer bytes make 9 the shortest match, which also keeps the two reads
    // from the end clear of the header. The body may be empty.
    return k.length >= 9 && std::memcmp(k.data, kHeader, 7) == 0 && k.data[k.length - 2] == 0x1E &&
           k.data[k.length - 1] == 0x04;
}

// ---------------------------------------------------------------------------------------------
// Error correction and layout

struct ecc_plan {
    int check;  // v
    int q;
};

// Level 1 gives a fixed 3 check codewords; levels outside 1 to 6 are treated like level 3.
// Otherwise the count grows with every started 25 message codewords: d = 30 at level 3 makes 2
// blocks, so 9 check codewords and q = 6. In each case q is the check count minus 3.
ecc_plan plan_ecc(int level, int d) {
    if (level == 1) return {3, 0};
    const int k = level >= 2 && level <= 6 ? kec[level - 1] : 2;
    const int blocks = (d + 24) / 25;
    return {blocks * k + 5, blocks * k + 2};
}

// Check codewords over GF(283), g(x) = (x - 3)(x - 3^2)...(x - 3^v), highest coefficient first.
std::vector<int> check_codewords(const std::vector<int> &message, int v) {
    std::vector<int> gen(static_cast<size_t>(v) + 1, 0);
    gen[0] = 1;
    for (int i = 1; i <= v; i++) {
        // Runs downward because gen[j - 1] must still hold the coefficient from the previous
        // factor. Adding kGF before the last reduction keeps the difference from going negative.
        for (int j = i; j >= 1; j--) gen[j] = (gen[j] + kGF - kPowers.v[i] * gen[j - 1] % kGF) % kGF;
    }
    std::vector<int> rem(static_cast<size_t>(v), 0);
    for (int m : message) {
        // One step of long division: f is the leading coefficient, and f times the generator is
        // subtracted while the remainder moves up one place.
        const int f = (m + rem[0]) % kGF;
        for (int j = 0; j < v - 1; j++) rem[j] = (rem[j + 1] + kGF - gen[j + 1] * f % kGF) % kGF;
        rem[v - 1] = (kGF - gen[v] * f % kGF) % kGF;
    }
    // Negated so that message and check codewords together form a multiple of the generator. In a
    // prime field, unlike a binary one, subtraction is not the same as addition.
    for (int &r : rem) r = (kGF - r) % kGF;
    return rem;
}

// Writes the five modules downward from the given row; the first takes the top three bits of the
// tile value.
void put_tile(vorn_symbol *symbol, int top, int column, int tile) {
    for (int m = 0; m < 5; m++) {
        symbol->encoded_data[top + m][column] = static_cast<unsigned char>((tile >> (3 * (4 - m))) & 7);
    }
}

bool is_clock_column(int x) { return x == 19 || x == 35 || x == 51; }

void draw_frame(vorn_symbol *symbol, int h, int w, int r, int grid_columns) {
    constexpr unsigned char K = 7, W = 8;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) symbol->encoded_data[y][x] = W;
    }
    for (int x = 0; x < w; x++) symbol->encoded_data[0][x] = symbol->encoded_data[h - 1][x] = K;
    for (int y = 0; y < h; y++) {
        symbol->encoded_data[y][0] = symbol->encoded_data[y][3] = symbol->encoded_data[y][w - 1] = K;
        // The clock marks are black on even rows only, giving an alternating pattern beside the
        // solid columns.
        if (y % 2) continue;
        symbol->encoded_data[y][1] = K;
        for (int x : {19, 35, 51}) {
            // Clock columns at or beyond the right border do not exist in narrower symbols.
            if (x < w - 1) symbol->encoded_data[y][x] = K;
        }
    }
    const int last = (grid_columns & ~1) + 5;
    for (int t = 1; t < r; t++) {
        // Rows 6, 12 and so on separate the tile rows and carry black dots on odd columns. Tiles
        // start one row below, so they do not overwrite them.
        for (int x = 5; x <= last && x < w; x += 2) symbol->encoded_data[6 * t][x] = K;
    }
}

void place_tiles(vorn_symbol *symbol, int r, int grid_columns, const std::vector<int> &order) {
    // Excess grid width, used as index into both column-count tables. For the sizes size_for can
    // produce within the capacity limit it runs from 0 to 30, inside the 32 entries.
    const int v = grid_columns - ultra_mincols[r - 2];
    // Top rows of the two column-count tiles by number of tile rows. The pair sits around the
    // middle row: with three tile rows they cover rows 4 to 8 and 10 to 14 of 19.
    static constexpr int kUpper[4] = {1, 4, 7, 10}, kLower[4] = {7, 10, 13, 16};
    put_tile(symbol, kUpper[r - 2], 2, dccu.v[v]);
    put_tile(symbol, kLower[r - 2], 2, dccl.v[v]);
    int x = 5;
    for (size_t i = 0; i < order.size(); i++) {
        // Tiles fill a column from top to bottom before moving right, stepping over clock columns.
        const int t = static_cast<int>(i % r);
        if (t == 0 && i) x++;
        if (is_clock_column(x)) x++;
        put_tile(symbol, 6 * t + 1, x, tiles.v[order[i]]);
    }
}

// Start codewords and data codewords, by mode selection under compression or GS1, else 8-bit.
std::vector<int> data_codewords(const vorn_symbol *symbol, unsigned char source[], int length) {
    const bool gs1 = (symbol->input_mode & 0x07) == VORN_GS1_MODE;
    const bool compress = symbol->option_3 == 128;
    coder k{source, length, gs1, (symbol->debug & 1) != 0};
    std::vector<int> cw;
    cw.reserve(static_cast<size_t>(length) * 2 > 283 ? static_cast<size_t>(length) * 2 : 283);
    int start = start_codewords(symbol, k, compress, cw);
    if (carrier_message(k)) {
        cw.push_back(k.base == kEightBit ? 271 : 273);
        // The match begins with '[', so no URL scheme was skipped and start was still 0.
        // Shortening the length drops the two trailer bytes.
        start = 7;
        k.length -= 2;
    }
    if (compress || gs1) {
        encode_runs(k, start, select_modes(k, start), cw);
    } else {
        // Raw bytes need no switch: without compression and GS1, the start codewords leave an
        // 8-bit base.
        for (int i = start; i < k.length; i++) cw.push_back(k.data[i]);
    }
    if (k.debug) std::printf("Codewords returned = %d\n", static_cast<int>(cw.size()));
    return cw;
}

struct symbol_size {
    int tile_rows;
    int tile_columns;
    int pads;
    int grid_columns;  // tile columns and clock columns
};

// Expects message plus check codewords; the 3 added are the T, separator and closing check-count
// tiles. A total of 40 gives 3 rows of 15 columns, 45 tiles for 43 needed, hence 2 pads.
symbol_size size_for(int total) {
    symbol_size z;
    z.tile_rows = total >= 162 ? 5 : total >= 85 ? 4 : total >= 38 ? 3 : 2;
    z.tile_columns = (total + 3 + z.tile_rows - 1) / z.tile_rows;
    z.pads = z.tile_rows * z.tile_columns - (total + 3);
    // Counts the clock columns passed. The first lies after 14 tile columns and the next ones
    // after 15 more each, so the 15th, 30th and 45th tile columns each add one.
    z.grid_columns = z.tile_columns + z.tile_columns / 15;
    return z;
}

// cw0, D, the check codewords, T, 283, Q, the other codewords, pads 284, and v.
std::vector<int> tile_order(const std::vector<int> &cw, const ecc_plan &ecc, int pads, bool debug) {
    // Length of the checked message, counting this number itself and Q as well as all of cw; it
    // must equal the d used for the plan.
    const int d = static_cast<int>(cw.size()) + 2;
    // The check covers cw0, D, Q and the rest in this order, which differs from the tile order,
    // where the check codewords come early. T, 283, the pads and the closing count are not
    // covered.
    std::vector<int> message{cw[0], d, ecc.q};
    message.insert(message.end(), cw.begin() + 1, cw.end());
    const std::vector<int> check = check_codewords(message, ecc.check);

    std::vector<int> order{cw[0], d};
    order.insert(order.end(), check.begin(), check.end());
    order.insert(order.end(), {d + ecc.check, 283, ecc.q});
    order.insert(order.end(), cw.begin() + 1, cw.end());
    order.insert(order.end(), static_cast<size_t>(pads), 284);
    order.push_back(ecc.check);
    if (debug) {
        std::printf("Rearranged codewords with ECC:\n");
        for (int t : order) std::printf("%d ", t);
        std::printf("\n");
    }
    return order;
}

int ultracode_impl(vorn_symbol *symbol, unsigned char source[], int length) {
    if (symbol->eci >= 811800) {
        return fail_with(symbol, VORN_ERROR_INVALID_OPTION, "590: ECI value not supported by Ultracode");
    }
    const bool debug = symbol->debug & 1;
    const std::vector<int> cw = data_codewords(symbol, source, length);

    const int d = static_cast<int>(cw.size()) + 2;
    const ecc_plan ecc = plan_ecc(symbol->option_1, d);
    const int total = d + ecc.check;
    // Keeps D and T valid codewords and limits the symbol to 5 rows by 57 tile columns, 60 with
    // clock columns. It must stand before tile_order and the drawing, which rely on these bounds.
    if (total + 3 > 282) {
        return fail_with(symbol, VORN_ERROR_TOO_LONG, "591: Data too long for selected error correction capacity");
    }
    const symbol_size z = size_for(total);
    if (debug) {
        std::printf("ECC codewords: %d\n", ecc.check);
        std::printf("Calculated size is %d rows by %d columns\n", z.tile_rows, z.grid_columns);
    }
    const std::vector<int> order = tile_order(cw, ecc, z.pads, debug);

    // Height is five modules per tile row plus a separating row, and one closing border. Width
    // adds five columns on the left and the right border to the grid.
    const int h = 6 * z.tile_rows + 1, w = z.grid_columns + 6;
    draw_frame(symbol, h, w, z.tile_rows, z.grid_columns);
    place_tiles(symbol, z.tile_rows, z.grid_columns, order);
    if (debug) std::printf("DCC: %d\n", z.grid_columns - ultra_mincols[z.tile_rows - 2]);
    for (int y = 0; y < h; y++) symbol->row_height[y] = 1;
    symbol->rows = h;
    symbol->width = w;
    return 0;
}

}  // namespace

// Turns a failed vector allocation into an error code, so that exception does not reach the
// caller. The last allocations happen before draw_frame, so the grid, rows and width are not yet
// touched when one fails.
int ultracode(vorn_symbol *symbol, unsigned char source[], int length) {
    try {
        return ultracode_impl(symbol, source, length);
    } catch (const std::bad_alloc &) {
        return fail_with(symbol, VORN_ERROR_MEMORY, "592: Insufficient memory");
    }
}
