// Code 128 (ISO/IEC 15417) and the DPD parcel code.
#include "linear/code128.h"

#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/encoders.h"
#include "gs1/gs1.h"

// Turns bytes into Code 128 symbol characters and their bar and space widths. Input is cut into
// runs by which code sets can hold each byte, dxsmooth turns those classes into latches and
// shifts, and an odd-digit fix leaves set C digits in pairs. The result is one set letter per
// byte, which the emitting loops of code_128 and ean_128 follow. Both append through append_value
// and end with c128_finish, whose check character covers the values before it. The DPD, NVE-18 and
// EAN-14 entry points check and prepare their input, then delegate to these two. This table is
// indexed by symbol character value.
const char *const C128Table[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213", "221312",
    "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132", "221231", "213212",
    "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211", "212123", "212321", "232121",
    "111323", "131123", "131321", "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331",
    "132131", "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131", "311123",
    "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111", "111224", "111422", "121124",
    "121421", "141122", "141221", "112214", "112412", "122114", "122411", "142112", "142211", "241211", "221114",
    "413111", "241112", "134111", "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112",
    "421211", "212141", "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

namespace {

// The meaning of values 96 to 101 depends on the set in force: 96 is FNC3 and 98 a shift only in
// sets A and B, while in set C everything up to 99 is a digit pair. A function character must
// therefore be written while the right set is active.
constexpr int kFnc3 = 96;
constexpr int kShift = 98;
constexpr int kCodeC = 99;
constexpr int kCodeB = 100;  // FNC4 in set B
constexpr int kCodeA = 101;  // FNC4 in set A
constexpr int kStartA = 103;
constexpr int kStartB = 104;
constexpr int kStartC = 105;
constexpr int kStop = 106;

// Room for the worst case of 160 bytes each preceded by shifts and FNC4s.
constexpr int kMaxValues = 4 * C128_MAX + 8;

// Every pattern is six widths but the stop's seven, and the stop comes last, so value k's pattern starts at
// 6 k: written there with its terminator, without a scan for the end of the string.
void append_value(int value, char dest[], int values[], int *bar_chars) {
    // dest and values advance through the one counter, so the same three arguments must be passed
    // together for a whole symbol. The third value, for instance, starts at offset 12 and
    // overwrites the terminator left by the second. The caller provides the room in both arrays.
    std::memcpy(dest + 6 * *bar_chars, C128Table[value], value == kStop ? 8 : 7);
    values[(*bar_chars)++] = value;
}

// Step 2 and 3: which bytes need FNC4, and where a double FNC4 latches extended mode.
void mark_extended(const unsigned char source[], int length, char fset[]) {
    // Marks used in fset: a space is a plain byte, 'f' an extended byte outside a latched stretch,
    // 'F' one in a latched stretch, and 'n' a plain byte kept inside extended mode.
    int run = 0;
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 128) {
            fset[i] = 'f';
            if (++run >= 5) {
                // The fifth extended byte in a row marks itself and the four before it; each later
                // byte of the run marks itself the same way.
                for (int j = i - 4; j <= i; ++j) fset[j] = 'F';
            }
        } else {
            fset[i] = ' ';
            run = 0;
        }
    }
    // At the end of the data no unlatch is needed, so three extended bytes already justify the
    // double FNC4. Only the last three are marked: a closing run of four becomes 'f', 'F', 'F',
    // 'F'.
    if (run >= 3) {
        for (int j = length - 3; j < length; ++j) fset[j] = 'F';
    }
    // A short stretch of plain bytes inside extended mode is shifted back, not unlatched.
    for (int i = 1; i < length; ++i) {
        if (fset[i - 1] != 'F' || fset[i] != ' ') continue;
        int j = 0;
        while (i + j < length && fset[i + j] == ' ') j++;
        int k = 0;
        while (i + j + k < length && fset[i + j + k] != ' ') k++;
        // j counts the plain bytes and k the non-plain ones after them. One or two plain bytes are
        // always shifted; three or four only when at least three extended bytes follow, as the
        // mode would otherwise have to be latched again soon.
        if (j < 3 || (j < 5 && k > 2)) {
            for (int n = 0; n < j; ++n) fset[i + n] = 'n';
        }
        // Continues at the first byte after the plain stretch, since the loop adds the last step;
        // j is at least 1 here.
        i += j - 1;
    }
}

