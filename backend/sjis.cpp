// Shift JIS: JIS X 0201 single bytes and JIS X 0208 double bytes, with the user-defined area.
#include "sjis.h"

#include <cstring>

#include "common.h"
#include "eci_values.h"

int sjis_wctomb_vorn(unsigned int *r, unsigned int wc) {
    if (wc < 0x80 && wc != 0x5C && wc != 0x7E) {
        *r = wc;
        return 1;
    }
    return 0;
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
