// Royal Mail Mailmark 4-state barcodes C (22 characters, 66 bars) and L (26 characters, 78 bars): the
// fields become one consolidated value, split into base-30 and base-32 data numbers, protected by
// Reed-Solomon over GF(32), mapped to 6-bit symbols, reordered into extender groups and drawn 3 bars each.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/common.h"
#include "core/encoders.h"
#include "core/large.h"
#include "core/reedsol.h"
#include "postal/postal.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Tables

constexpr int parity6(int v) {
    int n = 0;
    for (int i = 0; i < 6; ++i) n += (v >> i) & 1;
    return n & 1;
}

// The 6-bit symbols of even parity (without the all-light and all-dark ones) and of odd parity, ascending.
template <int Parity, int Size>
constexpr std::array<unsigned char, Size> data_symbols() {
    std::array<unsigned char, Size> t{};
    int n = 0;
    for (int v = 1; v < 63; ++v) {
        if (parity6(v) == Parity) t[n++] = static_cast<unsigned char>(v);
    }
    return t;
}
constexpr std::array<unsigned char, 30> data_symbol_even = data_symbols<0, 30>();
constexpr std::array<unsigned char, 32> data_symbol_odd = data_symbols<1, 32>();
static_assert(data_symbol_even[0] == 3 && data_symbol_even[29] == 60 && data_symbol_odd[0] == 1 &&
                  data_symbol_odd[31] == 62,
              "data symbols");

constexpr unsigned char extender_group_c[22] = {3, 5, 7, 11, 13, 14, 16, 17, 19, 0,  1,
                                                2, 4, 6, 8,  9,  10, 12, 15, 18, 20, 21};
constexpr unsigned char extender_group_l[26] = {2, 5, 7, 8, 13, 14, 15, 16, 21, 22, 23, 0,  1,
                                                3, 4, 6, 9, 10, 11, 12, 17, 18, 19, 20, 24, 25};

struct mailmark_size {
    char name;
    int characters;
    int data_numbers;  // the first base30_numbers in base 30, the rest in base 32
    int base30_numbers;
    int check_numbers;
    int supply_chain_digits;
    const unsigned char *extender;
};
constexpr mailmark_size kBarcodeC = {'C', 22, 16, 9, 6, 2, extender_group_c};
constexpr mailmark_size kBarcodeL = {'L', 26, 19, 11, 7, 6, extender_group_l};

