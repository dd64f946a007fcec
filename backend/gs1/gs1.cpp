// GS1 Application Identifier data: bracket syntax, the per-AI format checks and the reduced string.
#include "gs1/gs1.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------------
// Character sets and code lists

// CSET 82 value of bytes 33 ('!') to 122 ('z'), -1 where the byte is not in the set.
constexpr std::array<signed char, 90> make_c82() {
    // Index 0 stands for byte 33 and index 89 for byte 122, so a lookup subtracts 33 first. Values
    // follow the order of the string: '!' is 0, '0' is 13, 'A' is 29, '_' is 55 and 'z' is 81.
    // csumalpha weighs these values, so reordering the string changes its check characters.
    std::array<signed char, 90> t{};
    const char set[] = "!\"%&'()*+,-./0123456789:;<=>?ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // The array starts zeroed, and 0 is the value of '!', so bytes outside the set must be marked
    // -1 before the real values go in.
    for (auto &v : t) v = -1;
    for (int i = 0; set[i]; ++i) t[set[i] - 33] = static_cast<signed char>(i);
    return t;
}
constexpr std::array<signed char, 90> c82 = make_c82();

// The range test comes before the table access because the table covers just the 90 bytes from 33
// to 122; space and bytes above 'z' give -1 without a lookup.
constexpr int c82_value(unsigned char c) { return c >= 33 && c <= 122 ? c82[c - 33] : -1; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
constexpr bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool is_lower(unsigned char c) { return c >= 'a' && c <= 'z'; }
constexpr bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
constexpr bool is_cset39(unsigned char c) { return is_digit(c) || is_upper(c) || c == '#' || c == '-' || c == '/'; }

// Check character pair alphabet of AI 8013.
constexpr char csumalpha_set[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

// A fixed-size set of small integers, one bit each, filled while compiling and then used as a
// lookup table for country and currency codes.
template <int Bits>
struct bitmap {
    std::array<unsigned char, (Bits + 7) / 8> bytes{};
    // Bit i sits in byte i / 8 at position i % 8, so code 10 is bit 2 of byte 1. There is no range
    // check: the tables are built in constant expressions, where an index past the byte array
    // stops the build.
    constexpr void set(int i) { bytes[i >> 3] |= static_cast<unsigned char>(1 << (i & 7)); }
    // Out-of-range values count as absent, so callers can pass a number straight from the data; a
    // country code of 950, for example, is simply unknown to the 896-bit table.
    constexpr bool test(int i) const { return i >= 0 && i < Bits && ((bytes[i >> 3] >> (i & 7)) & 1); }
};

// ISO 3166-1 countries: numeric code and alpha-2 code.
struct country {
    short numeric;
    // Two letters and the terminating NUL that the string initializers bring with them.
    char alpha2[3];
};
constexpr country countries[] = {
    {4, "AF"},   {8, "AL"},   {10, "AQ"},  {12, "DZ"},  {16, "AS"},  {20, "AD"},  {24, "AO"},  {28, "AG"},  {31, "AZ"},
    {32, "AR"},  {36, "AU"},  {40, "AT"},  {44, "BS"},  {48, "BH"},  {50, "BD"},  {51, "AM"},  {52, "BB"},  {56, "BE"},
    {60, "BM"},  {64, "BT"},  {68, "BO"},  {70, "BA"},  {72, "BW"},  {74, "BV"},  {76, "BR"},  {84, "BZ"},  {86, "IO"},
    {90, "SB"},  {92, "VG"},  {96, "BN"},  {100, "BG"}, {104, "MM"}, {108, "BI"}, {112, "BY"}, {116, "KH"}, {120, "CM"},
    {124, "CA"}, {132, "CV"}, {136, "KY"}, {140, "CF"}, {144, "LK"}, {148, "TD"}, {152, "CL"}, {156, "CN"}, {158, "TW"},
    {162, "CX"}, {166, "CC"}, {170, "CO"}, {174, "KM"}, {175, "YT"}, {178, "CG"}, {180, "CD"}, {184, "CK"}, {188, "CR"},
    {191, "HR"}, {192, "CU"}, {196, "CY"}, {203, "CZ"}, {204, "BJ"}, {208, "DK"}, {212, "DM"}, {214, "DO"}, {218, "EC"},
    {222, "SV"}, {226, "GQ"}, {231, "ET"}, {232, "ER"}, {233, "EE"}, {234, "FO"}, {238, "FK"}, {239, "GS"}, {242, "FJ"},
    {246, "FI"}, {248, "AX"}, {250, "FR"}, {254, "GF"}, {258, "PF"}, {260, "TF"}, {262, "DJ"}, {266, "GA"}, {268, "GE"},
    {270, "GM"}, {275, "PS"}, {276, "DE"}, {288, "GH"}, {292, "GI"}, {296, "KI"}, {300, "GR"}, {304, "GL"}, {308, "GD"},
    {312, "GP"}, {316, "GU"}, {320, "GT"}, {324, "GN"}, {328, "GY"}, {332, "HT"}, {334, "HM"}, {336, "VA"}, {340, "HN"},
    {344, "HK"}, {348, "HU"}, {352, "IS"}, {356, "IN"}, {360, "ID"}, {364, "IR"}, {368, "IQ"}, {372, "IE"}, {376, "IL"},
    {380, "IT"}, {384, "CI"}, {388, "JM"}, {392, "JP"}, {398, "KZ"}, {400, "JO"}, {404, "KE"}, {408, "KP"}, {410, "KR"},
    {414, "KW"}, {417, "KG"}, {418, "LA"}, {422, "LB"}, {426, "LS"}, {428, "LV"}, {430, "LR"}, {434, "LY"}, {438, "LI"},
    {440, "LT"}, {442, "LU"}, {446, "MO"}, {450, "MG"}, {454, "MW"}, {458, "MY"}, {462, "MV"}, {466, "ML"}, {470, "MT"},
    {474, "MQ"}, {478, "MR"}, {480, "MU"}, {484, "MX"}, {492, "MC"}, {496, "MN"}, {498, "MD"}, {499, "ME"}, {500, "MS"},
    {504, "MA"}, {508, "MZ"}, {512, "OM"}, {516, "NA"}, {520, "NR"}, {524, "NP"}, {528, "NL"}, {531, "CW"}, {533, "AW"},
    {534, "SX"}, {535, "BQ"}, {540, "NC"}, {548, "VU"}, {554, "NZ"}, {558, "NI"}, {562, "NE"}, {566, "NG"}, {570, "NU"},
    {574, "NF"}, {578, "NO"}, {580, "MP"}, {581, "UM"}, {583, "FM"}, {584, "MH"}, {585, "PW"}, {586, "PK"}, {591, "PA"},
    {598, "PG"}, {600, "PY"}, {604, "PE"}, {608, "PH"}, {612, "PN"}, {616, "PL"}, {620, "PT"}, {624, "GW"}, {626, "TL"},
    {630, "PR"}, {634, "QA"}, {638, "RE"}, {642, "RO"}, {643, "RU"}, {646, "RW"}, {652, "BL"}, {654, "SH"}, {659, "KN"},
    {660, "AI"}, {662, "LC"}, {663, "MF"}, {666, "PM"}, {670, "VC"}, {674, "SM"}, {678, "ST"}, {682, "SA"}, {686, "SN"},
    {688, "RS"}, {690, "SC"}, {694, "SL"}, {702, "SG"}, {703, "SK"}, {704, "VN"}, {705, "SI"}, {706, "SO"}, {710, "ZA"},
    {716, "ZW"}, {724, "ES"}, {728, "SS"}, {729, "SD"}, {732, "EH"}, {740, "SR"}, {744, "SJ"}, {748, "SZ"}, {752, "SE"},
    {756, "CH"}, {760, "SY"}, {762, "TJ"}, {764, "TH"}, {768, "TG"}, {772, "TK"}, {776, "TO"}, {780, "TT"}, {784, "AE"},
    {788, "TN"}, {792, "TR"}, {795, "TM"}, {796, "TC"}, {798, "TV"}, {800, "UG"}, {804, "UA"}, {807, "MK"}, {818, "EG"},
    {826, "GB"}, {831, "GG"}, {832, "JE"}, {833, "IM"}, {834, "TZ"}, {840, "US"}, {850, "VI"}, {854, "BF"}, {858, "UY"},
    {860, "UZ"}, {862, "VE"}, {876, "WF"}, {882, "WS"}, {887, "YE"}, {894, "ZM"},
};

// The size must exceed the largest numeric code in the table, 894; 896 rounds that up to whole
// bytes. A new country with a higher code needs a larger size here and in the constant below.
constexpr bitmap<896> make_iso3166() {
    bitmap<896> b;
    for (const country &c : countries) b.set(c.numeric);
    return b;
}
constexpr bitmap<896> iso3166_numeric = make_iso3166();

// Alpha-2 pairs as (first - 'A') * 26 + (second - 'A'); XK (Kosovo) is added for its IBANs.
constexpr bitmap<26 * 26> make_alpha2() {
    bitmap<26 * 26> b;
    // "AF" gives 0 * 26 + 5 = 5, and the highest possible pair, "ZZ", gives 675, which just fits
    // the 676 bits. The formula must match the ones in iso3166alpha2 and iban.
    for (const country &c : countries) b.set((c.alpha2[0] - 'A') * 26 + (c.alpha2[1] - 'A'));
    b.set(('X' - 'A') * 26 + ('K' - 'A'));
    return b;
}
constexpr bitmap<26 * 26> iso3166_alpha2 = make_alpha2();

// ISO 4217 numeric currency codes (funds and precious metals included).
constexpr short currencies[] = {
    8,   12,  32,  36,  44,  48,  50,  51,  52,  60,  64,  68,  72,  84,  90,  96,  104, 108, 116, 124, 132, 136, 144,
    152, 156, 170, 174, 188, 191, 192, 203, 208, 214, 222, 230, 232, 238, 242, 262, 270, 292, 320, 324, 328, 332, 340,
    344, 348, 352, 356, 360, 364, 368, 376, 388, 392, 398, 400, 404, 408, 410, 414, 417, 418, 422, 426, 430, 434, 446,
    454, 458, 462, 480, 484, 496, 498, 504, 512, 516, 524, 532, 533, 548, 554, 558, 566, 578, 586, 590, 598, 600, 604,
    608, 634, 643, 646, 654, 682, 690, 694, 702, 704, 706, 710, 728, 748, 752, 756, 760, 764, 776, 780, 784, 788, 800,
    807, 818, 826, 834, 840, 858, 860, 882, 886, 901, 924, 925, 926, 927, 928, 929, 930, 931, 932, 933, 934, 936, 938,
    940, 941, 943, 944, 946, 947, 948, 949, 950, 951, 952, 953, 955, 956, 957, 958, 959, 960, 961, 962, 963, 964, 965,
    967, 968, 969, 970, 971, 972, 973, 975, 976, 977, 978, 979, 980, 981, 984, 985, 986, 990, 994, 997, 999,
};

// 1000 bits cover every three-digit number, so any code read by three_digits from checked digits
// has its own bit.
constexpr bitmap<1000> make_iso4217() {
    bitmap<1000> b;
    for (short c : currencies) b.set(c);
    return b;
}
constexpr bitmap<1000> iso4217_numeric = make_iso4217();

// February holds its leap-year length here; date_check lowers it to 28 for the other years.
constexpr int month_days[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// ---------------------------------------------------------------------------------------------
// Lint state and the component checks. Each component occupies data[offset, offset + n) with n the
// remaining length capped at `max`; with `length_only` a check only tests that at least `min`
// characters remain, so that a format's lengths are all tested before any content.

struct lint_result {
    int kind;  // 1 unknown AI, 2 data length, 3 data content, 4 structure warning
    int posn;  // 1-based within the AI's data
    // Borrowed from the caller of gs1_lint and written by fail, which assumes room for
    // GS1_LINT_MSG_SIZE bytes.
    char *msg;
};

// Records a failure and returns false, so a check can end with "return fail(...)" and stop the &&
// chain it is part of. The attribute lets the compiler match the arguments from the fifth on
// against the format in the fourth.
__attribute__((format(printf, 4, 5))) bool fail(lint_result &r, int kind, int posn, const char *fmt, ...) {
    r.kind = kind;
    r.posn = posn;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(r.msg, GS1_LINT_MSG_SIZE, fmt, ap);
    va_end(ap);
    return false;
}

// Whole-data length limits; a failure keeps the preset kind 2.
bool fits(int len, int min, int max) { return len >= min && len <= max; }

// End index (exclusive) of a component. With 20 characters, offset 13 and a maximum of 17, the 7
// remaining are fewer than 17, so the end is 20; with 30 characters, offset 0 and a maximum of 13
// it is 13.
int component_end(int len, int offset, int max) { return len - offset < max ? len : offset + max; }

// Runs a format's component checks first for lengths only, then for content.
template <typename Steps>
bool two_pass(const Steps &steps) {
    // The content pass runs only if the whole length pass succeeded. Thus a length problem in a
    // later component is reported ahead of bad characters in an earlier one, and the content
    // checks may index their minimum lengths freely.
    return steps(true) && steps(false);
}

// Two characters of the data for "%.2s"-style messages, without relying on a terminator.
struct chars {
    char s[4];
    // Holds at most three characters plus the NUL, so n must not exceed 3. Used as a temporary
    // inside a fail call, it lives until that call has formatted the message; its pointer must not
    // be kept longer.
    chars(const unsigned char *d, int n) {
        std::memcpy(s, d, n);
        s[n] = '\0';
    }
};

// Does no checking: both characters must already be known to be digits, which is why numeric
// precedes the date, time and piece checks in every format chain.
int two_digits(const unsigned char *d) { return (d[0] - '0') * 10 + (d[1] - '0'); }
int three_digits(const unsigned char *d) { return (d[0] - '0') * 100 + two_digits(d + 1); }

bool numeric(const unsigned char *d, int len, int offset, int min, int max, lint_result &r, bool length_only) {
    // Plain false without fail leaves the kind at its preset 2, so the caller reports a data
    // length error. The other checks treat a missing minimum the same way.
    if (len - offset < min) return false;
    if (length_only) return true;
    // A minimum of 0 with nothing left makes the end equal the offset, so the loop does not run
    // and an absent optional tail passes.
    const int end = component_end(len, offset, max);
    for (int i = offset; i < end; ++i) {
        if (!is_digit(d[i])) return fail(r, 3, i + 1, "Non-numeric character '%c'", d[i]);
    }
    return true;
}

// Same shape as numeric but with the wider set. Formats holding letters run it first so that the
// later checks in the chain see only characters of that set.
bool cset82(const unsigned char *d, int len, int offset, int min, int max, lint_result &r, bool length_only) {
    if (len - offset < min) return false;
    if (length_only) return true;
    const int end = component_end(len, offset, max);
    for (int i = offset; i < end; ++i) {
        if (c82_value(d[i]) < 0) return fail(r, 3, i + 1, "Invalid CSET 82 character '%c'", d[i]);
    }
    return true;
}

bool cset39(const unsigned char *d, int len, int offset, int min, int max, lint_result &r, bool length_only) {
    if (len - offset < min) return false;
    if (length_only) return true;
    const int end = component_end(len, offset, max);
    for (int i = offset; i < end; ++i) {
        if (!is_cset39(d[i])) return fail(r, 3, i + 1, "Invalid CSET 39 character '%c'", d[i]);
    }
    return true;
}

// GS1 modulo 10 over digits: weight 3 on the digit next to the check digit, alternating with 1.
bool csum(const unsigned char *d, int len, int offset, int min, int max, lint_result &r, bool length_only) {
    if (len - offset < min) return false;
    // The content pass expects digits throughout the component; numeric over the same range has to
    // come earlier in the chain, or the sum would be built from arbitrary byte values.
    if (length_only) return true;
    const int end = component_end(len, offset, max);
    // Without this exit an empty component would make d[end - 1] refer to the character before it.
    if (end - offset < 1) return true;
    int sum = 0;
    int weight = 3;
    // For 1234567890128 the twelve digits before the last give 2*3 + 1*1 + 0*3 + 9*1 and so on to
    // 1*1, in total 92. The next multiple of ten is 8 away, which matches the final 8. The outer %
    // 10 below turns a difference of 10 into 0 when the sum is itself a multiple of ten.
    for (int i = end - 2; i >= offset; --i, weight = 4 - weight) sum += (d[i] - '0') * weight;
    const char expected = static_cast<char>('0' + (10 - sum % 10) % 10);
    if (d[end - 1] != expected) return fail(r, 3, end, "Bad checksum '%c', expected '%c'", d[end - 1], expected);
    return true;
}

// A GS1 key starts with a company prefix, so its first two characters are digits.
bool key(const unsigned char *d, int len, int offset, int min, int max, lint_result &r, bool length_only) {
    if (len - offset < min) return false;
    if (length_only) {
        // The content loop reads two characters even where the format's minimum is one, so a
        // shorter component has to be stopped here. This uses kind 4, which lint_field reports as
        // a warning, unlike the plain length failure of kind 2.
        if (component_end(len, offset, max) - offset < 2) return fail(r, 4, offset + 1, "Invalid data length");
        return true;
    }
    for (int i = offset; i < offset + 2; ++i) {
        if (!is_digit(d[i])) return fail(r, 3, i + 1, "Non-numeric company prefix '%c'", d[i]);
    }
    return true;
}

// Shared by yymmdd and yymmd0, which differ only in whether day 00 is accepted. Six digits must
// have been verified beforehand. The month is tested before the day because it indexes month_days.
bool date_check(const unsigned char *d, int len, int offset, bool day_zero_ok, lint_result &r, bool length_only) {
    if (len - offset < 6) return false;
    if (length_only) return true;
    const unsigned char *p = d + offset;
    const int month = two_digits(p + 2);
    if (month < 1 || month > 12) return fail(r, 3, offset + 3, "Invalid month '%s'", chars(p + 2, 2).s);
    const int day = two_digits(p + 4);
    const int year = two_digits(p);
    // Two-digit years divisible by 4, 00 included, count as leap years. "240229" passes, while
    // "230229" has a limit of 28 and fails at position 5 of the component.
    const int days = month == 2 && year % 4 != 0 ? 28 : month_days[month - 1];
    if ((day == 0 && !day_zero_ok) || day > days) {
        return fail(r, 3, offset + 5, "Invalid day '%s'", chars(p + 4, 2).s);
    }
    return true;
}

bool yymmdd(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    return date_check(d, len, offset, false, r, length_only);
}

bool yymmd0(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    return date_check(d, len, offset, true, r, length_only);
}

// Has no length_only parameter, so it may be called only in the content pass, once two digits at
// the offset are certain; minute_check works under the same terms.
bool hour_check(const unsigned char *d, int offset, lint_result &r) {
    if (two_digits(d + offset) > 23) return fail(r, 3, offset + 1, "Invalid hour of day '%s'", chars(d + offset, 2).s);
    return true;
}

bool minute_check(const unsigned char *d, int offset, lint_result &r) {
    if (two_digits(d + offset) > 59) {
        return fail(r, 3, offset + 1, "Invalid minutes in the hour '%s'", chars(d + offset, 2).s);
    }
    return true;
}

bool hhmm(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 4) return false;
    if (length_only) return true;
    return hour_check(d, offset, r) && minute_check(d, offset + 2, r);
}

// Optional minutes, then optional seconds: 0, 2 or 4 digits.
bool mmoptss(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    // Takes everything up to the end of the data, with no maximum of its own, so it must be the
    // last component of a format.
    const int n = len - offset;
    // One or three leftover digits are a length failure of kind 2. For AI 8008 this rejects total
    // lengths 9 and 11, which its overall limits of 8 to 12 let through.
    if (n != 0 && n != 2 && n != 4) return false;
    if (length_only || n == 0) return true;
    if (!minute_check(d, offset, r)) return false;
    if (n == 4 && two_digits(d + offset + 2) > 59) {
        return fail(r, 3, offset + 3, "Invalid seconds in the minute '%s'", chars(d + offset + 2, 2).s);
    }
    return true;
}

bool iso3166(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 3) return false;
    if (length_only) return true;
    if (!iso3166_numeric.test(three_digits(d + offset))) {
        return fail(r, 3, offset + 1, "Unknown country code '%s'", chars(d + offset, 3).s);
    }
    return true;
}

bool iso3166999(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 3) return false;
    if (length_only) return true;
    // 999 is not in the country table, so it has to be accepted before the ordinary lookup is
    // tried.
    if (three_digits(d + offset) == 999) return true;
    return iso3166(d, len, offset, r, false);
}

