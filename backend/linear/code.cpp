// Code 39 (ISO/IEC 16388) and its relatives, Code 93, Code 11 and Channel Code.
#include "linear/code.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common.h"
#include "core/encoders.h"

// Turns text into strings of element widths, one digit per bar or space, and hands them to expand
// to be drawn into the symbol. The encoders check length and characters first and return an error
// code with a message in errtxt before anything is drawn. Characters become values, the values
// index a width table and feed the check sums, and a width_buffer collects start, data, checks and
// stop. Extended Code 39 and PZN rewrite their input and run it through c39, then replace the
// human-readable text c39 left behind. Channel Code has no per-character table: it treats the
// whole number as a rank and derives the widths from counts built at compile time.
const char *const C39Table[43] = {
    "1112212111", "2112111121", "1122111121", "2122111111", "1112211121", "2112211111", "1122211111", "1112112121",
    "2112112111", "1122112111", "2111121121", "1121121121", "2121121111", "1111221121", "2111221111", "1121221111",
    "1111122121", "2111122111", "1121122111", "1111222111", "2111111221", "1121111221", "2121111211", "1111211221",
    "2111211211", "1121211211", "1111112221", "2111112211", "1121112211", "1111212211", "2211111121", "1221111121",
    "2221111111", "1211211121", "2211211111", "1221211111", "1211112121", "2211112111", "1221112111", "1212121111",
    "1212111211", "1211121211", "1112121211"};

