// Height-modulated postal codes: RM4SCC, KIX, DAFT, Japan Post, POSTNET and PLANET; with them the
// position codes Korea Post, FIM and Flattermarken. Australia Post has its own file.
#include "postal/postal.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "core/common.h"
#include "core/encoders.h"

namespace {

constexpr char kDigits[] = "0123456789";

void upper_case(unsigned char source[], int length) {
    for (int i = 0; i < length; ++i) {
        if (source[i] >= 'a' && source[i] <= 'z') source[i] = static_cast<unsigned char>(source[i] - 'a' + 'A');
    }
}

// ---------------------------------------------------------------------------------------------
// RM4SCC and KIX

constexpr char kRoyalSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Character k stands in row k / 6 and column k % 6 of the 6 x 6 table. The row says which two of its
// four bars rise above the tracker, the column which two reach below it; bar 1 is the high bit.
constexpr unsigned char kRoyalPairs[6] = {0b0011, 0b0101, 0b0110, 0b1001, 0b1010, 0b1100};

// Rows and columns count 1 to 6 and carry the values 1, 2, 3, 4, 5, 0.
constexpr int royal_upper(int k) { return (k / 6 + 1) % 6; }
constexpr int royal_lower(int k) { return (k % 6 + 1) % 6; }

using royal_pattern = std::array<char, 5>;

constexpr royal_pattern royal_pattern_of(int k) {
    royal_pattern p{};
    for (int bar = 0; bar < 4; ++bar) {
        const int bit = 8 >> bar;
        const bool up = kRoyalPairs[k / 6] & bit, down = kRoyalPairs[k % 6] & bit;
        p[bar] = up && down ? '0' : up ? '1' : down ? '2' : '3';
    }
    return p;
}

constexpr std::array<royal_pattern, 36> build_royal_table() {
    std::array<royal_pattern, 36> t{};
    for (int k = 0; k < 36; ++k) t[k] = royal_pattern_of(k);
    return t;
}
constexpr std::array<royal_pattern, 36> RoyalTable = build_royal_table();

static_assert(std::string_view(RoyalTable[0].data()) == "3300", "0: row 1, column 1");
static_assert(std::string_view(RoyalTable[10].data()) == "2121", "A: row 2, column 5");
static_assert(std::string_view(RoyalTable[35].data()) == "0033", "Z: row 6, column 6");
static_assert(royal_upper(10) == 2 && royal_lower(10) == 5 && royal_upper(35) == 0 && royal_lower(0) == 1, "values");

// Index in kRoyalSet of a character already checked against it.
constexpr int royal_index(unsigned char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

// The check character's row value is the sum of the characters' row values modulo 6; its column likewise.
char royal_check(const unsigned char source[], int length) {
    int upper = 0, lower = 0;
    for (int i = 0; i < length; ++i) {
        const int k = royal_index(source[i]);
        upper += royal_upper(k);
        lower += royal_lower(k);
    }
    const int row = (upper % 6 + 5) % 6;
    const int column = (lower % 6 + 5) % 6;
    return kRoyalSet[6 * row + column];
}

void append_royal(std::string &bars, char c) { bars.append(RoyalTable[royal_index(c)].data(), 4); }

// ---------------------------------------------------------------------------------------------
// Japan Post

constexpr char kJapanSet[] = "1234567890-ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Positions hold digits, "-" and the control codes CC1 to CC8 written "a" to "h"; this is their value order.
constexpr char kJapanValues[] = "0123456789-abcdefgh";
constexpr char kJapanTableSet[] = "1234567890-abcdefgh";
// Full "1", ascender "2", descender "3", tracker "4".
constexpr const char *JapanTable[19] = {"114", "132", "312", "123", "141", "321", "213", "231", "411", "144",
                                        "414", "324", "342", "234", "432", "243", "423", "441", "111"};
constexpr four_state_alphabet kJapanStates = {'1', '2', '3', '4'};
constexpr int kJapanPositions = 20;

// Letters take a control code and a digit: A-J CC1 0-9, K-T CC2 0-9, U-Z CC3 0-5. Unused positions stay CC4.
std::string japan_positions(const unsigned char upper[], int length) {
    std::string positions(kJapanPositions, 'd');
    int p = 0;
    for (int i = 0; i < length && p < kJapanPositions; ++i) {
        const char c = static_cast<char>(upper[i]);
        if ((c >= '0' && c <= '9') || c == '-') {
            positions[p++] = c;
        } else {
            positions[p++] = static_cast<char>('a' + (c - 'A') / 10);
            if (p < kJapanPositions) positions[p++] = static_cast<char>('0' + (c - 'A') % 10);
        }
    }
    return positions;
}

// Modulo 19: the check value makes the sum of all 21 values a multiple of 19.
char japan_check(const std::string &positions) {
    int sum = 0;
    for (char c : positions) sum += posn(kJapanValues, c);
    const int remainder = sum % 19;
    return kJapanValues[remainder == 0 ? 0 : 19 - remainder];
}

void append_japan(std::string &bars, char c) { bars += JapanTable[posn(kJapanTableSet, c)]; }

// ---------------------------------------------------------------------------------------------
// POSTNET and PLANET

using two_state_pattern = std::array<char, 6>;

// Two of the five POSTNET bars are tall; their weights 7, 4, 2, 1, 0 add up to the digit, 11 standing for 0.
constexpr two_state_pattern postnet_pattern(int digit, bool planet) {
    constexpr int weights[5] = {7, 4, 2, 1, 0};
    const int value = digit == 0 ? 11 : digit;
    two_state_pattern p{'S', 'S', 'S', 'S', 'S', '\0'};
    for (int i = 0; i < 5; ++i) {
        for (int j = i + 1; j < 5; ++j) {
            if (weights[i] + weights[j] == value) p[i] = p[j] = 'L';
        }
    }
    // PLANET swaps tall and short bars.
    if (planet) {
        for (int i = 0; i < 5; ++i) p[i] = p[i] == 'L' ? 'S' : 'L';
    }
    return p;
}

constexpr std::array<two_state_pattern, 10> build_two_state_table(bool planet) {
    std::array<two_state_pattern, 10> t{};
    for (int d = 0; d < 10; ++d) t[d] = postnet_pattern(d, planet);
    return t;
}
constexpr std::array<two_state_pattern, 10> PNTable = build_two_state_table(false);
constexpr std::array<two_state_pattern, 10> PLTable = build_two_state_table(true);

static_assert(std::string_view(PNTable[0].data()) == "LLSSS" && std::string_view(PNTable[1].data()) == "SSSLL",
              "POSTNET");
static_assert(std::string_view(PLTable[0].data()) == "SSLLL", "PLANET");

// The check digit brings the digit sum to a multiple of 10.
int mod10_check(const unsigned char source[], int length) {
    int sum = 0;
    for (int i = 0; i < length; ++i) sum += source[i] - '0';
    return (10 - sum % 10) % 10;
}

struct two_state_variant {
    bool (*length_ok)(int);
    const char *wrong_length;
    const char *invalid;
    const std::array<two_state_pattern, 10> &table;
};

constexpr two_state_variant kPostnet = {[](int n) { return n == 5 || n == 9 || n == 11; }, "480: Input wrong length",
                                        "481: Invalid characters in data", PNTable};
constexpr two_state_variant kPlanet = {[](int n) { return n == 11 || n == 13; }, "482: Input wrong length",
                                       "483: Invalid characters in data", PLTable};

// Frame bar, digits, check digit, frame bar.
int two_state_code(vorn_symbol *symbol, const two_state_variant &variant, const unsigned char source[], int length) {
    if (!variant.length_ok(length)) return fail_with(symbol, VORN_ERROR_TOO_LONG, variant.wrong_length);
    if (is_sane(kDigits, source, length) != 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, variant.invalid);

    std::string bars = "L";
    for (int i = 0; i < length; ++i) bars += variant.table[source[i] - '0'].data();
    bars += variant.table[mod10_check(source, length)].data();
    bars += 'L';
    plot_two_state(symbol, bars);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Korea Post, FIM and Flattermarken

// Each digit is 24 modules: four one-module bars on a 4-module grid, the last always at 20. The first three
// pick three of the five other slots. A width of 0 is a bar of no modules, keeping bars and spaces in turn.
constexpr const char *KoreaTable[10] = {"1313150613", "0813131313", "0417131313", "1506131313", "0413171313",
                                        "17171313",   "1315061313", "0413131713", "17131713",   "13171713"};

constexpr bool korea_digit_on_grid(const char *widths) {
    int column = 0, bars = 0;
    bool bar = true;
    for (const char *p = widths; *p; ++p, bar = !bar) {
        const int w = *p - '0';
        if (bar && w == 1) {
            if (column % 4 != 0) return false;
            ++bars;
        }
        column += w;
    }
    return column == 24 && bars == 4;
}
static_assert(
    [] {
        for (const char *widths : KoreaTable) {
            if (!korea_digit_on_grid(widths)) return false;
        }
        return true;
    }(),
    "Korea Post digits");

// The bar is at module d - 1 of a 9-module cell for digits 1 to 9; 0 leaves its cell empty.
constexpr const char *FlatTable[10] = {"0504", "18", "0117", "0216", "0315", "0414", "0513", "0612", "0711", "0810"};

// FIM A to D: nine bar positions, two modules apart.
constexpr char kFimSet[] = "ABCDabcd";
constexpr const char *FimTable[4] = {"111515111", "13111311131", "11131313111", "1111131311111"};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bar writers

void plot_four_state(vorn_symbol *symbol, std::string_view bars, const four_state_alphabet &states, int outer_height) {
    // Every caller's bar count fits; the bound keeps the helper safe for any.
    if (bars.size() > (VORN_MAX_WIDTH + 1) / 2) bars = bars.substr(0, (VORN_MAX_WIDTH + 1) / 2);
    int column = 0;
    for (char state : bars) {
        if (state == states.full || state == states.ascender) set_module(symbol, 0, column);
        set_module(symbol, 1, column);
        if (state == states.full || state == states.descender) set_module(symbol, 2, column);
        column += 2;
    }
    symbol->width = static_cast<int>(bars.size()) * 2 - 1;
    symbol->rows = 3;
    symbol->row_height[0] = outer_height;
    symbol->row_height[1] = 2;
    symbol->row_height[2] = outer_height;
}

void plot_two_state(vorn_symbol *symbol, std::string_view bars) {
    if (bars.size() > (VORN_MAX_WIDTH + 1) / 2) bars = bars.substr(0, (VORN_MAX_WIDTH + 1) / 2);
    int column = 0;
    for (char state : bars) {
        if (state == 'L') set_module(symbol, 0, column);
        set_module(symbol, 1, column);
        column += 2;
    }
    symbol->width = static_cast<int>(bars.size()) * 2 - 1;
    symbol->rows = 2;
    symbol->row_height[0] = 6;
    symbol->row_height[1] = 6;
}

// ---------------------------------------------------------------------------------------------
// Encoders

// Start bar, the characters, the check character, stop bar.
int royal_plot(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 50) return fail_with(symbol, VORN_ERROR_TOO_LONG, "488: Input too long");
    upper_case(source, length);
    if (is_sane(kRoyalSet, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "489: Invalid characters in data");
    }

    std::string bars = "1";
    bars.reserve(4 * static_cast<size_t>(length) + 6);
    for (int i = 0; i < length; ++i) append_royal(bars, static_cast<char>(source[i]));
    append_royal(bars, royal_check(source, length));
    bars += '0';
    plot_four_state(symbol, bars, kDigitStates, 3);
    return 0;
}

// The Dutch KIX code: RM4SCC characters without start, stop or check character.
int kix_code(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 18) return fail_with(symbol, VORN_ERROR_TOO_LONG, "490: Input too long");
    upper_case(source, length);
    if (is_sane(kRoyalSet, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "491: Invalid characters in data");
    }

    std::string bars;
    bars.reserve(4 * static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) append_royal(bars, static_cast<char>(source[i]));
    plot_four_state(symbol, bars, kDigitStates, 3);
    return 0;
}

// The bar states spelt out: Descender, Ascender, Full, Tracker.
int daft_code(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 50) return fail_with(symbol, VORN_ERROR_TOO_LONG, "492: Input too long");
    upper_case(source, length);
    if (is_sane("DAFT", source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "493: Invalid characters in data");
    }