// A run of three-digit country codes filling the component.
bool iso3166list(const unsigned char *d, int len, int offset, int max, lint_result &r, bool length_only) {
    const int end = component_end(len, offset, max);
    if (end - offset < 3) return false;
    if (length_only) {
        // Seven digits leave a remainder of 1 and get kind 4. The content loop steps by three and
        // relies on this test, since otherwise its last step would reach past the component.
        if ((end - offset) % 3 != 0) return fail(r, 4, offset + 1, "Invalid data length");
        return true;
    }
    for (int i = offset; i < end; i += 3) {
        // Passing i as the offset makes an unknown code report the position of that code, for
        // example position 4 for the second one in the list.
        if (!iso3166(d, len, i, r, false)) return false;
    }
    return true;
}

bool iso4217(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 3) return false;
    if (length_only) return true;
    if (!iso4217_numeric.test(three_digits(d + offset))) {
        return fail(r, 3, offset + 1, "Unknown currency code '%s'", chars(d + offset, 3).s);
    }
    return true;
}

bool iso3166alpha2(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 2) return false;
    if (length_only) return true;
    const unsigned char *p = d + offset;
    if (!is_upper(p[0]) || !is_upper(p[1]) || !iso3166_alpha2.test((p[0] - 'A') * 26 + (p[1] - 'A'))) {
        return fail(r, 3, offset + 1, "Unknown country code '%s'", chars(p, 2).s);
    }
    return true;
}

