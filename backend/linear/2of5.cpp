// The two-of-five family: Standard (Matrix), Industrial, IATA, Data Logic and Interleaved 2 of 5,
// with ITF-14 and the Deutsche Post Leitcode and Identcode built on Interleaved.
#include <cstring>
#include <string>

#include "core/common.h"
#include "core/encoders.h"

namespace {

constexpr char kDigits[] = "0123456789";

// Bar, space, bar, space, bar and a narrow space: two of the five elements are wide.
constexpr const char *C25MatrixTable[10] = {"113311", "311131", "131131", "331111", "113131",
                                            "313111", "133111", "111331", "311311", "131311"};

// Industrial and IATA carry the information in the bars only; every space is narrow.
constexpr const char *C25IndustTable[10] = {"1111313111", "3111111131", "1131111131", "3131111111", "1111311131",
                                            "3111311111", "1131311111", "1111113131", "3111113111", "1131113111"};

// The five elements of one digit; Interleaved puts one digit in the bars, the next in the spaces.
constexpr const char *C25InterTable[10] = {"11331", "31113", "13113", "33111", "11313",
                                           "31311", "13311", "11133", "31131", "13131"};

struct c25_variant {
    int max_length;
    const char *too_long;
    const char *invalid;
    const char *start;
    const char *const *table;
    const char *stop;
};

constexpr c25_variant kMatrix = {80,       "301: Input too long", "302: Invalid characters in data",
                                 "411111", C25MatrixTable,        "41111"};
constexpr c25_variant kIndustrial = {45,       "303: Input too long", "304: Invalid character in data",
                                     "313111", C25IndustTable,        "31113"};
constexpr c25_variant kIata = {45,     "305: Input too long", "306: Invalid characters in data",
                               "1111", C25IndustTable,        "311"};
constexpr c25_variant kLogic = {80,     "307: Input too long", "308: Invalid characters in data",
                                "1111", C25MatrixTable,        "311"};

void copy_text(vorn_symbol *symbol, const unsigned char source[], int length) {
    std::memcpy(symbol->text, source, static_cast<size_t>(length));
    symbol->text[length] = '\0';
}

// The four non-interleaved variants differ only in their limits, tables and guard patterns.
int two_of_five(vorn_symbol *symbol, const c25_variant &variant, const unsigned char source[], int length) {
    if (length > variant.max_length) return fail_with(symbol, VORN_ERROR_TOO_LONG, variant.too_long);
    if (is_sane(kDigits, source, length) != 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, variant.invalid);

    std::string dest = variant.start;
    for (int i = 0; i < length; ++i) dest += variant.table[source[i] - '0'];
    dest += variant.stop;

    expand(symbol, dest.c_str());
    copy_text(symbol, source, length);
    return 0;
}

// Encodes an even number of digits: each pair shares ten elements, bars from the first digit.
void interleave(vorn_symbol *symbol, const unsigned char digits[], int length) {
    std::string dest = "1111";
    for (int i = 0; i + 1 < length; i += 2) {
        const char *bars = C25InterTable[digits[i] - '0'];
        const char *spaces = C25InterTable[digits[i + 1] - '0'];
        for (int k = 0; k < 5; ++k) {
            dest += bars[k];
            dest += spaces[k];
        }
    }
    dest += "311";
    expand(symbol, dest.c_str());
}

// Left-pads `source` with zeros to `width` digits.
std::string zero_pad(const unsigned char source[], int length, int width) {
    std::string padded(static_cast<size_t>(width - length), '0');
    padded.append(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
    return padded;
}

// GS1 modulo 10: weight 3 on the digits at odd positions from the left of the 13.
char gs1_check_digit(const std::string &digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 3 : 1);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Deutsche Post: weight 4 on the first, third, ... digit and 9 on the others.
char deutsche_post_check_digit(const std::string &digits) {
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 4 : 9);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// Pads, appends the check digit and encodes as Interleaved; the text is the full number.
int padded_with_check(vorn_symbol *symbol, const unsigned char source[], int length, int width,
                      char (*check)(const std::string &)) {
    std::string digits = zero_pad(source, length, width);
    digits += check(digits);
    const auto *bytes = reinterpret_cast<unsigned char *>(digits.data());
    interleave(symbol, bytes, static_cast<int>(digits.size()));
    copy_text(symbol, bytes, static_cast<int>(digits.size()));
    return 0;
}

}  // namespace

int matrix_two_of_five(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_of_five(symbol, kMatrix, source, length);
}

int industrial_two_of_five(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_of_five(symbol, kIndustrial, source, length);
}

int iata_two_of_five(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_of_five(symbol, kIata, source, length);
}

int logic_two_of_five(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_of_five(symbol, kLogic, source, length);
}

int interleaved_two_of_five(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 90) return fail_with(symbol, VORN_ERROR_TOO_LONG, "309: Input too long");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "310: Invalid characters in data");
    }
    // Digits go in pairs, so an odd count gets a leading zero.
    const std::string digits = zero_pad(source, length, length + (length & 1));
    const auto *bytes = reinterpret_cast<const unsigned char *>(digits.data());
    interleave(symbol, bytes, static_cast<int>(digits.size()));
    copy_text(symbol, bytes, static_cast<int>(digits.size()));
    return 0;
}

int itf14(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 13) return fail_with(symbol, VORN_ERROR_TOO_LONG, "311: Input too long");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "312: Invalid character in data");
    }
    const int result = padded_with_check(symbol, source, length, 13, gs1_check_digit);
    // ITF-14 is printed inside a bearer box unless the caller chose bearer bars or a box.
    if (!(symbol->output_options & (VORN_BARCODE_BIND | VORN_BARCODE_BOX))) {
        symbol->output_options |= VORN_BARCODE_BOX;
        if (symbol->border_width == 0) symbol->border_width = 5;
    }
    return result;
}

int dpleit(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 13) return fail_with(symbol, VORN_ERROR_TOO_LONG, "313: Input wrong length");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "314: Invalid characters in data");
    }
    return padded_with_check(symbol, source, length, 13, deutsche_post_check_digit);
}

int dpident(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 11) return fail_with(symbol, VORN_ERROR_TOO_LONG, "315: Input wrong length");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "316: Invalid characters in data");
    }
    return padded_with_check(symbol, source, length, 11, deutsche_post_check_digit);
}
