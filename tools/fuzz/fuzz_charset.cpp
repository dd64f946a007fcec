// Character-set converters: UTF-8 to every ECI character set, the ECI choice, and the Shift JIS, GB 2312 and
// GB 18030 value converters of the QR family, Grid Matrix and Han Xin, each into a buffer of exactly the
// size its contract promises.
//
// Input: byte 0 the converter, byte 1 the ECI (below 32 itself, else 170, 899 or 26), byte 2 full multibyte
// packing (bit 0); then the text.
#include "charset/eci.h"
#include "core/common.h"
#include "harness.h"

namespace {

using utf8_values = int (*)(vorn_symbol *, const unsigned char[], int *, unsigned int *);
using eci_values = int (*)(int, const unsigned char[], int *, unsigned int *, int);
using copy_values = void (*)(const unsigned char[], int *, unsigned int *, int);

// One multibyte set's three ways from text to values. They share an in-out length: input bytes on
// entry, values on return. Only from_utf8 takes a record, so only there can a message be checked;
// copy has no result to check.
struct multibyte {
    utf8_values from_utf8;
    eci_values from_eci;
    copy_values copy;
    const char *message;  // number of the message for an unmappable character
};
// Row order matters: the dispatch computes the index from header byte 0.
const multibyte kMultibyte[3] = {{sjis_utf8, sjis_utf8_to_eci, sjis_cpy, "800: "},
                                 {gb2312_utf8, gb2312_utf8_to_eci, gb2312_cpy, "810: "},
                                 {gb18030_utf8, gb18030_utf8_to_eci, gb18030_cpy, "820: "}};

// ECI 0 passes too, so callers must rule it out themselves.
bool single_byte_eci(int eci) { return eci != 20 && eci != 25 && eci != 27 && eci < 28 && eci != 26; }

void to_eci(int eci, const unsigned char *text, int length) {
    const int room = get_eci_length(eci, text, length);
    fuzz::require(room >= length, "converted length estimate");
    // Exactly the estimate plus a terminator, so AddressSanitizer reports a converter that writes
    // even one byte more.
    std::vector<unsigned char> out(static_cast<size_t>(room) + 1);
    int converted = length;
    const int result = utf8_to_eci(eci, text, out.data(), &converted);
    fuzz::require(result == 0 || result == VORN_ERROR_INVALID_DATA, "conversion result");
    if (result != 0) {
        fuzz::require(converted == length, "length kept on failure");
        return;
    }
    // Must precede the terminator check, which uses converted as an index into room + 1 bytes.
    fuzz::require(converted >= 0 && converted <= room, "converted within the estimate");
    fuzz::require(out[static_cast<size_t>(converted)] == 0, "converted text terminated");
    // A character takes at least one byte in UTF-8 and one here: é shrinks from two bytes to one.
    if (single_byte_eci(eci) && eci != 0) fuzz::require(converted <= length, "single bytes never grow");
}

void best_eci(const unsigned char *text, int length) {
    const int eci = get_best_eci(text, length);
    if (eci == 26) {
        fuzz::require(is_valid_utf8(text, length), "UTF-8 chosen for valid UTF-8 only");
    } else if (eci != 0) {
        // Checked before converting, because the buffer below skips get_eci_length and is large
        // enough only for single-byte sets.
        fuzz::require(eci >= 3 && eci <= 24 && single_byte_eci(eci), "a single-byte ECI");
        std::vector<unsigned char> out(static_cast<size_t>(length) + 1);
        int converted = length;
        fuzz::require(utf8_to_eci(eci, text, out.data(), &converted) == 0, "the chosen ECI converts the text");
    } else {
        fuzz::require(!is_valid_utf8(text, length), "no ECI for invalid UTF-8 only");
    }
}

void values(const multibyte &m, int how, int eci, int fmb, const unsigned char *text, int length) {
    vorn_symbol *s = fuzz::fresh_symbol();
    int n = length;
    int result = 0;
    std::vector<unsigned int> vals;
    switch (how) {
        case 0:
            // At most one value per input byte, even where a character needs two values: U+0080 is
            // two bytes in UTF-8 and four in GB 18030. Empty text still gets one element, since
            // data() of an empty vector may be null.
            vals.resize(static_cast<size_t>(length) + (length == 0));
            result = m.from_utf8(s, text, &n, vals.data());
            fuzz::require(result == 0 || result == VORN_ERROR_INVALID_DATA, "value conversion result");
            if (result) {
                fuzz::require(!std::strncmp(s->errtxt, m.message, 5) || !std::strncmp(s->errtxt, "240: ", 5) ||
                                  !std::strncmp(s->errtxt, "242: ", 5),
                              "value conversion message");
            }
            break;
        case 1:
            // Sized by the estimate, not the text length, because converting can lengthen text: in
            // ECI 25 (UTF-16BE) one ASCII byte becomes two.
            vals.resize(static_cast<size_t>(get_eci_length(eci, text, length)) + (length == 0));
            result = m.from_eci(eci, text, &n, vals.data(), fmb);
            fuzz::require(result == 0 || result == VORN_ERROR_INVALID_DATA, "ECI value conversion result");
            break;
        default:
            vals.resize(static_cast<size_t>(length) + (length == 0));
            m.copy(text, &n, vals.data(), fmb);
            break;
    }
    if (result == 0) {
        // Bounds n before the loop indexes with it.
        fuzz::require(n >= 0 && static_cast<size_t>(n) <= vals.size(), "values within the buffer");
        for (int i = 0; i < n; ++i) fuzz::require(vals[static_cast<size_t>(i)] <= 0xFFFF, "values of two bytes");
    }
}

// Feeds a raw number to the per-character converters without UTF-8 decoding, so surrogates and
// numbers above 0x10FFFF reach them as well.
void code_point(int eci, const unsigned char *text, int length) {
    unsigned int wc = 0;
    for (int i = 0; i < length && i < 4; ++i) wc = (wc << 8) | text[i];
    // Keeps 21 bits: bytes 00 11 00 00 give 0x110000, just past the last Unicode code point.
    wc &= 0x1FFFFF;
    unsigned char r[2];
    // The range test guards the table index, and null entries are skipped. ECIs 170 and 899 go
    // straight to the multibyte checks.
    if (eci >= 0 && eci <= 30 && eci_funcs[eci]) {
        const int n = eci_funcs[eci](r, wc);
        fuzz::require(n >= 0 && n <= 2, "bytes of a code point");
    }
    unsigned int v1 = 0, v2 = 0;
    fuzz::require(sjis_wctomb_vorn(&v1, wc) <= 2, "Shift JIS value");
    fuzz::require(gb2312_wctomb_vorn(&v1, wc) <= 2, "GB 2312 value");
    const int n = gb18030_wctomb_vorn(&v1, &v2, wc);
    // GB 18030 has no three-byte form; four bytes fill both v1 and v2.
    fuzz::require(n == 0 || n == 1 || n == 2 || n == 4, "GB 18030 value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::head<3> h(data, size);
    // Bytes 0x20 to 0x7F give 170, 0x80 to 0xBF give 899, and the rest 26.
    const int eci = h.b[1] < 32 ? h.b[1] : h.b[1] < 0x80 ? 170 : h.b[1] < 0xC0 ? 899 : 26;
    const int fmb = h.b[2] & 1;
    const unsigned char *text = data + h.used;
    const int length = static_cast<int>(size - h.used);
    const int which = h.b[0] % 12;
    if (which == 0) {
        to_eci(eci, text, length);
    } else if (which == 1) {
        best_eci(text, length);
    } else if (which == 2) {
        code_point(eci, text, length);
    } else {
        // Here which is 3 to 11: the quotient picks the set, the remainder the conversion. For 7,
        // 4 / 3 = 1 is GB 2312 and 4 % 3 = 1 is from_eci.
        values(kMultibyte[(which - 3) / 3], (which - 3) % 3, eci, fmb, text, length);
    }
    return 0;
}
