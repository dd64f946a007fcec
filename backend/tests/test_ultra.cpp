// Ultracode: no reader here knows it, so the tests read each colour grid back with their own reader,
// written from the symbology's rules: the frame, clock marks and column-count tiles are checked, the
// tiles are looked up, the Reed-Solomon check words over GF(283) verified, and the start codewords
// and the 8-bit, ASCII and C43 modes decoded back to the data. Every raster and vector format is
// shown to draw the colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "fixtures.h"
#include "render_fixtures.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Reader

constexpr char kLetters[] = "0CBMRYGKW";  // colour numbers 1 to 8
// These are indexes into kLetters, where K is at 7 and W at 8. The frame, clock and separator
// checks in read_ultra compare raw module values against them.
constexpr int K = 7, W = 8;

// Tile patterns as the symbology lists them, top module first.
const char *const kTileList =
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
// The upper and lower lists hold 32 patterns each, and a pattern's position is the column-count
// value. The two lists are parallel: value 3 is YMCYM here and GCYGC in the lower list.
const char *const kDccuList =
    "YCMGM YCYGM YCGYM YMCYM YMCGM YMYCM YMYGM YMGCM YMGYM YGCYM YGCGM YGMCM YGMYM YGMGM YGYCM YGYGM YCMCG YCMYG "
    "YCYMG YCGCG YMCYG YMYCG YMYMG YMGCG YMGMG YMGYG YGCMG YGCYG YGMCG YGMYG YGYCG YGYMG";
const char *const kDcclList =
    "GCMYC GCMGC GCYMC GCYGC GCGMC GCGYC GMCMC GMCYC GMCGC GMYMC GMYGC GMGMC GYCMC GYCGC GYMYC GYGMC MCMYC MCMGC "
    "MCYMC MCYGC MCGMC MCGYC MYCMC MYCYC MYCGC MYMGC MYGMC MYGYC MGCMC MGCYC MGMYC MGYMC";

// Entries are five letters and a space, so the scan steps by 6 and n is the entry number: "YMCYM"
// sits at offset 18 of kDccuList and gives 3. Every list literal must keep its trailing space
// where another follows, or all later entries shift. Letters that match no entry, such as a tile
// with black or white in it, give -1.
int index_in(const char *list, const std::string &letters) {
    const std::string all = list;
    for (size_t i = 0, n = 0; i < all.size(); i += 6, n++) {
        if (all.compare(i, 5, letters) == 0) return static_cast<int>(n);
    }
    return -1;
}

// Indexed by tile rows minus 2. The column-count tiles store the number of columns above this
// minimum, so 8 columns in a two-row symbol are stored as 3.
constexpr int kMinCols[4] = {5, 13, 23, 30};

// The order is the encoding: c43_state::value reaches entries 0 to 18 directly and the later ones
// with an offset of 17, so an entry inserted in the middle would change what every later value
// means.
const char *const kFragments[27] = {"http://", "https://", "http://www.", "https://www.", "ftp://", "www.", ".com",
                                    ".edu",    ".gov",     ".int",        ".mil",         ".net",   ".org", ".mobi",
                                    ".coop",   ".biz",     ".info",       "mailto:",      "tel:",   ".cgi", ".asp",
                                    ".aspx",   ".php",     ".htm",        ".html",        ".shtml", "file:"};
// The first two sets have 40 characters each, for values 0 to 39, which leaves 40 and up free for
// shifts and latches. The third has 17 and is reached through prefix 41, as values 19 to 35.
const char *const kC43Sets[3] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,%", "abcdefghijklmnopqrstuvwxyz:/?#[]@=_~!.,-",
                                 "{}`()\"+'<>|$;&\\^*"};

// The result of one read. When ok is false, why names the first check that failed and the other
// fields hold whatever had been filled in by then, so tests look at ok first. In a good reading t
// is d + v.
struct ultra_reading {
    bool ok = false;
    std::string why;
    int tile_rows = 0, tile_columns = 0;
    std::vector<int> tiles;
    int d = 0, q = 0, v = 0, t = 0, pads = 0;
    // D and Q are left out here, though d counts them: "ABC" has four entries and d = 6.
    std::vector<int> codewords;  // cw0 and the other data codewords
    int eci = -1;
    bool reader_init = false, gs1 = false, carrier = false;
    std::string bytes;  // FNC1 as "["
};

// Plain repeated multiplication is enough for the small exponents used. The remainder is taken at
// each step, so r stays below 283 and the product cannot overflow an int.
int gf283_pow(int a, int e) {
    int r = 1;
    for (int i = 0; i < e; i++) r = r * a % 283;
    return r;
}

// One C43 segment's values, with the shift, set-3 and latch prefixes.
struct c43_state {
    // Either 1 or 2, which is why 3 - subset swaps them and 2 - subset is the array index of the
    // other set.
    int subset = 1;
    // A prefix waiting for its operand, or 0. It survives from one codeword pair to the next,
    // since a prefix may be the last value of a triple.
    int pending = 0;
    // Takes one value at a time. A prefix is stored and produces nothing until the next value
    // arrives; 42 swaps the subset for good, while 40 borrows the other subset for one character.
    // In subset 1 the values 40, 0, 0 therefore give "aA".
    bool value(int v, std::string &out) {
        if (pending == 40) {
            out += kC43Sets[2 - subset][v];
        } else if (pending == 41) {
            // After prefix 41 the range is split in three: 0 to 18 are fragments, 19 to 35 the
            // set-3 characters, and from 36 on the fragments resume at entry 19, so 36 is ".cgi"
            // and 41 is ".html".
            if (v <= 18) {
                out += kFragments[v];
            } else if (v <= 35) {
                out += kC43Sets[2][v - 19];
            } else {
                out += kFragments[v - 17];
            }
        } else if (v < 40) {
            out += kC43Sets[subset - 1][v];
        } else if (v == 42) {
            subset = 3 - subset;
        } else {
            pending = v;
            return true;
        }
        pending = 0;
        return true;
    }
};