// Splits the input into maximal runs of one class and returns their number. Plain Code 128B must
// never use set C, so digits are classed there as ordinary A-or-B characters and join their
// neighbours: "AB12" gives one block of four instead of two blocks of two.
int build_blocks(const vorn_symbol *symbol, const unsigned char source[], int length, c128_block list[]) {
    const bool no_c = symbol->symbology == VORN_CODE128B;
    int count = 0;
    int i = 0;
    while (i < length) {
        int mode = parunmodd(source[i]);
        if (no_c && mode == C128_ABORC) mode = C128_AORB;
        int run = 1;
        while (i + run < length) {
            int next = parunmodd(source[i + run]);
            if (no_c && next == C128_ABORC) next = C128_AORB;
            if (next != mode) break;
            run++;
        }
        list[count++] = {run, mode};
        i += run;
    }
    return count;
}

// Step 8: symbol characters needed, in half characters (a set C digit costs one half).
int estimate_half_chars(const char set[], const char fset[], int length) {
    int halves = 0;
    // The start character selects the first set, so only later changes of latch cost an extra
    // character. For "PQ1234" with sets BBCCCC the count is 2 + 2 + 2 for the latch + 4 x 1 = 10
    // halves, or five characters. Start, check and stop are not counted.
    char last_latch = set[0];
    for (int i = 0; i < length; ++i) {
        if (set[i] == 'a' || set[i] == 'b') halves += 2;
        if (fset[i] == 'f' || fset[i] == 'n') halves += 2;
        if (set[i] >= 'A' && set[i] <= 'C') {
            if (set[i] != last_latch) {
                halves += 2;
                last_latch = set[i];
            }
        }
        if (i == 0 ? fset[0] == 'F' : (fset[i - 1] == 'F') != (fset[i] == 'F')) halves += 4;
        halves += set[i] == 'C' ? 1 : 2;
    }
    return halves;
}

// In sets A and B, FNC4 has the same value as the code that would latch the set already in force,
// so the current set has to be known. Set C has no FNC4, so callers must not be in it.
void write_fnc4(char current_set, char dest[], int values[], int *bar_chars) {
    append_value(current_set == 'A' ? kCodeA : kCodeB, dest, values, bar_chars);
}

// Builds the readable text as UTF-8: control characters become spaces and bytes from 160 up are
// taken as Latin-1 and written as two bytes, so 0xE9 becomes 0xC3 0xA9. The text stops at 127
// bytes plus the terminator.
void c128_hrt(vorn_symbol *symbol, const unsigned char source[], int length) {
    int out = 0;
    for (int i = 0; i < length && out < 127; ++i) {
        const unsigned char b = source[i];
        if (b < 32 || b == 127 || (b >= 128 && b < 160)) {
            symbol->text[out++] = ' ';
        } else if (b >= 160) {
            // Stops rather than splitting a two-byte character at the limit.
            if (out + 2 > 127) break;
            symbol->text[out++] = b < 192 ? 0xC2 : 0xC3;
            symbol->text[out++] = b < 192 ? b : static_cast<unsigned char>(b - 64);
        } else {
            symbol->text[out++] = b;
        }
    }
    symbol->text[out] = '\0';
}

void print_debug(const unsigned char source[], int length, const char set[], const char fset[], const int values[],
                 int bar_chars, const char dest[]) {
    std::printf("Data: %.*s (%d)\n", length, reinterpret_cast<const char *>(source), length);
    std::printf(" Set: %.*s\n", length, set);
    std::printf("FSet: %.*s\n", length, fset);
    std::printf("Codewords:");
    for (int i = 0; i < bar_chars; ++i) std::printf(" %d", values[i]);
    std::printf(" (%d)\n", bar_chars);
    std::printf("Barspaces: %s\n", dest);
}

}  // namespace

