// GB 2312 (EUC-CN) conversion for Grid Matrix's Chinese data.
#ifndef VORN_GB2312_H
#define VORN_GB2312_H

#include "vorn.h"

// Unicode code point to a GB 2312 double-byte value (lead * 256 + trail) in *r: returns 2, or 0.
int gb2312_wctomb_vorn(unsigned int *r, unsigned int wc);

// UTF-8 to GB 2312 values, one per character; *p_length: bytes in, values out. Writes "810: ..." on
// an unmappable character and returns 6.
int gb2312_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *gbdata);

// Converts to the ECI's character set (when convertible) and forms values as gb2312_cpy does. The values array
// must hold get_eci_length(eci, source, *p_length) entries (ECI 20 and 25 can grow the text).
int gb2312_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte);

// Forms values from bytes; with full_multibyte, GB 2312 double-byte pairs become one value.
void gb2312_cpy(const unsigned char source[], int *p_length, unsigned int *gbdata, int full_multibyte);

#endif