// Turns r.codewords, which must not be empty, into r.bytes and the header fields. The order is
// fixed: start codeword, long ECI, reader initialisation, carrier header, then data in three
// modes. It returns false at the first codeword that has no meaning in the current mode.
bool decode_data(ultra_reading &r) {
    const std::vector<int> &m = r.codewords;
    std::string &o = r.bytes;
    size_t i = 1;
    // mode is the current mode; base is the one the start codeword chose, and it is where a
    // finished C43 segment returns to.
    enum { EIGHT, ASCII, C43 } mode = EIGHT, base = EIGHT;
    const int cw0 = m[0];
    if (cw0 >= 258 && cw0 <= 267) {
        // The single-codeword ECIs run from 4 to 13 here and from 15 to 18 in the next branch. ECI
        // 14 has no codeword, hence the different offset: 267 is 13 and 268 is 15.
        r.eci = cw0 - 254;
    } else if (cw0 >= 268 && cw0 <= 271) {
        r.eci = cw0 - 253;
    } else if (cw0 == 272 || cw0 == 273) {
        base = ASCII;
        r.gs1 = cw0 == 273;
    } else if (cw0 >= 275 && cw0 <= 278) {
        if (m.size() < 2) return false;
        // The start codeword gives the multiple of 256 and the next one the rest, so 278, 130 is 3
        // * 256 + 130 = 898. Advancing i keeps the second codeword out of the data.
        r.eci = (cw0 - 275) * 256 + m[i++];
    } else if (cw0 == 280) {
        r.eci = 899;
    } else if (cw0 == 281 || cw0 == 282) {
        // The scheme is part of the data even though it has no codewords of its own, so it has to
        // go out before anything else.
        o += cw0 == 281 ? "http://" : "https://";
    } else if (cw0 != 257) {
        return false;
    }
    if (cw0 == 257 || cw0 == 281 || cw0 == 282) {
        // Larger ECIs follow the 8-bit start codewords as two-digit groups offset by 128: 274,
        // 138, 128 is 10 and 00, ECI 1000. The size test covers both operands before they are
        // read.
        if (i + 2 < m.size() && m[i] == 274) {
            r.eci = (m[i + 1] - 128) * 100 + m[i + 2] - 128;
            i += 3;
        } else if (i + 3 < m.size() && m[i] == 275) {
            // Three groups here: 275, 209, 145, 227 is 81, 17 and 99, ECI 811799.
            r.eci = (m[i + 1] - 128) * 10000 + (m[i + 2] - 128) * 100 + m[i + 3] - 128;
            i += 4;
        }
    }
    // The flags are numbered differently in each base: 271 is the carrier header in 8-bit but
    // reader initialisation in ASCII. So base has to be settled before these two tests, and reader
    // initialisation is looked for first because it precedes the carrier codeword.
    if (i < m.size() && m[i] == (base == EIGHT ? 269 : 271)) r.reader_init = true, i++;
    if (i < m.size() && m[i] == (base == EIGHT ? 271 : 273)) r.carrier = true, i++;
    // The literal is split after \x1e because a hex escape takes in every hex digit that follows
    // it, and would swallow the "06".
    if (r.carrier)
        o += "[)>\x1e"
             "06\x1d";
    mode = base;

    c43_state c43;
    int short_pairs = -1;  // codeword pairs a short C43 switch announces
    int pairs = 0;
    // Starts with a fresh c43_state, so no subset or prefix leaks in from an earlier segment.
    // Passing -1 as the count makes the segment open-ended.
    auto enter_c43 = [&](int subset, int announced_triples) {
        mode = C43;
        c43 = c43_state{};
        c43.subset = subset;
        short_pairs = announced_triples;
        pairs = 0;
    };
    // A segment may end only when no prefix is waiting for its operand and, after a short switch,
    // when exactly the announced number of pairs has been read.
    auto leave_c43 = [&]() {
        if (short_pairs >= 0 && pairs != short_pairs) return false;
        return c43.pending == 0;
    };
    // Indexed by codeword minus 276, in an order that differs from kFragments.
    static const char *const kSchemes[6] = {"mailto:", "tel:", "file:", "http://", "https://", "ftp://"};
    while (i < m.size()) {
        const int v = m[i++];
        if (mode == C43) {
            // 282 closes the segment. A segment entered from ASCII inside an 8-bit symbol returns
            // to 8-bit, not to ASCII, because base is the target.
            if (v == 282) {
                if (!leave_c43()) return false;
                mode = base;
                continue;
            }
            // Data codewords come in pairs of 0 to 281. A lone last codeword or a larger number in
            // either place means the stream is out of step.
            if (i >= m.size() || v > 281 || m[i] > 281) return false;
            // Two base-282 digits are repacked as three base-43 digits, the highest first. "ABC"
            // in subset 1 is 0, 1, 2, that is 0 * 1849 + 1 * 43 + 2 = 45, carried as codewords 0
            // and 45.
            const int u = v * 282 + m[i++];
            pairs++;
            if (!c43.value(u / 1849, o) || !c43.value(u / 43 % 43, o) || !c43.value(u % 43, o)) return false;
        } else if (mode == EIGHT) {
            if (v < 256) {
                o += static_cast<char>(v);
            } else if (v == 268) {
                // FNC1 is written as a bracket, which makes it look the same as a literal one in
                // 8-bit data.
                o += '[';
            } else if (v == 267) {
                mode = ASCII;
            } else if (v >= 256 && v <= 259) {
                // The switch itself announces the length: 256 is two pairs, 259 is five. The
                // lower-case switches 262 to 265 count the same way.
                enter_c43(1, v - 256 + 2);
            } else if (v == 260) {
                enter_c43(1, -1);
            } else if (v >= 262 && v <= 265) {
                enter_c43(2, v - 262 + 2);
            } else if (v == 266) {
                enter_c43(2, -1);
            } else if (v >= 276 && v <= 281) {
                // One codeword both writes the scheme and opens a C43 segment in subset 1, so
                // lower-case text after it needs a shift or latch first.
                o += kSchemes[v - 276];
                enter_c43(1, -1);
            } else {
                return false;
            }
        } else {
            if (v < 128) {
                o += static_cast<char>(v);
            } else if (v < 228) {
                // ASCII codewords from 128 to 227 are the pairs 00 to 99: 140 is 12, written as
                // '1' and '2'. Splitting the pair keeps the leading zero of 00 to 09.
                o += static_cast<char>('0' + (v - 128) / 10);
                o += static_cast<char>('0' + (v - 128) % 10);
            } else if (v < 238) {
                // The next four ranges hold a digit with a comma or slash, ten codewords each: 228
                // on is "0,", 238 on ",0", 248 on "0/" and 259 on "/0". So 243 reads ",5" and 265
                // reads "/6".
                o += static_cast<char>('0' + v - 228);
                o += ',';
            } else if (v < 248) {
                o += ',';
                o += static_cast<char>('0' + v - 238);
            } else if (v < 258) {
                o += static_cast<char>('0' + v - 248);
                o += '/';
            } else if (v >= 259 && v <= 268) {
                o += '/';
                o += static_cast<char>('0' + v - 259);
            } else if (v == 272) {
                o += '[';
            } else if (v == 282 && base == EIGHT) {
                // Leaving ASCII makes sense only when it was entered from 8-bit. In a symbol that
                // started in ASCII, 282 is rejected in this mode.
                mode = EIGHT;
            } else if (v >= 274 && v <= 277) {
                enter_c43(1, v - 274 + 2);
            } else if (v == 278) {
                enter_c43(1, -1);
            } else if (v == 280) {
                enter_c43(2, -1);
            } else {
                return false;
            }
        }
    }
    // The data may stop inside a C43 segment without a closing 282, but the pair count and the
    // pending prefix must still come out right.
    if (mode == C43 && !leave_c43()) return false;
    // The trailer belongs to the carrier codeword read at the start and has no codeword at the
    // end, so it is added once all data are out.
    if (r.carrier) o += "\x1e\x04";
    return true;
}

