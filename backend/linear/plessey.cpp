// MSI Plessey with its check-digit schemes, and the original (UK) Plessey code with its CRC.
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/common.h"
#include "core/encoders.h"

namespace {

using pattern = std::array<char, 9>;

// Four bits to eight widths: a 0 bit is a narrow bar and a wide space, a 1 bit the reverse.
constexpr pattern bit_pattern(int value, bool msb_first, char narrow, char wide) {
    pattern p{};
    for (int k = 0; k < 4; ++k) {
        const int bit = msb_first ? (value >> (3 - k)) & 1 : (value >> k) & 1;
        p[2 * k] = bit ? wide : narrow;
        p[2 * k + 1] = bit ? narrow : wide;
    }
    return p;
}

template <int N>
constexpr std::array<pattern, N> bit_table(bool msb_first, char narrow, char wide) {
    std::array<pattern, N> table{};
    for (int i = 0; i < N; ++i) table[i] = bit_pattern(i, msb_first, narrow, wide);
    return table;
}

// MSI: BCD, most significant bit first, 2:1 ratio.
constexpr std::array<pattern, 10> MSITable = bit_table<10>(true, '1', '2');
// Plessey: hexadecimal, least significant bit first, 3:1 ratio.
constexpr std::array<pattern, 16> PlessTable = bit_table<16>(false, '1', '3');

static_assert(std::string_view(MSITable[0].data()) == "12121212", "MSI 0");
static_assert(std::string_view(MSITable[9].data()) == "21121221", "MSI 9");
static_assert(std::string_view(PlessTable[1].data()) == "31131313", "Plessey 1");

constexpr char kMsiStart[] = "21";
constexpr char kMsiStop[] = "121";
constexpr char kPlessStart[] = "31311331";
constexpr char kPlessStop[] = "331311313";

// Luhn: the digits at odd places from the right are doubled, two-digit products counting their digit sum
// (the same total as doubling them read together as one number and summing that number's digits).
char msi_mod10(const std::string &digits) {
    int sum = 0;
    bool doubled = true;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it, doubled = !doubled) {
        const int d = *it - '0';
        sum += doubled ? (2 * d >= 10 ? 2 * d - 9 : 2 * d) : d;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Weights 2 to 7 cycling from the right; a result of 10 is written as the two digits "10".
std::string msi_mod11(const std::string &digits) {
    int sum = 0, weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        sum += (*it - '0') * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    const int check = (11 - sum % 11) % 11;
    return check == 10 ? "10" : std::string(1, static_cast<char>('0' + check));
}

// Start, the digits with their check digits, stop; the text shows the check digits too.
int msi_write(vorn_symbol *symbol, const std::string &digits) {
    std::string dest = kMsiStart;
    for (char c : digits) dest += MSITable[c - '0'].data();
    dest += kMsiStop;
    expand(symbol, dest.c_str());
    std::memcpy(symbol->text, digits.c_str(), digits.size() + 1);
    return 0;
}

std::string as_string(const unsigned char source[], int length) {
    return std::string(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
}

int msi_plessey(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 55) return fail_with(symbol, VORN_ERROR_TOO_LONG, "372: Input too long");
    return msi_write(symbol, as_string(source, length));
}

int msi_plessey_mod10(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 18) return fail_with(symbol, VORN_ERROR_TOO_LONG, "373: Input too long");
    std::string digits = as_string(source, length);
    digits += msi_mod10(digits);
    return msi_write(symbol, digits);
}

int msi_plessey_mod1010(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 18) return fail_with(symbol, VORN_ERROR_TOO_LONG, "374: Input too long");
    std::string digits = as_string(source, length);
    digits += msi_mod10(digits);
    digits += msi_mod10(digits);
    return msi_write(symbol, digits);
}

int msi_plessey_mod11(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 55) return fail_with(symbol, VORN_ERROR_TOO_LONG, "375: Input too long");
    std::string digits = as_string(source, length);
    digits += msi_mod11(digits);
    return msi_write(symbol, digits);
}

int msi_plessey_mod1110(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 18) return fail_with(symbol, VORN_ERROR_TOO_LONG, "376: Input too long");
    std::string digits = as_string(source, length);
    digits += msi_mod11(digits);
    digits += msi_mod10(digits);
    return msi_write(symbol, digits);
}

}  // namespace

int msi_handle(vorn_symbol *symbol, unsigned char source[], int length) {
    if (is_sane("0123456789", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "377: Invalid characters in input data");
    }
    if (symbol->option_2 < 0 || symbol->option_2 > 4) symbol->option_2 = 0;
    switch (symbol->option_2) {
        case 1: return msi_plessey_mod10(symbol, source, length);
        case 2: return msi_plessey_mod1010(symbol, source, length);
        case 3: return msi_plessey_mod11(symbol, source, length);
        case 4: return msi_plessey_mod1110(symbol, source, length);
        default: return msi_plessey(symbol, source, length);
    }
}

int plessey(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 65) return fail_with(symbol, VORN_ERROR_TOO_LONG, "370: Input too long");
    if (is_sane("0123456789ABCDEF", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "371: Invalid characters in data");
    }

    // Data bits, least significant first per character, followed by room for the 8 CRC bits.
    std::string bits(static_cast<size_t>(4 * length + 8), 0);
    for (int i = 0; i < length; ++i) {
        const int value = ctoi(static_cast<char>(source[i]));
        for (int k = 0; k < 4; ++k) bits[4 * i + k] = static_cast<char>((value >> k) & 1);
    }
    // Polynomial division by x^8 + x^7 + x^6 + x^5 + x^3 + 1; the remainder is the check.
    static constexpr char kGenerator[9] = {1, 1, 1, 1, 0, 1, 0, 0, 1};
    for (int i = 0; i < 4 * length; ++i) {
        if (!bits[i]) continue;
        for (int k = 0; k < 9; ++k) bits[i + k] ^= kGenerator[k];
    }

    std::string dest = kPlessStart;
    for (int i = 0; i < length; ++i) dest += PlessTable[ctoi(static_cast<char>(source[i]))].data();
    for (int i = 4 * length; i < 4 * length + 8; ++i) dest += bits[i] ? "31" : "13";
    dest += kPlessStop;

    expand(symbol, dest.c_str());
    std::memcpy(symbol->text, source, static_cast<size_t>(length));
    symbol->text[length] = '\0';
    return 0;
}