// Classes a byte by the sets that contain it. Digits must be tested before the range up to 95,
// which would swallow them. Bytes from 128 up get the class of the byte 128 lower, because FNC4
// supplies the difference; only digits have no such twin, as 176 to 185 cannot go in set C.
int parunmodd(unsigned char llyth) {
    if (llyth <= 31) return C128_SHIFTA;
    if (llyth >= '0' && llyth <= '9') return C128_ABORC;
    if (llyth <= 95) return C128_AORB;
    if (llyth <= 127) return C128_SHIFTB;
    if (llyth <= 159) return C128_SHIFTA;
    if (llyth <= 223) return C128_AORB;
    return C128_SHIFTB;
}

// Rewrites the classes into final modes, from left to right. At block i the previous block already
// holds its final mode, while the next still holds its raw class, so the order of the loop
// matters.
void dxsmooth(c128_block list[], int *count) {
    const int n = *count;
    for (int i = 0; i < n; ++i) {
        const int current = list[i].mode;
        const int length = list[i].length;
        const int next = i + 1 < n ? list[i + 1].mode : 0;
        int mode = current;
        if (i == 0) {
            if (current == C128_ABORC) {
                // Set C pays off from four digits, or for exactly two digits that are the whole
                // input: "42" starts in set C, but the digits of "42A" go to set A or B.
                mode = (n == 1 && length == 2) || length >= 4 ? C128_LATCHC : C128_AORB;
            }
            // With a free choice between A and B, the class of the next block decides; B is the
            // default. The result is a latch in every case, as a symbol cannot begin with a shift.
            if (mode == C128_AORB) mode = next == C128_SHIFTA ? C128_LATCHA : C128_LATCHB;
            if (mode == C128_SHIFTA) mode = C128_LATCHA;
            if (mode == C128_SHIFTB) mode = C128_LATCHB;
        } else {
            const int last = list[i - 1].mode;
            if (current == C128_ABORC) mode = length >= 4 ? C128_LATCHC : C128_AORB;
            if (mode == C128_AORB) {
                // A shift lasts for one character only, so a preceding shift to B means that A is
                // still latched, and the reverse. Staying in that set avoids a code change.
                if (last == C128_LATCHA || last == C128_SHIFTB) {
                    mode = C128_LATCHA;
                } else if (last == C128_LATCHB || last == C128_SHIFTA) {
                    mode = C128_LATCHB;
                } else {
                    mode = next == C128_SHIFTA ? C128_LATCHA : C128_LATCHB;
                }
            } else if (mode == C128_SHIFTA) {
                // A single character stays a shift only when set B is latched. A longer run is
                // cheaper with a latch, and after set C there is no shift to A, so a latch is
                // required.
                if (length > 1 || last == C128_LATCHA || last == C128_SHIFTB || last == C128_LATCHC) {
                    mode = C128_LATCHA;
                }
            } else if (mode == C128_SHIFTB) {
                if (length > 1 || last == C128_SHIFTA || last == C128_LATCHB || last == C128_LATCHC) {
                    mode = C128_LATCHB;
                }
            }
        }
        list[i].mode = mode;
    }
    // Merge neighbours that ended up in the same mode.
    int out = 0;
    for (int i = 0; i < n; ++i) {
        if (out > 0 && list[out - 1].mode == list[i].mode) {
            // Different classes can end in the same latch: "A1B" enters as three blocks and leaves
            // as one set B block of length 3.
            list[out - 1].length += list[i].length;
        } else {
            list[out++] = list[i];
        }
    }
    *count = out;
}