// Works from the outside in: size, module values, frame and clock, column count, separators,
// tiles, then the codeword layout and the check words. Each stage relies on the ones before it,
// since the column count decides which modules hold tiles. The first mismatch ends the read with
// its reason, and the symbol is not changed.
ultra_reading read_ultra(const vorn_symbol *s) {
    ultra_reading r;
    auto at = [&](int y, int x) { return static_cast<int>(s->encoded_data[y][x]); };
    // Returns a copy of r as filled so far, with ok still false.
    auto fail = [&](const std::string &why) {
        r.why = why;
        return r;
    };
    const int h = s->rows, w = s->width;
    // The height is six times the tile rows plus one: five modules and one separator per tile row,
    // and a closing border. Two to five rows give 13, 19, 25 and 31.
    if (h != 13 && h != 19 && h != 25 && h != 31) return fail("height " + std::to_string(h));
    const int rows = (h - 1) / 6;
    r.tile_rows = rows;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Later steps index kLetters with these values, so the range is checked for every
            // module first. A module left at 0 fails here.
            if (at(y, x) < 1 || at(y, x) > 8) return fail("colour number");
        }
        if (s->row_height[y] != 1) return fail("row height");
    }
    // Frame: black top and bottom rows, black columns 0, 3 and w - 1, clock marks in even rows.
    for (int x = 0; x < w; x++) {
        if (at(0, x) != K || at(h - 1, x) != K) return fail("border row");
    }
    std::vector<bool> clock(static_cast<size_t>(w), false);
    // Column 1 is a clock column, and then every sixteenth from column 19: 19, 35, 51 and so on.
    // The loop stops short of the right border.
    clock[1] = true;
    for (int x = 19; x < w - 1; x += 16) clock[static_cast<size_t>(x)] = true;
    for (int y = 1; y < h - 1; y++) {
        if (at(y, 0) != K || at(y, 3) != K || at(y, w - 1) != K) return fail("border column");
        for (int x = 1; x < w - 1; x++) {
            if (clock[static_cast<size_t>(x)] && at(y, x) != (y % 2 ? W : K)) return fail("clock mark");
        }
    }
    // Column-count tiles.
    auto tile_at = [&](int top, int x) {
        std::string letters;
        for (int k = 0; k < 5; k++) letters += kLetters[at(top + k, x)];
        return letters;
    };
    // The two column-count tiles in column 2 sit on either side of middle row 3 * rows. With two
    // tile rows they start at rows 1 and 7, with three at rows 4 and 10.
    const int upper = index_in(kDccuList, tile_at(3 * rows - 5, 2));
    const int lower = index_in(kDcclList, tile_at(3 * rows + 1, 2));
    // Both tiles must give the same value, so a fault in either one is noticed.
    if (upper < 0 || upper != lower) return fail("column count tiles");
    // This counts every column from 5 up to the right border, clock columns included. The other
    // six are columns 0 to 4 and the border itself.
    const int grid_columns = upper + kMinCols[rows - 2];
    if (w != grid_columns + 6) return fail("width against column count");
    // Separator rows between tile rows, and tiles.
    std::vector<int> data_columns;
    // A clock column takes no tiles, so a wide symbol has fewer tile columns than grid columns.
    for (int x = 5; x < w - 1; x++) {
        if (!clock[static_cast<size_t>(x)]) data_columns.push_back(x);
    }
    r.tile_columns = static_cast<int>(data_columns.size());
    for (int t = 1; t < rows; t++) {
        for (int x = 4; x < w - 1; x++) {
            // Separators alternate, black on odd columns. The clock columns are odd as well and
            // row 6 * t is even, so both rules ask for black there.
            const bool dark = (x % 2 == 1 && x <= (grid_columns & ~1) + 5) || clock[static_cast<size_t>(x)];
            if (at(6 * t, x) != (dark ? K : W)) return fail("separator row");
        }
    }
    // Tiles run down each column before moving right. The order of these two loops is what turns
    // the grid into the codeword sequence.
    for (int x : data_columns) {
        for (int t = 0; t < rows; t++) {
            // A tile's position in the list is its value, 0 to 284. The last two, 283 and 284, lie
            // outside the field and serve as marker and pad.
            const int tile = index_in(kTileList, tile_at(6 * t + 1, x));
            if (tile < 0) return fail("unknown tile");
            r.tiles.push_back(tile);
        }
    }
    // cw0, D, the check words, T, 283, Q, the data, pads 284, v.
    const std::vector<int> &tl = r.tiles;
    // The count of check words is in the very last tile and has to be read first, because it fixes
    // where T, the 283 tile and Q are. "ABC" fills 16 tiles: 257, 6, seven check words, 13, 283,
    // 4, 65, 66, 67 and 7.
    r.v = tl.back();
    r.d = tl[1];
    // Keeps the highest index used below, 4 + v, inside the tile list.
    if (r.v + 5 > static_cast<int>(tl.size())) return fail("check count");
    r.t = tl[2 + r.v];
    r.q = tl[4 + r.v];
    if (tl[3 + r.v] != 283 || r.t != r.d + r.v) return fail("T or the 283 tile");
    // For "ABC" this is 5 + 7 + 6 - 3 = 15, the index of the last tile, so there are no pads.
    const size_t data_end = 5 + r.v + r.d - 3;  // D counts cw0, D and Q
    if (data_end + 1 > tl.size()) return fail("data count");
    // Whatever lies between the data and the last tile must be a pad.
    for (size_t i = data_end; i + 1 < tl.size(); i++) {
        if (tl[i] != 284) return fail("pad tile");
        r.pads++;
    }
    r.codewords = {tl[0]};
    r.codewords.insert(r.codewords.end(), tl.begin() + 5 + r.v, tl.begin() + static_cast<long>(data_end));
    // The message cw0, D, Q, data, followed by the check words, vanishes at 3^1 ... 3^v.
    std::vector<int> word{tl[0], r.d, r.q};
    // The polynomial order differs from the tile order: in the symbol the check words stand before
    // the data, but for the calculation they come last, as the low-order terms.
    word.insert(word.end(), r.codewords.begin() + 1, r.codewords.end());
    word.insert(word.end(), tl.begin() + 2, tl.begin() + 2 + r.v);
    // Each of the v roots gives its own equation, so a correct symbol must come to zero for every
    // power of 3 tried.
    for (int k = 1; k <= r.v; k++) {
        const int x = gf283_pow(3, k);
        int sum = 0;
        for (int c : word) {
            if (c > 282) return fail("codeword range");
            // Horner's rule, highest term first. Both factors are below 283, so the product stays
            // small.
            sum = (sum * x + c) % 283;
        }
        if (sum) return fail("check words");
    }
    if (!decode_data(r)) return fail("data modes");
    r.ok = true;
    return r;
}

