// GB 18030: one-, two- and four-byte forms.
#include "gb18030.h"

#include <cstring>
#include <new>
#include <vector>

#include "common.h"
#include "eci_values.h"
#include "gb2312.h"

// Fills gbdata with one entry per one- or two-byte code and two per four-byte code, then sets
// *p_length to the number of entries. gb18030_utf8 decodes UTF-8 and maps each code point through
// gb18030_wctomb_vorn, where 0 means rejected; gb18030_cpy instead groups bytes that are already
// encoded, and also serves as the converter handed to eci_to_values.
int gb18030_wctomb_vorn(unsigned int *r1, unsigned int *, unsigned int wc) {
    if (wc < 0x80) {
        *r1 = wc;
        return 1;
    }
    return 0;
}

int gb18030_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *gbdata) {
    std::vector<unsigned int> utfdata;
    try {
        utfdata.resize(static_cast<size_t>(*p_length) + 1);
    } catch (const std::bad_alloc &) {
        return VORN_ERROR_MEMORY;
    }
    // Works on a copy, so *p_length keeps the byte count if an error is returned.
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
        count += ret == 4 ? 2 : 1;
    }
    *p_length = count;
    return 0;
}

int gb18030_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *gbdata,
                        int full_multibyte) {
    return eci_to_values(eci, source, p_length, gbdata, full_multibyte, gb18030_cpy);
}

void gb18030_cpy(const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte) {
    const int length = *p_length;
    int count = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned int c = source[i];
        // A lead byte at the very end has no partner and is stored as a single value below.
        if (full_multibyte && c >= 0x81 && c <= 0xFE && i + 1 < length) {
            const unsigned int c2 = source[i + 1];
            if ((c2 >= 0x40 && c2 <= 0x7E) || (c2 >= 0x80 && c2 <= 0xFE)) {
                gbdata[count++] = (c << 8) | c2;
                ++i;
                continue;
            }
            // The second byte 0x30 to 0x39 lies outside the two-byte ranges, so the forms cannot
            // be confused. The bytes 81 30 81 30 give the two entries 0x8130 and 0x8130.
            if (i + 3 < length && c2 >= 0x30 && c2 <= 0x39 && source[i + 2] >= 0x81 && source[i + 2] <= 0xFE &&
                source[i + 3] >= 0x30 && source[i + 3] <= 0x39) {
                gbdata[count++] = (c << 8) | c2;
                gbdata[count++] = (static_cast<unsigned int>(source[i + 2]) << 8) | source[i + 3];
                // The loop's own increment skips the fourth byte.
                i += 3;
                continue;
            }
        }
        gbdata[count++] = c;
    }
    *p_length = count;
}
