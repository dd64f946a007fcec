// GB 18030 conversion for Han Xin Code's Chinese data.
#ifndef VORN_GB18030_H
#define VORN_GB18030_H

#include "vorn.h"

// Unicode code point to GB 18030: returns 1 (byte in *r1), 2 (lead * 256 + trail in *r1), 4 (first two
// bytes in *r1, last two in *r2) or 0.
int gb18030_wctomb_vorn(unsigned int *r1, unsigned int *r2, unsigned int wc);

// UTF-8 to GB 18030 values (a four-byte character takes two); *p_length: bytes in, values out. Writes
// "820: ..." on an unmappable character and returns 6.
int gb18030_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *gbdata);

// Converts to the ECI's character set (when convertible) and forms values as gb18030_cpy does. The values array
// must hold get_eci_length(eci, source, *p_length) entries (ECI 20 and 25 can grow the text).
int gb18030_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte);

// Forms values from bytes; with full_multibyte, two- and four-byte GB 18030 sequences become values.
void gb18030_cpy(const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte);

#endif