// Gives each set C block an even number of digits by moving one digit to a neighbour. It has to
// run after dxsmooth, whose merging ensures that the neighbour is not itself a set C block.
void c128_fix_odd_c_blocks(c128_block list[], int *count) {
    if (*count < 1) return;
    if (list[0].mode == C128_LATCHC && list[0].length % 2 == 1) {
        list[0].length--;
        if (*count == 1) {
            // A lone odd block needs a new block for its last digit, so list must have room for a
            // second entry: "12345" becomes 1234 in set C and 5 in set B.
            list[1] = {1, C128_LATCHB};
            *count = 2;
        } else {
            list[1].length++;
        }
    }
    for (int i = 1; i < *count; ++i) {
        if (list[i].mode == C128_LATCHC && list[i].length % 2 == 1) {
            // Later blocks give up their first digit instead, so "AB12345" is split into "AB1" and
            // "2345". The block before can always take it, as digits exist in both A and B.
            list[i - 1].length++;
            list[i].length--;
        }
    }
}

char c128_mode_letter(int mode) {
    switch (mode) {
        case C128_LATCHA: return 'A';
        case C128_LATCHB: return 'B';
        case C128_LATCHC: return 'C';
        case C128_SHIFTA: return 'a';
        default: return 'b';
    }
}

// The GS1 counterpart of c128_fix_odd_c_blocks, working on set letters. An FNC1 mark fills a whole
// character in set C and cannot be half of a pair, so digits are counted separately on each side
// of a mark.
void c128_fix_odd_c_runs(const unsigned char reduced[], int length, char set[]) {
    int run_start = 0, run = 0;
    // Runs one step past the end so that a digit run reaching the last character is closed too.
    for (int i = 0; i <= length; ++i) {
        const bool in_run = i < length && set[i] == 'C' && reduced[i] != '[';
        if (in_run) {
            if (run == 0) run_start = i;
            run++;
            continue;
        }
        // A run at the start of the data gives up its last digit, so the symbol can still start in
        // set C; any other run gives up its first.
        if (run % 2 == 1) set[run_start == 0 ? run - 1 : run_start] = 'B';
        run = 0;
    }
    // After the pass above, digit runs in set C are at least two long, so a single C between two
    // Bs is an FNC1 mark. FNC1 exists in set B as well, and keeping it there saves two code
    // changes.
    for (int i = 1; i < length - 1; ++i) {
        if (set[i] == 'C' && set[i - 1] == 'B' && set[i + 1] == 'B') set[i] = 'B';
    }
}

// Control characters follow the printable ones in set A: byte 9 has value 73, and 'A' has 33.
// Bytes from 128 up give the value of the byte 128 lower. The caller must have classed the byte as
// fit for set A, since 96 to 127 are not in it.
void c128_set_a(unsigned char source, char dest[], int values[], int *bar_chars) {
    int value;
    if (source < 32) {
        value = source + 64;
    } else if (source < 128) {
        value = source - 32;
    } else if (source < 160) {
        value = source - 64;
    } else {
        value = source - 160;
    }
    append_value(value, dest, values, bar_chars);
}

void c128_set_b(unsigned char source, char dest[], int values[], int *bar_chars) {
    append_value(source < 128 ? source - 32 : source - 160, dest, values, bar_chars);
}

void c128_set_c(unsigned char source_a, unsigned char source_b, char dest[], int values[], int *bar_chars) {
    // Both bytes must be digits; '4' and '7' give value 47.
    append_value(10 * (source_a - '0') + (source_b - '0'), dest, values, bar_chars);
}

// The start character and the first character after it both have weight 1, the next has weight 2
// and so on. Start B (104) and "A" (33) sum to 137, and 137 mod 103 gives check value 34. Nothing
// may be appended between this call and expand.
void c128_finish(char dest[], int values[], int *bar_chars) {
    int total = values[0];
    for (int i = 1; i < *bar_chars; ++i) total += values[i] * i;
    append_value(total % 103, dest, values, bar_chars);
    append_value(kStop, dest, values, bar_chars);
}