namespace {

// ---------------------------------------------------------------------------------------------
// Full ASCII: each byte below 128 as one or two characters, the shift characters being
// ($) (%) (/) (+). Code 39 writes them as "$%/+", Code 93 as its own shift characters "abcd".

using full_ascii_table = std::array<std::array<char, 3>, 128>;

// Fills the table from ranges that follow ASCII order, so each shifted letter is an offset from
// the start of its range: ';' to '?' become percent plus F to J, and 'a' becomes plus plus 'A'.
// Entries are NUL-terminated, which lets the encoders walk them as short strings.
constexpr full_ascii_table make_full_ascii(const char shifts[4], bool own_specials) {
    full_ascii_table t{};
    const char dollar = shifts[0], percent = shifts[1], slash = shifts[2], plus = shifts[3];
    auto pair = [&t](int c, char a, char b) {
        t[c][0] = a;
        t[c][1] = b;
        t[c][2] = '\0';
    };
    auto self = [&t](int c) {
        t[c][0] = static_cast<char>(c);
        t[c][1] = '\0';
    };
    pair(0, percent, 'U');
    for (int c = 1; c <= 26; ++c) pair(c, dollar, static_cast<char>('A' + c - 1));
    for (int c = 27; c <= 31; ++c) pair(c, percent, static_cast<char>('A' + c - 27));
    self(' ');
    for (int c = '!'; c <= ','; ++c) pair(c, slash, static_cast<char>('A' + c - '!'));
    self('-');
    self('.');
    pair('/', slash, 'O');
    for (int c = '0'; c <= '9'; ++c) self(c);
    pair(':', slash, 'Z');
    for (int c = ';'; c <= '?'; ++c) pair(c, percent, static_cast<char>('F' + c - ';'));
    pair('@', percent, 'V');
    for (int c = 'A'; c <= 'Z'; ++c) self(c);
    for (int c = '['; c <= '_'; ++c) pair(c, percent, static_cast<char>('K' + c - '['));
    pair('`', percent, 'W');
    for (int c = 'a'; c <= 'z'; ++c) pair(c, plus, static_cast<char>('A' + c - 'a'));
    for (int c = '{'; c <= '~'; ++c) pair(c, percent, static_cast<char>('P' + c - '{'));
    pair(127, percent, 'T');
    // Must come after the ranges above, since it overwrites the pairs they stored: '$' was slash
    // plus 'D' until this point. Code 39 keeps the pairs, because there a bare '$' would read as a
    // shift.
    if (own_specials) {
        // Code 93 has "$", "%", "+" and "/" as plain characters.
        self('$');
        self('%');
        self('+');
        self('/');
    }
    return t;
}

constexpr full_ascii_table EC39Ctrl = make_full_ascii("$%/+", false);
// The lowercase shift letters cannot clash with data, because a lowercase input letter is itself
// expanded: 'a' becomes "dA".
constexpr full_ascii_table C93Ctrl = make_full_ascii("abcd", true);

// Code 93 alphabet: the Code 39 characters, then the shifts ($) (%) (/) (+) as "abcd".
constexpr char kCode93Set[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%abcd";

// Indexed by position in kCode93Set, so the two must keep the same order; the shifts 'a' to 'd'
// are entries 43 to 46.
constexpr const char *C93Table[47] = {"131112", "111213", "111312", "111411", "121113", "121212", "121311", "111114",
                                      "131211", "141111", "211113", "211212", "211311", "221112", "221211", "231111",
                                      "112113", "112212", "112311", "122112", "132111", "111123", "111222", "111321",
                                      "121122", "131121", "212112", "212211", "211122", "211221", "221121", "222111",
                                      "112122", "112221", "122121", "123111", "121131", "311112", "311211", "321111",
                                      "112131", "113121", "211131", "121221", "312111", "311121", "122211"};

constexpr char kCode93Start[] = "111141";
// The start pattern followed by one more narrow bar, which closes the last space.
constexpr char kCode93Stop[] = "1111411";

// Entries 0 to 9 are the digits and entry 10 is '-'. The sixth element of each is the narrow gap
// before the next character, which is why the stop pattern has only five.
constexpr const char *C11Table[11] = {"111121", "211121", "121121", "221111", "112121", "212111",
                                      "122111", "111221", "211211", "211111", "112111"};
constexpr char kCode11Start[] = "112211";
constexpr char kCode11Stop[] = "11221";

constexpr char kDigits[] = "0123456789";

// A width string built by appending, without rescanning it for its end.
struct width_buffer {
    // Nothing checks this bound; the callers' length limits keep within it. Code 93, for example,
    // writes at most 6 + 109 * 6 + 7 = 667 characters. The array starts uninitialised, so add must
    // run before c_str is used.
    char data[1200];
    size_t length = 0;
    // Copies the terminating NUL too, and the next call overwrites it, so the buffer is a valid C
    // string after each add.
    void add(const char *widths) {
        const size_t n = std::strlen(widths);
        std::memcpy(data + length, widths, n + 1);
        length += n;
    }
    const char *c_str() const { return data; }
};

// The result indexes C39Table directly, so callers reject characters outside the set beforehand.
int code39_value(unsigned char c) { return posn(kCode39Set, static_cast<char>(c)); }

// Text bytes of plain ASCII input: control characters and DEL are shown as a space.
void copy_printable(vorn_symbol *symbol, const unsigned char source[], int length) {
    int out = 0;
    // Stops at 127 characters to leave a place for the NUL. A zero byte also becomes a space, so
    // the text never ends early.
    for (int i = 0; i < length && out < 127; ++i) {
        symbol->text[out++] = source[i] < 32 || source[i] == 127 ? ' ' : source[i];
    }
    symbol->text[out] = '\0';
}

void set_text(vorn_symbol *symbol, const std::string &text) {
    // Longer text is cut to 127 characters without an error.
    const size_t n = text.size() < 127 ? text.size() : 127;
    std::memcpy(symbol->text, text.data(), n);
    symbol->text[n] = '\0';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Code 39 and LOGMARS

int c39(vorn_symbol *symbol, unsigned char source[], int length) {
    // An out-of-range option is reset in the caller's symbol and means no check character.
    if (symbol->option_2 < 0 || symbol->option_2 > 1) symbol->option_2 = 0;
    const bool wide3 = symbol->symbology == VORN_LOGMARS || symbol->symbology == VORN_HIBC_39;

    // The two tighter limits are tested before the general one of 85, so each symbology reports
    // its own message.
    if (symbol->symbology == VORN_LOGMARS && length > 30) {
        std::strcpy(symbol->errtxt, "322: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (symbol->symbology == VORN_HIBC_39 && length > 68) {
        std::strcpy(symbol->errtxt, "319: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (length > 85) {
        std::strcpy(symbol->errtxt, "323: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    // Only the given length is touched: the buffer need not be NUL-terminated.
    for (int i = 0; i < length; ++i) {
        // Folding happens in the caller's buffer and before the character check, so lowercase
        // input is accepted and the text shows capitals.
        if (source[i] >= 'a' && source[i] <= 'z') source[i] = static_cast<unsigned char>(source[i] - 'a' + 'A');
    }
    if (is_sane(kCode39Set, source, length) != 0) {
        std::strcpy(symbol->errtxt, "324: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }

    width_buffer dest;
    dest.add(kCode39Start);
    int sum = 0;
    for (int i = 0; i < length; ++i) {
        const int value = code39_value(source[i]);
        dest.add(C39Table[value]);
        // The sum is unweighted, so swapping two characters leaves the check character unchanged.
        sum += value;
    }
    char check = '\0';
    if (symbol->option_2 == 1) {
        check = kCode39Set[sum % 43];
        dest.add(C39Table[sum % 43]);
    }
    dest.add(kCode39Stop);
    // Widens the wide elements from 2 to 3 modules for these two symbologies. It runs on the
    // finished string so that guards, data and check character all get the same ratio.
    if (wide3) {
        for (char *p = dest.data; *p; ++p) {
            if (*p == '2') *p = '3';
        }
    }
    expand(symbol, dest.c_str());

    std::string text;
    // Plain Code 39 shows its start and stop characters as asterisks; the check character goes
    // inside them.
    if (symbol->symbology == VORN_CODE39) text += '*';
    text.append(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
    if (check) text += check;
    if (symbol->symbology == VORN_CODE39) text += '*';
    set_text(symbol, text);
    return 0;
}

// Extended Code 39: every ASCII byte as one or two Code 39 characters.
int ec39(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 85) {
        std::strcpy(symbol->errtxt, "328: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 128) {
            std::strcpy(symbol->errtxt, "329: Invalid characters in input data");
            return VORN_ERROR_INVALID_DATA;
        }
    }
    // Each input byte yields at most two characters, so 85 bytes fill at most 170 places and the
    // NUL.
    unsigned char buffer[2 * 85 + 1];
    int n = 0;
    for (int i = 0; i < length; ++i) {
        for (const char *p = EC39Ctrl[source[i]].data(); *p; ++p) buffer[n++] = static_cast<unsigned char>(*p);
    }
    buffer[n] = '\0';
    // The limit of 85 applies again to the expanded length: 50 lowercase letters pass the test
    // above but become 100 characters and are refused here.
    const int result = c39(symbol, buffer, n);
    // Has to follow c39, which wrote the expanded pairs as the text; this puts the original input
    // in their place.
    copy_printable(symbol, source, length);
    return result;
}

// PZN: seven digits with a modulo-11 check digit, encoded as Code 39 after a "-".
int pharmazentral(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 7) {
        std::strcpy(symbol->errtxt, "325: Input wrong length");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane(kDigits, source, length) != 0) {
        std::strcpy(symbol->errtxt, "326: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    unsigned char pzn[10];
    pzn[0] = '-';
    // Short numbers are padded on the left, so "123" is treated as "0000123".
    const int zeros = 7 - length;
    std::memset(pzn + 1, '0', static_cast<size_t>(zeros));
    std::memcpy(pzn + 1 + zeros, source, static_cast<size_t>(length));
    int sum = 0;
    // The weight equals the position, 1 to 7. For "1234567" the sum is 1 + 4 + 9 + 16 + 25 + 36 +
    // 49 = 140, and 140 % 11 = 8 gives "-12345678".
    for (int i = 1; i <= 7; ++i) sum += (pzn[i] - '0') * i;
    const int check = sum % 11;
    // A remainder of 10 has no single digit, so such a number cannot be encoded.
    if (check == 10) {
        std::strcpy(symbol->errtxt, "327: Invalid PZN Data");
        return VORN_ERROR_INVALID_DATA;
    }
    pzn[8] = static_cast<unsigned char>('0' + check);
    pzn[9] = '\0';
    if (symbol->debug & 1) std::printf("PZN: %s, check digit %d\n", reinterpret_cast<char *>(pzn), check);

    const int result = c39(symbol, pzn, 9);
    // Results below VORN_ERROR do not stop the work: the text is still set and the result is
    // passed on.
    if (result >= VORN_ERROR) return result;
    set_text(symbol, std::string("PZN ") + reinterpret_cast<char *>(pzn));
    return result;
}

// ---------------------------------------------------------------------------------------------
// VIN (ISO 3779): 17 characters, check digit in position 9 for North American VINs.

namespace {

// Expects a character vin has already accepted. I, O and Q are not in that set, and the last line
// relies on whatever remains being S to Z, which map to 2 to 9.
int vin_transliterate(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'H') return c - 'A' + 1;
    if (c >= 'J' && c <= 'N') return c - 'J' + 1;
    if (c == 'P') return 7;
    if (c == 'R') return 9;
    return c - 'S' + 2;  // S to Z
}

// The ninth weight is 0, so the check digit already in the number does not affect its own
// calculation. Seventeen '1's sum to 89, and 89 % 11 = 1 gives '1'; a remainder of 10 is written
// as 'X'.
char vin_check(const char vin[17]) {
    static constexpr int kWeights[17] = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += vin_transliterate(vin[i]) * kWeights[i];
    const int check = sum % 11;
    return check == 10 ? 'X' : static_cast<char>('0' + check);
}

}  // namespace

int vin(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length != 17) {
        std::strcpy(symbol->errtxt, "336: Input wrong length, 17 characters required");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane("0123456789ABCDEFGHJKLMNPRSTUVWXYZ", source, length) != 0) {
        std::strcpy(symbol->errtxt, "337: Invalid characters in input data");
        return VORN_ERROR_INVALID_DATA;
    }
    char code[18];
    std::memcpy(code, source, 17);
    code[17] = '\0';

    // Only numbers starting with 1 to 5 have their ninth character verified; others are encoded as
    // given.
    if (code[0] >= '1' && code[0] <= '5') {
        const char check = vin_check(code);
        if (symbol->debug & 1) {
            std::printf("Producing VIN code: %s\n", code);
            std::printf("Input check was %c, calculated check is %c\n", code[8], check);
        }
        if (check != code[8]) {
            std::strcpy(symbol->errtxt, "338: Invalid check digit in input data");
            return VORN_ERROR_INVALID_DATA;
        }
    }

    width_buffer dest;
    dest.add(kCode39Start);
    // The extra 'I' goes into the bars only, not into the text. It cannot be mistaken for data, as
    // 'I' is not an accepted VIN character.
    if (symbol->option_2 & 1) dest.add(C39Table[code39_value('I')]);  // import indicator
    for (int i = 0; i < 17; ++i) dest.add(C39Table[code39_value(code[i])]);
    dest.add(kCode39Stop);
    expand(symbol, dest.c_str());
    set_text(symbol, code);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Code 93

namespace {

// Weighted modulo-47 sum, weights 1 to max_weight cycling from the rightmost value.
int c93_check(const int values[], int count, int max_weight) {
    int sum = 0;
    int weight = 1;
    // Runs from the right so that the last value has weight 1 whatever the length. For "A" (value
    // 10), C is 10, shown as 'A'; K then covers 10, 10 and is 10 * 1 + 10 * 2 = 30, shown as 'U'.
    for (int i = count - 1; i >= 0; --i) {
        sum += values[i] * weight;
        if (++weight > max_weight) weight = 1;
    }
    return sum % 47;
}

}  // namespace

int c93(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 107) {
        std::strcpy(symbol->errtxt, "330: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 128) {
            std::strcpy(symbol->errtxt, "331: Invalid characters in input data");
            return VORN_ERROR_INVALID_DATA;
        }
    }
    // Expansion to Code 93 characters; one spare place each for C and K.
    int values[2 * 107 + 2];
    int count = 0;
    for (int i = 0; i < length; ++i) {
        for (const char *p = C93Ctrl[source[i]].data(); *p; ++p) {
            // The limit counts expanded characters, so 54 lowercase letters, needing 108, are
            // refused although the input itself is short enough.
            if (count == 107) {
                std::strcpy(symbol->errtxt, "332: Input too long");
                return VORN_ERROR_TOO_LONG;
            }
            values[count++] = posn(kCode93Set, *p);
        }
    }
    // C must be stored before K is computed, because K covers the data and C together.
    const int c = c93_check(values, count, 20);
    values[count++] = c;
    const int k = c93_check(values, count, 15);
    values[count++] = k;

    width_buffer dest;
    dest.add(kCode93Start);
    for (int i = 0; i < count; ++i) dest.add(C93Table[values[i]]);
    dest.add(kCode93Stop);
    expand(symbol, dest.c_str());

    copy_printable(symbol, source, length < 125 ? length : 125);
    // Control characters were turned into spaces, so strlen finds the true end even when the input
    // held a zero byte. The 125 limit above leaves room for the two check characters and the NUL.
    const size_t end = std::strlen(reinterpret_cast<char *>(symbol->text));
    symbol->text[end] = static_cast<unsigned char>(kCode93Set[c]);
    symbol->text[end + 1] = static_cast<unsigned char>(kCode93Set[k]);
    symbol->text[end + 2] = '\0';
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Code 11 (USD-8)

namespace {

// Any character but '-' is taken as a digit, so the input must be validated first.
int c11_value(unsigned char c) { return c == '-' ? 10 : c - '0'; }
char c11_char(int value) { return value == 10 ? '-' : static_cast<char>('0' + value); }

// Modulo-11 sum with weights 1 to max_weight cycling from the rightmost value.
int c11_check(const int values[], int count, int max_weight) {
    // For "123" and weights up to 10 the sum is 3 * 1 + 2 * 2 + 1 * 3 = 10, shown as '-'. The
    // second check then covers 1, 2, 3, 10 and gives 26 % 11 = 4.
    int sum = 0;
    int weight = 1;
    for (int i = count - 1; i >= 0; --i) {
        sum += values[i] * weight;
        if (++weight > max_weight) weight = 1;
    }
    return sum % 11;
}

}  // namespace

int code_11(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 121) {
        std::strcpy(symbol->errtxt, "320: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane("0123456789-", source, length) != 0) {
        std::strcpy(symbol->errtxt, "321: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    if (symbol->option_2 < 0 || symbol->option_2 > 2) {
        std::strcpy(symbol->errtxt, "339: Invalid check digit version");
        return VORN_ERROR_INVALID_OPTION;
    }
    // The option counts down: 0 gives two check digits, 1 gives one and 2 gives none.
    const int num_checks = 2 - symbol->option_2;

    int values[121 + 2];
    width_buffer dest;
    dest.add(kCode11Start);
    for (int i = 0; i < length; ++i) {
        values[i] = c11_value(source[i]);
        dest.add(C11Table[values[i]]);
    }
    int count = length;
    // Zero-filled, so it is a terminated string with no, one or two checks and can be appended to
    // the text as it is.
    char checks[3] = {};
    if (num_checks >= 1) {
        values[count] = c11_check(values, count, 10);
        checks[0] = c11_char(values[count++]);
    }
    if (num_checks == 2) {
        // Here count already includes the first check digit, so the second one protects it as
        // well.
        values[count] = c11_check(values, count, 9);
        checks[1] = c11_char(values[count++]);
    }
    for (int i = 0; i < num_checks; ++i) dest.add(C11Table[values[length + i]]);
    dest.add(kCode11Stop);
    if (symbol->debug & 1) std::printf("Check digit (%d): %s\n", num_checks, num_checks ? checks : "<none>");

    expand(symbol, dest.c_str());
    set_text(symbol, std::string(reinterpret_cast<const char *>(source), static_cast<size_t>(length)) + checks);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Channel Code (ANSI/AIM BC12). The characters of N channels are the sequences of N
// (space, bar) pairs that the standard's generation procedure enumerates: spaces and bars
// each share a budget of N, every element is at least one module wide, and no five
// consecutive elements (the finder included) are all narrow, which would mimic the finder.
// A value is the rank of its character in that enumeration; the characters are unranked by
// counting completions instead of stepping through the enumeration.

namespace {

constexpr int kMaxChannels = 8;

// Completion states: whether the last three elements (bar, space, bar) were all narrow, and
// whether the last bar was narrow.
constexpr int state_of(bool three_narrow, bool bar_narrow) { return (three_narrow ? 2 : 0) + (bar_narrow ? 1 : 0); }

// Smallest bar width allowed after a space of width s in the given state.
constexpr int min_bar(int state, int s) { return (state & 2) && s == 1 ? 2 : 1; }

struct channel_counts {
    // [channels left][space budget][bar budget][state]: number of ways to finish the character.
    int n[kMaxChannels + 1][kMaxChannels + 1][kMaxChannels + 1][4];
};

// Goes up by channels left, because each count is a sum of counts for one channel fewer. Widths
// never exceed the budget, so the reduced budgets stay between 1 and the current value and within
// the array.
constexpr channel_counts make_channel_counts() {
    channel_counts t{};
    for (int r = 1; r <= kMaxChannels; ++r) {
        for (int ms = 1; ms <= kMaxChannels; ++ms) {
            for (int mb = 1; mb <= kMaxChannels; ++mb) {
                for (int st = 0; st < 4; ++st) {
                    int total = 0;
                    // At most one way remains: none if the leftover space is narrow after three
                    // narrow elements and the leftover bar is narrow too, as that would make five
                    // in a row.
                    if (r == 1) {
                        // The last channel takes what is left of both budgets.
                        total = min_bar(st, ms) <= mb ? 1 : 0;
                    } else {
                        for (int s = 1; s <= ms; ++s) {
                            for (int b = min_bar(st, s); b <= mb; ++b) {
                                // Three narrow elements are the previous bar, this space and this
                                // bar, so the old state's bar bit is needed as well as the two new
                                // widths.
                                const int next = state_of((st & 1) && s == 1 && b == 1, b == 1);
                                total += t.n[r - 1][ms + 1 - s][mb + 1 - b][next];
                            }
                        }
                    }
                    t.n[r][ms][mb][st] = total;
                }
            }
        }
    }
    return t;
}

constexpr channel_counts kChannelCounts = make_channel_counts();

// The finder ends in narrow elements.
constexpr int kFinderState = 3;

// Ranks start at 0, so the highest value is one less than the number of characters.
constexpr int channel_max(int channels) { return kChannelCounts.n[channels][channels][channels][kFinderState] - 1; }

// Stops the build if a change to the states or budgets alters the enumeration's size. N channels
// hold every number of N - 1 digits: 26 covers only two digits fully, 292 only two and part of
// three.
static_assert(channel_max(3) == 26 && channel_max(4) == 292 && channel_max(5) == 3493 && channel_max(6) == 44072 &&
                  channel_max(7) == 576688 && channel_max(8) == 7742862,
              "channel code capacities");

// Writes the space and bar widths of the character of rank `value` (value <= channel_max).
void channel_unrank(int channels, long value, int spaces[], int bars[]) {
    // Must visit widths in the same order and with the same state changes as the counting code.
    // With 3 channels, value 6 skips the 6 characters starting with space 1, bar 2, takes space 1,
    // bar 3 with remainder 0, then 1, 1, and the last channel gets what is left: 3, 1.
    int ms = channels, mb = channels, st = kFinderState;
    for (int i = 0; i < channels; ++i) {
        const int left = channels - i;
        if (left == 1) {
            spaces[i] = ms;
            bars[i] = mb;
            return;
        }
        bool found = false;
        for (int s = 1; s <= ms && !found; ++s) {
            for (int b = min_bar(st, s); b <= mb; ++b) {
                const int next = state_of((st & 1) && s == 1 && b == 1, b == 1);
                const int n = kChannelCounts.n[left - 1][ms + 1 - s][mb + 1 - b][next];
                // The value lies within the group of characters that share this prefix, so the
                // pair is fixed and the remainder is the rank inside the group.
                if (value < n) {
                    spaces[i] = s;
                    bars[i] = b;
                    ms += 1 - s;
                    mb += 1 - b;
                    st = next;
                    found = true;
                    break;
                }
                // Skips the whole group at once. As long as the value starts no higher than
                // channel_max, some later group is reached that contains it.
                value -= n;
            }
        }
    }
}

}  // namespace

int channel_code(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 7) {
        std::strcpy(symbol->errtxt, "333: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (is_sane(kDigits, source, length) != 0) {
        std::strcpy(symbol->errtxt, "334: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    // Empty input encodes the value 0.
    const long value = length > 0 ? to_int(source, length) : 0;

    int channels;
    if (symbol->option_2 >= 3 && symbol->option_2 <= 8) {
        channels = symbol->option_2;
    } else {
        channels = 8;
        // Picks the fewest channels whose capacity reaches the value; 27 is too big for 3 channels
        // and gets 4. If none does, 8 stays and the range test below refuses the value.
        for (int n = 3; n <= 8; ++n) {
            if (value <= channel_max(n)) {
                channels = n;
                break;
            }
        }
        // Keeps leading zeros significant: "0005" would fit 3 channels by value, but its four
        // digits call for 5.
        if (length + 1 > channels) channels = length + 1;
        if (channels < 3) channels = 3;
    }
    // Also catches a channel count chosen by the caller that is too small for the value.
    if (value > channel_max(channels)) {
        std::strcpy(symbol->errtxt, "335: Value out of range");
        return VORN_ERROR_INVALID_DATA;
    }

    int spaces[kMaxChannels], bars[kMaxChannels];
    channel_unrank(channels, value, spaces, bars);
    // Nine narrow elements form the finder. With up to 16 widths and the NUL the string needs at
    // most 26 places.
    char dest[40] = "111111111";
    size_t end = std::strlen(dest);
    for (int i = 0; i < channels; ++i) {
        // The finder ends in a bar, so each channel starts with its space. Widths are at most 8
        // and fit one digit.
        dest[end++] = static_cast<char>('0' + spaces[i]);
        dest[end++] = static_cast<char>('0' + bars[i]);
    }
    dest[end] = '\0';
    expand(symbol, dest);

    std::string text(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
    // Pads the text to one digit fewer than the channels, so 5 in 3 channels reads "05". The test
    // keeps the unsigned count from wrapping when the input is longer.
    if (length < channels - 1) text.insert(0, static_cast<size_t>(channels - 1 - length), '0');
    set_text(symbol, text);
    return 0;
}
