// Australia Post 4-state customer barcodes: Standard Customer (37, 52 or 67 bars), Reply Paid, Routing
// and Redirection. Bars are base-4 digits: 0 full, 1 ascender, 2 descender, 3 tracker.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/common.h"
#include "core/encoders.h"
#include "core/reedsol.h"
#include "postal/postal.h"

namespace {

constexpr char kGDSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz #";
constexpr char kDigits[] = "0123456789";

using bar_triple = std::array<char, 4>;

// N encoding: digits 0 to 8 as two base-3 bars, 9 as "30".
constexpr std::array<char, 3> aus_n(int digit) {
    if (digit == 9) return {'3', '0', '\0'};
    return {static_cast<char>('0' + digit / 3), static_cast<char>('0' + digit % 3), '\0'};
}

constexpr bar_triple triple(int a, int b, int c) {
    return {static_cast<char>('0' + a), static_cast<char>('0' + b), static_cast<char>('0' + c), '\0'};
}

// C encoding: "A" to "Z" then "0" count 000 to 222 in base 3; "1" to "9" are 3 followed by 00 to 22;
// space, "#" and "a" to "z" take, in order, the codes with a 3 in the second or third bar.
constexpr std::array<bar_triple, 64> build_aus_c_table() {
    std::array<bar_triple, 64> t{};
    for (int v = 0; v < 27; ++v) t[v == 26 ? 0 : 10 + v] = triple(v / 9, v / 3 % 3, v % 3);
    for (int v = 0; v < 9; ++v) t[1 + v] = triple(3, v / 3, v % 3);
    int next = 62;  // space, then "#", then "a" at 36
    for (int v = 0; v < 64; ++v) {
        if ((v >> 2 & 3) != 3 && (v & 3) != 3) continue;
        t[next] = triple(v >> 4, v >> 2 & 3, v & 3);
        next = next == 63 ? 36 : next + 1;
    }
    return t;
}
constexpr std::array<bar_triple, 64> AusCTable = build_aus_c_table();

static_assert(std::string_view(AusCTable[0].data()) == "222" && std::string_view(AusCTable[10].data()) == "000",
              "0 and A");
static_assert(std::string_view(AusCTable[9].data()) == "322" && std::string_view(AusCTable[36].data()) == "023" &&
                  std::string_view(AusCTable[61].data()) == "333" && std::string_view(AusCTable[62].data()) == "003" &&
                  std::string_view(AusCTable[63].data()) == "013",
              "9, a, z, space and #");

// A 6-bit symbol as three base-4 bars, most significant first.
constexpr bar_triple aus_bars(int value) { return triple(value >> 4, value >> 2 & 3, value & 3); }

struct aus_format {
    const char *fcc;
    bool numeric_info;  // customer information in N encoding (else C encoding)
};

// Reply Paid, Routing and Redirection carry a DPID alone; everything else is a Standard Customer barcode.
const char *dpid_only_fcc(int symbology) {
    switch (symbology) {
        case VORN_AUSREPLY: return "45";
        case VORN_AUSROUTE: return "87";
        case VORN_AUSREDIRECT: return "92";
        default: return nullptr;
    }
}

// Standard Customer picks its format from the length.
int standard_format(vorn_symbol *symbol, const unsigned char source[], int length, aus_format &format) {
    switch (length) {
        case 8: format = {"11", false}; break;
        case 13: format = {"59", false}; break;
        case 16: format = {"59", true}; break;
        case 18: format = {"62", false}; break;
        case 23: format = {"62", true}; break;
        default: return fail_with(symbol, VORN_ERROR_TOO_LONG, "401: Auspost input is wrong length");
    }
    if (format.numeric_info && is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "402: Invalid characters in data");
    }
    return 0;
}

// Start, FCC, DPID, customer information and the filler tracker that completes the last symbol.
std::string aus_data_bars(const aus_format &format, const char *data, int length) {
    std::string bars = "13";
    for (const char *p = format.fcc; *p; ++p) bars += aus_n(*p - '0').data();
    for (int i = 0; i < 8; ++i) bars += aus_n(data[i] - '0').data();
    for (int i = 8; i < length; ++i) {
        if (format.numeric_info) {
            bars += aus_n(data[i] - '0').data();
        } else {
            bars += AusCTable[posn(kGDSet, data[i])].data();
        }
    }
    if (bars.size() == 22 || bars.size() == 37 || bars.size() == 52) bars += '3';
    return bars;
}

// Reed-Solomon over GF(64) on the 6-bit symbols after the start bars: four parity symbols.
void aus_append_check(std::string &bars) {
    unsigned char symbols[21];
    const int count = static_cast<int>(bars.size() - 2) / 3;
    for (int i = 0; i < count; ++i) {
        const char *b = bars.data() + 2 + 3 * i;
        symbols[i] = static_cast<unsigned char>((b[0] - '0') * 16 + (b[1] - '0') * 4 + (b[2] - '0'));
    }
    rs_coder rs;
    rs_init_gf(&rs, 0x43);
    rs_init_code(&rs, 4, 1);
    unsigned char check[4];
    rs_encode(&rs, count, symbols, check);
    for (int i = 3; i >= 0; --i) bars += aus_bars(check[i]).data();
}

}  // namespace

int australia_post(vorn_symbol *symbol, unsigned char source[], int length) {
    if (is_sane(kGDSet, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "404: Invalid characters in data");
    }
    aus_format format{dpid_only_fcc(symbol->symbology), false};
    char data[24];
    int data_length = length;
    if (format.fcc == nullptr) {
        const int error = standard_format(symbol, source, length, format);
        if (error != 0) return error;
        std::memcpy(data, source, static_cast<size_t>(length));
    } else {
        // The DPID is padded to 8 digits.
        if (length > 8) return fail_with(symbol, VORN_ERROR_TOO_LONG, "403: Auspost input is too long");
        std::memset(data, '0', 8);
        std::memcpy(data + 8 - length, source, static_cast<size_t>(length));
        data_length = 8;
    }
    if (is_sane(kDigits, reinterpret_cast<const unsigned char *>(data), 8) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "405: Invalid characters in DPID");
    }

    if (symbol->debug & 1) std::printf("AUSPOST FCC: %s\n", format.fcc);
    std::string bars = aus_data_bars(format, data, data_length);
    aus_append_check(bars);
    bars += "13";
    plot_four_state(symbol, bars, kDigitStates, 3);
    return 0;
}