constexpr char kSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ ";
constexpr char kAlpha[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr char kLimitedAlpha[] = "ABDEFGHJLNPQRSTUWXYZ";  // letters of the inward code and the DPS

// Destination patterns by type 1 to 6: F any letter, L a letter of kLimitedAlpha, N a digit, S a space.
constexpr const char *kPostcodePattern[6] = {"FNFNLLNLS", "FFNNLLNLS", "FFNNNLLNL",
                                             "FFNFNLLNL", "FNNLLNLSS", "FNNNLLNLS"};
// Each type's values follow those of the types before it.
constexpr uint64_t kPostcodeOffset[6] = {
    1, 5408000001ULL, 10816000001ULL, 64896000001ULL, 205504000001ULL, 205712000001ULL};
constexpr std::string_view kNoDestination = "XY11     ";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Steps

// Spaces fill short input to the nearer size; the copy is upper-cased.
std::string padded_input(const unsigned char source[], int length) {
    std::string text(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
    text.resize(length <= 22 ? 22 : 26, ' ');
    for (char &c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Type 1 to 6 from the spaces and digits, 7 for no destination; 0 when the field fits no pattern.
int destination_type(std::string_view d) {
    if (d == kNoDestination) return 7;
    int type;
    if (d[7] == ' ') {
        type = 5;
    } else if (d[8] == ' ') {
        type = !is_digit(d[1]) ? 2 : is_digit(d[2]) ? 6 : 1;
    } else {
        type = is_digit(d[3]) ? 3 : 4;
    }
    const char *pattern = kPostcodePattern[type - 1];
    for (int i = 0; i < 9; ++i) {
        const char c = d[i];
        const bool ok = pattern[i] == 'F'   ? std::strchr(kAlpha, c) && c
                        : pattern[i] == 'L' ? std::strchr(kLimitedAlpha, c) && c
                        : pattern[i] == 'N' ? is_digit(c)
                                            : c == ' ';
        if (!ok) return 0;
    }
    return type;
}

// Mixed radix over the pattern: 26 for F, 20 for L, 10 for N; spaces carry nothing.
uint64_t destination_value(std::string_view d, int type) {
    if (type == 7) return 0;
    const char *pattern = kPostcodePattern[type - 1];
    uint64_t v = 0;
    for (int i = 0; i < 9; ++i) {
        switch (pattern[i]) {
            case 'F': v = v * 26 + static_cast<uint64_t>(d[i] - 'A'); break;
            case 'L': v = v * 20 + static_cast<uint64_t>(posn(kLimitedAlpha, d[i])); break;
            case 'N': v = v * 10 + static_cast<uint64_t>(d[i] - '0'); break;
            default: break;
        }
    }
    return v + kPostcodeOffset[type - 1];
}

uint64_t decimal(std::string_view digits) {
    uint64_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<uint64_t>(c - '0');
    return v;
}

struct mailmark_fields {
    int format, version_id, mail_class;
    std::string_view supply_chain, item_id, destination;
};

// Destination, Item ID, Supply Chain ID, Class, Format and Version ID, most significant first.
large_uint consolidated_value(const mailmark_size &size, const mailmark_fields &f, uint64_t destination) {
    large_uint cdv{destination, 0};
    large_mul_u64(&cdv, 100000000);
    large_add_u64(&cdv, decimal(f.item_id));
    large_mul_u64(&cdv, size.supply_chain_digits == 2 ? 100 : 1000000);
    large_add_u64(&cdv, decimal(f.supply_chain));
    large_mul_u64(&cdv, 15);
    large_add_u64(&cdv, static_cast<uint64_t>(f.mail_class));
    large_mul_u64(&cdv, 5);
    large_add_u64(&cdv, static_cast<uint64_t>(f.format));
    large_mul_u64(&cdv, 4);
    large_add_u64(&cdv, static_cast<uint64_t>(f.version_id - 1));
    return cdv;
}

// The last data numbers in base 32, the first in base 30, both taken from the least significant end.
void data_numbers(const mailmark_size &size, large_uint cdv, unsigned char numbers[]) {
    for (int i = size.data_numbers - 1; i >= size.base30_numbers; --i) {
        numbers[i] = static_cast<unsigned char>(large_div_u64(&cdv, 32));
    }
    for (int i = size.base30_numbers - 1; i >= 0; --i) {
        numbers[i] = static_cast<unsigned char>(large_div_u64(&cdv, 30));
    }
}

// Reed-Solomon over GF(32), x^5 + x^2 + 1, roots from alpha^1; the check numbers follow the data.
void append_check_numbers(const mailmark_size &size, unsigned char numbers[]) {
    rs_coder rs;
    rs_init_gf(&rs, 0x25);
    rs_init_code(&rs, size.check_numbers, 1);
    unsigned char check[7];
    rs_encode(&rs, size.data_numbers, numbers, check);
    for (int i = 0; i < size.check_numbers; ++i) numbers[size.data_numbers + i] = check[size.check_numbers - 1 - i];
}

// Base-30 numbers take the even-parity symbols, all others the odd-parity ones; then the extender
// group scatters the symbols over the positions.
void place_symbols(const mailmark_size &size, const unsigned char numbers[], unsigned char positions[]) {
    for (int i = 0; i < size.characters; ++i) {
        const unsigned char symbol =
            i < size.base30_numbers ? data_symbol_even[numbers[i]] : data_symbol_odd[numbers[i]];
        positions[size.extender[i]] = symbol;
    }
}

// Bits 5, 4, 3 rise and bits 2, 1, 0 descend at even positions; odd positions are drawn the other way up.
std::string bars_of(const mailmark_size &size, const unsigned char positions[]) {
    std::string bars;
    for (int p = 0; p < size.characters; ++p) {
        for (int pair = 0; pair < 3; ++pair) {
            const bool first = (positions[p] >> (5 - pair)) & 1, second = (positions[p] >> (2 - pair)) & 1;
            const bool up = p % 2 == 0 ? first : second, down = p % 2 == 0 ? second : first;
            bars += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
        }
    }
    return bars;
}

int check_fields(vorn_symbol *symbol, const mailmark_size &size, const std::string &text, mailmark_fields &f) {
    if (text[0] < '0' || text[0] > '4') return fail_with(symbol, VORN_ERROR_INVALID_DATA, "582: Invalid format");
    if (text[1] < '1' || text[1] > '4') return fail_with(symbol, VORN_ERROR_INVALID_DATA, "583: Invalid Version ID");
    f.format = text[0] - '0';
    f.version_id = text[1] - '0';
    f.mail_class = posn("0123456789ABCDE", text[2]);
    if (f.mail_class < 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "584: Invalid Class");
    const std::string_view all(text);
    f.supply_chain = all.substr(3, static_cast<size_t>(size.supply_chain_digits));
    if (!all_digits(f.supply_chain)) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "585: Invalid Supply Chain ID");
    f.item_id = all.substr(3 + static_cast<size_t>(size.supply_chain_digits), 8);
    if (!all_digits(f.item_id)) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "586: Invalid Item ID");
    f.destination = all.substr(all.size() - 9);
    return 0;
}

}  // namespace

int mailmark(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 26) return fail_with(symbol, VORN_ERROR_TOO_LONG, "580: Input too long");
    const std::string text = padded_input(source, length);
    if (is_sane(kSet, reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size())) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "581: Invalid characters in input data");
    }
    const mailmark_size &size = text.size() == 22 ? kBarcodeC : kBarcodeL;
    const bool debug = symbol->debug & 1;
    if (debug) std::printf("Producing Mailmark %c\n", size.name);

    mailmark_fields fields{};
    const int error = check_fields(symbol, size, text, fields);
    if (error != 0) return error;
    const int type = destination_type(fields.destination);
    if (type == 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "587: Invalid postcode");
    if (debug) std::printf("DPC type %d\n", type);

    const large_uint cdv = consolidated_value(size, fields, destination_value(fields.destination, type));
    if (debug) {
        std::printf("CDV: ");
        large_print(&cdv);
    }
    unsigned char numbers[26];
    data_numbers(size, cdv, numbers);
    append_check_numbers(size, numbers);
    if (debug) {
        std::printf("Codewords:  ");
        for (int i = 0; i < size.characters; ++i) std::printf("%d  ", numbers[i]);
        std::printf("\n");
    }

    unsigned char positions[26];
    place_symbols(size, numbers, positions);
    const std::string bars = bars_of(size, positions);
    if (debug) std::printf("Bar pattern: %s\n", bars.c_str());
    plot_four_state(symbol, bars, kLetterStates, 4);
    return 0;
}
