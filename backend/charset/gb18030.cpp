// GB 18030: one-, two- and four-byte forms.
#include "charset/gb18030.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/common.h"
#include "charset/eci_lookup.h"
#include "charset/eci_values.h"
#include "charset/gb18030_tables.h"
#include "charset/gb2312.h"

namespace {

// Four bytes from a linear index counted from the given first byte (0x81 for the BMP, 0x90 beyond).
int four_bytes(unsigned int *r1, unsigned int *r2, unsigned int first, unsigned int x) {
    *r1 = ((first + x / 12600) << 8) | (0x30 + x / 1260 % 10);
    *r2 = ((0x81 + x / 10 % 126) << 8) | (0x30 + x % 10);
    // The index is split into digits of radix 10, 126 and 10 below the first byte, hence 12600 and
    // 1260. With first 0x81, x = 1261 gives 0x8131 and 0x8131.
    return 4;
}

// Private-use code points: user-defined areas 1 to 3 by formula, the rest of U+E766-U+E864 by table.
int pua_wctomb(unsigned int *r1, unsigned int *r2, unsigned int wc) {
    if (wc <= 0xE4C5) {
        // The first 564 code points fill six rows of 94 from 0xAAA1. At U+E234 d / 94 is already
        // 6, so the base 0xF2A1 yields 0xF8A1.
        const unsigned int d = wc - 0xE000;
        *r1 = (d < 564 ? 0xAAA1 : 0xF2A1) + 256 * (d / 94) + d % 94;
        return 2;
    }
    if (wc <= 0xE765) {
        // Each lead byte has 96 trail bytes from 0x40, with 0x7F skipped by adding one past the
        // 63rd. U+E505 has d = 63 and becomes 0xA180.
        const unsigned int d = wc - 0xE4C6, trail = d % 96;
        *r1 = 0xA140 + 256 * (d / 96) + trail + (trail > 62);
        return 2;
    }
    if (wc == 0xE7C7) {  // its two-byte code 0xA8BC went to U+1E3F
        *r1 = 0x8135;
        *r2 = 0xF437;
        return 4;
    }
    // The search needs rows sorted by code point without overlap. Columns 0 and 1 are the
    // inclusive ends of a run, and column 2 is the code of its first member.
    int low = 0, high = static_cast<int>(sizeof gb18030_pua2charset / sizeof gb18030_pua2charset[0]) - 1;
    while (low <= high) {
        const int mid = (low + high) >> 1;
        if (wc < gb18030_pua2charset[mid][0]) {
            high = mid - 1;
        } else if (wc > gb18030_pua2charset[mid][1]) {
            low = mid + 1;
        } else {
            *r1 = gb18030_pua2charset[mid][2] + (wc - gb18030_pua2charset[mid][0]);
            return 2;
        }
    }
    return 0;  // four-byte, found by the BMP ranges
}

}  // namespace

// The order of the steps matters: shorter forms are tried first, and the four-byte formulas take
// what is left. *r2 is written only when the result is 4.
int gb18030_wctomb_vorn(unsigned int *r1, unsigned int *r2, unsigned int wc) {
    if (wc < 0x80) {
        *r1 = wc;
        return 1;
    }
    // GB 18030 gives U+30FB and U+2015 other codes than GB 2312 does.
    if (wc != 0x30FB && wc != 0x2015 && gb2312_wctomb_vorn(r1, wc)) return 2;
    if (wc <= 0xFFFF) {
        if (const unsigned int c =
                dbcs_lookup(gbkext_inv_uni2indx_pages, gbkext_inv_uni2indx_rows, gbkext_inv_2charset, wc)) {
            *r1 = c;
            return 2;
        }
        if (wc >= 0xE000 && wc <= 0xE864) {
            // A result of 0 is not a failure here; the code point goes on to the four-byte ranges
            // below.
            if (const int ret = pua_wctomb(r1, r2, wc)) return ret;
        }
    } else {
        // These exceptions have two-byte codes and must be found before the formula, which would
        // give them four bytes.
        for (const auto &supp : gb18030_supp) {
            if (supp[0] == wc) {
                *r1 = supp[1];
                return 2;
            }
        }
        if (wc > 0x10FFFF) return 0;
        return four_bytes(r1, r2, 0x90, wc - 0x10000);
    }

    // The remaining BMP code points take four bytes, by ranges of consecutive linear indexes.
    int low = 0, high = static_cast<int>(sizeof gb18030uni_ranges / sizeof gb18030uni_ranges[0]) - 1;
    // Finds the first range whose end is not below wc. That range may still start above wc, so
    // both ends are checked afterwards.
    while (low < high) {
        const int mid = (low + high) >> 1;
        if (wc > gb18030uni_uni2charset_ranges[mid][1]) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (wc < gb18030uni_uni2charset_ranges[low][0] || wc > gb18030uni_uni2charset_ranges[low][1]) return 0;
    // The entry is the difference between code point and linear index throughout the range.
    return four_bytes(r1, r2, 0x81, wc - gb18030uni_ranges[low]);
}

int gb18030_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *gbdata) {
    std::vector<unsigned int> utfdata;
    try {
        // A separate buffer is needed because one code point can become two values; expanding in
        // place would overwrite code points not yet read.
        utfdata.resize(static_cast<size_t>(*p_length) + 1);
    } catch (const std::bad_alloc &) {
        return VORN_ERROR_MEMORY;
    }
    int length = *p_length;
    const int error_number = utf8_to_unicode(symbol, source, utfdata.data(), &length, 0 /*disallow_4byte*/);
    if (error_number != 0) return error_number;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        const int ret = gb18030_wctomb_vorn(gbdata + count, gbdata + count + 1, utfdata[i]);
        if (ret == 0) {
            std::strcpy(symbol->errtxt, "820: Invalid character in input data");
            return VORN_ERROR_INVALID_DATA;
        }
        // A four-byte character fills two entries but comes from at least two UTF-8 bytes, so the
        // count never exceeds the source length.
        count += ret == 4 ? 2 : 1;
    }
    *p_length = count;
    return 0;
}

int gb18030_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *gbdata,
                        int full_multibyte) {
    return eci_to_values(eci, source, p_length, gbdata, full_multibyte, gb18030_cpy);
}

// Without full_multibyte every byte becomes its own value.
void gb18030_cpy(const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte) {
    const int length = *p_length;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned int c = source[i];
        if (full_multibyte && c >= 0x81 && c <= 0xFE && i + 1 < length) {
            const unsigned int c2 = source[i + 1];
            if ((c2 >= 0x40 && c2 <= 0x7E) || (c2 >= 0x80 && c2 <= 0xFE)) {
                gbdata[count++] = (c << 8) | c2;
                ++i;
                continue;
            }
            // The second byte, a digit, tells this form from the two-byte one. 0x81 0x30 0x81 0x30
            // becomes the two values 0x8130 and 0x8130.
            if (i + 3 < length && c2 >= 0x30 && c2 <= 0x39 && source[i + 2] >= 0x81 && source[i + 2] <= 0xFE &&
                source[i + 3] >= 0x30 && source[i + 3] <= 0x39) {
                gbdata[count++] = (c << 8) | c2;
                gbdata[count++] = (static_cast<unsigned int>(source[i + 2]) << 8) | source[i + 3];
                i += 3;
                continue;
            }
        }
        // A byte that starts no complete sequence stands alone, and the next byte is examined
        // afresh.
        gbdata[count++] = c;
    }
    *p_length = count;
}