bool yesno(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 1) return false;
    if (length_only) return true;
    if (d[offset] != '0' && d[offset] != '1') return fail(r, 3, offset + 1, "Neither 0 nor 1 for yes or no");
    return true;
}

bool pcenc(const unsigned char *d, int len, int offset, int max, lint_result &r, bool length_only) {
    // No minimum is tested here because the cset82 check of the same format already covers it.
    if (length_only) return true;
    const int end = component_end(len, offset, max);
    for (int i = offset; i < end; ++i) {
        if (d[i] != '%') continue;
        // Both hex digits must lie inside the component. "AB%2F" has end 5 and its escape fits;
        // "AB%2" has end 4, and 2 + 2 reaches it, so the escape is refused at position 3. The
        // doubled percent sign in the message is printf's way to write one.
        if (i + 2 >= end) return fail(r, 3, i + 1, "Invalid %% escape");
        if (!is_hex(d[i + 1]) || !is_hex(d[i + 2])) {
            return fail(r, 3, i + 1, "Invalid characters for percent encoding");
        }
        i += 2;
    }
    return true;
}

// Piece number (2 digits) and total (2 digits) at offset.
bool pieceoftotal(const unsigned char *d, int len, int offset, lint_result &r, bool length_only) {
    if (len - offset < 4) return false;
    if (length_only) return true;
    const int piece = two_digits(d + offset);
    const int total = two_digits(d + offset + 2);
    // Zeros are refused before the comparison, so "0000" is reported as a zero piece number and
    // "0100" as a zero total rather than as a piece exceeding its total.
    if (piece == 0) return fail(r, 3, offset + 1, "Piece number cannot be zero");
    if (total == 0) return fail(r, 3, offset + 3, "Total number cannot be zero");
    if (piece > total) {
        return fail(r, 3, offset + 1, "Piece number '%s' exceeds total '%s'", chars(d + offset, 2).s,
                    chars(d + offset + 2, 2).s);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Coupon data structures (AI 8110 and AI 8112). Fields are read left to right from `pos`.

// `n` digits of the named field.
bool coupon_digits(const unsigned char *d, int len, int &pos, int n, const char *name, lint_result &r) {
    // Even a shortage of characters is content (kind 3) here, because coupon field lengths depend
    // on indicator digits inside the data and cannot be known in the length pass.
    if (len - pos < n) return fail(r, 3, pos + 1, "%s incomplete", name);
    for (int i = pos; i < pos + n; ++i) {
        if (!is_digit(d[i])) return fail(r, 3, i + 1, "Non-numeric %s '%c'", name, d[i]);
    }
    // The position moves only when the whole field is good, so on failure pos still marks the
    // start of the field.
    pos += n;
    return true;
}

// One digit of the named field, returned in `value`.
bool coupon_digit(const unsigned char *d, int len, int &pos, const char *name, int &value, lint_result &r) {
    if (!coupon_digits(d, len, pos, 1, name, r)) return false;
    // The digit is now behind pos. Callers use this to reject a value: d[pos - 1] is the offending
    // character, and pos itself is its 1-based position.
    value = d[pos - 1] - '0';
    return true;
}

// A variable-length indicator digit from `vli_min` to `vli_max` followed by `base` + VLI digits; a VLI 9
// where `nine_ok` stands for "as before" and has no digits.
bool coupon_vli(const unsigned char *d, int len, int &pos, const char *name, int vli_min, int vli_max, int base,
                bool nine_ok, lint_result &r) {
    if (pos >= len) return fail(r, 3, pos + 1, "%s VLI missing", name);
    const unsigned char c = d[pos];
    if (!is_digit(c)) return fail(r, 3, pos + 1, "Non-numeric %s VLI '%c'", name, c);
    const int vli = c - '0';
    // Has to precede the range test, whose upper limit of 6 for company prefixes would otherwise
    // refuse the 9.
    if (nine_ok && vli == 9) {
        pos++;
        return true;
    }
    if (vli < vli_min || vli > vli_max) return fail(r, 3, pos + 1, "Invalid %s VLI '%c'", name, c);
    pos++;
    // With a base of 6, indicator 1 is followed by 7 digits and indicator 6 by 12; with a base of
    // 0 the indicator is itself the number of digits.
    return coupon_digits(d, len, pos, base + vli, name, r);
}

bool coupon_date(const unsigned char *d, int len, int &pos, const char *name, lint_result &r) {
    if (len - pos < 6) return fail(r, 3, pos + 1, "%s incomplete", name);
    // The coupon formats check only for CSET 82 beforehand, so the digits that the date check
    // depends on are verified here.
    for (int i = pos; i < pos + 6; ++i) {
        if (!is_digit(d[i])) return fail(r, 3, i + 1, "Non-numeric %s", name);
    }
    // Called in content mode with pos as the offset, so a bad month or day is reported at its
    // place in the whole coupon. Day 00 is accepted.
    if (!yymmd0(d, len, pos, r, false)) return false;
    pos += 6;
    return true;
}

// Additional purchase requirement (second or third qualifying purchase).
bool coupon_purchase(const unsigned char *d, int len, int &pos, const char *req, const char *req_code,
                     const char *family, const char *prefix, const char *invalid_code, lint_result &r) {
    int code = 0;
    if (!coupon_vli(d, len, pos, req, 1, 5, 0, false, r)) return false;
    if (!coupon_digit(d, len, pos, req_code, code, r)) return false;
    // Codes 0 to 4 and 9 go through. invalid_code is used as a format string and must contain
    // exactly one %c for the character passed with it.
    if (code >= 5 && code <= 8) return fail(r, 3, pos, invalid_code, d[pos - 1]);
    // The order of the reads is the layout of the data: requirement, its code, three family
    // digits, then the company prefix. The prefix may be a lone 9, in which case no digits follow
    // it.
    return coupon_digits(d, len, pos, 3, family, r) && coupon_vli(d, len, pos, prefix, 0, 6, 6, true, r);
}

bool coupon_data_fields(const unsigned char *d, int len, int &pos, lint_result &r) {
    // Each round takes one identifying digit and the fields it calls for, until the data is used
    // up. No record is kept of the fields met, so they are accepted in any order.
    while (pos < len) {
        const unsigned char c = d[pos];
        if (!is_digit(c)) return fail(r, 3, pos + 1, "Non-numeric Data Field '%c'", c);
        pos++;
        int v = 0;
        switch (c) {
            case '1':
                if (!coupon_digit(d, len, pos, "Add. Purch. Rules Code", v, r)) return false;
                if (v > 3) return fail(r, 3, pos, "Invalid Add. Purch. Rules Code '%c'", d[pos - 1]);
                if (!coupon_purchase(d, len, pos, "2nd Purch. Req.", "2nd Purch. Req. Code", "2nd Purch. Family Code",
                                     "2nd Purch. GS1 Co. Prefix", "Invalid 2nd Purch. Req. Code '%c'", r)) {
                    return false;
                }
                break;
            case '2':
                if (!coupon_purchase(d, len, pos, "3rd Purch. Req.", "3rd Purch. Req. Code", "3rd Purch. Family Code",
                                     "3rd Purch. GS1 Co. Prefix", "Invalid 3rd Purch. Req. Code '%c'", r)) {
                    return false;
                }
                break;
            case '3':
                if (!coupon_date(d, len, pos, "Expiration Date", r)) return false;
                break;
            case '4':
                if (!coupon_date(d, len, pos, "Start Date", r)) return false;
                break;
            case '5':
                if (!coupon_vli(d, len, pos, "Serial Number", 0, 9, 6, false, r)) return false;
                break;
            case '6':
                if (!coupon_vli(d, len, pos, "Retailer ID", 1, 7, 6, false, r)) return false;
                break;
            case '9':
                if (!coupon_digit(d, len, pos, "Save Value Code", v, r)) return false;
                if (v != 0 && v != 1 && v != 2 && v != 5 && v != 6) {
                    return fail(r, 3, pos, "Invalid Save Value Code '%c'", d[pos - 1]);
                }
                if (!coupon_digit(d, len, pos, "Save Value Applies To", v, r)) return false;
                if (v > 2) return fail(r, 3, pos, "Invalid Save Value Applies To '%c'", d[pos - 1]);
                if (!coupon_digit(d, len, pos, "Store Coupon Flag", v, r)) return false;
                if (!coupon_digit(d, len, pos, "Don't Multiply Flag", v, r)) return false;
                // v was overwritten by each read above, so this tests the Don't Multiply Flag
                // alone; the Store Coupon Flag before it may be any digit.
                if (v > 1) return fail(r, 3, pos, "Invalid Don't Multiply Flag '%c'", d[pos - 1]);
                break;
            // pos has already moved past the identifying digit, so it equals that digit's 1-based
            // position. Identifiers 0, 7 and 8 end up here.
            default: return fail(r, 3, pos, "Invalid Data Field '%c'", c);
        }
    }
    return true;
}

// North American coupon code (AI 8110): 21 to 70 characters.
bool couponcode(const unsigned char *d, int len, lint_result &r, bool length_only) {
    if (length_only) {
        // 21 is the shortest possible layout: 1 + 6 for the company prefix, 6 for the offer code,
        // 1 + 1 for the save value, 1 + 1 for the purchase requirement, 1 for its code and 3 for
        // the family code.
        if (len < 21) return fail(r, 4, 1, "Invalid data length");
        return true;
    }
    int pos = 0;
    int code = 0;
    if (!coupon_vli(d, len, pos, "Primary GS1 Co. Prefix", 0, 6, 6, false, r) ||
        !coupon_digits(d, len, pos, 6, "Offer Code", r) || !coupon_vli(d, len, pos, "Save Value", 1, 5, 0, false, r) ||
        !coupon_vli(d, len, pos, "Primary Purch. Req.", 1, 5, 0, false, r) ||
        !coupon_digit(d, len, pos, "Primary Purch. Req. Code", code, r)) {
        return false;
    }
    // Unlike the second and third purchase, code 5 is accepted for the primary one.
    if (code >= 6 && code <= 8) return fail(r, 3, pos, "Invalid Primary Purch. Req. Code '%c'", d[pos - 1]);
    return coupon_digits(d, len, pos, 3, "Primary Purch. Family Code", r) && coupon_data_fields(d, len, pos, r);
}

// Positive offer file coupon (AI 8112): 21 to 36 characters.
bool couponposoffer(const unsigned char *d, int len, lint_result &r, bool length_only) {
    if (length_only) {
        // The limits are the sums of the fields: 1 + (1 + 6) + 6 + (1 + 6) = 21 at the least, and
        // 1 + (1 + 12) + 6 + (1 + 15) = 36 at the most.
        if (len < 21 || len > 36) return fail(r, 4, 1, "Invalid data length");
        return true;
    }
    if (d[0] != '0' && d[0] != '1') return fail(r, 3, 1, "Coupon Format must be 0 or 1");
    // The format digit was tested directly above, so reading continues at the second character.
    int pos = 1;
    if (!coupon_vli(d, len, pos, "Coupon Funder ID", 0, 6, 6, false, r) ||
        !coupon_digits(d, len, pos, 6, "Offer Code", r) ||
        !coupon_vli(d, len, pos, "Serial Number", 0, 9, 6, false, r)) {
        return false;
    }
    // A length within the limits can still exceed what the indicators call for: with both
    // indicators 0 the fields end after 21 characters, and a 22nd is refused at position 22.
    if (pos < len) return fail(r, 3, pos + 1, "Reserved trailing characters");
    return true;
}

// ---------------------------------------------------------------------------------------------
// Formats: one function per AI data format, named after the format.

bool n_fixed(const unsigned char *d, int len, int n, lint_result &r) {
    // With a single component, fits already settles the length, so the check goes straight to
    // content and two_pass is not needed.
    return fits(len, n, n) && numeric(d, len, 0, n, n, r, false);
}

bool n_var(const unsigned char *d, int len, int max, lint_result &r) {
    return fits(len, 1, max) && numeric(d, len, 0, 1, max, r, false);
}

bool x_var(const unsigned char *d, int len, int max, lint_result &r) {
    return fits(len, 1, max) && cset82(d, len, 0, 1, max, r, false);
}

bool x1__20(const unsigned char *d, int len, lint_result &r) { return x_var(d, len, 20, r); }
bool x1__30(const unsigned char *d, int len, lint_result &r) { return x_var(d, len, 30, r); }
bool x1__70(const unsigned char *d, int len, lint_result &r) { return x_var(d, len, 70, r); }

// N6 date, day 00 allowed or not.
bool n6_date(const unsigned char *d, int len, bool day_zero_ok, lint_result &r) {
    // The && order matters: numeric guarantees the digits that date_check turns into numbers.
    return fits(len, 6, 6) && numeric(d, len, 0, 6, 6, r, false) && date_check(d, len, 0, day_zero_ok, r, false);
}

bool n6_yymmdd(const unsigned char *d, int len, lint_result &r) { return n6_date(d, len, false, r); }
bool n6_yymmd0(const unsigned char *d, int len, lint_result &r) { return n6_date(d, len, true, r); }

// Fixed-length numeric with check digit, optionally a GS1 key.
bool n_csum(const unsigned char *d, int len, int n, bool with_key, lint_result &r) {
    // Digits are established before the check digit is computed from them. The limits of fits and
    // of the components are the same n, so a wrong length keeps kind 2.
    return fits(len, n, n) && two_pass([&](bool lo) {
               return numeric(d, len, 0, n, n, r, lo) && csum(d, len, 0, n, n, r, lo) &&
                      (!with_key || key(d, len, 0, n, n, r, lo));
           });
}

bool n18_csum(const unsigned char *d, int len, lint_result &r) { return n_csum(d, len, 18, false, r); }

bool x1__30_key(const unsigned char *d, int len, lint_result &r) {
    // A single character satisfies fits and cset82 but not key, so it is reported with kind 4
    // instead of kind 2.
    return fits(len, 1, 30) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 1, 30, r, lo) && key(d, len, 0, 1, 30, r, lo); });
}