// ---------------------------------------------------------------------------------------------
// Helpers

struct ultra_options {
    // Tests fill this struct by position, as in {0, kCompress} or {0, 0, 0, 0, 1000}. Reordering
    // the fields would silently change what those cases ask for.
    int option_1 = 0;
    int option_3 = 0;
    int input_mode = 0;
    int output_options = 0;
    int eci = 0;
};

// The option_3 value that turns compression on. With it, "ABC" starts with 272 for ASCII instead
// of 257 for 8-bit.
constexpr int kCompress = 128;

// Calls the encoder directly through encode_with, without the library's entry point. The symbol
// comes back even when encoding fails, so callers can read errtxt; its code is stored in ret only
// if a pointer is given.
record_ptr encoded(const std::string &data, const ultra_options &o = {}, int *ret = nullptr) {
    record_ptr s = make_symbol(VORN_ULTRA);
    s->option_1 = o.option_1;
    s->option_3 = o.option_3;
    s->input_mode = o.input_mode;
    s->output_options = o.output_options;
    s->eci = o.eci;
    const int r = encode_with(ultracode, s.get(), data);
    if (ret) *ret = r;
    return s;
}

// Takes ints so that values above 127 fit in a braced list. It also avoids a literal such as
// "\xC0abc", where the hex escape would run on into the letters.
std::string bytes_from(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Tests

TEST(UltraWorkedExample, AbcIsThirteenByFourteen) {
    record_ptr s = encoded("ABC");
    const ultra_reading r = read_ultra(s.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(s->rows, 13);
    EXPECT_EQ(s->width, 14);
    EXPECT_EQ(r.codewords, (std::vector<int>{257, 65, 66, 67}));
    EXPECT_EQ(r.d, 6);
    EXPECT_EQ(r.v, 7);
    EXPECT_EQ(r.q, 4);
    EXPECT_EQ(r.t, 13);
    EXPECT_EQ(r.pads, 0);
    EXPECT_EQ(r.tile_columns, 8);
    EXPECT_EQ(r.bytes, "ABC");
    // Column count value 8 - 5 = 3: rows 1 to 5 and 7 to 11 of column 2.
    std::string upper, lower;
    for (int y = 1; y <= 5; y++) upper += kLetters[s->encoded_data[y][2]];
    for (int y = 7; y <= 11; y++) lower += kLetters[s->encoded_data[y][2]];
    EXPECT_EQ(upper, "YMCYM");
    EXPECT_EQ(lower, "GCYGC");
    // The first tile (257, "GCMGC"... read from the list) is the top of column 5.
    std::string first;
    for (int y = 1; y <= 5; y++) first += kLetters[s->encoded_data[y][5]];
    // Reads the grid directly, without read_ultra, so it also ties the tile order to column 5: the
    // start codeword is the top tile there.
    EXPECT_EQ(index_in(kTileList, first), 257);
}

TEST(UltraRoundTrip, ReadsBackEveryKindOfData) {
    std::string low_bytes, high_bytes;
    // low_bytes starts with a NUL, so the data must travel with their length and not as a C
    // string.
    for (int c = 0; c < 128; c++) low_bytes += static_cast<char>(c), high_bytes += static_cast<char>(c + 128);
    const std::vector<std::string> cases = {
        "A",
        "ABC",
        "Hello, Ultracode!",
        "0123456789,12/34,5/6",
        "http://www.example.com/index.html",
        "https://www.example.org/a?b=c#d",
        "https://example.net",
        "ftp://files.example.edu/pub",
        "mailto:someone@example.com",
        "tel:+1-555-0100",
        "file:///tmp/x.shtml",
        "THE QUICK BROWN FOX 123. the quick brown fox jumps",
        "MiXeD CaSe aNd {braces} (parens) \"quotes\" +'<>|$;&\\^*",
        "lower case text with one UPPER word and more lower",
        "ABCDEFGHIJabcdefghijKLMNOPQRSTklmnopqrst",
        "A1b2C3d4E5,f6/g7",
        bytes_from({0xC0, 'a', 'b', 'c', 0xE9, '1', '2', '3', '4', 0xFF}),
        "Line\r\nBreak\tTab",
        // URL and scheme switches into C43 from 8-bit, followed by either subset.
        bytes_from({0xE9}) + "http://www.example.com/",
        bytes_from({0xE9}) + "https://EXAMPLE.COM",
        bytes_from({0xE9}) + "ftp://a.b.c/d",
        bytes_from({0xE9}) + "mailto:x@y.org",
        bytes_from({0xE9}) + "tel:0123456789",
        bytes_from({0xE9}) + "file:abc/def",
        low_bytes,
        high_bytes,
        std::string(150, 'x'),
        std::string(220, '7'),
    };
    for (const auto &data : cases) {
        // Each string is encoded plain and compressed, and both must read back the same even
        // though their codewords differ.
        for (int compress : {0, kCompress}) {
            int ret;
            record_ptr s = encoded(data, {0, compress}, &ret);
            ASSERT_EQ(ret, 0) << printable(data) << " " << compress << ": " << s->errtxt;
            const ultra_reading r = read_ultra(s.get());
            EXPECT_TRUE(r.ok) << r.why << " for " << printable(data) << " " << compress;
            EXPECT_EQ(printable(r.bytes), printable(data)) << compress;
        }
    }
}

// Seeded random data over alphabets that stress the mode choices: URL fragments, both C43 subsets,
// set-3 characters, digit pairs with commas and slashes, controls and high bytes.
TEST(UltraRoundTrip, RandomDataReadsBack) {
    // The fixed seed repeats the same 400 strings on every run, so a failure can be reproduced.
    std::mt19937 rng(144);
    const std::vector<std::string> pieces = {
        "http://", "https://www.", "www.", ".com", ".html", ".htm", ".aspx",    "ftp://", "mailto:", "tel:", "file:",
        "ABC",     "xyz",          "Q",    "q",    "0123",  "12,5", "3/4",      ",",      "/",       " ",    "{",
        "$",       "\\",           "\r\n", "\x01", "\x7f",  "\xe9", "\xff\x80", "[",      "@",       "%"};
    for (int round = 0; round < 400; round++) {
        std::string data;
        const int count = 1 + static_cast<int>(rng() % 16);
        for (int i = 0; i < count; i++) data += pieces[rng() % pieces.size()];
        ultra_options o;
        o.option_3 = round % 2 ? kCompress : 0;
        o.option_1 = static_cast<int>(rng() % 7);
        if (round % 5 == 1) o.output_options = VORN_READER_INIT;
        // An ECI is set only where reader initialisation is not, so this test never combines the
        // two.
        if (round % 7 == 2 && o.output_options == 0) o.eci = static_cast<int>(rng() % 20000);
        int ret;
        record_ptr s = encoded(data, o, &ret);
        ASSERT_EQ(ret, 0) << printable(data) << ": " << s->errtxt;
        const ultra_reading r = read_ultra(s.get());
        ASSERT_TRUE(r.ok) << r.why << " for " << printable(data) << " compress " << o.option_3;
        EXPECT_EQ(printable(r.bytes), printable(data)) << o.option_3;
        EXPECT_EQ(r.reader_init, o.output_options == VORN_READER_INIT);
        // Compressed data without a byte of 128 or more start in ASCII and carry no ECI.
        const bool ascii = std::none_of(data.begin(), data.end(), [](char c) { return c & 0x80; });
        // The reading has -1 when no designator is expected: for ECI values up to 3, for 14, and
        // for compressed data that start in ASCII, whose start codewords have no room for one.
        const int eci = o.eci == 3 || o.eci == 14 || o.eci < 3 || (ascii && o.option_3 == kCompress) ? -1 : o.eci;
        EXPECT_EQ(r.eci, eci) << printable(data);
    }
}

TEST(UltraCompression, CompressionSavesCodewords) {
    const std::string data = "http://www.example.com/THE/QUICK/BROWN/FOX/0123456789";
    // The temporary symbol lives until the end of the full expression, and the reading copies what
    // it needs, so nothing refers to the symbol afterwards.
    const ultra_reading plain = read_ultra(encoded(data).get());
    const ultra_reading packed = read_ultra(encoded(data, {0, kCompress}).get());
    ASSERT_TRUE(plain.ok && packed.ok);
    // Cross-multiplied to stay in integers: the packed form must take less than four fifths of the
    // plain one.
    EXPECT_LT(packed.codewords.size() * 5, plain.codewords.size() * 4);
    EXPECT_EQ(packed.bytes, data);
}

TEST(UltraCodewords, StartCodewordsAndSwitches) {
    struct cw_case {
        std::string data;
        ultra_options options;
        std::vector<int> prefix;  // leading codewords
    };
    // Only the leading codewords are compared. Where a case lists just {281} or {273}, the rest is
    // checked by the read-back of the bytes at the end of the loop.
    const std::vector<cw_case> cases = {
        {"ABC", {}, {257, 65, 66, 67}},
        {"ABC", {0, kCompress}, {272, 65, 66, 67}},
        // A URL scheme at the start goes into the start codeword; "www." is encoded after it.
        {"http://abc", {0, kCompress}, {281}},
        {"http://abc", {}, {281, 'a', 'b', 'c'}},
        {"https://www.x", {}, {282, 'w', 'w', 'w', '.', 'x'}},
        // ECI designators by range.
        {"AB", {0, 0, 0, 0, 3}, {257, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 4}, {258, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 13}, {267, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 15}, {268, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 18}, {271, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 26}, {275, 26, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 898}, {278, 130, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 899}, {280, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 1000}, {257, 274, 138, 128, 'A', 'B'}},
        {"AB", {0, 0, 0, 0, 811799}, {257, 275, 209, 145, 227, 'A', 'B'}},
        {"http://a", {0, 0, 0, 0, 1000}, {281, 274, 138, 128, 'a'}},
        // ASCII pairs: two digits, a digit and a comma or slash either way round; "/," and ",," are not.
        {"12,5/67/8//,,", {0, kCompress}, {272, 140, 243, 265, 255, 256, 47, 44, 44}},
        // Reader initialisation and GS1.
        {"AB", {0, 0, 0, VORN_READER_INIT, 0}, {257, 269, 'A', 'B'}},
        {"AB", {0, kCompress, 0, VORN_READER_INIT, 0}, {272, 271, 'A', 'B'}},
        {bytes_from({0xC0}), {0, kCompress, 0, VORN_READER_INIT, 0}, {257, 269, 0xC0}},
        {"01095011015300031[10ABC", {0, 0, VORN_GS1_MODE, 0, 0}, {273}},
        // From 8-bit a scheme is part of the switch into C43, whose first subset is then 1 even where
        // the lower-case text after it would have chosen 2.
        {bytes_from({0xE9}) + "http://www.example.com/", {0, kCompress}, {257, 0xE9, 279}},
        {bytes_from({0xE9}) + "mailto:x@y.org", {0, kCompress}, {257, 0xE9, 276}},
        // Structured carrier message: header and trailer become one codeword.
        {"[)>\x1e"
         "06\x1d"
         "ABC\x1e\x04",
         {},
         {257, 271, 'A', 'B', 'C'}},
        {"[)>\x1e"
         "06\x1d"
         "ABC\x1e\x04",
         {0, kCompress},
         {272, 273, 'A', 'B', 'C'}},
    };
    for (const auto &c : cases) {
        int ret;
        record_ptr s = encoded(c.data, c.options, &ret);
        ASSERT_EQ(ret, 0) << printable(c.data) << ": " << s->errtxt;
        const ultra_reading r = read_ultra(s.get());
        ASSERT_TRUE(r.ok) << r.why << " for " << printable(c.data);
        // Must come before the comparison, which builds an iterator range of prefix length and
        // would run past the end of a shorter reading.
        ASSERT_GE(r.codewords.size(), c.prefix.size()) << printable(c.data);
        EXPECT_EQ(std::vector<int>(r.codewords.begin(), r.codewords.begin() + static_cast<long>(c.prefix.size())),
                  c.prefix)
            << printable(c.data);
        EXPECT_EQ(printable(r.bytes), printable(c.data));
    }
}

// C43 segments switched in from 8-bit: 5 to 11 codewords take a switch that carries their length.
TEST(UltraCodewords, ShortC43Switches) {
    struct c43_case {
        std::string data;
        int switch_codeword;
    };
    // Three letters fill one pair: 6 letters are two pairs, switch 256, and 15 are five pairs,
    // 259. With 18 letters the six pairs are beyond the short switches, so the open-ended 260 is
    // expected. Nine lower-case letters are three pairs in the other subset, 263.
    const std::vector<c43_case> cases = {
        {bytes_from({0xE9}) + "ABCDEF", 256},          {bytes_from({0xE9}) + "ABCDEFGHI", 257},
        {bytes_from({0xE9}) + "ABCDEFGHIJKLMNO", 259}, {bytes_from({0xE9}) + "ABCDEFGHIJKLMNOPQR", 260},
        {bytes_from({0xE9}) + "abcdefghi", 263},
    };
    for (const auto &c : cases) {
        record_ptr s = encoded(c.data, {0, kCompress});
        const ultra_reading r = read_ultra(s.get());
        ASSERT_TRUE(r.ok) << r.why << " " << printable(c.data);
        ASSERT_GE(r.codewords.size(), 3u);
        EXPECT_EQ(r.codewords[1], 0xE9);
        EXPECT_EQ(r.codewords[2], c.switch_codeword) << printable(c.data);
        EXPECT_EQ(r.bytes, c.data);
    }
}

TEST(UltraLevels, CheckWordsByLevel) {
    const std::string data(40, 'Q');  // 41 codewords: D = 43, two blocks of 25
    struct level_case {
        int option_1, v, q;
    };
    // In every row v is q + 3. Levels 2 to 6 fit 5 check words plus 1, 2, 4, 6 or 8 for each of
    // the two blocks, so level 4 is 5 + 2 * 4 = 13. The options outside 1 to 6 give the same
    // counts as level 3.
    const level_case cases[] = {{1, 3, 0},   {2, 7, 4}, {3, 9, 6}, {4, 13, 10}, {5, 17, 14},
                                {6, 21, 18}, {0, 9, 6}, {7, 9, 6}, {-1, 9, 6},  {9, 9, 6}};
    for (const auto &c : cases) {
        record_ptr s = encoded(data, {c.option_1});
        const ultra_reading r = read_ultra(s.get());
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.d, 43);
        EXPECT_EQ(r.v, c.v) << c.option_1;
        EXPECT_EQ(r.q, c.q) << c.option_1;
        EXPECT_EQ(r.bytes, data);
    }
}

// Tile rows grow at 38, 85 and 162 codewords; each size filled to capacity reads back, and one byte more
// takes the next; past 282 tiles the data are refused.
TEST(UltraSize, EverySizeFilledToCapacity) {
    for (int level = 1; level <= 6; level++) {
        int prev_rows = 0;
        int last_ok = 0;
        // Adding one byte at a time visits every size on the way up. The loop ends at the first
        // refusal, and 300 bytes are too many even at the lowest level.
        for (int n = 1; n <= 300; n++) {
            int ret;
            record_ptr s = encoded(std::string(n, 'z'), {level}, &ret);
            if (ret != 0) {
                EXPECT_EQ(ret, VORN_ERROR_TOO_LONG) << level << " " << n;
                EXPECT_STREQ(s->errtxt, "591: Data too long for selected error correction capacity");
                // A refused symbol must have no rows, so a caller cannot draw a half-built one.
                EXPECT_EQ(s->rows, 0);
                break;
            }
            last_ok = n;
            const ultra_reading r = read_ultra(s.get());
            ASSERT_TRUE(r.ok) << r.why << " level " << level << " n " << n;
            EXPECT_EQ(r.bytes, std::string(n, 'z'));
            // T, the data and check codewords together, selects the height, not the data length. A
            // higher level therefore reaches each threshold with fewer bytes.
            const int expect_rows = r.t >= 162 ? 5 : r.t >= 85 ? 4 : r.t >= 38 ? 3 : 2;
            EXPECT_EQ(r.tile_rows, expect_rows);
            EXPECT_GE(r.tile_rows, prev_rows);
            // The 3 stands for the T, 283 and check-count tiles, which T leaves out; the rest
            // rounds up to whole columns. For "ABC", 13 + 3 = 16 tiles in two rows make 8 columns.
            EXPECT_EQ(r.tile_columns, (r.t + 3 + r.tile_rows - 1) / r.tile_rows);
            // Padding may complete the last column but never fill a whole one, which would mean
            // the symbol is wider than needed.
            EXPECT_LT(r.pads, r.tile_rows);
            prev_rows = r.tile_rows;
        }
        EXPECT_EQ(prev_rows, 5) << level;
        // The largest symbol: T + 3 is at most 282.
        const ultra_reading full = read_ultra(encoded(std::string(last_ok, 'z'), {level}).get());
        EXPECT_LE(full.t + 3, 282);
        static constexpr int kMultiplier[6] = {0, 1, 2, 4, 6, 8};  // one byte more adds 1 + this
        // Shows that the refusal did not come too early. One more byte adds at most 1 + the
        // multiplier tiles, and that must pass 282: at level 3 the last accepted symbol needs more
        // than 279 tiles.
        EXPECT_GT(full.t + 3, 281 - kMultiplier[level - 1]) << level;
    }
}

TEST(UltraErrors, MessagesAndCodes) {
    int ret;
    // 811799 is the largest ECI accepted and 811800 the first refused; the end of this test checks
    // the other side of the limit.
    record_ptr s = encoded("A", {0, 0, 0, 0, 811800}, &ret);
    EXPECT_EQ(ret, VORN_ERROR_INVALID_OPTION);
    EXPECT_STREQ(s->errtxt, "590: ECI value not supported by Ultracode");
    EXPECT_EQ(s->rows, 0);
    record_ptr t = encoded(std::string(300, 'a'), {}, &ret);
    EXPECT_EQ(ret, VORN_ERROR_TOO_LONG);
    EXPECT_STREQ(t->errtxt, "591: Data too long for selected error correction capacity");
    EXPECT_EQ(t->rows, 0);
    record_ptr u = encoded("A", {0, 0, 0, 0, 811799}, &ret);
    EXPECT_EQ(ret, 0);
}

TEST(UltraPipeline, Gs1AndEciThroughTheLibrary) {
    record_ptr s = make_symbol(VORN_ULTRA);
    s->input_mode = VORN_GS1_MODE;
    const std::string gs1 = "[01]09501101530003[10]AB-123[17]251231";
    // Unlike encoded(), this goes through the library's entry point, so the bracketed GS1 input
    // and the character set are handled before the symbol is built.
    ASSERT_EQ(
        VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(gs1.data()), static_cast<int>(gs1.size())),
        0)
        << s->errtxt;
    ultra_reading r = read_ultra(s.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_TRUE(r.gs1);
    // The brackets around the identifiers are gone. The one left is an FNC1 that ends the
    // variable-length batch number; the fixed-length item before it needs none.
    EXPECT_EQ(r.bytes,
              "0109501101530003"
              "10AB-123[17251231");

    record_ptr u = make_symbol(VORN_ULTRA);
    u->input_mode = VORN_UNICODE_MODE;
    const std::string text =
        "Ж"
        "123";
    // A result of 3 is expected here, not 0: the text is encoded, but with an ECI chosen by the
    // library. ECI 7 is ISO 8859-5, where the Cyrillic letter is the single byte B6.
    EXPECT_EQ(VornBarcode_Encode(u.get(), reinterpret_cast<const unsigned char *>(text.data()),
                                 static_cast<int>(text.size())),
              3)
        << u->errtxt;
    r = read_ultra(u.get());
    ASSERT_TRUE(r.ok) << r.why;
    EXPECT_EQ(r.eci, 7);
    EXPECT_EQ(r.bytes,
              "\xB6"
              "123");
}

// ---------------------------------------------------------------------------------------------
// Output formats

// RGB of colour numbers 1 to 8: cyan, blue, magenta, red, yellow, green, black, white.
constexpr unsigned char kRgb[9][3] = {{255, 255, 255}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255},  {255, 0, 0},
                                      {255, 255, 0},   {0, 255, 0},   {0, 0, 0},   {255, 255, 255}};

