// Shift JIS: JIS X 0201 single bytes and JIS X 0208 double bytes, with the user-defined area.
#include "charset/sjis.h"

#include <cstring>

#include "core/common.h"
#include "charset/eci_lookup.h"
#include "charset/eci_values.h"
#include "charset/sjis_tables.h"

int sjis_wctomb_vorn(unsigned int *r, unsigned int wc) {
    // JIS X 0201: ASCII less backslash and tilde, whose places hold the yen sign and the overline.
    if (wc < 0x80 && wc != 0x5C && wc != 0x7E) {
        *r = wc;
        return 1;
    }
    if (wc == 0xA5) {
        *r = 0x5C;
        return 1;
    }
    if (wc == 0x203E) {
        *r = 0x7E;
        return 1;
    }
    if (wc >= 0xFF61 && wc <= 0xFF9F) {  // half-width katakana
        *r = wc - 0xFEC0;
        return 1;
    }
    // User-defined area 0xF040-0xF9FC, 188 codes per lead byte, trail bytes skipping 0x7F.
    if (wc >= 0xE000 && wc <= 0xE757) {
        const unsigned int d = wc - 0xE000, trail = d % 188;
        *r = ((0xF0 + d / 188) << 8) + 0x40 + trail + (trail > 62);
        return 2;
    }
    if (wc > 0xFFFF) return 0;
    const unsigned int c = dbcs_lookup(jisx0208_uni2indx_pages, jisx0208_uni2indx_rows, jisx0208_2charset, wc);
    if (!c) return 0;
    *r = c;
    return 2;
}

int sjis_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *jisdata) {
    // Code points first, then each is replaced in place by its value (never more entries than bytes).
    const int error_number = utf8_to_unicode(symbol, source, jisdata, p_length, 1 /*disallow_4byte*/);
    if (error_number != 0) return error_number;
    for (int i = 0; i < *p_length; ++i) {
        if (!sjis_wctomb_vorn(jisdata + i, jisdata[i])) {
            std::strcpy(symbol->errtxt, "800: Invalid character in input data");
            return VORN_ERROR_INVALID_DATA;
        }
    }
    return 0;
}

int sjis_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *jisdata, int full_multibyte) {
    return eci_to_values(eci, source, p_length, jisdata, full_multibyte, sjis_cpy);
}

void sjis_cpy(const unsigned char source[], int *p_length, unsigned int *jisdata, int full_multibyte) {
    const int length = *p_length;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        unsigned int c = source[i];
        if (full_multibyte && i + 1 < length && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEB))) {
            const unsigned int pair = (c << 8) | source[i + 1];
            if ((pair >= 0x8140 && pair <= 0x9FFC) || (pair >= 0xE040 && pair <= 0xEBBF)) {
                c = pair;
                ++i;
            }
        }
        jisdata[count++] = c;
    }
    *p_length = count;
}