int code_128(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > C128_MAX) {
        std::strcpy(symbol->errtxt, "340: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    char fset[C128_MAX + 1] = {};
    char set[C128_MAX + 1] = {};
    mark_extended(source, length, fset);

    c128_block list[C128_MAX + 1];
    int count = build_blocks(symbol, source, length, list);
    dxsmooth(list, &count);
    c128_fix_odd_c_blocks(list, &count);

    for (int b = 0, pos = 0; b < count; ++b) {
        for (int k = 0; k < list[b].length; ++k) set[pos++] = c128_mode_letter(list[b].mode);
    }

    // 120 halves are 60 symbol characters. The test comes before anything is written to dest and
    // values.
    if (estimate_half_chars(set, fset, length) > 120) {
        std::strcpy(symbol->errtxt, "341: Input too long");
        return VORN_ERROR_TOO_LONG;
    }

    char dest[1000];
    dest[0] = '\0';
    int values[kMaxValues];
    int bar_chars = 0;
    char current_set = set[0];
    if (symbol->output_options & VORN_READER_INIT) {
        // FNC3 exists only in sets A and B, so data beginning in set C starts in B and changes to
        // C after the FNC3.
        append_value(current_set == 'A' ? kStartA : kStartB, dest, values, &bar_chars);
        append_value(kFnc3, dest, values, &bar_chars);
        if (current_set == 'C') append_value(kCodeC, dest, values, &bar_chars);
    } else {
        append_value(current_set == 'A' ? kStartA : current_set == 'B' ? kStartB : kStartC, dest, values, &bar_chars);
    }
    bool extended = false;
    // The latch into extended mode for the first byte is written here because the loop below
    // handles changes of set and mode only from the second byte on.
    if (fset[0] == 'F') {
        write_fnc4(current_set, dest, values, &bar_chars);
        write_fnc4(current_set, dest, values, &bar_chars);
        extended = true;
    }

    int i = 0;
    while (i < length) {
        if (i > 0) {
            const char want = set[i];
            if (want >= 'A' && want <= 'C' && want != current_set) {
                // Set C has no FNC4: leave extended mode while still in set A or B.
                if (want == 'C' && extended && fset[i] == ' ') {
                    write_fnc4(current_set, dest, values, &bar_chars);
                    write_fnc4(current_set, dest, values, &bar_chars);
                    extended = false;
                }
                append_value(want == 'A' ? kCodeA : want == 'B' ? kCodeB : kCodeC, dest, values, &bar_chars);
                current_set = want;
            }
            // Runs after any code change, so the double FNC4 is written for the new set. A byte
            // marked 'n' matches neither branch and leaves the mode on.
            if (current_set != 'C') {
                if (fset[i] == 'F' && !extended) {
                    write_fnc4(current_set, dest, values, &bar_chars);
                    write_fnc4(current_set, dest, values, &bar_chars);
                    extended = true;
                } else if (fset[i] == ' ' && extended) {
                    write_fnc4(current_set, dest, values, &bar_chars);
                    write_fnc4(current_set, dest, values, &bar_chars);
                    extended = false;
                }
            }
        }
        // A lone extended byte needs its FNC4 only outside extended mode; inside it the FNC4 would
        // revert the byte to its plain value.
        if (((fset[i] == 'f' && !extended) || fset[i] == 'n') && current_set != 'C') {
            write_fnc4(current_set, dest, values, &bar_chars);
        }
        switch (set[i]) {
            case 'a':
            case 'b':
                // The shift comes directly before its character and after any FNC4. current_set is
                // left alone, so the next byte returns to the latched set.
                append_value(kShift, dest, values, &bar_chars);
                if (set[i] == 'a') {
                    c128_set_a(source[i], dest, values, &bar_chars);
                } else {
                    c128_set_b(source[i], dest, values, &bar_chars);
                }
                i++;
                break;
            case 'A':
                c128_set_a(source[i], dest, values, &bar_chars);
                i++;
                break;
            case 'B':
                c128_set_b(source[i], dest, values, &bar_chars);
                i++;
                break;
            default:
                // Consumes two bytes and relies on the even set C blocks made earlier; an odd
                // block would pair a digit with a byte from the next block.
                c128_set_c(source[i], source[i + 1], dest, values, &bar_chars);
                i += 2;
                break;
        }
    }
    c128_finish(dest, values, &bar_chars);

    if (symbol->debug & 1) print_debug(source, length, set, fset, values, bar_chars, dest);

    expand(symbol, dest);
    c128_hrt(symbol, source, length);
    return 0;
}

namespace {

// ISO/IEC 7064 MOD 37,36 over digits and upper case letters. The running sum stays within 1 to 36.
// For the single character "5": 36 + 5 = 41, less 36 is 5, doubled is 10, and the check value is
// 37 - 10 = 27.
int mod37_36_check(const unsigned char source[], int length) {
    int sum = 36;
    for (int i = 0; i < length; ++i) {
        const int value = source[i] <= '9' ? source[i] - '0' : source[i] - 'A' + 10;
        sum += value;
        if (sum > 36) sum -= 36;
        sum *= 2;
        if (sum > 36) sum -= 37;
    }
    const int check = 37 - sum;
    // A sum of 1 gives 36, which counts as 0, so the result always fits the 36-character alphabet.
    return check == 36 ? 0 : check;
}

}  // namespace

// Takes one identifier character followed by 27 letters or digits. Lower case is folded in place,
// so the caller's buffer changes and both the bars and the check character see upper case.
int dpd_parcel(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length != 28) {
        std::strcpy(symbol->errtxt, "349: DPD input wrong length");
        return VORN_ERROR_TOO_LONG;
    }
    unsigned char *body = source + 1;
    for (int i = 0; i < 27; ++i) {
        if (body[i] >= 'a' && body[i] <= 'z') body[i] = static_cast<unsigned char>(body[i] - 'a' + 'A');
    }
    if (is_sane("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", body, 27) != 0) {
        std::strcpy(symbol->errtxt, "350: Invalid character in DPD data");
        return VORN_ERROR_INVALID_DATA;
    }
    if (source[0] < 32 || source[0] > 127) {
        std::strcpy(symbol->errtxt, "351: Invalid DPD identifier");
        return VORN_ERROR_INVALID_DATA;
    }
    const int result = code_128(symbol, source, length);
    if (result >= VORN_ERROR) return result;

    // The groups add up to 27. With eight spaces, the check character and the terminator, text
    // needs 37 bytes.
    static constexpr int kGroups[] = {4, 3, 4, 4, 4, 2, 3, 3};
    char text[40];
    int out = 0, in = 0;
    for (int group : kGroups) {
        for (int k = 0; k < group; ++k) text[out++] = static_cast<char>(body[in++]);
        text[out++] = ' ';
    }
    // The check character appears only in the readable text, not in the bars, and the identifier
    // is left out of both the check and the text.
    const int check = mod37_36_check(body, 27);
    text[out++] = itoc(check);
    text[out] = '\0';
    // Must follow code_128, which has already put its own text in the symbol.
    std::memcpy(symbol->text, text, static_cast<size_t>(out) + 1);
    return result;
}