// Uses EXPECT because GoogleTest's ASSERT macros work only in functions that return void. After a
// failed encode the symbol is still returned. A path longer than the outfile field is cut off.
record_ptr colour_symbol(const std::string &outfile) {
    record_ptr s = make_symbol(VORN_ULTRA);
    std::snprintf(s->outfile, sizeof s->outfile, "%s", outfile.c_str());
    const std::string data = "Colour tiles: ULTRACODE 2024";
    EXPECT_EQ(VornBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.data()),
                                 static_cast<int>(data.size())),
              0)
        << s->errtxt;
    return s;
}

// Every module's centre pixel has its colour; `rgb` is row-major with 3 bytes per pixel.
::testing::AssertionResult colours_match(const vorn_symbol *s, const unsigned char *rgb, int width, int height) {
    // The image must be the symbol scaled by one whole number in both directions. A border, a
    // caption or a rounded size would put the sampled pixels in the wrong modules.
    if (width % s->width || height % s->rows || width / s->width != height / s->rows) {
        return ::testing::AssertionFailure() << "image " << width << " x " << height;
    }
    const int f = width / s->width;
    std::map<int, int> seen;
    for (int y = 0; y < s->rows; y++) {
        for (int x = 0; x < s->width; x++) {
            const int colour = s->encoded_data[y][x];
            // Samples the middle of the module, away from edges that a renderer may blend. At 10
            // pixels per module, module 2 is read at pixel 25. The cast comes first so the offset
            // is worked out in size_t.
            const unsigned char *p = rgb + (static_cast<size_t>(y * f + f / 2) * width + x * f + f / 2) * 3;
            for (int k = 0; k < 3; k++) {
                // A difference of up to 8 per channel passes, which leaves room for conversion
                // rounding but not for a different colour of the table.
                if (std::abs(p[k] - kRgb[colour][k]) > 8) {
                    return ::testing::AssertionFailure() << "module " << y << "," << x << " colour " << colour;
                }
            }
            seen[colour]++;
        }
    }
    // Tiles are cyan, magenta, yellow and green; the frame black and white.
    if (seen.size() != 6) return ::testing::AssertionFailure() << seen.size() << " colours";
    return ::testing::AssertionSuccess();
}

