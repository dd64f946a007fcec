// Telepen (full ASCII) and Telepen Numeric (digit pairs).
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/common.h"
#include "core/encoders.h"

namespace {

using pattern = std::array<char, 17>;

// A character is its 7 bits plus an even parity bit, sent least significant first, 16 modules in all.
// A 1 is a narrow bar and narrow space; 00 a wide bar and narrow space; 010 a wide bar and wide space.
// A 0 followed by two or more 1s opens with 01 as a narrow bar and wide space, and the 1s end with 10
// as a narrow bar and wide space, so a reader needs no look-ahead.
constexpr pattern tele_pattern(int c) {
    int bits[8] = {};
    int ones = 0;
    for (int k = 0; k < 7; ++k) {
        bits[k] = (c >> k) & 1;
        ones += bits[k];
    }
    bits[7] = ones & 1;

    pattern p{};
    int out = 0;
    auto pair = [&p, &out](char bar, char space) {
        p[out++] = bar;
        p[out++] = space;
    };
    int i = 0;
    while (i < 8) {
        if (bits[i] == 1) {
            pair('1', '1');
            i++;
        } else if (bits[i + 1] == 0) {
            pair('3', '1');
            i += 2;
        } else {
            // Even parity leaves an even count of zeros, so a closing 0 always follows.
            int j = i + 1;
            while (bits[j] == 1) j++;
            const int run = j - i - 1;
            if (run == 1) {
                pair('3', '3');
            } else {
                pair('1', '3');
                for (int k = 0; k < run - 2; ++k) pair('1', '1');
                pair('1', '3');
            }
            i = j + 1;
        }
    }
    return p;
}

constexpr std::array<pattern, 128> build_tele_table() {
    std::array<pattern, 128> table{};
    for (int c = 0; c < 128; ++c) table[c] = tele_pattern(c);
    return table;
}

constexpr std::array<pattern, 128> TeleTable = build_tele_table();

static_assert(std::string_view(TeleTable[0].data()) == "31313131", "NUL");
static_assert(std::string_view(TeleTable['0'].data()) == "3131111131", "zero");
static_assert(std::string_view(TeleTable['A'].data()) == "11313133", "A");
static_assert(std::string_view(TeleTable[6].data()) == "13133131", "0110 opens and closes narrow-wide");
static_assert(std::string_view(TeleTable['_'].data()) == "111111111133", "start");
static_assert(std::string_view(TeleTable['z'].data()) == "331111111111", "stop");

// Modulo 127 over the character values; the check makes the total a multiple of 127.
int tele_check(int sum) {
    const int check = 127 - sum % 127;
    return check == 127 ? 0 : check;
}

// Start, the values' patterns, the check character and stop, made into one row.
void tele_write(vorn_symbol *symbol, const unsigned char values[], int count) {
    std::string dest = TeleTable['_'].data();
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        dest += TeleTable[values[i]].data();
        sum += values[i];
    }
    dest += TeleTable[tele_check(sum)].data();
    dest += TeleTable['z'].data();
    expand(symbol, dest.c_str());
}

}  // namespace

int telepen(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 30) return fail_with(symbol, VORN_ERROR_TOO_LONG, "390: Input too long");
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 128)
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "391: Invalid characters in input data");
    }
    tele_write(symbol, source, length);
    for (int i = 0; i < length; ++i) symbol->text[i] = source[i] ? source[i] : ' ';
    symbol->text[length] = '\0';
    return 0;
}

int telepen_num(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 60) return fail_with(symbol, VORN_ERROR_TOO_LONG, "392: Input too long");
    // Pairs of digits: an odd count gets a leading zero.
    std::string digits(static_cast<size_t>(length & 1), '0');
    for (int i = 0; i < length; ++i) {
        const unsigned char c = source[i];
        digits += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    if (is_sane("0123456789X", reinterpret_cast<const unsigned char *>(digits.data()),
                static_cast<int>(digits.size())) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "393: Invalid characters in data");
    }

    unsigned char values[30];
    int count = 0;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const char first = digits[i], second = digits[i + 1];
        if (first == 'X')
            return fail_with(symbol, VORN_ERROR_INVALID_DATA, "394: Invalid position of X in Telepen data");
        // A digit and X count 17 up from the digit; two digits 27 up from their value.
        const int value = second == 'X' ? (first - '0') + 17 : 10 * (first - '0') + (second - '0') + 27;
        values[count++] = static_cast<unsigned char>(value);
    }
    tele_write(symbol, values, count);
    std::memcpy(symbol->text, digits.c_str(), digits.size() + 1);
    return 0;
}