    plot_four_state(symbol, std::string_view(reinterpret_cast<const char *>(source), length), kLetterStates, 3);
    return 0;
}

// Japan Post customer barcode: start, 20 positions, check character, stop; 67 bars.
int japan_post(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 20) return fail_with(symbol, VORN_ERROR_TOO_LONG, "496: Input too long");
    std::array<unsigned char, 20> upper{};
    std::memcpy(upper.data(), source, static_cast<size_t>(length));
    upper_case(upper.data(), length);
    if (is_sane(kJapanSet, upper.data(), length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "497: Invalid characters in data");
    }

    const std::string positions = japan_positions(upper.data(), length);
    std::string bars = "13";
    for (char c : positions) append_japan(bars, c);
    append_japan(bars, japan_check(positions));
    bars += "31";
    plot_four_state(symbol, bars, kJapanStates, 3);
    return 0;
}

int post_plot(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_state_code(symbol, kPostnet, source, length);
}

int planet_plot(vorn_symbol *symbol, unsigned char source[], int length) {
    return two_state_code(symbol, kPlanet, source, length);
}

// Six digits, padded with leading zeros, written last digit first, then the check digit; the text reads
// in order.
int korea_post(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 6) return fail_with(symbol, VORN_ERROR_TOO_LONG, "484: Input too long");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "485: Invalid characters in data");
    }

    unsigned char digits[8] = "000000";
    std::memcpy(digits + 6 - length, source, static_cast<size_t>(length));
    digits[6] = static_cast<unsigned char>('0' + mod10_check(digits, 6));

    std::string widths;
    for (int i = 5; i >= 0; --i) widths += KoreaTable[digits[i] - '0'];
    widths += KoreaTable[digits[6] - '0'];
    expand(symbol, widths.c_str());
    std::memcpy(symbol->text, digits, 8);
    return 0;
}

int fim(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 1) return fail_with(symbol, VORN_ERROR_TOO_LONG, "486: Input too long");
    const int k = length == 1 ? posn(kFimSet, static_cast<char>(source[0])) : -1;
    if (k < 0) return fail_with(symbol, VORN_ERROR_INVALID_DATA, "487: Invalid characters in data");

    expand(symbol, FimTable[k % 4]);
    return 0;
}

int flattermarken(vorn_symbol *symbol, unsigned char source[], int length) {
    if (length > 90) return fail_with(symbol, VORN_ERROR_TOO_LONG, "494: Input too long");
    if (is_sane(kDigits, source, length) != 0) {
        return fail_with(symbol, VORN_ERROR_INVALID_DATA, "495: Invalid characters in data");
    }

    std::string widths;
    for (int i = 0; i < length; ++i) widths += FlatTable[source[i] - '0'];
    expand(symbol, widths.c_str());
    return 0;
}