// ---------------------------------------------------------------------------------------------
// GS1-128: GS1 data in Code 128 after a leading FNC1 ("[" in the reduced string marks FNC1).

namespace {

// Value 102 means FNC1 in all three sets, so writing it never needs a code change.
constexpr int kFnc1 = 102;
constexpr char kFnc1Mark = '[';

// The mark is classed with the digits so that an FNC1 between digit fields does not break up a set
// C run.
int gs1_class(unsigned char c) { return c == kFnc1Mark ? C128_ABORC : parunmodd(c); }

int gs1_build_blocks(const unsigned char reduced[], int length, c128_block list[]) {
    int count = 0;
    for (int i = 0; i < length;) {
        const int mode = gs1_class(reduced[i]);
        int run = 1;
        while (i + run < length && gs1_class(reduced[i + run]) == mode) run++;
        list[count++] = {run, mode};
        i += run;
    }
    return count;
}

// Symbol characters needed, in half characters (a set C digit costs one half).
int gs1_estimate_half_chars(const unsigned char reduced[], int length, const char set[]) {
    int halves = 0;
    char last_latch = set[0];
    for (int i = 0; i < length; ++i) {
        if (set[i] == 'a' || set[i] == 'b') {
            // A shift and its character take two full characters; the latched set remains as it
            // was.
            halves += 4;
            continue;
        }
        if (set[i] != last_latch) {
            halves += 2;
            last_latch = set[i];
        }
        // An FNC1 costs a full character even in set C.
        halves += set[i] == 'C' && reduced[i] != kFnc1Mark ? 1 : 2;
    }
    return halves;
}

// Composite linkage: the code set change that tells a reader a 2D component follows, by the type of
// component (option_1) and the code set at the end of the data.
int linkage_value(int option_1, char current_set) {
    // Each of the two component groups uses a different one of the two sets not in force, so a
    // reader can tell them apart: after set B, code C stands for CC-A or CC-B and code A for CC-C.
    // Without a linkage option the result is -1 and nothing is added.
    if (option_1 == GS1_128_LINK_CC_A || option_1 == GS1_128_LINK_CC_B) {
        return current_set == 'A' ? kCodeB : current_set == 'B' ? kCodeC : kCodeA;
    }
    if (option_1 == GS1_128_LINK_CC_C) return current_set == 'A' ? kCodeC : current_set == 'B' ? kCodeA : kCodeB;
    return -1;
}

void gs1_hrt(vorn_symbol *symbol, const unsigned char source[], int length) {
    int out = 0;
    for (int i = 0; i < length && out < 127; ++i) {
        const unsigned char b = source[i];
        symbol->text[out++] = b == '[' ? '(' : b == ']' ? ')' : b;
    }
    symbol->text[out] = '\0';
}

}  // namespace