TEST(UltraOutput, RasterBufferAndFilesDrawTheColours) {
    record_ptr s = colour_symbol("unused.gif");
    ASSERT_EQ(VornBarcode_Buffer(s.get(), 0), 0) << s->errtxt;
    EXPECT_TRUE(colours_match(s.get(), s->bitmap, s->bitmap_width, s->bitmap_height));
    for (const char *ext : {"bmp", "gif", "pcx", "tif"}) {
        const std::string path = temp_path(std::string("ultra.") + ext);
        record_ptr f = colour_symbol(path);
        ASSERT_EQ(VornBarcode_Print(f.get(), 0), 0) << ext << ": " << f->errtxt;
        const rgb_image image = magick_rgb(path);
        // An empty image would otherwise get through the size test with a scale of 0 and be read
        // out of bounds.
        ASSERT_GT(image.width, 0) << ext;
        EXPECT_TRUE(colours_match(f.get(), reinterpret_cast<const unsigned char *>(image.pixels.data()), image.width,
                                  image.height))
            << ext;
        std::remove(path.c_str());
    }
}

TEST(UltraOutput, VectorFormatsDrawTheColours) {
    // In-memory vector: each rectangle has the colour of the modules it covers.
    record_ptr v = colour_symbol("unused.svg");
    ASSERT_EQ(VornBarcode_Buffer_Vector(v.get(), 0), 0) << v->errtxt;
    std::map<int, int> colours;
    for (const vorn_vector_rect *rect = v->vector->rectangles; rect; rect = rect->next) {
        // Vector units are two per module. The added quarter keeps a coordinate that falls just
        // below a whole module from being cut down to the one before: 3.98 / 2 + 0.25 still gives
        // 2.
        const int x = static_cast<int>(rect->x / 2.0f + 0.25f), y = static_cast<int>(rect->y / 2.0f + 0.25f);
        ASSERT_LT(y, v->rows);
        EXPECT_EQ(rect->colour, v->encoded_data[y][x]) << y << "," << x;
        colours[rect->colour]++;
    }
    // Also catches an empty rectangle list, for which the loop above would check nothing.
    EXPECT_EQ(colours.size(), 6u);

    // SVG through rsvg-convert and EPS through Ghostscript, each rasterised and read pixel by pixel.
    const std::string png = temp_path("ultra.png"), eps_png = temp_path("ultra-eps.png");
    for (const char *ext : {"svg", "eps"}) {
        const std::string path = temp_path(std::string("ultra.") + ext);
        record_ptr s = colour_symbol(path);
        // Has to be set before printing: the output is then taken from rendered_text, and the test
        // writes the file itself for the external converter.
        s->output_options |= VORN_BARCODE_MEMORY;
        ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0) << ext << ": " << s->errtxt;
        ASSERT_TRUE(spit(path, s->rendered_text));
        std::string image_path;
        if (std::strcmp(ext, "svg") == 0) {
            run_command("rsvg-convert -o '" + png + "' '" + path + "' 2>/dev/null");
            image_path = png;
        } else {
            // At 72 dots per inch one point becomes one pixel, and the crop to the bounding box
            // removes the page around the symbol, so the whole-number scale test can hold.
            run_command("gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=png16m -sOutputFile='" + eps_png +
                        "' '" + path + "' 2>/dev/null");
            image_path = eps_png;
        }
        const rgb_image image = magick_rgb(image_path);
        ASSERT_GT(image.width, 0) << ext;
        EXPECT_TRUE(colours_match(s.get(), reinterpret_cast<const unsigned char *>(image.pixels.data()), image.width,
                                  image.height))
            << ext;
        std::remove(path.c_str());
    }
    std::remove(png.c_str());
    std::remove(eps_png.c_str());
}