bool c1__30_key(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 1, 30) &&
           two_pass([&](bool lo) { return cset39(d, len, 0, 1, 30, r, lo) && key(d, len, 0, 1, 30, r, lo); });
}

// N13 with check digit and key, then up to `tail_max` more characters (digits or CSET 82).
bool n13_csum_key_tail(const unsigned char *d, int len, int tail_max, bool tail_numeric, lint_result &r) {
    // The tail has a minimum of 0, so the 13-digit key alone is complete. With a tail_max of 17
    // the total runs from 13 to 30 characters; with 12 it runs from 13 to 25.
    return fits(len, 13, 13 + tail_max) && two_pass([&](bool lo) {
               return numeric(d, len, 0, 13, 13, r, lo) && csum(d, len, 0, 13, 13, r, lo) &&
                      key(d, len, 0, 13, 13, r, lo) &&
                      (tail_numeric ? numeric(d, len, 13, 0, tail_max, r, lo) : cset82(d, len, 13, 0, tail_max, r, lo));
           });
}

bool n3_iso3166_x1__9(const unsigned char *d, int len, lint_result &r) {
    // Total limits are the sums of the parts: 3 + 1 = 4 up to 3 + 9 = 12.
    return fits(len, 4, 12) && two_pass([&](bool lo) {
               return numeric(d, len, 0, 3, 3, r, lo) && iso3166(d, len, 0, r, lo) && cset82(d, len, 3, 1, 9, r, lo);
           });
}