// Follows the same stages as code_128 on the reduced string from gs1_verify, but without extended
// mode. A result below VORN_ERROR does not stop the encoding and is returned at the end.
int ean_128(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > C128_MAX) {
        std::strcpy(symbol->errtxt, "342: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    const bool composite = symbol->symbology == VORN_GS1_128_CC;
    int separator_row = -1;
    if (composite) {
        // The separator and the linear row need two rows of the matrix.
        if (symbol->rows + 2 > VORN_MAX_ROWS) {
            std::strcpy(symbol->errtxt, "343: Too many rows for the symbol record");
            return VORN_ERROR_TOO_LONG;
        }
        // The row above the linear row is the separator, filled in once the width is known.
        separator_row = symbol->rows;
        symbol->row_height[separator_row] = 1;
        // Counting the separator before expand runs leaves the linear row directly below it, at
        // separator_row + 1.
        symbol->rows++;
    }

    unsigned char reduced[C128_MAX + 1];
    const int verified = gs1_verify(symbol, source, length, reduced);
    if (verified >= VORN_ERROR) return verified;
    const int reduced_length = static_cast<int>(std::strlen(reinterpret_cast<char *>(reduced)));

    c128_block list[C128_MAX + 1];
    int count = gs1_build_blocks(reduced, reduced_length, list);
    dxsmooth(list, &count);

    char set[C128_MAX + 1] = {};
    for (int b = 0, pos = 0; b < count; ++b) {
        for (int k = 0; k < list[b].length; ++k) set[pos++] = c128_mode_letter(list[b].mode);
    }
    c128_fix_odd_c_runs(reduced, reduced_length, set);

    if (gs1_estimate_half_chars(reduced, reduced_length, set) > 120) {
        std::strcpy(symbol->errtxt, "344: Input too long");
        return VORN_ERROR_TOO_LONG;
    }

    char dest[1000];
    dest[0] = '\0';
    int values[kMaxValues];
    int bar_chars = 0;
    char current_set = set[0];
    append_value(current_set == 'A' ? kStartA : current_set == 'B' ? kStartB : kStartC, dest, values, &bar_chars);
    // The FNC1 directly after the start character is what marks the symbol as GS1-128.
    append_value(kFnc1, dest, values, &bar_chars);

    for (int i = 0; i < reduced_length;) {
        const char want = set[i];
        if (i > 0 && want >= 'A' && want <= 'C' && want != current_set) {
            append_value(want == 'A' ? kCodeA : want == 'B' ? kCodeB : kCodeC, dest, values, &bar_chars);
            current_set = want;
        }
        if (want == 'a' || want == 'b') append_value(kShift, dest, values, &bar_chars);
        if (reduced[i] == kFnc1Mark) {
            append_value(kFnc1, dest, values, &bar_chars);
            i++;
        } else if (want == 'A' || want == 'a') {
            c128_set_a(reduced[i++], dest, values, &bar_chars);
        } else if (want == 'B' || want == 'b') {
            c128_set_b(reduced[i++], dest, values, &bar_chars);
        } else {
            // The digit pair cannot straddle an FNC1 mark, because c128_fix_odd_c_runs made each
            // run between marks even.
            c128_set_c(reduced[i], reduced[i + 1], dest, values, &bar_chars);
            i += 2;
        }
    }
    const int linkage = linkage_value(symbol->option_1, current_set);
    // The linkage character goes after the last data character but before c128_finish, so the
    // check character includes it.
    if (linkage >= 0) append_value(linkage, dest, values, &bar_chars);
    c128_finish(dest, values, &bar_chars);

    if (symbol->debug & 1) {
        std::printf("Data: %s (%d)\n", reinterpret_cast<char *>(reduced), reduced_length);
        std::printf(" Set: %.*s\n", reduced_length, set);
        std::printf("Codewords:");
        for (int i = 0; i < bar_chars; ++i) std::printf(" %d", values[i]);
        std::printf(" (%d)\n", bar_chars);
        std::printf("Barspaces: %s\n", dest);
    }

    expand(symbol, dest);
    if (composite) {
        for (int c = 0; c < symbol->width; ++c) {
            // The separator is the complement of the linear row, which can be read only after
            // expand has drawn it.
            if (!module_is_set(symbol, separator_row + 1, c)) set_module(symbol, separator_row, c);
        }
    }
    gs1_hrt(symbol, source, length);
    return verified;
}

namespace {

// Digits zero-filled to `digits`, then the GS1 check digit, after the AI in brackets.
int gs1_key_128(vorn_symbol *symbol, const unsigned char source[], int length, const char *ai, int digits) {
    // Room for a four-character bracketed AI, up to 17 digits, the check digit and the terminator.
    // length must not exceed digits, which both callers ensure.
    char data[4 + 17 + 1 + 1];
    const int ai_len = static_cast<int>(std::strlen(ai));
    std::memcpy(data, ai, static_cast<size_t>(ai_len));
    const int zeros = digits - length;
    std::memset(data + ai_len, '0', static_cast<size_t>(zeros));
    std::memcpy(data + ai_len + zeros, source, static_cast<size_t>(length));
    const char *number = data + ai_len;
    int sum = 0;
    // Weights alternate 3, 1, 3 from the right-hand digit. For "[01]" and input "1" the sum is 3
    // and the check digit 7, so ean_128 receives "[01]00000000000017". The outer modulo below
    // turns a 10 into 0.
    for (int i = digits - 1, weight = 3; i >= 0; --i, weight = 4 - weight) sum += (number[i] - '0') * weight;
    data[ai_len + digits] = static_cast<char>('0' + (10 - sum % 10) % 10);
    data[ai_len + digits + 1] = '\0';
    return ean_128(symbol, reinterpret_cast<unsigned char *>(data), ai_len + digits + 1);
}

}  // namespace

int nve_18(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 17) {
        std::strcpy(symbol->errtxt, "345: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane("0123456789", source, length) != 0) {
        std::strcpy(symbol->errtxt, "346: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    return gs1_key_128(symbol, source, length, "[00]", 17);
}

int ean_14(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 13) {
        std::strcpy(symbol->errtxt, "347: Input wrong length");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane("0123456789", source, length) != 0) {
        std::strcpy(symbol->errtxt, "348: Invalid character in data");
        return VORN_ERROR_INVALID_DATA;
    }
    return gs1_key_128(symbol, source, length, "[01]", 13);
}
