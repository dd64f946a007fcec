// Shift JIS (JIS X 0201 and JIS X 0208) conversion for the QR family's Kanji data.
#ifndef VORN_SJIS_H
#define VORN_SJIS_H

#include "vorn.h"

// Unicode code point to a Shift JIS value: returns 1 (byte in *r), 2 (lead * 256 + trail in *r) or 0.
int sjis_wctomb_vorn(unsigned int *r, unsigned int wc);

// UTF-8 to Shift JIS values, one per character; *p_length: bytes in, values out. Writes "800: ..." on
// an unmappable character and returns 6.
int sjis_utf8(vorn_symbol *symbol, const unsigned char source[], int *p_length, unsigned int *jisdata);

// Converts to the ECI's character set (when convertible) and forms values as sjis_cpy does. The values array
// must hold get_eci_length(eci, source, *p_length) entries (ECI 20 and 25 can grow the text).
int sjis_utf8_to_eci(int eci, const unsigned char source[], int *p_length, unsigned int *jisdata, int full_multibyte);

// Forms values from bytes; with full_multibyte, valid Shift JIS double-byte pairs become one value.
void sjis_cpy(const unsigned char source[], int *p_length, unsigned int *jisdata, int full_multibyte);

#endif
