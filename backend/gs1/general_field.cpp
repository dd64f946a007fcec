// General-purpose field encodation of ISO/IEC 24724 (also used by ISO/IEC 24723): three modes
// that the encoder changes between by look-ahead, FNC1 in any mode, and a pending last digit.
#include "gs1/general_field.h"

#include <cstring>

namespace {

constexpr char kIsoPunctuation[] = "!\"%&'()*+,-./:;<=>?_ ";
constexpr char kAlnumPunctuation[] = "*,-./";

inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_numeric(unsigned char c) { return is_digit(c) || c == '['; }
inline bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool is_alnum(unsigned char c) {
    return is_numeric(c) || is_upper(c) || (c && std::strchr(kAlnumPunctuation, c));
}
inline bool is_iso(unsigned char c) { return is_alnum(c) || is_lower(c) || (c && std::strchr(kIsoPunctuation, c)); }

void append(std::string &bits, int value, int count) {
    for (int b = count - 1; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
}

// Characters from `i` on for which `test` holds, counting at most `limit`.
template <typename Test>
int run_of(const unsigned char data[], int length, int i, int limit, Test test) {
    int n = 0;
    while (i + n < length && n < limit && test(data[i + n])) n++;
    return n;
}

// Alphanumeric to numeric: six numeric characters ahead, or at least four that reach the end.
bool alnum_to_numeric(const unsigned char data[], int length, int i) {
    const int n = run_of(data, length, i, 6, is_numeric);
    return n == 6 || (n >= 4 && i + n == length);
}

// ISO/IEC 646 mode is left only when no ISO-only character comes among the next ten (or up to the
// end): one that close would need the latch back, which costs more than the other mode saves.
bool no_iso_only_ahead(const unsigned char data[], int length, int i) {
    const int window = length - i < 10 ? length - i : 10;
    return run_of(data, length, i, window, is_alnum) == window;
}

// ISO/IEC 646 to numeric: four numeric characters ahead.
bool iso_to_numeric(const unsigned char data[], int length, int i) {
    return run_of(data, length, i, 4, is_numeric) == 4 && no_iso_only_ahead(data, length, i);
}

// ISO/IEC 646 to alphanumeric: five alphanumeric characters ahead.
bool iso_to_alnum(const unsigned char data[], int length, int i) {
    return run_of(data, length, i, 5, is_alnum) == 5 && no_iso_only_ahead(data, length, i);
}

// The numeric pair value with FNC1 as 10: 11 x first + second + 8, in 7 bits.
int numeric_value(unsigned char c) { return c == '[' ? 10 : c - '0'; }

// Alphanumeric: digits 5 bits (value + 5), FNC1 01111, letters 6 bits from 32, "*,-./" 58 to 62.
void encode_alnum(std::string &bits, unsigned char c) {
    if (is_digit(c)) {
        append(bits, c - '0' + 5, 5);
    } else if (c == '[') {
        append(bits, 15, 5);
    } else if (is_upper(c)) {
        append(bits, c - 'A' + 32, 6);
    } else {
        append(bits, static_cast<int>(std::strchr(kAlnumPunctuation, c) - kAlnumPunctuation) + 58, 6);
    }
}

// ISO/IEC 646: digits 5 bits, FNC1 01111, upper case 7 bits from 64, lower case 7 bits from 90,
// punctuation 8 bits from 232.
void encode_iso(std::string &bits, unsigned char c) {
    if (is_digit(c)) {
        append(bits, c - '0' + 5, 5);
    } else if (c == '[') {
        append(bits, 15, 5);
    } else if (is_upper(c)) {
        append(bits, c - 'A' + 64, 7);
    } else if (is_lower(c)) {
        append(bits, c - 'a' + 90, 7);
    } else {
        append(bits, static_cast<int>(std::strchr(kIsoPunctuation, c) - kIsoPunctuation) + 232, 8);
    }
}

}  // namespace

int general_field_encode(const unsigned char data[], int length, char *mode, int *last_digit, std::string &bits) {
    char m = *mode;
    *last_digit = -1;
    for (int i = 0; i < length; ++i) {
        if (!is_iso(data[i])) return 0;
    }
    int i = 0;
    while (i < length) {
        const unsigned char c = data[i];
        if (m == 'n') {
            if (i + 1 < length && is_numeric(c) && is_numeric(data[i + 1]) && !(c == '[' && data[i + 1] == '[')) {
                append(bits, 11 * numeric_value(c) + numeric_value(data[i + 1]) + 8, 7);
                i += 2;
            } else if (i + 1 == length && is_digit(c)) {
                *last_digit = c - '0';
                i++;
            } else {
                append(bits, 0, 4);  // latch to alphanumeric
                m = 'a';
            }
        } else if (m == 'a') {
            if (c == '[') {
                append(bits, 15, 5);  // FNC1 returns to numeric
                m = 'n';
                i++;
            } else if (alnum_to_numeric(data, length, i)) {
                append(bits, 0, 3);
                m = 'n';
            } else if (!is_alnum(c)) {
                append(bits, 4, 5);  // 00100: latch to ISO/IEC 646
                m = 'i';
            } else {
                encode_alnum(bits, c);
                i++;
            }
        } else {
            if (c == '[') {
                append(bits, 15, 5);
                m = 'n';
                i++;
            } else if (iso_to_numeric(data, length, i)) {
                append(bits, 0, 3);
                m = 'n';
            } else if (iso_to_alnum(data, length, i)) {
                append(bits, 4, 5);  // 00100: latch to alphanumeric
                m = 'a';
            } else {
                encode_iso(bits, c);
                i++;
            }
        }
    }
    *mode = m;
    return 1;
}