bool n3_iso3166(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 3, 3) && numeric(d, len, 0, 3, 3, r, false) && iso3166(d, len, 0, r, false);
}

bool n3__15_iso3166list(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 3, 15) &&
           two_pass([&](bool lo) { return numeric(d, len, 0, 3, 15, r, lo) && iso3166list(d, len, 0, 15, r, lo); });
}

bool n3_iso4217_n1__15(const unsigned char *d, int len, lint_result &r) {
    // Three currency digits followed by 1 to 15 amount digits give 4 to 18 in total, so an amount
    // is mandatory.
    return fits(len, 4, 18) && two_pass([&](bool lo) {
               return numeric(d, len, 0, 3, 3, r, lo) && iso4217(d, len, 0, r, lo) && numeric(d, len, 3, 1, 15, r, lo);
           });
}

bool x_pcenc(const unsigned char *d, int len, int max, lint_result &r) {
    return fits(len, 1, max) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 1, max, r, lo) && pcenc(d, len, 0, max, r, lo); });
}

bool x2_iso3166alpha2(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 2, 2) && cset82(d, len, 0, 2, 2, r, false) && iso3166alpha2(d, len, 0, r, false);
}

bool n1_yesno(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 1, 1) && numeric(d, len, 0, 1, 1, r, false) && yesno(d, len, 0, r, false);
}

bool n6_date_n4_hhmm(const unsigned char *d, int len, bool day_zero_ok, lint_result &r) {
    // The time starts at offset 6, right after the date, and hhmm relies on the numeric call just
    // before it for those four digits.
    return fits(len, 10, 10) && two_pass([&](bool lo) {
               return numeric(d, len, 0, 6, 6, r, lo) && date_check(d, len, 0, day_zero_ok, r, lo) &&
                      numeric(d, len, 6, 4, 4, r, lo) && hhmm(d, len, 6, r, lo);
           });
}

bool n6_yymmdd_n4_hhmm(const unsigned char *d, int len, lint_result &r) { return n6_date_n4_hhmm(d, len, false, r); }
bool n6_yymmd0_n4_hhmm(const unsigned char *d, int len, lint_result &r) { return n6_date_n4_hhmm(d, len, true, r); }

// A date, or a range of two dates (N6 + optional N6).
bool n6_yymmdd_n0__6_yymmdd(const unsigned char *d, int len, lint_result &r) {
    // Two exact lengths cannot be expressed as a range, hence no call to fits; other lengths keep
    // the preset kind 2.
    if (len != 6 && len != 12) return false;
    return two_pass([&](bool lo) {
        return numeric(d, len, 0, 6, 6, r, lo) && yymmdd(d, len, 0, r, lo) && numeric(d, len, 6, 0, 6, r, lo) &&
               (len == 6 || yymmdd(d, len, 6, r, lo));
    });
}

bool n3_iso3166999_x1__27(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 4, 30) && two_pass([&](bool lo) {
               return numeric(d, len, 0, 3, 3, r, lo) && iso3166999(d, len, 0, r, lo) &&
                      cset82(d, len, 3, 1, 27, r, lo);
           });
}

bool n1_x1_x1_x1_importeridx(const unsigned char *d, int len, lint_result &r) {
    if (!fits(len, 4, 4)) return false;
    if (!numeric(d, len, 0, 1, 1, r, false) || !cset82(d, len, 1, 2, 2, r, false)) return false;
    // The fourth character has a narrower set than CSET 82 (digits, letters, '-' and '_'), so the
    // cset82 call above stops after the second and third.
    const unsigned char c = d[3];
    if (!is_digit(c) && !is_upper(c) && !is_lower(c) && c != '-' && c != '_') {
        return fail(r, 3, 4, "Invalid importer index '%c'", c);
    }
    return true;
}

bool x2_x1__28(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 3, 30) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 2, 2, r, lo) && cset82(d, len, 2, 1, 28, r, lo); });
}

