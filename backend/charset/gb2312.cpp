// GB 2312 in EUC-CN form.
#include "charset/gb2312.h"

#include <cstring>

#include "core/common.h"
#include "charset/eci_lookup.h"
#include "charset/eci_values.h"
#include "charset/gb2312_tables.h"

int gb2312_wctomb_vorn(unsigned int *r, unsigned int wc) {
    if (wc > 0xFFFF) return 0;
    const unsigned int c = dbcs_lookup(gb2312_uni2indx_pages, gb2312_uni2indx_rows, gb2312_2charset, wc);
    // *r keeps its old content on failure. ASCII is left to the callers, which deal with it before
    // calling.
    if (!c) return 0;
    *r = c;
    return 2;
}

int gb2312_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *gbdata) {
    // Code points first, then each is replaced in place by its value (never more entries than bytes).
    const int error_number = utf8_to_unicode(symbol, source, gbdata, p_length, 1 /*disallow_4byte*/);
    // From here *p_length counts code points, not bytes.
    if (error_number != 0) return error_number;
    for (int i = 0; i < *p_length; ++i) {
        if (gbdata[i] < 0x80) continue;  // ASCII passes as itself
        // The code point is passed by value, so writing the result over the same entry does no
        // harm. On failure the earlier entries are already converted.
        if (!gb2312_wctomb_vorn(gbdata + i, gbdata[i])) {
            std::strcpy(symbol->errtxt, "810: Invalid character in input data");
            return VORN_ERROR_INVALID_DATA;
        }
    }
    return 0;
}

int gb2312_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte) {
    return eci_to_values(eci, source, p_length, gbdata, full_multibyte, gb2312_cpy);
}

void gb2312_cpy(const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte) {
    const int length = *p_length;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        unsigned int c = source[i];
        // The length test comes first so that a lead byte at the very end is not paired with a
        // byte past it. 0xB0 0xA1 becomes 0xB0A1, while an unpaired byte stays a value of its own.
        if (full_multibyte && i + 1 < length && ((c >= 0xA1 && c <= 0xA9) || (c >= 0xB0 && c <= 0xF7)) &&
            source[i + 1] >= 0xA1 && source[i + 1] <= 0xFE) {
            c = (c << 8) | source[++i];
        }
        gbdata[count++] = c;
    }
    *p_length = count;
}
