// Codabar, Laetus Pharmacode One-Track and Two-Track, and the Italian pharmacode Code 32.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/common.h"
#include "core/encoders.h"

namespace {

constexpr char kCodaSet[] = "0123456789-$:/.+ABCD";

// Four bars and three spaces, then the narrow inter-character gap.
constexpr const char *CodaTable[20] = {"11111221", "11112211", "11121121", "22111111", "11211211",
                                       "21111211", "12111121", "12112111", "12211111", "21121111",
                                       "11122111", "11221111", "21112121", "21211121", "21212111",
                                       "11212121", "11221211", "12121121", "11121221", "11122211"};

bool is_codabar_guard(unsigned char c) { return c >= 'A' && c <= 'D'; }

// Modulo 16 over the positions of every character, start and stop included.
int codabar_check(vorn_symbol *symbol, const unsigned char source[], int length) {
    int sum = 0;
    for (int i = 0; i < length; ++i) sum += posn(kCodaSet, static_cast<char>(source[i]));
    const int check = (16 - sum % 16) % 16;
    if (symbol->debug & 1) {
        std::printf("Codabar: %.*s, count %d, checksum %d\n", length, reinterpret_cast<const char *>(source), sum,
                    check);
    }
    return check;
}

// Reads a string of at most 8 digits, already checked, as a number.
long digits_value(const unsigned char source[], int length) {
    long value = 0;
    for (int i = 0; i < length; ++i) value = value * 10 + (source[i] - '0');
    return value;
}

// Code 32: each even-placed digit is doubled, a two-digit product counting its digit sum; sum mod 10.
char code32_check_digit(const std::string &eight) {
    int sum = 0;
    for (int i = 0; i < 8; i += 2) {
        const int doubled = 2 * (eight[i + 1] - '0');
        sum += (eight[i] - '0') + (doubled >= 10 ? doubled - 9 : doubled);
    }
    return static_cast<char>('0' + sum % 10);
}

// The nine digits as exactly six base-32 digits; the alphabet leaves out A, E, I and O.
void code32_base32(const std::string &nine, unsigned char out[7]) {
    static constexpr char kBase32[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    long value = digits_value(reinterpret_cast<const unsigned char *>(nine.data()), 9);
    for (int i = 5; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(kBase32[value % 32]);
        value /= 32;
    }
    out[6] = '\0';
}

}  // namespace

int codabar(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 60) return fail_with(symbol, VORN_ERROR_TOO_LONG, "356: Input too long");
    if (length < 3) return fail_with(symbol, VORN_ERROR_TOO_LONG, "362: Input too short");
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 'a' && source[i] <= 'z') source[i] = static_cast<unsigned char>(source[i] - 'a' + 'A');
    }
    if (!is_codabar_guard(source[0])) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "358: Does not begin with \"A\", \"B\", \"C\" or \"D\"");
    }
    if (!is_codabar_guard(source[length - 1])) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "359: Does not end with \"A\", \"B\", \"C\" or \"D\"");
    }
    if (is_sane("0123456789-$:/.+", source + 1, length - 2) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "363: Cannot contain \"A\", \"B\", \"C\" or \"D\"");
    }

    std::string dest;
    for (int i = 0; i < length - 1; ++i) dest += CodaTable[posn(kCodaSet, static_cast<char>(source[i]))];
    // The optional check character sits just before the stop character.
    if (symbol->option_2 == 1) dest += CodaTable[codabar_check(symbol, source, length)];
    dest += CodaTable[posn(kCodaSet, static_cast<char>(source[length - 1]))];

    expand(symbol, dest.c_str());
    std::memcpy(symbol->text, source, static_cast<size_t>(length));
    symbol->text[length] = '\0';
    return 0;
}

int pharma_one(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 6) return fail_with(symbol, VORN_ERROR_TOO_LONG, "350: Input too long");
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "351: Invalid characters in data");
    }
    long n = digits_value(source, length);
    if (n < 3 || n > 131070) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "352: Data out of range");

    // The bars come out least significant first: odd values end in a narrow bar, even in a wide one.
    char bars[17];
    int count = 0;
    for (;;) {
        if (n % 2 == 1) {
            bars[count++] = '1';
            if (n == 1) break;
            n = (n - 1) / 2;
        } else {
            bars[count++] = '3';
            if (n == 2) break;
            n = (n - 2) / 2;
        }
    }
    std::string dest;
    for (int i = count - 1; i >= 0; --i) {
        dest += bars[i];
        dest += '2';
    }
    expand(symbol, dest.c_str());
    return 0;
}

int pharma_two(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 8) return fail_with(symbol, VORN_ERROR_TOO_LONG, "354: Input too long");
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "355: Invalid characters in data");
    }
    long n = digits_value(source, length);
    if (n < 4 || n > 64570080) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "353: Data out of range");

    // Bijective base 3, least significant bar first: 1 bottom half, 2 top half, 3 full height.
    char bars[17];
    int count = 0;
    while (n > 0) {
        const int digit = n % 3 == 0 ? 3 : static_cast<int>(n % 3);
        bars[count++] = static_cast<char>('0' + digit);
        n = (n - digit) / 3;
    }
    std::memset(symbol->encoded_data[0], 0, sizeof(symbol->encoded_data[0]));
    std::memset(symbol->encoded_data[1], 0, sizeof(symbol->encoded_data[1]));
    for (int i = 0; i < count; ++i) {
        const char bar = bars[count - 1 - i];
        if (bar != '1') set_module(symbol, 0, 2 * i);
        if (bar != '2') set_module(symbol, 1, 2 * i);
    }
    symbol->rows = 2;
    symbol->width = 2 * count - 1;
    return 0;
}
int code32(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 8) return fail_with(symbol, VORN_ERROR_TOO_LONG, "360: Input too long");
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "361: Invalid characters in data");
    }
    std::string digits(static_cast<size_t>(8 - length), '0');
    digits.append(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
    digits += code32_check_digit(digits);

    unsigned char base32[7];
    code32_base32(digits, base32);
    const int result = c39(symbol, base32, 6);
    if (result != 0) return result;
    symbol->text[0] = 'A';
    std::memcpy(symbol->text + 1, digits.c_str(), 10);  // nine digits and the terminator
    return 0;
}