// Roll products: width, length and diameter non-zero, winding direction, splices.
bool n4_nonzero_n5_nonzero_n3_nonzero_n1_winding_n1(const unsigned char *d, int len, lint_result &r) {
    if (!fits(len, 14, 14) || !numeric(d, len, 0, 14, 14, r, false)) return false;
    // Start and width of the three groups in the 14 digits: 0 to 3, 4 to 8 and 9 to 11. Index 12
    // is the winding direction and index 13 needs no more than to be a digit.
    static constexpr int starts[3] = {0, 4, 9};
    static constexpr int widths[3] = {4, 5, 3};
    for (int k = 0; k < 3; ++k) {
        bool zero = true;
        // A group fails only if all of its digits are '0': "0001" passes, "0000" is refused at the
        // group's first position (1, 5 or 10).
        for (int i = starts[k]; i < starts[k] + widths[k]; ++i) zero = zero && d[i] == '0';
        if (zero) return fail(r, 3, starts[k] + 1, "Zero not permitted");
    }
    if (d[12] != '0' && d[12] != '1' && d[12] != '9') return fail(r, 3, 13, "Invalid winding direction '%c'", d[12]);
    return true;
}

bool n1_zero_n13_csum_key_x0__16(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 14, 30) && two_pass([&](bool lo) {
               if (!numeric(d, len, 0, 1, 1, r, lo)) return false;
               // Reading d[0] belongs to the content pass; in the length pass the test is skipped
               // so that the lengths of the remaining parts are still examined.
               if (!lo && d[0] != '0') return fail(r, 3, 1, "Zero is required");
               return numeric(d, len, 1, 13, 13, r, lo) && csum(d, len, 1, 13, 13, r, lo) &&
                      key(d, len, 1, 13, 13, r, lo) && cset82(d, len, 14, 0, 16, r, lo);
           });
}

bool n14_csum_n4_pieceoftotal(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 18, 18) && two_pass([&](bool lo) {
               // The trailing four digits are split by pieceoftotal into two pairs, so "0203"
               // means piece 2 of 3.
               return numeric(d, len, 0, 14, 14, r, lo) && csum(d, len, 0, 14, 14, r, lo) &&
                      numeric(d, len, 14, 4, 4, r, lo) && pieceoftotal(d, len, 14, r, lo);
           });
}

// ISO 13616 IBAN: country, two check digits, then digits and upper-case letters; mod 97 of the
// rearranged number (letters as 10 to 35) must be 1.
bool iban(const unsigned char *d, int len, lint_result &r, bool length_only) {
    if (length_only) {
        // Four characters are taken by the country and the check digits, so at least one more must
        // follow. The content pass reads d[0] to d[3] and depends on this.
        if (len < 5) return fail(r, 4, 1, "Invalid data length");
        return true;
    }
    if (!is_upper(d[0]) || !is_upper(d[1])) {
        return fail(r, 3, 1, "Non-alphabetic IBAN country code '%s'", chars(d, 2).s);
    }
    if (!iso3166_alpha2.test((d[0] - 'A') * 26 + (d[1] - 'A'))) {
        return fail(r, 3, 1, "Invalid IBAN country code '%s'", chars(d, 2).s);
    }
    if (!is_digit(d[2]) || !is_digit(d[3])) return fail(r, 3, 3, "Non-numeric IBAN checksum '%s'", chars(d + 2, 2).s);
    for (int i = 4; i < len; ++i) {
        if (!is_digit(d[i]) && !is_upper(d[i])) return fail(r, 3, i + 1, "Invalid IBAN character '%c'", d[i]);
    }
    int mod = 0;
    auto add = [&mod](unsigned char c) {
        // A letter becomes two decimal digits, so it shifts the remainder by 100 where a digit
        // shifts it by 10. Reducing at each step keeps the number small however long the IBAN is.
        mod = is_digit(c) ? (mod * 10 + (c - '0')) % 97 : (mod * 100 + (c - 'A' + 10)) % 97;
    };
    // The account part is fed first and the country letters last, which is the rearranged order;
    // the check digits are left out and replaced by zeros in the formula below.
    for (int i = 4; i < len; ++i) add(d[i]);
    add(d[0]);
    add(d[1]);
    const int given = two_digits(d + 2);
    // For country DE and account part "1" the remainder goes 1, 16, 62; then 6200 % 97 is 89 and
    // 98 - 89 gives 9, so "DE091" is accepted. Results lie between 2 and 98 and always fit two
    // digits.
    const int expected = 98 - (mod * 100) % 97;  // the check computed with "00" in its place
    if (given != expected) return fail(r, 3, 3, "Bad IBAN checksum '%s', expected '%02d'", chars(d + 2, 2).s, expected);
    return true;
}

bool x1__34_iban(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 1, 34) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 1, 34, r, lo) && iban(d, len, r, lo); });
}

// GS1 check character pair: CSET 82 values weighted by the primes 2, 3, 5, ... from the right, mod 1021.
bool csumalpha(const unsigned char *d, int len, lint_result &r, bool length_only) {
    // cset82 must precede this check in the chain: the sum below uses c82_value and would take -1
    // for a byte outside the set.
    if (length_only) {
        if (len < 2) return fail(r, 4, 1, "Invalid data length");
        return true;
    }
    static constexpr int primes[23] = {2,  3,  5,  7,  11, 13, 17, 19, 23, 29, 31, 37,
                                       41, 43, 47, 53, 59, 61, 67, 71, 73, 79, 83};
    int sum = 0;
    // Starts at the last character before the pair and moves left. For "12" the '2' gives 15 * 2
    // and the '1' gives 14 * 3, in total 72. The 23 primes match the longest data, 25 characters
    // less the pair.
    for (int i = len - 3, k = 0; i >= 0 && k < 23; --i, ++k) sum += c82_value(d[i]) * primes[k];
    sum %= 1021;
    // The remainder is at most 1020, so it splits into two 5-bit indexes into the 32-character
    // alphabet. For 72 these are 2 and 8, making the pair "4A".
    const char first = csumalpha_set[sum >> 5];
    const char second = csumalpha_set[sum & 31];
    if (d[len - 2] != first) return fail(r, 3, len - 1, "Bad checksum '%c', expected '%c'", d[len - 2], first);
    if (d[len - 1] != second) return fail(r, 3, len, "Bad checksum '%c', expected '%c'", d[len - 1], second);
    return true;
}

bool x1__25_csumalpha_key(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 1, 25) && two_pass([&](bool lo) {
               // key comes last, so a wrong check pair is reported ahead of a non-numeric company
               // prefix.
               return cset82(d, len, 0, 1, 25, r, lo) && csumalpha(d, len, r, lo) && key(d, len, 0, 1, 25, r, lo);
           });
}

bool n1__12_nozeroprefix(const unsigned char *d, int len, lint_result &r) {
    if (!n_var(d, len, 12, r)) return false;
    // A lone "0" is a valid value; "012" is not.
    if (len > 1 && d[0] == '0') return fail(r, 3, 1, "Zero prefix is not permitted");
    return true;
}

// YYMMDDHH, then optional minutes and seconds.
bool n8_yymmddhh_n0__4_mmoptss(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 8, 12) && two_pass([&](bool lo) {
               // numeric spans all 8 to 12 digits at once. The hour test is skipped in the length
               // pass because it takes no such flag; its two digits are covered by the minimum of
               // 8.
               return numeric(d, len, 0, 8, 12, r, lo) && yymmdd(d, len, 0, r, lo) && (lo || hour_check(d, 6, r)) &&
                      mmoptss(d, len, 8, r, lo);
           });
}

bool x1__70_couponcode(const unsigned char *d, int len, lint_result &r) {
    // The coupon check applies its own tighter length rule with kind 4, whereas more than 70
    // characters fails in fits with kind 2.
    return fits(len, 1, 70) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 1, 70, r, lo) && couponcode(d, len, r, lo); });
}

bool x1__70_couponposoffer(const unsigned char *d, int len, lint_result &r) {
    return fits(len, 1, 70) &&
           two_pass([&](bool lo) { return cset82(d, len, 0, 1, 70, r, lo) && couponposoffer(d, len, r, lo); });
}