// A small EMF player: solid brushes and rectangles, in the identity transform of an unrotated symbol.
rgb_image play_emf(const std::string &f) {
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        // EMF numbers are little-endian, so the bytes are taken from the last to the first. The
        // unsigned cast stops bytes of 128 or more from spreading their sign.
        for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(f[at + i]);
        return v;
    };
    auto i32 = [&](size_t at) { return static_cast<int32_t>(u32(at)); };
    rgb_image image;
    // Offsets 16 and 20 are the right and bottom of the header's bounds, which are inclusive,
    // hence the + 1.
    image.width = i32(16) + 1;
    image.height = i32(20) + 1;
    // Starts out white, so parts that no rectangle covers read as background.
    image.pixels.assign(static_cast<size_t>(image.width) * image.height * 3, '\xFF');
    std::map<uint32_t, std::string> brushes;
    std::string brush = "\xFF\xFF\xFF";
    for (size_t at = 0; at + 8 <= f.size();) {
        const uint32_t type = u32(at), size = u32(at + 4);
        if (type == 39) {  // EMR_CREATEBRUSHINDIRECT: index, style, colour (red, green, blue, 0)
            brushes[u32(at + 8)] = f.substr(at + 16, 3);
        } else if (type == 37 && brushes.count(u32(at + 8))) {  // EMR_SELECTOBJECT
            brush = brushes[u32(at + 8)];
        } else if (type == 43) {  // EMR_RECTANGLE
            // The right and bottom edges are not painted, so neighbouring rectangles do not
            // overlap. Clipping to the image keeps the writes inside the pixel string.
            for (int y = std::max(i32(at + 12), 0); y < std::min(i32(at + 20), image.height); y++) {
                for (int x = std::max(i32(at + 8), 0); x < std::min(i32(at + 16), image.width); x++) {
                    image.pixels.replace((static_cast<size_t>(y) * image.width + x) * 3, 3, brush);
                }
            }
        }
        // A record is at least its type and size, 8 bytes. A smaller size would leave the loop
        // standing still or misaligned.
        if (size < 8) break;
        at += size;
    }
    return image;
}

