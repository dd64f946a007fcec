// EAN/UPC (ISO/IEC 15420): EAN-13, EAN-8, UPC-A, UPC-E, the two- and five-digit add-ons, ISBN and
// the linear rows of the EAN/UPC composite symbols.
#include "linear/upcean.h"

#include <cstdio>
#include <cstring>

#include "core/common.h"
#include "core/encoders.h"

namespace {

// Digit widths beginning with a space; set B is set A mirrored. Set C (right half) uses the
// set A widths beginning with a bar.
constexpr const char *EANsetA[10] = {"3211", "2221", "2122", "1411", "1132", "1231", "1114", "1312", "1213", "3112"};
// Each entry in both sets adds up to 7 modules, so the digits are equally wide and the symbol
// width depends only on the digit count. The fixed widths given to composite_separators rely on
// this.
constexpr const char *EANsetB[10] = {"1123", "1222", "2212", "1141", "2311", "1321", "4111", "2131", "3121", "2113"};

// Sets of the 3rd to 7th digits of EAN-13 by the leading digit (the 2nd is always set A).
constexpr const char *EAN13Parity[10] = {"AAAAA", "ABABB", "ABBAB", "ABBBA", "BAABB",
                                         "BBAAB", "BBBAA", "BABAB", "BABBA", "BBABA"};
// UPC-E digit sets by check digit, number system 0 and 1.
constexpr const char *UPCParity0[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                        "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
// Each entry is the UPCParity0 entry with A and B swapped, so the pattern of sets tells a reader
// both the number system and the check digit.
constexpr const char *UPCParity1[10] = {"AAABBB", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                        "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Indexed by the two-digit value modulo 4.
constexpr const char *EAN2Parity[4] = {"AA", "AB", "BA", "BB"};
// Indexed by the weighted check that add_on computes. Each entry has exactly two B digits.
constexpr const char *EAN5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                        "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// Element counts matter as much as widths, because bars and spaces alternate and a digit takes
// four elements. After the three elements here the next digit begins with a space.
constexpr char kGuard[] = "111";
// Five elements, an odd number, so the digits after it begin with a bar. That is how the set A
// strings serve as set C in the right half.
constexpr char kCentreGuard[] = "11111";
// Six elements: this guard follows a digit that ended in a bar, so it opens with a space and
// closes with a bar.
constexpr char kUpceEndGuard[] = "111111";
constexpr char kAddonStart[] = "112";
constexpr char kAddonSeparator[] = "11";

// These limits also size the buffers in ean_parts, and together with the "+" they give the 19
// characters that check_input accepts.
constexpr int kMaxMain = 13;
constexpr int kMaxAddon = 5;

// append_addon uses this to pick the smallest gap, which is wider for UPC-A than for the other
// symbologies.
bool is_upca(int symbology) {
    return symbology == VORN_UPCA || symbology == VORN_UPCA_CHK || symbology == VORN_UPCA_CC;
}

// The digit is used directly as an index, so it must be '0' to '9', and `dest` must already be a
// NUL-terminated string with room for four more characters.
void append_digit(char dest[], const char *const set[], char digit) { std::strcat(dest, set[digit - '0']); }

// GS1 modulo 10: weights 3 and 1 alternating from the rightmost digit, which weighs 3.
char gs1_check_digit(const char digits[], int count) {
    int sum = 0;
    // `4 - weight` flips between 3 and 1. For "03600029145" the sum from the right is
    // 15+4+3+9+6+0+0+0+18+3+0 = 58, which gives the check digit 2.
    for (int i = count - 1, weight = 3; i >= 0; --i, weight = 4 - weight) sum += (digits[i] - '0') * weight;
    // The outer modulo turns 10 into 0 when the sum is already a multiple of 10.
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

void set_text(vorn_symbol *symbol, const char *text) {
    // Longer text is cut to 127 characters so that the NUL still fits in 128 bytes.
    const size_t n = std::strlen(text) < 127 ? std::strlen(text) : 127;
    std::memcpy(symbol->text, text, n);
    symbol->text[n] = '\0';
}

// Writes the first `data_length` digits and their check digit into `full` (NUL-terminated) and
// the given digits into `given`. With one digit more than `data_length`, that digit must be the
// check digit: 7 otherwise.
int complete_check(const char digits[], int count, int data_length, char full[], char given[], char *check) {
    // `given` needs count + 1 bytes and `full` needs data_length + 2. The 14-byte buffers of the
    // callers just hold the longest case, 13 digits and the NUL.
    std::memcpy(given, digits, static_cast<size_t>(count));
    given[count] = '\0';
    *check = gs1_check_digit(digits, data_length);
    std::memcpy(full, digits, static_cast<size_t>(data_length));
    full[data_length] = *check;
    full[data_length + 1] = '\0';
    // The count is tested first, so a missing check digit is never compared. `full` carries the
    // computed digit even on a mismatch, which lets the debug output show it.
    return count > data_length && digits[data_length] != *check ? VORN_ERROR_INVALID_CHECK : 0;
}

void print_check(const vorn_symbol *symbol, const char *ok_format, const char *bad_format, bool bad, const char given[],
                 const char full[], char check) {
    // Both formats must take the same three arguments in the same order: given, full, check.
    if (symbol->debug & 1) std::printf(bad ? bad_format : ok_format, given, full, check);
}

}  // namespace

// Guard, first half in set A, centre guard, second half in set C, guard.
void upca_draw(const char digits[], int count, char dest[]) {
    // The same drawing serves 12 digits (6 + 6) and the 8 digits of EAN-8 (4 + 4); the count must
    // be even and include the check digit.
    const int half = count / 2;
    std::strcat(dest, kGuard);
    for (int i = 0; i < count; ++i) {
        // The centre guard goes in before the first digit of the right half. Its odd element count
        // swaps bars and spaces, so the same table yields set C from here on.
        if (i == half) std::strcat(dest, kCentreGuard);
        append_digit(dest, EANsetA, digits[i]);
    }
    std::strcat(dest, kGuard);
}

// Appends to `dest`, which must hold a NUL-terminated string on entry. Takes 11 digits, or 12 with
// the last one checked; on a mismatch neither `dest` nor the symbol's text is changed.
int upca(vorn_symbol *symbol, const char digits[], int count, char dest[]) {
    char full[14], given[14], check;
    const int result = complete_check(digits, count, 11, full, given, &check);
    print_check(symbol, "UPC-A: %s, gtin: %s, Check digit: %c\n",
                "UPC-A: Invalid check digit %s, gtin: %s, Check digit: %c\n", result != 0, given, full, check);
    if (result != 0) {
        std::strcpy(symbol->errtxt, "270: Invalid check digit");
        return result;
    }
    upca_draw(full, 12, dest);
    set_text(symbol, full);
    return 0;
}

// Works as upca does, but with 7 data digits. The check weights count from the right, so the first
// digit here weighs 3 just as in the 11-digit case.
int ean8(vorn_symbol *symbol, const char digits[], int count, char dest[]) {
    char full[14], given[14], check;
    const int result = complete_check(digits, count, 7, full, given, &check);
    print_check(symbol, "EAN-8: %s, gtin: %s, Check digit: %c\n",
                "EAN-8: Invalid check digit %s, gtin: %s, Check digit: %c\n", result != 0, given, full, check);
    if (result != 0) {
        std::strcpy(symbol->errtxt, "276: Invalid check digit");
        return result;
    }
    upca_draw(full, 8, dest);
    set_text(symbol, full);
    return 0;
}

// Takes 12 digits, or 13 with the last one checked. Twelve digits are drawn; the first of the 13
// appears only in the choice of sets.
int ean13(vorn_symbol *symbol, const char digits[], int count, char dest[]) {
    char full[14], given[14], check;
    const int result = complete_check(digits, count, 12, full, given, &check);
    print_check(symbol, "EAN-13: %s, gtin: %s, Check digit: %c\n",
                "EAN-13 Invalid check digit: %s, gtin: %s, Check digit: %c\n", result != 0, given, full, check);
    if (result != 0) {
        std::strcpy(symbol->errtxt, "275: Invalid check digit");
        return result;
    }
    // The leading digit is carried by the sets of the 2nd to 7th digits.
    const char *parity = EAN13Parity[full[0] - '0'];
    std::strcat(dest, kGuard);
    // With a leading 0 the parity is "AAAAA", and the bars come out the same as upca_draw gives
    // for the remaining 12 digits.
    append_digit(dest, EANsetA, full[1]);
    // The offset of 2 lines up the parity string with the third digit. A leading 4 selects
    // "BAABB", so full[2] is drawn from set B and full[3] from set A.
    for (int i = 2; i <= 6; ++i) append_digit(dest, parity[i - 2] == 'A' ? EANsetA : EANsetB, full[i]);
    std::strcat(dest, kCentreGuard);
    for (int i = 7; i <= 12; ++i) append_digit(dest, EANsetA, full[i]);
    std::strcat(dest, kGuard);
    set_text(symbol, full);
    return 0;
}

namespace {

// Expands the six UPC-E digits to the ten digits after the number system of UPC-A; 0 on
// success, else the message number of the rejected form.
int upce_expand(const char d[6], char equivalent[10]) {
    // Starting from all zeros means each form below only places its significant digits. The last
    // of the six digits selects the form; "123451" becomes "1210000345".
    std::memset(equivalent, '0', 10);
    switch (d[5]) {
        case '0':
        case '1':
        case '2':
            equivalent[0] = d[0];
            equivalent[1] = d[1];
            equivalent[2] = d[5];
            equivalent[7] = d[2];
            equivalent[8] = d[3];
            equivalent[9] = d[4];
            return 0;
        case '3':
            // A third digit of 0 to 2 is refused because the first form already covers that
            // number: "120453" would expand to "1200000045", just as "120450" does.
            if (d[2] <= '2') return 271;
            std::memcpy(equivalent, d, 3);
            equivalent[8] = d[3];
            equivalent[9] = d[4];
            return 0;
        case '4':
            // A zero here would duplicate the previous form: "123054" and "123053" both stand for
            // "1230000005".
            if (d[3] == '0') return 272;
            std::memcpy(equivalent, d, 4);
            equivalent[9] = d[4];
            return 0;
        default:
            // The last digit is 5 to 9 and is itself kept as the final digit. A zero in the fifth
            // place would duplicate the form ending in 4: "123409" and "123494" both stand for
            // "1234000009".
            if (d[4] == '0') return 273;
            std::memcpy(equivalent, d, 5);
            equivalent[9] = d[5];
            return 0;
    }
}

}  // namespace

// Expects 6 to 8 digits, which encode_main ensures; the local buffers are sized for that. The
// digits are expanded to UPC-A form to find the check digit, but the six short digits are what
// gets drawn.
int upce(vorn_symbol *symbol, const char digits[], int count, char dest[]) {
    // Forms: 6 digits; 7 = number system + 6 (37, 136) or 6 + check (38); 8 = system + 6 + check.
    const bool with_check = count == 8 || (count == 7 && symbol->symbology == VORN_UPCE_CHK);
    const bool with_system = count == 8 || (count == 7 && !with_check);
    const char *six = digits + (with_system ? 1 : 0);
    // Only number systems 0 and 1 exist in UPC-E; any other leading digit is encoded as 0.
    const char system = with_system && digits[0] == '1' ? '1' : '0';

    char hrt[9];
    hrt[0] = system;
    std::memcpy(hrt + 1, six, 6);
    hrt[7] = '\0';

    char equivalent[12];
    equivalent[0] = system;
    // The expansion goes after the number system digit, making the 11 data digits of the matching
    // UPC-A number. A nonzero result is the number that opens the error message.
    const int bad_form = upce_expand(six, equivalent + 1);
    equivalent[11] = '\0';
    if (bad_form) {
        std::sprintf(symbol->errtxt, "%d: Invalid UPC-E data", bad_form);
        return VORN_ERROR_INVALID_DATA;
    }
    // The check digit belongs to the expanded number; computing it over the six digits would give
    // a different result in general.
    const char check = gs1_check_digit(equivalent, 11);
    hrt[7] = check;
    hrt[8] = '\0';
    // A supplied check digit is the last one in both forms that have it, so one index covers 7 and
    // 8 digits.
    const bool bad = with_check && digits[count - 1] != check;
    char given[9];
    std::memcpy(given, digits, static_cast<size_t>(count));
    given[count] = '\0';
    if (symbol->debug & 1) {
        std::printf(bad ? "UPC-E: Invalid check digit %s, equivalent: %s, hrt: %s, Check digit: %c\n"
                        : "UPC-E: %s, equivalent: %s, hrt: %s, Check digit: %c\n",
                    given, equivalent, hrt, check);
    }
    if (bad) {
        std::strcpy(symbol->errtxt, "274: Invalid check digit");
        return VORN_ERROR_INVALID_CHECK;
    }
    // Neither the number system nor the check digit gets bars of its own; this choice of sets
    // carries both. System 0 with check digit 5 selects "BAABBA".
    const char *parity = (system == '1' ? UPCParity1 : UPCParity0)[check - '0'];
    std::strcat(dest, kGuard);
    for (int i = 0; i < 6; ++i) append_digit(dest, parity[i] == 'A' ? EANsetA : EANsetB, six[i]);
    std::strcat(dest, kUpceEndGuard);
    set_text(symbol, hrt);
    return 0;
}

namespace {

// Two- or five-digit add-on: start, digits in the sets chosen by the add-on's check, separators.
int add_on(vorn_symbol *symbol, const char digits[], int count, char dest[]) {
    const char *parity;
    if (count == 2) {
        // For "34" the value 34 % 4 = 2 selects "BA", so the 3 comes from set A's mirror, set B,
        // and the 4 from set A.
        parity = EAN2Parity[(10 * (digits[0] - '0') + (digits[1] - '0')) % 4];
    } else if (count == 5) {
        const int odd = (digits[0] - '0') + (digits[2] - '0') + (digits[4] - '0');
        const int even = (digits[1] - '0') + (digits[3] - '0');
        // Weights 3 and 9 alternate from the left. For "52495" the sum is 3 * 14 + 9 * 11 = 141,
        // and 141 % 10 = 1 selects "BABAA".
        parity = EAN5Parity[(3 * odd + 9 * even) % 10];
    } else {
        std::strcpy(symbol->errtxt, "292: Add-on input wrong length");
        return VORN_ERROR_TOO_LONG;
    }
    std::strcat(dest, kAddonStart);
    for (int i = 0; i < count; ++i) {
        // Separators stand only between digits. Each is a space and a bar, so the following digit
        // again begins with a space.
        if (i > 0) std::strcat(dest, kAddonSeparator);
        append_digit(dest, parity[i] == 'A' ? EANsetA : EANsetB, digits[i]);
    }
    return 0;
}

// ISBN-13, ISBN-10 or SBN (already zero-filled to at least 9 characters) to the 12 EAN-13 data
// digits.
int isbn_to_ean(vorn_symbol *symbol, const char isbn[], int count, char ean[13]) {
    if (is_sane("0123456789X", reinterpret_cast<const unsigned char *>(isbn), count) != 0) {
        std::strcpy(symbol->errtxt, "277: Invalid characters in input");
        return VORN_ERROR_INVALID_DATA;
    }
    if (count != 9 && count != 10 && count != 13) {
        std::strcpy(symbol->errtxt, "278: Input wrong length");
        return VORN_ERROR_TOO_LONG;
    }
    // "X" stands for the check value 10; anywhere but in the check position it is no digit.
    const char *x = std::strchr(isbn, 'X');
    if (x && x != isbn + count - 1) {
        std::strcpy(symbol->errtxt, "277: Invalid characters in input");
        return VORN_ERROR_INVALID_DATA;
    }
    if (count == 13) {
        if (std::strncmp(isbn, "978", 3) != 0 && std::strncmp(isbn, "979", 3) != 0) {
            std::strcpy(symbol->errtxt, "279: Invalid ISBN");
            return VORN_ERROR_INVALID_DATA;
        }
        // An "X" in the last of 13 places passes the position test above but is refused here,
        // since the computed check is a decimal digit.
        const char check = gs1_check_digit(isbn, 12);
        if (check != isbn[12]) {
            if (symbol->debug & 1) std::printf("ISBN: Invalid check digit %s, Check digit: %c\n", isbn, check);
            std::strcpy(symbol->errtxt, "280: Incorrect ISBN check");
            return VORN_ERROR_INVALID_CHECK;
        }
        std::memcpy(ean, isbn, 12);
        ean[12] = '\0';
        return 0;
    }
    const bool sbn = count == 9;
    char ten[11] = "0";
    // An SBN becomes an ISBN-10 by keeping the "0" already in `ten`. That zero adds nothing to the
    // weighted sum, so the SBN's own check character stays valid.
    std::memcpy(ten + (sbn ? 1 : 0), isbn, static_cast<size_t>(count));
    ten[10] = '\0';
    int sum = 0;
    // Weights 1 to 9 from the left, modulo 11. For "030640615" the sum is 6 + 24 + 20 + 42 + 8 +
    // 45 = 145, and 145 % 11 = 2, so the check character is 2.
    for (int i = 0; i < 9; ++i) sum += (ten[i] - '0') * (i + 1);
    const int value = sum % 11;
    const char check = value == 10 ? 'X' : static_cast<char>('0' + value);
    if (check != ten[9]) {
        if (symbol->debug & 1) std::printf("ISBN(10)/SBN: Invalid check digit %s, Check digit: %c\n", ten, check);
        std::strcpy(symbol->errtxt, sbn ? "281: Incorrect SBN check" : "281: Incorrect ISBN check");
        return VORN_ERROR_INVALID_CHECK;
    }
    std::memcpy(ean, "978", 3);
    // Just nine digits are copied. The old modulo 11 character is dropped, and ean13 works out a
    // new check digit because it receives 12 digits.
    std::memcpy(ean + 3, ten, 9);
    ean[12] = '\0';
    return 0;
}

// Gives the length to which a main part of `i` digits is zero-filled. A result below `i` means no
// filling, not cutting: 12 UPC-A digits stay 12 although the target is 11.
int main_target(int symbology, int i, bool with_addon) {
    switch (symbology) {
        case VORN_EANX:
            if (i == 13) return 13;
            if (i >= 8) return 12;
            // An add-on must hang on a full symbol, so a short main part beside one is filled up
            // to EAN-8 length. Without an add-on, up to 5 digits are taken as a stand-alone
            // add-on.
            if (with_addon || i > 5) return 7;
            return i < 3 ? 2 : 5;
        case VORN_EANX_CC:
            if (i == 13) return 13;
            return i >= 8 ? 12 : 7;
        case VORN_EANX_CHK:
            // Here the targets include the check digit, so 6 to 8 digits lead to a full EAN-8 and
            // 9 or more to a full EAN-13.
            if (i > 8) return 13;
            if (i >= 6 || with_addon) return 8;
            return i < 3 ? 2 : 5;
        case VORN_UPCA:
        case VORN_UPCA_CC: return 11;
        case VORN_UPCA_CHK: return 12;
        case VORN_UPCE:
        case VORN_UPCE_CC: return 6;
        case VORN_UPCE_CHK: return 7;
        default: return 9;  // ISBN
    }
}

// Three separator rows above the linear row of a composite symbol; `c` is the symbol's width.
void composite_separators(vorn_symbol *symbol, int c) {
    const int top = symbol->rows;
    // Room is needed for the three separator rows and the linear row that follows them. Without it
    // nothing is added.
    if (top + 4 > VORN_MAX_ROWS) return;
    // The marks sit at columns 1 and `c`, then 0 and `c + 1`, then 1 and `c` again. Columns 1 and
    // `c` are where the outer bars land once shift_row_right has moved the linear row.
    set_module(symbol, top, 1);
    set_module(symbol, top, c);
    set_module(symbol, top + 1, 0);
    set_module(symbol, top + 1, c + 1);
    set_module(symbol, top + 2, 1);
    set_module(symbol, top + 2, c);
    for (int r = top; r < top + 3; ++r) symbol->row_height[r] = 2;
    symbol->rows += 3;
}

// Moves the row just written one module to the right.
void shift_row_right(vorn_symbol *symbol) {
    const int row = symbol->rows - 1;
    // Working from right to left reads each module before it is overwritten; the other direction
    // would smear the first module across the row.
    for (int c = symbol->width; c > 0; --c) {
        if (c >= VORN_MAX_WIDTH) continue;
        if (module_is_set(symbol, row, c - 1)) {
            set_module(symbol, row, c);
        } else {
            unset_module(symbol, row, c);
        }
    }
    unset_module(symbol, row, 0);
    // One column is added on each side: the row now fills columns 1 to the old width, and the
    // separators also use column 0 and the one after the row.
    symbol->width += 2;
}

}  // namespace

// Returns 1 with the filled text in `output`, or 0 when a part is too long, in which case `output`
// is not written. At most 20 bytes are needed, including the "+" and the NUL.
int ean_leading_zeroes(vorn_symbol *symbol, const unsigned char source[], unsigned char output[], int *with_addon) {
    const int length = static_cast<int>(std::strlen(reinterpret_cast<const char *>(source)));
    int main_len = 0, addon_len = 0;
    *with_addon = 0;
    for (int i = 0; i < length; ++i) {
        if (source[i] == '+') {
            *with_addon = 1;
        } else if (*with_addon) {
            addon_len++;
        } else {
            main_len++;
        }
    }
    if (main_len > kMaxMain || addon_len > kMaxAddon) return 0;

    // The add-on counts only if it has digits, so a trailing "+" with nothing after it is dropped
    // from the output.
    const int target = main_target(symbol->symbology, main_len, addon_len > 0);
    int out = 0;
    // For VORN_EANX, "123+4" becomes "0000123+04": the main part goes to 7 digits because of the
    // add-on, and the add-on to 2.
    for (int k = main_len; k < target; ++k) output[out++] = '0';
    std::memcpy(output + out, source, static_cast<size_t>(main_len));
    out += main_len;
    if (addon_len > 0) {
        output[out++] = '+';
        // Add-ons exist in two lengths, so 1 digit is filled to 2, and 3 or 4 digits to 5.
        const int addon_target = addon_len <= 2 ? 2 : 5;
        for (int k = addon_len; k < addon_target; ++k) output[out++] = '0';
        std::memcpy(output + out, source + main_len + 1, static_cast<size_t>(addon_len));
        out += addon_len;
    }
    output[out] = '\0';
    return 1;
}

namespace {

// Step 1: the byte set of the symbology and at most one "+".
int check_input(vorn_symbol *symbol, const unsigned char source[], int length) {
    if (length > 19) {
        std::strcpy(symbol->errtxt, "283: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (symbol->symbology == VORN_ISBNX) {
        if (is_sane("0123456789Xx+", source, length) != 0) {
            std::strcpy(symbol->errtxt, "285: Invalid characters in input");
            return VORN_ERROR_INVALID_DATA;
        }
    } else if (is_sane("0123456789+", source, length) != 0) {
        std::strcpy(symbol->errtxt, "284: Invalid characters in data");
        return VORN_ERROR_INVALID_DATA;
    }
    // split_parts cuts at the first "+", so a second one has to be refused before that.
    if (chr_cnt(source, length, '+') > 1) {
        std::strcpy(symbol->errtxt, "293: Invalid add-on data");
        return VORN_ERROR_INVALID_DATA;
    }
    return 0;
}

// The zero initialisers matter: split_parts copies the main part without a terminator of its own,
// and an empty `addon` means that there is none.
struct ean_parts {
    char main[kMaxMain + 1] = {};
    int main_len = 0;
    char addon[kMaxAddon + 1] = {};
};

// Step 2: the zero-filled main part and add-on.
int split_parts(vorn_symbol *symbol, const unsigned char source[], int length, ean_parts *parts) {
    // Holds the 19 characters that check_input allows plus the NUL, which ean_leading_zeroes needs
    // because it measures the text with strlen.
    unsigned char input[20];
    std::memcpy(input, source, static_cast<size_t>(length));
    input[length] = '\0';
    unsigned char padded[32];
    int with_addon = 0;
    if (!ean_leading_zeroes(symbol, input, padded, &with_addon)) {
        std::strcpy(symbol->errtxt, "294: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    const char *text = reinterpret_cast<const char *>(padded);
    const char *plus = std::strchr(text, '+');
    parts->main_len = static_cast<int>(plus ? plus - text : std::strlen(text));
    std::memcpy(parts->main, text, static_cast<size_t>(parts->main_len));
    if (plus) std::strcpy(parts->addon, plus + 1);
    if (symbol->symbology == VORN_ISBNX) {
        // isbn_to_ean accepts only a capital "X", so the lower-case form is converted first.
        for (char *p = parts->main; *p; ++p) {
            if (*p == 'x') *p = 'X';
        }
        // "X" belongs to the ISBN check character; the add-on is plain digits.
        if (is_sane("0123456789", reinterpret_cast<const unsigned char *>(parts->addon),
                    static_cast<int>(std::strlen(parts->addon))) != 0) {
            std::strcpy(symbol->errtxt, "285: Invalid characters in input");
            return VORN_ERROR_INVALID_DATA;
        }
    }
    return 0;
}

int wrong_length(vorn_symbol *symbol, const char *message) {
    std::strcpy(symbol->errtxt, message);
    return VORN_ERROR_TOO_LONG;
}

// Step 4: the main symbol (or a stand-alone add-on) by symbology and length.
int encode_main(vorn_symbol *symbol, const ean_parts &parts, char dest[], bool *standalone_addon) {
    // The composite cases add their separator rows before the linear row exists, since the rows
    // are appended in order and eanx expands the linear row last.
    const char *digits = parts.main;
    const int n = parts.main_len;
    switch (symbol->symbology) {
        case VORN_EANX:
        case VORN_EANX_CHK:
            if (n == 12 || n == 13) return ean13(symbol, digits, n, dest);
            if (n == 7 || n == 8) return ean8(symbol, digits, n, dest);
            if (n == 2 || n == 5) {
                *standalone_addon = true;
                const int result = add_on(symbol, digits, n, dest);
                // add_on leaves the text alone, as it also serves append_addon, so a stand-alone
                // add-on sets it here.
                if (result == 0) set_text(symbol, digits);
                return result;
            }
            return wrong_length(symbol, "286: Input wrong length");
        case VORN_EANX_CC:
            if (n == 7) {
                // The width in modules of an EAN-8: 3 + 28 + 5 + 28 + 3 = 67. EAN-13 and UPC-A
                // give 3 + 42 + 5 + 42 + 3 = 95, and UPC-E 3 + 42 + 6 = 51.
                composite_separators(symbol, 67);
                return ean8(symbol, digits, n, dest);
            }
            if (n == 12 || n == 13) {
                composite_separators(symbol, 95);
                return ean13(symbol, digits, n, dest);
            }
            return wrong_length(symbol, "287: Input wrong length");
        case VORN_UPCA:
        case VORN_UPCA_CHK:
            if (n != 11 && n != 12) return wrong_length(symbol, "288: Input wrong length");
            return upca(symbol, digits, n, dest);
        case VORN_UPCA_CC:
            if (n != 11 && n != 12) return wrong_length(symbol, "289: Input wrong length");
            composite_separators(symbol, 95);
            return upca(symbol, digits, n, dest);
        case VORN_UPCE:
        case VORN_UPCE_CHK:
            if (n < 6 || n > (symbol->symbology == VORN_UPCE ? 7 : 8)) {
                return wrong_length(symbol, "290: Input wrong length");
            }
            return upce(symbol, digits, n, dest);
        case VORN_UPCE_CC:
            if (n != 6 && n != 7) return wrong_length(symbol, "291: Input wrong length");
            composite_separators(symbol, 51);
            return upce(symbol, digits, n, dest);
        case VORN_ISBNX: {
            char ean[13];
            // The result is 12 digits without a check digit, so ean13 completes it and has nothing
            // to reject.
            const int result = isbn_to_ean(symbol, digits, n, ean);
            return result ? result : ean13(symbol, ean, 12, dest);
        }
        default: return wrong_length(symbol, "286: Input wrong length");
    }
}

// Steps 3 and 10: the gap as one space, the add-on, and "+" with its digits in the text.
int append_addon(vorn_symbol *symbol, const char addon[], char dest[]) {
    // The add-on is built apart and joined to `dest` only on success. Five digits need 3 + 20 + 8
    // = 31 characters.
    char widths[64] = "";
    const int result = add_on(symbol, addon, static_cast<int>(std::strlen(addon)), widths);
    if (result >= VORN_ERROR) return result;
    const int low = is_upca(symbol->symbology) ? 9 : 7;
    // A gap outside `low` to 12, including an unset one, falls back to the smallest allowed.
    const int gap = symbol->option_2 >= low && symbol->option_2 <= 12 ? symbol->option_2 : low;
    // Each element is a single character in the width string, so gaps above 9 become letters: 10
    // is 'A' and 12 is 'C'.
    const char gap_width[2] = {gap > 9 ? static_cast<char>('A' + gap - 10) : static_cast<char>('0' + gap), '\0'};
    std::strcat(dest, gap_width);
    std::strcat(dest, widths);
    char text[32];  // main symbol text (at most 13 digits), "+", add-on
    // Reads back the text that the main symbol has already set, so this must run after
    // encode_main.
    std::strcpy(text, reinterpret_cast<const char *>(symbol->text));
    std::strcat(text, "+");
    std::strcat(text, addon);
    set_text(symbol, text);
    return 0;
}

}  // namespace

// Checks the input, splits and fills it, encodes the main symbol, then joins any add-on. Widths
// collect in `dest`, and the linear row is made only after these steps have succeeded.
int eanx(vorn_symbol *symbol, unsigned char source[], int length) {
    int result = check_input(symbol, source, length);
    if (result) return result;
    ean_parts parts;
    result = split_parts(symbol, source, length, &parts);
    if (result) return result;

    char dest[1000] = "";
    bool standalone_addon = false;
    result = encode_main(symbol, parts, dest, &standalone_addon);
    // Results below VORN_ERROR do not stop the encoding; they are returned at the end with the
    // finished symbol.
    if (result >= VORN_ERROR) return result;
    if (!standalone_addon && parts.addon[0]) {
        const int addon_result = append_addon(symbol, parts.addon, dest);
        if (addon_result >= VORN_ERROR) return addon_result;
    }

    expand(symbol, dest);
    // The shift works on the last row, so it has to follow expand; it brings the outer bars under
    // the separator marks.
    if (is_composite(symbol->symbology)) shift_row_right(symbol);
    return result;
}