bool unknown_ai(lint_result &r) {
    // The position stays at 0 and the message stays empty, since there is no place in the data to
    // point at.
    r.kind = 1;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The AI table.

bool lint_2digit(int ai, const unsigned char *d, int len, lint_result &r) {
    // The AI arrives as a number, so "00" and "01" are cases 0 and 1. The written width is not
    // visible here; lint_field compares it beforehand.
    switch (ai) {
        case 0: return n_csum(d, len, 18, true, r);
        case 1:
        case 2: return n_csum(d, len, 14, true, r);
        case 10:
        case 21:
        case 22: return x1__20(d, len, r);
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
        case 17: return n6_yymmd0(d, len, r);
        case 20: return n_fixed(d, len, 2, r);
        case 30:
        case 37: return n_var(d, len, 8, r);
        case 90: return x1__30(d, len, r);
        default: break;
    }
    // Handled after the switch because all nine AIs share one rule, up to 90 CSET 82 characters.
    if (ai >= 91 && ai <= 99) return x_var(d, len, 90, r);
    return unknown_ai(r);
}

bool lint_3digit(int ai, const unsigned char *d, int len, lint_result &r) {
    switch (ai) {
        case 235: return x_var(d, len, 28, r);
        case 240:
        case 241:
        case 250:
        case 251:
        case 400:
        case 403: return x1__30(d, len, r);
        case 242: return n_var(d, len, 6, r);
        case 243:
        case 254:
        case 420: return x1__20(d, len, r);
        case 253: return n13_csum_key_tail(d, len, 17, false, r);
        case 255: return n13_csum_key_tail(d, len, 12, true, r);
        case 401: return x1__30_key(d, len, r);
        case 402: return n_csum(d, len, 17, true, r);
        case 421: return n3_iso3166_x1__9(d, len, r);
        case 422:
        case 424:
        case 426: return n3_iso3166(d, len, r);
        case 423:
        case 425: return n3__15_iso3166list(d, len, r);
        case 427: return x_var(d, len, 3, r);
        default: break;
    }
    if (ai >= 410 && ai <= 417) return n_csum(d, len, 13, true, r);
    if (ai >= 710 && ai <= 714) return x1__20(d, len, r);
    return unknown_ai(r);
}

// Measures and amounts 3100 to 3699: N6, last digit (decimal places) 0 to 5, second-last digit
// within each group's range.
bool lint_measure(int ai, const unsigned char *d, int len, lint_result &r) {
    static constexpr int max_middle[6] = {6, 9, 7, 9, 7, 9};  // groups 31 to 36
    // For 3163 the group index is 31 - 31 = 0, the middle digit 6 is within the limit of 6 and the
    // last digit 3 is allowed. 3173 fails on the middle digit and 3106 on the last. The AI must
    // lie in 3100 to 3699, or the index would leave the array.
    if (ai % 10 > 5 || (ai / 10) % 10 > max_middle[ai / 100 - 31]) return unknown_ai(r);
    return n_fixed(d, len, 6, r);
}

bool lint_4digit(int ai, const unsigned char *d, int len, lint_result &r) {
    // Families of consecutive AIs are tested as ranges first and single AIs follow in the switch.
    // An AI matched by neither falls through to unknown_ai.
    if (ai >= 3100 && ai <= 3699) return lint_measure(ai, d, len, r);
    if ((ai >= 3900 && ai <= 3909) || (ai >= 3920 && ai <= 3929)) return n_var(d, len, 15, r);
    if ((ai >= 3910 && ai <= 3919) || (ai >= 3930 && ai <= 3939)) return n3_iso4217_n1__15(d, len, r);
    if (ai >= 3940 && ai <= 3943) return n_fixed(d, len, 4, r);
    if (ai >= 3950 && ai <= 3955) return n_fixed(d, len, 6, r);
    if ((ai >= 4302 && ai <= 4306) || (ai >= 4312 && ai <= 4316)) return x_pcenc(d, len, 70, r);
    if (ai >= 4321 && ai <= 4323) return n1_yesno(d, len, r);
    if (ai >= 7020 && ai <= 7022) return x1__20(d, len, r);
    if (ai >= 7030 && ai <= 7039) return n3_iso3166999_x1__27(d, len, r);
    if (ai >= 7230 && ai <= 7239) return x2_x1__28(d, len, r);
    switch (ai) {
        case 4300:
        case 4301:
        case 4310:
        case 4311:
        case 4320: return x_pcenc(d, len, 35, r);
        case 4307:
        case 4317: return x2_iso3166alpha2(d, len, r);
        case 4308:
        case 4319:
        case 7002: return x1__30(d, len, r);
        case 4318:
        case 7240:
        case 8002:
        case 8012: return x1__20(d, len, r);
        case 4324:
        case 4325: return n6_yymmd0_n4_hhmm(d, len, r);
        case 4326:
        case 7006: return n6_yymmdd(d, len, r);
        case 7001: return n_fixed(d, len, 13, r);
        case 7003: return n6_yymmdd_n4_hhmm(d, len, r);
        case 7004: return n_var(d, len, 4, r);
        case 7005: return x_var(d, len, 12, r);
        case 7007: return n6_yymmdd_n0__6_yymmdd(d, len, r);
        case 7008: return x_var(d, len, 3, r);
        case 7009: return x_var(d, len, 10, r);
        case 7010: return x_var(d, len, 2, r);
        case 7023:
        case 8004: return x1__30_key(d, len, r);
        case 7040: return n1_x1_x1_x1_importeridx(d, len, r);
        case 8001: return n4_nonzero_n5_nonzero_n3_nonzero_n1_winding_n1(d, len, r);
        case 8003: return n1_zero_n13_csum_key_x0__16(d, len, r);
        case 8005: return n_fixed(d, len, 6, r);
        case 8006:
        case 8026: return n14_csum_n4_pieceoftotal(d, len, r);
        case 8007: return x1__34_iban(d, len, r);
        case 8008: return n8_yymmddhh_n0__4_mmoptss(d, len, r);
        case 8009: return x_var(d, len, 50, r);
        case 8010: return c1__30_key(d, len, r);
        case 8011: return n1__12_nozeroprefix(d, len, r);
        case 8013: return x1__25_csumalpha_key(d, len, r);
        case 8017:
        case 8018: return n18_csum(d, len, r);
        case 8019: return n_var(d, len, 10, r);
        case 8020: return x_var(d, len, 25, r);
        case 8110: return x1__70_couponcode(d, len, r);
        case 8111: return n_fixed(d, len, 4, r);
        case 8112: return x1__70_couponposoffer(d, len, r);
        case 8200: return x1__70(d, len, r);
        default: break;
    }
    return unknown_ai(r);
}

// ---------------------------------------------------------------------------------------------
// Bracket syntax.

bool predefined_prefix(int two) {
    // Tells from the first two digits whether a field needs no FNC1 after it. The answer does not
    // depend on whether the AI is known: 14 counts as predefined although lint_2digit does not
    // list it.
    return two <= 4 || (two >= 11 && two <= 20) || (two >= 31 && two <= 36) || two == 41;
}

// Smallest width an AI can be written in, with two digits as the minimum: 1 gives 2, so "01"
// matches and "001" does not.
int digit_count(int ai) { return ai <= 99 ? 2 : ai <= 999 ? 3 : 4; }

__attribute__((format(printf, 2, 3))) void set_message(vorn_symbol *symbol, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // A message too long for the buffer is cut and still terminated. Each call replaces the
    // previous message, so the symbol carries only the latest one.
    std::vsnprintf(symbol->errtxt, sizeof(symbol->errtxt), fmt, ap);
    va_end(ap);
}

// Step 1: only printable ASCII.
int check_characters(vorn_symbol *symbol, const unsigned char source[], int length) {
    // Result 6 is an error and stops gs1_verify. Later steps count on this scan: with no NUL in
    // the source, the terminator that reduce writes is the only one in its output.
    for (int i = 0; i < length; ++i) {
        const unsigned char c = source[i];
        if (c >= 128) {
            set_message(symbol, "250: Extended ASCII characters are not supported by GS1");
            return 6;
        }
        // NUL has its own message and so must be tested before the general control range that
        // includes it.
        if (c == 0) {
            set_message(symbol, "262: NUL characters not permitted in GS1 mode");
            return 6;
        }
        if (c < 32) {
            set_message(symbol, "251: Control characters are not supported by GS1");
            return 6;
        }
        if (c == 127) {
            set_message(symbol, "263: DEL characters are not supported by GS1");
            return 6;
        }
    }
    return 0;
}

// Step 3: brackets balanced and flat, AIs of 2 to 4 digits. A "]" without its "[" counts as unbalanced.
int check_brackets(vorn_symbol *symbol, const unsigned char source[], int length) {
    // The scan only gathers facts, and the verdicts come afterwards. The message therefore depends
    // on the order of the tests below, not on which fault appears first in the data.
    int depth = 0;
    int max_depth = 0;
    bool unbalanced = false;
    // The starting values are chosen so that data without any AI passes the length tests: 5 is not
    // below 2, and 2 is not above 4.
    int min_ai = 5;
    int max_ai = 2;
    bool non_digit = false;
    int ai_len = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = source[i];
        if (c == '[') {
            if (++depth > max_depth) max_depth = depth;
            ai_len = 0;
        } else if (c == ']') {
            if (depth == 0) {
                unbalanced = true;
                // Leaves the depth at 0; a negative depth could be balanced out by a later "[" and
                // hide the stray bracket.
                continue;
            }
            depth--;
            // Lengths are recorded at the closing bracket, so "[]" counts as length 0 and is
            // reported as too short.
            if (ai_len < min_ai) min_ai = ai_len;
            if (ai_len > max_ai) max_ai = ai_len;
        } else if (depth > 0) {
            ai_len++;
            if (!is_digit(c)) non_digit = true;
        }
    }
    // Comes first because the other findings mean little when the brackets do not pair up.
    if (depth != 0 || unbalanced) {
        set_message(symbol, "253: Malformed AI in input data (brackets don't match)");
        return 6;
    }
    if (max_depth > 1) {
        set_message(symbol, "254: Found nested brackets in input data");
        return 6;
    }
    if (max_ai > 4) {
        set_message(symbol, "255: Invalid AI in input data (AI too long)");
        return 6;
    }
    if (min_ai < 2) {
        set_message(symbol, "256: Invalid AI in input data (AI too short)");
        return 6;
    }
    if (non_digit) {
        set_message(symbol, "257: Invalid AI in input data (non-numeric characters in AI)");
        return 6;
    }
    return 0;
}

