// GS1 Composite symbols (ISO/IEC 24723): a CC-A, CC-B or CC-C two-dimensional component above an
// EAN/UPC, GS1-128 or DataBar linear component.
//
// The 2D data become one bit string (encodation method, compressed fields, general-purpose field,
// padding), which CC-A packs in base 928 and CC-B and CC-C in bytes. The linear component is encoded
// into a second record by its own encoder and placed below with the offsets the standard fixes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/common.h"
#include "core/encoders.h"
#include "core/large.h"
#include "gs1/general_field.h"
#include "gs1/rss.h"
#include "linear/code128.h"
#include "linear/upcean.h"
#include "stacked/pdf417.h"

namespace {

enum cc_type { kCcA = 1, kCcB = 2, kCcC = 3 };

constexpr int kMaxInput = 2990;
constexpr int kMaxBits = 11805;

// ---------------------------------------------------------------------------------------------
// Component sizes

// CC-A sizes of ISO/IEC 24723: columns, rows, data codewords and the left row address pattern of the
// first row (the centre and right ones follow at +32 and +64, modulo 52).
struct cca_size {
    int columns, rows, data, left_rap;
};
constexpr cca_size kCcaSizes[17] = {
    {2, 5, 6, 39},   {2, 6, 8, 1},   {2, 7, 9, 32},  {2, 8, 11, 8},  {2, 9, 12, 14}, {2, 10, 14, 43},
    {2, 12, 17, 20}, {3, 4, 8, 11},  {3, 5, 10, 1},  {3, 6, 12, 5},  {3, 7, 14, 15}, {3, 8, 17, 21},
    {4, 3, 8, 40},   {4, 4, 11, 43}, {4, 5, 14, 46}, {4, 6, 17, 34}, {4, 7, 20, 29},
};

// CC-A base-928 compaction: 69 bits make 7 codewords, a last group of b bits b / 10 + 1.
constexpr int cca_codewords(int bits) { return 7 * (bits / 69) + (bits % 69 ? bits % 69 / 10 + 1 : 0); }

// The most bits that fit `data` CC-A codewords.
constexpr int cca_capacity(int data) {
    int bits = 0;
    while (cca_codewords(bits + 1) <= data) bits++;
    return bits;
}

// Byte compaction: 920, the latch, five codewords per six bytes and one per byte left over.
constexpr int byte_codewords(int bytes) { return 2 + 5 * (bytes / 6) + bytes % 6; }

// The most bits (whole bytes) that fit `data` CC-B codewords.
constexpr int ccb_capacity(int data) {
    int bytes = 0;
    while (byte_codewords(bytes + 1) <= data) bytes++;
    return 8 * bytes;
}

int micro_data(const micro_variant &v) { return v.columns * v.rows - v.check_codewords; }

// Smallest CC-A size of `columns` holding `bits`, or -1.
int cca_size_for(int bits, int columns) {
    for (int i = 0; i < 17; ++i) {
        if (kCcaSizes[i].columns == columns && cca_capacity(kCcaSizes[i].data) >= bits) return i;
    }
    return -1;
}

// Smallest MicroPDF417 size of `columns` whose data codewords hold `bits`, or -1.
int ccb_size_for(int bits, int columns) {
    for (int i = 0; i < 34; ++i) {
        if (MicroVariants[i].columns == columns && ccb_capacity(micro_data(MicroVariants[i])) >= bits) return i;
    }
    return -1;
}

struct ccc_size {
    int columns, rows, level, capacity;  // capacity 0: does not fit
};

// CC-C: the error correction level by data codewords, the columns from the linear width, then rows.
ccc_size ccc_size_for(int bits, int linear_width) {
    const int bytes = (bits + 7) / 8;
    const int data = 5 * (bytes / 6) + bytes % 6;
    int level;
    if (data <= 40) {
        level = 2;
    } else if (data <= 160) {
        level = 3;
    } else if (data <= 320) {
        level = 4;
    } else if (data < 834) {
        level = 5;
    } else if (data <= 865) {
        level = 4;
    } else {
        return {0, 0, 0, 0};
    }
    const int checks = 2 << level;
    const int total = data + checks + 3;
    int columns = linear_width >= 580 ? 30 : std::max(1, (linear_width - 53) / 17);
    int rows = (total + columns - 1) / columns;
    while (rows > 30) {
        if (++columns > 30) return {0, 0, 0, 0};
        rows = (total + columns - 1) / columns;
    }
    rows = std::max(rows, 3);
    const int c = columns * rows - checks - 3;
    return {columns, rows, level, 8 * (6 * (c / 5) + c % 5)};
}

// Capacity in bits of the smallest size that holds `bits`, or 0.
int capacity_for(int type, int bits, int columns, int linear_width, ccc_size *ccc) {
    if (type == kCcA) {
        const int s = cca_size_for(bits, columns);
        return s < 0 ? 0 : cca_capacity(kCcaSizes[s].data);
    }
    if (type == kCcB) {
        const int s = ccb_size_for(bits, columns);
        return s < 0 ? 0 : ccb_capacity(micro_data(MicroVariants[s]));
    }
    *ccc = ccc_size_for(bits, linear_width);
    return ccc->capacity >= bits ? ccc->capacity : 0;
}

// ---------------------------------------------------------------------------------------------
// Encodation

void append_bits(std::string &bits, int value, int count) {
    for (int b = count - 1; b >= 0; --b) bits += ((value >> b) & 1) ? '1' : '0';
}

bool starts_with(const unsigned char *s, int n, const char *prefix) {
    const int k = static_cast<int>(std::strlen(prefix));
    return n >= k && std::memcmp(s, prefix, static_cast<size_t>(k)) == 0;
}

bool is_upper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Encodation method "10": a date of AI 11 or 17 and a lot number of AI 10 at the start. Returns false
// when the method does not apply (the general field is then the whole string).
bool method_10(vorn_symbol *symbol, const unsigned char *r, int n, char letter, std::string &bits,
               std::string &general) {
    const bool date_ai = (starts_with(r, n, "11") || starts_with(r, n, "17")) && n >= 8;
    if (date_ai) {
        const int date = rss_date(r, 2);
        if (date < 0) return false;
        bits += "10";
        append_bits(bits, date, 16);
        bits += r[1] == '7' ? '1' : '0';
        if (starts_with(r + 8, n - 8, "10")) {
            general.assign(r + 10, r + n);
        } else if (n > 8) {
            general = "[";
            general.append(r + 8, r + n);
        } else {
            bits += "000001111";  // an empty lot number: alphanumeric latch and FNC1
        }
    } else if (starts_with(r, n, "10")) {
        bits += "1011";  // no date
        general.assign(r + 2, r + n);
    } else {
        return false;
    }
    if (symbol->debug & 1) {
        std::printf("CC-%c Encodation Method: 10, Compaction Field: %.*s\n", letter, static_cast<int>(bits.size()),
                    bits.c_str());
    }
    return true;
}

constexpr char kIdentifierLetters[] = "BDHIJKLNPQRSTVWZ";

// Encodation method "11": AI 90 holding a data identifier (up to three digits, not starting with 0, and
// an upper-case letter) or starting with an upper-case letter.
bool method_11(vorn_symbol *symbol, const unsigned char *r, int n, char letter, std::string &bits, std::string &general,
               char *mode, bool *own_submode) {
    if (!starts_with(r, n, "90") || n < 3) return false;
    const unsigned char *d = r + 2;
    int end = 0;  // the AI 90 data run up to FNC1 or the end
    while (2 + end < n && d[end] != '[') end++;
    int id_digits = 0;
    while (id_digits < end && id_digits < 3 && is_digit(d[id_digits])) id_digits++;
    if (id_digits >= end || !is_upper(d[id_digits]) || (id_digits > 0 && d[0] == '0')) return false;

    // Counts over the AI 90 data: upper-case letters (the identifier's included), digits (the
    // identifier's excluded) and others.
    int upper = 0, digits = 0, other = 0;
    for (int i = 0; i < end; ++i) {
        if (is_upper(d[i])) {
            upper++;
        } else if (is_digit(d[i])) {
            if (i >= id_digits) digits++;
        } else {
            other++;
        }
    }
    char submode;
    if (other) {
        submode = 'a';
    } else if (digits < upper - 1) {
        submode = 'u';
    } else {
        submode = upper == 1 ? 'n' : 'a';
    }
    bits += "11";
    bits += submode == 'a' ? "0" : submode == 'u' ? "11" : "10";

    // The AI that follows: 21 or 8004 get their own codes and lose their digits in the general field.
    const unsigned char *after = d + end + 1;
    const int after_n = 2 + end < n ? n - (2 + end + 1) : 0;
    int skip = 0;
    if (starts_with(after, after_n, "21")) {
        bits += "10";
        skip = 2;
    } else if (starts_with(after, after_n, "8004")) {
        bits += "11";
        skip = 4;
    } else {
        bits += "0";
    }

    const int number = id_digits ? std::atoi(std::string(d, d + id_digits).c_str()) : 0;
    const char id_letter = static_cast<char>(d[id_digits]);
    const char *in_set = std::strchr(kIdentifierLetters, id_letter);
    if (number <= 30 && in_set) {
        append_bits(bits, number, 5);
        append_bits(bits, static_cast<int>(in_set - kIdentifierLetters), 4);
    } else {
        bits += "11111";
        append_bits(bits, number, 10);
        append_bits(bits, id_letter - 'A', 5);
    }

    const int rest_from = id_digits + 1;
    const bool more = 2 + end < n;
    general.clear();
    if (submode == 'u') {
        // Upper-case sub-mode: the rest of the AI 90 data here, letters in 5 bits, digits in 6, and the
        // separator as "11111" (the padding closes a field that ends the data); what follows starts numeric.
        for (int i = rest_from; i < end; ++i) {
            append_bits(bits, is_upper(d[i]) ? d[i] - 'A' : d[i] + 4, is_upper(d[i]) ? 5 : 6);
        }
        if (more) {
            bits += "11111";
            general.assign(after + skip, after + after_n);
        } else {
            *own_submode = true;
        }
    } else {
        general.assign(d + rest_from, d + end);
        if (more) {
            general += '[';
            general.append(after + skip, after + after_n);
        }
    }
    *mode = submode == 'a' ? 'a' : 'n';
    if (symbol->debug & 1) {
        std::printf("CC-%c Encodation Method: 11, Compaction Field: %.*s, Binary: %.*s (%d)\n", letter,
                    static_cast<int>(general.size()), general.c_str(), static_cast<int>(bits.size()), bits.c_str(),
                    static_cast<int>(bits.size()));
    }
    return true;
}

// The whole bit string, padded to the chosen size. Returns 0, 5 or 6.
int cc_binary_string(vorn_symbol *symbol, const unsigned char source[], int length, std::string &bits, int type,
                     int *columns, int *ecc_level, int linear_width, ccc_size *ccc) {
    const char letter = static_cast<char>('A' + type - 1);
    std::string general;
    char mode = 'n';
    bool own_submode = false;
    bits.clear();
    if (!method_10(symbol, source, length, letter, bits, general) &&
        !method_11(symbol, source, length, letter, bits, general, &mode, &own_submode)) {
        bits = "0";
        general.assign(source, source + length);
        if (symbol->debug & 1) std::printf("CC-%c Encodation Method: 0\n", letter);
    }

    int last_digit = -1;
    if (!general_field_encode(reinterpret_cast<const unsigned char *>(general.data()), static_cast<int>(general.size()),
                              &mode, &last_digit, bits)) {
        std::strcpy(symbol->errtxt, "441: Invalid characters in input data");
        return VORN_ERROR_INVALID_DATA;
    }
    if (symbol->debug & 1) {
        const char *name = mode == 'n' ? "NUMERIC" : mode == 'a' ? "ALPHANUMERIC" : "ISO646";
        std::printf("Mode %s, General Field: %.40s%s\n", name, general.c_str(), general.size() > 40 ? "..." : "");
    }

    const int t = capacity_for(type, static_cast<int>(bits.size()), *columns, linear_width, ccc);
    if (t == 0) {
        std::strcpy(symbol->errtxt, "442: Input too long for selected 2D component");
        return VORN_ERROR_TOO_LONG;
    }
    if (last_digit >= 0) {
        const int room = t - static_cast<int>(bits.size());
        if (room >= 4 && room <= 6) {
            append_bits(bits, last_digit + 1, 4);
            bits.append(static_cast<size_t>(room - 4), '0');
        } else {
            append_bits(bits, 11 * last_digit + 18, 7);
        }
    }
    if (static_cast<int>(bits.size()) > kMaxBits) {
        std::strcpy(symbol->errtxt, "443: Input too long");
        return VORN_ERROR_TOO_LONG;
    }
    const int u = capacity_for(type, static_cast<int>(bits.size()), *columns, linear_width, ccc);
    if (u == 0) {
        std::strcpy(symbol->errtxt, "444: Input too long for selected 2D component");
        return VORN_ERROR_TOO_LONG;
    }
    // Padding decodes as nothing: back to alphanumeric if numeric, then repeated ISO/IEC 646 latches.
    if (own_submode) bits += "11111";
    if (mode == 'n') bits += "0000";
    while (static_cast<int>(bits.size()) < u) bits += "00100";
    bits.resize(static_cast<size_t>(u));
    if (type == kCcC) {
        *columns = ccc->columns;
        *ecc_level = ccc->level;
    }
    if (symbol->debug & 1) {
        std::printf("ECC: %d, CC width %d\n", type == kCcC ? ccc->level : 0, *columns);
        std::printf("Binary: %s (%d)\n", bits.c_str(), static_cast<int>(bits.size()));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Component symbols

// Generator coefficients (constant term first, leading 1 left out) for the CC-A check counts 4 to 8.
struct cca_coefficients {
    std::array<unsigned short, 30> values{};
    std::array<int, 9> start{};
};
constexpr cca_coefficients make_cca_coefficients() {
    cca_coefficients c{};
    int at = 0;
    for (int k = 4; k <= 8; ++k) {
        int poly[9] = {1};
        int root = 1;
        for (int i = 1; i <= k; ++i) {
            root = root * 3 % 929;
            for (int j = i; j >= 1; --j) poly[j] = (poly[j - 1] + 929 - poly[j] * root % 929) % 929;
            poly[0] = (929 - poly[0] * root % 929) % 929;
        }
        c.start[k] = at;
        for (int i = 0; i < k; ++i) c.values[at++] = static_cast<unsigned short>(poly[i]);
    }
    return c;
}
constexpr cca_coefficients kCcaCoefficients = make_cca_coefficients();

constexpr unsigned int kStartPattern = 0x1FEA8;  // 11111111010101000
constexpr unsigned int kStopPattern = 0x3FA29;   // 111111101000101001

int next_rap(int rap, int step) { return (rap - 1 + step) % 52 + 1; }

// Packs a bit string into bytes, most significant bit first.
std::vector<unsigned char> to_bytes(const std::string &bits) {
    std::vector<unsigned char> bytes(bits.size() / 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (int b = 0; b < 8; ++b) bytes[i] = static_cast<unsigned char>(2 * bytes[i] + (bits[8 * i + b] == '1'));
    }
    return bytes;
}

// 920, then byte compaction: latch 924 (a multiple of six bytes) or 901, six bytes to five codewords,
// the bytes left over one each.
void byte_compaction(const std::vector<unsigned char> &bytes, std::vector<int> &cw) {
    cw.push_back(920);
    cw.push_back(bytes.size() % 6 == 0 ? 924 : 901);
    size_t i = 0;
    for (; i + 6 <= bytes.size(); i += 6) {
        uint64_t value = 0;
        for (int k = 0; k < 6; ++k) value = (value << 8) | bytes[i + k];
        int group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<int>(value % 900);
            value /= 900;
        }
        cw.insert(cw.end(), group, group + 5);
    }
    for (; i < bytes.size(); ++i) cw.push_back(bytes[i]);
}

// The check codewords appended to the data codewords.
void add_checks(std::vector<int> &cw, const unsigned short coefs[], int k) {
    std::vector<int> checks(static_cast<size_t>(k));
    pdf_check_codewords(cw.data(), static_cast<int>(cw.size()), coefs, k, checks.data());
    cw.insert(cw.end(), checks.begin(), checks.end());
}

// One CC-A or CC-B row: row address patterns around the codewords (the centre one after the first codeword
// with 3 columns, after the second with 4), a closing bar. CC-A's 3-column rows have no left pattern.
struct rap_state {
    int left, centre, right, cluster;
};

void write_rap_row(vorn_symbol *symbol, const int *row, int columns, bool left_pattern, rap_state &rap) {
    pdf_row_writer w{symbol, symbol->rows, 0};
    if (left_pattern) pdf_put_rap(w, rap_side, rap.left);
    for (int c = 0; c < columns; ++c) {
        if ((columns == 3 && c == 1) || (columns == 4 && c == 2)) pdf_put_rap(w, rap_centre, rap.centre);
        pdf_put_codeword(w, rap.cluster, row[c]);
    }
    pdf_put_rap(w, rap_side, rap.right);
    pdf_put_bits(w, 1, 1);
    symbol->width = std::max(symbol->width, w.column);
    symbol->row_height[symbol->rows++] = 2;
    // The next row: every pattern one on, the next cluster.
    rap.left = next_rap(rap.left, 1);
    rap.centre = next_rap(rap.centre, 1);
    rap.right = next_rap(rap.right, 1);
    rap.cluster = (rap.cluster + 3) % 9;
}

int cc_a(vorn_symbol *symbol, const std::string &bits, int columns) {
    // Base 928: each group of up to 69 bits is one number written in bits / 10 + 1 digits.
    std::vector<int> cw;
    for (size_t at = 0; at < bits.size(); at += 69) {
        const size_t n = std::min<size_t>(69, bits.size() - at);
        large_uint v = {0, 0};
        for (size_t b = 0; b < n; ++b) {
            large_mul_u64(&v, 2);
            large_add_u64(&v, bits[at + b] == '1');
        }
        int digits[7];
        const int k = static_cast<int>(n / 10 + 1);
        for (int j = k - 1; j >= 0; --j) digits[j] = static_cast<int>(large_div_u64(&v, 928));
        cw.insert(cw.end(), digits, digits + k);
    }
    int size = -1;
    for (int i = 0; i < 17; ++i) {
        if (kCcaSizes[i].columns == columns && kCcaSizes[i].data == static_cast<int>(cw.size())) size = i;
    }
    if (size < 0) return 1;
    const cca_size &z = kCcaSizes[size];
    const int checks = z.columns * z.rows - z.data;
    add_checks(cw, &kCcaCoefficients.values[static_cast<size_t>(kCcaCoefficients.start[checks])], checks);
    if (symbol->debug & 1) std::printf("CC-A Columns: %d, Rows: %d\n", z.columns, z.rows);

    // The centre and right patterns are 32 and 64 on from the left one; the cluster goes with the left one.
    rap_state rap{z.left_rap, next_rap(z.left_rap, 32), next_rap(z.left_rap, columns == 2 ? 32 : 64),
                  3 * ((z.left_rap - 1) % 3)};
    for (int r = 0; r < z.rows; ++r) write_rap_row(symbol, cw.data() + r * columns, columns, columns != 3, rap);
    return 0;
}

int cc_b(vorn_symbol *symbol, const std::string &bits, int columns) {
    std::vector<int> cw;
    byte_compaction(to_bytes(bits), cw);
    int variant = -1;
    for (int i = 0; i < 34 && variant < 0; ++i) {
        if (MicroVariants[i].columns == columns && micro_data(MicroVariants[i]) >= static_cast<int>(cw.size())) {
            variant = i;
        }
    }
    if (variant < 0) return 1;
    const micro_variant &v = MicroVariants[variant];
    cw.resize(static_cast<size_t>(micro_data(v)), 900);
    add_checks(cw, &Microcoeffs[static_cast<size_t>(v.coef_start)], v.check_codewords);
    if (symbol->debug & 1) std::printf("CC-B Columns: %d, Rows: %d\n", v.columns, v.rows);

    const micro_rap &start = RAPTable[variant];
    rap_state rap{start.left, start.centre, start.right, start.cluster};
    for (int r = 0; r < v.rows; ++r) write_rap_row(symbol, cw.data() + r * columns, columns, true, rap);
    return 0;
}

int cc_c(vorn_symbol *symbol, const std::string &bits, int columns, int level) {
    std::vector<int> cw = {0};  // the symbol length descriptor, written once the count is known
    byte_compaction(to_bytes(bits), cw);
    const int checks = 2 << level;
    const int rows = std::max(3, (static_cast<int>(cw.size()) + checks + columns - 1) / columns);
    if (rows > 30 || columns > 30) return 1;
    cw.resize(static_cast<size_t>(columns * rows - checks), 900);
    cw[0] = static_cast<int>(cw.size());
    add_checks(cw, &coefrs[static_cast<size_t>(checks - 2)], checks);
    if (symbol->debug & 1) std::printf("CC-C Columns: %d, Rows: %d\n", columns, rows);

    for (int r = 0; r < rows; ++r) {
        // Row indicators: rows, security level and columns, in turn by cluster.
        const int q = 30 * (r / 3);
        const int row_info = q + (rows - 1) / 3, level_info = q + 3 * level + (rows - 1) % 3;
        const int column_info = q + columns - 1;
        const int left = r % 3 == 0 ? row_info : r % 3 == 1 ? level_info : column_info;
        const int right = r % 3 == 0 ? column_info : r % 3 == 1 ? row_info : level_info;
        const int cluster = 3 * (r % 3);
        pdf_row_writer w{symbol, symbol->rows, 0};
        pdf_put_bits(w, kStartPattern, 17);
        pdf_put_codeword(w, cluster, left);
        for (int c = 0; c < columns; ++c) pdf_put_codeword(w, cluster, cw[static_cast<size_t>(r * columns + c)]);
        pdf_put_codeword(w, cluster, right);
        pdf_put_bits(w, kStopPattern, 18);
        symbol->width = std::max(symbol->width, w.column);
        symbol->row_height[symbol->rows++] = 3;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Linear component

struct record_deleter {
    void operator()(vorn_symbol *s) const { VornBarcode_Delete(s); }
};
using record_ptr = std::unique_ptr<vorn_symbol, record_deleter>;

vorn_encoder linear_encoder(int symbology) {
    switch (symbology) {
        case VORN_EANX_CC:
        case VORN_UPCA_CC:
        case VORN_UPCE_CC: return eanx;
        case VORN_GS1_128_CC: return ean_128;
        case VORN_DBAR_LTD_CC: return rsslimited;
        case VORN_DBAR_EXP_CC:
        case VORN_DBAR_EXPSTK_CC: return rssexpanded;
        default: return rss14;
    }
}

// Runs the linear encoder on a copy of `primary` in a fresh record.
int encode_linear(vorn_symbol *linear, const char *primary) {
    std::vector<unsigned char> data(primary, primary + std::strlen(primary) + 1);
    return linear_encoder(linear->symbology)(linear, data.data(), static_cast<int>(data.size()) - 1);
}

int linear_failure(vorn_symbol *symbol, const vorn_symbol *linear, int code) {
    std::snprintf(symbol->errtxt, sizeof(symbol->errtxt), "%.78s in linear component", linear->errtxt);
    return code;
}

// Columns of the 2D part for the EAN symbology by the zero-filled length of `primary`; 0 on failure.
int ean_columns(vorn_symbol *symbol) {
    if (std::strlen(symbol->primary) >= 20) {
        std::strcpy(symbol->errtxt, "449: Input wrong length in linear component");
        return 0;
    }
    unsigned char padded[32];
    int with_addon = 0;
    if (!ean_leading_zeroes(symbol, reinterpret_cast<const unsigned char *>(symbol->primary), padded, &with_addon)) {
        std::strcpy(symbol->errtxt, "448: Input wrong length in linear component");
        return 0;
    }
    switch (std::strlen(reinterpret_cast<const char *>(padded))) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 10: return 3;
        case 12:
        case 15:
        case 16:
        case 18:
        case 19: return 4;
        case 13: return with_addon ? 3 : 4;
        default: std::strcpy(symbol->errtxt, "449: Input wrong length in linear component"); return 0;
    }
}

int columns_of(vorn_symbol *symbol) {
    switch (symbol->symbology) {
        case VORN_EANX_CC: return ean_columns(symbol);
        case VORN_DBAR_LTD_CC: return 3;
        case VORN_UPCE_CC:
        case VORN_DBAR_STK_CC:
        case VORN_DBAR_OMNSTK_CC: return 2;
        default: return 4;
    }
}

// Offsets that align the two parts: the top shift moves the 2D part right, the bottom shift the linear part.
void shifts_of(const vorn_symbol *symbol, const vorn_symbol *linear, int type, int linear_width, int cc_width, int *top,
               int *bottom) {
    *top = *bottom = 0;
    switch (symbol->symbology) {
        case VORN_EANX_CC: {
            const size_t n = std::strlen(reinterpret_cast<const char *>(linear->text));
            if (n == 8 || n == 11 || n == 14) *bottom = type == kCcA ? 3 : 13;
            if (n == 13 || n == 16 || n == 19) *bottom = 2;
            break;
        }
        case VORN_GS1_128_CC:
            if (type == kCcC) {
                *bottom = 7;
            } else {
                const int n = (linear_width - 2) / 11, p = (n - 9) / 2;
                int shift = linear_width - 11 * p - 1 - cc_width;
                if (p != 0) shift -= 2;
                if (shift > 0) {
                    *top = shift;
                } else {
                    *bottom = -shift;
                }
            }
            break;
        case VORN_DBAR_OMN_CC: *bottom = 4; break;
        case VORN_DBAR_LTD_CC:
            if (type == kCcA) {
                *top = 1;
            } else {
                *bottom = 9;
            }
            break;
        case VORN_DBAR_EXP_CC:
        case VORN_DBAR_EXPSTK_CC: *top = !module_is_set(linear, 1, 0) && module_is_set(linear, 1, 1) ? 2 : 1; break;
        case VORN_UPCA_CC:
        case VORN_UPCE_CC: *bottom = 2; break;
        default: *top = 1; break;  // DataBar Stacked and Stacked Omnidirectional
    }
}

// Moves rows [from, to) right by `shift` modules.
void shift_rows(vorn_symbol *symbol, int from, int to, int width, int shift) {
    for (int r = from; r < to; ++r) {
        for (int c = std::min(width + shift, VORN_MAX_WIDTH) - 1; c >= 0; --c) {
            if (c >= shift && module_is_set(symbol, r, c - shift)) {
                set_module(symbol, r, c);
            } else {
                unset_module(symbol, r, c);
            }
        }
    }
}

}  // namespace

int composite(vorn_symbol *symbol, unsigned char source[], int length) {
    const bool debug = symbol->debug & 1;
    const int symbology = symbol->symbology;
    if (symbol->primary[0] == '\0') {
        std::strcpy(symbol->errtxt, "445: No primary (linear) message in 2D composite");
        return VORN_ERROR_INVALID_OPTION;
    }
    if (length > kMaxInput) {
        std::strcpy(symbol->errtxt, "446: 2D component input data too long");
        return VORN_ERROR_TOO_LONG;
    }
    if (symbol->option_1 == kCcC && symbology != VORN_GS1_128_CC) {
        std::strcpy(symbol->errtxt, "447: Invalid mode (CC-C only valid with GS1-128 linear component)");
        return VORN_ERROR_INVALID_OPTION;
    }

    int linear_width = 0;
    if (symbology == VORN_GS1_128_CC) {
        // A trial run gives the width that CC-C takes its columns from.
        record_ptr trial(VornBarcode_Create());
        if (!trial) return VORN_ERROR_MEMORY;
        trial->symbology = VORN_GS1_128_CC;
        trial->option_1 = kCcC;
        const int result = encode_linear(trial.get(), symbol->primary);
        if (result >= VORN_ERROR) return linear_failure(symbol, trial.get(), VORN_ERROR_INVALID_DATA);
        linear_width = trial->width;
        if (linear_width == 0) return linear_failure(symbol, trial.get(), VORN_ERROR_INVALID_DATA);
        if (debug) std::printf("GS1-128 linear width: %d\n", linear_width);
    }

    int columns = columns_of(symbol);
    if (columns == 0) return VORN_ERROR_TOO_LONG;

    int type = symbol->option_1 == kCcB ? kCcB : symbol->option_1 == kCcC ? kCcC : kCcA;
    std::string bits;
    int ecc_level = 0;
    ccc_size ccc{};
    for (;;) {
        const int result =
            cc_binary_string(symbol, source, length, bits, type, &columns, &ecc_level, linear_width, &ccc);
        if (result == 0) break;
        if (result != VORN_ERROR_TOO_LONG) return result;
        if (type == kCcA) {
            type = kCcB;
        } else if (type == kCcB && symbology == VORN_GS1_128_CC) {
            type = kCcC;
        } else {
            return result;
        }
        symbol->errtxt[0] = '\0';  // the larger component may hold the data: no message from the smaller
    }
    const int first_row = symbol->rows;
    const int built = type == kCcA   ? cc_a(symbol, bits, columns)
                      : type == kCcB ? cc_b(symbol, bits, columns)
                                     : cc_c(symbol, bits, columns, ecc_level);
    if (built) {
        std::strcpy(symbol->errtxt, "440: 2D component could not be built");
        return VORN_ERROR_ENCODING_PROBLEM;
    }
    const int cc_rows = symbol->rows, cc_width = symbol->width;

    record_ptr linear(VornBarcode_Create());
    if (!linear) return VORN_ERROR_MEMORY;
    linear->symbology = symbology;
    linear->option_1 = symbology == VORN_GS1_128_CC ? type : RSS_LINKAGE_FLAG;
    linear->option_2 = symbol->option_2;
    linear->debug = symbol->debug;
    const int result = encode_linear(linear.get(), symbol->primary);
    if (result >= VORN_ERROR) return linear_failure(symbol, linear.get(), result);
    if (result) std::memcpy(symbol->errtxt, linear->errtxt, sizeof(symbol->errtxt));  // a warning passed on
    if (symbology == VORN_DBAR_EXPSTK_CC) symbol->option_2 = linear->option_2;

    int top = 0, bottom = 0;
    shifts_of(symbol, linear.get(), type, linear->width, cc_width, &top, &bottom);
    if (debug) std::printf("Top shift: %d, Bottom shift: %d\n", top, bottom);
    if (cc_rows + linear->rows > VORN_MAX_ROWS || std::max(linear->width + bottom, cc_width + top) > VORN_MAX_WIDTH) {
        std::strcpy(symbol->errtxt, "439: Composite symbol too large");
        return VORN_ERROR_TOO_LONG;
    }
    if (top) shift_rows(symbol, first_row, cc_rows, cc_width, top);
    for (int r = 0; r < linear->rows; ++r) {
        const int row = symbol->rows++;
        std::memset(symbol->encoded_data[row], 0, sizeof(symbol->encoded_data[row]));
        for (int c = 0; c < linear->width; ++c) {
            if (module_is_set(linear.get(), r, c)) set_module(symbol, row, c + bottom);
        }
        symbol->row_height[row] = linear->row_height[r];
    }
    symbol->width = std::max(linear->width + bottom, cc_width + top);
    std::memcpy(symbol->text, linear->text, sizeof(symbol->text));
    return result;
}