TEST(UltraOutput, EmfDrawsTheColours) {
    const std::string path = temp_path("ultra.emf");
    record_ptr s = colour_symbol(path);
    ASSERT_EQ(VornBarcode_Print(s.get(), 0), 0) << s->errtxt;
    rgb_image image = play_emf(slurp(path));
    std::remove(path.c_str());
    // The frame is inclusive of its right and bottom edge: drop that pixel row and column.
    rgb_image trimmed;
    // The extra pixel would make the width an inexact multiple of the modules, and colours_match
    // would reject the image before looking at a colour.
    trimmed.width = image.width - 1;
    trimmed.height = image.height - 1;
    for (int y = 0; y < trimmed.height; y++) {
        trimmed.pixels += image.pixels.substr(static_cast<size_t>(y) * image.width * 3, trimmed.width * 3);
    }
    EXPECT_TRUE(colours_match(s.get(), reinterpret_cast<const unsigned char *>(trimmed.pixels.data()), trimmed.width,
                              trimmed.height));
}

TEST(UltraDebug, ListingsUseTheirFormats) {
    record_ptr s = make_symbol(VORN_ULTRA);
    s->option_3 = kCompress;
    s->debug = 1;
    testing::internal::CaptureStdout();
    ASSERT_EQ(encode_with(ultracode, s.get(), "ABC"), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The listing is tied to known numbers for compressed "ABC": three characters in ASCII mode,
    // four codewords with the start one, seven check words and 2 rows by 8 columns. The
    // column-count value is 8 - 5 = 3.
    EXPECT_NE(out.find("Mode: aaa (3)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Codewords returned = 4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ECC codewords: 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Calculated size is 2 rows by 8 columns\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Rearranged codewords with ECC:"), std::string::npos) << out;
    EXPECT_NE(out.find("DCC: 3\n"), std::string::npos) << out;
}

}  // namespace