// One bracketed AI and its data; valid only after check_brackets passed.
struct ai_field {
    int open;        // position of "["
    int ai_len;      // digits between the brackets
    int ai;          // their value
    int data_start;  // just after "]"
    int data_len;    // up to the next "[" or the end
};

ai_field read_field(const unsigned char source[], int length, int open) {
    ai_field f{open, 0, 0, 0, 0};
    // The loop that follows has no length test: it relies on the closing bracket and the digits
    // that check_brackets has confirmed. With at most four digits the value stays within 9999.
    int i = open + 1;
    while (source[i] != ']') f.ai = f.ai * 10 + (source[i++] - '0');
    f.ai_len = i - open - 1;
    f.data_start = i + 1;
    i = f.data_start;
    while (i < length && source[i] != '[') i++;
    // For "[01]12345678901231[10]ABC" the field opened at 0 gets ai 1, ai_len 2, data_start 4 and
    // data_len 14, and the one opened at 18 gets data_start 22 and data_len 3.
    f.data_len = i - f.data_start;
    return f;
}

int next_open(const unsigned char source[], int length, int from) {
    while (from < length && source[from] != '[') from++;
    // Equals length when no further "[" exists, which is the end condition of the loops in
    // gs1_verify.
    return from;
}

// Step 5 for one AI: returns 0, 4 or 6 and writes the message of a failure.
int lint_field(vorn_symbol *symbol, const unsigned char source[], const ai_field &f) {
    const int ai_len = f.ai_len;
    const char *ai_text = reinterpret_cast<const char *>(source + f.open + 1);
    const bool relaxed = symbol->warn_level == VORN_WARN_RELAXED_GS1;
    // Preset to "unknown AI": when the width test below fails, gs1_lint is not called and this
    // value decides the message.
    int kind = 1;
    int posn = 0;
    char msg[GS1_LINT_MSG_SIZE] = "";
    // An AI written wider than its value (such as "001") is not an AI.
    if (ai_len == digit_count(f.ai) && gs1_lint(f.ai, source + f.data_start, f.data_len, &kind, &posn, msg)) {
        return 0;
    }
    // Unknown AIs and wrong data lengths are errors (6) unless the relaxed level turns them into
    // warnings (4). Structure and content findings are warnings at any level.
    switch (kind) {
        case 1: set_message(symbol, "260: Invalid AI (%.*s)", ai_len, ai_text); return relaxed ? 4 : 6;
        case 2: set_message(symbol, "259: Invalid data length for AI (%.*s)", ai_len, ai_text); return relaxed ? 4 : 6;
        case 4: set_message(symbol, "259: Invalid data length for AI (%.*s)", ai_len, ai_text); return 4;
        // The position counts from the first character after the closing bracket, not from the
        // start of the source.
        default: set_message(symbol, "261: AI (%.*s) position %d: %s", ai_len, ai_text, posn, msg); return 4;
    }
}

// Step 6: drop the brackets, FNC1 ("[") before each AI that follows a variable-length field.
void reduce(const unsigned char source[], int length, unsigned char reduced[]) {
    // Every AI loses two brackets and gains at most one "[", so the output needs no more than
    // length + 1 bytes, terminator included.
    int j = 0;
    bool first = true;
    bool last_predefined = false;
    for (int i = 0; i < length; ++i) {
        const unsigned char c = source[i];
        if (c == '[') {
            // "[10]ABC[01]12345678901231" becomes "10ABC[0112345678901231", while the opposite
            // order gives "011234567890123110ABC" with no separator. Nothing is written before the
            // first AI.
            if (!first && !last_predefined) reduced[j++] = '[';
            first = false;
            // Reads the two characters after the bracket, which is sound because check_brackets
            // refuses AIs shorter than two digits.
            last_predefined = predefined_prefix(two_digits(source + i + 1));
        } else if (c != ']') {
            reduced[j++] = c;
        }
    }
    reduced[j] = '\0';
}

}  // namespace

// Reduces the AI to its first two digits: 410 becomes 41 and 3102 becomes 31. One- and two-digit
// values are used as they are.
int gs1_predefined_length(int ai) { return predefined_prefix(ai <= 99 ? ai : ai <= 999 ? ai / 10 : ai / 100); }

int gs1_lint(int ai, const unsigned char data[], int data_len, int *p_err_no, int *p_err_posn,
             char err_msg[GS1_LINT_MSG_SIZE]) {
    // Cleared first because unknown AIs and plain length failures write no text of their own.
    err_msg[0] = '\0';
    // Kind 2 is the preset that checks rely on when they return a bare false. Empty data skips the
    // dispatch below and is thus reported as a length failure too.
    lint_result r{2, 0, err_msg};
    bool ok = false;
    if (ai < 0 || ai > 9999) {
        r.kind = 1;
    } else if (data_len > 0) {
        // The tables are chosen by the value of the AI, so leading zeros play no part at this
        // point.
        ok = ai <= 99    ? lint_2digit(ai, data, data_len, r)
             : ai <= 999 ? lint_3digit(ai, data, data_len, r)
                         : lint_4digit(ai, data, data_len, r);
    }
    // On success the error number and position are left untouched; the caller may read them only
    // after a 0.
    if (ok) return 1;
    *p_err_no = r.kind;
    *p_err_posn = r.posn;
    return 0;
}

int gs1_verify(vorn_symbol *symbol, const unsigned char source[], int length, unsigned char reduced[]) {
    int error_number = check_characters(symbol, source, length);
    if (error_number) return error_number;

    // The length test guards the read of source[0]. At the relaxed level the missing AI is only a
    // warning, and characters before the first "[" are later copied to the output unchecked by any
    // AI rule.
    if (length < 1 || source[0] != '[') {
        set_message(symbol, "252: Data does not start with an AI");
        if (symbol->warn_level != VORN_WARN_RELAXED_GS1) return 6;
        error_number = 4;
    }

    // Fatal at every warning level, because read_field and reduce cannot work on malformed
    // brackets.
    if (const int bracket_error = check_brackets(symbol, source, length)) return bracket_error;

    // A separate pass over all fields, so an empty one anywhere is reported as such before any
    // field's content is judged. It also means lint_field always receives at least one character.
    for (int open = next_open(source, length, 0); open < length; open = next_open(source, length, open + 1)) {
        if (read_field(source, length, open).data_len == 0) {
            set_message(symbol, "258: Empty data field in input data");
            return 6;
        }
    }

    for (int open = next_open(source, length, 0); open < length; open = next_open(source, length, open + 1)) {
        // An error ends the run at once, but a warning lets the remaining fields be checked. With
        // several warnings the last one's message is what remains in the symbol.
        const int result = lint_field(symbol, source, read_field(source, length, open));
        if (result >= 5) return result;
        if (result) error_number = result;
    }

    // Reached only with no error or a warning; after an error the output buffer has not been
    // written.
    reduce(source, length, reduced);
    return error_number;
}
